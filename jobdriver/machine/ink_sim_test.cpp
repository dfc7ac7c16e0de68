// Ink pushing and the high flash on the simulated printer: where the carriage stands, the output word over time
// and the engines' flash on the wire. The board is brought up by the fixture; the ink then runs on a machine of
// the test's own: a recording table over the device layer, a parameter block, printer information and module
// state that are not the process's.
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "jobdriver/testing/machine_sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

using ::testing::ElementsAre;

namespace {

class InkSim : public LocalMachine<KestrinSim>
{
  public:
    void SetUp() override
    {
        KestrinSim::SetUp();
        ASSERT_EQ(Initialise(), 0);
        // The counter where the carriage is, as homing would have left it.
        context.Dev().MOV_SetXPosition(uint32_t(machine->Position(0)));
        BuildLocalMachine(false);
        param->nCapXOffset = 200000;
        param->nXJogDots = 600000; // the X travel
        param->nPurgeTime = 4000;
    }

    std::vector<std::string> Only(const std::vector<std::string>& names)
    {
        std::vector<std::string> out;
        for (const std::string& n : recorder.Names())
            if (std::find(names.begin(), names.end(), n) != names.end()) out.push_back(n);
        return out;
    }
};

} // namespace

TEST_F(InkSim, PurgeThroughTheOutputWordPutsTheOutputsBack)
{
    // Run-out and print-out set by homing and a job before the purge.
    const uint32_t before = 1u << 13 | 1u << 16;
    context.Dev().SYS_SetOutputIO(before);
    const size_t from = machine->Outputs().size();
    param->nAppType = 0;
    int abort = 0;
    EXPECT_EQ(local->ink.ShoveInk(&abort, 0), 1);

    const double target = 80000000.0 - 200000;
    EXPECT_NEAR(machine->Position(0), target, local->state.xTolerance);
    const auto outputs = machine->Outputs();
    ASSERT_EQ(outputs.size(), from + 3);
    EXPECT_EQ(outputs[from].value, before | 0xF2000u);
    EXPECT_EQ(outputs[from + 1].value, (before | 0xF0000u) & ~0x2000u);
    EXPECT_EQ(outputs[from + 2].value, before);
    EXPECT_GE(outputs[from + 1].timeMs - outputs[from].timeMs, 1500u);
    EXPECT_LT(outputs[from + 1].timeMs - outputs[from].timeMs, 1600u);
    // The fixed purge time stays in the current block.
    EXPECT_EQ(param->nPurgeTime, 1500);
    EXPECT_TRUE(Only({"SYS_SetPumpInk"}).empty());
}

TEST_F(InkSim, PumpPurgeAtEitherEnd)
{
    struct Case
    {
        const char* name;
        int atFarEnd;
    };
    const Case cases[] = {{"capping position", 0}, {"far end", 1}};
    param->nAppType = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        const size_t from = machine->Outputs().size();
        int abort = 0;
        const uint64_t t0 = clock.NowMs();
        EXPECT_EQ(local->ink.ShoveInk(&abort, c.atFarEnd), 1);
        const tag_PRINT_PARAM& p = *param;
        const double target = c.atFarEnd ? 80000000.0 + p.nXZeroOffset - double(p.nXJogDots) : 80000000.0 - 200000;
        EXPECT_NEAR(machine->Position(0), target, local->state.xTolerance);
        EXPECT_THAT(Only({"SYS_SetPumpInk"}), ElementsAre("SYS_SetPumpInk", "SYS_SetPumpInk"));
        EXPECT_GE(clock.NowMs() - t0, 4000u);
        EXPECT_EQ(machine->Outputs().size(), from) << "the pump machine leaves the output word alone";
        EXPECT_EQ(p.nPurgeTime, 4000);
    }
}

TEST_F(InkSim, ACarriageNearHomeIsFirstBroughtOverWithTheFlashOff)
{
    // The carriage stands between home and the capping position.
    context.Dev().MOV_MoveX(1, 1, 400000, 1);
    context.Dev().MOV_WaitUntilXStop();
    ASSERT_GT(machine->Position(0), 80000000.0 - 200000 + 10000);
    param->nAppType = 1;
    recorder.Clear();
    int abort = 0;
    EXPECT_EQ(local->ink.ShoveInk(&abort, 0), 1);
    EXPECT_NEAR(machine->Position(0), 80000000.0 - 200000, local->state.xTolerance);
    const auto steps = Only({"IMG_SetFlashPrint", "MOV_MoveX", "SYS_SetPumpInk"});
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps[0], "IMG_SetFlashPrint");
    EXPECT_EQ(steps[1], "MOV_MoveX");
}

TEST_F(InkSim, AnAbortEndsThePumpPurgeWithThePumpOff)
{
    param->nAppType = 1;
    int abort = 1;
    EXPECT_EQ(local->ink.ShoveInk(&abort, 0), 0);
    EXPECT_THAT(Only({"SYS_SetPumpInk"}), ElementsAre("SYS_SetPumpInk", "SYS_SetPumpInk"));
}

TEST_F(InkSim, HighFlashOnTheWire)
{
    struct Case
    {
        float hz;
        int result;
        bool flashes;
    };
    // A frequency above the maximum fires at the maximum; a frequency of 0 still takes the whole time.
    const Case cases[] = {{50000.0f, 1, true}, {4000.0f, 1, true}, {0.0f, 0, false}};
    tag_PRINT_PARAM& p = *param;
    p.nFlashBeforePatternMs = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        p.fHighFlashHz = c.hz;
        const float f = local->ink.HighFlashFrequency();
        EXPECT_FLOAT_EQ(f, std::min(c.hz, 20000.0f));
        const size_t from = machine->FlashChanges().size();
        const uint64_t t0 = clock.NowMs();
        EXPECT_EQ(local->ink.FireHighFlash(nullptr, f), c.result);
        EXPECT_GE(clock.NowMs() - t0, 300u);
        EXPECT_LT(clock.NowMs() - t0, 400u);
        std::vector<SimFlashChange> changes = machine->FlashChanges();
        changes.erase(changes.begin(), changes.begin() + long(from));
        const auto on = std::find_if(changes.begin(), changes.end(), [](const SimFlashChange& x) { return x.on; });
        EXPECT_EQ(on != changes.end(), c.flashes);
        if (on != changes.end()) {
            const auto off = std::find_if(on, changes.end(), [](const SimFlashChange& x) { return !x.on; });
            ASSERT_NE(off, changes.end());
            EXPECT_GE(off->timeMs - on->timeMs, 300u);
        }
        EXPECT_EQ(local->ink.GetFlashPrintState(), 0);
    }
}

TEST_F(InkSim, AnAbortCutsTheHighFlashShort)
{
    param->nFlashBeforePatternMs = 5000;
    param->fHighFlashHz = 2000;
    int abort = 1;
    const uint64_t t0 = clock.NowMs();
    EXPECT_EQ(local->ink.FireHighFlash(&abort, local->ink.HighFlashFrequency()), 1);
    EXPECT_LT(clock.NowMs() - t0, 100u);
    EXPECT_EQ(local->ink.GetFlashPrintState(), 0);
}

TEST_F(InkSim, WipeStrokesBesideTheCleanPositionAndComesBack)
{
    tag_PRINT_PARAM& p = *param;
    p.nWipeCount = 2;
    p.fWipeStrokeMm = 200; // 5,669 counts
    p.fCleanPosMm = 10;    // clean X 80,000,000 - 283
    const double x0 = machine->Position(0);
    const size_t from = machine->Runs().size();
    EXPECT_EQ(local->ink.DoCleanShoveInkHead(nullptr, 1), 1);
    EXPECT_NEAR(machine->Position(0), x0, local->state.xTolerance);

    // The approach, four strokes between the clean position and a stroke short of it (the carriage comes from
    // the far side, so the first stroke runs towards home), and the way back.
    std::vector<std::pair<bool, uint32_t>> strokes;
    const auto runs = machine->Runs();
    ASSERT_GT(runs.size(), from);
    EXPECT_TRUE(runs[from].run.direction);
    EXPECT_NEAR(double(runs[from].run.pulses), 80000000.0 - 283 - 5669 - x0, 1.0) << "to a stroke short of clean X";
    for (size_t i = from; i < runs.size(); ++i)
        if (runs[i].axis == 0 && runs[i].run.pulses == 5669) strokes.push_back({runs[i].run.direction, 5669});
    EXPECT_THAT(strokes, ElementsAre(std::pair{true, 5669u}, std::pair{false, 5669u}, std::pair{true, 5669u},
                                     std::pair{false, 5669u}));
    EXPECT_THAT(Only({"SYS_SetCleaner"}), ElementsAre("SYS_SetCleaner", "SYS_SetCleaner"));
}

TEST_F(InkSim, FlashFrequenciesAboveTheMaximumGoOutAtTheMaximum)
{
    // The engines' flash period register holds 16,000 / frequency: 16 at the maximum of 1,000 Hz, 4 at 4,000 Hz.
    tag_PRINT_PARAM& p = *param;
    p.nMaxFireHz = 1000;
    p.fIdleFlashHz = 4000;
    p.fHighFlashHz = 4000;
    p.nFlashPeriod = 500;
    p.nFlashOnTime = 100;
    p.nFlashBeforePatternMs = 50;
    auto periodsWritten = [this] {
        std::vector<uint32_t> out;
        for (const SimRegisterWrite& w : board->RegisterWrites())
            if (w.reg == 16) out.push_back(w.value);
        return out;
    };

    board->ClearLogs();
    local->ink.SetFlashPrint(1);
    EXPECT_THAT(periodsWritten(), ElementsAre(16u));
    EXPECT_EQ(board->Register(17), 100u << 16 | 400u); // on-time 0.1 s, period 0.5 s at 1,000 Hz
    EXPECT_EQ(local->ink.GetFlashPrintState(), 1);
    local->ink.SetFlashPrint(0);
    EXPECT_EQ(local->ink.GetFlashPrintState(), 0);

    board->ClearLogs();
    EXPECT_EQ(local->ink.FireHighFlash(nullptr, local->ink.HighFlashFrequency()), 1);
    EXPECT_THAT(periodsWritten(), ElementsAre(2u, 16u, 2u)); // off, on, off
    EXPECT_EQ(local->ink.GetFlashPrintState(), 0);
}
