#pragma once
// The state indicator of the main window: a green, red or yellow gradient with a text.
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
