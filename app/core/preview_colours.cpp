/*
 * Splits a display colour into packed cyan, magenta, yellow and black percentages.
 */
#include "app/core/preview_colours.h"

#include <algorithm>

uint32_t PreviewCompositionOf(uint32_t colour)
{
    const double c = (255.0 - double(colour & 0xFF)) / 255.0;
    const double m = (255.0 - double((colour >> 8) & 0xFF)) / 255.0;
    const double y = (255.0 - double((colour >> 16) & 0xFF)) / 255.0;
    const double k = std::min({c, m, y});
    const uint32_t black = uint32_t(int(k * 100.0));
    // Pure black returns early, before the division by 1 - k: 0x000000 gives 100.
    if (k >= 1.0) return black;
    auto part = [k](double x) { return uint32_t(int((x - k) / (1.0 - k) * 100.0)); };
    return part(c) << 24 | part(m) << 16 | part(y) << 8 | black;
}
