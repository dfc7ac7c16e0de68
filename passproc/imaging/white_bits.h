#pragma once
// The white levels of a line computed 64 pixels to a word: each plane row as bits, the 3 x 3 counts and the
// weighted coverage as numbers held one bit of every pixel to a word, and each bit-row of the line as a comparison
// of the coverage with the least coverage whose level is above the row's number.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace white_bits {

// Words of a plane row: a multiple of eight, the bytes past the row zero.
size_t WordsOf(size_t bytesPerLine);

// What bit-row k is, for every coverage value: always clear, always set, set from a coverage on, or set below it.
struct RowRule
{
    enum Kind : uint8_t { Clear, Set, From, Below } kind = Clear;
    uint32_t coverage = 0;
};

// The rules of the nine bit-rows from the level of every coverage 0..top (levelOf[coverage]), when every level is
// 0..9 and each bit-row switches at most once as the coverage grows; empty otherwise.
std::vector<RowRule> RulesOf(const uint8_t* levelOf, int top);

// The word arithmetic is built for 128-bit, 256-bit and 512-bit vectors (the Baseline, AVX2 and AVX-512 levels),
// the population counts of the preview for the baseline and for SSE4.2; each call takes the best build the CPU
// feature gate allows. At the Plain level the caller makes its lines pixel by pixel instead.

// The horizontal counts of one plane row: for every pixel, the set pixels among it and its left and right
// neighbours (0..3), as the words of its low bit then the words of its high bit (2 x words). bytes: the row.
void RowCounts(const uint8_t* row, size_t bytesPerLine, uint64_t* scratch, uint64_t* counts);

// Bit-rows 0..rowsWanted-1 of a line from the row counts of planes planes (each plane's RowCounts, plane after
// plane) of the previous, current and next line, into rows (bytes per line bytes each, row after row).
void LineRows(const uint64_t* const rowCounts[3], int planes, size_t bytesPerLine, const RowRule* rules, int rowsWanted,
              uint8_t* rows);

// The preview row of a line from its nine bit-rows (the bytes after the last row may be read): for each whole
// group of 28 pixels, the sum of the levels.
void PreviewFromRows(const uint8_t* rows, size_t bytesPerLine, int groups, uint8_t* preview);

} // namespace white_bits
