/*
 * An information dialog with no close button, framed by eight info frame images set around its
 * edges once it is initialised.
 */
#include "app/controls/g_info_dlg_ex.h"

BEGIN_MESSAGE_MAP(CGInfoDlgEx, CQVDialogEx)
END_MESSAGE_MAP()

CGInfoDlgEx::CGInfoDlgEx(UINT templateId, CWnd* parent) : CQVDialogEx(templateId, parent) {}

BOOL CGInfoDlgEx::OnInitDialog()
{
    // The close button is turned off before the base class initialises the dialog.
    EnableClsBtn(FALSE);
    CQVDialogEx::OnInitDialog();
    SetTopLeftImage(UINT(kInfoFrameTopLeft));
    SetTopMidImage(UINT(kInfoFrameTop));
    SetTopRightImage(UINT(kInfoFrameTopRight));
    SetCenterLeftImage(UINT(kInfoFrameLeft));
    SetCenterRightImage(UINT(kInfoFrameRight));
    SetBottomLeftImage(UINT(kInfoFrameBottomLeft));
    SetBottomMidImage(UINT(kInfoFrameBottom));
    SetBottomRightImage(UINT(kInfoFrameBottomRight));
    return TRUE;
}
