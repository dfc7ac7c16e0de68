/*
 * Tests the clocks through the global calls, installing each clock with CClockScope. Virtual-clock
 * tests check that sleeps cost no real time and add up across threads, that the 32-bit tick count
 * wraps, and that local time follows the clock. They also check how timed event waits end: by a
 * signal, by other threads moving time, or by the real slice. One test checks that a scaled clock
 * shrinks durations, and another that SetClock(nullptr) brings back the real clock.
 */
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/kernel/sync.h"
#include "platform/kernel/testing/test_util.h"

using kernel_test::SpinUntil;

namespace {

// Real elapsed milliseconds, used to show that long virtual durations cost little real time.
double RealMsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

TEST(VirtualClock, SleepAdvancesAtOnceAndTicksFollow)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    const uint64_t t0 = GetTickCount64();
    const auto real0 = std::chrono::steady_clock::now();
    Sleep(3000);
    Sleep(98000);
    // 3000 + 98000 virtual ms, gained without waiting.
    EXPECT_EQ(GetTickCount64() - t0, 101000u);
    EXPECT_EQ(GetTickCount(), static_cast<uint32_t>(GetTickCount64()));
    EXPECT_LT(RealMsSince(real0), 5000.0);
}

TEST(VirtualClock, TickCountWrapsAt32Bits)
{
    // Starts 10 below 0xFFFFFFFF. Sleeping 20 reaches 0xFFFFFFFF + 10, whose low 32 bits are 9,
    // less than before, yet the unsigned difference is still 20.
    CVirtualClock clock(0xFFFFFFFFull - 10);
    CClockScope scope(clock);
    const uint32_t before = GetTickCount();
    Sleep(20);
    const uint32_t after = GetTickCount();
    EXPECT_LT(after, before);
    EXPECT_EQ(static_cast<uint32_t>(after - before), 20u); // differences stay right across the wrap
    EXPECT_EQ(GetTickCount64(), 0xFFFFFFFFull + 10);
}

TEST(VirtualClock, LocalTimeComesFromTheClock)
{
    // Local time in UTC for this test; the zone in force before comes back after it.
    struct UtcZone
    {
        kernel_test::EnvScope tz{"TZ", "UTC0"};
        // tzset makes the C library reread TZ. Retzset is declared first, so it is destroyed after
        // the EnvScope has restored TZ and reloads the restored zone.
        UtcZone() { tzset(); }
    };
    struct Retzset
    {
        ~Retzset() { tzset(); }
    } retzset;
    UtcZone utc;
    CVirtualClock clock(5000, 1767225600000); // 2026-01-01 00:00:00 UTC, a Thursday
    CClockScope scope(clock);
    // Wall time becomes wallStartMs + 1500, giving second 1 and millisecond 500.
    Sleep(1500);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wDayOfWeek, 4);
    EXPECT_EQ(st.wHour, 0);
    EXPECT_EQ(st.wMinute, 0);
    EXPECT_EQ(st.wSecond, 1);
    EXPECT_EQ(st.wMilliseconds, 500);
    // 36 hours after second 1.5 of the first day lands on the next day at 12 o'clock.
    clock.Advance(36ull * 3600 * 1000);
    const std::tm tm = GetLocalTm();
    EXPECT_EQ(tm.tm_mday, 2);
    EXPECT_EQ(tm.tm_hour, 12);
}

TEST(VirtualClock, ConcurrentSleepsAddUp)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    const uint64_t t0 = GetTickCount64();
    constexpr int kSleeps = 500;
    auto sleeper = [] {
        uint64_t last = GetTickCount64();
        for (int i = 0; i < kSleeps; ++i) {
            const uint64_t before = GetTickCount64();
            Sleep(10);
            const uint64_t now = GetTickCount64();
            // Each thread checks only that its own sleep moved the clock by at least 10 and never
            // backwards; the other thread's sleeps may add more in between.
            if (now < before + 10 || now < last) return false;
            last = now;
        }
        return true;
    };
    bool ok1 = false, ok2 = false;
    std::thread a([&] { ok1 = sleeper(); });
    std::thread b([&] { ok2 = sleeper(); });
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    // Two threads × 500 sleeps × 10 ms = 10000 ms: the sleeps add up instead of overlapping.
    EXPECT_EQ(GetTickCount64() - t0, 2u * kSleeps * 10);
}

TEST(VirtualClock, PollingThreadSeesTimeMovedBySleeper)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    const uint64_t deadline = GetTickCount64() + 5000;
    std::atomic<bool> done{false};
    std::thread poller([&] {
        // The poller's 1 ms sleeps and the worker's 100 ms sleeps together reach the deadline. The
        // worker stops early once done is set.
        while (GetTickCount64() < deadline)
            Sleep(1);
        done = true;
    });
    std::thread worker([&] {
        for (int i = 0; i < 100 && !done; ++i)
            Sleep(100);
    });
    poller.join();
    worker.join();
    EXPECT_TRUE(done);
}

TEST(VirtualClock, TimedOutWaitAdvancesTimeWithoutRealDelay)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CEvent never(true, false);
    const uint64_t t0 = GetTickCount64();
    const auto real0 = std::chrono::steady_clock::now();
    // With no signal, each wait ends after its short real slice and moves time to start + ms, so
    // at least 98000 + 60000 = 158000.
    EXPECT_FALSE(never.Wait(98000));
    EXPECT_FALSE(never.Wait(60000));
    EXPECT_GE(GetTickCount64() - t0, 158000u);
    // Each wait gives a signal at most the real slice (50 ms) before the time-out passes.
    EXPECT_LT(RealMsSince(real0), 5000.0);
}

TEST(VirtualClock, WaiterIsWokenBySignalFromAnotherThread)
{
    CVirtualClock clock;
    // A 20 s slice keeps the wait from timing out in real time before the worker's Set arrives.
    clock.SetMaxWaitSliceMs(20000); // the signal comes long before; a loaded machine must not time it out
    CClockScope scope(clock);
    CEvent done(false, false);
    const uint64_t t0 = GetTickCount64();
    std::thread worker([&] {
        Sleep(1000); // the work takes a virtual second
        done.Set();
    });
    EXPECT_TRUE(done.Wait(60000));
    worker.join();
    const uint64_t elapsed = GetTickCount64() - t0;
    EXPECT_GE(elapsed, 1000u);
    EXPECT_LT(elapsed, 60000u); // the signal ended the wait, not the time-out
}

TEST(VirtualClock, WaitEndsWhenOtherThreadsMoveTimePastTheDeadline)
{
    CVirtualClock clock;
    clock.SetMaxWaitSliceMs(20000);
    CClockScope scope(clock);
    CEvent never(false, false);
    const auto real0 = std::chrono::steady_clock::now();
    std::thread mover([&] {
        // Waits until the event has a registered waiter, so the advance happens during Wait, not
        // before it.
        SpinUntil([&] { return never.WaiterCount() == 1; });
        clock.Advance(2000000);
    });
    // A time-out whose real slice is the full 20 s, so only the mover can end the wait early, however late the
    // mover gets to run on a loaded machine.
    EXPECT_FALSE(never.Wait(1000000));
    mover.join();
    EXPECT_LT(RealMsSince(real0), 15000.0); // well before the 20 s real slice
}

TEST(VirtualClock, AdvanceToNeverGoesBack)
{
    CVirtualClock clock(100);
    // 50 is behind the current 100, so nothing changes.
    clock.AdvanceTo(50);
    EXPECT_EQ(clock.NowMs(), 100u);
    clock.AdvanceTo(250);
    EXPECT_EQ(clock.NowMs(), 250u);
}

TEST(VirtualClock, RealWaitSliceIsShortAndBounded)
{
    CVirtualClock clock;
    EXPECT_EQ(clock.RealWaitSliceMs(0), 0u);
    EXPECT_EQ(clock.RealWaitSliceMs(1), 1u);
    // 100 / 50 = 2, while 98000 / 50 = 1960 is capped at 50.
    EXPECT_EQ(clock.RealWaitSliceMs(100), 2u);
    EXPECT_EQ(clock.RealWaitSliceMs(98000), 50u);
}

TEST(ScaledClock, DurationsShrinkByTheFactor)
{
    CScaledClock clock(1000);
    CClockScope scope(clock);
    // 3000 / 1000 = 3, and 1 / 1000 is rounded up to 1.
    EXPECT_EQ(clock.RealWaitSliceMs(3000), 3u);
    EXPECT_EQ(clock.RealWaitSliceMs(1), 1u);
    const uint64_t t0 = GetTickCount64();
    const auto real0 = std::chrono::steady_clock::now();
    Sleep(3000); // 3 ms of real time
    // The bounds only check that clock time ran far ahead of real time.
    EXPECT_GE(GetTickCount64() - t0, 2990u);
    EXPECT_LT(RealMsSince(real0), 2900.0);
}

TEST(Clock, SetClockNullRestoresRealClock)
{
    CVirtualClock clock;
    SetClock(&clock);
    // Once null is stored, GetClock falls back to the real clock.
    EXPECT_TRUE(GetClock().IsVirtual());
    SetClock(nullptr);
    EXPECT_FALSE(GetClock().IsVirtual());
    {
        // The scope saves the real clock as the previous one; on exit SetClock stores null again.
        CClockScope scope(clock);
        EXPECT_EQ(&GetClock(), &clock);
    }
    EXPECT_FALSE(GetClock().IsVirtual());
}
