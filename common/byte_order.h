#pragma once
// Little-endian 32-bit fields in file and header bytes. The files are little-endian whatever the host; p need not
// be aligned.
#include <cstdint>
#include <cstring>

inline uint32_t LoadLeU32(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

inline int32_t LoadLeI32(const void* p)
{
    const uint32_t u = LoadLeU32(p);
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

inline void StoreLeU32(void* p, uint32_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}

inline void StoreLeI32(void* p, int32_t v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    StoreLeU32(p, u);
}
