// Toolkit events to messages: the filter on every window's widget turns paint, mouse, key, size and focus events
// into the window's messages, and lets the widget's own processing run when the handler asks for it.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

#include "platform/kernel/clock.h"
#include "platform/ui/gdi.h"
#include "platform/ui/internal/window.h"

using namespace ui_p;

std::function<bool(const MSG&)> ui_p::g_inputGrab;

namespace {

WPARAM MouseFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m)
{
    WPARAM f = 0;
    if (b & Qt::LeftButton) f |= MK_LBUTTON;
    if (b & Qt::RightButton) f |= MK_RBUTTON;
    if (b & Qt::MiddleButton) f |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) f |= MK_SHIFT;
    if (m & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

// Input messages pass the pre-translation of the window, its parents and the UI thread first.
bool PreTranslated(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    MSG m{h, msg, wp, lp, GetTickCount(), {0, 0}};
    if (g_inputGrab && g_inputGrab(m)) return true;
    for (HWND w = h; w; w = GetParent(w)) {
        CWnd* o = CWnd::FromHandlePermanent(w);
        if (o && o->PreTranslateMessage(&m)) return true;
        if (!Alive(h)) return true;
    }
    return g_thread && g_thread->PreTranslateMessage(&m);
}

constexpr int kBarWidth = 17;

// A window dragged by its caption: where the button went down (screen) and where the window stood then (screen for
// a top-level window, its parent's client area for a child).
HWND g_dragWindow = nullptr;
QPoint g_dragFrom, g_dragOrigin;

void MoveDragged(QPoint global)
{
    if (!Alive(g_dragWindow)) {
        g_dragWindow = nullptr;
        return;
    }
    const QPoint to = g_dragOrigin + (global - g_dragFrom);
    CWnd::FromHandle(g_dragWindow)
        ->SetWindowPos(nullptr, to.x(), to.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The non-client message of a press on a caption.
UINT NonClientMessage(UINT msg)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
        return WM_NCLBUTTONDOWN;
    case WM_LBUTTONDBLCLK:
        return WM_NCLBUTTONDBLCLK;
    case WM_RBUTTONDOWN:
        return WM_NCRBUTTONDOWN;
    case WM_RBUTTONUP:
        return WM_NCRBUTTONUP;
    default:
        return 0;
    }
}

// A press makes its window the active one and gives the control under the mouse the focus (when it takes focus
// by clicks), as a click does on any display: the toolkit does so only for input from a real display, and the
// offscreen display activates no window by itself.
void FocusByPress(QWidget* w)
{
    QWidget* top = w ? w->window() : nullptr;
    if (!top || !top->isVisible()) return;
    if (!top->isActiveWindow()) {
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
        QApplication::setActiveWindow(top);
#else
        top->activateWindow();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
#endif
    }
    if ((w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus && w->isEnabled() && !w->hasFocus())
        w->setFocus(Qt::MouseFocusReason);
}

} // namespace

UINT ui_p::VkOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return UINT(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return UINT(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + UINT(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

void ui_p::SendSize(HWND h)
{
    Rec* r = RecOf(h);
    if (!r || !r->widget) return;
    LayoutBars(r);
    QSize s = ClientSize(r);
    if (s == r->lastSize) return;
    r->lastSize = s;
    UINT kind = r->widget->isMaximized() ? SIZE_MAXIMIZED : r->widget->isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED;
    Dispatch(h, WM_SIZE, kind, MAKELPARAM(s.width(), s.height()));
}

void ui_p::LayoutBars(Rec* r)
{
    if (!r->widget) return;
    QSize s = r->widget->size();
    bool v = r->vbar && !r->vbar->isHidden(), hz = r->hbar && !r->hbar->isHidden();
    if (v) r->vbar->setGeometry(s.width() - kBarWidth, 0, kBarWidth, s.height() - (hz ? kBarWidth : 0));
    if (hz) r->hbar->setGeometry(0, s.height() - kBarWidth, s.width() - (v ? kBarWidth : 0), kBarWidth);
}

QSize ui_p::ClientSize(Rec* r)
{
    QSize s = r->widget ? r->widget->size() : QSize();
    if (r->vbar && !r->vbar->isHidden()) s.setWidth(std::max(0, s.width() - kBarWidth));
    if (r->hbar && !r->hbar->isHidden()) s.setHeight(std::max(0, s.height() - kBarWidth));
    return s;
}

QScrollBar* ui_p::MakeBar(Rec* r, bool vertical)
{
    auto* b = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, r->widget);
    b->setRange(0, 100);
    HWND h = r->h;
    QObject::connect(b, &QAbstractSlider::actionTriggered, b, [h, b, vertical](int action) {
        UINT code = 0;
        if (!ui_p::ScrollCodeOfSliderAction(action, code)) return;
        int pos = b->sliderPosition();
        // The bar shows the program's position until the program moves it.
        Rec* rr = RecOf(h);
        if (rr) b->setSliderPosition(vertical ? rr->vpos : rr->hpos);
        SendMessage(h, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(int(code), pos), 0);
    });
    QObject::connect(b, &QAbstractSlider::sliderReleased, b, [h, vertical] {
        Rec* rr = RecOf(h);
        SendMessage(h, vertical ? WM_VSCROLL : WM_HSCROLL,
                    MAKEWPARAM(int(SB_ENDSCROLL), rr ? (vertical ? rr->vpos : rr->hpos) : 0), 0);
    });
    return b;
}

namespace {

class Host : public QObject
{
  public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        HWND h = g_byWidget.value(o, nullptr);
        if (!h) return false;
        Rec* r = RecOf(h);
        if (!r || !r->widget) return false;
        switch (e->type()) {
        case QEvent::Paint:
            return Paint(r, static_cast<QPaintEvent*>(e));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return Mouse(r, static_cast<QMouseEvent*>(e));
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(e);
            QPoint g = we->globalPosition().toPoint();
            WPARAM wp = MAKEWPARAM(int(MouseFlags(we->buttons(), we->modifiers())), we->angleDelta().y());
            return Input(r, e, WM_MOUSEWHEEL, wp, MAKELPARAM(g.x(), g.y()));
        }
        case QEvent::Leave:
            if (r->trackLeave) {
                r->trackLeave = false;
                // Input like any other: the window, its parents and the UI thread see it first.
                if (!PreTranslated(h, WM_MOUSELEAVE, 0, 0) && Alive(h)) Dispatch(h, WM_MOUSELEAVE, 0, 0);
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return Key(r, static_cast<QKeyEvent*>(e));
        case QEvent::Resize: {
            LayoutBars(r);
            QSize s = ClientSize(r);
            if (s == r->lastSize) return false; // told already (the size changed while hidden)
            r->lastSize = s;
            UINT kind = r->widget->isMaximized()   ? SIZE_MAXIMIZED
                        : r->widget->isMinimized() ? SIZE_MINIMIZED
                                                   : SIZE_RESTORED;
            return Notify(r, e, WM_SIZE, kind, MAKELPARAM(s.width(), s.height()));
        }
        case QEvent::Move:
            return Notify(r, e, WM_MOVE, 0, MAKELPARAM(r->widget->x(), r->widget->y()));
        case QEvent::EnabledChange: {
            QWidget* pw = r->widget->parentWidget();
            bool own = pw ? r->widget->isEnabledTo(pw) : r->widget->isEnabled();
            if (own == r->ownEnabled) return false;
            r->ownEnabled = own;
            return Notify(r, e, WM_ENABLE, own ? 1 : 0, 0);
        }
        case QEvent::Show:
            return Notify(r, e, WM_SHOWWINDOW, 1, 0);
        case QEvent::Hide:
            return Notify(r, e, WM_SHOWWINDOW, 0, 0);
        case QEvent::FocusIn:
            return Notify(r, e, WM_SETFOCUS, 0, 0);
        case QEvent::FocusOut:
            return Notify(r, e, WM_KILLFOCUS, 0, 0);
        case QEvent::Close: {
            // The window decides: the default destroys it (a dialog cancels).
            e->ignore();
            Dispatch(h, WM_CLOSE, 0, 0);
            return true;
        }
        default:
            return false;
        }
    }

  private:
    // Notifications: the message, then the widget's own processing whatever the handler did.
    static bool Notify(Rec* r, QEvent* e, UINT msg, WPARAM wp, LPARAM lp)
    {
        HWND h = r->h;
        NativeCtx ctx{h, e, msg, false};
        t_native.push_back(&ctx);
        Dispatch(h, msg, wp, lp);
        t_native.pop_back();
        if (!ctx.nativeDone) CallNative(&ctx);
        return true;
    }
    // Input: the widget's own processing only when the handler asks for it.
    static bool Input(Rec* r, QEvent* e, UINT msg, WPARAM wp, LPARAM lp)
    {
        HWND h = r->h;
        if (PreTranslated(h, msg, wp, lp)) return true;
        if (!Alive(h)) return true;
        NativeCtx ctx{h, e, msg, false};
        t_native.push_back(&ctx);
        Dispatch(h, msg, wp, lp);
        t_native.pop_back();
        return true;
    }
    static bool Mouse(Rec* r, QMouseEvent* me)
    {
        HWND h = r->h;
        QPoint p = me->position().toPoint();
        const QPoint global = me->globalPosition().toPoint();
        // A caption drag takes the mouse until the left button comes up.
        if (g_dragWindow) {
            const bool release = me->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton;
            if (me->type() == QEvent::MouseMove || release) {
                MoveDragged(global);
                if (release) g_dragWindow = nullptr;
                me->accept();
                return true;
            }
        }
        // While a window holds the capture, mouse input goes to it in its own coordinates.
        if (g_capture && g_capture != h) {
            Rec* c = RecOf(g_capture);
            if (c && c->widget) {
                p = c->widget->mapFromGlobal(me->globalPosition().toPoint());
                r = c;
                h = c->h;
            }
        }
        WPARAM flags = MouseFlags(me->buttons(), me->modifiers());
        LPARAM lp = MAKELPARAM(p.x(), p.y());
        UINT msg = 0;
        bool left = me->button() == Qt::LeftButton, right = me->button() == Qt::RightButton;
        switch (me->type()) {
        case QEvent::MouseMove:
            msg = WM_MOUSEMOVE;
            break;
        case QEvent::MouseButtonPress:
            msg = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
            break;
        case QEvent::MouseButtonRelease:
            msg = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP;
            break;
        case QEvent::MouseButtonDblClick:
            msg = left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : WM_MBUTTONDOWN;
            break;
        default:
            return false;
        }
        // Where the window's hit test answers caption, presses and clicks are the non-client part's.
        if (const UINT nc = g_capture ? 0 : NonClientMessage(msg)) {
            const LPARAM screen = MAKELPARAM(global.x(), global.y());
            if (Dispatch(h, WM_NCHITTEST, 0, screen) == HTCAPTION) {
                if (Alive(h)) Dispatch(h, nc, HTCAPTION, screen);
                me->accept();
                return true;
            }
            if (!Alive(h)) return true;
        }
        if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
            g_cursorWindow = h;
            Dispatch(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, msg));
            if (!Alive(h)) return true;
        }
        r->lastMouse = lp;
        r = RecOf(h);
        if (!r) return true;
        if (me->type() == QEvent::MouseButtonPress || me->type() == QEvent::MouseButtonDblClick)
            FocusByPress(r->widget);
        bool handled = Input(r, me, msg, flags, lp);
        if (msg == WM_RBUTTONUP && Alive(h)) {
            QPoint g = me->globalPosition().toPoint();
            Dispatch(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(g.x(), g.y()));
        }
        me->accept();
        return handled;
    }
    static bool Key(Rec* r, QKeyEvent* ke)
    {
        UINT vk = VkOf(ke->key());
        bool down = ke->type() == QEvent::KeyPress;
        if (vk) g_keys[vk] = down ? 0x80 : 0;
        // A held key's repeated presses come with the key's previous state (bit 30) set, as a key up always does.
        LPARAM lp = MAKELPARAM(ke->count(), 0) | (ke->isAutoRepeat() || !down ? LPARAM(0x40000000) : 0);
        if (!down) return Input(r, ke, WM_KEYUP, vk, lp);
        const bool alt = (g_keys[VK_MENU] & 0x80) || (ke->modifiers() & Qt::AltModifier);
        if (vk == VK_SPACE && alt && g_systemMenuKey && g_systemMenuKey(r->h)) return true;
        QString text = ke->text();
        bool printable = !text.isEmpty() && text[0].isPrint();
        if (!printable) return Input(r, ke, WM_KEYDOWN, vk, lp);
        // Text keys: the key-down, then the character, whose default processing types it.
        HWND h = r->h;
        if (PreTranslated(h, WM_KEYDOWN, vk, lp)) return true;
        NativeCtx ctx{h, ke, WM_KEYDOWN, true};
        t_native.push_back(&ctx);
        Dispatch(h, WM_KEYDOWN, vk, lp);
        t_native.pop_back();
        r = RecOf(h);
        if (!r) return true;
        return Input(r, ke, WM_CHAR, WPARAM(text.toUcs4().value(0)), lp);
    }
    // The window's paint picture at its present size: kept from paint to paint, made anew when the size changed.
    static HBITMAP KeptPicture(Rec* r, QSize s)
    {
        HBITMAP& kept = r->paintKept;
        if (!kept || kept->cx != s.width() || kept->cy != s.height()) {
            DeleteBitmapHandle(kept);
            kept = CreateBitmapHandle(s.width(), s.height());
        }
        return kept;
    }
    // A paint draws into the window's picture, cleared where the toolkit asks to paint (only there is the picture
    // laid over the window), then lays it over the window.
    static bool Paint(Rec* r, const QPaintEvent* pe)
    {
        HWND h = r->h;
        QWidget* w = r->widget;
        QSize s = w->size();
        if (s.isEmpty()) return true;
        HBITMAP pic = KeptPicture(r, s);
        if (!pic) return true;
        r->paintArea = pe->rect() & w->rect();
        if (TextListened()) {
            const QRect a = r->paintArea;
            TellWindowRepainted(h, CRect(a.left(), a.top(), a.left() + a.width(), a.top() + a.height()));
        }
        ClearArea(pic, r->paintArea);
        r->paintImage = pic;
        {
            TargetDC eraseDC(r->paintImage);
            Dispatch(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(eraseDC.GetSafeHdc()), 0);
        }
        r = RecOf(h);
        if (!r) return true;
        bool ownerDraw = r->cls == "Button" && (r->style & BS_TYPEMASK) == BS_OWNERDRAW;
        if (ownerDraw) {
            DrawOwnerButton(r);
        } else {
            QPaintEvent ev(pe->region());
            NativeCtx ctx{h, &ev, WM_PAINT, false};
            t_native.push_back(&ctx);
            Dispatch(h, WM_PAINT, 0, 0);
            t_native.pop_back();
        }
        r = RecOf(h);
        if (!r) return true;
        DrawOverWidget(w, r->paintImage);
        r->paintImage = nullptr;
        DrawAndDrop(w, r->overlay);
        // The border of controls is painted last, over the control's own drawing.
        if (r->cls == "Edit") {
            ClearArea(r->paintKept, r->paintArea);
            r->paintImage = r->paintKept;
            Dispatch(h, WM_NCPAINT, 1, 0);
            r = RecOf(h);
            if (!r) return true;
            DrawOverWidget(w, r->paintImage);
            r->paintImage = nullptr;
        }
        return true;
    }
    static void DrawAndDrop(QWidget* w, HBITMAP& img)
    {
        DrawOverWidget(w, img);
        DeleteBitmapHandle(img);
        img = nullptr;
    }
    // A device context over one of the window's pictures.
    struct TargetDC : CDC
    {
        explicit TargetDC(HBITMAP target) { SetTarget(target); }
    };
    static void DrawOwnerButton(Rec* r)
    {
        QWidget* w = r->widget;
        bool down = Controls().ButtonIsDown(w);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = UINT(r->ctrlId);
        dis.itemAction = down != r->lastDown ? ODA_SELECT : ODA_DRAWENTIRE;
        r->lastDown = down;
        dis.itemState =
            (down ? ODS_SELECTED : 0) | (w->hasFocus() ? ODS_FOCUS : 0) | (w->isEnabled() ? 0 : ODS_DISABLED);
        dis.hwndItem = r->h;
        TargetDC dc(r->paintImage);
        dis.hDC = dc.GetSafeHdc();
        dis.rcItem = RECT{0, 0, w->width(), w->height()};
        HWND parent = r->parent;
        if (parent && Alive(parent)) Dispatch(parent, WM_DRAWITEM, WPARAM(r->ctrlId), reinterpret_cast<LPARAM>(&dis));
    }
};

Host* g_host = nullptr;

} // namespace

void ui_p::StartEventHost()
{
    if (!g_host) g_host = new Host;
}

QObject* ui_p::EventHost()
{
    return g_host;
}

void ui_p::StartCaptionDrag(HWND h, CPoint at)
{
    CWnd* w = CWnd::FromHandle(h);
    CRect rc;
    w->GetWindowRect(&rc);
    if ((w->GetStyle() & WS_CHILD) && w->GetParent()) w->GetParent()->ScreenToClient(&rc);
    g_dragWindow = h;
    g_dragFrom = QPoint(at.x, at.y);
    g_dragOrigin = QPoint(rc.left, rc.top);
}
