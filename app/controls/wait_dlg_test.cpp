#include "app/controls/wait_dlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/controls/msg_box_dlg.h"
#include "app/core/testing/app_fixture.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

using namespace std::chrono_literals;

int Read(const int* flag)
{
    return std::atomic_ref<int>(*const_cast<int*>(flag)).load();
}

class WaitDlg : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        pack = std::make_shared<CResourcePack>();
        pack->AddString(kWaitDlgCaption, "请稍候");
        pack->AddString(kWaitDlgZeroResultText, "操作未完成");
        pack->AddString(51748, "喷头架高度归零中，请稍候……");
        for (UINT id : {kWaitDlgTemplate, kMsgBoxTemplateId}) {
            CDialogTemplate t;
            t.id = id;
            t.cx = 150;
            t.cy = 60;
            t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
            if (id == kWaitDlgTemplate) {
                CDlgItemTemplate text;
                text.id = kWaitDlgText;
                text.cls = "Static";
                text.style = WS_CHILD | WS_VISIBLE;
                text.x = 10;
                text.y = 10;
                text.cx = 130;
                text.cy = 10;
                t.items.push_back(text);
            }
            pack->AddDialog(t);
        }
        CResourceChain::Get().AddModule("WaitDlgTest", pack, 0);
        ui_test::TakeMessageBoxes();
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("WaitDlgTest");
    }
    static constexpr UINT kMsgBoxTemplateId = 212;
    // Serves the UI thread until cond holds.
    static void Until(const std::function<bool()>& cond)
    {
        while (!cond()) {
            ui_test::ProcessEvents();
            std::this_thread::sleep_for(1ms);
        }
    }
    std::shared_ptr<CResourcePack> pack;
};

// The driver's result per operation: operation 1 fails only below 0; the others fail at 0 (the program's box
// with its text) and below 0 (the plain box with the code). A failure sets the cancel flag. The operation runs
// holding the machine-operation lock with the running mark set and the cancel flag as its abort flag.
TEST_F(WaitDlg, ResultRules)
{
    struct Case
    {
        UINT op;
        int result;
        int flag;
        bool zeroBox;
        const char* plainBox;
    };
    const Case cases[] = {
        {kOpDetect, 0, 0, false, nullptr},
        {kOpDetect, 5, 0, false, nullptr},
        {kOpDetect, -3, 1, false, "Failed to Detect Thickness.ErrorCode=-3"},
        {kOpHeightPrint, 0, 1, true, nullptr},
        {kOpHeightPrint, 1, 0, false, nullptr},
        {kOpCap, -2, 1, false, "Failed to Detect Thickness.ErrorCode=-2"},
        {kOpClean, 1, 0, false, nullptr},
        {kOpWaitAxes, 0, 1, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " result " << c.result);
        CWaitDlg dlg(app->Machine(), app->RunSettings(), nullptr);
        dlg.SetOperation(c.op, 51748);
        bool lockHeld = false, marked = false;
        const int* abortSeen = nullptr;
        UINT opSeen = 0;
        dlg.SetRunner([&](const MachineOpParams& p, int* abort) {
            opSeen = p.op;
            abortSeen = abort;
            marked = app->Machine().OperationRunning();
            std::thread([&] {
                lockHeld = !app->Machine().OperationLock().TryLock();
                if (!lockHeld) app->Machine().OperationLock().Unlock();
            }).join();
            return c.result;
        });
        std::string zeroText;
        ui_test::AnswerNextDialog([](CDialog&) {}); // the wait dialog runs on its own
        if (c.zeroBox)
            ui_test::AnswerNextDialog([&](CDialog& d) {
                zeroText = static_cast<CMsgBoxDlg&>(d).GetText().GetString();
                d.EndDialog(IDOK);
            });
        dlg.DoModal();
        EXPECT_EQ(opSeen, c.op);
        EXPECT_EQ(abortSeen, &dlg.State()->abort);
        EXPECT_TRUE(lockHeld);
        EXPECT_TRUE(marked);
        EXPECT_FALSE(app->Machine().OperationRunning());
        EXPECT_EQ(dlg.GetCancelFlag(), c.flag);
        EXPECT_EQ(zeroText, c.zeroBox ? "操作未完成" : "");
        auto boxes = ui_test::TakeMessageBoxes();
        if (c.plainBox) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.plainBox);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

// Operation 0 runs nothing and closes only on the operator's action, with the flag left 0.
TEST_F(WaitDlg, OperationZeroWaitsForTheOperator)
{
    CWaitDlg dlg(app->Machine(), app->RunSettings(), nullptr);
    dlg.SetOperation(kOpNone, 51748);
    bool ran = false;
    dlg.SetRunner([&](const MachineOpParams&, int*) {
        ran = true;
        return 1;
    });
    bool openAfterAWhile = false;
    CString text;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        for (int i = 0; i < 20; ++i) {
            ui_test::ProcessEvents();
            std::this_thread::sleep_for(1ms);
        }
        openAfterAWhile = IsWindow(d.m_hWnd) != FALSE;
        d.GetDlgItemText(kWaitDlgText, text);
        d.SendMessage(WM_CLOSE);
    });
    dlg.DoModal();
    EXPECT_TRUE(openAfterAWhile);
    EXPECT_STREQ(text, "喷头架高度归零中，请稍候……");
    EXPECT_FALSE(ran);
    EXPECT_EQ(dlg.GetCancelFlag(), 0);
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
}

// The operator closing during an operation: the flag is set first, the driver's loop sees it and ends, and the
// dialog is gone only after the worker has ended; nothing is judged.
TEST_F(WaitDlg, OperatorCloseAbortsAndWaitsForTheWorker)
{
    CWaitDlg dlg(app->Machine(), app->RunSettings(), nullptr);
    dlg.SetOperation(kOpClean, 0);
    std::atomic<bool> looping{false}, sawAbort{false};
    dlg.SetRunner([&](const MachineOpParams&, int* abort) {
        looping = true;
        while (!Read(abort))
            std::this_thread::sleep_for(1ms);
        sawAbort = true;
        std::this_thread::sleep_for(20ms); // the driver stops its axis
        return -1;
    });
    auto state = dlg.State();
    ui_test::AnswerNextDialog([&](CDialog& d) {
        Until([&] { return looping.load(); });
        d.SendMessage(WM_CLOSE);
        EXPECT_TRUE(state->done.load()) << "the close returns only after the worker has ended";
    });
    dlg.DoModal();
    EXPECT_TRUE(sawAbort);
    EXPECT_EQ(dlg.GetCancelFlag(), 1);
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty()) << "a cancelled operation is not judged";
}

// Two wait dialogs: the second's worker waits at the lock while the first runs; the second closed while waiting
// never runs its operation; the first then finishes and is judged.
TEST_F(WaitDlg, SecondWaitsAtTheLockAndNeverRunsWhenClosed)
{
    CWaitDlg first(app->Machine(), app->RunSettings(), nullptr), second(app->Machine(), app->RunSettings(), nullptr);
    first.SetOperation(kOpCap, 0);
    second.SetOperation(kOpUncap, 0);
    std::atomic<bool> firstRunning{false}, release{false}, secondRan{false};
    first.SetRunner([&](const MachineOpParams&, int*) {
        firstRunning = true;
        while (!release.load())
            std::this_thread::sleep_for(1ms);
        return 1;
    });
    second.SetRunner([&](const MachineOpParams&, int*) {
        secondRan = true;
        return 1;
    });
    auto secondState = second.State();
    ui_test::AnswerNextDialog([&](CDialog&) {
        Until([&] { return firstRunning.load(); });
        second.DoModal();
        release = true;
    });
    ui_test::AnswerNextDialog([&](CDialog& d) {
        for (int i = 0; i < 30; ++i) {
            ui_test::ProcessEvents();
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_FALSE(secondState->running.load());
        d.SendMessage(WM_CLOSE);
    });
    first.DoModal();
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(secondState->ran.load());
    EXPECT_TRUE(secondState->done.load());
    EXPECT_EQ(second.GetCancelFlag(), 1);
    EXPECT_EQ(first.GetCancelFlag(), 0);
    EXPECT_EQ(first.GetResult(), 1);
}

} // namespace
