// The head block of the nozzle-status pattern and the page's column count.
#include "jobdriver/adjust/internal/nozzle_status.h"

#include <gtest/gtest.h>

#include "jobdriver/adjust/testing/pattern_fixture.h"

namespace {

bool AllBytes(const std::vector<uint8_t>& block, int rb, int row, int from, int to, uint8_t value)
{
    for (int i = from; i <= to; ++i)
        if (block[size_t(row) * size_t(rb) + size_t(i)] != value) return false;
    return true;
}

// Byte columns of a row's bar: the run of 0xFF bytes after the reference marks.
std::pair<int, int> Bar(const std::vector<uint8_t>& block, int rb, int row, int from)
{
    int first = -1, last = -1;
    for (int i = from; i < rb - 20; ++i)
        if (block[size_t(row) * size_t(rb) + size_t(i)] == 0xFF) {
            if (first < 0) first = i;
            last = i;
        }
    return {first, last};
}

TEST(HeadBlock, OneBitTwoSplitsStepsEachRowsBarByEightBytes)
{
    const HeadBlockShape shape{.jets = 320, .splits = 2, .bitsPerDot = 1, .yPerRate = 360};
    ASSERT_EQ(shape.RowBytes(), 148);
    EXPECT_EQ(shape.AfterRowNumbers(), 33);
    const auto block = BuildHeadBlock(shape, nullptr);
    ASSERT_EQ(block.size(), 320u * 148u);
    // Rows outside the marker and ladder rows, so only the bar is 0xFF between the marks and the right edge.
    for (int r : {0, 1, 7, 8, 319}) {
        EXPECT_EQ(Bar(block, 148, r, 58), std::make_pair(58 + 8 * (r % 8), 58 + 8 * (r % 8) + 7)) << "row " << r;
        EXPECT_TRUE(AllBytes(block, 148, r, 128, 137, 0xFF)) << "row " << r;
        EXPECT_TRUE(AllBytes(block, 148, r, 10, 24, 0x33)) << "row " << r;
        EXPECT_EQ(block[size_t(r) * 148 + 29 + r % 2], 0x01) << "row " << r;
    }
}

TEST(HeadBlock, TwoBitsFourSplitsTakeFourMarksAndTheirOverlapColumn)
{
    for (double yPerRate : {300.0, 600.0}) {
        const HeadBlockShape shape{.jets = 320, .splits = 4, .bitsPerDot = 2, .yPerRate = yPerRate};
        EXPECT_EQ(shape.MarksPerRow(), 4);
        EXPECT_EQ(shape.OverlapMarks(), 82);
        const int rb = shape.RowBytes();
        EXPECT_EQ(rb, 256);
        const auto block = BuildHeadBlock(shape, nullptr);
        // x1 = 76 + 4 * 16 + 1 = 141; bars of (256 - 141 - 20) / 8 = 11 bytes.
        EXPECT_EQ(Bar(block, rb, 3, 141), std::make_pair(141 + 33, 141 + 33 + 10));
        // The middle marker row: bytes x2, x2 + 2 .. x2 + 7 and x2 + 9 (x2 = 98), q = 32: row 32 + 16.
        EXPECT_TRUE(AllBytes(block, rb, 48, 98, 98, 0xFF));
        EXPECT_TRUE(AllBytes(block, rb, 48, 100, 105, 0xFF));
        EXPECT_EQ(block[48 * size_t(rb) + 99], 0);
        EXPECT_TRUE(AllBytes(block, rb, 48, 107, 107, 0xFF));
    }
}

struct ColumnCase
{
    const char* what;
    unsigned colours, groups, spot;
    std::vector<std::pair<int, int>> missing; // (colour, group) without a channel
    int yOffsetStep;                          // head Y offset of group g: g * step (all colours)
    int columns;
    bool separate;
};

TEST(PageColumns, CountsColumnsWithAndWithoutSpotColours)
{
    const ColumnCase cases[] = {
        {"one group, all heads", 4, 1, 0, {}, 0, 4, false},
        {"one group, one head missing", 4, 1, 0, {{3, 0}}, 0, 3, false},
        {"two groups, one missing in one group only", 4, 2, 0, {{3, 1}}, 48 * 400, 4, false},
        {"two groups, one missing in both", 4, 2, 0, {{3, 0}, {3, 1}}, 48 * 400, 3, false},
        {"two groups stacked close: the second grows its column", 2, 2, 0, {}, 48, 4, false},
        // Spot colour 3 far from the others: its own band, max(C - spot, spot * G) columns.
        {"separate spot band", 4, 2, 1, {}, 48 * 400, 3, true},
    };
    for (const ColumnCase& c : cases) {
        auto p = MakeParam({.colours = c.colours, .groups = c.groups, .splits = 1, .jets = 320});
        p->nSpotColours = c.spot;
        for (unsigned col = 0; col < c.colours; ++col)
            for (unsigned g = 0; g < c.groups; ++g)
                p->nHeadYOffset[col][g] = int(g) * c.yOffsetStep;
        if (c.spot)
            for (unsigned g = 0; g < c.groups; ++g)
                p->nHeadYOffset[c.colours - 1][g] = 48 * 10000 + int(g) * 48 * 400;
        for (auto [col, g] : c.missing)
            p->dwChannelMap[col][g][0] = 256;
        const PageColumns n = CountPageColumns(*p);
        EXPECT_EQ(n.columns, c.columns) << c.what;
        EXPECT_EQ(n.separateSpotBand, c.separate) << c.what;
    }
}

} // namespace
