#pragma once
// Ink: the idle flash and its burst pattern, the ink supply and its circulation, the operator's manual purge key,
// the purges (by the pump, through the carriage's purge outputs), the high flash and the wipe by carriage
// strokes. Stands on capping (the correcting X positioning) and the head drive (the driver boards' set switch).
#include "jobdriver/kestrin_subsystems.h"
#include "jobdriver/machine/internal/context.h"

class CCapping;
class CHeadDrive;

class CInk final : public IKeInk
{
  public:
    CInk(const KeMachineContext& context, KeMachineState& state, CCapping& capping, CHeadDrive& headDrive)
        : m_context(context), m_state(state), m_capping(capping), m_headDrive(headDrive)
    {
    }

    // The idle flash on (at the parameter block's frequency, at most the maximum fire frequency) or off.
    void SetFlashPrint(int on) override;
    int GetFlashPrintState() override;
    int GetPrintState();
    // The switch, then the mask of supply channels, as the device layer takes them.
    void EnableInkSupply(int on, unsigned channelMask) override;
    void ResetInkCycleCtl() override;
    int QueryManualPurgePressed() override;
    int GetInkTankState();
    // Pushes ink at the capping position, or with atFarEnd at the far end of the travel. 1, or 0 when the abort
    // flag ended the pump-driven purge.
    int ShoveInk(int* abort, int atFarEnd) override;
    // A purge through the carriage's purge outputs (mask); command bit 0 set: a stop. 1.
    int SetShoveInk(unsigned command, unsigned mask, int* abort);

    void EnableBurstFlash(int on, float frequency);
    // The burst pattern of the flash at frequency: fires on, then off, from the on-time and the period (ms).
    static void BurstCounts(float frequency, int onMs, int periodMs, int& on, int& off);
    // The high-flash frequency, at most the maximum fire frequency.
    float HighFlashFrequency() const;
    // The high flash where the heads stand: the flash of both engines at frequency for the high-flash time or
    // until the abort flag, then off. 1 when it flashed (a frequency above 0), else 0.
    int FireHighFlash(int* abort, float frequency);
    // Wipes the heads by stroking the carriage back and forth over the wiper at the clean position. With
    // returnBack: 1 when the carriage is back where it started, else 0; without it 1 once the wipe is over
    // (0 when the carriage did not reach the stroke start).
    int DoCleanShoveInkHead(int* abort, int returnBack);
    void SetErrorOutput(int) override {}

  private:
    const KeMachineContext& m_context;
    KeMachineState& m_state;
    CCapping& m_capping;
    CHeadDrive& m_headDrive;
};
