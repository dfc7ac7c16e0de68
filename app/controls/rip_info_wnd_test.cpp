#include "app/controls/rip_info_wnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

namespace {

// The background picture's paper colour (app/art).
constexpr COLORREF kPaper = RGB(250, 248, 236);

class RipInfo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        auto pack = std::make_shared<CResourcePack>();
        std::string error;
        ASSERT_TRUE(pack->LoadFile(std::string(VELKOR_LANG_RESOURCES) + "/talqua.rc.txt", &error)) << error;
        CResourceChain::Get().AddModule("RipInfoTest", pack, 0);
        ASSERT_TRUE(parent.CreateEx(0, "RipParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
        ASSERT_TRUE(info.Create(kRipInfoTemplate, &parent));
        info.SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    void TearDown() override
    {
        info.DestroyWindow();
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("RipInfoTest");
    }
    // Pixels of colour c in the window's work area.
    int CountInWork(COLORREF c)
    {
        ui_test::ProcessEvents();
        CBitmap pic;
        pic.Attach(ui_test::GrabWindow(info));
        CRect work;
        info.GetWorkArea(&work);
        int n = 0;
        for (int y = work.top; y < work.bottom; ++y)
            for (int x = work.left; x < work.right; ++x)
                n += pic.GetPixel(x, y) == c;
        return n;
    }
    CWnd parent;
    CRipInfoWnd info{&parent};
};

// The first text shows the hidden window at once; its work area lies on the background picture; an alert is drawn
// in red, a normal text not.
TEST_F(RipInfo, ShowInfoShowsTheTextOnItsBackground)
{
    EXPECT_FALSE(info.IsWindowVisible());
    info.ShowInfo("文件: sample-own.prt\n大小: 96 x 64", FALSE);
    EXPECT_TRUE(info.IsWindowVisible());
    EXPECT_GT(CountInWork(kPaper), 0);
    EXPECT_EQ(CountInWork(kRipInfoAlertText), 0);
    info.ShowInfo("文件已损坏", TRUE);
    EXPECT_TRUE(info.IsWindowVisible());
    EXPECT_STREQ(info.GetText(), "文件已损坏");
    EXPECT_GT(CountInWork(kRipInfoAlertText), 0);
}

// The file's information, longer than the template's area, grows the window from its corner until the text fits
// its work area whole; a short text leaves it as it is.
TEST_F(RipInfo, GrowsToItsTextFromItsCorner)
{
    info.ShowInfo("文件: sample-own.prt", FALSE);
    CRect first;
    info.GetWindowRect(&first);
    const char* text = "文件: a-print-file-with-a-rather-long-name-from-the-rip.prt\n尺寸: 1200mm x 800mm\n颜色: 4\n"
                       "精度: 720 x 1440 dpi\n灰度级: 2\n修改日期: 2026-12-16 21:30\n";
    info.ShowInfo(text, FALSE);
    CRect grown, work;
    info.GetWindowRect(&grown);
    EXPECT_EQ(grown.TopLeft(), first.TopLeft());
    info.GetWorkArea2(&work);
    CClientDC dc(&info);
    CFont font;
    font.CreatePointFont(90, "Tahoma");
    CFont* old = dc.SelectObject(&font);
    CRect need(0, 0, 0, 0);
    dc.DrawText(text, -1, &need, DT_CALCRECT);
    dc.SelectObject(old);
    EXPECT_GE(work.Width(), need.Width() + 2);
    EXPECT_GE(work.Height(), need.Height() + 2);
    EXPECT_GT(grown.Width() + grown.Height(), first.Width() + first.Height());
    info.ShowInfo("文件: sample-own.prt", FALSE);
    CRect again;
    info.GetWindowRect(&again);
    EXPECT_EQ(again, grown) << "a short text leaves the window as it is";
}

// Dragging anywhere in it moves it and leaves it shown; a right click or a double click hides it.
TEST_F(RipInfo, DraggedByItsAreaAndHiddenByARightOrDoubleClick)
{
    info.ShowInfo("文件: sample-own.prt", FALSE);
    CRect before, after;
    info.GetWindowRect(&before);
    ui_test::Mouse(info, WM_LBUTTONDOWN, 20, 20);
    ui_test::Mouse(info, WM_MOUSEMOVE, 50, 40, MK_LBUTTON);
    ui_test::Mouse(info, WM_LBUTTONUP, 20, 20);
    info.GetWindowRect(&after);
    before.OffsetRect(30, 20);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(info.IsWindowVisible());
    for (UINT click : {WM_RBUTTONDOWN, WM_LBUTTONDBLCLK}) {
        SCOPED_TRACE(click);
        info.ShowInfo("文件: sample-own.prt", FALSE);
        ASSERT_TRUE(info.IsWindowVisible());
        ui_test::Mouse(info, click, 20, 20);
        EXPECT_FALSE(info.IsWindowVisible());
        ui_test::Mouse(info, click == WM_RBUTTONDOWN ? WM_RBUTTONUP : WM_LBUTTONUP, 20, 20);
    }
}

} // namespace
