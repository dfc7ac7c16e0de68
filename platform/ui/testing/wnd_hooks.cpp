// Test hooks on the window side: timers on a virtual clock, the cursor and key state, real input through the
// toolkit's events, and pictures of windows.
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <mutex>

#include "platform/kernel/clock.h"
#include "platform/ui/internal/dispatch.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/testing/uitest.h"

using namespace ui_p;

namespace ui_test {

void AdvanceTimers(uint32_t ms)
{
    ui_p::EnsureApp();
    CClock& clock = GetClock();
    auto* vc = dynamic_cast<CVirtualClock*>(&clock);
    uint64_t target = clock.NowMs() + ms;
    Timer t;
    while (TakeDueTimer(target, t)) {
        if (vc) vc->AdvanceTo(t.due);
        if (Alive(t.h)) Dispatch(t.h, WM_TIMER, t.id, 0);
    }
    if (vc) vc->AdvanceTo(target);
}

bool HasTimer(HWND h, UINT_PTR id)
{
    return HasTimerFor(h, id);
}

void ProcessEvents()
{
    ui_p::EnsureApp();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

size_t ListedSendCount()
{
    return ListedSends();
}

void SetCursorPos(int x, int y)
{
    g_haveTestCursorPos = true;
    g_testCursorPos = POINT{x, y};
}

void ClearCursorPos()
{
    g_haveTestCursorPos = false;
}

void SetKeyState(int vk, bool down)
{
    if (vk >= 0 && vk < 256) g_keys[vk] = down ? 0x80 : 0;
}

HCURSOR CurrentCursor()
{
    return g_cursor;
}

void Mouse(HWND h, UINT msg, int x, int y, UINT keys)
{
    QWidget* w = ui_p::WidgetOf(h);
    if (!w) return;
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
    QMouseEvent ev(type, local, QPointF(w->mapToGlobal(QPoint(x, y))), button, held, mods);
    QApplication::sendEvent(w, &ev);
}

void MouseLeave(HWND h)
{
    QWidget* w = ui_p::WidgetOf(h);
    if (!w) return;
    QEvent ev(QEvent::Leave);
    QApplication::sendEvent(w, &ev);
}

void Key(HWND h, UINT vk, const char* text, bool down)
{
    QWidget* w = ui_p::WidgetOf(h);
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
            if (VkOf(k) == vk) key = k;
    QKeyEvent ev(down ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, ui_p::Q(text));
    QApplication::sendEvent(w, &ev);
}

HBITMAP GrabWindow(HWND h)
{
    QWidget* w = ui_p::WidgetOf(h);
    if (!w) return nullptr;
    w->ensurePolished();
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w->render(&img);
    return ui_p::FromImage(img);
}

} // namespace ui_test
