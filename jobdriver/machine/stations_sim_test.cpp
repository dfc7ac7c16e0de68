// The cleaning station's axes on the simulated printer: the axes driven through the carriage's pulse generator,
// their homing, and the cleanings that run them, on a machine of the test's own.
#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/testing/machine_sim_fixture.h"
#include "sim/sheet.h"

#include <algorithm>
#include <set>
#include <thread>

namespace {

constexpr int kWiper = 1, kCap = 2, kShade = 3, kLifter = 4;
constexpr int kPulsesPerSecond = 1000;

// Purge-output switches with the carriage's counter at each.
struct PurgeSwitch
{
    uint32_t outputs;
    int x;
};
std::vector<PurgeSwitch> g_purges;

int RecordPurgeOutputs(uint32_t value)
{
    g_purges.push_back({value, int(GetBrindleApi().MOV_GetXPosition())});
    return GetBrindleApi().SYS_SetCarRevOutput(value);
}

class StationSim : public MachineSim
{
  public:
    StationSim() { machineConfig.stationAxes = true; }

    void SetUp() override
    {
        MachineSim::SetUp();
        tag_PRINT_PARAM& p = P();
        // Every station axis at 10 pulses a millimetre and 100 mm/s: 1,000 pulses a second.
        p.fWiperPulsesPerMm = p.fCapPulsesPerMm = p.fScraperPulsesPerMm = 10;
        p.fWiperSpeed = p.fCapSpeed = p.fScraperSpeed = 100;
        p.nUvShadeSpeed = kPulsesPerSecond;
        p.nUvShadeTravel = 500;
        for (int& d : p.nStationDivider)
            d = 4000;
        g_purges.clear();
    }

    // Runs of station axis k.
    std::vector<SimAxisRunRecord> StationRuns(int k)
    {
        std::vector<SimAxisRunRecord> out;
        for (const SimAxisRunRecord& r : machine->Runs())
            if (r.axis == 4 + k) out.push_back(r);
        return out;
    }
};

// Each station axis runs while its output selects it, the carriage standing; the axis's home sensor reads on the
// input the device layer reads for it. Without station axes the same call moves the carriage.
TEST_F(StationSim, AStationMoveDrivesTheSelectedAxisAndTheCarriageStands)
{
    struct Case
    {
        int axis, direction;
        double start, end; // pulses; the moves run 300 pulses
        bool homeAtEnd;
        int (*homeInput)();
    };
    const Case cases[] = {
        {kWiper, 1, 250, -50, true, [] { return GetBrindleApi().SYS_GetCleanerState(); }},
        {kWiper, 0, 0, 300, false, [] { return GetBrindleApi().SYS_GetCleanerState(); }},
        {kCap, 0, -250, 50, true, [] { return GetBrindleApi().SYS_GetCapState(); }},
        {kShade, 1, 50, -250, false, nullptr},
        {kLifter, 1, 0, 300, false, nullptr},
        {kLifter, 0, 400, 100, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        for (int k = 1; k <= 4; ++k)
            machine->SetStationPosition(k, k == c.axis ? c.start : (k == kWiper || k == kLifter ? 400 : -400));
        const size_t before = StationRuns(c.axis).size();
        ASSERT_EQ(GetBrindleApi().MOV_MoveSpcAxis(c.axis, c.direction, kPulsesPerSecond, 300, 1, 4000), 1);
        EXPECT_EQ(machine->StationPosition(c.axis), c.end);
        EXPECT_EQ(machine->StationHome(c.axis), c.homeAtEnd);
        if (c.homeInput) {
            EXPECT_EQ(c.homeInput() != 0, c.homeAtEnd);
        }
        EXPECT_EQ(machine->Position(0), double(kXHome)) << "the carriage stood";
        const std::vector<SimAxisRunRecord> runs = StationRuns(c.axis);
        ASSERT_EQ(runs.size(), before + 1);
        EXPECT_EQ(runs.back().run.pulses, 300u);
        for (int k = 1; k <= 4; ++k)
            if (k != c.axis) {
                EXPECT_EQ(machine->StationPosition(k), k == kWiper || k == kLifter ? 400 : -400) << k;
            }
    }

    // Released, the generator drives the carriage again and the axes stand.
    local->stations.ReleaseStationAxes();
    ASSERT_EQ(GetBrindleApi().MOV_MoveX(0, 0, 1000, 1), 1);
    EXPECT_EQ(machine->Position(0), double(kXHome) - 1000);
    EXPECT_EQ(machine->StationPosition(kLifter), 100);
}

class NoStationSim : public StationSim
{
  public:
    NoStationSim() { machineConfig.stationAxes = false; }
};

TEST_F(NoStationSim, WithoutStationAxesTheCarriageTakesTheRun)
{
    ASSERT_EQ(GetBrindleApi().MOV_MoveSpcAxis(kWiper, 1, kPulsesPerSecond, 300, 1, 4000), 1);
    EXPECT_EQ(machine->Position(0), double(kXHome) - 300);
    EXPECT_EQ(machine->StationPosition(kWiper), 0);
    EXPECT_TRUE(StationRuns(kWiper).empty());
}

// A stalled axis stands while its run counts out: the run ends short and the generator is free again.
TEST_F(StationSim, AStalledAxisStandsWhileItsRunCountsOut)
{
    machine->SetStationPosition(kCap, -400);
    machine->SetStationStalled(kCap, true);
    ASSERT_EQ(GetBrindleApi().MOV_MoveSpcAxis(kCap, 0, kPulsesPerSecond, 300, 1, 4000), 1);
    EXPECT_EQ(machine->StationPosition(kCap), -400);
    EXPECT_FALSE(GetBrindleApi().MOV_XIsMoving(nullptr));
    machine->SetStationStalled(kCap, false);
    ASSERT_EQ(GetBrindleApi().MOV_MoveSpcAxis(kCap, 0, kPulsesPerSecond, 300, 1, 4000), 1);
    EXPECT_EQ(machine->StationPosition(kCap), -100);
}

TEST_F(StationSim, HomingBringsEveryAxisHomeAndGivesTheCarriageBack)
{
    machine->SetStationPosition(kWiper, 600);
    machine->SetStationPosition(kCap, -900);
    EXPECT_EQ(local->stations.CleanMecBackZero(nullptr, 1), 1);
    EXPECT_TRUE(machine->StationHome(kWiper));
    EXPECT_TRUE(machine->StationHome(kCap));
    EXPECT_EQ(StationRuns(kWiper).size(), 1u);
    EXPECT_EQ(StationRuns(kCap).size(), 1u);
    // The lifter's and the shade's sensors read home through the device layer whatever the axes do: the lifter's
    // run (needed with the wiper away) stops at once, and the shade is never run.
    EXPECT_EQ(StationRuns(kLifter).size(), 1u);
    EXPECT_TRUE(StationRuns(kShade).empty());
    ASSERT_EQ(GetBrindleApi().MOV_MoveX(0, 0, 1000, 1), 1);
    EXPECT_EQ(machine->Position(0), double(kXHome) - 1000);
}

// A move that stops short is issued again three times; the fourth stop fails the homing.
TEST_F(StationSim, AStalledAxisIsReissuedThreeTimesThenTheHomingFails)
{
    machine->SetStationPosition(kWiper, 600);
    machine->SetStationPosition(kCap, -900);
    machine->SetStationStalled(kCap, true);
    EXPECT_EQ(local->stations.CleanMecBackZero(nullptr, 0), -2);
    EXPECT_EQ(StationRuns(kCap).size(), 4u);
    EXPECT_TRUE(StationRuns(kWiper).empty()) << "the wiper comes after the cap";
    EXPECT_EQ(local->stations.CleanHead_JapanRicoh(nullptr, 0xF), -2);
}

TEST_F(StationSim, TheAbortFlagStopsTheHoming)
{
    machine->SetStationPosition(kWiper, 600);
    machine->SetStationPosition(kCap, -900);
    int abort = 1;
    EXPECT_EQ(local->stations.CleanMecBackZero(&abort, 0), 0);
    EXPECT_FALSE(GetBrindleApi().MOV_XIsMoving(nullptr));
    EXPECT_FALSE(machine->StationHome(kCap));
}

TEST_F(StationSim, TheHeadListIsSortedByBoardOffsetFromTheSmallest)
{
    tag_PRINT_PARAM& p = P();
    const int offsets[4] = {1000, 400, 100, 1600}; // channels 0, 4, 64, 72
    const uint32_t channels[4] = {0, 4, 64, 72};
    for (int c = 0; c < 4; ++c)
        p.nCalib0[0][channels[c]][0] = offsets[c];
    // The board's offset is its first channel's: channel 1's own entry is not read.
    p.nCalib0[0][1][0] = -5000;
    int smallest = 0;
    const auto heads = local->stations.StationHeadList(0xB, false, false, nullptr, &smallest);
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(smallest, 400);
    EXPECT_EQ(heads[0].group, 1);
    EXPECT_EQ(heads[0].offset, 0);
    EXPECT_EQ(heads[1].group, 0);
    EXPECT_EQ(heads[1].offset, 600);
    EXPECT_EQ(heads[2].group, 3);
    EXPECT_EQ(heads[2].offset, 1200);
}

class JapanRicohSim : public StationSim
{
  public:
    void SetUp() override
    {
        StationSim::SetUp();
        tag_PRINT_PARAM& p = P();
        p.nDataLineOffset = 0;
        p.fCalibDpi = kXDpi;
        // Boards 0, 1, 16 and 18 at 1000, 0, 100 and 1600 counts; a head span of 10 mm (283 counts).
        const int offsets[4] = {1000, 0, 100, 1600};
        const uint32_t channels[4] = {0, 4, 64, 72};
        for (int c = 0; c < 4; ++c)
            for (int ch = 0; ch < 2; ++ch)
                p.nCalib0[0][channels[c] + uint32_t(ch)][0] = offsets[c];
        p.fHeadSpanMm = 10;
        p.dwCleanOptions = 0x4;
        p.nPurgeTime = 300;
        p.fPurgeSettleS = 0.2f;
        p.fWipeStrokeMm = 5;
        p.nWipeCount = 2;
        p.fPrintGapMm = 2;
        p.fPurgeLiftMm = 3;
        p.fWipeDepthMm = 1;
        p.fPurgeNearMm = 100;
        p.fColourBarWidthMm = 10; // the purge pattern's length
        p.fHighFlashHz = 0;
        p.nGreyFireHz = 20000;
        TheAdjPatternGen().SetParam(&p);
        TheAdjPatternGen().Init(p.fCalibDpi, nullptr, folder.c_str());
        sheet = std::make_shared<CSimSheet>(SimSheetGeometryFromParam(p, 1, 1));
        machine->AttachSheet(sheet);
        machine->SetStationPosition(kWiper, 300);
        machine->SetStationPosition(kCap, -300);
        recorder.Api().SYS_SetCarRevOutput = RecordPurgeOutputs;
        recorder.Api().IMG_WritePDIsOver = WritePDIsOverOnceWritten;
    }

    // The purge pattern's start and the X step of its columns.
    int PatternX() const { return int(kXHome) - int(110 * kXDpi / 25.4 + 0.45); }

    std::shared_ptr<CSimSheet> sheet;
};

// Heads within one head span share a purge: boards 1 and 16 purge together at the start, board 0 and board 18
// each at their own place; then the purge pattern prints as the carriage goes home.
TEST_F(JapanRicohSim, HeadsWithinOneSpanSharePurgesAndThePatternPrintsOnTheWayHome)
{
    const int startX = int(kXHome) - int(50 * kXDpi / 25.4f + 0.45f);
    ASSERT_EQ(local->stations.CleanHead_JapanRicoh(nullptr, 0xF), 1);

    const std::vector<PurgeSwitch> expected = {
        {(0x2u | 0x4u) << 2, startX}, {0, startX},        {0x1u << 2, startX - 1000}, {0, startX - 1000},
        {0x8u << 2, startX - 1600},   {0, startX - 1600},
    };
    ASSERT_EQ(g_purges.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_purges[i].outputs, expected[i].outputs) << i;
        EXPECT_NEAR(g_purges[i].x, expected[i].x, 180) << i;
    }
    // The axes homed before and after; the wiper made its wipe run and a wipe stroke at each purge.
    EXPECT_TRUE(machine->StationHome(kWiper));
    EXPECT_TRUE(machine->StationHome(kCap));
    EXPECT_GE(StationRuns(kWiper).size(), 1u + 3u);
    EXPECT_FALSE(StationRuns(kLifter).empty());

    // The pattern was armed on bank 3 at its start and printed on the way home.
    const std::vector<SimEngineArming> armings = machine->Armings();
    ASSERT_FALSE(armings.empty());
    EXPECT_EQ(armings.back().start, PatternX());
    EXPECT_TRUE(armings.back().direction);
    EXPECT_FALSE(machine->FiredColumns().empty());
    EXPECT_EQ(machine->Position(0), double(kXHome));
}

TEST_F(JapanRicohSim, AnEmptyGroupMaskStillLiftsWipesAndPrintsThePattern)
{
    ASSERT_EQ(local->stations.CleanHead_JapanRicoh(nullptr, 0), 1);
    EXPECT_TRUE(g_purges.empty());
    EXPECT_FALSE(StationRuns(kLifter).empty());
    EXPECT_FALSE(StationRuns(kWiper).empty());
    ASSERT_FALSE(machine->Armings().empty());
    EXPECT_EQ(machine->Armings().back().start, PatternX());
    EXPECT_FALSE(machine->FiredColumns().empty());
}

// The purge pattern on the sheet: every channel prints solid columns over the asked length, each column with
// every nozzle, shifted by its own X offset.
TEST_F(JapanRicohSim, ThePurgePatternPrintsSolidColumnsForEveryChannel)
{
    ASSERT_EQ(local->stations.CleanHead_JapanRicoh(nullptr, 0), 1);
    EXPECT_TRUE(sheet->Faults().empty());
    // 50,000 counts a second over a fire rate floor of 1,000 Hz: one column every 50 counts; 10 mm at 14.4 dpi.
    const int width = int(10 * (kXDpi / 50) / 25.4);
    std::map<int, std::set<int64_t>> columns;
    std::map<std::pair<int, int64_t>, int> nozzles;
    for (const SimDot& d : sheet->Dots()) {
        columns[d.channel].insert(d.x);
        ++nozzles[{d.channel, d.x}];
    }
    const tag_PRINT_PARAM& p = P();
    std::set<int> expected;
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < 2; ++s)
            expected.insert(int(p.dwChannelMap[c][0][s]));
    std::set<int> printed;
    for (const auto& [channel, xs] : columns)
        printed.insert(channel);
    EXPECT_EQ(printed, expected);
    for (const auto& [channel, xs] : columns) {
        SCOPED_TRACE(channel);
        ASSERT_EQ(int(xs.size()), width);
        EXPECT_EQ(*xs.rbegin() - *xs.begin(), int64_t(50) * (width - 1));
        for (int64_t x : xs)
            EXPECT_EQ((nozzles[{channel, x}]), int(p.nDataLines));
    }
}

// The roll clip and the scraper's sensor are stubs of the device layer: a roll-clip move is refused, so the
// roll-clip sequences end as a refused move ends.
TEST_F(StationSim, TheRollClipSequencesEndAsARefusedRollClipMoveEnds)
{
    EXPECT_EQ(local->stations.CleanRollClipRun(2, nullptr), 0);
    EXPECT_EQ(local->stations.CleanRollClipBackZero(nullptr), 0);
    EXPECT_EQ(local->stations.CleanHead_VeskaSc2(nullptr, 0xF), -1);
    // The wiper away from home: the roll clip cannot bring it back.
    machine->SetStationPosition(kWiper, 300);
    EXPECT_EQ(local->stations.CleanHead_VeskaSc(nullptr), -2);
}

} // namespace

namespace {

// A print gap above 8 mm moves 8 mm of the lifter's travel from the first raise to the purge lift.
TEST_F(JapanRicohSim, AGapAbove8MmShiftsLifterTravelToThePurgeLift)
{
    struct Case
    {
        float gapMm;
        uint32_t raise, purgeLift; // pulses, 10 a millimetre
    };
    const Case cases[] = {{2, 20, 30}, {8, 80, 30}, {12, 40, 110}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gapMm);
        P().fPrintGapMm = c.gapMm;
        P().fWipeDepthMm = 2; // wipe height: (2 + 0 - 1) mm
        machine->SetStationPosition(kWiper, 300);
        const size_t before = StationRuns(kLifter).size();
        ASSERT_EQ(local->stations.CleanHead_JapanRicoh(nullptr, 0x2), 1);
        const std::vector<SimAxisRunRecord> runs = StationRuns(kLifter);
        // Homing (the wiper away), the wipe height, the raise, the purge lift and its way down.
        ASSERT_GE(runs.size(), before + 5);
        EXPECT_EQ(runs[before + 1].run.pulses, 10u);
        EXPECT_EQ(runs[before + 2].run.pulses, c.raise);
        EXPECT_EQ(runs[before + 3].run.pulses, c.purgeLift);
        EXPECT_EQ(runs[before + 4].run.pulses, c.purgeLift);
        EXPECT_NE(runs[before + 2].run.direction, runs[before + 4].run.direction) << "up, then down";
    }
}

} // namespace

namespace {

int g_abortFlag = 0;

// Opens the purge outputs and raises the abort flag, as an operator's stop during the purge would.
int PurgeThenAbort(uint32_t value)
{
    if (value != 0) g_abortFlag = 1;
    return RecordPurgeOutputs(value);
}

// A stop during a purge: the purge outputs, the pump and the wiper go off, nothing more is purged and no pattern
// is printed.
TEST_F(JapanRicohSim, AStopDuringAPurgeLeavesOutputsPumpAndWiperOff)
{
    g_abortFlag = 0;
    recorder.Api().SYS_SetCarRevOutput = PurgeThenAbort;
    recorder.Clear();
    const size_t armings = machine->Armings().size();
    EXPECT_EQ(local->stations.CleanHead_JapanRicoh(&g_abortFlag, 0xF), 0);
    ASSERT_EQ(g_purges.size(), 2u);
    EXPECT_NE(g_purges[0].outputs, 0u);
    EXPECT_EQ(g_purges[1].outputs, 0u);
    // The wiper on for the wipe and off after it; the pump on for the one purge, off at its end and again as the
    // wipe ends.
    const std::vector<std::string> names = recorder.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "SYS_SetCleaner"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "SYS_SetPumpInk"), 3);
    EXPECT_EQ(machine->Armings().size(), armings);
}

} // namespace

namespace {

// The roll-clip station's machine has no station axes.
class RollClipSim : public JapanRicohSim
{
  public:
    RollClipSim() { machineConfig.stationAxes = false; }
};

// With the roll clip's scraper reading home, the roll-clip station purges at the capping position through the
// purge outputs of the colour codes asked for, and ends where the refused roll-clip wipe ends it.
TEST_F(RollClipSim, TheRollClipStationPurgesTheColourCodesAskedFor)
{
    tag_PRINT_PARAM& p = P();
    p.dwCleanOptions = 0x2;
    p.nCapXOffset = 3000;
    for (int c = 0; c < 4; ++c) {
        p.InkChannel[c] = uint8_t(3 - c); // colour c has code 3 - c
        p.PurgeBit[c] = uint8_t(4 + c);   // code k opens output 4 + k
    }
    board->SetRegister(1, board->Register(1) | 1u << 11);           // the scraper reads home
    EXPECT_EQ(local->stations.CleanHead_VeskaSc2(nullptr, 0x5), 0); // codes 0 and 2: colours 3 and 1
    ASSERT_EQ(g_purges.size(), 2u);
    EXPECT_EQ(g_purges[0].outputs, (1u << 4) | (1u << 6));
    EXPECT_NEAR(g_purges[0].x, int(kXHome) - 3000, 180);
    EXPECT_EQ(g_purges[1].outputs, 0u);
}

} // namespace
