// The main window over a job on the simulated printer with the application's own driver: the status poll keeping
// the window and the print road in step while a job prints (the board lost and found again, a job's end the driver
// reached but the application never heard of, hot heads), the way the program runs them, one poll at a time on the
// printer's virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/print_record.h"
#include "app/core/testing/road_fixture.h"
#include "app/mainwin/testing/shipped_pack.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/mainwin/velkor_resources.h"

namespace {

using namespace mainwin;

// The application's host that loses the first job-end event the driver posts (the job's last status, idle), as if
// the message had never reached the program.
class CLosingHost : public CHandHost
{
  public:
    using CHandHost::CHandHost;
    std::atomic<bool> loseEnd{false};
    std::atomic<int> lost{0};
    bool PostThreadMessage(unsigned long threadId, unsigned message, int wParam, int lParam) override
    {
        if (loseEnd.load() && wParam == 0 && lParam == 0 && lost.fetch_add(1) == 0) return true;
        return CHandHost::PostThreadMessage(threadId, message, wParam, lParam);
    }
};

class MainDlgRoad : public RoadSimBase, public ::testing::Test
{
  protected:
    void SetUp() override
    {
        host = std::make_unique<CLosingHost>(*app);
        std::string error;
        ASSERT_TRUE(BringUpWithJob(error)) << error;
        // The board is connected from the printer's folder, as the program connects it from its own.
        app->m_strAppDir = printer.Home();
        app->m_bPrinterInited = 1;
        app->SetQueueTaskDialog(dialog.get());
        UseShippedPackAs("MainDlgRoad");
        UseVelkorResources();
        ResetMainStatusState();
    }
    void TearDown() override
    {
        app->SetQueueTaskDialog(nullptr);
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("MainDlgRoad");
    }
    CLosingHost& Host() { return static_cast<CLosingHost&>(*host); }

    // Runs the window over the brought-up printer with the threads' steps left to the test: the start-up's end
    // (the board connected), then body; the window ends without the shut-down (the printer stays up for the
    // test's checks). The program's hooks of the print road; the program's questions and machine operations
    // answered by the script.
    void Run(const std::function<void(CVelkorDlg&)>& body)
    {
        CVelkorDlg dlg(*app);
        dlg.SetStepsByCaller(TRUE);
        MainDlgHooks hooks;
        hooks.startFirstTask = [this] { app->StartFirstTask(); };
        hooks.stop = [this](int mode) { (void)app->Stop(mode); };
        hooks.refreshHeadState = [this] {
            ++headRefreshes;
            return app->RefreshHeadState();
        };
        hooks.addPrintRecord = [this](tag_PRINT_RECORD* record) {
            records.push_back(*record);
            return TRUE;
        };
        hooks.makePage = [](int tab, CWnd* parent) -> CWnd* {
            if (tab != 3) return nullptr;
            auto* page = new CStatic;
            (void)page->Create("maintenance", WS_CHILD, CRect(0, 0, 10, 10), parent, 5003);
            return page;
        };
        dlg.SetHooks(std::move(hooks));
        ui_test::AnswerNextDialog([&](CDialog&) {
            app->SetAppDialogs(&dialogs);
            dlg.RedrawConnectionLed(TRUE);
            dlg.SendMessage(WM_STARTUP_MESSAGE, kStartupDone, 0);
            ASSERT_NE(dlg.PrintQueue(), nullptr) << "the print page with its queue is made at the start-up's end";
            body(dlg);
            dlg.EndDialog(IDOK);
        });
        (void)dlg.DoModal();
    }

    // Serves the UI thread until pred holds or a minute of real time has passed.
    static bool ServeUntil(const std::function<bool()>& pred)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            ui_test::ProcessEvents();
            if (pred()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    int32_t ReconnectRequest() { return std::atomic_ref<int32_t>(PrinterInfo().nReconnectRequest).load(); }
    int32_t ReconnectDone() { return std::atomic_ref<int32_t>(PrinterInfo().nReconnectDone).load(); }
    tag_Printer_Info& PrinterInfo() { return *app->m_Kestrin.GetCurPrinterInfo(); }

    int headRefreshes = 0;
    std::vector<tag_PRINT_RECORD> records;
};

// The board leaves the bus while the job's carriage runs: the driver asks for it again, each poll tries to connect
// it and the message line counts the tries with dots (none again after twenty); plugged in again, the next poll
// connects it, sets the done word and clears the request, and the job goes on to a sheet equal to its file.
TEST_F(MainDlgRoad, TheBoardLostDuringAJobIsConnectedAgainByThePollsAndTheJobGoesOn)
{
    Run([&](CVelkorDlg& dlg) {
        std::atomic<bool> unplugged{false};
        host->onEvent = [&](int w, int l) {
            if (w == 1 && l == 1 && !unplugged.exchange(true)) printer.Board().Unplug();
        };
        ASSERT_TRUE(app->AddPrintFile(file.c_str(), TRUE));
        ASSERT_NE(app->m_pCurTask, nullptr);
        const tag_PRINT_TASKITEM task = *app->m_pCurTask;
        ASSERT_TRUE(ServeUntil([&] { return ReconnectRequest() != 0; })) << "the driver asks for the board";

        const std::string reconnecting = LoadedText(text::kReconnecting).GetString();
        std::vector<size_t> dots;
        for (int i = 0; i < 23; ++i) {
            dlg.StatusPoll();
            const std::string shown = dlg.MessageLine().GetText().GetString();
            ASSERT_EQ(shown.substr(0, reconnecting.size()), reconnecting) << "poll " << i;
            dots.push_back(shown.size() - reconnecting.size());
            EXPECT_EQ(shown.find_first_not_of('.', reconnecting.size()), std::string::npos) << shown;
            EXPECT_EQ(ReconnectRequest(), 1) << "still asked while the board is away";
        }
        std::vector<size_t> expected;
        for (size_t n = 0; n <= 20; ++n)
            expected.push_back(n);
        expected.push_back(0);
        expected.push_back(1);
        EXPECT_EQ(dots, expected);

        printer.Board().Replug();
        dlg.StatusPoll();
        EXPECT_TRUE(dlg.IsConnected());
        EXPECT_EQ(std::string(dlg.MessageLine().GetText().GetString()), "");
        ASSERT_TRUE(ServeUntil([&] { return !app->m_bPrinting && app->m_Kestrin.GetPrintStatus() == 0; }));
        host->onEvent = {};
        EXPECT_EQ(ReconnectRequest(), 0);
        EXPECT_EQ(ReconnectDone(), 1);
        EXPECT_EQ(app->m_Kestrin.GetLastError(), 0);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(print_result::Kind(records[0].dwResult), print_result::kFinished);
        ExpectSheetEqualsFile(file, task);
    });
}

// The driver ended a job whose last event never reached the program: after four polls that find the driver idle
// and the application printing, the poll posts the job's end itself, once, and the road ends the job as the
// driver's own event would have (the queue's row finished and gone, one print record).
TEST_F(MainDlgRoad, AJobEndTheProgramMissedIsPostedOnceAfterFourPolls)
{
    Run([&](CVelkorDlg& dlg) {
        Host().loseEnd = true;
        ASSERT_TRUE(app->AddPrintFile(file.c_str(), TRUE));
        ASSERT_TRUE(ServeUntil([&] { return Host().lost.load() > 0 && app->m_Kestrin.GetPrintStatus() == 0; }));
        ui_test::ProcessEvents();
        ASSERT_TRUE(app->m_bPrinting) << "the application still thinks the job prints";
        for (int i = 0; i < 3; ++i) {
            dlg.StatusPoll();
            ui_test::ProcessEvents();
        }
        EXPECT_TRUE(app->m_bPrinting) << "three polls do not yet end the job";
        EXPECT_TRUE(records.empty());
        dlg.StatusPoll();
        ui_test::ProcessEvents();
        EXPECT_FALSE(app->m_bPrinting);
        EXPECT_EQ(dlg.PrintQueue()->RowCount(), 0);
        for (int i = 0; i < 8; ++i) {
            dlg.StatusPoll();
            ui_test::ProcessEvents();
        }
        ASSERT_EQ(records.size(), 1u) << "the end is posted once";
        EXPECT_EQ(print_result::Kind(records[0].dwResult), print_result::kFinished);
    });
}

// While the maintenance view is shown and no job prints, the poll refreshes the heads' state every two seconds;
// a head hotter than its set point allows is reported on the message line with code 1999.
TEST_F(MainDlgRoad, HotHeadsFoundByTheIdlePollsAreReported)
{
    Run([&](CVelkorDlg& dlg) {
        std::fill(std::begin(app->m_SysParam.fTempSetPoint), std::end(app->m_SysParam.fTempSetPoint), 0.0f);
        app->m_SysParam.fTempSetPoint[0] = 45;
        auto setTemperature = [&](float t) {
            uint32_t word;
            std::memcpy(&word, &t, 4);
            printer.Board().WithSubBoard(0, [&](CSimSubBoard&) { printer.Mcus().driver[0][0]->status = word; });
        };
        auto hotReports = [&] {
            int n = 0;
            for (const MsgRecord& r : dlg.MessageLine().Records())
                n += r.nCode == 1999;
            return n;
        };
        dlg.SendMessage(WM_SELECT_PAGE, 0, 3);
        setTemperature(44);
        printer.Clock().Advance(2001);
        dlg.StatusPoll();
        EXPECT_EQ(headRefreshes, 1);
        EXPECT_EQ(hotReports(), 0);
        // One second later (the poll's own wait): not yet refreshed again.
        dlg.StatusPoll();
        EXPECT_EQ(headRefreshes, 1);
        setTemperature(47.5f);
        dlg.StatusPoll();
        EXPECT_EQ(headRefreshes, 2);
        EXPECT_EQ(hotReports(), 1);
        EXPECT_EQ(dlg.MessageLine().GetCode(), 1999u);
    });
}

} // namespace
