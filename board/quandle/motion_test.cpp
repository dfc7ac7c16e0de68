// Motion axes against the simulated machine: runs that move in time, running and remaining as the library
// reads them, stops, presets, limits, zero signals with their zero reset, and the sub-board axis on the wire.
#include "board/quandle/testing/motion_fixture.h"

#include <gtest/gtest.h>

namespace {

// The carriage's position when the simulated machine opens with its default layout; later carriage
// positions count from it, e.g. the zero window at 79,999,000 lies 499,000 counts ahead.
constexpr double kXStart = 79500000;

// One parameterised run: the axis, the direction argument, the signed count and the expected motor
// movement, whose sign also fixes the direction read back.
struct MoveCase
{
    const char* name;
    int axis;
    int direction;
    int pulses;   // signed: a negative count runs the other way
    double moved; // expected change of the motor's position
};

// Adds nothing to MachineTest but the MoveCase parameter.
class AxisMove : public MachineTest, public ::testing::WithParamInterface<MoveCase>
{
};

// Each case runs at 1,000 pulses a second without waiting, samples the remaining count twice, then
// waits and checks the motor, the counters and the elapsed simulated time against the case.
TEST_P(AxisMove, RunReachesItsTargetAndReportsAsItGoes)
{
    const MoveCase& c = GetParam();
    OpenMachine();
    const double before = machine->Position(c.axis);
    const uint64_t t0 = clock.NowMs();
    ASSERT_EQ(MOV_Run(c.axis, c.direction, 1000, c.pulses, 0), 1);

    int direction = -1;
    uint32_t remaining = 0;
    EXPECT_EQ(MOV_AxisIsRuning(c.axis, &direction, &remaining), 1);
    // The magnitude of the count: -600 gives 600, the pulses the generator really issues.
    const uint32_t total = uint32_t(std::abs(c.pulses));
    EXPECT_GT(remaining, 0u);
    EXPECT_LE(remaining, total);
    // The reported direction follows the movement, not the argument: CarriageNegativeCount passes
    // 1 with -600 and reads back 0.
    EXPECT_EQ(direction, c.moved > 0 ? 1 : 0);
    // At 1,000 pulses a second, total / 2 milliseconds is half the run, 750 ms for 1,500 pulses,
    // so fewer must remain at the next read.
    clock.Advance(total / 2);
    uint32_t later = 0;
    EXPECT_EQ(MOV_AxisIsRuning(c.axis, nullptr, &later), 1);
    EXPECT_LT(later, remaining);
    // The remaining-pulse query and AxisIsRuning read the same count.
    EXPECT_EQ(MOV_GetRevPluse(c.axis), later);

    // The wait lets the simulated clock run on until the axis stands; 10 s covers the longest
    // case, 2,000 pulses in 2 s.
    EXPECT_EQ(MOV_WaitAxisStop(c.axis, 10000, nullptr), 1);
    EXPECT_EQ(machine->Position(c.axis), before + c.moved);
    // Even when it returns 0 for a standing axis, AxisIsRuning writes 0 into the remaining count.
    EXPECT_EQ(MOV_AxisIsRuning(c.axis, nullptr, &later), 0);
    EXPECT_EQ(later, 0u);
    EXPECT_EQ(MOV_GetRevPluse(c.axis), 0u);
    EXPECT_GE(clock.NowMs() - t0, total); // 1,000 pulses a second
    // Both sides are cut to 32 bits, the width the encoder query returns.
    EXPECT_EQ(uint32_t(MOV_GetAxisEncodeVal(c.axis)), uint32_t(machine->Counter(c.axis)));
}

INSTANTIATE_TEST_SUITE_P(Moves, AxisMove,
                         ::testing::Values(MoveCase{"CarriageTowardsHome", 0, 1, 1500, 1500},
                                           MoveCase{"CarriageAway", 0, 0, 800, -800},
                                           MoveCase{"CarriageNegativeCount", 0, 1, -600, -600},
                                           MoveCase{"FeedForward", 1, 1, 2000, 2000},
                                           MoveCase{"FeedBack", 1, 0, 700, -700}),
                         [](const ::testing::TestParamInfo<MoveCase>& i) { return std::string(i.param.name); });

TEST_F(MachineTest, RunSetsUpTheGeneratorAsLatched)
{
    OpenMachine();
    // Speed 0 becomes 100 and a negative count turns the direction round.
    ASSERT_EQ(MOV_Run(0, 1, 0, -500, 0), 1);
    // Runs lists every run the generator latched, in order, so the later lists only grow.
    std::vector<SimAxisRunRecord> runs = machine->Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].axis, 0);
    EXPECT_FALSE(runs[0].run.direction);
    EXPECT_EQ(runs[0].run.speed, 100u);
    EXPECT_EQ(runs[0].run.pulses, 500u);

    // Reversal (word bit 16) inverts the direction; with bit 26 the run carries the option bit instead.
    ASSERT_EQ(MOV_StopAxisRun(0, 1), 1);
    // Axis 1 gets reversal, bit 22 and 7 in its low bits, which land in register 54; its run with
    // direction 1 reaches the generator as false, and flags 2 set bit 10 of register 48.
    ASSERT_EQ(MOV_InitAxis(1, 1u << 16 | 1u << 22 | 7), 1);
    EXPECT_EQ(board->Register(54), 7u);
    ASSERT_EQ(MOV_Run(1, 1, 300, 10, 2), 1);
    runs = machine->Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[1].run.direction);
    EXPECT_TRUE(runs[1].run.secondStart);
    EXPECT_NE(board->Register(48) & 1u << 10, 0u); // the Y option of the flags
    ASSERT_EQ(MOV_InitAxis(0, 1u << 16 | 1u << 26), 1);
    ASSERT_EQ(MOV_Run(0, 1, 300, 10, 0), 1);
    runs = machine->Runs();
    EXPECT_TRUE(runs.back().run.direction);
    EXPECT_TRUE(runs.back().run.option);

    // Nothing moves for a count of 0 or while motion is disabled.
    EXPECT_EQ(MOV_Run(0, 1, 300, 0, 0), 1);
    // While disabled, MOV_Run still returns 1 but latches no run; the count compared below covers
    // the zero-count call too.
    ASSERT_EQ(MOV_EnableAxisRun(0), 1);
    EXPECT_EQ(MOV_Run(0, 1, 300, 10, 0), 1);
    EXPECT_EQ(machine->Runs().size(), runs.size());
    ASSERT_EQ(MOV_EnableAxisRun(1), 1);
    // The one re-enable after the disable counts as a single enable edge of the simulated machine.
    EXPECT_EQ(machine->MotionEnableEdges(), 1);
}

TEST_F(MachineTest, LongWaitedRunDoesNotTimeOutEarly)
{
    // 1,500,000 pulses x 3,000 wraps in 32 bits to a 2 s time-out for a 15 s run.
    SimMachineConfig m;
    // This limit at 70,000,000 lies beyond the 78,000,000 where the 1,500,000-pulse run away from
    // home ends.
    m.xPositiveLimit = 70000000;
    OpenMachine({}, m);
    const uint64_t t0 = clock.NowMs();
    // Flags 1 waits for the stop: 1,500,000 pulses at 100,000 a second take 15 s, which the wait
    // must outlast.
    EXPECT_EQ(MOV_Run(0, 0, 100000, 1500000, 1), 1);
    EXPECT_GE(clock.NowMs() - t0, 15000u);
    EXPECT_EQ(machine->Position(0), kXStart - 1500000);
}

TEST_F(MachineTest, WaitedRunThatStallsTimesOutAndKeepsRunning)
{
    SimMachineConfig m;
    OpenMachine({}, m);
    // The generator is told the speed, but the drive stalls (speed register overwritten with 0 by the board).
    board->SetWriteHook(49, [](CSimBoard& b, uint16_t r, uint32_t) { b.SetRegisterLocked(r, 0); });
    const uint64_t t0 = clock.NowMs();
    // The time-out follows pulses × 3,000 / speed in milliseconds: 1,000 × 3,000 / 1,000 = 3,000
    // ms, hence the window of 3,000 to 3,300 ms.
    EXPECT_EQ(MOV_Run(0, 1, 1000, 1000, 1), 0);
    EXPECT_GE(clock.NowMs() - t0, 3000u);
    EXPECT_LT(clock.NowMs() - t0, 3300u);
    // A timed-out wait leaves the generator running; only the stop below ends it.
    EXPECT_EQ(MOV_AxisIsRuning(0, nullptr, nullptr), 1);
    // The stop flag is already nonzero, so the wait returns 0 without waiting out its 100 s.
    int stop = 1;
    EXPECT_EQ(MOV_WaitAxisStop(0, 100000, &stop), 0);
    EXPECT_EQ(MOV_StopAxisRun(0, 1), 1);
    EXPECT_EQ(MOV_AxisIsRuning(0, nullptr, nullptr), 0);
}

TEST_F(MachineTest, StopsEndRunsByModeAndMask)
{
    struct
    {
        int mode;
        uint32_t mask;
        int axis;
    } cases[] = {{0, 1, 0}, {1, 1, 0}, {0, 2, 1}, {1, 2, 1}};
    for (auto c : cases) {
        // Each case opens anew and closes at the end of the loop, so no run or stop bit carries
        // into the next case.
        OpenMachine();
        // 100,000 pulses at 1,000 a second would take 100 s, so the axis is still running when
        // stopped 50 ms in.
        ASSERT_EQ(MOV_Run(c.axis, 1, 1000, 100000, 0), 1);
        clock.Advance(50);
        EXPECT_EQ(MOV_StopAxisRun(c.mode, c.mask), 1);
        EXPECT_EQ(MOV_AxisIsRuning(c.axis, nullptr, nullptr), 0);
        const double at = machine->Position(c.axis);
        // Half a second later the position is unchanged, so the generator itself stopped, not only
        // the running flag.
        clock.Advance(500);
        EXPECT_EQ(machine->Position(c.axis), at);
        // A stop bit left set by mode 0 does not keep the next run from starting.
        ASSERT_EQ(MOV_Run(c.axis, 1, 1000, 10, 1), 1);
        // The waited 10-pulse run moves exactly 10 from where the stop left the motor.
        EXPECT_EQ(machine->Position(c.axis), at + 10);
        SYS_CloseDevice();
    }
}

TEST_F(MachineTest, UnreadableMotionRegisterCountsAsRunning)
{
    OpenMachine();
    // A fault is injected before each call, so each call meets a failing read: running then reads
    // as 1, remaining as 0xFFFFFFFF, and a run is refused with 0.
    board->InjectFault(0xB3, 5, SimFault::Fail);
    EXPECT_EQ(MOV_AxisIsRuning(0, nullptr, nullptr), 1);
    board->InjectFault(0xB3, 5, SimFault::Fail);
    EXPECT_EQ(MOV_GetRevPluse(0), 0xFFFFFFFFu);
    board->InjectFault(0xB3, 5, SimFault::Fail);
    EXPECT_EQ(MOV_Run(0, 1, 1000, 10, 0), 0);
}

// A carriage position with the axis-0 word and the limit and zero state expected there.
struct LimitCase
{
    const char* name;
    double x;
    uint32_t word0; // axis-0 initialisation word
    // As the cases below show: 1 the far switch, 2 the home-side switch, 16 the zero signal.
    uint32_t state;
};

class Limits : public MachineTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(Limits, SwitchesAndZeroSignalAsTheLibraryReadsThem)
{
    const LimitCase& c = GetParam();
    OpenMachine();
    ASSERT_EQ(MOV_InitAxis(0, c.word0), 1);
    machine->SetPosition(0, c.x);
    // All three main-board axes report the same state for each carriage position.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(MOV_GetAxisLmtZeroState(axis), c.state) << axis;
    // The logic state shows the switches unswapped while word bit 17 swaps the low two bits of the
    // motion state: FarSwitchSwapped reads 2 from MOV_GetAxisLmtZeroState and 2 ^ 3 = 1 in
    // logic-state bits 12 to 23.
    EXPECT_EQ((IOS_GetLogicState() >> 12) & 0xFFF, c.word0 & 1u << 17 ? c.state ^ ((c.state & 3) ? 3u : 0u) : c.state);
}

// The zero window starts at 79,999,000 and ends between 79,999,050 and 79,999,101; the far switch
// at 79,000,000 is still active at 78,999,000.
INSTANTIATE_TEST_SUITE_P(
    Positions, Limits,
    ::testing::Values(LimitCase{"Free", kXStart, 0, 0}, LimitCase{"HomeSideSwitch", 80000000, 0, 2},
                      LimitCase{"FarSwitch", 79000000, 0, 1}, LimitCase{"FarSwitchSwapped", 78999000, 1u << 17, 2},
                      LimitCase{"ZeroSignal", 79999050, 0, 16}, LimitCase{"BesideZero", 79999101, 0, 0}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

// After 55 s the generator has issued 550,000 pulses, enough for 80,050,000, but the motor stands
// at the end stop 2,000 beyond the switch at 80,000,000 while 50,000 pulses remain.
TEST_F(MachineTest, CarriageStopsMechanicallyBeyondItsSwitchWhileTheGeneratorRunsOn)
{
    OpenMachine();
    ASSERT_EQ(MOV_Run(0, 1, 10000, 600000, 0), 1); // 60 s towards home, 500,000 counts to the switch
    clock.Advance(55000);
    EXPECT_EQ(machine->Position(0), 80002000); // the end stop
    EXPECT_EQ(MOV_GetAxisLmtZeroState(0) & 2, 2u);
    uint32_t remaining = 0;
    EXPECT_EQ(MOV_AxisIsRuning(0, nullptr, &remaining), 1);
    EXPECT_GT(remaining, 0u);
    // The last 5 s of pulses end within the 10 s wait, and the motor stays where the end stop
    // holds it.
    EXPECT_EQ(MOV_WaitAxisStop(0, 10000, nullptr), 1);
    EXPECT_EQ(machine->Position(0), 80002000);
}

TEST_F(MachineTest, ZeroResetLoadsTheBoardConstantIntoBothCarriageCounters)
{
    OpenMachine();
    // Both carriage counters, the axis counter and the one SYS_SetPrtEncoderValue sets, start at
    // 40,000,000.
    ASSERT_EQ(MOV_SetAxisEncodeVal(0, 40000000), 1);
    EXPECT_EQ(MOV_GetAxisEncodeVal(0), 40000000u);
    ASSERT_EQ(SYS_SetPrtEncoderValue(40000000), 1);
    EXPECT_EQ(SYS_GetPrtEncoderValue(), 40000000u);
    ASSERT_EQ(MOV_EnableZeroResetEncVal(0, 1), 1);
    EXPECT_NE(board->Register(0) & 1u << 5, 0u);
    EXPECT_NE(board->Register(18) & 1u << 8, 0u);
    // The zero window starts at 79,999,000: 499,000 counts away; run 499,100 to stop 100 past its edge.
    ASSERT_EQ(MOV_Run(0, 1, 50000, 499100, 1), 1);
    // Both counters were loaded with 0x10000 on entering the window and counted the last 100
    // pulses on top.
    EXPECT_EQ(MOV_GetAxisEncodeVal(0), 0x10000u + 100);
    EXPECT_EQ(SYS_GetPrtEncoderValue(), 0x10000u + 100);
    EXPECT_EQ(MOV_GetAxisLmtZeroState(0) & 16, 16u);
    // Off, a crossing leaves the counters alone.
    ASSERT_EQ(MOV_EnableZeroResetEncVal(0, 0), 1);
    // Away 1,000 leaves the window and back 1,000 crosses its edge again; with the reset off the
    // counter only counts, ending where it started.
    ASSERT_EQ(MOV_Run(0, 0, 50000, 1000, 1), 1);
    ASSERT_EQ(MOV_Run(0, 1, 50000, 1000, 1), 1);
    EXPECT_EQ(MOV_GetAxisEncodeVal(0), 0x10000u + 100);
}

TEST_F(MachineTest, PresetsLoadEachAxisCounter)
{
    OpenMachine();
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_EQ(MOV_SetAxisEncodeVal(axis, 1000u + uint32_t(axis)), 1);
        EXPECT_EQ(MOV_GetAxisEncodeVal(axis), 1000u + uint32_t(axis));
    }
    // 25 pulses on axis 1 also drive axis 2: 1,001 + 25 = 1,026 and 1,002 + 25 = 1,027, while axis
    // 0 keeps 1,000.
    ASSERT_EQ(MOV_Run(1, 1, 1000, 25, 1), 1);
    EXPECT_EQ(MOV_GetAxisEncodeVal(1), 1026u);
    EXPECT_EQ(MOV_GetAxisEncodeVal(2), 1027u); // the second motor runs with the first
    EXPECT_EQ(MOV_GetAxisEncodeVal(0), 1000u);
}

TEST_F(MachineTest, FeedLimitFunctionStopsAtTheSwitch)
{
    SimMachineConfig m;
    // Feed switches at 300 and -200 and a zero window of -10 to 10 around the feed's start at 0.
    m.yPositiveLimit = 300;
    m.yNegativeLimit = -200;
    m.yZero = {-10, 10};
    OpenMachine({}, m);
    ASSERT_EQ(MOV_EnableLimitFun(1, 1), 1);
    EXPECT_NE(board->Register(0) & 1u << 9, 0u);
    EXPECT_EQ(MOV_GetAxisLmtZeroState(1), 32u); // on its zero signal
    // With the limit function on, the forward run ends at the switch at 300 with state 4; without
    // it, running back 1,000 from 300 ends at -700.
    EXPECT_EQ(MOV_Run(1, 1, 1000, 1000, 1), 1);
    EXPECT_EQ(machine->Position(1), 300);
    EXPECT_EQ(MOV_GetAxisLmtZeroState(1), 4u);
    ASSERT_EQ(MOV_EnableLimitFun(1, 0), 1);
    EXPECT_EQ(MOV_Run(1, 0, 1000, 1000, 1), 1);
    EXPECT_EQ(machine->Position(1), -700); // no limit function: through the switch
    EXPECT_EQ(MOV_GetAxisLmtZeroState(1), 8u);
    EXPECT_EQ(MOV_EnableLimitFun(0, 1), 0); // the carriage has none
}

TEST_F(MachineTest, FeedZeroResetAndSeparateSecondDrive)
{
    SimMachineConfig m;
    m.yZero = {500, 520};
    m.yZero2 = {500, 520};
    // Configuration flag bit 22 separates the second feed drive, so axis 2 runs alone and axis 1
    // stays at 0.
    OpenMachine({}, m, 12, 1u << 22);
    ASSERT_EQ(MOV_InitAxis(2, 4), 1);
    EXPECT_NE(board->Register(72) & 1u << 4, 0u);
    EXPECT_EQ(board->Register(74), 4u);
    // The zero reset enabled on axis 1 also reloads axis 2: running 600 from 0 enters the window
    // at 500, loads 0x10000 there and counts 100 more.
    ASSERT_EQ(MOV_EnableZeroResetEncVal(1, 1), 1);
    ASSERT_EQ(MOV_Run(2, 1, 1000, 600, 0), 1);
    EXPECT_EQ(MOV_AxisIsRuning(2, nullptr, nullptr), 1);
    EXPECT_EQ(MOV_AxisIsRuning(1, nullptr, nullptr), 0);
    EXPECT_EQ(MOV_WaitAxisStop(2, 5000, nullptr), 1);
    EXPECT_EQ(machine->Position(2), 600);
    EXPECT_EQ(machine->Position(1), 0);
    EXPECT_EQ(MOV_GetAxisEncodeVal(2), 0x10000u + 100);
    EXPECT_EQ(MOV_StopAxisRun(1, 8), 1);
}

TEST_F(MachineTest, EmergencyStopHoldsTheCarriageUntilReset)
{
    OpenMachine(WithSubBoard(12, 1, 0));
    ASSERT_EQ(CTL_EnableCarEmgStop(1), 1);
    // 10,000 pulses at 1,000 a second are still running 100 ms in when the crash signal rises.
    ASSERT_EQ(MOV_Run(0, 1, 1000, 10000, 0), 1);
    clock.Advance(100);
    machine->SetCrash(true);
    // The crash ends the run and sets bit 19 of the logic state.
    EXPECT_EQ(MOV_AxisIsRuning(0, nullptr, nullptr), 0);
    EXPECT_EQ(IOS_GetLogicState() >> 19 & 1, 1u);
    machine->SetCrash(false);
    ASSERT_EQ(MOV_Run(0, 1, 1000, 10, 0), 1);
    EXPECT_EQ(MOV_AxisIsRuning(0, nullptr, nullptr), 0); // refused until reset
    // The reset sends exactly one mailbox command, after which the next run starts again.
    ASSERT_EQ(CTL_ResetCarEmgSig(), 1);
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t>{0x0C000000u}); // the strobe bit is the mailbox's
    ASSERT_EQ(MOV_Run(0, 1, 1000, 10, 0), 1);
    EXPECT_EQ(MOV_AxisIsRuning(0, nullptr, nullptr), 1);
}

TEST_F(MachineTest, DualFeedOutputsAndSynchronisation)
{
    OpenMachine();
    // First 1 and second 0 show as the value 1 in bits 12 and 13 of register 48.
    ASSERT_EQ(MOV_EnableDYOutPut(1, 0), 1);
    EXPECT_EQ(board->Register(48) >> 12 & 3, 1u);
    // The sync limit is written to register 58, and the offset is read back unchanged from
    // register 59.
    ASSERT_EQ(MOV_SetDYSyncCtlMaxOff(77), 1);
    EXPECT_EQ(board->Register(58), 77u);
    board->SetRegister(59, 12);
    EXPECT_EQ(MOV_QueryDYSyncOffset(), 12u);
    // The sync error follows the simulated machine's error signal, 0 before it is set and 1 after.
    EXPECT_EQ(MOV_QueryDYSyncError(), 0);
    machine->SetSyncError(true);
    EXPECT_EQ(MOV_QueryDYSyncError(), 1);
    EXPECT_EQ(MOV_HWReset(1, 2, 3, 4), 0); // no motion module
}

// One sub-board kind and version, the axis-3 word and the exact mailbox command lists expected for
// InitAxis and for the fixed run.
struct Axis3Case
{
    const char* name;
    uint32_t kind;
    uint32_t version;
    uint32_t word;
    std::vector<uint32_t> init;
    std::vector<uint32_t> run; // MOV_Run(3, 1, 1000, 300, 0)
};

class SubBoardAxis : public MachineTest, public ::testing::WithParamInterface<Axis3Case>
{
};

// Each TakeCommands returns the commands sent since the one before, so the init, run and stop
// lists are compared separately.
TEST_P(SubBoardAxis, CommandsOnTheWire)
{
    const Axis3Case& c = GetParam();
    OpenMachine(WithSubBoard(c.kind, 1, 0, c.version), {}, c.kind);
    ASSERT_EQ(MOV_InitAxis(3, c.word), 1);
    EXPECT_EQ(TakeCommands(), c.init);
    ASSERT_EQ(MOV_Run(3, 1, 1000, 300, 0), 1);
    EXPECT_EQ(TakeCommands(), c.run);
    ASSERT_EQ(MOV_StopAxisRun(1, 4), 1);
    const std::vector<uint32_t> stop = TakeCommands();
    ASSERT_EQ(stop.size(), 1u);
    // Only the top byte and bits 1 and 2 of the single stop command are pinned down; the rest is
    // left free.
    EXPECT_EQ(stop[0] & 0xFF000006u, 0x0B000002u);
    int direction = 0;
    MOV_AxisIsRuning(3, &direction, nullptr);
    // After the stop the direction still reads 1, the direction of the last run; the return value
    // is not checked.
    EXPECT_EQ(direction, 1);
}

// The two kind-8 cases differ only in the sub-board version, yet their init lists and second run
// command differ, so the version chooses the sequence.
INSTANTIATE_TEST_SUITE_P(Kinds, SubBoardAxis,
                         ::testing::Values(Axis3Case{"Kind12Newer",
                                                     12,
                                                     0x20170101,
                                                     1u << 16 | 20,
                                                     {0x0800000A, 0x0B000028, 0x01000009},
                                                     {0x0B000F08, 0x090003E8, 0x0A00012C, 0x0B000F0D}},
                                           Axis3Case{"Kind5Older",
                                                     5,
                                                     0x20170101,
                                                     1u << 24 | 20,
                                                     {0x080124F8, 0x090002EE, 0x0A000000, 0x0B000020, 0x01000000},
                                                     {0x0B000F00, 0x09003A98, 0x0A00012C, 0x0B000F05}},
                                           Axis3Case{"Kind8OldVersion",
                                                     8,
                                                     0x20160101,
                                                     1u << 21,
                                                     {0x080124F8, 0x090002EE, 0x0A000000, 0x0B000000, 0x01000024},
                                                     {0x0B000F00, 0x09003A98, 0x0A00012C, 0x0B000F05}},
                                           Axis3Case{"Kind8NewVersion",
                                                     8,
                                                     0x20180101,
                                                     1u << 21,
                                                     {0x08000001, 0x0B000020, 0x01000024},
                                                     {0x0B000F00, 0x090003E8, 0x0A00012C, 0x0B000F05}},
                                           Axis3Case{"Kind14",
                                                     14,
                                                     0x20170101,
                                                     0,
                                                     {0x08000001, 0x0B000020, 0x05000020},
                                                     {0x0B000F00, 0x090003E8, 0x0A00012C, 0x0B000F05}}),
                         [](const ::testing::TestParamInfo<Axis3Case>& i) { return std::string(i.param.name); });

TEST_F(MachineTest, CarriageHeightAxisMovesInTimeToItsTopAndZero)
{
    OpenMachine(WithSubBoard(12, 1, 0), {}, 12);
    // Axis 3 starts with word 0, the limit function and zero reset on, and a preset of 0x20000.
    ASSERT_EQ(MOV_InitAxis(3, 0), 1);
    ASSERT_EQ(MOV_EnableLimitFun(3, 1), 1);
    ASSERT_EQ(MOV_EnableZeroResetEncVal(3, 1), 1);
    ASSERT_EQ(MOV_SetAxisEncodeVal(3, 0x20000), 1);
    EXPECT_EQ(MOV_GetAxisEncodeVal(3), 0x20000u);

    // Up (direction 1) towards the top sensor, 19,800 counts away, at 2,000 pulses a second.
    ASSERT_EQ(MOV_Run(3, 1, 2000, 30000, 0), 1);
    uint32_t remaining = 0;
    int direction = 0;
    EXPECT_EQ(MOV_AxisIsRuning(3, &direction, &remaining), 1);
    EXPECT_EQ(direction, 1);
    // At 2,000 pulses a second, 5 s issue 10,000 pulses, so the remaining count drops by exactly
    // 10,000.
    clock.Advance(5000);
    uint32_t later = 0;
    EXPECT_EQ(MOV_AxisIsRuning(3, nullptr, &later), 1);
    EXPECT_EQ(remaining - later, 10000u);
    // The counter falls as the axis rises: 0x20000 less the 10,000 just issued and less whatever
    // was issued before the first read.
    EXPECT_EQ(MOV_GetAxisEncodeVal(3), 0x20000u - 10000 - (30000 - remaining));
    // The top sensor 19,800 counts away ends the run about 9.9 s in, well inside the 20 s wait.
    EXPECT_EQ(MOV_WaitAxisStop(3, 20000, nullptr), 1);
    EXPECT_EQ(machine->HeightPosition(0), 200);  // the limit function ends the run at the top sensor
    EXPECT_EQ(MOV_GetAxisEncodeVal(3), 0x8000u); // where the zero reset loads its value
    EXPECT_EQ(MOV_GetAxisLmtZeroState(3) & 0xA0, 0xA0u);

    // Down 1,000 raises the counter from 0x8000 by 1,000 and clears both bits of 0xA0.
    ASSERT_EQ(MOV_Run(3, 0, 2000, 1000, 0), 1);
    EXPECT_EQ(MOV_WaitAxisStop(3, 5000, nullptr), 1);
    EXPECT_EQ(MOV_GetAxisEncodeVal(3), 0x8000u + 1000);
    EXPECT_EQ(MOV_GetAxisLmtZeroState(3) & 0xA0, 0u);

    // A stop ends a run at once.
    ASSERT_EQ(MOV_Run(3, 0, 2000, 10000, 0), 1);
    // 10,000 pulses down would take 5 s; the stop 1 s in with mode 0 and mask 4 ends it, and the
    // height holds for the next second.
    clock.Advance(1000);
    ASSERT_EQ(MOV_StopAxisRun(0, 4), 1);
    EXPECT_EQ(MOV_AxisIsRuning(3, nullptr, nullptr), 0);
    const double at = machine->HeightPosition(0);
    clock.Advance(1000);
    EXPECT_EQ(machine->HeightPosition(0), at);
}

TEST_F(MachineTest, SubBoardAxisOptionsAndEncoder)
{
    OpenMachine(WithSubBoard(6, 1, 0), {}, 6, 1u << 7);
    // Each option call sends exactly one mailbox command.
    ASSERT_EQ(MOV_EnableLimitFun(3, 1), 1);
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t>{0x0B000010});
    ASSERT_EQ(MOV_EnableZeroResetEncVal(3, 1), 1);
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t>{0x0100010B});
    ASSERT_EQ(MOV_EnableZeroLimitNegMov(1, 8 | 1), 1);
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t>{0x0100030B});
    // Besides its mailbox command, mask 8 | 1 sets bit 10 of register 18 and leaves bit 11 clear.
    EXPECT_NE(board->Register(18) & 1u << 10, 0u);
    EXPECT_EQ(board->Register(18) & 1u << 11, 0u);
    ASSERT_EQ(MOV_SetAxisEncodeVal(3, 0x8000), 1);
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t>{0x0D808000});
    EXPECT_EQ(MOV_GetAxisEncodeVal(3), 0x8000u);
    // A status1 of 0x0800 on sub-board 0 makes axis 3 read as running, appears as the low 16 bits
    // of its state, and leaves 0 pulses remaining.
    board->WithSubBoard(0, [](CSimSubBoard& s) { s.status1 = 0x0800; });
    EXPECT_EQ(MOV_AxisIsRuning(3, nullptr, nullptr), 1);
    EXPECT_EQ(MOV_GetAxisLmtZeroState(3) & 0xFFFF, 0x0800u);
    EXPECT_EQ(MOV_GetRevPluse(3), 0u);
}

} // namespace
