// The simulated print engine and axis on their own: which columns fire for a carriage path, and how runs move.
#include "sim/axes.h"
#include "sim/engines.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// One carriage path for a fresh engine: the arming values, the encoder value at arming, the
// encoder's moves (along or against the pass direction), the positions expected to fire in order,
// and whether the engine is still armed at the end.
struct FireCase
{
    const char* name;
    bool direction;
    int64_t start;
    uint32_t rate;
    uint32_t columns;
    int64_t armedAt;                               // encoder when armed
    std::vector<std::pair<int64_t, int64_t>> path; // monotonic moves of the encoder
    std::vector<int64_t> fired;                    // positions fired, in order
    bool armedAfter;
};

class EngineFire : public ::testing::TestWithParam<FireCase>
{
};

// Arms engine 1 at address 0x1000 with 8-byte columns, so column j must read from 0x1000 + 8 * j;
// the reader fills a column with its address's low byte, so column 2 at 0x1010 reads eight bytes
// of 0x10.
TEST_P(EngineFire, FiresColumnsWhereTheEncoderPassesThem)
{
    const FireCase& c = GetParam();
    CSimPrintEngine engine(1);
    SimEngineArming a;
    a.address = 0x1000;
    a.columns = c.columns;
    a.start = c.start;
    a.direction = c.direction;
    a.rate = c.rate;
    a.columnBytes = 8;
    engine.Arm(a, c.armedAt);
    std::vector<SimFiredColumn> fired;
    SimImageReader reader = [](uint64_t address, uint32_t length) {
        return std::vector<uint8_t>(length, uint8_t(address));
    };
    for (auto [from, to] : c.path)
        engine.Feed(from, to, 5, reader, fired);
    ASSERT_EQ(fired.size(), c.fired.size());
    for (size_t j = 0; j < fired.size(); ++j) {
        EXPECT_EQ(fired[j].position, c.fired[j]) << j;
        EXPECT_EQ(fired[j].column, j);
        EXPECT_EQ(fired[j].engine, 1);
        EXPECT_EQ(fired[j].address, 0x1000 + 8 * j);
        EXPECT_EQ(fired[j].data, std::vector<uint8_t>(8, uint8_t(0x1000 + 8 * j)));
    }
    EXPECT_EQ(engine.Armed(), c.armedAfter);
    // Progress is the count of columns left while armed and 0 once idle: in StallKeepsArmed, 5
    // columns less 3 fired leaves 2.
    EXPECT_EQ(engine.Progress(), c.armedAfter ? c.columns - uint32_t(fired.size()) : 0u);
    EXPECT_EQ(engine.StateWord() >> 31, c.armedAfter ? 0u : 1u);
}

// In InSteps the move from 14 to 15 counts onto 15 and fires column 1, while the move from 15 to
// 16 fires nothing. In ReversalResumesAtNextColumn the move back to 50 fires nothing, and the move
// up from 50 fires only 120 and 130, because 100 and 110 had already fired. In ArmedPastStartWaits
// the engine waits at column 0 on 100, which the encoder, rising from 150, never counts onto.
INSTANTIATE_TEST_SUITE_P(
    Paths, EngineFire,
    ::testing::Values(
        FireCase{"Forward", true, 100, 3, 4, 0, {{0, 200}}, {100, 103, 106, 109}, false},
        FireCase{"Backward", false, 100, 2, 3, 500, {{500, 0}}, {100, 98, 96}, false},
        FireCase{"InSteps", true, 10, 5, 3, 0, {{0, 14}, {14, 15}, {15, 16}, {16, 30}}, {10, 15, 20}, false},
        FireCase{"StallKeepsArmed", true, 100, 10, 5, 0, {{0, 125}}, {100, 110, 120}, true},
        FireCase{"AgainstDirectionFiresNothing", true, 100, 1, 3, 200, {{200, 0}}, {}, true},
        FireCase{"ReversalResumesAtNextColumn",
                 true,
                 100,
                 10,
                 4,
                 0,
                 {{0, 115}, {115, 50}, {50, 200}},
                 {100, 110, 120, 130},
                 false},
        FireCase{"StandingOnStartFiresOnFirstMove", true, 100, 1, 2, 100, {{100, 101}}, {100, 101}, false},
        FireCase{"ArmedPastStartWaits", true, 100, 1, 2, 150, {{150, 300}}, {}, true}),
    [](const ::testing::TestParamInfo<FireCase>& i) { return std::string(i.param.name); });

// The axis built at 1000 is expected at 1250 with 250 left by time 250, and at 1500, no longer
// running, once the time is far past the run's end.
TEST(SimAxis, RunMovesAtItsSpeedAndEnds)
{
    CSimAxis axis(SimAxisGeometry{}, 1000);
    axis.Start({0, true, 1000, 1, 500});
    double from = 0, to = 0;
    axis.AdvanceTo(250, from, to);
    EXPECT_EQ(to, 1250);
    EXPECT_TRUE(axis.Running());
    EXPECT_EQ(axis.Remaining(), 250u);
    axis.AdvanceTo(10000, from, to);
    EXPECT_EQ(to, 1500);
    EXPECT_FALSE(axis.Running());
    EXPECT_EQ(axis.Remaining(), 0u);
}

// With the end stop at 100 the position holds at 100, while the run still counts on with 50 left
// and keeps running.
TEST(SimAxis, EndStopHoldsTheMechanicsWhileTheGeneratorCountsOn)
{
    SimAxisGeometry g;
    g.minStop = 0;
    g.maxStop = 100;
    CSimAxis axis(g, 50);
    axis.Start({0, true, 1000, 1, 200});
    double from = 0, to = 0;
    axis.AdvanceTo(150, from, to);
    EXPECT_EQ(to, 100);
    EXPECT_TRUE(axis.Running());
    EXPECT_EQ(axis.Remaining(), 50u);
}

// A limit stop at 30 ends the run on the advance that reaches 30, so the axis is stopped there.
TEST(SimAxis, LimitStopEndsTheRunOnThePulseThatReachesIt)
{
    CSimAxis axis(SimAxisGeometry{}, 0);
    axis.SetLimitStops(-10, 30);
    axis.Start({0, true, 1000, 1, 100});
    double from = 0, to = 0;
    axis.AdvanceTo(90, from, to);
    EXPECT_EQ(to, 30);
    EXPECT_FALSE(axis.Running());
}

// A reversed geometry turns the forward 10-count run into a move to -10.
TEST(SimAxis, ReversedMotorAndStalledDrive)
{
    SimAxisGeometry g;
    g.reversed = true;
    CSimAxis axis(g, 0);
    axis.Start({0, true, 1000, 1, 10});
    double from = 0, to = 0;
    axis.AdvanceTo(100, from, to);
    EXPECT_EQ(to, -10);
    axis.Start({100, true, 0, 1, 10}); // no speed: nothing moves, the run stays pending
    axis.AdvanceTo(100000, from, to);
    EXPECT_EQ(to, -10);
    EXPECT_TRUE(axis.Running());
    EXPECT_EQ(axis.Remaining(), 10u);
}

} // namespace
