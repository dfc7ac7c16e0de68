// What the main program sees of a job on the simulated printer: the job events in their order for a job that
// ends well, a resumed job, a job whose board stays lost, a stop while paused; a pause and its continuation on
// the machine; the follow-up layers.
#include "jobdriver/e2e/e2e_files.h"
#include "jobdriver/testing/kit_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr FileShape kFile{40, 40, 4, 2, 720, 1440}; // four passes of four on S-small
constexpr int kPrintOptionIdleFlashPaused = 0x20000;

KitFileJob FourPasses()
{
    KitFileJob job;
    job.passes = 4;
    job.direction = -1;
    return job;
}

// Progress events of passes first..last, then the end.
std::vector<KitEvent> Progress(int first, int last)
{
    std::vector<KitEvent> events{{1, 0}}; // the lead-in is done
    for (int i = first; i <= last; ++i)
        events.push_back({1, i});
    return events;
}

std::string Text(const std::vector<KitEvent>& events)
{
    std::string t;
    for (const KitEvent& e : events)
        t += std::to_string(e.wParam) + "/" + std::to_string(e.lParam) + " ";
    return t;
}

class JobEvents : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ApplyJobToParam(job, printer.Param());
        ASSERT_TRUE(printer.BringUp(error)) << error;
        file = printer.Home() + "/job.prt";
        ASSERT_TRUE(WriteFile(file, kFile));
    }
    // The job run to its end; hook sees every event on the print thread before it counts as delivered.
    KitPrintRun Run(const KitFileJob& j, std::function<void(const KitEvent&)> hook = {})
    {
        printer.Host().onEvent = std::move(hook);
        KitPrintRun run;
        EXPECT_TRUE(StartFileJob(printer, file, j, run, error)) << error;
        printer.Host().onEvent = {};
        return run;
    }
    ::testing::AssertionResult SheetEqualsFile(const KitPrintRun& run)
    {
        SheetComparison cmp;
        if (!CompareWithFile(printer, file, run, cmp, error)) return ::testing::AssertionFailure() << error;
        if (!cmp.Equal()) return ::testing::AssertionFailure() << cmp.Summary();
        return ::testing::AssertionSuccess();
    }

    CKitPrinter printer{*FindMachineProfile("S-small")};
    KitFileJob job = FourPasses();
    std::string file;
    std::string error;
};

TEST_F(JobEvents, AJobThatEndsWellReportsEachPassThenTheEnd)
{
    const KitPrintRun run = Run(job);
    ASSERT_EQ(run.job.started, 4);
    std::vector<KitEvent> expected = Progress(0, 3);
    expected.push_back({0, 0});
    EXPECT_EQ(run.job.events, expected) << Text(run.job.events);
    EXPECT_EQ(run.job.lastError, 0);
    EXPECT_EQ(printer.Driver().GetPrintStatus(), 0);
    EXPECT_TRUE(SheetEqualsFile(run));
}

TEST_F(JobEvents, AResumedJobReportsFromItsStartPass)
{
    const KitPrintRun first = Run(job, [&](const KitEvent& e) {
        if (e == KitEvent{1, 2}) printer.Driver().StopPrint();
    });
    std::vector<KitEvent> stopped = Progress(0, 2);
    stopped.push_back({0, 0}); // a stop is no failure
    EXPECT_EQ(first.job.events, stopped) << Text(first.job.events);
    EXPECT_EQ(first.job.lastError, 0);

    KitFileJob again = job;
    again.resume = true;
    again.startPass = uint32_t(printer.Host().ProfileInt("RePrint", "LastPass", -1));
    again.resumeStep = printer.Host().ProfileInt("RePrint", "StepBP", -1);
    ASSERT_EQ(again.startPass, 2u);
    const KitPrintRun rest = Run(again);
    std::vector<KitEvent> expected = Progress(2, 3);
    expected.push_back({0, 0});
    EXPECT_EQ(rest.job.events, expected) << Text(rest.job.events);
    EXPECT_EQ(rest.job.lastError, 0);
    EXPECT_TRUE(SheetEqualsFile(rest));
}

TEST_F(JobEvents, ABoardThatStaysLostFailsTheJobAtThePassItReached)
{
    printer.SetBoardStaysLost(true);
    // The board goes just before the image write of pass 3, after pass 2 has started.
    const KitPrintRun run = Run(job, [&](const KitEvent& e) {
        if (e == KitEvent{1, 2}) printer.UnplugAtNextImageWrite();
    });
    ASSERT_FALSE(run.job.events.empty());
    EXPECT_EQ(run.job.lastError, -9) << printer.DeviceTrace();
    EXPECT_EQ(run.job.events.back(), (KitEvent{3, run.job.lastPassReached})) << Text(run.job.events);
    EXPECT_EQ(run.job.lastPassReached, 2);
    EXPECT_EQ(printer.Driver().GetPrintStatus(), 0);
}

TEST_F(JobEvents, AStopWhilePausedEndsWithoutErrorOrFollowUpLayer)
{
    job.followLayer = 2;
    job.varnishMode = 1;
    const KitPrintRun run = Run(job, [&](const KitEvent& e) {
        if (e == KitEvent{1, 1}) printer.Driver().Pause();
        if (e == KitEvent{0, 2}) printer.Driver().StopPrint();
    });
    ASSERT_FALSE(run.job.events.empty());
    EXPECT_NE(std::find(run.job.events.begin(), run.job.events.end(), KitEvent{0, 2}), run.job.events.end())
        << "the job paused: " << Text(run.job.events);
    EXPECT_EQ(run.job.events.back(), (KitEvent{0, 0})) << Text(run.job.events);
    for (const KitEvent& e : run.job.events) {
        EXPECT_NE(e.wParam, 5) << Text(run.job.events);
        EXPECT_NE(e.wParam, 3) << Text(run.job.events);
    }
    EXPECT_EQ(run.job.lastError, 0);
    EXPECT_EQ(printer.Driver().GetPrintStatus(), 0);
}

TEST_F(JobEvents, ContinueWithoutPauseChangesNothing)
{
    int answer = 0;
    const KitPrintRun run = Run(job, [&](const KitEvent& e) {
        if (e == KitEvent{1, 1}) answer = printer.Driver().Continue();
    });
    EXPECT_EQ(answer, 1);
    std::vector<KitEvent> expected = Progress(0, 3);
    expected.push_back({0, 0});
    EXPECT_EQ(run.job.events, expected) << Text(run.job.events);
    EXPECT_TRUE(SheetEqualsFile(run));
}

class PausedJob : public JobEvents
{
  protected:
    void SetUp() override
    {
        printer.Param().dwPrintOptions |= kPrintOptionIdleFlashPaused;
        JobEvents::SetUp();
    }
};

TEST_F(PausedJob, ThePassFinishesTheCarriageParksAndFlashesAndPrintingGoesOnAtTheNextPass)
{
    double parkedAt = 0;
    size_t flashesBefore = 0, flashesWhilePaused = 0;
    const KitPrintRun run = Run(job, [&](const KitEvent& e) {
        if (e == KitEvent{1, 2}) {
            printer.Driver().Pause();
            flashesBefore = printer.Machine().FlashChanges().size();
        }
        if (e == KitEvent{0, 2}) {
            printer.Machine().Update();
            parkedAt = printer.Machine().Position(0);
            flashesWhilePaused = printer.Machine().FlashChanges().size();
            printer.Driver().Continue();
        }
    });
    // Asked during pass 2: that pass prints, the job pauses before the next, and goes on with it.
    std::vector<KitEvent> expected = Progress(0, 2);
    expected.push_back({0, 2});
    expected.push_back({0, 1});
    expected.push_back({1, 3});
    expected.push_back({0, 0});
    EXPECT_EQ(run.job.events, expected) << Text(run.job.events);
    EXPECT_EQ(run.job.lastError, 0);
    EXPECT_NEAR(parkedAt, double(kXHome), printer.Param().fXDpi / 4);
    EXPECT_GT(flashesWhilePaused, flashesBefore) << "the idle flash runs while paused";
    EXPECT_TRUE(SheetEqualsFile(run));
}

TEST_F(JobEvents, FollowUpLayersAreAnnouncedEachAndNeverMoreThanTwo)
{
    job.followLayer = 2;
    job.followLayer2 = 1;
    job.varnishMode = 1;
    const KitPrintRun run = Run(job);
    std::vector<int> kinds;
    for (const KitEvent& e : run.job.events)
        if (e.wParam == 5) kinds.push_back(e.lParam);
    // A varnish layer with the lamps off, then a run without data.
    EXPECT_EQ(kinds, (std::vector<int>{1, 2})) << Text(run.job.events);
    EXPECT_EQ(run.job.events.back(), (KitEvent{0, 0})) << Text(run.job.events);
    EXPECT_EQ(run.job.lastError, 0);
    // The task ran twice more; a third follow-up stage starts nothing.
    EXPECT_EQ(run.task->bFollowRun, 3u);
}

} // namespace

namespace {

// The cleaning before a job (print option bit 0): when it fails without a stop the job fails with -18 and event
// 3, and prints nothing; when it succeeds the job prints as usual.
class StartCleaning : public JobEvents, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override
    {
        printer.Param().dwPrintOptions |= 0x1;
        // A clean position beyond the far end of the travel: the carriage never reaches the station.
        if (!GetParam()) printer.Param().fCleanPosMm = 1000;
        JobEvents::SetUp();
    }
};

TEST_P(StartCleaning, AFailedCleaningFailsTheJob)
{
    const bool cleans = GetParam();
    const KitPrintRun run = Run(job);
    ASSERT_GT(run.job.started, 0);
    ASSERT_FALSE(run.job.events.empty());
    if (cleans) {
        EXPECT_EQ(run.job.lastError, 0);
        EXPECT_EQ(run.job.events.back(), (KitEvent{0, 0})) << Text(run.job.events);
        EXPECT_TRUE(SheetEqualsFile(run));
    } else {
        EXPECT_EQ(run.job.lastError, -18);
        EXPECT_EQ(run.job.events, (std::vector<KitEvent>{{3, 0}})) << Text(run.job.events);
        EXPECT_EQ(printer.Sheet().Dots().size(), 0u);
        EXPECT_EQ(printer.Driver().GetPrintStatus(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(CleanOrNot, StartCleaning, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Cleans" : "MissesTheStation";
                         });

} // namespace

namespace {

constexpr uint32_t kOutputExtNotify = 1u << 15;

// The cleaning the pass motion asks for once the cleaning interval has passed: between two passes the job
// cleans with the external notify signal on, switches it off again and prints on, the sheet still equal to the
// file and the events those of a job without a cleaning.
class CleaningInterval : public JobEvents
{
  protected:
    void SetUp() override
    {
        printer.Param().nCleanIntervalS = 3;
        JobEvents::SetUp();
    }
};

TEST_F(CleaningInterval, ACleaningDueBetweenPassesRunsAndTheJobPrintsOn)
{
    const size_t outputsFrom = printer.Machine().Outputs().size();
    // Time enough for the interval to pass during the second pass.
    const KitPrintRun run = Run(job, [&](const KitEvent& e) {
        if (e == KitEvent{1, 1}) printer.Clock().Advance(5000);
    });
    std::vector<KitEvent> expected = Progress(0, 3);
    expected.push_back({0, 0});
    EXPECT_EQ(run.job.events, expected) << Text(run.job.events);
    EXPECT_EQ(run.job.lastError, 0);
    const std::vector<SimOutputChange> outputs = printer.Machine().Outputs();
    int notifyOn = 0;
    bool last = false;
    for (size_t k = outputsFrom; k < outputs.size(); ++k) {
        const bool on = outputs[k].value & kOutputExtNotify;
        if (on && !last) ++notifyOn;
        last = on;
    }
    EXPECT_EQ(notifyOn, 1) << "one cleaning, announced on the external notify signal";
    EXPECT_FALSE(last) << "the notify signal is off again";
    EXPECT_TRUE(SheetEqualsFile(run));
}

} // namespace
