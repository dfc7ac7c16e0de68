// Head cleaning on the simulated printer, on a machine of the test's own: where the carriage goes, when the engines
// flash (the flash log keeps the carriage's position), and the pump and wiper steps on the device-call log with their
// timing.
#include "jobdriver/testing/cleaning_sim_fixture.h"

TEST_F(CleanSim, CleanHeadGoesToTheStationThenFlashesOnlyAtHome)
{
    P().nAppType = 0;
    PlaceCarriage(kXHome - 100000); // over the media
    GetBrindleApi().UV_SetLampDoor(0, 0, 1);
    ASSERT_TRUE(board->Register(0) >> 6 & 1u);
    const size_t flashFrom = machine->FlashChanges().size();
    const size_t runFrom = machine->Runs().size();

    EXPECT_EQ(local->cleaning.CleanHead(nullptr, 0, 3), 1);

    EXPECT_FALSE(board->Register(0) >> 6 & 1u) << "lamp door output left on";
    // The flash is switched off before anything moves.
    ASSERT_FALSE(g_steps.empty());
    EXPECT_EQ(g_steps.front().name, "flash off");
    // The first run ends at the clean position; the carriage ends at home.
    const auto runs = machine->Runs();
    ASSERT_GT(runs.size(), runFrom);
    const double afterFirst = kXHome - 100000 + (runs[runFrom].run.direction ? 1.0 : -1.0) * runs[runFrom].run.pulses;
    EXPECT_NEAR(afterFirst, kCleanX, local->state.xTolerance);
    EXPECT_NEAR(machine->Position(0), double(kXHome), local->state.xTolerance);
    // One flash interval, of the high-flash time, with the carriage at home.
    const auto flashes = FlashesFrom(flashFrom);
    std::vector<SimFlashChange> on;
    for (const SimFlashChange& f : flashes)
        if (f.on) on.push_back(f);
    ASSERT_FALSE(on.empty());
    for (const SimFlashChange& f : on)
        EXPECT_NEAR(double(f.printEncoder), double(kXHome), local->state.xTolerance) << "flash away from home";
    const auto off = std::find_if(flashes.begin(), flashes.end(), [](const SimFlashChange& f) { return !f.on; });
    ASSERT_NE(off, flashes.end());
    EXPECT_GE(off->timeMs - on.front().timeMs, 400u);
    EXPECT_EQ(local->ink.GetFlashPrintState(), 0);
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
    P().nAppType = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceCarriage(kXHome - 100000);
        module.headVoltageOk = c.voltagesOk ? 1 : 0;
        recorder.Api().MOV_MoveX = c.carriageStuck ? [](int, int, int, int) { return 1; } : GetBrindleApi().MOV_MoveX;
        int abort = 0;
        g_onStep = c.abortAtFlash ? [&abort] {
            if (g_steps.back().name == "flash on") abort = 1;
        }
                                  : std::function<void()>();
        EXPECT_EQ(local->cleaning.CleanHead(&abort, 0, 3), c.result);
        g_onStep = nullptr;
        if (c.carriageStuck) {
            EXPECT_EQ(Count("flash on"), 0) << "flashed away from the station";
        }
        EXPECT_EQ(local->ink.GetFlashPrintState(), 0);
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
        P().fHighFlashHz = c.hz;
        module.headVoltageOk = c.voltagesOk ? 1 : 0;
        g_steps.clear();
        const uint64_t t0 = GetTickCount64();
        EXPECT_EQ(local->cleaning.HighFlashJet(nullptr, 1), c.result);
        EXPECT_GE(GetTickCount64() - t0, c.minMs);
        EXPECT_NEAR(machine->Position(0), double(kXHome), local->state.xTolerance) << "sent home first";
        EXPECT_EQ(Count("flash on"), c.voltagesOk && c.hz > 0 ? 1 : 0);
        EXPECT_EQ(local->ink.GetFlashPrintState(), 0);
    }
}

TEST_F(CleanSim, HighFlashJetRefusedWhenTheCarriageCannotGoHome)
{
    local->state.capped = 1; // capped heads never travel
    PlaceCarriage(kXHome - 50000);
    EXPECT_EQ(local->cleaning.HighFlashJet(nullptr, 1), 0);
    EXPECT_TRUE(g_steps.empty() || StepNames() == std::vector<std::string>{"flash off"});
    EXPECT_NEAR(machine->Position(0), kXHome - 50000, 1.0);
}

TEST_F(CleanSim, CleanHeadKeepsTheSpeedOfTheJobWhileACleanIsDue)
{
    // The pass motion's clean-due copy chooses the speed of the move to the station.
    P().nAppType = 0;
    P().nSpeedLevel = 2;
    for (int due : {0, 1}) {
        SCOPED_TRACE(due);
        PlaceCarriage(kXHome - 100000);
        module.cleanDue = due;
        std::vector<int> speeds;
        static std::vector<int>* s_speeds;
        s_speeds = &speeds;
        recorder.Api().MOV_MoveX = [](int d, int speed, int dist, int wait) {
            s_speeds->push_back(speed);
            return GetBrindleApi().MOV_MoveX(d, speed, dist, wait);
        };
        EXPECT_EQ(local->cleaning.CleanHead(nullptr, 0, 3), 1);
        ASSERT_FALSE(speeds.empty());
        EXPECT_EQ(speeds.front(), due ? 2 : 0);
    }
}

TEST_F(CleanSim, CleaningSequences)
{
    struct Case
    {
        const char* name;
        std::function<int(CCleaning&, int*)> run;
        uint32_t options;
        int purgeMs;
        float settleS;
        int wipeCount;
        int result;
        std::vector<std::string> steps; // pump and wiper switches (on, off alternate) and flash switches
        size_t timedFrom, timedTo;      // two steps and the time between them
        uint64_t minMs, maxMs;
    };
    auto std = [](CCleaning& k, int* a) { return k.CleanHead_STD_WIPE(a); };
    auto lifted = [](CCleaning& k, int* a) { return k.CleanHead_Gastrel(a); };
    auto tile = [](CCleaning& k, int* a) { return k.CleanHead_VeskaTcm(a); };
    const std::vector<std::string> flash = {"flash off", "flash on", "flash off"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"resting wiper after a purge", std, 0x2, 3000, 2, 2, 1, with({"pump", "pump", "wiper", "wiper"}, flash), 0, 1,
         3000, 3100},
        {"resting wiper: the settle wait", std, 0x2, 3000, 2, 2, 1, with({"pump", "pump", "wiper", "wiper"}, flash), 1,
         2, 2100, 2200},
        {"resting wiper: the settle wait capped at 10 s", std, 0x2, 1000, 30, 2, 1,
         with({"pump", "pump", "wiper", "wiper"}, flash), 1, 2, 10100, 10200},
        {"resting wiper runs one second and the count plus one", std, 0, 3000, 2, 2, 1, with({"wiper", "wiper"}, flash),
         0, 1, 4000, 4100},
        {"resting wiper with a wipe count of 0 runs two seconds", std, 0, 3000, 2, 0, 1,
         with({"wiper", "wiper"}, flash), 0, 1, 2000, 2100},
        {"lifted purge waits the purge time",
         lifted,
         0,
         3000,
         2,
         20,
         0,
         {"wiper", "pump", "pump", "wiper", "wiper"},
         1,
         2,
         3000,
         3100},
        {"lifted purge of 15 s or more switches the pump on and off at once",
         lifted,
         0,
         15000,
         2,
         20,
         0,
         {"wiper", "pump", "pump", "wiper", "wiper"},
         1,
         2,
         0,
         5},
        {"lifted purge just under 15 s",
         lifted,
         0,
         14990,
         2,
         20,
         0,
         {"wiper", "pump", "pump", "wiper", "wiper"},
         1,
         2,
         14990,
         15100},
        {"lifted purge with the flash after it", lifted, 0x1, 1000, 2, 20, 0,
         with({"wiper", "pump", "pump", "wiper", "wiper"}, flash), 3, 4, 3000, 3100},
        {"tile cleaning waits at least one second with the wiper on",
         tile,
         0,
         1000,
         0.2f,
         0,
         1,
         {"pump", "pump", "wiper", "wiper"},
         2,
         3,
         2000,
         2200},
        {"tile cleaning waits the settle time with the wiper on", tile, 0x1, 1000, 3, 0, 1,
         with({"pump", "pump", "wiper", "wiper"}, flash), 2, 3, 4000, 4200},
    };
    // The tile station stands 20 mm from home; its wiper runs through the wait and the carriage's one-second way to
    // the stroke start.
    tag_PRINT_PARAM& p = P();
    p.nCapXOffset = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceCarriage(kXHome);
        p.dwCleanOptions = c.options;
        p.nPurgeTime = c.purgeMs;
        p.fPurgeSettleS = c.settleS;
        p.nWipeCount = c.wipeCount;
        g_steps.clear();
        int abort = 0;
        EXPECT_EQ(c.run(local->cleaning, &abort), c.result);
        EXPECT_THAT(StepNames(), ElementsAreArray(c.steps));
        if (g_steps.size() > c.timedTo) {
            EXPECT_GE(Between(c.timedFrom, c.timedTo), c.minMs);
            EXPECT_LE(Between(c.timedFrom, c.timedTo), c.maxMs);
        }
        EXPECT_EQ(local->ink.GetFlashPrintState(), 0);
    }
}

TEST_F(CleanSim, AStopDuringAPurgeSwitchesThePumpOff)
{
    struct Case
    {
        const char* name;
        std::function<int(CCleaning&, int*)> run;
        int result;
    };
    const Case cases[] = {
        {"resting wiper", [](CCleaning& k, int* a) { return k.CleanHead_STD_WIPE(a); }, 0},
        {"tile cleaning", [](CCleaning& k, int* a) { return k.CleanHead_VeskaTcm(a); }, 0},
        {"cap stack", [](CCleaning& k, int* a) { return k.CleanHead_YorselPondrel(a); }, 1},
        {"table", [](CCleaning& k, int* a) { return k.CleanHead_Veska(a); }, 0},
        {"lifted purge", [](CCleaning& k, int* a) { return k.CleanHead_Gastrel(a); }, 0},
    };
    P().dwCleanOptions = 0x2;
    P().nPurgeTime = 14000; // short enough for the lifted purge to wait for it
    P().nCapXOffset = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceCarriage(kXHome);
        g_steps.clear();
        int abort = 0;
        g_onStep = [&abort] {
            if (g_steps.back().name == "pump") abort = 1;
        };
        EXPECT_EQ(c.run(local->cleaning, &abort), c.result);
        g_onStep = nullptr;
        EXPECT_EQ(abort, 1) << "the caller's stop was swallowed";
        EXPECT_EQ(Count("pump") % 2, 0) << "pump left on";
        ASSERT_GE(Count("pump"), 2);
        std::vector<size_t> pump;
        for (size_t i = 0; i < g_steps.size(); ++i)
            if (g_steps[i].name == "pump") pump.push_back(i);
        EXPECT_LT(Between(pump[0], pump[1]), 1000u) << "the purge ran its full time";
    }
}

TEST_F(CleanSim, EscapeEndsTheRestingWipe)
{
    P().dwCleanOptions = 0;
    P().nWipeCount = 10;
    host.PressEscape(2); // the first poll only notes the toggle as it stands
    EXPECT_EQ(local->cleaning.CleanHead_STD_WIPE(nullptr), 1);
    ASSERT_GE(g_steps.size(), 2u);
    EXPECT_LT(Between(0, 1), 3000u);
}

namespace {

// The cap-stack station's inputs, read from a script: the manual Y-start key, then the cap state.
std::vector<int> g_keyReads;
size_t g_keyRead = 0;
std::function<void(size_t)> g_onKeyRead;
int g_capPollsUntilUp = 0;

int ScriptedKey()
{
    const size_t i = g_keyRead++;
    if (g_onKeyRead) g_onKeyRead(i);
    return i < g_keyReads.size() ? g_keyReads[i] : 0;
}
int ScriptedCapState()
{
    return g_capPollsUntilUp-- > 0 ? 0 : 1;
}
// The device layer takes the cap stack's switch as a stub of its own: the calls are seen, their arguments not.
int StackStep(...)
{
    NoteStep("stack");
    return 1;
}

} // namespace

TEST_F(CleanSim, CapStackCleanEndsByTheOperatorsKey)
{
    struct Case
    {
        const char* name;
        std::vector<int> keys; // the manual Y-start key, read by read
        bool withFlag;         // an abort flag was given
        int stopAtRead;        // the key read at which the caller stops (-1: never)
        std::vector<std::string> steps;
        uint64_t purgeMs; // pump on to pump off: 100 ms, 10 ms a key read, the settle time unless stopped
    };
    const std::vector<std::string> head = {"stack", "stack", "stack", "pump"};
    auto with = [&head](const std::vector<std::string>& tail) {
        std::vector<std::string> a = head;
        a.insert(a.end(), tail.begin(), tail.end());
        return a;
    };
    const Case cases[] = {
        {"two set reads", {0, 1, 0, 1, 1}, true, -1, with({"pump", "stack", "stack", "stack", "flash on"}), 2140},
        {"without a flag the stack stays", {1, 1}, false, -1, with({"pump", "stack", "flash on"}), 2110},
        {"stopped during the purge", {0, 1, 0}, true, 2, with({"pump", "stack", "flash on"}), 130},
    };
    tag_PRINT_PARAM& p = P();
    p.fPurgeSettleS = 2;
    p.fIdleFlashHz = 10;
    recorder.Api().SYS_GetManualYStart = ScriptedKey;
    recorder.Api().SYS_GetCapState = ScriptedCapState;
    recorder.Api().SYS_SetYorselCapStatck = StackStep;
    const int64_t printHeight =
        0x8000 + int64_t((p.fRefHeightMm - p.fPrintGapMm - p.fMediaThicknessMm) / local->state.heightScale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceCarriage(kCleanX);
        g_steps.clear();
        g_keyReads = c.keys;
        g_keyRead = 0;
        g_capPollsUntilUp = 2;
        int flag = 0;
        g_onKeyRead = [&](size_t i) {
            if (int(i) == c.stopAtRead) flag = 1;
        };

        EXPECT_EQ(local->cleaning.CleanHead_YorselPondrel(c.withFlag ? &flag : nullptr), 1);
        g_onKeyRead = nullptr;

        EXPECT_THAT(StepNames(), ElementsAreArray(c.steps));
        EXPECT_EQ(flag, c.stopAtRead >= 0 ? 1 : 0) << "the caller's flag is only read";
        // The purge ends on the key's second set read in a row (or the stop), then the settle wait.
        EXPECT_EQ(g_keyRead, c.stopAtRead >= 0 ? size_t(c.stopAtRead) + 1 : c.keys.size());
        EXPECT_GE(Between(3, 4), c.purgeMs);
        EXPECT_LT(Between(3, 4), c.purgeMs + 10);
        EXPECT_EQ(g_capPollsUntilUp, c.withFlag && c.stopAtRead < 0 ? -1 : 2) << "cap state polled until up";
        EXPECT_EQ(machine->HeightCounter(0), printHeight);
    }
}

TEST_F(CleanSim, HeightsOfTheHighFlashAndTheLiftedPurge)
{
    // The high flash at the flash height (the print gap without the media) when the block asks for it; the lifted
    // purge with the heads up and the detector out; both back where they began. The lifted purge asks for a wipe
    // count of tenths of a millimetre above zero, but the top sensor ends every upward move: the heads stop at zero.
    struct Case
    {
        const char* name;
        std::function<int(CCleaning&)> run;
        int flashHeight; // the block's choice of the flash height for the high flash
        int result;
        const char* step; // the step at which the height is taken
        float heightMm;   // there, below zero
        bool detectorOut; // there
    };
    const tag_PRINT_PARAM& p = P();
    const float printMm = p.fRefHeightMm - p.fPrintGapMm - p.fMediaThicknessMm;
    auto flash = [](CCleaning& k) { return k.HighFlashJet(nullptr, 1); };
    auto lifted = [](CCleaning& k) { return k.CleanHead_Gastrel(nullptr); };
    const Case cases[] = {
        {"high flash at the print height", flash, 0, 1, "flash on", printMm, false},
        {"high flash at the flash height", flash, 1, 1, "flash on", p.fRefHeightMm - p.fPrintGapMm, false},
        {"lifted purge", lifted, 0, 0, "pump", 0.0f, true},
    };
    P().nWipeCount = 20;
    P().nPurgeTime = 500;
    auto count = [this](float mm) { return 0x8000 + int64_t(mm / local->state.heightScale); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P().bCapCheckAfterClean = c.flashHeight;
        PlaceCarriage(kCleanX);
        ASSERT_EQ(local->capping.CMH_CarVHMovDest(nullptr, 0), 1);
        const int64_t start = machine->HeightCounter(0);
        ASSERT_EQ(start, count(printMm));
        g_steps.clear();
        std::vector<std::pair<int64_t, bool>> there;
        g_onStep = [&] {
            if (g_steps.back().name == c.step) there.push_back({machine->HeightCounter(0), machine->DetectorOut()});
        };
        EXPECT_EQ(c.run(local->cleaning), c.result);
        g_onStep = nullptr;
        ASSERT_FALSE(there.empty()) << "no " << c.step;
        EXPECT_NEAR(double(there[0].first), double(count(c.heightMm)), 1.0);
        EXPECT_EQ(there[0].second, c.detectorOut);
        EXPECT_EQ(machine->HeightCounter(0), start) << "not back at the start height";
        EXPECT_FALSE(machine->DetectorOut());
    }
}

// An abort while the carriage travels to the tile cleaning's station stops it on its way: nothing takes it on to
// the station after the abort.
TEST_F(CleanSim, AnAbortOnTheWayToTheTileStationStopsTheCarriage)
{
    P().nCapXOffset = 20;
    PlaceCarriage(kXHome - 200000);
    int abort = 1;
    EXPECT_EQ(local->cleaning.CleanHead_VeskaTcm(&abort), 0);
    const double station = double(kXHome) - int(20 * kXDpi / 25.4f + 0.45f);
    EXPECT_GT(std::abs(machine->Position(0) - station), double(local->state.xTolerance));
    EXPECT_EQ(Count("pump"), 0);
}
