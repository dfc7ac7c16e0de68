/*
 * Tests CEclosionProc through its host operations. A HostFolderScope gives each test its own host
 * folder to hold wave files, lists through Recorded the grey images the builds produced, and holds
 * the image files written there. The wave masks written here have a distinct byte in every row and
 * column, so a row, column or phase taken from the wrong place changes the compared block.
 * Expected blocks are built from maps of data row to mask and mask row, starting from all-ones
 * data. The template switch makes the library report not ready or fail its conversion.
 */
#include "feather/internal/eclosion_proc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>

#include "common/dib.h"
#include "feather/testing/feather_test_util.h"
#include "feather/testing/template_switch.h"

namespace {

using feather::testkit::HostFolderScope;
using feather::testkit::Record;

// Wave level 2 at 1 bit: 96 pixels in rows of 12 bytes, 16 rows. Mask bytes no data byte of 0xFF survives
// unchanged, different in every row and column.
constexpr int kWaveStride = 12;
// A's bytes run from 1 to 192 and B's from 254 down to 63, so none is 0xFF and every ANDed row
// differs from untouched data.
constexpr int kWaveRows = 16;
uint8_t WaveA(int row, int col)
{
    return uint8_t(row * kWaveStride + col + 1);
}
uint8_t WaveB(int row, int col)
{
    return uint8_t(254 - (row * kWaveStride + col));
}
// Writes the files BuildWave reads for wave level 2 at 1 bit: "2b1.tb" for A and "1b1.tb" for B.
void WriteWaveFiles(const HostFolderScope& host)
{
    std::vector<uint8_t> a, b;
    for (int r = 0; r < kWaveRows; ++r)
        for (int c = 0; c < kWaveStride; ++c) {
            a.push_back(WaveA(r, c));
            b.push_back(WaveB(r, c));
        }
    host.WriteWave("2b1.tb", a);
    host.WriteWave("1b1.tb", b);
}

// A block of all-ones data and what it should look like after some mask rows were ANDed in.
struct Block
{
    int rows, bytes;
    std::vector<uint8_t> data;
    // The data holds the given number of blocks back to back, all 0xFF, as Process expects them.
    Block(int r, int n, int blocks = 1) : rows(r), bytes(n), data(size_t(r) * size_t(n) * size_t(blocks), 0xFF) {}
    uint8_t* Data() { return data.data(); }
};
// Expected data: 0xFF, with data row -> (mask, mask row) applied at byte phase o, in every block.
std::vector<uint8_t> Expected(int rows, int n, int blocks, const std::map<int, std::pair<char, int>>& applied,
                              int phase = 0)
{
    // The phase wraps at the 12 bytes of a wave mask row, so this only models the level-2 wave
    // masks.
    std::vector<uint8_t> out(size_t(rows) * size_t(n) * size_t(blocks), 0xFF);
    for (int b = 0; b < blocks; ++b)
        for (auto [dataRow, what] : applied)
            for (int j = 0; j < n; ++j) {
                const int col = (j + phase) % kWaveStride;
                out[(size_t(b) * size_t(rows) + size_t(dataRow)) * size_t(n) + size_t(j)] &=
                    what.first == 'A' ? WaveA(what.second, col) : WaveB(what.second, col);
            }
    return out;
}
// Maps count consecutive data rows, from firstData on, to mask rows from firstMask on. A count of
// 0 gives an empty map.
std::map<int, std::pair<char, int>> Rows(char mask, int firstData, int count, int firstMask = 0)
{
    std::map<int, std::pair<char, int>> m;
    for (int i = 0; i < count; ++i)
        m[firstData + i] = {mask, firstMask + i};
    return m;
}
// insert keeps a's entry when both maps name a row, so a row hit by both masks needs its own
// expectation. The trailing-lift case builds one.
std::map<int, std::pair<char, int>> operator+(std::map<int, std::pair<char, int>> a,
                                              const std::map<int, std::pair<char, int>>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Each test gets a fresh host folder and a fresh module; Record takes type, level, overlap rows,
// step and, optionally, bits.
class Feather : public testing::Test
{
  protected:
    HostFolderScope host;
    CEclosionProc proc;

    // A wave module of 16 mask rows at step 4 (F 16), ready to process.
    void InitWave(int step = 4)
    {
        WriteWaveFiles(host);
        const tag_ECLOSION_PARAM p = Record(1, 20, 40, step);
        ASSERT_EQ(proc.Init(&p), 1);
    }
};

// At 2 bits the 7200 pixels take 1800 bytes per row, with no padding. The eight ramp rows are
// sampled every seventh column.
TEST_F(Feather, FogRampIsHalftonedAndBIsTheComplementOfA)
{
    const tag_ECLOSION_PARAM p = Record(2, 50, 40, 4, 2); // R = ((50 x 20 / 100) / 4) x 4 = 8
    ASSERT_EQ(proc.Init(&p), 1);
    EXPECT_EQ(proc.GetFeatherLines(), 8);
    EXPECT_EQ(proc.MaskWidth(), 7200);
    EXPECT_EQ(proc.MaskHeight(), 8);
    EXPECT_EQ(proc.MaskStride(), 1800);
    const auto grey = host.Recorded();
    ASSERT_EQ(grey.size(), 1u);
    ASSERT_EQ(grey[0].width, 7200);
    ASSERT_EQ(grey[0].height, 8);
    const uint8_t ramp[8] = {255, 218, 182, 145, 109, 72, 36, 0};
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 7200; x += 7)
            ASSERT_EQ(grey[0].pixels[size_t(r) * 7200 + size_t(x)], ramp[r]) << r << "," << x;
    EXPECT_TRUE(std::filesystem::is_empty(host.root + "/Template/IMG")); // no file for the fog

    // Checked once: B is the complement of A byte for byte (the rows here have no padding).
    for (size_t i = 0; i < size_t(8 * 1800); ++i)
        ASSERT_EQ(proc.MaskB()[i], uint8_t(~proc.MaskA()[i])) << i;
}

// Type 0 and type 2 at the same level differ only by the halving: 4 lines against 12.
TEST_F(Feather, TypeZeroBuildsAtHalfTheLevel)
{
    const tag_ECLOSION_PARAM half = Record(0, 60, 40, 4);
    ASSERT_EQ(proc.Init(&half), 1);
    EXPECT_EQ(proc.GetFeatherLines(), 4); // level 30: 6 rows, one whole step
    const tag_ECLOSION_PARAM full = Record(2, 60, 40, 4);
    ASSERT_EQ(proc.Init(&full), 1);
    EXPECT_EQ(proc.GetFeatherLines(), 12);
}

// Level 0 still gives one step of rows, and level 150 gives the same 20 rows as 100 with overlap
// 40.
TEST_F(Feather, FeatherRowsOfTheGeneratedTypes)
{
    struct Case
    {
        uint8_t type;
        uint16_t level;
        int32_t step;
        int rows;
    } cases[] = {{2, 50, 4, 8}, {2, 0, 4, 4}, {3, 0, 5, 5}, {4, 0, 3, 3}, {2, 150, 4, 20}, {3, 150, 4, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.level << " " << c.step);
        const tag_ECLOSION_PARAM p = Record(c.type, c.level, 40, c.step);
        ASSERT_EQ(proc.Init(&p), 1);
        EXPECT_EQ(proc.GetFeatherLines(), c.rows);
        EXPECT_EQ(proc.MaskHeight(), c.rows);
    }
}

// The two-dimensional image as the text of the rule reads, in doubles truncated toward zero.
uint8_t TwoDimensionalPixel(int a, int height, int memoryRow, int x)
{
    const int j = height - 1 - memoryRow;
    const int c = x % a, d = a / 2, e = std::abs(c - d), g = d - 1;
    const int base = height == 1 ? 0 : int(std::trunc(double(j) * 255 / (height - 1)));
    double v;
    if (c < d)
        v = base + std::trunc(double(std::abs(c - d + 1)) * (255 - 2 * base) / g);
    else if (j < height / 2)
        v = base + std::trunc(double(e) * (255 - 2 * base) / g);
    else
        v = base - std::trunc(double(2 * base - 255) * e / g);
    return v < 0 ? 255 : v > 255 ? 0 : uint8_t(255 - v);
}

// At 720 dpi the tile is 128 pixels whatever the width code. At 1 bit, 25 tiles give a stride of
// 25 × tile / 8 with no padding, for example 200 bytes for a 64-pixel tile.
TEST_F(Feather, TwoDimensionalImageByteForByte)
{
    struct Case
    {
        unsigned dpi;
        uint8_t code;
        int tile;
    } cases[] = {{360, 2, 64}, {360, 3, 96}, {360, 4, 128}, {720, 2, 128}, {720, 3, 128}};
    int images = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        tag_ECLOSION_PARAM p = Record(3, 100, 18, 9); // 9 rows: the middle row's products go negative
        p.resolution = c.dpi;
        p.headWidthCode = c.code;
        ASSERT_EQ(proc.Init(&p), 1);
        EXPECT_EQ(proc.MaskWidth(), 25 * c.tile);
        EXPECT_EQ(proc.MaskStride(), 25 * c.tile / 8);
        const auto grey = host.Recorded();
        ASSERT_EQ(int(grey.size()), ++images);
        const auto& g = grey.back();
        ASSERT_EQ(g.width, 25 * c.tile);
        ASSERT_EQ(g.height, 9);
        for (int r = 0; r < 9; ++r)
            for (int x = 0; x < g.width; ++x)
                ASSERT_EQ(g.pixels[size_t(r) * size_t(g.width) + size_t(x)], TwoDimensionalPixel(c.tile, 9, r, x))
                    << r << "," << x;
        // The file beside the host holds what was halftoned.
        EXPECT_EQ(HostFolderScope::ReadFile(host.root + "/Template/IMG/2d.bmp"),
                  dib::GreyBmpBytes(g.pixels.data(), g.width, g.height));
    }
    // Hand-worked pixels where flooring would differ from C's truncation: -20 / 31 is 0, -7650 / 31 is -246.
    const auto g = host.Recorded().front();
    // front() is the first case, a 64-pixel tile, so rows are 1600 pixels wide.
    EXPECT_EQ(g.pixels[size_t(4) * 1600 + 52], 128);
    EXPECT_EQ(g.pixels[size_t(0) * 1600 + 1], 246);
    EXPECT_EQ(g.pixels[size_t(0) * 1600 + 0], 255);
}

// Each column rises from the last row by steps of n × 255 / 40 and then stays at 150. Since n
// stays below h, at least the top pixel of every column is 150.
TEST_F(Feather, ThreadImageHasRampsRisingFromTheLastRow)
{
    const int h = 20;
    const tag_ECLOSION_PARAM p = Record(4, 100, 40, 4);
    ASSERT_EQ(proc.Init(&p), 1);
    const auto grey = host.Recorded();
    ASSERT_EQ(grey.size(), 1u);
    ASSERT_EQ(grey[0].width, 7200);
    ASSERT_EQ(grey[0].height, h);
    int ramps = 0;
    for (int x = 0; x < 7200; ++x) {
        int n = 0; // ramp length: the heights follow rand(), only the structure is fixed
        while (n < h && grey[0].pixels[size_t(h - 1 - n) * 7200 + size_t(x)] == n * 255 / (2 * h))
            ++n;
        ASSERT_LE(n, h - 1) << x;
        for (int i = n; i < h; ++i)
            ASSERT_EQ(grey[0].pixels[size_t(h - 1 - i) * 7200 + size_t(x)], 150) << x << "," << i;
        ramps += n > 0;
    }
    EXPECT_GT(ramps, 0);
    EXPECT_EQ(HostFolderScope::ReadFile(host.root + "/Template/IMG/thread.bmp"),
              dib::GreyBmpBytes(grey[0].pixels.data(), 7200, h));
}

// For type 3 the expected first pixel works out to 255 - 255 = 0.
TEST_F(Feather, SingleRowMasksTakeTheRampStart)
{
    // Overlap 2, step 1: one feather row, where the ramps would divide by H - 1.
    struct Case
    {
        uint8_t type;
        uint8_t pixel0; // first pixel of the one row
    } cases[] = {{2, 255}, {3, uint8_t(255 - 31 * 255 / 31)}};
    for (const Case& c : cases) {
        const size_t before = host.Recorded().size();
        const tag_ECLOSION_PARAM p = Record(c.type, 100, 2, 1);
        ASSERT_EQ(proc.Init(&p), 1);
        EXPECT_EQ(proc.GetFeatherLines(), 1);
        const auto grey = host.Recorded();
        ASSERT_EQ(grey.size(), before + 1);
        EXPECT_EQ(grey.back().height, 1);
        EXPECT_EQ(grey.back().pixels[0], c.pixel0);
    }
    // F = 1 uses no rows.
    Block b(8, 16);
    // With one feather line, half is 0 in ApplyBlock, so Process leaves the block untouched.
    proc.Process(5, 0, 1, 20, 1, b.Data(), 8, 16, 1, 0);
    EXPECT_EQ(b.data, Block(8, 16).data);
}

// Files filled with 0x5A are written for every level, and the last mask byte is checked to show a
// full read. The line count is the mask height rounded up to the step, so 16 rows give 18 at step
// 3 and 40 at step 40.
TEST_F(Feather, WaveLevelAndRoundedLines)
{
    // Both files of every level, read in full.
    const std::pair<const char*, int> kFiles[] = {{"1b", 16 * 12}, {"2b", 16 * 12}, {"3b", 24 * 20},
                                                  {"4b", 24 * 20}, {"5b", 32 * 24}, {"6b", 32 * 24}};
    for (auto [name, size] : kFiles)
        host.WriteWave(std::string(name) + "1.tb", std::vector<uint8_t>(size_t(size), 0x5A));
    struct Case
    {
        uint16_t level;
        int32_t step;
        int width, height, stride, lines;
    } cases[] = {
        {33, 16, 96, 16, 12, 16},   {34, 24, 144, 24, 20, 24},  {66, 24, 144, 24, 20, 24}, {67, 32, 192, 32, 24, 32},
        {100, 32, 192, 32, 24, 32}, {101, 24, 144, 24, 20, 24}, {0, 3, 96, 16, 12, 18},    {0, 5, 96, 16, 12, 20},
        {0, 7, 96, 16, 12, 28},     {0, 40, 96, 16, 12, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.step);
        const tag_ECLOSION_PARAM p = Record(1, c.level, 0, c.step);
        ASSERT_EQ(proc.Init(&p), 1);
        EXPECT_EQ(proc.MaskWidth(), c.width);
        EXPECT_EQ(proc.MaskHeight(), c.height);
        EXPECT_EQ(proc.MaskStride(), c.stride);
        EXPECT_EQ(proc.GetFeatherLines(), c.lines);
        EXPECT_EQ(proc.MaskA()[c.height * c.stride - 1], 0x5A);
        EXPECT_EQ(proc.MaskB()[c.height * c.stride - 1], 0x5A);
    }
}

// Init returns 0 but keeps both masks with their fills. When A's file is missing or short, B's is
// never read, which is why readB is 0 in those cases.
TEST_F(Feather, MissingOrShortWaveFilesKeepTheFills)
{
    const size_t size = 16 * 12;
    const tag_ECLOSION_PARAM p = Record(1, 20, 0, 4);
    struct Case
    {
        const char* what;
        size_t sizeA; // 0: no file
        size_t sizeB;
        size_t readA, readB; // bytes taken from the files
    } cases[] = {
        {"A missing", 0, size, 0, 0},
        {"A short", size - 5, size, size - 5, 0},
        {"B missing", size, 0, size, 0},
        {"B short", size, 7, size, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(host.root + "/Template/WAVE/2b1.tb");
        std::filesystem::remove(host.root + "/Template/WAVE/1b1.tb");
        if (c.sizeA) host.WriteWave("2b1.tb", std::vector<uint8_t>(c.sizeA, 0x11));
        if (c.sizeB) host.WriteWave("1b1.tb", std::vector<uint8_t>(c.sizeB, 0x22));
        EXPECT_EQ(proc.Init(&p), 0);
        ASSERT_TRUE(proc.MaskA() && proc.MaskB());
        for (size_t i = 0; i < size; ++i) {
            ASSERT_EQ(proc.MaskA()[i], i < c.readA ? 0x11 : 0xFF) << i;
            ASSERT_EQ(proc.MaskB()[i], i < c.readB ? 0x22 : 0x00) << i;
        }
    }
}

// The files are made read-only, so Init only succeeds if they are opened for reading alone. Byte
// 13 is row 1, column 1 of a 12-byte row.
TEST_F(Feather, WaveFilesAreOnlyRead)
{
    WriteWaveFiles(host);
    for (const char* name : {"/Template/WAVE/2b1.tb", "/Template/WAVE/1b1.tb"})
        ASSERT_EQ(chmod((host.root + name).c_str(), 0444), 0);
    const tag_ECLOSION_PARAM p = Record(1, 20, 0, 4);
    EXPECT_EQ(proc.Init(&p), 1);
    EXPECT_EQ(proc.MaskA()[13], WaveA(1, 1));
}

// FEATHER_WAVE_FOLDER points at the wave files that are shipped. The index skips the padding at
// the end of A's last row to reach its last pixel byte.
TEST_F(Feather, ShippedWaveFilesFitEveryLevelAndDepth)
{
    std::filesystem::copy(FEATHER_WAVE_FOLDER, host.root + "/Template/WAVE",
                          std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    for (uint16_t level : {20, 50, 80})
        for (uint16_t bits : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << level << " " << bits);
            const tag_ECLOSION_PARAM p = Record(1, level, 0, 4, bits);
            ASSERT_EQ(proc.Init(&p), 1);
            const size_t size = size_t(proc.MaskHeight()) * size_t(proc.MaskStride());
            for (size_t i = 0; i < size; ++i)
                ASSERT_EQ(proc.MaskB()[i], uint8_t(~proc.MaskA()[i])) << i;
            // The seam starts on the pass before (A's first row is mostly off) and ends on this one.
            EXPECT_EQ(proc.MaskA()[0], 0);
            EXPECT_EQ(proc.MaskA()[size - 1 - (proc.MaskStride() - proc.MaskWidth() * bits / 8)], 0xFF);
        }
}

// The phase is (pass mod 4) × 3 bytes. In a block of 32 rows, A lands on rows 0 to 15 and B on
// rows 32 - 16 = 16 to 31.
TEST_F(Feather, MaskChoicePerPass)
{
    InitWave(4);
    struct Case
    {
        unsigned pass;
        int cycle, divisor, total;
        bool a, b;
    } cases[] = {
        // S = 4, no cycle flag, c = 10: the first four B only, the last four A only.
        {0, 0, 1, 10, false, true},
        {3, 0, 1, 10, false, true},
        {4, 0, 1, 10, true, true},
        {5, 0, 1, 10, true, true},
        {6, 0, 1, 10, true, false},
        {9, 0, 1, 10, true, false},
        // A pass total below the step: every pass from the step on is a last one.
        {4, 0, 1, 2, true, false},
        // With the cycle flag, b = 2 and c = 12 the cycle is 6 passes: positions 0..3 B only, 4..5 A only.
        {7, 1, 2, 12, false, true},
        {2, 1, 2, 12, false, true},
        {8, 1, 2, 12, false, true},
        {10, 1, 2, 12, true, false},
        {11, 1, 2, 12, true, false},
        // A cycle of 12 passes: pass 7 is in the middle.
        {7, 1, 1, 12, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pass << " " << c.cycle << " " << c.divisor << " " << c.total);
        Block b(32, 12);
        EXPECT_EQ(proc.Process(c.pass, c.cycle, c.divisor, c.total, 1, b.Data(), 32, 12, 1, 0), 1);
        const int phase = int(c.pass % 4) * 3;
        auto applied = (c.a ? Rows('A', 0, 16) : Rows('A', 0, 0)) + (c.b ? Rows('B', 16, 16) : Rows('B', 0, 0));
        EXPECT_EQ(b.data, Expected(32, 12, 1, applied, phase));
    }
}

// Both blocks get the same rows, which shows that data advances by one full block each time.
TEST_F(Feather, FirstAndLastRowsOfEveryBlock)
{
    InitWave(4);
    // f = 1, no offsets: A on rows 0..15 and B on rows 24..39 of both blocks; the phase of pass 4 is 0.
    Block b(40, 12, 2);
    proc.Process(4, 0, 1, 10, 2, b.Data(), 40, 12, 1, 0);
    EXPECT_EQ(b.data, Expected(40, 12, 2, Rows('A', 0, 16) + Rows('B', 24, 16)));
}

// Byte 0 takes mask column 3, byte 9 wraps to column 0, and byte 29 takes (29 + 3) mod 12 = 8.
TEST_F(Feather, PhaseOffsetAndWrapAcrossTheMaskRow)
{
    InitWave(4);
    // Pass 5: phase (5 mod 4) x (96 / 4) x 1 / 8 = 3 bytes; 30 data bytes wrap over the 12 mask bytes.
    Block b(32, 30);
    proc.Process(5, 0, 1, 10, 1, b.Data(), 32, 30, 1, 0);
    EXPECT_EQ(b.data, Expected(32, 30, 1, Rows('A', 0, 16) + Rows('B', 16, 16), 3));
    EXPECT_EQ(b.data[0], WaveA(0, 3));
    EXPECT_EQ(b.data[9], WaveA(0, 0));
    EXPECT_EQ(b.data[29], WaveA(0, 8));
}

TEST_F(Feather, OffsetsAndInterleaveStayInsideTheBlock)
{
    InitWave(4);
    struct Case
    {
        const char* what;
        uint16_t multiplier, leading, trailing, shift;
        int interleave;
        std::map<int, std::pair<char, int>> applied;
    } cases[] = {
        {"leading offset 2", 1, 2, 0, 0, 1, Rows('A', 2, 16) + Rows('B', 24, 16)},
        // B rows i - t - L + D = i - 76 -> taken modulo 40: rows 4..19 (after A's rows 0..15 on the overlap).
        {"trailing lift beyond the block", 1, 0, 100, 0, 1, Rows('A', 0, 16)},
        // m = (2 x 3) mod 4 = 2: B rows 22..37.
        {"trailing shift", 2, 0, 0, 3, 1, Rows('A', 0, 16) + Rows('B', 22, 16)},
        // f = -1: A row i at (-i) mod 40, B row i at (24 + i) x -1 mod 40 = 16 - i.
        {"negative interleave", 1, 0, 0, 0, -1, {}},
        // f = 3: A rows 0, 3, ..., 45 mod 40.
        {"interleave 3", 1, 0, 0, 0, 3, {}},
    };
    // In the lift case, B's rows 4 to 15 also carry A's, so both masks are ANDed into the
    // expectation. Interleave cases compute each row from the base rows 0 and 24 (40 - 16) times
    // the interleave, modulo 40.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        tag_ECLOSION_PARAM p = Record(1, 20, 40, 4);
        p.rowMultiplier = c.multiplier;
        p.leadingOffset = c.leading;
        p.trailingOffset = c.trailing;
        p.trailingShift = c.shift;
        ASSERT_EQ(proc.Init(&p), 1);
        std::vector<uint8_t> want;
        if (std::string(c.what) == "trailing lift beyond the block") {
            want = Expected(40, 12, 1, Rows('A', 0, 16));
            auto b = Expected(40, 12, 1, Rows('B', 4, 16));
            for (size_t i = 0; i < want.size(); ++i)
                want[i] &= b[i];
        } else if (c.interleave != 1) {
            want.assign(40 * 12, 0xFF);
            for (int i = 0; i < 16; ++i) {
                const int rowA = ((i * c.interleave) % 40 + 40) % 40;
                const int rowB = (((24 + i) * c.interleave) % 40 + 40) % 40;
                for (int j = 0; j < 12; ++j) {
                    want[size_t(rowA) * 12 + size_t(j)] &= WaveA(i, j);
                    want[size_t(rowB) * 12 + size_t(j)] &= WaveB(i, j);
                }
            }
        } else {
            want = Expected(40, 12, 1, c.applied);
        }
        Block b(40, 12);
        proc.Process(4, 0, 1, 10, 1, b.Data(), 40, 12, c.interleave, 0);
        EXPECT_EQ(b.data, want);
    }
}

// At step 7 there are 28 lines, clamped to the 16 mask rows. Pass 7 has phase 0 (7 mod 7), and
// with 21 passes it gets both masks.
TEST_F(Feather, LinesAboveTheMaskHeightAreClampedAndAboveTheBlockApplyNothing)
{
    InitWave(7); // F 28 over masks of 16 rows
    ASSERT_EQ(proc.GetFeatherLines(), 28);
    Block b(40, 12);
    proc.Process(7, 0, 1, 21, 1, b.Data(), 40, 12, 1, 0); // phase 0, both masks
    EXPECT_EQ(b.data, Expected(40, 12, 1, Rows('A', 0, 16) + Rows('B', 24, 16)));

    Block small(10, 12); // 16 rows do not fit a block of 10
    proc.Process(7, 0, 1, 21, 1, small.Data(), 10, 12, 1, 0);
    EXPECT_EQ(small.data, Block(10, 12).data);
}

// Each hostile input returns 1 without touching the data. Pass total 1 with divisor 2 gives a
// cycle of 0 passes.
TEST_F(Feather, HostileProcessValuesLeaveTheDataAlone)
{
    InitWave(4);
    struct Case
    {
        const char* what;
        int cycle, divisor, total, blocks, rows, bytes;
        bool nullData;
    } cases[] = {
        {"cycle divisor 0", 1, 0, 12, 1, 32, 12, false},
        {"cycle divisor negative", 1, -2, 12, 1, 32, 12, false},
        {"cycle of 0 passes", 1, 2, 1, 1, 32, 12, false},
        {"negative pass total in a cycle", 1, 1, -12, 1, 32, 12, false},
        {"no blocks", 0, 1, 10, 0, 32, 12, false},
        {"negative rows", 0, 1, 10, 1, -32, 12, false},
        {"negative bytes", 0, 1, 10, 1, 32, -12, false},
        {"null data", 0, 1, 10, 1, 32, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block b(32, 12);
        EXPECT_EQ(proc.Process(5, c.cycle, c.divisor, c.total, c.blocks, c.nullData ? nullptr : b.Data(), c.rows,
                               c.bytes, 1, 0),
                  1);
        EXPECT_EQ(b.data, Block(32, 12).data);
    }
}

// Masks from a good wave build exist before each Init, so these cases also show that a failed Init
// frees them. At level 10 the rows fall short of one step of 4.
TEST_F(Feather, RecordsThatBuildNothing)
{
    InitWave(4);
    const uint16_t lines = proc.GetFeatherLines();
    struct Case
    {
        const char* what;
        tag_ECLOSION_PARAM p;
    } cases[] = {
        {"type 5", Record(5, 50, 40, 4)},
        {"type 255", Record(255, 50, 40, 4)},
        {"step 0", Record(2, 50, 40, 0)},
        {"negative step", Record(1, 50, 40, -4)},
        {"3 bits", Record(2, 50, 40, 4, 3)},
        {"wave at 8 bits", Record(1, 20, 40, 4, 8)},
        {"no whole step of rows", Record(2, 10, 40, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(proc.Init(&c.p), 0);
        EXPECT_EQ(proc.MaskA(), nullptr);
        EXPECT_EQ(proc.MaskB(), nullptr);
        for (unsigned pass : {0u, 5u, 9u}) {
            Block b(32, 12);
            EXPECT_EQ(proc.Process(pass, 0, 1, 10, 1, b.Data(), 32, 12, 1, 0), 1);
            EXPECT_EQ(b.data, Block(32, 12).data);
        }
    }
    // Types 5 and above keep the line count of before.
    tag_ECLOSION_PARAM p = Record(7, 50, 40, 4);
    InitWave(4);
    EXPECT_EQ(proc.Init(&p), 0);
    EXPECT_EQ(proc.GetFeatherLines(), lines);
}

// A library that is not ready is never converted with or released. A failed conversion still
// releases it once, through TemplateSession's destructor. Types 0 and 2 go through the same fog
// path.
TEST_F(Feather, TemplateLibraryFailuresBuildNothing)
{
    auto& t = feather::testkit::Template();
    struct Case
    {
        const char* what;
        bool notReady, conversionFails;
        int conversions, releases;
    } cases[] = {
        {"not ready", true, false, 0, 0},
        {"conversion fails", false, true, 1, 1},
    };
    for (const Case& c : cases)
        for (uint8_t type : {0, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << c.what << " " << int(type));
            InitWave(4); // masks of before, freed by the Init below
            // Counters are reset after InitWave, which does not use the library.
            t = {};
            t.notReady = c.notReady;
            t.conversionFails = c.conversionFails;
            const tag_ECLOSION_PARAM p = Record(type, 50, 40, 4);
            EXPECT_EQ(proc.Init(&p), 0);
            EXPECT_EQ(t.readyCalls, 1);
            EXPECT_EQ(t.conversions, c.conversions);
            EXPECT_EQ(t.releases, c.releases);
            EXPECT_EQ(proc.MaskA(), nullptr);
            EXPECT_EQ(proc.MaskB(), nullptr);
            for (unsigned pass : {0u, 5u, 9u}) {
                Block b(32, 12);
                EXPECT_EQ(proc.Process(pass, 0, 1, 10, 1, b.Data(), 32, 12, 1, 0), 1);
                EXPECT_EQ(b.data, Block(32, 12).data);
            }
        }
    // A good build releases the library once after its conversion.
    t = {};
    const tag_ECLOSION_PARAM p = Record(3, 50, 40, 4);
    EXPECT_EQ(proc.Init(&p), 1);
    EXPECT_EQ(t.readyCalls, 1);
    EXPECT_EQ(t.conversions, 1);
    EXPECT_EQ(t.releases, 1);
}

TEST_F(Feather, ImageThatCannotBeWrittenBuildsNothing)
{
    // A file where the image folder should be: no image can be written there, whoever runs the test.
    std::filesystem::remove(host.root + "/Template/IMG");
    // The path goes from WAVE up to Template, so a one-byte file takes IMG's place. Its size
    // afterwards shows that no build replaced it.
    host.WriteWave("../IMG", {1});
    for (uint8_t type : {3, 4}) {
        const tag_ECLOSION_PARAM p = Record(type, 50, 40, 4);
        EXPECT_EQ(proc.Init(&p), 0);
        EXPECT_EQ(proc.MaskA(), nullptr);
        Block b(32, 12);
        proc.Process(5, 0, 1, 10, 1, b.Data(), 32, 12, 1, 0);
        EXPECT_EQ(b.data, Block(32, 12).data);
    }
    EXPECT_EQ(std::filesystem::file_size(host.root + "/Template/IMG"), 1u);
    // The fog has no file and still builds.
    const tag_ECLOSION_PARAM fog = Record(2, 50, 40, 4);
    EXPECT_EQ(proc.Init(&fog), 1);
}

// A null record leaves masks, lines and the enable word as they were. Release can run twice, and
// Process after it leaves data alone.
TEST_F(Feather, NullRecordSecondInitAndRelease)
{
    InitWave(4);
    const uint8_t* waveA = proc.MaskA();
    EXPECT_EQ(proc.Init(nullptr), 0);
    EXPECT_EQ(proc.MaskA(), waveA); // nothing changed
    EXPECT_EQ(proc.GetFeatherLines(), 16);
    EXPECT_EQ(proc.IsEnabled(), 1);

    // A second Init without Release replaces the masks (the sanitizer build reports a leak otherwise).
    const tag_ECLOSION_PARAM fog = Record(2, 50, 40, 4);
    ASSERT_EQ(proc.Init(&fog), 1);
    EXPECT_EQ(proc.MaskWidth(), 7200);

    EXPECT_EQ(proc.Release(), 1);
    EXPECT_EQ(proc.MaskA(), nullptr);
    EXPECT_EQ(proc.MaskB(), nullptr);
    EXPECT_EQ(proc.Release(), 1);
    Block b(32, 12);
    proc.Process(5, 0, 1, 10, 1, b.Data(), 32, 12, 1, 0);
    EXPECT_EQ(b.data, Block(32, 12).data);
}

// A disabled record still builds its masks; only Process ignores them.
TEST_F(Feather, DisabledModuleProcessesNothing)
{
    WriteWaveFiles(host);
    tag_ECLOSION_PARAM p = Record(1, 20, 40, 4);
    p.enable = 0;
    ASSERT_EQ(proc.Init(&p), 1);
    EXPECT_EQ(proc.IsEnabled(), 0);
    Block b(32, 12);
    proc.Process(5, 0, 1, 10, 1, b.Data(), 32, 12, 1, 0);
    EXPECT_EQ(b.data, Block(32, 12).data);
}

// Without the variable, the folder is the executable's, resolved through the same link. Trailing
// slashes are trimmed, and "/" stays "/".
TEST(FeatherHostFolder, HomeVariableElseTheExecutablesFolder)
{
    unsetenv("VELKOR_HOME");
    EXPECT_EQ(feather::HostFolder(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
    struct Case
    {
        const char* home;
        const char* folder;
    } cases[] = {{"/opt/velkor", "/opt/velkor"}, {"/opt/velkor//", "/opt/velkor"}, {"/", "/"}};
    for (const Case& c : cases) {
        setenv("VELKOR_HOME", c.home, 1);
        EXPECT_EQ(feather::HostFolder(), c.folder) << c.home;
    }
    unsetenv("VELKOR_HOME");
}

} // namespace
