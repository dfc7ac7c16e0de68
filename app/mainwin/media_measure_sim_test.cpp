// The media measurement of the application object on the simulated printer: the carriage's media sensor scans the
// medium, the result dialog of the language pack as it ships shows it, and the operator's answer decides what the
// parameter block keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/controls/main_win_dialogs.h"
#include "app/controls/material_info_dlg.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/core/testing/app_fixture.h"
#include "common/units.h"
#include "jobdriver/testing/motion_sim_fixture.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

constexpr int kNear = kXHome - 50000; // the medium's edge nearer home (counts)
constexpr int kFar = kXHome - 150000; // its edge farther from home

class MeasureMediaSim : public MotionSim, public AppFixtureBase
{
  public:
    MeasureMediaSim() : AppFixtureBase(&context)
    {
        machineConfig.mediaNear = kFar;
        machineConfig.mediaFar = kNear;
    }
    void SetUp() override
    {
        MotionSim::SetUp();
        AfxUiInit();
        UseShippedPackAs("MeasureMediaSim");
        dialogs = std::make_unique<CMainWinDialogs>(MediaDlgOwnersOf(*app), nullptr);
        app->Links().SetAppDialogs(dialogs.get());
        app->Links().SetMainDlgLink(&link);
        app->Settings().MutableParam() = context.Param();
        app->Settings().MutableParam().Media.nThickness = 25000; // 2.5 mm
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        app->Links().SetAppDialogs(nullptr);
        app->Links().SetMainDlgLink(nullptr);
        CResourceChain::Get().RemoveModule("MeasureMediaSim");
        MotionSim::TearDown();
    }
    // Answers the result dialog: what it shows is noted, then edit runs on it and OK or Cancel ends it.
    void AnswerResult(std::function<void(CDialog&)> edit, UINT end)
    {
        ui_test::AnswerNextDialog([this, edit, end](CDialog& d) {
            for (UINT id : {kMiEdge, kMiWidth, kMiThickness}) {
                CString s;
                d.GetDlgItemText(int(id), s);
                shown.push_back(s.GetString());
            }
            thicknessEnabled = d.GetDlgItem(kMiThickness)->IsWindowEnabled() != FALSE;
            if (edit) edit(d);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(end, BN_CLICKED), 0);
        });
    }

    std::unique_ptr<CMainWinDialogs> dialogs;
    CRecordingMainLink link;
    std::vector<std::string> shown;
    bool thicknessEnabled = false;
};

// The scan's edges and width are shown in millimetres with the stored thickness; OK keeps the measured edge, the
// width the operator typed and, when asked for, the thickness in 0.0001 mm; the media display is refreshed.
TEST_F(MeasureMediaSim, MeasuredMediaStoredOnOk)
{
    AnswerResult(
        [](CDialog& d) {
            d.SetDlgItemText(kMiWidth, "90");
            d.SetDlgItemText(kMiThickness, "3.2");
        },
        IDOK);
    ASSERT_TRUE(app->Media().Measure(TRUE));
    const tag_MATERIAL_INFO& m = app->Settings().Param().Media;
    // The edge nearer home, less the machine's edge offset (the sensor's late latching averages out).
    EXPECT_NEAR(m.nStartEdge, kNear - app->Settings().Param().nEdgeOffset, 2);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(std::stof(shown[0]), DotsToMm(kXHome - m.nStartEdge, kXDpi));
    EXPECT_EQ(std::stof(shown[1]), DotsToMm(kNear - kFar, kXDpi)) << "the measured width";
    EXPECT_EQ(shown[2], "2.5");
    EXPECT_TRUE(thicknessEnabled);
    EXPECT_EQ(m.nWidth, static_cast<int32_t>(std::lround(90 * 720 / 25.4)));
    EXPECT_EQ(m.nThickness, 32000);
    EXPECT_NE(std::find(link.calls.begin(), link.calls.end(), "RefreshMediaDisplay"), link.calls.end());
}

// Without the thickness asked for its field cannot be edited and the stored one stays; a changed edge is stored
// counted back from home.
TEST_F(MeasureMediaSim, EdgeChangedThicknessKept)
{
    AnswerResult([](CDialog& d) { d.SetDlgItemText(kMiEdge, "100"); }, IDOK);
    ASSERT_TRUE(app->Media().Measure(FALSE));
    EXPECT_FALSE(thicknessEnabled);
    const tag_MATERIAL_INFO& m = app->Settings().Param().Media;
    EXPECT_EQ(m.nStartEdge, kXHome - static_cast<int32_t>(std::lround(100 * 720 / 25.4)));
    EXPECT_EQ(m.nThickness, 25000);
}

// Cancel keeps the block as it was.
TEST_F(MeasureMediaSim, CancelChangesNothing)
{
    const tag_MATERIAL_INFO before = app->Settings().Param().Media;
    AnswerResult(nullptr, IDCANCEL);
    EXPECT_FALSE(app->Media().Measure(TRUE));
    EXPECT_EQ(std::memcmp(&app->Settings().MutableParam().Media, &before, sizeof before), 0);
}

class NoMediumSim : public MeasureMediaSim
{
  public:
    NoMediumSim()
    {
        machineConfig.mediaNear = 1;
        machineConfig.mediaFar = 0;
    }
};

// A scan that finds no medium reports error 60 - r (the driver's -2: 62), shows no result and stores nothing.
TEST_F(NoMediumSim, ReportedAndNothingStored)
{
    const tag_MATERIAL_INFO before = app->Settings().Param().Media;
    EXPECT_FALSE(app->Media().Measure(TRUE));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(link.calls, std::vector<std::string>{"LogMessage 0 62 (null)"});
    EXPECT_EQ(std::memcmp(&app->Settings().MutableParam().Media, &before, sizeof before), 0);
}

} // namespace
