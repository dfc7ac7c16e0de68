#pragma once
// CHoldButton: a press-and-hold button on a static control. It tells its parent when the left button goes down and
// up (holding the mouse meanwhile) and when the right button goes down, so that the parent can move an axis for
// as long as the button is held.
#include "platform/ui/controls.h"

// Sent to the parent: wParam the button's id, lParam one of the HoldButtonEvent values.
constexpr UINT WM_STABUTTON = WM_USER + 1129;
enum HoldButtonEvent : LPARAM { kStaReleased = 0, kStaPressed = 1, kStaRightPressed = 2 };
constexpr COLORREF kStaPressedFace = RGB(0, 200, 0);
constexpr COLORREF kStaDisabledFace = RGB(220, 220, 200);

class CHoldButton : public CStatic
{
  public:
    void SetIconAndId(HICON icon, UINT id);
    // A null caption keeps the current one.
    void SetTextAndId(LPCTSTR caption, UINT id);
    BOOL IsPressed() const { return m_bPressed; }

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnRButtonDown(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

  private:
    void Notify(LPARAM event);

    UINT m_nId = 0;
    HICON m_hIcon = nullptr;
    BOOL m_bPressed = FALSE;
    CString m_strCaption;
};
