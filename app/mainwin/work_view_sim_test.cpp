// The work view on the print page with a job on the simulated printer: the task's texts, the start of the job, its
// progress with the line climbing the layout picture, the end with the buttons enabled again; the queue's row shown
// only while no job prints; a refused speed level put back; the nozzle-status and open-files buttons; the start
// position from the carriage; the button row of each machine type; the digit display's partial redraws; the progress
// bar over any pass count.
#include "app/core/print_road.h"
#include "app/mainwin/work_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/controls/velkor_resources.h"
#include "app/core/special_tasks.h"
#include "app/core/testing/road_fixture.h"
#include "app/mainwin/internal/live_preview.h"
#include "app/mainwin/internal/preview_file.h"
#include "app/mainwin/internal/print_page_frame.h"
#include "app/mainwin/internal/top_view.h"
#include "app/mainwin/queue_list_view.h"
#include "app/mainwin/velkor_dlg.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "imagesrc/pellow/test_hooks.h"
#include "imagesrc/pellow/writers/spool_writer.h"
#include "jobdriver/testing/machine_profile.h"
#include "platform/kernel/file_io.h"
#include "platform/ui/resource.h"

namespace {

// The main window's link as the main window serves the work view: a job's start and its progress go to the view.
class CWorkViewLink : public CQueueLink
{
  public:
    CWorkView* view = nullptr;
    std::function<void()> onProgress;
    std::vector<int> lineRows; // the progress line's row after each progress event
    float lastLength = 0;      // the printed length of the last progress event
    void ShowTaskStarted(const tag_PRINT_TASKITEM* task) override
    {
        CQueueLink::ShowTaskStarted(task);
        view->ShowTaskStarted(task);
    }
    void UpdateWorkViewProgress(int state, int pass, float rate, float length, UINT elapsed, UINT flags) override
    {
        CQueueLink::UpdateWorkViewProgress(state, pass, rate, length, elapsed, flags);
        view->UpdateProgress(state, pass, rate, length, elapsed, flags);
        if (flags & kWorkShowProgress) {
            lineRows.push_back(view->Picture().GetProgressLineY());
            lastLength = length;
        }
        if (onProgress) onProgress();
    }
};

std::string Text(CWnd& w, UINT id)
{
    CString s;
    w.GetDlgItemText(id, s);
    return std::string(s);
}

class WorkViewSim : public RoadSimBase, public ::testing::Test
{
  protected:
    explicit WorkViewSim(const MachineProfile& profile = *FindMachineProfile("S-small")) : RoadSimBase(profile) {}
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(BringUpWithJob(error)) << error;
        UseShippedPackAs("WorkViewSim");
        UseVelkorResources();
        ASSERT_TRUE(host.CreateEx(0, "WorkViewHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1100, 800), nullptr, 0));
        viewLink.queue = queue;
        app->Links().SetMainDlgLink(&viewLink);
    }
    void TearDown() override
    {
        app->Links().SetMainDlgLink(nullptr);
        if (page) page->DestroyWindow(); // the frame deletes itself
        host.DestroyWindow();
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("WorkViewSim");
    }
    CWorkView* MakePage()
    {
        page = new CPrintPageFrame(PrintPageOwnersOf(*app));
        EXPECT_TRUE(page->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1100, 800), &host, 0));
        CTopView* top = page->GetTopView();
        top->ShowPane(kTopPaneWorkView);
        viewLink.view = top->GetWorkView();
        return viewLink.view;
    }

    kernel_test::EnvScope home{"HOME", (scratch.Path() + "/home").c_str()};
    CWnd host;
    CPrintPageFrame* page = nullptr;
    CWorkViewLink viewLink;
};

TEST_F(WorkViewSim, AJobShowsItsTaskProgressAndEnd)
{
    CWorkView& view = *MakePage();
    CTopView* top = page->GetTopView();
    EXPECT_FALSE(top->Splitter().IsWindowVisible()) << "the work view takes the browser's place";
    EXPECT_EQ(view.GetDlgItem(kWvStartY), nullptr) << "template 102 on a plotter";

    // A queued row is shown while no job prints, and the top row's height is kept.
    tag_PRINT_TASKITEM queued{};
    std::string error;
    ASSERT_TRUE(printer.BuildTask(file, kJobPasses, queued, error)) << error;
    std::strcpy(queued.szName, "queued row");
    page->Splitter().SetRowInfo(0, 430, 0);
    page->Splitter().RecalcLayout();
    EXPECT_TRUE(page->ShowTaskInWorkView(&queued));
    EXPECT_EQ(Text(view, kWvTaskName), "queued row");
    EXPECT_EQ(app->GetProfileInt("PRINTER", "WORKVIEW_HEIGHT", 0), 430u);
    top->ShowPane(kTopPaneBrowser);
    std::strcpy(queued.szName, "hidden");
    EXPECT_FALSE(page->ShowTaskInWorkView(&queued)) << "not while the browser is shown";
    top->ShowPane(kTopPaneWorkView);
    EXPECT_EQ(Text(view, kWvTaskName), "queued row");

    // During the job: no queued row is shown; a speed level the job's scan cannot take is put back.
    bool checkedDuringJob = false;
    viewLink.onProgress = [&] {
        if (checkedDuringJob || !app->Road().Printing()) return;
        checkedDuringJob = true;
        EXPECT_FALSE(page->ShowTaskInWorkView(&queued));
        auto* speed = dynamic_cast<CComboBox*>(view.GetDlgItem(kWvSpeed));
        ASSERT_NE(speed, nullptr);
        const int stored = int(app->Settings().Param().nSpeedLevel);
        app->Settings().MutableParam().dwXSpeed[3] = 0xFFFFFFFFu;
        (void)speed->SetCurSel(2);
        view.SendMessage(WM_COMMAND, MAKEWPARAM(kWvSpeed, CBN_SELCHANGE), LPARAM(speed->m_hWnd));
        EXPECT_EQ(speed->GetCurSel(), stored - 1) << "the refused level goes back to the stored one";
        EXPECT_EQ(int(app->Settings().Param().nSpeedLevel), stored);
    };
    ASSERT_TRUE(app->Road().AddPrintFile(file.c_str(), TRUE));
    ASSERT_NE(app->Road().CurrentTask(), nullptr);
    const tag_PRINT_TASKITEM started = *app->Road().CurrentTask();
    const int total = int(started.nTotalPasses);
    ASSERT_GT(total, 0);
    EXPECT_EQ(Text(view, kWvTaskName), "job.prt") << "a print file's task shows its file name";
    EXPECT_EQ(Text(view, kWvState), std::string(LoadStringId(51460)));
    EXPECT_EQ(Text(view, kWvProgress), "0/" + std::to_string(total) + " (0%)");
    EXPECT_EQ(Text(view, kWvRate), "0 平方米/小时");
    EXPECT_EQ(Text(view, kWvResolution), "X:720 Y:720 C:4 G:4L");
    // 40 x 96 pixels at 720 dpi, the crop window the whole image.
    EXPECT_EQ(Text(view, kWvSize), "1.41mm X 3.39mm");
    EXPECT_EQ(Text(view, kWvOptions), std::to_string(started.Settings.nPassCount) + "PASS");
    EXPECT_FALSE(view.Button(2).IsWindowEnabled());
    EXPECT_FALSE(view.Button(3).IsWindowEnabled());
    int lower = 0, upper = 0;
    view.ProgressBar().GetRange(lower, upper);
    EXPECT_EQ(upper, total);

    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(checkedDuringJob);
    ExpectSheetEqualsFile(file, started);
    // The line climbed the layout picture with each pass.
    // (The driver may report a pass twice; the last pass puts the line at the picture's top edge.)
    ASSERT_GE(viewLink.lineRows.size(), size_t(total));
    for (size_t i = 1; i < viewLink.lineRows.size(); ++i)
        EXPECT_LE(viewLink.lineRows[i], viewLink.lineRows[i - 1]) << i;
    const CRect pic = view.Picture().GetPictureRect();
    EXPECT_EQ(viewLink.lineRows.front(), int(float(pic.bottom) - float(pic.Height()) / float(total) - 1));
    EXPECT_EQ(viewLink.lineRows.back(), pic.top - 1);
    // The printed length reaches the view in millimetres, as the job's record keeps it, not in metres.
    ASSERT_FALSE(viewLink.records.empty());
    EXPECT_GT(viewLink.lastLength, 0.0f);
    EXPECT_FLOAT_EQ(viewLink.lastLength, viewLink.records.back().fLength);
    // The end: the state ended, the line and the figures gone, both buttons enabled again.
    EXPECT_EQ(Text(view, kWvState), std::string(LoadStringId(52817)));
    EXPECT_EQ(Text(view, kWvState), "已结束") << "not the stopped row's text";
    EXPECT_EQ(Text(view, kWvProgress), "");
    EXPECT_EQ(view.Picture().GetProgressLineY(), -1);
    EXPECT_EQ(view.Led().GetShownText(), "00:00:00");
    EXPECT_TRUE(view.Button(2).IsWindowEnabled());
    EXPECT_TRUE(view.Button(3).IsWindowEnabled());
    EXPECT_TRUE(page->ShowTaskInWorkView(&queued)) << "after the job a row is shown again";
}

TEST_F(WorkViewSim, ProgressFiguresAndTheSizeOfCopies)
{
    CWorkView& view = *MakePage();
    tag_PRINT_TASKITEM task{};
    std::string error;
    ASSERT_TRUE(printer.BuildTask(file, kJobPasses, task, error)) << error;
    // 2.5 copies across of a 100 mm wide crop with gaps of 10 mm; two rows of a 20 mm high crop 5 mm apart.
    task.Settings.dwProcFlags = proc_flag::kCrop | proc_flag::kTiling;
    task.Settings.fCropX0 = 0;
    task.Settings.fCropX1 = 100;
    task.Settings.fCropY0 = 0;
    task.Settings.fCropY1 = 20;
    task.Settings.fRepeatX = 2.5f;
    task.Settings.fRepeatY = 2;
    task.Settings.fGapX = 10;
    task.Settings.fGapY = 5;
    task.Settings.nPassCount = 4;
    task.bWhiteOnly = 1;
    task.nTotalPasses = 40;
    view.ShowTaskStarted(&task);
    EXPECT_EQ(Text(view, kWvSize), "270.00mm X 45.00mm");
    EXPECT_EQ(Text(view, kWvOptions), std::string(LoadStringId(51562)) + " " + std::string(LoadStringId(51563)) + " " +
                                          std::string(LoadStringId(51712)) + " 4PASS");

    struct Case
    {
        int pass;
        UINT elapsed;
        const char* progress;
        const char* left;
    };
    const Case cases[] = {
        {9, 120, "10/40 (25%)", "00:06:00"},
        {39, 4000, "40/40 (100%)", "00:00:00"},
        {45, 4000, "46/40 (100%)", "00:00:00"},
    };
    for (const Case& c : cases) {
        view.UpdateProgress(1, c.pass, 1.5f, 2500, c.elapsed, kWorkShowProgress | kWorkShowState);
        EXPECT_EQ(Text(view, kWvProgress), c.progress);
        EXPECT_EQ(view.Led().GetShownText(), c.left) << c.progress;
        EXPECT_EQ(Text(view, kWvRate), "1.50 平方米/小时  2.50 米");
    }
    // A quarter of the passes: the line a quarter up the picture.
    view.UpdateProgress(1, 9, 0, 0, 120, kWorkShowProgress);
    const CRect pic = view.Picture().GetPictureRect();
    EXPECT_EQ(view.Picture().GetProgressLineY(), int(float(pic.bottom) - float(pic.Height()) * 0.25f - 1));
    view.UpdateProgress(3, 0, 0, 0, 0, kWorkShowState);
    EXPECT_EQ(Text(view, kWvState), std::string(LoadStringId(51466)));
    EXPECT_EQ(view.Picture().GetProgressLineY(), -1);

    // A job of very many passes early on, or one that has stalled: the time left at the rate so far is beyond what
    // an int holds and shows the largest figure it does hold (2^31 - 1 s = 596523:14:07), never a wrapped one.
    task.nTotalPasses = 2000000000;
    view.ShowTaskStarted(&task);
    const struct
    {
        int pass;
        UINT elapsed;
        const char* left;
    } longJobs[] = {
        {0, 4000, "596523:14:07"},        // 8e12 s left
        {0, 0xFFFFFFFFu, "596523:14:07"}, // stalled on the first pass
        {499999999, 1000, "00:50:00"},    // a quarter done: 3000 s, in range
    };
    for (const auto& c : longJobs) {
        view.UpdateProgress(1, c.pass, 0, 0, c.elapsed, kWorkShowProgress);
        EXPECT_EQ(view.Led().GetShownText(), c.left) << c.pass << " passes, " << c.elapsed << " s";
    }

    // A job resumed at pass 16 of 40: the time counts from the resume, so the rate is the passes printed since.
    // At pass 24 after 40 s (8 passes, 5 s each) 16 passes are left: 80 s, not the 27 s the whole job's fraction
    // would give; at pass 32 after 80 s, still 5 s a pass.
    task.nTotalPasses = 40;
    task.dwTaskFlags |= task_flag::kResume;
    task.nStartPass = 16;
    view.ShowTaskStarted(&task);
    view.UpdateProgress(1, 23, 0, 0, 40, kWorkShowProgress);
    EXPECT_EQ(view.Led().GetShownText(), "00:01:20");
    view.UpdateProgress(1, 31, 0, 0, 80, kWorkShowProgress);
    EXPECT_EQ(view.Led().GetShownText(), "00:00:40");
    // The next job from its start counts all its passes again.
    task.dwTaskFlags &= ~task_flag::kResume;
    view.ShowTaskStarted(&task);
    view.UpdateProgress(1, 9, 0, 0, 120, kWorkShowProgress);
    EXPECT_EQ(view.Led().GetShownText(), "00:06:00");

    // A job a RIP handed over has no file: the view shows its task's name.
    tag_PRINT_TASKITEM handedOver = task;
    std::memset(handedOver.Images[0].szPath, 0, sizeof handedOver.Images[0].szPath);
    handedOver.Images[0].nMode = 0;
    std::strcpy(handedOver.szName, "RIP CALL");
    view.ShowTaskStarted(&handedOver);
    EXPECT_EQ(Text(view, kWvTaskName), "RIP CALL");
    EXPECT_FALSE(view.Picture().IsNoPreview()) << "no failed picture for a job without a file";
}

// A job a RIP streams through the spool ring: the work view and the queue show the name of the file the RIP gave,
// and the work view's picture is drawn from the lines as the job reads them: part of it while the RIP has sent
// only part of the file, and at the end the thumbnail the file itself would have had.
TEST_F(WorkViewSim, AJobARipStreamsShowsItsFileNameAndItsPictureAsItsLinesAreRead)
{
    CWorkView& view = *MakePage();
    const std::string tag = std::to_string(getpid());
    const std::string handoverName = "#wv-handover-" + tag + "#", spoolName = "#wv-spool-" + tag + "#";
    app->SpecialTasks().SetHandoverSection(handoverName);
    pellow_hooks::SetSpoolSectionName(spoolName);
    pellow_hooks::SetHandoverSectionName(handoverName);
    struct Restore
    {
        ~Restore()
        {
            pellow_hooks::SetSpoolSectionName({});
            pellow_hooks::SetHandoverSectionName({});
        }
    } restore;

    // A picture of some size: 160 x 192 pixels give a 10 x 12 thumbnail.
    const std::string streamed = printer.Home() + "/streamed.prt";
    PrintFileLayout layout;
    layout.width = 160;
    layout.height = 192;
    layout.planes = 4;
    layout.bitsPerPixel = 2;
    layout.xDpi = 720;
    layout.yDpi = 720;
    const int32_t bpl = BytesPerLineOf(layout);
    ASSERT_TRUE(WritePrintFile(streamed, layout, [bpl](int line, int plane, uint8_t* out) {
        for (int c = 0; c < bpl; ++c)
            out[c] = (line / 24 + plane + c) % 3 == 0 ? uint8_t(PatternByte(line, plane, c) | 0x41) : uint8_t(0);
    }));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadWholeFile(streamed, 1 << 20, bytes), ReadResult::Ok);
    CImgDataSrc source;
    source.Init(printer.Home().c_str());
    ASSERT_EQ(source.OpenImg(streamed.c_str(), kOpenFile), 1);
    tag_PRT_IMAGE_HEAD record{};
    std::memcpy(&record, source.GetImageInfo(), sizeof record);
    const size_t header = bytes.size() - size_t(bpl) * 4 * 192;
    source.Close();

    // The RIP's side: the ring holds the whole file; the first third goes in before the job starts.
    CSpoolWriter ring(spoolName);
    ASSERT_TRUE(ring.Create(uint32_t(bytes.size()), int64_t(bytes.size())));
    const size_t first = header + size_t(bpl) * 4 * 64;
    ASSERT_TRUE(ring.Write(bytes.data(), first));
    ASSERT_TRUE(app->SpecialTasks().StartHandoverJob(&record, nullptr, "/rip/out/streamed.prt"));
    EXPECT_EQ(Text(view, kWvTaskName), "streamed");
    CListCtrl& rows = page->GetQueueListView()->GetListCtrl();
    ASSERT_GE(rows.GetItemCount(), 1);
    EXPECT_EQ(std::string(rows.GetItemText(0, 1)), "streamed");

    // While the rest is still to come, the lines read so far are drawn: a picture, not all white.
    CLiveJobPreview& live = CLiveJobPreview::Get();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto drawn = [&] {
        const CBitmap* picture = view.Picture().GetPicture();
        if (!picture) return false;
        const CSize size = picture->GetBitmapDimension();
        return ui_test::CountPixels(*picture, CRect(0, 0, size.cx, size.cy), RGB(255, 255, 255)) < size.cx * size.cy;
    };
    while (!(live.LinesRead() > 0 && drawn()) && std::chrono::steady_clock::now() < until) {
        printer.ServeReconnect();
        ui_test::ProcessEvents();
        ui_test::WaitForEvents(1);
    }
    ASSERT_TRUE(view.Picture().IsLive());
    ASSERT_TRUE(drawn()) << live.LinesRead() << " plane lines read";
    EXPECT_LE(live.LinesRead(), 64 * 4) << "no line the RIP has not sent yet";
    ASSERT_EQ(view.Picture().GetPicture()->GetBitmapDimension(), CSize(10, 12));

    ASSERT_TRUE(ring.Write(bytes.data() + first, bytes.size() - first));
    ring.Finish();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(live.LinesRead(), 192 * 4);
    ASSERT_FALSE(viewLink.records.empty());
    EXPECT_STREQ(viewLink.records.back().Task.szName, "streamed");
    // Every line read, the picture is the file's own thumbnail.
    const std::string reference = scratch.Path() + "/streamed.pvw2";
    CImgDataSrc previewSource;
    previewSource.Init(printer.Home().c_str());
    ASSERT_EQ(CreatePreviewFile(nullptr, streamed.c_str(), reference.c_str(), nullptr,
                                image_mode::kPrintFile | image_mode::kBottomUp, &previewSource,
                                app->MachineConfig().PreviewColours()),
              kPreviewOk);
    std::vector<uint8_t> expected;
    ASSERT_EQ(ReadWholeFile(reference, 1 << 20, expected), ReadResult::Ok);
    EXPECT_EQ(live.PreviewFileBytes(app->MachineConfig().PreviewColours()), expected);
    ring.Remove();
}

// A picture of a bar of the same size with the given range and position: what the work view's bar must look like.
HBITMAP ReferenceBar(CWnd& host, const CRect& size, int upper, int pos)
{
    CQVProgressCtrlEx bar;
    if (!bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, size.Width(), size.Height()), &host, 4321)) return nullptr;
    bar.SetRange32(0, upper);
    (void)bar.SetPos(pos);
    HBITMAP shot = ui_test::GrabWindow(bar.m_hWnd);
    bar.DestroyWindow();
    return shot;
}

bool SamePicture(const CBitmap& a, const CBitmap& b, const CRect& size)
{
    for (int y = 0; y < size.Height(); ++y)
        for (int x = 0; x < size.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
}

// The bar's range is the job's whole pass count, past what 16 bits hold, up to the largest count the driver gives.
TEST_F(WorkViewSim, TheProgressBarSpansAnyPassCount)
{
    CWorkView& view = *MakePage();
    tag_PRINT_TASKITEM task{};
    std::string error;
    ASSERT_TRUE(printer.BuildTask(file, kJobPasses, task, error)) << error;
    CRect size;
    view.ProgressBar().GetClientRect(&size);
    ASSERT_GT(size.Width(), 2);
    CBitmap half, full;
    ASSERT_TRUE(half.Attach(ReferenceBar(host, size, 2, 1)));
    ASSERT_TRUE(full.Attach(ReferenceBar(host, size, 1, 1)));
    for (const int total : {32767, 32768, 65535, 65536, 2147483647}) {
        SCOPED_TRACE(total);
        task.nTotalPasses = uint32_t(total);
        view.ShowTaskStarted(&task);
        int lower = -1, upper = -1;
        view.ProgressBar().GetRange(lower, upper);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, total);
        EXPECT_EQ(view.ProgressBar().GetPos(), 0);
        if (total % 2 == 0) {
            view.UpdateProgress(1, total / 2 - 1, 0, 0, 0, kWorkShowProgress);
            EXPECT_EQ(view.ProgressBar().GetPos(), total / 2);
            EXPECT_EQ(Text(view, kWvProgress), std::to_string(total / 2) + "/" + std::to_string(total) + " (50%)");
            CBitmap shot;
            ASSERT_TRUE(shot.Attach(ui_test::GrabWindow(view.ProgressBar().m_hWnd)));
            EXPECT_TRUE(SamePicture(shot, half, size)) << "half the passes fill half the bar";
        }
        view.UpdateProgress(1, total - 1, 0, 0, 0, kWorkShowProgress);
        EXPECT_EQ(view.ProgressBar().GetPos(), total);
        CBitmap shot;
        ASSERT_TRUE(shot.Attach(ui_test::GrabWindow(view.ProgressBar().m_hWnd)));
        EXPECT_TRUE(SamePicture(shot, full, size)) << "the last pass fills the bar";
    }
}

TEST_F(WorkViewSim, ButtonsPrintThePatternAndQueueFiles)
{
    CWorkView& view = *MakePage();
    // The nozzle-status pattern: printed by the driver, else error 385.
    view.SendMessage(WM_COMMAND, MAKEWPARAM(kWvPrintPattern, BN_CLICKED), LPARAM(view.Button(3).m_hWnd));
    ASSERT_TRUE(RunUntilIdle());
    const bool reported =
        std::find(viewLink.calls.begin(), viewLink.calls.end(), "LogMessage 0 385 (null)") != viewLink.calls.end();
    // S-small's driver does not print the pattern yet: the refusal is reported as error 385 and nothing is printed.
    EXPECT_TRUE(reported);
    EXPECT_TRUE(printer.Sheet().Dots().empty());
    // The open-files button: the chosen files queued in order, none started.
    const std::string second = printer.Home() + "/second.prt";
    ASSERT_TRUE(WriteJobFile(second));
    ui_test::AnswerNextFileDialog({file, second});
    view.SendMessage(WM_COMMAND, MAKEWPARAM(kWvOpenFiles, BN_CLICKED), LPARAM(view.Button(0).m_hWnd));
    ASSERT_EQ(queue->RowCount(), 2);
    EXPECT_EQ(std::string(queue->Row(0).task->Images[0].szPath), file);
    EXPECT_EQ(std::string(queue->Row(1).task->Images[0].szPath), second);
    EXPECT_EQ(app->Road().CurrentTask(), nullptr);
}

// The same printer on a table wide enough for the nozzle-status page.
class WorkViewWideTable : public WorkViewSim
{
  protected:
    WorkViewWideTable() : WorkViewSim(WithCalibrationTable(*FindMachineProfile("S-small"))) {}
};

// The button prints the page at the speed level and in the direction the view's lists hold: the level becomes the
// parameter block's, the first fixed direction prints the way home lies, the second away from it (swapped with the
// home on the right); no error is reported.
TEST_F(WorkViewWideTable, TheNozzleStatusButtonPrintsAtTheChosenLevelAndDirection)
{
    struct Case
    {
        int level;     // speed list entry + 1
        int direction; // direction list entry: both ways, then the two fixed ones
        uint32_t homeRight;
        bool reverse; // the page's pass printed running back towards home
    };
    const Case cases[] = {{2, 0, 0, false}, {3, 2, 0, true}, {1, 1, 1, true}};
    CWorkView& view = *MakePage();
    auto* speed = dynamic_cast<CComboBox*>(view.GetDlgItem(kWvSpeed));
    auto* direction = dynamic_cast<CComboBox*>(view.GetDlgItem(kWvDirection));
    ASSERT_TRUE(speed && direction);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        app->Settings().MutableParam().bHomeRight = c.homeRight;
        (void)speed->SetCurSel(c.level - 1);
        (void)direction->SetCurSel(c.direction);
        viewLink.calls.clear();
        printer.Machine().Update();
        const size_t before = printer.Machine().FiredColumnCount();
        view.SendMessage(WM_COMMAND, MAKEWPARAM(kWvPrintPattern, BN_CLICKED), LPARAM(view.Button(3).m_hWnd));
        ASSERT_TRUE(RunUntilIdle());
        printer.Machine().Update();
        const std::vector<SimFiredColumn> fired = printer.Machine().FiredColumns();
        ASSERT_GT(fired.size(), before) << "the page fired";
        EXPECT_EQ(app->Machine().Driver().GetLastError(), 0);
        EXPECT_EQ(std::count(viewLink.calls.begin(), viewLink.calls.end(), "LogMessage 0 385 (null)"), 0);
        EXPECT_EQ(int(app->Settings().Param().nSpeedLevel), c.level);
        for (size_t i = before; i < fired.size(); ++i)
            ASSERT_EQ(fired[i].direction, c.reverse) << "column " << i;
    }
}

TEST_F(WorkViewSim, StartPositionFromTheCarriageInInches)
{
    app->MachineConfig().SetMachineType(2);
    app->RunSettings().SetUiUnit(::kUnitInch);
    tag_PRINT_PARAM& p = app->Settings().MutableParam();
    // The reference terms put the carriage two inches from the start.
    const int carriage = int(uint32_t(app->Machine().Driver().Motion().GetCarriagePosition()));
    p.Media.nStartEdge = 0;
    p.nEdgeOffset = decltype(p.nEdgeOffset)(carriage + int(2 * p.fXDpi));
    p.nStartMode = 1;
    CWorkView& view = *MakePage();
    ASSERT_NE(view.GetDlgItem(kWvStartY), nullptr) << "template 282";
    EXPECT_FALSE(view.Button(2).IsWindowEnabled()) << "not offered on machine types 1 and 2";
    view.SendMessage(WM_COMMAND, MAKEWPARAM(kWvStartFromCarriage, BN_CLICKED), 0);
    EXPECT_EQ(p.fStartX, 50.8f);
    EXPECT_EQ(p.nStartMode, 2u);
    EXPECT_EQ(std::strtof(Text(view, kWvStartX).c_str(), nullptr), 2.0f);
    const float y = DotsToMm(app->Machine().Driver().Homing().GetCurYPosition() / 48, p.fYDpi);
    EXPECT_EQ(p.fStartY, y);
    EXPECT_EQ(std::strtof(Text(view, kWvStartY).c_str(), nullptr), MmToUnit(y, ::kUnitInch));
    auto* mode = dynamic_cast<CComboBox*>(view.GetDlgItem(kWvStartMode));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetCurSel(), 1);
}

TEST_F(WorkViewSim, ButtonRowOfEachMachineType)
{
    struct Case
    {
        uint32_t type;
        bool doublePrintOption;
        int shift, gap;
        std::vector<UINT> shown;
    };
    const Case cases[] = {
        {0, true, 0, kWvButtonGap, {kWvOpenFiles, kWvDoublePrint, kWvStartFromCarriage, kWvPrintPattern}},
        {0, false, 16, 26, {kWvOpenFiles, kWvStartFromCarriage, kWvPrintPattern}},
        {1, true, 16, 26, {kWvOpenFiles, kWvStartFromCarriage, kWvPrintPattern}},
    };
    for (const Case& c : cases) {
        app->MachineConfig().SetMachineType(c.type);
        if (c.doublePrintOption)
            app->Settings().MutableParam().dwConfigOptions |= config_opt::kDoublePrint;
        else
            app->Settings().MutableParam().dwConfigOptions &= ~config_opt::kDoublePrint;
        const PrintPageOwners owners = PrintPageOwnersOf(*app);
        CWorkView view(owners.road, owners.settings, owners.machine, owners.specialTasks, owners.files,
                       owners.runSettings, owners.machineConfig, owners.report);
        ASSERT_TRUE(view.CreateView(&host));
        CRect row;
        view.GetDlgItem(kWvButtonRow)->GetWindowRect(&row);
        view.ScreenToClient(&row);
        EXPECT_EQ(view.GetDlgItem(kWvDoublePrint) != nullptr, c.shown.size() == 4) << c.type;
        for (size_t i = 0; i < c.shown.size(); ++i) {
            CWnd* b = view.GetDlgItem(c.shown[i]);
            ASSERT_NE(b, nullptr) << c.type << " " << c.shown[i];
            CRect r;
            b->GetWindowRect(&r);
            view.ScreenToClient(&r);
            EXPECT_EQ(r, CRect(row.left + c.shift + int(i) * (row.Width() + c.gap), row.top,
                               row.left + c.shift + int(i) * (row.Width() + c.gap) + row.Width(), row.bottom))
                << c.type << " " << c.shown[i];
        }
        // The anchor is idle-updated: enabled only below the queue's list window with no tasks, which the print
        // page does not place it in.
        view.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        EXPECT_FALSE(view.GetDlgItem(kWvButtonRow)->IsWindowEnabled());
        EXPECT_EQ(view.GetDlgItem(kWvStartFromCarriage)->IsWindowEnabled(), c.type == 0)
            << "the idle pass leaves the buttons as they are";
        view.DestroyWindow();
    }
}

TEST_F(WorkViewSim, DigitDisplayRedrawsOnlyTheCellsThatChanged)
{
    CDigitalLED led;
    ASSERT_TRUE(led.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 30), &host, 1064));
    led.SetText("00:00:00");
    (void)led.RedrawWindow();
    // A mark the display did not draw, in the first cell and in the last.
    {
        CClientDC dc(&led);
        dc.SetPixel(3, 3, RGB(0, 0, 255));
        dc.SetPixel(2 + 70 + 3, 3, RGB(0, 0, 255));
    }
    led.SetText("00:00:01");
    CBitmap shot;
    ASSERT_TRUE(shot.Attach(ui_test::GrabWindow(led.m_hWnd)));
    EXPECT_EQ(shot.GetPixel(3, 3), RGB(0, 0, 255)) << "an unchanged cell is not drawn again";
    EXPECT_NE(shot.GetPixel(2 + 70 + 3, 3), RGB(0, 0, 255)) << "the changed cell is";
    // The digit cells differ from one another: the last cell now shows a 1, not the 0 of the first.
    int inkFirst = 0, inkLast = 0;
    for (int y = 2; y < 17; ++y)
        for (int x = 0; x < 9; ++x) {
            inkFirst += shot.GetPixel(2 + x, y) != RGB(255, 255, 255);
            inkLast += shot.GetPixel(72 + x, y) != RGB(255, 255, 255);
        }
    EXPECT_LT(inkLast, inkFirst);
    // A shorter text blanks the cells past its end.
    led.SetText("1");
    ASSERT_TRUE(shot.Attach(ui_test::GrabWindow(led.m_hWnd)));
    EXPECT_EQ(ui_test::CountPixels(shot, CRect(12, 2, 82, 17), RGB(255, 255, 255)), 70 * 15);
    led.DestroyWindow();
}

} // namespace
