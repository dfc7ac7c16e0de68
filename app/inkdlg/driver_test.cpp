#include "app/inkdlg/ink_volume_dlg.h"
#include "app/inkdlg/testing/ink_dlg_fixture.h"
#include "app/inkdlg/white_background_dlg.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/testing/test_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The driver keeps one image in the process: a job's source and the dialogs' task source take turns.
class DriverDlg : public ::testing::Test, public InkDlgFixture
{
  protected:
    void SetUp() override
    {
        AddTestDriver(INKDLG_TEST_DRIVER);
        folder.AddBytes("small.tig", TestDriverFile(560, 60, 2));
        job.Init(folder.Home().c_str());
    }
    void TearDown() override { job.Close(); }
    static void Click(CDialog& d, UINT id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    CImgDataSrc job; // the source of a print job
};

TEST_F(DriverDlg, EitherDialogIsRefusedWhileAJobHoldsTheDriver)
{
    const std::string small = folder.Path("small.tig");
    ASSERT_EQ(job.OpenImg(small.c_str(), 1), 1);
    ASSERT_TRUE(job.IsDriverInUse());

    ui_test::AnswerNextDialog([&](CDialog& dlg) {
        auto& d = static_cast<CWhiteBackgroundDlg&>(dlg);
        Click(d, kWbgStart);
        Until([&] { return !d.IsRunning(); });
        ui_test::ProcessEvents();
        Click(d, IDCANCEL);
    });
    CWhiteBackgroundDlg white(app->MachineConfig());
    EXPECT_EQ(white.SetFile(small.c_str()), IDCANCEL);
    EXPECT_EQ(white.State()->result, WhiteRunResult::ReadFailed);
    EXPECT_FALSE(std::filesystem::exists(small + ".wbg"));

    const tag_PRINT_TASKITEM task = TaskOf(small);
    ui_test::AnswerNextDialog([&](CDialog& dlg) {
        auto& d = static_cast<CInkVolumeDlg&>(dlg);
        EXPECT_FALSE(d.Chart().IsValid());
        Until([&] { return !d.IsRunning(); });
        ui_test::ProcessEvents();
        d.EndDialog(IDOK);
    });
    CInkVolumeDlg ink(app->ConfigSet(), app->MachineConfig(), task);
    ink.DoModal();
    EXPECT_FALSE(ink.State()->opened);
    EXPECT_FALSE(std::filesystem::exists(small + "ivl"));

    // Once the job lets the driver go, the white layer is made.
    job.Close();
    ui_test::AnswerNextDialog([&](CDialog& dlg) {
        auto& d = static_cast<CWhiteBackgroundDlg&>(dlg);
        Click(d, kWbgStart);
        Until([&] { return !d.IsRunning(); });
        ui_test::ProcessEvents();
        Click(d, IDOK);
    });
    CWhiteBackgroundDlg again(app->MachineConfig());
    EXPECT_EQ(again.SetFile(small.c_str()), IDOK);
    EXPECT_EQ(again.State()->result, WhiteRunResult::Done);
    EXPECT_TRUE(WaitForWhiteLayerFiles(small)); // the layer is synced and takes its name after the run
    EXPECT_TRUE(std::filesystem::exists(small + ".wbg"));
}

TEST_F(DriverDlg, AJobIsRefusedWhileAWorkerRunsAndOpensOnceItsRunEnded)
{
    folder.AddBytes("large.tig", TestDriverFile(8000, 20000, 1));
    const std::string large = folder.Path("large.tig");
    bool tried = false, refused = false, stillRunning = false;
    ui_test::AnswerNextDialog([&](CDialog& dlg) {
        auto& d = static_cast<CWhiteBackgroundDlg&>(dlg);
        Click(d, kWbgStart);
        // Progress above 0: the worker has the file open and is reading it.
        auto* bar = static_cast<CProgressCtrl*>(d.GetDlgItem(kWbgProgress));
        Until([&] { return bar->GetPos() > 0 || !d.IsRunning(); });
        if (d.IsRunning()) {
            tried = true;
            refused = job.OpenImg(large.c_str(), 1) == 0;
            stillRunning = d.IsRunning();
        }
        Until([&] { return !d.IsRunning(); });
        ui_test::ProcessEvents();
        Click(d, IDOK);
    });
    CWhiteBackgroundDlg white(app->MachineConfig());
    EXPECT_EQ(white.SetFile(large.c_str()), IDOK);
    EXPECT_EQ(white.State()->result, WhiteRunResult::Done);
    if (!tried || !stillRunning) GTEST_SKIP() << "the run ended before the job tried to open the file";
    EXPECT_TRUE(refused);
    // The run ended and closed its source: the job opens the file.
    EXPECT_EQ(job.OpenImg(large.c_str(), 1), 1);
    EXPECT_TRUE(job.IsDriverInUse());
}

} // namespace
