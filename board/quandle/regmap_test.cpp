// System control through the register map, against the simulated board's register side effects.
#include "board/quandle/testing/test_board.h"

namespace {

// Only a name for the tests below; each test opens its own simulated board through
// BoardTest::Open.
class RegisterMap : public BoardTest
{
};

constexpr uint32_t Bit(int n)
{
    return 1u << n;
}

} // namespace

TEST_F(RegisterMap, ResetSystemFollowsTheConfigurationFlags)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        uint32_t wantSystem, wantInputs, wantOptions;
    };
    // Register 0 starts with bits 7 and 18 set, so each case shows whether SYS_ResetSystem clears
    // them or sets them back from flags 18 and 2; bit 4 must come through untouched.
    const uint32_t system = Bit(7) | Bit(18) | Bit(4);
    const uint32_t inputs = 0x1 | Bit(8);
    // Trace of "flag 19": bit 7 is cleared, bit 31 set, bit 18 cleared since flag 2 is off, giving
    // Bit(31) | Bit(4); register 1 gains only bit 25; register 144 stays 0x10 as flag 21 is off.
    const Case cases[] = {
        {"no flags", 0, Bit(31) | Bit(4), inputs | Bit(24) | Bit(25), 0x10},
        {"flags 2 and 18", Bit(2) | Bit(18), Bit(31) | Bit(18) | Bit(7) | Bit(4), inputs | Bit(24) | Bit(25), 0x10},
        {"flags 19 and 20", Bit(19) | Bit(20), Bit(31) | Bit(4), inputs, 0x10},
        {"flag 19", Bit(19), Bit(31) | Bit(4), inputs | Bit(25), 0x10},
        {"flag 21", Bit(21), Bit(31) | Bit(4), inputs | Bit(24) | Bit(25), 0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScenario s;
        s.registers = {{0, system}, {1, inputs}, {19, 0xFFF}, {144, 0x10}};
        Open(s, 12, 1, c.flags);
        EXPECT_EQ(SYS_ResetSystem(), 1);
        EXPECT_EQ(board->Register(0), c.wantSystem);
        EXPECT_EQ(board->Register(1), c.wantInputs);
        EXPECT_EQ(board->Register(144), c.wantOptions);
        EXPECT_EQ(Writes(19), std::vector<uint32_t>{0}); // outputs off
    }
    // Runs on the board of the last case; the injected failure makes the read of register 0 fail,
    // and since that read comes before every write the log must stay empty.
    board->InjectFault(0xB3, 5, SimFault::Fail);
    board->ClearLogs();
    EXPECT_EQ(SYS_ResetSystem(), 0);
    EXPECT_TRUE(board->RegisterWrites().empty());
}

TEST_F(RegisterMap, VirtualPrintEncoder)
{
    struct Case
    {
        int on, option;
        uint32_t frequency;
        uint32_t wantDivider, wantSystem;
    };
    // All four mode bits start set, so each case shows which of bits 22 and 23 are cleared and
    // that bits 20 and 21 stay.
    const uint32_t before = Bit(20) | Bit(21) | Bit(22) | Bit(23) | Bit(3);
    // Dividers: 64000 / 1000 = 64; frequency 0 becomes 2, giving 32000; 64000 / 70000 is 0 and is
    // raised to 1.
    const Case cases[] = {
        {1, 0, 1000, 64, Bit(20) | Bit(21) | Bit(23) | Bit(3)},
        {1, 1, 0, 32000, before},
        {0, 0, 70000, 1, Bit(20) | Bit(21) | Bit(3)}, // off keeps the index bits
        {0, 1, 64000, 1, Bit(20) | Bit(21) | Bit(22) | Bit(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        SimScenario s;
        s.registers = {{0, before}};
        Open(s);
        EXPECT_EQ(SYS_SetVirtualPrtEncoder(c.on, c.option, c.frequency), 1);
        EXPECT_EQ(board->Register(12), c.wantDivider);
        EXPECT_EQ(board->Register(0), c.wantSystem);
    }
}

TEST_F(RegisterMap, PrintEncoderPresetIsStrobedIntoTheEncoder)
{
    SimScenario s;
    s.registers = {{0, Bit(5)}, {6, 777}};
    Open(s);
    EXPECT_EQ(SYS_GetPrtEncoderValue(), 777u);
    EXPECT_EQ(SYS_SetPrtEncoderValue(0x10000), 1);
    EXPECT_EQ(Writes(25), std::vector<uint32_t>{0x10000});
    // Register 0 is written twice from the value it held, with bit 27 set and then cleared; the
    // simulated board copies the preset into register 6 on that strobe, as the next read shows.
    EXPECT_EQ(Writes(0), (std::vector<uint32_t>{Bit(5) | Bit(27), Bit(5)}));
    EXPECT_EQ(SYS_GetPrtEncoderValue(), 0x10000u);
    board->InjectFault(0xB3, 5, SimFault::Fail);
    EXPECT_EQ(SYS_GetPrtEncoderValue(), 0xFFFFFFFFu);
}

TEST_F(RegisterMap, VersionAndConfigurationWords)
{
    SimScenario s;
    s.registers = {{255, 0x5A5A}};
    Open(s);
    EXPECT_EQ(SYS_IsFirstPower(), 0);
    // Register 15 is not set in the scenario, so this is the simulated board's own version value.
    EXPECT_EQ(SYS_GetMainCardVersion(), 0x20170101u);
    EXPECT_EQ(SYS_GetUsbCfgWord(), 0x5A5Au);
    board->InjectFault(0xB3, 10, SimFault::Fail);
    EXPECT_EQ(SYS_GetMainCardVersion(), 0xFFFFFFFFu);
    EXPECT_EQ(SYS_GetUsbCfgWord(), 0u);
}

TEST_F(RegisterMap, BoardSideEffectsOfTheRegisterFile)
{
    SimScenario s;
    s.subBoards[1].present = true;
    s.registers = {{25, 4321}, {208, 5}, {209, 6}, {210, 7}, {7, 9}, {8, 10}};
    Open(s);
    EXPECT_EQ(USB_RegRead(1) & 3, 2u); // sub-board 1 present
    // Preset strobes: axis 0, axis 2, axis 1.
    struct Strobe
    {
        int bit;
        uint16_t encoder;
    };
    // Each strobe bit of register 0 copies the preset of register 25 (4321) into that axis's
    // encoder register; register 0 is cleared before the next strobe.
    for (const Strobe& st : {Strobe{24, 22}, Strobe{25, 24}, Strobe{26, 23}}) {
        EXPECT_EQ(USB_RegWrite(0, Bit(st.bit)), 1);
        EXPECT_EQ(USB_RegRead(st.encoder), 4321u);
        EXPECT_EQ(USB_RegWrite(0, 0), 1);
    }
    // Signal counter 1 reset: bits 0 and 1 with selector 1.
    EXPECT_EQ(USB_RegWrite(0, 0x7), 1);
    EXPECT_EQ(USB_RegRead(8), 0u);
    EXPECT_EQ(USB_RegRead(7), 9u);
    // Usage-reset word: the counters of its bits go to 0.
    EXPECT_EQ(USB_RegWrite(223, 0x5), 1);
    EXPECT_EQ(USB_RegRead(208), 0u);
    EXPECT_EQ(USB_RegRead(209), 6u);
    EXPECT_EQ(USB_RegRead(210), 0u);
    EXPECT_EQ(USB_RegRead(223), 5u);
    // Register 1 takes bits 24 and 25 only; the CRC result and the write pointer are the board's.
    EXPECT_EQ(USB_RegWrite(1, 0xFFFFFFFF), 1);
    EXPECT_EQ(USB_RegRead(1), 2u | Bit(24) | Bit(25));
    EXPECT_EQ(USB_RegWrite(5, 1234), 1);
    EXPECT_EQ(USB_RegRead(5), 0u);
    EXPECT_EQ(USB_RegWrite(136, 1234), 1);
    EXPECT_EQ(USB_RegRead(136), 0u);
}
