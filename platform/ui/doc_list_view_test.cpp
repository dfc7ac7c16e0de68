// The list view as a view of its own (CListView), and what a list view shows beside its texts: image lists, the
// text colour, track selection, hit tests, right clicks on its rows and dropped files on it.
#include "platform/ui/doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/frame.h"
#include "platform/ui/header.h"
#include "platform/ui/testing/uitest.h"

namespace {

constexpr COLORREF kStripKey = RGB(255, 0, 255);
// The three 16 x 16 pictures of the small list's strip, each one colour on the key's border.
constexpr COLORREF kPictures[3] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200)};

// A report list as a view: made in icon mode, switched to report in its own OnCreate; notes the notifications
// that come back to it and the files dropped on it.
class CNotesView : public CListView
{
  public:
    DECLARE_DYNCREATE(CNotesView)
    std::vector<UINT> noted;
    std::vector<std::string> dropped;
    int OnCreate(LPCREATESTRUCT cs)
    {
        if (CListView::OnCreate(cs) == -1) return -1;
        (void)ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
        GetListCtrl().InsertColumn(0, "Name", LVCFMT_LEFT, 150);
        return 0;
    }
    void OnRClick(NMHDR*, LRESULT*) { noted.push_back(NM_RCLICK); }
    void OnClick(NMHDR*, LRESULT*) { noted.push_back(NM_CLICK); }
    LRESULT OnDrop(WPARAM wParam, LPARAM)
    {
        auto drop = reinterpret_cast<HDROP>(wParam);
        char buf[512];
        for (UINT i = 0; i < DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0); ++i) {
            DragQueryFile(drop, i, buf, sizeof buf);
            dropped.emplace_back(buf);
        }
        DragFinish(drop);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CNotesView, CListView)
BEGIN_MESSAGE_MAP(CNotesView, CListView)
ON_WM_CREATE()
ON_NOTIFY_REFLECT(NM_RCLICK, OnRClick)
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_MESSAGE(WM_DROPFILES, OnDrop)
END_MESSAGE_MAP()

class ListViews : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 240, 160), nullptr, 0));
        view = static_cast<CNotesView*>(RUNTIME_CLASS(CNotesView)->CreateObject());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->CreateView(&parent, 7));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(List().InsertItem(i, ("row " + std::to_string(i)).c_str(), i), i);
        CBitmap strip;
        ASSERT_TRUE(strip.CreateBitmap(48, 16));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&strip);
        dc.FillSolidRect(0, 0, 48, 16, kStripKey);
        for (int i = 0; i < 3; ++i)
            dc.FillSolidRect(16 * i + 2, 2, 12, 12, kPictures[i]);
        dc.SelectObject(old);
        ASSERT_TRUE(small.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 1));
        ASSERT_EQ(small.Add(&strip, kStripKey), 0);
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        delete view;
    }
    CListCtrl& List() { return view->GetListCtrl(); }
    int Image(int item)
    {
        LVITEM it;
        it.mask = LVIF_IMAGE;
        it.iItem = item;
        return List().GetItem(&it) ? it.iImage : -2;
    }
    // Pixels of colour c in rc of the parent as it paints now.
    int Count(const CRect& rc, COLORREF c)
    {
        CBitmap shot;
        shot.Attach(ui_test::GrabWindow(parent));
        return ui_test::CountPixels(shot, rc, c);
    }

    CWnd parent;
    CNotesView* view = nullptr;
    CImageList small;
};

// The view's window is the list itself: the list calls work on it, its header shows once OnCreate made it a
// report, and the view fills its parent.
TEST_F(ListViews, TheViewsWindowIsTheList)
{
    EXPECT_EQ(List().m_hWnd, view->m_hWnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(view->m_hWnd), view);
    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(std::string(List().GetItemText(2, 0)), "row 2");
    ASSERT_NE(List().GetHeaderCtrl(), nullptr);
    EXPECT_TRUE(List().GetHeaderCtrl()->IsWindowVisible());
    CRect rc;
    view->GetClientRect(&rc);
    EXPECT_EQ(rc.Width(), 240);
}

// An item's picture is the small list's image of its index (report mode), set with the item and changed later;
// no list set, no picture; the list set later shows on the items already there.
TEST_F(ListViews, ItemsShowTheirPicturesFromTheSmallList)
{
    const CRect pictures(0, 0, 40, 160);
    EXPECT_EQ(Image(1), 1);
    EXPECT_EQ(Count(pictures, kPictures[1]), 0);
    EXPECT_EQ(List().SetImageList(&small, LVSIL_SMALL), nullptr);
    EXPECT_EQ(List().GetImageList(LVSIL_SMALL), &small);
    EXPECT_EQ(List().GetImageList(LVSIL_NORMAL), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Count(pictures, kPictures[i]), 12 * 12) << i;
    ASSERT_TRUE(List().SetItem(0, 0, LVIF_IMAGE, nullptr, 2, 0, 0, 0));
    EXPECT_EQ(Image(0), 2);
    EXPECT_EQ(Count(pictures, kPictures[0]), 0);
    EXPECT_EQ(Count(pictures, kPictures[2]), 2 * 12 * 12);
    EXPECT_FALSE(List().SetItem(5, 0, LVIF_IMAGE, nullptr, 0, 0, 0, 0));
}

// The text colour paints the rows' texts and is the custom draw's starting colour.
TEST_F(ListViews, RowsInTheListsTextColour)
{
    const COLORREF blue = RGB(0, 0, 255);
    ASSERT_TRUE(List().SetTextColor(blue));
    EXPECT_EQ(List().GetTextColor(), blue);
    EXPECT_GT(Count(CRect(0, 0, 150, 160), blue), 0);
}

// Hit tests and item rectangles in the list's client area (below the header); track selection makes the row
// under the moving pointer the selected one; a right click on the rows comes back to the view.
TEST_F(ListViews, PointerOverTheRows)
{
    CRect row1;
    ASSERT_TRUE(List().GetItemRect(1, &row1, LVIR_BOUNDS));
    EXPECT_GT(row1.top, 0) << "below the header";
    UINT flags = 0;
    EXPECT_EQ(List().HitTest(row1.CenterPoint(), &flags), 1);
    EXPECT_EQ(flags, LVHT_ONITEM);
    EXPECT_EQ(List().HitTest(CPoint(5, 150), &flags), -1);
    EXPECT_EQ(flags, LVHT_NOWHERE);
    EXPECT_EQ(List().HitTest(CPoint(5, 2)), -1) << "on the header";

    // Without track selection, moving over a row selects nothing.
    ui_test::Mouse(view->m_hWnd, WM_MOUSEMOVE, row1.left + 20, row1.CenterPoint().y - row1.Height());
    EXPECT_EQ(List().GetSelectedCount(), 0);
    List().SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_TRACKSELECT);
    EXPECT_EQ(List().GetExtendedStyle(), LVS_EX_FULLROWSELECT | LVS_EX_TRACKSELECT);
    ui_test::Mouse(view->m_hWnd, WM_MOUSEMOVE, row1.left + 20, row1.CenterPoint().y + 1);
    EXPECT_EQ(List().GetSelectedCount(), 1);
    EXPECT_EQ(List().GetNextItem(-1, LVNI_SELECTED), 1);

    view->noted.clear();
    ui_test::Mouse(view->m_hWnd, WM_RBUTTONDOWN, row1.left + 20, row1.CenterPoint().y, MK_RBUTTON);
    ui_test::Mouse(view->m_hWnd, WM_RBUTTONUP, row1.left + 20, row1.CenterPoint().y);
    ui_test::Mouse(view->m_hWnd, WM_LBUTTONDOWN, row1.left + 20, row1.CenterPoint().y, MK_LBUTTON);
    ui_test::Mouse(view->m_hWnd, WM_LBUTTONUP, row1.left + 20, row1.CenterPoint().y);
    EXPECT_EQ(view->noted, (std::vector<UINT>{NM_RCLICK, NM_CLICK}));
}

// Files dropped on the list reach the view once it accepts them.
TEST_F(ListViews, DroppedFilesReachTheView)
{
    ui_test::DropFiles(view->m_hWnd, {"/tmp/a.prt"});
    EXPECT_TRUE(view->dropped.empty());
    DragAcceptFiles(view->m_hWnd, TRUE);
    ui_test::DropFiles(view->m_hWnd, {"/tmp/a.prt", "/tmp/b.prt"});
    EXPECT_EQ(view->dropped, (std::vector<std::string>{"/tmp/a.prt", "/tmp/b.prt"}));
}

} // namespace
