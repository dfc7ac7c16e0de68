// Head cleaning on the simulated printer, on a machine of the test's own: where the carriage goes, when the engines
// flash (the flash log keeps the carriage's position), and the pump and wiper steps on the device-call log with their
// timing.
#include "jobdriver/testing/machine_sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>

using ::testing::ElementsAreArray;

namespace {

// Steps with their time, from a few wrapped entries of the recorder's table.
struct Step
{
    std::string name;
    uint64_t timeMs;
};
std::vector<Step> g_steps;
std::function<void()> g_onStep;

void NoteStep(const char* name)
{
    g_steps.push_back({name, GetTickCount64()});
    if (g_onStep) g_onStep();
}
void PumpStep(...)
{
    NoteStep("pump");
}
void WiperStep(...)
{
    NoteStep("wiper");
}
int FlashStep(float hz, float period, float on, uint32_t mask)
{
    NoteStep(hz > 0 ? "flash on" : "flash off");
    return GetBrindleApi().IMG_SetFlashPrint(hz, period, on, mask);
}

constexpr int kCleanPosMm = 50;
const double kCleanX = double(kXHome) - int(kCleanPosMm * kXDpi / 25.4f + 0.45f);

class CleanSim : public MachineSim
{
  public:
    void SetUp() override
    {
        MachineSim::SetUp();
        tag_PRINT_PARAM& p = P();
        p.fCleanPosMm = kCleanPosMm;
        p.nFlashBeforePatternMs = 400; // the high-flash time
        p.fHighFlashHz = 2000;
        p.nPurgeTime = 3000;
        p.fPurgeSettleS = 2;
        p.fWipeStrokeMm = 20;
        p.nWipeCount = 2;
        // Heights: the reference 200 mm below zero, 2 mm print gap on 1 mm media; wiping and capping 1 mm deeper.
        p.fRefHeightMm = 200;
        p.fPrintGapMm = 2;
        p.fMediaThicknessMm = 1;
        p.fWipeDepthMm = 1;
        p.fCappingDepthMm = 1;
        p.fHeightCountsPerMm = 10;
        p.fHeightJogMm = 60;
        // A quick height axis: no step of the cleaning waits on how long a height move takes, and each poll of a
        // move costs the run its transfers.
        p.fHeightSpeed = 200;
        module.headVoltageOk = 1;
        g_steps.clear();
        g_onStep = nullptr;
        recorder.Api().SYS_SetPumpInk = PumpStep;
        recorder.Api().SYS_SetCleaner = WiperStep;
        recorder.Api().IMG_SetFlashPrint = FlashStep;
    }
    void TearDown() override
    {
        g_onStep = nullptr;
        MachineSim::TearDown();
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
    uint64_t Between(size_t a, size_t b) const { return g_steps.at(b).timeMs - g_steps.at(a).timeMs; }
    std::vector<SimFlashChange> FlashesFrom(size_t from) const
    {
        std::vector<SimFlashChange> c = machine->FlashChanges();
        c.erase(c.begin(), c.begin() + long(std::min(from, c.size())));
        return c;
    }
};

} // namespace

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

// A feed move as the cleaning asked for it, with the heights and the feed position around it.
struct FeedMove
{
    int direction, distance, wait;
    int64_t heightBefore; // the carriage-height counter when it was asked for
    double yAfter;        // the first feed motor when the call returned
    uint64_t timeMs;
};

class TableCleanSim : public CleanSim
{
  public:
    void SetUp() override
    {
        CleanSim::SetUp();
        s_self = this;
        tag_PRINT_PARAM& p = P();
        p.nAppType = 1;
        p.nCapXOffset = 30000;
        p.dwCleanOptions = kCleanPurge;
        local->state.homed = 1; // the table's position counts from its zero
        recorder.Api().MOV_MoveY = [](int direction, int speed, int distance, int wait, int option) {
            const int64_t height = s_self->machine->HeightCounter(0);
            const uint64_t t = GetTickCount64();
            const int r = GetBrindleApi().MOV_MoveY(direction, speed, distance, wait, option);
            s_self->feedMoves.push_back({direction, distance, wait, height, s_self->machine->Position(1), t});
            return r;
        };
    }
    void TearDown() override
    {
        s_self = nullptr;
        CleanSim::TearDown();
    }

    static constexpr uint32_t kCleanPurge = 0x2;
    // Feed units of the cleaning's lengths at the fixture's 360 dpi feed.
    static int Units(float mm) { return 48 * int(mm * kYDpi / 25.4f + 0.45f); }
    int64_t HeightCount(float mm) const { return 0x8000 + int64_t(mm / local->state.heightScale); }

    std::vector<FeedMove> feedMoves;
    static TableCleanSim* s_self;
};
TableCleanSim* TableCleanSim::s_self = nullptr;

} // namespace

TEST_F(TableCleanSim, CleanHeadOnTheTableMachine)
{
    struct Case
    {
        const char* name;
        double carriage; // where the carriage stands at the start
        float settleS;
        uint64_t settleMs; // from the pump going off to the table's move to the clean position
    };
    const double capX = double(kXHome) - 30000;
    // Away from the station the table goes back while the carriage travels; at the station the purge takes it back.
    const Case cases[] = {
        {"carriage over the media, short settle", kXHome - 100000, 2, 2100},
        {"carriage at the station, settle capped at 10 s", capX, 30, 10100},
    };
    const tag_PRINT_PARAM& p = P();
    const int y0 = 5000;
    const int cleanY = Units(p.fCleanPosMm);
    const int stroke = Units(p.fWipeStrokeMm);
    const int64_t wipeHeight = HeightCount(p.fRefHeightMm - p.fWipeDepthMm);
    const int64_t printHeight = HeightCount(p.fRefHeightMm - p.fPrintGapMm - p.fMediaThicknessMm);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceCarriage(c.carriage);
        PlaceFeed(y0);
        P().fPurgeSettleS = c.settleS;
        feedMoves.clear();
        g_steps.clear();
        const size_t flashFrom = machine->FlashChanges().size();
        const size_t runFrom = machine->Runs().size();
        // Heights and the feed when the pump and the wiper switch.
        std::vector<std::pair<int64_t, double>> at;
        g_onStep = [this, &at] { at.push_back({machine->HeightCounter(0), machine->Position(1)}); };

        EXPECT_EQ(local->cleaning.CleanHead(nullptr, 0, 3), 1);
        g_onStep = nullptr;

        EXPECT_THAT(StepNames(), ElementsAreArray({"flash off", "pump", "pump", "wiper", "wiper", "flash off",
                                                   "flash on", "flash off"}));
        ASSERT_EQ(at.size(), 8u);
        // The purge at the wipe height with the table back at its zero; the wipe at the clean position.
        for (size_t i : {1, 2, 3, 4})
            EXPECT_EQ(at[i].first, wipeHeight) << "step " << i;
        EXPECT_NEAR(at[1].second, 0, 200);
        EXPECT_NEAR(at[3].second, cleanY, 40) << "table not at the clean position for the wipe";
        EXPECT_NEAR(at[4].second, cleanY, 40);
        EXPECT_NEAR(machine->Position(0), double(kXHome), local->state.xTolerance) << "the flash is fired at home";

        // The carriage went to the station first (one run when it came from the media).
        const auto runs = machine->Runs();
        const auto firstX = std::find_if(runs.begin() + long(runFrom), runs.end(),
                                         [](const SimAxisRunRecord& r) { return r.axis == 0; });
        ASSERT_NE(firstX, runs.end());
        if (c.carriage != capX) {
            EXPECT_NEAR(c.carriage + (firstX->run.direction ? 1.0 : -1.0) * firstX->run.pulses, capX, 1.0);
        }

        // Feed moves: the way back to zero, one move to the clean position, two strokes each way waited for,
        // back to zero for the flash, then the restore of the start position.
        ASSERT_GE(feedMoves.size(), 8u);
        EXPECT_EQ(feedMoves[0].distance, y0);
        EXPECT_EQ(feedMoves[0].direction, 1);
        const FeedMove& toClean = feedMoves[1];
        EXPECT_NEAR(toClean.yAfter, 0, 200);
        EXPECT_EQ(toClean.wait, 0);
        EXPECT_GE(toClean.timeMs - g_steps[2].timeMs, c.settleMs) << "settle wait";
        EXPECT_LT(toClean.timeMs - g_steps[2].timeMs, c.settleMs + 100);
        // The one move reaches the clean position: no correction follows it.
        EXPECT_EQ(feedMoves[2].wait, 1) << "a correction after the move to the clean position";
        const double strokeEnds[] = {double(cleanY + stroke), double(cleanY), double(cleanY + stroke), double(cleanY)};
        for (size_t i = 0; i < 4; ++i) {
            const FeedMove& s = feedMoves[2 + i];
            EXPECT_EQ(s.wait, 1);
            EXPECT_EQ(s.distance, stroke);
            EXPECT_EQ(s.heightBefore, wipeHeight);
            EXPECT_NEAR(s.yAfter, strokeEnds[i], 40) << "stroke " << i;
        }
        EXPECT_EQ(feedMoves[6].distance, int(feedMoves[5].yAfter)) << "back to zero before the flash";
        // The restore runs with the heads back at the print height, and ends where the table started.
        for (size_t i = 7; i < feedMoves.size(); ++i)
            EXPECT_EQ(feedMoves[i].heightBefore, printHeight);
        EXPECT_EQ(machine->HeightCounter(0), printHeight);
        EXPECT_NEAR(machine->Position(1), y0, 40);
        EXPECT_EQ(local->state.capped, 0);

        for (const SimFlashChange& f : FlashesFrom(flashFrom)) {
            if (f.on) {
                EXPECT_NEAR(double(f.printEncoder), double(kXHome), local->state.xTolerance) << "flash away from home";
            }
        }
    }
}

TEST_F(TableCleanSim, CleanIntoTheCappingStation)
{
    struct Case
    {
        const char* name;
        uint32_t options;
        int highFlashMs;
        bool idleFlashOn; // the idle flash runs when the cleaning starts
        bool feedStuck;   // the table's encoder stands still
        int result;
        std::vector<std::string> steps;
        double carriageEnd; // where the carriage is left
    };
    const double capX = double(kXHome) - 30000;
    // Coming from the station's side, the strokes run between a stroke short of the clean position and it, and
    // end where they began.
    const double strokeStart = kCleanX - int(P().fWipeStrokeMm * kXDpi / 25.4f + 0.45f);
    // Idle flash off, the high flash on and off at home, the idle flash back on.
    const std::vector<std::string> highFlash = {"flash off", "flash off", "flash on", "flash off", "flash on"};
    const Case cases[] = {
        {"to the station and back", 0, 400, true, false, 1, {"flash off", "flash on"}, capX},
        {"idle flash left off as it was", 0, 400, false, false, 1, {}, capX},
        {"wipe strokes", 0x4, 400, true, false, 1, {"flash off", "wiper", "wiper", "flash on"}, strokeStart},
        {"high flash", 0x1, 400, true, false, 1, highFlash, double(kXHome)},
        {"no high flash without its time", 0x1, 0, true, false, 1, {"flash off", "flash on"}, capX},
        {"table cannot reach the clean position", 0x5, 400, true, true, 0, {"flash off"}, kXHome - 100000},
    };
    tag_PRINT_PARAM& p = P();
    p.fIdleFlashHz = 10;
    p.nFlashOnTime = 100;
    p.nFlashPeriod = 500;
    const int y0 = 5000;
    const int cleanY = Units(p.fCleanPosMm);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine->SetFeedEncoderFault(SimEncoderFault::None);
        PlaceCarriage(kXHome - 100000);
        PlaceFeed(y0);
        local->ink.SetFlashPrint(c.idleFlashOn ? 1 : 0);
        p.dwCleanOptions = c.options;
        p.nFlashBeforePatternMs = c.highFlashMs;
        if (c.feedStuck) machine->SetFeedEncoderFault(SimEncoderFault::StandsStill);
        feedMoves.clear();
        g_steps.clear();
        const size_t runFrom = machine->Runs().size();
        // The table's position whenever the carriage starts a run.
        std::vector<double> tableAtCarriageRuns;
        static std::vector<double>* s_table;
        static CSimMachine* s_machine;
        s_table = &tableAtCarriageRuns;
        s_machine = machine.get();
        recorder.Api().MOV_MoveX = [](int d, int speed, int dist, int wait) {
            s_table->push_back(s_machine->Position(1));
            return GetBrindleApi().MOV_MoveX(d, speed, dist, wait);
        };

        EXPECT_EQ(local->cleaning.CleanHead_Caping(nullptr), c.result);

        EXPECT_THAT(StepNames(), ElementsAreArray(c.steps));
        EXPECT_NEAR(machine->Position(0), c.carriageEnd, local->state.xTolerance);
        EXPECT_EQ(local->ink.GetFlashPrintState(), c.result && c.idleFlashOn ? 1 : 0);
        if (c.feedStuck) {
            EXPECT_TRUE(tableAtCarriageRuns.empty()) << "the carriage moved without the table at the clean position";
            continue;
        }
        // The table goes to the clean position before the carriage moves, and comes back where it started.
        ASSERT_FALSE(tableAtCarriageRuns.empty());
        for (double y : tableAtCarriageRuns)
            EXPECT_NEAR(y, cleanY, 40);
        ASSERT_FALSE(feedMoves.empty());
        EXPECT_EQ(feedMoves[0].distance, cleanY - y0);
        EXPECT_EQ(feedMoves[0].direction, 0);
        EXPECT_NEAR(machine->Position(1), y0, 40);
        // The carriage's first run takes it to the capping position.
        const auto runs = machine->Runs();
        const auto firstX = std::find_if(runs.begin() + long(runFrom), runs.end(),
                                         [](const SimAxisRunRecord& r) { return r.axis == 0; });
        ASSERT_NE(firstX, runs.end());
        EXPECT_NEAR(kXHome - 100000 + (firstX->run.direction ? 1.0 : -1.0) * firstX->run.pulses, capX, 1.0);
    }
    machine->SetFeedEncoderFault(SimEncoderFault::None);
}

TEST_F(TableCleanSim, WipeStrokesAndWhatEndsThem)
{
    struct Case
    {
        const char* name;
        std::function<int(CCleaning&)> run;
        int capOffset;
        int wipeCount;
        int escapeAt; // the poll of the toggle that sees a press: 0 at the start, n after stroke n (-1: none)
        int strokes;
    };
    auto table = [](CCleaning& k) { return k.CleanHead_Veska(nullptr); };
    auto tile = [](CCleaning& k) { return k.CleanHead_VeskaTcm(nullptr); };
    const Case cases[] = {
        {"table strokes, a press before the cleaning", table, 30000, 3, 0, 6},
        {"table strokes, a press after the second", table, 30000, 3, 2, 2},
        {"table, wipe count 0", table, 30000, 0, -1, 0},
        {"carriage strokes, a press before the cleaning", tile, 10, 3, 0, 6},
        {"carriage strokes, a press after the fifth", tile, 10, 3, 5, 5},
        {"carriage, wipe count 0", tile, 10, 0, -1, 0},
    };
    tag_PRINT_PARAM& p = P();
    p.dwCleanOptions = 0;
    const int yStroke = Units(p.fWipeStrokeMm);
    const uint32_t xStroke = uint32_t(int(p.fWipeStrokeMm * kXDpi / 25.4f + 0.45f));
    struct EscapeAt : CScriptedHost
    {
        int polls = 0, at = 0;
        bool EscapeToggled() override { return polls++ == at; }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceCarriage(kXHome);
        PlaceFeed(0);
        p.nCapXOffset = c.capOffset;
        p.nWipeCount = c.wipeCount;
        EscapeAt escape;
        escape.at = c.escapeAt;
        machineHost.to = &escape;
        feedMoves.clear();
        g_steps.clear();
        const size_t runFrom = machine->Runs().size();

        EXPECT_EQ(c.run(local->cleaning), 1);
        machineHost.to = &host;

        int strokes = 0;
        for (const FeedMove& m : feedMoves)
            strokes += m.wait == 1 && m.distance == yStroke;
        const auto runs = machine->Runs();
        for (size_t i = runFrom; i < runs.size(); ++i)
            strokes += runs[i].axis == 0 && runs[i].run.pulses == xStroke;
        EXPECT_EQ(strokes, c.strokes);
        EXPECT_EQ(Count("wiper"), 2) << "the wiper is switched off after the strokes";
    }
}

TEST_F(TableCleanSim, TableCleanFailures)
{
    struct Case
    {
        const char* name;
        bool stopAtStart;
        const char* stuckAt; // the step after which the table's encoder stands still (null: never)
        int cleanResult;     // CleanHead_Veska alone
        int result;          // CleanHead
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        // Stopped at once, the table is still where it was: nothing to put back, the table clean's result stands.
        {"stop on the way to the station", true, nullptr, -2, -2, {}},
        {"table cannot reach the clean position", false, "pump", 0, 0, {"pump", "pump"}},
        {"table cannot be put back", false, "wiper", 1, 0, {"pump", "pump", "wiper", "wiper"}},
    };
    const int64_t printHeight = HeightCount(P().fRefHeightMm - P().fPrintGapMm - P().fMediaThicknessMm);
    for (const Case& c : cases) {
        for (bool whole : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (whole ? ", CleanHead" : ", the table clean alone"));
            machine->SetFeedEncoderFault(SimEncoderFault::None);
            PlaceCarriage(kXHome - 100000);
            PlaceFeed(5000);
            (void)local->capping.CMH_CarVHBackZero(nullptr, 1);
            recorder.Clear();
            g_steps.clear();
            int abort = c.stopAtStart ? 1 : 0;
            int seen = 0;
            g_onStep = [&] {
                if (c.stuckAt && g_steps.back().name == c.stuckAt && ++seen == 2)
                    machine->SetFeedEncoderFault(SimEncoderFault::StandsStill);
            };
            const int r = whole ? local->cleaning.CleanHead(&abort, 0, 3) : local->cleaning.CleanHead_Veska(&abort);
            g_onStep = nullptr;
            EXPECT_EQ(r, whole ? c.result : c.cleanResult);
            std::vector<std::string> steps;
            for (const Step& s : g_steps)
                if (s.name == "pump" || s.name == "wiper") steps.push_back(s.name);
            EXPECT_EQ(steps, c.steps);
            const auto names = recorder.Names();
            if (c.stopAtStart) {
                EXPECT_NE(std::find(names.begin(), names.end(), "MOV_StopAll"), names.end()) << "axes left running";
            }
            if (whole) {
                EXPECT_EQ(machine->HeightCounter(0), printHeight) << "heads not lifted to the print height";
            }
            EXPECT_FALSE(machine->Running(0));
            EXPECT_FALSE(machine->Running(1));
        }
    }
    machine->SetFeedEncoderFault(SimEncoderFault::None);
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
