// The print move's parking and returns: the carriage parked, sent home and off home, the UV lamps and their
// windows, the curing runs, the job's end move and the operator's position change.
#include "jobdriver/internal/printmove.h"

#include "common/units.h"
#include "jobdriver/internal/axis_wait.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/internal/print_move_steps.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Parks the carriage with a relative move of target minus the current X. It waits out any running
// X move and half a second first. It then polls until X passes the target in the direction of
// travel, the axis reports stopped, or 1000 polls in a row read the same X. For example, from 100
// to target 40 the distance is -60, and the wait ends once X is 40 or less.
int CPrintMove::ParkCarriage(int target)
{
    const BrindleApi& dev = Dev();
    WaitXStopped();
    Sleep(500);
    const int from = XPosition();
    const int distance = target - from;
    dev.MOV_MoveX(1, 1, distance, 0);
    int last = from;
    int x = from;
    int unchanged = 0;
    // Until the carriage reaches the target or stands, or a thousand polls saw it at the same place; no stop asked.
    (void)KeWaitAxis(
        KeWaitRule{GetTickCount64(), kKeNoTimeout, 1, KeStepOrder::BeforeAbort}, [] { return false; }, [] {},
        [&] {
            int direction = 0;
            x = XPosition();
            if (distance >= 0 ? x >= target : x <= target) return KeWaitEnd::Done;
            return dev.MOV_XIsMoving(&direction) ? KeWaitEnd::Wait : KeWaitEnd::Done;
        },
        [&] {
            // The counter restarts at zero on any change of X, so only a carriage standing still
            // ends the wait this way, even while the driver still reports it moving.
            unchanged = x == last ? unchanged + 1 : 0;
            last = x;
            return unchanged >= 1000;
        });
    // The stop is issued however the wait ended, so a stalled or overshooting move is not left
    // running.
    dev.MOV_StopXMove(1);
    // The requested distance is returned, not the distance actually travelled.
    return distance;
}

// Both the move's own count and the module state's copy are cleared, so the two stay equal.
void CPrintMove::ClearCleanDue()
{
    m_cleanDue = 0;
    m_context.Module().cleanDue = 0;
}

int CPrintMove::ReturnHome()
{
    const BrindleApi& dev = Dev();
    int direction = 0;
    if (dev.MOV_XIsMoving(&direction)) dev.MOV_StopXMove(1);
    WaitXStopped();
    const int x = XPosition();
    // Moves only when farther than a quarter of fXDpi from home. At 720 dpi that is 180 dots, so
    // 150 dots off stays put, yet m_away is still cleared and 1 returned.
    if (std::abs(print_move::kHome - x) > int(m_context.Param().fXDpi / 4)) {
        dev.MOV_MoveX(1, 1, print_move::kHome - x, 0);
        WaitXStopped();
    }
    m_away = 0;
    return 1;
}

int CPrintMove::LeaveHome()
{
    const BrindleApi& dev = Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    WaitXStopped();
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    dev.IMG_SetPrintState(0, 3);
    m_away = 1;
    const int x = XPosition();
    // Moves toward the print start only if the carriage is still within the jog distance of home.
    // The return value is the start position either way.
    if (std::abs(print_move::kHome - x) < int(p.nXJogDots)) dev.MOV_MoveX(0, 1, x - (m_xStart + m_margin), 0);
    return m_xStart + m_margin;
}

int CPrintMove::IsNearHome()
{
    // Near home means within one fXDpi of dots of it.
    return std::abs(print_move::kHome - XPosition()) < int(m_context.Param().fXDpi) ? 1 : 0;
}

void CPrintMove::EnableUvLamps(int on)
{
    std::lock_guard lock(m_lampLock);
    // A lamp counts as enabled only when its window has different start and end. SetUvLampWindows
    // leaves an unselected lamp at 0,0, so it stays off. Run mode 1 forces both off.
    const bool lamp1 = m_lamp[0][0] != m_lamp[0][1];
    const bool lamp2 = m_lamp[1][0] != m_lamp[1][1];
    if (on && m_runMode != 1)
        Dev().UV_SetLampDoor(lamp1, lamp2, 1);
    else
        Dev().UV_SetLampDoor(0, 0, 0);
}

void CPrintMove::SetUvLampWindows(int direction, int a, int b)
{
    std::lock_guard lock(m_lampLock);
    const tag_PRINT_PARAM& p = m_context.Param();
    // Bits 1 and 4 pick lamps 1 and 2 when direction is nonzero, bits 2 and 8 when it is zero. For
    // example, direction 1 with a=1000, b=200, o=50, l1=30 and ext=20 gives lamp 1 the window 1000
    // to 170.
    const int selection = m_ownSelection ? m_lampSelection : int(print_opt::UvLampSelection(p.dwPrintOptions));
    const int o = m_maxXOffset;
    const int l1 = p.nUvLamp1Offset;
    const int l2 = p.nUvLamp2Offset;
    const int ext = p.nUvWindowExt;
    int w[2][2] = {};
    if (direction != 0) {
        if (selection & 1) w[0][0] = a + o - l1 - ext, w[0][1] = b - l1;
        if (selection & 4) w[1][0] = a + l2 + o - ext, w[1][1] = b + l2;
    } else {
        if (selection & 2) w[0][0] = b + o - l1, w[0][1] = a + ext - l1;
        if (selection & 8) w[1][0] = b + l2 + o, w[1][1] = a + l2 + ext;
    }
    std::memcpy(m_lamp, w, sizeof w);
    const BrindleApi& dev = Dev();
    // The door is closed before the ranges change, so EnableUvLamps must be called again to reopen
    // it.
    dev.UV_SetLampDoor(0, 0, 0);
    dev.UV_SetLamp1WorkRange(uint32_t(w[0][0]), uint32_t(w[0][1]));
    dev.UV_SetLamp2WorkRange(uint32_t(w[1][0]), uint32_t(w[1][1]));
}

void CPrintMove::UvCureRun(int passes, int distance, int* stop)
{
    const tag_PRINT_PARAM& p = m_context.Param();
    // Nothing happens, and m_uvCureDone stays unset, when no lamp is selected or run mode is 1.
    if (print_opt::UvLampSelection(p.dwPrintOptions) == 0 || m_runMode == 1) return;
    const BrindleApi& dev = Dev();
    WaitXStopped();
    EnableUvLamps(1);
    int x = XPosition();
    int runs = passes;
    if (passes > 0 && x < m_oppositeLimit) ++runs;
    // With no passes given, runs cover the distance in whole steps. For example, distance 250 with
    // step -100 gives (250+99)/100 = 3.
    if (passes == 0 && m_lastStep != 0) runs = (distance + std::abs(m_lastStep) - 1) / std::abs(m_lastStep);
    runs = std::min(runs, 64);
    for (int r = 0; r < runs && !KeAborted(stop); ++r) {
        if (distance > 0) {
            (void)MoveYStep(m_lastStep, 0, stop);
            m_curingFeed += m_lastStep;
        }
        x = XPosition();
        // Across the lamp window to the far side from where the carriage stands.
        const bool forward = x < (m_xStart + m_oppositeLimit) / 2;
        const int to = forward ? m_xStart + m_margin : m_oppositeLimit - m_margin;
        SetUvLampWindows(forward ? 1 : 0, forward ? m_oppositeLimit : m_xStart, forward ? m_xStart : m_oppositeLimit);
        EnableUvLamps(1);
        // Speed index 4 applies only when the fixed-direction option matches this run's direction.
        const int index = p.bFixedDirection && int(p.nFixedDirection) == int(forward) ? 4 : int(p.nSpeedLevel);
        dev.MOV_MoveX(forward ? 1 : 0, index, std::abs(to - x), 0);
        Sleep(20);
        WaitXStopped();
        Sleep(20);
    }
    // Set even when the run was stopped early, so EndJobMove does not cure again.
    m_uvCureDone = 1;
}

int CPrintMove::EndJobMove(int finished, int tailDistance, int* stop)
{
    const BrindleApi& dev = Dev();
    WaitXStopped();
    dev.IMG_SetPrintState(0, 3);
    Sleep(100);
    // The tail is cured only for a finished job away from home, without job flag bit 2, and not
    // yet cured.
    if (m_away && finished && !(m_jobFlags & 2u) && !m_uvCureDone) UvCureRun(0, tailDistance, stop);
    int x = XPosition();
    SetUvLampWindows(1, x, print_move::kHome);
    dev.MOV_MoveX(1, 1, print_move::kHome - x, 0);
    Sleep(200);
    for (;;) {
        int direction = 0;
        x = XPosition();
        if (x >= print_move::kHome) {
            dev.MOV_StopXMove(1);
            break;
        }
        if (!dev.MOV_XIsMoving(&direction)) break;
        Sleep(10);
    }
    // A second ReturnHome follows the first when the first does not bring the carriage within its
    // quarter-inch tolerance.
    if (!IsNearHome()) {
        ReturnHome();
        ReturnHome();
    }
    const tag_PRINT_PARAM& p = m_context.Param();
    if (IsNearHome() && p.fIdleFlashHz > 0)
        dev.IMG_SetFlashPrint(p.fIdleFlashHz, float(p.nFlashPeriod) / 1000.0f, float(p.nFlashOnTime) / 1000.0f, 3);
    EnableUvLamps(0);
    m_away = 0;
    // Returns the dots still left between X and home.
    return print_move::kHome - XPosition();
}

void CPrintMove::ChangePosition(int dx, int dy, int mode, float slope)
{
    const tag_PRINT_PARAM& p = m_context.Param();
    // The operator may have changed the per-pass limit since the job started.
    m_maxXShift.store(MmToDots(p.fMaxXShiftMm, p.fXDpi), std::memory_order_relaxed);
    // The X offset correction gathered from the feeds so far becomes part of the target.
    const int gathered = m_xOffsetCorrection.exchange(0, std::memory_order_relaxed);
    // fetch_add returns the old value, so the sum is added again. For example, a target of 100
    // with dx 5 and gathered -2 becomes 103. A nonzero mode makes the shift take the target at
    // once.
    const int target = m_xShiftTarget.fetch_add(dx + gathered, std::memory_order_relaxed) + dx + gathered;
    if (mode != 0) m_xShift.store(target, std::memory_order_relaxed);
    // The newest change's feed correction replaces one the feeds have not taken yet.
    m_yCorrection.store(dy, std::memory_order_relaxed);
    m_xShiftFactor.store(slope * p.fXDpi, std::memory_order_relaxed);
}

int CPrintMove::IsPositionAdjusting() const
{
    // Adjusting lasts while the shift trails its target or a feed correction is still pending.
    return m_xShift.load(std::memory_order_relaxed) != m_xShiftTarget.load(std::memory_order_relaxed) ||
           m_yCorrection.load(std::memory_order_relaxed) != 0;
}

void CPrintMove::RecordYStart()
{
    // Y must be at rest, plus 100 ms, before its position is recorded as the start.
    Dev().MOV_WaitUntilYStop();
    Sleep(100);
    m_yStart = int(Dev().MOV_GetYPosition());
}
