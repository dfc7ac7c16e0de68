// The head arrangement chart and the colour assignment driven through their windows: painting, hit test, in-place
// editing, scrolling, the commit into the record, the colour dialog with its ink-id table and the head move.
#include "confmgr/internal/chart.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/pcs_file.h"
#include "confmgr/internal/color_slot_dlg.h"
#include "confmgr/internal/hollin.h"
#include "platform/ui/readable.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace fs = std::filesystem;

namespace {

int Entry(int c, int g, int k)
{
    return (c * 8 + g) * 16 + k;
}

class Chart : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        HollinLoadResources();
        ui_test::SetUnansweredBoxesReturn(true);
        record = std::make_unique<tag_PrintHeadOpt>();
        PcsInitRecord(*record, "chart");
        const char* names[3] = {"C", "M", "Y"};
        const COLORREF colours[3] = {0xEFAE00, 0x8C00EC, 0xF2FF};
        for (int c = 0; c < 3; ++c) {
            std::strcpy(record->szColourName[c], names[c]);
            record->dwColourRGB[c] = colours[c];
        }
        dir = fs::temp_directory_path() / ("hollin_chart_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        ASSERT_TRUE(parent.CreateEx(0, "ChartParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 500), nullptr, 0));
    }
    void TearDown() override
    {
        chart.DestroyWindow();
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        fs::remove_all(dir);
    }
    // The chart as a child of w x h pixels (borders and bars off) on the record.
    void Make(int colours, int groups, int splits, int w = 600, int h = 400, DWORD bars = WS_VSCROLL | WS_HSCROLL)
    {
        record->nColours = uint32_t(colours);
        record->nGroups = uint32_t(groups);
        record->nSplitCount = uint32_t(splits);
        ASSERT_TRUE(chart.Create("ChromaticCtrl", "", WS_CHILD | WS_VISIBLE | bars, CRect(10, 10, 10 + w, 10 + h),
                                 &parent, kChartId));
        chart.SetRecord(record.get());
        chart.SetProgramFolder(dir.string() + "/");
        chart.Setup(colours, groups, splits);
    }
    // The chart as painted, a picture of its client size.
    std::unique_ptr<CBitmap> Paint()
    {
        CRect rc;
        chart.GetClientRect(&rc);
        auto pic = std::make_unique<CBitmap>();
        pic->CreateBitmap(rc.Width(), rc.Height());
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(pic.get());
        chart.Draw(dc);
        dc.SelectObject(old);
        return pic;
    }
    // Pixels of colour c inside a cell of the grid (column, row) and the rows they span.
    struct Ink
    {
        int count = 0;
        int top = 1000, bottom = -1;
    };
    static Ink InkIn(const CBitmap& pic, int column, int row, COLORREF c)
    {
        Ink ink;
        for (int y = row * kChartCellHeight + 1; y < (row + 1) * kChartCellHeight; ++y)
            for (int x = column * kChartCellWidth + 1; x < (column + 1) * kChartCellWidth; ++x)
                if (pic.GetPixel(x, y) == c) {
                    ++ink.count;
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                }
        return ink;
    }
    static std::string Text(CWnd* w)
    {
        CString s;
        w->GetWindowText(s);
        return s.GetString();
    }
    // A left click at a point of the chart's client area.
    void ClickAt(int x, int y)
    {
        ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        ui_test::Mouse(chart.m_hWnd, WM_LBUTTONUP, x, y);
    }
    struct Cell
    {
        int column, row;
        const char* text;
    };
    void ExpectCells(const std::vector<Cell>& cells) const
    {
        for (const Cell& c : cells)
            EXPECT_EQ(chart.CellText(c.column, c.row), c.text) << c.column << "," << c.row;
    }
    static CPoint CellCentre(int column, int row)
    {
        return CPoint(column * kChartCellWidth + kChartCellWidth / 2, row * kChartCellHeight + kChartCellHeight / 2);
    }

    std::unique_ptr<tag_PrintHeadOpt> record;
    fs::path dir;
    CWnd parent;
    CChromaticCtrl chart;
};

// The hit test: label columns and rows outside the grid are no cell; row 0 is the header, then per group its
// group row and split rows. With one group there is no group column.
TEST(ChartHitTest, CellsOfOneAndOfSeveralGroups)
{
    const int w = kChartCellWidth, h = kChartCellHeight;
    struct Case
    {
        int x, y, colours, groups, splits;
        ChartHit hit;
    } cases[] = {
        {10, 10, 3, 1, 2, {}},                                  // title column
        {w + 1, 1, 3, 1, 2, {ChartHit::Header, 0, 0, 0}},       // first slot's title
        {3 * w + 53, 1, 3, 1, 2, {ChartHit::Header, 2, 0, 0}},  // last slot's title
        {4 * w, 1, 3, 1, 2, {}},                                // right of the slots
        {w + 5, h, 3, 1, 2, {ChartHit::GroupRow, 0, 0, 0}},     // the group row
        {2 * w, 2 * h, 3, 1, 2, {ChartHit::SplitRow, 1, 0, 0}}, // S1
        {2 * w, 3 * h + 23, 3, 1, 2, {ChartHit::SplitRow, 1, 0, 1}},
        {2 * w, 4 * h, 3, 1, 2, {}},                            // below the last group
        {w + 5, 1, 3, 2, 2, {}},                                // the group column of two groups
        {2 * w, 4 * h, 3, 2, 2, {ChartHit::GroupRow, 0, 1, 0}}, // G2's group row
        {4 * w, 6 * h, 3, 2, 2, {ChartHit::SplitRow, 2, 1, 1}}, // G2 S2
        {-1, 30, 3, 2, 2, {}},
        {2 * w, -1, 3, 2, 2, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChartHitTest(c.x, c.y, c.colours, c.groups, c.splits), c.hit) << c.x << "," << c.y;
}

// One group: no group column; the header in the slots' colours with inverse text; Y values with two decimals,
// X positions with three, channel numbers on the channel page in the larger font; grid lines every 24 and 54
// pixels.
TEST_F(Chart, PaintsOneGroup)
{
    record->nHeadYOffset[8] = 24; // M's head: 0.5
    record->nPosA[Entry(0, 0, 1)][1] = 12345;
    record->dwChannel[Entry(2, 0, 0)] = 37;
    Make(3, 1, 2);
    ExpectCells({{0, 0, "颜色表"},
                 {1, 0, "C"},
                 {3, 0, "Y"},
                 {0, 1, "Y 向偏移"},
                 {0, 2, "S1"},
                 {0, 3, "S2"},
                 {2, 1, "0.50"},
                 {1, 3, "12.345"},
                 {3, 2, "0.000"}});
    auto pic = Paint();
    // Grid lines at multiples of 24 down and 54 across, white between them outside the cells.
    for (int y : {0, 24, 48, 72, 96})
        EXPECT_EQ(pic->GetPixel(5, y), RGB(0, 0, 0)) << y;
    for (int x : {0, 54, 108, 162, 216})
        EXPECT_EQ(pic->GetPixel(x, 80), RGB(0, 0, 0)) << x;
    EXPECT_EQ(pic->GetPixel(5, 23), RGB(255, 255, 255));
    EXPECT_EQ(pic->GetPixel(300, 150), RGB(255, 255, 255));
    // Cells filled inset by one pixel with the slot's colour, text in its inverse in a shade that reads on it.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 4; ++row) {
            const COLORREF fill = record->dwColourRGB[c];
            EXPECT_EQ(pic->GetPixel((c + 1) * 54 + 1, row * 24 + 1), fill) << c << " " << row;
            EXPECT_EQ(pic->GetPixel((c + 1) * 54 + 52, row * 24 + 22), fill) << c << " " << row;
            EXPECT_GT(InkIn(*pic, c + 1, row, ReadableOn(0xFFFFFF - fill, fill)).count, 0) << c << " " << row;
        }
    const Ink position = InkIn(*pic, 3, 2, ReadableOn(0xFFFFFF - record->dwColourRGB[2], record->dwColourRGB[2]));
    chart.SetChannelPage(1);
    EXPECT_EQ(chart.CellText(3, 2), "37");
    EXPECT_EQ(chart.CellText(2, 1), "0.50");
    pic = Paint();
    const Ink channel = InkIn(*pic, 3, 2, ReadableOn(0xFFFFFF - record->dwColourRGB[2], record->dwColourRGB[2]));
    // "37" in the 20-pixel font stands taller than "0.000" in the 14-pixel one.
    EXPECT_GT(channel.bottom - channel.top, position.bottom - position.top);
}

// Several groups: the group column with G1, G2; without a record the default slots, the spot colours as white
// columns named W1, W2 (or W for one).
TEST_F(Chart, PaintsSeveralGroupsAndTheSpotColumnsWithoutARecord)
{
    Make(4, 2, 1);
    ExpectCells({{1, 1, "G1"}, {1, 3, "G2"}, {1, 2, ""}, {0, 4, "S1"}, {2, 0, "C"}});
    auto pic = Paint();
    EXPECT_EQ(pic->GetPixel(2 * 54 + 1, 1), record->dwColourRGB[0]);
    EXPECT_EQ(pic->GetPixel(54 + 1, 1), RGB(255, 255, 255)); // the group column is no slot
    for (int x : {54, 108, 162})
        EXPECT_EQ(pic->GetPixel(x, 100), RGB(0, 0, 0)) << x;

    chart.SetRecord(nullptr);
    chart.SetSpotColourCount(2);
    ExpectCells({{2, 0, "C"}, {3, 0, "M"}, {4, 0, "W1"}, {5, 0, "W2"}});
    pic = Paint();
    EXPECT_EQ(pic->GetPixel(3 * 54 + 1, 1), COLORREF(0x8C00EC));
    EXPECT_EQ(pic->GetPixel(4 * 54 + 1, 30), RGB(255, 255, 255));
    EXPECT_GT(InkIn(*pic, 5, 0, RGB(0, 0, 0)).count, 0); // "W2" in the inverse of white
    chart.SetSpotColourCount(1);
    EXPECT_EQ(chart.CellText(4, 0), "Y");
    EXPECT_EQ(chart.CellText(5, 0), "W");
}

// Editing in place: a Y value, an X position and, on the channel page, a channel; the edit sits over the cell in
// the slot's default colours and its value is taken when the next click lands.
TEST_F(Chart, EditsYValuesPositionsAndChannelsInPlace)
{
    record->nHeadYOffset[0] = 48;
    record->nPosA[Entry(1, 0, 0)][1] = 2500;
    record->dwChannel[Entry(1, 0, 1)] = 5;
    Make(3, 1, 2);
    CPoint p = CellCentre(1, 1);
    ClickAt(p.x, p.y);
    CColorEdit* edit = chart.InPlaceEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsWindowVisible());
    EXPECT_EQ(Text(edit), "1.00");
    EXPECT_TRUE(edit->m_bFloat);
    EXPECT_EQ(edit->GetBkColour(), COLORREF(0xEFAE00));
    EXPECT_EQ(edit->GetTextColour(), ReadableOn(0xFFFFFF - 0xEFAE00, 0xEFAE00));
    CRect rc;
    edit->GetWindowRect(&rc);
    chart.ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(55, 25, 107, 47));
    edit->SetWindowText("1.25");

    p = CellCentre(2, 2);
    ClickAt(p.x, p.y);
    EXPECT_FLOAT_EQ(chart.YValue(0), 1.25f);
    EXPECT_EQ(Text(edit), "2.500");
    EXPECT_EQ(edit->GetBkColour(), COLORREF(0x8C00EC));
    edit->SetWindowText("3.5");

    chart.SetChannelPage(1);
    p = CellCentre(2, 3);
    ClickAt(p.x, p.y);
    EXPECT_FLOAT_EQ(chart.XPosition(Entry(1, 0, 0)), 3.5f);
    EXPECT_EQ(Text(edit), "5");
    EXPECT_FALSE(edit->m_bFloat);
    edit->SetWindowText("9");
    // A click on no cell ends the edit and hides it.
    ClickAt(5, 5);
    EXPECT_EQ(record->dwChannel[Entry(1, 0, 1)], 9u);
    EXPECT_FALSE(edit->IsWindowVisible());
    EXPECT_EQ(chart.CellText(2, 3), "9");
}

// The scroll ranges follow the content and the client; the scroll messages move within them; dragging from a
// label cell to the right edge scrolls down with the pointer, to the bottom edge across.
TEST_F(Chart, ScrollsAndAutoScrollsWhileDragging)
{
    Make(8, 4, 4, 300, 200);
    Paint();
    CRect rc;
    chart.GetClientRect(&rc);
    const int hmax = 10 * 54 - rc.Width(), vmax = 21 * 24 - rc.Height();
    EXPECT_EQ(chart.ScrollMax(SB_HORZ), hmax);
    EXPECT_EQ(chart.ScrollMax(SB_VERT), vmax);
    int lo = -1, hi = -1;
    chart.GetScrollRange(SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, vmax);

    struct Step
    {
        UINT msg, code, pos;
        int expected;
    } steps[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, 1},      {WM_VSCROLL, SB_LINEUP, 0, 0},
        {WM_VSCROLL, SB_LINEUP, 0, 0},        {WM_VSCROLL, SB_PAGEDOWN, 0, rc.Height()},
        {WM_VSCROLL, SB_BOTTOM, 0, vmax},     {WM_VSCROLL, SB_PAGEDOWN, 0, vmax},
        {WM_VSCROLL, SB_THUMBTRACK, 7, 7},    {WM_VSCROLL, SB_TOP, 0, 0},
        {WM_HSCROLL, SB_LINERIGHT, 0, 1},     {WM_HSCROLL, SB_PAGERIGHT, 0, std::min(hmax, 1 + rc.Width())},
        {WM_HSCROLL, SB_THUMBPOSITION, 3, 3}, {WM_HSCROLL, SB_PAGELEFT, 0, 0},
    };
    for (const Step& s : steps) {
        chart.SendMessage(s.msg, MAKEWPARAM(s.code, s.pos), 0);
        EXPECT_EQ(chart.ScrollPosition(s.msg == WM_VSCROLL ? SB_VERT : SB_HORZ), s.expected) << s.code;
        EXPECT_EQ(chart.GetScrollPos(s.msg == WM_VSCROLL ? SB_VERT : SB_HORZ), s.expected) << s.code;
    }

    // A press on a label cell starts the drag and captures the mouse.
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, 10, 60, MK_LBUTTON);
    EXPECT_TRUE(chart.IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), &chart);
    const int w = rc.Width(), h = rc.Height();
    ui_test::Mouse(chart.m_hWnd, WM_MOUSEMOVE, w - 5, h / 2, MK_LBUTTON);
    EXPECT_EQ(chart.ScrollPosition(SB_VERT), vmax * (h / 2 - 16) / (h - 32));
    ui_test::Mouse(chart.m_hWnd, WM_MOUSEMOVE, w - 5, 3, MK_LBUTTON);
    EXPECT_EQ(chart.ScrollPosition(SB_VERT), vmax * (h / 2 - 16) / (h - 32) - 1);
    ui_test::Mouse(chart.m_hWnd, WM_MOUSEMOVE, 100, h - 5, MK_LBUTTON);
    EXPECT_EQ(chart.ScrollPosition(SB_HORZ), hmax * (100 - 16) / (w - 32));
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONUP, 100, h - 5);
    EXPECT_FALSE(chart.IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // Without the button nothing scrolls.
    ui_test::Mouse(chart.m_hWnd, WM_MOUSEMOVE, w - 5, h - 40);
    EXPECT_EQ(chart.ScrollPosition(SB_VERT), vmax * (h / 2 - 16) / (h - 32) - 1);
}

// A chart 32 pixels high has no room for the drag's margins: dragging along its right edge scrolls only by the
// single steps at its ends, and divides by nothing.
TEST_F(Chart, AChart32PixelsHighIsDraggedWithoutAFault)
{
    Make(1, 8, 16, 300, 32, WS_VSCROLL);
    Paint();
    CRect rc;
    chart.GetClientRect(&rc);
    ASSERT_EQ(rc.Height(), 32);
    ASSERT_GT(chart.ScrollMax(SB_VERT), 0);
    const int w = rc.Width();
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, 10, 20, MK_LBUTTON);
    ASSERT_TRUE(chart.IsDragging());
    ui_test::Mouse(chart.m_hWnd, WM_MOUSEMOVE, w - 2, 16, MK_LBUTTON);
    EXPECT_EQ(chart.ScrollPosition(SB_VERT), 0);
    ui_test::Mouse(chart.m_hWnd, WM_MOUSEMOVE, w - 2, 20, MK_LBUTTON);
    EXPECT_EQ(chart.ScrollPosition(SB_VERT), 1);
    ui_test::Mouse(chart.m_hWnd, WM_MOUSEMOVE, w - 2, 2, MK_LBUTTON);
    EXPECT_EQ(chart.ScrollPosition(SB_VERT), 0);
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONUP, w - 2, 2);
}

// The commit as a table of records: each case sets the chart's values and checks the record it writes.
TEST_F(Chart, CommitWritesTheChartBackIntoTheRecord)
{
    struct Case
    {
        const char* name;
        bool homeRight;
        // Set up: channels of the entries and the values the chart shows.
        std::function<void(tag_PrintHeadOpt&)> before;
        std::function<void(CChromaticCtrl&, tag_PrintHeadOpt&)> edit;
        std::function<void(const tag_PrintHeadOpt&)> check;
    };
    const std::vector<Case> cases = {
        {"a channel above 255 becomes 0", false, [](tag_PrintHeadOpt& r) { r.dwChannel[Entry(1, 0, 1)] = 300; },
         nullptr,
         [](const tag_PrintHeadOpt& r) {
             EXPECT_EQ(r.dwChannel[Entry(1, 0, 1)], 0u);
             EXPECT_EQ(r.dwChannelInUse[0], 1u);
         }},
        {"two entries on one channel end at the position of the one visited last", false,
         [](tag_PrintHeadOpt& r) {
             r.dwChannel[Entry(0, 0, 0)] = 4;
             r.dwChannel[Entry(0, 0, 1)] = 9;
             r.dwChannel[Entry(2, 0, 1)] = 4;
             r.nPosA[Entry(0, 0, 0)][1] = 1000;
             r.nPosA[Entry(0, 0, 1)][1] = 0;
             r.nPosA[Entry(2, 0, 1)][1] = 7000;
         },
         nullptr,
         [](const tag_PrintHeadOpt& r) {
             EXPECT_EQ(r.nPosA[Entry(0, 0, 0)][1], 7000);
             EXPECT_EQ(r.nPosA[Entry(2, 0, 1)][1], 7000);
         }},
        {"a Y value of 0.99 is stored as 47", false, nullptr,
         [](CChromaticCtrl& chart, tag_PrintHeadOpt& r) {
             // Set through an edit as the operator would: the other heads stay at 0.
             (void)r;
             chart.SetChannelPage(0);
             ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, 2 * 54 + 5, 24 + 5, MK_LBUTTON);
             ui_test::Mouse(chart.m_hWnd, WM_LBUTTONUP, 2 * 54 + 5, 24 + 5);
             chart.InPlaceEdit()->SetWindowText("0.99");
         },
         [](const tag_PrintHeadOpt& r) {
             EXPECT_EQ(r.nHeadYOffset[8], 47);
             EXPECT_EQ(r.nHeadYOffset[0], 0);
             EXPECT_EQ(r.nHeadYOffset[16], 0);
         }},
        {"the smallest Y offset is taken off every head", false,
         [](tag_PrintHeadOpt& r) {
             r.nHeadYOffset[0] = 100;
             r.nHeadYOffset[8] = 148;
             r.nHeadYOffset[16] = 130;
             r.nHeadYOffset[24] = 5; // a head outside the colours counts for nothing
         },
         nullptr,
         [](const tag_PrintHeadOpt& r) {
             EXPECT_EQ(r.nHeadYOffset[0], 0);
             EXPECT_EQ(r.nHeadYOffset[8], 48);
             EXPECT_EQ(r.nHeadYOffset[16], 30);
             EXPECT_EQ(r.nHeadYOffset[24], 5);
         }},
        {"home on the left: positions from 0 on the left word, the right word from the far end", false,
         [](tag_PrintHeadOpt& r) {
             const int32_t left[6] = {5000, 6500, 12000, 13500, 700, 2200};
             for (int i = 0; i < 6; ++i) {
                 r.dwChannel[Entry(i / 2, 0, i % 2)] = uint32_t(i);
                 r.nPosA[Entry(i / 2, 0, i % 2)][1] = left[i];
                 r.nPosA[Entry(i / 2, 0, i % 2)][0] = -1;
             }
         },
         nullptr,
         [](const tag_PrintHeadOpt& r) {
             const int32_t home[6] = {4300, 5800, 11300, 12800, 0, 1500};
             const int32_t other[6] = {8500, 7000, 1500, 0, 12800, 11300};
             for (int i = 0; i < 6; ++i) {
                 EXPECT_EQ(r.nPosA[Entry(i / 2, 0, i % 2)][1], home[i]) << i;
                 EXPECT_EQ(r.nPosA[Entry(i / 2, 0, i % 2)][0], other[i]) << i;
                 EXPECT_EQ(r.dwChannelInUse[i], 1u) << i;
             }
             EXPECT_EQ(r.dwChannelInUse[6], 0u);
         }},
        {"home on the right: the first word is the home side's", true,
         [](tag_PrintHeadOpt& r) {
             for (int i = 0; i < 6; ++i) {
                 r.dwChannel[Entry(i / 2, 0, i % 2)] = uint32_t(10 + i);
                 r.nPosA[Entry(i / 2, 0, i % 2)][0] = 1000 * (i + 2);
             }
         },
         nullptr,
         [](const tag_PrintHeadOpt& r) {
             for (int i = 0; i < 6; ++i) {
                 EXPECT_EQ(r.nPosA[Entry(i / 2, 0, i % 2)][0], 1000 * i) << i;
                 EXPECT_EQ(r.nPosA[Entry(i / 2, 0, i % 2)][1], 7000 - 1000 * (i + 2)) << i;
             }
         }},
        {"an untouched position keeps its micrometre", false,
         [](tag_PrintHeadOpt& r) {
             for (int i = 0; i < 6; ++i) {
                 r.dwChannel[Entry(i / 2, 0, i % 2)] = uint32_t(i);
                 r.nPosA[Entry(i / 2, 0, i % 2)][1] = i == 0 ? 0 : 700 + 1001 * i;
             }
         },
         nullptr,
         [](const tag_PrintHeadOpt& r) {
             for (int i = 1; i < 6; ++i)
                 EXPECT_EQ(r.nPosA[Entry(i / 2, 0, i % 2)][1], 700 + 1001 * i) << i;
         }},
    };
    Make(3, 1, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcsInitRecord(*record, "commit");
        record->nColours = 3;
        record->nGroups = 1;
        record->nSplitCount = 2;
        for (int i = 0; i < 6; ++i)
            record->dwChannel[Entry(i / 2, 0, i % 2)] = uint32_t(i);
        if (c.before) c.before(*record);
        chart.SetHomeRight(c.homeRight ? 1 : 0);
        chart.Setup(3, 1, 2);
        if (c.edit) c.edit(chart, *record);
        chart.Commit();
        c.check(*record);
    }
}

// A click on a colour title opens the colour dialog for the slot; its answer writes kind, name (15 characters),
// display colour, ink id and data index into the record.
TEST_F(Chart, TheColourTitleOpensTheColourDialog)
{
    std::ofstream(dir / "globalink.tbl") << "3 Cyan 0xFFFF00\n12 Orange 0x0080FF\n40 Deep 255\n";
    record->InkId[1] = 12;
    record->DataIndex[1] = 4;
    record->ColourKind[1] = 1;
    Make(3, 1, 2);
    auto seen = std::make_shared<std::vector<std::string>>();
    ui_test::AnswerNextDialog([seen](CDialog& d) {
        auto& dlg = static_cast<CColorSlotDlg&>(d);
        CString name;
        dlg.GetDlgItemText(1096, name);
        seen->push_back(name.GetString());
        auto* ids = static_cast<CComboBox*>(dlg.GetDlgItem(1101));
        CString item;
        ids->GetLBText(ids->GetCurSel(), item);
        seen->push_back(item.GetString());
        seen->push_back(std::to_string(static_cast<CComboBox*>(dlg.GetDlgItem(1103))->GetCurSel()));
        dlg.SetDlgItemText(1096, "AVeryLongInkNameIndeed");
        dlg.CheckRadioButton(1098, 1100, 1099);
        ids->SetCurSel(2);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1101, CBN_SELCHANGE), LPARAM(ids->m_hWnd));
        static_cast<CComboBox*>(dlg.GetDlgItem(1103))->SetCurSel(9);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    const CPoint p = CellCentre(2, 0);
    ClickAt(p.x, p.y);
    EXPECT_EQ(*seen, (std::vector<std::string>{"M", "12-Orange", "4"}));
    EXPECT_EQ(record->ColourKind[1], 2);
    EXPECT_STREQ(record->szColourName[1], "AVeryLongInkNam");
    EXPECT_EQ(record->dwColourRGB[1], 255u);
    EXPECT_EQ(record->InkId[1], 40);
    EXPECT_EQ(record->DataIndex[1], 9);
    EXPECT_EQ(chart.CellText(2, 0), "AVeryLongInkNam");
}

// A right click on an entry opens the head move dialog with the entry's head number; its answer renumbers every
// entry of that head and moves their X positions by the offset.
TEST_F(Chart, TheRightClickMovesAHead)
{
    for (int i = 0; i < 6; ++i) {
        record->dwChannel[Entry(i / 2, 0, i % 2)] = uint32_t(i); // heads of two channels: 0, 1, 2
        record->nPosA[Entry(i / 2, 0, i % 2)][1] = 1000 * i;
    }
    Make(3, 1, 2);
    chart.SetChannelsPerHead(2, 1);
    auto seen = std::make_shared<UINT>(99);
    ui_test::AnswerNextDialog([seen](CDialog& d) {
        *seen = d.GetDlgItemInt(1097);
        d.SetDlgItemText(1097, "5");
        d.SetDlgItemText(1135, "1.5");
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    const CPoint p = CellCentre(2, 3); // M, S2: channel 3, head 1
    ui_test::Mouse(chart.m_hWnd, WM_RBUTTONDOWN, p.x, p.y, MK_RBUTTON);
    ui_test::Mouse(chart.m_hWnd, WM_RBUTTONUP, p.x, p.y);
    EXPECT_EQ(*seen, 1u);
    const uint32_t channels[6] = {0, 1, 10, 11, 4, 5};
    const float x[6] = {0, 1, 3.5f, 4.5f, 4, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(record->dwChannel[Entry(i / 2, 0, i % 2)], channels[i]) << i;
        EXPECT_FLOAT_EQ(chart.XPosition(Entry(i / 2, 0, i % 2)), x[i]) << i;
    }
}

// The ink-id table as a table of lines.
TEST(InkIdTable, ReadsIdsNamesAndColoursByLine)
{
    struct Case
    {
        const char* line;
        std::vector<InkIdItem> items;
    } cases[] = {
        {"12 Orange 0x0080FF", {{12, 0x0080FF, "12-Orange"}}},
        {"12 Orange 33023", {{12, 0x0080FF, "12-Orange"}}},
        {"  12   Orange   0x0080ff  \r", {{12, 0x0080FF, "12-Orange"}}},
        {"12 Orange", {}},
        {"12", {}},
        {"12 ", {}},
        {"20 Teal 0x808000", {{20, 0x808000, "20-Teal"}}},
        {"255 Last 1", {{255, 1, "255-Last"}}},
        {"300 Beyond 0x10", {}},
        {"-1 Below 0x10", {}},
        {"5 One 7", {{5, 7, "5-One"}}},
        {"5 Letter A", {{5, 10, "5-Letter"}}},
        // A fourth field stays in the colour text: "1 2" read digit by digit, the space as a digit too.
        {"5 Fourth 0x1 2", {{5, 2, "5-Fourth"}}},
        {"1 A 0x1\n2 B 0x2\n\n3 C", {{1, 1, "1-A"}, {2, 2, "2-B"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInkIdTable(c.line), c.items) << c.line;
}

TEST(InkIdTable, ColourTexts)
{
    struct Case
    {
        const char* text;
        uint32_t colour;
    } cases[] = {{"0x0080FF", 0x0080FF},
                 {"0X0080ff", 0x0080FF},
                 {"33023", 33023},
                 {"7", 7},
                 {"A", 10},
                 {"f", 15},
                 {" 0x 12 ", 0x12},
                 {"0x", 0},
                 {"", 0},
                 {"10", 10}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseInkColourText(c.text), c.colour) << c.text;
}

TEST(InkIdTable, AMissingTableGivesTheSixteenPlaceholders)
{
    const std::vector<InkIdItem> items = LoadInkIdTable("/nonexistent/globalink.tbl");
    ASSERT_EQ(items.size(), 16u);
    for (int id = 0; id < 16; ++id) {
        EXPECT_EQ(items[size_t(id)].id, id);
        EXPECT_EQ(items[size_t(id)].colour, 0xFFFFu);
        EXPECT_EQ(items[size_t(id)].text, "-" + std::to_string(id) + "-");
    }
}

// The dialog itself: the radios colour the name edit, an ink id gives its colour, the colour chooser (answered)
// gives the chosen one; with no table the placeholders are listed.
TEST_F(Chart, TheColourDialogColoursItsNameEdit)
{
    auto seen = std::make_shared<std::vector<std::pair<COLORREF, COLORREF>>>();
    auto count = std::make_shared<int>(0);
    ui_test::AnswerNextColorDialog(true, RGB(10, 20, 30));
    ui_test::AnswerNextDialog([seen, count](CDialog& d) {
        auto& dlg = static_cast<CColorSlotDlg&>(d);
        auto colours = [&] { seen->push_back({dlg.NameEdit().GetTextColour(), dlg.NameEdit().GetBkColour()}); };
        *count = static_cast<CComboBox*>(dlg.GetDlgItem(1101))->GetCount();
        colours();
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1099, BN_CLICKED), 0);
        colours();
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1100, BN_CLICKED), 0);
        colours();
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1098, BN_CLICKED), 0);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1097, BN_CLICKED), 0);
        colours();
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    CColorSlotDlg dlg;
    dlg.m_strTablePath = (dir / "absent.tbl").string();
    dlg.m_crColour = 0x123456;
    dlg.m_nKindIn = 1;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(*count, 16);
    const std::vector<std::pair<COLORREF, COLORREF>> expected = {{0xFFFFFF - 0x123456, 0x123456},
                                                                 {RGB(0, 0, 0), RGB(255, 255, 255)},
                                                                 {RGB(0, 0, 0), 0xC0C0C0},
                                                                 {0xFFFFFF - RGB(10, 20, 30), RGB(10, 20, 30)}};
    EXPECT_EQ(*seen, expected);
    EXPECT_EQ(dlg.m_crColour, RGB(10, 20, 30));
}

} // namespace

namespace {

// The program's own pack holds the colour dialog's template with its caption, the calibration dialog's, and the
// colour button's picture.
TEST(HollinPack, TemplatesAndTheColourButtonPicture)
{
    AfxUiInit();
    HollinLoadResources();
    const CDialogTemplate* colour = CResourceChain::Get().FindDialog(137);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->caption, "喷头颜色分配");
    const CDialogTemplate* calib = CResourceChain::Get().FindDialog(102);
    ASSERT_NE(calib, nullptr);
    EXPECT_EQ(calib->caption, "生成校准文件");
    CBitmap picture;
    ASSERT_TRUE(picture.LoadBitmap(138));
    EXPECT_EQ(picture.GetBitmapDimension(), CSize(16, 16));
}

} // namespace
