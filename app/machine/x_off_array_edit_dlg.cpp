/*
 * Shows a dialog with one value and eight checkboxes, of which only the first m_nGroups stay
 * visible; DDX moves the value and every check both ways.
 */
#include "app/machine/internal/x_off_array_edit_dlg.h"

BOOL CXOffArrayEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int i = 0; i < 8; ++i)
        if (CWnd* box = GetDlgItem(int(kFirstCheck) + i)) box->ShowWindow(i < m_nGroups ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void CXOffArrayEditDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kValueEdit, m_nValue);
    for (int i = 0; i < 8; ++i)
        DDX_Check(dx, int(kFirstCheck) + i, m_bChecks[i]);
}
