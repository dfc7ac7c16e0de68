// Calibration adjust files printed end to end, continued: the banded colour-offset pattern, the step line pattern
// and the patterns on heads of two nozzle lines.
#include "jobdriver/e2e/pattern_print.h"

#include <gtest/gtest.h>

namespace {

using namespace adjust_print;

// ---- Banded colour-offset pattern: on a machine whose heads share one band along the feed, a reference half
// (the reference colour's cells) and a test half (each colour's cell), printed with no feed between them so that
// each colour's test scale lands beside the reference.

// The sheet of a banded colour-offset file of 2T lines on one band: the reference colour's plane from the first
// half and the test half's first line (the inclusive end of its range), every other colour's from the second.
FilePlanes BandedSheet(const FilePlanes& file)
{
    const int T = file.height / 2;
    FilePlanes out = file;
    out.height = T;
    for (size_t plane = 0; plane < out.planes.size(); ++plane) {
        const auto from = file.planes[plane].begin() + long(plane == 0 ? 0 : T) * file.width;
        out.planes[plane] = std::vector<uint8_t>(from, from + long(T) * file.width);
    }
    for (int col = 0; col < file.width; ++col)
        out.planes[0][size_t(col)] |= file.At(0, T, col);
    return out;
}

class BandedColourOffsetPrint : public ::testing::TestWithParam<int>
{
};

// The section file gives the reference colour lines 0 to T of the 2T and the others T to 2T, the ranges
// inclusive, so the reference colour also prints the test half's first line (its own test cell's) over the
// band's first line; the step rate 0 keeps both halves on the same band; the one direction the file names.
TEST_P(BandedColourOffsetPrint, PrintsBothHalvesOverOneBandInTheFilesDirection)
{
    const int reverse = GetParam();
    CPatternPrint print({8, reverse, 0, 0, kFlagsColourOffset, 1});
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    const int T = 48;
    ASSERT_EQ(print.Image().lines, 2 * T);
    ASSERT_EQ(print.Image().planes, 4);
    SheetComparison cmp;
    ASSERT_TRUE(print.Compare(cmp, error, -1, 0, 0, BandedSheet)) << error;
    EXPECT_TRUE(print.Printer().Sheet().Faults().empty());
    EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
    EXPECT_EQ(cmp.printed[0], reverse == 0);
    EXPECT_EQ(cmp.printed[1], reverse != 0);
}

TEST(AdjustPrint, BandedColourOffsetReadsEachColoursShift)
{
    CPatternPrint print({8, 0, 0, 0, kFlagsColourOffset, 1});
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    SheetComparison cmp;
    ASSERT_TRUE(print.Compare(cmp, error, -1, 0, 0, BandedSheet)) << error;
    ASSERT_TRUE(cmp.Equal()) << cmp.Summary();
    const int xStep = int(print.Settings().xStep);
    const double pitch = print.Settings().linePitch;
    const double y0 = cmp.y0;
    const CDecodedSheet& ideal = print.Decode(nullptr);
    for (int colour = 1; colour < 4; ++colour)
        EXPECT_EQ(ReadBandedColourOffset(ideal, colour, xStep, y0, pitch), 0) << "colour " << colour;
    struct Shift
    {
        int colour;
        int columns;
    };
    for (const Shift s : {Shift{2, 3}, Shift{3, -2}}) {
        const CDecodedSheet& sheet =
            print.Decode([&](SimSheetGeometry& g) { ShiftColour(g, s.colour, int64_t(s.columns) * xStep, 0); });
        for (int colour = 1; colour < 4; ++colour)
            EXPECT_EQ(ReadBandedColourOffset(sheet, colour, xStep, y0, pitch), colour == s.colour ? s.columns : 0)
                << "colour " << s.colour << " shifted " << s.columns << ", read colour " << colour;
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, BandedColourOffsetPrint, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param ? "Reverse" : "Forward"; });

// ---- Step line pattern (one pass): bars on every 48th row of the first pass from row 288, and in the second
// pass, over the upper half, bars i = -9..9 each i rows lower; the main program's fixed feed between the two
// passes (its rows less four bar periods) puts bar 0 of the second pass on a bar of the first, and a feed e rows
// short puts bar e there.

TEST(AdjustPrint, StepLineReadsTheFeedError)
{
    MachineProfile profile = PatternProfile();
    profile.jets = 384;
    profile.dataLines = 384;
    const int J = 384;
    const int rows = J - 4 * 48;
    CPatternPrint print({2, 0, 0, 1, kFlagsStepLine, 1, -1, uint32_t(rows * 48), 1}, profile);
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    ASSERT_EQ(print.Image().lines, 2 * J);
    const double pitch = print.Settings().linePitch;
    const int xStep = int(print.Settings().xStep);
    const CDecodedSheet& sheet = print.Decode(nullptr);
    EXPECT_TRUE(sheet.Faults().empty());
    std::set<int64_t> feeds;
    for (const SimDot& d : sheet.Dots())
        feeds.insert(PassFeed(d, pitch));
    ASSERT_EQ(feeds.size(), 2u);
    const std::vector<int64_t> feed(feeds.begin(), feeds.end());
    EXPECT_EQ(feed[1] - feed[0], int64_t(rows * 48));
    for (int k = 0; k < 2; ++k) {
        SheetComparison cmp;
        ASSERT_TRUE(print.Compare(cmp, error, 0, k * J, J, nullptr, [&](const SimDot& d) {
            return PassFeed(d, pitch) == feed[size_t(k)];
        })) << error;
        EXPECT_TRUE(cmp.Equal()) << "pass " << k << ": " << cmp.Summary();
    }
    EXPECT_EQ(ReadStepLine(print.Decode(nullptr), xStep, pitch, J - 96), 0);
    // The feed counts read as a longer or shorter travel: the second pass e rows farther or nearer.
    for (const int e : {2, -3}) {
        const CDecodedSheet& off = print.Decode([&](SimSheetGeometry& g) { g.feedScale *= double(rows) / (rows + e); });
        EXPECT_EQ(ReadStepLine(off, xStep, pitch, J - 96), -e) << "feed " << e << " rows off";
    }
}

// On heads of two nozzle lines the colour-offset file shares each head between its lines: the reference colour's
// first line prints the reference, its second line the first column's test scale (the file's last plane) over
// the lower cell, and each colour's line s only its cell s (rows 24 s to 24 s + 24); in one pass nozzle n prints
// line n, on nozzle line n mod 2. The mark that lines up in the first column reads the reference colour's second
// line against its first.
TEST(AdjustPrint, ColourOffsetOnTwoLineHeadsPrintsEachCellWithItsLine)
{
    const MachineProfile profile = WithCalibrationTable(*FindMachineProfile("S-small"));
    CPatternPrint print({3, 0, 0, 0, kFlagsColourOffset, 1}, profile);
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    ASSERT_EQ(print.Image().planes, 5);
    ASSERT_EQ(print.Image().lines, 48);
    const int h = 24;
    auto sheetOf = [&](const FilePlanes& file) {
        FilePlanes out = file;
        out.planes.resize(4);
        for (int plane = 0; plane < 4; ++plane)
            for (int line = 0; line < file.height; ++line) {
                const int part = line % 2;
                const bool inCell = line >= part * h && line <= (part + 1) * h;
                const int from = plane == 0 && part == 1 ? 4 : plane;
                const bool printed = plane == 0 ? (part == 0 || inCell) : inCell;
                for (int col = 0; col < file.width; ++col)
                    out.planes[size_t(plane)][size_t(line) * size_t(file.width) + size_t(col)] =
                        printed ? file.At(from, line, col) : uint8_t(0);
            }
        return out;
    };
    SheetComparison cmp;
    ASSERT_TRUE(print.Compare(cmp, error, -1, 0, 0, sheetOf)) << error;
    EXPECT_TRUE(print.Printer().Sheet().Faults().empty());
    EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
    // Each dot from the nozzle line its line of the file names.
    int wrongPart = 0;
    for (const SimDot& d : print.Printer().Sheet().Dots()) {
        const int line = int(std::lround((d.y - cmp.y0) / print.Settings().linePitch));
        if (d.nozzle % 2 != line % 2) ++wrongPart;
    }
    EXPECT_EQ(wrongPart, 0);
}

// On heads of two nozzle lines the bidirectional file names only each colour's first line: both halves print
// from it alone (nozzle line 0 printing the even lines of the band), the second line stays dry.
TEST(AdjustPrint, BidirectionalOnTwoLineHeadsPrintsFromTheFirstLineOnly)
{
    const MachineProfile profile = WithCalibrationTable(*FindMachineProfile("S-small"));
    CPatternPrint print({4, 0, 2, 0, kFlagsBidir, 1}, profile);
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    const int h = print.Image().lines / 2;
    ASSERT_EQ(h, 48);
    auto evenLines = [](const FilePlanes& file) {
        FilePlanes out = file;
        for (std::vector<uint8_t>& plane : out.planes)
            for (int line = 1; line < file.height; line += 2)
                std::fill_n(plane.begin() + long(line) * file.width, file.width, uint8_t(0));
        return out;
    };
    SheetComparison forward, backward;
    ASSERT_TRUE(print.Compare(forward, error, 0, 0, h, evenLines)) << error;
    ASSERT_TRUE(print.Compare(backward, error, 1, h, h, evenLines)) << error;
    EXPECT_TRUE(print.Printer().Sheet().Faults().empty());
    EXPECT_TRUE(forward.Equal()) << forward.Summary();
    EXPECT_TRUE(backward.Equal()) << backward.Summary();
    int secondLine = 0;
    for (const SimDot& d : print.Printer().Sheet().Dots())
        secondLine += d.nozzle % 2;
    EXPECT_EQ(secondLine, 0);
}

} // namespace
