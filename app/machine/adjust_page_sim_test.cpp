// The calibration page on the simulated printer: its nozzle-status button hands the print to the machine's driver
// (and a print the driver refuses is reported as error 385), and its step menu lists the pass counts of the
// configuration's current record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/bundles/owner_bundles.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/controls/velkor_resources.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_fixture.h"
#include "app/core/testing/road_probe.h"
#include "app/machine/adjust_page.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

class CalibPageSim : public RoadSimBase, public ::testing::Test
{
  public:
    void SetUp() override
    {
        UseShippedPackAs("CalibPageSimPack");
        UseVelkorResources();
        ASSERT_TRUE(
            parent.CreateEx(0, "CalibSimParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 700), nullptr, 0));
    }
    void TearDown() override
    {
        if (page.GetSafeHwnd()) page.DestroyWindow();
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("CalibPageSimPack");
    }
    void Click(UINT id)
    {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(page.GetDlgItem(int(id))->m_hWnd));
    }
    bool Reported385() const
    {
        return std::find(link.calls.begin(), link.calls.end(), "LogMessage 0 385 (null)") != link.calls.end();
    }

    CWnd parent;
    CAdjustPage page{CalibOwnersOf(*app)};
};

// The button hands the print to the machine's driver at the page's speed (the speed list's middle entry: level
// 2), and the driver is idle again after it. What the driver itself makes of the print is its own affair: on the
// small simulated roll printer its nozzle page does not fit the board's image memory, so no result is asserted.
TEST_F(CalibPageSim, NozzleStatusGoesToTheMachineAtThePagesSpeed)
{
    std::string error;
    ASSERT_TRUE(BringUp(error)) << error;
    ASSERT_TRUE(page.Create(adjust_id::kTemplate, &parent));
    auto* speed = static_cast<CComboBox*>(page.GetDlgItem(int(adjust_id::kSpeed)));
    speed->SetCurSel(1);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(adjust_id::kSpeed, CBN_SELCHANGE), LPARAM(speed->m_hWnd));
    ASSERT_EQ(page.m_nSpeed, 1);
    link.calls.clear();
    Click(adjust_id::kNozzleStatus);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(app->Settings().Param().nSpeedLevel, 2u);
    EXPECT_EQ(CPrintRoadProbe::Printing(app->Road()).load(), 0u);
}

TEST_F(CalibPageSim, ARefusedNozzleStatusIsReported)
{
    // The driver never opened the machine: it refuses the print.
    ASSERT_TRUE(page.Create(adjust_id::kTemplate, &parent));
    link.calls.clear();
    Click(adjust_id::kNozzleStatus);
    EXPECT_TRUE(Reported385());
}

TEST_F(CalibPageSim, StepMenuListsTheCurrentRecordsPassCounts)
{
    ASSERT_TRUE(app->ConfigSet().LoadFromFile(VELKOR_SIMPRINTER "/PCS.pcm"));
    const tag_PrintHeadOpt* rec = app->ConfigSet().GetCurHeadOpt();
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(page.Create(adjust_id::kTemplate, &parent));
    ui_test::AnswerNextPopupMenu(0);
    Click(adjust_id::kStepMenu);
    const auto items = ui_test::LastPopupMenuItems();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].id, adjust_id::kStepPrintFirst);
    EXPECT_EQ(items[0].text, std::string(LoadStringId(adjust_id::kOnePassText)));
    size_t next = 1;
    for (int p = 2; p <= 24; ++p) {
        if (!(rec->dwPassRow[p - 1] & 1u)) continue;
        ASSERT_LT(next, items.size()) << p;
        EXPECT_EQ(items[next].id, adjust_id::kStepPrintFirst - 1 + UINT(p));
        ++next;
    }
    EXPECT_EQ(next, items.size());
    EXPECT_GT(items.size(), 1u) << "the simulated printer's record enables several pass counts";
}

} // namespace
