#include "platform/kernel/sync.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/kernel/clock.h"

struct CEvent::State
{
    std::string name;
    bool manualReset = false;

    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by mutex.
    bool signalled = false;
    // A pulse bumps the generation; a waiter that began in an older generation was pulsed. An auto-reset pulse
    // hands out one credit so that only one such waiter goes.
    uint64_t pulseGen = 0;
    uint32_t pulseCredits = 0;
    uint32_t waiters = 0;
};

namespace {

// Named events of this process. The map holds weak references: a name goes when its last CEvent does.
// (Held as void: the state type is private to CEvent.) Never destroyed, so that events in static objects may
// still go at exit.
std::mutex g_namesMutex;
std::map<std::string, std::weak_ptr<void>>& Names()
{
    static auto* names = new std::map<std::string, std::weak_ptr<void>>;
    return *names;
}

} // namespace

CEvent::CEvent(bool manualReset, bool initiallySignalled, const std::string& name)
{
    if (!name.empty()) {
        std::lock_guard lk(g_namesMutex);
        auto& names = Names();
        std::erase_if(names, [](const auto& kv) { return kv.second.expired(); });
        auto it = names.find(name);
        if (it != names.end()) {
            m_state = std::static_pointer_cast<State>(it->second.lock());
            if (m_state) return;
        }
    }
    auto state = std::make_shared<State>();
    state->name = name;
    state->manualReset = manualReset;
    state->signalled = initiallySignalled;
    m_state = state;
    if (!name.empty()) {
        std::lock_guard lk(g_namesMutex);
        auto& slot = Names()[name];
        // Another thread may have created the same name meanwhile: join it.
        if (auto existing = slot.lock())
            m_state = std::static_pointer_cast<State>(existing);
        else
            slot = m_state;
    }
}

CEvent::CEvent(std::shared_ptr<State> state) : m_state(std::move(state)) {}

CEvent::~CEvent() = default;

std::shared_ptr<CEvent> CEvent::Open(const std::string& name)
{
    if (name.empty()) return nullptr;
    std::shared_ptr<State> state;
    {
        std::lock_guard lk(g_namesMutex);
        auto& names = Names();
        auto it = names.find(name);
        if (it == names.end()) return nullptr;
        state = std::static_pointer_cast<State>(it->second.lock());
    }
    if (!state) return nullptr;
    return std::shared_ptr<CEvent>(new CEvent(std::move(state)));
}

void CEvent::Set()
{
    State& s = *m_state;
    {
        std::lock_guard lk(s.mutex);
        s.signalled = true;
    }
    if (s.manualReset)
        s.cv.notify_all();
    else
        s.cv.notify_one();
}

void CEvent::Reset()
{
    State& s = *m_state;
    std::lock_guard lk(s.mutex);
    s.signalled = false;
}

void CEvent::Pulse()
{
    State& s = *m_state;
    {
        std::lock_guard lk(s.mutex);
        s.signalled = false;
        if (s.waiters == 0) return;
        ++s.pulseGen;
        s.pulseCredits = s.manualReset ? s.waiters : 1;
    }
    // Every waiter must look: only those of an older generation may take a credit.
    s.cv.notify_all();
}

bool CEvent::IsSet() const
{
    State& s = *m_state;
    std::lock_guard lk(s.mutex);
    return s.signalled;
}

const std::string& CEvent::Name() const
{
    return m_state->name;
}

int CEvent::WaiterCount() const
{
    State& s = *m_state;
    std::lock_guard lk(s.mutex);
    return static_cast<int>(s.waiters);
}

bool CEvent::Wait(uint32_t ms)
{
    State& s = *m_state;
    std::unique_lock lk(s.mutex);
    const uint64_t myGen = s.pulseGen;
    // Called with the mutex held; takes the signal (auto reset) or a pulse credit when there is one.
    auto ready = [&] {
        if (s.signalled) {
            if (!s.manualReset) s.signalled = false;
            return true;
        }
        if (s.pulseGen != myGen && s.pulseCredits > 0) {
            --s.pulseCredits;
            return true;
        }
        return false;
    };
    if (ready()) return true;
    if (ms == 0) return false;

    ++s.waiters;
    struct WaiterCount
    {
        State& s;
        ~WaiterCount() { --s.waiters; }
    } count{s};

    if (ms == INFINITE) {
        s.cv.wait(lk, ready);
        return true;
    }

    using std::chrono::steady_clock;
    CClock& clock = GetClock();
    const auto realDeadline = steady_clock::now() + std::chrono::milliseconds(clock.RealWaitSliceMs(ms));
    auto* vclock = clock.IsVirtual() ? dynamic_cast<CVirtualClock*>(&clock) : nullptr;
    if (!vclock) return s.cv.wait_until(lk, realDeadline, ready);

    // Virtual time: give other threads a short real slice to signal, then let the time-out pass at once. Look
    // at the virtual clock now and then so that time moved on by other threads ends the wait too.
    const uint64_t vDeadline = vclock->NowMs() + ms;
    const auto poll = std::chrono::milliseconds(1);
    while (!ready()) {
        if (vclock->NowMs() >= vDeadline) return false;
        const auto now = steady_clock::now();
        if (now >= realDeadline) {
            vclock->AdvanceTo(vDeadline);
            return false;
        }
        s.cv.wait_until(lk, std::min(realDeadline, now + poll));
    }
    return true;
}
