#pragma once
// CKeDriver: the print-job driver behind CKestrin (kestrin.h). It adds to the machine-control object everything that
// runs one print job: the pass processor it feeds, the pass motion, the write-data callback's set-up, the job events
// to the main program and the driver's result codes. CKestrin passes its callers' calls on to it, from the main
// program's UI thread and its worker threads; the job events come from the print thread.
#include "common/print_param.h"
#include "jobdriver/internal/jobparts.h"
#include "jobdriver/internal/keobj.h"
#include "jobdriver/internal/printmove.h"
#include "jobdriver/internal/writedata.h"
#include "jobdriver/kestrin.h"
#include "jobdriver/results.h"
#include "passproc/printdataproc.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"

#include <atomic>
#include <memory>
#include <string>

class CKeJobStart;
class CKePrintThread;

struct tag_PrintHeadOpt;

class CKeDriver : public CKeObj
{
  public:
    using EventCallback = CJobEvents::Callback;

    // On the context given, which outlives the driver.
    explicit CKeDriver(CKeContext& context);
    ~CKeDriver() override;

    // Pass processor and pattern generator set-up, then the board: the device layer's code when no board is
    // loaded, InitKestrin's negative code, -13 when the head voltage is not ready; else InitKestrin's result.
    int Initialize(const char* programFolder, unsigned uiThreadId, int mode, tag_PrintHeadOpt* headOpt);
    // Copies block into the current parameter block and derives the dependent values. 1.
    int SetPrintParameter(const tag_PRINT_PARAM* block, int keepMotion);
    void GetPrintParameter(tag_PRINT_PARAM* out) const;
    tag_PRINT_PARAM* GetCurrentParameter();
    tag_Printer_Info* GetCurPrinterInfo();
    // The three event targets; any may be empty.
    void SetMsgHandle(HWND window, unsigned long threadId, EventCallback callback);
    int GetPrintStatus() const;
    int GetLastError() const { return m_lastError.load(); }
    // Writes an adjust file of the pattern type through the library's pattern generator: 1 when it gave a path.
    int GenerateAdjFile(std::string& path, unsigned type, int a, unsigned b, int c);

    // Derived values the job start and the print thread use.
    int HeadLengthMm() const { return m_headLength; }
    int TileTransferCounts() const { return m_tileTransfer; }
    float InverseFeedScale() const { return m_inverseFeedScale; }

    // ---- Job start (CKeJobStart, internal/job_start.h) and print thread (CKePrintThread, internal/print_thread.h).
    // Starts a print job from the caller's task record (kept alive by the caller for the whole job): the job's
    // total passes, 0 for an empty run the task asked for, or a negative KeCode. The caption and the layer choice
    // are written into the task even when the start fails.
    int PrintTask(tag_PRINT_TASKITEM* task);
    // Pause takes effect between passes; Continue returns 1 at once without a pending pause or with a stop pending.
    void Pause();
    int Continue();
    void StopPrint();
    // A pause asked and not continued: the job pauses at its next pass, or is paused.
    bool PausePending();
    // Stops a running job and waits for its print thread to end: the caller may then free the job's task.
    void EndJob();
    // The cleaning the pass motion asks for between passes, on the print thread: false when it failed or the
    // heads were left unsafe where the option asks to check them; the time it took counts as paused.
    bool CleanDuringJob(int* stop);
    int PassesPrinted() const { return m_passesPrinted.load(); }

    // ---- The nozzle-status pattern (kestrin_pattern.cpp), outside a job: sets the gray mode (bits per dot),
    // brings the heads safe and the carriage home, feeds one head length and prints the pattern in one pass in
    // the direction at the X speed index. 0 printed; -1 not homed, -2 heads unsafe and capping not automated,
    // -3 carriage not at home, -4 gray mode refused, -5 printing failed, -6 capping failed. Whatever the result
    // the UV lamp windows and door end off, and a homed carriage ends at home.
    int PrintPHStatus(int grayMode, int direction, int speed);
    int LastPassReached() const { return m_lastPassReached.load(); }

    // ---- Ink usage, output figures, the print-position change and the motion switches (kestrin_output.cpp).
    // length := printed length (m); returns the area printed since the first data line per hour of printing
    // time (m^2/h, pauses left out), 0 before any printing time has passed.
    float GetCurOutputArea(float* length);
    // length := printed length (m); returns the printed area (m^2).
    float GetCompletePrintArea(float* length);
    // Shifts the running job's print: dx across (mm), dy1/dy2 the two images of a double print and dy3 its
    // centre (mm); equal shifts become a feed correction, unequal ones an image shift in the pass processor.
    // mode != 0 applies the X shift at once, else pass by pass. 1.
    int ChangePrtPosition(float dx, float dy1, float dy2, float dy3, int mode);
    // 1 while a requested position change is still being carried out.
    int IsImgPrtPosIsAdjusting();
    void EnableDoorDetect(int on);
    // Lets the motion run (1) or stops it (0) on the board: 0 when the board refused, else 1.
    int EnableMotionRun(int on);
    int MotionIsStopByPrt() const { return m_motionStopped.load(); }

    // ---- The job's parts: the pass processor, the pass motion, where the job events go, the ink account, the
    // job's times and the media-feed check.
    CPrintDataProc& PassProcessor() { return m_proc; }
    CPrintMove& PassMotion() { return m_move; }
    CJobEvents& JobEvents() { return m_events; }
    CInkAccount& InkAccount() { return m_ink; }
    KeJobTimes& JobTimes() { return m_times; }
    CFeedCheck& FeedCheck() { return m_feedCheck; }

  protected:
    // The job start and the print thread work on the job state below.
    friend class CKeJobStart;
    friend class CKePrintThread;

    // Delivers one job event: the window (blocking), the thread (one retry after 10 ms), the callback.
    void SendMsgToUp(int wParam, int lParam) { m_events.Send(wParam, lParam); }
    bool Stopping() { return std::atomic_ref<int>(m_stop).load() != 0; }

    // ---- Ink usage and the media-feed check (kestrin_output.cpp).
    // Adds the pass's ink to the accumulators, each ink channel once however many colours share it.
    void CalcInkUsage(tag_PASSIMG_DES* pass);
    // Moves the accumulators' whole thousands into the four usage counters of each channel. 1.
    int RecordInkUsage();
    // The media-feed deviation check for a commanded feed of a counts: the feed factor, 1 - correction.

    // The context's board write, which outlives the driver: the pass buffers the processor lets go of as it ends
    // can still end the write's lease.
    CBoardWrite& m_boardWrite{Context().BoardWrite()};
    CPrintDataProc m_proc;
    CPrintMove m_move{m_machineContext};
    // Signalled while the job is not paused.
    CEvent m_pauseEvent{true, true};
    // Plain ints handed by address as the abort flag of long operations; every access goes through atomic_ref.
    int m_pause = 0;
    int m_stop = 0;
    std::atomic<int> m_lastError{0};
    CJobEvents m_events{m_machineContext};
    const tag_PrintHeadOpt* m_headOpt = nullptr;
    std::string m_programFolder;
    int m_headLength = 0;
    int m_tileTransfer = 0;
    float m_inverseFeedScale = 1.0f;

    // Job state (written by the job start and the print thread).
    tag_IMGPROCMODE m_mode{};
    int m_sameTaskAgain = 0;
    int m_resumePass = 0;
    int m_resumeFlag = 0;
    float m_storedStep = 0;
    // The pass the resume point names (the last ProcRecord's).
    int m_recordedPass = 0;
    int m_skipFirstReadyWait = 0;
    int m_prevSkipFirstReadyWait = 0;
    int m_fixedYStep = 0;
    int m_runMode = 0;
    int m_lastLeadInMargin = -1;
    int m_leadInTarget = 0;
    int m_tailDistance = 0;
    int m_jobEndY = 0;
    KeJobTimes m_times;
    std::atomic<int> m_passesPrinted{0};
    std::atomic<int> m_lastPassReached{0};

    CInkAccount m_ink;
    CFeedCheck m_feedCheck{m_machineContext, MachineMotion(), m_events};
    std::atomic<int> m_motionStopped{0};

    // Last, so that their threads end before the state they work on goes.
    std::unique_ptr<CKeJobStart> m_jobStart;
    std::unique_ptr<CKePrintThread> m_printThread;
};
