/*
 * Paints a bar chart of grey-level fractions and ink volumes per plane, and runs the dialog that
 * fills it. OnInitDialog gives the chart its task and plane colours, then either loads a cached
 * estimate or starts a worker that opens the print file through the machine's task source, counts
 * its ink levels and posts progress and an end message. OnWorkerDone joins the worker, caches a
 * complete result and hands it to the chart for repainting. StopWorker, reached from OnDestroy and
 * the destructor, raises the stop flag and waits for the worker.
 */
#include "app/inkdlg/ink_vol_dlg.h"

#include "app/core/machine_config.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/ui/readable.h"
#include "platform/ui/resource.h"

#include <algorithm>
#include <cstdio>

// ---- The chart.

BEGIN_MESSAGE_MAP(CInkChartCtl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CInkChartCtl::CInkChartCtl()
{
    std::fill(std::begin(m_colours), std::end(m_colours), COLORREF(0x808080));
    m_font.CreateFont(14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
}

int CInkChartCtl::BarsOf(int bitsPerPixel)
{
    return bitsPerPixel == 2 ? 3 : bitsPerPixel == 4 ? 7 : 1;
}

void CInkChartCtl::SetTask(const tag_PRINT_TASKITEM* task, const COLORREF* colours, CImgDataSrc* source,
                           const uint32_t* planeChannels)
{
    m_pTask = task;
    m_bValid = false;
    // On failure m_bValid stays false, so OnPaint draws nothing, and the plane and bar counts keep
    // their earlier values.
    if (!task || !source || !source->OpenImg(task->Images[0].szPath, image_mode::kPrintFile)) return;
    const tag_PRT_IMAGE_INFO& info = *source->GetImageInfo();
    // Clamping keeps every plane index below kInkPlanes, the size of m_colours, when painting.
    m_nPlanes = std::clamp(info.nPlanes, 0, kInkPlanes);
    m_nBarsPerPlane = BarsOf(info.nBitsPerPixel);
    m_bValid = true;
    if (colours)
        for (int p = 0; p < kInkPlanes; ++p) {
            const uint32_t channel = planeChannels ? planeChannels[p] : uint32_t(p);
            m_colours[p] = p < m_nPlanes && channel < uint32_t(kInkPlanes) ? colours[channel] : kInkChartBackground;
        }
    // The dialog's worker later opens the same source object, so the file is not left open here.
    source->Close();
}

void CInkChartCtl::OnPaint()
{
    CPaintDC dc(this);
    if (!m_pTask || !m_bValid) return;
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    dc.FillSolidRect(&rc, kInkChartBackground);
    const int total = TotalBars();
    if (total <= 0) return;
    // With h = 200, area is 124: a 50% bar rises 62 pixels, from y = 140 up to y = 78.
    const int area = h - 76;
    // Eight pixels of margin are left; with w = 408 and 2 planes of 3 bars, each bar slot is 400 /
    // 6 = 66 pixels.
    const int width = (w - 8) / total;
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    CBrush black(RGB(0, 0, 0));
    char text[64];
    float totalVolume = 0;
    for (int p = 0; p < m_nPlanes; ++p)
        totalVolume += m_estimate.fVolume[p];
    for (int i = 0; i < total; ++i) {
        const int plane = i / m_nBarsPerPlane, level = i % m_nBarsPerPlane + 1;
        COLORREF colour = m_colours[plane];
        // A bar in the background colour would vanish; with a white background 0xFFFFFF - 0xFFFFFF
        // gives 0, so it is drawn black.
        if (colour == kInkChartBackground) colour = 0xFFFFFF - kInkChartBackground;
        // Bar i of a plane shows level i + 1, so level 0 is never charted; levels at or past
        // kInkLevels read as 0.
        const float fraction = level < kInkLevels ? m_estimate.fFraction[plane][level] : 0.0f;
        const int x = i * width;
        // The figures in a shade of the ink that reads on the ground; the bar shows the ink itself.
        dc.SetTextColor(ReadableOn(colour, kInkChartBackground));
        CRect box(x + 4, h - 60, x + width + 1, h - 40);
        dc.FrameRect(&box, &black);
        const int top = h - 60 - int(fraction * float(area));
        dc.FillSolidRect(CRect(x + 4, top, x + width + 1, h - 60), colour);
        std::snprintf(text, sizeof text, "%dL", level);
        CRect levelText(x + 4, 1, x + width + 1, 20);
        dc.DrawText(text, -1, &levelText, DT_CENTER | DT_SINGLELINE);
        std::snprintf(text, sizeof text, "%0.1f%%", double(fraction) * 100.0);
        dc.DrawText(text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (level == 1) {
            CRect volume(x + 4, h - 40, x + width * m_nBarsPerPlane + 1, h - 20);
            dc.FrameRect(&volume, &black);
            std::snprintf(text, sizeof text, "%0.2fml", double(m_estimate.fVolume[plane]) / 1000.0);
            dc.DrawText(text, -1, &volume, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    dc.SetTextColor(RGB(0, 0, 0));
    std::snprintf(text, sizeof text, "%s%0.1fml", LoadStringId(kInkChartTotalText).GetString(),
                  double(totalVolume) / 1000.0);
    CRect bottom(0, h - 20, w, h);
    dc.DrawText(text, -1, &bottom, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(oldFont);
}

// ---- The dialog.

BEGIN_MESSAGE_MAP(CInkVolDialog, CDialog)
ON_MESSAGE(WM_INK_VOL_DONE, OnWorkerDone)
ON_MESSAGE(WM_INK_VOL_PROGRESS, OnWorkerProgress)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CInkVolDialog::CInkVolDialog(CConfigSet& configSet, const CMachineConfig& machineConfig, const tag_PRINT_TASKITEM& task,
                             CWnd* parent)
    : CDialog(kInkVolTemplate, parent), m_configSet(configSet), m_machineConfig(machineConfig), m_task(task)
{
}

CInkVolDialog::~CInkVolDialog()
{
    StopWorker();
}

BOOL CInkVolDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_progress.SubclassDlgItem(kInkVolProgress, this);
    m_chart.SubclassDlgItem(kInkVolChart, this);
    CImgDataSrc* source = m_machineConfig.TaskSource();
    const tag_PrintHeadOpt* record = m_configSet.GetCurHeadOpt();
    m_chart.SetTask(&m_task, record ? record->dwColourRGB : nullptr, source, m_machineConfig.SlotMap());
    m_progress.SetRange(0, 100);
    m_progress.SetStep(1);
    m_progress.SetPos(0);

    const std::string path = m_task.Images[0].szPath;
    InkEstimate cached;
    // A readable cache skips the count: no worker starts, so IsRunning stays false and the
    // progress bar stays at 0.
    if (ReadInkCache(InkCachePath(path), cached)) {
        m_chart.SetEstimate(cached);
        m_chart.Invalidate();
        return TRUE;
    }
    std::shared_ptr<InkVolState> state = m_state;
    const HWND dialog = m_hWnd;
    m_bStarted = m_worker.Start([state, source, path, dialog](CThread&) {
        if (source && source->OpenImg(path.c_str(), image_mode::kPrintFile)) {
            state->opened = true;
            CSourceLines lines(*source);
            // -1 matches no progress value, so the first one is posted; repeated values are
            // dropped.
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
        // done is set only after the end message is posted, so OnWorkerDone joins the thread
        // rather than trusting done.
        state->done = true;
    });
    return TRUE;
}

LRESULT CInkVolDialog::OnWorkerProgress(WPARAM value, LPARAM)
{
    m_progress.SetPos(int(value));
    return 0;
}

LRESULT CInkVolDialog::OnWorkerDone(WPARAM, LPARAM)
{
    m_worker.Join();
    // Only a full run on an opened file is cached and shown; a stopped or failed count leaves the
    // chart as it was.
    if (m_state->opened && m_state->result == InkRunResult::Done) {
        (void)WriteInkCache(InkCachePath(m_task.Images[0].szPath), m_state->estimate);
        m_chart.SetEstimate(m_state->estimate);
        m_chart.Invalidate();
    }
    return 0;
}

void CInkVolDialog::StopWorker()
{
    if (!m_bStarted) return;
    // The flag is raised first so the count and the estimate, which are given it, end early
    // instead of reading the whole file.
    m_state->stop = true;
    std::shared_ptr<InkVolState> state = m_state;
    AfxWaitServingSends([state] { return state->done.load(); });
    m_worker.Join();
}

void CInkVolDialog::OnDestroy()
{
    StopWorker();
    CDialog::OnDestroy();
}
