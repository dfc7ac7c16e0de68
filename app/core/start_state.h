#pragma once
// CStartState: how the program was started and the machine's state as the start left it, kept beside the
// application object (which owns it: one per application object, no global). Start-up, the printer start, the
// configuration load and the pages that change one flag call its setter.
#include <cstdint>

class CStartState
{
  public:
    // 1 when started by the operator, 0 by the automation system.
    uint32_t InteractiveStart() const { return m_bInteractiveStart; }
    void SetInteractiveStart(uint32_t on) { m_bInteractiveStart = on; }
    // The printer initialisation succeeded.
    uint32_t PrinterInited() const { return m_bPrinterInited; }
    void SetPrinterInited(uint32_t on) { m_bPrinterInited = on; }
    // 0 after the driver's initialisation found the head voltage not ready.
    uint32_t InitRetryAllowed() const { return m_bInitRetryAllowed; }
    void SetInitRetryAllowed(uint32_t on) { m_bInitRetryAllowed = on; }
    // The head waveform file was taken.
    uint32_t WaveformLoaded() const { return m_bWaveformLoaded; }
    void SetWaveformLoaded(uint32_t on) { m_bWaveformLoaded = on; }
    // The carriage lifter is initialised, or the machine has none.
    uint32_t LifterDone() const { return m_bLifterDone; }
    void SetLifterDone(uint32_t on) { m_bLifterDone = on; }
    // Bit 7 of the configuration set's option word.
    uint32_t RollModeSupported() const { return m_bRollModeSupported; }
    void SetRollModeSupported(uint32_t on) { m_bRollModeSupported = on; }
    // The media was moved into place by the first "measure and load".
    uint32_t MediaMoved() const { return m_bMediaMoved; }
    void SetMediaMoved(uint32_t on) { m_bMediaMoved = on; }

  private:
    uint32_t m_bInteractiveStart = 0;
    uint32_t m_bPrinterInited = 0;
    uint32_t m_bInitRetryAllowed = 1;
    uint32_t m_bWaveformLoaded = 0;
    uint32_t m_bLifterDone = 0;
    uint32_t m_bRollModeSupported = 0;
    uint32_t m_bMediaMoved = 0;
};
