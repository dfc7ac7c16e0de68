// The print records window: loading, new rows with the day's export, clearing, its layout and the detail view.
#include "app/taskdlg/report_dlg.h"

#include "app/formats/print_record.h"
#include "app/inkdlg/testing/ink_dlg_fixture.h"
#include "platform/kernel/clock.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Each test stores records through the static append call and starts with an uncreated dialog;
// creating it runs OnInitDialog, which loads them.
class ReportDlg : public ::testing::Test, public InkDlgFixture
{
  protected:
    void SetUp() override { ASSERT_TRUE(packLoaded); }
    void TearDown() override
    {
        // Destroys the window only if the test created it, then processes pending events.
        if (dlg.GetSafeHwnd()) dlg.DestroyWindow();
        ui_test::ProcessEvents();
    }
    std::string File() const { return PrintRecordFilePath(app->ProgramFiles().AppDir()); }
    // A crop of 100 by 50 with 4 passes gives the size text W:100.0mm H:50.0mm [0.01sq.m] 4P,
    // where 0.005 square metres is shown rounded. Two of 8 passes done gives the 25% that the
    // stopped and failed results show.
    void Append(uint32_t id, uint32_t result = print_result::Make(print_result::kFinished))
    {
        tag_PRINT_RECORD r{};
        r.Task.nTaskID = id;
        std::snprintf(r.Task.szName, sizeof r.Task.szName, "job%u", id);
        r.Task.Settings.fCropX1 = 100;
        r.Task.Settings.fCropY1 = 50;
        r.Task.Settings.fRepeatX = r.Task.Settings.fRepeatY = 1;
        r.Task.Settings.nPassCount = 4;
        // From ten minutes before midnight to five and a half minutes past on the next day, so the
        // duration reads 00:15:30.
        r.tmStart = At(2026, 12, 31, 23, 50, 0);
        r.tmEnd = At(2027, 1, 1, 0, 5, 30);
        r.dwResult = result;
        r.nPassTotal = 8;
        r.nPassDone = 2;
        ASSERT_TRUE(CReportDlg::AppendPrintRecord(app->ProgramFiles(), &r));
    }
    static SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s)
    {
        SYSTEMTIME t{};
        t.wYear = uint16_t(y), t.wMonth = uint16_t(mo), t.wDay = uint16_t(d);
        t.wHour = uint16_t(h), t.wMinute = uint16_t(mi), t.wSecond = uint16_t(s);
        return t;
    }
    std::vector<std::string> Column(int col)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < dlg.List()->GetItemCount(); ++i)
            texts.push_back(dlg.List()->GetItemText(i, col).str());
        return texts;
    }
    std::string ExportFolder() const { return app->ProgramFiles().AppDir() + "/Reports"; }
    CRect Place(UINT id)
    {
        CRect r;
        // Converts screen coordinates to the dialog's client coordinates, which are what Layout
        // passes to MoveWindow.
        dlg.GetDlgItem(int(id))->GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        return r;
    }

    CVirtualClock clock;
    CClockScope clockScope{clock};
    // Constructed without a window; Create in each test makes it.
    CReportDlg dlg{app->ProgramFiles(), app->ErrorTexts(), nullptr};
};

TEST_F(ReportDlg, ListsNewestFirstAndExportsOnlyRowsAddedAfterOpening)
{
    Append(1);
    Append(2, print_result::Make(print_result::kStopped));
    Append(3, print_result::Make(print_result::kFailed, 79));
    // OnInitDialog lists the three appended records, newest first.
    ASSERT_TRUE(dlg.Create(kReportTemplate, nullptr));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"job3", "job2", "job1"}));
    EXPECT_EQ(Column(2)[0], "W:100.0mm H:50.0mm [0.01sq.m] 4P");
    EXPECT_EQ(Column(3)[0], "26-12-31 23:50");
    EXPECT_EQ(Column(4)[0], "00:15:30"); // across the year's end
    EXPECT_EQ(Column(5), (std::vector<std::string>{"失败 25% 错误 79", "中止 25%", "完成"}));
    // Loaded rows write no export, so the folder does not exist yet.
    EXPECT_FALSE(std::filesystem::exists(ExportFolder()));
    EXPECT_FALSE(dlg.IsFileFull());

    // A zeroed record gives all-zero size texts, a duration of 00:00:00 and the same result text
    // as a finished job.
    tag_PRINT_RECORD r{};
    r.Task.nTaskID = 4;
    std::strcpy(r.Task.szName, "late");
    ASSERT_TRUE(CReportDlg::AppendPrintRecord(app->ProgramFiles(), &r));
    // Inserted after loading, so it goes on top and writes an export line.
    dlg.InsertRecordRow(&r);
    EXPECT_EQ(Column(0)[0], "4");
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The export file is found from the same local time; its line starts with the hours, minutes
    // and seconds in brackets.
    const std::vector<uint8_t> bytes = ReadBytes(PrintRecordExportPath(app->ProgramFiles().AppDir(), "PRT", now));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%02d.%02d.%02d]", now.wHour, now.wMinute, now.wSecond);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              std::string(stamp) + "\r\n TaskID:4 Name:late Proprity:W:0.0mm H:0.0mm [0.00sq.m] 0P Time:00:00:00 " +
                  "Rate:完成\r\n");
}

TEST_F(ReportDlg, AFullFileIsSaidAndDamageIsTidied)
{
    // Just past 4 MB, three records damaged: every good one is listed and kept.
    for (uint32_t id = 1; id <= 1766; ++id)
        Append(id);
    std::vector<uint8_t> bytes = ReadBytes(File());
    // Flips one bit 100 bytes into records 10, 11 and 500, so 1766 - 3 = 1763 records stay good.
    for (size_t i : {10u, 11u, 500u})
        bytes[i * sizeof(tag_PRINT_RECORD) + 100] ^= 1;
    WriteBytes(File(), bytes.data(), bytes.size());
    // Clears earlier message boxes, so only the boxes from the load are counted.
    ui_test::TakeMessageBoxes();
    ASSERT_TRUE(dlg.Create(kReportTemplate, nullptr));
    EXPECT_TRUE(dlg.IsFileFull());
    const auto boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Log File is Full!");
    // Every good record is listed, and the tidied file holds only those records, with no damage
    // left.
    EXPECT_EQ(dlg.List()->GetItemCount(), 1763);
    EXPECT_EQ(ReadPrintRecords(File()).records.size(), 1763u);
    EXPECT_EQ(ReadPrintRecords(File()).damaged, 0u);
}

TEST_F(ReportDlg, ClearDeletesTheFileWithoutAsking)
{
    Append(1);
    ASSERT_TRUE(dlg.Create(kReportTemplate, nullptr));
    dlg.EnableClear(TRUE);
    ui_test::TakeMessageBoxes();
    // Simulates a click through WM_COMMAND, which the message map routes to OnClear.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kReportClear, BN_CLICKED), 0);
    EXPECT_EQ(dlg.List()->GetItemCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
}

// The clear button opens with maintenance level 2; while grey its tip says so, open it has none.
TEST_F(ReportDlg, TheGreyClearButtonSaysWhatOpensIt)
{
    ASSERT_TRUE(dlg.Create(kReportTemplate, nullptr));
    CString locked;
    // The same string id as the dialog's locked tip text.
    ASSERT_TRUE(locked.LoadString(62505));
    dlg.EnableClear(FALSE);
    EXPECT_FALSE(dlg.GetDlgItem(int(kReportClear))->IsWindowEnabled());
    // The grey button's tip is that text; after enabling, the tip is empty.
    EXPECT_EQ(dlg.ClearTip(), locked);
    dlg.EnableClear(TRUE);
    EXPECT_TRUE(dlg.GetDlgItem(int(kReportClear))->IsWindowEnabled());
    EXPECT_EQ(dlg.ClearTip(), CString(""));
}

TEST_F(ReportDlg, LayoutFollowsTheClientSize)
{
    ASSERT_TRUE(dlg.Create(kReportTemplate, nullptr));
    // Two sizes show that the positions follow the client area rather than a fixed size.
    for (CSize size : {CSize(700, 400), CSize(900, 520)}) {
        dlg.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        dlg.Layout();
        CRect client;
        dlg.GetClientRect(&client);
        const int x = client.right - 100;
        // Each button is 80 by 25 at x = client.right - 100; next and clear share one place.
        EXPECT_EQ(Place(kReportPrev), CRect(x, 15, x + 80, 40));
        EXPECT_EQ(Place(kReportNext), CRect(x, 45, x + 80, 70));
        EXPECT_EQ(Place(kReportClear), CRect(x, 45, x + 80, 70));
        EXPECT_EQ(Place(kReportToggle), CRect(x, 75, x + 80, 100));
        EXPECT_EQ(Place(IDCANCEL), CRect(x, 105, x + 80, 130));
        // The text runs from 14 to client.right - 120 and down to 130, the cancel button's bottom.
        EXPECT_EQ(Place(kReportText), CRect(14, 40, client.right - 120, 130));
        // The list keeps 10 pixels at the top, left and bottom, and 110 on the right.
        EXPECT_EQ(Place(kReportList), CRect(10, 10, client.right - 110, client.bottom - 10));
    }
}

TEST_F(ReportDlg, DetailViewWalksTheMessages)
{
    std::list<MsgRecord> messages;
    for (UINT code : {11u, 22u, 33u}) {
        MsgRecord m;
        m.nCode = code;
        // The minute equals the code, so the middle message's time reads 08:22:07.
        m.time = At(2026, 5, 1, 8, int(code), 7);
        messages.push_back(m);
    }
    ASSERT_TRUE(dlg.Create(kReportTemplate, nullptr));
    dlg.ShowWindow(SW_SHOW);
    dlg.SetMessageList(&messages);
    EXPECT_TRUE(dlg.GetDlgItem(kReportClear)->IsWindowVisible());
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kReportToggle, BN_CLICKED), 0);
    EXPECT_TRUE(dlg.IsDetail());
    EXPECT_FALSE(dlg.List()->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(kReportClear)->IsWindowVisible());
    CString text;
    dlg.GetDlgItemText(kReportToggle, text);
    EXPECT_EQ(text.str(), LoadStringId(51764).str());

    // The middle of three has neighbours on both sides, so both buttons are enabled.
    dlg.ShowMessageDetail(&*std::next(messages.begin()));
    dlg.GetDlgItemText(kReportCode, text);
    EXPECT_EQ(text.str(), "22");
    dlg.GetDlgItemText(kReportTime, text);
    EXPECT_EQ(text.str(), "08:22:07");
    EXPECT_TRUE(dlg.GetDlgItem(kReportPrev)->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(kReportNext)->IsWindowEnabled());
    // Next reaches the last message and greys the next button; two previous steps then reach the
    // first.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kReportNext, BN_CLICKED), 0);
    EXPECT_EQ(dlg.ShownMessage(), &messages.back());
    EXPECT_FALSE(dlg.GetDlgItem(kReportNext)->IsWindowEnabled());
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kReportPrev, BN_CLICKED), 0);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kReportPrev, BN_CLICKED), 0);
    EXPECT_EQ(dlg.ShownMessage(), &messages.front());
    EXPECT_FALSE(dlg.GetDlgItem(kReportPrev)->IsWindowEnabled());

    dlg.ShowMessageDetail(nullptr);
    dlg.GetDlgItemText(kReportCode, text);
    EXPECT_EQ(text.str(), "");
    dlg.GetDlgItemText(kReportText, text);
    EXPECT_EQ(text.str(), "");

    // Toggling back shows the list again and restores the list view's toggle text.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kReportToggle, BN_CLICKED), 0);
    EXPECT_TRUE(dlg.List()->IsWindowVisible());
    dlg.GetDlgItemText(kReportToggle, text);
    EXPECT_EQ(text.str(), LoadStringId(51765).str());
}

} // namespace

// The window the main window's hook makes: hidden on its parent, its clear button as the main window says, and the
// rows of records written while it lives.
TEST(ReportWindowForMainWindow, IsMadeHiddenAndTakesTheMainWindowsCalls)
{
    // A fixture object used directly, since this test makes its own parent window.
    InkDlgFixture fixture;
    ASSERT_TRUE(fixture.packLoaded);
    CStatic parent;
    // A popup window without WS_VISIBLE is the parent.
    ASSERT_TRUE(parent.Create("", WS_POPUP, CRect(0, 0, 800, 600), nullptr));
    std::unique_ptr<CPrintRecordsView> view =
        CReportDlg::MakeFor(fixture.app->ProgramFiles(), fixture.app->ErrorTexts(), &parent);
    ASSERT_NE(view, nullptr);
    CWnd* wnd = view->RecordsWindow();
    ASSERT_TRUE(wnd->GetSafeHwnd());
    EXPECT_FALSE(wnd->IsWindowVisible());
    EXPECT_EQ(wnd->GetParent(), &parent);
    CWnd* clear = wnd->GetDlgItem(kReportClear);
    ASSERT_NE(clear, nullptr);
    view->EnableClear(TRUE);
    EXPECT_TRUE(clear->IsWindowEnabled());
    view->EnableClear(FALSE);
    EXPECT_FALSE(clear->IsWindowEnabled());
    // MakeFor builds a CReportDlg, so the downcast reaches its list.
    auto* dlg = static_cast<CReportDlg*>(view.get());
    const int rows = dlg->List()->GetItemCount();
    tag_PRINT_RECORD r{};
    std::strcpy(r.Task.szName, "new");
    // The row is added whatever the file held, one more than before.
    view->InsertRecordRow(&r);
    EXPECT_EQ(dlg->List()->GetItemCount(), rows + 1);
    wnd->DestroyWindow();
    parent.DestroyWindow();
}
