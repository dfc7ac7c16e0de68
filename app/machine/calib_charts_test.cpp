/*
 * Checks the calibration charts and their dialogs against a head record built by hand: the
 * colour-offset chart's shown deltas, editing in place, switching channels in row units, colours
 * and scroll bars, the step chart with its conversion dialog, the large-pass editor's limit, and
 * the head colour editor and its dialog. SetUp makes one popup parent for all controls, and that
 * parent counts step-factor notifications. Shown values come from the record's working block
 * measured against its reference block, so most expected numbers are traced from SetUp's fill.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/controls/testing/shipped_pack.h"
#include "app/machine/calib_data.h"
#include "app/machine/cell_scroller.h"
#include "app/machine/chromatic_ctrl.h"
#include "app/machine/internal/color_offset_edit.h"
#include "app/machine/internal/head_color_dlg.h"
#include "app/machine/internal/step_factor_dlg.h"
#include "app/machine/large_pass_step_edit.h"
#include "app/machine/step_chart.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

namespace {

using calib::EntryIndex;
using calib::HeadIndex;

// The two colours' RGB values in the record; grabbed pixels are compared against them.
constexpr COLORREF kCyan = RGB(0, 160, 230), kMagenta = RGB(220, 0, 130);

// Parent window that counts WM_STEP_FACTOR_EDITED; the step chart test expects exactly one after a
// conversion.
class CCountingParent : public CWnd
{
  public:
    int stepEdits = 0;
    LRESULT OnStepEdited(WPARAM, LPARAM)
    {
        ++stepEdits;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCountingParent, CWnd)
ON_MESSAGE(WM_STEP_FACTOR_EDITED, OnStepEdited)
END_MESSAGE_MAP()

// Two colours (cyan, magenta), two groups, three splits on channels 6k + 3g + s; working positions two native dots
// (m = 2) per step away from the reference; head Y values that make the second group overlap.
class CalibCharts : public ::testing::Test
{
  protected:
    // A chart's own scroll bar (SB_HORZ or SB_VERT) as it shows: the top of its range, and its position.
    static CScrollBar* Bar(const CChromaticCtrl& chart, int which)
    {
        // dynamic_cast yields null when the pane has no bar or the bar is not a CScrollBar, so
        // callers see -1 for the position and range.
        return dynamic_cast<CScrollBar*>(chart.GetPaneScrollBar(which));
    }
    static int BarRange(const CChromaticCtrl& chart, int which)
    {
        int low = -1, high = -1;
        if (CScrollBar* bar = Bar(chart, which)) bar->GetScrollRange(&low, &high);
        // low stays -1 when there is no bar, so a missing bar fails here as well.
        EXPECT_EQ(low, 0);
        return high;
    }
    static int BarPosition(const CChromaticCtrl& chart, int which)
    {
        CScrollBar* bar = Bar(chart, which);
        return bar ? bar->GetScrollPos() : -1;
    }
    void SetUp() override
    {
        AfxUiInit();
        UseShippedPackAs("CalibChartsPack");
        ASSERT_TRUE(parent.CreateEx(0, "CalibParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));

        // Zeroes every field first, so anything SetUp leaves unset reads as 0.
        std::memset(rec.get(), 0, sizeof *rec);
        rec->nColours = 2;
        rec->nGroups = 2;
        rec->nSplitCount = 3;
        rec->nJetsPerGroup = 512;
        rec->nJetRate = 1;
        std::strcpy(rec->szColourName[0], "C");
        std::strcpy(rec->szColourName[1], "M");
        rec->dwColourRGB[0] = kCyan;
        rec->dwColourRGB[1] = kMagenta;
        // Every entry starts on channel 256; only the twelve entries filled below get a real
        // channel.
        for (uint32_t& c : rec->dwChannel)
            c = 256;
        for (int k = 0; k < 2; ++k)
            for (int g = 0; g < 2; ++g)
                for (int s = 0; s < 3; ++s) {
                    const int e = EntryIndex(k, g, s);
                    // Channel 6k + 3g + s, for example colour 1, group 0, split 2 on channel 8.
                    rec->dwChannel[e] = uint32_t(6 * k + 3 * g + s);
                    Ref().pos[e][0] = 100 * e;
                    Ref().pos[e][1] = -100 * e;
                    // Two stored dots per shown step at m = 2, so the chart shows k + 2g + 3s:
                    // colour 1, group 1, split 2 is stored 18 above its reference and shown as 9.
                    Work().pos[e][0] = 100 * e + 2 * (k + 2 * g + 3 * s);
                    // The second word is 2s below the reference, shown as -s.
                    Work().pos[e][1] = -100 * e - 2 * s;
                }
        // Marks all channels in use, so a right-click visibly turns channels off.
        for (int c = 0; c < 256; ++c)
            rec->dwChannelInUse[c] = 1;
        // Head Y is counted in 48ths of a nozzle: group 0 of colour 0 shows -7/48, and colour 1
        // shows 96/48 = 2.
        Work().y[HeadIndex(0, 0)] = -7;
        // Group 1 starts 512·48 − 30 after group 0, 30/48 short of a full 512 nozzles; the chart
        // shows that overlap as 0.625, which is 0.6 at one decimal.
        Work().y[HeadIndex(0, 1)] = 512 * 48 - 7 - 30;
        Work().y[HeadIndex(1, 0)] = 96;
        // 500 nozzles after group 0, so the overlap shown is 512 − 500 = 12.
        Work().y[HeadIndex(1, 1)] = 96 + 500 * 48;
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("CalibChartsPack");
    }
    calib::CalibBlock& Ref() { return calib::ReferenceBlock(*rec); }
    calib::CalibBlock& Work() { return calib::WorkingBlock(*rec); }

    // A chart over the record as the calibration page sets it up, sized to its content unless told otherwise.
    void MakeChart(CChromaticCtrl& chart, int width = 0, int height = 0)
    {
        // m = 2: each shown value stands for two stored dots.
        chart.m_nMultiple = 2;
        // Matches the twelve channels SetUp assigns.
        chart.m_nChannelLimit = 12;
        chart.m_pRecord = rec.get();
        chart.SetReference(Ref());
        chart.SetData(int(rec->nColours), int(rec->nGroups), int(rec->nSplitCount), &Work(), rec->dwChannel, 0, 512);
        CRect need;
        // The required size is asked for before Create, so with no size given the chart fits its
        // content and needs no scroll bars.
        chart.GetRequiredSize(&need);
        ASSERT_TRUE(chart.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY,
                                 CRect(0, 0, width ? width : need.Width(), height ? height : need.Height()), &parent,
                                 1023));
        // Lets the creation and layout messages run before the test reads the chart.
        ui_test::ProcessEvents();
    }
    // The client point in the middle of value line `line` (0: the head line) of colour k, group g.
    static CPoint CellCentre(const CChromaticCtrl& chart, int k, int g, int line)
    {
        const int labels = 2, band = chart.LineCount() > 1 ? (chart.LineCount() - 1) / 2 : 1;
        return CPoint((labels + k) * 54 + 27, (1 + g * band + line) * 23 + 11);
    }

    CCountingParent parent;
    std::unique_ptr<tag_PrintHeadOpt> rec = std::make_unique<tag_PrintHeadOpt>();
};

TEST_F(CalibCharts, ShownValuesComeFromTheRecordAndGoBackUnchanged)
{
    CChromaticCtrl chart;
    MakeChart(chart);
    const calib::CalibBlock before = Work();
    for (int k = 0; k < 2; ++k)
        for (int g = 0; g < 2; ++g)
            for (int s = 0; s < 3; ++s) {
                // Traced from SetUp: (working − reference) / 2.
                EXPECT_EQ(chart.Delta(k, g, s, 0), k + 2 * g + 3 * s);
                EXPECT_EQ(chart.Delta(k, g, s, 1), -s);
            }
    EXPECT_EQ(chart.HeadLine(0, 0), -7.0f / 48.0f);
    EXPECT_EQ(chart.HeadLine(1, 0), 2.0f);
    // The second group's overlap with the first, in nozzles.
    EXPECT_EQ(chart.HeadLine(0, 1), 512.0f - float(512 * 48 - 30) / 48.0f);
    EXPECT_EQ(chart.HeadLine(1, 1), 12.0f);

    // With nothing edited, writing back multiplies each shown value by m and adds the reference,
    // giving exactly the stored words.
    chart.ApplyToRecord();
    EXPECT_EQ(std::memcmp(&Work(), &before, sizeof before), 0);
}

TEST_F(CalibCharts, AddedOffsetsAndHeadYCorrections)
{
    CChromaticCtrl chart;
    MakeChart(chart);
    // Direction 1 chooses the second word; the offsets below change only that word.
    chart.SetDirection(1);
    int values[16][8][16] = {};
    values[1][1][0] = 4;
    values[1][1][2] = -3;
    chart.AddOffsets(values, FALSE);
    EXPECT_EQ(chart.Delta(1, 1, 0, 1), 4);
    // Split 1 had -1 and gets no offset.
    EXPECT_EQ(chart.Delta(1, 1, 1, 1), -1);
    EXPECT_EQ(chart.Delta(1, 1, 2, 1), -2 - 3);
    // The first word keeps 1 + 2·1 = 3.
    EXPECT_EQ(chart.Delta(1, 1, 0, 0), 1 + 2);
    // Row mode: the head's first value goes to every split.
    chart.AddOffsets(values, TRUE);
    // Row mode adds values[1][1][0] = 4 to every split: 4 + 4 = 8 and -5 + 4 = -1, and split 2's
    // own -3 is ignored.
    EXPECT_EQ(chart.Delta(1, 1, 0, 1), 8);
    EXPECT_EQ(chart.Delta(1, 1, 2, 1), -5 + 4);

    float y[16][8] = {};
    y[0][0] = 1.5f;
    y[1][1] = -0.25f;
    // Offsets are in nozzles, times 48: 1.5 adds 72 and -0.25 takes off 12, so the first head line
    // becomes 65/48 and the overlap becomes 512 − (500 − 0.25) = 12.25.
    chart.AddHeadYOffsets(y);
    EXPECT_EQ(Work().y[HeadIndex(0, 0)], -7 + 72);
    EXPECT_EQ(Work().y[HeadIndex(1, 1)], 96 + 500 * 48 - 12);
    EXPECT_EQ(chart.HeadLine(0, 0), 65.0f / 48.0f);
    EXPECT_EQ(chart.HeadLine(1, 1), 12.25f);
}

TEST_F(CalibCharts, MirrorDerivesTheOtherWordFromTheLargest)
{
    rec->nColours = 1;
    rec->nGroups = 1;
    // A zero reference makes the shown deltas equal to the stored words.
    std::memset(&Ref(), 0, sizeof(calib::CalibBlock));
    const int first[3] = {10, 30, 20};
    for (int s = 0; s < 3; ++s)
        Work().pos[EntryIndex(0, 0, s)][0] = first[s];
    CChromaticCtrl chart;
    chart.m_pRecord = rec.get();
    chart.SetReference(Ref());
    chart.SetData(1, 1, 3, &Work(), rec->dwChannel, 0, 512);
    // Each second word is the largest first word less its own: with 30 as the largest, 30−10 = 20,
    // 30−30 = 0 and 30−20 = 10.
    chart.MirrorDirection();
    const int second[3] = {20, 0, 10};
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(Work().pos[EntryIndex(0, 0, s)][1], second[s]);
        EXPECT_EQ(chart.Delta(0, 0, s, 1), second[s]);
    }
}

TEST_F(CalibCharts, EditingInPlace)
{
    CChromaticCtrl chart;
    MakeChart(chart);
    // The first value of the first head is the reference of all others: never edited.
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, CellCentre(chart, 0, 0, 1).x, CellCentre(chart, 0, 0, 1).y);
    EXPECT_EQ(chart.PendingEdit(), nullptr);

    // Colour 1, group 0, split 1 is shown as 1 + 3·1 = 4.
    const CPoint cell = CellCentre(chart, 1, 0, 2);
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, cell.x, cell.y);
    CColorEdit* edit = chart.PendingEdit();
    ASSERT_NE(edit, nullptr);
    CString text;
    edit->GetWindowText(text);
    EXPECT_EQ(text, "4");
    EXPECT_EQ(edit->GetBkColour(), kMagenta);
    // The text colour is the complement of the background, so it stays readable on every colour.
    EXPECT_EQ(edit->GetTextColour(), 0xFFFFFF - kMagenta);
    edit->SetWindowText("-6");
    // Typed -6 is stored as -12 from the reference at m = 2; writing back also ends the pending
    // edit.
    chart.ApplyToRecord();
    EXPECT_EQ(chart.PendingEdit(), nullptr);
    EXPECT_EQ(Work().pos[EntryIndex(1, 0, 1)][0], Ref().pos[EntryIndex(1, 0, 1)][0] - 12);

    // The head line takes nozzles, one decimal.
    const CPoint head = CellCentre(chart, 0, 1, 0);
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, head.x, head.y);
    ASSERT_NE(chart.PendingEdit(), nullptr);
    chart.PendingEdit()->GetWindowText(text);
    EXPECT_EQ(text, "0.6");
    chart.PendingEdit()->SetWindowText("2");
    chart.ApplyToRecord();
    // A typed overlap of 2 places group 1 at (512 − 2)·48 after group 0.
    EXPECT_EQ(Work().y[HeadIndex(0, 1)], Work().y[HeadIndex(0, 0)] + 510 * 48);

    // With values disabled (the head-line step of the wizard) a value cell opens nothing.
    chart.EnableParts(FALSE, TRUE);
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, cell.x, cell.y);
    EXPECT_EQ(chart.PendingEdit(), nullptr);
}

TEST_F(CalibCharts, RowsUnitSwitchesPartnerChannelsTogether)
{
    rec->nSplitCount = 4;
    for (int k = 0; k < 2; ++k)
        for (int g = 0; g < 2; ++g)
            for (int s = 0; s < 4; ++s)
                rec->dwChannel[EntryIndex(k, g, s)] = uint32_t(8 * k + 4 * g + s);
    CChromaticCtrl chart;
    // Pairs the splits, so each value line stands for two channels.
    chart.SetRowsUnit(2);
    chart.m_nChannelLimit = 16;
    chart.m_pRecord = rec.get();
    chart.SetReference(Ref());
    chart.SetData(2, 2, 4, &Work(), rec->dwChannel, 0, 512);
    CRect need;
    chart.GetRequiredSize(&need);
    ASSERT_TRUE(chart.Create("", WS_CHILD | WS_VISIBLE, need, &parent, 1023));
    ui_test::ProcessEvents();
    EXPECT_EQ(chart.RowsUnit(), 2);
    // Each group has a head line plus 4 / 2 pair lines, for two groups, plus the title line: 7.
    EXPECT_EQ(chart.LineCount(), (2 + 1) * 2 + 1);

    // Second split group of colour 0, group 1: channels 6 and 7.
    const CPoint cell((2 + 0) * 54 + 27, (1 + 1 * 3 + 2) * 23 + 11);
    // A right-click switches both partner channels together and leaves their neighbours alone.
    ui_test::Mouse(chart.m_hWnd, WM_RBUTTONDOWN, cell.x, cell.y);
    EXPECT_EQ(rec->dwChannelInUse[6], 0u);
    EXPECT_EQ(rec->dwChannelInUse[7], 0u);
    EXPECT_EQ(rec->dwChannelInUse[5], 1u);
    EXPECT_TRUE(chart.IsOff(0, 1, 1));

    // An off channel shows the flat close-button face; a channel at the limit too.
    CBitmap picture;
    picture.Attach(ui_test::GrabWindow(chart.m_hWnd));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The offset (-20, -8) from the centre falls inside the cell's fill.
    EXPECT_EQ(picture.GetPixel(cell.x - 20, cell.y - 8), face);
    // Group 1's first pair, channels 4 and 5, is still on and shows cyan.
    const CPoint on((2 + 0) * 54 + 27, (1 + 1 * 3 + 1) * 23 + 11);
    EXPECT_EQ(picture.GetPixel(on.x - 20, on.y - 8), kCyan);

    ui_test::Mouse(chart.m_hWnd, WM_RBUTTONDOWN, cell.x, cell.y);
    EXPECT_EQ(rec->dwChannelInUse[6], 1u);
    EXPECT_EQ(rec->dwChannelInUse[7], 1u);
}

TEST_F(CalibCharts, ValueCellColoursAndScrollBars)
{
    CChromaticCtrl fits;
    MakeChart(fits);
    // No bars: nothing to scroll.
    EXPECT_EQ(fits.GetPaneScrollBar(SB_VERT), nullptr);
    EXPECT_EQ(fits.GetPaneScrollBar(SB_HORZ), nullptr);

    fits.EnableParts(TRUE, FALSE);
    CBitmap picture;
    picture.Attach(ui_test::GrabWindow(fits.m_hWnd));
    const CPoint value = CellCentre(fits, 1, 1, 3), head = CellCentre(fits, 1, 1, 0);
    EXPECT_EQ(picture.GetPixel(value.x - 20, value.y - 8), kMagenta);
    // Disabled head lines are grey.
    EXPECT_EQ(picture.GetPixel(head.x - 20, head.y - 8), RGB(190, 190, 190));

    // Content larger than the chart: both bars, each taking its width off the drawn area.
    CChromaticCtrl small;
    MakeChart(small, 200, 100);
    ASSERT_NE(small.GetPaneScrollBar(SB_VERT), nullptr);
    ASSERT_NE(small.GetPaneScrollBar(SB_HORZ), nullptr);
    EXPECT_TRUE(small.GetPaneScrollBar(SB_VERT)->IsWindowVisible());
    // Range = content width (54 per column) less what is left of the client after the vertical
    // bar; the vertical range works the same way with 23 per line.
    EXPECT_EQ(BarRange(small, SB_HORZ), fits.ColumnCount() * 54 - (200 - CChromaticCtrl::kBarWidth));
    const int vRange = BarRange(small, SB_VERT);
    EXPECT_EQ(vRange, fits.LineCount() * 23 - (100 - CChromaticCtrl::kBarWidth));
    small.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(BarPosition(small, SB_VERT), vRange);
    // SB_LINEUP steps the position back by one unit.
    small.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
    EXPECT_EQ(BarPosition(small, SB_VERT), vRange - 1);
}

TEST_F(CalibCharts, StepChartFactorsAndConversion)
{
    rec->nGroups = 4;
    for (int row = 0; row < 24; ++row)
        rec->fStdStep[row] = 1.0f;
    // As traced from ColumnRow and the title click below, bit 0 puts the row in the chart and the
    // bits from 8 hold its pass count: 0x401 is row 3 at four passes, and it becomes column 1
    // beside row 0.
    rec->dwPassRow[3] = 0x401;
    CStepChart chart;
    // Four groups of 512 jets, not joined.
    chart.m_nGroupJets = 2048;
    chart.m_nJets = 512;
    chart.m_bGroupJoint = FALSE;
    ASSERT_TRUE(chart.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 50), &parent, 1026));
    chart.SetData(rec.get());
    ASSERT_EQ(chart.ColumnCount(), 2);
    EXPECT_EQ(chart.ColumnRow(1), 3);
    EXPECT_FALSE(chart.Scroller().LeftShown());
    EXPECT_FALSE(chart.Scroller().RightShown());

    const struct
    {
        const char* typed;
        float stored;
    } typed[] = {{"20", 10.0f}, {"0.1", 0.5f}, {"1.0125", 1.0125f}};
    for (const auto& t : typed) {
        ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, 2 * 54 + 10, 23 + 10);
        ASSERT_NE(chart.PendingEdit(), nullptr);
        chart.PendingEdit()->SetWindowText(t.typed);
        chart.CommitEdit();
        EXPECT_EQ(rec->fStdStep[0], t.stored) << t.typed;
    }

    // The title of the four-pass column opens the conversion dialog; its result becomes the factor and the parent
    // hears of it.
    int feed = 0;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        feed = static_cast<CStepFactorDlg&>(d).m_nFeedLength;
        d.SetDlgItemText(CStepFactorDlg::kDeviationEdit, "2");
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, 3 * 54 + 10, 10);
    EXPECT_EQ(feed, chart.FeedLength(4));
    // The new factor is the old one over (1 − deviation / feed length): 1 / (1 − 2/feed).
    EXPECT_EQ(rec->fStdStep[3], 1.0f / (1.0f - 2.0f / float(feed)));
    EXPECT_EQ(parent.stepEdits, 1);

    // Many columns in a narrow chart: ">" only, then "<" once past two cells.
    for (int row = 1; row < 24; ++row)
        rec->dwPassRow[row] = uint32_t(row + 1) << 8 | 1u;
    chart.SetData(rec.get());
    EXPECT_FALSE(chart.Scroller().LeftShown());
    EXPECT_TRUE(chart.Scroller().RightShown());
    for (int i = 0; i < 3; ++i)
        chart.SendMessage(WM_COMMAND, MAKEWPARAM(CCellScroller::kRightCommand, BN_CLICKED), 0);
    // Each right click moves one cell, 54; the left arrow appears once the offset is past the
    // start.
    EXPECT_EQ(chart.Scroller().Offset(), 3 * 54);
    EXPECT_TRUE(chart.Scroller().LeftShown());
}

TEST_F(CalibCharts, ConversionDialog)
{
    const struct
    {
        const char* deviation;
        float result;
    } cases[] = {
        {"2", 1.0f / (1.0f - 2.0f / 512.0f)}, {"16", 1.0f}, {"-", 1.0f}, {"-16", 1.0f / (1.0f + 16.0f / 512.0f)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviation);
        CStepFactorDlg dlg(&parent);
        dlg.m_fFactor = 1.0f;
        dlg.m_nFeedLength = 512;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            d.SetDlgItemText(CStepFactorDlg::kDeviationEdit, c.deviation);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_fResult, c.result);
    }
    // The first case's value as given to seven decimal places: within half a unit of the seventh place.
    EXPECT_NEAR(1.0f / (1.0f - 2.0f / 512.0f), 1.0039216, 5e-8);
}

TEST_F(CalibCharts, LargePassEditorKeepsItsLimits)
{
    CLargePassStepEdit edit;
    ASSERT_TRUE(edit.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 80), &parent, 1027));
    edit.Layout();
    EXPECT_FALSE(edit.Scroller().RightShown());
    ui_test::Mouse(edit.m_hWnd, WM_LBUTTONDOWN, 9 * 54 + 5, 2 * 23 + 5);
    ASSERT_NE(edit.PendingEdit(), nullptr);
    edit.PendingEdit()->SetWindowText("12");
    edit.CommitEdit();
    EXPECT_EQ(edit.m_fFactors[1][7], 10.0f);
    EXPECT_EQ(edit.m_fFactors[0][7], 1.0f);
}

TEST_F(CalibCharts, HeadColourEditorShowsGroupsAndSplitsReversed)
{
    CColorOffsetEdit editor;
    editor.Setup(rec.get(), 0);
    EXPECT_EQ(editor.DataGroup(0), 1);
    EXPECT_EQ(editor.DataSplit(0), 2);
    EXPECT_EQ(editor.LineLabel(0, 0), "2-3");
    EXPECT_EQ(editor.LineLabel(1, 2), "1-1");
    CRect need;
    editor.GetRequiredSize(&need);
    ASSERT_TRUE(editor.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, need, &parent, 1230));

    // A number typed into the label column's dialog goes to every colour's value of that line as its integer part.
    for (const auto& [typed, stored] : {std::pair{"2.7", 2}, std::pair{"-2.7", -2}}) {
        ui_test::AnswerNextDialog([typed = typed](CDialog& d) {
            d.SetDlgItemText(1204, typed);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ui_test::Mouse(editor.m_hWnd, WM_LBUTTONDOWN, 10, 24 + 10);
        EXPECT_EQ(editor.m_nValues[0][1][2], stored) << typed;
        EXPECT_EQ(editor.m_nValues[1][1][2], stored) << typed;
        EXPECT_EQ(editor.m_nValues[1][1][1], 0) << typed;
    }

    // The group fill dialog shows a box per group; an unticked group keeps its values.
    int visible = 0;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        for (int i = 0; i < 8; ++i)
            visible += d.GetDlgItem(1112 + i)->IsWindowVisible() ? 1 : 0;
        d.CheckDlgButton(1112, BST_UNCHECKED);
        d.SetDlgItemText(1204, "5");
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // Column 2's title opens the fill for colour 1; the results show the first box stands for data
    // group 1, in the editor's reversed order, so group 0 gets 5 and group 1 keeps -2.
    ui_test::Mouse(editor.m_hWnd, WM_LBUTTONDOWN, 2 * 60 + 10, 10);
    EXPECT_EQ(visible, 2);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(editor.m_nValues[1][0][s], 5);
    EXPECT_EQ(editor.m_nValues[1][1][2], -2);
    EXPECT_EQ(editor.m_nValues[0][0][0], 0);

    // A value typed in place.
    ui_test::Mouse(editor.m_hWnd, WM_LBUTTONDOWN, 60 + 10, 24 * 3 + 10);
    ASSERT_NE(editor.PendingEdit(), nullptr);
    editor.PendingEdit()->SetWindowText("-9");
    editor.CommitEdit();
    EXPECT_EQ(editor.m_nValues[0][1][0], -9);
}

TEST_F(CalibCharts, HeadColourDialogSizesItselfToTheEditor)
{
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        CHeadColorDlg dlg(&parent);
        dlg.m_pRecord = rec.get();
        dlg.m_nMode = mode;
        CRect window, asked, need; // the editor, the OK button, the required size
        CString caption;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            auto& self = static_cast<CHeadColorDlg&>(d);
            self.m_Editor.GetRequiredSize(&need);
            self.m_Editor.GetWindowRect(&window);
            d.GetDlgItem(IDOK)->GetWindowRect(&asked);
            d.ScreenToClient(&window);
            d.ScreenToClient(&asked);
            d.GetWindowText(caption);
            self.m_Editor.GetRequiredSize(&need);
            if (mode == 2) {
                ui_test::Mouse(self.m_Editor.m_hWnd, WM_LBUTTONDOWN, 60 + 10, 24 + 10);
                self.m_Editor.PendingEdit()->SetWindowText("1.5");
            }
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        // The editor at its required size, OK centred below it.
        EXPECT_EQ(window.Size(), need.Size());
        EXPECT_EQ(asked.left, need.Width() / 2 - 20);
        EXPECT_EQ(asked.top, need.Height() + 5);
        // One label column and two colour columns of 60, plus 4.
        EXPECT_EQ(need.Width(), 3 * 60 + 4);
        // Mode 2 has one line per group, mode 0 one line per split of each group, plus a title
        // line in both.
        EXPECT_EQ(need.Height(), (mode == 2 ? 2 + 1 : 2 * 3 + 1) * 24 + 4);
        if (mode == 2) {
            EXPECT_EQ(caption, LoadStringId(CHeadColorDlg::kYCaption));
            // OK takes the pending edit: the top line is the last group.
            EXPECT_EQ(dlg.m_Editor.m_fValues[0][1], 1.5f);
        }
    }
}

} // namespace
