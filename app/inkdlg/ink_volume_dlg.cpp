/*
 * Runs the ink volume dialog: OnInitDialog hands the task and head colours to the chart, then
 * shows a cached estimate or starts a worker that counts the print file through the machine's task
 * source and posts progress and an end message. OnWorkerDone joins the worker, caches and shows a
 * complete result, and StopWorker, called from OnDestroy and the destructor, raises the stop flag
 * and waits for the worker.
 */
#include "app/inkdlg/ink_volume_dlg.h"

#include "app/core/machine_config.h"
#include "app/imagework/source_lines.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/ui/readable.h"
#include "platform/ui/resource.h"

#include <algorithm>
#include <cstdio>

// ---- The dialog.

BEGIN_MESSAGE_MAP(CInkVolumeDlg, CDialog)
ON_MESSAGE(WM_INK_VOL_DONE, OnWorkerDone)
ON_MESSAGE(WM_INK_VOL_PROGRESS, OnWorkerProgress)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CInkVolumeDlg::CInkVolumeDlg(CConfigSet& configSet, const CMachineConfig& machineConfig, const tag_PRINT_TASKITEM& task,
                             CWnd* parent)
    : CDialog(kInkVolTemplate, parent), m_configSet(configSet), m_machineConfig(machineConfig), m_task(task)
{
}

CInkVolumeDlg::~CInkVolumeDlg()
{
    StopWorker();
}

BOOL CInkVolumeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_progress.SubclassDlgItem(kInkVolProgress, this);
    m_chart.SubclassDlgItem(kInkVolChart, this);
    CImgDataSrc* source = m_machineConfig.TaskSource();
    const tag_PrintHeadOpt* record = m_configSet.GetCurHeadOpt();
    // The same task source is passed to the chart and to the worker below; a missing head record
    // passes no colours.
    m_chart.SetTask(&m_task, record ? record->dwColourRGB : nullptr, source, m_machineConfig.SlotMap());
    m_progress.SetRange(0, 100);
    m_progress.SetStep(1);
    m_progress.SetPos(0);

    const std::string path = m_task.Images[0].szPath;
    InkEstimate cached;
    if (ReadInkCache(InkCachePath(path), cached)) {
        m_chart.SetEstimate(cached);
        m_chart.Invalidate();
        return TRUE;
    }
    std::shared_ptr<InkVolState> state = m_state;
    const HWND dialog = m_hWnd;
    // m_bStarted is only set on this path, so with a cached estimate StopWorker does nothing.
    m_bStarted = m_worker.Start([state, source, path, dialog](CThread&) {
        if (source && source->OpenImg(path.c_str(), image_mode::kPrintFile)) {
            state->opened = true;
            CSourceLines lines(*source);
            int shown = -1;
            state->result = CountInkLevels(lines, state->census, &state->stop, [&](int value) {
                if (value == shown) return;
                shown = value;
                ::PostMessage(dialog, WM_INK_VOL_PROGRESS, WPARAM(value), 0);
            });
            state->estimate = InkEstimateOf(state->census, &state->stop);
            source->Close();
        }
        ::PostMessage(dialog, WM_INK_VOL_DONE, 0, 0);
        // done follows the end post, so OnWorkerDone joins the thread before reading the state.
        state->done = true;
    });
    return TRUE;
}

LRESULT CInkVolumeDlg::OnWorkerProgress(WPARAM value, LPARAM)
{
    m_progress.SetPos(int(value));
    return 0;
}

LRESULT CInkVolumeDlg::OnWorkerDone(WPARAM, LPARAM)
{
    m_worker.Join();
    if (m_state->opened && m_state->result == InkRunResult::Done) {
        (void)WriteInkCache(InkCachePath(m_task.Images[0].szPath), m_state->estimate);
        m_chart.SetEstimate(m_state->estimate);
        m_chart.Invalidate();
    }
    return 0;
}

void CInkVolumeDlg::StopWorker()
{
    if (!m_bStarted) return;
    // Setting stop before waiting lets the count and the estimate, which are given the flag, end
    // early.
    m_state->stop = true;
    std::shared_ptr<InkVolState> state = m_state;
    AfxWaitServingSends([state] { return state->done.load(); });
    m_worker.Join();
}

void CInkVolumeDlg::OnDestroy()
{
    StopWorker();
    CDialog::OnDestroy();
}
