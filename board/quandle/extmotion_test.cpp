// Binding of the outside motion module, with a stand-in module that serves axis 1.
#include "board/quandle/testing/motion_fixture.h"

#include "platform/kernel/system.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

namespace {

class ExtMotion : public MachineTest
{
  public:
    void SetUp() override
    {
        MachineTest::SetUp();
        static int counter = 0;
        folder = JoinPath(GetPrivateTempFolder(), "motion-module" + std::to_string(++counter));
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all); // modules load from private folders
        SetProgramFolder(folder);
        OpenMachine();
    }

    void TearDown() override
    {
        MachineTest::TearDown();
        SetProgramFolder("");
    }

    void InstallStandIn() { std::filesystem::copy_file(QUANDLE_MOTION_STAND_IN, JoinPath(folder, "libDravel.so")); }

    // The stand-in's record, through a handle of our own on the module the library loaded.
    int Recorded(int which)
    {
        void* h = dlopen(JoinPath(folder, "libDravel.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return -100;
        auto value = reinterpret_cast<int (*)(int)>(dlsym(h, "ExtMOVTest_Value"));
        const int v = value ? value(which) : -101;
        dlclose(h);
        return v;
    }

    std::string folder;
};

TEST_F(ExtMotion, MissingModuleLeavesEveryAxisToTheBoard)
{
    EXPECT_EQ(MOV_LoadExtModule(), 0);
    EXPECT_EQ(MOV_HWReset(1, 2, 3, 4), 0);
    ASSERT_EQ(MOV_Run(1, 1, 1000, 10, 1), 1);
    EXPECT_EQ(machine->Position(1), 10);
}

TEST_F(ExtMotion, ModuleServesItsAxesAndTheBoardTheRest)
{
    InstallStandIn();
    ASSERT_EQ(MOV_LoadExtModule(), 1);

    ASSERT_EQ(MOV_InitAxis(1, 5), 1);
    EXPECT_EQ(Recorded(0), 1);
    EXPECT_EQ(Recorded(1), 10000);      // divider x 2,000
    EXPECT_EQ(board->Register(54), 5u); // and the board as well

    EXPECT_EQ(MOV_Run(1, 0, 100, -300, 0), 7);
    EXPECT_EQ(Recorded(3), 1);
    EXPECT_EQ(Recorded(4), 300);
    EXPECT_FALSE(machine->Running(1));
    int direction = 0;
    uint32_t remaining = 0;
    EXPECT_EQ(MOV_AxisIsRuning(1, &direction, &remaining), 1);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(remaining, 4321u);
    EXPECT_EQ(MOV_GetRevPluse(1), 1u);

    EXPECT_EQ(MOV_GetAxisEncodeVal(1), 100u + 65536u);
    ASSERT_EQ(MOV_SetAxisEncodeVal(2, 1000), 1);
    EXPECT_EQ(MOV_GetAxisEncodeVal(2), 1100u);
    EXPECT_EQ(MOV_QueryDYSyncError(), 5);
    EXPECT_EQ(MOV_HWReset(1, 2, 3, 4), 10);

    board->ClearLogs();
    EXPECT_EQ(MOV_EnableZeroResetEncVal(1, 1), 1);
    EXPECT_EQ(MOV_EnableLimitFun(1, 1), 1);
    EXPECT_TRUE(board->RegisterWrites().empty());

    // The carriage is still the board's.
    ASSERT_EQ(MOV_Run(0, 1, 1000, 20, 0), 1);
    EXPECT_TRUE(machine->Running(0));
    ASSERT_EQ(MOV_StopAxisRun(1, 3), 1);
    EXPECT_EQ(Recorded(5), 2);
    EXPECT_FALSE(machine->Running(0));

    // Unloading closes the module (kept mapped here by a handle of the test's own to read its record).
    void* keep = dlopen(JoinPath(folder, "libDravel.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(keep, nullptr);
    quandle::UnloadExtMotion();
    EXPECT_EQ(Recorded(6), 1);
    dlclose(keep);
    EXPECT_EQ(MOV_HWReset(1, 2, 3, 4), 0);
}

} // namespace
