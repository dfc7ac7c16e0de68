/*
 * Gives CXPDialogEx the skinned frame of CQVDialogEx. After the base initialises the dialog,
 * OnInitDialog assigns the eight edge and corner pictures named by kXPFrame*. The data exchange
 * and the message map add nothing to the base.
 */
#include "app/controls/xp_dialog_ex.h"

BEGIN_MESSAGE_MAP(CXPDialogEx, CQVDialogEx)
END_MESSAGE_MAP()

CXPDialogEx::CXPDialogEx(UINT templateId, CWnd* parent) : CQVDialogEx(templateId, parent) {}

void CXPDialogEx::DoDataExchange(CDataExchange* dx)
{
    CQVDialogEx::DoDataExchange(dx);
}

BOOL CXPDialogEx::OnInitDialog()
{
    // The base runs first. Its result is ignored, and TRUE lets the framework put the focus on the
    // first control.
    CQVDialogEx::OnInitDialog();
    SetTopLeftImage(UINT(kXPFrameTopLeft));
    SetTopMidImage(UINT(kXPFrameTop));
    SetTopRightImage(UINT(kXPFrameTopRight));
    SetCenterLeftImage(UINT(kXPFrameLeft));
    SetCenterRightImage(UINT(kXPFrameRight));
    SetBottomLeftImage(UINT(kXPFrameBottomLeft));
    SetBottomMidImage(UINT(kXPFrameBottom));
    SetBottomRightImage(UINT(kXPFrameBottomRight));
    return TRUE;
}
