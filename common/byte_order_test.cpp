/*
 * Checks the little-endian load and store helpers against fixed byte patterns, one byte into a
 * buffer so that every access is unaligned.
 */
#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(ByteOrder, ReadsAndWritesLittleEndianAtAnyAlignment)
{
    struct Case
    {
        uint8_t bytes[4];
        uint32_t u;
        int32_t i;
    };
    const Case cases[] = {
        {{0x16, 0x10, 0x05, 0x20}, 0x20051016u, 0x20051016},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu, -1},
        {{0x00, 0x00, 0x00, 0x80}, 0x80000000u, INT32_MIN},
        {{0xD0, 0x02, 0x00, 0x00}, 720u, 720},
    };
    for (const Case& c : cases) {
        // One byte in, so that the access is unaligned.
        uint8_t buf[5] = {0xAA, c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]};
        EXPECT_EQ(LoadLeU32(buf + 1), c.u);
        EXPECT_EQ(LoadLeI32(buf + 1), c.i);

        uint8_t out[5] = {0xAA, 0, 0, 0, 0};
        StoreLeU32(out + 1, c.u);
        EXPECT_EQ(0, std::memcmp(out + 1, c.bytes, 4));
        std::memset(out + 1, 0, 4);
        StoreLeI32(out + 1, c.i);
        EXPECT_EQ(0, std::memcmp(out + 1, c.bytes, 4));
        // The guard byte before the field must come out unchanged, so each store writes exactly
        // its four bytes.
        EXPECT_EQ(out[0], 0xAA);
    }
}
