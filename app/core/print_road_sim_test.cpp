// The print road on the simulated printer with the real driver: a file queued and started prints the file, the
// job's events drive the queue's head row, a job leaves its print record and usage counters, a stopped job
// resumes where it stopped, a lost board fails the job, and the next queued task follows as the machine asks.
#include "app/core/print_road.h"
#include "app/core/testing/road_fixture.h"
#include "app/core/testing/road_probe.h"
#include "app/formats/task_file.h"
#include "common/checksum.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/ui/wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr UINT kAskEnd = 51621;
constexpr UINT kAskAbort = 51671;
constexpr UINT kAskDropStopped = 51612;

class RoadSim : public RoadSimBase, public ::testing::Test
{
  public:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(BringUpWithJob(error)) << error;
    }

    std::vector<std::string> HeadRowCalls() const
    {
        std::vector<std::string> out;
        for (const std::string& c : link.calls)
            if (c.rfind("SetQueueHeadStatus", 0) == 0) out.push_back(c.substr(19));
        return out;
    }
};

TEST_F(RoadSim, AFileAddedAndStartedPrintsTheFileAndLeavesItsRecords)
{
    tag_USAGE_BLOCK& usage = app->Machine().Driver().GetCurPrinterInfo()->Usage;
    const tag_USAGE_BLOCK before = usage;
    CPrintRoadProbe::NetPrintFlag(app->Road()) = 1; // as a job before this one left it
    SYSTEMTIME calendarBefore;
    GetSystemLocalTime(&calendarBefore);
    ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
    ASSERT_EQ(app->Road().CurrentTask(), queue->GetHeadTask());
    EXPECT_EQ(CPrintRoadProbe::NetPrintFlag(app->Road()).load(), 0u) << "the network-print flag while the job runs";
    const tag_PRINT_TASKITEM started = *app->Road().CurrentTask();
    EXPECT_EQ(started.nState, 1u);
    EXPECT_EQ(started.nStartCount, 1u);
    ASSERT_TRUE(RunUntilIdle());

    ExpectSheetEqualsFile(file, started);
    EXPECT_FALSE(queue->HasTasks());
    ASSERT_EQ(queue->History().size(), 1u);
    EXPECT_EQ(std::memcmp(queue->History().front()->szName, started.szName, sizeof started.szName), 0);
    EXPECT_EQ(CPrintRoadProbe::HomeAfterJob(app->Road()).load(), 1u) << "nothing followed: the carriage went home";
    EXPECT_EQ(CPrintRoadProbe::NetPrintFlag(app->Road()).load(), 1u);

    // The events in order, and the head row following them: printing with the percent done, then finished.
    const std::vector<std::pair<int, int>> events = host->Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.back(), (std::pair<int, int>{0, 0}));
    int lastProgress = -1;
    size_t progressEvents = 0;
    for (const auto& [w, l] : events)
        if (w == 1) {
            lastProgress = l;
            ++progressEvents;
        }
    ASSERT_GE(lastProgress, 1);
    const int total = app->Road().TotalPasses();
    // A progress event shows the row printing (not a follow-up job); the end finishes the copy at the percent
    // of the last progress.
    const std::vector<std::string> head = HeadRowCalls();
    ASSERT_EQ(head.size(), progressEvents + 1);
    EXPECT_EQ(head.front(), "1 0 0");
    EXPECT_EQ(head.back(), "4 " + std::to_string(lastProgress * 100 / total) + " 0");

    // One print record: the task as started, finished, every pass, the task's area and both times.
    ASSERT_EQ(link.records.size(), 1u);
    const tag_PRINT_RECORD& rec = link.records[0];
    EXPECT_EQ(rec.dwResult, print_result::Make(print_result::kFinished));
    EXPECT_EQ(int(rec.nPassTotal), app->Road().TotalPasses());
    EXPECT_EQ(int(rec.nPassDone), lastProgress);
    EXPECT_EQ(rec.Task.nTaskID, started.nTaskID);
    EXPECT_EQ(rec.fArea, TaskArea(&rec.Task));
    EXPECT_GT(rec.fArea, 0.0f);
    // Both times are the calendar's, read from the system's clock, whatever clock the job ran on (a virtual one
    // here, which starts on a day of its own): in order, between the system's times before and after the job.
    SYSTEMTIME calendarAfter;
    GetSystemLocalTime(&calendarAfter);
    const auto key = [](const SYSTEMTIME& t) {
        return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    };
    EXPECT_LE(key(calendarBefore), key(rec.tmStart));
    EXPECT_LE(key(rec.tmStart), key(rec.tmEnd));
    EXPECT_LE(key(rec.tmEnd), key(calendarAfter));

    // The usage counters: the area in hundredths of a square metre in both area counters, the printed length in
    // hundredths of a metre in the shown one and in whole metres in the life-time one.
    float lengthM = 0;
    const float area = app->Machine().Driver().GetCompletePrintArea(&lengthM);
    EXPECT_EQ(usage.dwArea0 - before.dwArea0, uint32_t(area * 100.0f));
    EXPECT_EQ(usage.dwArea1 - before.dwArea1, uint32_t(area * 100.0f));
    EXPECT_EQ(usage.dwLength1 - before.dwLength1, uint32_t(lengthM * 100.0f));
    EXPECT_EQ(usage.dwLength0 - before.dwLength0, uint32_t(lengthM));

    // The side file beside the print file and the profile's copy of the task as it started.
    std::ifstream side(file + "rec", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(side)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), sizeof(tag_PRINT_TASKITEM) + 4);
    uint32_t sum;
    std::memcpy(&sum, bytes.data() + sizeof(tag_PRINT_TASKITEM), 4);
    EXPECT_EQ(sum, CalcByteSum(bytes.data(), sizeof(tag_PRINT_TASKITEM)));
    std::vector<BYTE> stored;
    ASSERT_TRUE(app->GetProfileBinary("RePrint", "TaskItem", stored));
    ASSERT_EQ(stored.size(), sizeof(tag_PRINT_TASKITEM));
    // The profile's copy is written before the task is marked printing and its start counted, the side file after.
    tag_PRINT_TASKITEM fromSide;
    std::memcpy(&fromSide, bytes.data(), sizeof fromSide);
    EXPECT_EQ(fromSide.nStartCount, 1u);
    EXPECT_EQ(fromSide.nState, 1u);
    fromSide.nStartCount = 0;
    fromSide.nState = 0;
    EXPECT_EQ(std::memcmp(stored.data(), &fromSide, stored.size()), 0);
}

// A task that claims far more than its file holds (a handed-over record may claim any size): the record and the
// usage counters take what was printed, not the claim.
TEST_F(RoadSim, AFinishedJobCountsNoMoreThanWasPrinted)
{
    tag_USAGE_BLOCK& usage = app->Machine().Driver().GetCurPrinterInfo()->Usage;
    const tag_USAGE_BLOCK before = usage;
    ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
    const float honest = TaskArea(&CPrintRoadProbe::Record(app->Road()).Task);
    // A kilometre of media claimed for a file of a few millimetres.
    CPrintRoadProbe::Record(app->Road()).Task.Settings.fCropY1 =
        CPrintRoadProbe::Record(app->Road()).Task.Settings.fCropY0 + 1e6f;
    ASSERT_GT(TaskArea(&CPrintRoadProbe::Record(app->Road()).Task), 100.0f * honest);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(link.records.size(), 1u);
    const tag_PRINT_RECORD& rec = link.records[0];
    EXPECT_EQ(rec.dwResult, print_result::Make(print_result::kFinished));
    EXPECT_GT(rec.fArea, 0.0f);
    EXPECT_LT(rec.fArea, 100.0f * honest) << "no more than the file and a pass over its width";
    EXPECT_EQ(uint64_t(usage.dwArea0 - before.dwArea0) * 10000 + usage.dwArea0Rest - before.dwArea0Rest,
              uint64_t(std::llround(double(rec.fArea) * 1e6)));
    EXPECT_GT(rec.fLength, 0.0f) << "the record carries the printed length in millimetres";
}

TEST_F(RoadSim, TwoCopiesPrintTwiceThenTheTaskGoesToTheHistory)
{
    dialog->copies = 2;
    ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(link.records.size(), 2u);
    EXPECT_EQ(link.records[0].Task.nCopies, 2u);
    EXPECT_EQ(link.records[1].Task.nCopies, 1u) << "the second start counted the first copy down";
    EXPECT_EQ(link.records[1].Task.nStartCount, 1u);
    EXPECT_FALSE(queue->HasTasks());
    ASSERT_EQ(queue->History().size(), 1u);
    EXPECT_EQ(queue->History().front()->nStartCount, 2u);
}

TEST_F(RoadSim, StartRefusals)
{
    // A task without a print mode: 999 with its text, the driver never asked.
    dialog->withMode = false;
    ASSERT_TRUE(queue->AddFile(file, TRUE));
    EXPECT_FALSE(app->Road().StartTask(queue->GetHeadTask(), nullptr, FALSE));
    EXPECT_NE(std::find(link.calls.begin(), link.calls.end(), "LogMessage 0 999     The print mode is not specified"),
              link.calls.end());
    EXPECT_TRUE(host->Events().empty());
    EXPECT_EQ(app->Machine().Driver().GetPrintStatus(), 0);

    // A refusal of the driver: its code shown, the lock free again, the row kept.
    queue->GetHeadTask()->pPrtMode = &dialog->mode;
    queue->GetHeadTask()->dwTaskFlags |= task_flag::kResume;
    queue->GetHeadTask()->nStartPass = 100000;
    link.calls.clear();
    EXPECT_FALSE(app->Road().StartTask(queue->GetHeadTask(), nullptr, FALSE));
    const std::string shown = "LogMessage 0 " + std::to_string(-KeCode::kStartPassBeyondEnd) + " (null)";
    EXPECT_NE(std::find(link.calls.begin(), link.calls.end(), shown), link.calls.end());
    EXPECT_EQ(app->Road().CurrentTask(), nullptr);
    EXPECT_EQ(CPrintRoadProbe::PrintStarting(app->Road()).load(), 0u);
    EXPECT_TRUE(queue->HasTasks());
    std::thread other([&] {
        EXPECT_TRUE(app->Road().PrintStartLock().TryLock()) << "the print-start lock was left";
        app->Road().PrintStartLock().Unlock();
    });
    other.join();

    // The media check refused on a machine with a carriage-height axis: nothing starts.
    app->MachineConfig().SetConfigOptions(app->MachineConfig().ConfigOptions() | config_opt::kHeightDetector);
    app->MachineConfig().SetMachineType(2);
    queue->GetHeadTask()->dwTaskFlags &= ~task_flag::kResume;
    queue->GetHeadTask()->bDetectThickness = 1;
    dialogs.opFails = true;
    EXPECT_FALSE(app->Road().StartTask(queue->GetHeadTask(), nullptr, FALSE));
    EXPECT_EQ(CPrintRoadProbe::PrintStarting(app->Road()).load(), 0u);
    EXPECT_TRUE(host->Events().empty());
}

// The operator's stop at the progress event of the second pass, answered as the test says: the job ends there.
// The stop runs on the UI thread, as the stop button's does, while the print thread waits for it before it posts
// the event: so the job stops at that pass whatever the threads' timing.
class StoppedRoad : public RoadSim
{
  public:
    void StopAtSecondPass(int mode, std::deque<int> answers)
    {
        dialogs.answers = std::move(answers);
        host->SetOnEvent([this, mode](int w, int l) {
            if (w == 1 && l == 1 && !stopped.exchange(true)) {
                AfxRunOnUiThread([this, mode] { EXPECT_TRUE(app->Road().Stop(mode)); });
            }
        });
        ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
        started = *app->Road().CurrentTask();
        ASSERT_TRUE(RunUntilIdle());
        host->SetOnEvent({});
        ASSERT_TRUE(stopped);
        ASSERT_EQ(link.records.size(), 1u);
    }

    std::atomic<bool> stopped{false};
    tag_PRINT_TASKITEM started{};
};

TEST_F(StoppedRoad, EndingTheJobFinishesIt)
{
    StopAtSecondPass(0, {IDYES});
    EXPECT_EQ(dialogs.asked, (std::vector<UINT>{kAskEnd}));
    EXPECT_EQ(link.records[0].dwResult, print_result::Make(print_result::kFinished));
    EXPECT_FALSE(queue->HasTasks());
    EXPECT_EQ(queue->History().size(), 1u);
}

TEST_F(StoppedRoad, AnAbortKeptInTheQueueResumesAtItsPassAndTheTwoRunsPrintTheFile)
{
    // Abort: Yes; drop the stopped task: No.
    StopAtSecondPass(1, {IDYES, IDNO});
    EXPECT_EQ(dialogs.asked, (std::vector<UINT>{kAskAbort, kAskDropStopped}));
    EXPECT_EQ(link.records[0].dwResult, print_result::Make(print_result::kStopped));
    ASSERT_TRUE(queue->HasTasks()) << "the row stays";
    tag_PRINT_TASKITEM* head = queue->GetHeadTask();
    EXPECT_EQ(head->nLastResult, 1u);
    EXPECT_EQ(head->nStartPass, app->GetProfileInt("RePrint", "LastPass", 0));
    EXPECT_EQ(head->fResumeY, float(int(app->GetProfileInt("RePrint", "StepBP", 0))));
    EXPECT_GT(head->nStartPass, 0u);
    EXPECT_EQ(queue->Row(0).texts[kColState], std::string(LoadStringId(51463).GetString()));
    EXPECT_EQ(queue->Row(0).image, head_status::kStopped);
    EXPECT_EQ(CPrintRoadProbe::HomeAfterJob(app->Road()).load(), 1u) << "the stopped queue does not go on";

    // The start command on row 0 resumes it: the rest of the file.
    EXPECT_TRUE(queue->MenuState(0, 1, false).resumeCaption);
    ASSERT_TRUE(queue->StartHeadTask(0));
    EXPECT_EQ(head->dwTaskFlags & task_flag::kResume, 0u) << "the resume flag is the start's alone";
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(link.records.size(), 2u);
    EXPECT_EQ(link.records[1].dwResult, print_result::Make(print_result::kFinished));
    EXPECT_FALSE(queue->HasTasks());
    ExpectSheetEqualsFile(file, started);
    // The side file of the file printed whole: opened again, it starts afresh and asks nothing about an
    // interrupted print (the resumed start wrote it with the interruption and the resume point).
    tag_PRINT_TASKITEM side{};
    ASSERT_TRUE(ReadTaskSideFile(file, side));
    EXPECT_EQ(side.nLastResult, 0u);
    EXPECT_EQ(side.nStartPass, 0u);
    EXPECT_EQ(side.fResumeY, 0.0f);
    EXPECT_EQ(side.dwTaskFlags & task_flag::kResume, 0u);
}

TEST_F(StoppedRoad, AnAbortDroppedRemovesTheRow)
{
    StopAtSecondPass(1, {IDYES, IDYES});
    EXPECT_EQ(link.records[0].dwResult, print_result::Make(print_result::kStopped));
    EXPECT_FALSE(queue->HasTasks());
    EXPECT_EQ(app->GetProfileInt("RePrint", "LastPass", -1), 0u);
}

TEST_F(RoadSim, ABoardLostForGoodFailsTheJobAndNothingFollows)
{
    ASSERT_TRUE(queue->AddFile(file, FALSE));
    ASSERT_TRUE(queue->AddFile(file, FALSE));
    printer.SetBoardStaysLost(true);
    std::atomic<bool> unplugged{false};
    host->SetOnEvent([&](int w, int l) {
        if (w == 1 && l == 1 && !unplugged.exchange(true)) printer.Board().Unplug();
    });
    app->Road().StartFirstTask();
    ASSERT_TRUE(RunUntilIdle());
    host->SetOnEvent({});
    ASSERT_TRUE(unplugged);
    const int lastError = app->Machine().Driver().GetLastError();
    ASSERT_LT(lastError, 0);
    const uint32_t code = uint32_t(300 - lastError);
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(link.records[0].dwResult, print_result::Failed(code));
    EXPECT_NE(std::find(link.calls.begin(), link.calls.end(), "LogMessage 0 " + std::to_string(code) + " (null)"),
              link.calls.end());
    ASSERT_EQ(queue->RowCount(), 2);
    EXPECT_EQ(queue->Row(0).task->nLastResult, 2u);
    EXPECT_EQ(queue->Row(0).task->nState, 0u);
    EXPECT_EQ(queue->Row(1).task->nStartCount, 0u) << "a failure never starts the next task";
}

// Two queued tasks on a roll machine: the second follows the first as the machine and the task say.
struct FollowCase
{
    const char* name;
    uint32_t noReadyWait;
    bool readyInput;
    bool dialogOk;
    bool follows;
    int dialogShown;
};

class FollowingTask : public RoadSim, public ::testing::WithParamInterface<FollowCase>
{
};

TEST_P(FollowingTask, StartsAsTheMachineSays)
{
    const FollowCase& c = GetParam();
    app->Settings().MutableParam().nMachineType = 2;
    dialog->noReadyWait = c.noReadyWait;
    dialogs.workReadyOk = c.dialogOk;
    const uint32_t inputs = printer.Board().Register(1);
    printer.Board().SetRegister(1, c.readyInput ? inputs | (1u << 8) : inputs & ~(1u << 8));
    ASSERT_TRUE(queue->AddFile(file, FALSE));
    ASSERT_TRUE(queue->AddFile(file, FALSE));
    app->Road().StartFirstTask();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(link.records.size(), c.follows ? 2u : 1u);
    EXPECT_EQ(dialogs.workReadyShown, c.dialogShown);
    EXPECT_EQ(queue->RowCount(), c.follows ? 0 : 1);
    // Only the operator's start checks the media; the automatic one does not ask again.
    EXPECT_TRUE(dialogs.ops.empty());
}

INSTANTIATE_TEST_SUITE_P(Road, FollowingTask,
                         ::testing::Values(FollowCase{"AtOnce", 1, false, false, true, 0},
                                           FollowCase{"OnTheReadyInput", 0, true, false, true, 0},
                                           FollowCase{"AfterTheReadyDialog", 0, false, true, true, 1},
                                           FollowCase{"NotWhenTheDialogIsCancelled", 0, false, false, false, 1}),
                         [](const ::testing::TestParamInfo<FollowCase>& p) { return std::string(p.param.name); });

// On a machine with a carriage-height axis, an operator's start after a job that sent the carriage home first
// takes the carriage to the print height (a machine operation with its wait text) when the capping height is not
// safe; a failed operation refuses the start before the driver is asked. Without the home flag, or at a safe
// height, nothing is asked.
TEST_F(RoadSim, TheCarriageHeightStepBeforeAStartAfterTheCarriageWentHome)
{
    constexpr UINT kHeightWaitText = 51749;
    app->MachineConfig().SetConfigOptions(app->MachineConfig().ConfigOptions() | config_opt::kHeightDetector);
    ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(CPrintRoadProbe::HomeAfterJob(app->Road()).load(), 1u) << "nothing followed: the carriage went home";
    EXPECT_TRUE(dialogs.ops.empty()) << "the first start followed no job";
    const float safeRef = app->Settings().Param().fRefHeightMm;
    // A reference height far below the carriage: the capping height is not safe.
    const float unsafeRef = safeRef - 1000.0f;
    ASSERT_TRUE(queue->AddFile(file, FALSE));

    struct Case
    {
        const char* name;
        uint32_t homeFlag;
        float refHeight;
        bool opFails;
        bool asked;
        bool started;
    };
    const Case cases[] = {
        {"home, unsafe, the operation fails", 1, unsafeRef, true, true, false},
        {"not home, unsafe: the driver's own check refuses", 0, unsafeRef, false, false, false},
        {"home, safe", 1, safeRef, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.ops.clear();
        dialogs.opFails = c.opFails;
        CPrintRoadProbe::HomeAfterJob(app->Road()) = c.homeFlag;
        app->Settings().MutableParam().fRefHeightMm = c.refHeight;
        const size_t events = host->Events().size();
        EXPECT_EQ(app->Road().StartTask(queue->GetHeadTask(), nullptr, FALSE), c.started ? TRUE : FALSE);
        using Ops = std::vector<std::pair<UINT, UINT>>;
        const Ops want = c.asked ? Ops{{kOpHeightPrint, kHeightWaitText}} : Ops{};
        EXPECT_EQ(dialogs.ops, want);
        EXPECT_EQ(CPrintRoadProbe::PrintStarting(app->Road()).load(), 0u);
        if (!c.started) {
            EXPECT_EQ(host->Events().size(), events) << "no job";
            EXPECT_EQ(queue->RowCount(), 1);
        }
    }
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(link.records.size(), 2u);
}

TEST_F(RoadSim, HotHeadsAndFaultyHeadDriversFromTheBoard)
{
    // Head 0's temperature as its driver board's status word reads it.
    auto setTemperature = [&](float t) {
        uint32_t word;
        std::memcpy(&word, &t, 4);
        printer.Board().WithSubBoard(0, [&](CSimSubBoard&) { printer.Mcus().driver[0][0]->status = word; });
    };
    struct Case
    {
        float setPoint, temperature;
        bool hot;
    } cases[] = {
        {45, 47.5f, true},  // more than 2 above a set point above 40
        {45, 47.0f, false}, // 2 above
        {40, 43.0f, false}, // a set point of 40 is no bound
        {30, 65.5f, true},  // above 65 whatever the set point
        {30, 65.0f, false},
    };
    for (const Case& c : cases) {
        std::fill(std::begin(app->Settings().MutableParam().fTempSetPoint),
                  std::end(app->Settings().MutableParam().fTempSetPoint), 0.0f);
        app->Settings().MutableParam().fTempSetPoint[0] = c.setPoint;
        setTemperature(c.temperature);
        link.calls.clear();
        EXPECT_TRUE(app->Road().RefreshHeadState());
        const bool reported =
            std::find(link.calls.begin(), link.calls.end(), "LogMessage 0 1999 (null)") != link.calls.end();
        EXPECT_EQ(reported, c.hot) << c.setPoint << " " << c.temperature;
    }
    // A head without a set point is not fitted: however hot its reading, it says nothing.
    std::fill(std::begin(app->Settings().MutableParam().fTempSetPoint),
              std::end(app->Settings().MutableParam().fTempSetPoint), 0.0f);
    setTemperature(90);
    link.calls.clear();
    EXPECT_TRUE(app->Road().RefreshHeadState());
    EXPECT_TRUE(link.calls.empty());

    // A head-driver status word with a fault bit: a waveform that failed its check on one channel.
    app->Machine().Driver().GetCurPrinterInfo()->nHeadFlags[9] = 0x100;
    EXPECT_FALSE(app->Road().RefreshHeadState());
    app->Machine().Driver().GetCurPrinterInfo()->nHeadFlags[9] = 0x800; // outside the fault bits
    EXPECT_TRUE(app->Road().RefreshHeadState());
}

TEST_F(RoadSim, AStartWaitsForTheStatusThreadsHoldAndServesItsWaitDialog)
{
    ASSERT_TRUE(queue->AddFile(file, FALSE));
    std::atomic<bool> holding{false}, served{false};
    std::thread status([&] {
        CSingleLock hold(app->Road().PrintStartLock());
        holding = true;
        // An idle cleaning's wait dialog runs on the UI thread while this thread holds the lock.
        AfxRunOnUiThread([&] { served = true; });
    });
    while (!holding)
        std::this_thread::yield();
    EXPECT_TRUE(app->Road().StartTask(queue->GetHeadTask(), nullptr, FALSE));
    status.join();
    EXPECT_TRUE(served);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(link.records.size(), 1u);
}

} // namespace
