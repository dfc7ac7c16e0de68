// The machine monitor on its own, on the simulated printer with the application's driver: what the machine does
// about the status thread's findings (idle cleaning, the flash at home, the ink supply, the error output), with a
// view that records what it was asked to show.
#include "app/core/machine_monitor.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_fixture.h"
#include "app/core/testing/road_probe.h"
#include "common/record_flags.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The window as the monitor sees it: findings handed straight back to the monitor, what is shown noted.
class CRecordingView : public CMachineView
{
  public:
    void SendStatus(WPARAM code, LPARAM value) override
    {
        codes.push_back(code);
        if (monitor) monitor->OnStatus(code, value);
    }
    void ShowInkFullInput(BOOL on) override { inkFullShown = on; }
    BOOL HeadPageShown() override { return FALSE; }
    int RefreshHeadState() override { return -1; }
    void ShowReconnecting(int dots) override { reconnectDots.push_back(dots); }
    void ShowReconnected() override { ++reconnected; }
    void ClearStatusLine() override { ++linesCleared; }
    BOOL OffersIdleCleaning() override { return offersCleaning; }
    BOOL PausesOnMediaFault() override { return FALSE; }
    BOOL HasInkDisplay() override { return TRUE; }
    void ShowInkLow(uint32_t channels) override { inkLow.push_back(channels); }
    void ResetInkLowTimers() override {}
    void ShowInkWarning(uint32_t mask) override { inkWarnings.push_back(mask); }
    void ShowRollMode() override {}
    void ShowPositions() override { ++positionsShown; }
    void ShowFlash(int on) override { flashShown.push_back(on); }
    void ShowPrintStatus(int, BOOL) override {}
    void ShowModuleState(unsigned, unsigned) override {}
    BOOL HeightPageShown() override { return FALSE; }
    void ShowHeadPage() override {}
    BOOL AskInkSupply() override { return FALSE; }
    BOOL AskCarriageEmergency() override { return FALSE; }
    BOOL AskMediaPause() override { return FALSE; }

    CMachineMonitor* monitor = nullptr;
    BOOL offersCleaning = TRUE;
    std::vector<WPARAM> codes;
    std::vector<int> reconnectDots;
    int reconnected = 0, linesCleared = 0, positionsShown = 0;
    BOOL inkFullShown = FALSE;
    std::vector<uint32_t> inkLow, inkWarnings;
    std::vector<int> flashShown;
};

class MachineMonitorSim : public RoadSimBase, public ::testing::Test
{
  public:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(BringUp(error)) << error;
        app->StartState().SetPrinterInited(1);
        monitor = std::make_unique<CMachineMonitor>(app->Machine(), app->Settings(), app->Road(), app->StartState(),
                                                    app->MachineConfig(), app->Links(), app->Profile(), *app, view);
        view.monitor = monitor.get();
        monitor->SetConnected(TRUE);
        monitor->StartStatusThread(FALSE);
    }
    void TearDown() override
    {
        view.monitor = nullptr;
        monitor.reset();
    }
    // One poll after ms of the clock.
    void PollAfter(uint32_t ms)
    {
        printer.Clock().Advance(ms);
        monitor->Poll();
    }

    CRecordingView view;
    std::unique_ptr<CMachineMonitor> monitor;
};

using Ops = std::vector<std::pair<UINT, UINT>>;
constexpr UINT kCleanText = 118, kFlashHeightText = 51749;

// Idle cleaning and the flash at home: the operations the monitor runs at one poll, after a first poll that starts
// the idle time and notes where the carriage is.
TEST_F(MachineMonitorSim, IdleCleaningAndTheFlashAtHomeRunWhenTheyAreDue)
{
    struct Case
    {
        const char* what;
        bool connected, offersCleaning, printing, printStarting, heightAxis, flashRequest;
        int cleanIntervalS;
        uint32_t idleMs;
        Ops ops;
        bool positionsShown;
    };
    const Case cases[] = {
        {"idle past the interval: the heads are cleaned",
         true,
         true,
         false,
         false,
         false,
         false,
         40,
         41000,
         {{kOpClean, kCleanText}},
         true},
        {"idle within the interval", true, true, false, false, false, false, 40, 30000, {}, true},
        {"an interval of 30 s or less is no idle cleaning",
         true,
         true,
         false,
         false,
         false,
         false,
         30,
         60000,
         {},
         true},
        {"no clean button, no idle cleaning", true, false, false, false, false, false, 40, 41000, {}, true},
        {"a job prints: its time is no idle time", true, true, true, false, false, false, 40, 41000, {}, true},
        {"a print start under way: the cleaning waits", true, true, false, true, false, false, 40, 41000, {}, true},
        {"not connected: nothing is done or shown", false, true, false, false, true, true, 40, 41000, {}, false},
        {"the one-shot flash request after a job: the flash height",
         true,
         false,
         false,
         false,
         true,
         true,
         0,
         1000,
         {{kOpHeightFlash, kFlashHeightText}},
         true},
        {"a print start under way: the flash at home is not served",
         true,
         false,
         false,
         true,
         true,
         true,
         0,
         1000,
         {},
         true},
        {"a flash request without the height axis is not served",
         true,
         false,
         false,
         false,
         false,
         true,
         0,
         1000,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        monitor = std::make_unique<CMachineMonitor>(app->Machine(), app->Settings(), app->Road(), app->StartState(),
                                                    app->MachineConfig(), app->Links(), app->Profile(), *app, view);
        view.monitor = monitor.get();
        monitor->StartStatusThread(FALSE);
        monitor->SetConnected(c.connected);
        view.offersCleaning = c.offersCleaning;
        app->Settings().MutableParam().nCleanIntervalS = c.cleanIntervalS;
        if (c.heightAxis)
            app->Settings().MutableParam().dwConfigOptions |= config_opt::kHeightDetector;
        else
            app->Settings().MutableParam().dwConfigOptions &= ~config_opt::kHeightDetector;
        CPrintRoadProbe::HomeAfterJob(app->Road()) = 1;
        CPrintRoadProbe::Printing(app->Road()) = 0;
        CPrintRoadProbe::PrintStarting(app->Road()) = 0;
        CPrintRoadProbe::FlashRequest(app->Road()) = 0;
        PollAfter(1000);
        dialogs.ops.clear();
        view.positionsShown = 0;
        CPrintRoadProbe::Printing(app->Road()) = c.printing ? 1 : 0;
        CPrintRoadProbe::PrintStarting(app->Road()) = c.printStarting ? 1 : 0;
        CPrintRoadProbe::FlashRequest(app->Road()) = c.flashRequest ? 1 : 0;
        PollAfter(c.idleMs);
        EXPECT_EQ(dialogs.ops, c.ops);
        EXPECT_EQ(view.positionsShown > 0, c.positionsShown);
        if (!c.ops.empty() && c.ops[0].first == kOpHeightFlash) {
            EXPECT_EQ(CPrintRoadProbe::FlashRequest(app->Road()).load(), 0u) << "served and cleared";
            EXPECT_EQ(app->Machine().Driver().Ink().GetFlashPrintState(), 1) << "idle flashing on";
        }
        CPrintRoadProbe::Printing(app->Road()) = 0;
        CPrintRoadProbe::PrintStarting(app->Road()) = 0;
    }
}

// The ink-full input with the ink sensor option: the warning of the whole supply, the supply of the first eight
// channels off on the board and the alarm on; the input cleared: the supply on, the line cleared, the alarm off.
TEST_F(MachineMonitorSim, TheInkFullInputStopsTheSupplyUntilItClears)
{
    app->Settings().MutableParam().dwPrintOptions |= print_opt::kInkSensors;
    constexpr uint32_t kInkFullInput = 1u << 19, kSupplyOn = 1u << 8;
    CSimBoard& board = printer.Board();
    board.SetRegister(1, board.Register(1) | kInkFullInput);
    PollAfter(1000);
    EXPECT_TRUE(monitor->InkFullInput());
    EXPECT_TRUE(view.inkFullShown);
    EXPECT_EQ(view.inkWarnings, std::vector<uint32_t>{kInkFullMask});
    EXPECT_TRUE(monitor->InkAlarmOn());
    EXPECT_EQ(board.Register(0) & kSupplyOn, 0u) << "the supply is off";
    PollAfter(1000);
    EXPECT_EQ(view.inkWarnings.size(), 1u) << "warned once while the input lasts";
    board.SetRegister(1, board.Register(1) & ~kInkFullInput);
    const int cleared = view.linesCleared;
    PollAfter(1000);
    EXPECT_FALSE(monitor->InkFullInput());
    EXPECT_FALSE(monitor->InkAlarmOn());
    EXPECT_NE(board.Register(0) & kSupplyOn, 0u) << "the supply is on again";
    EXPECT_EQ(view.linesCleared, cleared + 1);
    EXPECT_EQ(monitor->State().alarmOutputOn, 0);
}

// The alarm inputs switch the board's error output as their edges come: a lasting condition is found at every
// second poll, as the stored word keeps the complement of a quiet input.
TEST_F(MachineMonitorSim, AlarmInputsSwitchTheErrorOutput)
{
    monitor->NoteErrorOutputOn();
    PollAfter(1000);
    EXPECT_EQ(monitor->State().alarmOutputOn, 0) << "a quiet poll switches the output off";
    CSimBoard& board = printer.Board();
    board.SetRegister(18, board.Register(18) | 1u << 21);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        PollAfter(1000);
        seen.push_back(monitor->State().alarmOutputOn);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0}));
    board.SetRegister(18, board.Register(18) & ~(1u << 21));
    PollAfter(1000);
    PollAfter(1000);
    EXPECT_EQ(monitor->State().alarmOutputOn, 0);
}

// The alarm thread's pass: the ink-full input sounds low and high in turn; an ink alarm one tone for each of its
// channels; nothing without either.
TEST_F(MachineMonitorSim, TheAlarmPassSoundsTheAlarmThatIsOn)
{
    monitor->StartAlarmThread(FALSE);
    (void)ui_test::TakeTones();
    monitor->AlarmPass();
    EXPECT_TRUE(ui_test::TakeTones().empty());
    monitor->RaiseInkAlarm(0x5);
    EXPECT_EQ(view.inkWarnings, std::vector<uint32_t>{0x5});
    monitor->AlarmPass();
    std::vector<DWORD> pitches;
    for (const ui_test::Tone& t : ui_test::TakeTones())
        pitches.push_back(t.frequency);
    EXPECT_EQ(pitches, (std::vector<DWORD>{200, 600}));
}

// A lost link: the reconnection is shown with a dot more at each failed attempt and, once the board answers, the
// driver's request is answered and the line cleared.
TEST_F(MachineMonitorSim, ReconnectionCountsItsAttemptsAndAnswersTheDriver)
{
    tag_Printer_Info* info = app->Machine().Driver().GetCurPrinterInfo();
    monitor->SetBoardTarget(nullptr, CString((printer.Home() + "/").c_str()));
    info->nReconnectRequest = 1;
    info->nReconnectDone = 0;
    monitor->OnStatus(status_msg::kReconnect, LPARAM(info));
    EXPECT_EQ(view.reconnectDots, std::vector<int>{0});
    EXPECT_EQ(view.reconnected, 1);
    EXPECT_EQ(info->nReconnectRequest, 0);
    EXPECT_EQ(info->nReconnectDone, 1);
    EXPECT_EQ(monitor->State().reconnectAttempts, 0);
    EXPECT_TRUE(monitor->Connected());
}

} // namespace

// The main timer's turn: with an initialised printer the flash at home goes off once the carriage leaves home (also
// while the move keys drive the machine), and not while it stays; without an initialised printer the flash is left
// as it is.
TEST_F(MachineMonitorSim, TheTimerSwitchesTheFlashOffWhenTheCarriageLeavesHome)
{
    CKestrin& ke = app->Machine().Driver();
    CSimMachine& machine = printer.Machine();
    const double home = machine.Position(0);
    ASSERT_TRUE(ke.Homing().CarriageIsInHome(0, 1.0f));
    struct Case
    {
        const char* what;
        bool inited, followInput;
        int flashAway;
    };
    const Case cases[] = {{"initialised", true, true, 0},
                          {"initialised, the move keys driving the machine", true, false, 0},
                          {"not initialised", false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        monitor = std::make_unique<CMachineMonitor>(app->Machine(), app->Settings(), app->Road(), app->StartState(),
                                                    app->MachineConfig(), app->Links(), app->Profile(), *app, view);
        view.monitor = monitor.get();
        app->StartState().SetPrinterInited(c.inited ? 1 : 0);
        machine.SetPosition(0, home);
        ke.Ink().SetFlashPrint(1);
        monitor->OnTimer(c.followInput ? TRUE : FALSE);
        EXPECT_EQ(ke.Ink().GetFlashPrintState(), 1) << "the carriage at home";
        // Pushed 20,000 counts away from home.
        machine.SetPosition(0, home - 20000);
        ASSERT_FALSE(ke.Homing().CarriageIsInHome(0, 1.0f));
        monitor->OnTimer(c.followInput ? TRUE : FALSE);
        EXPECT_EQ(ke.Ink().GetFlashPrintState(), c.flashAway);
        EXPECT_EQ(monitor->State().pausedByInput, 0) << "no pause input: the job is left alone";
    }
    machine.SetPosition(0, home);
}
