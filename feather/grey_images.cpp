/*
 * Computes sizing numbers for feathering and builds greyscale images as row-major byte vectors,
 * one byte per pixel. FeatherRows, WaveLevel, RoundWaveLines and TileWidth depend only on their
 * arguments, and the two optional results are empty when step is below 1. The three image builders
 * allocate width times height bytes: a vertical fog ramp, a periodic pattern whose depth ramps by
 * row, and a grey field with random ramps per column.
 */
#include "feather/internal/grey_images.h"

#include <cstdlib>

namespace feather {

std::optional<int> FeatherRows(int level, int overlapRows, int step)
{
    if (step < 1) return std::nullopt;
    const int half = overlapRows / 2;
    const int limited = level > 100 ? 100 : level;
    // A level of exactly 0 yields one step, not zero rows.
    if (limited == 0) return step;
    // Example: level 50, overlap 40 and step 4 give half 20, then 50 * 20 / 100 = 10 rows, rounded
    // down to 8; anything under one step becomes 0.
    return ((limited * half / 100) / step) * step;
}

int TileWidth(unsigned resolution, int headWidthCode)
{
    // At 720 the head code is ignored, so every code gives 128.
    if (resolution == 720) return 128;
    switch (headWidthCode) {
    case 3:
        return 96;
    case 4:
        return 128;
    default:
        return 64;
    }
}

int WaveLevel(int level)
{
    if (level <= 33) return 2;
    if (level <= 66) return 5;
    if (level <= 100) return 8;
    // Levels above 100 fall back to the middle value.
    return 5;
}

std::optional<int> RoundWaveLines(int lines, int step)
{
    if (step < 1) return std::nullopt;
    // At or below one step the result is the step itself, even when that is odd.
    if (lines <= step) return step;
    int f = (lines + step - 1) / step * step;
    if (f % 2 != 0) f += step;
    return f;
}

std::vector<uint8_t> FogImage(int width, int height)
{
    std::vector<uint8_t> img(size_t(width) * size_t(height));
    // Row r gets (height-1-r)*255/(height-1), so height 3 gives rows of 255, 127 and 0.
    for (int r = 0; r < height; ++r) {
        // A single row has no ramp to divide over: it takes the ramp's start.
        const int v = height == 1 ? 255 : (height - 1 - r) * 255 / (height - 1);
        for (int x = 0; x < width; ++x)
            img[size_t(r) * size_t(width) + size_t(x)] = uint8_t(v);
    }
    return img;
}

std::vector<uint8_t> TwoDimensionalImage(int a, int height)
{
    const int width = 25 * a;
    std::vector<uint8_t> img(size_t(width) * size_t(height), 255);
    const int d = a / 2;
    const int g = d - 1;
    for (int j = 0; j < height; ++j) {
        // j counts from the last memory row; a single row takes the ramp's start, 0.
        const int base = height == 1 ? 0 : j * 255 / (height - 1);
        // Rows are written bottom-up, so base grows from 0 at the last memory row to 255 at the
        // first.
        const size_t row = size_t(height - 1 - j) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const int c = x % a;
            const int e = std::abs(c - d);
            int v;
            // Example with a 8: d is 4 and g is 3, and at base 0 columns 0..3 give v of 255, 170,
            // 85, 0, while 4..7 mirror them.
            if (c < d)
                v = base + std::abs(c - d + 1) * (255 - 2 * base) / g;
            else if (j < height / 2)
                v = base + e * (255 - 2 * base) / g;
            else
                v = base - (2 * base - 255) * e / g; // integer division truncates toward zero, as C does
            // Inversion is followed by clamping, so a negative v stores 255 and a v above 255
            // stores 0.
            img[row + size_t(x)] = v < 0 ? 255 : v > 255 ? 0 : uint8_t(255 - v);
        }
    }
    return img;
}

std::vector<uint8_t> ThreadImage(int width, int height)
{
    std::vector<uint8_t> img(size_t(width) * size_t(height), 150);
    for (int x = 0; x < width; ++x) {
        // k lies in 0..height; a k of height-1 or height leaves the column at 150, and otherwise
        // its bottom height-k-1 rows get a ramp.
        const int k = std::rand() % (height + 1);
        if (k >= height - 1) continue;
        for (int i = 0; i < height - k - 1; ++i)
            img[size_t(height - 1 - i) * size_t(width) + size_t(x)] = uint8_t(i * 255 / (2 * height));
    }
    return img;
}

} // namespace feather
