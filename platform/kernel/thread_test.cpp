/*
 * Checks CThread's life cycle: a second Start is refused while a body runs, a finished thread
 * restarts with its stop flag cleared, the destructor stops and joins, an exception ends only the
 * thread, and every priority hint still starts a thread.
 */
#include "platform/kernel/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/kernel/clock.h"
#include "platform/kernel/testing/test_util.h"

using kernel_test::SpinUntil;

TEST(Thread, RunsBodyAndRefusesSecondStartWhileRunning)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CThread t;
    std::atomic<int> loops{0};
    ASSERT_TRUE(t.Start(
        [&](CThread& self) {
            while (!self.StopRequested()) {
                ++loops;
                Sleep(10);
            }
        },
        ThreadPriority::BelowNormal));
    EXPECT_TRUE(t.IsRunning());
    EXPECT_FALSE(t.Start([](CThread&) {}));
    // Waits for a few loops so that Stop acts on a body that is really inside its loop.
    ASSERT_TRUE(SpinUntil([&] { return loops.load() > 3; }));
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
    // Stop leaves the flag set; only the next Start clears it.
    EXPECT_TRUE(t.StopRequested());
}

TEST(Thread, RestartsAfterFinishingAndClearsStopFlag)
{
    CThread t;
    std::atomic<int> runs{0};
    ASSERT_TRUE(t.Start([&](CThread&) { ++runs; }));
    t.Join();
    EXPECT_FALSE(t.IsRunning());
    // Start must clear this flag, else the second body would skip its increment and runs would
    // stay at 1.
    t.RequestStop();
    ASSERT_TRUE(t.Start([&](CThread& self) {
        if (!self.StopRequested()) ++runs;
    }));
    t.Join();
    EXPECT_EQ(runs.load(), 2);
}

TEST(Thread, DestructorStopsAndJoins)
{
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        CThread t;
        ASSERT_TRUE(t.Start([finished](CThread& self) {
            while (!self.StopRequested())
                std::this_thread::yield();
            *finished = true;
        }));
    }
    EXPECT_TRUE(finished->load()); // the body had ended when the destructor returned
}

TEST(Thread, ExceptionInBodyEndsThreadOnly)
{
    CThread t;
    ASSERT_TRUE(t.Start([](CThread&) { throw std::runtime_error("boom"); }));
    t.Join();
    EXPECT_FALSE(t.IsRunning());
}

TEST(Thread, PriorityHintsDoNotFail)
{
    for (auto p : {ThreadPriority::Idle, ThreadPriority::Lowest, ThreadPriority::BelowNormal, ThreadPriority::Normal,
                   ThreadPriority::AboveNormal, ThreadPriority::Highest, ThreadPriority::TimeCritical}) {
        CThread t;
        std::atomic<bool> ran{false};
        // Hints above Normal are refused without rights, but Start must still succeed and run the
        // body.
        ASSERT_TRUE(t.Start([&](CThread&) { ran = true; }, p));
        t.Join();
        EXPECT_TRUE(ran.load());
    }
}
