/*
 * Computes the byte sum, the parameter-block sum and the CRC-32 forms; both CRC entry points run
 * through Crc32Update, which drives zlib's crc32.
 */
#include "common/checksum.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

uint32_t CalcByteSum(const void* data, uint32_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += p[i];
    return sum;
}

uint32_t CalcParamSum(const void* data, uint32_t n)
{
    const uint32_t sum = CalcByteSum(data, n);
    return sum == 0 ? kEmptyParamSum : sum;
}

uint32_t Crc32Update(uint32_t reg, const void* data, size_t n)
{
    // zlib's crc32 takes and returns the complemented register; feed it in pieces zlib's uInt can hold.
    uLong crc = ~reg & 0xFFFFFFFFu;
    const auto* p = static_cast<const Bytef*>(data);
    // From reg 0xFFFFFFFF zlib receives 0, its usual starting value, and the complement on return
    // restores the raw register, so chained calls match one whole call.
    while (n > 0) {
        const uInt piece = static_cast<uInt>(std::min<size_t>(n, UINT_MAX));
        crc = crc32(crc, p, piece);
        p += piece;
        n -= piece;
    }
    return ~static_cast<uint32_t>(crc);
}

uint32_t Crc32NoFinalXor(const void* data, size_t n)
{
    return Crc32Update(0xFFFFFFFFu, data, n);
}

uint32_t Crc32Standard(const void* data, size_t n)
{
    return ~Crc32NoFinalXor(data, n);
}
