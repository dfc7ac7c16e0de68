// The calibration loop closed on the simulated printer, as the operator closes it on the calibration page (and
// through the calibration wizard, below): the simulated machine is set apart from the machine its parameter block
// describes by known errors of whole columns (its return passes land a few columns off, one colour's heads stand a
// few columns across); the page prints each pattern through the print road, the pattern is read off the printed
// sheet, the readings typed into the page's edits and the head colour dialog and applied; the patterns printed
// again then read zero and are dot for dot what the calibrated machine prints, as far as each print takes the
// corrections.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/controls/velkor_resources.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_fixture.h"
#include "app/machine/adjust_page.h"
#include "app/machine/calib_wizard_dlg.h"
#include "app/machine/internal/color_offset_edit.h"
#include "app/machine/internal/head_color_dlg.h"
#include "app/machine/maint_view.h"
#include "app/testing/simdata.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "jobdriver/adjust/testing/pattern_readings.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

using namespace adjust_sheet;

// The machine's own errors, in columns of the patterns (native dots): its return passes land this far to the
// right, and the heads of one colour stand this far to the right of where the block puts them.
constexpr int kBackShiftColumns = 3;
constexpr int kShiftedColour = 2;
constexpr int kColourShiftColumns = -2;
// And the heads of another colour stand this many nozzle rows (the heads' Y resolution) farther along the feed.
constexpr int kFedColour = 1;
constexpr int kFedRows = 1;
// Feed units a nozzle row of the heads' Y resolution.
constexpr double kFeedUnitsPerRow = 48;

// A sheet's dots as places relative to its first line and its leftmost column, sorted: two prints of one pattern,
// fed apart between them, give the same places when they print the same. Where a print as a whole lands across
// the table is the machine's own affair (a changed return-pass correction moves both directions together); what
// the places hold fixed is every dot against every other, of every colour and both directions.
struct Place
{
    int64_t x;
    int64_t y;
    int plane;
    int value;
    bool direction;
    auto operator<=>(const Place&) const = default;
};
std::vector<Place> Places(const std::vector<SimDot>& dots)
{
    double top = 1e300;
    int64_t left = INT64_MAX;
    for (const SimDot& d : dots) {
        top = std::min(top, d.y);
        left = std::min(left, d.x);
    }
    std::vector<Place> out;
    out.reserve(dots.size());
    for (const SimDot& d : dots)
        out.push_back({d.x - left, std::llround(d.y - top), d.plane, d.value, d.direction});
    std::sort(out.begin(), out.end());
    return out;
}

// A sheet's dots by colour plane and print direction: each group's dots against its own top-left corner (its
// shape), and where that corner stands against the corner of colour 0's first direction (x in encoder counts, y in
// feed units).
struct PlaneAndDirection
{
    std::vector<std::pair<int64_t, int64_t>> shape;
    int64_t x = 0, y = 0;
};
std::map<std::pair<int, bool>, PlaneAndDirection> ByPlaneAndDirection(const std::vector<SimDot>& dots)
{
    // A column's dots share their plane and direction: each group is looked up once for a run of its dots.
    std::map<std::pair<int, bool>, std::pair<int64_t, double>> corner; // left, top
    std::pair<int64_t, double>* c = nullptr;
    std::pair<int, bool> key;
    for (const SimDot& d : dots) {
        if (!c || key != std::pair<int, bool>(d.plane, d.direction)) {
            key = {d.plane, d.direction};
            c = &corner.try_emplace(key, d.x, d.y).first->second;
        }
        c->first = std::min(c->first, d.x);
        c->second = std::min(c->second, d.y);
    }
    std::map<std::pair<int, bool>, PlaneAndDirection> out;
    if (corner.empty()) return out;
    const auto [left0, top0] = corner.begin()->second;
    PlaneAndDirection* g = nullptr;
    int64_t left = 0;
    double top = 0;
    for (const SimDot& d : dots) {
        if (!g || key != std::pair<int, bool>(d.plane, d.direction)) {
            key = {d.plane, d.direction};
            std::tie(left, top) = corner.at(key);
            g = &out[key];
            g->x = left - left0;
            g->y = std::llround(top - top0);
        }
        g->shape.emplace_back(d.x - left, std::llround(d.y - top));
    }
    for (auto& [groupKey, group] : out)
        std::sort(group.shape.begin(), group.shape.end());
    return out;
}

class CalibLoop : public RoadSimBase, public ::testing::Test
{
  public:
    CalibLoop() : RoadSimBase(SimPrinterProfile()) {}
    // A printer of another profile, with the configuration set the program folder's generator writes for it.
    explicit CalibLoop(const MachineProfile& profile) : RoadSimBase(profile), m_bOwnSet(true) {}
    void SetUp() override
    {
        UseShippedPackAs("CalibLoopPack");
        UseVelkorResources();
        std::string error;
        ASSERT_TRUE(BringUp(error)) << error;
        std::filesystem::create_directories(printer.Home() + "/TstFile");
        source.Init(GetProgramFolder().data());
        app->MachineConfig().SetTaskSource(&source);
        std::string set = VELKOR_SIMPRINTER "/PCS.pcm";
        if (m_bOwnSet) {
            set = printer.Home() + "/PCS.pcm";
            const std::vector<uint8_t> bytes = SimPrinterFiles(printer.Profile()).at("PCS.pcm");
            std::ofstream(set, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        ASSERT_TRUE(app->ConfigSet().LoadFromFile(set.c_str()));
        // The machine as its block describes it before any calibration: the errors are set apart from this.
        described = app->Settings().Param();
        ASSERT_TRUE(
            parent.CreateEx(0, "CalibLoopParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 700), nullptr, 0));
    }
    void TearDown() override
    {
        if (page.GetSafeHwnd()) page.DestroyWindow();
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        app->MachineConfig().SetTaskSource(nullptr);
        CResourceChain::Get().RemoveModule("CalibLoopPack");
    }

    // The page made as the maintenance view makes it: its working copy filled from the current record with the
    // block's calibration at the page's speed.
    void OpenPage()
    {
        const tag_PrintHeadOpt* current = app->ConfigSet().GetCurHeadOpt();
        ASSERT_NE(current, nullptr);
        page.m_Work = *current;
        MapCalibrationIntoRecord(app->Settings().Param(), 0, page.m_Work);
        ASSERT_TRUE(page.Create(adjust_id::kTemplate, &parent));
    }

    void Command(UINT id)
    {
        CWnd* control = page.GetDlgItem(int(id));
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(control ? control->m_hWnd : nullptr));
    }
    // An edit's text as the operator types it.
    void Type(UINT id, const std::string& text)
    {
        CWnd* edit = page.GetDlgItem(int(id));
        ASSERT_NE(edit, nullptr);
        edit->SetWindowText(text.c_str());
    }

    // Runs what a print command started until the printer is idle again; the sheet of that print decoded on the
    // machine as it really is (the block it was first described by, set apart by the errors), and the task it
    // printed. A command that opens a dialog after its print has the dialog's answer decode it (DecodeLast).
    struct Printed
    {
        tag_PRINT_TASKITEM task{};
        SheetCompareSettings settings;
        std::vector<SimFiredColumn> fired; // the print's columns as the machine fired them
    };
    bool PrintAndDecode(const std::function<void()>& command, Printed& out, std::string& error)
    {
        printer.Machine().Update();
        m_before = printer.Machine().FiredColumnCount();
        m_decoded = false;
        m_task.reset();
        command();
        return m_decoded || DecodeLast(out, error);
    }
    bool DecodeLast(Printed& out, std::string& error)
    {
        if (app->Road().CurrentTask()) m_task = *app->Road().CurrentTask();
        if (!m_task) {
            error = "the command started no print";
            return false;
        }
        out.task = *m_task;
        if (!RunUntilIdle()) {
            error = "the print did not end";
            return false;
        }
        if (app->Machine().Driver().GetLastError() != 0) {
            error = "the driver reported " + std::to_string(app->Machine().Driver().GetLastError());
            return false;
        }
        printer.Machine().Update();
        std::vector<SimFiredColumn> fired = printer.Machine().FiredColumns(-1, m_before);
        if (fired.empty()) {
            error = "nothing fired";
            return false;
        }
        out.settings =
            CompareSettingsFor(described.fXDpi, int(out.task.ImageInfo.nXDpi), int(out.task.Settings.nPassCount));
        out.fired = std::move(fired);
        Decode(out, false);
        m_decoded = true;
        return true;
    }
    // A print's sheet (the heads firing at their own depth) decoded on the machine as it is (set apart by the errors)
    // or, ideal, on the machine the block first described (what a calibrated printer prints).
    void Decode(const Printed& printed, bool ideal)
    {
        SimSheetGeometry g = SimSheetGeometryFromParam(described, printer.Profile().bitsPerDot,
                                                       std::max(1, int(printed.task.nProcResult)));
        if (!ideal) {
            const int64_t column = int64_t(printed.settings.xStep);
            g.backShift = kBackShiftColumns * column;
            ShiftColour(g, kShiftedColour, kColourShiftColumns * column, 0);
            ShiftColour(g, kFedColour, 0, kFedRows * kFeedUnitsPerRow);
        }
        printer.Sheet().SetGeometry(g);
        printer.Sheet().Clear();
        printer.Sheet().AddColumns(printed.fired);
        sheet.Take(printer.Sheet());
    }

    // A print command whose head colour dialog opens after its print: when the dialog opens, the print is run to
    // its end and its sheet decoded; each colour (1..) is read and, with enter, its reading typed into the dialog's
    // editor and the dialog ended with OK (else Cancel).
    void PrintThenEnter(UINT command, Printed& printed, bool enter,
                        const std::function<std::optional<double>(int colour)>& read)
    {
        bool answered = false;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            auto& dlg = static_cast<CHeadColorDlg&>(d);
            std::string why;
            ASSERT_TRUE(DecodeLast(printed, why)) << why;
            answered = true;
            for (int colour = 1; colour < printer.Profile().colours; ++colour) {
                const std::optional<double> r = read(colour);
                if (!enter || !r || *r == 0) continue;
                const bool whole = *r == std::trunc(*r);
                TypeInEditor(dlg.m_Editor, colour, 0, whole ? std::to_string(int(*r)) : std::to_string(*r));
            }
            d.SendMessage(WM_COMMAND, MAKEWPARAM(enter ? IDOK : IDCANCEL, BN_CLICKED), 0);
        });
        std::string error;
        EXPECT_TRUE(PrintAndDecode([&] { Command(command); }, printed, error)) << error;
        EXPECT_TRUE(answered) << "the head colour dialog opened after the print";
    }
    // A print file after the calibration: the road's small job file at passes, added to the queue and started,
    // is the file on the sheet, every dot once, its colours and both directions in register. At one bit a pixel:
    // a job of the calibration set the patterns calibrate (multi-bit jobs have a set of their own).
    void PrintFileOnTheSheet(int passes)
    {
        std::string error;
        file = printer.Home() + "/job.prt";
        ASSERT_TRUE(WriteRoadJobFile(file, passes, 1));
        dialog->passes = passes;
        Printed job;
        ASSERT_TRUE(PrintAndDecode([&] { EXPECT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE)); }, job, error))
            << error;
        CImgDataSrc image;
        image.Init(printer.Home().c_str());
        image.SetSystemEncDPI(described.fXDpi);
        ASSERT_EQ(image.OpenImg(file.c_str(), 1), 1);
        FilePlanes planes;
        const bool readPlanes = ReadFilePlanes(image, planes, error);
        image.Close();
        ASSERT_TRUE(readPlanes) << error;
        FilePlanes expected;
        ASSERT_TRUE(JobPlanes(AtHeadDepth(planes, printer.Profile().bitsPerDot), job.task.Settings, expected, error))
            << error;
        const SheetComparison cmp = CompareSheet(sheet.Dots(), expected, job.settings);
        EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
    }
    // The sheet now against what the calibrated machine printed of the same pattern (calibrated, decoded without
    // the errors), by colour and direction: the same dots, each group's rows where it put them but for the colour
    // fed apart (fedAlong feed units lower), and with across its columns too.
    void ExpectAsCalibrated(const Printed& calibrated, bool across, int64_t fedAlong)
    {
        const auto now = ByPlaneAndDirection(sheet.Dots());
        Decode(calibrated, true);
        const auto then = ByPlaneAndDirection(sheet.Dots());
        ASSERT_EQ(now.size(), then.size());
        for (const auto& [key, n] : now) {
            ASSERT_TRUE(then.count(key));
            const PlaneAndDirection& t = then.at(key);
            const int64_t along = key.first == kFedColour ? fedAlong : 0;
            EXPECT_EQ(n.shape, t.shape) << "colour " << key.first << ", direction " << key.second;
            EXPECT_EQ(n.y, t.y + along) << "colour " << key.first << ", direction " << key.second;
            if (across) {
                EXPECT_EQ(n.x, t.x) << "colour " << key.first << ", direction " << key.second;
            }
        }
    }
    std::vector<std::optional<int>> ReadColourOffsets(int direction, bool enter, Printed& printed);
    std::vector<std::optional<double>> ReadHeadYOffsets(bool enter, Printed& printed);

    // A value typed into the head colour dialog's editor: the cell of the colour on its line clicked, the text
    // typed into the edit that opens there.
    static void TypeInEditor(CColorOffsetEdit& editor, int colour, int line, const std::string& text)
    {
        editor.SendMessage(
            WM_LBUTTONDOWN, 0,
            MAKELPARAM((colour + 1) * CColorOffsetEdit::kCellW + 2, (line + 1) * CColorOffsetEdit::kCellH + 2));
        CColorEdit* edit = editor.PendingEdit();
        ASSERT_NE(edit, nullptr);
        edit->SetWindowText(text.c_str());
    }

    CImgDataSrc source;
    tag_PRINT_PARAM described{};
    CWnd parent;
    CAdjustPage page{CalibOwnersOf(*app)};
    CDecodedSheet sheet;

  private:
    bool m_bOwnSet = false;
    size_t m_before = 0;
    bool m_decoded = false;
    std::optional<tag_PRINT_TASKITEM> m_task;
};

// The colour-offset pattern in one direction (0 first, 1 second) at the low speed, through the page: printed,
// read off the sheet (a colour's label as the pattern numbers it: the mark that lines up, the other way round in the
// second direction), typed into the head colour dialog (one value a head in row mode) and added to the chart. The
// readings of every colour, or empty when the print failed.
std::vector<std::optional<int>> CalibLoop::ReadColourOffsets(int direction, bool enter, Printed& printed)
{
    auto* list = static_cast<CComboBox*>(page.GetDlgItem(int(adjust_id::kDirection)));
    list->SetCurSel(direction);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(adjust_id::kDirection, CBN_SELCHANGE), LPARAM(list->m_hWnd));
    const int colours = printer.Profile().colours;
    auto read = std::vector<std::optional<int>>(size_t(colours));
    const int sign = direction ? -1 : 1;
    PrintThenEnter(adjust_id::kColourOffset, printed, enter, [&](int colour) -> std::optional<double> {
        std::optional<int>& r = read[size_t(colour)];
        r = ReadColourOffset(sheet, colour, int(printed.settings.xStep), printed.settings.linePitch);
        if (r) *r *= sign;
        return r;
    });
    return read;
}

// The head Y-offset pattern through the page: printed, read off the sheet (a colour's label in nozzle rows as the
// pattern numbers its bars: the bar that lines up, the other way round, over the image lines a nozzle row), typed
// into the head colour dialog and added to the chart. The readings of every colour.
std::vector<std::optional<double>> CalibLoop::ReadHeadYOffsets(bool enter, Printed& printed)
{
    auto read = std::vector<std::optional<double>>(size_t(printer.Profile().colours));
    PrintThenEnter(adjust_id::kHeadYOffset, printed, enter, [&](int colour) -> std::optional<double> {
        const int linesARow = int(printed.task.ImageInfo.nYDpi / described.fYDpi + 0.5f);
        const std::optional<int> bar =
            ReadHeadYOffset(sheet, colour, int(printed.settings.xStep), printed.settings.linePitch);
        if (bar && linesARow > 0) read[size_t(colour)] = -double(*bar) / linesARow;
        return read[size_t(colour)];
    });
    return read;
}

// The whole loop on the page. The colour-offset patterns are printed first with the block as it was: decoded
// without the errors, that is what the calibrated machine prints. Then the operator's round: the head Y offsets
// read into the head colour dialog, the return passes' offset read off the bidirectional pattern, each direction's
// colour offsets read into the head colour dialog, the return passes' offset typed into the low speed's edit,
// applied (each colour-offset print applies what the page holds before it prints). The driver's block then holds
// the corrections, every pattern printed again reads 0, the colour-offset patterns are dot for dot what the
// calibrated machine prints (the head Y pattern along the feed; the bidirectional pattern but for the colour fed
// apart, which that print by design does not move), and a print file made afterwards is the file on the sheet.
TEST_F(CalibLoop, TheMachinesErrorsReadAndCorrectedOnThePage)
{
    OpenPage();
    ASSERT_EQ(page.m_bRowMode, 1) << "heads of two nozzle lines: one value a head";
    const int colours = printer.Profile().colours;
    std::string error;
    Printed calibratedColour[2];
    for (int direction = 0; direction < 2; ++direction)
        (void)ReadColourOffsets(direction, false, calibratedColour[direction]);

    Printed headY;
    const std::vector<std::optional<double>> rows = ReadHeadYOffsets(true, headY);
    for (int colour = 1; colour < colours; ++colour)
        EXPECT_EQ(rows[size_t(colour)], colour == kFedColour ? kFedRows : 0) << "colour " << colour;

    Printed bidir;
    ASSERT_TRUE(PrintAndDecode([&] { Command(adjust_id::kBidirPrintLow); }, bidir, error)) << error;
    const std::optional<int> back = ReadBidir(sheet, int(bidir.settings.xStep), bidir.settings.linePitch);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, kBackShiftColumns);

    for (int direction = 0; direction < 2; ++direction) {
        Printed printed;
        const std::vector<std::optional<int>> read = ReadColourOffsets(direction, true, printed);
        for (int colour = 1; colour < colours; ++colour)
            EXPECT_EQ(read[size_t(colour)], colour == kShiftedColour ? (direction ? -1 : 1) * kColourShiftColumns : 0)
                << "direction " << direction << ", colour " << colour;
    }

    const float before = page.m_fBidir[1];
    Type(adjust_id::kBidirLow, std::to_string(int(before) + *back));
    Command(adjust_id::kApply);
    // The driver's block holds the low speed's word, in dots of the print resolution.
    EXPECT_EQ(calib::BidirWords(*app->Machine().Driver().GetCurrentParameter(), false)[1],
              (int(before) + *back) * page.m_nMultiple);

    // Printed again: every reading 0.
    auto sameAs = [&](const Printed& calibrated) {
        const std::vector<Place> corrected = Places(sheet.Dots());
        Decode(calibrated, true);
        return Places(sheet.Dots()) == corrected;
    };
    for (int direction = 0; direction < 2; ++direction) {
        Printed again;
        const std::vector<std::optional<int>> read = ReadColourOffsets(direction, false, again);
        for (int colour = 1; colour < colours; ++colour)
            EXPECT_EQ(read[size_t(colour)], 0) << "direction " << direction << ", colour " << colour;
        EXPECT_TRUE(sameAs(calibratedColour[direction])) << "colour offset, direction " << direction;
    }
    {
        Printed again;
        const std::vector<std::optional<double>> read = ReadHeadYOffsets(false, again);
        for (int colour = 1; colour < colours; ++colour)
            EXPECT_EQ(read[size_t(colour)], 0) << "colour " << colour;
        // Along the feed the head Y correction holds dot for dot: in each direction every colour's dots are what
        // the calibrated machine prints, their rows where it puts them. Across they are not compared: the pattern
        // prints at half the X resolution, where a print file's columns do not land in register either (half a
        // column off on the machine before the errors, one column after this calibration).
        EXPECT_EQ(task_flag::ModeFlagsOf(again.task.dwTaskFlags) & mode_flag::kYRelative, 0u);
        ExpectAsCalibrated(headY, false, 0);
    }
    Printed again;
    ASSERT_TRUE(PrintAndDecode([&] { Command(adjust_id::kBidirPrintLow); }, again, error)) << error;
    EXPECT_EQ(ReadBidir(sheet, int(again.settings.xStep), again.settings.linePitch), 0);
    // The bidirectional print, as designed, takes no head Y offset: its flag word asks for the offsets relative to
    // each stacked head, and with one head a row no head is moved along the feed. Its reading is of colour 0
    // alone; every colour's dots are dot for dot what the calibrated machine prints, and stand where it puts them,
    // but for the colour whose heads stand a nozzle row along the feed: that many feed units lower.
    EXPECT_NE(task_flag::ModeFlagsOf(again.task.dwTaskFlags) & mode_flag::kYRelative, 0u);
    ExpectAsCalibrated(bidir, true, int64_t(kFedRows * kFeedUnitsPerRow));

    // A print file after the calibration is the file on the sheet.
    PrintFileOnTheSheet(kJobPasses);
}

// ---- The same machine's errors, and a feed running short, read and corrected through the calibration wizard.

// Heads of 96 nozzle rows (two lines of 48): at pass count 2 the step pattern's second pass is fed 48 rows, half
// a head, so that its bars meet the first pass's, and the wizard's step page counts the same 48 rows a pass (on
// longer heads the pattern's feed and the page's feed length differ, and one correction leaves a remainder).
MachineProfile WizardProfile()
{
    MachineProfile profile = WithCalibrationTable(*FindMachineProfile("S-small"));
    profile.jets = profile.split * 48;
    profile.dataLines = 48;
    return profile;
}
// The pass count the step page offers first, and the feed its pattern makes between its passes, in nozzle rows.
constexpr int kStepPasses = 2;
constexpr int kStepFeedRows = 48;
// The machine's feed runs this many nozzle rows short on that feed. (The pattern's second pass draws its bars
// from its first row on, bar i i rows lower, so the bars that meet the first pass's after a feed longer than the
// pattern's own would have to lie above that row: on these heads only a short feed can be read.)
constexpr int kFeedRowsShort = 2;

class CalibWizardLoop : public CalibLoop
{
  public:
    CalibWizardLoop() : CalibLoop(WizardProfile()) {}

    CCalibWizardDlg& Wizard() { return *page.m_pWizard; }
    static void Press(CWnd& dialog, UINT id)
    {
        CWnd* control = dialog.GetDlgItem(int(id));
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(control ? control->m_hWnd : nullptr));
    }
    static bool Enabled(CWnd& dialog, UINT id)
    {
        CWnd* control = dialog.GetDlgItem(int(id));
        return control && control->IsWindowEnabled();
    }
    // The wizard's print of the step shown, run to its end and decoded on the machine as it is.
    void PrintStep(Printed& printed)
    {
        std::string error;
        ASSERT_TRUE(PrintAndDecode([&] { Press(Wizard(), wizard_id::kPrint); }, printed, error)) << error;
    }
    // A value typed into the chart of the colour-offset page: the cell of the colour on its line (0 the head
    // line, n the split group n - 1 of the only group) clicked, the text typed into the edit that opens there.
    void TypeInChart(int colour, int line, const std::string& text)
    {
        CChromaticCtrl& chart = Wizard().m_ColorOffsetPage.m_Chart;
        chart.SendMessage(
            WM_LBUTTONDOWN, 0,
            MAKELPARAM((colour + 1) * CChromaticCtrl::kCellW + 2, (line + 1) * CChromaticCtrl::kCellH + 2));
        CColorEdit* edit = chart.PendingEdit();
        ASSERT_NE(edit, nullptr) << "colour " << colour << ", line " << line;
        edit->SetWindowText(text.c_str());
    }
    // The feed positions of the passes that printed a plane, in print order (each colour's heads stand at their own
    // place along the feed).
    std::vector<int64_t> PlaneFeeds(int plane, double pitch) const
    {
        std::set<int64_t> feeds;
        for (const SimDot& d : sheet.Plane(plane))
            feeds.insert(PassFeed(d, pitch));
        return {feeds.begin(), feeds.end()};
    }
    // The step line read off the sheet: the bar of the second pass that lines up (-k: fed k rows long), and the
    // feed between the two passes in nozzle rows.
    std::optional<int> ReadStep(const Printed& printed, double* feedRows)
    {
        const double pitch = printed.settings.linePitch;
        const std::vector<int64_t> feeds = PlaneFeeds(0, pitch);
        if (feeds.size() == 2) *feedRows = double(feeds[1] - feeds[0]) / kFeedUnitsPerRow;
        const int rows = int(printer.Profile().jets);
        return ReadStepLine(sheet, int(printed.settings.xStep), pitch, rows / 2);
    }
};

// The operator's walk through the wizard on a machine set apart by known errors: its return passes land a few
// columns right, one colour's heads stand a few columns across and another's a nozzle row along the feed, and its
// feed runs short by whole nozzle rows a pass. Page by page: the vertical step printed (it reads 0: its passes
// stand straight over each other); the step page's pattern at its offered pass count printed, the bar that lines
// up typed as the deviation and corrected, printed again reading 0; each direction's colour offsets and the head
// Y offsets printed, read and typed into the chart's cells; the bidirectional pattern printed and its reading
// added in the low speed's edit; OK, then applied on the calibration page. The driver's block holds the
// corrections, every pattern printed again reads 0, and a print file at the calibrated pass count is the file on
// the sheet.
TEST_F(CalibWizardLoop, TheMachinesErrorsReadAndCorrectedThroughTheWizard)
{
    printer.Machine().SetFeedTravelRatio(double(kStepFeedRows - kFeedRowsShort) / kStepFeedRows);
    OpenPage();
    Command(adjust_id::kWizard);
    ASSERT_NE(page.m_pWizard, nullptr);
    CCalibWizardDlg& wizard = Wizard();
    const int colours = printer.Profile().colours;
    std::string error;

    // Step 0: the vertical step.
    Press(wizard, wizard_id::kNext);
    ASSERT_EQ(wizard.m_nStep, 0);
    {
        Printed vertical;
        PrintStep(vertical);
        const double pitch = vertical.settings.linePitch;
        for (int plane = 0; plane < colours; ++plane) {
            const std::vector<int64_t> feeds = PlaneFeeds(plane, pitch);
            ASSERT_EQ(feeds.size(), 4u) << "a lower and an upper pass in each direction";
            for (int pair = 0; pair < 2; ++pair)
                EXPECT_EQ(ReadVerticalStep(sheet, plane, feeds[size_t(2 * pair)], feeds[size_t(2 * pair + 1)],
                                           int(printer.Profile().jets), int(vertical.settings.xStep), pitch),
                          0)
                    << "colour " << plane << ", direction " << pair;
        }
    }

    // Step 1: the feed at the pass count the step page offers first.
    Press(wizard, wizard_id::kNext);
    ASSERT_EQ(wizard.m_nStep, 1);
    CWizardStepPage& steps = wizard.m_StepPage;
    ASSERT_EQ(steps.m_nPass, kStepPasses);
    float corrected = 0;
    {
        Printed step;
        PrintStep(step);
        double fed = 0;
        const std::optional<int> bar = ReadStep(step, &fed);
        EXPECT_EQ(fed, kStepFeedRows - kFeedRowsShort);
        ASSERT_EQ(bar, kFeedRowsShort);
        steps.SetDlgItemText(wizard_id::kDeviation, std::to_string(*bar).c_str());
        Press(steps, wizard_id::kCorrect);
        // Within float rounding: the page divides by 1 - d / L, the expectation is the feed's own ratio.
        corrected = steps.m_fFactors[kStepPasses - 1];
        EXPECT_FLOAT_EQ(corrected, float(kStepFeedRows) / (kStepFeedRows - kFeedRowsShort));
    }
    {
        Printed again;
        PrintStep(again);
        double fed = 0;
        EXPECT_EQ(ReadStep(again, &fed), 0);
    }

    // Steps 2 and 3: the colour offsets of each direction, added to the chart's cells of every split group.
    for (int direction = 0; direction < 2; ++direction) {
        Press(wizard, wizard_id::kNext);
        ASSERT_EQ(wizard.m_nStep, 2 + direction);
        Printed printed;
        PrintStep(printed);
        CChromaticCtrl& chart = wizard.m_ColorOffsetPage.m_Chart;
        ASSERT_EQ(chart.ShownWord(), direction);
        const int splitGroups = chart.LineCount() - 2;
        for (int colour = 1; colour < colours; ++colour) {
            std::optional<int> r =
                ReadColourOffset(sheet, colour, int(printed.settings.xStep), printed.settings.linePitch);
            ASSERT_TRUE(r.has_value()) << "colour " << colour;
            *r *= direction ? -1 : 1;
            EXPECT_EQ(*r, colour == kShiftedColour ? (direction ? -1 : 1) * kColourShiftColumns : 0)
                << "direction " << direction << ", colour " << colour;
            if (*r == 0) continue;
            for (int line = 1; line <= splitGroups; ++line)
                TypeInChart(colour, line,
                            std::to_string(chart.Delta(colour, 0, (line - 1) * chart.RowsUnit(), direction) + *r));
        }
    }

    // Step 4: the head Y offsets, added to the chart's head lines.
    Press(wizard, wizard_id::kNext);
    ASSERT_EQ(wizard.m_nStep, 4);
    {
        Printed headY;
        PrintStep(headY);
        CChromaticCtrl& chart = wizard.m_ColorOffsetPage.m_Chart;
        const int linesARow = int(headY.task.ImageInfo.nYDpi / described.fYDpi + 0.5f);
        ASSERT_GT(linesARow, 0);
        for (int colour = 1; colour < colours; ++colour) {
            const std::optional<int> bar =
                ReadHeadYOffset(sheet, colour, int(headY.settings.xStep), headY.settings.linePitch);
            ASSERT_TRUE(bar.has_value()) << "colour " << colour;
            const double rows = -double(*bar) / linesARow;
            EXPECT_EQ(rows, colour == kFedColour ? kFedRows : 0) << "colour " << colour;
            if (rows != 0) TypeInChart(colour, 0, std::to_string(chart.HeadLine(colour, 0) + rows));
        }
    }

    // Step 5: the return passes' offset at the low speed, added in its edit.
    Press(wizard, wizard_id::kNext);
    ASSERT_EQ(wizard.m_nStep, 5);
    EXPECT_FALSE(Enabled(wizard, wizard_id::kNext));
    CWizardBidirPage& bidirPage = wizard.m_BidirPage;
    {
        Printed bidir;
        PrintStep(bidir);
        const std::optional<int> back = ReadBidir(sheet, int(bidir.settings.xStep), bidir.settings.linePitch);
        ASSERT_EQ(back, kBackShiftColumns);
        bidirPage.SetDlgItemText(adjust_id::kBidirLow, std::to_string(int(bidirPage.m_fBidir[1]) + *back).c_str());
    }

    // OK: the page reloads what the wizard stored once the wizard has gone; then applied.
    Press(wizard, IDOK);
    ui_test::ProcessEvents();
    ASSERT_EQ(page.m_pWizard, nullptr);
    Command(adjust_id::kApply);
    tag_PRINT_PARAM& applied = *app->Machine().Driver().GetCurrentParameter();
    // The step page stores its factor as its edit shows it, to four places.
    char shown[32];
    std::snprintf(shown, sizeof shown, "%0.4f", double(corrected));
    EXPECT_EQ(applied.fStepFactor[kStepPasses - 1], std::strtof(shown, nullptr));
    EXPECT_EQ(calib::BidirWords(applied, false)[1], (int(page.m_fBidir[1])) * page.m_nMultiple);

    // Printed again through the page: every reading 0.
    for (int direction = 0; direction < 2; ++direction) {
        Printed again;
        const std::vector<std::optional<int>> read = ReadColourOffsets(direction, false, again);
        for (int colour = 1; colour < colours; ++colour)
            EXPECT_EQ(read[size_t(colour)], 0) << "direction " << direction << ", colour " << colour;
    }
    {
        Printed again;
        const std::vector<std::optional<double>> read = ReadHeadYOffsets(false, again);
        for (int colour = 1; colour < colours; ++colour)
            EXPECT_EQ(read[size_t(colour)], 0) << "colour " << colour;
    }
    {
        Printed again;
        ASSERT_TRUE(PrintAndDecode([&] { Command(adjust_id::kBidirPrintLow); }, again, error)) << error;
        EXPECT_EQ(ReadBidir(sheet, int(again.settings.xStep), again.settings.linePitch), 0);
    }
    {
        Printed again;
        ASSERT_TRUE(PrintAndDecode([&] { Command(adjust_id::kStepPrintFirst - 1 + kStepPasses); }, again, error))
            << error;
        double fed = 0;
        EXPECT_EQ(ReadStep(again, &fed), 0);
    }

    // A print file at the calibrated pass count: the file on the sheet, every dot once, in register.
    PrintFileOnTheSheet(kStepPasses);
}

} // namespace
