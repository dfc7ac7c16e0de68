// The framed dialog under the mouse and its caption buttons: border drags on the virtual clock, moving by the inner
// area, the sizing cursors, capture, forwarded timers, and the three caption buttons with their clicks.
#include <gtest/gtest.h>

#include "skin/qvdialogex.h"
#include "skin/testing/frame_fixture.h"

namespace {

using namespace skin_test;
using namespace qvframe;

class CRecordingDlg : public CQVDialogEx
{
  public:
    int closes = 0;
    void OnClose() { ++closes; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRecordingDlg, CQVDialogEx)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CRect WindowRect(CWnd& w)
{
    CRect r;
    w.GetWindowRect(&r);
    return r;
}

// A child's rectangle in its parent's client coordinates.
CRect ChildRect(CWnd& child, CWnd& parentWnd)
{
    CRect r = WindowRect(child);
    parentWnd.ScreenToClient(&r);
    return r;
}

HCURSOR Shape(LPCTSTR id)
{
    return LoadCursor(nullptr, id);
}

class FrameInput : public SkinTest
{
  protected:
    // A top-level framed dialog at (x, y) with a client area of cx x cy, painted once (the hit test uses the
    // painted client rectangle).
    void Open(CQVDialogEx& dlg, int x, int y, int cx, int cy)
    {
        ApplyFrame(dlg, FrameSetA());
        ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0), nullptr));
        dlg.MoveWindow(x, y, cx, cy, TRUE);
        Grab(dlg.m_hWnd);
    }
    // The cursor at a client point of the dialog and a mouse message there.
    void MouseAt(CQVDialogEx& dlg, UINT msg, int x, int y)
    {
        POINT p = ScreenPoint(dlg, x, y);
        ui_test::SetCursorPos(p.x, p.y);
        ui_test::Mouse(dlg.m_hWnd, msg, x, y, msg == WM_LBUTTONUP || !dragging ? 0 : MK_LBUTTON);
        if (msg == WM_LBUTTONDOWN) dragging = true;
        if (msg == WM_LBUTTONUP) dragging = false;
    }
    // The mouse held down moves the cursor by (dx, dy) from where the drag started, after ms milliseconds.
    void DragTo(CQVDialogEx& dlg, POINT screen, uint32_t ms)
    {
        clock.Advance(ms);
        ui_test::SetCursorPos(screen.x, screen.y);
        POINT c = screen;
        dlg.ScreenToClient(&c);
        ui_test::Mouse(dlg.m_hWnd, WM_MOUSEMOVE, c.x, c.y, MK_LBUTTON);
    }
    bool dragging = false;
};

// A border drag resizes in steps at least 100 ms apart (more than 100 ms), keeps the new size as the start of the
// next step, and stops while the new size would not exceed the minimum; button-up ends the drag.
TEST_F(FrameInput, BorderDragResizesInStepsDownToTheMinimum)
{
    CQVDialogEx dlg;
    dlg.EnableSizeBtn(TRUE);
    dlg.SetMinWindowSize(400, 300);
    Open(dlg, 100, 100, 500, 400);
    MouseAt(dlg, WM_MOUSEMOVE, 498, 398);
    MouseAt(dlg, WM_LBUTTONDOWN, 498, 398);
    POINT start = ScreenPoint(dlg, 498, 398);

    DragTo(dlg, {start.x + 30, start.y + 20}, 0);
    EXPECT_EQ(WindowRect(dlg), CRect(100, 100, 600, 500)) << "a step right after the button went down";
    DragTo(dlg, {start.x + 30, start.y + 20}, 100);
    EXPECT_EQ(WindowRect(dlg), CRect(100, 100, 600, 500)) << "exactly 100 ms later";
    DragTo(dlg, {start.x + 30, start.y + 20}, 1);
    EXPECT_EQ(WindowRect(dlg), CRect(100, 100, 630, 520));

    // The next step counts from the new size and cursor position: 129 to the left leaves 401 > 400.
    DragTo(dlg, {start.x + 30 - 130, start.y + 20}, 101);
    EXPECT_EQ(WindowRect(dlg), CRect(100, 100, 630, 520)) << "width 400 is not above the minimum";
    DragTo(dlg, {start.x + 30 - 129, start.y + 20}, 101);
    EXPECT_EQ(WindowRect(dlg), CRect(100, 100, 501, 520));
    DragTo(dlg, {start.x + 30 - 129, start.y + 20 - 120}, 101);
    EXPECT_EQ(WindowRect(dlg), CRect(100, 100, 501, 520)) << "height 300 is not above the minimum";

    MouseAt(dlg, WM_LBUTTONUP, 400, 419);
    DragTo(dlg, {start.x + 100, start.y + 100}, 500);
    EXPECT_EQ(WindowRect(dlg), CRect(100, 100, 501, 520)) << "moves after button-up";
    dlg.DestroyWindow();
}

// The other border regions move their own edges (a table of the top-left, top, left and bottom-left regions).
TEST_F(FrameInput, EachBorderRegionMovesItsEdges)
{
    struct Case
    {
        int x, y; // client point of the button-down
        CRect after;
    };
    // Window (100, 100)-(600, 500); the cursor goes 20 right and 10 down.
    const Case cases[] = {
        {1, 1, CRect(120, 110, 600, 500)},     {250, 1, CRect(100, 110, 600, 500)},
        {498, 1, CRect(100, 110, 620, 500)},   {1, 200, CRect(120, 100, 600, 500)},
        {498, 200, CRect(100, 100, 620, 500)}, {1, 398, CRect(120, 100, 600, 510)},
        {250, 398, CRect(100, 100, 600, 510)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        CQVDialogEx dlg;
        dlg.EnableSizeBtn(TRUE);
        Open(dlg, 100, 100, 500, 400);
        MouseAt(dlg, WM_LBUTTONDOWN, c.x, c.y);
        POINT s = ScreenPoint(dlg, c.x, c.y);
        DragTo(dlg, {s.x + 20, s.y + 10}, 101);
        EXPECT_EQ(WindowRect(dlg), c.after);
        MouseAt(dlg, WM_LBUTTONUP, 250, 200);
        dlg.DestroyWindow();
    }
}

// A drag of the inner area moves the window so that it keeps the grab offset, also at the minimum size.
TEST_F(FrameInput, InnerDragMovesAtTheGrabOffset)
{
    CQVDialogEx dlg;
    dlg.EnableSizeBtn(TRUE);
    dlg.SetMinWindowSize(400, 300);
    Open(dlg, 100, 100, 400, 300);
    MouseAt(dlg, WM_LBUTTONDOWN, 200, 150);
    DragTo(dlg, {350, 230}, 101);
    EXPECT_EQ(WindowRect(dlg), CRect(150, 80, 550, 380));
    DragTo(dlg, {310, 260}, 101);
    EXPECT_EQ(WindowRect(dlg), CRect(110, 110, 510, 410));
    MouseAt(dlg, WM_LBUTTONUP, 200, 150);

    // Not movable: the inner area does not move it.
    dlg.EnableMoveWnd(FALSE);
    dlg.EnableSizeBtn(FALSE);
    MouseAt(dlg, WM_LBUTTONDOWN, 200, 150);
    DragTo(dlg, {100, 100}, 101);
    EXPECT_EQ(WindowRect(dlg), CRect(110, 110, 510, 410));
    MouseAt(dlg, WM_LBUTTONUP, 200, 150);
    dlg.DestroyWindow();
}

// Sizing off: the border shows no sizing cursor and a border drag changes nothing.
TEST_F(FrameInput, WithoutSizingTheBorderIsInert)
{
    CQVDialogEx dlg;
    Open(dlg, 100, 100, 500, 400);
    MouseAt(dlg, WM_MOUSEMOVE, 498, 398);
    MouseAt(dlg, WM_MOUSEMOVE, 498, 398);
    for (LPCTSTR s : {IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZEWE})
        EXPECT_NE(ui_test::CurrentCursor(), Shape(s));
    MouseAt(dlg, WM_LBUTTONDOWN, 498, 398);
    POINT s = ScreenPoint(dlg, 498, 398);
    DragTo(dlg, {s.x + 40, s.y + 40}, 200);
    EXPECT_EQ(WindowRect(dlg), CRect(100, 100, 600, 500));
    MouseAt(dlg, WM_LBUTTONUP, 498, 398);
    dlg.DestroyWindow();
}

// The cursor of each region (the shape follows the region of the move before), the wait cursor while disabled,
// and the capture taken and released on successive moves in the border, released in the inner area.
TEST_F(FrameInput, CursorsAndCaptureOfTheRegions)
{
    CQVDialogEx dlg;
    dlg.EnableSizeBtn(TRUE);
    Open(dlg, 100, 100, 500, 400);
    struct Case
    {
        int x, y;
        LPCTSTR shape;
    };
    const Case cases[] = {{0, 0, IDC_SIZENWSE},   {250, 2, IDC_SIZENS},   {499, 0, IDC_SIZENESW},
                          {0, 200, IDC_SIZEWE},   {250, 200, IDC_ARROW},  {499, 200, IDC_SIZEWE},
                          {3, 399, IDC_SIZENESW}, {250, 396, IDC_SIZENS}, {496, 396, IDC_SIZENWSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        MouseAt(dlg, WM_MOUSEMOVE, c.x, c.y);
        bool border = c.shape != IDC_ARROW;
        EXPECT_EQ(::GetCapture() == dlg.m_hWnd, border);
        MouseAt(dlg, WM_MOUSEMOVE, c.x, c.y);
        EXPECT_EQ(ui_test::CurrentCursor(), Shape(c.shape));
        EXPECT_EQ(::GetCapture(), nullptr) << "the second move in a region gives the capture back";
        if (border) {
            MouseAt(dlg, WM_MOUSEMOVE, c.x, c.y);
            EXPECT_EQ(::GetCapture(), dlg.m_hWnd);
            MouseAt(dlg, WM_MOUSEMOVE, 250, 200);
            EXPECT_EQ(::GetCapture(), nullptr) << "the inner area releases it";
        }
    }
    dlg.EnableWindow(FALSE);
    dlg.SendMessage(WM_SETCURSOR, WPARAM(dlg.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(ui_test::CurrentCursor(), Shape(IDC_WAIT));
    dlg.DestroyWindow();
}

// A forwarded timer 5 moves the window to the cursor minus the drag start point; ids 10 and above do nothing of
// their own.
TEST_F(FrameInput, ForwardedTimers)
{
    CQVDialogEx dlg;
    Open(dlg, 100, 100, 500, 400);
    MouseAt(dlg, WM_LBUTTONDOWN, 30, 20); // drag start point: screen (130, 120)
    MouseAt(dlg, WM_LBUTTONUP, 30, 20);
    ui_test::SetCursorPos(400, 300);
    for (UINT_PTR id : {10u, 11u, 100u, 102u, 123u}) {
        dlg.SendMessage(WM_TIMER, id);
        EXPECT_EQ(WindowRect(dlg), CRect(100, 100, 600, 500)) << id;
    }
    dlg.SendMessage(WM_TIMER, 5);
    EXPECT_EQ(WindowRect(dlg), CRect(270, 180, 770, 580));
    dlg.DestroyWindow();
}

// The timer steps as the table defines them, with hand-worked numbers: window and start rectangle
// (100, 100)-(700, 700), start point (10, 10); the limits are 170 pixels from the left or right edge and 400 from
// the top or bottom edge, exact equalities move nothing.
TEST(FrameTimerSteps, Table)
{
    const CRect W(100, 100, 700, 700);
    const POINT O{10, 10};
    struct Case
    {
        int id;
        POINT p;
        bool move;
        CRect to;
        POINT origin;
    };
    const Case cases[] = {
        {5, {300, 200}, true, CRect(290, 190, 890, 790), {10, 10}},
        {1, {200, 200}, true, CRect(190, 190, 700, 700), {10, 10}},
        {1, {600, 200}, true, CRect(100, 190, 700, 700), {10, 10}},
        {1, {200, 600}, true, CRect(190, 100, 700, 700), {10, 10}},
        {1, {600, 600}, false, CRect(), {10, 10}},
        {2, {300, 200}, true, CRect(100, 190, 700, 700), {10, 10}},
        {2, {300, 300}, false, CRect(), {10, 10}},
        {3, {400, 200}, true, CRect(100, 190, 990, 700), {300, 10}},
        {3, {200, 200}, true, CRect(100, 190, 270, 700), {170, 10}},
        {3, {400, 600}, true, CRect(100, 100, 990, 700), {300, 10}},
        {4, {200, 600}, true, CRect(190, 100, 700, 700), {10, 10}},
        {4, {530, 600}, false, CRect(), {10, 10}},
        {6, {400, 300}, true, CRect(100, 100, 990, 700), {300, 10}},
        {6, {270, 300}, false, CRect(), {10, 10}},
        {7, {200, 600}, true, CRect(190, 100, 700, 1190), {10, 500}},
        {7, {200, 300}, true, CRect(190, 100, 700, 700), {10, 10}},
        {7, {600, 600}, true, CRect(100, 100, 700, 1190), {0, 500}},
        {8, {300, 600}, true, CRect(100, 100, 700, 1190), {10, 500}},
        {8, {300, 500}, false, CRect(), {10, 10}},
        {9, {400, 600}, true, CRect(100, 100, 990, 1190), {300, 500}},
        {9, {200, 600}, true, CRect(100, 100, 270, 1190), {170, 500}},
        {9, {400, 300}, true, CRect(100, 100, 990, 500), {300, 400}},
        {9, {200, 300}, false, CRect(), {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " at " << c.p.x << "," << c.p.y);
        TimerStep t = TimerStepOf(c.id, W, c.p, W, O);
        EXPECT_EQ(t.move, c.move);
        if (c.move) {
            EXPECT_EQ(t.to, c.to);
        }
        EXPECT_EQ(t.origin.x, c.origin.x);
        EXPECT_EQ(t.origin.y, c.origin.y);
    }
}

bool SamePicture(HBITMAP a, HBITMAP b)
{
    return a && b && a->cx == b->cx && a->cy == b->cy && a->bits == b->bits;
}

// The caption buttons: where OnInitDialog makes them (from W - 21) and where the first paint puts them (from
// W - 25), for every combination, with the library's pictures.
TEST_F(FrameInput, CaptionButtonsPlacesAndPictures)
{
    for (int mask = 0; mask < 8; ++mask) {
        const bool cls = mask & 1, size = mask & 2, min = mask & 4;
        SCOPED_TRACE(::testing::Message() << "close " << cls << " max " << size << " min " << min);
        CQVDialogEx dlg;
        dlg.EnableClsBtn(cls);
        dlg.EnableSizeBtn(size);
        dlg.EnableMinBtn(min);
        ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0), nullptr));
        CRect client;
        dlg.GetClientRect(&client);
        struct Btn
        {
            bool on;
            CSkinBtn* b;
            UINT normal;
        };
        const Btn btns[] = {
            {cls, &dlg.GetCloseButton(), 12148}, {size, &dlg.GetMaxButton(), 12166}, {min, &dlg.GetMinButton(), 12169}};
        int x = client.Width() - 21;
        for (const Btn& b : btns) {
            EXPECT_EQ(b.b->m_hWnd != nullptr, b.on);
            if (!b.on) continue;
            EXPECT_EQ(ChildRect(*b.b, dlg), CRect(x, 5, x + 16, 21));
            CBitmap want;
            ASSERT_TRUE(want.LoadBitmap(b.normal));
            EXPECT_TRUE(SamePicture(b.b->GetPaintImage()->GetBitmap(), want.GetSafeHandle()));
            x -= 20;
        }
        dlg.MoveWindow(50, 50, 300 + mask, 200, TRUE);
        Grab(dlg.m_hWnd);
        x = 300 + mask - 25;
        for (const Btn& b : btns) {
            if (!b.on) continue;
            EXPECT_EQ(ChildRect(*b.b, dlg), CRect(x, 5, x + 16, 21));
            x -= 20;
        }
        dlg.DestroyWindow();
    }
}

// Their clicks: close sends WM_CLOSE, maximise and restore alternate, minimise minimises.
TEST_F(FrameInput, CaptionButtonClicks)
{
    CRecordingDlg dlg;
    dlg.EnableSizeBtn(TRUE);
    dlg.EnableMinBtn(TRUE);
    Open(dlg, 100, 100, 500, 400);
    auto click = [](CWnd& b) {
        ui_test::Mouse(b.m_hWnd, WM_LBUTTONDOWN, 8, 8, MK_LBUTTON);
        ui_test::Mouse(b.m_hWnd, WM_LBUTTONUP, 8, 8);
    };
    click(dlg.GetCloseButton());
    EXPECT_EQ(dlg.closes, 1);
    EXPECT_TRUE(IsWindow(dlg.m_hWnd));
    click(dlg.GetMaxButton());
    EXPECT_TRUE(dlg.IsZoomed());
    click(dlg.GetMaxButton());
    EXPECT_FALSE(dlg.IsZoomed());
    click(dlg.GetMinButton());
    EXPECT_TRUE(dlg.IsIconic());
    dlg.DestroyWindow();
}

// ReDrawCrl draws the buttons' normal pictures after a size change, at their places in the window, and nothing on
// a second call at the same size. The size is remembered for the whole process: the sizes here are this test's own.
TEST_F(FrameInput, ReDrawCrlDrawsOncePerSize)
{
    CQVDialogEx dlg;
    dlg.EnableSizeBtn(TRUE);
    dlg.EnableMinBtn(TRUE);
    Open(dlg, 100, 100, 517, 333);
    CBitmap closePic;
    ASSERT_TRUE(closePic.LoadBitmap(12148));
    // A pixel of the close picture that is not the key colour.
    POINT px{-1, -1};
    for (int y = 0; y < 16 && px.x < 0; ++y)
        for (int x = 0; x < 16; ++x)
            if (closePic.GetPixel(x, y) != kKey) {
                px = {x, y};
                break;
            }
    ASSERT_GE(px.x, 0);
    CRect at = dlg.GetCloseButton().GetRectInParent();
    constexpr COLORREF kFill = RGB(1, 2, 3);
    auto draw = [&] {
        CBitmap pic;
        pic.Attach(Solid(600, 400, kFill));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&pic);
        dlg.ReDrawCrl(&dc);
        dc.SelectObject(old);
        return std::make_pair(pic.GetPixel(at.left + px.x, at.top + px.y), CountOf(pic, kFill, CRect(0, 0, 600, 400)));
    };
    dlg.MoveWindow(100, 100, 519, 335, TRUE);
    Grab(dlg.m_hWnd);
    at = dlg.GetCloseButton().GetRectInParent();
    auto first = draw();
    EXPECT_EQ(first.first, closePic.GetPixel(px.x, px.y));
    EXPECT_LT(first.second, 600 * 400);
    auto second = draw();
    EXPECT_EQ(second.second, 600 * 400) << "the second call at the same size draws nothing";
    dlg.DestroyWindow();
}

// Minimised, the paint draws the caption icon in the middle of the client area instead of the frame.
TEST_F(FrameInput, MinimisedPaintShowsTheIconOnly)
{
    CBitmap a;
    a.Attach(Solid(32, 32, RGB(200, 0, 0)));
    HICON icon = CreateIconFromBitmap(a, CLR_INVALID);
    CQVDialogEx dlg;
    dlg.SetIconText(icon, "", RGB(255, 255, 255));
    Open(dlg, 100, 100, 301, 201);
    dlg.ShowWindow(SW_SHOWMINIMIZED);
    ASSERT_TRUE(dlg.IsIconic());
    CRect rc;
    dlg.GetClientRect(&rc);
    if (rc.Width() < 40 || rc.Height() < 40) GTEST_SKIP() << "a minimised window has no client area to paint here";
    auto pic = Grab(dlg.m_hWnd);
    const int x = (rc.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
              y = (rc.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    EXPECT_EQ(pic->GetPixel(x + 1, y + 1), RGB(200, 0, 0));
    EXPECT_NE(pic->GetPixel(rc.Width() / 2, 1), FrameSetA().colour[qvframe::TM]) << "no frame while minimised";
    dlg.DestroyWindow();
    DestroyIcon(icon);
}

// SetIconText before initialisation also gives the window its icons; after it only the painted icon changes.
TEST_F(FrameInput, IconBeforeAndAfterInitialisation)
{
    CBitmap a, b;
    a.Attach(Solid(16, 16, RGB(200, 0, 0)));
    b.Attach(Solid(16, 16, RGB(0, 0, 200)));
    HICON first = CreateIconFromBitmap(a, CLR_INVALID), second = CreateIconFromBitmap(b, CLR_INVALID);
    CQVDialogEx dlg;
    EXPECT_EQ(dlg.SetIconText(first, "title", RGB(255, 255, 255)), first);
    ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0), nullptr));
    EXPECT_EQ(dlg.GetIcon(TRUE), first);
    EXPECT_EQ(dlg.GetIcon(FALSE), first);
    dlg.MoveWindow(100, 100, 300, 200, TRUE);
    dlg.SetIconText(second, nullptr, RGB(255, 255, 255));
    EXPECT_EQ(dlg.GetIcon(TRUE), first);
    EXPECT_EQ(dlg.GetCaptionIcon(), second);
    auto pic = Grab(dlg.m_hWnd);
    EXPECT_EQ(pic->GetPixel(10, 10), RGB(0, 0, 200));
    // The caption lost its system title bar: the client area is the whole window.
    EXPECT_FALSE(dlg.GetStyle() & WS_CAPTION);
    EXPECT_EQ(WindowRect(dlg).Size(), CSize(300, 200));
    dlg.DestroyWindow();
    DestroyIcon(first);
    DestroyIcon(second);
}

} // namespace
