// The maintenance view with its own pages on the simulated printer and the configuration set of the simulated
// printer's program folder, made as the program makes it: the tabs in their order (the head height tab only with
// the carriage-height module, the voltage-trim page without one), the painted strip and its clicks, the access
// levels each page takes at its making and through the password command, the settings copied into the pages,
// what the main window hands the pages through the view, and a page's apply reaching the board.
#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <string>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/machine/machine_pages.h"
#include "app/machine/maint_view.h"
#include "app/machine/testing/motion_pages_fixture.h"
#include "common/record_flags.h"
#include "common/units.h"

namespace {

class MaintViewSim : public MotionPagesSim
{
  public:
    void SetUp() override
    {
        MotionPagesSim::SetUp();
        ASSERT_TRUE(app->ConfigSet().LoadFromFile(VELKOR_SIMPRINTER "/PCS.pcm"));
    }
    void TearDown() override
    {
        DropView();
        MotionPagesSim::TearDown();
    }
    // The view as the program makes it for the main window's maintenance tab, with a level in force.
    void MakeView(uint32_t level, bool module)
    {
        DropView();
        app->RunSettings().SetAccessLevel(level);
        uint32_t& options = app->Settings().MutableParam().dwConfigOptions;
        options = module ? options | config_opt::kHeightDetector : options & ~config_opt::kHeightDetector;
        pages = std::make_unique<CMachinePages>(MachinePagesOwnersOf(*app));
        view = pages->MakePage(3, &parent);
        ASSERT_NE(dynamic_cast<CMaintView*>(view), nullptr);
        view->UpdateWindow();
        ui_test::ProcessEvents();
    }
    void DropView()
    {
        if (!view) return;
        pages->PagesGone();
        view->DestroyWindow();
        delete view;
        view = nullptr;
    }
    CMaintView& View() { return *dynamic_cast<CMaintView*>(view); }
    std::vector<CDialog*> Pages() const
    {
        std::vector<CDialog*> pages;
        for (tag_MaintTabItem* e = dynamic_cast<CMaintView*>(view)->FirstEntry(); e; e = e->pNext)
            pages.push_back(e->pPage);
        return pages;
    }
    void ClickTab(tag_MaintTabItem* e)
    {
        ui_test::Mouse(view->GetSafeHwnd(), WM_LBUTTONDOWN, e->rcHeader.left + 5, 10);
        view->UpdateWindow();
        ui_test::ProcessEvents();
    }
    static bool Enabled(CWnd& page, UINT id)
    {
        CWnd* w = page.GetDlgItem(int(id));
        return w && w->IsWindowEnabled() != FALSE;
    }
    static bool Shown(CWnd& page, UINT id)
    {
        CWnd* w = page.GetDlgItem(int(id));
        return w && w->IsWindowVisible() != FALSE;
    }

    std::unique_ptr<CMachinePages> pages;
    CWnd* view = nullptr;
};

// With and without the carriage-height module: every tab page made with the view in the fixed order, titled by
// its string, the first one shown; the voltage-trim page is there without a window.
TEST_F(MaintViewSim, EveryPageIsMadeInTheTabOrder)
{
    for (const bool module : {false, true}) {
        SCOPED_TRACE(module);
        MakeView(0, module);
        CMaintView& v = View();
        std::vector<CDialog*> expected = {&v.m_TemperatureVoltagePage, &v.m_MotionPage, &v.m_AdjustPage,
                                          &v.m_SysInfoPage};
        if (module) expected.insert(expected.begin() + 2, &v.m_HeadHeightPage);
        EXPECT_EQ(Pages(), expected);
        const std::vector<UINT> titles =
            module ? std::vector<UINT>{kTemperatureVoltageTitle, kMotionTitle, kHeadHeightTitle, kAdjustTitle,
                                       kSysInfoTitle}
                   : std::vector<UINT>{kTemperatureVoltageTitle, kMotionTitle, kAdjustTitle, kSysInfoTitle};
        size_t i = 0;
        for (tag_MaintTabItem* e = v.FirstEntry(); e; e = e->pNext, ++i) {
            ASSERT_LT(i, titles.size());
            CString title;
            title.LoadString(titles[i]);
            EXPECT_STREQ(e->szTitle, title.GetString());
            EXPECT_NE(e->pPage->GetSafeHwnd(), nullptr) << e->szTitle;
            // The first page is the current one, the only one shown.
            EXPECT_EQ(e->pPage->IsWindowVisible() != FALSE, i == 0) << e->szTitle;
        }
        EXPECT_EQ(v.m_HeadHeightPage.GetSafeHwnd() != nullptr, module);
        EXPECT_EQ(v.m_VTrimPage.GetSafeHwnd(), nullptr);
        // The temperature and voltage page laid out over the view's width: its grid and state grid are there.
        EXPECT_NE(v.m_TemperatureVoltagePage.m_Grid.GetSafeHwnd(), nullptr);
        EXPECT_NE(v.m_TemperatureVoltagePage.m_StateGrid.GetSafeHwnd(), nullptr);
    }
}

// Each header is its title's width plus 60 pixels, neighbours share a pixel, the current one is drawn with the
// current tab's picture and the others with the strip's; a click on a header shows its page and hides the other.
TEST_F(MaintViewSim, StripIsPaintedAndAClickChoosesItsPage)
{
    MakeView(0, false);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont font;
    font.CreatePointFont(100, "Arial");
    dc.SelectObject(&font);
    CBitmap tab, current;
    ASSERT_TRUE(tab.LoadBitmap(kMaintTabBitmap));
    ASSERT_TRUE(current.LoadBitmap(kMaintTabCurrentBitmap));
    auto check = [&](tag_MaintTabItem* chosen) {
        CBitmap picture;
        picture.Attach(ui_test::GrabWindow(view->GetSafeHwnd()));
        int left = -1;
        for (tag_MaintTabItem* e = View().FirstEntry(); e; e = e->pNext) {
            EXPECT_EQ(e->rcHeader, CRect(left, 0, left + dc.GetTextExtent(e->szTitle).cx + 60, 24)) << e->szTitle;
            left = e->rcHeader.right - 1;
            // The pictures are plain along a row; row 2 holds no text.
            const COLORREF want = (e == chosen ? current : tab).GetPixel(0, 2);
            EXPECT_EQ(picture.GetPixel(e->rcHeader.left + 4, 2), want) << e->szTitle;
        }
        EXPECT_EQ(picture.GetPixel(left + 10, 2), tab.GetPixel(0, 2)) << "the rest of the strip";
    };
    check(View().FirstEntry());
    tag_MaintTabItem* second = View().FirstEntry()->pNext;
    ClickTab(second);
    EXPECT_TRUE(View().m_MotionPage.IsWindowVisible());
    EXPECT_FALSE(View().m_TemperatureVoltagePage.IsWindowVisible());
    check(second);
}

// Levels 0 to 3, at the pages' making and then through the password command. A page made under a level takes
// (level 1, level 2 or above); the command hands every page (any level 1 to 3, service level 2 only), the
// temperature and voltage page the any-level flag alone. Per page, a control of each rule:
// - motion: measure X (1077) enabled by either flag, the speed-table row 1051 shown by the service flag;
// - head height: the reference height (1124) enabled by either flag, the jog distance (1131) by the service flag;
// - calibration: copy speed (1142) enabled by the any-level flag;
// - temperature and voltage: apply (1187) enabled by the any-level flag at the making, the waveform reload (1141)
//   by the service flag at the making and by the any-level flag through the command.
TEST_F(MaintViewSim, AccessLevelsReachThePagesAsMadeAndThroughTheCommand)
{
    struct Flags
    {
        bool any, service;
    };
    struct Case
    {
        uint32_t level;
        Flags made, command;
    };
    const Case cases[] = {
        {0, {false, false}, {false, false}},
        {1, {true, false}, {true, false}},
        {2, {false, true}, {true, true}},
        {3, {false, true}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        MakeView(c.level, true);
        CMaintView& v = View();
        // The motion page shown, so that its rows show as they would.
        v.ActivatePage(v.FirstEntry()->pNext);
        auto expect = [&](const Flags& f, bool made) {
            SCOPED_TRACE(made ? "made" : "command");
            EXPECT_EQ(Enabled(v.m_MotionPage, 1077), f.any || f.service);
            EXPECT_EQ(Shown(v.m_MotionPage, 1051), f.service);
            EXPECT_EQ(Enabled(v.m_HeadHeightPage, kHpRefHeight), f.any || f.service);
            EXPECT_EQ(Enabled(v.m_HeadHeightPage, kHpJogDistance), f.service);
            EXPECT_EQ(Enabled(v.m_AdjustPage, adjust_id::kCopySpeed), f.any);
            EXPECT_EQ(Enabled(v.m_TemperatureVoltagePage, tvpage::kReloadWave), made ? f.service : f.any);
            if (made) {
                EXPECT_EQ(Enabled(v.m_TemperatureVoltagePage, tvpage::kApply), f.any);
            }
        };
        expect(c.made, true);
        pages->ApplyAccessLevel(c.level);
        expect(c.command, false);
    }
}

// The settings: the selected calibration set's positions at the calibration page's speed go into its working
// record entry by entry through the channel map (a channel of 256 or more leaves its entry), the per-head words,
// the steps with row 0 from the one-pass step factor, the large-pass factors into its editor; the motion part
// into the motion page; the head table into the temperature and voltage page.
TEST_F(MaintViewSim, LoadSettingsCopiesTheBlockIntoThePages)
{
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    MakeView(0, false);
    p.nColours = 2;
    p.nGroups = 1;
    p.nSplitCount = 2;
    p.nCalibSet = 1;
    // Entry (colour, group, split) -> channel: (0,0,0) 5, (0,0,1) 300, (1,0,0) 7, (1,0,1) 6.
    p.dwChannelMap[0][0][0] = 5;
    p.dwChannelMap[0][0][1] = 300;
    p.dwChannelMap[1][0][0] = 7;
    p.dwChannelMap[1][0][1] = 6;
    for (int speed = 0; speed < 3; ++speed)
        for (int ch : {5, 6, 7})
            for (int d = 0; d < 2; ++d) {
                p.nCalib0[speed][ch][d] = -1;
                p.nCalib1[speed][ch][d] = 1000 * speed + 10 * ch + d;
            }
    p.nHeadBase[0][0] = 41;
    p.nHeadBase[1][0] = 42;
    for (int i = 0; i < 24; ++i)
        p.fStepFactor[i] = 500.0f + float(i);
    p.fPassStepFactor = 1.25f;
    p.fLargePassStep[1][7] = 0.75f;
    p.fVoltage[3] = 17.5f;
    p.dwXSpeed[4] = 12345;
    const tag_PrintHeadOpt before = *app->ConfigSet().GetCurHeadOpt();
    auto* speedList = static_cast<CComboBox*>(View().m_AdjustPage.GetDlgItem(int(adjust_id::kSpeed)));
    ASSERT_NE(speedList, nullptr);
    const tag_PrintHeadOpt& r = View().m_AdjustPage.m_Work;
    for (const int speed : {-1, 1, 2}) {
        speedList->SetCurSel(speed);
        ASSERT_TRUE(View().LoadSettings());
        const int s = 1000 * std::max(speed, 0);
        EXPECT_EQ(r.nPosB[0][0], s + 50) << speed;
        EXPECT_EQ(r.nPosB[0][1], s + 51);
        EXPECT_EQ(r.nPosB[1][0], before.nPosB[1][0]) << "channel 300 leaves its entry";
        EXPECT_EQ(r.nPosB[1][1], before.nPosB[1][1]);
        EXPECT_EQ(r.nPosB[8 * 16][0], s + 70);
        EXPECT_EQ(r.nPosB[8 * 16 + 1][1], s + 61);
        EXPECT_EQ(r.nPosB[2][0], before.nPosB[2][0]) << "beyond the split count";
    }
    EXPECT_EQ(r.dwHeadWord[0], 41u);
    EXPECT_EQ(r.dwHeadWord[8], 42u);
    EXPECT_EQ(r.fStdStep[0], 1.25f);
    EXPECT_EQ(r.fStdStep[23], 523.0f);
    EXPECT_EQ(View().m_AdjustPage.m_BigPass.m_fFactors[1][7], 0.75f);
    // The motion page shows the X speed 4 row (whole millimetres) from the motion part it was given.
    View().m_MotionPage.UpdateData(FALSE);
    EXPECT_EQ(Text(View().m_MotionPage, 1218), std::to_string(DotsToWholeMm(12345, p.fXDpi)));
    EXPECT_EQ(View().m_TemperatureVoltagePage.m_HeadTable.fVoltage[3], 17.5f);
    // A speed beyond the list's three is taken as the highest, below it as the lowest.
    tag_PrintHeadOpt clamped = before;
    MapCalibrationIntoRecord(p, 5, clamped);
    EXPECT_EQ(clamped.nPosB[0][0], 2050);
    MapCalibrationIntoRecord(p, -3, clamped);
    EXPECT_EQ(clamped.nPosB[0][0], 50);
}

// What the main window hands the pages through the view: the unit to the motion and head height pages, the
// waveform name, the media thickness and the Y step scale factor to their pages, the carriage-height module's state
// only while its page is visible; nothing through pages that made no view.
TEST_F(MaintViewSim, MainWindowHooksReachTheirPages)
{
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    p.fCleanPosMm = 25.4f;  // motion row 1058
    p.fRefHeightMm = 50.8f; // head height field 1124
    MakeView(0, true);
    CMaintView& v = View();
    pages->SetUiUnit(1, "inch");
    EXPECT_EQ(Text(v.m_MotionPage, 1058), "1");
    EXPECT_EQ(Text(v.m_HeadHeightPage, kHpRefHeight), "2");
    pages->ShowWaveformName("Wave A");
    EXPECT_EQ(Text(v.m_TemperatureVoltagePage, tvpage::kWaveName), "Wave A");
    p.fMediaThicknessMm = 2.54f;
    pages->RefreshHeadHeightPage();
    EXPECT_EQ(Text(v.m_HeadHeightPage, kHpMediaThickness), "0.1");
    pages->SetMotionStepFactor(1.5f);
    EXPECT_EQ(Text(v.m_MotionPage, kMoYStepScale), "1.5");
    // The module's state: not shown while the head height page is hidden, shown once it is chosen.
    const std::string before = Text(v.m_HeadHeightPage, kHpPosition);
    pages->ShowModuleState(0, 0x8000 + 100);
    EXPECT_EQ(Text(v.m_HeadHeightPage, kHpPosition), before);
    ClickTab(v.FirstEntry()->pNext->pNext);
    ASSERT_TRUE(v.m_HeadHeightPage.IsWindowVisible());
    pages->ShowModuleState(0, 0x8000 + 100);
    EXPECT_NE(Text(v.m_HeadHeightPage, kHpPosition), before);
    // Pages that made no view take nothing.
    CMachinePages none(MachinePagesOwnersOf(*app));
    none.ShowWaveformName("Wave B");
    none.ShowModuleState(0, 0);
    none.RefreshHeadPage();
    EXPECT_EQ(Text(v.m_TemperatureVoltagePage, tvpage::kWaveName), "Wave A");
}

// A page's apply through the view: the motion page, chosen by its tab, stores a speed typed with a level; the
// block goes to the driver, and the board runs the carriage at the new speed.
TEST_F(MaintViewSim, AMotionApplyThroughTheViewReachesTheBoard)
{
    app->Settings().MutableParam().fXDpi = 254;
    MakeView(1, false);
    CMaintView& v = View();
    ClickTab(v.FirstEntry()->pNext);
    ASSERT_TRUE(v.m_MotionPage.IsWindowVisible());
    v.m_MotionPage.SetDlgItemText(1216, "50.8");
    Click(v.m_MotionPage, kMoApply);
    EXPECT_EQ(app->Settings().Param().dwXSpeed[2], 508u); // 50.8 mm at 254 dpi
    EXPECT_EQ(context.Param().dwXSpeed[2], 508u);
    ASSERT_EQ(context.Dev().MOV_MoveX(0, 2, 2000, 0), 1);
    ASSERT_FALSE(machine->Runs().empty());
    EXPECT_EQ(machine->Runs().back().axis, 0);
    EXPECT_EQ(machine->Runs().back().run.speed, 508u);
}

} // namespace
