// The head arrangement chart: painting, hit test, in-place editing, scrolling and the commit into the record.
#include "confmgr/internal/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "confmgr/internal/color_slot_dlg.h"
#include "confmgr/internal/fixed_text.h"
#include "confmgr/internal/head_move_dlg.h"
#include "confmgr/internal/hollin.h"
#include "platform/ui/readable.h"
#include "sharedctrls/pane_scroll.h"

namespace {

// Keeps an editable copy of a print-head record and shows it as a grid of cells. Reload turns the
// record's micrometre positions and its Y offsets (in 48ths) into the float arrays the chart
// shows. Painting, hit tests, in-place edits and head moves work on those floats. Commit writes
// them back, shifting them so the smallest Y offset and the smallest home-side position become 0.
// The grid has one label column, or two when there are several groups, then one column per colour.
// Row 0 is the header, then each group has its group row followed by its split rows. A pending
// edit reaches its target only through EndEdit, which click handlers, MoveHead and Commit call
// before they act.
constexpr int kEntries = 2048;
// The stored Y offsets are 48 times the values the chart shows.
constexpr double kYFactor = 48.0;

// Index into the kEntries table, with a stride of 8 groups per colour and 16 splits per group; for
// example colour 2, group 1, split 3 gives (16 + 1) * 16 + 3 = 275.
int EntryOf(int colour, int group, int split)
{
    return (colour * 8 + group) * 16 + split;
}

// The title over the label columns.
constexpr const char* kTableTitle = "颜色表";

// The text on a cell filled with an ink's colour: the opposite colour, in a shade that reads on the fill.
COLORREF TextOn(COLORREF fill)
{
    // The inverse of the fill's 24 bits is handed to ReadableOn together with the fill; for
    // example 0xEFAE00 gives 0x1051FF.
    return ReadableOn(0xFFFFFF - (fill & 0xFFFFFF), fill & 0xFFFFFF);
}

// Text longer than 63 characters is cut, because snprintf stops at the buffer size.
std::string Format(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// A negative LOGFONT height asks for a character height of that many pixels.
void MakeFont(CFont& font, int pixels)
{
    LOGFONT lf{};
    lf.lfHeight = -pixels;
    lf.lfWeight = 400;
    std::strcpy(lf.lfFaceName, "Arial");
    font.CreateFontIndirect(&lf);
}

} // namespace

// Takes content coordinates, so callers add the scroll positions first. With two groups of two
// splits there are three rows per group, so row 5 gives r = 4, group 1, r % 3 = 1, and a SplitRow
// hit with split 0.
ChartHit ChartHitTest(int x, int y, int colours, int groups, int splits)
{
    ChartHit hit;
    const int label = groups > 1 ? 2 : 1;
    if (x < 0 || y < 0 || splits < 0) return hit;
    const int column = x / kChartCellWidth - label;
    if (column < 0 || column >= colours) return hit;
    const int row = y / kChartCellHeight;
    hit.colour = column;
    if (row == 0) {
        hit.kind = ChartHit::Header;
        return hit;
    }
    const int r = row - 1;
    const int group = r / (splits + 1);
    // A row below the last group returns an empty hit, which also drops the colour already set.
    if (group >= groups) return {};
    hit.group = group;
    if (r % (splits + 1) == 0) {
        hit.kind = ChartHit::GroupRow;
    } else {
        hit.kind = ChartHit::SplitRow;
        hit.split = r % (splits + 1) - 1;
    }
    return hit;
}

BEGIN_MESSAGE_MAP(CChromaticCtrl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_VSCROLL()
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CChromaticCtrl::CChromaticCtrl() : m_nPos(new int32_t[kEntries][2]()), m_fX(new float[kEntries]())
{
    MakeFont(m_font14, 14);
    MakeFont(m_font20, 20);
}

CChromaticCtrl::~CChromaticCtrl() = default;

void CChromaticCtrl::Setup(int colours, int groups, int splits)
{
    // Clamped so that the loops over colours, groups and splits stay within the fixed tables.
    m_nColours = std::clamp(colours, 0, 16);
    m_nGroups = std::clamp(groups, 0, 8);
    m_nSplits = std::clamp(splits, 0, 16);
    Reload();
    if (GetSafeHwnd()) {
        ShowScrollBar(SB_BOTH, TRUE);
        Invalidate();
    }
}

void CChromaticCtrl::SetChannelsPerHead(int perHead, int perSplit)
{
    m_nPerHead = perHead;
    m_nPerSplit = perSplit;
}

void CChromaticCtrl::SetChannelPage(int page)
{
    m_nPage = page;
    if (GetSafeHwnd()) Invalidate();
}

void CChromaticCtrl::SetSpotColourCount(int count)
{
    m_nSpot = count;
    if (GetSafeHwnd()) Invalidate();
}

void CChromaticCtrl::SetHomeRight(int right)
{
    // The home side picks which of each entry's two words Reload shows, so a change reloads from
    // the record and drops any uncommitted float values.
    if (m_bHomeRight == right) return;
    // The X positions shown are those of the other side's words.
    m_bHomeRight = right;
    Reload();
    if (GetSafeHwnd()) Invalidate();
}

void CChromaticCtrl::Reload()
{
    // Without a record the float arrays keep their previous contents.
    if (!m_pRecord) return;
    std::memcpy(m_nPos.get(), m_pRecord->nPosA, sizeof m_pRecord->nPosA);
    std::memcpy(m_nYOff, m_pRecord->nHeadYOffset, sizeof m_nYOff);
    // Home on the right shows word 0, otherwise word 1. Micrometres become millimetres, so 12345
    // reads 12.345, and a Y offset of 24 reads 0.5.
    const int word = m_bHomeRight ? 0 : 1;
    for (int e = 0; e < kEntries; ++e)
        m_fX[e] = float(m_nPos[e][word]) / 1000.0f;
    for (int h = 0; h < 128; ++h)
        m_fY[h] = float(m_nYOff[h]) / float(kYFactor);
}

void CChromaticCtrl::EndEdit()
{
    // When no edit is open this does nothing, so it is safe to call before every click and commit.
    if (m_editKind == EditKind::None || !m_pEdit) return;
    CString text;
    m_pEdit->GetWindowText(text);
    // strtof and strtol give 0 for text that does not start with a number. Float edits only change
    // the chart's arrays, while a channel edit writes straight into the record.
    if (m_editKind == EditKind::Float)
        *m_pEditFloat = std::strtof(text.GetString(), nullptr);
    else
        *m_pEditChannel = uint32_t(std::strtol(text.GetString(), nullptr, 10));
    // Clearing the kind and the pointers makes a second call a no-op.
    m_editKind = EditKind::None;
    m_pEditFloat = nullptr;
    m_pEditChannel = nullptr;
    // Its value taken, the edit no longer stands for a cell.
    if (m_pEdit->GetSafeHwnd()) m_pEdit->ShowWindow(SW_HIDE);
}

// Works in three passes over the colours, groups and splits shown. First, each channel gets the X
// value of the entry visited last. Second, both words are set and the minima and maxima are
// gathered. Third, the values are made relative. Heads and entries outside the current shape are
// left as they are.
void CChromaticCtrl::Commit()
{
    EndEdit();
    if (m_pRecord && m_nColours > 0 && m_nGroups > 0) {
        tag_PrintHeadOpt& r = *m_pRecord;
        // The X position of each physical channel: of the entry visited last.
        float channelX[256] = {};
        for (int c = 0; c < m_nColours; ++c)
            for (int g = 0; g < m_nGroups; ++g)
                for (int k = 0; k < m_nSplits; ++k) {
                    const int e = EntryOf(c, g, k);
                    // A channel above 255 is reset to 0 so that it can index the 256-slot channelX
                    // table.
                    if (r.dwChannel[e] > 255) r.dwChannel[e] = 0;
                    channelX[r.dwChannel[e]] = m_fX[e];
                }
        int32_t minY = INT32_MAX, minPos = INT32_MAX, maxPos = INT32_MIN;
        for (int c = 0; c < m_nColours; ++c)
            for (int g = 0; g < m_nGroups; ++g) {
                const int head = c * 8 + g;
                // The 0.4 added before truncation rounds values just under a step downward: 0.99 *
                // 48 = 47.52, plus 0.4 is 47.92, which stores 47.
                r.nHeadYOffset[head] = int32_t(std::trunc(double(m_fY[head]) * kYFactor + 0.4));
                minY = std::min(minY, r.nHeadYOffset[head]);
                for (int k = 0; k < m_nSplits; ++k) {
                    const int e = EntryOf(c, g, k);
                    // Channels are only ever marked in use here, never cleared.
                    r.dwChannelInUse[r.dwChannel[e]] = 1;
                    // Rounded to the micrometre: a millimetre value read from a word gives that word back.
                    const auto um = int32_t(std::lround(double(channelX[r.dwChannel[e]]) * 1000.0));
                    r.nPosA[e][0] = r.nPosA[e][1] = um;
                    minPos = std::min(minPos, um);
                    maxPos = std::max(maxPos, um);
                }
            }
        const int home = m_bHomeRight ? 0 : 1;
        for (int c = 0; c < m_nColours; ++c)
            for (int g = 0; g < m_nGroups; ++g) {
                // Example with home on the left: positions 5000, 6500, 12000, 13500, 700 and 2200
                // give minPos 700 and maxPos 13500. The home word of the first entry becomes 4300,
                // and its other word becomes 13500 - 5000 = 8500.
                r.nHeadYOffset[c * 8 + g] -= minY;
                for (int k = 0; k < m_nSplits; ++k) {
                    int32_t(&pair)[2] = r.nPosA[EntryOf(c, g, k)];
                    const int32_t word = pair[home];
                    pair[home] = word - minPos;
                    pair[1 - home] = maxPos - word;
                }
            }
    }
    // Reload brings the floats in line with the rounded, shifted values just written.
    Reload();
    if (GetSafeHwnd()) Invalidate();
}

CSize CChromaticCtrl::ContentSize() const
{
    const int columns = m_nColours + LabelColumns();
    // One header row plus, for each group, its group row and its split rows; 3 colours, 1 group
    // and 2 splits give 4 columns by 4 rows.
    const int rows = m_nGroups * (m_nSplits + 1) + 1;
    return CSize(columns * kChartCellWidth, rows * kChartCellHeight);
}

void CChromaticCtrl::UpdateScrollBars(const CRect& client)
{
    const CSize content = ContentSize();
    // The scroll maximum is how much of the content lies outside the client. Positions are clamped
    // again because the content or the client may have shrunk.
    m_nHMax = std::max(0, int(content.cx) - client.Width());
    m_nVMax = std::max(0, int(content.cy) - client.Height());
    m_nHPos = std::clamp(m_nHPos, 0, m_nHMax);
    m_nVPos = std::clamp(m_nVPos, 0, m_nVMax);
    // Draw calls this, so the scroll ranges follow the size only after a paint.
    if (!GetSafeHwnd()) return;
    SetScrollRange(SB_HORZ, 0, m_nHMax, FALSE);
    SetScrollPos(SB_HORZ, m_nHPos, FALSE);
    ShowScrollBar(SB_HORZ, m_nHMax > 0);
    SetScrollRange(SB_VERT, 0, m_nVMax, FALSE);
    SetScrollPos(SB_VERT, m_nVPos, FALSE);
    ShowScrollBar(SB_VERT, m_nVMax > 0);
}

COLORREF CChromaticCtrl::SlotColour(int c) const
{
    // The record's colour wins. Without a record, the last m_nSpot slots are white spot columns
    // and the rest use the default slot table.
    if (m_pRecord) return m_pRecord->dwColourRGB[c];
    if (c >= m_nColours - m_nSpot) return RGB(255, 255, 255);
    return kDefaultColourSlots[c].colour;
}

std::string CChromaticCtrl::CellText(int column, int row) const
{
    const int labels = LabelColumns();
    // Takes grid column and row numbers, not pixels; anything outside the grid gives an empty
    // string.
    if (row < 0 || column < 0 || column >= labels + m_nColours || row > m_nGroups * (m_nSplits + 1)) return {};
    if (row == 0) {
        if (column < labels) return kTableTitle;
        const int c = column - labels;
        if (m_pRecord) return FieldText(m_pRecord->szColourName[c], 16);
        // With 4 colours and 2 spots, slots 2 and 3 read W1 and W2; a single spot reads W.
        if (c >= m_nColours - m_nSpot) return m_nSpot == 1 ? "W" : "W" + std::to_string(c - (m_nColours - m_nSpot) + 1);
        return kDefaultColourSlots[c].name;
    }
    const int g = (row - 1) / (m_nSplits + 1);
    // k is -1 on a group row and the split index on a split row.
    const int k = (row - 1) % (m_nSplits + 1) - 1;
    if (column == 0) return k < 0 ? "Y 向偏移" : "S" + std::to_string(k + 1);
    if (column < labels) return k < 0 ? "G" + std::to_string(g + 1) : std::string();
    const int c = column - labels;
    if (k < 0) return Format("%0.2f", double(m_fY[c * 8 + g]));
    const int e = EntryOf(c, g, k);
    // The channel page shows the record's channel number, or 0 when there is no record.
    if (m_nPage == 1) return std::to_string(m_pRecord ? m_pRecord->dwChannel[e] : 0u);
    return Format("%0.3f", double(m_fX[e]));
}

void CChromaticCtrl::Draw(CDC& dc)
{
    CRect client;
    GetClientRect(&client);
    UpdateScrollBars(client);
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    const CSize content = ContentSize();
    const int left = -m_nHPos, top = -m_nVPos;

    // The grid.
    CPen grid(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&grid);
    // Lines are drawn one cell apart from the scrolled origin and stop at the content's far edge,
    // so the area beyond it stays white.
    for (int y = top; y < client.bottom && y <= top + content.cy; y += kChartCellHeight) {
        dc.MoveTo(0, y);
        dc.LineTo(client.right, y);
    }
    for (int x = left; x < client.right && x <= left + content.cx; x += kChartCellWidth) {
        dc.MoveTo(x, 0);
        dc.LineTo(x, client.bottom);
    }
    dc.SelectObject(oldPen);

    dc.SetBkMode(TRANSPARENT);
    CFont* oldFont = dc.SelectObject(&m_font14);
    auto cell = [&](int column, int row) {
        return CRect(left + column * kChartCellWidth, top + row * kChartCellHeight,
                     left + (column + 1) * kChartCellWidth, top + (row + 1) * kChartCellHeight);
    };
    // A label wider than its cell is drawn in a font made small enough to fit it whole.
    auto label = [&](CRect rc, const std::string& text) {
        dc.SetTextColor(RGB(0, 0, 0));
        const int room = rc.Width() - 4;
        const int width = dc.GetTextExtent(text.c_str(), -1).cx;
        CFont fitted;
        CFont* before = nullptr;
        if (width > room && width > 0) {
            MakeFont(fitted, std::max(8, 14 * room / width));
            before = dc.SelectObject(&fitted);
        }
        dc.DrawText(text.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The previous font is selected back before the fitted font is destroyed at the end of the
        // lambda.
        if (before) dc.SelectObject(before);
    };
    auto filled = [&](CRect rc, COLORREF fill, const std::string& text, CFont* font) {
        // The one-pixel inset leaves the grid lines visible around each fill.
        rc.DeflateRect(1, 1);
        dc.FillSolidRect(&rc, fill);
        dc.SetTextColor(TextOn(fill));
        CFont* before = dc.SelectObject(font);
        dc.DrawText(text.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(before);
    };

    const int labels = LabelColumns();
    CRect title = cell(0, 0);
    title.right = left + labels * kChartCellWidth;
    // The title spans every label column and is drawn once, so the loop below starts row 0 after
    // the label columns.
    label(title, kTableTitle);
    const int rows = m_nGroups * (m_nSplits + 1) + 1;
    for (int row = 0; row < rows; ++row) {
        for (int column = row == 0 ? labels : 0; column < labels + m_nColours; ++column) {
            const std::string text = CellText(column, row);
            if (column < labels) {
                label(cell(column, row), text);
                continue;
            }
            // Channel numbers on split rows are drawn in the 20-pixel font; all other cells use 14
            // pixels.
            const bool channel = m_nPage == 1 && row > 0 && (row - 1) % (m_nSplits + 1) != 0;
            filled(cell(column, row), SlotColour(column - labels), text, channel ? &m_font20 : &m_font14);
        }
    }
    dc.SelectObject(oldFont);
}

void CChromaticCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty()) return;
    // Painted off-screen and copied at once.
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* old = mem.SelectObject(&picture);
    Draw(mem);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void CChromaticCtrl::BeginEdit(const ChartHit& hit)
{
    const int labels = LabelColumns();
    // For example group 0, split 1 with 2 splits per group gives 1 + 0 + 1 + 1 = 3. The rectangle
    // is placed in client coordinates by subtracting the scroll positions.
    const int row = hit.kind == ChartHit::GroupRow ? 1 + hit.group * (m_nSplits + 1)
                                                   : 1 + hit.group * (m_nSplits + 1) + 1 + hit.split;
    CRect rc(-m_nHPos + (labels + hit.colour) * kChartCellWidth, -m_nVPos + row * kChartCellHeight, 0, 0);
    rc.right = rc.left + kChartCellWidth;
    rc.bottom = rc.top + kChartCellHeight;
    rc.DeflateRect(1, 1);
    // The edit window is created on first use and then reused for every later cell.
    if (!m_pEdit) {
        m_pEdit = std::make_unique<CColorEdit>(ColorEditVariant::ConfigManager);
        m_pEdit->Create(WS_CHILD | ES_AUTOHSCROLL, rc, this, 1);
        m_pEdit->SetFont(&m_font14);
    }
    const int e = EntryOf(hit.colour, hit.group, hit.split);
    std::string text;
    if (hit.kind == ChartHit::GroupRow) {
        m_editKind = EditKind::Float;
        m_pEditFloat = &m_fY[hit.colour * 8 + hit.group];
        m_pEdit->m_bFloat = TRUE;
        text = Format("%0.2f", double(*m_pEditFloat));
    } else if (m_nPage == 1) {
        m_editKind = EditKind::Channel;
        // This needs m_pRecord; OnLButtonDown refuses split rows on the channel page when there is
        // no record.
        m_pEditChannel = &m_pRecord->dwChannel[e];
        m_pEdit->m_bFloat = FALSE;
        text = std::to_string(*m_pEditChannel);
    } else {
        m_editKind = EditKind::Float;
        m_pEditFloat = &m_fX[e];
        m_pEdit->m_bFloat = TRUE;
        text = Format("%0.3f", double(*m_pEditFloat));
    }
    // The edit's colours come from the default slot table, even when the record has its own
    // colours.
    const COLORREF fill = kDefaultColourSlots[hit.colour].colour;
    m_pEdit->SetColors(TextOn(fill), fill);
    m_pEdit->MoveWindow(&rc);
    m_pEdit->SetWindowText(text.c_str());
    m_pEdit->ShowWindow(SW_SHOW);
    m_pEdit->SetFocus();
    m_pEdit->SetSel(0, -1);
}

void CChromaticCtrl::OpenColourDialog(int slot)
{
    // Needs a record; the only caller checks for one first.
    tag_PrintHeadOpt& r = *m_pRecord;
    CColorSlotDlg dlg(this);
    dlg.m_strTablePath = m_strFolder + "globalink.tbl";
    dlg.m_nKindIn = r.ColourKind[slot];
    dlg.m_strName = FieldText(r.szColourName[slot], 16).c_str();
    dlg.m_crColour = r.dwColourRGB[slot];
    dlg.m_nInkId = r.InkId[slot];
    dlg.m_nDataIndex = r.DataIndex[slot];
    if (dlg.DoModal() != IDOK) return;
    // The chosen kind index 0, 1 or 2 is stored as the bit 1, 2 or 4.
    r.ColourKind[slot] = uint8_t(1 << std::clamp(dlg.m_nKind, 0, 2));
    CutInto(r.szColourName[slot], 16, std::string(dlg.m_strName), 15);
    r.dwColourRGB[slot] = dlg.m_crColour;
    r.InkId[slot] = uint8_t(dlg.m_nInkId);
    r.DataIndex[slot] = uint8_t(dlg.m_nDataIndex);
    Invalidate();
}

void CChromaticCtrl::OnLButtonDown(UINT, CPoint pt)
{
    // Ending the edit first takes the old cell's value before this click opens another cell or a
    // dialog.
    EndEdit();
    const ChartHit hit = ChartHitTest(pt.x + m_nHPos, pt.y + m_nVPos, m_nColours, m_nGroups, m_nSplits);
    switch (hit.kind) {
    case ChartHit::Header:
        if (m_pRecord) OpenColourDialog(hit.colour);
        return;
    case ChartHit::GroupRow:
        BeginEdit(hit);
        return;
    case ChartHit::SplitRow:
        if (m_nPage == 1 && !m_pRecord) return;
        BeginEdit(hit);
        return;
    case ChartHit::None:
        break;
    }
    // A press on no cell, such as a label cell, starts a drag with the mouse captured. OnMouseMove
    // then scrolls until the button is released.
    if (m_pEdit) m_pEdit->ShowWindow(SW_HIDE);
    m_bDrag = true;
    SetCapture();
    AutoScroll(pt);
}

void CChromaticCtrl::OnLButtonUp(UINT, CPoint)
{
    if (!m_bDrag) return;
    m_bDrag = false;
    ReleaseCapture();
}

void CChromaticCtrl::OnMouseMove(UINT, CPoint pt)
{
    if (m_bDrag) AutoScroll(pt);
}

void CChromaticCtrl::AutoScroll(CPoint pt)
{
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    // Near the far edge of one direction the pointer's place along the other picks that bar's position, or steps
    // it at either end; a client too short for the 16-pixel margins at both ends has no such place.
    auto follow = [this](int bar, int along, int extent) {
        const int current = bar == SB_VERT ? m_nVPos : m_nHPos;
        const int max = bar == SB_VERT ? m_nVMax : m_nHMax;
        if (max <= 0) return;
        // For example, with h = 200 and the pointer at y = 100, the bar moves to vmax * 84 / 168,
        // which is vmax / 2. Within 15 pixels of either end it moves by a single step instead.
        if (along < 15)
            Scroll(bar, current - 1);
        else if (along >= extent - 15)
            Scroll(bar, current + 1);
        else if (extent - 32 > 0)
            Scroll(bar, int(int64_t(max) * (along - 16) / (extent - 32)));
    };
    // The vertical bar follows the pointer inside a 20-pixel band along the right edge, and the
    // horizontal bar inside one along the bottom. In the corner both apply.
    if (pt.x >= w - 20) follow(SB_VERT, pt.y, h);
    if (pt.y >= h - 20) follow(SB_HORZ, pt.x, w);
}

void CChromaticCtrl::Scroll(int bar, int pos)
{
    int& current = bar == SB_VERT ? m_nVPos : m_nHPos;
    const int max = bar == SB_VERT ? m_nVMax : m_nHMax;
    // Clamping keeps the position inside the range that UpdateScrollBars last set.
    current = std::clamp(pos, 0, max);
    SetScrollPos(bar, current, TRUE);
    Invalidate();
}

void CChromaticCtrl::OnScroll(int bar, UINT code, UINT pos)
{
    CRect client;
    GetClientRect(&client);
    const int page = bar == SB_VERT ? client.Height() : client.Width();
    const int current = bar == SB_VERT ? m_nVPos : m_nHPos;
    const int max = bar == SB_VERT ? m_nVMax : m_nHMax;
    // An empty result from PaneScrollTarget leaves the position unchanged.
    if (const std::optional<int> next = PaneScrollTarget(code, pos, current, page, max, bar == SB_VERT))
        Scroll(bar, *next);
}

void CChromaticCtrl::OnRButtonDown(UINT, CPoint pt)
{
    const ChartHit hit = ChartHitTest(pt.x + m_nHPos, pt.y + m_nVPos, m_nColours, m_nGroups, m_nSplits);
    // Only split rows have an entry with a channel, and the move writes into the record.
    if (hit.kind != ChartHit::SplitRow || !m_pRecord) return;
    MoveHead(EntryOf(hit.colour, hit.group, hit.split));
}

void CChromaticCtrl::MoveHead(int entry)
{
    if (!m_pRecord || m_nPerHead <= 0 || entry < 0 || entry >= kEntries) return;
    EndEdit();
    tag_PrintHeadOpt& r = *m_pRecord;
    const auto perHead = uint32_t(m_nPerHead);
    CHeadMoveDlg dlg;
    // The head number is the channel divided by the channels per head; with 2 per head, channel 3
    // is head 1.
    dlg.m_nHead = r.dwChannel[entry] / perHead;
    const UINT from = dlg.m_nHead;
    if (dlg.DoModal() != IDOK) return;
    for (int c = 0; c < m_nColours; ++c)
        for (int g = 0; g < m_nGroups; ++g)
            for (int k = 0; k < m_nSplits; ++k) {
                const int e = EntryOf(c, g, k);
                if (r.dwChannel[e] / perHead != from) continue;
                // The position within the head is kept and the head number is swapped. Moving head
                // 1 to head 5 with 2 per head turns channel 3 into 3 % 2 + 10 = 11, and channel 2
                // into 10.
                r.dwChannel[e] = r.dwChannel[e] % perHead + perHead * dlg.m_nHead;
                // The offset only changes the chart's floats; the record's positions change on the
                // next Commit.
                m_fX[e] += dlg.m_fOffset;
            }
    Invalidate();
}
