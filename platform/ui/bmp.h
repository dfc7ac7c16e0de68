#pragma once
// Windows bitmap files (BMP) read and written by our own code, so that written files are byte for byte what
// readers of the old format expect (the toolkit's writer chooses other header fields).
//
// A file is a 14-byte file header, a 40-byte information header, a palette of 4-byte entries for 1-, 4- and 8-bit
// pictures, and bottom-up rows padded to 4 bytes. Reading accepts 1, 4, 8, 24 and 32 bits, uncompressed,
// bottom-up or top-down; writing produces 1, 8 or 24 bits, bottom-up. Header fields that do not change the
// picture (resolution, colours used, colours important) are kept from a read file, so a file read and written
// again comes out identical.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"

struct RGBQUAD
{
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct CDib
{
    int width = 0;
    int height = 0; // rows; always stored bottom-up here
    int bitCount = 24;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0; // 0: a full palette of 2^bitCount entries
    uint32_t clrImportant = 0;
    std::vector<RGBQUAD> palette;
    std::vector<uint8_t> bits; // bottom-up rows of Stride() bytes

    int Stride() const { return ((width * bitCount + 31) / 32) * 4; }
    // Colour of a pixel (x, y with y = 0 the top row).
    COLORREF GetPixel(int x, int y) const;
    // Index or 24-bit colour written at a pixel; for palette pictures value is the index.
    void SetPixelValue(int x, int y, uint32_t value);
    uint32_t GetPixelValue(int x, int y) const;
};

// Empty picture of that size and depth (1, 8 or 24), zero bits; palettes: black/white for 1 bit, grey ramp for 8.
CDib CreateDib(int width, int height, int bitCount);
// Parses a file image; false (and dib untouched) for anything damaged, truncated or unsupported.
bool ReadBmp(const std::vector<uint8_t>& file, CDib& dib, std::string* error = nullptr);
bool ReadBmpFile(const std::string& path, CDib& dib, std::string* error = nullptr);
// The file bytes of a 1-, 8- or 24-bit picture; empty for another depth.
std::vector<uint8_t> WriteBmp(const CDib& dib);
// Written whole to a temporary name and renamed.
bool WriteBmpFile(const std::string& path, const CDib& dib);
