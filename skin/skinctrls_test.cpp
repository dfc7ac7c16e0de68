#include "skin/skinctrls.h"

#include <gtest/gtest.h>

#include "skin/internal/skarn_resources.h"
#include "skin/testing/skin_fixture.h"

// Named: the CI build compiles a program's test files as one, and its other files use the same short names.
namespace skinctrls_cases {

using namespace skin_test;

constexpr int kX = 10, kY = 10;

// Pixels that are text (dark) inside an area: the bounding box of what is darker than mid grey.
CRect DarkBounds(const CBitmap& pic, CRect area)
{
    CRect r;
    bool any = false;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            COLORREF c = pic.GetPixel(x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) >= 3 * 100) continue;
            if (!any) r = CRect(x, y, x + 1, y + 1);
            r.UnionRect(r, CRect(x, y, x + 1, y + 1));
            any = true;
        }
    return r;
}

class SkinCtrls : public SkinTest
{
  protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");
    }
    // A window of a template's kind bound to a skinned object, as a dialog's binding does.
    void Bind(CWnd& obj, const char* cls, const char* text, DWORD style, CRect rc, UINT id, DWORD exStyle = 0)
    {
        CWnd plain;
        ASSERT_TRUE(plain.CreateEx(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, rc, &parent, id));
        HWND h = plain.Detach();
        ASSERT_TRUE(obj.SubclassWindow(h));
    }
    CFont font;
};

// The done part covers width x (pos - lower) / span columns (span at least 1, kept to the client width), each part
// filled with its pattern phased to the control's origin.
TEST_F(SkinCtrls, ProgressBarDonePartAndPatterns)
{
    CBitmap done, rest;
    ASSERT_TRUE(done.Attach(SkarnResourcePack()->LoadBitmap(1002)));
    ASSERT_TRUE(rest.Attach(SkarnResourcePack()->LoadBitmap(1001)));
    struct Case
    {
        int lower, upper, pos, columns;
    };
    const Case cases[] = {
        {0, 200, 50, 25},
        {100, 300, 150, 25},
        {0, 100, 100, 100},
        {0, 100, 0, 0},
        {0, 100, 37, 37},
        {50, 50, 50, 0}, // upper <= lower: divides by 1
        {60, 20, 60, 0}, // an upper below the lower
        {0, 100, 500, 100},
        {0, 100, -40, 0},                          // positions outside the range
        {-2000000000, 2000000000, 1999999999, 99}, // no overflow on a wide range
    };
    CQVProgressCtrlEx p;
    ASSERT_TRUE(p.Create(WS_CHILD | WS_VISIBLE, CRect(kX, kY, kX + 100, kY + 16), &parent, 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower << ".." << c.upper << " at " << c.pos);
        p.SetRange32(c.lower, c.upper);
        p.SetPos(c.pos);
        auto pic = Grab(parent);
        int bad = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 100; ++x) {
                COLORREF want = x < c.columns ? done.GetPixel(x % 12, y % 8) : rest.GetPixel(x % 3, y % 8);
                bad += pic->GetPixel(kX + x, kY + y) != want;
            }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(pic->GetPixel(kX + 100, kY + 5), kParent);
    }
}

// An edit's one-pixel grey border with WS_EX_CLIENTEDGE or WS_BORDER, and no border at all without either.
TEST_F(SkinCtrls, EditBorderWithClientEdgeOrBorder)
{
    struct Case
    {
        DWORD style, exStyle;
        bool border;
    };
    const Case cases[] = {
        {0, WS_EX_CLIENTEDGE, true}, {WS_BORDER, WS_EX_CLIENTEDGE, true}, {WS_BORDER, 0, true}, {0, 0, false}};
    int id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " ex " << c.exStyle);
        CQVEditEx e;
        Bind(e, "Edit", "", c.style, CRect(kX, kY, kX + 100, kY + 24), UINT(id++), c.exStyle);
        auto pic = Grab(parent);
        COLORREF inside = pic->GetPixel(kX + 50, kY + 12);
        for (CPoint edge : {CPoint(0, 12), CPoint(99, 12), CPoint(50, 0), CPoint(50, 23)})
            EXPECT_EQ(pic->GetPixel(kX + edge.x, kY + edge.y), c.border ? RGB(100, 100, 100) : inside);
        EXPECT_EQ(pic->GetPixel(kX + 1, kY + 12), inside); // one pixel only
        e.DestroyWindow();
    }
}

// The closed box: a grey rectangle inside a one-pixel margin, the text at x 3, the drop button at the right;
// the hot drop button only while the mouse is inside the drop-button area.
TEST_F(SkinCtrls, ComboBoxClosedBoxAndHotDropButton)
{
    CBitmap strip;
    ASSERT_TRUE(strip.Attach(SkarnResourcePack()->LoadBitmap(12171)));
    CXPComboBox c;
    Bind(c, "ComboBox", "", CBS_DROPDOWNLIST, CRect(kX, kY, kX + 120, kY + 150), 40);
    c.SetFont(&font);
    c.AddString("Alpha");
    c.SetCurSel(0);
    CRect wr;
    c.GetWindowRect(&wr);
    int w = wr.Width(), h = wr.Height();
    ASSERT_GE(h, 18);
    CRect drop(w - 17, 1 + (h - 18) / 2, w - 1, h - 1);
    auto dropIs = [&](const CBitmap& pic, int image) {
        int bad = 0;
        for (int y = 0; y < std::min(16, drop.Height()); ++y)
            for (int x = 0; x < 16; ++x) {
                COLORREF want = strip.GetPixel(image * 16 + x, y);
                if (want == RGB(255, 255, 255)) continue; // the mask colour: the box shows through
                bad += pic.GetPixel(kX + drop.left + x, kY + drop.top + y) != want;
            }
        return bad == 0;
    };
    auto pic = Grab(parent);
    EXPECT_EQ(pic->GetPixel(kX, kY + h / 2), kParent);
    EXPECT_EQ(pic->GetPixel(kX + 1, kY + h / 2), RGB(125, 125, 125));
    EXPECT_EQ(pic->GetPixel(kX + w / 2, kY + 1), RGB(125, 125, 125));
    EXPECT_EQ(pic->GetPixel(kX + w / 2, kY + h - 2), RGB(125, 125, 125));
    EXPECT_EQ(pic->GetPixel(kX + 2, kY + 2), RGB(255, 255, 255));
    CRect text = DarkBounds(*pic, CRect(kX + 2, kY + 2, kX + drop.left, kY + h - 2));
    ASSERT_FALSE(text.IsRectEmpty());
    EXPECT_GE(text.left - kX, 3);
    EXPECT_LE(text.left - kX, 5);
    EXPECT_TRUE(dropIs(*pic, 0));
    ui_test::Mouse(c, WM_MOUSEMOVE, drop.left + 8, drop.top + 8);
    EXPECT_TRUE(dropIs(*Grab(parent), 1));
    ui_test::Mouse(c, WM_MOUSEMOVE, drop.left - 1, drop.top + 8);
    EXPECT_TRUE(dropIs(*Grab(parent), 0));
    ui_test::Mouse(c, WM_MOUSEMOVE, drop.left + 15, drop.top + 2); // the area's far corner
    EXPECT_TRUE(dropIs(*Grab(parent), 1));
    ui_test::Mouse(c, WM_MOUSEMOVE, drop.left + 16, drop.top + 2);
    EXPECT_TRUE(dropIs(*Grab(parent), 0));
}

// The group box: a one-pixel frame, the title strip from x 1 to the right edge - 1 starting at y 1 (whole
// copies of the 21-pixel strip), the text at (5, 4).
TEST_F(SkinCtrls, GroupBoxFrameStripAndText)
{
    CBitmap strip;
    ASSERT_TRUE(strip.Attach(SkarnResourcePack()->LoadBitmap(12172)));
    CGroupStatic g;
    Bind(g, "Button", "Group", BS_GROUPBOX, CRect(kX, kY, kX + 160, kY + 80), 50);
    g.SetFont(&font);
    auto pic = Grab(parent);
    const COLORREF frame = RGB(125, 125, 125);
    for (CPoint p : {CPoint(0, 0), CPoint(0, 50), CPoint(159, 50), CPoint(80, 0), CPoint(80, 79), CPoint(159, 79)})
        EXPECT_EQ(pic->GetPixel(kX + p.x, kY + p.y), frame) << p.x << "," << p.y;
    for (int y = 1; y <= 21; ++y) {
        EXPECT_EQ(pic->GetPixel(kX + 1, kY + y), strip.GetPixel(0, y - 1)) << y;
        EXPECT_EQ(pic->GetPixel(kX + 158, kY + y), strip.GetPixel(0, y - 1)) << y;
    }
    EXPECT_EQ(pic->GetPixel(kX + 80, kY + 22), kParent);
    EXPECT_EQ(g.GetTitleRect(), CRect(1, 1, 159, 17));
    CRect text = DarkBounds(*pic, CRect(kX + 1, kY + 1, kX + 159, kY + 22));
    ASSERT_FALSE(text.IsRectEmpty());
    EXPECT_GE(text.left - kX, 5);
    EXPECT_LE(text.left - kX, 7);
    EXPECT_GE(text.top - kY, 4);
    EXPECT_LE(text.top - kY, 8);
}

// The hot text is red under the mouse and normal again after the mouse leaves its rectangle or after a click;
// an empty window text shows the fallback text, and nothing without one.
TEST_F(SkinCtrls, HotTextUnderTheMouseAndItsFallback)
{
    CHotTxtctrl t;
    Bind(t, "Static", "Hot", 0, CRect(kX, kY, kX + 100, kY + 20), IDC_STATIC);
    t.SetFont(&font);
    CRect area(kX, kY, kX + 100, kY + 20);
    auto colourIs = [&](COLORREF c) {
        auto pic = Grab(parent);
        return CountOf(*pic, c, area) > 0 &&
               CountOf(*pic, c == RGB(0, 0, 0) ? RGB(255, 0, 0) : RGB(0, 0, 0), area) == 0;
    };
    EXPECT_TRUE(colourIs(RGB(0, 0, 0)));
    ui_test::Mouse(t, WM_MOUSEMOVE, 10, 10);
    EXPECT_TRUE(colourIs(RGB(255, 0, 0)));
    EXPECT_EQ(CWnd::GetCapture(), &t);
    ui_test::Mouse(t, WM_MOUSEMOVE, 20, 12); // inside: stays red
    EXPECT_TRUE(colourIs(RGB(255, 0, 0)));
    ui_test::Mouse(t, WM_MOUSEMOVE, 150, 10); // out of its rectangle
    EXPECT_TRUE(colourIs(RGB(0, 0, 0)));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    ui_test::Mouse(t, WM_MOUSEMOVE, 10, 10);
    EXPECT_TRUE(colourIs(RGB(255, 0, 0)));
    ui_test::Mouse(t, WM_LBUTTONDOWN, 10, 10);
    ui_test::Mouse(t, WM_LBUTTONUP, 10, 10);
    EXPECT_TRUE(colourIs(RGB(0, 0, 0)));

    t.SetWindowText("");
    EXPECT_EQ(CountOf(*Grab(parent), RGB(0, 0, 0), area), 0); // nothing at all
    t.OnSetText(0, reinterpret_cast<LPARAM>("Fallback"));
    CRect fallback = BoundsOf(*Grab(parent), RGB(0, 0, 0), area);
    EXPECT_FALSE(fallback.IsRectEmpty());
    t.SetWindowText("W");
    CRect own = BoundsOf(*Grab(parent), RGB(0, 0, 0), area);
    EXPECT_LT(own.Width(), fallback.Width()); // the window text wins over the fallback
}

} // namespace skinctrls_cases
