// The print pause dialog on the language pack as it ships: its caption in white, OK going on and the stop button
// ending it with Cancel.
#include "app/mainwin/print_pause_dlg.h"

#include <gtest/gtest.h>

#include "app/controls/testing/shipped_pack.h"
#include "platform/ui/testing/uitest.h"

namespace {

TEST(PrintPauseDlg, GoesOnWithOkAndStopsWithItsButton)
{
    AfxUiInit();
    UseShippedPackAs("PrtPauseTest");
    struct Case
    {
        UINT button;
        INT_PTR result;
    };
    for (const Case& c : {Case{IDOK, IDOK}, Case{kPrtPauseStop, IDCANCEL}}) {
        SCOPED_TRACE(c.button);
        CPrintPauseDlg dlg;
        int whiteInCaption = 0;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            CBitmap shot;
            shot.Attach(ui_test::GrabWindow(d.m_hWnd));
            CRect rc;
            d.GetClientRect(&rc);
            whiteInCaption = ui_test::CountPixels(shot, CRect(0, 0, rc.Width(), 25), RGB(255, 255, 255));
            d.SendMessage(WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_GT(whiteInCaption, 0) << "the caption's text in white on the frame's band";
    }
    CResourceChain::Get().RemoveModule("PrtPauseTest");
}

} // namespace
