#pragma once
// Writers of print files with each known header kind, for fixtures, the benchmark and the operator's tools.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagesrc/pellow/format/print_header_format.h"

struct PrintFileLayout
{
    PrintHeaderKind kind = PrintHeaderKind::Own48;
    uint32_t signature = 0;   // Generic48 and General: the first four bytes
    uint32_t headerSize = 64; // General only (4..280, not 48, 152 or 280)
    int32_t width = 0;        // pixels
    int32_t height = 0;       // lines
    int32_t planes = 1;
    int32_t bitsPerPixel = 1;
    int32_t xDpi = 360;
    int32_t yDpi = 360;
    int32_t bytesPerLine = 0; // 0: (width x bits + 7) / 8
    uint32_t extra = 0;       // the extra word where the layout has one
};

int32_t BytesPerLineOf(const PrintFileLayout& desc);
uint32_t HeaderSizeOf(const PrintFileLayout& desc);
// The file header of desc's kind.
std::vector<uint8_t> BuildPrintHeader(const PrintFileLayout& desc);

// fill(line, filePlane, out) writes one plane line of bytesPerLine bytes.
using PlaneLineFill = std::function<void(int line, int filePlane, uint8_t* out)>;
// Writes header and raster (line by line, planes in file order) to a temporary name and renames it to path.
bool WritePrintFile(const std::string& path, const PrintFileLayout& desc, const PlaneLineFill& fill);

// A byte pattern that differs for every line, plane and column, so that a wrong line or plane shows.
uint8_t PatternByte(int line, int plane, int column);
void FillPattern(int line, int filePlane, uint8_t* out, int32_t bytes);
