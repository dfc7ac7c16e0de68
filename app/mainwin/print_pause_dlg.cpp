/*
 * Gives the pause dialog its caption from the language pack in white, and makes its stop button
 * end it with Cancel.
 */
#include "app/mainwin/print_pause_dlg.h"

#include "platform/ui/resource.h"

BEGIN_MESSAGE_MAP(CPrintPauseDlg, CXPDialogEx)
ON_BN_CLICKED(kPrtPauseStop, OnStop)
END_MESSAGE_MAP()

BOOL CPrintPauseDlg::OnInitDialog()
{
    SetIconText(nullptr, LoadStringId(kPrtPauseCaption), RGB(255, 255, 255));
    CXPDialogEx::OnInitDialog();
    return TRUE;
}

void CPrintPauseDlg::OnStop()
{
    EndDialog(IDCANCEL);
}
