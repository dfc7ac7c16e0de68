#pragma once
#include <cstdint>

#include "platform/ui/uitypes.h"

// What the machine monitor (CMachineMonitor) asks of the window that shows the machine. Called on the UI thread unless
// said otherwise.
class CMachineView
{
  public:
    virtual ~CMachineView() = default;
    // Status thread: hands a finding to the UI thread, where the window shows it and calls OnStatus; returns once
    // that is done.
    virtual void SendStatus(WPARAM code, LPARAM value) = 0;
    // Status thread: the ink control's error cell shows the ink-full input.
    virtual void ShowInkFullInput(BOOL on) = 0;
    // Status thread: whether the maintenance view's head page is shown (its head state refreshed at each poll).
    virtual BOOL HeadPageShown() = 0;
    // Status thread: the print road's head state refresh: FALSE when a head board reports a fault, TRUE when none,
    // -1 when there is no print road to ask (the last result stands).
    virtual int RefreshHeadState() = 0;

    // The message line shows the reconnection with so many dots; the connection picture shows the board
    // connected again; the message line is cleared.
    virtual void ShowReconnecting(int dots) = 0;
    virtual void ShowReconnected() = 0;
    virtual void ClearStatusLine() = 0;
    // The toolbar has the clean button (idle cleaning is offered), the option to pause a job at a media fault.
    virtual BOOL OffersIdleCleaning() = 0;
    virtual BOOL PausesOnMediaFault() = 0;
    // The ink control: whether there is one; its low-ink channels; its low timers restarted.
    virtual BOOL HasInkDisplay() = 0;
    virtual void ShowInkLow(uint32_t channels) = 0;
    virtual void ResetInkLowTimers() = 0;
    // The ink warning of the channels of mask (kInkFullMask: the ink-full input) on the message line.
    virtual void ShowInkWarning(uint32_t mask) = 0;
    // The roll-mode button follows the inputs.
    virtual void ShowRollMode() = 0;
    // The position displays, the flash button, the buttons and run information of a print status.
    virtual void ShowPositions() = 0;
    virtual void ShowFlash(int on) = 0;
    virtual void ShowPrintStatus(int status, BOOL changed) = 0;
    // The carriage-height page, when it is shown, shows the module's state; the head page refreshes its grid.
    virtual void ShowModuleState(unsigned stateBits, unsigned position) = 0;
    virtual BOOL HeightPageShown() = 0;
    virtual void ShowHeadPage() = 0;
    // The operator's answers: the ink supply switched on again (yes); the carriage emergency reset (OK); a media
    // fault's pause ended with OK (FALSE also when there is no such dialog).
    virtual BOOL AskInkSupply() = 0;
    virtual BOOL AskCarriageEmergency() = 0;
    virtual BOOL AskMediaPause() = 0;
};
