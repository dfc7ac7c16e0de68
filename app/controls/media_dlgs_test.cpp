// The media dialogs on the language pack as it ships: the measurement result's refusal, the thickness dialog's
// "measure and load" on a roll and a table machine, the lifter's moves and the media position dialog, with the
// machine operations answered by a script and the driver's direct calls recorded.
#include "app/bundles/owner_bundles.h"
#include "app/controls/internal/carriage_lifter_dlg.h"
#include "app/controls/material_info_dlg.h"
#include "app/controls/media_machine.h"
#include "app/controls/media_pos_dlg.h"
#include "app/controls/media_thickness_dlg.h"
#include "app/controls/medium_type_dlg.h"

#include <cstring>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "app/controls/testing/scripted_dialogs.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/core/testing/app_fixture.h"
#include "common/job_records.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

class CRecordingMachine : public CMediaMachine
{
  public:
    std::vector<std::string> calls;
    int rollMode = 1;
    uint32_t motion = 0;
    tag_Printer_Info info{};

    int GetRollMode() override { return rollMode; }
    int SetRollOrFlatMode(int mode) override
    {
        calls.push_back("mode " + std::to_string(mode));
        rollMode = mode;
        return 1;
    }
    int ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait,
                   unsigned flags) override
    {
        calls.push_back("move " + std::to_string(axis) + " " + std::to_string(direction) + " " + std::to_string(speed) +
                        " " + std::to_string(distance) + " " + std::to_string(wait) + " " + std::to_string(flags));
        return 1;
    }
    void ManualStopMove(unsigned axis, int reenable) override
    {
        calls.push_back("stop " + std::to_string(axis) + " " + std::to_string(reenable));
    }
    uint32_t GetMotionState() override { return motion; }
    const tag_Printer_Info* PrinterInfo() override { return &info; }
};

class MediaDlgs : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        UseShippedPackAs("MediaDlgsTest");
        (void)ui_test::TakeMessageBoxes();
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        // The media position dialog: noted, then answered by onPosition (OK when none).
        script.onOther = [this](CDialog& d) {
            if (!dynamic_cast<CMediaPosDlg*>(&d)) return;
            seen.push_back("position");
            if (onPosition)
                onPosition(d);
            else
                Click(d, IDOK);
        };
        tag_PRINT_PARAM& p = app->Settings().MutableParam();
        p.fXDpi = 720;
        p.fYDpi = 600;
        p.fDetectorXOffsetMm = 2.68334f;
        p.fDetectorYOffsetMm = 1.37371f;
        p.fRefHeightMm = 50;
        p.fDetectorOffsetMm = 3;
        p.fHeightCountsPerMm = 10;
        p.fHeightCountsPerMm1 = 20;
        p.fHeightJogMm = 30.7f;
        p.fHeightSpeed = 12.9f;
        p.fMediaStartMm = 1.5f;
        p.fMediaWidthMm = 2;
        p.nColours = 2;
        p.nGroups = 2;
        p.nJetRate = 2;
        p.nJetsPerGroup = 100;
        p.dwYSpeed[0] = 4800;
        // The largest offset of the heads in use is 96; the one at (0, 2) lies beyond the groups in use.
        p.nHeadYOffset[0][0] = 10;
        p.nHeadYOffset[1][1] = 96;
        p.nHeadYOffset[0][2] = 5000;
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("MediaDlgsTest");
    }

    void Answer(int count) { script.Answer(count); }
    static void Click(CWnd& d, UINT id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static std::string Text(CWnd& d, UINT id)
    {
        CString s;
        d.GetDlgItemText(int(id), s);
        return s.GetString();
    }
    std::vector<UINT> OpsRun() const { return script.OpsRun(); }

    ScriptedDialogs script{*app};
    CRecordingMainLink& link = script.link;
    CRecordingMachine machine;
    std::vector<MachineOpParams>& ops = script.ops;
    std::map<UINT, int>& results = script.results;
    std::deque<int>& answers = script.answers;
    std::vector<std::string>& seen = script.shown;
    std::function<void(CDialog&)> onPosition;
};

// OK is refused with its message while the edge position is below 0 or the width below 1 mm; the thickness can be
// edited only when it was measured.
TEST_F(MediaDlgs, MeasurementResultRefusesANegativeEdgeOrANarrowWidth)
{
    struct Case
    {
        const char *edge, *width;
        bool accepted;
    } cases[] = {{"-0.1", "5", false}, {"0", "0.9", false}, {"0", "1", true}, {"12.5", "300", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edge << " " << c.width);
        CMaterialInfoDlg dlg(app->RunSettings(), nullptr);
        dlg.m_bThicknessMeasured = FALSE;
        bool thicknessEnabled = true;
        std::vector<ui_test::MessageBoxRecord> boxes;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            thicknessEnabled = d.GetDlgItem(kMiThickness)->IsWindowEnabled() != FALSE;
            d.SetDlgItemText(kMiEdge, c.edge);
            d.SetDlgItemText(kMiWidth, c.width);
            seen.clear();
            if (!c.accepted) Answer(1);
            Click(d, IDOK);
            if (!c.accepted) Click(d, IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), c.accepted ? IDOK : IDCANCEL);
        EXPECT_FALSE(thicknessEnabled);
        if (!c.accepted) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0], "box 介质位置不能小于 0，宽度不能小于 1 毫米。");
        } else {
            EXPECT_TRUE(seen.empty());
        }
    }
}

// "Measure and load" on a roll machine the first time the task asks the media moved: the heads to zero, roll to
// flat, the Y move, the position dialog (whose OK moves the detector there), the search height into both blocks,
// the axes waited for, the detection, the thickness from the count, the print height. The second time, no Y move.
TEST_F(MediaDlgs, MeasureAndLoadOnARollMachine)
{
    app->MachineConfig().SetMachineType(2);
    app->StartState().SetRollModeSupported(1);
    machine.info.nHeightTrigger = 32768 + 425; // 42.5 mm at 10 counts a millimetre
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ops.clear();
        machine.calls.clear();
        machine.rollMode = 1;
        seen.clear();
        answers = {IDYES};
        CMediaThicknessDlg dlg(MediaDlgOwnersOf(*app), nullptr, &machine);
        dlg.SetValues({1.0f, 2.0f, 100.0f, TRUE});
        ui_test::AnswerNextDialog([&](CDialog& d) {
            d.SetDlgItemText(kMtSearch, "120");
            // The question, the heads to zero, the position, its move, the axes, the detection, the print height.
            Answer(7);
            Click(d, kMtMeasureLoad);
            EXPECT_EQ(Text(d, kMtThickness), "4.5");
            Click(d, IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(seen, (std::vector<std::string>{"box 是否初始化喷头架升降机构？", "wait", "position", "wait", "wait",
                                                  "wait", "wait"}));
        EXPECT_EQ(OpsRun(), (std::vector<UINT>{kOpHeightZero, kOpMoveTo, kOpWaitAxes, kOpDetect, kOpHeightPrint}));
        EXPECT_EQ(ops[3].detectModeSwitch, 1);
        // (trunc((1.37371 + 2) mm at 600 dpi + 0.45) - 2 x 100) x 48 - 96 = (80 - 200) x 48 - 96: backwards.
        std::vector<std::string> expected = {"mode 0"};
        if (round == 0) expected.push_back("move 1 0 4800 5856 0 0");
        EXPECT_EQ(machine.calls, expected) << "a roll machine keeps the flat mode";
        EXPECT_EQ(app->StartState().MediaMoved(), 1u);
        EXPECT_EQ(app->Settings().Param().fHeightSearchMm, 120.0f);
        EXPECT_EQ(app->Machine().Driver().GetCurrentParameter()->fHeightSearchMm, 120.0f);
        EXPECT_EQ(app->Settings().Param().fMediaThicknessMm, 4.5f);
        EXPECT_EQ(app->Machine().Driver().GetCurrentParameter()->fMediaThicknessMm, 4.5f);
    }
}

// On a table machine the roll mode switched off comes back at the end, and no Y move is made; the detector's
// direction bit selects the thickness formula: counts below the zero with the counts a millimetre of direction 1
// (else 0, else the detector's own step).
TEST_F(MediaDlgs, MeasureAndLoadOnATableMachineByTheDetectorDirection)
{
    app->MachineConfig().SetMachineType(1);
    app->StartState().SetRollModeSupported(1);
    struct Case
    {
        bool reversed;
        float countsPerMm1;
        int32_t trigger;
        float thickness;
    } cases[] = {
        {false, 20, 32768 + 300, 50 - 3 - 30.0f},
        {true, 20, 32768 - 300, 50 - 3 - 300 * (1 / 20.0f)},
        {true, 0.5f, 32768 - 300, 50 - 3 - 300 * (1 / 10.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reversed << " " << c.countsPerMm1);
        tag_PRINT_PARAM& p = app->Settings().MutableParam();
        p.dwMotionFlags = c.reversed ? motion_flag::kHeightCountsDoubled : 0;
        p.fHeightCountsPerMm1 = c.countsPerMm1;
        machine.info.nHeightTrigger = c.trigger;
        machine.calls.clear();
        machine.rollMode = 1;
        ops.clear();
        answers = {IDNO};
        CMediaThicknessDlg dlg(MediaDlgOwnersOf(*app), nullptr, &machine);
        dlg.SetValues({1.0f, 2.0f, 100.0f, TRUE});
        ui_test::AnswerNextDialog([&](CDialog& d) {
            Answer(6);
            Click(d, kMtMeasureLoad);
            Click(d, IDCANCEL);
        });
        (void)dlg.DoModal();
        EXPECT_EQ(OpsRun(), (std::vector<UINT>{kOpMoveTo, kOpWaitAxes, kOpDetect, kOpHeightPrint}));
        EXPECT_EQ(machine.calls, (std::vector<std::string>{"mode 0", "mode 1"}));
        EXPECT_EQ(app->Settings().Param().fMediaThicknessMm, c.thickness);
    }
}

// Refusals end the sequence: the axes not coming to rest stop them all and nothing else runs (the roll mode is
// left flat); a cancelled position dialog runs nothing more; a failed detection stores nothing and leaves the
// heads where they are.
TEST_F(MediaDlgs, MeasureAndLoadEndsAtARefusal)
{
    app->MachineConfig().SetMachineType(1);
    app->StartState().SetRollModeSupported(1);
    app->Settings().MutableParam().fMediaThicknessMm = 7;
    struct Case
    {
        const char* name;
        std::map<UINT, int> results;
        bool cancelPosition;
        int dialogs;
        std::vector<UINT> ops;
        std::vector<std::string> calls;
    } cases[] = {
        {"axes refused", {{kOpWaitAxes, 0}}, false, 5, {kOpMoveTo, kOpWaitAxes}, {"mode 0", "stop 3 0"}},
        {"position cancelled", {}, true, 2, {}, {"mode 0"}},
        {"detection failed", {{kOpDetect, -4}}, false, 5, {kOpMoveTo, kOpWaitAxes, kOpDetect}, {"mode 0", "mode 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results = c.results;
        ops.clear();
        machine.calls.clear();
        machine.rollMode = 1;
        answers = {IDNO};
        onPosition = c.cancelPosition ? std::function<void(CDialog&)>([](CDialog& d) { Click(d, IDCANCEL); }) : nullptr;
        CMediaThicknessDlg dlg(MediaDlgOwnersOf(*app), nullptr, &machine);
        ui_test::AnswerNextDialog([&](CDialog& d) {
            Answer(c.dialogs);
            Click(d, kMtMeasureLoad);
            Click(d, IDCANCEL);
        });
        (void)dlg.DoModal();
        EXPECT_EQ(OpsRun(), c.ops);
        EXPECT_EQ(machine.calls, c.calls);
        EXPECT_EQ(app->Settings().Param().fMediaThicknessMm, 7.0f);
        (void)ui_test::TakeMessageBoxes();
        ui_test::ProcessEvents();
    }
}

// The thickness dialog before a print: its fields from the parameter block, OK prints and Cancel does not; the
// lifter and detection buttons are for table machines only.
TEST_F(MediaDlgs, ThicknessDialogBeforeAPrint)
{
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    p.fMediaThicknessMm = 3.5f;
    p.fPrintGapMm = 1.5f;
    p.fHeightSearchMm = 80;
    for (uint32_t type : {1u, 2u})
        for (int answer : {IDOK, IDCANCEL}) {
            SCOPED_TRACE(testing::Message() << type << " " << answer);
            app->MachineConfig().SetMachineType(type);
            std::vector<std::string> shown;
            bool lifterOn = false, detectOn = false;
            ui_test::AnswerNextDialog([&](CDialog& d) {
                for (UINT id : {kMtThickness, kMtGap, kMtSearch})
                    shown.push_back(Text(d, id));
                lifterOn = d.GetDlgItem(kMtLifter)->IsWindowEnabled() != FALSE;
                detectOn = d.GetDlgItem(kMtDetect)->IsWindowEnabled() != FALSE;
                Click(d, UINT(answer));
            });
            EXPECT_EQ(app->Media().CheckBeforePrint(1, 0) != FALSE, answer == IDOK);
            EXPECT_EQ(shown, (std::vector<std::string>{"3.5", "1.5", "80"}));
            EXPECT_EQ(lifterOn, type == 1);
            EXPECT_EQ(detectOn, type == 1);
        }
    app->Links().SetAppDialogs(nullptr);
    EXPECT_FALSE(app->Media().CheckBeforePrint(1, 0)) << "without a main window nothing is confirmed";
}

// The lifter's buttons run operation 5 with the distance up (positive) or down (negative), only with a main window.
TEST_F(MediaDlgs, LifterMovesByTheSignedDistance)
{
    CCarriageLifterDlg dlg(MediaDlgOwnersOf(*app), nullptr);
    ui_test::AnswerNextDialog([&](CDialog& d) {
        d.SetDlgItemText(kLfDistance, "12.5");
        Answer(2);
        Click(d, kLfUp);
        Click(d, kLfDown);
        app->Links().SetMainDlgLink(nullptr);
        Click(d, kLfUp);
        Click(d, IDCANCEL);
    });
    (void)dlg.DoModal();
    ASSERT_EQ(OpsRun(), (std::vector<UINT>{kOpHeightMove, kOpHeightMove}));
    EXPECT_EQ(ops[0].distance, 12.5f);
    EXPECT_EQ(ops[1].distance, -12.5f);
}

// The media position dialog: holding its buttons jogs the carriage height by the jog speed and distance (truncated)
// and releasing stops it; timer 12 shows where the carriage and media are; Move runs operation 4 with the machine's
// rounding and a second Move while X or Y still moves stops all axes; OK then moves no more and keeps X and Y in
// the profile.
TEST_F(MediaDlgs, MediaPositionJogsShowsAndMoves)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    app->WriteProfileInt("PRINTER", "MediaPos_X", 10);
    app->WriteProfileInt("PRINTER", "MediaPos_Y", 5);
    // 720 dots in from home and 1,200 feed rows of 48 units.
    link.curX = 80000000 - 720;
    link.curY = 1200 * 48;
    CMediaPosDlg dlg(MediaDlgOwnersOf(*app), nullptr, &machine);
    ui_test::AnswerNextDialog([&](CDialog& d) {
        EXPECT_EQ(Text(d, kMpX), "10");
        EXPECT_EQ(Text(d, kMpY), "5");
        ui_test::Mouse(*d.GetDlgItem(kMpUp), WM_LBUTTONDOWN, 5, 5);
        ui_test::Mouse(*d.GetDlgItem(kMpUp), WM_LBUTTONUP, 5, 5);
        ui_test::Mouse(*d.GetDlgItem(kMpDown), WM_LBUTTONDOWN, 5, 5);
        ui_test::Mouse(*d.GetDlgItem(kMpDown), WM_LBUTTONUP, 5, 5);
        EXPECT_EQ(machine.calls,
                  (std::vector<std::string>{"move 2 1 12 30 0 0", "stop 0 0", "move 2 0 12 30 0 0", "stop 0 0"}));
        ui_test::AdvanceTimers(500);
        // 25 mm less the media start of 1.5; 51 mm (1,200 rows at 600 dpi, rounded) less the media width of 2.
        EXPECT_EQ(Text(d, kMpXText), "23.5mm");
        EXPECT_EQ(Text(d, kMpYText), "49.0mm");
        Answer(1);
        Click(d, kMpMove);
        machine.motion = 8;
        machine.calls.clear();
        Click(d, kMpMove);
        EXPECT_EQ(machine.calls, std::vector<std::string>{"stop 3 0"});
        d.SetDlgItemText(kMpX, "20");
        Click(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(OpsRun(), std::vector<UINT>{kOpMoveTo});
    // 12.68334 mm at 720 dpi is 359.52 dots and stays 359; 6.37371 mm at 600 dpi is 150.56 rows and becomes 151.
    EXPECT_EQ(ops[0].targetX, 359);
    EXPECT_EQ(ops[0].targetY, 151 * 48);
    EXPECT_EQ(app->GetProfileInt("PRINTER", "MediaPos_X", 0), 20u);
    EXPECT_EQ(app->GetProfileInt("PRINTER", "MediaPos_Y", 0), 5u);
    EXPECT_FALSE(ui_test::HasTimer(dlg.m_hWnd, kMpTimer));

    // Without a move of its own, OK moves the detector there.
    ops.clear();
    CMediaPosDlg again(MediaDlgOwnersOf(*app), nullptr, &machine);
    ui_test::AnswerNextDialog([&](CDialog& d) {
        Answer(1);
        Click(d, IDOK);
    });
    EXPECT_EQ(again.DoModal(), IDOK);
    ASSERT_EQ(OpsRun(), std::vector<UINT>{kOpMoveTo});
    // 22.68334 mm at 720 dpi is 642.99 dots.
    EXPECT_EQ(ops[0].targetX, 643);
}

// The media list over a folder of the test's own: saving over an existing name (case aside) asks first and takes
// only the calibration block and the step factors; a new name is added and listed; a name that cannot name a file
// gets the empty-name message; rename keeps the id; select ends with the index; deleting the first entry leaves no
// selection and its buttons disabled.
TEST_F(MediaDlgs, MediaListSavesRenamesDeletesAndSelects)
{
    const std::string folder = app->ConfigLoad().MediumFolder();
    std::filesystem::create_directories(folder);
    CMediumMan& media = app->DataFiles().Media();
    (void)media.Load(folder.c_str());
    tag_Medium_Property rec{};
    rec.dwCalib[0] = 11;
    ASSERT_TRUE(media.Add(rec, "PET"));
    ASSERT_TRUE(media.Add(rec, "Vinyl"));
    tag_Medium_Property given{};
    for (uint32_t i = 0; i < 24; ++i)
        given.dwCalib[i] = 100 + i;
    given.fYFeedScale = 1.25f;
    given.fYStepScale = 0.75f;
    std::memcpy(given.reserved140, "not taken", 9);

    CMediumTypeDlg dlg(app->DataFiles(), app->RunSettings(), nullptr);
    dlg.m_Record = given;
    auto select = [](CDialog& d, int i) {
        static_cast<CListBox*>(d.GetDlgItem(kMlList))->SetCurSel(i);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kMlList, LBN_SELCHANGE), 0);
    };
    auto enabled = [](CDialog& d, UINT id) { return d.GetDlgItem(int(id))->IsWindowEnabled() != FALSE; };
    ui_test::AnswerNextDialog([&](CDialog& d) {
        auto* list = static_cast<CListBox*>(d.GetDlgItem(kMlList));
        ASSERT_EQ(list->GetCount(), 2);
        EXPECT_FALSE(enabled(d, kMlRename));
        EXPECT_FALSE(enabled(d, kMlSelect));

        // Over "pet": No changes nothing, Yes takes bytes 4..107.
        d.SetDlgItemText(kMlName, "pet");
        answers = {IDNO, IDYES};
        Answer(2);
        Click(d, kMlSave);
        EXPECT_EQ(media.GetAt(0)->dwCalib[0], 11u);
        Click(d, kMlSave);
        tag_Medium_Property expected = *media.GetAt(0);
        std::memcpy(&expected.dwCalib, &given.dwCalib, kMediumCalibEnd - kMediumCalibBegin);
        EXPECT_EQ(std::memcmp(media.GetAt(0), &expected, 396), 0);
        EXPECT_STREQ(media.GetAt(0)->szName, "PET");
        const auto file = ReadBytes(folder + "/PET.mat");
        ASSERT_EQ(file.size(), 400u);
        EXPECT_EQ(std::memcmp(file.data(), media.GetAt(0), 400), 0);

        // A new name is added and listed; names that cannot name a file are refused.
        d.SetDlgItemText(kMlName, "Canvas");
        Click(d, kMlSave);
        EXPECT_EQ(list->GetCount(), 3);
        EXPECT_EQ(media.GetCount(), 3);
        for (const char* bad : {"", "a/b", ".."}) {
            seen.clear();
            d.SetDlgItemText(kMlName, bad);
            Answer(1);
            Click(d, kMlSave);
            EXPECT_EQ(seen, std::vector<std::string>{"box 请输入有效的名称。"}) << bad;
        }
        EXPECT_EQ(media.GetCount(), 3);

        // Rename keeps the id; the entry shows the new name.
        select(d, 1);
        EXPECT_TRUE(enabled(d, kMlRename));
        EXPECT_EQ(Text(d, kMlName), "Vinyl");
        const uint32_t id = media.GetAt(1)->dwId;
        d.SetDlgItemText(kMlName, "Mesh");
        Click(d, kMlRename);
        EXPECT_EQ(media.GetAt(1)->dwId, id);
        CString shown;
        list->GetText(1, shown);
        EXPECT_STREQ(shown, "Mesh");
        EXPECT_FALSE(std::filesystem::exists(folder + "/Vinyl.mat"));

        // Deleting the first entry leaves none selected.
        select(d, 0);
        Click(d, kMlDelete);
        EXPECT_EQ(list->GetCount(), 2);
        EXPECT_EQ(list->GetCurSel(), -1);
        EXPECT_FALSE(enabled(d, kMlRename));
        EXPECT_FALSE(enabled(d, kMlSelect));
        EXPECT_FALSE(std::filesystem::exists(folder + "/PET.mat"));

        select(d, 1);
        Click(d, kMlSelect);
    });
    EXPECT_EQ(dlg.DoModal(), IDYES);
    EXPECT_EQ(dlg.m_nChosen, 1);
    EXPECT_STREQ(media.GetAt(1)->szName, "Canvas");
}

} // namespace
