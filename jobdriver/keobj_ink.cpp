// CKeObj: the idle flash and its burst pattern, the ink supply valves and circulation timer, the operator's
// manual purge key and the purge through the carriage's purge outputs.
#include "jobdriver/device.h"
#include "jobdriver/keobj.h"
#include "jobdriver/module_state.h"
#include "platform/kernel/clock.h"

// Turns a frequency and millisecond times into pulse counts. on is the pulses in onMs, and off is
// the period's pulses minus on, or 0 if the period holds fewer. For example, 2000 Hz with onMs 5
// and periodMs 20 gives on 10 and off 30. With a frequency of 0, on is raised to 1 and off becomes
// 0.
void CKeObj::BurstCounts(float frequency, int onMs, int periodMs, int& on, int& off)
{
    on = int(frequency / 1000.0f * float(onMs));
    off = int(frequency / 1000.0f * float(periodMs));
    off = off < on ? 0 : off - on;
    if (!on) on = 1;
}

void CKeObj::EnableBurstFlash(int on, float frequency)
{
    if (!on) {
        KeDev().IMG_SetFlashParam(15, 0);
        return;
    }
    int fire = 0, pause = 0;
    BurstCounts(frequency, KeParam().nFlashOnTime, KeParam().nFlashPeriod, fire, pause);
    KeDev().IMG_SetFlashParam(fire, pause);
}

void CKeObj::SetFlashPrint(int on)
{
    const BrindleApi& dev = KeDev();
    const tag_PRINT_PARAM& p = KeParam();
    if (!on) {
        dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
        return;
    }
    float f = p.fIdleFlashHz;
    // The idle flash frequency is capped at nMaxFireHz before the burst counts are worked out.
    if (f > float(p.nMaxFireHz)) f = float(p.nMaxFireHz);
    EnableBurstFlash(1, f);
    // The driver set is disabled only when the flash will actually fire, that is, when f > 0.
    if (f > 0) EnableDrvSet(0);
    dev.IMG_SetFlashPrint(f, float(p.nFlashPeriod) / 1000.0f, float(p.nFlashOnTime) / 1000.0f, 3);
}

int CKeObj::GetFlashPrintState()
{
    // Device print state 2 means flashing. GetPrintState checks for 1, printing.
    return KeDev().IMG_GetPrintState(0) == 2 ? 1 : 0;
}

int CKeObj::GetPrintState()
{
    return KeDev().IMG_GetPrintState(0) == 1 ? 1 : 0;
}

void CKeObj::EnableInkSupply(int on, unsigned channelMask)
{
    KeDev().SYS_EnableSupply(on, channelMask);
}

void CKeObj::ResetInkCycleCtl()
{
    const tag_PRINT_PARAM& p = KeParam();
    KeDev().SYS_SetInkCyclePump(128, int(p.fInkCycleTimeA * 1000), int(p.fInkCycleTimeB * 1000));
}

int CKeObj::QueryManualPurgePressed()
{
    // The key must still read as pressed 500 ms later, so a brief touch returns 0.
    if (!KeDev().SYS_GetManualPurgeState()) return 0;
    Sleep(500);
    return KeDev().SYS_GetManualPurgeState();
}

int CKeObj::GetInkTankState()
{
    return KeDev().SYS_GetCapState() & 1;
}

int CKeObj::SetShoveInk(unsigned command, unsigned mask, int* abort)
{
    const BrindleApi& dev = KeDev();
    // Config bit 0x10 on a card that is not SATA moves the mask up one bit. For example, 0b01
    // becomes 0b10.
    const unsigned shift = (KeParam().dwConfigOptions & 0x10) && !dev.SYS_IsSataMovCard() ? 1 : 0;
    mask <<= shift;
    dev.SYS_SetCarRevOutput(mask);
    // Command bit 0 stops the purge: outputs and pump are switched off at once.
    if (command & 1) {
        dev.SYS_SetCarRevOutput(0);
        dev.SYS_SetPumpInk(0);
        return 1;
    }
    dev.SYS_SetPumpInk(1);
    const uint64_t start = GetTickCount64();
    // The purge time is read again each step: the operator may change it while the purge runs.
    while (GetTickCount64() - start < uint64_t(KeParam().nPurgeTime > 0 ? KeParam().nPurgeTime : 0) &&
           !KeAborted(abort))
        Sleep(100);
    dev.SYS_SetCarRevOutput(0);
    dev.SYS_SetPumpInk(0);
    return 1;
}
