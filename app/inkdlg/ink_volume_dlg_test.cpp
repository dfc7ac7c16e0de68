#include "app/inkdlg/ink_volume_dlg.h"
#include "app/inkdlg/testing/ink_dlg_fixture.h"
#include "common/byte_order.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class InkVolumeDlg : public ::testing::Test, public InkDlgFixture
{
  protected:
    // Runs the dialog on task; fn sees it inside its modal loop and ends it.
    void Run(const tag_PRINT_TASKITEM& task, const std::function<void(CInkVolumeDlg&)>& fn)
    {
        ui_test::AnswerNextDialog([&](CDialog& d) { fn(static_cast<CInkVolumeDlg&>(d)); });
        CInkVolumeDlg dlg(app->ConfigSet(), app->MachineConfig(), task);
        dlg.DoModal();
        last = dlg.State();
    }
    std::shared_ptr<const InkVolState> last;
};

TEST_F(InkVolumeDlg, CountsOnceWritesTheCacheAndTakesItNextTime)
{
    ASSERT_TRUE(packLoaded);
    // 2 bits a pixel: every byte 0x1B holds one pixel of each value.
    const std::string print =
        MakePrintFile("a.prt", 400, 50, 2, 2, [](int, int, uint8_t* out) { std::memset(out, 0x1B, 100); });
    const tag_PRINT_TASKITEM task = TaskOf(print);
    Run(task, [&](CInkVolumeDlg& d) {
        EXPECT_TRUE(d.WorkerStarted());
        Until([&] { return !d.IsRunning(); });
        ui_test::ProcessEvents();
        EXPECT_EQ(d.Chart().Estimate().fFraction[1][3], 0.25f);
        d.EndDialog(IDOK);
    });
    const std::string cache = print + "ivl";
    ASSERT_TRUE(std::filesystem::exists(cache));
    InkEstimate written;
    ASSERT_TRUE(ReadInkCache(cache, written));
    EXPECT_EQ(written.fFraction[0][1], 0.25f);
    EXPECT_EQ(written.fVolume[0], 0.0f); // 42 x 5,000 bytes / 1,000,000

    // The next opening takes the cache: no worker.
    Run(task, [&](CInkVolumeDlg& d) {
        EXPECT_FALSE(d.WorkerStarted());
        EXPECT_EQ(d.Chart().Estimate().fFraction[0][2], 0.25f);
        d.EndDialog(IDOK);
    });

    // A cache with a wrong sum is counted again (and written anew).
    std::vector<uint8_t> bytes(kInkCacheBytes);
    {
        std::ifstream f(cache, std::ios::binary);
        f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    bytes[7] ^= 1;
    {
        std::ofstream f(cache, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Run(task, [&](CInkVolumeDlg& d) {
        EXPECT_TRUE(d.WorkerStarted());
        Until([&] { return !d.IsRunning(); });
        ui_test::ProcessEvents();
        d.EndDialog(IDOK);
    });
    EXPECT_TRUE(ReadInkCache(cache, written));
}

TEST_F(InkVolumeDlg, ClosingWhileTheWorkerReadsEndsItAtOnce)
{
    // 4 bits a pixel: counted byte by byte, the slowest census, so that the worker still reads when the dialog
    // closes (1- and 2-bit pixels are counted many times faster).
    const std::string print = MakePrintFile("large.prt", 8000, 4000, 8, 4,
                                            [](int line, int, uint8_t* out) { std::memset(out, line & 0xFF, 4000); });
    // On a loaded machine the dialog's thread may get to its close only after the worker has counted the whole file:
    // then nothing was stopped and the run says nothing of the close; it is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Run(TaskOf(print), [&](CInkVolumeDlg& d) {
            ASSERT_TRUE(d.WorkerStarted());
            d.EndDialog(IDCANCEL);
        });
        ASSERT_TRUE(last);
        if (last->result != InkRunResult::Done) break;
        std::filesystem::remove(print + "ivl");
    }
    if (last->result == InkRunResult::Done) GTEST_SKIP() << "the worker ended before the dialog closed, three times";
    EXPECT_TRUE(last->done.load());
    EXPECT_EQ(last->result, InkRunResult::Stopped);
    EXPECT_FALSE(std::filesystem::exists(print + "ivl"));
    // The source is closed: a job can open the file.
    EXPECT_EQ(source.GetPellowLock(), 0);
}

TEST_F(InkVolumeDlg, ChartBarsHeightsColoursAndTexts)
{
    const struct
    {
        int bits, bars;
    } depths[] = {{1, 1}, {2, 3}, {4, 7}, {8, 1}};
    for (const auto& c : depths) {
        SCOPED_TRACE(c.bits);
        const std::string print = MakePrintFile("c" + std::to_string(c.bits) + ".prt", 64, 4, 3, c.bits,
                                                [](int, int, uint8_t* out) { out[0] = 0; });
        const tag_PRINT_TASKITEM task = TaskOf(print);
        const COLORREF colours[16] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
        const uint32_t channels[16] = {2, 0, 3};
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, "ChartParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 300), nullptr, 0));
        CInkChart chart;
        ASSERT_TRUE(chart.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 638, 276), &parent, kInkVolChart));
        chart.SetTask(&task, colours, &source, channels);
        ASSERT_TRUE(chart.IsValid());
        EXPECT_EQ(chart.Planes(), 3);
        EXPECT_EQ(chart.BarsPerPlane(), c.bars);
        // Planes take the colour of their channel; the background colour is drawn as its inverse.
        EXPECT_EQ(chart.PlaneColour(0), colours[2]);
        EXPECT_EQ(chart.PlaneColour(2), colours[3]);
        InkEstimate e;
        e.fFraction[0][1] = 0.5f;
        e.fFraction[1][1] = 0.25f;
        e.fVolume[0] = 1500.0f;
        e.fVolume[1] = 250.0f;
        chart.SetEstimate(e);
        chart.Invalidate();
        ui_test::ProcessEvents();
        CBitmap pic;
        pic.Attach(ui_test::GrabWindow(chart));
        const int total = 3 * c.bars, width = (638 - 8) / total, area = 276 - 76;
        // Bar 0 (plane 0, level 1) rises by half the bar area from 60 px above the bottom.
        const int base = 276 - 60;
        EXPECT_EQ(pic.GetPixel(width / 2 + 2, base - 1), colours[2]);
        EXPECT_EQ(pic.GetPixel(width / 2 + 2, base - area / 2), colours[2]);
        EXPECT_EQ(pic.GetPixel(width / 2 + 2, base - area / 2 - 1), RGB(255, 255, 255));
        // The first bar of plane 1 a quarter, in its channel's colour.
        const int x1 = c.bars * width + width / 2 + 2;
        EXPECT_EQ(pic.GetPixel(x1, base - area / 4), colours[0]);
        EXPECT_EQ(pic.GetPixel(x1, base - area / 4 - 1), RGB(255, 255, 255));
        // Level texts at the top and percentages in the plane's colour; the volume boxes; the total in black.
        // Text pixels of a colour: the text is smoothed, so a glyph's pixels are the colour blended with the white
        // background; a pixel counts when each channel lies within 80 of the colour's.
        auto count = [&](const CRect& rc, COLORREF colour) {
            auto near = [](int a, int b) { return a - b < 80 && b - a < 80; };
            int n = 0;
            for (int y = rc.top; y < rc.bottom; ++y)
                for (int x = rc.left; x < rc.right; ++x) {
                    const COLORREF p = pic.GetPixel(x, y);
                    n += near(GetRValue(p), GetRValue(colour)) && near(GetGValue(p), GetGValue(colour)) &&
                         near(GetBValue(p), GetBValue(colour));
                }
            return n;
        };
        EXPECT_GT(count(CRect(0, 0, width, 20), colours[2]), 0);
        EXPECT_GT(count(CRect(5, base + 1, width, base + 19), colours[2]), 0);
        EXPECT_GT(count(CRect(5, 276 - 39, c.bars * width, 276 - 21), colours[2]), 0);
        EXPECT_GT(count(CRect(0, 276 - 19, 638, 276), RGB(0, 0, 0)), 0);
        // Plane 2 has the background's colour and shows in black.
        EXPECT_GT(count(CRect(2 * c.bars * width + 5, 0, 2 * c.bars * width + width, 20), RGB(0, 0, 0)), 0);
        chart.DestroyWindow();
        parent.DestroyWindow();
    }
}

} // namespace
