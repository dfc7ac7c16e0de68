// The start-up and shut-down sequences on their own, on the simulated printer with the application's driver: the
// rows they show in their order with their results, what a failed load and a refused initialisation show and leave
// on the machine, and the parking at the end, with a view that records what it was asked to show.
#include "app/core/startup_sequence.h"

#include "app/core/machine_monitor.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_fixture.h"
#include "app/formats/error_texts.h"
#include "common/record_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The window as the sequences see it: each row noted as "<kind> <text or text id> <result>", by its index.
class CRecordingRows : public CStartupView
{
  public:
    int AddStartRow() override { return Add("start"); }
    int AddShutdownRow() override { return Add("shutdown"); }
    int AddTextRow(const CString& text, UINT result) override
    {
        return Add("text " + std::string(text.GetString()) + " " + std::to_string(result));
    }
    int AddCheckItem(UINT textId, UINT secondTextId, UINT result) override
    {
        return Add("item " + std::to_string(textId) + "/" + std::to_string(secondTextId) + " " +
                   std::to_string(result));
    }
    void SetRowResult(int row, UINT result) override
    {
        events.push_back("row " + std::to_string(row) + " " + std::to_string(result));
    }
    void ShowRow(int row) override { events.push_back("show " + std::to_string(row)); }
    void ShowExtendedDevice(int) override { events.push_back("device"); }
    void StartupDone() override { events.push_back("started"); }
    void ShutdownDone() override { events.push_back("ended"); }

    int Add(const std::string& row)
    {
        events.push_back(row);
        return rows++;
    }
    int rows = 0;
    std::vector<std::string> events;
};

// The monitor's view: nothing is shown or asked.
class CSilentView : public CMachineView
{
  public:
    void SendStatus(WPARAM, LPARAM) override {}
    void ShowInkFullInput(BOOL) override {}
    BOOL HeadPageShown() override { return FALSE; }
    int RefreshHeadState() override { return -1; }
    void ShowReconnecting(int) override {}
    void ShowReconnected() override {}
    void ClearStatusLine() override {}
    BOOL OffersIdleCleaning() override { return FALSE; }
    BOOL PausesOnMediaFault() override { return FALSE; }
    BOOL HasInkDisplay() override { return FALSE; }
    void ShowInkLow(uint32_t) override {}
    void ResetInkLowTimers() override {}
    void ShowInkWarning(uint32_t) override {}
    void ShowRollMode() override {}
    void ShowPositions() override {}
    void ShowFlash(int) override {}
    void ShowPrintStatus(int, BOOL) override {}
    void ShowModuleState(unsigned, unsigned) override {}
    BOOL HeightPageShown() override { return FALSE; }
    void ShowHeadPage() override {}
    BOOL AskInkSupply() override { return FALSE; }
    BOOL AskCarriageEmergency() override { return FALSE; }
    BOOL AskMediaPause() override { return FALSE; }
};

class StartupSequenceSim : public RoadSimBase, public ::testing::Test
{
  public:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(BringUp(error)) << error;
    }
    // The sequence with the application's owners and the loads given.
    CStartupSequence Sequence(UINT missing, int initCode)
    {
        return CStartupSequence(app->Machine(), app->Settings(), app->ProgramFiles(), app->StartState(),
                                app->ErrorTexts(), app->Profile(),
                                {[missing] { return missing; }, [initCode](int) { return initCode; }});
    }

    CSilentView silent;
    CRecordingRows rows;
};

} // namespace

// Two configuration files missing and the printer's initialisation refused: a row for each missing file, the
// refusal's code and text, the board's error output on.
TEST_F(StartupSequenceSim, FailedLoadsAndARefusedInitialisationAreEachARow)
{
    CMachineMonitor monitor(app->Machine(), app->Settings(), app->Road(), app->StartState(), app->MachineConfig(),
                            app->Links(), app->Profile(), *app, silent);
    Sequence(config_missing::kConfigSet | config_missing::kErrorTexts, init_code::kWaveform)
        .Startup(rows, monitor, nullptr);
    CString text, details;
    (void)app->ErrorTexts().GetErrorText(init_code::kWaveform, text, details);
    const std::string board = monitor.Connected() ? "row 1 4" : "row 1 1";
    const std::vector<std::string> expected = {"start",
                                               "item 125/0 3",
                                               "device",
                                               board,
                                               "item 51601/0 3",
                                               "row 2 1",
                                               "item 51603/0 1",
                                               "item 51607/0 1",
                                               "item 51608/0 3",
                                               "item 51609/0 3",
                                               "row 5 4",
                                               "row 6 1",
                                               std::string("text     E:-1190 ") + text.GetString() + " 1",
                                               "started"};
    EXPECT_EQ(rows.events, expected);
    EXPECT_EQ(monitor.State().alarmOutputOn, 1) << "the error output noted on";
}

// Everything loaded and the printer initialised: every row done, the error output left off.
TEST_F(StartupSequenceSim, AStartWithEverythingLoadedEndsEveryRowDone)
{
    CMachineMonitor monitor(app->Machine(), app->Settings(), app->Road(), app->StartState(), app->MachineConfig(),
                            app->Links(), app->Profile(), *app, silent);
    Sequence(0, init_code::kDone).Startup(rows, monitor, nullptr);
    ASSERT_EQ(rows.events.size(), 11u);
    EXPECT_EQ(rows.events[5], "row 2 4");
    EXPECT_EQ(rows.events[8], "row 3 4");
    EXPECT_EQ(rows.events[9], "row 4 4");
    EXPECT_EQ(rows.events[10], "started");
    EXPECT_EQ(monitor.State().alarmOutputOn, 0);
}

// The shut-down parks the machine only with an initialised printer on a connected board; the initialised flag is
// the printer's secure exit's answer either way (done: the simulated printer is up).
TEST_F(StartupSequenceSim, TheShutDownParksOnlyAnInitialisedConnectedPrinter)
{
    struct Case
    {
        const char* what;
        bool inited, connected;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"initialised and connected",
         true,
         true,
         {"shutdown", "item 51667/0 0", "item 51668/0 0", "show 2", "item 51669/0 0", "ended"}},
        {"not initialised", false, true, {"shutdown", "item 51669/0 0", "ended"}},
        {"not connected", true, false, {"shutdown", "item 51669/0 0", "ended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMachineMonitor monitor(app->Machine(), app->Settings(), app->Road(), app->StartState(), app->MachineConfig(),
                                app->Links(), app->Profile(), *app, silent);
        monitor.SetConnected(c.connected);
        app->StartState().SetPrinterInited(c.inited ? 1 : 0);
        rows = {};
        Sequence(0, 0).Shutdown(rows, monitor);
        EXPECT_EQ(rows.events, c.events);
        EXPECT_EQ(app->StartState().PrinterInited(), 1u);
    }
}
