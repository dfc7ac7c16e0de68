#include "confmgr/internal/quicklayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/pcs_file.h"

namespace {

std::unique_ptr<tag_PrintHeadOpt> Record(int colours, int groups, int jets = 128)
{
    auto r = std::make_unique<tag_PrintHeadOpt>();
    PcsInitRecord(*r, "r");
    r->nColours = uint32_t(colours);
    r->nGroups = uint32_t(groups);
    r->nJetsPerGroup = uint32_t(jets);
    return r;
}

int Entry(int slot, int group, int split)
{
    return (slot * 8 + group) * 16 + split;
}

TEST(HeadTypes, TheListMatchesTheHeaderNames)
{
    for (int t = 0; t < kPcsHeadTypeCount; ++t)
        EXPECT_STREQ(kHeadTypes[t].name, kPcsHeadTypeNames[t]) << t;
    EXPECT_EQ(HeadTypeChannels(kHeadTypeSamba), 32);
    EXPECT_EQ(HeadTypeChannels(22), 0);
}

// Each case lays out one record and checks entries: (slot, group, split) -> channel and position (the word of
// the home side), and the split count the layout chose.
struct Expect
{
    int slot, group, split;
    uint32_t channel;
    int32_t position;
};
struct LayoutCase
{
    const char* what;
    int type, colours, groups;
    QuickLayoutInput in;
    uint32_t splits;
    std::vector<Expect> entries;
};

QuickLayoutInput With(int p, void (*tweak)(QuickLayoutInput&) = nullptr)
{
    QuickLayoutInput in;
    in.coloursPerHead = p;
    if (tweak) tweak(in);
    return in;
}

TEST(QuickLayout, TableOfHeadTypes)
{
    const LayoutCase cases[] = {
        // Two colours on a Ricoh-G5 head: two splits, colours on channels b+0, b+2 and b+1, b+3.
        {"G5 two colours",
         10,
         2,
         1,
         With(2),
         2,
         {{0, 0, 0, 0, 12360}, {0, 0, 1, 2, 550}, {1, 0, 0, 1, 0}, {1, 0, 1, 3, 11810}}},
        // Three colours, two per head: the second head carries colour position 2 alone, from channel 4 on.
        {"three colours two per head",
         10,
         3,
         1,
         With(2, [](QuickLayoutInput& i) { i.headSpacingMm = 20; }),
         2,
         {{2, 0, 0, 4, 32360}, {2, 0, 1, 6, 20550}}},
        // Reversed in Y: the order from the end, offsets mirrored against the largest (12.36).
        {"G5 reversed",
         10,
         1,
         1,
         With(1, [](QuickLayoutInput& i) { i.reversedY = true; }),
         4,
         {{0, 0, 0, 3, 550}, {0, 0, 1, 1, 12360}, {0, 0, 2, 2, 11810}, {0, 0, 3, 0, 0}}},
        // A positive group distance shifts the odd groups; group 1 starts after group 0's channels.
        {"positive group distance",
         0,
         1,
         2,
         With(1, [](QuickLayoutInput& i) { i.groupDistanceMm = 5; }),
         1,
         {{0, 0, 0, 0, 0}, {0, 1, 0, 1, 5000}}},
        // A negative one shifts the even groups by its magnitude.
        {"negative group distance",
         0,
         1,
         2,
         With(1, [](QuickLayoutInput& i) { i.groupDistanceMm = -5; }),
         1,
         {{0, 0, 0, 0, 5000}, {0, 1, 0, 1, 0}}},
        // SG1024 with two colours a head takes its two-colour order, reversed its reversed one.
        {"SG1024 two colours",
         14,
         2,
         1,
         With(2),
         4,
         {{0, 0, 0, 2, 5588}, {0, 0, 1, 0, 0}, {1, 0, 0, 4, 19304}, {1, 0, 3, 7, 26416}}},
        {"SG1024 two colours reversed",
         14,
         2,
         1,
         With(2, [](QuickLayoutInput& i) { i.reversedY = true; }),
         4,
         {{0, 0, 0, 7, 0}, {0, 0, 1, 5, 5588}, {1, 0, 0, 3, 19294}, {1, 0, 3, 0, 26416}}},
        // KyJ4A/B keeps its order when reversed; only the offsets mirror.
        {"KyJ reversed",
         15,
         1,
         1,
         With(1, [](QuickLayoutInput& i) { i.reversedY = true; }),
         16,
         {{0, 0, 0, 8, 14224}, {0, 0, 15, 0, 11176}}},
        // The 32-channel type with two colours a head: 16 splits each, both colours on the type's order by split.
        {"Samba two colours", 17, 2, 1, With(2), 16, {{0, 0, 0, 0, 11534}, {0, 0, 1, 16, 4445}, {1, 0, 0, 0, 11534}}},
        // Colours beyond the 12 order positions keep the slot of their own number.
        {"sixteen colours",
         0,
         16,
         1,
         With(1, [](QuickLayoutInput& i) { i.headSpacingMm = 1; }),
         1,
         {{11, 0, 0, 11, 11000}, {15, 0, 0, 15, 15000}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Record(c.colours, c.groups);
        ASSERT_EQ(QuickLayout(*r, c.type, c.in), QuickLayoutResult::Ok);
        EXPECT_EQ(r->nSplitCount, c.splits);
        for (const Expect& e : c.entries) {
            const int at = Entry(e.slot, e.group, e.split);
            EXPECT_EQ(r->dwChannel[at], e.channel) << e.slot << "/" << e.group << "/" << e.split;
            EXPECT_NEAR(r->nPosA[at][1], e.position, 1) << e.slot << "/" << e.group << "/" << e.split;
        }
    }
}

TEST(QuickLayout, WritesOnlyTheHomeSidesWordAndTheHeadOffsets)
{
    for (bool right : {false, true}) {
        auto r = Record(2, 2, 100);
        for (auto& pair : r->nPosA) {
            pair[0] = 11;
            pair[1] = 22;
        }
        QuickLayoutInput in;
        in.homeRight = right;
        in.overlapNozzles = 4;
        in.groupDistanceMm = 2.5f;
        ASSERT_EQ(QuickLayout(*r, 2, in), QuickLayoutResult::Ok);
        const int e = Entry(1, 1, 1);
        EXPECT_EQ(r->nPosA[e][right ? 1 : 0], right ? 22 : 11);
        EXPECT_EQ(r->nPosA[e][right ? 0 : 1], 2500 + 1410);
        EXPECT_EQ(r->nHeadYOffset[1 * 8 + 1], 96);
        EXPECT_EQ(r->nHeadYOffset[1 * 8 + 0], 0);
        EXPECT_FLOAT_EQ(r->fHeadXOffsetMm[1 * 8 + 1], 2.5f);
        EXPECT_FLOAT_EQ(r->fRowXOffsetMm[1], 1.41f);
    }
}

TEST(QuickLayout, RefusesWhatTheRecordCannotHoldAndChangesNothing)
{
    struct Case
    {
        int type, perHead;
        QuickLayoutResult result;
    } cases[] = {{kHeadTypeSamba, 1, QuickLayoutResult::TooManySplits},
                 {22, 1, QuickLayoutResult::UnknownHeadType},
                 {-1, 1, QuickLayoutResult::UnknownHeadType}};
    for (const Case& c : cases) {
        auto r = Record(16, 8);
        std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(r.get()),
                                    reinterpret_cast<uint8_t*>(r.get()) + sizeof(tag_PrintHeadOpt));
        QuickLayoutInput in;
        in.coloursPerHead = c.perHead;
        EXPECT_EQ(QuickLayout(*r, c.type, in), c.result) << c.type;
        EXPECT_EQ(std::memcmp(before.data(), r.get(), before.size()), 0) << c.type;
    }
}

TEST(QuickLayout, DefaultColoursPerHead)
{
    auto r = Record(4, 1);
    r->nSplitCount = 2;
    EXPECT_EQ(DefaultColoursPerHead(10, *r), 2);
    EXPECT_EQ(DefaultColoursPerHead(15, *r), 8);
    r->nSplitCount = 0;
    EXPECT_EQ(DefaultColoursPerHead(10, *r), 2);
    EXPECT_EQ(DefaultColoursPerHead(14, *r), 2);
    EXPECT_EQ(DefaultColoursPerHead(2, *r), 1);
}

TEST(HeadMove, RenumbersTheHeadsEntriesAndShiftsTheirPositions)
{
    auto r = Record(2, 1);
    r->nSplitCount = 2;
    // Head 1 (channels 4..7 of a 4-channel type) holds colour 1; head 0 colour 0.
    const uint32_t channels[2][2] = {{0, 2}, {5, 7}};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k) {
            r->dwChannel[Entry(c, 0, k)] = channels[c][k];
            r->nPosA[Entry(c, 0, k)][0] = 1000;
            r->nPosA[Entry(c, 0, k)][1] = 2000;
        }
    HeadMove(*r, 4, 1, 3, 1.5f, false);
    EXPECT_EQ(r->dwChannel[Entry(1, 0, 0)], 13u);
    EXPECT_EQ(r->dwChannel[Entry(1, 0, 1)], 15u);
    EXPECT_EQ(r->nPosA[Entry(1, 0, 0)][1], 3500);
    EXPECT_EQ(r->nPosA[Entry(1, 0, 0)][0], 1000);
    // The other head's entries stay.
    EXPECT_EQ(r->dwChannel[Entry(0, 0, 1)], 2u);
    EXPECT_EQ(r->nPosA[Entry(0, 0, 1)][1], 2000);
}

} // namespace
