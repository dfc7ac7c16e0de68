// The tile line's input debouncing, line switch, Y-move lock, counter wrap and roll clip, on a context of the
// test's own over the device layer's recording fake (the roll-clip move is a fixed stub of the layer, so its calls
// show only here). What the line reads of the driver is the recording peers' tileDriver.
#include "jobdriver/testing/machine_fake_fixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

constexpr uint32_t kEntry = 1u << 9, kPosition = 1u << 10, kRollClip = 1u << 11, kHeightSafe = 1u << 12,
                   kRequest = 1u << 13;

class TileLine : public MachineFake
{
  protected:
    void SetUp() override
    {
        peers.tileDriver.lineState = 1;
        fake.SetResult("MOV_YIsMoving", 0);
        fake.SetResult("MOV_RollIsMoving", 0);
        fake.SetResult("MOV_GetYPosition", 1000);
    }

    // Polls n times with the input word, as a host polls the line: through the library's interface; the last
    // result.
    int Poll(uint32_t inputs, int n = 1)
    {
        fake.SetResult("SYS_GetInputIO", inputs);
        IKeTileLine& line = machine.tile;
        int result = 0;
        for (int i = 0; i < n; ++i)
            result = line.PorcVeskaTcmTileTransfer(&out, 0);
        return result;
    }

    std::vector<std::string> Fixtures() const
    {
        std::vector<std::string> calls;
        for (const CBrindleFake::Call& c : fake.Calls())
            if (c.name == "SYS_VeskaTcmSetYFixture" || c.name == "SYS_VeskaTcmSetXFixture")
                calls.push_back(c.name.substr(15) + " " + c.args[0]);
        return calls;
    }

    unsigned out = 0xDEAD;
};

} // namespace

TEST_F(TileLine, AnInputThatFlickersForFewerThanFourPollsChangesNothing)
{
    struct Case
    {
        const char* name;
        uint32_t base;    // the word around the flicker
        uint32_t flicker; // the word during it
        const char* call; // the call the input leads to once stable (null: the height flag falls)
    } cases[] = {
        {"entry and position", kHeightSafe, kHeightSafe | kEntry | kPosition, "SYS_VeskaTcmSetYFixture"},
        {"conveyor request", kHeightSafe, kHeightSafe | kRequest, "MOV_MoveY"},
        {"tile too high", kHeightSafe, 0, nullptr},
    };
    for (const Case& c : cases)
        for (int polls = 1; polls <= 4; ++polls) {
            SCOPED_TRACE(std::string(c.name) + ", polls " + std::to_string(polls));
            CKeMachine obj(Context(), peers);
            fake.SetResult("SYS_GetInputIO", c.base);
            for (int i = 0; i < 10; ++i)
                obj.tile.ProcVeskaTcmTileTransfer(&out, 0);
            fake.Clear();
            fake.SetResult("SYS_GetInputIO", c.flicker);
            for (int i = 0; i < polls; ++i)
                obj.tile.ProcVeskaTcmTileTransfer(&out, 0);
            const bool changed = c.call ? !fake.CallsOf(c.call).empty() : obj.state.tileHeightSafe == 0;
            fake.SetResult("SYS_GetInputIO", c.base);
            for (int i = 0; i < 10; ++i)
                obj.tile.ProcVeskaTcmTileTransfer(&out, 0);
            EXPECT_EQ(changed, polls >= 4);
            if (!c.call) {
                EXPECT_EQ(obj.state.tileHeightSafe, 1);
            }
        }
}

TEST_F(TileLine, LineStateZeroReleasesBothFixturesAndStopsTheRoll)
{
    Poll(kHeightSafe | kEntry | kPosition, 5);
    ASSERT_THAT(Fixtures(), ::testing::Contains("YFixture 1"));
    fake.Clear();
    peers.tileDriver.lineState = 0;
    EXPECT_EQ(Poll(kHeightSafe | kEntry | kPosition), 0);
    EXPECT_THAT(fake.Names(), ElementsAre("SYS_GetInputIO", "SYS_VeskaTcmSetYFixture", "SYS_VeskaTcmSetXFixture",
                                          "MOV_StopRollMove"));
    EXPECT_THAT(Fixtures(), ElementsAre("YFixture 0", "XFixture 0"));
    // Off stays off: later polls only read the inputs.
    fake.Clear();
    EXPECT_EQ(Poll(kHeightSafe | kEntry | kPosition, 3), 0);
    EXPECT_THAT(fake.Names(), ElementsAre("SYS_GetInputIO", "SYS_GetInputIO", "SYS_GetInputIO"));
}

TEST_F(TileLine, WithYMovesNotAllowedTheFixturesAreReleasedAndOneReturnedWithoutAPosition)
{
    // The main program's switch, through the library's interface.
    IKeTileLine& line = machine.tile;
    line.EnableTcmYMove(0);
    // No tile clamped: nothing to release, and still 1.
    EXPECT_EQ(Poll(kHeightSafe), 1);
    EXPECT_TRUE(Fixtures().empty());
    EXPECT_TRUE(fake.CallsOf("MOV_MoveY").empty());

    line.EnableTcmYMove(1);
    Poll(kHeightSafe | kEntry | kPosition, 5);
    fake.Clear();
    line.EnableTcmYMove(0);
    EXPECT_EQ(Poll(kHeightSafe | kEntry | kPosition), 1);
    EXPECT_THAT(Fixtures(), ElementsAre("XFixture 0", "YFixture 0"));
    EXPECT_EQ(out, 0xDEADu);
}

TEST_F(TileLine, TheYCounterStartsAgainLowBeforeItRunsOutOfRange)
{
    struct Case
    {
        uint32_t y;
        uint32_t inputs;
        bool wraps;
    } cases[] = {
        // A tile waits at the entry sensor: none has passed it.
        {(1u << 28) + 1, kHeightSafe | kRequest | kEntry, true}, {1u << 28, kHeightSafe | kRequest | kEntry, false},
        {0xFFFFFF00u, kHeightSafe | kRequest | kEntry, true}, // far beyond, read as unsigned
        {(1u << 28) + 1, kHeightSafe | kEntry, false},        // the conveyor is not asked for
        {(1u << 28) + 1, kHeightSafe | kRequest, false},      // a tile has passed the entry and is on its way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        CKeMachine obj(Context(), peers);
        peers.tileDriver.transferDistance = 0x7FFFFFFF; // only a wrap can start the roll clip
        fake.SetResult("MOV_YIsMoving", 1);
        fake.SetResult("MOV_GetYPosition", c.y);
        fake.SetResult("SYS_GetInputIO", c.inputs);
        for (int i = 0; i < 11; ++i)
            obj.tile.ProcVeskaTcmTileTransfer(&out, 0);
        fake.Clear();
        obj.tile.ProcVeskaTcmTileTransfer(&out, 0);
        const auto sets = fake.CallsOf("MOV_SetYPosition");
        ASSERT_EQ(sets.size(), c.wraps ? 1u : 0u);
        if (c.wraps) {
            EXPECT_THAT(sets[0].args, ElementsAre("524288", "0"));
            // The wrap lets the roll clip run with the conveyor.
            EXPECT_EQ(fake.CallsOf("MOV_MoveRollClip").size(), 1u);
        }
    }
}

TEST_F(TileLine, TheRollClipRunsWithTheConveyorOnceTheTransferDistanceIsCovered)
{
    peers.tileDriver.transferDistance = 1000;
    fake.SetResult("MOV_YIsMoving", 1);
    // The roll-clip sensor sees the roll at Y 5000, then clears; it counts as on until it has been off for four
    // polls, so 5000 is the reference.
    fake.SetResult("MOV_GetYPosition", 5000);
    Poll(kHeightSafe | kRollClip, 4);
    Poll(kHeightSafe, 4);
    // Clear of the sensor for more than ten polls, but only 500 counts on.
    fake.SetResult("MOV_GetYPosition", 5500);
    Poll(kHeightSafe, 8);
    EXPECT_TRUE(fake.CallsOf("MOV_MoveRollClip").empty());
    // The sensor sees the roll again at 5501; then 1001 counts on, but clear for ten polls only.
    fake.SetResult("MOV_GetYPosition", 5501);
    Poll(kHeightSafe | kRollClip, 4);
    Poll(kHeightSafe, 4);
    fake.SetResult("MOV_GetYPosition", 6502);
    Poll(kHeightSafe, 6);
    EXPECT_TRUE(fake.CallsOf("MOV_MoveRollClip").empty());
    Poll(kHeightSafe, 1);
    EXPECT_EQ(fake.CallsOf("MOV_MoveRollClip").size(), 1u);

    // The roll runs; turning the roll-clip run off stops it, and so does a conveyor that stops.
    struct Case
    {
        const char* name;
        int yxRun;
        int yMoving;
    } cases[] = {{"run off", 0, 1}, {"conveyor stopped", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.SetResult("MOV_RollIsMoving", 1);
        fake.SetResult("MOV_YIsMoving", c.yMoving);
        peers.tileDriver.yxRun = c.yxRun;
        fake.Clear();
        Poll(kHeightSafe);
        EXPECT_EQ(fake.CallsOf("MOV_StopRollMove").size(), 1u);
        EXPECT_TRUE(fake.CallsOf("MOV_MoveRollClip").empty());
    }
}

TEST_F(TileLine, WhilePrintingTheConveyorIsLeftAloneAndTheTileGoesAfterTheHeadLength)
{
    peers.tileDriver.printing = true;
    peers.tileDriver.headLength = 3000;
    param->fTileReleaseMm = 10.0f;
    param->fYFeedScale = 10.0f; // a release distance of 100 counts, which printing does not use
    // Clamped at Y 1000; the tile clears the entry sensor at 1200, where both sensors still count as on for three
    // polls: the tile's start is 1200.
    fake.SetResult("MOV_GetYPosition", 1000);
    Poll(kHeightSafe | kRequest | kEntry | kPosition, 4);
    fake.SetResult("MOV_GetYPosition", 1200);
    Poll(kHeightSafe | kRequest, 5);
    EXPECT_EQ(info->nTileStage, 4);
    fake.SetResult("MOV_GetYPosition", 4200); // head length + start: not yet beyond
    EXPECT_EQ(Poll(kHeightSafe | kRequest), 0);
    fake.Clear();
    fake.SetResult("MOV_GetYPosition", 4201);
    const uint64_t before = clock.NowMs();
    EXPECT_EQ(Poll(kHeightSafe | kRequest), 1);
    EXPECT_EQ(out, 4201u);
    EXPECT_EQ(info->nTileStage, 5);
    // The position is read a second after the fixture lets go.
    EXPECT_EQ(clock.NowMs() - before, 1000u);
    EXPECT_THAT(Fixtures(), ElementsAre("YFixture 0"));
    for (const char* never : {"MOV_MoveY", "MOV_StopYMove", "MOV_SetYPosition"})
        EXPECT_TRUE(fake.CallsOf(never).empty()) << never;
    // Released once: later polls report nothing more.
    EXPECT_EQ(Poll(kHeightSafe | kRequest, 3), 0);
}
