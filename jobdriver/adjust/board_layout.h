#pragma once
// The board's image layout of the patterns printed straight from board memory (nozzle status, purge): where each
// channel's columns lie in the board image buffer, and the packing of nozzle rows into board columns.
//
// Column layout (the board is wired for the pass data's layout): in a channel's part of a column, nozzle data row
// j and pixel bit q (q = 0 the pixel's most significant bit) are bit j * b + q, least significant bit first within
// a byte. Every packer here uses that one order.
#include "jobdriver/adjust/kestrin_adjust_export.h"
#include <cstddef>
#include <cstdint>

KESTRIN_ADJUST_INTERFACE_BEGIN

// The angled head (head type 17): words 0..31 interleave the split parts' nozzle rows; word 32 + 64p + i is the
// dot (0..1023) of nozzle row i of channel position p (0..15) in its half block of 16 channels.
constexpr int kAngledTableWords = 1056;
const int32_t* AngledHeadTable();

// Packs rows nozzle rows (one source row each, rowBytes bytes, pixels of bitsPerDot bits most significant bit
// first) into rowBytes * 8 / bitsPerDot columns, column i at dst + columnStride * i, bits ORed in. forward: column
// i takes source dot i, else the dot counted from the right end. flipRows: data row j takes source row rows-1-j.
// 1; 0 (nothing done) when a pointer is null, rowBytes < 1, or rows is below 8 or not a multiple of 8.
int PackColumns(const uint8_t* src, uint8_t* dst, int rowBytes, int rows, int columnStride, int bitsPerDot, int forward,
                int flipRows);

// The same for the angled head: position (0..31) is the channel's place in its 32-channel block; dst is the
// block's part of the first column. Nozzle row i goes to its dot of the table (positions 16..31 in the second
// half block, lineBytes * 16 further, rows counted from the other end) and reads the source dot shifted by
// truncate(slope * i / rows) dots along the slant; shifted dots outside the row are skipped.
int PackColumnsAngled(const uint8_t* src, uint8_t* dst, int rowBytes, int rows, int columnStride, int bitsPerDot,
                      int forward, int flipRows, int position, int lineBytes, float slope);

// The layout fields of a board pattern.
struct BoardLayout
{
    int xDivisor = 1;
    float slope = 0;  // angled head: slant of its rows in pattern dots
    int speedRow = 1; // 1..3
    int bitsPerDot = 1;
    int offset[2][256] = {}; // X offset of each channel per direction, columns, the smallest 0
    int offsetSpan = 0;
    int lineBytes = 0; // bytes of one channel in one column
    int passWidth = 0; // columns, the offsets' span included
    int64_t channelBlock = 0;
    int columnStride[4] = {};
    int64_t bankOffset[4] = {};
    int columnLength[4] = {}; // column words programmed per engine (0: engine unused)
    int64_t bufferSize = 0;   // bytes written to the board
};

KESTRIN_ADJUST_INTERFACE_END
