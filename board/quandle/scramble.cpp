/*
 * Applies the single-byte scramble or descramble across a buffer, keying each byte by its stream
 * position offset + i, so long data can be handled in blocks.
 */
#include "board/quandle/internal/scramble.h"

namespace quandle {

void DescrambleBytes(uint8_t* data, size_t length, uint64_t offset)
{
    for (size_t i = 0; i < length; ++i)
        data[i] = DescrambleByte(data[i], offset + i);
}

void ScrambleBytes(uint8_t* data, size_t length, uint64_t offset)
{
    for (size_t i = 0; i < length; ++i)
        data[i] = ScrambleByte(data[i], offset + i);
}

} // namespace quandle
