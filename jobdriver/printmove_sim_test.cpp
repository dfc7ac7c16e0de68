#include "jobdriver/testing/pass_motion_sim_fixture.h"
#include "jobdriver/testing/test_kestrin.h"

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
    // A picture of the sheet for whoever looks into a failure.
    EXPECT_TRUE(sheet->WritePng(JoinPath(folder, std::string(c.name) + ".png")));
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

namespace {

std::vector<PassMotionSim::PassPlan> ForwardThenBackward()
{
    std::vector<PassMotionSim::PassPlan> plans(2);
    for (int i = 0; i < 2; ++i) {
        plans[size_t(i)].direction = 1 - i;
        plans[size_t(i)].phase = i;
        plans[size_t(i)].row = 20 + i;
        plans[size_t(i)].dots = PatternOf(i, 0, PassMotionSim::kColumns - 1, 1 - i);
    }
    return plans;
}

// Where pattern dots land when every pass printed whole.
std::multiset<std::pair<int, int64_t>> Expected(const std::vector<PassMotionSim::PassPlan>& plans, int64_t origin)
{
    std::multiset<std::pair<int, int64_t>> out;
    for (const auto& plan : plans)
        for (const auto& [channel, x] : plan.dots)
            out.insert({channel, origin + x});
    return out;
}

TEST_F(PassMotionSim, TheCarriageStartsAsTheFeedRunsOut)
{
    ASSERT_EQ(StartJob(-2), 0);
    const int feed = 48 * 2000; // long enough to still run when the carriage is ready
    const auto plans = ForwardThenBackward();
    ASSERT_EQ(PrintPasses(plans, feed), 2);
    const int threshold = move.YThreshold();
    ASSERT_GT(threshold, 0);

    const auto runs = machine->Runs();
    int feedRun = -1;
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].axis == 1) feedRun = int(i);
    ASSERT_GE(feedRun, 0);
    // The carriage runs after the feed: the positioning ones (if any) and then the pass, which waited for the
    // feed's remaining pulses to drop below the threshold, and not much longer.
    ASSERT_LT(size_t(feedRun) + 1, runs.size());
    const SimAxisRunRecord& pass = runs.back();
    EXPECT_EQ(pass.axis, 0);
    EXPECT_LT(pass.feedRemaining, uint32_t(threshold));
    EXPECT_GT(pass.feedRemaining, uint32_t(threshold) - 50);
    EXPECT_EQ(SheetDots(), Expected(plans, move.OppositeLimit() + 1));
    EXPECT_TRUE(machine->Overspeeds().empty());
}

TEST_F(PassMotionSim, LampsLightTheirWindowsAlongThePathAndNotAtHome)
{
    tag_PRINT_PARAM& p = context.Param();
    p.dwPrintOptions |= 0xFu << 20; // both lamps, both directions
    p.nUvLamp1Offset = 300;
    p.nUvLamp2Offset = 700;
    p.nUvWindowExt = 50;
    ASSERT_EQ(StartJob(-2), 0);
    std::vector<PassPlan> plans(1);
    plans[0].dots = PatternOf(0, 0, kColumns - 1, 1);
    board->ClearLogs();
    const size_t changesBefore = machine->LampChanges().size();
    ASSERT_EQ(PrintPasses(plans), 1);

    // The forward pass runs from a = its first column's place to b = the X start.
    const int a = move.OppositeLimit() + 1;
    const int b = move.XStart();
    const int o = move.MaxXOffset();
    const auto changes = machine->LampChanges();
    std::vector<std::tuple<int, bool, int64_t>> seen;
    for (size_t i = changesBefore; i < changes.size(); ++i)
        seen.emplace_back(changes[i].lamp, changes[i].on, changes[i].printEncoder);
    ASSERT_EQ(seen.size(), 4u) << ::testing::PrintToString(seen);
    // In the order the carriage meets them (the image is narrow: the two windows do not overlap).
    const std::tuple<int, bool, int64_t> want[4] = {
        {1, true, a + o - 300 - 50}, {1, false, b - 300}, {2, true, a + 700 + o - 50}, {2, false, b + 700}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::get<0>(seen[size_t(i)]), std::get<0>(want[i])) << i;
        EXPECT_EQ(std::get<1>(seen[size_t(i)]), std::get<1>(want[i])) << i;
        EXPECT_NEAR(double(std::get<2>(seen[size_t(i)])), double(std::get<2>(want[i])), 2) << i;
    }

    // The lamp door goes off before new windows are written.
    const auto writes = board->RegisterWrites();
    bool doorOff = false;
    for (const auto& w : writes) {
        if (w.reg == 0) doorOff = !(w.value & (1u << 6));
        if (w.reg >= 26 && w.reg <= 29) {
            EXPECT_TRUE(doorOff) << "window " << w.reg << " written with the door on";
        }
    }

    move.EndJobMove(1, 0, &stop);
    machine->Update();
    EXPECT_NEAR(machine->Position(0), 80000000.0, 720.0 / 4 + 1);
    EXPECT_FALSE(machine->LampOn(1));
    EXPECT_FALSE(machine->LampOn(2));
    for (size_t i = changesBefore + 4; i < machine->LampChanges().size(); ++i)
        EXPECT_FALSE(machine->LampChanges()[i].on) << "a lamp lit on the way home";
}

TEST_F(PassMotionSim, AStalledCarriageIsRepositionedAndTheEnginesFinishThePass)
{
    ASSERT_EQ(StartJob(-2), 0);
    // The backward pass's run gets speed 0: the carriage stands with its pulses left, the engines armed.
    std::atomic<bool> stallNext{false};
    board->SetWriteHook(49, [&stallNext](CSimBoard& b, uint16_t reg, uint32_t value) {
        b.SetRegisterLocked(reg, stallNext.exchange(false) ? 0 : value);
    });
    beforePrint = [&stallNext](int pass) { stallNext = pass == 1; };
    const auto plans = ForwardThenBackward();
    ASSERT_EQ(PrintPasses(plans), 2);
    EXPECT_EQ(SheetDots(), Expected(plans, move.OppositeLimit() + 1));
    EXPECT_TRUE(EachColumnFiredOnce());
    EXPECT_TRUE(Has(Traces(), "0 XP-DIR"));
}

TEST_F(PassMotionSim, ABoardUnpluggedMidPassIsReconnectedAndThePassPrintsWhole)
{
    ASSERT_EQ(StartJob(-2), 0);
    tag_Printer_Info& info = context.Info();
    // The main program's status thread: on the driver's request it reconnects the board and says so.
    std::atomic<bool> done{false};
    std::thread status([&] {
        while (!done && !std::atomic_ref<int32_t>(info.nReconnectRequest).load())
            std::this_thread::yield();
        if (done) return;
        board->Replug();
        ke.ConnectDevice(nullptr, 0, folder.c_str());
        std::atomic_ref<int32_t>(info.nReconnectRequest).store(0);
        std::atomic_ref<int32_t>(info.nReconnectDone).store(1);
    });
    auto plans = ForwardThenBackward();
    // Pass 0 prints, the board goes off the bus while the carriage is on its way, the driver waits for it.
    passes.push_back(MakePass(plans[0], 0));
    tag_PASSIMG_DES& d = passes.back();
    ASSERT_EQ(context.BoardWrite().WritePrintData(0, d.pData, d.nEndOffset), 1);
    WaitForTheWriter();
    ASSERT_EQ(move.PrintXMove(&d, &stop), 1);
    board->Unplug();
    EXPECT_EQ(move.WaitPrintOver(&stop), 1);
    done = true;
    status.join();
    EXPECT_EQ(info.nReconnectDone, 1);
    machine->Update();
    std::vector<PassPlan> first{plans[0]};
    EXPECT_EQ(SheetDots(), Expected(first, move.OppositeLimit() + 1));
    EXPECT_TRUE(EachColumnFiredOnce());
}

} // namespace

namespace {

TEST_F(PassMotionSim, ACarriageThatCannotReachThePassFailsItWithTheOperatorMessage)
{
    CEventHost messages;
    context.SetHost(&messages);
    ASSERT_EQ(StartJob(-2), 0);
    context.Dev().MOV_SetXPosition(79000000); // far beyond any correction the positioning may make
    std::vector<PassPlan> plans(1);
    plans[0].dots = PatternOf(0, 0, kColumns - 1, 1);
    EXPECT_EQ(PrintPasses(plans), 0);
    EXPECT_EQ(messages.Strings(), std::vector<int>{51652});
    EXPECT_TRUE(sheet->Dots().empty());
    context.SetHost(&host);
}

} // namespace

namespace {

TEST_F(PassMotionSim, AWriteTheBoardStopsTakingIsAbandonedAfterTwoTriesWithoutProgress)
{
    ASSERT_EQ(StartJob(-2), 0);
    PassPlan plan = LongPass();
    passes.push_back(MakePass(plan, 0));
    tag_PASSIMG_DES& d = passes.back();
    // The board takes nothing of the writer's first two transfers, each ending at its time-out. The wait hears of
    // them from the writer's reports: the question whether the write is over gets the board's answer at once.
    s_writerPatience = 0;
    board->InjectFault(0, 1000000, SimFault::Stall);
    const uint64_t before = clock.NowMs();
    ASSERT_EQ(context.BoardWrite().WritePrintData(0, d.pData, d.nEndOffset), 1);
    EXPECT_EQ(context.BoardWrite().WaitWriteDataOver(0), 0);
    board->ClearFaults();
    // Two tries that moved nothing (1,000 ms each), then the pause after the abort. The writer's tries run on
    // while the wait hears of them, and its own deadline ends them (its sixth try ends past the 5,000 ms
    // deadline): the wait may hear of the second that late. The write's set-up transfers take a few ms more.
    const uint64_t waited = clock.NowMs() - before;
    EXPECT_GE(waited, 2 * 1000 + 100u);
    EXPECT_LE(waited, 6 * 1000 + 100u + 50u);
    EXPECT_EQ(Traces(), std::vector<std::string>{"120 Wait2 Time"});
    // Once the board takes data again, the print move confirms the pass's memory (or writes it again) and the
    // pass prints whole.
    s_writerPatience = 20000000L;
    ASSERT_EQ(move.PrintXMove(&d, &stop), 1);
    ASSERT_EQ(move.WaitPrintOver(&stop), 1);
    machine->Update();
    EXPECT_EQ(SheetDots(), Expected({plan}, move.OppositeLimit() + 1));
}

} // namespace

namespace {

struct ShiftCase
{
    const char* name;
    int dx; // X dots
    int dy; // feed counts
};

class PositionChangeOnTheSheet : public PassMotionSim, public ::testing::WithParamInterface<ShiftCase>
{
};

TEST_P(PositionChangeOnTheSheet, ThePrintMovesByTheAmountAsked)
{
    const ShiftCase& c = GetParam();
    ASSERT_EQ(StartJob(-2), 0);
    // Two forward passes on the same nozzle row, a feed of 8 rows between them; the change comes before the
    // first pass: its X shift moves both passes, its feed correction goes into the feed before the second.
    const int feed = 48 * 8;
    std::vector<PassPlan> plans(2);
    std::set<ImageDot> all;
    for (int i = 0; i < 2; ++i) {
        plans[size_t(i)].phase = i;
        plans[size_t(i)].row = 20;
        plans[size_t(i)].dots = PatternOf(i, 0, kColumns - 1, 1);
        all.insert(plans[size_t(i)].dots.begin(), plans[size_t(i)].dots.end());
    }
    beforePrint = [this, &c](int pass) {
        if (pass == 0) move.ChangePosition(c.dx, c.dy, 1, 0);
    };
    ASSERT_EQ(PrintPasses(plans, feed), 2);

    std::multiset<std::pair<int, int64_t>> expected;
    for (const auto& [channel, x] : all)
        expected.insert({channel, move.OppositeLimit() + 1 + x + c.dx});
    EXPECT_EQ(SheetDots(), expected);
    // Each channel prints each pass on one sheet row (the dots share the nozzle row); under the second pass the
    // sheet has moved on by one feed plus the correction.
    std::map<int, std::set<double>> rows[2];
    for (const SimDot& dot : sheet->Dots())
        rows[(dot.x - move.OppositeLimit() - 1 - c.dx) % 4 == 0 ? 0 : 1][dot.channel].insert(dot.y);
    ASSERT_EQ(rows[0].size(), Channels().size());
    for (const auto& [channel, ys] : rows[0]) {
        const std::set<double>& next = rows[1][channel];
        ASSERT_EQ(ys.size(), 1u) << channel;
        ASSERT_EQ(next.size(), 1u) << channel;
        EXPECT_EQ(*ys.begin() - *next.begin(), double(feed + c.dy)) << channel;
    }
    EXPECT_EQ(move.IsPositionAdjusting(), 0);
    EXPECT_TRUE(EachColumnFiredOnce());
}

INSTANTIATE_TEST_SUITE_P(Changes, PositionChangeOnTheSheet,
                         ::testing::Values(ShiftCase{"None", 0, 0}, ShiftCase{"RightAndDown", 14, 96},
                                           ShiftCase{"LeftAndBack", -9, -48}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace

namespace {

// The carriage of one pass stands where it should run: its run stops short at a place on the sheet (image X from
// the forward pass's first column place), or its drive freezes at the run's start for a while and then goes on (a
// simulator starved of the processor while the clock runs on). After the stand-still the carriage is brought to the
// pass's end; the pass counts as printed only when its engines finished on the way.
struct StandCase
{
    const char* name;
    int pass;     // which pass of the forward-then-backward pair stands
    int standAt;  // image X where the run stops; unused when frozen
    int frozenMs; // > 0: frozen at the run's start for this long, then free
    bool whole;   // both passes print whole; else the job stops at the pass that stood, and says why:
    bool message; // the operator's message that the carriage could not be placed (else the trace of the pass)
};

class StoodCarriage : public PassMotionSim, public ::testing::WithParamInterface<StandCase>
{
  public:
    void SetUp() override
    {
        PassMotionSim::SetUp();
        s_self = this;
        s_realMoveX = api.MOV_MoveX;
        s_realXPosition = api.MOV_GetXPosition;
        s_realWaitX = api.MOV_WaitUntilXStop;
        s_realPrintState = api.IMG_SetPrintState;
        // The pass's run is the first carriage move after its engines were switched on.
        api.IMG_SetPrintState = [](int start, uint32_t engines) {
            StoodCarriage& t = *s_self;
            if (start && t.m_pending) {
                t.m_pending = false;
                t.m_armed = true;
            }
            return s_realPrintState(start, engines);
        };
        api.MOV_MoveX = [](int direction, int speed, int distance, int wait) {
            StoodCarriage& t = *s_self;
            t.FreeWhenDue();
            if (!t.m_armed || wait) return s_realMoveX(direction, speed, distance, wait);
            t.m_armed = false;
            const StandCase& c = t.GetParam();
            if (c.frozenMs > 0) {
                const int r = s_realMoveX(direction, speed, distance, wait);
                t.machine->SetStalled(0, true);
                t.m_freeAt = t.clock.NowMs() + uint64_t(c.frozenMs);
                return r;
            }
            const int x = int(s_realXPosition());
            const int place = int(t.move.OppositeLimit()) + 1 + c.standAt;
            const int length = direction ? place - x : x - place;
            return s_realMoveX(direction, speed, std::clamp(length, 0, distance), wait);
        };
        api.MOV_GetXPosition = [] {
            s_self->FreeWhenDue();
            return s_realXPosition();
        };
        api.MOV_WaitUntilXStop = [] {
            s_self->FreeWhenDue();
            return s_realWaitX();
        };
        context.SetDeviceApi(api);
    }

    void FreeWhenDue()
    {
        if (m_freeAt && clock.NowMs() >= m_freeAt) {
            m_freeAt = 0;
            machine->SetStalled(0, false);
        }
    }

    bool m_pending = false;
    bool m_armed = false;
    uint64_t m_freeAt = 0;
    static inline StoodCarriage* s_self = nullptr;
    static inline int (*s_realMoveX)(int, int, int, int) = nullptr;
    static inline uint32_t (*s_realXPosition)() = nullptr;
    static inline int (*s_realWaitX)() = nullptr;
    static inline int (*s_realPrintState)(int, uint32_t) = nullptr;
};

TEST_P(StoodCarriage, APassCountsAsPrintedOnlyWhenItsEnginesFinishedIt)
{
    const StandCase& c = GetParam();
    CEventHost messages;
    context.SetHost(&messages);
    ASSERT_EQ(StartJob(-2), 0);
    beforePrint = [this, &c](int pass) { m_pending = pass == c.pass; };
    const auto plans = ForwardThenBackward();
    const int printed = PrintPasses(plans);
    const auto expected = Expected(plans, move.OppositeLimit() + 1);
    const auto dots = SheetDots();
    context.SetHost(&host);
    if (c.whole) {
        EXPECT_EQ(printed, 2);
        EXPECT_EQ(dots, expected);
        EXPECT_TRUE(EachColumnFiredOnce());
        return;
    }
    // The job does not go on past the pass that stood (-1: the wait for it failed), and says why. Nothing printed
    // twice or out of place.
    EXPECT_EQ(printed, -1);
    EXPECT_EQ(Has(Traces(), "1986 Pass not finished"), !c.message) << ::testing::PrintToString(Traces());
    EXPECT_EQ(messages.Strings(), c.message ? std::vector<int>{51652} : std::vector<int>{});
    for (const auto& dot : dots)
        EXPECT_LE(dots.count(dot), expected.count(dot)) << dot.first << " " << dot.second;
    EXPECT_LT(dots.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Stands, StoodCarriage,
    ::testing::Values(
        // Far before the pass: the re-positioning runs the carriage over the whole pass, which prints.
        StandCase{"FirstFarBefore", 0, -3000, 0, true, false}, StandCase{"LastFarBefore", 1, 3000, 0, true, false},
        // Just before the pass, or in it, already as near its end as the re-positioning takes it: the engines
        // cannot finish.
        StandCase{"FirstJustBefore", 0, -500, 0, false, false}, StandCase{"FirstMidPass", 0, 40, 0, false, false},
        StandCase{"LastJustBefore", 1, 580, 0, false, false}, StandCase{"LastMidPass", 1, 40, 0, false, false},
        // A drive that stands a little over the stall time and goes on: a slow carriage, the pass prints whole.
        StandCase{"FirstFrozenShort", 0, 0, 700, true, false}, StandCase{"LastFrozenShort", 1, 0, 700, true, false},
        // A drive that stands on through the re-positioning: the carriage could not be brought to its place.
        StandCase{"LastFrozenLong", 1, 0, 3000, false, true}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
