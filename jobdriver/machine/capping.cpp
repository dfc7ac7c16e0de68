// Capping and the carriage height on the machine context (see capping.h).
#include "jobdriver/machine/internal/capping.h"
#include "common/record_flags.h"
#include "jobdriver/internal/axis_wait.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/machine/internal/homing.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// State bits of the carriage-height axis as Lmt() returns them: kMoving while a move runs, any
// kTop bit at the top, kDetector when the height detector reads.
constexpr uint32_t kMoving = 0x400;
constexpr uint32_t kTop = 0xA0;
constexpr uint32_t kDetector = 0x40;
// Wait limits in milliseconds: a CarMoveTo or CMH_CarMove move, the Orbisk height move, each
// lifter phase of LifterCapping and each scraper stroke.
constexpr uint64_t kMoveToTimeoutMs = 98000;
constexpr uint64_t kOrbiskTimeoutMs = 60000;
constexpr uint64_t kLifterTimeoutMs = 30000;
constexpr uint64_t kScrapTimeoutMs = 5000;
// The heads' run up against their top stop.
constexpr uint64_t kToTopStopTimeoutMs = 300000;
// The carriage's move over the medium before a height detection.
constexpr uint64_t kOverMediaTimeoutMs = 60000;

// Speed argument of every MCA_CarVmMov here, truncated: 100 counts per mm at a speed of 2.5 gives
// 250.
int HeightSpeed(const tag_PRINT_PARAM& p)
{
    return int(p.fHeightCountsPerMm * p.fHeightSpeed);
}

// X counts of mm millimetres.
int MmToX(float mm, float dpi)
{
    // Rounds up from .55 rather than .5: 500 mm at 360 dpi is 7086.61 counts, plus 0.45 truncates
    // to 7087.
    return int(mm * dpi / 25.4f + 0.45f);
}

// A wait of the carriage-height axis for a sensor, polled every 100 ms at most polls times: the time-out falls where
// the last poll's pause ends.
template <class Step> KeWaitEnd WaitHeightSensor(const BrindleApi& dev, int* abort, int polls, Step&& step)
{
    // At 2000 polls the limit is 199999 ms; an abort or the time-out stops the carriage-height
    // axis with MCA_StopCarVmMov(0).
    return KeWaitAxis(
        KeWaitRule{GetTickCount64(), uint64_t(polls) * 100 - 1, 100, KeStepOrder::BeforeAbort},
        [&] { return KeAborted(abort); }, [&] { dev.MCA_StopCarVmMov(0); }, step);
}

} // namespace

uint32_t CCapping::Lmt() const
{
    return m_context.Dev().MCA_GetCarVmLmtState();
}

int CCapping::Height() const
{
    return int(m_context.Dev().MCA_GetCarVmPos());
}

int CCapping::XPos() const
{
    return int(m_context.Dev().MOV_GetXPosition());
}

// Debounces a state bit: true only when two reads both show one of bits; gap puts 1 ms between the
// reads.
bool CCapping::TwiceSet(uint32_t bits, bool gap) const
{
    if (!(Lmt() & bits)) return false;
    if (gap) Sleep(1);
    return (Lmt() & bits) != 0;
}

// ---- Small operations of the carriage-height axis

int CCapping::CheckCappingHeightIsSafe()
{
    const tag_PRINT_PARAM& p = m_context.Param();
    // Height in mm above zero: kHeightZero + 100 counts at 0.1 mm per count is 10 mm. With gap 2,
    // thickness 5 and reference 30 the heads are safe only at or below 30 - 5 - 1 = 24 mm; the ref
    // + 2 bound is the tighter one only when max(g, t) + min(g, t) / 2 is below -2.
    const float h = float(Height() - kHeightZero) * m_state.heightScale;
    const float g = p.fPrintGapMm, t = p.fMediaThicknessMm, ref = p.fRefHeightMm;
    const bool safe = h <= ref - std::max(g, t) - std::min(g, t) / 2 && h <= ref + 2;
    return safe ? 1 : 0;
}

int CCapping::CMH_CompareSpecHeight(int count)
{
    return Height() < count ? 1 : 0;
}

uint32_t CCapping::CMH_GetModuleState(unsigned& count)
{
    // count is written from the same height module; the state bits are read after it.
    count = unsigned(Height());
    return Lmt();
}

int CCapping::CMH_SetPosVal(int count)
{
    return m_context.Dev().MCA_SetCarVmPos(uint32_t(count));
}

int CCapping::CMH_SetDetectorPos(int on)
{
    // Without the height-detector option nothing is sent and the result is 1; while a job prints
    // the detector is always sent 0 whatever on asks.
    if (!(m_context.Param().dwConfigOptions & config_opt::kHeightDetector)) return 1;
    return m_context.Dev().MCA_SetMHDetectorPos(m_state.printing ? 0 : on);
}

// ---- Carriage-height moves

int CCapping::CarMoveTo(int target, int* abort, bool& aborted)
{
    // 1 when the target is reached, the move ends by itself or an abort stops it; 0 on the
    // time-out or when a stalled wait finds the axis moving again. An abort is told only through
    // aborted, so callers test both.
    aborted = false;
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    const bool doubled = p.dwMotionFlags & motion_flag::kHeightCountsDoubled;
    const bool toZero = target == kHeightZero;
    // A move to zero makes the axis believe it is far below the top, so the full travel upwards always reaches
    // the zero sensor, which sets the counter.
    if (toZero) dev.MCA_SetCarVmPos(uint32_t(kHeightZero + int((p.fHeightJogMm + 100) / m_state.heightScale)));
    const int speed = HeightSpeed(p);
    // A move to zero ignores the counts: it runs the jog travel in direction 1 with the zero reset
    // enabled, so the sensor, not the count, ends it.
    float distance = float(target - Height()) * m_state.heightScale;
    int direction = 0;
    if (toZero) {
        distance = p.fHeightJogMm;
        direction = 1;
        dev.MCA_EnableZeroResetEncVal(1);
    }
    int result = 1;
    // Under 0.1 mm nothing moves and the result is 1; the zero reset is turned off again on this
    // early return too.
    if (distance > -0.1f && distance < 0.1f) {
        if (toZero) dev.MCA_EnableZeroResetEncVal(0);
        return 1;
    }
    // Example: -3 mm at 100 counts per mm gives -300, sent as 300 counts with direction flipped
    // from 0 to 1.
    int n = int(distance * p.fHeightCountsPerMm);
    if (doubled) n *= 2;
    if (n < 0) {
        n = -n;
        direction = !direction;
    }
    // Only moves in direction 0, where the count rises, put the height detector out.
    if (direction == 0) dev.MCA_SetMHDetectorPos(1);
    dev.MCA_CarVmMov(direction, speed, n);
    const KeWaitRule rule{GetTickCount64(), kMoveToTimeoutMs};
    Sleep(100);
    bool topOnce = false;
    uint32_t state = 0;
    const KeWaitEnd end = KeWaitAxis(
        rule, [&] { return KeAborted(abort); }, [&] { dev.MCA_StopCarVmMov(0); },
        [&] {
            state = Lmt();
            // In direction 0 the wait ends once the count reaches or passes target, in direction 1
            // once it falls to it; a move to zero has no count test and ends on kTop in two
            // consecutive polls, since any poll without it resets topOnce.
            if (!toZero) {
                const int now = Height();
                if (direction == 0 ? now >= target : now <= target) return KeWaitEnd::Done;
            }
            if (direction == 1) {
                if (state & kTop) {
                    if (topOnce) return KeWaitEnd::Done;
                    topOnce = true;
                } else {
                    topOnce = false;
                }
            }
            return KeWaitEnd::Wait;
        },
        [&] { return !(state & kMoving); });
    aborted = end == KeWaitEnd::Aborted;
    // A stalled wait fails only if a fresh read shows the axis moving; a move that stopped on its
    // own short of target still returns 1.
    if (end == KeWaitEnd::TimedOut || (end == KeWaitEnd::Stalled && (Lmt() & kMoving))) result = 0;
    // Every end retracts the detector, stops the axis and turns off the zero reset, so none of
    // these carries into the next move.
    dev.MCA_SetMHDetectorPos(0);
    dev.MCA_StopCarVmMov(0);
    dev.MCA_EnableZeroResetEncVal(0);
    return result;
}

int CCapping::CMH_CarMoveTo(int target, int* abort, int)
{
    bool aborted = false;
    // This overload drops the abort report, so an aborted move also returns 1 here.
    return CarMoveTo(target, abort, aborted);
}

int CCapping::CMH_CarMoveTo(float mm, int* abort)
{
    // Relative move: -2 mm at 0.1 mm per count targets Height() - 20; the division truncates
    // toward zero, so 0.15 mm is 1 count.
    return CMH_CarMoveTo(Height() + int(mm / m_state.heightScale), abort);
}

int CCapping::CMH_CarVHBackZero(int* abort, int)
{
    // capped is cleared only when zero is reached without an abort; a failed or aborted raise
    // leaves it as it was.
    m_context.Dev().MCA_StopCarVmMov(1);
    bool aborted = false;
    if (!CarMoveTo(kHeightZero, abort, aborted) || aborted) return 0;
    m_state.capped = 0;
    return 1;
}

int CCapping::CMH_CarVHMovDest(int* abort, int flash)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    dev.MCA_SetMHDetectorPos(0);
    dev.MCA_EnableNegLimit(0);
    // Print height above zero: reference 30, gap 2, thickness 5 gives 23 mm, 230 counts at 0.1;
    // flash leaves the thickness out. The negative limit is off only for this move and comes back
    // whatever the result.
    const float mm = p.fRefHeightMm - p.fPrintGapMm - (flash ? 0.0f : p.fMediaThicknessMm);
    bool aborted = false;
    const int result = CarMoveTo(int(mm / m_state.heightScale) + kHeightZero, abort, aborted);
    dev.MCA_EnableNegLimit(1);
    if (!result || aborted) return 0;
    m_state.capped = 0;
    return 1;
}

int CCapping::CMH_CarVHMovDest_Orbisk(int* abort, int flash)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    // The opposite sign of CMH_CarVHMovDest: the same numbers give -23 mm, so target is
    // kHeightZero - 230. Within 0.2 mm of it the call returns 1 without moving.
    const float mm = p.fPrintGapMm + (flash ? 0.0f : p.fMediaThicknessMm) - p.fRefHeightMm;
    const int target = kHeightZero + int(mm / m_state.heightScale);
    if (std::fabs(float(Height() - target) * m_state.heightScale) <= 0.2f) return 1;
    const int speed = HeightSpeed(p);
    dev.MCA_SetMHDetectorPos(0);
    dev.MCA_EnableNegLimit(0);
    // The first command overshoots the remaining distance by 10% and goes in direction 1.
    int c = int(float(target - Height()) * m_state.heightScale * p.fHeightCountsPerMm * 1.1f);
    dev.MCA_CarVmMov(1, speed, c);
    bool topOnce = false;
    // A move that ended short is sent on the other way; the top reached twice ends the wait as a failure.
    const KeWaitEnd end = KeWaitAxis(
        KeWaitRule{GetTickCount64(), kOrbiskTimeoutMs}, [&] { return KeAborted(abort); },
        [&] { dev.MCA_StopCarVmMov(1); },
        [&] {
            const int now = Height();
            // Done when the count reaches target on the side of c's sign; only while c is negative
            // does a state bit seen in two polls in a row end the wait as Stalled.
            if (c > 0 ? now >= target : now <= target) {
                dev.MCA_StopCarVmMov(1);
                return KeWaitEnd::Done;
            }
            const uint32_t state = Lmt();
            if (c < 0) {
                if (state & 0x20) {
                    if (topOnce) return KeWaitEnd::Stalled;
                    topOnce = true;
                } else {
                    topOnce = false;
                }
            }
            if (!(state & kMoving)) {
                // The resent count is worked out as Height() - target, the opposite sign of the
                // first, with 1% overshoot, and goes in direction 0.
                c = int(float(Height() - target) * m_state.heightScale * p.fHeightCountsPerMm * 1.01f);
                dev.MCA_CarVmMov(0, speed, c);
            }
            return KeWaitEnd::Wait;
        });
    // An abort counts as success here; a stall or the time-out gives 0.
    const int result = end == KeWaitEnd::Done || end == KeWaitEnd::Aborted ? 1 : 0;
    dev.MCA_StopCarVmMov(0);
    dev.MCA_EnableNegLimit(1);
    return result;
}

int CCapping::CMH_CarMove(float mm, int wait, int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    const int n = int(mm * p.fHeightCountsPerMm);
    // A non-negative mm moves in direction 1, a negative one in direction 0, by the count's
    // absolute value.
    const int up = n >= 0 ? 1 : 0;
    // 0 both when the board refuses the move and when wait is 0, though the move then still runs.
    if (!dev.MCA_CarVmMov(up, HeightSpeed(p), std::abs(n)) || !wait) return 0;
    // Until the top (up) or the detector (down) reads, or the move ends; the abort and the time-out stop the axis.
    Sleep(100);
    const KeWaitEnd end = KeWaitAxis(
        KeWaitRule{GetTickCount64(), kMoveToTimeoutMs, 100}, [&] { return KeAborted(abort); },
        [&] { dev.MCA_StopCarVmMov(0); },
        [&] {
            if (up ? TwiceSet(kTop, false) : (Lmt() & kDetector) != 0) return KeWaitEnd::Done;
            // A move that ends without its sensor also counts as Done; only an abort or the
            // time-out give 0.
            return Lmt() & kMoving ? KeWaitEnd::Wait : KeWaitEnd::Done;
        });
    return end == KeWaitEnd::Done ? 1 : 0;
}

int CCapping::CMH_CarMoveToZeroNoLmt(int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    dev.MCA_EnableNegLimit(1);
    // A refused move also returns 1, as does every other end of this operation.
    if (!dev.MCA_CarVmMov(1, HeightSpeed(p), int(p.fHeightJogMm * p.fHeightCountsPerMm))) return 1;
    Sleep(10);
    // Each inner read takes 50 ms, so eleven unchanged reads, about 550 ms standing still, take
    // the carriage as at its top stop.
    int last = Height(), same = 0;
    // Each poll waits for the count to change: one that stands still for over ten reads means the carriage is
    // against its top stop, where the counter is set to zero. The move's end, the abort and the time-out end it.
    (void)KeWaitAxis(
        KeWaitRule{GetTickCount64(), kToTopStopTimeoutMs, 100, KeStepOrder::BeforeAbort},
        [&] { return KeAborted(abort); }, [&] { dev.MCA_StopCarVmMov(0); },
        [&] {
            for (;;) {
                Sleep(50);
                const int now = Height();
                if (now != last) {
                    last = now;
                    same = 0;
                    break;
                }
                if (++same > 10) {
                    dev.MCA_StopCarVmMov(0);
                    // Stopped first, then the count is set to kHeightZero.
                    dev.MCA_SetCarVmPos(kHeightZero);
                    return KeWaitEnd::Done;
                }
            }
            return Lmt() & kMoving ? KeWaitEnd::Wait : KeWaitEnd::Done;
        });
    dev.MCA_StopCarVmMov(0);
    return 1;
}

// Shared ending of an aborted or timed-out detection: X and the height axis stop and the detector
// retracts.
KeHeightDetectResult CCapping::DetectionStopped()
{
    const BrindleApi& dev = m_context.Dev();
    dev.MOV_StopXMove(0);
    dev.MCA_StopCarVmMov(0);
    dev.MCA_SetMHDetectorPos(0);
    return KeHeightDetectResult::Stopped;
}

KeHeightDetectResult CCapping::DescendToDetector(int* abort, int speed, int limit, bool slow)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    // The detector goes out and settles 500 ms before the descent, which runs the jog travel in
    // direction 0.
    dev.MCA_SetMHDetectorPos(1);
    Sleep(500);
    dev.MCA_CarVmMov(0, speed, int(p.fHeightJogMm * p.fHeightCountsPerMm));
    if (slow) Sleep(10);
    const KeWaitEnd end = WaitHeightSensor(dev, abort, limit, [&] {
        // With slow, the two detector reads are 1 ms apart and a clear kMoving is read again after
        // 1 ms before the descent counts as stalled.
        if (TwiceSet(kDetector, slow)) {
            dev.MCA_StopCarVmMov(1);
            return KeWaitEnd::Done;
        }
        if (!(Lmt() & kMoving)) {
            if (slow) Sleep(1);
            if (!slow || !(Lmt() & kMoving)) return KeWaitEnd::Stalled;
        }
        return KeWaitEnd::Wait;
    });
    if (end == KeWaitEnd::Aborted) return DetectionStopped();
    // An abort already retracted the detector in DetectionStopped; every other end retracts it
    // here. A stall returns before the 500 ms settle.
    dev.MCA_SetMHDetectorPos(0);
    if (end == KeWaitEnd::Stalled) return KeHeightDetectResult::DetectorNotReached;
    Sleep(500);
    if (end == KeWaitEnd::TimedOut) return KeHeightDetectResult::DetectorTimeout;
    // Only a detector reached in time stores its count in the printer information.
    m_context.Info().nHeightTrigger = Height();
    return KeHeightDetectResult::Done;
}

int CCapping::CMH_AutoDetected(int* abort, int mode)
{
    // The carriage first rises with the zero reset on: mode 1 by the jog travel, mode 0 by the
    // reference height.
    const KeHeightDetectResult result = [&]() -> KeHeightDetectResult {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        const int speed = HeightSpeed(p);
        auto aborted = [&] { return DetectionStopped(); };
        dev.MCA_EnableNegLimit(1);
        m_peers.SetFlashPrint(0);
        dev.MCA_EnableZeroResetEncVal(1);
        const int startCount = Height();
        dev.MCA_CarVmMov(1, speed, int((mode ? p.fHeightJogMm : p.fRefHeightMm) * p.fHeightCountsPerMm));
        Sleep(10);
        const KeWaitEnd end = WaitHeightSensor(dev, abort, 2000, [&] {
            if (TwiceSet(kTop, true)) {
                dev.MCA_StopCarVmMov(1);
                return KeWaitEnd::Done;
            }
            return Lmt() & kMoving ? KeWaitEnd::Wait : KeWaitEnd::Stalled;
        });
        dev.MCA_EnableZeroResetEncVal(0);
        if (end == KeWaitEnd::Aborted) return aborted();
        // A stall before the top fails only in mode 1; in mode 0 the detection goes on. Mode 1
        // also wants the count within 50 counts of zero afterwards, 5 mm at 0.1 mm per count.
        if (end == KeWaitEnd::Stalled && mode) return KeHeightDetectResult::TopNotReached;
        if (end == KeWaitEnd::TimedOut) return KeHeightDetectResult::TopTimeout;
        if (mode && std::abs(Height() - kHeightZero) > 50) return KeHeightDetectResult::NotAtZero;
        const int type = int(p.nMachineType);
        // Machine types other than 1 and 2 also check that the rise changed the count (unless it
        // began at zero) and left the heads safe, then take the carriage over the medium.
        if (type != 1 && type != 2) {
            if (Height() == startCount && startCount != kHeightZero) return KeHeightDetectResult::HeightUnchanged;
            if (!CheckCappingHeightIsSafe()) return KeHeightDetectResult::HeightUnsafe;
            const float dpi = p.fXDpi;
            // Start edge less the start X and a further 500 mm in X counts; at 360 dpi a 10 mm
            // start X is 142 counts and 500 mm is 7087. No lower than kXHome less the jog dots.
            int target = p.Media.nStartEdge - int(float(int(p.fStartX)) * dpi / 25.4f + 0.45f) - MmToX(500, dpi);
            const int farEnd = int(kXHome) - int(p.nXJogDots);
            if (target < farEnd) target = farEnd;
            // Relative move by XPos() - target, with MmToX(200, dpi), 2835 at 360 dpi, as the
            // speed argument.
            dev.MOV_MoveX(0, MmToX(200, dpi), XPos() - target, 1);
            // Until X reads stopped twice; the abort and the time-out stop the carriage and the detection.
            int still = 0;
            const KeWaitEnd over = KeWaitAxis(
                KeWaitRule{GetTickCount64(), kOverMediaTimeoutMs, 100}, [&] { return KeAborted(abort); },
                [&] { dev.MOV_StopXMove(0); },
                [&] {
                    // still counts polls in a row with X not moving; any poll with X moving starts
                    // the count again.
                    still = dev.MOV_XIsMoving(nullptr) ? 0 : still + 1;
                    return still < 2 ? KeWaitEnd::Wait : KeWaitEnd::Done;
                });
            if (over == KeWaitEnd::Aborted) return aborted();
            if (over == KeWaitEnd::TimedOut) {
                (void)DetectionStopped();
                return KeHeightDetectResult::OverMediaTimeout;
            }
        }
        // Every path that gets here descends to the detector with 1800 polls, 179999 ms, debounced
        // slowly.
        return DescendToDetector(abort, speed, 1800, true);
    }();
    // KeCallerCode turns the result into the caller's 0 or -1 .. -10.
    return KeCallerCode(result);
}

// ---- Sideways positioning

int CCapping::CheckCarriagePosition(int target, int tolerance, int speedIndex)
{
    const BrindleApi& dev = m_context.Dev();
    dev.MOV_WaitUntilXStop();
    Sleep(100);
    // A tolerance under 1 takes the machine's xTolerance, 180 counts unless changed.
    if (tolerance < 1) tolerance = m_state.xTolerance;
    const int64_t travel = int64_t(m_context.Param().nXJogDots);
    int64_t remaining = int64_t(XPos()) - target;
    int64_t command = remaining;
    // Each correction scales the next command by how far the last one really moved: remaining
    // 1000, command 1000, moved 800 leaves 200, a ratio of 1.25, so the next command is 250.
    for (int moves = 0; std::llabs(remaining) > tolerance;) {
        // Six moves that still leave it outside the tolerance: the carriage cannot be corrected.
        if (moves == 6 || std::llabs(command) > travel) return 0;
        dev.MOV_MoveX(0, speedIndex, int(command), 1);
        ++moves;
        Sleep(100);
        dev.MOV_WaitUntilXStop();
        Sleep(800);
        const int64_t now = int64_t(XPos()) - target;
        const int64_t moved = std::llabs(remaining - now);
        // No movement, or a ratio outside 0.1 to 5, gives up at once rather than scaling by it.
        if (moved == 0) return 0;
        const double ratio = std::fabs(double(command) / double(moved));
        if (ratio > 5 || ratio < 0.1) return 0;
        command = int64_t(ratio * double(now));
        remaining = now;
    }
    return 1;
}

// ---- Capping

int CCapping::DoPrintHeadCapping(int cap, int* abort)
{
    // Without the cap-by-height option nothing moves; capping needs the homed flag, uncapping does
    // not.
    if (!(m_context.Param().dwConfigOptions & config_opt::kCapByHeight)) return KeCallerCode(KeCapResult::NotByHeight);
    if (cap && !m_state.homed) return KeCallerCode(KeCapResult::NotHomed);
    return DoStdHeadCapping(cap, abort);
}

int CCapping::DoStdHeadCapping(int cap, int* abort)
{
    const KeCapResult result = [&] {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        const int capX = int(kXHome) - p.nCapXOffset;
        const bool table = p.nMachineType == 1;
        // Y distance taken as near enough for capping: 600 dpi gives 1440.
        const int yNear = int(p.fYDpi * 48 / 20);
        dev.SYS_SetYorselCapStatck(0, 0, 1);
        if (cap) {
            // Unsafe heads are raised to zero first and must test safe afterwards.
            if (!CheckCappingHeightIsSafe()) {
                if (!CMH_CarVHBackZero(abort, 1)) return KeCapResult::HeadsNotRaised;
                if (!CheckCappingHeightIsSafe()) return KeCapResult::HeightStillUnsafe;
            }
            dev.SYS_SetYorselCapStatck(0, 0, 3);
            // Table machines (type 1) send Y towards zero by its position without waiting; the
            // wait comes after the X correction, with BackYZeroPos if Y is still too far.
            if (table) {
                dev.SYS_EnableYLimitFun(1);
                const int y = m_homing.GetCurYPosition();
                if (std::abs(y) > yNear) dev.MOV_MoveY(1, 1, y, 0, 1);
            }
            const int d = XPos() - capX;
            // A coarse X move only beyond a tenth of the X dpi, 36 counts at 360 dpi;
            // CheckCarriagePosition then corrects within that same tolerance.
            if (std::abs(d) > int(p.fXDpi / 10)) {
                dev.MOV_MoveX(0, 1, d, 0);
                if (!KeWaitAxesOrStop(dev, abort, 0)) return KeCapResult::MoveStopped;
            }
            if (!CheckCarriagePosition(capX, int(p.fXDpi / 10), 0)) return KeCapResult::CapPositionNotReached;
            if (table) {
                dev.MOV_WaitUntilYStop();
                if (std::abs(m_homing.GetCurYPosition()) > yNear && !m_homing.BackYZeroPos())
                    return KeCapResult::RowNotReached;
            }
            bool aborted = false;
            // Capping depth below the reference height: reference 30, depth 35 gives -5 mm,
            // kHeightZero - 50 at 0.1 mm per count.
            const int target = int((p.fRefHeightMm - p.fCappingDepthMm) / m_state.heightScale) + kHeightZero;
            if (!CarMoveTo(target, abort, aborted) || aborted) {
                // An aborted descent stops where it is; a failed one takes the heads back up.
                if (!aborted) (void)CMH_CarVHBackZero(abort, 1);
                return KeCapResult::CapHeightNotReached;
            }
            // The cap status call with 1 first is made only after the descent succeeds.
            dev.SYS_SetYorselCapStatck(1, 0, 3);
        } else {
            // Uncapping raises to zero, then lowers to the print height with the thickness
            // included.
            if (!CMH_CarVHBackZero(abort, 1)) return KeCapResult::UncapRaiseFailed;
            if (!CMH_CarVHMovDest(abort, 0)) return KeCapResult::UncapHeightNotReached;
            dev.SYS_SetYorselCapStatck(0, 0, 3);
        }
        // capped changes only after every step succeeded; with the flash-while-capped option the
        // flash follows it.
        m_state.capped = cap ? 1 : 0;
        if (p.dwPrintOptions & print_opt::kFlashWhileCapped) m_peers.SetFlashPrint(cap);
        return KeCapResult::Done;
    }();
    return KeCallerCode(result);
}

int CCapping::LifterCapping(int cap, int* abort, bool gh)
{
    const KeLifterCapResult result = [&] {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        const int protectedX = int(kXHome) - p.nProtectedPos;
        // Taken before the lift, so the lift's time-out counts from the start of the call.
        const uint64_t t0 = GetTickCount64();
        auto stopLifter = [&] { dev.MOV_StopCappingMove(); };
        // Two reads 1 ms apart: gh needs both nonzero, otherwise bit 0 in both.
        auto up = [&] {
            const int first = dev.SYS_GetCapState();
            Sleep(1);
            const int second = dev.SYS_GetCapState();
            return gh ? first && second : (first & 1) && (second & 1);
        };
        if (!up()) {
            // The lift asks for the capping depth plus 100 mm.
            if (!dev.MOV_MoveCapLifter(p.fCappingDepthMm + 100, 0, 0)) return KeLifterCapResult::LiftRefused;
            Sleep(50);
            const KeWaitEnd lift = KeWaitAxis(
                KeWaitRule{t0, kLifterTimeoutMs, 0, KeStepOrder::BeforeAbort}, [&] { return KeAborted(abort); },
                stopLifter,
                [&] {
                    // The lifter's motion is read through MOV_YIsMoving; a stop before the lifter
                    // reads up ends as Stalled.
                    if (!dev.MOV_YIsMoving(nullptr, nullptr)) return KeWaitEnd::Stalled;
                    if (!up()) return KeWaitEnd::Wait;
                    dev.MOV_StopCappingMove();
                    if (gh) Sleep(500);
                    return KeWaitEnd::Done;
                });
            // A stalled lift is not an error: gh checks up() once more, other lifters go on as if
            // up.
            if (lift == KeWaitEnd::Aborted) return KeLifterCapResult::LiftStopped;
            if (lift == KeWaitEnd::TimedOut) return KeLifterCapResult::LiftTimedOut;
            if (gh && !up()) return KeLifterCapResult::NotUp;
        }
        if (cap) {
            dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
            const int d = XPos() - protectedX;
            // Off by more than a twentieth of the X dpi (18 counts at 360 dpi) the carriage first
            // moves to the protected X.
            if (std::abs(d) > int(p.fXDpi / 20)) dev.MOV_MoveX(0, 1, d, 1);
            if (!CheckCarriagePosition(protectedX, int(p.fXDpi / 20), 0)) return KeLifterCapResult::PositionNotReached;
            if (!dev.MOV_MoveCapLifter(p.fCappingDepthMm, 0, 1)) return KeLifterCapResult::CapRefused;
            const KeWaitEnd capping = KeWaitAxis(
                KeWaitRule{GetTickCount64(), kLifterTimeoutMs, 0, KeStepOrder::BeforeAbort},
                [&] { return KeAborted(abort); }, stopLifter,
                [&] {
                    // Stalled only when two reads 1 ms apart both show no motion; a stall ends the
                    // capping as done.
                    if (!dev.MOV_YIsMoving(nullptr, nullptr)) {
                        Sleep(1);
                        if (!dev.MOV_YIsMoving(nullptr, nullptr)) return KeWaitEnd::Stalled;
                    }
                    // Without gh, cap-state bit 1 in two reads stops the lifter; with gh only a
                    // stall, the abort or the time-out end the wait.
                    if (!gh && (dev.SYS_GetCapState() & 2)) {
                        Sleep(1);
                        if (dev.SYS_GetCapState() & 2) {
                            dev.MOV_StopCappingMove();
                            return KeWaitEnd::Done;
                        }
                    }
                    return KeWaitEnd::Wait;
                });
            if (capping == KeWaitEnd::Aborted) return KeLifterCapResult::CapStopped;
            if (capping == KeWaitEnd::TimedOut) return KeLifterCapResult::CapTimedOut;
        }
        // Reached by a stall or a success; the abort and the time-out return before it.
        m_state.capped = cap ? 1 : 0;
        return KeLifterCapResult::Done;
    }();
    return KeCallerCode(result);
}

int CCapping::DoScrapHead(int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    // A state bit counts only when two reads in a row show it.
    auto bit = [&](int b) {
        // A scraper state bit counts only when two reads in a row show it.
        if (!(dev.SYS_GetScrapState() >> b & 1)) return false;
        return (dev.SYS_GetScrapState() >> b & 1) != 0;
    };
    enum class Stroke { Done, Stopped, TimedOut };
    // Runs in direction until bit b, the abort flag or the time-out.
    auto stroke = [&](int direction, int b) {
        // The motor runs in direction; a stroke that reaches bit b stops it here.
        dev.SYS_SetScrapMotionRun(1, direction);
        const KeWaitEnd end = KeWaitAxis(
            KeWaitRule{GetTickCount64(), kScrapTimeoutMs, 10, KeStepOrder::BeforeAbort},
            [&] { return KeAborted(abort); }, [&] { dev.SYS_SetScrapMotionRun(0, direction); },
            [&] { return bit(b) ? KeWaitEnd::Done : KeWaitEnd::Wait; });
        if (end == KeWaitEnd::Done) dev.SYS_SetScrapMotionRun(0, direction);
        return end == KeWaitEnd::Aborted    ? Stroke::Stopped
               : end == KeWaitEnd::TimedOut ? Stroke::TimedOut
                                            : Stroke::Done;
    };
    const KeScrapeResult result = [&] {
        // A scraper not already at bit 0 is first driven in direction 0 until it is; there an
        // abort or a time-out ends the run.
        if (!bit(0)) {
            const Stroke r = stroke(0, 0);
            if (r == Stroke::Stopped) return KeScrapeResult::Stopped;
            if (r == Stroke::TimedOut) return KeScrapeResult::StartTimedOut;
        }
        // Once the scraper is at its start, an abort ends a stroke early and the run goes on to bring it back.
        dev.SYS_SetScrapDevicePos(1);
        Sleep(2000);
        // A time-out of either stroke returns its own code; the return stroke is then not made.
        if (stroke(1, 1) == Stroke::TimedOut) return KeScrapeResult::OutTimedOut;
        dev.SYS_SetScrapDevicePos(0);
        Sleep(2000);
        if (stroke(0, 0) == Stroke::TimedOut) return KeScrapeResult::BackTimedOut;
        return KeScrapeResult::Done;
    }();
    // KeCallerCode turns the result into the caller's code.
    return KeCallerCode(result);
}
