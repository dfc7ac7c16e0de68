#pragma once
// The white-layer side file of a print file: print file path + ".wbg", written by the main program's white
// layer worker and read by the pass processor's white data source.
//
// Little-endian: a 16-byte header (source mode, plane option, the print file's line size of all planes twice),
// then for every line of the print file, in the file's line order, nine bit-rows of B bytes (B the bytes of one
// plane line); bit-row k has a pixel set where the pixel's white level is above k, one bit a pixel, the most
// significant bit of a byte first. The reader skips the header and counts only whole lines.
#include <cstdint>

#include "common/byte_order.h"

namespace white_file {

constexpr const char* kSuffix = ".wbg";
constexpr int kHeaderBytes = 16;
constexpr int kSubLines = 9;

struct Header
{
    uint32_t dwMode;        // +0 source mode: 0 all planes' coverage, 1 the same inverted, 2 one plane
    uint32_t dwPlaneOption; // +4 the plane option (mode 2 only)
    uint32_t dwLineSize;    // +8 bytes per plane line x planes of the print file
    uint32_t dwLineSize2;   // +12 the same again
};
static_assert(sizeof(Header) == kHeaderBytes);

// The header's bytes as the file holds them.
inline void PutHeader(uint8_t out[kHeaderBytes], const Header& h)
{
    StoreLeU32(out, h.dwMode);
    StoreLeU32(out + 4, h.dwPlaneOption);
    StoreLeU32(out + 8, h.dwLineSize);
    StoreLeU32(out + 12, h.dwLineSize2);
}

// Bytes of one line record for B bytes a plane line.
constexpr uint64_t LineRecordBytes(uint32_t bytesPerLine)
{
    return uint64_t(bytesPerLine) * kSubLines;
}

} // namespace white_file
