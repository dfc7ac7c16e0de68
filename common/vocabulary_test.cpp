// The named flag bits, head kinds and the channel-map walk. Each flag is tied to its record's field and bit: the
// bit is set in the record's bytes at the field's offset and must read back through the field as the name.
#include "common/channel_map.h"
#include "common/head_kinds.h"
#include "common/print_param.h"
#include "common/record_flags.h"
#include "common/task_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Whatever the record's constructor leaves, the memset clears every byte, so a bit written later
// at a raw offset is the only set bit any field can show.
template <class T> std::unique_ptr<T> ZeroedRecord()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

// One named constant under test: value is the constant, bit is the position it must occupy, and
// meaning only labels the failure message.
struct FlagBit
{
    uint32_t value; // the name
    int bit;        // the bit the record defines
    const char* meaning;
};

// Sets each bit in the record's bytes at the word's offset and reads it through the field; no two names of one
// word share a bit.
template <class Record, class Read>
void CheckWord(const char* field, size_t offset, Read read, const std::vector<FlagBit>& bits)
{
    // Collects the values seen in the list, so two constants that share a bit fail on the second
    // insert.
    std::set<uint32_t> seen;
    for (const FlagBit& b : bits) {
        SCOPED_TRACE(std::string(field) + " bit " + std::to_string(b.bit) + ": " + b.meaning);
        // The constant must be exactly one bit at its stated position: bit 5 must be 0x20, not a
        // wider mask.
        EXPECT_EQ(b.value, 1u << b.bit);
        EXPECT_TRUE(seen.insert(b.value).second) << "two names for one bit";
        // A fresh record for each bit keeps earlier bits from leaking into this read.
        auto rec = ZeroedRecord<Record>();
        const uint32_t raw = 1u << b.bit;
        // The bit goes in through raw bytes at the given offset rather than through the field, so
        // the read below fails if the field does not sit at that offset; memcpy copies in host
        // byte order, the same order the field is read in.
        std::memcpy(reinterpret_cast<uint8_t*>(rec.get()) + offset, &raw, sizeof raw);
        // Equality proves that the field holds exactly this bit and that nothing from neighbouring
        // bytes spilled into it.
        EXPECT_EQ(read(*rec), b.value);
    }
}

} // namespace

TEST(RecordFlags, ConfigurationOptions)
{
    using namespace config_opt;
    // The offset appears twice, in the trace label and as the argument; only the argument drives
    // the write, so the two must be kept equal by hand.
    CheckWord<tag_PRINT_PARAM>("tag_PRINT_PARAM::dwConfigOptions (+17420)", 17420,
                               [](const tag_PRINT_PARAM& r) { return r.dwConfigOptions; },
                               {{kHomeRight, 2, "home on the right"},
                                {kHeightDetector, 4, "carriage-height axis with height detector"},
                                {kGroupsIndependent, 5, "groups independent"},
                                {kKeepNotify, 6, "roll mode / keep the external notify signal"},
                                {kCleaning, 8, "cleaning"},
                                {kCapByHeight, 9, "capping by lowering the carriage-height axis"},
                                {kMediaDetection, 10, "media detection"},
                                {kMediaMonitor, 11, "media exception monitor"},
                                {kUvLamps, 12, "UV lamps"},
                                {kDoublePrint, 13, "double print"},
                                {kStepByPrintLength, 14, "step adjust by print length"},
                                {kPlcLink, 15, "PLC link"}});
}

TEST(RecordFlags, PrintOptions)
{
    using namespace print_opt;
    CheckWord<tag_PRINT_PARAM>("tag_PRINT_PARAM::dwPrintOptions (+34860)", 34860,
                               [](const tag_PRINT_PARAM& r) { return r.dwPrintOptions; },
                               {{kCleanBeforePrint, 0, "clean before printing"},
                                {kLeadInByMargin, 1, "lead-in by the margin"},
                                {kCopyTaskName, 2, "copy the task name"},
                                {kHomeAfterLastJob, 3, "both axes home after the last job"},
                                {kInkSensors, 5, "ink sensors"},
                                {kFeedCheck, 10, "feed check"},
                                {kFeedTimeoutCleared, 11, "cleared when a Y-stop timeout is given up"},
                                {kPushInkAtInit, 13, "push ink at initialisation"},
                                {kHighFlashAfterPause, 15, "high flash after a pause"},
                                {kOverTravelFeed, 16, "over-travel feed"},
                                {kIdleFlashPaused, 17, "idle flash while paused"},
                                {kFlashWhileCapped, 25, "idle flash follows the capped state"},
                                {kKeepOutsideBlank, 26, "handed to the line readers"},
                                {kAltHalves, 27, "default alternating halves"},
                                {kRollFlat, 28, "roll/flat mode"},
                                {kHighResolution, 29, "default X resolution halving"}});
    // Bits 20..23 select the UV lamps; bits 6..7 the colour-bar side.
    EXPECT_EQ(kUvLampMask, 0xF00000u);
    // UvLampSelection returns bits 20..23 shifted down: 0x00A00001 holds 0xA there, and bit 0,
    // outside the mask, is dropped.
    EXPECT_EQ(UvLampSelection(0x00A00001u), 0xAu);
    // Every bit outside 20..23 is set and none inside, so the selection must ignore them all and
    // give zero.
    EXPECT_EQ(UvLampSelection(~kUvLampMask), 0u);
    EXPECT_EQ(kColourBarSideMask, 0xC0u);
}

TEST(RecordFlags, MotionFlags)
{
    using namespace motion_flag;
    // The same constants are checked against two records, so the motion record's flag word must
    // keep bit 7 where the parameter record's word has it.
    CheckWord<tag_PRINT_PARAM>("tag_PRINT_PARAM::dwMotionFlags (+100)", 100,
                               [](const tag_PRINT_PARAM& r) { return r.dwMotionFlags; },
                               {{kXReverse, 0, "X initialisation bit 16"},
                                {kYReverse, 1, "Y initialisation bit 16"},
                                {kHeightCountsDoubled, 7, "carriage-height motor counts doubled"},
                                {kFromOption800, 11, "mirrored from +34908"},
                                {kXStartBit18, 13, "X initialisation bit 18"}});
    // The same word is the motion record's flags.
    CheckWord<tag_MOV_CONFIG>("tag_MOV_CONFIG::dwFlags (+56)", 56, [](const tag_MOV_CONFIG& r) { return r.dwFlags; },
                              {{kHeightCountsDoubled, 7, "carriage-height initialisation bit 24 when clear"}});
}

TEST(RecordFlags, ApplicationControlWord)
{
    // Not a record field: the word handed to the device layer with the head type.
    const FlagBit bits[] = {{app_ctl::kRollMode, 0, "roll mode"},
                            {app_ctl::kHomeRight, 1, "home on the right"},
                            {app_ctl::kManyInks, 2, "more than 8 ink supplies"}};
    // Only the constants' values are checked; with no record there is no offset to test.
    for (const FlagBit& b : bits)
        EXPECT_EQ(b.value, 1u << b.bit) << "application control word bit " << b.bit << ": " << b.meaning;
}

TEST(RecordFlags, CleanOptions)
{
    using namespace clean_opt;
    CheckWord<tag_PRINT_PARAM>("tag_PRINT_PARAM::dwCleanOptions (+59300)", 59300,
                               [](const tag_PRINT_PARAM& r) { return r.dwCleanOptions; },
                               {{kFlashAfter, 0, "flash after the clean"},
                                {kPurge, 1, "purge"},
                                {kWipeStrokes, 2, "wipe by carriage strokes"}});
}

TEST(RecordFlags, TaskSettingsProcessingFlags)
{
    using namespace proc_flag;
    // The word sits inside the nested Settings member, so the offset counts from the start of the
    // task item, not from Settings.
    CheckWord<tag_PRINT_TASKITEM>("tag_PRINT_TASKITEM::Settings.dwProcFlags (+1104)", 1104,
                                  [](const tag_PRINT_TASKITEM& r) { return r.Settings.dwProcFlags; },
                                  {{kTiling, 0, "tiling"},
                                   {kCrop, 1, "crop"},
                                   {kColourBars, 2, "colour bars"},
                                   {kColourBarMask, 6, "colour-bar mask"}});
    // Bits 4..5: the colour-bar side.
    EXPECT_EQ(kColourBarSideMask, 0x30u);
    // Each side 0..3 goes into bits 4..5 with bits 2 and 6 also set; side 3 gives 0x74, and
    // ColourBarSide must return 3 and ignore the neighbouring flags.
    for (uint32_t side = 0; side < 4; ++side)
        EXPECT_EQ(ColourBarSide(side << 4 | kColourBars | kColourBarMask), side);
}

TEST(RecordFlags, PrintModeFlags)
{
    using namespace prtmode_flag;
    // One list serves two records, so the print-mode record and a job's embedded copy of it must
    // agree bit for bit.
    const std::vector<FlagBit> bits = {{kStepPrint, 0, "step print"},
                                       {kWhiteOnly, 4, "white layer alone"},
                                       {kPairedPasses, 5, "paired passes"},
                                       {kNoOverlap, 7, "stacked-head overlap off"},
                                       {kDividedAllowed, 8, "divided-mode permission"},
                                       {kExtraNozzle, 10, "extra nozzle"}};
    CheckWord<tag_PRTMODE_PARAM>(
        "tag_PRTMODE_PARAM::dwFlags (+8)", 8, [](const tag_PRTMODE_PARAM& r) { return r.dwFlags; }, bits);
    // A job's copy of the print mode, as the pass processor and the pass motion read it.
    CheckWord<tag_IMGPROCMODE>(
        "tag_IMGPROCMODE::PrtMode.dwFlags (+2100)", 2100, [](const tag_IMGPROCMODE& r) { return r.PrtMode.dwFlags; },
        bits);
    // The board-option mask covers bits 2..3, which none of the named print-mode flags above use.
    EXPECT_EQ(kBoardOptionMask, 0xCu);
}

TEST(RecordFlags, PrintModeChecks)
{
    // Only bit 8 is named here; bits 0..3 hold a value, so they are checked as a mask rather than
    // as single bits.
    CheckWord<tag_IMGPROCMODE>("tag_IMGPROCMODE::PrtMode.dwChecks (+2108)", 2108,
                               [](const tag_IMGPROCMODE& r) { return r.PrtMode.dwChecks; },
                               {{prtmode_checks::kLampsFromOptions, 8, "lamp selection taken from the options"}});
    // Bits 0..3: the lamp selection, as print option bits 20..23 put it there.
    EXPECT_EQ(prtmode_checks::kLampMask, print_opt::kUvLampMask >> 20);
}

TEST(RecordFlags, TaskFlags)
{
    using namespace task_flag;
    // Bits 17..19 carry a number rather than flags and are left out of the list: 3 << 17, with
    // bits 0 and 16 also set, must read back as speed level 3.
    CheckWord<tag_PRINT_TASKITEM>("tag_PRINT_TASKITEM::dwTaskFlags (+2032)", 2032,
                                  [](const tag_PRINT_TASKITEM& r) { return r.dwTaskFlags; },
                                  {{kResume, 0, "resume at the stored pass"},
                                   {kPatternTask, 1, "pattern task, lead-in of one head length"},
                                   {kStepFactorOne, 2, "step factor 1.0"},
                                   {kSkipFirstReadyWait, 8, "skip the first external-ready wait"},
                                   {kSpeedLevelFixed, 16, "speed level fixed by the task"},
                                   {kAlternateSide, 20, "alternate the side word"},
                                   {kMoveMedia, 22, "type-2 lead-in from the image"},
                                   {kColourOffsetVariant, 23, "colour-offset pattern variant"},
                                   {kFixedStep, 25, "fixed Y step"},
                                   {kDeleteFile, 28, "delete the print file"},
                                   {kScanOverLimit, 29, "scan width above the speed level's limit"},
                                   {kForceGray, 30, "grey head mode"}});
    // Bits 17..19: the speed level.
    EXPECT_EQ(SpeedLevel(3u << 17 | kSpeedLevelFixed | kResume), 3u);
}

TEST(RecordFlags, ModeFlags)
{
    using namespace mode_flag;
    // Several bits share the meaning head-area flag; the check is only that each sits at its own
    // position and no two coincide.
    CheckWord<tag_IMGPROCMODE>("tag_IMGPROCMODE::dwModeFlags (+1972)", 1972,
                               [](const tag_IMGPROCMODE& r) { return r.dwModeFlags; },
                               {{kHeadArea, 0, "head-area control"},
                                {kYRelative, 1, "head Y offsets relative to the row's first head"},
                                {kFlipDirection, 2, "the direction toggles"},
                                {kNoFeed, 3, "feed steps suppressed"},
                                {kNoWhite, 4, "no white"},
                                {kExactLineScale, 5, "exact line scale (settings +72)"},
                                {kNoDivide, 6, "overlap and divided mode off"},
                                {kLayerChannels, 7, "layer channel count"},
                                {kBandZeroLines, 13, "zero lines in whole bands"},
                                {kLastPlaneFirst, 15, "head-area plane rule"},
                                {kHeadAreaPlanes, 17, "head-area flag"},
                                {kHeadAreaLine, 18, "head-area flag"},
                                {kNoHalveX, 21, "no X resolution halving"},
                                {kKeepPlane, 23, "head-area flag"}});
}

TEST(RecordFlags, ModeFlagsAreTheTaskFlagsShiftedAndMasked)
{
    // The mode word is (task flags >> 8) & 0xFF80FF: task bits 8..15 and 23..31 pass, 16..22 (speed level,
    // alternate side, move media) and 0..7 do not.
    struct Case
    {
        uint32_t task;
        uint32_t mode;
    };
    // A single task bit lands eight places lower: task bit 8 becomes mode bit 0, task bit 23 mode
    // bit 15, task bit 31 mode bit 23. The sixth case sets task bits 0, 1 and 16..22 and expects
    // nothing through.
    const Case cases[] = {
        {task_flag::kSkipFirstReadyWait, mode_flag::kHeadArea},
        {1u << 13, mode_flag::kExactLineScale},
        {1u << 15, mode_flag::kLayerChannels},
        {task_flag::kColourOffsetVariant, mode_flag::kLastPlaneFirst},
        {1u << 31, mode_flag::kKeepPlane},
        {task_flag::kResume | task_flag::kPatternTask | task_flag::kSpeedLevelFixed | 7u << 17 |
             task_flag::kAlternateSide | 1u << 21 | task_flag::kMoveMedia,
         0},
        {0x21030302u, 0x210003u}, // the vertical-step pattern's flag word
    };
    // For the last case, 0x21030302 >> 8 is 0x210303; the mask clears the 0x0300 that held task
    // bits 16..17, leaving 0x210003.
    for (const Case& c : cases)
        EXPECT_EQ(task_flag::ModeFlagsOf(c.task), c.mode) << std::hex << c.task;
}

TEST(RecordFlags, LayerKindsAndImageModes)
{
    // Layer words and row kinds: bit 0 colour, 1 white, 2 varnish; 255 leaves it to the task.
    auto param = ZeroedRecord<tag_PRINT_PARAM>();
    const uint8_t kinds[3] = {1, 2, 4};
    // The three bytes land in ColourKind[0], [1] and [2] only if the array starts at +76384 with
    // one byte per element.
    std::memcpy(reinterpret_cast<uint8_t*>(param.get()) + 76384, kinds, sizeof kinds);
    EXPECT_EQ(param->ColourKind[0], layer_kind::kColour);
    EXPECT_EQ(param->ColourKind[1], layer_kind::kWhite);
    EXPECT_EQ(param->ColourKind[2], layer_kind::kVarnish);
    EXPECT_EQ(layer_kind::kKindMask, 7u);
    EXPECT_EQ(layer_kind::kTaskDecides, 255u);
    // Bits 8..9 of a layer word: the image that supplies the layer.
    EXPECT_EQ(layer_kind::ImageOf(0x307u), 3u);
    EXPECT_EQ(layer_kind::ImageOf(0x1FFu), 1u);
    EXPECT_EQ(layer_kind::ImageOf(0x4FFu), 0u);

    // An image entry's mode: bits 0..1 equal to 1 is a print file; bit 2 stored bottom-up.
    CheckWord<tag_PRINT_TASKITEM>("tag_PRINT_TASKITEM::Images[0].nMode (+16)", 16,
                                  [](const tag_PRINT_TASKITEM& r) { return r.Images[0].nMode; },
                                  {{image_mode::kBottomUp, 2, "stored bottom-up"}});
    // IsPrintFile compares bits 0..1 with 1, so 3 fails though bit 0 is set, and the bottom-up bit
    // 2 makes no difference.
    EXPECT_TRUE(image_mode::IsPrintFile(1));
    EXPECT_TRUE(image_mode::IsPrintFile(1 | image_mode::kBottomUp));
    EXPECT_FALSE(image_mode::IsPrintFile(0));
    EXPECT_FALSE(image_mode::IsPrintFile(3));
}

TEST(HeadKinds, TraitsOfEachHeadType)
{
    // Row order by channel parity: types 2, 10, 11, 12, 13, 24, by the parity of the channel pair on 13 and 24;
    // rows never reversed for the mounting: 15, 19, 22; angled 17; staggered 25; the head-type table's data
    // channels for types 0..22.
    struct Row
    {
        uint32_t type;
        bool angled, staggered, parity, twoLine, fixedRows, ownLayout;
        int channels;
    };
    // The last row, a type far outside the table, expects no trait and one data channel; every
    // type above 22 in these rows expects one channel as well.
    const Row rows[] = {
        {0, false, false, false, false, false, false, 1},  {1, false, false, false, false, false, false, 2},
        {2, false, false, true, false, false, false, 2},   {3, false, false, false, false, false, false, 2},
        {7, false, false, false, false, false, false, 4},  {10, false, false, true, false, false, false, 4},
        {11, false, false, true, false, false, false, 2},  {12, false, false, true, false, false, false, 2},
        {13, false, false, true, true, false, false, 4},   {14, false, false, false, false, false, false, 8},
        {15, false, false, false, false, true, true, 16},  {16, false, false, false, false, false, false, 4},
        {17, true, false, false, false, false, true, 32},  {19, false, false, false, false, true, true, 4},
        {20, false, false, false, false, false, false, 6}, {22, false, false, false, false, true, true, 4},
        {23, false, false, false, false, false, false, 1}, {24, false, false, true, true, false, false, 1},
        {25, false, true, false, false, false, true, 1},   {0xFFFFFFFFu, false, false, false, false, false, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("head type " + std::to_string(r.type));
        EXPECT_EQ(IsAngledHead(r.type), r.angled);
        EXPECT_EQ(IsStaggeredHead(r.type), r.staggered);
        EXPECT_EQ(IsParityWiredHead(r.type), r.parity);
        EXPECT_EQ(IsTwoLineHead(r.type), r.twoLine);
        EXPECT_EQ(HasFixedRowOrder(r.type), r.fixedRows);
        EXPECT_EQ(HasOwnNozzleLayout(r.type), r.ownLayout);
        // In these rows HasOwnConversion holds for exactly the angled and staggered types, 17 and
        // 25.
        EXPECT_EQ(HasOwnConversion(r.type), r.angled || r.staggered);
        EXPECT_EQ(HeadTypeDataChannels(r.type), r.channels);
    }
}

TEST(HeadKinds, ParityRowOrder)
{
    // Even channel (pair): reversed unless mounted flipped; odd: reversed when mounted flipped.
    struct Case
    {
        uint32_t type, channel;
        bool mounted, reversed;
    };
    // Types 13 and 24 use the parity of channel / 2: type 13 channel 3 is pair 1, odd, so it is
    // reversed only when mounted flipped, which it is here. Type 12 channel 6 is even and mounted,
    // so it is not reversed.
    const Case cases[] = {
        {2, 0, false, true},   {2, 1, false, false}, {2, 0, true, false},  {2, 7, true, true},  {13, 1, false, true},
        {13, 2, false, false}, {13, 3, true, true},  {24, 5, false, true}, {24, 6, true, true}, {12, 6, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParityRowsReversed(c.type, c.channel, c.mounted), c.reversed)
            << "type " << c.type << " channel " << c.channel << " mounted " << c.mounted;
}

namespace {

// Two colours of two groups with three split parts, a channel count of 10; entries beyond the counts hold
// channels that a walk must never reach.
std::unique_ptr<tag_PRINT_PARAM> SmallMap()
{
    auto p = ZeroedRecord<tag_PRINT_PARAM>();
    p->nColours = 2;
    p->nGroups = 2;
    p->nSplitCount = 3;
    p->nChannelCount = 10;
    // Every entry is first set to 1, a valid channel, so a walk that strayed past the counts would
    // show up as an extra visit of channel 1.
    for (auto& colour : p->dwChannelMap)
        for (auto& group : colour)
            for (uint32_t& e : group)
                e = 1;
    // Each mapped channel number appears once, so the channel of a visit identifies the entry it
    // came from.
    const uint32_t map[2][2][3] = {{{0, 1, 300}, {2, 10, 3}}, {{256, 4, 5}, {9, 0xFFFFFFFFu, 6}}};
    for (int c = 0; c < 2; ++c)
        for (int g = 0; g < 2; ++g)
            for (int s = 0; s < 3; ++s)
                p->dwChannelMap[c][g][s] = map[c][g][s];
    return p;
}

using Visits = std::vector<std::vector<int>>; // colour, group, split, channel

// Records each visit that the walk reports through its callback. This callback returns nothing,
// which ForEach and its siblings must accept as well as a bool.
template <class Walk> Visits Collect(Walk walk)
{
    Visits v;
    walk([&](const MappedChannel& e) { v.push_back({e.colour, e.group, e.split, int(e.channel)}); });
    return v;
}

// The range form of Collect, so a test can compare a range's entries, in order, with those of the
// matching callback walk.
Visits Collect(const ChannelMap::Range& range)
{
    Visits v;
    for (const MappedChannel& e : range)
        v.push_back({e.colour, e.group, e.split, int(e.channel)});
    return v;
}

} // namespace

TEST(ChannelMap, WalksTheMappedChannelsInOrder)
{
    auto p = SmallMap();
    const ChannelMap map(*p);
    // 300, 256, 0xFFFFFFFF (256 or more) and 10 (not below the channel count) name no channel.
    EXPECT_EQ(Collect([&](auto f) { map.ForEach(f); }), (Visits{{0, 0, 0, 0},
                                                                {0, 0, 1, 1},
                                                                {0, 1, 0, 2},
                                                                {0, 1, 2, 3},
                                                                {1, 0, 1, 4},
                                                                {1, 0, 2, 5},
                                                                {1, 1, 0, 9},
                                                                {1, 1, 2, 6}}));
    // ForEachOfColour must give the same visits as ForEach limited to colour 1, in the same order.
    EXPECT_EQ(Collect([&](auto f) { map.ForEachOfColour(1, f); }),
              (Visits{{1, 0, 1, 4}, {1, 0, 2, 5}, {1, 1, 0, 9}, {1, 1, 2, 6}}));
    EXPECT_EQ(Collect([&](auto f) { map.ForEachOfHead(0, 1, f); }), (Visits{{0, 1, 0, 2}, {0, 1, 2, 3}}));
    // Only split part 0 counts as a head's first: head (1,0) holds 256 there and is skipped, not
    // replaced by its mapped part 1.
    EXPECT_EQ(Collect([&](auto f) { map.ForEachHeadFirst(f); }), (Visits{{0, 0, 0, 0}, {0, 1, 0, 2}, {1, 1, 0, 9}}));
    EXPECT_EQ(Collect([&](auto f) { map.ForEachHeadFirstOfColour(1, f); }), (Visits{{1, 1, 0, 9}}));
    // Outside the counts there is nothing to walk.
    EXPECT_TRUE(Collect([&](auto f) { map.ForEachOfColour(2, f); }).empty());
    EXPECT_TRUE(Collect([&](auto f) { map.ForEachOfHead(0, 2, f); }).empty());
    // A negative colour yields nothing rather than reaching outside the table.
    EXPECT_TRUE(Collect([&](auto f) { map.ForEachOfHead(-1, 0, f); }).empty());
    // IsMapped applies the same test as the walk: entry 9 is below the count of 10, and entry 10
    // is not.
    EXPECT_TRUE(map.IsMapped(1, 1, 0));
    EXPECT_FALSE(map.IsMapped(0, 1, 1));
    // Entry returns the raw table value even when that value names no channel.
    EXPECT_EQ(map.Entry(0, 0, 2), 300u);
}

// A configuration record's map of the same form walks the same way, with its own counts and the limit given.
TEST(ChannelMap, ARecordsMapWalksLikeTheBlocks)
{
    auto p = SmallMap();
    auto r = ZeroedRecord<tag_PrintHeadOpt>();
    r->nColours = p->nColours;
    r->nGroups = p->nGroups;
    r->nSplitCount = p->nSplitCount;
    std::memcpy(r->dwChannel, p->dwChannelMap, sizeof r->dwChannel);
    // With a limit of 10, equal to the block's channel count, the record and the block must walk
    // identically.
    EXPECT_EQ(Collect(ChannelMap(*r, 10).All()), Collect(ChannelMap(*p).All()));
    EXPECT_EQ(ChannelMap(*r, 10).Entry(0, 0, 2), 300u);
    // The record's own counts bound the walk, not the block's.
    r->nColours = 2;
    // With only one group, heads (0,1) and (1,1) drop out of the walk but stay in the table.
    r->nGroups = 1;
    r->nSplitCount = 3;
    EXPECT_EQ(Collect([&](auto f) { ChannelMap(*r, 10).ForEach(f); }),
              (Visits{{0, 0, 0, 0}, {0, 0, 1, 1}, {1, 0, 1, 4}, {1, 0, 2, 5}}));
    // Entry ignores the counts: group 1 now lies outside them, yet its stored 9 is still returned.
    EXPECT_EQ(ChannelMap(*r, 10).Entry(1, 1, 0), 9u);
    r->nColours = 99; // counts beyond the table are held to it
    EXPECT_EQ(ChannelMap(*r, 10).Colours(), ChannelMap::kMaxColours);
}

TEST(ChannelMap, ALimitReplacesTheChannelCountBelow256)
{
    auto p = SmallMap();
    // Limit 4 keeps only channels 0..3, all of them from colour 0; every channel under colour 1 is
    // 4 or more.
    EXPECT_EQ(Collect([&](auto f) { ChannelMap(*p, 4).ForEach(f); }),
              (Visits{{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 0, 2}, {0, 1, 2, 3}}));
    // A limit above 256 still stops at 256: 300 and 256 stay out, 10 comes in.
    const Visits wide = Collect([&](auto f) { ChannelMap(*p, 1000).ForEachOfHead(0, 1, f); });
    EXPECT_EQ(wide, (Visits{{0, 1, 0, 2}, {0, 1, 1, 10}, {0, 1, 2, 3}}));
    // Colour 1 is unchanged by the wider limit, because its only unmapped entries are 256 and
    // 0xFFFFFFFF, which no limit admits.
    EXPECT_EQ(Collect([&](auto f) { ChannelMap(*p, 1000).ForEachOfColour(1, f); }),
              (Visits{{1, 0, 1, 4}, {1, 0, 2, 5}, {1, 1, 0, 9}, {1, 1, 2, 6}}));
}

TEST(ChannelMap, CountsAreClampedToTheTable)
{
    auto p = SmallMap();
    p->nColours = 40;
    p->nGroups = 9;
    p->nSplitCount = 17;
    p->nChannelCount = 256;
    const ChannelMap map(*p);
    EXPECT_EQ(map.Colours(), 16);
    EXPECT_EQ(map.Groups(), 8);
    EXPECT_EQ(map.Splits(), 16);
    int visits = 0;
    // With the count at 256, every entry prefilled with 1 is mapped too, so the walk covers the
    // whole clamped table.
    map.ForEach([&](const MappedChannel&) { ++visits; });
    // 16 x 8 x 16 entries, all but the three of 256 or more.
    EXPECT_EQ(visits, 16 * 8 * 16 - 3);
    // The first split part of each head is walked even when the block has no split parts.
    p->nSplitCount = 0;
    p->nColours = 2;
    p->nGroups = 2;
    // With no split parts ForEach walks nothing, while ForEachHeadFirst still reads part 0 and
    // finds 0, 2 and 9 mapped but not 256.
    EXPECT_EQ(Collect([&](auto f) { ChannelMap(*p).ForEach(f); }), Visits{});
    EXPECT_EQ(Collect([&](auto f) { ChannelMap(*p).ForEachHeadFirst(f); }).size(), 3u);
}

TEST(ChannelMap, RangesWalkAsTheCallbacksDo)
{
    auto p = SmallMap();
    // Each limit is tried because ranges and callbacks must apply the same bound below, at and
    // above the channel count.
    for (uint32_t limit : {10u, 4u, 1000u}) {
        const ChannelMap map(*p, limit);
        SCOPED_TRACE("limit " + std::to_string(limit));
        EXPECT_EQ(Collect(map.All()), Collect([&](auto f) { map.ForEach(f); }));
        EXPECT_EQ(Collect(map.HeadFirsts()), Collect([&](auto f) { map.ForEachHeadFirst(f); }));
        // Indices from -1 to 2 include one below and one beyond the counts on each axis, where
        // both forms must come out empty.
        for (int c = -1; c <= 2; ++c) {
            EXPECT_EQ(Collect(map.OfColour(c)), Collect([&](auto f) { map.ForEachOfColour(c, f); }));
            EXPECT_EQ(Collect(map.HeadFirstsOfColour(c)), Collect([&](auto f) { map.ForEachHeadFirstOfColour(c, f); }));
            for (int g = -1; g <= 2; ++g)
                EXPECT_EQ(Collect(map.OfHead(c, g)), Collect([&](auto f) { map.ForEachOfHead(c, g, f); }));
        }
    }
    // The range of a temporary map outlives it in a range-for.
    Visits fromTemporary;
    // The temporary ChannelMap is destroyed before the loop body runs, so the range it returns
    // must carry what it needs without it.
    for (const MappedChannel& e : ChannelMap(*p).OfColour(1))
        fromTemporary.push_back({e.colour, e.group, e.split, int(e.channel)});
    EXPECT_EQ(fromTemporary, (Visits{{1, 0, 1, 4}, {1, 0, 2, 5}, {1, 1, 0, 9}, {1, 1, 2, 6}}));
    // A head whose entries name no channel at all is an empty range.
    p->dwChannelMap[1][0][1] = 300;
    p->dwChannelMap[1][0][2] = 10;
    // Head (1,0) now holds 256, 300 and 10, none of which is below the count of 10.
    EXPECT_TRUE(Collect(ChannelMap(*p).OfHead(1, 0)).empty());
}

TEST(ChannelMap, AFalseFromTheCallbackEndsTheWalk)
{
    auto p = SmallMap();
    const ChannelMap map(*p);
    std::vector<uint32_t> seen;
    // Returning false at channel 3 stops the walk at once: no later entry is visited, and ForEach
    // reports false.
    const bool done = map.ForEach([&](const MappedChannel& e) {
        seen.push_back(e.channel);
        return e.channel != 3;
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3}));
    // A walk that the callback never stops returns true.
    EXPECT_TRUE(map.ForEach([](const MappedChannel&) { return true; }));
}
