// Head cleaning on the table machine and into the capping station, on the simulated printer: the table's feed
// moves and the wipe strokes, on a machine of the test's own.
#include "jobdriver/testing/cleaning_sim_fixture.h"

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

        EXPECT_EQ(local->cleaning.CleanHead_Capping(nullptr), c.result);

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
