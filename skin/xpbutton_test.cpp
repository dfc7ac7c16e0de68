#include "skin/xpbutton.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/dialog.h"
#include "skin/internal/skarn_resources.h"
#include "skin/testing/skin_fixture.h"

namespace {

using namespace skin_test;

// Counts its drawings.
class CCountedXP : public CXPButton
{
  public:
    int draws = 0;
    void DrawItem(LPDRAWITEMSTRUCT d) override
    {
        ++draws;
        CXPButton::DrawItem(d);
    }
};

// The colour of gradient brush i for the four looks.
COLORREF Brush(int i, bool hover, bool emphasised)
{
    int rg = hover ? 255 - i / 4 : 255 - i / 3;
    int b = hover ? (emphasised ? 255 - i / 3 : 255 - i / 5) : (emphasised ? 255 - i / 4 : 255 - i / 5);
    return RGB(rg, rg, b);
}

class XPButton : public SkinTest
{
  protected:
    static constexpr int kX = 30, kY = 40;
    // A button of a template's kind made skinned, as the dialog's binding does.
    void Bind(CXPButton& b, DWORD type, CRect rc, UINT id, const char* text = "OK", DWORD extra = 0)
    {
        CWnd plain;
        ASSERT_TRUE(plain.Create("Button", text, WS_CHILD | WS_VISIBLE | type | extra, rc, &parent, id));
        HWND h = plain.Detach();
        b.SetButtonType(type);
        ASSERT_TRUE(b.SubclassWindow(h));
    }
    void Hover(CWnd& b)
    {
        ui_test::Mouse(b, WM_MOUSEMOVE, 4, 4);
        ui_test::ProcessEvents(); // the hover notice is posted
    }
    void Focus(CWnd& b)
    {
        ui_test::Mouse(b, WM_LBUTTONDOWN, 4, 4);
        ui_test::Mouse(b, WM_LBUTTONUP, 4, 4);
    }
};

// Every gradient row of a push button has the colour of brush min(63, y x 63 / height), y counted from the
// inset rectangle's top, in all four looks; a low button caps the brush index.
TEST_F(XPButton, GradientRowsFollowTheFormulaInEveryLook)
{
    struct Case
    {
        bool hover, emphasised;
        int height;
    };
    const Case cases[] = {
        {false, false, 40}, {false, true, 40}, {true, false, 40}, {true, true, 40}, {false, false, 10}};
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hover " << c.hover << " emphasised " << c.emphasised << " h " << c.height);
        CXPButton b;
        const int w = 60;
        Bind(b, BS_PUSHBUTTON, CRect(kX, kY, kX + w, kY + c.height), UINT(id++), "");
        if (c.emphasised) Focus(b);
        if (c.hover) Hover(b);
        auto pic = Grab(parent);
        const int edge = 2, inner = c.height - 2 * edge;
        bool border = c.hover || c.emphasised; // the inner border covers the first and last rows
        int first = border ? edge + 3 : edge, last = border ? c.height - edge - 3 : c.height - edge;
        for (int y = first; y <= last; ++y)
            EXPECT_EQ(pic->GetPixel(kX + w / 2, kY + y), Brush(std::min(63, y * 63 / inner), c.hover, c.emphasised))
                << "row " << y;
        b.DestroyWindow();
    }
}

// A push-like check box that is checked fills its rows with pattern 12137, phased to the button's origin; checked
// off, it has the push button's gradient.
TEST_F(XPButton, PushLikeCheckedBoxIsFilledWithThePattern)
{
    CBitmap pattern;
    ASSERT_TRUE(pattern.Attach(SkarnResourcePack()->LoadBitmap(12137)));
    const int w = 60, h = 30;
    CXPButton b;
    Bind(b, BS_AUTOCHECKBOX, CRect(kX, kY, kX + w, kY + h), 150, "", BS_PUSHLIKE);
    b.SetCheck(1);
    auto pic = Grab(parent);
    int bad = 0;
    for (int y = 4; y < h - 6; ++y)
        for (int x = 6; x < w - 6; ++x)
            bad += pic->GetPixel(kX + x, kY + y) != pattern.GetPixel(x % 4, y % 4);
    EXPECT_EQ(bad, 0);
    b.SetCheck(0);
    pic = Grab(parent);
    EXPECT_EQ(pic->GetPixel(kX + w / 2, kY + 10), Brush(std::min(63, 10 * 63 / (h - 4)), false, false));
}

// The inner border: the hot pens while hovered, the focus pens while focused and not hovered.
TEST_F(XPButton, InnerBorderPensWhileHoveredAndWhileFocused)
{
    const int w = 60, h = 30;
    struct Case
    {
        bool focus, hover;
        COLORREF left, right, bottom;
    };
    const Case cases[] = {
        {false, true, RGB(250, 196, 88), RGB(251, 202, 106), RGB(229, 151, 0)},
        {true, false, RGB(153, 198, 252), RGB(162, 189, 252), RGB(162, 201, 255)},
        {true, true, RGB(250, 196, 88), RGB(251, 202, 106), RGB(229, 151, 0)},
    };
    int id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << " hover " << c.hover);
        CXPButton b;
        Bind(b, BS_PUSHBUTTON, CRect(kX, kY, kX + w, kY + h), UINT(id++), "");
        if (c.focus) Focus(b);
        if (c.hover) Hover(b);
        auto pic = Grab(parent);
        // Inset rectangle (2, 2)-(58, 28): left line at x 2, right at x 57, bottom at y 28.
        EXPECT_EQ(pic->GetPixel(kX + 3, kY + h / 2), c.left);
        EXPECT_EQ(pic->GetPixel(kX + w - 4, kY + h / 2), c.right);
        EXPECT_EQ(pic->GetPixel(kX + w / 2, kY + h - 2), c.bottom);
        b.DestroyWindow();
    }
    CXPButton plain;
    Bind(plain, BS_PUSHBUTTON, CRect(kX, kY, kX + w, kY + h), 299, "");
    auto pic = Grab(parent);
    EXPECT_EQ(pic->GetPixel(kX + 3, kY + h / 2), Brush(std::min(63, (h / 2) * 63 / (h - 4)), false, false));
}

// Check boxes and radio buttons in every state draw the mark whose index is group + 4 when disabled (else + 2
// while the mouse is tracked) + 1 when checked, at the bottom-left corner, the parent showing through its key.
TEST_F(XPButton, MarksAreTheStripImagesOfTheirState)
{
    CBitmap strip;
    ASSERT_TRUE(strip.Attach(SkarnResourcePack()->LoadBitmap(12159)));
    struct Case
    {
        DWORD type;
        bool check, tracked, disabled;
        int mark;
    };
    std::vector<Case> cases;
    for (DWORD type : {DWORD(BS_AUTORADIOBUTTON), DWORD(BS_RADIOBUTTON), DWORD(BS_AUTOCHECKBOX), DWORD(BS_CHECKBOX)})
        for (int look = 0; look < 3; ++look)
            for (bool check : {false, true}) {
                int base = (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) ? 6 : 0;
                cases.push_back({type, check, look == 1, look == 2,
                                 base +
                                     (look == 2   ? 4
                                      : look == 1 ? 2
                                                  : 0) +
                                     check});
            }
    int id = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mark " << c.mark);
        CXPButton b;
        const int h = 22;
        Bind(b, c.type, CRect(kX, kY, kX + 80, kY + h), UINT(id++), "Box");
        b.SetCheck(c.check);
        if (c.tracked) Hover(b);
        if (c.disabled) b.EnableWindow(FALSE);
        auto pic = Grab(parent);
        int bad = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                COLORREF want = strip.GetPixel(c.mark * 16 + x, y);
                if (want == kKey) want = kParent;
                bad += pic->GetPixel(kX + x, kY + h - 16 + y) != want;
            }
        EXPECT_EQ(bad, 0);
        b.DestroyWindow();
    }
}

TEST_F(XPButton, CheckTogglesAtThePressAndSetCheckTakesOnlyZeroOrOne)
{
    CCountedXP b;
    Bind(b, BS_AUTOCHECKBOX, CRect(kX, kY, kX + 80, kY + 20), 400, "Box");
    ui_test::Mouse(b, WM_LBUTTONDOWN, 4, 4);
    Grab(parent);
    EXPECT_EQ(b.GetCheck(), 1); // at the press
    ui_test::Mouse(b, WM_LBUTTONUP, 4, 4);
    Grab(parent);
    EXPECT_EQ(b.GetCheck(), 1); // not again at the release
    ui_test::Mouse(b, WM_LBUTTONDOWN, 4, 4);
    Grab(parent);
    ui_test::Mouse(b, WM_LBUTTONUP, 4, 4);
    EXPECT_EQ(b.GetCheck(), 0);

    ui_test::ProcessEvents();
    int draws = b.draws;
    for (int v : {1, 2, -1, 7}) {
        b.SetCheck(v);
        EXPECT_EQ(b.GetCheck(), 1) << v;
    }
    b.SetCheck(0);
    EXPECT_EQ(b.GetCheck(), 0);
    ui_test::ProcessEvents();
    EXPECT_EQ(b.draws, draws); // nothing was redrawn
    b.Invalidate();
    ui_test::ProcessEvents();
    EXPECT_GT(b.draws, draws); // (an invalidation is drawn in the same time)
}

// An auto radio button changes only its own check; the others of its group keep theirs.
TEST_F(XPButton, AutoRadioChangesOnlyItsOwnState)
{
    CXPButton r[3];
    for (int i = 0; i < 3; ++i)
        Bind(r[i], BS_AUTORADIOBUTTON, CRect(kX, kY + i * 24, kX + 80, kY + i * 24 + 20), UINT(500 + i), "R",
             i == 0 ? WS_GROUP : 0);
    r[0].SetCheck(1);
    ui_test::Mouse(r[2], WM_LBUTTONDOWN, 4, 4);
    Grab(parent);
    ui_test::Mouse(r[2], WM_LBUTTONUP, 4, 4);
    EXPECT_EQ(r[0].GetCheck(), 1);
    EXPECT_EQ(r[1].GetCheck(), 0);
    EXPECT_EQ(r[2].GetCheck(), 1);
    EXPECT_EQ(parent.commands.back(), std::make_pair(502, int(BN_CLICKED)));
}

// Data exchange both ways through skinned check boxes and radio buttons.
TEST_F(XPButton, DataExchangeThroughSkinnedButtons)
{
    CXPButton check, r[3];
    Bind(check, BS_AUTOCHECKBOX, CRect(0, 0, 80, 20), 600, "C");
    for (int i = 0; i < 3; ++i)
        Bind(r[i], BS_AUTORADIOBUTTON, CRect(0, 30 + i * 24, 80, 50 + i * 24), UINT(601 + i), "R",
             i == 0 ? WS_GROUP : 0);
    CXPButton next;
    Bind(next, BS_PUSHBUTTON, CRect(0, 120, 80, 140), 610, "N", WS_GROUP);
    int checked = 1, choice = 2;
    CDataExchange out(&parent, FALSE);
    DDX_Check(&out, 600, checked);
    DDX_Radio(&out, 601, choice);
    EXPECT_EQ(check.GetCheck(), 1);
    EXPECT_EQ(r[0].GetCheck() + r[1].GetCheck() * 2 + r[2].GetCheck() * 4, 4);
    // The operator clicks the box off and the first radio button on (each keeps its own state).
    for (CXPButton* b : {&check, &r[2], &r[0]}) {
        ui_test::Mouse(*b, WM_LBUTTONDOWN, 4, 4);
        Grab(parent);
        ui_test::Mouse(*b, WM_LBUTTONUP, 4, 4);
    }
    CDataExchange in(&parent, TRUE);
    DDX_Check(&in, 600, checked);
    DDX_Radio(&in, 601, choice);
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(choice, 0);
}

// A button a caller binds to a check box itself keeps button type 0 and is drawn as a push button.
TEST_F(XPButton, CallerBoundCheckBoxIsDrawnAsPushButton)
{
    CWnd plain;
    ASSERT_TRUE(plain.Create("Button", "", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(kX, kY, kX + 60, kY + 30),
                             &parent, 700));
    HWND h = plain.Detach();
    CXPButton b;
    ASSERT_TRUE(b.SubclassWindow(h));
    EXPECT_EQ(b.GetButtonType(), 0u);
    EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, DWORD(BS_OWNERDRAW));
    auto pic = Grab(parent);
    EXPECT_EQ(pic->GetPixel(kX + 30, kY + 15), Brush(std::min(63, 15 * 63 / 26), false, false));
    EXPECT_EQ(UINT(b.SendMessage(WM_GETDLGCODE)) & DLGC_RADIOBUTTON, UINT(DLGC_RADIOBUTTON));
}

} // namespace
