// The board image layout of the memory patterns, read back the way the simulated board fires and the printed
// sheet decodes it.
#include "jobdriver/adjust/board_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/internal/nozzle_status.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"
#include "sim/sheet.h"

namespace {

// Rows of rowBytes bytes where row r holds one dot of the given value at pixel dotOf(r).
template <class F> std::vector<uint8_t> DotPerRow(int rows, int rowBytes, int bits, uint8_t value, F dotOf)
{
    // The page starts zeroed; each row gets only its one dot.
    std::vector<uint8_t> page(size_t(rows) * size_t(rowBytes));
    for (int r = 0; r < rows; ++r) {
        const int dot = dotOf(r);
        for (int q = 0; q < bits; ++q)
            if (value >> (bits - 1 - q) & 1) {
                const int bit = dot * bits + q;
                // A pixel's bits are placed from the byte's top, the order PackColumns reads.
                page[size_t(r) * size_t(rowBytes) + size_t(bit / 8)] |= uint8_t(0x80u >> (bit % 8));
            }
    }
    return page;
}

using DotSet = std::set<std::tuple<int64_t, int, int>>; // x, nozzle, value

DotSet Decode(const SimSheetGeometry& geometry, const uint8_t* first, int columns, int stride)
{
    // The geometry decides how the sheet turns column bytes into nozzles, so the same bytes can
    // decode differently under another geometry.
    CSimSheet sheet(geometry);
    for (int i = 0; i < columns; ++i) {
        SimFiredColumn column;
        column.column = uint32_t(i);
        column.position = i;
        column.data.assign(first + size_t(i) * size_t(stride), first + size_t(i + 1) * size_t(stride));
        sheet.AddColumn(column);
    }
    // Any fault the sheet reports, such as malformed column data, fails the calling test here.
    EXPECT_TRUE(sheet.Faults().empty());
    DotSet dots;
    for (const SimDot& d : sheet.Dots())
        dots.insert({d.x, d.nozzle, d.value});
    return dots;
}

SimSheetGeometry OneChannel(int rows, int bits)
{
    // One line whose nozzle count equals the data rows, on a single channel of engine 0.
    SimSheetGeometry g;
    g.rows = rows;
    g.bitsPerDot = bits;
    g.nozzlesPerLine = rows;
    g.engines[0].push_back(SimSheetChannel{});
    return g;
}

TEST(PackColumns, RefusesBadArgumentsAndLeavesTheDestination)
{
    // dst is prefilled with 0xA5 so any byte either packer writes shows up.
    std::vector<uint8_t> src(64, 0xFF), dst(512, 0xA5);
    struct Case
    {
        const char* what;
        const uint8_t* src;
        uint8_t* dst;
        int rowBytes, rows;
    } cases[] = {
        {"no source", nullptr, dst.data(), 2, 8},       {"no destination", src.data(), nullptr, 2, 8},
        {"no row bytes", src.data(), dst.data(), 0, 8}, {"12 rows", src.data(), dst.data(), 2, 12},
        {"4 rows", src.data(), dst.data(), 2, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackColumns(c.src, c.dst, c.rowBytes, c.rows, 2, 1, 1, 0), 0) << c.what;
        EXPECT_EQ(PackColumnsAngled(c.src, c.dst, c.rowBytes, c.rows, 2, 1, 1, 0, 0, 8, 0), 0) << c.what;
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == 0xA5; })) << c.what;
    }
}

// Nozzle row r draws its dot at pixel r (a diagonal): the sheet must show nozzle r at the column the direction
// puts pixel r in, for every row, bit depth, direction and row order.
TEST(PackColumns, EveryNozzleRowFiresItsOwnNozzleOnTheSheet)
{
    for (int bits : {1, 2})
        for (int forward : {0, 1})
            for (int flip : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "bits " << bits << " forward " << forward << " flip " << flip);
                // 4 × bits bytes give 32 columns at either depth; a column holds 16 rows × bits,
                // that is 2 or 4 bytes.
                const int rows = 16, rowBytes = 4 * bits, columns = rowBytes * 8 / bits, line = rows * bits / 8;
                // At 2 bits the value 2 sets only the top bit, so a swapped q order would show.
                const uint8_t value = bits == 1 ? 1 : 2;
                const auto page = DotPerRow(rows, rowBytes, bits, value, [](int r) { return r; });
                std::vector<uint8_t> packed(size_t(columns) * size_t(line));
                ASSERT_EQ(PackColumns(page.data(), packed.data(), rowBytes, rows, line, bits, forward, flip), 1);
                SimSheetGeometry g = OneChannel(rows, bits);
                // With flipped rows the sheet is told its rows are reversed, so nozzle r is still
                // the one expected.
                g.engines[0][0].reversedRows = flip != 0;
                DotSet want;
                for (int r = 0; r < rows; ++r)
                    want.insert({forward ? r : columns - 1 - r, r, value});
                EXPECT_EQ(Decode(g, packed.data(), columns, line), want);
            }
}

TEST(AngledHeadTable, HoldsTheInterleaveAndAPermutationOfEachHalfBlock)
{
    const int32_t* t = AngledHeadTable();
    const std::vector<int32_t> interleave = {0,  97,  34, 131, 4,  101, 38, 135, 8,  105, 42, 139, 12, 109, 46, 143,
                                             16, 113, 50, 147, 20, 117, 54, 151, 24, 121, 58, 155, 28, 125, 62, 159};
    // Words 0..31 must equal the interleave exactly.
    EXPECT_EQ(std::vector<int32_t>(t, t + 32), interleave);
    const std::vector<int32_t> first0 = {960, 968, 1000, 1008, 911, 912, 943, 944, 847, 848};
    // These match the arithmetic in AngledDot: 911, 912, 943, 944, then 847, 848 for the next
    // group of four.
    EXPECT_EQ(std::vector<int32_t>(t + 32, t + 42), first0);
    EXPECT_EQ(std::vector<int32_t>(t + 32 + 60, t + 32 + 64), (std::vector<int32_t>{15, 22, 55, 62}));
    const std::vector<int32_t> first1 = {961, 969, 1001, 1009, 910, 913};
    EXPECT_EQ(std::vector<int32_t>(t + 96, t + 102), first1);
    // The 1024 words after the interleave, sorted, must be 0..1023 each once: no dot is shared or
    // skipped across the 16 positions.
    std::vector<int32_t> all(t + 32, t + kAngledTableWords);
    std::sort(all.begin(), all.end());
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(all[size_t(i)], i);
}

// The angled head: nozzle row i of position p lands on its table dot, least significant bit first, the second half
// block's positions counted from the other end.
TEST(PackColumnsAngled, PutsEachRowOnItsTableDot)
{
    // One byte of 2-bit dots gives 4 columns; a column line of 64 rows × 2 bits is 16 bytes.
    const int rows = 64, bits = 2, rowBytes = 1, line = rows * bits / 8;
    const int32_t* t = AngledHeadTable();
    for (int position : {0, 5, 16, 31})
        for (int row : {0, 1, 37, 63}) {
            std::vector<uint8_t> page(size_t(rows) * rowBytes);
            // 0x40 sets q = 1, the lower bit, of pixel 0.
            page[size_t(row)] = 0x40; // pixel 0, value 1 (its lower bit)
            // Room for 32 lines, so the second half block at 16 lines on still fits.
            std::vector<uint8_t> column(size_t(32) * line);
            ASSERT_EQ(PackColumnsAngled(page.data(), column.data(), rowBytes, rows, int(column.size()), bits, 1, 0,
                                        position, line, 0),
                      1);
            const bool second = position >= 16;
            const int e = second ? t[32 + 64 * (31 - position) + rows - 1 - row] : t[32 + 64 * position + row];
            // Position 0, row 0: e = 960, so bit 1921, which is byte 240, bit 1.
            const int bit = (second ? 16 * line * 8 : 0) + e * bits + 1;
            std::vector<uint8_t> want(column.size());
            want[size_t(bit / 8)] = uint8_t(1u << (bit % 8));
            EXPECT_EQ(column, want) << "position " << position << " row " << row;
        }
}

struct LayoutFixture
{
    // Declared before gen, so the block exists before the generator and outlives it.
    std::unique_ptr<tag_PRINT_PARAM> param;
    CAdjPatternGen gen;
    explicit LayoutFixture(const PatternConfig& config, unsigned dataLines, unsigned headGroups = 1,
                           unsigned channels = 256)
    {
        param = MakeParam(config);
        param->fXDpi = 720;
        param->nDataLines = dataLines;
        param->nHeadGroups = headGroups;
        param->nChannelCount = channels;
        // Every channel is switched on and the heads marked flipped before Init, so tests only add
        // their map and calibration changes.
        param->bHeadsFlipped = 1;
        for (auto& on : param->dwChannelOn)
            on = 1;
        gen.SetParam(param.get());
    }
    void Init() { ASSERT_EQ(gen.Init(720, nullptr, nullptr), 0); }
};

TEST(BoardLayout, EngineBanksStartOnSixtyFourKiBBoundaries)
{
    // Colours 0,1 of group 0 on channels 0..23 (engine 0), group 1 on 24..47 (engine 1).
    LayoutFixture f({.colours = 2, .groups = 2, .splits = 12, .jets = 64}, 64, 2, 48);
    for (int c = 0; c < 2; ++c)
        for (int g = 0; g < 2; ++g)
            for (int s = 0; s < 12; ++s)
                f.param->dwChannelMap[c][g][s] = unsigned(g * 24 + c * 12 + s);
    f.Init();
    // L = 11988 columns x 8 bytes + 4096 = 100,000.
    f.gen.PrepareBoardLayout(11988, 1, 1, 720);
    const BoardLayout& l = f.gen.Layout();
    EXPECT_EQ(l.channelBlock, 100000);
    EXPECT_EQ(l.bankOffset[0], 0);
    // 24 blocks run to 2,400,000, plus 0x20000 gives 2,531,072, and masking to 64 KiB gives
    // 2,490,368.
    EXPECT_EQ(l.bankOffset[1], (24 * 100000 + 0x20000) & ~0xFFFF);
    EXPECT_EQ(l.bankOffset[1] % 0x10000, 0);
    // 24 channels × 64 data lines / 32 = 48 column words; the stride is those words in bytes, 192.
    EXPECT_EQ(l.columnLength[0], 24 * 64 / 32);
    EXPECT_EQ(l.columnStride[1], 24 * 64 / 32 * 4);
    // 48 channel blocks plus 0x40000: 4,800,000 + 262,144 = 5,062,144 bytes.
    EXPECT_EQ(l.bufferSize, 100000 * 48 + 0x40000);
    // The buffer may be larger than bufferSize; only bufferSize bytes count.
    EXPECT_GE(f.gen.BoardBuffer().size(), size_t(l.bufferSize));
}

TEST(BoardLayout, OffsetsAreShiftedToZeroAndTheSpanCoversBothDirections)
{
    LayoutFixture f({.colours = 1, .groups = 1, .splits = 2, .jets = 32}, 16);
    // Speed row 2 of the one-bit table, X divisor 2 (720 / 360): (1 + offset) / 2 columns.
    f.param->nCalib0[1][0][0] = -21; // -10
    f.param->nCalib0[1][1][0] = 9;   // 5
    f.param->nCalib0[1][0][1] = 41;  // 21
    f.param->nCalib0[1][1][1] = 3;   // 2
    f.Init();
    // Direction 0 gives −10 and 5, shifted so the smallest is 0: 0 and 15. Direction 1 gives 21
    // and 2, shifted to 19 and 0. The span is the larger spread, 19, so the pass is 100 + 19
    // columns.
    f.gen.PrepareBoardLayout(100, 1, 2, 360);
    const BoardLayout& l = f.gen.Layout();
    EXPECT_EQ(l.xDivisor, 2);
    EXPECT_EQ(l.offset[0][0], 0);
    EXPECT_EQ(l.offset[0][1], 15);
    EXPECT_EQ(l.offset[1][0], 19);
    EXPECT_EQ(l.offset[1][1], 0);
    EXPECT_EQ(l.offsetSpan, 19); // direction 0 spreads 15, direction 1 spreads 19
    EXPECT_EQ(l.passWidth, 119);
}

// A page placed for one colour of two split parts: every page row reaches the sheet as the head's nozzle of the
// same number, in the direction's columns, each split part moved by its own X offset.
TEST(PlaceHeadBlock, EveryPageRowFiresItsNozzleAtItsColumn)
{
    for (int bits : {1, 2})
        for (int direction : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "bits " << bits << " direction " << direction);
            LayoutFixture f({.colours = 1, .groups = 1, .splits = 2, .jets = 32}, 16);
            // One-bit patterns read nCalib0 and two-bit patterns nCalib1; index 0 is speed row 1.
            auto& calib = bits == 1 ? f.param->nCalib0 : f.param->nCalib1;
            calib[0][1][direction] = 5; // split part 1 five columns on
            f.Init();
            // 8 × bits bytes give 64 columns at either depth.
            const int rowBytes = 8 * bits, columns = 64;
            f.gen.PrepareBoardLayout(columns, unsigned(bits), 1, 720);
            const uint8_t value = bits == 1 ? 1 : 3;
            // 32 page rows for the head's two split parts of 16 nozzle rows each.
            const auto page = DotPerRow(32, rowBytes, bits, value, [](int r) { return r; });
            f.gen.PlaceHeadBlock(page.data(), rowBytes, bits, 0, 0, direction);
            const BoardLayout& l = f.gen.Layout();
            SimSheetGeometry g;
            g.rows = 16;
            g.bitsPerDot = bits;
            g.nozzlesPerLine = 16;
            g.lines = 2;
            g.engines[0] = {SimSheetChannel{.channel = 0, .part = 0}, SimSheetChannel{.channel = 1, .part = 1}};
            DotSet want;
            for (int r = 0; r < 32; ++r)
                want.insert({(direction ? r : columns - 1 - r) + (r % 2 ? 5 : 0), r, value});
            // Engine 0's bank is read across the whole pass width, offsets included, using its own
            // stride.
            EXPECT_EQ(Decode(g, f.gen.BoardBuffer().data() + l.bankOffset[0], l.passWidth, l.columnStride[0]), want);
        }
}

} // namespace

namespace {

// The head block of the nozzle-status pattern placed for one head of S split parts and read from the sheet: every
// nozzle draws its bar in its own step (the row's bar bytes, nozzle r at step r mod 8); a dead nozzle leaves its
// own bar missing and nothing else.
TEST(NozzleStatusBlock, EveryNozzleDrawsItsOwnBarAndADeadOneLeavesOnlyItsBarMissing)
{
    for (int bits : {1, 2})
        for (int splits : {1, 2, 4})
            for (int direction : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "bits " << bits << " splits " << splits << " dir " << direction);
                // Each channel drives jets / splits data rows, so one split part holds lines rows.
                const int jets = 64, lines = jets / splits;
                LayoutFixture f({.colours = 1, .groups = 1, .splits = unsigned(splits), .jets = unsigned(jets)},
                                unsigned(lines));
                f.Init();
                const HeadBlockShape shape{.jets = jets, .splits = splits, .bitsPerDot = bits, .yPerRate = 360};
                const int rb = shape.RowBytes();
                const auto block = BuildHeadBlock(shape, nullptr);
                // The pass width equals the page's dots, so a single page fills the pass.
                const int columns = rb * 8 / bits;
                f.gen.PrepareBoardLayout(columns, unsigned(bits), 1, 720);
                f.gen.PlaceHeadBlock(block.data(), rb, bits, 0, 0, direction);
                SimSheetGeometry g;
                g.rows = lines;
                g.bitsPerDot = bits;
                g.nozzlesPerLine = lines;
                g.lines = splits;
                for (int s = 0; s < splits; ++s)
                    g.engines[0].push_back(SimSheetChannel{.channel = s, .part = s});
                const BoardLayout& l = f.gen.Layout();
                // The bar of each nozzle: its bytes in the page, the dots that mirror them in the direction.
                const int x1 = shape.AfterRowNumbers() + shape.MarksPerRow() * shape.MarkBytes() + 1,
                          n = (rb - x1 - 20) / 8;
                auto barDots = [&](const CSimSheet& sheet) {
                    std::vector<std::set<int64_t>> bars(static_cast<size_t>(jets));
                    for (const SimDot& d : sheet.Dots()) {
                        if (d.nozzle < 0 || d.nozzle >= jets) continue;
                        // Backward passes mirror a sheet column back to its page dot before the
                        // byte is found.
                        const int64_t dot = direction ? d.x : columns - 1 - d.x;
                        // A page dot of bits bits starts at byte dot × bits / 8.
                        const int64_t byte = dot * bits / 8;
                        if (byte >= x1 && byte < x1 + 8 * n) bars[size_t(d.nozzle)].insert(byte);
                    }
                    return bars;
                };
                auto fire = [&](CSimSheet& sheet) {
                    const uint8_t* first = f.gen.BoardBuffer().data() + l.bankOffset[0];
                    for (int i = 0; i < l.passWidth; ++i) {
                        SimFiredColumn c;
                        c.column = uint32_t(i);
                        c.position = i;
                        c.data.assign(first + size_t(i) * size_t(l.columnStride[0]),
                                      first + size_t(i + 1) * size_t(l.columnStride[0]));
                        sheet.AddColumn(c);
                    }
                };
                CSimSheet healthy(g);
                fire(healthy);
                ASSERT_TRUE(healthy.Faults().empty());
                const auto healthyBars = barDots(healthy);
                for (int r = 0; r < jets; ++r) {
                    std::set<int64_t> want;
                    for (int i = 0; i < n; ++i)
                        want.insert(x1 + (r % 8) * n + i);
                    ASSERT_EQ(healthyBars[size_t(r)], want) << "nozzle " << r;
                }
                // Nozzle 5 is driven by split part 5 % S, data row 5 / S.
                const int dead = 5;
                CSimSheet clogged(g);
                // The sheet names the dead nozzle by split part and data row.
                clogged.SetDeadNozzle(dead % splits, dead / splits);
                fire(clogged);
                const auto cloggedBars = barDots(clogged);
                for (int r = 0; r < jets; ++r) {
                    if (r == dead)
                        EXPECT_TRUE(cloggedBars[size_t(r)].empty());
                    else
                        EXPECT_EQ(cloggedBars[size_t(r)], healthyBars[size_t(r)]) << "nozzle " << r;
                }
                size_t missing = 0;
                for (const SimDot& d : healthy.Dots())
                    missing += d.nozzle == dead ? 1 : 0;
                // The clogged sheet is short by exactly the dead nozzle's dots everywhere on the
                // page, not only inside its bar.
                EXPECT_EQ(healthy.Dots().size() - clogged.Dots().size(), missing);
            }
}

} // namespace
