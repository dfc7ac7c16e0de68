/*
 * Builds the angled head's dot table once, at static initialization, and packs page rows into
 * board columns using the bit order board_layout.h describes. PackColumns visits only the set bits
 * of each source row and ORs each one into its dot's column. PackColumnsAngled visits every dot of
 * every row, sends nozzle row i to its table dot, and reads the source shifted along the slant.
 * Both packers check the same arguments first and write nothing when the check fails; neither
 * clears the destination.
 */
#include "jobdriver/adjust/board_layout.h"

#include <bit>
#include <cstring>

namespace {

// Dot (0..1023) of nozzle k in the half block for channel position t (0..15) of the angled head.
int32_t AngledDot(int t, int k)
{
    static const int32_t kFirst[16][4] = {
        {960, 968, 1000, 1008}, {961, 969, 1001, 1009}, {962, 970, 1002, 1010}, {963, 971, 1003, 1011},
        {964, 972, 1004, 1012}, {965, 973, 1005, 1013}, {966, 974, 1006, 1014}, {967, 975, 1007, 1015},
        {984, 976, 999, 1016},  {985, 977, 998, 1017},  {986, 978, 997, 1018},  {987, 979, 996, 1019},
        {988, 980, 995, 1020},  {989, 981, 994, 1021},  {991, 982, 993, 1022},  {990, 983, 992, 1023}};
    static const int32_t kLast[16][4] = {{15, 22, 55, 62}, {14, 23, 54, 63}, {13, 21, 53, 61}, {12, 20, 52, 60},
                                         {11, 19, 51, 59}, {10, 18, 50, 58}, {9, 17, 49, 57},  {8, 16, 48, 56},
                                         {7, 24, 47, 39},  {6, 25, 46, 38},  {5, 26, 45, 37},  {4, 27, 44, 36},
                                         {3, 28, 43, 35},  {2, 29, 42, 34},  {1, 30, 41, 33},  {0, 31, 40, 32}};
    // Rows 0..3 and 60..63 come from the tables; rows 4..59 follow the arithmetic below.
    if (k < 4) return kFirst[t][k];
    if (k >= 60) return kLast[t][k - 60];
    const int m = k / 4;
    // Each group of four rows moves 64 dots down. For t = 0: k = 4 gives 911 and k = 5 gives 912;
    // k = 8 has m = 2 and base 64, giving 911 − 64 = 847.
    const int base = 64 * (m - 1);
    switch (k % 4) {
    case 0:
        return 911 - base - t;
    case 1:
        return 912 - base + t;
    case 2:
        return 943 - base - t;
    default:
        return 944 - base + t;
    }
}

struct AngledTable
{
    // Words 0..31 hold the interleave; word 32 + 64p + i holds row i of position p, 1056 words in
    // all.
    int32_t words[kAngledTableWords];
    AngledTable()
    {
        static const int32_t kInterleave[32] = {0,  97,  34, 131, 4,  101, 38, 135, 8,  105, 42, 139, 12, 109, 46, 143,
                                                16, 113, 50, 147, 20, 117, 54, 151, 24, 121, 58, 155, 28, 125, 62, 159};
        std::memcpy(words, kInterleave, sizeof kInterleave);
        for (int p = 0; p < 16; ++p)
            for (int i = 0; i < 64; ++i)
                words[32 + 64 * p + i] = AngledDot(p, i);
    }
};

// Filled once at static initialization; AngledHeadTable returns its words.
const AngledTable kTable;

bool PackArgumentsValid(const uint8_t* src, const uint8_t* dst, int rowBytes, int rows, int bitsPerDot)
{
    // rows has to be a positive multiple of 8, and bitsPerDot 1..8 so a dot fits in a byte.
    return src && dst && rowBytes >= 1 && rows >= 8 && rows % 8 == 0 && bitsPerDot >= 1 && bitsPerDot <= 8;
}

bool RowBit(const uint8_t* row, int64_t bit)
{
    // Row bits count from each byte's most significant bit.
    return (row[bit / 8] >> (7 - bit % 8)) & 1u;
}

void SetColumnBit(uint8_t* column, int64_t bit)
{
    // Column bits count from each byte's least significant bit, the column order the header sets
    // out.
    column[bit / 8] = uint8_t(column[bit / 8] | (1u << (bit % 8)));
}

} // namespace

const int32_t* AngledHeadTable()
{
    return kTable.words;
}

int PackColumns(const uint8_t* src, uint8_t* dst, int rowBytes, int rows, int columnStride, int bitsPerDot, int forward,
                int flipRows)
{
    if (!PackArgumentsValid(src, dst, rowBytes, rows, bitsPerDot)) return 0;
    const int b = bitsPerDot;
    // Trailing bits that make no whole dot are dropped: rowBytes 3 at 5 bits gives 4 columns, and
    // bits 20..23 are skipped at the dot check.
    const int columns = rowBytes * 8 / b;
    for (int j = 0; j < rows; ++j) {
        const uint8_t* row = src + size_t(flipRows ? rows - 1 - j : j) * size_t(rowBytes);
        // By the row's set bits alone: most of a page is blank, so whole empty bytes are passed over, and in a
        // byte only its set bits are visited (the most significant bit is the row's first).
        for (int byte = 0; byte < rowBytes; ++byte) {
            for (unsigned set = row[byte]; set != 0; set &= set - 1) {
                // countr_zero finds the lowest set bit, and 7 minus it is the bit's place from the
                // byte's top: byte 1 = 0x40 gives 7 − 6 = 1, so row bit 9.
                const int64_t bit = int64_t(byte) * 8 + 7 - std::countr_zero(set);
                const int dot = int(bit / b);
                if (dot >= columns) continue; // the bits past the row's last whole dot
                const int i = forward ? dot : columns - 1 - dot;
                // Continuing the example at 2 bits: bit 9 is dot 4 with q = 1, so in row j = 3 it
                // sets column bit 3 × 2 + 1 = 7.
                SetColumnBit(dst + int64_t(columnStride) * i, int64_t(j) * b + bit % b);
            }
        }
    }
    return 1;
}

int PackColumnsAngled(const uint8_t* src, uint8_t* dst, int rowBytes, int rows, int columnStride, int bitsPerDot,
                      int forward, int flipRows, int position, int lineBytes, float slope)
{
    // The table holds 64 rows per position, so more rows or a position outside 0..31 are refused.
    if (!PackArgumentsValid(src, dst, rowBytes, rows, bitsPerDot) || position < 0 || position > 31 || rows > 64)
        return 0;
    const int b = bitsPerDot;
    const int columns = rowBytes * 8 / b;
    const bool second = position >= 16;
    // Positions 16..31 mirror onto table positions 15..0 in the second half block: position 31
    // uses t = 0.
    const int t = second ? 31 - position : position;
    uint8_t* half = dst + (second ? int64_t(16) * lineBytes : 0);
    for (int i = 0; i < rows; ++i) {
        // The second half reads its table rows from the far end, so row 0 of position 31 takes row
        // 63 of t = 0.
        const int e = kTable.words[32 + 64 * t + (second ? rows - 1 - i : i)];
        const uint8_t* row = src + size_t(flipRows ? rows - 1 - i : i) * size_t(rowBytes);
        // The shift truncates toward zero: slope 10 over 64 rows gives 32 × 10 / 64 = 5 at i = 32.
        const int shift = int(float(i) * slope / float(rows));
        for (int c = 0; c < columns; ++c) {
            const int x = (forward ? c : columns - 1 - c) + shift;
            if (x < 0 || x >= columns) continue;
            // The shift moves only the source dot read; the destination column is always c.
            uint8_t* column = half + int64_t(columnStride) * c;
            for (int q = 0; q < b; ++q)
                if (RowBit(row, int64_t(x) * b + q)) SetColumnBit(column, int64_t(e) * b + q);
        }
    }
    return 1;
}
