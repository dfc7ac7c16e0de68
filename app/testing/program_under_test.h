#pragma once
// The program's object in a machine-page test: its window's set-up and run reachable, in place of the fixture's
// application object, on the same program folder and driver context and with the driver's parameters.
#include <memory>
#include <string>

#include "app/internal/program.h"
#include "app/machine/testing/maint_sim_fixture.h"

class CProgramUnderTest : public CVelkorProgram
{
  public:
    using CVelkorProgram::CreateMainDialog;
    using CVelkorProgram::CVelkorProgram;
    using CVelkorProgram::DestroyMainDialog;
    using CVelkorProgram::RunMainDialog;
};

inline CProgramUnderTest& MakeProgramUnderTest(MachineSim& sim)
{
    const std::string dir = sim.fixture->app->ProgramFiles().AppDir();
    sim.fixture->app.reset();
    sim.fixture->app = std::make_unique<CProgramUnderTest>(&sim.context);
    CVelkorApp& app = sim.App();
    app.ProgramFiles().SetAppDir(dir);
    app.SetRegistryKey(CVelkorApp::kRegistryKey);
    app.Settings().MutableParam() = *app.Machine().Driver().GetCurrentParameter();
    return static_cast<CProgramUnderTest&>(app);
}
