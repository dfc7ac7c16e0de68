#pragma once
// CVTrimChart: the voltage-trim curves over the temperature (0..50 degrees on the horizontal axis, -150..150 trim
// on the vertical), each curve in its colour, in steps or straight segments. It reads the curves at each paint
// from a source its owner hands it.
#include <vector>

#include "app/machine/vtrim_curve_source.h"
#include "app/machine/vtrim_file.h"
#include "platform/ui/controls.h"

constexpr int kVTrimCurves = 256;
// The default colours of the curves, by colour index.
extern const COLORREF kVTrimColours[8];

class CVTrimChart : public CStatic
{
  public:
    CVTrimChart();
    void SetSource(const CVTrimCurveSource* source) { m_pSource = source; }
    // The curve to draw (-1: all); repaints.
    void SetSelected(int curve);
    int Selected() const { return m_nSelected; }
    int StepX() const { return m_nStepX; }
    int StepY() const { return m_nStepY; }

    // Paints the chart of a client size into dc (the window's paint uses it).
    void Draw(CDC& dc, const CRect& client);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    const CVTrimCurveSource* m_pSource = nullptr;
    int m_nSelected = -1;
    int m_nStepX = 10, m_nStepY = 10;
    CFont m_font;
};
