// A tile through the simulated tile-conveyor line, polled as a host would on the virtual clock. The line runs on
// a machine of the test's own: the board brought up by the fixture, then a parameter block, printer information
// and module state that are not the process's, and what the line reads of the driver set in its peers.
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "jobdriver/testing/machine_sim_fixture.h"
#include "sim/tile_line.h"

#include <gmock/gmock.h>

#include <optional>

using ::testing::ElementsAreArray;

namespace {

constexpr uint32_t kXFixtureBit = 1u << 12;
constexpr uint32_t kYFixtureBit = 1u << 13; // cleared while the Y fixture clamps
constexpr uint64_t kPollMs = 10;

struct Poll
{
    uint64_t timeMs;
    int stage;
    int result;
    int64_t y; // the Y counter after the poll
    bool entry;
    bool position;
};

// One fixture's changes in the output timeline: time and the new state (true: clamping).
struct FixtureChange
{
    uint64_t timeMs;
    bool clamping;
};

std::vector<FixtureChange> Changes(const std::vector<SimOutputChange>& outputs, uint32_t bit, bool clampWhenSet,
                                   uint64_t fromMs)
{
    std::vector<FixtureChange> out;
    std::optional<bool> last;
    for (const SimOutputChange& c : outputs) {
        const bool clamping = ((c.value & bit) != 0) == clampWhenSet;
        if (last && *last != clamping && c.timeMs >= fromMs) out.push_back({c.timeMs, clamping});
        last = clamping;
    }
    return out;
}

struct TileRun
{
    uint32_t cycles;
    // The stages the host sees between polls. With clamping cycles the release is due in the poll that sets
    // stage 4, so only 5 shows.
    std::vector<int> stages;
};

class TileLineSim : public LocalMachine<KestrinSim>
{
  public:
    // The board up; the local block a copy of the process's, with the conveyor running towards growing counts in
    // the direction the transfer starts it (0) and the Y scale of the speed index it runs at.
    void SetUp() override
    {
        KestrinSim::SetUp();
        ASSERT_EQ(Initialise(), 0);
        BuildLocalMachine(false);
        param->dwMotionFlags |= 2;
        param->fPassStepFactor = 1.0f;
        peers.tileDriver.lineState = 1;
        local->motion.UpdateMovConfig();
    }
};

class TileLineCycles : public TileLineSim, public ::testing::WithParamInterface<TileRun>
{
  public:
    // The test compares the positions and times the transfer read with its own reads of the same poll: no
    // transfer cost may move the clock between the two.
    TileLineCycles() { scenario.transferCostUs = 0; }
};

} // namespace

TEST_P(TileLineCycles, CarriesATileThroughClampCyclesAndRelease)
{
    tag_PRINT_PARAM& p = *param;
    p.fYFeedScale = 100.0f; // counts a millimetre
    p.fTileReleaseMm = 20.0f;
    p.fTileClampS = 0.2f;
    p.fTileClampS2 = 0.3f;
    p.nTileClampCycles = GetParam().cycles;

    SimTileLineConfig config;
    // The tile waits at the entry sensor (10000), short of the position sensor (10500).
    config.tiles = {{10200, 3000, false}};
    CSimTileLine line(board, machine, config);
    CTileLine& tile = local->tile;
    unsigned out = 0;

    // The line switched on and off releases both fixtures (the Y fixture clamps after the board's start-up).
    const uint64_t startMs = clock.NowMs();
    peers.tileDriver.lineState = 1;
    tile.ProcVeskaTcmTileTransfer(&out, 0);
    peers.tileDriver.lineState = 0;
    EXPECT_EQ(tile.ProcVeskaTcmTileTransfer(&out, 0), 0);
    const uint32_t released = board->Register(19);
    EXPECT_EQ(released & (kXFixtureBit | kYFixtureBit), kYFixtureBit);

    peers.tileDriver.lineState = 1;
    line.SetRequest(true);
    printerInfo->nTileStage = -1;
    std::vector<Poll> polls;
    int releases = 0;
    for (int i = 0; i < 1000 && releases == 0; ++i) {
        clock.Advance(kPollMs);
        const int result = tile.ProcVeskaTcmTileTransfer(&out, 0);
        releases += result;
        polls.push_back({clock.NowMs(), printerInfo->nTileStage, result, machine->Counter(1),
                         line.Input(SimTileSensor::Entry), line.Input(SimTileSensor::Position)});
    }
    ASSERT_EQ(releases, 1);
    const Poll& last = polls.back();
    EXPECT_EQ(int64_t(out), last.y);

    // The stages the host sees between polls. With clamping cycles the release is due in the poll that sets
    // stage 4, so only 5 shows.
    std::vector<int> stages;
    for (const Poll& poll : polls)
        if (stages.empty() || stages.back() != poll.stage) stages.push_back(poll.stage);
    EXPECT_THAT(stages, ElementsAreArray(GetParam().stages));

    // The Y fixture lets go when the line goes off, clamps while the tile lies over the entry and position
    // sensors, and lets go once the tile has gone the release distance past the entry sensor.
    const std::vector<SimOutputChange> outputs = machine->Outputs();
    const std::vector<FixtureChange> y = Changes(outputs, kYFixtureBit, false, startMs);
    ASSERT_EQ(y.size(), 3u);
    EXPECT_FALSE(y[0].clamping);
    EXPECT_TRUE(y[1].clamping);
    EXPECT_FALSE(y[2].clamping);
    auto at = [&](uint64_t timeMs) {
        for (const Poll& poll : polls)
            if (poll.timeMs >= timeMs) return poll;
        return polls.back();
    };
    EXPECT_TRUE(at(y[1].timeMs).entry && at(y[1].timeMs).position);
    const auto passed = std::find_if(polls.begin(), polls.end(), [](const Poll& q) { return q.stage == 2; });
    ASSERT_NE(passed, polls.end());
    EXPECT_GT(at(y[2].timeMs).y - passed->y, 2000);
    EXPECT_EQ(y[2].timeMs, last.timeMs);

    // The X fixture clamps and lets go once a cycle: 0.2 s clamped, 0.3 s open between cycles, the first clamp
    // 0.2 s after the tile passed the entry at the earliest.
    const std::vector<FixtureChange> x = Changes(outputs, kXFixtureBit, true, startMs);
    ASSERT_EQ(x.size(), 2 * GetParam().cycles);
    for (size_t k = 0; k < x.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(x[k].clamping, k % 2 == 0);
        if (k == 0) {
            EXPECT_GE(x[k].timeMs - passed->timeMs, 200u);
            continue;
        }
        const uint64_t held = x[k].timeMs - x[k - 1].timeMs;
        const uint64_t hold = k % 2 == 1 ? 200 : 300;
        EXPECT_GE(held, hold);
        EXPECT_LT(held, hold + kPollMs + 1);
    }
    if (!x.empty()) {
        EXPECT_GE(y[2].timeMs - x.back().timeMs, 500u); // the release follows the last cycle
    }
}

INSTANTIATE_TEST_SUITE_P(Cycles, TileLineCycles,
                         ::testing::Values(TileRun{2, {-1, 0, 2, 3, 5}}, TileRun{0, {-1, 0, 2, 4, 5}}),
                         [](const ::testing::TestParamInfo<TileRun>& p) {
                             return "Cycles" + std::to_string(p.param.cycles);
                         });

TEST_F(TileLineSim, StopsForATooHighTileAndWrapsTheYCounter)
{
    SimTileLineConfig config;
    // A tile too high for the carriage comes up to the height sensor (9000) at 600 counts of travel.
    config.tiles = {{8400, 1000, true}};
    CSimTileLine line(board, machine, config);
    line.SetRequest(true);
    CTileLine& tile = local->tile;
    unsigned out = 0;
    for (int i = 0; i < 200; ++i) {
        clock.Advance(kPollMs);
        tile.ProcVeskaTcmTileTransfer(&out, 0);
    }
    EXPECT_EQ(local->state.tileHeightSafe, 0);
    EXPECT_FALSE(machine->Running(1));
    EXPECT_FALSE(line.Input(SimTileSensor::Height));
    // The conveyor stopped within the debounce and one poll of the tile's arrival.
    EXPECT_GE(line.Travel(), 600.0);
    EXPECT_LT(line.Travel(), 600.0 + 6 * kPollMs * 7);

    // Counts near the top of the range, with a tile waiting at the entry: the counter starts again low.
    SimTileLineConfig waiting;
    waiting.tiles = {{10200, 3000, false}};
    CSimTileLine second(board, machine, waiting);
    second.SetRequest(true);
    CKeMachine next(Context(), peers);
    ASSERT_EQ(MOV_SetYPosition((1u << 28) + 5, 0), 1);
    for (int i = 0; i < 4; ++i) {
        clock.Advance(kPollMs);
        next.tile.ProcVeskaTcmTileTransfer(&out, 0);
    }
    EXPECT_LT(MOV_GetYPosition(), 0x80000u + 1000);
    EXPECT_GE(MOV_GetYPosition(), 0x80000u);
}
