// The tile-conveyor settings opened from the print options page on the simulated printer: the conveyor outputs
// switched by hand, the tile line taken over and given back, the seven values taken back only on OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_probe.h"
#include "app/machine/internal/tile_conveyor_dlg.h"
#include "app/machine/print_opt_view.h"
#include "app/machine/testing/maint_sim_fixture.h"

namespace {

class TcmSim : public MachineSim
{
  public:
    void SetUp() override
    {
        MachineSim::SetUp();
        App().Settings().MutableParam() = *App().Machine().Driver().GetCurrentParameter();
        ASSERT_TRUE(parent.CreateEx(0, "TcmParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 700), nullptr, 0));
        page = CPrintOptView::Make(PrintOptOwnersOf(App()), &parent);
        ASSERT_NE(page, nullptr);
        page->SetTcmLineButtonHook([this] { buttonStates.push_back(App().Road().TcmLineState()); });
        tag_PRINT_PARAM& p = App().Settings().MutableParam();
        p.fTileClampS = 2.0f;
        p.fTileClampS2 = 3.0f;
        p.nTileClampCycles = 4;
        p.fTileReleaseMm = 5.0f;
        p.fTileValue57880 = 6.0f;
        p.fTileTransferMm = 7.0f;
        p.bTileOption = 0;
        CPrintRoadProbe::TcmLineState(App().Road()) = 3;
    }
    void TearDown() override
    {
        page->DestroyWindow();
        delete page;
        parent.DestroyWindow();
        MachineSim::TearDown();
    }
    // The conveyor's outputs (12 to 15) now.
    uint32_t ConveyorOutputs()
    {
        const std::vector<SimOutputChange> changes = machine->Outputs();
        return changes.empty() ? 0 : (changes.back().value >> 12) & 0xF;
    }
    // Opens the dialog from the page; body drives it, then it ends with end.
    void Open(std::function<void(CTileConveyorDlg&)> body, int end)
    {
        ui_test::AnswerNextDialog([body, end](CDialog& d) {
            auto& dlg = dynamic_cast<CTileConveyorDlg&>(d);
            body(dlg);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(end, BN_CLICKED), 0);
        });
        page->SendMessage(WM_COMMAND, MAKEWPARAM(kPoTileConveyor, BN_CLICKED), 0);
    }

    CWnd parent;
    CPrintOptView* page = nullptr;
    std::vector<uint32_t> buttonStates;
};

// Switches 1 and 4 give the word 5, which the conveyor's outputs follow with switch 2 inverted; OK takes the
// values back; afterwards the switches go off and the main window's tile-line button shows the line's state.
TEST_F(TcmSim, SwitchesDriveTheOutputsAndOkTakesTheValues)
{
    uint32_t during = 0;
    Open(
        [&](CTileConveyorDlg& d) {
            EXPECT_EQ(App().Road().TcmLineState(), 0u) << "the line taken over";
            EXPECT_EQ(d.m_fClamp2, 3.0f);
            EXPECT_TRUE(d.GetDlgItem(kTcmSwitch1)->IsWindowEnabled());
            for (UINT id : {UINT(kTcmSwitch1), UINT(kTcmSwitch1 + 2)}) {
                d.CheckDlgButton(int(id), 1);
                d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            }
            EXPECT_EQ(d.SwitchWord(), 5u);
            during = ConveyorOutputs();
            d.SetDlgItemText(kTcmTransfer, "12.5");
            d.SetDlgItemText(kTcmCycles, "2");
        },
        IDOK);
    EXPECT_EQ(during, 5u ^ 2u);
    EXPECT_EQ(ConveyorOutputs(), 0u ^ 2u) << "switched off after the dialog";
    EXPECT_EQ(App().Settings().Param().fTileTransferMm, 12.5f);
    EXPECT_EQ(App().Settings().Param().nTileClampCycles, 2u);
    EXPECT_EQ(buttonStates, std::vector<uint32_t>{0});
}

// Opened while a job prints: the switches are disabled, the tile line is left as it is and nothing is reset.
TEST_F(TcmSim, WhilePrintingTheLineIsLeftAlone)
{
    CPrintRoadProbe::Printing(App().Road()) = 1;
    const size_t changes = machine->Outputs().size();
    Open([](CTileConveyorDlg& d) { EXPECT_FALSE(d.GetDlgItem(kTcmSwitch1 + 1)->IsWindowEnabled()); }, IDOK);
    CPrintRoadProbe::Printing(App().Road()) = 0;
    EXPECT_EQ(App().Road().TcmLineState(), 3u);
    EXPECT_EQ(machine->Outputs().size(), changes);
    EXPECT_TRUE(buttonStates.empty());
}

// Cancelled: the seven values stay as they were, while the switch reset and the button update still happen.
TEST_F(TcmSim, CancelKeepsTheValuesButGivesTheLineBack)
{
    const tag_PRINT_PARAM before = App().Settings().Param();
    Open(
        [](CTileConveyorDlg& d) {
            d.SetDlgItemText(kTcmClamp, "9");
            d.CheckDlgButton(kTcmOption, 1);
            d.CheckDlgButton(kTcmSwitch1 + 1, 1);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(kTcmSwitch1 + 1, BN_CLICKED), 0);
        },
        IDCANCEL);
    const tag_PRINT_PARAM& p = App().Settings().Param();
    EXPECT_EQ(p.fTileClampS, before.fTileClampS);
    EXPECT_EQ(p.bTileOption, before.bTileOption);
    EXPECT_EQ(ConveyorOutputs(), 0u ^ 2u);
    EXPECT_EQ(buttonStates, std::vector<uint32_t>{0});
}

} // namespace
