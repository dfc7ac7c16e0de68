// The machine's subsystems on the simulated printer, each on a context of the test's own: the board is brought up
// by the fixture, then homing and capping run on a parameter block, printer information and module state that
// are not the process's, so what they do follows the local block alone.
#include "jobdriver/internal/module_state.h"
#include "jobdriver/machine/internal/machine.h"

#include "common/record_flags.h"
#include "jobdriver/results.h"
#include "jobdriver/testing/capping_geometry.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "jobdriver/testing/recording_peers.h"

#include <memory>

namespace {

class KestrinMachineSim : public KestrinSim
{
  public:
    // The carriage mid-travel; the carriage-height drive 10 counts a millimetre with its top sensor at physical
    // 200 (counter 0x8000), the heads at the print height (physical 670) over a table at 700, the capping station
    // 5,000 counts from home with its cap at physical 685.
    KestrinMachineSim()
    {
        machineConfig.xStart = 79990000;
        machineConfig.heightTopStop = 0;
        machineConfig.heightTopSensor = 200;
        machineConfig.heightBottomStop = 1000;
        machineConfig.heightStart = 670;
        machineConfig.heightTable = 700;
        machineConfig.mediaThickness = 10;
        machineConfig.capWindow = {double(kXHome) - kCappingStationOffset - 100,
                                   double(kXHome) - kCappingStationOffset + 100};
        machineConfig.capHeight = 685;
    }

    // The board up and its motion set up from the process's block; the local block a copy of it.
    void SetUp() override
    {
        KestrinSim::SetUp();
        ASSERT_EQ(Initialise(), 0);
        tag_PRINT_PARAM& p = context.Param();
        p.nMachineType = 0;
        p.dwConfigOptions = 0;
        p.fYFeedScale = 1;
        UseCappingGeometry(p);
        ke.SetMachineParameter(0);
        *param = p;
        *info = context.Info();
        ClearLogs();
    }

    void Settle()
    {
        for (int i = 0; i < 600 && (machine->Running(0) || machine->Running(1)); ++i)
            clock.Advance(100);
    }

    std::unique_ptr<tag_PRINT_PARAM> param = std::make_unique<tag_PRINT_PARAM>();
    std::unique_ptr<tag_Printer_Info> info = std::make_unique<tag_Printer_Info>();
    KeModuleState module;
    CRecordingPeers peers;
};

} // namespace

// The carriage homes to the zero offset of the local block; the process's block and the process's machine state
// are left as they were.
TEST_F(KestrinMachineSim, CarriageHomesByTheLocalBlock)
{
    for (int zeroOffset : {1000, 3000}) {
        SCOPED_TRACE(zeroOffset);
        param->nXZeroOffset = zeroOffset;
        const int32_t processOffset = context.Param().nXZeroOffset;
        CKeMachine local(KeMachineContext{&context.Dev(), param.get(), info.get(), &module, &host, &context.Mcu()},
                         peers);
        peers.flash.clear();
        EXPECT_EQ(local.homing.ResetCarriage(), KeCallerCode(KeHomeResult::Done));
        Settle();
        EXPECT_EQ(machine->PrintEncoder(), int64_t(kXHome));
        EXPECT_NEAR(machine->Position(0), 80000000.0 - zeroOffset, 20);
        EXPECT_EQ(local.state.homed.load(), 1);
        EXPECT_EQ(ke.MachineState().homed.load(), 0);
        EXPECT_EQ(context.Param().nXZeroOffset, processOffset);
        // The idle flash off on entry and back on once homed.
        EXPECT_EQ(peers.flash, (std::vector<int>{0, 1}));
    }
}

// Uncapping and capping by the carriage height on the local block: the heads go to the block's capping depth and
// come back to its print height, and the local capped flag follows.
TEST_F(KestrinMachineSim, CappingFollowsTheLocalBlock)
{
    // Home is where the station's offset is counted from: no zero offset.
    param->nXZeroOffset = 0;
    CKeMachine local(KeMachineContext{&context.Dev(), param.get(), info.get(), &module, &host, &context.Mcu()}, peers);
    ASSERT_EQ(local.homing.ResetCarriage(), 1);
    Settle();
    param->dwConfigOptions = config_opt::kCapByHeight;
    EXPECT_EQ(local.capping.DoPrintHeadCapping(1, nullptr), KeCallerCode(KeCapResult::Done));
    EXPECT_EQ(local.state.capped.load(), 1);
    EXPECT_TRUE(machine->Capped());
    EXPECT_NEAR(double(machine->HeightCounter(0)), double(0x8000 + 490), 3.0) << "at the capping depth";
    EXPECT_EQ(ke.Capping().GetCappingState(), 0);
    EXPECT_EQ(local.capping.DoPrintHeadCapping(0, nullptr), KeCallerCode(KeCapResult::Done));
    EXPECT_EQ(local.state.capped.load(), 0);
    EXPECT_FALSE(machine->Capped());
    EXPECT_NEAR(double(machine->HeightCounter(0)), double(0x8000 + 470), 3.0) << "back at the print height";
}
