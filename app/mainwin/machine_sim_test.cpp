// The machine-operation dialogs on the simulated printer, on virtual time: the wait dialog's operations reach the
// machine, a close by the operator stops the moving axis, the emergency dialog jogs the carriage height while its
// button is held, and the work-ready dialog ends on the machine's input. The dialogs come from the language pack
// as it ships (resources/lang).
//
// The machine (as the driver's capping tests have it): the carriage-height drive's physical counts grow downwards,
// its top sensor at 200 (the counter reads 0x8000 there), 10 counts a millimetre; the table 50 mm below zero, the
// print gap 2 mm on 1 mm media, so the print height is 47 mm (counter 0x8000 + 470) and the flash height, without
// the media, 48 mm (0x8000 + 480); the capping station 5,000 counts from home, capping 1 mm deeper.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/controls/wait_dlg.h"
#include "app/core/testing/app_fixture.h"
#include "app/mainwin/internal/carriage_emergency_dlg.h"
#include "app/mainwin/internal/work_ready_dlg.h"
#include "common/record_flags.h"
#include "jobdriver/testing/capping_geometry.h"
#include "jobdriver/testing/motion_sim_fixture.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

using namespace std::chrono_literals;

constexpr int kMachineZero = 0x8000;
constexpr double kTop = kCappingTop;
constexpr double kCapX = kCappingStationX;
constexpr int kPrintCounter = kMachineZero + 470, kFlashCounter = kMachineZero + 480;
// The height drive stops at the driver's first poll past its target, up to this many counts beyond it.
constexpr double kMachineHeightStopCounts = 3;

// The device table with a hook in the polls of the carriage's motion, run on the worker's thread.
std::function<void()> g_onPoll;

int PolledXMoving(int* direction)
{
    const int v = GetBrindleApi().MOV_XIsMoving(direction);
    if (g_onPoll) g_onPoll();
    return v;
}

// The language pack as it ships, first in the chain.
void UseShippedPackForMachine()
{
    auto pack = std::make_shared<CResourcePack>();
    std::string error;
    ASSERT_TRUE(pack->LoadFile(std::string(VELKOR_LANG_RESOURCES) + "/talqua.rc.txt", &error)) << error;
    CResourceChain::Get().AddModule("MachineSimTest", pack, 0);
}

// Serves the UI thread until cond holds.
void Until(const std::function<bool()>& cond)
{
    while (!cond()) {
        ui_test::ProcessEvents();
        std::this_thread::sleep_for(1ms);
    }
}

class MachineDlgSim : public KestrinSim, public AppFixtureBase
{
  public:
    MachineDlgSim() : AppFixtureBase(&context) { machineConfig = CappingWorld(double(kXHome)); }

    void SetUp() override
    {
        KestrinSim::SetUp();
        AfxUiInit();
        UseShippedPackForMachine();
        ui_test::TakeMessageBoxes();
        ASSERT_EQ(Initialise(), 0);
        tag_PRINT_PARAM& p = context.Param();
        UseCappingGeometry(p);
        p.dwConfigOptions = config_opt::kHeightDetector | config_opt::kCapByHeight;
        ke.SetMachineParameter(0);
        context.Dev().MOV_SetXPosition(uint32_t(kXHome));
        ke.MachineState().homed = 1;
        m_api = GetBrindleApi();
        m_api.MOV_XIsMoving = PolledXMoving;
        ClearLogs();
    }
    void TearDown() override
    {
        g_onPoll = nullptr;
        context.SetDeviceApi(GetBrindleApi());
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("MachineSimTest");
        KestrinSim::TearDown();
    }

    // Runs operation op in a wait dialog on the test's homed driver; answer (if any) acts on the open dialog,
    // else the dialog runs on its own. Returns the cancel flag.
    int RunOperation(UINT op, std::function<void(CDialog&)> answer = nullptr,
                     std::shared_ptr<const MachineOpState>* state = nullptr)
    {
        CWaitDlg dlg(app->Machine(), app->RunSettings(), nullptr);
        dlg.SetOperation(op, 51748);
        dlg.SetRunner(
            [this](const MachineOpParams& params, int* abort) { return RunMachineOperation(ke, params, abort); });
        if (state) *state = dlg.State();
        ui_test::AnswerNextDialog(answer ? std::move(answer) : [](CDialog&) {});
        dlg.DoModal();
        return dlg.GetCancelFlag();
    }

    BrindleApi m_api;
};

// Flash height, print height, capping and uncapping through the wait dialog: each reaches the machine, succeeds
// with the flag left 0 and shows no box.
TEST_F(MachineDlgSim, WaitDialogMovesTheHeightsAndCaps)
{
    struct Step
    {
        UINT op;
        int64_t counter; // the height counter after it
        bool capped;
    };
    const Step steps[] = {
        {kOpHeightFlash, kFlashCounter, false},
        {kOpHeightPrint, kPrintCounter, false},
        {kOpCap, kMachineZero + 490, true},
        {kOpUncap, kPrintCounter, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "operation " << s.op);
        EXPECT_EQ(RunOperation(s.op), 0);
        EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
        EXPECT_NEAR(double(machine->HeightCounter(0)), double(s.counter), kMachineHeightStopCounts);
        EXPECT_EQ(machine->Capped(), s.capped);
        EXPECT_EQ(ke.Capping().GetCappingState(), s.capped ? 1 : 0);
        if (s.capped) {
            EXPECT_NEAR(machine->Position(0), kCapX, ke.MachineState().xTolerance);
        }
        EXPECT_FALSE(app->Machine().OperationRunning());
    }
}

// The operator closes the wait dialog while the carriage runs to the capping station: the driver's loop sees the
// flag, the carriage stops short of the station, nothing is capped, and the dialog is gone only after its worker.
TEST_F(MachineDlgSim, CloseDuringCappingStopsTheCarriage)
{
    std::atomic<bool> carriageRuns{false};
    std::shared_ptr<const MachineOpState> state;
    g_onPoll = [&] {
        if (!machine->Running(0) || carriageRuns.load()) return;
        carriageRuns = true;
        // The worker stands here, the carriage under way, until the operator's close has set the flag.
        while (!state->Abort())
            std::this_thread::sleep_for(1ms);
    };
    context.SetDeviceApi(m_api);
    bool doneAtClose = false;
    const int flag = RunOperation(
        kOpCap,
        [&](CDialog& d) {
            Until([&] { return carriageRuns.load(); });
            d.SendMessage(WM_CLOSE);
            doneAtClose = state->done.load();
        },
        &state);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(doneAtClose) << "the close returns only after the worker has ended";
    EXPECT_TRUE(state->ran.load());
    EXPECT_EQ(state->result.load(), -2);
    EXPECT_FALSE(machine->Running(0));
    EXPECT_FALSE(machine->Capped());
    EXPECT_EQ(ke.Capping().GetCappingState(), 0);
    EXPECT_GT(machine->Position(0), kCapX + ke.MachineState().xTolerance) << "stopped short of the station";
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty()) << "a cancelled operation is not judged";
}

// Holding the up button jogs the carriage height up on the machine and releasing it stops the drive; the down
// button jogs it down. The dialog's own actions, on the application's driver.
TEST_F(MachineDlgSim, EmergencyDialogJogsTheCarriageHeight)
{
    CCarriageEmergencyDlg dlg(app->Machine(), app->RunSettings(), nullptr);
    struct Hold
    {
        UINT button;
        int sign; // of the physical height's change: up is towards smaller counts
    };
    ui_test::AnswerNextDialog([&](CDialog& d) {
        for (const Hold h : {Hold{kCarEmgUp, -1}, Hold{kCarEmgDown, 1}}) {
            SCOPED_TRACE(testing::Message() << "button " << h.button);
            CWnd* b = d.GetDlgItem(int(h.button));
            const double before = machine->HeightPosition(0);
            ui_test::Mouse(*b, WM_LBUTTONDOWN, 10, 10);
            clock.Advance(300);
            const double held = machine->HeightPosition(0);
            EXPECT_GT((held - before) * h.sign, 20) << "the drive moved while held";
            ui_test::Mouse(*b, WM_LBUTTONUP, 10, 10);
            const double released = machine->HeightPosition(0);
            clock.Advance(300);
            EXPECT_EQ(machine->HeightPosition(0), released) << "the drive stands after the release";
        }
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

// On machine type 1 the work-ready dialog waits while the machine's ready input is off and ends at the first tick
// after it comes on.
TEST_F(MachineDlgSim, WorkReadyDialogEndsOnTheMachinesInput)
{
    app->MachineConfig().SetMachineType(1);
    CWorkReadyDlg dlg(app->Machine(), app->MachineConfig(), nullptr);
    bool openWhileOff = false;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        ui_test::AdvanceTimers(3000);
        openWhileOff = IsWindow(d.m_hWnd) && dlg.GetCounter() == 3;
        board->SetRegister(1, board->Register(1) | 1u << 8);
        ui_test::AdvanceTimers(1000);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(openWhileOff);
    EXPECT_EQ(dlg.GetCounter(), 4);
}

// The carriage and the media on the motion machine: a cleaning and a wait for the axes.
class MotionDlgSim : public MotionSim, public AppFixtureBase
{
  public:
    MotionDlgSim() : AppFixtureBase(&context) {}
    void SetUp() override
    {
        MotionSim::SetUp();
        AfxUiInit();
        UseShippedPackForMachine();
        ui_test::TakeMessageBoxes();
        tag_PRINT_PARAM& p = context.Param();
        p.fCleanPosMm = kCleanPosMm;
        p.nFlashBeforePatternMs = 400; // the high-flash time
        p.fHighFlashHz = 2000;
        p.fRefHeightMm = 200;
        p.fPrintGapMm = 2;
        p.fMediaThicknessMm = 1;
        p.fHeightCountsPerMm = 10;
        p.fHeightSpeed = 200;
        p.nAppType = 0;
        context.Module().headVoltageOk = 1;
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("MachineSimTest");
        MotionSim::TearDown();
    }
    int RunOperation(UINT op)
    {
        CWaitDlg dlg(app->Machine(), app->RunSettings(), nullptr);
        dlg.SetOperation(op, 51748);
        dlg.SetRunner(
            [this](const MachineOpParams& params, int* abort) { return RunMachineOperation(ke, params, abort); });
        ui_test::AnswerNextDialog([](CDialog&) {});
        dlg.DoModal();
        return dlg.GetCancelFlag();
    }

    static constexpr int kCleanPosMm = 50;
};

// A cleaning from over the media: the carriage goes to the cleaning position, then home, where the heads flash;
// the flash's switching is in the machine's timeline with the carriage's place.
TEST_F(MotionDlgSim, WaitDialogCleansTheHeads)
{
    PlaceCarriage(kXHome - 100000);
    const double cleanX = double(kXHome) - int(kCleanPosMm * kXDpi / 25.4f + 0.45f);
    const size_t runFrom = machine->Runs().size();
    const size_t flashFrom = machine->FlashChanges().size();

    EXPECT_EQ(RunOperation(kOpClean), 0);
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());

    const auto runs = machine->Runs();
    ASSERT_GT(runs.size(), runFrom);
    const double afterFirst = kXHome - 100000 + (runs[runFrom].run.direction ? 1.0 : -1.0) * runs[runFrom].run.pulses;
    EXPECT_NEAR(afterFirst, cleanX, ke.MachineState().xTolerance);
    EXPECT_NEAR(machine->Position(0), double(kXHome), ke.MachineState().xTolerance);
    const auto flashes = machine->FlashChanges();
    ASSERT_GT(flashes.size(), flashFrom + 1);
    bool sawOn = false;
    for (size_t i = flashFrom; i < flashes.size(); ++i)
        if (flashes[i].on) {
            sawOn = true;
            EXPECT_NEAR(double(flashes[i].printEncoder), double(kXHome), ke.MachineState().xTolerance)
                << "flash away from home";
        }
    EXPECT_TRUE(sawOn);
    EXPECT_FALSE(flashes.back().on) << "the flash is off after the cleaning";
}

// Waiting for the axes: the dialog ends when the carriage's run has ended, there.
TEST_F(MotionDlgSim, WaitDialogWaitsForTheAxes)
{
    ASSERT_EQ(ke.ManualMotion().ManualMove(0, 0, 0, 20000, 0, 0), 1);
    ASSERT_TRUE(machine->Running(0));
    EXPECT_EQ(RunOperation(kOpWaitAxes), 0);
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
    EXPECT_FALSE(machine->Running(0));
    EXPECT_NEAR(machine->Position(0), double(kXHome) - 20000, ke.MachineState().xTolerance);
}

} // namespace
