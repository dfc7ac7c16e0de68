// The print road: a queued task started on the driver, the driver's job events, the end or failure of a job with
// its print record and usage counters, and the next queued task after it.
#include "app/core/internal/app_log.h"
#include "app/core/print_queue.h"
#include "app/core/task_file.h"
#include "app/core/velkor_app.h"
#include "app/core/white_layer.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/ui/wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

BEGIN_MESSAGE_MAP(CVelkorApp, CWinApp)
ON_THREAD_MESSAGE(kJobEventMessage, OnDriverEvent)
ON_THREAD_MESSAGE(kExitRequestMessage, OnExitRequestMessage)
ON_THREAD_MESSAGE(kAbortQuestionMessage, OnAbortQuestionMessage)
END_MESSAGE_MAP()

namespace {

constexpr UINT kAskEnd = 51621;         // end the current job?
constexpr UINT kAskAbort = 51671;       // stop the queue?
constexpr UINT kAskDropStopped = 51612; // remove the stopped task from the queue?
constexpr UINT kHeightWaitText = 51749; // the carriage height goes to its position
constexpr UINT kWaitingForReady = 131;  // the message line while the driver waits for the external ready input
constexpr const char* kNoPrintModeText = "    The print mode is not specified";

// The driver's job events (wParam).
enum DriverEvent : int {
    kEvStatus = 0,
    kEvProgress = 1,
    kEvFeedWarning = 2,
    kEvFailed = 3,
    kEvFollowUpLayer = 5,
    kEvExternalReady = 6,
};
// The status event's values.
constexpr int kStatusIdle = 0;
constexpr int kStatusPaused = 2;
// The work view's progress flags: the state only, or the state with the figures.
constexpr UINT kProgressStateOnly = 1;
constexpr UINT kProgressFigures = 255;

// The application type whose machines home both axes after the last job.
constexpr uint32_t kPumpDrivenAppType = 1;

// Head temperatures: hot above this whatever the set point, or more than kHotMargin above a set point above
// kSetPointFloor.
constexpr float kHotAlways = 65.0f;
constexpr float kHotMargin = 2.0f;
constexpr float kSetPointFloor = 40.0f;
constexpr int kHeadsChecked = 16;
constexpr int kChannelsPerHead = 4;
constexpr uint32_t kHeadFaultBits = 0xFF7FF;

// The tile-line waiting list keeps its first id through a trim only above this.
constexpr uint32_t kKeptWaitingId = 1000;

bool HasHeightAxis(const CProgramWide& wide)
{
    return (wide.dwConfigOptions & config_opt::kHeightDetector) != 0;
}

// Units of the usage counters' rests, and of the counters in them.
constexpr uint64_t kMm2PerHundredth = 10000; // square millimetres in a hundredth of a square metre
constexpr uint64_t kMmPerMetre = 1000;
constexpr uint64_t kMmPerHundredth = 10;

// A job's amount in whole fine units (value x scale, rounded); nothing for a value that is no amount.
uint64_t UsageUnits(float value, double scale)
{
    const double units = double(value) * scale;
    if (!(units > 0.0)) return 0;
    return units >= 1e18 ? uint64_t(1e18) : uint64_t(std::llround(units));
}

// Adds units fine units to a counter of perUnit fine units a count with its rest below one count; the counter
// stops at its largest value.
void AddUsage(uint32_t& counter, uint32_t& rest, uint64_t units, uint64_t perUnit)
{
    const uint64_t total = uint64_t(rest % perUnit) + units;
    const uint64_t sum = uint64_t(counter) + total / perUnit;
    counter = uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
    rest = uint32_t(total % perUnit);
}

// The most a job can have printed: the driver's count, which stands at the feed before the job's last pass, plus that
// pass over the task's width (a pass feeds at most the heads' span of jets).
float PrintedAreaBound(const tag_PRINT_PARAM& p, const tag_PRINT_TASKITEM& task, float printed)
{
    if (!(p.fYDpi > 0.0f)) return printed;
    const float spanMm = float(p.nJetsPerGroup) * float(std::max(p.nGroups, 1u)) * 25.4f / p.fYDpi;
    return printed + std::max(TaskWidthMm(task), 0.0f) * spanMm / 1000000.0f;
}

} // namespace

float TaskArea(const tag_PRINT_TASKITEM* task)
{
    return task ? TaskWidthMm(*task) * TaskHeightMm(*task) / 1000000.0f : 0.0f;
}

void CVelkorApp::InstallKestrinHost()
{
    // The driver's context, and the product's, whose host the pass processor's message notifier reaches.
    m_KeContext.SetHost(&m_Host);
    SetKestrinHost(&m_Host);
    m_Kestrin.SetMsgHandle(nullptr, m_nThreadID, nullptr);
}

void CVelkorApp::RemoveKestrinHost()
{
    m_Kestrin.SetMsgHandle(nullptr, 0, nullptr);
    if (m_KeContext.HandedHost() == &m_Host) m_KeContext.SetHost(nullptr);
    if (GetKestrinHost() == &m_Host) SetKestrinHost(nullptr);
}

void CVelkorApp::EnterPrintStart()
{
    // The status thread may hold the lock around an idle cleaning whose wait dialog it sends to this thread: the
    // UI thread waits serving those sends, or the two would wait on each other.
    if (AfxIsUiThread()) {
        AfxWaitServingSends([this] { return m_csPrintStart.TryLock(); });
        return;
    }
    m_csPrintStart.Lock();
}

BOOL CVelkorApp::StartTask(tag_PRINT_TASKITEM* task, void* /*reserved*/, BOOL bAuto)
{
    if (m_bPrinting || !task) return FALSE;
    if (m_pMainLink) m_pMainLink->ClearMessageLine();
    if (!task->pPrtMode) {
        ReportError(0, road_code::kNoPrintMode, kNoPrintModeText);
        return FALSE;
    }
    tag_PRINT_PARAM& p = m_Settings.Param();
    tag_TASK_SETTINGS& s = task->Settings;
    if (!(task->dwTaskFlags & task_flag::kResume)) {
        s.fColourBarWidthMm = p.fColourBarWidthMm;
        s.fColourBarGapMm = p.fColourBarGapMm;
        s.fColourBarPitchMm = p.fColourBarPitchMm;
        task->nStartPass = 0;
        s.dwProcFlags &= ~(proc_flag::kColourBars | proc_flag::kColourBarMask | proc_flag::kColourBarSideMask);
        if (p.bColourBars) s.dwProcFlags |= proc_flag::kColourBars;
        if (p.dwPrintOptions & print_opt::kKeepOutsideBlank) s.dwProcFlags |= proc_flag::kColourBarMask;
        s.dwProcFlags |= ((p.dwPrintOptions & print_opt::kColourBarSideMask) >> 6) << 4;
    }
    p.fStartX = task->fStartX;
    if (p.nMachineType == 1 || p.nMachineType == 2) p.fStartY = task->fStartY;
    p.nPrintModeSlant = uint32_t(int32_t(task->pPrtMode->fSlant));
    std::memset(s.szFont, 0, sizeof s.szFont);
    std::strncpy(s.szFont, m_strFontName.c_str(), sizeof s.szFont - 1);
    s.nLabelGapMm = uint32_t(int32_t(p.fLabelGapMm));
    s.nLabelHeightMm = uint32_t(int32_t(p.fLabelHeightMm));
    s.bFeather = 1;
    if (task->dwTaskFlags & task_flag::kSpeedLevelFixed) {
        int speed = int(task_flag::SpeedLevel(task->dwTaskFlags));
        if (m_pMainLink)
            m_pMainLink->SetWorkViewSpeed(&speed);
        else
            speed = std::min(speed, 3);
        p.nSpeedLevel = uint32_t(speed);
    }
    if (m_pMainLink) m_pMainLink->ShowStartPosition();
    m_bMultiBitJob = (task->ImageInfo.nBitsPerPixel >= 2 || (task->dwTaskFlags & task_flag::kForceGray)) ? 1 : 0;
    m_Settings.Apply(FALSE, (task->dwTaskFlags & task_flag::kNoHeadAlign) ? FALSE : TRUE);
    m_bPrintStarting = 1;

    if (HasHeightAxis(m_Program) && !(bAuto && task->bNoReadyWait)) {
        if (m_bHomeAfterJob.load() && !m_Kestrin.CheckCapingHeightIsSecurity()) {
            if (p.dwPrintOptions & print_opt::kHighFlashAfterPause)
                (void)m_Kestrin.HighFlashJet(nullptr, 0);
            else
                m_Kestrin.SetFlashPrint(0);
            MachineOpParams op;
            op.op = kOpHeightPrint;
            if (!RunMachineOp(op, kHeightWaitText).Succeeded()) {
                m_bPrintStarting = 0;
                return FALSE;
            }
        }
        if (!bAuto && !CheckMediaBeforePrint(task->dwTaskFlags & task_flag::kMoveMedia, int(task->bDetectThickness))) {
            m_bPrintStarting = 0;
            return FALSE;
        }
    }

    m_pCurTask = task;
    std::memset(&m_PrintRecord, 0, sizeof m_PrintRecord);
    GetLocalTime(&m_PrintRecord.tmStart);
    std::memcpy(&m_PrintRecord.Task, task, sizeof *task);
    if (m_pMainLink) m_pMainLink->EnableKeyboardMove(FALSE);
    (void)WriteProfileInt("RePrint", "AppID", int(p.nHeadType));

    EnterPrintStart();
    // The job reads the file's white layer by its name: a layer made a moment ago takes it once it is on the disk.
    (void)WaitForWhiteLayerFiles(task->Images[0].szPath);
    const int r = m_Kestrin.PrintTask(task);
    if (r > 0) {
        task->nReadyValue = 0;
        PickNextWaitingId();
        m_dwLastJobTick = GetTickCount();
        const tag_PRINT_TASKITEM stored = TaskForStorage(*task);
        (void)WriteProfileBinary("RePrint", "TaskItem", reinterpret_cast<const BYTE*>(&stored), sizeof stored);
        m_nTotalPasses = r;
        task->nState = 1;
        m_nPassesDone = 0;
        m_nStopMode = 0;
        m_bPrinting = 1;
        m_bPaused = 0;
        m_bHomeAfterJob = 0;
        ShowRunningTask();
        m_dwNetPrintFlag = 0;
        m_PrintRecord.nPassTotal = uint32_t(r);
        m_csPrintStart.Unlock();
        m_bPrintStarting = 0;
        task->nStartCount += 1;
        WriteSideFile(*task);
        return TRUE;
    }
    if (r < 0) ReportError(0, UINT(-r), nullptr);
    m_pCurTask = nullptr;
    if (m_pMainLink) m_pMainLink->EnableKeyboardMove(TRUE);
    m_bPrinting = 0;
    m_bPrintStarting = 0;
    m_csPrintStart.Unlock();
    return FALSE;
}

void CVelkorApp::WriteSideFile(const tag_PRINT_TASKITEM& task) const
{
    // A job handed over by a RIP has no file of its own, so it has no side file either.
    if (task.Images[0].szPath[0] == '\0') return;
    if (!WriteTaskSideFile(task))
        Logf(LogLevel::Warning, kAppLogModule, "the side file of %.*s was not written",
             int(sizeof task.Images[0].szPath), task.Images[0].szPath);
}

void CVelkorApp::OpenPrintQueue()
{
    (void)m_pQueue->LoadHistory();
}

void CVelkorApp::ClosePrintQueue()
{
    if (!m_pQueue->SaveHistory()) Log(LogLevel::Warning, kAppLogModule, "the task history could not be written");
    m_pQueue->DropRows();
}

void CVelkorApp::SetHeadRow(int status, int value, BOOL bRemove)
{
    m_pQueue->SetHeadStatus(status, value, bRemove);
    if (m_pMainLink) m_pMainLink->SetQueueHeadStatus(status, value, bRemove);
}

BOOL CVelkorApp::AddPrintFile(LPCTSTR path, BOOL bStartNow)
{
    CPrintQueue* queue = m_pQueue.get();
    if (!path || !queue->AddFile(path, bStartNow)) return FALSE;
    if (bStartNow && !m_bPrinting) StartFirstTask();
    return TRUE;
}

void CVelkorApp::StartFirstTask()
{
    if (tag_PRINT_TASKITEM* head = m_pQueue->GetHeadTask()) (void)StartTask(head, nullptr, FALSE);
}

BOOL CVelkorApp::Stop(int mode)
{
    if (AskMsgBoxID(mode == 0 ? kAskEnd : kAskAbort, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
    m_nStopMode = uint32_t(mode);
    m_Kestrin.StopPrint();
    return TRUE;
}

BOOL CVelkorApp::PostAbortQuestion()
{
    if (!m_bPrinting) return FALSE;
    if (m_bAbortQuestionPosted) return TRUE;
    if (!::PostThreadMessage(m_nThreadID, kAbortQuestionMessage, 0, 0)) return FALSE;
    m_bAbortQuestionPosted = true;
    return TRUE;
}

void CVelkorApp::OnAbortQuestionMessage(WPARAM, LPARAM)
{
    m_bAbortQuestionPosted = false;
    // The job may have ended before the question's turn came.
    if (m_bPrinting) (void)Stop(1);
}

int CVelkorApp::PercentDone() const
{
    return m_nTotalPasses > 0 ? int(int64_t(m_nPassesDone) * 100 / m_nTotalPasses) : 0;
}

void CVelkorApp::ShowRunningTask()
{
    if (!m_pMainLink) return;
    m_pMainLink->ShowTaskStarted(m_pCurTask);
    m_pMainLink->ClearMessageLine();
    m_Kestrin.SetErrorOutput(0);
    m_pMainLink->UpdateButtonsForState(1);
    m_pMainLink->ShowTaskStatus(m_pCurTask);
}

BOOL CVelkorApp::OnFollowUpLayer(tag_PRINT_TASKITEM* task)
{
    if (!task || task != m_pCurTask) return FALSE;
    m_nTotalPasses = int32_t(task->nTotalPasses);
    ShowRunningTask();
    return TRUE;
}

void CVelkorApp::ResumeValuesInto(tag_PRINT_TASKITEM& task)
{
    // The print thread hands its resume point over through the profile (RePrint: the pass, and the step to feed
    // before it).
    task.nStartPass = GetProfileInt("RePrint", "LastPass", 0);
    task.fResumeY = float(int(GetProfileInt("RePrint", "StepBP", 0)));
}

void CVelkorApp::OnDriverEvent(WPARAM event, LPARAM value)
{
    if (!m_pMainLink) return;
    m_bInDriverEvent = 1;
    CPrintQueue* queue = m_pQueue.get();
    const int v = int(value);
    switch (int(event)) {
    case kEvStatus:
        // An idle state the driver no longer reports ends nothing: the status thread's resynchronisation, read
        // while the next job was being started and handled once it runs, would otherwise end that job at once.
        if (v == kStatusIdle && m_Kestrin.GetPrintStatus() != 0) break;
        m_bPaused = (v == kStatusPaused) ? 1 : 0;
        if (m_pCurTask) {
            m_pCurTask->nState = uint32_t(v);
            m_pMainLink->UpdateWorkViewProgress(v, 0, 0, 0, 0, kProgressStateOnly);
            if (v != kStatusIdle) SetHeadRow(int(m_pCurTask->nState), PercentDone(), 0);
        }
        if (v == kStatusIdle) EndOfJob(queue);
        break;
    case kEvProgress:
        m_nPassesDone = v;
        if (m_pCurTask) {
            float length = 0;
            const float rate = m_Kestrin.GetCurOutputArea(&length);
            SetHeadRow(int(m_pCurTask->nState), int(m_pCurTask->bFollowRun), 0);
            m_pMainLink->UpdateWorkViewProgress(int(m_pCurTask->nState), m_nPassesDone, rate, length,
                                                queue ? queue->GetHeadElapsedSeconds() : 0, kProgressFigures);
        }
        break;
    case kEvFeedWarning:
        ReportError(1, road_code::kFeedWarning + UINT(v), nullptr);
        break;
    case kEvFailed:
        JobFailed(queue);
        break;
    case kEvFollowUpLayer:
        if (m_pCurTask) {
            SetHeadRow(head_status::kPrinting, int(m_pCurTask->bFollowRun), 0);
            (void)OnFollowUpLayer(m_pCurTask);
        }
        break;
    case kEvExternalReady:
        if (v == 1) {
            CString text;
            (void)AfxLoadString(kWaitingForReady, text);
            m_pMainLink->LogMessage(1, 1, text.GetString());
        } else {
            m_pMainLink->ClearMessageLine();
        }
        break;
    default:
        break;
    }
    m_pMainLink->ShowTaskStatus(m_pCurTask);
    m_bInDriverEvent = 0;
}

void CVelkorApp::EndOfJob(CPrintQueue* queue)
{
    m_pMainLink->EnableKeyboardMove(TRUE);
    if (m_bLiveWaitShown) {
        m_pMainLink->ClearMessageLine();
        m_bLiveWaitShown = false;
    }
    // Read before the queue's head status is set: the queue frees a task that has printed its last copy.
    const bool patternTask = m_pCurTask && (m_pCurTask->dwTaskFlags & task_flag::kPatternTask);
    m_PrintRecord.dwResult = print_result::Make(print_result::kFinished);
    m_dwNetPrintFlag = 1;
    if (m_nStopMode == 0 && m_nTotalPasses > 0) {
        // The side file was written at the start, with a resumed job's interruption and resume point: the file
        // printed whole, so opening it again starts it afresh without asking about an interrupted print.
        if (m_pCurTask && (m_pCurTask->nLastResult != 0 || (m_pCurTask->dwTaskFlags & task_flag::kResume))) {
            tag_PRINT_TASKITEM finished = *m_pCurTask;
            finished.nLastResult = 0;
            finished.dwTaskFlags &= ~task_flag::kResume;
            finished.nStartPass = 0;
            finished.fResumeY = 0;
            WriteSideFile(finished);
        }
        SetHeadRow(head_status::kFinished, PercentDone(), 0);
    } else {
        if (m_pCurTask) {
            m_pCurTask->nLastResult = 1;
            ResumeValuesInto(*m_pCurTask);
        }
        const bool drop = patternTask || (m_pCurTask && m_pCurTask->Images[0].nMode == 0) ||
                          AskMsgBoxID(kAskDropStopped, MB_YESNO | MB_ICONQUESTION) == IDYES;
        if (drop) {
            SetHeadRow(head_status::kFinished, PercentDone(), 1);
            (void)WriteProfileInt("RePrint", "LastPass", 0);
        } else {
            SetHeadRow(head_status::kStopped, PercentDone(), 0);
        }
        m_PrintRecord.dwResult = print_result::Make(print_result::kStopped);
    }
    if (patternTask) m_nStopMode = 1;

    m_dwLastJobTick = GetTickCount();
    m_bPrinting = 0;
    m_pCurTask = nullptr;
    GetLocalTime(&m_PrintRecord.tmEnd);
    m_PrintRecord.nPassDone = uint32_t(m_nPassesDone);
    float lengthM = 0;
    m_PrintRecord.fArea = m_Kestrin.GetCompletePrintArea(&lengthM);
    // A finished job counts its task's size, but never more than the driver can have printed: the size a task
    // claims (a handed-over record may claim any number of rows) is no measure of the ink on the media.
    if (print_result::Kind(m_PrintRecord.dwResult) != print_result::kStopped)
        m_PrintRecord.fArea = std::min(TaskArea(&m_PrintRecord.Task),
                                       PrintedAreaBound(m_Settings.Param(), m_PrintRecord.Task, m_PrintRecord.fArea));
    RecordJob(lengthM);

    if (m_nStopMode != 0) {
        m_bHomeAfterJob = 1;
        return;
    }
    tag_PRINT_TASKITEM* next = queue ? queue->GetHeadTask() : nullptr;
    const tag_PRINT_PARAM& p = m_Settings.Param();
    if (!next) {
        m_bHomeAfterJob = 1;
        const int withY =
            (p.nAppType == kPumpDrivenAppType || (p.dwPrintOptions & print_opt::kHomeAfterLastJob)) ? 1 : 0;
        (void)m_Kestrin.CheckHomePosition(1, withY);
        return;
    }
    if (p.nAppType != kPumpDrivenAppType && p.nMachineType != 0 && next->bNoReadyWait == 0) {
        if (m_Kestrin.IsWorkReady()) {
            (void)StartTask(next, nullptr, TRUE);
            return;
        }
        UINT ready = 0;
        if (m_pDialogs && m_pDialogs->RunWorkReadyDialog(&ready)) {
            next->nReadyValue = ready;
            (void)StartTask(next, nullptr, TRUE);
        }
        return;
    }
    (void)StartTask(next, nullptr, TRUE);
}

void CVelkorApp::JobFailed(CPrintQueue* queue)
{
    (void)queue;
    int state = 0;
    if (m_pCurTask) {
        m_pCurTask->nState = 0;
        m_pCurTask->nLastResult = 2;
        ResumeValuesInto(*m_pCurTask);
        if (m_pCurTask->Images[0].nMode == 0) {
            SetHeadRow(head_status::kFinished, PercentDone(), 0);
        } else {
            SetHeadRow(head_status::kStopped, PercentDone(), 0);
            state = 3;
        }
        m_pMainLink->UpdateWorkViewProgress(state, 0, 0, 0, 0, kProgressStateOnly);
    }
    const int code = int(road_code::kDriverFailure) - m_Kestrin.GetLastError();
    m_pCurTask = nullptr;
    m_bPaused = 0;
    m_bPrinting = 0;
    GetLocalTime(&m_PrintRecord.tmEnd);
    m_PrintRecord.nPassDone = uint32_t(m_nPassesDone);
    m_PrintRecord.dwResult = print_result::Failed(uint32_t(code));
    float lengthM = 0;
    m_PrintRecord.fArea = m_Kestrin.GetCompletePrintArea(&lengthM);
    RecordJob(lengthM);
    ReportError(0, UINT(code), nullptr);
}

void CountUsage(tag_USAGE_BLOCK& u, float area, float lengthMm)
{
    // Exact amounts in the finest units, so that small jobs add up instead of each being cut to a whole unit.
    const uint64_t mm2 = UsageUnits(area, 1e6);
    const uint64_t mm = UsageUnits(lengthMm, 1.0);
    // The areas in hundredths of a square metre; the session length in hundredths of a metre, like the areas; the
    // life-time length in metres.
    AddUsage(u.dwArea0, u.dwArea0Rest, mm2, kMm2PerHundredth);
    AddUsage(u.dwArea1, u.dwArea1Rest, mm2, kMm2PerHundredth);
    AddUsage(u.dwLength0, u.dwLength0Rest, mm, kMmPerMetre);
    AddUsage(u.dwLength1, u.dwLength1Rest, mm, kMmPerHundredth);
}

void CVelkorApp::RecordJob(float lengthM)
{
    // The record carries the printed length in millimetres; the usage counters add what the record says.
    m_PrintRecord.fLength = lengthM * 1000.0f;
    CountUsage(m_Kestrin.GetCurPrinterInfo()->Usage, m_PrintRecord.fArea, m_PrintRecord.fLength);
    // Saved with each job, as its record is, and before it: a run that ends without its exit loses nothing it has
    // counted, and a record on file is always in the counters.
    (void)SaveUsageFile(nullptr);
    AppendPrintRecord();
}

void CVelkorApp::AppendPrintRecord()
{
    if (!m_pMainLink->AddPrintRecord(&m_PrintRecord))
        Log(LogLevel::Warning, kAppLogModule, "the print record was not written");
}

void CVelkorApp::PickNextWaitingId()
{
    CSingleLock lock(m_csWaitList);
    if (!m_WaitList.empty()) m_WaitList.pop_front();
}

void CVelkorApp::SetTcmLineState(UINT state, BOOL bTrim)
{
    m_nTcmLineState = state;
    m_Kestrin.SetVeskaTcmLineState(int(state));
    if (bTrim) {
        CSingleLock lock(m_csWaitList);
        const bool keepFirst = m_WaitList.size() > 1 && m_WaitList.front() > kKeptWaitingId;
        const uint32_t first = keepFirst ? m_WaitList.front() : 0;
        m_WaitList.clear();
        if (keepFirst) m_WaitList.push_back(first);
    }
    m_Kestrin.EnableTcmYMove(1);
}

BOOL CVelkorApp::RefreshHeadState()
{
    if (m_bPrinting) return TRUE;
    CSingleLock lock(m_csPrintStart);
    (void)m_Kestrin.VT_RefreshData();
    const tag_Printer_Info& info = *m_Kestrin.GetCurPrinterInfo();
    bool hot = false;
    for (int h = 0; h < kHeadsChecked; ++h) {
        const int channel = h * kChannelsPerHead;
        const float setPoint = m_Settings.Param().fTempSetPoint[channel];
        // A head the head table gives no set point is not fitted.
        if (!(setPoint > 0)) continue;
        float temperature;
        std::memcpy(&temperature, &info.nHeadStatus[channel], sizeof temperature);
        if ((setPoint > kSetPointFloor && temperature > setPoint + kHotMargin) || temperature > kHotAlways) hot = true;
    }
    if (hot) ReportError(0, road_code::kHeadTooHot, nullptr);
    for (const int32_t word : info.nHeadFlags)
        if (uint32_t(word) & kHeadFaultBits) return FALSE;
    return TRUE;
}

BOOL CVelkorApp::SetSpeedLevel(int speed)
{
    // The X speed table's word of the level is the widest scan that level can run.
    const size_t levels = std::size(m_Settings.Param().dwXSpeed);
    if (m_bPrinting && m_pCurTask && speed >= 0 && size_t(speed) < levels) {
        const uint64_t scan = uint64_t(m_pCurTask->nProcResult) * m_pCurTask->nScanDots;
        if (scan < m_Settings.Param().dwXSpeed[speed]) {
            ReportError(0, road_code::kSpeedRefused, nullptr);
            return FALSE;
        }
    }
    m_Settings.Param().nSpeedLevel = uint32_t(speed);
    m_Settings.Apply(FALSE, TRUE);
    m_Settings.SaveUnlessHeld("the speed level");
    return TRUE;
}
