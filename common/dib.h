#pragma once
// Windows bitmap files (BMP) read and written byte for byte by our own code, with no drawing types, so that the
// programs and the plug-ins that only move grey images in and out of files share one reader and one writer.
//
// A file is a 14-byte file header, a 40-byte information header, a palette of 4-byte entries for 1-, 4- and 8-bit
// pictures, and bottom-up rows padded to 4 bytes. Reading accepts 1, 4, 8, 24 and 32 bits, uncompressed,
// bottom-up or top-down; writing produces 1, 8 or 24 bits, bottom-up. Header fields that do not change the
// picture (resolution, colours used, colours important) are kept from a read file, so a file read and written
// again comes out identical.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dib {

struct PaletteEntry
{
    uint8_t blue, green, red, reserved;
};
static_assert(sizeof(PaletteEntry) == 4);

struct CDib
{
    int width = 0;
    int height = 0; // rows; always stored bottom-up here
    int bitCount = 24;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0; // 0: a full palette of 2^bitCount entries
    uint32_t clrImportant = 0;
    std::vector<PaletteEntry> palette;
    std::vector<uint8_t> bits; // bottom-up rows of Stride() bytes

    int Stride() const { return ((width * bitCount + 31) / 32) * 4; }
    // Index (palette pictures) or 24-bit value 0xRRGGBB at a pixel (x, y with y = 0 the top row).
    void SetPixelValue(int x, int y, uint32_t value);
    uint32_t GetPixelValue(int x, int y) const;
};

// Empty picture of that size and depth (1, 8 or 24), zero bits; palettes: black/white for 1 bit, grey ramp for 8.
CDib CreateDib(int width, int height, int bitCount);
// Parses a file image; false (and dib untouched) for anything damaged, truncated or unsupported.
[[nodiscard]] bool ReadBmp(const std::vector<uint8_t>& file, CDib& dib, std::string* error = nullptr);
// The error ReadBmp gives for a width or height of 0, or beyond 65535.
inline constexpr const char* kBmpBadSize = "bad picture size";
[[nodiscard]] bool ReadBmpFile(const std::string& path, CDib& dib, std::string* error = nullptr);
// The file bytes of a 1-, 8- or 24-bit picture; empty for another depth.
std::vector<uint8_t> WriteBmp(const CDib& dib);
// Written whole to a temporary name and renamed.
[[nodiscard]] bool WriteBmpFile(const std::string& path, const CDib& dib);

// Grey images of width x height bytes, row after row ("memory rows").
//
// The file bytes of such an image in the form the halftone and calibration programs exchange: 8 bits, the
// 256-grey palette, 2834 pixels per metre both ways, pixel data at 1078, memory row 0 stored first (so it is the
// bottom row of the picture). Empty for a size that is not positive.
std::vector<uint8_t> GreyBmpBytes(const uint8_t* grey, int width, int height);
// A read picture resampled by nearest neighbour to width x height grey bytes: output (row i, column j) is the
// byte at column floor(inWidth x j / width) of stored row floor(inHeight x i / height), stored rows taken in file
// order and a row's bytes counted as its pixels whatever the depth. False for an empty picture or size, and
// for fewer than 8 bits a pixel (the row has fewer bytes than pixels).
[[nodiscard]] bool ResampleGrey(const CDib& dib, int width, int height, std::vector<uint8_t>& grey);

// The grey image written as a file of that form, whole to a temporary name and renamed: 0 written, 1 not
// created (the old file, if any, stays). A file is never left written in part.
int WriteGreyBmpFile(const std::string& path, const uint8_t* grey, int width, int height);
// A grey file read and resampled to width x height as ResampleGrey does. False when the file cannot be opened or
// is not a bitmap this reader takes (grey is then untouched).
[[nodiscard]] bool ReadGreyBmpFile(const std::string& path, int width, int height, std::vector<uint8_t>& grey);

} // namespace dib
