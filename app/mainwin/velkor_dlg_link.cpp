// What the main window shows for the core through its link (CMainDlgLink): the message line, the task's status
// and progress on the work view, the buttons' states, the start-up list's rows and the ink warnings.
#include "app/mainwin/velkor_dlg.h"

#include "app/mainwin/internal/live_preview.h"

#include "app/automation/automation.h"
#include "app/controls/error_log.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/special_tasks.h"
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

void CVelkorDlg::LogMessage(UINT level, UINT code, LPCTSTR text)
{
    // The level is passed on as int, and the text may be null.
    LogMessageTo(m_msgLine, m_files, m_errorTexts, int(level), code, text);
}

void CVelkorDlg::ClearMessageLine()
{
    m_msgLine.ClearMessage();
}

void CVelkorDlg::ShowTaskStatus(const tag_PRINT_TASKITEM* task)
{
    // Without the run info panel nothing is shown.
    if (!m_pRunInfo) return;
    if (!task) {
        // A null task shows the same text as a task in any state other than 1 or 2.
        m_pRunInfo->SetLine(0, LoadedText(51459), 0);
        return;
    }
    // The task is read as raw bytes. A 32-bit state at offset 8 is copied with memcpy so alignment
    // does not matter, and byte 16 chooses between two heading texts.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(task);
    uint32_t state = 0;
    std::memcpy(&state, bytes + 8, 4);
    CString text = LoadedText(bytes[16] == 2 ? 51660 : 51661);
    text += ":  ";
    text += LoadedText(state == 1 ? 51460 : state == 2 ? 51461 : 51459);
    // The percentage counts the pass under way. For example, 3 done of 10 gives (3+1)*100/10 =
    // 40%. It is capped at 100 and skipped when TotalPasses is 0, which also avoids dividing by
    // zero.
    if (m_road.TotalPasses() > 0) {
        int percent = (m_road.PassesDone() + 1) * 100 / m_road.TotalPasses();
        if (percent > 100) percent = 100;
        CString p;
        p.Format("(%d%%)", percent);
        text += p;
    }
    m_pRunInfo->SetLine(0, text, 0);
}

void CVelkorDlg::SetWorkViewSpeed(int* speedLevel)
{
    // Levels above 3 are clamped in the caller's variable as well as on the view. A null pointer
    // does nothing.
    if (speedLevel && *speedLevel > 3) *speedLevel = 3;
    if (CWorkView* view = WorkView(); view && speedLevel) view->SetSpeedLevel(*speedLevel);
}

CWorkView* CVelkorDlg::WorkView() const
{
    // Page 1 must be a CPrintPageFrame. Every step may yield null, and a view whose window is not
    // created counts as absent, so callers only reach a live window.
    auto* frame = dynamic_cast<CPrintPageFrame*>(m_pages[1]);
    CTopView* top = frame ? frame->GetTopView() : nullptr;
    CWorkView* view = top ? top->GetWorkView() : nullptr;
    return view && view->m_hWnd ? view : nullptr;
}

void CVelkorDlg::ShowStartPosition()
{
    if (CWorkView* view = WorkView()) view->SetStartPosition(m_settings.Param().fStartX, m_settings.Param().fStartY);
}

void CVelkorDlg::UpdateWorkViewProgress(int state, int pass, float rate, float length, UINT elapsed, UINT flags)
{
    if (CWorkView* view = WorkView()) view->UpdateProgress(state, pass, rate, length, elapsed, flags);
}

void CVelkorDlg::ShowTaskInWorkView(const tag_PRINT_TASKITEM* task)
{
    // This goes through the frame, not through WorkView, so the view's window handle is not
    // checked here.
    if (auto* frame = dynamic_cast<CPrintPageFrame*>(m_pages[1])) (void)frame->ShowTaskInWorkView(task);
}

void CVelkorDlg::ShowTaskStarted(const tag_PRINT_TASKITEM* task)
{
    if (CWorkView* view = WorkView()) view->ShowTaskStarted(task);
}

void CVelkorDlg::EnableKeyboardMove(BOOL on)
{
    // Turning on and turning off use different calls: SetOn(TRUE) and TurnOff.
    if (on)
        m_keys.SetOn(TRUE);
    else
        m_keys.TurnOff();
}

void CVelkorDlg::EnableMoveButtons(int state)
{
    // Move buttons are enabled from the print state, the uncapped flag and the machine type;
    // buttons that do not exist are skipped.
    const bool on = ButtonsForState(state, m_bHeadsUncapped != 0, m_machineConfig.MachineType()).move;
    for (UINT id : {kIdLeft, kIdRight, kIdFeedOut, kIdFeedIn})
        if (CSkinBtn* b = Button(id)) b->EnableWindow(on);
}

void CVelkorDlg::UpdateButtonsForState(int state)
{
    // The machine buttons share one flag, while edge find and stop each have their own.
    const ButtonStates s = ButtonsForState(state, m_bHeadsUncapped != 0, m_machineConfig.MachineType());
    EnableMoveButtons(state);
    for (UINT id : {kIdFlash, kIdClean, kIdHome, kIdStopMove, kIdCapping, kIdShove})
        if (CSkinBtn* b = Button(id)) b->EnableWindow(s.machine);
    if (CSkinBtn* b = Button(kIdEdgeFind)) b->EnableWindow(s.edgeFind);
    if (CSkinBtn* b = Button(kIdStop)) b->EnableWindow(s.stop);
    // The print button is always enabled. Only its images, text and tooltip change with the state.
    if (CSkinBtn* b = Button(kIdPrint)) {
        b->EnableWindow(TRUE);
        b->SetImage(s.printImages[0], s.printImages[1], s.printImages[2], s.printImages[3]);
        b->SetButtonText(s.printText, &m_font, kButtonTextPos, DT_CENTER | DT_VCENTER);
        (void)m_tips.AddTool(b, LoadedText(s.printText));
        b->Invalidate();
    }
}

void CVelkorDlg::UpdateRollModeButton()
{
    const int mode = m_machine.RollMode();
    // When the driver's roll mode already matches the one shown, nothing changes.
    if (mode == m_nShownRollMode) return;
    // The shown mode is flipped rather than copied; with modes 0 and 1 this makes it equal to the
    // driver's.
    m_nShownRollMode = m_nShownRollMode ? 0 : 1;
    if (CSkinBtn* b = Button(kIdClean)) {
        b->SetButtonText(m_nShownRollMode ? text::kRoll : text::kFlat, &m_font, kButtonTextPos, DT_VCENTER);
        (void)m_tips.AddTool(b, LoadedText(m_nShownRollMode ? text::kRoll : text::kFlat));
    }
    // The option word keeps the shown mode: set in roll mode.
    tag_PRINT_PARAM changed = m_settings.Param();
    changed.dwPrintOptions = m_nShownRollMode ? changed.dwPrintOptions | print_opt::kRollFlat
                                              : changed.dwPrintOptions & ~print_opt::kRollFlat;
    m_settings.Take(changed);
}

BOOL CVelkorDlg::AddPrintRecord(tag_PRINT_RECORD* record)
{
    // With no callback or a null record, the result is FALSE and no row is added.
    if (!m_calls.addPrintRecord || !record) return FALSE;
    const BOOL written = m_calls.addPrintRecord(record);
    // The row is inserted whatever the callback returned, and that return value is passed on.
    if (m_pRecords) m_pRecords->InsertRecordRow(record);
    return written;
}

// A two-state button's look: one image for normal, hot and pressed, its own for disabled.
void CVelkorDlg::SetStateImages(UINT id, UINT image, UINT disabled)
{
    // A missing button is ignored.
    CSkinBtn* b = Button(id);
    if (!b) return;
    b->SetImage(image, image, image, disabled);
    b->Invalidate();
}

void CVelkorDlg::SetFlashButton(BOOL on)
{
    // On and off use different images, while the disabled image is shared.
    SetStateImages(kIdFlash, on ? 243 : 242, 241);
}

void CVelkorDlg::SetCappingImages(BOOL capped)
{
    SetStateImages(kIdCapping, capped ? 306 : 305, 292);
}

int CVelkorDlg::AddCheckItem(UINT textId, UINT secondTextId, UINT state)
{
    int row = 0;
    // The lambda captures row by reference and row is used right after, so AfxRunOnUiThread must
    // have run it before it returns.
    AfxRunOnUiThread([&] { row = m_checkList.AddItemById(textId, secondTextId, state); });
    // The row is scrolled into view only while no page is current, that is, while the start-up
    // list is on screen.
    if (!m_pCurPage) ShowRow(row);
    return row;
}

// Uses SendMessage, so the window handles kStartupRow for this row before the call returns.
void CVelkorDlg::ShowRow(int row)
{
    (void)::SendMessage(GetSafeHwnd(), WM_STARTUP_MESSAGE, kStartupRow, LPARAM(row));
}

void CVelkorDlg::SetRowResult(int row, UINT result)
{
    // The result goes into column 0 of the row, and the row is then scrolled into view.
    AfxRunOnUiThread([&] { (void)m_checkList.SetItemResult(row, 0, result); });
    ShowRow(row);
}

CString CVelkorDlg::ConnectFolder() const
{
    // The application folder with a trailing slash.
    return CString((m_files.AppDir() + "/").c_str());
}

void CVelkorDlg::ShowInkFullWarning(UINT mask)
{
    m_monitor.RaiseInkAlarm(mask);
}

void CVelkorDlg::ShowInkWarning(uint32_t mask)
{
    // An empty warning text leaves the message line as it is.
    const std::string text = InkWarningText(mask, std::string(LoadedText(text::kInkWarningFormat).GetString()));
    // Shown at level 3 with code 1.
    if (!text.empty()) m_msgLine.ShowMessage(3, 1, text.c_str());
}
