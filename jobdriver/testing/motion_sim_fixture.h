#pragma once
// The simulated printer set up for motion: the carriage at home with its counter reading its physical position,
// the home-side limit switch kZeroOffset beyond home and the far one kTravel counts before that, the feed's counter at
// its zero (0x80000) with one count a feed unit, direction 0 feeding forward, speeds slow enough that a 1 ms poll sees
// every 40 units of feed, the heads at their top (safe for the carriage), the machine homed.
#include "common/units.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"

constexpr int kTravel = 200000;
constexpr int kZeroOffset = 5000;
constexpr double kFarEnd = double(kXHome) + kZeroOffset - kTravel; // the positive limit switch
constexpr float kXDpi = 720;
constexpr float kYDpi = 360;
constexpr uint32_t kYSpeed = 20000;
constexpr int kHalfRow = 1280 * 48 / 2;

class MotionSim : public KestrinSim
{
  public:
    explicit MotionSim(CKeContext* onto = nullptr) : KestrinSim(onto)
    {
        machineConfig.xStart = kXHome;
        machineConfig.xNegativeLimit = kXHome + kZeroOffset;
        machineConfig.xPositiveLimit = kFarEnd;
        machineConfig.xOvertravel = 10000;
        machineConfig.xZero = SimZeroWindow{}; // no zero window: the counter is never reset by it
        machineConfig.yPositiveLimit = 300000;
        machineConfig.heightStart = machineConfig.heightTopSensor; // counter at its zero
    }

    void SetUp() override
    {
        KestrinSim::SetUp();
        ASSERT_TRUE(Connect());
        UseTwoGroupLayout(context.Param());
        MotionParameters(context.Param());
        ke.SetMachineParameter(0);
        ASSERT_EQ(ke.InitKestrin(), 0);
        ke.MachineState().homed = 1;
        PlaceCarriage(kXHome);
        PlaceFeed(0);
        ClearLogs();
    }

    static void MotionParameters(tag_PRINT_PARAM& p)
    {
        p.fXDpi = kXDpi;
        p.fYDpi = kYDpi;
        const uint32_t xSpeeds[5] = {100000, 50000, 50000, 50000, 50000};
        for (int i = 0; i < 5; ++i) {
            p.dwXSpeed[i] = xSpeeds[i];
            p.dwYSpeed[i] = kYSpeed;
        }
        p.fXMoveScale = 1;     // X pulses per count
        p.fYStepScale = 1;     // feed pulses per feed unit
        p.fPassStepFactor = 1; // the same at every speed index
        p.fYRollScale = 1;
        p.dwMotionFlags = 2; // the feed's direction bit turned round: direction 0 feeds forward
        p.fYFeedScale = 1;   // encoder counts per feed unit
        p.nXJogDots = kTravel;
        p.nXZeroOffset = kZeroOffset;
        p.nJetsPerGroup = 1280;
        p.fCleanPosMm = 50;
        p.nYTravel = 100000;
    }

    // The carriage at position (physical counts), its counter and print encoder reading the same.
    void PlaceCarriage(double position)
    {
        machine->SetPosition(0, position);
        context.Dev().MOV_SetXPosition(uint32_t(position));
    }
    // Both feed motors at units (one count a unit), the counter reading 0x80000 + units.
    void PlaceFeed(int units)
    {
        machine->SetPosition(1, units);
        machine->SetPosition(2, units);
        context.Dev().MOV_SetYPosition(uint32_t(0x80000 + units), 0);
    }
    void SetFeedSpeed(uint32_t speed)
    {
        for (uint32_t& s : context.Param().dwYSpeed)
            s = speed;
        ke.Motion().UpdateMovConfig();
    }
    // Heads lower than the print gap and thickness allow under the reference height.
    void MakeHeadsUnsafe()
    {
        context.Param().fRefHeightMm = 3;
        context.Param().fPrintGapMm = 5;
        context.Param().fMediaThicknessMm = 1;
    }
    size_t FeedRuns()
    {
        size_t n = 0;
        for (const SimAxisRunRecord& r : machine->Runs())
            n += r.axis == 1;
        return n;
    }
    std::vector<SimAxisRunRecord> CarriageRuns()
    {
        std::vector<SimAxisRunRecord> out;
        for (const SimAxisRunRecord& r : machine->Runs())
            if (r.axis == 0) out.push_back(r);
        return out;
    }
};
