#include "passproc/internal/halftone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/kernel/testing/cpu_limit.h"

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

namespace {

// FNV-1a over the dots, so a table can pin every bit of large outputs.
uint64_t Fnv(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (uint8_t v : bytes)
        h = (h ^ v) * 1099511628211ull;
    return h;
}

struct GoldenCase
{
    int width;
    int height;
    int level; // flat grey, or -1 for a ramp over all levels, -2 for a speckled mix of light and dark
    int startOffset;
    uint64_t seed;
    uint64_t expected;
};

uint8_t GoldenSample(const GoldenCase& c, int x, int y, int plane)
{
    if (c.level >= 0) return uint8_t(c.level + plane * 37);
    if (c.level == -1) return uint8_t(((x + y * 7) * 255 / c.width + plane * 91) & 255);
    // Runs of light greys cut by dark and empty samples, so the distance state is dropped and resumed.
    const uint32_t h = uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u) ^ uint32_t(plane * 977u);
    const uint32_t k = (h >> 7) % 16;
    return k < 10 ? uint8_t(1 + (h >> 13) % 60) : k < 13 ? uint8_t(64 + (h >> 11) % 192) : 0;
}

// Two interleaved planes over several blocks; the hash covers both planes' dots.
uint64_t GoldenHash(const GoldenCase& c)
{
    const int planes = 2;
    const int stride = (c.startOffset + c.width + 31) / 32 * 4;
    std::vector<uint8_t> grey(size_t(c.width) * planes * c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            for (int p = 0; p < planes; ++p)
                grey[(size_t(y) * c.width + x) * planes + p] = GoldenSample(c, x, y, p);
    std::vector<uint8_t> d0(size_t(stride) * c.height, 0x5A), d1(size_t(stride) * c.height, 0xA5);
    CPassRandom random(c.seed);
    const tag_HalftoneDesc desc{c.width, c.height, planes, 16, 8, c.width * planes, 0, c.startOffset, 0, 1};
    CErrorHalftone ht(&desc, random);
    for (int y = 0; y < c.height;) {
        const int lines = std::min(3, c.height - y);
        unsigned char* dst[2] = {d0.data() + size_t(y) * stride, d1.data() + size_t(y) * stride};
        EXPECT_TRUE(ht.ConvertBlock(grey.data() + size_t(y) * c.width * planes, dst, unsigned(stride), lines));
        y += lines;
    }
    d0.insert(d0.end(), d1.begin(), d1.end());
    return Fnv(d0);
}

// The levels of the CPU feature gate at which the halftoner's build changes: AVX-512 draws, AVX2 draws and spread,
// portable C++.
constexpr CpuLevel kHalftoneLevels[] = {CpuLevel::Avx512, CpuLevel::Avx2, CpuLevel::Baseline};

} // namespace

TEST(ErrorHalftone, GoldenDotsOverGreysAndWidths)
{
    // Pinned outputs: any change to a single dot of these shows, so speed work must keep the results exact.
    const GoldenCase cases[] = {
        {1, 5, 128, 0, 3, 7910266351494259841ull},      {31, 7, -1, 5, 4, 9069933026382745094ull},
        {97, 9, 1, 0, 5, 5167287588465688406ull},       {97, 9, 10, 17, 6, 2432109874928844303ull},
        {200, 6, 63, 0, 7, 15878972559535740682ull},    {200, 6, 64, 3, 8, 6787031140025454780ull},
        {333, 8, -1, 31, 9, 5733339849210574970ull},    {333, 8, -2, 0, 10, 16830980967681699728ull},
        {1024, 5, 230, 0, 11, 16915834383255118613ull}, {3000, 4, -2, 7, 12, 1831736235003958184ull},
        {5000, 3, -1, 0, 13, 2725092525468564121ull},   {40000, 2, 2, 0, 14, 2116256037359369548ull},
    };
    // Every build of the hot loops the machine offers (one it lacks falls to the next, tested on its own); the
    // widest case, the slowest, for the best build alone: the others take its lanes of draws in the same groups
    // as the narrower cases.
    for (CpuLevel level : kHalftoneLevels) {
        LimitCpuLevel(level);
        for (const GoldenCase& c : cases) {
            if (level != CpuLevel::Avx512 && c.width > 5000) continue;
            EXPECT_EQ(GoldenHash(c), c.expected) << "width " << c.width << " level " << c.level << " offset "
                                                 << c.startOffset << " level " << CpuLevelName(level);
        }
    }
    LimitCpuLevel(kTopCpuLevel);
}

TEST(ErrorHalftone, LeavesTheGeneratorOneDrawOnForEveryInkedPixel)
{
    // The mask builders draw from the same generator after the halftoner, so it must stop exactly where one draw
    // per pixel with ink (priming runs included) leaves it, whatever the width and however the ink is spread.
    struct
    {
        int width;
        int zeroEvery; // every so many pixels has no ink; 0 for none
    } cases[] = {{1, 0},    {37, 5},   {256, 0},  {257, 5},  {512, 0},   {513, 7},
                 {4096, 0}, {4097, 3}, {8192, 0}, {8193, 4}, {9000, 11}, {20000, 2}};
    for (const auto& c : cases) {
        const int height = 3;
        std::vector<uint8_t> grey(size_t(c.width) * height);
        long inked = 0, inkedFirstLine = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool ink = c.zeroEvery == 0 || (x * 7 + y) % c.zeroEvery != 0;
                grey[size_t(y) * c.width + x] = ink ? uint8_t(1 + (x * 13 + y * 5) % 255) : 0;
                inked += ink;
                inkedFirstLine += ink && y == 0;
            }
        const int stride = (c.width + 31) / 32 * 4;
        std::vector<uint8_t> dots(size_t(stride) * height);
        CPassRandom random(21);
        const tag_HalftoneDesc desc{c.width, height, 1, 8, 8, c.width, 0, 0, 0, 1};
        CErrorHalftone ht(&desc, random);
        unsigned char* planes[1] = {dots.data()};
        ASSERT_TRUE(ht.ConvertBlock(grey.data(), planes, unsigned(stride), 1));
        planes[0] = dots.data() + stride;
        ASSERT_TRUE(ht.ConvertBlock(grey.data() + c.width, planes, unsigned(stride), height - 1));

        CPassRandom expected(21);
        for (long n = 0; n < 512 * inkedFirstLine + inked; ++n)
            expected.Next();
        EXPECT_EQ(random.Next(), expected.Next()) << "width " << c.width << " zero every " << c.zeroEvery;
    }
}

TEST(ErrorHalftone, EveryBuildGivesThePortableDotsAndErrorsEvenWhereSevenErrorsWrapAround)
{
    // Where the processor has them, assembly loops and vector draws stand for the portable ones; every build must
    // give the same dots and errors and leave the generator in the same state. Error rows of hundreds of millions (a
    // few in a hundred of them in the band where seven times the error less seven dots wraps around) try the loops'
    // rare paths, and rows of up to 2^27, the largest the fast loops take without testing for that wrap, try the
    // edge of that range: at random, and as runs of the largest error of either sign. The images mix runs of light,
    // dark and empty samples in both directions: first single pixels, then runs of 1 to 20 pixels of one kind (on the
    // last six lines runs only), so that runs without ink of every length up to twenty follow and precede the other
    // kinds. Each line starts and ends with 7, 8 or 9 pixels without ink after a dark one, each length in both
    // directions; the loops take eight pixels without ink at once where they lie inside the line, on lines with many
    // such words: the last six lines, whose runs are mostly without ink.
    struct Run
    {
        std::vector<uint8_t> dots;
        std::vector<int32_t> errors; // after each line
        uint64_t next;
    };
    const int width = 4000, height = 12;
    std::vector<uint8_t> grey(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        uint8_t* line = grey.data() + size_t(y) * width;
        for (int x = 0, runEnd = 0, kind = 0; x < width; ++x) {
            const uint32_t h = uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u);
            if (x >= runEnd) {
                // Light, dark or empty alike; on the last six lines mostly empty, and in runs throughout.
                const int k = int((h >> 9) % 6);
                kind = y < 6 ? k % 3 : std::min(k, 2);
                runEnd = x < width / 2 && y < 6 ? x + 1 : x + 1 + int((h >> 5) % 20);
            }
            line[x] = kind == 0 ? uint8_t(1 + (h >> 13) % 63) : kind == 1 ? uint8_t(64 + (h >> 11) % 192) : 0;
        }
        const int edge = 7 + y % 6 / 2;
        std::fill(line, line + edge, uint8_t(0));
        std::fill(line + width - edge, line + width, uint8_t(0));
        line[edge] = line[width - edge - 1] = 200;
    }
    // Errors at random within +-limit, or (limit negative) -limit on the first half and +limit on the second.
    auto errorRow = [&](int32_t limit) {
        std::vector<int32_t> errors(width);
        uint32_t s = 12345;
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            errors[size_t(x)] =
                limit < 0 ? (x < width / 2 ? limit : -limit) : int32_t(s % (2u * uint32_t(limit) + 1u)) - limit;
        }
        return errors;
    };
    const int stride = (width + 31) / 32 * 4;
    auto run = [&](CpuLevel level, const std::vector<int32_t>& errors) {
        LimitCpuLevel(level);
        Run out{std::vector<uint8_t>(size_t(stride) * height), {}, 0};
        CPassRandom random(99);
        const tag_HalftoneDesc desc{width, height, 1, 8, 8, width, 0, 0, 0, 1};
        CErrorHalftone ht(&desc, random);
        LimitCpuLevel(kTopCpuLevel);
        unsigned char* planes[1] = {out.dots.data()};
        EXPECT_TRUE(ht.ConvertBlock(grey.data(), planes, unsigned(stride), 1));
        ht.SetErrorRow(0, errors);
        for (int y = 1; y < height; ++y) {
            planes[0] = out.dots.data() + size_t(y) * stride;
            EXPECT_TRUE(ht.ConvertBlock(grey.data() + size_t(y) * width, planes, unsigned(stride), 1));
            const std::vector<int32_t> row = ht.ErrorRow(0);
            out.errors.insert(out.errors.end(), row.begin(), row.end());
        }
        out.next = random.State();
        return out;
    };
    for (int32_t limit : {400000000, 1 << 27, -(1 << 27)}) {
        const std::vector<int32_t> errors = errorRow(limit);
        const Run portable = run(CpuLevel::Baseline, errors);
        for (CpuLevel level : {CpuLevel::Avx2, CpuLevel::Avx512}) {
            const Run fast = run(level, errors);
            EXPECT_EQ(portable.dots, fast.dots) << CpuLevelName(level) << " limit " << limit;
            EXPECT_EQ(portable.errors, fast.errors) << CpuLevelName(level) << " limit " << limit;
            EXPECT_EQ(portable.next, fast.next) << CpuLevelName(level) << " limit " << limit;
        }
    }
}
