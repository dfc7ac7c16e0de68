/*
 * Builds the 1-bit marks a job prints beside its image: colour bars per channel, a caption label
 * with an optional bar-coded name, and a scale strip of four framed bitmaps with diagonals, a
 * cross, rulers and dashes. The geometry functions turn millimetre settings into dot, bit and byte
 * counts through MmToDots, and the drawing functions fill bitmaps from those structs. Bits run
 * high bit first. The scale strip needs ScaleStripGeometry, then FinishScaleStrip once the height
 * is known, then DrawScaleBitmaps.
 */
#include "passproc/internal/strips.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/record_flags.h"
#include "common/units.h"
#include "passproc/internal/codegen.h"
#include "passproc/internal/passlog.h"

namespace {

// Clips to the w × h raster and sets bit y × w + x counted over the whole bitmap, so rows share
// bytes unless w is a multiple of 8.
void SetBit(uint8_t* bits, int w, int h, int x, int y)
{
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const int64_t at = int64_t(y) * w + x;
    bits[at / 8] |= uint8_t(0x80u >> (at % 8));
}

// Stops at the first NUL or after size bytes, so a field filled to its end without a terminator is
// read no further than its end.
std::string FixedText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

// Skips negative positions but checks no upper end, which callers clip; from 6 with n 12 sets bits
// 6 to 17, giving bytes 03 FF C0.
void SetBitRun(uint8_t* bits, int64_t from, int n)
{
    for (int i = 0; i < n; ++i) {
        const int64_t at = from + i;
        if (at < 0) continue;
        bits[at / 8] |= uint8_t(0x80u >> (at % 8));
    }
}

// Straight lines include both ends. Others step one unit along the longer axis and truncate the
// other coordinate: shallow lines stop before x1 and steep ones include y1, so (0,0)–(4,2) marks
// (0,0), (1,0), (2,1) and (3,1).
void DrawBitLine(uint8_t* bits, int w, int h, int x0, int y0, int x1, int y1)
{
    if (x0 == x1) {
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            SetBit(bits, w, h, x0, y);
        return;
    }
    if (y0 == y1) {
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            SetBit(bits, w, h, x, y0);
        return;
    }
    const double slope = double(y1 - y0) / double(x1 - x0);
    if (std::fabs(slope) <= 1) {
        const int step = x1 > x0 ? 1 : -1;
        for (int x = x0; x != x1; x += step)
            SetBit(bits, w, h, x, int(slope * (x - x0) + y0));
    } else {
        const int step = y1 > y0 ? 1 : -1;
        for (int y = y0;; y += step) {
            SetBit(bits, w, h, int((y - y0) / slope + x0), y);
            if (y == y1) break;
        }
    }
}

ColourBars ColourBarGeometry(const tag_IMGPROCMODE& mode, bool mirrored, double xDpi, int bitsPerPixel,
                             int printerChannels)
{
    const tag_TASK_SETTINGS& s = mode.Settings;
    ColourBars bars;
    bars.side = int(proc_flag::ColourBarSide(s.dwProcFlags));
    // Mirroring swaps sides 0 and 1; sides 2 and 3 stay.
    if (bars.side <= 1 && mirrored) bars.side ^= 1;
    const float width = mode.Settings.fColourBarWidthMm, gap = mode.Settings.fColourBarGapMm;
    // The negated tests also reject NaN; no width or a negative gap leaves stripBytes 0, and
    // DrawColourBars then draws nothing.
    if (!(width > 0) || !(gap >= 0)) return bars;
    bars.widthBits = MmToDots(width, xDpi) * bitsPerPixel;
    bars.pitchBits = MmToDots(mode.Settings.fColourBarPitchMm, xDpi) * bitsPerPixel;
    // The strip holds the gap, one pitch per printer channel and one bar width, rounded up to
    // bytes: 10 + 4 × 8 + 4 bits plus 7 give 6 bytes.
    bars.stripBytes = (MmToDots(gap, xDpi) * bitsPerPixel + printerChannels * bars.pitchBits + 7 + bars.widthBits) / 8;
    return bars;
}

void DrawColourBars(const ColourBars& bars, uint8_t* line, int lineBytes, int areaStart, int channel,
                    int printerChannels)
{
    if (bars.stripBytes <= 0 || bars.side == 3 || areaStart >= lineBytes) return;
    const int c = std::min(channel, printerChannels - 1);
    uint8_t* area = line + areaStart;
    const int64_t areaBits = int64_t(lineBytes - areaStart) * 8;
    auto run = [&](int64_t from) {
        const int64_t first = std::max<int64_t>(from, 0);
        const int64_t last = std::min<int64_t>(from + bars.widthBits, areaBits);
        if (last > first) SetBitRun(area, first, int(last - first));
    };
    if (bars.Left()) run(int64_t(bars.pitchBits) * c);
    // Right-hand bars count from the area's end: channel c sits (channels − c − 1) pitches, one
    // bar width and one bit before it, so a 112-bit area with width 4 and pitch 8 starts channel 0
    // at bit 83.
    if (bars.Right()) run(areaBits - int64_t(printerChannels - c - 1) * bars.pitchBits - bars.widthBits - 1);
}

LabelGeometry LabelGeometryOf(const tag_IMGPROCMODE& mode, double xDpi, double yDpi, int bitsPerPixel)
{
    const tag_TASK_SETTINGS& s = mode.Settings;
    LabelGeometry label;
    const int height = int(mode.Settings.nLabelHeightMm);
    if (!s.bCaption || height == 0) return label;
    label.lines = MmToDots(height, yDpi);
    label.charBits = MmToDots(height, xDpi) * bitsPerPixel;
    if (s.bNameLabel) {
        label.barCode = true;
        // A module is (dpi + 30) / 120 dots times the bits per pixel, at least 1 bit: 254 dpi
        // gives 2.
        label.moduleBits = std::max(1, ((int(xDpi) + 30) / 120) * bitsPerPixel);
        label.twelveModules = 12 * label.moduleBits;
        label.barLines = MmToDots(8, yDpi);
        // The character height moved from x to y resolution, plus 8 mm of bars: 5 mm at 254 dpi
        // gives 50 + 80 = 130 lines.
        label.barCodeLines = int(label.charBits * yDpi / xDpi) + label.barLines;
    }
    label.gapLines = MmToDots(int(mode.Settings.nLabelGapMm), yDpi);
    return label;
}

LabelBitmap DrawLabel(const LabelGeometry& label, const tag_IMGPROCMODE& mode, int roomBytes, TextRasterFactory text)
{
    const std::string caption = FixedText(mode.Settings.szCaption, sizeof mode.Settings.szCaption);
    const std::string name = FixedText(mode.Settings.szLabel, sizeof mode.Settings.szLabel);
    double estimate = 128 + 1.2 * double(caption.size()) * label.charBits;
    if (label.barCode) estimate += double(name.size() + 3) * label.moduleBits * 12;
    // Taking 31 bits off before rounding up to 32-bit words keeps the width within roomBytes × 8:
    // 10 bytes give 49, rounded to 64 bits.
    const int room = std::max(0, roomBytes * 8 - 31);
    const int width = (std::min(room, int(estimate)) + 31) / 32 * 32;
    LabelBitmap bitmap;
    bitmap.rowBytes = width / 8;
    bitmap.rows = std::max(label.lines, label.barCodeLines) + 10;
    bitmap.bits.assign(size_t(bitmap.rowBytes) * size_t(bitmap.rows), 0);
    if (bitmap.rowBytes == 0) return bitmap;
    int textX = 32;
    if (label.barCode) {
        CCodeGen code;
        code.SetTextRaster(text ? text("Arial") : nullptr);
        code.SetLinePixelUnits(label.moduleBits);
        code.SetBarHeight(label.barLines);
        const int fontWidth = std::max(int(0.65 * label.twelveModules), 8);
        const int fontHeight = int(0.8 * (label.barCodeLines - label.barLines));
        (void)code.GenBarCode128(name.c_str(), bitmap.bits.data(), bitmap.rowBytes, bitmap.rows, 0, fontWidth,
                                 fontHeight, 0);
        // The caption follows the code's estimated width: 32 + 5 × 2 × 12 = 152 for a
        // two-character name with 2-bit modules.
        textX += int(name.size() + 3) * label.moduleBits * 12;
    }
    if (!caption.empty() && text) {
        const std::string face = FixedText(mode.Settings.szFont, sizeof mode.Settings.szFont);
        if (std::unique_ptr<ITextRaster> raster = text(face)) {
            const MonoRaster target{bitmap.bits.data(), bitmap.rowBytes, width, bitmap.rows};
            if (!raster->DrawAt(target, textX, 0, caption, int(1.1 * label.charBits), int(1.1 * label.lines), false))
                PassLog(LogLevel::Warning, "label caption not drawn");
        }
    }
    return bitmap;
}

ScaleStrip ScaleStripGeometry(tag_IMGPROCMODE& mode, double xDpi, double yDpi, int bitsPerPixel, int* height)
{
    tag_TASK_SETTINGS& s = mode.Settings;
    ScaleStrip strip;
    if (!s.bDoublePrint) return strip;
    // Clamps the settings in place, so FinishScaleStrip and the caller see the raised values: a
    // block of at least 38 mm, a gap of at least 1 mm and no negative blanks.
    s.fDoublePrint[0] = std::max(s.fDoublePrint[0], 38.0f);
    s.fDoublePrint[1] = std::max(s.fDoublePrint[1], 1.0f);
    s.fDoublePrint[2] = std::max(s.fDoublePrint[2], 0.0f);
    s.fDoublePrint[3] = std::max(s.fDoublePrint[3], 0.0f);
    strip.on = true;
    strip.channelMask = s.dwDoublePrintBits;
    strip.pixels = MmToDots(s.fDoublePrint[0], xDpi);
    strip.bytes = (strip.pixels * bitsPerPixel + 31) / 32 * 4;
    strip.sideBytes = ((MmToDots(s.fDoublePrint[1], xDpi) + strip.pixels) * bitsPerPixel + 7) / 8;
    strip.blockRows = std::max(1, MmToDots(s.fDoublePrint[0], yDpi));
    // Rounds the top blank up past the next whole block, so 0 mm still gives one block and an
    // exact multiple gains one more.
    strip.topBlank = (MmToDots(s.fDoublePrint[3], yDpi) / strip.blockRows + 1) * strip.blockRows;
    strip.gapRows = MmToDots(s.fDoublePrint[1], yDpi);
    *height += strip.topBlank;
    return strip;
}

void FinishScaleStrip(ScaleStrip& strip, const tag_IMGPROCMODE& mode, double yDpi, bool reverse, int* height)
{
    if (!strip.on) return;
    const int bottom = MmToDots(mode.Settings.fDoublePrint[2], yDpi);
    // Pads the height plus the bottom margin past the next block boundary: 1449 rows with 0 mm and
    // 449-row blocks give 449 × 4 − 1449 = 347.
    strip.bottomBlank = strip.blockRows * ((bottom + *height) / strip.blockRows + 1) - *height;
    *height += strip.bottomBlank;
    if (reverse) std::swap(strip.topBlank, strip.bottomBlank);
}

void DrawScaleBitmaps(ScaleStrip& strip, double xDpi, double yDpi, int bitsPerPixel, ITextRaster* text)
{
    const int W = strip.bytes * 8, H = strip.blockRows;
    for (auto& b : strip.bitmaps)
        b.assign(size_t(strip.bytes) * size_t(H) + 4096, 0);
    if (W == 0 || H == 0) return;
    const double mx = xDpi / 25.4 * bitsPerPixel, my = yDpi / 25.4;
    auto line = [&](int b, double x0, double y0, double x1, double y1) {
        DrawBitLine(strip.bitmaps[size_t(b)].data(), W, H, int(x0), int(y0), int(x1), int(y1));
    };
    // All four get a frame; 0 and 1 add both diagonals, 2 and 3 a cross at 11 mm above the bottom
    // and down the middle.
    for (int b = 0; b < 4; ++b) {
        line(b, 0, 0, W - 1, 0);
        line(b, 0, H - 1, W - 1, H - 1);
        line(b, 0, 0, 0, H - 1);
        line(b, W - 1, 0, W - 1, H - 1);
    }
    for (int b = 0; b < 2; ++b) {
        line(b, 0, 0, W - 1, H - 1);
        line(b, W - 1, 0, 0, H - 1);
    }
    const int y0 = int(H - 11 * my);
    const int cx = W / 2;
    for (int b = 2; b < 4; ++b) {
        line(b, 0, y0, W - 1, y0);
        line(b, cx, 0, cx, H - 1);
    }
    // The ruler.
    for (int i = 1; i <= 10; ++i) {
        const int dx = MmToDots(i, xDpi) * bitsPerPixel;
        const int hx = MmToDots(i - 0.5, xDpi) * bitsPerPixel;
        const double up = (i % 5 == 0 ? 5 : 3) * my;
        // Each tick is bitsPerPixel bits wide, so it covers whole pixels; 1 mm ticks rise 3 mm
        // from 10 mm, every fifth 5 mm, and half-millimetre ticks hang down to 12 mm.
        for (int bit = 0; bit < bitsPerPixel; ++bit) {
            for (int sign : {1, -1}) {
                line(3, cx + sign * dx + bit, 10 * my, cx + sign * dx + bit, 10 * my - up);
                line(3, cx + sign * hx + bit, 10 * my, cx + sign * hx + bit, 12 * my);
            }
        }
        const int dy = MmToDots(i, yDpi), hy = MmToDots(i - 0.5, yDpi);
        const double across = (i % 5 == 0 ? 5 : 3) * mx;
        for (int sign : {1, -1}) {
            line(3, cx, y0 + sign * dy, cx + across, y0 + sign * dy);
            line(3, cx, y0 + sign * hy, cx - int(2.1 * mx), y0 + sign * hy);
        }
    }
    line(3, 0, y0, 3 * mx, y0 - 3 * my);
    line(3, 0, y0, 3 * mx, y0 + 3 * my);
    line(3, W - 1 - 3 * mx, y0 - 3 * my, W - 1, y0);
    line(3, W - 1 - 3 * mx, y0 + 3 * my, W - 1, y0);
    if (text) {
        const int h = int(2 * mx);
        const int w = h >= 17 ? int(h * my / mx) : 0;
        const MonoRaster ruler{strip.bitmaps[3].data(), strip.bytes, W, H};
        bool ok = text->DrawAt(ruler, int(cx + 5 * mx), y0 - MmToDots(5.5, yDpi), "+1cm", w, h, true);
        ok &= text->DrawAt(ruler, int(cx + 5 * mx), y0 + MmToDots(10, yDpi), "-1cm", w, h, true);
        ok &= text->DrawAt(ruler, int(cx + 10 * mx), int(3 * my), "-1cm", w, h, false);
        ok &= text->DrawAt(ruler, int(cx - 12 * mx), int(3 * my), "+1cm", w, h, false);
        if (!ok) PassLog(LogLevel::Warning, "scale strip texts not drawn");
    }
    // Complementary dashed outlines in bitmaps 0 and 1.
    const int bytes = strip.bytes;
    auto setByte = [&](int b, int row, int column) {
        if (row < 0 || row >= H || column < 0 || column >= bytes) return;
        strip.bitmaps[size_t(b)][size_t(row) * size_t(bytes) + size_t(column)] = 0xFF;
    };
    // Dashes over the middle half of the columns in 4-byte runs, bit 2 of the byte index choosing
    // bitmap 1 or 0, with the lower band's choice swapped so the two bitmaps complement each
    // other.
    for (int row = H / 4 - 8; row < H / 4 + 8; ++row) {
        for (int j = bytes / 4; j < bytes / 4 + bytes / 2; ++j) {
            const int b = (j & 4) == 0 ? 1 : 0;
            setByte(b, row, j);
            setByte(1 - b, row + H / 2, j);
        }
    }
    for (int row = H / 4 - 8; row < H / 4 - 8 + H / 2; ++row) {
        const int b = (row & 32) == 0 ? 1 : 0;
        for (int k = 0; k < 2; ++k) {
            setByte(b, row, bytes / 4 + k);
            setByte(1 - b, row, bytes / 4 + bytes / 2 - 2 + k);
        }
    }
}
