// The print thread: lead-in, priming, the pass loop, the job's end and its follow-up layers; pause, continue
// and stop from the main program's threads.
#include "common/record_flags.h"
#include "common/units.h"
#include "jobdriver/device.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/kestrin.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/module_state.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int MmToFeedDots(double mm, const tag_PRINT_PARAM& p)
{
    return MmToDots(mm, p.fYDpi);
}

} // namespace

void CKestrin::JoinEndedPrintThreads()
{
    // Join never waits on the calling thread itself, so the ending thread may call this too.
    for (CThread& t : m_threads)
        t.Join();
}

void CKestrin::Pause()
{
    std::atomic_ref<int> pause(m_pause);
    if (pause.load()) return;
    m_pauseEvent.Reset();
    pause.store(1);
}

int CKestrin::Continue()
{
    if (Stopping() || !std::atomic_ref<int>(m_pause).load()) return 1;
    m_pauseEvent.Set();
    return 1;
}

void CKestrin::StopPrint()
{
    std::atomic_ref<int>(m_stop).store(1);
    m_proc.AbortPrintProc();
    // The engines are not taken off here: a pass the carriage is crossing would be cut, and no resumed job can
    // print the rest of a pass. The print thread lets that crossing end and takes them off once the carriage
    // stands; engines armed for a pass whose carriage has not set off go off before the carriage moves again.
    m_pauseEvent.Set();
}

void CKestrin::PassBehind(int next, int step)
{
    // A resumed job starts at next after feeding what is still owed before it (a step the pass motion kept
    // included).
    m_storedStep = float(step + m_move.StoredStep());
    ProcRecord(int(m_storedStep), next);
}

bool CKestrin::PassFinishedAfterStop()
{
    WaitXStands();
    const bool whole = !m_move.EnginesBusy();
    Dev().IMG_SetPrintState(0, 3);
    return whole;
}

void CKestrin::WaitYStands(int* stop)
{
    const BrindleApi& dev = Dev();
    Sleep(100);
    while (dev.MOV_YIsMoving(nullptr, nullptr)) {
        if (KeAborted(stop)) {
            dev.MOV_StopAll(0);
            return;
        }
        Sleep(100);
    }
}

bool CKestrin::CleanDuringJob(int* stop)
{
    const BrindleApi& dev = Dev();
    const tag_PRINT_PARAM& p = Param();
    const uint64_t t0 = GetTickCount64();
    const bool notify = !(p.dwConfigOptions & config_opt::kKeepNotify);
    WaitXStands();
    m_move.EnableUvLamps(0);
    m_move.WaitPrintOver(stop);
    if (notify) dev.SYS_SetExtNotifySig(1);
    if (CleanHead(stop, 0, 255) <= 0) {
        if (notify) dev.SYS_SetExtNotifySig(0);
        return false;
    }
    m_move.ClearCleanDue();
    if (p.bCapCheckAfterClean && !CheckCapingHeightIsSecurity()) return false;
    if (notify) dev.SYS_SetExtNotifySig(0);
    m_times.pausedMs += GetTickCount64() - t0;
    return true;
}

void CKestrin::DoPrintPause()
{
    const BrindleApi& dev = Dev();
    const tag_PRINT_PARAM& p = Param();
    tag_Printer_Info& info = Info();
    if (Stopping()) return;
    WaitXStands();
    m_move.EnableUvLamps(0);
    m_move.WaitPrintOver(nullptr);
    dev.IMG_SetPrintState(0, 3);
    Sleep(300);
    m_move.ParkCarriage(int(kXHome));
    if ((p.dwPrintOptions & print_opt::kIdleFlashPaused) && CheckHomePosition(1, 0)) SetFlashPrint(1);
    KeShared(info.nJobStatus).store(2);
    SendMsgToUp(0, 2);
    dev.UV_SetPowerMode(0);
    (void)m_pauseEvent.Wait();
    std::atomic_ref<int>(m_pause).store(0);
    dev.MOV_StopAll(0);
    if (Stopping()) return;
    dev.SYS_SetAlarmFlag(1);
    Sleep(1000);
    dev.SYS_SetAlarmFlag(0);
    if (m_capped.load() && DoPrintHeadCaping(0, &m_stop) < 0) return;
    KeShared(info.nJobStatus).store(1);
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    dev.UV_SetPowerMode(1);
    m_move.MarkResumed();
    SendMsgToUp(0, 1);
}

void CKestrin::ProcRecord(int step, int pass)
{
    m_recordedPass = pass;
    // One write for the pair: a crash between two writes would leave the step of one pass beside another pass.
    KeProfileWriteInts(Host(), "RePrint", {{"StepBP", step}, {"LastPass", pass}});
}

int CKestrin::MovPicDistance()
{
    const BrindleApi& dev = Dev();
    const tag_PRINT_PARAM& p = Param();
    const tag_Printer_Info& info = Info();
    KeModuleState& module = Module();
    const tag_PRINT_TASKITEM& copy = module.lastTask;
    if (m_sameTaskAgain) return 1;
    const int head = int(p.nJetsPerGroup * 48 * p.nJetRate * p.nGroups);
    const int inch = int(48 * p.fYDpi);
    const int margin = MmToDots(p.fStartX, p.fXDpi);
    int h = 0;
    int check = 0;
    if (p.nMachineType == 1) {
        const int pass = (p.nAppType == 1 && m_mode.bStepPrint) ? 0 : m_resumePass;
        int target = int(m_proc.GetFPDDisToZero(pass) * 48) + MmToFeedDots(p.fStartY + p.fMediaWidthMm, p) * 48;
        if (target < 0) target = 0;
        m_leadInTarget = target;
        h = target - GetCurYPosition();
        check = 1;
    } else {
        if (m_resumeFlag) {
            const int step = int(m_storedStep);
            if (step != 0) dev.MOV_MoveY(0, p.nYSpeedIndex, step, 0, 1);
            m_storedStep = 0;
            return 1;
        }
        if (copy.Settings.bDoublePrint) return 1;
        if (p.nMachineType == 2) {
            dev.MOV_SetYPosition(0x80000, 0x80000);
            h = MmToFeedDots(p.fStartY, p) * 48;
            if (module.lastPrintStartMargin != p.fStartX && module.lastPrintStartMargin >= 0) {
                module.lastPrintStartMargin = p.fStartX;
                return 1;
            }
            if (h < 48) h = MmToFeedDots(1, p) * 48;
        } else {
            const int z = info.nLinesToImageZero;
            if (p.dwPrintOptions & print_opt::kLeadInByMargin) {
                h = (MmToFeedDots(p.fLeadInMm, p) + z) * 48;
                if (p.fLeadInMm < 1.0f) return 1;
                if (h < 48) h = MmToFeedDots(1, p) * 48;
                if (m_lastLeadInMargin != margin && m_lastLeadInMargin >= 0) {
                    m_lastLeadInMargin = margin;
                    return 1;
                }
                if (m_skipNextLeadIn) {
                    h = 0;
                    m_skipNextLeadIn = 0;
                }
            } else {
                h = info.nJobsDone > 0 ? (int(m_proc.GetFPDDisToZero(0)) + z + MmToFeedDots(p.fLeadInMm, p)) * 48
                                       : head;
                if (copy.dwTaskFlags & task_flag::kPatternTask) h = head;
                if (p.dwPrintOptions & print_opt::kOverTravelFeed) h = MmToFeedDots(10, p) * 48;
                if (module.lastPrintStartMargin == p.fStartX && p.fStartX > 0) {
                    if (m_prevSkipFirstReadyWait) h = (int(m_proc.GetFPDDisToZero(0)) + z) * 48;
                    if (KeShared(Info().bManualYMoved).load()) {
                        h = 0;
                        KeShared(Info().bManualYMoved).store(0);
                    }
                } else {
                    h = 0;
                }
                module.lastPrintStartMargin = p.fStartX;
            }
        }
        if (h < 0) h = 0;
    }
    if (check && (copy.dwTaskFlags & task_flag::kPatternTask) && p.nAppType != 1) {
        h = head;
        check = 0;
    }
    if (h != 0) {
        dev.MOV_MoveY(0, 3, h, 0, 1);
        if (p.nMachineType != 1 && h < 0 && m_mode.nSideWord == 0) {
            WaitYStands(&m_stop);
            dev.MOV_MoveY(0, p.nYSpeedIndex, inch, 0, 1);
        }
        if (check) {
            WaitYStands(&m_stop);
            WaitYStands(&m_stop);
            Sleep(500);
            if (!CheckYAxisPos(m_leadInTarget, &m_stop)) dev.SYS_ErrorTrace(1, "Failed in CheckYAxisPos");
        }
    }
    m_lastLeadInMargin = margin;
    return 1;
}

void CKestrin::SetZdisToPic(const tag_PASSIMG_DES* d)
{
    const tag_PRINT_PARAM& p = Param();
    tag_Printer_Info& info = Info();
    const int ht = int(m_mode.ImageInfo.nHeight);
    const int passes = std::max(1, int(m_mode.nBandPasses));
    const int nozzles = int(m_mode.nNozzlesPerPass);
    const int rows = m_move.MaxYOffsetRows();
    int& z = info.nLinesToImageZero;
    if (d) {
        const int line = d->nImageLine;
        if (Module().lastTask.nSideOption) {
            z = line > 0 ? 0 : line / passes;
            return;
        }
        if (line < ht) {
            if (line > 0 || nozzles + rows + line / passes > 0)
                z = (ht - line) / passes;
            else
                z = 0;
            z = std::min(z, nozzles + rows);
        } else {
            z = (ht - line) / passes;
        }
    }
    m_tailDistance = p.nTailMm ? (MmToFeedDots(double(p.nTailMm), p) + z) * 48 : 0;
}

void CKestrin::ProcPrtOverYMov()
{
    const tag_PRINT_PARAM& p = Param();
    if (p.nMachineType != 1 && (p.dwPrintOptions & print_opt::kOverTravelFeed))
        Dev().MOV_MoveY(0, 0, MmToFeedDots(p.fOverTravelMm, p) * 48, 0, 1);
}

int CKestrin::DoTailPrtProc()
{
    const tag_PRINT_PARAM& p = Param();
    tag_Printer_Info& info = Info();
    tag_PRINT_TASKITEM* task = info.pRunningTask;
    if (task && !Stopping() && int(task->Settings.nVarnishMode) > 0 && (task->nFollowLayer || task->nFollowLayer2)) {
        const uint32_t a = task->nFollowLayer;
        const uint32_t b = task->nFollowLayer2;
        const uint32_t stage = ++task->bFollowRun;
        int kind = -1;
        if (stage == 1) {
            if (a) {
                task->Settings.nPassCount = a;
                kind = b ? 1 : 0;
            } else {
                task->Settings.nPassCount = b;
                kind = 2;
            }
        } else if (stage == 2 && a && b) {
            task->Settings.nPassCount = b;
            kind = 2;
        }
        if (kind >= 0) {
            const int previousRunMode = m_runMode;
            (void)previousRunMode;
            m_runMode = kind;
            m_move.SetRunMode(kind);
            m_proc.EnableColor(0, 0, kind < 2 ? 1 : 0);
            if (kind == 2 && p.fNoDataRaiseMm > 0.1f) {
                CMH_CarMove(p.fNoDataRaiseMm, 1, &m_stop);
                (void)CheckCapingHeightIsSecurity();
            }
            if (task->dwTaskFlags & task_flag::kAlternateSide) task->nSideOption = task->nSideOption ? 0 : 1;
            m_move.ResetStepAccounting();
            if (DoStartTask(task).name == KeJobStartResult::Started) {
                SendMsgToUp(5, kind);
                return 1;
            }
        } else if (m_runMode == 2 && p.fNoDataRaiseMm > 0.1f) {
            CMH_CarVHMovDest(&m_stop, 0);
        }
    }
    info.nLastSideWord = task ? int(task->nSideOption) : 0;
    m_jobEndY = GetCurYPosition();
    KeShared(info.nJobStatus).store(0);
    m_printing = 0;
    Dev().UV_SetPowerMode(0);
    SendMsgToUp(0, 0);
    return 0;
}

namespace {

// What a pass the pass processor did not hand over means for the job; 0 (past the end, or aborted) fails nothing.
KeResult<KePrintResult> PassFailure(int n)
{
    if (n == CPrintDataProc::kPassRefused) return {KePrintResult::PassRefused};
    if (n == CPrintDataProc::kPassNoBuffer) return {KePrintResult::PassNoBuffer};
    if (n < 0) return {KePrintResult::PassNotPrepared, n};
    return {KePrintResult::Done};
}

// A job whose carriage or feed failed makes no end-of-job move.
bool MotionFailed(KePrintResult end)
{
    return end == KePrintResult::PreviousPassNotDone || end == KePrintResult::YStepFailed ||
           end == KePrintResult::PrintMoveFailed;
}

} // namespace

void CKestrin::PrintProcThread()
{
    const BrindleApi& dev = Dev();
    const tag_PRINT_PARAM& p = Param();
    tag_Printer_Info& info = Info();
    int* stop = &m_stop;
    int i = m_resumePass;
    KeResult<KePrintResult> end{KePrintResult::Done};
    tag_PASSIMG_DES* d = nullptr;
    tag_PASSIMG_DES lastPrinted{};
    bool havePrinted = false;
    bool lastPassWhole = false;
    int firstPass = m_skipFirstReadyWait ? 0 : 1;
    m_recordedPass = m_resumePass;

    [&]() {
        if (p.dwPrintOptions & print_opt::kCleanBeforePrint) {
            // A cleaning that failed without a stop is a failed job, not a finished one.
            if (CleanHead(stop, -1, 255) <= 0) {
                if (!Stopping()) end = {KePrintResult::CleanBeforeJobFailed};
                return;
            }
        }
        if (Stopping()) return;
        EnableDrvSet(0);
        m_move.EnableUvLamps(0);
        if (std::abs(int64_t(dev.MOV_GetXPosition()) - int64_t(kXHome)) > int64_t(p.fXDpi / 4)) m_move.ReturnHome();
        MovPicDistance();
        (void)m_proc.ProcessPass(unsigned(m_resumePass), &d);
        m_move.SetFirstDataLine(m_proc.GetFirstDataLine());
        SetFlashPrint(0);
        if (p.nAppType == 1 && firstPass) dev.IMG_SetFlashPrint(p.fIdleFlashHz, 2.0f, 1.0f, 3);
        if (Stopping()) return;
        SendMsgToUp(1, 0);
        WaitXStands();
        if (Stopping()) return;
        EnableDrvSet(0);
        WaitYStands(stop);
        Sleep(100);
        m_move.RecordYStart();
        if (p.nMachineType == 1 && !CheckCarriagePosition(int(kXHome), -1, 0)) {
            end = {KePrintResult::HomeBeforeFirstPass};
            return;
        }
        m_feedCheck.SkipNext();
        const uint64_t start = GetTickCount64();
        dev.SYS_SetAlarmFlag(0);
        i = m_resumePass;
        const int total = info.nTotalPasses;
        while (i < total) {
            int n = m_proc.ProcessPass(unsigned(i + 1), &d);
            while (n == CPrintDataProc::kPassRefused && m_move.WaitDeviceBack(stop) == 1)
                n = m_proc.ProcessPass(unsigned(i + 1), &d);
            if (n <= 0) {
                i -= 1;
                end = PassFailure(n);
                break;
            }
            if (firstPass) {
                if (!WaitExtReady(stop)) break;
                firstPass = 0;
                dev.SYS_SetPrtOutFlag(1);
                dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
            }
            const int step = m_fixedYStep ? ((i == 0 && p.nMachineType == 1) ? 0 : m_fixedYStep) : d->nFeed;
            const int store = m_fixedYStep ? 0 : IsNeedStoreStp(d);
            // The resume point names the first pass not printed and the step not fed before it. The pass before
            // this one may still be crossing: only once its engines have finished does the point move on to this
            // pass. A stop lets that crossing end first; a carriage that stood before the pass's last column
            // leaves the pass to be printed again.
            if (m_move.WaitPassDone(stop) != 0) {
                if (!Stopping()) {
                    end = {KePrintResult::PreviousPassNotDone};
                    break;
                }
                if (!PassFinishedAfterStop()) break;
            }
            PassBehind(i, step);
            if (dev.MOV_QuerySyncError()) Pause();
            if (std::atomic_ref<int>(m_pause).load()) {
                const uint64_t t0 = GetTickCount64();
                DoPrintPause();
                m_times.pausedMs += GetTickCount64() - t0;
            } else if (m_move.CleanDue()) {
                if (!CleanDuringJob(stop)) {
                    if (!Stopping()) end = {KePrintResult::CleaningFailed};
                    break;
                }
            }
            if (Stopping()) break;
            if ((step != 0 || store) && m_move.MoveYStep(step, store, stop) <= 0) {
                // A step that failed without a stop means the previous pass never finished: the job failed.
                if (!Stopping()) end = {KePrintResult::YStepFailed};
                break;
            }
            // The feed is commanded (a stop no longer holds it back): nothing is owed before this pass any more,
            // whatever comes next.
            m_storedStep = 0;
            ProcRecord(0, i);
            if (std::atomic_ref<int>(m_pause).load()) DoPrintPause();
            if (Stopping()) break;
            info.nCurrentPass = i;
            if (d->bNotSent) {
                end = {KePrintResult::PassNotSent};
                break;
            }
            m_times.elapsedMs = GetTickCount64() - start;
            SendMsgToUp(1, i);
            const int moved = m_move.PassesPrinted();
            if (m_move.PrintXMove(d, stop) <= 0) {
                end = {KePrintResult::PrintMoveFailed};
                break;
            }
            // A stop before the carriage set off: the pass is not printed, and the resume point stays at it. Once
            // the carriage is on its way the pass goes on to its end, and the next turn of the loop (or the end of
            // the job, after the last pass) sees it behind us before it ends the job for the stop.
            if (Stopping() && m_move.PassesPrinted() == moved) break;
            CalInkUage(d);
            lastPrinted = *d;
            havePrinted = true;
            ++i;
        }
        WaitXStands();
        // The last pass's crossing has ended: it is whole unless the carriage stood short of its last column.
        lastPassWhole = i == total && !m_move.EnginesBusy();
        SetZdisToPic(havePrinted ? &lastPrinted : nullptr);
        dev.SYS_SetPrtOutFlag(0);
        ProcPrtOverYMov();
        if (!MotionFailed(end.name))
            m_move.EndJobMove(end.name == KePrintResult::Done && !Stopping(), m_tailDistance, stop);
        ++info.nJobsDone;
    }();
    FinishPrintProc(end, i, lastPassWhole);
}

void CKestrin::FinishPrintProc(const KeResult<KePrintResult>& end, int i, bool lastPassWhole)
{
    const BrindleApi& dev = Dev();
    tag_Printer_Info& info = Info();
    m_move.EnableUvLamps(0);
    const bool stopped = Stopping();
    if (!stopped)
        ProcRecord(0, 0);
    else if (lastPassWhole)
        PassBehind(i, 0); // stopped while the last pass crossed, which it finished
    // After a stop the resume point says how far the job got.
    m_passesPrinted = (stopped ? m_recordedPass : i) - m_resumePass;
    m_lastPassReached = i;
    info.nYFeedCommanded = 0;
    info.nYFeedMeasured = 0;
    (void)m_proc.StopPrintProc();
    RecordInkUsage();
    WaitXStands();
    // This thread's last writes come before a follow-up layer's thread can start.
    m_prevSkipFirstReadyWait = m_skipFirstReadyWait;
    dev.SYS_SetAlarmFlag(0);
    if (end.name != KePrintResult::Done) {
        Logf(LogLevel::Warning, "kestrin", "the job failed at pass %d: %s", i, KeResultText(end.name));
        m_printing = 0;
        m_lastError = KeCallerCode(end);
        KeShared(info.nJobStatus).store(0);
        dev.UV_SetPowerMode(0);
        SendMsgToUp(3, i);
    } else {
        (void)DoTailPrtProc();
    }
}
