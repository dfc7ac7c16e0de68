// The adjust image's 48-byte header, byte for byte as adjust files have always begun.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "jobdriver/adjust/internal/adj_file.h"

namespace {

struct HeaderCase
{
    const char* what;
    AdjHeader header;
    uint8_t bytes[kAdjHeaderBytes];
};

// Signature 0x2012, X and Y resolution, bytes per plane line, lines, width in pixels (the plane line's bits),
// a zero word, planes, a zero word, one bit a pixel, eight zero bytes.
const HeaderCase kCases[] = {
    {"four planes", {720, 600, 100, 50, 4}, {0x12, 0x20, 0, 0, 0xD0, 0x02, 0, 0, 0x58, 0x02, 0, 0, 0x64, 0, 0, 0,
                                             0x32, 0,    0, 0, 0x20, 0x03, 0, 0, 0,    0,    0, 0, 0x04, 0, 0, 0,
                                             0,    0,    0, 0, 0x01, 0,    0, 0, 0,    0,    0, 0, 0,    0, 0, 0}},
    {"empty image", {0, 0, 0, 0, 0}, {0x12, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // The width word holds the low 32 bits of the plane line's bits; a negative resolution is written as it is.
    {"wrapping width",
     {-1, 360, 0x20000001, 0x01020304, 1},
     {0x12, 0x20, 0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0x68, 0x01, 0, 0, 0x01, 0, 0, 0x20,
      0x04, 0x03, 0x02, 0x01, 0x08, 0,    0,    0,    0,    0,    0, 0, 0x01, 0, 0, 0,
      0,    0,    0,    0,    0x01, 0,    0,    0,    0,    0,    0, 0, 0,    0, 0, 0}},
};

} // namespace

TEST(AdjFile, HeaderBytesAreTheGenericLayoutWithTheAdjustSignature)
{
    for (const HeaderCase& c : kCases) {
        const std::vector<uint8_t> expected(c.bytes, c.bytes + kAdjHeaderBytes);
        EXPECT_EQ(AdjHeaderBytes(c.header), expected) << c.what;
    }
}
