#include "app/core/machine_monitor.h"

#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/settings_file.h"
#include "app/core/start_state.h"
#include "app/core/ui_thread_poster.h"
#include "app/core/window_links.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/ui/sound.h"
#include "platform/ui/wnd.h"

#include <functional>
#include <mutex>

namespace {

// Reconnection dots start again after this many.
constexpr int kMaxReconnectDots = 20;
// Findings that disagree this many polls in a row bring the driver's event again.
constexpr int kDisagreements = 4;
// The head board whose manual purge key the poll serves, and the one with the ink supply per low channel.
constexpr uint32_t kPurgeKeyBoard = 23, kInkSupplyBoard = 8;
// The channels of the ink-full alarm's supply, and all channels.
constexpr uint32_t kInkFullChannels = 0xFF, kAllChannels = 0xFFFF;
// The wait texts of idle cleaning and of the carriage height going to the flash height.
constexpr UINT kCleanText = 118, kFlashHeightText = 51749;

// Waits ms on the kernel's clock in slices, ending early when stop says so.
bool RunOp(CWindowLinks& links, UINT op, UINT textId)
{
    MachineOpParams p;
    p.op = op;
    return links.RunMachineOp(p, textId).Succeeded();
}

// Whether a finding of the regular poll carries that bit (the exact codes above it carry none).
bool PollCarries(WPARAM code, WPARAM bit, WPARAM below = 0x100)
{
    return code != status_msg::kInkWarning && (code & bit) && code < below;
}

} // namespace

CMachineMonitor::CMachineMonitor(CMachineOps& machine, const CPrinterSettings& settings, CPrintRoad& road,
                                 const CStartState& startState, const CMachineConfig& machineConfig,
                                 CWindowLinks& links, CSettingsFile& profile, CUiThreadPoster& uiThread,
                                 CMachineView& view)
    : m_machine(machine), m_settings(settings), m_road(road), m_startState(startState), m_machineConfig(machineConfig),
      m_links(links), m_profile(profile), m_uiThread(uiThread), m_view(view)
{
}

CMachineMonitor::~CMachineMonitor()
{
    StopThreads();
}

void CMachineMonitor::StopThreads()
{
    m_alarmStop = 1;
    m_alarmStopped.Set();
    m_statusRun = 0;
    m_statusThread.Join();
    m_alarmThread.Join();
}

MachineSnapshot CMachineMonitor::Snapshot() const
{
    MachineSnapshot s;
    s.input = m_input.load();
    s.x = m_x.load();
    s.y1 = m_y1.load();
    s.y2 = m_y2.load();
    s.flash = m_flash.load();
    s.printStatus = m_printStatus.load();
    s.positionsPolled = m_positionsPolled.load();
    s.inkFullInput = m_inkFullInput.load();
    return s;
}

// ---- The status thread.

void CMachineMonitor::StartStatusThread(BOOL thread)
{
    m_statusRun = 1;
    m_lastHeadRefresh = GetTickCount64() - 2000;
    if (!thread) return;
    m_lastHeadResult = 1;
    (void)m_statusThread.Start(
        [this](CThread&) {
            Sleep(1000);
            m_lastHeadRefresh = GetTickCount64() - 2000;
            while (m_statusRun.load())
                Poll();
        },
        ThreadPriority::Idle);
}

void CMachineMonitor::Poll()
{
    CMachineOps& ke = m_machine;
    tag_Printer_Info* info = ke.PrinterInfo();
    // The print thread raises the request while it waits for the board: the handshake's words are shared with it.
    if (std::atomic_ref<int32_t>(info->nReconnectRequest).load() != 0) {
        m_view.SendStatus(status_msg::kReconnect, LPARAM(info));
        Sleep(1000);
        return;
    }
    const bool connected = m_connected.load() != 0;
    const uint32_t input = connected ? ke.Motion().GetInputDevState() : 0;
    m_input = input;
    if ((m_settings.Param().dwPrintOptions & print_opt::kInkSensors) && connected) {
        m_inkFullInput = (input & input_bit::kInkFull) ? 1 : 0;
        m_view.ShowInkFullInput(m_inkFullInput.load());
    } else {
        m_inkFullInput = 0;
    }
    m_x = uint32_t(ke.Motion().GetCarriagePosition());
    int y1 = 0, y2 = 0;
    (void)ke.Motion().GetAxisYPosition(y1, y2);
    m_y1 = y1;
    m_y2 = y2;
    m_positionsPolled = true;
    m_flash = ke.Ink().GetFlashPrintState();
    const int status = ke.PrintStatus();
    m_printStatus = status;
    m_view.SendStatus(status_msg::kPoll, 0);
    if (ke.Motion().QueryMovIsEmgency()) m_view.SendStatus(status_msg::kEmergency, 0);
    Sleep(1000);
    (void)ke.Motion().ManualYStart(status == 0 && !m_machine.OperationRunning() ? 1 : 0);
    JudgeDisagreement(status);
    if (info->dwHeadBoardId == kPurgeKeyBoard && (status == 0 || status == 2) && ke.Ink().QueryManualPurgePressed())
        (void)ke.Ink().ShoveInk(nullptr, 1);
    RefreshHeads(status);
}

// The driver's print status against the application's: a job the application counts as printing while the driver
// is idle, or as running while the driver has paused it, brings the driver's event again after a few polls.
void CMachineMonitor::JudgeDisagreement(int status)
{
    CMachineOps& ke = m_machine;
    if (status == 0) {
        if (m_road.Printing()) {
            if (++m_disagree >= kDisagreements && !m_road.InDriverEvent()) {
                (void)m_uiThread.Post(WM_DRIVER_EVENT, ke.LastJobError() != 0 ? 3 : 0, 0);
                m_disagree = 0;
            }
        } else {
            m_disagree = 0;
        }
        (void)ke.Motion().UVSafeCheck();
    } else if (status == 1) {
        if (m_settings.Param().dwConfigOptions & config_opt::kMediaMonitor)
            m_view.SendStatus(status_msg::kMediaFault, 0);
    } else if (status == 2) {
        if (!m_road.Paused()) {
            if (++m_disagree >= kDisagreements && !m_road.InDriverEvent()) {
                (void)m_uiThread.Post(WM_DRIVER_EVENT, 0, 2);
                m_disagree = 0;
            }
        } else {
            m_disagree = 0;
        }
    }
}

void CMachineMonitor::RefreshHeads(int status)
{
    const uint64_t now = GetTickCount64();
    const uint64_t spacing = status == 1 ? 5000 : 2000;
    // A refresh the head page asked for runs at this poll, whatever the time since the last one and the tab shown.
    const bool asked = m_machine.TakeHeadRefreshAsk();
    if (asked || now - m_lastHeadRefresh > spacing) {
        if (asked || m_view.HeadPageShown() || m_road.Printing()) {
            const int result = m_view.RefreshHeadState();
            if (result >= 0) m_lastHeadResult = result;
        }
        m_view.SendStatus(status_msg::kHeadPage, m_lastHeadResult ? 0 : 1);
        m_lastHeadRefresh = now;
    }
}

// ---- The findings on the UI thread.

void CMachineMonitor::OnStatus(WPARAM code, LPARAM value)
{
    if (code == status_msg::kReconnect) Reconnect(value);
    if (!m_connected.load()) {
        m_road.NoteActivity();
        m_state.idleSince = GetTickCount();
        return;
    }
    if (m_road.Printing() || m_state.idleSince == 0) m_state.idleSince = GetTickCount();
    CleanWhenIdle();
    if (m_settings.Param().dwConfigOptions & config_opt::kHeightDetector) FlashAtHome();
    if (PollCarries(code, status_msg::kInputs)) FollowInputs(m_input.load());
    if (PollCarries(code, status_msg::kPositions, status_msg::kReconnect)) m_view.ShowPositions();
    FollowFlashAndStatus(code);
    // Not connected: nothing of the rest.
    if (!m_connected.load()) return;
    if (code == status_msg::kInkWarning && !m_state.inkQuestionOpen) AnswerInkWarning(value);
    FollowInkFull();
    if (PollCarries(code, status_msg::kHeadPage)) m_view.ShowHeadPage();
    if (code == status_msg::kEmergency && m_machine.BoardConnected() && m_view.AskCarriageEmergency())
        (void)m_machine.Motion().ResetCarMovEmgengcy();
    if (code == status_msg::kMediaFault && m_machine.MediaException() && m_view.PausesOnMediaFault())
        PauseAtMediaFault();
}

void CMachineMonitor::Reconnect(LPARAM value)
{
    CMachineOps& ke = m_machine;
    if (m_state.reconnectAttempts > kMaxReconnectDots) m_state.reconnectAttempts = 0;
    m_view.ShowReconnecting(m_state.reconnectAttempts);
    const int connected = ke.ConnectBoard(m_window, m_folder);
    if (connected > 0 && ke.BoardConnected()) {
        m_connected = 1;
        m_view.ShowReconnected();
        if (ke.FirstPowerOn()) (void)m_profile.WriteProfileInt("PRINTER", "InitLifter", 1);
        auto* info = reinterpret_cast<tag_Printer_Info*>(value);
        std::atomic_ref<int32_t>(info->nReconnectDone).store(1);
        std::atomic_ref<int32_t>(info->nReconnectRequest).store(0);
        m_state.reconnectAttempts = 0;
        m_view.ClearStatusLine();
    } else if (connected > 0) {
        m_connected = 0;
    } else {
        ++m_state.reconnectAttempts;
    }
}

// The heads are cleaned once the machine has been idle for the parameters' interval (above 30 s), unless a print
// start is under way.
void CMachineMonitor::CleanWhenIdle()
{
    const int interval = m_settings.Param().nCleanIntervalS;
    if (m_view.OffersIdleCleaning() && m_startState.PrinterInited() && !m_road.Printing() &&
        !m_machine.OperationRunning() && interval > 30 &&
        GetTickCount() - m_state.idleSince > uint32_t(interval) * 1000u) {
        std::lock_guard<CCriticalSection> lock(m_road.PrintStartLock());
        if (!m_road.PrintStarting()) (void)RunOp(m_links, kOpClean, kCleanText);
        m_state.idleSince = GetTickCount();
    }
}

// On a machine with the carriage-height axis, the carriage come home after a job (or the nozzle-status print's
// one-shot request) takes the heads to the flash height and switches idle flashing on.
void CMachineMonitor::FlashAtHome()
{
    CMachineOps& ke = m_machine;
    const int atHome = ke.Homing().CarriageIsInHome(0, 1.0f);
    if (atHome == m_state.lastAtHome && !m_road.FlashRequested()) return;
    if (!m_startState.PrinterInited() || m_machine.OperationRunning() || m_road.Printing()) {
        if (m_road.Printing() && m_state.lastAtHome) m_state.lastAtHome = atHome;
        return;
    }
    if (GetTickCount() - m_road.LastJobTick() > 500 && m_road.HomeAfterJob()) {
        m_state.lastAtHome = atHome;
        if (atHome || m_road.FlashRequested()) {
            std::lock_guard<CCriticalSection> lock(m_road.PrintStartLock());
            // A print start under way, or a job it started while this waited for the lock, has the heads and the
            // engines: no flash height, no idle flashing under its passes (a flashing engine reads as done).
            if (m_road.PrintStarting() || m_road.Printing()) return;
            m_road.ClearFlashRequest();
            (void)RunOp(m_links, kOpHeightFlash, kFlashHeightText);
            ke.Ink().SetFlashPrint(1);
        }
        m_road.NoteActivity();
    }
}

void CMachineMonitor::OnTimer(BOOL followInput)
{
    CMachineOps& ke = m_machine;
    unsigned short key = 0;
    if (followInput && ke.ExtKeyState(key)) {
        const int status = ke.PrintStatus();
        if ((key & 4) && status == 2 && m_state.pausedByInput) {
            (void)m_road.ContinueJob();
            m_state.pausedByInput = 0;
        } else if (!(key & 4) && status == 1) {
            // The input read again a moment later, so that a bounce pauses nothing.
            Sleep(1);
            if (ke.ExtKeyState(key) && !(key & 4)) {
                m_road.PauseJob();
                m_state.pausedByInput = 1;
            }
        }
    }
    if (m_startState.PrinterInited()) {
        const int atHome = ke.CarriageNearHome();
        if (atHome != m_state.timerAtHome) {
            m_state.timerAtHome = atHome;
            if (!atHome) ke.FlashPrintOff();
        }
    }
}

void CMachineMonitor::FollowInputs(uint32_t input)
{
    CMachineOps& ke = m_machine;
    if (m_view.HasInkDisplay()) {
        const uint32_t low = input >> input_bit::kInkLowShift;
        if (low != (m_state.lastInput >> input_bit::kInkLowShift)) {
            m_view.ShowInkLow(low);
            // The supply of the first low channel (of the first four) comes on.
            if (ke.PrinterInfo()->dwHeadBoardId == kInkSupplyBoard) {
                uint32_t mask = kInkSupplyAlwaysOn;
                for (uint32_t b = 0; b < 4; ++b)
                    if (low & (1u << b)) {
                        mask |= 1u << b;
                        break;
                    }
                ke.Ink().EnableInkSupply(1, mask);
            }
            m_state.lastInput = (m_state.lastInput & 0xFFFF) | (input & 0xFFFF0000u);
        }
        if (m_startState.RollModeSupported() && m_machineConfig.MachineType() == 1) m_view.ShowRollMode();
    }
    // The alarm inputs: an edge of bit 2 or 3 to 0, or of bit 4 to 1, is a condition.
    const uint32_t changed = input ^ m_state.lastInput;
    const bool conditions = ((changed & input_bit::kAlarm2) && !(input & input_bit::kAlarm2)) ||
                            ((changed & input_bit::kAlarm3) && !(input & input_bit::kAlarm3)) ||
                            ((changed & input_bit::kAlarm4) && (input & input_bit::kAlarm4));
    // Without a condition the stored alarm bits are the complement of the inputs, so that a condition that lasts
    // is found again at every second poll.
    if (!conditions)
        m_state.lastInput = (m_state.lastInput & ~input_bit::kAlarmBits) | (~input & input_bit::kAlarmBits);
    else
        m_state.lastInput = input;
    SwitchErrorOutput(conditions);
}

void CMachineMonitor::SwitchErrorOutput(bool conditions)
{
    CMachineOps& ke = m_machine;
    if (conditions) {
        if (!m_state.alarmOutputOn) {
            ke.Ink().SetErrorOutput(1);
            m_state.alarmOutputOn = 1;
        }
    } else if (m_state.alarmOutputOn) {
        ke.Ink().SetErrorOutput(0);
        m_state.alarmOutputOn = 0;
    }
}

void CMachineMonitor::FollowFlashAndStatus(WPARAM code)
{
    if (PollCarries(code, status_msg::kFlash)) {
        const int flash = m_flash.load();
        if (flash != m_state.lastFlash) {
            m_view.ShowFlash(flash);
            m_state.lastFlash = flash;
        }
        if ((m_settings.Param().dwConfigOptions & config_opt::kHeightDetector) && m_view.HeightPageShown()) {
            unsigned position = 0;
            const unsigned bits = m_machine.Capping().CMH_GetModuleState(position);
            m_view.ShowModuleState(bits, position);
        }
    }
    if (PollCarries(code, status_msg::kPrintStatus)) {
        const int status = m_printStatus.load();
        const BOOL changed = status != m_state.lastPrintStatus;
        m_state.lastPrintStatus = status;
        m_view.ShowPrintStatus(status, changed);
    }
}

// The ink control's warning: below 1 the low channels are filled again; else the supply stops until the operator
// says the ink is there.
void CMachineMonitor::AnswerInkWarning(LPARAM value)
{
    CMachineOps& ke = m_machine;
    if (value < 1) {
        m_inkAlarmMask = 0;
        m_view.ResetInkLowTimers();
        m_inkAlarm = 0;
        if (!m_inkFullInput.load()) ke.Ink().EnableInkSupply(1, kAllChannels);
        return;
    }
    if (m_settings.Param().dwPrintOptions & print_opt::kInkSensors) RaiseInkAlarm(uint32_t(value));
    ke.Ink().EnableInkSupply(0, kAllChannels);
    m_state.inkQuestionOpen = 1;
    if (m_view.AskInkSupply()) {
        ke.Ink().EnableInkSupply(1, kAllChannels);
        m_inkAlarm = 0;
        m_inkAlarmMask = 0;
    }
    m_state.inkQuestionOpen = 0;
    m_view.ResetInkLowTimers();
}

void CMachineMonitor::FollowInkFull()
{
    CMachineOps& ke = m_machine;
    if (m_inkFullInput.load() && m_startState.PrinterInited()) {
        if (!m_state.inkFullAlarm) {
            RaiseInkAlarm(kInkFullMask);
            ke.Ink().EnableInkSupply(0, kInkFullChannels);
            m_state.inkFullAlarm = 1;
        }
    } else if (m_state.inkFullAlarm) {
        ke.Ink().EnableInkSupply(1, kInkFullChannels);
        m_inkAlarm = 0;
        m_state.inkFullAlarm = 0;
        m_view.ClearStatusLine();
        ke.Ink().SetErrorOutput(0);
        m_state.alarmOutputOn = 0;
    }
}

void CMachineMonitor::RaiseInkAlarm(uint32_t mask)
{
    m_inkAlarmMask = mask;
    m_view.ShowInkWarning(mask);
    m_inkAlarm = 1;
}

// A media fault while printing pauses the job; the operator's pause dialog continues it once the machine is ready.
void CMachineMonitor::PauseAtMediaFault()
{
    CMachineOps& ke = m_machine;
    ke.PauseJob();
    // A stop here is the operator's abort, as the stop button's is: the road then records the job stopped and
    // offers to keep it queued, where the stop mode left from the job's start would record it finished and drop it.
    auto abortJob = [&] { m_road.AbortJob(); };
    if (!m_view.AskMediaPause()) {
        abortJob();
        return;
    }
    while (ke.Motion().IsWorkReady())
        if (!m_view.AskMediaPause()) {
            abortJob();
            return;
        }
    (void)ke.ContinueJob();
}

// ---- The alarm thread.

void CMachineMonitor::StartAlarmThread(BOOL thread)
{
    m_alarmStop = 0;
    m_alarmStopped.Reset();
    if (!thread) return;
    (void)m_alarmThread.Start([this](CThread&) {
        (void)MessageBeep(UINT(-1));
        while (!m_alarmStop.load())
            AlarmPass();
    });
}

void CMachineMonitor::StopAlarmThread()
{
    // The alarm thread looks at its flag between and during its tones and waits on the event between them, so it
    // ends within one slice of a tone.
    m_alarmStop = 1;
    m_alarmStopped.Set();
    m_alarmThread.Join();
}

void CMachineMonitor::AlarmPass()
{
    auto stop = [this] { return m_alarmStop.load() != 0; };
    if (m_inkFullInput.load()) {
        // One tone a pass while the input is set, low and high in turn.
        if (m_highTone)
            (void)Beep(3000, 600, stop);
        else
            (void)Beep(1000, 300, stop);
        m_highTone = !m_highTone;
    } else if (m_inkAlarm.load()) {
        const uint32_t mask = m_inkAlarmMask.load();
        for (int i = 0; i < 16 && !stop(); ++i) {
            if (!(mask & (1u << i))) continue;
            if (!m_inkAlarm.load()) break;
            (void)Beep(DWORD(200 * (i + 1)), 500, [this, &stop] { return stop() || !m_inkAlarm.load(); });
        }
    } else {
        (void)m_alarmStopped.Wait(200);
    }
    (void)m_alarmStopped.Wait(500);
}
