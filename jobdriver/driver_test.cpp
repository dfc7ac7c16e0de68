/*
 * These are unit tests of CKeDriver over the recording fake table and a CEventHost. They cover how
 * a job event reaches the window, the thread and the callback, including one retry of a refused
 * post. They also cover the values SetPrintParameter derives, the code Initialize returns when
 * each board call fails, flatbed double printing, and two drivers on separate contexts leaving no
 * trace on each other.
 */
#include "jobdriver/internal/driver.h"
#include "jobdriver/kestrin.h"

#include "jobdriver/testing/kestrin_fake_fixture.h"
#include "jobdriver/testing/recording_api.h"
#include "jobdriver/testing/test_kestrin.h"

#include <memory>

namespace {

using Event = CEventHost::Event;

// The callback is a plain function, so it records into a global. SetUp and each loop case clear
// it.
std::vector<std::pair<int, int>> g_callbackEvents;
void RecordCallback(int wParam, int lParam)
{
    g_callbackEvents.emplace_back(wParam, lParam);
}

class KestrinEvents : public KestrinFake
{
  protected:
    void SetUp() override
    {
        KestrinFake::SetUp();
        // Events go to this host, so each post is recorded with its target and time.
        context.SetHost(&events);
        g_callbackEvents.clear();
    }
    CEventHost events;
};

TEST_F(KestrinEvents, EachTargetGetsTheEventInOrder)
{
    CKeDriver ke{context};
    ke.JobEvents().Send(1, 0); // no target: nothing
    EXPECT_TRUE(events.Events().empty());

    HWND window = reinterpret_cast<HWND>(0x1234);
    ke.SetMsgHandle(window, 77, RecordCallback);
    const uint64_t t0 = clock.NowMs();
    ke.JobEvents().Send(3, 12);
    // The window post comes first, then the thread post, both with the same message, arguments and
    // clock time. The callback runs after the two posts.
    EXPECT_EQ(events.Events(), (std::vector<Event>{{'w', 0xC90, 3, 12, t0}, {'t', 0xC90, 3, 12, t0}}));
    EXPECT_EQ(g_callbackEvents, (std::vector<std::pair<int, int>>{{3, 12}}));
}

TEST_F(KestrinEvents, ARefusedPostIsTriedOnceMoreAfterTenMilliseconds)
{
    struct Case
    {
        int refusals;
        std::vector<char> targets;
    };
    // With one refusal, the post is refused at t0 and retried at t0 + 10, where it lands as 't'.
    // With two refusals, both attempts are refused, and the event goes no further.
    const Case cases[] = {{1, {'r', 't'}}, {2, {'r', 'r'}}}; // a second refusal is dropped
    for (const Case& c : cases) {
        CEventHost host;
        // Each case needs a fresh host so that its refusal count and records start empty.
        context.SetHost(&host);
        g_callbackEvents.clear();
        CKeDriver ke{context};
        ke.SetMsgHandle(nullptr, 77, RecordCallback);
        host.RefusePosts(c.refusals);
        const uint64_t t0 = clock.NowMs();
        ke.JobEvents().Send(1, 5);
        const auto seen = host.Events();
        ASSERT_EQ(seen.size(), c.targets.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].target, c.targets[i]);
            EXPECT_EQ(seen[i].timeMs, t0 + 10 * i);
        }
        EXPECT_EQ(g_callbackEvents.size(), 1u); // the callback comes after the thread, whatever the post did
        // The fixture's host is restored for the next case and for TearDown.
        context.SetHost(&events);
    }
}

TEST_F(KestrinEvents, SetPrintParameterDerivesItsValues)
{
    struct Case
    {
        float yDpi, feedScale, tileMm;
        int tileCounts;
        float tenthMm, inverse;
    };
    // First case: 71 dots × 2.0 × 48 = 6816 counts, 254 / 17280 per count, and an inverse of 1 /
    // 2.0 = 0.5. The third case expects an inverse of 1.0 from a fresh driver.
    const Case cases[] = {
        {180, 2.0f, 10, int(float(71) * 2.0f * 48), 254.0f / (2 * 48 * 180), 0.5f},
        {360, 0.5f, 25.4f, int(float(360) * 0.5f * 48), 254.0f / (0.5f * 48 * 360), 2.0f},
        {180, 0.0f, 10, 0, 0.0f, 1.0f}, // no feed scale: +100 stays 0, the inverse keeps its value
    };
    for (const Case& c : cases) {
        CKeDriver ke{context};
        auto block = std::make_unique<tag_PRINT_PARAM>(context.Param());
        block->fYDpi = c.yDpi;
        block->fYFeedScale = c.feedScale;
        block->fTileTransferMm = c.tileMm;
        // These fields feed SetMachineParameter, which the check below expects to set bit 0x800 of
        // dwMotionFlags.
        block->nChannelCount = 128;
        block->nHeadGroups = 2;
        block->dwMotionOpt800 = 1;
        EXPECT_EQ(ke.SetPrintParameter(block.get(), 0), 1);
        EXPECT_EQ(context.Param().fYDpi, c.yDpi);
        EXPECT_EQ(ke.TileTransferCounts(), c.tileCounts) << c.feedScale;
        EXPECT_FLOAT_EQ(context.Info().fYCountTenthMm, c.tenthMm);
        EXPECT_FLOAT_EQ(ke.InverseFeedScale(), c.inverse);
        EXPECT_EQ(context.Param().dwMotionFlags & 0x800, 0x800u);
        tag_PRINT_PARAM out;
        ke.GetPrintParameter(&out);
        // GetPrintParameter copies the whole live block byte for byte.
        EXPECT_EQ(std::memcmp(&out, &context.Param(), sizeof out), 0);
        EXPECT_EQ(ke.GetCurrentParameter(), &context.Param());
    }
}

TEST_F(KestrinEvents, InitializePassesOnTheBoardInitialisationCodes)
{
    struct Case
    {
        const char* call;
        int64_t result;
        int code;
        int voltageOk;
    };
    // Each case makes one board call return its result. InitBoard maps a failure to its own code
    // (-3, -8, -9). With -9, SYS_MovCardInit had already run once; on success it runs twice.
    const Case cases[] = {
        {"SYS_DevIsLoaded", -1, -1, 0},
        {"SYS_RestartDSP", 0, -3, 0},
        {"SYS_EnableFilberCom", 0, -8, 0},
        {"IMG_SetValidDataMask", 0, -9, 0},
        {"", 0, 0, 1},
    };
    UseTwoGroupLayout(context.Param());
    for (const Case& c : cases) {
        // A fresh fake per case keeps call records apart. The fixture's table is put back
        // afterwards.
        CBrindleFake local;
        context.SetDeviceApi(local.Api());
        context.Module().headVoltageOk = 0;
        // This baseline lets only the named call fail.
        local.SetResult("SYS_DevIsLoaded", 0);
        local.SetResult("SYS_IsUsb30FirstPower", 0);
        if (*c.call) local.SetResult(c.call, c.result);
        CKeDriver ke{context};
        ke.PassProcessor().SetConverterCountOverride(1);
        EXPECT_EQ(ke.Initialize("", 0, 0, nullptr), c.code) << c.call;
        EXPECT_EQ(context.Module().headVoltageOk.load(), c.voltageOk) << c.call;
        EXPECT_EQ(local.CallsOf("SYS_MovCardInit").size(), c.code == 0 ? 2u : (c.code == -9 ? 1u : 0u)) << c.call;
        // Double printing stays on in every case, because nMachineType is not 1 here.
        EXPECT_EQ(ke.PassProcessor().GetSwitches().doublePrint, 1);
    }
    context.SetDeviceApi(fake.Api());
}

TEST_F(KestrinEvents, AFlatbedMachineDisablesDoublePrinting)
{
    context.Param().nMachineType = 1;
    fake.SetResult("SYS_DevIsLoaded", -1);
    CKeDriver ke{context};
    ke.PassProcessor().SetConverterCountOverride(1);
    // Initialize fails at the first board check, yet the flatbed switch is already applied.
    EXPECT_EQ(ke.Initialize("", 0, 0, nullptr), -1);
    EXPECT_EQ(ke.PassProcessor().GetSwitches().doublePrint, 0);
}

// Two drivers, each on a context of its own over its own device table and host (A on the recording fake, B on a
// recorder of its own): the block one is given, the board work it does and the boxes it raises stay in its records,
// on its table and with its host; the other's records see none of it.
TEST(KestrinContext, TwoDriversOnTwoContextsShareNoRecord)
{
    CVirtualClock clock;
    CClockScope scope{clock};
    CBrindleFake fakeA;
    CRecordingApi recorderB;
    CScriptedHost hostA, hostB;
    CKeContext a{&fakeA.Api(), &hostA};
    CKeContext b{&recorderB.Api(), &hostB};
    CKeDriver driverA{a};
    CKeDriver driverB{b};

    // A's block starts from B's defaults, so A's 1440 can be checked against B's untouched 720.
    const auto block = std::make_unique<tag_PRINT_PARAM>(*driverB.GetCurrentParameter());
    UseTwoGroupLayout(*block);
    block->fXDpi = 1440;
    EXPECT_EQ(driverA.SetPrintParameter(block.get(), 0), 1);
    EXPECT_EQ(driverA.GetCurrentParameter(), &a.Param());
    EXPECT_EQ(driverA.GetCurrentParameter()->fXDpi, 1440.0f);
    EXPECT_EQ(driverB.GetCurrentParameter()->fXDpi, 720.0f);
    // SetPrintParameter derives the divisor as channels per head group, and only on the driver it
    // was given.
    EXPECT_EQ(driverA.MachineState().headGroupDivisor, block->nChannelCount / block->nHeadGroups);
    EXPECT_EQ(driverB.MachineState().headGroupDivisor, 0u);

    fakeA.SetResult("SYS_IsUsb30FirstPower", 0);
    fakeA.SetResult("SYS_IsSuperDeivce", 0);
    // With these answers, InitKestrin reports a USB 2.0 device in a box on A's host and stores the
    // version.
    fakeA.SetResult("SYS_QueryUsbVersion", 0x200);
    EXPECT_EQ(driverA.InitKestrin(), 0);
    EXPECT_EQ(hostA.Texts(), (std::vector<std::string>{"Usb2.0 Device"}));
    EXPECT_EQ(a.Info().dwUsbVersion, 0x200u);
    EXPECT_EQ(a.Module().headGroupMask, 3u);
    EXPECT_EQ(driverA.MachineState().initialised.load(), 1);

    EXPECT_FALSE(fakeA.Names().empty());
    // B's table, host and state show no call, box or value from A's work.
    EXPECT_TRUE(recorderB.Names().empty());
    EXPECT_TRUE(hostB.Boxes().empty());
    EXPECT_EQ(b.Info().dwUsbVersion, 0u);
    EXPECT_EQ(b.Module().headGroupMask, 0u);
    EXPECT_EQ(driverB.MachineState().initialised.load(), 0);
}

} // namespace
