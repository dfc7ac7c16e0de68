#pragma once
// CKePrintThread: the print-job driver's print thread. Run is the thread: the cleaning before the job, the lead-in
// and priming, the pass loop (each pass prepared by the pass processor, the feed before it, the print move), the
// pauses and the cleanings the pass motion asks for between passes, the resume point written as the passes go by,
// the job's end and its follow-up layers. Pause, Continue and Stop come from the main program's threads. It keeps
// the two thread slots (a follow-up layer's thread starts from the ending one in the other slot) and works on its
// driver's job state, behind the CKeDriver façade.
#include "common/job_records.h"
#include "jobdriver/internal/driver.h"
#include "jobdriver/results.h"
#include "platform/kernel/thread.h"

#include <atomic>

class CKePrintThread
{
  public:
    explicit CKePrintThread(CKeDriver& driver) : m_ke(driver) {}
    CKePrintThread(const CKePrintThread&) = delete;
    CKePrintThread& operator=(const CKePrintThread&) = delete;

    // Starts the job's thread in the slot not used last, once the thread there has ended: false when it could not
    // start.
    bool Launch();
    // Joins every ended print thread except the caller's own.
    void JoinEnded();
    // Pause takes effect between passes; Continue returns 1 at once without a pending pause or with a stop pending.
    void Pause();
    int Continue();
    void Stop();
    // The pause itself, on the print thread: park, report status 2, wait for Continue or Stop.
    void DoPause();
    // The cleaning the pass motion asks for between passes, on the print thread: false when it failed or the
    // heads were left unsafe where the option asks to check them; the time it took counts as paused.
    bool CleanDuringJob(int* stop);

  private:
    void Run();
    // The thread's end: the resume point, the pass processor stopped, the ink used, and the failed job reported
    // or the job's tail run; i is the pass the job reached.
    void Finish(const KeResult<KePrintResult>& end, int i, bool lastPassWhole);
    int WaitExtReady(int* stop);
    static int IsNeedStoreStp(const tag_PASSIMG_DES* pass);
    int MovPicDistance();
    void ProcRecord(int step, int pass);
    // The pass before next is printed: the resume point moves on to next, with step still to be fed before it.
    void PassBehind(int next, int step);
    // A stop came while the carriage may be crossing the last pass moved: lets the crossing end, takes the
    // engines off and says whether that pass fired every column.
    bool PassFinishedAfterStop();
    void SetZdisToPic(const tag_PASSIMG_DES* pass);
    void ProcPrtOverYMov();
    int DoTailPrtProc();
    void WaitYStands(int* stop);

    CKeDriver& m_ke;
    CThread m_threads[2];
    std::atomic<int> m_threadSlot{0};
};
