// The print queue's list window driving a job on the simulated printer with the real driver: a file dropped on
// the list is queued, the start command of its context menu starts it through the print road, the head row shows
// the job's progress as the driver's events come, and the finished task leaves the list for the history. The
// sheet equals the file, and the job's print record reaches the print records' file through the records window.
#include "app/core/print_road.h"
#include "app/mainwin/ptlist_view.h"

#include "app/core/testing/road_fixture.h"
#include "app/formats/print_record.h"
#include "app/taskdlg/report_dlg.h"
#include "platform/ui/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The main window's link with the list window as its lower pane (each head-row update as the list shows it once
// the road has set the application's queue), and the print records window's append for the records.
class CViewLink : public CQueueLink
{
  public:
    CPTListView* view = nullptr;
    CVelkorApp* app = nullptr;
    BOOL AddPrintRecord(tag_PRINT_RECORD* record) override
    {
        (void)CQueueLink::AddPrintRecord(record);
        return CReportDlg::AppendPrintRecord(app->Program(), record);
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
        view = new CPTListView(app->Road(), app->Program());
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
    CPTListView* view = nullptr;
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
    const PrintRecordFile records = ReadPrintRecords(PrintRecordFilePath(app->Program().AppDir()));
    ASSERT_EQ(records.records.size(), 1u);
    EXPECT_EQ(records.records[0].dwResult, print_result::Make(print_result::kFinished));
    EXPECT_EQ(records.records[0].Task.nTaskID, started.nTaskID);
}

} // namespace
