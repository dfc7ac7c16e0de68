// Outputs with their machine meaning, timers, lamps, trigger, sub-board information, microcontrollers and the
// serial pass-through against the simulated board.
#include "board/brindle/brindle.h"
#include "board/brindle/testing/test_fixture.h"

#include "sim/machine.h"

#include <functional>

namespace {

// Each case presets register 19, calls the function and expects the whole register afterwards, so
// a call that touched other bits would fail: alarm off from 0xFFFFFFFF must clear bit 12 alone.
TEST_F(BrindleSim, OutputFunctionsDriveTheirOutputBits)
{
    // In switch bits 12-14 only bits 12 to 14 of 0xFFFF5FFF are copied, turning 0x2000 into
    // 0x5000; the x axis selector puts 0x15 into bits 12 to 16.
    struct Case
    {
        const char* name;
        std::function<int()> call;
        uint32_t before, after;
    } cases[] = {
        {"alarm on", [] { return SYS_SetAlarmFlag(1); }, 0, 1u << 12},
        {"alarm off", [] { return SYS_SetAlarmFlag(0); }, 0xFFFFFFFF, ~(1u << 12)},
        {"x fixture", [] { return SYS_VeskaTcmSetXFixture(1); }, 0, 1u << 12},
        {"switch bits 12-14", [] { return SYS_VeskaTcmSetSwitch(0xFFFF5FFF); }, 0x2000, 0x5000},
        {"y fixture on clears", [] { return SYS_VeskaTcmSetYFixture(1); }, 1u << 13, 0},
        {"y fixture off sets", [] { return SYS_VeskaTcmSetYFixture(0); }, 0, 1u << 13},
        {"run out", [] { return SYS_SetRunOutFlag(1); }, 0, 1u << 13},
        {"scrap position", [] { return SYS_SetScrapDevicePos(1); }, 0, 1u << 14},
        {"scrap run forward", [] { return SYS_SetScrapMotionRun(1, 1); }, 1u << 15, 1u << 13},
        {"scrap run back", [] { return SYS_SetScrapMotionRun(1, 0); }, 1u << 13, 1u << 15},
        {"scrap stop", [] { return SYS_SetScrapMotionRun(0, 1); }, 0xA000, 0},
        {"notify", [] { return SYS_SetExtNotifySig(1); }, 0, 1u << 15},
        {"roll work", [] { return SYS_SetRollWorkMode(1); }, 1u << 14, 1u << 15},
        {"roll idle", [] { return SYS_SetRollWorkMode(0); }, 1u << 15, 1u << 14},
        {"printing", [] { return SYS_SetPrtOutFlag(1); }, 0, 1u << 16},
        {"uv power", [] { return UV_SetPowerMode(1); }, 0, 1u << 17},
        {"cap up", [] { return SYS_SetCapPos(1); }, 0x200000, 0x100000},
        {"cap down", [] { return SYS_SetCapPos(0); }, 0x100000, 0x200000},
        {"x axis selector", [] { return SYS_SwitchRicohXAxisMask(0x15); }, 0x1F000, 0x15000},
        {"all outputs", [] { return SYS_SetOutputIO(0x12345678); }, 0xFFFFFFFF, 0x12345678},
        {"roll stop", [] { return MOV_StopRollMove(); }, 0xFFFFFFFF, ~(1u << 14)},
    };
    for (const auto& c : cases) {
        board->SetRegister(19, c.before);
        EXPECT_EQ(c.call(), 1) << c.name;
        EXPECT_EQ(board->Register(19), c.after) << c.name;
    }
    // Bit 17 reads back through UV_GetPowerState, bit 14 through MOV_RollIsMoving, and
    // SYS_GetOutputIO returns the register as it is.
    board->SetRegister(19, 1u << 17 | 1u << 14);
    EXPECT_EQ(UV_GetPowerState(), 1);
    EXPECT_EQ(MOV_RollIsMoving(), 1);
    EXPECT_EQ(SYS_GetOutputIO(), 1u << 17 | 1u << 14);
    board->SetRegister(19, 0);
    EXPECT_EQ(UV_GetPowerState(), 0);
}

TEST_F(BrindleSim, TimersTakeSecondsInTenths)
{
    // The pump timer is given in milliseconds; 1,500 ms must not become 1 s.
    ASSERT_EQ(SYS_SetInkCyclePump(128, 1500, 2500), 1);
    // 1,500 ms and 2,500 ms become 15 and 25 tenths, in the high and low halves of register 10.
    EXPECT_EQ(board->Register(10), 15u << 16 | 25u);
    EXPECT_TRUE(board->Register(0) >> 15 & 1u);
    EXPECT_EQ(SYS_EnableExtInkTimer(1, 3.0f, 0.5f), 1);
    // 3.0 s and 0.5 s likewise become 30 and 5 tenths in register 9.
    EXPECT_EQ(board->Register(9), 30u << 16 | 5u);
    EXPECT_EQ(SYS_EnableExtInkTimer(0, 3.0f, 0.5f), 1);
    // Disabling leaves 100 in the high half and clears the low half.
    EXPECT_EQ(board->Register(9), 100u << 16);
}

TEST_F(BrindleSim, LampsTriggerEmergencyStopAndSensorPosition)
{
    ASSERT_EQ(UV_SetLamp1WorkRange(100, 200), 1);
    ASSERT_EQ(UV_SetLamp2WorkRange(300, 400), 1);
    // Each lamp bound gets its own register, 26 to 29 in order.
    EXPECT_EQ(board->Register(26), 100u);
    EXPECT_EQ(board->Register(27), 200u);
    EXPECT_EQ(board->Register(28), 300u);
    EXPECT_EQ(board->Register(29), 400u);
    board->SetRegister(0, 0);
    // Register 0 is cleared first so that only the bit the door call sets, bit 6, remains.
    ASSERT_EQ(UV_SetLampDoor(7, 7, 1), 1);
    EXPECT_EQ(board->Register(0), 1u << 6);
    ASSERT_EQ(SYS_EnableCarEmgStop(1), 1);
    EXPECT_TRUE(board->Register(0) >> 7 & 1u);
    ASSERT_EQ(SYS_EnableEmgStopFun(0), 1);
    // Bit 7 is set by one emergency-stop call and cleared by the other.
    EXPECT_FALSE(board->Register(0) >> 7 & 1u);
    ASSERT_EQ(SYS_SetPosTrigParam(1, 2, 1, 1, 5), 1);
    // Bits 8 to 15 are masked out because they hold the trigger count that SYS_GetTrigCount reads
    // back (0x0700 gives 7); the arguments land as fields starting at bits 0, 2, 4 and 16, with
    // bit 6 also set.
    EXPECT_EQ(board->Register(70) & ~0xFF00u, 1u | 2u << 2 | 1u << 4 | 64u | 5u << 16);
    board->SetRegister(70, 0x0700);
    EXPECT_EQ(SYS_GetTrigCount(), 7u);
    board->SetRegister(30, 123456);
    // Register 30 is returned unchanged as the sensor position.
    EXPECT_EQ(SYS_GetSensorPosition(), 123456u);
}

TEST_F(BrindleSim, InkSupplyPutsPumpBitsOnOutputsTwoToNine)
{
    board->SetRegister(19, 0);
    board->SetRegister(0, 0);
    SYS_EnableSupply(1, 0x1FF); // pump bit 8 is not this machine's
    // The eight kept pump bits move up two places: 0xFF << 2 is 0x3FC, outputs 2 to 9.
    EXPECT_EQ(board->Register(19) & 0x3FF, 0xFFu << 2);
    // Enabling the supply also sets bit 8 of register 0.
    EXPECT_TRUE(board->Register(0) >> 8 & 1u);
}

TEST_F(BrindleMachine, SubBoardsAndLinkedDriversAreKnownAfterTheEnable)
{
    board->WithSubBoard(0, [](CSimSubBoard& s) { s.info[0] = 0x20190505; });
    board->WithSubBoard(1, [](CSimSubBoard& s) { s.info[0] = 0x20200606; });
    // Before the enable nothing is present.
    EXPECT_EQ(SYS_QueryMovInfomation(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SYS_QueryDrvInfomation(0, 5), 0u);
    ASSERT_EQ(SetUpMachine(), 1);
    // The low half lists sub-board 0's linked drivers (0x5: drivers 0 and 2), the high half
    // sub-board 1's (0x2: driver 1).
    EXPECT_EQ(SYS_GetDrvLinkState(), 0x5u | 0x2u << 16);
    EXPECT_EQ(SYS_QueryMovInfomation(0, 0), 0x20190505u);
    EXPECT_EQ(SYS_QueryMovInfomation(0, 1), 0x20200606u);
    uint32_t versions[2] = {};
    // The return is sub-board 1's version; the array, when given, gets both.
    EXPECT_EQ(SYS_GetMovCrdFpgaVerion(versions), 0x20200606u);
    EXPECT_EQ(versions[0], 0x20190505u);
    EXPECT_EQ(versions[1], 0x20200606u);
    EXPECT_EQ(SYS_GetMovCrdFpgaVerion(nullptr), 0x20200606u);

    board->WithSubBoard(0, [](CSimSubBoard& s) { s.drivers[2].info[5] = 0xABCD; });
    board->WithSubBoard(1, [](CSimSubBoard& s) { s.drivers[1].info[5] = 0x1234; });
    EXPECT_EQ(SYS_QueryDrvInfomation(2, 5), 0xABCDu);
    // Driver 17 is 16 + 1, driver 1 of sub-board 1.
    EXPECT_EQ(SYS_QueryDrvInfomation(17, 5), 0x1234u); // 16 drivers a card on this board kind
    ClearSubBoardLogs();
    EXPECT_EQ(SYS_QueryDrvInfomation(1, 5), 0u); // not linked: nothing asked
    EXPECT_TRUE(DriverWords(0, 1).empty());
    EXPECT_EQ(SYS_GetSataCardDrvCount(), 16);
}

TEST_F(BrindleSim, NoSubBoardMeansNothingPresent)
{
    // Without a sub-board the setup returns 0 and no driver is linked.
    EXPECT_EQ(SetUpMachine(), 0);
    EXPECT_EQ(SYS_GetDrvLinkState(), 0u);
    EXPECT_EQ(SYS_QueryMovInfomation(0, 0), 0xFFFFFFFFu);
    uint32_t versions[2] = {7, 7};
    // The versions array keeps its 7s when nothing is present.
    EXPECT_EQ(SYS_GetMovCrdFpgaVerion(versions), 0u);
    EXPECT_EQ(versions[0], 7u);
}

TEST_F(BrindleMachine, CommandsAndEmergencyResetReachTheSubBoard)
{
    ASSERT_EQ(SetUpMachine(), 1);
    ASSERT_EQ(SYS_SendMovCommand(0x85000123, 1), 1);
    ASSERT_EQ(SYS_ResetCarEmgSig(), 1);
    // Sub-board 1 executes the command with its top bit cleared, 0x85000123 becoming 0x05000123,
    // and the reset goes to sub-board 0.
    EXPECT_EQ(Executed(1), std::vector<uint32_t>{0x05000123});
    EXPECT_EQ(Executed(0), std::vector<uint32_t>{0x0C000000});
}

TEST_F(BrindleMachine, MicrocontrollerOfAnUnlinkedDriverIsSkipped)
{
    ASSERT_EQ(SetUpMachine(), 1);
    uint8_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    // Driver 1 is not in the link mask 0x5, yet the read returns 1 and replaces the 0xEE fill with
    // zeros.
    EXPECT_EQ(SYS_McuRead(buffer, 2048, 8, 1, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(8, 0));
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(SYS_McuWrite(data, 2048, 4, 1, 0), 1);
    EXPECT_EQ(SYS_McuExecute(3, 1, 0), 1);
    // Neither the write nor the execute for that driver writes a board register.
    EXPECT_TRUE(board->RegisterWrites().empty());
}

TEST_F(BrindleMachine, MicrocontrollerWordsRoundTripOnALinkedDriver)
{
    ASSERT_EQ(SetUpMachine(), 1);
    const std::vector<uint8_t> data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // Driver 2 is on sub-board 0 and driver 17 is driver 1 of sub-board 1; the data is read back
    // from the latter.
    ASSERT_EQ(SYS_McuWrite(data.data(), 2052, int(data.size()), 2, 0), 1);
    ASSERT_EQ(SYS_McuWrite(data.data(), 2052, int(data.size()), 17, 0), 1);
    EXPECT_EQ(board->WithSubBoard(1, [](CSimSubBoard& s) { return s.drivers[1].mcu.Memory(2052, 8); }), data);
    std::vector<uint8_t> back(8);
    ASSERT_EQ(SYS_McuRead(back.data(), 2052, 8, 17, 0), 1);
    EXPECT_EQ(back, data);
    // The sub-board's own microcontroller: a driver below 0.
    ASSERT_EQ(SYS_McuWrite(data.data(), 100, 4, -1, 0), 1);
    EXPECT_EQ(board->WithSubBoard(0, [](CSimSubBoard& s) { return s.mcu.Memory(100, 4); }),
              std::vector<uint8_t>(data.begin(), data.begin() + 4));
    int executed = -1;
    board->WithSubBoard(0, [&executed](CSimSubBoard& s) {
        s.drivers[2].mcu.onExecute = [&executed](CSimMcu&, int c) { executed = c; };
    });
    // The execute passes its code, 5, to driver 2's microcontroller.
    EXPECT_EQ(SYS_McuExecute(5, 2, 0), 1);
    EXPECT_EQ(executed, 5);
}

TEST_F(BrindleMachine, MicrocontrollerReadIsTriedSixTimes)
{
    ASSERT_EQ(SetUpMachine(), 1);
    board->WithSubBoard(0, [](CSimSubBoard& s) {
        s.drivers[0].mcu.wrongReadCheck = true;
        s.drivers[0].mcu.ClearFrames();
    });
    uint8_t buffer[4] = {};
    // A read check that never matches makes the read fail after six frames.
    EXPECT_EQ(SYS_McuRead(buffer, 2048, 4, 0, 0), 0);
    EXPECT_EQ(board->WithSubBoard(0, [](CSimSubBoard& s) { return s.drivers[0].mcu.Frames().size(); }), 6u);
}

TEST_F(BrindleSim, SerialPassThroughReachesThePeer)
{
    CSimMachine machine(board);
    ASSERT_EQ(SYS_UART_ResetCtl(), 1);
    ASSERT_EQ(SYS_UART_ClearFIFO(), 1);
    const std::vector<uint8_t> out = {'P', 'I', 'N', 'G'};
    ASSERT_EQ(SYS_UARTWrite(out.data(), int(out.size())), 1);
    // The second write sends only the first 2 bytes, so the peer sees PING then PI.
    ASSERT_EQ(SYS_MRS_Write(out.data(), 2), 1);
    std::vector<uint8_t> expected = out;
    expected.insert(expected.end(), {'P', 'I'});
    EXPECT_EQ(machine.SerialTransmitted(), expected);

    machine.SerialSend({'O', 'K', '!'});
    uint8_t in[16] = {};
    // The read returns the 3 bytes the peer sent, not the 16 asked for.
    EXPECT_EQ(SYS_UARTRead(in, 16), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 3), "OK!");
    machine.SerialSend({'A', 'B'});
    int max = 16;
    EXPECT_EQ(SYS_MRS_Read(in, &max), 2);
    EXPECT_EQ(max, 16); // the count is not updated
    EXPECT_EQ(SYS_MRS_Reset(), 1);
}

} // namespace
