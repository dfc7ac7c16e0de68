// The media operations of the application object through the real wait dialog and message box, the machine
// operations answered by a script: the steps each runs with their values, each failing step ending them, and the
// operator's answers before a print.
#include "app/controls/msg_box_dlg.h"
#include "app/controls/testing/scripted_dialogs.h"
#include "app/controls/wait_dlg.h"
#include "app/core/testing/app_fixture.h"
#include "app/mainwin/testing/op_dialogs_pack.h"
#include "common/record_flags.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

class MediaOps : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        // The pack gives each text id the media operations load a short string, so asked records
        // these strings, for example "take it?" for id 145.
        const auto pack = OpDialogsPack({{51746, "detect"},
                                         {51747, "to print height"},
                                         {51748, "to zero"},
                                         {51749, "move"},
                                         {145, "take it?"},
                                         {146, "again?"},
                                         {147, "failed"}});
        CResourceChain::Get().AddModule("MediaOpsTest", pack, 0);
        // A dialog the script has no answer for ends with Cancel.
        script.defaultAnswer = IDCANCEL;
        // Operation 1 also sets where the detector triggered.
        script.onOp = [this](const MachineOpParams& p) {
            // Only the detect operation writes the trigger count, and only when the driver has
            // current printer info to write it into.
            if (p.op == kOpDetect && app->Machine().Driver().GetCurPrinterInfo())
                app->Machine().Driver().GetCurPrinterInfo()->nHeightTrigger = trigger;
        };
        // The start and detector offsets add up to the move target, 10 + 2.68334 = 12.68334 mm in
        // X and 5 + 1.37371 = 6.37371 mm in Y; the reference height, detector reach and 10 counts
        // per mm give the thickness.
        tag_PRINT_PARAM& p = app->Settings().MutableParam();
        p.fXDpi = 720;
        p.fYDpi = 600;
        p.fStartX = 10;
        p.fDetectorXOffsetMm = 2.68334f;
        p.fStartY = 5;
        p.fDetectorYOffsetMm = 1.37371f;
        p.fRefHeightMm = 50;
        p.fDetectorOffsetMm = 3;
        p.fHeightCountsPerMm = 10;
        // Machine type 2 is one whose check before a print runs a detection; type 0 checks
        // nothing, as the case table shows.
        app->MachineConfig().SetMachineType(2);
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("MediaOpsTest");
    }

    ScriptedDialogs script{*app};
    // At the counter's zero the thickness found is 50 - 3 - 0 = 47 mm.
    int32_t trigger = 32768;
    std::vector<MachineOpParams>& ops = script.ops;
    std::map<UINT, int>& results = script.results;
    std::deque<int>& answers = script.answers;
    std::vector<std::string>& asked = script.asked;
    void Expect(int count) { script.Answer(count); }
    std::vector<UINT> OpsRun() const { return script.OpsRun(); }
};

TEST_F(MediaOps, DetectionRunsItsFourStepsAndStoresTheThickness)
{
    // 425 counts at 10 counts a millimetre make 42.5 mm.
    trigger = 32768 + 425; // 42.5 mm below the counter's zero
    Expect(4);
    ASSERT_TRUE(app->Media().DetectThickness());
    EXPECT_EQ(OpsRun(), (std::vector<UINT>{kOpHeightZero, kOpMoveTo, kOpDetect, kOpHeightPrint}));
    // 12.68334 mm at 720 dpi is 359.52 dots and stays 359 (a half alone does not round up); 6.37371 mm at 600 dpi
    // is 150.56 rows and becomes 151.
    EXPECT_EQ(ops[1].targetX, 359);
    // The Y target counts 48 per row, so 151 rows give 7248.
    EXPECT_EQ(ops[1].targetY, 151 * 48);
    // 50 - 3 - 42.5
    EXPECT_EQ(app->Settings().Param().fMediaThicknessMm, 4.5f);
    EXPECT_EQ(app->Machine().Driver().GetCurrentParameter()->fMediaThicknessMm, 4.5f);
}

TEST_F(MediaOps, EachFailingStepEndsTheDetection)
{
    for (UINT failing : {kOpHeightZero, kOpMoveTo, kOpDetect, kOpHeightPrint}) {
        SCOPED_TRACE(failing);
        ops.clear();
        // A failing detect returns -4; each other step fails by returning 0.
        results = {{failing, failing == kOpDetect ? -4 : 0}};
        app->Settings().MutableParam().fMediaThicknessMm = 1;
        std::vector<UINT> expected;
        for (UINT op : {kOpHeightZero, kOpMoveTo, kOpDetect, kOpHeightPrint})
            if (expected.empty() || expected.back() != failing) expected.push_back(op);
        // Each step's dialog and, for the failure, its box (the plain box of operation 1 is the window layer's).
        Expect(static_cast<int>(expected.size()) + (failing == kOpDetect ? 0 : 1));
        EXPECT_FALSE(app->Media().DetectThickness());
        EXPECT_EQ(OpsRun(), expected);
        // The thickness is stored once the detection succeeds, before the move to the print
        // height, so only a failing last step leaves 47 mm; any earlier failure keeps the 1 mm set
        // above.
        EXPECT_EQ(app->Settings().Param().fMediaThicknessMm, failing == kOpHeightPrint ? 50 - 3 - 0.0f : 1.0f);
        (void)ui_test::TakeMessageBoxes();
        ui_test::ProcessEvents();
    }
}

TEST_F(MediaOps, CheckBeforePrintDetectsUntilTheOperatorDecides)
{
    struct Case
    {
        const char* name;
        int machineType;
        bool detectFails;
        std::deque<int> answers;
        std::vector<std::string> asked;
        int detections;
        bool print;
    } cases[] = {
        {"a plotter checks nothing", 0, false, {}, {}, 0, true},
        {"taken", 2, false, {IDYES}, {"take it?"}, 1, true},
        {"not taken, given up", 2, false, {IDNO, IDCANCEL}, {"take it?", "again?"}, 1, false},
        {"detected again, then taken", 1, false, {IDNO, IDRETRY, IDYES}, {"take it?", "again?", "take it?"}, 2, true},
        {"the detection fails", 2, true, {IDOK}, {"failed"}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ops.clear();
        asked.clear();
        answers = c.answers;
        results = c.detectFails ? std::map<UINT, int>{{kOpDetect, -4}} : std::map<UINT, int>{};
        app->MachineConfig().SetMachineType(static_cast<uint32_t>(c.machineType));
        // Each detection answers four step dialogs, or three when the detect fails and the
        // print-height step never runs, plus one per question; "detected again, then taken" needs
        // 2 x 4 + 3 = 11.
        Expect(c.detections * (c.detectFails ? 3 : 4) + static_cast<int>(c.asked.size()));
        EXPECT_EQ(app->Media().CheckBeforePrint(0, 1) != FALSE, c.print);
        EXPECT_EQ(asked, c.asked);
        const std::vector<UINT> run = OpsRun();
        // Counting detect operations shows how often the operator's retry ran the detection again.
        EXPECT_EQ(static_cast<int>(std::count(run.begin(), run.end(), kOpDetect)), c.detections);
        (void)ui_test::TakeMessageBoxes();
    }
}

TEST_F(MediaOps, SetThicknessStoresItInBothBlocksAndGoesToThePrintHeight)
{
    for (int result : {1, 0}) {
        SCOPED_TRACE(result);
        ops.clear();
        results = {{kOpHeightPrint, result}};
        // A successful move answers only the step's dialog; a failed one adds its message box.
        Expect(result ? 1 : 2);
        EXPECT_EQ(app->Media().SetThickness(2.25f) != FALSE, result != 0);
        EXPECT_EQ(OpsRun(), std::vector<UINT>{kOpHeightPrint});
        // The thickness reaches both parameter blocks whether or not the move to the print height
        // succeeds.
        EXPECT_EQ(app->Settings().Param().fMediaThicknessMm, 2.25f);
        EXPECT_EQ(app->Machine().Driver().GetCurrentParameter()->fMediaThicknessMm, 2.25f);
    }
}

} // namespace
