/*
 * A static control that acts as a hold button. It paints itself, and on a left press, a left
 * release and a right press it sends its parent WM_STABUTTON, with its id as wParam and the event
 * as lParam.
 */
#include "app/controls/hold_button.h"

BEGIN_MESSAGE_MAP(CHoldButton, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

void CHoldButton::SetIconAndId(HICON icon, UINT id)
{
    m_hIcon = icon;
    m_nId = id;
    // Repaints only once the window exists; before then the new icon and id are simply stored.
    if (GetSafeHwnd()) Invalidate();
}

void CHoldButton::SetTextAndId(LPCTSTR caption, UINT id)
{
    // A null caption keeps the old caption but still changes the id.
    if (caption) m_strCaption = caption;
    m_nId = id;
    if (GetSafeHwnd()) Invalidate();
}

void CHoldButton::Notify(LPARAM event)
{
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_STABUTTON, WPARAM(m_nId), event);
}

void CHoldButton::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // The face colour is chosen as pressed first, then the system button face when enabled, else
    // the disabled colour.
    COLORREF face = m_bPressed ? kStaPressedFace : IsWindowEnabled() ? GetSysColor(COLOR_BTNFACE) : kStaDisabledFace;
    dc.FillSolidRect(&rc, face);
    dc.Draw3dRect(&rc, RGB(192, 192, 192), RGB(100, 100, 100));
    if (m_hIcon) {
        int shift = m_bPressed ? 1 : 0;
        // The icon is centred as a 32 by 32 image and shifted one pixel right and down while
        // pressed.
        dc.DrawIcon((rc.Width() - 32) / 2 + shift, (rc.Height() - 32) / 2 + shift, m_hIcon);
    }
    CString text = m_strCaption;
    // An empty caption falls back to the window text.
    if (text.IsEmpty()) GetWindowText(text);
    if (CWnd* parent = GetParent()) dc.SelectObject(parent->GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(text, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CHoldButton::OnLButtonDown(UINT, CPoint)
{
    m_bPressed = TRUE;
    Invalidate();
    Notify(kStaPressed);
    // Capturing the mouse lets the release arrive even when the pointer leaves the button, so a
    // press is always followed by kStaReleased.
    SetCapture();
    Default();
}

void CHoldButton::OnLButtonUp(UINT, CPoint)
{
    m_bPressed = FALSE;
    Invalidate();
    Notify(kStaReleased);
    ReleaseCapture();
    Default();
}

void CHoldButton::OnRButtonDown(UINT, CPoint)
{
    // A right press drops any capture and sends its own event, without changing the pressed look.
    ReleaseCapture();
    Notify(kStaRightPressed);
}
