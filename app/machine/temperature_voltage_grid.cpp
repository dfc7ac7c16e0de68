/*
 * Shows the heads' drive voltages, temperature set points and pulse widths as a painted grid: one
 * column per head that owns a mapped channel, and one row per value of the head kind. Setup copies
 * the head table into a per-head value array (m_values). The inline editor or the row-label dialog
 * changes only that array, sets the group's changed flag and notifies the parent. StoreValues
 * later writes the array back into the table, clamping voltages and turning microseconds into
 * nanoseconds. Draw recomputes the scroll maximum on each paint, and ScrollTo clamps against the
 * value from the last paint.
 */
#include "app/machine/temperature_voltage_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/controls/digit_edit_dlg.h"
#include "app/machine/internal/buffered_paint.h"
#include "common/channel_map.h"
#include "platform/ui/readable.h"

BEGIN_MESSAGE_MAP(CTemperatureVoltageGrid, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_HSCROLL()
ON_WM_SETCURSOR()
ON_MESSAGE(WM_COLOREDIT_TAB, OnEditTab)
END_MESSAGE_MAP()

CTemperatureVoltageGrid::CTemperatureVoltageGrid()
{
    // The 14-pixel Arial font serves both the painted text and the inline editor, which takes it
    // when it is first created.
    m_font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
}

CTemperatureVoltageGrid::~CTemperatureVoltageGrid() = default;

BOOL CTemperatureVoltageGrid::Setup(int headKind, int voltageSet, tag_TVHeadTable* table,
                                    const tag_PrintHeadOpt* record)
{
    // A null record is rejected before any member changes, so the grid keeps what the previous
    // Setup gave it.
    if (!record) return FALSE;
    m_pRecord = record;
    m_pTable = table;
    // Any nonzero voltageSet selects the second voltage set; the voltage rows show and edit only
    // the selected set.
    m_nVoltSet = voltageSet ? 1 : 0;
    // A kind outside the table shows no rows; a kind with more rows than slots shows those that fit.
    m_pKind = TVHeadKind(uint32_t(headKind));
    m_nVRows = m_pKind ? std::min(m_pKind->vRows, kTVVoltSlots) : 0;
    m_nTRows = m_pKind ? std::min(m_pKind->tRows, kTVTempSlots) : 0;
    m_nPWRows = m_pKind ? std::min(m_pKind->pwRows, kTVPulseSlots) : 0;
    // Without a kind, each channel counts as its own head, and dividing by 1 keeps the head
    // computation defined.
    const int channels = m_pKind ? m_pKind->channels : 1;

    // The marks deduplicate heads and yield them in ascending order. For example, with 4 channels
    // per head, channels 8 to 11 all mark head 2. Heads at or past kHeadSlots are dropped.
    bool marked[kHeadSlots] = {};
    for (const MappedChannel& e : ChannelMap(*record, m_nChannelLimit).All()) {
        const uint32_t head = e.channel / uint32_t(channels);
        if (head < uint32_t(kHeadSlots)) marked[head] = true;
    }
    m_heads.clear();
    for (int h = 0; h < kHeadSlots; ++h)
        if (marked[h]) m_heads.push_back(h);

    // The kind's maximum voltage is also stored in the table, so the limit travels with the values
    // it bounds.
    m_fMaxVoltage = TVMaxVoltage(uint32_t(headKind));
    if (m_pTable) m_pTable->fMaxVoltage = m_fMaxVoltage;
    // Hiding the editor makes a later CommitEdit return FALSE, so text typed for the old head list
    // is dropped instead of landing in whatever column now has that index.
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
    m_nEditRow = m_nEditHead = -1;

    // Each head starts zeroed, and a slot whose channel falls outside the table stays 0.
    m_values.assign(m_heads.size(), TVHeadValues{});
    if (m_pTable)
        for (size_t i = 0; i < m_heads.size(); ++i) {
            TVHeadValues& v = m_values[i];
            const int h = m_heads[i];
            for (int r = 0; r < m_nVRows; ++r)
                if (const int c = Channel(h, kVolt, r); c >= 0) {
                    v.volt[0][r] = m_pTable->fVoltage[c];
                    v.volt[1][r] = m_pTable->fVoltage2[c];
                }
            for (int r = 0; r < m_nTRows; ++r)
                if (const int c = Channel(h, kTemp, r); c >= 0) v.temp[r] = m_pTable->fTempSetPoint[c];
            for (int r = 0; r < m_nPWRows; ++r)
                if (const int c = Channel(h, kPulse, r); c >= 0)
                    v.pulseUs[r] = float(m_pTable->nPulseWidthNs[c]) / 1000;
        }
    // Draw clamps this again against the new head count on the next paint.
    m_nScroll = 0;
    if (GetSafeHwnd()) Invalidate();
    return TRUE;
}

// A row's index is spread evenly over the head's channels using the kind's full row count. For
// example, with 8 channels and 2 voltage rows the stride is 4, so head 3 row 1 maps to 3*8+1*4 =
// 28. Channels past the table give -1, and callers skip those rows.
int CTemperatureVoltageGrid::Channel(int head, Group g, int index) const
{
    if (!m_pKind) return -1;
    const int rows = g == kVolt ? m_pKind->vRows : g == kTemp ? m_pKind->tRows : m_pKind->pwRows;
    if (rows <= 0) return -1;
    const int c = head * m_pKind->channels + index * (m_pKind->channels / rows);
    return c >= 0 && c < int(kHeadTableChannels) ? c : -1;
}

float CTemperatureVoltageGrid::ClampVoltage(float v) const
{
    // The comparison is false for negatives and NaN alike, so both become 0.
    if (!(v >= 0.0f)) return 0.0f; // NaN too
    return std::min(v, m_fMaxVoltage);
}

// Writes m_values back into the head table for every channel that lies inside it. Voltages are
// clamped in the grid copy as well, so the display matches what was stored. Callers commit any
// open edit first, because the editor's text is not part of m_values.
void CTemperatureVoltageGrid::StoreValues()
{
    if (!m_pTable) return;
    for (size_t i = 0; i < m_heads.size(); ++i) {
        TVHeadValues& v = m_values[i];
        const int h = m_heads[i];
        for (int r = 0; r < m_nVRows; ++r)
            if (const int c = Channel(h, kVolt, r); c >= 0) {
                m_pTable->fVoltage[c] = v.volt[0][r] = ClampVoltage(v.volt[0][r]);
                m_pTable->fVoltage2[c] = v.volt[1][r] = ClampVoltage(v.volt[1][r]);
            }
        for (int r = 0; r < m_nTRows; ++r)
            if (const int c = Channel(h, kTemp, r); c >= 0) m_pTable->fTempSetPoint[c] = v.temp[r];
        for (int r = 0; r < m_nPWRows; ++r)
            if (const int c = Channel(h, kPulse, r); c >= 0) {
                // Adding 0.5 rounds to the nearest nanosecond, so 2.5 us becomes 2500.5 and then
                // 2500. Non-positive values store 0, and values too large for 32 bits saturate at
                // 0xFFFFFFFF.
                const double ns = double(v.pulseUs[r]) * 1000 + 0.5;
                m_pTable->nPulseWidthNs[c] = ns > 0 ? (ns < 4294967295.0 ? uint32_t(ns) : 0xFFFFFFFFu) : 0;
            }
    }
}

// Value rows are laid out voltage, then temperature, then pulse width. With 2 voltage rows and 1
// temperature row, row 2 is kTemp index 0 and row 3 is kPulse index 0. On kNone, *index is left
// untouched.
CTemperatureVoltageGrid::Group CTemperatureVoltageGrid::RowGroup(int row, int* index) const
{
    if (row < 0) return kNone;
    if (row < m_nVRows) {
        *index = row;
        return kVolt;
    }
    row -= m_nVRows;
    if (row < m_nTRows) {
        *index = row;
        return kTemp;
    }
    row -= m_nTRows;
    if (row < m_nPWRows) {
        *index = row;
        return kPulse;
    }
    return kNone;
}

// headIndex indexes m_values directly, so callers pass a position below Heads().size() and an
// index that RowGroup produced.
float& CTemperatureVoltageGrid::Slot(int headIndex, Group g, int index)
{
    TVHeadValues& v = m_values[size_t(headIndex)];
    if (g == kVolt) return v.volt[m_nVoltSet][index];
    if (g == kTemp) return v.temp[index];
    return v.pulseUs[index];
}

const char* CTemperatureVoltageGrid::RowLabel(int r) const
{
    int index = 0;
    // RowGroup returns a group only when there are rows, and rows exist only when m_pKind is set,
    // so the dereferences below have a kind.
    switch (RowGroup(r, &index)) {
    case kVolt:
        return HeadLabel(m_pKind->vSet, index);
    case kTemp:
        return HeadLabel(m_pKind->tSet, index);
    case kPulse:
        return HeadLabel(m_pKind->pwSet, index);
    default:
        return "";
    }
}

// Moves the editor's text into the cell that OnLButtonDown recorded. The editor is hidden first,
// so a second call, for example from Tab and then a click, finds it invisible and does nothing.
// atof turns text that is not a number into 0.
BOOL CTemperatureVoltageGrid::CommitEdit()
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd() || !m_pEdit->IsWindowVisible()) return FALSE;
    m_pEdit->ShowWindow(SW_HIDE);
    int index = 0;
    const Group g = RowGroup(m_nEditRow, &index);
    if (g == kNone || m_nEditHead < 0 || m_nEditHead >= int(m_heads.size())) return FALSE;
    CString text;
    m_pEdit->GetWindowText(text);
    const float typed = float(std::atof(text));
    Slot(m_nEditHead, g, index) = g == kVolt ? ClampVoltage(typed) : typed;
    // The per-group flag tells the page which driver updates Apply must send.
    m_bChanged[g] = TRUE;
    Invalidate();
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_TVGRID_EDITED, 0, 0);
    return TRUE;
}

void CTemperatureVoltageGrid::SetVoltageSet(int set)
{
    // A pending voltage is committed into the set it was typed for before the switch.
    CommitEdit();
    m_nVoltSet = set ? 1 : 0;
    if (GetSafeHwnd()) Invalidate();
}

void CTemperatureVoltageGrid::SelectHead(int headNumber)
{
    // The value is a head number, as held in Heads(), not a column index.
    m_nSelHead = headNumber;
    if (GetSafeHwnd()) Invalidate();
}

void CTemperatureVoltageGrid::GetFitRect(RECT* rc) const
{
    rc->left = rc->top = 0;
    // The width covers the label column plus one column per head, and 2 pixels of border. For
    // example, 3 heads give 4*80+2 = 322.
    rc->right = (int(m_heads.size()) + 1) * kTVCellWidth + 2;
    rc->bottom = (Rows() + 1) * kTVCellHeight + 2;
}

CRect CTemperatureVoltageGrid::CellRect(int row, int headIndex) const
{
    // Column 0 is the label column, so heads scrolled to its left get an empty rectangle.
    const int column = headIndex - m_nScroll + 1;
    if (column < 1) return CRect();
    const int x = column * kTVCellWidth, y = (row + 1) * kTVCellHeight;
    // The extra pixel makes the cell cover the grid lines on its right and bottom.
    return CRect(x, y, x + kTVCellWidth + 1, y + kTVCellHeight + 1);
}

void CTemperatureVoltageGrid::OnPaint()
{
    PaintBuffered(*this, [this](CDC& dc, const CRect& client) { Draw(dc, client); });
}

void CTemperatureVoltageGrid::Draw(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(&client, kTVGridBack);
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);

    const int heads = int(m_heads.size()), rows = Rows();
    // For example, a 330-pixel client holds 4 columns, so 3 head columns are visible. With 6 heads
    // the scroll maximum is (6+1)-4 = 3.
    const int visible = std::max(client.Width() / kTVCellWidth - 1, 0);
    m_nScrollMax = std::max((heads + 1) - (client.Width() / kTVCellWidth), 0);
    m_nScroll = std::clamp(m_nScroll, 0, m_nScrollMax);
    // The scroll bar is only synced when the page has given the grid WS_HSCROLL.
    if (GetStyle() & WS_HSCROLL) {
        SetScrollRange(SB_HORZ, 0, m_nScrollMax, FALSE);
        SetScrollPos(SB_HORZ, m_nScroll, FALSE);
    }
    // The count includes the label column and one partly visible head column. With 6 heads, scroll
    // 0 and 3 visible columns, this gives min(6,4)+1 = 5.
    const int columns = std::min(heads - m_nScroll, visible + 1) + 1;

    CPen line;
    line.CreatePen(PS_SOLID, 1, kTVGridLine);
    CPen* oldPen = dc.SelectObject(&line);
    for (int r = 0; r <= rows + 1; ++r) {
        dc.MoveTo(0, r * kTVCellHeight);
        dc.LineTo(columns * kTVCellWidth + 1, r * kTVCellHeight);
    }
    for (int c = 0; c <= columns; ++c) {
        dc.MoveTo(c * kTVCellWidth, 0);
        dc.LineTo(c * kTVCellWidth, (rows + 1) * kTVCellHeight + 1);
    }
    dc.SelectObject(oldPen);

    CString text;
    text.LoadString(kTVCornerString);
    CRect cell(0, 0, kTVCellWidth, kTVCellHeight);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(text, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    for (int r = 0; r < rows; ++r) {
        int index = 0;
        const Group g = RowGroup(r, &index);
        dc.SetTextColor(
            ReadableOn(g == kVolt ? (m_nVoltSet ? RGB(0, 0, 255) : RGB(255, 0, 0)) : RGB(0, 0, 0), kTVGridBack));
        CRect label(0, (r + 1) * kTVCellHeight, kTVCellWidth, (r + 2) * kTVCellHeight);
        dc.DrawText(RowLabel(r), -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    CString format;
    format.LoadString(kTVHeadString);
    for (int i = m_nScroll; i < heads && i - m_nScroll < columns - 1; ++i) {
        const int head = m_heads[size_t(i)];
        const bool selected = head == m_nSelHead;
        const int x = (i - m_nScroll + 1) * kTVCellWidth;
        CRect top(x, 0, x + kTVCellWidth, kTVCellHeight);
        // Falls back to "%d" when the resource string is empty; heads are shown 1-based.
        text.Format(format.IsEmpty() ? "%d" : format.GetString(), head + 1);
        dc.SetTextColor(selected ? ReadableOn(RGB(255, 0, 0), kTVGridBack) : RGB(0, 0, 0));
        dc.DrawText(text, &top, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        const TVHeadValues& v = m_values[size_t(i)];
        for (int r = 0; r < rows; ++r) {
            int index = 0;
            const Group g = RowGroup(r, &index);
            CRect value(x + 1, (r + 1) * kTVCellHeight + 1, x + kTVCellWidth, (r + 2) * kTVCellHeight);
            COLORREF back;
            if (g == kVolt) {
                // The shade depends on the voltage set and the selection, and the blue component
                // alternates by column, so adjacent heads differ.
                const int red = selected ? (m_nVoltSet ? 180 : 200) : (m_nVoltSet ? 240 : 250);
                back = RGB(red, red, i % 2 ? 100 : 150);
                text.Format("%0.1fV", double(v.volt[m_nVoltSet][index]));
            } else if (g == kTemp) {
                back = RGB(230, 230, 180);
                text.Format("%0.1fC", double(v.temp[index]));
            } else {
                back = RGB(250, 250, 180);
                text.Format("%0.1fus", double(v.pulseUs[index]));
            }
            dc.FillSolidRect(&value, back);
            dc.SetTextColor(RGB(0, 0, 0));
            dc.DrawText(text, &value, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    dc.SelectObject(oldFont);
}

void CTemperatureVoltageGrid::OnLButtonDown(UINT, CPoint at)
{
    CommitEdit();
    // For x less than kTVCellWidth, the integer division truncates toward zero and gives column 0
    // as well. The check on the next lines keeps the label column out.
    const int column = (at.x - kTVCellWidth) / kTVCellWidth + m_nScroll;
    const int row = (at.y - kTVCellHeight) / kTVCellHeight;
    int index = 0;
    const Group g = at.x >= kTVCellWidth && at.y >= kTVCellHeight ? RowGroup(row, &index) : kNone;
    // Editing needs access; without it, a cell click falls through to the later branches, which do
    // nothing inside the value area.
    if (g != kNone && column < int(m_heads.size()) && m_bAccess) {
        const int head = m_heads[size_t(column)];
        m_nEditRow = row;
        m_nEditHead = column;
        // wParam 0 marks the origin as this grid; the page passes the head on to the state grid.
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_HEAD_SELECTED, 0, LPARAM(head));
        SelectHead(head);
        // The editor is created once and reused; later clicks only move it and refill it.
        if (!m_pEdit) m_pEdit = std::make_unique<CColorEdit>();
        if (!m_pEdit->GetSafeHwnd()) {
            m_pEdit->Create(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, CRect(0, 0, 10, 10), this, 1);
            m_pEdit->SetFont(&m_font);
        }
        m_pEdit->m_bFloat = TRUE;
        m_pEdit->m_fStep = 0.1f;
        m_pEdit->m_fMin = 0.0f;
        m_pEdit->m_fMax = m_fMaxVoltage;
        CRect rc = CellRect(row, column);
        rc.DeflateRect(1, 1);
        m_pEdit->MoveWindow(&rc);
        CString text;
        text.Format("%0.1f", double(Slot(column, g, index)));
        m_pEdit->SetWindowText(text);
        m_pEdit->ShowWindow(SW_SHOW);
        m_pEdit->SetFocus();
        m_pEdit->SetSel(0, -1);
        return;
    }
    // Below the value rows lies the scroll strip. The 16-pixel ends step one column, and any other
    // point jumps proportionally. Capture keeps mouse moves arriving during the drag.
    if (at.y >= ScrollAreaTop()) {
        CRect client;
        GetClientRect(&client);
        if (at.x < 16)
            ScrollTo(m_nScroll - 1);
        else if (at.x > client.right - 16)
            ScrollTo(m_nScroll + 1);
        else
            ScrollByPoint(at);
        m_bDragging = TRUE;
        SetCapture();
        return;
    }
    // A click on a row label sets that row for every head at once through the digit-entry dialog.
    if (at.x < kTVCellWidth && at.y >= kTVCellHeight + 1 && m_bAccess && row < Rows()) {
        CDigitalEditDlg entry(this);
        if (entry.DoModal() != IDOK) return;
        const Group group = RowGroup(row, &index);
        for (size_t i = 0; i < m_heads.size(); ++i)
            Slot(int(i), group, index) = group == kVolt ? ClampVoltage(entry.m_fValue) : entry.m_fValue;
        m_bChanged[group] = TRUE;
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_TVGRID_EDITED, 0, 0);
        Invalidate();
    }
}

void CTemperatureVoltageGrid::ScrollByPoint(CPoint at)
{
    CRect client;
    GetClientRect(&client);
    // The x range 16 .. width-48 maps onto 0 .. m_nScrollMax. For example, with width 400, max 3
    // and x 200: span 336, and (184*3)/336 gives 1.
    const int span = client.Width() - 64;
    if (span > 0) ScrollTo((at.x - 16) * m_nScrollMax / span);
}

void CTemperatureVoltageGrid::ScrollTo(int pos)
{
    const int clamped = std::clamp(pos, 0, m_nScrollMax);
    // An unchanged position causes no repaint.
    if (clamped == m_nScroll) return;
    m_nScroll = clamped;
    if (GetStyle() & WS_HSCROLL) SetScrollPos(SB_HORZ, m_nScroll);
    Invalidate();
}

void CTemperatureVoltageGrid::OnLButtonUp(UINT, CPoint)
{
    // Only a press in the scroll strip starts a drag, so other releases are ignored.
    if (!m_bDragging) return;
    m_bDragging = FALSE;
    ReleaseCapture();
}

void CTemperatureVoltageGrid::OnMouseMove(UINT, CPoint at)
{
    if (m_bDragging) ScrollByPoint(at);
}

void CTemperatureVoltageGrid::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
    // Page steps move one column, the same as line steps; thumb positions are taken directly and
    // clamped.
    switch (code) {
    case SB_LINELEFT:
    case SB_PAGELEFT:
        ScrollTo(m_nScroll - 1);
        break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
        ScrollTo(m_nScroll + 1);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        ScrollTo(int(pos));
        break;
    default:
        break;
    }
}

BOOL CTemperatureVoltageGrid::OnSetCursor(CWnd* wnd, UINT hit, UINT message)
{
    CPoint at;
    ::GetCursorPos(&at);
    ScreenToClient(&at);
    // The hand appears only over the row labels, where a click opens the whole-row entry, and only
    // when the page supplied a cursor.
    if (m_hHand && at.x < kTVCellWidth && at.y > kTVCellHeight && at.y < ScrollAreaTop()) {
        ::SetCursor(m_hHand);
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hit, message);
}

// Tab in the editor commits the cell without moving to another one.
LRESULT CTemperatureVoltageGrid::OnEditTab(WPARAM, LPARAM)
{
    CommitEdit();
    return 0;
}
