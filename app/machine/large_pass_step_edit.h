#pragma once
// The large-pass step editor: two rows of eight factors, scrolled sideways by a cell with its "<" and ">" buttons
// when its columns do not fit.
#include "app/machine/factor_grid.h"

class CLargePassStepEdit : public CFactorGrid
{
  public:
    static constexpr int kColumns = 8;
    CLargePassStepEdit();
    void Layout();
    // Row 0 then row 1, 16 each (the block's layout); columns 0..7 are shown.
    float m_fFactors[2][16];

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()
};
