#include "skin/skintab.h"

#include <gtest/gtest.h>

#include "skin/testing/skin_fixture.h"

// Named: the CI build compiles a program's test files as one, and its other files use the same short names.
namespace skintab_cases {

using namespace skin_test;

constexpr COLORREF kNormal = RGB(200, 0, 0), kHot = RGB(0, 200, 0), kSelected = RGB(0, 0, 200);
constexpr COLORREF kText = RGB(250, 250, 0), kHotText = RGB(0, 250, 250);
constexpr UINT kIdNormal = 801, kIdHot = 802, kIdSelected = 803, kIdList = 804;
// The strip lies at (10, 10) in the parent.
constexpr int kX = 10, kY = 10;

class SkinTab : public SkinTest
{
  protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        AddBitmap(kIdNormal, SolidWithKeyCorners(60, 40, kNormal));
        AddBitmap(kIdHot, SolidWithKeyCorners(60, 40, kHot));
        AddBitmap(kIdSelected, SolidWithKeyCorners(60, 40, kSelected));
        // A picture strip of three 20 x 20 pictures, one colour each.
        CBitmap list;
        list.CreateBitmap(60, 20);
        for (int x = 0; x < 60; ++x)
            for (int y = 0; y < 20; ++y)
                list.SetPixel(x, y, RGB(40 + (x / 20) * 60, 10, 10));
        AddBitmap(kIdList, list.Detach());
        font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");
    }
    // Three tabs 100 x 60 one below the other (the second one reaching 10 pixels into the first with overlap).
    void Make(CSkinTab& t, bool overlap = false, int height = 60)
    {
        ASSERT_TRUE(t.Create("", WS_CHILD | WS_VISIBLE, CRect(kX, kY, kX + 300, kY + 3 * height + 20), &parent, 90));
        t.SetFont(&font);
        t.SetCount(3, CSize(20, 20));
        for (int i = 0; i < 3; ++i) {
            t.SetSkin(i, kIdNormal, kIdHot, kIdSelected);
            t.SetRect(i, CRect(0, i * height - (overlap && i == 1 ? 10 : 0), 100, (i + 1) * height));
            t.SetIcon(i, CString("no such icon"), i == 0 ? "Aa" : i == 1 ? "Bb" : "Cc");
        }
        t.SetTextColor(RGB(1, 1, 1));
        t.SetTextColor(kText);
        t.SetTextHotColor(kHotText);
    }
    void Click(CSkinTab& t, int x, int y)
    {
        ui_test::Mouse(t, WM_LBUTTONDOWN, x, y);
        ui_test::Mouse(t, WM_LBUTTONUP, x, y);
        ui_test::ProcessEvents();
    }
    CFont font;
};

// A click on a tab other than the selected one posts WM_USER + 100 with its index to the parent once; a click on
// the selected tab or outside every tab posts nothing; where tabs overlap the lowest index takes the click.
TEST_F(SkinTab, ClicksPostTheNewlySelectedTab)
{
    CSkinTab t;
    Make(t, true);
    struct Step
    {
        CPoint at;
        int posted; // -1: nothing
    };
    const Step steps[] = {
        {{50, 150}, 2},  {{50, 150}, -1}, {{50, 130}, -1}, // tab 2, then tab 2 again
        {{250, 30}, -1},                                   // outside every tab
        {{50, 55}, 0},                                     // tabs 0 and 1 overlap: 0 wins
        {{50, 70}, 1},   {{50, 5}, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "click at " << s.at.x << "," << s.at.y);
        parent.posted.clear();
        Click(t, s.at.x, s.at.y);
        if (s.posted < 0)
            EXPECT_TRUE(parent.posted.empty());
        else
            EXPECT_EQ(parent.posted, (std::vector<std::pair<UINT, LPARAM>>{{WM_USER + 100, s.posted}}));
    }
}

// The hot tab shows its hot bitmap and hot text colour (the lowest index where tabs overlap); after the mouse
// leaves the strip every tab is normal again. Unselected tabs' bitmaps lie 20 pixels right of their rectangles,
// the selected tab's is drawn last and unmoved.
TEST_F(SkinTab, HotAndSelectedTabsAndTheirPlaces)
{
    CSkinTab t;
    Make(t, true);
    auto at = [&](const CBitmap& pic, int x, int y) { return pic.GetPixel(kX + x, kY + y); };
    auto tabArea = [&](int i) { return CRect(kX, kY + i * 60 + 5, kX + 300, kY + i * 60 + 55); };
    auto pic = Grab(parent);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(*pic, 10, i * 60 + 20), kParent) << i; // left of the shifted bitmap
        EXPECT_EQ(at(*pic, 30, i * 60 + 20), kNormal) << i; // the bitmap, 20 pixels right
        EXPECT_EQ(at(*pic, 79, i * 60 + 20), kNormal) << i; // its right edge at 20 + 60
        EXPECT_EQ(at(*pic, 80, i * 60 + 20), kParent) << i;
        EXPECT_EQ(at(*pic, 21, i * 60 - (i == 1 ? 10 : 0) + 1), kParent) << i; // key corner
        EXPECT_GT(CountOf(*pic, kText, tabArea(i)), 0) << i;
    }
    ui_test::Mouse(t, WM_MOUSEMOVE, 50, 55); // in tabs 0 and 1: 0 is hot
    pic = Grab(parent);
    EXPECT_EQ(at(*pic, 30, 20), kHot);
    EXPECT_EQ(at(*pic, 30, 80), kNormal);
    EXPECT_GT(CountOf(*pic, kHotText, tabArea(0)), 0);
    EXPECT_EQ(CountOf(*pic, kText, tabArea(0)), 0);
    ui_test::Mouse(t, WM_MOUSEMOVE, 50, 90); // tab 1 only
    pic = Grab(parent);
    EXPECT_EQ(at(*pic, 30, 20), kNormal);
    EXPECT_EQ(at(*pic, 30, 80), kHot);
    ui_test::Mouse(t, WM_MOUSEMOVE, 250, 90); // over no tab: the hot tab stays
    EXPECT_EQ(at(*Grab(parent), 30, 80), kHot);
    ui_test::MouseLeave(t);
    pic = Grab(parent);
    EXPECT_EQ(at(*pic, 30, 80), kNormal);
    EXPECT_EQ(CountOf(*pic, kHotText, CRect(kX, kY, kX + 300, kY + 200)), 0);

    Click(t, 50, 150); // select tab 2
    pic = Grab(parent);
    EXPECT_EQ(at(*pic, 5, 140), kSelected); // unmoved
    EXPECT_EQ(at(*pic, 59, 140), kSelected);
    EXPECT_EQ(at(*pic, 70, 140), kNormal); // its shifted normal bitmap, drawn before it
    EXPECT_EQ(at(*pic, 30, 20), kNormal);
}

// Pictures of the shared strip are drawn (at left + 10, top + 3) only when a strip was set; icons are drawn at
// 55 x 55, centred at the top of unselected tabs and at the left of the selected one.
TEST_F(SkinTab, PicturesFromTheListAndIcons)
{
    CSkinTab t;
    Make(t);
    auto at = [&](const CBitmap& pic, int x, int y) { return pic.GetPixel(kX + x, kY + y); };
    EXPECT_EQ(at(*Grab(parent), 15, 68), kParent);
    t.SetBitmapList(kIdList, RGB(255, 0, 255));
    auto pic = Grab(parent);
    for (int i = 0; i < 3; ++i) {
        CRect box = BoundsOf(*pic, RGB(40 + i * 60, 10, 10), CRect(kX, kY + i * 60, kX + 100, kY + i * 60 + 60));
        EXPECT_EQ(box, CRect(kX + 10, kY + i * 60 + 3, kX + 30, kY + i * 60 + 23)) << i;
    }

    CSkinTab icons;
    icons.SetCount(0, CSize(20, 20));
    ASSERT_TRUE(icons.Create("", WS_CHILD | WS_VISIBLE, CRect(kX + 120, kY, kX + 370, kY + 270), &parent, 91));
    icons.SetCount(2, CSize(20, 20));
    const COLORREF iconColour = RGB(70, 20, 140);
    CBitmap solid;
    solid.CreateBitmap(32, 32);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            solid.SetPixel(x, y, iconColour);
    std::string path = WriteBmpFile(Dir(), "icon.bmp", solid.Detach());
    for (int i = 0; i < 2; ++i) {
        icons.SetRect(i, CRect(0, i * 120, 120, i * 120 + 100));
        icons.SetIcon(i, CString(path.c_str()), "");
    }
    pic = Grab(parent);
    // Unselected: ((width - 55) / 2, top + 4).
    CRect box0 = BoundsOf(*pic, iconColour, CRect(kX + 120, kY, kX + 370, kY + 110));
    EXPECT_EQ(box0, CRect(CPoint(kX + 120 + 32, kY + 4), CSize(55, 55)));
    ui_test::Mouse(icons, WM_LBUTTONDOWN, 10, 130);
    pic = Grab(parent);
    // Selected: (left + 2, top + (height - 56) / 2), over its unselected drawing.
    CRect box1 = BoundsOf(*pic, iconColour, CRect(kX + 120, kY + 120, kX + 370, kY + 240));
    CRect selected(CPoint(kX + 120 + 2, kY + 120 + 22), CSize(55, 55));
    CRect unselected(CPoint(kX + 120 + 32, kY + 120 + 4), CSize(55, 55));
    CRect both;
    both.UnionRect(selected, unselected);
    EXPECT_EQ(box1, both);
    EXPECT_EQ(CountOf(*pic, iconColour, selected), 55 * 55);
}

// The per-tab setters take indexes below the count only.
TEST_F(SkinTab, SettersIgnoreIndexesOutsideTheTabs)
{
    CSkinTab t;
    Make(t);
    for (int bad : {-1, 3, 100}) {
        t.SetRect(bad, CRect(0, 0, 300, 200));
        t.SetSkin(bad, kIdHot, kIdHot, kIdHot);
        t.SetIcon(bad, CString("x"), "bad");
    }
    auto pic = Grab(parent);
    EXPECT_EQ(pic->GetPixel(kX + 30, kY + 20), kNormal);
    EXPECT_EQ(pic->GetPixel(kX + 200, kY + 20), kParent);
}

} // namespace skintab_cases
