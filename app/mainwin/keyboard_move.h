#pragma once
// CKeyboardMove: the main window's moves by the arrow keys held with Ctrl. While it is on, each timer tick hands it
// the arrows held: the carriage runs left or right and the media in or out for as long as they are held, and stops
// when they are let go. The move buttons wait while a key move of their axis runs.
#include "platform/ui/uitypes.h"

#include <atomic>
#include <functional>

class CMachineOps;
class CPrinterSettings;

class CKeyboardMove
{
  public:
    // The arrows held, as Keys() reads them.
    static constexpr UINT kLeft = 1, kRight = 2, kUp = 4, kDown = 8;

    CKeyboardMove(CMachineOps& machine, CPrinterSettings& settings) : m_machine(machine), m_settings(settings) {}

    // Whether the key moves are on: the timer hands the keys over only then (set from any thread).
    BOOL On() const { return m_bOn.load() != 0; }
    void SetOn(BOOL on) { m_bOn = on ? 1 : 0; }
    // The moves switched off by the print road: a carriage move of the keys is stopped.
    void TurnOff();
    // Whether a key move of the carriage (X) or of the media (Y) runs.
    BOOL XMoving() const { return m_bXKeyMove; }
    BOOL YMoving() const { return m_bYKeyMove; }
    // One tick: keys are the arrows held (kLeft...). A carriage move starts only once heightSafe agrees.
    void Move(UINT keys, const std::function<BOOL()>& heightSafe);

  private:
    CMachineOps& m_machine;
    CPrinterSettings& m_settings;
    std::atomic<int> m_bOn{0};
    int m_bXKeyMove = 0, m_bYKeyMove = 0;
};
