// The motion page on the simulated printer: its rows shown in each unit, what apply stores with and without an
// access level, the block reaching the board's motion set-up, and the two ratio measurements.
#include "app/bundles/owner_bundles.h"
#include "app/machine/motion_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/machine/testing/motion_pages_fixture.h"
#include "common/record_flags.h"
#include "platform/kernel/log.h"

namespace {

// The page's rows and check boxes.
constexpr UINT kFieldControls[CMotionPage::kFieldCount] = {
    1215, 1095, 1216, 1217, 1218, 1219, 1220, 1221, 1222, 1223, kMoXScale, kMoYStepScale,  1242,
    1244, 1063, 1065, 1137, 1051, 1054, 1058, 1056, 1061, 1057, 1010,      kMoXButtonStep, kMoYButtonStep};
constexpr UINT kCheckControls[CMotionPage::kCheckCount] = {1210, 1211, 1214, 1212, 1227, 1228, 1229, 1130, 1129};

class MotionPageSim : public MotionPagesSim
{
  public:
    void TearDown() override
    {
        if (page) page->DestroyWindow();
        page.reset();
        MotionPagesSim::TearDown();
    }
    CMotionPage& MakePage()
    {
        page = std::make_unique<CMotionPage>(app->Settings(), app->Machine(), app->RunSettings(), ErrorReportOf(*app),
                                             &parent);
        EXPECT_TRUE(page->Create(&parent));
        page->ShowWindow(SW_SHOW);
        return *page;
    }
    // Resolutions at which 35 dots are exactly 3.5 mm.
    void UseRoundResolutions()
    {
        app->Settings().MutableParam().fXDpi = 254;
        app->Settings().MutableParam().fYDpi = 254;
    }
    std::unique_ptr<CMotionPage> page;
};

// Each row as loaded and shown in millimetres, inches and mils: whole millimetres round half away from zero, the
// 0.1 mm rows keep their tenth, Y values are taken over 48 first, factors show as they are in every unit.
TEST_F(MotionPageSim, RowsShownInEachUnit)
{
    UseRoundResolutions();
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    p.dwXSpeed[0] = 35;       // 3.5 mm
    p.nXButtonStep = -35;     // -3.5 mm
    p.dwYSpeed[0] = 35 * 48;  // 3.5 mm
    p.nYButtonStep = 34 * 48; // 3.4 mm
    p.nXZeroOffset = 127;     // 12.7 mm to the tenth
    p.nEdgeOffset = 128;      // 12.8 mm
    p.fXMoveScale = 1.25f;    // a factor
    p.nXDividerMm = 10;       // whole millimetres
    p.fCleanPosMm = 25.4f;    // millimetres
    struct Row
    {
        UINT control;
        const char* mm;
        const char* inch;
        const char* mil;
    };
    const Row rows[] = {
        {1215, "4", "0.15748", "157.48"},    {kMoXButtonStep, "-4", "-0.15748", "-157.48"},
        {1219, "4", "0.15748", "157.48"},    {kMoYButtonStep, "3", "0.11811", "118.11"},
        {1054, "12.7", "0.5", "500"},        {1056, "12.8", "0.503937", "503.937"},
        {kMoXScale, "1.25", "1.25", "1.25"}, {1242, "10", "0.393701", "393.701"},
        {1058, "25.4", "1", "1000"},
    };
    CMotionPage& pg = MakePage();
    const char* units[] = {"mm", "inch", "mil"};
    for (int unit = 0; unit < 3; ++unit) {
        pg.SetUiUnit(unit, units[unit]);
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "control " << r.control << " unit " << units[unit]);
            EXPECT_EQ(Text(pg, r.control), unit == 0 ? r.mm : unit == 1 ? r.inch : r.mil);
        }
    }
}

// With a level, apply stores every row from the unit: dots at the X resolution by the machine's rounding (0.45
// added before truncating), Y dots times 48, truncated millimetres, factors as typed; the motion flags keep the
// bits the page does not show, get 0x20 and lose 0x4000. The block then reaches the driver, whose motion set-up
// on the board runs the new speeds.
TEST_F(MotionPageSim, ApplyWithALevelStoresEveryRowAndReachesTheBoard)
{
    UseRoundResolutions();
    app->RunSettings().SetAccessLevel(1);
    app->Settings().MutableParam().dwMotionFlags =
        motion_flag::kClearedByMotionApply | motion_flag::kHeightCountsDoubled;
    CMotionPage& pg = MakePage();
    pg.SetUiUnit(kUnitInch, "inch");
    struct Edit
    {
        UINT control;
        const char* text;
    };
    const Edit edits[] = {{1216, "2"}, {1221, "0.5"},          {1242, "0.5"},         {1065, "0.8"}, {1054, "0.5"},
                          {1058, "2"}, {kMoXButtonStep, "-1"}, {kMoYButtonStep, "1"}, {1010, "10"},  {1063, "2.5"}};
    for (const Edit& e : edits)
        pg.SetDlgItemText(int(e.control), e.text);
    pg.CheckDlgButton(1210, BST_CHECKED);
    Click(pg, kMoApply);
    const tag_PRINT_PARAM& p = app->Settings().Param();
    EXPECT_EQ(p.dwXSpeed[2], 508u);      // 50.8 mm at 254 dpi
    EXPECT_EQ(p.dwYSpeed[2], 127u * 48); // 12.7 mm
    EXPECT_EQ(p.nXDividerMm, 12);        // 12.7 mm truncated
    EXPECT_EQ(p.fYRollScale, 0.8f);
    EXPECT_EQ(p.nXZeroOffset, 127);
    EXPECT_EQ(p.fCleanPosMm, 50.8f);
    EXPECT_EQ(p.nXButtonStep, -253); // -25.4 mm: -254 + 0.45 truncated
    EXPECT_EQ(p.nYButtonStep, 254u * 48);
    EXPECT_EQ(p.nYTravel, 2540u * 48);
    EXPECT_EQ(p.fYFeedScale, 2.5f);
    EXPECT_EQ(p.dwMotionFlags,
              motion_flag::kXReverse | motion_flag::kHeightCountsDoubled | motion_flag::kSetByMotionApply);
    // The page's copy of the motion part is the block's as applied: shown again from it, each row and check box
    // is what a page loading the block now shows.
    pg.SetUiUnit(kUnitInch, "inch");
    CMotionPage fresh(app->Settings(), app->Machine(), app->RunSettings(), ErrorReportOf(*app), &parent);
    ASSERT_TRUE(fresh.Create(&parent));
    fresh.SetUiUnit(kUnitInch, "inch");
    for (UINT id : kFieldControls)
        EXPECT_EQ(Text(pg, id), Text(fresh, id)) << "control " << id;
    for (UINT id : kCheckControls)
        EXPECT_EQ(pg.IsDlgButtonChecked(int(id)), fresh.IsDlgButtonChecked(int(id))) << "check box " << id;
    fresh.DestroyWindow();
    // The driver's block is the application's, and the board runs its speed table.
    EXPECT_EQ(context.Param().dwXSpeed[2], 508u);
    ASSERT_EQ(context.Dev().MOV_MoveX(0, 2, 2000, 0), 1);
    ASSERT_FALSE(machine->Runs().empty());
    EXPECT_EQ(machine->Runs().back().axis, 0);
    EXPECT_EQ(machine->Runs().back().run.speed, 508u);
    ASSERT_EQ(context.Dev().MOV_MoveY(0, 2, 480, 0, 0), 1);
    EXPECT_EQ(machine->Runs().back().axis, 1);
    EXPECT_EQ(machine->Runs().back().run.speed, 127u * 48);
}

// Without a level apply stores the two button steps and leaves the motion part and the other rows as they were,
// whatever the controls hold.
TEST_F(MotionPageSim, ApplyWithoutALevelStoresOnlyTheButtonSteps)
{
    UseRoundResolutions();
    app->RunSettings().SetAccessLevel(0);
    // The derived head offsets as every apply leaves them, so that the comparison below sees only the page's rows.
    app->Settings().Apply(FALSE, TRUE);
    auto before = std::make_unique<tag_PRINT_PARAM>(app->Settings().Param());
    CMotionPage& pg = MakePage();
    EXPECT_FALSE(pg.GetDlgItem(1215)->IsWindowEnabled());
    EXPECT_FALSE(pg.GetDlgItem(1051)->IsWindowVisible());
    for (UINT id : {1215u, 1219u, 1051u, 1137u, UINT(kMoXScale)})
        pg.SetDlgItemText(int(id), "7");
    pg.CheckDlgButton(1212, BST_CHECKED);
    pg.SetDlgItemText(int(kMoXButtonStep), "10");
    pg.SetDlgItemText(int(kMoYButtonStep), "20");
    Click(pg, kMoApply);
    before->nXButtonStep = 100;
    before->nYButtonStep = 200 * 48;
    // Everything but the checksum the save puts at the end.
    EXPECT_EQ(std::memcmp(before.get(), &app->Settings().MutableParam(), kPrintParamSumOffset), 0);
}

// Other windows write the motion part while the page lives: the calibration page its step factors while the page
// is on another tab, the head height page a flag while it is shown. The page shows the block again when it is
// shown, and apply writes only the rows and bits it shows, so none of them is reverted.
TEST_F(MotionPageSim, ApplyKeepsWhatOtherWindowsWroteSinceTheLoad)
{
    app->RunSettings().SetAccessLevel(2);
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    CMotionPage& pg = MakePage();
    pg.ShowWindow(SW_HIDE);
    p.fYStepScale = 1.5f;
    p.fYFeedScale = 0.75f;
    pg.ShowWindow(SW_SHOW);
    EXPECT_EQ(Text(pg, kMoYStepScale), "1.5");
    p.fPassStepFactor = 1.125f;
    p.dwMotionFlags |= motion_flag::kHeightCountsDoubled;
    Click(pg, kMoApply);
    EXPECT_EQ(p.fYStepScale, 1.5f);
    EXPECT_EQ(p.fYFeedScale, 0.75f);
    EXPECT_EQ(p.fPassStepFactor, 1.125f);
    EXPECT_TRUE(p.dwMotionFlags & motion_flag::kHeightCountsDoubled);
    EXPECT_EQ(context.Param().fYStepScale, 1.5f);
}

// A start that could not read the parameter pair runs on defaults and leaves the files as they are; the operator's
// first apply on a machine page keeps them aside, byte for byte, before it saves, and the message line and the log
// say so.
TEST_F(MotionPageSim, TheFirstApplyKeepsTheParameterFilesTheStartCouldNotReadAside)
{
    namespace fs = std::filesystem;
    const std::string file = BinPath("sysparam.cfg");
    const std::string damaged(5000, 'Z'), mirror = "cut";
    AppFixtureBase::WriteBytes(file, damaged.data(), damaged.size());
    AppFixtureBase::WriteBytes(file + ".dat", mirror.data(), mirror.size());
    CLogCapture log;
    EXPECT_FALSE(app->Settings().Load(&app->Settings().MutableParam()));
    ASSERT_TRUE(app->Settings().SavesHeld());
    EXPECT_EQ(app->Settings().SaveUnlessHeld("start-up"), CPrinterSettings::SaveResult::Held);
    app->RunSettings().SetAccessLevel(1);
    CMotionPage& pg = MakePage();
    link.calls.clear();
    Click(pg, kMoApply);

    // Each unread file under its dated name, as it was; the block saved in its place.
    std::map<std::string, std::string> aside;
    for (const auto& e : fs::directory_iterator(app->ProgramFiles().AppDir())) {
        const std::string name = e.path().filename().string();
        if (name.find(".damaged-") == std::string::npos) continue;
        const std::vector<uint8_t> bytes = AppFixtureBase::ReadBytes(e.path().string());
        aside[name.substr(0, name.find(".damaged-"))] = std::string(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(aside, (std::map<std::string, std::string>{{"sysparam.cfg", damaged}, {"sysparam.cfg.dat", mirror}}));
    const tag_PRINT_PARAM& p = app->Settings().Param();
    EXPECT_EQ(AppFixtureBase::ReadBytes(file), std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&p),
                                                                    reinterpret_cast<const uint8_t*>(&p) + sizeof p));
    EXPECT_FALSE(app->Settings().SavesHeld());
    // The window says so on its message line, the log says what was done.
    const auto told = std::find_if(link.calls.begin(), link.calls.end(), [](const std::string& c) {
        return c.rfind("LogMessage 1 0 The parameter files could not be read at start: they were kept as ", 0) == 0;
    });
    EXPECT_NE(told, link.calls.end()) << ::testing::PrintToString(link.calls);
    EXPECT_TRUE(log.Contains("app", "they were kept as " + file + ".damaged-"));
    // Later saves write over the block saved, and keep nothing more aside.
    EXPECT_EQ(app->Settings().SaveUnlessHeld("exit"), CPrinterSettings::SaveResult::Written);
    size_t kept = 0;
    for (const auto& e : fs::directory_iterator(app->ProgramFiles().AppDir()))
        kept += e.path().filename().string().find(".damaged-") != std::string::npos ? 1 : 0;
    EXPECT_EQ(kept, 2u);
}

class MotionRatioSim : public MotionPageSim
{
  public:
    // The carriage travels 1.25 counts a commanded count.
    MotionRatioSim() { machineConfig.xCountsPerPulse = 1.25; }
};

// Measure X divides the block's X move scale by the measured ratio, measure Y the Y step scale; both only show the
// result (the block keeps its values until apply).
TEST_F(MotionRatioSim, MeasuredRatiosDivideTheScales)
{
    app->RunSettings().SetAccessLevel(1);
    app->Settings().MutableParam().fXMoveScale = 2.0f;
    app->Settings().MutableParam().fYStepScale = 1.0f;
    CMotionPage& pg = MakePage();
    Click(pg, kMoMeasureX);
    EXPECT_EQ(Text(pg, kMoXScale), "1.6");
    machine->SetFeedTravelRatio(0.5);
    Click(pg, kMoMeasureY);
    EXPECT_EQ(Text(pg, kMoYStepScale), "2");
    EXPECT_EQ(app->Settings().Param().fXMoveScale, 2.0f);
    EXPECT_EQ(app->Settings().Param().fYStepScale, 1.0f);
    EXPECT_TRUE(link.calls.empty());
    // Applied, the block holds the corrected scales exactly.
    Click(pg, kMoApply);
    EXPECT_EQ(app->Settings().Param().fXMoveScale, 2.0f / 1.25f);
    EXPECT_EQ(app->Settings().Param().fYStepScale, 1.0f / 0.5f);
}

// A measurement the driver refuses: heads too low for the carriage (X), a feed that does not move (Y). Each
// reports its error on the message line and in the error log, and the field stays.
TEST_F(MotionPageSim, RefusedMeasurementsReportTheirErrors)
{
    app->RunSettings().SetAccessLevel(1);
    CMotionPage& pg = MakePage();
    const std::string xBefore = Text(pg, kMoXScale), yBefore = Text(pg, kMoYStepScale);
    context.Param().dwConfigOptions |= config_opt::kCapByHeight;
    MakeHeadsUnsafe();
    Click(pg, kMoMeasureX);
    EXPECT_EQ(line.GetCode(), kMoXRatioError);
    machine->SetStalled(1, true);
    machine->SetStalled(2, true);
    Click(pg, kMoMeasureY);
    EXPECT_EQ(line.GetCode(), kMoYRatioError);
    EXPECT_EQ(Text(pg, kMoXScale), xBefore);
    EXPECT_EQ(Text(pg, kMoYStepScale), yBefore);
    const std::string logs = ErrorLogs();
    EXPECT_NE(logs.find("Error Code:\r\n   260\r\n"), std::string::npos) << logs;
    EXPECT_NE(logs.find("Error Code:\r\n   261\r\n"), std::string::npos) << logs;
}

} // namespace
