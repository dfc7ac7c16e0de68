#include "app/core/preview_colours.h"
#include "app/core/testing/app_fixture.h"
#include "common/pcs_file.h"
#include "imagesrc/pellow/imgdatasrc.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// A small set: one record of one colour and group with two splits on channels 0 and 1 of a head with four nozzle
// rows, at 254 dpi so that a position of v/100 mm or v/1000 mm is v or v/10 dots plus the rounding.
struct SetShape
{
    uint32_t version = 0x20180115;
    uint32_t deviceCode = 0;
    uint32_t options = 0;
    float dpi = 254.0f;
};

PcsSet MakeSet(const SetShape& shape)
{
    PcsSet set;
    PcsInitHeader(set.header);
    set.header.dwVersion = shape.version;
    set.header.dwDeviceCode = shape.deviceCode;
    set.header.dwOptions = shape.options;
    set.header.fEncoderDpi = shape.dpi;
    set.header.nHeadType = 7; // four data channels a head
    set.header.nChannelCount = 8;
    set.header.nCurrentRecord = 5; // ignored: the first record becomes current
    tag_PrintHeadOpt r;
    PcsInitRecord(r, "test");
    r.nSplitCount = 2;
    r.dwChannel[0] = 0;
    r.dwChannel[1] = 1;
    for (int e = 2; e < 2048; ++e)
        r.dwChannel[e] = 0xFFFF;
    r.fRowXOffsetMm[0] = 0.5f;
    r.fRowXOffsetMm[1] = 1.2f;
    r.fHeadXOffsetMm[0] = 1.0f;
    set.records.push_back(r);
    return set;
}

class PrinterConfig : public AppFixtureBase, public ::testing::Test
{
  public:
    void Write(const PcsSet& set) { ASSERT_EQ(PcsWriteFile(BinPath("PCS.pcm"), set, PcsSumRule::PerPart), kPcsOk); }
};

TEST_F(PrinterConfig, PositionsBecomeDotsByTheSetsStyle)
{
    struct Case
    {
        const char* name;
        SetShape shape;
        int32_t a0[2], b0[2], a1[2], b1[2]; // raw positions of the two entries
        int32_t wantA0[2], wantB0[2], wantA1[2], wantB1[2];
    };
    const Case cases[] = {
        // Old style, factor 1000 (after 0x20160501): v / 1000 mm = v / 100 dots, + 0.45, toward zero.
        {"factor 1000",
         {0x20160502, 0, 0},
         {156, -154},
         {154, -156},
         {300, 56},
         {-56, 0},
         // A before minima: (2, -1) and (3, 1); column minima 2 and -1.
         {0, 0},
         {1, -1},
         {1, 2},
         {0, 0}},
        // Factor 100 up to 0x20160501: v / 100 mm = v / 10 dots.
        {"factor 100", {0x20160501, 0, 0}, {156, 0}, {154, 0}, {100, 0}, {-156, 0}, {6, 0}, {15, 0}, {0, 0}, {-15, 0}},
        // Row style asked for but the set too old: the older conversion.
        {"row style needs a newer set",
         {0x20171001, 1, 0},
         {1000, 0},
         {0, 0},
         {2000, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 0},
         {0, 0}},
        // Row style without the device bit: the older conversion.
        {"row style needs the device bit",
         {0x20171002, 0, 0},
         {1000, 0},
         {0, 0},
         {2000, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 0},
         {0, 0}},
        // Row style, home on the left: x = row offset + head offset in dots (5 + 10, 12 + 10); A = (-x, x);
        // table B stays as read.
        {"row style, home left",
         {0x20171002, 1, 0},
         {999, 999},
         {7, 8},
         {999, 999},
         {9, 10},
         {7, 0},
         {7, 8},
         {0, 7},
         {9, 10}},
        {"row style, home right",
         {0x20171002, 1, kPcsOptHomeRight},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 0},
         {0, 7},
         {0, 0},
         {7, 0},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcsSet set = MakeSet(c.shape);
        tag_PrintHeadOpt& r = set.records[0];
        for (int t = 0; t < 2; ++t) {
            r.nPosA[0][t] = c.a0[t];
            r.nPosB[0][t] = c.b0[t];
            r.nPosA[1][t] = c.a1[t];
            r.nPosB[1][t] = c.b1[t];
        }
        r.nPosA[40][0] = -777; // outside the record's colours, groups and splits: not a minimum
        Write(set);
        EXPECT_TRUE(app->ConfigSet().LoadFromFile(BinPath("PCS.pcm").c_str()));
        const tag_PrintHeadOpt* w = app->ConfigSet().GetCurHeadOpt();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(app->ConfigSet().GetHeader()->nCurrentRecord, 0u);
        for (int t = 0; t < 2; ++t) {
            SCOPED_TRACE(t);
            EXPECT_EQ(w->nPosA[0][t], c.wantA0[t]);
            EXPECT_EQ(w->nPosB[0][t], c.wantB0[t]);
            EXPECT_EQ(w->nPosA[1][t], c.wantA1[t]);
            EXPECT_EQ(w->nPosB[1][t], c.wantB1[t]);
        }
    }
}

TEST_F(PrinterConfig, CountsAreCutToTheTablesAndOnlyTheRecordsEntriesConvert)
{
    PcsSet set = MakeSet({0x20180115, 0, 0});
    tag_PrintHeadOpt& r = set.records[0];
    r.nColours = 20;
    r.nGroups = 9;
    r.nSplitCount = 17;
    r.nPosB[2047][0] = 1000; // colour 15, group 7, split 15: inside the cut counts
    Write(set);
    ASSERT_TRUE(app->ConfigSet().LoadFromFile(BinPath("PCS.pcm").c_str()));
    const tag_PrintHeadOpt* w = app->ConfigSet().GetCurHeadOpt();
    EXPECT_EQ(w->nColours, 16u);
    EXPECT_EQ(w->nGroups, 8u);
    EXPECT_EQ(w->nSplitCount, 16u);
    EXPECT_EQ(w->nPosB[2047][0], 10);

    r.nColours = 1;
    r.nGroups = 1;
    r.nSplitCount = 1;
    Write(set);
    ASSERT_TRUE(app->ConfigSet().LoadFromFile(BinPath("PCS.pcm").c_str()));
    EXPECT_EQ(app->ConfigSet().GetCurHeadOpt()->nPosB[2047][0], 1000); // outside the record's entries
    EXPECT_EQ(app->ConfigSet().RecordCount(), 1);
}

TEST_F(PrinterConfig, AnOldStyleSetSavedAndLoadedAgainKeepsItsDots)
{
    PcsSet set = MakeSet({0x20160502, 0, 0});
    set.records[0].nPosA[0][0] = 5000;
    set.records[0].nPosA[1][0] = 1000;
    set.records[0].nPosB[1][1] = -2540;
    set.header.nCurrentRecord = 0;
    Write(set);
    const std::vector<uint8_t> original = ReadBytes(BinPath("PCS.pcm"));
    ASSERT_TRUE(app->ConfigSet().LoadFromFile(BinPath("PCS.pcm").c_str()));
    const tag_PrintHeadOpt first = *app->ConfigSet().GetCurHeadOpt();
    EXPECT_EQ(first.nPosA[0][0], 40);
    EXPECT_EQ(first.nPosB[1][1], -24); // -25.4 + 0.45, toward zero

    ASSERT_TRUE(app->ConfigSet().SaveToFile(BinPath("backup.pcm").c_str()));
    EXPECT_EQ(ReadBytes(BinPath("backup.pcm")), original);
    ASSERT_TRUE(app->ConfigSet().LoadFromFile(BinPath("backup.pcm").c_str()));
    EXPECT_EQ(std::memcmp(app->ConfigSet().GetCurHeadOpt(), &first, sizeof first), 0);
}

TEST_F(PrinterConfig, AWrongChecksumCopiesNothingWhileTheRecordsStayLoaded)
{
    Write(MakeSet({}));
    std::vector<uint8_t> bytes = ReadBytes(BinPath("PCS.pcm"));
    bytes.back() ^= 1;
    WriteBytes(BinPath("PCS.pcm"), bytes.data(), bytes.size());
    auto before = std::make_unique<tag_PRINT_PARAM>(app->Settings().Param());
    EXPECT_FALSE(app->ConfigLoad().LoadPrinterConfig(TRUE));
    EXPECT_EQ(std::memcmp(before.get(), &app->Settings().MutableParam(), sizeof *before), 0);
    EXPECT_EQ(app->ConfigSet().RecordCount(), 1);
    EXPECT_NE(app->ConfigSet().GetCurHeadOpt(), nullptr);

    // No file, or no magic: nothing.
    std::filesystem::remove(BinPath("PCS.pcm"));
    EXPECT_FALSE(app->ConfigLoad().LoadPrinterConfig(TRUE));
    bytes[0] ^= 0xFF;
    WriteBytes(BinPath("PCS.pcm"), bytes.data(), bytes.size());
    EXPECT_FALSE(app->ConfigLoad().LoadPrinterConfig(TRUE));
    EXPECT_EQ(app->ConfigSet().RecordCount(), 0);
    EXPECT_EQ(app->ConfigSet().GetHeader(), nullptr);
    EXPECT_EQ(std::memcmp(before.get(), &app->Settings().MutableParam(), sizeof *before), 0);
}

TEST_F(PrinterConfig, TheOptionWordFollowsTheSetsVersion)
{
    // The OEM function mask answers its default 255 here: bit 3 set, low four bits 15.
    const uint32_t equipment = kPcsOptClean | kPcsOptCapping | kPcsOptMediaDetect | kPcsOptMediaMonitor;
    const uint32_t upper = kPcsOptUvLamp | kPcsOptDoublePrint | kPcsOptStepByLength | kPcsOptPlc;
    struct Case
    {
        const char* name;
        uint32_t version;
        uint32_t options;
        float dpi;
        uint32_t word;
        uint32_t encoderSource;
        uint32_t roll;
    };
    const Case cases[] = {
        {"own equipment bits, monitor from the mask", 0x20161201, equipment, 720, 0x700 | 0x800, 1, 0},
        {"older: equipment from the mask", 0x20161130, 0, 720, 0xF00, 1, 0},
        {"lift, independent groups, home right, roll", 0x20180115,
         kPcsOptCarriageLift | kPcsOptGroupIndependent | kPcsOptHomeRight | kPcsOptRollAndFlat, 720,
         0x800 | 0x10 | 0x20 | 0x4 | 0x40, 2, 1},
        {"upper bits as they are", 0x20180115, upper, 720, 0x800 | upper, 2, 0},
        {"no named source above 5000 dpi", 0x20180101, 0, 5080, 0x800, 0, 0},
        {"no named source up to 5000 dpi", 0x20180101, 0, 5000, 0x800, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcsSet set = MakeSet({c.version, 0, c.options, c.dpi});
        set.header.nEncoderSource = 2;
        Write(set);
        tag_PRINT_PARAM& p = app->Settings().MutableParam();
        p.fWhiteRepeat = 3.0f;
        p.nWhiteMode = 3;
        ASSERT_TRUE(app->ConfigLoad().LoadPrinterConfig(FALSE));
        EXPECT_EQ(p.dwConfigOptions, c.word);
        EXPECT_EQ(app->MachineConfig().ConfigOptions(), c.word);
        EXPECT_EQ(p.nEncoderSource, c.encoderSource);
        EXPECT_EQ(app->StartState().RollModeSupported(), c.roll);
        EXPECT_EQ(p.bHomeRight, (c.options & kPcsOptHomeRight) ? 1u : 0u);
        EXPECT_EQ(p.bGroupJoint, (c.options & kPcsOptGroupIndependent) ? 0u : 1u);
        const bool uv = (c.word & 0x1000) != 0;
        EXPECT_EQ(p.fWhiteRepeat, uv ? 3.0f : 1.0f);
        EXPECT_EQ(p.nWhiteMode, uv ? 3u : 0u);
    }
}

TEST_F(PrinterConfig, HeaderAndRecordFieldsLandInTheBlockAndTheMachineConfig)
{
    PcsSet set = MakeSet({0x20180115, 0, kPcsOptVerticalReverse | kPcsOptPhaseReverse});
    tag_PCSHeader& h = set.header;
    h.nControlGroups = 3;
    h.nMaxFireHz = 900;
    h.nGreyFireHz = 2000;
    h.nHeadType = 7;
    h.nMachineType = 2;
    h.nAppType = 1;
    h.nInkSupplyCount = 2;
    h.nFirePulseWidth = 33;
    h.fCalibDpi = 400.0f;
    h.nRowsUnit = 5;
    tag_PrintHeadOpt& r = set.records[0];
    r.fHeadDpi = 360.0f;
    r.nColours = 20; // cut to 16
    r.nGroups = 9;   // cut to 8
    r.nSplitCount = 3;
    r.nSpotColours = 2;
    r.nJetRate = 0; // at least 1
    r.dwPassRow[3] = 0;
    r.dwChannelInUse[0] = 0xABCD;
    r.ColourKind[1] = 2;
    r.InkId[2] = 7;
    r.DataIndex[4] = 2;
    r.DataIndex[5] = 200; // beyond the slot map: skipped
    r.DataIndex[15] = 15;
    r.dwColourRGB[15] = 0x123456;
    r.nPosB[1][0] = 1000; // channel 1's pair: 10 dots
    r.nPosB[1][1] = -500;
    r.dwHeadWord[0] = 44;
    r.dwHeadWord[8 * 7 + 7] = 77; // colour 7, group 7
    Write(set);

    CMachineConfig& config = app->MachineConfig();
    tag_InkIdEntry ids[kInkIdEntries];
    std::copy(std::begin(config.InkIds()), std::end(config.InkIds()), ids);
    for (int i = 0; i < kInkIdEntries; ++i)
        ids[i].dwValue = 100u + i;
    config.SetInkIds(ids);
    CImgDataSrc task;
    CImgDataSrc preview;
    config.SetTaskSource(&task);
    config.SetPreviewSource(&preview);
    tag_PRINT_PARAM& p = app->Settings().MutableParam();

    for (BOOL defaults : {FALSE, TRUE}) {
        SCOPED_TRACE(defaults);
        p.dwMotionFlags = 0xFFFFFFBFu; // all but bit 6
        p.nXJogDots = 1;
        p.fYStepScale = 2.0f;
        p.nCalib0[0][1][0] = -1;
        ASSERT_TRUE(app->ConfigLoad().LoadPrinterConfig(defaults));
        EXPECT_EQ(p.fXDpi, 254.0f);
        EXPECT_EQ(p.nChannelCount, 8u);
        EXPECT_EQ(p.nMaxFireHz, 1000u);
        EXPECT_EQ(p.nGreyFireHz, 2000u);
        EXPECT_EQ(p.nHeadType, 7u);
        EXPECT_EQ(p.nMachineType, 2u);
        EXPECT_EQ(p.nAppType, 1u);
        EXPECT_EQ(p.nInkSupplyCount, 2u);
        EXPECT_EQ(p.nInkSupplyCount4, 4u);
        EXPECT_EQ(p.nHeadGroups, 3u);
        EXPECT_EQ(p.bHeadsFlipped, 1u);
        EXPECT_EQ(p.dwMotionFlags, 0xFFFFFFFFu);
        EXPECT_EQ(p.fCalibDpi, 720.0f);
        EXPECT_EQ(config.CalibDpi(), 720.0f);
        EXPECT_EQ(config.RowsUnit(), 3u); // the unit 5, at most the split count
        EXPECT_EQ(p.bColourPlaneMap, 1u);
        EXPECT_EQ(p.fYDpi, 360.0f);
        EXPECT_EQ(p.nColours, 16u);
        EXPECT_EQ(p.nGroups, 8u);
        EXPECT_EQ(p.nSplitCount, 3u);
        EXPECT_EQ(p.nJetsPerGroup, 128u);
        EXPECT_EQ(p.nCombType, 1u);
        EXPECT_EQ(p.nDataLines, 128u);
        EXPECT_EQ(p.nSpotColours, 2u);
        EXPECT_EQ(p.nJetRate, 1u);
        EXPECT_EQ(p.dwPassTable[2], 3u << 8);
        EXPECT_EQ(p.dwPassTable[3], 0u);
        EXPECT_TRUE(app->Settings().IsPassCountAllowed(3));
        EXPECT_FALSE(app->Settings().IsPassCountAllowed(4));
        EXPECT_EQ(p.dwChannelMap[0][0][1], 1u);
        EXPECT_EQ(p.dwChannelMap[0][0][2], 0xFFFFu);
        // The channel map is taken with the 8,192 bytes after it: the second map starts with the channel flags.
        EXPECT_EQ(p.dwChannelMap2[0][0][0], 0xABCDu);
        EXPECT_EQ(p.dwChannelOn[0], 0xABCDu);
        EXPECT_EQ(p.ColourKind[1], 2);
        EXPECT_EQ(p.InkChannel[2], 7);
        EXPECT_EQ(p.ColourPlane[4], 2);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(p.PurgeBit[i], 100 + i);
        EXPECT_EQ(config.SlotMap()[2], 4u);
        EXPECT_EQ(config.SlotMap()[15], 15u);
        // A data index no slot names is its own slot: the ink chart draws plane 3 in slot 3's colour.
        EXPECT_EQ(config.SlotMap()[3], 3u);
        // The thumbnails' tables follow the slots: plane 2 is drawn with slot 4's colour (black, 0), slot 15's
        // colour 0x123456 (red 0x56, green 0x34, blue 0x12) is 66 % black with magenta 39 % and yellow 79 %.
        EXPECT_EQ(config.PreviewColours().PlaneMap[2], 4u);
        EXPECT_EQ(config.PreviewColours().PlaneMap[3], 3u);
        EXPECT_EQ(config.PreviewColours().Composition[4], 100u);
        EXPECT_EQ(config.PreviewColours().Composition[15], 39u << 16 | 79u << 8 | 66u);
        EXPECT_EQ(config.PreviewColours().Composition[0], 100u << 24);
        EXPECT_EQ(config.InkIds()[15].dwColour, 0x123456u);
        EXPECT_EQ(task.GetSystemEncDPI(), 254.0f);
        EXPECT_EQ(preview.GetSystemEncDPI(), 254.0f);
        if (defaults) {
            EXPECT_EQ(p.nXJogDots, 3200u);
            EXPECT_EQ(p.nXZeroOffset, 200);
            EXPECT_EQ(p.fCleanPosMm, 100.0f);
            EXPECT_EQ(p.nFirePulseWidth, 33u);
            EXPECT_EQ(p.nEdgeOffset, 254);
            EXPECT_EQ(p.fYStepScale, 1.0f);
            EXPECT_EQ(p.fYFeedScale, 1.0f);
            for (int row = 0; row < 3; ++row) {
                EXPECT_EQ(p.nCalib0[row][1][0], 10);
                EXPECT_EQ(p.nCalib0[row][1][1], -4); // -5 + 0.45, toward zero
            }
            EXPECT_EQ(p.nCalib0[3][1][0], 0);
            EXPECT_EQ(p.nHeadBase[0][0], 44);
            EXPECT_EQ(p.nHeadBase[7][7], 77);
            EXPECT_EQ(p.fStepFactor2[23], 1.0f);
        } else {
            EXPECT_EQ(p.nXJogDots, 1u);
            EXPECT_EQ(p.fYStepScale, 2.0f);
            EXPECT_EQ(p.nCalib0[0][1][0], -1);
        }
    }
}

} // namespace

TEST(PreviewColours, DisplayColoursBecomeInkPercentages)
{
    struct Case
    {
        uint32_t colour; // 0x00BBGGRR
        uint32_t composition;
    } const cases[] = {
        {0xFFFFFF, 0},                      // white: no ink
        {0x000000, 100},                    // black alone, the other three 0
        {0x0000FF, 100u << 16 | 100u << 8}, // red: magenta and yellow
        {0xFFFF00, 100u << 24},             // cyan
        {0x808080, 49},                     // grey 128: k = 127 / 255, black only
        {0x0080FF, 49u << 16 | 100u << 8},  // orange: magenta (127 / 255 of full), yellow full
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewCompositionOf(c.colour), c.composition) << std::hex << c.colour;
}
