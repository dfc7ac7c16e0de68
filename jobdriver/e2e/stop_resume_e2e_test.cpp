// A job stopped at any moment and resumed from what the driver stored prints the file once, dot for dot; a feed
// that stalls ends the job (for the stop, or as a failed pass); the pass the board is reading outlives a stop or a
// teardown while its write is held on the bus; a writer that does not get to run is no stalled write.
#include "board/brindle/api_table.h"
#include "jobdriver/e2e/e2e_files.h"
#include "jobdriver/testing/kit_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- The hand of a test inside the device layer: the print thread's own calls, so that a stop lands at an exact
// moment of the carriage's run or of the feed, and so that a write held on the bus is let go when it is aborted.

enum class Moment {
    ProgressEvent,  // at the progress event of the pass (fed, not yet printed)
    CrossingStart,  // the carriage crossing the pass: its first columns fired
    CrossingMiddle, // half of its columns fired
    CrossingEnd,    // every column fired, the carriage still running out
    FeedCommanded,  // just before the feed in front of the pass is commanded (past the feed's last stop check)
    DuringFeed,     // the media moving for the pass
    WhilePaused,    // paused before the pass
};

struct DeviceHand
{
    BrindleApi api;
    BrindleApi real;
    CKitPrinter* printer = nullptr;
    std::atomic<int> progressEvents{0}; // progress events so far (the lead-in's included)
    std::atomic<int> lastProgress{-1};  // pass of the last progress event
    // Stop at a moment of pass atPass (-1: none).
    Moment moment = Moment::ProgressEvent;
    int atPass = -1;
    std::atomic<bool> stopped{false};
    // From the carriage run of this pass on (its data confirmed in memory), image data is held on the bus; a
    // held write is let go by its abort.
    std::atomic<int> holdFromCrossingOf{-1};
    std::atomic<bool> held{false};
    std::atomic<int> aborts{0};
    std::atomic<bool> releaseOnAbort{false};
    // Stop at this poll of the feed (counted from when it is set; 0: none).
    std::atomic<int> stopAtFeedPoll{0};
};

DeviceHand* g_hand = nullptr;

void StopNow()
{
    g_hand->stopped = true;
    g_hand->printer->Driver().StopPrint();
}

int HandMoveX(int direction, int speed, int length, int wait)
{
    DeviceHand& h = *g_hand;
    const int result = h.real.MOV_MoveX(direction, speed, length, wait);
    int armed = 0;
    if (h.holdFromCrossingOf >= 0 && !h.held && h.lastProgress == h.holdFromCrossingOf &&
        !h.real.IMG_PrintIsOver(0, &armed) && armed > 0) {
        h.held = true;
        h.printer->Board().HoldBulk(true);
    }
    const bool crossing =
        h.moment == Moment::CrossingStart || h.moment == Moment::CrossingMiddle || h.moment == Moment::CrossingEnd;
    int columns = 0;
    // The pass's own run: its engine armed with every column still to fire.
    if (!crossing || h.stopped || h.lastProgress != h.atPass || h.real.IMG_PrintIsOver(0, &columns) || columns <= 0)
        return result;
    // Let the carriage run on the clock until the moment, then stop there.
    for (int ms = 0; ms < 60000; ++ms) {
        h.printer->Clock().Advance(1);
        int left = 0;
        const bool over = h.real.IMG_PrintIsOver(0, &left) != 0;
        const int fired = over ? columns : columns - left;
        const bool at = h.moment == Moment::CrossingStart    ? fired >= 1
                        : h.moment == Moment::CrossingMiddle ? fired >= columns / 2
                                                             : over;
        if (!at) continue;
        int moving = 0;
        EXPECT_TRUE(h.real.MOV_XIsMoving(&moving)) << "the carriage is still crossing";
        EXPECT_TRUE(h.moment == Moment::CrossingEnd || !over) << "the pass still has columns to fire";
        StopNow();
        break;
    }
    return result;
}

// The feed in front of pass k is commanded after the progress event of pass k - 1 (the lead-in's feed comes
// before the first progress event, the first pass's feed is none).
bool FeedOfThePass()
{
    const DeviceHand& h = *g_hand;
    return !h.stopped && h.progressEvents >= 2 && h.lastProgress == h.atPass - 1;
}

int HandMoveY(int direction, int speed, int distance, int mode, int wait)
{
    DeviceHand& h = *g_hand;
    if (h.moment == Moment::FeedCommanded && FeedOfThePass()) StopNow();
    const int result = h.real.MOV_MoveY(direction, speed, distance, mode, wait);
    if (h.moment == Moment::DuringFeed && FeedOfThePass()) {
        h.printer->Clock().Advance(2);
        int left = 0;
        EXPECT_TRUE(h.real.MOV_YIsMoving(nullptr, &left)) << "the media is still moving";
        StopNow();
    }
    return result;
}

int HandYIsMoving(int* direction, int* remaining)
{
    DeviceHand& h = *g_hand;
    const int result = h.real.MOV_YIsMoving(direction, remaining);
    if (h.stopAtFeedPoll > 0 && --h.stopAtFeedPoll == 0) StopNow();
    return result;
}

int HandAbort()
{
    DeviceHand& h = *g_hand;
    ++h.aborts;
    const int result = h.real.IMG_AbortWritePD();
    if (h.releaseOnAbort.exchange(false)) h.printer->Board().HoldBulk(false);
    return result;
}

// Hands the printer's driver a table with the hand in it, for the life of the object (the printer is up).
class CHandScope
{
  public:
    explicit CHandScope(CKitPrinter& printer)
    {
        m_hand.printer = &printer;
        m_hand.real = printer.Driver().Context().Dev();
        m_hand.api = m_hand.real;
        m_hand.api.MOV_MoveX = HandMoveX;
        m_hand.api.MOV_MoveY = HandMoveY;
        m_hand.api.IMG_AbortWritePD = HandAbort;
        m_hand.api.MOV_YIsMoving = HandYIsMoving;
        g_hand = &m_hand;
        printer.Driver().Context().SetDeviceApi(m_hand.api);
    }
    ~CHandScope()
    {
        // A printer gone before the hand took its driver's table with it.
        if (m_hand.printer) m_hand.printer->Driver().Context().SetDeviceApi(m_hand.real);
        g_hand = nullptr;
    }
    CHandScope(const CHandScope&) = delete;
    CHandScope& operator=(const CHandScope&) = delete;
    DeviceHand& operator*() { return m_hand; }
    DeviceHand* operator->() { return &m_hand; }

  private:
    DeviceHand m_hand;
};

std::string EventText(const std::vector<KitEvent>& events)
{
    std::string t;
    for (const KitEvent& e : events)
        t += std::to_string(e.wParam) + "/" + std::to_string(e.lParam) + " ";
    return t;
}

// ---- Stop and resume at every moment.

struct ResumeCase
{
    int passes;
    int direction; // -1 both ways
    Moment moment;
};

const char* MomentName(Moment m)
{
    switch (m) {
    case Moment::ProgressEvent:
        return "AtProgressEvent";
    case Moment::CrossingStart:
        return "CrossingStart";
    case Moment::CrossingMiddle:
        return "CrossingMiddle";
    case Moment::CrossingEnd:
        return "CrossingEnd";
    case Moment::FeedCommanded:
        return "AsTheFeedIsCommanded";
    case Moment::DuringFeed:
        return "DuringFeed";
    case Moment::WhilePaused:
        return "WhilePaused";
    }
    return "?";
}

std::string CaseName(const ResumeCase& c)
{
    return std::string(MomentName(c.moment)) + "_" + std::to_string(c.passes) + "Pass" +
           (c.direction < 0 ? "BothWays" : "OneWay");
}

void PrintTo(const ResumeCase& c, std::ostream* os)
{
    *os << CaseName(c);
}

std::vector<ResumeCase> ResumeCases()
{
    std::vector<ResumeCase> cases;
    for (Moment m : {Moment::ProgressEvent, Moment::CrossingStart, Moment::CrossingMiddle, Moment::CrossingEnd,
                     Moment::FeedCommanded, Moment::DuringFeed, Moment::WhilePaused})
        for (int passes : {1, 2, 4})
            for (int direction : {0, -1})
                cases.push_back({passes, direction, m});
    return cases;
}

// The stop lands in pass 2 of a job of several passes (pass 1 printed before it).
constexpr int kStopPass = 2;

class StopAndResume : public ::testing::TestWithParam<ResumeCase>
{
};

TEST_P(StopAndResume, TheTwoRunsPrintTheFileOnce)
{
    const ResumeCase& c = GetParam();
    CKitPrinter printer(*FindMachineProfile("S-small"));
    KitFileJob job;
    job.passes = c.passes;
    job.direction = c.direction;
    ApplyJobToParam(job, printer.Param());
    std::string error;
    ASSERT_TRUE(printer.BringUp(error)) << error;
    const std::string file = printer.Home() + "/job.prt";
    // Lines at the heads' resolution times the pass count: a pixel is a dot; tall enough for five passes or more.
    ASSERT_TRUE(WriteFile(file, {40, 240, 4, 2, 720, 360 * c.passes}));

    CHandScope hand(printer);
    hand->moment = c.moment;
    hand->atPass = kStopPass;
    // A pause asked at the progress event of the pass before takes effect before this one.
    const int pauseAt = kStopPass - 1;
    printer.Host().onEvent = [&](const KitEvent& e) {
        if (e.wParam == 1) {
            ++hand->progressEvents;
            hand->lastProgress = e.lParam;
        }
        if (hand->stopped) return;
        if (c.moment == Moment::ProgressEvent && e == KitEvent{1, kStopPass}) StopNow();
        if (c.moment == Moment::WhilePaused && e == KitEvent{1, pauseAt} && hand->progressEvents >= 2)
            printer.Driver().Pause();
        if (c.moment == Moment::WhilePaused && e == KitEvent{0, 2}) StopNow();
    };

    KitPrintRun run;
    ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
    printer.Host().onEvent = {};
    ASSERT_GT(run.job.started, kStopPass + 2);
    EXPECT_TRUE(hand->stopped) << "the stop came at its moment";
    EXPECT_TRUE(run.job.ended);
    EXPECT_EQ(run.job.lastError, 0) << printer.DeviceTrace();
    ASSERT_FALSE(run.job.events.empty());
    EXPECT_EQ(run.job.events.back(), (KitEvent{0, 0})) << EventText(run.job.events);

    // What the driver stored: the pass it reached, or the next one when the stop came once the carriage was on
    // its way (the pass is finished); the step before that pass while it is not fed.
    KitFileJob again = job;
    again.resume = true;
    again.startPass = uint32_t(printer.Host().ProfileInt("RePrint", "LastPass", -1));
    again.resumeStep = printer.Host().ProfileInt("RePrint", "StepBP", -1);
    const bool crossed =
        c.moment == Moment::CrossingStart || c.moment == Moment::CrossingMiddle || c.moment == Moment::CrossingEnd;
    EXPECT_EQ(int(again.startPass), crossed ? kStopPass + 1 : kStopPass);
    if (crossed || c.moment == Moment::WhilePaused) {
        EXPECT_GT(again.resumeStep, 0) << "the feed before the pass is still owed";
    } else {
        EXPECT_EQ(again.resumeStep, 0) << "the feed before the pass was commanded";
    }
    EXPECT_EQ(run.job.passesPrinted, int(again.startPass));

    KitPrintRun rest;
    ASSERT_TRUE(StartFileJob(printer, file, again, rest, error)) << error;
    ASSERT_GT(rest.job.started, 0);
    EXPECT_TRUE(rest.job.ended);
    EXPECT_EQ(rest.job.lastError, 0) << printer.DeviceTrace();
    EXPECT_EQ(run.job.passesPrinted + rest.job.passesPrinted, run.job.started);

    SheetComparison cmp;
    ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
    EXPECT_TRUE(printer.Sheet().Faults().empty());
    EXPECT_GT(cmp.fileDots, 0);
    EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
}

INSTANTIATE_TEST_SUITE_P(EveryMoment, StopAndResume, ::testing::ValuesIn(ResumeCases()),
                         [](const ::testing::TestParamInfo<ResumeCase>& p) { return CaseName(p.param); });

// ---- A feed that stalls.

class StalledFeed : public ::testing::TestWithParam<bool>
{
};

// The feed drive stops emitting pulses before the feed in front of pass 2 is commanded. With a stop while the
// carriage waits for that feed, the job ends at once for the stop; without one, the pass fails after the stall
// limit with -12 and event 3. Either way the wait ends, and with it the polls that fill the board's transfer log.
TEST_P(StalledFeed, EndsTheJob)
{
    const bool stop = GetParam();
    CKitPrinter printer(*FindMachineProfile("S-small"));
    KitFileJob job;
    job.passes = 4;
    job.direction = -1;
    ApplyJobToParam(job, printer.Param());
    std::string error;
    ASSERT_TRUE(printer.BringUp(error)) << error;
    const std::string file = printer.Home() + "/job.prt";
    ASSERT_TRUE(WriteFile(file, {40, 120, 4, 2, 720, 1440}));

    CHandScope hand(printer);
    size_t logAtStall = 0;
    uint64_t stalledAt = 0;
    printer.Host().onEvent = [&](const KitEvent& e) {
        if (e == KitEvent{1, 1}) {
            // Once the feed in front of pass 1 has run out.
            (void)printer.Driver().Context().Dev().MOV_WaitUntilYStop();
            printer.Machine().SetStalled(1, true);
            printer.Machine().SetStalled(2, true);
        }
        // The stalled feed was commanded; the carriage waits for it next.
        if (e == KitEvent{1, 2} && stalledAt == 0) {
            logAtStall = printer.Board().TransferLog().size();
            stalledAt = e.timeMs;
            if (stop) hand->stopAtFeedPoll = 20;
        }
    };
    KitPrintRun run;
    ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
    printer.Host().onEvent = {};
    ASSERT_NE(stalledAt, 0u);
    EXPECT_TRUE(run.job.ended);
    ASSERT_FALSE(run.job.events.empty());
    const KitEvent last = run.job.events.back();
    const uint64_t waited = last.timeMs - stalledAt;
    if (stop) {
        EXPECT_TRUE(hand->stopped);
        EXPECT_EQ(run.job.lastError, 0);
        EXPECT_EQ(last, (KitEvent{0, 0})) << EventText(run.job.events);
        EXPECT_EQ(printer.DeviceTrace().find("Y feed stalled"), std::string::npos);
    } else {
        EXPECT_EQ(run.job.lastError, -12);
        EXPECT_EQ(last, (KitEvent{3, 2})) << EventText(run.job.events);
        EXPECT_NE(printer.DeviceTrace().find("Y feed stalled"), std::string::npos) << printer.DeviceTrace();
        // The stall limit is half a second without a pulse; the rest of the job's end is a few seconds of
        // carriage moves at most.
        EXPECT_GE(waited, 500u);
    }
    EXPECT_LT(waited, 10000u) << "the job ended, not the test's patience";
    // The wait polls the feed about once a millisecond with a few register reads a poll, for no longer than the
    // job's end took: the log grows with the clock, not with the real time the poll spins.
    const size_t grown = printer.Board().TransferLog().size() - logAtStall;
    EXPECT_LT(grown, 20 * (waited + 1)) << grown << " transfers in " << waited << " ms";
    EXPECT_EQ(printer.Driver().GetPrintStatus(), 0);
    printer.Machine().SetStalled(1, false);
    printer.Machine().SetStalled(2, false);
}

INSTANTIATE_TEST_SUITE_P(StopOrNot, StalledFeed, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "ThenAStop" : "WithoutAStop";
                         });

// ---- The pass the board is reading.

constexpr FileShape kSmallFile{40, 60, 4, 2, 720, 1440};

// The data of pass 2 is held on the bus (its write in flight, nothing of it sent) from the progress event of pass
// 1 on, and the job pauses before pass 2. A stop during that pause, round after round, ends each job without an
// error: the pass buffers go only once the held write was aborted and its end seen (the abort lets the bus go).
TEST(BoardWriteInFlight, AStopDuringAPauseWaitsForTheWritesEnd)
{
    CKitPrinter printer(*FindMachineProfile("S-small"));
    KitFileJob job;
    job.passes = 4;
    job.direction = -1;
    ApplyJobToParam(job, printer.Param());
    std::string error;
    ASSERT_TRUE(printer.BringUp(error)) << error;
    CHandScope hand(printer);
    for (int round = 0; round < 4; ++round) {
        // A file of its own each round: the same job again would be replayed from passes kept in memory.
        // Tall enough that the pass processor keeps no passes for a replay: the job's end releases its buffers.
        const std::string file = printer.Home() + "/job" + std::to_string(round) + ".prt";
        ASSERT_TRUE(WriteFile(file, {40, 480, 4, 2, 720, 1440}));
        hand->aborts = 0;
        bool paused = false;
        hand->held = false;
        hand->lastProgress = -1;
        hand->holdFromCrossingOf = 1;
        hand->releaseOnAbort = true;
        printer.Host().onEvent = [&](const KitEvent& e) {
            if (e.wParam == 1) hand->lastProgress = e.lParam;
            if (e == KitEvent{1, 1}) printer.Driver().Pause();
            if (e == KitEvent{0, 2}) {
                paused = true;
                printer.Driver().StopPrint();
            }
        };
        KitPrintRun run;
        ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
        printer.Host().onEvent = {};
        printer.Board().HoldBulk(false);
        EXPECT_TRUE(paused) << round;
        EXPECT_TRUE(run.job.ended) << round;
        EXPECT_EQ(run.job.lastError, 0) << round;
        ASSERT_FALSE(run.job.events.empty());
        EXPECT_EQ(run.job.events.back(), (KitEvent{0, 0})) << EventText(run.job.events);
        EXPECT_TRUE(hand->held) << round;
        EXPECT_FALSE(hand->releaseOnAbort) << "the held write was aborted, round " << round;
        EXPECT_EQ(hand->aborts, 1) << round;
    }
}

// The same held write while the job is paused, and then the printer torn down (the driver's end stops the job and
// joins its thread), round after round, each on a printer of its own. The job is short enough that its passes are
// kept for a replay: the driver's end releases them.
TEST(BoardWriteInFlight, ATeardownDuringAPauseWaitsForTheWritesEnd)
{
    for (int round = 0; round < 3; ++round) {
        auto printer = std::make_unique<CKitPrinter>(*FindMachineProfile("S-small"));
        KitFileJob job;
        job.passes = 4;
        job.direction = -1;
        ApplyJobToParam(job, printer->Param());
        std::string error;
        ASSERT_TRUE(printer->BringUp(error)) << error;
        const std::string file = printer->Home() + "/job.prt";
        ASSERT_TRUE(WriteFile(file, kSmallFile));
        tag_PRINT_TASKITEM task{};
        ASSERT_TRUE(printer->BuildTask(file, job.passes, task, error)) << error;
        auto hand = std::make_unique<CHandScope>(*printer);
        std::atomic<bool> paused{false};
        (*hand)->holdFromCrossingOf = 1;
        (*hand)->releaseOnAbort = true;
        printer->Host().onEvent = [&](const KitEvent& e) {
            if (e.wParam == 1) (*hand)->lastProgress = e.lParam;
            if (e == KitEvent{1, 1}) printer->Driver().Pause();
            if (e == KitEvent{0, 2}) paused = true;
        };
        ASSERT_GT(printer->Driver().PrintTask(&task), 0);
        while (!paused)
            std::this_thread::yield();
        EXPECT_EQ(printer->Driver().GetPrintStatus(), 2);
        printer->Host().onEvent = {};
        const int aborts = [&] {
            // The driver goes first (its end stops the job), then the rest of the printer.
            DeviceHand& h = **hand;
            printer.reset();
            h.printer = nullptr;
            return h.aborts.load();
        }();
        EXPECT_EQ(aborts, 1) << round;
        hand.reset();
    }
}

// ---- A writer that does not get to run.

// The writer of pass 2's data is held on the bus for a long real time while the clock runs on (as on a starved
// machine, where the writer thread does not get to run while others move the clock): the print thread waits for
// the writer's report, abandons nothing, and the sheet is the file.
TEST(StarvedWriter, IsNoStalledWrite)
{
    CKitPrinter printer(*FindMachineProfile("S-small"));
    KitFileJob job;
    job.passes = 4;
    job.direction = -1;
    ApplyJobToParam(job, printer.Param());
    std::string error;
    ASSERT_TRUE(printer.BringUp(error)) << error;
    const std::string file = printer.Home() + "/job.prt";
    ASSERT_TRUE(WriteFile(file, kSmallFile));
    CHandScope hand(printer);
    hand->holdFromCrossingOf = 1;
    std::thread clockRunner;
    std::atomic<bool> running{false};
    printer.Host().onEvent = [&](const KitEvent& e) {
        if (e.wParam == 1) hand->lastProgress = e.lParam;
        // Pass 2's data goes to the bus during pass 1's crossing, and is held there.
        if (e != KitEvent{1, 2} || running) return;
        running = true;
        clockRunner = std::thread([&] {
            // A minute of the clock in small steps, each after the others had their turn.
            for (int k = 0; k < 6000; ++k) {
                printer.Clock().Advance(10);
                std::this_thread::yield();
            }
            printer.Board().HoldBulk(false);
        });
    };
    KitPrintRun run;
    ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
    printer.Host().onEvent = {};
    if (clockRunner.joinable()) clockRunner.join();
    ASSERT_TRUE(hand->held);
    EXPECT_TRUE(run.job.ended);
    EXPECT_EQ(run.job.lastError, 0) << printer.DeviceTrace();
    EXPECT_EQ(hand->aborts, 0);
    EXPECT_EQ(printer.DeviceTrace().find("Wait2 Time"), std::string::npos) << printer.DeviceTrace();
    SheetComparison cmp;
    ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
    EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
}

} // namespace
