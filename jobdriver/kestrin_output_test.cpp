// Ink accounting into the usage counters, the output figures, the print-position change, the media-feed check
// and the motion switches, on the device layer's recording fake.
#include "jobdriver/internal/driver.h"
#include "jobdriver/kestrin.h"

#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "jobdriver/testing/kestrin_fake_fixture.h"
#include "passproc/testing/pipeline_fixture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<int, int>> g_events;
void RecordEvent(int wParam, int lParam)
{
    g_events.emplace_back(wParam, lParam);
}

class OutputFake : public KestrinFake
{
  protected:
    void SetUp() override
    {
        KestrinFake::SetUp();
        g_events.clear();
        ke = std::make_unique<CKeDriver>(context);
        ke->SetMsgHandle(nullptr, 0, RecordEvent);
    }
    void TearDown() override
    {
        ke.reset();
        KestrinFake::TearDown();
    }

    // The carriage at the height's zero, well below the print gap's limit.
    void SafeHeight()
    {
        context.Param().fRefHeightMm = 10;
        context.Param().fPrintGapMm = 1;
        context.Param().fMediaThicknessMm = 1;
    }
    // Accumulator c as a pass descriptor carrying that much ink would leave it.
    void AddInk(int channel, float amount)
    {
        context.Param().nColours = 1;
        context.Param().InkChannel[0] = uint8_t(channel);
        tag_PASSIMG_DES pass{};
        pass.fInk[channel] = amount;
        ke->InkAccount().Add(&pass, context.Param());
    }

    std::unique_ptr<CKeDriver> ke;
};

// A job's image in FOLDER, which describes its type: a print file of 100 lines, one bit a pixel at 720 dpi, for
// MACHINE's colours. Empty when it could not be written.
std::string WriteJobImage(CTestFolder& folder, const MachineLayout& machine)
{
    RdvLayout described;
    described.signature = kSigOwnHeader;
    described.headerSize = 48;
    described.ext = "prt";
    described.name = "prt";
    described.tables = IdentityTables(1, machine.colours);
    folder.AddRdv("prt.rdv", described);
    PrintFileLayout layout;
    layout.width = 64;
    layout.height = 100;
    layout.planes = machine.colours;
    layout.xDpi = 720;
    layout.yDpi = 720;
    const std::string image = folder.Path("image.prt");
    const bool written = WritePrintFile(image, layout, [&](int line, int plane, uint8_t* out) {
        FillPattern(line, plane, out, BytesPerLineOf(layout));
    });
    return written ? image : std::string();
}

TEST_F(OutputFake, APassCountsEachInkChannelOnceHoweverManyColoursShareIt)
{
    tag_PRINT_PARAM& p = context.Param();
    p.nColours = 4;
    const uint8_t channels[] = {2, 2, 5, 16}; // two colours on channel 2; 16 is no ink channel
    std::copy(std::begin(channels), std::end(channels), p.InkChannel);
    tag_PASSIMG_DES pass{};
    pass.fInk[2] = 300.0f;
    pass.fInk[5] = 700.0f;
    pass.fInk[7] = 50.0f; // no colour prints on channel 7
    ke->InkAccount().Add(&pass, context.Param());
    ke->InkAccount().Add(&pass, context.Param()); // the same descriptor again adds nothing: its ink was taken
    EXPECT_FLOAT_EQ(ke->InkAccount().Kept(2), 300.0f);
    EXPECT_FLOAT_EQ(ke->InkAccount().Kept(5), 700.0f);
    EXPECT_FLOAT_EQ(ke->InkAccount().Kept(7), 0.0f);
    EXPECT_FLOAT_EQ(pass.fInk[2], 0.0f);
    EXPECT_FLOAT_EQ(pass.fInk[5], 0.0f);
    EXPECT_FLOAT_EQ(pass.fInk[7], 50.0f);
}

TEST_F(OutputFake, WholeThousandsGoIntoAllFourCountersAndTheRestStays)
{
    struct Case
    {
        float accumulated;
        uint32_t units;
        float kept;
    };
    const Case cases[] = {
        {999.9f, 0, 999.9f}, {2500.0f, 2, 500.0f}, {1000.0f, 1, 0.0f}, {0.0f, 0, 0.0f}, {-1500.0f, 0, -1500.0f},
    };
    for (const Case& c : cases) {
        ke = std::make_unique<CKeDriver>(context);
        tag_USAGE_BLOCK& usage = context.Info().Usage;
        usage.dwInkUse0[3] = 10;
        usage.dwInkUse1[3] = 20;
        usage.dwInkUse2[3] = 30;
        usage.dwInkUse3[3] = 40;
        AddInk(3, c.accumulated);
        EXPECT_EQ(ke->InkAccount().Record(context.Info().Usage), 1);
        EXPECT_EQ(usage.dwInkUse0[3], 10 + c.units) << c.accumulated;
        EXPECT_EQ(usage.dwInkUse1[3], 20 + c.units) << c.accumulated;
        EXPECT_EQ(usage.dwInkUse2[3], 30 + c.units) << c.accumulated;
        EXPECT_EQ(usage.dwInkUse3[3], 40 + c.units) << c.accumulated;
        EXPECT_FLOAT_EQ(ke->InkAccount().Kept(3), c.kept) << c.accumulated;
        EXPECT_EQ(usage.dwInkUse0[4], 0u); // other channels untouched
    }
}

TEST_F(OutputFake, TheRemainderCarriesIntoTheNextJob)
{
    AddInk(0, 700.0f);
    ke->InkAccount().Record(context.Info().Usage);
    AddInk(0, 700.0f);
    ke->InkAccount().Record(context.Info().Usage);
    EXPECT_EQ(context.Info().Usage.dwInkUse0[0], 1u);
    EXPECT_NEAR(ke->InkAccount().Kept(0), 400.0f, 0.01f);
}

TEST_F(OutputFake, AJobStartFlushesTheAccumulatorsEvenWhenItIsRefusedLater)
{
    AddInk(1, 4200.0f);
    context.Module().headVoltageOk = 0; // refused before the flush: nothing recorded
    tag_PRINT_TASKITEM task{};
    EXPECT_EQ(ke->PrintTask(&task), KeCode::kNotInitialised);
    EXPECT_EQ(context.Info().Usage.dwInkUse0[1], 0u);

    context.Module().headVoltageOk = 1;
    SafeHeight();
    task.Settings.bNoColour = 1; // nothing to print: the operator is asked, and says No
    EXPECT_EQ(ke->PrintTask(&task), KeCode::kNoDataDeclined);
    EXPECT_EQ(context.Info().Usage.dwInkUse0[1], 4u);
    EXPECT_EQ(context.Info().Usage.dwInkUse3[1], 4u);
    EXPECT_NEAR(ke->InkAccount().Kept(1), 200.0f, 0.01f);
}

// The pass motion's figures after a pass whose nozzle 0 stands on feed line `feedPos`, the job's data beginning
// at line `firstLine`: 1,000 dots at 720 dpi wide, 180 dpi along the feed.
class OutputFigures : public OutputFake
{
  protected:
    void PrintAt(int firstLine, int feedPos)
    {
        tag_PRINT_PARAM& p = context.Param();
        p.nXRampDots = 2000;
        p.nXDividerMm = 3000;
        tag_IMGPROCMODE mode{};
        mode.nBandPasses = 2;
        mode.nPassesPerBand = 2;
        mode.nPrintRate = 1;
        mode.nXDivider = 1;
        mode.ImageInfo.nWidth = 1000;
        mode.ImageInfo.nHeight = 100;
        mode.ImageInfo.nYDpi = 180;
        ASSERT_EQ(ke->PassMotion().InitJob(&mode, 0), 0);
        ke->PassMotion().SetFirstDataLine(firstLine);
        // A trimmed pass without data while the carriage is home only updates the figures.
        tag_PASSIMG_DES pass{};
        pass.bTrimmed = 1;
        pass.bEmpty = 1;
        pass.nFirstCol = 1;
        pass.nLastCol = 0;
        pass.nFeedPos = feedPos;
        ASSERT_EQ(ke->PassMotion().PrintXMove(&pass, nullptr), 1);
    }
    static constexpr double kWidthM = 1000 * 0.0254 / 720;
    static double LinesM(int lines) { return lines * 0.0254 / 180; }
};

TEST_F(OutputFigures, NothingPrintedGivesZeroes)
{
    float length = -1;
    EXPECT_EQ(ke->GetCurOutputArea(&length), 0.0f);
    EXPECT_EQ(length, 0.0f);
    EXPECT_EQ(ke->GetCompletePrintArea(&length), 0.0f);
    EXPECT_EQ(length, 0.0f);
}

TEST_F(OutputFigures, LengthAndAreaFollowThePassesAndTheRateLeavesPausesOut)
{
    PrintAt(180, 1800); // 1,800 lines = 10 inches printed, 9 of them since the first data line
    float length = 0;
    EXPECT_NEAR(ke->GetCompletePrintArea(&length), LinesM(1800) * kWidthM, 1e-6);
    EXPECT_NEAR(length, LinesM(1800), 1e-6);

    struct Case
    {
        uint64_t elapsedMs, pausedMs;
        double perHour; // m^2 an hour
    };
    const double sinceFirst = LinesM(1620) * kWidthM;
    const Case cases[] = {
        {3600000, 0, sinceFirst},       // an hour printing
        {7200000, 3600000, sinceFirst}, // two hours, one of them paused
        {1800000, 0, 2 * sinceFirst},   // half an hour
        {1000, 1000, 0},                // nothing but pause
        {1000, 5000, 0},                // more pause than time (a pause before the first pass)
    };
    for (const Case& c : cases) {
        ke->JobTimes().elapsedMs = c.elapsedMs;
        ke->JobTimes().pausedMs = c.pausedMs;
        length = 0;
        EXPECT_NEAR(ke->GetCurOutputArea(&length), c.perHour, 1e-5) << c.elapsedMs << " " << c.pausedMs;
        EXPECT_NEAR(length, LinesM(1800), 1e-6);
    }
}

TEST_F(OutputFake, APositionChangeGoesToTheFeedOrToThePassProcessor)
{
    // A double print started on the driver's pass processor (on a small machine of its own), its image taken at
    // one pass of 180 lines an inch.
    MachineLayout machine;
    machine.nozzles = 32;
    auto param = MakeLayoutParam(machine);
    struct Case
    {
        float dx, dy1, dy2, dy3;
        int yCorrection; // feed counts pending in the pass motion
        int targetLines; // the pass processor's vertical target
        int adjusting;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},       // nothing asked
        {1, 0, 0, 0, 0, 0, 1},       // only X: 28 dots at 720 dpi
        {0, 2, 2, 0, 14 * 48, 0, 1}, // equal shifts: a feed correction, 14 rows at 180 dpi
        {0, 2, 2, 5, 14 * 48, 0, 1}, // equal shifts ignore the centre
        {0, 1, 3, 0, 0, -20, 1},     // unequal: -1 mm and -3 mm to the pass processor (-6 and -20 lines)
        {0, 0, 0, 2, 0, -13, 1},     // the centre alone: the pass processor, -2 mm
    };
    CTestFolder folder;
    const std::string image = WriteJobImage(folder, machine);
    ASSERT_FALSE(image.empty());
    for (const Case& c : cases) {
        ke = std::make_unique<CKeDriver>(context);
        CPrintDataProc& proc = ke->PassProcessor();
        proc.SetFreeMemoryOverride(uint64_t(1) << 32);
        proc.SetConverterCountOverride(1);
        ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
        proc.InitModule(const_cast<char*>(folder.Home().c_str()), 0);
        CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
        proc.EnableColor(0, 1, 0);
        proc.EnableDoublePrt(1);
        auto mode = MakeJobMode(1, 0);
        mode->Images[0] = MakeImageRecord(image, 1);
        ASSERT_GT(proc.StartPrintProc(0, mode.get()), 0);
        EXPECT_EQ(ke->ChangePrtPosition(c.dx, c.dy1, c.dy2, c.dy3, 0), 1);
        EXPECT_EQ(ke->PassMotion().PendingYCorrection(), c.yCorrection) << c.dx << c.dy1 << c.dy2 << c.dy3;
        EXPECT_EQ(proc.GetPosition().target, c.targetLines) << c.dy1 << c.dy2 << c.dy3;
        EXPECT_EQ(ke->IsImgPrtPosIsAdjusting(), c.adjusting) << c.dx << c.dy1 << c.dy2 << c.dy3;
        EXPECT_EQ(proc.StopPrintProc(), 0);
    }
}

// The pass processor's boxes go to the host of the context the driver was given: a job whose image cannot fit the
// free memory (none, here) is refused with the processor's box, which the driver's host shows.
TEST_F(OutputFake, ThePassProcessorsBoxesGoToTheHostOfTheDriversContext)
{
    MachineLayout machine;
    machine.nozzles = 32;
    auto param = MakeLayoutParam(machine);
    CTestFolder folder;
    const std::string image = WriteJobImage(folder, machine);
    ASSERT_FALSE(image.empty());
    CPrintDataProc& proc = ke->PassProcessor();
    proc.SetFreeMemoryOverride(0);
    proc.SetConverterCountOverride(1);
    ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
    proc.InitModule(const_cast<char*>(folder.Home().c_str()), 0);
    CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
    proc.EnableColor(0, 1, 0);
    auto mode = MakeJobMode(1, 0);
    mode->Images[0] = MakeImageRecord(image, 1);
    EXPECT_LE(proc.StartPrintProc(0, mode.get()), 0);
    const std::vector<std::string> texts = host.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Memory size is too small!", 0), 0u) << texts[0];
    (void)proc.StopPrintProc();
}

TEST_F(OutputFake, TheSwitches)
{
    // Door detection: the door wait before a feed polls the door only while it is on.
    struct DoorCase
    {
        int detect, doorOpen, stop, result;
        size_t polls;
    };
    const DoorCase doors[] = {
        {0, 1, 0, 1, 0}, // off: the door is not looked at
        {1, 0, 0, 1, 1}, // closed
        {1, 1, 1, 0, 1}, // open and a stop comes
    };
    for (const DoorCase& c : doors) {
        fake.Clear();
        ke->EnableDoorDetect(c.detect);
        EXPECT_EQ(context.Module().doorDetect, c.detect);
        fake.SetResult("SYS_GetDoorSwitchState", c.doorOpen);
        int stop = c.stop;
        EXPECT_EQ(KeWaitDoorBeforeFeed(ke->Context().Machine(), &stop), c.result);
        EXPECT_EQ(fake.CallsOf("SYS_GetDoorSwitchState").size(), c.polls);
    }

    // The motion run: the flag follows only what the board took.
    struct RunCase
    {
        int on;
        int64_t board;
        int result, stopped;
    };
    const RunCase runs[] = {{0, 1, 1, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 1, 0}, {0, 1, 1, 1}};
    EXPECT_EQ(ke->MotionIsStopByPrt(), 0);
    for (const RunCase& c : runs) {
        fake.Clear();
        fake.SetResult("MOV_EnableRun", c.board);
        EXPECT_EQ(ke->EnableMotionRun(c.on), c.result) << c.on << c.board;
        EXPECT_EQ(ke->MotionIsStopByPrt(), c.stopped) << c.on << c.board;
        ASSERT_EQ(fake.CallsOf("MOV_EnableRun").size(), 1u);
        EXPECT_EQ(fake.CallsOf("MOV_EnableRun")[0].args[0], std::to_string(c.on));
    }
}

// The media-feed check: the job commanded `commanded` counts so far and the Y counter moved `moved` since the
// last recount.
class FeedCheck : public OutputFake
{
  protected:
    void Measured(int commanded, int moved)
    {
        tag_Printer_Info& info = context.Info();
        info.nYFeedCommanded = commanded;
        info.nYFeedMeasured = 0;
        info.bYCountValid = 1;
        info.nLastRawY = 0x80000;
        fake.SetResult("MOV_GetYPosition", 0x80000 + moved);
    }
};

TEST_F(FeedCheck, TheFactorCorrectsHalfOfALargerDeviation)
{
    struct Case
    {
        int a, moved;
        float inverseScale;
        float factor;
        int measured;
    };
    const Case cases[] = {
        {1000, 1004, 1.0f, 1.0f - 0.0052f, 1004}, // 4 counts: d = 0.0052, taken whole
        {1000, 1020, 1.0f, 1.0f - 0.013f, 1020},  // 20 counts: d = 0.026, half taken
        {1000, 980, 1.0f, 1.0f + 0.013f, 980},    // short by 20
        {1000, 2040, 0.5f, 1.0f - 0.013f, 2040},  // measured counts through the inverse feed scale
        {0, 1020, 1.0f, 1.0f, 1020},              // no feed commanded: nothing to correct
        {1000, 1000, 1.0f, 1.0f, 1000},           // on the mark
    };
    for (const Case& c : cases) {
        ke = std::make_unique<CKeDriver>(context);
        ke->SetMsgHandle(nullptr, 0, RecordEvent);
        auto block = std::make_unique<tag_PRINT_PARAM>(context.Param());
        block->fYFeedScale = 1.0f / c.inverseScale;
        ke->SetPrintParameter(block.get(), 1);
        ke->FeedCheck().Enable(1);
        Measured(1000, c.moved);
        EXPECT_NEAR(ke->FeedCheck().Feed(c.a, ke->InverseFeedScale()), c.factor, 1e-5) << c.a << " " << c.moved;
        EXPECT_EQ(context.Info().nYFeedMeasured, c.measured);
        EXPECT_EQ(context.Info().nYFeedCommanded, 1000 + c.a);
        EXPECT_EQ(ke->FeedCheck().Enabled(), 1);
    }
    EXPECT_TRUE(g_events.empty());
}

TEST_F(FeedCheck, AnOutlierIsTracedReportedAndEndsTheCheck)
{
    ke->FeedCheck().Enable(1);
    Measured(1000, 1200); // 200 counts over: d = 0.26, a correction of 0.13
    fake.Clear();
    EXPECT_EQ(ke->FeedCheck().Feed(1000, ke->InverseFeedScale()), 1.0f);
    EXPECT_EQ(ke->FeedCheck().Enabled(), 0);
    EXPECT_EQ(g_events, (std::vector<std::pair<int, int>>{{2, 1}}));
    const auto traces = fake.CallsOf("SYS_ErrorTrace");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].args[0], "2");
    EXPECT_EQ(traces[0].args[1],
              "\"Y\xE5\x90\x91\xE7\xBC\x96\xE7\xA0\x81\xE8\xAF\xAF\xE5\xB7\xAE\xE8\xBE\x83\xE5\xA4\xA7"
              " INSOFF=200,REAL ML=1200\"");
}

TEST_F(FeedCheck, TheJobsFirstFeedIsNotCompared)
{
    ke->FeedCheck().Enable(1);
    ke->FeedCheck().SkipNext();
    Measured(0, 5000);
    EXPECT_EQ(ke->FeedCheck().Feed(1000, ke->InverseFeedScale()), 1.0f);
    EXPECT_EQ(ke->FeedCheck().SkipsNext(), 0);
    EXPECT_EQ(context.Info().nYFeedMeasured, 0);
    EXPECT_EQ(context.Info().nYFeedCommanded, 1000);
    EXPECT_TRUE(g_events.empty());
}

// Y stands after `s_standsAfter` waits (never when negative).
int s_standsAfter = 0;
int s_waits = 0;
int ScriptedYWait()
{
    ++s_waits;
    return s_standsAfter >= 0 && s_waits > s_standsAfter ? 1 : 0;
}

TEST_F(FeedCheck, AYAxisThatDoesNotStandAsksRetryOrCancel)
{
    struct Case
    {
        std::vector<KeBoxAnswer> answers;
        int standsAfter;
        size_t boxes;
        bool checkKept;
    };
    const Case cases[] = {
        {{}, 0, 0, true},                                          // Y stands: no question
        {{KeBoxAnswer::Retry}, 1, 1, true},                        // one retry and Y stands
        {{KeBoxAnswer::Retry, KeBoxAnswer::Retry}, 2, 2, true},    // two
        {{KeBoxAnswer::Retry, KeBoxAnswer::Cancel}, -1, 2, false}, // retried, then given up
        {{}, -1, 1, false},                                        // no answer scripted: Cancel, the safe one
    };
    for (const Case& c : cases) {
        CScriptedHost local;
        context.SetHost(&local);
        for (KeBoxAnswer a : c.answers)
            local.Answer(a);
        BrindleApi api = fake.Api();
        api.MOV_WaitUntilYStop = ScriptedYWait;
        context.SetDeviceApi(api);
        s_standsAfter = c.standsAfter;
        s_waits = 0;
        ke->FeedCheck().Enable(1);
        context.Param().dwPrintOptions = 0x800 | 0x1;
        Measured(1000, 1000);
        fake.Clear();

        EXPECT_EQ(ke->FeedCheck().Feed(1000, ke->InverseFeedScale()), 1.0f);
        const auto boxes = local.Boxes();
        ASSERT_EQ(boxes.size(), c.boxes) << c.answers.size();
        for (const auto& b : boxes) {
            EXPECT_EQ(b.text, "Y Encoder Process Time Out!");
            EXPECT_EQ(b.buttons, KeBoxButtons::RetryCancel);
        }
        EXPECT_EQ(ke->FeedCheck().Enabled(), c.checkKept ? 1 : 0);
        EXPECT_EQ(context.Param().dwPrintOptions, c.checkKept ? 0x801u : 0x1u);
        EXPECT_EQ(fake.CallsOf("MOV_StopYMove").size(), c.checkKept ? 0u : 1u);
        // The check still compares the feed once Y stands or was given up.
        EXPECT_EQ(context.Info().nYFeedCommanded, 2000);
        context.SetDeviceApi(fake.Api());
        context.SetHost(&host);
    }
}

} // namespace
