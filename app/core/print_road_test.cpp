// The print road's small operations without a printer: the host seam over the window layer (job events to the UI
// thread, the print thread's profile writes, the Escape toggle, message boxes from a worker), the speed level's
// refusal, the tile-line waiting list, and the print-start lock taken again by the thread that holds it.
#include "app/core/print_queue.h"
#include "app/core/print_road.h"
#include "app/core/testing/app_fixture.h"
#include "app/core/testing/road_probe.h"
#include "app/core/velkor_host.h"
#include "app/formats/print_record.h"
#include "common/job_records.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

class Road : public AppFixtureBase, public ::testing::Test
{
  public:
    Road()
    {
        AfxUiInit();
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        app->Links().SetMainDlgLink(&link);
    }
    CVirtualClock clock;
    CClockScope scope{clock};
    CRecordingMainLink link;
};

// The main window's side of a job's record as the program has it (the record appended to the record file), killed
// (SIGKILL) as the record is handed over, before it lands or right after.
class CKillingRecordLink : public CRecordingMainLink
{
  public:
    CKillingRecordLink(std::string file, bool afterRecord) : m_file(std::move(file)), m_afterRecord(afterRecord) {}
    BOOL AddPrintRecord(tag_PRINT_RECORD* record) override
    {
        if (!m_afterRecord) ::raise(SIGKILL);
        (void)AppendPrintRecord(m_file, record);
        ::raise(SIGKILL);
        return TRUE;
    }

  private:
    std::string m_file;
    bool m_afterRecord;
};

// A job's end writes its record and the usage counters that count it. A run killed on either side of the record's
// write leaves counters that never exceed what the records hold: the record goes first.
TEST_F(Road, AKillAtAJobsEndLeavesNoCountersBeyondTheRecords)
{
    app->ProgramFiles().SetUsageFile(scratch.Path() + "/usage.dat");
    const std::string recordFile = PrintRecordFilePath(app->ProgramFiles().AppDir());
    for (const bool afterRecord : {false, true}) {
        SCOPED_TRACE(afterRecord ? "killed right after the record" : "killed as the record is written");
        std::filesystem::remove(recordFile);
        std::filesystem::remove(app->ProgramFiles().UsageFile());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CKillingRecordLink killer(recordFile, afterRecord);
            app->Links().SetMainDlgLink(&killer);
            tag_PRINT_RECORD& record = CPrintRoadProbe::Record(app->Road());
            record = tag_PRINT_RECORD{};
            record.nPassTotal = record.nPassDone = 4;
            record.fArea = 0.25f;
            CPrintRoadProbe::RecordJob(app->Road(), 0.5f);
            ::_exit(3); // the record was never handed over
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        const PrintRecordFile records = ReadPrintRecords(recordFile);
        EXPECT_EQ(records.records.size(), afterRecord ? 1u : 0u);
        uint64_t recordedMm2 = 0;
        for (const tag_PRINT_RECORD& r : records.records)
            recordedMm2 += uint64_t(std::llround(double(r.fArea) * 1e6));
        // A usage file the kill left (none: nothing counted).
        uint64_t countedMm2 = 0;
        const std::vector<uint8_t> bytes = ReadBytes(app->ProgramFiles().UsageFile());
        if (!bytes.empty()) {
            tag_USAGE_BLOCK usage{};
            ASSERT_EQ(bytes.size(), sizeof usage);
            std::memcpy(&usage, bytes.data(), sizeof usage);
            countedMm2 = uint64_t(usage.dwArea0) * 10000 + usage.dwArea0Rest;
        }
        EXPECT_LE(countedMm2, recordedMm2);
    }
}

TEST_F(Road, TheHostHandsJobEventsAndTheStatusThreadsResyncToTheUiThread)
{
    app->InstallKestrinHost();
    ASSERT_NE(app->Machine().Driver().Context().HandedHost(), nullptr);
    // The driver's event from its print thread, and the status thread's resynchronising post.
    std::thread print([&] {
        EXPECT_TRUE(app->Machine().Driver().Context().HandedHost()->PostThreadMessage(app->m_nThreadID,
                                                                                      kJobEventMessage, 2, 5));
    });
    print.join();
    std::thread status([&] { EXPECT_TRUE(::PostThreadMessage(app->m_nThreadID, kJobEventMessage, 6, 0)); });
    status.join();
    ui_test::ProcessEvents();
    EXPECT_EQ(link.calls, (std::vector<std::string>{"LogMessage 1 355 (null)", "ShowTaskStatus none",
                                                    "ClearMessageLine", "ShowTaskStatus none"}));
    app->RemoveKestrinHost();
    EXPECT_EQ(app->Machine().Driver().Context().HandedHost(), nullptr);
}

TEST_F(Road, TheHostWritesTheProfileAndReadsTheEscapeKey)
{
    CVelkorHost host(app->RunSettings(), app->Links(), app->Profile());
    std::thread print([&] {
        host.WriteProfileInts("RePrint", {{"StepBP", 96}, {"LastPass", 4}});
        host.WriteProfileInt("RePrint", "AppID", 17);
    });
    print.join();
    EXPECT_EQ(app->GetProfileInt("RePrint", "StepBP", 0), 96u);
    EXPECT_EQ(app->GetProfileInt("RePrint", "LastPass", 0), 4u);
    EXPECT_EQ(app->GetProfileInt("RePrint", "AppID", 0), 17u);

    // A press shows once, however long the key is held.
    std::vector<bool> seen;
    for (bool down : {false, true, true, false, true}) {
        ui_test::SetKeyState(VK_ESCAPE, down);
        seen.push_back(host.EscapeToggled());
    }
    ui_test::SetKeyState(VK_ESCAPE, false);
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, false, true}));
}

TEST_F(Road, AMessageBoxFromTheDriversThreadIsAnsweredOnTheUiThread)
{
    CVelkorHost host(app->RunSettings(), app->Links(), app->Profile());
    ui_test::AnswerNextMessageBox(IDYES);
    std::atomic<bool> done{false};
    KeBoxAnswer answer = KeBoxAnswer::Cancel;
    std::thread worker([&] {
        answer = host.ShowMessageBox("go on?", "", KeBoxButtons::YesNo);
        done = true;
    });
    AfxWaitServingSends([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(answer, KeBoxAnswer::Yes);
    const std::vector<ui_test::MessageBoxRecord> boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "go on?");
    EXPECT_EQ(boxes[0].caption, app->RunSettings().MsgTitle());
}

TEST_F(Road, TheSpeedLevelIsRefusedWhileTheRunningScanNeedsMore)
{
    tag_PRINT_TASKITEM task{};
    task.nProcResult = 2;
    task.nScanDots = 100; // a scan of 200
    app->Settings().MutableParam().dwXSpeed[1] = 150;
    app->Settings().MutableParam().dwXSpeed[2] = 300;
    app->Settings().MutableParam().nSpeedLevel = 1;
    CPrintRoadProbe::CurrentTask(app->Road()) = &task;
    CPrintRoadProbe::Printing(app->Road()) = 1;
    EXPECT_FALSE(app->Road().SetSpeedLevel(2));
    EXPECT_EQ(link.calls.back(), "LogMessage 0 100 (null)");
    EXPECT_EQ(app->Settings().Param().nSpeedLevel, 1u);
    EXPECT_TRUE(app->Road().SetSpeedLevel(1));
    EXPECT_EQ(app->Machine().Driver().GetCurrentParameter()->nSpeedLevel, 1u);
    CPrintRoadProbe::Printing(app->Road()) = 0;
    EXPECT_TRUE(app->Road().SetSpeedLevel(2)) << "idle: any level";
    EXPECT_EQ(app->Machine().Driver().GetCurrentParameter()->nSpeedLevel, 2u);
    CPrintRoadProbe::CurrentTask(app->Road()) = nullptr;
}

// The queue's second is the road's: opened with the queue, it counts the printing head task's time and shows it
// in the head row with no list window made; closed, it stops.
TEST_F(Road, TheQueuesSecondCountsThePrintingTimeWithoutAListWindow)
{
    CPrintQueue& queue = app->Road().Queue();
    auto* task = new tag_PRINT_TASKITEM{};
    task->nTaskID = 1;
    task->nCopies = 1;
    task->nImageCount = 1;
    task->Images[0].nMode = image_mode::kPrintFile;
    ASSERT_TRUE(queue.AddTask(task, -1));
    EXPECT_EQ(CPrintRoadProbe::QueueTickWindow(app->Road()), nullptr) << "no second before the queue opens";
    app->Road().OpenQueue();
    const HWND tick = CPrintRoadProbe::QueueTickWindow(app->Road());
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(ui_test::HasTimer(tick, kQueueTimer));
    EXPECT_FALSE(CWnd::FromHandle(tick)->IsWindowVisible()) << "the second's window is never shown";
    app->Road().StartQueueTick();
    EXPECT_EQ(CPrintRoadProbe::QueueTickWindow(app->Road()), tick) << "started again, the same second runs on";

    queue.SetHeadStatus(head_status::kPrinting, 0, FALSE);
    ui_test::AdvanceTimers(3 * kQueueTimerMs);
    EXPECT_EQ(queue.GetHeadElapsedSeconds(), 3u);
    EXPECT_EQ(queue.Row(0).texts[kColElapsed], "00:00:03 ");
    queue.SetHeadStatus(head_status::kPaused, 0, FALSE);
    ui_test::AdvanceTimers(2 * kQueueTimerMs);
    EXPECT_EQ(queue.GetHeadElapsedSeconds(), 3u) << "a pause does not count";
    queue.SetHeadStatus(head_status::kPrinting, 0, FALSE);
    ui_test::AdvanceTimers(kQueueTimerMs);
    EXPECT_EQ(queue.GetHeadElapsedSeconds(), 4u);

    app->Road().CloseQueue();
    EXPECT_EQ(CPrintRoadProbe::QueueTickWindow(app->Road()), nullptr);
    EXPECT_FALSE(::IsWindow(tick)) << "the second's window goes with it";
}

TEST_F(Road, TheWaitingListsTrim)
{
    struct Case
    {
        std::list<uint32_t> before, after;
    } cases[] = {
        {{}, {}},
        {{2000}, {}},           // one id: not kept
        {{2000, 5, 6}, {2000}}, // the first above 1000 with more behind it: kept alone
        {{1000, 5}, {}},        // not above 1000
        {{7, 2000}, {}},
    };
    for (const Case& c : cases) {
        CPrintRoadProbe::WaitList(app->Road()) = c.before;
        app->Road().SetTcmLineState(3, TRUE);
        EXPECT_EQ(CPrintRoadProbe::WaitList(app->Road()), c.after);
        EXPECT_EQ(app->Road().TcmLineState(), 3u);
    }
    CPrintRoadProbe::WaitList(app->Road()) = {4, 5};
    app->Road().SetTcmLineState(1, FALSE);
    EXPECT_EQ(CPrintRoadProbe::WaitList(app->Road()), (std::list<uint32_t>{4, 5}));
    app->Road().PickNextWaitingId();
    EXPECT_EQ(CPrintRoadProbe::WaitList(app->Road()), (std::list<uint32_t>{5}));
}

TEST_F(Road, TheStatusThreadTakesThePrintStartLockAgainInsideTheHeadCheck)
{
    std::thread status([&] {
        CSingleLock hold(app->Road().PrintStartLock());
        // No board: the refresh reads nothing, and no status word shows a fault.
        EXPECT_TRUE(app->Road().RefreshHeadState());
    });
    status.join();
}

} // namespace
