#include "jobdriver/printmove.h"

#include "jobdriver/testing/kestrin_fake_fixture.h"

#include <functional>
#include <memory>

namespace {

// A job that fits the load-time machine: 1,000 columns of one X dot, two passes, a 2,000-dot margin and an
// acceleration ramp long enough for the first speed.
class PrintMoveFake : public KestrinFake
{
  protected:
    void SetUp() override
    {
        KestrinFake::SetUp();
        tag_PRINT_PARAM& p = KeParam();
        p.nXRampDots = 2000;
        p.nXDividerMm = 3000;
        mode = std::make_unique<tag_IMGPROCMODE>();
        mode->nBandPasses = 2;
        mode->nPassesPerBand = 2;
        mode->nPrintRate = 1;
        mode->nXDivider = 1;
        mode->ImageInfo.nWidth = 1000;
        mode->ImageInfo.nHeight = 100;
        mode->ImageInfo.nYDpi = 180;
    }

    std::vector<std::vector<std::string>> FeedArgs() const
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : fake.CallsOf("MOV_MoveY"))
            out.push_back(call.args);
        return out;
    }

    std::unique_ptr<tag_IMGPROCMODE> mode;
    CPrintMove move;
};

TEST_F(PrintMoveFake, InitJobCodes)
{
    struct Case
    {
        const char* what;
        std::function<void(tag_PRINT_PARAM&, tag_IMGPROCMODE&, CPrintMove&)> change;
        int code;
    };
    const Case cases[] = {
        {"fits", [](auto&, auto&, auto&) {}, 0},
        {"pass count 25", [](auto&, auto& m, auto&) { m.nBandPasses = 25; }, -1},
        {"pass count 0", [](auto&, auto& m, auto&) { m.nBandPasses = 0; }, -1},
        {"pass count not in the table", [](auto& p, auto&, auto&) { p.dwPassTable[1] = 0; }, -1},
        {"wider than the media", [](auto& p, auto&, auto&) { p.Media.nWidth = 1000; }, -2},
        {"travel too short", [](auto& p, auto&, auto&) { p.nXJogDots = 20000; }, -3},
        {"start beyond home",
         [](auto& p, auto&, auto&) {
             p.Media.nStartEdge = 80040000;
             p.nXZeroOffset = 0;
         },
         -4},
        {"image longer than the table",
         [](auto& p, auto& m, auto&) {
             p.nMachineType = 1;
             m.ImageInfo.nHeight = 10000;
         },
         -5},
        {"speed level above the job's limit",
         [](auto& p, auto&, auto& mv) {
             p.nSpeedLevel = 3;
             mv.SetTaskSpeed(10000);
         },
         -6},
        {"margin shorter than the ramp", [](auto& p, auto&, auto&) { p.nXDividerMm = 300; }, -7},
    };
    for (const Case& c : cases) {
        ResetKestrinModule();
        SetUp();
        c.change(KeParam(), *mode, move);
        EXPECT_EQ(move.InitJob(mode.get(), 0), c.code) << c.what;
    }
}

TEST_F(PrintMoveFake, PendingCorrectionNeverTurnsAStepRound)
{
    struct Case
    {
        int correction;
        int step;
        int fed; // counts given to the board
        int pending;
    };
    const Case cases[] = {
        {-30, 20, 0, -10}, {30, -20, 0, 10}, {-5, 20, 15, 0}, {7, 20, 27, 0}, {-30, 0, 0, -30},
    };
    for (const Case& c : cases) {
        CPrintMove m;
        ASSERT_EQ(m.InitJob(mode.get(), 1u << 2), 0); // job flag bit 2: factor 1
        m.ChangePosition(0, c.correction, 0, 0);
        fake.Clear();
        EXPECT_EQ(m.MoveYStep(c.step, 0, nullptr), 1);
        const auto feeds = FeedArgs();
        if (c.fed == 0) {
            EXPECT_TRUE(feeds.empty()) << c.correction << " " << c.step;
        } else {
            ASSERT_EQ(feeds.size(), 1u);
            EXPECT_EQ(feeds[0][2], std::to_string(c.fed));
        }
        EXPECT_EQ(m.PendingYCorrection(), c.pending);
    }
}

TEST_F(PrintMoveFake, StoredStepsJoinTheNextFeedWithItsFactorAndSplits)
{
    tag_PRINT_PARAM& p = KeParam();
    p.fStepFactor[1] = 1.5f; // pass count 2's row
    p.fStepFactor[3] = 0.5f; // fixed-step count 4
    p.nGroups = 1;
    struct Case
    {
        uint32_t flags;
        int fixedCount;
        std::vector<std::string> feeds;
    };
    const Case cases[] = {
        {0, -1, {"450"}},              // the step table's row: (100 + 200) x 1.5
        {1u << 2, -1, {"300"}},        // factor 1
        {1u << 25, 4, {"150", "150"}}, // fixed steps: factor of count 4, split in 4 / 2 moves
    };
    for (const Case& c : cases) {
        CPrintMove m;
        m.SetFixedStepCount(c.fixedCount);
        ASSERT_EQ(m.InitJob(mode.get(), c.flags), 0);
        fake.Clear();
        EXPECT_EQ(m.MoveYStep(100, 1, nullptr), 1);
        EXPECT_EQ(m.StoredStep(), 100);
        EXPECT_TRUE(FeedArgs().empty());
        EXPECT_EQ(m.MoveYStep(200, 0, nullptr), 1);
        EXPECT_EQ(m.StoredStep(), 0);
        std::vector<std::string> fed;
        for (const auto& args : FeedArgs())
            fed.push_back(args[2]);
        EXPECT_EQ(fed, c.feeds) << c.flags;
        EXPECT_EQ(KePrinterInfo().nLastYStep, 300);
    }
}

TEST_F(PrintMoveFake, ARefusedFeedIsRetriedForFiveSecondsThenTheStepFails)
{
    ASSERT_EQ(move.InitJob(mode.get(), 1u << 2), 0);
    fake.SetResult("MOV_MoveY", 0);
    const uint64_t before = clock.NowMs();
    EXPECT_EQ(move.MoveYStep(480, 0, nullptr), 0);
    EXPECT_GE(clock.NowMs() - before, 5000u);
    EXPECT_LT(clock.NowMs() - before, 5200u);
    EXPECT_EQ(fake.CallsOf("MOV_MoveY").size(), 51u);       // every 100 ms
    EXPECT_EQ(fake.CallsOf("SYS_DevIsLoaded").size(), 50u); // the board is asked for each time

    // A stop ends the retries at once.
    int stop = 1;
    fake.Clear();
    EXPECT_EQ(move.MoveYStep(480, 0, &stop), 0);
    EXPECT_LE(fake.CallsOf("MOV_MoveY").size(), 1u);
}

TEST_F(PrintMoveFake, LampWindowsAlongThePath)
{
    tag_PRINT_PARAM& p = KeParam();
    p.nUvLamp1Offset = 300;
    p.nUvLamp2Offset = 700;
    p.nUvWindowExt = 50;
    p.nChannelXOffset[0][0][1][0] = 40; // the largest head X offset
    p.nColours = 1;
    p.nGroups = 1;
    p.nSplitCount = 2;
    ASSERT_EQ(move.InitJob(mode.get(), 0), 0);
    ASSERT_EQ(move.MaxXOffset(), 40);
    struct Case
    {
        uint32_t selection; // print options bits 20..23
        int direction;
        std::vector<std::string> lamp1, lamp2;
    };
    const int a = 1000000, b = 1100000;
    auto s = [](int v) { return std::to_string(uint32_t(v)); };
    const Case cases[] = {
        {0xF, 1, {s(a + 40 - 300 - 50), s(b - 300)}, {s(a + 700 + 40 - 50), s(b + 700)}},
        {0xF, 0, {s(b + 40 - 300), s(a + 50 - 300)}, {s(b + 700 + 40), s(a + 700 + 50)}},
        {0x1, 0, {"0", "0"}, {"0", "0"}}, // lamp 1 lights forward only
        {0x4, 1, {"0", "0"}, {s(a + 700 + 40 - 50), s(b + 700)}},
    };
    for (const Case& c : cases) {
        p.dwPrintOptions = c.selection << 20;
        fake.Clear();
        move.SetUvLampWindows(c.direction, a, b);
        EXPECT_EQ(fake.Names(),
                  (std::vector<std::string>{"UV_SetLampDoor", "UV_SetLamp1WorkRange", "UV_SetLamp2WorkRange"}));
        EXPECT_EQ(fake.CallsOf("UV_SetLampDoor")[0].args, (std::vector<std::string>{"0", "0", "0"}));
        EXPECT_EQ(fake.CallsOf("UV_SetLamp1WorkRange")[0].args, c.lamp1) << c.selection << c.direction;
        EXPECT_EQ(fake.CallsOf("UV_SetLamp2WorkRange")[0].args, c.lamp2) << c.selection << c.direction;
    }
    // Lamps on: the door opens for the lamps that have a window; run mode 1 keeps them off.
    fake.Clear();
    move.EnableUvLamps(1);
    EXPECT_EQ(fake.CallsOf("UV_SetLampDoor")[0].args, (std::vector<std::string>{"0", "1", "1"}));
    move.SetRunMode(1);
    fake.Clear();
    move.EnableUvLamps(1);
    EXPECT_EQ(fake.CallsOf("UV_SetLampDoor")[0].args, (std::vector<std::string>{"0", "0", "0"}));
}

} // namespace

namespace {

TEST_F(PrintMoveFake, TheReconnectHandshakeRaisesTheRequestOnlyForALostBoard)
{
    struct Case
    {
        int64_t loaded; // what the device layer says of the board
        int stop;
        int result;
        int request; // the request word afterwards
    };
    const Case cases[] = {
        {0, 0, 1, 0},  // there: nothing to do
        {-1, 1, 0, 1}, // lost, and a stop ends the wait at once
        {-2, 0, 0, 0}, // another fault: no handshake
    };
    for (const Case& c : cases) {
        tag_Printer_Info& info = KePrinterInfo();
        info.nReconnectRequest = 0;
        info.nReconnectDone = 1;
        fake.SetResult("SYS_DevIsLoaded", c.loaded);
        int stop = c.stop;
        const uint64_t before = clock.NowMs();
        EXPECT_EQ(move.WaitDeviceBack(&stop), c.result) << c.loaded;
        EXPECT_EQ(info.nReconnectRequest, c.request) << c.loaded;
        EXPECT_EQ(info.nReconnectDone, c.request ? 0 : 1) << c.loaded;
        EXPECT_LE(clock.NowMs() - before, 100u);
    }
}

} // namespace
