// The main window as the program sets it up, on the simulated printer with the language pack as it ships: the
// system menu's password, backup, unit, usage and motion debug commands reach the pages the window made through the
// program's own calls, not through calls of the test's; the head page's apply reaches the status poll; and, on a
// printer with the carriage-height module, the unit reaches the head height page.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/formats/ink_files.h"
#include "app/internal/program.h"
#include "app/machine/maint_view.h"
#include "app/machine/motion_debug_dlg.h"
#include "app/machine/password_dlg.h"
#include "app/machine/print_opt_view.h"
#include "app/machine/testing/maint_sim_fixture.h"
#include "app/machine/testing/motion_pages_fixture.h"
#include "app/mainwin/param_backup.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/mainwin/work_view.h"
#include "app/taskdlg/usage_info_dlg.h"
#include "app/testing/program_under_test.h"
#include "common/units.h"
#include "jobdriver/testing/capping_geometry.h"
#include "platform/kernel/file_io.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSettings = "[Maintenance]\n"
                                  "Level1Code=314159\n"
                                  "Level2Pattern=PqRsT%03d\n"
                                  "Level3Pattern=M%05X\n"
                                  "MachineNumber=0x12345\n";
// Fields of the print options page: the idle flash rate (any level), the X ramp (service level), the lead-in
// (a length, shown in the unit).
constexpr UINT kIdleFlash = 1029, kXRamp = 1009, kLeadIn = 1007;
// The motion page's X divider field.
constexpr UINT kXDivider = 1242;

// The program with its window's set-up and run reachable.
class ProgramCommands : public MachineSim
{
  public:
    void SetUp() override
    {
        MachineSim::SetUp();
        (void)MakeProgramUnderTest(*this);
        WriteServiceSettings(kSettings);
    }
    CProgramUnderTest& Program() { return static_cast<CProgramUnderTest&>(App()); }
    static bool Enabled(CWnd* page, UINT id) { return page->GetDlgItem(int(id))->IsWindowEnabled() != FALSE; }
    static std::string Shown(CWnd* page, UINT id)
    {
        CString s;
        page->GetDlgItemText(int(id), s);
        return s.GetString();
    }
};

TEST_F(ProgramCommands, TheSystemMenuReachesThePagesThroughTheProgramsHooks)
{
    ASSERT_TRUE(Program().CreateMainDialog());
    CVelkorDlg& dlg = *Program().MainDialog();
    dlg.SetStepsByCaller(TRUE);
    App().RunSettings().SetAccessLevel(0);
    App().RunSettings().SetUiUnit(0);
    App().Settings().MutableParam().fLeadInMm = 12.7f;
    App().Settings().MutableParam().nXDividerMm = 10;
    ui_test::AnswerNextDialog([&](CDialog&) {
        for (int tab : {0, 3, 2}) {
            dlg.SendMessage(WM_SELECT_PAGE, 0, tab);
        }
        auto* options = dynamic_cast<CPrintOptView*>(dlg.MadePage(0));
        auto* maint = dynamic_cast<CMaintView*>(dlg.MadePage(3));
        ASSERT_NE(options, nullptr);
        ASSERT_NE(maint, nullptr);
        ASSERT_NE(dlg.WorkView(), nullptr);
        EXPECT_FALSE(Enabled(options, kIdleFlash)) << "no level yet";

        // The password dialog of the program, answered with the level-1 code: the page gets level 1's flags;
        // the command again logs out without a dialog.
        ui_test::AnswerNextDialog([](CDialog& d) {
            auto& pw = dynamic_cast<CPasswordDlg&>(d);
            pw.SetDlgItemText(kPwCode, "314159");
            pw.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        dlg.SendMessage(WM_COMMAND, sys_cmd::kMaintPassword, 0);
        EXPECT_EQ(App().RunSettings().AccessLevel(), 1u);
        EXPECT_TRUE(Enabled(options, kIdleFlash));
        EXPECT_FALSE(Enabled(options, kXRamp)) << "the service level is level 2's";
        dlg.SendMessage(WM_COMMAND, sys_cmd::kMaintPassword, 0);
        EXPECT_EQ(App().RunSettings().AccessLevel(), 0u);
        EXPECT_FALSE(Enabled(options, kIdleFlash));

        // Inch: the print options page and the work view show their lengths in inches.
        dlg.SendMessage(WM_COMMAND, sys_cmd::kUnitInch, 0);
        EXPECT_EQ(options->m_strUnit, CString("inch"));
        EXPECT_EQ(Shown(options, kLeadIn), "0.5") << "12.7 mm";
        // The view reads its start back from the text it shows, four decimals: within half the last one.
        EXPECT_NEAR(dlg.WorkView()->StartX(), MmToUnit(App().Settings().Param().fStartX, kUnitInch), 0.5e-4);
        // And the maintenance view's motion page (the X divider, a length of whole millimetres).
        CString divider;
        maint->m_MotionPage.GetDlgItemText(int(kXDivider), divider);
        EXPECT_EQ(divider, CString("0.393701")) << "10 mm in inches";

        // A backup without a set restored: the pages show the restored block.
        tag_PRINT_PARAM saved = App().Settings().Param();
        saved.fLeadInMm = 50.8f;
        saved.fLargePassStep[1][3] = App().Settings().Param().fLargePassStep[1][3] + 0.25f;
        const std::vector<uint8_t> file = param_backup::Make(saved, {});
        const std::string path = App().ProgramFiles().AppDir() + "/restore.cbk";
        ASSERT_TRUE(WriteFileAtomic(path, file.data(), file.size()));
        ui_test::AnswerNextFileDialog({path});
        dlg.SendMessage(WM_COMMAND, sys_cmd::kLoadParameters, 0);
        EXPECT_EQ(Shown(options, kLeadIn), "2") << "the page reloaded";
        EXPECT_EQ(maint->m_AdjustPage.m_BigPass.m_fFactors[1][3], saved.fLargePassStep[1][3]) << "the view reloaded";

        // The usage information command shows the usage dialog modally.
        int usageShown = 0;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            usageShown += dynamic_cast<CUsageInfoDlg*>(&d) != nullptr;
            d.EndDialog(IDOK);
        });
        dlg.SendMessage(WM_COMMAND, sys_cmd::kUsageInfo, 0);
        EXPECT_EQ(usageShown, 1);

        // The motion debug command shows the program's motion debug dialog modally.
        int debugShown = 0;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            debugShown += dynamic_cast<CMotionDebugDlg*>(&d) != nullptr;
            d.EndDialog(IDOK);
        });
        dlg.SendMessage(WM_COMMAND, sys_cmd::kMotionDebug, 0);
        EXPECT_EQ(debugShown, 1);

        dlg.ShutdownSteps();
        ui_test::ProcessEvents();
    });
    (void)Program().RunMainDialog();
    Program().DestroyMainDialog();
}

// The head page's apply after a voltage or an ink change has the status thread's next poll read the heads' state
// from the boards, once, even with another tab shown (where the poll reads nothing of its own); an apply of
// temperatures alone, or of nothing, asks for nothing. The page shows the program folder's heads as heads of four
// channels with two voltage and two temperature rows.
TEST_F(ProgramCommands, TheHeadPagesApplyHasTheNextPollReadTheHeadsOnce)
{
    const std::string inks = InkCfgFolder(App().ProgramFiles().AppDir());
    fs::create_directories(inks);
    for (const char* name : {"Default", "Matte"})
        ASSERT_TRUE(CInkCurveFileMan::WriteInkFile(inks + name + ".ifg", tag_InkCurveCfg{}));
    App().InkCurves().ScanFolder(inks);
    ASSERT_TRUE(App().ConfigSet().LoadFromFile((std::string(VELKOR_SIMPRINTER) + "/PCS.pcm").c_str()));
    App().Settings().MutableParam().nHeadType = 7;
    ASSERT_TRUE(Program().CreateMainDialog());
    CVelkorDlg& dlg = *Program().MainDialog();
    dlg.SetStepsByCaller(TRUE);
    App().RunSettings().SetAccessLevel(1); // the level the page made now opens its grid by
    // Every frame the boards' microcontrollers saw: the head-state refresh reads each of them.
    auto boardReads = [&] {
        size_t n = Frames(-1).size() + Frames(-2).size();
        for (int g : {0, 1, 16})
            n += Frames(g).size();
        return n;
    };
    ui_test::AnswerNextDialog([&](CDialog&) {
        dlg.SendMessage(WM_SELECT_PAGE, 0, 3);
        auto* maint = dynamic_cast<CMaintView*>(dlg.MadePage(3));
        ASSERT_NE(maint, nullptr);
        CTemperatureVoltagePage& page = maint->m_TemperatureVoltagePage;
        CTemperatureVoltageGrid& grid = page.m_Grid;
        ASSERT_EQ(grid.Rows(), 4);
        ASSERT_FALSE(grid.Heads().empty());
        auto type = [&](int row, const char* text) {
            const CPoint at = grid.CellRect(row, 0).CenterPoint();
            ui_test::Mouse(grid, WM_LBUTTONDOWN, at.x, at.y);
            ASSERT_TRUE(grid.Editor() && grid.Editor()->IsWindowVisible());
            grid.Editor()->SetWindowText(text);
        };
        auto* inkList = static_cast<CComboBox*>(page.GetDlgItem(int(tvpage::kInkList)));
        struct Case
        {
            const char* what;
            std::function<void()> change;
            bool read;
        };
        const Case cases[] = {
            {"nothing", [] {}, false},
            {"a temperature", [&] { type(2, "41.5"); }, false},
            {"a voltage", [&] { type(0, "15"); }, true},
            {"an ink configuration",
             [&] {
                 inkList->SetCurSel(inkList->FindStringExact(-1, "Matte"));
                 page.SendMessage(WM_COMMAND, MAKEWPARAM(tvpage::kInkList, CBN_SELCHANGE),
                                  LPARAM(inkList->GetSafeHwnd()));
             },
             true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            dlg.SendMessage(WM_SELECT_PAGE, 0, 3);
            c.change();
            page.SendMessage(WM_COMMAND, MAKEWPARAM(tvpage::kApply, BN_CLICKED), 0);
            dlg.SendMessage(WM_SELECT_PAGE, 0, 0);
            std::vector<bool> read;
            for (int poll = 0; poll < 2; ++poll) {
                ClearLogs();
                dlg.StatusPoll();
                read.push_back(boardReads() > 0);
            }
            EXPECT_EQ(read, (std::vector<bool>{c.read, false}));
        }
        dlg.ShutdownSteps();
        ui_test::ProcessEvents();
    });
    (void)Program().RunMainDialog();
    Program().DestroyMainDialog();
}

// The program's window on a printer with the carriage-height module: the capping tests' height drive (10 counts a
// millimetre, the reference height 50 mm, a print gap of 2 mm) on the motion machine of the print-job library's
// tests, media 0.5 mm thick.
class ProgramOnHeightModule : public MotionPagesSim
{
  public:
    ProgramOnHeightModule() { UseCappingHeights(machineConfig); }
    void SetUp() override
    {
        MotionPagesSim::SetUp();
        const std::string dir = app->ProgramFiles().AppDir();
        app->Links().SetMainDlgLink(nullptr);
        app = std::make_unique<CProgramUnderTest>(&context);
        app->ProgramFiles().SetAppDir(dir);
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        ASSERT_NO_FATAL_FAILURE(UseHeightModule(*app));
    }
    CProgramUnderTest& Program() { return static_cast<CProgramUnderTest&>(*app); }
};

// Inch chosen from the system menu: the head height page shows its lengths in inches (the counts per millimetre as
// they are) and PRINTER\UiUnit is 1; a reference height and a print gap typed in inches go to the driver in
// millimetres, and the height reset runs the heads to the print height they give: 2.1 in less 0.1 in and the media
// is 50.3 mm, 503 counts below the drive's zero.
TEST_F(ProgramOnHeightModule, InchReachesTheHeadHeightPageAndItsTypedLengthsTheHeights)
{
    // The height drive stops at the driver's first poll past its target, up to this many counts beyond it.
    constexpr double kHeightStopCounts = 3;
    constexpr int kZero = 0x8000;
    app->RunSettings().SetAccessLevel(2);
    app->RunSettings().SetUiUnit(0);
    ASSERT_TRUE(Program().CreateMainDialog());
    CVelkorDlg& dlg = *Program().MainDialog();
    dlg.SetStepsByCaller(TRUE);
    ui_test::AnswerNextDialog([&](CDialog&) {
        dlg.SendMessage(WM_SELECT_PAGE, 0, 3);
        auto* maint = dynamic_cast<CMaintView*>(dlg.MadePage(3));
        ASSERT_NE(maint, nullptr);
        CHeadHeightPage& page = maint->m_HeadHeightPage;
        ASSERT_TRUE(page.GetSafeHwnd());
        EXPECT_EQ(Text(page, kHpRefHeight), "50");

        dlg.SendMessage(WM_COMMAND, sys_cmd::kUnitInch, 0);
        EXPECT_EQ(app->GetProfileInt("PRINTER", "UiUnit", -1), 1u);
        EXPECT_EQ(Text(page, kHpRefHeight), "1.9685");
        EXPECT_EQ(Text(page, 1119), "0.0787402");
        EXPECT_EQ(Text(page, kHpMediaThickness), "0.019685");
        EXPECT_EQ(Text(page, kHpCounts0), "10");

        page.SetDlgItemText(int(kHpRefHeight), "2.1");
        page.SetDlgItemText(1119, "0.1");
        Click(page, kHpResetHeight);
        EXPECT_EQ(app->Settings().Param().fRefHeightMm, UnitToMm(2.1f, kUnitInch));
        EXPECT_EQ(app->Settings().Param().fPrintGapMm, UnitToMm(0.1f, kUnitInch));
        EXPECT_EQ(context.Param().fRefHeightMm, UnitToMm(2.1f, kUnitInch));
        EXPECT_EQ(context.Param().fPrintGapMm, UnitToMm(0.1f, kUnitInch));
        EXPECT_NEAR(double(machine->HeightCounter(0)), kZero + 503.0, kHeightStopCounts);

        dlg.ShutdownSteps();
        ui_test::ProcessEvents();
    });
    (void)Program().RunMainDialog();
    Program().DestroyMainDialog();
}

} // namespace
