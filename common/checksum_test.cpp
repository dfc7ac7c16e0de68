/*
 * Tests the byte sum's wrap, the replacement of a zero parameter sum by 6521, the two CRC-32 forms
 * on known strings, and that feeding Crc32Update in pieces equals one whole call.
 */
#include "common/checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

TEST(ByteSum, SumsUnsignedBytesAndWraps)
{
    const uint8_t bytes[] = {0xFF, 0xFF, 0x01, 0x00};
    // 0xFF + 0xFF + 0x01 = 0x1FF; a count of 0 sums nothing and gives 0.
    EXPECT_EQ(CalcByteSum(bytes, 4), 0x1FFu);
    EXPECT_EQ(CalcByteSum(bytes, 0), 0u);
    // 2^24 bytes of 0xFF pass 2^32 / 255 and wrap the 32-bit sum.
    std::vector<uint8_t> big(1u << 25, 0xFF);
    // 255 x 2^25 is 0x1FE000000, which truncates to 0xFE000000 in 32 bits.
    EXPECT_EQ(CalcByteSum(big.data(), static_cast<uint32_t>(big.size())), static_cast<uint32_t>(0xFFull << 25));
}

TEST(ParamSum, ZeroSumBecomes6521AndIsRefused)
{
    std::vector<uint8_t> empty(132116, 0);
    // All-zero bytes sum to 0, which CalcParamSum reports as 6521.
    EXPECT_EQ(CalcParamSum(empty.data(), static_cast<uint32_t>(empty.size())), 6521u);
    EXPECT_FALSE(IsAcceptedParamSum(CalcParamSum(empty.data(), static_cast<uint32_t>(empty.size()))));

    empty[100] = 7;
    EXPECT_EQ(CalcParamSum(empty.data(), static_cast<uint32_t>(empty.size())), 7u);
    EXPECT_TRUE(IsAcceptedParamSum(7));
    // A block whose real byte sum is 6521 is refused as well: the marker cannot be told from it.
    empty[100] = 0;
    for (int i = 0; i < 25; ++i)
        empty[i] = 255;
    // 25 x 255 = 6375, plus 146 here, gives exactly 6521.
    empty[25] = 6521 - 25 * 255;
    EXPECT_EQ(CalcParamSum(empty.data(), static_cast<uint32_t>(empty.size())), 6521u);
}

TEST(Crc32, KnownVectors)
{
    struct Case
    {
        const char* text;
        uint32_t standard;
    } cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) {
        const size_t n = std::strlen(c.text);
        EXPECT_EQ(Crc32Standard(c.text, n), c.standard) << c.text;
        EXPECT_EQ(Crc32NoFinalXor(c.text, n), ~c.standard) << c.text;
    }
    // The register form is the complement of the standard one: ~0x352441C2 = 0xCADBBE3D.
    EXPECT_EQ(Crc32NoFinalXor("abc", 3), 0xCADBBE3Du);
}

TEST(Crc32, PiecewiseEqualsWhole)
{
    std::vector<uint8_t> data(100000);
    std::iota(data.begin(), data.end(), 0);
    uint32_t reg = 0xFFFFFFFFu;
    // 100,000 bytes make 24 pieces of 4093 and a last piece of 1768.
    for (size_t at = 0; at < data.size(); at += 4093)
        reg = Crc32Update(reg, data.data() + at, std::min<size_t>(4093, data.size() - at));
    EXPECT_EQ(reg, Crc32NoFinalXor(data.data(), data.size()));
}
