// A program that does not link the simulator: VELKOR_BOARD=sim makes the USB layer load it as a module from the
// program folder, and the board library opens the simulated board of the scenario file.
#include "board/quandle/quandle.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

bool ModuleLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle); // drops only the reference this call took
    return true;
}

} // namespace

TEST(QuandleSimModule, VelkorBoardSimLoadsTheSimulatorFromTheProgramFolder)
{
    const std::string module = JoinPath(VELKOR_SIM_MODULE_FOLDER, "libVelkorSim.so");
    ASSERT_TRUE(std::filesystem::is_regular_file(module)) << module;
    ASSERT_FALSE(ModuleLoaded(module)) << "the simulator is linked into this program";

    CVirtualClock clock;
    CClockScope scope(clock);
    const std::string config = JoinPath(GetPrivateTempFolder(), "board.cfg");
    std::ofstream(config) << "super_speed = 0\ncard_version = 0x20240502\n";
    setenv("VELKOR_BOARD", "sim", 1);
    setenv("VELKOR_SIM_CONFIG", config.c_str(), 1);
    SetProgramFolder(VELKOR_SIM_MODULE_FOLDER);

    ASSERT_EQ(SYS_OpenDevice(nullptr, nullptr), 1);
    EXPECT_TRUE(ModuleLoaded(module));
    EXPECT_EQ(USB_RegRead(15), 0x20240502u); // the board of the scenario file
    EXPECT_EQ(USB_IsSuperDevice(), 0);
    EXPECT_EQ(SYS_CloseDevice(), 1);
    SetProgramFolder("");
}
