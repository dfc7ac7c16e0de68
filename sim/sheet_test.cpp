// The printed sheet: columns decoded into dots as the heads print them, the geometry of the ideal machine, the
// picture; and what the machine adds for it: the feed position of every column, the overspeed check, the UV
// lamp windows, the switch that stops keeping columns and the engine and write-pointer refusals.
#include "sim/machine.h"
#include "sim/sheet.h"

#include "common/print_param.h"
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <tuple>

namespace {

// A PNG file read back as 8-bit RGB rows (image gives its size); false when it does not read.
bool ReadRgb(const std::string& path, png_image& image, std::vector<uint8_t>& rgb)
{
    image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// ---- Decoding hand-made columns.

struct ExpectedDot
{
    int64_t x;
    double y;
    int value;
    int channel;
    int nozzle;
};

struct DecodeCase
{
    const char* name;
    int bitsPerDot;
    bool reversedRows;
    int leadingRows;
    std::vector<uint8_t> data; // one column of engine 0 (two channels)
    std::vector<ExpectedDot> dots;
    size_t noNozzleFaults;
};

// Engine 0 drives channels 5 and 9: 8 data rows each, 2 nozzle lines of 3 nozzles; channel 5 is line 0 at X
// offset 10, channel 9 line 1 at X offset 30, its head 96 feed units further on. The column fired at encoder
// 1000 with the feed at 400 counts (feed scale 2: 200 feed units).
SimSheetGeometry DecodeGeometry(const DecodeCase& c)
{
    SimSheetGeometry g;
    g.rows = 8;
    g.bitsPerDot = c.bitsPerDot;
    g.leadingRows = c.leadingRows;
    g.nozzlesPerLine = 3;
    g.lines = 2;
    g.nozzlePitch = 48;
    g.feedScale = 2;
    SimSheetChannel a;
    a.channel = 5;
    a.part = 0;
    a.plane = 1;
    a.xOffset = 10;
    a.reversedRows = c.reversedRows;
    SimSheetChannel b = a;
    b.channel = 9;
    b.part = 1;
    b.plane = 3;
    b.xOffset = 30;
    b.yOffset = 96;
    g.engines[0] = {a, b};
    return g;
}

class SheetDecode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(SheetDecode, HandMadeColumnGivesItsDots)
{
    const DecodeCase& c = GetParam();
    CSimSheet sheet(DecodeGeometry(c));
    SimFiredColumn column;
    column.engine = 0;
    column.column = 7;
    column.position = 1000;
    column.feed = 400;
    column.data = c.data;
    sheet.AddColumn(column);

    std::vector<std::tuple<int64_t, double, int, int, int>> got, want;
    for (const SimDot& d : sheet.Dots()) {
        got.emplace_back(d.x, d.y, d.value, d.channel, d.nozzle);
        EXPECT_EQ(d.plane, d.channel == 5 ? 1 : 3);
        EXPECT_EQ(d.column, 7u);
    }
    for (const ExpectedDot& d : c.dots)
        want.emplace_back(d.x, d.y, d.value, d.channel, d.nozzle);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    size_t noNozzle = 0;
    for (const SimSheetFault& f : sheet.Faults()) {
        EXPECT_EQ(f.kind, SimSheetFaultKind::NoNozzle);
        ++noNozzle;
    }
    EXPECT_EQ(noNozzle, c.noNozzleFaults);
}

// Along: 200 (feed) + head offset + 48 * nozzle; nozzle = line + 2 * k.
INSTANTIATE_TEST_SUITE_P(
    Columns, SheetDecode,
    ::testing::Values(
        // Row bits least significant first: 0x05 sets rows 0 and 2 of channel 5; 0x02 row 1 of channel 9.
        DecodeCase{
            "OneBit", 1, false, 0, {0x05, 0x02}, {{1010, 200, 1, 5, 0}, {1010, 392, 1, 5, 4}, {1030, 440, 1, 9, 3}}, 0},
        // Reversed rows: data row 0 is source row 7, beyond the 3 nozzles (a fault); row 5 is source row 2.
        DecodeCase{"ReversedRows", 1, true, 0, {0x21, 0x00}, {{1010, 392, 1, 5, 4}}, 1},
        // Leading rows: row 0 drives nothing, row 1 is nozzle 0.
        DecodeCase{"LeadingRow", 1, false, 1, {0x03, 0x00}, {{1010, 200, 1, 5, 0}}, 1},
        // Two bits a dot, the pixel's most significant bit at the lower position: byte 0 = rows 0..3 of channel 5.
        // 0b00'10'01'01: row 0 value 2 (bits 0,1 = 1,0), row 1 value 2, row 2 value 1.
        DecodeCase{"TwoBits",
                   2,
                   false,
                   0,
                   {0x25, 0x00, 0x00, 0xC0},
                   {{1010, 200, 2, 5, 0}, {1010, 296, 2, 5, 2}, {1010, 392, 1, 5, 4}},
                   1}),
    [](const ::testing::TestParamInfo<DecodeCase>& i) { return std::string(i.param.name); });

// Heads of two bits a dot driven at another gray mode: the column's length gives the depth it carries, and the
// heads fire each dot's most significant bits: a 4-bit 1 to 3 nothing, a 4-bit 12 a 3, a 1-bit 1 a 2.
TEST(Sheet, ColumnsOfAnotherDepthFireTheirMostSignificantBits)
{
    DecodeCase c{"", 2, false, 0, {}, {}, 0};
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;             // both channels' blocks
        std::vector<std::pair<int, int>> dots; // (nozzle, value) of channel 5
    };
    const Case cases[] = {
        // One bit a dot: one byte a channel; rows 0 and 2 of channel 5.
        {"one bit", {0x05, 0x00}, {{0, 2}, {4, 2}}},
        // Four bits a dot: four bytes a channel, two rows a byte, the pixel's most significant bit lowest.
        // Row 0 = 1011 (11 -> 2), row 1 = 0001 (1 -> 0, no dot), row 2 = 1100 (12 -> 3).
        {"four bits", {0x8D, 0x03, 0x00, 0x00, 0, 0, 0, 0}, {{0, 2}, {4, 3}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CSimSheet sheet(DecodeGeometry(c));
        SimFiredColumn column;
        column.position = 1000;
        column.feed = 400;
        column.data = k.data;
        sheet.AddColumn(column);
        EXPECT_TRUE(sheet.Faults().empty());
        std::vector<std::pair<int, int>> got;
        for (const SimDot& d : sheet.Dots())
            got.push_back({d.nozzle, d.value});
        EXPECT_EQ(got, k.dots);
    }
}

TEST(Sheet, ColumnOfTheWrongLengthIsAFaultAndDecodesWhatItHolds)
{
    DecodeCase c{"", 1, false, 0, {}, {}, 0};
    CSimSheet sheet(DecodeGeometry(c));
    SimFiredColumn column;
    column.position = 50;
    column.data = {0x01}; // one channel's block of two
    sheet.AddColumn(column);
    column.engine = 1; // no channels on engine 1
    sheet.AddColumn(column);
    const std::vector<SimSheetFault> faults = sheet.Faults();
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].kind, SimSheetFaultKind::ColumnLength);
    EXPECT_EQ(faults[1].kind, SimSheetFaultKind::NoChannels);
    ASSERT_EQ(sheet.Dots().size(), 1u);
    EXPECT_EQ(sheet.Dots()[0].x, 60);
    EXPECT_EQ(sheet.Columns(), 2u);
}

// A carriage out of register on its return passes: only the dots of direction-1 columns land apart, by the
// geometry's shift, whichever way it points.
TEST(Sheet, BackShiftMovesOnlyTheReturnDirection)
{
    DecodeCase c{"", 1, false, 0, {}, {}, 0};
    SimSheetGeometry g = DecodeGeometry(c);
    for (const int64_t shift : {int64_t(0), int64_t(3), int64_t(-5)}) {
        g.backShift = shift;
        CSimSheet sheet(g);
        SimFiredColumn column;
        column.position = 50;
        column.data = {0x01, 0x00};
        sheet.AddColumn(column);
        column.direction = true;
        sheet.AddColumn(column);
        const std::vector<SimDot> dots = sheet.Dots();
        ASSERT_EQ(dots.size(), 2u);
        EXPECT_FALSE(dots[0].direction);
        EXPECT_TRUE(dots[1].direction);
        EXPECT_EQ(dots[1].x - dots[0].x, shift);
        EXPECT_EQ(dots[0].y, dots[1].y);
    }
}

// A dead nozzle (channel 5, data row 2) leaves only its own dots out, stays across Clear and can be mended.
TEST(Sheet, DeadNozzleLeavesOnlyItsOwnDotsOut)
{
    DecodeCase c{"", 1, false, 0, {}, {}, 0};
    CSimSheet sheet(DecodeGeometry(c));
    SimFiredColumn column;
    column.position = 0;
    column.data = {0x05, 0x06}; // rows 0 and 2 of channel 5, rows 1 and 2 of channel 9
    auto dots = [&] {
        std::vector<std::pair<int, int>> out; // channel, nozzle
        for (const SimDot& d : sheet.Dots())
            out.push_back({d.channel, d.nozzle});
        return out;
    };
    sheet.SetDeadNozzle(5, 2);
    sheet.AddColumn(column);
    EXPECT_EQ(dots(), (std::vector<std::pair<int, int>>{{5, 0}, {9, 3}, {9, 5}}));
    EXPECT_TRUE(sheet.Faults().empty());
    sheet.Clear();
    sheet.AddColumn(column);
    EXPECT_EQ(dots().size(), 3u);
    sheet.Clear();
    sheet.SetDeadNozzle(5, 2, false);
    sheet.AddColumn(column);
    EXPECT_EQ(dots().size(), 4u);
}

// A long print: every dot kept in the order fired, listed and visited alike, and gone after Clear.
TEST(Sheet, ManyColumnsKeepEveryDotInFiringOrder)
{
    DecodeCase c{"", 1, false, 0, {}, {}, 0};
    CSimSheet sheet(DecodeGeometry(c));
    SimFiredColumn column;
    column.data = {0x05, 0x02}; // three dots a column
    const uint32_t columns = 5000;
    for (uint32_t i = 0; i < columns; ++i) {
        column.column = i;
        column.position = int64_t(i);
        sheet.AddColumn(column);
    }
    const std::vector<SimDot> dots = sheet.Dots();
    ASSERT_EQ(dots.size(), size_t(3 * columns));
    for (size_t i = 0; i < dots.size(); ++i)
        ASSERT_EQ(dots[i].column, uint32_t(i / 3)) << i;
    size_t visited = 0;
    bool same = true;
    sheet.ForEachDot([&](const SimDot& d) {
        same = same && visited < dots.size() && d.column == dots[visited].column && d.x == dots[visited].x &&
               d.nozzle == dots[visited].nozzle && d.channel == dots[visited].channel;
        ++visited;
    });
    EXPECT_EQ(visited, dots.size());
    EXPECT_TRUE(same);
    size_t onPlaneOne = 0;
    for (const SimDot& d : dots)
        onPlaneOne += d.plane == 1;
    EXPECT_EQ(sheet.Plane(1).size(), onPlaneOne);
    EXPECT_EQ(sheet.Planes().at(3).size(), dots.size() - onPlaneOne);

    sheet.Clear();
    EXPECT_TRUE(sheet.Dots().empty());
    sheet.AddColumn(column);
    ASSERT_EQ(sheet.Dots().size(), 3u);
    EXPECT_EQ(sheet.Dots()[0].column, columns - 1);

    // A second decode, shorter than the first but longer than one chunk, holds its own dots alone, in order.
    sheet.Clear();
    const uint32_t again = 1000;
    for (uint32_t i = 0; i < again; ++i) {
        column.column = i;
        sheet.AddColumn(column);
    }
    const std::vector<SimDot> second = sheet.Dots();
    ASSERT_EQ(second.size(), size_t(3 * again));
    for (size_t i = 0; i < second.size(); ++i)
        ASSERT_EQ(second[i].column, uint32_t(i / 3)) << i;
    visited = 0;
    sheet.ForEachDot([&](const SimDot&) { ++visited; });
    EXPECT_EQ(visited, second.size());
}

// The sheet keeps each column's bytes, not its dots: a later geometry or dead nozzle changes only the columns that
// come after it, as they changed only later dots when the dots were kept.
TEST(Sheet, ColumnsKeepTheGeometryAndNozzlesTheyFiredWith)
{
    DecodeCase c{"", 1, false, 0, {}, {}, 0};
    CSimSheet sheet(DecodeGeometry(c));
    SimFiredColumn column;
    column.data = {0x05, 0x06};
    sheet.AddColumn(column);
    const std::vector<SimDot> before = sheet.Dots();
    ASSERT_EQ(before.size(), 4u);

    SimSheetGeometry moved = DecodeGeometry(c);
    moved.engines[0][0].xOffset += 1000;
    sheet.SetGeometry(moved);
    sheet.SetDeadNozzle(5, 2);
    column.column = 1;
    sheet.AddColumn(column);
    const std::vector<SimDot> dots = sheet.Dots();
    ASSERT_EQ(dots.size(), 7u);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(dots[i].x, before[i].x) << i;
        EXPECT_EQ(dots[i].nozzle, before[i].nozzle) << i;
    }
    EXPECT_EQ(dots[4].x, before[0].x + 1000); // channel 5, row 0; its row 2 is dead now
    EXPECT_EQ(dots[4].nozzle, 0);
    EXPECT_EQ(dots[5].channel, 9);
    EXPECT_EQ(sheet.DotCount(), 7u);
    EXPECT_EQ(sheet.Geometries().size(), 2u);
    EXPECT_EQ(sheet.Geometry().engines[0][0].xOffset, moved.engines[0][0].xOffset);

    // Blank columns and columns of faults alone keep nothing, yet count as decoded.
    column.data = {0, 0};
    sheet.AddColumn(column);
    size_t kept = 0;
    sheet.ForEachColumn([&](const SimSheetColumn&) { ++kept; });
    EXPECT_EQ(kept, 2u);
    EXPECT_EQ(sheet.Columns(), 3u);
    sheet.Clear();
    EXPECT_EQ(sheet.DotCount(), 0u);
    EXPECT_EQ(sheet.Geometries().size(), 1u);
}

// A sheet too large to draw a pixel an asked pixel is drawn smaller, whole, with a band for its scale and legend;
// every dot still inks the picture where it lies.
TEST(Sheet, LargeSheetIsDrawnSmallerWithItsScaleAndLegend)
{
    DecodeCase c{"", 1, false, 0, {}, {}, 0};
    CSimSheet sheet(DecodeGeometry(c));
    SimFiredColumn column;
    column.data = {0x01, 0x00}; // channel 5 (plane 1), nozzle 0
    const int64_t far = 10 * kSimPngFullSide;
    for (const int64_t x : {int64_t(0), far}) {
        column.position = x;
        sheet.AddColumn(column);
    }
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "sim_sheet_large_png";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "large.png").string();
    ASSERT_TRUE(sheet.WritePng(path));
    png_image image{};
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadRgb(path, image, rgb));
    std::filesystem::remove_all(dir);
    // 81,921 counts across at one a pixel: 41 to a picture pixel brings them within the scaled side.
    const int64_t n = (far + kSimPngScaledSide) / kSimPngScaledSide;
    const uint32_t sheetWidth = uint32_t((far + 1 + n - 1) / n);
    EXPECT_LE(sheetWidth, uint32_t(kSimPngScaledSide));
    EXPECT_GT(image.width, sheetWidth);
    EXPECT_GT(image.height, 60u); // the band under the one line of dots
    // Both dots in magenta (plane 1) at the ends of the sheet's row, the first row after the margin.
    auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &rgb[(size_t(y) * image.width + x) * 3];
        return std::vector<uint8_t>(p, p + 3);
    };
    const std::vector<uint8_t> magenta{255, 0, 255};
    const uint32_t margin = 12;
    EXPECT_EQ(at(margin, margin), magenta);
    EXPECT_EQ(at(margin + sheetWidth - 1, margin), magenta);
    EXPECT_EQ(at(margin + sheetWidth / 2, margin), (std::vector<uint8_t>{255, 255, 255}));
    // The legend's swatch of plane 1 in the band: magenta below the sheet.
    size_t below = 0;
    for (uint32_t y = margin + 2; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            below += at(x, y) == magenta;
    EXPECT_GE(below, 14u * 14u);
}

// A sheet that keeps its columns in a file holds one chunk of them in memory however many it keeps, and gives back
// every dot, column and picture a sheet in memory gives: across chunks, geometries, dead nozzles, blank columns, the
// picture's threads and a second decode.
TEST(Sheet, ColumnsKeptInAFileReadBackAsTheyWouldFromMemory)
{
    // 512 data rows on each of two channels: 128 bytes a column, so that a few thousand columns fill chunks.
    DecodeCase c{"", 1, false, 0, {}, {}, 0};
    SimSheetGeometry g = DecodeGeometry(c);
    g.rows = 512;
    g.nozzlesPerLine = 512;
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "sim_sheet_in_file";
    std::filesystem::remove_all(dir);
    CSimSheet memory(g), file(g);
    ASSERT_TRUE(file.KeepColumnsInFile((dir / "columns").string()));
    auto add = [&](uint32_t from, uint32_t count) {
        SimFiredColumn column;
        column.data.assign(128, 0);
        for (uint32_t i = from; i < from + count; ++i) {
            std::fill(column.data.begin(), column.data.end(), 0);
            if (i % 7 != 3) { // every seventh column blank
                column.data[i % 64] = uint8_t(i | 1);
                column.data[64 + (i * 5) % 64] = uint8_t(i >> 3);
            }
            column.column = i;
            column.position = int64_t(i) * 3;
            column.feed = double(i / 1000) * 96;
            column.direction = i % 2 != 0;
            for (CSimSheet* sheet : {&memory, &file}) {
                if (i == from + count / 2) {
                    SimSheetGeometry moved = g;
                    moved.engines[0][1].xOffset += int64_t(i);
                    sheet->SetGeometry(moved);
                    sheet->SetDeadNozzle(9, int(i % 64));
                }
                sheet->AddColumn(column);
            }
        }
    };
    auto columnsOf = [](const CSimSheet& sheet) {
        std::vector<std::tuple<size_t, int, uint32_t, int64_t, double, bool, std::vector<uint8_t>>> out;
        sheet.ForEachColumn([&](const SimSheetColumn& k) {
            out.emplace_back(k.geometry, k.engine, k.column, k.position, k.feed, k.direction,
                             std::vector<uint8_t>(k.data, k.data + k.size));
        });
        return out;
    };
    auto same = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(file.DotCount(), memory.DotCount());
        EXPECT_EQ(file.Columns(), memory.Columns());
        EXPECT_EQ(file.KeptColumns(), memory.KeptColumns());
        const std::vector<SimDot> a = memory.Dots(), b = file.Dots();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(std::tie(a[i].x, a[i].y, a[i].plane, a[i].channel, a[i].nozzle, a[i].engine, a[i].column,
                                 a[i].value, a[i].direction) == std::tie(b[i].x, b[i].y, b[i].plane, b[i].channel,
                                                                         b[i].nozzle, b[i].engine, b[i].column,
                                                                         b[i].value, b[i].direction))
                << i;
        EXPECT_EQ(columnsOf(file), columnsOf(memory));
        for (const auto& [name, sheet] : {std::pair{"memory", &memory}, std::pair{"file", &file}}) {
            ASSERT_TRUE(sheet->WritePng((dir / (std::string(name) + ".png")).string()));
            ASSERT_TRUE(WriteSimSheetDots((dir / (std::string(name) + ".dots")).string(), *sheet));
        }
        for (const char* kind : {".png", ".dots"}) {
            std::ifstream m(dir / (std::string("memory") + kind), std::ios::binary);
            std::ifstream f(dir / (std::string("file") + kind), std::ios::binary);
            const std::string mb((std::istreambuf_iterator<char>(m)), {}), fb((std::istreambuf_iterator<char>(f)), {});
            EXPECT_FALSE(mb.empty()) << kind;
            EXPECT_TRUE(mb == fb) << kind;
        }
        // The file has no name: the folder stays empty.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "columns"));
    };

    // 36,000 columns of 158 bytes as kept, those that leave a dot: more than the largest chunk, 4 MB.
    add(0, 12000);
    same("first decode");
    EXPECT_LT(file.ColumnBytesInMemory(), memory.ColumnBytesInMemory());
    add(12000, 24000);
    EXPECT_GT(memory.ColumnBytesInMemory(), size_t(4) << 20);
    EXPECT_LE(file.ColumnBytesInMemory(), size_t(4) << 20);
    EXPECT_FALSE(file.KeepColumnsInFile((dir / "columns").string())); // only from the first column

    memory.Clear();
    file.Clear();
    add(5, 3000);
    same("after Clear");
    std::filesystem::remove_all(dir);
}

// ---- The ideal machine of a parameter block.

TEST(SheetGeometry, IdealMachineFollowsTheParameterBlock)
{
    auto param = std::make_unique<tag_PRINT_PARAM>();
    std::memset(param.get(), 0, sizeof(tag_PRINT_PARAM));
    tag_PRINT_PARAM& p = *param;
    for (auto& r : p.dwChannelMap)
        for (auto& c : r)
            for (auto& l : c)
                l = 0xFFFF;
    p.nDataLines = 16;
    p.nDataLineOffset = 2;
    p.nJetsPerGroup = 24;
    p.nSplitCount = 2;
    p.nColours = 2;
    p.nGroups = 1;
    p.nChannelCount = 8;
    p.nHeadGroups = 2; // channels 0..3 on engine 0, 4..7 on engine 1
    p.fYFeedScale = 2;
    p.bColourPlaneMap = 1;
    p.ColourPlane[0] = 3;
    p.ColourPlane[1] = 0;
    // Colour 0 on channels 6 and 1, colour 1 on 4 and 2; channel 0, 3, 5, 7 unused.
    p.dwChannelMap[0][0][0] = 6;
    p.dwChannelMap[0][0][1] = 1;
    p.dwChannelMap[1][0][0] = 4;
    p.dwChannelMap[1][0][1] = 2;
    p.nChannelXOffset[0][0][0][0] = 5;  // (2 + 5) / 4 = 1 column of 4 counts
    p.nChannelXOffset[0][0][1][0] = 1;  // (2 + 1) / 4 = 0
    p.nChannelXOffset[1][0][0][0] = -9; // negative: 0
    p.nChannelXOffset[1][0][1][0] = 14; // (2 + 14) / 4 = 4 columns
    p.nChannelXOffset[1][0][1][1] = 99; // the other direction does not place the head
    p.nHeadYOffset[1][0] = 72;

    struct Want
    {
        int engine, channel, colour, part, plane;
        int64_t x;
        double y;
    };
    const std::vector<Want> want = {
        {0, 1, 0, 1, 3, 0, 0}, {0, 2, 1, 1, 0, 16, 72}, {1, 4, 1, 0, 0, 0, 72}, {1, 6, 0, 0, 3, 4, 0}};
    for (uint32_t headType : {0u, 2u}) {
        for (uint32_t mounted : {0u, 1u}) {
            p.nHeadType = headType;
            p.bHeadsFlipped = mounted;
            const SimSheetGeometry g = SimSheetGeometryFromParam(p, 2, 4);
            SCOPED_TRACE(testing::Message() << "head type " << headType << " mounted " << mounted);
            EXPECT_EQ(g.rows, 16);
            EXPECT_EQ(g.leadingRows, 2);
            EXPECT_EQ(g.bitsPerDot, 2);
            EXPECT_EQ(g.lines, 2);
            EXPECT_EQ(g.nozzlesPerLine, 12);
            EXPECT_EQ(g.feedScale, 2.0);
            ASSERT_EQ(g.engines[0].size(), 2u);
            ASSERT_EQ(g.engines[1].size(), 2u);
            size_t next[2] = {0, 0};
            for (const Want& w : want) {
                const SimSheetChannel& ch = g.engines[w.engine][next[w.engine]++];
                EXPECT_EQ(ch.channel, w.channel);
                EXPECT_EQ(ch.colour, w.colour);
                EXPECT_EQ(ch.part, w.part);
                EXPECT_EQ(ch.plane, w.plane);
                EXPECT_EQ(ch.xOffset, w.x) << w.channel;
                EXPECT_EQ(ch.yOffset, w.y) << w.channel;
                // Heads mounted the other way round take their rows reversed; on parity-wired heads the odd
                // channels go the other way.
                const bool reversed = headType == 2 && (w.channel % 2) ? mounted != 0 : mounted == 0;
                EXPECT_EQ(ch.reversedRows, reversed) << w.channel;
            }
        }
    }
}

// ---- The machine: firing with the sheet attached.

class SheetMachine : public ::testing::Test
{
  protected:
    static constexpr int64_t kX = 79500000; // the carriage's start; the print encoder reads the same

    void SetUp() override
    {
        machine = std::make_unique<CSimMachine>(board);
        // One channel of 32 nozzles: a column is one 32-bit word.
        SimSheetGeometry g;
        g.rows = 32;
        g.nozzlesPerLine = 32;
        SimSheetChannel ch;
        ch.channel = 0;
        g.engines[0] = {ch};
        sheet = std::make_shared<CSimSheet>(g);
        machine->AttachSheet(sheet);
    }

    bool Write(uint16_t reg, uint32_t value)
    {
        uint8_t data[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        int32_t length = 4;
        return board->ControlTransfer(board->Enumerate().back().generation, UsbDirection::Out, 0xB5, 0, reg, data,
                                      length);
    }

    bool Read(uint16_t reg, uint32_t& value)
    {
        uint8_t reply[8] = {};
        int32_t length = 8;
        if (!board->ControlTransfer(board->Enumerate().back().generation, UsbDirection::In, 0xB3, 0, reg, reply,
                                    length))
            return false;
        value = uint32_t(reply[4]) | uint32_t(reply[5]) << 8 | uint32_t(reply[6]) << 16 | uint32_t(reply[7]) << 24;
        return true;
    }

    // Engine e armed for columns of columnBytes at address, from start at rate counts a column.
    void Arm(int e, uint32_t address, uint32_t columns, int64_t start, bool up, uint32_t rate, uint32_t columnBytes,
             uint32_t interval = 0)
    {
        const uint16_t base = uint16_t(32 + 8 * e);
        ASSERT_TRUE(Write(uint16_t(base + 2), address / 128));
        ASSERT_TRUE(Write(uint16_t(base + 3), columns));
        ASSERT_TRUE(Write(uint16_t(base + 4), uint32_t(start)));
        ASSERT_TRUE(Write(uint16_t(base + 6), interval));
        const uint32_t control = (columnBytes / 4) << 16 | (rate & 0x7F) << 8 | (up ? 8u : 0u);
        ASSERT_TRUE(Write(base, control));
        ASSERT_TRUE(Write(base, control | 4));
    }

    // Runs of the carriage (bit 0, direction bit 2) and the first feed (bit 4, direction bit 6) from one write.
    void Run(bool carriage, bool up, uint32_t speed, uint32_t pulses, bool feed = false, uint32_t feedSpeed = 0,
             uint32_t feedPulses = 0)
    {
        ASSERT_TRUE(Write(48, 0));
        ASSERT_TRUE(Write(49, speed));
        ASSERT_TRUE(Write(51, pulses));
        ASSERT_TRUE(Write(53, feedSpeed));
        ASSERT_TRUE(Write(55, feedPulses));
        uint32_t v = 0;
        if (carriage) v |= 1u | (up ? 4u : 0u);
        if (feed) v |= (1u << 4) | (1u << 6);
        ASSERT_TRUE(Write(48, v));
    }

    CVirtualClock clock;
    CClockScope scope{clock};
    std::shared_ptr<CSimBoard> board = std::make_shared<CSimBoard>();
    std::unique_ptr<CSimMachine> machine;
    std::shared_ptr<CSimSheet> sheet;
};

TEST_F(SheetMachine, SmallPassLandsOnTheSheetAndItsPictureIsWritten)
{
    // The media fed 96 counts, then a pass of four columns two counts apart.
    Run(false, false, 0, 0, true, 1000, 96);
    clock.Advance(200);
    board->SetImageMemory(0x1000, {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x04, 0, 0, 0, 0x81, 0, 0, 0});
    Arm(0, 0x1000, 4, kX + 10, true, 2, 4);
    Run(true, true, 1000, 100);
    clock.Advance(200);

    std::vector<std::tuple<int64_t, double>> got;
    machine->Update(); // the sheet holds what fired up to the machine's last look at the clock
    for (const SimDot& d : sheet->Dots())
        got.emplace_back(d.x, d.y);
    std::sort(got.begin(), got.end());
    const std::vector<std::tuple<int64_t, double>> want = {
        {kX + 10, 96}, {kX + 12, 96 + 48}, {kX + 14, 96 + 96}, {kX + 16, 96}, {kX + 16, 96 + 7 * 48}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(sheet->Faults().empty());

    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "sim_sheet_png";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "pass.png").string();
    SimPngOptions options;
    options.xPerPixel = 2;
    options.yPerPixel = 48;
    options.margin = 1;
    ASSERT_TRUE(sheet->WritePng(path, options));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 24u);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, bytes.begin()));
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    EXPECT_EQ(be32(16), 4u + 2); // columns at 10..16 counts: pixels 0..3, a margin either side
    EXPECT_EQ(be32(20), 8u + 2); // nozzles 0..7 one row each

    // Read back: the cyan dots (plane 0) at their pixels, everything else white.
    png_image image{};
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadRgb(path, image, rgb));
    std::vector<std::pair<uint32_t, uint32_t>> inked;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* px = &rgb[(y * image.width + x) * 3];
            if (px[0] == 255 && px[1] == 255 && px[2] == 255) continue;
            EXPECT_EQ(std::vector<uint8_t>(px, px + 3), (std::vector<uint8_t>{0, 255, 255})) << x << "," << y;
            inked.emplace_back(x, y);
        }
    const std::vector<std::pair<uint32_t, uint32_t>> wantInked = {{1, 1}, {4, 1}, {2, 2}, {3, 3}, {4, 8}};
    EXPECT_EQ(inked, wantInked);
    std::filesystem::remove_all(dir);

    EXPECT_FALSE(sheet->WritePng((dir / "missing" / "pass.png").string())); // no such folder
}

TEST_F(SheetMachine, ColumnsAndRunsRecordTheFeedAtTheirMoment)
{
    // Feed and carriage start together at 1,000 pulses a second; columns every 100 counts fire while the feed
    // still moves, and the machine is only looked at once, long after.
    Arm(0, 0x2000, 5, kX + 100, true, 100, 4);
    const uint64_t t0 = clock.NowMs();
    Run(true, true, 1000, 1000, true, 1000, 300);
    clock.Advance(2000);
    const std::vector<SimFiredColumn> fired = machine->FiredColumns(0);
    ASSERT_EQ(fired.size(), 5u);
    for (uint32_t j = 0; j < 5; ++j) {
        EXPECT_EQ(fired[j].timeMs, t0 + 100 * (j + 1)) << j;
        EXPECT_EQ(fired[j].feed, std::min(300.0, 100.0 * (j + 1))) << j;
    }
    // From a count noted before: the columns fired since, of all engines or of one.
    EXPECT_EQ(machine->FiredColumnCount(), 5u);
    const std::vector<SimFiredColumn> since = machine->FiredColumns(-1, 3);
    ASSERT_EQ(since.size(), 2u);
    EXPECT_EQ(since[0].timeMs, fired[3].timeMs);
    EXPECT_EQ(since[1].timeMs, fired[4].timeMs);
    EXPECT_EQ(machine->FiredColumns(0, 4).size(), 1u);
    EXPECT_TRUE(machine->FiredColumns(1, 0).empty());
    EXPECT_TRUE(machine->FiredColumns(-1, 9).empty());

    // A carriage run started while the feed still moves records what the feed had left then.
    Run(false, false, 0, 0, true, 1000, 300);
    clock.Advance(120);
    uint32_t v = 0;
    ASSERT_TRUE(Read(48, v));
    ASSERT_TRUE(Write(49, 1000));
    ASSERT_TRUE(Write(51, 10));
    ASSERT_TRUE(Write(48, v | 1u));
    const std::vector<SimAxisRunRecord> runs = machine->Runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().axis, 0);
    EXPECT_EQ(runs.back().feedRemaining, 180u);
}

struct OverspeedCase
{
    const char* name;
    uint32_t speed; // carriage pulses a second (one count a pulse)
    uint32_t rate;
    uint32_t interval; // register 38, in 10 ns
    uint32_t tooFast;  // columns recorded as too fast
};

class Overspeed : public SheetMachine, public ::testing::WithParamInterface<OverspeedCase>
{
};

TEST_P(Overspeed, ColumnsFasterThanTheFireIntervalAreRecorded)
{
    const OverspeedCase& c = GetParam();
    Arm(1, 0x3000, 4, kX + 10, true, c.rate, 4, c.interval);
    Run(true, true, c.speed, 400);
    clock.Advance(5000);
    EXPECT_EQ(machine->FiredColumns(1).size(), 4u);
    const std::vector<SimOverspeed> records = machine->Overspeeds();
    if (c.tooFast == 0) {
        EXPECT_TRUE(records.empty());
        return;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].engine, 1);
    EXPECT_EQ(records[0].firstColumn, 0u);
    EXPECT_EQ(records[0].columns, c.tooFast);
    EXPECT_EQ(records[0].allowedNs, uint64_t(c.interval) * 10);
    EXPECT_EQ(records[0].intervalNs, uint64_t(c.rate) * 1000000000ull / c.speed);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Overspeed,
                         ::testing::Values(
                             // 1,000 counts a second, one column a count: a column every 1 ms.
                             OverspeedCase{"FasterThanAllowed", 1000, 1, 200000, 4}, // 2 ms allowed
                             OverspeedCase{"ExactlyAllowed", 1000, 1, 100000, 0},    // 1 ms
                             OverspeedCase{"WiderRate", 1000, 3, 200000, 0},         // a column every 3 ms
                             OverspeedCase{"NoIntervalGiven", 100000, 1, 0, 0}),
                         [](const ::testing::TestParamInfo<OverspeedCase>& i) { return std::string(i.param.name); });

TEST_F(SheetMachine, LampsLightWhereTheCarriageCrossesTheirWindows)
{
    ASSERT_TRUE(Write(26, uint32_t(kX + 50))); // lamp 1 window given end first
    ASSERT_TRUE(Write(27, uint32_t(kX + 20)));
    ASSERT_TRUE(Write(28, 0)); // lamp 2: (0, 0) is no window
    ASSERT_TRUE(Write(29, 0));
    Run(true, true, 1000, 100); // door still off: no light
    clock.Advance(200);
    EXPECT_TRUE(machine->LampChanges().empty());

    ASSERT_TRUE(Write(0, 1u << 6));
    const uint64_t t0 = clock.NowMs();
    Run(true, false, 1000, 100); // back from +100 to 0
    clock.Advance(200);
    const uint64_t t1 = clock.NowMs();
    Run(true, true, 1000, 30); // up to +30 and stand in the window
    clock.Advance(200);

    struct Change
    {
        uint64_t timeMs;
        int lamp;
        bool on;
        int64_t at;
        bool operator==(const Change& o) const
        {
            return std::tie(timeMs, lamp, on, at) == std::tie(o.timeMs, o.lamp, o.on, o.at);
        }
    };
    std::vector<Change> got;
    for (const SimLampChange& c : machine->LampChanges())
        got.push_back({c.timeMs, c.lamp, c.on, c.printEncoder});
    const std::vector<Change> want = {
        {t0 + 50, 1, true, kX + 50}, {t0 + 81, 1, false, kX + 19}, {t1 + 20, 1, true, kX + 20}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(machine->LampOn(1));
    EXPECT_FALSE(machine->LampOn(2));

    ASSERT_TRUE(Write(0, 0)); // door off where it stands
    EXPECT_FALSE(machine->LampOn(1));
    ASSERT_EQ(machine->LampChanges().size(), 4u);
    EXPECT_FALSE(machine->LampChanges().back().on);
}

TEST_F(SheetMachine, ColumnsNotKeptStillReachTheSheet)
{
    machine->KeepFiredColumns(false);
    board->SetImageMemory(0x4000, {0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0});
    Arm(0, 0x4000, 3, kX + 5, true, 1, 4);
    Run(true, true, 1000, 50);
    clock.Advance(100);
    EXPECT_TRUE(machine->FiredColumns().empty());
    EXPECT_EQ(sheet->Dots().size(), 3u);
    uint32_t state = 0;
    ASSERT_TRUE(Read(33, state));
    EXPECT_EQ(state, 0x80000000u); // the pass ran to its end
}

struct KnobCase
{
    const char* name;
    std::function<void(CSimMachine&, CSimBoard&)> knob; // refuses two attempts
    uint16_t reg;
    bool write;
    uint32_t refused;                     // the value of a refused write
    std::pair<uint16_t, uint32_t> passes; // a write the knob lets through meanwhile
};

class Knobs : public SheetMachine, public ::testing::WithParamInterface<KnobCase>
{
};

TEST_P(Knobs, RefuseTheirAttemptsThenLetThrough)
{
    const KnobCase& c = GetParam();
    c.knob(*machine, *board);
    uint32_t v = 0;
    if (c.write) {
        EXPECT_TRUE(Write(c.passes.first, c.passes.second));
        const uint32_t before = board->Register(c.reg);
        for (int i = 0; i < 2; ++i)
            EXPECT_FALSE(Write(c.reg, c.refused)) << i;
        EXPECT_EQ(board->Register(c.reg), before); // a refused write changed nothing
        EXPECT_TRUE(Write(c.reg, c.refused));
        EXPECT_EQ(board->Register(c.reg), c.refused);
    } else {
        for (int i = 0; i < 2; ++i)
            EXPECT_FALSE(Read(c.reg, v)) << i;
        EXPECT_TRUE(Read(c.reg, v));
    }
    EXPECT_TRUE(Read(1, v)); // other registers were never refused
    EXPECT_TRUE(Write(20, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Knobs,
    ::testing::Values(
        // Engine 1's control register: a write that clears the run bit passes, one that sets it is refused.
        KnobCase{
            "PrintState", [](CSimMachine& m, CSimBoard&) { m.RefusePrintState(1, 2); }, 40, true, 0x0104, {40, 0x0100}},
        KnobCase{"EngineParameters",
                 [](CSimMachine& m, CSimBoard&) { m.RefuseEngineParameters(0, 2); },
                 34,
                 true,
                 0x20,
                 {35, 7}},
        KnobCase{"WritePointer", [](CSimMachine&, CSimBoard& b) { b.FailWritePointerReads(2); }, 136, false, 0, {}}),
    [](const ::testing::TestParamInfo<KnobCase>& i) { return std::string(i.param.name); });

TEST_F(SheetMachine, RefusedStartLeavesTheEngineIdleUntilLetThrough)
{
    board->SetImageMemory(0x5000, {0x01, 0, 0, 0, 0x01, 0, 0, 0});
    machine->RefusePrintState(0, 1);
    ASSERT_TRUE(Write(34, 0x5000 / 128));
    ASSERT_TRUE(Write(35, 2));
    ASSERT_TRUE(Write(36, uint32_t(kX + 5)));
    const uint32_t control = (1u << 16) | (1u << 8) | 8u; // one word a column, rate 1, up
    ASSERT_TRUE(Write(32, control));
    EXPECT_FALSE(Write(32, control | 4));
    EXPECT_TRUE(machine->Armings().empty());
    ASSERT_TRUE(Write(32, control | 4));
    ASSERT_EQ(machine->Armings().size(), 1u);
    Run(true, true, 1000, 20);
    clock.Advance(50);
    EXPECT_EQ(machine->FiredColumns(0).size(), 2u);
}

} // namespace
