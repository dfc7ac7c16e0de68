// The main window: its layout and rules as tables, and the window itself on the simulated printer with the
// language pack as it ships. On the virtual clock the test runs the threads' steps itself on the UI thread; one
// test runs the real threads on a scaled clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/automation/automation.h"
#include "app/controls/msg_box_dlg.h"
#include "app/controls/velkor_resources.h"
#include "app/controls/wait_dlg.h"
#include "app/core/print_queue.h"
#include "app/core/print_road.h"
#include "app/core/testing/app_fixture.h"
#include "app/core/testing/road_probe.h"
#include "app/mainwin/internal/about_dlg.h"
#include "app/mainwin/internal/print_page_frame.h"
#include "app/mainwin/internal/top_view.h"
#include "app/mainwin/startup_check_list.h"
#include "app/mainwin/testing/button_images.h"
#include "app/mainwin/testing/inside_calls.h"
#include "app/mainwin/testing/recording_pages.h"
#include "app/mainwin/velkor_dlg.h"
#include "board/brindle/api_table.h"
#include "common/record_flags.h"
#include "jobdriver/testing/capping_geometry.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/ui/resource.h"
#include "platform/ui/sound.h"
#include "platform/ui/testing/uitest.h"
#include "platform/usb/usb.h"
#include "sim/machine_scenario.h"

namespace {

namespace fs = std::filesystem;
using namespace mainwin;

// ---- The layout and the rules, as tables.

TEST(MainLayout, ToolbarFollowsTheButtonSetAndEverythingHangsOnTheWorkArea)
{
    struct Case
    {
        const char* name;
        CreatedButtons made;
        std::vector<int> shown; // toolbar slots, left to right
    };
    const Case cases[] = {
        {"no option bit: print, stop, flash, home, exit", {}, {kTbPrint, kTbStop, kTbFlash, kTbHome, kTbExit}},
        {"every button",
         {true, true, true, true},
         {kTbPrint, kTbStop, kTbEdgeFind, kTbFlash, kTbShove, kTbClean, kTbCapping, kTbHome, kTbExit}},
        {"capping only", {false, false, false, true}, {kTbPrint, kTbStop, kTbFlash, kTbCapping, kTbHome, kTbExit}},
    };
    const CRect works[] = {CRect(140, 120, 1100, 700), CRect(140, 120, 1740, 980)};
    for (const CRect& w : works) {
        for (const Case& c : cases) {
            const MainLayout l = LayoutMainWindow(w, CRect(10, 700, 300, 900), 7, c.made);
            int x = 7 + 140;
            for (int slot = 0; slot < kTbSlots; ++slot) {
                const bool shown = std::find(c.shown.begin(), c.shown.end(), slot) != c.shown.end();
                EXPECT_EQ(!l.toolbar[size_t(slot)].IsRectEmpty(), shown) << c.name << " slot " << slot;
                if (!shown) continue;
                EXPECT_EQ(l.toolbar[size_t(slot)], CRect(x, w.top - 100, x + 80, w.top - 10)) << c.name;
                x += 100;
            }
        }
        const MainLayout l = LayoutMainWindow(w, CRect(10, 700, 300, 900), 0, {});
        EXPECT_EQ(l.checkList, CRect(15, 705, 295, 900));
        EXPECT_EQ(l.menuButton, CRect(15, w.bottom - 50, 135, w.bottom + 70));
        EXPECT_EQ(l.messageArea, CRect(w.left, w.bottom + 6, w.right + 110, w.bottom + 30));
        EXPECT_EQ(l.recordsButton, CRect(w.right + 120, w.bottom + 6, w.right + 144, w.bottom + 30));
        EXPECT_EQ(l.helpButton, CRect(w.right + 160, w.bottom + 6, w.right + 184, w.bottom + 30));
        EXPECT_EQ(l.connection, CRect(w.right + 200, w.bottom + 6, w.right + 245, w.bottom + 34));
        EXPECT_EQ(l.connection, ConnectionRect(w)) << "a change of connection redraws where the picture is";
        EXPECT_EQ(l.left, CRect(w.right + 40, w.top - 34, w.right + 105, w.top + 31));
        EXPECT_EQ(l.stopMove, CRect(w.right + 110, w.top - 34, w.right + 175, w.top + 31));
        EXPECT_EQ(l.right, CRect(w.right + 180, w.top - 34, w.right + 245, w.top + 31));
        EXPECT_EQ(l.feedOut, CRect(w.right + 115, w.top - 104, w.right + 177, w.top - 39));
        EXPECT_EQ(l.feedIn, CRect(w.right + 115, w.top + 36, w.right + 177, w.top + 101));
        EXPECT_EQ(l.runInfo, CRect(140, w.bottom + 36, w.right + 245, w.bottom + 86))
            << "two rows under the message line, right of the menu button";
    }
}

TEST(MainLayout, StatusBandShowsTheYDisplaysOnlyRightOfX500)
{
    struct Case
    {
        CRect box;
        bool yShown;
    };
    const CSize fit(140, 30);
    for (const Case& c : {Case{CRect(600, 900, 1270, 1020), true}, Case{CRect(300, 900, 1270, 1020), false}}) {
        const StatusBandLayout s = LayoutStatusBand(c.box, fit);
        const CPoint at(c.box.left + 5, c.box.top + 5);
        EXPECT_EQ(s.x, CRect(at.x, at.y, at.x + 130, at.y + 25));
        EXPECT_EQ(s.y1, CRect(at.x, at.y + 25, at.x + 130, at.y + 50));
        EXPECT_EQ(s.y2, CRect(at.x, at.y + 50, at.x + 130, at.y + 75));
        EXPECT_EQ(s.yShown, c.yShown);
        const CRect& last = c.yShown ? s.y2 : s.x;
        EXPECT_EQ(s.ink, CRect(last.left + 5, last.top + 30, last.left + 145, last.top + 60));
    }
}

TEST(MainRules, ButtonsOfEachJobStateAndThePrintButtonsLook)
{
    struct Case
    {
        int state;
        bool uncapped;
        uint32_t machineType;
        bool move, machine, edgeFind, stop;
        UINT image, text;
    };
    const Case cases[] = {
        {0, true, 0, true, true, true, false, 238, 51460},  {0, false, 0, false, true, true, false, 238, 51460},
        {0, true, 1, true, true, false, false, 238, 51460}, {1, true, 0, false, false, false, true, 255, 51673},
        {2, true, 0, true, true, false, true, 238, 51675},
    };
    for (const Case& c : cases) {
        const ButtonStates b = ButtonsForState(c.state, c.uncapped, c.machineType);
        EXPECT_EQ(b.move, c.move) << c.state;
        EXPECT_EQ(b.machine, c.machine) << c.state;
        EXPECT_EQ(b.edgeFind, c.edgeFind) << c.state;
        EXPECT_EQ(b.stop, c.stop) << c.state;
        EXPECT_TRUE(b.print);
        EXPECT_EQ(b.printImages[0], c.image) << c.state;
        EXPECT_EQ(b.printText, c.text) << c.state;
    }
    EXPECT_EQ(ConnectionPicture(false, 1), 1);
    EXPECT_EQ(ConnectionPicture(true, 0), 0);
    EXPECT_EQ(ConnectionPicture(true, 1), 2);
    const ButtonSet none = ButtonSetOf(0), all = ButtonSetOf(0xF00);
    EXPECT_FALSE(none.clean || none.capping || none.edgeFind || none.pauseOnMediaFault);
    EXPECT_TRUE(all.clean && all.capping && all.edgeFind && all.pauseOnMediaFault);
    const CreatedButtons roll = ButtonsCreated(none, true, 1);
    EXPECT_TRUE(roll.clean) << "roll mode on machine type 1 makes the roll/flat button";
    EXPECT_FALSE(roll.shove);
}

TEST(MainRules, PositionAndInkTexts)
{
    EXPECT_EQ(XPositionText(80000000), "X:000000        ") << "home reads 0";
    EXPECT_EQ(XPositionText(79990000), "X:010000        ");
    // 4,800 raw units are 1,000 dots; at 254 dpi that is 100 mm.
    EXPECT_EQ(YPositionText(1, 4800, 254), "Y1:00100        ");
    EXPECT_EQ(YPositionText(2, -4800, 254), "Y2:-0100        ");
    EXPECT_EQ(InkWarningText(kInkFullMask, "%s low"), "Ink Full!");
    EXPECT_EQ(InkWarningText(0x5, "Ink %s low"), "Ink #1,#3 low");
    EXPECT_EQ(InkWarningText(0x0, "Ink %s low"), "");
}

// ---- The window on the simulated printer.

// The language pack as it ships, first in the chain.
void UseShippedPack()
{
    auto pack = std::make_shared<CResourcePack>();
    std::string error;
    ASSERT_TRUE(pack->LoadFile(std::string(VELKOR_LANG_RESOURCES) + "/talqua.rc.txt", &error)) << error;
    CResourceChain::Get().AddModule("MainDlgTest", pack, 0);
}

class MainDlgSim : public KestrinSim
{
  public:
    // The simulated printer the program runs on: the scenario of its program folder.
    MainDlgSim()
    {
        std::ifstream f(fs::path(VELKOR_SIMPRINTER) / "simprinter.cfg");
        const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<std::string> problems;
        SimScenario parsed;
        EXPECT_TRUE(ParseSimScenario(text, parsed, problems));
        parsed.sheetAtExit.clear();
        parsed.transferCostUs = scenario.transferCostUs;
        scenario = parsed;
        machineConfig = SimMachineConfigOf(scenario);
    }
    void SetUp() override
    {
        KestrinSim::SetUp();
        AfxUiInit();
        UseShippedPack();
        (void)ui_test::TakeMessageBoxes();
        (void)ui_test::TakeTones();
        app = std::make_unique<AppFixtureBase>(&context);
        CVelkorApp& a = App();
        a.SetRegistryKey(CVelkorApp::kRegistryKey);
        // The program folder of the simulated printer: its configuration set and parameter file.
        a.ProgramFiles().SetAppDir(folder);
        for (const char* f : {"PCS.pcm", "sysparam.cfg", "sysparam.cfg.dat"})
            fs::copy_file(fs::path(VELKOR_SIMPRINTER) / f, fs::path(folder) / f, fs::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        ui_test::ClearForegroundWindow();
        app.reset();
        CResourceChain::Get().RemoveModule("MainDlgTest");
        KestrinSim::TearDown();
    }
    CVelkorApp& App() { return *app->app; }

    // The calls past the window's owners that a test gives the window Run makes (the others do nothing).
    std::function<void(MainDlgCalls&)> outside;

    // Runs the window with the threads' steps left to the test: start-up, then body, then the exit confirmed.
    // Returns the window's result.
    INT_PTR Run(const std::function<void(CVelkorDlg&)>& body, bool startUp = true,
                const std::function<void(CVelkorDlg&)>& afterExit = {})
    {
        MainDlgOwners owners = InsideCallsOnly(MainDlgOwnersOf(App()));
        if (outside) outside(owners.calls);
        CVelkorDlg dlg(std::move(owners));
        dlg.SetStepsByCaller(TRUE);
        ui_test::AnswerNextDialog([&](CDialog&) {
            if (startUp) {
                EXPECT_FALSE(dlg.IsWindowEnabled()) << "disabled until start-up ends";
                dlg.StartupSteps();
            }
            body(dlg);
            if (!dlg.GetSafeHwnd() || !IsWindow(dlg.GetSafeHwnd())) return;
            if (dlg.IsWindowEnabled()) {
                AnswerBox(IDYES);
                dlg.SendMessage(WM_COMMAND, kIdExit, 0);
            }
            dlg.ShutdownSteps();
            ui_test::ProcessEvents();
        });
        const INT_PTR result = dlg.DoModal();
        if (afterExit) afterExit(dlg);
        return result;
    }
    // The next skinned message box answers result; its text is noted.
    void AnswerBox(int result)
    {
        ui_test::AnswerNextDialog([this, result](CDialog& d) {
            if (auto* box = dynamic_cast<CMsgBoxDlg*>(&d)) boxes.push_back(box->GetText().GetString());
            d.EndDialog(result);
        });
    }
    static std::string RowText(const CVelkorDlg& dlg, int row) { return dlg.CheckList().Row(row)->szText; }
    static CString Text(UINT id) { return LoadedText(id); }
    // Whether a row with that text has that result.
    static bool HasRow(const CVelkorDlg& dlg, UINT textId, UINT result)
    {
        for (int i = 0; i < dlg.CheckList().GetCount(); ++i) {
            const tag_FSINFODATA* r = dlg.CheckList().Row(i);
            // A row without a result part shows its outcome by its state.
            const UINT shown = r->bHasResult ? r->nResult : r->nState;
            if (Text(textId) == r->szText && shown == result) return true;
        }
        return false;
    }

    std::unique_ptr<AppFixtureBase> app;
    std::vector<std::string> boxes;
};

// A start-up or shut-down row's time: every field after the year in two digits.
const std::regex kStampedRow(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}  \S.*)");

TEST_F(MainDlgSim, StartUpListsItsStepsThenTheWindowWorksAndTheExitParksTheMachine)
{
    const INT_PTR result = Run([&](CVelkorDlg& dlg) {
        // The rows: the board and the configuration done, the printer's initialisation failed (this folder has
        // no head waveform file) with its code and first text, and the error output on.
        EXPECT_NE(RowText(dlg, 0).find(Text(51600).GetString()), std::string::npos);
        EXPECT_TRUE(std::regex_match(RowText(dlg, 0), kStampedRow)) << RowText(dlg, 0);
        EXPECT_TRUE(HasRow(dlg, 125, 4));
        // The parameter file and the configuration set were read; the file filter needs the task image source
        // that the application's start makes, which this window's start leaves out.
        EXPECT_TRUE(HasRow(dlg, 51601, 1));
        EXPECT_TRUE(HasRow(dlg, 51604, 1));
        EXPECT_FALSE(HasRow(dlg, 51602, 1));
        EXPECT_FALSE(HasRow(dlg, 51603, 1));
        EXPECT_TRUE(HasRow(dlg, 51608, 4));
        EXPECT_TRUE(HasRow(dlg, 51609, 1));
        const int last = dlg.CheckList().GetCount() - 1;
        CString code, details;
        (void)App().ErrorTexts().GetErrorText(init_code::kWaveform, code, details);
        EXPECT_EQ(RowText(dlg, last), std::string("    E:-1190 ") + code.GetString());
        EXPECT_EQ(dlg.CheckList().Row(last)->nState, 1u);
        EXPECT_EQ(dlg.Monitor().State().alarmOutputOn, 1);
        // After start-up: enabled, the status band, the timer, the buttons of the idle state.
        EXPECT_TRUE(dlg.IsWindowEnabled());
        ASSERT_NE(dlg.InkCtrl(), nullptr);
        ASSERT_NE(dlg.PosDisplay(0), nullptr);
        EXPECT_TRUE(ui_test::HasTimer(dlg.GetSafeHwnd(), kMainTimer));
        EXPECT_EQ(dlg.ConnectionPictureShown(), App().Machine().Driver().GetCurPrinterInfo()->bSuperDevice > 0 ? 2 : 0);
        EXPECT_TRUE(dlg.Button(kIdLeft)->IsWindowEnabled());
        EXPECT_FALSE(dlg.Button(kIdStop)->IsWindowEnabled());
        // One poll: the X display shows the carriage's distance from home.
        dlg.StatusPoll();
        const uint32_t x = uint32_t(App().Machine().Driver().Motion().GetCarriagePosition());
        EXPECT_EQ(std::string(dlg.PosDisplay(0)->GetText().GetString()), XPositionText(x));
        // Enter and Esc do not close the window.
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(IsWindow(dlg.GetSafeHwnd()));
        App().StartState().SetPrinterInited(1);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Text(51629).GetString());
    EXPECT_EQ(App().GetProfileInt("PRINTER", "RunFlag", 1), 0u);
    // The safe power-down ran to its end.
    EXPECT_EQ(App().StartState().PrinterInited(), 1u);
}

// The window makes the automation object at its initialisation, over the application and itself, and deletes it
// when it goes (off the bus here: the program puts it on the bus).
TEST_F(MainDlgSim, TheWindowMakesTheAutomationObjectAndDeletesItWhenItGoes)
{
    CVelkorDlg dlg(InsideCallsOnly(MainDlgOwnersOf(App())));
    dlg.SetStepsByCaller(TRUE);
    bool made = false;
    ui_test::AnswerNextDialog([&](CDialog&) {
        CDrovanDlgAutoProxy* proxy = dlg.AutoProxy();
        made = proxy != nullptr;
        if (proxy) {
            ASSERT_NE(proxy->Owners(), nullptr);
            EXPECT_EQ(&proxy->Owners()->road, &App().Road());
            EXPECT_EQ(&proxy->Owners()->specialTasks, &App().SpecialTasks());
            EXPECT_EQ(proxy->Dialog(), &dlg);
            EXPECT_FALSE(proxy->IsRegistered());
            EXPECT_EQ(proxy->GetPrinterState(), 0);
        }
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(made);
    EXPECT_EQ(dlg.AutoProxy(), nullptr);
}

TEST_F(MainDlgSim, WithoutTheBoardStartUpGoesOnAndTheBoardConnectsWhenItArrives)
{
    board->Unplug();
    (void)Run([&](CVelkorDlg& dlg) {
        EXPECT_TRUE(HasRow(dlg, 125, 1));
        EXPECT_FALSE(HasRow(dlg, 51603, 1)) << "the configuration is still loaded";
        EXPECT_EQ(dlg.ConnectionPictureShown(), 1);
        EXPECT_TRUE(dlg.IsWindowEnabled());
        // The board is plugged in: the bus reports it, and every top-level window hears of it.
        SetUsbDeviceChangeHandler(
            [](bool arrived) { AfxPostDeviceChange(arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE); });
        board->Replug();
        SetUsbDeviceChangeHandler(nullptr);
        ui_test::ProcessEvents();
        EXPECT_TRUE(dlg.Monitor().Connected());
        EXPECT_NE(dlg.ConnectionPictureShown(), 1);
    });
}

TEST_F(MainDlgSim, AlarmInputsSwitchTheErrorOutputAsTheirEdgesCome)
{
    (void)Run([&](CVelkorDlg& dlg) {
        // The window's own monitor: the error output the failed initialisation switched on goes off at the first
        // quiet poll.
        const MachineMonitorState& st = dlg.Monitor().State();
        auto poll = [&] { dlg.StatusPoll(); };
        poll();
        poll();
        const int quiet = st.alarmOutputOn;
        // Alarm input 4 (board logic bit 21) comes and lasts: found at every second poll.
        board->SetRegister(18, board->Register(18) | 1u << 21);
        std::vector<int> seen;
        for (int i = 0; i < 4; ++i) {
            poll();
            seen.push_back(st.alarmOutputOn);
        }
        EXPECT_EQ(quiet, 0);
        // The stored word holds the complement of a quiet input, so the edge is found at the second poll.
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 1}));
        board->SetRegister(18, board->Register(18) & ~(1u << 21));
        poll();
        poll();
        EXPECT_EQ(st.alarmOutputOn, 0);
    });
}

TEST_F(MainDlgSim, ToolbarMovesTheCarriageAndHomesIt)
{
    (void)Run([&](CVelkorDlg& dlg) {
        // The carriage homed first (this folder's start-up stops before homing: it has no head waveform file).
        ASSERT_EQ(App().Machine().Driver().Homing().ResetCarriage(), 1);
        App().Settings().MutableParam().nXButtonStep = 2000;
        const double before = machine->Position(0);
        dlg.SendMessage(WM_COMMAND, kIdRight, 0);
        static_cast<CVirtualClock&>(GetClock()).Advance(3000);
        const double moved = machine->Position(0);
        EXPECT_NE(moved, before) << "the carriage ran";
        dlg.SendMessage(WM_COMMAND, kIdStopMove, 0);
        // Flash on and off.
        const int flash = App().Machine().Driver().Ink().GetFlashPrintState();
        dlg.SendMessage(WM_COMMAND, kIdFlash, 0);
        EXPECT_NE(App().Machine().Driver().Ink().GetFlashPrintState(), flash);
        dlg.SendMessage(WM_COMMAND, kIdFlash, 0);
        EXPECT_EQ(App().Machine().Driver().Ink().GetFlashPrintState(), flash);
        // Home brings it back, and idle flashing comes on.
        int x = 0, y = 0;
        EXPECT_FALSE(dlg.GetCurrentPositions(&x, &y)) << "no positions before the first poll";
        dlg.SendMessage(WM_COMMAND, kIdHome, 0);
        EXPECT_TRUE(App().Machine().Driver().Homing().CarriageIsInHome(0, 1.0f));
        dlg.StatusPoll();
        const std::string shown = XPositionText(uint32_t(App().Machine().Driver().Motion().GetCarriagePosition()));
        EXPECT_EQ(std::string(dlg.PosDisplay(0)->GetText().GetString()), shown);
        // The positions of the poll are what the media dialogs read, and the media display shows them again.
        int y1 = 0, y2 = 0;
        (void)App().Machine().Driver().Motion().GetAxisYPosition(y1, y2);
        ASSERT_TRUE(dlg.GetCurrentPositions(&x, &y));
        EXPECT_EQ(uint32_t(x), uint32_t(App().Machine().Driver().Motion().GetCarriagePosition()));
        EXPECT_EQ(y, y1);
        dlg.PosDisplay(0)->SetPosText("X:", RGB(0, 0, 0));
        dlg.RefreshMediaDisplay();
        EXPECT_EQ(std::string(dlg.PosDisplay(0)->GetText().GetString()), shown);
    });
}

TEST_F(MainDlgSim, KeyboardMoveRunsTheCarriageWhileCtrlLeftIsHeld)
{
    (void)Run([&](CVelkorDlg& dlg) {
        App().Settings().MutableParam().nXJogDots = 50000;
        ui_test::SetForegroundWindow(dlg.GetSafeHwnd());
        ui_test::SetKeyState(VK_CONTROL, true);
        ui_test::SetKeyState(VK_LEFT, true);
        ui_test::AdvanceTimers(kMainTimerMs);
        EXPECT_NE(App().Machine().Driver().Motion().GetMotionState() & 2, 0u) << "X runs";
        ui_test::SetKeyState(VK_LEFT, false);
        ui_test::AdvanceTimers(kMainTimerMs);
        EXPECT_EQ(App().Machine().Driver().Motion().GetMotionState() & 2, 0u) << "X stopped";
        // Not in front: no move.
        ui_test::SetForegroundWindow(nullptr);
        ui_test::SetKeyState(VK_LEFT, true);
        ui_test::AdvanceTimers(kMainTimerMs);
        EXPECT_EQ(App().Machine().Driver().Motion().GetMotionState() & 2, 0u);
        ui_test::SetKeyState(VK_LEFT, false);
        ui_test::SetKeyState(VK_CONTROL, false);
    });
}

TEST_F(MainDlgSim, ExitIsRefusedWhilePrintingAndAskedOnceUntilAnotherPageWasShown)
{
    (void)Run([&](CVelkorDlg& dlg) {
        CPrintRoadProbe::Printing(App().Road()) = 1;
        AnswerBox(IDOK);
        EXPECT_FALSE(dlg.RequestExit());
        CPrintRoadProbe::Printing(App().Road()) = 0;
        // The tab strip's exit index, refused, then again: nothing until another page was shown.
        AnswerBox(IDNO);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 4);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 4);
        EXPECT_EQ(boxes.size(), 2u);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 0);
        AnswerBox(IDNO);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 4);
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0], Text(51630).GetString());
        EXPECT_EQ(boxes[1], Text(51629).GetString());
        boxes.clear();
    });
}

TEST_F(MainDlgSim, PagesAreMadeOnFirstChoiceAndTheShownTabAgainDoesNothing)
{
    std::vector<int> made;
    CRecordingPages pages;
    (void)Run([&](CVelkorDlg& dlg) {
        pages.makePage = [&](int tab, CWnd* parent) -> CWnd* {
            made.push_back(tab);
            auto* page = new CStatic;
            (void)page->Create("page", WS_CHILD, CRect(0, 0, 10, 10), parent, 5000 + UINT(tab));
            return page;
        };
        dlg.SetMachinePages(&pages);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 0);
        CWnd* first = dlg.CurrentPage();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->IsWindowVisible());
        dlg.SendMessage(WM_SELECT_PAGE, 0, 0);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 1);
        EXPECT_FALSE(first->IsWindowVisible());
        dlg.SendMessage(WM_SELECT_PAGE, 0, 2);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 0);
        EXPECT_EQ(dlg.CurrentPage(), first);
        EXPECT_EQ(made, (std::vector<int>{0}))
            << "each page is made once; tabs 1 and 2 share the print page, made at the start-up's end";
    });
}

// While the maintenance page is shown, the status poll's head refresh (2 s apart when idle) hands the boards'
// new values to the head page; on another page it does not.
TEST_F(MainDlgSim, HeadPageRefreshedEveryTwoSecondsWhileShown)
{
    CRecordingPages pages;
    int refreshes = 0, pageRefreshes = 0;
    outside = [&](MainDlgCalls& calls) {
        calls.refreshHeadState = [&] {
            ++refreshes;
            return TRUE;
        };
    };
    (void)Run([&](CVelkorDlg& dlg) {
        pages.makePage = [&](int tab, CWnd* parent) -> CWnd* {
            auto* page = new CStatic;
            (void)page->Create("page", WS_CHILD, CRect(0, 0, 10, 10), parent, 5000 + UINT(tab));
            return page;
        };
        pages.refreshHeadPage = [&] { ++pageRefreshes; };
        dlg.SetMachinePages(&pages);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 3);
        for (int i = 0; i < 3; ++i) {
            clock.Advance(2001);
            dlg.StatusPoll();
        }
        EXPECT_EQ(pageRefreshes, 3);
        EXPECT_EQ(refreshes, 3);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 0);
        clock.Advance(2001);
        dlg.StatusPoll();
        EXPECT_EQ(pageRefreshes, 3) << "not while another page is shown";
    });
}

// While the maintenance view is shown on a machine with a carriage-height module, each poll hands the module's
// state bits and position to the head height page's display; on another tab nothing is handed on.
TEST_F(MainDlgSim, PollsFeedTheHeightModuleDisplayWhileTheMaintenanceViewIsShown)
{
    CRecordingPages pages;
    (void)Run([&](CVelkorDlg& dlg) {
        App().Settings().MutableParam().dwConfigOptions |= config_opt::kHeightDetector;
        std::vector<std::pair<unsigned, unsigned>> shown;
        pages.makePage = [&](int tab, CWnd* parent) -> CWnd* {
            auto* page = new CStatic;
            (void)page->Create("page", WS_CHILD, CRect(0, 0, 10, 10), parent, 5000 + UINT(tab));
            return page;
        };
        pages.showModuleState = [&](unsigned bits, unsigned position) { shown.emplace_back(bits, position); };
        dlg.SetMachinePages(&pages);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 3);
        dlg.StatusPoll();
        unsigned position = 0;
        const unsigned bits = App().Machine().Driver().Capping().CMH_GetModuleState(position);
        EXPECT_EQ(shown, (std::vector<std::pair<unsigned, unsigned>>{{bits, position}}));
        dlg.SendMessage(WM_SELECT_PAGE, 0, 0);
        dlg.StatusPoll();
        EXPECT_EQ(shown.size(), 1u);
    });
}

// A page that counts how often it was moved or sized.
class CSizedPage : public CStatic
{
  public:
    int sized = 0;
    void OnSize(UINT, int, int) { ++sized; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSizedPage, CStatic)
ON_WM_SIZE()
END_MESSAGE_MAP()

// The paint lays the children out; a child already in its place is not moved again, so painting the window once
// more moves nothing (each move would repaint the window behind the child, and so paint it without end).
TEST_F(MainDlgSim, PaintingAgainMovesNoChild)
{
    CRecordingPages pages;
    (void)Run([&](CVelkorDlg& dlg) {
        CSizedPage* page = nullptr;
        pages.makePage = [&](int, CWnd* parent) -> CWnd* {
            page = new CSizedPage;
            (void)page->Create("page", WS_CHILD, CRect(0, 0, 10, 10), parent, 5000);
            return page;
        };
        dlg.SetMachinePages(&pages);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 0);
        ASSERT_NE(page, nullptr);
        dlg.Invalidate();
        dlg.UpdateWindow();
        ui_test::ProcessEvents();
        const int placed = page->sized;
        EXPECT_GT(placed, 0) << "the paint put the page over the work area";
        for (int i = 0; i < 3; ++i) {
            dlg.Invalidate();
            dlg.UpdateWindow();
            ui_test::ProcessEvents();
        }
        EXPECT_EQ(page->sized, placed);
    });
}

// While the simulator reports the two feeds out of step, both Y displays blink: "------" and their value by turns,
// at every poll.
TEST_F(MainDlgSim, BothYDisplaysBlinkWhileTheFeedsAreOutOfStep)
{
    (void)Run([&](CVelkorDlg& dlg) {
        // A frame wide enough that the Y displays are shown.
        dlg.MoveWindow(0, 0, 1280, 1024);
        dlg.Invalidate();
        dlg.UpdateWindow();
        ui_test::ProcessEvents();
        ASSERT_TRUE(dlg.PosDisplay(1)->IsWindowVisible());
        ASSERT_TRUE(dlg.PosDisplay(2)->IsWindowVisible());
        machine->SetSyncError(true);
        int y1 = 0, y2 = 0;
        (void)App().Machine().Driver().Motion().GetAxisYPosition(y1, y2);
        const float dpi = App().Settings().Param().fYDpi;
        const std::vector<std::string> dashed{"------", "------"},
            values{YPositionText(1, y1, dpi), YPositionText(2, y2, dpi)};
        for (int i = 0; i < 4; ++i) {
            dlg.StatusPoll();
            const std::vector<std::string> shown{dlg.PosDisplay(1)->GetText().GetString(),
                                                 dlg.PosDisplay(2)->GetText().GetString()};
            EXPECT_EQ(shown, i % 2 == 0 ? dashed : values) << "poll " << i;
        }
        machine->SetSyncError(false);
    });
}

// The ink-full input with the ink sensor option: "Ink Full!" on the message line, the ink supply off on the
// board, the two alarm tones; the input cleared: the supply on again and the line empty.
TEST_F(MainDlgSim, InkFullInputStopsTheSupplyAndSoundsUntilItClears)
{
    (void)Run([&](CVelkorDlg& dlg) {
        App().Settings().MutableParam().dwPrintOptions |= print_opt::kInkSensors;
        App().StartState().SetPrinterInited(1);
        constexpr uint32_t kInkFullInput = 1u << 19, kSupplyOn = 1u << 8;
        board->SetRegister(1, board->Register(1) | kInkFullInput);
        dlg.StatusPoll();
        EXPECT_EQ(dlg.Monitor().InkFullInput(), 1);
        EXPECT_EQ(std::string(dlg.MessageLine().GetText().GetString()), "Ink Full!");
        EXPECT_EQ(board->Register(0) & kSupplyOn, 0u) << "the supply is off";
        (void)ui_test::TakeTones();
        dlg.AlarmPass();
        dlg.AlarmPass();
        std::vector<std::pair<DWORD, DWORD>> tones;
        for (const ui_test::Tone& t : ui_test::TakeTones())
            tones.emplace_back(t.frequency, t.ms);
        std::sort(tones.begin(), tones.end());
        EXPECT_EQ(tones, (std::vector<std::pair<DWORD, DWORD>>{{1000, 300}, {3000, 600}}));
        board->SetRegister(1, board->Register(1) & ~kInkFullInput);
        dlg.StatusPoll();
        EXPECT_EQ(dlg.Monitor().InkFullInput(), 0);
        EXPECT_NE(board->Register(0) & kSupplyOn, 0u) << "the supply is on again";
        EXPECT_EQ(std::string(dlg.MessageLine().GetText().GetString()), "");
        (void)ui_test::TakeTones();
        dlg.AlarmPass();
        EXPECT_TRUE(ui_test::TakeTones().empty());
    });
}

TEST_F(MainDlgSim, AFailedHeadVoltageCheckIsToldAndLeavesThroughTheSafeShutDown)
{
    const INT_PTR result = Run(
        [&](CVelkorDlg& dlg) {
            (void)App().WriteProfileString("PRINTER", "InkCfg", "inks");
            // The driver's initialisation found the head voltage not ready.
            App().StartState().SetInitRetryAllowed(0);
            dlg.StartupSteps();
            EXPECT_FALSE(dlg.IsWindowEnabled());
        },
        false);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(ui_test::TakeMessageBoxes().size(), 1u) << "the operator is told why";
    EXPECT_EQ(std::string(App().GetProfileString("PRINTER", "InkCfg", "x").GetString()), "");
    EXPECT_EQ(App().GetProfileInt("PRINTER", "RunFlag", 1), 0u);
    EXPECT_EQ(App().StartState().PrinterInited(), 1u) << "the safe power-down ran to its end";
}

// An exit asked from outside (the session ending, a stop signal) while the start-up still works the machine waits
// for the start-up's end, then leaves through the orderly shut-down without a question; asked again once the
// shut-down began, it is already served.
TEST_F(MainDlgSim, AnOutsideExitDuringTheStartUpFollowsItsEnd)
{
    const INT_PTR result = Run(
        [&](CVelkorDlg& dlg) {
            EXPECT_TRUE(dlg.RequestOutsideExit());
            EXPECT_EQ(App().GetProfileInt("PRINTER", "RunFlag", 7), 7u) << "nothing is parked before the start-up ends";
            dlg.StartupSteps();
            EXPECT_FALSE(dlg.IsWindowEnabled()) << "the shut-down began at the start-up's end";
            EXPECT_EQ(App().GetProfileInt("PRINTER", "RunFlag", 7), 0u);
            EXPECT_TRUE(dlg.RequestOutsideExit());
        },
        false);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty()) << "no question is asked";
}

// An exit asked from outside while a job prints is refused in the log only: no box waits on the screen for a person
// who did not ask, to outlive the job. The exit button's own refusal still shows its box.
TEST_F(MainDlgSim, AnOutsideExitWhilePrintingIsRefusedInTheLogOnly)
{
    (void)Run([&](CVelkorDlg& dlg) {
        CPrintRoadProbe::Printing(App().Road()) = 1;
        AnswerBox(IDOK);
        CLogCapture log;
        EXPECT_FALSE(dlg.RequestOutsideExit());
        EXPECT_TRUE(boxes.empty()) << "no box for a request from outside";
        EXPECT_TRUE(log.Contains("velkor", "an exit asked from outside is refused: a job prints"));
        EXPECT_TRUE(dlg.IsWindowEnabled()) << "the program goes on";
        // The answer waiting goes to the box the exit button raises.
        if (boxes.empty()) {
            EXPECT_FALSE(dlg.RequestExit());
        }
        EXPECT_EQ(boxes, std::vector<std::string>{Text(51630).GetString()});
        CPrintRoadProbe::Printing(App().Road()) = 0;
        boxes.clear();
    });
}

TEST_F(MainDlgSim, InkAlarmTonesStopWhenTheAlarmGoesOff)
{
    (void)Run([&](CVelkorDlg& dlg) {
        dlg.ShowInkFullWarning(0x5);
        EXPECT_NE(std::string(dlg.MessageLine().GetText().GetString()).find("#1,#3"), std::string::npos);
        (void)ui_test::TakeTones();
        dlg.AlarmPass();
        const std::vector<ui_test::Tone> tones = ui_test::TakeTones();
        ASSERT_EQ(tones.size(), 2u);
        EXPECT_EQ(tones[0].frequency, 200u);
        EXPECT_EQ(tones[1].frequency, 600u);
        EXPECT_EQ(tones[1].ms, 500u);
    });
}

// The real threads on a scaled clock: start-up, the status thread, and the exit joining every thread.
TEST_F(MainDlgSim, ThreadsRunAndAreJoinedOnAScaledClock)
{
    CScaledClock fast(50);
    CClockScope scope(fast);
    CVelkorDlg dlg(InsideCallsOnly(MainDlgOwnersOf(App())));
    ui_test::AnswerNextDialog([&](CDialog&) {
        // The start-up's end, as its last message leaves it: the window enabled and its timer running.
        while (!ui_test::HasTimer(dlg.GetSafeHwnd(), kMainTimer) || !dlg.IsWindowEnabled()) {
            ui_test::ProcessEvents();
            AfxServeSentMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(dlg.Monitor().StatusThreadRunning());
        EXPECT_TRUE(dlg.Monitor().AlarmThreadRunning());
        AnswerBox(IDYES);
        dlg.SendMessage(WM_COMMAND, kIdExit, 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(dlg.Monitor().StatusThreadRunning());
    EXPECT_FALSE(dlg.Monitor().AlarmThreadRunning());
}

} // namespace

TEST_F(MainDlgSim, TabsOneAndTwoShowThePrintPage)
{
    (void)Run([&](CVelkorDlg& dlg) {
        dlg.SendMessage(WM_SELECT_PAGE, 0, 1);
        auto* frame = dynamic_cast<CPrintPageFrame*>(dlg.CurrentPage());
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->IsWindowVisible());
        CRect area, placed;
        (void)dlg.GetMenuWorkArea(&area);
        frame->GetWindowRect(&placed);
        dlg.ScreenToClient(&placed);
        EXPECT_EQ(placed.TopLeft(), CRect(area).TopLeft()) << "over the work area";
        CTopView* top = frame->GetTopView();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->ShownPane(), kTopPaneBrowser);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 2);
        EXPECT_EQ(dlg.CurrentPage(), frame) << "one frame for both tabs";
        EXPECT_EQ(top->ShownPane(), kTopPaneWorkView);
        dlg.SendMessage(WM_SELECT_PAGE, 0, 1);
        EXPECT_EQ(top->ShownPane(), kTopPaneBrowser);
    });
}

// Alt+Space on the main window shows its system menu, which ends with the about item; choosing it shows the about
// box.
TEST_F(MainDlgSim, AltSpaceShowsTheSystemMenuAndItsAboutItem)
{
    (void)Run([&](CVelkorDlg& dlg) {
        bool about = false;
        ui_test::AnswerNextPopupMenu(kAboutCommand);
        ui_test::AnswerNextDialog([&](CDialog& d) {
            about = dynamic_cast<CAboutDlg*>(&d) != nullptr;
            d.EndDialog(IDOK);
        });
        const HWND h = dlg.Button(kIdHome)->GetSafeHwnd();
        ui_test::Key(h, VK_MENU, "", true);
        ui_test::Key(h, VK_SPACE, " ", true);
        ui_test::Key(h, VK_SPACE, " ", false);
        ui_test::Key(h, VK_MENU, "", false);
        ui_test::ProcessEvents();
        EXPECT_TRUE(about);
        const std::vector<ui_test::MenuItemState> items = ui_test::LastPopupMenuItems();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.back().id, kAboutCommand);
        EXPECT_EQ(items.back().text, Text(101).GetString());
    });
}

namespace {

constexpr const char* kProgramPictures[] = {"OEM/MLogo.bmp",        "OEM/ProductLogo.bmp", "OEM/ExitShow.bmp",
                                            "WFACE/MTAB-Veska.BMP", "WFACE/MsgHelper.ico", "WFACE/PrtList.ico"};

// Whether two pictures are the same size with the same pixels.
bool SamePicture(HBITMAP a, HBITMAP b)
{
    return a && b && a->cx == b->cx && a->cy == b->cy && a->bits == b->bits;
}

} // namespace

// The program folder's pictures: the logo drawn above the tabs leaving out the key colour, the product mark at the
// work area's bottom-right corner, each tab's picture from the strip, the message line's two buttons' icons, and
// at exit the folder's exit picture.
TEST_F(MainDlgSim, TheProgramFoldersPicturesAreLoadedAndDrawn)
{
    for (const char* f : kProgramPictures) {
        fs::create_directories((fs::path(folder) / f).parent_path());
        fs::copy_file(fs::path(VELKOR_PROGRAM_RESOURCES) / f, fs::path(folder) / f,
                      fs::copy_options::overwrite_existing);
    }
    CBitmap logo, product, strip, exitShow;
    for (auto [picture, f] : {std::pair{&logo, "OEM/MLogo.bmp"}, std::pair{&product, "OEM/ProductLogo.bmp"},
                              std::pair{&strip, "WFACE/MTAB-Veska.BMP"}, std::pair{&exitShow, "OEM/ExitShow.bmp"}})
        ASSERT_TRUE(picture->Attach(LoadBitmapFile((fs::path(folder) / f).c_str()))) << f;
    constexpr COLORREF kKeyColour = 0xEDD4BE;
    (void)Run(
        [&](CVelkorDlg& dlg) {
            for (UINT id : {kIdMessage, kIdRecords}) {
                const CQVImage* icon = dlg.Button(id)->GetPaintIcon();
                EXPECT_EQ(icon->GetWidth(), 24) << id;
                EXPECT_EQ(icon->GetHeight(), 24) << id;
            }
            CBitmap shot;
            ASSERT_TRUE(shot.Attach(ui_test::GrabWindow(dlg.GetSafeHwnd())));
            CRect work, client;
            (void)dlg.GetWorkArea(&work);
            dlg.GetClientRect(&client);
            struct Spot
            {
                const char* name;
                CBitmap* picture;
                CPoint at; // the picture's top-left corner in the window
                CPoint in; // a pixel of the picture
            };
            // The frame's right piece is 300 pixels wide (the language pack's 140); the product mark stands on the
            // band under the page, 140 pixels high (130), above the work area's bottom band of 90 (133).
            const CPoint productAt(client.Width() - 300 - 240, client.Height() - 140 - 120);
            const Spot spots[] = {
                {"logo badge", &logo, CPoint(4, work.top - 64 - 1), CPoint(64, 10)},
                {"logo drop", &logo, CPoint(4, work.top - 64 - 1), CPoint(32, 24)},
                {"logo band", &logo, CPoint(4, work.top - 64 - 1), CPoint(64, 44)},
                {"logo's key left out", &logo, CPoint(4, work.top - 64 - 1), CPoint(0, 0)},
                {"product printer", &product, productAt, CPoint(30, 30)},
                {"product sheet", &product, productAt, CPoint(100, 70)},
            };
            for (const Spot& s : spots) {
                const COLORREF want = s.picture->GetPixel(s.in.x, s.in.y);
                const COLORREF shown = shot.GetPixel(s.at.x + s.in.x, s.at.y + s.in.y);
                if (want == kKeyColour)
                    EXPECT_NE(shown, want) << s.name;
                else
                    EXPECT_EQ(shown, want) << s.name;
            }
            // The tabs' pictures: the file browser's folder and the maintenance tab's wrench, each in its tab.
            CWnd* tabs = dlg.GetDlgItem(13000);
            ASSERT_NE(tabs, nullptr);
            CBitmap tabShot;
            ASSERT_TRUE(tabShot.Attach(ui_test::GrabWindow(tabs->GetSafeHwnd())));
            for (int tab : {1, 3}) {
                const CPoint in = tab == 1 ? CPoint(50, 40) : CPoint(20, 20);
                const CPoint at(10, 120 * tab + 80 + 3);
                EXPECT_EQ(tabShot.GetPixel(at.x + in.x, at.y + in.y), strip.GetPixel(100 * tab + in.x, in.y)) << tab;
            }
        },
        true,
        [&](CVelkorDlg& dlg) {
            EXPECT_TRUE(SamePicture(dlg.ExitPicture().GetBitmap(), exitShow.GetSafeHandle()));
            EXPECT_EQ(dlg.Logo().GetWidth(), 128);
        });
}

// Without an exit picture in the program folder, the window as it shows when the shut-down ends serves as one.
TEST_F(MainDlgSim, WithoutAnExitPictureTheWindowsOwnPictureServesAtExit)
{
    CVelkorDlg dlg(InsideCallsOnly(MainDlgOwnersOf(App())));
    dlg.SetStepsByCaller(TRUE);
    CBitmap shown;
    ui_test::AnswerNextDialog([&](CDialog&) {
        dlg.StartupSteps();
        EXPECT_TRUE(dlg.ExitPicture().IsNull());
        EXPECT_TRUE(dlg.Logo().IsNull());
        AnswerBox(IDYES);
        dlg.SendMessage(WM_COMMAND, kIdExit, 0);
        dlg.ShutdownSteps();
        (void)shown.Attach(ui_test::GrabWindow(dlg.GetSafeHwnd()));
        ui_test::ProcessEvents();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(SamePicture(dlg.ExitPicture().GetBitmap(), shown.GetSafeHandle()));
}

// ---- The system menu and its commands on the simulated printer.

namespace {

// The message line's newest record: level and code (level -1 without one).
std::pair<int, UINT> LastMessage(CVelkorDlg& dlg)
{
    const MsgRecord* r = dlg.MessageLine().GetLastMessage();
    return r ? std::make_pair(r->nLevel, r->nCode) : std::make_pair(-1, 0u);
}

} // namespace

TEST_F(MainDlgSim, TheMenuButtonOpensTheSystemMenuOfTheState)
{
    UseVelkorResources();
    (void)Run([&](CVelkorDlg& dlg) {
        App().RunSettings().SetAccessLevel(0);
        ui_test::AnswerNextPopupMenu(0);
        dlg.SendMessage(WM_COMMAND, kIdMenu, 0);
        std::map<UINT, ui_test::MenuItemState> items;
        for (const ui_test::MenuItemState& item : ui_test::LastPopupMenuItems())
            items[item.id] = item;
        ASSERT_EQ(items.count(sys_cmd::kMaintPassword), 1u) << "the system menu was shown";
        EXPECT_EQ(items[sys_cmd::kMaintPassword].text, std::string(Text(kLoginText).GetString()));
        EXPECT_FALSE(items[sys_cmd::kResetTaskId].enabled);
        EXPECT_FALSE(items[sys_cmd::kMotionDebug].enabled);
        // Greyed for the access level, they say so.
        EXPECT_EQ(items[sys_cmd::kResetTaskId].text, "任务编号清零（需维护登录）");
        EXPECT_EQ(items[sys_cmd::kMotionDebug].text, "运动调试（需维护登录）");
        EXPECT_TRUE(items[sys_cmd::kSystemReset].enabled);
        EXPECT_EQ(items.count(sys_cmd::kWhiteTest), 0u);
        // A command chosen from it reaches the window: the next task id back to 0 in the profile.
        ui_test::AnswerNextPopupMenu(sys_cmd::kResetTaskId);
        dlg.SendMessage(WM_COMMAND, kIdMenu, 0);
        EXPECT_EQ(App().GetProfileInt("PRINTER", "LastTaskID", -1), 0u);
    });
}

// Level 0: the dialog is given the level-3 code and its level is taken; with a level set the command logs out
// without a dialog; a cancelled dialog leaves level 0. Each time the pages get the level.
TEST_F(MainDlgSim, ThePasswordCommandLogsInThroughTheDialogAndOutWithoutIt)
{
    UseVelkorResources();
    CRecordingPages pages;
    std::vector<std::string> asked;
    std::vector<UINT> applied;
    int answer = 1;
    outside = [&](MainDlgCalls& calls) {
        calls.maintLevel3Code = [] { return std::string("K0ABCD"); };
        calls.maintPassword = [&](CWnd*, const std::string& code) {
            asked.push_back(code);
            return answer;
        };
    };
    (void)Run([&](CVelkorDlg& dlg) {
        pages.applyAccessLevel = [&](UINT level) { applied.push_back(level); };
        dlg.SetMachinePages(&pages);
        App().RunSettings().SetAccessLevel(0);
        // The menu's item tells the operator which way the command goes: in while logged out, out while a level is
        // open; leaving is said on the message line.
        const auto passwordItemText = [&] {
            ui_test::AnswerNextPopupMenu(0);
            dlg.SendMessage(WM_COMMAND, kIdMenu, 0);
            for (const ui_test::MenuItemState& item : ui_test::LastPopupMenuItems())
                if (item.id == sys_cmd::kMaintPassword) return item.text;
            return std::string("(no item)");
        };
        EXPECT_EQ(passwordItemText(), "维护登录");
        dlg.SendMessage(WM_COMMAND, sys_cmd::kMaintPassword, 0);
        EXPECT_EQ(App().RunSettings().AccessLevel(), 1u);
        EXPECT_EQ(passwordItemText(), "退出维护");
        dlg.SendMessage(WM_COMMAND, sys_cmd::kMaintPassword, 0);
        EXPECT_EQ(App().RunSettings().AccessLevel(), 0u);
        EXPECT_EQ(LastMessage(dlg), std::make_pair(0, 62503u));
        EXPECT_EQ(passwordItemText(), "维护登录");
        answer = -1;
        dlg.SendMessage(WM_COMMAND, sys_cmd::kMaintPassword, 0);
        EXPECT_EQ(App().RunSettings().AccessLevel(), 0u);
        EXPECT_EQ(asked, (std::vector<std::string>{"K0ABCD", "K0ABCD"})) << "no dialog to log out";
        EXPECT_EQ(applied, (std::vector<UINT>{1, 0, 0}));
    });
}

// Choosing inch tells the pages and stores the unit; the unit already in use writes nothing.
TEST_F(MainDlgSim, TheUnitIsHandedToThePagesAndStoredOnlyWhenItChanges)
{
    CRecordingPages pages;
    (void)Run([&](CVelkorDlg& dlg) {
        std::vector<std::string> told;
        pages.setUiUnit = [&](UINT unit, const char* text) { told.push_back(std::to_string(unit) + text); };
        dlg.SetMachinePages(&pages);
        App().RunSettings().SetUiUnit(0);
        dlg.SendMessage(WM_COMMAND, sys_cmd::kUnitInch, 0);
        EXPECT_EQ(App().RunSettings().UiUnit(), 1u);
        EXPECT_EQ(App().GetProfileInt("PRINTER", "UiUnit", -1), 1u);
        ASSERT_TRUE(App().WriteProfileInt("PRINTER", "UiUnit", 7));
        dlg.SendMessage(WM_COMMAND, sys_cmd::kUnitInch, 0);
        EXPECT_EQ(App().GetProfileInt("PRINTER", "UiUnit", -1), 7u) << "nothing written";
        dlg.SendMessage(WM_COMMAND, sys_cmd::kUnitMil, 0);
        EXPECT_EQ(told, (std::vector<std::string>{"1inch", "2mil"}));
    });
}

// A backup written and loaded through the file dialogs reloads the pages; a damaged one is said with 403; a
// cancelled dialog does nothing.
TEST_F(MainDlgSim, BackupsAreWrittenAndLoadedThroughTheFileDialogs)
{
    CRecordingPages pages;
    (void)Run([&](CVelkorDlg& dlg) {
        int reloads = 0;
        pages.reloadPages = [&] { ++reloads; };
        dlg.SetMachinePages(&pages);
        // The name as typed gets the backup's extension once; the line says which file was written, then read.
        const std::string path = folder + "/walk1.cbk";
        ui_test::AnswerNextFileDialog({folder + "/walk1"});
        dlg.SendMessage(WM_COMMAND, sys_cmd::kBackupParameters, 0);
        ASSERT_TRUE(fs::exists(path));
        EXPECT_FALSE(fs::exists(folder + "/walk1"));
        EXPECT_EQ(LastMessage(dlg), std::make_pair(0, 62500u));
        EXPECT_NE(std::string(dlg.MessageLine().GetText()).find(path), std::string::npos);
        ui_test::AnswerNextFileDialog({path});
        dlg.SendMessage(WM_COMMAND, sys_cmd::kBackupParameters, 0);
        EXPECT_FALSE(fs::exists(path + ".cbk")) << "a name ending in the extension is kept";
        ui_test::AnswerNextFileDialog({path});
        dlg.SendMessage(WM_COMMAND, sys_cmd::kLoadParameters, 0);
        EXPECT_EQ(reloads, 1);
        EXPECT_EQ(LastMessage(dlg), std::make_pair(0, 62501u));
        EXPECT_NE(std::string(dlg.MessageLine().GetText()).find(path), std::string::npos);
        fs::resize_file(path, fs::file_size(path) - 1);
        ui_test::AnswerNextFileDialog({path});
        dlg.SendMessage(WM_COMMAND, sys_cmd::kLoadParameters, 0);
        EXPECT_EQ(LastMessage(dlg), std::make_pair(0, 403u));
        EXPECT_EQ(reloads, 1);
        ui_test::AnswerNextFileDialog({folder + "/no/such/folder/x.cbk"});
        dlg.SendMessage(WM_COMMAND, sys_cmd::kBackupParameters, 0);
        EXPECT_EQ(LastMessage(dlg), std::make_pair(0, 402u));
        ui_test::AnswerNextFileDialog({});
        dlg.SendMessage(WM_COMMAND, sys_cmd::kLoadParameters, 0);
        EXPECT_EQ(reloads, 1);
    });
}

// The register report holds the simulated board's registers; a file that cannot be written is said on the
// message line with its name.
TEST_F(MainDlgSim, TheRegisterReportIsWrittenOrSaidNotToBe)
{
    (void)Run([&](CVelkorDlg& dlg) {
        const std::string path = folder + "/report.txt";
        ui_test::AnswerNextFileDialog({folder + "/report"});
        dlg.SendMessage(WM_COMMAND, sys_cmd::kRegisterReport, 0);
        EXPECT_EQ(LastMessage(dlg), std::make_pair(0, 62502u));
        EXPECT_NE(std::string(dlg.MessageLine().GetText()).find(path), std::string::npos);
        std::string expected;
        (void)App().Machine().Driver().GenerateRegValReport(expected);
        const std::vector<uint8_t> bytes = AppFixtureBase::ReadBytes(path);
        const std::string written(bytes.begin(), bytes.end());
        // The board's registers as the driver reads them (fixed-width fields: a second reading has the same
        // length).
        EXPECT_EQ(written.rfind("********************Usb Register", 0), 0u) << written.substr(0, 80);
        EXPECT_NE(written.find("REG[00]="), std::string::npos);
        EXPECT_EQ(written.size(), expected.size());
        const std::string bad = folder + "/no/such/folder/report.txt";
        ui_test::AnswerNextFileDialog({bad});
        dlg.SendMessage(WM_COMMAND, sys_cmd::kRegisterReport, 0);
        EXPECT_EQ(LastMessage(dlg).first, 3);
        EXPECT_NE(std::string(dlg.MessageLine().GetText()).find(bad), std::string::npos);
    });
}

// On the program folder's printer (a table wide enough for the calibration patterns) the nozzle-status page is
// printed without an error. The motion debug dialog is followed by a stop of every axis; the system reset of a roll
// printer resets the carriage.
TEST_F(MainDlgSim, NozzleStatusPrintMotionDebugAndSystemReset)
{
    int debugShown = 0;
    CWnd* shownOver = nullptr;
    outside = [&](MainDlgCalls& calls) {
        // The dialog (over the window) leaves the carriage running.
        calls.motionDebug = [&](CWnd* window) {
            ++debugShown;
            shownOver = window;
            App().Settings().MutableParam().nXButtonStep = 4000;
            const double from = machine->Position(0);
            window->SendMessage(WM_COMMAND, kIdRight, 0);
            static_cast<CVirtualClock&>(GetClock()).Advance(100);
            EXPECT_NE(machine->Position(0), from) << "running when the dialog ends";
        };
    };
    (void)Run([&](CVelkorDlg& dlg) {
        ASSERT_EQ(App().Machine().Driver().Homing().ResetCarriage(), 1);
        const size_t firedBefore = machine->FiredColumnCount();
        dlg.SendMessage(WM_COMMAND, sys_cmd::kNozzleStatus, 0);
        EXPECT_EQ(LastMessage(dlg).second, 0u) << "no error reported";
        EXPECT_GT(machine->FiredColumnCount(), firedBefore) << "the pattern is printed";

        dlg.SendMessage(WM_COMMAND, sys_cmd::kMotionDebug, 0);
        EXPECT_EQ(debugShown, 1);
        EXPECT_EQ(shownOver, &dlg) << "the dialog is shown over the main window";
        const double stopped = machine->Position(0);
        static_cast<CVirtualClock&>(GetClock()).Advance(3000);
        EXPECT_EQ(machine->Position(0), stopped) << "every axis stopped after the dialog";

        App().Settings().MutableParam().nMachineType = 0;
        const auto before = LastMessage(dlg);
        dlg.SendMessage(WM_COMMAND, sys_cmd::kSystemReset, 0);
        EXPECT_EQ(LastMessage(dlg), before) << "no reset error";
        EXPECT_TRUE(App().Machine().Driver().Homing().CarriageIsInHome(0, 1.0f));
    });
}

namespace {

// The print records window as the program makes it, with the calls the main window makes on it.
class CFakeRecords : public CPrintRecordsView
{
  public:
    explicit CFakeRecords(CWnd* parent, std::vector<std::string>& calls) : m_calls(calls)
    {
        EXPECT_TRUE(m_wnd.Create("", WS_CHILD, CRect(0, 0, 300, 120), parent));
    }
    CWnd* RecordsWindow() override { return &m_wnd; }
    void SetMessageList(const std::list<MsgRecord>* records) override { m_calls.push_back(records ? "list" : "none"); }
    void ShowMessageDetail(const MsgRecord* r) override { m_calls.push_back("message " + std::to_string(r->nCode)); }
    void ShowDetail(BOOL detail) override { m_calls.push_back(detail ? "detail" : "records"); }
    void EnableClear(BOOL on) override { m_calls.push_back(on ? "clear on" : "clear off"); }
    void InsertRecordRow(const tag_PRINT_RECORD*) override { m_calls.push_back("row"); }

  private:
    CStatic m_wnd;
    std::vector<std::string>& m_calls;
};

} // namespace

// The records button makes the window once, shows its list docked on the message area; the clear button follows
// level 2; the message button shows the newest message's details in it; a record written reaches its list.
TEST_F(MainDlgSim, ThePrintRecordsWindowDocksOnTheMessageLineAndItsClearFollowsLevelTwo)
{
    std::vector<std::string> calls;
    int made = 0;
    outside = [&](MainDlgCalls& given) {
        given.makePrintRecords = [&](CWnd* parent) {
            ++made;
            return std::unique_ptr<CPrintRecordsView>(new CFakeRecords(parent, calls));
        };
        given.maintPassword = [](CWnd*, const std::string&) { return 2; };
        given.addPrintRecord = [](tag_PRINT_RECORD*) { return TRUE; };
    };
    (void)Run([&](CVelkorDlg& dlg) {
        App().RunSettings().SetAccessLevel(0);
        // A screen of a size where the message line has room.
        dlg.MoveWindow(0, 0, 1600, 1000);
        dlg.RedrawWindow();
        ui_test::ProcessEvents();
        dlg.SendMessage(WM_COMMAND, kIdRecords, 0);
        dlg.SendMessage(WM_COMMAND, kIdRecords, 0);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(calls, (std::vector<std::string>{"list", "clear off", "records", "records"}));
        CWnd* wnd = dlg.PrintRecords()->RecordsWindow();
        EXPECT_TRUE(wnd->IsWindowVisible());
        CRect r;
        wnd->GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        const CRect line = dlg.Layout().messageArea;
        EXPECT_EQ(r.left, line.left);
        // As wide as the line, short of the status band beside the work area, which it leaves in sight.
        CRect band, both;
        (void)dlg.GetWorkAreaInkMsg(&band);
        ASSERT_LT(band.left, line.right) << "the line runs under the status band";
        EXPECT_EQ(r.right, band.left - 2);
        EXPECT_FALSE(both.IntersectRect(r, band));
        EXPECT_EQ(r.bottom, line.top) << "on the line";
        EXPECT_EQ(r.Height(), 120) << "its own height";

        calls.clear();
        dlg.SendMessage(WM_COMMAND, sys_cmd::kMaintPassword, 0);
        dlg.SendMessage(WM_COMMAND, sys_cmd::kMaintPassword, 0);
        dlg.LogMessage(0, 385, nullptr);
        dlg.SendMessage(WM_COMMAND, kIdMessage, 0);
        tag_PRINT_RECORD record{};
        EXPECT_TRUE(dlg.AddPrintRecord(&record));
        EXPECT_EQ(calls, (std::vector<std::string>{"clear on", "clear off", "detail", "message 385", "row"}));
    });
}

namespace {

// The task settings dialog answered OK with the task renamed.
class CRenamingTaskDialog : public CQueueTaskDialog
{
  public:
    int AskNewTask(const std::string&, BOOL, tag_PRINT_TASKITEM&) override { return IDCANCEL; }
    int EditTask(tag_PRINT_TASKITEM& task) override
    {
        ++shown;
        std::strcpy(task.szName, "again");
        return IDOK;
    }
    int shown = 0;
};

} // namespace

// The recent prints list the finished print-file tasks the queue keeps, newest first, and stay usable after any
// number of jobs; one chosen opens the task settings dialog with it and, on OK, is queued again and leaves the
// list. Without any, the popup says what will come there.
TEST_F(MainDlgSim, ARecentPrintIsQueuedAgainThroughTheTaskDialog)
{
    UseVelkorResources();
    CRenamingTaskDialog taskDialog;
    App().Links().SetQueueTaskDialog(&taskDialog);
    (void)Run([&](CVelkorDlg& dlg) {
        dlg.SendMessage(WM_SELECT_PAGE, 0, 1);
        CPrintQueue* queue = dlg.PrintQueue();
        ASSERT_NE(queue, nullptr);
        const auto recentShown = [&] {
            ui_test::AnswerNextPopupMenu(0);
            dlg.SendMessage(WM_COMMAND, kIdMenu, 0);
            std::vector<std::string> recent;
            for (const ui_test::MenuItemState& item : ui_test::LastPopupMenuItems())
                if (item.id >= sys_cmd::kRecentBase && item.id <= sys_cmd::kRecentNone)
                    recent.push_back(item.text + (item.enabled ? "" : "(grey)"));
            return recent;
        };
        EXPECT_EQ(recentShown(), std::vector<std::string>{std::string(Text(kRecentNoneText).GetString()) + "(grey)"});
        // Twelve print files queued and finished, one by one: the last ten are kept.
        for (int i = 1; i <= 12; ++i) {
            auto* task = new tag_PRINT_TASKITEM{};
            std::snprintf(task->szName, sizeof task->szName, "job%d", i);
            task->Images[0].nMode = image_mode::kPrintFile;
            ASSERT_TRUE(queue->AddTask(task, -1));
            queue->SetHeadStatus(head_status::kFinished, 0, FALSE);
        }
        EXPECT_EQ(queue->RowCount(), 0);
        EXPECT_EQ(recentShown(), (std::vector<std::string>{"job12", "job11", "job10", "job9", "job8", "job7", "job6",
                                                           "job5", "job4", "job3"}));

        // The second newest chosen from the menu: queued again, renamed by the dialog, and out of the list.
        ui_test::AnswerNextPopupMenu(sys_cmd::kRecentBase + 1);
        dlg.SendMessage(WM_COMMAND, kIdMenu, 0);
        EXPECT_EQ(taskDialog.shown, 1);
        ASSERT_EQ(queue->RowCount(), 1);
        EXPECT_STREQ(queue->Row(0).task->szName, "again");
        EXPECT_EQ(recentShown(),
                  (std::vector<std::string>{"job12", "job10", "job9", "job8", "job7", "job6", "job5", "job4", "job3"}));
        // A place beyond the list does nothing.
        dlg.SendMessage(WM_COMMAND, sys_cmd::kRecentBase + 9, 0);
        EXPECT_EQ(taskDialog.shown, 1);
    });
    App().Links().SetQueueTaskDialog(nullptr);
}

// The commands without a control: the double-print dialog made once and shown, the tile line and the Y/X run
// switched.
TEST_F(MainDlgSim, TheDoublePrintDialogTileLineAndYXRunCommands)
{
    (void)Run([&](CVelkorDlg& dlg) {
        dlg.SendMessage(WM_COMMAND, kIdDoublePrint, 0);
        CDoublePrintDlg* shown = dlg.SystemCommands().DoublePrintDialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->IsWindowVisible());
        shown->ShowWindow(SW_HIDE);
        dlg.SendMessage(WM_COMMAND, kIdDoublePrint, 0);
        EXPECT_EQ(dlg.SystemCommands().DoublePrintDialog(), shown) << "made once";
        EXPECT_TRUE(shown->IsWindowVisible());

        CPrintRoadProbe::TcmLineState(App().Road()) = 0;
        dlg.SendMessage(WM_COMMAND, kIdTcmLine, 0);
        EXPECT_EQ(App().Road().TcmLineState(), 1u);
        dlg.SendMessage(WM_COMMAND, kIdTcmLine, 0);
        EXPECT_EQ(App().Road().TcmLineState(), 0u);
        dlg.SendMessage(WM_COMMAND, kIdYXRun, 0);
        EXPECT_EQ(dlg.SystemCommands().YXRun(), 1);
        dlg.SendMessage(WM_COMMAND, kIdYXRun, 0);
        EXPECT_EQ(dlg.SystemCommands().YXRun(), 0);
    });
}

namespace {

// The program folder's printer as a two-motor table: the second feed motor's zero signal where the first one's is.
class MainDlgTableSim : public MainDlgSim
{
  public:
    MainDlgTableSim() { machineConfig.yZero2 = machineConfig.yZero; }
};

} // namespace

// The system reset of a table machine with the carriage-height axis: the lifter initialised first, the two-motor
// table homed, the heads back at the print height after. A reset whose second feed motor stalls is told as error
// 120 - r on the message line and leaves the carriage height alone.
TEST_F(MainDlgTableSim, SystemResetOfATableMachineWithTheCarriageHeightAxis)
{
    (void)Run([&](CVelkorDlg& dlg) {
        CVelkorApp& a = App();
        a.Settings().MutableParam().nMachineType = 1;
        a.Settings().MutableParam().dwConfigOptions |= config_opt::kHeightDetector;
        // The feed runs towards lower counts in direction 1: the zero signals lie below where the feed stands.
        a.Settings().MutableParam().dwMotionFlags |= motion_flag::kYReverse;
        a.MachineConfig().SetMachineType(1);
        a.MachineConfig().SetConfigOptions(a.MachineConfig().ConfigOptions() | config_opt::kHeightDetector);
        a.Settings().Apply(FALSE, FALSE);
        std::vector<UINT> ops;
        const auto noteWaits = [&](int count) {
            for (int i = 0; i < count; ++i)
                ui_test::AnswerNextDialog([&](CDialog& d) {
                    if (auto* wait = dynamic_cast<CWaitDlg*>(&d)) ops.push_back(wait->m_params.op);
                });
        };
        struct Case
        {
            const char* name;
            bool stalled;
            std::vector<UINT> ops; // the wait dialogs' operations, in order
            std::pair<int, UINT> message;
        };
        const std::pair<int, UINT> none = LastMessage(dlg);
        const Case cases[] = {
            {"homed", false, {kOpHeightZero, kOpHeightPrint}, none},
            // ResetUvOrigin's -14: the second motor never reached its zero signal.
            {"the second feed motor stalls", true, {kOpHeightZero}, {0, 120u + 14u}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(a.WriteProfileInt("PRINTER", "InitLifter", 1)) << "the lifter asked for without a question";
            a.StartState().SetLifterDone(0);
            machine->SetStalled(2, c.stalled);
            ops.clear();
            noteWaits(int(c.ops.size()));
            dlg.SendMessage(WM_COMMAND, sys_cmd::kSystemReset, 0);
            EXPECT_EQ(ops, c.ops);
            EXPECT_EQ(LastMessage(dlg), c.message);
            EXPECT_EQ(a.StartState().LifterDone(), 1u);
            if (!c.stalled) {
                EXPECT_TRUE(a.Machine().Driver().Homing().CarriageIsInHome(0, 1.0f));
            }
        }
        machine->SetStalled(2, false);
        (void)ui_test::TakeMessageBoxes();
    });
}

// The feed buttons run the feed by the Y step each way; with the cleaning button set, Shove pushes ink (the
// machine's outputs switch).
TEST_F(MainDlgSim, FeedsByTheYStepAndShove)
{
    App().Settings().MutableParam().dwConfigOptions = config_opt::kCleaning;
    (void)Run([&](CVelkorDlg& dlg) {
        CVelkorApp& a = App();
        ASSERT_NE(dlg.Button(kIdShove), nullptr);
        auto& clock = static_cast<CVirtualClock&>(GetClock());
        a.Settings().MutableParam().nYButtonStep = 4800;
        std::vector<bool> directions;
        for (UINT id : {kIdFeedIn, kIdFeedOut}) {
            SCOPED_TRACE(id);
            const size_t runs = machine->Runs().size();
            dlg.SendMessage(WM_COMMAND, id, 0);
            clock.Advance(3000);
            const std::vector<SimAxisRunRecord> now = machine->Runs();
            ASSERT_GT(now.size(), runs);
            EXPECT_EQ(now[runs].axis, 1);
            EXPECT_EQ(now[runs].run.pulses, 4800u);
            directions.push_back(now[runs].run.direction);
        }
        EXPECT_NE(directions[0], directions[1]);

        const size_t outputs = machine->Outputs().size();
        dlg.SendMessage(WM_COMMAND, kIdShove, 0);
        clock.Advance(3000);
        EXPECT_GT(machine->Outputs().size(), outputs);
    });
}

// ---- The toolbar on a printer with a carriage-height axis and a capping station, and roll and flat on type 1.

namespace {

// The program folder's printer with the capping tests' carriage height and capping station, and the capping button
// in the button set the window reads when it is made.
class MainDlgCapSim : public MainDlgSim
{
  public:
    static constexpr uint32_t kOptions = config_opt::kHeightDetector | config_opt::kCapByHeight;
    MainDlgCapSim()
    {
        UseCappingHeights(machineConfig);
        const SimMachineConfig world = CappingWorld(machineConfig.xStart);
        machineConfig.capWindow = world.capWindow;
        machineConfig.capHeight = world.capHeight;
    }
    void SetUp() override
    {
        MainDlgSim::SetUp();
        App().Settings().MutableParam().dwConfigOptions = kOptions;
    }
    // After start-up: the geometry and options on the driver, the carriage homed, the height drive at zero.
    void Prepare()
    {
        CVelkorApp& a = App();
        UseCappingGeometry(a.Settings().MutableParam());
        a.Settings().MutableParam().dwConfigOptions |= kOptions;
        a.MachineConfig().SetConfigOptions(a.MachineConfig().ConfigOptions() | kOptions);
        a.Settings().Apply(FALSE, FALSE);
        ASSERT_EQ(a.Machine().Driver().Homing().ResetCarriage(), 1);
        MachineOpParams zero;
        zero.op = kOpHeightZero;
        ui_test::AnswerNextDialog([](CDialog&) {});
        ASSERT_TRUE(a.Links().RunMachineOp(zero, 51748).Succeeded());
        ops.clear();
    }
    // The next wait dialog runs on its own; its operation is noted.
    void NoteWait()
    {
        ui_test::AnswerNextDialog([this](CDialog& d) {
            if (auto* wait = dynamic_cast<CWaitDlg*>(&d)) ops.push_back(wait->m_params.op);
        });
    }
    std::vector<UINT> ops;
};

// The height drive stops at the driver's first poll past its target, up to this many counts beyond it.
constexpr double kHeightStopCounts = 3;

} // namespace

// The capping button caps and uncaps through the wait dialog: the heads capped at the station, the button's
// picture 306 capped and 305 uncapped, the move buttons taking clicks only while the heads are uncapped.
TEST_F(MainDlgCapSim, TheCappingButtonCapsAndUncapsWithItsImagesAndTheMoveButtonsFollow)
{
    (void)Run([&](CVelkorDlg& dlg) {
        // The window offers the capping button: it makes the button only then.
        ASSERT_NE(dlg.Button(kIdCapping), nullptr);
        Prepare();
        struct Step
        {
            const char* name;
            UINT op;
            bool capped;
            UINT image;
        };
        const Step steps[] = {{"cap", kOpCap, true, 306}, {"uncap", kOpUncap, false, 305}};
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            ops.clear();
            NoteWait();
            dlg.SendMessage(WM_COMMAND, kIdCapping, 0);
            EXPECT_EQ(ops, std::vector<UINT>{s.op});
            EXPECT_EQ(machine->Capped(), s.capped);
            EXPECT_EQ(App().Machine().Driver().Capping().GetCappingState(), s.capped ? 1 : 0);
            EXPECT_TRUE(ShowsBitmap(dlg.Button(kIdCapping), s.image));
            for (UINT id : {kIdLeft, kIdRight, kIdFeedOut, kIdFeedIn})
                EXPECT_EQ(bool(dlg.Button(id)->IsWindowEnabled()), !s.capped) << id;
        }
        EXPECT_TRUE(machine->Crashes().empty());
    });
}

// Flash at home after a job, on a machine with the carriage-height axis: without the home-after-job flag (a job ended
// and sent the carriage home) the poll leaves the carriage alone, whatever the print option of going home after the
// last job; with it, the carriage home and more than 500 ms after the job's end,
// the heads go to the flash height through the wait dialog and idle flashing comes on, once (the flash button's
// picture follows at the next poll); the timer switches flashing off when the carriage leaves home.
TEST_F(MainDlgCapSim, FlashAtHomeAfterAJobAndOffWhenTheCarriageLeavesHome)
{
    (void)Run([&](CVelkorDlg& dlg) {
        Prepare();
        CVelkorApp& a = App();
        CKestrin& ke = a.Machine().Driver();
        a.StartState().SetPrinterInited(1);
        ke.Ink().SetFlashPrint(0);
        ASSERT_TRUE(ke.Homing().CarriageIsInHome(0, 1.0f));
        const int64_t heightBefore = machine->HeightCounter(0);
        CPrintRoadProbe::LastJobTick(a.Road()) = GetTickCount() - 501; // the job ended
        a.Settings().MutableParam().dwPrintOptions |= print_opt::kHomeAfterLastJob;
        CPrintRoadProbe::HomeAfterJob(a.Road()) = 0;
        dlg.StatusPoll();
        EXPECT_EQ(ke.Ink().GetFlashPrintState(), 0) << "not without the flag";
        a.Settings().MutableParam().dwPrintOptions &= ~print_opt::kHomeAfterLastJob;
        CPrintRoadProbe::HomeAfterJob(a.Road()) = 1;
        NoteWait();
        dlg.StatusPoll();
        EXPECT_EQ(ops, std::vector<UINT>{kOpHeightFlash});
        EXPECT_NE(machine->HeightCounter(0), heightBefore);
        EXPECT_NEAR(double(machine->HeightCounter(0)), double(0x8000 + 480), kHeightStopCounts);
        EXPECT_EQ(ke.Ink().GetFlashPrintState(), 1);
        dlg.StatusPoll();
        EXPECT_TRUE(ShowsBitmap(dlg.Button(kIdFlash), 243));
        EXPECT_EQ(ops.size(), 1u) << "once, while the carriage stays home";
        // The timer notes the carriage at home, then sees it leave (pushed 20,000 counts away).
        ui_test::AdvanceTimers(kMainTimerMs);
        EXPECT_EQ(ke.Ink().GetFlashPrintState(), 1);
        machine->SetPosition(0, machine->Position(0) - 20000);
        ASSERT_FALSE(ke.Homing().CarriageIsInHome(0, 1.0f));
        ui_test::AdvanceTimers(kMainTimerMs);
        EXPECT_EQ(ke.Ink().GetFlashPrintState(), 0);
        dlg.StatusPoll();
        EXPECT_TRUE(ShowsBitmap(dlg.Button(kIdFlash), 242));
        EXPECT_TRUE(machine->Crashes().empty());
    });
}

// The exit on a machine capping by the carriage height (option 0x200): the shut-down caps the heads at the station,
// and PRINTER\RunFlag is 0.
TEST_F(MainDlgCapSim, TheExitCapsTheHeadsAtTheStation)
{
    (void)Run(
        [&](CVelkorDlg&) {
            Prepare();
            App().StartState().SetPrinterInited(1);
            EXPECT_FALSE(machine->Capped());
        },
        true,
        [&](CVelkorDlg&) {
            EXPECT_TRUE(machine->Capped());
            EXPECT_NEAR(machine->Position(0), kCappingStationX, 100) << "within the station's capping window";
            EXPECT_EQ(App().GetProfileInt("PRINTER", "RunFlag", 1), 0u);
            EXPECT_TRUE(machine->Crashes().empty());
        });
}

// Roll and flat on machine type 1 with roll mode: the clean button is the roll/flat button whatever the button set.
// Switching to roll shows "roll" with the option word's mode bit set and puts the board's outputs in roll mode;
// switching back shows "flat" and clears the bit; a switch to roll the board refuses says so and keeps "flat" shown.
// The polls show the driver's mode when it changes elsewhere. On the program folder's printer as a two-motor table,
// its feed already at the roll position.
// A table machine with the media detection never finds an edge: its edge-find button is grey from the start and
// its tip says why.
TEST_F(MainDlgTableSim, TheEdgeFindButtonOfATableSaysWhyItIsGrey)
{
    App().MachineConfig().SetMachineType(1);
    App().Settings().MutableParam().dwConfigOptions |= config_opt::kMediaDetection;
    (void)Run(
        [&](CVelkorDlg& dlg) {
            CSkinBtn* edge = dlg.Button(kIdEdgeFind);
            ASSERT_NE(edge, nullptr);
            EXPECT_FALSE(edge->IsWindowEnabled());
            EXPECT_EQ(dlg.ButtonTip(kIdEdgeFind), Text(62508));
        },
        false);
}

TEST_F(MainDlgTableSim, RollAndFlatOnMachineTypeOne)
{
    App().StartState().SetRollModeSupported(1);
    App().MachineConfig().SetMachineType(1);
    (void)Run([&](CVelkorDlg& dlg) {
        CVelkorApp& a = App();
        CKestrin& ke = a.Machine().Driver();
        CSkinBtn* button = dlg.Button(kIdClean);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetButtonText(), Text(text::kFlat));
        // The start-up read the program folder's configuration set: the machine of this test again.
        a.StartState().SetRollModeSupported(1);
        a.MachineConfig().SetMachineType(1);
        a.Settings().MutableParam().nMachineType = 1;
        a.Settings().MutableParam().fRollFlatYMm = 0;
        a.Settings().Apply(FALSE, FALSE);
        ASSERT_LE(std::abs(ke.Homing().GetCurYPosition()), 144) << "the feed stands at the roll position";
        // The board's output word: bit 15 roll, bit 14 flat.
        constexpr uint16_t kOutputWord = 19;
        constexpr uint32_t kRollOutput = 1u << 15, kFlatOutput = 1u << 14;
        auto shows = [&](int roll) {
            EXPECT_EQ(button->GetButtonText(), Text(roll ? text::kRoll : text::kFlat));
            EXPECT_EQ((a.Settings().Param().dwPrintOptions & print_opt::kRollFlat) != 0, roll != 0);
        };
        struct Case
        {
            const char* name;
            bool refused; // the board refuses the roll output's write
            int shown;
            uint32_t outputs; // bits 14 and 15 of the output word after it
        };
        const Case cases[] = {
            {"to roll", false, 1, kRollOutput},
            {"to flat", false, 0, kFlatOutput},
            {"to roll refused by the board", true, 0, kFlatOutput},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            boxes.clear();
            if (c.refused) {
                board->InjectRegisterFault(kOutputWord, true, 100, kRollOutput, kRollOutput);
                AnswerBox(IDOK);
            }
            dlg.SendMessage(WM_COMMAND, kIdClean, 0);
            shows(c.shown);
            EXPECT_EQ(boxes, c.refused ? std::vector<std::string>{"Failed to move to print position"}
                                       : std::vector<std::string>{});
            EXPECT_EQ(board->Register(kOutputWord) & (kRollOutput | kFlatOutput), c.outputs);
        }
        board->ClearFaults();
        for (int mode : {1, 0}) {
            SCOPED_TRACE(mode);
            ASSERT_NE(ke.ManualMotion().SetRollOrFlatMode(mode), 0);
            dlg.StatusPoll();
            shows(mode);
        }
        boxes.clear();
    });
}

// The home button: heads capped at the station refuse the home check, which the window reports as error 50 on the
// message line; nothing moves and idle flashing stays off. Uncapped, the same button brings the carriage home from
// the station and switches idle flashing on.
TEST_F(MainDlgCapSim, AFailedHomeReportsError50AndMovesNothing)
{
    (void)Run([&](CVelkorDlg& dlg) {
        Prepare();
        CKestrin& ke = App().Machine().Driver();
        struct Case
        {
            const char* name;
            bool capped;
            bool reported; // error 50 on the message line
            int flash;
        };
        const Case cases[] = {
            {"capped", true, true, 0},
            {"uncapped", false, false, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            NoteWait();
            dlg.SendMessage(WM_COMMAND, kIdCapping, 0);
            ASSERT_EQ(machine->Capped(), c.capped);
            const size_t records = dlg.MessageLine().Records().size();
            ke.Ink().SetFlashPrint(0);
            const double from = machine->Position(0);
            const size_t runs = machine->Runs().size();
            dlg.SendMessage(WM_COMMAND, kIdHome, 0);
            EXPECT_EQ(dlg.MessageLine().Records().size(), records + (c.reported ? 1 : 0));
            if (c.reported) {
                EXPECT_EQ(LastMessage(dlg), std::make_pair(0, 50u));
            }
            EXPECT_EQ(ke.Ink().GetFlashPrintState(), c.flash);
            if (c.capped) {
                EXPECT_EQ(machine->Runs().size(), runs);
                EXPECT_EQ(machine->Position(0), from);
                EXPECT_TRUE(machine->Capped());
            } else {
                EXPECT_NEAR(machine->Position(0), double(kXHome), ke.MachineState().xTolerance);
            }
        }
        EXPECT_TRUE(machine->Crashes().empty());
    });
}

// Ctrl+Up and Ctrl+Down held with the window in front run the feed (up feeds out, as the feed-out button does; down
// feeds in), one run while the keys stay down; releasing the key stops it.
TEST_F(MainDlgSim, CtrlUpAndCtrlDownRunTheFeedWhileHeld)
{
    (void)Run([&](CVelkorDlg& dlg) {
        CKestrin& ke = App().Machine().Driver();
        auto& clock = static_cast<CVirtualClock&>(GetClock());
        size_t runs = machine->Runs().size();
        dlg.SendMessage(WM_COMMAND, kIdFeedOut, 0);
        clock.Advance(3000);
        ASSERT_GT(machine->Runs().size(), runs);
        const bool feedOut = machine->Runs()[runs].run.direction;
        dlg.SendMessage(WM_COMMAND, kIdStopMove, 0);
        ui_test::SetForegroundWindow(dlg.GetSafeHwnd());
        ui_test::SetKeyState(VK_CONTROL, true);
        struct Case
        {
            int key;
            bool direction;
        };
        for (const Case& c : {Case{VK_UP, feedOut}, Case{VK_DOWN, !feedOut}}) {
            SCOPED_TRACE(c.key);
            runs = machine->Runs().size();
            ui_test::SetKeyState(c.key, true);
            ui_test::AdvanceTimers(kMainTimerMs);
            EXPECT_NE(ke.Motion().GetMotionState() & 8, 0u) << "the feed runs";
            ui_test::AdvanceTimers(kMainTimerMs);
            const std::vector<SimAxisRunRecord> now = machine->Runs();
            ASSERT_EQ(now.size(), runs + 1) << "one run while the key is held";
            EXPECT_EQ(now[runs].axis, 1);
            EXPECT_EQ(now[runs].run.direction, c.direction);
            ui_test::SetKeyState(c.key, false);
            ui_test::AdvanceTimers(kMainTimerMs);
            EXPECT_EQ(ke.Motion().GetMotionState() & 8, 0u) << "released: the feed stopped";
        }
        ui_test::SetKeyState(VK_CONTROL, false);
    });
}

// Ctrl+Right with the heads below the safe travel height (at the flash height): the wait dialog first brings them to
// the print height (operation 3) and then the carriage runs; when that operation fails (the height drive stalls)
// the operator is told and the move ends there; when the operator closes its wait dialog (the drive stalled, so the
// operation cannot end by itself first) the move ends without a word. At a safe height nothing comes before the move.
TEST_F(MainDlgCapSim, AKeyboardMoveAtAnUnsafeHeightRaisesTheHeadsFirst)
{
    (void)Run([&](CVelkorDlg& dlg) {
        Prepare();
        CVelkorApp& a = App();
        CKestrin& ke = a.Machine().Driver();
        a.Settings().MutableParam().nXJogDots = 50000;
        ui_test::SetForegroundWindow(dlg.GetSafeHwnd());
        struct Case
        {
            const char* name;
            bool low, stalled, cancelled;
            std::vector<UINT> ops;
            bool runs;
        };
        const Case cases[] = {
            {"safe height", false, false, false, {}, true},
            {"flash height", true, false, false, {kOpHeightPrint}, true},
            {"flash height, the height drive stalls", true, true, false, {kOpHeightPrint}, false},
            {"flash height, the operator closes the wait", true, true, true, {kOpHeightPrint}, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.low) {
                MachineOpParams flash;
                flash.op = kOpHeightFlash;
                ui_test::AnswerNextDialog([](CDialog&) {});
                ASSERT_TRUE(a.Links().RunMachineOp(flash, 51748).Succeeded());
                ASSERT_EQ(ke.Capping().CheckCapingHeightIsSecurity(), 0);
                if (c.cancelled)
                    ui_test::AnswerNextDialog([this](CDialog& d) {
                        if (auto* wait = dynamic_cast<CWaitDlg*>(&d)) ops.push_back(wait->m_params.op);
                        d.SendMessage(WM_CLOSE);
                    });
                else
                    NoteWait();
            }
            if (c.stalled && !c.cancelled) AnswerBox(IDOK);
            machine->SetStalled(3, c.stalled);
            ops.clear();
            boxes.clear();
            const double from = machine->Position(0);
            ui_test::SetKeyState(VK_CONTROL, true);
            ui_test::SetKeyState(VK_RIGHT, true);
            ui_test::AdvanceTimers(kMainTimerMs);
            EXPECT_EQ(ops, c.ops);
            EXPECT_EQ((ke.Motion().GetMotionState() & 2) != 0, c.runs);
            EXPECT_EQ(boxes.size(), c.stalled && !c.cancelled ? 1u : 0u);
            ui_test::SetKeyState(VK_RIGHT, false);
            ui_test::SetKeyState(VK_CONTROL, false);
            ui_test::AdvanceTimers(kMainTimerMs);
            EXPECT_EQ(ke.Motion().GetMotionState() & 2, 0u);
            EXPECT_EQ(machine->Position(0) != from, c.runs);
            machine->SetStalled(3, false);
        }
        EXPECT_TRUE(machine->Crashes().empty());
    });
}

namespace {

// The device layer's answer to whether the fibre link to the head boards is up, for the exit's tests.
int FibreLinkUp()
{
    return 1;
}

} // namespace

// The exit on a machine with the carriage-height axis stores the height module's position (the heads' height
// counter) as Option\LastCMHPos once the heads are capped, only while the fibre link reads connected. The device layer
// reports that link as never connected (its flag is one that nothing sets), so the value is stored only through a
// device table that answers that one question otherwise (the parameter: the fibre link up).
namespace {

class MainDlgFibreSim : public MainDlgCapSim, public ::testing::WithParamInterface<bool>
{
};

} // namespace

TEST_P(MainDlgFibreSim, TheExitStoresTheCarriageHeightOnlyWithTheFibreLinkUp)
{
    const bool linkUp = GetParam();
    BrindleApi fibreUp = GetBrindleApi();
    fibreUp.SYS_IsFiberComed = FibreLinkUp;
    ASSERT_TRUE(App().WriteProfileInt("Option", "LastCMHPos", -1));
    if (linkUp) context.SetDeviceApi(fibreUp);
    int64_t counter = 0;
    (void)Run(
        [&](CVelkorDlg&) {
            Prepare();
            App().StartState().SetPrinterInited(1);
        },
        true,
        [&](CVelkorDlg&) {
            EXPECT_TRUE(machine->Capped());
            counter = machine->HeightCounter(0);
        });
    context.SetDeviceApi(GetBrindleApi());
    // The heads at the capping height of the capping tests' station (49 mm down, 10 counts a millimetre).
    EXPECT_NEAR(double(counter), double(0x8000 + 490), kHeightStopCounts);
    EXPECT_EQ(App().GetProfileInt("Option", "LastCMHPos", 7), linkUp ? UINT(counter) : UINT(-1));
}

INSTANTIATE_TEST_SUITE_P(FibreLink, MainDlgFibreSim, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& p) {
    return p.param ? "Up" : "AsTheDeviceLayerHasIt";
});

namespace {

// The first of the board's register writes from `from` on that satisfies pred: its time (0 when none).
uint64_t FirstWrite(const std::vector<SimRegisterWrite>& writes, uint64_t from,
                    const std::function<bool(const SimRegisterWrite&)>& pred)
{
    for (const SimRegisterWrite& w : writes)
        if (w.timeMs >= from && pred(w)) return w.timeMs;
    return 0;
}

} // namespace

// The exit's safe shut-down in the order of the board's timeline: all moves stopped, the carriage parked at its
// protected position, then the ink supply off, the head-driver boards' links closed, and a second after the last of
// them the fibre link off; nothing runs once the power-down began. The check list shows the shut-down's rows in
// their order, and PRINTER\RunFlag is 0.
TEST_F(MainDlgSim, TheExitPowersDownInOrder)
{
    uint64_t exitFrom = 0;
    int rowsBefore = 0;
    (void)Run(
        [&](CVelkorDlg& dlg) {
            CVelkorApp& a = App();
            ASSERT_EQ(a.Machine().Driver().Homing().ResetCarriage(), 1);
            a.Settings().MutableParam().nProtectedPos = 3000;
            a.Settings().MutableParam().nXJogDots = 50000;
            a.Settings().Apply(FALSE, FALSE);
            a.StartState().SetPrinterInited(1);
            a.Machine().Driver().Ink().EnableInkSupply(1, 0xFF);
            ASSERT_NE(board->Register(0) & 1u << 8, 0u) << "the supply is on before the exit";
            rowsBefore = dlg.CheckList().GetCount();
            exitFrom = clock.NowMs();
        },
        true,
        [&](CVelkorDlg& dlg) {
            const std::vector<SimRegisterWrite> writes = board->RegisterWrites();
            constexpr uint16_t kMotionControl = 48;
            const uint64_t stopAll = FirstWrite(writes, exitFrom, [](const SimRegisterWrite& w) {
                return w.reg == kMotionControl && (w.value & 0x22u) == 0x22u;
            });
            uint64_t park = 0;
            size_t runsAfterPowerDown = 0;
            const uint64_t supplyOff = FirstWrite(
                writes, exitFrom, [](const SimRegisterWrite& w) { return w.reg == 0 && !(w.value & 1u << 8); });
            for (const SimAxisRunRecord& r : machine->Runs()) {
                if (r.run.startMs < exitFrom) continue;
                if (r.axis == 0 && park == 0) park = r.run.startMs;
                runsAfterPowerDown += r.run.startMs >= supplyOff;
            }
            const auto forwarded = [](uint32_t c) { return (c & 1u << 30) != 0; };
            const auto fibreOff = [](uint32_t c) { return c == 0x1B000000u; };
            auto mailbox = [&](auto pred, bool last) {
                return board->WithSubBoard(0, [&](CSimSubBoard& s) {
                    uint64_t t = 0;
                    for (const SimMailboxWrite& w : s.mailboxWrites)
                        if (w.timeMs >= exitFrom && pred(w.value & 0x7FFFFFFFu)) {
                            t = w.timeMs;
                            if (!last) break;
                        }
                    return t;
                });
            };
            const uint64_t firstDriver = mailbox(forwarded, false), lastDriver = mailbox(forwarded, true),
                           fibre = mailbox(fibreOff, false);
            for (uint64_t t : {stopAll, park, supplyOff, firstDriver, fibre})
                EXPECT_NE(t, 0u);
            const std::vector<uint64_t> order{stopAll, park, supplyOff, firstDriver, lastDriver, fibre};
            EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << stopAll << " " << park << " " << supplyOff << " "
                                                                    << firstDriver << " " << lastDriver << " " << fibre;
            EXPECT_LT(park, supplyOff);
            EXPECT_GE(fibre, lastDriver + 1000) << "the fibre link goes off a second after the boards";
            EXPECT_EQ(runsAfterPowerDown, 0u);
            EXPECT_NEAR(machine->Position(0), double(kXHome) - 3000,
                        App().Machine().Driver().MachineState().xTolerance);
            std::vector<std::string> rows;
            for (int i = rowsBefore; i < dlg.CheckList().GetCount(); ++i)
                rows.push_back(RowText(dlg, i));
            ASSERT_EQ(rows.size(), 4u);
            EXPECT_TRUE(std::regex_match(rows[0], kStampedRow)) << rows[0];
            EXPECT_EQ(rows[1], Text(51667).GetString());
            EXPECT_EQ(rows[2], Text(51668).GetString());
            EXPECT_EQ(rows[3], Text(51669).GetString());
            EXPECT_EQ(App().GetProfileInt("PRINTER", "RunFlag", 1), 0u);
            EXPECT_EQ(App().StartState().PrinterInited(), 1u) << "the power-down ran to its end";
        });
}
