#include "passproc/halftone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Image
{
    int width, height, stride;
    std::vector<uint8_t> grey;
    std::vector<uint8_t> dots;
};

Image Flat(int width, int height, uint8_t v, uint8_t fill = 0)
{
    Image img{width, height, (width + 31) / 32 * 4, {}, {}};
    img.grey.assign(size_t(width) * height, v);
    img.dots.assign(size_t(img.stride) * height, fill);
    return img;
}

tag_HalftoneDesc DescOf(const Image& img, int startOffset = 0)
{
    return tag_HalftoneDesc{img.width, img.height, 1, 8, 8, img.width, 0, startOffset, 0, 1};
}

void Halftone(Image& img, uint64_t seed = 7)
{
    CPassRandom random(seed);
    const tag_HalftoneDesc desc = DescOf(img);
    CErrorHalftone ht(&desc, random);
    unsigned char* planes[1] = {img.dots.data()};
    ASSERT_TRUE(ht.ConvertBlock(img.grey.data(), planes, unsigned(img.stride), img.height));
}

bool Dot(const Image& img, int x, int y)
{
    return (img.dots[size_t(y) * img.stride + x / 8] >> (7 - x % 8)) & 1;
}

double Share(const Image& img)
{
    size_t n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            n += Dot(img, x, y);
    return double(n) / (double(img.width) * img.height);
}

TEST(ErrorHalftone, DotShareFollowsTheGreyLevel)
{
    for (int v : {0, 1, 10, 63, 64, 128, 200, 254, 255}) {
        Image img = Flat(512, 256, uint8_t(v));
        Halftone(img);
        const double share = Share(img);
        if (v == 0) {
            EXPECT_EQ(share, 0.0) << "grey 0 gives no dot at all";
        } else {
            EXPECT_NEAR(share, v / 255.0, 0.01) << "grey " << v;
        }
    }
}

TEST(ErrorHalftone, LightGreysSpreadTheirDots)
{
    // Grey 10: about one pixel in 25 gets a dot; the distance modulation keeps them apart.
    Image img = Flat(256, 256, 10);
    Halftone(img);
    int dots = 0, crowded = 0;
    for (int y = 1; y < img.height - 1; ++y)
        for (int x = 1; x < img.width - 1; ++x) {
            if (!Dot(img, x, y)) continue;
            ++dots;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && Dot(img, x + dx, y + dy)) ++crowded;
        }
    ASSERT_GT(dots, 1000);
    EXPECT_LT(double(crowded) / dots, 0.02) << "dots touching another dot";
}

TEST(ErrorHalftone, FixedSeedGivesFixedDots)
{
    // A 40 x 4 ramp, seed 99: the exact dots, so that a change to the diffusion shows.
    Image img = Flat(40, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 40; ++x)
            img.grey[size_t(y) * 40 + x] = uint8_t(x * 6 + y * 10);
    Halftone(img, 99);
    Image again = img;
    std::fill(again.dots.begin(), again.dots.end(), 0);
    Halftone(again, 99);
    EXPECT_EQ(img.dots, again.dots);
    const std::vector<uint8_t> expected = {0x00, 0x11, 0x25, 0x5D, 0xFF, 0x00, 0x00, 0x00, 0x09, 0x42, 0x9B,
                                           0x77, 0x6D, 0x00, 0x00, 0x00, 0x20, 0x29, 0x65, 0x5B, 0xFF, 0x00,
                                           0x00, 0x00, 0x02, 0xA6, 0x56, 0xF7, 0xBC, 0x00, 0x00, 0x00};
    EXPECT_EQ(img.dots, expected);
}

TEST(ErrorHalftone, SecondBlockAfterTheWholeImageConvertsNothing)
{
    Image img = Flat(64, 8, 128);
    CPassRandom random(3);
    const tag_HalftoneDesc desc = DescOf(img);
    CErrorHalftone ht(&desc, random);
    unsigned char* planes[1] = {img.dots.data()};
    ASSERT_TRUE(ht.ConvertBlock(img.grey.data(), planes, unsigned(img.stride), 8));
    EXPECT_EQ(ht.CurrentLine(), 8);
    const auto before = img.dots;
    std::vector<uint8_t> other(img.dots.size(), 0x33);
    planes[0] = other.data();
    EXPECT_TRUE(ht.ConvertBlock(img.grey.data(), planes, unsigned(img.stride), 8));
    EXPECT_EQ(other, std::vector<uint8_t>(img.dots.size(), 0x33));
    EXPECT_EQ(ht.CurrentLine(), 8);
}

TEST(ErrorHalftone, BlocksContinueTheImage)
{
    // Two blocks of 6 and 10 lines (the second cut to the image) give the same dots as one block.
    Image whole = Flat(100, 12, 77);
    Halftone(whole, 5);
    Image parts = Flat(100, 12, 77);
    CPassRandom random(5);
    const tag_HalftoneDesc desc = DescOf(parts);
    CErrorHalftone ht(&desc, random);
    unsigned char* planes[1] = {parts.dots.data()};
    ASSERT_TRUE(ht.ConvertBlock(parts.grey.data(), planes, unsigned(parts.stride), 6));
    planes[0] = parts.dots.data() + 6 * parts.stride;
    ASSERT_TRUE(ht.ConvertBlock(parts.grey.data() + 6 * 100, planes, unsigned(parts.stride), 10));
    EXPECT_EQ(ht.CurrentLine(), 12);
    EXPECT_EQ(parts.dots, whole.dots);
}

TEST(ErrorHalftone, BitsOutsideTheLineKeepTheirValues)
{
    struct
    {
        int width, start;
    } cases[] = {{33, 0}, {40, 5}, {27, 3}, {64, 0}, {20, 40}};
    for (const auto& c : cases) {
        const int stride = (c.start + c.width + 31) / 32 * 4;
        const int height = 6;
        std::vector<uint8_t> grey(size_t(c.width) * height, 255);
        std::vector<uint8_t> dots(size_t(stride) * height, 0x55);
        CPassRandom random(1);
        const tag_HalftoneDesc desc{c.width, height, 1, 8, 8, c.width, 0, c.start, 0, 1};
        CErrorHalftone ht(&desc, random);
        unsigned char* planes[1] = {dots.data()};
        ASSERT_TRUE(ht.ConvertBlock(grey.data(), planes, unsigned(stride), height));
        for (int y = 0; y < height; ++y)
            for (int bit = 0; bit < stride * 8; ++bit) {
                const bool inLine = bit >= c.start && bit < c.start + c.width;
                const bool set = (dots[size_t(y) * stride + bit / 8] >> (7 - bit % 8)) & 1;
                if (!inLine) {
                    EXPECT_EQ(set, bit % 2 == 1) << "width " << c.width << " start " << c.start << " bit " << bit;
                }
            }
    }
}

TEST(ErrorHalftone, PlanesOneAfterTheOtherAndNullPlanesPassedOver)
{
    // Two interleaved planes: plane 0 all 0, plane 1 all 255.
    const int width = 64, height = 4, stride = 8;
    std::vector<uint8_t> grey(size_t(width) * 2 * height);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = i % 2 ? 255 : 0;
    std::vector<uint8_t> p0(stride * height, 0xAA), p1(stride * height, 0);
    CPassRandom random(2);
    const tag_HalftoneDesc desc{width, height, 2, 16, 8, width * 2, 0, 0, 0, 1};
    CErrorHalftone ht(&desc, random);
    unsigned char* planes[2] = {p0.data(), p1.data()};
    ASSERT_TRUE(ht.ConvertBlock(grey.data(), planes, stride, height));
    EXPECT_EQ(p0, std::vector<uint8_t>(p0.size(), 0));
    EXPECT_GT(std::count(p1.begin(), p1.end(), 0xFF), long(p1.size() * 9 / 10));

    std::vector<uint8_t> q1(stride * height, 0);
    CPassRandom random2(2);
    CErrorHalftone ht2(&desc, random2);
    unsigned char* onlySecond[2] = {nullptr, q1.data()};
    ASSERT_TRUE(ht2.ConvertBlock(grey.data(), onlySecond, stride, height));
    EXPECT_GT(std::count(q1.begin(), q1.end(), 0xFF), long(q1.size() * 9 / 10));
}

} // namespace
