#include "jobdriver/adjust/rip_draw_tool.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "jobdriver/adjust/testing/pattern_fixture.h"
#include "platform/outside/textraster/textraster.h"

namespace {

using Pixels = std::set<std::pair<int, int>>; // (x, y)

struct Canvas
{
    int width;
    int height;
    std::vector<uint8_t> bits;
    Canvas(int w, int h) : width(w), height(h), bits(size_t(w / 8) * size_t(h), 0) {}
    bool Get(int x, int y) const { return (bits[size_t(y) * size_t(width / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1; }
    Pixels Set() const
    {
        Pixels out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Get(x, y)) out.insert({x, y});
        return out;
    }
};

TEST(RipDrawToolTest, BitRunsRepeatWithinTheSpanAndStayInTheRow)
{
    struct Case
    {
        int rowPixels, start, span, period, run;
        std::vector<int> set;
    };
    const Case cases[] = {
        {32, 10, 16, 4, 2, {10, 11, 14, 15, 18, 19, 22, 23}},
        {32, -1, 16, 4, 2, {}},                     // a negative start draws nothing
        {16, 10, 16, 4, 2, {10, 11, 14, 15}},       // runs past the row's end are cut
        {32, 0, 1, 8, 8, {0, 1, 2, 3, 4, 5, 6, 7}}, // one run of eight
        {32, 3, 0, 4, 2, {}},                       // an empty span
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> row(8, 0); // wider than rowPixels: nothing may land past it
        CRipDrawTool::SetBitRuns(row.data(), c.rowPixels, c.start, c.span, c.period, c.run);
        std::vector<int> got;
        for (int x = 0; x < 64; ++x)
            if ((row[size_t(x / 8)] >> (7 - x % 8)) & 1) got.push_back(x);
        EXPECT_EQ(got, c.set) << "start " << c.start << " span " << c.span << " row " << c.rowPixels;
    }
}

TEST(RipDrawToolTest, StraightLinesKeepTheirEndPointRules)
{
    {
        // Steep: one pixel a row, both ends included, x moving monotonically from 820 to 840.
        Canvas canvas(1024, 40);
        CRipDrawTool::DrawLine(canvas.bits.data(), canvas.width, canvas.height, {820, 30}, {840, 2});
        const Pixels set = canvas.Set();
        ASSERT_EQ(set.size(), 29u);
        int lastX = 0;
        for (int y = 30; y >= 2; --y) {
            int count = 0, at = -1;
            for (int x = 0; x < canvas.width; ++x)
                if (canvas.Get(x, y)) ++count, at = x;
            ASSERT_EQ(count, 1) << "row " << y;
            EXPECT_GE(at, lastX);
            lastX = at;
        }
        EXPECT_TRUE(canvas.Get(820, 30));
        EXPECT_TRUE(canvas.Get(840, 2));
    }
    struct Case
    {
        RipPoint from, to;
        Pixels expected;
    };
    auto row = [](int x0, int x1, int y) {
        Pixels p;
        for (int x = x0; x <= x1; ++x)
            p.insert({x, y});
        return p;
    };
    auto column = [](int x, int y0, int y1) {
        Pixels p;
        for (int y = y0; y <= y1; ++y)
            p.insert({x, y});
        return p;
    };
    const Case cases[] = {
        {{40, 2}, {1640, 2}, row(40, 1639, 2)}, // flat: the end column is left out
        {{1640, 2}, {40, 2}, row(41, 1640, 2)}, // drawn backwards the start stays, the end goes
        {{5, 1}, {5, 6}, column(5, 1, 6)},      // vertical: both ends
        {{5, 6}, {5, 1}, column(5, 1, 6)},
        {{7, 7}, {7, 7}, {}},                               // one point: nothing
        {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, // slope 1 counts as flat
        {{2000, 3}, {2100, 3}, {}},                         // wholly outside: nothing written
        {{1660, 3}, {1700, 3}, row(1660, 1663, 3)},         // cut at the canvas edge
    };
    for (const Case& c : cases) {
        Canvas canvas(1664, 8);
        CRipDrawTool::DrawLine(canvas.bits.data(), canvas.width, canvas.height, c.from, c.to);
        Pixels expected;
        for (auto p : c.expected)
            if (p.first < canvas.width) expected.insert(p);
        EXPECT_EQ(canvas.Set(), expected) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
    {
        // Rows of 1661 pixels are 207 whole bytes: the pixels of the partial byte are not the row's, and nothing
        // spills into the next row.
        const int width = 1661, height = 2;
        std::vector<uint8_t> bits(size_t(width / 8) * height, 0);
        CRipDrawTool::DrawLine(bits.data(), width, height, {1650, 0}, {1661, 0});
        std::vector<uint8_t> expected(bits.size(), 0);
        expected[206] = 0x3F; // pixels 1650 .. 1655
        EXPECT_EQ(bits, expected);
    }
}

TEST(RipDrawToolTest, RectangleOutlineIsClosedAndInclusive)
{
    Canvas canvas(2400, 64);
    CRipDrawTool::DrawRect(canvas.bits.data(), canvas.width, canvas.height, {50, 4, 2250, 60});
    Pixels expected;
    for (int y = 4; y <= 60; ++y)
        expected.insert({50, y}), expected.insert({2250, y});
    for (int x = 50; x <= 2250; ++x)
        expected.insert({x, 4}), expected.insert({x, 60});
    EXPECT_EQ(canvas.Set(), expected);
}

TEST(RipDrawToolTest, DottedLinesStepAndStopBeforeTheirEnd)
{
    Canvas canvas(32, 24);
    CRipDrawTool::DrawHDotLine(canvas.bits.data(), canvas.width, canvas.height, {3, 2}, 18, 5);
    CRipDrawTool::DrawVDotLine(canvas.bits.data(), canvas.width, canvas.height, {30, 1}, 40, 10);
    CRipDrawTool::DrawHDotLine(canvas.bits.data(), canvas.width, canvas.height, {3, 5}, 18, 0); // no step: nothing
    EXPECT_EQ(canvas.Set(), (Pixels{{3, 2}, {8, 2}, {13, 2}, {30, 1}, {30, 11}, {30, 21}}));
}

// Text through a rasteriser: the turned text lies wholly left of x and above y; black clears.
TEST(RipDrawToolTest, TurnedTextWithStubGlyphsSetsAndClears)
{
    CStubTextRaster stub;
    CRipDrawTool tool(&stub);
    Canvas canvas(256, 64);
    ASSERT_TRUE(tool.DrawString(canvas.bits.data(), canvas.width, canvas.height, 100, 40, "12", 24, 1.0f, 0, -1800));
    const Pixels set = canvas.Set();
    ASSERT_FALSE(set.empty());
    for (auto [x, y] : set) {
        EXPECT_LT(x, 100);
        EXPECT_LT(y, 40);
    }
    // The stub's block of the first character starts at the reference point: turned, it ends there.
    EXPECT_TRUE(canvas.Get(99, 39));
    // Heights above 16 pass a width from the factor; small heights the face's own.
    ASSERT_EQ(stub.calls.size(), 1u);
    EXPECT_GT(stub.calls[0].pixelWidth, 0);
    ASSERT_TRUE(tool.DrawString(canvas.bits.data(), canvas.width, canvas.height, 200, 40, "1", 16, 1.0f, 0, -1800));
    EXPECT_EQ(stub.calls.back().pixelWidth, 0);

    // Black over a filled area leaves the glyphs as gaps, and only them.
    Canvas filled(256, 64);
    std::fill(filled.bits.begin(), filled.bits.end(), uint8_t(0xFF));
    ASSERT_TRUE(tool.DrawString(filled.bits.data(), filled.width, filled.height, 100, 40, "12", 24, 1.0f, 1, -1800));
    Pixels cleared;
    for (int y = 0; y < filled.height; ++y)
        for (int x = 0; x < filled.width; ++x)
            if (!filled.Get(x, y)) cleared.insert({x, y});
    EXPECT_EQ(cleared, set);

    // Text reaching past the canvas is cut at its edges.
    Canvas small(32, 8);
    ASSERT_TRUE(tool.DrawString(small.bits.data(), small.width, small.height, 4, 4, "88888", 48, 1.3f, 0, -1800));
    EXPECT_TRUE(small.Get(0, 0));
    EXPECT_FALSE(small.Get(4, 4));
}

// The real face: the turned text box lies left of x and above y, upside down, and black clears its pixels.
TEST(RipDrawToolTest, TurnedTextOnTheArialMetricFace)
{
    const std::string file = ResolveFontFile("Arial");
    if (file.find("Liberation") == std::string::npos)
        GTEST_SKIP() << "the Arial-metric face (fonts-liberation2) is not installed; found '" << file << "'";
    CRipDrawTool tool;
    const int x = 300, y = 120, height = 48;
    Canvas canvas(512, 192);
    ASSERT_TRUE(tool.DrawString(canvas.bits.data(), canvas.width, canvas.height, x, y, "T", height, 1.0f, 0, -1800));
    const Pixels set = canvas.Set();
    ASSERT_FALSE(set.empty());
    int minX = x, minY = y, maxY = 0;
    for (auto [px, py] : set) {
        EXPECT_LT(px, x);
        EXPECT_LT(py, y);
        EXPECT_GT(px, x - 3 * height) << "outside the text box";
        EXPECT_GE(py, y - height - 2) << "outside the text box";
        minX = std::min(minX, px), minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    // A capital's ink is well over half the cell high.
    EXPECT_GT(maxY - minY, height / 2);
    // Upside down: the bar of the "T" is its widest row and lies at the bottom of the ink.
    int widestRow = -1, widest = 0;
    for (int py = minY; py <= maxY; ++py) {
        int count = 0;
        for (int px = 0; px < canvas.width; ++px)
            count += canvas.Get(px, py);
        if (count > widest) widest = count, widestRow = py;
    }
    EXPECT_GT(widestRow, (minY + maxY) / 2);
    // The wider the factor, the wider the text.
    Canvas narrow(512, 192);
    ASSERT_TRUE(tool.DrawString(narrow.bits.data(), narrow.width, narrow.height, x, y, "T", height, 0.3f, 0, -1800));
    int narrowMinX = x;
    for (auto [px, py] : narrow.Set())
        narrowMinX = std::min(narrowMinX, px);
    EXPECT_GT(narrowMinX, minX);

    // Black over a filled area clears exactly the glyph's pixels.
    Canvas filled(512, 192);
    std::fill(filled.bits.begin(), filled.bits.end(), uint8_t(0xFF));
    ASSERT_TRUE(tool.DrawString(filled.bits.data(), filled.width, filled.height, x, y, "T", height, 1.0f, 1, -1800));
    Pixels cleared;
    for (int py = 0; py < filled.height; ++py)
        for (int px = 0; px < filled.width; ++px)
            if (!filled.Get(px, py)) cleared.insert({px, py});
    EXPECT_EQ(cleared, set);
}

} // namespace
