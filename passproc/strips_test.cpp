#include "passproc/internal/strips.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/units.h"
#include "passproc/internal/imglinereader.h"
#include "passproc/testing/reader_fixture.h"

namespace {

std::set<std::pair<int, int>> Marks(const std::vector<uint8_t>& bits, int w, int h)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int at = y * w + x;
            if ((bits[size_t(at / 8)] >> (7 - at % 8)) & 1) out.insert({x, y});
        }
    return out;
}

TEST(Strips, LineRule)
{
    struct Case
    {
        const char* name;
        int x0, y0, x1, y1;
        std::set<std::pair<int, int>> want;
    } cases[] = {
        {"horizontal", 1, 2, 4, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"vertical", 3, 5, 3, 3, {{3, 3}, {3, 4}, {3, 5}}},
        {"shallow: the end x left out", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"steep: the end y drawn", 0, 0, 2, 6, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}}},
        {"rising diagonal", 0, 7, 3, 4, {{0, 7}, {1, 6}, {2, 5}}},
        {"clipped", -2, -2, 2, 2, {{0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bits(8, 0); // 8 x 8
        DrawBitLine(bits.data(), 8, 8, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(Marks(bits, 8, 8), c.want);
    }
}

TEST(Strips, BitRun)
{
    std::vector<uint8_t> bits(4, 0);
    SetBitRun(bits.data(), 6, 12);
    EXPECT_EQ(bits, (std::vector<uint8_t>{0x03, 0xFF, 0xC0, 0x00}));
}

TEST(Strips, ColourBarSidesAndPlaces)
{
    auto mode = MakeReaderMode(1, 254, 254);
    mode->Settings.fColourBarWidthMm = 0.4f; // width: 4 pixels at 254 dpi
    mode->Settings.fColourBarGapMm = 1.0f;   // gap: 10
    mode->Settings.fColourBarPitchMm = 0.8f; // pitch: 8
    struct Case
    {
        uint32_t flags;
        bool mirrored;
        int side;
    } cases[] = {{0x00, false, 0}, {0x10, false, 1}, {0x10, true, 0},
                 {0x00, true, 1},  {0x20, true, 2},  {0x30, false, 3}};
    for (const Case& c : cases) {
        mode->Settings.dwProcFlags = c.flags;
        const ColourBars bars = ColourBarGeometry(*mode, c.mirrored, 254, 1, 4);
        EXPECT_EQ(bars.side, c.side) << c.flags << " " << c.mirrored;
        EXPECT_EQ(bars.stripBytes, (10 + 4 * 8 + 7 + 4) / 8);
    }
    mode->Settings.dwProcFlags = 0x20;
    const ColourBars both = ColourBarGeometry(*mode, false, 254, 1, 4);
    // A line of 16 bytes whose bar area starts at byte 2 (112 bits).
    for (int channel : {0, 3, 5}) {
        SCOPED_TRACE(channel);
        std::vector<uint8_t> line(16, 0);
        DrawColourBars(both, line.data(), 16, 2, channel, 4);
        const int c = std::min(channel, 3);
        std::set<std::pair<int, int>> want;
        for (int b = 0; b < 4; ++b) {
            want.insert({16 + 8 * c + b, 0});
            want.insert({16 + 112 - (4 - c - 1) * 8 - 4 - 1 + b, 0});
        }
        EXPECT_EQ(Marks(line, 128, 1), want);
    }
    mode->Settings.fColourBarWidthMm = 0; // no width: no bars
    EXPECT_EQ(ColourBarGeometry(*mode, false, 254, 1, 4).stripBytes, 0);
}

struct DrawCall
{
    int x, y, width, height;
    std::string text;
};
std::vector<DrawCall> g_calls;

class CRecordingText final : public ITextRaster
{
  public:
    bool Draw(const MonoRaster&, const TextBox&, std::string_view, int, int, bool) override { return true; }
    bool DrawAt(const MonoRaster& raster, int x, int y, std::string_view text, int w, int h, bool) override
    {
        g_calls.push_back({x, y, w, h, std::string(text)});
        if (x < raster.width && y < raster.height) raster.bits[size_t(y) * raster.stride + x / 8] |= 0x80u >> (x % 8);
        return true;
    }
};
std::unique_ptr<ITextRaster> RecordingText(const std::string&)
{
    return std::make_unique<CRecordingText>();
}

TEST(Strips, LabelGeometryAndBitmap)
{
    auto mode = MakeReaderMode(1, 254, 254);
    mode->Settings.bCaption = 1;
    mode->Settings.nLabelHeightMm = 5; // height: 50 lines
    mode->Settings.nLabelGapMm = 2;    // gap: 20 lines
    mode->Settings.bNameLabel = 1;
    std::strcpy(mode->Settings.szCaption, "Job 7");
    std::strcpy(mode->Settings.szLabel, "AB");
    const LabelGeometry label = LabelGeometryOf(*mode, 254, 254, 1);
    EXPECT_EQ(label.lines, 50);
    EXPECT_EQ(label.charBits, 50);
    EXPECT_EQ(label.gapLines, 20);
    EXPECT_EQ(label.moduleBits, 2); // (254 + 30) / 120
    EXPECT_EQ(label.barLines, 80);
    EXPECT_EQ(label.barCodeLines, 130);

    g_calls.clear();
    // Room enough: the estimate 128 + 1.2 x 5 x 50 + 5 x 2 x 12 = 548 bits, rounded up to 576.
    LabelBitmap wide = DrawLabel(label, *mode, 1000, &RecordingText);
    EXPECT_EQ(wide.rowBytes, 72);
    EXPECT_EQ(wide.rows, 140);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].text, "Job 7");
    EXPECT_EQ(g_calls[0].x, 32 + 5 * 2 * 12);
    EXPECT_EQ(g_calls[0].height, 55);
    // The bars of the code start at bit 0 of the first row.
    EXPECT_EQ(wide.bits[0] & 0xC0, 0xC0);
    // Too little room: cut to whole 32-bit words of it.
    LabelBitmap cut = DrawLabel(label, *mode, 10, &RecordingText);
    EXPECT_EQ(cut.rowBytes, 8); // 80 - 31 bits, rounded up to 64
    mode->Settings.nLabelHeightMm = 0;
    EXPECT_FALSE(LabelGeometryOf(*mode, 254, 254, 1).On());
}

TEST(Strips, ReaderLabelPhaseFillsChannelZeroOnly)
{
    CImgLineReader reader;
    reader.SetTextRasterForTest(&RecordingText);
    auto mode = MakeReaderMode(1, 254, 254);
    mode->Settings.bCaption = 1;
    mode->Settings.nLabelHeightMm = 2; // 20 lines
    mode->Settings.nLabelGapMm = 1;    // gap 10 lines
    std::strcpy(mode->Settings.szCaption, "x");
    reader.SetSourceForTest(std::make_unique<CMemoryImage>(50, 4, 64, 254));
    const tag_TASK_IMAGE record = MakeImageRecord("memory", kOpenFile);
    const tag_PRT_IMAGE_HEAD* g = reader.Open(mode.get(), &record);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nHeight, 50 + 20 + 10);
    ASSERT_TRUE(reader.Start(0));
    ASSERT_GT(reader.HandOff(0, 120, nullptr, 0), 0);
    EXPECT_TRUE(reader.Ended());
    // Image, then the gap, then 30 label rows (20 lines + 10) of which channel 0 carries the caption's mark.
    EXPECT_EQ(LineIdAt(reader.LineAddress(49, 0, 0, 0, 0, -1)), 49);
    for (int p = 50; p < 60; ++p)
        EXPECT_EQ(LineIdAt(reader.LineAddress(p, 0, 0, 0, 0, -1)), -1) << p;
    const uint8_t* first = reader.LineAddress(60, 0, 0, 0, 0, -1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[4], 0x80); // the caption's mark at x 32
    for (int p = 60; p < 90; ++p)
        for (unsigned c = 1; c < 4; ++c) {
            const uint8_t* line = reader.LineAddress(p, c, 0, 0, 0, -1);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(line, line + 64), std::vector<uint8_t>(64, 0)) << p << "/" << c;
        }
    EXPECT_EQ(reader.LineAddress(90, 0, 0, 0, 0, -1), reader.LineAddress(1000, 0, 0, 0, 0, -1)); // past the end
}

TEST(Strips, ReaderBarsOnTheRightWhenMirrored)
{
    CImgLineReader reader;
    reader.SetShear(0.02f); // angled heads: the reader lays the bars
    auto mode = MakeReaderMode(1, 254, 254);
    mode->Settings.dwProcFlags = 0x14; // bars, side 1 (left)
    mode->Settings.bMirror = 1;        // mirrored: right
    mode->Settings.fColourBarWidthMm = 0.4f;
    mode->Settings.fColourBarGapMm = 1.0f;
    mode->Settings.fColourBarPitchMm = 0.8f;
    reader.SetSourceForTest(std::make_unique<CMemoryImage>(10, 4, 8, 254));
    const tag_TASK_IMAGE record = MakeImageRecord("memory", kOpenFile);
    ASSERT_NE(reader.Open(mode.get(), &record), nullptr);
    EXPECT_EQ(mode->Settings.dwProcFlags & 4, 0u); // laid here, not again by the processor
    // Right bars only: the image follows the angled-head margin directly.
    const int bytes = reader.SlotBytes();
    const int at0 = reader.ImageOffset();
    EXPECT_EQ(at0, 1); // (254 x 0.02 + 7) / 8 bytes of margin
    ASSERT_TRUE(reader.Start(0));
    ASSERT_GT(reader.HandOff(0, 5, nullptr, 0), 0);
    for (unsigned c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const uint8_t* line = reader.LineAddress(2, c, 0, 0, 0, -1);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line[at0], 2);              // the line's id
        EXPECT_EQ(line[at0 + 2], uint8_t(c)); // and plane
        std::set<std::pair<int, int>> bar;
        for (int x = 0; x < bytes * 8; ++x)
            if (x >= (at0 + 8) * 8 && ((line[x / 8] >> (7 - x % 8)) & 1)) bar.insert({x, 0});
        std::set<std::pair<int, int>> want;
        const int barStart = bytes * 8 - (4 - int(c) - 1) * 8 - 4 - 1;
        for (int b = 0; b < 4; ++b)
            want.insert({barStart + b, 0});
        EXPECT_EQ(bar, want);
    }
}

TEST(Strips, ScaleStripGeometry)
{
    auto mode = MakeReaderMode(1, 300, 300);
    mode->Settings.bDoublePrint = 1;
    mode->Settings.fDoublePrint[0] = 20; // raised to 38
    mode->Settings.fDoublePrint[1] = 0;  // raised to 1
    mode->Settings.fDoublePrint[2] = -3; // raised to 0
    mode->Settings.fDoublePrint[3] = 0;
    int height = 1000;
    ScaleStrip strip = ScaleStripGeometry(*mode, 300, 300, 1, &height);
    ASSERT_TRUE(strip.on);
    EXPECT_EQ(mode->Settings.fDoublePrint[0], 38.0f);
    EXPECT_EQ(mode->Settings.fDoublePrint[1], 1.0f);
    EXPECT_EQ(mode->Settings.fDoublePrint[2], 0.0f);
    EXPECT_EQ(strip.pixels, 449);
    EXPECT_EQ(strip.bytes, 60);
    EXPECT_EQ(strip.sideBytes, (12 + 449 + 7) / 8);
    EXPECT_EQ(strip.blockRows, 449);
    EXPECT_EQ(strip.topBlank, 449); // a top blank of 0 mm is still one block
    EXPECT_EQ(height, 1449);
    FinishScaleStrip(strip, *mode, 300, false, &height);
    EXPECT_EQ(strip.bottomBlank, 347); // to the next block boundary
    EXPECT_EQ(height, 1796);
    mode->Settings.bDoublePrint = 0;
    EXPECT_FALSE(ScaleStripGeometry(*mode, 300, 300, 1, &height).on);
}

TEST(Strips, ScaleBitmaps)
{
    auto mode = MakeReaderMode(1, 100, 100);
    mode->Settings.bDoublePrint = 1;
    int height = 0;
    ScaleStrip strip = ScaleStripGeometry(*mode, 100, 100, 1, &height);
    ASSERT_EQ(strip.bytes, 20);
    ASSERT_EQ(strip.blockRows, 150);
    g_calls.clear();
    CRecordingText text;
    DrawScaleBitmaps(strip, 100, 100, 1, &text);
    const int W = 160, H = 150;
    auto bit = [&](int b, int x, int y) {
        const int at = y * W + x;
        return ((strip.bitmaps[size_t(b)][size_t(at / 8)] >> (7 - at % 8)) & 1) != 0;
    };
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        for (int x = 0; x < W; ++x)
            EXPECT_TRUE(bit(b, x, 0) && bit(b, x, H - 1)) << x;
        for (int y = 0; y < H; ++y)
            EXPECT_TRUE(bit(b, 0, y) && bit(b, W - 1, y)) << y;
        // The diagonals in 0 and 1 only (slope 149 / 159: one bit a column).
        const int x = 10, y = int(149.0 / 159.0 * 10);
        EXPECT_EQ(bit(b, x, y), b < 2);
        EXPECT_EQ(bit(b, W - 1 - x, y), b < 2);
    }
    // Cross lines in 2 and 3: across at H - 11 mm, down the middle.
    const int y0 = int(H - 11 * (100 / 25.4));
    for (int b : {2, 3}) {
        EXPECT_TRUE(bit(b, 20, y0));
        EXPECT_TRUE(bit(b, W / 2, 30));
    }
    EXPECT_FALSE(bit(2, 20, y0 - 1));
    // Ruler ticks in 3: 1 cm right of the middle, from 10 mm up by 5 mm; 0.5 mm ticks below.
    const int tenMm = int(10 * 100 / 25.4);
    EXPECT_TRUE(bit(3, W / 2 + MmToDots(10, 100), tenMm - 1));
    EXPECT_FALSE(bit(2, W / 2 + MmToDots(10, 100), tenMm - 1));
    EXPECT_TRUE(bit(3, W / 2 - MmToDots(0.5, 100), tenMm + 1));
    // The dashes: complementary bytes in 0 and 1.
    const int row = H / 4 - 8;
    const uint8_t* b0 = strip.bitmaps[0].data();
    const uint8_t* b1 = strip.bitmaps[1].data();
    for (int j = 5; j < 15; ++j) {
        const bool inOne = (j & 4) == 0;
        EXPECT_EQ(b1[size_t(row * 20 + j)], inOne ? 0xFF : b1[size_t(row * 20 + j)]) << j;
        EXPECT_EQ(b0[size_t(row * 20 + j)], inOne ? b0[size_t(row * 20 + j)] : 0xFF) << j;
        EXPECT_EQ(b0[size_t((row + H / 2) * 20 + j)], inOne ? 0xFF : b0[size_t((row + H / 2) * 20 + j)]) << j;
    }
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[0].text, "+1cm");
    EXPECT_EQ(g_calls[2].text, "-1cm");
    EXPECT_EQ(g_calls[2].y, int(3 * 100 / 25.4));
}

TEST(Strips, ReaderScaleStripBesideTheImage)
{
    CImgLineReader reader;
    reader.SetTextRasterForTest(nullptr);
    auto mode = MakeReaderMode(1, 100, 100);
    mode->Settings.bDoublePrint = 1;
    mode->Settings.dwDoublePrintBits = 1; // channel 0 only
    reader.SetSourceForTest(std::make_unique<CMemoryImage>(100, 4, 8, 100));
    const tag_TASK_IMAGE record = MakeImageRecord("memory", kOpenFile);
    const tag_PRT_IMAGE_HEAD* g = reader.Open(mode.get(), &record);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nHeight, 150 + 100 + 50);
    EXPECT_EQ(g->nBytesPerLine, 8 + 2 * 20);
    // The pass takes the whole line, both strips with the image between them (a pixel a bit).
    EXPECT_EQ(g->nWidth, (8 + 2 * 20) * 8);
    EXPECT_EQ(reader.ImageOffset(), 20);
    ASSERT_TRUE(reader.Start(0));
    // One line past the job's 300: the hand-off returns once the reader has ended.
    ASSERT_GT(reader.HandOff(0, 301, nullptr, 0), 0);
    // The first top blank line: the block's top row on both sides, the dashed fill over the image.
    const uint8_t* top = reader.LineAddress(0, 0, 0, 0, 0, -1);
    EXPECT_EQ(std::vector<uint8_t>(top, top + 20), std::vector<uint8_t>(20, 0xFF));
    EXPECT_EQ(std::vector<uint8_t>(top + 28, top + 48), std::vector<uint8_t>(20, 0xFF));
    EXPECT_EQ(std::vector<uint8_t>(top + 20, top + 28), std::vector<uint8_t>(8, 0xF0));
    // The image from line 150, its strip beside it in channel 0 only.
    for (unsigned c = 0; c < 2; ++c) {
        const uint8_t* line = reader.LineAddress(150, c, 0, 0, 0, -1);
        EXPECT_EQ(LineIdAt(line + 20), 0);
        EXPECT_EQ(line[0], c == 0 ? 0xFF : 0x00);
    }
    const uint8_t* mid = reader.LineAddress(160, 0, 0, 0, 0, -1);
    EXPECT_EQ(mid[0], 0x80);                                               // the frame's left edge
    EXPECT_EQ(LineIdAt(reader.LineAddress(250, 1, 0, 0, 0, -1) + 20), -1); // the bottom blank
    // The bottom blank's last line ends the job: nothing of the strip follows it.
    const uint8_t* last = reader.LineAddress(299, 0, 0, 0, 0, -1);
    EXPECT_EQ(last[0], 0xFF); // the block's bottom row
    const uint8_t* past = reader.LineAddress(300, 0, 0, 0, 0, -1);
    if (past) {
        EXPECT_EQ(std::vector<uint8_t>(past, past + 48), std::vector<uint8_t>(48, 0));
    }
    EXPECT_TRUE(reader.Ended());
}

// The job's X stretch stretches the image between the strips, each pixel the nearest of the file's line, in every
// channel; the strips keep their size, the right one flush with the end of the line, and the pass takes the line as
// it stands (no second stretch).
TEST(Strips, ReaderStretchesTheImageBetweenStripsThatKeepTheirSize)
{
    struct Case
    {
        float stretch;
        int pixels; // 64 stretched, truncated (0.9 as a float lies just below 0.9)
        int lineBytes;
    };
    for (const Case& c : {Case{1.1f, 70, 52}, Case{0.9f, 57, 48}}) {
        SCOPED_TRACE(c.stretch);
        CImgLineReader reader;
        reader.SetTextRasterForTest(nullptr);
        auto mode = MakeReaderMode(1, 100, 100);
        mode->Settings.bDoublePrint = 1;
        mode->Settings.dwDoublePrintBits = 1;
        mode->Settings.fStretchX = c.stretch;
        auto image = std::make_unique<CMemoryImage>(100, 4, 8, 100);
        image->fill = [](int line, int plane, uint8_t* out, int bytes) {
            for (int j = 0; j < bytes; ++j)
                out[j] = uint8_t(0x5A ^ (j * 37) ^ (line * 11) ^ (plane * 101));
        };
        const auto fill = image->fill;
        reader.SetSourceForTest(std::move(image));
        const tag_TASK_IMAGE record = MakeImageRecord("memory", kOpenFile);
        const tag_PRT_IMAGE_HEAD* g = reader.Open(mode.get(), &record);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->nBytesPerLine, c.lineBytes);
        EXPECT_EQ(g->nWidth, c.lineBytes * 8);
        EXPECT_EQ(g->nLineWidth, g->nWidth);
        EXPECT_EQ(reader.ImageOffset(), 20);
        ASSERT_TRUE(reader.Start(0));
        ASSERT_GT(reader.HandOff(0, 301, nullptr, 0), 0);
        for (unsigned ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE(ch);
            const uint8_t* line = reader.LineAddress(160, ch, 0, 0, 0, -1);
            ASSERT_NE(line, nullptr);
            uint8_t file[8];
            fill(10, int(ch), file, 8);
            auto bit = [](const uint8_t* b, int x) { return (b[x / 8] >> (7 - x % 8)) & 1; };
            for (int x = 0; x < c.pixels; ++x)
                ASSERT_EQ(bit(line + 20, x), bit(file, int(x * 64.0 / c.pixels + 0.5))) << x;
            for (int x = c.pixels; x < (c.lineBytes - 40) * 8; ++x)
                ASSERT_EQ(bit(line + 20, x), 0) << x;
            // Both strips in channel 0 only, the same row on both sides.
            const std::vector<uint8_t> left(line, line + 20), right(line + c.lineBytes - 20, line + c.lineBytes);
            EXPECT_EQ(left, right);
            EXPECT_EQ(left == std::vector<uint8_t>(20, 0), ch != 0);
        }
    }
}

} // namespace
