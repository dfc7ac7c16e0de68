#pragma once
// CDigitalLED: a digit display drawn from a strip of digit pictures (the program's own strip), one 9-pixel cell per
// character at (2 + 10 i, 2): digits, ':', '-', '.', anything else blank. A new text redraws only the cells whose
// character changed (and blanks the cells of a longer previous text).
#include <string>

#include "platform/ui/controls.h"

class CDigitalLED : public CStatic
{
  public:
    CDigitalLED();
    ~CDigitalLED() override;

    void SetText(LPCTSTR text);
    const std::string& GetShownText() const { return m_strText; }
    // The strip cell of a character.
    static int CellOf(char c);

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    bool LoadDigits();
    void DrawCell(CDC& dc, int index, char c);

    CImageList m_digits;
    bool m_bDigits = false;
    std::string m_strText = " 0.000";
    std::string m_strPrev = " 0.000";
};
