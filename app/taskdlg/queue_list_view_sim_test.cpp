// The print queue's list window driving a job on the simulated printer with the real driver: a file dropped on
// the list is queued, the start command of its context menu starts it through the print road, the head row shows
// the job's progress as the driver's events come, and the finished task leaves the list for the history. The
// sheet equals the file, and the job's print record reaches the print records' file through the records window.
#include "app/core/print_road.h"
#include "app/mainwin/queue_list_view.h"

#include "app/bundles/owner_bundles.h"
#include "app/core/testing/road_fixture.h"
#include "app/formats/print_record.h"
#include "app/taskdlg/queue_task_dlg.h"
#include "app/taskdlg/report_dlg.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "platform/ui/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The main window's link with the list window as its lower pane (each head-row update as the list shows it once
// the road has set the application's queue), and the print records window's append for the records.
class CViewLink : public CQueueLink
{
  public:
    CQueueListView* view = nullptr;
    CVelkorApp* app = nullptr;
    BOOL AddPrintRecord(tag_PRINT_RECORD* record) override
    {
        (void)CQueueLink::AddPrintRecord(record);
        return CReportDlg::AppendPrintRecord(app->ProgramFiles(), record);
    }
    std::vector<std::pair<std::string, int>> shown; // the head row's state text and image after each update

    void SetQueueHeadStatus(int status, int value, int flag) override
    {
        CRecordingMainLink::SetQueueHeadStatus(status, value, flag);
        CListCtrl& list = view->GetListCtrl();
        LVITEM item;
        item.mask = LVIF_IMAGE;
        item.iItem = 0;
        if (list.GetItemCount() > 0 && list.GetItem(&item))
            shown.emplace_back(list.GetItemText(0, kColState).GetString(), item.iImage);
        else
            shown.emplace_back("(gone)", -1);
    }
};

class QueueViewSim : public RoadSimBase, public ::testing::Test
{
  public:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(BringUpWithJob(error)) << error;
        ASSERT_EQ(AfxGetApp(), app.get());
        pack = std::make_shared<CResourcePack>();
        ASSERT_TRUE(pack->LoadFile(std::string(VELKOR_LANG_RESOURCES) + "/talqua.rc.txt", &error)) << error;
        CResourceChain::Get().AddModule("QueueViewSim", pack, 0);
        app->Links().SetQueueTaskDialog(dialog.get());
        ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 200), nullptr, 0));
        view = new CQueueListView(app->Road(), app->ProgramFiles());
        ASSERT_TRUE(view->CreateView(&parent, 0xE900));
        viewLink.view = view;
        viewLink.app = app.get();
        viewLink.queue = view->Queue();
        app->Links().SetMainDlgLink(&viewLink);
    }
    void TearDown() override
    {
        app->Links().SetMainDlgLink(nullptr);
        parent.DestroyWindow();
        delete view;
        app->Links().SetQueueTaskDialog(nullptr);
        CResourceChain::Get().RemoveModule("QueueViewSim");
    }

    std::shared_ptr<CResourcePack> pack;
    CWnd parent;
    CQueueListView* view = nullptr;
    CViewLink viewLink;
};

TEST_F(QueueViewSim, ADroppedFileStartedFromTheMenuPrintsAndLeavesForTheHistory)
{
    ui_test::DropFiles(view->m_hWnd, {file});
    CListCtrl& list = view->GetListCtrl();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(app->Road().CurrentTask(), nullptr) << "a dropped file is only queued";

    // The start command on the head row.
    CRect row;
    ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
    CPoint at(row.left + 10, row.CenterPoint().y), screen = at;
    view->ClientToScreen(&screen);
    ui_test::SetCursorPos(screen.x, screen.y);
    ui_test::AnswerNextPopupMenu(queue_cmd::kStart);
    ui_test::Mouse(view->m_hWnd, WM_RBUTTONDOWN, at.x, at.y, MK_RBUTTON);
    ui_test::Mouse(view->m_hWnd, WM_RBUTTONUP, at.x, at.y);
    ui_test::ClearCursorPos();
    ASSERT_NE(app->Road().CurrentTask(), nullptr);
    const tag_PRINT_TASKITEM started = *app->Road().CurrentTask();
    ASSERT_TRUE(RunUntilIdle());

    ExpectSheetEqualsFile(file, started);

    // The head row printing (image 1) through every progress event, then gone at the finished copy.
    ASSERT_GE(viewLink.shown.size(), 2u);
    const std::string printing(LoadStringId(51460));
    for (size_t i = 0; i + 1 < viewLink.shown.size(); ++i)
        EXPECT_EQ(viewLink.shown[i], (std::pair<std::string, int>{printing, 1})) << i;
    EXPECT_EQ(viewLink.shown.back(), (std::pair<std::string, int>{"(gone)", -1}));
    EXPECT_EQ(list.GetItemCount(), 0);
    ASSERT_EQ(view->Queue()->History().size(), 1u);
    EXPECT_EQ(view->Queue()->History().front()->nTaskID, started.nTaskID);
    const PrintRecordFile records = ReadPrintRecords(PrintRecordFilePath(app->ProgramFiles().AppDir()));
    ASSERT_EQ(records.records.size(), 1u);
    EXPECT_EQ(records.records[0].dwResult, print_result::Make(print_result::kFinished));
    EXPECT_EQ(records.records[0].Task.nTaskID, started.nTaskID);
}

// The copies the operator types in the task settings dialog of a dropped file: a roll machine prints each, one
// after another, every one a sheet equal to the file, and the queue's copies column counts them down; on a plotter
// the field stands disabled at one copy, with the reason beside it, and one copy prints.
TEST_F(QueueViewSim, CopiesTypedInTheTaskSettingsPrintWhereTheMachineMakesThem)
{
    // The dialog reads the file through the task image source of a program folder with the RIP descriptions.
    const std::string rips = app->ProgramFiles().AppDir() + "/Driver/RIP/";
    std::filesystem::create_directories(rips);
    for (const auto& [name, bytes] : DefaultRipDescriptions())
        std::ofstream(rips + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    CImgDataSrc::GetRipMan()->EnumAllRiptype(rips.c_str());
    CImgDataSrc source;
    source.Init(app->ProgramFiles().AppDir().c_str());
    app->MachineConfig().SetTaskSource(&source);
    CQueueTaskDlg taskDialog(TaskDlgOwnersOf(*app), &parent);
    queue->SetTaskDialog(&taskDialog);
    const std::string media = app->ProgramFiles().AppDir() + "/Medium";
    std::filesystem::create_directories(media);
    app->DataFiles().PrintModes().Load(media.c_str());
    tag_PRTMODE_PARAM mode = dialog->mode;
    mode.nFixedPass = kJobPasses;
    ASSERT_NE(app->DataFiles().PrintModes().Add(mode, "kit"), nullptr);

    // Each copy after the first waits at its first progress, before it fires, until the test has read the copy
    // before it off the sheet.
    std::atomic<int> waiting{0};
    std::atomic<bool> jobEnded{false}, go{false};
    host->SetOnEvent([&](int w, int l) {
        if (w == 0 && l == 0) jobEnded = true;
        if (w != 1 || !jobEnded.exchange(false)) return;
        waiting.fetch_add(1);
        while (!go.exchange(false))
            std::this_thread::yield();
    });
    auto serveUntil = [&](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < until) {
            printer.ServeReconnect();
            ui_test::ProcessEvents();
            std::this_thread::yield();
        }
        return done();
    };

    struct Case
    {
        uint32_t machineType;
        const char* typed;
        bool enabled;
        int copies; // printed
    };
    const Case cases[] = {{0, "3", false, 1}, {2, "3", true, 3}};
    CListCtrl& list = view->GetListCtrl();
    for (const Case& c : cases) {
        SCOPED_TRACE("machine type " + std::to_string(c.machineType));
        app->Settings().MutableParam().nMachineType = c.machineType;
        viewLink.records.clear();
        jobEnded = false;
        waiting = 0;
        bool enabled = !c.enabled;
        std::string beside;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            enabled = d.GetDlgItem(int(kRpCopies))->IsWindowEnabled();
            CString text;
            d.GetDlgItemText(int(kRpMachineText), text);
            beside = text.GetString();
            if (enabled) d.SetDlgItemText(int(kRpCopies), c.typed);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ui_test::DropFiles(view->m_hWnd, {file});
        ASSERT_EQ(list.GetItemCount(), 1);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(beside, c.enabled ? "" : std::string(LoadStringId(CTaskSetup::kOtherMachineText).str()));
        EXPECT_EQ(std::string(list.GetItemText(0, kColCopies).GetString()), std::to_string(c.copies));

        size_t firstColumn = printer.Machine().FiredColumns().size();
        app->Road().StartFirstTask();
        ASSERT_NE(app->Road().CurrentTask(), nullptr);
        const tag_PRINT_TASKITEM started = *app->Road().CurrentTask();
        for (int copy = 1; copy <= c.copies; ++copy) {
            SCOPED_TRACE("copy " + std::to_string(copy));
            if (copy < c.copies) {
                ASSERT_TRUE(serveUntil([&] { return waiting.load() == copy; }));
                EXPECT_EQ(std::string(list.GetItemText(0, kColCopies).GetString()), std::to_string(c.copies - copy));
            } else {
                ASSERT_TRUE(RunUntilIdle());
            }
            ExpectSheetEqualsFile(file, started, firstColumn);
            firstColumn = printer.Machine().FiredColumns().size();
            go = true;
        }
        ASSERT_EQ(viewLink.records.size(), size_t(c.copies));
        for (const tag_PRINT_RECORD& r : viewLink.records)
            EXPECT_EQ(print_result::Kind(r.dwResult), print_result::kFinished);
        EXPECT_EQ(list.GetItemCount(), 0);
        go = false;
    }
    host->SetOnEvent({});
    queue->SetTaskDialog(dialog.get());
    app->MachineConfig().SetTaskSource(nullptr);
}

} // namespace
