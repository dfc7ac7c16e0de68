/*
 * Shows a modal wait dialog whose one-second timer counts seconds and cycles dots, and ends with
 * IDOK once a type-1 machine reports its work ready. OnTimer advances m_nCounter and invalidates
 * the window, and OnPaint draws both texts from that counter.
 */
#include "app/mainwin/internal/work_ready_dlg.h"

#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/formats/error_texts.h"

BEGIN_MESSAGE_MAP(CWorkReadyDlg, CXPDialogEx)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_PAINT()
END_MESSAGE_MAP()

CWorkReadyDlg::CWorkReadyDlg(CMachineOps& machine, const CMachineConfig& machineConfig, CWnd* parent)
    : CXPDialogEx(kWorkReadyTemplate, parent), m_machineConfig(machineConfig)
{
    // Captures the machine by reference, so the machine must outlive the dialog; SetReadyInput can
    // replace this check.
    m_ready = [&machine] { return machine.IsWorkReady(); };
}

BOOL CWorkReadyDlg::OnInitDialog()
{
    CString caption;
    caption.LoadString(kWorkReadyCaption);
    SetIconText(nullptr, caption, RGB(255, 255, 255));
    EnableMoveWnd(TRUE);
    CXPDialogEx::OnInitDialog();
    SetBkColor(kWorkReadyBody);
    SetTimer(kWorkReadyTimer, 1000, nullptr);
    return TRUE;
}

CString CWorkReadyDlg::WaitText() const
{
    CString text;
    text.LoadString(kWorkReadyWaitText);
    // The dot count cycles from 0 to 6: counter 7 shows no dots and counter 9 shows two.
    for (int i = 0; i < m_nCounter % 7; ++i)
        text += ".";
    return text + "        ";
}

CString CWorkReadyDlg::CountText() const
{
    return CString(FormatIdWithNumber(kWorkReadyCountText, m_nCounter).c_str());
}

void CWorkReadyDlg::OnTimer(UINT_PTR id)
{
    if (id != kWorkReadyTimer) {
        CXPDialogEx::OnTimer(id);
        return;
    }
    ++m_nCounter;
    // The counter is raised before the check, so ending on the third tick leaves it at 3; other
    // machine types never call m_ready.
    if (m_machineConfig.MachineType() == 1 && m_ready()) {
        KillTimer(kWorkReadyTimer); // no tick after the end
        EndDialog(IDOK);
        return;
    }
    Invalidate();
}

void CWorkReadyDlg::OnDestroy()
{
    KillTimer(kWorkReadyTimer);
    CXPDialogEx::OnDestroy();
}

void CWorkReadyDlg::OnPaint()
{
    CPaintDC dc(this);
    DrawDialog(dc);
    CFont* old = dc.SelectObject(GetFont());
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kWorkReadyBody);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(20, 50, WaitText());
    dc.TextOut(20, 80, CountText());
    dc.SelectObject(old);
}
