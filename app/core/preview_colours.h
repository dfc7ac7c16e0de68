#pragma once
// The colour tables of the thumbnails: which composition entry a plane is drawn with, and each entry's cyan,
// magenta, yellow and black percentages. The configuration load fills them from the colour slots' display colours;
// the preview builder mixes the planes beyond the first four through them.
#include <cstdint>

constexpr int kPreviewPlanes = 16;

struct tag_PreviewColours
{
    // Plane index -> composition entry (initially the plane itself).
    uint32_t PlaneMap[kPreviewPlanes] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Percentages 0..100: cyan in bits 24-31, magenta 16-23, yellow 8-15, black 0-7. Entries 0 to 3 are the pure
    // process inks.
    uint32_t Composition[kPreviewPlanes] = {100u << 24, 100u << 16, 100u << 8, 100u};
};

// The percentages of a display colour (0x00BBGGRR): the grey component goes to black, the rest in proportion.
uint32_t PreviewCompositionOf(uint32_t colour);
constexpr uint32_t CompositionCyan(uint32_t e)
{
    return e >> 24;
}
constexpr uint32_t CompositionMagenta(uint32_t e)
{
    return (e >> 16) & 0xFF;
}
constexpr uint32_t CompositionYellow(uint32_t e)
{
    return (e >> 8) & 0xFF;
}
constexpr uint32_t CompositionBlack(uint32_t e)
{
    return e & 0xFF;
}
