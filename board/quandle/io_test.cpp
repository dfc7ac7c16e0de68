// Inputs, outputs, timers, UV lamp windows, position trigger and the serial pass-through against the simulated
// board and its scripted serial peer.
#include "board/quandle/testing/motion_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Copies the characters of a C string, without its terminating NUL, into a byte vector; serial
// payloads and the expected transmit log are built with it.
std::vector<uint8_t> Bytes(const char* s)
{
    return std::vector<uint8_t>(s, s + std::char_traits<char>::length(s));
}

// One table row: the call under test, the register it must write, the value preset there first and
// the value expected afterwards. The name becomes the test's name suffix, so it must be unique and
// made of letters, digits and underscores.
struct RegisterCase
{
    const char* name;
    std::function<int()> call;
    uint16_t reg;
    uint32_t before;
    uint32_t after;
};

class RegisterForms : public MachineTest, public ::testing::WithParamInterface<RegisterCase>
{
};

// The preset matters for rows whose call keeps some bits of the register: the expected value shows
// which bits survived. Every call must report 1.
TEST_P(RegisterForms, WritesTheRegisterAsDefined)
{
    const RegisterCase& c = GetParam();
    OpenMachine();
    board->SetRegister(c.reg, c.before);
    EXPECT_EQ(c.call(), 1);
    EXPECT_EQ(board->Register(c.reg), c.after);
}

// Worked rows: OutputsUnderMask takes only the masked bits from the value, (0x1234 & ~0x00FF) |
// (0xF0F0 & 0x00FF) = 0x12F0; Timer1 puts 2.5 as 0x19 (25) in the upper half and 0.5 as 5 in the
// lower; Pwm keeps the low 16 bits of each argument, the first in the upper half; EmergencyStopOff
// clears only bit 7 of 0xFF; TriggerOtherSource shows a first argument of 0 landing as 2 in bits 0
// to 1 and a second of 7 as 3 in bits 2 to 3.
INSTANTIATE_TEST_SUITE_P(
    Io, RegisterForms,
    ::testing::Values(
        RegisterCase{"Config", [] { return IOS_SetConfig(0x3FF, 0x0F); }, 21, 0, 0xFFFFFFF0},
        RegisterCase{"OutputsUnderMask", [] { return IOS_SetOutPut(0xF0F0, 0x00FF); }, 19, 0x1234, 0x12F0},
        RegisterCase{"GlobalOutputOn", [] { return IOS_EnableGlobalOuput(1); }, 0, 0, 1u << 10 | 1u << 30},
        RegisterCase{"GlobalOutputOffKeepsBit10", [] { return IOS_EnableGlobalOuput(0); }, 0, 1u << 10 | 1u << 30,
                     1u << 10},
        RegisterCase{"Timer1", [] { return IOS_SetTimer(1, 2.5f, 0.5f); }, 10, 0, 0x00190005},
        RegisterCase{"Timer0Enable", [] { return IOS_SetTimer(0, 1, 1); }, 0, 0, 1u << 14},
        RegisterCase{"ResetCounter1", [] { return IOS_ResetSigTCount(1); }, 0, 0xF0u | 0x8, 0xF0u | 0x4 | 0x3},
        RegisterCase{"Pwm", [] { return IOS_SetPwmParam(0x12345, 0xABCDE); }, 13, 0, 0x2345BCDE},
        RegisterCase{"Uv1End", [] { return CTL_SetUVLamp1PosRange(100, 200); }, 27, 0, 200},
        RegisterCase{"Uv2Start", [] { return CTL_SetUVLamp2PosRange(300, 400); }, 28, 0, 300},
        RegisterCase{"UvWindowsOn", [] { return CTL_EnableUVPosCtlOut(1); }, 0, 0, 1u << 6},
        RegisterCase{"EmergencyStopOff", [] { return CTL_EnableCarEmgStop(0); }, 0, 0xFF, 0x7F},
        RegisterCase{"TriggerSource", [] { return CTL_SetPosTrigParam(1, 2, 3, 1, 500); }, 70, 0,
                     1u | 2u << 2 | 3u << 4 | 64u | 500u << 16},
        RegisterCase{"TriggerOtherSource", [] { return CTL_SetPosTrigParam(0, 7, 0, 0, 1); }, 70, 0,
                     2u | 3u << 2 | 1u << 16},
        RegisterCase{"SerialControlValues", [] { return URS_SetCtlVal(0, 1); }, 64, 1u << 18, 1u << 17}),
    [](const ::testing::TestParamInfo<RegisterCase>& i) { return std::string(i.param.name); });

// Reads return what was preset on the board, and each read has its own failure value: the table
// below expects 0 from the output, trigger-count and serial-control reads and all ones from the
// others.
TEST_F(MachineTest, ReadsAndTheirFailureValues)
{
    OpenMachine();
    board->SetRegister(1, 0x00F00000);
    board->SetRegister(7, 41);
    board->SetRegister(8, 42);
    board->SetRegister(30, 79123456);
    // The trigger count lives in the simulated machine, not in a register, so it is preset here.
    machine->SetTriggerCount(9);
    EXPECT_EQ(IOS_GetInput(), 0x00F00000u);
    EXPECT_EQ(IOS_GetSigTCount(0), 41u);
    EXPECT_EQ(IOS_GetSigTCount(1), 42u);
    EXPECT_EQ(CTL_GetDetectPosition(), 79123456u);
    EXPECT_EQ(CTL_GetTrigCount(), 9u);
    // Rewriting the trigger parameters must not reset the count the board keeps.
    ASSERT_EQ(CTL_SetPosTrigParam(1, 0, 0, 0, 3), 1);
    EXPECT_EQ(CTL_GetTrigCount(), 9u); // the count is the board's
    // Resetting counter 0 must clear it alone; counter 1 still reads 42 below.
    ASSERT_EQ(IOS_ResetSigTCount(0), 1);
    EXPECT_EQ(IOS_GetSigTCount(0), 0u);
    EXPECT_EQ(IOS_GetSigTCount(1), 42u);

    struct
    {
        std::function<uint32_t()> read;
        uint32_t failed;
    } failures[] = {{IOS_GetOutput, 0},
                    {IOS_GetInput, 0xFFFFFFFF},
                    {IOS_GetLogicState, 0xFFFFFFFF},
                    {[] { return IOS_GetSigTCount(0); }, 0xFFFFFFFF},
                    {CTL_GetDetectPosition, 0xFFFFFFFF},
                    {CTL_GetTrigCount, 0},
                    {URS_GetCtlState, 0}};
    // A fault is injected before each read, so each row is checked under its own fault.
    for (auto& f : failures) {
        board->InjectFault(0xB3, 5, SimFault::Fail);
        EXPECT_EQ(f.read(), f.failed);
    }
    // A write under the same fault reports 0 instead of 1.
    board->InjectFault(0xB3, 5, SimFault::Fail);
    EXPECT_EQ(IOS_SetTimer(0, 1, 1), 0);
}

// Each output write is recorded with its time: the second comes 250 ms after the first, and
// enabling automatic ink supply with 0x301 records a third change in which, of bits 0 to 9, only
// bits 0 to 2 stay set, while bit 8 of register 0 turns on; disabling turns that bit off again.
TEST_F(MachineTest, OutputTimelineAndInkPumps)
{
    OpenMachine();
    ASSERT_EQ(IOS_SetConfig(0x3FF, 0), 1);
    ASSERT_EQ(IOS_SetOutPut(1u << 12, 1u << 12), 1);
    clock.Advance(250);
    ASSERT_EQ(IOS_SetOutPut(1u << 16 | 0x3FF, 1u << 16 | 0x3FF), 1);
    clock.Advance(100);
    ASSERT_EQ(CTL_EnableInkAutoSupply(1, 0x301), 1);
    EXPECT_EQ(IOS_GetOutput(), 1u << 12 | 1u << 16 | 0x7);
    EXPECT_NE(board->Register(0) & 1u << 8, 0u);
    const std::vector<SimOutputChange> changes = machine->Outputs();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].value, 1u << 12);
    EXPECT_EQ(changes[1].timeMs - changes[0].timeMs, 250u);
    EXPECT_EQ(changes[1].value, 1u << 12 | 1u << 16 | 0x3FF);
    EXPECT_EQ(changes[2].value, 1u << 12 | 1u << 16 | 0x7);
    ASSERT_EQ(CTL_EnableInkAutoSupply(0, 0), 1);
    EXPECT_EQ(board->Register(0) & 1u << 8, 0u);
}

// The media lies from 79,500,500 to 79,501,500 and the sensor offset is 100, so each latched
// position reads 100 below the edge crossed: 79,500,400 for the near one and 79,501,400 for the
// far one. Bit 20 of the logic state is set only while the sensor is over the media.
TEST_F(MachineTest, MediaSensorLatchesTheEdgePositions)
{
    SimMachineConfig m;
    m.mediaNear = 79500500;
    m.mediaFar = 79501500;
    m.sensorOffset = 100;
    OpenMachine({}, m);
    // Before any move the sensor is not over the media.
    EXPECT_EQ(IOS_GetLogicState() >> 20 & 1, 0u);
    ASSERT_EQ(MOV_Run(0, 1, 10000, 1000, 1), 1); // the sensor reaches 79,501,100: over the media
    EXPECT_EQ(IOS_GetLogicState() >> 20 & 1, 1u);
    EXPECT_EQ(CTL_GetDetectPosition(), 79500400u);
    ASSERT_EQ(MOV_Run(0, 1, 10000, 1000, 1), 1); // and past its far edge
    EXPECT_EQ(IOS_GetLogicState() >> 20 & 1, 0u);
    EXPECT_EQ(CTL_GetDetectPosition(), 79501400u);
    ASSERT_EQ(MOV_SetAxisEncodeVal(0, 5000), 1); // the latch is the print encoder's, which a preset of
    ASSERT_EQ(MOV_Run(0, 0, 10000, 1000, 1), 1); // the carriage counter leaves alone
    EXPECT_EQ(CTL_GetDetectPosition(), 79501400u);
}

// Every test below starts with an open machine whose serial peer answers VOLT? with V=24.5;OK
// after a 30 ms delay and PING with PONG at once.
class Serial : public MachineTest
{
  public:
    void SetUp() override
    {
        MachineTest::SetUp();
        OpenMachine();
        machine->AddSerialRule({Bytes("VOLT?"), Bytes("V=24.5;OK"), 30});
        machine->AddSerialRule({Bytes("PING"), Bytes("PONG"), 0});
    }
};

// Both transmit forms, untimed (timed = 0) and timed, are run in turn, and both must send the
// whole request and end batching.
TEST_F(Serial, ExchangeWithTheScriptedPeer)
{
    for (int timed = 0; timed < 2; ++timed) {
        const std::vector<uint8_t> ask = Bytes("VOLT?");
        ASSERT_EQ(URS_TxData(ask.data(), int(ask.size()), 500, timed), 1);
        EXPECT_EQ(board->Register(64) & 1u << 19, 0u); // batching ends with the data
        uint8_t buffer[32] = {};
        const uint64_t t0 = clock.NowMs();
        // Asks for exactly the nine bytes of the answer, so the read ends when they are in rather
        // than at the 1,000 ms time-out; the elapsed time therefore lies between the peer's delay
        // and 100 ms.
        const int n = URS_RxData(buffer, 9, 1000);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + n), Bytes("V=24.5;OK"));
        EXPECT_GE(clock.NowMs() - t0, 30u); // the peer's delay
        EXPECT_LT(clock.NowMs() - t0, 100u);
    }
    // The peer's log holds the request once per pass, with nothing else between.
    EXPECT_EQ(machine->SerialTransmitted(), Bytes("VOLT?VOLT?"));
}

// The requested 50 ms are raised to the minimum, and the wait must end within 20 ms after it.
TEST_F(Serial, ReceiveTimeOuts)
{
    uint8_t buffer[64] = {};
    uint64_t t0 = clock.NowMs();
    EXPECT_EQ(URS_RxData(buffer, 10, 50), 0); // at least 100 ms
    EXPECT_GE(clock.NowMs() - t0, 100u);
    EXPECT_LE(clock.NowMs() - t0, 120u);

    // A long time-out shrinks to 2,000 ms once the fifth byte is in.
    machine->SerialSend(Bytes("ABCDE"), 500);
    t0 = clock.NowMs();
    // The five bytes come 500 ms into the wait; with the time-out then cut to 2,000 ms, the read
    // returns 5 between 2,500 and 2,520 ms.
    EXPECT_EQ(URS_RxData(buffer, 64, 10000), 5);
    EXPECT_GE(clock.NowMs() - t0, 2500u);
    EXPECT_LE(clock.NowMs() - t0, 2520u);

    // Four bytes do not shrink it.
    machine->SerialSend(Bytes("WXYZ"), 0);
    t0 = clock.NowMs();
    // With only four bytes in, the read runs out the full 4,000 ms and still returns the four.
    EXPECT_EQ(URS_RxData(buffer, 64, 4000), 4);
    EXPECT_GE(clock.NowMs() - t0, 4000u);
}

// The untimed form gets through a FIFO held full for 20; held far longer it gives up, and its
// pauses fall on rounds 9, 18 and so on to 99, so 11 × 50 ms = 550 ms pass.
TEST_F(Serial, TransmitWaitsForRoomAndGivesUp)
{
    const std::vector<uint8_t> ping = Bytes("PING");
    machine->HoldSerialTxFull(20);
    EXPECT_EQ(URS_TxData(ping.data(), 4, 0, 0), 1);
    machine->HoldSerialTxFull(1000000);
    const uint64_t t0 = clock.NowMs();
    EXPECT_EQ(URS_TxData(ping.data(), 4, 0, 0), 0);
    EXPECT_EQ(clock.NowMs() - t0, 550u); // 100 rounds, a 50 ms pause every ninth
    // The timed form with a 200 ms limit gets through a FIFO held full for 3; the log then holds
    // two PINGs, the failed call having sent none.
    machine->HoldSerialTxFull(3);
    EXPECT_EQ(URS_TxData(ping.data(), 4, 200, 1), 1);
    EXPECT_EQ(machine->SerialTransmitted(), Bytes("PINGPING"));
}

TEST_F(Serial, TimedTransmitGivesUpAfterItsTimeOut)
{
    // The timed form polls without pausing, so it runs on scaled time here: 300 ms take 3 ms.
    CScaledClock scaled(100);
    CClockScope scope(scaled);
    // Held full for the whole call, the FIFO never takes a byte: the call returns 0 after more
    // than its 300 ms and sends nothing.
    machine->HoldSerialTxFull(0xFFFFFFFF);
    const std::vector<uint8_t> ping = Bytes("PING");
    const uint64_t t0 = scaled.NowMs();
    EXPECT_EQ(URS_TxData(ping.data(), 4, 300, 1), 0);
    EXPECT_GT(scaled.NowMs() - t0, 300u);
    EXPECT_EQ(board->Register(64) & 1u << 19, 0u); // batching was ended when the FIFO was full
    EXPECT_TRUE(machine->SerialTransmitted().empty());
}

// URS_ClrRxFifo drops bytes already received, so a later 100 ms read finds none; URS_ResetCtl
// drops them too, takes 100 ms on the clock and leaves bits 15 and 16 of register 64 clear.
TEST_F(Serial, ClearAndResetDropPendingBytes)
{
    machine->SerialSend(Bytes("stale"), 0);
    ASSERT_EQ(URS_ClrRxFifo(), 1);
    uint8_t buffer[8] = {};
    EXPECT_EQ(URS_RxData(buffer, 8, 100), 0);
    machine->SerialSend(Bytes("old"), 0);
    const uint64_t t0 = clock.NowMs();
    ASSERT_EQ(URS_ResetCtl(), 1);
    EXPECT_EQ(clock.NowMs() - t0, 100u);
    EXPECT_EQ(board->Register(64) & (3u << 15), 0u);
    EXPECT_EQ(URS_RxData(buffer, 8, 100), 0);
}

} // namespace
