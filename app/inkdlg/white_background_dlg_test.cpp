/*
 * Tests the white background dialog and its preview against print files made by the fixture. Each
 * dialog test registers an AnswerNextDialog callback that drives the dialog from inside its modal
 * loop. It then calls SetFile or DoModal and checks the returned button, the shared run state, the
 * files beside the print file and that the source has released the print file. The preview test
 * paints a known bitmap and reads back pixels.
 */
#include "app/imagework/source_lines.h"
#include "app/inkdlg/testing/ink_dlg_fixture.h"
#include "app/inkdlg/white_background_dlg.h"
#include "platform/kernel/testing/test_util.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

class WbgDlg : public ::testing::Test, public InkDlgFixture
{
  protected:
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
    // No file of the layer and no temporary of one left beside the print file.
    void ExpectNoLayerFiles(const std::string& print)
    {
        EXPECT_FALSE(Exists(print + ".wbg"));
        EXPECT_FALSE(Exists(print + ".wpv"));
        // Any name in the program folder holding the marker fails the test, so a leftover partial
        // write is caught.
        for (const auto& e : std::filesystem::directory_iterator(folder.Home()))
            EXPECT_EQ(e.path().filename().string().find(".velkor-"), std::string::npos) << e.path();
    }
    // The click is sent, not posted, so its handler has run when Click returns.
    static void Click(CDialog& d, UINT id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static CString Text(CDialog& d, UINT id)
    {
        CString s;
        d.GetDlgItemText(id, s);
        return s;
    }
    std::string Large()
    {
        // 8 planes of 9,000 pixels, 3,000 lines: long enough that a run is still going when the test acts.
        return MakePrintFile("large.prt", 9000, 3000, 8, 1,
                             [](int line, int, uint8_t* out) { std::memset(out, line % 3 ? 0x5A : 0xFF, 1125); });
    }
};

TEST_F(WbgDlg, TemplateAndStringsAreInTheLanguagePack)
{
    ASSERT_TRUE(packLoaded);
    CString s;
    EXPECT_TRUE(s.LoadString(kWbgTitle));
    EXPECT_TRUE(s.LoadString(kWbgDoneText));
    for (UINT i = 0; i < 3; ++i)
        EXPECT_TRUE(s.LoadString(kWbgModeNames + i));
}

TEST_F(WbgDlg, SetFileRunsTheDialogOnlyWithoutALayer)
{
    // 280 one-bit pixels make 35 bytes a line; only plane 0 holds set pixels.
    const std::string print = MakePrintFile("a.prt", 280, 60, 4, 1,
                                            [](int, int p, uint8_t* out) { std::memset(out, p == 0 ? 0xF0 : 0, 35); });
    bool ran = false;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        ran = true;
        // Three entries show OnInitDialog filled the mode names.
        EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(kWbgMode))->GetCount(), 3);
        Click(d, IDCANCEL);
    });
    CWhiteBackgroundDlg first(app->MachineConfig());
    // No layer yet, so SetFile runs the dialog and returns the button that closed it.
    EXPECT_EQ(first.SetFile(print.c_str()), IDCANCEL);
    EXPECT_TRUE(ran);

    // With a layer the preview is loaded and nothing runs.
    WhiteLayerParams params;
    CSourceLines lines(source);
    ASSERT_TRUE(source.OpenImg(print.c_str(), 1));
    // Writes a layer directly with seed 1, no stop flag and no progress callback.
    ASSERT_EQ(WriteWhiteLayerFiles(print, lines, params, 1, nullptr, {}), WhiteRunResult::Done);
    source.Close();
    CWhiteBackgroundDlg second(app->MachineConfig());
    EXPECT_EQ(second.SetFile(print.c_str()), 1);
    ASSERT_NE(second.PreviewBitmap(), nullptr);
    EXPECT_EQ(second.PreviewBitmap()->cx, 10); // 280 / 28
    EXPECT_EQ(second.PreviewBitmap()->cy, 3);  // 60 lines, 28 a row
    // Shown, the dialog's preview control holds it.
    ui_test::AnswerNextDialog([&](CDialog& d) {
        // The control holds the same handle SetFile loaded.
        EXPECT_EQ(static_cast<CWhiteBackgroundDlg&>(d).Preview().GetBitmap(), second.PreviewBitmap());
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(second.DoModal(), IDCANCEL);
}

TEST_F(WbgDlg, StartCorrectsTheSettingsAndAWholeRunShowsTheNewPreview)
{
    // 560 pixels make 70 bytes a line; the top 50 lines are full and the rest empty.
    const std::string print = MakePrintFile(
        "b.prt", 560, 100, 3, 1, [](int line, int, uint8_t* out) { std::memset(out, line < 50 ? 0xFF : 0x00, 70); });
    ui_test::AnswerNextDialog([&](CDialog& dlg) {
        auto& d = static_cast<CWhiteBackgroundDlg&>(dlg);
        EXPECT_EQ(Text(d, IDOK), "关闭");
        // Mode 0 with the plane option and binary with the random fill: both corrected away.
        d.CheckDlgButton(kWbgBinary, 1);
        d.CheckDlgButton(kWbgPlaneOption, 1);
        d.CheckDlgButton(kWbgRandom, 1);
        Click(d, kWbgStart);
        EXPECT_EQ(d.IsDlgButtonChecked(kWbgPlaneOption), 0u);
        EXPECT_EQ(d.IsDlgButtonChecked(kWbgRandom), 0u);
        EXPECT_EQ(d.IsDlgButtonChecked(kWbgBinary), 1u);
        EXPECT_FALSE(d.GetDlgItem(kWbgStart)->IsWindowEnabled());
        // Until serves the UI so progress posts are handled; the ProcessEvents afterwards delivers
        // the end message, which joins the worker and re-enables Start.
        Until([&] { return !d.IsRunning(); });
        ui_test::ProcessEvents();
        EXPECT_TRUE(d.GetDlgItem(kWbgStart)->IsWindowEnabled());
        CString done;
        done.LoadString(kWbgDoneText);
        EXPECT_EQ(Text(d, IDOK), done);
        ASSERT_NE(d.PreviewBitmap(), nullptr);
        EXPECT_EQ(d.Preview().GetBitmap(), d.PreviewBitmap());
        // 560 / 28 = 20 columns; 100 lines give 4 rows of 28, the last one partial.
        EXPECT_EQ(d.PreviewBitmap()->cx, 20);
        EXPECT_EQ(d.PreviewBitmap()->cy, 4);
        Click(d, IDOK);
    });
    CWhiteBackgroundDlg dlg(app->MachineConfig());
    EXPECT_EQ(dlg.SetFile(print.c_str()), IDOK);
    EXPECT_TRUE(dlg.State()->success.load());
    // The layer may still be on its way to the disk.
    EXPECT_TRUE(WaitForWhiteLayerFiles(print));
    EXPECT_TRUE(Exists(print + ".wbg"));
    // 16 + 100 x 9 x 70 = 63,016 bytes.
    EXPECT_EQ(std::filesystem::file_size(print + ".wbg"), 16u + 100u * 9u * 70u);
    // The file is closed again: a job can open it.
    EXPECT_EQ(source.GetPellowLock(), 0);
}

TEST_F(WbgDlg, OkOrCancelDuringARunEndWithoutAHangAndLeaveNoFile)
{
    const std::string print = Large();
    for (UINT button : {UINT(IDOK), UINT(IDCANCEL)}) {
        SCOPED_TRACE(button);
        ui_test::AnswerNextDialog([&](CDialog& dlg) {
            auto& d = static_cast<CWhiteBackgroundDlg&>(dlg);
            Click(d, kWbgStart);
            ASSERT_TRUE(d.IsRunning());
            Click(d, button);
        });
        CWhiteBackgroundDlg dlg(app->MachineConfig());
        // OK closes only when the end arrives and Cancel waits for the worker, so both return
        // their button with the worker finished.
        EXPECT_EQ(dlg.SetFile(print.c_str()), INT_PTR(button));
        EXPECT_FALSE(dlg.IsRunning());
        // The stop flag ends the run as Stopped, leaving no layer.
        EXPECT_EQ(dlg.State()->result, WhiteRunResult::Stopped);
        EXPECT_FALSE(dlg.State()->success.load());
        ExpectNoLayerFiles(print);
        EXPECT_EQ(source.GetPellowLock(), 0);
    }
}

TEST_F(WbgDlg, AFailedWriteEndsTheRunWithoutALayer)
{
    const std::string print = Large();
    // The file size limit fails the layer's writes past its first MiB (the layer is 30 MB).
    ui_test::AnswerNextDialog([&](CDialog& dlg) {
        auto& d = static_cast<CWhiteBackgroundDlg&>(dlg);
        Click(d, kWbgStart);
        Until([&] { return !d.IsRunning(); });
        ui_test::ProcessEvents();
        EXPECT_TRUE(d.GetDlgItem(kWbgStart)->IsWindowEnabled());
        Click(d, IDOK);
    });
    CWhiteBackgroundDlg dlg(app->MachineConfig());
    INT_PTR closed;
    {
        // The limit holds only inside this block, so the later file checks run without it.
        kernel_test::FileSizeLimit limit(1 << 20);
        if (!limit.Lowered()) GTEST_SKIP() << "the file size limit cannot be lowered here";
        closed = dlg.SetFile(print.c_str());
    }
    EXPECT_EQ(closed, INT_PTR(IDOK));
    // The write failure is reported, not Stopped, and the dialog still closes normally on OK.
    EXPECT_EQ(dlg.State()->result, WhiteRunResult::WriteFailed);
    EXPECT_FALSE(dlg.State()->success.load());
    ExpectNoLayerFiles(print);
    EXPECT_EQ(source.GetPellowLock(), 0);
}

TEST_F(WbgDlg, PreviewIsScaledCentredAndFramed)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "WbgParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 100), nullptr, 0));
    CWhiteBackgroundPreview view;
    ASSERT_TRUE(view.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 202, 52), &parent, kWbgPreview));
    // A black picture 10 x 5: scaled by min(200 / 10, 50 / 5) = 10 to 100 x 50, placed at (51, 1).
    HBITMAP pic = CreateBitmapHandle(10, 5);
    {
        CBitmap b;
        b.Attach(pic);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 10; ++x)
                b.SetPixel(x, y, RGB(0, 0, 0));
        // Detached so the wrapper does not free the handle, which is deleted at the end of the
        // test.
        b.Detach();
    }
    view.SetBitmap(pic);
    ui_test::ProcessEvents();
    CBitmap grab;
    grab.Attach(ui_test::GrabWindow(view));
    // Inside the picture (away from its smoothed edge) black, outside white; the frame light left and top, dark
    // right and bottom.
    EXPECT_EQ(grab.GetPixel(53, 25), RGB(0, 0, 0));
    EXPECT_EQ(grab.GetPixel(148, 25), RGB(0, 0, 0));
    EXPECT_EQ(grab.GetPixel(101, 3), RGB(0, 0, 0));
    EXPECT_EQ(grab.GetPixel(101, 48), RGB(0, 0, 0));
    EXPECT_EQ(grab.GetPixel(48, 25), kWhite);
    EXPECT_EQ(grab.GetPixel(154, 25), kWhite);
    // The light frame colour is on the left and top edges, the dark one on the right and bottom,
    // as given to Draw3dRect.
    EXPECT_EQ(grab.GetPixel(0, 25), 0xA0A0A0u);
    EXPECT_EQ(grab.GetPixel(101, 0), 0xA0A0A0u);
    EXPECT_EQ(grab.GetPixel(201, 25), 0x646464u);
    EXPECT_EQ(grab.GetPixel(101, 51), 0x646464u);
    view.DestroyWindow();
    parent.DestroyWindow();
    DeleteBitmapHandle(pic);
}

} // namespace
