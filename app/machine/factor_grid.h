#pragma once
#include <memory>

#include "app/machine/cell_scroller.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "sharedctrls/color_edit.h"

// What the step chart and the large-pass editor share: a grid of factors a cell wide, edited in place within 0.5
// to 10.0, scrolled sideways by its buttons.
class CFactorGrid : public CStatic
{
  public:
    CFactorGrid();
    ~CFactorGrid() override;
    // A pending in-place factor into its place, clamped to the edit's limits; the edit is hidden.
    void CommitEdit();
    CColorEdit* PendingEdit() const;
    CCellScroller& Scroller() { return m_Scroll; }

    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLeft();
    void OnRight();
    DECLARE_MESSAGE_MAP()

  protected:
    // The edit over cell for value: decimal, 0.001 a step, within 0.5 .. 10.0.
    void OpenEdit(const CRect& cell, float* value);
    void HideEdit();
    void Repaint();
    CFont m_Font;
    CCellScroller m_Scroll;

  private:
    std::unique_ptr<CColorEdit> m_pEdit;
    float* m_pEditValue = nullptr;
};
