/*
 * Draws a strip of ink cells, one per channel, in one or two rows, with an "E" error cell after
 * the last column, and raises an alarm for channels that stay low. The setters fill the cell table
 * (ids, colours, names and low flags). Each setter either repaints at once or leaves
 * m_bCellsChanged for the timer. OnPaint draws framed cells. The 800 ms timer redraws the cells
 * unframed through a client DC when something blinks or changed, tracks how long each watched cell
 * has been low, and posts the alarm mask to the main window. It then flips the shared blink phase.
 */
#include "app/mainwin/ink_supply_indicator.h"

#include "app/controls/readable_text.h"
#include "platform/kernel/clock.h"
#include "platform/ui/readable.h"

#include <atomic>
#include <cstring>
#include <optional>

namespace {

// The blink phase all indicators share.
std::atomic<bool> g_inkBlink{false};

constexpr COLORREF kInkGrey = 0xC0C0C0;
constexpr COLORREF kInkFrameLight = 0xC0C0C0;
constexpr COLORREF kInkFrameDark = 0x787878;
constexpr int kInkCellPitch = 20;
constexpr int kInkRowPitch = 30;

} // namespace

BEGIN_MESSAGE_MAP(CInkSupplyIndicator, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CInkSupplyIndicator::CInkSupplyIndicator()
{
    static constexpr UINT kIds[8] = {8, 4, 2, 1, 16, 32, 64, 128};
    static constexpr COLORREF kColours[8] = {0, 0xEFAE00, 0x8C00EC, 0x00F2FF, 0xF6CF6D, 0xC19AF4, 0xFFFFFF, 0xC0C0C0};
    for (int i = 0; i < 8; ++i) {
        m_cells[i].id = kIds[i];
        m_cells[i].colour = kColours[i];
    }
    m_font.CreateFont(14, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
}

CInkSupplyIndicator::~CInkSupplyIndicator() = default;

bool CInkSupplyIndicator::BlinkPhase()
{
    return g_inkBlink.load();
}

void CInkSupplyIndicator::SetChannelNames(UINT nChannels, const char names[kCells][kNameChars])
{
    // A count of 17 or more leaves cells and rows as they were; the names are still copied.
    if (nChannels < 17) {
        m_nCells = int(nChannels);
        // 11 cells give two rows of five, because PerRow truncates; 10 cells stay on one row.
        m_nRows = m_nCells >= 11 ? 2 : 1;
    }
    for (int i = 0; i < kCells; ++i) {
        std::memcpy(m_names[i], names[i], kNameChars);
        // Forces a terminator even when a source name fills all 16 bytes.
        m_names[i][kNameChars - 1] = 0;
    }
    m_bCellsChanged = true;
}

void CInkSupplyIndicator::SetChannelMap(const UINT ids[kCells], const COLORREF* colours, UINT nWatched)
{
    for (int i = 0; i < kCells; ++i) {
        m_cells[i].id = ids[i];
        // Ids of 16 and up, or a null table, get grey; DrawName also writes no text for such ids.
        m_cells[i].colour = ids[i] < 16 && colours ? colours[ids[i]] : kInkGrey;
    }
    m_nWatched = int(nWatched);
    m_bCellsChanged = true;
    // The timer starts only once the window exists, so a call made before creation starts none.
    if (GetSafeHwnd()) SetTimer(kInkPosTimer, kInkPosTimerMs);
}

void CInkSupplyIndicator::SetInkLowMask(UINT mask)
{
    for (int i = 0; i < kCells; ++i)
        m_cells[i].ok = (mask >> i) & 1u ? 0 : 1;
    if (GetSafeHwnd()) {
        Invalidate();
        // UpdateWindow paints at once, so the new low state shows before the next tick.
        UpdateWindow();
    }
}

void CInkSupplyIndicator::SetErrorState(BOOL on)
{
    // Compares truth values, so TRUE and any other non-zero value count as one state and cause no
    // repaint.
    if ((on != 0) == (m_bError != 0)) return;
    m_bError = on ? TRUE : FALSE;
    if (GetSafeHwnd()) Invalidate();
}

void CInkSupplyIndicator::ResetLowTimers()
{
    const uint32_t now = GetTickCount();
    for (Cell& c : m_cells)
        c.since = now;
}

void CInkSupplyIndicator::GetFitRect(CRect* out) const
{
    if (!out) return;
    // Example: 11 cells in 2 rows give perRow 5, so the rectangle is (5*5+5)*4 = 120 wide and 2*30
    // = 60 high.
    const int perRow = PerRow();
    *out = CRect(0, 0, (perRow * 5 + 5) * 4, m_nRows * kInkRowPitch);
}

void CInkSupplyIndicator::DrawName(CDC& dc, const Cell& cell, const CRect& rc)
{
    // Channels beyond the named ones have no text.
    if (cell.id >= UINT(kCells)) return;
    CFont* old = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(ReadableTextOn(cell.colour));
    CRect text = rc;
    dc.DrawText(m_names[cell.id], -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
}

void CInkSupplyIndicator::DrawCell(CDC& dc, int index, int row, int column, bool full)
{
    const Cell& cell = m_cells[index];
    // Row 1, column 2 starts at x 41, y 30; the 1 px offset leaves room for the frame drawn at x -
    // 1.
    const int x = 1 + kInkCellPitch * column, y = kInkRowPitch * row;
    if (full) {
        if (cell.ok)
            dc.FillSolidRect(x, y, 18, 29, cell.colour);
        else {
            dc.FillSolidRect(x, y, 18, 15, RGB(255, 255, 255));
            dc.FillSolidRect(x, y + 15, 18, 15, cell.colour);
        }
    } else if (cell.ok) {
        dc.FillSolidRect(x, y, 18, 28, cell.colour);
    } else {
        dc.FillSolidRect(x, y, 18, 14, BlinkPhase() ? RGB(255, 0, 0) : RGB(255, 255, 255));
    }
    DrawName(dc, cell, CRect(x, y, x + 18, y + 29));
    if (full) dc.Draw3dRect(x - 1, y, 20, 30, kInkFrameLight, kInkFrameDark);
}

void CInkSupplyIndicator::DrawErrorCell(CDC& dc)
{
    CRect rc;
    GetClientRect(&rc);
    // Takes the column after a row's last cell and the client area's full height.
    const CRect cell(PerRow() * kInkCellPitch, 0, PerRow() * kInkCellPitch + kInkCellPitch, rc.bottom);
    dc.FillSolidRect(&cell, m_bError ? RGB(255, 0, 0) : RGB(255, 255, 255));
    CFont* old = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_bError ? RGB(0, 0, 0) : ReadableOn(RGB(0, 255, 0), RGB(255, 255, 255)));
    CRect text = cell;
    dc.DrawText("E", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
}

void CInkSupplyIndicator::OnPaint()
{
    CPaintDC dc(this);
    const int perRow = PerRow();
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < perRow && r * perRow + c < kCells; ++c)
            DrawCell(dc, r * perRow + c, r, c, true);
    DrawErrorCell(dc);
}

void CInkSupplyIndicator::OnTimer(UINT_PTR id)
{
    if (id != kInkPosTimer) {
        CStatic::OnTimer(id);
        return;
    }
    const uint32_t now = GetTickCount();
    const int perRow = PerRow();
    UINT alarm = 0;
    // Only a low cell blinks: with every cell full and nothing changed the tick would draw what is shown, and each
    // drawing has the window under the control painted again.
    bool blinks = m_bCellsChanged;
    for (int i = 0; i < m_nCells && i < kCells; ++i)
        blinks = blinks || !m_cells[i].ok;
    // Cleared before drawing, so a change is redrawn by exactly one tick.
    m_bCellsChanged = false;
    {
        std::optional<CClientDC> dc;
        if (blinks) dc.emplace(this);
        for (int r = 0; r < m_nRows; ++r)
            for (int c = 0; c < perRow && r * perRow + c < kCells; ++c) {
                const int i = r * perRow + c;
                if (dc) DrawCell(*dc, i, r, c, false);
                // Watching goes by column: with nWatched 4, the first four cells of every row are
                // followed.
                if (c >= m_nWatched) continue;
                Cell& cell = m_cells[i];
                // A change of state restarts the cell's clock, so the low time counts from the
                // first tick that saw it.
                if (cell.ok == cell.lastOk) {
                    // Unsigned subtraction keeps the elapsed time right across a tick-count wrap;
                    // the bit is set again on every tick while the cell stays low.
                    if (!cell.ok && now - cell.since > kInkLowAlarmMs) alarm |= 1u << i;
                } else {
                    cell.lastOk = cell.ok;
                    cell.since = now;
                }
            }
    }
    if (alarm)
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_INK_LOW_ALARM, kInkLowAlarmKind, LPARAM(alarm));
    // Flipped after drawing, so this tick showed the phase from before the flip.
    g_inkBlink.store(!g_inkBlink.load());
}

void CInkSupplyIndicator::OnDestroy()
{
    KillTimer(kInkPosTimer);
    CStatic::OnDestroy();
}
