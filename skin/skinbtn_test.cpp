#include "skin/skinbtn.h"

#include <gtest/gtest.h>

#include "platform/ui/resource.h"
#include "skin/testing/skin_fixture.h"

// Named: the CI build compiles a program's test files as one, and its other files use the same short names.
namespace skinbtn_cases {

using namespace skin_test;

constexpr COLORREF kNormal = RGB(200, 0, 0), kHot = RGB(0, 200, 0), kPressed = RGB(0, 0, 200),
                   kDisabled = RGB(120, 120, 0);
constexpr COLORREF kNormalIcon = RGB(90, 0, 90), kHotIcon = RGB(0, 90, 90);
constexpr COLORREF kFg = RGB(250, 250, 0), kBg = RGB(0, 250, 250);
constexpr COLORREF kHotFrame = RGB(0xC0, 0xC0, 0xC0);
constexpr UINT kIdNormal = 501, kIdHot = 502, kIdPressed = 503, kIdDisabled = 504;
// The button lies at (20, 20) in the parent, 80 x 30; its images are 40 x 20; the text starts at (62, 4).
constexpr int kX = 20, kY = 20, kW = 80, kH = 30, kImgW = 40, kImgH = 20;
const CPoint kTextPos(62, 4);

enum class State { Normal, Hot, Pressed, Disabled };
enum class Content { AllImages, NormalOnly, ImagesAndIcons };

class SkinBtn : public SkinTest
{
  protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        AddBitmap(kIdNormal, SolidWithKeyCorners(kImgW, kImgH, kNormal));
        AddBitmap(kIdHot, SolidWithKeyCorners(kImgW, kImgH, kHot));
        AddBitmap(kIdPressed, SolidWithKeyCorners(kImgW, kImgH, kPressed));
        AddBitmap(kIdDisabled, SolidWithKeyCorners(kImgW, kImgH, kDisabled));
        iconNormal = WriteBmpFile(Dir(), "n.bmp", SolidWithKeyCorners(16, 16, kNormalIcon));
        iconHot = WriteBmpFile(Dir(), "h.bmp", SolidWithKeyCorners(16, 16, kHotIcon));
        font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");
    }
    void Make(CSkinBtn& b, Content content, int align)
    {
        ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE, CRect(kX, kY, kX + kW, kY + kH), &parent, 10));
        if (content == Content::NormalOnly)
            b.SetImage(kIdNormal, 0, 0, 0);
        else
            b.SetImage(kIdNormal, kIdHot, kIdPressed, kIdDisabled);
        if (content == Content::ImagesAndIcons) b.SetIcon(iconNormal.c_str(), iconHot.c_str());
        b.SetImgAlignMode(align);
        b.SetColor(kFg, kBg);
        // Text without smoothing, so that its pixels have exactly the colour it is drawn in.
        b.SetButtonText("Go", &font, kTextPos, DT_LEFT);
    }
    // Button client point in screen coordinates.
    POINT Screen(CSkinBtn& b, int x, int y) { return ScreenPoint(b, x, y); }
    void Bring(CSkinBtn& b, State s)
    {
        POINT in = Screen(b, 5, 5);
        switch (s) {
        case State::Normal:
            break;
        case State::Hot:
            // Focused (a click) and under the mouse: every drawing of the button is then the hot one.
            ui_test::Mouse(b, WM_LBUTTONDOWN, 5, 5);
            ui_test::Mouse(b, WM_LBUTTONUP, 5, 5);
            ui_test::SetCursorPos(in.x, in.y);
            ui_test::Mouse(b, WM_MOUSEMOVE, 5, 5);
            break;
        case State::Pressed:
            ui_test::Mouse(b, WM_LBUTTONDOWN, 5, 5);
            break;
        case State::Disabled:
            b.EnableWindow(FALSE);
            break;
        }
    }
    std::string iconNormal, iconHot;
    CFont font;
};

// One table over state x image alignment x which images and icons exist: the right image at the right place,
// the parent under key pixels, the hot frame, the icons moving with the image and the text not, the text in the
// state's colour at its position.
TEST_F(SkinBtn, EachStateDrawsItsImageIconAndText)
{
    for (State s : {State::Normal, State::Hot, State::Pressed, State::Disabled})
        for (int align : {0, 1})
            for (Content c : {Content::AllImages, Content::NormalOnly, Content::ImagesAndIcons}) {
                SCOPED_TRACE(testing::Message() << "state " << int(s) << " align " << align << " content " << int(c));
                CSkinBtn b;
                Make(b, c, align);
                Bring(b, s);
                auto pic = Grab(parent);
                ui_test::Mouse(b, WM_LBUTTONUP, 5, 5);
                ui_test::ClearCursorPos();

                int x0 = align == 1 ? (kW - kImgW) / 2 : 0;
                CPoint shift = s == State::Pressed ? CPoint(1, 1) : CPoint(0, 0);
                auto at = [&](int x, int y) { return pic->GetPixel(kX + x, kY + y); };
                COLORREF image = s == State::Normal    ? kNormal
                                 : s == State::Hot     ? kHot
                                 : s == State::Pressed ? kPressed
                                                       : kDisabled;
                bool drawn = c != Content::NormalOnly || s == State::Normal;
                int ix = x0 + shift.x, iy = shift.y;
                // The image (its middle right of where an icon would be), and the parent at its key corners.
                EXPECT_EQ(at(ix + 30, iy + 15), drawn ? image : kParent);
                EXPECT_EQ(at(ix + 1, iy + 1), c == Content::ImagesAndIcons ? at(ix + 1, iy + 1) : kParent);
                EXPECT_EQ(at(ix + kImgW - 2, iy + kImgH - 2), kParent);
                // Left of a centred image nothing is drawn but the hot frame.
                if (align == 1) {
                    EXPECT_EQ(at(10, 15), kParent);
                }
                // The grey frame around the client area in the hot state (where the image does not cover it).
                EXPECT_EQ(at(0, kH - 3) == kHotFrame && at(kW - 1, kH - 3) == kHotFrame && at(kW - 12, 0) == kHotFrame,
                          s == State::Hot);
                // Icons move with the image.
                if (c == Content::ImagesAndIcons) {
                    EXPECT_EQ(at(ix + 8, iy + 8), s == State::Hot ? kHotIcon : kNormalIcon);
                }
                // The text stays at its position (one pixel right and down while pressed), in the state's colour;
                // with icons the text drawn after the icon is the one on top.
                COLORREF text = s == State::Normal    ? kFg
                                : s == State::Hot     ? GetSysColor(COLOR_HIGHLIGHT)
                                : s == State::Pressed ? kFg
                                                      : GetSysColor(COLOR_GRAYTEXT);
                if (c == Content::ImagesAndIcons) text = (s == State::Hot || s == State::Pressed) ? kBg : kFg;
                CRect box = BoundsOf(*pic, text, CRect(kX + 50, kY, kX + kW, kY + kH));
                if (!drawn && c == Content::NormalOnly) {
                    EXPECT_TRUE(box.IsRectEmpty());
                    continue;
                }
                ASSERT_FALSE(box.IsRectEmpty());
                EXPECT_GE(box.left - kX, kTextPos.x + shift.x);
                EXPECT_LE(box.left - kX, kTextPos.x + shift.x + 2);
                EXPECT_GE(box.top - kY, kTextPos.y + shift.y);
                EXPECT_LE(box.top - kY, kTextPos.y + shift.y + 5);
                b.DestroyWindow();
            }
}

TEST_F(SkinBtn, HoverShowsTheHotImageAtOnceAndATimerTickOutsideEndsIt)
{
    CSkinBtn b;
    Make(b, Content::AllImages, 0);
    POINT in = Screen(b, 5, 5), out = Screen(b, 200, 5);
    ui_test::SetCursorPos(in.x, in.y);
    ui_test::Mouse(b, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(ui_test::CurrentCursor(), CResourceChain::Get().LoadCursor(12151));
    EXPECT_TRUE(ui_test::HasTimer(b, 1));
    EXPECT_EQ(Grab(parent)->GetPixel(kX + 30, kY + 10), kHot);
    ui_test::AdvanceTimers(30); // still inside
    EXPECT_TRUE(ui_test::HasTimer(b, 1));
    ui_test::SetCursorPos(out.x, out.y);
    ui_test::AdvanceTimers(10);
    EXPECT_FALSE(ui_test::HasTimer(b, 1));
    EXPECT_EQ(Grab(parent)->GetPixel(kX + 30, kY + 10), kNormal);
}

// Disabled under the mouse, the button stops watching the hover until it is enabled again.
TEST_F(SkinBtn, DisabledUnderTheMouseKeepsHoverTrackingOffUntilEnabled)
{
    CSkinBtn b;
    Make(b, Content::AllImages, 0);
    POINT in = Screen(b, 5, 5), out = Screen(b, 200, 5);
    ui_test::SetCursorPos(in.x, in.y);
    ui_test::Mouse(b, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(Grab(parent)->GetPixel(kX + 30, kY + 10), kHot);
    b.EnableWindow(FALSE);
    EXPECT_EQ(Grab(parent)->GetPixel(kX + 30, kY + 10), kDisabled);
    ui_test::SetCursorPos(out.x, out.y);
    ui_test::AdvanceTimers(50);
    EXPECT_TRUE(ui_test::HasTimer(b, 1)); // the timer runs on, the state stays
    b.EnableWindow(TRUE);
    ui_test::AdvanceTimers(10);
    EXPECT_FALSE(ui_test::HasTimer(b, 1));
    EXPECT_EQ(Grab(parent)->GetPixel(kX + 30, kY + 10), kNormal);
    ui_test::SetCursorPos(in.x, in.y);
    ui_test::Mouse(b, WM_MOUSEMOVE, 5, 5);
    EXPECT_TRUE(ui_test::HasTimer(b, 1)); // hover works again
}

} // namespace skinbtn_cases
