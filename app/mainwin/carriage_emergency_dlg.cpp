/*
 * Jogs the carriage height axis while one of two hold buttons is pressed and stops it on release;
 * Cancel runs the height-to-zero operation in a wait dialog instead of closing. Every machine call
 * goes through m_actions, set in the constructor so a test can replace them. The machine and run
 * settings are captured by reference and must outlive the dialog.
 */
#include "app/mainwin/internal/carriage_emergency_dlg.h"

#include "app/controls/wait_dlg.h"
#include "app/core/machine_ops.h"
#include "platform/ui/resource.h"

BEGIN_MESSAGE_MAP(CCarriageEmergencyDlg, CXPDialogEx)
ON_MESSAGE(WM_STABUTTON, OnHoldButton)
END_MESSAGE_MAP()

CCarriageEmergencyDlg::CCarriageEmergencyDlg(CMachineOps& machine, const CRunSettings& runSettings, CWnd* parent)
    : CXPDialogEx(kCarEmgTemplate, parent)
{
    m_hUp = CResourceChain::Get().LoadIcon(kCarEmgUpIcon);
    m_hDown = CResourceChain::Get().LoadIcon(kCarEmgDownIcon);
    m_actions.jog = [&machine](int direction) { machine.ManualMove(kCarHeightAxis, direction, 0, 0, 0, 0); };
    m_actions.stop = [&machine] { machine.ManualStopMove(0, 0); };
    m_actions.wait = [this, &machine, &runSettings](UINT op, UINT text) {
        CWaitDlg dlg(machine, runSettings, this);
        dlg.SetOperation(op, text);
        dlg.DoModal();
    };
}

BOOL CCarriageEmergencyDlg::OnInitDialog()
{
    CString caption;
    caption.LoadString(kCarEmgCaption);
    SetIconText(nullptr, caption, RGB(255, 255, 255));
    CXPDialogEx::OnInitDialog();
    if (m_btn[0].SubclassDlgItem(kCarEmgUp, this)) m_btn[0].SetIconAndId(m_hUp, 0);
    if (m_btn[1].SubclassDlgItem(kCarEmgDown, this)) m_btn[1].SetIconAndId(m_hDown, 1);
    return TRUE;
}

LRESULT CCarriageEmergencyDlg::OnHoldButton(WPARAM id, LPARAM event)
{
    if (event != kStaReleased) {
        if (id == 0 || id == 1) {
            m_bMoving = TRUE;
            // Button 0 jogs direction 1 and button 1 direction 0. m_bMoving lets a release stop
            // only a jog that this dialog started.
            m_actions.jog(id == 0 ? 1 : 0);
        }
    } else if (m_bMoving) {
        m_bMoving = FALSE;
        m_actions.stop();
    }
    return 0;
}

void CCarriageEmergencyDlg::OnCancel()
{
    // The carriage height to zero; the dialog stays until the operator confirms with OK.
    m_actions.wait(kOpHeightZero, 51748);
}
