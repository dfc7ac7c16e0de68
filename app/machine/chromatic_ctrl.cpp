/*
 * A grid control for colour offsets that shows, per colour and group, a head line (a Y offset or
 * overlap in nozzles, Y stored in 1/48 steps) and value lines holding each working position's
 * difference from a reference block, divided by m_nMultiple. SetData sizes the grid and calls
 * Recompute, which derives m_nDelta and m_fHeadLine from the working and reference blocks;
 * ApplyToRecord turns them back into the working block. A click opens one shared CColorEdit bound
 * through a pointer into m_nDelta or m_fHeadLine, and TakeEdit parses its text back through that
 * pointer. OnPaint settles the scroll ranges and the drawn area before painting through a buffer.
 */
#include "app/machine/chromatic_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/machine/internal/grid_paint.h"
#include "sharedctrls/pane_scroll.h"

namespace {

constexpr COLORREF kChartGrid = RGB(192, 192, 192);
constexpr COLORREF kChartDisabled = RGB(190, 190, 190);
constexpr UINT kChartCorner = 51503, kOffText = 51504, kFirstHeadText = 51536, kOtherHeadText = 143;
constexpr UINT kGroupTexts[8] = {51515, 51516, 51517, 51518, 51824, 51825, 51826, 51827};

// A head line's value written back as a whole count of 1/48 nozzle. The shown value is a float that carries the
// division's rounding; a whole result must not lose one to it, so the product is nudged towards its sign by less
// than a thousandth of a step before it is truncated.
int32_t WholeSteps(double v)
{
    // Truncation goes towards zero after the nudge, e.g. 2.9999 becomes 3.0009 and then 3, while
    // -0.5 becomes -0.501 and then 0.
    return int32_t(std::trunc(v + (v >= 0 ? 1e-3 : -1e-3)));
}

} // namespace

BEGIN_MESSAGE_MAP(CChromaticCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CChromaticCtrl::CChromaticCtrl()
{
    grid_paint::CreateFont(m_Font);
}

CChromaticCtrl::~CChromaticCtrl() = default;

void CChromaticCtrl::SetReference(const calib::CalibBlock& reference)
{
    m_Reference = reference;
}

void CChromaticCtrl::SetRowsUnit(uint32_t unit)
{
    m_nUnitWord = unit;
}

void CChromaticCtrl::SetData(int colours, int groups, int splits, calib::CalibBlock* working, const uint32_t* channels,
                             int spot, int rowLength)
{
    // The counts are kept within the arrays they index: 16 colours and 8 groups for m_fHeadLine
    // and kGroupTexts, 16 splits per head.
    m_nColours = std::clamp(colours, 0, 16);
    m_nGroups = std::clamp(groups, 0, 8);
    m_nSplits = std::clamp(splits, 0, 16);
    m_pWorking = working;
    m_pChannels = channels;
    m_nSpot = spot;
    m_nRowLength = rowLength;
    // The unit is the rows-unit word (0 counts as 1) kept between 1 and the split count; e.g. word
    // 4 with 16 splits gives 4 split groups, and 2 groups then give (4 + 1) * 2 + 1 = 11 lines
    // including the header line.
    m_nUnit = std::max(1, std::min(int(m_nUnitWord ? m_nUnitWord : 1), std::max(m_nSplits, 1)));
    m_nSplitGroups = m_nSplits / m_nUnit;
    m_nLines = (m_nSplitGroups + 1) * m_nGroups + 1;
    // One column per colour plus the line-label column, plus a group-label column when there are
    // two or more groups.
    m_nColumns = m_nColours + 1 + (m_nGroups >= 2 ? 1 : 0);
    Recompute();
    // The edit is hidden and unbound without taking its text, because Recompute has just rewritten
    // the values it pointed at; a pending edit is therefore discarded.
    if (m_pEdit && m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
    m_pEditInt = nullptr;
    m_pEditFloat = nullptr;
    Repaint();
}

void CChromaticCtrl::Recompute()
{
    // The whole table is cleared, so entries beyond the current counts read 0.
    std::fill(&m_nDelta[0][0], &m_nDelta[0][0] + 2048 * 2, 0);
    if (!m_pWorking) return;
    const int m = std::max(m_nMultiple, 1);
    for (int k = 0; k < m_nColours; ++k)
        for (int g = 0; g < m_nGroups; ++g)
            for (int s = 0; s < m_nSplits; ++s) {
                const int i = calib::EntryIndex(k, g, s);
                for (int w = 0; w < 2; ++w)
                    m_nDelta[i][w] = (m_pWorking->pos[i][w] - m_Reference.pos[i][w]) / m;
            }
    RecomputeHeadLines();
}

void CChromaticCtrl::RecomputeHeadLines()
{
    if (!m_pWorking) return;
    for (int k = 0; k < m_nColours; ++k)
        for (int g = 0; g < m_nGroups; ++g) {
            const int32_t y = m_pWorking->y[calib::HeadIndex(k, g)];
            // Group 0 shows its Y in nozzles; a later group shows the row length less its Y step
            // from the group before, e.g. row length 180 and a step of 8160 give 180 - 170 = 10.
            m_fHeadLine[k][g] =
                g == 0 ? float(y) / 48.0f
                       : float(m_nRowLength) - float(y - m_pWorking->y[calib::HeadIndex(k, g - 1)]) / 48.0f;
        }
}

void CChromaticCtrl::ApplyToRecord()
{
    TakeEdit();
    if (m_pWorking) {
        const int m = std::max(m_nMultiple, 1);
        for (int k = 0; k < m_nColours; ++k) {
            for (int g = 0; g < m_nGroups; ++g) {
                int32_t& y = m_pWorking->y[calib::HeadIndex(k, g)];
                // The inverse of RecomputeHeadLines; a later group adds the previous group's Y,
                // which this loop has already rewritten because g rises, so the groups must be
                // written in this order.
                y = g == 0 ? WholeSteps(double(m_fHeadLine[k][0]) * 48.0)
                           : WholeSteps((double(m_nRowLength) - double(m_fHeadLine[k][g])) * 48.0) +
                                 m_pWorking->y[calib::HeadIndex(k, g - 1)];
                // Every split of a split group takes the delta of the group's first split, e.g.
                // with unit 4 and j = 1 splits 4 to 7 all take split 4's delta, and both words are
                // written, not only the shown one.
                for (int j = 0; j < m_nSplitGroups; ++j)
                    for (int i = 0; i < m_nUnit; ++i) {
                        const int s = m_nUnit * j + i, e = calib::EntryIndex(k, g, s);
                        for (int w = 0; w < 2; ++w)
                            m_pWorking->pos[e][w] =
                                m_nDelta[calib::EntryIndex(k, g, m_nUnit * j)][w] * m + m_Reference.pos[e][w];
                    }
            }
        }
    }
    Repaint();
}

void CChromaticCtrl::SetDirection(int word)
{
    m_nWord = word ? 1 : 0;
    ApplyToRecord();
}

void CChromaticCtrl::EnableParts(BOOL values, BOOL headLines)
{
    m_bValues = values;
    m_bHeadLines = headLines;
    Repaint();
}

void CChromaticCtrl::AddOffsets(const int values[16][8][16], BOOL rowMode)
{
    if (!m_pWorking) return;
    for (int k = 0; k < m_nColours; ++k)
        for (int g = 0; g < m_nGroups; ++g)
            for (int s = 0; s < m_nSplits; ++s)
                m_nDelta[calib::EntryIndex(k, g, s)][m_nWord] += rowMode ? values[k][g][0] : values[k][g][s];
    Repaint();
}

void CChromaticCtrl::AddHeadYOffsets(const float values[16][8])
{
    if (!m_pWorking) return;
    for (int k = 0; k < m_nColours; ++k)
        for (int g = 0; g < m_nGroups; ++g) {
            int32_t& y = m_pWorking->y[calib::HeadIndex(k, g)];
            // Unlike AddOffsets this writes the working block's Y at once, adding the nozzle
            // offset in 1/48 steps truncated towards zero, and then derives the head lines again.
            y = int32_t(std::trunc(double(values[k][g]) * 48.0 + double(y)));
        }
    RecomputeHeadLines();
    Repaint();
}

void CChromaticCtrl::MirrorDirection()
{
    // Only a pending value edit is taken here; a pending head-line edit stays open.
    if (m_pEdit && m_pEditInt) TakeEdit();
    if (!m_pWorking) return;
    const int m = std::max(m_nMultiple, 1), shown = m_nWord, other = 1 - m_nWord;
    // Starts at -100000 so the first shown position replaces it.
    int32_t largest = -100000;
    for (int k = 0; k < m_nColours; ++k)
        for (int g = 0; g < m_nGroups; ++g)
            for (int s = 0; s < m_nSplits; ++s) {
                const int e = calib::EntryIndex(k, g, s);
                // The shown word is written to the working block first so the largest position is
                // known before the other word is derived, e.g. shown 10, 30 and 25 give the other
                // word 20, 0 and 5.
                m_pWorking->pos[e][shown] = m_nDelta[e][shown] * m + m_Reference.pos[e][shown];
                largest = std::max(largest, m_pWorking->pos[e][shown]);
            }
    for (int k = 0; k < m_nColours; ++k)
        for (int g = 0; g < m_nGroups; ++g)
            for (int s = 0; s < m_nSplits; ++s) {
                const int e = calib::EntryIndex(k, g, s);
                m_pWorking->pos[e][other] = largest - m_pWorking->pos[e][shown];
                // The other word's deltas are derived again so the chart and the record agree.
                m_nDelta[e][other] = (m_pWorking->pos[e][other] - m_Reference.pos[e][other]) / m;
            }
    Repaint();
}

void CChromaticCtrl::GetRequiredSize(RECT* rc) const
{
    *rc = CRect(0, 0, m_nColumns * kCellW + 4, m_nLines * kCellH + 4);
}

CWnd* CChromaticCtrl::GetPaneScrollBar(int bar) const
{
    // Looks up a child by the id BarId gives, which is the id UpdateRanges creates the chart's own
    // bars with.
    return GetDlgItem(int(BarId(bar)));
}

bool CChromaticCtrl::IsOff(int colour, int group, int splitGroup) const
{
    if (!m_pChannels) return false;
    // The channel of a split group is that of its first split.
    const uint32_t ch = m_pChannels[calib::EntryIndex(colour, group, m_nUnit * splitGroup)];
    // A channel at the limit or at the no-channel mark is always off; below them it is off only
    // when a record is set and its in-use flag is 0.
    if (ch >= m_nChannelLimit || ch >= calib::kNoChannel) return true;
    return m_pRecord && m_pRecord->dwChannelInUse[ch] == 0;
}

bool CChromaticCtrl::HitTest(CPoint pt, Hit* hit) const
{
    const int labels = m_nGroups >= 2 ? 2 : 1;
    // Converts to content coordinates below the header line and right of the label columns.
    const int x = pt.x + m_nHPos - kCellW * labels, y = pt.y + m_nVPos - kCellH;
    if (x < 0 || y < 0) return false;
    // A band is a head line and the value lines of the split groups (as painted).
    const int band = m_nSplitGroups + 1;
    const int k = x / kCellW, g = (y / kCellH) / band, line = (y / kCellH) % band;
    if (k >= m_nColours || g >= m_nGroups) return false;
    *hit = Hit{k, g, line};
    return true;
}

CColorEdit* CChromaticCtrl::PendingEdit() const
{
    // An edit counts as pending only while it is bound and visible.
    return (m_pEditInt || m_pEditFloat) && m_pEdit && m_pEdit->GetSafeHwnd() && m_pEdit->IsWindowVisible()
               ? m_pEdit.get()
               : nullptr;
}

void CChromaticCtrl::TakeEdit()
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd()) return;
    if (m_pEditInt || m_pEditFloat) {
        CString text;
        m_pEdit->GetWindowText(text);
        // atoi and atof give 0 on text that is not a number.
        if (m_pEditInt) *m_pEditInt = std::atoi(text);
        if (m_pEditFloat) *m_pEditFloat = float(std::atof(text));
    }
    m_pEditInt = nullptr;
    m_pEditFloat = nullptr;
    m_pEdit->ShowWindow(SW_HIDE);
}

void CChromaticCtrl::OnLButtonDown(UINT, CPoint pt)
{
    // Lets the default CStatic handling run before the click is handled here.
    Default();
    Hit hit{};
    // A click outside the cells takes any pending edit and starts a drag; capture keeps mouse
    // moves coming to OnMouseMove until the button is released.
    if (!HitTest(pt, &hit)) {
        TakeEdit();
        Repaint();
        ScrollByMouse(pt);
        SetCapture();
        m_bDragging = true;
        return;
    }
    TakeEdit();
    const bool headLine = hit.line == 0;
    const int j = hit.line - 1;
    // No edit opens for an off line, for the first value line of colour 0 in group 0, or for a
    // disabled part; the click still takes any pending edit.
    if (!headLine && IsOff(hit.colour, hit.group, j)) return Repaint();
    if (!headLine && hit.colour == 0 && hit.group == 0 && j == 0) return Repaint();
    if ((headLine && !m_bHeadLines) || (!headLine && !m_bValues)) return Repaint();
    const COLORREF c = m_pRecord ? COLORREF(m_pRecord->dwColourRGB[hit.colour]) : RGB(0, 0, 0);
    if (!m_pEdit) m_pEdit = std::make_unique<CColorEdit>();
    if (!m_pEdit->GetSafeHwnd()) {
        m_pEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(0, 0, kCellW, kCellH), this, 1);
        m_pEdit->SetFont(&m_Font);
    }
    // The edit is coloured with the colour's RGB and its complement.
    m_pEdit->SetColors(0xFFFFFF - c, c);
    m_pEdit->m_bFloat = headLine;
    m_pEdit->m_nStep = headLine ? 48 : 1;
    const int labels = m_nGroups >= 2 ? 2 : 1;
    const int row = 1 + hit.group * (m_nSplitGroups + 1) + hit.line;
    CRect cell((hit.colour + labels) * kCellW - m_nHPos, row * kCellH - m_nVPos, 0, 0);
    cell.right = cell.left + kCellW;
    cell.bottom = cell.top + kCellH;
    cell.DeflateRect(1, 1);
    m_pEdit->MoveWindow(&cell);
    if (headLine) {
        m_pEditFloat = &m_fHeadLine[hit.colour][hit.group];
        m_pEdit->SetWindowText(grid_paint::Text("%0.1f", *m_pEditFloat));
    } else {
        // Binds to the shown word's delta of the split group's first split; ApplyToRecord spreads
        // it over the unit.
        m_pEditInt = &m_nDelta[calib::EntryIndex(hit.colour, hit.group, m_nUnit * j)][m_nWord];
        m_pEdit->SetWindowText(grid_paint::Whole("%d", *m_pEditInt));
    }
    m_pEdit->ShowWindow(SW_SHOW);
    m_pEdit->SetFocus();
    m_pEdit->SetSel(0, -1);
}

void CChromaticCtrl::OnLButtonUp(UINT, CPoint)
{
    if (m_bDragging) {
        m_bDragging = false;
        ReleaseCapture();
    }
}

void CChromaticCtrl::OnMouseMove(UINT, CPoint pt)
{
    if (m_bDragging) ScrollByMouse(pt);
}

void CChromaticCtrl::SwitchUnitOf(uint32_t channel, bool on)
{
    if (!m_pRecord || channel >= calib::kNoChannel) return;
    const uint32_t u = uint32_t(m_nUnit);
    // Channels switch a whole unit at a time, e.g. channel 6 with unit 4 switches channels 4 to 7.
    const uint32_t first = channel / u * u;
    for (uint32_t c = first; c < first + u && c < calib::kNoChannel; ++c)
        m_pRecord->dwChannelInUse[c] = on ? 1 : 0;
}

void CChromaticCtrl::OnRButtonDown(UINT, CPoint pt)
{
    if (!m_pChannels) return;
    TakeEdit();
    Hit hit{};
    if (HitTest(pt, &hit)) {
        if (hit.line >= 1) {
            const uint32_t ch = m_pChannels[calib::EntryIndex(hit.colour, hit.group, m_nUnit * (hit.line - 1))];
            // Toggles: the unit is switched on when the clicked channel's flag is clear, else off.
            if (m_pRecord && ch < calib::kNoChannel) SwitchUnitOf(ch, m_pRecord->dwChannelInUse[ch] == 0);
        }
    } else {
        // The colour's header cell switches every split group of every group of that colour.
        const int labels = m_nGroups >= 2 ? 2 : 1;
        const int x = pt.x + m_nHPos - kCellW * labels, y = pt.y + m_nVPos;
        if (x >= 0 && y >= 0 && y < kCellH && x / kCellW < m_nColours && m_pRecord) {
            const int k = x / kCellW;
            for (int g = 0; g < m_nGroups; ++g)
                for (int j = 0; j < m_nSplitGroups; ++j) {
                    const uint32_t ch = m_pChannels[calib::EntryIndex(k, g, m_nUnit * j)];
                    // Each flag is read when its split group is reached, so earlier switches in
                    // this loop can change later decisions.
                    if (ch < calib::kNoChannel) SwitchUnitOf(ch, m_pRecord->dwChannelInUse[ch] == 0);
                }
        }
    }
    Repaint();
}

void CChromaticCtrl::ScrollByMouse(CPoint pt)
{
    // Drag scrolling works only within 20 pixels of the right edge and with a vertical range; the
    // top and bottom 16 pixels step by one, and between them the position is proportional, e.g.
    // height 232, range 100 and y 116 give 100 * 100 / 200 = 50.
    if (m_nVRange < 1 || pt.x < m_rcClient.right - 20) return;
    int pos = m_nVPos;
    if (pt.y < 16)
        pos -= 1;
    else if (pt.y > m_rcClient.bottom - 16)
        pos += 1;
    else if (m_rcClient.Height() > 32)
        pos = (pt.y - 16) * m_nVRange / (m_rcClient.Height() - 32);
    SetVPos(pos);
}

void CChromaticCtrl::SetVPos(int pos)
{
    // Out-of-range positions are clamped, and an unchanged position neither moves the bar nor
    // repaints.
    pos = std::clamp(pos, 0, m_nVRange);
    if (pos == m_nVPos) return;
    m_nVPos = pos;
    if (m_VBar.GetSafeHwnd()) m_VBar.SetScrollPos(pos);
    Repaint();
}

void CChromaticCtrl::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
    // PaneScrollTarget gives no value for codes that should be ignored.
    const std::optional<int> next = PaneScrollTarget(code, pos, m_nHPos, m_rcClient.Width(), m_nHRange, false);
    if (!next || *next == m_nHPos) return;
    m_nHPos = *next;
    if (m_HBar.GetSafeHwnd()) m_HBar.SetScrollPos(*next);
    Repaint();
}

void CChromaticCtrl::OnVScroll(UINT code, UINT pos, CScrollBar*)
{
    if (const std::optional<int> next = PaneScrollTarget(code, pos, m_nVPos, m_rcClient.Height(), m_nVRange, true))
        SetVPos(*next);
}

void CChromaticCtrl::Repaint()
{
    if (GetSafeHwnd()) {
        // Invalidate(FALSE) skips erasing and UpdateWindow paints at once.
        Invalidate(FALSE);
        UpdateWindow();
    }
}

UINT CChromaticCtrl::BarId(int bar) const
{
    const int id = GetDlgCtrlID();
    // The horizontal bar's id comes from the low 4 bits of the control id, the vertical one from
    // its distance above kPaneFirst in steps of 16, e.g. 0xE923 gives 0xEA03 and 0xEA12.
    return bar == SB_HORZ ? kPaneHScrollFirst + UINT(id & 15) : kPaneVScrollFirst + UINT((id - int(kPaneFirst)) >> 4);
}

void CChromaticCtrl::UpdateRanges()
{
    // The chart's own bars sit along its right and bottom edges and take their room off the drawn area, so the
    // ranges are settled again once they are up or down.
    CRect whole;
    GetClientRect(&whole);
    bool h = false, v = false;
    // Showing one bar takes room that can make the other bar needed, so the ranges are settled
    // over three passes, e.g. content fitting the width exactly overflows it once a vertical bar
    // takes 16 pixels.
    for (int pass = 0; pass < 3; ++pass) {
        m_rcClient = CRect(0, 0, whole.Width() - (v ? kBarWidth : 0), whole.Height() - (h ? kBarWidth : 0));
        m_nHRange = m_nColumns * kCellW - m_rcClient.Width();
        m_nVRange = m_nLines * kCellH - m_rcClient.Height();
        h = m_nHRange > 0;
        v = m_nVRange > 0;
    }
    // Without overflow both range and position go to 0, so a shrunk grid does not stay scrolled.
    if (m_nHRange <= 0) m_nHRange = m_nHPos = 0;
    if (m_nVRange <= 0) m_nVRange = m_nVPos = 0;
    m_nHPos = std::min(m_nHPos, m_nHRange);
    m_nVPos = std::min(m_nVPos, m_nVRange);
    auto place = [&](CScrollBar& bar, int which, bool shown, int range, int pos, const CRect& rc) {
        if (!shown) {
            if (bar.GetSafeHwnd()) bar.ShowWindow(SW_HIDE);
            return;
        }
        // Bars are created on first need with the ids BarId gives.
        if (!bar.GetSafeHwnd()) bar.Create(WS_CHILD | (which == SB_VERT ? SBS_VERT : 0), rc, this, BarId(which));
        bar.MoveWindow(&rc, FALSE);
        bar.SetScrollRange(0, range, FALSE);
        bar.SetScrollPos(pos, FALSE);
        bar.ShowWindow(SW_SHOW);
        bar.EnableWindow(TRUE);
    };
    place(m_HBar, SB_HORZ, m_nHRange > 0, m_nHRange, m_nHPos,
          CRect(0, whole.bottom - kBarWidth, m_rcClient.right, whole.bottom));
    place(m_VBar, SB_VERT, m_nVRange > 0, m_nVRange, m_nVPos,
          CRect(whole.right - kBarWidth, 0, whole.right, m_rcClient.bottom));
    if (m_nVRange > 0)
        if (CWnd* pane = GetPaneScrollBar(SB_VERT)) pane->EnableWindow(TRUE);
}

void CChromaticCtrl::OnPaint()
{
    // Paint relies on m_rcClient and the clamped positions, so the ranges are settled first.
    UpdateRanges();
    grid_paint::Buffered(this, m_Font, m_rcClient, [&](CDC& dc, const CRect& area) { Paint(dc, area); });
}

void CChromaticCtrl::Paint(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    CPen grid(PS_SOLID, 1, kChartGrid);
    CPen* oldPen = dc.SelectObject(&grid);
    for (int i = 0; i <= m_nLines; ++i) {
        dc.MoveTo(0, i * kCellH - m_nVPos);
        dc.LineTo(m_nColumns * kCellW - m_nHPos, i * kCellH - m_nVPos);
    }
    for (int i = 0; i <= m_nColumns; ++i) {
        dc.MoveTo(i * kCellW - m_nHPos, 0);
        dc.LineTo(i * kCellW - m_nHPos, m_nLines * kCellH - m_nVPos);
    }
    dc.SelectObject(oldPen);
    dc.SetBkMode(TRANSPARENT);

    const int labels = m_nGroups >= 2 ? 2 : 1;
    auto cell = [&](int column, int line, int columns = 1, int lines = 1) {
        return CRect(column * kCellW - m_nHPos, line * kCellH - m_nVPos, (column + columns) * kCellW - m_nHPos,
                     (line + lines) * kCellH - m_nVPos);
    };
    // The corner header spans every label column.
    CRect rc = cell(0, 0, labels);
    DrawHeaderCellId(&dc, &rc, kChartCorner, RGB(0, 0, 0), 0);
    for (int k = 0; k < m_nColours; ++k) {
        rc = cell(labels + k, 0);
        // Without a record the colours are headed C1, C2 and so on, in black.
        const CString name = m_pRecord ? CString(m_pRecord->szColourName[k]) : grid_paint::Whole("C%d", k + 1);
        DrawHeaderCell(&dc, &rc, name, m_pRecord ? COLORREF(m_pRecord->dwColourRGB[k]) : RGB(0, 0, 0), 0);
    }
    const int band = m_nSplitGroups + 1;
    for (int g = 0; g < m_nGroups; ++g) {
        const int top = 1 + g * band;
        if (labels == 2) {
            rc = cell(0, top, 1, band);
            DrawHeaderCellId(&dc, &rc, kGroupTexts[g], RGB(0, 0, 0), 0);
        }
        rc = cell(labels - 1, top);
        // The first group's head-line label is black, every later one red.
        DrawHeaderCellId(&dc, &rc, g == 0 ? kFirstHeadText : kOtherHeadText, g == 0 ? RGB(0, 0, 0) : RGB(255, 0, 0), 0);
        for (int j = 0; j < m_nSplitGroups; ++j) {
            rc = cell(labels - 1, top + 1 + j);
            DrawHeaderCell(&dc, &rc, grid_paint::Whole("R%d", j + 1), RGB(0, 0, 0), 0);
        }
        for (int k = 0; k < m_nColours; ++k) {
            const COLORREF c = m_pRecord ? COLORREF(m_pRecord->dwColourRGB[k]) : RGB(0, 0, 0);
            rc = cell(labels + k, top);
            // Head lines and values are drawn in grey while their part is disabled.
            DrawValueCell(&dc, &rc, grid_paint::Text("%0.1f", m_fHeadLine[k][g]), m_bHeadLines ? c : kChartDisabled);
            for (int j = 0; j < m_nSplitGroups; ++j) {
                rc = cell(labels + k, top + 1 + j);
                if (IsOff(k, g, j)) {
                    // An off channel: the flat close-button face with its text at the bottom.
                    dc.DrawFrameControl(&rc, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_FLAT);
                    CString off;
                    off.LoadString(kOffText);
                    dc.SetTextColor(c);
                    dc.DrawText(off, &rc, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
                } else {
                    DrawValueCell(&dc, &rc,
                                  grid_paint::Whole("%d", m_nDelta[calib::EntryIndex(k, g, m_nUnit * j)][m_nWord]),
                                  m_bValues ? c : kChartDisabled);
                }
            }
        }
    }
}
