// The calibration prints of the main window's system menu on the program folder's simulated printer: each chosen
// from the menu, queued, started and printed by the application's own driver, and its sheet read back and held
// against the pattern's own rules (where each scale's marks, bars and blocks stand), worked out here from the
// printer's layout and never by asking the pattern generator. On a printer whose table is too narrow for the
// nozzle-status page the refusal is told as error 385.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/controls/testing/shipped_pack.h"
#include "app/controls/velkor_resources.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_fixture.h"
#include "app/formats/print_record.h"
#include "app/mainwin/system_menu.h"
#include "app/mainwin/testing/inside_calls.h"
#include "app/mainwin/testing/nozzle_status_sheet.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/testing/simdata.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/kernel/system.h"

namespace {

namespace fs = std::filesystem;
using namespace mainwin;
using nozzle_sheet::Run;
using nozzle_sheet::RunsOfLine;

// Feed units from one nozzle row to the next: a pass's dots stand at its feed plus their nozzle's row.
constexpr double kNozzlePitch = 48;

int64_t PassFeed(const SimDot& d)
{
    return std::llround(d.y - d.nozzle * kNozzlePitch);
}

// The columns (counted from origin, step encoder counts a column) where the dots a filter takes stand alone on
// their line, no dot a column to either side, on at least half the lines those dots lie on: a scale's
// single-column marks; blocks, hatches and bars are wider, and text and slanted strokes hold a column for a few
// lines only.
std::set<int> MarkColumns(const std::vector<SimDot>& dots, const std::function<bool(const SimDot&)>& take,
                          int64_t origin, int step)
{
    std::map<int64_t, std::set<int64_t>> lines;
    for (const SimDot& d : dots)
        if (take(d)) lines[std::llround(d.y)].insert(d.x);
    std::map<int64_t, int> alone;
    for (const auto& [y, xs] : lines)
        for (const int64_t x : xs)
            if (!xs.count(x - step) && !xs.count(x + step)) ++alone[x];
    std::set<int> out;
    for (const auto& [x, n] : alone)
        if (2 * n >= int(lines.size())) out.insert(int((x - origin) / step));
    return out;
}

// Columns a scale's marks stand at: first + period * i for i = 0..count - 1, less the marks in skip.
std::set<int> Scale(int first, int period, int count, std::set<int> skip = {})
{
    std::set<int> out;
    for (int i = 0; i < count; ++i)
        if (!skip.count(i)) out.insert(first + period * i);
    return out;
}

std::set<int> Shifted(const std::set<int>& columns, int by)
{
    std::set<int> out;
    for (const int c : columns)
        out.insert(c + by);
    return out;
}

int64_t LeftmostX(const std::vector<SimDot>& dots, const std::function<bool(const SimDot&)>& take)
{
    int64_t x = INT64_MAX;
    for (const SimDot& d : dots)
        if (take(d)) x = std::min(x, d.x);
    return x;
}

std::vector<int64_t> PassFeeds(const std::vector<SimDot>& dots)
{
    std::set<int64_t> feeds;
    for (const SimDot& d : dots)
        feeds.insert(PassFeed(d));
    return {feeds.begin(), feeds.end()};
}

// What a printed calibration sheet holds, checked by each case: the printer's layout, the sheet's dots.
struct PrintedSheet
{
    const tag_PRINT_PARAM& param;
    std::vector<SimDot> dots;
    int xStep = 4; // encoder counts an image column
};

// The bidirectional pattern: in each colour's 2,400-column segment, the first half printed forward with marks
// every 200 columns from column 50 (mark 5, at 1050, sits in the triangle pointing at it), the second half backward
// with marks 1050 + 199 l, l = -5..5 (mark 0 in the triangle of that half); both directions and every colour on
// one origin: the program folder's printer is calibrated.
void ExpectBidirSheet(const PrintedSheet& s)
{
    const int colours = int(s.param.nColours);
    const int64_t origin = LeftmostX(s.dots, [](const SimDot& d) { return d.plane == 0 && !d.direction; }) - 50 * 4;
    for (int c = 0; c < colours; ++c)
        for (const bool back : {false, true}) {
            SCOPED_TRACE("colour " + std::to_string(c) + (back ? " backward" : " forward"));
            const std::set<int> expected = back ? Scale(1050 - 5 * 199, 199, 11, {5}) : Scale(50, 200, 12, {5});
            // The segment's right end (the direction mark and the other colours' side marks) is left out.
            std::set<int> marks = MarkColumns(
                s.dots, [&](const SimDot& d) { return d.plane == c && d.direction == back; }, origin, s.xStep);
            std::erase_if(marks, [&](int col) { return col < 2400 * c || col > 2400 * c + 2250; });
            EXPECT_EQ(marks, Shifted(expected, 2400 * c));
        }
}

// The colour-offset pattern as the menu prints it (the reversed file, printed backward): in each colour's
// 2,048-column column the reference colour's marks every 160 columns from column 40 (mark 5 under the arrow's
// head), the colour's own marks every 159 columns from column 45; the first column's own marks are printed by the
// reference colour itself, and there only its mark 5 (on the reference's) stands on most lines.
void ExpectColourOffsetSheet(const PrintedSheet& s)
{
    const int colours = int(s.param.nColours);
    for (const SimDot& d : s.dots)
        ASSERT_TRUE(d.direction) << "printed backward";
    const int64_t origin = LeftmostX(s.dots, [](const SimDot& d) { return d.plane == 0; }) - 40 * 4;
    std::set<int> reference;
    for (int m = 0; m < colours; ++m)
        for (const int col : Shifted(Scale(40, 160, 11, m == 0 ? std::set<int>{} : std::set<int>{5}), 2048 * m))
            reference.insert(col);
    auto within = [](std::set<int> marks, int m) {
        std::erase_if(marks, [&](int col) { return col < 2048 * m || col >= 2048 * m + 1700; });
        return marks;
    };
    std::set<int> plane0;
    for (int m = 0; m < colours; ++m)
        for (const int col : within(MarkColumns(
                                        s.dots, [](const SimDot& d) { return d.plane == 0; }, origin, s.xStep),
                                    m))
            plane0.insert(col);
    EXPECT_EQ(plane0, reference);
    for (int c = 1; c < colours; ++c) {
        SCOPED_TRACE("colour " + std::to_string(c));
        EXPECT_EQ(within(MarkColumns(
                             s.dots, [&](const SimDot& d) { return d.plane == c; }, origin, s.xStep),
                         c),
                  Shifted(Scale(45, 159, 11), 2048 * c));
    }
}

// The vertical step pattern, both directions: four passes, the first two forward, the last two backward; each
// direction's lower block (marks every 63 columns from column 22) and then the upper block of the pass after it
// (marks every 64 columns from column 16, mark 6 of both at column 400), each colour in its own 1,024 columns.
void ExpectVerticalStepSheet(const PrintedSheet& s)
{
    const std::vector<int64_t> feeds = PassFeeds(s.dots);
    ASSERT_EQ(feeds.size(), 4u);
    // The marker rows of the first block start at column 0.
    const int64_t origin = LeftmostX(s.dots, [&](const SimDot& d) { return d.plane == 0 && PassFeed(d) == feeds[0]; });
    for (size_t k = 0; k < feeds.size(); ++k) {
        const bool back = k >= 2, upper = k % 2 == 1;
        for (const SimDot& d : s.dots)
            if (PassFeed(d) == feeds[k]) {
                ASSERT_EQ(d.direction, back) << "pass " << k;
            }
        for (int c = 0; c < int(s.param.nColours); ++c) {
            SCOPED_TRACE("pass " + std::to_string(k) + ", colour " + std::to_string(c));
            std::set<int> marks = MarkColumns(
                s.dots, [&](const SimDot& d) { return d.plane == c && PassFeed(d) == feeds[k]; }, origin, s.xStep);
            // The colour's name at the block's right end is left out.
            std::erase_if(marks, [&](int col) { return col < 1024 * c || col >= 1024 * c + 850; });
            EXPECT_EQ(marks, Shifted(upper ? Scale(16, 64, 13) : Scale(22, 63, 13), 1024 * c));
        }
    }
}

// The runs of exactly length columns on a line.
std::set<int> RunsOfLength(const std::vector<Run>& runs, int length)
{
    std::set<int> out;
    for (const Run& r : runs)
        if (r.length == length) out.insert(r.first);
    return out;
}

// The step line pattern for two passes (the heads' rows in one block, bars every 48 rows): the first pass's bars,
// 112 columns long from column 80 + 200 k (k = 0..18), on its first two nozzle rows; the second pass's bar of
// scale entry i (0..9) from column 128 + 200 (i + 9) on rows i and i + 1. Colour 0 prints the first 4,000 columns,
// colour 1 the next; the edge marks of both are 32 columns.
void ExpectStepLineSheet(const PrintedSheet& s, int xStep)
{
    const std::vector<int64_t> feeds = PassFeeds(s.dots);
    ASSERT_EQ(feeds.size(), 2u);
    for (const SimDot& d : s.dots)
        ASSERT_LT(d.plane, 2) << "only the first two colours print";
    // Colour 0's edge mark starts at column 0.
    const int64_t origin = LeftmostX(s.dots, [](const SimDot& d) { return d.plane == 0; });
    const int rows = int(s.param.nJetsPerGroup);
    for (int c = 0; c < 2; ++c)
        for (size_t k = 0; k < 2; ++k)
            for (int row = 0; row < rows; ++row) {
                std::set<int> expected;
                for (int i = -9; i <= 9; ++i) {
                    const bool base = k == 0 && row <= 1;
                    const bool shifted = k == 1 && i >= 0 && (row == i || row == i + 1);
                    if (base) expected.insert(4000 * c + 80 + 200 * (i + 9));
                    if (shifted) expected.insert(4000 * c + 128 + 200 * (i + 9));
                }
                const std::vector<Run> runs = RunsOfLine(
                    s.dots, [&](const SimDot& d) { return d.plane == c && PassFeed(d) == feeds[k] && d.nozzle == row; },
                    origin, xStep);
                EXPECT_EQ(RunsOfLength(runs, 112), expected) << "colour " << c << ", pass " << k << ", row " << row;
            }
}

class MainDlgCalibBase : public RoadSimBase, public ::testing::Test
{
  protected:
    explicit MainDlgCalibBase(const MachineProfile& profile) : RoadSimBase(profile) {}
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(BringUp(error)) << error;
        // The patterns' files go to the program folder's TstFile, read back by the task image source.
        app->ProgramFiles().SetAppDir(printer.Home());
        app->StartState().SetPrinterInited(1);
        fs::create_directories(printer.Home() + "/TstFile");
        source.Init(GetProgramFolder().data());
        app->MachineConfig().SetTaskSource(&source);
        ASSERT_TRUE(app->ConfigSet().LoadFromFile(VELKOR_SIMPRINTER "/PCS.pcm"));
        UseShippedPackAs("MainDlgCalib");
        UseVelkorResources();
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        app->MachineConfig().SetTaskSource(nullptr);
        CResourceChain::Get().RemoveModule("MainDlgCalib");
    }

    // The window over the brought-up printer after its start-up, with the program's calls of the print road.
    void RunWindow(const std::function<void(CVelkorDlg&)>& body)
    {
        MainDlgOwners owners = InsideCallsOnly(MainDlgOwnersOf(*app));
        MainDlgCalls& outside = owners.calls;
        outside.startFirstTask = [this] { app->Road().StartFirstTask(); };
        outside.stop = [this](int mode) { (void)app->Road().Stop(mode); };
        outside.addPrintRecord = [this](tag_PRINT_RECORD* record) {
            records.push_back(*record);
            return TRUE;
        };
        CVelkorDlg dlg(std::move(owners));
        dlg.SetStepsByCaller(TRUE);
        ui_test::AnswerNextDialog([&](CDialog&) {
            dlg.RedrawConnectionLed(TRUE);
            dlg.SendMessage(WM_STARTUP_MESSAGE, kStartupDone, 0);
            ASSERT_NE(dlg.PrintQueue(), nullptr);
            body(dlg);
            dlg.EndDialog(IDOK);
        });
        (void)dlg.DoModal();
    }

    // The command chosen from the system menu, where it is offered and enabled.
    static void Choose(CVelkorDlg& dlg, UINT id)
    {
        ui_test::AnswerNextPopupMenu(id);
        dlg.SendMessage(WM_COMMAND, kIdMenu, 0);
        bool offered = false;
        for (const ui_test::MenuItemState& item : ui_test::LastPopupMenuItems())
            offered = offered || (item.id == id && item.enabled);
        EXPECT_TRUE(offered) << id << " offered and enabled";
    }

    CImgDataSrc source;
    std::vector<tag_PRINT_RECORD> records;
};

class MainDlgCalibSim : public MainDlgCalibBase
{
  protected:
    MainDlgCalibSim() : MainDlgCalibBase(SimPrinterProfile()) {}
};

class MainDlgNarrowSim : public MainDlgCalibBase
{
  protected:
    MainDlgNarrowSim() : MainDlgCalibBase(*FindMachineProfile("S-small")) {}
};

TEST_F(MainDlgCalibSim, EachCalibrationPrintOfTheMenuIsQueuedPrintedAndHoldsItsPattern)
{
    struct Case
    {
        const char* name;
        UINT command;
        const char* file; // the pattern's file, queued and started; none for the page printed from board memory
        std::function<void(const PrintedSheet&)> expect;
    };
    const Case cases[] = {
        {"vertical step", sys_cmd::kVerticalStep, "VerticalStp.adj", ExpectVerticalStepSheet},
        {"colour offset", sys_cmd::kColourOffset, "APCLROT-C1.adj", ExpectColourOffsetSheet},
        {"bidirectional, low speed", sys_cmd::kBidirLow, "APRETDIV-1.adj", ExpectBidirSheet},
        {"bidirectional, middle speed", sys_cmd::kBidirMiddle, "APRETDIV-2.adj", ExpectBidirSheet},
        {"bidirectional, high speed", sys_cmd::kBidirHigh, "APRETDIV-3.adj", ExpectBidirSheet},
        // The pattern is drawn at half the image's X resolution: a column every 8 counts.
        {"step adjust, 2 passes", sys_cmd::kStepAdjustBase + 2, "APStpLine.adj",
         [](const PrintedSheet& s) { ExpectStepLineSheet(s, 2 * s.xStep); }},
        {"nozzle status", sys_cmd::kNozzleStatus, nullptr,
         [](const PrintedSheet& s) {
             // The menu's page is drawn at one bit a dot, at half the heads' X resolution.
             const nozzle_sheet::PageLayout page{int(s.param.nColours), int(s.param.nJetsPerGroup),
                                                 int(s.param.nSplitCount), 1, s.param.fYDpi / float(s.param.nJetRate)};
             nozzle_sheet::ExpectNozzleStatusPage(page, s.dots, 2 * s.xStep);
         }},
    };
    RunWindow([&](CVelkorDlg& dlg) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            printer.Machine().Update();
            const size_t before = printer.Machine().FiredColumnCount();
            const size_t recordsBefore = records.size();
            Choose(dlg, c.command);
            tag_PRINT_TASKITEM task{};
            if (c.file) {
                // Queued at the head and started at once.
                ASSERT_EQ(dlg.PrintQueue()->RowCount(), 1);
                ASSERT_NE(app->Road().CurrentTask(), nullptr);
                task = *app->Road().CurrentTask();
                EXPECT_EQ(fs::path(task.Images[0].szPath).filename(), c.file);
                EXPECT_EQ(dlg.PrintQueue()->Row(0).task.get(), app->Road().CurrentTask());
            }
            ASSERT_TRUE(RunUntilIdle());
            EXPECT_EQ(app->Machine().Driver().GetLastError(), 0);
            const MsgRecord* said = dlg.MessageLine().GetLastMessage();
            EXPECT_TRUE(said == nullptr || said->nCode == 0) << "error " << said->nCode;
            if (c.file) {
                // Printed to its end: its record written, its row gone.
                ASSERT_EQ(records.size(), recordsBefore + 1);
                EXPECT_EQ(print_result::Kind(records.back().dwResult), print_result::kFinished);
                EXPECT_EQ(dlg.PrintQueue()->RowCount(), 0);
            }
            printer.Machine().Update();
            std::vector<SimFiredColumn> fired = printer.Machine().FiredColumns(-1, before);
            ASSERT_FALSE(fired.empty()) << "nothing fired";
            printer.Sheet().SetGeometry(SimSheetGeometryFromParam(app->Settings().Param(), printer.Profile().bitsPerDot,
                                                                  std::max(1, int(task.nProcResult))));
            printer.Sheet().Clear();
            printer.Sheet().AddColumns(fired);
            EXPECT_TRUE(printer.Sheet().Faults().empty());
            c.expect({app->Settings().Param(), printer.Sheet().Dots()});
        }
    });
}

// On the narrow table the nozzle-status page does not fit: nothing is printed and error 385 is told.
TEST_F(MainDlgNarrowSim, TheNozzleStatusPrintThatDoesNotFitIsToldAsError385)
{
    RunWindow([&](CVelkorDlg& dlg) {
        printer.Machine().Update();
        const size_t before = printer.Machine().FiredColumnCount();
        Choose(dlg, sys_cmd::kNozzleStatus);
        ASSERT_TRUE(RunUntilIdle());
        const MsgRecord* said = dlg.MessageLine().GetLastMessage();
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->nCode, 385u);
        printer.Machine().Update();
        EXPECT_EQ(printer.Machine().FiredColumnCount(), before);
    });
}

} // namespace
