// Head care on a context of the test's own over the device layer's recording fake: the waveform segment
// arithmetic, the download's failure boxes, the voltage look-up, the idle flash and its burst pattern, the ink
// supply, the purge outputs and the wipe strokes.
#include "common/wave_records.h"
#include "jobdriver/testing/machine_fake_fixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>

using ::testing::ElementsAre;

namespace {

float F(const std::string& text)
{
    return std::stof(text);
}

class HeadCareFake : public MachineFake
{
  protected:
    void SetUp() override
    {
        // One head of two channels on head-driver board 0, one head group.
        tag_PRINT_PARAM& p = *param;
        p.nColours = 1;
        p.nGroups = 1;
        p.nSplitCount = 2;
        p.nChannelCount = 2;
        p.nHeadGroups = 1;
        p.nMaxFireHz = 20000;
        p.nGreyFireHz = 10000;
        p.dwChannelMap[0][0][0] = 0;
        p.dwChannelMap[0][0][1] = 1;
        Prepare(machine);
        for (unsigned s = 0; s < 3; ++s) {
            tag_GHWAVETIMESEG& set = *WaveSet(p, s);
            std::memset(&set, 0, sizeof set);
            set.dwGrayMode = 1 + s;
            set.dwGrayTiming = 0x80;
            for (tag_GHWAVETABLE& t : set.Table)
                t.fBaseVoltage = 20.0f;
        }
        p.dwWaveStamp = 7;
        fake.SetResult("SYS_GetDrvLinkState", 1);
        fake.Clear();
    }

    // The head groups of a machine on the layout, as the driver's set-up leaves them.
    static void Prepare(CKeMachine& m)
    {
        m.state.headGroupDivisor = 2;
        unsigned count = 0;
        m.headGroups.CalCVPDMask(count);
        m.state.colDataLen[0] = 8;
    }

    CHeadDrive& drive = machine.headDrive;
    CInk& ink = machine.ink;
};

} // namespace

TEST_F(HeadCareFake, SegmentValuesAndWidthsFromTheTable)
{
    // Points: width 0 is skipped (0.1 us flat) and adds to the segment's slack; the last point of a segment gives
    // the slack back when it is flat; the very first point holds at least 0.5 us, flat.
    tag_GHWAVETABLE& t = WaveSet(*param, 1)->Table[0];
    const float w0[8] = {1, 2, 0, 0.5f, 0, 0, 0, 0}, f0[8] = {0.5f, 1, 1, 0.5f, 0, 0, 0, 0};
    const float w1[8] = {0, 0, 0, 0, 0, 0, 0, 3}, f1[8] = {0, 0, 0, 0, 0, 0, 0, 0.75f};
    const float w2[8] = {0.4f, 0, 0, 0, 0, 0, 0, 2}, f2[8] = {0.75f, 0, 0, 0, 0, 0, 0, 0.75f};
    std::memcpy(t.Seg[0].fWidth, w0, 32);
    std::memcpy(t.Seg[0].fFactor, f0, 32);
    std::memcpy(t.Seg[1].fWidth, w1, 32);
    std::memcpy(t.Seg[1].fFactor, f1, 32);
    std::memcpy(t.Seg[2].fWidth, w2, 32);
    std::memcpy(t.Seg[2].fFactor, f2, 32);
    for (int s = 0; s < 8; ++s)
        t.Seg[s].dwBits = 0x100u | uint32_t(1 << s);

    ASSERT_EQ(drive.SetPhGrayMode(2, 0, 0), 1);
    const auto steps = fake.CallsOf("SYS_SetRicohWaveSegParam");
    ASSERT_EQ(steps.size(), 128u); // two channels
    struct Point
    {
        int step;
        float value, width;
    };
    const Point points[] = {
        {0, 0, 1},     {1, 5, 2},       {2, 0, 0.1f},      {3, -20, 0.5f}, {7, 0, 0.1f}, // slack 0.5 > 0.1
        {8, 0, 0.1f},  {14, 0, 0.1f},   {15, 5.0f / 3, 3},                               // a slope: kept
        {16, 0, 0.4f}, {23, 0, 1.225f},                                                  // 2 - 0.6 - 0.175
        {63, 0, 0.1f},
    };
    for (const Point& pt : points) {
        SCOPED_TRACE(pt.step);
        const auto& args = steps[size_t(pt.step)].args;
        EXPECT_EQ(args[0], "0");
        EXPECT_EQ(args[1], std::to_string(pt.step));
        EXPECT_NEAR(F(args[2]), pt.value, 1e-4);
        EXPECT_NEAR(F(args[3]), pt.width, 1e-4);
    }
    // The channel voltage from the table's base; the M/N values (the complement of the low 8 bits) once a board.
    const auto volts = fake.CallsOf("SYS_SetRicohVoltageRange");
    ASSERT_EQ(volts.size(), 2u);
    EXPECT_THAT(volts[0].args, ElementsAre("0", "20", "0"));
    const auto mn = fake.CallsOf("SYS_SetRicohWaveMNValue");
    ASSERT_EQ(mn.size(), 8u);
    for (int s = 0; s < 8; ++s)
        EXPECT_THAT(mn[size_t(s)].args, ElementsAre("0", std::to_string(s), std::to_string(0xFF & ~(1 << s))));
}

TEST_F(HeadCareFake, DownloadFailuresTellTheOperatorAndKeepTheOldState)
{
    struct Case
    {
        const char* refused;
        const char* box;
        int32_t flag; // flags of channel 0 afterwards
    };
    const Case cases[] = {
        {"SYS_SetRicohGrayParam", "7", 0},        {"SYS_EnableDrvSet", "8", 0},
        {"SYS_SetRicohVoltageRange", "2", 0},     {"SYS_SetRicohWaveSegParam", "3", 1 << 9},
        {"SYS_SetRicohWaveMNValue", "3", 1 << 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        SetPrinterInfoLoadValues(*info);
        CScriptedHost boxes;
        CKeMachine fresh(Context(&boxes), peers);
        Prepare(fresh);
        fake.SetResult(c.refused, 0);
        EXPECT_EQ(fresh.headDrive.SetPhGrayMode(2, 0, 0), 0);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.box);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Ricoh");
        EXPECT_EQ(info->nHeadFlags[0] & (1 << 9), c.flag);
        EXPECT_EQ(module.lastWaveSet, 1000u);
        EXPECT_EQ(fresh.state.grayMode, 1u);
        fake.SetResult(c.refused, 1);
    }
}

TEST_F(HeadCareFake, OnlyAGrayModeChangeOnSetOneIsRefusedWithItsOwnBox)
{
    ASSERT_EQ(drive.SetPhGrayMode(2, 0, 0), 1);
    fake.Clear();
    fake.SetResult("SYS_SetRicohGrayParam", 0);
    EXPECT_EQ(drive.SetPhGrayMode(1, 1, 0), 0);
    EXPECT_THAT(host.Texts(), ElementsAre("9"));
    EXPECT_EQ(machine.state.grayMode, 2u);
    EXPECT_TRUE(fake.CallsOf("SYS_SetRicohWaveSegParam").empty());
    // The fire interval of the forced mode: 1e9 / 10,000 Hz.
    EXPECT_THAT(fake.CallsOf("SYS_SetFireInteVal")[0].args, ElementsAre("100000", "0"));
}

TEST_F(MachineFake, VoltageLookUpEntryOfAVoltage)
{
    auto table = std::make_unique<tag_WaveVolAdjLKT>();
    std::memset(table.get(), 0, sizeof *table);
    table->dwState = 1;
    table->fLowest = 0.0f;
    table->fHighest = 24.0f;
    table->fStep = 0.1f;
    table->bMeasured[3] = 1;
    for (int i = 0; i < kVolLktEntries; ++i)
        table->nSetting[3][i] = 10000 + i;
    CHeadDrive& drive = machine.headDrive;
    int out = -1;
    EXPECT_EQ(drive.GetRicohVolSetVal(3, 12.0f, &out), 0) << "no table";
    machine.state.voltageTable = table.get();

    struct Case
    {
        unsigned channel;
        float volts;
        int result, entry;
    };
    const Case cases[] = {
        {3, 12.34f, 1, 123}, {3, 0.0f, 1, 0},     {3, 23.95f, 1, 239}, // inside
        {3, 30.0f, 1, 1023}, {3, 24.0f, 1, 1023}, {3, -0.5f, 1, 1023}, // outside: the last entry
        {4, 12.0f, 0, 0},    {256, 12.0f, 0, 0},                       // not measured, no such channel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volts);
        out = -1;
        EXPECT_EQ(drive.GetRicohVolSetVal(c.channel, c.volts, &out), c.result);
        EXPECT_EQ(out, c.result ? 10000 + c.entry : -1);
    }
    table->dwState = 0;
    EXPECT_EQ(drive.GetRicohVolSetVal(3, 12.0f, &out), 0) << "not computed";
}

// ---- Flash, ink supply and purge outputs

TEST_F(HeadCareFake, BurstPatternFromOnTimeAndPeriod)
{
    struct Case
    {
        float hz;
        int onMs, periodMs, on, off;
    };
    const Case cases[] = {
        {1000, 3, 10, 3, 7},      // plain
        {2, 100, 500, 1, 1},      // an on-count of 0 goes out as 1 (the off-count is reduced by the 0)
        {1000, 300, 100, 300, 0}, // a period shorter than the on-time: no pause
        {0, 100, 500, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        int on = -1, off = -1;
        CInk::BurstCounts(c.hz, c.onMs, c.periodMs, on, off);
        EXPECT_EQ(on, c.on);
        EXPECT_EQ(off, c.off);
    }
}

TEST_F(HeadCareFake, IdleFlashIsCappedAtTheMaximumFireFrequency)
{
    struct Case
    {
        float idleHz;
        const char* fired;
        bool settingClosed;
    };
    const Case cases[] = {{2.0f, "2", true}, {50000.0f, "20000", true}, {0.0f, "0", false}};
    tag_PRINT_PARAM& p = *param;
    p.nFlashOnTime = 100;
    p.nFlashPeriod = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idleHz);
        p.fIdleFlashHz = c.idleHz;
        fake.Clear();
        ink.SetFlashPrint(1);
        const auto names = fake.Names();
        EXPECT_EQ(names.front(), "IMG_SetFlashParam");
        EXPECT_EQ(!fake.CallsOf("SYS_EnableDrvSet").empty(), c.settingClosed);
        const auto flash = fake.CallsOf("IMG_SetFlashPrint");
        ASSERT_EQ(flash.size(), 1u);
        EXPECT_THAT(flash[0].args, ElementsAre(c.fired, "0.5", "0.1", "3"));
    }
    fake.Clear();
    ink.SetFlashPrint(0);
    EXPECT_THAT(fake.Names(), ElementsAre("IMG_SetFlashPrint"));
    EXPECT_THAT(fake.Calls()[0].args, ElementsAre("0", "1", "1", "3"));
}

TEST_F(HeadCareFake, PurgeThroughTheCarriageOutputs)
{
    struct Case
    {
        const char* name;
        unsigned command, mask;
        uint32_t options;
        int sataCard, abort;
        std::vector<std::string> outputs; // SYS_SetCarRevOutput values
        std::vector<std::string> steps;   // output and pump calls
        uint64_t minMs, maxMs;
    };
    const std::vector<std::string> purge = {"SYS_SetCarRevOutput", "SYS_SetPumpInk", "SYS_SetCarRevOutput",
                                            "SYS_SetPumpInk"};
    const Case cases[] = {
        {"stop", 1, 5, 0, 0, 0, {"5", "0"}, {"SYS_SetCarRevOutput", "SYS_SetCarRevOutput", "SYS_SetPumpInk"}, 0, 0},
        {"purge", 0, 5, 0, 0, 0, {"5", "0"}, purge, 1500, 1600},
        {"purge, shifted mask", 0, 5, 0x10, 0, 0, {"10", "0"}, purge, 1500, 1600},
        {"purge, motion card keeps the mask", 0, 5, 0x10, 1, 0, {"5", "0"}, purge, 1500, 1600},
        {"aborted purge", 0, 5, 0, 0, 1, {"5", "0"}, purge, 0, 0},
    };
    param->nPurgeTime = 1500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        param->dwConfigOptions = c.options;
        fake.SetResult("SYS_IsSataMovCard", c.sataCard);
        fake.Clear();
        int abort = c.abort;
        const uint64_t t0 = clock.NowMs();
        EXPECT_EQ(ink.SetShoveInk(c.command, c.mask, &abort), 1);
        const uint64_t elapsed = clock.NowMs() - t0;
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LE(elapsed, c.maxMs);
        std::vector<std::string> outputs, steps;
        for (const auto& call : fake.Calls()) {
            if (call.name == "SYS_SetCarRevOutput") outputs.push_back(call.args[0]);
            if (call.name == "SYS_SetCarRevOutput" || call.name == "SYS_SetPumpInk") steps.push_back(call.name);
        }
        EXPECT_EQ(outputs, c.outputs);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST_F(HeadCareFake, SupplyCirculationPurgeKeyAndTank)
{
    ink.EnableInkSupply(1, 0x0F);
    EXPECT_THAT(fake.CallsOf("SYS_EnableSupply")[0].args, ElementsAre("1", "15"));

    param->fInkCycleTimeA = 1.5f;
    param->fInkCycleTimeB = 2.25f;
    ink.ResetInkCycleCtl();
    EXPECT_THAT(fake.CallsOf("SYS_SetInkCyclePump")[0].args, ElementsAre("128", "1500", "2250"));

    struct Key
    {
        int state;
        int result;
        uint64_t ms;
    };
    for (const Key& k : {Key{0, 0, 0}, Key{1, 1, 500}}) {
        fake.SetResult("SYS_GetManualPurgeState", k.state);
        const uint64_t t0 = clock.NowMs();
        EXPECT_EQ(ink.QueryManualPurgePressed(), k.result);
        EXPECT_EQ(clock.NowMs() - t0, k.ms);
    }

    struct Word
    {
        int64_t value;
        int tank;
    };
    for (const Word& w : {Word{3, 1}, Word{2, 0}, Word{0, 0}}) {
        fake.SetResult("SYS_GetCapState", w.value);
        EXPECT_EQ(ink.GetInkTankState(), w.tank) << w.value;
    }
    struct State
    {
        int64_t engine;
        int flashing, printing;
    };
    for (const State& s : {State{0, 0, 0}, State{1, 0, 1}, State{2, 1, 0}}) {
        fake.SetResult("IMG_GetPrintState", s.engine);
        EXPECT_EQ(ink.GetFlashPrintState(), s.flashing) << s.engine;
        EXPECT_EQ(ink.GetPrintState(), s.printing) << s.engine;
    }
}

TEST_F(HeadCareFake, WipeStrokesAndWhatEndsThem)
{
    struct Case
    {
        const char* name;
        int wipeCount;
        int escapeAfter; // strokes before the operator presses Escape (-1: never)
        int abort;
        std::vector<std::string> strokes; // direction of each MOV_MoveX stroke
    };
    const Case cases[] = {
        {"no wipe", 0, -1, 0, {}},
        {"two wipes", 2, -1, 0, {"0", "1", "0", "1"}},
        {"Escape after the second stroke", 3, 2, 0, {"0", "1"}},
        {"abort", 2, -1, 1, {"0"}},
    };
    tag_PRINT_PARAM& p = *param;
    p.fXDpi = 720;
    p.fCleanPosMm = 10;
    p.fWipeStrokeMm = 200;
    const int cleanX = 80000000 - 283;
    fake.SetResult("MOV_GetXPosition", cleanX); // the carriage stands at the clean position
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.nWipeCount = c.wipeCount;
        fake.Clear();
        int abort = c.abort;
        // The host counts polls of the toggle: poll 0 is the wipe's look at the start, poll n the one after
        // stroke n. Without a press during the wipe, one came before it (and must not end it).
        struct EscapeAt : CScriptedHost
        {
            int polls = 0, at = 0;
            bool EscapeToggled() override { return polls++ == at; }
        } escape;
        escape.at = c.escapeAfter < 0 ? 0 : c.escapeAfter;
        CKeMachine wiping(Context(&escape), peers);
        EXPECT_EQ(wiping.ink.DoCleanShoveInkHead(&abort, 1), 1);
        std::vector<std::string> steps, strokes;
        for (const auto& call : fake.Calls()) {
            if (call.name == "SYS_SetCleaner" || call.name == "MOV_MoveX") steps.push_back(call.name);
            if (call.name == "MOV_MoveX" && call.args[2] == "5669") strokes.push_back(call.args[0]);
        }
        EXPECT_EQ(strokes, c.strokes);
        // To the stroke start (already there), wiper on, the strokes, wiper off.
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps[0], "MOV_MoveX");
        EXPECT_EQ(steps[1], "SYS_SetCleaner");
        EXPECT_EQ(steps.back(), "SYS_SetCleaner");
        EXPECT_EQ(steps.size(), 3 + c.strokes.size());
    }
}
