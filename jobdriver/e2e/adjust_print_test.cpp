// Calibration adjust files printed end to end: each family's file written by the pattern generator for a small
// machine, printed as the main program prints it (the task flag words of its calibration prints, head-area
// control from the section file) on the simulated printer, and read back from the sheet. The file's dots must be
// on the sheet, each band printed in the direction and by the nozzle lines its section file gives; on the ideal
// machine, calibrated with its own bidirectional pattern, the colour verniers and the bidirectional one read zero,
// and on a machine set apart by a known error the mark that lines up reads that error.
#include "jobdriver/e2e/pattern_print.h"

#include <gtest/gtest.h>

namespace {

using namespace adjust_print;

// ---- Bidirectional pattern: the first half printed forward with marks every 200 columns, the second half
// backward with marks every 199 columns, mark 0 of both at column 1050; the mark that lines up is the return
// direction's offset in columns.

TEST(AdjustPrint, BidirectionalPrintsEachHalfInItsDirectionAndReadsTheReturnOffset)
{
    CPatternPrint print({4, 0, 1, 0, kFlagsBidir, 1});
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    const int h = print.Image().lines / 2;
    ASSERT_EQ(h, 48);

    // No feed between the halves (the section file's step): the backward half lands over the forward one. Each
    // direction's dots are its half of the file, every pixel once, nothing else.
    SheetComparison forward, backward;
    ASSERT_TRUE(print.Compare(forward, error, 0, 0, h)) << error;
    ASSERT_TRUE(print.Compare(backward, error, 1, h, h)) << error;
    EXPECT_TRUE(print.Printer().Sheet().Faults().empty());
    EXPECT_TRUE(forward.Equal()) << forward.Summary();
    EXPECT_TRUE(backward.Equal()) << backward.Summary();
    EXPECT_EQ(forward.y0, backward.y0);
    const double pitch = print.Settings().linePitch;
    // The machine calibrated with this pattern: both halves on the same origin, and the vernier reads 0.
    const double registration = (backward.x0[1] - forward.x0[0]) / print.Settings().xStep;
    EXPECT_EQ(registration, 0);
    const int base = int(std::lround(registration));
    const int xStep = int(print.Settings().xStep);
    EXPECT_EQ(ReadBidir(print.Decode(nullptr), xStep, pitch), base);
    for (const int k : {3, -2}) {
        const CDecodedSheet& sheet = print.Decode([&](SimSheetGeometry& g) { g.backShift = int64_t(k) * xStep; });
        EXPECT_EQ(ReadBidir(sheet, xStep, pitch), base + k) << "return passes " << k << " columns apart";
    }
}

// ---- Colour-offset pattern: the reference colour's marks every 160 columns in every colour's column of the
// sheet, the colour under test's marks every 159 columns in its own column; the mark that lines up is the colour's
// X offset against the reference.

// The file printed forward, or (reverse) backward with its numbers the other way round: a colour whose heads
// stand k columns farther reads k forward and -k backward, the sign its offset of that direction takes.
class ColourOffsetPrint : public ::testing::TestWithParam<int>
{
};

TEST_P(ColourOffsetPrint, ReadsEachColoursShiftInTheFilesDirection)
{
    const int reverse = GetParam();
    CPatternPrint print({3, reverse, 0, 0, kFlagsColourOffset, 1});
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    ASSERT_EQ(print.Image().planes, 5);

    SheetComparison cmp;
    ASSERT_TRUE(print.Compare(cmp, error)) << error;
    EXPECT_TRUE(print.Printer().Sheet().Faults().empty());
    EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
    // The section file's one direction.
    EXPECT_EQ(cmp.printed[0], reverse == 0);
    EXPECT_EQ(cmp.printed[1], reverse != 0);

    const int xStep = int(print.Settings().xStep);
    const double pitch = print.Settings().linePitch;
    const int sign = reverse ? -1 : 1;
    auto label = [&](const std::optional<int>& mark) { return mark ? std::optional<int>(sign * *mark) : mark; };
    const CDecodedSheet& ideal = print.Decode(nullptr);
    for (int colour = 1; colour < 4; ++colour)
        EXPECT_EQ(label(ReadColourOffset(ideal, colour, xStep, pitch)), 0) << "colour " << colour;
    struct Shift
    {
        int colour;
        int columns;
    };
    for (const Shift s : {Shift{1, 2}, Shift{3, -4}}) {
        const CDecodedSheet& sheet =
            print.Decode([&](SimSheetGeometry& g) { ShiftColour(g, s.colour, int64_t(s.columns) * xStep, 0); });
        for (int colour = 1; colour < 4; ++colour)
            EXPECT_EQ(label(ReadColourOffset(sheet, colour, xStep, pitch)), colour == s.colour ? sign * s.columns : 0)
                << "colour " << s.colour << " shifted " << s.columns << ", read colour " << colour;
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, ColourOffsetPrint, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param ? "Reverse" : "Forward"; });

// ---- Head Y-offset pattern: a reference row (colour 0) over eleven bars of each colour, bar i one image line
// lower than bar i - 1; the bar that lines up with the reference reads the colour's Y offset (label -i / k nozzle
// rows, k image lines a nozzle row).

TEST(AdjustPrint, HeadYOffsetReadsEachColoursFeedOffset)
{
    // Twice the heads' Y resolution: two passes a swath, as the main program prints it.
    CPatternPrint print({5, 0, 0, 0, kFlagsHeadYOffset, 2, -1});
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    ASSERT_EQ(print.Image().yDpi, 720);

    // The pattern prints at half the calibration resolution (X halved above 400 dpi): two native dots a column.
    // The machine's stored bidirectional offset was read at the native dot (the offset is one value for every
    // resolution); the return passes of the wider columns still stand on the forward passes' places. Each
    // direction's dots are held against the file on their own as well.
    SheetComparison cmp;
    ASSERT_TRUE(print.Compare(cmp, error)) << error;
    EXPECT_TRUE(print.Printer().Sheet().Faults().empty());
    const int xStep = int(print.Settings().xStep);
    ASSERT_EQ(xStep, 8);
    EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
    EXPECT_EQ(cmp.DirectionOffset(1) - cmp.DirectionOffset(0), 0) << cmp.Summary();
    {
        const int multiple = int(print.Printer().Param().fXDpi / print.Printer().Param().fCalibDpi + 0.1f);
        EXPECT_EQ(std::abs(print.Printer().Param().nBidirOffset0[print.Printer().Param().nSpeedLevel]), multiple);
        const double back = cmp.DirectionOffset(1) - cmp.DirectionOffset(0);
        // The dots of each direction against the one origin moved by that direction's residual.
        SheetComparison forward, backward;
        ASSERT_TRUE(print.Compare(forward, error, -1, 0, 0, nullptr, [](const SimDot& d) { return !d.direction; }))
            << error;
        ASSERT_TRUE(print.Compare(backward, error, -1, 0, 0, nullptr, [](const SimDot& d) { return d.direction; }))
            << error;
        EXPECT_EQ(forward.Count(SheetProblemKind::Misplaced) + forward.Count(SheetProblemKind::Extra) +
                      forward.Count(SheetProblemKind::WrongValue) + forward.Count(SheetProblemKind::Doubled),
                  0)
            << forward.Summary();
        EXPECT_EQ(backward.Count(SheetProblemKind::Misplaced) + backward.Count(SheetProblemKind::Extra) +
                      backward.Count(SheetProblemKind::WrongValue) + backward.Count(SheetProblemKind::Doubled),
                  0)
            << backward.Summary();
        EXPECT_EQ(forward.hitOnce + backward.hitOnce, cmp.fileDots);
        EXPECT_EQ(backward.origin - forward.origin, back);
    }

    const double pitch = print.Settings().linePitch;
    const CDecodedSheet& ideal = print.Decode(nullptr);
    for (int colour = 1; colour < 4; ++colour)
        EXPECT_EQ(ReadHeadYOffset(ideal, colour, xStep, pitch), 0) << "colour " << colour;
    // A colour's heads one and two nozzle rows (48 feed units each) farther along the feed: the bars two and four
    // lines higher line up, labelled 1.00 and 2.00 (the other way for a head set back).
    struct Shift
    {
        int colour;
        int rows;
    };
    for (const Shift s : {Shift{2, 1}, Shift{1, -2}}) {
        const CDecodedSheet& sheet =
            print.Decode([&](SimSheetGeometry& g) { ShiftColour(g, s.colour, 0, 48.0 * s.rows); });
        for (int colour = 1; colour < 4; ++colour) {
            const std::optional<int> mark = ReadHeadYOffset(sheet, colour, xStep, pitch);
            ASSERT_TRUE(mark.has_value()) << "colour " << colour;
            EXPECT_EQ(-*mark / 2.0, colour == s.colour ? s.rows : 0)
                << "colour " << s.colour << " shifted " << s.rows << " rows, read colour " << colour;
        }
    }
}

// ---- Vertical step pattern: blocks of one pass each, the feed between passes the section file's step rate of
// the nozzle rows, so that the lower end of one pass and the upper end of the next stand side by side.

class VerticalStepPrint : public ::testing::TestWithParam<int>
{
};

// Each pass prints its block of the file (the nozzle rows' lines) in the direction the section file gives the
// block's first line, and each feed is the step rate times the rows.
TEST_P(VerticalStepPrint, PrintsEachBlockWithOnePassAtTheSectionFilesStep)
{
    const int direction = GetParam();
    CPatternPrint print({1, direction, 0, 0, kFlagsVerticalStep, 1});
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    const int J = 48;
    const int blocks = direction < 0 ? 4 : 2;
    ASSERT_EQ(print.Image().lines, blocks * J);
    const std::string ini = print.SectionFile();
    ASSERT_NE(ini.find("{RATE}=0.91"), std::string::npos) << ini;

    const double pitch = print.Settings().linePitch; // one pass: a nozzle row a line
    const CDecodedSheet& sheet = print.Decode(nullptr);
    EXPECT_TRUE(sheet.Faults().empty());
    std::set<int64_t> feeds;
    for (const SimDot& d : sheet.Dots())
        feeds.insert(PassFeed(d, pitch));
    ASSERT_EQ(int(feeds.size()), blocks);
    const std::vector<int64_t> feed(feeds.begin(), feeds.end());
    for (int k = 0; k < blocks; ++k) {
        // A pass prints in the direction of its block's first line: with both directions the first two blocks
        // forward, the other two backward.
        const int expected = direction >= 0 ? direction : (k < 2 ? 0 : 1);
        SheetComparison cmp;
        ASSERT_TRUE(print.Compare(cmp, error, expected, k * J, J, nullptr, [&](const SimDot& d) {
            return PassFeed(d, pitch) == feed[size_t(k)];
        })) << error;
        EXPECT_TRUE(cmp.Equal()) << "block " << k << ": " << cmp.Summary();
        if (k > 0) { // 0.91 of the 48 rows, in whole feed units
            EXPECT_EQ(feed[size_t(k)] - feed[size_t(k - 1)], int64_t(0.91 * J * pitch)) << "block " << k;
        }
    }
}

// Each direction's lower block and the upper block of the pass after it: on the ideal machine every colour's
// scales line up at 0; a feed decoded long or short moves the upper scale along the feed by the error (the rows
// between the two scales) and leaves the mark that lines up at 0.
TEST_P(VerticalStepPrint, ScalesOfSuccessivePassesLineUpAtZeroWhateverTheFeed)
{
    const int direction = GetParam();
    CPatternPrint print({1, direction, 0, 0, kFlagsVerticalStep, 1});
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    const int J = 48;
    const int blocks = direction < 0 ? 4 : 2;
    const double pitch = print.Settings().linePitch;
    const int xStep = int(print.Settings().xStep);
    const int colours = print.Printer().Profile().colours;
    // The rows from the lower scale's last (J - 5) to the upper scale's first (4) of the pass after it.
    auto gapRows = [&](const CDecodedSheet& sheet, int plane, int64_t lowerFeed, int64_t upperFeed) {
        const VerticalStepScales marks = VerticalStepMarks(sheet, plane, lowerFeed, upperFeed, J, xStep, pitch);
        double bottom = -1e300, top = 1e300;
        for (const SimDot& d : sheet.Plane(plane)) {
            if (marks.lower(d)) bottom = std::max(bottom, d.y);
            if (marks.upper(d)) top = std::min(top, d.y);
        }
        return (top - bottom) / pitch;
    };
    const CDecodedSheet& ideal = print.Decode(nullptr);
    const std::vector<int64_t> feed = PassFeeds(ideal, pitch);
    ASSERT_EQ(int(feed.size()), blocks);
    const double idealGap = gapRows(ideal, 0, feed[0], feed[1]);
    EXPECT_NEAR(idealGap, double(feed[1] - feed[0]) / pitch + 4 - (J - 5), 1e-6);
    for (int plane = 0; plane < colours; ++plane)
        for (int k = 0; k < blocks; k += 2)
            EXPECT_EQ(ReadVerticalStep(ideal, plane, feed[size_t(k)], feed[size_t(k + 1)], J, xStep, pitch), 0)
                << "colour " << plane << ", passes " << k << " and " << k + 1;

    for (const int e : {1, -2}) {
        const double travel = double(feed[1] - feed[0]);
        const CDecodedSheet& off =
            print.Decode([&](SimSheetGeometry& g) { g.feedScale *= travel / (travel + e * pitch); });
        const std::vector<int64_t> f = PassFeeds(off, pitch);
        ASSERT_EQ(int(f.size()), blocks) << "feed " << e << " rows off";
        EXPECT_NEAR(gapRows(off, 0, f[0], f[1]) - idealGap, e, 1e-6) << "feed " << e << " rows off";
        for (int k = 0; k < blocks; k += 2)
            EXPECT_EQ(ReadVerticalStep(off, 0, f[size_t(k)], f[size_t(k + 1)], J, xStep, pitch), 0)
                << "feed " << e << " rows off, passes " << k << " and " << k + 1;
    }
}

// The scale's sign: with the return passes k columns farther to the right, each direction's own pair still lines
// up at 0, a backward upper scale over a forward lower one at -k and a forward upper one over a backward lower one
// at k, on top of the registration of the calibrated machine, none (the lower scales of the two
// directions, the same canvas, set that many columns apart).
TEST(AdjustPrint, VerticalStepScaleReadsTheLaterPassSidewaysWithItsSign)
{
    CPatternPrint print({1, -1, 0, 0, kFlagsVerticalStep, 1});
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    const int J = 48;
    const double pitch = print.Settings().linePitch;
    const int xStep = int(print.Settings().xStep);
    // Passes 0 and 1 forward, 2 and 3 backward; the lower blocks are passes 0 and 2, the upper ones 1 and 3.
    const CDecodedSheet& ideal = print.Decode(nullptr);
    std::vector<int64_t> feed = PassFeeds(ideal, pitch);
    ASSERT_EQ(feed.size(), 4u);
    const std::optional<int64_t> forward =
        LeftmostX(ideal.Plane(0), VerticalStepMarks(ideal, 0, feed[0], feed[1], J, xStep, pitch).lower);
    const std::optional<int64_t> backward =
        LeftmostX(ideal.Plane(0), VerticalStepMarks(ideal, 0, feed[2], feed[3], J, xStep, pitch).lower);
    ASSERT_TRUE(forward && backward);
    ASSERT_EQ((*backward - *forward) % xStep, 0);
    const int registration = int((*backward - *forward) / xStep);
    EXPECT_EQ(registration, 0);
    struct Pair
    {
        int lower, upper, sign;
    };
    for (const int k : {0, 3, -2}) {
        const CDecodedSheet& sheet = print.Decode([&](SimSheetGeometry& g) { g.backShift = int64_t(k) * xStep; });
        feed = PassFeeds(sheet, pitch);
        ASSERT_EQ(feed.size(), 4u);
        for (const Pair p : {Pair{0, 1, 0}, Pair{2, 3, 0}, Pair{0, 3, -1}, Pair{2, 1, 1}})
            EXPECT_EQ(ReadVerticalStep(sheet, 0, feed[size_t(p.lower)], feed[size_t(p.upper)], J, xStep, pitch),
                      p.sign * (registration + k))
                << "return passes " << k << " columns apart, lower pass " << p.lower << ", upper pass " << p.upper;
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, VerticalStepPrint, ::testing::Values(0, -1),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param < 0 ? "Both" : "Forward"; });

} // namespace
