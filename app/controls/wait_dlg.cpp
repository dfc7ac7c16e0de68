#include "app/controls/wait_dlg.h"

#include <chrono>
#include <cstdio>

#include "app/controls/msg_box_dlg.h"

BEGIN_MESSAGE_MAP(CWaitDlg, CXPDialogEx)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CWaitDlg::CWaitDlg(CMachineOps& machine, const CRunSettings& runSettings, CWnd* parent)
    : CXPDialogEx(kWaitDlgTemplate, parent), m_machine(machine), m_runSettings(runSettings)
{
    m_runner = [&machine](const MachineOpParams& p, int* abort) { return machine.RunOperation(p, abort); };
}

CWaitDlg::~CWaitDlg()
{
    // The window is gone here, so the worker's send fails at once and the join cannot wait on this thread.
    if (m_worker.joinable()) {
        if (!m_state->finished.load()) m_state->SetAbort(1);
        m_worker.join();
    }
}

int CWaitDlg::SetOperation(UINT op, UINT textId)
{
    if (textId) m_strText.LoadString(textId);
    m_params.op = op;
    m_state->running = false;
    return 0;
}

BOOL CWaitDlg::OnInitDialog()
{
    CString caption;
    caption.LoadString(kWaitDlgCaption);
    SetIconText(nullptr, caption, RGB(255, 255, 255));
    CXPDialogEx::OnInitDialog();
    m_state->SetAbort(0);
    if (m_params.op != kOpNone) {
        std::shared_ptr<MachineOpState> state = m_state;
        CMachineOps& machine = m_machine;
        Runner run = m_runner;
        MachineOpParams params = m_params;
        HWND dialog = m_hWnd;
        m_worker = std::thread([state, &machine, run, params, dialog] {
            using namespace std::chrono_literals;
            // Wait for the lock; a close by the operator while waiting ends the wait without running anything.
            bool held = false;
            while (!(held = machine.OperationLock().TryLock()) && !state->Abort())
                std::this_thread::sleep_for(5ms);
            if (held) {
                if (!state->Abort()) {
                    machine.SetOperationRunning(true);
                    state->running = true;
                    state->result = 0;
                    state->ran = true;
                    state->result = run(params, &state->abort);
                    machine.SetOperationRunning(false);
                    state->running = false;
                }
                machine.OperationLock().Unlock();
            }
            state->finished = true;
            TrySendMessage(dialog, WM_CLOSE, 0, 0, nullptr);
            state->done = true;
        });
    }
    SetDlgItemText(kWaitDlgText, m_strText);
    return TRUE;
}

void CWaitDlg::StopWorker()
{
    if (!m_worker.joinable()) return;
    if (!m_state->finished.load()) m_state->SetAbort(1);
    std::shared_ptr<MachineOpState> state = m_state;
    AfxWaitServingSends([state] { return state->done.load(); });
    m_worker.join();
}

void CWaitDlg::JudgeResult()
{
    if (!m_state->ran.load() || m_state->Abort()) return;
    int result = m_state->result.load();
    bool failed = false;
    if (m_params.op != kOpDetect && result == 0) {
        ShowMsgBoxID(m_runSettings, kWaitDlgZeroResultText, MB_OK);
        failed = true;
    }
    if (result < 0) {
        char text[80];
        std::snprintf(text, sizeof text, "Failed to Detect Thickness.ErrorCode=%d", result);
        AfxMessageBox(text);
        failed = true;
    }
    if (failed) m_state->SetAbort(1);
}

void CWaitDlg::OnClose()
{
    if (m_bClosing) return;
    m_bClosing = true;
    // A close before the worker finished is the operator's: cancelled, waited for, never judged. The worker's own
    // close arrives while it waits in its send; it ends right after, and the destructor joins it.
    if (m_worker.joinable() && !m_state->finished.load())
        StopWorker();
    else
        JudgeResult();
    EndDialog(IDCANCEL);
}

void CWaitDlg::OnOK()
{
    if (m_bClosing) return;
    m_bClosing = true;
    if (m_worker.joinable() && !m_state->finished.load()) StopWorker();
    CXPDialogEx::OnOK();
}
