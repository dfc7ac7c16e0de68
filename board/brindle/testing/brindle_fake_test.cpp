/*
 * Tests CBrindleFake, whose BrindleApi table of entries records each call's name and its arguments
 * as strings, then returns either a result the test set or the value the entry's fixed body gives.
 * The tests check how integers, floats, strings and pointers are written, the by-name and by-order
 * queries, and Clear. They also check that every export in the exports list has an entry, and that
 * calls made from two threads at once are all recorded.
 */
#include "board/brindle/testing/brindle_fake.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(BrindleFake, RecordsCallsWithTheirArguments)
{
    CBrindleFake fake;
    const BrindleApi& api = fake.Api();
    tag_MOV_CONFIG config{};
    EXPECT_EQ(api.MOV_MoveX(1, 2, -300, 0), 1);
    // The float 2.5f is expected as "2.5" and the double 0.0 as "0", so floating-point values are
    // recorded without trailing zeros.
    EXPECT_EQ(api.SYS_SetPrintPulseWidth(3000, 2.5f, 0, 0.0, 3), 1);
    api.SYS_ErrorTrace(-4, "no board");
    EXPECT_EQ(api.MOV_UpdateConfig(&config, 0), 1);
    api.SYS_SetPHType(13, 0, 5);
    const auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].name, "MOV_MoveX");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"1", "2", "-300", "0"}));
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"3000", "2.5", "0", "0", "3"}));
    // A string argument is recorded inside double quotes, which keeps it apart from a number.
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"-4", "\"no board\""}));
    // Only a non-null pointer's difference from "null" is checked, not the address text itself.
    EXPECT_NE(calls[3].args[0], "null");
    EXPECT_EQ(fake.Names(), (std::vector<std::string>{"MOV_MoveX", "SYS_SetPrintPulseWidth", "SYS_ErrorTrace",
                                                      "MOV_UpdateConfig", "SYS_SetPHType"}));
    EXPECT_EQ(fake.CallsOf("SYS_SetPHType").size(), 1u);
}

TEST(BrindleFake, ResultsAreTheTestsAndFixedBodiesKeepTheirs)
{
    CBrindleFake fake;
    const BrindleApi& api = fake.Api();
    fake.SetResult("SYS_DevIsLoaded", -2);
    fake.SetResult("MOV_GetXPosition", 0xFFFFFFFF);
    EXPECT_EQ(api.SYS_DevIsLoaded(), -2);
    EXPECT_EQ(api.MOV_GetXPosition(), 0xFFFFFFFFu);
    // With no SetResult, these two return what their fixed bodies give: 1 and 0.
    EXPECT_EQ(api.SYS_RestartDSP(1, 2), 1);
    EXPECT_EQ(api.MOV_SetAxisPresetValue(0, 65536), 0);
    api.DBG_SetVirtualPrint(1);
    EXPECT_EQ(fake.CallsOf("DBG_SetVirtualPrint").size(), 1u);
    fake.Clear();
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(BrindleFake, EveryExportHasAnEntry)
{
    CBrindleFake fake;
    const BrindleApi& api = fake.Api();
// Each line of exports.def expands through one of these two macros into a check that the table's
// entry is non-null, and streams the name so that a failure names the export.
#define BRINDLE_FN(ret, name, params, args) EXPECT_NE(api.name, nullptr) << #name;
#define BRINDLE_STUB(ret, name, value) EXPECT_NE(api.name, nullptr) << #name;
#include "board/brindle/exports.def"
}

TEST(BrindleFake, CallsFromAnotherThreadAreRecorded)
{
    CBrindleFake fake;
    std::thread t([&fake] {
        for (int i = 0; i < 100; ++i)
            fake.Api().IMG_SetPrintState(1, 3);
    });
    for (int i = 0; i < 100; ++i)
        fake.Api().IMG_PrintIsOver(0, nullptr);
    t.join();
    // 100 calls from each thread: none is lost when both record at once.
    EXPECT_EQ(fake.Calls().size(), 200u);
}

} // namespace
