#include "app/bundles/owner_bundles.h"
#include "app/machine/adjust_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/controls/medium_type_dlg.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/controls/velkor_resources.h"
#include "app/core/testing/app_fixture.h"
#include "app/machine/calib_wizard_dlg.h"
#include "app/machine/internal/head_color_dlg.h"
#include "app/machine/step_chart.h"
#include "common/channel_map.h"
#include "platform/ui/menu.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

using calib::EntryIndex;

// A page on a parent of its own, over an application object whose block describes two colours of two groups of
// three splits on 12 channels, printing at twice the native resolution. The working record is what the
// maintenance view would load: entry (k, g, s) on channel 6k + 3g + s, except (1, 1, 1) on channel 40, which the
// machine lacks.
class CalibPage : public ::testing::Test, public AppFixtureBase
{
  protected:
    // Whether the wizard's header shows bitmap id: the header's pixels are the bitmap's over the area both cover,
    // one in seven each way.
    static bool HeaderShows(CWnd& wizard, UINT id)
    {
        CBitmap want, shown;
        if (!want.LoadBitmap(id)) return false;
        shown.Attach(ui_test::GrabWindow(wizard.GetDlgItem(int(wizard_id::kHeader))->GetSafeHwnd()));
        const CSize a = want.GetBitmapDimension(), b = shown.GetBitmapDimension();
        if (std::min(a.cx, b.cx) <= 0 || std::min(a.cy, b.cy) <= 0) return false;
        for (int y = 0; y < std::min(a.cy, b.cy); y += 7)
            for (int x = 0; x < std::min(a.cx, b.cx); x += 7)
                if (shown.GetPixel(x, y) != want.GetPixel(x, y)) return false;
        return true;
    }
    void SetUp() override
    {
        AfxUiInit();
        UseShippedPackAs("CalibPagePack");
        UseVelkorResources();
        ui_test::TakeMessageBoxes();
        ASSERT_TRUE(
            parent.CreateEx(0, "CalibPageParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 700), nullptr, 0));
        tag_PRINT_PARAM& p = Block();
        p.fXDpi = 1440.0f;
        p.fYDpi = 600.0f;
        p.nChannelCount = 12;
        p.nColours = 2;
        p.nGroups = 2;
        p.nJetsPerGroup = 512;
        p.nSplitCount = 3;
        app->MachineConfig().SetCalibDpi(720.0f);
        for (auto* set : {p.nCalib0, p.nCalib1})
            for (int s = 0; s < 4; ++s)
                for (int c = 0; c < 256; ++c)
                    set[s][c][0] = set[s][c][1] = 77;
        p.nBidirOffset0[1] = 6;
        p.nBidirOffset0[2] = -4;
        p.nBidirOffset1[1] = 10;

        tag_PrintHeadOpt& r = page.m_Work;
        r.nColours = 2;
        r.nGroups = 2;
        r.nSplitCount = 3;
        r.nJetsPerGroup = 512;
        r.nJetRate = 1;
        for (uint32_t& c : r.dwChannel)
            c = 256;
        for (int k = 0; k < 2; ++k)
            for (int g = 0; g < 2; ++g)
                for (int s = 0; s < 3; ++s) {
                    const int e = EntryIndex(k, g, s);
                    r.dwChannel[e] = uint32_t(6 * k + 3 * g + s);
                    calib::ReferenceBlock(r).pos[e][0] = 10 * e;
                    calib::ReferenceBlock(r).pos[e][1] = -10 * e;
                    calib::WorkingBlock(r).pos[e][0] = 10 * e + 4;
                    calib::WorkingBlock(r).pos[e][1] = -10 * e - 2;
                }
        r.dwChannel[EntryIndex(1, 1, 1)] = 40;
        for (int i = 0; i < 24; ++i)
            r.fStdStep[i] = 1.0f + float(i) / 64.0f;
    }
    void TearDown() override
    {
        if (page.GetSafeHwnd()) page.DestroyWindow();
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("CalibPagePack");
    }
    tag_PRINT_PARAM& Block() { return app->Settings().MutableParam(); }
    void Make() { ASSERT_TRUE(page.Create(adjust_id::kTemplate, &parent)); }
    void Click(UINT id)
    {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(page.GetDlgItem(int(id))->m_hWnd));
    }

    CWnd parent;
    CAdjustPage page{CalibOwnersOf(*app)};
};

// The next skinned question ends with reply; asked counts the questions.
void AnswerQuestion(int reply, int& asked)
{
    ui_test::AnswerNextDialog([reply, &asked](CDialog& d) {
        ++asked;
        d.EndDialog(reply);
    });
}

TEST_F(CalibPage, MultipleAndRowModeFromTheBlock)
{
    const struct
    {
        float xdpi;
        uint32_t splits;
        int m;
        bool rowMode;
    } cases[] = {{1440, 3, 2, true}, {360, 1, 1, false}, {720, 2, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdpi);
        Block().fXDpi = c.xdpi;
        Block().nSplitCount = c.splits;
        CAdjustPage one{CalibOwnersOf(*app)};
        one.m_Work = page.m_Work;
        ASSERT_TRUE(one.Create(adjust_id::kTemplate, &parent));
        EXPECT_EQ(one.m_nMultiple, c.m);
        EXPECT_EQ(one.m_Chart.m_nMultiple, c.m);
        EXPECT_EQ(one.m_bRowMode != 0, c.rowMode);
        EXPECT_EQ(one.GetDlgItem(int(adjust_id::kRowMode))->IsWindowVisible() != FALSE, c.rowMode);
        EXPECT_EQ(one.m_fBidir[1], 6.0f / float(c.m));
        one.DestroyWindow();
    }
}

TEST_F(CalibPage, ApplyStoresTheShownValues)
{
    Make();
    // m = 2: a shown delta of 2 native dots is 4 stored dots.
    EXPECT_EQ(page.m_Chart.Delta(0, 1, 2, 0), 2);
    EXPECT_EQ(page.m_fBidir[2], -2.0f);
    page.SetDlgItemText(adjust_id::kBidirMiddle, "1.5");
    auto* speed = static_cast<CComboBox*>(page.GetDlgItem(int(adjust_id::kSpeed)));
    speed->SetCurSel(2);
    Click(adjust_id::kApply);
    EXPECT_EQ(Block().nBidirOffset0[2], 3);
    EXPECT_EQ(Block().nCalib0[2][5][0], 10 * EntryIndex(0, 1, 2) + 4);
    EXPECT_EQ(Block().nCalib0[0][5][0], 77);
    EXPECT_EQ(Block().nCalib1[2][40][0], 0);
    EXPECT_EQ(Block().fPassStepFactor, 1.0f);
    EXPECT_EQ(Block().fStepFactor[0], 1.0f);
    EXPECT_EQ(Block().fStepFactor[3], 1.0f + 3.0f / 64.0f);
    EXPECT_EQ(Block().fLargePassStep[1][7], 1.0f);
}

// A control whose text is no number stops apply: the exchange's message names it, and nothing reaches the block.
TEST_F(CalibPage, ApplyStopsWhenTheExchangeFails)
{
    Make();
    auto before = std::make_unique<tag_PRINT_PARAM>(Block());
    page.SetDlgItemText(adjust_id::kBidirLow, "abc");
    Click(adjust_id::kApply);
    EXPECT_EQ(ui_test::TakeMessageBoxes().size(), 1u);
    EXPECT_EQ(std::memcmp(&Block(), before.get(), sizeof(tag_PRINT_PARAM)), 0);
}

TEST_F(CalibPage, SwitchingTheSetTwiceRestoresTheShownValues)
{
    Make();
    const calib::CalibBlock work = calib::WorkingBlock(page.m_Work);
    auto* box = static_cast<CButton*>(page.GetDlgItem(int(adjust_id::kCalibSet)));
    box->SetCheck(BST_CHECKED);
    Click(adjust_id::kCalibSet);
    EXPECT_EQ(page.m_bCalibSet, 1);
    EXPECT_EQ(page.m_fBidir[1], 5.0f);
    EXPECT_EQ(calib::WorkingBlock(page.m_Work).pos[EntryIndex(0, 0, 1)][0], 77);
    box->SetCheck(BST_UNCHECKED);
    Click(adjust_id::kCalibSet);
    EXPECT_EQ(page.m_bCalibSet, 0);
    EXPECT_EQ(std::memcmp(&calib::WorkingBlock(page.m_Work), &work, sizeof work), 0);
    EXPECT_EQ(page.m_fBidir[1], 3.0f);
    EXPECT_EQ(page.m_fBidir[2], -2.0f);
}

TEST_F(CalibPage, CopySpeedMenuGreysTheCurrentSpeed)
{
    Make();
    for (int c = 0; c < 256; ++c)
        Block().nCalib0[0][c][1] = c;
    ui_test::AnswerNextPopupMenu(adjust_id::kCopyToSpeed2);
    Click(adjust_id::kCopySpeed);
    const auto items = ui_test::LastPopupMenuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, adjust_id::kCopyToSpeed0);
    EXPECT_FALSE(items[0].enabled);
    EXPECT_TRUE(items[1].enabled);
    EXPECT_TRUE(items[2].enabled);
    EXPECT_EQ(std::memcmp(Block().nCalib0[2], Block().nCalib0[0], sizeof Block().nCalib0[0]), 0);
    EXPECT_EQ(Block().nCalib1[2][9][1], 77);
}

TEST_F(CalibPage, ResetAfterBothQuestions)
{
    Make();
    page.m_BigPass.m_fFactors[0][3] = 2.0f;
    int asked = 0;
    AnswerQuestion(IDYES, asked);
    AnswerQuestion(IDYES, asked);
    Click(adjust_id::kReset);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(
        std::memcmp(&calib::WorkingBlock(page.m_Work), &calib::ReferenceBlock(page.m_Work), sizeof(calib::CalibBlock)),
        0);
    for (float f : page.m_Work.fStdStep)
        EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(page.m_BigPass.m_fFactors[0][3], 1.0f);
    for (auto* set : {Block().nCalib0, Block().nCalib1})
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(set[s][4][0], 10 * EntryIndex(0, 1, 1));
    EXPECT_EQ(page.m_Chart.Delta(0, 1, 1, 0), 0);

    // Answering No to the first question changes nothing.
    calib::WorkingBlock(page.m_Work).pos[0][0] = 999;
    AnswerQuestion(IDNO, asked);
    Click(adjust_id::kReset);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(calib::WorkingBlock(page.m_Work).pos[0][0], 999);
}

TEST_F(CalibPage, StepFactorsEditedReachTheBlockAtOnce)
{
    Make();
    page.m_Work.fStdStep[0] = 1.25f;
    page.m_Work.fStdStep[5] = 0.75f;
    EXPECT_EQ(page.SendMessage(WM_STEP_FACTOR_EDITED, 0, 0), 0);
    EXPECT_EQ(Block().fPassStepFactor, 1.25f);
    EXPECT_EQ(Block().fStepFactor[0], 1.0f);
    EXPECT_EQ(Block().fStepFactor[5], 0.75f);
}

TEST_F(CalibPage, AccessLevelGatesTheEditingButtons)
{
    Make();
    for (BOOL level : {FALSE, TRUE}) {
        page.SetAccessLevel(level, FALSE);
        for (UINT id : {adjust_id::kCopySpeed, adjust_id::kReset, adjust_id::kMirror})
            EXPECT_EQ(page.GetDlgItem(int(id))->IsWindowEnabled() != FALSE, level != FALSE) << id;
        EXPECT_TRUE(page.GetDlgItem(int(adjust_id::kApply))->IsWindowEnabled());
    }
}

TEST_F(CalibPage, WizardNavigationAndItsEnd)
{
    Make();
    Click(adjust_id::kWizard);
    ASSERT_NE(page.m_pWizard, nullptr);
    CCalibWizardDlg& w = *page.m_pWizard;
    auto enabled = [&](UINT id) { return w.GetDlgItem(int(id))->IsWindowEnabled() != FALSE; };
    EXPECT_EQ(w.m_nStep, -1);
    EXPECT_TRUE(HeaderShows(w, wizard_id::kStartPicture));
    EXPECT_FALSE(enabled(wizard_id::kPrevious));
    EXPECT_FALSE(enabled(wizard_id::kPrint));

    const auto next = [&] { w.SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kNext, BN_CLICKED), 0); };
    const auto previous = [&] { w.SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kPrevious, BN_CLICKED), 0); };
    next();
    EXPECT_EQ(w.m_nStep, 0);
    EXPECT_TRUE(enabled(wizard_id::kPrint));
    EXPECT_FALSE(enabled(wizard_id::kPrevious));
    EXPECT_TRUE(w.GetDlgItem(int(wizard_id::kIntroPicture))->IsWindowVisible());
    next();
    EXPECT_TRUE(enabled(wizard_id::kPrevious));
    EXPECT_TRUE(w.m_StepPage.IsWindowVisible());
    EXPECT_TRUE(HeaderShows(w, wizard_id::kFirstStepPicture + 1));
    EXPECT_FALSE(HeaderShows(w, wizard_id::kStartPicture));
    // Two passes are always offered, marked and chosen.
    auto* passes = static_cast<CComboBox*>(w.m_StepPage.GetDlgItem(int(wizard_id::kPassList)));
    CString text;
    passes->GetLBText(passes->GetCurSel(), text);
    EXPECT_EQ(text, "*2PASS");
    for (int i = 0; i < 4; ++i)
        next();
    EXPECT_EQ(w.m_nStep, 5);
    EXPECT_FALSE(enabled(wizard_id::kNext));
    EXPECT_TRUE(w.m_BidirPage.IsWindowVisible());
    EXPECT_FALSE(w.m_ColorOffsetPage.IsWindowVisible());
    previous();
    EXPECT_TRUE(w.m_ColorOffsetPage.IsWindowVisible());
    EXPECT_TRUE(enabled(wizard_id::kNext));
    EXPECT_FALSE(w.m_ColorOffsetPage.GetDlgItem(int(wizard_id::kSpeed))->IsWindowEnabled());

    // Cancel tells the page after the wizard's handler returned; the page then removes the wizard and keeps its
    // values.
    const float shown = page.m_fBidir[1];
    w.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_NE(page.m_pWizard, nullptr);
    ui_test::ProcessEvents();
    EXPECT_EQ(page.m_pWizard, nullptr);
    EXPECT_EQ(page.m_fBidir[1], shown);
}

TEST_F(CalibPage, WizardOkReloadsThePageOnlyAfterAStep)
{
    Make();
    Click(adjust_id::kWizard);
    ASSERT_NE(page.m_pWizard, nullptr);
    // OK before Next: wParam 0, the page does not reload.
    Block().nBidirOffset0[1] = 20;
    page.m_pWizard->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ui_test::ProcessEvents();
    EXPECT_EQ(page.m_pWizard, nullptr);
    EXPECT_EQ(page.m_fBidir[1], 3.0f);

    Click(adjust_id::kWizard);
    ASSERT_NE(page.m_pWizard, nullptr);
    CCalibWizardDlg& w = *page.m_pWizard;
    for (int i = 0; i < 7; ++i)
        w.SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kNext, BN_CLICKED), 0);
    w.m_BidirPage.SetDlgItemText(adjust_id::kBidirMiddle, "4");
    w.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ui_test::ProcessEvents();
    EXPECT_EQ(page.m_pWizard, nullptr);
    EXPECT_EQ(Block().nBidirOffset0[2], 8);
    EXPECT_EQ(page.m_fBidir[2], 4.0f);
    EXPECT_EQ(page.m_fBidir[1], 10.0f);
}

} // namespace

namespace {

// The wizard's step page: the feed length of the Part's four groups of 512 jets at four passes, the correction by a
// measured deviation, and make base, which leaves factors of exactly 1.0 alone.
TEST_F(CalibPage, WizardStepPageCorrectsAndMakesBase)
{
    Block().nGroups = 4;
    Block().nJetsPerGroup = 512;
    Block().bGroupJoint = 0;
    Block().fYStepScale = 2.0f;
    for (int i = 0; i < 24; ++i)
        Block().fStepFactor[i] = 1.0f;
    Block().fStepFactor[1] = 1.25f;
    Block().fStepFactor[3] = 0.9f;
    Make();
    Click(adjust_id::kWizard);
    ASSERT_NE(page.m_pWizard, nullptr);
    CWizardStepPage& steps = page.m_pWizard->m_StepPage;
    EXPECT_EQ(steps.m_nPass, 2);
    CString shown;
    steps.GetDlgItemText(wizard_id::kFactor, shown);
    EXPECT_EQ(shown, "1.2500");

    steps.m_nPass = 4;
    EXPECT_EQ(steps.FeedLength(), 960);
    steps.m_nPass = 2;
    steps.SetDlgItemText(wizard_id::kDeviation, "2");
    steps.SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kCorrect, BN_CLICKED), 0);
    const float corrected = 1.25f / (1.0f - 2.0f / float(steps.FeedLength()));
    EXPECT_EQ(steps.m_fFactors[1], corrected);
    EXPECT_EQ(steps.m_fDeviation, 0.0f);
    // Out of range: nothing happens.
    steps.SetDlgItemText(wizard_id::kDeviation, "16");
    steps.SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kCorrect, BN_CLICKED), 0);
    EXPECT_EQ(steps.m_fFactors[1], corrected);

    // Make base takes the factor as the edit shows it, to four places.
    steps.GetDlgItemText(wizard_id::kFactor, shown);
    const float base = std::stof(shown.GetString());
    int asked = 0;
    AnswerQuestion(IDYES, asked);
    steps.SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kMakeBase, BN_CLICKED), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(steps.m_fFactors[1], 1.0f);
    EXPECT_EQ(steps.m_fFactors[0], 1.0f);
    EXPECT_EQ(steps.m_fFactors[3], 0.9f / base);
    EXPECT_EQ(Block().fYStepScale, 2.0f * base);

    // Saving stores the table without the one-pass word.
    Block().fPassStepFactor = 0.5f;
    ASSERT_TRUE(steps.Save());
    EXPECT_EQ(Block().fStepFactor[3], 0.9f / base);
    EXPECT_EQ(Block().fPassStepFactor, 0.5f);
    page.m_pWizard->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ui_test::ProcessEvents();
}

// A print stores its page's values first; Cancel afterwards keeps them in the block, and the page, told 0, keeps
// what it showed.
TEST_F(CalibPage, WizardCancelKeepsOnlyWhatAPrintStored)
{
    Make();
    Click(adjust_id::kWizard);
    ASSERT_NE(page.m_pWizard, nullptr);
    CCalibWizardDlg& w = *page.m_pWizard;
    for (int i = 0; i < 6; ++i)
        w.SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kNext, BN_CLICKED), 0);
    ASSERT_EQ(w.m_nStep, 5);
    w.m_BidirPage.SetDlgItemText(adjust_id::kBidirLow, "2.5");
    w.SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kPrint, BN_CLICKED), 0);
    EXPECT_EQ(Block().nBidirOffset0[1], 5);
    // A value changed after the print reaches nothing.
    w.m_BidirPage.SetDlgItemText(adjust_id::kBidirHigh, "7");
    w.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ui_test::ProcessEvents();
    EXPECT_EQ(page.m_pWizard, nullptr);
    EXPECT_EQ(Block().nBidirOffset0[1], 5);
    EXPECT_EQ(Block().nBidirOffset0[3], 0);
    EXPECT_EQ(page.m_fBidir[1], 3.0f);
}

} // namespace

namespace {

// The medium's step values through the media dialog answered with the medium chosen: its 24 factors become the
// working ones, its two scales go to the block.
TEST_F(CalibPage, MediumStepFactorsThroughTheMediaDialog)
{
    const std::string folder = scratch.Path() + "/media";
    std::filesystem::create_directories(folder);
    // An empty media folder loads nothing but becomes the folder new media go to.
    (void)app->DataFiles().Media().Load(folder.c_str());
    tag_Medium_Property medium{};
    float factors[24];
    for (int i = 0; i < 24; ++i)
        factors[i] = 1.0f + float(i) / 128.0f;
    std::memcpy(medium.dwCalib, factors, sizeof factors);
    medium.fYFeedScale = 33.5f;
    medium.fYStepScale = 1.125f;
    ASSERT_NE(app->DataFiles().Media().Add(medium, "film"), nullptr);
    Make();
    ui_test::AnswerNextDialog([](CDialog& d) {
        static_cast<CMediumTypeDlg&>(d).m_nChosen = 0;
        d.EndDialog(IDYES);
    });
    Click(adjust_id::kMediumSteps);
    EXPECT_EQ(std::memcmp(page.m_Work.fStdStep, factors, sizeof factors), 0);
    EXPECT_EQ(Block().fYFeedScale, 33.5f);
    EXPECT_EQ(Block().fYStepScale, 1.125f);

    // Closed without a choice: nothing changes.
    page.m_Work.fStdStep[2] = 2.0f;
    ui_test::AnswerNextDialog([](CDialog& d) { d.EndDialog(IDCANCEL); });
    Click(adjust_id::kMediumSteps);
    EXPECT_EQ(page.m_Work.fStdStep[2], 2.0f);
}

// Offsets entered without a print: the head colour dialog on the working copy, per head with the row mode (three
// splits), and its values added to the chart's shown word.
TEST_F(CalibPage, EnteredOffsetsAreAddedToTheChart)
{
    Make();
    ASSERT_EQ(page.m_bRowMode, 1);
    int mode = -1;
    ui_test::AnswerNextDialog([&mode](CDialog& d) {
        auto& dlg = static_cast<CHeadColorDlg&>(d);
        mode = dlg.m_nMode;
        dlg.m_Editor.m_nValues[1][0][0] = 3;
        dlg.m_Editor.m_nValues[0][1][0] = -1;
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Click(adjust_id::kEnterOffsets);
    EXPECT_EQ(mode, 1);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(page.m_Chart.Delta(1, 0, s, 0), 2 + 3) << s;
        EXPECT_EQ(page.m_Chart.Delta(0, 1, s, 0), 2 - 1) << s;
        EXPECT_EQ(page.m_Chart.Delta(0, 0, s, 0), 2) << s;
    }
    // Apply takes them into the block: m = 2 stored dots a shown one.
    Click(adjust_id::kApply);
    EXPECT_EQ(Block().nCalib0[0][6][0], 10 * EntryIndex(1, 0, 0) + 10);
}

} // namespace

namespace {

// The wizard's colour-offset page on the simulated printer's configuration: a value entered at one speed goes into
// the calibration set at that speed when the speed changes, and comes back when the speed does, in either set.
TEST_F(CalibPage, WizardColourOffsetSpeedsKeepTheirValuesInBothSets)
{
    ASSERT_TRUE(app->ConfigSet().LoadFromFile(VELKOR_SIMPRINTER "/PCS.pcm"));
    const tag_PrintHeadOpt* rec = app->ConfigSet().GetCurHeadOpt();
    ASSERT_NE(rec, nullptr);
    Block().nChannelCount = 256;
    const MappedChannel e = *ChannelMap(*rec, 256).All().begin();
    Make();
    Click(adjust_id::kWizard);
    ASSERT_NE(page.m_pWizard, nullptr);
    CCalibWizardDlg& w = *page.m_pWizard;
    for (int i = 0; i < 3; ++i)
        w.SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kNext, BN_CLICKED), 0);
    CWizardColorOffsetPage& colours = w.m_ColorOffsetPage;
    ASSERT_TRUE(colours.IsWindowVisible());
    auto* speed = static_cast<CComboBox*>(colours.GetDlgItem(int(wizard_id::kSpeed)));
    auto choose = [&](int s) {
        speed->SetCurSel(s);
        colours.SendMessage(WM_COMMAND, MAKEWPARAM(wizard_id::kSpeed, CBN_SELCHANGE), LPARAM(speed->m_hWnd));
    };
    for (int set : {0, 1}) {
        SCOPED_TRACE(set);
        page.m_bCalibSet = set;
        int values[16][8][16] = {};
        values[e.colour][e.group][e.split] = 5 + set;
        const int before = colours.m_Chart.Delta(e.colour, e.group, e.split, 0);
        colours.m_Chart.AddOffsets(values, FALSE);
        choose(1);
        int32_t(*pairs)[256][2] = set ? Block().nCalib1 : Block().nCalib0;
        EXPECT_EQ(pairs[0][e.channel][0],
                  (before + 5 + set) * 2 +
                      calib::ReferenceBlock(w.m_Work).pos[EntryIndex(e.colour, e.group, e.split)][0]);
        EXPECT_EQ(colours.m_Chart.Delta(e.colour, e.group, e.split, 0),
                  (77 - calib::ReferenceBlock(w.m_Work).pos[EntryIndex(e.colour, e.group, e.split)][0]) / 2);
        choose(0);
        EXPECT_EQ(colours.m_Chart.Delta(e.colour, e.group, e.split, 0), before + 5 + set);
    }
    w.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ui_test::ProcessEvents();
}

} // namespace
