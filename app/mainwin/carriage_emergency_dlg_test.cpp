/*
 * Tests the carriage emergency dialog with a resource pack defining its template and two notify
 * statics, and with recording actions in place of the machine. The dialog runs modal while the
 * answering callback drives it through a table of mouse steps. Each step checks the recorded
 * calls, the moving flag, mouse capture and the pressed face colour. It then clicks Cancel and OK.
 */
#include "app/mainwin/internal/carriage_emergency_dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/wait_dlg.h"
#include "app/core/testing/app_fixture.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

class CarEmg : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        pack = std::make_shared<CResourcePack>();
        CDialogTemplate t;
        t.id = kCarEmgTemplate;
        t.cx = 160;
        t.cy = 90;
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        for (UINT id : {kCarEmgUp, kCarEmgDown}) {
            CDlgItemTemplate c;
            c.id = id;
            c.cls = "Static";
            c.style = WS_CHILD | WS_VISIBLE | SS_NOTIFY;
            c.x = id == kCarEmgUp ? 10 : 60;
            c.y = 10;
            c.cx = 40;
            c.cy = 40;
            t.items.push_back(c);
        }
        pack->AddDialog(t);
        // Registered as a module so the dialog's template id resolves from this pack; TearDown
        // removes it after pending events run.
        CResourceChain::Get().AddModule("CarEmgTest", pack, 0);
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("CarEmgTest");
    }
    std::shared_ptr<CResourcePack> pack;
};

// Holding the first button jogs the carriage height up and releasing it stops it; the second jogs down, also
// with the right button; the buttons hold the mouse while pressed; Cancel runs operation 2 and the dialog stays;
// OK ends it.
TEST_F(CarEmg, HoldToJogCancelToZeroOkToEnd)
{
    CCarriageEmergencyDlg dlg(app->Machine(), app->RunSettings(), nullptr);
    std::vector<std::string> calls;
    dlg.SetActions(
        {[&](int direction) { calls.push_back("jog " + std::to_string(direction)); }, [&] { calls.push_back("stop"); },
         [&](UINT op, UINT text) { calls.push_back("wait " + std::to_string(op) + " " + std::to_string(text)); }});
    struct Step
    {
        UINT control;
        UINT msg;
        std::vector<std::string> calls;
        bool moving, captured;
    };
    // Each row gives the button, the mouse message, the calls it must record, then the expected
    // moving flag and capture. A right press jogs without capturing the mouse, and the last
    // release comes with nothing moving, so it records nothing.
    const Step steps[] = {
        {kCarEmgUp, WM_LBUTTONDOWN, {"jog 1"}, true, true},    {kCarEmgUp, WM_LBUTTONUP, {"stop"}, false, false},
        {kCarEmgDown, WM_LBUTTONDOWN, {"jog 0"}, true, true},  {kCarEmgDown, WM_LBUTTONUP, {"stop"}, false, false},
        {kCarEmgDown, WM_RBUTTONDOWN, {"jog 0"}, true, false}, {kCarEmgDown, WM_LBUTTONUP, {"stop"}, false, false},
        {kCarEmgUp, WM_LBUTTONUP, {}, false, false}, // a release without a press stops nothing
    };
    bool stillOpen = false;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << s.control << " msg " << s.msg);
            calls.clear();
            CWnd* b = d.GetDlgItem(int(s.control));
            ui_test::Mouse(*b, s.msg, 10, 10);
            EXPECT_EQ(calls, s.calls);
            EXPECT_EQ(dlg.IsMoving(), s.moving);
            EXPECT_EQ(CWnd::GetCapture() == b, s.captured);
            // The face is green while the left button holds it.
            ui_test::ProcessEvents();
            CBitmap face;
            face.Attach(ui_test::GrabWindow(*b));
            EXPECT_EQ(face.GetPixel(4, 4) == kStaPressedFace, s.msg == WM_LBUTTONDOWN);
        }
        calls.clear();
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_EQ(calls, std::vector<std::string>{"wait 2 51748"});
        // Checked after Cancel and before OK: Cancel must leave the dialog open.
        stillOpen = IsWindow(d.m_hWnd) != FALSE;
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // DoModal returns only once the callback's OK has ended the dialog.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stillOpen);
}

} // namespace
