#include "app/imagework/ink_estimate.h"
#include "app/imagework/testing/picture_lines.h"
#include "common/byte_order.h"
#include "common/checksum.h"
#include "platform/kernel/testing/test_util.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

InkEstimate Estimate(CPictureLines& pic, InkCensus* out = nullptr)
{
    InkCensus census;
    EXPECT_EQ(CountInkLevels(pic, census, nullptr, {}), InkRunResult::Done);
    if (out) *out = census;
    return InkEstimateOf(census);
}

TEST(InkEstimate, OneBitImageWithAQuarterSetShowsTwentyFivePercent)
{
    // 8,000 x 800 pixels, every fourth byte full: 1,600,000 pixels set.
    CPictureLines pic(1000, 800, 1, 1);
    for (int y = 0; y < 800; ++y)
        for (int i = 0; i < 1000; i += 4)
            pic.At(0, y)[i] = 0xFF;
    InkCensus census;
    const InkEstimate e = Estimate(pic, &census);
    EXPECT_EQ(census.nLevels, 2);
    EXPECT_EQ(census.nPixels, 6400000);
    EXPECT_EQ(census.nCount[0][1], 1600000u);
    EXPECT_EQ(e.fFraction[0][1], 0.25f);
    EXPECT_EQ(e.fVolume[0], 11.0f); // trunc(7 x 1,600,000 / 1,000,000)
}

TEST(InkEstimate, LevelsFractionsAndDropWeightsByBitDepth)
{
    // One plane of 3 lines; pixel values at bit offset x x bpp, shifted from the least significant bit.
    const struct
    {
        int bpp;
        uint8_t fill; // every byte of the image
        int levels;
        std::vector<float> fractions; // levels 1..levels-1
        uint64_t weightPerPixelSum;   // drop weights of one byte's pixels
    } cases[] = {
        {1, 0x0F, 2, {0.5f}, 4 * 7},
        {2, 0x1B, 4, {0.25f, 0.25f, 0.25f}, 7 + 14 + 21},   // values 3, 2, 1, 0
        {2, 0x55, 4, {1.0f, 0.0f, 0.0f}, 4 * 7},            // every pixel 1
        {4, 0x43, 8, {0, 0, 0.5f, 0.5f, 0, 0, 0}, 21 + 28}, // values 3 and 4
        {4, 0x6F, 8, {0, 0, 0, 0, 0, 0.5f, 0}, 0},          // 15 counted but shown nowhere; 6 weighs nothing
        {8, 0x01, 2, {1.0f}, 7},                            // other depths: one bit a pixel at x x 8
    };
    for (const auto& c : cases) {
        CPictureLines pic(250, 1000, 1, c.bpp);
        for (int y = 0; y < 1000; ++y)
            std::memset(pic.At(0, y), c.fill, 250);
        InkCensus census;
        const InkEstimate e = Estimate(pic, &census);
        EXPECT_EQ(census.nLevels, c.levels) << c.bpp;
        ASSERT_EQ(int(c.fractions.size()), c.levels - 1);
        for (int k = 1; k < c.levels; ++k)
            EXPECT_EQ(e.fFraction[0][k], c.fractions[size_t(k - 1)]) << c.bpp << " level " << k;
        EXPECT_EQ(e.fVolume[0], float(c.weightPerPixelSum * 250 * 1000 / 1000000)) << c.bpp;
    }
}

TEST(InkEstimate, FractionsAreWholePercentsAndAPartByteCountsItsFirstPixels)
{
    // A line of three 2-bit pixels: the pixels lie at bits 0..5 of the byte, bits 6 and 7 stay out of the count.
    // A third of the pixels set shows as 0.33.
    CPictureLines pic(1, 1, 1, 2);
    pic.MutableInfo().nWidth = 3;
    pic.At(0, 0)[0] = 0xD5; // values 1, 1, 1, 3
    const InkEstimate e = Estimate(pic);
    EXPECT_EQ(e.fFraction[0][1], 1.0f);
    EXPECT_EQ(e.fFraction[0][3], 0.0f);

    CPictureLines third(1, 3, 1, 1);
    third.At(0, 0)[0] = 0xFF;
    EXPECT_EQ(Estimate(third).fFraction[0][1], 0.33f);
}

TEST(InkEstimate, PlanesBeyondSixteenAreReadButNotCounted)
{
    CPictureLines pic(4, 2, 17, 1);
    for (int p = 0; p < 17; ++p)
        for (int y = 0; y < 2; ++y)
            pic.At(p, y)[0] = p == 16 ? 0xFF : uint8_t(p);
    InkCensus census;
    const InkEstimate e = Estimate(pic, &census);
    EXPECT_EQ(census.nPlanes, 16);
    EXPECT_EQ(e.fFraction[15][1], float(8 * 100 / 64) / 100.0f); // 0x0F: 4 pixels of 32 a line
    EXPECT_EQ(e.fFraction[1][1], float(2 * 100 / 64) / 100.0f);
}

TEST(InkEstimate, StopEndsTheReadingAtOnce)
{
    CPictureLines pic(8, 1000, 2, 1);
    std::atomic<bool> stop{false};
    pic.onRead = [&](int line) {
        if (line == 5) stop = true;
    };
    InkCensus census;
    EXPECT_EQ(CountInkLevels(pic, census, &stop, {}), InkRunResult::Stopped);
    EXPECT_EQ(pic.linesRead.load(), 6);
    // Nothing is reckoned once stopped.
    const InkEstimate e = InkEstimateOf(census, &stop);
    EXPECT_EQ(e.fFraction[0][1], 0.0f);
}

TEST(InkEstimate, ProgressIsTheLineShareOfTheHeight)
{
    CPictureLines pic(1, 4, 1, 1);
    std::vector<int> seen;
    InkCensus census;
    EXPECT_EQ(CountInkLevels(pic, census, nullptr, [&](int v) { seen.push_back(v); }), InkRunResult::Done);
    EXPECT_EQ(seen, std::vector<int>({0, 25, 50, 75}));
}

class InkCache : public ::testing::Test
{
  public:
    kernel_test::ScratchDir scratch;
    std::string path = InkCachePath(scratch / "job.prt");
};

TEST_F(InkCache, WrittenFileReadsBackEqualAndABadFileIsRefused)
{
    EXPECT_EQ(path, scratch / "job.prtivl");
    InkEstimate e;
    e.fFraction[0][1] = 0.25f;
    e.fFraction[15][7] = 0.5f;
    e.fVolume[3] = 123.0f;
    ASSERT_TRUE(WriteInkCache(path, e));
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), kInkCacheBytes);
    EXPECT_EQ(LoadLeU32(&bytes[4]), 0x3E800000u);         // 0.25f at [0][1]
    EXPECT_EQ(LoadLeU32(&bytes[1024 + 12]), 0x42F60000u); // 123.0f, volume 3
    EXPECT_EQ(LoadLeU32(&bytes[1088]), CalcByteSum(bytes.data(), 1088));

    InkEstimate back;
    ASSERT_TRUE(ReadInkCache(path, back));
    EXPECT_EQ(std::memcmp(&back, &e, sizeof e), 0);

    auto put = [&](std::vector<uint8_t> b) {
        std::ofstream o(path, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    auto wrongSum = bytes;
    wrongSum[100] ^= 1;
    const std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + long(kInkCacheBytes) - 1);
    for (const auto& bad : {wrongSum, shorter}) {
        put(bad);
        EXPECT_FALSE(ReadInkCache(path, back));
    }
    std::remove(path.c_str());
    EXPECT_FALSE(ReadInkCache(path, back));
}

} // namespace
