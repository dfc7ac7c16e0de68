#include "jobdriver/internal/printmove.h"

#include "jobdriver/internal/keobj.h"
#include "jobdriver/testing/kestrin_fake_fixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A job that fits the load-time machine: 1,000 columns of one X dot, two passes, a 2,000-dot margin and an
// acceleration ramp long enough for the first speed.
class PrintMoveFake : public KestrinFake
{
  protected:
    void SetUp() override
    {
        KestrinFake::SetUp();
        tag_PRINT_PARAM& p = context.Param();
        p.nXRampDots = 2000;
        p.nXDividerMm = 3000;
        mode = FittingMode();
    }

    static std::unique_ptr<tag_IMGPROCMODE> FittingMode()
    {
        auto m = std::make_unique<tag_IMGPROCMODE>();
        m->nBandPasses = 2;
        m->nPassesPerBand = 2;
        m->nPrintRate = 1;
        m->nXDivider = 1;
        m->ImageInfo.nWidth = 1000;
        m->ImageInfo.nHeight = 100;
        m->ImageInfo.nYDpi = 180;
        return m;
    }

    std::vector<std::vector<std::string>> FeedArgs() const
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : fake.CallsOf("MOV_MoveY"))
            out.push_back(call.args);
        return out;
    }

    std::unique_ptr<tag_IMGPROCMODE> mode;
    CPrintMove move{context.Machine()};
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
    // Each case from the block and the job as the fixture set them up, on a pass motion of its own.
    const auto block = std::make_unique<tag_PRINT_PARAM>(context.Param());
    for (const Case& c : cases) {
        context.Param() = *block;
        mode = FittingMode();
        CPrintMove own{context.Machine()};
        c.change(context.Param(), *mode, own);
        EXPECT_EQ(own.InitJob(mode.get(), 0), c.code) << c.what;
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
        CPrintMove m{context.Machine()};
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
    tag_PRINT_PARAM& p = context.Param();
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
        CPrintMove m{context.Machine()};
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
        EXPECT_EQ(context.Info().nLastYStep, 300);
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
    tag_PRINT_PARAM& p = context.Param();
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
        tag_Printer_Info& info = context.Info();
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

namespace {

// The pass motion on the fake with a carriage that goes where it is sent, so that passes position and print: the
// engines' armed start then tells where on the sheet a pass lands.
class PositionChangeFake : public PrintMoveFake
{
  protected:
    void SetUp() override
    {
        PrintMoveFake::SetUp();
        s_x = int64_t(kXHome);
        s_recordMove = fake.Api().MOV_MoveX;
        api = fake.Api();
        api.MOV_GetXPosition = [] { return uint32_t(s_x); };
        api.MOV_MoveX = [](int direction, int speed, int distance, int wait) {
            s_recordMove(direction, speed, distance, wait);
            s_x += direction ? distance : -distance;
            return 1;
        };
        context.SetDeviceApi(api);
        context.Module().headGroupMask = 1;
        context.Param().fMaxXShiftMm = DotsMm(100); // 100 X dots a pass
        context.Param().bXOffsetCorr = 1;
        context.Param().fXOffsetCorr = 1.0f;
    }

    float DotsMm(int dots) { return float(dots) * 25.4f / context.Param().fXDpi; }

    // Prints one whole forward pass: how far its start lies from the unshifted one (X dots), or a large
    // negative number when the pass failed.
    int PassShift(CPrintMove& m)
    {
        tag_PASSIMG_DES d{};
        d.nDirection = 1;
        d.nLineWidth = 1000;
        d.nLastCol = 999;
        fake.Clear();
        if (m.PrintXMove(&d, nullptr) != 1) return -1000000;
        const auto arms = fake.CallsOf("IMG_SetPrintParams");
        if (arms.size() != 1) return -2000000;
        return int(std::stol(arms[0].args[2]) - m.OppositeLimit());
    }

    std::vector<int> ThreePassShifts(CPrintMove& m)
    {
        std::vector<int> out;
        for (int i = 0; i < 3; ++i)
            out.push_back(PassShift(m));
        return out;
    }

    static inline int64_t s_x = 0;
    static inline int (*s_recordMove)(int, int, int, int) = nullptr;
    BrindleApi api;
};

TEST_F(PositionChangeFake, TheXShiftReachesItsTargetAsTheChangeAsks)
{
    // One inch of feed with a slope of 1/8 line: the feeds' X offset correction is 1/8 x 720 = 90 dots.
    const auto gatherCorrection = [](CPrintMove& m) {
        m.ChangePosition(0, 0, 0, 0.125f);
        return m.MoveYStep(48 * 180, 0, nullptr);
    };
    struct Case
    {
        const char* what;
        std::function<int(CPrintMove&)> change; // 1 when it went through
        std::vector<int> shifts;                // of the next three passes
    };
    const Case cases[] = {
        {"approached by at most the per-pass limit",
         [](CPrintMove& m) {
             m.ChangePosition(250, 0, 0, 0);
             return 1;
         },
         {100, 200, 250}},
        {"mode 1 jumps at once",
         [](CPrintMove& m) {
             m.ChangePosition(-250, 0, 1, 0);
             return 1;
         },
         {-250, -250, -250}},
        {"the per-pass limit is read again at the change",
         [this](CPrintMove& m) {
             context.Param().fMaxXShiftMm = DotsMm(200);
             m.ChangePosition(250, 0, 0, 0);
             return 1;
         },
         {200, 250, 250}},
        {"a second change adds to the target",
         [](CPrintMove& m) {
             m.ChangePosition(100, 0, 1, 0);
             m.ChangePosition(-30, 0, 1, 0);
             return 1;
         },
         {70, 70, 70}},
        {"the slope times the X resolution makes the feeds' correction", gatherCorrection, {90, 90, 90}},
        {"the gathered correction goes into the target and is cleared",
         [&](CPrintMove& m) {
             if (!gatherCorrection(m)) return 0;
             m.ChangePosition(60, 0, 0, 0);
             return 1;
         },
         {100, 150, 150}},
    };
    for (const Case& c : cases) {
        context.Param().fMaxXShiftMm = DotsMm(100);
        CPrintMove m{context.Machine()};
        ASSERT_EQ(m.InitJob(mode.get(), 1u << 2), 0) << c.what; // job flag bit 2: feed factor 1
        ASSERT_EQ(c.change(m), 1) << c.what;
        EXPECT_EQ(ThreePassShifts(m), c.shifts) << c.what;
        EXPECT_EQ(m.IsPositionAdjusting(), 0) << c.what;
    }
}

TEST_F(PositionChangeFake, ASecondChangeReplacesThePendingFeedCorrection)
{
    ASSERT_EQ(move.InitJob(mode.get(), 1u << 2), 0);
    move.ChangePosition(0, 100, 0, 0);
    move.ChangePosition(0, 30, 0, 0);
    EXPECT_EQ(move.PendingYCorrection(), 30);
    EXPECT_EQ(move.IsPositionAdjusting(), 1);
    fake.Clear();
    ASSERT_EQ(move.MoveYStep(480, 0, nullptr), 1);
    ASSERT_EQ(FeedArgs().size(), 1u);
    EXPECT_EQ(FeedArgs()[0][2], "510");
    EXPECT_EQ(move.IsPositionAdjusting(), 0);
}

} // namespace
