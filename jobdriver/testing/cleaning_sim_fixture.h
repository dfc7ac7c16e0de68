#pragma once
// Head cleaning on the simulated printer, on a machine of the test's own (MachineSim): the pump, wiper and flash
// steps of the recording table noted with their time, and a machine set up for the cleanings (the clean position,
// the flash, the purge, the wipe strokes, the heights).
#include "jobdriver/testing/machine_sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>

using ::testing::ElementsAreArray;

namespace {

// Steps with their time, from a few wrapped entries of the recorder's table.
struct Step
{
    std::string name;
    uint64_t timeMs;
};
std::vector<Step> g_steps;
std::function<void()> g_onStep;

void NoteStep(const char* name)
{
    g_steps.push_back({name, GetTickCount64()});
    if (g_onStep) g_onStep();
}
void PumpStep(...)
{
    NoteStep("pump");
}
void WiperStep(...)
{
    NoteStep("wiper");
}
int FlashStep(float hz, float period, float on, uint32_t mask)
{
    NoteStep(hz > 0 ? "flash on" : "flash off");
    return GetBrindleApi().IMG_SetFlashPrint(hz, period, on, mask);
}

constexpr int kCleanPosMm = 50;
const double kCleanX = double(kXHome) - int(kCleanPosMm * kXDpi / 25.4f + 0.45f);

class CleanSim : public MachineSim
{
  public:
    void SetUp() override
    {
        MachineSim::SetUp();
        tag_PRINT_PARAM& p = P();
        p.fCleanPosMm = kCleanPosMm;
        p.nFlashBeforePatternMs = 400; // the high-flash time
        p.fHighFlashHz = 2000;
        p.nPurgeTime = 3000;
        p.fPurgeSettleS = 2;
        p.fWipeStrokeMm = 20;
        p.nWipeCount = 2;
        // Heights: the reference 200 mm below zero, 2 mm print gap on 1 mm media; wiping and capping 1 mm deeper.
        p.fRefHeightMm = 200;
        p.fPrintGapMm = 2;
        p.fMediaThicknessMm = 1;
        p.fWipeDepthMm = 1;
        p.fCappingDepthMm = 1;
        p.fHeightCountsPerMm = 10;
        p.fHeightJogMm = 60;
        // A quick height axis: no step of the cleaning waits on how long a height move takes, and each poll of a
        // move costs the run its transfers.
        p.fHeightSpeed = 200;
        module.headVoltageOk = 1;
        g_steps.clear();
        g_onStep = nullptr;
        recorder.Api().SYS_SetPumpInk = PumpStep;
        recorder.Api().SYS_SetCleaner = WiperStep;
        recorder.Api().IMG_SetFlashPrint = FlashStep;
    }
    void TearDown() override
    {
        g_onStep = nullptr;
        MachineSim::TearDown();
    }

    long Count(const char* name) const
    {
        return long(std::count_if(g_steps.begin(), g_steps.end(), [name](const Step& s) { return s.name == name; }));
    }
    std::vector<std::string> StepNames() const
    {
        std::vector<std::string> out;
        for (const Step& s : g_steps)
            out.push_back(s.name);
        return out;
    }
    uint64_t Between(size_t a, size_t b) const { return g_steps.at(b).timeMs - g_steps.at(a).timeMs; }
    std::vector<SimFlashChange> FlashesFrom(size_t from) const
    {
        std::vector<SimFlashChange> c = machine->FlashChanges();
        c.erase(c.begin(), c.begin() + long(std::min(from, c.size())));
        return c;
    }
};

} // namespace
