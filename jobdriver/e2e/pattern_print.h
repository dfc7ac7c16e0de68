#pragma once
// What the calibration files' end-to-end prints share: the small pattern machine, the main program's task flag
// words of its calibration prints, the print of a pattern file on the simulated printer and the readings of its
// sheet.
#include "imagesrc/pellow/imgdatasrc.h"
#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/rip_draw_tool.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"
#include "jobdriver/adjust/testing/pattern_readings.h"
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

using namespace adjust_sheet;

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
        if (!sheetOf && count <= 0) {
            first = 0;
            count = m_planes->height;
        }
        if (sheetOf || first != m_printedFirst || count != m_printedCount) {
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
            m_printedFirst = m_printedCount = -1;
            if (!JobPlanes(planes, m_run.task->Settings, m_printed, error)) return false;
            // The file's own lines as the job prints them serve the next comparison of the same lines.
            if (!sheetOf) {
                m_printedFirst = first;
                m_printedCount = count;
            }
        }
        if (direction < 0 && !take) {
            cmp = CompareSheet(sheet.Dots(), m_printed, Settings());
            return true;
        }
        // The dots of the direction that the filter takes, in the sheet's order.
        m_kept.clear();
        m_kept.reserve(sheet.Dots().size());
        for (const SimDot& d : sheet.Dots())
            if ((direction < 0 || int(d.direction) == direction) && (!take || take(d))) m_kept.push_back(d);
        cmp = CompareSheet(m_kept, m_printed, Settings());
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
    // The buffers of the comparisons, filled again by each (a sheet's dots and a file's planes run to megabytes):
    // the file's lines m_printedFirst.. (m_printedCount of them) as the job prints them, when they are the file's
    // own (-1: none), and the dots a comparison keeps.
    FilePlanes m_printed;
    int m_printedFirst = -1;
    int m_printedCount = -1;
    std::vector<SimDot> m_kept;
    CDecodedSheet m_decoded;
    bool m_ideal = false; // m_decoded is the ideal machine's
};

} // namespace adjust_print
