#pragma once
#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

// The sideways scrolling both grids share: an offset moved a cell at a time by "<" and ">" within the range the
// content leaves beyond the client.
class CCellScroller
{
  public:
    static constexpr int kCell = 54;
    static constexpr UINT kLeftId = 140001, kRightId = 140002;
    // Commands of the buttons arrive with the low 16 bits of their ids.
    static constexpr UINT kLeftCommand = kLeftId & 0xFFFF, kRightCommand = kRightId & 0xFFFF;

    // Puts the buttons up when content is wider than the owner's client, else hides them; offset 0.
    void Layout(CWnd* owner, int contentWidth);
    void Left();
    void Right();
    int Offset() const { return m_nOffset; }
    int Range() const { return m_nRange; }
    bool LeftShown() const;
    bool RightShown() const;

  private:
    int m_nOffset = 0, m_nRange = 0;
    std::unique_ptr<CButton> m_pLeft, m_pRight;
};
