// Homing on the simulated machine, on virtual time. The carriage's home-side switch is at 80,000,000, its far
// switch at 79,000,000, its zero signal at 79,999,000 .. 79,999,100; a table machine's feed motors have their
// zero signals at -5,000 .. -4,900 (the feed's direction reversed in the motion flags, so a move in direction 1
// runs towards lower counts, back to zero, and the search finds the zero signals below the start).
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/keobj.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"

#include <functional>

namespace {

constexpr uint32_t kRunOut = 1u << 13;

// The head-board power as the library last switched it (-1: not switched).
int g_headPower = -1;

int RecordHeadPower(int on, uint32_t boardMask)
{
    g_headPower = on;
    return GetBrindleApi().SYS_SetPHBPower(on, boardMask);
}

class HomingSim : public KestrinSim
{
  public:
    HomingSim() { machineConfig = World(); }

    void SetUp() override
    {
        KestrinSim::SetUp();
        g_headPower = -1;
        m_api = GetBrindleApi();
        m_api.SYS_SetPHBPower = RecordHeadPower;
        context.SetDeviceApi(m_api);
    }
    void TearDown() override
    {
        context.SetDeviceApi(GetBrindleApi());
        KestrinSim::TearDown();
    }

    static SimMachineConfig World()
    {
        SimMachineConfig c;
        c.xStart = 79990000; // mid-travel
        c.yZero = {-5000, -4900};
        c.yZero2 = {-5000, -4900};
        return c;
    }

    void Restart(const SimMachineConfig& config)
    {
        TearDown();
        machineConfig = config;
        SetUp();
    }

    void Start(int type, int zeroOffset)
    {
        ASSERT_EQ(Initialise(), 0);
        tag_PRINT_PARAM& p = context.Param();
        p.nMachineType = uint32_t(type);
        p.nXZeroOffset = zeroOffset;
        p.dwConfigOptions = 0;
        p.dwMotionFlags |= 2; // the feed runs towards lower counts in direction 1
        p.fYFeedScale = 1;
        p.fPassStepFactor = 1; // the feed's pulses per unit at speed indexes other than 0
        ke.SetMachineParameter(0);
        ke.MachineState().homed = 0;
        ClearLogs();
    }

    // Lets every motion end.
    void Settle()
    {
        for (int i = 0; i < 600 && (machine->Running(0) || machine->Running(1)); ++i)
            clock.Advance(100);
    }

    bool RunOutOn()
    {
        const std::vector<SimOutputChange> outputs = machine->Outputs();
        return !outputs.empty() && (outputs.back().value & kRunOut);
    }

    BrindleApi m_api;
};

TEST_F(HomingSim, ResetCarriageRunsToTheHomeSwitchOrTheZeroSignal)
{
    struct Case
    {
        const char* name;
        int type;
        int zeroOffset;
        double home; // physical position of the count 80,000,000
    } cases[] = {
        {"to the home-side switch", 0, 1000, 80000000 - 1000},
        {"to the zero signal", 2, -1000, 79999000 + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(World());
        Start(c.type, c.zeroOffset);
        EXPECT_EQ(ke.Homing().ResetCarriage(), 1);
        Settle();
        EXPECT_EQ(machine->PrintEncoder(), int64_t(kXHome));
        EXPECT_NEAR(machine->Position(0), c.home, 20);
        EXPECT_EQ(context.Dev().MOV_GetYPosition(), 0x80000u);
        EXPECT_TRUE(RunOutOn());
        EXPECT_EQ(g_headPower, 1);
        EXPECT_EQ(ke.MachineState().homed.load(), 1);
    }
}

TEST_F(HomingSim, ResetCarriageFailures)
{
    struct Case
    {
        const char* name;
        std::function<void(SimMachineConfig&)> machine;
        bool crash;
        int result;
    } cases[] = {
        {"never moves", [](SimMachineConfig& c) { c.xCountsPerPulse = 0; }, false, -2},
        {"runs backwards", [](SimMachineConfig& c) { c.xReversed = true; }, false, -3},
        {"crash input", nullptr, true, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachineConfig config = World();
        if (c.machine) c.machine(config);
        Restart(config);
        Start(0, 0);
        if (c.crash) machine->SetCrash(true);
        EXPECT_EQ(ke.Homing().ResetCarriage(), c.result);
        EXPECT_FALSE(machine->Running(0));
        EXPECT_FALSE(machine->Running(1));
        EXPECT_EQ(ke.MachineState().homed.load(), 0);
    }
}

TEST_F(HomingSim, EscapeStopsEveryAxis)
{
    struct Case
    {
        const char* name;
        int type;
        std::function<int(CKestrin&)> homing;
    } cases[] = {
        {"carriage", 0, [](CKestrin& k) { return k.Homing().ResetCarriage(); }},
        {"carriage and feed", 1, [](CKestrin& k) { return k.Core().Machine().homing.ResetMecOrigin(); }},
        {"two-motor table", 1, [](CKestrin& k) { return k.Homing().ResetUvOrigin(); }},
        {"two-motor feed", 1, [](CKestrin& k) { return k.Core().Machine().homing.ResetPondrelOrigin(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(World());
        Start(c.type, -1000);
        // A press before the homing is its starting state; the one after it cancels.
        host.PressEscape(2);
        EXPECT_EQ(c.homing(ke), 0);
        EXPECT_FALSE(machine->Running(0));
        EXPECT_FALSE(machine->Running(1));
    }
}

TEST_F(HomingSim, TableMachines)
{
    struct Case
    {
        const char* name;
        bool dual;
        int stalled; // motor, or -1
        bool syncError;
        int result;
    } cases[] = {
        {"carriage and feed", false, -1, false, 1},
        {"carriage and feed, the feed stalls", false, 1, false, -7},
        {"two-motor table", true, -1, false, 1},
        {"two-motor table, synchronisation error", true, -1, true, -12},
        {"two-motor table, the second motor stalls", true, 2, false, -14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(World());
        Start(1, -500); // home 500 counts above the zero signal
        if (c.stalled >= 0) machine->SetStalled(c.stalled, true);
        if (c.syncError) machine->SetSyncError(true);
        EXPECT_EQ(c.dual ? ke.Homing().ResetUvOrigin() : ke.Core().Machine().homing.ResetMecOrigin(), c.result);
        if (c.result == 1) {
            Settle();
            EXPECT_EQ(ke.MachineState().homed.load(), 1);
            EXPECT_EQ(machine->PrintEncoder(), int64_t(kXHome));
            EXPECT_NEAR(machine->Position(0), 79999000 + 500, 20);
            EXPECT_NEAR(double(context.Dev().MOV_GetYPosition()), double(0x80000), 20);
            EXPECT_NEAR(double(context.Dev().MOV_GetZPosition()), double(0x80000), 20);
            EXPECT_TRUE(RunOutOn());
        } else {
            EXPECT_EQ(ke.MachineState().homed.load(), 0);
            EXPECT_FALSE(machine->Running(0));
            EXPECT_FALSE(machine->Running(1));
        }
        machine->SetStalled(1, false);
        machine->SetStalled(2, false);
    }
}

} // namespace
