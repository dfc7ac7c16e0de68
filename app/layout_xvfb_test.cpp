// The main window as the program makes it, on a real X display of the size VELKOR_LAYOUT_SCREEN names (the build
// runs it at 1280 x 800 and at 1920 x 1080), with the program folder's configuration set and the language pack as
// it ships: after the start-up, on every tab, on every page of the maintenance view and in the dialogs the window
// opens (the task settings with the ink volume estimate and the layer layouts over it, the print mode editor, the
// print records window, ...), every visible control lies inside its window, none covers another and no label is
// cut (the window layer's layout check walks the windows); the window covers the screen, a message box and each
// dialog open centred on the window they were opened from, and the print records window leaves the position
// displays and the ink cells in sight. With VELKOR_LAYOUT_PICTURES naming a folder, a picture of the screen of
// each dialog is written there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/controls/layout_set_dlg.h"
#include "app/controls/msg_box_dlg.h"
#include "app/controls/print_mode_edit_dlg.h"
#include "app/core/default_print_mode.h"
#include "app/inkdlg/ink_volume_dlg.h"
#include "app/internal/program.h"
#include "app/machine/adjust_page.h"
#include "app/machine/calib_wizard_dlg.h"
#include "app/machine/maint_view.h"
#include "app/machine/testing/maint_sim_fixture.h"
#include "app/mainwin/main_layout.h"
#include "app/mainwin/preview_filter_dlg.h"
#include "app/mainwin/system_menu.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/taskdlg/task_settings_dlg.h"
#include "app/testing/program_under_test.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/testing/xvfb_fixture.h"

namespace {

// The print modes the program folder ships: each name with its fixed pass count (0: the file's lines to a line of
// the heads).
const std::pair<const char*, uint32_t> kShippedModes[] = {
    {"Auto", 0}, {"Pass1", 1}, {"Pass2", 2}, {"Pass4", 4}, {"Pass8", 8}};
// What the print options page says of a RIP job's passes on this printer: heads of 180 lines an inch a pass, the
// OEM pass multiplier 2, and the built-in print mode, whose high resolution keeps the passes a 720 dpi file gets for
// its columns.
constexpr const char* kRipPassWords =
    "RIP 作业的遍数随文件分辨率：180×180 dpi 2 遍，360×360 dpi 4 遍，720×720 dpi 16 遍";
// Words the pages show as they stand, though they are not the program's language: units, the trade's names (a RIP,
// a pass of the carriage), the installation's product name (its settings' title) and the print file format's name
// as the RIP descriptions give it.
const std::vector<std::string> kReadByOthers = {
    "mm", "dpi", "DPI", "Hz", "inch", "mil", "RIP", "PASS", "JQX Printer Control Software", "Velkor Print File"};

class ProgramLayout : public MachineSim
{
  public:
    void SetUp() override
    {
        if (const std::string missing = xvfb_test::CXvfbFixture::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        const char* screen = std::getenv("VELKOR_LAYOUT_SCREEN");
        ASSERT_NE(screen, nullptr) << "the build names the screen's size";
        ASSERT_EQ(std::sscanf(screen, "%dx%d", &width, &height), 2) << screen;
        display.emplace(std::string("program_layout_") + screen);
        std::string why;
        if (!display->StartDisplay(why, width, height)) GTEST_SKIP() << why;
        // The window layer of this process shows its windows there.
        setenv("DISPLAY", display->Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        MachineSim::SetUp();
        if (HasFatalFailure()) return;
        // Nobody answers here: a box the test does not answer returns its default at once.
        ui_test::SetUnansweredBoxesReturn(true);
        (void)MakeProgramUnderTest(*this);
        ASSERT_TRUE(App().ConfigSet().LoadFromFile((std::string(VELKOR_SIMPRINTER) + "/PCS.pcm").c_str()));
        App().Settings().MutableParam().nHeadType = 7;
        ready = true;
    }
    void TearDown() override
    {
        if (ready) MachineSim::TearDown();
        if (display) display->Stop();
    }
    CProgramUnderTest& Program() { return static_cast<CProgramUnderTest&>(App()); }

    // The faults of the window as it is drawn now, each under what was shown; with picture, the screen's picture
    // under that name when pictures are asked for.
    void Look(const std::string& what, CWnd& window, const char* picture = nullptr)
    {
        texts.Clear();
        window.RedrawWindow();
        ui_test::ProcessEvents();
        for (const std::string& fault : ui_test::LayoutFaults(window.GetSafeHwnd()))
            faults.push_back(what + ": " + fault);
        xvfb_test::CScreenPicture screen;
        std::string why;
        EXPECT_TRUE(display->Look(screen, why)) << why;
        const auto colourAt = [&screen](int x, int y) { return screen.ColourRef(x, y); };
        for (const std::string& fault : texts.Faults(window.GetSafeHwnd(), colourAt, kReadByOthers))
            faults.push_back(what + ": " + fault);
        const char* folder = std::getenv("VELKOR_LAYOUT_PICTURES");
        if (!picture || !folder) return;
        const std::string path =
            std::string(folder) + "/" + picture + "_" + std::getenv("VELKOR_LAYOUT_SCREEN") + ".png";
        EXPECT_TRUE(screen.Save(path, why)) << why;
    }
    // The dialog lies centred on the window its owner lies in (within a pixel: odd sizes halve down).
    void ExpectCentredOnOwner(const std::string& what, CWnd& d)
    {
        CWnd* owner = d.GetParent() ? d.GetParent()->GetTopLevelParent() : nullptr;
        ASSERT_NE(owner, nullptr) << what;
        CRect mine, theirs;
        d.GetWindowRect(&mine);
        owner->GetWindowRect(&theirs);
        EXPECT_NEAR(mine.CenterPoint().x, theirs.CenterPoint().x, 1) << what << " at " << mine.left << "," << mine.top;
        EXPECT_NEAR(mine.CenterPoint().y, theirs.CenterPoint().y, 1) << what << " at " << mine.left << "," << mine.top;
    }
    // The next modal dialog is looked at, held against its owner's centre and closed.
    void LookAtNextDialog(const std::string& what, const char* picture = nullptr)
    {
        ui_test::AnswerNextDialog([this, what, picture](CDialog& d) {
            Look(what, d, picture);
            ExpectCentredOnOwner(what, d);
            d.EndDialog(IDCANCEL);
        });
    }
    // A print file of four planes in a folder of the test's own, which the task source reads.
    std::string PrintFile()
    {
        for (const auto& [name, bytes] : DefaultRipDescriptions())
            files.AddBytes("Driver/RIP/" + name, bytes);
        CImgDataSrc::GetRipMan()->EnumAllRiptype(files.RipFolder().c_str());
        source.Init(files.Home().c_str());
        previews.Init(files.Home().c_str());
        App().MachineConfig().SetTaskSource(&source);
        App().MachineConfig().SetPreviewSource(&previews);
        PrintFileLayout layout;
        layout.width = 720;
        layout.height = 72;
        layout.planes = 4;
        layout.bitsPerPixel = 1;
        // 720 dpi along the feed: the print modes' grids do different things to its lines.
        layout.xDpi = 360;
        layout.yDpi = 720;
        const std::string path = files.Path("poster.prt");
        EXPECT_TRUE(WritePrintFile(path, layout, [](int line, int plane, uint8_t* out) {
            std::memset(out, (line * (plane + 1)) & 0xFF, 90);
        }));
        return path;
    }

    int width = 0, height = 0;
    std::optional<xvfb_test::CXvfbFixture> display;
    CTestFolder files;
    CImgDataSrc source, previews;
    bool ready = false;
    std::vector<std::string> faults;
    ui_test::CTextWatch texts;
};

TEST_F(ProgramLayout, EveryControlIsWholeInsideItsWindowAndUncovered)
{
    ASSERT_TRUE(Program().CreateMainDialog());
    CVelkorDlg& dlg = *Program().MainDialog();
    dlg.SetStepsByCaller(TRUE);
    // The service level shows every control of the pages.
    App().RunSettings().SetAccessLevel(2);
    CRect box;
    ui_test::AnswerNextDialog([&](CDialog&) {
        dlg.StartupSteps();
        ui_test::ProcessEvents();
        CRect window;
        dlg.GetWindowRect(&window);
        EXPECT_EQ(window, CRect(0, 0, width, height)) << "the window covers the screen";
        Look("after the start-up", dlg);
        // Every toolbar and move-pad button, the menu button and the print records' button say what they do.
        CToolTipCtrl tips;
        for (UINT id :
             {13001u, 13003u, 13004u, 13005u, 13006u, 13008u, 13010u, 13011u, 13013u, 13014u, 13016u, 13018u}) {
            CWnd* button = dlg.GetDlgItem(int(id));
            ASSERT_NE(button, nullptr) << id;
            EXPECT_FALSE(tips.GetToolText(button).IsEmpty()) << id;
        }
        for (int tab : {1, 2, 0, 3}) {
            dlg.SendMessage(WM_SELECT_PAGE, 0, tab);
            Look("tab " + std::to_string(tab), dlg);
        }
        // The print options page says what pass count a RIP's job prints with before any job: it follows the
        // file's resolution.
        if (CWnd* ripPasses = dlg.MadePage(0) ? dlg.MadePage(0)->GetDlgItem(1234) : nullptr) {
            CString text;
            ripPasses->GetWindowText(text);
            EXPECT_EQ(text.str(), kRipPassWords);
        } else {
            ADD_FAILURE() << "the print options page names no pass count of a RIP's job";
        }
        auto* maint = dynamic_cast<CMaintView*>(dlg.MadePage(3));
        ASSERT_NE(maint, nullptr);
        int page = 0;
        for (tag_MaintTabItem* e = maint->FirstEntry(); e; e = e->pNext, ++page) {
            maint->ActivatePage(e);
            Look("maintenance page " + std::to_string(page), dlg);
        }

        // The calibration wizard, on each of its steps, from the calibration page.
        for (tag_MaintTabItem* e = maint->FirstEntry(); e; e = e->pNext)
            if (e->pPage == &maint->m_AdjustPage) maint->ActivatePage(e);
        maint->m_AdjustPage.SendMessage(WM_COMMAND, MAKEWPARAM(adjust_id::kWizard, BN_CLICKED), 0);
        ui_test::ProcessEvents();
        CCalibWizardDlg* wizard = maint->m_AdjustPage.m_pWizard;
        ASSERT_NE(wizard, nullptr);
        for (int step = 0; step <= 6; ++step) {
            Look("calibration wizard, step " + std::to_string(step), *wizard);
            wizard->SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kNext, BN_CLICKED), 0);
        }
        wizard->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        ui_test::ProcessEvents();

        // The dialogs the window opens.
        ui_test::AnswerNextDialog([&](CDialog& d) {
            Look("message box", d);
            d.GetWindowRect(&box);
            d.EndDialog(IDOK);
        });
        (void)ShowMsgBox("", "打印队列中还有任务，确定要退出程序吗？", MB_OKCANCEL | MB_ICONQUESTION);
        LookAtNextDialog("print mode editor", "print_mode_editor");
        CPrintModeEditDlg modes(App().DataFiles(), App().RunSettings(), App().Profile(), dlg.MadePage(0));
        (void)modes.DoModal();
        LookAtNextDialog("view filter");
        CPreviewFilterDlg filter(&dlg);
        (void)filter.DoModal();
        LookAtNextDialog("usage information");
        dlg.SendMessage(WM_COMMAND, sys_cmd::kUsageInfo, 0);

        // The task settings of a print file, and over them the ink volume estimate and the layer layouts.
        const std::string print = PrintFile();
        // The shipped print modes, "Auto" first.
        for (auto [name, passes] : kShippedModes) {
            tag_PRTMODE_PARAM m;
            InitDefaultPrintMode(m);
            m.nFixedPass = passes;
            m.bHighRes = 0;
            EXPECT_NE(App().DataFiles().PrintModes().Add(m, name), nullptr) << name;
        }
        CTaskSettingsDlg task(TaskDlgOwnersOf(App()), &dlg);
        // (No assertion may end this function early: the window would be left running.)
        const bool loaded = task.LoadFromFile(print);
        EXPECT_TRUE(loaded) << print;
        if (loaded)
            ui_test::AnswerNextDialog([&](CDialog& d) {
                // The modes that print the file line for line are marked in the list; the mode chosen says its print
                // resolution along Y and what it does to the file's lines.
                auto* modeList = static_cast<CComboBox*>(d.GetDlgItem(1008));
                std::vector<std::string> listed;
                for (int i = 0; modeList && i < modeList->GetCount(); ++i) {
                    CString text;
                    modeList->GetLBText(i, text);
                    listed.push_back(text.str());
                }
                // Heads of 180 lines an inch a pass: a file of four of their lines along the feed.
                EXPECT_EQ(listed, (std::vector<std::string>{"Auto-4P（逐行）", "Pass1-1P", "Pass2-2P",
                                                            "Pass4-4P（逐行）", "Pass8-8P（逐行）"}));
                auto gridWords = [&] {
                    CString text;
                    d.GetDlgItemText(1233, text);
                    return text.str();
                };
                EXPECT_EQ(gridWords(), "打印 Y 分辨率 720 dpi：逐行打印");
                if (modeList) {
                    modeList->SetCurSel(2);
                    d.SendMessage(WM_COMMAND, MAKEWPARAM(1008, CBN_SELCHANGE), LPARAM(modeList->GetSafeHwnd()));
                }
                EXPECT_EQ(gridWords(), "打印 Y 分辨率 360 dpi：隔行打印");
                Look("task settings", d, "task_settings");
                // The caption band stays clear: the preview and the name row lie below the frame's work area top.
                CRect work;
                static_cast<CTaskSettingsDlg&>(d).GetWorkArea(&work);
                for (int id : {1057, 1002}) {
                    CRect r;
                    d.GetDlgItem(id)->GetWindowRect(&r);
                    d.ScreenToClient(&r);
                    EXPECT_GE(r.top, work.top) << "task settings control " << id << " covers the caption";
                }
                ExpectCentredOnOwner("task settings", d);
                LookAtNextDialog("ink volume", "ink_volume");
                CInkVolumeDlg ink(App().ConfigSet(), App().MachineConfig(), *task.GetTask(), &d);
                (void)ink.DoModal();
                LookAtNextDialog("layer layouts", "layer_layouts");
                CLayoutSetDlg layouts(App().DataFiles(), App().RunSettings(), App().Profile(), &d);
                (void)layouts.DoModal();
                d.EndDialog(IDCANCEL);
            });
        if (loaded) (void)task.DoModal();
        App().MachineConfig().SetTaskSource(nullptr);
        App().MachineConfig().SetPreviewSource(nullptr);

        // The print records window, docked on the message line, leaves the status band in sight.
        dlg.SendMessage(WM_COMMAND, mainwin::kIdRecords, 0);
        ui_test::ProcessEvents();
        CWnd* records = dlg.PrintRecords() ? dlg.PrintRecords()->RecordsWindow() : nullptr;
        EXPECT_NE(records, nullptr);
        if (!records) records = &dlg;
        Look("print records", *records, "print_records");
        CRect docked;
        records->GetWindowRect(&docked);
        for (int id : {113, 114, 115, 118}) {
            CWnd* shown = dlg.GetDlgItem(id);
            if (!shown || !shown->IsWindowVisible()) continue;
            CRect r, both;
            shown->GetWindowRect(&r);
            EXPECT_FALSE(both.IntersectRect(r, docked)) << "the print records window covers control " << id;
        }
        if (records != &dlg) records->ShowWindow(SW_HIDE);

        dlg.ShutdownSteps();
        ui_test::ProcessEvents();
    });
    (void)Program().RunMainDialog();
    Program().DestroyMainDialog();

    // The message box opens centred on the window (within a pixel: odd sizes halve down).
    EXPECT_NEAR(box.CenterPoint().x, width / 2, 1) << box.left << "," << box.top;
    EXPECT_NEAR(box.CenterPoint().y, height / 2, 1) << box.left << "," << box.top;
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults at " << width << " x " << height << ":\n" << all;
}

} // namespace
