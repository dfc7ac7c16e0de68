#pragma once
// An application object of a test's own: a scratch program folder, and the user's configuration and data folders
// inside the scratch folder so that the profile and the usage file never touch the real ones.
#include "app/core/testing/recording_main_link.h"
#include "app/core/velkor_app.h"
#include "platform/kernel/testing/test_util.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class AppFixtureBase
{
  public:
    // The application's driver on a context of its own, or on the one given (a test's simulated printer's).
    explicit AppFixtureBase(CKeContext* driverContext = nullptr)
        : config("XDG_CONFIG_HOME", (scratch.Path() + "/config").c_str()),
          data("XDG_DATA_HOME", (scratch.Path() + "/data").c_str())
    {
        std::filesystem::create_directories(scratch.Path() + "/bin");
        app = std::make_unique<CVelkorApp>(driverContext);
        app->Program().SetAppDir(scratch.Path() + "/bin");
    }

    std::string BinPath(const std::string& name) const { return app->Program().AppDir() + "/" + name; }

    static void WriteBytes(const std::string& path, const void* data, size_t n)
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    }
    static std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

    kernel_test::ScratchDir scratch;
    kernel_test::EnvScope config;
    kernel_test::EnvScope data;
    std::unique_ptr<CVelkorApp> app;
};
