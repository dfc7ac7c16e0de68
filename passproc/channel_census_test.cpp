// The channel census of a parameter block: the processor's and the geometry's.
#include <gtest/gtest.h>

#include "passproc/internal/geometry.h"
#include "passproc/internal/print_data_core.h"
#include "passproc/testing/param_block.h"

namespace {

TEST(ChannelCensus, DenseIndicesAndGroupsOnTwoGroups)
{
    auto p = MakePassParam(8);
    p->nHeadGroups = 2; // four channels a group
    p->nColours = 2;
    p->nGroups = 3;
    p->nSplitCount = 2;
    // Every slot starts as channel 999, not below the 8 channels, so only the six entries set
    // below can count as mapped.
    for (auto& row : p->dwChannelMap)
        for (auto& head : row)
            for (auto& line : head)
                line = 999;
    p->ColourKind[0] = 1; // colour row on stacked heads 0 and 2
    p->ColourKind[1] = 2; // white row on stacked head 1
    p->dwChannelMap[0][0][0] = 0;
    p->dwChannelMap[0][0][1] = 2;
    p->dwChannelMap[0][2][0] = 6;
    p->dwChannelMap[0][2][1] = 8; // not below the channel count
    p->dwChannelMap[1][1][0] = 5;
    p->dwChannelMap[1][1][1] = 7;
    CPrintDataCore proc;
    ASSERT_EQ(proc.SetPrintParam(p.get()), 1);
    EXPECT_EQ(proc.CalCVPDMask(), 1);
    const ChannelCensus g = TakeChannelCensus(*p);
    EXPECT_EQ(g.mappedLines, 5);
    EXPECT_EQ(g.channelsPerGroup, 4);
    // Dense indices follow channel order over the five valid channels 0, 2, 5, 6 and 7, giving 0
    // to 4; entries for unmapped channels are not checked.
    const int dense[8] = {0, 0, 1, 0, 0, 2, 3, 4};
    for (int c : {0, 2, 5, 6, 7})
        EXPECT_EQ(g.denseIndex[size_t(c)], dense[c]) << "channel " << c;
    EXPECT_EQ(g.headGroupMask, 3u);
    EXPECT_EQ(g.headGroupCount, 2);
    // 8 channels over 2 head groups makes 4 a group: group 0 covers channels 0 to 3 (0 and 2
    // mapped), group 1 covers 4 to 7 (5, 6 and 7), so their dense runs start at 0 and 2.
    EXPECT_EQ(g.groupFirst[0], 0);
    EXPECT_EQ(g.groupChannels[0], 2);
    EXPECT_EQ(g.groupFirst[1], 2);
    EXPECT_EQ(g.groupChannels[1], 3);
    EXPECT_EQ(g.colourColumnMask, 0b101u) << "the white row's column carries no colour";
    EXPECT_EQ(g.colourColumns, 2);
    EXPECT_EQ(g.colourColumnIndex[0], 0);
    EXPECT_EQ(g.colourColumnIndex[1], 0);
    EXPECT_EQ(g.colourColumnIndex[2], 1);
}

TEST(ChannelCensus, NoValidChannel)
{
    auto p = MakePassParam(4);
    p->nHeadGroups = 1;
    p->nColours = 2;
    p->nGroups = 1;
    p->nSplitCount = 2;
    p->ColourKind[0] = 1;
    // Channel 300 is not below the 4 channels, so no line is mapped, no head group is used and the
    // mask calculation returns 0.
    for (auto& row : p->dwChannelMap)
        for (auto& head : row)
            for (auto& line : head)
                line = 300;
    CPrintDataCore proc;
    ASSERT_EQ(proc.SetPrintParam(p.get()), 1);
    EXPECT_EQ(proc.CalCVPDMask(), 0);
    const ChannelCensus g = TakeChannelCensus(*p);
    EXPECT_EQ(g.mappedLines, 0);
    // The colour column count stays at 1 even with the map empty.
    EXPECT_EQ(g.colourColumns, 1);
    EXPECT_EQ(g.headGroupMask, 0u);
}

} // namespace
