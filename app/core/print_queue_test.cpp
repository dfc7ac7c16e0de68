// The print queue: where new rows go, the priority commands, the head row's statuses, copies and history, the
// delete command, the head's printing time on a virtual clock, and the history file.
#include "app/core/print_queue.h"
#include "app/core/print_road.h"
#include "app/core/testing/app_fixture.h"
#include "common/checksum.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds a one-image task whose repeat factors are 1, so its size text is just the crop. The
// caller owns the result until AddTask takes it.
tag_PRINT_TASKITEM* NewTask(uint32_t id, uint32_t copies = 1, uint32_t mode = image_mode::kPrintFile)
{
    auto* t = new tag_PRINT_TASKITEM{};
    t->nTaskID = id;
    t->nCopies = copies;
    t->nImageCount = 1;
    t->Images[0].nMode = mode;
    std::snprintf(t->szName, sizeof t->szName, "task%u", id);
    t->Settings.fRepeatX = 1;
    t->Settings.fRepeatY = 1;
    return t;
}

// A queue of its own on app's road and owners, as the road makes its own.
CPrintQueue QueueOn(CVelkorApp& app)
{
    // The error report goes through the window links, so a reported error shows up as a call on
    // the fixture's recording main link.
    return CPrintQueue(app.Road(), app.ProgramFiles(), app.Links(), app.TaskIds(), app.Profile(),
                       app.Links().ReportFunction());
}

// Each test gets a fresh queue, plus the application fixture's road, profile and task ids, which
// the extra queues made with QueueOn share.
class PrintQueue : public AppFixtureBase, public ::testing::Test
{
  public:
    // Members are built in declaration order, so the virtual clock and its scope exist before the
    // queue. The link is attached only in the body, after the queue is built.
    PrintQueue() : queue(QueueOn(*app))
    {
        // Profile reads and writes such as the RePrint values go under the application's registry
        // key, so this is set before any test touches them.
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        app->Links().SetMainDlgLink(&link);
    }

    // The task ids of the rows from the head down, which is the order the expectations compare.
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (int r = 0; r < queue.RowCount(); ++r)
            ids.push_back(queue.Row(r).task->nTaskID);
        return ids;
    }
    // Appends tasks with ids 1 to n in that order, each at the end (position -1).
    void Fill(uint32_t n)
    {
        for (uint32_t id = 1; id <= n; ++id)
            ASSERT_TRUE(queue.AddTask(NewTask(id), -1));
    }

    // The clock starts at a nonzero count. Elapsed time is read from its differences, which
    // Advance controls exactly.
    CVirtualClock clock{1000000};
    // For the fixture's lifetime, code that reads the clock gets the virtual one.
    CClockScope scope{clock};
    CRecordingMainLink link;
    CPrintQueue queue;
};

// With rows 1, 2 and 3 queued, a new row 9 is appended and then swapped with the named row. When
// the head prints or is paused, position 0 is moved to 1 so the running head stays first. Position
// 3 is the new row's own index, so nothing moves.
TEST_F(PrintQueue, NewRowsGoWhereThePositionSays)
{
    struct Case
    {
        const char* name;
        int headStatus; // the head row's status before the new row
        int position;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"at the end", head_status::kWaiting, -1, {1, 2, 3, 9}},
        // The new row and the old head change places: the old head moves to the end.
        {"first while idle", head_status::kWaiting, 0, {9, 2, 3, 1}},
        {"first while the head prints", head_status::kPrinting, 0, {1, 9, 3, 2}},
        {"first while the head is paused", head_status::kPaused, 0, {1, 9, 3, 2}},
        {"at its own place", head_status::kWaiting, 3, {1, 2, 3, 9}},
    };
    for (const Case& c : cases) {
        CPrintQueue q = QueueOn(*app);
        for (uint32_t id = 1; id <= 3; ++id)
            ASSERT_TRUE(q.AddTask(NewTask(id), -1));
        // Sets the head status before the insert, because that status alone decides whether
        // position 0 becomes 1.
        q.SetHeadStatus(c.headStatus, 0, FALSE);
        ASSERT_TRUE(q.AddTask(NewTask(9), c.position));
        std::vector<uint32_t> ids;
        for (int r = 0; r < q.RowCount(); ++r)
            ids.push_back(q.Row(r).task->nTaskID);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
    EXPECT_FALSE(queue.AddTask(nullptr, -1));
}

// Raise and lower are single swaps that stop silently at the ends. Move to top and bottom take the
// row out and reinsert it, so the rows between shift by one instead of trading places.
TEST_F(PrintQueue, PriorityCommandsAndWhereTheyStop)
{
    Fill(4);
    queue.RaiseRow(0);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 3, 4})) << "nothing above the first row";
    queue.LowerRow(3);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 3, 4})) << "nothing below the last row";
    // Index 4 is one past the last of four rows.
    EXPECT_EQ(queue.SwapRows(0, 4), -1);
    queue.RaiseRow(2);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 3, 2, 4}));
    queue.LowerRow(0);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 1, 2, 4}));
    // From 3,1,2,4, row 0 leaves and the rest close up to 1,2,4, with 3 appended.
    queue.MoveToBottom(0);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 4, 3}));
    queue.MoveToTop(3);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 1, 2, 4})) << "idle: up to the head";
    // Once the head prints, MoveToTop inserts at row 1. From 3,1,2,4, row 3 (task 4) lands behind
    // the head, giving 3,4,1,2.
    queue.SetHeadStatus(head_status::kPrinting, 0, FALSE);
    queue.MoveToTop(3);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 4, 1, 2})) << "while the head prints: up to row 1";
}

// Each finished copy without bRemove counts nCopies down, updates the copies text, marks the head
// changed and returns the status to waiting. The copy that reaches zero removes the row and keeps
// its print-file task in the history.
TEST_F(PrintQueue, FinishedCopiesCountDownThenTheTaskGoesToTheHistory)
{
    tag_PRINT_TASKITEM* task = NewTask(1, 3);
    // With alternate side set, each finished copy flips nSideOption. Two copies leave it back at
    // 0.
    task->dwTaskFlags |= task_flag::kAlternateSide;
    ASSERT_TRUE(queue.AddTask(task, -1));
    ASSERT_TRUE(queue.AddTask(NewTask(2), -1));
    for (uint32_t left : {2u, 1u}) {
        queue.SetHeadStatus(head_status::kPrinting, 0, FALSE);
        queue.SetHeadStatus(head_status::kFinished, 100, FALSE);
        ASSERT_EQ(queue.Row(0).task->nTaskID, 1u);
        EXPECT_EQ(task->nCopies, left);
        EXPECT_EQ(queue.Row(0).texts[kColCopies], std::to_string(left));
        EXPECT_TRUE(queue.HeadChanged());
        EXPECT_EQ(queue.HeadStatus(), uint32_t(head_status::kWaiting));
    }
    EXPECT_EQ(task->nSideOption, 0u) << "toggled twice";
    EXPECT_EQ(queue.GetHeadTask(), task);
    EXPECT_FALSE(queue.HeadChanged()) << "taking the head clears the mark";
    // The third finish uses up the last copy, so task 1 leaves the rows and becomes the history's
    // only entry.
    queue.SetHeadStatus(head_status::kFinished, 100, FALSE);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2}));
    ASSERT_EQ(queue.History().size(), 1u);
    EXPECT_EQ(queue.History().front()->nTaskID, 1u);

    // bRemove takes the row whatever copies are left; a task of no print file is freed, not kept.
    queue.Row(0).task->nCopies = 5;
    // Mode 0 is not a print file, so on removal the task is freed rather than added to the
    // history.
    queue.Row(0).task->Images[0].nMode = 0;
    queue.SetHeadStatus(head_status::kFinished, 40, TRUE);
    EXPECT_FALSE(queue.HasTasks());
    EXPECT_EQ(queue.History().size(), 1u);
    // With no head row, a finished status must be ignored, not touch row 0.
    queue.SetHeadStatus(head_status::kFinished, 0, FALSE); // no head row: nothing
}

// Twelve finished tasks go in oldest first. The history drops from the front, keeping 3 to 12.
TEST_F(PrintQueue, TheHistoryKeepsTheTenLatest)
{
    for (uint32_t id = 1; id <= 12; ++id) {
        ASSERT_TRUE(queue.AddTask(NewTask(id), -1));
        queue.SetHeadStatus(head_status::kFinished, 100, FALSE);
    }
    ASSERT_EQ(queue.History().size(), kHistoryMax);
    EXPECT_EQ(queue.History().front()->nTaskID, 3u);
    EXPECT_EQ(queue.History().back()->nTaskID, 12u);
}

// The delete-file flag makes removal from the queue take the print file and the same path with
// .pvw2 appended. Other files sharing the prefix stay.
TEST_F(PrintQueue, AFinishedTaskMarkedForDeletionTakesItsFiles)
{
    const std::string file = BinPath("job.prt");
    WriteBytes(file, "x", 1);
    WriteBytes(file + ".pvw2", "y", 1);
    WriteBytes(file + "rec", "z", 1);
    tag_PRINT_TASKITEM* task = NewTask(1);
    std::strcpy(task->Images[0].szPath, file.c_str());
    task->dwTaskFlags |= task_flag::kDeleteFile;
    ASSERT_TRUE(queue.AddTask(task, -1));
    queue.SetHeadStatus(head_status::kFinished, 100, FALSE);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file + ".pvw2"));
    EXPECT_TRUE(std::filesystem::exists(file + "rec")) << "only the file and its preview";
}

// Each case feeds one status to the single head row and checks its state text, image and the
// stored status, in sequence, so later rows see the earlier ones' effects.
TEST_F(PrintQueue, HeadStatusesTheirTextsAndImages)
{
    Fill(1);
    struct Case
    {
        int status, value;
        UINT text;
        const char* more;
        int image;
        uint32_t shown; // the head status kept
    } cases[] = {
        {head_status::kPrinting, 0, 51460, "", 1, 1},
        {head_status::kPrinting, 1, 51460, " ", 1, 1},
        {head_status::kPaused, 0, 51461, "", 2, 2},
        {head_status::kStopped, 0, 51463, "", 3, 0},
        // The stopped head already counts as waiting: its image stays.
        {head_status::kWaiting, 0, 51459, "", 3, 0},
    };
    for (const Case& c : cases) {
        queue.SetHeadStatus(c.status, c.value, FALSE);
        std::string want = LoadStringId(c.text).GetString();
        // A value above 0 appends a second string after a space, as the value 1 case shows.
        if (*c.more) want += std::string(" ") + LoadStringId(51807).GetString();
        EXPECT_EQ(queue.Row(0).texts[kColState], want) << c.status;
        EXPECT_EQ(queue.Row(0).image, c.image) << c.status;
        EXPECT_EQ(queue.HeadStatus(), c.shown) << c.status;
    }
    // After a status update the elapsed text carries a trailing space. A freshly made row's text
    // has none.
    EXPECT_EQ(queue.Row(0).texts[kColElapsed], "00:00:00 ");

    // A waiting task interrupted before shows the interrupted image when its row is made.
    tag_PRINT_TASKITEM* again = NewTask(2);
    // nLastResult 1 marks the task as interrupted, and AddTask chooses the interrupted image when
    // it fills the new row.
    again->nLastResult = 1;
    ASSERT_TRUE(queue.AddTask(again, -1));
    EXPECT_EQ(queue.Row(1).image, kRowImageInterrupted);
}

// Elapsed time grows only while printing. While paused, each tick alternates the elapsed cell
// between empty and the frozen time, starting empty.
TEST_F(PrintQueue, TheHeadsPrintingTimeLeavesOutPausesAndBlinksWhilePaused)
{
    Fill(1);
    queue.SetHeadStatus(head_status::kPrinting, 0, FALSE);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(1000);
        queue.OnTimerTick();
    }
    EXPECT_EQ(queue.GetHeadElapsedSeconds(), 3u);
    EXPECT_EQ(queue.Row(0).texts[kColElapsed], "00:00:03 ");
    queue.SetHeadStatus(head_status::kPaused, 0, FALSE);
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        clock.Advance(1000);
        queue.OnTimerTick();
        shown.push_back(queue.Row(0).texts[kColElapsed]);
    }
    EXPECT_EQ(queue.GetHeadElapsedSeconds(), 3u) << "a pause does not count";
    EXPECT_EQ(shown, (std::vector<std::string>{"", "00:00:03 ", "", "00:00:03 "}));
    queue.SetHeadStatus(head_status::kPrinting, 0, FALSE);
    // One tick after a whole virtual hour adds 3600 s, so the time comes from clock differences,
    // not from counting ticks: 3 s plus 3600 s gives 01:00:03.
    clock.Advance(3600 * 1000);
    queue.OnTimerTick();
    EXPECT_EQ(queue.Row(0).texts[kColElapsed], "01:00:03 ");
}

TEST_F(PrintQueue, DeleteSkipsRowsThatPrintAndForgetsAResumableHeadsPlace)
{
    // Seeds the stored resume pass so that deleting the resumable head can be seen to clear it.
    ASSERT_TRUE(app->WriteProfileInts("RePrint", {{"StepBP", 12}, {"LastPass", 7}}));
    Fill(3);
    // The head becomes resumable. Deleting rows 2 and 0 in either order leaves task 2, and resets
    // LastPass and StepBP to 0.
    queue.Row(0).task->nLastResult = 1;
    queue.DeleteRows({2, 0});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(app->GetProfileInt("RePrint", "LastPass", -1), 0u);
    EXPECT_EQ(app->GetProfileInt("RePrint", "StepBP", -1), 0u);

    // Task 1 is appended after task 2. Row 0's state 1 counts as printing, so only row 1 is
    // deleted.
    Fill(1);
    queue.Row(0).task->nState = 1;
    queue.DeleteRows({0, 1});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2})) << "the printing row stays";
}

// Width is the crop width 100 times 2.5 plus two gaps of 4: 250 + 8 = 258. Height is 50 times 2
// plus one gap of 5: 105. The area is 258 × 105 / 1,000,000 = 0.027 m², shown as 0.03.
TEST_F(PrintQueue, RowTexts)
{
    tag_PRTMODE_PARAM mode{};
    std::strcpy(mode.szName, "fine");
    tag_PRINT_TASKITEM* task = NewTask(42, 3);
    task->Settings.nPassCount = 4;
    task->pPrtMode = &mode;
    tag_TASK_SETTINGS& s = task->Settings;
    s.fCropX0 = 10;
    s.fCropX1 = 110;
    s.fCropY0 = 0;
    s.fCropY1 = 50;
    s.fRepeatX = 2.5f; // three copies across: two gaps
    s.fGapX = 4;
    s.fRepeatY = 2; // two copies along: one gap
    s.fGapY = 5;
    ASSERT_TRUE(queue.AddTask(task, -1));
    const CQueueRow& row = queue.Row(0);
    EXPECT_EQ(row.texts[kColId], "42");
    EXPECT_EQ(row.texts[kColName], "task42");
    EXPECT_EQ(row.texts[kColSize], "W:258.0mm H:105.0mm (0.03sq.m)");
    // The mode text is the print mode's name, a dash, then the pass count and P. Without a print
    // mode only the passes remain.
    EXPECT_EQ(row.texts[kColMode], "fine-4P");
    EXPECT_EQ(row.texts[kColCopies], "3");
    EXPECT_EQ(row.texts[kColElapsed], "00:00:00");
    // One formula for the queue, the records and the road's area.
    EXPECT_FLOAT_EQ(TaskArea(task), 258.0f * 105.0f / 1000000.0f);
    task->pPrtMode = nullptr;
    // what 0 still refreshes the mode text, because only the name and size depend on the bits.
    queue.RefreshRow(0, 0);
    EXPECT_EQ(row.texts[kColMode], "4P");
}

// The task settings dialog answered by the test.
class CAnsweringDialog : public CQueueTaskDialog
{
  public:
    int answer = IDOK;
    // Records each path with whether the queue asked to add only or to start, and gives the task
    // id 77 so the queue's placement can be checked.
    int AskNewTask(const std::string& path, BOOL onlyAdd, tag_PRINT_TASKITEM& task) override
    {
        asked.push_back(path + (onlyAdd ? " add" : " start"));
        task.nTaskID = 77;
        return answer;
    }
    int EditTask(tag_PRINT_TASKITEM&) override { return IDOK; }
    std::vector<std::string> asked;
};

// OK with start now puts the task at row 0 and stores the next id, 78. Cancel queues nothing
// silently. An answer of -1 queues nothing and reports error 79 with the path through the main
// link.
TEST_F(PrintQueue, AddingAFileGoesThroughTheTaskSettingsDialog)
{
    CAnsweringDialog dialog;
    queue.SetTaskDialog(&dialog);
    Fill(1);
    EXPECT_TRUE(queue.AddFile("/x/a.prt", TRUE));
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{77, 1}));
    EXPECT_EQ(app->TaskIds().Get(), 78u);
    dialog.answer = IDCANCEL;
    EXPECT_FALSE(queue.AddFile("/x/b.prt", FALSE));
    dialog.answer = -1;
    EXPECT_FALSE(queue.AddFile("/x/c.prt", FALSE));
    EXPECT_EQ(dialog.asked, (std::vector<std::string>{"/x/a.prt start", "/x/b.prt add", "/x/c.prt add"}));
    EXPECT_EQ(queue.RowCount(), 2);
    EXPECT_EQ(link.calls.back(), "LogMessage 0 79 /x/c.prt");
}

TEST_F(PrintQueue, TheHistoryFileIsWrittenAndReadBack)
{
    tag_PRTMODE_PARAM mode{};
    for (uint32_t id = 1; id <= 3; ++id) {
        tag_PRINT_TASKITEM* t = NewTask(id);
        t->pPrtMode = &mode;
        ASSERT_TRUE(queue.AddTask(t, -1));
        queue.SetHeadStatus(head_status::kFinished, 100, FALSE);
    }
    ASSERT_TRUE(queue.SaveHistory());
    const std::vector<uint8_t> bytes = ReadBytes(queue.HistoryPath());
    // The file is the raw task records back to back, followed by a 4-byte byte sum.
    ASSERT_EQ(bytes.size(), 3 * sizeof(tag_PRINT_TASKITEM) + 4);

    CPrintQueue again = QueueOn(*app);
    ASSERT_TRUE(again.LoadHistory());
    ASSERT_EQ(again.History().size(), 3u);
    uint32_t id = 1;
    for (const auto& t : again.History()) {
        EXPECT_EQ(t->nTaskID, id++);
        // The stored print mode pointer means nothing in a new run, so loading clears it.
        EXPECT_EQ(t->pPrtMode, nullptr) << "a reloaded task has no print mode";
    }

    // A wrong length or a wrong sum: no history.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
    } bad[] = {
        {"short by a byte", {bytes.begin(), bytes.end() - 1}},
        {"sum off by one", bytes},
        {"empty", {}},
    };
    // Flipping the lowest bit of the last byte changes the stored sum by one while keeping the
    // length right.
    bad[1].file.back() ^= 1;
    for (const Case& c : bad) {
        WriteBytes(queue.HistoryPath(), c.file.data(), c.file.size());
        CPrintQueue q = QueueOn(*app);
        EXPECT_FALSE(q.LoadHistory()) << c.name;
        EXPECT_TRUE(q.History().empty()) << c.name;
    }

    // Eleven stored tasks: the first ten are taken.
    std::vector<uint8_t> eleven;
    // Builds a well-formed file by hand: eleven zeroed tasks numbered 1 to 11, then their byte sum
    // in native byte order. Loading takes only the first ten, so the last kept task has id 10.
    for (uint32_t n = 1; n <= 11; ++n) {
        tag_PRINT_TASKITEM t{};
        t.nTaskID = n;
        const auto* p = reinterpret_cast<const uint8_t*>(&t);
        eleven.insert(eleven.end(), p, p + sizeof t);
    }
    const uint32_t sum = CalcByteSum(eleven.data(), uint32_t(eleven.size()));
    eleven.insert(eleven.end(), reinterpret_cast<const uint8_t*>(&sum), reinterpret_cast<const uint8_t*>(&sum) + 4);
    WriteBytes(queue.HistoryPath(), eleven.data(), eleven.size());
    CPrintQueue q = QueueOn(*app);
    ASSERT_TRUE(q.LoadHistory());
    ASSERT_EQ(q.History().size(), 10u);
    EXPECT_EQ(q.History().back()->nTaskID, 10u);
}

// Each case builds its own queue with the given rows, head status, head task state and last
// result, then compares the disabled commands and whether start reads as resume. Nothing is above
// the head row, so raise and highest are off there. The resume caption needs an idle driver, an
// interrupted head and a click on row 0.
TEST_F(PrintQueue, TheContextMenusItemsFollowTheRowsAndTheDriver)
{
    using namespace queue_cmd;
    using Ids = std::vector<UINT>;
    struct Case
    {
        const char* name;
        int rows;
        int headStatus;     // the head row's status
        uint32_t headState; // the head task's state
        uint32_t lastResult;
        int clicked, selected;
        bool busy;
        Ids disabled;
        bool resume;
    } cases[] = {
        {"no rows, outside",
         0,
         0,
         0,
         0,
         -1,
         0,
         false,
         {kDelete, kEndTask, kStopQueue, kRaise, kLower, kLowest, kReprint, kStart, kProperties, kHighest},
         false},
        {"idle, the head row", 3, 0, 0, 0, 0, 1, false, {kEndTask, kStopQueue, kRaise, kReprint, kHighest}, false},
        {"idle, a middle row", 3, 0, 0, 0, 1, 1, false, {kEndTask, kStopQueue, kReprint}, false},
        {"idle, the last row", 3, 0, 0, 0, 2, 1, false, {kEndTask, kStopQueue, kLower, kLowest, kReprint}, false},
        {"idle, two selected",
         3,
         0,
         0,
         0,
         1,
         2,
         false,
         {kEndTask, kStopQueue, kRaise, kLower, kLowest, kReprint, kProperties, kHighest},
         false},
        {"printing, the head row", 3, 1, 1, 0, 0, 1, true, {kDelete, kRaise, kLower, kLowest, kStart, kHighest}, false},
        {"printing, row 1", 3, 1, 1, 0, 1, 1, true, {kRaise, kReprint, kStart, kHighest}, false},
        {"paused, outside",
         3,
         2,
         2,
         0,
         -1,
         0,
         true,
         {kDelete, kRaise, kLower, kLowest, kReprint, kStart, kProperties, kHighest},
         false},
        {"idle, a resumable head", 3, 0, 0, 1, 0, 1, false, {kEndTask, kStopQueue, kRaise, kHighest}, true},
        {"idle, resumable head, row 1", 3, 0, 0, 1, 1, 1, false, {kEndTask, kStopQueue, kReprint}, false},
    };
    for (const Case& c : cases) {
        CPrintQueue q = QueueOn(*app);
        for (int r = 0; r < c.rows; ++r)
            ASSERT_TRUE(q.AddTask(NewTask(uint32_t(r + 1)), -1));
        if (c.rows) {
            q.SetHeadStatus(c.headStatus, 0, FALSE);
            // GetHeadTask also clears the head-changed mark, which the menu does not depend on.
            tag_PRINT_TASKITEM* head = q.GetHeadTask();
            head->nState = c.headState;
            head->nLastResult = c.lastResult;
        }
        Ids want = c.disabled;
        // MenuState returns the disabled ids in ascending order, so the expected list is sorted
        // before comparing.
        std::sort(want.begin(), want.end());
        const QueueMenuState m = q.MenuState(c.clicked, c.selected, c.busy);
        EXPECT_EQ(m.disabled, want) << c.name;
        EXPECT_EQ(m.resumeCaption, c.resume) << c.name;
    }
}

} // namespace
