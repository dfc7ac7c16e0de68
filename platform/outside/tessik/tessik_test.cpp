#include "platform/outside/tessik/tessik.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> Hex(const char* s)
{
    std::vector<uint8_t> out;
    for (; s[0] && s[1]; s += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(s, 2), nullptr, 16)));
    return out;
}

} // namespace

TEST(Tessik, PublishedBlowfishVectors)
{
    struct Case
    {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    };
    for (const auto& c : cases) {
        auto key = Hex(c.key), plain = Hex(c.plain), expected = Hex(c.cipher);
        std::vector<uint8_t> out(8);
        ASSERT_EQ(SEC_BlowFishEnc(key.data(), 8, plain.data(), out.data(), 8), 1);
        EXPECT_EQ(out, expected) << c.key;
        ASSERT_EQ(SEC_BlowFishDec(key.data(), 8, expected.data(), out.data(), 8), 1);
        EXPECT_EQ(out, plain) << c.key;
    }
}

TEST(Tessik, WaveformTableRoundTripInPlaceWithTailKept)
{
    std::array<uint8_t, 16> key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(0x31 * i + 7);
    std::vector<uint8_t> plain(51712 + 5);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    std::vector<uint8_t> data = plain;
    const int n = static_cast<int>(data.size());
    ASSERT_EQ(SEC_BlowFishEnc(key.data(), 16, data.data(), data.data(), n), 1);
    EXPECT_NE(std::vector<uint8_t>(data.begin(), data.begin() + 64),
              std::vector<uint8_t>(plain.begin(), plain.begin() + 64));
    // The 5 bytes past the last whole block are not enciphered.
    EXPECT_TRUE(std::equal(data.end() - 5, data.end(), plain.end() - 5));
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(SEC_BlowFishDec(key.data(), 16, data.data(), back.data(), n), 1);
    EXPECT_EQ(back, plain);
}

TEST(Tessik, RefusesBadArguments)
{
    uint8_t key[16] = {1, 2, 3, 4}, buf[8] = {};
    EXPECT_EQ(SEC_BlowFishDec(nullptr, 16, buf, buf, 8), 0);
    EXPECT_EQ(SEC_BlowFishDec(key, 3, buf, buf, 8), 0);
    EXPECT_EQ(SEC_BlowFishDec(key, 57, buf, buf, 8), 0);
    EXPECT_EQ(SEC_BlowFishDec(key, 16, buf, buf, -1), 0);
    EXPECT_EQ(SEC_BlowFishDec(key, 16, nullptr, buf, 8), 0);
    EXPECT_EQ(SEC_BlowFishDec(key, 16, buf, buf, 0), 1);
}
