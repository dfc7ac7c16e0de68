/*
 * Runs the number dialog against a template registered for the test, answering it from inside its
 * modal loop.
 */
#include "app/controls/digit_edit_dlg.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

// The value goes into the edit and comes back from it on OK; text that is no number is refused with the
// framework's message and the dialog stays.
TEST(DigitEdit, ExchangesItsValue)
{
    AfxUiInit();
    auto pack = std::make_shared<CResourcePack>();
    CDialogTemplate t;
    t.id = kDigitEditTemplate;
    t.cx = 120;
    t.cy = 50;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    CDlgItemTemplate edit;
    edit.id = kDigitEditValue;
    edit.cls = "Edit";
    edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    edit.x = 5;
    edit.y = 5;
    edit.cx = 60;
    edit.cy = 12;
    t.items.push_back(edit);
    pack->AddDialog(t);
    // Registers the template under a module name that is removed at the end, so that DoModal finds
    // kDigitEditTemplate.
    CResourceChain::Get().AddModule("DigitEditTest", pack, 0);
    // Takes any boxes already pending, so the count checked below holds only this test's boxes.
    ui_test::TakeMessageBoxes();

    CDigitalEditDlg dlg;
    dlg.m_fValue = 2.5f;
    CString shown;
    bool stayed = false;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        d.GetDlgItemText(kDigitEditValue, shown);
        d.SetDlgItemText(kDigitEditValue, "abc");
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // After the refused OK, the window must still exist; the dialog did not close on invalid
        // text.
        stayed = IsWindow(d.m_hWnd) != FALSE;
        d.SetDlgItemText(kDigitEditValue, "12.75");
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The shown text is parsed back to a float, so the check does not depend on how the value was
    // formatted.
    EXPECT_EQ(std::stof(shown.GetString()), 2.5f);
    EXPECT_TRUE(stayed);
    // Exactly one message box: the framework's refusal of "abc".
    EXPECT_EQ(ui_test::TakeMessageBoxes().size(), 1u);
    EXPECT_EQ(dlg.m_fValue, 12.75f);
    CResourceChain::Get().RemoveModule("DigitEditTest");
    ui_test::ProcessEvents();
}

} // namespace
