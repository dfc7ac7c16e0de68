#pragma once
// The ink volume chart: the bars of the grey levels and the ink of each plane of a task, with the total volume.
#include "app/imagework/ink_estimate.h"
#include "common/task_records.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

class CImgDataSrc;

// The program's background colour, behind the chart.
constexpr COLORREF kInkChartBackground = RGB(255, 255, 255);
// The word before the chart's total volume.
constexpr UINT kInkChartTotalText = 62702;

class CInkChart : public CStatic
{
  public:
    CInkChart();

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
