/*
 * Gives CPrtPauseProcDlg its caption from the language pack in white, and makes the stop button
 * end the dialog with Cancel.
 */
#include "app/mainwin/prt_pause_dlg.h"

#include "platform/ui/resource.h"

BEGIN_MESSAGE_MAP(CPrtPauseProcDlg, CXPDialogEx)
ON_BN_CLICKED(kPrtPauseStop, OnStop)
END_MESSAGE_MAP()

BOOL CPrtPauseProcDlg::OnInitDialog()
{
    SetIconText(nullptr, LoadStringId(kPrtPauseCaption), RGB(255, 255, 255));
    CXPDialogEx::OnInitDialog();
    return TRUE;
}

void CPrtPauseProcDlg::OnStop()
{
    EndDialog(IDCANCEL);
}
