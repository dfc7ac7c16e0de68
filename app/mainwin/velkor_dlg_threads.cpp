// The main window's threads, its timer and its status handling: start-up, the status poll, the alarms,
// reconnection, the key moves and the exit.
#include "app/core/velkor_app.h"
#include "app/mainwin/car_emg_dlg.h"
#include "app/mainwin/velkor_dlg.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/ui/sound.h"

#include <atomic>
#include <functional>
#include <mutex>

using namespace mainwin;

namespace {

constexpr UINT kResultFailed = 1, kResultDone = 4, kResultRunning = 3;
// The failure bits of the configuration load and their rows.
constexpr std::pair<UINT, UINT> kConfigRows[] = {{config_missing::kParamFile, 51602},
                                                 {config_missing::kConfigSet, 51603},
                                                 {config_missing::kPrintFilter, 51604},
                                                 {config_missing::kErrorTexts, 51607}};
// The message line's level and code of the reconnection text, shown without a record.
constexpr int kReconnectLevel = 2;
constexpr UINT kReconnectCode = UINT(-333);
constexpr int kMaxReconnectDots = 20;
// Key state bits of the arrows (with Ctrl held).
constexpr UINT kKeyLeft = 1, kKeyRight = 2, kKeyUp = 4, kKeyDown = 8;
// Motion state bits.
constexpr uint32_t kXMoving = 2, kYMoving = 8, kYMask = 12;
constexpr unsigned kAxisX = 0, kAxisY = 1, kStopX = 1, kStopY = 2, kStopAll = 3;

CString LocalStamp(const char* format)
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    CString s;
    s.Format(format, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return s;
}

// Waits ms on the kernel's clock in slices, ending early when stop says so.
void SleepWhile(uint32_t ms, const std::function<bool()>& stop)
{
    constexpr uint32_t kSlice = 50;
    for (uint32_t waited = 0; waited < ms && !stop(); waited += kSlice)
        Sleep(ms - waited < kSlice ? ms - waited : kSlice);
}

} // namespace

// ---- Start-up.

void CVelkorDlg::StartupSteps()
{
    CVelkorApp& app = m_app;
    // Row 0: the time and the start.
    {
        const CString text = LocalStamp("%d-%d-%d %d:%d  ") + LoadedText(text::kRowStart);
        int row = 0;
        AfxRunOnUiThread([&] {
            row = m_checkList.AddItem(text, "", 0);
            (void)SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        });
        ShowRow(row);
    }
    // The board.
    const int board = AddCheckItem(text::kRowBoard, 0, kResultRunning);
    const int connected = app.Machine().Driver().ConnectDevice(GetSafeHwnd(), 0, ConnectFolder());
    m_nExtDevice = app.Machine().Driver().GetCurPrinterInfo()->bSuperDevice;
    m_bConnected = connected > 0 ? 1 : 0;
    SetRowResult(board, connected > 0 ? kResultDone : kResultFailed);
    // The configuration files.
    const int config = AddCheckItem(text::kRowConfig, 0, kResultRunning);
    const UINT missing = app.LoadConfigFiles();
    SetRowResult(config, missing == 0 ? kResultDone : kResultFailed);
    for (const auto& [bit, text] : kConfigRows)
        if (missing & bit) (void)AddCheckItem(text, 0, kResultFailed);
    app.Settings().Apply(FALSE, TRUE);
    app.Settings().SaveUnlessHeld("start-up");
    // The printer.
    const int params = AddCheckItem(text::kRowParams, 0, kResultRunning);
    const int init = AddCheckItem(text::kRowInit, 0, kResultRunning);
    const int code = app.InitializePrinter(1);
    SetRowResult(params, kResultDone);
    if (code != 0) {
        SetRowResult(init, kResultFailed);
        CString text, details;
        (void)app.m_ERMan.GetErrorText(UINT(code), text, details);
        CString line;
        line.Format("    E:%d ", -code);
        line += text;
        int row = 0;
        AfxRunOnUiThread([&] { row = m_checkList.AddItem(line, "", kResultFailed); });
        ShowRow(row);
        app.Machine().Driver().SetErrorOutput(1);
        TheMainStatusState().alarmOutputOn = 1;
    } else {
        SetRowResult(init, kResultDone);
    }
    (void)::SendMessage(GetSafeHwnd(), WM_STARTUP_MESSAGE, kStartupDone, 0);
    m_bStartupEnded = 1;
}

LRESULT CVelkorDlg::OnStartupMessage(WPARAM wParam, LPARAM lParam)
{
    if (wParam == kStartupDone) {
        if (!m_app.m_bInitRetryAllowed) {
            // The head voltage was not ready: the operator is told why, and the program leaves through the
            // normal shut-down, so that the machine is parked and powered down safely.
            (void)m_app.WriteProfileString("PRINTER", "InkCfg", "");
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
        m_bStatusRun = 0;
        // The status thread may be in a send to this window: its sends are served while it is waited for.
        AfxWaitServingSends([this] { return !m_statusThread.IsRunning(); });
        m_statusThread.Join();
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
         m_bConnected.load() ? "connected" : "not connected",
         m_app.m_bPrinterInited ? "initialised" : "not initialised", l.left.left, l.left.top, l.left.Width(),
         l.left.Height(), l.right.left, l.right.top, l.right.Width(), l.right.Height(), l.toolbar[kTbHome].left,
         l.toolbar[kTbHome].top, l.toolbar[kTbHome].Width(), l.toolbar[kTbHome].Height(), l.toolbar[kTbExit].left,
         l.toolbar[kTbExit].top, l.toolbar[kTbExit].Width(), l.toolbar[kTbExit].Height(), x.left, x.top, x.Width(),
         x.Height());
    LogMenuButtonPlace();
}

void CVelkorDlg::StartStatusThread()
{
    m_bStatusRun = 1;
    m_nLastHeadRefresh = GetTickCount64() - 2000;
    if (m_bStepsByCaller) return;
    m_nLastHeadResult = 1;
    (void)m_statusThread.Start(
        [this](CThread&) {
            Sleep(1000);
            m_nLastHeadRefresh = GetTickCount64() - 2000;
            while (m_bStatusRun.load())
                StatusPoll();
        },
        ThreadPriority::Idle);
}

// ---- The status poll.

void CVelkorDlg::StatusPoll()
{
    CVelkorApp& app = m_app;
    CKestrin& ke = app.Machine().Driver();
    const HWND h = GetSafeHwnd();
    tag_Printer_Info* info = ke.GetCurPrinterInfo();
    // The print thread raises the request while it waits for the board: the handshake's words are shared with it.
    if (std::atomic_ref<int32_t>(info->nReconnectRequest).load() != 0) {
        (void)::SendMessage(h, WM_MACHINE_STATUS, status_msg::kReconnect, LPARAM(info));
        Sleep(1000);
        return;
    }
    const bool connected = m_bConnected.load() != 0;
    const uint32_t input = connected ? ke.GetInputDevState() : 0;
    m_nInput = input;
    if ((app.Settings().Param().dwPrintOptions & print_opt::kInkSensors) && connected) {
        m_bInkFullInput = (input & input_bit::kInkFull) ? 1 : 0;
        if (m_pInkCtrl) {
            const BOOL on = m_bInkFullInput.load();
            AfxRunOnUiThread([&] {
                if (m_pInkCtrl) m_pInkCtrl->SetErrorState(on);
            });
        }
    } else {
        m_bInkFullInput = 0;
    }
    m_nX = uint32_t(ke.GetCarriagePosition());
    int y1 = 0, y2 = 0;
    (void)ke.GetAxisYPosition(y1, y2);
    m_nY1 = y1;
    m_nY2 = y2;
    m_bPositionsPolled = true;
    m_nFlash = ke.GetFlashPrintState();
    const int status = ke.GetPrintStatus();
    m_nPolledStatus = status;
    (void)::SendMessage(h, WM_MACHINE_STATUS, status_msg::kPoll, 0);
    if (ke.QueryMovIsEmgency()) (void)::SendMessage(h, WM_MACHINE_STATUS, status_msg::kEmergency, 0);
    Sleep(1000);
    (void)ke.ManualYStart(status == 0 && !app.Machine().OperationRunning() ? 1 : 0);
    if (status == 0) {
        if (app.m_bPrinting) {
            if (++m_nDisagree >= 4 && !app.m_bInDriverEvent) {
                (void)app.PostThreadMessage(WM_DRIVER_EVENT, ke.GetLastError() != 0 ? 3 : 0, 0);
                m_nDisagree = 0;
            }
        } else {
            m_nDisagree = 0;
        }
        (void)ke.UVSafeCheck();
    } else if (status == 1) {
        if (app.Settings().Param().dwConfigOptions & config_opt::kMediaMonitor)
            (void)::SendMessage(h, WM_MACHINE_STATUS, status_msg::kMediaFault, 0);
    } else if (status == 2) {
        if (!app.m_bPaused) {
            if (++m_nDisagree >= 4 && !app.m_bInDriverEvent) {
                (void)app.PostThreadMessage(WM_DRIVER_EVENT, 0, 2);
                m_nDisagree = 0;
            }
        } else {
            m_nDisagree = 0;
        }
    }
    if (info->dwHeadBoardId == 23 && (status == 0 || status == 2) && ke.QueryManualPurgePressed())
        (void)ke.ShoveInk(nullptr, 1);
    const uint64_t now = GetTickCount64();
    const uint64_t spacing = status == 1 ? 5000 : 2000;
    // A refresh the head page asked for runs at this poll, whatever the time since the last one and the tab shown.
    const bool asked = app.m_bHeadRefreshAsked.exchange(0) != 0;
    if (asked || now - m_nLastHeadRefresh > spacing) {
        if (asked || (m_bHeadPageVisible && m_pCurPage && m_pCurPage == m_pages[3]) || app.m_bPrinting)
            if (m_hooks.refreshHeadState) m_nLastHeadResult = m_hooks.refreshHeadState();
        (void)::SendMessage(h, WM_MACHINE_STATUS, status_msg::kHeadPage, m_nLastHeadResult ? 0 : 1);
        m_nLastHeadRefresh = now;
    }
}

void CVelkorDlg::ShowPolledPositions()
{
    if (!m_pPos[0]) return;
    CVelkorApp& app = m_app;
    CKestrin& ke = app.Machine().Driver();
    MainStatusState& st = TheMainStatusState();
    const uint32_t x = m_nX.load();
    if (int(x) != st.lastX) {
        m_pPos[0]->SetPosText(XPositionText(x).c_str(), RGB(0, 0, 0));
        st.lastX = int(x);
    }
    const float dpi = app.Settings().Param().fYDpi;
    const int y[2] = {m_nY1.load(), m_nY2.load()};
    int* last[2] = {&st.lastY1, &st.lastY2};
    const bool sync = ke.IsYSyncOccurError() != 0;
    if (sync) st.ySyncPhase = !st.ySyncPhase;
    for (int i = 0; i < 2; ++i) {
        CXCPosCtl* d = m_pPos[size_t(i + 1)];
        if (!d || !d->IsWindowVisible()) continue;
        if (sync) {
            d->SetPosText(st.ySyncPhase ? "------" : YPositionText(i + 1, y[i], dpi).c_str(), RGB(0, 0, 0));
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
    MainStatusState& st = TheMainStatusState();
    st.lastX = st.lastY1 = st.lastY2 = -1;
    ShowPolledPositions();
    if (m_hooks.showMeasuredMedia && m_pages[0]) m_hooks.showMeasuredMedia(m_pages[0]);
}

BOOL CVelkorDlg::GetCurrentPositions(int* x, int* y)
{
    if (!m_bPositionsPolled.load() || !x || !y) return FALSE;
    *x = int(m_nX.load());
    *y = m_nY1.load();
    return TRUE;
}

LRESULT CVelkorDlg::OnMachineStatus(WPARAM wParam, LPARAM lParam)
{
    CVelkorApp& app = m_app;
    CKestrin& ke = app.Machine().Driver();
    MainStatusState& st = TheMainStatusState();
    // Reconnection.
    if (wParam == status_msg::kReconnect) {
        if (st.reconnectAttempts > kMaxReconnectDots) st.reconnectAttempts = 0;
        CString text = LoadedText(text::kReconnecting);
        for (int i = 0; i < st.reconnectAttempts; ++i)
            text += ".";
        m_msgLine.ShowMessage(kReconnectLevel, kReconnectCode, text);
        const int connected = ke.ConnectDevice(GetSafeHwnd(), 0, ConnectFolder());
        if (connected > 0 && ke.DeviceIsConnected()) {
            RedrawConnectionLed(TRUE);
            if (ke.IsFirstPowerOn()) (void)app.WriteProfileInt("PRINTER", "InitLifter", 1);
            auto* info = reinterpret_cast<tag_Printer_Info*>(lParam);
            std::atomic_ref<int32_t>(info->nReconnectDone).store(1);
            std::atomic_ref<int32_t>(info->nReconnectRequest).store(0);
            st.reconnectAttempts = 0;
            m_msgLine.ClearMessage();
        } else if (connected > 0) {
            m_bConnected = 0;
        } else {
            ++st.reconnectAttempts;
        }
    }
    // Not connected.
    if (!m_bConnected.load()) {
        app.m_dwLastJobTick = GetTickCount();
        st.idleSince = GetTickCount();
        return 0;
    }
    // Idle since.
    if (app.m_bPrinting || st.idleSince == 0) st.idleSince = GetTickCount();
    // Idle cleaning.
    const int interval = app.Settings().Param().nCleanIntervalS;
    if (m_buttonSet.clean && app.m_bPrinterInited && !app.m_bPrinting && !app.Machine().OperationRunning() &&
        interval > 30 && GetTickCount() - st.idleSince > uint32_t(interval) * 1000u) {
        std::lock_guard<CCriticalSection> lock(app.m_csPrintStart);
        if (!app.m_bPrintStarting) (void)RunOp(kOpClean, text::kClean);
        st.idleSince = GetTickCount();
    }
    // Flash at home, on machines with the carriage-height axis.
    if (app.Settings().Param().dwConfigOptions & config_opt::kHeightDetector) {
        const int atHome = ke.CarriageIsInHome(0, 1.0f);
        // The nozzle-status print's one-shot flash request is the application's: read here and cleared once served.
        if (atHome != st.lastAtHome || app.m_nFlashRequest.load()) {
            if (!app.m_bPrinterInited || app.Machine().OperationRunning() || app.m_bPrinting) {
                if (app.m_bPrinting && st.lastAtHome) st.lastAtHome = atHome;
            } else if (GetTickCount() - app.m_dwLastJobTick > 500 && app.m_bHomeAfterJob) {
                st.lastAtHome = atHome;
                if (atHome || app.m_nFlashRequest.load()) {
                    app.m_nFlashRequest = 0;
                    std::lock_guard<CCriticalSection> lock(app.m_csPrintStart);
                    (void)RunOp(kOpHeightFlash, text::kHeightToPrint);
                    ke.SetFlashPrint(1);
                }
                app.m_dwLastJobTick = GetTickCount();
            }
        }
    }
    const uint32_t input = m_nInput.load();
    // Inputs.
    if (wParam != status_msg::kInkWarning && (wParam & status_msg::kInputs) && wParam < 0x100) {
        if (m_pInkCtrl) {
            const uint32_t low = input >> input_bit::kInkLowShift;
            if (low != (st.lastInput >> input_bit::kInkLowShift)) {
                m_pInkCtrl->SetInkLowMask(low);
                if (ke.GetCurPrinterInfo()->dwHeadBoardId == 8) {
                    uint32_t mask = 0xC0;
                    for (uint32_t b = 0; b < 4; ++b)
                        if (low & (1u << b)) {
                            mask |= 1u << b;
                            break;
                        }
                    ke.EnableInkSupply(1, mask);
                }
                st.lastInput = (st.lastInput & 0xFFFF) | (input & 0xFFFF0000u);
            }
            if (app.m_bRollModeSupported && app.Program().nMachineType == 1) UpdateRollModeButton();
        }
        // The alarm inputs: an edge of bit 2 or 3 to 0, or of bit 4 to 1, is a condition.
        CString warning;
        const uint32_t changed = (input ^ st.lastInput);
        if (changed & input_bit::kAlarm2)
            warning += (input & input_bit::kAlarm2) ? CString() : LoadedText(text::kAlarm2) + "    ";
        if (changed & input_bit::kAlarm3)
            warning += (input & input_bit::kAlarm3) ? CString() : LoadedText(text::kAlarm3) + "    ";
        if (changed & input_bit::kAlarm4)
            warning += (input & input_bit::kAlarm4) ? LoadedText(text::kAlarm4) : CString();
        if (warning.IsEmpty())
            st.lastInput = (st.lastInput & ~0x3Cu) | (~input & 0x3Cu);
        else
            st.lastInput = input;
        if (!warning.IsEmpty()) {
            if (!st.alarmOutputOn) {
                ke.SetErrorOutput(1);
                st.alarmOutputOn = 1;
            }
        } else if (st.alarmOutputOn) {
            ke.SetErrorOutput(0);
            st.alarmOutputOn = 0;
        }
    }
    // Positions.
    if (wParam != status_msg::kInkWarning && (wParam & status_msg::kPositions) && wParam < 0xC00) ShowPolledPositions();
    // Flash state.
    if (wParam != status_msg::kInkWarning && (wParam & status_msg::kFlash) && wParam < 0x100) {
        const int flash = m_nFlash.load();
        if (flash != st.lastFlash) {
            SetFlashButton(flash);
            st.lastFlash = flash;
        }
        if ((app.Settings().Param().dwConfigOptions & config_opt::kHeightDetector) && m_hooks.showModuleState &&
            m_pages[3] && m_pCurPage == m_pages[3] && m_pCurPage->IsWindowVisible()) {
            unsigned position = 0;
            const unsigned bits = ke.CMH_GetModuleState(position);
            m_hooks.showModuleState(bits, position);
        }
    }
    // Print status.
    if (wParam != status_msg::kInkWarning && (wParam & status_msg::kPrintStatus) && wParam < 0x100) {
        const int status = m_nPolledStatus.load();
        if (status != st.lastPrintStatus) {
            m_nPrintStatus = status;
            UpdateButtonsForState(status);
            st.lastPrintStatus = status;
        }
        if (status == 0 && m_pRunInfo) m_pRunInfo->SetLine(0, "", 0);
    }
    // Not connected: nothing of the rest.
    if (!m_bConnected.load()) return 0;
    // The ink warning of the ink control.
    if (wParam == status_msg::kInkWarning && !st.inkQuestionOpen) {
        if (lParam < 1) {
            m_nInkAlarmMask = 0;
            if (m_pInkCtrl) m_pInkCtrl->ResetLowTimers();
            m_bInkAlarm = 0;
            if (!m_bInkFullInput.load()) ke.EnableInkSupply(1, 0xFFFF);
        } else {
            if (app.Settings().Param().dwPrintOptions & print_opt::kInkSensors) ShowInkFullWarning(UINT(lParam));
            ke.EnableInkSupply(0, 0xFFFF);
            st.inkQuestionOpen = 1;
            if (AfxMessageBox(LoadedText(text::kInkSupplyQuestion), MB_YESNO) == IDYES) {
                ke.EnableInkSupply(1, 0xFFFF);
                m_bInkAlarm = 0;
                m_nInkAlarmMask = 0;
            }
            st.inkQuestionOpen = 0;
            if (m_pInkCtrl) m_pInkCtrl->ResetLowTimers();
        }
    }
    // The ink-full alarm.
    if (m_bInkFullInput.load() && app.m_bPrinterInited) {
        if (!st.inkFullAlarm) {
            ShowInkFullWarning(kInkFullMask);
            ke.EnableInkSupply(0, 0xFF);
            st.inkFullAlarm = 1;
        }
    } else if (st.inkFullAlarm) {
        ke.EnableInkSupply(1, 0xFF);
        m_bInkAlarm = 0;
        st.inkFullAlarm = 0;
        m_msgLine.ClearMessage();
        ke.SetErrorOutput(0);
        st.alarmOutputOn = 0;
    }
    // The head page: the maintenance view's piece refreshes its grid.
    if (wParam != status_msg::kInkWarning && (wParam & status_msg::kHeadPage) && wParam < 0x100) {
        m_bHeadPageVisible = m_pages[3] && m_pCurPage == m_pages[3];
        if (m_bHeadPageVisible && m_hooks.refreshHeadPage) m_hooks.refreshHeadPage();
    }
    // The carriage emergency.
    if (wParam == status_msg::kEmergency && ke.DeviceIsConnected()) {
        CCarEmgProcDlg dlg(app, this);
        if (dlg.DoModal() == IDOK) (void)ke.ResetCarMovEmgengcy();
    }
    // A media fault while printing.
    if (wParam == status_msg::kMediaFault && ke.GetMediaException() && m_buttonSet.pauseOnMediaFault) {
        ke.Pause();
        // A stop here is the operator's abort, as the stop button's is: the road then records the job stopped and
        // offers to keep it queued, where the stop mode left from the job's start would record it finished and
        // drop it.
        auto abortJob = [&] {
            app.m_nStopMode = 1;
            ke.StopPrint();
        };
        // The print pause dialog (the program gives it); without it the fault stops the job.
        if (!m_hooks.mediaPause || !m_hooks.mediaPause()) {
            abortJob();
        } else {
            while (ke.IsWorkReady())
                if (!m_hooks.mediaPause()) {
                    abortJob();
                    return 0;
                }
            (void)ke.Continue();
        }
    }
    return 0;
}

// ---- The alarm thread.

void CVelkorDlg::AlarmPass()
{
    auto stop = [this] { return m_bAlarmStop.load() != 0; };
    if (m_bInkFullInput.load()) {
        // One tone a pass while the input is set.
        static thread_local bool high = false;
        if (high)
            (void)Beep(3000, 600, stop);
        else
            (void)Beep(1000, 300, stop);
        high = !high;
    } else if (m_bInkAlarm.load()) {
        const uint32_t mask = m_nInkAlarmMask.load();
        for (int i = 0; i < 16 && !stop(); ++i) {
            if (!(mask & (1u << i))) continue;
            if (!m_bInkAlarm.load()) break;
            (void)Beep(DWORD(200 * (i + 1)), 500, [this, &stop] { return stop() || !m_bInkAlarm.load(); });
        }
    } else {
        SleepWhile(200, stop);
    }
    SleepWhile(500, stop);
}

// ---- The timer.

void CVelkorDlg::OnTimer(UINT_PTR id)
{
    if (id == kMainTimer) {
        CKestrin& ke = m_app.Machine().Driver();
        if (m_bKeyboardMove.load()) {
            KeyboardMove();
        } else {
            unsigned short key = 0;
            if (ke.GetExtKeyState(key)) {
                const int status = ke.GetPrintStatus();
                if ((key & 4) && status == 2 && m_nExtKeyState == 0) {
                    (void)ke.Continue();
                    m_nExtKeyState = 1;
                } else if (!(key & 4) && status == 1) {
                    Sleep(1);
                    if (ke.GetExtKeyState(key) && !(key & 4)) {
                        ke.Pause();
                        m_nExtKeyState = 0;
                    }
                }
            }
        }
        if (m_app.m_bPrinterInited) {
            MainStatusState& st = TheMainStatusState();
            const int atHome = ke.CarriageIsInHome(0, 1.0f);
            if (atHome != st.timerAtHome) {
                st.timerAtHome = atHome;
                if (!atHome) ke.SetFlashPrint(0);
            }
        }
    }
    CQVDialogEx::OnTimer(id);
}

void CVelkorDlg::KeyboardMove()
{
    CKestrin& ke = m_app.Machine().Driver();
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
        if (wanted != (ke.GetMotionState() & 3)) {
            if (!HeightSafeForMove()) return;
            m_bXKeyMove =
                ke.ManualMove(kAxisX, (keys & kKeyLeft) ? 1 : 0, 0, uint32_t(m_app.Settings().Param().nXJogDots), 0, 0);
        }
    } else if (m_bXKeyMove) {
        if (ke.GetMotionState() & kXMoving) ke.ManualStopMove(kStopX, 0);
        m_bXKeyMove = 0;
    }
    if (keys & (kKeyUp | kKeyDown)) {
        const uint32_t y = ke.GetMotionState() & kYMask;
        if (!((keys & kKeyUp) ? y == 12 : y == 8))
            m_bYKeyMove = ke.ManualMove(kAxisY, (keys & kKeyUp) ? 1 : 0, 0, 2000000, 0, 0);
    } else if (m_bYKeyMove) {
        if (ke.GetMotionState() & kYMoving) ke.ManualStopMove(kStopY, 0);
        m_bYKeyMove = 0;
    }
}

// ---- The board arriving and leaving.

BOOL CVelkorDlg::OnDeviceChange(UINT event, uintptr_t)
{
    if (m_bDeviceGuard.load()) return TRUE;
    CKestrin& ke = m_app.Machine().Driver();
    if (event == DBT_DEVICEARRIVAL) {
        Sleep(100);
        if (!m_bConnected.load()) {
            m_bConnected = ke.ConnectDevice(GetSafeHwnd(), 0, nullptr) > 0 ? 1 : 0;
            if (ke.IsFirstPowerOn()) (void)m_app.WriteProfileInt("PRINTER", "InitLifter", 1);
            m_msgLine.ClearMessage();
            m_nExtDevice = ke.GetCurPrinterInfo()->bSuperDevice;
            RedrawConnectionLed(m_bConnected.load());
        }
    } else if (event == DBT_DEVICEREMOVECOMPLETE) {
        if (!ke.DeviceIsConnected()) {
            RedrawConnectionLed(FALSE);
            LogMessage(1, 1, "USB not connected");
        }
    }
    return TRUE;
}

// ---- The exit.

BOOL CVelkorDlg::RequestExit()
{
    if (m_app.m_bPrinting) {
        (void)m_app.AskMsgBoxID(text::kExitWhilePrinting, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (m_app.AskMsgBoxID(text::kExitQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
    BeginShutdown();
    return TRUE;
}

BOOL CVelkorDlg::RequestOutsideExit()
{
    if (m_bShutdownBegun) return TRUE;
    if (m_app.m_bPrinting) {
        Log(LogLevel::Warning, "velkor", "an exit asked from outside is refused: a job prints");
        (void)m_app.AskMsgBoxID(text::kExitWhilePrinting, MB_OK | MB_ICONEXCLAMATION);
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
    m_bStatusRun = 0;
    m_bKeyboardMove = 0;
    (void)m_app.WriteProfileInt("PRINTER", "RunFlag", 0);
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
    CVelkorApp& app = m_app;
    CKestrin& ke = app.Machine().Driver();
    {
        const CString text =
            LocalStamp(LoadedText(text::kRowShutdown).IsEmpty() ? "%d-%d-%d %d:%d" : LoadedText(text::kRowShutdown));
        int row = 0;
        AfxRunOnUiThread([&] { row = m_checkList.AddItem(text, "", 0); });
        ShowRow(row);
    }
    const bool connected = m_bConnected.load() && ke.DeviceIsConnected();
    if (app.m_bPrinterInited && connected) {
        ke.ManualStopMove(kStopAll, 0);
        (void)AddCheckItem(text::kRowStopMoves, 0, 0);
        const int park = AddCheckItem(text::kRowPark, 0, 0);
        if (app.Settings().Param().dwConfigOptions & config_opt::kCapByHeight)
            (void)ke.DoPrintHeadCaping(1, nullptr);
        else
            (void)ke.GoProtectedPos();
        ShowRow(park);
    }
    if ((app.Settings().Param().dwConfigOptions & config_opt::kHeightDetector) && app.m_bPrinterInited && connected &&
        ke.IsFiberConnected()) {
        unsigned position = 0;
        (void)ke.CMH_GetModuleState(position);
        (void)app.WriteProfileInt("Option", "LastCMHPos", int(position));
    }
    app.m_bPrinterInited = uint32_t(ke.SecurityExit());
    (void)AddCheckItem(text::kRowDone, 0, 0);
    (void)::PostMessage(GetSafeHwnd(), WM_STARTUP_MESSAGE, kShutdownDone, 0);
}
