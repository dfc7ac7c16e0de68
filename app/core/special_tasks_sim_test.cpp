// The calibration and test prints on the simulated printer: the pattern file the driver generates, the task each
// print builds from it (flag word, passes, repeat, feeds, speed level, copies) over the machine's head layout,
// where it is queued, and the prints themselves; the nozzle-status print with and without a carriage-height axis;
// the white test with its file and without it.
#include "app/core/print_road.h"
#include "app/core/testing/road_fixture.h"
#include "app/core/testing/road_probe.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

class SpecialTasks : public RoadSimBase, public ::testing::Test
{
  public:
    explicit SpecialTasks(const MachineProfile& profile = *FindMachineProfile("S-small")) : RoadSimBase(profile) {}
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(BringUp(error)) << error;
        // The driver writes its pattern files into TstFile of its program folder, which the build makes.
        std::filesystem::create_directories(printer.Home() + "/TstFile");
        source.Init(GetProgramFolder().data());
        app->MachineConfig().SetTaskSource(&source);
        // The configuration set of the small roll printer: its scan values give the tasks their scan width.
        ASSERT_TRUE(app->ConfigSet().LoadFromFile(VELKOR_SIMPRINTER "/PCS.pcm"));
    }
    void TearDown() override { app->MachineConfig().SetTaskSource(nullptr); }

    // The last row's task.
    const tag_PRINT_TASKITEM& Last() const { return *queue->Row(queue->RowCount() - 1).task; }

    CImgDataSrc source;
};

struct Layout
{
    uint32_t groups, jets, rate, split;
    float yDpi;
    uint32_t joint;
};

struct Expect
{
    uint32_t flags;
    uint32_t passes;
    uint32_t repeat;
};

// Every print over three head layouts, queued behind a (pretended) running job so that none starts: the pattern
// file is the driver's, and the task's words are those of its print.
TEST_F(SpecialTasks, CalibrationTasksOverHeadLayouts)
{
    struct Case
    {
        Layout l;
        Expect vertical;               // PrintVerticalStepPattern (FALSE, 1)
        Expect step4, step1;           // PrintStepPattern (4) and (1)
        uint32_t feed4, feed1;         // their feeds
        Expect colourFits, colourWide; // PrintColorOffsetPattern (0, 1, FALSE, FALSE), scan within / beyond speed 1
        Expect bidirFits, bidirWide;   // PrintBidirPattern (1, FALSE, FALSE)
    } cases[] = {
        // f = 720 / 2 = 360: repeat base trunc(1 x 4 x 360 / 720) = 2; step feed unit 48.
        {{2, 180, 1, 4, 720, 0},
         {0x21030302, 2, 2},
         {0x6A034302, 1, 0},
         {0x6A034302, 1, 0},
         2304,               // p = 2, s = 48: (180 x 2 - 48) / 4 = 78, down to 48 units, x 48
         2304,               // p = 1, s = 96: 180 - 192 < 0, raised to 48
         {0x31102, 8, 4},    // k = 2: repeat min(2 x 2, 4)
         {0x20031102, 4, 2}, // k = 1: repeat 2, passes 2 x 2
         {0x34F02, 4, 4},
         {0x20034F02, 2, 2}},
        // f = 1200 / 3 = 400: base trunc(2 x 2 x 400 / 1200) = 1; group alignment: p = 4 / 8, at least 1; unit 96.
        {{4, 90, 2, 2, 1200, 1},
         {0x21030302, 1, 1},
         {0x6A034302, 1, 0},
         {0x6A034302, 1, 0},
         4608, // s = 192: (90 x 2 x 4 - 192) / 4 = 132, down to 96 units
         4608, // 180 - 384 < 0, raised to 96
         {0x31102, 8, 2},
         {0x20031102, 4, 1},
         {0x34F02, 2, 2},
         {0x20034F02, 1, 1}},
        // Below 351 dpi f is the Y resolution itself: base 1; below 300 dpi the unit is 24.
        {{1, 64, 1, 1, 280, 0},
         {0x21030302, 1, 1},
         {0x6A034302, 1, 0},
         {0x6A034302, 1, 0},
         1152, // p = 2, s = 24: (64 - 24) / 4 = 10, raised to 24
         1152,
         {0x31102, 1, 1}, // repeat at most the split count
         {0x20031102, 1, 1},
         {0x34F02, 2, 2},
         {0x20034F02, 1, 1}},
    };
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    const tag_PRINT_PARAM kept = p;
    CPrintRoadProbe::Printing(app->Road()) = 1;
    for (const Case& c : cases) {
        const std::string at = std::to_string(c.l.groups) + " groups, " + std::to_string(c.l.jets) + " jets, rate " +
                               std::to_string(c.l.rate) + ", split " + std::to_string(c.l.split) + ", " +
                               std::to_string(int(c.l.yDpi)) + " dpi";
        p.nGroups = c.l.groups;
        p.nJetsPerGroup = c.l.jets;
        p.nJetRate = c.l.rate;
        p.nSplitCount = c.l.split;
        p.fYDpi = c.l.yDpi;
        p.bGroupJoint = c.l.joint;
        p.nMachineType = 1;
        p.nYTravel = 0;
        auto check = [&](const char* what, BOOL queued, const Expect& e) {
            ASSERT_TRUE(queued) << what << ", " << at;
            const tag_PRINT_TASKITEM& t = Last();
            EXPECT_EQ(t.dwTaskFlags, e.flags) << what << ", " << at;
            EXPECT_EQ(t.Settings.nPassCount, e.passes) << what << ", " << at;
            EXPECT_EQ(t.Settings.nPatternRepeat, e.repeat) << what << ", " << at;
            EXPECT_EQ(t.nCopies, 1u) << what;
            EXPECT_EQ(t.Settings.nLabelHeightMm, 0u) << what;
            const std::string path = t.Images[0].szPath;
            EXPECT_EQ(path.rfind(printer.Home() + "/TstFile/", 0), 0u) << what << ": " << path;
            EXPECT_TRUE(std::filesystem::exists(path)) << what << ": the driver's pattern file";
        };
        check("vertical step", app->SpecialTasks().PrintVerticalStepPattern(FALSE, 1), c.vertical);
        check("step 4", app->SpecialTasks().PrintStepPattern(4), c.step4);
        EXPECT_EQ(Last().nFeedA, c.feed4) << at;
        EXPECT_EQ(Last().nFeedB, 4u);
        check("step 1", app->SpecialTasks().PrintStepPattern(1), c.step1);
        EXPECT_EQ(Last().nFeedA, c.feed1) << at;
        // The step adjustment is the step pattern of its pass count.
        check("step adjust 4", app->SpecialTasks().PrintStepAdjust(4, 0), c.step4);
        EXPECT_EQ(Last().nFeedA, c.feed4) << at;
        EXPECT_EQ(Last().nFeedB, 4u);
        ASSERT_GT(Last().nScanDots, 0u);
        p.dwXSpeed[1] = 0xFFFFFFFF;
        // Behind a running job the colour offset print answers FALSE though queued.
        const int rows = queue->RowCount();
        EXPECT_FALSE(app->SpecialTasks().PrintColorOffsetPattern(0, 1, FALSE, FALSE));
        check("colour offset, wide scan", queue->RowCount() == rows + 1, c.colourFits);
        EXPECT_EQ(p.nSpeedLevel, 1u) << "the colour offset print takes its speed level";
        check("bidirectional", app->SpecialTasks().PrintBidirPattern(1, FALSE, FALSE), c.bidirFits);
        p.dwXSpeed[1] = 0;
        EXPECT_FALSE(app->SpecialTasks().PrintColorOffsetPattern(0, 1, FALSE, FALSE));
        check("colour offset, scan beyond the speed", true, c.colourWide);
        check("bidirectional, scan beyond the speed", app->SpecialTasks().PrintBidirPattern(1, FALSE, FALSE),
              c.bidirWide);
    }
    EXPECT_FALSE(app->SpecialTasks().PrintStepPattern(0));
    // The step adjustment answers TRUE whatever its pattern did: below one pass nothing is queued.
    const int rows = queue->RowCount();
    EXPECT_TRUE(app->SpecialTasks().PrintStepAdjust(0, 0));
    EXPECT_EQ(queue->RowCount(), rows);
    // The vertical step pattern of one group on a flatbed only, and not when the travel is longer than the heads.
    p.nMachineType = 2;
    ASSERT_TRUE(app->SpecialTasks().PrintVerticalStepPattern(TRUE, 1));
    EXPECT_EQ(Last().dwTaskFlags, 0x61030302u);
    // The head Y offset pattern: its passes from the pattern's own Y resolution, times the jet rate.
    ASSERT_TRUE(app->SpecialTasks().PrintHeadYOffsetPattern());
    EXPECT_EQ(Last().dwTaskFlags, 0xC0005102u);
    EXPECT_EQ(Last().Settings.nPassCount, uint32_t(int(float(Last().ImageInfo.nYDpi) / p.fYDpi + 0.3f)) * p.nJetRate);
    CPrintRoadProbe::Printing(app->Road()) = 0;
    p = kept;
}

// Idle, a calibration print goes to the head of the queue and is started there, ahead of the operator's waiting
// task; a start the driver refuses reports the driver's code and takes the pattern's row away again.
TEST_F(SpecialTasks, IdleCalibrationStartsAtTheHead)
{
    app->Settings().MutableParam().nMachineType = 1;
    tag_PRINT_TASKITEM waiting{};
    std::strcpy(waiting.szName, "operator");
    ASSERT_TRUE(queue->AddTask(new tag_PRINT_TASKITEM(waiting), -1));
    link.calls.clear();
    const BOOL started = app->SpecialTasks().PrintVerticalStepPattern(FALSE, 0);
    // The start ran on the driver: the message line cleared first, the keyboard moves taken away.
    ASSERT_GE(link.calls.size(), 2u);
    EXPECT_EQ(link.calls[0], "ClearMessageLine");
    if (started) {
        EXPECT_EQ(queue->RowCount(), 2);
        EXPECT_EQ(app->Road().CurrentTask(), queue->Row(0).task.get());
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(app->Road().StopMode(), 1u) << "a pattern task does not continue the queue";
    } else {
        EXPECT_EQ(app->Road().CurrentTask(), nullptr);
    }
    ASSERT_EQ(queue->RowCount(), 1);
    EXPECT_STREQ(queue->Row(0).task->szName, "operator") << "the operator's task waits, unprinted";
}

// The nozzle-status print: without a carriage-height axis it prints at once; with one, a media check the operator
// declines prints nothing and is no failure, and a print sets the one-shot flash request.
TEST_F(SpecialTasks, HeadStatusWithAndWithoutAHeightAxis)
{
    // Without the axis the driver is asked at once (its own result is the driver's); no flash request, nothing
    // left printing.
    (void)app->SpecialTasks().PrintHeadStatus(FALSE, 0, 1);
    EXPECT_EQ(app->Settings().Param().nSpeedLevel, 1u);
    EXPECT_EQ(CPrintRoadProbe::FlashRequest(app->Road()).load(), 0u);
    EXPECT_EQ(CPrintRoadProbe::Printing(app->Road()).load(), 0u);

    // With the axis on a roll printer, the media check the operator declines: nothing printed, no failure.
    app->MachineConfig().SetConfigOptions(app->MachineConfig().ConfigOptions() | config_opt::kHeightDetector);
    app->MachineConfig().SetMachineType(2);
    EXPECT_TRUE(app->SpecialTasks().PrintHeadStatus(FALSE, 2, 0));
    EXPECT_EQ(CPrintRoadProbe::FlashRequest(app->Road()).load(), 0u) << "declined: nothing printed";
    EXPECT_EQ(CPrintRoadProbe::PrintStarting(app->Road()).load(), 0u);

    // A plotter needs no media check: the print goes ahead and asks the status thread for one flash.
    app->MachineConfig().SetMachineType(0);
    (void)app->SpecialTasks().PrintHeadStatus(TRUE, 2, 2);
    EXPECT_EQ(CPrintRoadProbe::FlashRequest(app->Road()).load(), 1u);
    EXPECT_EQ(CPrintRoadProbe::Printing(app->Road()).load(), 0u);
    EXPECT_EQ(CPrintRoadProbe::PrintStarting(app->Road()).load(), 0u);
    EXPECT_EQ(app->Settings().Param().nSpeedLevel, 2u);
}

// The white test: without its file the error and nothing queued; with it a white-only task at the given start.
TEST_F(SpecialTasks, WhiteTestWithAndWithoutItsFile)
{
    CPrintRoadProbe::Printing(app->Road()) = 1;
    link.calls.clear();
    EXPECT_FALSE(app->SpecialTasks().PrintWhiteTest(12.5f, 30.0f));
    EXPECT_EQ(link.calls, (std::vector<std::string>{"LogMessage 0 1000 file cann't find!!!"}));
    EXPECT_EQ(queue->RowCount(), 0);

    std::filesystem::create_directories(app->ProgramFiles().AppDir() + "/TstFile");
    std::filesystem::copy_file(std::string(getenv("VELKOR_HOME")) + "/TstFile/white_tst.prt",
                               app->ProgramFiles().AppDir() + "/TstFile/white_tst.prt");
    ASSERT_TRUE(app->SpecialTasks().PrintWhiteTest(12.5f, 30.0f));
    const tag_PRINT_TASKITEM& t = Last();
    EXPECT_EQ(t.dwTaskFlags, 0x38000u);
    EXPECT_EQ(t.fStartX, 12.5f);
    EXPECT_EQ(t.fStartY, 30.0f);
    EXPECT_EQ(t.bOwnLayers, 1u);
    EXPECT_EQ(t.Settings.nWhiteMode, 1u);
    EXPECT_EQ(t.Settings.bNoColour, 1u);
    EXPECT_EQ(t.Settings.nPassCount, uint32_t(int(float(t.ImageInfo.nYDpi) / app->Settings().Param().fYDpi + 0.3f)) *
                                         app->Settings().Param().nJetRate);
    EXPECT_STREQ(t.szName, "white_tst");
    CPrintRoadProbe::Printing(app->Road()) = 0;
}

} // namespace
namespace {

// The small roll printer's own 100 mm table is narrower than every calibration pattern: the driver refuses the
// vertical step pattern's job (wider than the medium on a roll printer, beyond the carriage's travel on a
// flatbed, shown as the job start's code) and the nozzle-status page, whose pass would run beyond the travel.
TEST_F(SpecialTasks, OnTheNarrowTableThePatternsAreRefused)
{
    const struct
    {
        uint32_t machineType;
        std::string refusal;
    } cases[] = {{0, "LogMessage 0 22 (null)"}, {1, "LogMessage 0 23 (null)"}};
    for (const auto& c : cases) {
        app->Settings().MutableParam().nMachineType = c.machineType;
        link.calls.clear();
        EXPECT_FALSE(app->SpecialTasks().PrintVerticalStepPattern(FALSE, -1)) << "machine type " << c.machineType;
        EXPECT_NE(std::find(link.calls.begin(), link.calls.end(), c.refusal), link.calls.end())
            << "machine type " << c.machineType;
        EXPECT_EQ(queue->RowCount(), 0);
    }
    app->Settings().MutableParam().nMachineType = 0;
    EXPECT_FALSE(app->SpecialTasks().PrintHeadStatus(FALSE, -1, 0));
    EXPECT_TRUE(printer.Sheet().Dots().empty());
}

// The same printer on a table that holds the patterns: the vertical step pattern is queued, started and printed,
// and its sheet is the driver's pattern file dot for dot; the nozzle-status page prints after it.
class CalibrationPrints : public SpecialTasks
{
  public:
    CalibrationPrints() : SpecialTasks(WithCalibrationTable(*FindMachineProfile("S-small"))) {}
};

TEST_F(CalibrationPrints, TheVerticalStepPatternAndTheNozzleStatusPrint)
{
    ASSERT_TRUE(app->SpecialTasks().PrintVerticalStepPattern(FALSE, -1));
    ASSERT_EQ(queue->RowCount(), 1);
    const tag_PRINT_TASKITEM task = *queue->Row(0).task;
    EXPECT_EQ(app->Road().CurrentTask(), queue->Row(0).task.get()) << "started at the head of the queue";
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(queue->RowCount(), 0) << "printed, the pattern's row goes";
    EXPECT_EQ(app->Machine().Driver().GetLastError(), 0);
    // Every colour of the pattern is on the sheet, and nothing the heads could not have printed.
    printer.DecodeSheet(std::max(1, int(task.ImageInfo.nBitsPerPixel)), std::max(1, int(task.nProcResult)));
    EXPECT_TRUE(printer.Sheet().Faults().empty());
    for (int plane = 0; plane < printer.Profile().colours; ++plane)
        EXPECT_FALSE(printer.Sheet().Plane(plane).empty()) << "colour " << plane;

    printer.Machine().Update();
    const size_t before = printer.Machine().FiredColumnCount();
    EXPECT_TRUE(app->SpecialTasks().PrintHeadStatus(FALSE, -1, 0));
    printer.Machine().Update();
    EXPECT_GT(printer.Machine().FiredColumnCount(), before) << "the nozzle-status page fired";
}

// Idle, the step pattern and the white test go to the head of the queue, ahead of the operator's waiting task, and
// print there; the operator's task waits, unprinted.
TEST_F(CalibrationPrints, IdleTheStepPatternAndTheWhiteTestPrintAtTheHead)
{
    std::filesystem::create_directories(app->ProgramFiles().AppDir() + "/TstFile");
    std::filesystem::copy_file(std::string(getenv("VELKOR_HOME")) + "/TstFile/white_tst.prt",
                               app->ProgramFiles().AppDir() + "/TstFile/white_tst.prt");
    tag_PRINT_TASKITEM waiting{};
    std::strcpy(waiting.szName, "operator");
    ASSERT_TRUE(queue->AddTask(new tag_PRINT_TASKITEM(waiting), -1));
    const struct
    {
        const char* what;
        std::function<BOOL()> print;
    } prints[] = {
        {"step pattern", [&] { return app->SpecialTasks().PrintStepPattern(2); }},
        {"white test", [&] { return app->SpecialTasks().PrintWhiteTest(0, 0); }},
    };
    for (const auto& p : prints) {
        printer.Machine().Update();
        const size_t before = printer.Machine().FiredColumnCount();
        ASSERT_TRUE(p.print()) << p.what;
        ASSERT_EQ(queue->RowCount(), 2) << p.what;
        EXPECT_EQ(app->Road().CurrentTask(), queue->Row(0).task.get()) << p.what << ": started at the head";
        ASSERT_TRUE(RunUntilIdle()) << p.what;
        EXPECT_EQ(app->Machine().Driver().GetLastError(), 0) << p.what;
        printer.Machine().Update();
        EXPECT_GT(printer.Machine().FiredColumnCount(), before) << p.what << " printed";
        ASSERT_EQ(queue->RowCount(), 1) << p.what;
        EXPECT_STREQ(queue->Row(0).task->szName, "operator") << p.what;
    }
}

// The nozzle-status print over the carriage-height axis, the home side and the direction asked. The page prints
// one way: towards home (the first fixed direction), away from it (the second), or as "both ways" asks (towards
// home); with the home on the right the two fixed directions swap. With the axis the print raises the one-shot
// flash request that the status poll serves, without it none; the speed level is the pass figure, at least 1.
TEST_F(CalibrationPrints, TheNozzleStatusPrintsDirectionAndFlashRequest)
{
    struct Case
    {
        bool axis;
        uint32_t homeRight;
        int nDir;
        BOOL alt;
        int nPass;
        bool away; // the page fired running away from home
    };
    const Case cases[] = {
        {false, 0, 0, FALSE, -1, false}, {false, 0, 1, TRUE, 2, false}, {false, 0, 2, FALSE, 3, true},
        {false, 1, 0, FALSE, 1, false},  {false, 1, 1, FALSE, 2, true}, {false, 1, 2, TRUE, 1, false},
        {true, 0, 2, FALSE, 2, true},    {true, 1, 1, TRUE, 1, true},   {true, 1, 2, FALSE, 0, false},
    };
    for (const Case& c : cases) {
        const std::string at = std::string(c.axis ? "height axis" : "no height axis") + ", home " +
                               (c.homeRight ? "right" : "left") + ", direction " + std::to_string(c.nDir);
        app->MachineConfig().SetConfigOptions(c.axis ? config_opt::kHeightDetector : 0);
        app->MachineConfig().SetMachineType(0);
        app->Settings().MutableParam().bHomeRight = c.homeRight;
        CPrintRoadProbe::FlashRequest(app->Road()) = 0;
        dialogs.ops.clear();
        printer.Machine().Update();
        const size_t before = printer.Machine().FiredColumnCount();
        EXPECT_TRUE(app->SpecialTasks().PrintHeadStatus(c.alt, c.nPass, c.nDir)) << at;
        ASSERT_TRUE(RunUntilIdle()) << at;
        printer.Machine().Update();
        const std::vector<SimFiredColumn> fired = printer.Machine().FiredColumns();
        ASSERT_GT(fired.size(), before) << at << ": the page fired";
        for (size_t i = before; i < fired.size(); ++i)
            ASSERT_EQ(fired[i].direction, c.away) << at << ", column " << i;
        EXPECT_EQ(CPrintRoadProbe::FlashRequest(app->Road()).load(), c.axis ? 1u : 0u) << at;
        EXPECT_EQ(app->Settings().Param().nSpeedLevel, uint32_t(std::max(c.nPass, 1))) << at;
        EXPECT_EQ(CPrintRoadProbe::Printing(app->Road()).load(), 0u) << at;
        EXPECT_EQ(CPrintRoadProbe::PrintStarting(app->Road()).load(), 0u) << at;
        EXPECT_EQ(app->Machine().Driver().GetLastError(), 0) << at;
    }
}

// With the axis, a media check the operator declines prints nothing and is no failure, raising no flash request;
// heads that cannot be brought to a safe height print nothing and fail.
TEST_F(CalibrationPrints, TheNozzleStatusPrintWithTheAxisRefusedPrintsNothing)
{
    app->MachineConfig().SetConfigOptions(config_opt::kHeightDetector);
    printer.Machine().Update();
    const size_t before = printer.Machine().FiredColumnCount();
    // A roll printer asks for the media's thickness first; the script declines it.
    app->MachineConfig().SetMachineType(2);
    EXPECT_TRUE(app->SpecialTasks().PrintHeadStatus(FALSE, 1, 0));
    EXPECT_EQ(CPrintRoadProbe::FlashRequest(app->Road()).load(), 0u);
    EXPECT_EQ(CPrintRoadProbe::PrintStarting(app->Road()).load(), 0u);
    EXPECT_EQ(CPrintRoadProbe::Printing(app->Road()).load(), 0u);
    printer.Machine().Update();
    EXPECT_EQ(printer.Machine().FiredColumnCount(), before) << "declined: nothing printed";
    // The capping height unsafe (the reference height far below the heads) and the heads' move to the print height
    // failing: nothing printed, FALSE.
    app->MachineConfig().SetMachineType(0);
    app->Settings().MutableParam().fRefHeightMm = -1000.0f;
    dialogs.opFails = true;
    dialogs.ops.clear();
    EXPECT_FALSE(app->SpecialTasks().PrintHeadStatus(FALSE, 1, 0));
    EXPECT_EQ(dialogs.ops, (std::vector<std::pair<UINT, UINT>>{{kOpHeightPrint, 51749}}));
    EXPECT_EQ(CPrintRoadProbe::PrintStarting(app->Road()).load(), 0u);
    EXPECT_EQ(CPrintRoadProbe::FlashRequest(app->Road()).load(), 0u);
    printer.Machine().Update();
    EXPECT_EQ(printer.Machine().FiredColumnCount(), before);
}

} // namespace
