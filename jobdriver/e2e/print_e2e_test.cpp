// Print files printed end to end: written as the RIP writes them, read by the image data source, prepared by the
// pass processor and printed by the driver on the simulated printer of a machine profile, under the virtual
// clock. The printed sheet must equal the file dot for dot: every pixel printed once with its value, nothing else.
#include "jobdriver/e2e/e2e_files.h"
#include "jobdriver/results.h"
#include "jobdriver/testing/kit_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// What happens to the job on its way, at the progress event of one pass (the pass is fed, not yet printed).
enum class Disturbance {
    None,
    StopAndResume, // the operator stops; the job is started again from the pass and step it stored
    BoardLost,     // the board leaves the bus for 2 s; the main program reconnects it
    WriteStall,    // the next image write moves nothing until its time-out
    RefusedStart,  // the board refuses the control write that starts the print engines, once
};

struct PrintCase
{
    const char* name;
    const char* profile;
    FileShape file;
    KitFileJob job;
    Disturbance disturbance = Disturbance::None;
    int atPass = 0;
};

KitFileJob Job(int passes, int direction, int featherType = 0, bool halveX = false, bool trim = false)
{
    KitFileJob j;
    j.passes = passes;
    j.direction = direction;
    j.featherType = featherType;
    j.feather = featherType > 0;
    j.halveX = halveX;
    j.trim = trim;
    return j;
}

// The task's feathering asked for without a print mode: the machine's default feathering applies.
KitFileJob FeatheredWithoutPrintMode(KitFileJob j)
{
    j.feather = true;
    j.printMode = false;
    return j;
}

// The task's mirror setting: the image printed turned across X.
KitFileJob Mirrored(KitFileJob j)
{
    j.mirror = true;
    return j;
}

// A print mode that moves the media in whole image lines (its micro option off).
KitFileJob WholeLines(KitFileJob j)
{
    j.wholeLines = true;
    return j;
}

// The task's X stretch: the image printed that many times as wide.
KitFileJob StretchedX(KitFileJob j, float stretchX)
{
    j.stretchX = stretchX;
    return j;
}

// Each case is a machine and a job the sheet must come out of equal to the file. The images have the resolution
// the passes print at (the heads' times the pass count along, the encoder's across), so that a pixel is a dot.
const PrintCase kCases[] = {
    // One colour, one pass, one direction.
    {"OneColourOnePass", "S-small", {40, 24, 1, 1, 720, 360}, Job(1, 0)},
    // Four colours on heads of two nozzle lines, 2 bits a dot, four passes in both directions, plain and
    // feathered.
    {"FourColoursBothWays", "S-small", {40, 40, 4, 2, 720, 1440}, Job(4, -1)},
    {"FourColoursFeatheredBothWays", "S-small", {40, 40, 4, 2, 720, 1440}, Job(4, -1, 3)},
    // The feather flag on a task without a print mode, with one pass and with four.
    {"FeatherFlagNoPrintModeOnePass", "S-small", {40, 24, 1, 1, 720, 360}, FeatheredWithoutPrintMode(Job(1, 0))},
    {"FeatherFlagNoPrintModeBothWays", "S-small", {40, 40, 4, 2, 720, 1440}, FeatheredWithoutPrintMode(Job(4, -1))},
    // Eight rows of four-line heads on the flatbed.
    {"FlatbedEightRows", "M-small", {40, 60, 8, 2, 600, 2400}, Job(4, -1)},
    // Heights whose last lines the passes of their residue class end just short of, unless the job takes one
    // pass more: the last line at 2 passes, the last lines of the flatbed's eight rows at 4.
    {"LastLineAtTwoPasses", "S-small", {40, 49, 1, 1, 720, 720}, Job(2, -1)},
    {"FlatbedLastLines", "M-small", {40, 98, 8, 2, 600, 2400}, Job(4, -1)},
    // Two head groups of joined stacked heads, passes trimmed to their data; an engine's column is 192 bytes.
    {"TwoHeadGroupsTrimmed", "L-small", {40, 60, 4, 2, 720, 2400}, Job(4, -1, 0, false, true)},
    // The X resolution halved: two column phases, each line printing the columns of its own parity.
    {"HalvedXTwoPhases", "S-small", {40, 24, 4, 2, 720, 720}, Job(2, 0, 0, true)},
    // The same in both directions: the passes printed right to left (their columns taken in mirrored order) in
    // register with those printed left to right.
    {"HalvedXBothWays", "S-small", {40, 24, 4, 2, 720, 720}, Job(2, -1, 0, true)},
    // The image turned across X: both column phases in one direction, and both directions.
    {"HalvedXMirroredTwoPhases", "S-small", {40, 24, 4, 2, 720, 720}, Mirrored(Job(2, 0, 0, true))},
    {"HalvedXMirroredBothWays", "S-small", {40, 24, 4, 2, 720, 720}, Mirrored(Job(2, -1, 0, true))},
    {"FlatbedHalvedXBothWays", "M-small", {40, 60, 8, 2, 600, 2400}, Job(4, -1, 0, true)},
    // More passes than the file's lines need, the media moved in whole image lines: the print lines of an image
    // line (of one column phase) land on one place and share its dots, each printed once. Two, three and four
    // print lines a line, and two a column phase with the X resolution halved.
    {"WholeLinesTwoPrintLinesALine", "S-small", {40, 24, 4, 2, 720, 720}, WholeLines(Job(4, -1))},
    {"WholeLinesThreePrintLinesALine", "S-small", {40, 24, 4, 2, 720, 360}, WholeLines(Job(3, -1))},
    {"WholeLinesFourPrintLinesALine", "S-small", {40, 24, 4, 2, 720, 720}, WholeLines(Job(8, -1))},
    {"WholeLinesHalvedXTwoPrintLinesAPhase", "S-small", {40, 24, 4, 2, 720, 720}, WholeLines(Job(8, -1, 0, true))},
    // The X resolution halved on two print lines an image line (four passes of a file of twice the heads' Y
    // resolution): each line's even columns on its first print line, its odd ones on its second, plain and
    // mirrored, an even and an odd width.
    {"HalvedXTwoPrintLinesALine", "S-small", {40, 24, 4, 2, 1440, 720}, Job(4, -1, 0, true)},
    {"HalvedXTwoPrintLinesALineMirroredOddWidth", "S-small", {41, 24, 4, 2, 1440, 720}, Mirrored(Job(4, -1, 0, true))},
    // An odd width halved, its passes trimmed to their data columns, in each direction and mirrored.
    {"HalvedXOddWidthTrimmedDirection0", "S-small", {41, 40, 4, 2, 720, 720}, Job(2, 0, 0, true, true)},
    {"HalvedXOddWidthTrimmedDirection1", "S-small", {41, 40, 4, 2, 720, 720}, Job(2, 1, 0, true, true)},
    {"HalvedXOddWidthTrimmedMirrored", "S-small", {41, 40, 4, 2, 720, 720}, Mirrored(Job(2, 0, 0, true, true))},
    // Files at other X resolutions than the heads': a column every 8 counts (half the heads' resolution, also
    // with the high-resolution option, which leaves it whole, and on the flatbed) or every 2 (twice, also halved
    // into two column phases), printed in both directions against the offset calibrated at the heads' resolution.
    {"HalfXFileBothWays", "S-small", {40, 24, 4, 2, 360, 720}, Job(2, -1)},
    {"HalfXFileOneWay", "S-small", {40, 24, 4, 2, 360, 720}, Job(2, 0)},
    {"HalfXFileMirroredBothWays", "S-small", {40, 24, 4, 2, 360, 720}, Mirrored(Job(2, -1))},
    {"HalfXFileHalvingOnBothWays", "S-small", {40, 24, 4, 2, 360, 720}, Job(2, -1, 0, true)},
    {"DoubleXFileBothWays", "S-small", {40, 24, 4, 2, 1440, 720}, Job(2, -1)},
    {"HalvedDoubleXFileBothWays", "S-small", {40, 24, 4, 2, 1440, 720}, Job(2, -1, 0, true)},
    {"FlatbedHalfXFileBothWays", "M-small", {40, 60, 8, 2, 300, 2400}, Job(4, -1)},
    // Stretched across, wider and narrower, also mirrored (the stretched line turned): each column the file's
    // nearest one. A stretch of 1.2 or more is no stretch.
    {"StretchedXWider", "S-small", {40, 24, 4, 2, 720, 720}, StretchedX(Job(2, -1), 1.1f)},
    {"StretchedXNarrowerMirrored", "S-small", {41, 24, 4, 2, 720, 720}, StretchedX(Mirrored(Job(2, -1)), 0.9f)},
    {"StretchedXOutOfRangeIgnored", "S-small", {40, 24, 1, 1, 720, 360}, StretchedX(Job(1, 0), 1.5f)},
    // Stopped at pass 3 and resumed from what the driver stored: the two runs together print the file once.
    {"StopAndResume", "S-small", {40, 80, 4, 2, 720, 1440}, Job(4, -1), Disturbance::StopAndResume, 3},
    // Faults on the way that the driver rides out: the sheet is still the file.
    {"BoardLostTwoSeconds", "S-small", {40, 60, 4, 2, 720, 1440}, Job(4, -1), Disturbance::BoardLost, 2},
    {"WriteStall", "S-small", {40, 60, 4, 2, 720, 1440}, Job(4, -1), Disturbance::WriteStall, 2},
    {"RefusedPrintStart", "S-small", {40, 60, 4, 2, 720, 1440}, Job(4, -1), Disturbance::RefusedStart, 2},
};

void PrintTo(const PrintCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrintEndToEnd : public ::testing::TestWithParam<PrintCase>
{
};

TEST_P(PrintEndToEnd, TheSheetEqualsTheFile)
{
    const PrintCase& c = GetParam();
    CKitPrinter printer(*FindMachineProfile(c.profile));
    ApplyJobToParam(c.job, printer.Param());
    std::string error;
    ASSERT_TRUE(printer.BringUp(error)) << error;
    const std::string file = printer.Home() + "/job.prt";
    ASSERT_TRUE(WriteFile(file, c.file));

    bool disturbed = false;
    printer.Host().onEvent = [&](const KitEvent& e) {
        if (e.wParam != 1 || e.lParam != c.atPass || disturbed) return;
        disturbed = true;
        switch (c.disturbance) {
        case Disturbance::None:
            break;
        case Disturbance::StopAndResume:
            printer.Driver().StopPrint();
            break;
        case Disturbance::BoardLost:
            printer.SetReconnectDelayMs(2000);
            printer.Board().Unplug();
            break;
        case Disturbance::WriteStall:
            printer.Board().InjectFault(0, 1, SimFault::Stall);
            break;
        case Disturbance::RefusedStart:
            // Every attempt of one call: the board library tries a register write five times.
            printer.Machine().RefusePrintState(0, 5);
            break;
        }
    };

    KitPrintRun run;
    ASSERT_TRUE(StartFileJob(printer, file, c.job, run, error)) << error;
    ASSERT_GT(run.job.started, 0);
    EXPECT_TRUE(run.job.ended);
    EXPECT_EQ(run.job.lastError, 0) << printer.DeviceTrace();
    if (c.disturbance != Disturbance::None) {
        EXPECT_TRUE(disturbed);
    }
    if (c.disturbance == Disturbance::BoardLost) {
        EXPECT_EQ(printer.Reconnects(), 1);
    }
    if (c.disturbance == Disturbance::WriteStall) {
        int stalled = 0;
        for (const SimTransferRecord& t : printer.Board().TransferLog())
            stalled += t.bulk && t.moved == 0 && !t.ok;
        EXPECT_EQ(stalled, 1);
    }
    if (c.disturbance == Disturbance::StopAndResume) {
        // A stop ends the job without an error; the driver stored where to go on.
        ASSERT_FALSE(run.job.events.empty());
        EXPECT_EQ(run.job.events.back(), (KitEvent{0, 0}));
        EXPECT_LT(run.job.passesPrinted, run.job.started);
        // Step and pass are written as one pair, never one without the other.
        int pairs = 0;
        for (const std::vector<std::string>& keys : printer.Host().ProfileWrites()) {
            const bool step = std::count(keys.begin(), keys.end(), "RePrint/StepBP") == 1;
            const bool pass = std::count(keys.begin(), keys.end(), "RePrint/LastPass") == 1;
            EXPECT_EQ(step, pass);
            pairs += step && pass;
        }
        EXPECT_GT(pairs, 0);
        KitFileJob again = c.job;
        again.resume = true;
        again.startPass = uint32_t(printer.Host().ProfileInt("RePrint", "LastPass", -1));
        again.resumeStep = printer.Host().ProfileInt("RePrint", "StepBP", -1);
        EXPECT_EQ(int(again.startPass), c.atPass);
        KitPrintRun rest;
        ASSERT_TRUE(StartFileJob(printer, file, again, rest, error)) << error;
        ASSERT_GT(rest.job.started, 0);
        EXPECT_TRUE(rest.job.ended);
        EXPECT_EQ(rest.job.lastError, 0) << printer.DeviceTrace();
        EXPECT_EQ(run.job.passesPrinted + rest.job.passesPrinted, run.job.started);
    }
    // The high-resolution option halves the columns of images above 500 dpi only.
    EXPECT_EQ(run.xDivider, c.job.halveX && c.file.xDpi > 500 ? 2 : 1);
    SheetComparison cmp;
    ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
    EXPECT_TRUE(printer.Sheet().Faults().empty());
    EXPECT_GT(cmp.fileDots, 0);
    EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
    // The machine calibrated with its own bidirectional pattern: both directions and every colour on the one
    // origin, every dot on its pixel's count.
    EXPECT_EQ(cmp.maxResidualCol, 0);
    // Pass counts that divide 48: every line a whole number of feed counts, exactly where it belongs.
    EXPECT_EQ(cmp.maxResidualLine, 0);
    EXPECT_EQ(cmp.DirectionOffset(0), 0);
    EXPECT_EQ(cmp.DirectionOffset(1), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PrintEndToEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PrintCase>& p) { return std::string(p.param.name); });

} // namespace

namespace {

// The bidirectional offset of the print speed moves the backward passes on the sheet: raising it by d counts (even,
// so that the driver's halving leaves nothing) moves direction-1 dots by -d counts against direction 0. The machine
// calibrated prints the file; set apart by d it no longer does, and the comparison measures the d counts.
TEST(BidirectionalOffset, MovesTheBackwardPassesByItsAmount)
{
    constexpr int kShift = 6;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k ? "set apart" : "calibrated");
        CKitPrinter printer(*FindMachineProfile("S-small"));
        KitFileJob job;
        job.passes = 4;
        job.direction = -1;
        ApplyJobToParam(job, printer.Param());
        // The speed level jobs print at indexes the offsets; the gray modes above 1 take the second set.
        printer.Param().nBidirOffset0[printer.Param().nSpeedLevel] += k * kShift;
        printer.Param().nBidirOffset1[printer.Param().nSpeedLevel] += k * kShift;
        std::string error;
        ASSERT_TRUE(printer.BringUp(error)) << error;
        const std::string file = printer.Home() + "/job.prt";
        ASSERT_TRUE(WriteFile(file, {40, 40, 4, 2, 720, 1440}));
        KitPrintRun run;
        ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
        ASSERT_EQ(run.job.lastError, 0);
        SheetComparison cmp;
        ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
        EXPECT_EQ(cmp.Equal(), k == 0) << cmp.Summary();
        ASSERT_TRUE(cmp.printed[0] && cmp.printed[1]);
        EXPECT_EQ(cmp.DirectionOffset(1) - cmp.DirectionOffset(0), -k * kShift) << cmp.Summary();
    }
}

// Both directions on every small profile at 1, 2, 4 and 8 passes: each machine calibrated with its own
// bidirectional pattern prints the file exactly, every dot on its own pixel.
TEST(BidirectionalOffset, CalibratedProfilesPrintBothWaysExactly)
{
    for (const char* name : {"S-small", "M-small", "L-small"})
        for (const int passes : {1, 2, 4, 8}) {
            SCOPED_TRACE(testing::Message() << name << ", " << passes << " passes");
            const MachineProfile profile = *FindMachineProfile(name);
            CKitPrinter printer(profile);
            KitFileJob job;
            job.passes = passes;
            job.direction = -1;
            ApplyJobToParam(job, printer.Param());
            std::string error;
            ASSERT_TRUE(printer.BringUp(error)) << error;
            const std::string file = printer.Home() + "/job.prt";
            const int yDpi = int(std::lround(profile.yDpi)) * passes;
            ASSERT_TRUE(WriteFile(file, {40, 2 * ProfileSwathRows(profile), profile.colours, 2,
                                         int(std::lround(profile.nativeXDpi)), yDpi}));
            KitPrintRun run;
            ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
            ASSERT_EQ(run.job.lastError, 0);
            SheetComparison cmp;
            ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
            EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
            EXPECT_TRUE(cmp.printed[0] && cmp.printed[1]);
            EXPECT_EQ(cmp.DirectionOffset(1), cmp.DirectionOffset(0));
        }
}

// A 1-bit and a 4-bit file on the profile's 2-bit heads: the sheet is read as the heads fire it, two bits a dot,
// and held against what the file's values become at that depth (a 1-bit 1 fires 2; a 4-bit value its top two
// bits, so 1 to 3 fire nothing).
TEST(HeadDepth, FilesOfOtherDepthsPrintAtTheHeadsDepth)
{
    for (const int bits : {1, 4}) {
        SCOPED_TRACE(testing::Message() << bits << " bits a pixel");
        CKitPrinter printer(*FindMachineProfile("S-small"));
        KitFileJob job;
        job.passes = 4;
        job.direction = -1;
        ApplyJobToParam(job, printer.Param());
        std::string error;
        ASSERT_TRUE(printer.BringUp(error)) << error;
        const std::string file = printer.Home() + "/job.prt";
        ASSERT_TRUE(WriteFile(file, {40, 40, 4, bits, 720, 1440}));
        KitPrintRun run;
        ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
        ASSERT_EQ(run.job.lastError, 0);
        SheetComparison cmp;
        ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
        EXPECT_TRUE(printer.Sheet().Faults().empty());
        EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
        std::set<int> values;
        for (const SimDot& d : printer.Sheet().Dots())
            values.insert(d.value);
        const std::set<int> want = bits == 1 ? std::set<int>{2} : std::set<int>{1, 2, 3};
        EXPECT_EQ(values, want);
    }
}

} // namespace

namespace {

// At pass counts that do not divide 48 a feed is no whole number of motion counts. The feeds carry what each
// leaves over, so a tall job lands every line on its own row from top to bottom: the sheet is the file.
class FeedCarry : public ::testing::TestWithParam<int>
{
};

TEST_P(FeedCarry, ATallJobLandsEveryLineOnItsRow)
{
    const int passes = GetParam();
    CKitPrinter printer(*FindMachineProfile("S-small"));
    const KitFileJob job = Job(passes, 0);
    ApplyJobToParam(job, printer.Param());
    std::string error;
    ASSERT_TRUE(printer.BringUp(error)) << error;
    const std::string file = printer.Home() + "/job.prt";
    // The heads' 360 dpi times the pass count along, so that a line is a row of dots.
    ASSERT_TRUE(WriteFile(file, {24, 600, 1, 1, 720, 360 * passes}));
    KitPrintRun run;
    ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
    ASSERT_GT(run.job.started, 0);
    EXPECT_TRUE(run.job.ended);
    EXPECT_EQ(run.job.lastError, 0) << printer.DeviceTrace();
    SheetComparison cmp;
    ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
    EXPECT_TRUE(printer.Sheet().Faults().empty());
    EXPECT_GT(cmp.fileDots, 0);
    EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
    // A feed lands within half a motion count of its place, a count being 1 / 48 of a row: within 10 / 96 of a
    // line at 10 passes, well inside the quarter line the other prints are held to.
    EXPECT_LE(cmp.maxResidualLine, 0.25);
}

INSTANTIATE_TEST_SUITE_P(PassCounts, FeedCarry, ::testing::Values(5, 7, 9, 10),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "Passes"; });

} // namespace

namespace {

// Widths around the column phases: a line of an odd width printed in two column phases (the X resolution halved)
// rounds up to whole phases, and a pass run right to left takes its columns from the line's end. Every width,
// direction, mirror and halving prints the file: each column of its own phase once, none of the other phase's.
class ColumnPhaseWidths : public ::testing::TestWithParam<int>
{
};

TEST_P(ColumnPhaseWidths, EveryDirectionMirrorAndHalvingPrintsTheFile)
{
    const int width = GetParam();
    struct Resolution
    {
        int xDpi;
        int bits;
    };
    // The heads' X resolution (one count a column halved: every other count) and twice it, at 1 and 2 bits.
    for (const Resolution res : {Resolution{720, 2}, Resolution{1440, 1}})
        for (const bool halveX : {false, true})
            for (const bool mirror : {false, true})
                for (const int direction : {-1, 0, 1}) {
                    SCOPED_TRACE(testing::Message()
                                 << "width " << width << ", " << res.xDpi << " dpi, " << res.bits << " bits, direction "
                                 << direction << (mirror ? ", mirrored" : "") << (halveX ? ", X halved" : ""));
                    CKitPrinter printer(*FindMachineProfile("S-small"));
                    KitFileJob job = Job(2, direction, 0, halveX);
                    job.mirror = mirror;
                    ApplyJobToParam(job, printer.Param());
                    std::string error;
                    ASSERT_TRUE(printer.BringUp(error)) << error;
                    const std::string file = printer.Home() + "/job.prt";
                    // Four lines: each column phase in each direction of the two passes.
                    ASSERT_TRUE(WriteFile(file, {width, 4, 1, res.bits, res.xDpi, 720}));
                    KitPrintRun run;
                    ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
                    ASSERT_GT(run.job.started, 0);
                    ASSERT_EQ(run.job.lastError, 0) << printer.DeviceTrace();
                    EXPECT_EQ(run.xDivider, halveX ? 2 : 1);
                    SheetComparison cmp;
                    ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
                    EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
                    EXPECT_EQ(cmp.DirectionOffset(0), 0) << cmp.Summary();
                    EXPECT_EQ(cmp.DirectionOffset(1), 0) << cmp.Summary();
                }
}

// Odd and even around a byte and a 32-bit word, and the widths the fault was first seen at. (The own header gives no
// pixel depth: the image data source takes bytes per line x 8 / width, which only from 8 pixels on is the depth
// written whatever the width. The conversion's own test sweeps every width from 1 on.)
INSTANTIATE_TEST_SUITE_P(Widths, ColumnPhaseWidths, ::testing::Values(9, 33, 161, 162, 163, 529),
                         [](const ::testing::TestParamInfo<int>& p) { return "Width" + std::to_string(p.param); });

} // namespace

namespace {

int MmToPixels(double mm, double dpi)
{
    return int(mm * dpi / 25.4 + 0.45);
}

// Double print with the simulated printer's double-print values (every size 0, channel bits 1): the scale strips at
// their least (38 mm blocks, a 1 mm gap) on both sides of the image in the first channel, a block of blank lines
// above the image and the job ending on a block boundary. The image sits at the double-print shift (one strip and
// its gap across, the top blank along), every plane of it whole and once; the first channel's other dots are the
// two strips, the same on both sides, from the first line of the job to its last, and the dashed fill in the blank
// lines over the image's columns; nothing else is on the sheet. The task's X stretch stretches the image between the
// strips as it does without them (each column the file's nearest one); the strips are the printer's scale marks and
// keep their size, one gap from the stretched image.
struct DoublePrintCase
{
    const char* name;
    float stretchX;
};

void PrintTo(const DoublePrintCase& c, std::ostream* os)
{
    *os << c.name;
}

class DoublePrint : public ::testing::TestWithParam<DoublePrintCase>
{
};

TEST_P(DoublePrint, TheImageSitsBetweenTheScaleStripsAndBelowTheTopBlank)
{
    const FileShape shape{40, 24, 4, 2, 720, 360};
    CKitPrinter printer(*FindMachineProfile("S-small"));
    KitFileJob job;
    job.passes = 1;
    job.direction = -1;
    job.doublePrint = true;
    job.stretchX = GetParam().stretchX;
    ApplyJobToParam(job, printer.Param());
    // The simulated printer's block as it ships: no double-print size set, the strips in the first channel.
    const tag_PRINT_PARAM& p = printer.Param();
    for (float v : p.fDoublePrint)
        ASSERT_EQ(v, 0.0f);
    ASSERT_EQ(p.dwDoublePrintBits, 1u);
    std::string error;
    ASSERT_TRUE(printer.BringUp(error)) << error;
    const std::string file = printer.Home() + "/job.prt";
    ASSERT_TRUE(WriteFile(file, shape));
    KitPrintRun run;
    ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
    ASSERT_GT(run.job.started, 0);
    EXPECT_TRUE(run.job.ended);
    EXPECT_EQ(run.job.lastError, 0);
    EXPECT_EQ(run.job.passesPrinted, run.job.started);
    printer.DecodeSheet(printer.Profile().bitsPerDot, run.xStep * run.xDivider, run.firstColumn);
    EXPECT_TRUE(printer.Sheet().Faults().empty());

    // Where double print puts things, in the image's own pixels and lines.
    const int bpp = shape.bits;
    const int stripPixels = MmToPixels(38, shape.xDpi);
    const int stripBytes = (stripPixels * bpp + 31) / 32 * 4;
    const int sideBytes = ((MmToPixels(1, shape.xDpi) + stripPixels) * bpp + 7) / 8;
    const int shiftX = sideBytes * 8 / bpp;
    const int imageWidth = StretchedWidth(shape.width, job.stretchX);
    const int imageBytes = (imageWidth * bpp + 7) / 8;
    // The least width of the job's lines in whole 4-byte words: both strips with their gaps and the image.
    const int leastWidth = (imageBytes + 2 * sideBytes + 3) / 4 * 4 * 8 / bpp;
    const int stripWidth = stripBytes * 8 / bpp;
    const int blockRows = MmToPixels(38, shape.yDpi);
    const int shiftY = blockRows; // the top blank: one block at least
    const int jobHeight = blockRows * ((shiftY + shape.height) / blockRows + 1);

    FilePlanes planes;
    planes.width = shape.width;
    planes.height = shape.height;
    planes.bitsPerPixel = bpp;
    planes.planes.resize(size_t(shape.planes));
    for (int plane = 0; plane < shape.planes; ++plane)
        for (int line = 0; line < shape.height; ++line)
            for (int col = 0; col < shape.width; ++col)
                planes.planes[size_t(plane)].push_back(PixelOf(line, plane, col, bpp));
    const FilePlanes printed = StretchedAcross(AtHeadDepth(planes, printer.Profile().bitsPerDot), job.stretchX);
    ASSERT_EQ(printed.width, imageWidth);
    const SheetCompareSettings settings = CompareSettingsFor(p.fXDpi, shape.xDpi, job.passes);

    // The planes without strips: the image alone, each pixel once.
    std::vector<SimDot> stripChannel, others;
    for (const SimDot& d : printer.Sheet().Dots())
        (d.plane == 0 ? stripChannel : others).push_back(d);
    FilePlanes withoutFirst = printed;
    std::fill(withoutFirst.planes[0].begin(), withoutFirst.planes[0].end(), uint8_t(0));
    const SheetComparison image = CompareSheet(others, withoutFirst, settings);
    ASSERT_TRUE(image.fitted);
    EXPECT_TRUE(image.Equal()) << image.Summary();

    // The first channel: over the image's pixels the image's first plane, each pixel once, in the same place.
    std::vector<SimDot> overImage;
    struct Placed
    {
        int col, line, value;
        auto operator<=>(const Placed&) const = default;
    };
    std::vector<Placed> rest;
    for (const SimDot& d : stripChannel) {
        const double col = (double(d.x) - image.origin) / settings.xStep;
        const double line = (d.y - image.y0) / settings.linePitch;
        const int c = int(std::lround(col)), l = int(std::lround(line));
        ASSERT_EQ(double(c), col) << "a strip dot between columns";
        ASSERT_LE(std::fabs(line - l) * settings.linePitch, settings.feedTolerance) << "a strip dot between lines";
        if (c >= 0 && c < imageWidth && l >= 0 && l < shape.height)
            overImage.push_back(d);
        else
            rest.push_back({c + shiftX, l + shiftY, d.value});
    }
    FilePlanes firstOnly = printed;
    for (size_t i = 1; i < firstOnly.planes.size(); ++i)
        std::fill(firstOnly.planes[i].begin(), firstOnly.planes[i].end(), uint8_t(0));
    const SheetComparison first = CompareSheet(overImage, firstOnly, settings);
    EXPECT_TRUE(first.Equal()) << first.Summary();
    EXPECT_EQ(first.origin, image.origin);
    EXPECT_EQ(first.y0, image.y0);

    // The rest, in the job's own pixels (the left strip's first column and the top blank's first line at 0): the
    // two strips over the whole job, the same on both sides, and the dashed fill in the blank lines. The right
    // strip ends flush with the job's line, its frame on the line's last column; that line is whole 4-byte words,
    // and its sizing may take one word beyond the least.
    ASSERT_FALSE(rest.empty()) << "no scale strip";
    int firstLine = INT_MAX, lastLine = INT_MIN, firstCol = INT_MAX, lastCol = INT_MIN;
    for (const Placed& d : rest) {
        firstLine = std::min(firstLine, d.line);
        lastLine = std::max(lastLine, d.line);
        firstCol = std::min(firstCol, d.col);
        lastCol = std::max(lastCol, d.col);
    }
    const int jobWidth = lastCol + 1;
    EXPECT_TRUE(jobWidth == leastWidth || jobWidth == leastWidth + 32 / bpp)
        << "the job's line is " << jobWidth << " pixels, at least " << leastWidth;
    EXPECT_EQ(firstLine, 0);
    EXPECT_EQ(lastLine, jobHeight - 1);
    EXPECT_EQ(firstCol, 0);
    std::set<Placed> left, right;
    std::set<std::pair<int, int>> hit;
    int dashes = 0, doubled = 0;
    for (const Placed& d : rest) {
        doubled += !hit.insert({d.col, d.line}).second;
        if (d.col < stripWidth) {
            left.insert(d);
        } else if (d.col >= jobWidth - stripWidth) {
            right.insert({d.col - (jobWidth - stripWidth), d.line, d.value});
        } else {
            const bool blankLine = d.line < shiftY || d.line >= shiftY + shape.height;
            const bool imageColumn = d.col >= shiftX && d.col < shiftX + imageWidth;
            EXPECT_TRUE(blankLine && imageColumn)
                << "a dot beside the strips at column " << d.col << " line " << d.line;
            ++dashes;
        }
    }
    EXPECT_EQ(doubled, 0);
    EXPECT_GT(dashes, 0);
    EXPECT_TRUE(left == right) << left.size() << " dots in the left strip, " << right.size() << " in the right";
}

// Unstretched; stretched wider and narrower; a stretch of 1.2 or more is none.
const DoublePrintCase kDoublePrintCases[] = {
    {"Unstretched", 1.0f}, {"StretchedWider", 1.1f}, {"StretchedNarrower", 0.9f}, {"StretchOutOfRange", 1.5f}};

INSTANTIATE_TEST_SUITE_P(Table, DoublePrint, ::testing::ValuesIn(kDoublePrintCases),
                         [](const ::testing::TestParamInfo<DoublePrintCase>& p) { return std::string(p.param.name); });

// The medium is held against the line the job prints, the stretched image with its strips: a medium just as wide as
// the start gap and the unstretched job takes that job, and refuses it stretched one 4-byte word wider.
TEST(DoublePrintOnTheMedium, AStretchedJobThatNoLongerFitsIsRefused)
{
    // 160 pixels of 2 bits, 40 bytes: with the strips and their gaps a line of 596 bytes; stretched by 1.19 to 190
    // pixels, 48 bytes, a line of 604.
    const FileShape shape{160, 4, 1, 2, 720, 360};
    const int bpp = shape.bits;
    const int stripPixels = MmToPixels(38, shape.xDpi);
    const int sideBytes = ((MmToPixels(1, shape.xDpi) + stripPixels) * bpp + 7) / 8;
    const int lineWidth = (shape.width * bpp / 8 + 2 * sideBytes + 3) / 4 * 4 * 8 / bpp;
    ASSERT_GT(((StretchedWidth(shape.width, 1.19f) * bpp + 7) / 8 + 2 * sideBytes + 3) / 4 * 4 * 8 / bpp, lineWidth);
    for (const float stretch : {1.0f, 1.19f}) {
        SCOPED_TRACE(testing::Message() << "stretch " << stretch);
        CKitPrinter printer(*FindMachineProfile("S-small"));
        KitFileJob job;
        job.passes = 1;
        job.direction = -1;
        job.doublePrint = true;
        job.stretchX = stretch;
        ApplyJobToParam(job, printer.Param());
        tag_PRINT_PARAM& p = printer.Param();
        const int xStep = int(std::lround(CompareSettingsFor(p.fXDpi, shape.xDpi, job.passes).xStep));
        p.Media.nWidth = uint32_t(MmToPixels(p.fStartX, p.fXDpi) + lineWidth * xStep);
        std::string error;
        ASSERT_TRUE(printer.BringUp(error)) << error;
        const std::string file = printer.Home() + "/job.prt";
        ASSERT_TRUE(WriteFile(file, shape));
        KitPrintRun run;
        ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
        if (stretch == 1.0f) {
            EXPECT_GT(run.job.started, 0);
            EXPECT_EQ(run.job.lastError, 0);
        } else {
            EXPECT_EQ(run.job.started, KeCallerCode(KeJobStartResult::PassMotionStart,
                                                    KeCallerCode(KeMotionStartResult::WiderThanMedia)))
                << KeResultText(KeMotionStartResult::WiderThanMedia);
            EXPECT_EQ(run.job.passesPrinted, 0);
        }
    }
}

} // namespace

namespace {

// The carriage of one pass stands short of the pass's end, a quarter of the ramp before it (a run that stopped):
// nearer than the re-positioning after a stand-still corrects, so that the engines' columns left stay behind the
// carriage. The job must end failed at that pass with its reason, not finished with the pass missing.
struct StandCase
{
    const char* name;
    int pass; // the pass (of the job's five) whose carriage stands
};

class StoodPassEndToEnd : public ::testing::TestWithParam<StandCase>
{
};

TEST_P(StoodPassEndToEnd, EndsTheJobFailedAtThePass)
{
    const StandCase& c = GetParam();
    CKitPrinter printer(*FindMachineProfile("S-small"));
    const KitFileJob job = Job(4, -1);
    ApplyJobToParam(job, printer.Param());
    std::string error;
    ASSERT_TRUE(printer.BringUp(error)) << error;
    const std::string file = printer.Home() + "/job.prt";
    ASSERT_TRUE(WriteFile(file, {40, 60, 4, 2, 720, 1440}));

    // From the pass's progress event (fed, not yet printed): the first carriage run after the engines were started
    // is cut short by a ramp and a quarter.
    const tag_PRINT_PARAM& p = printer.Param();
    const uint32_t cut = uint32_t(float(p.nXRampDots) * 1.25f * p.fXMoveScale);
    std::atomic<int> stage{0}; // 1 and 2 waiting for the engines' run bit to go off and on, 3 for the run, 4 done
    printer.Host().onEvent = [&](const KitEvent& e) {
        if (e.wParam == 1 && e.lParam == c.pass && stage == 0) stage = 1;
    };
    const CSimBoard::WriteHook engine = printer.Board().GetWriteHook(32);
    const CSimBoard::WriteHook pulses = printer.Board().GetWriteHook(51);
    ASSERT_TRUE(engine);
    printer.Board().SetWriteHook(32, [&stage, engine](CSimBoard& b, uint16_t reg, uint32_t value) {
        engine(b, reg, value);
        if (stage == 1 && !(value & 4)) stage = 2;
        if (stage == 2 && (value & 4)) stage = 3;
    });
    printer.Board().SetWriteHook(51, [&stage, cut, pulses](CSimBoard& b, uint16_t reg, uint32_t value) {
        int expected = 3;
        if (stage.compare_exchange_strong(expected, 4)) value = std::max<uint32_t>(value, cut + 1) - cut;
        if (pulses)
            pulses(b, reg, value);
        else
            b.SetRegisterLocked(reg, value);
    });

    KitPrintRun run;
    ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
    ASSERT_GT(run.job.started, 0);
    EXPECT_TRUE(run.job.ended);
    EXPECT_EQ(stage, 4);
    // Failed, with the reason the caller reads, at the pass that stood; its end event says so.
    EXPECT_EQ(run.job.lastError, KeCallerCode(KePrintResult::PreviousPassNotDone)) << printer.DeviceTrace();
    // The job went no further than the pass that stood.
    EXPECT_LE(run.job.passesPrinted, c.pass + 1);
    ASSERT_FALSE(run.job.events.empty());
    EXPECT_EQ(run.job.events.back().wParam, 3);
    // What did print is the file's: nothing twice, nothing out of place.
    SheetComparison cmp;
    ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
    EXPECT_GT(cmp.Count(SheetProblemKind::Missing), 0);
    EXPECT_EQ(cmp.Count(SheetProblemKind::Doubled), 0);
    EXPECT_EQ(cmp.Count(SheetProblemKind::Extra), 0);
    EXPECT_EQ(cmp.Count(SheetProblemKind::WrongValue), 0);
    EXPECT_EQ(cmp.Count(SheetProblemKind::Misplaced), 0);
}

INSTANTIATE_TEST_SUITE_P(Passes, StoodPassEndToEnd, ::testing::Values(StandCase{"Second", 1}, StandCase{"Last", 4}),
                         [](const ::testing::TestParamInfo<StandCase>& p) { return std::string(p.param.name); });

} // namespace
