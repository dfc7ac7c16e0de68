// CKePrintThread: lead-in, priming, the pass loop, the job's end and its follow-up layers; pause, continue and stop
// from the main program's threads.
#include "jobdriver/internal/print_thread.h"

#include "common/record_flags.h"
#include "common/units.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/job_start.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/machine/internal/machine.h"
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

bool CKePrintThread::Launch()
{
    // The other slot holds an ended thread (or none): collect it, then start the job's thread there.
    const int slot = 1 - m_threadSlot.load();
    m_threads[slot].Join();
    m_threadSlot = slot;
    return m_threads[slot].Start([this](CThread&) { Run(); });
}

void CKePrintThread::JoinEnded()
{
    // Join never waits on the calling thread itself, so the ending thread may call this too.
    for (CThread& t : m_threads)
        t.Join();
}

void CKePrintThread::Pause()
{
    std::atomic_ref<int> pause(m_ke.m_pause);
    if (pause.load()) return;
    m_ke.m_pauseEvent.Reset();
    pause.store(1);
}

int CKePrintThread::Continue()
{
    if (m_ke.Stopping() || !std::atomic_ref<int>(m_ke.m_pause).load()) return 1;
    m_ke.m_pauseEvent.Set();
    return 1;
}

void CKePrintThread::Stop()
{
    std::atomic_ref<int>(m_ke.m_stop).store(1);
    m_ke.m_proc.AbortPrintProc();
    // The engines are not taken off here: a pass the carriage is crossing would be cut, and no resumed job can
    // print the rest of a pass. The print thread lets that crossing end and takes them off once the carriage
    // stands; engines armed for a pass whose carriage has not set off go off before the carriage moves again.
    m_ke.m_pauseEvent.Set();
}

int CKePrintThread::WaitExtReady(int* stop)
{
    const BrindleApi& dev = m_ke.Dev();
    if (m_ke.Param().nAppType != 1) return 1;
    m_ke.SendMsgToUp(6, 1);
    while (!KeAborted(stop)) {
        if (dev.SYS_GetWorkReadyState() && dev.SYS_GetWorkReadyState()) {
            m_ke.SendMsgToUp(6, 0);
            return 1;
        }
        Sleep(100);
    }
    m_ke.SendMsgToUp(6, 0);
    return 0;
}

int CKePrintThread::IsNeedStoreStp(const tag_PASSIMG_DES* pass)
{
    return pass && pass->bTrimmed && pass->bEmpty ? 1 : 0;
}

void CKePrintThread::PassBehind(int next, int step)
{
    // A resumed job starts at next after feeding what is still owed before it (a step the pass motion kept
    // included).
    m_ke.m_storedStep = float(step + m_ke.m_move.StoredStep());
    ProcRecord(int(m_ke.m_storedStep), next);
}

bool CKePrintThread::PassFinishedAfterStop()
{
    m_ke.WaitXStands();
    const bool whole = !m_ke.m_move.EnginesBusy();
    m_ke.Dev().IMG_SetPrintState(0, 3);
    return whole;
}

void CKePrintThread::WaitYStands(int* stop)
{
    const BrindleApi& dev = m_ke.Dev();
    Sleep(100);
    while (dev.MOV_YIsMoving(nullptr, nullptr)) {
        if (KeAborted(stop)) {
            dev.MOV_StopAll(0);
            return;
        }
        Sleep(100);
    }
}

bool CKePrintThread::CleanDuringJob(int* stop)
{
    const BrindleApi& dev = m_ke.Dev();
    const tag_PRINT_PARAM& p = m_ke.Param();
    const uint64_t t0 = GetTickCount64();
    const bool notify = !(p.dwConfigOptions & config_opt::kKeepNotify);
    m_ke.WaitXStands();
    m_ke.m_move.EnableUvLamps(0);
    m_ke.m_move.WaitPrintOver(stop);
    if (notify) dev.SYS_SetExtNotifySig(1);
    if (m_ke.Machine().cleaning.CleanHead(stop, 0, 255) <= 0) {
        if (notify) dev.SYS_SetExtNotifySig(0);
        return false;
    }
    m_ke.m_move.ClearCleanDue();
    if (p.bCapCheckAfterClean && !m_ke.Machine().capping.CheckCappingHeightIsSafe()) return false;
    if (notify) dev.SYS_SetExtNotifySig(0);
    m_ke.m_times.pausedMs += GetTickCount64() - t0;
    return true;
}

void CKePrintThread::DoPause()
{
    const BrindleApi& dev = m_ke.Dev();
    const tag_PRINT_PARAM& p = m_ke.Param();
    tag_Printer_Info& info = m_ke.Info();
    if (m_ke.Stopping()) return;
    m_ke.WaitXStands();
    m_ke.m_move.EnableUvLamps(0);
    m_ke.m_move.WaitPrintOver(nullptr);
    dev.IMG_SetPrintState(0, 3);
    Sleep(300);
    m_ke.m_move.ParkCarriage(int(kXHome));
    if ((p.dwPrintOptions & print_opt::kIdleFlashPaused) && m_ke.Machine().homing.CheckHomePosition(1, 0))
        m_ke.Machine().ink.SetFlashPrint(1);
    KeShared(info.nJobStatus).store(2);
    m_ke.SendMsgToUp(0, 2);
    dev.UV_SetPowerMode(0);
    (void)m_ke.m_pauseEvent.Wait();
    std::atomic_ref<int>(m_ke.m_pause).store(0);
    dev.MOV_StopAll(0);
    if (m_ke.Stopping()) return;
    dev.SYS_SetAlarmFlag(1);
    Sleep(1000);
    dev.SYS_SetAlarmFlag(0);
    if (m_ke.m_capped.load() && m_ke.Machine().capping.DoPrintHeadCapping(0, &m_ke.m_stop) < 0) return;
    KeShared(info.nJobStatus).store(1);
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    dev.UV_SetPowerMode(1);
    m_ke.m_move.MarkResumed();
    m_ke.SendMsgToUp(0, 1);
}

void CKePrintThread::ProcRecord(int step, int pass)
{
    m_ke.m_recordedPass = pass;
    // One write for the pair: a crash between two writes would leave the step of one pass beside another pass.
    KeProfileWriteInts(m_ke.Host(), "RePrint", {{"StepBP", step}, {"LastPass", pass}});
}

int CKePrintThread::MovPicDistance()
{
    const BrindleApi& dev = m_ke.Dev();
    const tag_PRINT_PARAM& p = m_ke.Param();
    const tag_Printer_Info& info = m_ke.Info();
    KeModuleState& module = m_ke.Module();
    const tag_PRINT_TASKITEM& copy = module.lastTask;
    if (m_ke.m_sameTaskAgain) return 1;
    const int head = int(p.nJetsPerGroup * 48 * p.nJetRate * p.nGroups);
    const int inch = int(48 * p.fYDpi);
    const int margin = MmToDots(p.fStartX, p.fXDpi);
    int h = 0;
    int check = 0;
    if (p.nMachineType == 1) {
        const int pass = (p.nAppType == 1 && m_ke.m_mode.bStepPrint) ? 0 : m_ke.m_resumePass;
        int target = int(m_ke.m_proc.GetFPDDisToZero(pass) * 48) + MmToFeedDots(p.fStartY + p.fMediaWidthMm, p) * 48;
        if (target < 0) target = 0;
        m_ke.m_leadInTarget = target;
        h = target - m_ke.Machine().homing.GetCurYPosition();
        check = 1;
    } else {
        if (m_ke.m_resumeFlag) {
            const int step = int(m_ke.m_storedStep);
            if (step != 0) dev.MOV_MoveY(0, p.nYSpeedIndex, step, 0, 1);
            m_ke.m_storedStep = 0;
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
                if (m_ke.m_lastLeadInMargin != margin && m_ke.m_lastLeadInMargin >= 0) {
                    m_ke.m_lastLeadInMargin = margin;
                    return 1;
                }
                if (m_ke.m_skipNextLeadIn) {
                    h = 0;
                    m_ke.m_skipNextLeadIn = 0;
                }
            } else {
                h = info.nJobsDone > 0 ? (int(m_ke.m_proc.GetFPDDisToZero(0)) + z + MmToFeedDots(p.fLeadInMm, p)) * 48
                                       : head;
                if (copy.dwTaskFlags & task_flag::kPatternTask) h = head;
                if (p.dwPrintOptions & print_opt::kOverTravelFeed) h = MmToFeedDots(10, p) * 48;
                if (module.lastPrintStartMargin == p.fStartX && p.fStartX > 0) {
                    if (m_ke.m_prevSkipFirstReadyWait) h = (int(m_ke.m_proc.GetFPDDisToZero(0)) + z) * 48;
                    if (KeShared(m_ke.Info().bManualYMoved).load()) {
                        h = 0;
                        KeShared(m_ke.Info().bManualYMoved).store(0);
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
        if (p.nMachineType != 1 && h < 0 && m_ke.m_mode.nSideWord == 0) {
            WaitYStands(&m_ke.m_stop);
            dev.MOV_MoveY(0, p.nYSpeedIndex, inch, 0, 1);
        }
        if (check) {
            WaitYStands(&m_ke.m_stop);
            WaitYStands(&m_ke.m_stop);
            Sleep(500);
            if (!m_ke.Machine().media.CheckYAxisPos(m_ke.m_leadInTarget, &m_ke.m_stop))
                dev.SYS_ErrorTrace(1, "Failed in CheckYAxisPos");
        }
    }
    m_ke.m_lastLeadInMargin = margin;
    return 1;
}

void CKePrintThread::SetZdisToPic(const tag_PASSIMG_DES* d)
{
    const tag_PRINT_PARAM& p = m_ke.Param();
    tag_Printer_Info& info = m_ke.Info();
    const int ht = int(m_ke.m_mode.ImageInfo.nHeight);
    const int passes = std::max(1, int(m_ke.m_mode.nBandPasses));
    const int nozzles = int(m_ke.m_mode.nNozzlesPerPass);
    const int rows = m_ke.m_move.MaxYOffsetRows();
    int& z = info.nLinesToImageZero;
    if (d) {
        const int line = d->nImageLine;
        if (m_ke.Module().lastTask.nSideOption) {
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
    m_ke.m_tailDistance = p.nTailMm ? (MmToFeedDots(double(p.nTailMm), p) + z) * 48 : 0;
}

void CKePrintThread::ProcPrtOverYMov()
{
    const tag_PRINT_PARAM& p = m_ke.Param();
    if (p.nMachineType != 1 && (p.dwPrintOptions & print_opt::kOverTravelFeed))
        m_ke.Dev().MOV_MoveY(0, 0, MmToFeedDots(p.fOverTravelMm, p) * 48, 0, 1);
}

int CKePrintThread::DoTailPrtProc()
{
    const tag_PRINT_PARAM& p = m_ke.Param();
    tag_Printer_Info& info = m_ke.Info();
    tag_PRINT_TASKITEM* task = info.pRunningTask;
    if (task && !m_ke.Stopping() && int(task->Settings.nVarnishMode) > 0 &&
        (task->nFollowLayer || task->nFollowLayer2)) {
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
            const int previousRunMode = m_ke.m_runMode;
            (void)previousRunMode;
            m_ke.m_runMode = kind;
            m_ke.m_move.SetRunMode(kind);
            m_ke.m_proc.EnableColor(0, 0, kind < 2 ? 1 : 0);
            if (kind == 2 && p.fNoDataRaiseMm > 0.1f) {
                m_ke.Machine().capping.CMH_CarMove(p.fNoDataRaiseMm, 1, &m_ke.m_stop);
                (void)m_ke.Machine().capping.CheckCappingHeightIsSafe();
            }
            if (task->dwTaskFlags & task_flag::kAlternateSide) task->nSideOption = task->nSideOption ? 0 : 1;
            m_ke.m_move.ResetStepAccounting();
            if (m_ke.m_jobStart->Start(task).name == KeJobStartResult::Started) {
                m_ke.SendMsgToUp(5, kind);
                return 1;
            }
        } else if (m_ke.m_runMode == 2 && p.fNoDataRaiseMm > 0.1f) {
            m_ke.Machine().capping.CMH_CarVHMovDest(&m_ke.m_stop, 0);
        }
    }
    info.nLastSideWord = task ? int(task->nSideOption) : 0;
    m_ke.m_jobEndY = m_ke.Machine().homing.GetCurYPosition();
    KeShared(info.nJobStatus).store(0);
    m_ke.m_printing = 0;
    m_ke.Dev().UV_SetPowerMode(0);
    m_ke.SendMsgToUp(0, 0);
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

void CKePrintThread::Run()
{
    const BrindleApi& dev = m_ke.Dev();
    const tag_PRINT_PARAM& p = m_ke.Param();
    tag_Printer_Info& info = m_ke.Info();
    int* stop = &m_ke.m_stop;
    int i = m_ke.m_resumePass;
    KeResult<KePrintResult> end{KePrintResult::Done};
    tag_PASSIMG_DES* d = nullptr;
    tag_PASSIMG_DES lastPrinted{};
    bool havePrinted = false;
    bool lastPassWhole = false;
    int firstPass = m_ke.m_skipFirstReadyWait ? 0 : 1;
    m_ke.m_recordedPass = m_ke.m_resumePass;

    [&]() {
        if (p.dwPrintOptions & print_opt::kCleanBeforePrint) {
            // A cleaning that failed without a stop is a failed job, not a finished one.
            if (m_ke.Machine().cleaning.CleanHead(stop, -1, 255) <= 0) {
                if (!m_ke.Stopping()) end = {KePrintResult::CleanBeforeJobFailed};
                return;
            }
        }
        if (m_ke.Stopping()) return;
        m_ke.Machine().headDrive.EnableDrvSet(0);
        m_ke.m_move.EnableUvLamps(0);
        if (std::abs(int64_t(dev.MOV_GetXPosition()) - int64_t(kXHome)) > int64_t(p.fXDpi / 4))
            m_ke.m_move.ReturnHome();
        MovPicDistance();
        (void)m_ke.m_proc.ProcessPass(unsigned(m_ke.m_resumePass), &d);
        m_ke.m_move.SetFirstDataLine(m_ke.m_proc.GetFirstDataLine());
        m_ke.Machine().ink.SetFlashPrint(0);
        if (p.nAppType == 1 && firstPass) dev.IMG_SetFlashPrint(p.fIdleFlashHz, 2.0f, 1.0f, 3);
        if (m_ke.Stopping()) return;
        m_ke.SendMsgToUp(1, 0);
        m_ke.WaitXStands();
        if (m_ke.Stopping()) return;
        m_ke.Machine().headDrive.EnableDrvSet(0);
        WaitYStands(stop);
        Sleep(100);
        m_ke.m_move.RecordYStart();
        if (p.nMachineType == 1 && !m_ke.Machine().capping.CheckCarriagePosition(int(kXHome), -1, 0)) {
            end = {KePrintResult::HomeBeforeFirstPass};
            return;
        }
        m_ke.m_feedCheck.SkipNext();
        const uint64_t start = GetTickCount64();
        dev.SYS_SetAlarmFlag(0);
        i = m_ke.m_resumePass;
        const int total = info.nTotalPasses;
        while (i < total) {
            int n = m_ke.m_proc.ProcessPass(unsigned(i + 1), &d);
            while (n == CPrintDataProc::kPassRefused && m_ke.m_move.WaitDeviceBack(stop) == 1)
                n = m_ke.m_proc.ProcessPass(unsigned(i + 1), &d);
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
            const int step = m_ke.m_fixedYStep ? ((i == 0 && p.nMachineType == 1) ? 0 : m_ke.m_fixedYStep) : d->nFeed;
            const int store = m_ke.m_fixedYStep ? 0 : IsNeedStoreStp(d);
            // The resume point names the first pass not printed and the step not fed before it. The pass before
            // this one may still be crossing: only once its engines have finished does the point move on to this
            // pass. A stop lets that crossing end first; a carriage that stood before the pass's last column
            // leaves the pass to be printed again.
            if (m_ke.m_move.WaitPassDone(stop) != 0) {
                if (!m_ke.Stopping()) {
                    end = {KePrintResult::PreviousPassNotDone};
                    break;
                }
                if (!PassFinishedAfterStop()) break;
            }
            PassBehind(i, step);
            if (dev.MOV_QuerySyncError()) Pause();
            if (std::atomic_ref<int>(m_ke.m_pause).load()) {
                const uint64_t t0 = GetTickCount64();
                DoPause();
                m_ke.m_times.pausedMs += GetTickCount64() - t0;
            } else if (m_ke.m_move.CleanDue()) {
                if (!CleanDuringJob(stop)) {
                    if (!m_ke.Stopping()) end = {KePrintResult::CleaningFailed};
                    break;
                }
            }
            if (m_ke.Stopping()) break;
            if ((step != 0 || store) && m_ke.m_move.MoveYStep(step, store, stop) <= 0) {
                // A step that failed without a stop means the previous pass never finished: the job failed.
                if (!m_ke.Stopping()) end = {KePrintResult::YStepFailed};
                break;
            }
            // The feed is commanded (a stop no longer holds it back): nothing is owed before this pass any more,
            // whatever comes next.
            m_ke.m_storedStep = 0;
            ProcRecord(0, i);
            if (std::atomic_ref<int>(m_ke.m_pause).load()) DoPause();
            if (m_ke.Stopping()) break;
            info.nCurrentPass = i;
            if (d->bNotSent) {
                end = {KePrintResult::PassNotSent};
                break;
            }
            m_ke.m_times.elapsedMs = GetTickCount64() - start;
            m_ke.SendMsgToUp(1, i);
            const int moved = m_ke.m_move.PassesPrinted();
            if (m_ke.m_move.PrintXMove(d, stop) <= 0) {
                end = {KePrintResult::PrintMoveFailed};
                break;
            }
            // A stop before the carriage set off: the pass is not printed, and the resume point stays at it. Once
            // the carriage is on its way the pass goes on to its end, and the next turn of the loop (or the end of
            // the job, after the last pass) sees it behind us before it ends the job for the stop.
            if (m_ke.Stopping() && m_ke.m_move.PassesPrinted() == moved) break;
            m_ke.CalcInkUsage(d);
            lastPrinted = *d;
            havePrinted = true;
            ++i;
        }
        // The last pass counts as printed as the others do: once its engines finished it, after the re-positioning
        // of a carriage that stood. Left unfinished it fails the job, which would otherwise end as printed.
        if (end.name == KePrintResult::Done && havePrinted && !m_ke.Stopping() && m_ke.m_move.WaitPassDone(stop) != 0 &&
            !m_ke.Stopping())
            end = {KePrintResult::PreviousPassNotDone};
        m_ke.WaitXStands();
        // The last pass's crossing has ended: it is whole unless the carriage stood short of its last column.
        lastPassWhole = i == total && !m_ke.m_move.EnginesBusy();
        SetZdisToPic(havePrinted ? &lastPrinted : nullptr);
        dev.SYS_SetPrtOutFlag(0);
        ProcPrtOverYMov();
        if (!MotionFailed(end.name))
            m_ke.m_move.EndJobMove(end.name == KePrintResult::Done && !m_ke.Stopping(), m_ke.m_tailDistance, stop);
        ++info.nJobsDone;
    }();
    Finish(end, i, lastPassWhole);
}

void CKePrintThread::Finish(const KeResult<KePrintResult>& end, int i, bool lastPassWhole)
{
    const BrindleApi& dev = m_ke.Dev();
    tag_Printer_Info& info = m_ke.Info();
    m_ke.m_move.EnableUvLamps(0);
    const bool stopped = m_ke.Stopping();
    if (!stopped)
        ProcRecord(0, 0);
    else if (lastPassWhole)
        PassBehind(i, 0); // stopped while the last pass crossed, which it finished
    // After a stop the resume point says how far the job got.
    m_ke.m_passesPrinted = (stopped ? m_ke.m_recordedPass : i) - m_ke.m_resumePass;
    m_ke.m_lastPassReached = i;
    info.nYFeedCommanded = 0;
    info.nYFeedMeasured = 0;
    (void)m_ke.m_proc.StopPrintProc();
    m_ke.RecordInkUsage();
    m_ke.WaitXStands();
    // This thread's last writes come before a follow-up layer's thread can start.
    m_ke.m_prevSkipFirstReadyWait = m_ke.m_skipFirstReadyWait;
    dev.SYS_SetAlarmFlag(0);
    if (end.name != KePrintResult::Done) {
        Logf(LogLevel::Warning, "kestrin", "the job failed at pass %d: %s", i, KeResultText(end.name));
        m_ke.m_printing = 0;
        m_ke.m_lastError = KeCallerCode(end);
        KeShared(info.nJobStatus).store(0);
        dev.UV_SetPowerMode(0);
        m_ke.SendMsgToUp(3, i);
    } else {
        (void)DoTailPrtProc();
    }
}
