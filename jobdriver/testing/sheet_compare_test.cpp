#include "jobdriver/testing/sheet_compare.h"

#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "jobdriver/testing/machine_profile.h"
#include "jobdriver/testing/print_job.h"
#include "sim/machine_scenario.h"

#include <gtest/gtest.h>

#include "common/task_records.h"

#include <cmath>
#include <functional>
#include <set>

namespace {

// Two planes of 2-bit pixels, about a third of them set, every value present.
FilePlanes SmallFile()
{
    FilePlanes f;
    f.width = 40;
    f.height = 24;
    f.bitsPerPixel = 2;
    uint32_t seed = 12345;
    f.planes.assign(2, std::vector<uint8_t>(size_t(f.width * f.height)));
    for (auto& plane : f.planes)
        for (uint8_t& v : plane) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t r = (seed >> 16) % 9;
            v = r < 6 ? 0 : uint8_t(r - 5);
        }
    return f;
}

constexpr double kStep = 2;
constexpr double kPitch = 12;
const SheetCompareSettings kSettings{kStep, kPitch};

// The dots an exact printer puts down for the file: lines in bands of four, odd bands printed in direction 1.
std::vector<SimDot> PerfectDots(const FilePlanes& f)
{
    std::vector<SimDot> dots;
    for (int p = 0; p < int(f.planes.size()); ++p)
        for (int line = 0; line < f.height; ++line)
            for (int col = 0; col < f.width; ++col) {
                const uint8_t v = f.At(p, line, col);
                if (!v) continue;
                SimDot d;
                d.direction = (line / 4) % 2 == 1;
                d.x = 1000 + int64_t(col * kStep);
                d.y = 500 + line * kPitch;
                d.value = v;
                d.plane = p;
                dots.push_back(d);
            }
    return dots;
}

size_t FindDot(const std::vector<SimDot>& dots, int plane, int line, int col)
{
    for (size_t i = 0; i < dots.size(); ++i) {
        const SimDot& d = dots[i];
        if (d.plane == plane && d.y == 500 + line * kPitch && d.x == 1000 + int64_t(col * kStep)) return i;
    }
    return dots.size();
}

struct Mutation
{
    const char* name;
    std::function<void(std::vector<SimDot>&, const FilePlanes&)> apply;
    SheetProblemKind kind;
    int64_t count;           // problems of that kind; no other kind
    int firstLine, lastLine; // the one band reported
    int64_t missing = 0;     // pixels left unprinted besides (the dot that should have printed them went astray)
};

class SheetCompareFault : public ::testing::TestWithParam<Mutation>
{
};

TEST(SheetCompare, ExactPrintIsEqualAndInRegister)
{
    const FilePlanes f = SmallFile();
    const SheetComparison r = CompareSheet(PerfectDots(f), f, kSettings);
    EXPECT_TRUE(r.Equal()) << r.Summary();
    EXPECT_TRUE(r.fitted);
    EXPECT_EQ(r.hitOnce, r.fileDots);
    EXPECT_GT(r.fileDots, 200);
    EXPECT_DOUBLE_EQ(r.origin, 1000);
    EXPECT_DOUBLE_EQ(r.x0[0], 1000);
    EXPECT_DOUBLE_EQ(r.x0[1], 1000);
    EXPECT_DOUBLE_EQ(r.y0, 500);
    EXPECT_EQ(r.registrationCols, 0);
    for (int p = 0; p < 2; ++p) {
        EXPECT_TRUE(r.planeFitted[size_t(p)]);
        EXPECT_EQ(r.PlaneOffset(p), 0);
    }
    EXPECT_EQ(r.maxResidualCol, 0);
    EXPECT_EQ(r.maxResidualLine, 0);
}

// A direction or a colour out of register with the rest, by a whole column or by a single encoder count (a fraction
// of a column on an encoder finer than the image), is a sheet that is not the file, and the comparison measures
// the offset: the direction's or the colour's own origin lies that many counts from the others'.
TEST(SheetCompare, OutOfRegisterIsNotEqualAndMeasured)
{
    struct Case
    {
        const char* name;
        bool colour; // shift plane 1, else direction 1
        int64_t counts;
    };
    const Case cases[] = {
        {"direction 1 one column", false, int64_t(kStep)},
        {"direction 1 one count", false, 1},
        {"direction 1 one column back", false, -int64_t(kStep)},
        {"colour 1 one column", true, int64_t(kStep)},
        {"colour 1 one count", true, 1},
        {"colour 1 one count back", true, -1},
    };
    const FilePlanes f = SmallFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SimDot> dots = PerfectDots(f);
        int64_t moved = 0;
        for (SimDot& d : dots)
            if (c.colour ? d.plane == 1 : d.direction) {
                d.x += c.counts;
                ++moved;
            }
        const SheetComparison r = CompareSheet(dots, f, kSettings);
        EXPECT_FALSE(r.Equal()) << r.Summary();
        EXPECT_LT(r.hitOnce, r.fileDots);
        if (c.colour) {
            ASSERT_TRUE(r.planeFitted[0] && r.planeFitted[1]);
            EXPECT_DOUBLE_EQ(r.PlaneOffset(1) - r.PlaneOffset(0), double(c.counts)) << r.Summary();
        } else {
            ASSERT_TRUE(r.printed[0] && r.printed[1]);
            EXPECT_DOUBLE_EQ(r.DirectionOffset(1) - r.DirectionOffset(0), double(c.counts)) << r.Summary();
            EXPECT_DOUBLE_EQ(r.registrationCols, std::fabs(double(c.counts)) / kStep);
        }
        // Off by less than a column: every moved dot is off its pixel, or every other one is, whichever the one
        // origin follows.
        if (std::abs(c.counts) < int64_t(kStep)) {
            const int64_t misplaced = r.Count(SheetProblemKind::Misplaced);
            EXPECT_TRUE(misplaced == moved || misplaced == int64_t(dots.size()) - moved) << r.Summary();
        }
    }
}

TEST(SheetCompare, BlankFileAndEmptySheetAreEqualButAnyDotIsExtra)
{
    FilePlanes f = SmallFile();
    for (auto& p : f.planes)
        std::fill(p.begin(), p.end(), 0);
    EXPECT_TRUE(CompareSheet({}, f, kSettings).Equal());
    SimDot d;
    d.value = 1;
    const SheetComparison r = CompareSheet({d}, f, kSettings);
    EXPECT_FALSE(r.Equal());
    EXPECT_EQ(r.Count(SheetProblemKind::Extra), 1);
}

TEST(SheetCompare, NothingPrintedIsEveryDotMissing)
{
    const FilePlanes f = SmallFile();
    const SheetComparison r = CompareSheet({}, f, kSettings);
    EXPECT_FALSE(r.Equal());
    EXPECT_EQ(r.Count(SheetProblemKind::Missing), r.fileDots);
}

TEST_P(SheetCompareFault, IsReportedAsWhatItIs)
{
    const Mutation& m = GetParam();
    const FilePlanes f = SmallFile();
    std::vector<SimDot> dots = PerfectDots(f);
    m.apply(dots, f);
    const SheetComparison r = CompareSheet(dots, f, kSettings);
    EXPECT_FALSE(r.Equal());
    EXPECT_DOUBLE_EQ(r.origin, 1000) << "the fit must not follow the fault";
    EXPECT_DOUBLE_EQ(r.y0, 500);
    for (int k = 0; k < 5; ++k) {
        const auto kind = SheetProblemKind(k);
        if (kind == SheetProblemKind::Missing && m.kind != kind) {
            EXPECT_EQ(r.Count(kind), m.missing) << r.Summary();
        } else if (kind == m.kind) {
            EXPECT_EQ(r.Count(kind), m.count) << SheetProblemName(kind) << "\n" << r.Summary();
        } else {
            EXPECT_EQ(r.Count(kind), 0) << SheetProblemName(kind) << "\n" << r.Summary();
        }
    }
    ASSERT_EQ(r.bands.size(), 1u) << r.Summary();
    EXPECT_EQ(r.bands[0].firstLine, m.firstLine);
    EXPECT_EQ(r.bands[0].lastLine, m.lastLine);
}

// The first set pixel of plane 1 on line `line`.
int FirstSetCol(const FilePlanes& f, int line)
{
    for (int col = 0; col < f.width; ++col)
        if (f.At(1, line, col)) return col;
    return -1;
}

int FirstClearCol(const FilePlanes& f, int line)
{
    for (int col = 0; col < f.width; ++col)
        if (!f.At(1, line, col)) return col;
    return -1;
}

const Mutation kMutations[] = {
    {"DotMissing",
     [](std::vector<SimDot>& d, const FilePlanes& f) {
         d.erase(d.begin() + long(FindDot(d, 1, 13, FirstSetCol(f, 13))));
     },
     SheetProblemKind::Missing, 1, 13, 13},
    {"DotDoubled",
     [](std::vector<SimDot>& d, const FilePlanes& f) { d.push_back(d[FindDot(d, 1, 5, FirstSetCol(f, 5))]); },
     SheetProblemKind::Doubled, 1, 5, 5},
    {"DotNotInFile",
     [](std::vector<SimDot>& d, const FilePlanes& f) {
         SimDot x = d[FindDot(d, 1, 20, FirstSetCol(f, 20))];
         x.x = 1000 + int64_t(FirstClearCol(f, 20) * kStep);
         d.push_back(x);
     },
     SheetProblemKind::Extra, 1, 20, 20},
    {"StrayDotAheadOfThePrint",
     [](std::vector<SimDot>& d, const FilePlanes&) {
         SimDot x = d.front();
         x.y = 500 - 3 * kPitch;
         d.push_back(x);
     },
     SheetProblemKind::Extra, 1, -3, -3},
    {"WrongValue",
     [](std::vector<SimDot>& d, const FilePlanes& f) {
         SimDot& x = d[FindDot(d, 1, 2, FirstSetCol(f, 2))];
         x.value = uint8_t(x.value % 3 + 1);
     },
     SheetProblemKind::WrongValue, 1, 2, 2, 1},
    {"HalfColumnOff",
     [](std::vector<SimDot>& d, const FilePlanes& f) { d[FindDot(d, 1, 17, FirstSetCol(f, 17))].x += 1; },
     SheetProblemKind::Misplaced, 1, 17, 17, 1},
    // Along, a dot may lie half a feed count from its line (the feed moves in whole counts), not a whole count.
    {"OneFeedCountAlong",
     [](std::vector<SimDot>& d, const FilePlanes& f) { d[FindDot(d, 1, 9, FirstSetCol(f, 9))].y += 1; },
     SheetProblemKind::Misplaced, 1, 9, 9, 1},
};

INSTANTIATE_TEST_SUITE_P(Faults, SheetCompareFault, ::testing::ValuesIn(kMutations),
                         [](const ::testing::TestParamInfo<Mutation>& p) { return std::string(p.param.name); });

// A band of four lines (one pass of a swath) shifted two columns, printed twice or lost: the problems lie in that
// band and nowhere else, and the fit still finds the true origin.
TEST(SheetCompare, BandFaultsAreReportedAsThatBand)
{
    struct Case
    {
        const char* name;
        int first, last;
        std::function<void(std::vector<SimDot>&, int, int)> apply;
        bool missing, doubled, extra;
    };
    auto inBand = [](const SimDot& d, int first, int last) {
        return d.y >= 500 + first * kPitch && d.y <= 500 + last * kPitch;
    };
    const Case cases[] = {
        {"shifted", 8, 11,
         [&](std::vector<SimDot>& dots, int first, int last) {
             for (SimDot& d : dots)
                 if (inBand(d, first, last)) d.x += int64_t(2 * kStep);
         },
         true, false, true},
        {"printed twice", 4, 7,
         [&](std::vector<SimDot>& dots, int first, int last) {
             const size_t n = dots.size();
             for (size_t i = 0; i < n; ++i)
                 if (inBand(dots[i], first, last)) dots.push_back(dots[i]);
         },
         false, true, false},
        {"lost", 16, 19,
         [&](std::vector<SimDot>& dots, int first, int last) {
             std::erase_if(dots, [&](const SimDot& d) { return inBand(d, first, last); });
         },
         true, false, false},
    };
    const FilePlanes f = SmallFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SimDot> dots = PerfectDots(f);
        c.apply(dots, c.first, c.last);
        const SheetComparison r = CompareSheet(dots, f, kSettings);
        EXPECT_FALSE(r.Equal());
        EXPECT_DOUBLE_EQ(r.origin, 1000);
        EXPECT_DOUBLE_EQ(r.y0, 500);
        EXPECT_EQ(r.Count(SheetProblemKind::Missing) > 0, c.missing) << r.Summary();
        EXPECT_EQ(r.Count(SheetProblemKind::Doubled) > 0, c.doubled) << r.Summary();
        EXPECT_EQ(r.Count(SheetProblemKind::Extra) + r.Count(SheetProblemKind::WrongValue) > 0, c.extra) << r.Summary();
        EXPECT_EQ(r.Count(SheetProblemKind::Misplaced), 0);
        ASSERT_EQ(r.bands.size(), 1u) << r.Summary();
        EXPECT_EQ(r.bands[0].firstLine, c.first);
        EXPECT_EQ(r.bands[0].lastLine, c.last);
    }
}

// A mirrored or reversed job prints the file turned; a sheet of the file as it is then no longer compares equal,
// unless the picture is symmetric.
TEST(SheetCompare, JobPlanesTurnTheFileAsTheJobPrintsIt)
{
    const FilePlanes f = SmallFile();
    struct Case
    {
        uint32_t mirror, reverse;
        int line, col; // where file pixel (line 3, col 5) goes
    };
    const Case cases[] = {{0, 0, 3, 5}, {1, 0, 3, 34}, {0, 1, 20, 5}, {1, 1, 20, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mirror " << c.mirror << " reverse " << c.reverse);
        tag_TASK_SETTINGS settings{};
        settings.bMirror = c.mirror;
        settings.bReverseRead = c.reverse;
        FilePlanes job;
        std::string error;
        ASSERT_TRUE(JobPlanes(f, settings, job, error)) << error;
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(job.At(p, c.line, c.col), f.At(p, 3, 5));
        EXPECT_TRUE(CompareSheet(PerfectDots(job), job, kSettings).Equal());
        EXPECT_EQ(CompareSheet(PerfectDots(job), f, kSettings).Equal(), c.mirror == 0 && c.reverse == 0);
    }
    tag_TASK_SETTINGS tiled{};
    tiled.fRepeatX = 2;
    FilePlanes job;
    std::string error;
    EXPECT_FALSE(JobPlanes(f, tiled, job, error));
}

// A stretched job prints each column of the stretched line from the file's nearest column, the stretched line turned
// when mirrored; a stretch of 1.2 or more, or of 0.8 or less, leaves the file as it is.
TEST(SheetCompare, JobPlanesStretchTheFileAcross)
{
    const FilePlanes f = SmallFile();
    struct Case
    {
        float stretch;
        uint32_t mirror;
        int width;
        int col, fileCol; // job column col shows file column fileCol
    };
    // 40 to 44 columns: column 11 reads int(11 x 40 / 44 + 0.5) = 10. 0.9 as a float lies just below 0.9, so 40
    // columns become 35, the width truncated as the job truncates it: column 9 reads int(9 x 40 / 35 + 0.5) = 10.
    const Case cases[] = {{1.1f, 0, 44, 11, 10},     {1.1f, 0, 44, 43, 39}, {0.9f, 0, 35, 9, 10},
                          {0.9f, 1, 35, 34 - 9, 10}, {1.5f, 0, 40, 11, 11}, {0.8f, 0, 40, 11, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stretch " << c.stretch << " mirror " << c.mirror);
        tag_TASK_SETTINGS settings{};
        settings.fStretchX = c.stretch;
        settings.bMirror = c.mirror;
        FilePlanes job;
        std::string error;
        ASSERT_TRUE(JobPlanes(f, settings, job, error)) << error;
        ASSERT_EQ(job.width, c.width);
        EXPECT_EQ(StretchedWidth(f.width, c.stretch), c.width);
        for (int p = 0; p < 2; ++p)
            for (int line = 0; line < f.height; ++line)
                EXPECT_EQ(job.At(p, line, c.col), f.At(p, line, c.fileCol));
    }
}

// What a file's values become on heads of another depth: the heads take a value's most significant bits.
TEST(SheetCompare, FileValuesAtTheHeadsDepth)
{
    struct Case
    {
        int from, to;
        std::vector<uint8_t> values, want;
    };
    const Case cases[] = {
        {1, 2, {0, 1}, {0, 2}},
        {4, 2, {0, 1, 3, 4, 7, 8, 11, 12, 15}, {0, 0, 0, 1, 1, 2, 2, 3, 3}},
        {2, 2, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {2, 1, {0, 1, 2, 3}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " bits on " << c.to);
        FilePlanes f;
        f.width = int(c.values.size());
        f.height = 1;
        f.bitsPerPixel = c.from;
        f.planes = {c.values};
        const FilePlanes at = AtHeadDepth(f, c.to);
        EXPECT_EQ(at.bitsPerPixel, c.to);
        EXPECT_EQ(at.planes[0], c.want);
    }
}

TEST(SheetCompare, JobSettingsGiveTheColumnAndLinePitch)
{
    struct Case
    {
        float machine;
        int image, passes;
        double xStep, linePitch;
    };
    const Case cases[] = {{720, 720, 1, 1, 48}, {720, 360, 4, 2, 12}, {600, 300, 6, 2, 8},
                          {720, 300, 8, 2, 6},  {720, 180, 3, 4, 16}, {360, 720, 2, 1, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.machine << " / " << c.image << " dpi, " << c.passes << " passes");
        const SheetCompareSettings s = CompareSettingsFor(c.machine, c.image, c.passes);
        EXPECT_EQ(s.xStep, c.xStep);
        EXPECT_EQ(s.linePitch, c.linePitch);
    }
}

// A job's grid of print lines: the line scale, the print lines, the lines on one place, and the file put on it.
TEST(SheetCompare, TheGridOfPrintLinesPutsTheFileAsTheLineScaleMapsIt)
{
    // Two columns, three lines: line n holds n + 1 in column 0 and n + 4 in column 1.
    FilePlanes f;
    f.width = 2;
    f.height = 3;
    f.bitsPerPixel = 4;
    f.planes = {{1, 4, 2, 5, 3, 6}};
    struct Case
    {
        int yDpi, passes, xDivider;
        bool wholeLineFeeds;
        double lineScale;
        int printLines, linesPerPlace;
        double pitch;
        std::vector<uint8_t> want; // the lines of the sheet, place by place
    };
    const Case cases[] = {
        // Line for line, and each image line on two print lines of one place (dot for dot).
        {360, 1, 1, true, 1, 3, 1, 48, {1, 4, 2, 5, 3, 6}},
        {720, 4, 2, true, 0.5, 6, 2, 24, {1, 4, 2, 5, 3, 6}},
        // The same with the media moved print line by print line: each print line on its place, its own columns.
        {720, 4, 2, false, 0.5, 6, 1, 12, {1, 0, 0, 4, 2, 0, 0, 5, 3, 0, 0, 6}},
        // 0.75 image lines a print line: print lines 0 to 3 carry lines 0, 0, 1, 2.
        {540, 2, 1, true, 0.75, 4, 1, 24, {1, 4, 1, 4, 2, 5, 3, 6}},
        // 1.25: print lines 0 and 1 carry lines 0 and 1 (2.51 lies past the image).
        {900, 2, 1, true, 1.25, 3, 1, 24, {1, 4, 2, 5, 3, 6}},
        // Within 0.1 of a whole number below 16 passes: that number; from 16 passes the exact ratio.
        {378, 1, 1, true, 1, 3, 1, 48, {1, 4, 2, 5, 3, 6}},
        // 8 print lines an image line on 4 passes: each on its own place.
        {180, 4, 1, true, 0.125, 24, 1, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yDpi << " dpi, " << c.passes << " passes, X divider " << c.xDivider);
        const PrintLineGrid g = JobPrintLineGrid(c.yDpi, f.height, c.passes, 360, c.xDivider, false, c.wholeLineFeeds);
        EXPECT_DOUBLE_EQ(g.lineScale, c.lineScale);
        EXPECT_EQ(g.printLines, c.printLines);
        EXPECT_EQ(g.linesPerPlace, c.linesPerPlace);
        EXPECT_DOUBLE_EQ(g.PlacePitch(), c.pitch);
        FilePlanes on;
        std::string error;
        ASSERT_TRUE(PlanesOnGrid(f, g, false, on, error)) << error;
        if (!c.want.empty()) {
            EXPECT_EQ(on.planes[0], c.want);
        }
    }
    EXPECT_EQ(JobLineScale(378, 16, 360, false), 378 / (16 * 360.0));
    EXPECT_EQ(JobLineScale(378, 1, 360, true), 1.05);
    // Print lines of one place with two values for one pixel are no grid a sheet can hold.
    PrintLineGrid mixed;
    mixed.lineScale = 0.75;
    mixed.printLines = 4;
    mixed.linesPerPlace = 2;
    FilePlanes on;
    std::string error;
    EXPECT_FALSE(PlanesOnGrid(f, mixed, false, on, error));
}

// The planes come through the image data source from a print file as mkprint and the writers make them.
TEST(SheetCompare, PlanesReadFromAPrintFileMatchWhatWasWritten)
{
    CKitProgramFolder folder;
    const FilePlanes want = SmallFile();
    PrintFileLayout layout;
    layout.kind = PrintHeaderKind::Own48;
    layout.width = want.width;
    layout.height = want.height;
    layout.planes = 2;
    layout.bitsPerPixel = 2;
    layout.xDpi = 720;
    layout.yDpi = 720;
    const std::string path = folder.Path("small.prt");
    ASSERT_TRUE(WritePrintFile(path, layout, [&](int line, int plane, uint8_t* out) {
        const int bpl = BytesPerLineOf(layout);
        std::fill(out, out + bpl, 0);
        for (int col = 0; col < want.width; ++col)
            out[col / 4] |= uint8_t(want.At(plane, line, col) << (6 - 2 * (col % 4)));
    }));

    tag_PRINT_PARAM param{};
    FillProfileParam(GetMachineProfile(MachineProfileId::S, true), param);
    tag_PRINT_TASKITEM task{};
    std::string error;
    ASSERT_TRUE(BuildFileTask(folder.Home(), path, 4, param, task, error)) << error;
    EXPECT_EQ(task.ImageInfo.nWidth, want.width);
    EXPECT_EQ(task.ImageInfo.nPlanes, 2);
    EXPECT_EQ(task.Settings.nPassCount, 4u);

    CImgDataSrc source;
    source.Init(folder.Home().c_str());
    ASSERT_EQ(source.OpenImg(path.c_str(), 1), 1);
    FilePlanes got;
    ASSERT_TRUE(ReadFilePlanes(source, got, error)) << error;
    EXPECT_EQ(got.planes, want.planes);
    EXPECT_TRUE(CompareSheet(PerfectDots(got), want, kSettings).Equal());
}

// Every profile's heads, fired with all nozzles, cover the feed without gap: each colour's stacked heads lie one
// stacked pitch apart (their overlap rows covered by both) and every nozzle line lands on its own rows.
TEST(MachineProfile, AllNozzlesOfAColumnCoverEachColourOnce)
{
    for (const std::string& name : MachineProfileNames()) {
        SCOPED_TRACE(name);
        const MachineProfile profile = *FindMachineProfile(name);
        tag_PRINT_PARAM param{};
        FillProfileParam(profile, param);
        const SimSheetGeometry g = SimSheetGeometryFromParam(param, profile.bitsPerDot, 1);
        CSimSheet sheet(g);
        for (int e = 0; e < 2; ++e) {
            if (g.engines[e].empty()) continue;
            EXPECT_EQ(int(g.engines[e].size()), profile.channels / profile.headGroups);
            SimFiredColumn column;
            column.engine = e;
            // Value 1 on every row of every channel: the low bit of each 2-bit pixel.
            const int blockBytes = profile.dataLines * profile.bitsPerDot / 8;
            column.data.assign(g.engines[e].size() * size_t(blockBytes), 0xAA);
            sheet.AddColumn(column);
        }
        EXPECT_TRUE(sheet.Faults().empty());
        std::map<int, std::multiset<double>> rows;
        for (const SimDot& d : sheet.Dots())
            rows[d.plane].insert(d.y);
        ASSERT_EQ(int(rows.size()), profile.colours);
        for (const auto& [plane, ys] : rows) {
            std::multiset<double> want;
            for (int c = 0; c < profile.groups; ++c)
                for (int n = 0; n < profile.jets; ++n)
                    want.insert(48.0 * (c * ProfileStackedPitchRows(profile) + n));
            EXPECT_EQ(ys, want) << "plane " << plane;
        }
        const SimMachineConfig m = ProfileMachineConfig(profile);
        EXPECT_LT(m.xPositiveLimit, m.mediaNear);
        EXPECT_LT(m.mediaFar, m.xStart);
        EXPECT_EQ(int64_t(m.mediaFar - m.mediaNear), ProfileWidthCounts(profile));

        // The profile's scenario file sets up the same machine and heads.
        SimScenario scenario;
        std::vector<std::string> problems;
        ASSERT_TRUE(ParseSimScenario(ProfileScenarioText(profile), scenario, problems)) << problems.front();
        EXPECT_EQ(SimMachineConfigOf(scenario).mediaFar, m.mediaFar);
        EXPECT_EQ(SimMachineConfigOf(scenario).xPositiveLimit, m.xPositiveLimit);
        ASSERT_TRUE(scenario.heads.has_value());
        EXPECT_EQ(scenario.heads->engines[0].size(), g.engines[0].size());
        EXPECT_EQ(scenario.heads->engines[1].size(), g.engines[1].size());
        EXPECT_TRUE(scenario.subBoards[1].present);
    }
}

} // namespace

namespace {

// Columns as the board would fire them for the file on a profile's heads, built here from the sheet's own
// description of the column layout: one pass a swath, each swath as tall as the stacked heads, swaths
// alternating in direction. Every pixel goes to exactly one nozzle of its colour.
std::vector<SimFiredColumn> ColumnsForFile(const MachineProfile& profile, const SimSheetGeometry& g,
                                           const FilePlanes& f, int64_t x0)
{
    std::vector<SimFiredColumn> columns;
    const int swathLines = ProfileSwathRows(profile);
    const int pitch = ProfileStackedPitchRows(profile);
    const int blockBytes = g.rows * g.bitsPerDot / 8;
    int64_t widest = 0;
    for (const auto& engine : g.engines)
        for (const SimSheetChannel& ch : engine)
            widest = std::max(widest, ch.xOffset);
    for (int swath = 0; swath * swathLines < f.height; ++swath)
        for (int e = 0; e < 2; ++e) {
            const auto& slots = g.engines[e];
            if (slots.empty()) continue;
            uint32_t index = 0;
            for (int64_t x = x0 - widest; x < x0 + f.width; ++x) {
                SimFiredColumn c;
                c.engine = e;
                c.column = index++;
                c.position = x;
                c.feed = double(swath) * swathLines * 48 * g.feedScale;
                c.direction = swath % 2 == 1;
                c.data.assign(slots.size() * size_t(blockBytes), 0);
                for (size_t s = 0; s < slots.size(); ++s) {
                    const SimSheetChannel& ch = slots[s];
                    const int64_t col = x + ch.xOffset - x0;
                    if (col < 0 || col >= f.width || size_t(ch.plane) >= f.planes.size()) continue;
                    for (int k = 0; k < g.nozzlesPerLine; ++k) {
                        const int nozzle = ch.part + g.lines * k;
                        // The rows a stacked head shares with the one before are the earlier head's.
                        if (ch.group > 0 && nozzle < profile.jets - pitch) continue;
                        const int line = swath * swathLines + ch.group * pitch + nozzle;
                        if (line >= f.height) continue;
                        const uint8_t v = f.At(ch.plane, line, int(col));
                        const int source = k + g.leadingRows;
                        const int row = ch.reversedRows ? g.rows - 1 - source : source;
                        for (int q = 0; q < g.bitsPerDot; ++q) {
                            if (!((v >> (g.bitsPerDot - 1 - q)) & 1)) continue;
                            const int bit = row * g.bitsPerDot + q;
                            c.data[s * size_t(blockBytes) + size_t(bit / 8)] |= uint8_t(1u << (bit % 8));
                        }
                    }
                }
                columns.push_back(std::move(c));
            }
        }
    return columns;
}

// A file of the profile's colours, 2 bits a pixel, sparse random dots with a solid block.
FilePlanes ProfileFile(const MachineProfile& profile, int width, int height)
{
    FilePlanes f;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = 2;
    f.planes.assign(size_t(profile.colours), std::vector<uint8_t>(size_t(width * height)));
    uint32_t seed = 99;
    for (size_t p = 0; p < f.planes.size(); ++p)
        for (int line = 0; line < height; ++line)
            for (int col = 0; col < width; ++col) {
                seed = seed * 1103515245u + 12345u;
                const bool solid = col >= 10 && col < 20 && line >= 5 && line < 15;
                const uint32_t r = (seed >> 16) % 10;
                f.planes[p][size_t(line * width + col)] = solid ? 3 : (r < 7 ? 0 : uint8_t(r - 6));
            }
    return f;
}

} // namespace

// Columns fired for a file on each small profile's heads make a sheet equal to the file; losing one column of
// one engine loses exactly that column's dots, in its swath.
TEST(SheetCompare, ColumnsFiredOnEachProfileMakeTheFile)
{
    for (const char* name : {"S-small", "M-small", "L-small"}) {
        SCOPED_TRACE(name);
        const MachineProfile profile = *FindMachineProfile(name);
        tag_PRINT_PARAM param{};
        FillProfileParam(profile, param);
        const SimSheetGeometry g = SimSheetGeometryFromParam(param, profile.bitsPerDot, 1);
        const int swathLines = ProfileSwathRows(profile);
        const FilePlanes f = ProfileFile(profile, 48, swathLines * 3 - 5);
        std::vector<SimFiredColumn> columns = ColumnsForFile(profile, g, f, 20000);
        const SheetCompareSettings settings{1, 48};

        CSimSheet sheet(g);
        sheet.AddColumns(columns);
        ASSERT_TRUE(sheet.Faults().empty());
        const SheetComparison good = CompareSheet(sheet.Dots(), f, settings);
        EXPECT_TRUE(good.Equal()) << good.Summary();
        EXPECT_TRUE(good.printed[0] && good.printed[1]);
        EXPECT_EQ(good.registrationCols, 0);

        // One column of the middle swath lost.
        size_t lost = columns.size();
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].feed == double(swathLines * 48) && columns[i].position == 20000 + 30) lost = i;
        ASSERT_LT(lost, columns.size());
        columns.erase(columns.begin() + long(lost));
        CSimSheet broken(g);
        broken.AddColumns(columns);
        const SheetComparison r = CompareSheet(broken.Dots(), f, settings);
        EXPECT_FALSE(r.Equal());
        EXPECT_GT(r.Count(SheetProblemKind::Missing), 0);
        EXPECT_EQ(r.Count(SheetProblemKind::Missing) + r.hitOnce, r.fileDots);
        EXPECT_EQ(r.Count(SheetProblemKind::Extra) + r.Count(SheetProblemKind::Doubled), 0);
        ASSERT_FALSE(r.bands.empty());
        EXPECT_GE(r.bands.front().firstLine, swathLines);
        EXPECT_LT(r.bands.back().lastLine, 2 * swathLines);
    }
}
