#pragma once
// The one clock behind every pause, tick, deadline and local time of the libraries and of the simulated board.
//
// The product runs on CRealClock. Tests install a CVirtualClock (a sleep advances time at once and returns, so a
// 3,000 ms pause costs nothing) or a CScaledClock (real time, every duration divided by a factor).
// Code never calls std::this_thread::sleep_for, std::chrono::*_clock::now() or time() directly: it calls Sleep,
// GetTickCount, GetTickCount64 and GetLocalTime below, and timed waits go through the kernel's event objects,
// which ask the clock too.
#include "platform/kernel/velkor_kernel_export.h"
#include <atomic>
#include <cstdint>
#include <ctime>

VELKOR_KERNEL_INTERFACE_BEGIN

class CClock
{
  public:
    virtual ~CClock() = default;
    // Milliseconds since an arbitrary start, monotonic.
    virtual uint64_t NowMs() = 0;
    // Pause the calling thread for ms milliseconds of this clock's time.
    virtual void SleepMs(uint32_t ms) = 0;
    // Wall-clock time in milliseconds since the Unix epoch (for local time and file stamps).
    virtual int64_t WallMs() = 0;
    // How many real milliseconds a wait of ms clock milliseconds should last when a thread blocks on an event
    // that another thread may signal. Real: ms. Scaled: ms / factor. Virtual: a short real slice (the waiting
    // thread then advances virtual time by the rest itself, see CVirtualClock).
    virtual uint32_t RealWaitSliceMs(uint32_t ms) = 0;
    virtual bool IsVirtual() const { return false; }
};

class CRealClock final : public CClock
{
  public:
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    int64_t WallMs() override;
    uint32_t RealWaitSliceMs(uint32_t ms) override { return ms; }
};

// Virtual time shared by every thread.
//
// - NowMs is one atomic counter for the whole process. SleepMs(ms) adds ms to it at once and yields, so two
//   threads that each sleep 10 x 100 ms move the clock by 2,000 ms in all: the sleeps add up, they do not overlap.
//   Threads polling in loops make progress in step with the time they wait.
// - WallMs runs with NowMs from wallStartMs (local time comes only from it).
// - A timed CEvent::Wait(ms) under this clock ends at the first of:
//     a signal (Set or Pulse from any thread) -> true, virtual time unchanged by the wait;
//     virtual time reaching start + ms because other threads slept or advanced it -> false;
//     a real slice of RealWaitSliceMs(ms) passing without a signal -> the waiter moves virtual time forward to
//     start + ms (never backwards, see AdvanceTo) and reports the time-out -> false.
//   The slice is ms / 50 real milliseconds, at least 1 and at most SetMaxWaitSliceMs (50 unless changed), never
//   more than ms: a 98 s time-out costs 50 ms of real time, a 100 ms poll 2 ms. Work that another thread must do
//   in real time before it signals should finish within the slice; a wait with INFINITE waits in real time
//   for the signal and never moves the clock.
class CVirtualClock final : public CClock
{
  public:
    explicit CVirtualClock(uint64_t startMs = 1000000, int64_t wallStartMs = 1767225600000 /* 2026-01-01 UTC */);
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    int64_t WallMs() override;
    uint32_t RealWaitSliceMs(uint32_t ms) override;
    bool IsVirtual() const override { return true; }
    // Moves time forward without sleeping (a test's "let 5 s pass").
    void Advance(uint64_t ms);
    // Moves time forward to ms when it is behind (a timed-out wait); never moves it back.
    void AdvanceTo(uint64_t ms);
    // Upper bound of the real slice a timed wait gives other threads to signal (default 50 ms).
    void SetMaxWaitSliceMs(uint32_t ms);

  private:
    std::atomic<uint64_t> m_nowMs;
    uint64_t m_startMs;
    int64_t m_wallStartMs;
    std::atomic<uint32_t> m_maxSliceMs{50};
};

// Real time multiplied by factor: a factor of 100 makes a 3,000 ms pause last 30 ms of real time, NowMs and WallMs
// run 100 times as fast, and a timed wait of ms lasts ms / factor real milliseconds (at least 1).
class CScaledClock final : public CClock
{
  public:
    explicit CScaledClock(double factor);
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    int64_t WallMs() override;
    uint32_t RealWaitSliceMs(uint32_t ms) override;

  private:
    double m_factor;
    uint64_t m_startRealMs;
    int64_t m_startWallMs;
};

// The clock in force. SetClock(nullptr) restores the real clock. The caller keeps the clock alive while it is
// installed; install before starting threads that use it.
CClock& GetClock();
void SetClock(CClock* clock);

// RAII: installs a clock for a scope (tests).
class CClockScope
{
  public:
    explicit CClockScope(CClock& clock) : m_prev(&GetClock()) { SetClock(&clock); }
    ~CClockScope() { SetClock(m_prev); }
    CClockScope(const CClockScope&) = delete;
    CClockScope& operator=(const CClockScope&) = delete;

  private:
    CClock* m_prev;
};

// The familiar calls, all on the clock in force.
void Sleep(uint32_t ms);
uint32_t GetTickCount(); // the low 32 bits of GetTickCount64: wraps every 49.7 days, as callers expect
uint64_t GetTickCount64();

struct SYSTEMTIME
{
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* st);
// Local time of the system's own wall clock, whichever clock is in force: for calendar times kept beyond the run
// (the print records), which a scaled or virtual clock would move away from the calendar and back at each start.
void GetSystemLocalTime(SYSTEMTIME* st);
// Local time of the clock as a struct tm (localtime_r of WallMs).
std::tm GetLocalTm();

VELKOR_KERNEL_INTERFACE_END
