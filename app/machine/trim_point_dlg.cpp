/*
 * Asks for one trim point: a temperature of 0 to 60 and a trim of -127 to 127, both checked when
 * the values are taken back. In edit mode the temperature is shown but locked.
 */
#include "app/machine/internal/trim_point_dlg.h"

#include "app/machine/voltage_trim_page.h"

CTrimPointDlg::CTrimPointDlg(CWnd* parent) : CXPDialogEx(kTCNodeTemplate, parent) {}

BOOL CTrimPointDlg::OnInitDialog()
{
    CString caption;
    caption.LoadString(vtrim::kStrNodeCaption);
    SetIconText(nullptr, caption, RGB(255, 255, 255));
    EnableMoveWnd(TRUE);
    SetBkColor(RGB(232, 234, 236));
    CXPDialogEx::OnInitDialog();
    if (CWnd* temp = GetDlgItem(int(vtrim::kNodeTemp))) temp->EnableWindow(!m_bEditMode);
    return TRUE;
}

void CTrimPointDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    DDX_Text(dx, int(vtrim::kNodeTemp), m_nTemp);
    DDV_MinMaxInt(dx, m_nTemp, 0, 60);
    DDX_Text(dx, int(vtrim::kNodeTrim), m_nTrim);
    DDV_MinMaxInt(dx, m_nTrim, -127, 127);
}
