// The head height page on a simulated machine with the carriage-height module, on virtual time: the held jog
// buttons, apply, the height reset and the lifter initialisation behind the wait dialog, the detector switch, the
// media thickness from the module's position, and the module state display.
//
// The world (as the driver's capping tests have it): the carriage-height counts grow downwards, the top sensor at
// 200 where the counter reads 0x8000, 10 counts a millimetre; the table 50 mm below zero, media 1 mm thick on it
// under the start position, the detector's tip 3 mm below the heads when out; the heads start at 670, 47 mm below
// zero.
#include "app/bundles/owner_bundles.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_probe.h"
#include "app/machine/head_height_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/controls/main_win_dialogs.h"
#include "app/controls/static_box.h"
#include "app/machine/testing/motion_pages_fixture.h"
#include "common/record_flags.h"
#include "jobdriver/testing/capping_geometry.h"

namespace {

constexpr int kZero = 0x8000;
// The height drive stops at the driver's first poll past its target, up to this many counts beyond it.
constexpr double kHeightStopCounts = 3;

class HeightPageSim : public MotionPagesSim
{
  public:
    HeightPageSim() { UseCappingHeights(machineConfig); }
    void SetUp() override
    {
        MotionPagesSim::SetUp();
        tag_PRINT_PARAM& p = context.Param();
        p.fDetectorOffsetMm = 3;
        p.fStartX = 100;
        p.fDetectorXOffsetMm = 2;
        p.fHeightSearchMm = 30;
        ASSERT_NO_FATAL_FAILURE(UseHeightModule(*app));
        dialogs = std::make_unique<CMainWinDialogs>(MediaDlgOwnersOf(*app), nullptr);
        app->Links().SetAppDialogs(dialogs.get());
    }
    void TearDown() override
    {
        if (page) page->DestroyWindow();
        page.reset();
        app->Links().SetAppDialogs(nullptr);
        MotionPagesSim::TearDown();
    }
    CHeadHeightPage& MakePage()
    {
        page = std::make_unique<CHeadHeightPage>(MachinePagesOwnersOf(*app), &parent);
        EXPECT_TRUE(page->Create(&parent));
        page->ShowWindow(SW_SHOW);
        return *page;
    }
    void Hold(CWnd& pg, UINT button, bool runToEnd)
    {
        pg.CheckDlgButton(int(kHpRunToEnd), runToEnd ? BST_CHECKED : BST_UNCHECKED);
        ui_test::Mouse(*pg.GetDlgItem(int(button)), WM_LBUTTONDOWN, 10, 10);
    }
    static void Release(CWnd& pg, UINT button) { ui_test::Mouse(*pg.GetDlgItem(int(button)), WM_LBUTTONUP, 10, 10); }

    std::unique_ptr<CMainWinDialogs> dialogs;
    std::unique_ptr<CHeadHeightPage> page;
};

// Holding the up button raises the heads and the release stops them; with check box 1137 on the release leaves
// the move running on until the module's top sensor stops it (the 60 mm jog reaches past it).
TEST_F(HeightPageSim, JogStopsOnReleaseUnlessItRunsToItsEnd)
{
    CHeadHeightPage& pg = MakePage();
    const double start = machine->HeightPosition(0);
    Hold(pg, kHpUp, false);
    clock.Advance(300);
    const double held = machine->HeightPosition(0);
    EXPECT_LT(held, start - 20) << "the heads rose while the button was held";
    Release(pg, kHpUp);
    const double released = machine->HeightPosition(0);
    clock.Advance(500);
    EXPECT_EQ(machine->HeightPosition(0), released);

    Hold(pg, kHpUp, true);
    clock.Advance(100);
    Release(pg, kHpUp);
    clock.Advance(3000);
    EXPECT_EQ(machine->HeightPosition(0), kCappingTop);
}

// Apply stores the lengths from the operator's unit and the two counts per millimetre as typed in any unit, the
// option bit of 1100 and the motion bits of 1136 and 1135, and hands the block to the driver. Shown in inches, the
// counts show as they are.
TEST_F(HeightPageSim, ApplyConvertsLengthsAndKeepsCountsAsTheyAre)
{
    app->RunSettings().SetAccessLevel(2);
    CHeadHeightPage& pg = MakePage();
    pg.SetUiUnit(kUnitInch, "inch");
    EXPECT_EQ(Text(pg, kHpCounts0), "10");
    EXPECT_EQ(Text(pg, kHpDetectorOffset), "0.11811");
    struct Edit
    {
        UINT control;
        const char* text;
    };
    for (const Edit& e : {Edit{1119, "0.1"}, Edit{kHpRefHeight, "2"}, Edit{kHpCounts0, "12.5"}, Edit{kHpCounts1, "7.5"},
                          Edit{kHpJogDistance, "1"}, Edit{1144, "0.5"}})
        pg.SetDlgItemText(int(e.control), e.text);
    pg.CheckDlgButton(1100, BST_CHECKED);
    pg.CheckDlgButton(int(kHpDirection1), BST_CHECKED);
    pg.CheckDlgButton(1135, BST_CHECKED);
    Click(pg, kHpApply);
    const tag_PRINT_PARAM& p = app->Settings().Param();
    EXPECT_EQ(p.fPrintGapMm, 2.54f);
    EXPECT_EQ(p.fRefHeightMm, 50.8f);
    EXPECT_EQ(p.fHeightJogMm, 25.4f);
    EXPECT_EQ(p.fDetectorYOffsetMm, 12.7f);
    EXPECT_EQ(p.fHeightCountsPerMm, 12.5f);
    EXPECT_EQ(p.fHeightCountsPerMm1, 7.5f);
    EXPECT_TRUE(p.dwPrintOptions & print_opt::kHeightPageCheck);
    EXPECT_TRUE(p.dwMotionFlags & motion_flag::kHeightCountsDoubled);
    EXPECT_TRUE(p.dwMotionFlags & motion_flag::kHeightInitBit16);
    EXPECT_EQ(context.Param().fHeightCountsPerMm, 12.5f);
    EXPECT_EQ(context.Param().fRefHeightMm, 50.8f);
}

// Reset the carriage height applies, then runs the height to the print height (47.5 mm over 0.5 mm media) behind
// the wait dialog; lifter initialisation runs it to zero.
TEST_F(HeightPageSim, ResetAndLifterRunTheirOperations)
{
    CHeadHeightPage& pg = MakePage();
    Click(pg, kHpLifter);
    EXPECT_EQ(machine->HeightCounter(0), kZero);
    Click(pg, kHpResetHeight);
    EXPECT_NEAR(double(machine->HeightCounter(0)), kZero + 475.0, kHeightStopCounts);
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
}

// The detector switch puts the detector out when the page's mode is 0 and back when it is 1; the mode follows the
// module's state as the status display passes it, with the button's text. While a job prints the switch does
// nothing.
TEST_F(HeightPageSim, DetectorSwitchFollowsTheModule)
{
    CHeadHeightPage& pg = MakePage();
    auto showState = [&] {
        unsigned position = 0;
        const unsigned bits = ke.Capping().CMH_GetModuleState(position);
        pg.ShowModuleState(bits, position);
    };
    CString out, in;
    out.LoadString(kHpMode1Text);
    in.LoadString(kHpMode0Text);
    CPrintRoadProbe::Printing(app->Road()) = 1;
    Click(pg, kHpDetector);
    EXPECT_FALSE(machine->DetectorOut());
    CPrintRoadProbe::Printing(app->Road()) = 0;
    Click(pg, kHpDetector);
    EXPECT_TRUE(machine->DetectorOut());
    showState();
    EXPECT_EQ(Text(pg, kHpDetector), out.GetString());
    // The page's mode follows the module: the next click draws the detector in, the one after lets it out again.
    Click(pg, kHpDetector);
    EXPECT_FALSE(machine->DetectorOut());
    showState();
    EXPECT_EQ(Text(pg, kHpDetector), in.GetString());
    Click(pg, kHpDetector);
    EXPECT_TRUE(machine->DetectorOut());
}

// The media thickness from where the detector triggered: the reference height less the detector offset (47 mm),
// less the trigger's counts from zero over the counts per millimetre of the chosen direction (the other way round
// for direction 1); a factor of 1.0 or less takes no offset. The thickness goes into both blocks and field 1133.
TEST_F(HeightPageSim, MediaThicknessFromTheModulePosition)
{
    struct Case
    {
        bool direction1;
        float counts0, counts1;
    };
    const Case cases[] = {{false, 10, 1}, {true, 10, 20}, {false, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction 1 " << c.direction1 << " counts " << c.counts0 << " "
                                        << c.counts1);
        // Only the page's copy: the driver keeps moving the heads at 10 counts a millimetre.
        app->Settings().MutableParam().fHeightCountsPerMm = c.counts0;
        app->Settings().MutableParam().fHeightCountsPerMm1 = c.counts1;
        app->Settings().MutableParam().dwMotionFlags = c.direction1 ? motion_flag::kHeightCountsDoubled : 0;
        CHeadHeightPage& pg = MakePage();
        Click(pg, kHpThickness);
        EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
        const int trigger = context.Info().nHeightTrigger;
        EXPECT_GT(trigger, kZero + 400) << "the detector met the media";
        float expected = 47.0f;
        if (c.direction1)
            expected -= float(kZero - trigger) * (1.0f / c.counts1);
        else if (c.counts0 > 1.0f)
            expected -= float(trigger - kZero) * (1.0f / c.counts0);
        EXPECT_EQ(app->Settings().Param().fMediaThicknessMm, expected);
        EXPECT_EQ(context.Param().fMediaThicknessMm, expected);
        // Field 1133 shows six significant digits; the thickness is below 100 mm, so within half the fourth decimal.
        EXPECT_NEAR(std::stod(Text(pg, kHpMediaThickness)), expected, 0.5e-4);
        page->DestroyWindow();
        page.reset();
    }
}

// The module state display: each box red or green by its bit, the detector's mode by bit 0x8000, boxes left alone
// while the bits repeat; the height below the reference by the counts per millimetre (10 here, 100 counts are
// 10 mm) in the unit, the raw count without a factor above 1.0, exactly the reference height at the zero count.
TEST_F(HeightPageSim, ModuleStateDisplay)
{
    CHeadHeightPage& pg = MakePage();
    // The boxes as the page shows them: its controls 1129, 1128 and 1132.
    auto box = [&](UINT id) {
        auto* b = dynamic_cast<CStaticBox*>(pg.GetDlgItem(int(id)));
        EXPECT_NE(b, nullptr) << "box " << id;
        return b ? b->GetState() : -1;
    };
    CString out, in;
    out.LoadString(kHpMode1Text);
    in.LoadString(kHpMode0Text);
    struct Case
    {
        unsigned bits, position;
        int box80, box20, box40, mode;
        const char* shown;
    };
    const Case cases[] = {
        {height_state::kSensor80, kZero, 1, 0, 0, 0, "50.0"},
        {height_state::kSensor20 | height_state::kDetectorDown, kZero + 100, 0, 1, 0, 1, "40.0"},
        {height_state::kSensor40, kZero - 50, 0, 0, 1, 0, "55.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " position " << c.position);
        pg.ShowModuleState(c.bits, c.position);
        EXPECT_EQ(box(1129), c.box80);
        EXPECT_EQ(box(1128), c.box20);
        EXPECT_EQ(box(1132), c.box40);
        EXPECT_EQ(Text(pg, kHpDetector), (c.mode == 1 ? out : in).GetString());
        EXPECT_EQ(Text(pg, kHpPosition), c.shown);
    }
    // The same bits again: the boxes are not set again.
    auto* box40 = dynamic_cast<CStaticBox*>(pg.GetDlgItem(1132));
    ASSERT_NE(box40, nullptr);
    box40->SetState(0, 0, FALSE);
    pg.ShowModuleState(height_state::kSensor40, kZero);
    EXPECT_EQ(box(1132), 0);
    // In inches the height is the reference less 10 mm in inches: the counts per millimetre divide as they are.
    pg.SetUiUnit(kUnitInch, "inch");
    pg.ShowModuleState(0, kZero + 100);
    EXPECT_EQ(Text(pg, kHpPosition), "1.6");
    // Without a factor above 1.0 the raw count shows.
    app->Settings().MutableParam().fHeightCountsPerMm = 1.0f;
    pg.SetUiUnit(kUnitMm, "mm");
    pg.ShowModuleState(0, kZero + 100);
    EXPECT_EQ(Text(pg, kHpPosition), std::to_string(kZero + 100));
}

} // namespace
