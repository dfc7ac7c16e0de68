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
        EXPECT_EQ(machine.capping.DoPrintHeadCapping(c.cap, nullptr), KeCallerCode(c.result));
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
        EXPECT_EQ(machine.capping.CheckCappingHeightIsSafe(), c.safe) << c.count;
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
    EXPECT_EQ(machine.link.RsReceiveDataPacket(nullptr), KeCallerCode(KeSerialReceiveResult::NoBuffer));
    EXPECT_TRUE(fake.Names().empty());
}

// The motion's Y count bookkeeping on the context's printer information: a counter not valid yet starts afresh
// at its zero; counts inside 0x400000 .. 0xC00000 add up as they are; a count outside that window (the zero lies
// below it) is added, then the counter and the last count go back to the zero.
TEST_F(MachineFake, YCountBookkeeping)
{
    auto resets = [this] { return fake.CallsOf("MOV_SetYPosition").size(); };
    fake.SetResult("MOV_GetYPosition", 0x80123);
    machine.motion.Low_ReCountYML();
    EXPECT_EQ(info->bYCountValid, 1);
    EXPECT_EQ(info->nLastRawY, 0x80000);
    EXPECT_EQ(info->nYCountSum, 0);
    EXPECT_EQ(resets(), 1u);
    fake.SetResult("MOV_GetYPosition", 0x500000);
    machine.motion.Low_ReCountYML();
    fake.SetResult("MOV_GetYPosition", 0x500000 - 100);
    machine.motion.Low_ReCountYML();
    EXPECT_EQ(info->nYCountSum, 0x500000 - 0x80000 - 100);
    EXPECT_EQ(info->nLastYDelta, -100);
    EXPECT_EQ(info->nLastRawY, 0x500000 - 100);
    EXPECT_EQ(resets(), 1u);
    // No move: no delta.
    machine.motion.Low_ReCountYML();
    EXPECT_EQ(info->nLastYDelta, 0);
    fake.SetResult("MOV_GetYPosition", 0xC00001);
    machine.motion.Low_ReCountYML();
    EXPECT_EQ(info->nYCountSum, 0xC00001 - 0x80000);
    EXPECT_EQ(info->nLastRawY, 0x80000);
    EXPECT_EQ(resets(), 2u);
    EXPECT_EQ(fake.CallsOf("MOV_SetYPosition")[1].args, (std::vector<std::string>{std::to_string(0x80000), "0"}));
}

// The synchronisation limit from the context's block goes to the board only when it changed and only while the
// board is connected; the context's module state keeps the value sent.
TEST_F(MachineFake, SynchronisationLimitIsSentOnlyWhenItChanges)
{
    tag_PRINT_PARAM& p = *param;
    p.fYSyncMaxOffset = 5.0f;
    p.fYDpi = 180;
    p.fYFeedScale = 2.0f;
    fake.SetResult("SYS_UsbComIsOk", 1);
    machine.motion.SetYSyncMaxoff();
    machine.motion.SetYSyncMaxoff();
    EXPECT_EQ(module.lastSyncOffset, 3401u);
    p.fYSyncMaxOffset = 2.0f;
    machine.motion.SetYSyncMaxoff();
    const auto sent = fake.CallsOf("MOV_SetMaxSyncOffset");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].args, std::vector<std::string>{"3401"}); // int(5 x 180 x 48 / 25.4 x 2)
    EXPECT_EQ(sent[1].args, std::vector<std::string>{"1360"});
    EXPECT_EQ(module.lastSyncOffset, 1360u);
    fake.Clear();
    fake.SetResult("SYS_UsbComIsOk", 0);
    p.fYSyncMaxOffset = 9.0f;
    machine.motion.SetYSyncMaxoff();
    EXPECT_TRUE(fake.CallsOf("MOV_SetMaxSyncOffset").empty());
    EXPECT_EQ(module.lastSyncOffset, 1360u);
}

// Stopping manual motion: each axis code stops its own axes; a code with the Y bit holds the roll and the tile
// line's Y; the flag puts the Y outputs back on.
TEST_F(MachineFake, ManualStopMoveAxisCodes)
{
    struct Case
    {
        unsigned axis;
        int flag;
        uint32_t options;
        std::vector<std::string> calls;
        int holdsRoll;
    } cases[] = {
        {0, 0, 0x10, {"MCA_StopCarVmMov"}, 0},
        {0, 0, 0, {}, 0},
        {1, 1, 0, {"MOV_StopXMove", "MOV_EnableYOutput"}, 0},
        {2, 0, 0, {"MOV_StopYMove"}, 1},
        {3, 0, 0, {"MOV_StopAll"}, 1},
        {6, 1, 0, {"MOV_StopRollMove", "MOV_StopRollClip", "MOV_EnableYOutput"}, 1},
        {7, 0, 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        fake.Clear();
        param->dwConfigOptions = c.options;
        machine.state.rollHold = 0;
        machine.state.tcmYMoveAllowed = 1;
        machine.motion.ManualStopMove(c.axis, c.flag);
        EXPECT_EQ(fake.Names(), c.calls);
        EXPECT_EQ(machine.state.rollHold, c.holdsRoll);
        EXPECT_EQ(machine.state.tcmYMoveAllowed, 1 - c.holdsRoll);
    }
}

// The high flash reads the context's module state and block: nothing fires without confirmed head voltages; the
// frequency is the block's, capped at the maximum fire frequency, held for the flash time on the kernel clock.
TEST_F(MachineFake, CleaningHighFlashFiresOnlyWithConfirmedVoltages)
{
    param->nMaxFireHz = 20000;
    param->nFlashBeforePatternMs = 100;
    param->bCapCheckAfterClean = 0;
    struct Case
    {
        const char* what;
        float hz;
        int voltagesOk;
        int result;
        const char* fired; // null: nothing fired
    } cases[] = {
        {"flashes", 2000, 1, 1, "2000"},
        {"capped at the maximum fire frequency", 50000, 1, 1, "20000"},
        {"frequency 0", 0, 1, 0, "0"},
        {"voltages not confirmed", 2000, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        param->fHighFlashHz = c.hz;
        module.headVoltageOk = c.voltagesOk;
        fake.Clear();
        const uint64_t t0 = clock.NowMs();
        EXPECT_EQ(machine.cleaning.HighFlashJet(nullptr, 0), c.result);
        const auto flashes = fake.CallsOf("IMG_SetFlashPrint");
        if (!c.fired) {
            EXPECT_EQ(fake.Names(), std::vector<std::string>{"IMG_SetFlashParam"});
            continue;
        }
        ASSERT_EQ(flashes.size(), 3u);
        EXPECT_EQ(flashes[0].args[0], "0");
        EXPECT_EQ(flashes[1].args[0], c.fired);
        EXPECT_EQ(flashes[2].args[0], "0");
        EXPECT_GE(clock.NowMs() - t0, 100u);
    }
}

// The station cleanings' head list from the context's block: one entry a driver board, sorted by X offset and
// taken from the smallest; chosen by colour code, the purge outputs of the codes chosen.
TEST_F(MachineFake, StationsListTheHeadsOfTheContextsBlock)
{
    tag_PRINT_PARAM& p = *param;
    p.nColours = 3;
    p.nGroups = 1;
    p.nSplitCount = 2;
    p.nChannelCount = 128;
    const uint32_t first[3] = {0, 4, 8}; // one driver board each
    const int offsets[3] = {700, 300, 500};
    for (int c = 0; c < 3; ++c) {
        p.dwChannelMap[c][0][0] = first[c];
        p.dwChannelMap[c][0][1] = first[c] + 1;
        p.nCalib0[0][first[c]][0] = offsets[c];
        p.InkChannel[c] = uint8_t(c + 1);
        p.PurgeBit[c + 1] = uint8_t(4 + c);
    }
    uint32_t outputs = 0;
    int smallest = -1;
    const auto all = machine.stations.StationHeadList(0, false, true, &outputs, &smallest);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(smallest, 300);
    EXPECT_EQ(all[0].group, 1);
    EXPECT_EQ(all[0].offset, 0);
    EXPECT_EQ(all[1].group, 2);
    EXPECT_EQ(all[1].offset, 200);
    EXPECT_EQ(all[2].group, 0);
    EXPECT_EQ(all[2].offset, 400);
    EXPECT_EQ(outputs, 0u);

    // Colour codes 1 and 3: colours 0 and 2, their purge outputs 4 and 6.
    const auto byCode = machine.stations.StationHeadList(0xA, true, false, &outputs, &smallest);
    ASSERT_EQ(byCode.size(), 2u);
    EXPECT_EQ(byCode[0].group, 2);
    EXPECT_EQ(byCode[1].group, 0);
    EXPECT_EQ(byCode[1].offset, 200);
    EXPECT_EQ(smallest, 500);
    EXPECT_EQ(outputs, (1u << 4) | (1u << 6));
    EXPECT_TRUE(fake.Names().empty());
}
