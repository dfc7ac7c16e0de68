// Tones, the window in front, the device-change broadcast, top-most windows, system menus and window pictures.
#include <QApplication>
#include <QImage>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/ui/internal/desktop.h"
#include "platform/ui/internal/dispatch.h"
#include "platform/ui/internal/tone.h"
#include "platform/ui/internal/toolkit.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/menu.h"
#include "platform/ui/person.h"
#include "platform/ui/sound.h"

using namespace ui_p;

namespace {

std::mutex g_toneLock;
std::function<void(DWORD, DWORD)> g_toneListener;

void NoteTone(DWORD frequency, DWORD ms)
{
    std::function<void(DWORD, DWORD)> listener;
    {
        std::lock_guard<std::mutex> g(g_toneLock);
        listener = g_toneListener;
    }
    if (listener) listener(frequency, ms);
}

// The display's bell, rung on the UI thread.
void RingBell()
{
    PostCall([] { QApplication::beep(); });
}

// System menus by window (UI thread only); a menu goes with its window's record.
std::map<HWND, std::unique_ptr<CMenu>> g_systemMenus;

// Alt+Space: the system menu of the key's top-level window, shown at that window's top-left corner; the chosen
// command is sent to the window as WM_SYSCOMMAND. False when the window has no menu or an empty one.
bool ShowSystemMenu(HWND h)
{
    CWnd* wnd = CWnd::FromHandle(h);
    CWnd* top = wnd ? wnd->GetTopLevelParent() : nullptr;
    if (!top) top = wnd;
    if (!top) return false;
    const auto found = g_systemMenus.find(top->GetSafeHwnd());
    if (found == g_systemMenus.end() || !found->second || found->second->GetMenuItemCount() == 0) return false;
    CRect rc;
    top->GetWindowRect(&rc);
    const HWND topHandle = top->GetSafeHwnd();
    const UINT cmd = UINT(found->second->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, rc.left, rc.top, top));
    if (cmd && Alive(topHandle)) (void)::SendMessage(topHandle, WM_SYSCOMMAND, cmd, 0);
    return true;
}

// The key side hears of the menus while the library loads.
[[maybe_unused]] const bool g_systemMenuKeySet = [] {
    g_systemMenuKey = ShowSystemMenu;
    return true;
}();

} // namespace

void ui_p::SetToneListener(std::function<void(DWORD, DWORD)> listener)
{
    std::lock_guard<std::mutex> g(g_toneLock);
    g_toneListener = std::move(listener);
}

BOOL Beep(DWORD frequency, DWORD ms, const std::function<bool()>& stop)
{
    NoteTone(frequency, ms);
    // On the real clock the tone sounds at its pitch on the user's sound device. Without one, or on a test's or a
    // faster clock, the display's bell rings once and the tone's length is waited on the kernel's clock.
    constexpr DWORD kLowest = 37, kHighest = 32767;
    // The real clock is a final class: its type alone tells it (a cast would make the library carry the type
    // information of the kernel's clock, and export it).
    const CClock& inForce = GetClock();
    if (frequency >= kLowest && frequency <= kHighest && typeid(inForce) == typeid(CRealClock)) {
        if (PlayTone("default", frequency, ms, stop)) return TRUE;
        static std::once_flag said;
        std::call_once(said, [] { Log(LogLevel::Info, "ui", "no sound device: tones ring the display's bell"); });
    }
    RingBell();
    // The tone's length on the kernel's clock, in slices so that a stop request ends it early.
    constexpr DWORD kSlice = 50;
    for (DWORD waited = 0; waited < ms;) {
        if (stop && stop()) break;
        const DWORD step = ms - waited < kSlice ? ms - waited : kSlice;
        Sleep(step);
        waited += step;
    }
    return TRUE;
}

BOOL MessageBeep(UINT)
{
    NoteTone(0, 0);
    RingBell();
    return TRUE;
}

HWND CPerson::ForegroundWindow()
{
    EnsureApp();
    QWidget* w = QApplication::activeWindow();
    return w ? HandleOf(w) : nullptr;
}

HWND GetForegroundWindow()
{
    return ThePerson().ForegroundWindow();
}

void AfxPostDeviceChange(UINT event)
{
    PostCall([event] {
        std::vector<HWND> tops;
        {
            std::lock_guard<std::mutex> g(g_regLock);
            for (const auto& [key, rec] : g_recs)
                if (rec && !rec->parent && !(rec->style & WS_CHILD) && !rec->destroying) tops.push_back(rec->h);
        }
        for (HWND h : tops)
            (void)PostMessage(h, WM_DEVICECHANGE, event, 0);
    });
}

const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

HBITMAP CopyWindowPicture(HWND h)
{
    QWidget* w = WidgetOf(h);
    if (!w) return nullptr;
    w->ensurePolished();
    // Rendered straight into the new picture's pixels: no toolkit image of the window made only to be copied.
    HBITMAP b = CreateBitmapHandle(w->width(), w->height());
    if (!b) return nullptr;
    QImage img = Wrap(b);
    img.fill(Qt::transparent);
    w->render(&img);
    return b;
}

BOOL IsWindowTopMost(HWND h)
{
    const Rec* r = RecOf(h);
    return r && (r->exStyle & WS_EX_TOPMOST) ? TRUE : FALSE;
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return FALSE;
    if ((after == &wndTopMost || after == &wndNoTopMost) && w->isWindow()) {
        const bool top = after == &wndTopMost;
        if (Rec* r = RecOf(m_hWnd)) r->exStyle = top ? r->exStyle | WS_EX_TOPMOST : r->exStyle & ~WS_EX_TOPMOST;
        const bool shown = w->isVisible();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
        // Changing a window's flags hides it on the toolkit's side.
        if (shown) w->show();
    }
    CRect cur;
    GetWindowRect(&cur);
    if (!w->isWindow() && GetParent()) GetParent()->ScreenToClient(&cur);
    if (flags & SWP_NOMOVE) {
        x = cur.left;
        y = cur.top;
    }
    if (flags & SWP_NOSIZE) {
        cx = cur.Width();
        cy = cur.Height();
    }
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) MoveWindow(x, y, cx, cy, !(flags & SWP_NOREDRAW));
    if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    return TRUE;
}

CMenu* CWnd::GetSystemMenu(BOOL revert)
{
    if (!m_hWnd) return nullptr;
    // Menus of windows that are gone are dropped here (handles are never reused).
    for (auto it = g_systemMenus.begin(); it != g_systemMenus.end();)
        it = Alive(it->first) ? std::next(it) : g_systemMenus.erase(it);
    if (revert) {
        g_systemMenus.erase(m_hWnd);
        return nullptr;
    }
    std::unique_ptr<CMenu>& menu = g_systemMenus[m_hWnd];
    if (!menu) {
        menu = std::make_unique<CMenu>();
        (void)menu->CreatePopupMenu();
    }
    return menu.get();
}
