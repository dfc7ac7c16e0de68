#pragma once
// The simulated printer of one machine profile with the print-job driver on it, driven as the main program drives
// it: the board, its sub-boards, head-driver boards and microcontrollers, the machine and a sheet that keeps every
// dot; the driver connected, given the profile's parameter block, initialised and homed; the event sink, the
// profile writes and the reconnect handshake of the main program; a job run to its end on a virtual clock.
//
// One printer a process at a time: it installs the clock, the USB backend, the program folder and the host for
// its lifetime and puts them back at the end. The driver's records are a context of the printer's own, on the real
// device layer and the printer's host; a main program's driver (UseDriver) keeps its own context, which the
// printer hands its host as it brings the driver up.
#include "common/print_param.h"
#include "common/task_records.h"
#include "jobdriver/kestrin.h"
#include "jobdriver/kestrin_context.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/testing/machine_profile.h"
#include "jobdriver/testing/print_job.h"
#include "platform/kernel/clock.h"
#include "sim/board.h"
#include "sim/machine.h"
#include "sim/mcu_model.h"
#include "sim/sheet.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct KitEvent
{
    int wParam = 0;
    int lParam = 0;
    uint64_t timeMs = 0;
    bool operator==(const KitEvent& o) const { return wParam == o.wParam && lParam == o.lParam; }
};

// The main program's side of the driver's seam: the job events as its worker thread receives them, its message
// boxes answered by a fixed answer, its profile.
class CKitHost : public CKestrinHost
{
  public:
    KeBoxAnswer ShowMessageBox(const std::string& text, const std::string& caption, KeBoxButtons buttons) override;
    bool EscapeToggled() override { return false; }
    bool PostThreadMessage(unsigned long threadId, unsigned message, int wParam, int lParam) override;
    void ShowStringMessage(int stringId) override;
    void WriteProfileInt(const std::string& section, const std::string& key, int value) override;
    void WriteProfileInts(const std::string& section, const std::vector<std::pair<std::string, int>>& values) override;

    // Runs on the print thread for every event, before the event counts as delivered (a test's hand on the job:
    // stop at a pass, unplug the board ...).
    std::function<void(const KitEvent&)> onEvent;
    // The answer to a Yes/No box (Retry/Cancel and OK/Cancel boxes: Cancel).
    KeBoxAnswer yesNoAnswer = KeBoxAnswer::No;

    std::vector<KitEvent> Events() const;
    std::vector<std::string> Boxes() const;
    std::vector<int> Strings() const;
    // The last value written to section/key, or fallback.
    int ProfileInt(const std::string& section, const std::string& key, int fallback = 0) const;
    // The keys ("section/key") of each profile write in order, one list a write.
    std::vector<std::vector<std::string>> ProfileWrites() const;
    // Blocks in real time, the clock untouched, until more than seen events were delivered, a Wake not yet seen
    // by a wait comes or realMs pass.
    void WaitForEvent(size_t seen, uint32_t realMs);
    // Ends a WaitForEvent at once (the board left the bus, ...).
    void Wake();
    void ClearEvents();

  private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_woken = false; // a Wake not yet seen by a WaitForEvent
    std::vector<KitEvent> m_events;
    std::vector<std::string> m_boxes;
    std::vector<int> m_strings;
    std::map<std::string, int> m_profile;
    std::vector<std::vector<std::string>> m_profileWrites;
};

struct KitJobResult
{
    int started = 0;      // PrintTask's result
    uint64_t startMs = 0; // how long PrintTask took (the clock's milliseconds)
    bool ended = false;   // the job reached its end (status idle, its last event delivered)
    int lastError = 0;
    int passesPrinted = 0;
    int lastPassReached = 0;
    std::vector<KitEvent> events;
};

class CKitPrinter
{
  public:
    // The profile's parameter block and machine; change them (Param(), MachineConfig()) before BringUp. The
    // printer runs on a virtual clock of its own, or on the clock in force when realClock (the benchmark).
    // calibrated: the block holds the bidirectional offset the profile's own pattern reads on the simulated
    // printer (CalibrateBidirectional: printed once a process for each profile, before this printer takes the
    // process's clock and board); not on the real clock, where the pattern would print in real time.
    explicit CKitPrinter(const MachineProfile& profile, bool realClock = false, bool calibrated = true);
    ~CKitPrinter();
    CKitPrinter(const CKitPrinter&) = delete;
    CKitPrinter& operator=(const CKitPrinter&) = delete;

    tag_PRINT_PARAM& Param() { return *m_param; }
    SimMachineConfig& MachineConfig() { return m_machineConfig; }
    SimScenario& Scenario() { return m_scenario; }
    const MachineProfile& Profile() const { return m_profile; }

    // Before BringUp: print on the process's own simulator (GetSimProcess: the board, machine and sheet of the
    // scenario VELKOR_SIM_CONFIG names, which must match the profile) instead of a board of the printer's own, so
    // that what the process's simulator does at exit (its sheet written) follows the print.
    void UseProcessSimulator() { m_processSimulator = true; }
    // Before BringUp: bring up and print with the caller's driver (the main program's own, which the caller keeps
    // alive while the printer lives) instead of one of the printer's own.
    void UseDriver(CKestrin* driver) { m_external = driver; }

    // Board and machine made, the driver connected, given the parameter block, initialised and homed. False with
    // why.
    bool BringUp(std::string& error);

    // A task for a print file as the main program builds it (BuildFileTask) on this printer's parameter block.
    bool BuildTask(const std::string& file, int passCount, tag_PRINT_TASKITEM& task, std::string& error);

    // Starts the task and runs the main program's side until the job has ended (its last event, the thread
    // done), serving the reconnect handshake meanwhile.
    KitJobResult Run(tag_PRINT_TASKITEM& task);
    // The sheet made of every column fired since bring-up (from column firstColumn of them on), decoded with the
    // heads' bits a dot and the jobs' X unit (X step times X divider, in encoder counts).
    void DecodeSheet(int bitsPerDot, int xUnit, size_t firstColumn = 0);

    // The board is lost for ms of virtual time from the next reconnect request on (the main program's reconnect
    // is refused until then).
    void SetReconnectDelayMs(uint64_t ms) { m_reconnectDelayMs = ms; }
    // The board leaves the bus at the next image write (its first register access), before any of it moves.
    void UnplugAtNextImageWrite();
    // Start and end (ms on the clock) and bytes of every image write's data since bring-up.
    struct BulkSpan
    {
        uint64_t startMs = 0;
        uint64_t endMs = 0;
        int32_t bytes = 0;
    };
    std::vector<BulkSpan> BulkSpans() const;
    // Reconnects the main program made after the driver asked for them.
    int Reconnects() const { return m_reconnects; }
    // The board stays lost: the main program's reconnect never succeeds (the handshake still answers).
    void SetBoardStaysLost(bool lost) { m_boardStaysLost = lost; }

    CKestrin& Driver() { return m_external ? *m_external : *m_driver; }
    CKitHost& Host() { return m_host; }
    CSimBoard& Board() { return *m_board; }
    CSimMachine& Machine() { return *m_machine; }
    CSimSheet& Sheet() { return *m_sheet; }
    // The microcontroller models of the sub-boards and head-driver boards (change them inside the board's
    // WithSubBoard).
    SimMcuModels& Mcus() { return m_mcus; }
    CVirtualClock& Clock() { return m_clock; }
    const std::string& Home() const { return m_folder.Home(); }
    // The device layer's trace lines written so far (the driver's numbered traces of the job).
    std::string DeviceTrace() const;

    // One round of the main program's reconnect handshake (what Run serves while it waits): the board back after
    // the reconnect delay, or given up on when it stays lost.
    void ServeReconnect();

  private:
    MachineProfile m_profile;
    std::unique_ptr<tag_PRINT_PARAM> m_param;
    SimMachineConfig m_machineConfig;
    SimScenario m_scenario;
    CVirtualClock m_clock;
    std::optional<CClockScope> m_clockScope;
    CKitProgramFolder m_folder;
    CKitHost m_host;
    std::shared_ptr<CSimBoard> m_board;
    std::shared_ptr<CSimMachine> m_machine;
    std::shared_ptr<CSimSheet> m_sheet;
    SimMcuModels m_mcus;
    std::unique_ptr<CKeContext> m_context;
    std::unique_ptr<CKestrin> m_driver;
    CKestrin* m_external = nullptr;
    std::unique_ptr<struct tag_PrintHeadOpt> m_headOpt;
    uint64_t m_reconnectDelayMs = 0;
    uint64_t m_lostSinceMs = 0;
    bool m_boardStaysLost = false;
    bool m_processSimulator = false;
    int m_reconnects = 0;
    std::shared_ptr<std::atomic<bool>> m_unplugAtWrite = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<struct KitBusLog> m_busLog;
    std::string m_savedState;
    bool m_hadState = false;
};
