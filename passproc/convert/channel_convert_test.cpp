#include "passproc/convert/channel_convert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "passproc/convert/internal/convert_internal.h"
#include "platform/kernel/log.h"
#include "platform/kernel/testing/cpu_limit.h"

using namespace convert;

namespace {

// A general-head pass over a block of `rows` source rows of `width` pixels.
ConvertPass GeneralPass(long rows, int bits, int width, int divider = 1, int phase = 0, bool forward = true,
                        bool trim = true)
{
    ConvertPass pass;
    pass.headType = 0;
    pass.bitsPerPixel = bits;
    pass.rows = rows;
    pass.sourceStride = ((static_cast<long>(width) * bits + 31) / 32) * 4;
    pass.width = width;
    pass.divider = divider;
    pass.phase = phase;
    pass.forward = forward;
    pass.trim = trim;
    pass.byteWise = (rows * bits) % 32 != 0;
    return pass;
}

// Sets pixel x of a source row to value v (b bits, most significant bit first).
void SetPixel(std::vector<uint8_t>& block, long stride, long row, long x, int bits, unsigned v)
{
    for (int j = 0; j < bits; ++j) {
        long bit = x * bits + j;
        if ((v >> (bits - 1 - j)) & 1) block[row * stride + bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
}

// Source data of a coverage in percent: random pixels, with solid runs so that whole words are set too. The draws
// come from one 64-bit mixing step a byte (the tests are built unoptimised, where a library engine and distribution
// cost several times the conversions they feed).
std::vector<uint8_t> MakeSource(long rows, long stride, int coverage, uint32_t seed)
{
    std::vector<uint8_t> block(static_cast<size_t>(rows * stride), 0);
    if (coverage == 0) return block;
    if (coverage == 100) {
        std::fill(block.begin(), block.end(), 0xFF);
        return block;
    }
    uint64_t state = seed;
    uint8_t* out = block.data();
    const size_t size = block.size();
    for (size_t i = 0; i < size; ++i) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The upper half decides whether the byte holds data, the lower gives its value (1 to 255).
        if (static_cast<int>((z >> 32) % 100) < coverage)
            out[i] = static_cast<uint8_t>(i % 7 == 0 ? 0xFF : 1 + (z & 0xFFFFFFFFu) % 255);
    }
    return block;
}

uint32_t RunSeed()
{
    static const uint32_t seed = std::random_device{}();
    return seed;
}

struct Outcome
{
    std::vector<uint8_t> dest;
    int first;
    int last;
    float ink;
};

// Converts into out, whose destination is first filled with bytes the conversion must clear (its storage is reused
// from one call to the next). The bytes after the destination must stay as they were.
void RunGeneral(Outcome& out, ConvertPass pass, const std::vector<uint8_t>& source, bool reverseRows, ConvertForm form,
                bool wordForm = false)
{
    UsedColumnRange range;
    range.Reset(pass.ColumnsPerLine());
    pass.range = &range;
    const size_t size = static_cast<size_t>(pass.rows * pass.sourceStride);
    constexpr size_t kPast = 16;
    out.dest.assign(size + kPast, 0xA5);
    ConvertSlot slot;
    slot.source = source.data();
    slot.dest = out.dest.data();
    slot.reverseRows = reverseRows;
    out.ink = -1.0f;
    if (wordForm) {
        RCConvert(pass, slot);
        out.ink = EstimateInk(slot.dest, size, pass.bitsPerPixel, pass.dropWeights);
    } else {
        ConvertChannelSlot(pass, slot, &out.ink, form);
    }
    EXPECT_EQ(std::vector<uint8_t>(out.dest.begin() + static_cast<long>(size), out.dest.end()),
              std::vector<uint8_t>(kPast, 0xA5))
        << "bytes written past the destination";
    out.dest.resize(size);
    out.first = range.First();
    out.last = range.Last();
}

Outcome RunGeneral(ConvertPass pass, const std::vector<uint8_t>& source, bool reverseRows, ConvertForm form,
                   bool wordForm = false)
{
    Outcome out;
    RunGeneral(out, pass, source, reverseRows, form, wordForm);
    return out;
}

// A table that keeps the staggered head's rules and holds the entries known from its layout at both ends.
std::vector<PlacementEntry> SyntheticPlacement(uint32_t seed)
{
    std::vector<PlacementEntry> table(kPlacementRows, PlacementEntry{0, 0});
    const std::vector<std::pair<int, PlacementEntry>> known = {
        {0, {2, 0}},         {8, {3, 18}},        {12, {4, 60}},       {16, {1, 0}},        {20, {7, 78}},
        {24, {8, 18}},       {28, {13, 60}},      {30, {17, 72}},      {32, {14, 0}},       {36, {21, 78}},
        {38, {20, 90}},      {40, {22, 18}},      {42, {25, 130}},     {44, {28, 60}},      {46, {27, 72}},
        {2733, {1999, 318}}, {2737, {1993, 396}}, {2741, {1996, 336}}, {2745, {1995, 378}}, {2753, {1994, 396}}};
    std::vector<bool> fixed(kPlacementRows, false);
    std::set<int> used;
    for (long r = 0; r <= 46; ++r)
        table[r] = {-1, -1}, fixed[r] = true;
    for (long r = 2730; r <= 2753; ++r)
        table[r] = {-1, -1}, fixed[r] = true;
    for (const auto& [row, entry] : known) {
        table[row] = entry;
        used.insert(entry.nozzle);
    }
    std::vector<int> nozzles;
    for (int n = 1; n <= kPlacementNozzles; ++n)
        if (!used.count(n)) nozzles.push_back(n);
    std::vector<long> free;
    for (long r = 0; r < static_cast<long>(kPlacementRows); ++r)
        if (!fixed[r]) free.push_back(r);
    std::mt19937 rng(seed);
    std::shuffle(free.begin(), free.end(), rng);
    // The rows left over after every nozzle has one carry -1: 98 in all with the ones at the ends.
    std::uniform_int_distribution<int> pick(0, 15);
    for (size_t k = 0; k < free.size(); ++k) {
        if (k < nozzles.size()) {
            int n = nozzles[k];
            table[free[k]] = {n, PlacementOffsetsFor(n)[pick(rng)]};
        } else {
            table[free[k]] = {-1, -1};
        }
    }
    return table;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Edge cases of the plain form

TEST(ConvertReference, PhaseAtOrBeyondWidthConvertsNothingButStillAppliesTheRange)
{
    struct Case
    {
        bool trim;
        int first;
        int last;
    };
    // W = 8, D = 1: columns per line 8. The pass starts at column 8.
    for (const Case& c : {Case{true, 7, 0}, Case{false, 0, 8}}) {
        ConvertPass pass = GeneralPass(8, 1, 8, 1, 8, true, c.trim);
        std::vector<uint8_t> source(static_cast<size_t>(8 * pass.sourceStride), 0xFF);
        for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
            Outcome out = RunGeneral(pass, source, false, form);
            EXPECT_TRUE(std::all_of(out.dest.begin(), out.dest.end(), [](uint8_t v) { return v == 0; }));
            EXPECT_EQ(out.first, c.first) << "trim " << c.trim;
            EXPECT_EQ(out.last, c.last) << "trim " << c.trim;
        }
    }
}

TEST(ConvertReference, EightOneBitRowsAreByteWiseWithTheRangeInWords)
{
    ConvertPass pass = GeneralPass(8, 1, 64);
    EXPECT_TRUE(pass.byteWise);
    std::vector<uint8_t> source(static_cast<size_t>(8 * pass.sourceStride), 0);
    SetPixel(source, pass.sourceStride, 3, 5, 1, 1);
    SetPixel(source, pass.sourceStride, 6, 10, 1, 1);
    Outcome out = RunGeneral(pass, source, false, ConvertForm::Reference);
    // One byte a column, row r at bit r.
    EXPECT_EQ(out.dest[5], 0x08);
    EXPECT_EQ(out.dest[10], 0x40);
    // Words 1 and 2 hold data: the range is counted in whole words, so columns 4 and 8.
    EXPECT_EQ(out.first, 4);
    EXPECT_EQ(out.last, 8);
}

TEST(ConvertReference, DataInOneWordGivesThatColumnFirstAndLast)
{
    // 32 one-bit rows: one 32-bit word a column.
    ConvertPass pass = GeneralPass(32, 1, 100);
    std::vector<uint8_t> source(static_cast<size_t>(32 * pass.sourceStride), 0);
    SetPixel(source, pass.sourceStride, 17, 41, 1, 1);
    for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
        Outcome out = RunGeneral(pass, source, false, form);
        EXPECT_EQ(out.first, 41);
        EXPECT_EQ(out.last, 41);
    }
}

TEST(ConvertReference, ColumnSequenceOfPhaseDividerAndMirror)
{
    struct Case
    {
        int width;
        int divider;
        int phase;
        bool forward;
        std::vector<int> reads; // image column read by output column 0, 1, ...
    };
    const std::vector<Case> cases = {
        {8, 1, 0, true, {0, 1, 2, 3, 4, 5, 6, 7}},
        {8, 1, 0, false, {7, 6, 5, 4, 3, 2, 1, 0}},
        {8, 2, 0, true, {0, 2, 4, 6}},
        {8, 2, 1, true, {1, 3, 5, 7}},
        {8, 2, 0, false, {6, 4, 2, 0}},
        {8, 2, 1, false, {7, 5, 3, 1}},
        // An odd width with D = 2: the line is rounded up to whole phases, so mirrored each phase starts on its
        // own last slot (the second phase's past the image, blank) and never reads the other phase's columns.
        {9, 2, 0, true, {0, 2, 4, 6, 8}},
        {9, 2, 1, true, {1, 3, 5, 7}},
        {9, 2, 0, false, {8, 6, 4, 2, 0}},
        {9, 2, 1, false, {-1, 7, 5, 3, 1}},
    };
    for (const Case& c : cases) {
        for (int bits : {1, 2}) {
            ConvertPass pass = GeneralPass(8, bits, c.width, c.divider, c.phase, c.forward, false);
            long columnBytes = 8 * bits / 8;
            for (int x = 0; x < c.width; ++x) {
                std::vector<uint8_t> source(static_cast<size_t>(8 * pass.sourceStride), 0);
                SetPixel(source, pass.sourceStride, 0, x, bits, (1u << bits) - 1);
                for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
                    Outcome out = RunGeneral(pass, source, false, form);
                    for (size_t i = 0; i < c.reads.size(); ++i) {
                        bool set = out.dest[i * columnBytes] != 0;
                        EXPECT_EQ(set, c.reads[i] == x)
                            << "W " << c.width << " D " << c.divider << " P " << c.phase << " fwd " << c.forward
                            << " b " << bits << " x " << x << " column " << i;
                    }
                    // Nothing beyond the sequence's columns.
                    EXPECT_TRUE(std::all_of(out.dest.begin() + c.reads.size() * columnBytes, out.dest.end(),
                                            [](uint8_t v) { return v == 0; }));
                }
            }
        }
    }
}

TEST(ConvertReference, ColumnAndPixelBitOrder)
{
    struct Case
    {
        int bits;
        long row;
        long x;
        unsigned value;
        size_t destByte; // in an 8-row block
        uint8_t expect;
    };
    // Column bit p is bit p mod 8 of byte p div 8; pixel bit j of row r goes to column bit r x b + j, the
    // pixel's most significant bit at the lower position.
    const std::vector<Case> cases = {
        {1, 0, 0, 1, 0, 0x01}, {1, 7, 0, 1, 0, 0x80},     {1, 5, 3, 1, 3, 0x20},   {2, 0, 0, 2, 0, 0x01},
        {2, 0, 0, 1, 0, 0x02}, {2, 3, 1, 3, 2 + 0, 0xC0}, {2, 5, 0, 2, 1, 0x04},   {2, 7, 2, 1, 2 * 2 + 1, 0x80},
        {4, 0, 0, 8, 0, 0x01}, {4, 0, 0, 1, 0, 0x08},     {4, 1, 0, 0xF, 0, 0xF0}, {4, 6, 1, 4, 4 + 3, 0x02},
    };
    for (const Case& c : cases) {
        ConvertPass pass = GeneralPass(8, c.bits, 16, 1, 0, true, false);
        std::vector<uint8_t> source(static_cast<size_t>(8 * pass.sourceStride), 0);
        SetPixel(source, pass.sourceStride, c.row, c.x, c.bits, c.value);
        for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
            Outcome out = RunGeneral(pass, source, false, form);
            std::vector<uint8_t> expect(out.dest.size(), 0);
            expect[c.destByte] = c.expect;
            EXPECT_EQ(out.dest, expect) << "b " << c.bits << " row " << c.row << " x " << c.x << " value " << c.value;
        }
    }
}

TEST(ConvertReference, ReverseRowsTakesTheLastRowFirst)
{
    ConvertPass pass = GeneralPass(16, 1, 8);
    std::vector<uint8_t> source(static_cast<size_t>(16 * pass.sourceStride), 0);
    SetPixel(source, pass.sourceStride, 15, 2, 1, 1);
    for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
        Outcome out = RunGeneral(pass, source, true, form);
        EXPECT_EQ(out.dest[2 * 2], 0x01);
    }
}

TEST(ConvertReference, RefusedArgumentsClearTheDestinationOnly)
{
    struct Case
    {
        long rows;
        long stride;
        bool source;
    };
    for (const Case& c : {Case{4, 8, true}, Case{12, 8, true}, Case{8, 8, false}}) {
        ConvertPass pass = GeneralPass(c.rows, 1, 32);
        pass.sourceStride = c.stride;
        std::vector<uint8_t> source(64 * 8, 0xFF);
        std::vector<uint8_t> dest(static_cast<size_t>(c.rows * c.stride) + 4, 0xA5);
        UsedColumnRange range;
        range.Reset(32);
        pass.range = &range;
        for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
            ConvertSlot slot{c.source ? source.data() : nullptr, dest.data(), false, 0, 0};
            ConvertChannelSlot(pass, slot, nullptr, form);
            EXPECT_TRUE(std::all_of(dest.begin(), dest.end() - 4, [](uint8_t v) { return v == 0; }));
            EXPECT_EQ(dest.back(), 0xA5);
            EXPECT_EQ(range.First(), 31);
            EXPECT_EQ(range.Last(), 0);
        }
    }
}

TEST(ConvertReference, StoredWidthTurnsTheStretchOnOnlyWhenItDiffers)
{
    tag_PRINT_PARAM param{};
    param.nDataLines = 64;
    struct Case
    {
        int storedWidth;
        bool scaled;
        double ratio;
    };
    for (const Case& c : {Case{0, false, 1.0}, Case{1000, false, 1.0}, Case{500, true, 0.5}, Case{1500, true, 1.5}}) {
        tag_PRT_IMAGE_INFO info{};
        info.nWidth = 1000;
        info.nLineWidth = c.storedWidth;
        info.nBytesPerLine = 252;
        ConvertPass pass = MakeConvertPass(param, info, 2, 1, 0, true, false);
        EXPECT_EQ(pass.scaled, c.scaled) << c.storedWidth;
        EXPECT_DOUBLE_EQ(pass.ratio, c.ratio) << c.storedWidth;
    }
}

TEST(ConvertReference, StretchReadsTheNearestStoredPixel)
{
    // Stored line of 4 pixels stretched to 8: column c reads (int)(c x 0.5 + 0.5).
    ConvertPass pass = GeneralPass(8, 1, 8);
    pass.scaled = true;
    pass.ratio = 0.5;
    std::vector<uint8_t> source(static_cast<size_t>(8 * pass.sourceStride), 0);
    SetPixel(source, pass.sourceStride, 0, 1, 1, 1);
    for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
        Outcome out = RunGeneral(pass, source, false, form);
        std::vector<uint8_t> columns(out.dest.begin(), out.dest.begin() + 8);
        EXPECT_EQ(columns, (std::vector<uint8_t>{0, 1, 1, 0, 0, 0, 0, 0}));
    }
}

TEST(ConvertReference, MakeConvertPassTakesTheJobValues)
{
    tag_PRINT_PARAM param{};
    param.nDataLines = 320;
    param.bTrimPasses = 1;
    tag_PRT_IMAGE_INFO info{};
    info.nXDpi = 720;
    info.nWidth = 90708;
    info.nBytesPerLine = 22680;

    param.nHeadType = kHeadTypeAngled;
    ConvertPass angled = MakeConvertPass(param, info, 2, 2, 1, false, true);
    EXPECT_EQ(angled.rows, 320);
    EXPECT_EQ(angled.sourceStride, 22680);
    EXPECT_TRUE(angled.trim);
    EXPECT_FALSE(angled.byteWise);
    EXPECT_FLOAT_EQ(angled.angleShift, 720.0f * 62 / 1200);
    EXPECT_EQ(angled.largestOffset, 0);
    EXPECT_EQ(angled.ColumnsPerLine(), 45354);
    EXPECT_EQ(angled.dropWeights[3], 21);

    param.nHeadType = kHeadTypeStaggered;
    param.nDataLines = 200;
    uint8_t weights[4] = {3, 5, 9, 11};
    std::memcpy(&param.dwDropWeights, weights, 4);
    ConvertPass staggered = MakeConvertPass(param, info, 1, 2, 0, true, true);
    EXPECT_TRUE(staggered.byteWise);
    EXPECT_FLOAT_EQ(staggered.offsetScale, 0.6f);
    EXPECT_EQ(staggered.largestOffset, 238); // (int)(0.6 x 396) + 1
    EXPECT_EQ(staggered.angleShift, 0.0f);
    EXPECT_EQ(std::vector<int>(staggered.dropWeights, staggered.dropWeights + 4), (std::vector<int>{3, 5, 9, 11}));
}

// ---------------------------------------------------------------------------------------------------------------
// The staggered head

TEST(Placement, SyntheticTableKeepsTheRules)
{
    std::vector<PlacementEntry> table = SyntheticPlacement(1);
    EXPECT_TRUE(CheckPlacementTable(table));
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const PlacementEntry& e) { return e.nozzle == -1; }), 98);
}

TEST(Placement, BrokenTablesAreRefusedWithAReason)
{
    struct Case
    {
        const char* what;
        void (*breakIt)(std::vector<PlacementEntry>&);
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"short", [](std::vector<PlacementEntry>& t) { t.pop_back(); }, "entries"},
        {"repeated nozzle",
         [](std::vector<PlacementEntry>& t) {
             t[0].nozzle = t[8].nozzle;
             t[0].offset = t[8].offset;
         },
         "repeated"},
        {"nozzle out of range", [](std::vector<PlacementEntry>& t) { t[0].nozzle = 2657; }, "out of range"},
        {"offset of the other range", [](std::vector<PlacementEntry>& t) { t[0].offset = 106; }, "offset"},
        {"nozzle left out",
         [](std::vector<PlacementEntry>& t) {
             t[0] = {-1, -1};
         },
         "leaves"},
    };
    for (const Case& c : cases) {
        std::vector<PlacementEntry> table = SyntheticPlacement(2);
        c.breakIt(table);
        CLogCapture log;
        EXPECT_FALSE(CheckPlacementTable(table)) << c.what;
        EXPECT_TRUE(log.Contains("convert", c.logged)) << c.what;
    }
}

TEST(Placement, LoadsFromAFileAndRefusesAWrongSize)
{
    std::vector<PlacementEntry> table = SyntheticPlacement(3);
    auto dir = std::filesystem::temp_directory_path() / ("convert_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string good = (dir / "placement.bin").string();
    std::string shortFile = (dir / "short.bin").string();
    {
        std::ofstream f(good, std::ios::binary);
        for (const PlacementEntry& e : table) {
            uint8_t bytes[8];
            for (int i = 0; i < 4; ++i) {
                bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(e.nozzle) >> (8 * i));
                bytes[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(e.offset) >> (8 * i));
            }
            f.write(reinterpret_cast<const char*>(bytes), 8);
        }
        std::ofstream s(shortFile, std::ios::binary);
        s.write("12345678", 8);
    }
    std::vector<PlacementEntry> loaded;
    ASSERT_TRUE(LoadPlacementTable(good, loaded));
    ASSERT_EQ(loaded.size(), table.size());
    for (size_t e = 0; e < table.size(); ++e) {
        EXPECT_EQ(loaded[e].nozzle, table[e].nozzle);
        EXPECT_EQ(loaded[e].offset, table[e].offset);
    }
    std::vector<PlacementEntry> untouched;
    CLogCapture log;
    EXPECT_FALSE(LoadPlacementTable(shortFile, untouched));
    EXPECT_FALSE(LoadPlacementTable((dir / "absent.bin").string(), untouched));
    EXPECT_TRUE(untouched.empty());
    std::filesystem::remove_all(dir);
}

namespace {

struct StaggeredFixture
{
    std::vector<PlacementEntry> table;
    ConvertPass pass;
    long lineStride;
    long columns;

    StaggeredFixture(int bits, int width, int xDpi = 600, int divider = 1)
    {
        table = SyntheticPlacement(7);
        tag_PRINT_PARAM param{};
        param.nHeadType = kHeadTypeStaggered;
        param.nDataLines = static_cast<uint32_t>(kPlacementNozzles);
        tag_PRT_IMAGE_INFO info{};
        info.nXDpi = xDpi;
        info.nWidth = width;
        info.nBytesPerLine = ((width * bits + 31) / 32) * 4;
        pass = MakeConvertPass(param, info, bits, divider, 0, true, false);
        pass.placement = table.data();
        pass.placementCount = table.size();
        lineStride = kPlacementNozzles * 2 / 8 + 8;
        columns = width + pass.largestOffset + 1;
    }
    std::vector<uint8_t> Run(const std::vector<uint8_t>& source, ConvertForm form, uint8_t fill = 0) const
    {
        std::vector<uint8_t> dest(static_cast<size_t>(columns * lineStride), fill);
        ConvertSlot slot{source.data(), dest.data(), false, static_cast<int>(lineStride), 0};
        ConvertChannelSlot(pass, slot, nullptr, form);
        return dest;
    }
};

} // namespace

TEST(ConvertStaggered, FourBitsGiveNothing)
{
    StaggeredFixture fx(4, 64);
    std::vector<uint8_t> source(kPlacementRows * fx.pass.sourceStride, 0xFF);
    for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
        std::vector<uint8_t> dest = fx.Run(source, form, 0x5A);
        EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](uint8_t v) { return v == 0x5A; }));
    }
}

TEST(ConvertStaggered, UnprintedRowsStillTakeTheirSourceRow)
{
    // Row 0 prints nozzle 2 at offset 0, rows 1 to 7 are not printed, row 8 prints nozzle 3 at offset 18.
    struct Case
    {
        long row;
        bool printed;
        long byte;
        uint8_t bit;
        long column;
    };
    for (const Case& c :
         {Case{0, true, 0, 0x02, 0}, Case{1, false, 0, 0, 0}, Case{7, false, 0, 0, 0}, Case{8, true, 0, 0x04, 18}}) {
        StaggeredFixture fx(1, 64);
        std::vector<uint8_t> source(kPlacementRows * fx.pass.sourceStride, 0);
        SetPixel(source, fx.pass.sourceStride, c.row, 0, 1, 1);
        for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
            std::vector<uint8_t> dest = fx.Run(source, form);
            std::vector<uint8_t> expect(dest.size(), 0);
            if (c.printed) expect[c.column * fx.lineStride + c.byte] = c.bit;
            EXPECT_EQ(dest, expect) << "row " << c.row;
        }
    }
}

TEST(ConvertStaggered, TwoBitPixelsKeepTheirOrderAndFlipCountsFromTheOtherEnd)
{
    // Nozzle 3 (row 8, offset 18): bit position 4; a pixel of value 2 sets its upper bit, 5.
    for (bool flip : {false, true}) {
        StaggeredFixture fx(2, 64);
        fx.pass.offsetFlip = flip;
        std::vector<uint8_t> source(kPlacementRows * fx.pass.sourceStride, 0);
        SetPixel(source, fx.pass.sourceStride, 8, 1, 2, 2);
        long column = (flip ? fx.pass.largestOffset - 18 : 18) + 1;
        for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
            std::vector<uint8_t> dest = fx.Run(source, form);
            std::vector<uint8_t> expect(dest.size(), 0);
            expect[column * fx.lineStride + 0] = 0x20;
            EXPECT_EQ(dest, expect) << "flip " << flip;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The angled head

TEST(AngleMap, IsAPermutationWithTheFormulaBetweenTheEdges)
{
    const auto& map = AngleNozzleMap();
    std::vector<int> all;
    for (int t = 0; t < 16; ++t)
        all.insert(all.end(), map[t], map[t] + 64);
    std::sort(all.begin(), all.end());
    std::vector<int> expect(1024);
    std::iota(expect.begin(), expect.end(), 0);
    EXPECT_EQ(all, expect);
    EXPECT_EQ(map[0][4], 911);
    EXPECT_EQ(map[3][5], 915);
    EXPECT_EQ(map[15][59], 944 - 64 * 13 + 15);
    EXPECT_EQ(map[11][63], 36);
    EXPECT_EQ(map[14][0], 991);
}

TEST(ConvertAngled, UpperHalfChannelReadsItsMapRowFromTheEndSixteenBlocksOn)
{
    // Channel 20 of its group: map row 11 read from its end, written 16 channel blocks further on.
    const long rows = 64;
    const int bits = 2;
    ConvertPass pass = GeneralPass(rows, bits, 16);
    pass.headType = kHeadTypeAngled;
    pass.channelBlockSize = bits * rows / 8;
    UsedColumnRange range;
    range.Reset(16);
    pass.range = &range;
    const long lineStride = 256 * bits;
    std::vector<uint8_t> source(static_cast<size_t>(rows * pass.sourceStride), 0);
    SetPixel(source, pass.sourceStride, 0, 3, bits, 1); // nozzle 0, column 3, pixel's low bit
    const long e = AngleNozzleMap()[11][63];
    for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
        std::vector<uint8_t> dest(static_cast<size_t>(16 * lineStride), 0);
        ConvertSlot slot{source.data(), dest.data(), false, static_cast<int>(lineStride), 20};
        ConvertChannelSlot(pass, slot, nullptr, form);
        std::vector<uint8_t> expect(dest.size(), 0);
        expect[3 * lineStride + 16 * pass.channelBlockSize + (e * bits) / 8] =
            static_cast<uint8_t>(1 << ((e * bits + 1) % 8));
        EXPECT_EQ(dest, expect);
        EXPECT_EQ(range.First(), 0);
        EXPECT_EQ(range.Last(), 16);
    }
}

TEST(ConvertAngled, NozzlesReadFurtherAlongTheSlantAndNotPastTheLine)
{
    // Angle shift 62 at 1200 dpi: nozzle k reads (int)(k x 62 / 64) columns further on.
    const long rows = 64;
    ConvertPass pass = GeneralPass(rows, 1, 100);
    pass.headType = kHeadTypeAngled;
    pass.angleShift = 62.0f;
    pass.channelBlockSize = rows / 8;
    std::vector<uint8_t> source(static_cast<size_t>(rows * pass.sourceStride), 0);
    SetPixel(source, pass.sourceStride, 63, 70, 1, 1);  // nozzle 63 reads column base + 61
    SetPixel(source, pass.sourceStride, 63, 99, 1, 1);  // read by base 38 only
    SetPixel(source, pass.sourceStride, 63, 105, 1, 1); // in the row but past the line: never read
    const long lineStride = 256;
    const long e = AngleNozzleMap()[0][63];
    for (ConvertForm form : {ConvertForm::Reference, ConvertForm::Fast}) {
        std::vector<uint8_t> dest(static_cast<size_t>(100 * lineStride), 0);
        ConvertSlot slot{source.data(), dest.data(), false, static_cast<int>(lineStride), 0};
        ConvertChannelSlot(pass, slot, nullptr, form);
        std::vector<uint8_t> expect(dest.size(), 0);
        expect[9 * lineStride + e / 8] |= static_cast<uint8_t>(1 << (e % 8));
        expect[38 * lineStride + e / 8] |= static_cast<uint8_t>(1 << (e % 8));
        EXPECT_EQ(dest, expect);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The fast form gives the plain form's bytes, range and ink

namespace {

// The levels of the CPU feature gate at which the kernel's build changes (a level the machine lacks is left out
// here and skipped with its reason by EachCpuLevel below).
constexpr CpuLevel kKernelLevels[] = {CpuLevel::Avx512Bits, CpuLevel::Avx2, CpuLevel::Baseline};
// The same for the loops built for the baseline and for AVX2 (the staggered and angled heads, the ink estimate).
constexpr CpuLevel kTwoBuildLevels[] = {CpuLevel::Avx2, CpuLevel::Baseline};
} // namespace

// One pass of the general grid: its conversion, the source and the row order, named for a failure.
struct GridCase
{
    ConvertPass pass;
    const std::vector<uint8_t>& source;
    bool reverse;
    int coverage;
    std::string what;
};

// Row counts of the grid's passes.
constexpr long kGridRows[] = {64, 200, 320, 512};

// Calls check for every case of the grid of general passes of the given row counts, until a check fails fatally;
// the number of cases.
template <class Check> int ForEachGridCase(const std::vector<long>& rowCounts, Check check)
{
    struct Columns
    {
        int divider;
        int phase;
    };
    int cases = 0;
    for (long rows : rowCounts)
        for (int bits : {1, 2, 4})
            for (bool forward : {true, false})
                for (Columns col : {Columns{1, 0}, Columns{2, 0}, Columns{2, 1}})
                    for (bool trim : {true, false})
                        for (int coverage : {0, 5, 30, 100}) {
                            // Widths that end inside a word, and a narrow image stretched to the line.
                            const int width = col.divider == 1 ? 301 : 302;
                            ConvertPass pass = GeneralPass(rows, bits, width, col.divider, col.phase, forward, trim);
                            const uint32_t seed = static_cast<uint32_t>(rows * 131 + bits * 17 + coverage);
                            if (seed % 3 == 0) {
                                pass.scaled = true;
                                pass.ratio = (seed % 2) ? 0.75 : 1.5;
                                pass.sourceStride = ((static_cast<long>(width * pass.ratio + 1) * bits + 31) / 32) * 4;
                            }
                            // A fixed seed and one drawn for this run (named in any failure); blank and solid
                            // sources do not depend on it.
                            for (uint32_t dataSeed : {seed, RunSeed() + seed}) {
                                if (dataSeed != seed && (coverage == 0 || coverage == 100)) continue;
                                std::vector<uint8_t> source = MakeSource(rows, pass.sourceStride, coverage, dataSeed);
                                for (bool reverse : {false, true}) {
                                    std::string what =
                                        "R " + std::to_string(rows) + " b " + std::to_string(bits) + " fwd " +
                                        std::to_string(forward) + " D " + std::to_string(col.divider) + " P " +
                                        std::to_string(col.phase) + " trim " + std::to_string(trim) + " cov " +
                                        std::to_string(coverage) + " rev " + std::to_string(reverse) + " scaled " +
                                        std::to_string(pass.scaled) + " seed " + std::to_string(dataSeed);
                                    check(GridCase{pass, source, reverse, coverage, std::move(what)});
                                    if (::testing::Test::HasFatalFailure()) return cases;
                                    ++cases;
                                }
                            }
                        }
    return cases;
}

// The grid, a row count a case: the plain form's result does not depend on the kernel build, so each grid case
// converts once in the plain form and holds every build of the fast form to it.
class ConvertFastGeneralGrid : public ::testing::TestWithParam<long>
{
  protected:
    void TearDown() override { LimitCpuLevel(kTopCpuLevel); }
};

INSTANTIATE_TEST_SUITE_P(Rows, ConvertFastGeneralGrid, ::testing::ValuesIn(kGridRows),
                         [](const ::testing::TestParamInfo<long>& param) {
                             return "Rows" + std::to_string(param.param);
                         });

TEST_P(ConvertFastGeneralGrid, EveryCpuLevelMatchesThePlainForm)
{
    Outcome ref;
    Outcome fast;
    const int cases = ForEachGridCase({GetParam()}, [&](const GridCase& c) {
        RunGeneral(ref, c.pass, c.source, c.reverse, ConvertForm::Reference);
        if (c.coverage > 0) {
            EXPECT_GT(ref.ink, 0.0f) << c.what;
        }
        for (CpuLevel level : kKernelLevels) {
            if (level > OfferedCpuLevel()) continue; // see EachCpuLevel
            LimitCpuLevel(level);
            RunGeneral(fast, c.pass, c.source, c.reverse, ConvertForm::Fast);
            ASSERT_EQ(ref.dest, fast.dest) << c.what << " level " << CpuLevelName(level);
            EXPECT_EQ(ref.first, fast.first) << c.what << " level " << CpuLevelName(level);
            EXPECT_EQ(ref.last, fast.last) << c.what << " level " << CpuLevelName(level);
            EXPECT_EQ(ref.ink, fast.ink) << c.what << " level " << CpuLevelName(level);
        }
    });
    EXPECT_GT(cases, 0);
}

// The 32-bit plain form agrees with the byte-wise one it stands in for, over the same grid (whichever kernel build
// runs: neither plain form has one).
TEST(ConvertReference, WordFormMatchesTheByteWiseFormOverTheGrid)
{
    int wordWise = 0;
    Outcome word;
    Outcome bytes;
    const int cases = ForEachGridCase({std::begin(kGridRows), std::end(kGridRows)}, [&](const GridCase& c) {
        if (c.pass.byteWise) return;
        ConvertPass byteWise = c.pass;
        byteWise.byteWise = true;
        RunGeneral(word, c.pass, c.source, c.reverse, ConvertForm::Reference, true);
        RunGeneral(bytes, byteWise, c.source, c.reverse, ConvertForm::Reference);
        ASSERT_EQ(word.dest, bytes.dest) << c.what;
        EXPECT_EQ(word.first, bytes.first) << c.what;
        EXPECT_EQ(word.last, bytes.last) << c.what;
        ++wordWise;
    });
    EXPECT_GT(cases, 0);
    EXPECT_GT(wordWise, 0);
}

// Lines wider than the fast form's strips, a pixel size a case; as over the grid, each case converts once in the plain
// form and every kernel build is held to it.
class ConvertFastGeneralWide : public ::testing::TestWithParam<int>
{
  protected:
    void TearDown() override { LimitCpuLevel(kTopCpuLevel); }
};

INSTANTIATE_TEST_SUITE_P(Bits, ConvertFastGeneralWide, ::testing::Values(1, 2, 4),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "Bits" + std::to_string(param.param);
                         });

TEST_P(ConvertFastGeneralWide, EveryCpuLevelMatchesThePlainFormOnLinesWiderThanItsStrips)
{
    // Lines of a few thousand columns: the fast form works strip by strip of columns and, inside a strip, takes
    // whole source bytes many columns at a time; the strip joins, the end of the line inside a word and a phase
    // that starts the line inside a byte must not show.
    struct Case
    {
        long rows;
        int bits;
        int divider;
        int phase;
        int width = 2500;
    };
    std::vector<Case> cases;
    for (int bits : {1, 2, 4})
        for (Case c : {Case{32, bits, 1, 0}, Case{32, bits, 1, 1}, Case{32, bits, 2, 1}})
            cases.push_back(c);
    cases.push_back({320, 2, 1, 0});
    // Columns of fewer than 8 bytes: neighbouring columns share the vector stores of 8 bytes a column.
    cases.push_back({8, 1, 1, 0});
    cases.push_back({24, 2, 2, 1});
    // Forward 2-bit lines converted to their last column, which ends the destination, with a block of rows under 32
    // after whole ones and alone: a column's last bytes must not be stored past the destination.
    cases.push_back({200, 2, 1, 0, 2560});
    cases.push_back({24, 2, 1, 0, 2560});
    // Forward 2-bit lines whose rows are taken 64, then 32 at a time: after 64 rows a whole 32 and then 24 more, and
    // under 64 rows 32 and then 8 more, each last block of 32 overlapping the rows before it.
    cases.push_back({120, 2, 1, 0});
    cases.push_back({40, 2, 1, 0});
    Outcome ref;
    Outcome fast;
    int tried = 0;
    for (const Case& c : cases) {
        if (c.bits != GetParam()) continue;
        for (bool forward : {true, false})
            for (int coverage : {5, 30}) {
                ConvertPass pass = GeneralPass(c.rows, c.bits, c.width, c.divider, c.phase, forward);
                const uint32_t seed = static_cast<uint32_t>(c.rows * 7 + c.bits * 3 + c.phase + coverage);
                for (uint32_t dataSeed : {seed, RunSeed() + seed}) {
                    std::vector<uint8_t> source = MakeSource(c.rows, pass.sourceStride, coverage, dataSeed);
                    for (bool reverse : {false, true}) {
                        RunGeneral(ref, pass, source, reverse, ConvertForm::Reference);
                        const std::string what = "R " + std::to_string(c.rows) + " b " + std::to_string(c.bits) +
                                                 " D " + std::to_string(c.divider) + " P " + std::to_string(c.phase) +
                                                 " fwd " + std::to_string(forward) + " cov " +
                                                 std::to_string(coverage) + " rev " + std::to_string(reverse) +
                                                 " seed " + std::to_string(dataSeed);
                        for (CpuLevel level : kKernelLevels) {
                            if (level > OfferedCpuLevel()) continue; // see EachCpuLevel
                            LimitCpuLevel(level);
                            RunGeneral(fast, pass, source, reverse, ConvertForm::Fast);
                            ASSERT_EQ(ref.dest, fast.dest) << what << " level " << CpuLevelName(level);
                            EXPECT_EQ(ref.first, fast.first) << what << " level " << CpuLevelName(level);
                            EXPECT_EQ(ref.last, fast.last) << what << " level " << CpuLevelName(level);
                            EXPECT_EQ(ref.ink, fast.ink) << what << " level " << CpuLevelName(level);
                        }
                        ++tried;
                    }
                }
            }
    }
    EXPECT_GT(tried, 0);
}

// Each level of the CPU feature gate on its own, skipped with the reason where the processor lacks it (the tests
// above then hold only the levels it runs): 2-bit lines wider than the strips, forward and mirrored, every column
// and every second one from an odd phase, which starts the line inside a byte.
class EachCpuLevel : public ::testing::TestWithParam<CpuLevel>
{
  protected:
    void TearDown() override { LimitCpuLevel(kTopCpuLevel); }
};

INSTANTIATE_TEST_SUITE_P(Levels, EachCpuLevel, ::testing::ValuesIn(kEveryCpuLevel),
                         [](const ::testing::TestParamInfo<CpuLevel>& param) { return CpuLevelTestName(param.param); });

TEST_P(EachCpuLevel, FastFormMatchesThePlainForm)
{
    const std::string skip = CpuLevelSkipReason(GetParam());
    if (!skip.empty()) GTEST_SKIP() << skip;
    LimitCpuLevel(GetParam());
    Outcome ref;
    Outcome fast;
    for (bool forward : {true, false})
        for (int divider : {1, 2}) {
            const ConvertPass pass = GeneralPass(64, 2, 2500, divider, divider - 1, forward);
            const std::vector<uint8_t> source = MakeSource(64, pass.sourceStride, 30, 11u + uint32_t(divider));
            RunGeneral(ref, pass, source, false, ConvertForm::Reference);
            RunGeneral(fast, pass, source, false, ConvertForm::Fast);
            EXPECT_EQ(ref.dest, fast.dest) << "fwd " << forward << " D " << divider;
            EXPECT_EQ(ref.ink, fast.ink) << "fwd " << forward << " D " << divider;
        }
}

// Every width from 1 on (odd and even, around a byte, a 32-bit word and a 64-column word) and a few wide ones, each
// pixel size, divider, phase and direction: output column i is the slot at place i of a pass line of W / D slots
// (W rounded up to whole phases) counted from the line's start, or from its end when mirrored, and holds the image
// column of the pass's phase there, blank where that lies past the image. Both plain forms and every kernel build
// of the fast form. The rows' padding bits past the image are set, so a slot past the image that read them shows.
// With the trim option the used range covers every column that holds data (columns of whole 32-bit words).
TEST(ConvertColumnPhases, EveryWidthPutsEachColumnOnItsSlotInBothDirections)
{
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w)
        widths.push_back(w);
    for (int w : {127, 128, 129, 161, 162, 163, 529})
        widths.push_back(w);
    struct Columns
    {
        int divider;
        int phase;
    };
    Outcome out;
    int cases = 0;
    for (int width : widths)
        for (int bits : {1, 2, 4})
            for (long rows : {8L, 32L}) {
                ConvertPass base = GeneralPass(rows, bits, width);
                std::vector<uint8_t> source =
                    MakeSource(rows, base.sourceStride, 50, static_cast<uint32_t>(width * 31 + bits * 7 + rows));
                for (long r = 0; r < rows; ++r)
                    for (long bit = long(width) * bits; bit < base.sourceStride * 8; ++bit)
                        source[size_t(r * base.sourceStride + bit / 8)] |= static_cast<uint8_t>(0x80 >> (bit % 8));
                const long columnBytes = rows * bits / 8;
                for (Columns col : {Columns{1, 0}, Columns{2, 0}, Columns{2, 1}})
                    for (bool forward : {true, false}) {
                        ConvertPass pass = GeneralPass(rows, bits, width, col.divider, col.phase, forward, true);
                        const long slots = (width + col.divider - 1) / col.divider;
                        ASSERT_EQ(pass.ColumnsPerLine(), slots);
                        std::vector<uint8_t> expect(static_cast<size_t>(rows * pass.sourceStride), 0);
                        long firstData = slots;
                        long lastData = -1;
                        for (long i = 0; i < slots; ++i) {
                            const long place = forward ? i : slots - 1 - i;
                            const long c = col.phase + place * col.divider;
                            if (c >= width) continue;
                            for (long r = 0; r < rows; ++r)
                                for (long j = 0; j < bits; ++j) {
                                    const long bit = c * bits + j;
                                    if (!((source[size_t(r * pass.sourceStride + bit / 8)] >> (7 - bit % 8)) & 1))
                                        continue;
                                    const long p = r * bits + j;
                                    expect[size_t(i * columnBytes + p / 8)] |= static_cast<uint8_t>(1u << (p % 8));
                                    firstData = std::min(firstData, i);
                                    lastData = std::max(lastData, i);
                                }
                        }
                        const std::string what = "W " + std::to_string(width) + " b " + std::to_string(bits) + " R " +
                                                 std::to_string(rows) + " D " + std::to_string(col.divider) + " P " +
                                                 std::to_string(col.phase) + " fwd " + std::to_string(forward);
                        auto check = [&](const char* form) {
                            ASSERT_EQ(out.dest, expect) << what << " " << form;
                            // The range is found in 32-bit words (only whole ones counted): exact for columns of
                            // whole words.
                            if (lastData >= 0 && columnBytes % 4 == 0) {
                                EXPECT_LE(out.first, firstData) << what << " " << form;
                                EXPECT_GE(out.last, lastData) << what << " " << form;
                            }
                        };
                        RunGeneral(out, pass, source, false, ConvertForm::Reference);
                        check("byte-wise or word form as chosen");
                        if (!pass.byteWise) {
                            RunGeneral(out, pass, source, false, ConvertForm::Reference, true);
                            check("word form");
                        }
                        for (CpuLevel level : kKernelLevels) {
                            if (level > OfferedCpuLevel()) continue; // see EachCpuLevel
                            LimitCpuLevel(level);
                            RunGeneral(out, pass, source, false, ConvertForm::Fast);
                            LimitCpuLevel(kTopCpuLevel);
                            check(CpuLevelName(level));
                        }
                        ++cases;
                    }
            }
    EXPECT_GT(cases, 0);
}

TEST(ConvertFast, StaggeredHeadMatchesThePlainForm)
{
    // An even width and an odd one: with D = 2 a mirrored pass of the odd width starts on a slot past the image.
    for (int width : {150, 151})
        for (int bits : {1, 2})
            for (bool forward : {true, false})
                for (int divider : {1, 2})
                    for (bool flip : {false, true})
                        for (int coverage : {5, 30, 100})
                            for (bool scaled : {false, true}) {
                                StaggeredFixture fx(bits, width, 720, divider);
                                fx.pass.forward = forward;
                                fx.pass.phase = divider - 1;
                                fx.pass.offsetFlip = flip;
                                if (scaled) {
                                    fx.pass.scaled = true;
                                    fx.pass.ratio = 0.8;
                                }
                                uint32_t seed = static_cast<uint32_t>(bits * 1000 + divider * 100 + coverage + flip);
                                std::vector<uint8_t> source =
                                    MakeSource(kPlacementRows, fx.pass.sourceStride, coverage, seed);
                                // The destination is ORed into: start from data already there.
                                std::vector<uint8_t> ref = fx.Run(source, ConvertForm::Reference, 0x10);
                                for (CpuLevel level : kTwoBuildLevels) {
                                    if (level > OfferedCpuLevel()) continue; // see EachCpuLevel
                                    CCpuLevelLimit limit(level);
                                    std::vector<uint8_t> fast = fx.Run(source, ConvertForm::Fast, 0x10);
                                    ASSERT_EQ(ref, fast) << "W " << width << " b " << bits << " fwd " << forward
                                                         << " D " << divider << " flip " << flip << " cov " << coverage
                                                         << " scaled " << scaled << " level " << CpuLevelName(level);
                                }
                            }
}

TEST(ConvertFast, AngledHeadMatchesThePlainFormOverAHalfGroup)
{
    struct Columns
    {
        int divider;
        int phase;
    };
    struct Shape
    {
        long rows;
        int bits;
        int width;
    };
    std::vector<Shape> shapes;
    for (long rows : {8L, 32L, 64L})
        for (int bits : {1, 2, 4})
            for (int width : {130, 131})
                shapes.push_back({rows, bits, width});
    // Wider than the fast form's strips of columns.
    shapes.push_back({64, 2, 1100});
    for (CpuLevel level : kTwoBuildLevels) {
        if (level > OfferedCpuLevel()) continue; // see EachCpuLevel
        CCpuLevelLimit limit(level);
        for (const Shape& shape : shapes)
            for (bool forward : {true, false})
                for (Columns col : {Columns{1, 0}, Columns{2, 0}, Columns{2, 1}})
                    for (int xDpi : {600, 1200})
                        for (int coverage : {5, 100}) {
                            {
                                const long rows = shape.rows;
                                const int bits = shape.bits;
                                const int width = shape.width;
                                ConvertPass pass = GeneralPass(rows, bits, width, col.divider, col.phase, forward);
                                pass.headType = kHeadTypeAngled;
                                pass.angleShift = static_cast<float>(static_cast<float>(xDpi * 62) / 1200.0);
                                pass.channelBlockSize = static_cast<int>(bits * rows / 8);
                                const long lineStride = 256 * bits;
                                std::vector<uint8_t> ref(static_cast<size_t>(width * lineStride), 0);
                                std::vector<uint8_t> fast = ref;
                                // Both halves of a group, every channel ORing into the shared bytes.
                                for (int g = 0; g < 32; ++g) {
                                    std::vector<uint8_t> source = MakeSource(
                                        rows, pass.sourceStride, coverage, static_cast<uint32_t>(g * 7 + rows + bits));
                                    ConvertSlot slot{source.data(), ref.data(), g % 3 == 0,
                                                     static_cast<int>(lineStride), g};
                                    ConvertChannelSlot(pass, slot, nullptr, ConvertForm::Reference);
                                    slot.dest = fast.data();
                                    ConvertChannelSlot(pass, slot, nullptr, ConvertForm::Fast);
                                }
                                ASSERT_EQ(ref, fast) << "R " << rows << " b " << bits << " W " << width << " fwd "
                                                     << forward << " D " << col.divider << " dpi " << xDpi << " cov "
                                                     << coverage << " level " << CpuLevelName(level);
                            }
                        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Range merging and the ink estimate

TEST(UsedColumnRange, MergesFromManyThreadsWithoutLosingAnUpdate)
{
    UsedColumnRange range;
    range.Reset(100000);
    const int threads = 4;
    const int perThread = 20000;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&range, t] {
            for (int i = 0; i < perThread; ++i) {
                int v = 1000 + ((i * 7919 + t * 104729) % 50000);
                range.Merge(v, v);
            }
        });
    for (std::thread& th : pool)
        th.join();
    int lowest = 1 << 30;
    int highest = 0;
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i) {
            int v = 1000 + ((i * 7919 + t * 104729) % 50000);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    EXPECT_EQ(range.First(), lowest);
    EXPECT_EQ(range.Last(), highest);
}

TEST(EstimateInk, EdgeCases)
{
    const int weights[4] = {7, 7, 14, 21};
    // Fields 3, 0, 1, 2 and 0, 1, 2, 3 as one 16-bit value of a word whose other half is 0.
    const uint8_t twoBit[4] = {0xC6, 0x1B, 0, 0};
    EXPECT_FLOAT_EQ(EstimateInk(twoBit, 4, 2, weights), (2 * 7 + 2 * 14 + 2 * 21) / 1e6f);
    // Only whole 32-bit words count.
    const uint8_t seven[7] = {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    EXPECT_FLOAT_EQ(EstimateInk(seven, 7, 1, weights), 8 * 7 / 1e6f);
    EXPECT_EQ(EstimateInk(nullptr, 100, 1, weights), 0.0f);
    // 500,000 dots of weight 7.
    std::vector<uint8_t> dots(62500, 0xFF);
    EXPECT_FLOAT_EQ(EstimateInk(dots.data(), dots.size(), 1, weights), 3.5f);
    // A block whose weighted sum passes 32 bits: 8 MiB of dots of weight 255 sum to four times 2^32.
    std::vector<uint8_t> heavy(8 << 20, 0xFF);
    const int big[4] = {255, 255, 255, 255};
    EXPECT_FLOAT_EQ(EstimateInk(heavy.data(), heavy.size(), 1, big), 8.0f * (1 << 20) * 8 * 255 / 1e6f);
    // A negative weight weighs nothing: 2 fields of value 2 (weight -5) and 2 of value 1 (weight 14).
    const int negative[4] = {7, -5, 14, -1};
    const uint8_t twoAndOne[4] = {0xA5, 0, 0, 0};
    EXPECT_FLOAT_EQ(EstimateInk(twoAndOne, 4, 2, negative), 2 * 14 / 1e6f);
}

TEST(EstimateInk, MatchesACountOfEveryField)
{
    std::mt19937 rng(11);
    const int weights[4] = {3, 5, 11, 17};
    for (int bits : {1, 2, 4}) {
        std::vector<uint8_t> data(1003);
        for (uint8_t& v : data)
            v = static_cast<uint8_t>(rng() & (rng() % 2 ? 0xFF : 0x0F));
        uint64_t c[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < data.size() / 4 * 4; ++i)
            for (int f = 0; f < 8; f += (bits < 2 ? 1 : 2)) {
                if (bits < 2) {
                    c[0] += (data[i] >> f) & 1;
                } else {
                    int v = (data[i] >> f) & 3;
                    c[1] += v == 2;
                    c[2] += v == 1;
                    c[3] += v == 3;
                }
            }
        float expect = static_cast<float>((c[0] * 3 + c[1] * 5 + c[2] * 11 + c[3] * 17) / 1e6);
        for (CpuLevel level : kTwoBuildLevels) {
            if (level > OfferedCpuLevel()) continue; // see EachCpuLevel
            CCpuLevelLimit limit(level);
            EXPECT_FLOAT_EQ(EstimateInk(data.data(), data.size(), bits, weights), expect)
                << bits << " level " << CpuLevelName(level);
        }
    }
}
