// The rectangle tracker (drawing, hit test, cursors, tracking from a press until the button comes up) and the
// frame's idle command update reaching the controls of a dialog below it.
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/doc.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/tracker.h"

namespace tracker_test {

// A window that tracks on a left press: the tracker's rectangle when the press is on it, else a rubber band.
class CTrackingWnd : public CWnd
{
  public:
    // Set in SetUp to the rectangle (50, 40, 150, 100) with a solid line, a hatched inside and
    // handles outside the outline.
    CRectTracker tracker;
    BOOL allowInvert = TRUE;
    // -1 is neither TRUE nor FALSE, so a test can tell whether a press reached OnLButtonDown at
    // all; Drag sets it back to -1 before each press.
    BOOL result = -1;
    void OnLButtonDown(UINT, CPoint p)
    {
        // A press off the tracker starts a rubber band, which replaces m_rect with a rectangle
        // growing from the press point; a press on a handle or the middle moves or resizes the
        // rectangle. Both run their own event loop, so this call returns only when the button
        // comes up or the tracking is given up.
        result = tracker.HitTest(p) == CRectTracker::hitNothing ? tracker.TrackRubberBand(this, p, allowInvert)
                                                                : tracker.Track(this, p, allowInvert);
    }
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message)
    {
        // The tracker answers FALSE off its parts or outside the client area, and then the
        // window's default cursor handling runs.
        return tracker.SetCursor(this, hit) ? TRUE : CWnd::OnSetCursor(wnd, hit, message);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTrackingWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

class Tracker : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        // The host window is 300 by 200 at the origin, so client and screen offsets stay small and
        // every point in the cases lies inside it.
        ASSERT_TRUE(wnd.CreateEx(0, "TrackerHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        wnd.tracker = CRectTracker(CRect(50, 40, 150, 100),
                                   CRectTracker::solidLine | CRectTracker::resizeOutside | CRectTracker::hatchInside);
    }
    void TearDown() override
    {
        wnd.DestroyWindow();
        ui_test::ProcessEvents();
    }
    // A press at from, the mouse moved to each point of path with the button held, released at its last point.
    BOOL Drag(CPoint from, std::vector<CPoint> path)
    {
        // The moves and the release are queued before the press: the press starts the tracker's
        // own loop, which takes them from the queue, and the press returns only when that loop
        // ends. path must not be empty, since its last point is the release point.
        for (const CPoint& p : path)
            ui_test::QueueMouse(wnd.m_hWnd, WM_MOUSEMOVE, p.x, p.y, MK_LBUTTON);
        // The release carries no button flags, since the left button is up by then.
        ui_test::QueueMouse(wnd.m_hWnd, WM_LBUTTONUP, path.back().x, path.back().y);
        wnd.result = -1;
        ui_test::Mouse(wnd.m_hWnd, WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
        return wnd.result;
    }
    CTrackingWnd wnd;
};

TEST_F(Tracker, HitTestAndCursorOfEachPart)
{
    // Handles of 7 pixels outside the outline; the edge handles centred on their edge.
    struct Case
    {
        CPoint at;
        int hit;
        LPCTSTR cursor;
    };
    // Worked numbers: the outline spans x 50..150 and y 40..100, and 7-pixel handles lie outside
    // it, at x 43..50 or 150..157 and y 33..40 or 100..107. The edge handles start at x = 50 +
    // (100 - 7) / 2 = 96 and y = 40 + (60 - 7) / 2 = 66. So (150, 50) is just past the right edge,
    // and its y lies in neither a corner handle nor the right handle (66..73).
    const Case cases[] = {
        {{45, 35}, CRectTracker::hitTopLeft, IDC_SIZENWSE},
        {{152, 35}, CRectTracker::hitTopRight, IDC_SIZENESW},
        {{155, 105}, CRectTracker::hitBottomRight, IDC_SIZENWSE},
        {{44, 101}, CRectTracker::hitBottomLeft, IDC_SIZENESW},
        {{100, 34}, CRectTracker::hitTop, IDC_SIZENS},
        {{151, 70}, CRectTracker::hitRight, IDC_SIZEWE},
        {{97, 106}, CRectTracker::hitBottom, IDC_SIZENS},
        {{43, 70}, CRectTracker::hitLeft, IDC_SIZEWE},
        {{60, 50}, CRectTracker::hitMiddle, IDC_SIZEALL},
        {{149, 99}, CRectTracker::hitMiddle, IDC_SIZEALL},
        {{150, 50}, CRectTracker::hitNothing, nullptr}, // just past the right edge, between the handles
        {{10, 10}, CRectTracker::hitNothing, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wnd.tracker.HitTest(c.at), c.hit) << c.at.x << "," << c.at.y;
        CPoint screen = c.at;
        wnd.ClientToScreen(&screen);
        // SetCursor reads the real cursor position and not a passed point, so the cursor is moved
        // to the case's point in screen coordinates first.
        ui_test::SetCursorPos(screen.x, screen.y);
        EXPECT_EQ(wnd.tracker.SetCursor(&wnd, HTCLIENT), c.cursor != nullptr) << c.at.x << "," << c.at.y;
        if (c.cursor) {
            EXPECT_EQ(ui_test::CurrentCursor(), ::LoadCursor(nullptr, c.cursor)) << c.at.x << "," << c.at.y;
        }
    }
    ui_test::ClearCursorPos();
    // Any hit-test code other than HTCLIENT returns FALSE before the cursor position is read.
    EXPECT_FALSE(wnd.tracker.SetCursor(&wnd, HTCAPTION)) << "only the client area";
    CRect whole;
    wnd.tracker.GetTrueRect(&whole);
    // The outline inflated by the 7-pixel handle size on every side, because the handles lie
    // outside.
    EXPECT_EQ(whole, CRect(43, 33, 157, 107));
    // Zero width makes the rectangle empty, so the hit test returns hitNothing before it looks at
    // any handle.
    CRectTracker empty(CRect(5, 5, 5, 20), CRectTracker::resizeOutside);
    EXPECT_EQ(empty.HitTest(CPoint(5, 10)), CRectTracker::hitNothing) << "an empty tracker has no parts";
}

TEST_F(Tracker, DrawsOutlineHatchingAndHandles)
{
    CBitmap picture;
    ASSERT_TRUE(picture.CreateBitmap(300, 200));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap* old = dc.SelectObject(&picture);
    dc.FillSolidRect(0, 0, 300, 200, RGB(255, 255, 255));
    wnd.tracker.Draw(&dc);
    dc.SelectObject(old);
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    // Each handle is a filled 7 by 7 square, 49 pixels.
    EXPECT_EQ(ui_test::CountPixels(picture, CRect(43, 33, 50, 40), black), 49) << "top-left handle";
    EXPECT_EQ(ui_test::CountPixels(picture, CRect(150, 100, 157, 107), black), 49) << "bottom-right handle";
    EXPECT_EQ(ui_test::CountPixels(picture, CRect(50, 40, 150, 41), black), 100) << "solid top edge";
    // Inside the outline, the pixels whose x + y is a multiple of 8 are the hatching; the others stay as they were.
    int hatched = 0;
    // The count covers only pixels strictly inside the outline, from x 51..148 and y 41..98, so
    // outline pixels are left out; all the handles lie outside the outline.
    for (int y = 41; y < 99; ++y)
        for (int x = 51; x < 149; ++x)
            hatched += (x + y) % 8 == 0;
    EXPECT_EQ(ui_test::CountPixels(picture, CRect(51, 41, 149, 99), black), hatched);
    // 60 + 44 = 104 = 13 × 8, while 61 + 44 = 105 is not a multiple of 8.
    EXPECT_EQ(picture.GetPixel(60, 44), black) << "(x + y) divisible by 8";
    EXPECT_EQ(picture.GetPixel(61, 44), white);

    // With only a dotted line, the tracker draws no hatching and no handles.
    CRectTracker dotted(CRect(10, 10, 40, 20), CRectTracker::dottedLine);
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    old = dc.SelectObject(&picture);
    dc.FillSolidRect(0, 0, 300, 200, white);
    dotted.Draw(&dc);
    dc.SelectObject(old);
    const int onTop = ui_test::CountPixels(picture, CRect(10, 10, 40, 11), black);
    EXPECT_GT(onTop, 0);
    EXPECT_LT(onTop, 30) << "a dotted line leaves gaps";
    // Every black pixel lies within the outline's own rectangle.
    EXPECT_EQ(ui_test::CountPixels(picture, CRect(0, 0, 300, 200), black),
              ui_test::CountPixels(picture, CRect(10, 10, 40, 20), black))
        << "no handles without a resize style";
}

TEST_F(Tracker, TracksMovesResizesAndRubberBands)
{
    struct Case
    {
        const char* name;
        CPoint from;
        std::vector<CPoint> path;
        BOOL allowInvert;
        BOOL result;
        CRect after;
    };
    const CRect start(50, 40, 150, 100);
    // Traces: the middle moved from (100, 70) to (120, 90) shifts all edges by 20 and 20. With the
    // left handle dragged to x 200, the left edge would be 46 + 154 = 204; without allowInvert it
    // stops at 150 - 4 = 146, the least width short of the right edge, and with allowInvert it is
    // normalised to 150..204. "Rubber band without area" returns FALSE because the result has zero
    // height.
    const Case cases[] = {
        {"moved by its middle", {100, 70}, {{105, 72}, {120, 90}}, FALSE, TRUE, {70, 60, 170, 120}},
        {"bottom-right handle", {153, 103}, {{183, 93}}, FALSE, TRUE, {50, 40, 180, 90}},
        {"left handle keeps its height", {46, 70}, {{26, 10}}, FALSE, TRUE, {30, 40, 150, 100}},
        {"left handle past the right edge stops short", {46, 70}, {{200, 70}}, FALSE, TRUE, {146, 40, 150, 100}},
        {"left handle past the right edge turns over", {46, 70}, {{200, 70}}, TRUE, TRUE, {150, 40, 204, 100}},
        {"a press without a move", {100, 70}, {{100, 70}}, FALSE, FALSE, start},
        {"rubber band", {10, 10}, {{30, 20}, {40, 30}}, TRUE, TRUE, {10, 10, 40, 30}},
        {"rubber band drawn up and left", {40, 30}, {{10, 12}}, TRUE, TRUE, {10, 12, 40, 30}},
        {"rubber band without area", {10, 10}, {{40, 10}}, TRUE, FALSE, start},
    };
    for (const Case& c : cases) {
        wnd.tracker.m_rect = start;
        wnd.allowInvert = c.allowInvert;
        EXPECT_EQ(Drag(c.from, c.path), c.result) << c.name;
        // m_rect is checked only on success: a rubber band without area returns FALSE yet keeps
        // its empty rectangle instead of start.
        if (c.result) {
            EXPECT_EQ(wnd.tracker.m_rect, c.after) << c.name;
        }
        // The tracker releases the capture after each case, whatever the result.
        EXPECT_EQ(::GetCapture(), nullptr) << c.name << ": the mouse is let go";
    }
}

TEST_F(Tracker, RightButtonGivesTheRectangleBack)
{
    // The move changes the rectangle to (80, 60, 180, 120) while tracking; the right press ends
    // tracking with FALSE, and the saved rectangle is put back.
    ui_test::QueueMouse(wnd.m_hWnd, WM_MOUSEMOVE, 130, 90, MK_LBUTTON);
    ui_test::QueueMouse(wnd.m_hWnd, WM_RBUTTONDOWN, 130, 90, MK_LBUTTON);
    ui_test::Mouse(wnd.m_hWnd, WM_LBUTTONDOWN, 100, 70, MK_LBUTTON);
    EXPECT_EQ(wnd.result, FALSE);
    EXPECT_EQ(wnd.tracker.m_rect, CRect(50, 40, 150, 100));
    EXPECT_EQ(::GetCapture(), nullptr);
}

// A panel two levels below a child frame whose control 1067 is enabled by its update handler; 1068 has none.
constexpr UINT kUpdated = 1067, kUnhandled = 1068, kCommandOnly = 1069;
class CPanel : public CWnd
{
  public:
    bool allow = false;
    CStatic updated, unhandled, commandOnly;
    void OnCommandOnly() {}
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM)
    {
        // With FALSE as the last argument, a control without an update handler keeps its enabled
        // state instead of being disabled.
        UpdateDialogControls(this, this, FALSE);
        return 0;
    }
    void OnUpdateControl(CCmdUI* ui) { ui->Enable(allow); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPanel, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_UPDATE_COMMAND_UI(kUpdated, OnUpdateControl)
ON_COMMAND(kCommandOnly, OnCommandOnly)
END_MESSAGE_MAP()

class CPanelFrame : public CFrameWnd
{
  public:
    CWnd middle;
    CPanel panel;
    BOOL OnCreateClient(CCreateContext*) override
    {
        // The && chain stops at the first window that fails, so creation fails as a whole. The
        // panel is the child of middle and not of the frame, which puts its controls two levels
        // down.
        return middle.CreateEx(0, "Middle", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), this, 0) &&
               panel.CreateEx(0, "Panel", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &middle, 0) &&
               panel.updated.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &panel, kUpdated) &&
               panel.unhandled.Create("", WS_CHILD | WS_VISIBLE, CRect(30, 0, 50, 20), &panel, kUnhandled) &&
               panel.commandOnly.Create("", WS_CHILD | WS_VISIBLE | WS_DISABLED, CRect(60, 0, 80, 20), &panel,
                                        kCommandOnly);
    }
};

TEST_F(Tracker, IdleCommandUpdateReachesADialogBelowAChildFrame)
{
    auto* frame = new CPanelFrame;
    ASSERT_TRUE(frame->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &wnd, 0));
    // The panel handles the idle update itself by updating its own controls, so this checks that
    // the frame's update reaches it through middle.
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->panel.updated.IsWindowEnabled());
    EXPECT_TRUE(frame->panel.unhandled.IsWindowEnabled());
    EXPECT_FALSE(frame->panel.commandOnly.IsWindowEnabled()) << "a command handler alone changes nothing";
    frame->panel.allow = true;
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->panel.updated.IsWindowEnabled());
    frame->DestroyWindow(); // deletes the frame
}

} // namespace tracker_test
