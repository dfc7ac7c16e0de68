// The stand-in RIP hands a job over to the application on the simulated printer: a separate process writes the
// handover record, streams the print file through the spool ring and calls StartPrint on a private session bus;
// the task prints at the head of the queue and the sheet equals the file. A RIP that dies mid-stream fails its job
// and leaves the program able to print the next one.
#include "app/automation/automation.h"
#include "app/bundles/owner_bundles.h"
#include "app/core/print_road.h"
#include "app/core/testing/road_fixture.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/test_hooks.h"
#include "imagesrc/pellow/writers/spool_writer.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/log.h"
#include "platform/kernel/shmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kPasses = 2;
constexpr int kWaitMs = 120000;

class HandoverE2e : public RoadSimBase, public ::testing::Test
{
  public:
    void SetUp() override
    {
        if (!bus.Available()) GTEST_SKIP() << bus.Reason();
        std::string error;
        ASSERT_TRUE(BringUp(error)) << error;
        // The heads' Y resolution times the job's passes: a pixel a dot.
        file = printer.Home() + "/rip.prt";
        ASSERT_EQ(
            std::system((std::string(MKPRINT_EXE) + " --pattern bars --width 48 --height 96 --planes 4 " +
                         "--bits 2 --xdpi 720 --ydpi " + std::to_string(360 * kPasses) + " " + file + " >/dev/null")
                            .c_str()),
            0);
        // No OEM pass multiplier: the job's passes come from its resolutions alone.
        const std::string ini = scratch.Path() + "/printer.ini";
        std::ofstream(ini) << "[OEMSET]\nEnablePassDouble=0\n";
        app->Oem().Load(ini.c_str());
        app->Settings().MutableParam().dwPrintOptions &= ~print_opt::kHighResolution;
        // Sections of this run's own: other tests may hand jobs over at the same time.
        const std::string tag = std::to_string(getpid());
        handoverName = "#e2e-handover-" + tag + "#";
        spoolName = "#e2e-spool-" + tag + "#";
        app->SpecialTasks().SetHandoverSection(handoverName);
        pellow_hooks::SetSpoolSectionName(spoolName);
        pellow_hooks::SetHandoverSectionName(handoverName);
        // The operator's current print mode.
        app->DataFiles().SetCurrentPrintMode(&dialog->mode);
        app->StartState().SetPrinterInited(1);
        // The stand-in RIP runs from the program's folder: the parameter file as the program saves it (the
        // printer's colours), the RIP descriptions the printer's folder holds.
        app->Settings().SetLoaded(true);
        ASSERT_TRUE(app->Settings().Save(&app->Settings().MutableParam()));
        std::filesystem::create_directory_symlink(printer.Home() + "/Driver", app->ProgramFiles().AppDir() + "/Driver");
        proxy = std::make_unique<CDrovanDlgAutoProxy>(AutomationOwnersOf(*app), &window, nullptr);
        ASSERT_TRUE(proxy->IsRegistered());
    }
    void TearDown() override
    {
        proxy.reset();
        pellow_hooks::SetSpoolSectionName({});
        pellow_hooks::SetHandoverSectionName({});
        CSharedSection::Remove(handoverName);
        CSharedSection::Remove(spoolName);
    }

    // Writes a page of 4,000 lines at the job's resolution to path: taller than an inch, and printing far longer
    // than its reading lasts.
    bool WriteTallFile(const std::string& path)
    {
        return std::system((std::string(MKPRINT_EXE) + " --pattern bars --width 48 --height 4000 --planes 4 " +
                            "--bits 2 --xdpi 720 --ydpi " + std::to_string(360 * kPasses) + " " + path + " >/dev/null")
                               .c_str()) == 0;
    }

    // Starts the stand-in RIP with extra options on the print file path (the test's file when empty), its output
    // into log when one is named; its pid.
    pid_t StartRip(const std::vector<std::string>& extra, const std::string& path = {}, const std::string& log = {})
    {
        std::vector<std::string> args = {RIPHAND_EXE, "--handover", handoverName, "--spool", spoolName, "--poll", "20"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(path.empty() ? file : path);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!log.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        // The program's folder for the RIP's own.
        std::vector<std::string> vars = {"VELKOR_HOME=" + app->ProgramFiles().AppDir()};
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("VELKOR_HOME=")) vars.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, RIPHAND_EXE, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // Runs the UI thread until done() or the limit; the task being printed is kept as it started.
    bool Pump(const std::function<bool()>& done, int ms = kWaitMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            printer.ServeReconnect();
            ui_test::ProcessEvents();
            if (app->Road().CurrentTask() && !started.nTaskID) started = *app->Road().CurrentTask();
            std::this_thread::yield();
        }
        return true;
    }
    // Serves the bus until the RIP process ends; its exit status (-1: killed or not ended in time).
    int WaitRip(pid_t pid)
    {
        int status = 0;
        bool ended = false;
        (void)Pump([&] {
            if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
            return ended;
        });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The record a RIP hands over for a print file: its image information as the image source reads it.
    tag_PRT_IMAGE_HEAD FileRecord(const std::string& path)
    {
        tag_PRT_IMAGE_HEAD record{};
        CImgDataSrc source;
        source.Init(printer.Home().c_str());
        EXPECT_EQ(source.OpenImg(path.c_str(), kOpenFile), 1) << path;
        std::memcpy(&record, source.GetImageInfo(), sizeof record);
        source.Close();
        return record;
    }
    // The last line of a text file.
    static std::string LastLine(const std::string& path)
    {
        std::ifstream in(path);
        std::string line, last;
        while (std::getline(in, line))
            last = line;
        return last;
    }
    bool SectionExists(const std::string& name)
    {
        CSharedSection s;
        return s.Open(name, 0, false);
    }

    void ExpectSheetEqualsFile(const tag_PRINT_TASKITEM& task, size_t firstColumn = 0, const std::string& path = {})
    {
        KitPrintRun run;
        run.firstColumn = firstColumn;
        *run.task = task;
        run.bitsPerDot = std::max(1, int(task.ImageInfo.nBitsPerPixel));
        run.xDivider = std::max(1, int(task.nProcResult));
        SheetComparison cmp;
        std::string error;
        ASSERT_TRUE(CompareWithFile(printer, path.empty() ? file : path, run, cmp, error)) << error;
        EXPECT_GT(cmp.fileDots, 0);
        EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
    }

    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus{busFolder.Path()};
    CWnd window;
    std::unique_ptr<CDrovanDlgAutoProxy> proxy;
    std::string handoverName, spoolName;
    tag_PRINT_TASKITEM started{};
};

TEST_F(HandoverE2e, TheHandedOverJobPrintsAtTheHeadAndTheSheetEqualsTheFile)
{
    const pid_t rip = StartRip({});
    ASSERT_GT(rip, 0);
    EXPECT_EQ(WaitRip(rip), 0);
    ASSERT_TRUE(Pump([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));

    ASSERT_NE(started.szName[0], 0) << "no task started";
    EXPECT_STREQ(started.szName, "rip") << "named by the file the RIP streams";
    EXPECT_EQ(started.pPrtMode, &dialog->mode) << "the current print mode";
    EXPECT_EQ(started.Images[0].nMode, 0u);
    EXPECT_EQ(started.Images[0].szPath[0], '\0');
    EXPECT_EQ(started.Settings.nPassCount, uint32_t(kPasses));
    // It was the head row: the queue started it, and it left with its one copy.
    EXPECT_EQ(queue->RowCount(), 0);
    ExpectSheetEqualsFile(started);
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(link.records[0].dwResult, print_result::Make(print_result::kFinished));
    EXPECT_FALSE(std::filesystem::exists(file + "rec")) << "no side file for a handed-over job";
    EXPECT_FALSE(SectionExists(handoverName));
    EXPECT_FALSE(SectionExists(spoolName));
}

// The queue is the application's from its construction: a RIP's StartPrint made before any window exists (as the
// automation start does, before the main window's print page and its list window are made) is queued at the head
// of the application's queue, prints, and leaves the queue with its one copy.
TEST_F(HandoverE2e, AStartPrintBeforeThePrintPageExistsPrints)
{
    struct CNoWindowLink : CRecordingMainLink
    {
        std::vector<tag_PRINT_RECORD> records;
        BOOL AddPrintRecord(tag_PRINT_RECORD* record) override
        {
            records.push_back(*record);
            return CRecordingMainLink::AddPrintRecord(record);
        }
    } noWindow;
    app->Links().SetMainDlgLink(&noWindow);
    const pid_t rip = StartRip({});
    ASSERT_GT(rip, 0);
    EXPECT_EQ(WaitRip(rip), 0);
    ASSERT_TRUE(Pump([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
    app->Links().SetMainDlgLink(&link);

    ASSERT_NE(started.szName[0], 0) << "no task started";
    ASSERT_EQ(noWindow.records.size(), 1u);
    EXPECT_EQ(noWindow.records[0].dwResult, print_result::Make(print_result::kFinished));
    EXPECT_STREQ(started.szName, "rip");
    EXPECT_EQ(app->Road().Queue().RowCount(), 0);
    ExpectSheetEqualsFile(started);
}

// A file of more planes than the printer has colours of heads: the planes with heads print, and the program says
// which planes have none, in its log and on the message line, while the job prints. The RIP is not told the job
// printed: its last line names the planes and its exit status is 1.
TEST_F(HandoverE2e, PlanesWithoutHeadsAreNamed)
{
    const int colours = int(app->Settings().Param().nColours / std::max(app->Settings().Param().nJetRate, 1u));
    ASSERT_EQ(app->Settings().Param().nSpotColours, 0u) << "a printer of colours only";
    struct Case
    {
        int planes;
        std::string said; // empty: nothing to say
    } cases[] = {
        {colours, ""},
        {colours + 1, "plane " + std::to_string(colours) + " has no heads and is not printed"},
        {colours + 2, "planes " + std::to_string(colours) + " to " + std::to_string(colours + 1) +
                          " have no heads and are not printed"},
    };
    for (const Case& c : cases) {
        const std::string path = printer.Home() + "/planes" + std::to_string(c.planes) + ".prt";
        ASSERT_EQ(std::system((std::string(MKPRINT_EXE) + " --pattern bars --width 48 --height 24 --planes " +
                               std::to_string(c.planes) + " --bits 2 --xdpi 720 --ydpi " +
                               std::to_string(360 * kPasses) + " " + path + " >/dev/null")
                                  .c_str()),
                  0);
        CLogCapture log;
        link.calls.clear();
        const std::string ripLog = scratch.Path() + "/planes" + std::to_string(c.planes) + ".log";
        const pid_t rip = StartRip({}, path, ripLog);
        EXPECT_EQ(WaitRip(rip), c.said.empty() ? 0 : 1) << c.planes << " planes";
        ASSERT_TRUE(Pump([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
        const auto line = std::find_if(link.calls.begin(), link.calls.end(), [&](const std::string& call) {
            return call.starts_with("LogMessage 1 1 ") && call.find("no heads") != std::string::npos;
        });
        if (c.said.empty()) {
            EXPECT_EQ(line, link.calls.end()) << *line;
            EXPECT_FALSE(log.Contains("app", "no heads"));
            EXPECT_EQ(LastLine(ripLog), "riphand: printed " + path);
        } else {
            const std::string text = "The file has " + std::to_string(c.planes) + " planes, the printer prints " +
                                     std::to_string(colours) + " colours: " + c.said;
            ASSERT_NE(line, link.calls.end()) << ::testing::PrintToString(link.calls);
            EXPECT_NE(line->find(text), std::string::npos) << *line;
            EXPECT_TRUE(log.Contains("app", text)) << c.planes << " planes";
            EXPECT_EQ(LastLine(ripLog), "riphand: " + path + " not printed whole: " + text + ".");
        }
    }
}

// A file wider than the table: the printer refuses the job, its RIP is told to look in the program's log, and the
// log says why.
TEST_F(HandoverE2e, AFileWiderThanTheTableIsRefusedWithItsReasonInTheLog)
{
    const std::string path = printer.Home() + "/wide.prt";
    ASSERT_EQ(std::system((std::string(MKPRINT_EXE) + " --pattern bars --width 3200 --height 24 --planes 4 --bits 2 " +
                           "--xdpi 720 --ydpi " + std::to_string(360 * kPasses) + " " + path + " >/dev/null")
                              .c_str()),
              0);
    CLogCapture log;
    const std::string ripLog = scratch.Path() + "/wide.log";
    EXPECT_EQ(WaitRip(StartRip({}, path, ripLog)), 1);
    std::stringstream out;
    out << std::ifstream(ripLog).rdbuf();
    EXPECT_NE(out.str().find("its log says why"), std::string::npos) << out.str();
    const std::vector<CLogCapture::Line> lines = log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const CLogCapture::Line& line) {
        return line.module == "app" && line.message.find("not started: ") != std::string::npos &&
               line.message.find("the image is wider than the medium") != std::string::npos;
    }));
    EXPECT_TRUE(link.records.empty());
}

// A RIP killed mid-stream lets its turn at the sections go without its job being all in the ring: the program gives
// the job up at once (long before the stall limit, the product's minutes), records it failed, and keeps the turn
// until it has ended the job. A next RIP started at the moment of the kill waits for the turn, so it never resets
// the ring under the job still being read; its job then prints whole.
TEST_F(HandoverE2e, ARipThatDiesMidStreamFailsItsJobAndTheNextPrints)
{
    // A small ring, so that the file does not fit into it: the RIP dies while the job waits for its data.
    const std::string shortFile = file;
    const std::string longFile = printer.Home() + "/long.prt";
    ASSERT_TRUE(WriteTallFile(longFile));
    const pid_t rip = StartRip({"--ring", "4096", "--chunk", "512"}, longFile);
    ASSERT_TRUE(Pump([&] { return app->Road().Printing() != 0; }));
    kill(rip, SIGKILL);
    int status = 0;
    waitpid(rip, &status, 0);
    const auto died = std::chrono::steady_clock::now();
    const std::string log = scratch.Path() + "/next.log";
    const pid_t next = StartRip({}, shortFile, log);
    ASSERT_GT(next, 0);
    ASSERT_TRUE(Pump([&] { return link.records.size() >= 1; }, 30000)) << "the job of the dead RIP waited for its data";
    std::printf(
        "the dead RIP's job was recorded %lld ms after its death\n",
        (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - died)
            .count());
    // The next job has not started: its StartPrint waits for this UI thread.
    printer.Machine().Update();
    const size_t firstColumn = printer.Machine().FiredColumnCount();
    EXPECT_EQ(print_result::Kind(link.records[0].dwResult), print_result::kFailed);

    // The next job prints, and its sheet (the columns fired from its start on) is its file.
    started = {};
    std::stringstream out;
    const int nextStatus = WaitRip(next);
    out << std::ifstream(log).rdbuf();
    EXPECT_EQ(nextStatus, 0) << out.str();
    ASSERT_TRUE(Pump([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
    ASSERT_EQ(link.records.size(), 2u);
    EXPECT_EQ(link.records[1].dwResult, print_result::Make(print_result::kFinished));
    EXPECT_STREQ(started.szName, "rip");
    ExpectSheetEqualsFile(started, firstColumn, shortFile);
}

// A record that does not describe the job the RIP streams (the ring's length) is refused before anything starts:
// StartPrint answers FALSE, the log says why, and nothing is queued, printed, recorded or counted.
TEST_F(HandoverE2e, ARecordUnlikeTheRingsJobIsRefusedWithItsReason)
{
    const tag_PRT_IMAGE_HEAD good = FileRecord(file);
    CSharedSection handover;
    ASSERT_TRUE(handover.Create(handoverName, sizeof good));
    const uint32_t areaBefore = app->Machine().Driver().GetCurPrinterInfo()->Usage.dwArea0;
    auto startWith = [&](const tag_PRT_IMAGE_HEAD& record, const char* reason, const char* what) {
        std::memcpy(handover.Data(), &record, sizeof record);
        CLogCapture log;
        EXPECT_FALSE(proxy->StartPrint("")) << what;
        EXPECT_TRUE(log.Contains("app", std::string("handed-over job refused: ") + reason)) << what;
        EXPECT_EQ(queue->RowCount(), 0) << what;
        EXPECT_FALSE(app->Road().Printing()) << what;
    };
    startWith(good, "no spool ring", "no ring");

    CSpoolWriter ring(spoolName);
    ASSERT_TRUE(ring.Create(4096, int64_t(std::filesystem::file_size(file))));
    EXPECT_EQ(app->SpecialTasks().HandoverMismatch(good), "") << "the file's own record fits its stream";
    struct Case
    {
        const char* what;
        void (*change)(tag_PRT_IMAGE_HEAD&);
        const char* reason;
    } cases[] = {
        {"height 2147483647", [](tag_PRT_IMAGE_HEAD& r) { r.nHeight = INT_MAX; }, "the record's"},
        {"width 2147483647", [](tag_PRT_IMAGE_HEAD& r) { r.nWidth = INT_MAX; }, "the record's width 2147483647"},
        {"a line more", [](tag_PRT_IMAGE_HEAD& r) { r.nHeight += 1; }, "the record's"},
        {"a plane fewer", [](tag_PRT_IMAGE_HEAD& r) { r.nPlanes -= 1; }, "the record's"},
        {"a byte a line more", [](tag_PRT_IMAGE_HEAD& r) { r.nBytesPerLine += 1; }, "the record's"},
        {"no lines", [](tag_PRT_IMAGE_HEAD& r) { r.nHeight = 0; }, "the record gives no raster"},
        {"no bits", [](tag_PRT_IMAGE_HEAD& r) { r.nBitsPerPixel = 0; }, "the record gives no raster"},
    };
    for (const Case& c : cases) {
        tag_PRT_IMAGE_HEAD bad = good;
        c.change(bad);
        startWith(bad, c.reason, c.what);
    }
    EXPECT_TRUE(link.records.empty());
    EXPECT_EQ(app->Machine().Driver().GetCurPrinterInfo()->Usage.dwArea0, areaBefore);
}

// A RIP that renders while it streams (a busy machine) pauses between its chunks. Its pauses are counted in real
// time, the time it runs on, whatever the printer's clock: with a stall limit of 2 s, pauses of 0.4 s (many times
// 2 s of this printer's virtual clock) lose nothing. Twenty rounds: each job prints its file whole, its RIP says so,
// and the record says finished only then.
TEST_F(HandoverE2e, ARipThatPausesBetweenChunksPrintsWholeAndOnlyThenIsFinished)
{
    constexpr int kRounds = 20;
    pellow_hooks::SetSpoolStallLimitMs(2000);
    for (int round = 0; round < kRounds; ++round) {
        printer.Machine().Update();
        const size_t firstColumn = printer.Machine().FiredColumnCount();
        const size_t recordsBefore = link.records.size();
        started = {};
        const std::string log = scratch.Path() + "/rip.log";
        // The file in two chunks, a pause between them: the second holds the page's last inch.
        const pid_t rip = StartRip({"--chunk", "2400", "--pause", "400"}, {}, log);
        ASSERT_GT(rip, 0);
        const int status = WaitRip(rip);
        ASSERT_TRUE(Pump([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
        std::stringstream out;
        out << std::ifstream(log).rdbuf();
        EXPECT_EQ(status, 0) << "round " << round << "\n" << out.str();
        ASSERT_EQ(link.records.size(), recordsBefore + 1) << "round " << round;
        const bool finished = link.records.back().dwResult == print_result::Make(print_result::kFinished);
        EXPECT_TRUE(finished) << "round " << round << ": result " << std::hex << link.records.back().dwResult;
        if (finished) {
            EXPECT_EQ(status, 0) << "round " << round << ": recorded finished, yet its RIP says it did not print";
            ExpectSheetEqualsFile(started, firstColumn);
        }
        if (HasFailure()) break;
    }
    pellow_hooks::SetSpoolStallLimitMs(0);
}

// A RIP sets its done flag after its last write, and the printer may read that last byte, end the job and let the
// ring go in between. This RIP sets its flag only then, the latest it can: the job printed whole, the record says
// finished, and the RIP says printed.
TEST_F(HandoverE2e, ARipWhoseDoneFlagComesAfterThePrinterLetTheRingGoIsToldItPrinted)
{
    const std::string log = scratch.Path() + "/late.log";
    const int status = WaitRip(StartRip({"--done-late"}, {}, log));
    ASSERT_TRUE(Pump([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
    std::stringstream out;
    out << std::ifstream(log).rdbuf();
    EXPECT_EQ(status, 0) << out.str();
    EXPECT_EQ(LastLine(log), "riphand: printed " + file);
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(link.records[0].dwResult, print_result::Make(print_result::kFinished));
    ExpectSheetEqualsFile(started);
}

// Any user may make names in the machine's shared-memory folder before this user's RIP does, the names this user's
// sections would have there among them: the hand-over does not meet there, and prints. A file of another user under
// a section's name in the user's own folder (only root can put one there) is refused, riphand and the program's
// log saying why.
TEST_F(HandoverE2e, AnotherUsersSectionsOfTheSameNamesNeitherTakeTheHandoverNorGoUnsaid)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can make files that belong to another user";
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no shared-memory folder /dev/shm";
    constexpr uid_t kNobody = 65534;
    auto plant = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
        EXPECT_EQ(ftruncate(fd, off_t(kSpoolMapSize)), 0);
        EXPECT_EQ(fchown(fd, kNobody, kNobody), 0) << std::strerror(errno);
        ::close(fd);
    };
    std::vector<std::string> shared;
    for (std::string name : {handoverName, spoolName}) {
        std::replace(name.begin(), name.end(), '#', '_');
        shared.push_back("/dev/shm/velkor-" + std::to_string(geteuid()) + "-" + name + CSharedSection::NameSuffix());
        plant(shared.back());
    }
    const std::string log = scratch.Path() + "/planted.log";
    const int status = WaitRip(StartRip({}, {}, log));
    ASSERT_TRUE(Pump([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
    for (const std::string& path : shared)
        ::unlink(path.c_str());
    std::stringstream out;
    out << std::ifstream(log).rdbuf();
    EXPECT_EQ(status, 0) << out.str();
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(link.records[0].dwResult, print_result::Make(print_result::kFinished));

    const tag_PRT_IMAGE_HEAD record = FileRecord(file);
    struct Case
    {
        std::string name, what;
    } cases[] = {{handoverName, "handover"}, {spoolName, "spool"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = CSharedSection::Path(c.name);
        plant(path);
        const std::string reason = "shared section " + path + " refused: it belongs to another user (uid 65534)";
        EXPECT_EQ(WaitRip(StartRip({}, {}, log)), 1);
        EXPECT_EQ(LastLine(log), "riphand: cannot make the " + c.what + " section: " + reason);
        // The program's side, with this user's other section in place.
        CSharedSection handover;
        CSpoolWriter ring(spoolName);
        if (c.name == spoolName) {
            ASSERT_TRUE(handover.Create(handoverName, sizeof record));
            std::memcpy(handover.Data(), &record, sizeof record);
        } else {
            ASSERT_TRUE(ring.Create(4096, int64_t(std::filesystem::file_size(file))));
        }
        CLogCapture appLog;
        EXPECT_FALSE(proxy->StartPrint(""));
        EXPECT_TRUE(appLog.Contains("app", "handed-over job refused: " + reason));
        CSharedSection::Remove(handoverName);
        CSharedSection::Remove(spoolName);
    }
    EXPECT_FALSE(app->Road().Printing());
    EXPECT_EQ(link.records.size(), 1u);
}

// A file of a depth the heads do not fire (8 bits a pixel; a file one pixel wide reads as 8) is refused before its
// job starts: added to the queue and started, the window says why (error 30) and the row stays waiting; handed
// over by a RIP, StartPrint answers FALSE, the log and the RIP say why. Nothing prints and nothing is recorded.
TEST_F(HandoverE2e, FilesOfADepthTheHeadsDoNotFireAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* name;
        const char* options;
    } cases[] = {{"8 bits a pixel", "--width 8 --bits 8"}, {"one pixel wide", "--width 1 --bits 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = printer.Home() + "/deep.prt";
        ASSERT_EQ(std::system((std::string(MKPRINT_EXE) + " --pattern bars --height 8 --planes 4 " + c.options +
                               " --xdpi 720 --ydpi 720 " + path + " >/dev/null")
                                  .c_str()),
                  0);
        ASSERT_EQ(FileRecord(path).nBitsPerPixel, 8);
        const size_t columns = printer.Machine().FiredColumnCount();

        link.calls.clear();
        dialog->passes = kPasses;
        ASSERT_TRUE(app->Road().AddPrintFile(path.c_str(), TRUE));
        EXPECT_FALSE(app->Road().Printing());
        EXPECT_NE(std::find(link.calls.begin(), link.calls.end(), "LogMessage 0 30 (null)"), link.calls.end());
        ASSERT_EQ(queue->RowCount(), 1);
        EXPECT_EQ(queue->Row(0).task->nState, 0u) << "the row waits";
        queue->DeleteRows({0});

        const std::string log = scratch.Path() + "/riphand.log";
        CLogCapture appLog;
        EXPECT_EQ(WaitRip(StartRip({}, path, log)), 1);
        std::ifstream in(log);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(said.find("riphand: the printer refused the job: the file has 8 bits a pixel"), std::string::npos)
            << said;
        EXPECT_TRUE(appLog.Contains("app", "handed-over job refused: the record's 8 bits a pixel are not a depth the "
                                           "heads print (1, 2 or 4)"));
        EXPECT_EQ(queue->RowCount(), 0);
        EXPECT_FALSE(app->Road().Printing());
        EXPECT_EQ(printer.Machine().FiredColumnCount(), columns) << "nothing printed";
    }
    EXPECT_TRUE(link.records.empty());
}

// Two RIPs hand over at the same moment, twenty rounds. One at a time holds the sections: the other waits its turn,
// or, told not to wait, gives up before it touches them. Each exits 0 exactly when its own job printed, and each
// printed job's sheet (the columns fired from the end of the job before it) is its file whole.
TEST_F(HandoverE2e, TwoRipsAtOnceTakeTurnsAndEachSaysWhetherItsJobPrinted)
{
    constexpr int kRounds = 20;
    const std::string files[2] = {file, printer.Home() + "/other.prt"};
    ASSERT_EQ(
        std::system((std::string(MKPRINT_EXE) + " --pattern checker --width 40 --height 24 --planes 4 " +
                     "--bits 2 --xdpi 720 --ydpi " + std::to_string(360 * kPasses) + " " + files[1] + " >/dev/null")
                        .c_str()),
        0);
    const int widths[2] = {FileRecord(files[0]).nWidth, FileRecord(files[1]).nWidth};
    ASSERT_NE(widths[0], widths[1]) << "the jobs are told apart by their width";

    for (int round = 0; round < kRounds; ++round) {
        // Every other round the second RIP does not wait for its turn.
        const bool waits = round % 2 == 0;
        const std::string logs[2] = {scratch.Path() + "/rip0.log", scratch.Path() + "/rip1.log"};
        printer.Machine().Update();
        size_t firstColumn = printer.Machine().FiredColumnCount();
        const size_t recordsBefore = link.records.size();
        const pid_t rips[2] = {
            StartRip({}, files[0], logs[0]),
            StartRip(waits ? std::vector<std::string>{} : std::vector<std::string>{"--wait", "0"}, files[1], logs[1])};
        ASSERT_GT(rips[0], 0);
        ASSERT_GT(rips[1], 0);
        int status[2] = {-1, -1};
        bool ended[2] = {false, false};
        bool printed[2] = {false, false};
        tag_PRINT_TASKITEM job{};
        const bool done = Pump([&] {
            if (app->Road().CurrentTask()) job = *app->Road().CurrentTask();
            // A job recorded: its sheet is held against its file before the next can start.
            if (link.records.size() > recordsBefore + size_t(printed[0]) + size_t(printed[1])) {
                const int which = job.ImageInfo.nWidth == widths[0] ? 0 : 1;
                EXPECT_EQ(link.records.back().dwResult, print_result::Make(print_result::kFinished))
                    << "round " << round;
                EXPECT_FALSE(printed[which]) << "round " << round << ": a file printed twice";
                printed[which] = true;
                ExpectSheetEqualsFile(job, firstColumn, files[which]);
                printer.Machine().Update();
                firstColumn = printer.Machine().FiredColumnCount();
            }
            for (int i = 0; i < 2; ++i)
                if (!ended[i] && waitpid(rips[i], &status[i], WNOHANG) == rips[i]) ended[i] = true;
            return ended[0] && ended[1] && !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0;
        });
        for (int i = 0; i < 2; ++i)
            if (!ended[i]) {
                kill(rips[i], SIGKILL);
                waitpid(rips[i], &status[i], 0);
            }
        ASSERT_TRUE(done) << "round " << round << " did not end";
        for (int i = 0; i < 2; ++i) {
            std::stringstream out;
            out << std::ifstream(logs[i]).rdbuf();
            ASSERT_TRUE(WIFEXITED(status[i])) << "round " << round << " RIP " << i << "\n" << out.str();
            EXPECT_EQ(WEXITSTATUS(status[i]) == 0, printed[i])
                << "round " << round << " RIP " << i << (printed[i] ? " printed" : " did not print") << "\n"
                << out.str();
            if (!printed[i]) {
                EXPECT_NE(out.str().find("another RIP is handing a job over"), std::string::npos) << out.str();
            }
        }
        EXPECT_TRUE(printed[0] || printed[1]) << "round " << round;
        if (waits) {
            EXPECT_TRUE(printed[0] && printed[1]) << "round " << round << ": both RIPs waited their turn";
        }
        EXPECT_FALSE(SectionExists(handoverName));
        EXPECT_FALSE(SectionExists(spoolName));
        if (HasFailure()) break;
    }
}

// A RIP that stalls half way, before the job's first pass has its lines: the job waits for its data and says so on
// the message line, and the operator's stop ends it at once, long before the stream would be given up as stalled (the
// stall limit is the product's, minutes).
TEST_F(HandoverE2e, AStopEndsAJobWhoseRipStalledAtOnce)
{
    // Taller than an inch: the lines it waits for are not in the page's last inch, which would print blank.
    file = printer.Home() + "/long.prt";
    ASSERT_TRUE(WriteTallFile(file));
    std::vector<char> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const tag_PRT_IMAGE_HEAD record = FileRecord(file);
    CSharedSection handover;
    ASSERT_TRUE(handover.Create(handoverName, sizeof record));
    std::memcpy(handover.Data(), &record, sizeof record);
    // The header and the first few lines, then nothing more: the RIP has stalled.
    CSpoolWriter ring(spoolName);
    ASSERT_TRUE(ring.Create(kSpoolRingMax, int64_t(bytes.size())));
    const size_t sent = 48 + 4 * size_t(record.nPlanes) * size_t(record.nBytesPerLine);
    ASSERT_LT(sent, bytes.size());
    ASSERT_TRUE(ring.Write(bytes.data(), sent));
    ASSERT_TRUE(proxy->StartPrint(""));
    ASSERT_TRUE(app->Road().Printing());
    (void)Pump([] { return false; }, 2500);
    EXPECT_EQ(app->Road().PassesDone(), 0) << "the first pass waits for its lines";
    // The queue's second says what the job waits for, and what the operator can do.
    link.calls.clear();
    queue->OnTimerTick();
    const auto said = std::find_if(link.calls.begin(), link.calls.end(), [](const std::string& call) {
        return call.starts_with("LogMessage 1 1 Waiting for the RIP's data for ") &&
               call.find("Stop ends it now.") != std::string::npos;
    });
    EXPECT_NE(said, link.calls.end()) << ::testing::PrintToString(link.calls);
    dialogs.answers = {IDYES};
    ASSERT_TRUE(app->Road().Stop(1));
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(Pump([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }, 30000))
        << "the stop waited for the stalled stream";
    std::printf(
        "the stalled job ended %lld ms after the stop\n",
        (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped)
            .count());
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(print_result::Kind(link.records[0].dwResult), print_result::kStopped);
}

// The reader reads ahead of the printing: a job may be read whole and still end unprinted. Stopped through the bus
// (the operator answers yes) once its whole file is read, the job is recorded stopped and its RIP is not told that it
// printed; the next job, which prints to its end, is.
TEST_F(HandoverE2e, AJobStoppedAfterItsWholeFileWasReadIsNotSaidPrinted)
{
    const std::string shortFile = file;
    // Tall enough that its printing lasts well beyond its reading, small enough for the ring.
    const std::string longFile = printer.Home() + "/long.prt";
    ASSERT_TRUE(WriteTallFile(longFile));
    const std::string stoppedLog = scratch.Path() + "/stopped.log";
    const pid_t rip = StartRip({}, longFile, stoppedLog);
    ASSERT_GT(rip, 0);
    ASSERT_TRUE(Pump([&] { return app->Road().Printing() != 0; }));
    CSharedSection ring;
    ASSERT_TRUE(ring.Open(spoolName, kSpoolHeaderSize, false));
    const auto* h = reinterpret_cast<const tag_SPOOL_HEADER*>(ring.Data());
    ASSERT_TRUE(Pump([&] { return !app->Road().Printing() || SpoolLoad(h->qwRead) == SpoolLoad(h->qwTotal); }));
    ASSERT_TRUE(app->Road().Printing()) << "the job printed before the test could stop it";
    EXPECT_GT(SpoolLoad(h->qwTotal), 0);
    dialogs.answers = {IDYES};
    ASSERT_TRUE(proxy->AbortPrint());
    const int status = WaitRip(rip);
    std::stringstream out;
    out << std::ifstream(stoppedLog).rdbuf();
    EXPECT_NE(status, 0) << out.str();
    EXPECT_EQ(LastLine(stoppedLog), "riphand: the printer stopped the job before it was printed whole") << out.str();
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(print_result::Kind(link.records[0].dwResult), print_result::kStopped);
    EXPECT_LT(link.records[0].nPassDone, uint32_t(app->Road().TotalPasses())) << "stopped before its last pass";

    const std::string printedLog = scratch.Path() + "/printed.log";
    const int next = WaitRip(StartRip({}, shortFile, printedLog));
    ASSERT_TRUE(Pump([&] { return !app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0; }));
    EXPECT_EQ(next, 0);
    EXPECT_EQ(LastLine(printedLog), "riphand: printed " + shortFile);
    ASSERT_EQ(link.records.size(), 2u);
    EXPECT_EQ(link.records[1].dwResult, print_result::Make(print_result::kFinished));
}

} // namespace
