#pragma once
// Small controls of the main window: the state indicator CStaticBox (a green, red or yellow gradient with a text)
// and the position text CXCPosCtl (draws only when its text changes).
#include "platform/ui/controls.h"

class CStaticBox : public CStatic
{
  public:
    // Stores the state (0 green, 1 red, other yellow), loads the text when textId is not 0, and redraws at once
    // when asked and visible.
    void SetState(int state, UINT textId, BOOL redraw);
    int GetState() const { return m_nState; }
    COLORREF GetLastColour() const { return m_crLast; }

    // The strips of a client height: strip height max(h / 60, 1), level step max(60 / h, 1); before each strip
    // the level rises by the step while below 31, else falls by it.
    static int StripHeight(int clientHeight);
    static int LevelStep(int clientHeight);
    // The colour of a level in a state; (level - 36) is taken as a byte, so no component is negative.
    static COLORREF StripColour(int state, int level);

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    int m_nState = 0;
    COLORREF m_crLast = RGB(0, 220, 0);
    CString m_strText;
};

class CXCPosCtl : public CStatic
{
  public:
    CXCPosCtl();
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
