#pragma once
// CKestrin: the print-job driver, the library's interface. It runs print jobs (the pass processor it feeds, the pass
// motion, the write-data callback, the job events to the main program) and is the machine's operations
// (CKeMachineOps, kestrin_machine.h) on the same machine. The main program holds one for the whole run and calls it
// from its UI thread and its worker threads; the job events come from the print thread.
//
// Its parts (the machine control and its subsystems, the pass processor, the pass motion, the board write, the job
// start and the print thread) are the library's own: the driver holds them behind a private implementation
// (internal/driver.h), so this header names none of them.
#include "common/job_records.h"
#include "common/print_param.h"
#include "common/task_records.h"

#include "jobdriver/kestrin_context.h"
#include "jobdriver/kestrin_export.h"
#include "jobdriver/kestrin_machine.h"
#include "jobdriver/results.h"
#include <memory>
#include <string>

// The parts: declared before the interface block, so that nothing of them is shown.
class CKeDriver;

KESTRIN_INTERFACE_BEGIN

struct tag_PrintHeadOpt;

// The job-event message (wParam: 0 status, 1 progress, 2 feed deviation, 3 job failed, 5 follow-up layer, 6
// external-ready wait).
constexpr unsigned kJobEventMessage = 0x400 + 2192;

// The integers the driver's callers see for its named results (jobdriver/results.h): the job start's result,
// and the print thread's, kept as its last error. Initialize's are KeInitResult's.
namespace KeCode {
constexpr int kDspRestart = KeCallerCode(KeInitResult::DspRestart);
constexpr int kHeadBoardLink = KeCallerCode(KeInitResult::HeadBoardLink);
constexpr int kMcuStep = KeCallerCode(KeInitResult::McuStep);
constexpr int kMcuInit = KeCallerCode(KeInitResult::McuInit);
constexpr int kFibreLink = KeCallerCode(KeInitResult::FibreLink);
constexpr int kValidDataMask = KeCallerCode(KeInitResult::ValidDataMask);
constexpr int kHeadVoltageNotReady = KeCallerCode(KeInitResult::HeadVoltageNotReady);
constexpr int kNoTask = KeCallerCode(KeJobStartResult::NoTask);
constexpr int kJobRunning = KeCallerCode(KeJobStartResult::JobRunning);
constexpr int kNotInitialised = KeCallerCode(KeJobStartResult::NotInitialised);
constexpr int kHeightUnsafe = KeCallerCode(KeJobStartResult::HeightUnsafe);
constexpr int kNoDataDeclined = KeCallerCode(KeJobStartResult::NoDataDeclined);
constexpr int kStartPassBeyondEnd = KeCallerCode(KeJobStartResult::StartPassBeyondEnd);
constexpr int PassProcessorStart(int n)
{
    return KeCallerCode(KeJobStartResult::PassProcessorStart, n);
}
constexpr int PassMotionStart(int n)
{
    return KeCallerCode(KeJobStartResult::PassMotionStart, n);
}
constexpr int kHomeBeforeFirstPass = KeCallerCode(KePrintResult::HomeBeforeFirstPass);
constexpr int kCleaningFailed = KeCallerCode(KePrintResult::CleaningFailed);
constexpr int kPassNotSent = KeCallerCode(KePrintResult::PassNotSent);
constexpr int kPrintMoveFailed = KeCallerCode(KePrintResult::PrintMoveFailed);
} // namespace KeCode

class CKestrin : public CKeMachineOps
{
  public:
    // The job events' callback (wParam, lParam).
    using EventCallback = void (*)(int wParam, int lParam);

    // On the context given, which outlives the driver.
    explicit CKestrin(CKeContext& context);
    ~CKestrin();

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
    int GetLastError() const;
    // Writes an adjust file of the pattern type through the library's pattern generator: 1 when it gave a path.
    int GenerateAdjFile(std::string& path, unsigned type, int a, unsigned b, int c);

    // ---- Print jobs.
    // Starts a print job from the caller's task record (kept alive by the caller for the whole job): the job's
    // total passes, 0 for an empty run the task asked for, or a negative KeCode. The caption and the layer choice
    // are written into the task even when the start fails.
    int PrintTask(tag_PRINT_TASKITEM* task);
    // Pause takes effect between passes; Continue returns 1 at once without a pending pause or with a stop pending.
    void Pause();
    int Continue();
    // A pause asked and not continued: the job pauses at its next pass, or is paused.
    bool PausePending() const;
    void StopPrint();
    // Stops a running job and waits for its print thread to end: the caller may then free the job's task.
    void EndJob();
    int PassesPrinted() const;

    // ---- The nozzle-status pattern, outside a job: sets the gray mode (bits per dot), brings the heads safe and
    // the carriage home, feeds one head length and prints the pattern in one pass in the direction at the X speed
    // index. 0 printed; -1 not homed, -2 heads unsafe and capping not automated, -3 carriage not at home, -4 gray
    // mode refused, -5 printing failed, -6 capping failed. Whatever the result the UV lamp windows and door end off,
    // and a homed carriage ends at home.
    int PrintPHStatus(int grayMode, int direction, int speed);
    int LastPassReached() const;

    // ---- Ink usage, output figures, the print-position change and the motion switches.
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
    int MotionIsStopByPrt() const;

    // The parts, for the library's own tests and tools (internal/driver.h).
    CKeDriver& Core() { return *m_core; }
    const CKeDriver& Core() const { return *m_core; }

  private:
    explicit CKestrin(std::unique_ptr<CKeDriver> core);
    std::unique_ptr<CKeDriver> m_core;
};

KESTRIN_INTERFACE_END
