// The idle flash, the capping safety rule, the scraper and the small moves home and of the feed on the device
// layer's recording fake.
#include "jobdriver/internal/keobj.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/kestrin_fake_fixture.h"

namespace {

TEST_F(KestrinFake, IdleFlashIsCappedAtTheMaximumFireFrequency)
{
    struct Case
    {
        float idleHz;
        uint32_t maxHz;
        const char* fired;
        bool drivesOff; // EnableDrvSet(0) first
    } cases[] = {
        {500, 20000, "500", true},
        {30000, 20000, "20000", true},
        {0, 20000, "0", false},
    };
    CKeObj ke{context};
    fake.SetResult("SYS_GetDrvLinkState", 0x3);
    for (const Case& c : cases) {
        context.Param().fIdleFlashHz = c.idleHz;
        context.Param().nMaxFireHz = c.maxHz;
        context.Param().nFlashPeriod = 250;
        context.Param().nFlashOnTime = 20;
        fake.Clear();
        ke.Ink().SetFlashPrint(1);
        const auto flash = fake.CallsOf("IMG_SetFlashPrint");
        ASSERT_EQ(flash.size(), 1u) << c.idleHz;
        EXPECT_EQ(flash[0].args, (std::vector<std::string>{c.fired, "0.25", "0.02", "3"})) << c.idleHz;
        // The drivers leave their setting mode before a flash fires, and only then.
        const auto drivers = fake.CallsOf("SYS_EnableDrvSet");
        EXPECT_EQ(!drivers.empty(), c.drivesOff) << c.idleHz;
        for (const auto& call : drivers)
            EXPECT_EQ(call.args[1], "0");
    }
    fake.Clear();
    ke.Ink().SetFlashPrint(0);
    const auto off = fake.CallsOf("IMG_SetFlashPrint");
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].args, (std::vector<std::string>{"0", "1", "1", "3"}));
}

TEST_F(KestrinFake, FlashAndPrintStateFromEngineZero)
{
    const int cases[][3] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 0, 0}};
    CKeObj ke{context};
    for (const auto& c : cases) {
        fake.SetResult("IMG_GetPrintState", c[0]);
        EXPECT_EQ(ke.Ink().GetFlashPrintState(), c[1]) << c[0];
        EXPECT_EQ(ke.Machine().ink.GetPrintState(), c[2]) << c[0];
    }
}

// With a gap G of 2 mm, media T of 1 mm and the table H at 50 mm the heads may travel down to
// H - max(G, T) - min(G, T) / 2 = 47.5 mm.
TEST_F(KestrinFake, CappingSafetyRule)
{
    const std::pair<uint32_t, int> cases[] = {
        {0x8000, 1}, {0x8000 + 470, 1}, {0x8000 + 475, 1}, {0x8000 + 476, 0}, {0x8000 + 600, 0}, {0x7000, 1},
    };
    context.Param().fPrintGapMm = 2;
    context.Param().fMediaThicknessMm = 1;
    context.Param().fRefHeightMm = 50;
    CKeObj ke{context};
    ke.MachineState().heightScale = 0.1f;
    for (const auto& [count, safe] : cases) {
        fake.SetResult("MCA_GetCarVmPos", count);
        EXPECT_EQ(ke.Capping().CheckCapingHeightIsSecurity(), safe) << count;
    }
    // A thick medium counts in full and the gap by half.
    context.Param().fMediaThicknessMm = 4;
    fake.SetResult("MCA_GetCarVmPos", 0x8000 + 451);
    EXPECT_EQ(ke.Capping().CheckCapingHeightIsSecurity(), 0);
    fake.SetResult("MCA_GetCarVmPos", 0x8000 + 450);
    EXPECT_EQ(ke.Capping().CheckCapingHeightIsSecurity(), 1);
}

// The scraper's strokes against a station whose state bits never change: each wait ends in its time-out.
TEST_F(KestrinFake, ScraperStrokes)
{
    struct Case
    {
        int state; // bit 0 at home, bit 1 at the far end
        bool aborted;
        int result;
    } cases[] = {
        {3, false, 1},  // both ends read: every stroke ends at once
        {0, false, -1}, // never reaches home
        {1, false, -2}, // home, never the far end
        {0, true, 0},   // aborted on the way home
    };
    CKeObj ke{context};
    for (const Case& c : cases) {
        fake.SetResult("SYS_GetScrapState", c.state);
        fake.Clear();
        int abort = c.aborted ? 1 : 0;
        EXPECT_EQ(ke.Machine().capping.DoScrapHead(&abort), c.result) << c.state;
        // Every run is stopped again.
        int running = 0;
        for (const auto& call : fake.CallsOf("SYS_SetScrapMotionRun"))
            running = call.args[0] == "1" ? running + 1 : running - 1;
        EXPECT_EQ(running, 0) << c.state;
    }
}

TEST_F(KestrinFake, MoveYToDestinationPosition)
{
    struct Case
    {
        int type;
        int target;
        bool moves;
        int result;
    } cases[] = {
        {0, 40, false, 1},       // within 40 of where it is
        {0, -40, false, 1},      //
        {0, 41, true, 7},        // the move's own result
        {0, -41, true, 7},       //
        {2, -41, false, 1},      // that type never feeds backwards
        {2, 41, true, 7},        //
        {0, 5000001, false, 0},  // out of range
        {0, -5000001, false, 0}, //
    };
    CKeObj ke{context};
    ke.MachineState().homed = 1;
    context.Param().fYFeedScale = 1;
    fake.SetResult("MOV_GetYPosition", 0x80000); // at zero
    fake.SetResult("MOV_MoveY", 7);
    for (const Case& c : cases) {
        context.Param().nMachineType = uint32_t(c.type);
        fake.Clear();
        EXPECT_EQ(ke.Machine().homing.MoveYToDestPos(c.target), c.result) << c.type << " " << c.target;
        const auto moves = fake.CallsOf("MOV_MoveY");
        ASSERT_EQ(moves.size(), c.moves ? 1u : 0u) << c.type << " " << c.target;
        if (c.moves) {
            EXPECT_EQ(moves[0].args[2], std::to_string(c.target));
        }
    }
}

// The capping safety rule on: the heads at 0x8000 are high enough to travel, 480 counts lower they are not.
void UseHeightSafetyRule(CKeObj& ke, CKeContext& context)
{
    ke.MachineState().heightScale = 0.1f;
    context.Param().fPrintGapMm = 2;
    context.Param().fMediaThicknessMm = 1;
    context.Param().fRefHeightMm = 50;
    context.Param().dwConfigOptions = 0x200;
}

TEST_F(KestrinFake, CheckHomePositionRefusesWhileCappedOrLow)
{
    CKeObj ke{context};
    UseHeightSafetyRule(ke, context);
    fake.SetResult("MCA_GetCarVmPos", 0x8000);
    ke.MachineState().capped = 1;
    EXPECT_EQ(ke.Homing().CheckHomePosition(0, 1), 0);
    ke.MachineState().capped = 0;
    fake.SetResult("MCA_GetCarVmPos", 0x8000 + 480); // below the safe height
    EXPECT_EQ(ke.Homing().CheckHomePosition(0, 1), 0);
    EXPECT_TRUE(fake.CallsOf("MOV_MoveX").empty());
}

// The feed back to its zero: at once when a zero signal is on or the feed is within a tenth of an inch of zero, else a
// move back past zero that succeeds only when it gets there. The feed is stopped once whichever way the move ends:
// Escape and a move still running after a minute fail it.
TEST_F(KestrinFake, FeedBackToZero)
{
    struct Case
    {
        const char* name;
        int yZero, zZero;
        int feed; // feed units from zero
        int moving;
        int escapes; // presses of Escape, the first taken as the move starts
        bool moves;
        int result;
        uint64_t minMs, maxMs; // the clock's time the call took
    } cases[] = {
        {"first zero signal", 1, 0, 5000, 0, 0, false, 1, 0, 0},
        {"second zero signal", 0, 1, 5000, 0, 0, false, 1, 0, 0},
        {"near zero", 0, 0, 180 * 48 / 10 - 1, 0, 0, false, 1, 0, 0},
        {"the feed stops short of zero", 0, 0, 5000, 0, 0, true, 0, 0, 10},
        {"Escape while the feed runs", 0, 0, 5000, 1, 2, true, 0, 0, 10},
        // The time-out falls on the first poll more than 60,000 ms after the wait began, 1 ms after the move.
        {"the feed never gets there", 0, 0, 5000, 1, 0, true, 0, 60002, 60002},
    };
    CKeObj ke{context};
    ke.MachineState().homed = 1;
    context.Param().fYDpi = 180;
    context.Param().fYFeedScale = 1;
    for (const Case& c : cases) {
        fake.SetResult("MOV_YIsMoving", c.moving);
        fake.SetResult("MOV_GetYZeroSignal", c.yZero);
        fake.SetResult("MOV_GetZZeroSignal", c.zZero);
        fake.SetResult("MOV_GetYPosition", 0x80000 + c.feed);
        host.PressEscape(c.escapes);
        fake.Clear();
        const uint64_t start = GetTickCount64();
        EXPECT_EQ(ke.Machine().homing.BackYZeroPos(), c.result) << c.name;
        EXPECT_GE(GetTickCount64() - start, c.minMs) << c.name;
        EXPECT_LE(GetTickCount64() - start, c.maxMs) << c.name;
        const auto moves = fake.CallsOf("MOV_MoveY");
        ASSERT_EQ(moves.size(), c.moves ? 1u : 0u) << c.name;
        EXPECT_EQ(fake.CallsOf("MOV_StopYMove").size(), c.moves ? 1u : 0u) << c.name;
        if (c.moves) {
            EXPECT_EQ(moves[0].args[0], "1") << c.name;
            EXPECT_EQ(moves[0].args[2], std::to_string(c.feed + 180 * 48 / 3)) << c.name;
        }
    }
}

// The carriage on its way home: home once it stands there; Escape and a move still running after a minute stop every
// axis and fail the check.
TEST_F(KestrinFake, CheckHomePositionStopsOnEscapeAndTimeOut)
{
    struct Case
    {
        const char* name;
        int moving;
        int escapes; // presses of Escape, the first taken as the wait starts
        int result;
        size_t stopAll;
        uint64_t minMs, maxMs; // the clock's time the call took
    } cases[] = {
        {"at home", 0, 0, 1, 0, 0, 1000},
        {"Escape on the way", 1, 2, -1, 1, 0, 10},
        {"still moving after a minute", 1, 0, -1, 1, 60001, 60001},
    };
    CKeObj ke{context};
    ke.MachineState().homed = 1;
    context.Param().nMachineType = 1;
    context.Param().fXDpi = 360;
    context.Param().fYDpi = 180;
    context.Param().fYFeedScale = 1;
    fake.SetResult("MOV_GetXPosition", 80000000);
    fake.SetResult("MOV_GetYPosition", 0x80000);
    fake.SetResult("MOV_YIsMoving", 0);
    for (const Case& c : cases) {
        fake.SetResult("MOV_XIsMoving", c.moving);
        host.PressEscape(c.escapes);
        fake.Clear();
        const uint64_t start = GetTickCount64();
        EXPECT_EQ(ke.Homing().CheckHomePosition(1, 1), c.result) << c.name;
        EXPECT_GE(GetTickCount64() - start, c.minMs) << c.name;
        EXPECT_LE(GetTickCount64() - start, c.maxMs) << c.name;
        EXPECT_EQ(fake.CallsOf("MOV_StopAll").size(), c.stopAll) << c.name;
    }
}

// The height detection's move over the medium: a carriage still moving after a minute is stopped, the detector stays
// in and the detection ends with its stop's code.
TEST_F(KestrinFake, HeightDetectionStopsACarriageThatNeverGetsOverTheMedium)
{
    CKeObj ke{context};
    UseHeightSafetyRule(ke, context);
    context.Param().fXDpi = 360;
    fake.SetResult("MCA_GetCarVmPos", 0x8000);
    fake.SetResult("MCA_GetCarVmLmtState", 0xA0); // the top reads at once
    fake.SetResult("MOV_XIsMoving", 1);
    int abort = 0;
    const uint64_t start = GetTickCount64();
    EXPECT_EQ(ke.Capping().CMH_AutoDetected(&abort, 0), -6);
    // 10 ms after the lift, the top read twice 1 ms apart, then the move's time-out on the first poll more than
    // 60,000 ms after it (polled every 100 ms).
    EXPECT_EQ(GetTickCount64() - start, 10u + 1u + 60100u);
    ASSERT_EQ(fake.CallsOf("MOV_MoveX").size(), 1u);
    EXPECT_FALSE(fake.CallsOf("MOV_StopXMove").empty());
    EXPECT_EQ(fake.CallsOf("MCA_CarVmMov").size(), 1u) << "no descent after the carriage stopped";
}

// The edge scan: a carriage that never comes to rest is stopped after two minutes and the scan ends with the edges
// it found (none here); Escape stops it at once. Either way it is stopped once and stands before the scan returns.
TEST_F(KestrinFake, EdgeScanStopsOnEscapeAndTimeOut)
{
    struct Case
    {
        const char* name;
        int escapes;    // presses of Escape, the first taken as the scan starts
        uint64_t endMs; // the clock's time the scan took
    } cases[] = {
        // 200 ms after the move the first poll sees Escape.
        {"Escape", 2, 200},
        // The time-out falls on the first poll more than 120,000 ms after the scan began.
        {"never at rest", 0, 200 + 120001},
    };
    // The carriage runs between its limits until it is told to stop.
    fake.SetResult("MOV_GetXPosiLmt", 0);
    fake.SetResult("MOV_GetXNegaLmt", 0);
    static int s_stops;
    BrindleApi api = fake.Api();
    api.MOV_XIsMoving = [](int*) { return s_stops ? 0 : 1; };
    api.MOV_StopXMove = [](int) { return ++s_stops; };
    context.SetDeviceApi(api);
    CKeObj ke{context};
    for (const Case& c : cases) {
        host.PressEscape(c.escapes);
        s_stops = 0;
        int edges[2] = {};
        const uint64_t start = GetTickCount64();
        EXPECT_EQ(ke.Machine().media.QueryMaterial(0, 1000, edges, 1), -1) << c.name;
        EXPECT_EQ(GetTickCount64() - start, c.endMs) << c.name;
        EXPECT_EQ(s_stops, 1) << c.name;
    }
}

} // namespace
