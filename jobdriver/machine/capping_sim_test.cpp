// Capping, the carriage-height axis and the sideways positioning on the simulated machine, on virtual time.
//
// The machine: the carriage-height drive's physical counts grow downwards, its top sensor at 200 (the counter
// reads 0x8000 there), 10 counts a millimetre, so a height of h mm below zero is physical 200 + 10 h. The table
// lies 50 mm below zero (physical 700), media 1 mm thick on it between the media edges; the print gap is 2 mm,
// the capping depth 1 mm. The capping station stands 5,000 counts from home.
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/keobj.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/capping_geometry.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"

#include <functional>

namespace {

constexpr int kZero = 0x8000;
constexpr double kTop = kCappingTop;
constexpr int kCapOffset = kCappingStationOffset;
constexpr double kCapX = kCappingStationX;

// Counter of a physical height.
int CountAt(double physical)
{
    return int(physical - kTop) + kZero;
}

// The device table with a hook in the polls of the height state and of the carriage's motion: a test sets the
// abort flag there at the moment it chooses.
std::function<void()> g_onPoll;

uint32_t PolledHeightState()
{
    const uint32_t v = GetBrindleApi().MCA_GetCarVmLmtState();
    if (g_onPoll) g_onPoll();
    return v;
}

int PolledXMoving(int* direction)
{
    const int v = GetBrindleApi().MOV_XIsMoving(direction);
    if (g_onPoll) g_onPoll();
    return v;
}

// The machine described at the top, the carriage mid-travel.
SimMachineConfig World()
{
    return CappingWorld(79990000);
}

class CappingSim : public KestrinSim
{
  public:
    CappingSim() { machineConfig = World(); }

    void SetUp() override
    {
        KestrinSim::SetUp();
        m_api = GetBrindleApi();
        m_api.MCA_GetCarVmLmtState = PolledHeightState;
        m_api.MOV_XIsMoving = PolledXMoving;
    }
    void TearDown() override
    {
        g_onPoll = nullptr;
        KestrinSim::TearDown();
    }

    // Initialised on machine type type with the geometry above and machine options options.
    void Start(uint32_t options, int type = 0)
    {
        ASSERT_EQ(Initialise(), 0);
        tag_PRINT_PARAM& p = context.Param();
        UseCappingGeometry(p);
        p.nMachineType = uint32_t(type);
        p.dwConfigOptions = options;
        p.fIdleFlashHz = 500;
        p.nFlashOnTime = 10;
        p.nFlashPeriod = 100;
        ke.SetMachineParameter(0);
        // The carriage counter reads the physical position.
        context.Dev().MOV_SetXPosition(uint32_t(machineConfig.xStart));
        ClearLogs();
    }
    // A fresh machine of config for the next case of a table.
    void Restart(const SimMachineConfig& config)
    {
        TearDown();
        machineConfig = config;
        SetUp();
    }
    // Polls go through the hooked table from now on; onPoll runs at each.
    void HookPolls(std::function<void()> onPoll)
    {
        g_onPoll = std::move(onPoll);
        context.SetDeviceApi(m_api);
    }

    std::vector<SimAxisRunRecord> RunsOf(int axis)
    {
        std::vector<SimAxisRunRecord> out;
        for (const SimAxisRunRecord& r : machine->Runs())
            if (r.axis == axis) out.push_back(r);
        return out;
    }

    // Sub-board 0's commands of an opcode.
    std::vector<uint32_t> Commands(uint32_t opcode)
    {
        std::vector<uint32_t> out;
        for (uint32_t c : Executed(0))
            if ((c >> 24 & 0x3F) == opcode && !(c & 0x40000000u)) out.push_back(c);
        return out;
    }

    BrindleApi m_api;
};

TEST_F(CappingSim, MoveToZeroPresetsBeyondTheTravelAndRunsUpToTheZeroSensor)
{
    Start(0x210);
    const uint64_t t0 = clock.NowMs();
    ASSERT_EQ(ke.Core().Machine().capping.CMH_CarMoveTo(kZero, nullptr), 1);
    // The counter was preset 100 mm beyond the 60 mm travel, the run was the whole travel upwards, and the zero
    // sensor put the counter back to 0x8000.
    const std::vector<uint32_t> presets = Commands(0x0D);
    ASSERT_FALSE(presets.empty());
    EXPECT_EQ(presets.front() & 0x7FFFFF, uint32_t(kZero + 1600));
    const std::vector<SimAxisRunRecord> runs = RunsOf(3);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].run.direction); // up
    EXPECT_EQ(runs[0].run.pulses, 600u);
    EXPECT_LE(machine->HeightPosition(0), kTop);
    EXPECT_NEAR(double(machine->HeightCounter(0)), double(kZero), 30.0);
    EXPECT_GT(clock.NowMs() - t0, 2000u); // 470 counts at 200 counts a second
    // On the way out the detector is off, the drive stopped and the zero reset off.
    EXPECT_FALSE(machine->DetectorOut());
    const std::vector<uint32_t> controls = Commands(0x0B);
    ASSERT_FALSE(controls.empty());
    EXPECT_EQ(controls.back() & 4, 0u) << "the last control word stops the drive";
    const std::vector<uint32_t> options = Commands(0x01);
    ASSERT_GE(options.size(), 2u);
    EXPECT_NE(options[options.size() - 2] & 2, 0u) << "zero reset on for the run";
    EXPECT_EQ(options.back() & 2, 0u) << "and off after it";
}

TEST_F(CappingSim, HeightMovesOnTheWire)
{
    Start(0x210);
    // Under 0.1 mm: nothing is sent.
    const int here = int(machine->HeightCounter(0));
    ClearLogs();
    EXPECT_EQ(ke.Core().Machine().capping.CMH_CarMoveTo(here, nullptr), 1);
    EXPECT_EQ(ke.Capping().CMH_CarMoveTo(0.05f, nullptr), 1);
    EXPECT_TRUE(Commands(0x0B).empty());
    EXPECT_TRUE(Commands(0x07).empty());
    EXPECT_TRUE(RunsOf(3).empty());

    // A move down to a count ends there, the detector out while it runs and off after it.
    EXPECT_EQ(ke.Core().Machine().capping.CMH_CarMoveTo(here + 10, nullptr), 1);
    EXPECT_NEAR(double(machine->HeightCounter(0)), double(here + 10), 3.0);
    EXPECT_FALSE(machine->DetectorOut());
    const std::vector<uint32_t> detector = Commands(0x07);
    ASSERT_EQ(detector.size(), 2u);
    EXPECT_NE(detector[0] & 0x101, 0u);
    EXPECT_EQ(detector[1] & 0x101, 0u);

    // A drive that never moves gives up after 98 s and stops. Each poll of the height state also lets 10 ms pass,
    // so that the 98 s go by in thousands of polls rather than hundreds of thousands of transfers; the give-up
    // still falls within the half second the check allows.
    machine->SetStalled(3, true);
    HookPolls([this] { clock.Advance(10); });
    const uint64_t t0 = clock.NowMs();
    EXPECT_EQ(ke.Core().Machine().capping.CMH_CarMoveTo(here - 100, nullptr), 0);
    const uint64_t took = clock.NowMs() - t0;
    EXPECT_GE(took, 98000u);
    EXPECT_LT(took, 98500u);
    EXPECT_EQ(Commands(0x0B).back() & 4, 0u);
}

TEST_F(CappingSim, RelativeMovesAndTheTopStop)
{
    Start(0x210);
    // Without the wait a started move still reports 0.
    EXPECT_EQ(ke.Core().Machine().capping.CMH_CarMove(-2.0f, 0, nullptr), 0);
    ASSERT_EQ(RunsOf(3).size(), 1u);
    EXPECT_EQ(RunsOf(3)[0].run.pulses, 20u);
    clock.Advance(1000);
    EXPECT_NEAR(machine->HeightPosition(0), 690, 1);
    // Waited for, up by 3 mm.
    EXPECT_EQ(ke.Core().Machine().capping.CMH_CarMove(3.0f, 1, nullptr), 1);
    EXPECT_NEAR(machine->HeightPosition(0), 660, 1);
    // A drive that never moves: the wait gives up after 98 s and stops it. Each poll also lets 10 ms pass, so the
    // give-up falls within the half second the check allows.
    machine->SetStalled(3, true);
    HookPolls([this] { clock.Advance(10); });
    const uint64_t t0 = clock.NowMs();
    EXPECT_EQ(ke.Core().Machine().capping.CMH_CarMove(3.0f, 1, nullptr), 0);
    const uint64_t took = clock.NowMs() - t0;
    EXPECT_GE(took, 98000u);
    EXPECT_LT(took, 98500u);
    EXPECT_EQ(Commands(0x0B).back() & 4, 0u);

    // A machine whose top sensor never reads: the carriage runs up against its top stop, where the count stands
    // still, and the counter is set to zero there.
    SimMachineConfig config = World();
    config.heightTopSensor = -1e9;
    config.heightStart = 400; // the travel reaches the stop
    Restart(config);
    Start(0x210);
    EXPECT_EQ(ke.Core().Machine().capping.CMH_CarMoveToZeroNoLmt(nullptr), 1);
    EXPECT_EQ(machine->HeightPosition(0), 0);
    EXPECT_EQ(machine->HeightCounter(0), kZero);
}

TEST_F(CappingSim, CappingCycle)
{
    for (const bool flashFollows : {true, false}) {
        SCOPED_TRACE(flashFollows ? "the idle flash follows the capped state" : "the idle flash left alone");
        SimMachineConfig config = World();
        config.xStart = double(kXHome);
        Restart(config);
        Start(0x210);
        if (flashFollows) context.Param().dwPrintOptions |= 0x2000000;
        ke.MachineState().homed = 1;
        // The heads low enough that the carriage may not travel.
        ASSERT_EQ(ke.Core().Machine().capping.CMH_CarMoveTo(CountAt(690), nullptr), 1);
        ASSERT_EQ(ke.Capping().CheckCapingHeightIsSecurity(), 0);
        machine->Update();
        const size_t runsBefore = machine->Runs().size();
        const size_t flashesBefore = machine->FlashChanges().size();

        ASSERT_EQ(ke.Capping().DoPrintHeadCaping(1, nullptr), 1);
        EXPECT_EQ(ke.Capping().GetCappingState(), 1);
        EXPECT_TRUE(machine->Capped());
        EXPECT_NEAR(machine->Position(0), kCapX, 72);
        EXPECT_NEAR(double(machine->HeightCounter(0)), double(kZero + 490), 3.0);
        // The heads went up to zero (the whole travel upwards) before the carriage moved and came down only after
        // it stood at the station.
        std::vector<SimAxisRunRecord> runs = machine->Runs();
        runs.erase(runs.begin(), runs.begin() + long(runsBefore));
        ASSERT_GE(runs.size(), 3u);
        EXPECT_EQ(runs.front().axis, 3);
        EXPECT_FALSE(runs.front().run.direction);
        EXPECT_EQ(runs.front().run.pulses, 600u);
        EXPECT_EQ(runs.back().axis, 3);
        EXPECT_TRUE(runs.back().run.direction);
        for (size_t i = 1; i + 1 < runs.size(); ++i)
            EXPECT_EQ(runs[i].axis, 0) << "run " << i;
        std::vector<SimFlashChange> flashes = machine->FlashChanges();
        if (flashFollows) {
            ASSERT_GT(flashes.size(), flashesBefore);
            EXPECT_TRUE(flashes.back().on) << "the idle flash runs while capped";
        } else {
            EXPECT_EQ(flashes.size(), flashesBefore);
        }

        ASSERT_EQ(ke.Capping().DoPrintHeadCaping(0, nullptr), 1);
        EXPECT_EQ(ke.Capping().GetCappingState(), 0);
        EXPECT_FALSE(machine->Capped());
        EXPECT_NEAR(double(machine->HeightCounter(0)), double(kZero + 470), 3.0) << "back at the print height";
        flashes = machine->FlashChanges();
        if (flashFollows) {
            EXPECT_FALSE(flashes.back().on);
        } else {
            EXPECT_EQ(flashes.size(), flashesBefore);
        }
    }
}

TEST_F(CappingSim, CappingRefusedOrSkipped)
{
    struct Case
    {
        const char* name;
        uint32_t options;
        int homed;
        int cap;
        int result;
    } cases[] = {
        {"not homed", 0x210, 0, 1, -1},
        {"no capping by height", 0x010, 1, 1, 1},
        {"no capping by height, uncap", 0x010, 1, 0, 1},
    };
    Start(0x210);
    for (const Case& c : cases) {
        context.Param().dwConfigOptions = c.options;
        ke.MachineState().homed = c.homed;
        ClearLogs();
        const size_t runs = machine->Runs().size();
        EXPECT_EQ(ke.Capping().DoPrintHeadCaping(c.cap, nullptr), c.result) << c.name;
        EXPECT_EQ(machine->Runs().size(), runs) << c.name;
        EXPECT_TRUE(Executed(0).empty()) << c.name;
        EXPECT_EQ(ke.Capping().GetCappingState(), 0) << c.name;
    }
}

// An abort during each move of the capping: never taken as done, the heads never marked capped.
TEST_F(CappingSim, AbortDuringCapping)
{
    struct Case
    {
        const char* name;
        double startHeight; // physical
        std::function<bool(CSimMachine&)> when;
        bool carriageMoves;
    } cases[] = {
        {"lift", 690, [](CSimMachine& m) { return m.HeightPosition(0) < 600; }, false},
        {"sideways", 670, [](CSimMachine& m) { return m.Running(0); }, true},
        {"descent", 300, [](CSimMachine& m) { return m.HeightPosition(0) > 400; }, true},
    };
    SimMachineConfig config = World();
    config.xStart = double(kXHome);
    Restart(config);
    Start(0x210);
    ke.MachineState().homed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The carriage home, the heads where the case starts.
        context.SetDeviceApi(GetBrindleApi());
        ASSERT_EQ(ke.Capping().CMH_CarVHBackZero(nullptr, 0), 1);
        ASSERT_EQ(ke.Core().Machine().capping.CheckCarriagePosition(int(kXHome), 0, 0), 1);
        ASSERT_EQ(ke.Core().Machine().capping.CMH_CarMoveTo(CountAt(c.startHeight), nullptr), 1);
        int abort = 0;
        HookPolls([&] {
            if (c.when(*machine)) abort = 1;
        });
        const size_t runs = machine->Runs().size();
        EXPECT_EQ(ke.Capping().DoPrintHeadCaping(1, &abort), -2);
        EXPECT_EQ(abort, 1);
        EXPECT_EQ(ke.Capping().GetCappingState(), 0);
        EXPECT_FALSE(machine->Capped());
        EXPECT_FALSE(machine->Running(0));
        bool moved = false;
        const std::vector<SimAxisRunRecord> all = machine->Runs();
        for (size_t i = runs; i < all.size(); ++i)
            moved = moved || all[i].axis == 0;
        EXPECT_EQ(moved, c.carriageMoves);
    }
}

TEST_F(CappingSim, AbortedLiftOrDescentIsNotReported)
{
    Start(0x210);
    ke.MachineState().capped = 1;
    int abort = 0;
    HookPolls([&] {
        if (machine->HeightPosition(0) < 600) abort = 1;
    });
    EXPECT_EQ(ke.Capping().CMH_CarVHBackZero(&abort, 0), 0);
    EXPECT_EQ(ke.Capping().GetCappingState(), 1) << "the heads were not lifted";
    // CMH_CarMoveTo itself reports the aborted move as ended.
    abort = 0;
    EXPECT_EQ(ke.Core().Machine().capping.CMH_CarMoveTo(kZero, &abort), 1);
    EXPECT_EQ(abort, 1);
    EXPECT_GT(machine->HeightPosition(0), kTop);

    abort = 0;
    HookPolls([&] {
        if (machine->HeightPosition(0) > 450) abort = 1;
    });
    EXPECT_EQ(ke.Capping().CMH_CarVHMovDest(&abort, 0), 0);
    EXPECT_EQ(ke.Capping().GetCappingState(), 1);
}

TEST_F(CappingSim, HeightDetection)
{
    struct Case
    {
        const char* name;
        int mode;
        std::function<void(SimMachineConfig&)> machine;
        bool aborted;
        int result;
    } cases[] = {
        {"finds the media", 0, nullptr, false, 0},
        {"no top sensor", 1, [](SimMachineConfig& c) { c.heightTopSensor = -1e9; }, false, -1},
        {"nothing under the detector", 0, [](SimMachineConfig& c) { c.heightTable = 1e12; }, false, -4},
        {"aborted", 0, nullptr, true, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachineConfig config = World();
        config.xStart = 79300000; // over the media
        if (c.machine) c.machine(config);
        Restart(config);
        Start(0x210, 2);
        int abort = c.aborted ? 1 : 0;
        const int trigger = context.Info().nHeightTrigger;
        EXPECT_EQ(ke.Capping().CMH_AutoDetected(&abort, c.mode), c.result);
        EXPECT_FALSE(machine->DetectorOut());
        machine->Update();
        if (c.result == 0) {
            // The detector's tip (3 mm below the heads) met the media's surface (physical 690) at 660.
            EXPECT_GE(context.Info().nHeightTrigger, CountAt(660));
            EXPECT_LE(context.Info().nHeightTrigger, CountAt(660) + 30);
        } else {
            EXPECT_EQ(context.Info().nHeightTrigger, trigger);
        }
    }
}

// Carriages that travel as commanded or not, and the correcting loop's answer.
TEST_F(CappingSim, CarriagePositionCorrects)
{
    struct Case
    {
        const char* name;
        double ratio;
        double stopShort;
        std::vector<double> runRatios;
        int result;
    } cases[] = {
        {"travels as commanded", 1.0, 0, {}, 1},
        {"travels half", 0.5, 0, {}, 1},
        {"travels a twentieth", 0.05, 0, {}, 0},
        {"stops short every time", 1.0, 2000, {}, 0},
        {"in tolerance at the sixth move", 1.0, 0, {0.5, 1, 0.5, 1, 0.5, 0.5}, 1},
        {"in tolerance only at the seventh move", 1.0, 0, {0.5, 1, 0.5, 1, 0.5, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachineConfig config = World();
        config.xCountsPerPulse = c.ratio;
        config.xStopShort = c.stopShort;
        config.xRunRatios = c.runRatios;
        Restart(config);
        Start(0);
        const int target = 79970000;
        EXPECT_EQ(ke.Core().Machine().capping.CheckCarriagePosition(target, 0, 0), c.result);
        const bool within = std::abs(machine->PrintEncoder() - target) <= 180;
        EXPECT_EQ(within, c.result == 1);
    }
}

// A sideways move the heads are not clear for trips the monitor: the crash input set, every axis stopped at once.
TEST_F(CappingSim, MonitorTripsOnACrash)
{
    struct Case
    {
        const char* name;
        double x;      // physical start
        double height; // physical
        int direction;
        const char* what;
    } cases[] = {
        {"capped", kCapX, 690, 1, "carriage moved while capped"},
        // Between the media's surface (690) and the table's (700): clear of the table, not of the media.
        {"onto the media", 79600000 + 500, 695, 0, "carriage moved with the heads below the surface"},
        {"below the table", 79800000, 705, 1, "carriage moved with the heads below the surface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachineConfig config = World();
        config.xStart = c.x;
        config.heightStart = c.height;
        Restart(config);
        Start(0x210);
        ASSERT_TRUE(machine->Crashes().empty());
        context.Dev().MOV_MoveX(c.direction, 0, 100000, 0);
        // The board is looked at every 10 ms, as a driver's polls would.
        for (int i = 0; i < 200 && machine->Crashes().empty(); ++i)
            clock.Advance(10);
        const std::vector<SimCrash> crashes = machine->Crashes();
        ASSERT_EQ(crashes.size(), 1u);
        EXPECT_EQ(crashes[0].what, c.what);
        EXPECT_FALSE(machine->Running(0));
        EXPECT_EQ(context.Dev().MOV_GetCrashStopState(), 1);
        EXPECT_LT(std::abs(machine->Position(0) - c.x), 1000) << "stopped at once";
        machine->ClearCrashes();
    }
}

// Heads at the print height clear the media: the carriage travels over them freely.
TEST_F(CappingSim, MonitorQuietAtThePrintHeight)
{
    SimMachineConfig config = World();
    config.xStart = 79600000 + 500;
    Restart(config);
    Start(0x210);
    ASSERT_EQ(context.Dev().MOV_MoveX(0, 0, 5000, 1), 1);
    EXPECT_LT(machine->Position(0), 79600000);
    EXPECT_TRUE(machine->Crashes().empty());
}

// Polls that read the board without waiting move the virtual clock by the transfers' cost.
TEST_F(CappingSim, TransfersCostTime)
{
    for (const uint32_t us : {0u, 100u, 250u}) {
        scenario.transferCostUs = us;
        Restart(World());
        Start(0);
        const uint64_t t0 = clock.NowMs();
        for (int i = 0; i < 1000; ++i)
            (void)context.Dev().MCA_GetCarVmLmtState();
        const uint64_t took = clock.NowMs() - t0;
        // At least one transfer a read.
        EXPECT_GE(took, uint64_t(us)) << us << " us";
        if (us == 0) {
            EXPECT_EQ(took, 0u);
        }
    }
}

// The two feed motors: a disabled output stands, the synchronisation offset is how far the first is ahead.
TEST_F(CappingSim, FeedMotorsOutputsAndOffset)
{
    Start(0);
    context.Param().fPassStepFactor = 1;
    ke.Core().Machine().motion.UpdateMovConfig();
    const BrindleApi& dev = context.Dev();
    const int32_t before = int32_t(dev.MOV_QuerySyncOffset());
    auto offset = [&] { return double(int32_t(dev.MOV_QuerySyncOffset()) - before); };
    ASSERT_EQ(dev.MOV_EnableYOutput(1, 0), 1);
    ASSERT_EQ(dev.MOV_MoveY(0, 0, 2000, 1, 0), 1);
    const double first = machine->Position(1);
    EXPECT_NEAR(std::abs(first), 2000, 1);
    EXPECT_EQ(machine->Position(2), 0);
    EXPECT_EQ(offset(), first);
    ASSERT_EQ(dev.MOV_EnableYOutput(1, 1), 1);
    ASSERT_EQ(dev.MOV_MoveY(0, 0, 1000, 1, 0), 1);
    EXPECT_NEAR(std::abs(machine->Position(1)), 3000, 1);
    EXPECT_NEAR(std::abs(machine->Position(2)), 1000, 1);
    EXPECT_EQ(offset(), first) << "moving together keeps the offset";
}

// The lifter capping and the descent onto the cleaning station's sensor, through the machine's capping and homing.
// The device layer's cap lifter refuses every move: a lifter that is not up ends both variants at once.
TEST_F(CappingSim, CapLifterRefused)
{
    Start(0x210);
    CKeObj lifter{context};
    EXPECT_EQ(lifter.Machine().capping.DoGHCapping(1, nullptr), -1);
    EXPECT_EQ(lifter.Machine().capping.DoSSPhCapping(1, nullptr), -1);
    EXPECT_EQ(lifter.Capping().GetCappingState(), 0);
    EXPECT_TRUE(RunsOf(0).empty());
}

TEST_F(CappingSim, DescentOntoTheStationSensor)
{
    struct Case
    {
        const char* name;
        double stationHeight; // physical; the heads start at 670
        bool stalled;
        int result;
    } cases[] = {
        {"lands and lifts off", 680, false, 0},
        {"no station under the heads", 1e12, false, -3},
        {"a drive that never moves", 680, true, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachineConfig config = World();
        config.stationWindow = {config.xStart - 100, config.xStart + 100};
        config.stationHeight = c.stationHeight;
        Restart(config);
        Start(0x210);
        machine->SetStalled(3, c.stalled);
        CKeObj station{context};
        int abort = 0;
        EXPECT_EQ(station.Machine().homing.CarriageMovToCleanPos(&abort), c.result);
        machine->Update();
        if (c.result == 0) {
            // Just off the sensor again.
            EXPECT_LT(machine->HeightPosition(0), c.stationHeight);
            EXPECT_GT(machine->HeightPosition(0), c.stationHeight - 5);
        }
        machine->SetStalled(3, false);
    }
}

} // namespace
