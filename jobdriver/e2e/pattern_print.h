#pragma once
// What the calibration files' end-to-end prints share: the small pattern machine, the main program's task flag
// words of its calibration prints, the print of a pattern file on the simulated printer and the readings of its
// sheet.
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

namespace adjust_print {

// The entry roll printer with short heads of one nozzle line (48 nozzles), on a table wide enough for the
// patterns' canvases: each colour prints its own plane, so the sheet holds the file's planes as they are.
inline MachineProfile PatternProfile()
{
    MachineProfile p = WithCalibrationTable(*FindMachineProfile("S-small"));
    p.split = 1;
    p.jets = 48;
    p.dataLines = 48;
    p.channels = p.colours;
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
inline SimDotFilter ScaleMarks(const CDecodedSheet& sheet, int plane, int xStep, int direction, double pitch, int from,
                               int to)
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
inline SimDotFilter OnMarks(SimDotFilter take, const VernierScale& scale, double period)
{
    return [take = std::move(take), origin = scale.origin, period](const SimDot& d) {
        if (!take(d)) return false;
        const double at = (double(d.x) - origin) / period;
        return std::fabs(at - std::round(at)) <= 0.25;
    };
}

// The smallest X of the dots a filter takes.
inline std::optional<int64_t> LeftmostX(const std::vector<SimDot>& dots, const SimDotFilter& take)
{
    std::optional<int64_t> x;
    for (const SimDot& d : dots)
        if (take(d) && (!x || d.x < *x)) x = d.x;
    return x;
}

inline void ShiftColour(SimSheetGeometry& g, int colour, int64_t dx, double dy)
{
    for (auto& engine : g.engines)
        for (SimSheetChannel& ch : engine)
            if (ch.colour == colour) {
                ch.xOffset += dx;
                ch.yOffset += dy;
            }
}

} // namespace adjust_print
