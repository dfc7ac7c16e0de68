// The dispatcher: posted and cross-thread sent messages, calls and timers, all served on the UI thread.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/kernel/clock.h"
#include "platform/ui/internal/dispatch.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/wnd.h"

using namespace ui_p;

// Qt's event queue hands an event to the UI thread under its own locks, which a thread-sanitized build cannot see
// (the Qt libraries are not built with it): the hand-over is told to the sanitizer here, so that what a thread wrote
// before posting counts as seen by the handler.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELKOR_TSAN_HANDOVER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VELKOR_TSAN_HANDOVER 1
#endif
#ifdef VELKOR_TSAN_HANDOVER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define HANDOVER_RELEASE(p) __tsan_release(p)
#define HANDOVER_ACQUIRE(p) __tsan_acquire(p)
#else
#define HANDOVER_RELEASE(p) (void)(p)
#define HANDOVER_ACQUIRE(p) (void)(p)
#endif

namespace {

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
        HANDOVER_ACQUIRE(this);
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
    HANDOVER_RELEASE(d);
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

} // namespace

void ui_p::StartDispatcher()
{
    if (!g_disp) g_disp = new Dispatcher;
}

bool ui_p::PostToUi(const MSG& m)
{
    auto* e = new UiEvent(UiEvent::Post);
    e->msg = m;
    return PostUi(e);
}

void ui_p::PostCall(std::function<void()> fn)
{
    auto* e = new UiEvent(UiEvent::Call);
    e->fn = std::move(fn);
    PostUi(e);
}

bool ui_p::SendFromWorker(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result)
{
    auto rec = std::make_shared<SendRecord>();
    rec->h = h;
    rec->msg = msg;
    rec->wp = wp;
    rec->lp = lp;
    if (!SendAndWait(rec)) return false;
    if (result) *result = rec->result;
    return rec->ok;
}

void ui_p::CallFromWorker(const std::function<void()>& fn)
{
    auto rec = std::make_shared<SendRecord>();
    rec->call = fn;
    SendAndWait(rec);
}

size_t ui_p::ListedSends()
{
    std::lock_guard<std::mutex> g(g_sendLock);
    return g_pendingSends.size();
}

void ui_p::SetTimerFor(HWND h, UINT_PTR id, uint32_t ms)
{
    g_disp.load()->SetTimer(h, id, ms);
}

bool ui_p::KillTimerFor(HWND h, UINT_PTR id)
{
    Dispatcher* d = g_disp.load();
    return d && d->KillTimer(h, id);
}

void ui_p::KillAllTimers(HWND h)
{
    if (Dispatcher* d = g_disp.load()) d->KillAll(h);
}

bool ui_p::HasTimerFor(HWND h, UINT_PTR id)
{
    Dispatcher* d = g_disp.load();
    return d && d->HasTimer(h, id);
}

bool ui_p::TakeDueTimer(uint64_t limit, Timer& out)
{
    return g_disp.load()->TakeDue(limit, out);
}

// ---------------------------------------------------------------------------------------------------------------
// Sending and posting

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
    return SendFromWorker(h, message, wParam, lParam, result);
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
    return PostToUi(MSG{h, message, wParam, lParam, GetTickCount(), {0, 0}}) ? TRUE : FALSE;
}
