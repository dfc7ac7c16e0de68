// The print page: the frame with the top view over the queue, the top view's browser (folder tree beside
// the preview list) and its switch to the work view's place, the split bars' drawing, and the folder tree on a
// tree of folders of the test's own.
#include "app/mainwin/internal/print_page_frame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/bundles/owner_bundles.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/controls/velkor_resources.h"
#include "app/mainwin/internal/folder_view.h"
#include "app/mainwin/internal/top_view.h"
#include "app/mainwin/preview_list.h"
#include "app/mainwin/queue_list_view.h"
#include "app/mainwin/testing/print_page_fixture.h"
#include "app/mainwin/velkor_dlg.h"

namespace fs = std::filesystem;

namespace {

class PrintPage : public PrintPageFixture, public ::testing::Test
{
  protected:
    void SetUp() override
    {
        UseShippedPackAs("PrintPageTest");
        UseVelkorResources();
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        jobs = scratch.Path() + "/jobs";
        fs::create_directories(jobs);
        MakePrintFile(jobs + "/one.prt", Layout(320, 160, 4, 1));
        ASSERT_TRUE(host.CreateEx(0, "PageHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));
    }
    void TearDown() override
    {
        if (page) page->DestroyWindow(); // the frame deletes itself
        host.DestroyWindow();
        CResourceChain::Get().RemoveModule("PrintPageTest");
    }
    void MakePage()
    {
        page = new CPrintPageFrame(PrintPageOwnersOf(*app));
        ASSERT_TRUE(page->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 700), &host, 0));
        ASSERT_NE(page->GetTopView(), nullptr);
        list = page->GetTopView()->GetPreviewList();
        tree = page->GetTopView()->GetFolderView();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(tree, nullptr);
        list->WaitUntilIdle();
    }
    std::string PathOf(HTREEITEM node) const
    {
        const tag_FOLDER_ITEM* r = tree->RecordOf(node);
        return r ? r->item.path : std::string();
    }

    kernel_test::EnvScope home{"HOME", (scratch.Path() + "/home").c_str()};
    std::string jobs;
    CWnd host;
    CPrintPageFrame* page = nullptr;
    CPreviewList* list = nullptr;
    CFolderView* tree = nullptr;
};

TEST_F(PrintPage, FrameSplitsTopViewOverTheQueue)
{
    (void)app->WriteProfileInt("PRINTER", "WORKVIEW_HEIGHT", 300);
    MakePage();
    int cur = 0, min = 0;
    page->Splitter().GetRowInfo(0, cur, min);
    EXPECT_EQ(cur, 400) << "raised to its least height";
    ASSERT_NE(page->GetQueueListView(), nullptr) << "the queue below";
    CRect lower;
    page->GetQueueListView()->GetWindowRect(&lower);
    page->ScreenToClient(&lower);
    EXPECT_EQ(lower.top, 2 + 400 + 7);
    // The top row's height is kept when a row of the queue is chosen; the work view is hidden behind the browser.
    page->Splitter().SetRowInfo(0, 420, 0);
    page->Splitter().RecalcLayout();
    EXPECT_FALSE(page->ShowTaskInWorkView(nullptr));
    EXPECT_EQ(app->GetProfileInt("PRINTER", "WORKVIEW_HEIGHT", 0), 420u);

    // The top view: the folder column 300 pixels wide beside the list, inside the splitter's border of 2 pixels,
    // which lies inside the view.
    CTopView* top = page->GetTopView();
    CRect folder, topRect;
    tree->GetWindowRect(&folder);
    top->GetWindowRect(&topRect);
    EXPECT_EQ(folder.Width(), 300);
    EXPECT_EQ(folder.left, topRect.left + 2);
    EXPECT_EQ(folder.top, topRect.top + 2);
    EXPECT_EQ(std::string(list->Folder()), CShellFolders::HomeFolder() + "/") << "nothing stored: home";

    // Showing the shown pane changes nothing; the work view's place takes the browser's.
    EXPECT_EQ(top->ShownPane(), kTopPaneBrowser);
    top->ShowPane(kTopPaneBrowser);
    EXPECT_TRUE(top->Splitter().IsWindowVisible());
    EXPECT_FALSE(top->GetWorkView()->IsWindowVisible());
    top->ShowPane(kTopPaneWorkView);
    EXPECT_FALSE(top->Splitter().IsWindowVisible());
    EXPECT_TRUE(top->GetWorkView()->IsWindowVisible());
    top->ShowPane(kTopPaneBrowser);
    EXPECT_TRUE(top->Splitter().IsWindowVisible());
}

TEST_F(PrintPage, SplitBarsAreDrawnFromTheirPictures)
{
    MakePage();
    // The upright bar between tree and list: the same colours down it, a ridge across it, never the plain face.
    CBitmap shot;
    ASSERT_TRUE(shot.Attach(ui_test::GrabWindow(page->GetTopView()->Splitter().m_hWnd)));
    std::set<COLORREF> across;
    for (int x = 302; x < 309; ++x) {
        EXPECT_EQ(shot.GetPixel(x, 40), shot.GetPixel(x, 200)) << x;
        across.insert(shot.GetPixel(x, 40));
    }
    EXPECT_GT(across.size(), 3u);
    EXPECT_EQ(across.count(GetSysColor(COLOR_BTNFACE)), 0u);
    // The lying bar between top view and queue: the same along it, a ridge down it.
    CBitmap frame;
    ASSERT_TRUE(frame.Attach(ui_test::GrabWindow(page->Splitter().m_hWnd)));
    int cur = 0, min = 0;
    page->Splitter().GetRowInfo(0, cur, min);
    std::set<COLORREF> down;
    for (int y = 2 + cur; y < 2 + cur + 7; ++y) {
        EXPECT_EQ(frame.GetPixel(40, y), frame.GetPixel(600, y)) << y;
        down.insert(frame.GetPixel(40, y));
    }
    EXPECT_GT(down.size(), 3u);

    // Where bars cross, green; a split box would be blue.
    CSplitterWndEx grid;
    ASSERT_TRUE(grid.CreateStatic(&host, 2, 2));
    grid.MoveWindow(0, 0, 200, 200);
    grid.SetColumnInfo(0, 50, 0);
    grid.SetRowInfo(0, 50, 0);
    grid.RecalcLayout();
    CBitmap cross;
    ASSERT_TRUE(cross.Attach(ui_test::GrabWindow(grid.m_hWnd)));
    EXPECT_EQ(cross.GetPixel(55, 55), RGB(0, 173, 0));
    CBitmap box;
    ASSERT_TRUE(box.CreateBitmap(4, 4));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap* old = dc.SelectObject(&box);
    grid.OnDrawSplitter(&dc, CSplitterWnd::splitBox, CRect(0, 0, 4, 4));
    grid.OnDrawSplitter(nullptr, CSplitterWnd::splitBox, CRect(0, 0, 4, 4));
    dc.SelectObject(old);
    EXPECT_EQ(box.GetPixel(1, 1), RGB(0, 0, 255));
    grid.DestroyWindow();
}

TEST_F(PrintPage, FolderTreeOpensTheStoredFolder)
{
    const std::string deep = scratch.Path() + "/AB/X";
    fs::create_directories(deep);
    fs::create_directories(scratch.Path() + "/A");
    MakePrintFile(deep + "/deep.prt", Layout(320, 160, 4, 1));
    // Stored with a separator at its end; "A" is a sibling whose name starts the stored path's next part.
    (void)app->WriteProfileString("PRINTER", "BrowseDir", (deep + "/").c_str());
    MakePage();
    EXPECT_FALSE(tree->IsInitialising());
    CTreeCtrl& t = tree->GetTreeCtrl();
    const HTREEITEM found = tree->CurrentFolder();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(PathOf(found), deep);
    EXPECT_EQ(t.GetSelectedItem(), found);
    EXPECT_EQ(t.GetDropHilightItem(), found);
    // The nodes on its way are open.
    for (HTREEITEM n = t.GetParentItem(found); n; n = t.GetParentItem(n))
        EXPECT_NE(t.GetChildItem(n), nullptr) << PathOf(n);
    // The list shows it once, from its own start.
    EXPECT_EQ(list->Folder(), deep + "/");
    ASSERT_EQ(list->Items().size(), 1u);

    // Choosing another folder shows it; choosing the computer leaves the list as it was.
    const HTREEITEM parent = t.GetParentItem(found);
    ASSERT_TRUE(t.SelectItem(parent));
    list->WaitUntilIdle();
    EXPECT_EQ(list->Folder(), scratch.Path() + "/AB/");
    EXPECT_EQ(t.GetDropHilightItem(), parent);
    HTREEITEM root = parent;
    while (t.GetParentItem(root))
        root = t.GetParentItem(root);
    ASSERT_TRUE(t.SelectItem(root));
    EXPECT_EQ(list->Folder(), scratch.Path() + "/AB/");
    EXPECT_EQ(t.GetDropHilightItem(), parent);

    // A folder made after the node was closed appears when it opens again.
    ASSERT_TRUE(t.Expand(parent, TVE_COLLAPSE));
    EXPECT_EQ(t.GetChildItem(parent), nullptr);
    fs::create_directories(scratch.Path() + "/AB/Y");
    ASSERT_TRUE(t.Expand(parent, TVE_EXPAND));
    std::vector<std::string> children;
    for (HTREEITEM c = t.GetChildItem(parent); c; c = t.GetNextSiblingItem(c))
        children.push_back(std::string(t.GetItemText(c)));
    EXPECT_EQ(children, (std::vector<std::string>{"X", "Y"}));
    list->WaitUntilIdle();
}

TEST_F(PrintPage, FolderTreeFollowsTheFoldersOfItsOpenNodes)
{
    const std::string shown = scratch.Path() + "/AB/X";
    fs::create_directories(shown);
    (void)app->WriteProfileString("PRINTER", "BrowseDir", shown.c_str());
    MakePage();
    CTreeCtrl& t = tree->GetTreeCtrl();
    const HTREEITEM parent = t.GetParentItem(tree->CurrentFolder());
    auto children = [&] {
        std::vector<std::string> names;
        for (HTREEITEM c = t.GetChildItem(parent); c; c = t.GetNextSiblingItem(c))
            names.push_back(std::string(t.GetItemText(c)));
        return names;
    };
    ASSERT_EQ(children(), std::vector<std::string>{"X"});
    // Made, renamed and removed by another program beside the folder shown, the open node follows; the node shown
    // stays chosen.
    fs::create_directories(scratch.Path() + "/AB/W");
    EXPECT_TRUE(WithinASecond([&] { return children() == std::vector<std::string>{"W", "X"}; }));
    fs::rename(scratch.Path() + "/AB/W", scratch.Path() + "/AB/Y");
    EXPECT_TRUE(WithinASecond([&] { return children() == std::vector<std::string>{"X", "Y"}; }));
    fs::remove(scratch.Path() + "/AB/Y");
    EXPECT_TRUE(WithinASecond([&] { return children() == std::vector<std::string>{"X"}; }));
    EXPECT_EQ(PathOf(t.GetSelectedItem()), shown);
    // A closed node is read afresh when it opens again, and followed no more until then.
    ASSERT_TRUE(t.Expand(parent, TVE_COLLAPSE));
    fs::create_directories(scratch.Path() + "/AB/Z");
    ui_test::WaitForEvents(100);
    EXPECT_EQ(t.GetChildItem(parent), nullptr);
    list->WaitUntilIdle();
}

TEST_F(PrintPage, AStoredFolderThatIsGoneSelectsNothing)
{
    (void)app->WriteProfileString("PRINTER", "BrowseDir", (scratch.Path() + "/gone").c_str());
    MakePage();
    EXPECT_EQ(tree->CurrentFolder(), nullptr);
    EXPECT_TRUE(list->Items().empty());
}

} // namespace
