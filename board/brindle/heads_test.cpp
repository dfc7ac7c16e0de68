// Head settings family by family, as the words reach the simulated sub-boards and head-driver boards, and the
// machine set-up a caller runs after the open.
#include "board/brindle/brindle.h"
#include "board/brindle/testing/test_fixture.h"
#include "board/brindle/trace.h"

#include "board/quandle/regmap.h"
#include "sim/headdriver.h"

#include <algorithm>
#include <functional>

namespace {

constexpr uint32_t kSettingOpen = 0x1F5AC3A5; // setting mode, as the driver firmware expects it

// Words a driver took, without its setting-mode commands.
std::vector<uint32_t> WithoutSettingMode(std::vector<uint32_t> words)
{
    // Drops every word with opcode 0x1F, both the open form and the close 0x1F000000.
    words.erase(std::remove_if(words.begin(), words.end(), [](uint32_t w) { return (w >> 24) == 0x1F; }), words.end());
    return words;
}

// On the wire a sub-board runs commands without the strobe bit and a driver keeps bits 0 to 29.
uint32_t OnBoard(uint32_t command)
{
    // Example: 0x83000320 is checked as 0x03000320.
    return command & 0x7FFFFFFF;
}
uint32_t OnDriver(uint32_t command)
{
    // Example: a 0xA3000000 word is checked as 0x23000000.
    return command & 0x3FFFFFFF;
}

class BrindleHeads : public BrindleMachine
{
  public:
    void SetUp() override
    {
        BrindleMachine::SetUp();
        // A set-up failure stops the test before any call under test runs.
        ASSERT_EQ(SetUpMachine(), 1);
    }
    void HeadType(int type)
    {
        SYS_SetPHType(type, 0, 0);
        // Clearing the logs means only the words of the call under test are checked.
        ClearSubBoardLogs();
    }
};

TEST_F(BrindleHeads, PulseWidthCommandByHeadFamily)
{
    // Type 0 sends 1234 as 123 = 0x7B. Type 7 limits 1000 to 800 and 5 to 20. Type 13, the Km
    // family, gives 1000/50 = 20 in both fields, and its second word uses width2 2000 as 40 when
    // set.
    struct Case
    {
        int type, width;
        float factor;
        int width2;
        std::vector<uint32_t> words;
    } cases[] = {
        {0, 1234, 1.0f, 0, {0x0300007B}},
        {7, 1000, 1.0f, 0, {OnBoard(0x83000320)}},
        {7, 5, 1.0f, 0, {OnBoard(0x83000014)}},
        {13, 1000, 1.0f, 0, {OnBoard(0xC0000000 | 20 << 10 | 20), OnBoard(0xC0800000 | 20 << 10 | 20)}},
        {13, 1000, 1.0f, 2000, {OnBoard(0xC0000000 | 20 << 10 | 20), OnBoard(0xC0800000 | 40 << 10 | 40)}},
        {1, 3000, 2.5f, 0, {0x4041E41E}},                                         // k = 2, p = 30 | 2 << 9
        {1, 500, 9.0f, 4000, {0x40000000 | (10 | 7 << 9) | (40 | 7 << 9) << 12}}, // width at least 1,000, factor 7
    };
    // Each case runs on board 0 only (mask 1), and board 1 must take nothing.
    for (const auto& c : cases) {
        HeadType(c.type);
        ASSERT_EQ(SYS_SetPrintPulseWidth(c.width, c.factor, c.width2, 0.0, 1), 1) << c.type;
        EXPECT_EQ(Executed(0), c.words) << c.type << " " << c.width;
        EXPECT_TRUE(Executed(1).empty());
    }
}

TEST_F(BrindleHeads, BoardCommandsGoToPresentBoardsOfTheMask)
{
    ASSERT_EQ(SYS_EnableMovSet(1, 3), 1);
    ASSERT_EQ(SYS_EnableMovSet(0, 2), 1);
    ASSERT_EQ(SYS_MovCardInit(1), 1); // motion flag 7 clear
    ASSERT_EQ(SYS_SetDrvDataLen(0x456, 2), 1);
    ASSERT_EQ(SYS_AdvSetPWParam(5, 1500, 2500, 3600, 1), 1);
    // Board 0 gets open, init and the two pulse-width words; board 1 gets open, close and the data
    // length 0x456 cut to 10 bits. Board logs drop bit 31, so 0x8100010B shows as 0x0100010B.
    EXPECT_EQ(Executed(0), (std::vector<uint32_t>{0x5F5AC3A5, 0x0100010B, 0x4500320F, 0x45800024}));
    EXPECT_EQ(Executed(1), (std::vector<uint32_t>{0x5F5AC3A5, 0x5F000000, 0x0F000056}));

    ClearSubBoardLogs();
    ASSERT_EQ(SYS_SetPHBPower(1, 3), 1); // not a Km machine: nothing
    EXPECT_TRUE(Executed(0).empty());
    // Type 13 is the Km family, so the power word now goes out with its guard.
    HeadType(13);
    ASSERT_EQ(SYS_SetPHBPower(1, 1), 1);
    EXPECT_EQ(Executed(0), std::vector<uint32_t>{0x5AA55A3C});
}

TEST_F(BrindleHeads, DriverEnableVoltageOutputAndDelays)
{
    ASSERT_EQ(SYS_EnableDrvVcomOut(2, 1, 1, 0), 1);
    ASSERT_EQ(SYS_EnableDrvCom(2, 1), 1);
    ASSERT_EQ(SYS_EnableDrvCom(2, 0), 1);
    ASSERT_EQ(SYS_EnableDrvVcomOut(2, 0, 1, 1), 1);
    ASSERT_EQ(SYS_EnableDrvCom(2, 1), 1);
    ASSERT_EQ(SYS_SetDrvDelay(2, 1), 1);
    ASSERT_EQ(SYS_SetDrvDelay(2, 0), 1);
    // In order: output on with option 1 (0x85); Com on re-sends the stored on state without
    // options (0x81); Com off; output off keeps only 0x80 despite the options; Com on reads the
    // stored off (0x80); then the delay words without bit 31.
    EXPECT_EQ(DriverWords(0, 2),
              (std::vector<uint32_t>{0x1A7E8185, 0x1A7E8181, 0x1B000000, 0x1A7E8180, 0x1A7E8180, 0x05000000, 0x05001002,
                                     0x05000001, 0x05001003, 0x05002001, 0x05003003}));
    // A driver that is not linked takes nothing and counts as done.
    EXPECT_EQ(SYS_EnableDrvVcomOut(1, 1, 0, 0), 1);
    EXPECT_EQ(SYS_SetDrvDelay(1, 1), 1);
    EXPECT_TRUE(DriverWords(0, 1).empty());
}

TEST_F(BrindleHeads, KjTickAndGrayMode)
{
    // The interval keeps 16 bits with bit 16 set, channel 9 becomes 1, and the data keeps 16 bits.
    ASSERT_EQ(SYS_SetKJPrtTickInterVal(0, 0x12345), 1);
    ASSERT_EQ(SYS_SetKJPrtTickInterVal(0, 0), 1);
    ASSERT_EQ(SYS_SetKjTickingColData(0, 9, 0x1FFFF), 1);
    EXPECT_EQ(Executed(0), (std::vector<uint32_t>{0x21012345, 0x21000000, 0x2001FFFF}));

    // Flag 1 copies 0xABC. Flag 0 spreads gray 5 from 0x5003 over three fields and keeps the low 3
    // as 3, giving 0xB6B.
    struct Case
    {
        int flag;
        uint32_t value, mode, word;
    } cases[] = {{1, 0xABC, 0x0F000020, 0x0EFFFABC}, {0, 0x5003, 0x0F000010, 0x0EFFFB6B}};
    for (const auto& c : cases) {
        ClearSubBoardLogs();
        ASSERT_EQ(SYS_SetKJGrayMode(c.flag, 1, c.value), 1);
        std::vector<uint32_t> expected;
        // Each index word 0x92000000 | i shows on the board as 0x12000000 | i.
        for (uint32_t i = 0; i < 6; ++i)
            expected.insert(expected.end(), {0x12000000 | i, c.mode, c.word});
        EXPECT_EQ(Executed(1), expected) << c.flag;
    }
}

TEST_F(BrindleHeads, KmGrayModesOnlyForKmHeads)
{
    // Without the Km family both calls send nothing and still return 1.
    ASSERT_EQ(SYS_SetKmGrayMode(1, 0, 0, 3, 5, 0, 0x123), 1);
    ASSERT_EQ(SYS_SetKmDrvGrayMode(2, 1, 0, 2, 0), 1);
    EXPECT_TRUE(Executed(0).empty());
    EXPECT_TRUE(DriverWords(0, 2).empty());

    HeadType(13);
    // Timed cases cap level 5 at 3 and put the default 0x650 in for time 0. In second mode level2
    // 1 gives 0x0490 and 2 gives 0x1490. The plain mode ignores levels and times.
    struct Case
    {
        int mode, second, l1, l2, t1, t2;
        uint32_t g, f;
    } cases[] = {
        {1, 0, 3, 5, 0, 0x123, 0x0E006650, 0x0E017123},
        {0, 1, 1, 1, 0, 0, 0x0E001490, 0x0E010490},
        {0, 1, 1, 2, 0, 0, 0x0E001490, 0x0E011490},
        {0, 0, 3, 3, 7, 7, 0x0E000248, 0x0E010248},
    };
    for (const auto& c : cases) {
        ClearSubBoardLogs();
        ASSERT_EQ(SYS_SetKmGrayMode(c.mode, 0, c.second, c.l1, c.l2, c.t1, c.t2), 1);
        EXPECT_EQ(Executed(0), (std::vector<uint32_t>{c.g, c.f})) << c.mode << c.second << c.l2;
    }
    ClearSubBoardLogs();
    ASSERT_EQ(SYS_SetKmDrvGrayMode(2, 1, 0, 3, 0x77), 1);
    ASSERT_EQ(SYS_SetKmDrvGrayMode(2, 0, 1, 3, 0), 1);
    ASSERT_EQ(SYS_SetKmDrvGrayMode(2, 0, 0, 3, 0), 1);
    // Timed level 3 gives 0x06006077 and 0x07000012 (level 2 with the timed bit). Second mode
    // gives 0x06001490 and 0x07000002. Plain mode forces the level to 0.
    EXPECT_EQ(DriverWords(0, 2),
              (std::vector<uint32_t>{0x06006077, 0x07000012, 0x06001490, 0x07000002, 0x06000248, 0x07000000}));
}

TEST_F(BrindleHeads, KmFireParameters)
{
    const int zeros[8] = {};
    ASSERT_EQ(SYS_SetKmFireParam(0, zeros), 1);
    // All zeros hit the lower limits 40 and 80, and a4 and a5 below 9 force a6 and a7 to 9.
    EXPECT_EQ(Executed(0), (std::vector<uint32_t>{OnBoard(0xC0000000 | 9 << 9 | 40), OnBoard(0xC0800000 | 9 << 9 | 40),
                                                  OnBoard(0xC1000000), OnBoard(0xC2000000 | 80 << 12 | 80)}));
    ClearSubBoardLogs();
    const int values[8] = {5000, 4500, 2500, 3000, 1000, 300, 9000, 100};
    ASSERT_EQ(SYS_SetKmFireParam(0, values), 1);
    // a = 100, 90, 50, 60, 20, 6, 180, 2: a6 stays 180, a7 becomes 9 (a5 below 9)
    EXPECT_EQ(Executed(0),
              (std::vector<uint32_t>{OnBoard(0xC0000000 | 180 << 9 | 50), OnBoard(0xC0800000 | 9 << 9 | 60),
                                     OnBoard(0xC1000000 | 6 << 8 | 20), OnBoard(0xC2000000 | 90 << 12 | 100)}));
    EXPECT_EQ(SYS_SetKmFireParam(0, nullptr), 0);

    // Entries 28 to 63 hold 50, 100 and so on up to 1800 ns, so step j reads j + 1.
    std::vector<uint16_t> table(64, 0);
    for (int j = 0; j < 36; ++j)
        table[size_t(28 + j)] = uint16_t(50 * (j + 1));
    ClearSubBoardLogs();
    ASSERT_EQ(SYS_SetKmFireParam3(1, table.data()), 1);
    const auto words = Executed(1);
    ASSERT_EQ(words.size(), 21u);
    // Pass 0 takes group a steps 1 to 6 and group b steps 19 to 24.
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 7),
              (std::vector<uint32_t>{OnBoard(0xC4000000), OnBoard(0xC2000000 | 19 << 12 | 1),
                                     OnBoard(0xC3000000 | 3 << 8 | 2), OnBoard(0xC3800000 | 21 << 8 | 20),
                                     OnBoard(0xC0000000 | 6 << 9 | 4), OnBoard(0xC0800000 | 24 << 9 | 22),
                                     OnBoard(0xC1000000 | 23 << 8 | 5)}));
    // Pass 1 starts with index 1, and its first data word carries b[0] 25 and a[0] 7.
    EXPECT_EQ(words[7], OnBoard(0xC4000001));
    EXPECT_EQ(words[8], OnBoard(0xC2000000 | 25 << 12 | 7));

    // Group 1 uses steps 19 to 36. The total is the opening 0x05000020 word plus three passes of
    // five words, 16 in all.
    ASSERT_EQ(SYS_SetKmDrvFireWave(2, table.data(), 1), 1);
    const auto took = DriverWords(0, 2);
    ASSERT_EQ(took.size(), 16u);
    EXPECT_EQ(std::vector<uint32_t>(took.begin(), took.begin() + 6),
              (std::vector<uint32_t>{0x05000020, OnDriver(0xA5000000), OnDriver(0xA3000000 | 19),
                                     OnDriver(0xA4000000 | 21 << 8 | 20), OnDriver(0xA1000000 | 24 << 9 | 22),
                                     OnDriver(0xA2000000 | 23)}));
    // Group 2 is refused before any word is sent.
    EXPECT_EQ(SYS_SetKmDrvFireWave(2, table.data(), 2), 0);
}

// The Km fire words and the pulse-width words of code 1 carry the select opcode with the forward bit: the
// sub-board passes them to the driver it has selected, which stays selected; the next driver command selects
// its own driver again.
TEST_F(BrindleHeads, ForwardedSelectOpcodeKeepsTheSelectedDriver)
{
    const int fire[8] = {5000, 4500, 2500, 3000, 1600, 1600, 9000, 100}; // a4 = a5 = 0x20: driver bits read 2
    // 1600 ns everywhere reads 32 in every field.
    const std::vector<uint16_t> fire3(64, 1600);
    struct Case
    {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"Km fire parameters", [&] { return SYS_SetKmFireParam(0, fire); }},
        {"Km fire parameters, three groups", [&] { return SYS_SetKmFireParam3(0, fire3.data()); }},
        {"pulse-width parameters, code 1", [] { return SYS_AdvSetPWParam(1, 3200, 0, 3200, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SYS_EnableDrvCom(0, 0), 1); // driver 0 selected
        ClearSubBoardLogs();
        ASSERT_EQ(c.call(), 1);
        ASSERT_FALSE(DriverWords(0, 0).empty()); // the forwarded words reached the selected driver
        EXPECT_TRUE(DriverWords(0, 2).empty());
        // Driver 2's own command selects it again, and driver 0 takes nothing more.
        ClearSubBoardLogs();
        ASSERT_EQ(SYS_EnableDrvCom(2, 0), 1);
        EXPECT_EQ(DriverWords(0, 2), std::vector<uint32_t>{0x1B000000});
        EXPECT_TRUE(DriverWords(0, 0).empty());
    }
}

TEST_F(BrindleHeads, SgGrayParametersGoToEveryLinkedDriverOfTheBoard)
{
    // Two levels, mode 3, timing 0x456, fire 0x78 and segments 0x44332211 on board 0.
    ASSERT_EQ(SYS_SetSGGrayParam(2, 3, 0x456, 0x78, 0x44332211, 1), 1);
    const auto run = Executed(0);
    ASSERT_GE(run.size(), 2u);
    // Header: length 2 × 128 = 0x100 and level count 2, with bit 31 removed.
    EXPECT_EQ(std::vector<uint32_t>(run.begin(), run.begin() + 2), (std::vector<uint32_t>{0x0F000100, 0x0E020000}));
    const std::vector<uint32_t> expected = {0x0800020A, 0x07000456, 0x0F000000, 0x0A000078, 0x0F000001,
                                            0x0A000078, 0x0D000811, 0x0D000922, 0x0D000A33, 0x0D000B44,
                                            0x0D000C00, 0x0D000D00, 0x0D000E00, 0x0D000F00};
    // Linked drivers 0 and 2 of board 0 each take the same 14 words between an open and a close of
    // setting mode.
    for (int d : {0, 2}) {
        const auto words = DriverWords(0, d);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.front(), kSettingOpen) << d;
        EXPECT_EQ(words.back(), 0x1F000000u) << d; // setting mode closed
        EXPECT_EQ(WithoutSettingMode(words), expected) << d;
    }
    EXPECT_TRUE(DriverWords(1, 1).empty()); // board 1 not in the mask
    // Zero levels or zero mode give 0 because board 0 is present.
    EXPECT_EQ(SYS_SetSGGrayParam(0, 3, 0, 0, 0, 1), 0);
    EXPECT_EQ(SYS_SetSGGrayParam(2, 0, 0, 0, 0, 1), 0);
}

TEST_F(BrindleHeads, SgFirePulseWidthsAreSentOnceAndBounded)
{
    const int widths[4] = {3000, 5000, 3000, 3000};
    // Widths 0 and 1 go to driver 0 as sub-channels 0 and 1. Widths 2 and 3 go to driver 1, which
    // is not linked, takes nothing and still counts as sent.
    ASSERT_EQ(SYS_SetSGFirePluseWidth(widths, 4, 0x39), 1); // fields 1, 2, 3
    const auto words = DriverWords(0, 0);
    EXPECT_EQ(WithoutSettingMode(words), (std::vector<uint32_t>{0x0F000000, 0x06002020, 0x06012020, 0x09351C20,
                                                                0x0F000001, 0x06003232, 0x06013232, 0x096B390A}));
    EXPECT_EQ(words.front(), kSettingOpen);
    EXPECT_EQ(words.back(), 0x1F000000u);
    ClearSubBoardLogs();
    // Every width is now stored, so nothing is sent.
    ASSERT_EQ(SYS_SetSGFirePluseWidth(widths, 4, 0x39), 1);
    EXPECT_TRUE(DriverWords(0, 0).empty());
    std::vector<int> many(65, 4000);
    // 65 is more than the widths stored; 64 is accepted.
    EXPECT_EQ(SYS_SetSGFirePluseWidth(many.data(), 65, 0), 0);
    EXPECT_EQ(SYS_SetSGFirePluseWidth(many.data(), 64, 0), 1);
    EXPECT_EQ(SYS_SetSGFirePluseWidth(nullptr, 2, 0), 0);
}

TEST_F(BrindleHeads, SgTwoHeadParametersWithEachType)
{
    const int a[8] = {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700};
    // a in hundreds is 10 to 17; b 2500 is above 2000 and becomes 5, and 900 gives 9.
    const int b[8] = {2500, 900, 2100, 800, 700, 600, 500, 400};
    struct Case
    {
        int levels, type;
        uint32_t mode;
        std::vector<uint32_t> segments; // steps 1 to 7
    } cases[] = {
        {2, 3, 0x0800009A, {4, 5, 7, 7, 7, 7, 7}},
        {2, 2, 0x08000099, {2, 3, 3, 3, 3, 3, 3}},
        {1, 3, 0x08000096, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {5, 9, 0x0800009A, {4, 5, 7, 7, 7, 7, 7}}, // levels and type limited
    };
    for (const auto& c : cases) {
        ClearSubBoardLogs();
        ASSERT_EQ(DRV_SetSG_2HParam(2, c.levels, a, b, c.type), 1);
        const auto words = DriverWords(0, 2);
        // Open and mode word, four passes of four words, eight segment words, then close: 27
        // words.
        ASSERT_EQ(words.size(), 2u + 16u + 8u + 1u) << c.type;
        EXPECT_EQ(words[0], kSettingOpen);
        EXPECT_EQ(words[1], c.mode);
        EXPECT_EQ(std::vector<uint32_t>(words.begin() + 2, words.begin() + 6),
                  (std::vector<uint32_t>{0x0F000000, 0x06000B0A, 0x06010D0C, 0x090A0905}));
        // Step 0 is always 0.
        EXPECT_EQ(words[18], 0x0D000800u);
        for (uint32_t i = 1; i < 8; ++i)
            EXPECT_EQ(words[18 + i], 0x0D000800u | i << 8 | c.segments[i - 1]) << i;
        EXPECT_EQ(words.back(), 0x1F000000u);
    }
}

TEST_F(BrindleHeads, RicohGrayVoltagesAndWaveSteps)
{
    // Board 1 only (mask 2): two levels give length 0x140 and level count 2. Driver 1 of board 1
    // is its linked driver.
    ASSERT_EQ(SYS_SetRicohGrayParam(2, 5, 0x123456, 2), 1);
    const auto run = Executed(1);
    ASSERT_GE(run.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(run.begin(), run.begin() + 2), (std::vector<uint32_t>{0x0F000140, 0x0E020000}));
    EXPECT_EQ(WithoutSettingMode(DriverWords(1, 1)), (std::vector<uint32_t>{0x0D025456, 0x0C000123}));

    // Channel 8: driver 2, channel 0.
    ASSERT_EQ(SYS_SetRicohVoltageRange(8, 20.0f, 30.0f), 1);
    // Channel 9 is channel 1 of driver 2. 2000 is capped at 1023 and 5 passes as it is, giving
    // 0x0E3FF005.
    ASSERT_EQ(SYS_SetRicohVoltageRange2(9, 2000, 5), 1);
    // Each voltage change reads info item 14 first (opcode 0x1D), then selects the channel.
    EXPECT_EQ(DriverWords(0, 2),
              (std::vector<uint32_t>{0x1D00000E, 0x01000000, 0x0E3A23F0, 0x1D00000E, 0x01000010, 0x0E3FF005}));
    ClearSubBoardLogs();
    EXPECT_EQ(SYS_SetRicohVoltageRange(4, 20.0f, 30.0f), 1); // driver 1 is not linked
    EXPECT_TRUE(DriverWords(0, 1).empty());

    ASSERT_EQ(SYS_SetRicohWaveMNValue(10, 9, 0x1AB), 1);
    uint32_t w7 = 0, w6 = 0, wSlope = 0, wAmp = 0;
    // Step 7 with no duration holds 20 counts and step 6 only 3. The slope step gets 2.0 × 40 = 80
    // counts and magnitude 10 × 8 = 80. The amplitude step gets 40 counts and 100/40 = 2.5, which
    // is 20, falling so without the rising bit.
    ASSERT_EQ(SYS_SetRicohWaveSegParam(10, 7, 0.0f, 0.0f, &w7), 1);
    ASSERT_EQ(SYS_SetRicohWaveSegParam(10, 6, 0.0f, 0.0f, &w6), 1);
    ASSERT_EQ(SYS_SetRicohWaveSegParam(10, 3, -8.6021505f, 2.0f, &wSlope), 1); // magnitude 10
    ASSERT_EQ(SYS_SetRicohWaveSegParam2(10, 0, -100, 1.0f, &wAmp), 1);
    EXPECT_EQ(w7, 1u << 17 | 20u << 8);
    EXPECT_EQ(w6, 1u << 17 | 3u << 8);
    EXPECT_EQ(wSlope, 80u << 8 | 80u);
    EXPECT_EQ(wAmp, 40u << 8 | 20u);
    // One channel select (after the select of the M/N word the channel is remembered), then the words.
    EXPECT_EQ(DriverWords(0, 2),
              (std::vector<uint32_t>{0x01000020, 0x110009AB, OnDriver(0x8F000000 | 7 << 18 | w7),
                                     OnDriver(0x8F000000 | 6 << 18 | w6), OnDriver(0x8F000000 | 3 << 18 | wSlope),
                                     OnDriver(0x8F000000 | wAmp)}));
}

TEST_F(BrindleHeads, RicohWaveCrcIsReadBetweenTheTwoModeCommands)
{
    // Item 21 of driver 2 on board 0 is what the CRC read returns.
    board->WithSubBoard(0, [](CSimSubBoard& s) { s.drivers[2].info[21] = 0xCAFEBABE; });
    const uint64_t t0 = clock.NowMs();
    EXPECT_EQ(SYS_GetRicohWaveSegDataCrc(8), 0xCAFEBABEu);
    // At least the 10 ms wait must pass on the fixture's clock.
    EXPECT_GE(clock.NowMs() - t0, 10u);
    const auto words = DriverWords(0, 2);
    ASSERT_GE(words.size(), 3u);
    // Channel 8 is channel 0 of driver 2, so the select comes first, then CRC mode, and last the
    // return to 0x12000000.
    EXPECT_EQ(words[0], 0x01000000u);
    EXPECT_EQ(words[1], 0x12000003u);
    EXPECT_EQ(words.back(), 0x12000000u);
}

TEST_F(BrindleHeads, RicohWaveStepsLandInTheDriverAndItsCrcMatchesTheHostCrc)
{
    auto model = std::make_shared<CSimHeadDriverModel>(1);
    // Driver 2 of board 0 gets a head-driver model whose steps and CRC are checked at the end.
    board->WithSubBoard(0, [&model](CSimSubBoard& s) { AttachHeadDriverModel(s.drivers[2], model); });
    const int channel = 9; // driver 2, channel 1
    // Setting mode stays open across all 64 steps.
    ASSERT_EQ(SYS_EnableDrvSet(2, 1), 1);
    uint32_t image[64] = {};
    for (int step = 0; step < 64; ++step) {
        const float slope = float(step % 5) - 2.0f;
        const float duration = 0.05f * float(step % 9);
        // image[step] receives the 18-bit word handed back for that step.
        ASSERT_EQ(SYS_SetRicohWaveSegParam(channel, step, slope, duration, &image[step]), 1) << step;
    }
    uint8_t bytes[256];
    // Each word is laid out low byte first, four bytes per step, 256 bytes in all, for the host
    // CRC.
    for (int i = 0; i < 64; ++i)
        for (int k = 0; k < 4; ++k)
            bytes[4 * i + k] = uint8_t(image[i] >> (8 * k));
    const uint32_t host = SYS_CalDataCrc(bytes, 256);
    // The driver's CRC must match the host's CRC over the same image.
    EXPECT_EQ(SYS_GetRicohWaveSegDataCrc(channel), host);
    ASSERT_EQ(SYS_EnableDrvSet(2, 0), 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(model->Steps(1)[i], image[i]) << i;
    EXPECT_EQ(model->ChannelCrc(1), host);
}

TEST_F(BrindleHeads, PqFireWidths)
{
    const int pairs[12] = {0x11, 0x22, 0x33, 0x44, 0x155, 0x66, 0x77, 0x08, 0x99, 0x0A, 0xBB, 0x0C};
    // Count 4 sends pairs 0 and 1, the second shown without bit 31. Count 6 sends three words with
    // the index in bits 16 and 17, and 0x155 cut to 0x55. Count 10 is 9 or more, so nothing is
    // sent and the result is 1.
    ASSERT_EQ(SYS_SetPQFireWidth(pairs, 4, 0), 1);
    EXPECT_EQ(Executed(0), (std::vector<uint32_t>{0x03002211, 0x03014433}));
    ClearSubBoardLogs();
    ASSERT_EQ(SYS_SetPQFireWidth(pairs, 6, 0), 1);
    EXPECT_EQ(Executed(0), (std::vector<uint32_t>{0x03002211, 0x03014433, 0x03026655}));
    ClearSubBoardLogs();
    EXPECT_EQ(SYS_SetPQFireWidth(pairs, 10, 0), 1);
    EXPECT_TRUE(Executed(0).empty());
    EXPECT_EQ(SYS_SetPQFireWidth(nullptr, 4, 0), 0);
}

TEST_F(BrindleHeads, WaveformLoadOfAnUnlinkedDriverDoesNothing)
{
    // Driver 1 is unlinked, so the result is 0 before the file is touched.
    EXPECT_EQ(SYS_LoadWaveForm(JoinPath(folder, "missing.rhdat").c_str(), 1, 2, 0, nullptr, 0xF), 0);
    EXPECT_TRUE(DriverWords(0, 1).empty());
    // Driver 2 is linked, so the result comes from the download of a missing file.
    EXPECT_LT(SYS_LoadWaveForm(JoinPath(folder, "missing.rhdat").c_str(), 2, 2, 0, nullptr, 0xF), 0);
}

// ---- The set-up a caller runs after the open, end to end.

TEST_F(BrindleMachine, MachineInitialisation)
{
    SYS_ErrorTrace(0, "start");
    // Grows the trace file to 0x4000001 bytes so that SYS_SetPHType drops it.
    std::filesystem::resize_file(brindle::TraceFilePath(), 0x4000001);

    EXPECT_EQ(SYS_DevIsLoaded(), 0);
    // Option 3 adds roll mode (0x08) and right homing (0x40). 0x80 is present because the motion
    // record's flag 7 is clear at this point.
    SYS_SetPHType(1, 76, 3);
    const auto cfg = quandle::GetBoardConfiguration();
    EXPECT_EQ(cfg.boardKind, 12u);
    EXPECT_EQ(cfg.flags, 0x41314u | 0x80 | 0x10000 | 0x08 | 0x40);
    // Option 3 lacks the many-inks bit, so the outputs are 0xE0FFC in register 20 and in the low
    // bits of register 19.
    EXPECT_EQ(board->Register(20), 0xE0FFCu);
    EXPECT_EQ(board->Register(19) & 0xE0FFF, 0xE0FFCu);
    EXPECT_FALSE(std::filesystem::exists(brindle::TraceFilePath())); // the oversize trace is gone

    ASSERT_EQ(SYS_EnableFilberCom(1), 1);
    // Drivers 0 and 2 of board 0 and driver 1 of board 1 are linked.
    EXPECT_EQ(SYS_GetDrvLinkState(), 0x5u | 0x2u << 16);
    ASSERT_EQ(SYS_MovCardInit(3), 1);
    tag_MOV_CONFIG c{};
    c.dwXSpeed[0] = 1000;
    c.fXScale = 1.0f;
    c.fYScale = 1.0f;
    c.dwXDivider = 4;
    c.dwYDivider = 4;
    // Motion flags 13 and 7 are set; flag 7 later removes 0x80 from the board flags.
    c.dwFlags = 1u << 13 | 1u << 7;
    ASSERT_EQ(MOV_UpdateConfig(&c, 0), 1);
    ASSERT_EQ(MOV_SetXPosition(40000000), 1);
    EXPECT_EQ(MOV_GetXPosition(), 40000000u);
    ASSERT_EQ(SYS_SetInitedFlag(1), 1);
    EXPECT_EQ(SYS_QueryInitedResult(), 1);

    // A machine with the wider output configuration.
    SYS_SetPHType(1, 76, 4);
    EXPECT_EQ(board->Register(20), 0xE0FFFu);
    EXPECT_EQ(quandle::GetBoardConfiguration().flags, 0x41314u | 0x10000); // flag 7 of the motion record now set
}

TEST_F(BrindleMachine, RollMachineFeedNeedsTheRightReadyInput)
{
    // Option 1: roll mode.
    SYS_SetPHType(1, 0, 1);
    ASSERT_EQ(SYS_EnableFilberCom(1), 1);
    tag_MOV_CONFIG c{};
    c.dwYSpeed[0] = 100;
    c.fYScale = 2.0f;
    c.fRollYScale = 5.0f;
    c.dwFlags = 1u << 13;
    ASSERT_EQ(MOV_UpdateConfig(&c, 0), 1);
    MOV_EnableRun(1);
    board->SetRegister(1, 0x3); // ready input (bit 11) clear
    // Refused, and no Y pulses are recorded.
    EXPECT_EQ(MOV_MoveY(1, 0, 10, 0, 0), 0);
    EXPECT_EQ(MOV_GetLastYPluseIns(), 0);
    board->SetRegister(1, 0x3 | 1u << 11);
    EXPECT_EQ(MOV_MoveY(1, 0, 10, 0, 0), 1);
    // 10 × Y scale 2 = 20 pulses.
    EXPECT_EQ(MOV_GetLastYPluseIns(), 20);
    MOV_StopYMove(1);
    ASSERT_EQ(SYS_SetRollWorkMode(1), 1);
    EXPECT_EQ(MOV_MoveY(1, 0, 10, 0, 1), 0); // roll work: the input must be clear
    board->SetRegister(1, 0x3);
    EXPECT_EQ(MOV_MoveY(1, 0, 10, 0, 1), 1);
    EXPECT_EQ(MOV_GetLastYPluseIns(), 50); // roll Y scale
    MOV_StopYMove(1);
}

} // namespace
