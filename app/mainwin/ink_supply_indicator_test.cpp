#include "app/controls/readable_text.h"
#include "app/core/testing/app_fixture.h"
#include "app/mainwin/ink_supply_indicator.h"
#include "platform/kernel/clock.h"
#include "platform/ui/readable.h"
#include "platform/ui/testing/uitest.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// The main window: keeps the alarms posted to it and counts its paints.
class CAlarmWnd : public CWnd
{
  public:
    LRESULT OnAlarm(WPARAM w, LPARAM l)
    {
        alarms.emplace_back(w, l);
        return 0;
    }
    void OnPaint()
    {
        CPaintDC dc(this);
        ++paints;
    }
    std::vector<std::pair<WPARAM, LPARAM>> alarms;
    int paints = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CAlarmWnd, CWnd)
ON_MESSAGE(WM_INK_LOW_ALARM, OnAlarm)
ON_WM_PAINT()
END_MESSAGE_MAP()

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

class InkPos : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        ASSERT_TRUE(main.CreateEx(0, "InkMain", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 100), nullptr, 0));
        app->m_pMainWnd = &main;
        for (int i = 0; i < 16; ++i) {
            colours[i] = RGB(10 * i, 100, 200 - 10 * i);
            ids[i] = UINT(i);
            std::snprintf(names[i], sizeof names[i], "%c", 'A' + i);
        }
        ASSERT_TRUE(ctrl.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 60), &main, 118));
    }
    void TearDown() override
    {
        ctrl.DestroyWindow();
        main.DestroyWindow();
        app->m_pMainWnd = nullptr;
        ui_test::ProcessEvents();
    }
    void Grab(CBitmap& pic)
    {
        ui_test::ProcessEvents();
        pic.DeleteObject();
        pic.Attach(ui_test::GrabWindow(ctrl));
    }
    static int CountColour(const CBitmap& pic, const CRect& rc, COLORREF c)
    {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                n += pic.GetPixel(x, y) == c;
        return n;
    }

    CVirtualClock clock;
    CClockScope clockScope{clock};
    CAlarmWnd main;
    CInkSupplyIndicator ctrl;
    COLORREF colours[16];
    UINT ids[16];
    char names[16][16] = {};
};

TEST_F(InkPos, AsConstructed)
{
    const UINT expectedIds[8] = {8, 4, 2, 1, 16, 32, 64, 128};
    const COLORREF expectedColours[8] = {0, 0xEFAE00, 0x8C00EC, 0x00F2FF, 0xF6CF6D, 0xC19AF4, 0xFFFFFF, 0xC0C0C0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ctrl.CellId(i), expectedIds[i]);
        EXPECT_EQ(ctrl.CellColour(i), expectedColours[i]);
    }
    EXPECT_EQ(ctrl.Cells(), 6);
    EXPECT_EQ(ctrl.Rows(), 1);
    EXPECT_FALSE(ui_test::HasTimer(ctrl, kInkPosTimer));
}

TEST_F(InkPos, NamesSetTheCellsAndRowsAndTheFitRectFollows)
{
    const struct
    {
        UINT channels;
        int cells, rows;
        CRect fit;
    } cases[] = {
        {8, 8, 1, CRect(0, 0, 180, 30)},   {10, 10, 1, CRect(0, 0, 220, 30)},
        {11, 11, 2, CRect(0, 0, 120, 60)},                                    // five cells a row
        {12, 12, 2, CRect(0, 0, 140, 60)}, {17, 12, 2, CRect(0, 0, 140, 60)}, // too many: the cells stay
    };
    for (const auto& c : cases) {
        ctrl.SetChannelNames(c.channels, names);
        EXPECT_EQ(ctrl.Cells(), c.cells) << c.channels;
        EXPECT_EQ(ctrl.Rows(), c.rows) << c.channels;
        CRect fit;
        ctrl.GetFitRect(&fit);
        EXPECT_EQ(fit.left, 0);
        EXPECT_EQ(fit.top, 0);
        EXPECT_EQ(fit.right, c.fit.right) << c.channels;
        EXPECT_EQ(fit.bottom, c.fit.bottom) << c.channels;
    }
}

TEST_F(InkPos, MapTakesColoursByIdAndGreyBeyondSixteen)
{
    UINT map[16];
    for (int i = 0; i < 16; ++i)
        map[i] = UINT(15 - i);
    map[2] = 40;
    ctrl.SetChannelMap(map, colours, 4);
    EXPECT_EQ(ctrl.CellId(0), 15u);
    EXPECT_EQ(ctrl.CellColour(0), colours[15]);
    EXPECT_EQ(ctrl.CellColour(2), 0xC0C0C0u);
    EXPECT_TRUE(ui_test::HasTimer(ctrl, kInkPosTimer));
}

TEST_F(InkPos, CellsAndTheErrorCellByPixels)
{
    ctrl.SetChannelNames(4, names);
    ids[3] = 20; // beyond the named ids: no text
    ctrl.SetChannelMap(ids, colours, 4);
    ctrl.SetInkLowMask(0x2);
    CBitmap pic;
    Grab(pic);
    // Cell 0 ok: its colour down to row 28, framed light left and dark right.
    EXPECT_EQ(pic.GetPixel(3, 26), colours[0]);
    EXPECT_EQ(pic.GetPixel(0, 10), 0xC0C0C0u);
    EXPECT_EQ(pic.GetPixel(19, 10), 0x787878u);
    // Cell 1 low: white above row 15, its colour below.
    EXPECT_EQ(pic.GetPixel(23, 3), kWhite);
    EXPECT_EQ(pic.GetPixel(23, 26), colours[1]);
    // The names in black or white, whichever reads on the cell; none for an id of 16 or more.
    EXPECT_GT(CountColour(pic, CRect(1, 1, 19, 29), ReadableTextOn(colours[0])), 0);
    EXPECT_EQ(CountColour(pic, CRect(61, 1, 79, 29), ReadableTextOn(0xC0C0C0u)), 0);
    // The error cell right of the four cells: white with a green "E" (a green dark enough to read on white), then
    // red with black.
    EXPECT_EQ(pic.GetPixel(82, 2), kWhite);
    EXPECT_GT(CountColour(pic, CRect(80, 0, 100, 60), ReadableOn(RGB(0, 255, 0), kWhite)), 0);
    EXPECT_GE(ui_test::ContrastRatio(ReadableOn(RGB(0, 255, 0), kWhite), kWhite), 4.5);
    ctrl.SetErrorState(TRUE);
    Grab(pic);
    EXPECT_EQ(pic.GetPixel(82, 2), kRed);
    EXPECT_GT(CountColour(pic, CRect(80, 0, 100, 60), RGB(0, 0, 0)), 0);
    EXPECT_EQ(CountColour(pic, CRect(80, 0, 100, 60), RGB(0, 255, 0)), 0);
}

TEST_F(InkPos, LowCellBlinksItsTopByThePhase)
{
    ctrl.SetChannelNames(4, names);
    ctrl.SetChannelMap(ids, colours, 4);
    ctrl.SetInkLowMask(0x1);
    CBitmap pic;
    Grab(pic);
    for (int tick = 0; tick < 2; ++tick) {
        const bool phase = CInkSupplyIndicator::BlinkPhase();
        ui_test::AdvanceTimers(kInkPosTimerMs);
        EXPECT_NE(CInkSupplyIndicator::BlinkPhase(), phase);
        // The timer draws over the window until its next paint: the picture is taken before any other paint.
        pic.DeleteObject();
        pic.Attach(ui_test::GrabWindow(ctrl));
        EXPECT_EQ(pic.GetPixel(3, 3), phase ? kRed : kWhite) << tick;
        EXPECT_EQ(pic.GetPixel(3, 26), colours[0]);
    }
}

// A tick draws only where a cell blinks: with every cell full it draws nothing, so the window under the control
// is not painted again for it; once a cell is low the ticks draw, and paint that window again.
TEST_F(InkPos, TicksWithEveryCellFullDrawNothing)
{
    ctrl.SetChannelNames(4, names);
    ctrl.SetChannelMap(ids, colours, 4);
    ui_test::AdvanceTimers(kInkPosTimerMs);
    ui_test::ProcessEvents();
    const int before = main.paints;
    for (int tick = 0; tick < 3; ++tick) {
        ui_test::AdvanceTimers(kInkPosTimerMs);
        ui_test::ProcessEvents();
    }
    EXPECT_EQ(main.paints, before);
    ctrl.SetInkLowMask(0x2);
    ui_test::ProcessEvents();
    const int low = main.paints;
    ui_test::AdvanceTimers(kInkPosTimerMs);
    ui_test::ProcessEvents();
    EXPECT_GT(main.paints, low);
}

TEST_F(InkPos, WatchedCellLowForMoreThanAHundredSecondsAlarmsEveryTick)
{
    ctrl.SetChannelNames(8, names);
    ctrl.SetChannelMap(ids, colours, 4);
    // Cell 1 is watched; cell 5 is not (its place in the row is beyond the 4 watched).
    ctrl.SetInkLowMask(0x22);
    ui_test::AdvanceTimers(kInkPosTimerMs); // the low state is first seen here
    ui_test::AdvanceTimers(90000);
    ui_test::ProcessEvents();
    EXPECT_TRUE(main.alarms.empty());
    ui_test::AdvanceTimers(10800); // 100,800 ms after it was first seen: the first tick past 100 s
    ui_test::ProcessEvents();
    ASSERT_EQ(main.alarms.size(), 1u);
    EXPECT_EQ(main.alarms[0], std::make_pair(WPARAM(16), LPARAM(0x2)));
    ui_test::AdvanceTimers(8 * kInkPosTimerMs);
    ui_test::ProcessEvents();
    EXPECT_EQ(main.alarms.size(), 9u);
    ctrl.SetInkLowMask(0);
    ui_test::AdvanceTimers(10 * kInkPosTimerMs);
    ui_test::ProcessEvents();
    EXPECT_EQ(main.alarms.size(), 9u);
}

TEST_F(InkPos, ResetLowTimersStartsTheWaitAgain)
{
    ctrl.SetChannelNames(4, names);
    ctrl.SetChannelMap(ids, colours, 4);
    ctrl.SetInkLowMask(0x1);
    ui_test::AdvanceTimers(kInkPosTimerMs);
    ui_test::AdvanceTimers(96000);
    ctrl.ResetLowTimers();
    ui_test::AdvanceTimers(96000);
    ui_test::ProcessEvents();
    EXPECT_TRUE(main.alarms.empty());
    ctrl.DestroyWindow();
    EXPECT_FALSE(ui_test::HasTimer(ctrl, kInkPosTimer));
}

} // namespace
