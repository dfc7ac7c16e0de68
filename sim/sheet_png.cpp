// The sheet's picture: at the asked pixel size when it is not too large, else drawn smaller with its scale and a
// legend of the planes' inks.
#include "sim/sheet.h"

#include "sim/internal/sheet_decode.h"

#include "platform/kernel/log.h"
#include "platform/outside/textraster/textraster.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace {

// Each plane takes away its share of the light: cyan, magenta, yellow, black, then a few more inks.
constexpr uint8_t kInk[][3] = {{255, 0, 0},   {0, 255, 0},  {0, 0, 255},     {255, 255, 255},
                               {128, 0, 128}, {0, 128, 64}, {128, 128, 128}, {64, 64, 0}};
constexpr size_t kInks = sizeof kInk / sizeof kInk[0];
constexpr const char* kInkNames[kInks] = {"cyan", "magenta", "yellow", "black", "ink 4", "ink 5", "ink 6", "ink 7"};

// The whole number at or below v (std::floor is a library call here, and this runs once a dot).
int64_t Floor(double v)
{
    const auto i = int64_t(v);
    return i - int64_t(double(i) > v);
}

// The processors this thread may run on.
size_t SpareProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return size_t(std::max(1, CPU_COUNT(&set)));
}

const uint8_t* InkOf(int plane)
{
    return kInk[size_t(plane) % kInks];
}

// Lays a plane's ink at a strength (0 to 1) over a pixel.
void Lay(uint8_t* pixel, int plane, double strength)
{
    const uint8_t* ink = InkOf(plane);
    for (int c = 0; c < 3; ++c)
        pixel[c] = uint8_t(double(pixel[c]) * (1.0 - strength * ink[c] / 255.0) + 0.5);
}

// A round length for the scale: 1, 2 or 5 times a power of ten, the least at least `least`.
int64_t RoundLength(double least)
{
    int64_t unit = 1;
    for (;;) {
        for (const int64_t m : {1, 2, 5})
            if (double(m * unit) >= least) return m * unit;
        if (unit > INT64_MAX / 100) return unit;
        unit *= 10;
    }
}

// The picture's canvas with its words: ink pixels of text in a 1-bit raster, laid in black at the end.
struct Canvas
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> text;
    int stride = 0;
    std::unique_ptr<ITextRaster> font;

    Canvas(int w, int h) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3, 255), stride((w + 7) / 8)
    {
        text.assign(size_t(stride) * size_t(h), 0);
        font = MakeFontTextRaster("DejaVu Sans");
    }
    void Fill(int x0, int y0, int w, int h, const uint8_t (&c)[3])
    {
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x)
                std::copy_n(c, 3, &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]);
    }
    void Write(int x, int y, const std::string& words)
    {
        if (!font) return; // without a font the picture keeps its bars and swatches
        (void)font->DrawAt(MonoRaster{text.data(), stride, width, height}, x, y, words, 0, 13, false);
    }
    void InkTheWords()
    {
        static constexpr uint8_t kBlack[3] = {0, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (text[size_t(y) * size_t(stride) + size_t(x / 8)] & (0x80u >> (x % 8))) Fill(x, y, 1, 1, kBlack);
    }
};

} // namespace

bool CSimSheet::WritePng(const std::string& path, const SimPngOptions& options) const
{
    std::shared_lock lock(m_mutex);
    return WritePngLocked(path, options);
}

bool CSimSheet::WritePngLocked(const std::string& path, const SimPngOptions& options) const
{
    if (options.xPerPixel < 1 || !(options.yPerPixel > 0) || options.margin < 0) {
        Log(LogLevel::Error, "sim", "sheet picture: a pixel must cover at least one count along each axis");
        return false;
    }
    const int maxValue = (1 << m_geometries.back().bitsPerDot) - 1;
    auto px = [&](int64_t x) { return int64_t(std::floor(double(x) / double(options.xPerPixel))); };
    auto py = [&](double y) { return int64_t(std::floor(y / options.yPerPixel)); };
    // An empty sheet is one white pixel and its margin.
    const int64_t x0 = m_dotCount ? px(m_bounds.x0) : 0, x1 = m_dotCount ? px(m_bounds.x1) : 0;
    const int64_t y0 = m_dotCount ? py(m_bounds.y0) : 0, y1 = m_dotCount ? py(m_bounds.y1) : 0;
    const int64_t columns = x1 - x0 + 1, lines = y1 - y0 + 1;
    if (columns > kSimPngFullSide || lines > kSimPngFullSide)
        return WriteScaledPngLocked(path, options, columns, lines);

    const int64_t width = columns + 2 * int64_t(options.margin);
    const int64_t height = lines + 2 * int64_t(options.margin);
    if (width > 65535 || height > 65535) {
        Logf(LogLevel::Error, "sim", "sheet picture: a margin of %d pixels is too large", options.margin);
        return false;
    }
    std::vector<uint8_t> rgb(size_t(width * height * 3), 255);
    const bool read = EachDotLocked([&](const SimDot& d) {
        const int64_t x = px(d.x) - x0 + options.margin, y = py(d.y) - y0 + options.margin;
        Lay(&rgb[size_t((y * width + x) * 3)], d.plane, std::min(1.0, double(d.value) / double(std::max(1, maxValue))));
    });
    return read && WriteSimPng(path, int(width), int(height), rgb);
}

bool CSimSheet::WriteScaledPngLocked(const std::string& path, const SimPngOptions& options, int64_t columns,
                                     int64_t lines) const
{
    // Each picture pixel covers n x n of the asked pixels, n the least that brings the sheet within the side.
    const int64_t n = std::max((columns + kSimPngScaledSide - 1) / kSimPngScaledSide,
                               (lines + kSimPngScaledSide - 1) / kSimPngScaledSide);
    const int64_t sheetWidth = (columns + n - 1) / n, sheetHeight = (lines + n - 1) / n;
    const int maxValue = std::max(1, (1 << m_geometries.back().bitsPerDot) - 1);
    const int64_t xPer = options.xPerPixel * n;        // encoder counts a picture pixel
    const double yPer = options.yPerPixel * double(n); // feed units a picture pixel
    const int64_t x0 = int64_t(std::floor(double(m_bounds.x0) / double(xPer)));
    const int64_t y0 = int64_t(std::floor(m_bounds.y0 / yPer));

    // Each plane's ink in each picture pixel: the sum of its dots' strengths, kept a picture column after another
    // (a column's dots come down the sheet one nozzle after the next, so they sum into neighbouring places). The
    // columns are shared out among a few threads (a long print has hundreds of millions of dots), each summing into
    // planes of its own.
    using Sums = std::map<int, std::vector<float>>;
    const size_t pixels = size_t(sheetWidth * sheetHeight);
    std::atomic<bool> read{true};
    auto sum = [&](Sums& ink, size_t first, size_t last) {
        int lastPlane = 0;
        std::vector<float>* plane = nullptr;
        int64_t lastX = 0, column = 0;
        bool any = false;
        const double perY = 1.0 / yPer;
        const bool whole = EachDotLocked(
            [&](const SimDot& d) {
                if (!plane || d.plane != lastPlane) {
                    std::vector<float>& sums = ink[d.plane];
                    if (sums.empty()) sums.assign(pixels, 0.0f);
                    plane = &sums;
                    lastPlane = d.plane;
                }
                if (!any || d.x != lastX) { // a column's dots of one channel share their place across
                    column =
                        std::clamp<int64_t>(int64_t(std::floor(double(d.x) / double(xPer))) - x0, 0, sheetWidth - 1);
                    lastX = d.x;
                    any = true;
                }
                const int64_t y = std::clamp<int64_t>(Floor(d.y * perY) - y0, 0, sheetHeight - 1);
                (*plane)[size_t(column * sheetHeight + y)] += float(d.value) / float(maxValue);
            },
            first, last);
        if (!whole) read = false;
    };
    const size_t threads = std::clamp<size_t>(std::min<size_t>(SpareProcessors(), 4), 1, m_kept / 1024 + 1);
    std::vector<Sums> parts(threads);
    std::vector<std::thread> helpers;
    const size_t share = (m_kept + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(sum, std::ref(parts[t]), t * share, std::min(m_kept, (t + 1) * share));
        } catch (const std::system_error&) {
            sum(parts[t], t * share, std::min(m_kept, (t + 1) * share)); // no thread to spare: here
        }
    }
    sum(parts[0], 0, std::min(m_kept, share));
    for (std::thread& helper : helpers)
        helper.join();
    if (!read) return false; // the columns' file did not give them all back (logged)
    Sums& ink = parts[0];
    for (size_t t = 1; t < threads; ++t)
        for (auto& [plane, sums] : parts[t]) {
            std::vector<float>& into = ink[plane];
            if (into.empty()) {
                into = std::move(sums);
                continue;
            }
            for (size_t i = 0; i < pixels; ++i)
                into[i] += sums[i];
        }
    // The densest pixel of any plane shows its ink whole, every other pixel in proportion.
    float densest = 0;
    for (const auto& [plane, sums] : ink)
        for (const float v : sums)
            densest = std::max(densest, v);

    constexpr int kMargin = 12, kRow = 22, kSwatch = 14;
    const int width = int(std::max<int64_t>(sheetWidth + 2 * kMargin, 640));
    const int bandTop = int(sheetHeight) + 2 * kMargin;
    const int height = bandTop + 3 * kRow + kMargin;
    Canvas canvas(width, height);
    static constexpr uint8_t kFrame[3] = {200, 200, 200};
    canvas.Fill(kMargin - 1, kMargin - 1, int(sheetWidth) + 2, 1, kFrame);
    canvas.Fill(kMargin - 1, kMargin + int(sheetHeight), int(sheetWidth) + 2, 1, kFrame);
    canvas.Fill(kMargin - 1, kMargin, 1, int(sheetHeight), kFrame);
    canvas.Fill(kMargin + int(sheetWidth), kMargin, 1, int(sheetHeight), kFrame);
    for (const auto& [plane, sums] : ink)
        for (int64_t y = 0; y < sheetHeight; ++y)
            for (int64_t x = 0; x < sheetWidth; ++x) {
                const float v = sums[size_t(x * sheetHeight + y)];
                if (v > 0)
                    Lay(&canvas.rgb[(size_t(kMargin + y) * size_t(width) + size_t(kMargin + x)) * 3], plane,
                        double(v) / double(densest));
            }

    // The scale: a bar of a round number of encoder counts, 80 pixels long or more, with its length in words.
    static constexpr uint8_t kBlack[3] = {0, 0, 0};
    const int64_t counts = RoundLength(80.0 * double(xPer));
    const int bar = int(counts / xPer);
    canvas.Fill(kMargin, bandTop + 6, bar, 2, kBlack);
    canvas.Fill(kMargin, bandTop, 1, 14, kBlack);
    canvas.Fill(kMargin + bar - 1, bandTop, 1, 14, kBlack);
    canvas.Write(kMargin + bar + 8, bandTop, std::to_string(counts) + " encoder counts across");
    char along[64];
    std::snprintf(along, sizeof along, "%g", yPer);
    canvas.Write(kMargin, bandTop + kRow,
                 "drawn smaller: a pixel " + std::to_string(xPer) + " encoder counts across, " + along +
                     " feed units along; each ink as strong as its share of dots");
    // The legend: each plane's ink and its name.
    int x = kMargin;
    const int legendTop = bandTop + 2 * kRow;
    for (const auto& [plane, sums] : ink) {
        uint8_t swatch[3] = {255, 255, 255};
        Lay(swatch, plane, 1.0);
        canvas.Fill(x, legendTop, kSwatch, kSwatch, swatch);
        const std::string name = "plane " + std::to_string(plane) + ": " + kInkNames[size_t(plane) % kInks];
        canvas.Write(x + kSwatch + 4, legendTop, name);
        x += kSwatch + 4 + 8 * int(name.size()) + 12;
    }
    canvas.InkTheWords();
    Logf(LogLevel::Info, "sim", "sheet picture: %lld x %lld pixels drawn as %d x %d, a pixel %lld x %s",
         (long long)columns, (long long)lines, width, height, (long long)xPer, along);
    return WriteSimPng(path, width, height, canvas.rgb);
}
