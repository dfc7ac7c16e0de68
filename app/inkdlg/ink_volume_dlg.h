#pragma once
// The ink volume estimate of a task: CInkVolumeDlg shows the chart (CInkChart) from the cache beside the print
// file or counts the file on a worker thread.
//
// The dialog and its worker share one state, owned by both: the worker writes only there and reaches the dialog
// only by posted messages, stops reading as soon as the stop flag is set, and the dialog joins it (serving sends
// while it waits) before it goes.
#include "app/core/config_set.h"
#include "app/imagework/ink_estimate.h"
#include "app/inkdlg/ink_chart.h"
#include "common/task_records.h"
#include "platform/kernel/thread.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

#include <atomic>
#include <memory>

class CMachineConfig;
class CImgDataSrc;

constexpr UINT kInkVolTemplate = 193;
constexpr UINT kInkVolProgress = 1132;
constexpr UINT kInkVolChart = 1134;
// Posted by the worker at its end.
constexpr UINT WM_INK_VOL_DONE = WM_USER + 1394;
// Posted by the worker when its progress changes: wParam the value.
constexpr UINT WM_INK_VOL_PROGRESS = WM_USER + 1395;

// What the dialog and its worker share.
struct InkVolState
{
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false}; // the worker touches nothing any more
    bool opened = false;           // written by the worker before its end message
    InkRunResult result = InkRunResult::Stopped;
    InkCensus census;
    InkEstimate estimate;
};

class CInkVolumeDlg : public CDialog
{
  public:
    // The planes' colours from the configuration set's head record; the file read through the program's task
    // source.
    CInkVolumeDlg(CConfigSet& configSet, const CMachineConfig& machineConfig, const tag_PRINT_TASKITEM& task,
                  CWnd* parent = nullptr);
    ~CInkVolumeDlg() override;

    BOOL OnInitDialog() override;
    bool IsRunning() const { return m_bStarted && !m_state->done.load(); }
    bool WorkerStarted() const { return m_bStarted; }
    std::shared_ptr<const InkVolState> State() const { return m_state; }
    CInkChart& Chart() { return m_chart; }

    LRESULT OnWorkerDone(WPARAM, LPARAM);
    LRESULT OnWorkerProgress(WPARAM value, LPARAM);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    void StopWorker();

    CConfigSet& m_configSet;
    const CMachineConfig& m_machineConfig;
    const tag_PRINT_TASKITEM& m_task;
    CProgressCtrl m_progress;
    CInkChart m_chart;
    std::shared_ptr<InkVolState> m_state = std::make_shared<InkVolState>();
    CThread m_worker;
    bool m_bStarted = false;
};
