// What the machine monitor shows on the main window and asks through it (CMachineView).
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

// The message line's level and code of the reconnection text, shown without a record.
constexpr int kReconnectLevel = 2;
constexpr UINT kReconnectCode = UINT(-333);

} // namespace

// Uses SendMessage, so a calling thread blocks until OnMachineStatus has passed the status to the
// monitor on the window's thread.
void CVelkorDlg::SendStatus(WPARAM code, LPARAM value)
{
    (void)::SendMessage(GetSafeHwnd(), WM_MACHINE_STATUS, code, value);
}

void CVelkorDlg::ShowInkFullInput(BOOL on)
{
    if (!m_pInkCtrl) return;
    // m_pInkCtrl is checked again inside the call, on the thread that uses the control.
    AfxRunOnUiThread([&] {
        if (m_pInkCtrl) m_pInkCtrl->SetErrorState(on);
    });
}

BOOL CVelkorDlg::HeadPageShown()
{
    // Needs both the flag ShowHeadPage sets and page 3 being current.
    return m_bHeadPageVisible.load() && m_pCurPage && m_pCurPage == m_pages[3];
}

int CVelkorDlg::RefreshHeadState()
{
    // Returns -1 when no refresh callback is set.
    return m_calls.refreshHeadState ? m_calls.refreshHeadState() : -1;
}

void CVelkorDlg::ShowReconnecting(int dots)
{
    CString text = LoadedText(text::kReconnecting);
    // The caller chooses the number of dots; 0 shows the bare text.
    for (int i = 0; i < dots; ++i)
        text += ".";
    m_msgLine.ShowMessage(kReconnectLevel, kReconnectCode, text);
}

void CVelkorDlg::ShowInkLow(uint32_t channels)
{
    if (m_pInkCtrl) m_pInkCtrl->SetInkLowMask(channels);
}

void CVelkorDlg::ResetInkLowTimers()
{
    if (m_pInkCtrl) m_pInkCtrl->ResetLowTimers();
}

void CVelkorDlg::ShowPrintStatus(int status, BOOL changed)
{
    // Only a change stores the status and updates the buttons. Status 0 clears the run info line
    // either way.
    if (changed) {
        m_nPrintStatus = status;
        UpdateButtonsForState(status);
    }
    if (status == 0 && m_pRunInfo) m_pRunInfo->SetLine(0, "", 0);
}

BOOL CVelkorDlg::HeightPageShown()
{
    // Unlike HeadPageShown, this needs the machine pages and the page window actually visible, and
    // it ignores the flag.
    return m_machinePages && m_pages[3] && m_pCurPage == m_pages[3] && m_pCurPage->IsWindowVisible();
}

void CVelkorDlg::ShowModuleState(unsigned stateBits, unsigned position)
{
    if (m_machinePages) m_machinePages->ShowModuleState(stateBits, position);
}

void CVelkorDlg::ShowHeadPage()
{
    // The maintenance view's piece refreshes its grid.
    m_bHeadPageVisible = m_pages[3] && m_pCurPage == m_pages[3];
    // The grid is refreshed only while the head page is shown.
    if (m_bHeadPageVisible.load() && m_machinePages) m_machinePages->RefreshHeadPage();
}

BOOL CVelkorDlg::AskInkSupply()
{
    // TRUE only for Yes.
    return AfxMessageBox(LoadedText(text::kInkSupplyQuestion), MB_YESNO) == IDYES;
}

BOOL CVelkorDlg::AskCarriageEmergency()
{
    // A modal dialog that returns TRUE only when closed with OK.
    CCarriageEmergencyDlg dlg(m_machine, m_runSettings, this);
    return dlg.DoModal() == IDOK;
}

BOOL CVelkorDlg::AskMediaPause()
{
    // The print pause dialog (the program gives it); without it the fault stops the job.
    return m_calls.mediaPause && m_calls.mediaPause(this);
}

void CVelkorDlg::ShowPolledPositions()
{
    // Without the X display, the Y displays are not updated either.
    if (!m_pPos[0]) return;
    const MachineSnapshot polled = m_monitor.Snapshot();
    const uint32_t x = polled.x;
    // X is redrawn only when it differs from the cached m_nShownX.
    if (int(x) != m_nShownX) {
        m_pPos[0]->SetPosText(XPositionText(x).c_str(), RGB(0, 0, 0));
        m_nShownX = int(x);
    }
    const float dpi = m_settings.Param().fYDpi;
    const int y[2] = {polled.y1, polled.y2};
    int* last[2] = {&m_nShownY1, &m_nShownY2};
    // While a Y sync error lasts, the phase flips on each call, so the Y displays alternate
    // between dashes and the position.
    const bool sync = m_machine.YSyncError() != 0;
    if (sync) m_nYSyncPhase = !m_nYSyncPhase;
    for (int i = 0; i < 2; ++i) {
        CPositionText* d = m_pPos[size_t(i + 1)];
        // Hidden displays are skipped and keep their old cached value.
        if (!d || !d->IsWindowVisible()) continue;
        if (sync) {
            // During the error the text is rewritten on every call. The cache is still updated, so
            // once the error clears only a changed value redraws.
            d->SetPosText(m_nYSyncPhase ? "------" : YPositionText(i + 1, y[i], dpi).c_str(), RGB(0, 0, 0));
            *last[i] = y[i];
        } else if (y[i] != *last[i]) {
            d->SetPosText(YPositionText(i + 1, y[i], dpi).c_str(), RGB(0, 0, 0));
            *last[i] = y[i];
        }
    }
}

void CVelkorDlg::RefreshMediaDisplay()
{
    // Whatever the displays show now, the last polled positions are shown again.
    m_nShownX = m_nShownY1 = m_nShownY2 = -1;
    ShowPolledPositions();
    // The measured media is shown only when the machine pages and page 0 exist.
    if (m_machinePages && m_pages[0]) m_machinePages->ShowMeasuredMedia();
}

BOOL CVelkorDlg::GetCurrentPositions(int* x, int* y)
{
    const MachineSnapshot polled = m_monitor.Snapshot();
    // Returns FALSE before positions have been polled or when an output pointer is null. Only the
    // first Y value is returned.
    if (!polled.positionsPolled || !x || !y) return FALSE;
    *x = int(polled.x);
    *y = polled.y1;
    return TRUE;
}

LRESULT CVelkorDlg::OnMachineStatus(WPARAM wParam, LPARAM lParam)
{
    // Runs on the window's thread for WM_MACHINE_STATUS and hands the code and value to the
    // monitor.
    m_monitor.OnStatus(wParam, lParam);
    return 0;
}
