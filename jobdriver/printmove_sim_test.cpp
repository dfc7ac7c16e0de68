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

namespace {

// One forward pass of the pattern, in a buffer longer than 1 MiB so that its write gets a watermark.
PassMotionSim::PassPlan LongPass()
{
    PassMotionSim::PassPlan plan;
    plan.row = 9;
    plan.dots = PatternOf(0, 0, PassMotionSim::kColumns - 1, 1);
    plan.bufferBytes = 0x140000;
    return plan;
}

bool Has(const std::vector<std::string>& traces, const std::string& start)
{
    for (const std::string& t : traces)
        if (t.rfind(start, 0) == 0) return true;
    return false;
}

struct ImageCase
{
    const char* name;
    std::function<void(CSimBoard&)> fault;
    bool prints;
    std::vector<std::string> traces; // beginnings of the traces expected, in order
};

class ImageMemory : public PassMotionSim, public ::testing::WithParamInterface<ImageCase>
{
};

TEST_P(ImageMemory, APassPrintsOnlyFromConfirmedMemory)
{
    const ImageCase& c = GetParam();
    ASSERT_EQ(StartJob(-2), 0);
    const PassPlan plan = LongPass();
    c.fault(*board);
    const int printed = PrintPasses({plan});
    ASSERT_EQ(printed, c.prints ? 1 : 0);

    const std::vector<std::string> traces = Traces();
    ASSERT_EQ(traces.size(), c.traces.size()) << ::testing::PrintToString(traces);
    for (size_t i = 0; i < traces.size(); ++i)
        EXPECT_EQ(traces[i].rfind(c.traces[i], 0), 0u) << traces[i];
    if (c.prints) {
        // The pass's bytes are where the engines read them, and they printed the pattern.
        EXPECT_EQ(board->ImageMemory(0, plan.bufferBytes), *buffers.back());
        const int64_t origin = move.OppositeLimit() + 1;
        std::multiset<std::pair<int, int64_t>> expected;
        for (const auto& [channel, x] : plan.dots)
            expected.insert({channel, origin + x});
        EXPECT_EQ(SheetDots(), expected);
        EXPECT_TRUE(EachColumnFiredOnce());
    } else {
        // No engine was started for a pass whose data never arrived, and the carriage did not print it.
        EXPECT_TRUE(sheet->Dots().empty());
        EXPECT_EQ(move.PassesPrinted(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ImageMemory,
    ::testing::Values(ImageCase{"Taken", [](CSimBoard&) {}, true, {}},
                      // One stalled transfer: the board's writer tries again in time, nothing to rewrite.
                      ImageCase{"OneStall", [](CSimBoard& b) { b.InjectFault(0, 1, SimFault::Stall); }, true, {}},
                      // The board took nothing of the first write before its deadline: the write pointer stayed
                      // below the watermark, and the print move writes the pass again.
                      ImageCase{"StalledWrite",
                                [](CSimBoard& b) { b.InjectFault(0, 6, SimFault::Stall); },
                                true,
                                {"143 Write Error CurAdr:0 StartAdr:C000"}},
                      // The write pointer could not be read: the write is not confirmed, so it is made again.
                      ImageCase{"UnreadablePointer",
                                [](CSimBoard& b) { b.FailWritePointerReads(5); },
                                true,
                                {"143 Write Error CurAdr:FFFFFFFF StartAdr:C000"}},
                      ImageCase{"KeepsStalling",
                                [](CSimBoard& b) { b.InjectFault(0, 100, SimFault::Stall); },
                                false,
                                {"143", "143", "143", "143", "143", "143", "143", "1981 WaitWriteDataOver Failed"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Engines that refuse to start twice get one more try after the board was checked; a third refusal fails the
// pass rather than moving it blank.
class RefusedEngines : public PassMotionSim, public ::testing::WithParamInterface<int>
{
};

TEST_P(RefusedEngines, FailThePassInsteadOfPrintingItBlank)
{
    const int refusedCalls = GetParam(); // IMG_SetPrintState calls refused (the board library tries five times)
    const bool prints = refusedCalls < 3;
    ASSERT_EQ(StartJob(-2), 0);
    PassPlan plan;
    plan.row = 5;
    plan.dots = PatternOf(0, 0, kColumns - 1, 1);
    machine->RefusePrintState(0, 5 * refusedCalls);
    ASSERT_EQ(PrintPasses({plan}), prints ? 1 : 0);
    EXPECT_EQ(sheet->Dots().size(), prints ? plan.dots.size() : 0u);
    EXPECT_EQ(Has(Traces(), "1012 IMG_SetPrintState Failed"), !prints);
    EXPECT_TRUE(host.Boxes().empty()); // no box on the print thread
    if (!prints) {
        // The carriage stands where the positioning left it, before the pass: it never ran the pass blank.
        const double start = double(move.OppositeLimit() + 1 - 2000);
        EXPECT_NEAR(machine->Position(0), start, 1000);
        EXPECT_EQ(move.PassesPrinted(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, RefusedEngines, ::testing::Values(0, 2, 3));

} // namespace
