// CKeJobStart: the checks before a job, the caption and layer choice, the image-processing mode, the pass
// processor's and the pass motion's job set-up, the board preparation and the print thread's launch.
#include "jobdriver/internal/job_start.h"

#include "common/record_flags.h"
#include "common/units.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/imgprocmode.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/internal/print_thread.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/machine/internal/machine.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The question ends in the full-width question mark, as the operator has always seen it.
constexpr const char* kNoDataQuestion = "Printer will run without Data,are you sure\xEF\xBC\x9F";

// Appends to the caption while it has room; the caption keeps at most 255 characters.
void AppendCaption(std::string& caption, const char* text)
{
    caption += text;
    if (caption.size() > 255) caption.resize(255);
}

// Writes the label and the caption into the task's settings. The label is a copy of the task name
// only under kCopyTaskName. The caption joins the task name, the image's DPI, planes and bits per
// pixel, the print mode's name with the pass count when there is a mode, and the local time. The
// running string is cut to 255 characters, so szCaption always keeps a terminating zero.
void BuildCaption(tag_PRINT_TASKITEM& task, tag_PRINT_PARAM& p)
{
    p.dwCaptionOption = 15;
    if (p.dwPrintOptions & print_opt::kCopyTaskName) {
        // The "%.*s" precision is the size of szName, so a name that fills its field without a
        // terminator still stops at the field's end.
        std::snprintf(task.Settings.szLabel, sizeof task.Settings.szLabel, "%.*s", int(sizeof task.szName),
                      task.szName);
        task.Settings.bNameLabel = 1;
    } else {
        task.Settings.bNameLabel = 0;
    }
    std::string caption;
    char text[320];
    std::snprintf(text, sizeof text, "%.*s  ", int(sizeof task.szName), task.szName);
    AppendCaption(caption, text);
    std::snprintf(text, sizeof text, "DPI:%dX%d %dc %db ", int(task.ImageInfo.nXDpi), int(task.ImageInfo.nYDpi),
                  int(task.ImageInfo.nPlanes), int(task.ImageInfo.nBitsPerPixel));
    AppendCaption(caption, text);
    // The mode part uses the pass count the task has at this point, before PrintTask's layer
    // choice may replace it with a follow-up layer's count.
    if (task.pPrtMode) {
        std::snprintf(text, sizeof text, "%.*s-%dPass  ", int(sizeof task.pPrtMode->szName), task.pPrtMode->szName,
                      int(task.Settings.nPassCount));
        AppendCaption(caption, text);
    }
    const std::tm now = GetLocalTm();
    // tm_year counts from 1900, so this prints the year as counted from 2000, followed by month,
    // day, hour and minute, each two digits.
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d ", now.tm_year + 1900 - 2000, now.tm_mon + 1,
                  now.tm_mday, now.tm_hour, now.tm_min);
    AppendCaption(caption, text);
    // Zeroing the field first leaves every byte after the caption as a terminator, since the copy
    // below carries no zero of its own.
    std::memset(task.Settings.szCaption, 0, sizeof task.Settings.szCaption);
    std::memcpy(task.Settings.szCaption, caption.data(), caption.size());
}

} // namespace

// Refuses a null task, a job that is still running, heads that are not powered and an unsafe head
// height, in that order. It then records ink, decides whether this is the same task again, writes
// the caption and chooses which layers print. Start then does the rest. Every outcome is turned
// into the caller's integer code.
int CKeJobStart::PrintTask(tag_PRINT_TASKITEM* task)
{
    if (!task) return KeCallerCode(KeJobStartResult::NoTask);
    tag_Printer_Info& info = m_ke.Info();
    const tag_PRINT_PARAM& p = m_ke.Param();
    const BrindleApi& dev = m_ke.Dev();
    // A running job gets one second look after 300 ms, so a job that is just finishing does not
    // refuse the new one.
    if (KeShared(info.nJobStatus).load() != 0) {
        Sleep(300);
        if (KeShared(info.nJobStatus).load() != 0) return KeCallerCode(KeJobStartResult::JobRunning);
    }
    // The previous job's threads have done their last writes once the status is idle; collect them.
    m_ke.m_printThread->JoinEnded();
    if (!m_ke.Module().headVoltageOk.load()) return KeCallerCode(KeJobStartResult::NotInitialised);
    // An unsafe height is refused unless kCapByHeight is set. With it, the capping runs, and the
    // job goes on only if the capping succeeds and the height then reads safe.
    if (!m_ke.Machine().capping.CheckCappingHeightIsSafe()) {
        if (!(p.dwConfigOptions & config_opt::kCapByHeight)) return KeCallerCode(KeJobStartResult::HeightUnsafe);
        if (m_ke.Machine().capping.DoPrintHeadCapping(0, nullptr) < 0 ||
            !m_ke.Machine().capping.CheckCappingHeightIsSafe())
            return KeCallerCode(KeJobStartResult::HeightUnsafe);
    }
    // Ink is recorded and the pause time and flags cleared before anything of the new job is
    // decided, so the new job's figures start from zero.
    m_ke.RecordInkUsage();
    m_ke.m_times.pausedMs = 0;
    m_ke.m_capped = 0;
    m_ke.m_sameTaskAgain = 0;

    const tag_PRINT_TASKITEM& last = m_ke.Module().lastTask;
    // Treats the start as a continuation only on machine type 1, after at least one finished job,
    // while not stopping. The task ID, start Y and pass count must match the last task, the side
    // word must differ, and the carriage Y must be within 80 of where the last job ended. When
    // that holds, the step accounting is kept (see the ResetStepAccounting call below).
    if (p.nMachineType == 1 && info.nJobsDone > 0 && !m_ke.Stopping() && task->nTaskID == uint32_t(info.nLastTaskId) &&
        task->fStartY == last.fStartY && int(task->Settings.nPassCount) == info.nLastPassCount &&
        int(task->nSideOption) != info.nLastSideWord &&
        std::abs(m_ke.Machine().homing.GetCurYPosition() - m_ke.m_jobEndY) < 80) {
        m_ke.m_sameTaskAgain = 1;
    }
    // The caption is built before the task is copied into lastTask, so the stored copy carries it.
    if (task->Settings.bCaption) BuildCaption(*task, m_ke.Param());

    info.nLastTaskId = int(task->nTaskID);
    info.nLastPassCount = int(task->Settings.nPassCount);
    task->bFollowRun = 0;
    // lastTask is what the next start's same-task comparison reads; it is stored before the layer
    // choice, which may still refuse the job.
    m_ke.Module().lastTask = *task;
    task->bWhiteOnly = 0;
    // The run mode is reset here and on the motion side, so a job refused by the layer choice
    // leaves mode 0 behind.
    m_ke.m_runMode = 0;
    m_ke.m_move.SetRunMode(0);

    int colour = task->Settings.bNoColour == 0;
    int white = int(task->Settings.nWhiteMode) > 0;
    int varnish = int(task->Settings.nVarnishMode) > 0;
    const uint32_t layerBits = task->Settings.Layers.dwLayer[0];
    // A single layer whose low three bits are not all set overrides the settings' flags: bit 0 is
    // colour, bit 1 white, bit 2 varnish. For example, dwLayer[0] = 5 gives colour and varnish
    // without white. A value of 255 has all three bits set and keeps the settings' flags.
    if (task->Settings.Layers.nLayerCount < 2 && (layerBits & 7) != 7) {
        colour = layerBits & 1;
        white = (layerBits >> 1) & 1;
        varnish = (layerBits >> 2) & 1;
    }
    // Without a print mode neither follow-up layer exists, and w and u are 0.
    const int w = task->pPrtMode ? int(task->pPrtMode->nFollowLayer) : 0;
    const int u = task->pPrtMode ? int(task->pPrtMode->nFollowLayer2) : 0;
    // Asks the operator whether to run with no image data. Yes selects run mode 2; any other
    // answer refuses the job.
    auto askNoData = [&]() {
        if (KeMessageBox(m_ke.Host(), kNoDataQuestion, "", KeBoxButtons::YesNo) != KeBoxAnswer::Yes) return false;
        m_ke.m_runMode = 2;
        return true;
    };
    // With a follow-up layer, colour and white print without varnish.
    if (w > 0 && (colour || white)) {
        m_ke.m_proc.EnableColor(white, colour, 0);
    } else if (w > 0) {
        task->Settings.nPassCount = uint32_t(w);
        m_ke.m_proc.EnableColor(0, 0, varnish);
        if (!varnish && !askNoData()) return KeCallerCode(KeJobStartResult::NoDataDeclined);
        if (u > 0) m_ke.m_runMode = 1;
        task->bFollowRun = 1;
    } else if (task->bModeWhiteOnly && white) {
        m_ke.m_proc.EnableColor(1, 0, 0);
        task->bWhiteOnly = 1;
    } else {
        m_ke.m_proc.EnableColor(white, colour, varnish);
        // Nothing but varnish, or nothing at all, is printing. No varnish needs the operator's
        // yes; varnish with a second follow-up layer selects run mode 1.
        if (!white && !colour) {
            if (!varnish) {
                if (!askNoData()) return KeCallerCode(KeJobStartResult::NoDataDeclined);
            } else if (u > 0) {
                m_ke.m_runMode = 1;
            }
        }
    }
    m_ke.m_move.SetRunMode(m_ke.m_runMode);
    // The task counts as running from here on, including when Start then refuses it.
    info.pRunningTask = task;
    if (!m_ke.m_sameTaskAgain) m_ke.m_move.ResetStepAccounting();
    // The external notify signal is cleared at each start unless kKeepNotify keeps it.
    if (!(p.dwConfigOptions & config_opt::kKeepNotify)) dev.SYS_SetExtNotifySig(0);
    m_ke.m_move.EnableUvLamps(0);
    const KeResult<KeJobStartResult> result = Start(task);
    // Any outcome other than a started thread or an empty run also switches the alarm output off
    // here.
    if (result.name != KeJobStartResult::Started && result.name != KeJobStartResult::EmptyRun) dev.SYS_SetAlarmFlag(0);
    return KeCallerCode(result);
}

// Builds the image-processing mode and starts the pass processor, which gives the total number of
// passes. It then sets the head gray mode and the resume, step and feed-check state, and starts
// the pass motion. After that it marks the job running, prepares the board and launches the print
// thread. Each refusal after the pass processor has started stops it again. On success the total
// pass count is returned with Started.
KeResult<KeJobStartResult> CKeJobStart::Start(tag_PRINT_TASKITEM* task)
{
    const BrindleApi& dev = m_ke.Dev();
    const tag_PRINT_PARAM& p = m_ke.Param();
    tag_Printer_Info& info = m_ke.Info();
    // The alarm output is on for the start only. A start that leaves no print thread behind (an empty run, a
    // refusal, also of a follow-up layer) switches it off again; a started thread does so before its first pass.
    dev.SYS_SetAlarmFlag(1);
    // The guard's destructor runs on every return, so each early exit switches the alarm off. Only
    // the path that launches the thread sets started, at the end.
    struct AlarmOffUnlessStarted
    {
        const BrindleApi& dev;
        bool started = false;
        ~AlarmOffUnlessStarted()
        {
            if (!started) dev.SYS_SetAlarmFlag(0);
        }
    } alarm{dev};

    BuildImgProcMode(m_ke.m_mode, *task, p.dwPrintOptions);
    const int total = m_ke.m_proc.StartPrintProc(task->nStartPass, &m_ke.m_mode);
    if (total <= 0) {
        // A memory job (image mode 2 with dwReserved4 = 2) for which the pass processor gives no
        // passes counts as an empty run rather than a failure.
        if (task->Images[0].nMode == 2 && task->Images[0].dwReserved4 == 2) return {KeJobStartResult::EmptyRun};
        return {KeJobStartResult::PassProcessorStart, total};
    }
    task->nProcResult = m_ke.m_mode.nXDivider;
    // Pass numbers run from 0 to total − 1. With 8 passes, a start pass of 8 is refused, and the
    // pass processor's started job is stopped.
    if (task->nStartPass >= uint32_t(total)) {
        (void)m_ke.m_proc.StopPrintProc();
        return {KeJobStartResult::StartPassBeyondEnd};
    }
    const uint32_t flags = task->dwTaskFlags;
    if (!m_ke.Machine().headDrive.SetPhGrayMode(m_ke.m_mode.nGrayMode, (flags & task_flag::kForceGray) ? 1 : 0,
                                                m_ke.m_proc.IsHighDPIScan(590.0f))) {
        (void)m_ke.m_proc.StopPrintProc();
        return {KeJobStartResult::GrayModeRefused};
    }
    // A resumed job starts at its start pass and at the stored Y. Any other job clears all three
    // values, so nothing is carried over from an earlier resume.
    if (flags & task_flag::kResume) {
        m_ke.m_resumePass = int(task->nStartPass);
        m_ke.m_storedStep = task->fResumeY;
        m_ke.m_resumeFlag = 1;
    } else {
        m_ke.m_resumePass = 0;
        m_ke.m_storedStep = 0;
        m_ke.m_resumeFlag = 0;
    }
    // The motion treats the job as gray when the mode has more than one gray level or when gray is
    // forced.
    m_ke.m_move.SetGrayFlag(m_ke.m_mode.nGrayMode > 1 || (flags & task_flag::kForceGray));
    // A fixed Y step uses nFeedA as the step and nFeedB as its count. Without one, the step is 0
    // and the count −1.
    m_ke.m_fixedYStep = (flags & task_flag::kFixedStep) ? int(task->nFeedA) : 0;
    m_ke.m_move.SetFixedStepCount(m_ke.m_fixedYStep > 0 ? int(task->nFeedB) : -1);
    m_ke.m_skipFirstReadyWait = (flags & task_flag::kSkipFirstReadyWait) ? 1 : 0;
    m_ke.m_feedCheck.Enable((p.dwPrintOptions & print_opt::kFeedCheck) ? 1 : 0);
    m_ke.m_move.SetTaskSpeed(int(task->nScanDots));
    const KeMotionStartResult r = m_ke.m_move.StartJob(&m_ke.m_mode, flags);
    if (r != KeMotionStartResult::Ready) {
        (void)m_ke.m_proc.StopPrintProc();
        return {KeJobStartResult::PassMotionStart, KeCallerCode(r)};
    }

    task->nTotalPasses = uint32_t(total);
    info.nTotalPasses = total;
    info.nCurrentPass = 0;
    // The job is marked running before the thread is launched, so the thread never starts in the
    // idle state.
    KeShared(info.nJobStatus).store(1);
    m_ke.m_printing = 1;
    // Pause and stop are cleared through atomic_ref, and the pause event is set, so the new thread
    // does not wait on a pause or stop left over from the last job.
    std::atomic_ref<int>(m_ke.m_pause).store(0);
    std::atomic_ref<int>(m_ke.m_stop).store(0);
    m_ke.m_pauseEvent.Set();
    m_ke.m_times.pausedMs = 0;
    m_ke.m_times.elapsedMs = 0;
    m_ke.m_lastError = 0;
    m_ke.m_passesPrinted = 0;
    m_ke.m_lastPassReached = 0;
    m_ke.m_skipNextLeadIn = 0;

    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    dev.IMG_SetPrintState(0, 3);
    dev.IMG_SetPrintRate(int(m_ke.m_mode.nPrintRate), m_ke.Module().headGroupMask);
    dev.UV_SetPowerMode(int(task->nModeBoardOpt));
    m_ke.m_boardWrite.SetWatermark(0);
    m_ke.Machine().capping.CMH_SetDetectorPos(0);
    m_ke.Machine().headDrive.EnableRicohVcomOut(1, 0);
    m_ke.Machine().headDrive.EnableDrvSet(0);

    // If the thread does not start, the pass processor is stopped and the status and printing flag
    // go back to idle. The motion job started above is not undone here.
    if (!m_ke.m_printThread->Launch()) {
        Log(LogLevel::Error, "kestrin", "the print thread could not start");
        (void)m_ke.m_proc.StopPrintProc();
        KeShared(info.nJobStatus).store(0);
        m_ke.m_printing = 0;
        return {KeJobStartResult::ThreadNotStarted};
    }
    alarm.started = true;
    return {KeJobStartResult::Started, total};
}
