/*
 * Builds and paints one box per head-driver board and keeps them in step with the printer
 * information. Setup reads the head type's row and the head option record. It walks the channel
 * map to mark boards present, fix each board's Y, fill its colour-name slots and gather the X and
 * Y extents and the band count. Layout, which OnPaint runs first, scales those record units to
 * client pixels, sizes the boxes and decides a vertical scroll range. RefreshValues copies
 * temperatures and voltages from m_pInfo into the boards, and the mouse handlers select boards,
 * scroll and open the driver pop-up.
 */
#include "app/machine/head_state_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "app/controls/readable_text.h"
#include "app/controls/rip_info_wnd.h"
#include "app/machine/internal/buffered_paint.h"
#include "app/machine/temperature_voltage_grid.h"
#include "common/channel_map.h"
#include "platform/ui/readable.h"

BEGIN_MESSAGE_MAP(CHeadStateGrid, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

// A float word of the printer information's per-channel tables; 0 for a word outside them.
float InfoFloat(const void* table, int n)
{
    // The tables hold kHeadTableChannels words, so a board past the end reads zeros. For example,
    // with 32 channels per board, board 8 has base 256 and gets 0.
    if (n < 0 || n >= int(kHeadTableChannels)) return 0.0f;
    float v;
    // memcpy reads the word's bytes as a float whatever the table's declared element type is,
    // without a pointer cast.
    std::memcpy(&v, static_cast<const uint8_t*>(table) + 4 * n, sizeof v);
    return v;
}

} // namespace

CHeadStateGrid::CHeadStateGrid()
{
    // Until the first Setup every board is absent, unselected and has empty names. The memset goes
    // through void* because VTBoard holds a CRect.
    std::memset(static_cast<void*>(m_boards), 0, sizeof m_boards);
    m_font16.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    m_font48.CreateFont(48, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    m_font8.CreateFont(8, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
}

CHeadStateGrid::~CHeadStateGrid()
{
    // The pop-up is a child of this window, so it is destroyed before the grid goes.
    ClosePopup();
}

int CHeadStateGrid::Setup(int headType, BOOL homeRight, tag_Printer_Info* info, const tag_PrintHeadOpt* record)
{
    // Everything is reset, so a second Setup with fewer boards leaves no stale boxes or selection
    // behind.
    std::memset(static_cast<void*>(m_boards), 0, sizeof m_boards);
    m_pInfo = info;
    m_nType = headType;
    m_bAnyBoard = false;
    m_nBands = 0;
    m_nColumns = 0;
    const tag_VTHeadTypeRow* row = VTHeadType(uint32_t(headType));
    // With an unknown type or no record, there are zero columns and no boards. Layout then returns
    // early and Draw paints only the background.
    if (!row || !record) {
        m_nC = 1;
        m_nV = m_nT = 0;
        if (GetSafeHwnd()) Invalidate();
        return 1;
    }
    m_nC = row->channels;
    // The counts are clamped to the board's value arrays, so reads and formatting stay inside
    // them.
    m_nV = std::min(row->voltages, kVTVoltSlots);
    m_nT = std::min(row->temps, kVTTempSlots);
    m_nLT = row->tempLabels;
    m_nLV = row->voltLabels;
    // The split count is at least 1, so the division on the next line cannot be by zero.
    m_nSplits = int(std::clamp<uint32_t>(record->nSplitCount, 1, ChannelMap::kMaxSplits));
    // Names per board is channels per board divided by splits, and at least 1. For example, 8
    // channels with 2 splits gives 4, and 1 channel with 2 splits gives 0, which becomes 1.
    m_nNames = std::max(m_nC / m_nSplits, 1);
    // Columns is colours divided by names per board: 8 colours with 4 names gives 2. A result of 0
    // makes Layout skip placing.
    m_nColumns = int(std::min<uint32_t>(record->nColours, ChannelMap::kMaxColours)) / m_nNames;
    m_nGroups = int(std::min<uint32_t>(record->nGroups, ChannelMap::kMaxGroups));
    const int jets = int(std::min<uint32_t>(record->nJetsPerGroup, 65536));
    // The row length is in the record's Y units. With a jet rate of 2 and 180 jets it is 2*180*48
    // = 17280. The caps keep the product within int.
    m_nRowLength = int(std::min<uint32_t>(record->nJetRate, 16)) * jets * 48;
    for (VTBoard& b : m_boards)
        for (int j = 0; j < kVTNameSlots; ++j)
            b.names[j].minX = j < 3 ? -1 : 0;

    for (const MappedChannel& e : ChannelMap(*record, m_nChannelLimit).All()) {
        // The channel splits into a board and an index on it. For example, with 4 channels per
        // board, channel 9 is board 2, index 1.
        const int b = int(e.channel) / m_nC, i = int(e.channel) % m_nC;
        if (b >= kVTBoardSlots) continue;
        VTBoard& board = m_boards[b];
        // The head index selects the record's per-head Y offset and, scaled by splits, its X
        // entry.
        const int head = e.colour * ChannelMap::kMaxGroups + e.group;
        // The first channel of a board fixes its Y and info entry. The Y extent is seeded by the
        // first board and widened by the later ones.
        if (!board.present) {
            board.present = true;
            board.y = record->nHeadYOffset[head];
            board.infoEntry = info ? info->HeadBoardEntry[b] : nullptr;
            m_nMinY = m_bAnyBoard ? std::min(m_nMinY, board.y) : board.y;
            m_nMaxY = m_bAnyBoard ? std::max(m_nMaxY, board.y) : board.y;
        }
        // The name slot is the index divided by splits. With 8 channels and 2 splits, index 5 goes
        // to slot 2. With a single name, everything shares slot 0.
        const int j = m_nNames > 1 ? i / m_nSplits : 0;
        const int entry = head * ChannelMap::kMaxSplits + e.split;
        // Column 0 of the position entry is used when homeRight is set, and column 1 otherwise.
        const int x = record->nPosA[entry][homeRight ? 0 : 1];
        if (j < kVTNameSlots) {
            VTBoardName& slot = board.names[j];
            slot.colour = record->dwColourRGB[e.colour];
            // The first channel into a slot names it, and later channels keep that name while
            // overwriting colour, colour index and group. The last byte is zeroed so a full
            // 16-byte name stays terminated.
            if (!slot.name[0]) {
                std::memcpy(slot.name, record->szColourName[e.colour], sizeof slot.name);
                slot.name[sizeof slot.name - 1] = 0;
            }
            slot.used = true;
            slot.colourIndex = e.colour;
            slot.group = e.group;
            if (slot.minX < 0 || x < slot.minX) slot.minX = x;
        }
        // The X extent covers every mapped channel, not just the slot minima. Layout scales
        // against it.
        m_nMinX = m_bAnyBoard ? std::min(m_nMinX, x) : x;
        m_nMaxX = m_bAnyBoard ? std::max(m_nMaxX, x) : x;
        m_bAnyBoard = true;
    }

    std::set<int> bands;
    if (jets > 0)
        for (int k = 0; k < int(std::min<uint32_t>(record->nColours, ChannelMap::kMaxColours)); ++k)
            for (int g = 0; g < m_nGroups; ++g) {
                const int64_t y = record->nHeadYOffset[k * ChannelMap::kMaxGroups + g];
                // Y offsets fall into bands of 48*jets units, shifted by 16*jets. For example,
                // with 100 jets, y 3100 gives 4700/4800 = 0 and y 3200 gives 1. Only distinct
                // bands below 8 count.
                const int64_t band = (y + 16 * int64_t(jets)) / (48 * int64_t(jets));
                if (band < 8) bands.insert(int(band));
            }
    // GetRequiredSize asks for one minimum-height board per band.
    m_nBands = int(bands.size());
    m_nScrollOffset = 0;
    if (GetSafeHwnd()) Invalidate();
    return 1;
}

int CHeadStateGrid::LinePitch()
{
    // The value lines' pitch in the 16-pixel font as it is drawn (with the spacing of its lines), at least 16.
    if (!GetSafeHwnd()) return 16;
    // The height is measured in a client DC with the same font Draw uses for the values.
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font16);
    CRect one(0, 0, 0, 0), two(0, 0, 0, 0);
    dc.DrawText("Ag", -1, &one, DT_CALCRECT);
    dc.DrawText("Ag\r\nAg", -1, &two, DT_CALCRECT);
    dc.SelectObject(old);
    // The gap between the one-line and two-line heights is the advance from one line to the next,
    // including the font's leading.
    return std::max(16, int(two.Height() - one.Height()));
}

void CHeadStateGrid::GetRequiredSize(RECT* rc)
{
    // This stores the minimum board height as a side effect. For example, 1 temperature and 4
    // voltages at pitch 16 gives 5*16+25 = 105.
    m_nMinBoardH = (m_nT + m_nV) * LinePitch() + 25;
    rc->left = rc->top = 0;
    // The width is 100 pixels per column, plus one for multiple groups, plus one more. For
    // example, 2 columns and 2 groups gives 400.
    rc->right = (m_nColumns + (m_nGroups > 1 ? 1 : 0) + 1) * 100;
    rc->bottom = m_nBands * m_nMinBoardH;
}

void CHeadStateGrid::Layout()
{
    GetClientRect(&m_rcClient);
    const int pitch = LinePitch();
    m_nMinBoardH = (m_nT + m_nV) * pitch + 25;
    // With nothing to place, a zero X extent (the divisor below) or a zero height, the previous
    // rectangles stay.
    if (m_nColumns <= 0 || !m_bAnyBoard || m_nMaxX - m_nMinX < 1 || m_rcClient.Height() == 0) return;
    const int w = m_rcClient.Width(), h = m_rcClient.Height();
    // Each board gets at most 100 pixels. For example, a width of 500 with 2 columns and 2 groups
    // gives min(100, 480/3) = 100.
    m_nBoardW = std::min(100, (w - 10 * m_nColumns) / (m_nColumns + (m_nGroups >= 2 ? 1 : 0)));
    // The X extent is mapped onto the width less one board and 4 pixels, so the rightmost box
    // fits. For example, (500-104)/1000 gives 0.396 pixels per unit.
    const double xScale = double(w - m_nBoardW - 4) / double(m_nMaxX - m_nMinX);
    // The Y extent runs from the lowest to the highest board plus one row length, so the top
    // board's box fits.
    const double extent = double(m_nMaxY) - m_nMinY + m_nRowLength;
    double yScale = extent != 0 ? double(h - 4) / extent : 1.0;
    m_nBoardH = int(m_nRowLength * yScale);
    int range = 0;
    if (m_nBoardH < m_nMinBoardH) {
        m_nNameH = 25;
        // Boards too short are stretched to the minimum height. Y is stretched by the same factor,
        // so boxes keep their relative spacing and the overflow becomes the scroll range.
        if (m_nBoardH > 0) yScale *= double(m_nMinBoardH) / m_nBoardH;
        m_nBoardH = m_nMinBoardH;
        range = std::max(int(extent * yScale - h), 0);
        if (range != m_nScrollRange) {
            // The offset resets only when the range changes, so repaints keep the user's scroll
            // position.
            m_nScrollOffset = 0;
            if (GetStyle() & WS_VSCROLL) {
                SetScrollRange(SB_VERT, 0, range, FALSE);
                EnableScrollBar(SB_VERT, ESB_DISABLE_LTUP);
                ShowScrollBar(SB_VERT, TRUE);
                // The bar is inverted: position = range - offset. Offset 0 shows the bottom of the
                // layout, which is the bar at its end.
                SetScrollPos(SB_VERT, range, FALSE);
            }
        }
    } else {
        // The name band is the room left after the value lines, but at most a fifth of the board.
        m_nNameH = std::min(m_nBoardH - (m_nT + m_nV) * pitch, m_nBoardH / 5);
        m_nBoardH = std::max(m_nBoardH, 25);
        if (GetStyle() & WS_VSCROLL) ShowScrollBar(SB_VERT, FALSE);
        m_nScrollOffset = 0;
    }
    m_nScrollRange = range;
    for (VTBoard& b : m_boards) {
        if (!b.present) continue;
        // Y grows upward from the client bottom. For example, bottom 400, y 1000 and scale 0.1
        // gives a box bottom of 300. Overflow lands at negative tops, which a positive scroll
        // offset brings into view.
        const int bottom = m_rcClient.bottom - int(b.y * yScale);
        // The smallest X of the names the board's heads fill, from the leftmost board's.
        int minX = -1;
        for (int j = 0; j < std::min(m_nNames, kVTNameSlots); ++j)
            if (b.names[j].used && b.names[j].minX >= 0 && (minX < 0 || b.names[j].minX < minX)) minX = b.names[j].minX;
        // A board with no slot X falls back to the global minimum X. The +1 keeps the box off the
        // border.
        const int left = int((std::max(minX, m_nMinX) - m_nMinX) * xScale + 1);
        b.rect = CRect(left, bottom - m_nBoardH, left + m_nBoardW, bottom);
        const int n = std::min(m_nNames, kVTNameSlots);
        for (int j = 0; j < n; ++j)
            b.order[j] = j;
        // Names in order of their X; slots no head fills after them.
        std::stable_sort(b.order, b.order + n, [&b](int l, int r) {
            const VTBoardName &a = b.names[l], &c = b.names[r];
            // Used slots come before unused ones, then smaller X comes first. The stable sort
            // keeps equal X in slot order.
            return a.used != c.used ? a.used : a.minX < c.minX;
        });
    }
}

CRect CHeadStateGrid::BoardRect(int b) const
{
    // An index outside the slots, or an absent board, gives an empty rectangle that no point hits.
    if (b < 0 || b >= kVTBoardSlots || !m_boards[b].present) return CRect();
    CRect r = m_boards[b].rect;
    // A positive offset moves boxes down, revealing those laid out above the top.
    r.OffsetRect(0, m_nScrollOffset);
    return r;
}

CString CHeadStateGrid::BoardText(int b) const
{
    CString text, line;
    const VTBoard& board = m_boards[b];
    for (int i = 0; i < m_nT; ++i) {
        // A label index outside the label table prints an empty label, as in ":35.2C".
        line.Format("%s:%0.1fC\r\n", HeadLabel(m_nLT, i), double(board.temps[i]));
        text += line;
    }
    for (int i = 0; i < m_nV; ++i) {
        line.Format("%s:%0.1fV\r\n", HeadLabel(m_nLV, i), double(board.volts[i]));
        text += line;
    }
    return text;
}

// The argument is ignored. Values come from m_pInfo, and nothing is read without it.
void CHeadStateGrid::RefreshValues(const void*)
{
    if (m_pInfo)
        for (int b = 0; b < kVTBoardSlots; ++b) {
            VTBoard& board = m_boards[b];
            if (!board.present) continue;
            // A board's words start at board * channels. For example, 4 channels and board 2 give
            // words from 8.
            const int base = b * m_nC;
            const void* temps = m_pInfo->nHeadStatus;
            const void* first = m_pInfo->nHeadReading;
            const void* second = m_pInfo->dwHeadReading2;
            for (int i = 0; i < m_nT; ++i)
                board.temps[i] = InfoFloat(temps, base + i);
            float v[kVTVoltSlots] = {};
            // Types 13, 2, 3, 14 and 15 take fixed words from the two reading tables. Other types
            // spread their voltages over the board with step channels/voltages. For example, type
            // 7 (4 channels, 2 voltages) reads base and base+2.
            switch (m_nType) {
            case 13:
                v[0] = InfoFloat(first, base);
                v[1] = InfoFloat(first, base + 2);
                for (int i = 0; i < 4; ++i)
                    v[2 + i] = InfoFloat(second, base + i);
                break;
            case 2:
            case 3:
                v[0] = InfoFloat(first, base);
                v[1] = InfoFloat(second, base);
                v[2] = InfoFloat(first, base + 1);
                v[3] = InfoFloat(second, base + 1);
                break;
            case 14:
                v[0] = InfoFloat(first, base);
                v[1] = InfoFloat(first, base + 4);
                break;
            case 15:
                v[0] = InfoFloat(first, base);
                v[1] = InfoFloat(first, base + 8);
                break;
            default: {
                const tag_VTHeadTypeRow* row = VTHeadType(uint32_t(m_nType));
                const int step = row && row->voltages > 0 ? m_nC / row->voltages : 0;
                for (int i = 0; i < m_nV; ++i)
                    v[i] = InfoFloat(first, base + i * step);
            }
            }
            // All slots are copied, so those the type does not fill are zero.
            std::copy(v, v + kVTVoltSlots, board.volts);
        }
    if (GetSafeHwnd()) Invalidate();
}

void CHeadStateGrid::SelectBoard(int board)
{
    bool changed = false, newly = false;
    for (int b = 0; b < kVTBoardSlots; ++b) {
        VTBoard& r = m_boards[b];
        if (!r.present) continue;
        // Passing -1, or an absent board, leaves every board unselected.
        const bool want = b == board;
        if (r.selected != want) {
            changed = true;
            if (want) newly = true;
        }
        r.selected = want;
    }
    // The layout scrolls only when a board becomes selected and the layout overflows. newly also
    // guarantees that board is a valid, present index.
    if (newly && m_nScrollRange > 0 && GetSafeHwnd()) {
        Layout();
        const CRect r = m_boards[board].rect;
        const int h = m_rcClient.Height();
        // This is the smallest move that brings the box inside the client area. For example, a top
        // at -150 with offset 0 gives offset 150.
        if (r.top + m_nScrollOffset < 0)
            m_nScrollOffset = -r.top;
        else if (r.bottom + m_nScrollOffset > h)
            m_nScrollOffset = h - r.bottom;
        m_nScrollOffset = std::clamp(m_nScrollOffset, 0, m_nScrollRange);
        if (GetStyle() & WS_VSCROLL) SetScrollPos(SB_VERT, m_nScrollRange - m_nScrollOffset);
    }
    if (changed && GetSafeHwnd()) Invalidate();
}

void CHeadStateGrid::ClosePopup()
{
    if (m_pPopup && m_pPopup->GetSafeHwnd()) m_pPopup->DestroyWindow();
    // The object is released even when its window never existed.
    m_pPopup.reset();
}

void CHeadStateGrid::OnPaint()
{
    // Layout runs on each paint, so client size changes take effect before drawing.
    Layout();
    PaintBuffered(*this, [this](CDC& dc, const CRect& client) { Draw(dc, client); });
}

void CHeadStateGrid::Draw(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    dc.Draw3dRect(&client, RGB(100, 100, 100), RGB(192, 192, 192));
    dc.SetBkMode(TRANSPARENT);
    for (int b = 0; b < kVTBoardSlots; ++b) {
        const VTBoard& board = m_boards[b];
        if (!board.present) continue;
        CRect r = BoardRect(b);
        if (board.selected) {
            dc.FillSolidRect(&r, RGB(200, 200, 255));
            dc.Draw3dRect(&r, RGB(255, 100, 200), RGB(200, 0, 0));
        } else {
            CPen pen;
            pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
            CBrush white;
            white.CreateSolidBrush(RGB(255, 255, 255));
            CPen* oldPen = dc.SelectObject(&pen);
            CBrush* oldBrush = dc.SelectObject(&white);
            dc.Rectangle(&r);
            dc.SelectObject(oldBrush);
            dc.SelectObject(oldPen);
        }
        const int n = std::min(m_nNames, kVTNameSlots);
        // Cells split the board width among all names, so slots beyond 4 still narrow each cell.
        const int cellW = m_nBoardW / std::max(m_nNames, 1);
        CFont* oldFont = dc.SelectObject(&m_font16);
        for (int k = 0; k < n; ++k) {
            const VTBoardName& name = board.names[board.order[k]];
            CRect cell(r.left + k * cellW + 1, r.top + 1, r.left + (k + 1) * cellW - 1, r.top + m_nNameH - 1);
            dc.FillSolidRect(&cell, name.colour);
            CString text = name.name;
            // The star marks slot 0 wherever the X order puts it, and only when the board has two
            // or more names.
            if (m_nNames >= 2 && board.order[k] == 0) text += "*";
            dc.SetTextColor(ReadableTextOn(name.colour));
            dc.DrawText(text, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        dc.MoveTo(r.left, r.top + m_nNameH);
        dc.LineTo(r.right, r.top + m_nNameH);
        CRect body(r.left, r.top + m_nNameH, r.right, r.bottom);
        dc.SelectObject(&m_font48);
        // The board number in a shade of its yellow that reads on the white cell.
        dc.SetTextColor(ReadableOn(RGB(220, 220, 100), RGB(255, 255, 255)));
        CString number;
        number.Format("%d", b + 1);
        dc.DrawText(number, &body, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(&m_font16);
        dc.SetTextColor(RGB(10, 10, 200));
        // Without DT_VCENTER, multi-line values start at the top of the body.
        dc.DrawText(BoardText(b), &body, DT_CENTER);
        dc.SelectObject(oldFont);
    }
}

int CHeadStateGrid::BoardAt(CPoint at) const
{
    int hit = -1;
    for (int b = 0; b < kVTBoardSlots; ++b)
        if (m_boards[b].present && BoardRect(b).PtInRect(at)) hit = b;
    return hit;
}

void CHeadStateGrid::OnLButtonDown(UINT, CPoint at)
{
    int last = -1;
    for (int b = 0; b < kVTBoardSlots; ++b) {
        VTBoard& r = m_boards[b];
        if (!r.present) continue;
        // Every present board under the point is selected. last ends as the highest such index, or
        // -1, which the parent receives in lParam.
        r.selected = BoardRect(b).PtInRect(at) != FALSE;
        if (r.selected) last = b;
    }
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_HEAD_SELECTED, 1, LPARAM(last));
    GetClientRect(&m_rcClient);
    // A click within 20 pixels of the right edge acts as a scroll bar. The top 16 pixels raise the
    // offset by one board, the bottom 16 lower it, and the middle maps linearly. For example, h
    // 216, range 400 and y 116 gives 400-100*400/200 = 200.
    if (m_nScrollRange >= 1 && at.x > m_rcClient.right - 20) {
        const int h = m_rcClient.Height();
        if (at.y < 16)
            m_nScrollOffset += m_nBoardH;
        else if (at.y > h - 16)
            m_nScrollOffset -= m_nBoardH;
        else if (h > 32)
            m_nScrollOffset = m_nScrollRange - (at.y - 16) * m_nScrollRange / (h - 32);
        m_nScrollOffset = std::clamp(m_nScrollOffset, 0, m_nScrollRange);
        if (GetStyle() & WS_VSCROLL) SetScrollPos(SB_VERT, m_nScrollRange - m_nScrollOffset);
    }
    // Any left click closes the pop-up.
    ClosePopup();
    Invalidate();
}

void CHeadStateGrid::OnRButtonDown(UINT, CPoint at)
{
    const int b = BoardAt(at);
    if (b < 0 || !m_pInfo) return;
    CString text;
    // The values are printed in hex at 8, 4 and 5 digits, indexed by the board number.
    text.Format("DRV Ver:%08X\r\nMCU:%04X\r\nState:%05X\r\n", m_pInfo->dwDrvInfo[b], m_pInfo->dwDrvMcuVer[b],
                m_pInfo->dwDrvVcom[b]);
    // The pop-up is created once and reused. If creation fails it is dropped, so the next right
    // click tries again.
    if (!m_pPopup) {
        m_pPopup = std::make_unique<CRipInfoWnd>(this);
        if (!m_pPopup->Create(kRipInfoTemplate, this)) {
            m_pPopup.reset();
            return;
        }
    }
    CPoint screen = at;
    ClientToScreen(&screen);
    CRect own;
    m_pPopup->GetWindowRect(&own);
    int x = screen.x, y = screen.y;
    // The pop-up flips to the left of or above the cursor when it would pass the screen's
    // full-screen client size.
    if (x + own.Width() > GetSystemMetrics(SM_CXFULLSCREEN)) x -= own.Width();
    if (y + own.Height() > GetSystemMetrics(SM_CYFULLSCREEN)) y -= own.Height();
    m_pPopup->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pPopup->ShowInfo(text, FALSE);
}
