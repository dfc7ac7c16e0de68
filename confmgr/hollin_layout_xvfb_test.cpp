// The configuration manager as it starts on the shipped sample set, on a real X display of the size
// HOLLIN_LAYOUT_SCREEN names (the build runs it at 1280 x 800 and at 1920 x 1080): the frame lies whole on the
// screen, and in it and in each dialog it opens every visible control lies inside its window, none covers another
// and no label is cut (the window layer's layout check); each dialog opens centred on the frame. With
// VELKOR_LAYOUT_PICTURES naming a folder, a picture of the screen with the frame is written there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "confmgr/internal/hollin_app.h"
#include "confmgr/internal/hollin_view.h"
#include "confmgr/internal/main_frame.h"
#include "confmgr/internal/record_edit_dlg.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/testing/xvfb_fixture.h"

namespace {

// Words the windows show as they stand, though they are not the program's language: units and names of things.
const std::vector<std::string> kNamesAndUnits = {"mm", "dpi", "DPI", "Hz", "Hollin", "PLC"};

class HollinLayout : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (const std::string missing = xvfb_test::CXvfbFixture::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        const char* screen = std::getenv("HOLLIN_LAYOUT_SCREEN");
        ASSERT_NE(screen, nullptr) << "the build names the screen's size";
        ASSERT_EQ(std::sscanf(screen, "%dx%d", &width, &height), 2) << screen;
        display.emplace(std::string("hollin_layout_") + screen);
        std::string why;
        if (!display->StartDisplay(why, width, height)) GTEST_SKIP() << why;
        // The window layer of this process shows its windows there.
        setenv("DISPLAY", display->Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        AfxUiInit();
        ui_test::SetUnansweredBoxesReturn(true);
        ui_test::SetCommandLine({"Hollin", std::string(HOLLIN_SOURCE_DIR) + "/../resources/confmgr/sample.pcm"});
        app = std::make_unique<CHollinApp>();
        ASSERT_TRUE(app->InitInstance());
        ui_test::ProcessEvents();
    }
    void TearDown() override
    {
        if (app) {
            app.reset();
            ui_test::SetCommandLine({});
            ui_test::ProcessEvents();
        }
        if (display) display->Stop();
    }
    CMainFrame& Frame() const { return *static_cast<CMainFrame*>(app->m_pMainWnd); }

    // The faults of the window as it is drawn now, each under what was shown.
    void Look(const std::string& what, CWnd& window)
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
        for (const std::string& fault : texts.Faults(window.GetSafeHwnd(), colourAt, kNamesAndUnits))
            faults.push_back(what + ": " + fault);
    }
    // The next modal dialog is looked at, held against the frame's centre and cancelled.
    void LookAtNextDialog(const std::string& what)
    {
        ui_test::AnswerNextDialog([this, what](CDialog& d) {
            Look(what, d);
            CRect mine, frame;
            d.GetWindowRect(&mine);
            Frame().GetWindowRect(&frame);
            // Within a pixel: odd sizes halve down.
            EXPECT_NEAR(mine.CenterPoint().x, frame.CenterPoint().x, 1) << what << " at " << mine.left;
            EXPECT_NEAR(mine.CenterPoint().y, frame.CenterPoint().y, 1) << what << " at " << mine.top;
            ++dialogs;
            d.EndDialog(IDCANCEL);
        });
    }

    int width = 0, height = 0;
    std::optional<xvfb_test::CXvfbFixture> display;
    std::unique_ptr<CHollinApp> app;
    std::vector<std::string> faults;
    ui_test::CTextWatch texts;
    int dialogs = 0;
};

TEST_F(HollinLayout, TheFrameFitsTheScreenAndEveryDialogIsWholeAndCentred)
{
    CRect frame;
    Frame().GetWindowRect(&frame);
    EXPECT_GE(frame.left, 0);
    EXPECT_GE(frame.top, 0);
    EXPECT_LE(frame.right, width) << "the frame is " << frame.Width() << " wide";
    EXPECT_LE(frame.bottom, height) << "the frame is " << frame.Height() << " high";
    Look("the frame", Frame());
    // With VELKOR_LAYOUT_PICTURES naming a folder, the screen's picture is written there.
    if (const char* folder = std::getenv("VELKOR_LAYOUT_PICTURES")) {
        xvfb_test::CScreenPicture screen;
        std::string why;
        EXPECT_TRUE(display->Look(screen, why) &&
                    screen.Save(std::string(folder) + "/hollin_" + std::getenv("HOLLIN_LAYOUT_SCREEN") + ".png", why))
            << why;
    }
    // The form shows whole, without scrolling.
    CHollinView* view = static_cast<CHollinView*>(Frame().GetActiveView());
    ASSERT_NE(view, nullptr);
    CRect form, client, seen;
    view->GetWindowRect(&form);
    Frame().GetClientRect(&client);
    Frame().ClientToScreen(&client);
    ASSERT_TRUE(seen.IntersectRect(form, client));
    for (UINT id : {1000u, 1087u, 1128u, 1113u}) {
        CRect control;
        view->GetDlgItem(int(id))->GetWindowRect(&control);
        EXPECT_TRUE(control.left >= seen.left && control.top >= seen.top && control.right <= seen.right &&
                    control.bottom <= seen.bottom)
            << id << " is not whole in sight";
    }

    LookAtNextDialog("about");
    app->OnAppAbout();
    LookAtNextDialog("record name");
    EXPECT_TRUE(ui_test::ChooseFrameMenuItem(Frame().m_hWnd, ID_RECORD_RENAME));
    ASSERT_NE(view->m_pCurEditor, nullptr);
    for (const auto& [id, what] :
         {std::pair{1079, "quick set"}, std::pair{1078, "preview"}, std::pair{1080, "calibration file"}}) {
        LookAtNextDialog(what);
        view->m_pCurEditor->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    LookAtNextDialog("head of a split");
    view->m_pCurEditor->MoveHead(0);
    ui_test::ProcessEvents();
    EXPECT_EQ(dialogs, 6);

    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults at " << width << " x " << height << ":\n" << all;
}

} // namespace
