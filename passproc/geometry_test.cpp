#include <gtest/gtest.h>

#include <cstdint>

#include <memory>
#include <vector>

#include "passproc/internal/geometry.h"
#include "passproc/testing/param_block.h"
#include "platform/kernel/log.h"

namespace {

constexpr uint64_t kPlenty = uint64_t(1) << 34;

// A machine: head rows of one kind each, stacked heads spaced along the feed, nozzle lines, channels numbered in
// head-table order, head groups.
struct Machine
{
    int rows = 4;
    int stacked = 1;
    int nozzles = 400;
    int lines = 2;
    int dataRows = 200;
    int headGroups = 1;
    std::vector<uint8_t> kinds; // per row; empty: all colour
    int stackPitch = 0;         // Y offset between stacked heads, 1/48 of a row
};

std::unique_ptr<tag_PRINT_PARAM> MakeMachine(const Machine& m)
{
    const uint32_t channels = uint32_t(m.rows * m.stacked * m.lines);
    auto p = MakePassParam(channels, 0, uint32_t(m.nozzles), uint32_t(m.dataRows));
    p->fYDpi = 360.0f;
    p->nColours = uint32_t(m.rows);
    p->nGroups = uint32_t(m.stacked);
    p->nSplitCount = uint32_t(m.lines);
    p->nHeadGroups = uint32_t(m.headGroups);
    p->nJetRate = 1;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c)
            for (int l = 0; l < 16; ++l)
                p->dwChannelMap[r][c][l] = 0xFFFF;
    for (int r = 0; r < m.rows; ++r) {
        p->ColourKind[r] = m.kinds.empty() ? 1 : m.kinds[size_t(r)];
        for (int c = 0; c < m.stacked; ++c) {
            p->nHeadYOffset[r][c] = c * m.stackPitch;
            for (int l = 0; l < m.lines; ++l)
                p->dwChannelMap[r][c][l] = uint32_t((r * m.stacked + c) * m.lines + l);
        }
    }
    return p;
}

// One job on one machine: the settings the job start would resolve.
struct Job
{
    int passCount = 8;
    int xDpi = 720;
    int height = 2000;
    int width = 100;
    int bytesPerLine = 28;
    int planes = 4;
    int bits = 2;
    int columns = 100;
    bool overlap = false;
    bool feather = true;
    int featherType = 3;
};

// The inputs of one job's geometry: the parameter block, the first image, the census of the block and the job's
// settings; Compute works the geometry out.
struct Fixture
{
    std::unique_ptr<tag_PRINT_PARAM> param;
    tag_PRT_IMAGE_INFO image{};
    GeometryInput in;
    JobGeometry g;

    Fixture(const Machine& m, const Job& j) : param(MakeMachine(m))
    {
        image.nXDpi = j.xDpi;
        image.nYDpi = 720;
        image.nHeight = j.height;
        image.nWidth = j.width;
        image.nBytesPerLine = j.bytesPerLine;
        image.nPlanes = j.planes;
        image.nBitsPerPixel = j.bits;
        in.freeBytes = kPlenty;
        in.colour = 1;
        in.passCount = j.passCount;
        in.bitsPerPixel = j.bits;
        in.passLineWidth = j.columns;
        in.imageYDpi = 720;
        in.overlap = j.overlap;
        in.featherOn = j.feather;
        in.featherType = j.featherType;
    }
    int Compute()
    {
        g = ComputeJobGeometry(*param, image, TakeChannelCensus(*param), in);
        return g.code;
    }
    int Stacked() const { return int(param->nGroups); }
    int Feed() const { return g.jetsUsed - g.featherJets; }
};

TEST(Geometry, SmallRollMachine)
{
    // Four colours, one 400-nozzle head each in two lines, 8 passes, feather type 3.
    Fixture f(Machine{}, Job{});
    ASSERT_EQ(f.Compute(), 0);
    EXPECT_EQ(f.g.usableRows, 400);
    EXPECT_EQ(f.g.stepRows, 16);  // 400 / (16 + 8)
    EXPECT_EQ(f.g.jetsUsed, 384); // 24 steps
    EXPECT_EQ(f.g.featherJets, 256);
    EXPECT_EQ(f.Feed(), 128) << "the feed is 8 passes of 16 rows";
    EXPECT_EQ(f.g.bottomRows, 128);
    EXPECT_EQ(f.g.topRows, 256);
    EXPECT_EQ(f.g.extraSteps, 8);
    EXPECT_EQ(f.g.stepRows, 16);
    EXPECT_EQ(f.g.layerRows, 384);
    EXPECT_EQ(f.g.zeroLines, 3200 - 128);
    EXPECT_EQ(f.g.totalPasses, 40); // (2000 - 7 + 3072) / 128 rounded up
    EXPECT_EQ(f.g.xStep, 1);
    EXPECT_EQ(f.g.groupRowBytes, 100u * 50 + 4096);
    EXPECT_EQ(f.g.passDataSize, 8u * 9096 + 4718592);
    EXPECT_EQ(f.g.passBufferSize, 3u * 131072 + 8u * 9096 + 4718592);
    EXPECT_FALSE(f.g.passCache);
    EXPECT_EQ(f.g.passBufSize, 8u * 9096 + 4718592);
    EXPECT_EQ(f.g.slotBufferSize, 31u * 216);
    EXPECT_EQ(f.g.preBufferLines, 1080);
    // One group of 8 channels of 50 bytes: a trimmed start moves in steps of 8 columns (3,200 bytes).
    EXPECT_EQ(f.g.groupStride[size_t(0)], 400u);
    EXPECT_EQ(f.g.groupAlign[size_t(0)], 8u);
}

TEST(Geometry, FlatbedWithWhiteAndVarnish)
{
    Machine m;
    m.rows = 8;
    m.nozzles = 1280;
    m.lines = 4;
    m.dataRows = 320;
    m.kinds = {1, 1, 1, 1, 1, 1, 2, 4};
    Job j;
    j.passCount = 6;
    j.featherType = 2;
    j.height = 3000;
    j.columns = 120;
    Fixture f(m, j);
    f.in.white = f.in.varnish = 1;
    f.in.whiteMode = 1;
    f.in.varnishMode = 1;
    ASSERT_EQ(f.Compute(), 0);
    EXPECT_EQ(f.g.stepRows, 85);   // 1280 / (9 + 6)
    EXPECT_EQ(f.g.jetsUsed, 1275); // 15 steps
    EXPECT_EQ(f.g.featherJets, 765);
    EXPECT_EQ(f.g.extraSteps, 3);
    EXPECT_EQ(f.g.spotFeatherLines[0], 510) << "white rows feather like the colours";
    EXPECT_EQ(f.g.spotBandRows[1], 1275);
    EXPECT_EQ(f.g.whiteStripe, 4);
    EXPECT_EQ(f.g.zeroLines, 6 * 1280 - 510);
    EXPECT_EQ(f.g.totalPasses, 20);
    EXPECT_EQ(TakeChannelCensus(*f.param).mappedLines, 32);
    EXPECT_EQ(f.g.passBufferSize, 3u * 131072 + 32u * (120 * 80 + 4096) + 4718592);
    EXPECT_EQ(f.g.groupAlign[size_t(0)], 1u) << "32 channels of 80 bytes already end on 128 bytes";
}

TEST(Geometry, WideIndustrialTwoStackedHeadsTwoGroups)
{
    Machine m;
    m.rows = 8;
    m.stacked = 2;
    m.nozzles = 1280;
    m.lines = 4;
    m.dataRows = 320;
    m.headGroups = 2;
    m.stackPitch = (1280 - 32) * 48; // 32 rows shared by the two heads of a row
    Job j;
    j.passCount = 4;
    j.featherType = 4;
    j.height = 6000;
    j.columns = 150;
    j.overlap = true;
    Fixture f(m, j);
    ASSERT_EQ(f.Compute(), 0);
    const HeadGeom& h0 = f.g.heads[0][0];
    const HeadGeom& h1 = f.g.heads[0][1];
    EXPECT_EQ(h1.nOverlap, 32);
    EXPECT_EQ(h1.nRowsUsed, 1248);
    EXPECT_EQ(h1.nStartRow, 1280);
    EXPECT_EQ(h0.nStartLine, 0);
    EXPECT_EQ(h1.nStartLine, 32 * 4 + 1248 * 4);
    EXPECT_EQ(f.g.maxYOffset, 4992);
    EXPECT_EQ(f.g.usableRows, 2528);
    EXPECT_EQ(f.g.stepRows, 505);
    EXPECT_EQ(f.g.jetsUsed, 2525);
    EXPECT_EQ(f.g.featherJets, 505);
    EXPECT_EQ(f.g.zeroLines, 5120 - 2020 + 4992);
    EXPECT_EQ(f.g.totalPasses, 7);
    EXPECT_TRUE(f.g.passCache) << "seven passes are kept";
    EXPECT_EQ(TakeChannelCensus(*f.param).headGroupMask, 3u);
    const uint64_t rowBytes = 150 * 80 + 4096;
    EXPECT_EQ(f.g.passBufferSize, 4u * 131072 + 64u * rowBytes + 4718592);
    // The second group starts on 64 KiB after the first one's 32 channel rows and the 128 KiB gap.
    EXPECT_EQ(f.g.groupArea[size_t(0)], 0u);
    EXPECT_EQ(f.g.groupArea[size_t(1)], (32 * rowBytes + 131072) / 65536 * 65536);
    for (int g = 0; g < 2; ++g) {
        EXPECT_EQ(f.g.groupArea[size_t(g)] % 65536, 0u);
        const uint32_t stride = f.g.groupStride[size_t(g)];
        const uint32_t align = f.g.groupAlign[size_t(g)];
        for (uint32_t first = 0; first < 40; ++first)
            EXPECT_EQ(first / align * align * stride % 128, 0u) << "group " << g << " column " << first;
    }
}

TEST(Geometry, FeatherStepsByType)
{
    const struct
    {
        int type, steps;
    } cases[] = {{3, 6}, {2, 3}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        Job j;
        j.passCount = 6;
        j.featherType = c.type;
        Fixture f(Machine{}, j);
        ASSERT_EQ(f.Compute(), 0) << c.type;
        EXPECT_EQ(f.g.extraSteps, c.steps) << "type " << c.type;
        EXPECT_EQ(f.Feed() % 6, 0) << "the feed is whole bands, type " << c.type;
        if (c.type == 0) {
            // Type 0 has no bottom zone: a top zone alone would print its lines twice.
            EXPECT_EQ(f.g.bottomRows, 0);
            EXPECT_EQ(f.g.featherJets, 0) << "type 0 feathers no zone";
        }
    }
}

TEST(Geometry, PassCacheByPassCountAndMemory)
{
    // Without feather: 50 rows a step, feed 400, 2,800 zero lines.
    struct Case
    {
        const char* name;
        int height;
        int columns;
        uint64_t freeBytes;
        int result, passes;
        bool cache;
    };
    // A wide pass line makes the buffers large enough (about 21 MB) for the band between the two limits.
    const uint64_t buf = 3u * 131072 + 8u * (40000u * 50 + 4096) + 4718592;
    const Case cases[] = {
        {"8 passes are kept", 100, 100, kPlenty, 0, 8, true},
        {"9 passes use the double buffer", 500, 100, kPlenty, 0, 9, false},
        {"memory for all 8 passes", 100, 40000, 8 * buf, 0, 8, true},
        {"between 3 buffers and all passes: cache off", 100, 40000, 8 * buf - 1, 0, 8, false},
        {"just 3 buffers and 64 MiB", 100, 40000, 3 * buf + 67108864, 0, 8, false},
        {"below 3 buffers and 64 MiB", 100, 40000, 3 * buf + 67108863, -8, 8, false},
    };
    for (const auto& c : cases) {
        Job j;
        j.feather = false;
        j.height = c.height;
        j.columns = c.columns;
        Fixture f(Machine{}, j);
        f.in.freeBytes = c.freeBytes;
        EXPECT_EQ(f.Compute(), c.result) << c.name;
        EXPECT_EQ(f.g.totalPasses, c.passes) << c.name;
        if (c.result != 0) continue;
        EXPECT_EQ(f.g.passCache, c.cache) << c.name;
    }
}

struct CodeCase
{
    const char* name;
    void (*breakIt)(tag_PRINT_PARAM&, tag_PRT_IMAGE_INFO&, GeometryInput&);
    int code;
};

TEST(Geometry, CodesInTheirOrder)
{
    const CodeCase cases[] = {
        {"33 planes", [](tag_PRINT_PARAM&, tag_PRT_IMAGE_INFO& i, GeometryInput&) { i.nPlanes = 33; }, -1},
        {"data rows below the nozzles of a line",
         [](tag_PRINT_PARAM& p, tag_PRT_IMAGE_INFO&, GeometryInput&) { p.nDataLines = 150; }, -9},
        {"8 nozzles", [](tag_PRINT_PARAM& p, tag_PRT_IMAGE_INFO&, GeometryInput&) { p.nJetsPerGroup = 8; }, -2},
        {"1,440 dpi on a 720 dpi encoder",
         [](tag_PRINT_PARAM&, tag_PRT_IMAGE_INFO& i, GeometryInput&) { i.nXDpi = 1440; }, -3},
        {"leading rows eat the nozzles",
         [](tag_PRINT_PARAM& p, tag_PRT_IMAGE_INFO&, GeometryInput&) { p.nDataLineOffset = 50; }, -4},
        {"257 channels", [](tag_PRINT_PARAM& p, tag_PRT_IMAGE_INFO&, GeometryInput&) { p.nChannelCount = 257; }, -5},
        {"a pass over 64 MiB",
         [](tag_PRINT_PARAM&, tag_PRT_IMAGE_INFO& i, GeometryInput&) { i.nBytesPerLine = 340000; }, -7},
        {"too little memory", [](tag_PRINT_PARAM&, tag_PRT_IMAGE_INFO&, GeometryInput& in) { in.freeBytes = 1 << 20; },
         -8},
        {"two failures report the earlier",
         [](tag_PRINT_PARAM& p, tag_PRT_IMAGE_INFO& i, GeometryInput&) {
             i.nXDpi = 1440;
             p.nChannelCount = 257;
         },
         -3},
    };
    for (const auto& c : cases) {
        Fixture f(Machine{}, Job{});
        c.breakIt(*f.param, f.image, f.in);
        CLogCapture capture;
        EXPECT_EQ(f.Compute(), c.code) << c.name;
    }
}

TEST(Geometry, HeightsUpToWhatAPassDescriptorHoldsAndNoFurther)
{
    // The small roll machine: 8 passes feeding 128 lines, 3,072 blank lines in front.
    Fixture f(Machine{}, Job{});
    ASSERT_EQ(f.Compute(), 0);
    const int64_t zero = f.g.zeroLines, feed = f.Feed(), passes = 8;
    ASSERT_EQ(zero, 3072);
    ASSERT_EQ(feed, 128);
    // The last image line a pass can stand on (a descriptor's int), less the blank lines and one pass band.
    const int64_t highest = int64_t(INT32_MAX) - zero - feed - passes;
    struct Case
    {
        int64_t height;
        int result;
    };
    for (const Case& c : {Case{highest, 0}, Case{highest + 1, -7}, Case{INT32_MAX - 3, -7}, Case{INT32_MAX, -7}}) {
        Fixture g(Machine{}, Job{});
        g.image.nHeight = int(c.height);
        CLogCapture log;
        ASSERT_EQ(g.Compute(), c.result) << c.height;
        if (c.result == 0) {
            // Passes enough to feed past the whole image: the count did not wrap.
            EXPECT_GE(int64_t(g.g.totalPasses) * feed, c.height) << c.height;
        } else {
            EXPECT_TRUE(log.Contains("passproc", "at most " + std::to_string(highest) + " lines")) << c.height;
        }
    }
}

TEST(Geometry, ZeroDivisorsAreRefused)
{
    const struct
    {
        const char* name;
        void (*breakIt)(tag_PRINT_PARAM&, GeometryInput&);
    } cases[] = {
        {"pass count", [](tag_PRINT_PARAM&, GeometryInput& in) { in.passCount = 0; }},
        {"head-group count", [](tag_PRINT_PARAM& p, GeometryInput&) { p.nHeadGroups = 0; }},
        {"nozzle-line count", [](tag_PRINT_PARAM& p, GeometryInput&) { p.nSplitCount = 0; }},
        {"jet rate", [](tag_PRINT_PARAM& p, GeometryInput&) { p.nJetRate = 0; }},
    };
    for (const auto& c : cases) {
        Fixture f(Machine{}, Job{});
        c.breakIt(*f.param, f.in);
        EXPECT_STREQ(FindZeroDivisor(*f.param, f.in.passCount).what, c.name);
        CLogCapture capture;
        // The geometry refuses rather than divide; the job start turns this into its configuration code.
        EXPECT_EQ(f.Compute(), -18) << c.name;
    }
    Fixture sound(Machine{}, Job{});
    EXPECT_EQ(FindZeroDivisor(*sound.param, sound.in.passCount).what, nullptr);
}

TEST(Geometry, EdgeHeadsBesideTheWhiteRow)
{
    Machine m;
    m.rows = 3;
    m.kinds = {1, 1, 2};
    for (const int mode : {1, 2}) {
        Fixture f(m, Job{});
        f.param->nHeadYOffset[0][0] = 48 * 100; // 100 rows after the white head
        f.param->nHeadYOffset[1][0] = 48 * 10;
        f.param->nHeadYOffset[2][0] = 48 * 20;
        f.in.whiteEdgeMode = mode;
        ASSERT_EQ(f.Compute(), 0);
        // Mode 1 marks heads before white + 16 rows; other modes heads after white - 16 rows.
        EXPECT_EQ(f.g.heads[0][0].bEdge, mode != 1) << mode;
        EXPECT_EQ(f.g.heads[1][0].bEdge, true) << mode;
        EXPECT_FALSE(f.g.heads[2][0].bEdge) << "the white head itself";
    }
}

TEST(Geometry, HeadOffsetsInColumnsAndLines)
{
    Machine m;
    m.rows = 3;
    m.kinds = {1, 1, 2};
    Job j;
    j.xDpi = 360; // two encoder dots a column
    Fixture f(m, j);
    f.param->nChannelXOffset[1][0][0][0] = 7; // (1 + 7) / 2
    f.param->nChannelXOffset[1][0][0][1] = -5;
    f.param->nHeadYOffset[0][0] = 480;
    f.param->nHeadYOffset[1][0] = 960;
    f.param->nHeadYOffset[2][0] = 96; // the white row takes no part: white is off
    ASSERT_EQ(f.Compute(), 0);
    EXPECT_EQ(f.g.xStep, 2);
    EXPECT_EQ(f.g.channelXOffset[2][0], 4);
    EXPECT_EQ(f.g.channelXOffset[2][1], 0) << "a negative offset is 0";
    EXPECT_EQ(f.g.heads[0][0].nYOffset, 0) << "the smallest offset is taken off";
    EXPECT_EQ(f.g.heads[1][0].nYOffset, 80);
    EXPECT_EQ(f.g.heads[2][0].nYOffset, 0);
    EXPECT_EQ(f.g.maxYOffset, 80);
    EXPECT_EQ(f.g.minCorrection, -80) << "a head was left out";
}

TEST(Geometry, ReadersStartAndLookAhead)
{
    Fixture f(Machine{}, Job{});
    ASSERT_EQ(f.Compute(), 0);
    const int stacked = f.Stacked();
    // Pass 0 lies 3,072 zero lines before the image, the read-ahead of 1,080 lines before that.
    EXPECT_EQ(f.g.zeroLines, 3072);
    EXPECT_EQ(ReaderStartLine(f.g, f.in, stacked, 0, false), -3072 - 1080);
    EXPECT_EQ(ReaderStartLine(f.g, f.in, stacked, 30, false),
              30 * 128 - 3072 + PassVerticalOffsetOf(f.in, 30 % 8) - 1080);
    EXPECT_FLOAT_EQ(DistanceToZero(f.g, f.in, stacked, 30, false),
                    float(30 * 128 - 3072 + PassVerticalOffsetOf(f.in, 6)) / 8.0f);
    // Reverse order takes the passes from the end and reads from the image end: pass 0 is pass 39, whose line
    // is 39 * 128 - 3072 + 3 (the last entry of the 8-pass row).
    EXPECT_EQ(ReaderStartLine(f.g, f.in, stacked, 0, true), 2000 - (3200 + 15) - 1923 - 1 - 1080);
    EXPECT_FLOAT_EQ(DistanceToZero(f.g, f.in, stacked, 0, true), 1923.0f / 8.0f);
}

} // namespace

namespace {

void StepPrint(GeometryInput& in, int microSteps, int microLines)
{
    in.stepPrint = true;
    in.microJetSteps = microSteps;
    in.microJetLines = microLines;
}

struct ZeroCase
{
    const char* name;
    void (*set)(tag_PRINT_PARAM&, GeometryInput&);
    int usable, used, zero;
};

TEST(Geometry, ZeroLinesByMode)
{
    // The small roll machine without feathering: 8 passes, 400 rows, 2,800 zero lines as the base.
    const ZeroCase cases[] = {
        {"base", [](tag_PRINT_PARAM&, GeometryInput&) {}, 400, 400, 3200 - 400},
        {"vertical jet offset", [](tag_PRINT_PARAM&, GeometryInput& in) { in.yJetOffset = 3; }, 400, 400, 2800 + 24},
        {"step print", [](tag_PRINT_PARAM&, GeometryInput& in) { StepPrint(in, 5, 0); }, 400, 400, 16 * 8},
        {"step print with micro-jet lines", [](tag_PRINT_PARAM&, GeometryInput& in) { StepPrint(in, 5, 40); }, 360, 360,
         (40 + 16) * 8},
        {"angled head", [](tag_PRINT_PARAM& p, GeometryInput&) { p.nHeadType = 17; }, 1920, 1920,
         3200 - 1920 + 128 * 8},
        {"staggered head", [](tag_PRINT_PARAM& p, GeometryInput&) { p.nHeadType = 25; }, 2656, 2656, 8 * 2656 - 2656},
        {"double jet rate", [](tag_PRINT_PARAM& p, GeometryInput&) { p.nJetRate = 2; }, 800, 800, 6400 - 800},
        {"head-area pass divider, heads level", [](tag_PRINT_PARAM&, GeometryInput& in) { in.passDivider = 3; }, 400,
         400, 0},
        {"whole bands for the Y offsets",
         [](tag_PRINT_PARAM& p, GeometryInput& in) {
             in.modeFlags = 1u << 13;
             p.nHeadYOffset[1][0] = 480;
         },
         400, 400, 3200},
        {"extra nozzle row", [](tag_PRINT_PARAM&, GeometryInput& in) { in.extraNozzle = true; }, 400, 392, 3200 - 392},
        {"divided mode gives up four rows",
         [](tag_PRINT_PARAM&, GeometryInput& in) {
             in.divided = true;
             in.doublePassDivider = 2;
         },
         396, 392, 3200 - 392},
        {"Y offsets relative to the stacked heads", [](tag_PRINT_PARAM&, GeometryInput& in) { in.modeFlags = 2u; }, 400,
         400, 7 * 400 + 7},
    };
    for (const auto& c : cases) {
        Job j;
        j.feather = false;
        Fixture f(Machine{}, j);
        c.set(*f.param, f.in);
        ASSERT_EQ(f.Compute(), 0) << c.name;
        EXPECT_EQ(f.g.usableRows, c.usable) << c.name;
        EXPECT_EQ(f.g.jetsUsed, c.used) << c.name;
        EXPECT_EQ(f.g.zeroLines, c.zero) << c.name;
    }
}

TEST(Geometry, StaggeredHeadMarginsAndSlotSize)
{
    Job j;
    j.feather = false;
    Fixture f(Machine{}, j);
    f.param->nHeadType = 25;
    f.param->nDataLines = 100; // the staggered head is not held to the nozzles per line
    ASSERT_EQ(f.Compute(), 0);
    EXPECT_EQ(f.g.layerRows, 2656 + 98);
    EXPECT_EQ(f.g.bandMargin, 98 * 8);
    EXPECT_EQ(PassLineInputOf(f.g, f.in, f.Stacked()).bandMargin, 98 * 8);
    EXPECT_EQ(f.g.maxHeadXOffset, 476) << "720 / 600 * 396 extra columns, plus one";
    // One source row of a line's bytes per placement entry.
    EXPECT_EQ(f.g.slotBufferSize, 31u * 2754);
}

TEST(Geometry, HeadAreaDividerTakesTheHeadAreaUnit)
{
    Job j;
    j.feather = false;
    Fixture f(Machine{}, j);
    f.in.reLines = 150;
    ASSERT_EQ(f.Compute(), 0);
    EXPECT_EQ(PassLineInputOf(f.g, f.in, f.Stacked()).reLines, 0) << "no pass divider: no image unit";
    f.in.passDivider = 3;
    ASSERT_EQ(f.Compute(), 0);
    const PassLineInput in = PassLineInputOf(f.g, f.in, f.Stacked());
    EXPECT_EQ(in.reLines, 150);
    EXPECT_EQ(ComputePassLine(in, 7, 0).line, 2 * 8 * 150 - 0 + 1 * 8);
}

} // namespace

namespace {

TEST(Geometry, WhiteRowOfCloseStackedHeadsFeathersOnItsOwn)
{
    Machine m;
    m.rows = 2;
    m.stacked = 2;
    m.kinds = {1, 2};
    m.stackPitch = (400 - 32) * 48;
    Job j;
    j.overlap = true;
    Fixture f(m, j);
    f.param->nHeadYOffset[1][1] = 100 * 48; // within half a head of the white row's first head
    f.in.white = 1;
    f.in.whiteMode = 1;
    f.in.varnishMode = 0;
    ASSERT_EQ(f.Compute(), 0);
    EXPECT_EQ(f.g.heads[1][1].nOverlap, 0);
    EXPECT_EQ(f.g.heads[1][1].nStartRow, 0) << "the white row counts as one head";
    EXPECT_EQ(f.g.usableRows, 768) << "the colour row's two heads less their 32 shared rows";
    EXPECT_EQ(f.g.stepRows, 32);
    EXPECT_EQ(f.g.featherJets, 512);
    ASSERT_EQ(f.g.spotFeather, 1);
    // 400 / 32 = 12 steps a head: half of them feather, the band holds both halves.
    EXPECT_EQ(f.g.spotFeatherLines[0], 192);
    EXPECT_EQ(f.g.spotBandRows[0], 384);
    EXPECT_EQ(f.g.spotFeatherLines[1], 0) << "varnish is off";
}

} // namespace

namespace {

// A mask extension that takes over feathering with 24 feather nozzles.
int FeathersWith24(int, int, int, int, int, int, int, int, unsigned, int* featherNozzles)
{
    *featherNozzles = 24;
    return 1;
}

TEST(Geometry, MaskExtensionThatFeathers)
{
    Fixture f(Machine{}, Job{});
    f.in.initTaskMask = FeathersWith24;
    ASSERT_EQ(f.Compute(), 0);
    EXPECT_EQ(f.g.extFlags, 1);
    // The library's 24 feather nozzles, and whole steps of 8 passes in the 376 rows left.
    EXPECT_EQ(f.g.jetsUsed, 47 * 8 + 24);
    EXPECT_EQ(f.g.featherJets, 24);
    EXPECT_EQ(f.Feed(), 47 * 8);
    // Under head-area control the extension is not asked.
    f.in.headAreaControl = true;
    ASSERT_EQ(f.Compute(), 0);
    EXPECT_EQ(f.g.extFlags, 0);
}

} // namespace

namespace {

TEST(Geometry, LayersShareTheRows)
{
    Job j;
    j.feather = false;
    j.passCount = 8;
    {
        Fixture f(Machine{}, j);
        f.in.layers = 2;
        ASSERT_EQ(f.Compute(), 0);
        EXPECT_EQ(f.g.stepRows, 25); // 200 rows a layer over 8 passes
        EXPECT_EQ(f.g.jetsUsed, 200);
        EXPECT_EQ(f.g.layerPeriod, 200);
    }
    // Alternating halves with an odd pass count over two layers: each layer skips a step of rows.
    Fixture f(Machine{}, j);
    f.in.layers = 2;
    f.in.alternatingHalves = true;
    ASSERT_EQ(f.Compute(), 0);
    EXPECT_EQ(f.g.stepRows, 20); // 200 / (9 + 1)
    EXPECT_EQ(f.g.jetsUsed, 180);
    EXPECT_EQ(f.g.layerRows, 180);
    EXPECT_EQ(f.g.layerPeriod, 200);
    EXPECT_EQ(f.g.zeroLines, 3200 - (180 - 20));
    EXPECT_EQ(f.g.totalPasses, (2000 - 7 + 3040 + 159) / 160 + 1) << "one more pass for the second half";
}

TEST(Geometry, FixedDirection)
{
    const struct
    {
        uint32_t fixed, direction, flags;
        int expected;
    } cases[] = {{0, 1, 0, 0}, {1, 1, 0, 1}, {1, 0, 0, 0}, {1, 1, 4, 0}};
    for (const auto& c : cases) {
        Fixture f(Machine{}, Job{});
        f.param->bFixedDirection = c.fixed;
        f.param->nFixedDirection = c.direction;
        f.in.modeFlags = c.flags;
        ASSERT_EQ(f.Compute(), 0);
        EXPECT_EQ(f.g.direction, c.expected) << c.fixed << " " << c.direction << " " << c.flags;
    }
}

} // namespace
