// The rectangle tracker: drawing, hit test, cursors and the tracking loop. The loop takes the window's input while
// it runs (the layer's input grab), so that the window's own handlers see neither the moves nor the release.
#include "platform/ui/tracker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

#include "platform/ui/internal/window.h"

namespace {

// Which edges follow the mouse for each part: left, top, right, bottom.
struct Moving
{
    bool l, t, r, b;
};
constexpr Moving kMoving[9] = {
    {true, true, false, false},  // top-left
    {false, true, true, false},  // top-right
    {false, false, true, true},  // bottom-right
    {true, false, false, true},  // bottom-left
    {false, true, false, false}, // top
    {false, false, true, false}, // right
    {false, false, false, true}, // bottom
    {true, false, false, false}, // left
    {true, true, true, true},    // middle
};

CRect Normalized(CRect r)
{
    r.NormalizeRect();
    return r;
}

// The point of an input message in the client coordinates of window to.
CPoint PointIn(const MSG& m, CWnd* to)
{
    CPoint p(GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam));
    if (m.hwnd != to->m_hWnd && m.hwnd) {
        CWnd::FromHandle(m.hwnd)->ClientToScreen(&p);
        to->ScreenToClient(&p);
    }
    return p;
}

} // namespace

CRect CRectTracker::HandleRect(int hit) const
{
    const CRect r = Normalized(m_rect);
    const int n = m_nHandleSize;
    const bool outside = (m_nStyle & resizeOutside) != 0;
    // Outside: the handles lie beyond the outline; inside: within it.
    const int xl = outside ? r.left - n : r.left, xr = outside ? r.right : r.right - n;
    const int yt = outside ? r.top - n : r.top, yb = outside ? r.bottom : r.bottom - n;
    const int xc = r.left + (r.Width() - n) / 2, yc = r.top + (r.Height() - n) / 2;
    int x = 0, y = 0;
    switch (hit) {
    case hitTopLeft:
        x = xl, y = yt;
        break;
    case hitTopRight:
        x = xr, y = yt;
        break;
    case hitBottomRight:
        x = xr, y = yb;
        break;
    case hitBottomLeft:
        x = xl, y = yb;
        break;
    case hitTop:
        x = xc, y = yt;
        break;
    case hitRight:
        x = xr, y = yc;
        break;
    case hitBottom:
        x = xc, y = yb;
        break;
    default:
        x = xl, y = yc;
        break;
    }
    return CRect(x, y, x + n, y + n);
}

void CRectTracker::GetTrueRect(LPRECT rc) const
{
    CRect r = Normalized(m_rect);
    if (m_nStyle & resizeOutside) r.InflateRect(m_nHandleSize, m_nHandleSize);
    *rc = r;
}

void CRectTracker::Draw(CDC* dc) const
{
    if (!dc) return;
    const CRect r = Normalized(m_rect);
    if (m_nStyle & hatchInside) {
        // Black diagonals every eighth pixel over what is below (the inside stays visible between them).
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if ((x + y) % 8 == 0) dc->SetPixel(x, y, RGB(0, 0, 0));
    }
    if (m_nStyle & (solidLine | dottedLine)) {
        CPen pen;
        (void)pen.CreatePen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 1, RGB(0, 0, 0));
        CPen* oldPen = dc->SelectObject(&pen);
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        (void)dc->Rectangle(&r);
        dc->SelectObject(oldPen);
        if (oldBrush) dc->SelectObject(static_cast<CBrush*>(oldBrush));
    }
    if (m_nStyle & (resizeInside | resizeOutside))
        for (int hit = hitTopLeft; hit <= hitLeft; ++hit) {
            const CRect h = HandleRect(hit);
            dc->FillSolidRect(&h, RGB(0, 0, 0));
        }
}

int CRectTracker::HitTest(CPoint point) const
{
    const CRect r = Normalized(m_rect);
    if (r.IsRectEmpty()) return hitNothing;
    if (m_nStyle & (resizeInside | resizeOutside))
        for (int hit = hitTopLeft; hit <= hitLeft; ++hit)
            if (HandleRect(hit).PtInRect(point)) return hit;
    return r.PtInRect(point) ? hitMiddle : hitNothing;
}

BOOL CRectTracker::SetCursor(CWnd* wnd, UINT hitTest) const
{
    if (!wnd || hitTest != HTCLIENT) return FALSE;
    CPoint p;
    (void)::GetCursorPos(&p);
    wnd->ScreenToClient(&p);
    const int hit = HitTest(p);
    if (hit == hitNothing) return FALSE;
    static const LPCTSTR shapes[9] = {IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENS,
                                      IDC_SIZEWE,   IDC_SIZENS,   IDC_SIZEWE,   IDC_SIZEALL};
    (void)::SetCursor(::LoadCursor(nullptr, shapes[hit]));
    return TRUE;
}

BOOL CRectTracker::Track(CWnd* wnd, CPoint point, BOOL allowInvert, CWnd* clipTo)
{
    const int hit = HitTest(point);
    if (hit == hitNothing) return FALSE;
    return TrackHandle(hit, wnd, point, clipTo, allowInvert != FALSE);
}

BOOL CRectTracker::TrackRubberBand(CWnd* wnd, CPoint point, BOOL allowInvert)
{
    m_rect = CRect(point, point);
    if (!TrackHandle(hitBottomRight, wnd, point, nullptr, allowInvert != FALSE)) return FALSE;
    return !m_rect.IsRectEmpty();
}

BOOL CRectTracker::TrackHandle(int hit, CWnd* wnd, CPoint point, CWnd* clipTo, bool allowInvert)
{
    if (!wnd || !::IsWindow(wnd->m_hWnd) || hit < hitTopLeft || hit > hitMiddle) return FALSE;
    const CRect saved = m_rect;
    const Moving mv = kMoving[hit];
    CRect clip;
    if (clipTo) {
        clipTo->GetClientRect(&clip);
        if (clipTo != wnd) {
            clipTo->ClientToScreen(&clip);
            wnd->ScreenToClient(&clip);
        }
    }
    // The rectangle for the mouse at p.
    auto rectAt = [&](CPoint p) {
        const int dx = p.x - point.x, dy = p.y - point.y;
        CRect r = saved;
        if (mv.l) r.left += dx;
        if (mv.t) r.top += dy;
        if (mv.r) r.right += dx;
        if (mv.b) r.bottom += dy;
        if (hit == hitMiddle) {
            if (clipTo) {
                // The whole rectangle moves back inside the clip area.
                r.OffsetRect(std::max(0L, long(clip.left - r.left)), std::max(0L, long(clip.top - r.top)));
                r.OffsetRect(std::min(0L, long(clip.right - r.right)), std::min(0L, long(clip.bottom - r.bottom)));
            }
            return r;
        }
        if (!allowInvert) {
            // A moving edge stops the least size short of the opposite one.
            if (mv.l) r.left = std::min(r.left, r.right - m_sizeMin.cx);
            if (mv.r) r.right = std::max(r.right, r.left + m_sizeMin.cx);
            if (mv.t) r.top = std::min(r.top, r.bottom - m_sizeMin.cy);
            if (mv.b) r.bottom = std::max(r.bottom, r.top + m_sizeMin.cy);
        }
        if (clipTo) {
            CRect n = Normalized(r);
            (void)n.IntersectRect(n, clip);
            r = n;
        }
        return r;
    };

    const HWND h = wnd->m_hWnd;
    CRect shown; // the inverted outline on the window now (empty: none)
    auto showOutline = [&](const CRect& r) {
        if (!::IsWindow(h)) return;
        CClientDC dc(wnd);
        if (!shown.IsRectEmpty()) dc.DrawFocusRect(&shown);
        shown = Normalized(r);
        if (!shown.IsRectEmpty()) dc.DrawFocusRect(&shown);
    };

    bool done = false, ok = false, moved = false;
    auto finish = [&](bool success) {
        done = true;
        ok = success;
    };
    auto grab = [&](const MSG& m) -> bool {
        switch (m.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            const CRect r = rectAt(PointIn(m, wnd));
            if (r != m_rect) {
                m_rect = r;
                moved = true;
                showOutline(r);
            }
            if (m.message == WM_LBUTTONUP) finish(moved);
            return true;
        }
        case WM_KEYDOWN:
            if (m.wParam == VK_ESCAPE) finish(false);
            return true;
        case WM_RBUTTONDOWN:
            finish(false);
            return true;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONUP:
        case WM_KEYUP:
        case WM_CHAR:
            return true;
        default:
            return false;
        }
    };
    (void)wnd->SetCapture();
    auto previous = std::move(ui_p::g_inputGrab);
    ui_p::g_inputGrab = grab;
    // The events run here until the button comes up (a loop of its own, which the application's quitting does not
    // end early).
    while (!done && ::IsWindow(h) && ::GetCapture() == h)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    ui_p::g_inputGrab = std::move(previous);
    if (::IsWindow(h)) {
        showOutline(CRect());
        if (::GetCapture() == h) (void)::ReleaseCapture();
    }
    if (!ok) {
        m_rect = saved;
        return FALSE;
    }
    if (allowInvert) m_rect.NormalizeRect();
    return TRUE;
}
