// The start-up and the shut-down on the main window (CStartupView): their rows and ends.
#include "app/mainwin/velkor_dlg.h"

#include "app/core/settings_file.h"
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

// The start-up list's time of a row: year, month, day, hour, minute, with two digits from the month on.
constexpr const char* kRowStamp = "%d-%02d-%02d %02d:%02d";

CString LocalStamp(const char* format)
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    CString s;
    s.Format(format, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return s;
}

} // namespace

int CVelkorDlg::AddStartRow()
{
    // The time and the start.
    const CString text = LocalStamp(kRowStamp) + "  " + LoadedText(text::kRowStart);
    int row = 0;
    AfxRunOnUiThread([&] {
        row = m_checkList.AddItem(text, "", 0);
        (void)SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    });
    ShowRow(row);
    return row;
}

int CVelkorDlg::AddShutdownRow()
{
    const CString text =
        LocalStamp(LoadedText(text::kRowShutdown).IsEmpty() ? CString(kRowStamp) : LoadedText(text::kRowShutdown));
    int row = 0;
    AfxRunOnUiThread([&] { row = m_checkList.AddItem(text, "", 0); });
    ShowRow(row);
    return row;
}

int CVelkorDlg::AddTextRow(const CString& text, UINT result)
{
    int row = 0;
    AfxRunOnUiThread([&] { row = m_checkList.AddItem(text, "", result); });
    ShowRow(row);
    return row;
}

void CVelkorDlg::StartupDone()
{
    (void)::SendMessage(GetSafeHwnd(), WM_STARTUP_MESSAGE, kStartupDone, 0);
}

void CVelkorDlg::ShutdownDone()
{
    (void)::PostMessage(GetSafeHwnd(), WM_STARTUP_MESSAGE, kShutdownDone, 0);
}

LRESULT CVelkorDlg::OnStartupMessage(WPARAM wParam, LPARAM lParam)
{
    if (wParam == kStartupDone) {
        if (!m_startState.InitRetryAllowed()) {
            // The head voltage was not ready: the operator is told why, and the program leaves through the
            // normal shut-down, so that the machine is parked and powered down safely.
            (void)m_profile.WriteProfileString("PRINTER", "InkCfg", "");
            const int rows = m_checkList.GetCount();
            const tag_FSINFODATA* last = rows > 0 ? m_checkList.Row(rows - 1) : nullptr;
            (void)AfxMessageBox(last ? last->szText : "", MB_OK | MB_ICONHAND);
            BeginShutdown();
            return 0;
        }
        // The print page with its queue, so that a job handed over or queued finds the queue from now on.
        CreateBrowserFrame();
        EnableWindow(TRUE);
        CreateStatusBand();
        StartStatusThread();
        m_keys.SetOn(TRUE);
        (void)SetTimer(kMainTimer, kMainTimerMs);
        m_bDeviceGuard = 0;
        UpdateButtonsForState(0);
        LogStartupDone();
        if (m_run.StartupEnded()) BeginShutdown();
        return 0;
    }
    if (wParam == kShutdownDone) {
        m_monitor.StopStatusThread();
        // The status thread may be in a send to this window: its sends are served while it is waited for.
        AfxWaitServingSends([this] { return !m_monitor.StatusThreadRunning(); });
        m_monitor.JoinStatusThread();
        m_run.JoinShutdown();
        // Without an exit picture of the program folder, the window as it shows now serves as one.
        if (m_exitPicture.IsNull()) (void)m_exitPicture.Attach(CopyWindowPicture(GetSafeHwnd()));
        m_bExitDrawing = 1;
        (void)AnimateWindow(500, AW_HIDE | AW_CENTER);
        EndDialog(IDOK);
        return 0;
    }
    if (wParam == kStartupRow) {
        CRect work;
        (void)GetWorkArea(&work);
        const CRect led = ConnectionRect(work);
        InvalidateRect(&led, TRUE);
        const CRect row = m_checkList.RowRect(int(lParam));
        InvalidateRect(&row, TRUE);
    }
    return 0;
}

// The record of the run: how start-up ended, and where the window's main controls lie in it, for whoever drives
// the program from outside.
void CVelkorDlg::LogStartupDone()
{
    const MainLayout l = Layout();
    CRect x;
    if (m_pPos[0]) {
        m_pPos[0]->GetWindowRect(&x);
        ScreenToClient(&x);
    }
    Logf(LogLevel::Info, "velkor",
         "the main window's start-up is done: the board is %s, the printer %s; left button at %d,%d size %dx%d; "
         "right button at %d,%d size %dx%d; "
         "home button at %d,%d size %dx%d; exit button at %d,%d size %dx%d; X display at %d,%d size %dx%d",
         m_monitor.Connected() ? "connected" : "not connected",
         m_startState.PrinterInited() ? "initialised" : "not initialised", l.left.left, l.left.top, l.left.Width(),
         l.left.Height(), l.right.left, l.right.top, l.right.Width(), l.right.Height(), l.toolbar[kTbHome].left,
         l.toolbar[kTbHome].top, l.toolbar[kTbHome].Width(), l.toolbar[kTbHome].Height(), l.toolbar[kTbExit].left,
         l.toolbar[kTbExit].top, l.toolbar[kTbExit].Width(), l.toolbar[kTbExit].Height(), x.left, x.top, x.Width(),
         x.Height());
    LogMenuButtonPlace();
}

void CVelkorDlg::StartStatusThread()
{
    m_monitor.SetBoardTarget(GetSafeHwnd(), ConnectFolder());
    m_monitor.StartStatusThread(!m_run.StepsByCaller());
}
