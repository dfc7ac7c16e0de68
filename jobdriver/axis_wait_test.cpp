// The one wait on a moving axis, on virtual time: how each end is reached, when the axis is stopped, and when the
// time-out falls.
#include "jobdriver/internal/axis_wait.h"

#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A scripted axis: it arrives after arriveMs, stands short after standMs, or the abort comes after abortMs (none
// where unset); the wait polls every 10 ms and times out after 1,000 ms.
struct Script
{
    const char* what;
    KeStepOrder order;
    std::optional<uint64_t> arriveMs, standMs, abortMs;
    KeWaitEnd end;
    uint64_t endMs; // the clock's time, from the start, when the wait ended
    int stops;      // how often the axis was stopped
};

TEST(AxisWait, EndsAsTheAxisDoes)
{
    const Script scripts[] = {
        {"arrives", KeStepOrder::AfterAbort, 300, {}, {}, KeWaitEnd::Done, 300, 0},
        {"stands short", KeStepOrder::AfterAbort, {}, 200, {}, KeWaitEnd::Stalled, 200, 0},
        {"aborted", KeStepOrder::AfterAbort, 500, {}, 100, KeWaitEnd::Aborted, 100, 1},
        // The time-out falls on the first poll more than 1,000 ms after the start.
        {"times out", KeStepOrder::AfterAbort, {}, {}, {}, KeWaitEnd::TimedOut, 1010, 1},
        {"arrival beats the time-out on its poll", KeStepOrder::AfterAbort, 1010, {}, {}, KeWaitEnd::Done, 1010, 0},
        {"the time-out beats standing on its poll",
         KeStepOrder::AfterAbort,
         {},
         1010,
         {},
         KeWaitEnd::TimedOut,
         1010,
         1},
        {"abort and arrival on one poll: the abort counts",
         KeStepOrder::AfterAbort,
         200,
         {},
         200,
         KeWaitEnd::Aborted,
         200,
         1},
        {"abort and arrival on one poll, step first: the arrival counts",
         KeStepOrder::BeforeAbort,
         200,
         {},
         200,
         KeWaitEnd::Done,
         200,
         0},
        {"abort before the start", KeStepOrder::BeforeAbort, {}, {}, 0, KeWaitEnd::Aborted, 0, 1},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.what);
        CVirtualClock clock;
        CClockScope scope(clock);
        const uint64_t start = GetTickCount64();
        auto past = [&](const std::optional<uint64_t>& at) { return at && GetTickCount64() - start >= *at; };
        int stops = 0;
        const KeWaitEnd end = KeWaitAxis(
            KeWaitRule{start, 1000, 10, s.order}, [&] { return past(s.abortMs); }, [&] { ++stops; },
            [&] { return past(s.arriveMs) ? KeWaitEnd::Done : KeWaitEnd::Wait; }, [&] { return past(s.standMs); });
        EXPECT_EQ(end, s.end);
        EXPECT_EQ(GetTickCount64() - start, s.endMs);
        EXPECT_EQ(stops, s.stops);
    }
}

// A step may end the wait its own way (a failure it sees), and nothing is stopped for it.
TEST(AxisWait, StepEndsTheWaitItsOwnWay)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    int polls = 0, stops = 0;
    const KeWaitEnd end = KeWaitAxis(
        KeWaitRule{GetTickCount64(), 1000}, [] { return false; }, [&] { ++stops; },
        [&] { return ++polls == 3 ? KeWaitEnd::Stalled : KeWaitEnd::Wait; });
    EXPECT_EQ(end, KeWaitEnd::Stalled);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(stops, 0);
}

} // namespace

// A timed run ends when its time runs out (read again at each step), or early at the abort.
TEST(AxisWait, TimedRunEndsAtItsTimeOrTheAbort)
{
    struct Case
    {
        const char* what;
        int64_t ms;
        bool throughLast;
        int64_t abortAtMs; // -1: never
        int64_t changeTo;  // the time the run is given after 100 ms; -1: unchanged
        bool ran;
        uint64_t endMs;
    } cases[] = {
        {"runs its time", 300, false, -1, -1, true, 300},
        {"runs through the poll on its end", 300, true, -1, -1, true, 310},
        {"no time", 0, false, -1, -1, true, 0},
        {"a negative time counts as none", -5, false, -1, -1, true, 0},
        {"aborted", 300, false, 120, -1, false, 120},
        {"lengthened while it runs", 300, false, -1, 500, true, 500},
        {"shortened below what has passed", 300, false, -1, 50, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVirtualClock clock;
        CClockScope scope(clock);
        const uint64_t start = GetTickCount64();
        auto elapsed = [&] { return int64_t(GetTickCount64() - start); };
        int abort = 0;
        const bool ran = KeRunFor(
            &abort, start,
            [&] {
                if (c.abortAtMs >= 0 && elapsed() >= c.abortAtMs) abort = 1;
                return c.changeTo >= 0 && elapsed() >= 100 ? c.changeTo : c.ms;
            },
            10, c.throughLast);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(uint64_t(elapsed()), c.endMs);
    }
}

// A wait for an arrival while the axis moves: the arrival and the abort stop the axis, a move that ends by itself
// does not need it.
TEST(AxisWait, ArrivalStopsTheAxis)
{
    struct Case
    {
        const char* what;
        int standAtPoll, arriveAtPoll, abortAtPoll; // 0: never
        bool arrived;
        int stops;
    } cases[] = {
        {"arrives", 0, 3, 0, true, 1},
        {"the move ends first", 2, 3, 0, true, 0},
        {"aborted", 0, 5, 2, false, 1},
        {"arrival and abort on one poll: the arrival counts", 0, 2, 2, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVirtualClock clock;
        CClockScope scope(clock);
        int polls = 0, stops = 0, abort = 0;
        const bool arrived = KeWaitArrival(
            &abort,
            [&] {
                ++polls;
                if (c.abortAtPoll && polls >= c.abortAtPoll) abort = 1;
                return !(c.standAtPoll && polls >= c.standAtPoll);
            },
            [&] { return c.arriveAtPoll && polls >= c.arriveAtPoll; }, [&] { ++stops; });
        EXPECT_EQ(arrived, c.arrived);
        EXPECT_EQ(stops, c.stops);
    }
}

// A wait for a move that ends by itself: polled at its own pace, the abort stops the axis once, a move seen ended on
// the abort's poll counts as ended.
TEST(AxisWait, MoveEndWaitsAtItsPaceAndStopsOnTheAbort)
{
    struct Case
    {
        const char* what;
        uint32_t pollMs;
        int endAtPoll, abortAtPoll; // 0: never
        bool ended;
        int stops;
        uint64_t endMs; // the clock's time, from the start, when the wait ended
    } cases[] = {
        {"ends", 200, 3, 0, true, 0, 400},
        {"ended before the wait", 200, 1, 0, true, 0, 0},
        {"aborted", 200, 0, 2, false, 1, 200},
        {"aborted at once", 10, 0, 1, false, 1, 0},
        {"end and abort on one poll: the end counts", 1, 4, 4, true, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVirtualClock clock;
        CClockScope scope(clock);
        const uint64_t start = GetTickCount64();
        int polls = 0, stops = 0, abort = 0;
        const bool ended = KeWaitMoveEnd(
            &abort, c.pollMs,
            [&] {
                ++polls;
                if (c.abortAtPoll && polls >= c.abortAtPoll) abort = 1;
                return !(c.endAtPoll && polls >= c.endAtPoll);
            },
            [&] { ++stops; });
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(stops, c.stops);
        EXPECT_EQ(GetTickCount64() - start, c.endMs);
    }
}
