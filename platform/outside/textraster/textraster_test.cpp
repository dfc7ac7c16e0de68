/*
 * Tests the text rasteriser by drawing into zeroed buffers of 1 bit per pixel and scanning every
 * pixel with Ink. Each test then checks where the ink landed: inside a box, after a start point,
 * or in a shape taller than it is wide for turned text. Every test skips when the face resolves to
 * no font file or no rasteriser, so the results depend on the fonts of the machine.
 */
#include "platform/outside/textraster/textraster.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/log.h"

// The font configuration library keeps parts of its configuration, read once a process, until the end.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads this list at start-up and ignores any leak whose stack passes through
    // the named library.
    return "leak:libfontconfig.so\n";
}

namespace {

// Pixels are packed most significant bit first: pixel x of row y is in byte x/8 of that row, at
// bit 7 - x%8. For x = 10 that is byte 1, mask 0x20. The size_t casts keep the row offset out of
// int arithmetic.
bool Ink(const std::vector<uint8_t>& bits, int stride, int x, int y)
{
    return (bits[size_t(y) * size_t(stride) + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

TEST(TextRaster, FacesResolveToTheDefaultWhenEmptyOrUnknown)
{
    CLogCapture log;
    const std::string arial = ResolveFontFile("Arial");
    // An empty result is taken to mean no font at all. Otherwise both the empty name and an
    // unknown name must fall back to that same file.
    if (arial.empty()) GTEST_SKIP() << "no font is installed on this machine";
    EXPECT_EQ(ResolveFontFile(""), arial);
    EXPECT_EQ(ResolveFontFile("No Such Face 7f3a"), arial);
}

TEST(TextRaster, EveryInkPixelInsideItsBox)
{
    CLogCapture log;
    std::unique_ptr<ITextRaster> text = MakeFontTextRaster("Arial");
    if (!text) GTEST_SKIP() << "no font is installed on this machine";
    struct Case
    {
        const char* text;
        TextBox box;
        int width, height;
        bool turned;
    } cases[] = {
        {"Ag", {10, 5, 40, 30}, 0, 20, false},
        {"W", {3, 3, 12, 12}, 0, 40, false}, // larger than its box: cut at the box
        {"Ag", {20, 8, 50, 70}, 0, 20, true},
        {"8", {60, 0, 95, 39}, 12, 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 128 pixels at 8 per byte make 16 bytes a row, so the buffer holds 1280 bytes.
        const int width = 128, height = 80, stride = width / 8;
        std::vector<uint8_t> bits(size_t(stride) * height, 0);
        ASSERT_TRUE(text->Draw({bits.data(), stride, width, height}, c.box, c.text, c.width, c.height, c.turned));
        int inside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!Ink(bits, stride, x, y)) continue;
                // The box's right and bottom edges count as inside, so {10, 5, 40, 30} admits x
                // from 10 to 40 and y from 5 to 30.
                EXPECT_TRUE(x >= c.box.left && x <= c.box.right && y >= c.box.top && y <= c.box.bottom)
                    << x << "," << y;
                ++inside;
            }
        // A draw that reports success but inks nothing would pass the bounds check above, so at
        // least 11 inked pixels are required.
        EXPECT_GT(inside, 10);
    }
}

TEST(TextRaster, DrawAtStartsAtThePoint)
{
    CLogCapture log;
    std::unique_ptr<ITextRaster> text = MakeFontTextRaster("Arial");
    if (!text) GTEST_SKIP() << "no font is installed on this machine";
    const int width = 128, height = 64, stride = width / 8;
    std::vector<uint8_t> bits(size_t(stride) * height, 0);
    ASSERT_TRUE(text->DrawAt({bits.data(), stride, width, height}, 40, 10, "+1cm", 0, 16, false));
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (Ink(bits, stride, x, y)) {
                EXPECT_GE(x, 40);
                EXPECT_GE(y, 10);
                // Ink may not start left of x = 40 or above y = 10, and must stay in rows 10 to
                // 33.
                EXPECT_LT(y, 10 + 24);
                ++count;
            }
    EXPECT_GT(count, 10);
}

TEST(TextRaster, TurnedTextIsTallerThanWide)
{
    CLogCapture log;
    std::unique_ptr<ITextRaster> text = MakeFontTextRaster("Arial");
    if (!text) GTEST_SKIP() << "no font is installed on this machine";
    const int width = 64, height = 128, stride = width / 8;
    std::vector<uint8_t> bits(size_t(stride) * height, 0);
    ASSERT_TRUE(text->Draw({bits.data(), stride, width, height}, {0, 0, 63, 127}, "MMMM", 0, 16, true));
    int minX = width, maxX = -1, minY = height, maxY = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (Ink(bits, stride, x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // maxX is still -1 when nothing was inked; the extents below are compared only after some ink
    // was found.
    ASSERT_GE(maxX, 0);
    // "MMMM" is much wider than tall when upright, so its vertical spread can exceed twice its
    // horizontal spread only when the text runs down the y axis.
    EXPECT_GT(maxY - minY, 2 * (maxX - minX));
}

} // namespace
