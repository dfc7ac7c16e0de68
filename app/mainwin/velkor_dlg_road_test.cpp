// The main window over a job on the simulated printer with the application's own driver: the status poll keeping
// the window and the print road in step while a job prints (the board lost and found again, a job's end the driver
// reached but the application never heard of, hot heads), the way the program runs them, one poll at a time on the
// printer's virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/controls/msg_box_dlg.h"
#include "app/controls/print_mode_edit_dlg.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/controls/velkor_resources.h"
#include "app/controls/wait_dlg.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_fixture.h"
#include "app/core/testing/road_probe.h"
#include "app/formats/print_record.h"
#include "app/mainwin/double_print_dlg.h"
#include "app/mainwin/internal/carriage_emergency_dlg.h"
#include "app/mainwin/print_pause_dlg.h"
#include "app/mainwin/testing/button_images.h"
#include "app/mainwin/testing/inside_calls.h"
#include "app/mainwin/testing/recording_pages.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/testing/simdata.h"
#include "common/record_flags.h"
#include "sim/subboard.h"

namespace {

using namespace mainwin;

// The application's host that loses the first job status event of one value the driver posts (0 the job's end,
// 2 its pause), as if the message had never reached the program.
class CLosingHost : public CHandHost
{
  public:
    using CHandHost::CHandHost;
    std::atomic<int> loseStatus{-1};
    std::atomic<int> lost{0};
    bool PostThreadMessage(unsigned long threadId, unsigned message, int wParam, int lParam) override
    {
        if (wParam == 0 && lParam == loseStatus.load() && lost.fetch_add(1) == 0) return true;
        return CHandHost::PostThreadMessage(threadId, message, wParam, lParam);
    }
};

class MainDlgRoad : public RoadSimBase, public ::testing::Test
{
  protected:
    MainDlgRoad() = default;
    explicit MainDlgRoad(const MachineProfile& profile) : RoadSimBase(profile) {}

    void SetUp() override
    {
        host = std::make_unique<CLosingHost>(app->RunSettings(), app->Links(), app->Profile());
        std::string error;
        ASSERT_TRUE(BringUpWithJob(error)) << error;
        // The board is connected from the printer's folder, as the program connects it from its own.
        app->ProgramFiles().SetAppDir(printer.Home());
        app->StartState().SetPrinterInited(1);
        app->Links().SetQueueTaskDialog(dialog.get());
        UseShippedPackAs("MainDlgRoad");
        UseVelkorResources();
    }
    void TearDown() override
    {
        app->Links().SetQueueTaskDialog(nullptr);
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("MainDlgRoad");
    }
    CLosingHost& Host() { return static_cast<CLosingHost&>(*host); }

    // Runs the window over the brought-up printer with the threads' steps left to the test: the start-up's end
    // (the board connected), then body; the window ends without the shut-down (the printer stays up for the
    // test's checks). The program's calls of the print road; the program's questions and machine operations
    // answered by the script, or with windowDialogs by the window's own (the message box and the wait dialog).
    void Run(const std::function<void(CVelkorDlg&)>& body)
    {
        // The pages outlive the window.
        CRecordingPages pages;
        MainDlgOwners owners = InsideCallsOnly(MainDlgOwnersOf(*app));
        MainDlgCalls& outside = owners.calls;
        outside.startFirstTask = [this] { app->Road().StartFirstTask(); };
        outside.stop = [this](int mode) { (void)app->Road().Stop(mode); };
        outside.refreshHeadState = [this] {
            ++headRefreshes;
            refreshTimes.push_back(printer.Clock().NowMs());
            return realHeadRefresh ? app->Road().RefreshHeadState() : TRUE;
        };
        // The print pause dialog of a media fault, as the program shows it.
        outside.mediaPause = [](CWnd* window) {
            CPrintPauseDlg pause(window);
            return pause.DoModal() == IDOK ? TRUE : FALSE;
        };
        outside.addPrintRecord = [this](tag_PRINT_RECORD* record) {
            records.push_back(*record);
            columnsAtRecord.push_back(printer.Machine().FiredColumns().size());
            return TRUE;
        };
        pages.makePage = [](int tab, CWnd* parent) -> CWnd* {
            if (tab != 3) return nullptr;
            auto* page = new CStatic;
            (void)page->Create("maintenance", WS_CHILD, CRect(0, 0, 10, 10), parent, 5003);
            return page;
        };
        CVelkorDlg dlg(std::move(owners));
        dlg.SetStepsByCaller(TRUE);
        dlg.SetMachinePages(&pages);
        ui_test::AnswerNextDialog([&](CDialog&) {
            if (!windowDialogs) app->Links().SetAppDialogs(&dialogs);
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
    // Queues the road's file and starts it with the print thread held at the first pass's progress until
    // jobRelease is set, so that the job prints for as long as the test needs; task gets the task as started.
    bool StartHeldJob(tag_PRINT_TASKITEM& task)
    {
        jobHeld = false;
        jobRelease = false;
        host->SetOnEvent([this](int w, int l) {
            if (w != 1 || l != 1 || jobHeld.exchange(true)) return;
            while (!jobRelease.load())
                std::this_thread::yield();
        });
        if (!app->Road().AddPrintFile(file.c_str(), TRUE) || !app->Road().CurrentTask()) return false;
        task = *app->Road().CurrentTask();
        return ServeUntil([this] { return jobHeld.load(); });
    }
    // Lets a held job go on and serves the UI thread until it has ended.
    bool FinishJob()
    {
        jobRelease = true;
        const bool ended =
            ServeUntil([this] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; });
        host->SetOnEvent({});
        return ended;
    }
    int32_t ReconnectRequest() { return std::atomic_ref<int32_t>(PrinterInfo().nReconnectRequest).load(); }
    int32_t ReconnectDone() { return std::atomic_ref<int32_t>(PrinterInfo().nReconnectDone).load(); }
    tag_Printer_Info& PrinterInfo() { return *app->Machine().Driver().GetCurPrinterInfo(); }

    bool windowDialogs = false;
    int headRefreshes = 0;
    bool realHeadRefresh = true;        // false: the head refresh is only counted, and takes no time
    std::vector<uint64_t> refreshTimes; // when each head refresh was asked
    std::atomic<bool> jobHeld{false}, jobRelease{false};

    std::vector<tag_PRINT_RECORD> records;
    std::vector<size_t> columnsAtRecord; // the columns fired when each record was written (its job had ended)
};

// The board leaves the bus while the job's carriage runs: the driver asks for it again, each poll tries to connect
// it and the message line counts the tries with dots (none again after twenty); plugged in again, the next poll
// connects it, sets the done word and clears the request, and the job goes on to a sheet equal to its file.
TEST_F(MainDlgRoad, TheBoardLostDuringAJobIsConnectedAgainByThePollsAndTheJobGoesOn)
{
    Run([&](CVelkorDlg& dlg) {
        std::atomic<bool> unplugged{false};
        host->SetOnEvent([&](int w, int l) {
            if (w == 1 && l == 1 && !unplugged.exchange(true)) printer.Board().Unplug();
        });
        ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
        ASSERT_NE(app->Road().CurrentTask(), nullptr);
        const tag_PRINT_TASKITEM task = *app->Road().CurrentTask();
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
        EXPECT_TRUE(dlg.Monitor().Connected());
        EXPECT_EQ(std::string(dlg.MessageLine().GetText().GetString()), "");
        ASSERT_TRUE(
            ServeUntil([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
        host->SetOnEvent({});
        EXPECT_EQ(ReconnectRequest(), 0);
        EXPECT_EQ(ReconnectDone(), 1);
        EXPECT_EQ(app->Machine().Driver().GetLastError(), 0);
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
        Host().loseStatus = 0;
        ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
        ASSERT_TRUE(
            ServeUntil([&] { return Host().lost.load() > 0 && app->Machine().Driver().GetPrintStatus() == 0; }));
        ui_test::ProcessEvents();
        ASSERT_TRUE(app->Road().Printing()) << "the application still thinks the job prints";
        for (int i = 0; i < 3; ++i) {
            dlg.StatusPoll();
            ui_test::ProcessEvents();
        }
        EXPECT_TRUE(app->Road().Printing()) << "three polls do not yet end the job";
        EXPECT_TRUE(records.empty());
        dlg.StatusPoll();
        ui_test::ProcessEvents();
        EXPECT_FALSE(app->Road().Printing());
        EXPECT_EQ(dlg.PrintQueue()->RowCount(), 0);
        for (int i = 0; i < 8; ++i) {
            dlg.StatusPoll();
            ui_test::ProcessEvents();
        }
        ASSERT_EQ(records.size(), 1u) << "the end is posted once";
        EXPECT_EQ(print_result::Kind(records[0].dwResult), print_result::kFinished);
    });
}

// The driver paused a job whose pause event never reached the program: after four polls that find the driver
// paused and the application not, the poll posts the pause itself, the application counts the job paused, and the
// job continued from the window prints its file whole.
TEST_F(MainDlgRoad, APauseTheProgramMissedIsPostedAfterFourPolls)
{
    Run([&](CVelkorDlg& dlg) {
        Host().loseStatus = 2;
        // The print thread is held at the first pass's progress until the pause is asked, so the job cannot end first.
        std::atomic<bool> held{false}, release{false};
        host->SetOnEvent([&](int w, int l) {
            if (w != 1 || l != 1 || held.exchange(true)) return;
            while (!release.load())
                std::this_thread::yield();
        });
        ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
        ASSERT_NE(app->Road().CurrentTask(), nullptr);
        const tag_PRINT_TASKITEM task = *app->Road().CurrentTask();
        ASSERT_TRUE(ServeUntil([&] { return held.load(); }));
        dlg.SendMessage(WM_COMMAND, kIdPrint, 0);
        release = true;
        ASSERT_TRUE(
            ServeUntil([&] { return Host().lost.load() > 0 && app->Machine().Driver().GetPrintStatus() == 2; }));
        ui_test::ProcessEvents();
        ASSERT_FALSE(app->Road().Paused()) << "the application never heard of the pause";
        for (int i = 0; i < 3; ++i) {
            dlg.StatusPoll();
            ui_test::ProcessEvents();
        }
        EXPECT_FALSE(app->Road().Paused()) << "three polls do not yet post the pause";
        dlg.StatusPoll();
        ui_test::ProcessEvents();
        EXPECT_TRUE(app->Road().Paused());
        ASSERT_NE(app->Road().CurrentTask(), nullptr);
        EXPECT_EQ(app->Road().CurrentTask()->nState, 2u);
        EXPECT_EQ(app->Machine().Driver().GetPrintStatus(), 2) << "the job stays paused";
        // The print button now continues the job, as it does for a pause the program heard of.
        host->SetOnEvent({});
        dlg.SendMessage(WM_COMMAND, kIdPrint, 0);
        ASSERT_TRUE(
            ServeUntil([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(print_result::Kind(records[0].dwResult), print_result::kFinished);
        ExpectSheetEqualsFile(file, task);
    });
}

// While the maintenance view is shown and no job prints, the poll refreshes the heads' state every two seconds;
// a head hotter than its set point allows is reported on the message line with code 1999.
TEST_F(MainDlgRoad, HotHeadsFoundByTheIdlePollsAreReported)
{
    Run([&](CVelkorDlg& dlg) {
        std::fill(std::begin(app->Settings().MutableParam().fTempSetPoint),
                  std::end(app->Settings().MutableParam().fTempSetPoint), 0.0f);
        app->Settings().MutableParam().fTempSetPoint[0] = 45;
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

// With the cleaning button and a cleaning interval above 30 s, a printer idle for longer than the interval is
// cleaned through the wait dialog, while the poll holds the print-start lock; not while a job is being started.
TEST_F(MainDlgRoad, AnIdlePrinterIsCleanedAfterTheIntervalUnderThePrintStartLock)
{
    app->Settings().MutableParam().dwConfigOptions |= config_opt::kCleaning;
    app->Settings().MutableParam().nCleanIntervalS = 40;
    windowDialogs = true;
    Run([&](CVelkorDlg& dlg) {
        int cleanings = 0;
        bool lockHeld = false;
        auto answer = [&] {
            ui_test::AnswerNextDialog([&](CDialog& d) {
                auto* wait = dynamic_cast<CWaitDlg*>(&d);
                ASSERT_NE(wait, nullptr);
                ++cleanings;
                // Another thread cannot take the print-start lock while the cleaning runs.
                std::thread other([&] {
                    lockHeld = !app->Road().PrintStartLock().TryLock();
                    if (!lockHeld) app->Road().PrintStartLock().Unlock();
                });
                other.join();
            });
        };
        dlg.StatusPoll(); // the idle time starts
        const size_t runsBefore = printer.Machine().Runs().size();
        CPrintRoadProbe::PrintStarting(app->Road()) = 1;
        printer.Clock().Advance(41000);
        dlg.StatusPoll();
        EXPECT_EQ(printer.Machine().Runs().size(), runsBefore) << "no cleaning while a job is being started";
        CPrintRoadProbe::PrintStarting(app->Road()) = 0;
        printer.Clock().Advance(30000);
        dlg.StatusPoll();
        EXPECT_EQ(printer.Machine().Runs().size(), runsBefore) << "the idle time started again";
        answer();
        printer.Clock().Advance(11000);
        dlg.StatusPoll();
        EXPECT_EQ(cleanings, 1);
        EXPECT_TRUE(lockHeld);
        EXPECT_GT(printer.Machine().Runs().size(), runsBefore) << "the cleaning ran the carriage";
    });
}

// On a machine with the carriage-height axis the nozzle-status print's one-shot flash request is served by the next
// idle poll, though the carriage has not moved: the heads go to the flash height and idle flashing comes on, once.
TEST_F(MainDlgRoad, TheNozzleStatusPrintsFlashRequestIsServedOnceByThePoll)
{
    app->Settings().MutableParam().dwConfigOptions |= config_opt::kHeightDetector;
    // After a job that sent the carriage home (the home-after-job flag), without the option that also homes the
    // feed.
    app->Settings().MutableParam().dwPrintOptions &= ~print_opt::kHomeAfterLastJob;
    CPrintRoadProbe::HomeAfterJob(app->Road()) = 1;
    Run([&](CVelkorDlg& dlg) {
        dlg.StatusPoll(); // the carriage's home state noted
        printer.Clock().Advance(1000);
        dlg.StatusPoll();
        dialogs.ops.clear();
        app->Machine().Driver().Ink().SetFlashPrint(0);
        printer.Clock().Advance(1000);
        dlg.StatusPoll();
        EXPECT_TRUE(dialogs.ops.empty()) << "no request and the carriage where it was: nothing";

        CPrintRoadProbe::FlashRequest(app->Road()) = 1;
        printer.Clock().Advance(1000);
        dlg.StatusPoll();
        EXPECT_EQ(dialogs.ops, (std::vector<std::pair<UINT, UINT>>{{kOpHeightFlash, text::kHeightToPrint}}));
        EXPECT_EQ(CPrintRoadProbe::FlashRequest(app->Road()).load(), 0u) << "served and cleared";
        EXPECT_EQ(app->Machine().Driver().Ink().GetFlashPrintState(), 1);
        printer.Clock().Advance(1000);
        dlg.StatusPoll();
        EXPECT_EQ(dialogs.ops.size(), 1u) << "one request, one flash";

        // While a task is being handed to the driver (no job has ended since) a request waits, whatever the option.
        CPrintRoadProbe::HomeAfterJob(app->Road()) = 0;
        app->Settings().MutableParam().dwPrintOptions |= print_opt::kHomeAfterLastJob;
        CPrintRoadProbe::FlashRequest(app->Road()) = 1;
        printer.Clock().Advance(1000);
        dlg.StatusPoll();
        EXPECT_EQ(dialogs.ops.size(), 1u);
        EXPECT_EQ(CPrintRoadProbe::FlashRequest(app->Road()).load(), 1u) << "kept for a later poll";
        CPrintRoadProbe::FlashRequest(app->Road()) = 0;
    });
}

// The carriage's emergency input stops a running carriage and opens the emergency dialog from the poll; OK sends the
// board its emergency reset (the motion sub-board's command 0x0C, only after OK) and the carriage runs again.
TEST_F(MainDlgRoad, TheCarriageEmergencyInputOpensTheEmergencyDialog)
{
    windowDialogs = true;
    Run([&](CVelkorDlg& dlg) {
        constexpr uint32_t kEmergencyReset = 0x0C000000;
        auto resets = [&] {
            return printer.Board().WithSubBoard(
                0, [&](CSimSubBoard& s) { return std::count(s.executed.begin(), s.executed.end(), kEmergencyReset); });
        };
        const auto resetsBefore = resets();
        auto runsX = [&] {
            const double from = printer.Machine().Position(0);
            (void)app->Machine().Driver().ManualMotion().ManualMove(0, 0, 0, 2000, 0, 0);
            printer.Clock().Advance(1000);
            const bool ran = printer.Machine().Position(0) != from;
            app->Machine().Driver().Motion().ManualStopMove(3, 0);
            return ran;
        };
        ASSERT_TRUE(runsX());
        printer.Machine().SetCrash(true);
        EXPECT_FALSE(runsX()) << "the emergency holds the carriage";
        bool shown = false;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            shown = dynamic_cast<CCarriageEmergencyDlg*>(&d) != nullptr;
            EXPECT_EQ(resets(), resetsBefore) << "no reset before OK";
            printer.Machine().SetCrash(false);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        dlg.StatusPoll();
        EXPECT_TRUE(shown);
        EXPECT_EQ(resets(), resetsBefore + 1);
        EXPECT_FALSE(app->Machine().Driver().Motion().QueryMovIsEmgency()) << "the emergency is over after OK";
        EXPECT_TRUE(runsX());
    });
}

// Board id 23: the manual purge key held pushes ink (the purge pump on the machine's outputs) while no job prints.
// Board id 8: the first low ink channel's supply is switched on with the two fixed pumps.
TEST_F(MainDlgRoad, ThePurgeKeyOfBoard23AndTheLowInkSupplyOfBoard8)
{
    Run([&](CVelkorDlg& dlg) {
        tag_Printer_Info& info = PrinterInfo();
        constexpr uint32_t kPurgeKey = 1u << 9, kPurgePump = 0x2000;
        info.dwHeadBoardId = 23;
        const size_t before = printer.Machine().Runs().size();
        printer.Board().SetRegister(1, printer.Board().Register(1) | kPurgeKey);
        dlg.StatusPoll();
        printer.Board().SetRegister(1, printer.Board().Register(1) & ~kPurgeKey);
        bool pumped = false;
        const std::vector<SimOutputChange> outputs = printer.Machine().Outputs();
        for (size_t i = before; i < outputs.size(); ++i)
            pumped |= (outputs[i].value & kPurgePump) != 0;
        EXPECT_TRUE(pumped);

        info.dwHeadBoardId = 8;
        // Channels 1 and 2 low: the ink level inputs are bits 22 on of the board's logic word.
        constexpr uint32_t kLowChannels = 0b0110u << 22, kPumpBits = 0xFFu << 2;
        printer.Board().SetRegister(19, printer.Board().Register(19) & ~kPumpBits);
        printer.Board().SetRegister(18, printer.Board().Register(18) | kLowChannels);
        dlg.StatusPoll();
        // Pumps 0xC0 and channel 1's: the board's pump bits start at bit 2 of its output word.
        EXPECT_EQ(printer.Board().Register(19) & kPumpBits, uint32_t(0xC2) << 2);
        EXPECT_NE(printer.Board().Register(0) & (1u << 8), 0u) << "the supply is on";
    });
}

// The toolbar through a job the print button starts, pauses and continues: the print button's picture (238 idle and
// paused, 255 printing) and which buttons take clicks follow the job as the polls find it; paused and continued
// from the window, the job prints its file whole.
TEST_F(MainDlgRoad, ThePrintButtonStartsPausesAndContinuesAndTheToolbarFollowsTheJob)
{
    Run([&](CVelkorDlg& dlg) {
        struct Look
        {
            UINT printImage;
            bool move, stop;
        };
        auto looks = [&](const Look& l) {
            EXPECT_TRUE(ShowsBitmap(dlg.Button(kIdPrint), l.printImage)) << l.printImage;
            EXPECT_EQ(bool(dlg.Button(kIdLeft)->IsWindowEnabled()), l.move);
            EXPECT_EQ(bool(dlg.Button(kIdHome)->IsWindowEnabled()), l.move);
            EXPECT_EQ(bool(dlg.Button(kIdStop)->IsWindowEnabled()), l.stop);
        };
        ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), FALSE));
        dlg.StatusPoll();
        {
            SCOPED_TRACE("idle");
            looks({238, true, false});
        }
        // The print thread is held at the first pass's progress until the printing look has been checked.
        std::atomic<bool> held{false}, release{false};
        host->SetOnEvent([&](int w, int l) {
            if (w != 1 || l != 1 || held.exchange(true)) return;
            while (!release.load())
                std::this_thread::yield();
        });
        dlg.SendMessage(WM_COMMAND, kIdPrint, 0);
        ASSERT_NE(app->Road().CurrentTask(), nullptr);
        const tag_PRINT_TASKITEM task = *app->Road().CurrentTask();
        ASSERT_TRUE(ServeUntil([&] { return held.load(); }));
        dlg.StatusPoll();
        {
            SCOPED_TRACE("printing");
            looks({255, false, true});
        }
        dlg.SendMessage(WM_COMMAND, kIdPrint, 0);
        release = true;
        ASSERT_TRUE(ServeUntil([&] { return app->Road().Paused() && app->Machine().Driver().GetPrintStatus() == 2; }));
        dlg.StatusPoll();
        {
            SCOPED_TRACE("paused");
            looks({238, true, true});
        }
        dlg.SendMessage(WM_COMMAND, kIdPrint, 0);
        ASSERT_TRUE(
            ServeUntil([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
        host->SetOnEvent({});
        dlg.StatusPoll();
        {
            SCOPED_TRACE("after");
            looks({238, true, false});
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(print_result::Kind(records[0].dwResult), print_result::kFinished);
        ExpectSheetEqualsFile(file, task);
    });
}

// The double-print dialog during a job: its pause pauses the job before the first pass; apply and continue writes its
// eight values, asks the driver for the shift typed, continues the job and keeps both apply buttons disabled until a
// timer tick finds the shift made; the job prints its file whole, 8 encoder counts (8 dots across) from where
// the same job printed without a shift, against the shift typed (the driver moves the image back by it).
TEST_F(MainDlgRoad, TheDoublePrintDialogShiftsAPausedJobOnTheSheet)
{
    Run([&](CVelkorDlg& dlg) {
        ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
        ASSERT_NE(app->Road().CurrentTask(), nullptr);
        const tag_PRINT_TASKITEM task = *app->Road().CurrentTask();
        ASSERT_TRUE(
            ServeUntil([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
        SheetComparison plain;
        ExpectSheetEqualsFile(file, task, 0, &plain);

        dlg.SendMessage(WM_COMMAND, kIdDoublePrint, 0);
        CDoublePrintDlg* dp = dlg.SystemCommands().DoublePrintDialog();
        ASSERT_NE(dp, nullptr);
        auto click = [&](UINT id) { dp->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
        auto applyEnabled = [&] {
            return dp->GetDlgItem(kDpApplyContinue)->IsWindowEnabled() &&
                   dp->GetDlgItem(kDpApplyPosition)->IsWindowEnabled();
        };
        // The second job is held at its start (the driver's first progress, no pass printed) until the pause is asked.
        const size_t firstColumn = printer.Machine().FiredColumnCount();
        std::atomic<bool> held{false}, release{false};
        host->SetOnEvent([&](int w, int l) {
            if (w != 1 || l != 0 || held.exchange(true)) return;
            while (!release.load())
                std::this_thread::yield();
        });
        ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
        ASSERT_TRUE(ServeUntil([&] { return held.load(); }));
        click(kDpPause);
        release = true;
        ASSERT_TRUE(ServeUntil([&] { return app->Machine().Driver().GetPrintStatus() == 2; }));
        host->SetOnEvent({});
        ASSERT_EQ(printer.Machine().FiredColumnCount(), firstColumn) << "paused before its first pass";

        // 8 dots across at the carriage's resolution; at most 1 mm a pass, so the whole shift goes in one pass.
        char shift[32];
        std::snprintf(shift, sizeof shift, "%.6f", 8 * 25.4 / app->Settings().Param().fXDpi);
        const std::pair<UINT, const char*> typed[] = {
            {kDpValueA, "1"},   {kDpValueB, "3"},    {kDpShiftX, shift},  {kDpShiftY1, "0"},
            {kDpShiftY2, "0"},  {kDpShiftY3, "0"},   {kDpValueC, "1.5"},  {kDpValueD, "2.5"},
            {kDpValueE, "0.5"}, {kDpValueF, "0.25"}, {kDpValueG, "0.75"},
        };
        for (const auto& [id, text] : typed)
            dp->SetDlgItemText(int(id), text);
        click(kDpApplyContinue);
        const tag_PRINT_PARAM& p = app->Settings().Param();
        EXPECT_EQ(p.fMaxXShiftMm, 1.0f);
        EXPECT_EQ(p.fDoubleYLimitMm, 3.0f);
        EXPECT_EQ(p.fDoublePrint[0], 0.5f);
        EXPECT_EQ(p.fDoublePrint[1], 0.25f);
        EXPECT_EQ(p.fDoublePrint[2], 1.5f);
        EXPECT_EQ(p.fDoublePrint[3], 2.5f);
        EXPECT_EQ(p.fXOffsetCorr, 0.75f);
        EXPECT_EQ(p.bXOffsetCorr, 0u);
        EXPECT_FALSE(applyEnabled());
        ASSERT_TRUE(
            ServeUntil([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
        EXPECT_EQ(app->Machine().Driver().IsImgPrtPosIsAdjusting(), 0);
        EXPECT_FALSE(applyEnabled()) << "until a timer tick finds the shift made";
        ui_test::AdvanceTimers(1000);
        EXPECT_TRUE(applyEnabled());
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(print_result::Kind(records[1].dwResult), print_result::kFinished);
        SheetComparison shifted;
        ExpectSheetEqualsFile(file, task, firstColumn, &shifted);
        EXPECT_EQ(shifted.origin - plain.origin, -8.0);
    });
}

// The head refresh of the status polls (each poll about a second): while the maintenance view is shown and nothing
// prints, at the first poll more than 2 s after the last refresh; while a job prints, whatever page is shown, at the
// first poll more than 5 s after it. Over a window of fifteen polls each gap between two refreshes is above its
// limit and, the refresh coming at the first poll past it, within one poll of it.
TEST_F(MainDlgRoad, TheHeadRefreshIsSpacedTwoSecondsIdleAndFiveWhilePrinting)
{
    realHeadRefresh = false;
    Run([&](CVelkorDlg& dlg) {
        struct Case
        {
            const char* name;
            bool printing;
            uint64_t limit; // ms from one refresh to the next, at least
        };
        const Case cases[] = {{"idle, the maintenance view shown", false, 2000}, {"printing", true, 5000}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            tag_PRINT_TASKITEM task{};
            if (c.printing) {
                ASSERT_TRUE(StartHeldJob(task));
                dlg.SendMessage(WM_SELECT_PAGE, 0, 0);
            } else {
                dlg.SendMessage(WM_SELECT_PAGE, 0, 3);
            }
            refreshTimes.clear();
            uint64_t longestPoll = 0;
            for (int i = 0; i < 15; ++i) {
                const uint64_t before = printer.Clock().NowMs();
                dlg.StatusPoll();
                longestPoll = std::max(longestPoll, printer.Clock().NowMs() - before);
            }
            ASSERT_GE(refreshTimes.size(), 2u);
            for (size_t i = 1; i < refreshTimes.size(); ++i) {
                const uint64_t gap = refreshTimes[i] - refreshTimes[i - 1];
                EXPECT_GT(gap, c.limit);
                EXPECT_LE(gap, c.limit + longestPoll);
            }
            if (c.printing) {
                ASSERT_TRUE(FinishJob());
            }
        }
    });
}

// The stop question holds the job it is about, asked by the stop button or by an abort over the automation: the job
// pauses the moment it is asked (the pass under way ends, no other starts), and while the question is open nothing
// more prints however long it stays open. Answered No, the job goes on to a sheet equal to its file and is
// recorded finished; answered Yes, it stops where it stood, the record says stopped at the pass it reached, and
// nothing fires after; the road then asks whether to take the stopped task off the queue (No keeps it to resume).
TEST_F(MainDlgRoad, TheStopQuestionHoldsTheJobUntilItIsAnswered)
{
    windowDialogs = true;
    // A job of four passes, held at the second's progress: the question comes with passes still to print.
    constexpr int kPasses = 4;
    const std::string longer = printer.Home() + "/four.prt";
    ASSERT_TRUE(WriteRoadJobFile(longer, kPasses));
    file = longer;
    dialog->passes = kPasses;
    Run([&](CVelkorDlg& dlg) {
        enum class AskedBy { StopButton, Automation };
        struct Case
        {
            const char* name;
            AskedBy by;
            int answer;
            uint32_t kind; // of the job's print record
            int drop;      // the answer to taking a stopped task off the queue
            int rows;      // left in the queue
        };
        // The task kept in the queue would be the next to start: the case that keeps it comes last.
        const Case cases[] = {
            {"stop button, No", AskedBy::StopButton, IDNO, print_result::kFinished, 0, 0},
            {"stop button, Yes", AskedBy::StopButton, IDYES, print_result::kStopped, IDYES, 0},
            {"automation's abort, No", AskedBy::Automation, IDNO, print_result::kFinished, 0, 0},
            {"automation's abort, Yes", AskedBy::Automation, IDYES, print_result::kStopped, IDNO, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            records.clear();
            const size_t firstColumn = printer.Machine().FiredColumns().size();
            tag_PRINT_TASKITEM task{};
            ASSERT_TRUE(StartHeldJob(task));
            std::vector<std::string> asked;
            bool paused = false;
            size_t columnsAsked = 0, columnsLater = 0;
            int passesAsked = -1, passesLater = -1;
            ui_test::AnswerNextDialog([&](CDialog& d) {
                if (auto* box = dynamic_cast<CMsgBoxDlg*>(&d)) asked.push_back(box->GetText().GetString());
                // The held pass goes on to its end, and there the job stands.
                jobRelease = true;
                paused = ServeUntil([&] {
                             return app->Machine().Driver().GetPrintStatus() == 2 || !app->Road().Printing();
                         }) &&
                         app->Machine().Driver().GetPrintStatus() == 2;
                columnsAsked = printer.Machine().FiredColumns().size();
                passesAsked = app->Road().PassesDone();
                // A minute of the printer's time with the question open.
                for (int i = 0; i < 60; ++i) {
                    printer.Clock().Advance(1000);
                    ui_test::ProcessEvents();
                }
                columnsLater = printer.Machine().FiredColumns().size();
                passesLater = app->Road().PassesDone();
                d.EndDialog(c.answer);
            });
            if (c.answer == IDYES)
                ui_test::AnswerNextDialog([&](CDialog& d) {
                    if (auto* box = dynamic_cast<CMsgBoxDlg*>(&d)) asked.push_back(box->GetText().GetString());
                    d.EndDialog(c.drop);
                });
            if (c.by == AskedBy::StopButton)
                dlg.SendMessage(WM_COMMAND, kIdStop, 0);
            else
                ASSERT_TRUE(app->Road().PostAbortQuestion());
            ASSERT_TRUE(FinishJob());
            std::vector<std::string> questions{LoadedText(51671).GetString()};
            if (c.answer == IDYES) questions.push_back(LoadedText(51612).GetString());
            EXPECT_EQ(asked, questions);
            EXPECT_TRUE(paused) << "the job pauses while the question is open";
            EXPECT_EQ(columnsLater, columnsAsked) << "nothing printed while the question was open";
            EXPECT_EQ(passesLater, passesAsked);
            EXPECT_LT(passesAsked, kPasses - 1);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(print_result::Kind(records[0].dwResult), c.kind);
            EXPECT_EQ(dlg.PrintQueue()->RowCount(), c.rows);
            if (c.kind == print_result::kFinished) {
                ExpectSheetEqualsFile(file, task, firstColumn);
            } else {
                EXPECT_EQ(int(records[0].nPassDone), passesAsked);
                EXPECT_EQ(printer.Machine().FiredColumns().size(), columnsAsked) << "nothing fires after the stop";
            }
        }
    });
}

// A stop question whose job ends before it is answered (asked at the job's last pass, where no pause comes) acts
// on no later job: the second copy started meanwhile prints whole whatever the answer.
TEST_F(MainDlgRoad, AStopQuestionWhoseJobEndedLeavesTheNextJobAlone)
{
    windowDialogs = true;
    dialog->copies = 2;
    Run([&](CVelkorDlg& dlg) {
        // The print thread held at the job's first progress, then at its last pass's (-1: never again).
        std::atomic<int> holdAt{-2}, holds{0};
        std::atomic<bool> release{false};
        host->SetOnEvent([&](int w, int l) {
            const int at = holdAt.load();
            if (w != 1 || (at != -2 && l != at)) return;
            holdAt = -1;
            holds.fetch_add(1);
            while (!release.exchange(false))
                std::this_thread::yield();
        });
        ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
        const tag_PRINT_TASKITEM task = *app->Road().CurrentTask();
        EXPECT_TRUE(ServeUntil([&] { return holds.load() == 1; }));
        holdAt = app->Road().TotalPasses() - 1;
        release = true;
        EXPECT_TRUE(ServeUntil([&] { return holds.load() == 2; })) << "held at the last pass";
        ui_test::AnswerNextDialog([&](CDialog& d) {
            release = true;
            EXPECT_TRUE(ServeUntil([&] { return records.size() == 1 && app->Road().Printing(); }))
                << "the first copy ends and the second starts while the question is open";
            d.EndDialog(IDYES);
        });
        // A second copy stopped by that answer would be asked about: a question that must not come, so this answer
        // is left untaken.
        ui_test::AnswerNextDialog([](CDialog& d) { d.EndDialog(IDNO); });
        dlg.SendMessage(WM_COMMAND, kIdStop, 0);
        EXPECT_TRUE(ServeUntil([&] {
            return records.size() == 2 && !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0;
        }));
        host->SetOnEvent({});
        EXPECT_EQ(ui_test::DropDialogAnswers(), 1u) << "no later question came";
        ASSERT_EQ(records.size(), 2u);
        for (const tag_PRINT_RECORD& r : records)
            EXPECT_EQ(print_result::Kind(r.dwResult), print_result::kFinished);
        EXPECT_EQ(dlg.PrintQueue()->RowCount(), 0);
        ExpectSheetEqualsFile(file, task, columnsAtRecord[0]);
    });
}

// A media fault while a job prints, with the pause-on-media-fault button set: the poll pauses the job and shows the
// print pause dialog. OK with the work-ready input off continues the job; OK while the input is on shows the dialog
// again; either way the job goes on to a sheet equal to its file. The dialog's stop button stops the job as the
// stop button's abort does: it is recorded stopped (not finished), the road asks whether to take it off the queue,
// and nothing fires after it.
TEST_F(MainDlgRoad, AMediaFaultPausesTheJobBehindThePauseDialog)
{
    app->Settings().MutableParam().dwConfigOptions |= config_opt::kMediaMonitor;
    Run([&](CVelkorDlg& dlg) {
        ASSERT_TRUE(mainwin::ButtonSetOf(app->Settings().Param().dwConfigOptions).pauseOnMediaFault);
        constexpr uint32_t kWorkReady = 1u << 8, kMediaFault = 1u << 10;
        auto setInput = [&](uint32_t bit, bool on) {
            const uint32_t r = printer.Board().Register(1);
            printer.Board().SetRegister(1, on ? r | bit : r & ~bit);
        };
        struct Case
        {
            const char* name;
            std::vector<int> answers; // each pause dialog's: IDOK, or the stop button
            uint32_t kind;            // of the job's print record
            std::vector<UINT> asked;  // the road's questions after the job
            int rows;                 // left in the queue
        };
        // The road asks whether to take a stopped task off the queue; the script answers No, so it stays to resume.
        const Case cases[] = {
            {"OK", {IDOK}, print_result::kFinished, {}, 0},
            {"OK while the work-ready input is on, then OK", {IDOK, IDOK}, print_result::kFinished, {}, 0},
            {"stop", {int(kPrtPauseStop)}, print_result::kStopped, {51612}, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            records.clear();
            dialogs.asked.clear();
            const size_t firstColumn = printer.Machine().FiredColumns().size();
            tag_PRINT_TASKITEM task{};
            ASSERT_TRUE(StartHeldJob(task));
            setInput(kMediaFault, true);
            size_t shown = 0, columnsAtStop = 0;
            for (size_t i = 0; i < c.answers.size(); ++i)
                ui_test::AnswerNextDialog([&, i](CDialog& d) {
                    ++shown;
                    EXPECT_NE(dynamic_cast<CPrintPauseDlg*>(&d), nullptr);
                    if (i == 0) {
                        // The pause was asked before the dialog: the held pass goes on to it.
                        jobRelease = true;
                        EXPECT_TRUE(ServeUntil([&] { return app->Machine().Driver().GetPrintStatus() == 2; }));
                        setInput(kMediaFault, false);
                    }
                    const bool last = i + 1 == c.answers.size();
                    setInput(kWorkReady, !last);
                    if (c.answers[i] == int(kPrtPauseStop)) {
                        columnsAtStop = printer.Machine().FiredColumns().size();
                        d.SendMessage(WM_COMMAND, MAKEWPARAM(kPrtPauseStop, BN_CLICKED), 0);
                    } else {
                        d.EndDialog(c.answers[i]);
                    }
                });
            dlg.StatusPoll();
            EXPECT_EQ(shown, c.answers.size());
            ASSERT_TRUE(FinishJob());
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(print_result::Kind(records[0].dwResult), c.kind);
            EXPECT_EQ(dialogs.asked, c.asked);
            EXPECT_EQ(dlg.PrintQueue()->RowCount(), c.rows);
            if (c.kind == print_result::kFinished)
                ExpectSheetEqualsFile(file, task, firstColumn);
            else
                EXPECT_EQ(printer.Machine().FiredColumns().size(), columnsAtStop) << "nothing fires after the stop";
        }
    });
}

// The program folder's printer: S-small on the calibration-wide table.
class MainDlgProgramPrinter : public MainDlgRoad
{
  protected:
    MainDlgProgramPrinter() : MainDlgRoad(SimPrinterProfile()) {}
};

// A print mode the build ships, copied in the print mode editor with 新建 as the operator copies it, prints a job
// whose sheet is its file.
TEST_F(MainDlgProgramPrinter, ACopyOfAShippedModeMadeWithNewPrintsTheFile)
{
    const std::string folder = app->ConfigLoad().MediumFolder();
    std::filesystem::create_directories(folder);
    for (const auto& e : std::filesystem::directory_iterator(VELKOR_SHIPPED_MEDIUM))
        std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string());
    ASSERT_TRUE(app->DataFiles().PrintModes().Load(folder.c_str()));
    (void)app->DataFiles().Layouts().Load(folder.c_str());
    Run([&](CVelkorDlg& dlg) {
        CPrintModeEditDlg editor(app->DataFiles(), app->RunSettings(), app->Profile(), &dlg);
        const tag_PRTMODE_PARAM* shipped = app->DataFiles().PrintModes().FindByName("Auto");
        ASSERT_NE(shipped, nullptr);
        ui_test::AnswerNextDialog([shipped](CDialog& d) {
            auto* list = static_cast<CListBox*>(d.GetDlgItem(kPeList));
            for (int at = 0; at < list->GetCount(); ++at)
                if (list->GetItemData(at) == reinterpret_cast<uintptr_t>(shipped)) list->SetCurSel(at);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(kPeList, LBN_SELCHANGE), 0);
            d.SetDlgItemText(kPeName, "Auto-copy");
            d.SendMessage(WM_COMMAND, MAKEWPARAM(kPeNew, BN_CLICKED), 0);
            d.EndDialog(IDCANCEL);
        });
        (void)editor.DoModal();
        EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
        const tag_PRTMODE_PARAM* copy = app->DataFiles().PrintModes().FindByName("Auto-copy");
        ASSERT_NE(copy, nullptr);
        dialog->mode = *copy;
        tag_PRINT_TASKITEM task{};
        ASSERT_TRUE(StartHeldJob(task));
        ASSERT_TRUE(FinishJob());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(print_result::Kind(records[0].dwResult), print_result::kFinished);
        EXPECT_STREQ(task.pPrtMode->szName, "Auto-copy");
        ExpectSheetEqualsFile(file, task);
    });
}

// The clean button on the program folder's printer, with the cleaning button in its button set: the parameters are
// applied, then the wait dialog shows text 118 while it runs the cleaning of every head group (mode 0xFFFF). On the
// board: idle flashing off before anything moves, the carriage from home to the cleaning position and back home.
TEST_F(MainDlgProgramPrinter, TheCleanButtonCleansEveryHeadGroupThroughTheWaitDialog)
{
    app->Settings().MutableParam().dwConfigOptions |= config_opt::kCleaning;
    windowDialogs = true;
    Run([&](CVelkorDlg& dlg) {
        CKestrin& ke = app->Machine().Driver();
        ASSERT_EQ(ke.Homing().ResetCarriage(), 1);
        ke.Ink().SetFlashPrint(1);
        app->Settings().MutableParam().fCleanPosMm = 50;
        const double cleanX = double(kXHome) - int(50 * app->Settings().Param().fXDpi / 25.4f + 0.45f);
        const double tolerance = ke.MachineState().xTolerance; // the driver's own test of a position reached
        const size_t runFrom = printer.Machine().Runs().size(), flashFrom = printer.Machine().FlashChanges().size();
        MachineOpParams seen;
        CString shown;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            auto* wait = dynamic_cast<CWaitDlg*>(&d);
            ASSERT_NE(wait, nullptr);
            seen = wait->m_params;
            (void)d.GetDlgItemText(int(kWaitDlgText), shown);
        });
        dlg.SendMessage(WM_COMMAND, kIdClean, 0);
        EXPECT_EQ(seen.op, UINT(kOpClean));
        EXPECT_EQ(seen.cleanMode, 0xFFFFu);
        EXPECT_EQ(std::string(shown.GetString()), LoadedText(118).GetString());
        const std::vector<SimAxisRunRecord> runs = printer.Machine().Runs();
        ASSERT_GT(runs.size(), runFrom);
        EXPECT_EQ(runs[runFrom].axis, 0);
        EXPECT_NEAR(double(kXHome) + (runs[runFrom].run.direction ? 1.0 : -1.0) * runs[runFrom].run.pulses, cleanX,
                    tolerance);
        EXPECT_NEAR(printer.Machine().Position(0), double(kXHome), tolerance);
        // Idle flashing, on at home before, is switched off on the board before the carriage leaves and stays off.
        const std::vector<SimFlashChange> flashes = printer.Machine().FlashChanges();
        ASSERT_GT(flashes.size(), flashFrom);
        for (size_t i = flashFrom; i < flashes.size(); ++i) {
            EXPECT_FALSE(flashes[i].on);
            EXPECT_LE(flashes[i].timeMs, runs[runFrom].run.startMs);
        }
        EXPECT_EQ(ke.Ink().GetFlashPrintState(), 0);
        EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
        EXPECT_TRUE(printer.Machine().Crashes().empty());
    });
}

// The clean button hands the block to the driver and saves it as the program's own saves do: parameter files the
// start could not read stay as they are (only the operator's save ends that hold); without files, both are written.
TEST_F(MainDlgProgramPrinter, TheCleanButtonLeavesParameterFilesThatCouldNotBeRead)
{
    app->Settings().MutableParam().dwConfigOptions |= config_opt::kCleaning;
    Run([&](CVelkorDlg& dlg) {
        const std::string file = app->ProgramFiles().AppDir() + "/sysparam.cfg";
        const std::string damaged(4096, 'Z');
        auto read = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        for (const bool withFiles : {true, false}) {
            SCOPED_TRACE(withFiles ? "damaged files" : "no files");
            for (const std::string& f : {file, file + ".dat"}) {
                std::remove(f.c_str());
                if (withFiles) std::ofstream(f, std::ios::binary) << damaged;
            }
            EXPECT_FALSE(app->Settings().Load(&app->Settings().MutableParam()));
            EXPECT_EQ(app->Settings().SavesHeld(), withFiles);
            dialogs.ops.clear();
            dlg.SendMessage(WM_COMMAND, kIdClean, 0);
            ASSERT_EQ(dialogs.ops.size(), 1u);
            EXPECT_EQ(dialogs.ops[0].first, UINT(kOpClean));
            const std::string block(reinterpret_cast<const char*>(&app->Settings().MutableParam()),
                                    sizeof app->Settings().Param());
            for (const std::string& f : {file, file + ".dat"})
                EXPECT_TRUE(read(f) == (withFiles ? damaged : block)) << f;
        }
    });
}

} // namespace
