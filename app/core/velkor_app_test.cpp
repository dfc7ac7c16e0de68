/*
 * Checks a CVelkorApp through the fixture's `app` and through apps built inside single tests. The
 * tests cover what a fresh object holds, the profile it shares with the owners' settings file, and
 * its per-application driver context. They also cover the pass table's checks, how reports route
 * through the main-window link or to the log, and that the application's locks are re-entrant.
 */
#include "app/core/print_road.h"
#include "app/core/testing/app_fixture.h"
#include "app/core/testing/road_probe.h"
#include "jobdriver/kestrin_context.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Adds nothing to AppFixtureBase; the fixture only supplies `app` to every test below.
class VelkorApp : public AppFixtureBase, public ::testing::Test
{
};

TEST_F(VelkorApp, ConstructionValues)
{
    // The clock scope is set before the app is made, so the app's constructor reads the virtual
    // time of 5000000.
    CVirtualClock clock(5000000);
    CClockScope scope(clock);
    // Built here rather than taken from the fixture, so that its constructor runs while the
    // virtual clock is in force.
    auto fresh = std::make_unique<CVelkorApp>();
    EXPECT_EQ(fresh->StartState().InitRetryAllowed(), 1u);
    // The last job tick starts at the clock's time when the app is built, not at zero.
    EXPECT_EQ(fresh->Road().LastJobTick(), 5000000u);
    EXPECT_EQ(fresh->DataFiles().CurrentPrintMode(), &fresh->DataFiles().DefaultPrintMode());
    EXPECT_EQ(fresh->Road().CurrentTask(), nullptr);
    EXPECT_FALSE(fresh->Settings().Loaded());
    EXPECT_EQ(fresh->StartState().InteractiveStart(), 0u);
    EXPECT_TRUE(CPrintRoadProbe::WaitList(fresh->Road()).empty());
    EXPECT_EQ(fresh->RunSettings().MsgTitle(), "Velkor");
    const CMachineConfig& config = fresh->MachineConfig();
    EXPECT_EQ(config.TaskSource(), nullptr);
    EXPECT_EQ(config.PreviewSource(), nullptr);
    const tag_InkIdEntry cleared{};
    // Each ink id entry is compared byte for byte with a value-initialised entry.
    for (const tag_InkIdEntry& e : config.InkIds())
        EXPECT_EQ(std::memcmp(&e, &cleared, sizeof e), 0);
    // Every parameter byte and every voltage offset starts at zero.
    const auto* param = reinterpret_cast<const uint8_t*>(&fresh->Settings().MutableParam());
    EXPECT_TRUE(std::all_of(param, param + sizeof fresh->Settings().Param(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(fresh->VoltageOffsets().dwState, 0u);
}

// The owners' settings file is the application's own profile: before the start sets the profile's key it keeps
// nothing (a read gives the default, a write fails); after it, what the owners write the application reads, and the
// reverse.
TEST_F(VelkorApp, TheOwnersSettingsFileIsTheApplicationsProfile)
{
    // Before SetRegistryKey, every write fails and every read gives the caller's default (5,
    // "none").
    CSettingsFile& file = app->Profile();
    EXPECT_FALSE(file.WriteProfileInt("PRINTER", "InitLifter", 0));
    EXPECT_EQ(file.GetProfileInt("PRINTER", "InitLifter", 5), 5u);
    EXPECT_EQ(std::string(file.GetProfileString("Option", "Layout", "none")), "none");

    // From here on, writes through either object must be read back through the other, for ints,
    // strings, int groups and binary records.
    app->SetRegistryKey(CVelkorApp::kRegistryKey);
    EXPECT_TRUE(file.WriteProfileInt("PRINTER", "InitLifter", 0));
    EXPECT_EQ(app->GetProfileInt("PRINTER", "InitLifter", 5), 0u);
    EXPECT_TRUE(app->WriteProfileString("Option", "Layout", "two"));
    EXPECT_EQ(std::string(file.GetProfileString("Option", "Layout", "")), "two");
    EXPECT_TRUE(file.WriteProfileString("PRINTER", "PrtMode", "fast"));
    EXPECT_EQ(std::string(app->GetProfileString("PRINTER", "PrtMode", "")), "fast");
    EXPECT_TRUE(file.WriteProfileInts("RePrint", {{"StepBP", 48}, {"LastPass", 3}}));
    EXPECT_EQ(app->GetProfileInt("RePrint", "StepBP", 0), 48u);
    EXPECT_EQ(app->GetProfileInt("RePrint", "LastPass", 0), 3u);
    const BYTE record[3] = {1, 2, 0xFE};
    EXPECT_TRUE(file.WriteProfileBinary("RePrint", "TaskItem", record, 3));
    std::vector<BYTE> back;
    EXPECT_TRUE(app->GetProfileBinary("RePrint", "TaskItem", back));
    EXPECT_EQ(back, (std::vector<BYTE>{1, 2, 0xFE}));
}

// Each application's driver works on a context of its own: what one driver changes of its records, another
// application's driver keeps.
TEST_F(VelkorApp, EachApplicationHasADriverContextOfItsOwn)
{
    // A second app is made alongside the fixture's app, to show that the two do not share driver
    // records.
    auto other = std::make_unique<CVelkorApp>();
    tag_PRINT_PARAM* mine = app->Machine().Driver().GetCurrentParameter();
    tag_PRINT_PARAM* theirs = other->Machine().Driver().GetCurrentParameter();
    ASSERT_NE(mine, theirs);
    ASSERT_NE(app->Machine().Driver().GetCurPrinterInfo(), other->Machine().Driver().GetCurPrinterInfo());
    const float theirsBefore = theirs->fRefHeightMm;
    // Changing one app's parameter by 5 must leave the other app's value as it was.
    mine->fRefHeightMm = theirsBefore + 5;
    EXPECT_EQ(theirs->fRefHeightMm, theirsBefore);
}

TEST_F(VelkorApp, PassCountsAllowedByThePassTable)
{
    // Even entries (0, 2, …, 22) are set and odd entries are cleared.
    for (int i = 0; i < 24; ++i)
        app->Settings().MutableParam().dwPassTable[i] = (i % 2 == 0) ? 0x100u : 0u;
    const struct
    {
        UINT passes;
        BOOL allowed;
    } cases[] = {{0, FALSE}, {1, TRUE}, {2, FALSE}, {23, TRUE}, {24, FALSE}, {25, FALSE}, {0xFFFFFFFFu, FALSE}};
    for (const auto& c : cases)
        EXPECT_EQ(app->Settings().IsPassCountAllowed(c.passes), c.allowed) << c.passes;
    EXPECT_EQ(app->Settings().StepTableIndex(4), 3u);
}

TEST_F(VelkorApp, ReportsGoThroughTheMainWindowLinkOrToTheLog)
{
    // With no main-window link, a report goes to the log and the step-rate update has no visible
    // effect.
    CLogCapture log;
    app->Links().Report(0, 1190, nullptr);
    app->UpdateMotionPageStepRate();
    EXPECT_TRUE(log.Contains("app", "report 1190"));

    CRecordingMainLink link;
    app->Links().SetMainDlgLink(&link);
    app->Settings().MutableParam().fYStepScale = 1.25f;
    // With a link in place, the link gets each call in order: a null text shows as "(null)" and
    // the 1.25 scale is passed as the motion step factor.
    app->Links().Report(1, 1, "waiting");
    app->Links().Report(0, 93, nullptr);
    app->UpdateMotionPageStepRate();
    const std::vector<std::string> want = {"LogMessage 1 1 waiting", "LogMessage 0 93 (null)",
                                           "SetMotionStepFactor 1.250000"};
    EXPECT_EQ(link.calls, want);
    // Cleared because the link is a local object that dies before the fixture's app does.
    app->Links().SetMainDlgLink(nullptr);
}

TEST_F(VelkorApp, TheApplicationLocksAreReEntrant)
{
    for (CCriticalSection* cs : {&app->Machine().OperationLock(), &app->Road().PrintStartLock(),
                                 &CPrintRoadProbe::WaitListLock(app->Road())}) {
        // The same thread takes each lock twice without blocking, which shows re-entry.
        CSingleLock outer(*cs);
        CSingleLock inner(*cs);
        bool other = true;
        // The thread is joined at once, so the `other` it captures by reference is still alive;
        // its TryLock must fail while this thread holds the lock.
        std::thread([&] { other = cs->TryLock(); }).join();
        EXPECT_FALSE(other);
    }
}

} // namespace
