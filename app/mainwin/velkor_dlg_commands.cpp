// The toolbar's and the move pad's commands.
#include "app/mainwin/velkor_dlg.h"

#include "app/mainwin/internal/live_preview.h"

#include "app/automation/automation.h"
#include "app/controls/error_log.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/special_tasks.h"
#include "app/core/start_state.h"
#include "app/formats/error_texts.h"
#include "app/formats/oem_info.h"
#include "app/mainwin/internal/about_dlg.h"
#include "app/mainwin/internal/carriage_emergency_dlg.h"
#include "app/mainwin/internal/main_buttons.h"
#include "app/mainwin/internal/print_page_frame.h"
#include "app/mainwin/internal/top_view.h"
#include "app/mainwin/queue_list_view.h"
#include "app/mainwin/work_view.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/ui/menu.h"
#include "platform/ui/sound.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

using namespace mainwin;

namespace {

// The toolbar's and the move pad's commands.
constexpr UINT kCleanAllMode = 0xFFFF;
constexpr unsigned kCmdAxisX = 0, kCmdAxisY = 1, kCmdStopAll = 3;
constexpr unsigned kFeedSpeed = 4;

} // namespace

// Packs the operation and clean mode into MachineOpParams and passes them with the text id to
// m_calls.runMachineOp; TRUE only when that result Succeeded.
BOOL CVelkorDlg::RunOp(UINT op, UINT textId, UINT cleanMode)
{
    MachineOpParams p;
    p.op = op;
    p.cleanMode = cleanMode;
    return m_calls.runMachineOp(p, textId).Succeeded();
}

// With a carriage-height axis at an unsafe capping height, the heads go to the print height first; FALSE when
// that was cancelled or failed.
BOOL CVelkorDlg::HeightSafeForMove()
{
    // Without the height detector option there is no carriage-height axis to check, so every move
    // counts as safe.
    if (!(m_settings.Param().dwConfigOptions & config_opt::kHeightDetector)) return TRUE;
    if (m_machine.CappingHeightSafe()) return TRUE;
    // The result of the print-height operation decides whether the caller's move goes ahead.
    return RunOp(kOpHeightPrint, text::kHeightToPrint);
}

// Moves the carriage one button step of nXButtonStep: the left button gives direction 1 and any
// other id gives 0.
void CVelkorDlg::OnMove(UINT id)
{
    // A click while X is already moving is dropped, so moves never pile up.
    if (m_keys.XMoving()) return;
    // The height check may run a whole machine operation first; a cancel or failure drops the
    // move.
    if (!HeightSafeForMove()) return;
    (void)m_machine.ManualMove(kCmdAxisX, id == kIdLeft ? 1 : 0, 0, uint32_t(m_settings.Param().nXButtonStep), 0, 0);
}

// Feeds by nYButtonStep at kFeedSpeed: feed out gives direction 1 and feed in gives 0. Unlike
// OnMove, no height check comes first.
void CVelkorDlg::OnFeed(UINT id)
{
    if (m_keys.YMoving()) return;
    (void)m_machine.ManualMove(kCmdAxisY, id == kIdFeedOut ? 1 : 0, kFeedSpeed, m_settings.Param().nYButtonStep, 0, 0);
}

void CVelkorDlg::OnEdgeFind()
{
    // The media measure is an optional callback; when it is absent the button does nothing.
    if (m_calls.measureMedia) (void)m_calls.measureMedia(TRUE);
}

void CVelkorDlg::OnFlash()
{
    CMachineOps& ke = m_machine;
    // Toggles idle flashing: any nonzero state turns it off, and 0 turns it on.
    ke.SetFlashPrint(ke.FlashPrintState() ? 0 : 1);
}

// On machines that support roll mode this button switches between roll and flat. On all other
// machines it applies and saves the parameters, then cleans.
void CVelkorDlg::OnCleanOrRoll()
{
    CSkinBtn* button = Button(kIdClean);
    if (!button) return;
    if (m_startState.RollModeSupported()) {
        m_nShownRollMode = m_nShownRollMode ? 0 : 1;
        // Only a failed switch into roll (1) is reported and rolled back to flat. A failed switch
        // back to flat keeps flat shown.
        if (!m_machine.SetRollOrFlatMode(m_nShownRollMode) && m_nShownRollMode == 1) {
            (void)ShowMsgBox("ERROR", "Failed to move to print position", MB_OK | MB_ICONHAND);
            m_nShownRollMode = 0;
            return;
        }
        // The button text and its tooltip follow the mode just set.
        button->SetButtonText(m_nShownRollMode ? text::kRoll : text::kFlat, nullptr, kButtonTextPos, DT_VCENTER);
        (void)m_tips.AddTool(button, LoadedText(m_nShownRollMode ? text::kRoll : text::kFlat));
        // The parameter copy gets the kRollFlat bit set in roll mode and cleared in flat, then
        // goes back through Take.
        tag_PRINT_PARAM changed = m_settings.Param();
        changed.dwPrintOptions = m_nShownRollMode ? changed.dwPrintOptions | print_opt::kRollFlat
                                                  : changed.dwPrintOptions & ~print_opt::kRollFlat;
        m_settings.Take(changed);
        button->Invalidate();
        return;
    }
    // The block goes to the driver; the save is the program's own, so parameter files the start could not read
    // are left as they are.
    m_settings.Apply(FALSE, TRUE);
    m_settings.SaveUnlessHeld("the cleaning");
    // The cleaning then runs with kCleanAllMode (0xFFFF), which cleans every head group.
    m_road.NoteActivity();
    (void)RunOp(kOpClean, text::kClean, kCleanAllMode);
}

void CVelkorDlg::OnHome()
{
    CMachineOps& ke = m_machine;
    // If the home check returns 0, it is reported as kHomeFailed and the flash state is left
    // alone.
    if (ke.CheckHomePosition(1, 1) == 0) {
        m_calls.report(0, text::kHomeFailed, nullptr);
        return;
    }
    // After a good home check, idle flashing is turned on if it was off.
    if (!ke.FlashPrintState()) ke.SetFlashPrint(1);
}

void CVelkorDlg::OnStopMove()
{
    m_machine.ManualStopMove(kCmdStopAll, 0);
}

void CVelkorDlg::OnStartFirstTask()
{
    if (m_calls.startFirstTask) m_calls.startFirstTask();
}

void CVelkorDlg::OnPrintPause()
{
    // Printing and running means pause. Printing and paused means continue; a refused continue (0)
    // is logged as kContinueRefused. Not printing means the first queued task starts.
    if (m_road.Printing() && !m_road.Paused()) {
        m_road.PauseJob();
    } else if (m_road.Printing()) {
        if (m_road.ContinueJob() == 0) LogMessage(0, text::kContinueRefused, nullptr);
    } else {
        OnStartFirstTask();
    }
}

void CVelkorDlg::OnStop()
{
    // Stop goes through the optional callback with mode 1; without the callback nothing happens.
    if (m_calls.stop) m_calls.stop(1);
}

void CVelkorDlg::OnShove()
{
    (void)m_machine.ShoveInk();
}

void CVelkorDlg::OnMessageDetail()
{
    // With no message there is nothing to show, so the line keeps blinking.
    const MsgRecord* last = m_msgLine.GetLastMessage();
    if (!last) return;
    // The record view is made on demand. If that fails the detail is skipped, but the blinking
    // still stops.
    if (MakePrintRecords()) {
        m_pRecords->ShowDetail(TRUE);
        DockPrintRecords();
        m_pRecords->ShowMessageDetail(last);
    }
    m_msgLine.StopBlink();
}

void CVelkorDlg::OnCapping()
{
    // Button sets without capping ignore the click.
    if (!m_buttonSet.capping) return;
    CMachineOps& ke = m_machine;
    m_road.NoteActivity();
    // Toggles capping: capped heads are uncapped, and uncapped heads are capped.
    if (ke.CappingState())
        (void)RunOp(kOpUncap, text::kUncap);
    else
        (void)RunOp(kOpCap, text::kCap);
    // The state is read again after the operation, so a failed or cancelled operation leaves the
    // images and move buttons matching the machine.
    const int capped = ke.CappingState();
    // m_bHeadsUncapped is one of the inputs ButtonsForState uses when EnableMoveButtons runs next.
    m_bHeadsUncapped = capped ? 0 : 1;
    SetCappingImages(capped);
    EnableMoveButtons(m_nPrintStatus.load());
    m_road.NoteActivity();
}
