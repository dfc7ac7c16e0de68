#include "passproc/strips.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/units.h"
#include "passproc/codegen.h"
#include "passproc/internal/mode_fields.h"
#include "passproc/internal/passlog.h"

namespace {

void SetBit(uint8_t* bits, int w, int h, int x, int y)
{
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const int64_t at = int64_t(y) * w + x;
    bits[at / 8] |= uint8_t(0x80u >> (at % 8));
}

std::string FixedText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

void SetBitRun(uint8_t* bits, int64_t from, int n)
{
    for (int i = 0; i < n; ++i) {
        const int64_t at = from + i;
        if (at < 0) continue;
        bits[at / 8] |= uint8_t(0x80u >> (at % 8));
    }
}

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
    bars.side = int((s.dwProcFlags / 16) % 4);
    if (bars.side <= 1 && mirrored) bars.side ^= 1;
    const float width = ModeColourBarWidthMm(mode), gap = ModeColourBarGapMm(mode);
    if (!(width > 0) || !(gap >= 0)) return bars;
    bars.widthBits = MmToDots(width, xDpi) * bitsPerPixel;
    bars.pitchBits = MmToDots(ModeColourBarPitchMm(mode), xDpi) * bitsPerPixel;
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
    if (bars.Right()) run(areaBits - int64_t(printerChannels - c - 1) * bars.pitchBits - bars.widthBits - 1);
}

LabelGeometry LabelGeometryOf(const tag_IMGPROCMODE& mode, double xDpi, double yDpi, int bitsPerPixel)
{
    const tag_TASK_SETTINGS& s = mode.Settings;
    LabelGeometry label;
    const int height = ModeLabelHeightMm(mode);
    if (!s.bCaption || height == 0) return label;
    label.lines = MmToDots(height, yDpi);
    label.charBits = MmToDots(height, xDpi) * bitsPerPixel;
    if (s.bNameLabel) {
        label.barCode = true;
        label.moduleBits = std::max(1, ((int(xDpi) + 30) / 120) * bitsPerPixel);
        label.twelveModules = 12 * label.moduleBits;
        label.barLines = MmToDots(8, yDpi);
        label.barCodeLines = int(label.charBits * yDpi / xDpi) + label.barLines;
    }
    label.gapLines = MmToDots(ModeLabelGapMm(mode), yDpi);
    return label;
}

LabelBitmap DrawLabel(const LabelGeometry& label, const tag_IMGPROCMODE& mode, int roomBytes, TextRasterFactory text)
{
    const std::string caption = FixedText(mode.Settings.szCaption, sizeof mode.Settings.szCaption);
    const std::string name = FixedText(mode.Settings.szLabel, sizeof mode.Settings.szLabel);
    double estimate = 128 + 1.2 * double(caption.size()) * label.charBits;
    if (label.barCode) estimate += double(name.size() + 3) * label.moduleBits * 12;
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
        code.SetBarHight(label.barLines);
        const int fontWidth = std::max(int(0.65 * label.twelveModules), 8);
        const int fontHeight = int(0.8 * (label.barCodeLines - label.barLines));
        (void)code.GenBarCode128(name.c_str(), bitmap.bits.data(), bitmap.rowBytes, bitmap.rows, 0, fontWidth,
                                 fontHeight, 0);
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
