// Calibration adjust files printed end to end: each family's file written by the pattern generator for a small
// machine, printed as the main program prints it (the task flag words of its calibration prints, head-area
// control from the section file) on the simulated printer, and read back from the sheet. The file's dots must be
// on the sheet, each band printed in the direction and by the nozzle lines its section file gives; on the ideal
// machine, calibrated with its own bidirectional pattern, the colour verniers and the bidirectional one read zero,
// and on a machine set apart by a known error the mark that lines up reads that error.
#include "imagesrc/pellow/imgdatasrc.h"
#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/rip_draw_tool.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"
#include "jobdriver/adjust/testing/vernier_reader.h"
#include "jobdriver/testing/kit_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The entry roll printer with short heads of one nozzle line (48 nozzles), on a table wide enough for the
// patterns' canvases: each colour prints its own plane, so the sheet holds the file's planes as they are.
MachineProfile PatternProfile()
{
    MachineProfile p = *FindMachineProfile("S-small");
    p.split = 1;
    p.jets = 48;
    p.dataLines = 48;
    p.channels = p.colours;
    p.widthMm = 600;
    return p;
}

// Task flag words of the main program's calibration prints (speed level 0).
constexpr uint32_t kFlagsColourOffset = 0x00011102;
constexpr uint32_t kFlagsBidir = 0x00014F02;
constexpr uint32_t kFlagsHeadYOffset = 0xC0005102;
constexpr uint32_t kFlagsVerticalStep = 0x21030302;
constexpr uint32_t kFlagsStepLine = 0x6A034302; // one pass: the fixed feed of the task

struct PatternJob
{
    unsigned type = 0;
    int a = 0;
    unsigned b = 0;
    int c = 0;
    uint32_t flags = 0;
    int passes = 1;
    int direction = -1; // -1 both directions, else the machine's fixed direction
    uint32_t feedA = 0; // the task's fixed feed (feed units) and its step count, for the fixed-step flag
    uint32_t feedB = 0;
};

// The dots and faults of one decode, taken off the sheet once (a plane's dots when first asked for): the readers
// below go over them many times, and the sheet hands out a copy at each call. The sheet keeps the decode until the
// next one replaces this.
class CDecodedSheet
{
  public:
    void Take(const CSimSheet& sheet)
    {
        m_sheet = &sheet;
        m_dots = sheet.Dots();
        m_planes.clear();
        m_faults = sheet.Faults();
    }
    const std::vector<SimDot>& Dots() const { return m_dots; }
    const std::vector<SimDot>& Plane(int plane) const
    {
        auto it = m_planes.find(plane);
        if (it == m_planes.end()) it = m_planes.emplace(plane, m_sheet->Plane(plane)).first;
        return it->second;
    }
    const std::vector<SimSheetFault>& Faults() const { return m_faults; }

  private:
    const CSimSheet* m_sheet = nullptr;
    std::vector<SimDot> m_dots;
    mutable std::map<int, std::vector<SimDot>> m_planes;
    std::vector<SimSheetFault> m_faults;
};

// A pattern printed once on the ideal machine; the fired columns are then decoded again on machines set apart.
class CPatternPrint
{
  public:
    explicit CPatternPrint(const PatternJob& job, const MachineProfile& profile = PatternProfile())
        : m_printer(profile), m_job(job)
    {
    }

    // Generates the adjust file with the block-glyph rasteriser and prints it. False with why.
    bool Print(std::string& error)
    {
        tag_PRINT_PARAM& param = m_printer.Param();
        KitFileJob kit;
        kit.passes = m_job.passes;
        kit.taskFlags = m_job.flags;
        kit.direction = m_job.direction;
        kit.feedA = m_job.feedA;
        kit.feedB = m_job.feedB;
        ApplyJobToParam(kit, param);
        if (!m_printer.BringUp(error)) return false;
        std::filesystem::create_directory(m_printer.Home() + "/TstFile");
        CRipDrawTool tool(&m_text);
        CAdjPatternGen gen(&tool);
        gen.SetParam(m_printer.Driver().GetCurrentParameter());
        (void)gen.Init(param.fCalibDpi, nullptr, m_printer.Home().c_str());
        m_file = gen.Generate(m_job.type, m_job.a, m_job.b, m_job.c);
        if (m_file.empty()) {
            error = "the generator wrote no file";
            return false;
        }
        m_image = AdjImage::Read(m_file);
        if (!StartFileJob(m_printer, m_file, kit, m_run, error)) return false;
        if (m_run.job.started <= 0 || !m_run.job.ended || m_run.job.lastError != 0) {
            error = "the job gave " + std::to_string(m_run.job.started) + ", last error " +
                    std::to_string(m_run.job.lastError) + "\n" + m_printer.DeviceTrace();
            return false;
        }
        return true;
    }

    // The sheet (the dots of one direction when direction >= 0) against lines first..first + count - 1 of the
    // file's first planes (count 0: every line), the planes a colour prints; the planes after them are the
    // pattern's own and have no head.
    // sheetOf (when given) turns the file's planes into what the sheet is to hold, in place of the above.
    // take (when given) keeps only the dots it accepts.
    bool Compare(SheetComparison& cmp, std::string& error, int direction = -1, int first = 0, int count = 0,
                 const std::function<FilePlanes(const FilePlanes&)>& sheetOf = nullptr,
                 const std::function<bool(const SimDot&)>& take = nullptr)
    {
        const CDecodedSheet& sheet = Decode(nullptr);
        if (!m_planes) {
            CImgDataSrc source;
            source.Init(m_printer.Home().c_str());
            source.SetSystemEncDPI(m_printer.Param().fXDpi);
            if (source.OpenImg(m_file.c_str(), 1) != 1) {
                error = "the image data source refused the adjust file";
                return false;
            }
            FilePlanes read;
            const bool ok = ReadFilePlanes(source, read, error);
            source.Close();
            if (!ok) return false;
            m_planes = std::move(read);
        }
        std::optional<FilePlanes> made;
        if (sheetOf) made = sheetOf(*m_planes);
        const FilePlanes& file = made ? *made : *m_planes;
        if (count > 0 && (first < 0 || first + count > file.height)) {
            error = "lines beyond the file";
            return false;
        }
        if (count <= 0) {
            first = 0;
            count = file.height;
        }
        // The lines and planes held against the sheet, copied out of the file in one go.
        FilePlanes planes;
        planes.width = file.width;
        planes.height = count;
        planes.bitsPerPixel = file.bitsPerPixel;
        for (size_t p = 0; p < std::min(file.planes.size(), size_t(m_printer.Profile().colours)); ++p)
            planes.planes.emplace_back(file.planes[p].begin() + long(first) * file.width,
                                       file.planes[p].begin() + long(first + count) * file.width);
        FilePlanes printed;
        if (!JobPlanes(planes, m_run.task->Settings, printed, error)) return false;
        if (direction < 0 && !take) {
            cmp = CompareSheet(sheet.Dots(), printed, Settings());
            return true;
        }
        // The dots of the direction that the filter takes, in the sheet's order.
        std::vector<SimDot> dots(sheet.Dots().size());
        size_t kept = 0;
        for (const SimDot& d : sheet.Dots())
            if ((direction < 0 || int(d.direction) == direction) && (!take || take(d))) dots[kept++] = d;
        dots.resize(kept);
        cmp = CompareSheet(dots, printed, Settings());
        return true;
    }

    // The fired columns decoded on the ideal machine changed by setApart (the printer's sheet holds them too).
    // The job has ended: the columns are taken from the machine once, and the ideal decode stands until another
    // replaces it.
    const CDecodedSheet& Decode(const std::function<void(SimSheetGeometry&)>& setApart)
    {
        if (!setApart && m_ideal) return m_decoded;
        if (!m_columns) {
            m_printer.Machine().Update();
            m_columns = m_printer.Machine().FiredColumns();
        }
        SimSheetGeometry g = SimSheetGeometryFromParam(m_printer.Param(), m_run.bitsPerDot, XUnit());
        if (setApart) setApart(g);
        m_printer.Sheet().SetGeometry(g);
        m_printer.Sheet().Clear();
        m_printer.Sheet().AddColumns(*m_columns);
        m_decoded.Take(m_printer.Sheet());
        m_ideal = !setApart;
        return m_decoded;
    }

    SheetCompareSettings Settings()
    {
        return CompareSettingsFor(m_printer.Param().fXDpi, int(m_run.task->ImageInfo.nXDpi),
                                  int(m_run.task->Settings.nPassCount));
    }
    int XUnit() const { return m_run.xStep * m_run.xDivider; }
    const AdjImage& Image() const { return m_image; }
    std::string SectionFile() const { return ReadText(m_file + ".ini"); }
    CKitPrinter& Printer() { return m_printer; }

  private:
    CKitPrinter m_printer;
    PatternJob m_job;
    CStubTextRaster m_text;
    std::string m_file;
    AdjImage m_image;
    KitPrintRun m_run;
    std::optional<std::vector<SimFiredColumn>> m_columns;
    std::optional<FilePlanes> m_planes; // the file as the image data source reads it
    CDecodedSheet m_decoded;
    bool m_ideal = false; // m_decoded is the ideal machine's
};

// Dot places (pass direction, line, column) as one number each in a sorted list, looked up by halving: a tree of
// tuples costs several times as much in the unoptimised test build. Lines and columns fit 31 and 32 bits with room
// to spare on these sheets; a place outside that fails the test rather than alias another.
class DotPlaces
{
  public:
    void Add(int direction, int64_t line, int64_t column) { m_keys.push_back(Key(direction, line, column)); }
    // After the last Add.
    void Seal()
    {
        std::sort(m_keys.begin(), m_keys.end());
        m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
    }
    // No dot step columns to either side on the line: a single-column mark.
    bool Alone(int direction, int64_t line, int64_t column, int step) const
    {
        return !Has(direction, line, column - step) && !Has(direction, line, column + step);
    }

  private:
    bool Has(int direction, int64_t line, int64_t column) const
    {
        return std::binary_search(m_keys.begin(), m_keys.end(), Key(direction, line, column));
    }
    static uint64_t Key(int direction, int64_t line, int64_t column)
    {
        const int64_t l = line + (int64_t(1) << 30), c = column + (int64_t(1) << 31);
        EXPECT_TRUE(l >= 0 && l < (int64_t(1) << 31) && c >= 0 && c < (int64_t(1) << 32)) << line << ", " << column;
        return uint64_t(direction & 1) << 63 | uint64_t(l) << 32 | uint64_t(c);
    }
    std::vector<uint64_t> m_keys;
};

// The lines (rounded feed places) from the first to the last of the dots asked about: a dot's neighbours stand on
// its own line, so the places of the dots on other lines need not be listed (nor sorted). Empty: first > last.
struct LineSpan
{
    int64_t first = 1, last = 0;
    bool Holds(const SimDot& d) const
    {
        const int64_t y = std::llround(d.y);
        return y >= first && y <= last;
    }
};

template <class Asked> LineSpan LinesOf(const std::vector<SimDot>& dots, const Asked& asked)
{
    LineSpan span;
    bool any = false;
    for (const SimDot& d : dots) {
        if (!asked(d)) continue;
        const int64_t y = std::llround(d.y);
        span.first = any ? std::min(span.first, y) : y;
        span.last = any ? std::max(span.last, y) : y;
        any = true;
    }
    return span;
}

// The single-pixel marks of a scale: the dots of one plane (and direction, when not -1) with no neighbour on their
// line one column to either side (hatches, blocks and text are wider), on the rows from..to of the plane's band
// (row 0 the plane's first printed row, pitch feed units a row), where the scale has nothing else.
SimDotFilter ScaleMarks(const CDecodedSheet& sheet, int plane, int xStep, int direction, double pitch, int from, int to)
{
    const std::vector<SimDot>& dots = sheet.Plane(plane);
    double top = 1e300;
    for (const SimDot& d : dots)
        top = std::min(top, d.y);
    auto onRows = [=](const SimDot& d) {
        const double row = (d.y - top) / pitch;
        return row >= from - 0.5 && row <= to + 0.5;
    };
    const LineSpan span = LinesOf(dots, onRows);
    auto marks = std::make_shared<DotPlaces>();
    for (const SimDot& d : dots)
        if (span.Holds(d)) marks->Add(int(d.direction), std::llround(d.y), d.x);
    marks->Seal();
    return [=](const SimDot& d) {
        if (d.plane != plane || (direction >= 0 && int(d.direction) != direction)) return false;
        if (!onRows(d)) return false;
        const int64_t y = std::llround(d.y);
        return marks->Alone(int(d.direction), y, d.x, xStep);
    };
}

// The dots a filter takes within a quarter period of where a mark of the row stands: the mark lines, not what
// the pattern draws between them (the remnants of a number drawn as gaps in a block).
SimDotFilter OnMarks(SimDotFilter take, const VernierScale& scale, double period)
{
    return [take = std::move(take), origin = scale.origin, period](const SimDot& d) {
        if (!take(d)) return false;
        const double at = (double(d.x) - origin) / period;
        return std::fabs(at - std::round(at)) <= 0.25;
    };
}

// The smallest X of the dots a filter takes.
std::optional<int64_t> LeftmostX(const std::vector<SimDot>& dots, const SimDotFilter& take)
{
    std::optional<int64_t> x;
    for (const SimDot& d : dots)
        if (take(d) && (!x || d.x < *x)) x = d.x;
    return x;
}

void ShiftColour(SimSheetGeometry& g, int colour, int64_t dx, double dy)
{
    for (auto& engine : g.engines)
        for (SimSheetChannel& ch : engine)
            if (ch.colour == colour) {
                ch.xOffset += dx;
                ch.yOffset += dy;
            }
}

// ---- Bidirectional pattern: the first half printed forward with marks every 200 columns, the second half
// backward with marks every 199 columns, mark 0 of both at column 1050; the mark that lines up is the return
// direction's offset in columns.

std::optional<int> ReadBidir(const CDecodedSheet& sheet, int xStep, double pitch)
{
    // Both halves are printed over the same band, their marks from canvas row 4 on. Forward marks below the
    // triangle and the blocks (rows 29 to 42), backward marks above the triangle and the numbers (rows 4 to 20).
    const SimDotFilter reference = ScaleMarks(sheet, 0, xStep, 0, pitch, 25, 38);
    const SimDotFilter test = ScaleMarks(sheet, 0, xStep, 1, pitch, 0, 16);
    // The outline's left side is mark -5 of the forward scale.
    const std::optional<int64_t> left = LeftmostX(sheet.Plane(0), reference);
    if (!left) return std::nullopt;
    VernierScale scale;
    scale.origin = double(*left + 1000 * xStep);
    scale.referencePeriod = 200.0 * xStep;
    scale.testPeriod = 199.0 * xStep;
    scale.marks = 5;
    return ReadVernier(sheet.Plane(0), scale, OnMarks(reference, scale, scale.referencePeriod),
                       OnMarks(test, scale, scale.testPeriod));
}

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

std::optional<int> ReadColourOffset(const CDecodedSheet& sheet, int colour, int xStep, double pitch)
{
    // Marks from canvas row 2 on: the reference's below its arrow (rows 31 to 43), the test's above its numbers
    // (rows 2 to 35).
    const SimDotFilter reference = ScaleMarks(sheet, 0, xStep, -1, pitch, 29, 41);
    const std::optional<int64_t> left = LeftmostX(sheet.Plane(0), reference);
    if (!left) return std::nullopt;
    VernierScale scale;
    // The first reference line of the first column is mark -5; each colour's column is 2048 columns on.
    scale.origin = double(*left + (2048 * colour + 800) * xStep);
    scale.referencePeriod = 160.0 * xStep;
    scale.testPeriod = 159.0 * xStep;
    scale.marks = 5;
    return ReadVernier(sheet.Plane(0), sheet.Plane(colour), scale, OnMarks(reference, scale, scale.referencePeriod),
                       OnMarks(ScaleMarks(sheet, colour, xStep, -1, pitch, 0, 33), scale, scale.testPeriod));
}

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

// The bar of colour (1..) whose dots lie closest along the feed to the reference row above the first group of
// bars; empty when a bar or its reference is missing.
std::optional<int> ReadHeadYOffset(const CDecodedSheet& sheet, int colour, int xStep, double linePitch)
{
    const std::vector<SimDot>& reference = sheet.Plane(0);
    const std::vector<SimDot>& tested = sheet.Plane(colour);
    std::optional<int64_t> x0;
    for (const SimDot& d : reference)
        if (!x0 || d.x < *x0) x0 = d.x;
    if (!x0) return std::nullopt;
    const int64_t origin = *x0 - 40 * xStep; // the reference frame's left side stands at column 40
    const int64_t segment = 1344 * (colour - 1);
    std::optional<int> best;
    double bestGap = 0;
    for (int i = -5; i <= 5; ++i) {
        const int64_t bar = origin + (segment + 80 + 96 * (i + 5)) * xStep;
        // The first reference row: the highest line of the reference colour with a dot on each of the bar's
        // first 64 columns (the gap under the bar's label does not reach them; the labels above are narrower).
        std::map<int64_t, std::set<int64_t>> rows;
        for (const SimDot& d : reference)
            if (d.x >= bar && d.x < bar + 64 * xStep) rows[std::llround(d.y)].insert(d.x);
        std::optional<double> ref;
        for (const auto& [y, xs] : rows)
            if (xs.size() == 64) {
                ref = double(y);
                break;
            }
        if (!ref) return std::nullopt;
        double sum = 0;
        int n = 0;
        for (const SimDot& d : tested)
            if (d.x >= bar && d.x < bar + 72 * xStep && std::fabs(d.y - *ref) < 20 * linePitch) {
                sum += d.y;
                ++n;
            }
        if (n == 0) return std::nullopt;
        const double gap = std::fabs(sum / n - *ref);
        if (!best || gap < bestGap) {
            best = i;
            bestGap = gap;
        }
    }
    return best;
}

TEST(AdjustPrint, HeadYOffsetReadsEachColoursFeedOffset)
{
    // Twice the heads' Y resolution: two passes a swath, as the main program prints it.
    CPatternPrint print({5, 0, 0, 0, kFlagsHeadYOffset, 2, -1});
    std::string error;
    ASSERT_TRUE(print.Print(error)) << error;
    ASSERT_EQ(print.Image().yDpi, 720);

    // The pattern prints at half the calibration resolution (X halved above 400 dpi): two native dots a column.
    // The carriage's arithmetic puts a return pass one X step from the forward pass (here 8 counts), while the
    // machine's stored bidirectional offset corrects the 4 counts of the native dot it was calibrated at (the
    // offset is one value for every resolution): the return passes stand exactly 4 counts (half a column) back.
    // Each direction's dots are held against the file on their own, and the residual is checked to be exactly
    // that.
    SheetComparison cmp;
    ASSERT_TRUE(print.Compare(cmp, error)) << error;
    EXPECT_TRUE(print.Printer().Sheet().Faults().empty());
    const int xStep = int(print.Settings().xStep);
    ASSERT_EQ(xStep, 8);
    EXPECT_EQ(cmp.DirectionOffset(1) - cmp.DirectionOffset(0), -4) << cmp.Summary();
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

// The feed position of the pass that printed a dot: its place less its nozzle's along the head.
int64_t PassFeed(const SimDot& d, double nozzlePitch)
{
    return std::llround(d.y - d.nozzle * nozzlePitch);
}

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

// The scales of a pair of passes: the lower end of the nozzle rows of one pass (rows y0 to J - 5) carries single
// columns 63 apart, the upper end of the next (rows 4 to y1 - 1) single columns 64 apart, the marks labelled
// -6..6 from the left and mark 0 of both at canvas column 400. The scales run across the feed: they read how far
// the later pass stands to the side of the earlier one (k columns to the right lines up at -k), not its feed.
struct VerticalStepScales
{
    SimDotFilter lower, upper;
};

VerticalStepScales VerticalStepMarks(const CDecodedSheet& sheet, int plane, int64_t lowerFeed, int64_t upperFeed, int J,
                                     int xStep, double pitch)
{
    const int y0 = J * 5 / 8;
    const int y1 = J - y0;
    // Single columns: no dot of the same pass beside them on their line (the 8-column marks, the marker rows and
    // the labels are wider).
    auto lines = [&](int64_t feed, int from, int to) {
        const std::vector<SimDot>& dots = sheet.Plane(plane);
        auto asked = [=](const SimDot& d) { return d.nozzle >= from && d.nozzle <= to && PassFeed(d, pitch) == feed; };
        const LineSpan span = LinesOf(dots, asked);
        auto taken = std::make_shared<DotPlaces>();
        for (const SimDot& d : dots)
            if (span.Holds(d) && PassFeed(d, pitch) == feed) taken->Add(0, std::llround(d.y), d.x);
        taken->Seal();
        return SimDotFilter([=](const SimDot& d) {
            if (d.plane != plane || !asked(d)) return false;
            const int64_t y = std::llround(d.y);
            return taken->Alone(0, y, d.x, xStep);
        });
    };
    return {lines(lowerFeed, y0, J - 5), lines(upperFeed, 4, y1 - 1)};
}

std::optional<int> ReadVerticalStep(const CDecodedSheet& sheet, int plane, int64_t lowerFeed, int64_t upperFeed, int J,
                                    int xStep, double pitch)
{
    const VerticalStepScales marks = VerticalStepMarks(sheet, plane, lowerFeed, upperFeed, J, xStep, pitch);
    // The lower scale's first column (mark -6) stands at canvas column 22.
    const std::optional<int64_t> left = LeftmostX(sheet.Plane(plane), marks.lower);
    if (!left) return std::nullopt;
    VernierScale scale;
    scale.origin = double(*left + (400 - 22) * xStep);
    scale.referencePeriod = 63.0 * xStep;
    scale.testPeriod = 64.0 * xStep;
    scale.marks = 6;
    return ReadVernier(sheet.Plane(plane), scale, OnMarks(marks.lower, scale, scale.referencePeriod),
                       OnMarks(marks.upper, scale, scale.testPeriod));
}

// The feed positions of the passes on a sheet, in print order.
std::vector<int64_t> PassFeeds(const CDecodedSheet& sheet, double pitch)
{
    std::set<int64_t> feeds;
    for (const SimDot& d : sheet.Dots())
        feeds.insert(PassFeed(d, pitch));
    return {feeds.begin(), feeds.end()};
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

// The mark of a colour that lines up on the banded sheet: the reference's lines on rows 6 to 19 of the band (the
// arrow crosses them two columns or more from mark 0), the test's on rows 28 to 41; hatches and numbers are wider
// than a column.
std::optional<int> ReadBandedColourOffset(const CDecodedSheet& sheet, int colour, int xStep, double y0, double pitch)
{
    auto marks = [&](int plane, int from, int to) {
        const std::vector<SimDot>& dots = sheet.Plane(plane);
        auto onRows = [=](const SimDot& d) {
            const double row = (d.y - y0) / pitch;
            return row >= from - 0.5 && row <= to + 0.5;
        };
        const LineSpan span = LinesOf(dots, onRows);
        auto taken = std::make_shared<DotPlaces>();
        for (const SimDot& d : dots)
            if (span.Holds(d)) taken->Add(0, std::llround(d.y), d.x);
        taken->Seal();
        return SimDotFilter([=](const SimDot& d) {
            if (d.plane != plane || !onRows(d)) return false;
            const int64_t y = std::llround(d.y);
            return taken->Alone(0, y, d.x, xStep);
        });
    };
    const SimDotFilter reference = marks(0, 6, 19);
    const std::optional<int64_t> left = LeftmostX(sheet.Plane(0), reference);
    if (!left) return std::nullopt;
    VernierScale scale;
    scale.origin = double(*left + (2048 * colour + 800) * xStep);
    scale.referencePeriod = 160.0 * xStep;
    scale.testPeriod = 159.0 * xStep;
    scale.marks = 5;
    const SimDotFilter onReference = [reference, origin = scale.origin, period = scale.referencePeriod,
                                      xStep](const SimDot& d) {
        if (!reference(d)) return false;
        const double at = (double(d.x) - origin) / period;
        return std::fabs(at - std::round(at)) * period <= xStep;
    };
    return ReadVernier(sheet.Plane(0), sheet.Plane(colour), scale, onReference,
                       OnMarks(marks(colour, 28, 41), scale, scale.testPeriod));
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

// The bar of the scale where the second pass's bars (two rows thick) stand on the most rows of the first pass's,
// on the reference colour's cell (empty when two bars tie): the first pass's bars read on their left part (clear of the
// second pass's), the second's on their right part, both clear of the numbers over the first pass's bars.
std::optional<int> ReadStepLine(const CDecodedSheet& sheet, int xStep, double pitch, int start)
{
    const std::vector<SimDot>& plane = sheet.Plane(0);
    std::set<int64_t> feeds;
    for (const SimDot& d : plane)
        feeds.insert(PassFeed(d, pitch));
    if (feeds.size() != 2) return std::nullopt;
    const int64_t first = *feeds.begin();
    std::optional<int64_t> x0;
    for (const SimDot& d : plane)
        if (!x0 || d.x < *x0) x0 = d.x;
    std::optional<int> best;
    int bestHits = 0;
    bool tie = false;
    for (int i = -9; i <= 9; ++i) {
        const int64_t bar = *x0 + 200 * (i + 9) * xStep; // the frame stands at column 0
        std::set<int64_t> base, shifted;
        for (const SimDot& d : plane) {
            const int64_t col = (d.x - bar) / xStep;
            const bool firstPass = PassFeed(d, pitch) == first;
            if (firstPass && d.nozzle >= start && col >= 80 && col < 128) base.insert(std::llround(d.y));
            if (!firstPass && col >= 192 && col < 240) shifted.insert(std::llround(d.y));
        }
        int hits = 0;
        for (const int64_t y : shifted)
            hits += int(base.count(y));
        if (hits > bestHits) {
            best = i;
            bestHits = hits;
            tie = false;
        } else if (hits > 0 && hits == bestHits) {
            tie = true;
        }
    }
    if (tie) return std::nullopt;
    return best;
}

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
    MachineProfile profile = *FindMachineProfile("S-small");
    profile.widthMm = 600;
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
    MachineProfile profile = *FindMachineProfile("S-small");
    profile.widthMm = 600;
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
