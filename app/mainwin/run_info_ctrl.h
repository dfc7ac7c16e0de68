#pragma once
// The main window's two-line run-information panel.
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

constexpr UINT kRunInfoIcons = 205;
constexpr COLORREF kRunInfoIconKey = 0xEDD4BE;
// Line 0's state with this bit draws icon (state & 0xFF) before the text.
constexpr UINT kRunInfoWithIcon = 0x1000;

class CRunInfoCtrl : public CStatic
{
  public:
    CRunInfoCtrl();
    ~CRunInfoCtrl() override;

    // Stores and shows line 0 or 1; other line numbers do nothing.
    void SetLine(UINT line, LPCTSTR text, UINT state);
    void SetColors(COLORREF state0, COLORREF state1, COLORREF state2);
    void SetDrawRect(const RECT* rc);
    // Where line 0 or 1 lies in the drawing rectangle.
    CRect LineRect(UINT line) const;
    // The colour of a line's text: its state's colour (state 0's for states beyond 2).
    COLORREF LineColour(UINT state) const;

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    void DrawLine(CDC& dc, UINT line);
    void LoadIcons();

    CString m_strLine[2];
    UINT m_nState[2] = {0, 0};
    CRect m_rcDraw;
    CFont m_font;
    CImageList m_icons;
    BOOL m_bIcons = FALSE;
    COLORREF m_crState[3] = {0, 32000, 255};
};
