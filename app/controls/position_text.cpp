/*
 * Static control that keeps its shown and previous text; a changed text is stored and repainted,
 * transparent, in the parent's font and the given colour.
 */
#include "app/controls/position_text.h"

BEGIN_MESSAGE_MAP(CPositionText, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPositionText::CPositionText() : m_strText("--"), m_strPrev("--") {}

void CPositionText::SetPosText(LPCTSTR text, COLORREF colour)
{
    const char* t = text ? text : "";
    if (m_strText == t) return;
    m_strPrev = m_strText;
    m_strText = t;
    m_crText = colour;
    // Before the window exists the change is only stored, and the first paint shows it.
    if (GetSafeHwnd()) Invalidate();
}

void CPositionText::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (CWnd* parent = GetParent()) dc.SelectObject(parent->GetFont());
    dc.SetTextColor(m_crText);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_strText, &rc, DT_SINGLELINE | DT_VCENTER);
}
