#pragma once
// The one wait on a moving axis: every wait of the machine's subsystems polls through it, so that an abort and a
// time-out stop the axis in one place, on the kernel's clock.
#include <cstdint>

#include "jobdriver/internal/device.h"
#include "platform/kernel/clock.h"

// How a wait ended: its step said it is over (Done), or said the axis stood short (Stalled, nothing to stop), or
// the abort (Aborted) or the time-out (TimedOut) ended it, the axis stopped.
enum class KeWaitEnd {
    Wait, // from a step only: not over yet
    Done,
    Stalled,
    Aborted,
    TimedOut,
};

// Where a wait's step stands in its poll against the abort: after it (the abort counts first) or before it (an
// arrival seen on the same poll as an abort counts).
enum class KeStepOrder {
    AfterAbort,
    BeforeAbort,
};

// A wait that only its step or the abort ends.
constexpr uint64_t kKeNoTimeout = UINT64_MAX;

struct KeWaitRule
{
    uint64_t start;      // the clock's time the wait counts from (GetTickCount64())
    uint64_t timeoutMs;  // timed out once more than this has passed since start
    uint32_t pollMs = 0; // the pause between polls (none at 0)
    KeStepOrder order = KeStepOrder::AfterAbort;
};

// Polls until the wait ends. Each poll: the step (where the rule puts it before the abort), the abort (stop the axis,
// Aborted), the step (where it comes after the abort), the time-out (stop the axis, TimedOut), stood() (Stalled: the
// move ended before the step said it is over), then the pause. The step returns Wait to go on, or how the wait ends.
template <class Aborted, class Stop, class Step, class Stood>
KeWaitEnd KeWaitAxis(const KeWaitRule& rule, Aborted&& aborted, Stop&& stop, Step&& step, Stood&& stood)
{
    for (;;) {
        if (rule.order == KeStepOrder::BeforeAbort) {
            const KeWaitEnd end = step();
            if (end != KeWaitEnd::Wait) return end;
        }
        if (aborted()) {
            stop();
            return KeWaitEnd::Aborted;
        }
        if (rule.order == KeStepOrder::AfterAbort) {
            const KeWaitEnd end = step();
            if (end != KeWaitEnd::Wait) return end;
        }
        if (GetTickCount64() - rule.start > rule.timeoutMs) {
            stop();
            return KeWaitEnd::TimedOut;
        }
        if (stood()) return KeWaitEnd::Stalled;
        if (rule.pollMs) Sleep(rule.pollMs);
    }
}

// A wait whose step alone sees the axis stand.
template <class Aborted, class Stop, class Step>
KeWaitEnd KeWaitAxis(const KeWaitRule& rule, Aborted&& aborted, Stop&& stop, Step&& step)
{
    return KeWaitAxis(rule, aborted, stop, step, [] { return false; });
}

// Waits every pollMs while moving() holds, until arrived() (the axis stopped then); false when the abort flag
// stopped the axis.
template <class Moving, class Arrived, class Stop>
bool KeWaitArrival(int* abort, Moving&& moving, Arrived&& arrived, Stop&& stop, uint32_t pollMs = 1)
{
    return KeWaitAxis(
               KeWaitRule{GetTickCount64(), kKeNoTimeout, pollMs, KeStepOrder::BeforeAbort},
               [&] { return KeAborted(abort); }, stop,
               [&] {
                   if (!moving()) return KeWaitEnd::Done;
                   if (!arrived()) return KeWaitEnd::Wait;
                   stop();
                   return KeWaitEnd::Done;
               }) == KeWaitEnd::Done;
}

// Waits every pollMs while moving() holds (the move ends by itself); false when the abort flag stopped the axis. A
// move seen ended on the poll of the abort counts as ended.
template <class Moving, class Stop> bool KeWaitMoveEnd(int* abort, uint32_t pollMs, Moving&& moving, Stop&& stop)
{
    return KeWaitArrival(
        abort, moving, [] { return false; }, stop, pollMs);
}

// Waits for the carriage and the feed to stand, polling every pollMs (none at 0); false when the abort flag stopped
// every axis.
inline bool KeWaitAxesOrStop(const BrindleApi& dev, int* abort, uint32_t pollMs)
{
    return KeWaitMoveEnd(
        abort, pollMs, [&] { return dev.MOV_XIsMoving(nullptr) || dev.MOV_YIsMoving(nullptr, nullptr); },
        [&] { dev.MOV_StopAll(0); });
}

// A timed run (a pump, a flash, a settling pause) from start for ms() milliseconds, read again at each step (the
// operator may change it while it runs; below 0 counts as 0), polling every stepMs: false when the abort flag ended
// it, true when its time ran out. throughLast runs on the poll that falls on the end too. Whoever started the run
// ends it, on either result.
template <class Ms> bool KeRunFor(int* abort, uint64_t start, Ms&& ms, uint32_t stepMs, bool throughLast = false)
{
    for (;;) {
        const uint64_t elapsed = GetTickCount64() - start;
        const int64_t limit = int64_t(ms());
        const uint64_t end = limit > 0 ? uint64_t(limit) : 0;
        if (throughLast ? elapsed > end : elapsed >= end) break;
        if (KeAborted(abort)) return false;
        Sleep(stepMs);
    }
    return true;
}

// A pause of ms() milliseconds in steps of stepMs: false when the abort flag ended it or is set at its end.
template <class Ms> bool KePauseOrAbort(int* abort, Ms&& ms, uint32_t stepMs)
{
    return KeRunFor(abort, GetTickCount64(), ms, stepMs) && !KeAborted(abort);
}
