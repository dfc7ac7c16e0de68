// Ink: the idle flash and its burst pattern, the ink supply valves and circulation timer, the operator's manual
// purge key, the purge through the carriage's purge outputs, the ink push and the wipe by carriage strokes.
#include "jobdriver/machine/internal/ink.h"
#include "common/record_flags.h"
#include "jobdriver/internal/axis_wait.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/machine/internal/capping.h"
#include "jobdriver/machine/internal/headdrive.h"
#include "platform/kernel/clock.h"

#include <cmath>
#include <cstdlib>

void CInk::BurstCounts(float frequency, int onMs, int periodMs, int& on, int& off)
{
    on = int(frequency / 1000.0f * float(onMs));
    off = int(frequency / 1000.0f * float(periodMs));
    off = off < on ? 0 : off - on;
    if (!on) on = 1;
}

void CInk::EnableBurstFlash(int on, float frequency)
{
    if (!on) {
        m_context.Dev().IMG_SetFlashParam(15, 0);
        return;
    }
    int fire = 0, pause = 0;
    BurstCounts(frequency, m_context.Param().nFlashOnTime, m_context.Param().nFlashPeriod, fire, pause);
    m_context.Dev().IMG_SetFlashParam(fire, pause);
}

void CInk::SetFlashPrint(int on)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    if (!on) {
        dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
        return;
    }
    float f = p.fIdleFlashHz;
    if (f > float(p.nMaxFireHz)) f = float(p.nMaxFireHz);
    EnableBurstFlash(1, f);
    if (f > 0) m_headDrive.EnableDrvSet(0);
    dev.IMG_SetFlashPrint(f, float(p.nFlashPeriod) / 1000.0f, float(p.nFlashOnTime) / 1000.0f, 3);
}

int CInk::GetFlashPrintState()
{
    return m_context.Dev().IMG_GetPrintState(0) == 2 ? 1 : 0;
}

int CInk::GetPrintState()
{
    return m_context.Dev().IMG_GetPrintState(0) == 1 ? 1 : 0;
}

void CInk::EnableInkSupply(int on, unsigned channelMask)
{
    m_context.Dev().SYS_EnableSupply(on, channelMask);
}

void CInk::ResetInkCycleCtl()
{
    const tag_PRINT_PARAM& p = m_context.Param();
    m_context.Dev().SYS_SetInkCyclePump(128, int(p.fInkCycleTimeA * 1000), int(p.fInkCycleTimeB * 1000));
}

int CInk::QueryManualPurgePressed()
{
    if (!m_context.Dev().SYS_GetManualPurgeState()) return 0;
    Sleep(500);
    return m_context.Dev().SYS_GetManualPurgeState();
}

int CInk::GetInkTankState()
{
    return m_context.Dev().SYS_GetCapState() & 1;
}

int CInk::SetShoveInk(unsigned command, unsigned mask, int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    const unsigned shift =
        (m_context.Param().dwConfigOptions & config_opt::kHeightDetector) && !dev.SYS_IsSataMovCard() ? 1 : 0;
    mask <<= shift;
    dev.SYS_SetCarRevOutput(mask);
    if (command & 1) {
        dev.SYS_SetCarRevOutput(0);
        dev.SYS_SetPumpInk(0);
        return 1;
    }
    dev.SYS_SetPumpInk(1);
    // The purge time is read again each step: the operator may change it while the purge runs.
    (void)KeRunFor(
        abort, GetTickCount64(), [this] { return int64_t(m_context.Param().nPurgeTime); }, 100);
    dev.SYS_SetCarRevOutput(0);
    dev.SYS_SetPumpInk(0);
    return 1;
}

float CInk::HighFlashFrequency() const
{
    const tag_PRINT_PARAM& p = m_context.Param();
    return p.fHighFlashHz > float(p.nMaxFireHz) ? float(p.nMaxFireHz) : p.fHighFlashHz;
}

int CInk::FireHighFlash(int* abort, float frequency)
{
    const BrindleApi& dev = m_context.Dev();
    const uint64_t start = GetTickCount64();
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    dev.IMG_SetFlashPrint(frequency, 1.0f, 1.0f, 3);
    (void)KeRunFor(
        abort, start, [this] { return int64_t(m_context.Param().nFlashBeforePatternMs); }, 1, true);
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    return frequency > 0 ? 1 : 0;
}

namespace {

constexpr uint32_t kPurgeValves = 0xF0000;
constexpr uint32_t kPurgePump = 0x2000;
constexpr int kFixedPurgeMs = 1500;

} // namespace

int CInk::ShoveInk(int* abort, int atFarEnd)
{
    const BrindleApi& dev = m_context.Dev();
    tag_PRINT_PARAM& p = m_context.Param();
    dev.MOV_WaitUntilXStop();
    m_capping.CMH_SetDetectorPos(0);
    const int target = atFarEnd ? int(kXHome) + p.nXZeroOffset - int(p.nXJogDots) : int(kXHome) - p.nCapXOffset;
    Sleep(200);
    const int difference = int(dev.MOV_GetXPosition()) - target;
    if (difference > 10000) {
        dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
        dev.MOV_MoveX(0, 1, difference, 1);
        Sleep(100);
    }
    m_capping.CheckCarriagePosition(target, m_state.xTolerance, 0);
    dev.MOV_WaitUntilXStop();

    if (p.nAppType == 1) {
        dev.SYS_SetPumpInk(1);
        const bool ran = KeRunFor(
            abort, GetTickCount64(), [&] { return int64_t(p.nPurgeTime); }, 10);
        dev.SYS_SetPumpInk(0);
        return ran ? 1 : 0;
    }

    // Valves and pump through the output word. The purge time of this machine is a fixed 1,500 ms, and it is left
    // in the current parameter block, where every later purge of the cleanings takes it from.
    const uint32_t before = dev.SYS_GetOutputIO();
    dev.SYS_SetOutputIO(before | kPurgeValves | kPurgePump);
    p.nPurgeTime = kFixedPurgeMs;
    (void)KeRunFor(
        abort, GetTickCount64(), [] { return int64_t(kFixedPurgeMs); }, 10);
    dev.SYS_SetOutputIO((before | kPurgeValves) & ~kPurgePump);
    // The outputs go back as they were before the purge: the run-out, print-out and UV power outputs that homing
    // and a job set share this word and must survive it.
    dev.SYS_SetOutputIO(before);
    return 1;
}

int CInk::DoCleanShoveInkHead(int* abort, int returnBack)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    (void)m_context.EscapeToggled(); // a press before the wipe does not end it
    dev.MOV_WaitUntilXStop();
    const int x0 = int(dev.MOV_GetXPosition());
    const int cleanX = int(kXHome) - int(p.fCleanPosMm * p.fXDpi / 25.4f + 0.45f);
    int d = x0 - cleanX;
    const int stroke = int(p.fWipeStrokeMm * p.fXDpi / 25.4f + 0.45f);
    int direction = 0;
    // Far from home of the clean position, the strokes start half a stroke the other way.
    if (d < 0 && -d > stroke / 2) {
        d += stroke;
        direction = 1;
    }
    dev.MOV_MoveX(0, 1, d, 1);
    Sleep(100);
    if (!m_capping.CheckCarriagePosition(x0 - d, m_state.xTolerance, 0)) return 0;

    dev.SYS_SetCleaner(1);
    for (int i = 0; i < 2 * m_context.Param().nWipeCount; ++i) {
        dev.MOV_MoveX(direction, 0, stroke, 1);
        Sleep(10);
        direction ^= 1;
        if (KeAborted(abort) || m_context.EscapeToggled()) break;
        Sleep(200);
    }
    dev.SYS_SetCleaner(0);
    Sleep(100);
    return returnBack ? m_capping.CheckCarriagePosition(x0, m_state.xTolerance, 0) : 1;
}
