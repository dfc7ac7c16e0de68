// The test library's window side: timers fired on a virtual clock, queued events run, input delivered through the
// toolkit's events (mouse, keys, the frame's menu bar, dropped files), and pictures of windows.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <memory>

#include <mutex>

#include "platform/kernel/clock.h"
#include "platform/ui/frame.h"
#include "platform/ui/sound.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/testing/uitest.h"

namespace ui_test {

void AdvanceTimers(uint32_t ms)
{
    ui_hooks::StartToolkit();
    CClock& clock = GetClock();
    auto* vc = dynamic_cast<CVirtualClock*>(&clock);
    uint64_t target = clock.NowMs() + ms;
    ui_hooks::DueTimer t;
    while (ui_hooks::TakeDueTimer(target, t)) {
        if (vc) vc->AdvanceTo(t.due);
        ui_hooks::FireTimer(t.h, t.id);
    }
    if (vc) vc->AdvanceTo(target);
}

bool HasTimer(HWND h, UINT_PTR id)
{
    return ui_hooks::HasTimer(h, id);
}

void ProcessEvents()
{
    ui_hooks::StartToolkit();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void WaitForEvents(int maxMs)
{
    ui_hooks::StartToolkit();
    // The timer's event ends the wait when nothing else arrives first.
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(maxMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ProcessEvents();
}

size_t ListedSendCount()
{
    return ui_hooks::ListedSends();
}

HCURSOR CurrentCursor()
{
    return ::GetCursor();
}

namespace {

// The toolkit's mouse event of a message at client point (x, y) of window h, and the widget it goes to; null
// without a widget.
QMouseEvent* MouseEventOf(HWND h, UINT msg, int x, int y, UINT keys, QWidget*& w)
{
    w = ui_hooks::WidgetOf(h);
    if (!w) return nullptr;
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    switch (msg) {
    case WM_LBUTTONDOWN:
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
        break;
    case WM_LBUTTONUP:
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
        break;
    case WM_LBUTTONDBLCLK:
        type = QEvent::MouseButtonDblClick;
        button = Qt::LeftButton;
        break;
    case WM_RBUTTONDOWN:
        type = QEvent::MouseButtonPress;
        button = Qt::RightButton;
        break;
    case WM_RBUTTONUP:
        type = QEvent::MouseButtonRelease;
        button = Qt::RightButton;
        break;
    default:
        break;
    }
    Qt::MouseButtons held;
    if (keys & MK_LBUTTON) held |= Qt::LeftButton;
    if (keys & MK_RBUTTON) held |= Qt::RightButton;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held |= button;
    if (type == QEvent::MouseButtonRelease) held &= ~Qt::MouseButtons(button);
    Qt::KeyboardModifiers mods;
    if (keys & MK_SHIFT) mods |= Qt::ShiftModifier;
    if (keys & MK_CONTROL) mods |= Qt::ControlModifier;
    QPointF local(x, y);
    // A list's or a tree's rows take their mouse in the scrolled area's viewport, as a real press would reach it.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        const QPoint in = area->viewport()->mapFrom(w, QPoint(x, y));
        if (area->viewport()->rect().contains(in)) {
            w = area->viewport();
            local = QPointF(in);
        }
    }
    return new QMouseEvent(type, local, QPointF(w->mapToGlobal(local.toPoint())), button, held, mods);
}

} // namespace

void Mouse(HWND h, UINT msg, int x, int y, UINT keys)
{
    QWidget* w = nullptr;
    std::unique_ptr<QMouseEvent> ev(MouseEventOf(h, msg, x, y, keys, w));
    if (ev) QApplication::sendEvent(w, ev.get());
}

namespace {

// Queued input waits, in order, until a loop that takes the input runs (a press's own processing may run the
// events queued so far first); a window that went, or input nobody takes for long, is dropped.
void DeliverWhenTaken(HWND h, UINT msg, int x, int y, UINT keys, int tries)
{
    QMetaObject::invokeMethod(
        qApp,
        [=] {
            if (!::IsWindow(h)) return;
            if (!ui_hooks::InputGrabbed()) {
                if (tries < 1000) DeliverWhenTaken(h, msg, x, y, keys, tries + 1);
                return;
            }
            Mouse(h, msg, x, y, keys);
        },
        Qt::QueuedConnection);
}

} // namespace

void QueueMouse(HWND h, UINT msg, int x, int y, UINT keys)
{
    DeliverWhenTaken(h, msg, x, y, keys, 0);
}

void MouseLeave(HWND h)
{
    QWidget* w = ui_hooks::WidgetOf(h);
    if (!w) return;
    QEvent ev(QEvent::Leave);
    QApplication::sendEvent(w, &ev);
}

namespace {

// A key event as the toolkit delivers it; repeat: the keyboard's repeat of a held key.
void KeyEvent(HWND h, UINT vk, const char* text, bool down, bool repeat)
{
    QWidget* w = ui_hooks::WidgetOf(h);
    if (!w) return;
    int key = 0;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        key = int(vk);
    else if (vk >= VK_F1 && vk < VK_F1 + 12)
        key = Qt::Key_F1 + int(vk - VK_F1);
    else
        for (int k : {Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt,
                      Qt::Key_Escape, Qt::Key_Space, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home,
                      Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Delete})
            if (ui_hooks::VirtualKeyOf(k) == vk) key = k;
    QKeyEvent ev(down ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, QString::fromUtf8(text ? text : ""),
                 repeat);
    QApplication::sendEvent(w, &ev);
}

} // namespace

void Key(HWND h, UINT vk, const char* text, bool down)
{
    KeyEvent(h, vk, text, down, false);
}

void KeyRepeat(HWND h, UINT vk, const char* text)
{
    KeyEvent(h, vk, text, true, true);
}

HBITMAP GrabWindow(HWND h)
{
    return CopyWindowPicture(h);
}

namespace {

QMenuBar* MenuBarOf(HWND frame)
{
    if (!dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(frame))) return nullptr;
    QWidget* w = ui_hooks::WidgetOf(frame);
    return w ? w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void Walk(QMenu* m, const std::function<void(QAction*)>& fn)
{
    for (QAction* a : m->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu())
            Walk(a->menu(), fn);
        else if (a->isVisible())
            fn(a);
    }
}

// Each menu of the bar about to show, as when a person opens it: the frame runs command update over its items.
void UpdateAll(QMenuBar* bar)
{
    for (QAction* a : bar->actions())
        if (a->menu()) emit a->menu()->aboutToShow();
}

} // namespace

std::vector<MenuItemState> FrameMenuItems(HWND frame)
{
    std::vector<MenuItemState> out;
    QMenuBar* bar = MenuBarOf(frame);
    if (!bar) return out;
    UpdateAll(bar);
    for (QAction* top : bar->actions())
        if (top->menu())
            Walk(top->menu(), [&](QAction* a) {
                out.push_back({a->data().toUInt(), a->text().toStdString(), a->isEnabled(), a->isChecked()});
            });
    return out;
}

bool ChooseFrameMenuItem(HWND frame, UINT id)
{
    QMenuBar* bar = MenuBarOf(frame);
    if (!bar) return false;
    UpdateAll(bar);
    QAction* found = nullptr;
    for (QAction* top : bar->actions())
        if (top->menu())
            Walk(top->menu(), [&](QAction* a) {
                if (!found && a->data().toUInt() == id) found = a;
            });
    if (!found || !found->isEnabled()) return false;
    found->trigger();
    return true;
}

void DropFiles(HWND h, const std::vector<std::string>& paths)
{
    QWidget* w = ui_hooks::WidgetOf(h);
    if (!w) return;
    // Files land on a scrolled area's viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    mime.setUrls(urls);
    QPoint at(w->width() / 2, w->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted()) return;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
}

} // namespace ui_test

namespace {
std::mutex g_tonesLock;
std::vector<ui_test::Tone> g_tones;
} // namespace

std::vector<ui_test::Tone> ui_test::TakeTones()
{
    static const bool listening = [] {
        ui_hooks::SetToneListener([](DWORD f, DWORD ms) {
            std::lock_guard<std::mutex> g(g_tonesLock);
            g_tones.push_back({f, ms});
        });
        return true;
    }();
    (void)listening;
    std::lock_guard<std::mutex> g(g_tonesLock);
    std::vector<ui_test::Tone> out;
    out.swap(g_tones);
    return out;
}

int ui_test::CountPixels(const CBitmap& picture, const CRect& rc, COLORREF c)
{
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            n += picture.GetPixel(x, y) == c;
    return n;
}

std::vector<COLORREF> ui_test::ColourRuns(const CBitmap& picture, int x, int top, int bottom,
                                          const std::vector<COLORREF>& among)
{
    std::vector<COLORREF> runs;
    for (int y = top; y < bottom; ++y) {
        const COLORREF c = picture.GetPixel(x, y);
        if (std::find(among.begin(), among.end(), c) != among.end() && (runs.empty() || runs.back() != c))
            runs.push_back(c);
    }
    return runs;
}
