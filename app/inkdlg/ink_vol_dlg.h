#pragma once
// The ink volume estimate of a task: CInkChartCtl, the bar chart of the grey levels and the ink of each plane,
// and CInkVolDialog, which shows it from the cache beside the print file or counts the file on a worker thread.
//
// The dialog and its worker share one state, owned by both: the worker writes only there and reaches the dialog
// only by posted messages, stops reading as soon as the stop flag is set, and the dialog joins it (serving sends
// while it waits) before it goes.
#include "app/core/config_set.h"
#include "app/imagework/ink_estimate.h"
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
// The program's background colour, behind the chart.
constexpr COLORREF kInkChartBackground = RGB(255, 255, 255);
// The word before the chart's total volume.
constexpr UINT kInkChartTotalText = 62702;

class CInkChartCtl : public CStatic
{
  public:
    CInkChartCtl();

    // Keeps the task and takes the plane count and bars per plane of its file (entry 0), opened on source and
    // closed again; with colours, plane i below the plane count gets colours[planeChannels[i]], the others the
    // background. No task, or a file that does not open: nothing is shown.
    void SetTask(const tag_PRINT_TASKITEM* task, const COLORREF* colours, CImgDataSrc* source,
                 const uint32_t* planeChannels);
    void SetEstimate(const InkEstimate& estimate) { m_estimate = estimate; }
    const InkEstimate& Estimate() const { return m_estimate; }

    bool IsValid() const { return m_bValid; }
    int Planes() const { return m_nPlanes; }
    int BarsPerPlane() const { return m_nBarsPerPlane; }
    int TotalBars() const { return m_nPlanes * m_nBarsPerPlane; }
    COLORREF PlaneColour(int p) const { return m_colours[p]; }
    // Bars per plane of a bit depth: 1 at 1 bit, 3 at 2, 7 at 4, else 1.
    static int BarsOf(int bitsPerPixel);

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    const tag_PRINT_TASKITEM* m_pTask = nullptr;
    bool m_bValid = false;
    int m_nPlanes = 0;
    int m_nBarsPerPlane = 1;
    COLORREF m_colours[kInkPlanes];
    InkEstimate m_estimate;
    CFont m_font;
};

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

class CInkVolDialog : public CDialog
{
  public:
    // The planes' colours from the configuration set's head record; the file read through the program's task
    // source.
    CInkVolDialog(CConfigSet& configSet, const CMachineConfig& machineConfig, const tag_PRINT_TASKITEM& task,
                  CWnd* parent = nullptr);
    ~CInkVolDialog() override;

    BOOL OnInitDialog() override;
    bool IsRunning() const { return m_bStarted && !m_state->done.load(); }
    bool WorkerStarted() const { return m_bStarted; }
    std::shared_ptr<const InkVolState> State() const { return m_state; }
    CInkChartCtl& Chart() { return m_chart; }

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
    CInkChartCtl m_chart;
    std::shared_ptr<InkVolState> m_state = std::make_shared<InkVolState>();
    CThread m_worker;
    bool m_bStarted = false;
};
