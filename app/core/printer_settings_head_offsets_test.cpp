/*
 * Tests how the printer settings turn head bases and calibration tables into head Y offsets,
 * channel X offsets and the bidirectional base offset, and how Apply and SetPrintDirection pass
 * the block on. Each test shapes the block through MutableParam, calls ComputeHeadOffsets, Apply
 * or SetPrintDirection, and reads the results from the same block, the driver's current block or
 * the saved file. Table-driven tests rerun the fixture's setup for each row and name the row with
 * SCOPED_TRACE.
 */
#include "app/core/print_road.h"
#include "app/core/testing/app_fixture.h"
#include "app/core/testing/road_probe.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

class HeadOffsets : public AppFixtureBase, public ::testing::Test
{
  public:
    // One colour of two groups, one split each: channel 5 for group 0, channel 9 for group 1; everything else
    // unmapped.
    void TwoGroups(int32_t base0, int32_t base1)
    {
        tag_PRINT_PARAM& p = app->Settings().MutableParam();
        // Every map entry filled with 0xFF counts as unmapped, so only channels 5 and 9 below take
        // part in the minima.
        std::memset(p.dwChannelMap, 0xFF, sizeof p.dwChannelMap);
        p.nColours = 1;
        p.nGroups = 2;
        p.nSplitCount = 1;
        p.nChannelCount = 16;
        p.dwChannelMap[0][0][0] = 5;
        p.dwChannelMap[0][1][0] = 9;
        p.nHeadBase[0][0] = base0;
        p.nHeadBase[0][1] = base1;
        p.bGroupJoint = 1;
        p.nSpeedLevel = 1;
    }
};

TEST_F(HeadOffsets, LaterGroupsSnapToWholeStepsFromTheFirst)
{
    struct Case
    {
        int32_t base1; // group 0 at 1000
        BOOL align;
        uint32_t joint;
        int32_t head1;
    };
    // The expected numbers show a step of 48: 50 beyond rounds to one step, 23 to none, 24 (half)
    // up to 48, and 95 to two steps; at 970 group 0 gets 30 and group 1 lies one step before it,
    // 30 - 48 = -18.
    const Case cases[] = {
        {1050, TRUE, 1, 48},  // 50 beyond: one step
        {1023, TRUE, 1, 0},   // 23 beyond: onto the first
        {1024, TRUE, 1, 48},  // half a step rounds away from zero
        {1095, TRUE, 1, 96},  // 95 beyond: two steps
        {970, TRUE, 1, -18},  // 30 before: group 0 is then 30 above the minimum, group 1 one step before it
        {1050, FALSE, 1, 50}, // no alignment asked
        {1050, TRUE, 0, 50},  // groups independent: no alignment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base1);
        TwoGroups(1000, c.base1);
        app->Settings().MutableParam().bGroupJoint = c.joint;
        app->Settings().ComputeHeadOffsets(FALSE, c.align);
        // Group 0's offset is how far its base lies past the smaller base: 0 when base1 is larger,
        // 30 when base1 is 970.
        EXPECT_EQ(app->Settings().Param().nHeadYOffset[0][0], std::max(0, 1000 - c.base1));
        EXPECT_EQ(app->Settings().Param().nHeadYOffset[0][1], c.head1);
    }
}

TEST_F(HeadOffsets, PairsAreRelativeToTheirColumnMinimaOfTheSpeedRow)
{
    struct Case
    {
        uint32_t speedLevel;
        BOOL altTable;
        int row;
    };
    // Level 0 and any level above 3 take the row of level 3.
    const Case cases[] = {{1, FALSE, 0}, {2, FALSE, 1}, {3, FALSE, 2}, {0, FALSE, 2}, {7, FALSE, 2}, {2, TRUE, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.speedLevel << " alt " << c.altTable);
        TwoGroups(0, 0);
        tag_PRINT_PARAM& p = app->Settings().MutableParam();
        std::memset(p.nCalib0, 0, sizeof p.nCalib0);
        std::memset(p.nCalib1, 0, sizeof p.nCalib1);
        p.nSpeedLevel = c.speedLevel;
        // Binds the table that the same flag selects in the call below, so the values land where
        // ComputeHeadOffsets reads them.
        int32_t(&table)[4][256][2] = c.altTable ? p.nCalib1 : p.nCalib0;
        // Column minima are 120 and -40, so channel 5's X offsets are 300 - 120 = 180 and -40 -
        // (-40) = 0, channel 9's are 0 and 60 - (-40) = 100, and the base offset is the two minima
        // added.
        table[c.row][5][0] = 300;
        table[c.row][5][1] = -40;
        table[c.row][9][0] = 120;
        table[c.row][9][1] = 60;
        // An unmapped channel with small values does not count.
        table[c.row][6][0] = -5000;
        app->Settings().ComputeHeadOffsets(c.altTable, TRUE);
        EXPECT_EQ(p.nChannelXOffset[0][0][0][0], 180);
        EXPECT_EQ(p.nChannelXOffset[0][0][0][1], 0);
        EXPECT_EQ(p.nChannelXOffset[0][1][0][0], 0);
        EXPECT_EQ(p.nChannelXOffset[0][1][0][1], 100);
        EXPECT_EQ(p.nBidirBaseOffset, 120 - 40);
    }
}

TEST_F(HeadOffsets, MinimaStartAtTheirLimits)
{
    // Every value above the start of the search: the start values themselves are the minima.
    TwoGroups(25000, 30000);
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    p.nCalib0[0][5][0] = p.nCalib0[0][5][1] = 10500;
    p.nCalib0[0][9][0] = p.nCalib0[0][9][1] = 11000;
    app->Settings().ComputeHeadOffsets(FALSE, FALSE);
    EXPECT_EQ(p.nHeadYOffset[0][0], 5000);
    EXPECT_EQ(p.nHeadYOffset[0][1], 10000);
    EXPECT_EQ(p.nChannelXOffset[0][0][0][0], 500);
    EXPECT_EQ(p.nBidirBaseOffset, 20000);
}

TEST_F(HeadOffsets, NoColoursLeavesTheTablesAndSetsTheBase)
{
    TwoGroups(100, 200);
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    // With no colours the base offset still comes out 20000, while the markers 77 and 66 show that
    // neither offset table is touched.
    p.nColours = 0;
    p.nHeadYOffset[0][1] = 77;
    p.nChannelXOffset[0][0][0][0] = 66;
    app->Settings().ComputeHeadOffsets(FALSE, TRUE);
    EXPECT_EQ(p.nBidirBaseOffset, 20000);
    EXPECT_EQ(p.nHeadYOffset[0][1], 77);
    EXPECT_EQ(p.nChannelXOffset[0][0][0][0], 66);
}

TEST_F(HeadOffsets, ApplyTakesTheSecondTableForAMultiBitJobAndHandsTheBlockToTheDriver)
{
    TwoGroups(0, 0);
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    p.nCalib0[0][5][0] = 10;
    p.nCalib1[0][5][0] = 400;
    p.nCalib1[0][9][0] = 100;
    p.fXDpi = 720.0f;
    // A multi-bit job takes nCalib1, so channel 5's offset is 400 - 100 = 300; the second Apply,
    // with no multi-bit job, takes nCalib0, giving 10 - 0 = 10.
    CPrintRoadProbe::MultiBitJob(app->Road()) = 1;
    app->Settings().Apply(FALSE, TRUE);
    EXPECT_EQ(p.nChannelXOffset[0][0][0][0], 300);
    EXPECT_EQ(std::memcmp(app->Machine().Driver().GetCurrentParameter(), &p, sizeof p), 0);
    // Without a save asked, and before any load, no file.
    EXPECT_FALSE(std::filesystem::exists(BinPath("sysparam.cfg")));

    CPrintRoadProbe::MultiBitJob(app->Road()) = 0;
    // Once marked as loaded, an Apply that asks for a save writes sysparam.cfg at the full block
    // size.
    app->Settings().SetLoaded(true);
    app->Settings().Apply(TRUE, TRUE);
    EXPECT_EQ(p.nChannelXOffset[0][0][0][0], 10);
    EXPECT_EQ(std::memcmp(app->Machine().Driver().GetCurrentParameter(), &p, sizeof p), 0);
    EXPECT_EQ(ReadBytes(BinPath("sysparam.cfg")).size(), kPrintParamSize);
}

TEST_F(HeadOffsets, PrintDirectionInTheBlockAndWhilePrintingInTheDriversToo)
{
    struct Case
    {
        int mode;
        uint32_t homeRight;
        uint32_t fixed;
        uint32_t direction; // the word as it was (9) when no direction is fixed
    };
    // Mode 0 clears the fixed flag and leaves the direction word; mode 1 fixes the direction to
    // bHomeRight and mode 2 to its opposite.
    const Case cases[] = {{0, 0, 0, 9}, {0, 1, 0, 9}, {1, 1, 1, 1}, {1, 0, 1, 0}, {2, 1, 1, 0}, {2, 0, 1, 1}};
    for (bool printing : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << c.mode << " right " << c.homeRight << " printing " << printing);
            tag_PRINT_PARAM& p = app->Settings().MutableParam();
            p.bHomeRight = c.homeRight;
            // Markers 7 and 9 in the block and 5 in the driver's block show which fields each call
            // rewrites; the driver's copy changes only while printing.
            p.bFixedDirection = 7;
            p.nFixedDirection = 9;
            tag_PRINT_PARAM* driver = app->Machine().Driver().GetCurrentParameter();
            driver->bFixedDirection = 5;
            driver->nFixedDirection = 5;
            CPrintRoadProbe::Printing(app->Road()) = printing;
            EXPECT_TRUE(app->Settings().SetPrintDirection(c.mode));
            EXPECT_EQ(p.bFixedDirection, c.fixed);
            EXPECT_EQ(p.nFixedDirection, c.direction);
            EXPECT_EQ(driver->bFixedDirection, printing ? c.fixed : 5u);
            EXPECT_EQ(driver->nFixedDirection, printing ? c.direction : 5u);
        }
}

} // namespace
