// The machine's subsystems on a context of the test's own: the recording fake's table, a parameter block, printer
// information and module state that are not the process's, and a scripted host. Nothing installs the fake or
// resets the process: a call that went past the context would reach the real device layer and miss the fake.
#include "jobdriver/testing/machine_fake_fixture.h"

#include "common/record_flags.h"
#include "jobdriver/results.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Every origin reset enters through the same guard: engines, idle flash and head power off, the motion taken over
// where the reset runs it from here, and a set crash stop ends it before anything moves. Only the carriage's own
// reset forgets that the carriage was homed.
TEST_F(MachineFake, EachOriginResetEntersThroughTheGuard)
{
    struct Case
    {
        const char* what;
        std::function<int(CHoming&)> reset;
        std::vector<std::string> calls;
        int homedAfter;
    } cases[] = {
        {"carriage",
         [](CHoming& h) { return h.ResetCarriage(); },
         {"SYS_SetCapPos", "IMG_SetPrintState", "SYS_SetPHBPower", "SYS_EnableUsbCtlMotion", "MOV_GetCrashStopState"},
         0},
        {"mechanical origin",
         [](CHoming& h) { return h.ResetMecOrigin(); },
         {"IMG_SetPrintState", "SYS_SetPHBPower", "SYS_EnableUsbCtlMotion", "MOV_GetCrashStopState"},
         1},
        {"UV table origin",
         [](CHoming& h) { return h.ResetUvOrigin(); },
         {"IMG_SetPrintState", "SYS_SetPHBPower", "SYS_EnableUsbCtlMotion", "MOV_GetCrashStopState"},
         1},
        {"table origin without motion hand-over",
         [](CHoming& h) { return h.ResetPondrelOrigin(); },
         {"IMG_SetPrintState", "SYS_SetPHBPower", "MOV_GetCrashStopState"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.Clear();
        peers.flash.clear();
        machine.state.homed = 1;
        fake.SetResult("MOV_GetCrashStopState", 1);
        EXPECT_EQ(c.reset(machine.homing), KeCallerCode(KeHomeResult::CrashStop));
        EXPECT_EQ(fake.Names(), c.calls);
        EXPECT_EQ(peers.flash, std::vector<int>{0});
        EXPECT_EQ(machine.state.homed.load(), c.homedAfter);
        for (const CBrindleFake::Call& call : fake.CallsOf("SYS_SetPHBPower"))
            EXPECT_EQ(call.args, (std::vector<std::string>{"0", "3"}));
    }
}

// Capping reads the context's parameter block and the machine's own homed flag, never the process's.
TEST_F(MachineFake, CappingRefusalsComeFromTheContextsBlock)
{
    struct Case
    {
        const char* what;
        uint32_t options;
        int homed;
        int cap;
        KeCapResult result;
    } cases[] = {
        {"capping not by height", 0, 0, 1, KeCapResult::NotByHeight},
        {"not homed", config_opt::kCapByHeight, 0, 1, KeCapResult::NotHomed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.Clear();
        param->dwConfigOptions = c.options;
        machine.state.homed = c.homed;
        EXPECT_EQ(machine.capping.DoPrintHeadCaping(c.cap, nullptr), KeCallerCode(c.result));
        EXPECT_TRUE(fake.Names().empty());
    }
}

// The height rule reads the axis through the context's table and the block's reference height and gaps.
TEST_F(MachineFake, HeightRuleUsesTheContextsBlockAndScale)
{
    param->fRefHeightMm = 10;
    param->fPrintGapMm = 2;
    param->fMediaThicknessMm = 1;
    machine.state.heightScale = 0.1f;
    struct Case
    {
        int count; // the axis's count; 0x8000 is the top
        int safe;
    } cases[] = {{0x8000, 1}, {0x8000 + 70, 1}, {0x8000 + 80, 0}};
    for (const Case& c : cases) {
        fake.SetResult("MCA_GetCarVmPos", c.count);
        EXPECT_EQ(machine.capping.CheckCapingHeightIsSecurity(), c.safe) << c.count;
    }
}

// A measurement the record cannot hold is refused before anything moves.
TEST_F(MachineFake, MediaRefusesARecordItCannotFillBeforeAnythingMoves)
{
    tag_MATERIAL_INFO record{};
    struct Case
    {
        const char* what;
        tag_MATERIAL_INFO* record;
        int count;
    } cases[] = {{"no record", nullptr, 1}, {"two pieces", &record, 2}, {"no piece", &record, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.Clear();
        EXPECT_EQ(machine.media.MeasureMaterial(c.record, c.count, 1000, nullptr),
                  KeCallerCode(KeMeasureResult::RecordRefused));
        EXPECT_TRUE(fake.Names().empty());
    }
    int edges[2] = {};
    EXPECT_EQ(machine.media.CheckMaterial(edges, 2, 1000), KeCallerCode(KeMediaScanResult::CountRefused));
    EXPECT_TRUE(fake.Names().empty());
}

// The resend request goes out on the context's channel: the channel reset, then the 0xF5 packet of command 7
// after one more reset.
TEST_F(MachineFake, LinkAsksForTheLastPacketOnTheContextsChannel)
{
    fake.SetResult("SYS_MRS_Write", 1);
    EXPECT_EQ(machine.link.RsRequestMcuSendLastPacket(), 1);
    EXPECT_EQ(fake.Names(), (std::vector<std::string>{"SYS_MRS_Reset", "SYS_MRS_Reset", "SYS_MRS_Write"}));
    fake.Clear();
    EXPECT_EQ(machine.link.RsReciveDataPacket(nullptr), KeCallerCode(KeSerialReceiveResult::NoBuffer));
    EXPECT_TRUE(fake.Names().empty());
}
