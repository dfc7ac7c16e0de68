/*
 * Draws the voltage-trim chart: a white background, a dotted grid of 10 temperature columns and 6
 * trim rows with their labels, green axes with arrowheads, then the curves read from the source.
 * Draw recomputes the step sizes from the client size on each call and keeps them for StepX and
 * StepY. OnPaint routes the window's paint to Draw through PaintBuffered, and OnEraseBkgnd returns
 * TRUE, so only Draw paints the background. SetSelected chooses between drawing one curve and
 * drawing every coloured curve.
 */
#include "app/machine/vtrim_chart.h"

#include <algorithm>

#include "app/machine/internal/buffered_paint.h"

// Indexed by a curve's colour index; an index outside 0..7 is drawn in black instead.
const COLORREF kVTrimColours[8] = {RGB(0, 173, 239),   RGB(236, 0, 140),   RGB(255, 242, 0),   RGB(0, 0, 0),
                                   RGB(109, 207, 246), RGB(244, 154, 193), RGB(255, 255, 255), RGB(192, 192, 192)};

BEGIN_MESSAGE_MAP(CVTrimChart, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CVTrimChart::CVTrimChart()
{
    // The 14-pixel font for every label, created once and selected into the DC on each Draw.
    m_font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
}

void CVTrimChart::SetSelected(int curve)
{
    m_nSelected = curve;
    // The chart can be told its selection before it has a window; FALSE skips erasing because Draw
    // fills the whole client.
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CVTrimChart::Draw(CDC& dc, const CRect& client)
{
    const int left = client.left, top = client.top, right = client.right, bottom = client.bottom;
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    // Leaves a 40-pixel label margin on the left and 20 pixels below. Example: 550 x 330 gives
    // (550-50)/10 = 50 and (330-30)/6 = 50.
    m_nStepX = (client.Width() - 50) / 10;
    m_nStepY = (client.Height() - 30) / 6;
    const int sx = m_nStepX, sy = m_nStepY;

    CPen grid;
    grid.CreatePen(PS_DOT, 1, RGB(192, 192, 192));
    CPen* oldPen = dc.SelectObject(&grid);
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    CString text;
    for (int k = 1; k <= 10; ++k) {
        const int x = left + 40 + k * sx;
        dc.MoveTo(x, bottom - 21);
        dc.LineTo(x, bottom - 6 * sy - 20);
        // One column is 5 degrees, so with a step of 50, 25 degrees falls at x = 40 + 5 * 50 =
        // 290.
        text.Format("%d", 5 * k);
        CRect r(x - 16, bottom - 18, x + 16, bottom - 2);
        dc.DrawText(text, &r, DT_CENTER | DT_SINGLELINE);
    }
    for (int k = 1; k <= 6; ++k) {
        const int y = bottom - k * sy - 20;
        dc.MoveTo(left + 41, y);
        dc.LineTo(left + 10 * sx + 40, y);
        // Row k is labelled 50k-150, from -100 at k=1 to 150 at k=6.
        text.Format("%d", 50 * k - 150);
        CRect r(10, y - 8, 39, y + 8);
        dc.DrawText(text, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    CRect low(10, bottom - 28, 39, bottom - 12);
    // The -150 label sits on the horizontal axis, which the row loop starting at 1 does not reach.
    dc.DrawText("-150", -1, &low, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);

    CPen axes;
    axes.CreatePen(PS_SOLID, 2, RGB(0, 255, 0));
    dc.SelectObject(&axes);
    dc.MoveTo(left + 45, top + 7);
    dc.LineTo(left + 40, top + 2);
    dc.LineTo(left + 40, bottom - 20);
    dc.LineTo(right - 1, bottom - 20);
    dc.LineTo(right - 5, bottom - 24);

    dc.SetTextColor(RGB(0, 200, 0));
    dc.TextOut(2, 0, CString("Vtrim"));
    dc.TextOut(right - 40, bottom - 19, CString("Temp."));

    if (m_pSource)
        for (int c = 0; c < kVTrimCurves; ++c) {
            const int colour = m_pSource->CurveColour(c);
            // With a selection, only that curve is drawn, even with a negative colour (then
            // black); with none, curves of negative colour are skipped.
            if (m_nSelected >= 0 ? c != m_nSelected : colour < 0) continue;
            CPen pen;
            pen.CreatePen(PS_SOLID, 1, colour >= 0 && colour < 8 ? kVTrimColours[colour] : RGB(0, 0, 0));
            dc.SelectObject(&pen);
            // Trim 0 lies three rows up: 330 - 150 - 20 = 160. A curve without points runs level
            // from here to the grid's end.
            const int zero = bottom - 3 * sy - 20;
            dc.MoveTo(left + 40, zero);
            int prevY = zero;
            bool first = true;
            for (const tag_VTrimItem& p : m_pSource->CurvePoints(c)) {
                // 64-bit products keep large stored values from overflowing the pixel maths.
                const int x = left + 40 + int(int64_t(sx) * int64_t(p.nTemp) / 5);
                // Example with a step of 50 on a 330-pixel height: trim 100 gives 330 - 250 - 20 =
                // 60.
                const int y = bottom - int((int64_t(p.nTrim) + 150) * sy / 50) - 20;
                // The curve runs level from the vertical axis to its first point.
                if (first) {
                    dc.MoveTo(left + 40, y);
                    dc.LineTo(x, y);
                    first = false;
                } else if (m_pSource->LineMode() == 0) {
                    dc.LineTo(x, prevY);
                    dc.LineTo(x, y);
                } else {
                    dc.LineTo(x, y);
                }
                prevY = y;
            }
            // After the last point the curve runs level to the right end of the grid.
            dc.LineTo(left + 10 * sx + 39, prevY);
            // The local pen is deselected before it is destroyed at the end of the iteration.
            dc.SelectObject(&axes);
        }
    // Restores the DC's own pen and font before the local pens go out of scope.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldFont);
}

void CVTrimChart::OnPaint()
{
    PaintBuffered(*this, [this](CDC& dc, const CRect& client) { Draw(dc, client); });
}
