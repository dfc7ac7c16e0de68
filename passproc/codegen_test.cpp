/*
 * Checks the bar code generator on small inputs. Code 128 and Code 39 pixel patterns are compared
 * with module strings built from the width tables. Further tests cover the values and check of
 * Code128Values, the tables against their symbologies, the turned layout, copying into a narrow
 * buffer, and ignored zero settings. A recorder stands in as the text raster, so text cells can be
 * checked without drawing glyphs.
 */
#include "passproc/internal/codegen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A text stand-in that records the cells it is given and draws nothing.
class CCellRecorder final : public ITextRaster
{
  public:
    // Keeps only the pointer: the vector must outlive the generator holding this recorder.
    explicit CCellRecorder(std::vector<std::pair<TextBox, std::string>>* cells) : m_cells(cells) {}
    bool Draw(const MonoRaster&, const TextBox& box, std::string_view text, int, int, bool) override
    {
        m_cells->emplace_back(box, std::string(text));
        return true;
    }
    bool DrawAt(const MonoRaster&, int, int, std::string_view, int, int, bool) override { return true; }

  private:
    std::vector<std::pair<TextBox, std::string>>* m_cells;
};

bool Mark(const CCodeGen& gen, int x, int y)
{
    // Reads pixel (x, y) most significant bit first in its byte, as SetBar writes it.
    return (gen.Bits()[size_t(y) * size_t(gen.RowBytes()) + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

// The modules of a symbol sequence as a string of '1' (bar) and '0' (space).
std::string Modules128(const std::vector<int>& values)
{
    std::string s;
    // One step past the values appends the stop, 106, with its seven elements; {104, 33, 34, 102}
    // gives 4 × 11 + 13 = 57 modules.
    for (size_t i = 0; i <= values.size(); ++i) {
        const int v = i < values.size() ? values[i] : 106;
        const uint8_t* w = CCodeGen::Code128Widths(v);
        for (int e = 0; e < (v == 106 ? 7 : 6); ++e)
            s.append(w[e], e % 2 == 0 ? '1' : '0');
    }
    return s;
}

TEST(CodeGen, Code128OfABHasTheStatedGeometry)
{
    std::vector<std::pair<TextBox, std::string>> cells;
    CCodeGen gen;
    gen.SetTextRaster(std::make_unique<CCellRecorder>(&cells));
    gen.SetLinePixelUnits(2);
    gen.SetBarHeight(40);
    std::vector<uint8_t> dst(16 * 66, 0);
    // Module 2, bar height 40, font height 16, flat, no margin: 57 modules make 114 pixels, padded
    // to 128, and 40 + 16 + 10 = 66 rows.
    ASSERT_EQ(gen.GenBarCode128("AB", dst.data(), 16, 66, 0, 0, 16, 0), 1);
    EXPECT_EQ(gen.Width(), 128);
    EXPECT_EQ(gen.Height(), 66);
    EXPECT_EQ(CCodeGen::Code128Values("AB"), (std::vector<int>{104, 33, 34, 102}));
    const std::string modules = Modules128({104, 33, 34, 102});
    ASSERT_EQ(modules.size(), 57u);
    // Rows 0 and 39 are the first and last bar rows; pixel x shows module x / 2, and pixels from
    // 114 on are padding.
    for (int y : {0, 39}) {
        for (int x = 0; x < 128; ++x) {
            const bool want = x < 114 && modules[size_t(x / 2)] == '1';
            ASSERT_EQ(Mark(gen, x, y), want) << x << "," << y;
        }
    }
    EXPECT_TRUE(Mark(gen, 113, 0));   // the stop's last bar ends the code
    EXPECT_FALSE(Mark(gen, 113, 40)); // below the bars only text
    // With a 16-byte stride and 66 rows, the copy equals the raster byte for byte.
    EXPECT_EQ(dst, std::vector<uint8_t>(gen.Bits(), gen.Bits() + dst.size()));
    // Text cells for the two characters only.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].second, "A");
    // Symbol 1 at module 2 starts at 11 × 2 × 1 + 1 = 23 and spans 22 pixels; symbol 2 starts at
    // 45.
    EXPECT_EQ(cells[0].first.left, 23);
    EXPECT_EQ(cells[0].first.right, 45);
    EXPECT_EQ(cells[0].first.top, 40);
    EXPECT_EQ(cells[0].first.bottom, 65);
    EXPECT_EQ(cells[1].first.left, 45);
}

TEST(CodeGen, Code128ValuesAndCheck)
{
    struct Case
    {
        const char* text;
        std::vector<int> values;
    } cases[] = {
        {"AB", {104, 33, 34, 102}},
        {"A\x01"
         "B",
         {104, 33, 0, 34, (104 + 33 + 0 + 34 * 3) % 103}}, // below 32: a space, adds nothing
        {"Hi!", {104, 40, 73, 1, (104 + 40 + 73 * 2 + 1 * 3) % 103}},
        {"", {104, 104 % 103}},
        // Characters are taken modulo 128.
        {"\xC1", {104, 33, (104 + 33) % 103}},
    };
    // In "Hi!" the bytes 72, 105 and 33 give 40, 73 and 1; "\xC1" (193) wraps to 65, the value of
    // 'A'.
    for (const Case& c : cases)
        EXPECT_EQ(CCodeGen::Code128Values(c.text), c.values) << c.text;
}

TEST(CodeGen, SymbolTablesFollowTheSymbologies)
{
    // Code 128: eleven modules a symbol, bars of even total width, all different; the stop 2331112.
    std::vector<std::string> seen;
    // Only 0 to 105 have six elements; the stop is checked separately with its seven.
    for (int v = 0; v < 106; ++v) {
        const uint8_t* w = CCodeGen::Code128Widths(v);
        int sum = 0;
        std::string s;
        for (int e = 0; e < 6; ++e) {
            sum += w[e];
            s += char('0' + w[e]);
        }
        EXPECT_EQ(sum, 11) << v;
        // The bars are elements 0, 2 and 4.
        EXPECT_EQ((w[0] + w[2] + w[4]) % 2, 0) << v;
        for (const std::string& other : seen)
            EXPECT_NE(s, other) << v;
        seen.push_back(s);
    }
    const uint8_t* stop = CCodeGen::Code128Widths(106);
    EXPECT_EQ(std::string({char('0' + stop[0]), char('0' + stop[1]), char('0' + stop[2]), char('0' + stop[3]),
                           char('0' + stop[4]), char('0' + stop[5]), char('0' + stop[6])}),
              "2331112");
    struct Known
    {
        int value;
        const char* widths;
    } known128[] = {{0, "212222"}, {33, "111323"}, {34, "131123"}, {102, "411131"}, {104, "211214"}};
    for (const Known& k : known128)
        for (int e = 0; e < 6; ++e)
            EXPECT_EQ(CCodeGen::Code128Widths(k.value)[e], k.widths[e] - '0') << k.value;
    // Code 39: three wide elements of nine; a few symbols by their published pattern.
    struct Known39
    {
        char c;
        const char* widths;
    } known39[] = {{'*', "121121211"}, {'A', "211112112"}, {'0', "111221211"}, {'-', "121111212"},
                   {'1', "211211112"}, {'$', "121212111"}, {' ', "122111211"}};
    for (const Known39& k : known39)
        for (int e = 0; e < 9; ++e)
            EXPECT_EQ(CCodeGen::Code39Widths(k.c)[e], k.widths[e] - '0') << k.c;
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%")) {
        int wide = 0;
        for (int e = 0; e < 9; ++e)
            wide += CCodeGen::Code39Widths(c)[e] == 2;
        EXPECT_EQ(wide, 3) << c;
    }
    // Lower case is upper-cased, every other character is the space.
    for (int e = 0; e < 9; ++e) {
        EXPECT_EQ(CCodeGen::Code39Widths('a')[e], CCodeGen::Code39Widths('A')[e]);
        // '?' is not in the table, so it takes the space's pattern.
        EXPECT_EQ(CCodeGen::Code39Widths('?')[e], CCodeGen::Code39Widths(' ')[e]);
    }
}

TEST(CodeGen, Code39OfLowerCaseText)
{
    std::vector<std::pair<TextBox, std::string>> cells;
    CCodeGen gen;
    gen.SetTextRaster(std::make_unique<CCellRecorder>(&cells));
    gen.SetVertical(0);
    gen.SetLinePixelUnits(1);
    gen.SetBarHeight(20);
    // "a-1" becomes "*A-1*": five 14-module symbols less the last gap, 68 pixels, padded to 96;
    // across 12 − 2 + 20 + 10 = 40.
    ASSERT_EQ(gen.GenBarCode39("a-1"), 1);
    EXPECT_EQ(gen.Width(), 96); // (14 x 5 - 2) = 68 pixels
    EXPECT_EQ(gen.Height(), 12 - 2 + 20 + 10);
    std::string want;
    for (char c : std::string("*A-1*")) {
        const uint8_t* w = CCodeGen::Code39Widths(c);
        for (int e = 0; e < 9; ++e)
            want.append(w[e], e % 2 == 0 ? '1' : '0');
        // Each symbol's 2-module gap: the string runs to 70, but only the first 68 pixels are
        // drawn.
        want += "00";
    }
    for (int x = 0; x < 96; ++x)
        ASSERT_EQ(Mark(gen, x, 5), x < 68 && want[size_t(x)] == '1') << x;
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0].second, "*");
    EXPECT_EQ(cells[1].second, "A");
    // Symbol 2, '-', starts at 14 × 2 + 1 = 29.
    EXPECT_EQ(cells[2].first.left, 29);
}

TEST(CodeGen, TurnedCodeRunsUpwards)
{
    std::vector<std::pair<TextBox, std::string>> cells;
    CCodeGen gen;
    gen.SetTextRaster(std::make_unique<CCellRecorder>(&cells));
    gen.SetLinePixelUnits(1);
    gen.SetBarHeight(10);
    // Turned, margin 3, bar height 10, font height 8, with a null destination, on which CopyOut
    // does nothing.
    ASSERT_EQ(gen.GenBarCode128("AB", nullptr, 0, 0, 3, 0, 8, 1), 1);
    EXPECT_EQ(gen.Height(), 60); // 57 modules and the margin, which lies across the code when turned
    EXPECT_EQ(gen.Width(), 32);  // 10 + 8 + 10 across
    const std::string modules = Modules128(CCodeGen::Code128Values("AB"));
    for (int m = 0; m < 57; ++m) {
        // Module m sits on row 59 − m, since the code runs upwards from the bottom row.
        const int row = 59 - m;
        EXPECT_EQ(Mark(gen, 3, row), modules[size_t(m)] == '1') << m;
        // Bars span columns 3 to 12, the margin then 10 pixels of bar; columns 2 and 13 stay
        // clear.
        EXPECT_EQ(Mark(gen, 12, row), modules[size_t(m)] == '1') << m;
        EXPECT_FALSE(Mark(gen, 2, row));
        EXPECT_FALSE(Mark(gen, 13, row));
    }
}

TEST(CodeGen, NarrowDestinationTakesTheStartOfEachRow)
{
    std::vector<std::pair<TextBox, std::string>> cells;
    CCodeGen gen;
    gen.SetTextRaster(std::make_unique<CCellRecorder>(&cells));
    gen.SetLinePixelUnits(2);
    gen.SetBarHeight(40);
    std::vector<uint8_t> dst(5 * 100, 0);
    dst[0] = 0x01; // ORed, not overwritten
    // A 5-byte stride is narrower than the raster's 16-byte rows, and 100 rows are more than its
    // 66.
    ASSERT_EQ(gen.GenBarCode128("AB", dst.data(), 5, 100, 0, 0, 16, 0), 1);
    for (int r = 0; r < 100; ++r)
        for (int j = 0; j < 5; ++j) {
            // Rows beyond the raster's 66 are not written and stay zero.
            const uint8_t want = r < 66 ? gen.Bits()[size_t(r) * 16 + size_t(j)] : 0;
            EXPECT_EQ(dst[size_t(r) * 5 + size_t(j)], uint8_t(want | (r == 0 && j == 0 ? 1 : 0))) << r << "/" << j;
        }
}

TEST(CodeGen, ZeroSettingsChangeNothing)
{
    std::vector<std::pair<TextBox, std::string>> cells;
    CCodeGen gen;
    gen.SetTextRaster(std::make_unique<CCellRecorder>(&cells));
    gen.SetVertical(0);
    // Module 0 and bar height 0 are ignored, so the defaults stay; font width 0 is stored as
    // given.
    gen.SetLinePixelUnits(0);
    gen.SetBarHeight(0);
    gen.SetBarFontSize(0, 16);
    ASSERT_EQ(gen.GenBarCode128("AB"), 1);
    EXPECT_EQ(gen.Height(), 200 + 16 + 10); // bar height 200
    EXPECT_EQ(gen.Width(), 128);            // module 2: 114 pixels
}

} // namespace
