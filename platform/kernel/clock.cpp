/*
 * Implements the three clocks and the process-wide choice between them. An atomic pointer holds
 * the installed clock; null stands for a real clock built on first use, so GetClock never fails.
 * Sleep, the tick counts and the local-time calls all read whichever clock is in force at the
 * moment of the call, except GetSystemLocalTime, which reads the system clock. The virtual clock
 * is a single atomic counter, with wall time derived as an offset from its start. The scaled clock
 * multiplies real elapsed time by its factor.
 */
#include "platform/kernel/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

uint64_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t SystemMs()
{
    using namespace std::chrono;
    return static_cast<int64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

CRealClock& RealClock()
{
    // A function-local static is built on first use, so GetClock works even when called during
    // another file's static initialisation.
    static CRealClock clock;
    return clock;
}

// Null means the real clock, which lets SetClock(nullptr) and SetClock(&RealClock()) end in the
// same state.
std::atomic<CClock*> g_clock{nullptr};

} // namespace

// ---- CRealClock ----

uint64_t CRealClock::NowMs()
{
    return SteadyMs();
}

void CRealClock::SleepMs(uint32_t ms)
{
    // A zero sleep only yields, so polling loops that sleep 0 still let other threads run.
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t CRealClock::WallMs()
{
    return SystemMs();
}

// ---- CVirtualClock ----

CVirtualClock::CVirtualClock(uint64_t startMs, int64_t wallStartMs)
    : m_nowMs(startMs), m_startMs(startMs), m_wallStartMs(wallStartMs)
{
}

uint64_t CVirtualClock::NowMs()
{
    return m_nowMs.load();
}

void CVirtualClock::SleepMs(uint32_t ms)
{
    m_nowMs.fetch_add(ms);
    // Give the threads that poll for what this one waits for a chance to run.
    std::this_thread::yield();
}

int64_t CVirtualClock::WallMs()
{
    // Wall time moves by exactly the virtual milliseconds since construction: with a start of 5000
    // and a reading of 6500, this returns wallStartMs + 1500.
    return m_wallStartMs + static_cast<int64_t>(m_nowMs.load() - m_startMs);
}

uint32_t CVirtualClock::RealWaitSliceMs(uint32_t ms)
{
    if (ms == 0) return 0;
    // A limit of zero is read as 1. The slice is ms / 50, clamped to [1, limit] and never above
    // ms: 100 gives 2, 98000 gives 50, and 1 gives 1.
    const uint32_t maxSlice = std::max<uint32_t>(1, m_maxSliceMs.load());
    return std::min(ms, std::clamp<uint32_t>(ms / 50, 1, maxSlice));
}

void CVirtualClock::Advance(uint64_t ms)
{
    m_nowMs.fetch_add(ms);
}

void CVirtualClock::AdvanceTo(uint64_t ms)
{
    uint64_t cur = m_nowMs.load();
    // On failure compare_exchange_weak reloads cur. The loop stops once another thread has moved
    // the clock to ms or beyond, so a larger concurrent advance is never undone.
    while (cur < ms && !m_nowMs.compare_exchange_weak(cur, ms)) {
    }
}

void CVirtualClock::SetMaxWaitSliceMs(uint32_t ms)
{
    m_maxSliceMs.store(std::max<uint32_t>(1, ms));
}

// ---- CScaledClock ----

CScaledClock::CScaledClock(double factor)
    : m_factor(factor > 0 ? factor : 1.0), m_startRealMs(SteadyMs()), m_startWallMs(SystemMs())
{
}

uint64_t CScaledClock::NowMs()
{
    // Starts at the real steady reading and runs factor times as fast: with a factor of 100, 30
    // real ms add 3000.
    return m_startRealMs + static_cast<uint64_t>(static_cast<double>(SteadyMs() - m_startRealMs) * m_factor);
}

void CScaledClock::SleepMs(uint32_t ms)
{
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    // Microseconds keep short pauses from rounding to zero: with a factor of 1000, a 3000 ms sleep
    // lasts 3000 µs.
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms * 1000.0 / m_factor)));
}

int64_t CScaledClock::WallMs()
{
    return m_startWallMs + static_cast<int64_t>(static_cast<double>(SteadyMs() - m_startRealMs) * m_factor);
}

uint32_t CScaledClock::RealWaitSliceMs(uint32_t ms)
{
    if (ms == 0) return 0;
    // Rounding up keeps every nonzero wait at least 1 real ms: with a factor of 1000, 1 gives
    // ceil(0.001) = 1.
    return std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(ms / m_factor)));
}

// ---- the clock in force ----

CClock& GetClock()
{
    CClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : RealClock();
}

void SetClock(CClock* clock)
{
    // CClockScope restores the real clock by passing its address; mapping it to null keeps a
    // single representation.
    g_clock.store(clock == &RealClock() ? nullptr : clock, std::memory_order_release);
}

void Sleep(uint32_t ms)
{
    GetClock().SleepMs(ms);
}

uint32_t GetTickCount()
{
    // Keeps only the low 32 bits, so differences stay right across the wrap.
    return static_cast<uint32_t>(GetClock().NowMs());
}

uint64_t GetTickCount64()
{
    return GetClock().NowMs();
}

namespace {

// Local time of a wall-clock reading; seconds rounded down, also before the epoch.
std::tm LocalTmAt(int64_t ms)
{
    // Floors toward negative infinity: -1 ms becomes (-1 - 999) / 1000 = -1 s, not the 0 that
    // plain division gives.
    time_t secs = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return tm;
}

} // namespace

std::tm GetLocalTm()
{
    return LocalTmAt(GetClock().WallMs());
}

namespace {

void LocalTimeAt(int64_t ms, SYSTEMTIME* st)
{
    if (!st) return;
    const std::tm tm = LocalTmAt(ms);
    st->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    st->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    st->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    st->wDay = static_cast<uint16_t>(tm.tm_mday);
    st->wHour = static_cast<uint16_t>(tm.tm_hour);
    st->wMinute = static_cast<uint16_t>(tm.tm_min);
    st->wSecond = static_cast<uint16_t>(tm.tm_sec);
    // Keeps the remainder in 0..999 to match the floored second: -1 ms gives ((-1) + 1000) % 1000
    // = 999.
    st->wMilliseconds = static_cast<uint16_t>(((ms % 1000) + 1000) % 1000);
}

} // namespace

void GetLocalTime(SYSTEMTIME* st)
{
    LocalTimeAt(GetClock().WallMs(), st);
}

void GetSystemLocalTime(SYSTEMTIME* st)
{
    // Bypasses the installed clock on purpose, reading the system wall clock directly.
    LocalTimeAt(SystemMs(), st);
}
