#pragma once
// Head drive: the head-driver boards' links and set switch, the Vcom output, the heads' temperatures and standard
// voltages through the board microcontrollers, the gray modes with the waveform download into every mapped channel
// (each checked by its CRC), the KJ4 waveform loads and the measured voltage look-up table.
#include "jobdriver/kestrin_subsystems.h"
#include "jobdriver/machine/internal/context.h"

struct tag_GHWAVETIMESEG;

class CHeadDrive final : public IKeHeadDrive
{
  public:
    CHeadDrive(const KeMachineContext& context, KeMachineState& state) : m_context(context), m_state(state) {}

    // The set switch of every linked driver board (a refused switch tried once more). 1.
    int EnableDrvSet(int on);
    // The driver boards of the mapped heads linked (on) or unlinked, their information, Vcom state, kind and
    // microcontroller identity read into the printer information. 1.
    int EnableDrvConnect(int on);
    int EnableRicohVcomOut(int on, int mode);
    int PH_UpdateTemperature();
    int VT_UpdateStdVoltage() override;
    int VT_RefreshData() override;
    int VT_EnableVolAdj(int on);
    int VT_SetADstdVol(float volts);
    int CheckPhVoltageIsOk();
    int EnterIdleMode(float) { return 1; }
    // The mask of heads loaded (2 bits a head), 0 when the sub-board is absent, or -1 .. -5 for the failing step.
    int LoadKJ4WaveForm(const char* file, unsigned subBoard, unsigned headMask, unsigned flags);
    int GetWaveFormData(unsigned subBoard, unsigned head, unsigned char* buffers[2]);

    // Sets the gray mode (bits a dot) and loads its waveform set into every head-driver channel when it is not
    // there yet; the third argument is not used. 1, or 0 after a failure the operator was told of.
    int SetPhGrayMode(unsigned grayMode, int force, int unused = 0) override;
    // Downloads a waveform set and the standard voltages to every mapped channel. 1, or 0 after a message box.
    int SetRicohGray(unsigned grayMode, const tag_GHWAVETIMESEG* set);
    // Measures the voltage look-up table of every mapped channel into the machine's table. progress (0..100) and
    // abort may be null; abort is only read. 1 measured, 0 refused, failed or aborted.
    int ReCalRicohVolLKT(int* progress, int* abort);
    // The driver setting for volts on channel from the look-up table; 0 without a measured entry.
    int GetRicohVolSetVal(unsigned channel, float volts, int* out);
    // Keeps the table's address for ReCalRicohVolLKT and GetRicohVolSetVal; 1.
    int SetRicohVoltageOffset(tag_WaveVolAdjLKT* table) override
    {
        m_state.voltageTable = table;
        return 1;
    }
    int VT_UpdateInkCurve() override { return 1; }

  private:
    // The interface's spelling of PH_UpdateTemperature.
    int PH_UpdateTemprature() override { return PH_UpdateTemperature(); }

    const KeMachineContext& m_context;
    KeMachineState& m_state;
};
