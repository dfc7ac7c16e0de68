/*
 * Hosts the head colour editor in a dialog sized to fit it, with its caption switched in mode 2.
 */
#include "app/machine/internal/head_color_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/controls/digit_edit_dlg.h"
#include "app/machine/chromatic_ctrl.h"
#include "app/machine/internal/grid_paint.h"

IMPLEMENT_DYNAMIC(CHeadColorDlg, CDialog)

BOOL CHeadColorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_Editor.SubclassDlgItem(kEditor, this);
    m_Editor.Setup(m_pRecord, m_nMode);
    if (m_nMode == 2) {
        CString caption;
        caption.LoadString(kYCaption);
        SetWindowText(caption);
    }
    CRect need;
    m_Editor.GetRequiredSize(&need);
    // The dialog gets 8 pixels more width and 80 more height than the editor, leaving room below
    // it for OK.
    SetWindowPos(nullptr, 0, 0, need.Width() + 8, need.Height() + 80, SWP_NOMOVE | SWP_NOZORDER);
    m_Editor.SetWindowPos(nullptr, 0, 0, need.Width(), need.Height(), SWP_NOMOVE | SWP_NOZORDER);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->SetWindowPos(nullptr, need.Width() / 2 - 20, need.Height() + 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CenterWindow();
    m_Editor.Invalidate();
    return TRUE;
}

void CHeadColorDlg::OnOK()
{
    // Any value still in the in-place edit is written to its place first; otherwise the last typed
    // factor would be lost on close.
    m_Editor.CommitEdit();
    CDialog::OnOK();
}
