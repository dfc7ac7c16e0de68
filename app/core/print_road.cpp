// The print road: a queued task started on the driver, the driver's job events, the end or failure of a job with
// its print record and usage counters, and the next queued task after it.
#include "app/core/print_road.h"

#include "app/core/internal/app_log.h"
#include "app/core/job_state.h"
#include "app/core/machine_config.h"
#include "app/core/main_dlg_link.h"
#include "app/core/media_ops.h"
#include "app/core/print_queue.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/settings_file.h"
#include "app/core/ui_thread_poster.h"
#include "app/core/usage_file.h"
#include "app/core/window_links.h"
#include "app/formats/task_file.h"
#include "app/imagework/white_layer.h"
#include "common/plane_heads.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "jobdriver/kestrin.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

// A handed-over job that has waited this long for its RIP's data says so.
constexpr uint64_t kLiveWaitShownMs = 2000;

// The tile-line waiting list keeps its first id through a trim only above this.
constexpr uint32_t kKeptWaitingId = 1000;

bool HasHeightAxis(const CMachineConfig& machineConfig)
{
    return (machineConfig.ConfigOptions() & config_opt::kHeightDetector) != 0;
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

CPrintRoad::CPrintRoad(CKestrin& driver, CPrinterSettings& settings, const CProgramFiles& files,
                       const CMachineConfig& machineConfig, CWindowLinks& links, CMediaOps& media, CUsageFile& usage,
                       CJobState& job, CNextTaskId& taskIds, CSettingsFile& profile, CUiThreadPoster& uiThread,
                       ErrorReport report)
    : m_driver(driver), m_settings(settings), m_files(files), m_machineConfig(machineConfig), m_links(links),
      m_media(media), m_usage(usage), m_job(job), m_profile(profile), m_uiThread(uiThread), m_report(std::move(report)),
      m_pQueue(std::make_unique<CPrintQueue>(*this, files, links, taskIds, profile, m_report))
{
    m_dwLastJobTick = GetTickCount();
}

namespace {

// The queue's second: a hidden top-level window of the UI thread, never shown, whose timer ticks the queue.
class CQueueTick : public CWnd
{
  public:
    explicit CQueueTick(CPrintQueue& queue) : m_queue(queue) {}
    ~CQueueTick() override
    {
        if (m_hWnd) (void)DestroyWindow();
    }
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override
    {
        if (message != WM_TIMER || w != kQueueTimer) return CWnd::WindowProc(message, w, l);
        m_queue.OnTimerTick();
        return 0;
    }

  private:
    CPrintQueue& m_queue;
};

} // namespace

CPrintRoad::~CPrintRoad()
{
    StopQueueTick();
    // The running job's task lives in the queue: the driver lets it go before the queue does.
    m_driver.EndJob();
}

void CPrintRoad::StartQueueTick()
{
    if (m_pQueueTick) return;
    auto tick = std::make_unique<CQueueTick>(*m_pQueue);
    if (!tick->CreateEx(0, "VelkorQueueTick", "", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0) ||
        !tick->SetTimer(kQueueTimer, kQueueTimerMs)) {
        Log(LogLevel::Error, kAppLogModule, "the print queue's second could not be started");
        return;
    }
    m_pQueueTick = std::move(tick);
}

void CPrintRoad::StopQueueTick()
{
    if (!m_pQueueTick) return;
    (void)m_pQueueTick->KillTimer(kQueueTimer);
    m_pQueueTick.reset();
}

bool CPrintRoad::Printing() const
{
    return m_job.Printing();
}

bool CPrintRoad::MultiBitJob() const
{
    return m_job.MultiBitJob();
}

CMainDlgLink* CPrintRoad::Link() const
{
    return m_links.MainDlgLink();
}

void CPrintRoad::NoteActivity()
{
    m_dwLastJobTick = GetTickCount();
}

void CPrintRoad::SetPrintingOutsideJob(bool on)
{
    if (!on) m_dwLastJobTick = GetTickCount();
    m_job.m_bPrinting = on ? 1 : 0;
}

void CPrintRoad::PauseJob()
{
    // A pause of the operator's own: the stop question's No leaves the job paused.
    m_bQuestionPaused = false;
    m_driver.Pause();
}

int CPrintRoad::ContinueJob()
{
    // The job waits for the stop question's answer.
    if (m_nStopQuestions > 0) return 0;
    return m_driver.Continue();
}

int CPrintRoad::ChangePrintPosition(float dx, float dy1, float dy2, float dy3, int mode)
{
    return m_driver.ChangePrtPosition(dx, dy1, dy2, dy3, mode);
}

int CPrintRoad::PrintPositionAdjusting()
{
    return m_driver.IsImgPrtPosIsAdjusting();
}

BOOL CPrintRoad::PauseAsked()
{
    if (!m_job.m_bPrinting || m_bPaused) return FALSE;
    m_bQuestionPaused = false;
    m_driver.Pause();
    // Paused from the call on: a second pause right after is refused, whenever the driver's event comes.
    m_bPaused = 1;
    return TRUE;
}

BOOL CPrintRoad::ContinueAsked()
{
    if (!m_bPaused || m_nStopQuestions > 0) return FALSE;
    (void)m_driver.Continue();
    m_bPaused = 0;
    return TRUE;
}

void CPrintRoad::AbortJob()
{
    m_nStopMode = 1;
    m_driver.StopPrint();
}

void CPrintRoad::EnterPrintStart()
{
    // The status thread may hold the lock around an idle cleaning whose wait dialog it sends to this thread: the
    // UI thread waits serving those sends, or the two would wait on each other.
    if (AfxIsUiThread()) {
        AfxWaitServingSends([this] { return m_csPrintStart.TryLock(); });
        return;
    }
    m_csPrintStart.Lock();
}

BOOL CPrintRoad::StartTask(tag_PRINT_TASKITEM* task, void* /*reserved*/, BOOL bAuto)
{
    if (m_job.m_bPrinting || !task) return FALSE;
    if (Link()) Link()->ClearMessageLine();
    if (!task->pPrtMode) {
        m_report(0, road_code::kNoPrintMode, kNoPrintModeText);
        return FALSE;
    }
    tag_PRINT_PARAM& p = m_settings.MutableParam();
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
    std::strncpy(s.szFont, m_files.FontName().c_str(), sizeof s.szFont - 1);
    s.nLabelGapMm = uint32_t(int32_t(p.fLabelGapMm));
    s.nLabelHeightMm = uint32_t(int32_t(p.fLabelHeightMm));
    s.bFeather = 1;
    if (task->dwTaskFlags & task_flag::kSpeedLevelFixed) {
        int speed = int(task_flag::SpeedLevel(task->dwTaskFlags));
        if (Link())
            Link()->SetWorkViewSpeed(&speed);
        else
            speed = std::min(speed, 3);
        p.nSpeedLevel = uint32_t(speed);
    }
    if (Link()) Link()->ShowStartPosition();
    m_job.m_bMultiBitJob = (task->ImageInfo.nBitsPerPixel >= 2 || (task->dwTaskFlags & task_flag::kForceGray)) ? 1 : 0;
    m_settings.Apply(FALSE, (task->dwTaskFlags & task_flag::kNoHeadAlign) ? FALSE : TRUE);
    m_bPrintStarting = 1;

    if (HasHeightAxis(m_machineConfig) && !(bAuto && task->bNoReadyWait)) {
        if (m_bHomeAfterJob.load() && !m_driver.Capping().CheckCapingHeightIsSecurity()) {
            if (p.dwPrintOptions & print_opt::kHighFlashAfterPause)
                (void)m_driver.Cleaning().HighFlashJet(nullptr, 0);
            else
                m_driver.Ink().SetFlashPrint(0);
            MachineOpParams op;
            op.op = kOpHeightPrint;
            if (!m_links.RunMachineOp(op, kHeightWaitText).Succeeded()) {
                m_bPrintStarting = 0;
                return FALSE;
            }
        }
        if (!bAuto &&
            !m_media.CheckBeforePrint(task->dwTaskFlags & task_flag::kMoveMedia, int(task->bDetectThickness))) {
            m_bPrintStarting = 0;
            return FALSE;
        }
    }

    m_pCurTask = task;
    std::memset(&m_PrintRecord, 0, sizeof m_PrintRecord);
    // The record's start and end are calendar times kept in the record file after the run: the system's own clock,
    // not the job's (a simulated printer's runs faster, from the start of each run). The record's duration is
    // their difference, so in real time; the queue's elapsed time counts on the job's clock.
    GetSystemLocalTime(&m_PrintRecord.tmStart);
    std::memcpy(&m_PrintRecord.Task, task, sizeof *task);
    if (Link()) Link()->EnableKeyboardMove(FALSE);
    (void)m_profile.WriteProfileInt("RePrint", "AppID", int(p.nHeadType));

    EnterPrintStart();
    // The job reads the file's white layer by its name: a layer made a moment ago takes it once it is on the disk.
    (void)WaitForWhiteLayerFiles(task->Images[0].szPath);
    const int r = m_driver.PrintTask(task);
    if (r > 0) {
        task->nReadyValue = 0;
        PickNextWaitingId();
        m_dwLastJobTick = GetTickCount();
        const tag_PRINT_TASKITEM stored = TaskForStorage(*task);
        (void)m_profile.WriteProfileBinary("RePrint", "TaskItem", reinterpret_cast<const BYTE*>(&stored),
                                           sizeof stored);
        m_nTotalPasses = r;
        task->nState = 1;
        m_nPassesDone = 0;
        m_nStopMode = 0;
        m_job.m_bPrinting = 1;
        m_bPaused = 0;
        ++m_nJobSerial;
        m_bQuestionPaused = false;
        m_bHomeAfterJob = 0;
        // A calibration pattern and a job under head-area control give their planes to head rows of their own:
        // only a job whose planes go to the colours of their number can leave planes without heads.
        const bool planesByColour = (task->dwTaskFlags & task_flag::kPatternTask) == 0 &&
                                    (task_flag::ModeFlagsOf(task->dwTaskFlags) & mode_flag::kHeadArea) == 0;
        m_strPlanesNote = planesByColour ? PlanesWithoutHeads(p, task->ImageInfo.nPlanes) : std::string();
        if (!m_strPlanesNote.empty())
            Logf(LogLevel::Warning, kAppLogModule, "job %u: %s", task->nTaskID, m_strPlanesNote.c_str());
        ShowRunningTask();
        m_dwNetPrintFlag = 0;
        m_PrintRecord.nPassTotal = uint32_t(r);
        m_csPrintStart.Unlock();
        m_bPrintStarting = 0;
        task->nStartCount += 1;
        WriteSideFile(*task);
        return TRUE;
    }
    // The operator reads the error's text; the log (where a RIP whose job was refused is sent) keeps the reason.
    Logf(LogLevel::Warning, kAppLogModule, "job %u not started: %s", task->nTaskID,
         KeCodeText(KeOperation::PrintTask, r).c_str());
    // A live job's reader that opened before the start was refused holds the sections: no job holds them now.
    CImgDataSrc::LetLiveJobGo();
    if (r < 0) m_report(0, UINT(-r), nullptr);
    m_pCurTask = nullptr;
    if (Link()) Link()->EnableKeyboardMove(TRUE);
    m_job.m_bPrinting = 0;
    m_bPrintStarting = 0;
    m_csPrintStart.Unlock();
    return FALSE;
}

void CPrintRoad::WriteSideFile(const tag_PRINT_TASKITEM& task) const
{
    // A job handed over by a RIP has no file of its own, so it has no side file either.
    if (task.Images[0].szPath[0] == '\0') return;
    if (!WriteTaskSideFile(task))
        Logf(LogLevel::Warning, kAppLogModule, "the side file of %.*s was not written",
             int(sizeof task.Images[0].szPath), task.Images[0].szPath);
}

void CPrintRoad::OpenQueue()
{
    (void)m_pQueue->LoadHistory();
    StartQueueTick();
}

void CPrintRoad::CloseQueue()
{
    StopQueueTick();
    if (!m_pQueue->SaveHistory()) Log(LogLevel::Warning, kAppLogModule, "the task history could not be written");
    m_pQueue->DropRows();
}

void CPrintRoad::SetHeadRow(int status, int value, BOOL bRemove)
{
    m_pQueue->SetHeadStatus(status, value, bRemove);
    if (Link()) Link()->SetQueueHeadStatus(status, value, bRemove);
}

BOOL CPrintRoad::AddPrintFile(LPCTSTR path, BOOL bStartNow)
{
    CPrintQueue* queue = m_pQueue.get();
    if (!path || !queue->AddFile(path, bStartNow)) return FALSE;
    if (bStartNow && !m_job.m_bPrinting) StartFirstTask();
    return TRUE;
}

void CPrintRoad::StartFirstTask()
{
    if (tag_PRINT_TASKITEM* head = m_pQueue->GetHeadTask()) (void)StartTask(head, nullptr, FALSE);
}

bool CPrintRoad::JobRunning() const
{
    return m_job.m_bPrinting != 0 && m_pCurTask != nullptr;
}

CPrintRoad::StopQuestion CPrintRoad::HoldForStopQuestion()
{
    const StopQuestion q{m_nJobSerial, JobRunning()};
    if (!q.jobRunning) return q;
    ++m_nStopQuestions;
    // The job stands while the operator is asked: a pass under way ends, none starts. A job paused already (by
    // the operator, the automation or the machine) stays paused whatever the answer.
    if (!m_bPaused && !m_driver.PausePending()) {
        m_driver.Pause();
        m_bQuestionPaused = true;
        // Paused from the question on, as a pause asked from outside is.
        m_bPaused = 1;
    }
    return q;
}

bool CPrintRoad::ReleaseStopQuestion(const StopQuestion& q)
{
    if (q.jobRunning) --m_nStopQuestions;
    // The answer is about the job that was asked about: one that ended meanwhile (or one that started since,
    // when none ran) is not the answer's to stop or continue.
    return m_nJobSerial == q.job && JobRunning() == q.jobRunning;
}

void CPrintRoad::ContinueAfterQuestions()
{
    if (!m_bQuestionPaused || m_nStopQuestions > 0) return;
    m_bQuestionPaused = false;
    (void)m_driver.Continue();
    m_bPaused = 0;
}

BOOL CPrintRoad::AskStop(int mode, const StopQuestion& q)
{
    const INT_PTR answer = m_links.AskMsgBoxID(mode == 0 ? kAskEnd : kAskAbort, MB_YESNO | MB_ICONQUESTION);
    if (!ReleaseStopQuestion(q)) return FALSE;
    if (answer != IDYES) {
        ContinueAfterQuestions();
        return FALSE;
    }
    m_nStopMode = uint32_t(mode);
    m_driver.StopPrint();
    return TRUE;
}

BOOL CPrintRoad::Stop(int mode)
{
    return AskStop(mode, HoldForStopQuestion());
}

BOOL CPrintRoad::PostAbortQuestion()
{
    if (!m_job.m_bPrinting) return FALSE;
    if (m_bAbortQuestionPosted) return TRUE;
    // Held from the call on, not from the question's turn.
    const StopQuestion q = HoldForStopQuestion();
    if (!m_uiThread.Post(kAbortQuestionMessage, 0, 0)) {
        if (ReleaseStopQuestion(q)) ContinueAfterQuestions();
        return FALSE;
    }
    m_abortQuestion = q;
    m_bAbortQuestionPosted = true;
    return TRUE;
}

void CPrintRoad::OnAbortQuestion()
{
    if (!m_bAbortQuestionPosted) return;
    m_bAbortQuestionPosted = false;
    // The job may have ended before the question's turn came: nothing to ask about.
    if (m_nJobSerial != m_abortQuestion.job || !JobRunning()) {
        (void)ReleaseStopQuestion(m_abortQuestion);
        return;
    }
    (void)AskStop(1, m_abortQuestion);
}

int CPrintRoad::PercentDone() const
{
    return m_nTotalPasses > 0 ? int(int64_t(m_nPassesDone) * 100 / m_nTotalPasses) : 0;
}

void CPrintRoad::ShowRunningTask()
{
    if (!Link()) return;
    Link()->ShowTaskStarted(m_pCurTask);
    Link()->ClearMessageLine();
    if (!m_strPlanesNote.empty()) Link()->LogMessage(1, 1, m_strPlanesNote.c_str());
    m_driver.Ink().SetErrorOutput(0);
    Link()->UpdateButtonsForState(1);
    Link()->ShowTaskStatus(m_pCurTask);
}

BOOL CPrintRoad::OnFollowUpLayer(tag_PRINT_TASKITEM* task)
{
    if (!task || task != m_pCurTask) return FALSE;
    m_nTotalPasses = int32_t(task->nTotalPasses);
    ShowRunningTask();
    return TRUE;
}

void CPrintRoad::ResumeValuesInto(tag_PRINT_TASKITEM& task)
{
    // The print thread hands its resume point over through the profile (RePrint: the pass, and the step to feed
    // before it).
    task.nStartPass = m_profile.GetProfileInt("RePrint", "LastPass", 0);
    task.fResumeY = float(int(m_profile.GetProfileInt("RePrint", "StepBP", 0)));
}

void CPrintRoad::OnDriverEvent(WPARAM event, LPARAM value)
{
    if (!Link()) return;
    m_bInDriverEvent = 1;
    CPrintQueue* queue = m_pQueue.get();
    const int v = int(value);
    switch (int(event)) {
    case kEvStatus:
        // An idle state the driver no longer reports ends nothing: the status thread's resynchronisation, read
        // while the next job was being started and handled once it runs, would otherwise end that job at once.
        if (v == kStatusIdle && m_driver.GetPrintStatus() != 0) break;
        m_bPaused = (v == kStatusPaused) ? 1 : 0;
        if (m_pCurTask) {
            m_pCurTask->nState = uint32_t(v);
            Link()->UpdateWorkViewProgress(v, 0, 0, 0, 0, kProgressStateOnly);
            if (v != kStatusIdle) SetHeadRow(int(m_pCurTask->nState), PercentDone(), 0);
        }
        if (v == kStatusIdle) EndOfJob(queue);
        break;
    case kEvProgress:
        m_nPassesDone = v;
        if (m_pCurTask) {
            float lengthM = 0;
            const float rate = m_driver.GetCurOutputArea(&lengthM);
            SetHeadRow(int(m_pCurTask->nState), int(m_pCurTask->bFollowRun), 0);
            // The driver gives metres; the work view takes millimetres.
            Link()->UpdateWorkViewProgress(int(m_pCurTask->nState), m_nPassesDone, rate, lengthM * 1000.0f,
                                           queue ? queue->GetHeadElapsedSeconds() : 0, kProgressFigures);
        }
        break;
    case kEvFeedWarning:
        m_report(1, road_code::kFeedWarning + UINT(v), nullptr);
        break;
    case kEvFailed:
        JobFailed();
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
            Link()->LogMessage(1, 1, text.GetString());
        } else {
            Link()->ClearMessageLine();
        }
        break;
    default:
        break;
    }
    Link()->ShowTaskStatus(m_pCurTask);
    m_bInDriverEvent = 0;
}

void CPrintRoad::ShowLiveJobWait()
{
    const bool live = m_job.m_bPrinting && m_pCurTask &&
                      (m_pCurTask->Images[0].nMode & image_mode::kSourceMask) != image_mode::kPrintFile;
    const uint64_t waited = live ? CImgDataSrc::LiveJobWaitingMs() : 0;
    if (waited >= kLiveWaitShownMs && Link()) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Waiting for the RIP's data for %llu s; the job is given up after %u s. Stop ends it now.",
                      static_cast<unsigned long long>(waited / 1000), CImgDataSrc::LiveJobStallLimitMs() / 1000);
        Link()->LogMessage(1, 1, text);
        m_bLiveWaitShown = true;
    } else if (m_bLiveWaitShown) {
        if (Link()) Link()->ClearMessageLine();
        if (Link() && !m_strPlanesNote.empty()) Link()->LogMessage(1, 1, m_strPlanesNote.c_str());
        m_bLiveWaitShown = false;
    }
}

void CPrintRoad::EndOfJob(CPrintQueue* queue)
{
    Link()->EnableKeyboardMove(TRUE);
    if (m_bLiveWaitShown) {
        Link()->ClearMessageLine();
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
                          m_links.AskMsgBoxID(kAskDropStopped, MB_YESNO | MB_ICONQUESTION) == IDYES;
        if (drop) {
            SetHeadRow(head_status::kFinished, PercentDone(), 1);
            (void)m_profile.WriteProfileInt("RePrint", "LastPass", 0);
        } else {
            SetHeadRow(head_status::kStopped, PercentDone(), 0);
        }
        m_PrintRecord.dwResult = print_result::Make(print_result::kStopped);
        CImgDataSrc::LiveJobNotPrintedWhole();
    }
    if (patternTask) m_nStopMode = 1;

    m_dwLastJobTick = GetTickCount();
    m_job.m_bPrinting = 0;
    m_pCurTask = nullptr;
    GetSystemLocalTime(&m_PrintRecord.tmEnd);
    m_PrintRecord.nPassDone = uint32_t(m_nPassesDone);
    float lengthM = 0;
    m_PrintRecord.fArea = m_driver.GetCompletePrintArea(&lengthM);
    // A finished job counts its task's size, but never more than the driver can have printed: the size a task
    // claims (a handed-over record may claim any number of rows) is no measure of the ink on the media.
    if (print_result::Kind(m_PrintRecord.dwResult) != print_result::kStopped)
        m_PrintRecord.fArea = std::min(TaskArea(&m_PrintRecord.Task),
                                       PrintedAreaBound(m_settings.Param(), m_PrintRecord.Task, m_PrintRecord.fArea));
    RecordJob(lengthM);
    CImgDataSrc::LetLiveJobGo();

    if (m_nStopMode != 0) {
        m_bHomeAfterJob = 1;
        return;
    }
    tag_PRINT_TASKITEM* next = queue ? queue->GetHeadTask() : nullptr;
    const tag_PRINT_PARAM& p = m_settings.Param();
    if (!next) {
        m_bHomeAfterJob = 1;
        const int withY =
            (p.nAppType == kPumpDrivenAppType || (p.dwPrintOptions & print_opt::kHomeAfterLastJob)) ? 1 : 0;
        (void)m_driver.Homing().CheckHomePosition(1, withY);
        return;
    }
    if (p.nAppType != kPumpDrivenAppType && p.nMachineType != 0 && next->bNoReadyWait == 0) {
        if (m_driver.Motion().IsWorkReady()) {
            (void)StartTask(next, nullptr, TRUE);
            return;
        }
        UINT ready = 0;
        if (m_links.RunWorkReadyDialog(&ready)) {
            next->nReadyValue = ready;
            (void)StartTask(next, nullptr, TRUE);
        }
        return;
    }
    (void)StartTask(next, nullptr, TRUE);
}

void CPrintRoad::JobFailed()
{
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
        Link()->UpdateWorkViewProgress(state, 0, 0, 0, 0, kProgressStateOnly);
    }
    const int code = int(road_code::kDriverFailure) - m_driver.GetLastError();
    CImgDataSrc::LiveJobNotPrintedWhole();
    m_pCurTask = nullptr;
    m_bPaused = 0;
    m_job.m_bPrinting = 0;
    GetSystemLocalTime(&m_PrintRecord.tmEnd);
    m_PrintRecord.nPassDone = uint32_t(m_nPassesDone);
    m_PrintRecord.dwResult = print_result::Failed(uint32_t(code));
    float lengthM = 0;
    m_PrintRecord.fArea = m_driver.GetCompletePrintArea(&lengthM);
    RecordJob(lengthM);
    // The job has ended here: the sections its reader held go to the next RIP now.
    CImgDataSrc::LetLiveJobGo();
    m_report(0, UINT(code), nullptr);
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

void CPrintRoad::RecordJob(float lengthM)
{
    // The record carries the printed length in millimetres; the usage counters add what the record says.
    m_PrintRecord.fLength = lengthM * 1000.0f;
    CountUsage(m_driver.GetCurPrinterInfo()->Usage, m_PrintRecord.fArea, m_PrintRecord.fLength);
    // The record first, on the disk, then the counters that count it: a run killed (or a power cut) between the
    // two leaves a record not yet counted, never counters beyond the records. Both are written with each job, so
    // a run that ends without its exit loses at most the counting of its last job.
    AppendPrintRecord();
    (void)m_usage.Save(nullptr);
}

void CPrintRoad::AppendPrintRecord()
{
    if (!Link()->AddPrintRecord(&m_PrintRecord))
        Log(LogLevel::Warning, kAppLogModule, "the print record was not written");
}

void CPrintRoad::PickNextWaitingId()
{
    CSingleLock lock(m_csWaitList);
    if (!m_WaitList.empty()) m_WaitList.pop_front();
}

void CPrintRoad::SetTcmLineState(UINT state, BOOL bTrim)
{
    m_nTcmLineState = state;
    m_driver.TileLine().SetVeskaTcmLineState(int(state));
    if (bTrim) {
        CSingleLock lock(m_csWaitList);
        const bool keepFirst = m_WaitList.size() > 1 && m_WaitList.front() > kKeptWaitingId;
        const uint32_t first = keepFirst ? m_WaitList.front() : 0;
        m_WaitList.clear();
        if (keepFirst) m_WaitList.push_back(first);
    }
    m_driver.TileLine().EnableTcmYMove(1);
}

BOOL CPrintRoad::RefreshHeadState()
{
    if (m_job.m_bPrinting) return TRUE;
    CSingleLock lock(m_csPrintStart);
    (void)m_driver.HeadDrive().VT_RefreshData();
    const tag_Printer_Info& info = *m_driver.GetCurPrinterInfo();
    bool hot = false;
    for (int h = 0; h < kHeadsChecked; ++h) {
        const int channel = h * kChannelsPerHead;
        const float setPoint = m_settings.Param().fTempSetPoint[channel];
        // A head the head table gives no set point is not fitted.
        if (!(setPoint > 0)) continue;
        float temperature;
        std::memcpy(&temperature, &info.nHeadStatus[channel], sizeof temperature);
        if ((setPoint > kSetPointFloor && temperature > setPoint + kHotMargin) || temperature > kHotAlways) hot = true;
    }
    if (hot) m_report(0, road_code::kHeadTooHot, nullptr);
    for (const int32_t word : info.nHeadFlags)
        if (uint32_t(word) & kHeadFaultBits) return FALSE;
    return TRUE;
}

BOOL CPrintRoad::SetSpeedLevel(int speed)
{
    // The X speed table's word of the level is the widest scan that level can run.
    const size_t levels = std::size(m_settings.Param().dwXSpeed);
    if (m_job.m_bPrinting && m_pCurTask && speed >= 0 && size_t(speed) < levels) {
        const uint64_t scan = uint64_t(m_pCurTask->nProcResult) * m_pCurTask->nScanDots;
        if (scan < m_settings.Param().dwXSpeed[speed]) {
            m_report(0, road_code::kSpeedRefused, nullptr);
            return FALSE;
        }
    }
    m_settings.MutableParam().nSpeedLevel = uint32_t(speed);
    m_settings.Apply(FALSE, TRUE);
    m_settings.SaveUnlessHeld("the speed level");
    return TRUE;
}
