// The media thickness found on the simulated printer, on virtual time, through the real wait dialog and message
// box: the application's detection and the thickness dialog's "measure and load" on a roll machine.
//
// The world (as the driver's capping tests have it): the carriage-height counts grow downwards, the top sensor at
// 200 where the counter reads 0x8000, 10 counts a millimetre; the table 50 mm below zero, media 1 mm (10 counts)
// thick on it from 1,000 to 20,000 counts off home, the detector's tip 3 mm (30 counts) below the heads when out.
// The carriage starts at home, off the media, so a detection that found them shows that the carriage went there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/controls/main_win_dialogs.h"
#include "app/controls/media_pos_dlg.h"
#include "app/controls/media_thickness_dlg.h"
#include "app/controls/msg_box_dlg.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/controls/wait_dlg.h"
#include "app/core/testing/app_fixture.h"
#include "common/record_flags.h"
#include "jobdriver/testing/capping_geometry.h"
#include "jobdriver/testing/motion_sim_fixture.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

constexpr int kThicknessZero = 0x8000;
// Where the carriage stands with the detector over the start position: 100 mm plus the detector's 2 mm, in dots.
constexpr int kStartXMm = 100;
constexpr double kOverMedia = double(kXHome) - 2891;
// The detector's tip meets the media's surface (physical 690) with the heads at 660: counter 0x8000 + 460.
constexpr int kContact = kThicknessZero + 460;
// The drive is stopped at the driver's first poll after the contact: up to this many counts further down (as the
// driver's own detection test allows).
constexpr int kContactOvershoot = 30;
// The height drive stops at the driver's first poll past its target, up to this many counts beyond it.
constexpr double kThicknessHeightStopCounts = 3;

// Answers the next dialog that is not a wait dialog with fn; the wait dialogs before it run on their own.
void AnswerPastWaits(std::function<void(CDialog&)> fn)
{
    ui_test::AnswerNextDialog([fn](CDialog& d) {
        if (dynamic_cast<CWaitDlg*>(&d)) {
            AnswerPastWaits(fn);
            return;
        }
        fn(d);
    });
}

class MediaThicknessSim : public MotionSim, public AppFixtureBase
{
  public:
    MediaThicknessSim() : AppFixtureBase(&context) { UseCappingHeights(machineConfig); }
    void SetUp() override
    {
        MotionSim::SetUp();
        AfxUiInit();
        UseShippedPackAs("MediaThicknessSim");
        (void)ui_test::TakeMessageBoxes();
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        tag_PRINT_PARAM& p = context.Param();
        UseCappingGeometry(p);
        p.fMediaThicknessMm = 0.5f;
        p.fDetectorOffsetMm = 3;
        p.fStartX = kStartXMm;
        p.fDetectorXOffsetMm = 2;
        p.fHeightSearchMm = 30;
        p.nMachineType = 2;
        p.dwConfigOptions = config_opt::kHeightDetector;
        ke.SetMachineParameter(0);
        app->Settings().MutableParam() = p;
        app->MachineConfig().SetMachineType(2);
        dialogs = std::make_unique<CMainWinDialogs>(MediaDlgOwnersOf(*app), nullptr);
        app->Links().SetAppDialogs(dialogs.get());
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        app->Links().SetAppDialogs(nullptr);
        CResourceChain::Get().RemoveModule("MediaThicknessSim");
        MotionSim::TearDown();
    }
    // The thickness the detector's count gives: the reference height less the detector's reach and the heads'
    // distance below zero.
    static float ThicknessAt(int trigger)
    {
        return 50.0f - 3.0f - static_cast<float>(trigger - kThicknessZero) / 10.0f;
    }
    // The height counter of the print height over media of that thickness with the 2 mm gap.
    static double PrintCounter(float thickness) { return kThicknessZero + (50.0 - 2.0 - double(thickness)) * 10.0; }
    // After a detection over the media: the detector met their surface, the thickness its count gives is in the
    // program's block and the driver's, and the heads stand at the print height over it. Returns the thickness.
    float ExpectFoundAndStored()
    {
        EXPECT_NEAR(machine->Position(0), kOverMedia, ke.MachineState().xTolerance);
        const int trigger = context.Info().nHeightTrigger;
        EXPECT_GE(trigger, kContact);
        EXPECT_LE(trigger, kContact + kContactOvershoot);
        const float thickness = ThicknessAt(trigger);
        EXPECT_EQ(app->Settings().Param().fMediaThicknessMm, thickness);
        EXPECT_EQ(context.Param().fMediaThicknessMm, thickness);
        EXPECT_NEAR(double(machine->HeightCounter(0)), PrintCounter(thickness), kThicknessHeightStopCounts);
        return thickness;
    }

    std::unique_ptr<CMainWinDialogs> dialogs;
};

// The carriage goes from home to the start position over the media, the detector finds their surface, the
// thickness its count gives is stored in the program's block and the driver's, and the heads go to the print
// height over it.
TEST_F(MediaThicknessSim, DetectionFindsTheMediaAndSetsThePrintHeight)
{
    ASSERT_TRUE(app->Media().DetectThickness());
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
    (void)ExpectFoundAndStored();
    EXPECT_FALSE(machine->DetectorOut());
}

class NothingUnderTheDetectorSim : public MediaThicknessSim
{
  public:
    NothingUnderTheDetectorSim()
    {
        machineConfig.heightTable = 1e12;
        machineConfig.mediaNear = 1;
        machineConfig.mediaFar = 0;
    }
};

// The detector reaches nothing: the wait dialog tells the driver's code, the detection ends there and nothing is
// stored.
TEST_F(NothingUnderTheDetectorSim, DetectionFailsAndStoresNothing)
{
    EXPECT_FALSE(app->Media().DetectThickness());
    const std::vector<ui_test::MessageBoxRecord> boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("ErrorCode=-4"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(app->Settings().Param().fMediaThicknessMm, 0.5f);
    EXPECT_EQ(context.Param().fMediaThicknessMm, 0.5f);
    // The heads stand where the search's 60 mm ended: no move to a print height followed.
    EXPECT_NEAR(double(machine->HeightCounter(0)), kThicknessZero + 600.0, kThicknessHeightStopCounts);
}

// "Measure and load" on a roll machine whose task moves the media: the carriage height to zero after the question,
// the media fed into place once, the position dialog's move over the media, then the detection: the thickness is
// shown and stored and the heads go to the print height over it.
TEST_F(MediaThicknessSim, MeasureAndLoadOnARollMachine)
{
    app->Settings().MutableParam().fDetectorYOffsetMm = 1;
    app->Settings().MutableParam().fMediaWidthMm = 200;
    app->StartState().SetRollModeSupported(0);
    const double feedBefore = machine->Position(1);
    CMediaThicknessDlg dlg(MediaDlgOwnersOf(*app), nullptr);
    MediaThicknessAsk ask;
    ask.thicknessMm = 0.5f;
    ask.printGapMm = 2;
    ask.searchMm = 30;
    ask.moveMedia = TRUE;
    dlg.SetValues(ask);
    std::vector<std::string> asked;
    CString shownThickness;
    auto position = [](CDialog& pos) {
        pos.SetDlgItemText(kMpX, std::to_string(kStartXMm).c_str());
        pos.SetDlgItemText(kMpY, "0");
        pos.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    ui_test::AnswerNextDialog([&](CDialog& d) {
        AnswerPastWaits([&](CDialog& box) {
            if (auto* b = dynamic_cast<CMsgBoxDlg*>(&box)) asked.push_back(b->GetText().GetString());
            AnswerPastWaits(position);
            box.EndDialog(IDYES);
        });
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kMtMeasureLoad, BN_CLICKED), 0);
        d.GetDlgItemText(kMtThickness, shownThickness);
        d.EndDialog(IDCANCEL);
    });
    (void)dlg.DoModal();
    EXPECT_EQ(asked, std::vector<std::string>{"是否初始化喷头架升降机构？"});
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
    // The media fed by the rows from the head's last nozzle to the detector's line past the media's width.
    const tag_PRINT_PARAM& p = app->Settings().Param();
    const int64_t rows = MmToDots(1 + 200, p.fYDpi) - int64_t(p.nJetRate) * p.nJetsPerGroup;
    int32_t largest = p.nHeadYOffset[0][0];
    for (uint32_t c = 0; c < std::min<uint32_t>(p.nColours, 16); ++c)
        for (uint32_t g = 0; g < std::min<uint32_t>(p.nGroups, 8); ++g)
            largest = std::max(largest, p.nHeadYOffset[c][g]);
    EXPECT_EQ(std::llabs(int64_t(machine->Position(1) - feedBefore)), std::llabs(rows * 48 - largest));
    EXPECT_EQ(app->StartState().MediaMoved(), 1u);
    EXPECT_EQ(app->GetProfileInt("PRINTER", "MediaPos_X", 0), UINT(kStartXMm));
    // The search height went into both blocks; the thickness found is shown and stored.
    EXPECT_EQ(context.Param().fHeightSearchMm, 30.0f);
    const float thickness = ExpectFoundAndStored();
    CString expected;
    expected.Format("%.*g", FLT_DIG, double(thickness));
    EXPECT_STREQ(shownThickness, expected);
}

} // namespace
