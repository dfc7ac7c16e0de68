#pragma once
// An application object of a test's own: a scratch program folder, and the user's configuration and data folders
// inside the scratch folder so that the profile and the usage file never touch the real ones.
#include "app/core/testing/recording_main_link.h"
#include "app/core/velkor_app.h"
#include "app/formats/testing/folder_fixture.h"
#include "platform/kernel/testing/test_util.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class AppFixtureBase : public ProgramFolderFixture
{
  public:
    // The application's driver on a context of its own, or on the one given (a test's simulated printer's).
    explicit AppFixtureBase(CKeContext* driverContext = nullptr)
    {
        app = std::make_unique<CVelkorApp>(driverContext);
        app->ProgramFiles().SetAppDir(appDir);
    }

    // The application's program folder, which a test may point elsewhere.
    std::string BinPath(const std::string& name) const { return app->ProgramFiles().AppDir() + "/" + name; }

    std::unique_ptr<CVelkorApp> app;
};
