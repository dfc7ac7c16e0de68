// Split windows and the views they hold: static splitters with panes by run-time class, bars dragged with the
// mouse, overridable part drawing; a frame made as a child that deletes itself; the tree view with its expanding
// notice, collapse-and-reset, open marks and drop highlight; date-time data exchange; the folder namespace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/kernel/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/doc.h"
#include "platform/ui/frame.h"
#include "platform/ui/shell_folders.h"
#include "platform/ui/splitter.h"
#include "platform/ui/testing/uitest.h"

namespace fs = std::filesystem;

namespace views_test {

class CPaneA : public CView
{
  public:
    DECLARE_DYNCREATE(CPaneA)
};
IMPLEMENT_DYNCREATE(CPaneA, CView)

// A pane whose constructor takes what it shows, and that counts its own deletions.
class CPaneWith : public CView
{
  public:
    // The counter is held by reference, so it must outlive the pane; the test that uses it checks
    // the count after the splitter's scope ends.
    CPaneWith(int value, int& deleted) : m_value(value), m_deleted(deleted) {}
    ~CPaneWith() override { ++m_deleted; }
    int m_value;

  private:
    int& m_deleted;
};

// Declared dynamic but not dyncreate, so its run-time class can name the type but cannot make an
// object; CreateView by this class fails and leaves the slot empty.
class CNotMadeByName : public CView
{
  public:
    DECLARE_DYNAMIC(CNotMadeByName)
};
IMPLEMENT_DYNAMIC(CNotMadeByName, CView)

// Draws each kind of part in a colour of its own.
class CColouredSplitter : public CSplitterWnd
{
  public:
    void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) override
    {
        // The table is indexed by the part kind's value, so its order must follow ESplitType; the
        // border kind is left to the base drawing.
        static const COLORREF colours[] = {RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 173, 0), RGB(255, 255, 0)};
        if (dc && type != splitBorder) dc->FillSolidRect(&rect, colours[type]);
    }
};

// Each test gets a fresh 400 by 300 popup host; the window layer is initialised before the host is
// created, and after the host is destroyed the pending events are run so nothing from one test
// reaches the next.
class Views : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        ASSERT_TRUE(host.CreateEx(0, "ViewsHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    }
    void TearDown() override
    {
        host.DestroyWindow();
        ui_test::ProcessEvents();
    }
    CWnd host;
};

// A pane made by its caller becomes the splitter's; refused (the slot taken, outside the grid), it is deleted.
TEST_F(Views, StaticSplitterTakesAPaneItsCallerMade)
{
    // The count shows when each pane is deleted: each refused pane is deleted at once, bringing it
    // to 1 then 2, and the accepted one is deleted with the splitter's window, bringing it to 3.
    int deleted = 0;
    {
        CSplitterWnd splitter;
        ASSERT_TRUE(splitter.CreateStatic(&host, 1, 2));
        ASSERT_TRUE(splitter.CreateView(0, 0, new CPaneWith(7, deleted), CSize(100, 0), nullptr));
        auto* pane = dynamic_cast<CPaneWith*>(splitter.GetPane(0, 0));
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->m_value, 7);
        // The pane's control id is derived from its row and column, so the two must agree.
        EXPECT_EQ(pane->GetDlgCtrlID(), splitter.IdFromRowCol(0, 0));
        EXPECT_FALSE(splitter.CreateView(0, 0, new CPaneWith(8, deleted), CSize(0, 0), nullptr)) << "taken";
        EXPECT_EQ(deleted, 1);
        // Column 2 is past the last column of a one-row, two-column grid.
        EXPECT_FALSE(splitter.CreateView(0, 2, new CPaneWith(9, deleted), CSize(0, 0), nullptr)) << "outside";
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(splitter.GetPane(0, 0), pane);
        // The splitter object lives on the stack; destroying its window deletes the pane it took.
        // Running the events before the scope ends lets that deletion finish before the count is
        // read.
        splitter.DestroyWindow();
        ui_test::ProcessEvents();
    }
    EXPECT_EQ(deleted, 3) << "the pane the splitter took goes with it";
}

TEST_F(Views, StaticSplitterLaysOutPanesAndDragsItsBars)
{
    CColouredSplitter splitter;
    ASSERT_TRUE(splitter.CreateStatic(&host, 2, 2));
    ASSERT_TRUE(splitter.CreateView(0, 0, RUNTIME_CLASS(CPaneA), CSize(120, 100), nullptr));
    ASSERT_TRUE(splitter.CreateView(0, 1, RUNTIME_CLASS(CPaneA), CSize(0, 0), nullptr));
    ASSERT_TRUE(splitter.CreateView(1, 0, RUNTIME_CLASS(CPaneA), CSize(0, 0), nullptr));
    // Fails because CNotMadeByName cannot be made by name; the grid keeps a hole at (1, 1).
    EXPECT_FALSE(splitter.CreateView(1, 1, RUNTIME_CLASS(CNotMadeByName), CSize(0, 0), nullptr));
    EXPECT_EQ(splitter.GetPane(1, 1), nullptr);
    EXPECT_FALSE(splitter.CreateView(0, 0, RUNTIME_CLASS(CPaneA), CSize(0, 0), nullptr)) << "taken";
    splitter.MoveWindow(0, 0, 400, 300);
    // Border 2, first column 120, bar 7, the rest for the last column; rows alike with 100.
    int cur = 0, min = 0;
    splitter.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 120);
    splitter.GetColumnInfo(1, cur, min);
    EXPECT_EQ(cur, 400 - 2 - 120 - 7 - 2);
    splitter.GetRowInfo(1, cur, min);
    EXPECT_EQ(cur, 300 - 2 - 100 - 7 - 2);
    CRect pane;
    splitter.GetPane(0, 1)->GetWindowRect(&pane);
    splitter.ScreenToClient(&pane);
    // The pane runs from x = 2 + 120 + 7 = 129 to 400 - 2 = 398, a width of 269, and from y = 2 to
    // 2 + 100 = 102.
    EXPECT_EQ(pane, CRect(129, 2, 398, 102));
    EXPECT_EQ(splitter.GetPane(0, 1)->GetDlgCtrlID(), splitter.IdFromRowCol(0, 1));

    // The parts as the derived class draws them: bars red, their crossing green.
    CBitmap shot;
    ASSERT_TRUE(shot.Attach(ui_test::GrabWindow(splitter.m_hWnd)));
    // The upright bar covers x 122 to 128, so x = 125 is inside it. The flat bar covers y 102 to
    // 108, so y = 105 is inside it, and (125, 105) lies where the two cross.
    EXPECT_EQ(shot.GetPixel(125, 50), RGB(255, 0, 0));
    EXPECT_EQ(shot.GetPixel(60, 105), RGB(255, 0, 0));
    EXPECT_EQ(shot.GetPixel(125, 105), RGB(0, 173, 0));

    // Dragging the upright bar 30 pixels right widens the first column.
    ui_test::Mouse(splitter.m_hWnd, WM_LBUTTONDOWN, 125, 50);
    // The drag moves 155 - 125 = 30 pixels, so the first column grows from 120 to 150 and the next
    // pane starts at 2 + 150 + 7 = 159.
    ui_test::Mouse(splitter.m_hWnd, WM_MOUSEMOVE, 155, 50, MK_LBUTTON);
    ui_test::Mouse(splitter.m_hWnd, WM_LBUTTONUP, 155, 50);
    splitter.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 150);
    splitter.GetPane(0, 1)->GetWindowRect(&pane);
    splitter.ScreenToClient(&pane);
    EXPECT_EQ(pane.left, 2 + 150 + 7);
    splitter.DestroyWindow();
}

// A child frame whose client is a one-pane splitter, counting its own deletion.
int g_framesDeleted = 0;
class CChildFrame : public CFrameWnd
{
  public:
    ~CChildFrame() override { ++g_framesDeleted; }
    BOOL PreCreateWindow(CREATESTRUCT& cs) override
    {
        if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
        // The test expects the base class to ask for a client edge on a child frame. Clearing it
        // here keeps the client area equal to the frame's full size, which the size checks below
        // rely on.
        sawClientEdge = (cs.dwExStyle & WS_EX_CLIENTEDGE) != 0;
        cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
        return TRUE;
    }
    BOOL OnCreateClient(CCreateContext*) override
    {
        // The frame becomes the one-pane splitter's parent; the frame's creation fails when either
        // call fails.
        return split.CreateStatic(this, 1, 1) && split.CreateView(0, 0, RUNTIME_CLASS(CPaneA), CSize(0, 0), nullptr);
    }
    bool sawClientEdge = false;
    CSplitterWnd split;
};

TEST_F(Views, ChildFrameHoldsItsSplitterAndDeletesItself)
{
    g_framesDeleted = 0;
    auto* frame = new CChildFrame;
    // The rectangle 10, 20 to 310, 220 gives a 300 by 200 frame, which the splitter is expected to
    // fill exactly.
    ASSERT_TRUE(frame->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 20, 310, 220), &host, 0));
    EXPECT_TRUE(frame->sawClientEdge);
    EXPECT_EQ(frame->GetStyle() & WS_CHILD, DWORD(WS_CHILD));
    EXPECT_EQ(frame->GetExStyle() & WS_EX_CLIENTEDGE, 0u);
    CRect r;
    frame->split.GetWindowRect(&r);
    frame->ScreenToClient(&r);
    EXPECT_EQ(r, CRect(0, 0, 300, 200)) << "the splitter fills the frame";
    frame->MoveWindow(0, 0, 200, 100);
    frame->split.GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(200, 100));
    // The frame deletes itself, so the test never deletes the pointer; using frame after this line
    // would touch freed memory.
    frame->DestroyWindow();
    EXPECT_EQ(g_framesDeleted, 1);
}

// A tree view that fills a node's children when it opens and lets them go when it closes.
class CFillingTree : public CTreeView
{
  public:
    DECLARE_DYNCREATE(CFillingTree)
    std::vector<std::string> notices;
    // Each fill raises this counter, which names the new child, so a refilled node shows "child 2"
    // rather than "child 1".
    int fills = 0;
    void OnExpanding(NMHDR* nm, LRESULT* result)
    {
        *result = 0;
        auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
        CTreeCtrl& t = GetTreeCtrl();
        notices.push_back(std::string(tv->action == TVE_EXPAND ? "open " : "close ") +
                          std::string(t.GetItemText(tv->itemNew.hItem)));
        // Collapsing with reset from inside the notice drops the node's children. The recorded
        // notices show that this nested Expand adds no second close notice.
        if (tv->action == TVE_COLLAPSE) {
            (void)t.Expand(tv->itemNew.hItem, TVE_COLLAPSE | TVE_COLLAPSERESET);
            return;
        }
        ++fills;
        // The new child gets the children mark too, so it shows an open button before it has
        // children of its own.
        HTREEITEM child = t.InsertItem(("child " + std::to_string(fills)).c_str(), tv->itemNew.hItem);
        (void)t.SetItemChildrenMark(child, TRUE);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CFillingTree, CTreeView)
BEGIN_MESSAGE_MAP(CFillingTree, CTreeView)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnExpanding)
END_MESSAGE_MAP()

TEST_F(Views, TreeViewOpensNodesOnDemand)
{
    CSplitterWnd splitter;
    ASSERT_TRUE(splitter.CreateStatic(&host, 1, 1));
    ASSERT_TRUE(splitter.CreateView(0, 0, RUNTIME_CLASS(CFillingTree), CSize(0, 0), nullptr));
    auto* view = dynamic_cast<CFillingTree*>(splitter.GetPane(0, 0));
    ASSERT_NE(view, nullptr);
    CTreeCtrl& tree = view->GetTreeCtrl();
    EXPECT_EQ(tree.GetStyle() & TVS_HASBUTTONS, DWORD(TVS_HASBUTTONS));
    HTREEITEM root = tree.InsertItem("root");
    // The mark makes the node openable while it has no children, so the first Expand raises the
    // notice that fills it.
    ASSERT_TRUE(tree.SetItemChildrenMark(root, TRUE));
    EXPECT_EQ(tree.GetChildItem(root), nullptr) << "marked, no children yet";

    ASSERT_TRUE(tree.Expand(root, TVE_EXPAND));
    ASSERT_NE(tree.GetChildItem(root), nullptr);
    EXPECT_EQ(std::string(tree.GetItemText(tree.GetChildItem(root))), "child 1");
    // Already open: no second notice.
    (void)tree.Expand(root, TVE_EXPAND);
    // Closing resets the node; opening it again fills it afresh.
    (void)tree.Expand(root, TVE_COLLAPSE);
    EXPECT_EQ(tree.GetChildItem(root), nullptr);
    (void)tree.Expand(root, TVE_EXPAND);
    EXPECT_EQ(std::string(tree.GetItemText(tree.GetChildItem(root))), "child 2");
    EXPECT_EQ(view->notices, (std::vector<std::string>{"open root", "close root", "open root"}));

    // One drop target at a time; a deleted node is none.
    HTREEITEM child = tree.GetChildItem(root);
    ASSERT_TRUE(tree.SelectDropTarget(root));
    // Selecting a second drop target replaces the first, so only the child stays highlighted.
    ASSERT_TRUE(tree.SelectDropTarget(child));
    EXPECT_EQ(tree.GetDropHilightItem(), child);
    (void)tree.Expand(root, TVE_COLLAPSE);
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
    // Turning redraw off and back on after the node changes must go through on the tree control.
    tree.SetRedraw(FALSE);
    tree.SetRedraw(TRUE);
    splitter.DestroyWindow();
}

TEST_F(Views, DateTimeControlExchangesLocalTime)
{
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 20), &host, 1181));
    // The day-of-week field is passed as 0; the value read back has it filled in from the date.
    SYSTEMTIME shown{2026, 2, 0, 28, 18, 5, 7, 0};
    // The FALSE exchange writes the value into the control found by id 1181, and the TRUE exchange
    // reads it back, so the id must match the one given to Create.
    CDataExchange toControl(&host, FALSE);
    DDX_DateTimeCtrl(&toControl, 1181, shown);
    SYSTEMTIME back{};
    CDataExchange fromControl(&host, TRUE);
    DDX_DateTimeCtrl(&fromControl, 1181, back);
    EXPECT_EQ(back.wYear, 2026);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 28);
    EXPECT_EQ(back.wHour, 18);
    EXPECT_EQ(back.wMinute, 5);
    EXPECT_EQ(back.wSecond, 7);
    EXPECT_EQ(back.wDayOfWeek, 6) << "a Saturday";
}

TEST(ShellFolders, ComputerHomeRootAndRemovableMedia)
{
    // The process id keeps concurrent runs from sharing the directory. The folders are made out of
    // name order, so the expected list can only come from sorting.
    const fs::path dir = fs::temp_directory_path() / ("velkor_shell_" + std::to_string(::getpid()));
    fs::create_directories(dir / "b" / "inner");
    fs::create_directories(dir / ".hidden");
    fs::create_directories(dir / "a");
    std::ofstream(dir / "file.txt") << "x";
    {
        std::ofstream mounts(dir / "mounts");
        // The octal escape \040 in a mount point is decoded to a space. The root filesystem, the
        // tmpfs on /mnt and proc are left out, and the others keep their order from the file.
        mounts << "/dev/sda1 / ext4 rw 0 0\n"
               << "/dev/sdb1 /media/op/USB\\040STICK vfat rw 0 0\n"
               << "/dev/sdc1 /run/media/op/CARD exfat rw 0 0\n"
               << "/dev/sdd1 /mnt/disk ext4 rw 0 0\n"
               << "tmpfs /mnt tmpfs rw 0 0\n"
               << "proc /proc proc rw 0 0\n";
    }
    EXPECT_EQ(CShellFolders::RemovableMounts((dir / "mounts").string()),
              (std::vector<std::string>{"/media/op/USB STICK", "/run/media/op/CARD", "/mnt/disk"}));

    const CShellItem root = CShellFolders::Root();
    // The root is the namespace's top, with no path. Its first children are the home folder, then
    // the filesystem root.
    EXPECT_TRUE(root.path.empty());
    EXPECT_TRUE(CShellFolders::HasSubFolder(root));
    const std::vector<CShellItem> top = CShellFolders::Children(root);
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[0].kind, CShellItem::Home);
    EXPECT_EQ(top[0].path, CShellFolders::HomeFolder());
    EXPECT_EQ(top[1].path, "/");

    const CShellItem folder{CShellItem::Folder, "x", dir.string()};
    std::vector<std::string> names;
    for (const CShellItem& c : CShellFolders::Children(folder))
        names.push_back(c.name);
    // file.txt is left out because only folders are listed.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "b"})) << "folders only, hidden ones too, by name";
    EXPECT_TRUE(CShellFolders::HasSubFolder({CShellItem::Folder, "b", (dir / "b").string()}));
    EXPECT_FALSE(CShellFolders::HasSubFolder({CShellItem::Folder, "a", (dir / "a").string()}));
    // Made after a look: seen at the next one.
    fs::create_directories(dir / "a" / "new");
    EXPECT_TRUE(CShellFolders::HasSubFolder({CShellItem::Folder, "a", (dir / "a").string()}));
    fs::remove_all(dir);
}

} // namespace views_test
