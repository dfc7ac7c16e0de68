// The head groups' bookkeeping, the fibre reconnect and the re-attachment step by step, on a context of the
// test's own over the device layer's recording fake.
#include "jobdriver/results.h"
#include "jobdriver/testing/call_names.h"
#include "jobdriver/testing/machine_fake_fixture.h"
#include "jobdriver/testing/test_keobj.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

// The fixture sets up both the block's channel layout and the machine's divisor, which CalCVPDMask
// needs.
class HeadGroups : public MachineFake
{
  protected:
    // The two-group layout on the local block, its channels split between the groups as the driver's parameter
    // set-up splits them.
    void UseTwoGroupLayouts(CKeMachine& m)
    {
        UseTwoGroupLayout(*param);
        // With a divisor of 0, every channel would fall into group 0.
        m.state.headGroupDivisor = param->nChannelCount / param->nHeadGroups;
    }
};

} // namespace

// In each case one step's result is forced to 0. The test then checks the returned code, that the
// recorded calls begin with the print-state call and end at the failing step, and that a success
// sends one column length per group.
TEST_F(HeadGroups, FibreReconnectStopsAtTheFirstFailingStepWithItsCode)
{
    struct Case
    {
        const char* failing;
        int result;
        const char* lastCall; // the last of the steps' calls made
    } cases[] = {{"", 1, "IMG_SetColDataLen"},
                 {"SYS_EnableFilberCom", -8, "SYS_EnableFilberCom"},
                 {"SYS_PHBComIsOk", -4, "SYS_PHBComIsOk"},
                 {"SYS_MovCardInit", -4, "SYS_MovCardInit"}};
    const std::vector<std::string> steps = {"IMG_SetPrintState", "IMG_SetFlashPrint", "SYS_EnableFilberCom",
                                            "SYS_PHBComIsOk",    "SYS_MovCardInit",   "SYS_EnableSupply",
                                            "IMG_SetColDataLen"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        CKeMachine obj(Context(), peers);
        UseTwoGroupLayouts(obj);
        unsigned channels = 0;
        // Running this first sets both group bits; with an empty mask, SYS_PHBComIsOk would never
        // be called and its case could not fail.
        obj.headGroups.CalCVPDMask(channels);
        // Clearing here drops the setup's calls, so only the reconnect's calls are compared.
        fake.Clear();
        for (const std::string& s : steps)
            fake.SetResult(s, 1);
        // An empty name marks the case where every step succeeds.
        if (*c.failing) fake.SetResult(c.failing, 0);
        EXPECT_EQ(KeCallerCode(obj.headGroups.ReconnectFibre()), c.result);
        // Only the listed step names are kept, so other calls cannot move the first or last entry.
        const std::vector<std::string> made = Only(fake.Names(), steps);
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.back(), c.lastCall);
        EXPECT_EQ(made.front(), "IMG_SetPrintState");
        if (c.result == 1) {
            EXPECT_EQ(fake.CallsOf("IMG_SetColDataLen").size(), 2u);
        }
    }
}

// Both the reconnect and the re-attach must send the same lengths, because both run the same
// bookkeeping.
TEST_F(HeadGroups, ColumnLengthsAfterAReconnectGoToEachGroupsEngineAtTheGrayMode)
{
    UseTwoGroupLayouts(machine);
    param->dwChannelMap[3][0][1] = 300; // group 1 one channel short: 3 channels
    machine.state.grayMode = 3;
    fake.SetResult("SYS_DevIsLoaded", 0);
    // With the carriage placed at home, the re-attach passes its position check.
    fake.SetResult("MOV_GetXPosition", kXHome);
    const std::function<int()> operations[] = {[this] { return KeCallerCode(machine.headGroups.ReconnectFibre()); },
                                               [this] { return machine.headGroups.QueryIsSysInited(); }};
    for (const std::function<int()>& operation : operations) {
        // The fake is cleared for each operation, so the lengths come from that call alone.
        fake.Clear();
        ASSERT_EQ(operation(), 1);
        std::vector<std::vector<std::string>> lengths;
        for (const CBrindleFake::Call& call : fake.CallsOf("IMG_SetColDataLen"))
            lengths.push_back(call.args);
        // 4 and 3 channels of 128 data lines are 16 and 12 words a column; three times that at gray mode 3.
        EXPECT_THAT(lengths, ElementsAre(ElementsAre("48", "0"), ElementsAre("36", "1")));
    }
}

// Each case overrides one device result on top of defaults under which every step succeeds. The
// test then checks the returned code and whether the machine was marked initialised.
TEST_F(HeadGroups, ReattachRefusesOrStopsAtTheFailingStep)
{
    struct Case
    {
        const char* name;
        const char* call;
        int64_t value;
        int result;
        bool initialised;
    } cases[] = {
        {"re-attached", "", 0, 1, true},
        {"no board", "SYS_DevIsLoaded", -1, 0, false},
        {"board not initialised", "SYS_QueryInitedResult", 0, 0, false},
        {"99 counts from home", "MOV_GetXPosition", kXHome - 99, 1, true},
        {"100 counts from home", "MOV_GetXPosition", kXHome + 100, 0, false},
        {"100 counts on the other side", "MOV_GetXPosition", kXHome - 100, 0, false},
        {"fibre link", "SYS_EnableFilberCom", 0, 0, false},
        {"valid-data mask", "IMG_SetValidDataMask", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKeMachine obj(Context(), peers);
        UseTwoGroupLayouts(obj);
        fake.Clear();
        fake.SetResult("SYS_DevIsLoaded", 0);
        fake.SetResult("SYS_QueryInitedResult", 1);
        fake.SetResult("MOV_GetXPosition", kXHome);
        fake.SetResult("SYS_EnableFilberCom", 1);
        fake.SetResult("IMG_SetValidDataMask", 1);
        // A recognisable version value lets the test see that the re-attach copies it into the
        // info block.
        fake.SetResult("SYS_GetMainFpgaVerion", 0x20190101);
        if (*c.call) fake.SetResult(c.call, c.value);
        EXPECT_EQ(obj.headGroups.QueryIsSysInited(), c.result);
        // A refused or failed re-attach must leave the initialised flag at 0.
        EXPECT_EQ(obj.state.initialised.load(), c.initialised ? 1 : 0);
        // The board is never brought up again: no reset, no output switching, no position preset.
        for (const char* never : {"SYS_ResetControlCard", "SYS_EnableOutput", "MOV_SetXPosition", "MOV_SetYPosition",
                                  "SYS_RestartDSP", "MOV_EnableRun"})
            EXPECT_TRUE(fake.CallsOf(never).empty()) << never;
        if (c.result) {
            EXPECT_EQ(info->dwMainFpgaVer, 0x20190101u);
        }
    }
}
