/*
 * Table-driven checks compare the feather sizing functions against values worked by hand. They
 * cover the level cap at 100, rounding down or up to whole steps, the band edges of WaveLevel and
 * the 720 override in TileWidth. A step below 1 must yield an empty optional, which EXPECT_FALSE
 * detects.
 */
#include "feather/internal/grey_images.h"

#include <gtest/gtest.h>

namespace {

TEST(FeatherRows, FollowLevelOverlapAndStep)
{
    struct Case
    {
        // rows is the expected FeatherRows result for the given level, overlap and step.
        int level, overlap, step, rows;
    } cases[] = {
        {50, 40, 4, 8},   // half 20, 50 % of it in whole steps
        {0, 40, 4, 4},    // level 0: the step
        {0, 40, 7, 7},    //
        {150, 40, 4, 20}, // above 100 counts as 100
        {100, 40, 4, 20}, //
        {30, 40, 4, 4},   // 6 rows, down to a whole step
        {10, 40, 4, 0},   // 2 rows: no whole step
        {100, 41, 3, 18}, // half 20
        {100, 65535, 1, 32767},
    };
    for (const Case& c : cases) {
        // Names the failing case in the message, since a single loop runs every row.
        SCOPED_TRACE(testing::Message() << c.level << " " << c.overlap << " " << c.step);
        EXPECT_EQ(feather::FeatherRows(c.level, c.overlap, c.step), c.rows);
    }
    EXPECT_FALSE(feather::FeatherRows(50, 40, 0));
    EXPECT_FALSE(feather::FeatherRows(0, 40, -3));
}

TEST(WaveLevel, StepsAtTheThirds)
{
    // Each pair holds a level and its expected wave, taken on both sides of 33, 66 and 100.
    const std::pair<int, int> cases[] = {{0, 2}, {33, 2}, {34, 5}, {66, 5}, {67, 8}, {100, 8}, {101, 5}, {65535, 5}};
    for (auto [level, wave] : cases)
        EXPECT_EQ(feather::WaveLevel(level), wave) << level;
}

TEST(WaveLines, RoundToAnEvenMultipleOfTheStep)
{
    struct Case
    {
        int lines, step, want;
    } cases[] = {
        {16, 3, 18},  {16, 5, 20},  {16, 7, 28}, // 21 is odd: one step more
        {16, 16, 16}, {16, 20, 20}, {16, 1, 16}, {24, 5, 30}, {32, 3, 36},
    };
    for (const Case& c : cases)
        EXPECT_EQ(feather::RoundWaveLines(c.lines, c.step), c.want) << c.lines << " " << c.step;
    EXPECT_FALSE(feather::RoundWaveLines(16, 0));
}

TEST(TileWidth, ByResolutionThenHeadCode)
{
    EXPECT_EQ(feather::TileWidth(720, 2), 128);
    EXPECT_EQ(feather::TileWidth(720, 3), 128);
    EXPECT_EQ(feather::TileWidth(360, 2), 64);
    EXPECT_EQ(feather::TileWidth(360, 3), 96);
    EXPECT_EQ(feather::TileWidth(360, 4), 128);
    // Codes other than 3 and 4 fall back to 64.
    EXPECT_EQ(feather::TileWidth(360, 0), 64);
    EXPECT_EQ(feather::TileWidth(360, 9), 64);
}

} // namespace
