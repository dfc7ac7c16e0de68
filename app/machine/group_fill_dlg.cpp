/*
 * Dialog that takes one value and a check for each of up to eight groups.
 */
#include "app/machine/internal/group_fill_dlg.h"

BOOL CGroupFillDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Only the first m_nGroups boxes are shown; the rest stay hidden but are still exchanged.
    for (int i = 0; i < 8; ++i)
        if (CWnd* box = GetDlgItem(int(kFirstCheck) + i)) box->ShowWindow(i < m_nGroups ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void CGroupFillDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kValueEdit, m_nValue);
    for (int i = 0; i < 8; ++i)
        DDX_Check(dx, int(kFirstCheck) + i, m_bChecks[i]);
}
