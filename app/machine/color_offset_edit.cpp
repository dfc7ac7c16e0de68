/*
 * A grid of per-colour offset values the user fills in, in one of three modes: mode 0 holds an
 * integer per group and split cell, mode 1 an integer per group, mode 2 a float per group. Setup
 * sizes the grid from a record and clears every value, so it must run before the grid is used. A
 * click on a value cell opens one shared CColorEdit bound through a pointer to an array element,
 * and CommitEdit parses its text back; a click on a line label fills that line for every colour
 * through a digit dialog, and a click on a colour header fills the checked groups of that colour
 * through a group dialog.
 */
#include "app/machine/internal/color_offset_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/controls/digit_edit_dlg.h"
#include "app/machine/chromatic_ctrl.h"
#include "app/machine/internal/grid_paint.h"
#include "app/machine/internal/group_fill_dlg.h"

namespace {

constexpr UINT kXChCorner = 154;

} // namespace

BEGIN_MESSAGE_MAP(CColorOffsetEdit, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CColorOffsetEdit::CColorOffsetEdit()
{
    grid_paint::CreateFont(m_Font);
}

CColorOffsetEdit::~CColorOffsetEdit() = default;

void CColorOffsetEdit::Setup(const tag_PrintHeadOpt* record, int mode)
{
    m_pRecord = record;
    // Mode is kept within 0 to 2 and the counts within the arrays' 16 colours and 8 groups;
    // without a record there are none.
    m_nMode = std::clamp(mode, 0, 2);
    m_nColours = record ? int(std::min<uint32_t>(record->nColours, 16)) : 0;
    m_nGroups = record ? int(std::min<uint32_t>(record->nGroups, 8)) : 0;
    // Only mode 0 gives each group one line per split (1 to 16); the other modes give one line per
    // group.
    m_nCells = m_nMode == 0 && record ? std::clamp(int(record->nSplitCount), 1, 16) : 1;
    // E.g. 2 groups of 4 cells give 9 lines including the header line.
    m_nLines = m_nGroups * m_nCells + 1;
    m_nColumns = m_nColours + 1;
    // A pending edit is dropped here, not committed.
    std::memset(m_nValues, 0, sizeof m_nValues);
    std::memset(m_fValues, 0, sizeof m_fValues);
    m_pEditInt = nullptr;
    m_pEditFloat = nullptr;
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
}

void CColorOffsetEdit::GetRequiredSize(RECT* rc) const
{
    *rc = CRect(0, 0, m_nColumns * kCellW + 4, m_nLines * kCellH + 4);
}

void CColorOffsetEdit::CommitEdit()
{
    // Nothing happens unless a visible edit is bound.
    if (!m_pEdit || !m_pEdit->GetSafeHwnd() || !m_pEdit->IsWindowVisible() || (!m_pEditInt && !m_pEditFloat)) return;
    CString text;
    m_pEdit->GetWindowText(text);
    if (m_pEditFloat) *m_pEditFloat = float(std::atof(text));
    if (m_pEditInt) *m_pEditInt = std::atoi(text);
    m_pEditInt = nullptr;
    m_pEditFloat = nullptr;
    m_pEdit->ShowWindow(SW_HIDE);
    Repaint();
}

CColorEdit* CColorOffsetEdit::PendingEdit() const
{
    return (m_pEditInt || m_pEditFloat) && m_pEdit && m_pEdit->IsWindowVisible() ? m_pEdit.get() : nullptr;
}

CString CColorOffsetEdit::LineLabel(int g, int c) const
{
    CString label;
    // Labels count down, e.g. with 2 groups of 4 cells the first line reads "2-4" and the last
    // "1-1".
    if (m_nMode == 2)
        label.Format("Y%d", m_nGroups - g);
    else if (m_nGroups >= 2)
        label.Format("%d-%d", m_nGroups - g, m_nCells - c);
    else
        label.Format("%d", m_nCells - c);
    return label;
}

void CColorOffsetEdit::FillLine(int g, int c, float v)
{
    if (g < 0 || g >= m_nGroups || c < 0 || c >= m_nCells) return;
    for (int k = 0; k < m_nColours; ++k) {
        if (m_nMode == 2)
            m_fValues[k][DataGroup(g)] = v;
        else
            m_nValues[k][DataGroup(g)][DataSplit(c)] = int(std::trunc(v));
    }
    Repaint();
}

void CColorOffsetEdit::FillGroups(int colour, const int checks[8], int value)
{
    if (colour < 0 || colour >= m_nColours) return;
    for (int r = 0; r < m_nGroups; ++r) {
        if (!checks[r]) continue;
        // checks[r] selects data group m_nGroups - 1 - r, so checks[0] selects the last one; every
        // cell of a selected group gets the value.
        const int g = m_nGroups - 1 - r;
        if (m_nMode == 2)
            m_fValues[colour][g] = float(value);
        else
            for (int c = 0; c < m_nCells; ++c)
                m_nValues[colour][g][m_nCells - 1 - c] = value;
    }
    Repaint();
}

void CColorOffsetEdit::OnPaint()
{
    CRect client;
    GetClientRect(&client);
    // The whole client is painted through the buffer; the grid does not scroll.
    grid_paint::Buffered(this, m_Font, client, [&](CDC& mem, const CRect&) { Paint(mem); });
}

void CColorOffsetEdit::Paint(CDC& mem)
{
    CPen grid(PS_SOLID, 1, RGB(192, 192, 192));
    CPen* oldPen = mem.SelectObject(&grid);
    for (int y = 0; y <= m_nLines * kCellH; y += kCellH) {
        mem.MoveTo(0, y);
        mem.LineTo(m_nColumns * kCellW, y);
    }
    for (int x = 0; x <= m_nColumns * kCellW; x += kCellW) {
        mem.MoveTo(x, 0);
        mem.LineTo(x, m_nLines * kCellH);
    }
    mem.SelectObject(oldPen);

    CRect rc(0, 0, kCellW, kCellH);
    DrawHeaderCellId(&mem, &rc, kXChCorner, RGB(0, 0, 0), 0);
    for (int k = 0; k < m_nColours; ++k) {
        rc = CRect((k + 1) * kCellW, 0, (k + 2) * kCellW, kCellH);
        if (m_pRecord)
            DrawHeaderCell(
                &mem, &rc,
                CString(std::string(m_pRecord->szColourName[k], strnlen(m_pRecord->szColourName[k], 16)).c_str()),
                COLORREF(m_pRecord->dwColourRGB[k]), 0);
        else
            DrawHeaderCell(&mem, &rc, grid_paint::Whole("C%d", k + 1), RGB(0, 0, 0), 0);
    }
    for (int g = 0; g < m_nGroups; ++g)
        for (int c = 0; c < m_nCells; ++c) {
            const int line = 1 + g * m_nCells + c;
            rc = CRect(0, line * kCellH, kCellW, (line + 1) * kCellH);
            // With two or more groups the label colours alternate; as COLORREF values 0xFF0000 is
            // blue and 0x0000FF red.
            const COLORREF labelColour = m_nGroups >= 2 ? (g % 2 == 0 ? 0xFF0000 : 0x0000FF) : RGB(0, 0, 0);
            DrawHeaderCell(&mem, &rc, LineLabel(g, c), labelColour, 0);
            for (int k = 0; k < m_nColours; ++k) {
                COLORREF colour = m_pRecord ? COLORREF(m_pRecord->dwColourRGB[k]) : RGB(255, 255, 255);
                // Odd display groups are lightened by 30 per channel, capped at 255.
                if (g % 2 == 1)
                    colour = RGB(std::min(GetRValue(colour) + 30, 255), std::min(GetGValue(colour) + 30, 255),
                                 std::min(GetBValue(colour) + 30, 255));
                rc = CRect((k + 1) * kCellW, line * kCellH, (k + 2) * kCellW, (line + 1) * kCellH);
                CString value;
                if (m_nMode == 2) {
                    const float v = m_fValues[k][DataGroup(g)];
                    // A float zero shows as "0", any other value with one decimal.
                    value = v == 0.0f ? CString("0") : grid_paint::Text("%0.1f", v);
                } else {
                    value.Format("%d", m_nValues[k][DataGroup(g)][DataSplit(c)]);
                }
                DrawValueCell(&mem, &rc, value, colour);
            }
        }
}

void CColorOffsetEdit::OnLButtonDown(UINT, CPoint pt)
{
    Default();
    // Coordinates relative to the first value cell; the corner cell has both negative and takes no
    // action.
    const int x = pt.x - kCellW, y = pt.y - kCellH;
    if (x >= 0 && y >= 0) {
        const int k = x / kCellW, g = (y / kCellH) / m_nCells, c = (y / kCellH) % m_nCells;
        // Any click inside the value area commits a pending edit, even beyond the last colour or
        // group.
        CommitEdit();
        if (k >= m_nColours || g >= m_nGroups) return;
        const int dg = DataGroup(g), dc = DataSplit(c);
        if (!m_pEdit) m_pEdit = std::make_unique<CColorEdit>();
        if (!m_pEdit->GetSafeHwnd()) {
            m_pEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(0, 0, kCellW, kCellH), this, 1);
            m_pEdit->SetFont(&m_Font);
        }
        m_pEdit->m_nStep = 1;
        m_pEdit->m_bFloat = m_nMode == 2;
        // The edit's colours follow the parity of the data group.
        if (dg % 2 == 1)
            m_pEdit->SetColors(RGB(255, 255, 255), RGB(50, 50, 50));
        else
            m_pEdit->SetColors(RGB(0, 0, 0), RGB(255, 255, 255));
        const int line = 1 + g * m_nCells + c;
        m_rcEdit = CRect((k + 1) * kCellW, line * kCellH, (k + 2) * kCellW, (line + 1) * kCellH);
        CRect inner = m_rcEdit;
        inner.DeflateRect(1, 1);
        m_pEdit->MoveWindow(&inner);
        if (m_nMode == 2) {
            m_pEditFloat = &m_fValues[k][dg];
            m_pEdit->SetWindowText(grid_paint::Text("%0.1f", *m_pEditFloat));
        } else {
            m_pEditInt = &m_nValues[k][dg][dc];
            CString text;
            text.Format("%d", *m_pEditInt);
            m_pEdit->SetWindowText(text);
        }
        m_pEdit->ShowWindow(SW_SHOW);
        m_pEdit->SetFocus();
        m_pEdit->SetSel(0, -1);
        return;
    }
    if (x < 0 && y >= 0) {
        const int g = (y / kCellH) / m_nCells, c = (y / kCellH) % m_nCells;
        if (g >= m_nGroups) return;
        CDigitalEditDlg dlg(this);
        // The pending edit is not committed first, so its later commit writes its text over the
        // filled value.
        if (dlg.DoModal() == IDOK) FillLine(g, c, dlg.m_fValue);
        return;
    }
    if (y < 0 && x >= 0) {
        const int k = x / kCellW;
        if (k >= m_nColours) return;
        CGroupFillDlg dlg(this);
        dlg.m_nGroups = m_nGroups;
        if (dlg.DoModal() != IDOK) return;
        // A pending edit is committed before the fill so its text does not later overwrite the
        // filled values.
        CommitEdit();
        FillGroups(k, dlg.m_bChecks, dlg.m_nValue);
    }
}

void CColorOffsetEdit::Repaint()
{
    if (GetSafeHwnd()) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}
