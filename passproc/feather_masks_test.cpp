// Feathering: which mask row each nozzle line of a pass takes, and what the built masks promise at a seam.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/checksum.h"
#include "passproc/internal/feather_masks.h"
#include "passproc/internal/mask_builders.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/log.h"

namespace {

// A job's feather masks with what they are built from, held as the processor holds them.
struct FeatherJob
{
    FeatherSettings fs;
    FeatherMaskShape shape;
    CFeatherMasks masks;
    CPassRandom random;
    std::string folder;
    CFeatherMasks::Notify notify;

    void Build() { masks.Build(fs, shape, folder, random, notify); }
    int Apply(unsigned char* data, int featherLine, int imageLine, int length, unsigned headRow, int direction,
              unsigned flags, int pass) const
    {
        return masks.Apply(data, featherLine, imageLine, length, headRow, direction, flags, pass, fs);
    }
    // A hand-made feather buffer: byte x of row y of phase p is fill(p, y, x); thinning row f is thin(f, x) when
    // thin is given.
    void PlaceFeatherBuffer(int rowBytes, int shift, int phases, const std::function<uint8_t(int, int, int)>& fill,
                            const std::function<uint8_t(int, int)>& thin = {})
    {
        const int rows = fs.nBottomRows + fs.nTopRows;
        uint8_t* buf = masks.Place(rowBytes, shift, rows, phases);
        for (int p = 0; p < phases; ++p)
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < rowBytes; ++x)
                    buf[(size_t(p) * size_t(rows) + size_t(y)) * size_t(rowBytes) + size_t(x)] = fill(p, y, x);
        if (!thin) return;
        uint8_t* screen = masks.PlaceThin(fs.nTopRows);
        for (int f = 0; f < fs.nTopRows; ++f)
            for (int x = 0; x < rowBytes; ++x)
                screen[size_t(f) * size_t(rowBytes) + size_t(x)] = thin(f, x);
    }
    // A hand-made spot feather buffer of index (0 white, 1 varnish): row y is all fill(y).
    void PlaceSpotBuffer(unsigned index, int rowBytes, const std::function<uint8_t(int)>& fill)
    {
        const int lines = fs.nSpotFeatherLines[index];
        uint8_t* buf = masks.PlaceSpot(index, rowBytes, lines);
        for (int y = 0; y < lines; ++y)
            std::memset(buf + size_t(y) * size_t(rowBytes), fill(y), size_t(rowBytes));
    }
};

constexpr int kBottom = 4, kTop = 6, kStep = 2, kBand = 20;

// What one line of 0xFF bytes came out as: the result and its first byte (all bytes are checked equal).
struct Outcome
{
    int result;
    int value;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "{" << o.result << ", 0x" << std::hex << o.value << std::dec << "}";
}

// Row y of phase block p reads (p × 16 + y + 1), with 0x40 added from byte `shift` on; thinning row f reads
// 0x80 + f. So the byte that comes out names the row that masked the line.
class FeatherRowSelection : public ::testing::Test
{
  protected:
    void Place(int phases, int shift, bool thin)
    {
        FeatherSettings& fs = proc.fs;
        fs.nBottomRows = kBottom;
        fs.nTopRows = kTop;
        fs.nExtraSteps = 1;
        fs.nRowsPerStep = kStep;
        fs.nBandRows = kBand;
        fs.nPhases = phases;
        proc.shape.bytesPerLine = 8;
        proc.PlaceFeatherBuffer(
            64, shift, phases,
            [shift](int p, int y, int x) { return uint8_t(p * 16 + y + 1 + (x >= shift ? 0x40 : 0)); },
            thin ? std::function<uint8_t(int, int)>([](int f, int) { return uint8_t(0x80 + f); })
                 : std::function<uint8_t(int, int)>());
    }
    Outcome Run(int featherLine, int imageLine = 50, unsigned headRow = 0, int direction = 0, unsigned flags = 1,
                int pass = 0)
    {
        std::vector<uint8_t> line(8, 0xFF);
        const int result = proc.Apply(line.data(), featherLine, imageLine, 8, headRow, direction, flags, pass);
        for (uint8_t b : line)
            EXPECT_EQ(b, line[0]) << "the whole line takes one mask row";
        return {result, line[0]};
    }
    static int Row(int y, int phase = 0) { return 0x40 + phase * 16 + y + 1; }

    FeatherJob proc;
};

TEST_F(FeatherRowSelection, ZonesOfOnePass)
{
    Place(1, 0, false);
    struct Case
    {
        int line;
        Outcome want;
    } cases[] = {
        {0, {1, Row(kBottom + kTop - 1)}},        // first line of the band: last top row
        {kTop - 1, {1, Row(kBottom)}},            // last top line: first top row
        {kTop, {0, 0xFF}},                        // between the zones
        {kBand - 1 - kBottom, {0, 0xFF}},         // just before the bottom zone
        {kBand - kBottom, {1, Row(kBottom - 1)}}, // first bottom line
        {kBand - 1, {1, Row(0)}},                 // last line of the band: bottom row 0
        {kBand, {0, 0xFF}},                       // past the band
        {-1, {0, 0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.line), c.want) << "feather line " << c.line;
}

TEST_F(FeatherRowSelection, PhasesPassesAndAlternatingHalves)
{
    Place(3, 16, false);
    proc.fs.nPassCount = 2;
    // Outside step print the head row picks the phase; the pass within the interleave cycle moves the row by
    // whole shifts of 16 bytes (here: past the bytes that lack 0x40).
    EXPECT_EQ(Run(kBand - 1, 50, 4), (Outcome{1, 1 * 16 + 1}));
    EXPECT_EQ(Run(kBand - 1, 50, 5, 0, 1, 1), (Outcome{1, Row(0, 2)}));
    EXPECT_EQ(Run(kBand - 1, 50, 3, 0, 1, 3), (Outcome{1, Row(0, 0)}));

    proc.fs.bAlternatingHalves = 1;
    // Direction clear: lines from 0 on move one step on; direction set: only negative lines move, one step back.
    EXPECT_EQ(Run(kTop - 1 - kStep, 50, 0, 0), (Outcome{1, kBottom + 1}));
    EXPECT_EQ(Run(kTop - 1 - kStep, 50, 0, 1), (Outcome{1, kBottom + kStep + 1}));
    EXPECT_EQ(Run(kBand - 1 - kStep, 50, 0, 0), (Outcome{1, 1}));
    EXPECT_EQ(Run(kBand - 1 - kStep, 50, 0, 1), (Outcome{1, kStep + 1}));
    EXPECT_EQ(Run(-1, 50, 0, 0), (Outcome{0, 0xFF}));
}

TEST_F(FeatherRowSelection, StepPrintClearsThinsOrLeavesByPhaseAndAdjustment)
{
    struct Case
    {
        const char* name;
        int phases, pass, adjust;
        bool thin;
        int line, imageLine;
        Outcome want;
    } cases[] = {
        {"one phase, no screen: top cleared", 1, 0, 0, false, 2, 50, {1, 0x00}},
        {"one phase, no screen: bottom untouched", 1, 0, 0, false, kBand - 1, 50, {1, 0xFF}},
        {"one phase, screen +1: top thinned", 1, 5, 1, true, 2, 50, {1, 0x82}},
        {"one phase, screen +1: bottom untouched", 1, 5, 1, true, kBand - 1, 50, {1, 0xFF}},
        {"one phase, screen -1: top cleared", 1, 0, -1, true, 2, 50, {1, 0x00}},
        {"one phase, screen -1: bottom thinned", 1, 0, -1, true, kBand - 2, 50, {1, 0x81}},
        {"last phase, no screen: top untouched", 3, 2, 0, false, 2, 50, {1, 0xFF}},
        {"last phase, no screen: bottom cleared", 3, 2, 0, false, kBand - 1, 50, {1, 0x00}},
        {"last phase, screen -1: top thinned", 3, 5, -1, true, 3, 50, {1, 0x83}},
        {"last phase, screen +1: bottom thinned", 3, 5, 1, true, kBand - 1, 50, {1, 0x80}},
        {"middle phase: its own rows", 3, 4, 1, true, kBand - 1, 50, {1, Row(0, 1)}},
        {"middle phase: its own top rows", 3, 1, 0, false, 0, 50, {1, Row(kBottom + kTop - 1, 1)}},
        {"before the start line: untouched", 1, 0, 0, false, 2, 9, {1, 0xFF}},
        {"outside the zones: not handled", 1, 0, 0, false, 10, 50, {0, 0xFF}},
    };
    for (const Case& c : cases) {
        Place(c.phases, 0, c.thin);
        proc.fs.bStepPrint = 1;
        proc.fs.nStepPrintStartLine = 10;
        proc.fs.nDensityAdjust = c.adjust;
        // In step print the pass, not the head row, picks the phase.
        EXPECT_EQ(Run(c.line, c.imageLine, 7, 0, 1, c.pass), c.want) << c.name;
    }
}

TEST_F(FeatherRowSelection, NonColourRowsAndSpotMasks)
{
    Place(1, 0, false);
    FeatherSettings& fs = proc.fs;
    // Neither flag: a white row feathers like a colour row.
    EXPECT_EQ(Run(kBand - 1, 50, 0, 0, 2), (Outcome{1, Row(0)}));
    fs.bFeatherEdge = 1;
    EXPECT_EQ(Run(kBand - 1, 50, 0, 0, 2), (Outcome{0, 0xFF}));
    EXPECT_EQ(Run(kBand - 1, 50, 0, 0, 1), (Outcome{1, Row(0)})) << "colour rows still feather";
    fs.bFeatherEdge = 0;
    fs.bSpotFeather = 1;
    fs.nSpotFeatherLines[0] = 3;
    fs.nSpotBandRows[0] = 10;
    proc.shape.white = proc.shape.varnish = true;
    proc.PlaceSpotBuffer(0, 64, [](int y) { return uint8_t(1u << y); });
    struct Case
    {
        int line;
        unsigned flags;
        Outcome want;
    } cases[] = {
        {0, 2, {1, 0xFF & ~0x04}},                     // the first lines take the inverted rows, the deepest first
        {2, 2, {1, 0xFF & ~0x01}}, {3, 2, {1, 0xFF}},  // between: untouched
        {8, 2, {1, 0x02}},                             // the last lines of the spot band fade out
        {9, 2, {1, 0x01}},         {10, 2, {1, 0x00}}, // beyond the spot band: cleared
        {0, 6, {0, 0xFF}},                             // white and varnish together: no spot mask
        {0, 4, {0, 0xFF}},                             // varnish without its mask
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.line, 50, 0, 0, c.flags), c.want) << "line " << c.line << " flags " << c.flags;
    std::vector<uint8_t> line(8, 0xFF);
    EXPECT_EQ(proc.masks.ApplySpot(line.data(), 9, 8, 2, 0, proc.fs), 1);
    EXPECT_EQ(line[0], 0x01);
}

// A job's feather geometry for the built masks.
struct Job
{
    const char* name;
    int type;
    int micro = 1;
    int shape = 1;
    int bottom = 8;
    int extraSteps = 0;
    int step = 4;
    int phases = 1;
    int bits = 1;
    float factor = 0.8f;
    int edgeDots = 0;
};

class FeatherBuild : public ::testing::Test
{
  protected:
    void SetUp() override { folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so"); }

    void Build(FeatherJob& proc, const Job& job, uint64_t seed = 7)
    {
        proc.random.Seed(seed);
        proc.folder = folder.Path();
        proc.shape.bytesPerLine = kLine;
        proc.shape.pixelBits = job.bits;
        proc.fs.nPassCount = kPasses;
        FeatherSettings& fs = proc.fs;
        fs.nType = job.type;
        fs.bMicro = job.micro;
        fs.nShape = job.shape;
        fs.fDensityFactor = job.factor;
        fs.nEdgeDots = job.edgeDots;
        fs.nBottomRows = job.bottom;
        fs.nExtraSteps = job.extraSteps;
        fs.nRowsPerStep = job.step;
        fs.nTopRows = job.bottom + job.extraSteps * job.step;
        fs.nBandRows = kBandRows;
        fs.nPhases = job.phases;
        fs.nHeadRows = 2;
        proc.Build();
    }
    // The line feathered by nozzle line f of a pass, from a full line.
    static std::vector<uint8_t> Line(FeatherJob& proc, int f, int pass, unsigned headRow = 0)
    {
        std::vector<uint8_t> line(kLine, 0xFF);
        EXPECT_EQ(proc.Apply(line.data(), f, 100, kLine, headRow, 0, 1, pass), 1) << "line " << f;
        return line;
    }

    static constexpr int kLine = 24, kPasses = 2, kBandRows = 40;
    CScratchFolder folder;
};

// Two passes meet where the first one's bottom rows and the later one's top rows print the same image lines.
// With edge dots off and outside step print, every dot of those lines is printed exactly once.
TEST_F(FeatherBuild, EveryDotOfASeamPrintsExactlyOnce)
{
    const Job jobs[] = {
        {"shape 0", 0},
        {"shape 1", 1},
        {"shape 2 with overlap clean-up", 2, 1, 1, 8, 0, 1},
        {"shape 3", 3},
        {"shape 4", 4},
        {"shape 5", 5},
        {"shape 6", 6},
        {"shape 2, three rows a pixel", 2, 1, 3, 9, 0, 3},
        {"sine ramp 0", 0, 0},
        {"sine ramp 3", 3, 0},
        {"sine ramp 5", 5, 0},
        {"sine ramp 6, two phases, 2-bit pixels", 6, 0, 1, 8, 0, 4, 2, 2},
        {"linear shape 7", 7},
        {"linear shape 7 stretched", 7, 1, 2},
        {"column runs", 8},
        {"triangles", 9},
        {"sine ramp of the density factor", 10},
        {"sine ramp 12, two phases, 2-bit pixels", 12, 1, 1, 8, 0, 4, 2, 2},
    };
    for (const Job& job : jobs) {
        FeatherJob proc;
        CLogCapture quiet;
        Build(proc, job);
        ASSERT_NE(proc.masks.Buffer(), nullptr) << job.name;
        size_t zoneDots = 0;
        for (int pass = 0; pass < kPasses; ++pass)
            for (unsigned head = 0; head < unsigned(job.phases); ++head)
                for (int d = 0; d < job.bottom; ++d) {
                    const auto bottom = Line(proc, kBandRows - 1 - d, pass, head);
                    // The later pass of the same place in the interleave cycle prints the line with top line
                    // T - 1 - d.
                    const auto top = Line(proc, job.bottom - 1 - d, pass + kPasses, head);
                    for (int i = 0; i < kLine; ++i) {
                        ASSERT_EQ(bottom[i] & top[i], 0) << job.name << ": doubled dots, d " << d << " byte " << i;
                        ASSERT_EQ(bottom[i] | top[i], 0xFF) << job.name << ": lost dots, d " << d << " byte " << i;
                    }
                    zoneDots += CountBits(bottom.data(), kLine);
                }
        // The zone is shared, not given whole to one side.
        const size_t all = size_t(kPasses) * job.phases * job.bottom * kLine * 8;
        EXPECT_GT(zoneDots, all / 20) << job.name;
        EXPECT_LT(zoneDots, all - all / 20) << job.name;
    }
}

TEST_F(FeatherBuild, TheBandEndPrintsFewerDotsThanTheZoneStart)
{
    for (const Job& job : {Job{"shape 2", 2}, Job{"sine ramp 0", 0, 0}, Job{"shape 7", 7}, Job{"column runs", 8},
                           Job{"triangles", 9}, Job{"sine ramp 10", 10}}) {
        FeatherJob proc;
        Build(proc, job);
        const auto last = Line(proc, kBandRows - 1, 0);
        const auto first = Line(proc, kBandRows - job.bottom, 0);
        EXPECT_LT(CountBits(last.data(), kLine), CountBits(first.data(), kLine)) << job.name;
    }
}

TEST_F(FeatherBuild, EdgeDotsAreTheGrownRingThroughAFlatScreen)
{
    for (int type : {7, 8, 9}) {
        Job job{"edge", type};
        FeatherJob plain, edged;
        Build(plain, job);
        job.edgeDots = 20;
        Build(edged, job);
        ASSERT_TRUE(plain.masks.Buffer() && edged.masks.Buffer());
        const int q = plain.masks.RowBytes(), u = q + 128, rows = plain.masks.Rows();
        // The pattern rows before the edge dots, at generation width (the bytes past the row stay empty there).
        std::vector<uint8_t> pattern(size_t(u) * job.bottom, 0);
        for (int y = 0; y < job.bottom; ++y)
            std::memcpy(pattern.data() + size_t(y) * u, plain.masks.Row(0, y), size_t(q));
        std::vector<uint8_t> ring = pattern;
        GrowDots(ring.data(), u, job.bottom, 0, 5);
        ScreenBlock screen = MakeFlatScreen(folder.Path(), u, rows, 255 - 40);
        ASSERT_TRUE(screen);
        size_t added = 0;
        for (int y = 0; y < job.bottom; ++y)
            // The last pattern byte's right neighbours lie past the row copied back: left out.
            for (int i = 0; i < q - 1; ++i) {
                const size_t at = size_t(y) * u + size_t(i);
                const uint8_t want = uint8_t(pattern[at] | (ring[at] & screen[at]));
                ASSERT_EQ(edged.masks.Row(0, y)[i], want) << "type " << type << " row " << y << " byte " << i;
                added += size_t(__builtin_popcount(want & ~pattern[at]));
            }
        EXPECT_GT(added, 0u) << "type " << type;
        for (int y = job.bottom; y < rows; ++y)
            ASSERT_EQ(0, std::memcmp(plain.masks.Row(0, y), edged.masks.Row(0, y), size_t(q))) << "top row " << y;
    }
}

TEST_F(FeatherBuild, TypeSevenLeavesTheBandEndEmpty)
{
    FeatherJob proc;
    Build(proc, Job{"shape 7", 7});
    const auto last = Line(proc, kBandRows - 1, 0);
    const auto first = Line(proc, 7, 0);
    EXPECT_EQ(CountBits(last.data(), kLine), 0u);
    EXPECT_EQ(CountBits(first.data(), kLine), size_t(kLine) * 8) << "its partner prints the whole line";
}

TEST_F(FeatherBuild, SineRampFollowsTheDensityFactorAboveItsFloor)
{
    auto bufferOf = [&](float factor) {
        FeatherJob proc;
        Build(proc, Job{"sine", 10, 1, 1, 8, 0, 4, 1, 1, factor});
        return std::vector<uint8_t>(proc.masks.Buffer(),
                                    proc.masks.Buffer() + size_t(proc.masks.RowBytes()) * proc.masks.Rows());
    };
    const auto half = bufferOf(0.5f);
    EXPECT_EQ(half, bufferOf(0.7f)) << "both lie below the amplitude floor of 200";
    const auto full = bufferOf(1.0f);
    EXPECT_NE(half, full);
    const size_t rowBytes = half.size() / 16;
    EXPECT_LT(CountBits(full.data(), rowBytes), CountBits(half.data(), rowBytes))
        << "a full amplitude starts lower at the band end";
}

TEST_F(FeatherBuild, ThreeRowsAPixelServeThreeMaskRows)
{
    FeatherJob proc;
    Build(proc, Job{"shape 2", 2, 1, 3, 9, 0, 3});
    ASSERT_NE(proc.masks.Buffer(), nullptr);
    const size_t r = size_t(proc.masks.RowBytes());
    for (int y = 0; y < proc.masks.Rows(); ++y)
        EXPECT_EQ(0, std::memcmp(proc.masks.Row(0, y), proc.masks.Row(0, y - y % 3), r)) << "row " << y;
    // Each pattern pixel is three data bits wide.
    const uint8_t* row = proc.masks.Row(0, 0);
    for (size_t px = 0; px < r * 8 / 3; ++px) {
        const bool first = (row[px * 3 / 8] >> (7 - px * 3 % 8)) & 1;
        for (size_t k = 1; k < 3; ++k) {
            const size_t bit = px * 3 + k;
            ASSERT_EQ(bool((row[bit / 8] >> (7 - bit % 8)) & 1), first) << "pixel " << px;
        }
    }
}

TEST_F(FeatherBuild, WiderZonesOnFixtures)
{
    // Extra steps make the top zone T = B + E × w lines. A bottom line d meets the later passes' top lines
    // T − 1 − d, T − 1 − B − d, ... down to line 0: what they print together is pinned here.
    struct Case
    {
        Job job;
        size_t lost;    // dots of those lines that no pass prints
        size_t doubled; // dots printed by two of them
    } cases[] = {
        {{"shape 2, one extra step", 2, 1, 1, 8, 1, 4}, 0, 0},
        {{"shape 2, one extra step, overlap clean-up", 2, 1, 1, 8, 1, 1}, 0, 0},
        {{"shape 2, three extra steps", 2, 1, 1, 8, 3, 4}, 0, 0},
        {{"shape 5, two extra steps", 5, 1, 1, 8, 2, 4}, 0, 0},
        {{"column runs, one extra step", 8, 1, 1, 8, 1, 4}, 0, 0},
        {{"sine ramp 2, one extra step", 2, 0, 1, 8, 1, 4}, 0, 0},
        {{"sine ramp 2, three extra steps", 2, 0, 1, 8, 3, 4}, 0, 0},
    };
    for (const Case& c : cases) {
        FeatherJob proc;
        Build(proc, c.job);
        const int t = c.job.bottom + c.job.extraSteps * c.job.step;
        size_t lost = 0, doubled = 0;
        for (int d = 0; d < c.job.bottom; ++d) {
            std::vector<uint8_t> printed = Line(proc, kBandRows - 1 - d, 0);
            int pass = kPasses;
            for (int f = t - 1 - d; f >= 0; f -= c.job.bottom, pass += kPasses) {
                const auto top = Line(proc, f, pass);
                for (int i = 0; i < kLine; ++i) {
                    doubled += size_t(__builtin_popcount(uint8_t(printed[i] & top[i])));
                    printed[i] |= top[i];
                }
            }
            for (int i = 0; i < kLine; ++i)
                lost += size_t(__builtin_popcount(uint8_t(~printed[i])));
        }
        EXPECT_EQ(lost, c.lost) << c.job.name;
        EXPECT_EQ(doubled, c.doubled) << c.job.name;
    }
}

TEST_F(FeatherBuild, MasksOfAnEarlierJobAreNotUsedAndTheThinningScreenHasItsDensity)
{
    FeatherJob proc;
    Job job{"shape 2", 2};
    Build(proc, job);
    ASSERT_NE(proc.masks.Buffer(), nullptr);
    job.bottom = 0;
    Build(proc, job);
    EXPECT_EQ(proc.masks.Buffer(), nullptr) << "a job without a bottom zone keeps no mask";
    std::vector<uint8_t> line(kLine, 0xFF);
    EXPECT_EQ(proc.Apply(line.data(), kBandRows - 1, 100, kLine, 0, 0, 1, 0), 0);

    proc.fs.nDensityAdjust = 1;
    proc.fs.fAdjustStrength = 0.25f;
    Build(proc, Job{"shape 2", 2});
    ASSERT_NE(proc.masks.Thin(), nullptr);
    const size_t bytes = size_t(proc.masks.RowBytes()) * 8;
    EXPECT_NEAR(double(CountBits(proc.masks.Thin(), bytes)) / (bytes * 8), 0.25, 0.03);
}

TEST_F(FeatherBuild, StepPrintRowsOnBuiltMasks)
{
    // One phase: every pass is the first phase. With the screen thinning top lines (+1) each top line keeps
    // exactly its thinning row's dots and the bottom lines stay whole; with -1 it is the other way round and
    // the top lines are cleared.
    for (int adjust : {1, -1}) {
        FeatherJob proc;
        proc.fs.bStepPrint = 1;
        proc.fs.nStepPrintStartLine = 50;
        proc.fs.nDensityAdjust = adjust;
        proc.fs.fAdjustStrength = 0.4f;
        Build(proc, Job{"shape 2", 2});
        ASSERT_NE(proc.masks.Thin(), nullptr);
        const size_t r = size_t(proc.masks.RowBytes());
        for (int f = 0; f < 8; ++f) {
            const auto top = Line(proc, f, 3);
            const auto bottom = Line(proc, kBandRows - 1 - f, 3);
            const std::vector<uint8_t> thin(proc.masks.Thin() + size_t(f) * r,
                                            proc.masks.Thin() + size_t(f) * r + kLine);
            EXPECT_EQ(top, adjust == 1 ? thin : std::vector<uint8_t>(kLine, 0)) << "adjust " << adjust << " top " << f;
            EXPECT_EQ(bottom, adjust == -1 ? thin : std::vector<uint8_t>(kLine, 0xFF))
                << "adjust " << adjust << " bottom " << f;
        }
        std::vector<uint8_t> early(kLine, 0xFF);
        EXPECT_EQ(proc.Apply(early.data(), 0, 49, kLine, 0, 0, 1, 3), 1);
        EXPECT_EQ(early, std::vector<uint8_t>(kLine, 0xFF)) << "lines before the step-print start stay whole";
    }
}

std::vector<std::string> g_notes;
void Note(const char* text, const char* caption)
{
    g_notes.push_back(std::string(caption) + ": " + text);
}

TEST(FeatherDefaultDither, MissingSineRampFallsBackToTheShapeMasks)
{
    CScratchFolder empty;
    FeatherJob proc;
    CLogCapture quiet;
    g_notes.clear();
    proc.notify = Note;
    proc.folder = empty.Path();
    proc.shape.bytesPerLine = 24;
    FeatherSettings& fs = proc.fs;
    fs.nType = 3;
    fs.bMicro = 0;
    fs.nBottomRows = 8;
    fs.nTopRows = 8;
    fs.nRowsPerStep = 4;
    fs.nBandRows = 40;
    fs.nHeadRows = 1;
    proc.Build();
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find("Default Dither"), std::string::npos);
    ASSERT_NE(proc.masks.Buffer(), nullptr);
    for (int d = 0; d < 8; ++d) {
        std::vector<uint8_t> bottom(24, 0xFF), top(24, 0xFF);
        ASSERT_EQ(proc.Apply(bottom.data(), 39 - d, 0, 24, 0, 0, 1, 0), 1);
        ASSERT_EQ(proc.Apply(top.data(), 7 - d, 0, 24, 0, 0, 1, 1), 1);
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ(bottom[i] ^ top[i], 0xFF);
    }
}

// Pinned masks: the feather buffer, the spot-feather masks and where the generator stands after them, for shapes
// that take every path of the build (scattered patterns kept in a ring, the scatter's draws running on over the
// rows, the overlap clean-up, extra rows in several waves, phases, wide pixels, stretching with edge dots, column
// runs and triangles). The build shares its work with a converter pool's thread or runs alone; either way a seeded
// job must get these bits.
TEST(FeatherGolden, MasksOfASeededJobStayTheSame)
{
    struct Case
    {
        int type, shape, bottom, extraSteps, step, phases, bits, line, edgeDots;
        bool spot;
        uint32_t crc;
        uint64_t state;
        uint32_t spotCrc[2];
    } cases[] = {
        {2, 1, 500, 1, 100, 1, 1, 100, 0, false, 0x3610b7e3, 0x9f94b5b2d87d983eull, {}},
        {5, 1, 300, 0, 10, 1, 1, 1500, 0, false, 0x0168cc0b, 0x06c1244299fb52f2ull, {}},
        {4, 1, 200, 2, 50, 2, 2, 800, 0, true, 0x7af3ddc6, 0xa356ed4a3076f739ull, {0x9c5752e4, 0x770b4784}},
        {3, 1, 30, 3, 20, 1, 1, 200, 0, false, 0xcbddff80, 0x871be90dcd531e2eull, {}},
        {2, 3, 60, 0, 10, 2, 3, 150, 0, false, 0xb3271716, 0x5fa2570d2e97f197ull, {}},
        {0, 1, 100, 1, 20, 2, 2, 500, 0, false, 0x19da9005, 0x9bdf7dddb2032459ull, {}},
        {7, 2, 40, 1, 8, 2, 2, 600, 3, false, 0x0f453970, 0x5aa1267a2abb8e1dull, {}},
        {8, 1, 30, 0, 5, 1, 1, 200, 2, false, 0x7341e4d6, 0x9ec6991f20f81192ull, {}},
        {9, 1, 30, 0, 5, 1, 1, 200, 0, true, 0x2a1b53fd, 0xe9906eb2ec38e5caull, {0xe366fd9e, 0x51159031}},
    };
    CScratchFolder folder;
    folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so");
    CConverterPool pool;
    ASSERT_TRUE(pool.Start(1, false, 0));
    // Each case alone (even runs) and shared with the pool (odd runs).
    for (size_t run = 0; run < 2 * std::size(cases); ++run) {
        const Case& c = cases[run / 2];
        SCOPED_TRACE(run % 2 ? "shared with the pool" : "alone");
        CLogCapture quiet;
        FeatherJob proc;
        proc.masks.ShareRowsWith(run % 2 ? &pool : nullptr);
        proc.random.Seed(7);
        proc.folder = folder.Path();
        proc.shape.bytesPerLine = c.line;
        proc.shape.pixelBits = c.bits;
        proc.fs.nPassCount = 3;
        proc.shape.white = proc.shape.varnish = true;
        FeatherSettings& fs = proc.fs;
        fs.nType = c.type;
        fs.bMicro = 1;
        fs.nShape = c.shape;
        fs.fDensityFactor = 0.8f;
        fs.nEdgeDots = c.edgeDots;
        fs.nBottomRows = c.bottom;
        fs.nExtraSteps = c.extraSteps;
        fs.nRowsPerStep = c.step;
        fs.nTopRows = c.bottom + c.extraSteps * c.step;
        fs.nBandRows = 4 * c.bottom;
        fs.nPhases = c.phases;
        fs.nHeadRows = 2;
        fs.bSpotFeather = c.spot;
        fs.nSpotFeatherLines[0] = 20;
        fs.nSpotFeatherLines[1] = 7;
        proc.Build();
        ASSERT_NE(proc.masks.Buffer(), nullptr) << "type " << c.type;
        const size_t bytes = size_t(c.phases) * size_t(proc.masks.Rows()) * size_t(proc.masks.RowBytes());
        EXPECT_EQ(Crc32Standard(proc.masks.Buffer(), bytes), c.crc) << "type " << c.type << " bottom " << c.bottom;
        EXPECT_EQ(proc.random.State(), c.state) << "type " << c.type << " bottom " << c.bottom;
        for (unsigned i = 0; c.spot && i < 2; ++i) {
            ASSERT_NE(proc.masks.Spot(i), nullptr) << "type " << c.type << " spot " << i;
            const size_t spotBytes = size_t(proc.masks.SpotRowBytes()) * size_t(fs.nSpotFeatherLines[i]);
            EXPECT_EQ(Crc32Standard(proc.masks.Spot(i), spotBytes), c.spotCrc[i]) << "type " << c.type << " spot " << i;
        }
    }
}

} // namespace
