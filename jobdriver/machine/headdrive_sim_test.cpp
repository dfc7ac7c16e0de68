// Gray modes, the waveform download and the voltage measurement on the simulated printer, on a machine of the
// test's own: what lands in the head-driver boards, what the device layer was asked, and the measured table against
// the boards' voltage curve.
#include "common/checksum.h"
#include "common/wave_records.h"
#include "jobdriver/testing/machine_sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

using ::testing::ElementsAre;

namespace {

// Step words the host handed out per channel, as the device layer gave them back (the segment data as sent).
std::map<int, std::vector<uint32_t>> g_sentSteps;
int g_refusedVoltageChannel = -1;

int RecordingSegParam(int channel, int step, float value, float width, uint32_t* word)
{
    recording_api_detail::Note("SYS_SetRicohWaveSegParam");
    const int ok = GetBrindleApi().SYS_SetRicohWaveSegParam(channel, step, value, width, word);
    std::vector<uint32_t>& steps = g_sentSteps[channel];
    steps.resize(64);
    if (word && step >= 0 && step < 64) steps[size_t(step)] = *word;
    return ok;
}

int RefusingVoltage2(int channel, int first, int second)
{
    recording_api_detail::Note("SYS_SetRicohVoltageRange2");
    if (channel == g_refusedVoltageChannel) return 0;
    return GetBrindleApi().SYS_SetRicohVoltageRange2(channel, first, second);
}

// A waveform set with a few shaped segments: a rise, a hold, a fall with a skipped point.
void FillSet(tag_GHWAVETIMESEG& set, uint32_t mode, uint32_t timing, float base)
{
    std::memset(&set, 0, sizeof set);
    set.dwGrayMode = mode;
    set.dwGrayTiming = timing;
    for (tag_GHWAVETABLE& t : set.Table) {
        t.fBaseVoltage = base;
        for (int s = 0; s < 3; ++s) {
            tag_GHWAVESEG& seg = t.Seg[s];
            seg.dwBits = 0x0F0u >> s;
            for (int l = 0; l < 8; ++l) {
                seg.fWidth[l] = (s == 2 && l == 3) ? 0.0f : 0.25f + 0.05f * float(l);
                seg.fFactor[l] = s == 0 ? 0.125f * float(l + 1) : (s == 1 ? 1.0f : 1.0f - 0.1f * float(l));
            }
        }
    }
}

class KestrinGraySim : public LocalMachine<KestrinSim>
{
  public:
    void SetUp() override
    {
        KestrinSim::SetUp();
        g_sentSteps.clear();
        g_refusedVoltageChannel = -1;
        // Models of our own on the boards the layout uses, so that the test can look into them.
        for (int g : {0, 1, 16, 18}) {
            auto model = std::make_shared<CSimHeadDriverModel>(1);
            models[g] = model;
            board->WithSubBoard(g / 16, [&](CSimSubBoard& s) { AttachHeadDriverModel(s.drivers[g % 16], model); });
        }
        recorder.Api().SYS_SetRicohWaveSegParam = &RecordingSegParam;
        recorder.Api().SYS_SetRicohVoltageRange2 = &RefusingVoltage2;
        ASSERT_EQ(Initialise(), 0);
        BuildLocalMachine(false);
        tag_PRINT_PARAM& p = P();
        p.nGreyFireHz = 10000;
        for (unsigned s = 0; s < 3; ++s)
            FillSet(*WaveSet(p, s), 1 + s, 0x1C0u + s, 18.0f + float(s));
        p.dwWaveStamp = 0x1234;
        p.fVoltage[1] = 21.5f;  // an override of the base voltage
        p.fVoltage2[64] = 0.5f; // an offset
        recorder.Clear();
        ClearLogs();
    }

    int SegParamCalls() const
    {
        const auto names = recorder.Names();
        return int(std::count(names.begin(), names.end(), "SYS_SetRicohWaveSegParam"));
    }
    std::vector<uint32_t> DriverWords(int g)
    {
        return board->WithSubBoard(g / 16, [g](CSimSubBoard& s) { return s.drivers[g % 16].words; });
    }

    std::map<int, std::shared_ptr<CSimHeadDriverModel>> models;
};

uint32_t CrcOf(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(w >> (8 * k)));
    return Crc32NoFinalXor(bytes.data(), bytes.size());
}

} // namespace

TEST_F(KestrinGraySim, DownloadFillsEveryLinkedChannelAndLeavesAnUnlinkedBoardAlone)
{
    (*printerInfo).nHeadFlags[0] = 1; // its board was not linked at an earlier download
    ASSERT_EQ(local->headDrive.SetPhGrayMode(2, 0, 0), 1);
    EXPECT_TRUE(host.Boxes().empty());
    const tag_Printer_Info& info = *printerInfo;

    // Board 1 is of the 0x160 kind: its channel pair shares the even channel's waveform.
    struct Case
    {
        int channel, board, local;
        float volts;
    };
    const Case cases[] = {
        {0, 0, 0, 19.0f}, {1, 0, 1, 21.5f}, {4, 1, 0, 19.0f + 2.0f}, {64, 16, 0, 19.5f}, {65, 16, 1, 19.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        ASSERT_EQ(g_sentSteps.count(c.channel), 1u);
        const std::vector<uint32_t>& sent = g_sentSteps[c.channel];
        const CSimHeadDriverModel& model = *models[c.board];
        EXPECT_EQ(std::vector<uint32_t>(model.Steps(c.local), model.Steps(c.local) + 64), sent);
        EXPECT_EQ(model.ChannelCrc(c.local), CrcOf(sent));
        EXPECT_EQ(model.Voltage(c.local) >> 12, uint32_t(std::trunc(c.volts * 46.5f)));
        EXPECT_EQ(info.nHeadFlags[c.channel] & 0x301, 0);
        // The first point holds at least 0.5 us, flat: count 20, rising, slope 0.
        EXPECT_EQ(sent[0], (1u << 17) | 20u << 8);
    }
    EXPECT_EQ(g_sentSteps.count(5), 0u);
    // The standard voltages without the 0x160 board's extra 2 V.
    EXPECT_FLOAT_EQ(local->state.stdVoltage[4], 19.0f);
    EXPECT_FLOAT_EQ(local->state.stdVoltage[64], 19.5f);

    // Board 18 is not linked: its channels are marked and it hears nothing.
    EXPECT_EQ(info.nHeadFlags[72] & 1, 1);
    EXPECT_EQ(info.nHeadFlags[73] & 1, 1);
    EXPECT_TRUE(DriverWords(18).empty());
    EXPECT_EQ(g_sentSteps.count(72) + g_sentSteps.count(73), 0u);

    // The boards end with Vcom on and the setting mode closed.
    for (int g : {0, 1, 16})
        EXPECT_FALSE(models[g]->SettingOpen()) << g;
    EXPECT_EQ(DriverMcu(1)->voltageCommands, 1);
}

TEST_F(KestrinGraySim, WhatMakesTheNextCallDownloadAgain)
{
    struct Case
    {
        const char* name;
        unsigned firstMode;
        void (*change)(tag_PRINT_PARAM& block);
        unsigned mode;
        int force;
        bool downloads;
    };
    const Case cases[] = {
        {"same stamp, mode and set", 2, [](tag_PRINT_PARAM&) {}, 2, 0, false},
        {"new stamp", 2, [](tag_PRINT_PARAM& block) { ++block.dwWaveStamp; }, 2, 0, true},
        {"new mode and set", 2, [](tag_PRINT_PARAM&) {}, 3, 0, true},
        {"new set only: mode 1 forced", 1, [](tag_PRINT_PARAM&) {}, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(local->headDrive.SetPhGrayMode(c.firstMode, 0, 0), 1);
        c.change(P());
        recorder.Clear();
        ClearLogs();
        ASSERT_EQ(local->headDrive.SetPhGrayMode(c.mode, c.force, 0), 1);
        EXPECT_EQ(SegParamCalls() > 0, c.downloads);
        if (!c.downloads) {
            EXPECT_THAT(recorder.Names(), ElementsAre("IMG_SetPrintState", "IMG_SetFlashPrint", "IMG_SetColDataLen",
                                                      "IMG_SetColDataLen"));
            for (int g : {0, 1, 16})
                EXPECT_TRUE(DriverWords(g).empty()) << g;
        }
    }
}

TEST_F(KestrinGraySim, GrayOneWithForceTakesSetOneAndItsRepeatedTimingField)
{
    ASSERT_EQ(local->headDrive.SetPhGrayMode(2, 0, 0), 1);
    recorder.Clear();
    ClearLogs();
    ASSERT_EQ(local->headDrive.SetPhGrayMode(1, 1, 0), 1);
    // Set 1 is loaded already: only the gray parameters change, with bits 6..8 of its timing word (0x1C1: 7)
    // repeated in the four 3-bit fields from bit 3.
    EXPECT_EQ(SegParamCalls(), 0);
    const uint32_t timing = 7u * 584u;
    EXPECT_EQ(timing, 07770u);
    const uint32_t mode = 2; // set 1's mode word
    const std::vector<uint32_t> words = DriverWords(0);
    EXPECT_NE(std::find(words.begin(), words.end(), 0x0D000000u | 1u << 16 | mode << 12 | (timing & 0xFFF)),
              words.end());
    EXPECT_EQ(module.lastWaveSet, 1u);
}

TEST_F(KestrinGraySim, ASpoiledChannelCostsFourAttemptsThenTheCrcBox)
{
    models[0]->tamperChannel = 1;
    models[0]->tamperIndex = 9;
    models[0]->tamperXor = 0x100;
    EXPECT_EQ(local->headDrive.SetPhGrayMode(2, 0, 0), 0);
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ricoh");
    EXPECT_EQ(boxes[0].text, "CRC ERR:0-1  10003");
    EXPECT_EQ((*printerInfo).nHeadFlags[1] & 0x100, 0x100);
    EXPECT_EQ((*printerInfo).nHeadFlags[0] & 0x100, 0);
    EXPECT_EQ(SegParamCalls(), 64 * (1 + 4)); // channel 0 once, channel 1 four times

    // Nothing counts as loaded: the next call downloads again, and a sound board takes it.
    models[0]->tamperChannel = -1;
    recorder.Clear();
    EXPECT_EQ(local->headDrive.SetPhGrayMode(2, 0, 0), 1);
    EXPECT_GT(SegParamCalls(), 0);
    EXPECT_EQ((*printerInfo).nHeadFlags[1] & 0x100, 0);
}

TEST_F(KestrinGraySim, StandardVoltagesNotAppliedSwitchVcomOffAndFail)
{
    // The 0x160 board's microcontroller never reports its voltages applied.
    std::shared_ptr<SimDriverMcuModel> mcu = DriverMcu(1);
    board->WithSubBoard(0, [&](CSimSubBoard&) { mcu->applyAfterPolls = -1; });
    EXPECT_EQ(local->headDrive.SetPhGrayMode(2, 0, 0), 0);
    EXPECT_THAT(host.Texts(), ElementsAre("4"));
    EXPECT_EQ(models[1]->VcomBits(), 0u);
    EXPECT_FALSE(models[1]->SettingOpen());
    EXPECT_EQ(module.lastWaveSet, 1000u);

    board->WithSubBoard(0, [&](CSimSubBoard&) { mcu->applyAfterPolls = 0; });
    EXPECT_EQ(local->headDrive.SetPhGrayMode(2, 0, 0), 1);
    EXPECT_NE(models[1]->VcomBits(), 0u);
}

namespace {

class KestrinVoltageSim : public KestrinGraySim
{
  public:
    KestrinVoltageSim() { scenario.subBoards[1].linkedDrivers = 0x5; }
    void SetUp() override
    {
        KestrinGraySim::SetUp();
        table = std::make_unique<tag_WaveVolAdjLKT>();
        std::memset(table.get(), 0, sizeof *table);
        local->state.voltageTable = table.get();
        int i = 0;
        for (int g : {0, 1, 16, 18}) {
            std::shared_ptr<SimDriverMcuModel> mcu = DriverMcu(g);
            board->WithSubBoard(g / 16, [&](CSimSubBoard&) {
                mcu->drive = models[g];
                mcu->bend = 0.4f;
                for (int c = 0; c < 4; ++c, ++i) {
                    mcu->gain[c] = 14.0f + float(i % 5);
                    mcu->offset[c] = 1.0f + 0.25f * float(i % 3);
                }
            });
        }
    }
    // The setting (real-valued) at which channel c of board g gives volts.
    double Inverse(int g, int c, double volts)
    {
        const auto mcu = DriverMcu(g);
        const double a = mcu->gain[c] * mcu->bend, b = mcu->gain[c], k = mcu->offset[c] - volts;
        return 1023.0 * (-b + std::sqrt(b * b - 4 * a * k)) / (2 * a);
    }
    double Curve(int g, int c, int setting)
    {
        const auto mcu = DriverMcu(g);
        const double u = setting / 1023.0;
        return mcu->offset[c] + mcu->gain[c] * u * (1 + mcu->bend * u);
    }

    std::unique_ptr<tag_WaveVolAdjLKT> table;
};

} // namespace

TEST_F(KestrinVoltageSim, TheTableInvertsEachChannelsCurveOverTheMeasuredRange)
{
    int progress = -1;
    ASSERT_EQ(local->headDrive.ReCalRicohVolLKT(&progress, nullptr), 1);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(table->dwState, 1u);
    EXPECT_EQ(table->bComputed, 1u);
    EXPECT_FLOAT_EQ(table->fHighest, 24.0f);
    for (int channel : {0, 1, 4, 5, 64, 65, 72, 73}) {
        SCOPED_TRACE(channel);
        ASSERT_EQ(table->bMeasured[channel], 1u);
        const int g = channel / 4, c = channel % 4;
        const double low = Curve(g, c, 0), high = Curve(g, c, 127 * 8);
        int checked = 0;
        for (int i = 0; i < 240; ++i) {
            const double volts = 0.1 * i;
            const int setting = table->nSetting[channel][i];
            if (volts <= low)
                EXPECT_EQ(setting, 0) << volts;
            else if (volts > high)
                EXPECT_EQ(setting, 127 * 8) << volts;
            else {
                // Within one measured level, and with the interpolation between levels within one setting.
                EXPECT_NEAR(setting, Inverse(g, c, volts), 1.0) << volts;
                ++checked;
            }
        }
        EXPECT_GT(checked, 100);
        // Through the look-up, and outside the range the last entry.
        int out = -1;
        ASSERT_EQ(local->headDrive.GetRicohVolSetVal(unsigned(channel), 12.0f, &out), 1);
        EXPECT_NEAR(out, Inverse(g, c, 12.0), 1.0);
    }
    // The download that follows ran with the table's measurement over: the boards took the waveforms.
    EXPECT_GT(SegParamCalls(), 0);
}

TEST_F(KestrinVoltageSim, AChannelRefusedTwiceIsLeftOutAndTheTableIsPartial)
{
    g_refusedVoltageChannel = 65;
    ASSERT_EQ(local->headDrive.ReCalRicohVolLKT(nullptr, nullptr), 1);
    EXPECT_EQ(table->dwState, 2u);
    EXPECT_EQ(table->bMeasured[65], 0u);
    EXPECT_EQ(table->bMeasured[64], 1u);
    int out = 0;
    EXPECT_EQ(local->headDrive.GetRicohVolSetVal(65, 12.0f, &out), 0);
    EXPECT_EQ(local->headDrive.GetRicohVolSetVal(64, 12.0f, &out), 1);
}

TEST_F(KestrinVoltageSim, AnAbortLeavesTheTableAndForcesAReload)
{
    ASSERT_EQ(local->headDrive.SetPhGrayMode(2, 0, 0), 1);
    recorder.Clear();
    int abort = 1;
    int progress = -1;
    EXPECT_EQ(local->headDrive.ReCalRicohVolLKT(&progress, &abort), 0);
    EXPECT_EQ(abort, 1);
    EXPECT_EQ(table->dwState, 0u);
    EXPECT_EQ(table->bComputed, 0u);
    EXPECT_EQ(progress, 0);
    // Same stamp, mode and set, yet the waveforms went out again.
    EXPECT_GT(SegParamCalls(), 0);
}
