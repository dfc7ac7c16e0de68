// The machine profiles on the simulated printer: the driver's machine control comes up on each of them.
#include "jobdriver/kestrin_context.h"
#include "jobdriver/testing/profile_sim_fixture.h"

TEST_P(KestrinProfileSim, MachineControlComesUpOnTheProfile)
{
    ASSERT_TRUE(scenarioOk);
    ASSERT_EQ(InitialiseProfile(), 0);
    EXPECT_EQ(ke.MachineState().initialised.load(), 1);
    EXPECT_TRUE(host.Boxes().empty());
    // Head groups as the profile has them, and each engine's column: its channels' data rows at one bit a dot
    // (the gray mode of a job sets more), in 32-bit words.
    EXPECT_EQ(context.Module().headGroupMask, (1u << profile.headGroups) - 1);
    const uint32_t words = uint32_t(profile.channels / profile.headGroups * profile.dataLines / 32);
    EXPECT_EQ(board->Register(32) >> 16, words);
    if (profile.headGroups > 1) {
        EXPECT_EQ(board->Register(40) >> 16, words);
    }
    // The machine is the profile's: the carriage where the profile puts it, media under the sensor across the
    // printable width.
    EXPECT_EQ(machine->Position(0), ProfileMachineConfig(profile).xStart);
    EXPECT_EQ(int64_t(machineConfig.mediaFar - machineConfig.mediaNear), ProfileWidthCounts(profile));
}

INSTANTIATE_TEST_SUITE_P(Profiles, KestrinProfileSim, ::testing::Values("S-small", "M-small", "L-small", "S", "M", "L"),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                             std::string name = p.param;
                             if (name.size() > 1) name = name.substr(0, 1) + "Small";
                             return name;
                         });
