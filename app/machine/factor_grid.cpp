/*
 * Implements the shared factor grid. StepGridLines draws the cell lines. One edit control is
 * created on first use and laid over a single cell at a time to change a float in place. OpenEdit
 * remembers which float it edits, CommitEdit writes the parsed text back into it, and HideEdit
 * drops it. Scrolling sideways drops any pending edit before repainting.
 */
#include "app/machine/factor_grid.h"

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

constexpr COLORREF kStepGrid = RGB(192, 192, 192);

} // namespace

void StepGridLines(CDC& dc, int lines, int columns, int offset)
{
    // The previous pen is put back before returning, because grid is destroyed when the function
    // ends and must not stay selected in dc.
    CPen grid(PS_SOLID, 1, kStepGrid);
    CPen* old = dc.SelectObject(&grid);
    // Vertical lines start one cell in and shift left by offset. With columns 3 and offset 0 they
    // fall at 1, 2, 3 and 4 cells, and each horizontal line ends at the last of them.
    const int right = CCellScroller::kCell * (columns + 1) - offset;
    for (int i = 0; i <= lines; ++i) {
        dc.MoveTo(0, i * kStepCellH);
        dc.LineTo(right, i * kStepCellH);
    }
    for (int i = 0; i <= columns; ++i) {
        dc.MoveTo(CCellScroller::kCell * (i + 1) - offset, 0);
        dc.LineTo(CCellScroller::kCell * (i + 1) - offset, lines * kStepCellH);
    }
    dc.SelectObject(old);
}

BEGIN_MESSAGE_MAP(CFactorGrid, CStatic)
ON_WM_ERASEBKGND()
ON_COMMAND(CCellScroller::kLeftCommand, OnLeft)
ON_COMMAND(CCellScroller::kRightCommand, OnRight)
END_MESSAGE_MAP()

CFactorGrid::CFactorGrid()
{
    grid_paint::CreateFont(m_Font);
}

CFactorGrid::~CFactorGrid() = default;

void CFactorGrid::OpenEdit(const CRect& cell, float* value)
{
    // Created once and reused; later opens only move, refill and show the same window.
    if (!m_pEdit) m_pEdit = std::make_unique<CColorEdit>();
    if (!m_pEdit->GetSafeHwnd()) {
        m_pEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell, this, 1);
        m_pEdit->SetFont(&m_Font);
    }
    m_pEdit->m_bFloat = TRUE;
    m_pEdit->m_fStep = 0.001f;
    m_pEdit->m_fMin = 0.5f;
    m_pEdit->m_fMax = 10.0f;
    CRect rc = cell;
    // Deflated by a pixel so the edit sits inside the cell's grid lines.
    rc.DeflateRect(1, 1);
    m_pEdit->MoveWindow(&rc);
    m_pEdit->SetWindowText(grid_paint::Text("%0.4f", *value));
    m_pEditValue = value;
    m_pEdit->ShowWindow(SW_SHOW);
    m_pEdit->SetFocus();
    m_pEdit->SetSel(0, -1);
}

void CFactorGrid::CommitEdit()
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd()) return;
    if (m_pEditValue) {
        CString text;
        // atof gives 0 for text it cannot parse, which the clamp turns into 0.5; "12" becomes
        // 10.0.
        m_pEdit->GetWindowText(text);
        *m_pEditValue = std::clamp(float(std::atof(text)), m_pEdit->m_fMin, m_pEdit->m_fMax);
        m_pEditValue = nullptr;
    }
    m_pEdit->ShowWindow(SW_HIDE);
}

void CFactorGrid::HideEdit()
{
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
    m_pEditValue = nullptr;
}

CColorEdit* CFactorGrid::PendingEdit() const
{
    return m_pEditValue && m_pEdit && m_pEdit->IsWindowVisible() ? m_pEdit.get() : nullptr;
}

void CFactorGrid::OnLeft()
{
    m_Scroll.Left();
    // The value under edit is dropped without writing, because its cell has moved.
    HideEdit();
    Repaint();
}

void CFactorGrid::OnRight()
{
    m_Scroll.Right();
    HideEdit();
    Repaint();
}

void CFactorGrid::Repaint()
{
    if (GetSafeHwnd()) {
        // FALSE skips erasing, as OnEraseBkgnd does too, and UpdateWindow paints at once.
        Invalidate(FALSE);
        UpdateWindow();
    }
}
