/*
 * Tests the feather mask builders: ramp levels and the halftone screens built from them,
 * column-run and triangle masks drawn with a seeded CPassRandom, dot growing by neighbour count,
 * line thinning by a fractional step, the spot feather mask at one and two bits per pixel, and a
 * shape mask diffused beside its making against one made first and diffused after. Bit and Set
 * address pixels from the most significant bit of each byte, the order in which the expected
 * images are written.
 */
#include "passproc/internal/mask_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "passproc/internal/shapemask.h"
#include "passproc/testing/scratch_folder.h"

namespace {

// Reads one pixel of a row, counting from the most significant bit of each byte: bit 9 is 0x40 of
// row[1].
bool Bit(const uint8_t* row, size_t bit)
{
    return (row[bit / 8] >> (7 - bit % 8)) & 1;
}

void Set(std::vector<uint8_t>& image, int rowBytes, int x, int y)
{
    // Sets pixel (x, y) of an image of rowBytes bytes a row, in the same bit order as Bit: x = 10
    // sets 0x20 of byte 1 of row y.
    image[size_t(y) * size_t(rowBytes) + size_t(x) / 8] |= uint8_t(0x80u >> (x % 8));
}

TEST(FeatherMasks, RampLevelsFollowTypeAndDensityFactor)
{
    struct Case
    {
        int type, row, rows;
        float factor; // below 0: the plain ramp
        // Expected level on the 0 to 255 scale, which the screen test divides by 255 to get a
        // coverage fraction.
        int level;
    } cases[] = {
        {0, 0, 10, -1, 5},
        {0, 5, 10, -1, 127},
        {0, 9, 10, -1, 244},
        {7, 0, 10, -1, 8},
        {7, 5, 10, -1, 127},
        {7, 9, 10, -1, 223},
        {10, 0, 10, 0.5f, 27},
        {10, 5, 10, 0.5f, 127},
        // Every factor below 200 / 255 keeps the amplitude at 200.
        {10, 0, 10, 0.7f, 27},
        {12, 5, 10, 0.2f, 127},
        {10, 0, 10, 0.9f, 13},
        {10, 5, 10, 0.9f, 127},
        {10, 0, 10, 1.0f, 1},
        {10, 5, 10, 1.0f, 128},
        {7, 5, 10, 0.5f, 127},
        {10, 9, 10, 0.5f, 222},
    };
    // A negative factor picks RampLevel and any other picks SineRampLevel; at type 10, row 0 drops
    // from 27 at factors 0.5 and 0.7 to 13 at 0.9 and to 1 at 1.0.
    for (const Case& c : cases) {
        const int got =
            c.factor < 0 ? RampLevel(c.type, c.row, c.rows) : SineRampLevel(c.type, c.row, c.rows, c.factor);
        EXPECT_EQ(got, c.level) << "type " << c.type << " row " << c.row << " factor " << c.factor;
    }
}

TEST(FeatherMasks, RampScreensCarryTheirLevelsAndNeedTheTemplateLibrary)
{
    // A folder without the template library gives a null screen from both builders rather than a
    // screen.
    CScratchFolder empty;
    EXPECT_EQ(MakeRampScreen(empty.Path(), 0, 64, 8), nullptr);
    EXPECT_EQ(MakeSineRampScreen(empty.Path(), 10, 64, 8, 0.8f), nullptr);

    CScratchFolder folder;
    // The screens are built from this library in the folder passed as their path; without it they
    // would be null as above.
    folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so");
    // 128 bytes make 1024 pixels a row, and 32 rows are four groups of eight.
    const int rowBytes = 128, rows = 32;
    ScreenBlock plain = MakeRampScreen(folder.Path(), 0, rowBytes, rows);
    ScreenBlock low = MakeSineRampScreen(folder.Path(), 10, rowBytes, rows, 0.5f);
    // Factor 0.7 is below 200 / 255 like 0.5, so this screen must equal low byte for byte, as
    // checked after the loop.
    ScreenBlock same = MakeSineRampScreen(folder.Path(), 10, rowBytes, rows, 0.7f);
    ASSERT_TRUE(plain && low && same);
    // The template screens are exact over whole 32 x 32 tiles, not row by row: the ramp is compared over groups
    // of eight rows.
    for (int from = 0; from < rows; from += 8) {
        // The mean dot coverage of eight rows is compared with the mean requested level, both as
        // fractions of 1, to within 0.05.
        double plainDots = 0, plainWant = 0, sineDots = 0, sineWant = 0;
        for (int r = from; r < from + 8; ++r) {
            // Coverage of a row is its set bits over its 1024 pixels.
            plainDots += double(CountBits(plain.get() + r * rowBytes, rowBytes)) / (rowBytes * 8);
            sineDots += double(CountBits(low.get() + r * rowBytes, rowBytes)) / (rowBytes * 8);
            plainWant += RampLevel(0, r, rows) / 255.0;
            sineWant += SineRampLevel(10, r, rows, 0.5f) / 255.0;
        }
        EXPECT_NEAR(plainDots / 8, plainWant / 8, 0.05) << "rows from " << from;
        EXPECT_NEAR(sineDots / 8, sineWant / 8, 0.05) << "rows from " << from;
    }
    EXPECT_EQ(0, std::memcmp(low.get(), same.get(), size_t(rowBytes) * rows));
}

TEST(FeatherMasks, ColumnRunsReachTheLastRow)
{
    // Here each byte is one pixel, either 0 or 0xFF, not one bit as in the other tests.
    const int rowBytes = 40, rows = 6;
    std::vector<uint8_t> block(size_t(rowBytes) * rows, 0);
    CPassRandom random(3);
    MakeColumnRunMask(block.data(), rowBytes, rows, random);
    std::vector<int> starts;
    for (int x = 0; x < rowBytes; ++x) {
        // start stays at rows until the column's first 0xFF; from then every byte down to the last
        // row must be 0xFF, so a run is one unbroken stretch ending on the bottom row.
        int start = rows;
        for (int y = 0; y < rows; ++y) {
            const uint8_t v = block[size_t(y) * rowBytes + x];
            ASSERT_TRUE(v == 0 || v == 0xFF);
            if (v == 0xFF && start == rows) start = y;
            if (start < rows) {
                ASSERT_EQ(v, 0xFF) << "a run has a gap at column " << x;
            }
        }
        ASSERT_LT(start, rows) << "column " << x << " has no run";
        starts.push_back(start);
    }
    // More than two distinct start rows over 40 columns with seed 3 show that the starts vary.
    EXPECT_GT(std::set<int>(starts.begin(), starts.end()).size(), 2u) << "runs should start at random rows";
}

TEST(FeatherMasks, TrianglesWidenDownwards)
{
    // 16 bytes make 128 pixels a row, in bits.
    const int rowBytes = 16, rows = 8;
    std::vector<uint8_t> block(size_t(rowBytes) * rows, 0);
    CPassRandom random(5);
    MakeTriangleMask(block.data(), rowBytes, rows, random);
    EXPECT_EQ(CountBits(block.data(), rowBytes), 0u) << "no apex lies in row 0";
    // Every set pixel must also be set directly below and just left of that, so shapes only widen
    // going down; the last row must end with more than 64 of its 128 pixels set.
    for (int y = 0; y + 1 < rows; ++y) {
        const uint8_t* row = block.data() + size_t(y) * rowBytes;
        for (int x = 0; x < rowBytes * 8; ++x)
            if (Bit(row, size_t(x))) {
                ASSERT_TRUE(Bit(row + rowBytes, size_t(x))) << "pixel " << x << " of row " << y;
                // Each row of a triangle is one pixel wider on both sides than the row above.
                if (x > 0) {
                    ASSERT_TRUE(Bit(row + rowBytes, size_t(x - 1)));
                }
            }
    }
    EXPECT_GT(CountBits(block.data() + size_t(rows - 1) * rowBytes, rowBytes), size_t(rowBytes * 8 / 2));
}

TEST(FeatherMasks, GrowDotsByNeighbourCount)
{
    // 4 bytes by 5 rows make a 32 by 5 pixel image.
    const int rowBytes = 4, rows = 5;
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> dots;
        // Bounds passed to GrowDots; as these cases expect, a clear pixel is set when its set
        // neighbours number more than low and fewer than high, and set pixels stay.
        int low, high;
        std::vector<std::pair<int, int>> expected; // the pixels set afterwards
    } cases[] = {
        {"a ring round one dot",
         {{10, 2}},
         0,
         5,
         {{9, 1}, {10, 1}, {11, 1}, {9, 2}, {10, 2}, {11, 2}, {9, 3}, {10, 3}, {11, 3}}},
        {"cut at column 0 and row 0", {{0, 0}}, 0, 5, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"the last byte never grows", {{23, 2}}, 0, 5, {{22, 1}, {23, 1}, {22, 2}, {23, 2}, {22, 3}, {23, 3}}},
        {"a bound not above low + 1 stops it", {{10, 2}}, 0, 1, {{10, 2}}},
        {"two neighbours needed", {{10, 2}, {12, 2}}, 1, 5, {{10, 2}, {12, 2}, {11, 1}, {11, 2}, {11, 3}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image(size_t(rowBytes) * rows, 0);
        for (auto [x, y] : c.dots)
            Set(image, rowBytes, x, y);
        GrowDots(image.data(), rowBytes, rows, c.low, c.high);
        std::vector<uint8_t> want(size_t(rowBytes) * rows, 0);
        for (auto [x, y] : c.expected)
            Set(want, rowBytes, x, y);
        EXPECT_EQ(image, want) << c.name;
    }
    std::vector<uint8_t> image(size_t(rowBytes) * rows, 0);
    Set(image, rowBytes, 10, 2);
    const std::vector<uint8_t> before = image;
    // A stop flag already at 1 before the call must leave the image as it was.
    std::atomic<int> stop{1};
    GrowDots(image.data(), rowBytes, rows, 0, 5, &stop);
    EXPECT_EQ(image, before) << "a set stop flag ends the work";
}

TEST(FeatherMasks, ThinLineDotsIsExact)
{
    struct Case
    {
        std::vector<uint8_t> row;
        float step;
        int fill;
        std::vector<uint8_t> expected;
    } cases[] = {
        {{0xFF, 0xFF}, 2.0f, 0, {0xAA, 0xAA}},
        {{0xFF}, 1.5f, 0, {0x92}},
        {{0x00, 0x00}, 4.0f, 1, {0x11, 0x11}},
        {{0xF0}, 2.0f, 1, {0xF5}},
        {{0xF0, 0x0F}, 1.0f, 0, {0x00, 0x00}},
        {{0xF0}, 5.0f, 1, {0xF0}},
        // Only set bits count while removing: the clear ones in between do not move the count on.
        {{0xA5}, 2.0f, 0, {0x84}},
    };
    // With fill 0 the cases expect only set bits to be cleared, with fill 1 only clear bits to be
    // set: step 2 keeps every second set bit of 0xFF, leaving 0xAA, while step 4 with fill 1 sets
    // every fourth bit of a clear row, giving 0x11 in each byte.
    for (const Case& c : cases) {
        std::vector<uint8_t> row = c.row;
        ThinLineDots(row.data(), int(row.size()), c.step, c.fill);
        EXPECT_EQ(row, c.expected) << "step " << c.step << " fill " << c.fill;
    }
}

TEST(FeatherMasks, SpotFeatherMaskFadesInAndWidensPixels)
{
    const int rows = 12;
    std::vector<uint8_t> narrow(32 * rows + 64, 0), wide(64 * rows + 64, 0);
    // The same seed for both, so both masks come from one screen and can be compared bit by bit.
    CPassRandom a(11), b(11);
    ASSERT_TRUE(MakeSpotFeatherMask(narrow.data(), 32, rows, 1, a));
    ASSERT_TRUE(MakeSpotFeatherMask(wide.data(), 64, rows, 2, b));
    // Fading in means row 0 holds fewer dots than the last row.
    EXPECT_LT(CountBits(narrow.data(), 32), CountBits(narrow.data() + 32 * (rows - 1), 32));
    // The same screen in both: every dot bit k of byte i covers bits 2k and 2k + 1 counted from the least
    // significant end of the two bytes from 2i on.
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < 32; ++i)
            for (int k = 0; k < 8; ++k) {
                const bool dot = (narrow[size_t(r) * 32 + size_t(i)] >> k) & 1;
                const uint8_t* w = wide.data() + size_t(r) * 64 + size_t(i) * 2;
                const int lo = 2 * k, hi = 2 * k + 1;
                ASSERT_EQ(bool((w[lo / 8] >> (lo % 8)) & 1), dot) << r << " " << i << " " << k;
                ASSERT_EQ(bool((w[hi / 8] >> (hi % 8)) & 1), dot) << r << " " << i << " " << k;
            }
}

TEST(FeatherMasks, ShapeMaskMadeBesideItsHalftoningIsTheOneMadeBeforeIt)
{
    // The pattern made on a second thread (in a ring of rows once it is scattered and tall) while the halftoner
    // follows it: the same bits, and the generator left where making the whole pattern and then halftoning it
    // leaves it. Cases: ramps with the scatter's repeat rule per row and running over rows, tall and short,
    // unscattered, a width that is no whole number of vector lanes.
    struct
    {
        int width, height, divisor, type, fade;
    } cases[] = {{1536, 300, 75, 3, 1}, {2000, 700, 7, 5, 0}, {1031, 260, 260, 7, 0},
                 {640, 40, 4, 2, 2},    {96, 9, 2, 1, 0},     {777, 150, 30, 0, 1}};
    for (const auto& c : cases) {
        // With one thread and with two, the result must match making the whole pattern first and
        // halftoning it afterwards.
        for (int threads : {1, 2}) {
            // Both generators start from the same seed, width + type, so that their states can be
            // compared at the end.
            CPassRandom before(uint64_t(c.width + c.type)), beside(uint64_t(c.width + c.type));
            CShapeMaskGen gen(before);
            gen.GenShapeMask(c.width, c.height, c.divisor, c.type, 1, c.fade, 1.0f);
            ASSERT_TRUE(gen.RenderMask());
            ScreenBlock want = DiffuseToBits(gen.GetMaskImage(0), c.width, c.height, before);
            ScreenBlock got = DiffuseShapeMask(c.width, c.height, c.divisor, c.type, c.fade, 1.0f, beside, threads);
            ASSERT_TRUE(want && got);
            // Rows are padded to 32-pixel words of 4 bytes: width 1031 gives 33 words, 132 bytes a
            // row.
            const size_t bytes = size_t(c.width + 31) / 32 * 4 * size_t(c.height);
            EXPECT_EQ(std::memcmp(want.get(), got.get(), bytes), 0)
                << "type " << c.type << " height " << c.height << " threads " << threads;
            // Equal states show that both ways take the same number of draws from the generator.
            EXPECT_EQ(before.State(), beside.State())
                << "type " << c.type << " height " << c.height << " threads " << threads;
        }
    }
}

} // namespace
