#pragma once
// CColorEdit: a numeric edit in its own colours that steps its value with the Up and Down keys and the mouse
// wheel, ten times faster after a key has repeated 100 times, within limits; Tab tells the parent (9917). One
// class for both programs: the configuration manager's variant steps by 0.1, shows two decimals below a step of
// 0.1 and one above, and repaints when its colours change.
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

// Sent to the parent when Tab is pressed in the edit.
constexpr UINT WM_COLOREDIT_TAB = WM_USER + 8893;

enum class ColorEditVariant { MainProgram, ConfigManager };

class CColorEdit : public CEdit
{
  public:
    explicit CColorEdit(ColorEditVariant variant = ColorEditVariant::MainProgram);
    ~CColorEdit() override;

    void SetColors(COLORREF text, COLORREF background);
    COLORREF GetTextColour() const { return m_crText; }
    COLORREF GetBkColour() const { return m_crBk; }
    // The edit's control-colour handler (reflected from its parent): sets both colours in dc and returns the
    // background brush.
    CBrush* CtlColor(CDC* dc, UINT ctlColor);

    // Steps the value by direction x acceleration steps (nothing for 0), limits it, shows it selected, and counts
    // the repeat.
    void Step(int direction);
    // The text of a value as the step shows it.
    CString FormatValue(double value) const;
    int GetAcceleration() const { return m_nAccel; }

    // Set by the owner.
    BOOL m_bFloat = FALSE;
    float m_fStep = 0.01f;
    int m_nStep = 1;
    float m_fMin = -100000.0f, m_fMax = 100000.0f;

    void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
    DECLARE_MESSAGE_MAP()

  private:
    ColorEditVariant m_variant;
    COLORREF m_crText = RGB(0, 10, 10);
    COLORREF m_crBk = RGB(255, 255, 220);
    CBrush m_brush;
    int m_nRepeat = 0;
    int m_nAccel = 1;
};
