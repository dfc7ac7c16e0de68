// The device contexts of a window: CPaintDC draws into the picture of the paint in progress; CClientDC and
// CWindowDC into a picture laid over the window at its next paint.
#include <algorithm>

#include "platform/ui/gdi.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/wnd.h"

using namespace ui_p;

namespace {

HWND HandleOfWnd(CWnd* wnd)
{
    return wnd ? wnd->m_hWnd : nullptr;
}

HBITMAP PaintTarget(HWND h)
{
    Rec* r = RecOf(h);
    return r ? r->paintImage : nullptr;
}

HBITMAP OverlayTarget(HWND h, bool nonClient)
{
    Rec* r = RecOf(h);
    if (!r || !r->widget) return nullptr;
    if (r->paintImage) return r->paintImage; // inside a paint the picture being painted is the window
    QSize s = r->widget->size();
    if (!r->overlay || r->overlay->cx != s.width() || r->overlay->cy != s.height()) {
        DeleteBitmapHandle(r->overlay);
        r->overlay = NewOverImage(std::max(1, s.width()), std::max(1, s.height()));
    }
    r->overlayNc = nonClient;
    return r->overlay;
}

void OverlayDone(HWND h)
{
    Rec* r = RecOf(h);
    if (r && r->widget && !r->paintImage) r->widget->update();
}

} // namespace

CPaintDC::CPaintDC(CWnd* wnd) : m_ps{}, m_hWnd(HandleOfWnd(wnd))
{
    HBITMAP t = PaintTarget(m_hWnd);
    SetTarget(t);
    m_ps.hdc = GetSafeHdc();
    m_ps.fErase = FALSE;
    m_ps.rcPaint = t ? RECT{0, 0, t->cx, t->cy} : RECT{0, 0, 0, 0};
}
CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(HandleOfWnd(wnd))
{
    SetTarget(OverlayTarget(m_hWnd, false));
}
CClientDC::~CClientDC()
{
    OverlayDone(m_hWnd);
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(HandleOfWnd(wnd))
{
    SetTarget(OverlayTarget(m_hWnd, true));
}
CWindowDC::~CWindowDC()
{
    OverlayDone(m_hWnd);
}
