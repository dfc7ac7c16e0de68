/*
 * Checks the head-driver command helpers against CModelHeadDriverLink, which records the words
 * forwarded to each driver of each sub-board and the commands sent to each sub-board, and keeps a
 * model state per driver. Each test configures the link with board and head kinds, calls one
 * helper, then compares the returned driver mask with the recorded words and the model state. The
 * link's failWhen hook sees every forwarded command and fails it when it returns true, which the
 * tests use both to make commands fail and to record when enables were sent. Tests that wait run
 * on a CVirtualClock, so their waits advance only the virtual clock.
 */
#include "board/quandle/headdriver.h"
#include "board/quandle/testing/headdriver_testlink.h"

#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

using namespace quandle;

namespace {

// Cases differ only in board kind, head kind and model code; the second field stays 6 and the
// flags 0, so every result comes from the kinds alone.
HwDrvConfig Kinds(uint32_t boardKind, uint32_t headKind, uint32_t model = 0)
{
    return HwDrvConfig{model, 6, boardKind, headKind, 0};
}

} // namespace

// Rows hand back the flags argument unchanged, so row 6 with 0x80 keeps 0x80; row 20 has all kinds
// zero yet still returns flags 5.
TEST(HwDrvTable, RowsAndTheZeroRows)
{
    HwDrvConfig r6 = HwDrvTableRow(6, 0x80);
    EXPECT_EQ(r6.modelCode, 10u);
    EXPECT_EQ(r6.boardKind, 12u);
    EXPECT_EQ(r6.headKind, 1u);
    EXPECT_EQ(r6.flags, 0x80u);
    HwDrvConfig r16 = HwDrvTableRow(16, 0);
    EXPECT_EQ(r16.modelCode, 20u);
    EXPECT_EQ(r16.boardKind, 15u);
    EXPECT_EQ(r16.headKind, 8u);
    HwDrvConfig r20 = HwDrvTableRow(20, 5);
    EXPECT_EQ(r20.modelCode, 0u);
    EXPECT_EQ(r20.boardKind, 0u);
    EXPECT_EQ(r20.headKind, 0u);
    EXPECT_EQ(r20.flags, 5u);
}

// Boards 12, 6 and 15 send an open word and then a close word to the driver, and head kind 7 on
// board 15 uses opcode 0x1D instead of 0x1F; boards 5 and 13 forward nothing.
TEST(HeadDriverSetting, OpcodeGuardAndOneRetry)
{
    struct Case
    {
        uint32_t boardKind, headKind;
        bool sends;
        uint32_t open;
    } cases[] = {
        {12, 1, true, 0x1F000000u | kSettingGuard},
        {6, 0, true, 0x1F000000u | kSettingGuard},
        {15, 7, true, 0x1D000000u | kSettingGuard},
        {5, 0, false, 0},
        {13, 0, false, 0},
    };
    for (const auto& c : cases) {
        CModelHeadDriverLink link;
        link.Configure(Kinds(c.boardKind, c.headKind));
        // The result is 1 even where nothing is forwarded, so a return of 1 does not prove that a
        // word was sent.
        EXPECT_EQ(EnableDriverSetting(link, 0, 3, true), 1);
        EXPECT_EQ(EnableDriverSetting(link, 0, 3, false), 1);
        if (!c.sends) {
            EXPECT_EQ(link.ForwardCount(), 0u) << c.boardKind;
            continue;
        }
        // The close word is the open word's opcode byte alone, for example 0x1F000000 after
        // 0x1F000000 | kSettingGuard.
        EXPECT_EQ(link.Forwarded(0, 3), (std::vector<uint32_t>{c.open, c.open & 0xFF000000u})) << c.boardKind;
    }
    // A missed command goes once more, and the second result counts.
    CModelHeadDriverLink link;
    int misses = 1;
    // The counter fails the first command only, so the retry succeeds; with misses at 2, both
    // tries fail and the helper gives up with 0.
    link.failWhen = [&](int, int, uint32_t) { return misses-- > 0; };
    EXPECT_EQ(EnableDriverSetting(link, 0, 0, true), 1);
    EXPECT_EQ(link.Forwarded(0, 0).size(), 2u);
    EXPECT_TRUE(link.drivers[0][0].SettingOpen());
    misses = 2;
    EXPECT_EQ(EnableDriverSetting(link, 0, 1, true), 0);
}

TEST(HeadDriverLink, LinkedDriversByBoardKind)
{
    // On board 15 each of the two bytes of status1's upper half counts only with bit 7 set, and
    // its low bits give the count: 0x84 gives four drivers (0xF), and 0x82 gives two drivers
    // placed at bits 16 and 17. Board 12 takes those 16 bits as the mask, SATA board 6 keeps 9 of
    // them, and board 6 without SATA and board 8 use info5's top byte.
    struct Case
    {
        uint32_t boardKind;
        bool sata;
        uint32_t status1, info5, mask;
    } cases[] = {
        {15, false, 0x00840000u, 0, 0x0000000Fu},           // count 4, valid
        {15, false, 0x82900000u, 0, 0x00030000u | 0xFFFFu}, // count 16, and 2 in the upper half
        {15, false, 0x02040000u, 0, 0},                     // neither byte valid
        {15, false, 0x00910000u, 0, 0},                     // a count above 16 stands for none
        {12, false, 0xABCD0000u, 0, 0xABCDu},
        {6, true, 0x03FF0000u, 0, 0x1FFu},
        {6, false, 0x03FF0000u, 0x5A000000u, 0x5Au},
        {8, false, 0, 0x81000000u, 0x81u},
    };
    for (const auto& c : cases) {
        CModelHeadDriverLink link;
        link.Configure(Kinds(c.boardKind, 1));
        link.sata[0] = c.sata;
        link.status1[0] = c.status1;
        link.info5[0] = c.info5;
        EXPECT_EQ(LinkedDrivers(link, 0), c.mask) << c.boardKind << " " << std::hex << c.status1;
    }
}

TEST(HeadDriverEnable, ThreeDriversTenMillisecondsApart)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CModelHeadDriverLink link;
    link.Configure(Kinds(12, 1));
    // 0x0007 in the upper half links drivers 0, 1 and 2 of sub-board 1, which is the 0x7 expected
    // back.
    link.status1[1] = 0x00070000u;
    std::vector<std::pair<int, uint64_t>> enables;
    // The hook only records the driver and the virtual time of every 0x1A enable, and returns
    // false so that no command fails.
    link.failWhen = [&](int, int d, uint32_t c) {
        if ((c >> 24) == 0x1A) enables.push_back({d, clock.NowMs()});
        return false;
    };
    EXPECT_EQ(EnablePrtDrv(link, 1, true), 0x7u);
    ASSERT_EQ(enables.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(enables[i].first, int(i));
    for (size_t i = 1; i < 3; ++i)
        EXPECT_GT(enables[i].second - enables[i - 1].second, 10u);
    for (int d = 0; d < 3; ++d) {
        EXPECT_TRUE(link.drivers[1][d].Enabled()) << d;
        EXPECT_FALSE(link.drivers[1][d].SettingOpen()) << d;
        // Head kind 1 gets its four start words after the enable.
        auto words = link.Forwarded(1, d);
        // Seven words: an open word, the enable, four start words, and a closing word, since the
        // setting mode must end closed.
        ASSERT_EQ(words.size(), 7u);
        EXPECT_EQ(words[1], 0x1A000000u | kEnableGuardOther);
        EXPECT_EQ(words[2], 0x05000001u);
        EXPECT_EQ(words[5], 0x05003002u);
    }
    EXPECT_FALSE(link.drivers[1][3].Enabled());
    EXPECT_EQ(link.forgotten, std::vector<int>{1});

    EXPECT_EQ(EnablePrtDrv(link, 1, false), 0x7u);
    for (int d = 0; d < 3; ++d)
        EXPECT_FALSE(link.drivers[1][d].Enabled()) << d;
}

// Driver 2's enable always fails, so only driver 0 (bit 0x1) comes back; each case gets its own
// clock so that waits from one case don't carry into the next.
TEST(HeadDriverEnable, GuardByHeadKindAndDriversThatMissIt)
{
    struct Case
    {
        uint32_t headKind, command;
    } cases[] = {{0, 0x1A000000u | kEnableGuard},
                 {8, 0x1A000000u | kEnableGuard},
                 {9, 0x1A000000u | kEnableGuard},
                 {7, 0x1A000000u | (kEnableGuard + 1)},
                 {3, 0x1A000000u | kEnableGuardOther}};
    for (const auto& c : cases) {
        CVirtualClock clock;
        CClockScope scope(clock);
        CModelHeadDriverLink link;
        link.Configure(Kinds(12, c.headKind));
        link.status1[0] = 0x00050000u; // drivers 0 and 2
        link.failWhen = [](int, int d, uint32_t cmd) { return d == 2 && (cmd >> 24) == 0x1A; };
        EXPECT_EQ(EnablePrtDrv(link, 0, true), 0x1u) << c.headKind;
        EXPECT_EQ(link.Forwarded(0, 0)[1], c.command) << c.headKind;
        EXPECT_TRUE(link.drivers[0][0].Enabled()) << c.headKind;
    }
}

TEST(HeadDriverVcom, HeadKindsOneAndTwoOnly)
{
    CModelHeadDriverLink link;
    link.Configure(Kinds(12, 3));
    // Head kind 3 gets neither words nor a mask.
    EXPECT_EQ(EnableVcomOut(link, 0, 0x3, true, true, true), 0u);
    EXPECT_EQ(link.ForwardCount(), 0u);

    link.Configure(Kinds(12, 2));
    link.linked[0] = 0x1; // driver 1 does not answer
    // The low bits of the 0x1A word follow the on/off arguments: this call sends 0x1 and 0x4,
    // which the model keeps as VCOM bits 0x5, and the next call sends 0x80 alone, which clears
    // them.
    EXPECT_EQ(EnableVcomOut(link, 0, 0x3, true, true, false), 0x1u);
    EXPECT_EQ(link.Forwarded(0, 0).back(), 0x1A000000u | kVcomGuard << 8 | 0x80u | 0x1u | 0x4u);
    EXPECT_EQ(link.drivers[0][0].VcomBits(), 0x5u);
    EXPECT_EQ(EnableVcomOut(link, 0, 0x1, false, true, true), 0x1u);
    EXPECT_EQ(link.Forwarded(0, 0).back(), 0x1A000000u | kVcomGuard << 8 | 0x80u);
    EXPECT_EQ(link.drivers[0][0].VcomBits(), 0u);
}

TEST(HeadDriverClock, WordsFromPeriodOrFromTheDriversClockWord)
{
    CModelHeadDriverLink link;
    link.Configure(Kinds(12, 7));
    link.perCard = 8;
    // Period 50 is raised to 100: d = 8, q = 1000 / 100 = 10. Global driver 9 is sub-board 1 driver 1.
    EXPECT_EQ(SetX1001ClkCfg(link, 1u << 9, 50, 1000, true), 1u << 9);
    auto words = link.Forwarded(1, 1);
    ASSERT_EQ(words.size(), 3u);
    // The word packs d into bits 16 to 23 and q into the low bits: 0x06 | 8 << 16 | 10.
    EXPECT_EQ(words[1], 0x06080000u | 10u);
    EXPECT_TRUE(link.Forwarded(0, 1).empty());

    // Without the period: d from bits 16 to 23 of the driver's clock word (at least 8), p = (d + 2) x 10.
    link.drivers[0][2].info[6] = 0x00140000u; // d = 20, p = 220
    EXPECT_EQ(SetX1001ClkCfg(link, 1u << 2, 0, 100000, false), 1u << 2);
    EXPECT_EQ(link.Forwarded(0, 2).back() & 0xFF000000u, 0x1D000000u); // closed again
    EXPECT_EQ(link.Forwarded(0, 2)[2], 0x06140000u | (100000u / 220u));
    // A clock word that cannot be read sends nothing to that driver.
    link.failWhen = [](int, int, uint32_t c) { return c == 0x03000006u; };
    // Mask 0 because driver 3's clock read fails.
    EXPECT_EQ(SetX1001ClkCfg(link, 1u << 3, 0, 1000, false), 0u);
}

TEST(HeadDriverPhase, DirectionBitInTheDriversPhaseWord)
{
    CModelHeadDriverLink link;
    link.Configure(Kinds(12, 7));
    link.drivers[0][4].info[5] = 0x12345670u;
    // True sets bit 3 of the phase word, so ...70 becomes ...78, and false clears it, so 0xF
    // becomes 0x7, while opcode 5 takes the top byte.
    EXPECT_EQ(SetX1001PhaseDir(link, 1u << 4, true), 1u << 4);
    EXPECT_EQ(link.Forwarded(0, 4)[1], 0x05345678u); // opcode 5, bits 30 and 31 travel as the forward marks
    link.drivers[0][4].info[5] = 0x0000000Fu;
    EXPECT_EQ(SetX1001PhaseDir(link, 1u << 4, false), 1u << 4);
    EXPECT_EQ(link.Forwarded(0, 4).back() & 0xFF000000u, 0x1D000000u);
    auto w = link.Forwarded(0, 4);
    EXPECT_EQ(w[w.size() - 2], 0x05000007u);
}

TEST(HeadDriverGray, WordsPerHeadKind)
{
    // For head kind 1, levels 2, mode 3 and timing 0xABC123 split as 0x0D | 2 << 16 | 3 << 12 |
    // 0x123 (the timing's low 12 bits) and 0x0C | 0xABC (the next 12 bits).
    struct Case
    {
        uint32_t headKind;
        uint32_t levels, mode, timing;
        uint32_t length;             // data-length command to the sub-board
        std::vector<uint32_t> words; // to the driver after the setting mode opened
    } cases[] = {
        {1, 2, 3, 0x00ABC123u, 0x0F000000u | 320u, {0x0D000000u | 2u << 16 | 0x3000u | 0x123u, 0x0C000000u | 0xABCu}},
        {2, 1, 0, 0x00001FFFu, 0x0F000000u | 96u, {0x0D010FFFu, 0x0C000001u, 0x18000003u}},
        {3, 4, 1, 0x00002005u, 0x0F000000u | 512u, {0x08031005u, 0x07000002u}},
        {4, 3, 0, 0, 0x0F000000u | 288u, {0x08030000u, 0x07000000u, 0x0B000003u}},
        {5, 5, 0, 0, 0x0F000000u | 1280u, {0x08030000u, 0x07000000u}},
        {10, 2, 2, 0x00000777u, 0x0F000000u | 384u, {0x07000012u, 0x06000777u}},
        {9, 1, 3, 0x00001000u, 0x0F000000u | 128u, {0x07000002u, 0x0C000001u}},
    };
    for (const auto& c : cases) {
        CModelHeadDriverLink link;
        link.Configure(Kinds(12, c.headKind));
        EXPECT_EQ(SetGrayParam(link, 0, 1u << 5, c.levels, c.mode, c.timing), 1u << 5) << c.headKind;
        auto board = link.BoardCommands(0);
        ASSERT_EQ(board.size(), 2u) << c.headKind;
        EXPECT_EQ(board[0], 0x80000000u | c.length) << c.headKind;
        // Levels above 3 count as 3, so head kind 3 with levels 4 sends 3 << 16.
        EXPECT_EQ(board[1], 0x8E000000u | std::min(c.levels, 3u) << 16) << c.headKind;
        auto words = link.Forwarded(0, 5);
        // Setting mode opened by the gray set-up and again by the mode set-up, and left open.
        ASSERT_EQ(words.size(), 2 + c.words.size()) << c.headKind;
        EXPECT_EQ(std::vector<uint32_t>(words.begin() + 2, words.end()), c.words) << c.headKind;
        EXPECT_TRUE(link.drivers[0][5].SettingOpen());
    }
}

TEST(HeadDriverGray, HeadKindNineReadsItsModeWhenNoneIsGiven)
{
    CModelHeadDriverLink link;
    link.Configure(Kinds(12, 9));
    link.drivers[0][0].info[7] = 0x6; // & 3 = 2
    // Mode 0 is taken from the low two bits of info word 7, here 0x6 & 3 = 2.
    EXPECT_EQ(SetDriverGrayMode(link, 0, 0, 3, 0, 0), 1);
    EXPECT_EQ(link.Forwarded(0, 0)[1], 0x07000012u);
    EXPECT_EQ(SetDriverGrayMode(link, 0, 0, 0, 1, 0), 0); // no gray levels, nothing sent
}

TEST(HeadDriverGray, HeadKindSevenTimingWords)
{
    CModelHeadDriverLink link;
    link.Configure(Kinds(15, 7));
    // The 0x0C word carries the timing's low three bytes, and the 0x0D and 0x0E words carry 0xB2,
    // 0xB2, 0xA1; this kind sends no sub-board command.
    EXPECT_EQ(SetGrayParam(link, 1, 0x3, 4, 0, 0xA1B2C3D4u), 0x3u);
    auto w = link.Forwarded(1, 1);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0], 0x1D000000u | kSettingGuard);
    EXPECT_EQ(w[1], 0x05000034u); // levels 4 count as 3
    EXPECT_EQ(w[2], 0x0CB2C3D4u);
    EXPECT_EQ(w[3], 0x0DB2B2A1u);
    EXPECT_EQ(w[4], 0x0EB2B2A1u);
    EXPECT_TRUE(link.BoardCommands(1).empty());
}

TEST(HeadDriverGray, SettingsReachOnlyTheDriversNamed)
{
    CModelHeadDriverLink link;
    link.Configure(Kinds(12, 1));
    // Mask 0x24 names drivers 2 and 5 of sub-board 1 only; sub-board 0 must get neither driver
    // words nor board commands.
    EXPECT_EQ(SetGrayParam(link, 1, 0x24, 2, 1, 0), 0x24u);
    for (int b = 0; b < 2; ++b)
        for (int d = 0; d < 32; ++d) {
            bool named = b == 1 && (d == 2 || d == 5);
            EXPECT_EQ(!link.Forwarded(b, d).empty(), named) << b << "/" << d;
        }
    EXPECT_TRUE(link.BoardCommands(0).empty());
}
