// Manual motion, move ranges, travel ratios, the Y encoder check, the Y count bookkeeping, roll and flat mode and
// the Y positioning loop, on the simulated printer with the virtual clock, on a machine of the test's own.
#include "common/units.h"
#include "jobdriver/testing/machine_sim_fixture.h"

#include <cmath>

namespace {

constexpr double kHome = 80000000;

class ManualSim : public MachineSim
{
};

} // namespace

// ---- ManualMove of X: the room to each end, the lifted cut, the swapped directions.

TEST_F(ManualSim, ManualXMoveIsCutToTheRoomLeft)
{
    struct Case
    {
        const char* name;
        double start;
        int direction;
        unsigned distance;
        unsigned flags;
        bool homeRight;
        double end;
    };
    const double farEnd = kFarEnd;
    const Case cases[] = {
        {"towards home, cut at home", kHome - 100000, 1, 500000, 0, false, kHome},
        {"away, cut at the far end", kHome - 100000, 0, 500000, 0, false, farEnd},
        {"within the room", kHome - 100000, 0, 30000, 0, false, kHome - 130000},
        {"beyond home: no room towards it", kHome + 1000, 1, 3000, 0, false, kHome + 1000},
        {"beyond the far end: no room", farEnd - 1000, 0, 5000, 0, false, farEnd - 1000},
        {"bit 0 lifts the cut at home", kHome - 1000, 1, 1500, 1, false, kHome + 500},
        {"home on the right swaps 0 to towards home", kHome - 100000, 0, 50000, 0, true, kHome - 50000},
        {"home on the right swaps 1 to away", kHome - 100000, 1, 50000, 0, true, kHome - 150000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P().bHomeRight = c.homeRight ? 1 : 0;
        PlaceCarriage(c.start);
        EXPECT_EQ(local->manual.ManualMove(0, c.direction, 0, c.distance, 1, c.flags), 1);
        EXPECT_NEAR(machine->Position(0), c.end, 1);
        // The flag keeps the direction the operator asked for, before any swap.
        EXPECT_EQ(local->state.manualX.load(), c.direction);
    }
}

// ---- ManualMove of Y: the flat table's room and swap, and what a manual feed leaves for the next job.

TEST_F(ManualSim, ManualYMoveOnTheFlatTable)
{
    struct Case
    {
        const char* name;
        int machineType;
        int rollMode;
        double start; // feed units
        int direction;
        unsigned distance;
        unsigned flags;
        double end;
        int moved; // the direction the feed ran (1 backwards)
    };
    P().nYTravel = 10000;
    const Case cases[] = {
        {"flat table: 1 feeds forward, cut to the travel", 1, 0, 0, 1, 50000, 0, 10000, 0},
        {"flat table: 0 feeds back, cut at zero", 1, 0, 5000, 0, 50000, 0, 0, 1},
        {"flat table: bit 0 lifts the cut", 1, 0, 0, 1, 20000, 1, 20000, 0},
        {"flat table: nothing left", 1, 0, 10000, 1, 500, 0, 10000, 0},
        {"roll mode: no swap, no cut", 1, 1, 0, 0, 20000, 0, 20000, 0},
        {"other machine: no swap, no cut", 0, 0, 5000, 1, 20000, 0, -15000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P().nMachineType = c.machineType;
        module.rollMode = c.rollMode;
        (*printerInfo).bManualYMoved = 0;
        PlaceFeed(c.start);
        EXPECT_EQ(local->manual.ManualMove(1, c.direction, 0, c.distance, 1, c.flags), 1);
        EXPECT_NEAR(local->homing.GetCurYPosition(), c.end, 1);
        EXPECT_EQ((*printerInfo).bManualYMoved, c.end != c.start ? 1 : 0);
        EXPECT_EQ(local->state.manualY.load(), c.direction);
        EXPECT_EQ(local->state.skipNextLeadIn, c.moved);
        // A backward feed withdraws the tile conveyor's permission; a forward one gives it and ends the roll hold.
        EXPECT_EQ(local->state.tcmYMoveAllowed, c.moved ? 0 : 1);
    }
}

// ---- The safety rule and the crash stop.

TEST_F(ManualSim, ManualMovesRefusedMoveNothing)
{
    struct Case
    {
        const char* name;
        bool unsafe;
        bool crash;
        int xResult;
        int yResult;
    };
    const Case cases[] = {
        {"heads too low for the carriage", true, false, 0, 1},
        {"crash stop active", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P().dwConfigOptions = 0x200;
        if (c.unsafe) MakeHeadsUnsafe();
        machine->SetCrash(c.crash);
        PlaceCarriage(kHome - 100000);
        PlaceFeed(0);
        const size_t runs = machine->Runs().size();
        EXPECT_EQ(local->manual.ManualMove(0, 0, 0, 10000, 1, 0), c.xResult);
        EXPECT_EQ(local->manual.ManualMove(1, 0, 0, 10000, 1, 0), c.yResult);
        EXPECT_EQ(machine->Runs().size(), runs);
        EXPECT_EQ(machine->Position(0), kHome - 100000);
        EXPECT_EQ(local->homing.GetCurYPosition(), 0);
        machine->SetCrash(false);
        P().fRefHeightMm = 0;
        P().fPrintGapMm = 0;
        P().fMediaThicknessMm = 0;
    }
}

// ---- The motion state word while manual moves run, and the stop codes of ManualStopMove.

TEST_F(ManualSim, ManualStopMoveStopsTheAxisItsCodeNames)
{
    struct Case
    {
        unsigned code;
        bool xStops;
        bool yStops;
    };
    const Case cases[] = {{1, true, false}, {2, false, true}, {3, true, true}, {0, false, false}, {6, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PlaceCarriage(kHome - 100000);
        PlaceFeed(0);
        ASSERT_EQ(local->manual.ManualMove(0, 0, 1, 60000, 0, 0), 1);
        ASSERT_EQ(local->manual.ManualMove(1, 1, 0, 60000, 0, 0), 1);
        Sleep(100);
        // Manual X flag 0 (direction 0), X moving; manual Y flag (direction 1), Y moving.
        EXPECT_EQ(local->motion.GetMotionState(), 2u | 4u | 8u);
        local->motion.ManualStopMove(c.code, 1);
        Sleep(50);
        EXPECT_EQ(machine->Running(0), !c.xStops);
        EXPECT_EQ(machine->Running(1), !c.yStops);
        EXPECT_EQ((local->motion.GetMotionState() & 2) == 0, c.xStops);
        EXPECT_EQ((local->motion.GetMotionState() & 8) == 0, c.yStops);
        local->motion.ManualStopMove(3, 1);
    }
}

TEST_F(ManualSim, StationAxisMoveNeedsAStationAxis)
{
    P().fWiperPulsesPerMm = 18;
    P().fWiperSpeed = 17;
    for (unsigned station : {0u, 5u, 9u}) {
        const size_t runs = machine->Runs().size();
        EXPECT_EQ(local->manual.ManualMove(5, 0, 0, 0, station, 0), 0);
        EXPECT_EQ(machine->Runs().size(), runs) << station;
    }
    const size_t runs = machine->Runs().size();
    EXPECT_EQ(local->manual.ManualMove(5, 0, 0, 0, 1, 0), 0);
    const auto after = machine->Runs();
    ASSERT_EQ(after.size(), runs + 1);
    // 20 mm of the wiper axis at its own speed.
    EXPECT_EQ(after.back().run.pulses, 20u * 18u);
    EXPECT_EQ(after.back().run.speed, 17u * 18u);
}

// ---- Move ranges and travel ratios read back from the simulated machine.

TEST_F(ManualSim, MaxRangeIsTheDistanceToThePositiveLimit)
{
    PlaceCarriage(kHome);
    EXPECT_NEAR(local->manual.CalMovMaxRange(0, nullptr), DotsToWholeMm(int(kHome - kFarEnd), kXDpi), 1.0f);
    EXPECT_NEAR(machine->Position(0), kFarEnd, 200);
    EXPECT_FALSE(machine->Running(0));

    // Y on the table machine: to the Y positive limit, in millimetres with one decimal.
    P().nMachineType = 1;
    PlaceFeed(0);
    const double limit = machineConfig.yPositiveLimit;
    EXPECT_NEAR(local->manual.CalMovMaxRange(1, nullptr), DotsToMm(int(limit) / 48, kYDpi), 0.2f);
    EXPECT_FALSE(machine->Running(1));

    // No range where nothing is measured.
    P().nMachineType = 0;
    EXPECT_EQ(local->manual.CalMovMaxRange(1, nullptr), 0.0f);
    local->state.homed = 0;
    EXPECT_EQ(local->manual.CalMovMaxRange(0, nullptr), 0.0f);
}

TEST_F(ManualSim, FeedTravelRatioReadBack)
{
    for (double ratio : {1.0, 0.9, 1.1}) {
        SCOPED_TRACE(ratio);
        machine->SetFeedTravelRatio(ratio);
        float measured = 0;
        EXPECT_EQ(local->manual.CalculateYMoveModules(&measured), 1);
        EXPECT_NEAR(measured, ratio, 0.001);
    }
    // Without a feed scale there is nothing to measure in.
    P().fYFeedScale = 0;
    float measured = 0;
    EXPECT_EQ(local->manual.CalculateYMoveModules(&measured), 0);
    EXPECT_EQ(measured, 1.0f);
}

TEST_F(ManualSim, FeedCountOfHalfARowAveragedOverThreeFeeds)
{
    machine->SetFeedTravelRatio(1.1);
    PlaceFeed(0);
    const int expected = kHalfRow;
    EXPECT_NEAR(local->manual.MeasureHalfRowYFeed(), 1.1 * expected, 2);
    // The three feeds were taken back (the return slips as the feeds did).
    EXPECT_EQ(local->manual.WaitXYMovStop(nullptr), 1);
    EXPECT_NEAR(local->homing.GetCurYPosition(), 0, 3);

    // A feed drive that never moves: no feed completes, and the expected count comes back.
    board->SetWriteHook(53, [](CSimBoard& b, uint16_t reg, uint32_t) { b.SetRegisterLocked(reg, 0); });
    EXPECT_EQ(local->manual.MeasureHalfRowYFeed(), expected);
}

// ---- The Y encoder check: one verdict per encoder fault.

TEST_F(ManualSim, YEncoderCheckVerdicts)
{
    struct Case
    {
        const char* name;
        SimEncoderFault fault;
        uint32_t value;
        uint32_t feedSpeed;
        int verdict;
    };
    const Case cases[] = {
        {"counts forward", SimEncoderFault::None, 0, kYSpeed, 0},
        {"stands still", SimEncoderFault::StandsStill, 0, kYSpeed, -1},
        {"counts backwards", SimEncoderFault::CountsBackwards, 0, kYSpeed, -2},
        {"reads 0", SimEncoderFault::ReadsValue, 0, kYSpeed, -3},
        {"reads negative", SimEncoderFault::ReadsValue, 0xFFFFFF00u, kYSpeed, -4},
        {"a feed that outlasts the check", SimEncoderFault::None, 0, kYSpeed / 20, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine->SetFeedEncoderFault(c.fault, c.value);
        SetFeedSpeed(c.feedSpeed);
        (*printerInfo).bYCountValid = 0;
        EXPECT_EQ(local->manual.CheckYEncDev(), c.verdict);
        EXPECT_FALSE(machine->Running(1));
        // The bookkeeping starts from the count where the check left the feed.
        const tag_Printer_Info& info = *printerInfo;
        EXPECT_EQ(info.bYCountValid, 1);
        EXPECT_EQ(info.nLastRawY, local->motion.GetMaterialPosition());
        EXPECT_EQ(info.nYCountSum, local->motion.GetMaterialPosition() - 0x80000);
        if (c.verdict == 0) {
            EXPECT_GT(info.nYCountSum, 0);
        }
        machine->SetFeedEncoderFault(SimEncoderFault::None);
    }
}

// ---- The Y count bookkeeping follows the raw count, with the counter set back at the window's edges.

TEST_F(ManualSim, YCountBookkeepingFollowsTheFeeds)
{
    (*printerInfo).bYCountValid = 0;
    local->motion.Low_ReCountYML(); // starts the count at the counter's zero
    const tag_Printer_Info& info = *printerInfo;
    ASSERT_EQ(info.bYCountValid, 1);
    EXPECT_EQ(local->motion.GetMaterialPosition(), 0x80000);
    EXPECT_EQ(info.nYCountSum, 0);

    // Feeds of the physical feed motor, forwards and back; raw counts outside 0x400000 .. 0xC00000 set the counter
    // back to 0x80000.
    struct Step
    {
        double feed;
        bool reset;
    };
    const Step steps[] = {{1000, true},     {-300, true},    {5000000, false}, {2000, false},
                          {-1000, false},   {8000000, true}, {0, true},        {-200000, true},
                          {3700000, false}, {-10, false},    {-100000, true}};
    double total = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.feed);
        machine->SetPosition(1, machine->Position(1) + s.feed);
        machine->SetPosition(2, machine->Position(2) + s.feed);
        total += s.feed;
        local->motion.Low_ReCountYML();
        EXPECT_EQ(info.nLastYDelta, int(s.feed));
        EXPECT_EQ(info.nYCountSum, int(total));
        EXPECT_EQ(info.nLastRawY, local->motion.GetMaterialPosition());
        if (s.reset) {
            EXPECT_EQ(local->motion.GetMaterialPosition(), 0x80000);
        }
    }
}

// ---- Y to a position with the correcting loop.

TEST_F(ManualSim, YPositioningCorrectsTheFeed)
{
    struct Case
    {
        const char* name;
        int machineType;
        double ratio;
        SimEncoderFault fault;
        int start;
        int target;
        int result;
        int minRuns, maxRuns;
        bool reaches;
    };
    const Case cases[] = {
        {"true feed", 0, 1.0, SimEncoderFault::None, 0, 20000, 1, 1, 1, true},
        {"short feed corrected", 0, 0.8, SimEncoderFault::None, 0, 20000, 1, 2, 4, true},
        {"long feed stopped within 40", 0, 1.25, SimEncoderFault::None, 0, 20000, 1, 1, 1, true},
        {"backwards to the target", 1, 0.9, SimEncoderFault::None, 20000, 5000, 1, 2, 4, true},
        {"feed that hardly moves", 0, 0.05, SimEncoderFault::None, 0, 20000, 0, 1, 1, false},
        {"encoder counting backwards: seven moves", 0, 1.0, SimEncoderFault::CountsBackwards, 0, 1000, 0, 7, 7, false},
        {"roll machine never feeds back", 2, 1.0, SimEncoderFault::None, 20000, 5000, 1, 0, 0, false},
        {"roll machine overshoot left", 2, 1.5, SimEncoderFault::None, 0, 20000, 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P().nMachineType = c.machineType;
        PlaceFeed(c.start);
        machine->SetFeedTravelRatio(c.ratio);
        machine->SetFeedEncoderFault(c.fault);
        const size_t before = FeedRuns();
        EXPECT_EQ(local->media.CheckYAxisPos(c.target, nullptr), c.result);
        const size_t runs = FeedRuns() - before;
        EXPECT_GE(runs, size_t(c.minRuns));
        EXPECT_LE(runs, size_t(c.maxRuns));
        machine->SetFeedEncoderFault(SimEncoderFault::None);
        if (c.reaches) {
            EXPECT_LE(std::abs(local->homing.GetCurYPosition() - c.target), 40);
        }
        if (c.minRuns == 0) {
            EXPECT_EQ(local->homing.GetCurYPosition(), c.start);
        }
        EXPECT_FALSE(machine->Running(1));
    }
}

TEST_F(ManualSim, YPositioningStopsWhenAborted)
{
    PlaceFeed(0);
    machine->SetFeedTravelRatio(0.5);
    int abort = 1;
    EXPECT_EQ(local->media.CheckYAxisPos(20000, &abort), 0);
    EXPECT_EQ(FeedRuns(), 1u);
    EXPECT_FALSE(machine->Running(1));
}

// ---- Roll and flat mode.

TEST_F(ManualSim, RollModeOnTheTableMovesYToTheRollPosition)
{
    P().nMachineType = 1;
    P().fRollFlatYMm = 50;
    machine->SetFeedTravelRatio(1.1);
    PlaceFeed(0);
    EXPECT_EQ(local->manual.SetRollOrFlatMode(1), 1);
    EXPECT_EQ(local->motion.GetRollMode(), 1);
    const int target = 48 * MmToDots(50, kYDpi);
    EXPECT_LE(std::abs(local->homing.GetCurYPosition() - target), 40);
    // The board's work-mode outputs: 15 roll, 14 flat.
    EXPECT_EQ(board->Register(19) & (3u << 14), 1u << 15);

    // Back to flat: the mode changes, Y stays.
    const int y = local->homing.GetCurYPosition();
    EXPECT_EQ(local->manual.SetRollOrFlatMode(0), 1);
    EXPECT_EQ(local->motion.GetRollMode(), 0);
    EXPECT_EQ(local->homing.GetCurYPosition(), y);
    EXPECT_EQ(board->Register(19) & (3u << 14), 1u << 14);
}

TEST_F(ManualSim, RollModeElsewhereOnlyStoresTheMode)
{
    for (int type : {0, 2}) {
        P().nMachineType = type;
        P().fRollFlatYMm = 50;
        PlaceFeed(0);
        const size_t runs = FeedRuns();
        EXPECT_EQ(local->manual.SetRollOrFlatMode(1), 1);
        EXPECT_EQ(local->motion.GetRollMode(), 1);
        EXPECT_EQ(FeedRuns(), runs);
        EXPECT_EQ(local->homing.GetCurYPosition(), 0);
        EXPECT_EQ(local->manual.SetRollOrFlatMode(0), 1);
        EXPECT_EQ(local->motion.GetRollMode(), 0);
    }
}

TEST_F(ManualSim, MoveToATypedInPosition)
{
    P().nMachineType = 1;
    P().nYTravel = 100000;
    PlaceCarriage(kHome);
    PlaceFeed(0);
    // X and Y cut to their travel.
    EXPECT_EQ(local->manual.MoveCMVToSpecialPos(kTravel + 5000, 200000, 1, nullptr), 1);
    EXPECT_NEAR(machine->Position(0), kHome - kTravel, 1); // beyond the switch, short of the end stop
    EXPECT_EQ(local->homing.GetCurYPosition(), 100000);
    EXPECT_EQ(local->manual.WaitXYMovStop(nullptr), 1);
    // An abort stops both and ends the wait.
    int abort = 1;
    EXPECT_EQ(local->manual.MoveCMVToSpecialPos(1000, 0, 1, &abort), 1);
    EXPECT_FALSE(machine->Running(0));
    EXPECT_FALSE(machine->Running(1));
    EXPECT_GT(machine->Position(0), kHome - kTravel);
    EXPECT_LT(machine->Position(0), kHome - 1000);
    EXPECT_EQ(local->manual.WaitXYMovStop(&abort), 0);
}

// ---- The carriage's travel ratio read back, on machines whose carriage travels more or less than commanded.

class CarriageRatioSim : public MachineSim, public ::testing::WithParamInterface<double>
{
  public:
    CarriageRatioSim() { machineConfig.xCountsPerPulse = GetParam(); }
};

TEST_P(CarriageRatioSim, TravelRatioReadBack)
{
    const double start = kHome - 100000;
    PlaceCarriage(start);
    float ratio = 0;
    EXPECT_EQ(local->manual.CalculateXMoveModules(&ratio), 1);
    EXPECT_NEAR(ratio, GetParam(), 0.001);
    // Back where it started.
    EXPECT_LE(std::abs(machine->Position(0) - start), local->state.xTolerance);

    // Heads too low on a machine that caps by lowering them: nothing is measured and the carriage stays.
    P().dwConfigOptions = 0x200;
    MakeHeadsUnsafe();
    const size_t runs = machine->Runs().size();
    ratio = 0;
    EXPECT_EQ(local->manual.CalculateXMoveModules(&ratio), 0);
    EXPECT_EQ(ratio, 0.0f);
    EXPECT_EQ(machine->Runs().size(), runs);
}

INSTANTIATE_TEST_SUITE_P(Ratios, CarriageRatioSim, ::testing::Values(1.0, 0.8, 1.25));
