/*
 * Provides the sideways cell scroller and the shared edit and repaint logic of the factor grids,
 * plus two grids built on them. CCellScroller turns the content width into a scroll range and
 * moves one whole cell per "<" or ">" press, showing and hiding those buttons at the ends.
 * CFactorGrid owns the scroller, the font and one lazily made in-place edit, which writes a
 * clamped float back through a stored pointer. CASetpCtrl edits the step factor of each enabled
 * pass count of a record, while CQVBigPassRateEdit keeps its own two rows of factors under
 * numbered columns.
 */
#include "app/machine/step_ctrl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/machine/calib_data.h"
#include "app/machine/chromatic_ctrl.h"
#include "app/machine/internal/grid_paint.h"
#include "app/machine/internal/stp_val_conv_dlg.h"

namespace {

constexpr COLORREF kStepGrid = RGB(192, 192, 192);
// Row height of every grid; the scroll buttons are two rows (46) tall.
constexpr int kStepCellH = 23;
constexpr UINT kStepLabel0 = 51505, kStepLabel1 = 51506, kStepOnePassText = 153;
constexpr UINT kBigPassLabels[3] = {155, 156, 157};

// Draws lines+1 horizontal rules and columns+1 vertical rules, with the first vertical rule one
// cell in, all shifted left by the scroll offset; no vertical rule is drawn at x 0.
void StepGridLines(CDC& dc, int lines, int columns, int offset)
{
    CPen grid(PS_SOLID, 1, kStepGrid);
    CPen* old = dc.SelectObject(&grid);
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

} // namespace

void CCellScroller::Layout(CWnd* owner, int contentWidth)
{
    CRect client;
    owner->GetClientRect(&client);
    // Every new layout starts unscrolled, which is why "<" is hidden below.
    m_nOffset = 0;
    // The range is how far the content overflows; for example, 10 cells of content in a client 7
    // cells wide give a range of 3 cells.
    m_nRange = contentWidth - client.Width();
    if (m_nRange > 0) {
        for (auto* b : {&m_pLeft, &m_pRight}) {
            // The buttons are made on the first overflow and reused afterwards, then moved to the
            // client's current left and right edges.
            if (!*b) *b = std::make_unique<CButton>();
            const bool left = b == &m_pLeft;
            if (!(*b)->GetSafeHwnd())
                (*b)->Create(left ? "<" : ">", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 23, 46), owner,
                             left ? kLeftId : kRightId);
            (*b)->MoveWindow(left ? 0 : client.right - 23, 0, 23, 46);
        }
        m_pLeft->ShowWindow(SW_HIDE);
        m_pRight->ShowWindow(SW_SHOW);
    } else {
        // A negative range is clamped to 0, so Right leaves the offset at 0 when everything fits.
        m_nRange = 0;
        for (auto* b : {&m_pLeft, &m_pRight})
            if (*b && (*b)->GetSafeHwnd()) (*b)->ShowWindow(SW_HIDE);
    }
}

void CCellScroller::Left()
{
    m_nOffset -= kCell;
    // Clamping at 0 hides "<"; moving left always leaves room to go right again, so ">" is shown.
    if (m_nOffset <= 0) {
        m_nOffset = 0;
        if (m_pLeft && m_pLeft->GetSafeHwnd()) m_pLeft->ShowWindow(SW_HIDE);
    }
    if (m_pRight && m_pRight->GetSafeHwnd()) m_pRight->ShowWindow(SW_SHOW);
}

void CCellScroller::Right()
{
    m_nOffset += kCell;
    if (m_nOffset >= m_nRange) {
        m_nOffset = m_nRange;
        if (m_pRight && m_pRight->GetSafeHwnd()) m_pRight->ShowWindow(SW_HIDE);
    }
    // "<" appears only once the offset passes two cells; for example, with a 2.5-cell range the
    // third press clamps to 2.5 cells, hides ">" and shows "<".
    if (m_nOffset > 2 * kCell && m_pLeft && m_pLeft->GetSafeHwnd()) m_pLeft->ShowWindow(SW_SHOW);
}

bool CCellScroller::LeftShown() const
{
    return m_pLeft && m_pLeft->GetSafeHwnd() && m_pLeft->IsWindowVisible();
}

bool CCellScroller::RightShown() const
{
    return m_pRight && m_pRight->GetSafeHwnd() && m_pRight->IsWindowVisible();
}

// ---- the factor grids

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
    // One edit box is made on first use and reused for every cell; its child id is 1.
    if (!m_pEdit) m_pEdit = std::make_unique<CColorEdit>();
    if (!m_pEdit->GetSafeHwnd()) {
        m_pEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell, this, 1);
        m_pEdit->SetFont(&m_Font);
    }
    m_pEdit->m_bFloat = TRUE;
    m_pEdit->m_fStep = 0.001f;
    // Accepted factors lie between 0.5 and 10, stepping by 0.001.
    m_pEdit->m_fMin = 0.5f;
    m_pEdit->m_fMax = 10.0f;
    CRect rc = cell;
    // Shrinking by a pixel keeps the cell's grid lines visible around the box.
    rc.DeflateRect(1, 1);
    m_pEdit->MoveWindow(&rc);
    m_pEdit->SetWindowText(grid_paint::Text("%0.4f", *value));
    // CommitEdit writes to this target; it stays set until a commit or HideEdit.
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
        m_pEdit->GetWindowText(text);
        *m_pEditValue = std::clamp(float(std::atof(text)), m_pEdit->m_fMin, m_pEdit->m_fMax);
        m_pEditValue = nullptr;
    }
    m_pEdit->ShowWindow(SW_HIDE);
}

void CFactorGrid::HideEdit()
{
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
    // The target is dropped without writing, so the value keeps its old number.
    m_pEditValue = nullptr;
}

CColorEdit* CFactorGrid::PendingEdit() const
{
    return m_pEditValue && m_pEdit && m_pEdit->IsWindowVisible() ? m_pEdit.get() : nullptr;
}

void CFactorGrid::OnLeft()
{
    m_Scroll.Left();
    // The box would sit over a cell that has moved, so it is closed without writing.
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
        // FALSE skips erasing because the buffered paint covers the whole client; UpdateWindow
        // then paints at once.
        Invalidate(FALSE);
        UpdateWindow();
    }
}

// ---- step chart

BEGIN_MESSAGE_MAP(CASetpCtrl, CFactorGrid)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CASetpCtrl::SetData(tag_PrintHeadOpt* record)
{
    m_pRecord = record;
    m_nColumns = 0;
    // Column 0 is always row 0; rows 1..23 follow only when bit 0 of their pass-row word is set.
    m_nColumnRows[m_nColumns++] = 0;
    if (record)
        for (int row = 1; row < 24; ++row)
            if (record->dwPassRow[row] & 1u) m_nColumnRows[m_nColumns++] = row;
    HideEdit();
    if (GetSafeHwnd()) m_Scroll.Layout(this, (m_nColumns + 2) * CCellScroller::kCell);
    Repaint();
}

int CASetpCtrl::FeedLength(int passes) const
{
    const int groups = m_pRecord ? int(m_pRecord->nGroups) : 1;
    return calib::StepChartFeedLength(passes, m_nGroupJets, m_nJets, m_nUnit, m_bGroupJoint, groups);
}

namespace {

// A pass-table row's comment, or empty.
CString PassComment(const tag_PrintHeadOpt& r, int row)
{
    return CString(std::string(r.szPassComment[row], strnlen(r.szPassComment[row], 16)).c_str());
}

} // namespace

void CASetpCtrl::OnPaint()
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
            // The first column always shows the one-pass text; others use the row comment or, for
            // row 3, "4PASS".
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

void CASetpCtrl::OnLButtonDown(UINT, CPoint pt)
{
    Default();
    CommitEdit();
    const int cell = CCellScroller::kCell;
    const int column = (pt.x + m_Scroll.Offset()) / cell - 2;
    // Clicks left of the pass columns, past the last one or below the two rows do nothing.
    if (!m_pRecord || column < 0 || column >= m_nColumns || pt.y < 0 || pt.y >= 2 * kStepCellH) return;
    const int row = m_nColumnRows[column], passes = row + 1;
    // The value row opens the in-place edit on the factor itself; the header row runs the
    // conversion dialog below.
    if (pt.y >= kStepCellH) {
        const int index = passes - 1; // the step table's index of a pass count
        if (index > 23) return;
        const int x = (column + 2) * cell - m_Scroll.Offset();
        OpenEdit(CRect(x, kStepCellH, x + cell, 2 * kStepCellH), &m_pRecord->fStdStep[index]);
        return;
    }
    CStpValConvDlg dlg(GetParent());
    dlg.m_strTitle = PassComment(*m_pRecord, row);
    if (dlg.m_strTitle.IsEmpty()) dlg.m_strTitle.Format(" %d PASS", passes);
    dlg.m_fFactor = m_pRecord->fStdStep[row];
    dlg.m_nFeedLength = FeedLength(passes);
    if (dlg.DoModal() != IDOK) return;
    m_pRecord->fStdStep[row] = dlg.m_fResult;
    Repaint();
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_STEP_FACTOR_EDITED, 0, 0);
}

// ---- large-pass step editor

BEGIN_MESSAGE_MAP(CQVBigPassRateEdit, CFactorGrid)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CQVBigPassRateEdit::CQVBigPassRateEdit()
{
    // Each factor starts at 1.0; 32 floats are set, counted from the first.
    std::fill(&m_fFactors[0][0], &m_fFactors[0][0] + 32, 1.0f);
}

void CQVBigPassRateEdit::Layout()
{
    if (!GetSafeHwnd()) return;
    HideEdit();
    m_Scroll.Layout(this, (kColumns + 2) * CCellScroller::kCell);
    Repaint();
}

void CQVBigPassRateEdit::OnPaint()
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

void CQVBigPassRateEdit::OnLButtonDown(UINT, CPoint pt)
{
    Default();
    CommitEdit();
    const int cell = CCellScroller::kCell;
    const int column = (pt.x + m_Scroll.Offset()) / cell - 2, line = pt.y / kStepCellH;
    if (column < 0 || column >= kColumns || pt.y < 0 || (line != 1 && line != 2)) return;
    const int x = (column + 2) * cell - m_Scroll.Offset();
    OpenEdit(CRect(x, line * kStepCellH, x + cell, (line + 1) * kStepCellH), &m_fFactors[line - 1][column]);
}
