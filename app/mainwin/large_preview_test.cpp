// The large preview: a preview built on its own thread and then shown, the no-preview picture, a task's layout of
// copies, gaps and crop, the selection placed from a crop and drawn by the operator (reported to the parent that
// takes it), the inverted progress line, and the one driver-backed image of the process shared with a job.
#include "app/mainwin/large_preview.h"
#include "app/mainwin/preview_selection_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/controls/testing/shipped_pack.h"
#include "app/controls/velkor_resources.h"
#include "app/mainwin/internal/preview_file.h"
#include "app/mainwin/testing/print_page_fixture.h"
#include "common/record_flags.h"
#include "common/task_records.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "platform/ui/bmp.h"

namespace fs = std::filesystem;

namespace {

// The colour of a preview pixel: every pixel of the 200 x 100 preview differs.
COLORREF PreviewColour(int x, int y)
{
    return RGB(x, 2 * y, 60 + (x + y) % 100);
}

// A parent that takes the preview's selections.
class CSelectionParent : public CWnd, public CPreviewSelectionSink
{
  public:
    std::vector<CRect> selections;
    void SetCropFromPreview(const RECT* selection) override { selections.emplace_back(*selection); }
};

class LargePreview : public PrintPageFixture, public ::testing::Test
{
  protected:
    void SetUp() override
    {
        UseShippedPackAs("LargePreviewTest");
        UseVelkorResources();
        jobs = scratch.Path() + "/jobs";
        fs::create_directories(jobs);
        ASSERT_TRUE(host.CreateEx(0, "PreviewHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 500, 400), nullptr, 0));
        ASSERT_TRUE(screen.Create("", WS_CHILD | WS_VISIBLE, CRect(50, 50, 450, 350), &host, 1057));
    }
    void TearDown() override
    {
        screen.DestroyWindow();
        host.DestroyWindow();
        CResourceChain::Get().RemoveModule("LargePreviewTest");
    }
    // Serves the builder's reports until it is done (a minute of real time at most).
    bool WaitBuilt()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (screen.IsLoading() && std::chrono::steady_clock::now() < until) {
            AfxServeSentMessages();
            std::this_thread::yield();
        }
        return !screen.IsLoading();
    }
    // A 200 x 100 preview beside print file path.
    static void WritePreview(const std::string& path)
    {
        CDib dib = CreateDib(200, 100, 24);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const COLORREF c = PreviewColour(x, y);
                dib.SetPixelValue(x, y, (uint32_t(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c));
            }
        ASSERT_TRUE(WriteBmpFile(path + kPreviewSuffix, dib));
    }
    // A task of a 1000 x 500 image at 254 dpi (100 x 50 mm; the preview has two pixels a millimetre).
    tag_PRINT_TASKITEM Task(const std::string& path) const
    {
        tag_PRINT_TASKITEM t{};
        std::strncpy(t.Images[0].szPath, path.c_str(), sizeof t.Images[0].szPath - 1);
        t.ImageInfo.nWidth = 1000;
        t.ImageInfo.nHeight = 500;
        t.ImageInfo.nXDpi = 254;
        t.ImageInfo.nYDpi = 254;
        t.Settings.fRepeatX = t.Settings.fRepeatY = 1.0f;
        t.Settings.fCropX1 = 100;
        t.Settings.fCropY1 = 50;
        return t;
    }
    CSize PictureSize() const { return screen.GetPicture() ? screen.GetPicture()->GetBitmapDimension() : CSize(); }

    std::string jobs;
    CWnd host;
    CLargePreview screen{&app->MachineConfig()};
};

TEST_F(LargePreview, BuildsAMissingPreviewOnItsThreadThenShowsIt)
{
    const std::string file = MakePrintFile(jobs + "/wide.prt", Layout(320, 160, 4, 1));
    screen.ShowFilePreview(file.c_str());
    EXPECT_TRUE(screen.IsLoading());
    ASSERT_NE(screen.GetProgressBar(), nullptr) << "the bar over the bottom while it builds";
    CRect bar;
    screen.GetProgressBar()->GetWindowRect(&bar);
    screen.ScreenToClient(&bar);
    EXPECT_EQ(bar, CRect(0, 300 - 16, 400, 300));
    ASSERT_TRUE(WaitBuilt());
    EXPECT_EQ(screen.GetProgressBar(), nullptr);
    EXPECT_FALSE(screen.IsNoPreview());
    CBitmap written;
    ASSERT_TRUE(written.LoadFile((file + kPreviewSuffix).c_str()));
    EXPECT_EQ(PictureSize(), written.GetBitmapDimension());
    // Shown scaled to fit, centred: 320 x 160 pixels of preview in 400 x 299.
    const CRect shownAt = screen.GetPictureRect();
    EXPECT_EQ(shownAt, CRect(0, 49, 400, 249))
        << shownAt.left << "," << shownAt.top << "," << shownAt.right << "," << shownAt.bottom;
    // The same file again: nothing to do; a preview that is there is shown at once.
    screen.ShowFilePreview(file.c_str());
    EXPECT_FALSE(screen.IsLoading());
    screen.ShowFilePreview((jobs + "/other.prt").c_str());
    EXPECT_TRUE(screen.IsLoading() || screen.IsNoPreview());
    ASSERT_TRUE(WaitBuilt());
}

TEST_F(LargePreview, ShowsTheNoPreviewPictureWhenThereIsNone)
{
    const CSize noPreview(120, 90);
    // Not a print file: the builder cannot open it.
    const std::string junk = jobs + "/junk.prt";
    AppFixtureBase::WriteBytes(junk, "not an image", 12);
    screen.ShowFilePreview(junk.c_str());
    ASSERT_TRUE(WaitBuilt());
    EXPECT_TRUE(screen.IsNoPreview());
    EXPECT_EQ(PictureSize(), noPreview);
    EXPECT_EQ(screen.GetProgressBar(), nullptr) << "the bar goes with the failure too";

    // No file; a task without a preview; a task whose image has no width (nothing to lay out by).
    screen.ShowFilePreview(nullptr);
    EXPECT_TRUE(screen.IsNoPreview());
    const std::string file = jobs + "/zero.prt";
    tag_PRINT_TASKITEM task = Task(file);
    EXPECT_FALSE(screen.ShowTaskLayout(&task));
    EXPECT_EQ(PictureSize(), noPreview);
    WritePreview(file);
    ASSERT_TRUE(screen.ShowTaskLayout(&task));
    task.ImageInfo.nWidth = 0;
    EXPECT_FALSE(screen.ShowTaskLayout(&task));
    EXPECT_TRUE(screen.IsNoPreview());
    EXPECT_EQ(PictureSize(), noPreview);
    task.ImageInfo.nWidth = 1000;
    task.ImageInfo.nHeight = 0;
    EXPECT_FALSE(screen.ShowTaskLayout(&task));

    // A job a RIP handed over has no file: no picture at all, not the failed one.
    tag_PRINT_TASKITEM handedOver = Task("");
    EXPECT_FALSE(screen.ShowTaskLayout(&handedOver));
    EXPECT_FALSE(screen.IsNoPreview());
    EXPECT_EQ(screen.GetPicture(), nullptr);
}

TEST_F(LargePreview, LaysOutCopiesGapsAndCrop)
{
    const std::string file = jobs + "/layout.prt";
    WritePreview(file);
    struct Case
    {
        const char* name;
        uint32_t flags;
        float copiesX, copiesY, gapX, gapY;
        float crop[4]; // start and end along X, then along Y, mm from the bottom-right corner
        CSize size;
        // A layout pixel and the preview pixel it shows (-1: white).
        CPoint at, from;
    };
    const Case cases[] = {
        {"the whole preview", 0, 1, 1, 0, 0, {0, 100, 0, 50}, {200, 100}, {150, 80}, {150, 80}},
        {"2.5 copies across, no gaps",
         proc_flag::kTiling,
         2.5f,
         1,
         0,
         0,
         {0, 100, 0, 50},
         {500, 100},
         {470, 30},
         {70, 30}},
        {"2 x 2 copies, gaps of 10 and 5 mm",
         proc_flag::kTiling,
         2,
         2,
         10,
         5,
         {0, 100, 0, 50},
         {420, 210},
         {210, 50},
         {-1, -1}},
        {"the second row below its gap",
         proc_flag::kTiling,
         2,
         2,
         10,
         5,
         {0, 100, 0, 50},
         {420, 210},
         {225, 115},
         {5, 5}},
        {"crop from the bottom-right corner",
         proc_flag::kCrop,
         1,
         1,
         0,
         0,
         {10, 60, 5, 30},
         {100, 50},
         {0, 0},
         {80, 40}},
        {"one copy when the tiles would pass 36,000",
         proc_flag::kTiling,
         3,
         400,
         0,
         0,
         {0, 100, 0, 50},
         {200, 100},
         {199, 99},
         {199, 99}},
        // 2,000 x 1,000 pixels scaled down by max(2000 / 400, 1000 / 300) = 5.
        {"scaled down above a million pixels",
         proc_flag::kTiling,
         10,
         10,
         0,
         0,
         {0, 100, 0, 50},
         {400, 200},
         {-2, -2},
         {0, 0}},
    };
    for (const Case& c : cases) {
        tag_PRINT_TASKITEM task = Task(file);
        task.Settings.dwProcFlags = c.flags;
        task.Settings.fRepeatX = c.copiesX;
        task.Settings.fRepeatY = c.copiesY;
        task.Settings.fGapX = c.gapX;
        task.Settings.fGapY = c.gapY;
        task.Settings.fCropX0 = c.crop[0];
        task.Settings.fCropX1 = c.crop[1];
        task.Settings.fCropY0 = c.crop[2];
        task.Settings.fCropY1 = c.crop[3];
        ASSERT_TRUE(screen.ShowTaskLayout(&task)) << c.name;
        EXPECT_EQ(PictureSize(), c.size) << c.name;
        if (c.at.x == -2) continue;
        const COLORREF want = c.from.x < 0 ? RGB(255, 255, 255) : PreviewColour(c.from.x, c.from.y);
        EXPECT_EQ(screen.GetPicture()->GetPixel(c.at.x, c.at.y), want) << c.name;
    }
}

TEST_F(LargePreview, SelectionFromACropAndFromTheOperatorsBand)
{
    CSelectionParent parent;
    ASSERT_TRUE(parent.CreateEx(0, "SelectionParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 500, 400), nullptr, 0));
    CLargePreview preview{&app->MachineConfig()};
    ASSERT_TRUE(preview.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &parent, 1057));
    const std::string file = jobs + "/select.prt";
    WritePreview(file);
    tag_PRINT_TASKITEM task = Task(file);
    ASSERT_TRUE(preview.ShowTaskLayout(&task));
    // 200 x 100 shown at 400 x 200, centred in 400 x 299.
    const CRect pic = preview.GetPictureRect();
    ASSERT_EQ(pic, CRect(0, 49, 400, 249));
    // The crop 10..60 mm from the right, 5..30 mm from the bottom of a 100 x 50 mm image.
    const RECT crop{10, 5, 60, 30};
    preview.SetTrackerRect(&crop, 100, 50);
    EXPECT_EQ(preview.GetSelection(), CRect(160, 129, 360, 229));

    // A band drawn outside the tracker, past the picture's bottom: the selection stops at the picture.
    ui_test::QueueMouse(preview.m_hWnd, WM_MOUSEMOVE, 60, 100, MK_LBUTTON);
    ui_test::QueueMouse(preview.m_hWnd, WM_MOUSEMOVE, 120, 280, MK_LBUTTON);
    ui_test::QueueMouse(preview.m_hWnd, WM_LBUTTONUP, 120, 280);
    ui_test::Mouse(preview.m_hWnd, WM_LBUTTONDOWN, 20, 60, MK_LBUTTON);
    ASSERT_EQ(parent.selections.size(), 1u);
    EXPECT_EQ(parent.selections[0], CRect(20, 60, 120, 249));
    EXPECT_EQ(preview.GetSelection(), CRect(20, 60, 120, 249));

    // The tracker moved by its middle.
    ui_test::QueueMouse(preview.m_hWnd, WM_MOUSEMOVE, 80, 100, MK_LBUTTON);
    ui_test::QueueMouse(preview.m_hWnd, WM_LBUTTONUP, 80, 100);
    ui_test::Mouse(preview.m_hWnd, WM_LBUTTONDOWN, 70, 100, MK_LBUTTON);
    ASSERT_EQ(parent.selections.size(), 2u);
    EXPECT_EQ(parent.selections[1], CRect(30, 60, 130, 249));

    // A screen that is not the task settings dialog's reports to nobody; the no-preview picture takes no band.
    preview.ShowNoPreview();
    ui_test::QueueMouse(preview.m_hWnd, WM_MOUSEMOVE, 60, 100, MK_LBUTTON);
    ui_test::QueueMouse(preview.m_hWnd, WM_LBUTTONUP, 60, 100);
    ui_test::Mouse(preview.m_hWnd, WM_LBUTTONDOWN, 20, 60, MK_LBUTTON);
    EXPECT_EQ(parent.selections.size(), 2u);
    ui_test::ProcessEvents(); // the queued input nobody took
    preview.DestroyWindow();
    parent.DestroyWindow();
}

TEST_F(LargePreview, ProgressLineClimbsThePicture)
{
    const std::string file = jobs + "/line.prt";
    WritePreview(file);
    tag_PRINT_TASKITEM task = Task(file);
    ASSERT_TRUE(screen.ShowTaskLayout(&task));
    const CRect pic = screen.GetPictureRect(); // (0, 49, 400, 249): 200 rows
    CBitmap before;
    ASSERT_TRUE(before.Attach(ui_test::GrabWindow(screen.m_hWnd)));
    struct Case
    {
        const char* name;
        uint32_t reverse;
        float f;
        int y; // -1: no line
    };
    const Case cases[] = {
        {"1.25 draws at a quarter from the bottom", 0, 1.25f, int(249 - 200 * 0.25f - 1)},
        {"three quarters when printed in reverse", 1, 1.25f, int(249 - 200 * 0.75f - 1)},
        {"a negative value only erases", 0, -1.0f, -1},
        {"also in reverse", 1, -1.0f, -1},
    };
    for (const Case& c : cases) {
        task.nSideOption = c.reverse;
        ASSERT_TRUE(screen.ShowTaskLayout(&task)) << c.name;
        screen.ShowProgressLine(0.5f);
        screen.ShowProgressLine(c.f);
        EXPECT_EQ(screen.GetProgressLineY(), c.y) << c.name;
        CBitmap shot;
        ASSERT_TRUE(shot.Attach(ui_test::GrabWindow(screen.m_hWnd)));
        // The line inverts the picture from its second column to its second last; no other row changed.
        int changedRows = 0;
        for (int y = pic.top; y < pic.bottom; ++y) {
            bool changed = false;
            for (int x = pic.left + 1; x < pic.right - 1; ++x)
                if (shot.GetPixel(x, y) != before.GetPixel(x, y)) {
                    changed = true;
                    if (y == c.y) {
                        EXPECT_EQ(shot.GetPixel(x, y), before.GetPixel(x, y) ^ 0xFFFFFFu) << c.name;
                    }
                }
            changedRows += changed;
        }
        EXPECT_EQ(changedRows, c.y < 0 ? 0 : 1) << c.name;
    }
}

// One driver-backed image is open in the process at a time.
class CReportingScreen : public CLargePreview
{
  public:
    using CLargePreview::CLargePreview;
    std::function<void()> atFirstProgress;
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override
    {
        if (message == WM_PREVIEW_PROGRESS && int(w) == kPreviewProgress && atFirstProgress) {
            atFirstProgress();
            atFirstProgress = nullptr;
        }
        return CLargePreview::WindowProc(message, w, l);
    }
};

TEST_F(LargePreview, TheBuilderAndAJobShareTheOneDriver)
{
    folder.AddTestDriver(PELLOW_TEST_DRIVER);
    CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
    const std::string shown = jobs + "/shown.tig", held = jobs + "/held.tig";
    const std::vector<uint8_t> bytes = TestDriverFile(64, 48, 4);
    AppFixtureBase::WriteBytes(shown, bytes.data(), bytes.size());
    AppFixtureBase::WriteBytes(held, bytes.data(), bytes.size());

    // A job holds the driver: the preview cannot be made.
    ASSERT_TRUE(task.OpenImg(held.c_str(), image_mode::kPrintFile));
    screen.ShowFilePreview(shown.c_str());
    ASSERT_TRUE(WaitBuilt());
    EXPECT_TRUE(screen.IsNoPreview());
    task.Close();

    // The builder holds it while it builds: a job's open is refused then and taken once the preview is written.
    CReportingScreen builder{&app->MachineConfig()};
    ASSERT_TRUE(builder.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 1058));
    bool refused = false;
    builder.atFirstProgress = [&] { refused = !task.OpenImg(held.c_str(), image_mode::kPrintFile); };
    builder.ShowFilePreview(shown.c_str());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (builder.IsLoading() && std::chrono::steady_clock::now() < until)
        AfxServeSentMessages();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(builder.IsNoPreview());
    EXPECT_TRUE(task.OpenImg(held.c_str(), image_mode::kPrintFile));
    task.Close();
    builder.DestroyWindow();
}

} // namespace
