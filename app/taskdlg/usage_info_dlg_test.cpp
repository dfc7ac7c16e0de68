// The usage dialog: the counters of the printer information and the print records, read once.
#include "app/taskdlg/usage_info_dlg.h"

#include "app/formats/print_record.h"
#include "app/inkdlg/testing/ink_dlg_fixture.h"
#include "common/job_records.h"

#include <gtest/gtest.h>

namespace {

// SetUp fails the test before any dialog opens if the fixture's pack did not load.
class UsageDlg : public ::testing::Test, public InkDlgFixture
{
  protected:
    void SetUp() override { ASSERT_TRUE(packLoaded); }
    void Run(const std::function<void(CUsageInfoDlg&)>& fn)
    {
        // The handler has to be registered before DoModal. It runs the checks on the live dialog
        // and then ends it with IDOK, so DoModal returns.
        ui_test::AnswerNextDialog([&](CDialog& d) {
            fn(static_cast<CUsageInfoDlg&>(d));
            d.EndDialog(IDOK);
        });
        CUsageInfoDlg dlg(app->Machine(), app->ProgramFiles());
        dlg.DoModal();
    }
    static std::string Text(CDialog& d, UINT id)
    {
        CString s;
        d.GetDlgItemText(int(id), s);
        return s.str();
    }
    static void Choose(CDialog& d, UINT id)
    {
        // Sending BN_CLICKED does not change the check marks by itself. The buttons are checked
        // here one by one, so the dialog's radio exchange reads the intended button.
        for (UINT other : {UINT(kUsageViewNone), UINT(kUsageViewRecords), UINT(kUsageViewOther)})
            d.CheckDlgButton(int(other), other == id ? BST_CHECKED : BST_UNCHECKED);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
};

TEST_F(UsageDlg, ShowsTheCounters)
{
    // The dialog reads this same block through the machine's printer information, so the values
    // written here appear in its fields.
    tag_USAGE_BLOCK& u = app->Machine().Driver().GetCurPrinterInfo()->Usage;
    u.FirstUse.wYear = 2026;
    u.FirstUse.bMonth = 3;
    u.FirstUse.bDay = 7;
    u.dwArea0 = 12345;
    u.dwCounter1940 = 7;
    u.dwArea1 = 100;
    // 250099 hundredths should show as "2500.99".
    u.dwLength1 = 250099;
    Run([](CUsageInfoDlg& d) {
        EXPECT_EQ(Text(d, kUsageFirstUse), "2026-03-07");
        EXPECT_EQ(Text(d, kUsageArea0), "123.45");
        EXPECT_EQ(Text(d, kUsageCounter), "0.07");
        EXPECT_EQ(Text(d, kUsageArea1), "1.00");
        EXPECT_EQ(Text(d, kUsageLength), "2500.99");
        EXPECT_FALSE(d.RecordList().IsWindowVisible());
        EXPECT_FALSE(d.OtherList().IsWindowVisible());
    });
}

TEST_F(UsageDlg, ListsTheGoodRecordsOnce)
{
    const std::string file = PrintRecordFilePath(app->ProgramFiles().AppDir());
    for (uint32_t id = 1; id <= 3; ++id) {
        tag_PRINT_RECORD r{};
        std::snprintf(r.Task.szName, sizeof r.Task.szName, "job%u", id);
        r.Task.Settings.nPassCount = 6;
        r.tmStart.wYear = 2026, r.tmStart.wMonth = 1, r.tmStart.wDay = 31, r.tmStart.wHour = 23;
        r.tmEnd.wYear = 2026, r.tmEnd.wMonth = 2, r.tmEnd.wDay = 1, r.tmEnd.wHour = 1;
        r.dwResult = print_result::Make(print_result::kStopped);
        r.nPassDone = 3;
        r.nPassTotal = 12;
        r.fArea = 2.5f;
        r.fLength = 1500;
        ASSERT_TRUE(AppendPrintRecord(file, &r));
    }
    std::vector<uint8_t> bytes = ReadBytes(file);
    // Flips one byte at offset 50 inside the second record. The reader should drop that record and
    // keep job1 and job3.
    bytes[sizeof(tag_PRINT_RECORD) + 50] ^= 0xFF; // the second record damaged
    WriteBytes(file, bytes.data(), bytes.size());

    Run([&](CUsageInfoDlg& d) {
        Choose(d, kUsageViewRecords);
        EXPECT_TRUE(d.RecordList().IsWindowVisible());
        Choose(d, kUsageViewOther);
        EXPECT_FALSE(d.RecordList().IsWindowVisible());
        EXPECT_TRUE(d.OtherList().IsWindowVisible());
        Choose(d, kUsageViewRecords);
        // The records view was chosen twice, but the file must have been read only once.
        EXPECT_EQ(d.RecordReads(), 1);
        CListCtrl& list = d.RecordList();
        ASSERT_EQ(list.GetItemCount(), 2);
        EXPECT_EQ(list.GetItemText(0, 0).str(), "0");
        // job3 sits in row 1 because the damaged record left no row behind.
        EXPECT_EQ(list.GetItemText(1, 0).str(), "1");
        EXPECT_EQ(list.GetItemText(1, 1).str(), "job3");
        // The start time is shown with a two-digit year, hours and minutes.
        EXPECT_EQ(list.GetItemText(0, 2).str(), "26-01-31 23:00");
        // The job ran from 23:00 to 01:00 the next day, which is two hours.
        EXPECT_EQ(list.GetItemText(0, 3).str(), "02:00:00");
        // The stopped result comes first. Then 3 of 12 passes gives 25%, the area 2.5 shows as
        // 2.50sq.m, the pass count 6 follows, the length 1500 shows as 1.50m, and the passes done
        // over the total come last.
        EXPECT_EQ(list.GetItemText(0, 4).str(), "中止 25%  2.50sq.m 6Pass 1.50m 3/12");
        Choose(d, kUsageViewNone);
        EXPECT_FALSE(d.RecordList().IsWindowVisible());
        EXPECT_FALSE(d.OtherList().IsWindowVisible());
        // Nothing ever fills the other list.
        EXPECT_EQ(d.OtherList().GetItemCount(), 0);
    });
}

} // namespace
