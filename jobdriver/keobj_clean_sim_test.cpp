// Head cleaning on the simulated printer: where the carriage goes, when the engines flash (the flash log keeps the
// carriage's position), and the pump and wiper steps on the device-call log with their timing.
#include "jobdriver/testing/motion_sim_fixture.h"
#include "jobdriver/testing/recording_api.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>

using ::testing::ElementsAreArray;

namespace {

// Raises three protected CKeObj members to public through using-declarations, so the tests can
// reach them on a CTestKeObj.
class CCleanKeObj : public CTestKeObj
{
  public:
    using CKeObj::CleanHead_STD_WIPE;
    using CKeObj::CleanHead_YorselPondrel;
    using CKeObj::DoCleanShoveInkHead;
};

// Steps with their time, from a few wrapped entries of the recorder's table.
struct Step
{
    // The label passed to NoteStep. "flash on" and "flash off" come from the frequency given to
    // FlashStep, not from the device's reply.
    std::string name;
    // The tick count read when the step was recorded. Between() takes differences of these values.
    uint64_t timeMs;
};
// The stubs are plain functions and so cannot capture the fixture, which is why the log is global.
// SetUp clears it, and each table-driven test clears it again for every case.
std::vector<Step> g_steps;
// Runs after each step is logged. A test can use it to react to a step as it happens, such as
// raising an abort flag. It is reset in SetUp and TearDown, so a lambda that captures a test's
// locals never outlives that test.
std::function<void()> g_onStep;

void NoteStep(const char* name)
{
    // The entry is pushed before the hook runs, so inside g_onStep the newest step is
    // g_steps.back().
    g_steps.push_back({name, GetTickCount64()});
    if (g_onStep) g_onStep();
}
// The variadic signature accepts whatever arguments the pump call carries. The arguments are
// ignored, so only the name and time are kept.
void PumpStep(...)
{
    NoteStep("pump");
}
void WiperStep(...)
{
    NoteStep("wiper");
}
// Records the step and then forwards to the simulated device. The machine's flash log therefore
// still gets the change, with the carriage position. Any hz of 0 or below is logged as "flash
// off".
int FlashStep(float hz, float period, float on, uint32_t mask)
{
    NoteStep(hz > 0 ? "flash on" : "flash off");
    return GetBrindleApi().IMG_SetFlashPrint(hz, period, on, mask);
}

constexpr int kCleanPosMm = 50;
// Converts the clean position from mm to encoder counts behind home. It adds 0.45 and truncates.
// For example, with a kXDpi of 600: 50*600/25.4 = 1181.10, plus 0.45 is 1181.55, truncated to
// 1181, so kCleanX = kXHome - 1181.
const double kCleanX = double(kXHome) - int(kCleanPosMm * kXDpi / 25.4f + 0.45f);

class CleanSim : public MotionSim
{
  public:
    void SetUp() override
    {
        // The base SetUp runs first so that the parameter block and module state changed below
        // already exist.
        MotionSim::SetUp();
        tag_PRINT_PARAM& p = KeParam();
        p.fCleanPosMm = kCleanPosMm;
        p.nFlashBeforePatternMs = 400; // the high-flash time
        p.fHighFlashHz = 2000;
        p.nPurgeTime = 3000;
        p.fPurgeSettleS = 2;
        p.fWipeStrokeMm = 20;
        p.nWipeCount = 2;
        // A confirmed head voltage lets the flash fire. The HighFlashJet cases show nothing fires
        // when it is 0.
        KeModule().headVoltageOk = 1;
        g_steps.clear();
        g_onStep = nullptr;
        // The stubs go into the recorder's table before the table is installed, so every device
        // call made during the test passes through them.
        recorder.Api().SYS_SetPumpInk = PumpStep;
        recorder.Api().SYS_SetCleaner = WiperStep;
        recorder.Api().IMG_SetFlashPrint = FlashStep;
        SetKestrinDeviceApi(&recorder.Api());
    }
    void TearDown() override
    {
        g_onStep = nullptr;
        // The recorder's table is a member of this fixture, so it is uninstalled before the
        // fixture goes away.
        SetKestrinDeviceApi(nullptr);
        MotionSim::TearDown();
    }

    long Count(const char* name) const
    {
        return long(std::count_if(g_steps.begin(), g_steps.end(), [name](const Step& s) { return s.name == name; }));
    }
    std::vector<std::string> StepNames() const
    {
        std::vector<std::string> out;
        for (const Step& s : g_steps)
            out.push_back(s.name);
        return out;
    }
    // at() throws for an index past the log. The difference is unsigned, so if step b came before
    // step a the result wraps around.
    uint64_t Between(size_t a, size_t b) const { return g_steps.at(b).timeMs - g_steps.at(a).timeMs; }
    std::vector<SimFlashChange> FlashesFrom(size_t from) const
    {
        std::vector<SimFlashChange> c = machine->FlashChanges();
        // The cut is clamped to the log size, so an index beyond the log gives an empty vector
        // instead of an invalid erase.
        c.erase(c.begin(), c.begin() + long(std::min(from, c.size())));
        return c;
    }

    CCleanKeObj clean;
    CRecordingApi recorder;
};

} // namespace

TEST_F(CleanSim, CleanHeadGoesToTheStationThenFlashesOnlyAtHome)
{
    KeParam().nAppType = 0;
    // The start is 100000 counts on the far side of home from the station, so the move to the
    // station is a real run.
    PlaceCarriage(kXHome - 100000); // over the media
    // Turns the lamp door output on and confirms bit 6 of register 0. The test can then show that
    // CleanHead switches it off.
    GetBrindleApi().UV_SetLampDoor(0, 0, 1);
    ASSERT_TRUE(board->Register(0) >> 6 & 1u);
    // Sizes taken before the call, so only the flashes and runs caused by CleanHead are checked.
    const size_t flashFrom = machine->FlashChanges().size();
    const size_t runFrom = machine->Runs().size();

    EXPECT_EQ(clean.CleanHead(nullptr, 0, 3), 1);

    EXPECT_FALSE(board->Register(0) >> 6 & 1u) << "lamp door output left on";
    // The flash is switched off before anything moves.
    ASSERT_FALSE(g_steps.empty());
    EXPECT_EQ(g_steps.front().name, "flash off");
    // The first run ends at the clean position; the carriage ends at home.
    const auto runs = machine->Runs();
    ASSERT_GT(runs.size(), runFrom);
    // Rebuilds the position after the first run from the start point plus the signed pulse count,
    // with a nonzero direction counting upward. For example, direction 1 with 98819 pulses from
    // kXHome - 100000 lands on kXHome - 1181.
    const double afterFirst = kXHome - 100000 + (runs[runFrom].run.direction ? 1.0 : -1.0) * runs[runFrom].run.pulses;
    EXPECT_NEAR(afterFirst, kCleanX, clean.m_xTolerance);
    EXPECT_NEAR(machine->Position(0), double(kXHome), clean.m_xTolerance);
    // One flash interval, of the high-flash time, with the carriage at home.
    const auto flashes = FlashesFrom(flashFrom);
    std::vector<SimFlashChange> on;
    for (const SimFlashChange& f : flashes)
        if (f.on) on.push_back(f);
    ASSERT_FALSE(on.empty());
    for (const SimFlashChange& f : on)
        EXPECT_NEAR(double(f.printEncoder), double(kXHome), clean.m_xTolerance) << "flash away from home";
    const auto off = std::find_if(flashes.begin(), flashes.end(), [](const SimFlashChange& f) { return !f.on; });
    ASSERT_NE(off, flashes.end());
    // 400 ms is the nFlashBeforePatternMs set in SetUp.
    EXPECT_GE(off->timeMs - on.front().timeMs, 400u);
    // A return of 0 means the device print state is no longer 2, the flash state.
    EXPECT_EQ(clean.GetFlashPrintState(), 0);
}

TEST_F(CleanSim, CleanHeadResultOnAMachineWithoutTheTable)
{
    struct Case
    {
        const char* name;
        bool carriageStuck;
        bool abortAtFlash;
        bool voltagesOk;
        int result;
    };
    const Case cases[] = {
        {"cleaned", false, false, true, 1},
        {"flash refused: head voltages not confirmed", false, false, false, 1},
        {"carriage cannot reach the clean position", true, false, true, 0},
        {"stopped during the flash", false, true, true, 0},
    };
    KeParam().nAppType = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same place, since the previous case may have left the carriage
        // at home.
        PlaceCarriage(kXHome - 100000);
        KeModule().headVoltageOk = c.voltagesOk ? 1 : 0;
        // The stuck stub returns 1 and never moves the simulated carriage. Both branches have the
        // same function-pointer type, because a capture-less lambda converts to one.
        recorder.Api().MOV_MoveX = c.carriageStuck ? [](int, int, int, int) { return 1; } : GetBrindleApi().MOV_MoveX;
        int abort = 0;
        // Raises the abort flag at the moment the "flash on" step is logged, so CleanHead sees it
        // during the flash interval. The hook is cleared right after the call, before the local
        // abort goes out of scope.
        g_onStep = c.abortAtFlash ? [&abort] {
            if (g_steps.back().name == "flash on") abort = 1;
        }
                                  : std::function<void()>();
        EXPECT_EQ(clean.CleanHead(&abort, 0, 3), c.result);
        g_onStep = nullptr;
        if (c.carriageStuck) {
            EXPECT_EQ(Count("flash on"), 0) << "flashed away from the station";
        }
        EXPECT_EQ(clean.GetFlashPrintState(), 0);
        // SetUp runs once per test, not once per case, so the log is cleared here for the next
        // case.
        g_steps.clear();
    }
}

TEST_F(CleanSim, HighFlashJet)
{
    struct Case
    {
        const char* name;
        float hz;
        bool voltagesOk;
        int result;
        uint64_t minMs;
    };
    // A frequency of 0 still takes the whole time; without confirmed voltages nothing fires.
    const Case cases[] = {
        {"flashes", 2000, true, 1, 400},
        {"frequency 0", 0, true, 0, 400},
        {"voltages not confirmed", 2000, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceCarriage(kXHome - 50000);
        KeParam().fHighFlashHz = c.hz;
        KeModule().headVoltageOk = c.voltagesOk ? 1 : 0;
        g_steps.clear();
        const uint64_t t0 = GetTickCount64();
        EXPECT_EQ(clean.HighFlashJet(nullptr, 1), c.result);
        // minMs is the nFlashBeforePatternMs from SetUp, or 0 when nothing fires.
        EXPECT_GE(GetTickCount64() - t0, c.minMs);
        EXPECT_NEAR(machine->Position(0), double(kXHome), clean.m_xTolerance) << "sent home first";
        // A "flash on" step appears only when voltages are confirmed and hz > 0, since FlashStep
        // labels a frequency of 0 as off.
        EXPECT_EQ(Count("flash on"), c.voltagesOk && c.hz > 0 ? 1 : 0);
        EXPECT_EQ(clean.GetFlashPrintState(), 0);
    }
}

TEST_F(CleanSim, HighFlashJetRefusedWhenTheCarriageCannotGoHome)
{
    clean.m_capped = 1; // capped heads never travel
    PlaceCarriage(kXHome - 50000);
    EXPECT_EQ(clean.HighFlashJet(nullptr, 1), 0);
    // Either no device step at all, or only the flash being switched off, is accepted.
    EXPECT_TRUE(g_steps.empty() || StepNames() == std::vector<std::string>{"flash off"});
    // The carriage must stay within one count of where it was placed.
    EXPECT_NEAR(machine->Position(0), kXHome - 50000, 1.0);
}

TEST_F(CleanSim, CleanHeadKeepsTheSpeedOfTheJobWhileACleanIsDue)
{
    // The pass motion's clean-due copy chooses the speed of the move to the station.
    KeParam().nAppType = 0;
    KeParam().nSpeedLevel = 2;
    for (int due : {0, 1}) {
        SCOPED_TRACE(due);
        PlaceCarriage(kXHome - 100000);
        KeModule().cleanDue = due;
        std::vector<int> speeds;
        // The stub must be a capture-less lambda to fit the table's function pointer, so it
        // reaches the current case's vector through this static. The static is re-pointed on every
        // iteration.
        static std::vector<int>* s_speeds;
        s_speeds = &speeds;
        recorder.Api().MOV_MoveX = [](int d, int speed, int dist, int wait) {
            s_speeds->push_back(speed);
            return GetBrindleApi().MOV_MoveX(d, speed, dist, wait);
        };
        EXPECT_EQ(clean.CleanHead(nullptr, 0, 3), 1);
        ASSERT_FALSE(speeds.empty());
        // The first move to the station uses speed level 2 from the job when a clean is due, and 0
        // otherwise.
        EXPECT_EQ(speeds.front(), due ? 2 : 0);
    }
    // The loop left cleanDue at 1, and resetting the module state must bring it back to 0.
    ResetKestrinModule();
    EXPECT_EQ(KeModule().cleanDue.load(), 0);
}
