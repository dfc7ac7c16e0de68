#pragma once
// The position text of the main window: draws only when its text changes.
#include "platform/ui/controls.h"

class CPositionText : public CStatic
{
  public:
    CPositionText();
    // Nothing when text equals the shown text; otherwise the shown text becomes the previous one and the new text
    // is drawn in colour.
    void SetPosText(LPCTSTR text, COLORREF colour);
    const CString& GetText() const { return m_strText; }
    const CString& GetPrevText() const { return m_strPrev; }

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    CString m_strText, m_strPrev;
    COLORREF m_crText = RGB(0, 0, 0);
};
