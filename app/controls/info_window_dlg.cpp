/*
 * Sets up the information windows' skinned dialog. It turns the base dialog's close button off
 * before the base initialisation runs, then gives each of the eight frame pieces (four corners and
 * four edges) its picture id.
 */
#include "app/controls/info_window_dlg.h"

BEGIN_MESSAGE_MAP(CInfoWindowDlg, CQVDialogEx)
END_MESSAGE_MAP()

CInfoWindowDlg::CInfoWindowDlg(UINT templateId, CWnd* parent) : CQVDialogEx(templateId, parent) {}

BOOL CInfoWindowDlg::OnInitDialog()
{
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
