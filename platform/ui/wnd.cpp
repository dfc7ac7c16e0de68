#include "platform/ui/wnd.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/kernel/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource.h"
#include "platform/ui/ui_p.h"
#include "platform/ui/uitest.h"

// ---------------------------------------------------------------------------------------------------------------
// Window records

namespace {

struct Rec
{
    HWND h = nullptr;
    QPointer<QWidget> widget;
    CWnd* perm = nullptr;
    std::unique_ptr<CWnd> wrapper;
    std::string cls;
    DWORD style = 0;
    DWORD exStyle = 0;
    int ctrlId = 0;
    std::string text;
    HWND parent = nullptr;
    std::vector<HWND> children;
    CFont* font = nullptr;
    HICON iconBig = nullptr, iconSmall = nullptr;
    HRGN region = nullptr;
    HBITMAP paintImage = nullptr;
    HBITMAP overlay = nullptr;
    bool overlayNc = false;
    bool destroying = false; // DestroyRec has begun: the window answers until it is gone, but is destroyed once
    bool trackLeave = false;
    bool lastDown = false;
    bool ownEnabled = true;
    bool isDialog = false;
    bool ownsWidget = true;
    bool native = false; // a control of the toolkit paints its own background
    // The window's own scroll bars (not windows of their own) and their positions, which only the program moves.
    QPointer<QScrollBar> vbar, hbar;
    QSize lastSize{-1, -1}; // client size of the last WM_SIZE
    LPARAM lastMouse = 0;   // client point of the last mouse message
    int vpos = 0, hpos = 0;
    UINT vArrows = 0, hArrows = 0;
};

std::mutex g_regLock; // guards g_recs and g_nextHandle; taken alone, never while calling out
std::unordered_map<uintptr_t, std::unique_ptr<Rec>> g_recs;
uintptr_t g_nextHandle = 0x10000;
QHash<const QObject*, HWND> g_byWidget; // UI thread only
HWND g_capture = nullptr;
HCURSOR g_cursor = nullptr;
HWND g_cursorWindow = nullptr;
bool g_haveTestCursorPos = false;
POINT g_testCursorPos{0, 0};
std::atomic<uint8_t> g_keys[256];
CWinThread* g_thread = nullptr;

Rec* RecOf(HWND h)
{
    std::lock_guard<std::mutex> g(g_regLock);
    auto it = g_recs.find(reinterpret_cast<uintptr_t>(h));
    return it == g_recs.end() ? nullptr : it->second.get();
}

bool Alive(HWND h)
{
    return RecOf(h) != nullptr;
}

// The Qt event whose message is being handled, so that default processing can hand it to the widget.
struct NativeCtx
{
    HWND h; // by handle: a handler may destroy the window, and its record with it
    QEvent* ev;
    UINT msg;
    bool nativeDone;
};
thread_local std::vector<NativeCtx*> t_native;
thread_local std::vector<MSG> t_current;

void CallNative(NativeCtx* ctx)
{
    Rec* r = RecOf(ctx->h);
    if (ctx->nativeDone || !r || !r->widget) return;
    ctx->nativeDone = true;
    static_cast<QObject*>(r->widget.data())->event(ctx->ev);
}

// A fully transparent picture to draw over a window: what is left unpainted shows the widget below.
HBITMAP NewOverImage(int cx, int cy)
{
    HBITMAP b = CreateBitmapHandle(cx, cy);
    if (b) std::fill(b->bits.begin(), b->bits.end(), 0u);
    return b;
}

void DrawOverWidget(QWidget* w, HBITMAP img)
{
    if (!w || !img) return;
    QPainter p(w);
    p.drawImage(0, 0, ui_p::Wrap(img));
}

LRESULT Dispatch(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefaultProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
void DestroyRec(HWND h);

// ---------------------------------------------------------------------------------------------------------------
// The dispatcher: posted and cross-thread sent messages, calls and timers, all served on the UI thread.

// A message sent from another thread, or a call run for another thread: the sender waits on it until served.
struct SendRecord
{
    HWND h = nullptr;
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    std::function<void()> call; // set for AfxRunOnUiThread instead of a message
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool ok = false;
    LRESULT result = 0;
    std::atomic<bool> taken{false}; // served once: by its queued event or by a thread waiting while serving
    void Finish(bool handled, LRESULT r)
    {
        std::lock_guard<std::mutex> g(m);
        if (done) return;
        done = true;
        ok = handled;
        result = r;
        cv.notify_all();
    }
};

std::mutex g_sendLock; // guards g_pendingSends
std::condition_variable g_sendArrived;
std::deque<std::weak_ptr<SendRecord>> g_pendingSends;

void Serve(const std::shared_ptr<SendRecord>& s)
{
    if (s->taken.exchange(true)) return;
    if (s->call) {
        s->call();
        // The callable goes before the caller wakes: the caller may unload the module its code lives in as soon
        // as it returns.
        s->call = nullptr;
        s->Finish(true, 0);
        return;
    }
    if (!Alive(s->h)) {
        s->Finish(false, 0);
        return;
    }
    LRESULT r = Dispatch(s->h, s->msg, s->wp, s->lp);
    s->Finish(true, r);
}

const QEvent::Type kUiEvent = QEvent::Type(QEvent::User + 17);

struct UiEvent : QEvent
{
    enum Kind { Post, Send, Call } kind;
    MSG msg{};
    std::shared_ptr<SendRecord> send;
    std::function<void()> fn;
    explicit UiEvent(Kind k) : QEvent(kUiEvent), kind(k) {}
    ~UiEvent() override
    {
        // An event dropped unserved (the application went away) must not leave a sender waiting.
        if (send) send->Finish(false, 0);
    }
};

struct Timer
{
    HWND h;
    UINT_PTR id;
    uint32_t interval;
    uint64_t due;
    uint64_t seq; // order of equal due times: the older timer first
};

class Dispatcher : public QObject
{
  public:
    Dispatcher()
    {
        m_qtimer.setSingleShot(true);
        m_qtimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_qtimer, &QTimer::timeout, this, [this] { FireDue(); });
    }
    void customEvent(QEvent* e) override
    {
        if (e->type() != kUiEvent) return;
        auto* u = static_cast<UiEvent*>(e);
        switch (u->kind) {
        case UiEvent::Post:
            DeliverPosted(u->msg);
            break;
        case UiEvent::Send:
            Serve(u->send);
            break;
        case UiEvent::Call:
            if (u->fn) u->fn();
            break;
        }
    }

    static void DeliverPosted(MSG& m)
    {
        if (!m.hwnd) {
            if (!g_thread) return;
            if (g_thread->PreTranslateMessage(&m)) return;
            g_thread->OnThreadMsg(m.message, m.wParam, m.lParam);
            return;
        }
        if (!Alive(m.hwnd)) return;
        for (HWND w = m.hwnd; w; w = GetParent(w)) {
            CWnd* o = CWnd::FromHandlePermanent(w);
            if (o && o->PreTranslateMessage(&m)) return;
        }
        if (g_thread && g_thread->PreTranslateMessage(&m)) return;
        Dispatch(m.hwnd, m.message, m.wParam, m.lParam);
    }

    // Timers.
    void SetTimer(HWND h, UINT_PTR id, uint32_t ms)
    {
        std::lock_guard<std::mutex> g(m_timerLock);
        uint64_t now = GetClock().NowMs();
        m_timers[{reinterpret_cast<uintptr_t>(h), id}] = Timer{h, id, ms, now + ms, m_seq++};
        ScheduleLocked();
    }
    bool KillTimer(HWND h, UINT_PTR id)
    {
        std::lock_guard<std::mutex> g(m_timerLock);
        bool had = m_timers.erase({reinterpret_cast<uintptr_t>(h), id}) != 0;
        ScheduleLocked();
        return had;
    }
    void KillAll(HWND h)
    {
        std::lock_guard<std::mutex> g(m_timerLock);
        for (auto it = m_timers.begin(); it != m_timers.end();)
            it = it->second.h == h ? m_timers.erase(it) : std::next(it);
    }
    // The earliest timer due at or before limit, moved on by its interval; false when none.
    bool TakeDue(uint64_t limit, Timer& out)
    {
        std::lock_guard<std::mutex> g(m_timerLock);
        Timer* best = nullptr;
        for (auto& [k, t] : m_timers)
            if (t.due <= limit && (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq))) best = &t;
        if (!best) return false;
        out = *best;
        best->due += best->interval ? best->interval : 1;
        best->seq = m_seq++;
        return true;
    }
    // Real or scaled time: fire what is due (each timer at most once per round, as a busy loop coalesces them).
    void FireDue()
    {
        uint64_t now = GetClock().NowMs();
        std::vector<Timer> due;
        {
            std::lock_guard<std::mutex> g(m_timerLock);
            for (auto& [k, t] : m_timers)
                if (t.due <= now) {
                    due.push_back(t);
                    t.due = now + (t.interval ? t.interval : 1);
                }
            ScheduleLocked();
        }
        std::sort(due.begin(), due.end(),
                  [](const Timer& a, const Timer& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
        for (const Timer& t : due) {
            bool still;
            {
                std::lock_guard<std::mutex> g(m_timerLock);
                still = m_timers.count({reinterpret_cast<uintptr_t>(t.h), t.id}) != 0;
            }
            if (still && Alive(t.h)) Dispatch(t.h, WM_TIMER, t.id, 0);
        }
    }
    bool HasTimer(HWND h, UINT_PTR id)
    {
        std::lock_guard<std::mutex> g(m_timerLock);
        return m_timers.count({reinterpret_cast<uintptr_t>(h), id}) != 0;
    }

  private:
    void ScheduleLocked()
    {
        // Under a virtual clock nothing fires by itself: tests advance the timers.
        CClock& clock = GetClock();
        if (clock.IsVirtual() || m_timers.empty()) {
            QMetaObject::invokeMethod(
                this, [this] { m_qtimer.stop(); }, Qt::QueuedConnection);
            return;
        }
        uint64_t next = UINT64_MAX;
        for (auto& [k, t] : m_timers)
            next = std::min(next, t.due);
        uint64_t now = clock.NowMs();
        uint32_t wait = next <= now ? 0 : clock.RealWaitSliceMs(uint32_t(std::min<uint64_t>(next - now, 0x7FFFFFFF)));
        QMetaObject::invokeMethod(
            this, [this, wait] { m_qtimer.start(int(wait)); }, Qt::QueuedConnection);
    }
    std::mutex m_timerLock; // guards m_timers and m_seq
    std::map<std::pair<uintptr_t, UINT_PTR>, Timer> m_timers;
    uint64_t m_seq = 0;
    QTimer m_qtimer;
};

// Set once on the UI thread; read by any thread that posts or sends (after the application object exists).
std::atomic<Dispatcher*> g_disp{nullptr};

// Queues an event for the UI thread. Without an application there is no UI thread yet: the event is dropped
// (never create the application from a worker thread).
bool PostUi(UiEvent* e, int priority = Qt::NormalEventPriority)
{
    Dispatcher* d = g_disp.load();
    if (!QCoreApplication::instance() || !d) {
        delete e;
        return false;
    }
    QCoreApplication::postEvent(d, e, priority);
    return true;
}

// Queues a send for the UI thread and waits until it is served, by its event in whatever loop runs there or by
// a UI thread waiting in AfxWaitServingSends. False when there is no UI thread to serve it.
bool SendAndWait(const std::shared_ptr<SendRecord>& rec)
{
    auto* e = new UiEvent(UiEvent::Send);
    e->send = rec;
    // Sent messages go before posted ones, as they do with the platform's queues.
    if (!PostUi(e, Qt::HighEventPriority)) return false;
    {
        std::lock_guard<std::mutex> g(g_sendLock);
        // Sends already served through their events leave their entries behind; drop them here, or the list
        // grows with every send of a program that never joins a worker.
        std::erase_if(g_pendingSends, [](const std::weak_ptr<SendRecord>& w) {
            std::shared_ptr<SendRecord> p = w.lock();
            return !p || p->taken;
        });
        g_pendingSends.push_back(rec);
    }
    g_sendArrived.notify_all();
    std::unique_lock<std::mutex> g(rec->m);
    rec->cv.wait(g, [&] { return rec->done; });
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Toolkit events to messages

UINT VkOf(int key)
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
    for (HWND w = h; w; w = GetParent(w)) {
        CWnd* o = CWnd::FromHandlePermanent(w);
        if (o && o->PreTranslateMessage(&m)) return true;
        if (!Alive(h)) return true;
    }
    return g_thread && g_thread->PreTranslateMessage(&m);
}

constexpr int kBarWidth = 17;

QSize ClientSize(Rec* r);
void LayoutBars(Rec* r);

// WM_SIZE at once when the size changed, also for a hidden window (the toolkit tells hidden widgets later).
void SendSize(HWND h)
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

// Puts the window's scroll bars along its right and bottom edges.
void LayoutBars(Rec* r)
{
    if (!r->widget) return;
    QSize s = r->widget->size();
    bool v = r->vbar && !r->vbar->isHidden(), hz = r->hbar && !r->hbar->isHidden();
    if (v) r->vbar->setGeometry(s.width() - kBarWidth, 0, kBarWidth, s.height() - (hz ? kBarWidth : 0));
    if (hz) r->hbar->setGeometry(0, s.height() - kBarWidth, s.width() - (v ? kBarWidth : 0), kBarWidth);
}

QSize ClientSize(Rec* r)
{
    QSize s = r->widget ? r->widget->size() : QSize();
    if (r->vbar && !r->vbar->isHidden()) s.setWidth(std::max(0, s.width() - kBarWidth));
    if (r->hbar && !r->hbar->isHidden()) s.setHeight(std::max(0, s.height() - kBarWidth));
    return s;
}

QScrollBar* MakeBar(Rec* r, bool vertical)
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
            return Paint(r);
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
                Dispatch(h, WM_MOUSELEAVE, 0, 0);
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
        if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
            g_cursorWindow = h;
            Dispatch(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, msg));
            if (!Alive(h)) return true;
        }
        r->lastMouse = lp;
        r = RecOf(h);
        if (!r) return true;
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
        LPARAM lp = MAKELPARAM(ke->count(), 0);
        if (!down) return Input(r, ke, WM_KEYUP, vk, lp);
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
    static bool Paint(Rec* r)
    {
        HWND h = r->h;
        QWidget* w = r->widget;
        QSize s = w->size();
        if (s.isEmpty()) return true;
        DeleteBitmapHandle(r->paintImage);
        r->paintImage = NewOverImage(s.width(), s.height());
        if (!r->paintImage) return true;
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
            QPaintEvent ev(w->rect());
            NativeCtx ctx{h, &ev, WM_PAINT, false};
            t_native.push_back(&ctx);
            Dispatch(h, WM_PAINT, 0, 0);
            t_native.pop_back();
        }
        r = RecOf(h);
        if (!r) return true;
        DrawAndDrop(w, r->paintImage);
        DrawAndDrop(w, r->overlay);
        // The border of controls is painted last, over the control's own drawing.
        if (r->cls == "Edit") {
            r->paintImage = NewOverImage(s.width(), s.height());
            Dispatch(h, WM_NCPAINT, 1, 0);
            r = RecOf(h);
            if (r) DrawAndDrop(w, r->paintImage);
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
        bool down = ui_p::ButtonIsDown(w);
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

LRESULT Dispatch(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!Alive(h)) return 0;
    CWnd* w = CWnd::FromHandle(h);
    if (!w) return 0;
    t_current.push_back(MSG{h, msg, wp, lp, 0, {0, 0}});
    LRESULT r = w->WindowProc(msg, wp, lp);
    t_current.pop_back();
    return r;
}

void FillBackground(Rec* r, WPARAM wp)
{
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wp));
    if (!dc || !r->widget) return;
    CRect rc(0, 0, r->widget->width(), r->widget->height());
    COLORREF keep = dc->GetBkColor();
    dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    dc->SetBkColor(keep);
}

LRESULT DefaultProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Rec* r = RecOf(h);
    if (!r) return 0;
    NativeCtx* ctx = t_native.empty() ? nullptr : t_native.back();
    if (ctx && ctx->h == h && ctx->msg == msg && !ctx->nativeDone) {
        if (msg == WM_PAINT && r->paintImage) {
            // What was drawn so far lies under the widget's own painting.
            DrawOverWidget(r->widget, r->paintImage);
            std::fill(r->paintImage->bits.begin(), r->paintImage->bits.end(), 0u);
        }
        CallNative(ctx);
        return msg == WM_ERASEBKGND ? 1 : 0;
    }
    LRESULT cr = 0;
    if (r->widget && ui_p::ControlDefProc(h, r->widget, msg, wp, lp, &cr)) return cr;
    switch (msg) {
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lp);
        r->text = t ? t : "";
        if (r->widget && !ui_p::ControlSetText(r->widget, r->text) && r->widget->isWindow())
            r->widget->setWindowTitle(QString::fromUtf8(r->text.c_str()));
        return TRUE;
    }
    case WM_GETTEXTLENGTH: {
        CString s;
        CWnd::FromHandle(h)->GetWindowText(s);
        return s.GetLength();
    }
    case WM_CLOSE:
        if (r->isDialog)
            SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        else
            CWnd::FromHandle(h)->DestroyWindow();
        return 0;
    case WM_ERASEBKGND:
        if (!r->native) FillBackground(r, wp);
        return 1;
    case WM_SETCURSOR:
        if (r->parent && Alive(r->parent) && SendMessage(r->parent, WM_SETCURSOR, wp, lp)) return TRUE;
        return FALSE;
    case WM_DRAWITEM: {
        HWND child = GetDlgItem(h, int(wp));
        CWnd* o = child ? CWnd::FromHandle(child) : nullptr;
        LRESULT res = 0;
        if (o && o->OnChildNotify(msg, wp, lp, &res)) return res;
        return FALSE;
    }
    case WM_SETFONT:
        r->font = CFont::FromHandle(reinterpret_cast<HFONT>(wp));
        if (r->widget && r->font) {
            LOGFONT lf{};
            r->font->GetLogFont(&lf);
            r->widget->setFont(ui_p::FontFromLogFont(lf));
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(r->font ? r->font->GetSafeHandle() : nullptr);
    case WM_SETICON: {
        HICON ic = reinterpret_cast<HICON>(lp);
        HICON& slot = wp == ICON_BIG ? r->iconBig : r->iconSmall;
        HICON old = slot;
        slot = ic;
        if (r->widget && ic && !ic->shape && r->widget->isWindow()) {
            r->widget->setWindowIcon(QIcon(QPixmap::fromImage(ui_p::WrapIcon(ic).copy())));
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_COMMAND:
        // A dialog's OK and Cancel end it unless the dialog handles them (CDialog's map does).
        return 0;
    default:
        return 0;
    }
}

void DestroyRec(HWND h)
{
    Rec* r = RecOf(h);
    // A handler destroying the window again (from its WM_DESTROY, or a child's) must not start over.
    if (!r || r->destroying) return;
    r->destroying = true;
    Dispatch(h, WM_DESTROY, 0, 0);
    r = RecOf(h);
    if (!r) return;
    std::vector<HWND> kids = r->children;
    for (HWND c : kids)
        DestroyRec(c);
    r = RecOf(h);
    if (!r) return;
    Dispatch(h, WM_NCDESTROY, 0, 0);
    if (g_disp) g_disp.load()->KillAll(h);
    if (g_capture == h) g_capture = nullptr;
    if (g_cursorWindow == h) g_cursorWindow = nullptr;
    std::unique_ptr<Rec> owned;
    {
        std::lock_guard<std::mutex> g(g_regLock);
        auto it = g_recs.find(reinterpret_cast<uintptr_t>(h));
        if (it == g_recs.end()) return;
        owned = std::move(it->second);
        g_recs.erase(it);
    }
    if (owned->parent) {
        std::lock_guard<std::mutex> g(g_regLock);
        auto pit = g_recs.find(reinterpret_cast<uintptr_t>(owned->parent));
        if (pit != g_recs.end()) {
            auto& v = pit->second->children;
            v.erase(std::remove(v.begin(), v.end(), h), v.end());
        }
    }
    if (owned->widget) {
        g_byWidget.remove(owned->widget.data());
        owned->widget->removeEventFilter(g_host);
        if (owned->ownsWidget) {
            owned->widget->hide();
            owned->widget->deleteLater();
        }
    }
    DeleteBitmapHandle(owned->paintImage);
    DeleteBitmapHandle(owned->overlay);
    if (owned->region) {
        owned->region->windowOwned = false;
        DeleteRegionHandle(owned->region);
    }
    CWnd* perm = owned->perm;
    if (perm) perm->m_hWnd = nullptr;
    if (owned->wrapper) owned->wrapper->m_hWnd = nullptr;
    owned.reset();
    if (perm) perm->PostNcDestroy();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Application set-up

// Without any display (a test not labelled gui, a service) draw offscreen instead of aborting.
static void OffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void ui_p::EnsureApp()
{
    if (!QCoreApplication::instance()) {
        OffscreenWithoutDisplay();
        static int argc = 1;
        static char name[] = "velkor";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    if (!g_disp) {
        // "Arial" and the other faces the program names resolve to metric-compatible fonts; Chinese text falls
        // back to the CJK fonts.
        const QStringList cjk{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")};
        QFont::insertSubstitutions(QStringLiteral("Arial"), QStringList{QStringLiteral("Liberation Sans")} + cjk);
        QFont::insertSubstitutions(QStringLiteral("Helvetica"), QStringList{QStringLiteral("Liberation Sans")} + cjk);
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), QStringList{QStringLiteral("DejaVu Sans")} + cjk);
        QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                                   QStringList{QStringLiteral("Liberation Serif")} + cjk);
        QFont::insertSubstitutions(QStringLiteral("Courier New"), QStringList{QStringLiteral("Liberation Mono")} + cjk);
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(12);
        QApplication::setFont(f);
        g_disp = new Dispatcher;
        g_host = new Host;
    }
}

bool ui_p::HeadlessDisplay()
{
    EnsureApp();
    QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void AfxUiInit(int argc, char** argv)
{
    if (!QCoreApplication::instance() && argc > 0 && argv) {
        OffscreenWithoutDisplay();
        static int s_argc = argc;
        new QApplication(s_argc, argv);
    }
    ui_p::EnsureApp();
}

bool AfxIsUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void ui_p::PostCall(std::function<void()> fn)
{
    auto* e = new UiEvent(UiEvent::Call);
    e->fn = std::move(fn);
    PostUi(e);
}

void AfxRunOnUiThread(const std::function<void()>& fn)
{
    ui_p::EnsureApp();
    if (AfxIsUiThread()) {
        fn();
        return;
    }
    // Served like a send, so that a UI thread joining this worker with AfxWaitServingSends runs it too.
    auto rec = std::make_shared<SendRecord>();
    rec->call = fn;
    SendAndWait(rec);
}

// ---------------------------------------------------------------------------------------------------------------
// Creation

namespace {

// Gives the record a new handle, lists it as a child of its parent and routes the widget's events to it.
HWND Register(std::unique_ptr<Rec> rec, Rec* parent, QWidget* w)
{
    HWND h;
    {
        std::lock_guard<std::mutex> g(g_regLock);
        h = reinterpret_cast<HWND>(g_nextHandle++);
        rec->h = h;
        g_recs[reinterpret_cast<uintptr_t>(h)] = std::move(rec);
        if (parent) parent->children.push_back(h);
    }
    g_byWidget.insert(w, h);
    w->installEventFilter(g_host);
    return h;
}

} // namespace

HWND ui_p::CreateWindowRec(CWnd* owner, const std::string& cls, const std::string& text, DWORD style, DWORD exStyle,
                           const RECT& rc, HWND parent, UINT id, bool isDialog)
{
    EnsureApp();
    Rec* pr = parent ? RecOf(parent) : nullptr;
    if (parent && !pr) return nullptr;
    bool child = (style & WS_CHILD) && pr;
    QWidget* parentWidget = pr ? pr->widget.data() : nullptr;
    QWidget* w = nullptr;
    if (!isDialog) w = CreateControlWidget(cls, style, child ? parentWidget : nullptr);
    bool native = w != nullptr;
    if (!w) w = new QWidget(child ? parentWidget : nullptr);
    if (!child) {
        Qt::WindowFlags f = isDialog ? Qt::Dialog : Qt::Window;
        if (!(style & WS_CAPTION)) f |= Qt::FramelessWindowHint;
        if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
        // A top-level window with an owner stays with it (above it, hidden with it).
        w->setParent(parentWidget, f);
    }
    auto rec = std::make_unique<Rec>();
    rec->widget = w;
    rec->cls = cls;
    rec->style = style;
    rec->exStyle = exStyle;
    rec->ctrlId = child ? int(id) : 0;
    rec->text = text;
    rec->parent = pr ? parent : nullptr;
    rec->isDialog = isDialog;
    rec->native = native;
    HWND h = Register(std::move(rec), pr, w);
    Rec* r = RecOf(h);
    w->setAttribute(Qt::WA_NoMousePropagation, true);
    w->setMouseTracking(true);
    if (owner) {
        owner->m_hWnd = h;
        r->perm = owner;
    }
    if (!text.empty() && !ControlSetText(w, text) && !child) w->setWindowTitle(QString::fromUtf8(text.c_str()));
    CRect g(rc);
    // A drop-down combo box's template height includes its list: the closed box is one line high.
    if (auto* cb = dynamic_cast<QComboBox*>(w); cb && (style & 3) != CBS_SIMPLE)
        g.bottom = g.top + std::min(g.Height(), cb->sizeHint().height());
    if (child)
        w->setGeometry(g.left, g.top, std::max(0, g.Width()), std::max(0, g.Height()));
    else {
        w->move(g.left, g.top);
        w->resize(std::max(1, g.Width()), std::max(1, g.Height()));
    }
    if (style & WS_DISABLED) {
        w->setEnabled(false);
        r->ownEnabled = false;
    }
    ConnectControl(h, w, cls, style);
    if (!native) {
        if (style & WS_VSCROLL) r->vbar = MakeBar(r, true);
        if (style & WS_HSCROLL) r->hbar = MakeBar(r, false);
        LayoutBars(r);
    }
    if (owner) owner->PreSubclassWindow();
    CREATESTRUCT cs{parent, g.Height(), g.Width(), g.top, g.left, style, text.c_str(), cls.c_str(), exStyle};
    if (Dispatch(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyRec(h);
        return nullptr;
    }
    if (!Alive(h)) return nullptr;
    SendSize(h);
    if (!Alive(h)) return nullptr;
    if ((style & WS_VISIBLE) && !isDialog) w->setVisible(true);
    return h;
}

HWND ui_p::AdoptWidget(QWidget* w, HWND parent, const std::string& cls, DWORD style, UINT id)
{
    EnsureApp();
    Rec* pr = RecOf(parent);
    if (!pr || !w) return nullptr;
    auto rec = std::make_unique<Rec>();
    rec->widget = w;
    rec->cls = cls;
    rec->style = style;
    rec->ctrlId = int(id);
    rec->parent = parent;
    rec->ownsWidget = false;
    rec->native = true;
    return Register(std::move(rec), pr, w);
}

QWidget* ui_p::WidgetOf(HWND h)
{
    Rec* r = RecOf(h);
    return r ? r->widget.data() : nullptr;
}

HWND ui_p::HandleOf(const QObject* w)
{
    return g_byWidget.value(w, nullptr);
}

std::string ui_p::ClassOf(HWND h)
{
    Rec* r = RecOf(h);
    return r ? r->cls : std::string();
}

void ui_p::NotifyParent(HWND h, UINT code)
{
    Rec* r = RecOf(h);
    if (!r || !r->parent) return;
    SendMessage(r->parent, WM_COMMAND, MAKEWPARAM(r->ctrlId, int(code)), reinterpret_cast<LPARAM>(h));
}

LRESULT ui_p::NotifyParentNm(HWND h, UINT code)
{
    Rec* r = RecOf(h);
    if (!r || !r->parent) return 0;
    NMHDR nm{h, UINT_PTR(r->ctrlId), code};
    return SendMessage(r->parent, WM_NOTIFY, WPARAM(r->ctrlId), reinterpret_cast<LPARAM>(&nm));
}

bool ui_p::ScrollCodeOfSliderAction(int action, UINT& code)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; return true;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; return true;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; return true;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; return true;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; return true;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; return true;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; return true;
    default: return false;
    }
}

void ui_p::ScrollNotify(HWND h, bool vertical, UINT code, int pos)
{
    Rec* r = RecOf(h);
    if (!r || !r->parent) return;
    SendMessage(r->parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(int(code), pos), reinterpret_cast<LPARAM>(h));
}

HBITMAP ui_p::PaintTarget(HWND h)
{
    Rec* r = RecOf(h);
    return r ? r->paintImage : nullptr;
}

HBITMAP ui_p::OverlayTarget(HWND h, bool nonClient)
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

void ui_p::OverlayDone(HWND h)
{
    Rec* r = RecOf(h);
    if (r && r->widget && !r->paintImage) r->widget->update();
}

HWND WndHandleOf(CWnd* wnd)
{
    return wnd ? wnd->m_hWnd : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// CCmdTarget, CWnd

CRuntimeClass* CCmdTarget::GetThisClass()
{
    static CRuntimeClass rc = {"CCmdTarget", int(sizeof(CCmdTarget)), nullptr, nullptr};
    return &rc;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
        if (c == base) return TRUE;
    return FALSE;
}

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

BOOL CCmdTarget::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    for (const AFX_MSGMAP* m = GetMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e->pfn; ++e) {
            bool hit = false;
            if (message == WM_COMMAND) {
                UINT id = LOWORD(wParam);
                hit = e->nMessage == WM_COMMAND && e->nCode == HIWORD(wParam) && id >= e->nID && id <= e->nLastID;
            } else if (message == WM_NOTIFY) {
                const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
                hit = nm && e->nMessage == WM_NOTIFY && e->nCode == nm->code && nm->idFrom >= e->nID &&
                      nm->idFrom <= e->nLastID;
            } else {
                hit = e->nMessage == message;
            }
            if (hit) {
                LRESULT r = e->pfn(this, wParam, lParam);
                if (result) *result = r;
                return TRUE;
            }
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnThreadMsg(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (const AFX_MSGMAP* m = GetMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e->pfn; ++e)
            if (e->nMessage == AFX_MSG_THREAD && e->nCode == message) {
                e->pfn(this, wParam, lParam);
                return TRUE;
            }
    return FALSE;
}

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    if (m_hWnd) {
        Rec* r = RecOf(m_hWnd);
        if (r && r->perm == this) {
            // The object goes first: the window goes with it, without calling back into a half-destroyed object.
            r->perm = nullptr;
            HWND h = m_hWnd;
            m_hWnd = nullptr;
            DestroyRec(h);
        }
    }
}

CWnd* CWnd::FromHandlePermanent(HWND h)
{
    Rec* r = RecOf(h);
    return r ? r->perm : nullptr;
}

CWnd* CWnd::FromHandle(HWND h)
{
    Rec* r = RecOf(h);
    if (!r) return nullptr;
    if (r->perm) return r->perm;
    if (!r->wrapper) {
        r->wrapper.reset(ui_p::MakeWrapper(r->cls));
        r->wrapper->m_hWnd = h;
    }
    return r->wrapper.get();
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, className, windowName, style, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id)
{
    if (m_hWnd) return FALSE;
    HWND h = ui_p::CreateWindowRec(this, className ? className : "", windowName ? windowName : "", style, exStyle, rect,
                                   parent ? parent->m_hWnd : nullptr, id, false);
    return h != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    DestroyRec(m_hWnd);
    return TRUE;
}

BOOL CWnd::SubclassWindow(HWND h)
{
    Rec* r = RecOf(h);
    if (!r || m_hWnd) return FALSE;
    if (r->perm) return FALSE; // one object per window
    r->perm = this;
    m_hWnd = h;
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent) return FALSE;
    HWND h = ::GetDlgItem(parent->m_hWnd, int(id));
    return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    Rec* r = RecOf(m_hWnd);
    if (!r || r->perm != this) return nullptr;
    r->perm = nullptr;
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) return 0;
        return DefWindowProc(message, wParam, lParam);
    }
    if (OnWndMsg(message, wParam, lParam, &r)) return r;
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return OnWndMsg(WM_COMMAND, wParam, lParam, nullptr);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd) return 0;
    return DefaultProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    if (t_current.empty()) return 0;
    MSG m = t_current.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

int CWnd::GetDlgCtrlID() const
{
    Rec* r = RecOf(m_hWnd);
    return r ? r->ctrlId : 0;
}

int CWnd::SetDlgCtrlID(int id)
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return 0;
    return std::exchange(r->ctrlId, id);
}

DWORD CWnd::GetStyle() const
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return 0;
    DWORD s = r->style & ~(WS_VISIBLE | WS_DISABLED);
    if (r->widget && r->widget->isVisible()) s |= WS_VISIBLE;
    if (!r->ownEnabled) s |= WS_DISABLED;
    return s;
}

DWORD CWnd::GetExStyle() const
{
    Rec* r = RecOf(m_hWnd);
    return r ? r->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return FALSE;
    DWORD old = r->style;
    r->style = (r->style & ~remove) | add;
    if (r->widget && r->widget->isWindow() && ((old ^ r->style) & WS_CAPTION)) {
        bool vis = r->widget->isVisible();
        r->widget->setWindowFlag(Qt::FramelessWindowHint, !(r->style & WS_CAPTION));
        if (vis) r->widget->show();
    }
    if (r->widget && (old ^ r->style)) r->widget->update();
    return old != r->style;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT)
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return FALSE;
    DWORD old = r->exStyle;
    r->exStyle = (r->exStyle & ~remove) | add;
    return old != r->exStyle;
}

void CWnd::SetWindowText(LPCTSTR text)
{
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

void CWnd::GetWindowText(CString& text) const
{
    Rec* r = RecOf(m_hWnd);
    if (!r) {
        text.Empty();
        return;
    }
    std::string s;
    if (r->widget && ui_p::ControlGetText(r->widget, s))
        text = CString(s);
    else
        text = CString(r->text);
}

int CWnd::GetWindowText(char* buf, int max) const
{
    if (!buf || max <= 0) return 0;
    CString s;
    GetWindowText(s);
    int n = std::min(s.GetLength(), max - 1);
    // Never cut a UTF-8 sequence in two.
    while (n > 0 && n < s.GetLength() && (static_cast<unsigned char>(s.GetString()[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buf, s.GetString(), size_t(n));
    buf[n] = 0;
    return n;
}

int CWnd::GetWindowTextLength() const
{
    CString s;
    GetWindowText(s);
    return s.GetLength();
}

CString CWnd::GetClassNameText() const
{
    return CString(ui_p::ClassOf(m_hWnd));
}

CWnd* CWnd::GetParent() const
{
    Rec* r = RecOf(m_hWnd);
    return r && r->parent ? FromHandle(r->parent) : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    HWND h = m_hWnd;
    while (h && ::GetParent(h)) {
        Rec* r = RecOf(h);
        if (!r || !(r->style & WS_CHILD)) break;
        h = ::GetParent(h);
    }
    return h ? FromHandle(h) : nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    HWND h = ::GetDlgItem(m_hWnd, id);
    return h ? FromHandle(h) : nullptr;
}

std::vector<HWND> CWnd::GetChildren() const
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return {};
    std::lock_guard<std::mutex> g(g_regLock);
    return r->children;
}

CWnd* CWnd::GetWindow(UINT cmd) const
{
    HWND h = ::GetWindow(m_hWnd, cmd);
    return h ? FromHandle(h) : nullptr;
}

CDC* CWnd::GetDC()
{
    return m_hWnd ? new CClientDC(this) : nullptr;
}
CDC* CWnd::GetWindowDC()
{
    return m_hWnd ? new CWindowDC(this) : nullptr;
}

int CWnd::ReleaseDC(CDC* dc)
{
    delete dc;
    return dc ? 1 : 0;
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w || !w->isWindow()) return;
    CWnd* owner = alternateOwner ? alternateOwner : GetParent();
    QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect(0, 0, 1024, 768);
    if (owner && owner->m_hWnd) {
        CRect o;
        owner->GetWindowRect(&o);
        area = QRect(o.left, o.top, o.Width(), o.Height());
    }
    CRect me;
    GetWindowRect(&me);
    MoveWindow(area.x() + (area.width() - me.Width()) / 2, area.y() + (area.height() - me.Height()) / 2, me.Width(),
               me.Height(), TRUE);
}

CWnd* CWnd::ChildWindowFromPoint(POINT p) const
{
    for (HWND c : GetChildren()) {
        QWidget* w = ui_p::WidgetOf(c);
        if (w && w->isVisible() && w->geometry().contains(QPoint(p.x, p.y))) return FromHandle(c);
    }
    return const_cast<CWnd*>(this);
}

void CWnd::GetClientRect(LPRECT rc) const
{
    Rec* r = RecOf(m_hWnd);
    QSize s = r ? ClientSize(r) : QSize(0, 0);
    *rc = RECT{0, 0, s.width(), s.height()};
}

static QScrollBar* BarOf(Rec* r, int bar)
{
    if (!r) return nullptr;
    if (bar == SB_VERT) {
        if (!r->vbar && r->widget && !r->native) r->vbar = MakeBar(r, true), r->vbar->hide();
        return r->vbar;
    }
    if (bar == SB_HORZ) {
        if (!r->hbar && r->widget && !r->native) r->hbar = MakeBar(r, false), r->hbar->hide();
        return r->hbar;
    }
    return nullptr;
}

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL)
{
    Rec* r = RecOf(m_hWnd);
    QScrollBar* b = BarOf(r, bar);
    if (!b) return;
    QSignalBlocker block(b);
    b->setRange(minPos, maxPos);
    int& pos = bar == SB_VERT ? r->vpos : r->hpos;
    pos = std::clamp(pos, std::min(minPos, maxPos), std::max(minPos, maxPos));
    b->setValue(pos);
    // An empty range takes the bar away; a range brings it back.
    bool show = maxPos > minPos;
    if (show == b->isHidden()) {
        b->setVisible(show);
        LayoutBars(r);
    }
}

void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const
{
    QScrollBar* b = BarOf(RecOf(m_hWnd), bar);
    if (minPos) *minPos = b ? b->minimum() : 0;
    if (maxPos) *maxPos = b ? b->maximum() : 0;
}

int CWnd::SetScrollPos(int bar, int pos, BOOL)
{
    Rec* r = RecOf(m_hWnd);
    QScrollBar* b = BarOf(r, bar);
    if (!b) return 0;
    int& p = bar == SB_VERT ? r->vpos : r->hpos;
    int old = p;
    p = std::clamp(pos, b->minimum(), b->maximum());
    QSignalBlocker block(b);
    b->setValue(p);
    return old;
}

int CWnd::GetScrollPos(int bar) const
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return 0;
    return bar == SB_VERT ? r->vpos : bar == SB_HORZ ? r->hpos : 0;
}

void CWnd::ShowScrollBar(UINT bar, BOOL show)
{
    Rec* r = RecOf(m_hWnd);
    for (int b : {SB_VERT, SB_HORZ})
        if (int(bar) == b || int(bar) == SB_BOTH)
            if (QScrollBar* sb = BarOf(r, b)) sb->setVisible(show != FALSE);
    if (r) LayoutBars(r);
}

BOOL CWnd::EnableScrollBar(int bar, UINT arrows)
{
    Rec* r = RecOf(m_hWnd);
    bool any = false;
    for (int b : {SB_VERT, SB_HORZ})
        if (bar == b || bar == SB_BOTH)
            if (QScrollBar* sb = BarOf(r, b)) {
                (b == SB_VERT ? r->vArrows : r->hArrows) = arrows;
                // The toolkit cannot disable one arrow alone: the bar is disabled only when both are.
                sb->setEnabled(arrows != ESB_DISABLE_BOTH);
                any = true;
            }
    return any;
}

void CWnd::GetWindowRect(LPRECT rc) const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) {
        *rc = RECT{0, 0, 0, 0};
        return;
    }
    if (w->isWindow()) {
        QRect f = w->frameGeometry();
        *rc = RECT{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
        return;
    }
    QPoint g = w->mapToGlobal(QPoint(0, 0));
    *rc = RECT{g.x(), g.y(), g.x() + w->width(), g.y() + w->height()};
}

void CWnd::ClientToScreen(LPPOINT p) const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return;
    QPoint g = w->mapToGlobal(QPoint(p->x, p->y));
    *p = POINT{g.x(), g.y()};
}

void CWnd::ClientToScreen(LPRECT rc) const
{
    POINT a{rc->left, rc->top}, b{rc->right, rc->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rc = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(LPPOINT p) const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return;
    QPoint c = w->mapFromGlobal(QPoint(p->x, p->y));
    *p = POINT{c.x(), c.y()};
}

void CWnd::ScreenToClient(LPRECT rc) const
{
    POINT a{rc->left, rc->top}, b{rc->right, rc->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rc = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return;
    cx = std::max(0, cx);
    cy = std::max(0, cy);
    if (w->isWindow()) {
        QRect f = w->frameGeometry(), g = w->geometry();
        w->move(x, y);
        w->resize(std::max(1, cx - (f.width() - g.width())), std::max(1, cy - (f.height() - g.height())));
    } else {
        w->setGeometry(x, y, cx, cy);
    }
    SendSize(m_hWnd);
    if (repaint && IsWindow(m_hWnd)) w->update();
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return FALSE;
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

BOOL CWnd::ShowWindow(int cmd)
{
    Rec* r = RecOf(m_hWnd);
    if (!r || !r->widget) return FALSE;
    QWidget* w = r->widget;
    BOOL was = w->isVisible();
    switch (cmd) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        w->showMinimized();
        break;
    case SW_MAXIMIZE:
        w->showMaximized();
        break;
    case SW_RESTORE:
        w->showNormal();
        break;
    default:
        w->show();
        break;
    }
    if (cmd == SW_HIDE)
        r->style &= ~WS_VISIBLE;
    else
        r->style |= WS_VISIBLE;
    return was;
}

BOOL CWnd::IsWindowVisible() const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    return w && w->isVisible();
}

BOOL CWnd::IsWindowEnabled() const
{
    Rec* r = RecOf(m_hWnd);
    return r && r->ownEnabled;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    Rec* r = RecOf(m_hWnd);
    if (!r || !r->widget) return FALSE;
    BOOL wasDisabled = !r->ownEnabled;
    r->widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsZoomed() const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    return w && w->isMaximized();
}

BOOL CWnd::IsIconic() const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    return w && w->isMinimized();
}

void CWnd::Invalidate(BOOL)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (w) w->update();
}

void CWnd::InvalidateRect(LPCRECT rc, BOOL)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return;
    if (rc)
        w->update(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top));
    else
        w->update();
}

void CWnd::UpdateWindow()
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (w && w->isVisible()) w->repaint();
}

BOOL CWnd::RedrawWindow(LPCRECT rc, CRgn*, UINT flags)
{
    InvalidateRect(rc, (flags & RDW_ERASE) != 0);
    if (flags & RDW_UPDATENOW) UpdateWindow();
    return TRUE;
}

CWnd* CWnd::SetFocus()
{
    CWnd* old = GetFocus();
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (w) w->setFocus(Qt::OtherFocusReason);
    return old;
}

CWnd* CWnd::GetFocus()
{
    if (!QCoreApplication::instance()) return nullptr;
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (HWND h = g_byWidget.value(w, nullptr)) return FromHandle(h);
    return nullptr;
}

CWnd* CWnd::SetCapture()
{
    HWND old = g_capture;
    if (old == m_hWnd) return FromHandle(old);
    g_capture = m_hWnd;
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (w && w->isVisible()) w->grabMouse();
    if (old && Alive(old)) {
        QWidget* ow = ui_p::WidgetOf(old);
        if (ow && QWidget::mouseGrabber() == ow) ow->releaseMouse();
        if (w && w->isVisible()) w->grabMouse();
        Dispatch(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
    }
    return old ? FromHandle(old) : nullptr;
}

CWnd* CWnd::GetCapture()
{
    return g_capture ? FromHandle(g_capture) : nullptr;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*)
{
    if (!Alive(m_hWnd)) return 0;
    ui_p::EnsureApp();
    g_disp.load()->SetTimer(m_hWnd, id, elapseMs);
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    if (!g_disp) return FALSE;
    return g_disp.load()->KillTimer(m_hWnd, id) ? TRUE : FALSE;
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetSafeHandle() : nullptr), redraw);
}

CFont* CWnd::GetFont() const
{
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const
{
    Rec* r = RecOf(m_hWnd);
    return r ? (big ? r->iconBig : r->iconSmall) : nullptr;
}

int CWnd::SetWindowRgn(HRGN rgn, BOOL redraw)
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return 0;
    if (r->region == rgn) return 1;
    if (r->region) {
        r->region->windowOwned = false;
        DeleteRegionHandle(r->region);
    }
    r->region = rgn;
    if (rgn) rgn->windowOwned = true;
    if (r->widget) {
        if (rgn)
            r->widget->setMask(rgn->r);
        else
            r->widget->clearMask();
        if (redraw) r->widget->update();
    }
    return 1;
}

int CWnd::GetWindowRgn(HRGN rgn) const
{
    Rec* r = RecOf(m_hWnd);
    if (!r || !r->region || !rgn) return RGN_ERROR;
    rgn->r = r->region->r;
    return rgn->r.isEmpty() ? NULLREGION : (rgn->r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

BOOL CWnd::SetForegroundWindow()
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return FALSE;
    w->raise();
    w->activateWindow();
    return TRUE;
}

BOOL CWnd::BringWindowToTop()
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return FALSE;
    w->raise();
    return TRUE;
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    SendDlgItemMessage(id, BM_SETCHECK, check, 0);
}
UINT CWnd::IsDlgButtonChecked(int id) const
{
    return UINT(SendDlgItemMessage(id, BM_GETCHECK, 0, 0));
}

void CWnd::CheckRadioButton(int first, int last, int check)
{
    for (int id = first; id <= last; ++id)
        if (::GetDlgItem(m_hWnd, id)) SendDlgItemMessage(id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
}

int CWnd::GetCheckedRadioButton(int first, int last) const
{
    for (int id = first; id <= last; ++id)
        if (::GetDlgItem(m_hWnd, id) && SendDlgItemMessage(id, BM_GETCHECK, 0, 0) == BST_CHECKED) return id;
    return 0;
}

void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    CWnd* c = GetDlgItem(id);
    if (c) c->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    CWnd* c = GetDlgItem(id);
    if (!c) {
        text.Empty();
        return 0;
    }
    c->GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned)
{
    CString s;
    if (isSigned)
        s.Format("%d", int(value));
    else
        s.Format("%u", value);
    SetDlgItemText(id, s);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const
{
    CString s;
    GetDlgItemText(id, s);
    s.Trim();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.GetString(), &end, 10);
    bool ok = !s.IsEmpty() && end && *end == 0 && errno == 0 &&
              (isSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= UINT32_MAX));
    if (translated) *translated = ok;
    return ok ? UINT(v) : 0;
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const
{
    HWND h = ::GetDlgItem(m_hWnd, id);
    return h ? ::SendMessage(h, message, wParam, lParam) : 0;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type)
{
    return AfxMessageBoxText(text, caption, type, this);
}

int CWnd::RunModalLoop(DWORD)
{
    ui_p::EnsureApp();
    m_bInModal = true;
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec(QEventLoop::AllEvents);
    m_modalLoop = nullptr;
    m_bInModal = false;
    return m_nModalResult;
}

void CWnd::EndModalLoop(int result)
{
    m_nModalResult = result;
    m_bInModal = false;
    if (m_modalLoop) static_cast<QEventLoop*>(m_modalLoop)->exit(result);
}

BOOL CWnd::ContinueModal() const
{
    return m_bInModal;
}

// ---------------------------------------------------------------------------------------------------------------
// Global calls

LRESULT SendMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    TrySendMessage(h, message, wParam, lParam, &r);
    return r;
}

bool TrySendMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (result) *result = 0;
    if (!Alive(h)) return false;
    if (AfxIsUiThread()) {
        LRESULT r = Dispatch(h, message, wParam, lParam);
        if (result) *result = r;
        return true;
    }
    auto rec = std::make_shared<SendRecord>();
    rec->h = h;
    rec->msg = message;
    rec->wp = wParam;
    rec->lp = lParam;
    if (!SendAndWait(rec)) return false;
    if (result) *result = rec->result;
    return rec->ok;
}

void AfxServeSentMessages()
{
    if (!AfxIsUiThread()) return;
    for (;;) {
        std::shared_ptr<SendRecord> next;
        {
            std::lock_guard<std::mutex> g(g_sendLock);
            while (!g_pendingSends.empty() && !next) {
                next = g_pendingSends.front().lock();
                g_pendingSends.pop_front();
            }
        }
        if (!next) return;
        Serve(next);
    }
}

void AfxWaitServingSends(const std::function<bool()>& done)
{
    for (;;) {
        AfxServeSentMessages();
        if (done()) return;
        std::unique_lock<std::mutex> g(g_sendLock);
        g_sendArrived.wait_for(g, std::chrono::milliseconds(2), [] { return !g_pendingSends.empty(); });
    }
}

BOOL PostMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!Alive(h)) return FALSE;
    auto* e = new UiEvent(UiEvent::Post);
    e->msg = MSG{h, message, wParam, lParam, GetTickCount(), {0, 0}};
    return PostUi(e) ? TRUE : FALSE;
}

BOOL IsWindow(HWND h)
{
    return Alive(h) ? TRUE : FALSE;
}

int GetClassName(HWND h, char* buf, int max)
{
    if (!buf || max <= 0) return 0;
    std::string c = ui_p::ClassOf(h);
    int n = std::min(int(c.size()), max - 1);
    std::memcpy(buf, c.data(), size_t(n));
    buf[n] = 0;
    return n;
}

HWND GetParent(HWND h)
{
    Rec* r = RecOf(h);
    return r ? r->parent : nullptr;
}

HWND GetWindow(HWND h, UINT cmd)
{
    Rec* r = RecOf(h);
    if (!r) return nullptr;
    if (cmd == GW_CHILD) {
        std::lock_guard<std::mutex> g(g_regLock);
        return r->children.empty() ? nullptr : r->children.front();
    }
    if (cmd == GW_OWNER) return (r->style & WS_CHILD) ? nullptr : r->parent;
    Rec* p = r->parent ? RecOf(r->parent) : nullptr;
    if (!p) return nullptr;
    std::lock_guard<std::mutex> g(g_regLock);
    auto it = std::find(p->children.begin(), p->children.end(), h);
    if (it == p->children.end()) return nullptr;
    if (cmd == GW_HWNDNEXT) return it + 1 == p->children.end() ? nullptr : *(it + 1);
    if (cmd == GW_HWNDPREV) return it == p->children.begin() ? nullptr : *(it - 1);
    return nullptr;
}

static bool EnumChildren(HWND parent, WNDENUMPROC fn, LPARAM lParam)
{
    CWnd* w = CWnd::FromHandle(parent);
    if (!w) return true;
    for (HWND c : w->GetChildren()) {
        if (!IsWindow(c)) continue;
        if (!fn(c, lParam)) return false;
        if (!EnumChildren(c, fn, lParam)) return false;
    }
    return true;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lParam)
{
    if (!fn || !IsWindow(parent)) return FALSE;
    EnumChildren(parent, fn, lParam);
    return TRUE;
}

HWND GetDlgItem(HWND h, int id)
{
    Rec* r = RecOf(h);
    if (!r) return nullptr;
    std::vector<HWND> kids;
    {
        std::lock_guard<std::mutex> g(g_regLock);
        kids = r->children;
    }
    for (HWND c : kids) {
        Rec* cr = RecOf(c);
        if (cr && cr->ctrlId == id) return c;
    }
    return nullptr;
}

static Qt::CursorShape ShapeOf(int id)
{
    switch (id) {
    case 32513:
        return Qt::IBeamCursor;
    case 32514:
        return Qt::WaitCursor;
    case 32515:
        return Qt::CrossCursor;
    case 32642:
        return Qt::SizeFDiagCursor;
    case 32643:
        return Qt::SizeBDiagCursor;
    case 32644:
        return Qt::SizeHorCursor;
    case 32645:
        return Qt::SizeVerCursor;
    case 32646:
        return Qt::SizeAllCursor;
    case 32648:
        return Qt::ForbiddenCursor;
    case 32649:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    HWND target = g_capture ? g_capture : g_cursorWindow;
    QWidget* w = target ? ui_p::WidgetOf(target) : nullptr;
    if (w && cursor) {
        if (cursor->shape) {
            w->setCursor(ShapeOf(cursor->shape));
        } else {
            w->setCursor(QCursor(QPixmap::fromImage(ui_p::WrapIcon(cursor).copy()), cursor->hotX, cursor->hotY));
        }
    }
    return old;
}

HCURSOR GetCursor()
{
    return g_cursor;
}

BOOL GetCursorPos(LPPOINT p)
{
    if (!p) return FALSE;
    if (g_haveTestCursorPos) {
        *p = g_testCursorPos;
        return TRUE;
    }
    ui_p::EnsureApp();
    QPoint q = QCursor::pos();
    *p = POINT{q.x(), q.y()};
    return TRUE;
}

BOOL ReleaseCapture()
{
    HWND old = g_capture;
    if (!old) return TRUE;
    g_capture = nullptr;
    QWidget* w = ui_p::WidgetOf(old);
    if (w && QWidget::mouseGrabber() == w) w->releaseMouse();
    if (Alive(old)) Dispatch(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    return g_capture;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme)
{
    if (!tme) return FALSE;
    Rec* r = RecOf(tme->hwndTrack);
    if (!r) return FALSE;
    bool on = !(tme->dwFlags & TME_CANCEL);
    if (tme->dwFlags & TME_LEAVE) r->trackLeave = on;
    // The hover time is not waited for: the mouse is over the window now, so the hover comes at once (queued).
    if ((tme->dwFlags & TME_HOVER) && on) PostMessage(tme->hwndTrack, WM_MOUSEHOVER, 0, r->lastMouse);
    return TRUE;
}

BOOL GetWindowRect(HWND h, LPRECT rc)
{
    CWnd* w = CWnd::FromHandle(h);
    if (!w || !rc) return FALSE;
    w->GetWindowRect(rc);
    return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT rc)
{
    CWnd* w = CWnd::FromHandle(h);
    if (!w || !rc) return FALSE;
    w->GetClientRect(rc);
    return TRUE;
}

short GetAsyncKeyState(int vk)
{
    return vk >= 0 && vk < 256 && (g_keys[vk] & 0x80) ? short(0x8000) : 0;
}
short GetKeyState(int vk)
{
    return GetAsyncKeyState(vk) ? short(0xFF80) : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Threads and the application

namespace {
std::atomic<DWORD> g_uiThreadId{1};
}

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread()
{
    m_nThreadID = g_uiThreadId.load();
    if (!g_thread) g_thread = this;
}

CWinThread::~CWinThread()
{
    if (g_thread == this) g_thread = nullptr;
}

int CWinThread::Run()
{
    ui_p::EnsureApp();
    return QApplication::exec();
}

BOOL CWinThread::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (threadId != g_uiThreadId.load()) return FALSE;
    auto* e = new UiEvent(UiEvent::Post);
    e->msg = MSG{nullptr, message, wParam, lParam, GetTickCount(), {0, 0}};
    return PostUi(e) ? TRUE : FALSE;
}

CWinApp* g_app = nullptr;

CWinApp::CWinApp(const char* appName)
{
    if (appName) m_pszAppName = appName;
    if (!g_app) g_app = this;
    g_thread = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this) g_app = nullptr;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return CResourceChain::Get().LoadIcon(id);
}
HCURSOR CWinApp::LoadCursor(UINT id) const
{
    return CResourceChain::Get().LoadCursor(id);
}
HCURSOR CWinApp::LoadStandardCursor(LPCTSTR name) const
{
    return ::LoadCursor(nullptr, name);
}

CWinApp* AfxGetApp()
{
    return g_app;
}
CWnd* AfxGetMainWnd()
{
    return g_thread ? g_thread->m_pMainWnd : nullptr;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN: {
        ui_p::EnsureApp();
        QScreen* s = QGuiApplication::primaryScreen();
        QRect g = s ? (index == SM_CXFULLSCREEN || index == SM_CYFULLSCREEN ? s->availableGeometry() : s->geometry())
                    : QRect(0, 0, 1024, 768);
        return index == SM_CXSCREEN || index == SM_CXFULLSCREEN ? g.width() : g.height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}
CWinThread* AfxGetThread()
{
    return g_thread;
}

int AfxWinMain(int argc, char** argv)
{
    AfxUiInit(argc, argv);
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    int code = 0;
    if (app->InitInstance()) code = app->Run();
    int exitCode = app->ExitInstance();
    return code ? code : exitCode;
}

void AfxPostQuitMessage(int code)
{
    ui_p::PostCall([code] { QCoreApplication::exit(code); });
}

// ---------------------------------------------------------------------------------------------------------------
// Test hooks on the window side

namespace ui_test {

void AdvanceTimers(uint32_t ms)
{
    ui_p::EnsureApp();
    CClock& clock = GetClock();
    auto* vc = dynamic_cast<CVirtualClock*>(&clock);
    uint64_t target = clock.NowMs() + ms;
    Timer t;
    while (g_disp.load()->TakeDue(target, t)) {
        if (vc) vc->AdvanceTo(t.due);
        if (Alive(t.h)) Dispatch(t.h, WM_TIMER, t.id, 0);
    }
    if (vc) vc->AdvanceTo(target);
}

bool HasTimer(HWND h, UINT_PTR id)
{
    return g_disp && g_disp.load()->HasTimer(h, id);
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
    std::lock_guard<std::mutex> g(g_sendLock);
    return g_pendingSends.size();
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
