// The print queue's list window on a real list view: its rows as the queue has them, the head row's colours and
// printing time, the context menu's items and commands, the Delete key, dropped files and the open command going
// through the real task settings dialog, and the history kept from one window to the next.
#include "app/bundles/owner_bundles.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_probe.h"
#include "app/mainwin/queue_list_view.h"

#include "app/core/testing/recording_main_link.h"
#include "app/inkdlg/ink_volume_dlg.h"
#include "app/inkdlg/testing/ink_dlg_fixture.h"
#include "app/taskdlg/queue_task_dlg.h"
#include "app/taskdlg/task_settings_dlg.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/ui/resource.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

tag_PRINT_TASKITEM* NewTask(uint32_t id, uint32_t copies = 1)
{
    auto* t = new tag_PRINT_TASKITEM{};
    t->nTaskID = id;
    t->nCopies = copies;
    t->nImageCount = 1;
    t->Images[0].nMode = image_mode::kPrintFile;
    std::snprintf(t->szName, sizeof t->szName, "task%u", id);
    t->Settings.fRepeatX = 1;
    t->Settings.fRepeatY = 1;
    t->Settings.fCropX1 = 100;
    t->Settings.fCropY1 = 50;
    return t;
}

class QueueView : public ::testing::Test, public InkDlgFixture
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(packLoaded);
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        app->Links().SetMainDlgLink(&link);
        app->Links().SetQueueTaskDialog(&taskDialog);
        app->Road().StartQueueTick();
        ASSERT_EQ(AfxGetApp(), app.get());
        ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 240), nullptr, 0));
        MakeView();
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        delete view;
        app->Links().SetQueueTaskDialog(nullptr);
        TaskSetupRemembered() = TaskSetupMemory{};
    }
    void MakeView()
    {
        view = new CQueueListView(app->Road(), app->ProgramFiles());
        ASSERT_TRUE(view->CreateView(&parent, 0xE900));
        ASSERT_NE(view->Queue(), nullptr);
    }
    CListCtrl& List() { return view->GetListCtrl(); }
    CPrintQueue& Queue() { return *view->Queue(); }
    int Image(int item)
    {
        LVITEM it;
        it.mask = LVIF_IMAGE;
        it.iItem = item;
        return List().GetItem(&it) ? it.iImage : -2;
    }
    std::vector<std::string> Column(int c)
    {
        std::vector<std::string> out;
        for (int i = 0; i < List().GetItemCount(); ++i)
            out.emplace_back(List().GetItemText(i, c).GetString());
        return out;
    }
    // Every cell of the list equals the queue's row texts, and every image the row's.
    void ExpectListShowsQueue()
    {
        ASSERT_EQ(List().GetItemCount(), Queue().RowCount());
        for (int r = 0; r < Queue().RowCount(); ++r) {
            for (int c = 0; c < kQueueColumns; ++c)
                EXPECT_EQ(std::string(List().GetItemText(r, c)), Queue().Row(r).texts[c]) << r << "," << c;
            EXPECT_EQ(Image(r), Queue().Row(r).image) << r;
        }
    }
    // A right click on row (or below the rows with -1): the menu's items as shown, the command chosen.
    std::vector<ui_test::MenuItemState> RightClick(int row, UINT choose = 0)
    {
        CRect rc;
        if (row >= 0) {
            EXPECT_TRUE(List().GetItemRect(row, &rc, LVIR_BOUNDS));
        } else {
            rc = CRect(10, 200, 20, 210);
        }
        CPoint at(rc.left + 10, rc.CenterPoint().y);
        CPoint screen = at;
        view->ClientToScreen(&screen);
        ui_test::SetCursorPos(screen.x, screen.y);
        ui_test::AnswerNextPopupMenu(choose);
        ui_test::Mouse(view->m_hWnd, WM_RBUTTONDOWN, at.x, at.y, MK_RBUTTON);
        ui_test::Mouse(view->m_hWnd, WM_RBUTTONUP, at.x, at.y);
        ui_test::ClearCursorPos();
        return ui_test::LastPopupMenuItems();
    }
    static std::vector<UINT> Disabled(const std::vector<ui_test::MenuItemState>& items)
    {
        std::vector<UINT> off;
        for (const auto& i : items)
            if (!i.enabled) off.push_back(i.id);
        std::sort(off.begin(), off.end());
        return off;
    }
    // A print mode for the task settings dialog's OK, and a small print file.
    std::string PrintFile(const std::string& name)
    {
        if (app->DataFiles().PrintModes().GetCount() == 0) {
            std::filesystem::create_directories(BinPath("Medium"));
            app->DataFiles().PrintModes().Load(BinPath("Medium").c_str());
            app->DataFiles().Layouts().Load(BinPath("Medium").c_str());
            tag_PRTMODE_PARAM m{};
            m.nFixedPass = 4;
            m.nMaskLineDiv = 1;
            m.fInkVolume = 1.0f;
            (void)app->DataFiles().PrintModes().Add(m, "STD");
            tag_PRINT_PARAM& p = app->Settings().MutableParam();
            p.fXDpi = p.fYDpi = 720;
            p.nSpeedLevel = 1;
            std::fill(std::begin(p.dwPassTable), std::end(p.dwPassTable), 1u);
            p.Media.nWidth = 720 * 100;
            p.dwXSpeed[2] = 1000;
            p.dwXSpeed[3] = 2000;
            p.fStartX = 20;
            p.fStartY = 5;
        }
        return MakePrintFile(
            name, 72, 8, 4, 1, [](int, int, uint8_t* out) { std::memset(out, 0x5A, 9); }, 360, 360);
    }
    // The task settings dialog answered OK (or Cancel) once.
    static void AnswerTaskDialog(bool ok)
    {
        ui_test::AnswerNextDialog([ok](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, 0)); });
    }

    CVirtualClock clock{1000000};
    CClockScope scope{clock};
    CRecordingMainLink link;
    CQueueTaskDlg taskDialog{TaskDlgOwnersOf(*app)};
    CWnd parent;
    CQueueListView* view = nullptr;
};

// Columns, row texts and images follow the queue through adds, the head row's statuses, a finished copy counted
// down and the last copy leaving for the history.
TEST_F(QueueView, TheListShowsTheQueuesRows)
{
    ASSERT_EQ(List().GetColumnCount(), int(kQueueColumns));
    EXPECT_EQ(std::string(List().GetHeaderCtrl() ? "header" : ""), "header");
    EXPECT_EQ(List().GetExtendedStyle(), LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_TRACKSELECT);
    EXPECT_EQ(List().GetTextColor(), kQueueTextColour);
    EXPECT_EQ(List().GetImageList(LVSIL_SMALL)->GetImageCount(), 6);
    EXPECT_EQ(List().GetImageList(LVSIL_NORMAL)->GetImageCount(), 12);
    EXPECT_FALSE(view->HasTasks());

    ASSERT_TRUE(view->AddTask(NewTask(1, 2), -1));
    ASSERT_TRUE(view->AddTask(NewTask(2), -1));
    ASSERT_TRUE(view->AddTask(NewTask(3), 0)); // while idle: swapped with the head
    EXPECT_EQ(Column(kColId), (std::vector<std::string>{"3", "2", "1"}));
    ExpectListShowsQueue();
    EXPECT_EQ(Column(kColSize)[0], "W:100.0mm H:50.0mm (0.01sq.m)");

    view->SetHeadStatus(head_status::kPrinting, 0, FALSE);
    EXPECT_EQ(Image(0), 1);
    view->SetHeadStatus(head_status::kStopped, 0, FALSE);
    EXPECT_EQ(std::string(List().GetItemText(0, kColState)), std::string(LoadStringId(51463)));
    EXPECT_EQ(Image(0), 3);
    ExpectListShowsQueue();
    // Row 0 is task 3 (one copy): finished, it leaves for the history; task 2 then 1 (two copies) follow.
    view->SetHeadStatus(head_status::kFinished, 0, FALSE);
    view->SetHeadStatus(head_status::kFinished, 0, FALSE);
    EXPECT_EQ(Column(kColId), (std::vector<std::string>{"1"}));
    view->SetHeadStatus(head_status::kFinished, 0, FALSE);
    EXPECT_EQ(Column(kColCopies), (std::vector<std::string>{"1"}));
    ExpectListShowsQueue();
    view->SetHeadStatus(head_status::kFinished, 0, FALSE);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(Queue().History().size(), 3u);
}

// The head row in green while it prints and in orange while paused (other rows and other states in the list's
// own background), its texts in a shade of the list's text colour that reads there; its printing time counted by timer
// 101 on the clock, not while paused, where it blinks.
TEST_F(QueueView, TheHeadRowsColoursAndPrintingTime)
{
    ASSERT_TRUE(view->AddTask(NewTask(1), -1));
    ASSERT_TRUE(view->AddTask(NewTask(2), -1));
    CRect row0, row1;
    ASSERT_TRUE(List().GetItemRect(0, &row0, LVIR_BOUNDS));
    ASSERT_TRUE(List().GetItemRect(1, &row1, LVIR_BOUNDS));
    // The right part of the elapsed column, where no text is.
    const int x = 880;
    auto rowsIn = [&](COLORREF c) {
        CBitmap shot;
        shot.Attach(ui_test::GrabWindow(parent));
        return std::pair<int, int>{ui_test::CountPixels(shot, CRect(x, row0.top + 2, x + 4, row0.bottom - 2), c),
                                   ui_test::CountPixels(shot, CRect(x, row1.top + 2, x + 4, row1.bottom - 2), c)};
    };
    const int band = 4 * (row0.Height() - 4);
    EXPECT_EQ(rowsIn(kQueuePrintingBack), (std::pair<int, int>{0, 0}));
    view->SetHeadStatus(head_status::kPrinting, 0, FALSE);
    EXPECT_EQ(rowsIn(kQueuePrintingBack), (std::pair<int, int>{band, 0}));
    // The head row's texts read on its state's colour, as every other text of the list.
    auto contrastFaults = [&] {
        ui_test::CTextWatch texts;
        List().RedrawWindow();
        ui_test::ProcessEvents();
        CBitmap shot;
        shot.Attach(ui_test::GrabWindow(parent));
        return texts.ContrastFaults(List().m_hWnd, [&](int sx, int sy) {
            CPoint p(sx, sy);
            parent.ScreenToClient(&p);
            return shot.GetPixel(p.x, p.y) & 0xFFFFFF;
        });
    };
    EXPECT_EQ(contrastFaults(), std::vector<std::string>{}) << "printing";
    view->SetHeadStatus(head_status::kPaused, 0, FALSE);
    EXPECT_EQ(rowsIn(kQueuePausedBack), (std::pair<int, int>{band, 0}));
    EXPECT_EQ(contrastFaults(), std::vector<std::string>{}) << "paused";
    view->SetHeadStatus(head_status::kWaiting, 0, FALSE);
    EXPECT_EQ(rowsIn(kQueuePausedBack), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(rowsIn(kQueuePrintingBack), (std::pair<int, int>{0, 0}));

    view->SetHeadStatus(head_status::kPrinting, 0, FALSE);
    ASSERT_TRUE(ui_test::HasTimer(CPrintRoadProbe::QueueTickWindow(app->Road()), kQueueTimer));
    ui_test::AdvanceTimers(3 * kQueueTimerMs);
    EXPECT_EQ(view->GetHeadElapsedSeconds(), 3u);
    EXPECT_EQ(std::string(List().GetItemText(0, kColElapsed)), "00:00:03 ");
    view->SetHeadStatus(head_status::kPaused, 0, FALSE);
    std::vector<std::string> shown;
    for (int i = 0; i < 2; ++i) {
        ui_test::AdvanceTimers(kQueueTimerMs);
        shown.emplace_back(List().GetItemText(0, kColElapsed).GetString());
    }
    EXPECT_EQ(view->GetHeadElapsedSeconds(), 3u);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0], shown[1]) << "blinks while paused";
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), "00:00:03 ") != shown.end());
}

// The context menu's items over the rows, outside them, with several rows selected, with the driver busy and on a
// resumable head (the start item then reads "resume", and print again is offered); chosen commands act on the
// clicked row.
TEST_F(QueueView, TheContextMenusItemsAndCommands)
{
    using namespace queue_cmd;
    auto all = RightClick(-1);
    EXPECT_EQ(all.size(), 11u) << "the popup LIST_OPT of menu 142";
    std::vector<UINT> none = {kProperties, kReprint, kDelete, kEndTask, kStopQueue,
                              kRaise,      kLower,   kLowest, kHighest, kStart};
    std::sort(none.begin(), none.end());
    EXPECT_EQ(Disabled(all), none) << "no rows: nothing but opening files";
    for (uint32_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(view->AddTask(NewTask(id), -1));

    struct Case
    {
        const char* name;
        int row;
        bool busy;
        bool resumable;
        std::vector<UINT> disabled;
    };
    const std::vector<Case> cases = {
        {"head row, idle", 0, false, false, {kReprint, kEndTask, kStopQueue, kRaise, kHighest}},
        {"middle row, idle", 1, false, false, {kReprint, kEndTask, kStopQueue}},
        {"last row, busy", 2, true, false, {kReprint, kLower, kLowest, kStart}},
        {"resumable head, idle", 0, false, true, {kEndTask, kStopQueue, kRaise, kHighest}},
        {"outside the rows",
         -1,
         false,
         false,
         {kProperties, kReprint, kDelete, kEndTask, kStopQueue, kRaise, kLower, kLowest, kHighest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrintRoadProbe::Printing(app->Road()) = c.busy ? 1 : 0;
        Queue().Row(0).task->nLastResult = c.resumable ? 1 : 0;
        std::vector<UINT> want = c.disabled;
        std::sort(want.begin(), want.end());
        const auto items = RightClick(c.row);
        EXPECT_EQ(Disabled(items), want);
        EXPECT_EQ(view->ClickedRow(), c.row);
        const auto start = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.id == kStart; });
        ASSERT_NE(start, items.end());
        EXPECT_EQ(start->text, c.resumable ? std::string(LoadStringId(51555)) : std::string("开始打印"));
    }
    CPrintRoadProbe::Printing(app->Road()) = 0;
    Queue().Row(0).task->nLastResult = 0;
    // Several rows selected: no priority or properties command.
    for (int i = 0; i < 2; ++i)
        List().SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    const std::vector<UINT> several = Disabled(RightClick(1));
    for (UINT id : {kRaise, kHighest, kLower, kLowest, kProperties})
        EXPECT_TRUE(std::find(several.begin(), several.end(), id) != several.end()) << id;

    // The commands on the clicked row.
    (void)RightClick(0, kLowest);
    EXPECT_EQ(Column(kColId), (std::vector<std::string>{"2", "3", "1"}));
    (void)RightClick(2, kHighest);
    EXPECT_EQ(Column(kColId), (std::vector<std::string>{"1", "2", "3"}));
    (void)RightClick(1, kLower);
    EXPECT_EQ(Column(kColId), (std::vector<std::string>{"1", "3", "2"}));
    (void)RightClick(1, kRaise);
    EXPECT_EQ(Column(kColId), (std::vector<std::string>{"3", "1", "2"}));
    ExpectListShowsQueue();
}

// Delete (the key and the command) removes the selected waiting rows and skips the head while it prints.
TEST_F(QueueView, DeleteRemovesTheSelectedWaitingRows)
{
    for (uint32_t id = 1; id <= 4; ++id)
        ASSERT_TRUE(view->AddTask(NewTask(id), -1));
    view->SetHeadStatus(head_status::kPrinting, 0, FALSE);
    Queue().Row(0).task->nState = 1;
    for (int i : {0, 2})
        List().SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    view->SetFocus();
    ui_test::Key(view->m_hWnd, VK_DELETE, "", true);
    ui_test::Key(view->m_hWnd, VK_DELETE, "", false);
    EXPECT_EQ(Column(kColId), (std::vector<std::string>{"1", "2", "4"}));
    // A right click selects the row under the pointer, which the command then deletes.
    (void)RightClick(2, queue_cmd::kDelete);
    EXPECT_EQ(Column(kColId), (std::vector<std::string>{"1", "2"}));
    ExpectListShowsQueue();
}

// A click on a row shows its task in the work view, once for each new row clicked.
TEST_F(QueueView, AClickShowsTheRowsTaskInTheWorkView)
{
    for (uint32_t id = 1; id <= 2; ++id)
        ASSERT_TRUE(view->AddTask(NewTask(id), -1));
    auto click = [&](int row) {
        CRect rc;
        ASSERT_TRUE(List().GetItemRect(row, &rc, LVIR_BOUNDS));
        ui_test::Mouse(view->m_hWnd, WM_LBUTTONDOWN, rc.left + 10, rc.CenterPoint().y, MK_LBUTTON);
        ui_test::Mouse(view->m_hWnd, WM_LBUTTONUP, rc.left + 10, rc.CenterPoint().y);
    };
    link.calls.clear();
    click(1);
    click(1);
    click(0);
    EXPECT_EQ(link.calls, (std::vector<std::string>{"ShowTaskInWorkView task", "ShowTaskInWorkView task"}));
}

// Dropped files and the files chosen with the open command each go through the task settings dialog: OK queues
// the file's task at the end, Cancel nothing; a file the dialog cannot read is reported with error 79.
TEST_F(QueueView, FilesGoThroughTheTaskSettingsDialog)
{
    const std::string a = PrintFile("a.prt"), b = PrintFile("b.prt"), c = PrintFile("c.prt");
    AnswerTaskDialog(true);
    ui_test::DropFiles(view->m_hWnd, {a});
    EXPECT_EQ(Column(kColName), (std::vector<std::string>{"a"}));

    ui_test::AnswerNextFileDialog({b, c});
    AnswerTaskDialog(true);
    AnswerTaskDialog(false);
    (void)RightClick(-1, queue_cmd::kOpenFile);
    EXPECT_EQ(Column(kColName), (std::vector<std::string>{"a", "b"}));
    ExpectListShowsQueue();
    EXPECT_EQ(Queue().Row(1).task->nTaskID, Queue().Row(0).task->nTaskID + 1) << "the next id stored after each";

    link.calls.clear();
    ui_test::DropFiles(view->m_hWnd, {folder.Path("missing.prt")});
    EXPECT_EQ(List().GetItemCount(), 2);
    ASSERT_FALSE(link.calls.empty());
    EXPECT_NE(link.calls.back().find("LogMessage 0 79"), std::string::npos) << link.calls.back();
}

// The task settings dialog's ink volume button opens the ink volume estimate of the task it shows.
TEST_F(QueueView, TheInkVolumeButtonShowsTheTasksEstimate)
{
    const std::string a = PrintFile("a.prt");
    std::string estimated;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        ui_test::AnswerNextDialog([&](CDialog& ink) {
            if (auto* shown = dynamic_cast<CInkVolumeDlg*>(&ink))
                estimated = shown->Chart().IsValid() ? "valid" : "shown";
            ink.EndDialog(IDOK);
        });
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kRpInkVolume, BN_CLICKED), 0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0));
    });
    ui_test::DropFiles(view->m_hWnd, {a});
    EXPECT_EQ(estimated, "valid") << "the estimate of the dropped file's task";
    EXPECT_EQ(List().GetItemCount(), 0);
}

// The history goes to LogFile/history.dat when the application's queue closes at the end of the run and comes
// back, without print modes, at the next run's start and in its window; the queued tasks do not.
TEST_F(QueueView, TheHistoryOutlivesTheWindow)
{
    tag_PRTMODE_PARAM mode{};
    tag_PRINT_TASKITEM* done = NewTask(7);
    done->pPrtMode = &mode;
    ASSERT_TRUE(view->AddTask(done, -1));
    ASSERT_TRUE(view->AddTask(NewTask(8), -1));
    view->SetHeadStatus(head_status::kFinished, 0, FALSE);
    view->DestroyWindow();
    EXPECT_EQ(view->Queue(), nullptr);
    EXPECT_TRUE(view->HasTasks()) << "without a window the queue cannot say it is empty";
    app->Road().CloseQueue();
    EXPECT_TRUE(std::filesystem::exists(BinPath("LogFile/history.dat")));
    delete view;
    app->Road().OpenQueue();
    MakeView();
    EXPECT_EQ(List().GetItemCount(), 0);
    ASSERT_EQ(Queue().History().size(), 1u);
    EXPECT_EQ(Queue().History().front()->nTaskID, 7u);
    EXPECT_EQ(Queue().History().front()->pPrtMode, nullptr);
}

} // namespace
