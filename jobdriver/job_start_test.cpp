// The job start's refusals and codes, on the device layer's recording fake with the real pass processor and a
// small print file: the fixture's job starts, and each row breaks it at one place.
#include "jobdriver/internal/driver.h"

#include "imagesrc/pellow/writers/print_writer.h"
#include "jobdriver/internal/imgprocmode.h"
#include "jobdriver/internal/writedata.h"
#include "jobdriver/testing/kestrin_fake_fixture.h"
#include "jobdriver/testing/machine_profile.h"
#include "jobdriver/testing/print_job.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

class JobStartFake : public KestrinFake
{
  protected:
    void SetUp() override
    {
        KestrinFake::SetUp();
        profile = GetMachineProfile(MachineProfileId::S, true);
        tag_PRINT_PARAM& p = context.Param();
        FillProfileParam(profile, p);
        // The carriage at the height's zero, below the limit of the print gap.
        p.fRefHeightMm = 10;
        p.fPrintGapMm = 1;
        p.fMediaThicknessMm = 1;
        p.dwPrintOptions |= 0x4; // the caption copies the task name into the label
        context.Module().headVoltageOk = 1;
        // The waveform set of a 2-bit job is the one loaded last: the gray mode only tells the drivers.
        context.Module().lastWaveSet = 1;
        context.Module().lastWaveStamp = p.dwWaveStamp;
        fake.SetResult("SYS_SetRicohGrayParam", 1);
        fake.SetResult("MCA_GetCarVmPos", 0x8000);

        file = folder.Path("job.prt");
        PrintFileLayout layout;
        layout.kind = PrintHeaderKind::Own48;
        layout.width = 48;
        layout.height = 24;
        layout.planes = 4;
        layout.bitsPerPixel = 2;
        layout.xDpi = int32_t(profile.nativeXDpi); // the heads' resolution: four encoder counts a column
        layout.yDpi = int32_t(profile.yDpi);
        ASSERT_TRUE(WritePrintFile(file, layout, [&](int line, int plane, uint8_t* out) {
            FillPattern(line, plane, out, BytesPerLineOf(layout));
        }));
        task = std::make_unique<tag_PRINT_TASKITEM>();
        std::string error;
        ASSERT_TRUE(BuildFileTask(folder.Home(), file, 2, p, *task, error)) << error;
        task->Settings.bCaption = 1;
        pristine = std::make_unique<tag_PRINT_TASKITEM>(*task);
        // Words the job start writes, set to what it never writes, so a write shows.
        task->bFollowRun = 7;
        task->bWhiteOnly = 7;
        task->Settings.bNameLabel = 7;
        mode = std::make_unique<tag_PRTMODE_PARAM>();
        std::snprintf(mode->szName, sizeof mode->szName, "fine");

        ke = std::make_unique<CKeDriver>(context);
        ke->PassProcessor().SetConverterCountOverride(1);
        ke->PassProcessor().SetWriteDataCallBack(_WritePrintData, &context.BoardWrite());
        ke->PassProcessor().InitModule(const_cast<char*>(folder.Home().c_str()), 0);
    }
    void TearDown() override
    {
        ke.reset();
        KestrinFake::TearDown();
    }

    // The total passes of the fixture's job as the pass processor gives them (0 or less: refused). Run on the
    // driver's own pass processor after a refused start, it shows that nothing of that start was left open.
    int PassProcessorTotal()
    {
        auto m = std::make_unique<tag_IMGPROCMODE>();
        BuildImgProcMode(*m, *pristine, context.Param().dwPrintOptions);
        const int total = ke->PassProcessor().StartPrintProc(0, m.get());
        (void)ke->PassProcessor().StopPrintProc();
        return total;
    }

    std::string Caption() const { return std::string(task->Settings.szCaption); }

    CKitProgramFolder folder;
    MachineProfile profile;
    std::string file;
    std::unique_ptr<tag_PRINT_TASKITEM> task;
    std::unique_ptr<tag_PRINT_TASKITEM> pristine;
    std::unique_ptr<tag_PRTMODE_PARAM> mode;
    std::unique_ptr<CKeDriver> ke;
};

TEST_F(JobStartFake, RefusalsAndCodes)
{
    using Change = std::function<void()>;
    struct Case
    {
        const char* what;
        Change change;
        int code;
        bool captioned;  // the caption and layer choice were written into the task
        bool started;    // the pass processor's job start ran (and was undone)
        uint64_t waitMs; // at least this long
    };
    const Case cases[] = {
        {"no task", [this] { task.reset(); }, KeCode::kNoTask, false, false, 0},
        {"a job still runs after 300 ms", [this] { context.Info().nJobStatus = 1; }, KeCode::kJobRunning, false, false,
         300},
        {"the head-voltage flag is clear", [this] { context.Module().headVoltageOk = 0; }, KeCode::kNotInitialised,
         false, false, 0},
        {"the height is unsafe, capping automation off",
         [this] {
             fake.SetResult("MCA_GetCarVmPos", 0x8000 + 1000);
             context.Param().dwConfigOptions &= ~0x200u;
         },
         KeCode::kHeightUnsafe, false, false, 0},
        {"the operator says No to a run without data",
         [this] {
             task->Settings.bNoColour = 1;
             host.Answer(KeBoxAnswer::No);
         },
         KeCode::kNoDataDeclined, true, false, 0},
        {"the first image does not open", [this] { std::filesystem::remove(file); }, KeCode::PassProcessorStart(-1),
         true, false, 0},
        {"a further image does not open",
         [this] {
             task->nImageCount = 2;
             task->Images[1] = task->Images[0];
             std::snprintf(task->Images[1].szPath, sizeof task->Images[1].szPath, "%s",
                           folder.Path("missing.prt").c_str());
         },
         -21, true, false, 0},
        {"a memory job without its images is an empty run",
         [this] {
             task->Images[0].nMode = 2;
             task->Images[0].dwReserved4 = 2;
         },
         0, true, false, 0},
        {"the start pass is the total", [this] { task->nStartPass = uint32_t(PassProcessorTotal()); },
         KeCode::kStartPassBeyondEnd, true, true, 0},
        {"the gray mode is refused", [this] { fake.SetResult("SYS_SetRicohGrayParam", 0); }, KeCode::kNoDataDeclined,
         true, true, 0},
        {"the image is wider than the media", [this] { context.Param().Media.nWidth = 10; },
         KeCode::PassMotionStart(-2), true, true, 0},
        {"the pass count is not in the table", [this] { context.Param().dwPassTable[1] = 0; },
         KeCode::PassMotionStart(-1), true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.change();
        fake.Clear();
        const uint64_t before = clock.NowMs();
        EXPECT_EQ(ke->PrintTask(task.get()), c.code);
        EXPECT_GE(clock.NowMs() - before, c.waitMs);
        if (c.code == KeCode::kJobRunning) {
            EXPECT_LT(clock.NowMs() - before, 400u);
        }
        EXPECT_EQ(context.Info().nJobStatus, c.code == KeCode::kJobRunning ? 1u : 0u);
        EXPECT_EQ(ke->GetPrintStatus(), c.code == KeCode::kJobRunning ? 1 : 0);
        EXPECT_EQ(fake.CallsOf("IMG_SetPrintRate").size(), 0u); // the board was never prepared
        if (!task) continue;
        if (c.captioned) {
            EXPECT_EQ(Caption().rfind("job.prt  DPI:720X360 4c 2b ", 0), 0u) << Caption();
            EXPECT_STREQ(task->Settings.szLabel, "job.prt");
            EXPECT_EQ(task->Settings.bNameLabel, 1u);
            EXPECT_EQ(task->bFollowRun, 0u);
            EXPECT_EQ(task->bWhiteOnly, 0u);
            // Past the layer choice the task is the running one, and the start switched the alarm on and,
            // failing, off again.
            const bool declined = c.code == KeCode::kNoDataDeclined && !c.started;
            EXPECT_EQ(context.Info().pRunningTask, declined ? nullptr : task.get());
            const auto alarm = fake.CallsOf("SYS_SetAlarmFlag");
            if (!declined) {
                ASSERT_FALSE(alarm.empty());
                EXPECT_EQ(alarm.front().args[0], "1");
                EXPECT_EQ(alarm.back().args[0], "0");
            }
        } else {
            EXPECT_EQ(Caption(), "");
            EXPECT_EQ(task->bFollowRun, 7u);
            EXPECT_EQ(task->Settings.bNameLabel, 7u);
            EXPECT_TRUE(fake.CallsOf("SYS_SetAlarmFlag").empty());
        }
        EXPECT_EQ(task->nTotalPasses, 0u); // only a start that runs writes the total
        if (c.code != 0 && std::filesystem::exists(file)) {
            context.Info().nJobStatus = 0;
            EXPECT_GT(PassProcessorTotal(), 0);
        }
    }
}

TEST_F(JobStartFake, TheFixturesJobStarts)
{
    const int total = PassProcessorTotal();
    ASSERT_GT(total, 0);
    EXPECT_EQ(ke->PrintTask(task.get()), total);
    EXPECT_EQ(task->nTotalPasses, uint32_t(total));
    EXPECT_EQ(context.Info().nTotalPasses, total);
    EXPECT_EQ(ke->GetLastError(), 0);
    EXPECT_EQ(fake.CallsOf("IMG_SetPrintRate").size(), 1u);
    ke->StopPrint();
    ke.reset(); // joins the print thread
    EXPECT_EQ(context.Info().nJobStatus, 0u);
}

TEST_F(JobStartFake, AnUnsafeHeightIsCappedFirstWhenTheAutomationIsOn)
{
    // The capping runs (its first step marks the cap stack) but cannot bring the heads down on this board: the
    // job is refused before anything of it is written.
    fake.SetResult("MCA_GetCarVmPos", 0x8000 + 1000);
    context.Param().dwConfigOptions |= 0x200;
    EXPECT_EQ(ke->PrintTask(task.get()), KeCode::kHeightUnsafe);
    EXPECT_FALSE(fake.CallsOf("SYS_SetYorselCapStatck").empty());
    EXPECT_EQ(Caption(), "");
    EXPECT_GT(PassProcessorTotal(), 0);
}

TEST_F(JobStartFake, WithAPrintModeTheCaptionNamesItAndAFollowUpOnlyJobTakesItsPassCount)
{
    mode->nFollowLayer = 3;
    task->pPrtMode = mode.get();
    task->Settings.nPassCount = 2;
    task->Settings.bNoColour = 1;
    host.Answer(KeBoxAnswer::No);
    EXPECT_EQ(ke->PrintTask(task.get()), KeCode::kNoDataDeclined);
    // The caption carries the mode and the pass count the task had when it was built.
    EXPECT_EQ(Caption().rfind("job.prt  DPI:720X360 4c 2b fine-2Pass  ", 0), 0u) << Caption();
    EXPECT_LE(Caption().size(), 255u);
    EXPECT_EQ(task->Settings.nPassCount, 3u); // the follow-up layer's pass count, written before the question
    EXPECT_EQ(task->bFollowRun, 0u);
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Printer will run without Data,are you sure\xEF\xBC\x9F");
    EXPECT_EQ(boxes[0].buttons, KeBoxButtons::YesNo);
}

TEST_F(JobStartFake, ALongNameKeepsTheCaptionWithinItsField)
{
    std::memset(task->szName, 'n', sizeof task->szName - 1);
    task->szName[sizeof task->szName - 1] = 0;
    mode->nFollowLayer = 0;
    std::memset(mode->szName, 'm', sizeof mode->szName - 1);
    task->pPrtMode = mode.get();
    task->Settings.bNoColour = 1;
    (void)ke->PrintTask(task.get());
    EXPECT_EQ(task->Settings.szCaption[255], 0);
    EXPECT_LE(Caption().size(), 255u);
    EXPECT_EQ(Caption().rfind(std::string(63, 'n') + "  DPI:", 0), 0u);
}

} // namespace
