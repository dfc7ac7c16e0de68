// Head cleaning. CleanHead is the cleaning the system uses (the operator's clean command and the print
// thread's periodic clean); the other sequences are complete cleanings for particular kinds of station. They are
// built from a purge (the ink pump on for the purge time), a settle wait, a wipe (the wiper on while the carriage
// or the table strokes over it) and the high flash into the station; the clean option bits choose among them.
#include "jobdriver/machine/internal/cleaning.h"
#include "common/record_flags.h"
#include "jobdriver/internal/axis_wait.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/machine/internal/capping.h"
#include "jobdriver/machine/internal/homing.h"
#include "jobdriver/machine/internal/ink.h"
#include "jobdriver/machine/internal/media.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kYNear = 200;             // feed units: a Y this close to its target is not moved
constexpr int kSettleCapMs = 10000;     // longest settle wait after a purge
constexpr int kPumpOnlyLimitMs = 15000; // purge times from here on are not waited for by the lifted purge

// Feed units of mm millimetres: 48 a dot row.
int YUnits(float mm, float yDpi)
{
    return 48 * int(mm * yDpi / 25.4f + 0.45f);
}

// Waits every 1 ms for the feed to stand; false when the abort flag stopped it.
bool WaitFeedOrStop(const BrindleApi& dev, int* abort)
{
    return KeWaitAxis(
               KeWaitRule{GetTickCount64(), kKeNoTimeout, 1, KeStepOrder::BeforeAbort},
               [&] { return KeAborted(abort); }, [&] { dev.MOV_StopYMove(1); },
               [&] { return dev.MOV_YIsMoving(nullptr, nullptr) ? KeWaitEnd::Wait : KeWaitEnd::Done; }) ==
           KeWaitEnd::Done;
}

// Waits ms in steps of step ms; false when the abort flag ended it.
bool WaitOrAbort(int* abort, uint64_t ms, uint32_t step)
{
    return KePauseOrAbort(
        abort, [ms] { return int64_t(ms); }, step);
}

} // namespace

int CCleaning::CleanX() const
{
    const tag_PRINT_PARAM& p = m_context.Param();
    return int(kXHome) - int(p.fCleanPosMm * p.fXDpi / 25.4f + 0.45f);
}

bool CCleaning::WaitXYOrStop(int* abort)
{
    return KeWaitAxesOrStop(m_context.Dev(), abort, 1);
}

bool CCleaning::PurgeFor(int* abort, int pollMs)
{
    const BrindleApi& dev = m_context.Dev();
    dev.SYS_SetPumpInk(1);
    const bool ran = KeRunFor(
        abort, GetTickCount64(), [this] { return int64_t(m_context.Param().nPurgeTime); }, uint32_t(pollMs));
    dev.SYS_SetPumpInk(0);
    return ran;
}

int CCleaning::PurgeAtYZero(int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    const int y = m_homing.GetCurYPosition();
    if (std::abs(y) > kYNear) {
        dev.MOV_MoveY(1, 1, y, 0, 1);
        if (!WaitFeedOrStop(dev, abort)) return 0;
        if (!m_media.CheckYAxisPos(0, abort)) return 0;
    }
    if (!PurgeFor(abort, 10)) return 0;
    Sleep(100);
    const int settleMs = std::clamp(int(m_context.Param().fPurgeSettleS * 1000), 0, kSettleCapMs);
    return WaitOrAbort(abort, uint64_t(settleMs), 10) ? 1 : 0;
}

int CCleaning::LowerToWipeHeight(int* abort)
{
    const tag_PRINT_PARAM& p = m_context.Param();
    bool aborted = false;
    const int target = int((p.fRefHeightMm - p.fWipeDepthMm) / m_state.heightScale) + kHeightZero;
    if (m_capping.CarMoveTo(target, abort, aborted) && !aborted) return 1;
    // Heads left part of the way down must not stay there: they go back to the top whatever the flag says.
    (void)m_capping.CMH_CarVHBackZero(nullptr, 1);
    return 0;
}

int CCleaning::CleanHead(int* abort, int, unsigned headGroupMask)
{
    const KeResult<KeCleanResult> result = [&]() -> KeResult<KeCleanResult> {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        dev.UV_SetLampDoor(0, 0, 0);
        m_ink.SetFlashPrint(0);
        if (p.nAppType == 1) {
            const int y = m_homing.GetCurYPosition();
            const int wipe = CleanHead_Veska(abort, headGroupMask);
            if (m_capping.CMH_CarVHMovDest(nullptr, 0)) {
                m_state.capped = 0;
                if (!m_media.CheckYAxisPos(y, abort)) return {KeCleanResult::RowNotRestored};
            }
            return {KeCleanResult::WipeCleaning, wipe};
        }
        // During a job the pass motion has already chosen the clean side; the move there keeps the print speed.
        const int speedIndex = m_context.Module().cleanDue ? int(p.nSpeedLevel) : 0;
        if (!m_capping.CheckCarriagePosition(CleanX(), m_state.xTolerance, speedIndex))
            return {KeCleanResult::StationNotReached};
        if (KeAborted(abort)) return {KeCleanResult::Stopped};
        // A flash that did not fire does not fail the cleaning: the heads were still brought to the station.
        (void)HighFlashJet(abort, 1);
        return {KeAborted(abort) ? KeCleanResult::Stopped : KeCleanResult::Done};
    }();
    return KeCallerCode(result);
}

int CCleaning::HighFlashJet(int* abort, int checkHome)
{
    const tag_PRINT_PARAM& p = m_context.Param();
    if (checkHome && m_homing.CheckHomePosition(1, 0) != 1) return 0;
    const float f = m_ink.HighFlashFrequency();
    m_ink.EnableBurstFlash(0, f);
    if (!m_context.Module().headVoltageOk) return 0;
    if (p.bCapCheckAfterClean && !m_capping.CMH_CarVHMovDest(nullptr, 1)) return 0;
    const int flashed = m_ink.FireHighFlash(abort, f);
    const int back = p.bCapCheckAfterClean ? m_capping.CMH_CarVHMovDest(nullptr, 0) : 1;
    return back && flashed ? 1 : 0;
}

int CCleaning::CleanHead_Veska(int* abort, unsigned)
{
    const KeWipeCleanResult result = [&] {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        const int y0 = m_homing.GetCurYPosition();
        const int x0 = XPos(m_context.Dev());
        (void)m_context.EscapeToggled(); // a press before the wipe does not end it
        if (!m_capping.CheckCappingHeightIsSafe() && !m_capping.CMH_CarVHBackZero(abort, 1))
            return KeWipeCleanResult::HeightUnsafe;

        const int capX = int(kXHome) - p.nCapXOffset;
        const int near = int(p.fXDpi / 10);
        if (std::abs(x0 - capX) > near) {
            dev.MOV_MoveX(0, 1, x0 - capX, 0);
            dev.MOV_MoveY(1, 1, y0, 0, 1);
            if (!WaitXYOrStop(abort)) return KeWipeCleanResult::MoveStopped;
            if (!m_capping.CheckCarriagePosition(capX, near, 0)) return KeWipeCleanResult::StationNotReached;
        }
        if (!LowerToWipeHeight(abort)) return KeWipeCleanResult::WipeHeightNotReached;
        if ((p.dwCleanOptions & clean_opt::kPurge) && !PurgeAtYZero(abort)) return KeWipeCleanResult::PurgeFailed;

        const int cleanY = YUnits(p.fCleanPosMm, p.fYDpi);
        const int y = m_homing.GetCurYPosition();
        if (std::abs(y - cleanY) > kYNear) {
            dev.MOV_MoveY(1, 1, y - cleanY, 0, 1);
            if (!WaitFeedOrStop(dev, abort)) return KeWipeCleanResult::RowMoveStopped;
            if (!m_media.CheckYAxisPos(cleanY, abort)) return KeWipeCleanResult::RowNotReached;
        }

        dev.SYS_SetCleaner(1);
        const int stroke = YUnits(p.fWipeStrokeMm, p.fYDpi);
        for (int i = 0; i < 2 * m_context.Param().nWipeCount; ++i) { // the count may change while the wipe runs
            dev.MOV_MoveY(i & 1 ? 1 : 0, 0, stroke, 1, 1);
            Sleep(10);
            if (KeAborted(abort) || m_context.EscapeToggled()) break;
        }
        dev.SYS_SetCleaner(0);

        if (p.nFlashBeforePatternMs != 0) {
            dev.MOV_MoveY(1, 1, m_homing.GetCurYPosition(), 0, 1);
            if (!WaitXYOrStop(abort)) return KeWipeCleanResult::MoveStopped;
            (void)m_homing.BackYZeroPos();
            (void)HighFlashJet(abort, 1);
        }
        Sleep(100);
        return KeWipeCleanResult::Done;
    }();
    return KeCallerCode(result);
}

int CCleaning::CleanHead_Capping(int* abort, int, unsigned)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    dev.MOV_WaitUntilYStop();
    const int y0 = m_homing.GetCurYPosition();
    const int cleanY = YUnits(p.fCleanPosMm, p.fYDpi);
    const bool wasFlashing = m_ink.GetFlashPrintState() != 0;
    if (wasFlashing) m_ink.SetFlashPrint(0);

    m_capping.CMH_SetDetectorPos(0);
    dev.MOV_MoveY(0, 3, cleanY - y0, 0, 1);
    if (!m_media.CheckYAxisPos(cleanY, abort)) return 0;
    const int capX = int(kXHome) - p.nCapXOffset;
    dev.MOV_WaitUntilXStop();
    dev.MOV_MoveX(0, 1, XPos(m_context.Dev()) - capX, 1);
    if (!m_capping.CheckCarriagePosition(capX, int(p.fXDpi / 25), 0)) return 0;

    if (p.dwCleanOptions & clean_opt::kWipeStrokes) (void)m_ink.DoCleanShoveInkHead(abort, 0);
    if ((p.dwCleanOptions & clean_opt::kFlashAfter) && p.nFlashBeforePatternMs != 0) (void)HighFlashJet(abort, 1);
    if (m_media.CheckYAxisPos(y0, abort) && wasFlashing) m_ink.SetFlashPrint(1);
    return 1;
}

int CCleaning::CleanHead_Gastrel(int* abort, int, unsigned)
{
    const KeLiftCleanResult result = [&] {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        if (m_ink.GetFlashPrintState()) m_ink.SetFlashPrint(0);
        const int cleanX = CleanX();
        dev.MOV_WaitUntilXStop();
        dev.MOV_MoveX(0, 1, XPos(m_context.Dev()) - cleanX, 1);
        dev.MOV_WaitUntilXStop();
        if (!m_capping.CheckCarriagePosition(cleanX, m_state.xTolerance, 0))
            return KeLiftCleanResult::StationNotReached;

        dev.SYS_SetCleaner(0);
        const int h0 = int(dev.MCA_GetCarVmPos());
        // The wipe count is the lift here: tenths of a millimetre above zero.
        bool aborted = false;
        if (!m_capping.CarMoveTo(int(float(kHeightZero) - float(p.nWipeCount) / 10.0f / m_state.heightScale), abort,
                                 aborted)) {
            (void)m_capping.CMH_CarVHBackZero(nullptr, 1);
            return KeLiftCleanResult::LiftFailed;
        }
        dev.MCA_SetMHDetectorPos(1);
        dev.SYS_SetPumpInk(1);
        if (p.nPurgeTime < kPumpOnlyLimitMs) (void)WaitOrAbort(abort, uint64_t(std::max(0, int(p.nPurgeTime))), 10);
        dev.SYS_SetPumpInk(0);
        Sleep(2000);
        dev.MCA_SetMHDetectorPos(0);

        dev.SYS_SetCleaner(1);
        Sleep(3000);
        dev.SYS_SetCleaner(0);
        if ((p.dwCleanOptions & clean_opt::kFlashAfter) && p.nFlashBeforePatternMs != 0) (void)HighFlashJet(abort, 1);
        return m_capping.CMH_CarMoveTo(h0, abort) ? KeLiftCleanResult::Done : KeLiftCleanResult::HeightNotRestored;
    }();
    return KeCallerCode(result);
}

int CCleaning::CleanHead_STD_WIPE(int* abort, unsigned)
{
    const KeWipeCleanResult result = [&] {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        (void)m_context.EscapeToggled();
        if (!m_capping.CheckCappingHeightIsSafe() && !m_capping.CMH_CarVHMovDest(abort, 0))
            return KeWipeCleanResult::HeightUnsafe;
        const int cleanX = CleanX();
        const int near = int(p.fXDpi / 10);
        const int d = XPos(m_context.Dev()) - cleanX;
        if (std::abs(d) > near) {
            dev.MOV_MoveX(0, 1, d, 0);
            if (!WaitXYOrStop(abort)) return KeWipeCleanResult::MoveStopped;
            if (!m_capping.CheckCarriagePosition(cleanX, near, 0)) return KeWipeCleanResult::StationNotReached;
        }
        if (!LowerToWipeHeight(abort)) return KeWipeCleanResult::WipeHeightNotReached;
        if ((p.dwCleanOptions & clean_opt::kPurge) && !PurgeAtYZero(abort)) return KeWipeCleanResult::PurgeFailed;

        // The wiper runs by itself: one second, then the wipe count plus one seconds more.
        dev.SYS_SetCleaner(1);
        Sleep(1000);
        for (int i = 0; i < m_context.Param().nWipeCount + 1; ++i) {
            if (KeAborted(abort) || m_context.EscapeToggled()) break;
            Sleep(1000);
        }
        dev.SYS_SetCleaner(0);
        Sleep(100);
        (void)HighFlashJet(abort, 1);
        return m_capping.CMH_CarVHMovDest(abort, 0) ? KeWipeCleanResult::Done : KeWipeCleanResult::HeadsNotRaised;
    }();
    return KeCallerCode(result);
}

int CCleaning::CleanHead_VeskaTcm(int* abort, unsigned)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    (void)m_context.EscapeToggled();
    if (!m_capping.CheckCappingHeightIsSafe() && (!m_capping.CMH_CarVHBackZero(nullptr, 1) || KeAborted(abort)))
        return 0;

    // This station's offset is taken in millimetres.
    const int stationX = int(kXHome) - int(float(p.nCapXOffset) * p.fXDpi / 25.4f + 0.45f);
    if (!dev.MOV_MoveX(1, 1, stationX - XPos(m_context.Dev()), 0)) return 0;
    Sleep(100);
    // An abort stops the carriage where it is: no correction towards the station follows it.
    if (!KeWaitMoveEnd(
            abort, 200, [&] { return dev.MOV_XIsMoving(nullptr) != 0; }, [&] { dev.MOV_StopXMove(0); }))
        return 0;
    if (!m_capping.CheckCarriagePosition(stationX, m_state.xTolerance, 0) || KeAborted(abort)) return 0;

    bool aborted = false;
    if (!m_capping.CarMoveTo(int((p.fRefHeightMm - p.fCappingDepthMm) / m_state.heightScale) + kHeightZero, abort,
                             aborted)) {
        (void)m_capping.CMH_CarVHBackZero(nullptr, 1);
        return 0;
    }
    if (aborted || KeAborted(abort)) return 0;
    (void)PurgeFor(abort, 100);
    if (!m_capping.CMH_CarVHBackZero(nullptr, 1) || KeAborted(abort)) return 0;

    dev.SYS_SetCleaner(1);
    (void)WaitOrAbort(abort, uint64_t(std::max(int(p.fPurgeSettleS * 1000), 1000)), 100);
    const int cleanX = CleanX();
    const int stroke = int(p.fWipeStrokeMm * p.fXDpi / 25.4f + 0.45f);
    int start = cleanX;
    int direction = 0;
    if (stationX < cleanX - stroke) {
        start = cleanX - stroke;
        direction = 1;
    }
    if (KeAborted(abort)) {
        dev.SYS_SetCleaner(0); // the wiper is not left running
        return 0;
    }
    if (m_capping.CheckCarriagePosition(start, m_state.xTolerance, 0)) {
        for (int i = 0; i < 2 * m_context.Param().nWipeCount; ++i) {
            dev.MOV_MoveX(direction, 0, stroke, 1);
            Sleep(10);
            direction ^= 1;
            if (KeAborted(abort) || m_context.EscapeToggled()) break;
        }
    }
    dev.SYS_SetCleaner(0);
    Sleep(100);
    if (!m_capping.CheckCarriagePosition(int(kXHome), m_state.xTolerance, 0) || !m_capping.CMH_CarVHMovDest(nullptr, 0))
        return 0;
    if ((p.dwCleanOptions & clean_opt::kFlashAfter) && p.nFlashBeforePatternMs != 0) (void)HighFlashJet(abort, 1);
    return 1;
}

int CCleaning::CleanHead_YorselPondrel(int* abort)
{
    const KeKeyPurgeResult result = [&] {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        dev.SYS_SetYorselCapStatck(0, 0, 1);
        if (!m_capping.CheckCappingHeightIsSafe()) {
            if (!m_capping.CMH_CarVHMovDest(abort, 0)) return KeKeyPurgeResult::HeadsNotRaised;
            dev.SYS_SetYorselCapStatck(0, 0, 3);
            if (!m_capping.CheckCappingHeightIsSafe()) return KeKeyPurgeResult::HeightStillUnsafe;
        }
        dev.SYS_SetYorselCapStatck(0, 0, 3);
        const int cleanX = CleanX();
        const int near = int(p.fXDpi / 10);
        const int d = XPos(m_context.Dev()) - cleanX;
        if (std::abs(d) > near) {
            dev.MOV_MoveX(0, 1, d, 0);
            if (!WaitXYOrStop(abort)) return KeKeyPurgeResult::MoveStopped;
        }
        if (!m_capping.CheckCarriagePosition(cleanX, near, 0)) return KeKeyPurgeResult::StationNotReached;
        if (!LowerToWipeHeight(abort)) return KeKeyPurgeResult::MoveStopped;
        dev.SYS_SetYorselCapStatck(1, 0, 3);
        Sleep(500);
        dev.SYS_SetPumpInk(1);
        Sleep(100);

        // The caller's flag is only read: a stop seen here is noted locally, so the caller still sees its own stop
        // after this returns, and the moves below that must finish run without it.
        bool stopped = false;
        auto stop = [&] { return stopped = stopped || KeAborted(abort); };
        // The purge runs until the operator holds the manual Y-start key (two reads in a row).
        int held = 0;
        while (!stop()) {
            held = dev.SYS_GetManualYStart() ? held + 1 : 0;
            if (held >= 2) break;
            Sleep(10);
        }
        (void)WaitOrAbort(abort, uint64_t(std::max(0, int(p.fPurgeSettleS * 1000))), 10);
        (void)stop();
        dev.SYS_SetPumpInk(0);

        if (abort && !stopped) {
            dev.SYS_SetYorselCapStatck(1, 1, 3);
            Sleep(3000);
            dev.SYS_SetYorselCapStatck(0, 1, 1);
            while (!dev.SYS_GetCapState() && !stop())
                Sleep(100);
        }
        if (stopped) (void)m_capping.CMH_CarVHBackZero(nullptr, 1);
        if (!m_capping.CMH_CarVHMovDest(stopped ? nullptr : abort, 0)) return KeKeyPurgeResult::CapHeightNotReached;
        Sleep(100);
        dev.SYS_SetYorselCapStatck(0, 0, 3);
        Sleep(1000);
        m_ink.SetFlashPrint(1);
        return KeKeyPurgeResult::Done;
    }();
    return KeCallerCode(result);
}
