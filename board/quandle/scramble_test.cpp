/*
 * Checks DescrambleByte against fixed bytes, and that ScrambleBytes is undone by DescrambleBytes
 * even when the descramble is split into uneven blocks.
 */
#include "board/quandle/internal/scramble.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(Scramble, DescrambleComplementsThenSubtractsTheOffset)
{
    struct Case
    {
        uint8_t in;
        uint64_t offset;
        uint8_t out;
    };
    // Each case is the complement minus the offset modulo 256: 0x10 at 3 gives 0xEF - 3 = 0xEC,
    // and 0x80 at 4098 gives 0x7F - 2 = 0x7D.
    const Case cases[] = {
        {0x00, 0, 0xFF},   {0xFF, 0, 0x00},   {0x10, 3, 0xEC},        {0x00, 255, 0x00},
        {0x00, 256, 0xFF}, {0x00, 257, 0xFE}, {0x80, 4096 + 2, 0x7D},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quandle::DescrambleByte(c.in, c.offset), c.out) << int(c.in) << "@" << c.offset;
}

TEST(Scramble, ScrambleIsTheInverseAcrossBlocks)
{
    std::vector<uint8_t> original(10000);
    std::iota(original.begin(), original.end(), uint8_t(7));
    std::vector<uint8_t> bytes = original;
    quandle::ScrambleBytes(bytes.data(), bytes.size());
    EXPECT_NE(bytes, original);
    // Descrambled in two uneven blocks, carrying the offset.
    quandle::DescrambleBytes(bytes.data(), 4097, 0);
    quandle::DescrambleBytes(bytes.data() + 4097, bytes.size() - 4097, 4097);
    EXPECT_EQ(bytes, original);
}
