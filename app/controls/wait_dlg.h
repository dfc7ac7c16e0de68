#pragma once
// CWaitDlg: the wait dialog that runs one machine operation on a worker thread under the application's
// machine-operation lock, shows a wait text, lets the operator cancel, and tells its caller through the cancel
// flag whether the operation failed or was cancelled.
//
// The dialog and its worker share one operation state, owned by both, so neither outlives what the other touches:
// the worker reaches the dialog only through its window handle (a send to a window that is gone fails at once).
// Every close by the operator sets the abort flag first; a worker that finds it set once it holds the lock (or
// while it still waits for the lock) never runs its operation; the dialog waits for its worker while serving its
// sends and judges the result only after the worker has finished.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/controls/xp_dialog_ex.h"
#include "app/core/app_dialogs.h"
#include "app/core/machine_ops.h"

class CRunSettings;

constexpr UINT kWaitDlgTemplate = 284;
constexpr UINT kWaitDlgText = 1132;
constexpr UINT kWaitDlgCaption = 51745;
constexpr UINT kWaitDlgZeroResultText = 51787;

// What the dialog and its worker share.
struct MachineOpState
{
    int abort = 0; // the driver's abort flag, read and written through std::atomic_ref
    std::atomic<int> result{0};
    std::atomic<bool> running{false};
    std::atomic<bool> ran{false};      // the operation was run
    std::atomic<bool> finished{false}; // the operation is over and the lock let go; the close is being sent
    std::atomic<bool> done{false};     // the worker has finished with everything it touches
    int Abort() const { return std::atomic_ref<int>(const_cast<int&>(abort)).load(); }
    void SetAbort(int v) { std::atomic_ref<int>(abort).store(v); }
};

class CWaitDlg : public CXPDialogEx
{
  public:
    using Runner = std::function<int(const MachineOpParams&, int* abort)>;

    // Runs the operation on the machine under its operation lock; the message title is the program's.
    CWaitDlg(CMachineOps& machine, const CRunSettings& runSettings, CWnd* parent);
    ~CWaitDlg() override;

    // Loads the wait text (id not 0), stores the operation, clears the running flag. 0.
    int SetOperation(UINT op, UINT textId);
    // Replaces the driver as what runs the operation (tests, and callers with an operation of their own).
    void SetRunner(Runner r) { m_runner = std::move(r); }
    // After DoModal: non-zero when the operation failed or was cancelled.
    int GetCancelFlag() const { return m_state->Abort(); }
    int GetResult() const { return m_state->result.load(); }
    BOOL IsRunning() const { return m_state->running.load(); }
    std::shared_ptr<const MachineOpState> State() const { return m_state; }

    MachineOpParams m_params;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnClose();
    DECLARE_MESSAGE_MAP()

  private:
    // Sets the abort flag when the worker has not finished and waits for it, serving its sends.
    void StopWorker();
    void JudgeResult();

    CMachineOps& m_machine;
    const CRunSettings& m_runSettings;
    std::shared_ptr<MachineOpState> m_state = std::make_shared<MachineOpState>();
    CString m_strText;
    Runner m_runner;
    std::thread m_worker;
    bool m_bClosing = false;
};
