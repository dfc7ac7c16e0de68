/*
 * Checks CShapeMaskGen against hand-worked ramp levels, full levels and scatter distances, the
 * per-row ink of unscattered dithering, and the mask's life from a zeroed image through rendering
 * to release.
 */
#include "passproc/internal/shapemask.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A height below 1 plans nothing, so no mask exists, RenderMask still reports success and index 0
// gives null.
TEST(ShapeMask, HeightZeroBuildsNothing)
{
    CPassRandom random(1);
    CShapeMaskGen gen(random);
    gen.GenShapeMask(64, 0, 1, 7, 1, 0, 1.0f);
    EXPECT_TRUE(gen.RenderMask());
    EXPECT_EQ(gen.GetMaskImage(0), nullptr);
}

struct RowCase
{
    int row, level, full;
};

// Type 7 ramps from 16 to 239 along a half-cosine: at row 50 the sine is about 0, giving 16 + 223
// / 2 = 127 after truncation. Levels below 128 dither against 220, and 100 / 10 rows gives scatter
// distance 10.
TEST(ShapeMask, HalfCosineRampLevels)
{
    CPassRandom random(1);
    CShapeMaskGen gen(random);
    gen.GenShapeMask(200, 100, 100, 7, 1, 0, 1.0f);
    for (const RowCase& c : {RowCase{0, 16, 220}, RowCase{50, 127, 220}, RowCase{99, 238, 255}}) {
        EXPECT_EQ(gen.RowLevel(c.row), c.level) << "row " << c.row;
        EXPECT_EQ(gen.RowFullLevel(c.row), c.full) << "row " << c.row;
    }
    EXPECT_EQ(gen.ScatterDistance(), 10);
}

// A strength of 0.7 sets the top to int(0.7 × 255) = 178 and the bottom to 255 − 178 = 77.
TEST(ShapeMask, StrengthSetsTheRampEnds)
{
    CPassRandom random(1);
    CShapeMaskGen gen(random);
    gen.GenShapeMask(50, 1000, 1000, 7, 1, 0, 0.7f);
    EXPECT_EQ(gen.RowLevel(0), 77);
    EXPECT_NEAR(gen.RowLevel(999), 178, 1);
    // Below 0.5 the strength counts as 1.0.
    gen.GenShapeMask(50, 100, 100, 7, 1, 0, 0.3f);
    EXPECT_EQ(gen.RowLevel(0), 16);
}

// Type 2 steps by 85 with f = 4 × 2 = 8 fade rows: row 3 is 3 × 85 / 8 + 1 = 32, row 31 is 85 + 23
// × 85 / 24 = 166, and the last 8 rows hold 255 − 85.
TEST(ShapeMask, LinearRampWithFlatEnds)
{
    CPassRandom random(1);
    CShapeMaskGen gen(random);
    gen.GenShapeMask(300, 40, 4, 2, 1, 2, 1.0f);
    const int rising[8] = {1, 11, 22, 32, 43, 54, 64, 75};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(gen.RowLevel(y), rising[y]) << y;
    EXPECT_EQ(gen.RowLevel(8), 85);
    EXPECT_EQ(gen.RowLevel(31), 166);
    for (int y = 32; y < 40; ++y)
        EXPECT_EQ(gen.RowLevel(y), 170) << y;
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(gen.RowFullLevel(y), 230);
    EXPECT_EQ(gen.ScatterDistance(), 0) << "40 div (3 x 10) = 1: no scattering";
}

TEST(ShapeMask, EachRowCarriesItsLevelWithinOneFullLevel)
{
    // Unscattered images (a divisor that gives a scatter distance of 1 or less): every row's ink is the row level
    // times the width, to within one full level.
    struct
    {
        int width, height, divisor, type, fade;
    } cases[] = {{300, 40, 4, 2, 2}, {123, 30, 1, 0, 3}, {77, 12, 3, 3, 1}, {500, 9, 2, 1, 0}};
    for (const auto& c : cases) {
        CPassRandom random(uint64_t(c.width));
        CShapeMaskGen gen(random);
        gen.GenShapeMask(c.width, c.height, c.divisor, c.type, 1, c.fade, 1.0f);
        ASSERT_LE(gen.ScatterDistance(), 1);
        ASSERT_TRUE(gen.RenderMask());
        const unsigned char* image = gen.GetMaskImage(0);
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < c.height; ++y) {
            long sum = 0;
            for (int x = 0; x < c.width; ++x) {
                const int v = image[size_t(y) * c.width + x];
                EXPECT_TRUE(v == 0 || v == gen.RowFullLevel(y));
                sum += v;
            }
            EXPECT_LE(std::labs(sum - long(gen.RowLevel(y)) * c.width), gen.RowFullLevel(y))
                << "type " << c.type << " row " << y;
        }
    }
}

// Height 50 with type 7 scatters (distance 5), so this covers the scattered path: the mask stays
// zeroed until RenderMask hands over the pattern, which FreePattern then leaves in place.
TEST(ShapeMask, LifeCycle)
{
    CPassRandom random(4);
    CShapeMaskGen gen(random);
    gen.GenShapeMask(64, 50, 50, 7, 1, 0, 1.0f);
    ASSERT_NE(gen.GetMaskImage(0), nullptr);
    EXPECT_EQ(gen.GetMaskImage(1), nullptr);
    for (int i = 0; i < 64 * 50; ++i)
        ASSERT_EQ(gen.GetMaskImage(0)[i], 0) << "zeroed until rendered";
    EXPECT_TRUE(gen.RenderMask());
    gen.FreePattern();
    long sum = 0;
    for (int i = 0; i < 64 * 50; ++i)
        sum += gen.GetMaskImage(0)[i];
    EXPECT_GT(sum, 0) << "the mask image stays after the pattern goes";
    gen.ReleaseAll();
    EXPECT_EQ(gen.GetMaskImage(0), nullptr);
}

} // namespace
