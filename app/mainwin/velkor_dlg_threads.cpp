// The main window's threads and timer: start-up, what the machine monitor shows and asks of the window, the key
// moves, the board arriving and leaving, and the exit.
#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_wide.h"
#include "app/mainwin/internal/car_emg_dlg.h"
#include "app/mainwin/velkor_dlg.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/ui/sound.h"

#include <atomic>

using namespace mainwin;

namespace {

// The message line's level and code of the reconnection text, shown without a record.
constexpr int kReconnectLevel = 2;
constexpr UINT kReconnectCode = UINT(-333);
// Key state bits of the arrows (with Ctrl held).
constexpr UINT kKeyLeft = 1, kKeyRight = 2, kKeyUp = 4, kKeyDown = 8;
// Motion state bits.
constexpr uint32_t kXMoving = 2, kYMoving = 8, kYMask = 12;
constexpr unsigned kAxisX = 0, kAxisY = 1, kStopX = 1, kStopY = 2;

CString LocalStamp(const char* format)
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    CString s;
    s.Format(format, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return s;
}

} // namespace

// ---- Start-up.

void CVelkorDlg::StartupSteps()
{
    m_startup.Startup(*this, m_monitor, GetSafeHwnd());
}

int CVelkorDlg::AddStartRow()
{
    // The time and the start.
    const CString text = LocalStamp("%d-%d-%d %d:%d  ") + LoadedText(text::kRowStart);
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
        LocalStamp(LoadedText(text::kRowShutdown).IsEmpty() ? "%d-%d-%d %d:%d" : LoadedText(text::kRowShutdown));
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
        if (!m_program.InitRetryAllowed()) {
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
        m_bKeyboardMove = 1;
        (void)SetTimer(kMainTimer, kMainTimerMs);
        m_bDeviceGuard = 0;
        UpdateButtonsForState(0);
        LogStartupDone();
        m_bStartupDoneSeen = 1;
        if (m_bOutsideExitAsked) BeginShutdown();
        return 0;
    }
    if (wParam == kShutdownDone) {
        m_monitor.StopStatusThread();
        // The status thread may be in a send to this window: its sends are served while it is waited for.
        AfxWaitServingSends([this] { return !m_monitor.StatusThreadRunning(); });
        m_monitor.JoinStatusThread();
        m_shutdownThread.Join();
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
         m_program.PrinterInited() ? "initialised" : "not initialised", l.left.left, l.left.top, l.left.Width(),
         l.left.Height(), l.right.left, l.right.top, l.right.Width(), l.right.Height(), l.toolbar[kTbHome].left,
         l.toolbar[kTbHome].top, l.toolbar[kTbHome].Width(), l.toolbar[kTbHome].Height(), l.toolbar[kTbExit].left,
         l.toolbar[kTbExit].top, l.toolbar[kTbExit].Width(), l.toolbar[kTbExit].Height(), x.left, x.top, x.Width(),
         x.Height());
    LogMenuButtonPlace();
}

void CVelkorDlg::StartStatusThread()
{
    m_monitor.SetBoardTarget(GetSafeHwnd(), ConnectFolder());
    m_monitor.StartStatusThread(!m_bStepsByCaller);
}

// ---- What the machine monitor shows and asks.

void CVelkorDlg::SendStatus(WPARAM code, LPARAM value)
{
    (void)::SendMessage(GetSafeHwnd(), WM_MACHINE_STATUS, code, value);
}

void CVelkorDlg::ShowInkFullInput(BOOL on)
{
    if (!m_pInkCtrl) return;
    AfxRunOnUiThread([&] {
        if (m_pInkCtrl) m_pInkCtrl->SetErrorState(on);
    });
}

BOOL CVelkorDlg::HeadPageShown()
{
    return m_bHeadPageVisible.load() && m_pCurPage && m_pCurPage == m_pages[3];
}

int CVelkorDlg::RefreshHeadState()
{
    return m_hooks.refreshHeadState ? m_hooks.refreshHeadState() : -1;
}

void CVelkorDlg::ShowReconnecting(int dots)
{
    CString text = LoadedText(text::kReconnecting);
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
    if (changed) {
        m_nPrintStatus = status;
        UpdateButtonsForState(status);
    }
    if (status == 0 && m_pRunInfo) m_pRunInfo->SetLine(0, "", 0);
}

BOOL CVelkorDlg::HeightPageShown()
{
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
    if (m_bHeadPageVisible.load() && m_machinePages) m_machinePages->RefreshHeadPage();
}

BOOL CVelkorDlg::AskInkSupply()
{
    return AfxMessageBox(LoadedText(text::kInkSupplyQuestion), MB_YESNO) == IDYES;
}

BOOL CVelkorDlg::AskCarriageEmergency()
{
    CCarEmgProcDlg dlg(m_machine, m_program, this);
    return dlg.DoModal() == IDOK;
}

BOOL CVelkorDlg::AskMediaPause()
{
    // The print pause dialog (the program gives it); without it the fault stops the job.
    return m_hooks.mediaPause && m_hooks.mediaPause();
}

void CVelkorDlg::ShowPolledPositions()
{
    if (!m_pPos[0]) return;
    const MachineSnapshot polled = m_monitor.Snapshot();
    const uint32_t x = polled.x;
    if (int(x) != m_nShownX) {
        m_pPos[0]->SetPosText(XPositionText(x).c_str(), RGB(0, 0, 0));
        m_nShownX = int(x);
    }
    const float dpi = m_settings.Param().fYDpi;
    const int y[2] = {polled.y1, polled.y2};
    int* last[2] = {&m_nShownY1, &m_nShownY2};
    const bool sync = m_machine.YSyncError() != 0;
    if (sync) m_nYSyncPhase = !m_nYSyncPhase;
    for (int i = 0; i < 2; ++i) {
        CXCPosCtl* d = m_pPos[size_t(i + 1)];
        if (!d || !d->IsWindowVisible()) continue;
        if (sync) {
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
    if (m_machinePages && m_pages[0]) m_machinePages->ShowMeasuredMedia();
}

BOOL CVelkorDlg::GetCurrentPositions(int* x, int* y)
{
    const MachineSnapshot polled = m_monitor.Snapshot();
    if (!polled.positionsPolled || !x || !y) return FALSE;
    *x = int(polled.x);
    *y = polled.y1;
    return TRUE;
}

LRESULT CVelkorDlg::OnMachineStatus(WPARAM wParam, LPARAM lParam)
{
    m_monitor.OnStatus(wParam, lParam);
    return 0;
}

// ---- The timer.

void CVelkorDlg::OnTimer(UINT_PTR id)
{
    if (id == kMainTimer) {
        // The move keys drive the machine, or the machine's inputs drive the job (the monitor's rules).
        const bool keys = m_bKeyboardMove.load() != 0;
        if (keys) KeyboardMove();
        m_monitor.OnTimer(keys ? FALSE : TRUE);
    }
    CQVDialogEx::OnTimer(id);
}

void CVelkorDlg::KeyboardMove()
{
    CMachineOps& ke = m_machine;
    UINT keys = 0;
    const bool front = GetForegroundWindow() == GetSafeHwnd();
    if (front && (GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
        if (GetAsyncKeyState(VK_LEFT) & 0x8000) keys |= kKeyLeft;
        if (GetAsyncKeyState(VK_RIGHT) & 0x8000) keys |= kKeyRight;
        if (GetAsyncKeyState(VK_UP) & 0x8000) keys |= kKeyUp;
        if (GetAsyncKeyState(VK_DOWN) & 0x8000) keys |= kKeyDown;
    }
    if (keys & (kKeyLeft | kKeyRight)) {
        const uint32_t wanted = (keys & kKeyLeft) ? 3 : 2;
        if (wanted != (ke.MotionState() & 3)) {
            if (!HeightSafeForMove()) return;
            m_bXKeyMove = ke.KeyMove(kAxisX, (keys & kKeyLeft) ? 1 : 0, uint32_t(m_settings.Param().nXJogDots));
        }
    } else if (m_bXKeyMove) {
        if (ke.MotionState() & kXMoving) ke.ManualStopMove(kStopX, 0);
        m_bXKeyMove = 0;
    }
    if (keys & (kKeyUp | kKeyDown)) {
        const uint32_t y = ke.MotionState() & kYMask;
        if (!((keys & kKeyUp) ? y == 12 : y == 8)) m_bYKeyMove = ke.KeyMove(kAxisY, (keys & kKeyUp) ? 1 : 0, 2000000);
    } else if (m_bYKeyMove) {
        if (ke.MotionState() & kYMoving) ke.ManualStopMove(kStopY, 0);
        m_bYKeyMove = 0;
    }
}

// ---- The board arriving and leaving.

BOOL CVelkorDlg::OnDeviceChange(UINT event, uintptr_t)
{
    if (m_bDeviceGuard.load()) return TRUE;
    CMachineOps& ke = m_machine;
    if (event == DBT_DEVICEARRIVAL) {
        Sleep(100);
        if (!m_monitor.Connected()) {
            m_monitor.SetConnected(ke.ConnectBoard(GetSafeHwnd(), nullptr) > 0);
            if (ke.FirstPowerOn()) (void)m_profile.WriteProfileInt("PRINTER", "InitLifter", 1);
            m_msgLine.ClearMessage();
            m_nExtDevice = ke.ExtendedDevice();
            RedrawConnectionLed(m_monitor.Connected());
        }
    } else if (event == DBT_DEVICEREMOVECOMPLETE) {
        if (!ke.BoardConnected()) {
            RedrawConnectionLed(FALSE);
            LogMessage(1, 1, "USB not connected");
        }
    }
    return TRUE;
}

// ---- The exit.

BOOL CVelkorDlg::RequestExit()
{
    if (m_road.Printing()) {
        (void)m_calls.ask(text::kExitWhilePrinting, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (m_calls.ask(text::kExitQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
    BeginShutdown();
    return TRUE;
}

BOOL CVelkorDlg::RequestOutsideExit()
{
    if (m_bShutdownBegun) return TRUE;
    if (m_road.Printing()) {
        Log(LogLevel::Warning, "velkor", "an exit asked from outside is refused: a job prints");
        (void)m_calls.ask(text::kExitWhilePrinting, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The start-up thread works the machine until it ends; the shut-down follows it.
    if (!m_bStartupDoneSeen) {
        m_bOutsideExitAsked = 1;
        return TRUE;
    }
    BeginShutdown();
    return TRUE;
}

void CVelkorDlg::BeginShutdown()
{
    m_bShutdownBegun = 1;
    EnableDrawCenter(TRUE);
    if (m_pCurPage) m_pCurPage->ShowWindow(SW_HIDE);
    EnableWindow(FALSE);
    m_monitor.StopStatusThread();
    m_bKeyboardMove = 0;
    (void)m_profile.WriteProfileInt("PRINTER", "RunFlag", 0);
    if (m_bStepsByCaller) return;
    (void)m_shutdownThread.Start([this](CThread&) {
        Sleep(100);
        ShutdownSteps();
    });
}

void CVelkorDlg::OnExit()
{
    // The automation object's release comes with the automation server.
    (void)RequestExit();
}

void CVelkorDlg::ShutdownSteps()
{
    m_startup.Shutdown(*this, m_monitor);
}
