#include "passproc/imaging/ink_count.h"
#include "passproc/imaging/white_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/white_layer_file.h"
#include "platform/kernel/testing/cpu_limit.h"

namespace {

// Each level of the CPU feature gate, the machine's own and those below it through the test-only limit; a level
// the machine lacks is skipped with what it lacks.
class ImageKernelsAtEachCpuLevel : public ::testing::TestWithParam<CpuLevel>
{
  protected:
    void SetUp() override
    {
        const std::string skip = CpuLevelSkipReason(GetParam());
        if (!skip.empty()) GTEST_SKIP() << skip;
        LimitCpuLevel(GetParam());
    }
    void TearDown() override { LimitCpuLevel(kTopCpuLevel); }
};

INSTANTIATE_TEST_SUITE_P(Levels, ImageKernelsAtEachCpuLevel, ::testing::ValuesIn(kEveryCpuLevel),
                         [](const ::testing::TestParamInfo<CpuLevel>& param) { return CpuLevelTestName(param.param); });

// Bit x of a row, most significant bit first.
bool WhiteRowBit(const uint8_t* row, size_t x)
{
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

TEST_P(ImageKernelsAtEachCpuLevel, InkCountsEachPixelAsThePlainReadingDoes)
{
    // Random bytes, lines whose whole bytes end inside and outside a 64-byte block, and widths that stop inside
    // a byte: the counts equal reading every pixel at bit offset x x bpp.
    const struct
    {
        int bytesPerLine, bpp, width;
    } shapes[] = {{200, 2, 797}, {131, 2, 524}, {64, 1, 509}, {71, 1, 568}, {97, 4, 193}, {45, 8, 45}, {40, 3, 100}};
    std::mt19937 random(3);
    for (const auto& s : shapes) {
        const unsigned mask = (1u << s.bpp) - 1;
        constexpr int kLines = 9;
        std::vector<uint8_t> lines(size_t(s.bytesPerLine) * kLines);
        for (uint8_t& b : lines)
            b = uint8_t(random() >> 7);
        std::vector<uint64_t> expected(256, 0);
        for (int y = 0; y < kLines; ++y)
            for (int x = 0; x < s.width; ++x) {
                const int offset = x * s.bpp;
                ++expected[(lines[size_t(y) * size_t(s.bytesPerLine) + size_t(offset / 8)] >> (offset % 8)) & mask];
            }
        const CInkPlaneCounter counter(s.bpp, mask, s.width);
        std::vector<uint64_t> byteCounts(CInkPlaneCounter::kTableWords, 0);
        std::vector<uint64_t> counts(256, 0);
        for (int y = 0; y < kLines; ++y)
            counter.Count(lines.data() + size_t(y) * size_t(s.bytesPerLine), byteCounts.data(), counts.data());
        counter.Spread(byteCounts.data(), kLines, counts.data());
        EXPECT_EQ(counts, expected) << s.bytesPerLine << " bytes, " << s.bpp << " bits";
    }
}

TEST_P(ImageKernelsAtEachCpuLevel, WhiteBitsGiveThePixelByPixelCountsRowsAndPreview)
{
    // One plane of random lines 75 bytes wide (inside a word, past the first vector of words): each pixel's count
    // of set pixels among it and its two neighbours, the bit-rows of a stepwise rule over the 3 x 3 count of every
    // pixel (coverage 100 a set pixel), and the preview sums of groups of 28 pixels.
    constexpr size_t kBytes = 75, kPixels = kBytes * 8;
    std::mt19937 random(11);
    std::vector<uint8_t> lines[3];
    for (auto& line : lines) {
        line.resize(kBytes);
        for (uint8_t& b : line)
            b = uint8_t(random() & random());
    }
    const size_t words = white_bits::WordsOf(kBytes);
    std::vector<uint64_t> scratch(words + 2), counts[3];
    for (int r = 0; r < 3; ++r) {
        counts[r].assign(2 * words, 0);
        white_bits::RowCounts(lines[r].data(), kBytes, scratch.data(), counts[r].data());
    }
    auto rowCount = [&](int r, size_t x) {
        int n = 0;
        for (long d = -1; d <= 1; ++d) {
            const long at = long(x) + d;
            if (at >= 0 && at < long(kPixels)) n += WhiteRowBit(lines[r].data(), size_t(at));
        }
        return n;
    };
    // The counts as words of the low bit, then words of the high bit; pixel 8j + q of a word at bit 8j + 7 - q.
    for (int r = 0; r < 3; ++r)
        for (size_t x = 0; x < kPixels; ++x) {
            const unsigned bit = unsigned(8 * ((x / 8) % 8) + 7 - x % 8);
            const int low = int((counts[r][x / 64] >> bit) & 1), high = int((counts[r][words + x / 64] >> bit) & 1);
            ASSERT_EQ(low + 2 * high, rowCount(r, x)) << "row " << r << " pixel " << x;
        }

    // Bit-row k set from coverage 100 x (k + 1) on; the last two rows always clear and always set.
    std::vector<white_bits::RowRule> rules(white_file::kSubLines);
    for (int k = 0; k < 7; ++k)
        rules[size_t(k)] = {white_bits::RowRule::From, uint32_t(100 * (k + 1))};
    rules[7] = {white_bits::RowRule::Clear, 0};
    rules[8] = {white_bits::RowRule::Set, 0};
    const uint64_t* slots[3] = {counts[0].data(), counts[1].data(), counts[2].data()};
    std::vector<uint8_t> rows(kBytes * white_file::kSubLines + 8, 0);
    white_bits::LineRows(slots, 1, kBytes, rules.data(), white_file::kSubLines, rows.data());
    for (size_t x = 0; x < kPixels; ++x) {
        const int coverage = 100 * (rowCount(0, x) + rowCount(1, x) + rowCount(2, x));
        for (int k = 0; k < white_file::kSubLines; ++k) {
            const bool want = k < 7 ? coverage >= 100 * (k + 1) : k == 8;
            ASSERT_EQ(WhiteRowBit(rows.data() + size_t(k) * kBytes, x), want) << "row " << k << " pixel " << x;
        }
    }

    const int groups = int(kPixels / 28);
    std::vector<uint8_t> preview(size_t(groups), 0);
    white_bits::PreviewFromRows(rows.data(), kBytes, groups, preview.data());
    for (int g = 0; g < groups; ++g) {
        int sum = 0;
        for (int k = 0; k < white_file::kSubLines; ++k)
            for (size_t x = size_t(g) * 28; x < size_t(g + 1) * 28; ++x)
                sum += WhiteRowBit(rows.data() + size_t(k) * kBytes, x);
        EXPECT_EQ(preview[size_t(g)], sum) << "group " << g;
    }
}

TEST(WhiteBits, RulesAreTakenOnlyFromLevelsThatRiseOrFallStepwise)
{
    // Levels of coverage 0..40: 0 below 10, then one more every 10 (each bit-row switches once).
    std::vector<uint8_t> levels(41);
    for (size_t v = 0; v < levels.size(); ++v)
        levels[v] = uint8_t(v / 10);
    auto rules = white_bits::RulesOf(levels.data(), 40);
    ASSERT_EQ(rules.size(), size_t(white_file::kSubLines));
    EXPECT_EQ(rules[0].kind, white_bits::RowRule::From);
    EXPECT_EQ(rules[0].coverage, 10u);
    EXPECT_EQ(rules[3].coverage, 40u);
    EXPECT_EQ(rules[4].kind, white_bits::RowRule::Clear);
    // Falling: bit-row 0 set below 40.
    std::vector<uint8_t> falling(levels.rbegin(), levels.rend());
    rules = white_bits::RulesOf(falling.data(), 40);
    EXPECT_EQ(rules[0].kind, white_bits::RowRule::Below);
    EXPECT_EQ(rules[0].coverage, 31u);
    // A level above 9, or a bit-row that switches twice: no rules.
    levels[5] = 10;
    EXPECT_TRUE(white_bits::RulesOf(levels.data(), 40).empty());
    levels[5] = 0;
    levels[25] = 0;
    EXPECT_TRUE(white_bits::RulesOf(levels.data(), 40).empty());
}

} // namespace
