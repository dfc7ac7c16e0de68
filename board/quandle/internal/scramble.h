#pragma once
// The byte transform of the firmware and FPGA image files: each byte is complemented and then reduced, modulo
// 256, by its offset in the file modulo 256. The files are stored scrambled by the inverse (ScrambleBytes).
#include <cstddef>
#include <cstdint>

namespace quandle {

inline uint8_t DescrambleByte(uint8_t b, uint64_t offset)
{
    return uint8_t(uint8_t(~b) - uint8_t(offset));
}
inline uint8_t ScrambleByte(uint8_t b, uint64_t offset)
{
    return uint8_t(~uint8_t(b + uint8_t(offset)));
}

// In place; offset is the file offset of data[0].
void DescrambleBytes(uint8_t* data, size_t length, uint64_t offset = 0);
void ScrambleBytes(uint8_t* data, size_t length, uint64_t offset = 0);

} // namespace quandle
