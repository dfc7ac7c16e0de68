/*
 * Pins the rounding rule of each length conversion with worked values, including the inputs where
 * a rule decides between two neighbouring results, and the fallback of an unknown unit to
 * millimetres.
 */
#include "common/units.h"

#include <gtest/gtest.h>

TEST(Units, MmToDotsRoundsAtPoint55)
{
    struct Case
    {
        double mm, dpi;
        int dots;
    } cases[] = {
        {1.052, 254, 10},                              // 10.52 + 0.45 stays below 11
        {1.056, 254, 11},                              // 10.56 + 0.45 passes 11
        {25.4, 720, 720}, {0, 720, 0}, {10, 360, 142}, // 141.73 + 0.45
    };
    for (const auto& c : cases)
        EXPECT_EQ(MmToDots(c.mm, c.dpi), c.dots) << c.mm << " mm at " << c.dpi;
}

TEST(Units, DotsToWholeMmRoundsHalfAwayFromZero)
{
    EXPECT_EQ(DotsToWholeMm(720, 720), 25);
    EXPECT_EQ(DotsToWholeMm(10, 254), 1);
    // 15 x 25.4 / 254 sits at 1.5, the tie that lround settles away from zero; 14 dots gives 1.4
    // and stays at 1.
    EXPECT_EQ(DotsToWholeMm(15, 254), 2);   // 1.5 mm
    EXPECT_EQ(DotsToWholeMm(-15, 254), -2); // away from zero
    EXPECT_EQ(DotsToWholeMm(14, 254), 1);
}

TEST(Units, DotsToMmTenthsWithSignedNudge)
{
    EXPECT_FLOAT_EQ(DotsToMm(720, 720), 25.4f);
    EXPECT_FLOAT_EQ(DotsToMm(-720, 720), -25.4f);
    EXPECT_FLOAT_EQ(DotsToMm(1, 254), 0.1f);
    EXPECT_FLOAT_EQ(DotsToMm(19, 2540), 0.1f); // 0.19 + 0.005 truncated to tenths
}

TEST(Units, UiUnitsBothWays)
{
    EXPECT_FLOAT_EQ(MmToUnit(25.4f, kUnitInch), 1.0f);
    EXPECT_FLOAT_EQ(MmToUnit(25.4f, kUnitMil), 1000.0f);
    EXPECT_FLOAT_EQ(MmToUnit(25.4f, kUnitMm), 25.4f);
    EXPECT_FLOAT_EQ(MmToUnit(25.4f, 7), 25.4f);

    EXPECT_FLOAT_EQ(UnitToMm(1.0f, kUnitInch), 25.4f);
    EXPECT_FLOAT_EQ(UnitToMm(1000.0f, kUnitMil), 25.4f);
    // 0.005 mm becomes 0.006 after the nudge, and 0.6 hundredths truncates to 0, so any positive
    // millimetre entry below 0.009 reads back as zero.
    EXPECT_FLOAT_EQ(UnitToMm(0.005f, kUnitMm), 0.0f);
    EXPECT_FLOAT_EQ(UnitToMm(-1.234f, kUnitMm), -1.23f);
    EXPECT_FLOAT_EQ(PixelsToMm(720, 720), 25.4);
}
