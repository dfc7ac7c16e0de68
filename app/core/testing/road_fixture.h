#pragma once
// The application object on the simulated printer: the kit printer of a small profile brought up with the
// application's own driver, the application's host seam (with a test's hand on every job event, on the print
// thread), a print queue behind a recording main-window link, scripted answers to the program's questions, and
// the UI thread run until the job and what follows it have ended.
#include "app/core/print_queue.h"
#include "app/core/print_road.h"
#include "app/core/testing/recording_main_link.h"
#include "app/core/velkor_app.h"
#include "common/channel_map.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "jobdriver/testing/kit_job.h"
#include "platform/kernel/testing/test_util.h"
#include "platform/ui/testing/uitest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small print file of four planes at two bits a pixel (or as many as given), 40 x 96 pixels: a pixel a dot at
// passes passes on the small roll printer (the heads' Y resolution times the passes).
inline bool WriteRoadJobFile(const std::string& path, int passes, int bitsPerPixel = 2)
{
    PrintFileLayout layout;
    layout.width = 40;
    layout.height = 96;
    layout.planes = 4;
    layout.bitsPerPixel = bitsPerPixel;
    layout.xDpi = 720;
    layout.yDpi = 360 * passes;
    const int32_t bytes = BytesPerLineOf(layout);
    return WritePrintFile(path, layout,
                          [bytes](int line, int plane, uint8_t* out) { FillPattern(line, plane, out, bytes); });
}

// The application's host with the test's hand on the job events, and the events it posted.
class CHandHost : public CVelkorHost
{
  public:
    using CVelkorHost::CVelkorHost;
    using EventHook = std::function<void(int wParam, int lParam)>;
    // Sets what runs on the print thread for each event before it is posted (nothing: empty). A hook being run
    // finishes as it was; the next event runs the new one.
    void SetOnEvent(EventHook hook)
    {
        auto shared = std::make_shared<const EventHook>(std::move(hook));
        std::lock_guard lock(m_lock);
        m_onEvent = std::move(shared);
    }

    bool PostThreadMessage(unsigned long threadId, unsigned message, int wParam, int lParam) override
    {
        std::shared_ptr<const EventHook> hook;
        {
            std::lock_guard lock(m_lock);
            hook = m_onEvent;
        }
        if (hook && *hook) (*hook)(wParam, lParam);
        {
            std::lock_guard lock(m_lock);
            m_events.push_back({wParam, lParam});
        }
        return CVelkorHost::PostThreadMessage(threadId, message, wParam, lParam);
    }
    std::vector<std::pair<int, int>> Events() const
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }

  private:
    mutable std::mutex m_lock;
    std::shared_ptr<const EventHook> m_onEvent;
    std::vector<std::pair<int, int>> m_events;
};

// The program's questions answered from a script (No when it runs out), its machine operations done, the
// work-ready dialog answered OK or Cancel.
class CScriptedDialogs : public CAppDialogs
{
  public:
    INT_PTR AskMsgBoxID(UINT textId, UINT) override
    {
        std::lock_guard lock(m_lock);
        asked.push_back(textId);
        if (answers.empty()) return IDNO;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    MachineOpOutcome RunMachineOp(const MachineOpParams& params, UINT textId) override
    {
        std::lock_guard lock(m_lock);
        ops.push_back({params.op, textId});
        return {1, opFails ? 1 : 0};
    }
    BOOL RunWorkReadyDialog(UINT* value) override
    {
        std::lock_guard lock(m_lock);
        ++workReadyShown;
        if (!workReadyOk) return FALSE;
        *value = 7;
        return TRUE;
    }
    // The media questions before a print: the road's tests print without a thickness check, so none is asked.
    BOOL AskMediaThickness(const MediaThicknessAsk&) override { return FALSE; }
    BOOL AskMaterialInfo(MaterialInfoAsk&) override { return FALSE; }

    std::deque<int> answers;
    std::vector<UINT> asked;
    std::vector<std::pair<UINT, UINT>> ops; // (operation, wait text)
    bool opFails = false;
    bool workReadyOk = true;
    int workReadyShown = 0;

  private:
    std::mutex m_lock;
};

// The main window's link with the application's queue beside it, the print records kept.
class CQueueLink : public CRecordingMainLink
{
  public:
    CPrintQueue* queue = nullptr;
    std::vector<tag_PRINT_RECORD> records;

    BOOL AddPrintRecord(tag_PRINT_RECORD* record) override
    {
        records.push_back(*record);
        return CRecordingMainLink::AddPrintRecord(record);
    }
};

// The task settings dialog as the operator answers it: the kit's task for the file with a print mode of its
// own, so many copies, started at once after the job before or not.
class CKitTaskDialog : public CQueueTaskDialog
{
  public:
    CKitTaskDialog(CKitPrinter& printer, CVelkorApp& app) : m_printer(printer), m_app(app)
    {
        std::memset(&mode, 0, sizeof mode);
        mode.bInUse = 1;
        mode.fDensityFactor = 1.0f;
        mode.nMicroOption = 1;
        mode.nMaskLineDiv = 1;
        mode.Layers.nLayerCount = 1;
        for (uint32_t& w : mode.Layers.dwLayer)
            w = 255;
        std::strcpy(mode.szName, "kit");
    }
    int AskNewTask(const std::string& path, BOOL, tag_PRINT_TASKITEM& task) override
    {
        std::string error;
        if (!m_printer.BuildTask(path, passes, task, error)) return -1;
        task.nTaskID = m_app.TaskIds().Get();
        // The dialog's crop window is the whole image (cropping itself stays off).
        task.Settings.fCropX1 = float(task.ImageInfo.nWidth) * 25.4f / float(task.ImageInfo.nXDpi);
        task.Settings.fCropY1 = float(task.ImageInfo.nHeight) * 25.4f / float(task.ImageInfo.nYDpi);
        task.pPrtMode = withMode ? &mode : nullptr;
        task.nCopies = copies;
        task.bNoReadyWait = noReadyWait;
        return IDOK;
    }
    int EditTask(tag_PRINT_TASKITEM&) override { return IDCANCEL; }

    tag_PRTMODE_PARAM mode{};
    int passes = 1;
    uint32_t copies = 1;
    uint32_t noReadyWait = 1;
    bool withMode = true;

  private:
    CKitPrinter& m_printer;
    CVelkorApp& m_app;
};

// The small roll printer of the kit, the application on it.
class RoadSimBase
{
  public:
    explicit RoadSimBase(const std::string& profile = "S-small") : RoadSimBase(*FindMachineProfile(profile)) {}
    explicit RoadSimBase(const MachineProfile& profile)
        : config("XDG_CONFIG_HOME", (scratch.Path() + "/config").c_str()),
          data("XDG_DATA_HOME", (scratch.Path() + "/data").c_str()), printer(profile)
    {
        // The UI thread's queue takes the job events from the first.
        AfxUiInit();
        std::filesystem::create_directories(scratch.Path() + "/bin");
        // The application's driver on a context of its own: its records at their load values on the real device
        // layer, whatever a test before left anywhere else.
        app = std::make_unique<CVelkorApp>();
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        app->ProgramFiles().SetAppDir(scratch.Path() + "/bin");
        host = std::make_unique<CHandHost>(app->RunSettings(), app->Links(), app->Profile());
        queue = &app->Road().Queue();
        dialog = std::make_unique<CKitTaskDialog>(printer, *app);
        queue->SetTaskDialog(dialog.get());
        link.queue = queue;
        app->Links().SetMainDlgLink(&link);
        app->Links().SetAppDialogs(&dialogs);
    }
    ~RoadSimBase()
    {
        // The application's driver goes before the printer takes the board and the module state back.
        app->Machine().Driver().Context().SetHost(nullptr);
        queue = nullptr;
        app.reset();
    }

    // The printer brought up with the application's driver, the application's parameter block the printer's
    // (its head offsets kept by calibration tables that give them back), the host installed.
    bool BringUp(std::string& error)
    {
        printer.UseDriver(&app->Machine().Driver());
        if (!printer.BringUp(error)) return false;
        tag_PRINT_PARAM& p = app->Settings().MutableParam();
        p = printer.Param();
        std::memcpy(p.nHeadBase, p.nHeadYOffset, sizeof p.nHeadBase);
        ChannelMap(p, ChannelMap::kMaxChannels).ForEach([&](const MappedChannel& e) {
            for (int level = 0; level < 4; ++level)
                for (int t = 0; t < 2; ++t) {
                    p.nCalib0[level][e.channel][t] = p.nChannelXOffset[e.colour][e.group][e.split][t];
                    p.nCalib1[level][e.channel][t] = p.nChannelXOffset[e.colour][e.group][e.split][t];
                }
        });
        app->Machine().Driver().Context().SetHost(host.get());
        app->Machine().Driver().SetMsgHandle(nullptr, app->m_nThreadID, nullptr);
        return true;
    }

    // The printer brought up and the road's job file written in its program folder, with the task dialog set to
    // the job's passes.
    bool BringUpWithJob(std::string& error)
    {
        if (!BringUp(error)) return false;
        file = printer.Home() + "/job.prt";
        if (!WriteJobFile(file)) {
            error = "cannot write " + file;
            return false;
        }
        dialog->passes = kJobPasses;
        return true;
    }

    // Runs the UI thread until no job runs and the driver is idle with every event handled. False when that took
    // more than a minute of real time.
    bool RunUntilIdle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            printer.ServeReconnect();
            ui_test::ProcessEvents();
            // The driver is idle before it posts a job's last event, and that event ends the application's job.
            if (!app->Road().Printing() && app->Machine().Driver().GetPrintStatus() == 0) return true;
            // The driver's threads post what they do: wait for their next event instead of spinning, and look
            // again after a millisecond for a reconnection to serve.
            ui_test::WaitForEvents(1);
        }
        return false;
    }

    // Passes of the road's jobs.
    static constexpr int kJobPasses = 2;
    static bool WriteJobFile(const std::string& path) { return WriteRoadJobFile(path, kJobPasses); }
    // The sheet of every job so far against the file printed once with the task's settings.
    // The sheet from firstColumn on holds the file; the comparison (with where the file landed) into out.
    void ExpectSheetEqualsFile(const std::string& file, const tag_PRINT_TASKITEM& task, size_t firstColumn = 0,
                               SheetComparison* out = nullptr)
    {
        KitPrintRun run;
        *run.task = task;
        run.firstColumn = firstColumn;
        run.bitsPerDot = std::max(1, int(task.ImageInfo.nBitsPerPixel));
        run.xStep = 1;
        run.xDivider = std::max(1, int(task.nProcResult));
        SheetComparison cmp;
        std::string error;
        ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
        EXPECT_TRUE(printer.Sheet().Faults().empty());
        EXPECT_GT(cmp.fileDots, 0);
        EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
        if (out) *out = cmp;
    }

    kernel_test::ScratchDir scratch;
    kernel_test::EnvScope config;
    kernel_test::EnvScope data;
    CKitPrinter printer;
    std::unique_ptr<CVelkorApp> app;
    std::unique_ptr<CHandHost> host;
    CPrintQueue* queue = nullptr; // the application's
    std::unique_ptr<CKitTaskDialog> dialog;
    // The road's job file, once written.
    std::string file;
    CQueueLink link;
    CScriptedDialogs dialogs;
};
