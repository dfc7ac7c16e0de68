#pragma once
// CMachineMonitor: the machine as the main window shows it, kept in step by the status and alarm threads. The
// status thread polls the board about once a second into a snapshot and hands its findings to the window (which
// shows them on its UI thread, calling OnStatus); the monitor decides what the machine does about them:
// reconnection after a lost link, idle cleaning, idle flashing at home on a carriage-height machine, the ink
// supply and its alarms, the board's error output. The alarm thread sounds the ink alarms. What is drawn or asked
// of the operator goes through the view the window gives (CMachineView).
//
// Threads and lock: the snapshot and the alarm flags are atomics the status thread (and the start-up thread, for
// the connection) writes and any thread reads. The policy state (MachineMonitorState) is the UI thread's: only
// OnStatus and the calls the window makes on its UI thread touch it, apart from the start-up's note of the error
// output, made before the status thread runs. The board is reached through the driver, under its own locks; the
// print-start lock of the road is taken around idle cleaning and the flash at home, as the print start
// takes it.
#include <atomic>
#include <cstdint>

#include "app/core/machine_view.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"
#include "platform/ui/uitypes.h"

class CMachineOps;
class CPrinterSettings;
class CPrintRoad;
class CWindowLinks;
class CSettingsFile;
class CUiThreadPoster;
class CStartState;
class CMachineConfig;

// The application's UI thread message of the driver's job events; the status thread posts it as well when the
// driver and the application disagree on a job's state.
constexpr UINT WM_DRIVER_EVENT = 0xC90;

// The findings of the status thread (the code of WM_MACHINE_STATUS): bits of the regular poll, or one exact code.
namespace status_msg {
constexpr WPARAM kInputs = 0x1, kPositions = 0x2, kFlash = 0x4, kPrintStatus = 0x8, kPoll = 0x0F;
constexpr WPARAM kInkWarning = 0x10, kHeadPage = 0x20, kEmergency = 0x100, kMediaFault = 0x102, kReconnect = 0xC00;
} // namespace status_msg

// The board's input word.
namespace input_bit {
constexpr uint32_t kInkFull = 1u << 1;
constexpr uint32_t kAlarm2 = 1u << 2, kAlarm3 = 1u << 3, kAlarm4 = 1u << 4;
// The alarm inputs as the stored word keeps them (bits 2 to 5).
constexpr uint32_t kAlarmBits = 0x3C;
constexpr uint32_t kInkLowShift = 16;
} // namespace input_bit

// The ink alarm mask of the ink-full input (above the sixteen channels).
constexpr uint32_t kInkFullMask = 0x10000;
// On the head board 8 the supply of the low-ink channel is switched on with these channels always on.
constexpr uint32_t kInkSupplyAlwaysOn = 0xC0;

// The last poll, as the status thread read it.
struct MachineSnapshot
{
    uint32_t input = 0;
    uint32_t x = 0;
    int y1 = 0, y2 = 0;
    int flash = 0;
    int printStatus = 0;
    bool positionsPolled = false;
    int inkFullInput = 0;
};

// The policy's memory between two findings (the values a run starts with).
struct MachineMonitorState
{
    uint32_t lastInput = 0;
    int lastFlash = 0;
    int lastPrintStatus = 0;
    int lastAtHome = 0;
    uint32_t idleSince = 0;
    int reconnectAttempts = 0;
    int inkQuestionOpen = 0;
    int inkFullAlarm = 0;
    int alarmOutputOn = 0;
    // The pause input paused the printing job (the input back continues it); the carriage at home as the main
    // timer saw it last.
    int pausedByInput = 0;
    int timerAtHome = 0;
};

class CMachineMonitor
{
  public:
    // The monitor of the machine's operations and driver (machine), reading the printer settings, the start's
    // state and the machine's configuration, following and stopping the print road (road), running its machine
    // operations through links, noting the lifter in the profile and posting the driver's events to the UI thread
    // (uiThread); view shows and asks. Each outlives the monitor.
    CMachineMonitor(CMachineOps& machine, const CPrinterSettings& settings, CPrintRoad& road,
                    const CStartState& startState, const CMachineConfig& machineConfig, CWindowLinks& links,
                    CSettingsFile& profile, CUiThreadPoster& uiThread, CMachineView& view);
    ~CMachineMonitor();
    CMachineMonitor(const CMachineMonitor&) = delete;
    CMachineMonitor& operator=(const CMachineMonitor&) = delete;

    // The connection to the board as the window shows it.
    BOOL Connected() const { return m_connected.load(); }
    void SetConnected(BOOL on) { m_connected = on ? 1 : 0; }
    // The board's error output was switched on (by the start-up, after a failed initialisation).
    void NoteErrorOutputOn() { m_state.alarmOutputOn = 1; }
    // The window the board reports to and the program folder it is connected with (for reconnection).
    void SetBoardTarget(HWND window, CString folder)
    {
        m_window = window;
        m_folder = folder;
    }

    // The status thread: started after the start-up (its first poll after a second), stopped at the exit. Without
    // threads (tests on the virtual clock) the caller runs Poll itself.
    void StartStatusThread(BOOL thread);
    void StopStatusThread() { m_statusRun = 0; }
    BOOL StatusThreadRunning() const { return m_statusThread.IsRunning(); }
    void JoinStatusThread() { m_statusThread.Join(); }
    // One poll of the status thread, its wait included.
    void Poll();
    // Both threads stopped and joined (the window going).
    void StopThreads();
    // The alarm thread: from the window's initialisation to its end.
    void StartAlarmThread(BOOL thread);
    void StopAlarmThread();
    BOOL AlarmThreadRunning() const { return m_alarmThread.IsRunning(); }
    // One pass of the alarm thread's loop.
    void AlarmPass();

    // A finding on the UI thread: what the machine does about it, and what the view shows.
    void OnStatus(WPARAM code, LPARAM value);
    // The ink alarm of the channels of mask comes on, its warning shown.
    void RaiseInkAlarm(uint32_t mask);
    // The main timer's turn on the UI thread: with followInput (the move keys do not drive the machine) the pause
    // input (bit 2 of the board's key state) taken away pauses a printing job, and back again continues the job it
    // paused; with an initialised printer the flash at home is switched off when the carriage leaves home.
    void OnTimer(BOOL followInput);

    MachineSnapshot Snapshot() const;
    const MachineMonitorState& State() const { return m_state; }
    BOOL InkAlarmOn() const { return m_inkAlarm.load(); }
    BOOL InkFullInput() const { return m_inkFullInput.load(); }

  private:
    void Reconnect(LPARAM info);
    void CleanWhenIdle();
    void FlashAtHome();
    void FollowInputs(uint32_t input);
    void SwitchErrorOutput(bool conditions);
    void FollowFlashAndStatus(WPARAM code);
    void AnswerInkWarning(LPARAM value);
    void FollowInkFull();
    void PauseAtMediaFault();
    void JudgeDisagreement(int status);
    void RefreshHeads(int status);

    CMachineOps& m_machine;
    const CPrinterSettings& m_settings;
    CPrintRoad& m_road;
    const CStartState& m_startState;
    const CMachineConfig& m_machineConfig;
    CWindowLinks& m_links;
    CSettingsFile& m_profile;
    CUiThreadPoster& m_uiThread;
    CMachineView& m_view;
    HWND m_window = nullptr;
    CString m_folder;
    std::atomic<int> m_connected{0};
    MachineMonitorState m_state;
    // The snapshot, written by the status thread.
    std::atomic<uint32_t> m_input{0}, m_x{0};
    std::atomic<bool> m_positionsPolled{false};
    std::atomic<int> m_y1{0}, m_y2{0}, m_flash{0}, m_printStatus{0};
    std::atomic<int> m_inkFullInput{0};
    // The ink alarm: its channels and whether it sounds.
    std::atomic<uint32_t> m_inkAlarmMask{0};
    std::atomic<int> m_inkAlarm{0};
    // The status thread's own: the disagreement counter and the head refresh.
    int m_disagree = 0;
    uint64_t m_lastHeadRefresh = 0;
    int m_lastHeadResult = 1;
    // The alarm thread's own: the next ink-full tone is the high one.
    bool m_highTone = false;
    std::atomic<int> m_statusRun{0};
    std::atomic<int> m_alarmStop{1};
    // Set while the alarm thread is to stop: its pauses between tones wait on it, not in slices.
    CEvent m_alarmStopped{true, true};
    CThread m_statusThread, m_alarmThread;
};
