// Distance moves, the stall watch, limits, positions, special axes and the carriage-height axis against the
// simulated board and machine, on virtual time.
#include "board/brindle/brindle.h"
#include "board/brindle/testing/test_fixture.h"

#include "sim/machine.h"

namespace {

// Default flags are 13 and 7: flag 7 keeps bit 24 out of the height word. The dividers keep only
// their low halves, 5 for X and 3 for Y.
tag_MOV_CONFIG Config(uint32_t flags = 1u << 13 | 1u << 7)
{
    tag_MOV_CONFIG c{};
    const uint32_t xs[5] = {100, 200, 500, 1000, 2000};
    const uint32_t ys[5] = {50, 60, 70, 80, 90};
    std::copy(std::begin(xs), std::end(xs), c.dwXSpeed);
    std::copy(std::begin(ys), std::end(ys), c.dwYSpeed);
    c.fXScale = 2.0f;
    c.fYScale = 4.0f;
    c.dwXDivider = 0x70005;
    c.dwYDivider = 0x80003;
    c.dwFlags = flags;
    c.fYSpeedScale = 0.5f;
    c.fRollYScale = 10.0f;
    return c;
}

int UpdateConfig(const tag_MOV_CONFIG& c)
{
    // The result is that of the carriage-height set-up, which fails without a motion sub-board.
    return MOV_UpdateConfig(&c, 0);
}

// The machine with its motion sub-board (the carriage-height axis is set up with every configuration).
class BrindleMotion : public BrindleMachine
{
  public:
    void SetUp() override
    {
        BrindleMachine::SetUp();
        ASSERT_EQ(SetUpMachine(), 1);
        machine = std::make_unique<CSimMachine>(board);
        // The axes must be enabled before any run.
        ASSERT_EQ(MOV_EnableRun(1), 1);
    }
    void TearDown() override
    {
        machine.reset();
        BrindleMachine::TearDown();
    }
    std::unique_ptr<CSimMachine> machine;
};

TEST_F(BrindleMotion, MovesBeforeTheConfigurationComputeNothing)
{
    // No configuration yet means zero scales. X computes no pulses and returns 1, and Y records no
    // run either.
    EXPECT_EQ(MOV_MoveX(1, 2, 1000, 1), 1);
    EXPECT_EQ(MOV_MoveY(1, 2, 1000, 1, 0), 1);
    EXPECT_TRUE(machine->Runs().empty());
}

TEST_F(BrindleMotion, MoveXByDistanceAndSpeedIndexRunsTheCarriage)
{
    ASSERT_EQ(UpdateConfig(Config()), 1);
    const double start = machine->Position(0);
    const uint64_t t0 = clock.NowMs();
    // A negative distance runs the other way: direction 0 becomes 1 (towards increasing counts).
    ASSERT_EQ(MOV_MoveX(0, 2, -1000, 1), 1);
    const auto runs = machine->Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].axis, 0);
    EXPECT_TRUE(runs[0].run.direction);
    EXPECT_EQ(runs[0].run.speed, 1000u);
    EXPECT_EQ(runs[0].run.pulses, 2000u);
    EXPECT_EQ(runs[0].run.divider, 5u);
    EXPECT_EQ(machine->Position(0), start + 2000);
    EXPECT_GE(clock.NowMs() - t0, 2000u); // 2,000 pulses at 1,000 a second, waited for on the clock
    // A waited move has finished, so nothing is moving and the wait ends after two standing polls.
    EXPECT_EQ(MOV_XIsMoving(nullptr), 0);
    EXPECT_EQ(MOV_WaitUntilXStop(), 1);
}

TEST_F(BrindleMotion, MoveWithoutWaitIsSeenRunningAndWaitedFor)
{
    ASSERT_EQ(UpdateConfig(Config()), 1);
    const double start = machine->Position(0);
    // Index 1 is 200 x 2 = 400 speed and 300 x 2 = 600 pulses, with direction 0 lowering the
    // position.
    ASSERT_EQ(MOV_MoveX(0, 1, 300, 0), 1); // 600 pulses at 400 a second, away from home
    int direction = -1;
    EXPECT_EQ(MOV_XIsMoving(&direction), 1);
    // The direction comes from the one recorded at the move.
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(MOV_WaitUntilXStop(), 1);
    EXPECT_EQ(machine->Position(0), start - 600);
    EXPECT_EQ(MOV_XIsMoving(&direction), 0);
}

TEST_F(BrindleMotion, MoveYUsesTheFactorForOtherIndicesAndAnIndexAboveFourAsTheSpeed)
{
    ASSERT_EQ(UpdateConfig(Config()), 1);
    // Index 0 keeps scale 4: speed 50 x 4 = 200, pulses 100 x 4 = 400.
    ASSERT_EQ(MOV_MoveY(1, 0, 100, 1, 0), 1); // scale 4: speed 200, 400 pulses
    ASSERT_EQ(MOV_MoveY(1, 7, 100, 0, 1), 1); // scale 4 x 0.5: speed 7 x 2, 200 pulses, option set
    // Only the last move's pulses are kept.
    EXPECT_EQ(MOV_GetLastYPluseIns(), 200);
    int direction = -1, remaining = -1;
    EXPECT_EQ(MOV_YIsMoving(&direction, &remaining), 1);
    EXPECT_EQ(direction, 1);
    // The second move was not waited for, so it is still running.
    EXPECT_GT(remaining, 0);
    EXPECT_EQ(MOV_WaitUntilYStop(), 1);
    const auto runs = machine->Runs();
    std::vector<SimAxisRunRecord> y;
    for (const auto& r : runs)
        if (r.axis == 1) y.push_back(r);
    ASSERT_EQ(y.size(), 2u);
    EXPECT_EQ(y[0].run.speed, 200u);
    EXPECT_EQ(y[0].run.pulses, 400u);
    EXPECT_EQ(y[0].run.divider, 3u);
    EXPECT_EQ(y[1].run.speed, 14u);
    EXPECT_EQ(y[1].run.pulses, 200u);
    // Both moves run in direction 1, adding 400 + 200.
    EXPECT_EQ(machine->Position(1), 600);
    // A zero distance succeeds but clears the recorded pulses.
    EXPECT_EQ(MOV_MoveY(1, 0, 0, 1, 0), 1);
    EXPECT_EQ(MOV_GetLastYPluseIns(), 0);
}

TEST_F(BrindleMotion, PositionsGoToTheCountersAndThePrintEncoder)
{
    // The value goes to both the X counter and the print encoder.
    ASSERT_EQ(MOV_SetXPosition(40000000), 1);
    EXPECT_EQ(MOV_GetXPosition(), 40000000u);
    EXPECT_EQ(machine->Counter(0), 40000000);
    // A second value of 0 copies 1000 to the second Y counter, which reads back as Z.
    ASSERT_EQ(MOV_SetYPosition(1000, 0), 1);
    EXPECT_EQ(MOV_GetYPosition(), 1000u);
    EXPECT_EQ(MOV_GetZPosition(), 1000u);
    ASSERT_EQ(MOV_SetYPosition(1000, 2500), 1);
    EXPECT_EQ(MOV_GetZPosition(), 2500u);
}

TEST_F(BrindleMotion, SpecialAxisSelectsItsOutputAndSharesTheCarriageGenerator)
{
    ASSERT_EQ(UpdateConfig(Config()), 1);
    const uint64_t t0 = clock.NowMs();
    // Axis 2 in direction 0 at speed 300, with distance -500, waited for, and divider value 10000.
    ASSERT_EQ(MOV_MoveSpcAxis(2, 0, 300, -500, 1, 10000), 1);
    EXPECT_GE(clock.NowMs() - t0, 100u); // the generator settles after its re-initialisation
    // The output selected is bit 12 + 2.
    EXPECT_EQ(board->Register(19) & 0x1F000u, 1u << 14);
    auto runs = machine->Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].run.divider, 5u);  // 10,000 / 2,000
    EXPECT_FALSE(runs[0].run.direction); // -500 turns 0 into 1; special axes other than 4 invert it again
    EXPECT_EQ(runs[0].run.pulses, 500u);
    EXPECT_EQ(runs[0].run.speed, 300u);
    // The axis changes, so X is set up again: 1000 / 2000 is 0 and is raised to 1. Axis 4 keeps
    // its direction and selects bit 16.
    ASSERT_EQ(MOV_MoveSpcAxis(4, 1, 300, 10, 1, 1000), 1);
    runs = machine->Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].run.divider, 1u); // at least 1
    EXPECT_TRUE(runs[1].run.direction);
    EXPECT_EQ(board->Register(19) & 0x1F000u, 1u << 16);
    // Axis 5 is out of range.
    EXPECT_EQ(MOV_MoveSpcAxis(5, 1, 300, 10, 1, 1000), 0);
    // A zero distance succeeds without a run.
    EXPECT_EQ(MOV_MoveSpcAxis(4, 1, 300, 0, 1, 1000), 1);
}

TEST_F(BrindleMotion, SpecialAxisIsSetUpAgainAfterTheCarriageTookItsGeneratorBack)
{
    ASSERT_EQ(UpdateConfig(Config()), 1);
    // 20000 / 2000 gives divider 10.
    ASSERT_EQ(MOV_MoveSpcAxis(1, 1, 300, 10, 1, 20000), 1);
    // The update restores X's divider 5 and forgets the special axis, so the same axis 1 is set up
    // again afterwards.
    ASSERT_EQ(UpdateConfig(Config()), 1);
    ASSERT_EQ(MOV_MoveX(1, 3, 10, 1), 1);
    ASSERT_EQ(MOV_MoveSpcAxis(1, 1, 300, 10, 1, 20000), 1);
    const auto runs = machine->Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].run.divider, 10u);
    EXPECT_EQ(runs[1].run.divider, 5u);
    EXPECT_EQ(runs[2].run.divider, 10u);
}

// ---- Stall watch on a bare board: the test holds the run state.

class BrindleStall : public BrindleSim
{
  public:
    // Axis running (register 48 bit 18 for X, 22 for Y) with a fixed remaining count.
    void Hold(int axis, uint32_t remaining)
    {
        // Register 48 holds the run bit, and register 52 or 56 the remaining count. Clearing the
        // logs leaves only the wait's own accesses.
        board->SetRegister(48, axis == 0 ? 1u << 18 : 1u << 22);
        board->SetRegister(axis == 0 ? 52 : 56, remaining);
        board->ClearLogs();
    }
    bool Stopped()
    {
        // A stop writes the motion register.
        for (const auto& w : board->RegisterWrites())
            if (w.reg == 48) return true;
        return false;
    }
};

TEST_F(BrindleStall, FrozenRemainingCountIsAStall)
{
    for (int axis : {0, 1}) {
        Hold(axis, 777);
        // The first poll records 777, then 200 equal polls sleep 1 ms each, and the next one stops
        // the axis.
        const uint64_t t0 = clock.NowMs();
        EXPECT_EQ(axis == 0 ? MOV_WaitUntilXStop() : MOV_WaitUntilYStop(), 0) << axis;
        EXPECT_TRUE(Stopped()) << axis;
        EXPECT_EQ(clock.NowMs() - t0, 200u) << axis; // 1 ms after each of the 200 repeats before the stall
    }
}

TEST_F(BrindleStall, RunningWithNothingRemainingIsAStallForXAndAnEndForY)
{
    // X running with nothing left: six polls, then a stop.
    Hold(0, 0);
    const uint64_t t0 = clock.NowMs();
    EXPECT_EQ(MOV_WaitUntilXStop(), 0);
    EXPECT_TRUE(Stopped());
    EXPECT_EQ(clock.NowMs() - t0, 60u); // six polls, 10 ms after each
    Hold(1, 0);
    // The same state on Y ends the wait with 1 and no stop.
    EXPECT_EQ(MOV_WaitUntilYStop(), 1);
    EXPECT_FALSE(Stopped());
}

TEST_F(BrindleStall, TwoStandingPollsEndTheWait)
{
    // Neither axis is running, so the wait reads register 48 twice and returns 1.
    board->SetRegister(48, 0);
    board->ClearLogs();
    EXPECT_EQ(MOV_WaitUntilXStop(), 1);
    EXPECT_EQ(board->RegisterReads(48), 2u);
    EXPECT_FALSE(Stopped());
}

TEST_F(BrindleStall, LimitsFollowThePerMachineSwaps)
{
    struct Case
    {
        uint32_t flags;
        uint32_t stateBit; // limit and zero state bit (register 18 bit 12 + n)
        int xPos, xNeg, yPos, yNeg;
    } cases[] = {
        {0, 0, 1, 0, 0, 0}, {1u << 3, 0, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 0}, {1u << 3, 1, 1, 0, 0, 0},
        {0, 2, 0, 0, 1, 0}, {1u << 2, 2, 0, 0, 0, 1}, {0, 3, 0, 0, 0, 1}, {1u << 2, 3, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        tag_MOV_CONFIG cfg = Config(c.flags | 1u << 13);
        // The result is ignored.
        MOV_UpdateConfig(&cfg, 0); // no motion sub-board here: the carriage-height part fails
        board->SetRegister(18, 1u << (12 + c.stateBit));
        EXPECT_EQ(MOV_GetXPosiLmt(), c.xPos) << c.flags << " " << c.stateBit;
        EXPECT_EQ(MOV_GetLSNState(), c.xPos);
        EXPECT_EQ(MOV_GetXNegaLmt(), c.xNeg) << c.flags << " " << c.stateBit;
        EXPECT_EQ(MOV_GetRSNState(), c.xNeg);
        EXPECT_EQ(MOV_GetYPosiLmt(), c.yPos) << c.flags << " " << c.stateBit;
        EXPECT_EQ(MOV_GetYNegaLmt(), c.yNeg) << c.flags << " " << c.stateBit;
    }
    // Bits 16-18 are state bits 4-6, one zero signal each.
    board->SetRegister(18, 0x7u << 16);
    EXPECT_EQ(MOV_GetXZeroSignal() + MOV_GetYZeroSignal() + MOV_GetZZeroSignal(), 3);
    // Bit 21 is state bit 9, a crash stop; bit 20 is state bit 8, which is not counted.
    board->SetRegister(18, 1u << 21);
    EXPECT_EQ(MOV_GetCrashStopState(), 1);
    board->SetRegister(18, 1u << 20);
    EXPECT_EQ(MOV_GetCrashStopState(), 0);
    // Register 1 bit 11 is the roll ready input, reported as 3.
    board->SetRegister(1, 1u << 11);
    EXPECT_EQ(MOV_GetRollDubleAxisIsReady(), 3);
    board->SetRegister(1, 0);
    EXPECT_EQ(MOV_GetRollDubleAxisIsReady(), 0);
}

// ---- The carriage-height axis on the motion sub-board.

TEST_F(BrindleMachine, CarriageHeightAxisLivesOnTheMotionSubBoard)
{
    ASSERT_EQ(SetUpMachine(), 1);
    board->WithSubBoard(0, [](CSimSubBoard& s) {
        s.info[12] = 0x8123;
        s.status1 = 0x0005;
    });
    EXPECT_EQ(MCA_GetCarVmPos(), 0x8123u);
    // With the detector off, bit 15 is 0 and the status reads unchanged.
    EXPECT_EQ(MCA_GetCarVmLmtState() & 0xFFFF, 0x0005u);
    ASSERT_EQ(MCA_SetMHDetectorPos(1), 1);
    // The detector state sets bit 15.
    EXPECT_EQ(MCA_GetCarVmLmtState() & 0xFFFF, 0x8005u);
    ASSERT_EQ(MCA_SetMHDetectorPos(0), 1);
    EXPECT_EQ(MCA_GetCarVmLmtState() & 0xFFFF, 0x0005u);
    // The last two commands come from the two detector calls.
    const auto executed = Executed(0);
    ASSERT_GE(executed.size(), 2u);
    EXPECT_EQ(executed[executed.size() - 2], 0x07000001u); // detector out, not a SATA card
    EXPECT_EQ(executed.back(), 0x07000000u);
}

} // namespace
