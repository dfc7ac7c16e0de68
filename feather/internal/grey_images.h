#pragma once
// The grey images the generated mask types are halftoned from, and the sizes that go with them. Images are
// width x height bytes, memory row 0 first.
#include <cstdint>
#include <optional>
#include <vector>

namespace feather {

// Feather rows R of the generated types: half the overlap rows scaled by the level (limited to 100), in whole
// steps; the step itself at level 0. Nothing for a step below 1.
std::optional<int> FeatherRows(int level, int overlapRows, int step);

// Tile width of the two-dimensional type.
int TileWidth(unsigned resolution, int headWidthCode);

// Wave level (2, 5 or 8) from the level.
int WaveLevel(int level);
// The wave type's feather line count rounded to the step: the step when it is not above it, else the next
// multiple, and one step more when that is odd. Nothing for a step below 1.
std::optional<int> RoundWaveLines(int lines, int step);

// 255 at memory row 0 down to 0 at the last; a single row is 255.
std::vector<uint8_t> FogImage(int width, int height);
// 25 tiles of tileWidth columns each; rows counted from the last memory row.
std::vector<uint8_t> TwoDimensionalImage(int tileWidth, int height);
// Background 150; each column's ramp rises from the last memory row to a height drawn from the C library's
// generator, one draw a column, left to right.
std::vector<uint8_t> ThreadImage(int width, int height);

} // namespace feather
