#include "sharedctrls/color_edit.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

namespace {

class CTabParent : public CWnd
{
  public:
    int tabs = 0;
    LRESULT OnTab(WPARAM, LPARAM)
    {
        ++tabs;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTabParent, CWnd)
ON_MESSAGE(WM_COLOREDIT_TAB, OnTab)
END_MESSAGE_MAP()

class ColorEdit : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        ASSERT_TRUE(parent.CreateEx(0, "EditParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        ui_test::ProcessEvents();
    }
    static std::string Text(CWnd& w)
    {
        CString s;
        w.GetWindowText(s);
        return s.GetString();
    }
    void Make(CColorEdit& e) { ASSERT_TRUE(e.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 150, 30), &parent, 1001)); }
    CTabParent parent;
};

// The text of a stepped value per step: four decimals below 0.01, two below 0.1, else one; the configuration
// manager's variant steps by 0.1 and shows two decimals below 0.1, else one.
TEST_F(ColorEdit, FormatsPerStep)
{
    struct Case
    {
        ColorEditVariant variant;
        float step;
        const char* after;
    };
    const Case cases[] = {
        {ColorEditVariant::MainProgram, 0.5f, "1.5"},      {ColorEditVariant::MainProgram, 0.05f, "1.05"},
        {ColorEditVariant::MainProgram, 0.005f, "1.0050"}, {ColorEditVariant::MainProgram, 0.01f, "1.01"},
        {ColorEditVariant::ConfigManager, 0.05f, "1.05"},  {ColorEditVariant::ConfigManager, 0.1f, "1.1"},
        {ColorEditVariant::ConfigManager, 0.005f, "1.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step);
        CColorEdit e(c.variant);
        Make(e);
        e.m_bFloat = TRUE;
        e.m_fStep = c.step;
        e.SetWindowText("1");
        ui_test::Key(e, VK_UP, nullptr, true);
        EXPECT_EQ(Text(e), c.after);
        e.DestroyWindow();
    }
    CColorEdit manager(ColorEditVariant::ConfigManager);
    EXPECT_EQ(manager.m_fStep, 0.1f);
}

// Up and Down step by one; after 100 repeats the step grows tenfold, and a key up starts over; the value stays
// within the limits; the wheel steps too; Tab tells the parent.
TEST_F(ColorEdit, StepsAccelerationLimitsAndTab)
{
    CColorEdit e;
    Make(e);
    e.SetWindowText("0");
    for (int i = 0; i < 100; ++i)
        ui_test::Key(e, VK_UP, nullptr, true);
    EXPECT_EQ(Text(e), "100");
    EXPECT_EQ(e.GetAcceleration(), 10);
    ui_test::Key(e, VK_UP, nullptr, true);
    EXPECT_EQ(Text(e), "110");
    ui_test::Key(e, VK_UP, nullptr, false);
    EXPECT_EQ(e.GetAcceleration(), 1);
    ui_test::Key(e, VK_DOWN, nullptr, true);
    EXPECT_EQ(Text(e), "109");
    ui_test::Key(e, VK_DOWN, nullptr, false);

    e.m_fMin = -5;
    e.m_fMax = 112;
    e.SetWindowText("111");
    ui_test::Key(e, VK_UP, nullptr, true);
    ui_test::Key(e, VK_UP, nullptr, true);
    EXPECT_EQ(Text(e), "112");
    ui_test::Key(e, VK_UP, nullptr, false);
    e.SetWindowText("-4");
    e.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    e.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    EXPECT_EQ(Text(e), "-5");
    e.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(Text(e), "-4");

    EXPECT_EQ(parent.tabs, 0);
    ui_test::Key(e, VK_TAB, "\t", true);
    EXPECT_EQ(parent.tabs, 1);
    EXPECT_EQ(Text(e), "-4");
    e.DestroyWindow();
}

// A held key, as the keyboard repeats it: the press and its repeats count together, so the step grows tenfold
// after 100 of them, and the key up starts over.
TEST_F(ColorEdit, HeldKeyAccelerates)
{
    CColorEdit e;
    Make(e);
    e.SetWindowText("0");
    ui_test::Key(e, VK_UP, nullptr, true);
    for (int i = 0; i < 99; ++i)
        ui_test::KeyRepeat(e, VK_UP, nullptr);
    EXPECT_EQ(Text(e), "100");
    EXPECT_EQ(e.GetAcceleration(), 10);
    ui_test::KeyRepeat(e, VK_UP, nullptr);
    EXPECT_EQ(Text(e), "110");
    ui_test::Key(e, VK_UP, nullptr, false);
    EXPECT_EQ(e.GetAcceleration(), 1);
    e.DestroyWindow();
}

// The colours: the control-colour handler gives the text and background colours and the background's brush.
TEST_F(ColorEdit, ColoursAndBrush)
{
    CColorEdit e;
    EXPECT_EQ(e.GetTextColour(), RGB(0, 10, 10));
    EXPECT_EQ(e.GetBkColour(), RGB(255, 255, 220));
    e.SetColors(RGB(200, 0, 0), RGB(0, 0, 90));
    CBitmap pic;
    pic.CreateBitmap(4, 4);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&pic);
    CBrush* brush = e.CtlColor(&dc, 0);
    EXPECT_EQ(dc.GetTextColor(), RGB(200, 0, 0));
    EXPECT_EQ(dc.GetBkColor(), RGB(0, 0, 90));
    CRect rc(0, 0, 4, 4);
    dc.FillRect(&rc, brush);
    EXPECT_EQ(pic.GetPixel(1, 1), RGB(0, 0, 90));
    dc.SelectObject(old);
}

// In a window the edit paints itself in its colours: its own handler is asked when the parent leaves the colours
// to it.
TEST_F(ColorEdit, PaintsInItsColours)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 40), nullptr, 0));
    CColorEdit e;
    ASSERT_TRUE(e.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 40), &parent, 5));
    e.SetColors(RGB(200, 0, 0), RGB(0, 0, 90));
    CBitmap shot;
    shot.Attach(ui_test::GrabWindow(parent));
    EXPECT_EQ(shot.GetPixel(115, 35), RGB(0, 0, 90));
    parent.DestroyWindow();
}

} // namespace
