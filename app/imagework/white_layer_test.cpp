#include "app/imagework/testing/picture_lines.h"
#include "app/imagework/white_layer.h"
#include "common/byte_order.h"
#include "passproc/imaging/white_bits.h"
#include "passproc/whitedatasrc.h"
#include "platform/kernel/testing/cpu_limit.h"
#include "platform/kernel/testing/test_util.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Level of pixel 5 of the middle line when each plane c has counts[c] set pixels in that pixel's 3 x 3 block.
int CentreLevel(const std::vector<int>& counts, const WhiteLayerParams& params)
{
    const int planes = int(counts.size());
    constexpr int kB = 2;
    std::vector<uint8_t> lines[3];
    for (auto& l : lines)
        l.assign(size_t(kB * planes), 0);
    for (int c = 0; c < planes; ++c)
        for (int i = 0; i < counts[size_t(c)]; ++i) {
            const int bit = 4 + i % 3; // pixels 4, 5, 6 of lines 0, 1, 2
            lines[i / 3][size_t(c * kB + bit / 8)] |= uint8_t(0x80u >> (bit % 8));
        }
    const CWhiteLevelTable table(params);
    std::vector<uint8_t> levels(kB * 8);
    ComputeWhiteLevels(lines[0].data(), lines[1].data(), lines[2].data(), planes, kB, table, levels.data());
    return levels[5];
}

WhiteLayerParams Params(float gain, int threshold, uint32_t mode = 0, bool binary = false)
{
    WhiteLayerParams p;
    p.fGain = gain;
    p.nThreshold = threshold;
    p.nMode = mode;
    p.bBinary = binary;
    p.fFillFraction = 0; // no random line
    return p;
}

TEST(WhiteLevels, FivePixelsOfOnePlaneMakeLevelFiveAndSetBitRowsZeroToFour)
{
    const int level = CentreLevel({5}, Params(1.0f, 2));
    EXPECT_EQ(level, 5);
    std::vector<uint8_t> levels(16, 0);
    levels[5] = uint8_t(level);
    for (int k = 0; k < 9; ++k) {
        uint8_t row[2];
        WhiteBitRow(levels.data(), 2, k, row);
        EXPECT_EQ(row[0], k < 5 ? 0x04 : 0x00) << "bit-row " << k;
        EXPECT_EQ(row[1], 0);
    }
}

TEST(WhiteLevels, ThresholdGainBinaryAndInversionOfOnePlane)
{
    const struct
    {
        const char* what;
        WhiteLayerParams params;
        int count;
        int level;
    } cases[] = {
        {"below the threshold", Params(1.0f, 2), 1, 0},
        {"at the threshold", Params(1.0f, 2), 2, 2},
        {"full", Params(1.0f, 2), 9, 9},
        {"gain truncated", Params(0.5f, 2), 5, 2},
        {"gain capped at 9", Params(2.0f, 2), 5, 9},
        {"threshold 3", Params(1.0f, 3), 2, 0},
        {"gain 1.5", Params(1.5f, 2), 3, 4},
        {"mode 1 inverted", Params(1.0f, 2, 1), 5, 4},
        {"mode 1, nothing covered", Params(1.0f, 2, 1), 0, 9},
        {"binary below", Params(1.0f, 2, 0, true), 1, 0},
        {"binary at the threshold", Params(1.0f, 2, 0, true), 2, 9},
        {"binary inverted", Params(1.0f, 2, 1, true), 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentreLevel({c.count}, c.params), c.level) << c.what;
}

TEST(WhiteLevels, PlaneWeightsOfOneToSixPlanes)
{
    const struct
    {
        std::vector<int> counts;
        int threshold;
        int level;
    } cases[] = {
        {{9, 9}, 1, 8},                // 2.7 + 5.31
        {{9, 0, 0}, 1, 2},             // 2.7
        {{0, 9, 0}, 1, 5},             // 5.31
        {{0, 0, 9}, 1, 0},             // 0.99 is below 1
        {{9, 9, 9}, 1, 9},             // 2.7 + 5.31 + 0.99 = 9 exactly
        {{0, 0, 0, 3}, 1, 3},          // the fourth plane counts whole
        {{4, 0, 0, 2}, 1, 3},          // 1.2 + 2
        {{0, 0, 0, 0, 9, 0}, 1, 1},    // half of plane 4 onto plane 0: 4 x 0.3
        {{0, 0, 0, 0, 0, 9}, 1, 2},    // half of plane 5 onto plane 1: 4 x 0.59
        {{9, 0, 0, 0, 9, 0}, 1, 3},    // 13 x 0.3
        {{0, 0, 0, 0, 0, 0, 9}, 0, 0}, // a seventh plane adds nothing
    };
    for (const auto& c : cases) {
        std::string what;
        for (int n : c.counts)
            what += std::to_string(n) + " ";
        EXPECT_EQ(CentreLevel(c.counts, Params(1.0f, c.threshold)), c.level) << what;
    }
}

TEST(WhiteLevels, PixelsOutsideTheLineDoNotCount)
{
    const uint8_t full[2] = {0xFF, 0xFF};
    const CWhiteLevelTable table(Params(1.0f, 1));
    std::vector<uint8_t> levels(16);
    ComputeWhiteLevels(full, full, full, 1, 2, table, levels.data());
    EXPECT_EQ(levels[0], 6);
    EXPECT_EQ(levels[7], 9); // across the byte boundary
    EXPECT_EQ(levels[8], 9);
    EXPECT_EQ(levels[15], 6);
    const uint8_t none[2] = {0, 0};
    ComputeWhiteLevels(none, full, none, 1, 2, table, levels.data());
    EXPECT_EQ(levels[0], 2);
    EXPECT_EQ(levels[1], 3);
}

TEST(WhiteRandomLine, FixedSeedGivesTheSameLineAndOneClearedBitAStep)
{
    constexpr int kB = 40;
    std::mt19937 a(7), b(7), c(8);
    const auto line = MakeWhiteRandomLine(kB, 1, 0.5f, a);
    ASSERT_EQ(line.size(), size_t(kB + 4096));
    EXPECT_EQ(line, MakeWhiteRandomLine(kB, 1, 0.5f, b));
    EXPECT_NE(line, MakeWhiteRandomLine(kB, 1, 0.5f, c));
    // Fraction 0.5: a step of 2 bit positions, one of which is cleared, below B x 8 + 8,192.
    const int end = kB * 8 + 8192;
    for (int p = 0; p < end; p += 2) {
        const int cleared =
            !(line[size_t(p / 8)] & (1u << (p % 8))) + !(line[size_t((p + 1) / 8)] & (1u << ((p + 1) % 8)));
        ASSERT_EQ(cleared, 1) << "bits " << p << ", " << p + 1;
    }
    for (size_t i = size_t(end / 8); i < size_t(kB + 2048); ++i)
        ASSERT_EQ(line[i], 0xFF) << i;
    for (size_t i = size_t(kB + 2048); i < line.size(); ++i)
        ASSERT_EQ(line[i], 0) << i;

    // Two bits a pixel: only the last bit of a pixel is cleared (bits 1, 3, 5 and 7 from the least significant).
    std::mt19937 d(3);
    const auto twoBit = MakeWhiteRandomLine(kB, 2, 0.5f, d);
    for (int i = 0; i < end / 8; ++i)
        ASSERT_EQ(twoBit[size_t(i)] | 0xAA, 0xFF) << i;

    // A fraction outside 0..0.99 makes no line.
    for (float f : {0.0f, 0.99f, 1.5f})
        EXPECT_TRUE(MakeWhiteRandomLine(kB, 1, f, d).empty()) << f;
}

TEST(WhiteRandomLine, ClearedBitsKeepTheMeanSpacing)
{
    constexpr int kB = 100;
    std::mt19937 r(11);
    const auto line = MakeWhiteRandomLine(kB, 1, 0.6f, r); // one bit in 2.5
    int cleared = 0;
    for (size_t i = 0; i < size_t(kB + 2048); ++i)
        cleared += 8 - std::popcount(unsigned(line[i]));
    const double expected = (kB * 8 + 8192) / 2.5;
    // One bit a step; the positions run at most two behind i x 2.5, so the steps below the end number from
    // end / 2.5 to end / 2.5 + 1.8.
    EXPECT_GE(cleared, expected);
    EXPECT_LT(cleared, expected + 1.8);
}

TEST(WhiteThinning, CountsNeighboursAsTheyWereBeforeThePass)
{
    // Columns 8..23 lie off the first and last byte columns.
    CPictureLines pic(4, 5, 1, 1);
    pic.Draw(0, {
                    "##......................#.......",
                    "........###.........#...........",
                    "...#................#.......#...",
                    "............#...................",
                    "#...............................",
                });
    std::vector<uint8_t> bits(4 * 5);
    for (int y = 0; y < 5; ++y)
        std::memcpy(&bits[size_t(y) * 4], pic.At(0, y), 4);
    auto bit = [&](int y, int x) { return (bits[size_t(y) * 4 + size_t(x / 8)] >> (7 - x % 8)) & 1; };

    ASSERT_TRUE(ThinWhiteLayer(bits.data(), 4, 5, 1));
    // The row of three keeps its middle (two neighbours) and ends (one each); the pair below one another keeps
    // both; the lone pixel goes; the first and last rows and the first byte column are never touched.
    EXPECT_EQ(bit(1, 8) + bit(1, 9) + bit(1, 10), 3);
    EXPECT_EQ(bit(1, 20) + bit(2, 20), 2);
    EXPECT_EQ(bit(3, 12), 0);
    EXPECT_EQ(bit(0, 0) + bit(0, 1) + bit(0, 24) + bit(4, 0) + bit(2, 3) + bit(2, 28), 6);

    ASSERT_TRUE(ThinWhiteLayer(bits.data(), 4, 5, 2));
    // Minimum 2: the ends of the row go, the middle stays (its neighbours were set before the pass).
    EXPECT_EQ(bit(1, 8), 0);
    EXPECT_EQ(bit(1, 9), 1);
    EXPECT_EQ(bit(1, 10), 0);
    ASSERT_TRUE(ThinWhiteLayer(bits.data(), 4, 5, 2));
    EXPECT_EQ(bit(1, 9), 0);

    // Fewer than three rows: nothing changes.
    std::vector<uint8_t> two = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const auto before = two;
    ASSERT_TRUE(ThinWhiteLayer(two.data(), 4, 2, 8));
    EXPECT_EQ(two, before);
}

struct WhiteRun
{
    WhiteRunResult result;
    std::vector<uint8_t> wbg, wpv;
    std::vector<int> progress;
};

WhiteRun Generate(CPictureLines& pic, const WhiteLayerParams& params, uint32_t seed = 1,
                  const std::atomic<bool>* stop = nullptr)
{
    WhiteRun r;
    CMemorySink wbg, wpv;
    std::mt19937 random(seed);
    r.result = GenerateWhiteLayer(pic, params, random, wbg, wpv, stop, [&](int v) { r.progress.push_back(v); });
    r.wbg = std::move(wbg.bytes);
    r.wpv = std::move(wpv.bytes);
    return r;
}

// The same with the writes on a writer thread of the run.
WhiteRun GenerateBesideWrites(CPictureLines& pic, const WhiteLayerParams& params, CByteSink& wbg, CByteSink& wpv,
                              const std::atomic<bool>* stop = nullptr)
{
    WhiteRun r;
    std::mt19937 random(1);
    r.result =
        GenerateWhiteLayerBesideWrites(pic, params, random, wbg, wpv, stop, [&](int v) { r.progress.push_back(v); });
    return r;
}

// A picture of 4 planes whose layer runs to many MiB (many of the writer's blocks), ink on every line but for a
// stretch of blank lines (a layer of zeros there).
std::unique_ptr<CPictureLines> LargePicture()
{
    constexpr int kB = 1000, kH = 1000;
    auto pic = std::make_unique<CPictureLines>(kB, kH, 4, 1);
    for (int y = 0; y < kH; ++y) {
        if (y >= 400 && y < 500) continue;
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < kB; ++i)
                pic->At(c, y)[i] = uint8_t((i * 37 + y * 11 + c * 73) % 251 < 120 ? 0xFF : (y + i + c) & 0x5A);
    }
    return pic;
}

// Keeps the bytes it takes; from its failAt'th write on (counting from 1) it fails, and at its stopAt'th write it
// sets stop (0: never).
class CScriptedSink : public CMemorySink
{
  public:
    int failAt = 0, stopAt = 0;
    std::atomic<bool>* stop = nullptr;
    bool Write(const void* data, size_t size) override
    {
        ++writes;
        if (writes == stopAt) *stop = true;
        if (failAt > 0 && writes >= failAt) return false;
        return CMemorySink::Write(data, size);
    }
    int writes = 0;
};

// Bit-row k of line y of a ".wbg" image.
std::vector<uint8_t> BitRow(const std::vector<uint8_t>& wbg, int bytesPerLine, int y, int k)
{
    const size_t at = 16 + (size_t(y) * 9 + size_t(k)) * size_t(bytesPerLine);
    return {wbg.begin() + long(at), wbg.begin() + long(at) + bytesPerLine};
}

TEST(WhiteLayer, WbgBytesOfASmallImage)
{
    CPictureLines pic(2, 3, 2, 1);
    pic.Draw(0, {"................", ".....###........", "................"});
    pic.Draw(1, {".....###........", ".....###........", ".....###........"});
    const WhiteRun r = Generate(pic, Params(1.0f, 2));
    ASSERT_EQ(r.result, WhiteRunResult::Done);
    ASSERT_EQ(r.wbg.size(), size_t(16 + 3 * 9 * 2));
    EXPECT_EQ(LoadLeU32(&r.wbg[0]), 0u);
    EXPECT_EQ(LoadLeU32(&r.wbg[4]), 0u);
    EXPECT_EQ(LoadLeU32(&r.wbg[8]), 4u); // B x P
    EXPECT_EQ(LoadLeU32(&r.wbg[12]), 4u);
    // Line 1, pixel 6: plane 0 counts 3, plane 1 counts 9: 0.9 + 5.31 = 6.21 -> level 6.
    for (int k = 0; k < 9; ++k) {
        const auto row = BitRow(r.wbg, 2, 1, k);
        EXPECT_EQ((row[0] >> 1) & 1, k < 6 ? 1 : 0) << k;
    }
    EXPECT_EQ(r.progress.front(), 0);
    EXPECT_EQ(r.progress.back(), 60); // 90 x 2 / 3
}

TEST(WhiteLayer, ModeTwoTakesTheSelectedPlaneOnEveryLine)
{
    // Four planes, one colour channel: the selected plane is plane 2, not the last one.
    CPictureLines pic(2, 4, 4, 1);
    pic.Draw(2, {"................", "................", "########........", "################"});
    pic.Draw(3, {"################", "################", "################", "################"});
    auto params = Params(1.0f, 1, 2);
    const WhiteRun r = Generate(pic, params);
    ASSERT_EQ(r.result, WhiteRunResult::Done);
    EXPECT_EQ(LoadLeU32(&r.wbg[0]), 2u);
    EXPECT_EQ(LoadLeU32(&r.wbg[8]), 8u);
    // Line 0 sees nothing of plane 2; line 1 sees the line below it: pixel 3 counts 3.
    EXPECT_EQ(BitRow(r.wbg, 2, 0, 0), std::vector<uint8_t>({0, 0}));
    EXPECT_EQ(BitRow(r.wbg, 2, 1, 0), std::vector<uint8_t>({0xFF, 0x80}));
    EXPECT_EQ(BitRow(r.wbg, 2, 1, 2), std::vector<uint8_t>({0x7E, 0}));
    EXPECT_EQ(BitRow(r.wbg, 2, 1, 3), std::vector<uint8_t>({0, 0}));
}

TEST(WhiteLayer, PlaneOptionAddsThePlaneBeforeToTheLowestLevelOfItsOwnLine)
{
    // Three planes, one colour channel, plane option: the selected plane is plane 2, the added one plane 1.
    CPictureLines pic(2, 3, 3, 1);
    pic.Draw(1, {"#...............", ".#..............", "..............##"});
    for (bool binary : {false, true}) {
        auto params = Params(1.0f, 2, 2, binary);
        params.bPlaneOption = true;
        const WhiteRun r = Generate(pic, params);
        ASSERT_EQ(r.result, WhiteRunResult::Done);
        EXPECT_EQ(LoadLeU32(&r.wbg[4]), 1u);
        for (int y = 0; y < 3; ++y) {
            const std::vector<uint8_t> expected(pic.At(1, y), pic.At(1, y) + 2);
            EXPECT_EQ(BitRow(r.wbg, 2, y, 0), expected) << "line " << y << " binary " << binary;
            EXPECT_EQ(BitRow(r.wbg, 2, y, 1), binary ? expected : std::vector<uint8_t>({0, 0}));
        }
    }
}

TEST(WhiteLayer, RandomFillAddsAPieceOfTheRandomLineToTheLowestLevel)
{
    CPictureLines pic(4, 2, 1, 1);
    auto params = Params(1.0f, 2);
    params.bRandomFill = true;
    params.fFillFraction = 0.5f;
    const WhiteRun r = Generate(pic, params, 5);
    ASSERT_EQ(r.result, WhiteRunResult::Done);
    // An empty image: bit-row 0 is four bytes of the random line, half their bits set; the rest stays empty.
    for (int y = 0; y < 2; ++y) {
        int set = 0;
        for (uint8_t b : BitRow(r.wbg, 4, y, 0))
            set += std::popcount(unsigned(b));
        EXPECT_EQ(set, 16) << y;
        EXPECT_EQ(BitRow(r.wbg, 4, y, 1), std::vector<uint8_t>(4, 0));
    }
    EXPECT_EQ(Generate(pic, params, 5).wbg, r.wbg);
}

TEST(WhiteLayer, BinaryLayerIsThinnedThreeTimesUnlessShorterThanThreeLines)
{
    // A threshold of 9: only pixels inside a solid block are covered. With a minimum of 4 the 3 x 3 core of the
    // small block loses its corners, then its edges, then its centre: three passes take it whole. The core of
    // the tall block loses its four corners and then holds.
    CPictureLines pic(6, 9, 1, 1);
    for (int y = 2; y < 7; ++y)
        for (int x = 10; x < 15; ++x)
            pic.SetBit(0, y, x);
    for (int y = 0; y < 9; ++y)
        for (int x = 24; x < 40; ++x)
            pic.SetBit(0, y, x);
    auto params = Params(1.0f, 9, 0, true);
    params.nMinNeighbours = 4;
    const WhiteRun r = Generate(pic, params);
    ASSERT_EQ(r.result, WhiteRunResult::Done);
    CPictureLines expected(6, 9, 1, 1);
    expected.Draw(0, {
                         "................................................",
                         "..........................############..........",
                         ".........................##############.........",
                         ".........................##############.........",
                         ".........................##############.........",
                         ".........................##############.........",
                         ".........................##############.........",
                         "..........................############..........",
                         "................................................",
                     });
    for (int y = 0; y < 9; ++y)
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(BitRow(r.wbg, 6, y, k), std::vector<uint8_t>(expected.At(0, y), expected.At(0, y) + 6))
                << y << " " << k;
    EXPECT_EQ(r.progress.back(), 93 + 7 * 8 / 9);
    EXPECT_NE(std::find(r.progress.begin(), r.progress.end(), 92), r.progress.end());

    // Two lines: every covered pixel stays, lone ones too.
    CPictureLines two(4, 2, 1, 1);
    two.SetBit(0, 0, 12);
    const WhiteRun t = Generate(two, Params(1.0f, 1, 0, true));
    EXPECT_EQ(BitRow(t.wbg, 4, 0, 8), std::vector<uint8_t>({0, 0x1C, 0, 0}));
    EXPECT_EQ(BitRow(t.wbg, 4, 1, 0), std::vector<uint8_t>({0, 0x1C, 0, 0}));
}

TEST(WhiteLayer, EveryCpuLevelWritesTheBytesOfThePixelByPixelForm)
{
    // Planes whose ink thins out from left to right, so that every coverage from none to full occurs; 75 bytes a
    // line end inside a word and past the first vector of words. Each setting's ".wbg" and ".wpv" made line by line
    // from the pixels' levels (the gate at its Plain level) are the bytes each build of the word arithmetic writes
    // (the levels at which the build changes; one the machine lacks is left out).
    constexpr int kB = 75, kH = 7;
    std::mt19937 random(9);
    auto draw = [&](CPictureLines& pic, int planes) {
        for (int c = 0; c < planes; ++c)
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kB * 8; ++x)
                    if (random() % (kB * 8) >= unsigned(x)) pic.SetBit(c, y, x);
    };
    struct Setting
    {
        const char* what;
        WhiteLayerParams params;
    };
    std::vector<Setting> settings;
    for (uint32_t mode : {0u, 1u, 2u})
        for (bool binary : {false, true}) {
            settings.push_back({"plain", Params(1.0f, 2, mode, binary)});
            settings.push_back({"gain 0.7, threshold 0", Params(0.7f, 0, mode, binary)});
            settings.push_back({"gain 1.9, threshold 3", Params(1.9f, 3, mode, binary)});
        }
    auto option = Params(1.3f, 1, 2);
    option.bPlaneOption = true;
    settings.push_back({"plane option", option});
    auto fill = Params(1.0f, 2);
    fill.bRandomFill = true;
    fill.fFillFraction = 0.6f;
    settings.push_back({"random fill", fill});
    auto thinned = Params(1.0f, 2, 0, true);
    thinned.fFillFraction = 0.5f;
    thinned.nMinNeighbours = 3;
    settings.push_back({"binary with the random line", thinned});

    for (int planes : {1, 2, 3, 4, 5, 6, 8}) {
        CPictureLines pic(kB, kH, planes, 1, 720 * 14, 720); // a preview row every second line
        draw(pic, planes);
        for (const Setting& setting : settings) {
            LimitCpuLevel(CpuLevel::Plain);
            const WhiteRun expected = Generate(pic, setting.params);
            LimitCpuLevel(kTopCpuLevel);
            ASSERT_EQ(expected.result, WhiteRunResult::Done);
            for (CpuLevel level : {CpuLevel::Baseline, CpuLevel::Avx2, CpuLevel::Avx512}) {
                if (level > OfferedCpuLevel()) continue;
                LimitCpuLevel(level);
                const WhiteRun got = Generate(pic, setting.params);
                LimitCpuLevel(kTopCpuLevel);
                EXPECT_EQ(got.wbg, expected.wbg)
                    << planes << " planes, " << setting.what << ", mode " << setting.params.nMode << ", binary "
                    << setting.params.bBinary << ", level " << CpuLevelName(level);
                EXPECT_EQ(got.wpv, expected.wpv)
                    << planes << " planes, " << setting.what << ", level " << CpuLevelName(level);
                EXPECT_EQ(got.progress, expected.progress);
            }
        }
    }
}

TEST(WhiteLayer, LevelsThatDoNotRiseStepwiseAreMadePixelByPixel)
{
    // A negative gain gives levels outside 0..9 (the controls never allow it): the rows then follow the pixel by
    // pixel form whatever the build.
    auto params = Params(-1.0f, 0);
    const CWhiteLevelTable table(params);
    EXPECT_TRUE(white_bits::RulesOf(table.Levels(), CWhiteLevelTable::kMaxCoverage).empty());
    const CWhiteLevelTable usual(Params(1.0f, 2));
    const auto rules = white_bits::RulesOf(usual.Levels(), CWhiteLevelTable::kMaxCoverage);
    ASSERT_EQ(rules.size(), 9u);
    // Levels 0, then 2 from coverage 200 on, then one more every 100.
    EXPECT_EQ(rules[0].kind, white_bits::RowRule::From);
    EXPECT_EQ(rules[0].coverage, 200u);
    EXPECT_EQ(rules[1].coverage, 200u);
    EXPECT_EQ(rules[8].coverage, 900u);
    const CWhiteLevelTable inverted(Params(1.0f, 2, 1));
    const auto invertedRules = white_bits::RulesOf(inverted.Levels(), CWhiteLevelTable::kMaxCoverage);
    EXPECT_EQ(invertedRules[0].kind, white_bits::RowRule::Below);
    EXPECT_EQ(invertedRules[0].coverage, 900u);
}

TEST(WhiteLayer, WritesBesideTheGenerationGiveTheBytesOfThePlainRun)
{
    auto large = LargePicture();
    CPictureLines small(3, 5, 4, 1);
    small.Draw(0, {"..##....", "..###...", "#.......", "........", ".......#"});
    small.Draw(3, {"........", "...#....", "###.....", "...#....", "........"});
    struct Setting
    {
        const char* name;
        CPictureLines* pic;
        WhiteLayerParams params;
    };
    auto random = Params(1.3f, 1);
    random.bRandomFill = true;
    random.fFillFraction = 0.6f;
    auto binary = Params(1.0f, 1, 0, true);
    binary.fFillFraction = 0.7f;
    auto planeOption = Params(1.0f, 1, 2);
    planeOption.bPlaneOption = true;
    const Setting settings[] = {
        {"levels", large.get(), Params(1.3f, 1)},   {"inverted", large.get(), Params(1.0f, 2, 1)},
        {"random fill", large.get(), random},       {"binary", large.get(), binary},
        {"plane option", large.get(), planeOption}, {"less than a block", &small, Params(1.0f, 1)},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.name);
        const WhiteRun plain = Generate(*s.pic, s.params);
        ASSERT_EQ(plain.result, WhiteRunResult::Done);
        CMemorySink wbg, wpv;
        const WhiteRun beside = GenerateBesideWrites(*s.pic, s.params, wbg, wpv);
        EXPECT_EQ(beside.result, WhiteRunResult::Done);
        EXPECT_TRUE(wbg.bytes == plain.wbg) << wbg.bytes.size() << " bytes, " << plain.wbg.size() << " expected";
        EXPECT_EQ(wpv.bytes, plain.wpv);
        EXPECT_EQ(beside.progress, plain.progress);
    }
}

TEST(WhiteLayer, AFailedWriteBesideTheGenerationEndsTheRun)
{
    auto pic = LargePicture();
    // The layer's second block fails: the generator learns it at a hand-over a few blocks on, well before the end.
    // The preview is handed over whole at the end: its failure is the run's last word.
    for (bool layerFails : {true, false}) {
        SCOPED_TRACE(layerFails ? "layer" : "preview");
        pic->linesRead = 0;
        CScriptedSink wbg, wpv;
        CScriptedSink& failing = layerFails ? wbg : wpv;
        failing.failAt = layerFails ? 2 : 1;
        EXPECT_EQ(GenerateBesideWrites(*pic, Params(1.0f, 1), wbg, wpv).result, WhiteRunResult::WriteFailed);
        if (layerFails) {
            EXPECT_LT(pic->linesRead.load(), pic->Info().nHeight / 2);
        }
        EXPECT_EQ(failing.writes, failing.failAt) << "the blocks after a failed one are not written";
    }
}

TEST(WhiteLayer, AStopWhileTheWriterWritesEndsTheRunStopped)
{
    auto pic = LargePicture();
    std::atomic<bool> stop{false};
    CScriptedSink wbg, wpv;
    wbg.stop = &stop;
    wbg.stopAt = 2; // set by the writer thread while it writes the layer's second block
    EXPECT_EQ(GenerateBesideWrites(*pic, Params(1.0f, 1), wbg, wpv, &stop).result, WhiteRunResult::Stopped);
    EXPECT_LT(pic->linesRead.load(), pic->Info().nHeight / 2);
}

TEST(WhitePreview, HeaderPaletteStrideAndRows)
{
    // 64 pixels across (2 groups of 28, the last 8 pixels not stored), 5 lines, 2 lines a row.
    CPictureLines pic(8, 5, 1, 1, 720 * 14, 720);
    for (int y = 0; y < 5; ++y)
        std::memset(pic.At(0, y), 0xFF, 8);
    const WhiteRun r = Generate(pic, Params(1.0f, 1));
    ASSERT_EQ(r.result, WhiteRunResult::Done);
    const auto& f = r.wpv;
    ASSERT_EQ(f.size(), size_t(1078 + 4 * 3));
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(LoadLeU32(&f[2]), 1090u);
    EXPECT_EQ(LoadLeU32(&f[6]), 0u);
    EXPECT_EQ(LoadLeU32(&f[10]), 1078u);
    EXPECT_EQ(LoadLeU32(&f[14]), 40u);
    EXPECT_EQ(LoadLeI32(&f[18]), 2);
    EXPECT_EQ(LoadLeI32(&f[22]), 3); // lines 0, 2 and 4
    EXPECT_EQ(f[26] | f[27] << 8, 1);
    EXPECT_EQ(f[28] | f[29] << 8, 8);
    EXPECT_EQ(LoadLeU32(&f[30]), 0u);
    EXPECT_EQ(LoadLeU32(&f[34]), 12u);
    EXPECT_EQ(LoadLeI32(&f[38]), 7085);
    EXPECT_EQ(LoadLeI32(&f[42]), 7085);
    EXPECT_EQ(LoadLeU32(&f[46]), 0u);
    EXPECT_EQ(LoadLeU32(&f[50]), 0u);
    for (int i : {0, 1, 128, 255})
        EXPECT_EQ(LoadLeU32(&f[54 + size_t(i) * 4]), uint32_t(255 - i) * 0x010101u) << i;
    // First and last line: 6 a pixel (4 at the left edge); the middle line 9 (6 at the edge).
    const std::vector<uint8_t> rows(f.begin() + 1078, f.end());
    EXPECT_EQ(rows, std::vector<uint8_t>({4 + 27 * 6, 28 * 6, 0, 0, 6 + 27 * 9, 252, 0, 0, 4 + 27 * 6, 28 * 6, 0, 0}));
}

TEST(WhitePreview, StepIsAtLeastOneAndTheHeaderCountsTheRowsWritten)
{
    const struct
    {
        int xDpi, yDpi, height, step, rows;
    } cases[] = {
        {720, 720, 100, 28, 4},    // a last partial step adds a row
        {720, 360, 28, 14, 2},     // exact
        {720 * 29, 720, 5, 1, 5},  // 28 x 720 / 20,880 is 0
        {1440 * 30, 360, 3, 1, 3}, // far wider than tall
        {0, 720, 2, 1, 2},         // no X resolution
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WhitePreviewStep(c.xDpi, c.yDpi), c.step) << c.xDpi << "/" << c.yDpi;
        CPictureLines pic(8, c.height, 1, 1, c.xDpi, c.yDpi);
        const WhiteRun r = Generate(pic, Params(1.0f, 2));
        ASSERT_EQ(r.result, WhiteRunResult::Done);
        EXPECT_EQ(LoadLeI32(&r.wpv[22]), c.rows);
        EXPECT_EQ(r.wpv.size(), size_t(1078 + 4 * c.rows));
        EXPECT_EQ(LoadLeU32(&r.wpv[2]), uint32_t(r.wpv.size()));
    }
}

TEST(WhiteParams, StartCorrections)
{
    const struct
    {
        uint32_t mode;
        bool binary, planeOption, randomFill;
        bool planeOptionAfter, randomFillAfter;
    } cases[] = {
        {0, true, false, true, false, false}, {0, false, true, true, false, true},  {2, false, true, true, true, false},
        {2, true, true, false, true, false},  {1, false, false, true, false, true},
    };
    for (const auto& c : cases) {
        WhiteLayerParams p;
        p.nMode = c.mode;
        p.bBinary = c.binary;
        p.bPlaneOption = c.planeOption;
        p.bRandomFill = c.randomFill;
        CorrectWhiteParams(p);
        EXPECT_EQ(p.bPlaneOption, c.planeOptionAfter);
        EXPECT_EQ(p.bRandomFill, c.randomFillAfter);
    }
}

TEST(WhiteParams, ColourChannelsAreTheColoursLessTheSpotColours)
{
    auto p = std::make_unique<tag_PRINT_PARAM>();
    p->nColours = 6;
    p->nSpotColours = 2;
    EXPECT_EQ(WhiteColourChannels(*p), 4);
    // With them, a six-plane file selects plane 4 (the plane option off), plane 5 with it.
    CPictureLines pic(1, 3, 6, 1);
    pic.Draw(4, {"........", "...#....", "........"});
    pic.Draw(5, {"........", "......#.", "........"});
    for (bool option : {false, true}) {
        auto params = Params(1.0f, 1, 2);
        params.nColourChannels = WhiteColourChannels(*p);
        params.bPlaneOption = option;
        const WhiteRun r = Generate(pic, params);
        EXPECT_EQ(BitRow(r.wbg, 1, 1, 0)[0], option ? 0x17 : 0x38) << option;
    }
}

class WhiteFiles : public ::testing::Test
{
  public:
    kernel_test::ScratchDir scratch;
    std::string printFile = scratch / "job.prt";

    static std::vector<uint8_t> Bytes(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // The names in the scratch folder.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(scratch.Path()))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(WhiteFiles, WhiteDataSourceReadsTheLayerTopDownAndBottomUp)
{
    constexpr int kB = 3, kH = 7;
    CPictureLines pic(kB, kH, 2, 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kB * 8; ++x)
            if ((x * 7 + y * 3) % 5 < 2) pic.SetBit(x % 2, y, x);
    const auto params = Params(1.3f, 1);
    const WhiteRun expected = Generate(pic, params);
    ASSERT_EQ(WriteWhiteLayerFiles(printFile, pic, params, 1, nullptr, {}), WhiteRunResult::Done);
    ASSERT_TRUE(WaitForWhiteLayerFiles(printFile));
    ASSERT_EQ(Bytes(printFile + ".wbg"), expected.wbg);
    ASSERT_EQ(Bytes(printFile + ".wpv"), expected.wpv);

    for (unsigned mode : {1u, 5u}) {
        CWhiteDataSrc reader;
        ASSERT_TRUE(reader.Open(printFile.c_str(), kB, mode));
        EXPECT_EQ(reader.Lines(), kH);
        for (int line = 0; line < kH; ++line) {
            // A bottom-up image reads its lines from the end: line 0 is the file's last line.
            const int fileLine = mode == 5 ? kH - 1 - line : line;
            std::vector<uint8_t> got(9 * kB);
            ASSERT_TRUE(reader.ReadLine(got.data(), line));
            const auto at = expected.wbg.begin() + 16 + long(fileLine) * 9 * kB;
            EXPECT_EQ(got, std::vector<uint8_t>(at, at + 9 * kB)) << "mode " << mode << " line " << line;
        }
    }
}

TEST_F(WhiteFiles, ALayerOfLongZeroStretchesIsWrittenByteForByte)
{
    // Ink on a few lines in the middle of a wide image: the layer's other lines are zero for many file blocks,
    // the end of the file among them, and the lines with ink start and end inside blocks.
    constexpr int kB = 1000, kH = 24;
    CPictureLines pic(kB, kH, 1, 1);
    for (int y = 9; y < 12; ++y)
        for (int x = 3000; x < 5000; ++x)
            pic.SetBit(0, y, x);
    const auto params = Params(1.0f, 1);
    const WhiteRun expected = Generate(pic, params);
    ASSERT_TRUE(std::any_of(expected.wbg.begin() + 16, expected.wbg.end(), [](uint8_t b) { return b != 0; }));
    ASSERT_EQ(expected.wbg.back(), 0);
    ASSERT_EQ(WriteWhiteLayerFiles(printFile, pic, params, 1, nullptr, {}), WhiteRunResult::Done);
    ASSERT_TRUE(WaitForWhiteLayerFiles(printFile));
    EXPECT_EQ(Bytes(printFile + ".wbg"), expected.wbg);
    EXPECT_EQ(Bytes(printFile + ".wpv"), expected.wpv);
}

// The layer is made when the run returns; it takes its name once it is on the disk, so whoever finds it by its name
// finds it whole, before the wait for it as after. Layers of one file made one after the other end as the last.
TEST_F(WhiteFiles, ALayerTakesItsNameWholeAfterTheRunAndTheLastMadeStays)
{
    auto pic = LargePicture();
    const auto first = Params(1.0f, 1), second = Params(1.0f, 3);
    const WhiteRun one = Generate(*pic, first), two = Generate(*pic, second);
    ASSERT_NE(one.wbg, two.wbg);
    ASSERT_EQ(WriteWhiteLayerFiles(printFile, *pic, first, 1, nullptr, {}), WhiteRunResult::Done);
    EXPECT_EQ(Bytes(printFile + ".wpv"), one.wpv); // the preview is in its place at once
    if (std::filesystem::exists(printFile + ".wbg")) {
        EXPECT_TRUE(Bytes(printFile + ".wbg") == one.wbg);
    }
    ASSERT_EQ(WriteWhiteLayerFiles(printFile, *pic, second, 1, nullptr, {}), WhiteRunResult::Done);
    const std::vector<uint8_t> seen = Bytes(printFile + ".wbg");
    EXPECT_TRUE(seen == one.wbg || seen == two.wbg);
    ASSERT_TRUE(WaitForWhiteLayerFiles(printFile));
    EXPECT_TRUE(Bytes(printFile + ".wbg") == two.wbg);
    EXPECT_EQ(Bytes(printFile + ".wpv"), two.wpv);
    EXPECT_EQ(Entries().size(), 2u);                            // the two files, no temporary left
    EXPECT_TRUE(WaitForWhiteLayerFiles(scratch / "other.prt")); // nothing on its way: at once
}

TEST_F(WhiteFiles, StoppedRunLeavesNeitherFile)
{
    // A small layer, and a large one whose first blocks the writer has written when the stop comes.
    CPictureLines small(4, 50, 1, 1);
    auto large = LargePicture();
    for (const std::pair<CPictureLines*, int>& run : {std::pair{&small, 10}, std::pair{large.get(), 700}}) {
        CPictureLines* pic = run.first;
        const int stopLine = run.second;
        SCOPED_TRACE(stopLine);
        std::atomic<bool> stop{false};
        pic->onRead = [&](int line) {
            if (line == stopLine) stop = true;
        };
        EXPECT_EQ(WriteWhiteLayerFiles(printFile, *pic, Params(1.0f, 2), 1, &stop, {}), WhiteRunResult::Stopped);
        EXPECT_LE(pic->linesRead.load(), stopLine + 2);
        EXPECT_TRUE(Entries().empty()) << Entries().front();
    }
}

TEST_F(WhiteFiles, ALayerOfManyBlocksIsWrittenByteForByteWithItsHoles)
{
    auto pic = LargePicture();
    const auto params = Params(1.0f, 1);
    const WhiteRun expected = Generate(*pic, params);
    ASSERT_EQ(WriteWhiteLayerFiles(printFile, *pic, params, 1, nullptr, {}), WhiteRunResult::Done);
    ASSERT_TRUE(WaitForWhiteLayerFiles(printFile));
    EXPECT_TRUE(Bytes(printFile + ".wbg") == expected.wbg);
    EXPECT_EQ(Bytes(printFile + ".wpv"), expected.wpv);
    // The 98 lines inside the blank stretch have layers of zeros, 882,000 bytes: at least 200 whole 4,096-byte
    // blocks of the file are holes where the file system keeps holes (st_blocks counts 512-byte units).
    struct stat st;
    ASSERT_EQ(::stat((printFile + ".wbg").c_str(), &st), 0);
    if (uint64_t(st.st_blocks) * 512 >= expected.wbg.size())
        GTEST_SKIP() << "this file system stores the zeros: no holes to check";
    EXPECT_LE(uint64_t(st.st_blocks) * 512 + 200 * 4096, expected.wbg.size());
}

TEST_F(WhiteFiles, AFailedWriteLeavesNeitherFile)
{
    // The file size limit fails the layer's writes past its first MiB (the layer is 9 MB).
    auto pic = LargePicture();
    WhiteRunResult result;
    {
        kernel_test::FileSizeLimit limit(1 << 20);
        if (!limit.Lowered()) GTEST_SKIP() << "the file size limit cannot be lowered here";
        result = WriteWhiteLayerFiles(printFile, *pic, Params(1.0f, 1), 1, nullptr, {});
    }
    EXPECT_EQ(result, WhiteRunResult::WriteFailed);
    EXPECT_LT(pic->linesRead.load(), pic->Info().nHeight / 2);
    EXPECT_TRUE(Entries().empty()) << Entries().front();
}

} // namespace
