// Homing on the machine context (see homing.h).
#include "jobdriver/machine/internal/homing.h"
#include "jobdriver/internal/axis_wait.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/machine/internal/capping.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {
constexpr int64_t kZeroAdjust = 79934464; // 80,000,000 - 0x10000
// The most the carriage's way home and the feed's way back to its zero may take.
constexpr uint64_t kHomeMoveTimeoutMs = 60000;
// The carriage homing's move off home and its search for home; a table's motor catching up with the other.
constexpr uint64_t kLeaveHomeTimeoutMs = 20000;
constexpr uint64_t kCarriageSearchTimeoutMs = 600000;
constexpr uint64_t kTableMoveTimeoutMs = 60000;

int64_t X(const BrindleApi& dev)
{
    return int64_t(dev.MOV_GetXPosition());
}
int64_t Y1(const BrindleApi& dev)
{
    return int64_t(dev.MOV_GetYPosition());
}
int64_t Y2(const BrindleApi& dev)
{
    return int64_t(dev.MOV_GetZPosition());
}
bool XMoving(const BrindleApi& dev)
{
    return dev.MOV_XIsMoving(nullptr) != 0;
}
bool YMoving(const BrindleApi& dev)
{
    return dev.MOV_YIsMoving(nullptr, nullptr) != 0;
}

// The Escape toggle of one homing: its state is taken when the homing starts, any press after that cancels.
class CEscapeWatch
{
  public:
    explicit CEscapeWatch(const KeMachineContext& context) : m_context(context) { (void)m_context.EscapeToggled(); }
    bool Cancelled()
    {
        if (!m_cancelled && m_context.EscapeToggled()) m_cancelled = true;
        return m_cancelled;
    }

  private:
    const KeMachineContext& m_context;
    bool m_cancelled = false;
};

// Stall and backwards-motion counting of one axis during a search: every poll while it moves compares its count
// with the one remembered at the start. Forwards is the way the search runs: towards higher counts on the carriage
// (home) and for a feed run in direction 0, towards lower counts for a feed run in direction 1 (back to its zero,
// the way every move of the feed back to zero runs).
struct SearchWatch
{
    int64_t start = 0;
    int sign = 1;
    int stalls = 0;
    int backwards = 0;
    // 0 going on, 1 stalled beyond stallLimit, 2 backwards beyond backLimit.
    int Poll(int64_t now, int stallLimit, int backLimit)
    {
        if (now == start) {
            backwards = 0;
            return ++stalls > stallLimit ? 1 : 0;
        }
        if ((now - start) * sign < 0) {
            stalls = 0;
            return ++backwards > backLimit ? 2 : 0;
        }
        stalls = backwards = 0;
        return 0;
    }
};

// One poll of the carriage's search for its zero signal: the negative limit stops it, the zero signal stops it and
// marks it found; while it moves, the watch's verdict (0 going on, 1 stalled, 2 backwards).
int PollXZeroSearch(const BrindleApi& dev, SearchWatch& xw, bool moving, int stallLimit, int backLimit, bool& found)
{
    if (dev.MOV_GetXNegaLmt()) dev.MOV_StopXMove(1);
    if (dev.MOV_GetXZeroSignal()) {
        dev.MOV_StopXMove(1);
        found = true;
        return 0;
    }
    return moving ? xw.Poll(X(dev), stallLimit, backLimit) : 0;
}

// A homing's result, with the reset check's number when it failed.
using Home = KeResult<KeHomeResult>;

// The entry and the exit every homing shares, and its Escape watch. On entry the print engines, the idle flash and
// the head-board power go off and, where the homing runs its motion from here, the motion is taken under this
// program's control; a set crash stop refuses the homing. Homed() marks the carriage homed, powers the head boards
// again and hands the motion back with the run-out flag. A homing that fails or is cancelled stops every axis and
// leaves the rest as the entry set it.
class CHomingRun
{
  public:
    CHomingRun(const KeMachineContext& context, IKeMachinePeers& peers, std::atomic<int>& homed, bool usbMotion)
        : m_dev(context.Dev()), m_peers(peers), m_homed(homed), m_usbMotion(usbMotion), m_escape(context)
    {
    }

    // False when the crash stop is set.
    bool Enter()
    {
        m_dev.IMG_SetPrintState(0, 3);
        m_peers.SetFlashPrint(0);
        m_dev.SYS_SetPHBPower(0, 3);
        if (m_usbMotion) m_dev.SYS_EnableUsbCtlMotion(1);
        return !m_dev.MOV_GetCrashStopState();
    }
    Home Homed()
    {
        m_homed = 1;
        m_dev.SYS_SetPHBPower(1, 3);
        if (m_usbMotion) {
            m_dev.SYS_EnableUsbCtlMotion(0);
            m_dev.SYS_SetRunOutFlag(1);
        }
        return {KeHomeResult::Done};
    }
    bool Cancelled() { return m_escape.Cancelled(); }
    // Every axis stopped.
    Home Fail(KeHomeResult name)
    {
        m_dev.MOV_StopAll(1);
        return {name};
    }
    // The zero search ran out of time: every axis stopped and the counters back where the search set them.
    Home SearchTimedOut()
    {
        m_dev.MOV_StopAll(1);
        m_dev.MOV_SetXPosition(40000000);
        m_dev.MOV_SetYPosition(0x40000, 0x40000);
        return {KeHomeResult::SearchTimeout};
    }
    // Off home: polls every 1 ms while the carriage or the feed moves, stopping the carriage at its far limit (and
    // with stopFeedAtLimit the feed at its own), until both stand or timeoutMs have passed (every axis stopped then).
    // Cancelled when Escape ended it; FeedLost (the feed stopped) when feedLost said so.
    enum class Leave { Left, Cancelled, FeedLost };
    template <class FeedLost> Leave LeaveHome(uint64_t timeoutMs, bool stopFeedAtLimit, FeedLost&& feedLost)
    {
        bool lost = false;
        const KeWaitEnd end = KeWaitAxis(
            KeWaitRule{GetTickCount64(), timeoutMs, 1, KeStepOrder::BeforeAbort}, [&] { return Cancelled(); },
            [&] { m_dev.MOV_StopAll(1); },
            [&] { return XMoving(m_dev) || YMoving(m_dev) ? KeWaitEnd::Wait : KeWaitEnd::Done; },
            [&] {
                if (m_dev.MOV_GetXPosiLmt()) m_dev.MOV_StopXMove(1);
                if (stopFeedAtLimit && m_dev.MOV_GetYPosiLmt()) m_dev.MOV_StopYMove(1);
                if (!feedLost()) return false;
                m_dev.MOV_StopYMove(1);
                return lost = true;
            });
        if (end == KeWaitEnd::Aborted) return Leave::Cancelled;
        return lost ? Leave::FeedLost : Leave::Left;
    }
    // The counters readied for the search of both zeros: the carriage's, both feed counters at y, the value the zero
    // signals load, and the reset by the zero signals on.
    void ArmZeroSearch(uint32_t y)
    {
        m_dev.MOV_SetXPosition(40000000);
        m_dev.MOV_SetYPosition(y, y);
        m_dev.MOV_SetAxisPresetValue(80000000, 0x80000);
        m_dev.MOV_SetAxisPresetValue(80000000, 0x80000);
        m_dev.MOV_EnablePosCntResetByZero(1, 1);
        Sleep(200);
    }
    // A search that ended without both zeros: every axis stopped and the feed's counters back at their start.
    Home ZeroNotFound(KeHomeResult name)
    {
        m_dev.MOV_StopAll(1);
        m_dev.MOV_SetYPosition(0x40000, 0x40000);
        return {name};
    }
    // Polls every 10 ms until the carriage (and with withY the feed) stood still on four polls in a row, or
    // timeoutMs from start have passed (every axis stopped then). False when Escape ended it.
    bool WaitStands(bool withY, uint64_t start, uint64_t timeoutMs)
    {
        int still = 0;
        return KeWaitAxis(
                   KeWaitRule{start, timeoutMs, 10, KeStepOrder::BeforeAbort}, [&] { return Cancelled(); },
                   [&] { m_dev.MOV_StopAll(1); }, [&] { return still > 3 ? KeWaitEnd::Done : KeWaitEnd::Wait; },
                   [&] {
                       still = XMoving(m_dev) || (withY && YMoving(m_dev)) ? 0 : still + 1;
                       return false;
                   }) != KeWaitEnd::Aborted;
    }

    // The wait of a zero search: polls every 1 ms from a first pause until both axes stand, found() holds or a poll
    // fails; Escape and the time-out stop every axis. Each poll watches the carriage's search while its zero is not
    // found (xw, limit polls each for a stall or a backward run, which fail the search with every axis stopped, or
    // with the carriage alone when not wholeStop), then the feed's poll(ym) (Failed for a failure it sees). Empty when
    // the search ended by itself, else the homing's result.
    template <class Poll, class Found>
    std::optional<Home> Search(uint64_t start, uint64_t timeoutMs, SearchWatch& xw, int limit, bool& xFound,
                               bool wholeStop, Poll&& poll, Found&& found)
    {
        m_searchFailed.reset();
        Sleep(1);
        auto step = [&] {
            const bool xm = XMoving(m_dev), ym = YMoving(m_dev);
            if (!xm && !ym) return KeWaitEnd::Done;
            const int r = xFound ? 0 : PollXZeroSearch(m_dev, xw, xm, limit, limit, xFound);
            if (r) {
                const KeHomeResult name = r == 1 ? KeHomeResult::XStalled : KeHomeResult::XBackwards;
                if (wholeStop) return Failed(Fail(name));
                m_dev.MOV_StopXMove(1);
                return Failed({name});
            }
            return poll(ym);
        };
        const KeWaitEnd end = KeWaitAxis(
            KeWaitRule{start, timeoutMs, 1}, [&] { return Cancelled(); }, [&] { m_dev.MOV_StopAll(1); }, step, found);
        if (m_searchFailed) return m_searchFailed;
        if (end == KeWaitEnd::Aborted) return Fail(KeHomeResult::Cancelled);
        if (end == KeWaitEnd::TimedOut) return SearchTimedOut();
        return std::nullopt;
    }
    // A failure a search's poll saw: the search ends with it.
    KeWaitEnd Failed(Home home)
    {
        m_searchFailed = home;
        return KeWaitEnd::Stalled;
    }

  private:
    const BrindleApi& m_dev;
    IKeMachinePeers& m_peers;
    std::atomic<int>& m_homed;
    bool m_usbMotion;
    CEscapeWatch m_escape;
    std::optional<Home> m_searchFailed;
};

bool BothXLimits(const BrindleApi& dev)
{
    return dev.MOV_GetXPosiLmt() && dev.MOV_GetXNegaLmt();
}

// The carriage's counter set from its zero: the count read off the zero signal, the zero offset and the adjustment
// from the counter's reset value to home. The count set.
int64_t SetXFromZero(const BrindleApi& dev, const tag_PRINT_PARAM& p)
{
    const int64_t x = X(dev) + p.nXZeroOffset + kZeroAdjust;
    dev.MOV_SetXPosition(uint32_t(x));
    return x;
}

// Both Y counters moved on by 0x70000 from the value their zero signals reset them to.
void SetYFromZero(const BrindleApi& dev)
{
    dev.MOV_SetYPosition(uint32_t(Y1(dev) + 0x70000), uint32_t(Y2(dev) + 0x70000));
}

// The most the two motors of a Y table may drift apart, in feed counts.
int64_t SyncLimit(const tag_PRINT_PARAM& p)
{
    return int64_t(p.fYSyncMaxOffset * p.fYDpi * 48 / 25.4 * p.fYFeedScale);
}
} // namespace

template <class Steps> int CHoming::RunHoming(bool usbMotion, Steps&& steps)
{
    CHomingRun run(m_context, m_peers, m_state.homed, usbMotion);
    const Home result = run.Enter() ? steps(m_context.Dev(), m_context.Param(), run) : Home{KeHomeResult::CrashStop};
    return KeCallerCode(result);
}

int CHoming::ResetCarriage()
{
    m_context.Dev().SYS_SetCapPos(0);
    m_state.homed = 0;
    return RunHoming(true, [&](const BrindleApi& dev, const tag_PRINT_PARAM& p, CHomingRun& run) -> Home {
        auto cancel = [&] { return run.Fail(KeHomeResult::Cancelled); };
        auto fail = [&](KeHomeResult name) { return run.Fail(name); };
        const int check = m_capping.CMH_ResetCheck();
        if (check < 0) return {KeHomeResult::ResetCheck, check};
        dev.MOV_EnableYOutput(1, 0);
        if ((p.dwConfigOptions & config_opt::kCapByHeight) && !(p.dwConfigOptions & config_opt::kHeightDetector) &&
            m_capping.DoPrintHeadCapping(0, nullptr) < 0)
            return {KeHomeResult::UncapBeforeCarriageHome};
        dev.MOV_SetXPosition(40000000);
        dev.MOV_EnableZeroLmtNegaMov(0, 0);
        const float dpi = p.fXDpi;
        const bool type2 = p.nMachineType == 2;

        if (!dev.MOV_GetXPosiLmt()) {
            const int64_t before = X(dev);
            const float inches = dev.MOV_GetXNegaLmt() ? 4.0f : 3.0f;
            dev.MOV_MoveX(0, 0, int(dpi * inches), 0);
            // Off home until the far limit or the move's end; Escape and the time-out stop every axis, and a move
            // off home that ran out of time goes on as one that ended.
            const KeWaitEnd left = KeWaitAxis(
                KeWaitRule{GetTickCount64(), kLeaveHomeTimeoutMs, 1}, [&] { return run.Cancelled(); },
                [&] { dev.MOV_StopAll(1); },
                [&] {
                    if (dev.MOV_GetXPosiLmt()) {
                        dev.MOV_StopAll(1);
                        return KeWaitEnd::Done;
                    }
                    return XMoving(dev) ? KeWaitEnd::Wait : KeWaitEnd::Done;
                });
            if (left == KeWaitEnd::Aborted) return cancel();
            Sleep(500);
            if (X(dev) == before) return fail(KeHomeResult::XDidNotLeave);
        }
        Sleep(1000);
        dev.MOV_WaitUntilXStop();
        if (BothXLimits(dev)) return fail(KeHomeResult::XBothLimits);
        Sleep(300);
        if (run.Cancelled()) return cancel();

        if (type2) {
            dev.MOV_SetAxisPresetValue(80000000, 0x80000);
            dev.MOV_EnablePosCntResetByZero(1, 1);
        }
        SearchWatch watch{X(dev)};
        dev.MOV_MoveX(1, 0, int(dpi * 500), 0);
        Sleep(11);
        // Towards home until the zero signal (type 2) or the negative limit; a poll that sees the search fail ends it
        // with its result. Escape and the time-out stop every axis.
        std::optional<Home> failed;
        const KeWaitEnd searched = KeWaitAxis(
            KeWaitRule{GetTickCount64(), kCarriageSearchTimeoutMs, 1}, [&] { return run.Cancelled(); },
            [&] { dev.MOV_StopAll(1); },
            [&] {
                if (type2 && dev.MOV_GetXZeroSignal()) {
                    dev.MOV_StopAll(1);
                    return KeWaitEnd::Done;
                }
                if (dev.MOV_GetXNegaLmt() && dev.MOV_GetXNegaLmt()) {
                    dev.MOV_StopAll(1);
                    if (type2) failed = Home{KeHomeResult::NegativeLimitBeforeZero};
                    return failed ? KeWaitEnd::Stalled : KeWaitEnd::Done;
                }
                if (!XMoving(dev)) {
                    failed = fail(KeHomeResult::XStoppedBeforeZero);
                    return KeWaitEnd::Stalled;
                }
                const int64_t now = X(dev);
                if (now == watch.start) {
                    watch.backwards = 0;
                    if (++watch.stalls > 50)
                        failed = fail(dev.MOV_GetCrashStopState() ? KeHomeResult::CrashStop : KeHomeResult::XStalled);
                    else
                        Sleep(1); // stalls are counted 2 ms apart
                } else if (now < watch.start) {
                    watch.stalls = 0;
                    if (++watch.backwards > 50) failed = fail(KeHomeResult::XBackwards);
                } else {
                    watch.stalls = watch.backwards = 0;
                }
                return failed ? KeWaitEnd::Stalled : KeWaitEnd::Wait;
            });
        if (searched == KeWaitEnd::Aborted) return cancel();
        if (searched == KeWaitEnd::TimedOut) return {KeHomeResult::SearchTimeout};
        if (failed) return *failed;
        dev.MOV_EnableZeroLmtNegaMov(0, 0);

        if (type2) {
            dev.MOV_MoveX(0, 0, int(dpi * 1.8f), 0);
            Sleep(200);
            const KeWaitEnd end = KeWaitAxis(
                KeWaitRule{GetTickCount64(), 20000, 10, KeStepOrder::BeforeAbort}, [&] { return run.Cancelled(); },
                [&] { dev.MOV_StopAll(1); }, [&] { return XMoving(dev) ? KeWaitEnd::Wait : KeWaitEnd::Done; });
            if (end == KeWaitEnd::Aborted) return cancel();
            Sleep(500);
            if (dev.MOV_GetXZeroSignal() && dev.MOV_GetXZeroSignal()) return fail(KeHomeResult::ZeroStillSignalled);
            const int64_t v = X(dev) - 0x10000;
            if (std::llabs(v) > int64_t(dpi * 2.2f)) return fail(KeHomeResult::XZeroTooFar);
            dev.MOV_SetXPosition(uint32_t(v + p.nXZeroOffset + int64_t(kXHome)));
            SetYFromZero(dev);
        } else {
            dev.MOV_SetXPosition(uint32_t(int64_t(p.nXZeroOffset) + int64_t(kXHome)));
        }
        dev.MOV_EnablePosCntResetByZero(0, 0);
        const int64_t x = X(dev);
        if (std::llabs(x - int64_t(kXHome)) > 1) dev.MOV_MoveX(1, 0, int(int64_t(kXHome) - x), 0);
        dev.MOV_SetYPosition(uint32_t(kYZero), uint32_t(kYZero));
        const Home homed = run.Homed();
        m_peers.SetFlashPrint(1);
        dev.SYS_EnableYLimitFun(0);
        return homed;
    });
}

int CHoming::ResetMecOrigin()
{
    return RunHoming(true, [&](const BrindleApi& dev, const tag_PRINT_PARAM& p, CHomingRun& run) -> Home {
        auto fail = [&](KeHomeResult name) { return run.Fail(name); };
        dev.MOV_SetXPosition(kXHome);
        dev.MOV_SetYPosition(0x40000, 0x40000);
        dev.MOV_EnablePosCntResetByZero(0, 1); // off for X, on for Y
        dev.MOV_EnableYOutput(1, 1);
        if (m_capping.DoPrintHeadCapping(0, nullptr) < 0) return {KeHomeResult::UncapBeforeOriginSearch};
        const int check = m_capping.CMH_ResetCheck();
        if (check < 0) return {KeHomeResult::ResetCheck, check};
        m_capping.CMH_SetDetectorPos(0);

        // Off home, unless already at the far limits.
        if (!dev.MOV_GetXPosiLmt()) dev.MOV_MoveX(0, 0, 4000, 0);
        if (!dev.MOV_GetYPosiLmt()) dev.MOV_MoveY(0, 1, 40000, 0, 1);
        if (run.LeaveHome(20000, true, [] { return false; }) == CHomingRun::Leave::Cancelled)
            return fail(KeHomeResult::Cancelled);
        if (BothXLimits(dev)) return fail(KeHomeResult::XBothLimits);
        if (dev.MOV_GetYPosiLmt() && dev.MOV_GetYNegaLmt()) return fail(KeHomeResult::YBothLimits);

        run.ArmZeroSearch(0x40000);
        SearchWatch xw{X(dev)}, yw{Y1(dev), -1};
        dev.MOV_MoveX(1, 0, int(p.nXJogDots) + 1000, 0);
        dev.MOV_MoveY(1, 0, 5000000, 0, 0);
        bool xFound = false, yFound = false;
        const uint64_t start = GetTickCount64();
        const std::optional<Home> ended = run.Search(
            start, 600000, xw, 50, xFound, true,
            [&](bool ym) {
                if (!yFound) {
                    if (dev.MOV_GetYNegaLmt()) dev.MOV_StopYMove(1);
                    if (dev.MOV_GetYZeroSignal()) {
                        dev.MOV_StopYMove(1);
                        yFound = true;
                    } else if (ym) {
                        const int r = yw.Poll(Y1(dev), 100, 200);
                        if (r) return run.Failed(fail(r == 1 ? KeHomeResult::YStalled : KeHomeResult::YBackwards));
                    }
                }
                return KeWaitEnd::Wait;
            },
            [&] { return xFound && yFound; });
        if (ended) return *ended;
        if (!(xFound && yFound)) return run.ZeroNotFound(KeHomeResult::ZeroNotFound);

        dev.MOV_MoveX(0, 0, int(p.fXDpi * 2), 0);
        dev.MOV_MoveY(0, 0, int(p.fYDpi * 2 * 48), 0, 0);
        Sleep(100);
        if (!run.WaitStands(true, GetTickCount64(), 20000)) return fail(KeHomeResult::Cancelled);
        dev.MOV_EnablePosCntResetByZero(0, 0);
        dev.MOV_StopAll(1);
        if (dev.MOV_GetXZeroSignal() && dev.MOV_GetXZeroSignal()) return {KeHomeResult::ZeroStillSignalled};
        const int64_t x = SetXFromZero(dev, p);
        SetYFromZero(dev);
        if (std::llabs(x - int64_t(kXHome)) > int64_t(p.fXDpi * 3)) return {KeHomeResult::XZeroTooFar};
        dev.MOV_MoveX(1, 0, int(int64_t(kXHome) - x), 0);
        const int64_t y = Y1(dev);
        if (std::llabs(y - kYZero) > 5000000) return fail(KeHomeResult::FeedTooFarFromZero);
        if (p.fYFeedScale > 0) dev.MOV_MoveY(1, 1, int(double(y - kYZero) / p.fYFeedScale), 0, 0);
        dev.MOV_EnablePosCntResetByZero(0, 0);
        return run.Homed();
    });
}

int CHoming::ResetUvOrigin()
{
    return RunHoming(true, [&](const BrindleApi& dev, const tag_PRINT_PARAM& p, CHomingRun& run) -> Home {
        auto fail = [&](KeHomeResult name) { return run.Fail(name); };
        dev.MOV_EnablePosCntResetByZero(0, 0);
        if (m_state.rollModeAvailable) {
            dev.SYS_SetRollWorkMode(0);
            Sleep(1000);
            m_context.Module().rollMode = 0;
            if (dev.MOV_GetRollDubleAxisIsReady() != 3) return {KeHomeResult::RollAxesNotReady};
        }
        dev.MOV_EnableYOutput(1, 1);
        const int check = m_capping.CMH_ResetCheck();
        if (check < 0) return {KeHomeResult::ResetCheck, check};
        const int64_t g = SyncLimit(p);

        if (!dev.MOV_GetXPosiLmt()) dev.MOV_MoveX(0, 0, int(p.fXDpi * 2), 0);
        dev.MOV_SetYPosition(uint32_t(kYZero), uint32_t(kYZero));
        const int64_t s0 = int32_t(dev.MOV_QuerySyncOffset());
        dev.MOV_MoveY(0, 0, int(p.fYDpi * 48 * 2), 0, 1);
        Sleep(100);
        const CHomingRun::Leave left = run.LeaveHome(
            50000, false, [&] { return std::llabs(int64_t(int32_t(dev.MOV_QuerySyncOffset())) - s0) > 3 * g; });
        if (left == CHomingRun::Leave::Cancelled) return fail(KeHomeResult::Cancelled);
        if (left == CHomingRun::Leave::FeedLost) return {KeHomeResult::TableSyncLostLeaving};
        if (BothXLimits(dev)) return fail(KeHomeResult::XBothLimits);

        run.ArmZeroSearch(0x100000);
        SearchWatch xw{X(dev)}, y1w{Y1(dev), -1}, y2w{Y2(dev), -1};
        const int64_t y1Start = y1w.start, y2Start = y2w.start;
        m_peers.SetYSyncMaxoff();
        dev.MOV_MoveX(1, 0, int(2 * int64_t(p.nXJogDots)), 0);
        dev.MOV_MoveY(1, 0, 5000000, 0, 0);
        dev.SYS_EnableYLimitFun(1);
        bool xFound = false, yFound = false;
        bool y1On = true, y2On = true; // motor outputs
        int64_t otherAtZero = 0;       // the other motor's count when the first reached its zero
        uint64_t start = GetTickCount64();
        const std::optional<Home> ended = run.Search(
            start, 3000000, xw, 30, xFound, true,
            [&](bool ym) {
                if (!yFound) {
                    const bool z1 = dev.MOV_GetYZeroSignal() != 0, z2 = dev.MOV_GetZZeroSignal() != 0;
                    if (z1 && z2) {
                        dev.MOV_StopYMove(1);
                        yFound = true;
                    } else if (ym) {
                        const int64_t off = int32_t(dev.MOV_QuerySyncOffset());
                        if (std::llabs(off + y1Start - y2Start) > 3 * g) {
                            Sleep(1);
                            const int64_t again = int32_t(dev.MOV_QuerySyncOffset());
                            if (std::llabs(again) > 3 * g && Y1(dev) != 0x10000 && Y2(dev) != 0x10000)
                                return run.Failed(fail(KeHomeResult::TableSyncLost));
                        }
                        if (z1 && y1On && y2On) {
                            y1On = false;
                            dev.MOV_EnableYOutput(0, 1);
                            otherAtZero = Y2(dev);
                        } else if (z2 && y1On && y2On) {
                            y2On = false;
                            dev.MOV_EnableYOutput(1, 0);
                            otherAtZero = Y1(dev);
                        }
                        if (!y1On && std::llabs(Y2(dev) - otherAtZero) > 3 * g)
                            return run.Failed(fail(KeHomeResult::TableMotorDrifted));
                        if (!y2On && std::llabs(Y1(dev) - otherAtZero) > 3 * g)
                            return run.Failed(fail(KeHomeResult::TableMotorDrifted));
                        if (y1On && !z1) {
                            const int r = y1w.Poll(Y1(dev), 50, 200);
                            if (r) return run.Failed(fail(r == 1 ? KeHomeResult::YStalled : KeHomeResult::YBackwards));
                        }
                        if (y2On && !z2) {
                            const int r = y2w.Poll(Y2(dev), 50, 200);
                            if (r)
                                return run.Failed(fail(r == 1 ? KeHomeResult::Y2Stalled : KeHomeResult::Y2Backwards));
                        }
                    }
                }
                return KeWaitEnd::Wait;
            },
            [&] { return xFound && yFound; });
        if (ended) return *ended;
        if (!(xFound && yFound)) return run.ZeroNotFound(KeHomeResult::TableZeroNotFound);

        dev.MOV_SetMaxSyncOffset(uint32_t(g));
        dev.MOV_EnableYOutput(1, 1);
        dev.MOV_MoveX(0, 0, int(p.fXDpi * 2), 0);
        dev.MOV_MoveY(0, 1, int(p.fYDpi * 48 * 1.5f), 0, 1);
        Sleep(100);
        start = GetTickCount64();
        if (!run.WaitStands(false, start, 60000)) return fail(KeHomeResult::Cancelled);
        dev.MOV_WaitUntilYStop();
        Sleep(500);
        dev.MOV_EnablePosCntResetByZero(0, 0);
        if (dev.MOV_QuerySyncError()) return fail(KeHomeResult::TableSyncError);
        const int64_t x = SetXFromZero(dev, p);
        SetYFromZero(dev);
        if (std::llabs(x - int64_t(kXHome)) > int64_t(p.fXDpi * 3)) return fail(KeHomeResult::XZeroTooFar);
        dev.MOV_MoveX(1, 0, int(int64_t(kXHome) - x), 0);
        dev.MOV_WaitUntilYStop();
        Sleep(500);
        dev.SYS_EnableYLimitFun(1);
        if (dev.MOV_QuerySyncError()) return fail(KeHomeResult::TableSyncError);

        if (!(dev.MOV_GetYZeroSignal() && dev.MOV_GetZZeroSignal())) {
            if (p.fYFeedScale > 0) dev.MOV_MoveY(1, 0, int(double(Y1(dev) - kYZero) / p.fYFeedScale), 0, 1);
            const KeWaitEnd back = KeWaitAxis(
                KeWaitRule{start, 60000, 1, KeStepOrder::BeforeAbort}, [&] { return run.Cancelled(); },
                [&] { dev.MOV_StopYMove(1); },
                [&] {
                    const bool on = YMoving(dev) && !dev.MOV_GetYZeroSignal() && !dev.MOV_GetZZeroSignal();
                    return on ? KeWaitEnd::Wait : KeWaitEnd::Done;
                });
            if (back == KeWaitEnd::Aborted) return fail(KeHomeResult::Cancelled);
            if (back == KeWaitEnd::Done) dev.MOV_StopYMove(1);
            const int64_t y1 = Y1(dev), y2 = Y2(dev);
            if (std::llabs(y1 - y2) > g) return fail(KeHomeResult::TableMotorsApart);
            if (y1 != y2) {
                const int k = y2 - y1 < 1 ? 1 : 0;
                dev.MOV_EnableYOutput(k, !k);
                if (p.fYFeedScale > 0) dev.MOV_MoveY(1, 0, int(double(std::llabs(y1 - y2)) / p.fYFeedScale), 0, 1);
                // Until a synchronisation error, that motor's zero signal or the move's end; Escape and the time-out
                // stop every axis, and a catch-up that ran out of time goes on as one that ended.
                const KeWaitEnd caught = KeWaitAxis(
                    KeWaitRule{GetTickCount64(), kTableMoveTimeoutMs, 1, KeStepOrder::BeforeAbort},
                    [&] { return run.Cancelled(); }, [&] { dev.MOV_StopAll(1); },
                    [&] {
                        if (dev.MOV_QuerySyncError() || !YMoving(dev)) return KeWaitEnd::Done;
                        if (k ? dev.MOV_GetYZeroSignal() : dev.MOV_GetZZeroSignal()) return KeWaitEnd::Done;
                        return KeWaitEnd::Wait;
                    });
                if (caught == KeWaitEnd::Aborted) return fail(KeHomeResult::Cancelled);
                dev.MOV_StopYMove(1);
            }
        }
        dev.MOV_EnableYOutput(1, 1);
        const Home homed = run.Homed();
        Sleep(1000);
        return homed;
    });
}

int CHoming::ResetPondrelOrigin()
{
    // The motion stays where it is; a cancel stops every axis too, as the other homings do: the carriage is never
    // left running.
    return RunHoming(false, [&](const BrindleApi& dev, const tag_PRINT_PARAM& p, CHomingRun& run) -> Home {
        auto fail = [&](KeHomeResult name) { return run.Fail(name); };
        dev.MOV_EnablePosCntResetByZero(0, 0);
        dev.MOV_EnableYOutput(1, 1);
        const int64_t g = SyncLimit(p);

        if (!dev.MOV_GetXPosiLmt()) dev.MOV_MoveX(0, 0, 4000, 0);
        dev.MOV_SetYPosition(uint32_t(kYZero), uint32_t(kYZero));
        Sleep(100);
        if (run.LeaveHome(50000, false, [] { return false; }) == CHomingRun::Leave::Cancelled)
            return fail(KeHomeResult::Cancelled);
        if (BothXLimits(dev)) return fail(KeHomeResult::XBothLimits);

        dev.MOV_SetXPosition(40000000);
        dev.SYS_EnableYLimitFun(0);
        dev.MOV_SetAxisPresetValue(80000000, 0x80000);
        dev.MOV_EnablePosCntResetByZero(1, 0);
        Sleep(200);
        SearchWatch xw{X(dev)}, y1w{Y1(dev)}, y2w{Y2(dev)};
        m_peers.SetYSyncMaxoff();
        dev.MOV_MoveX(1, 0, int(p.nXJogDots) + 1000, 0);
        dev.MOV_MoveY(0, 0, int(p.fYDpi * 48 * 5), 0, 1);
        bool xFound = false, yDone = false;
        uint64_t start = GetTickCount64();
        const std::optional<Home> ended = run.Search(
            start, 3000000, xw, 50, xFound, false,
            [&](bool ym) {
                if (!yDone) {
                    if (!ym) {
                        yDone = true;
                    } else {
                        if (std::llabs(int64_t(int32_t(dev.MOV_QuerySyncOffset()))) > 2 * g) {
                            dev.MOV_StopYMove(1);
                            return run.Failed({KeHomeResult::TableSyncLost});
                        }
                        int r = y1w.Poll(Y1(dev), 50, 200);
                        if (r) {
                            dev.MOV_StopYMove(1);
                            return run.Failed({r == 1 ? KeHomeResult::YStalled : KeHomeResult::YBackwards});
                        }
                        r = y2w.Poll(Y2(dev), 50, 200);
                        if (r) {
                            dev.MOV_StopYMove(1);
                            return run.Failed({r == 1 ? KeHomeResult::Y2Stalled : KeHomeResult::Y2Backwards});
                        }
                    }
                }
                return KeWaitEnd::Wait;
            },
            [&] { return xFound && yDone; });
        if (ended) return *ended;
        if (!(xFound && (yDone || !YMoving(dev)))) return fail(KeHomeResult::ZeroNotFound);

        dev.MOV_SetMaxSyncOffset(uint32_t(g));
        dev.MOV_MoveX(0, 0, 5 * int(p.fXDpi), 0);
        Sleep(100);
        start = GetTickCount64();
        if (!run.WaitStands(false, start, 60000)) return fail(KeHomeResult::Cancelled);
        Sleep(500);
        dev.MOV_EnablePosCntResetByZero(0, 0);
        const int64_t x = SetXFromZero(dev, p);
        if (std::llabs(x - int64_t(kXHome)) > int64_t(p.fXDpi * 8)) return {KeHomeResult::XZeroTooFar};
        dev.MOV_MoveX(1, 1, int(int64_t(kXHome) - x), 0);
        if (dev.MOV_QuerySyncError()) return fail(KeHomeResult::TableSyncError);
        return run.Homed();
    });
}

int CHoming::CheckHomePosition(int, int withY)
{
    const KeHomeCheckResult result = [&]() -> KeHomeCheckResult {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        if (((p.dwConfigOptions & config_opt::kCapByHeight) && !m_capping.CheckCappingHeightIsSafe()) || m_state.capped)
            return KeHomeCheckResult::HeadsLowOrCapped;
        if (p.nMachineType != 1) {
            (void)m_capping.CheckCarriagePosition(int(kXHome), m_state.xTolerance, 0);
            return KeHomeCheckResult::Home;
        }
        if (!CarriageIsInHome(0, 1) && !m_capping.CheckCappingHeightIsSafe() && !m_capping.CMH_CarVHMovDest(nullptr, 0))
            return KeHomeCheckResult::HeightNotReached;
        m_peers.SetFlashPrint(0);
        dev.SYS_EnableYLimitFun(1);
        bool yOpen = false;
        const int y = GetCurYPosition();
        if (withY && std::abs(y) > int(p.fYDpi * 48 / 20)) {
            dev.MOV_MoveY(1, 2, y, 0, 1);
            yOpen = true;
        }
        const int64_t dx = X(dev) - int64_t(kXHome);
        if (std::llabs(dx) > int64_t(p.fXDpi / 10)) dev.MOV_MoveX(0, 1, int(dx), 0);
        // Escape and the time-out stop both axes.
        CEscapeWatch escape(m_context);
        const KeWaitEnd end = KeWaitAxis(
            KeWaitRule{GetTickCount64(), kHomeMoveTimeoutMs, 1, KeStepOrder::BeforeAbort},
            [&] { return escape.Cancelled(); }, [&] { dev.MOV_StopAll(1); },
            [&] {
                if (!XMoving(dev) && !YMoving(dev)) return KeWaitEnd::Done;
                if (yOpen && YMoving(dev)) {
                    const bool zero = dev.MOV_GetYZeroSignal() && dev.MOV_GetYZeroSignal();
                    const bool below = Y1(dev) < kYZero && Y1(dev) < kYZero;
                    if (zero || below) {
                        dev.MOV_StopYMove(1);
                        yOpen = false;
                    }
                }
                return KeWaitEnd::Wait;
            });
        if (end == KeWaitEnd::Aborted) return KeHomeCheckResult::Cancelled;
        if (end == KeWaitEnd::TimedOut) return KeHomeCheckResult::TimedOut;
        if (!m_capping.CheckCarriagePosition(int(kXHome), int(p.fXDpi / 10), 0)) return KeHomeCheckResult::NotReached;
        if (yOpen && !BackYZeroPos()) return KeHomeCheckResult::RowNotReached;
        return KeHomeCheckResult::Home;
    }();
    return KeCallerCode(result);
}

int CHoming::GoProtectedPos()
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    if (dev.SYS_DevIsLoaded() < 0 || !m_state.homed) return 0;
    const int64_t target = int64_t(kXHome) - p.nProtectedPos;
    if (std::llabs(X(dev) - target) > int64_t(p.nXJogDots)) return 0;
    m_peers.SetFlashPrint(0);
    (void)m_capping.CheckCarriagePosition(int(target), m_state.xTolerance, 0);
    return 1;
}

int CHoming::BackYZeroPos()
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    const int b = int(p.fYDpi * 48 / 10);
    auto atZero = [&] { return dev.MOV_GetYZeroSignal() || dev.MOV_GetZZeroSignal(); };
    if (atZero() || GetCurYPosition() < b) return 1;
    dev.SYS_EnableYLimitFun(1);
    dev.MOV_MoveY(1, 1, GetCurYPosition() + int(p.fYDpi * 48 / 3), 0, 1);
    Sleep(1);
    // There (a zero signal or below b), or the feed stood short; Escape and the time-out stop the feed and fail it.
    CEscapeWatch escape(m_context);
    const KeWaitEnd end = KeWaitAxis(
        KeWaitRule{GetTickCount64(), kHomeMoveTimeoutMs, 1, KeStepOrder::BeforeAbort},
        [&] { return escape.Cancelled(); }, [&] { dev.MOV_StopYMove(1); },
        [&] {
            if (atZero() || GetCurYPosition() < b) return KeWaitEnd::Done;
            return YMoving(dev) ? KeWaitEnd::Wait : KeWaitEnd::Stalled;
        });
    if (end == KeWaitEnd::Aborted || end == KeWaitEnd::TimedOut) return 0;
    dev.MOV_StopYMove(1);
    return end == KeWaitEnd::Done || atZero() ? 1 : 0;
}

int CHoming::MoveYToDestPos(int y)
{
    const BrindleApi& dev = m_context.Dev();
    dev.MOV_WaitUntilYStop();
    const int64_t d = int64_t(y) - GetCurYPosition();
    if (std::llabs(d) <= 40) return 1;
    if (std::llabs(d) > 5000000) return 0;
    if (m_context.Param().nMachineType == 2 && d < 0) return 1;
    return dev.MOV_MoveY(0, 1, int(d), 0, 1);
}

int CHoming::CarriageMovToCleanPos(int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    const int speed = int(p.fHeightCountsPerMm * p.fHeightSpeed);
    const int pulses = int(p.fHeightJogMm * p.fHeightCountsPerMm);
    auto state = [&] { return dev.MCA_GetCarVmLmtState(); };
    dev.MCA_CarVmMov(0, speed, pulses);
    auto stop = [&] { dev.MCA_StopCarVmMov(1); };
    // How a lift or a return ended, the carriage-height axis stopped.
    auto ended = [&](KeWaitEnd end, KeCleanLiftResult stood) {
        if (end != KeWaitEnd::Aborted && end != KeWaitEnd::TimedOut) stop();
        return end == KeWaitEnd::Aborted    ? KeCleanLiftResult::Stopped
               : end == KeWaitEnd::TimedOut ? KeCleanLiftResult::TimedOut
               : end == KeWaitEnd::Stalled  ? stood
                                            : KeCleanLiftResult::Done;
    };
    // Up to the clean position's sensors (seen twice); the move ending first, or the crash stop, fails it.
    bool crash = false;
    KeCleanLiftResult result = ended(
        KeWaitAxis(
            KeWaitRule{GetTickCount64(), 20000, 0, KeStepOrder::BeforeAbort}, [&] { return KeAborted(abort); }, stop,
            [&] {
                if (state() & 0x60) {
                    Sleep(1);
                    if (state() & 0x60) return KeWaitEnd::Done;
                }
                return KeWaitEnd::Wait;
            },
            [&] { return !(state() & 0x400) || (crash = dev.MOV_GetCrashStopState() != 0); }),
        KeCleanLiftResult::MoveEnded);
    if (crash && result == KeCleanLiftResult::MoveEnded) result = KeCleanLiftResult::CrashStop;
    if (result != KeCleanLiftResult::Done) return KeCallerCode(result);
    dev.MCA_CarVmMov(1, speed, pulses);
    // Back down until the sensors clear.
    result =
        ended(KeWaitAxis(
                  KeWaitRule{GetTickCount64(), 20000, 0, KeStepOrder::BeforeAbort}, [&] { return KeAborted(abort); },
                  stop, [&] { return state() & 0x60 ? KeWaitEnd::Wait : KeWaitEnd::Done; }),
              KeCleanLiftResult::Done);
    return KeCallerCode(result);
}

int CHoming::CarriageIsInHome(int wait, float inches)
{
    const BrindleApi& dev = m_context.Dev();
    if (wait) dev.MOV_WaitUntilXStop();
    const float dpi = m_context.Param().fXDpi;
    const int64_t tolerance = inches == 0.5f ? int64_t(dpi / 2) : int64_t(dpi * inches);
    return std::llabs(int64_t(dev.MOV_GetXPosition()) - int64_t(kXHome)) < tolerance ? 1 : 0;
}

int CHoming::GetCurYPosition()
{
    if (!m_state.homed) return 0;
    const float scale = m_context.Param().fYFeedScale;
    // A scale of 0 (a block not set up) has no feed units to give.
    if (!(scale > 0)) return 0;
    return int((int64_t(m_context.Dev().MOV_GetYPosition()) - kYZero) / double(scale));
}
