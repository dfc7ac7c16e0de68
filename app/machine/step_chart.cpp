/*
 * Shows the step feed factor of each enabled pass count as a two-row grid, edited in place or
 * through a conversion dialog. SetData picks the columns from the record's pass rows and lays out
 * the scroller. OnPaint draws the fixed label cells, then the pass columns shifted by the scroll
 * offset. OnLButtonDown first commits any open edit, then opens the in-place edit from the value
 * row or runs the dialog from the header row. The record is held by pointer and written directly,
 * so it must stay alive until SetData replaces it.
 */
#include "app/machine/step_chart.h"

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

constexpr UINT kStepLabel0 = 51505, kStepLabel1 = 51506, kStepOnePassText = 153;

} // namespace

BEGIN_MESSAGE_MAP(CStepChart, CFactorGrid)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CStepChart::SetData(tag_PrintHeadOpt* record)
{
    m_pRecord = record;
    m_nColumns = 0;
    // Column 0 is always row 0 (one pass); rows 1..23 join only when bit 0 of their pass-row word
    // is set, so at most 24 columns fill the array.
    m_nColumnRows[m_nColumns++] = 0;
    if (record)
        for (int row = 1; row < 24; ++row)
            if (record->dwPassRow[row] & 1u) m_nColumnRows[m_nColumns++] = row;
    // An open edit still points into the previous record, so it is dropped without writing.
    HideEdit();
    // Two extra cells hold the label column; for example, 5 columns need 7 cells of width.
    if (GetSafeHwnd()) m_Scroll.Layout(this, (m_nColumns + 2) * CCellScroller::kCell);
    Repaint();
}

int CStepChart::FeedLength(int passes) const
{
    const int groups = m_pRecord ? int(m_pRecord->nGroups) : 1;
    return calib::StepChartFeedLength(passes, m_nGroupJets, m_nJets, m_nUnit, m_bGroupJoint, groups);
}

namespace {

// A pass-table row's comment, or empty.
CString PassComment(const tag_PrintHeadOpt& r, int row)
{
    // The comment field is read up to 16 characters, so it need not end in a terminator.
    return CString(std::string(r.szPassComment[row], strnlen(r.szPassComment[row], 16)).c_str());
}

} // namespace

void CStepChart::OnPaint()
{
    CRect client;
    GetClientRect(&client);
    grid_paint::Buffered(this, m_Font, client, [&](CDC& dc, const CRect&) {
        const int off = m_Scroll.Offset(), cell = CCellScroller::kCell;
        StepGridLines(dc, 2, m_nColumns + 1, off);
        for (int line = 0; line < 2; ++line) {
            CRect rc(0, line * kStepCellH, 2 * cell, (line + 1) * kStepCellH);
            DrawHeaderCellId(&dc, &rc, line ? kStepLabel1 : kStepLabel0, RGB(0, 0, 0), 0);
        }
        for (int i = 1; i <= m_nColumns; ++i) {
            const int row = m_nColumnRows[i - 1], x = (i + 1) * cell - off;
            CRect head(x, 0, x + cell, kStepCellH), value(x, kStepCellH, x + cell, 2 * kStepCellH);
            CString title = m_pRecord ? PassComment(*m_pRecord, row) : CString();
            if (i == 1)
                title.LoadString(kStepOnePassText);
            else if (title.IsEmpty())
                title.Format("%dPASS", row + 1);
            DrawHeaderCell(&dc, &head, title, RGB(0, 0, 0), 0);
            const float factor = m_pRecord ? m_pRecord->fStdStep[row] : 1.0f;
            DrawValueCell(&dc, &value, grid_paint::Text("%0.4f", factor), RGB(255, 255, 255));
        }
    });
}

void CStepChart::OnLButtonDown(UINT, CPoint pt)
{
    Default();
    CommitEdit();
    const int cell = CCellScroller::kCell;
    // Cells 0 and 1 are the label column, so with no scroll a click in the third cell gives column
    // 0.
    const int column = (pt.x + m_Scroll.Offset()) / cell - 2;
    if (!m_pRecord || column < 0 || column >= m_nColumns || pt.y < 0 || pt.y >= 2 * kStepCellH) return;
    const int row = m_nColumnRows[column], passes = row + 1;
    if (pt.y >= kStepCellH) {
        const int index = passes - 1; // the step table's index of a pass count
        if (index > 23) return;
        const int x = (column + 2) * cell - m_Scroll.Offset();
        OpenEdit(CRect(x, kStepCellH, x + cell, 2 * kStepCellH), &m_pRecord->fStdStep[index]);
        return;
    }
    CStepFactorDlg dlg(GetParent());
    dlg.m_strTitle = PassComment(*m_pRecord, row);
    if (dlg.m_strTitle.IsEmpty()) dlg.m_strTitle.Format(" %d PASS", passes);
    dlg.m_fFactor = m_pRecord->fStdStep[row];
    dlg.m_nFeedLength = FeedLength(passes);
    if (dlg.DoModal() != IDOK) return;
    m_pRecord->fStdStep[row] = dlg.m_fResult;
    Repaint();
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_STEP_FACTOR_EDITED, 0, 0);
}
