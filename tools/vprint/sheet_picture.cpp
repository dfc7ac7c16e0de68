#include "tools/vprint/sheet_picture.h"

#include "platform/kernel/log.h"
#include "platform/outside/textraster/textraster.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Full-strength inks: seven hues set apart round the colour wheel, and black.
constexpr uint8_t kInks[kSheetInks][3] = {
    {0, 170, 235}, {220, 0, 140}, {245, 215, 0},  {20, 20, 20},
    {235, 90, 0},  {0, 145, 60},  {110, 40, 200}, {150, 30, 50},
};
constexpr const char* kInkNames[kSheetInks] = {"cyan",   "magenta", "yellow", "black",
                                               "orange", "green",   "violet", "crimson"};
// The strength of the smallest value: half the ink, so that it is no paler than a person can tell from white.
constexpr double kLeastStrength = 0.5;

constexpr int kMargin = 12;
constexpr int kSwatch = 14;
constexpr int kRow = 20;
constexpr int kTextHeight = 14;
constexpr int kLegendWidth = 480; // the legend's own width: swatches and names
constexpr int64_t kMostPixels = int64_t(1) << 27;

struct Canvas
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> text; // 1 bit a pixel, rows of (width + 7) / 8 bytes: ink of the legend's words

    void Fill(const SheetPictureRect& r, const std::array<uint8_t, 3>& c)
    {
        for (int y = std::max(0, r.top); y < std::min(height, r.top + r.height); ++y)
            for (int x = std::max(0, r.left); x < std::min(width, r.left + r.width); ++x) {
                uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
            }
    }
    // Ink laid over what is there: each ink takes away its share of the light.
    void Multiply(int x0, int y0, int size, const std::array<uint8_t, 3>& c)
    {
        for (int y = y0; y < y0 + size && y < height; ++y)
            for (int x = x0; x < x0 + size && x < width; ++x) {
                uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t((unsigned(p[k]) * c[size_t(k)] + 127) / 255);
            }
    }
};

} // namespace

std::array<uint8_t, 3> SheetInkColour(int plane, int value, int maxValue)
{
    const uint8_t* ink = kInks[size_t(((plane % kSheetInks) + kSheetInks) % kSheetInks)];
    const double f = maxValue <= 1
                         ? 1.0
                         : kLeastStrength + (1.0 - kLeastStrength) * double(std::clamp(value, 1, maxValue) - 1) /
                                                double(maxValue - 1);
    std::array<uint8_t, 3> c{};
    for (int k = 0; k < 3; ++k)
        c[size_t(k)] = uint8_t(std::lround(255.0 * (1.0 - f) + double(ink[k]) * f));
    return c;
}

const char* SheetInkName(int plane)
{
    return kInkNames[size_t(((plane % kSheetInks) + kSheetInks) % kSheetInks)];
}

SheetPicture DrawSheetPicture(const std::vector<SimDot>& dots, const SheetPictureSettings& s)
{
    SheetPicture pic;
    const int maxValue = (1 << std::clamp(s.bitsPerDot, 1, 8)) - 1;
    // The sheet's extent in image columns and lines.
    int64_t minX = 0, maxX = 0;
    double minY = 0, maxY = 0;
    for (size_t i = 0; i < dots.size(); ++i) {
        const SimDot& d = dots[i];
        minX = i ? std::min(minX, d.x) : d.x;
        maxX = i ? std::max(maxX, d.x) : d.x;
        minY = i ? std::min(minY, d.y) : d.y;
        maxY = i ? std::max(maxY, d.y) : d.y;
    }
    const double xStep = s.xStep > 0 ? s.xStep : 1;
    const double pitch = s.linePitch > 0 ? s.linePitch : 48;
    const int columns = dots.empty() ? 1 : int(std::lround(double(maxX - minX) / xStep)) + 1;
    const int lines = dots.empty() ? 1 : int(std::lround((maxY - minY) / pitch)) + 1;
    // Whole picture pixels an image pixel, enough for the sheet to be at least the minimum width, as long as both
    // sides fit; a sheet too large for a picture pixel an image pixel gives each picture pixel a square of image
    // pixels.
    pic.cell = std::max(1, (s.minimumWidth + columns - 1) / std::max(1, columns));
    pic.cell = std::min(pic.cell, std::max(1, kSheetPictureSide / std::max(columns, lines)));
    while (pic.cell > 1 && int64_t(columns) * lines * pic.cell * pic.cell > kMostPixels)
        --pic.cell;
    auto shrunk = [](int n, int by) { return (n + by - 1) / by; };
    pic.shrink = std::max(shrunk(columns, kSheetPictureSide), shrunk(lines, kSheetPictureSide));
    while (int64_t(shrunk(columns, pic.shrink)) * shrunk(lines, pic.shrink) > kMostPixels)
        ++pic.shrink;
    pic.sheet = {kMargin, kMargin, shrunk(columns, pic.shrink) * pic.cell, shrunk(lines, pic.shrink) * pic.cell};

    const int scaleTop = pic.sheet.top + pic.sheet.height + 8;
    pic.scale = {pic.sheet.left, scaleTop, pic.sheet.width, 12 + kTextHeight + 4};
    const int legendTop = pic.scale.top + pic.scale.height + 10;
    const int planes = std::max(0, s.planes);
    pic.width = std::max(pic.sheet.width, kLegendWidth + maxValue * (kSwatch + 2)) + 2 * kMargin;
    pic.height = legendTop + (planes + 1) * kRow + kMargin;
    if (int64_t(pic.width) * pic.height > kMostPixels || pic.width > 65535 || pic.height > 65535) {
        Logf(LogLevel::Error, "vprint", "sheet picture: %d x %d pixels is too large", pic.width, pic.height);
        pic.width = pic.height = 0;
        return pic;
    }
    Canvas canvas;
    canvas.width = pic.width;
    canvas.height = pic.height;
    canvas.rgb.assign(size_t(pic.width) * size_t(pic.height) * 3, 255);
    const int stride = (pic.width + 7) / 8;
    canvas.text.assign(size_t(stride) * size_t(pic.height), 0);

    // The sheet: a frame round it, each dot a square of its colour laid over what is there.
    const std::array<uint8_t, 3> frame{200, 200, 200};
    canvas.Fill({pic.sheet.left - 1, pic.sheet.top - 1, pic.sheet.width + 2, 1}, frame);
    canvas.Fill({pic.sheet.left - 1, pic.sheet.top + pic.sheet.height, pic.sheet.width + 2, 1}, frame);
    canvas.Fill({pic.sheet.left - 1, pic.sheet.top, 1, pic.sheet.height}, frame);
    canvas.Fill({pic.sheet.left + pic.sheet.width, pic.sheet.top, 1, pic.sheet.height}, frame);
    // Where the planes overlap each keeps a place of its own in the square: a grid of g x g places, plane p in
    // place p (row by row), when the square is large enough; else the inks are laid over each other.
    int grid = 1;
    while (grid * grid < planes)
        ++grid;
    const bool places = planes > 1 && pic.cell >= 2 * grid;
    const int place = places ? pic.cell / grid : pic.cell;
    for (const SimDot& d : dots) {
        if (d.value == 0) continue;
        const int c = int(std::lround(double(d.x - minX) / xStep)) / pic.shrink;
        const int l = int(std::lround((d.y - minY) / pitch)) / pic.shrink;
        const int x = pic.sheet.left + c * pic.cell, y = pic.sheet.top + l * pic.cell;
        const std::array<uint8_t, 3> colour = SheetInkColour(d.plane, d.value, maxValue);
        if (places) {
            const int k = ((d.plane % (grid * grid)) + grid * grid) % (grid * grid);
            canvas.Fill({x + (k % grid) * place, y + (k / grid) * place, place, place}, colour);
        } else {
            canvas.Multiply(x, y, pic.cell, colour);
        }
    }
    pic.placesPerSide = places ? grid : 1;

    std::unique_ptr<ITextRaster> font = MakeFontTextRaster("DejaVu Sans");
    const MonoRaster raster{canvas.text.data(), stride, pic.width, pic.height};
    bool drawn = font != nullptr;
    auto write = [&](int x, int y, const std::string& text) {
        if (font) drawn = font->DrawAt(raster, x, y, text, 0, kTextHeight, false) && drawn;
    };

    // The millimetre scale: a rule under the sheet, a tick every millimetre (when they stand 3 pixels apart or
    // more), a longer one every 5 and every 10, numbered every 10.
    const std::array<uint8_t, 3> ink{0, 0, 0};
    const double pixelsPerMm = s.countsPerMm / xStep * pic.cell / pic.shrink;
    canvas.Fill({pic.scale.left, scaleTop, pic.scale.width, 1}, ink);
    if (pixelsPerMm > 0) {
        // Numbers far enough apart to read: every 1, 2, 5, 10, 20, 50 ... millimetres.
        int label = 1;
        for (int k = 0; label * pixelsPerMm < 60; ++k)
            label *= k % 3 == 1 ? 5 : 2; // 1, 2, 10, 20, 100 ... with the fives between
        if (label * pixelsPerMm >= 120 && label % 2 == 0) label /= 2;
        const int widthMm = int(double(pic.sheet.width) / pixelsPerMm);
        for (int mm = 0; mm <= widthMm; ++mm) {
            const int x = pic.scale.left + int(std::lround(mm * pixelsPerMm));
            const bool numbered = mm % label == 0;
            if (!numbered && pixelsPerMm < 3) continue;
            canvas.Fill({x, scaleTop, 1, numbered ? 10 : (mm % 5 == 0 ? 7 : 4)}, ink);
            if (numbered) write(x + 2, scaleTop + 11, std::to_string(mm) + (mm == 0 ? " mm" : ""));
        }
    }

    // The legend: each plane's swatches (values 1 up) and its name, then the machine.
    for (int p = 0; p < planes; ++p) {
        SheetPicture::Entry e;
        e.plane = p;
        e.name = "plane " + std::to_string(p) + ": " + SheetInkName(p);
        const int top = legendTop + p * kRow;
        for (int v = 1; v <= maxValue; ++v) {
            const SheetPictureRect r{kMargin + (v - 1) * (kSwatch + 2), top, kSwatch, kSwatch};
            canvas.Fill(r, SheetInkColour(p, v, maxValue));
            e.swatches.push_back(r);
        }
        e.text = {kMargin + maxValue * (kSwatch + 2) + 8, top, kLegendWidth - 8, kSwatch + 2};
        write(e.text.left, top, e.name + (maxValue > 1 ? " (values 1 to " + std::to_string(maxValue) + ")" : ""));
        pic.legend.push_back(std::move(e));
    }
    pic.machineText = {kMargin, legendTop + planes * kRow, pic.width - 2 * kMargin, kSwatch + 2};
    write(pic.machineText.left, pic.machineText.top, s.machine);
    pic.textDrawn = drawn;

    // The words in black over the picture.
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (canvas.text[size_t(y) * size_t(stride) + size_t(x / 8)] & (0x80u >> (x % 8)))
                canvas.Fill({x, y, 1, 1}, ink);
    pic.rgb = std::move(canvas.rgb);
    return pic;
}

bool WriteSheetPicture(const std::string& path, const SheetPicture& picture)
{
    if (picture.width <= 0 || picture.height <= 0) return false;
    return WriteSimPng(path, picture.width, picture.height, picture.rgb);
}
