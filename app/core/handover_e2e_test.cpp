// The stand-in RIP hands a job over to the application on the simulated printer: a separate process writes the
// handover record, streams the print file through the spool ring and calls StartPrint on a private session bus;
// the task prints at the head of the queue and the sheet equals the file. A RIP that dies mid-stream fails its job
// and leaves the program able to print the next one.
#include "app/core/automation.h"
#include "app/core/testing/road_fixture.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/internal/exstream.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/shmem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <future>
#include <spawn.h>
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
        app->m_OemInfo.Load(ini.c_str());
        app->m_SysParam.dwPrintOptions &= ~print_opt::kHighResolution;
        // Sections of this run's own: other tests may hand jobs over at the same time.
        const std::string tag = std::to_string(getpid());
        handoverName = "#e2e-handover-" + tag + "#";
        spoolName = "#e2e-spool-" + tag + "#";
        app->m_strHandoverSection = handoverName;
        CExSpool::SetDefaultSectionName(spoolName);
        // The operator's current print mode.
        app->m_pCurPrtMode = &dialog->mode;
        app->m_bPrinterInited = 1;
        proxy = std::make_unique<CDrovanDlgAutoProxy>(app.get(), &window, nullptr);
        ASSERT_TRUE(proxy->IsRegistered());
    }
    void TearDown() override
    {
        proxy.reset();
        CExSpool::SetDefaultSectionName({});
        CSharedSection::Remove(handoverName);
        CSharedSection::Remove(spoolName);
    }

    // Starts the stand-in RIP with extra options; its pid.
    pid_t StartRip(const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {RIPHAND_EXE, "--handover", handoverName, "--spool", spoolName, "--poll", "20"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, RIPHAND_EXE, nullptr, nullptr, argv.data(), environ), 0);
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
            if (app->m_pCurTask && !started.nTaskID) started = *app->m_pCurTask;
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
    bool SectionExists(const std::string& name)
    {
        CSharedSection s;
        return s.Open(name, 0, false);
    }

    void ExpectSheetEqualsFile(const tag_PRINT_TASKITEM& task, size_t firstColumn = 0)
    {
        KitPrintRun run;
        run.firstColumn = firstColumn;
        *run.task = task;
        run.bitsPerDot = std::max(1, int(task.ImageInfo.nBitsPerPixel));
        run.xDivider = std::max(1, int(task.nProcResult));
        SheetComparison cmp;
        std::string error;
        ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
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
    ASSERT_TRUE(Pump([&] { return !app->m_bPrinting && app->m_Kestrin.GetPrintStatus() == 0; }));

    ASSERT_NE(started.szName[0], 0) << "no task started";
    EXPECT_STREQ(started.szName, "RIP CALL");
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

TEST_F(HandoverE2e, ARipThatDiesMidStreamFailsItsJobAndTheNextPrints)
{
    // A small ring, so that the file does not fit into it: the RIP dies while the job waits for its data.
    const std::string shortFile = file;
    file = printer.Home() + "/long.prt";
    ASSERT_EQ(std::system((std::string(MKPRINT_EXE) + " --pattern bars --width 48 --height 4000 --planes 4 --bits 2 " +
                           "--xdpi 720 --ydpi " + std::to_string(360 * kPasses) + " " + file + " >/dev/null")
                              .c_str()),
              0);
    const pid_t rip = StartRip({"--ring", "4096", "--chunk", "512"});
    ASSERT_TRUE(Pump([&] { return app->m_bPrinting != 0; }));
    // The job gives its stream up two seconds of the printer's clock after the last data.
    CExSpool::SetStallLimitMs(2000);
    kill(rip, SIGKILL);
    int status = 0;
    waitpid(rip, &status, 0);
    ASSERT_TRUE(Pump([&] { return !app->m_bPrinting && app->m_Kestrin.GetPrintStatus() == 0; }));
    ASSERT_EQ(link.records.size(), 1u);
    EXPECT_EQ(print_result::Kind(link.records[0].dwResult), print_result::kFailed);
    CSharedSection::Remove(handoverName);
    CSharedSection::Remove(spoolName);

    // The next job prints, and its sheet (the columns fired from its start on) is its file.
    printer.Machine().Update();
    const size_t firstColumn = printer.Machine().FiredColumnCount();
    file = shortFile;
    started = {};
    const pid_t next = StartRip({});
    EXPECT_EQ(WaitRip(next), 0);
    ASSERT_TRUE(Pump([&] { return !app->m_bPrinting && app->m_Kestrin.GetPrintStatus() == 0; }));
    ASSERT_EQ(link.records.size(), 2u);
    EXPECT_EQ(link.records[1].dwResult, print_result::Make(print_result::kFinished));
    EXPECT_STREQ(started.szName, "RIP CALL");
    ExpectSheetEqualsFile(started, firstColumn);
    CExSpool::SetStallLimitMs(0);
}

} // namespace
