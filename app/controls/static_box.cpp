/*
 * Paints the state indicator. SetState stores the state and an optional text, then invalidates the
 * box. OnPaint fills the client area top to bottom with strips whose height, level and colour
 * follow from the client height, then draws the text centred over them.
 */
#include "app/controls/static_box.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CStaticBox, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

int CStaticBox::StripHeight(int h)
{
    // Boxes lower than 120 pixels get one-pixel strips.
    return std::max(h / 60, 1);
}

int CStaticBox::LevelStep(int h)
{
    // A height of 0 or less returns 1 and never divides by it.
    return h > 0 ? std::max(60 / h, 1) : 1;
}

COLORREF CStaticBox::StripColour(int state, int level)
{
    const int l = level & 0xFF;
    // Masking keeps the value in 0..255. Level 30, for example, gives (30 - 36) & 0xFF = 250.
    const int a = (level - 36) & 0xFF;
    if (state == 0) return RGB(l, a, l);
    if (state == 1) return RGB(a, l, l);
    return RGB(a, a, 0);
}

void CStaticBox::SetState(int state, UINT textId, BOOL redraw)
{
    m_nState = state;
    if (textId) m_strText.LoadString(textId);
    if (redraw && GetSafeHwnd() && IsWindowVisible()) Invalidate();
}

void CStaticBox::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    const int strip = StripHeight(rc.Height()), step = LevelStep(rc.Height());
    int level = 0;
    for (int y = rc.top; y < rc.bottom; y += strip) {
        level += level < 31 ? step : -step;
        m_crLast = StripColour(m_nState, level);
        // The bottom is clamped so a height that is not a multiple of the strip height ends with a
        // shorter strip.
        dc.FillSolidRect(CRect(rc.left, y, rc.right, std::min<int>(y + strip, rc.bottom)), m_crLast);
    }
    CString text = m_strText;
    // A text loaded by SetState takes precedence; otherwise the window's own text is drawn.
    if (text.IsEmpty()) GetWindowText(text);
    if (CWnd* parent = GetParent()) dc.SelectObject(parent->GetFont());
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(text, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
