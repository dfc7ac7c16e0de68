#include "app/machine/step_ctrl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/machine/calib_data.h"
#include "app/machine/chromatic_ctrl.h"
#include "app/machine/stp_val_conv_dlg.h"

namespace {

constexpr COLORREF kStepGrid = RGB(192, 192, 192);
constexpr int kStepCellH = 23;
constexpr UINT kStepLabel0 = 51505, kStepLabel1 = 51506, kStepOnePassText = 153;
constexpr UINT kBigPassLabels[3] = {155, 156, 157};

CString StepText(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return CString(text);
}

void MakeGridFont(CFont& font)
{
    font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

// Places the factor edit of a grid over a cell: decimal, 0.001 a step, within 0.5 .. 10.0.
void OpenFactorEdit(CWnd* owner, std::unique_ptr<CColorEdit>& edit, CFont& font, const CRect& cell, float value)
{
    if (!edit) edit = std::make_unique<CColorEdit>();
    if (!edit->GetSafeHwnd()) {
        edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell, owner, 1);
        edit->SetFont(&font);
    }
    edit->m_bFloat = TRUE;
    edit->m_fStep = 0.001f;
    edit->m_fMin = 0.5f;
    edit->m_fMax = 10.0f;
    CRect rc = cell;
    rc.DeflateRect(1, 1);
    edit->MoveWindow(&rc);
    edit->SetWindowText(StepText("%0.4f", value));
    edit->ShowWindow(SW_SHOW);
    edit->SetFocus();
    edit->SetSel(0, -1);
}

// A pending factor edit into its factor, clamped to the edit's limits; the edit is hidden.
void CommitFactor(std::unique_ptr<CColorEdit>& edit, float*& value)
{
    if (!edit || !edit->GetSafeHwnd()) return;
    if (value) {
        CString text;
        edit->GetWindowText(text);
        *value = std::clamp(float(std::atof(text)), edit->m_fMin, edit->m_fMax);
        value = nullptr;
    }
    edit->ShowWindow(SW_HIDE);
}

template <class Paint> void PaintBuffered(CWnd* wnd, CFont& font, Paint paint)
{
    CPaintDC dc(wnd);
    CRect client;
    wnd->GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, std::max(client.Width(), 1), std::max(client.Height(), 1));
    CBitmap* oldBmp = mem.SelectObject(&bmp);
    CFont* oldFont = mem.SelectObject(&font);
    mem.FillSolidRect(&client, RGB(255, 255, 255));
    mem.SetBkMode(TRANSPARENT);
    paint(mem, client);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(oldFont);
    mem.SelectObject(oldBmp);
}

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
    m_nOffset = 0;
    m_nRange = contentWidth - client.Width();
    if (m_nRange > 0) {
        for (auto* b : {&m_pLeft, &m_pRight}) {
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
        m_nRange = 0;
        for (auto* b : {&m_pLeft, &m_pRight})
            if (*b && (*b)->GetSafeHwnd()) (*b)->ShowWindow(SW_HIDE);
    }
}

void CCellScroller::Left()
{
    m_nOffset -= kCell;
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

// ---- step chart

BEGIN_MESSAGE_MAP(CASetpCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_COMMAND(CCellScroller::kLeftCommand, OnLeft)
ON_COMMAND(CCellScroller::kRightCommand, OnRight)
END_MESSAGE_MAP()

CASetpCtrl::CASetpCtrl()
{
    MakeGridFont(m_Font);
}

CASetpCtrl::~CASetpCtrl() = default;

void CASetpCtrl::SetData(tag_PrintHeadOpt* record)
{
    m_pRecord = record;
    m_nColumns = 0;
    m_nColumnRows[m_nColumns++] = 0;
    if (record)
        for (int row = 1; row < 24; ++row)
            if (record->dwPassRow[row] & 1u) m_nColumnRows[m_nColumns++] = row;
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
    m_pEditValue = nullptr;
    if (GetSafeHwnd()) m_Scroll.Layout(this, (m_nColumns + 2) * CCellScroller::kCell);
    Repaint();
}

void CASetpCtrl::CommitEdit()
{
    CommitFactor(m_pEdit, m_pEditValue);
}

CColorEdit* CASetpCtrl::PendingEdit() const
{
    return m_pEditValue && m_pEdit && m_pEdit->IsWindowVisible() ? m_pEdit.get() : nullptr;
}

int CASetpCtrl::FeedLength(int passes) const
{
    const int groups = m_pRecord ? int(m_pRecord->nGroups) : 1;
    return calib::StepChartFeedLength(passes, m_nGroupJets, m_nJets, m_nUnit, m_bGroupJoint, groups);
}

void CASetpCtrl::OnPaint()
{
    PaintBuffered(this, m_Font, [&](CDC& dc, const CRect&) {
        const int off = m_Scroll.Offset(), cell = CCellScroller::kCell;
        StepGridLines(dc, 2, m_nColumns + 1, off);
        for (int line = 0; line < 2; ++line) {
            CRect rc(0, line * kStepCellH, 2 * cell, (line + 1) * kStepCellH);
            DrawHeaderCellId(&dc, &rc, line ? kStepLabel1 : kStepLabel0, RGB(0, 0, 0), 0);
        }
        for (int i = 1; i <= m_nColumns; ++i) {
            const int row = m_nColumnRows[i - 1], x = (i + 1) * cell - off;
            CRect head(x, 0, x + cell, kStepCellH), value(x, kStepCellH, x + cell, 2 * kStepCellH);
            CString title;
            if (i == 1) {
                title.LoadString(kStepOnePassText);
            } else if (m_pRecord && m_pRecord->szPassComment[row][0]) {
                title = CString(
                    std::string(m_pRecord->szPassComment[row], strnlen(m_pRecord->szPassComment[row], 16)).c_str());
            } else {
                title.Format("%dPASS", row + 1);
            }
            DrawHeaderCell(&dc, &head, title, RGB(0, 0, 0), 0);
            const float factor = m_pRecord ? m_pRecord->fStdStep[row] : 1.0f;
            DrawValueCell(&dc, &value, StepText("%0.4f", factor), RGB(255, 255, 255));
        }
    });
}

void CASetpCtrl::OnLButtonDown(UINT, CPoint pt)
{
    Default();
    CommitEdit();
    const int cell = CCellScroller::kCell;
    const int column = (pt.x + m_Scroll.Offset()) / cell - 2;
    if (!m_pRecord || column < 0 || column >= m_nColumns || pt.y < 0 || pt.y >= 2 * kStepCellH) return;
    const int row = m_nColumnRows[column], passes = row + 1;
    if (pt.y >= kStepCellH) {
        const int index = passes - 1; // the step table's index of a pass count
        if (index > 23) return;
        const int x = (column + 2) * cell - m_Scroll.Offset();
        m_pEditValue = &m_pRecord->fStdStep[index];
        OpenFactorEdit(this, m_pEdit, m_Font, CRect(x, kStepCellH, x + cell, 2 * kStepCellH), *m_pEditValue);
        return;
    }
    CStpValConvDlg dlg(GetParent());
    if (m_pRecord->szPassComment[row][0])
        dlg.m_strTitle =
            CString(std::string(m_pRecord->szPassComment[row], strnlen(m_pRecord->szPassComment[row], 16)).c_str());
    else
        dlg.m_strTitle.Format(" %d PASS", passes);
    dlg.m_fFactor = m_pRecord->fStdStep[row];
    dlg.m_nFeedLength = FeedLength(passes);
    if (dlg.DoModal() != IDOK) return;
    m_pRecord->fStdStep[row] = dlg.m_fResult;
    Repaint();
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_STEP_FACTOR_EDITED, 0, 0);
}

void CASetpCtrl::OnLeft()
{
    m_Scroll.Left();
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
    m_pEditValue = nullptr;
    Repaint();
}

void CASetpCtrl::OnRight()
{
    m_Scroll.Right();
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
    m_pEditValue = nullptr;
    Repaint();
}

void CASetpCtrl::Repaint()
{
    if (GetSafeHwnd()) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

// ---- large-pass step editor

BEGIN_MESSAGE_MAP(CQVBigPassRateEdit, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_COMMAND(CCellScroller::kLeftCommand, OnLeft)
ON_COMMAND(CCellScroller::kRightCommand, OnRight)
END_MESSAGE_MAP()

CQVBigPassRateEdit::CQVBigPassRateEdit()
{
    std::fill(&m_fFactors[0][0], &m_fFactors[0][0] + 32, 1.0f);
    MakeGridFont(m_Font);
}

CQVBigPassRateEdit::~CQVBigPassRateEdit() = default;

void CQVBigPassRateEdit::Layout()
{
    if (!GetSafeHwnd()) return;
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
    m_pEditValue = nullptr;
    m_Scroll.Layout(this, (kColumns + 2) * CCellScroller::kCell);
    Repaint();
}

void CQVBigPassRateEdit::CommitEdit()
{
    CommitFactor(m_pEdit, m_pEditValue);
}

CColorEdit* CQVBigPassRateEdit::PendingEdit() const
{
    return m_pEditValue && m_pEdit && m_pEdit->IsWindowVisible() ? m_pEdit.get() : nullptr;
}

void CQVBigPassRateEdit::OnPaint()
{
    PaintBuffered(this, m_Font, [&](CDC& dc, const CRect&) {
        const int off = m_Scroll.Offset(), cell = CCellScroller::kCell;
        StepGridLines(dc, 3, kColumns + 1, off);
        for (int line = 0; line < 3; ++line) {
            CRect rc(0, line * kStepCellH, 2 * cell, (line + 1) * kStepCellH);
            DrawHeaderCellId(&dc, &rc, kBigPassLabels[line], RGB(0, 0, 0), 0);
        }
        for (int i = 0; i < kColumns; ++i) {
            const int x = (i + 2) * cell - off;
            CRect head(x, 0, x + cell, kStepCellH);
            DrawHeaderCell(&dc, &head, StepText("%.0f", i + 1), RGB(0, 0, 0), 0);
            for (int row = 0; row < 2; ++row) {
                CRect value(x, (row + 1) * kStepCellH, x + cell, (row + 2) * kStepCellH);
                DrawValueCell(&dc, &value, StepText("%0.4f", m_fFactors[row][i]), RGB(255, 255, 255));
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
    m_pEditValue = &m_fFactors[line - 1][column];
    OpenFactorEdit(this, m_pEdit, m_Font, CRect(x, line * kStepCellH, x + cell, (line + 1) * kStepCellH),
                   *m_pEditValue);
}

void CQVBigPassRateEdit::OnLeft()
{
    m_Scroll.Left();
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
    m_pEditValue = nullptr;
    Repaint();
}

void CQVBigPassRateEdit::OnRight()
{
    m_Scroll.Right();
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
    m_pEditValue = nullptr;
    Repaint();
}

void CQVBigPassRateEdit::Repaint()
{
    if (GetSafeHwnd()) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}
