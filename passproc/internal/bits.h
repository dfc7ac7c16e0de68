#pragma once
#include <cstddef>
#include <cstdint>

// Bit `bit` of a row packed most significant bit first.
inline bool BitAt(const uint8_t* row, size_t bit)
{
    return (row[bit / 8] >> (7 - bit % 8)) & 1u;
}
