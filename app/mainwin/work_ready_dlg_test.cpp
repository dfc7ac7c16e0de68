/*
 * Tests the work-ready dialog against a resource pack holding its caption, texts and a small
 * template, registered in SetUp under module WorkReadyTest and removed in TearDown. A virtual
 * clock is scoped around each test, so ui_test::AdvanceTimers drives the dialog's one-second timer
 * without real waiting. ui_test::AnswerNextDialog runs each test's steps inside the modal loop.
 */
#include "app/mainwin/internal/work_ready_dlg.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/core/testing/app_fixture.h"
#include "platform/kernel/clock.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

class WorkReady : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        clockScope = std::make_unique<CClockScope>(clock);
        pack = std::make_shared<CResourcePack>();
        pack->AddString(kWorkReadyCaption, "等待");
        pack->AddString(kWorkReadyWaitText, "等待工作台就绪");
        pack->AddString(kWorkReadyCountText, "已等待 %d 秒");
        CDialogTemplate t;
        t.id = kWorkReadyTemplate;
        t.cx = 200;
        t.cy = 80;
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        pack->AddDialog(t);
        CResourceChain::Get().AddModule("WorkReadyTest", pack, 0);
    }
    void TearDown() override
    {
        // Pending UI events are handled while the test's resources are still in the chain.
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("WorkReadyTest");
        clockScope.reset();
    }
    CVirtualClock clock;
    std::unique_ptr<CClockScope> clockScope;
    std::shared_ptr<CResourcePack> pack;
};

// On machine type 1 the dialog ends with IDOK at the first tick of timer 100 that finds the input ready.
TEST_F(WorkReady, MachineTypeOneEndsWhenReady)
{
    app->MachineConfig().SetMachineType(1);
    CWorkReadyDlg dlg(app->Machine(), app->MachineConfig(), nullptr);
    int asked = 0;
    // The input is ready on the third ask: ticks 1 and 2 get 0 and tick 3 gets 1, so of the ten
    // seconds advanced only three ticks run.
    dlg.SetReadyInput([&] { return ++asked >= 3 ? 1 : 0; });
    bool timerSet = false;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        timerSet = ui_test::HasTimer(d, kWorkReadyTimer);
        ui_test::AdvanceTimers(10000);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(timerSet);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(dlg.GetCounter(), 3);
}

// On another machine type the input is never asked; the dialog counts seconds, with (counter mod 7) dots, until
// the operator closes it.
TEST_F(WorkReady, OtherTypesCountUntilClosed)
{
    app->MachineConfig().SetMachineType(0);
    CWorkReadyDlg dlg(app->Machine(), app->MachineConfig(), nullptr);
    int asked = 0;
    dlg.SetReadyInput([&] { return ++asked, 1; });
    std::vector<std::string> texts;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        for (int i = 0; i < 9; ++i) {
            ui_test::AdvanceTimers(1000);
            // Samples after ticks 1, 7 and 9; counter mod 7 gives one, zero and two dots.
            if (i == 0 || i == 6 || i == 8)
                texts.push_back(std::string(dlg.WaitText()) + "|" + dlg.CountText().GetString());
        }
        // Closing without IDOK makes DoModal return IDCANCEL.
        d.SendMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Machine type 0 never queries readiness, so the input's answer of 1 is never seen.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dlg.GetCounter(), 9);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"等待工作台就绪.        |已等待 1 秒", "等待工作台就绪        |已等待 7 秒",
                                        "等待工作台就绪..        |已等待 9 秒"}));
}

} // namespace
