#pragma once
// The counting behind the ink volume estimate: how many pixels of a plane's lines hold each value, counted a line
// at a time. At 1 and 2 bits a pixel whole bytes are counted by their set bits, in the best build the CPU feature
// gate allows when the counter is made: the plain loop (Plain and Baseline levels), the same with the processor's
// population count (SSE4.2) and 64 bytes at a time with vector population counts (AVX-512 bits).
#include <cstddef>
#include <cstdint>

// Set bits of whole bytes at 1 or 2 bits a pixel: the low bits of the pixels (bits 0, 2, 4, 6 of a byte), their
// high bits (1, 3, 5, 7), and the pixels with both set. At 2 bits a pixel these give the pixels of each value
// (1: low less both, 2: high less both, 3: both); at 1 bit a pixel low and high together are the set pixels.
struct InkBitCounts
{
    uint64_t low = 0, high = 0, both = 0;
};

// Counts of one plane line: the pixel at bit offset x x bpp is (byte >> offset mod 8) & mask. At 1 and 2 bits a
// pixel whole bytes are counted by their set bits; at 4 and 8 bits by their value (a byte holds 8 / bpp pixels in
// fixed places), spread into levels at the end; other depths pixel by pixel.
class CInkPlaneCounter
{
  public:
    // width: the pixels of a line counted (they never reach past its bytes).
    CInkPlaneCounter(int bpp, unsigned mask, int width);

    // Per plane: four tables of byte counts (neighbouring bytes of equal value, a flat area, go to different
    // tables, so that no increment waits for the one before it), then the three bit counts.
    static constexpr size_t kTables = 4;
    static constexpr size_t kTableWords = kTables * 256 + 3;

    // One line into the plane's byteCounts (kTableWords, zero at the start) and counts (by value).
    void Count(const uint8_t* line, uint64_t* byteCounts, uint64_t* counts) const;
    // The byte or bit counts into the level counts; lines lines counted.
    void Spread(const uint64_t* byteCounts, int64_t lines, uint64_t* counts) const;

  private:
    using CountBitsFn = void (*)(const uint8_t*, size_t, InkBitCounts&);

    int m_bpp;
    unsigned m_mask;
    int64_t m_width;
    bool m_byByte = false;
    bool m_byBits = false;
    int m_wholeBytes = 0;
    CountBitsFn m_countBits = nullptr;
};
