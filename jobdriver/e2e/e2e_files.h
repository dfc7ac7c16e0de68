#pragma once
// The print files of the end-to-end tests: small, every pixel value present, holes, and a different content on
// each line and plane, so that a shifted line, column or plane shows on the sheet.
#include "imagesrc/pellow/writers/print_writer.h"

#include <algorithm>
#include <cstdint>
#include <string>

struct FileShape
{
    int width = 40;
    int height = 24;
    int planes = 1;
    int bits = 1;
    int xDpi = 720;
    int yDpi = 360;
};

// Every value, holes, and a different content on each line and plane, so that a shifted line, column or plane
// shows.
inline uint8_t PixelOf(int line, int plane, int col, int bits)
{
    const int v = (line * 7 + col * 3 + plane * 5 + (line * col) % 11) % ((1 << bits) + 2);
    return uint8_t(v > (1 << bits) - 1 ? 0 : v);
}

inline bool WriteFile(const std::string& path, const FileShape& shape)
{
    PrintFileLayout layout;
    layout.width = shape.width;
    layout.height = shape.height;
    layout.planes = shape.planes;
    layout.bitsPerPixel = shape.bits;
    layout.xDpi = shape.xDpi;
    layout.yDpi = shape.yDpi;
    const int bytes = BytesPerLineOf(layout);
    return WritePrintFile(path, layout, [&](int line, int plane, uint8_t* out) {
        std::fill(out, out + bytes, uint8_t(0));
        for (int col = 0; col < shape.width; ++col) {
            const int bit = col * shape.bits;
            out[bit / 8] |= uint8_t(PixelOf(line, plane, col, shape.bits) << (8 - shape.bits - bit % 8));
        }
    });
}
