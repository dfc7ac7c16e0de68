#pragma once
// CPrintRoad: the print road, one job from its start on the driver to its end and the next queued task after it.
// It owns the print queue (from the application's construction to its end, whether or not a window shows it), the
// running task and its pass counts, the printing, paused and home-after-job flags, the stop mode, the record of the
// running (or last) job, the tile line's waiting list and the one-shot flash request. The windows and the
// automation ask the road (the application's Road()) and read its state through the readers below.
//
// Threads: the road runs on the UI thread (the driver's job events come to it as thread messages). The status
// thread reads the flags marked so below, and the driver's print thread none.
//
// Locks: the print start's lock (PrintStartLock) and the waiting list's (held inside the road only). Order: the
// machine-operation lock (CMachineOps::OperationLock) first, then the print start's, then the waiting list's; a
// thread holding one takes only those after it. The print start's lock is held by the status thread around an idle
// cleaning or a flash at home whose wait dialog runs on the UI thread, so the UI thread enters it only in a wait
// that serves sends.
#include "app/core/error_report.h"
#include "app/formats/print_record.h"
#include "common/job_records.h"
#include "common/task_records.h"
#include "platform/kernel/sync.h"
#include "platform/ui/uitypes.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

class CKestrin;
class CPrintQueue;
class CMainDlgLink;
class CWnd;
class CSettingsFile;
class CUiThreadPoster;
class CPrinterSettings;
class CWindowLinks;
class CMediaOps;
class CUsageFile;
class CJobState;
class CNextTaskId;
class CProgramFiles;
class CMachineConfig;
struct CPrintRoadProbe;

// The printed area of a task in square metres: the crop times the repeats plus the gaps between whole copies, both
// ways.
float TaskArea(const tag_PRINT_TASKITEM* task);
// Adds a job's printed area (square metres) and length (millimetres) to the usage counters of u, each exact to the
// square millimetre and the millimetre: what lies below a counter's unit is kept beside it (the rests), so jobs
// smaller than a unit add up. A counter stops at its largest value.
void CountUsage(tag_USAGE_BLOCK& u, float area, float lengthMm);

// An abort asked from outside (the automation's AbortPrint, CPrintRoad::PostAbortQuestion), posted to the UI
// thread as this thread message; its turn puts the abort question to the operator (OnAbortQuestion).
constexpr UINT kAbortQuestionMessage = WM_APP + 0x608;

// The print road's own codes (error texts of the program).
namespace road_code {
constexpr UINT kNoPrintMode = 999;   // the task names no print mode
constexpr UINT kFeedWarning = 350;   // plus the driver's warning number
constexpr UINT kDriverFailure = 300; // minus the driver's last error
constexpr UINT kHeadTooHot = 1999;
constexpr UINT kSpeedRefused = 100;
} // namespace road_code

class CPrintRoad
{
  public:
    // The road of driver: it hands each job the printer settings and the font of files, reads the machine's
    // options in machineConfig, asks through the window links, checks the media before a job (media), writes the usage
    // file after one (usage), sets the running job's flags (job), hands its queue the task ids (taskIds), keeps the
    // resume values in the profile, puts the abort question on the UI thread (uiThread) and reports through report.
    // Each outlives the road.
    CPrintRoad(CKestrin& driver, CPrinterSettings& settings, const CProgramFiles& files,
               const CMachineConfig& machineConfig, CWindowLinks& links, CMediaOps& media, CUsageFile& usage,
               CJobState& job, CNextTaskId& taskIds, CSettingsFile& profile, CUiThreadPoster& uiThread,
               ErrorReport report);
    ~CPrintRoad();
    CPrintRoad(const CPrintRoad&) = delete;
    CPrintRoad& operator=(const CPrintRoad&) = delete;

    // ---- The queue.
    // The print queue the road drives; the queue's list window observes it. UI thread only.
    CPrintQueue& Queue() { return *m_pQueue; }
    const CPrintQueue& Queue() const { return *m_pQueue; }
    // The queue's history of finished tasks read from the program folder (the start, once the folder is known),
    // and at the end written back with the queued tasks dropped: they are not kept from one run to the next.
    // The queue's second starts with the opening and stops with the closing.
    void OpenQueue();
    void CloseQueue();
    // The queue's second: a timer (kQueueTimer, every kQueueTimerMs) of a hidden window of the road's own calls
    // the queue's OnTimerTick on the UI thread, whether or not a list window shows the queue. Started again, it
    // keeps running; stopped, or at the road's end, the window goes. UI thread only.
    void StartQueueTick();
    void StopQueueTick();

    // ---- Starting and stopping.
    // Starts task on the driver (bAuto: the automatic continuation after a finished job). FALSE when refused.
    BOOL StartTask(tag_PRINT_TASKITEM* task, void* reserved, BOOL bAuto);
    // The queue's add-file operation; with bStartNow and no job running, starts the queue's head task.
    BOOL AddPrintFile(LPCTSTR path, BOOL bStartNow);
    // Starts the queue's head task when there is one.
    void StartFirstTask();
    // Pauses the running job, asks, then ends (mode 0) or aborts (mode 1) it; FALSE when the operator said No
    // (the job goes on, unless it was paused before the question) or the job asked about ended meanwhile (the
    // answer then touches no later job).
    BOOL Stop(int mode);
    // Aborts the running job without a question (the operator's own abort at a media fault): the job is recorded
    // stopped, as after the stop button.
    void AbortJob();
    // The running job paused and continued on the driver (Continue's result: 0 refused, as while a stop question
    // is open), and its image moved while it prints (the double-print dialog; PrintPositionAdjusting: a move is
    // still being taken).
    void PauseJob();
    int ContinueJob();
    int ChangePrintPosition(float dx, float dy1, float dy2, float dy3, int mode);
    int PrintPositionAdjusting();
    // A pause and a continue asked from outside (the automation): the paused state is set when the call is taken,
    // so a second pause right after the first is refused. FALSE when no job prints, or (pause) it is paused
    // already, or (continue) it is not paused or a stop question is open.
    BOOL PauseAsked();
    BOOL ContinueAsked();
    // An abort asked from outside (the automation's AbortPrint), posted to the UI thread as the application's
    // thread message kAbortQuestionMessage, so that the caller is answered before the operator is asked: the job
    // pauses at the call, and the abort question (Stop (1)) is put at the message's turn (OnAbortQuestion). FALSE
    // (nothing posted) while no job prints; TRUE also when a question posted earlier is not answered yet (it is
    // not put twice).
    BOOL PostAbortQuestion();
    void OnAbortQuestion();

    // ---- The driver's job events and the job's course.
    // The driver's job events (thread message kJobEventMessage), on the UI thread.
    void OnDriverEvent(WPARAM event, LPARAM value);
    // A follow-up layer of task started: its pass count becomes the job's. FALSE when task is not the running one.
    BOOL OnFollowUpLayer(tag_PRINT_TASKITEM* task);
    // Each second of the queue's timer while a job prints: a handed-over job whose reader has waited for the RIP's
    // data a while says so on the message line (how long, when the job is given up, and that Stop ends it now),
    // and the line is cleared once data flows again.
    void ShowLiveJobWait();

    // ---- The tile line.
    // Removes the first id of the tile-line waiting list.
    void PickNextWaitingId();
    // The tile-line state to the driver; with bTrim the waiting list is emptied, its first id kept only when the
    // list held more than one id and that id is above 1000.
    void SetTcmLineState(UINT state, BOOL bTrim);
    UINT TcmLineState() const { return m_nTcmLineState; }

    // ---- The heads and the speed while the road runs.
    // The status thread's head check: temperatures (a hot head reports 1999) and the head-driver status words.
    // FALSE when a status word shows a fault; TRUE (nothing done) while printing.
    BOOL RefreshHeadState();
    // The print speed level; refused (100) while the running job's scan needs more than that level allows.
    BOOL SetSpeedLevel(int speed);

    // ---- Prints outside the queue (the nozzle-status print): the printing and starting flags held by hand.
    // A print start's pre-print steps run (the status thread leaves the machine alone meanwhile).
    void SetPrintStarting(bool on) { m_bPrintStarting = on ? 1 : 0; }
    // A print outside a job runs; its end counts as a job's end for the idle time.
    void SetPrintingOutsideJob(bool on);
    // The one-shot flash request: set by the nozzle-status print on a machine with a carriage-height axis, taken
    // by the status thread's flash at home.
    void RequestFlash() { m_nFlashRequest = 1; }
    bool FlashRequested() const { return m_nFlashRequest.load() != 0; }
    void ClearFlashRequest() { m_nFlashRequest = 0; }

    // ---- The road's state (the status thread reads the atomic ones).
    bool Printing() const;
    bool Paused() const { return m_bPaused != 0; }
    bool PrintStarting() const { return m_bPrintStarting.load() != 0; }
    // The task being printed, null when idle.
    tag_PRINT_TASKITEM* CurrentTask() const { return m_pCurTask; }
    int TotalPasses() const { return m_nTotalPasses; }
    int PassesDone() const { return m_nPassesDone; }
    // The argument of the last stop: 0 end, 1 abort.
    UINT StopMode() const { return m_nStopMode; }
    // Set when a job ended with nothing queued after it (the carriage was sent home) or the queue was stopped;
    // cleared when the driver accepted a task. While set, a start checks the capping height first.
    bool HomeAfterJob() const { return m_bHomeAfterJob.load() != 0; }
    // The running task has a multi-bit image (or forces the grey waveform): selects the second offset table.
    bool MultiBitJob() const;
    // 1 while the job-event handler runs.
    bool InDriverEvent() const { return m_bInDriverEvent != 0; }
    // The record of the running (or last) job.
    const tag_PRINT_RECORD& Record() const { return m_PrintRecord; }
    // The tick count at construction, printer initialisation, each job start and end, and each machine operation
    // the operator asked (the idle time counts from it; the status thread reads it).
    uint32_t LastJobTick() const { return m_dwLastJobTick.load(); }
    void NoteActivity();
    // The network-print flag word: 0 while a job runs, 1 after it ended. The network-print library keeps its address.
    std::atomic<uint32_t>& NetPrintFlag() { return m_dwNetPrintFlag; }
    // The print start's lock (see the lock order above).
    CCriticalSection& PrintStartLock() { return m_csPrintStart; }
    // The main window's link as the window links hold it now (null: none installed): the queue's list window
    // shows a clicked row's task in the work view through it.
    CMainDlgLink* Link() const;

  private:
    friend struct CPrintRoadProbe; // tests set the road's state to the case they test (app/core/testing)

    // A stop question and the job it is about (the job's start serial; whether one ran when it was asked).
    struct StopQuestion
    {
        uint64_t job = 0;
        bool jobRunning = false;
    };
    bool JobRunning() const;
    // The running job held (paused) for a stop question; then the question's end: true when the job asked about
    // is still the road's (the answer may act on it).
    StopQuestion HoldForStopQuestion();
    bool ReleaseStopQuestion(const StopQuestion& q);
    // The job paused for the stop questions goes on once none is open.
    void ContinueAfterQuestions();
    BOOL AskStop(int mode, const StopQuestion& q);

    // Enters m_csPrintStart; on the UI thread in a wait that serves the sends of the thread that holds it.
    void EnterPrintStart();
    void EndOfJob(CPrintQueue* queue);
    void JobFailed();
    // The end of a job's accounting: the usage counters, the usage file written, then the print record.
    void RecordJob(float lengthM);
    void AppendPrintRecord();
    int PercentDone() const;
    void ShowRunningTask();
    void WriteSideFile(const tag_PRINT_TASKITEM& task) const;
    void ResumeValuesInto(tag_PRINT_TASKITEM& task);
    // The queue's head row set, then the main window told (the list window follows the queue by itself).
    void SetHeadRow(int status, int value, BOOL bRemove);

    CKestrin& m_driver;
    CPrinterSettings& m_settings;
    const CProgramFiles& m_files;
    const CMachineConfig& m_machineConfig;
    CWindowLinks& m_links;
    CMediaOps& m_media;
    CUsageFile& m_usage;
    CJobState& m_job;
    CSettingsFile& m_profile;
    CUiThreadPoster& m_uiThread;
    ErrorReport m_report;
    // The print queue (made by the constructor; never null).
    std::unique_ptr<CPrintQueue> m_pQueue;
    // The hidden window whose timer is the queue's second (null while it does not run).
    std::unique_ptr<CWnd> m_pQueueTick;

    tag_PRINT_TASKITEM* m_pCurTask = nullptr;
    int32_t m_nTotalPasses = 0;
    int32_t m_nPassesDone = 0;
    uint32_t m_nStopMode = 0;
    uint32_t m_bPaused = 0;
    uint32_t m_bInDriverEvent = 0;
    uint32_t m_nTcmLineState = 0;
    bool m_bAbortQuestionPosted = false; // an abort asked from outside waits to be put to the operator
    StopQuestion m_abortQuestion;        // and the job it is about
    uint64_t m_nJobSerial = 0;           // counts the jobs the driver accepted
    int m_nStopQuestions = 0;            // stop questions open (or posted) about the running job
    bool m_bQuestionPaused = false;      // the running job was paused for a stop question, by nothing else
    bool m_bLiveWaitShown = false;       // the message line says the job waits for the RIP's data
    std::string m_strPlanesNote;         // the running job's planes that no heads print, said on the message line
    tag_PRINT_RECORD m_PrintRecord{};
    std::atomic<uint32_t> m_bPrintStarting{0};
    std::atomic<uint32_t> m_bHomeAfterJob{0};
    std::atomic<uint32_t> m_nFlashRequest{0};
    std::atomic<uint32_t> m_dwLastJobTick{0};
    std::atomic<uint32_t> m_dwNetPrintFlag{0};
    // The ids waiting on the tile line, under m_csWaitList.
    std::list<uint32_t> m_WaitList;
    CCriticalSection m_csWaitList;
    CCriticalSection m_csPrintStart;
};
