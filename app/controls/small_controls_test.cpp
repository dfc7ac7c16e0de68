/*
 * Tests the two small controls by painting them on a plain popup parent and reading pixels back
 * from a window grab. The strip test compares each row against StripColour at the level the
 * header's rule gives, and the position test counts paints through a subclass.
 */
#include "app/controls/position_text.h"
#include "app/controls/static_box.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

namespace {

// Fills its client area white, so anything the child controls leave unpainted has a known colour.
class CPlainParent : public CWnd
{
  public:
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(255, 255, 255));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPlainParent, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

class CCountedPos : public CPositionText
{
  public:
    // Counts every WM_PAINT the control handles, so a test can tell whether SetPosText invalidated
    // it.
    int paints = 0;
    void OnPaint()
    {
        ++paints;
        CPositionText::OnPaint();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCountedPos, CPositionText)
ON_WM_PAINT()
END_MESSAGE_MAP()

class SmallControls : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        // A 300 x 300 popup is enough to hold the 20-pixel box, the 130-pixel box and the position
        // text side by side.
        ASSERT_TRUE(parent.CreateEx(0, "SmallParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 300), nullptr, 0));
    }
    void TearDown() override
    {
        // Destroying the parent also takes any child still open; processing events afterwards lets
        // the destroy messages run before the next test.
        parent.DestroyWindow();
        ui_test::ProcessEvents();
    }
    CPlainParent parent;
};

// A box 20 pixels high draws 20 one-pixel strips with levels 3, 6, ..., 30, 33, 30, 33, ... in the state's
// colour: green RGB(l, a, l), red RGB(a, l, l), yellow RGB(a, a, 0) with a = (l - 36) as a byte; a box 130 high
// draws strips two pixels high with step 1.
TEST_F(SmallControls, StaticBoxStripsAndLevels)
{
    // 20 / 60 is 0, so the strip height is clamped to 1, and 60 / 20 gives a step of 3. For a
    // height of 130 the strip height is 130 / 60 = 2 and the step is 60 / 130 = 0, clamped to 1.
    EXPECT_EQ(CStaticBox::StripHeight(20), 1);
    EXPECT_EQ(CStaticBox::LevelStep(20), 3);
    EXPECT_EQ(CStaticBox::StripHeight(130), 2);
    EXPECT_EQ(CStaticBox::LevelStep(130), 1);
    // Level 3 in green gives a = (3 - 36) & 0xFF = 223, so the colour is RGB(3, 223, 3).
    EXPECT_EQ(CStaticBox::StripColour(0, 3), RGB(3, 223, 3));
    EXPECT_EQ(CStaticBox::StripColour(1, 33), RGB(253, 33, 33));
    EXPECT_EQ(CStaticBox::StripColour(2, 30), RGB(250, 250, 0));

    // Starting from 0, the level rises by 3 up to 30. Because 30 is below 31 the next strip rises
    // to 33, and from then on the level alternates between 30 and 33.
    const int levels20[] = {3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 30, 33, 30, 33, 30, 33, 30, 33, 30};
    for (int state : {0, 1, 2}) {
        SCOPED_TRACE(state);
        CStaticBox box;
        ASSERT_TRUE(box.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 30), &parent, 100));
        // A text id of 0 leaves the text empty, so the box draws only strips and column 2 shows
        // the strip colours alone.
        box.SetState(state, 0, TRUE);
        ui_test::ProcessEvents();
        CBitmap pic;
        pic.Attach(ui_test::GrabWindow(box));
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ(pic.GetPixel(2, y), CStaticBox::StripColour(state, levels20[y])) << "row " << y;
        // The last of the 20 rows has level 30, and that is the colour the box keeps as its last
        // one.
        EXPECT_EQ(box.GetLastColour(), CStaticBox::StripColour(state, 30));
        box.DestroyWindow();
    }
    CStaticBox tall;
    ASSERT_TRUE(tall.Create("", WS_CHILD | WS_VISIBLE, CRect(100, 10, 140, 140), &parent, 101));
    ui_test::ProcessEvents();
    CBitmap pic;
    pic.Attach(ui_test::GrabWindow(tall));
    for (int y = 0; y < 130; ++y) {
        int strip = y / 2 + 1;
        // Two rows per strip. Levels 1 to 31 are reached on strips 1 to 31; after that the level
        // alternates, 30 on even strips and 31 on odd ones.
        int level = strip <= 31 ? strip : (strip % 2 == 0 ? 30 : 31);
        EXPECT_EQ(pic.GetPixel(2, y), CStaticBox::StripColour(0, level)) << "row " << y;
    }
    tall.DestroyWindow();
}

// The position text draws only when its text changes (case-sensitive), keeping the previous text.
TEST_F(SmallControls, PositionTextDrawsOnlyAChange)
{
    CCountedPos pos;
    ASSERT_TRUE(pos.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 200, 200, 220), &parent, 113));
    ui_test::ProcessEvents();
    // Creating the control may already paint it, so counts are taken relative to this base.
    int base = pos.paints;
    pos.SetPosText("X: 100.0", RGB(0, 0, 0));
    ui_test::ProcessEvents();
    EXPECT_EQ(pos.paints, base + 1);
    // The same text in another colour causes no repaint: the comparison looks only at the text.
    pos.SetPosText("X: 100.0", RGB(255, 0, 0));
    ui_test::ProcessEvents();
    EXPECT_EQ(pos.paints, base + 1);
    // Only the case of one letter differs, yet this counts as a change, so the old text becomes
    // the previous one.
    pos.SetPosText("x: 100.0", RGB(255, 0, 0));
    ui_test::ProcessEvents();
    EXPECT_EQ(pos.paints, base + 2);
    EXPECT_STREQ(pos.GetText(), "x: 100.0");
    EXPECT_STREQ(pos.GetPrevText(), "X: 100.0");
    CBitmap pic;
    pic.Attach(ui_test::GrabWindow(pos));
    // At least one pure red pixel shows that the changed text was drawn in the colour passed with
    // it.
    int red = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 190; ++x)
            red += pic.GetPixel(x, y) == RGB(255, 0, 0);
    EXPECT_GT(red, 0);
    pos.DestroyWindow();
}

} // namespace
