#include "jobdriver/testing/pass_motion_sim_fixture.h"

namespace {

// A pattern over both head groups: each pass prints the image columns x with x mod 4 = its index, so that no
// two passes share a dot, on the channels a simple rule picks.
std::set<PassMotionSim::ImageDot> PatternOf(int pass, int firstColumn, int lastColumn, int direction)
{
    std::set<PassMotionSim::ImageDot> dots;
    for (int x = pass; x < PassMotionSim::kColumns * PassMotionSim::kXStep; x += 4) {
        const int column = PassMotionSim::PassColumn(x, direction);
        if (column < firstColumn || column > lastColumn) continue;
        for (int channel : PassMotionSim::Channels())
            if ((x / 4 + channel) % 3 != 0) dots.insert({channel, x});
    }
    return dots;
}

struct PatternCase
{
    const char* name;
    bool trimmed;
    int first, last;
};

class PrintedPattern : public PassMotionSim, public ::testing::WithParamInterface<PatternCase>
{
};

TEST_P(PrintedPattern, EveryDotLandsAtItsPlaceInBothDirections)
{
    const PatternCase& c = GetParam();
    // This machine's calibration: the backward pass lands (X step + largest head X offset) / 2 = 1 count off
    // the forward one unless the bidirectional offset (-2, halved and negated) takes it back.
    ASSERT_EQ(StartJob(-2), 0);
    std::vector<PassPlan> plans;
    const int directions[4] = {1, 1, 0, 0};
    std::set<ImageDot> all;
    for (int pass = 0; pass < 4; ++pass) {
        PassPlan plan;
        plan.direction = directions[pass];
        plan.phase = pass % 2;
        plan.trimmed = c.trimmed;
        plan.first = c.first;
        plan.last = c.last;
        plan.row = 3 + 17 * pass;
        plan.dots = PatternOf(pass, c.first, c.last, plan.direction);
        ASSERT_FALSE(plan.dots.empty());
        all.insert(plan.dots.begin(), plan.dots.end());
        plans.push_back(plan);
    }
    ASSERT_EQ(PrintPasses(plans), 4);

    // Image column x lands at the forward pass's first column place plus x, whatever the pass.
    const int64_t origin = move.OppositeLimit() + 1;
    std::multiset<std::pair<int, int64_t>> expected;
    for (const auto& [channel, x] : all)
        expected.insert({channel, origin + x});
    EXPECT_EQ(SheetDots(), expected);
    EXPECT_TRUE(sheet->Faults().empty());
    EXPECT_TRUE(EachColumnFiredOnce());
    EXPECT_TRUE(machine->Overspeeds().empty());
}

INSTANTIATE_TEST_SUITE_P(Passes, PrintedPattern,
                         ::testing::Values(PatternCase{"Whole", false, 0, PassMotionSim::kColumns - 1},
                                           PatternCase{"TrimmedOdd", true, 7, 30},
                                           PatternCase{"TrimmedAligned", true, 16, 39},
                                           PatternCase{"TrimmedLate", true, 13, 37}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
