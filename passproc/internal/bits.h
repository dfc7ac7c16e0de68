#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Bit `bit` of a row packed most significant bit first.
inline bool BitAt(const uint8_t* row, size_t bit)
{
    return (row[bit / 8] >> (7 - bit % 8)) & 1u;
}

// ANDs length bytes of data with mask, four bytes at a time.
inline void AndRow(unsigned char* data, const uint8_t* mask, int length)
{
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        uint32_t a, m;
        std::memcpy(&a, data + i, 4);
        std::memcpy(&m, mask + i, 4);
        a &= m;
        std::memcpy(data + i, &a, 4);
    }
    for (; i < length; ++i)
        data[i] &= mask[i];
}
