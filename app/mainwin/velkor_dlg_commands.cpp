// The main window's toolbar, move pad and small buttons.
#include "app/controls/msg_box_dlg.h"
#include "app/core/print_road.h"
#include "app/core/velkor_app.h"
#include "app/mainwin/velkor_dlg.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"

using namespace mainwin;

namespace {

// Commands.

constexpr UINT kCleanAllMode = 0xFFFF;
constexpr unsigned kCmdAxisX = 0, kCmdAxisY = 1, kCmdStopAll = 3;
constexpr unsigned kFeedSpeed = 4;
constexpr POINT kCmdTextPos{0, 67};

} // namespace

BOOL CVelkorDlg::RunOp(UINT op, UINT textId, UINT cleanMode)
{
    MachineOpParams p;
    p.op = op;
    p.cleanMode = cleanMode;
    return m_app.RunMachineOp(p, textId).Succeeded();
}

// With a carriage-height axis at an unsafe capping height, the heads go to the print height first; FALSE when
// that was cancelled or failed.
BOOL CVelkorDlg::HeightSafeForMove()
{
    if (!(m_app.Settings().Param().dwConfigOptions & config_opt::kHeightDetector)) return TRUE;
    if (m_app.Machine().CappingHeightSafe()) return TRUE;
    return RunOp(kOpHeightPrint, text::kHeightToPrint);
}

void CVelkorDlg::OnMove(UINT id)
{
    if (m_bXKeyMove) return;
    if (!HeightSafeForMove()) return;
    (void)m_app.Machine().ManualMove(kCmdAxisX, id == kIdLeft ? 1 : 0, 0,
                                     uint32_t(m_app.Settings().Param().nXButtonStep), 0, 0);
}

void CVelkorDlg::OnFeed(UINT id)
{
    if (m_bYKeyMove) return;
    (void)m_app.Machine().ManualMove(kCmdAxisY, id == kIdFeedOut ? 1 : 0, kFeedSpeed,
                                     m_app.Settings().Param().nYButtonStep, 0, 0);
}

void CVelkorDlg::OnEdgeFind()
{
    if (m_hooks.measureMedia) (void)m_hooks.measureMedia(TRUE);
}

void CVelkorDlg::OnFlash()
{
    CMachineOps& ke = m_app.Machine();
    ke.SetFlashPrint(ke.FlashPrintState() ? 0 : 1);
}

void CVelkorDlg::OnCleanOrRoll()
{
    CSkinBtn* button = Button(kIdClean);
    if (!button) return;
    if (m_app.Program().bRollModeSupported) {
        m_nShownRollMode = m_nShownRollMode ? 0 : 1;
        if (!m_app.Machine().SetRollOrFlatMode(m_nShownRollMode) && m_nShownRollMode == 1) {
            (void)ShowMsgBox("ERROR", "Failed to move to print position", MB_OK | MB_ICONHAND);
            m_nShownRollMode = 0;
            return;
        }
        button->SetButtonText(m_nShownRollMode ? text::kRoll : text::kFlat, nullptr, kCmdTextPos, DT_VCENTER);
        (void)m_tips.AddTool(button, LoadedText(m_nShownRollMode ? text::kRoll : text::kFlat));
        uint32_t& options = m_app.Settings().Param().dwPrintOptions;
        options = m_nShownRollMode ? options | print_opt::kRollFlat : options & ~print_opt::kRollFlat;
        button->Invalidate();
        return;
    }
    // The block goes to the driver; the save is the program's own, so parameter files the start could not read
    // are left as they are.
    m_app.Settings().Apply(FALSE, TRUE);
    m_app.Settings().SaveUnlessHeld("the cleaning");
    m_app.Road().NoteActivity();
    (void)RunOp(kOpClean, text::kClean, kCleanAllMode);
}

void CVelkorDlg::OnHome()
{
    CMachineOps& ke = m_app.Machine();
    if (ke.CheckHomePosition(1, 1) == 0) {
        m_app.ReportError(0, text::kHomeFailed, nullptr);
        return;
    }
    if (!ke.FlashPrintState()) ke.SetFlashPrint(1);
}

void CVelkorDlg::OnStopMove()
{
    m_app.Machine().ManualStopMove(kCmdStopAll, 0);
}

void CVelkorDlg::OnStartFirstTask()
{
    if (m_hooks.startFirstTask) m_hooks.startFirstTask();
}

void CVelkorDlg::OnPrintPause()
{
    if (m_app.Road().Printing() && !m_app.Road().Paused()) {
        m_app.Road().PauseJob();
    } else if (m_app.Road().Printing()) {
        if (m_app.Road().ContinueJob() == 0) LogMessage(0, text::kContinueRefused, nullptr);
    } else {
        OnStartFirstTask();
    }
}

void CVelkorDlg::OnStop()
{
    if (m_hooks.stop) m_hooks.stop(1);
}

void CVelkorDlg::OnShove()
{
    (void)m_app.Machine().ShoveInk();
}

void CVelkorDlg::OnMessageDetail()
{
    const MsgRecord* last = m_msgLine.GetLastMessage();
    if (!last) return;
    if (MakePrintRecords()) {
        m_pRecords->ShowDetail(TRUE);
        DockPrintRecords();
        m_pRecords->ShowMessageDetail(last);
    }
    m_msgLine.StopBlink();
}

void CVelkorDlg::OnCapping()
{
    if (!m_buttonSet.capping) return;
    CMachineOps& ke = m_app.Machine();
    m_app.Road().NoteActivity();
    if (ke.CappingState())
        (void)RunOp(kOpUncap, text::kUncap);
    else
        (void)RunOp(kOpCap, text::kCap);
    const int capped = ke.CappingState();
    m_bHeadsUncapped = capped ? 0 : 1;
    SetCappingImages(capped);
    EnableMoveButtons(m_nPrintStatus.load());
    m_app.Road().NoteActivity();
}
