/*
 * Implements the static splitter. CreateStatic sizes the row and column tracks and the row-major
 * pane slots and makes the window. CreateView fills one slot and relays out. RecalcLayout turns
 * each track's ideal size into a position and current size and moves the panes. OnPaint draws
 * bars, intersections and pane borders from those same positions. Mouse handlers drag one bar by
 * changing its track's ideal and laying out again. The track vectors are read by every one of
 * these, so CreateStatic must run before the rest does anything.
 */
#include "platform/ui/splitter.h"

#include <algorithm>

#include "platform/kernel/log.h"

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd()
{
    // Panes are destroyed and deleted before the splitter's own window goes away.
    DeletePanes();
    if (m_hWnd) DestroyWindow();
}

void CSplitterWnd::DeletePanes()
{
    for (CWnd*& pane : m_panes) {
        if (!pane) continue;
        if (pane->m_hWnd) pane->DestroyWindow();
        delete pane;
        // Clearing the slot keeps a second DeletePanes call from deleting the same object twice.
        pane = nullptr;
    }
}

BOOL CSplitterWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id)
{
    // The limit of 16 matches IdFromRowCol's row * 16 + col, so no two panes get the same id.
    if (m_hWnd || !parent || rows < 1 || cols < 1 || rows > 16 || cols > 16) return FALSE;
    m_rows.assign(size_t(rows), Track{});
    m_cols.assign(size_t(cols), Track{});
    m_panes.assign(size_t(rows * cols), nullptr);
    CRect rc;
    parent->GetClientRect(&rc);
    // The splitter covers the parent's whole client area from its top-left corner.
    CREATESTRUCT cs{parent->m_hWnd, rc.Height(), rc.Width(), 0, 0, style, "", "VelkorSplitter", 0};
    // A derived PreCreateWindow may change the styles or return FALSE to stop the creation.
    if (!PreCreateWindow(cs)) return FALSE;
    return CreateEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, CRect(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy),
                    parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initial, CCreateContext* context)
{
    if (!viewClass) return FALSE;
    CCmdTarget* object = viewClass->CreateObject();
    auto* wnd = dynamic_cast<CWnd*>(object);
    if (!wnd) {
        Logf(LogLevel::Error, "ui", "splitter: the class %s cannot be made", viewClass->m_lpszClassName);
        // An object that is not a window cannot be a pane and is deleted here.
        delete object;
        return FALSE;
    }
    return CreateView(row, col, wnd, initial, context);
}

BOOL CSplitterWnd::CreateView(int row, int col, CWnd* wnd, SIZE initial, CCreateContext* context)
{
    // Out-of-range cells and a missing window fail. The object passed in is deleted even so, since
    // the splitter owns it from the call on.
    if (!m_hWnd || row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount() || !wnd) {
        delete wnd;
        return FALSE;
    }
    CWnd*& slot = m_panes[size_t(row * GetColumnCount() + col)];
    // A cell that already has a pane refuses the new one rather than replacing it.
    if (slot) {
        delete wnd;
        return FALSE;
    }
    // Only positive sizes replace the track's ideal; zero or less keeps what SetRowInfo or
    // SetColumnInfo set.
    if (initial.cx > 0) m_cols[size_t(col)].ideal = initial.cx;
    if (initial.cy > 0) m_rows[size_t(row)].ideal = initial.cy;
    const UINT id = UINT(IdFromRowCol(row, col));
    auto* view = dynamic_cast<CView*>(wnd);
    // The view joins the document before its window is made, and leaves it again below if creation
    // fails.
    if (view && context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(view);
    const BOOL made = view ? view->CreateView(this, id)
                           : wnd->Create("VelkorView", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), this, id);
    if (!made) {
        if (view && view->m_pDocument) view->m_pDocument->RemoveView(view);
        delete wnd;
        return FALSE;
    }
    slot = wnd;
    RecalcLayout();
    return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount()) return nullptr;
    return m_panes[size_t(row * GetColumnCount() + col)];
}

void CSplitterWnd::GetRowInfo(int row, int& cur, int& min) const
{
    cur = min = 0;
    if (row < 0 || row >= GetRowCount()) return;
    cur = m_rows[size_t(row)].cur;
    min = m_rows[size_t(row)].min;
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int min)
{
    if (row < 0 || row >= GetRowCount()) return;
    // Negative values become 0. The new ideal takes effect only at the next RecalcLayout.
    m_rows[size_t(row)].ideal = std::max(ideal, 0);
    m_rows[size_t(row)].min = std::max(min, 0);
}

void CSplitterWnd::GetColumnInfo(int col, int& cur, int& min) const
{
    cur = min = 0;
    if (col < 0 || col >= GetColumnCount()) return;
    cur = m_cols[size_t(col)].cur;
    min = m_cols[size_t(col)].min;
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int min)
{
    if (col < 0 || col >= GetColumnCount()) return;
    m_cols[size_t(col)].ideal = std::max(ideal, 0);
    m_cols[size_t(col)].min = std::max(min, 0);
}

namespace {

// Lays tracks out from start to end: each but the last takes its ideal size as far as there is room.
template <class Tracks> void LayTracks(Tracks& tracks, int start, int end)
{
    // Example: start 2, end 298, two tracks of ideal 100: the first gets pos 2 and cur 100, the
    // second pos 109 and cur 189. With an ideal of 400 the first takes 296 and the second gets 0.
    int at = start;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const int room = std::max(end - at, 0);
        tracks[i].pos = at;
        tracks[i].cur = i + 1 == tracks.size() ? room : std::min(tracks[i].ideal, room);
        at += tracks[i].cur + kSplitterGap;
    }
}

} // namespace

void CSplitterWnd::RecalcLayout()
{
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // The outer border is kept free on every side before columns and rows are laid out.
    LayTracks(m_cols, client.left + kSplitterBorder, client.right - kSplitterBorder);
    LayTracks(m_rows, client.top + kSplitterBorder, client.bottom - kSplitterBorder);
    for (int r = 0; r < GetRowCount(); ++r)
        for (int c = 0; c < GetColumnCount(); ++c)
            if (CWnd* pane = GetPane(r, c); pane && pane->m_hWnd) {
                const CRect rc = PaneRect(r, c);
                pane->MoveWindow(&rc, TRUE);
            }
    // The bars move with the panes, so the whole client area is repainted.
    Invalidate(TRUE);
}

CRect CSplitterWnd::PaneRect(int row, int col) const
{
    if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount()) return CRect();
    const Track& r = m_rows[size_t(row)];
    const Track& c = m_cols[size_t(col)];
    return CRect(c.pos, r.pos, c.pos + c.cur, r.pos + r.cur);
}

void CSplitterWnd::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect)
{
    if (!dc) return;
    if (type == splitBorder) {
        CRect r = rect;
        dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        r.DeflateRect(1, 1);
        dc->Draw3dRect(&r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNFACE));
        return;
    }
    // Box, bar and intersection all get the plain button face.
    dc->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
}

void CSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Bars between columns run the full height, bars between rows the full width; where they cross, an
    // intersection.
    for (size_t c = 0; c + 1 < m_cols.size(); ++c) {
        const int x = m_cols[c].pos + m_cols[c].cur;
        OnDrawSplitter(&dc, splitBar, CRect(x, client.top, x + kSplitterGap, client.bottom));
    }
    for (size_t r = 0; r + 1 < m_rows.size(); ++r) {
        const int y = m_rows[r].pos + m_rows[r].cur;
        OnDrawSplitter(&dc, splitBar, CRect(client.left, y, client.right, y + kSplitterGap));
    }
    // Intersections are drawn after both kinds of bar, over the places where they cross.
    for (size_t c = 0; c + 1 < m_cols.size(); ++c)
        for (size_t r = 0; r + 1 < m_rows.size(); ++r) {
            const int x = m_cols[c].pos + m_cols[c].cur, y = m_rows[r].pos + m_rows[r].cur;
            OnDrawSplitter(&dc, splitIntersection, CRect(x, y, x + kSplitterGap, y + kSplitterGap));
        }
    for (int r = 0; r < GetRowCount(); ++r)
        for (int c = 0; c < GetColumnCount(); ++c) {
            // Each pane's ring extends kSplitterBorder beyond its rectangle into the gap or outer
            // border.
            CRect ring = PaneRect(r, c);
            ring.InflateRect(kSplitterBorder, kSplitterBorder);
            OnDrawSplitter(&dc, splitBorder, ring);
        }
}

void CSplitterWnd::OnSize(UINT, int, int)
{
    (void)Default();
    RecalcLayout();
}

int CSplitterWnd::BarAt(CPoint at, bool* vertical) const
{
    // Column bars are tested first, so a click on an intersection drags the column bar.
    for (size_t c = 0; c + 1 < m_cols.size(); ++c) {
        const int x = m_cols[c].pos + m_cols[c].cur;
        if (at.x >= x && at.x < x + kSplitterGap) {
            *vertical = true;
            return int(c);
        }
    }
    for (size_t r = 0; r + 1 < m_rows.size(); ++r) {
        const int y = m_rows[r].pos + m_rows[r].cur;
        if (at.y >= y && at.y < y + kSplitterGap) {
            *vertical = false;
            return int(r);
        }
    }
    return -1;
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint at)
{
    bool vertical = false;
    const int bar = BarAt(at, &vertical);
    if (bar < 0) return;
    m_dragBar = bar;
    m_dragVertical = vertical;
    m_dragFrom = (vertical ? at.x : at.y);
    (void)SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint at)
{
    if (m_dragBar < 0) return;
    Track& t = m_dragVertical ? m_cols[size_t(m_dragBar)] : m_rows[size_t(m_dragBar)];
    const int delta = (m_dragVertical ? at.x : at.y) - m_dragFrom;
    if (delta == 0) return;
    // Example: cur 100, min 50, drag start 200, mouse at 120: delta is -80, the ideal stops at 50
    // and the start moves by only -50 to 150. The bar then moves again only once the mouse comes
    // back past that point.
    t.ideal = std::max(t.cur + delta, t.min);
    m_dragFrom += t.ideal - t.cur;
    RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT keys, CPoint at)
{
    if (m_dragBar < 0) return;
    // The last mouse position is applied before the drag ends.
    OnMouseMove(keys, at);
    m_dragBar = -1;
    (void)ReleaseCapture();
}
