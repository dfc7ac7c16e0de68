// Manual moves of the carriage-height axis, the station axes and the roll clip, on a context of the test's own
// over the device layer's recording fake: which command each axis code gives, with what arguments, and what comes
// back.
#include "jobdriver/testing/machine_fake_fixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

std::vector<std::string> Moves(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (n.rfind("MOV_Move", 0) == 0 || n == "MCA_CarVmMov" || n == "MCA_EnableNegLimit" ||
            n == "MCA_SetMHDetectorPos")
            out.push_back(n);
    return out;
}

} // namespace

class ManualFake : public MachineFake
{
  protected:
    void SetUp() override
    {
        fake.SetResult("MOV_GetCrashStopState", 0);
        tag_PRINT_PARAM& p = *param;
        p.fWiperPulsesPerMm = 18;
        p.fWiperSpeed = 17;
        p.fCapPulsesPerMm = 21;
        p.fCapSpeed = 20;
        p.nUvShadeSpeed = 3000;
        p.nUvShadeTravel = 9000;
        p.fScraperPulsesPerMm = 25;
        p.fScraperSpeed = 5;
        const int dividers[4] = {4000, 6000, 8000, 10000};
        for (int i = 0; i < 4; ++i)
            p.nStationDivider[i] = dividers[i];
        p.fWipeStrokeMm = 12.5f;
        p.fHeightJogMm = 3;
        p.fHeightCountsPerMm = 100;
        p.fHeightSpeed = 4;
    }
};

TEST_F(ManualFake, StationAxisMovesWithItsOwnSpeedDistanceAndDivider)
{
    struct Case
    {
        unsigned station;
        std::vector<std::string> args; // axis, direction, speed, distance, wait, divider
    };
    const Case cases[] = {
        {1, {"1", "1", "306", "360", "0", "4000"}},   // 17 mm/s and 20 mm of 18 pulses/mm
        {2, {"2", "1", "420", "420", "0", "6000"}},   // 20 mm/s and 20 mm of 21 pulses/mm
        {3, {"3", "1", "3000", "9000", "0", "8000"}}, // the shade's speed and whole travel
        {4, {"4", "1", "125", "500", "0", "10000"}},  // 5 mm/s and 20 mm of 25 pulses/mm
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        fake.Clear();
        EXPECT_EQ(machine.manual.ManualMove(5, 1, 3, 777, c.station, 0), 0);
        const auto calls = fake.CallsOf("MOV_MoveSpcAxis");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_THAT(calls[0].args, ElementsAreArray(c.args));
    }
}

TEST_F(ManualFake, AxisCodesWithoutAMoveOfTheirOwn)
{
    struct Case
    {
        const char* name;
        unsigned axis;
        unsigned wait;
        uint32_t options;
        int direction;
        int result;
        std::vector<std::string> moves;
    };
    const Case cases[] = {
        {"station axis 0", 5, 0, 0, 1, 0, {}},
        {"station axis 5", 5, 5, 0, 1, 0, {}},
        {"axis code 3", 3, 0, 0, 1, 0, {}},
        {"axis code 7", 7, 0, 0, 1, 0, {}},
        {"roll clip jog", 6, 0, 0, 1, 0, {"MOV_MoveRollClip"}},
        {"height axis without a detector: the roll clip", 2, 0, 0, 1, 0, {"MOV_MoveRollClip"}},
        {"height axis up", 2, 0, 0x10, 1, 0, {"MCA_EnableNegLimit", "MCA_CarVmMov"}},
        {"height axis down: a plain jog", 2, 0, 0x10, 0, 0, {"MCA_EnableNegLimit", "MCA_CarVmMov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        param->dwConfigOptions = c.options;
        fake.Clear();
        EXPECT_EQ(machine.manual.ManualMove(c.axis, c.direction, 0, 1000, c.wait, 0), c.result);
        EXPECT_THAT(Moves(fake.Names()), ElementsAreArray(c.moves));
    }
    // The height jog runs the travel at the jog speed, in motor counts.
    const auto jog = fake.CallsOf("MCA_CarVmMov");
    ASSERT_FALSE(jog.empty());
    EXPECT_THAT(jog.back().args, ElementsAre("0", "400", "300"));
    EXPECT_EQ(machine.state.manualHeight.load(), 0);
}

TEST_F(ManualFake, CrashStopMovesNothingOnAnyAxis)
{
    fake.SetResult("MOV_GetCrashStopState", 1);
    for (unsigned axis : {0u, 1u, 2u, 5u, 6u}) {
        fake.Clear();
        EXPECT_EQ(machine.manual.ManualMove(axis, 1, 0, 1000, 1, 0), 0) << axis;
        EXPECT_THAT(Moves(fake.Names()), ElementsAre()) << axis;
    }
}
