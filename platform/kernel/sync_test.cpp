/*
 * Tests CEvent and CCriticalSection with a virtual clock that the fixture installs, so timed waits
 * end without a real delay while the clock still moves on by their time-out. The threaded tests
 * first spin until WaiterCount shows the waiters are blocked, because a pulse with nobody waiting
 * does nothing and the joins would then hang. The named-event test opens and constructs several
 * handles that share one state, then checks that the name goes with the last handle.
 */
#include "platform/kernel/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/testing/test_util.h"

using kernel_test::SpinUntil;

namespace {

// Every test here runs on virtual time: a time-out passes without a real wait.
class EventTest : public ::testing::Test
{
  protected:
    // Declared before m_scope, which refers to it. Members are built in order, so the clock exists
    // when the scope installs it, and it outlives the scope at teardown.
    CVirtualClock m_clock;
    CClockScope m_scope{m_clock};
};

} // namespace

TEST_F(EventTest, ManualAndAutoResetTable)
{
    struct Case
    {
        bool manual;
        bool initial;
        bool set;           // Set before the first wait
        bool first, second; // results of two Wait(100)
        bool signalledAfter;
    } cases[] = {
        {true, false, false, false, false, false}, {true, false, true, true, true, true},
        {true, true, false, true, true, true},     {false, false, false, false, false, false},
        {false, false, true, true, false, false},  {false, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "manual=" << c.manual << " initial=" << c.initial << " set=" << c.set);
        CEvent ev(c.manual, c.initial);
        if (c.set) ev.Set();
        const uint64_t t0 = GetTickCount64();
        // Example: for auto-reset, not initially signalled, with Set: the first wait takes the
        // signal at no cost and the second times out. The clock moves 100 and IsSet is false.
        EXPECT_EQ(ev.Wait(100), c.first);
        EXPECT_EQ(ev.Wait(100), c.second);
        EXPECT_EQ(ev.IsSet(), c.signalledAfter);
        // A wait that times out costs its whole time-out in clock time; one that succeeds costs nothing.
        EXPECT_EQ(GetTickCount64() - t0, (c.first ? 0u : 100u) + (c.second ? 0u : 100u));
    }
}

TEST_F(EventTest, ResetClearsAndZeroWaitPolls)
{
    CEvent ev(true, true);
    EXPECT_TRUE(ev.Wait(0));
    ev.Reset();
    EXPECT_FALSE(ev.IsSet());
    const uint64_t t0 = GetTickCount64();
    // Wait(0) on a clear event returns before it counts as a waiter or looks at the clock, so the
    // tick count stays the same.
    EXPECT_FALSE(ev.Wait(0));
    EXPECT_EQ(GetTickCount64(), t0);
}

TEST_F(EventTest, PulseWithoutWaitersLeavesEventClear)
{
    for (bool manual : {true, false}) {
        CEvent ev(manual, false);
        ev.Pulse();
        EXPECT_FALSE(ev.IsSet());
        EXPECT_FALSE(ev.Wait(0));
        ev.Set();
        ev.Pulse(); // a pulse also clears a signalled event
        EXPECT_FALSE(ev.IsSet());
    }
}

TEST_F(EventTest, ManualPulseReleasesEveryWaiter)
{
    CEvent ev(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(INFINITE)) ++released;
        });
    ASSERT_TRUE(SpinUntil([&] { return ev.WaiterCount() == 3; }));
    ev.Pulse();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 3);
    EXPECT_FALSE(ev.IsSet());
}

TEST_F(EventTest, AutoPulseReleasesExactlyOneWaiter)
{
    CEvent ev(false, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(INFINITE)) ++released;
        });
    ASSERT_TRUE(SpinUntil([&] { return ev.WaiterCount() == 2; }));
    ev.Pulse();
    // The pulse gave one credit, and the released thread has left Wait, so only the other thread
    // still counts as waiting.
    ASSERT_TRUE(SpinUntil([&] { return released.load() == 1 && ev.WaiterCount() == 1; }));
    // A waiter that comes after the pulse is not released by it.
    EXPECT_FALSE(ev.Wait(500));
    // The late wait began in the pulse's own generation, and the single credit was already taken.
    // It timed out, so released stays at 1.
    EXPECT_EQ(released.load(), 1);
    // notify_one wakes the remaining waiter, which takes the auto-reset signal.
    ev.Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_FALSE(ev.IsSet()); // the auto-reset wait took the signal
}

TEST_F(EventTest, AutoResetSetWakesOneOfTwoWaiters)
{
    CEvent ev(false, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(INFINITE)) ++released;
        });
    ASSERT_TRUE(SpinUntil([&] { return ev.WaiterCount() == 2; }));
    ev.Set();
    ASSERT_TRUE(SpinUntil([&] { return released.load() == 1; }));
    // The released thread's WaiterCount guard ran before its increment, so the count is already 1
    // here.
    EXPECT_EQ(ev.WaiterCount(), 1);
    ev.Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 2);
}

TEST_F(EventTest, NamedEventsAreSharedWithinTheProcess)
{
    EXPECT_EQ(CEvent::Open("kernel-test-named"), nullptr);
    {
        CEvent first(true, false, "kernel-test-named");
        EXPECT_EQ(first.Name(), "kernel-test-named");
        auto opened = CEvent::Open("kernel-test-named");
        ASSERT_NE(opened, nullptr);
        opened->Set();
        EXPECT_TRUE(first.IsSet());

        // A second construction joins the existing event; its own reset mode and state are ignored.
        CEvent second(false, false, "kernel-test-named");
        EXPECT_TRUE(second.IsSet());
        EXPECT_TRUE(second.Wait(0));
        // The shared state keeps the first construction's manual reset, so Wait(0) through second
        // left it signalled.
        EXPECT_TRUE(first.IsSet()); // still manual reset

        first.Reset();
        std::thread setter([&] {
            // All handles share one state, so the waiter blocked through opened shows up in
            // first's count.
            SpinUntil([&] { return first.WaiterCount() == 1; });
            CEvent::Open("kernel-test-named")->Set();
        });
        EXPECT_TRUE(opened->Wait(INFINITE));
        setter.join();

        CEvent other(true, false, "kernel-test-other");
        EXPECT_FALSE(other.IsSet());
        EXPECT_EQ(CEvent::Open(""), nullptr);
    }
    // The name goes with its last event.
    EXPECT_EQ(CEvent::Open("kernel-test-named"), nullptr);
    // Its constructor drops the expired entry and builds a new state, so the earlier Set does not
    // carry over.
    CEvent fresh(true, false, "kernel-test-named");
    EXPECT_FALSE(fresh.IsSet());
}

TEST_F(EventTest, UnnamedEventsNeverShare)
{
    CEvent a(true, false), b(true, false);
    a.Set();
    EXPECT_FALSE(b.IsSet());
    EXPECT_EQ(CEvent::Open(""), nullptr);
}

TEST(CriticalSection, IsReentrant)
{
    CCriticalSection cs;
    CSingleLock outer(cs);
    {
        CSingleLock inner(cs);
        // The owning thread already holds the section twice and may take it a third time; each
        // TryLock needs its own Unlock.
        EXPECT_TRUE(cs.TryLock());
        cs.Unlock();
    }
    // Starts true, so only a failed TryLock in the other thread makes the check pass.
    std::atomic<bool> otherGot{true};
    std::thread other([&] { otherGot = cs.TryLock(); });
    other.join();
    EXPECT_FALSE(otherGot.load());
}
