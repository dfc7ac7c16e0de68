/*
 * Paints and edits the large-pass step factors as a three-line grid: a header line of column
 * numbers 1 to 8 over two rows of factors, with two cell widths of line labels on the left and the
 * columns shifted left by the scroller's offset. A click on a factor cell commits any open edit,
 * then opens the editor on that float.
 */
#include "app/machine/large_pass_step_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/machine/calib_data.h"
#include "app/machine/chromatic_ctrl.h"
#include "app/machine/internal/factor_grid_paint.h"
#include "app/machine/internal/grid_paint.h"
#include "app/machine/internal/step_factor_dlg.h"

namespace {

constexpr UINT kBigPassLabels[3] = {155, 156, 157};

} // namespace

BEGIN_MESSAGE_MAP(CLargePassStepEdit, CFactorGrid)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CLargePassStepEdit::CLargePassStepEdit()
{
    // Both rows of 16 start at 1.0, including columns 8 to 15, which are never shown.
    std::fill(&m_fFactors[0][0], &m_fFactors[0][0] + 32, 1.0f);
}

void CLargePassStepEdit::Layout()
{
    if (!GetSafeHwnd()) return;
    HideEdit();
    // The scrolled width is the eight columns plus the two-cell label column: ten cells.
    m_Scroll.Layout(this, (kColumns + 2) * CCellScroller::kCell);
    Repaint();
}

void CLargePassStepEdit::OnPaint()
{
    CRect client;
    GetClientRect(&client);
    grid_paint::Buffered(this, m_Font, client, [&](CDC& dc, const CRect&) {
        const int off = m_Scroll.Offset(), cell = CCellScroller::kCell;
        StepGridLines(dc, 3, kColumns + 1, off);
        for (int line = 0; line < 3; ++line) {
            CRect rc(0, line * kStepCellH, 2 * cell, (line + 1) * kStepCellH);
            DrawHeaderCellId(&dc, &rc, kBigPassLabels[line], RGB(0, 0, 0), 0);
        }
        for (int i = 0; i < kColumns; ++i) {
            const int x = (i + 2) * cell - off;
            CRect head(x, 0, x + cell, kStepCellH);
            DrawHeaderCell(&dc, &head, grid_paint::Whole("%d", i + 1), RGB(0, 0, 0), 0);
            for (int row = 0; row < 2; ++row) {
                CRect value(x, (row + 1) * kStepCellH, x + cell, (row + 2) * kStepCellH);
                DrawValueCell(&dc, &value, grid_paint::Text("%0.4f", m_fFactors[row][i]), RGB(255, 255, 255));
            }
        }
    });
}

void CLargePassStepEdit::OnLButtonDown(UINT, CPoint pt)
{
    Default();
    CommitEdit();
    const int cell = CCellScroller::kCell;
    const int column = (pt.x + m_Scroll.Offset()) / cell - 2, line = pt.y / kStepCellH;
    if (column < 0 || column >= kColumns || pt.y < 0 || (line != 1 && line != 2)) return;
    const int x = (column + 2) * cell - m_Scroll.Offset();
    OpenEdit(CRect(x, line * kStepCellH, x + cell, (line + 1) * kStepCellH), &m_fFactors[line - 1][column]);
}
