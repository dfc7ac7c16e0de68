// The print file item: its names, its information text and its cell as drawn.
#include "app/mainwin/pic_item.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/controls/testing/shipped_pack.h"
#include "app/mainwin/testing/print_page_fixture.h"

namespace fs = std::filesystem;

namespace {

class PicItem : public PrintPageFixture, public ::testing::Test
{
  protected:
    void SetUp() override
    {
        UseShippedPackAs("PicItemTest");
        fs::create_directories(folder.Path("jobs"));
    }
    void TearDown() override { CResourceChain::Get().RemoveModule("PicItemTest"); }
    std::unique_ptr<CPicItem> Load(const std::string& name, PrintFileLayout layout = Layout(320, 160, 4, 1))
    {
        const std::string path = MakePrintFile(folder.Path("jobs/" + name), layout);
        auto item = std::make_unique<CPicItem>(nullptr, 0, nullptr, nullptr, path);
        EXPECT_TRUE(item->LoadInfo(&task)) << name;
        return item;
    }
    // The cell drawn on white at (10, 10).
    static CBitmap* Drawn(CPicItem& item, CBitmap& picture)
    {
        EXPECT_TRUE(picture.CreateBitmap(200, 160));
        CDC dc;
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap* old = dc.SelectObject(&picture);
        dc.FillSolidRect(0, 0, 200, 160, RGB(255, 255, 255));
        item.m_rcPicture = CRect(10, 10, 160, 110);
        item.Draw(&dc);
        dc.SelectObject(old);
        return &picture;
    }
};

TEST_F(PicItem, NamesAndTitles)
{
    struct Case
    {
        std::string file, caption, title;
    } const cases[] = {
        {"poster.final.prt", "poster.final.prt", "poster"},
        {".hidden.prt", ".hidden.prt", ".hidden.prt"}, // a dot at the start is no title's end
        // Cut after 50 characters (not bytes); the title ends at the cut's dots.
        {std::string(60, 'n') + ".prt", std::string(50, 'n') + "..", std::string(50, 'n')},
        {"标签" + std::string(52, 'x') + ".prt", "标签" + std::string(48, 'x') + "..", "标签" + std::string(48, 'x')},
    };
    for (const Case& c : cases) {
        auto item = Load(c.file);
        EXPECT_EQ(item->m_strFileName, c.caption);
        EXPECT_EQ(item->m_strTitle, c.title);
        EXPECT_EQ(item->m_strPreviewPath, item->m_strPath + ".pvw2");
    }
}

TEST_F(PicItem, InformationTextAndRefusals)
{
    auto item = Load("info.prt", Layout(720, 1440, 6, 2, 720, 720));
    // 720 pixels at 720 dpi: 25 mm (25.4 truncated); 1440 lines: 50 mm; 2 bits: four levels.
    const std::string& text = item->m_strInfo;
    for (const char* part : {"info.prt", "25mm x 50mm", ": 6\n", "720 x 720 dpi", ": 4\n", "Velkor Print File"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_EQ(text.find("***"), std::string::npos);
    EXPECT_EQ(item->m_nDataSize, int64_t(6) * 180 * 1440);
    // A resolution the source snapped to its encoder's is marked.
    auto snapped = Load("snapped.prt", Layout(64, 32, 4, 1, 700, 720));
    EXPECT_EQ(snapped->m_info.nXDpi, 720);
    EXPECT_NE(snapped->m_strInfo.find("***"), std::string::npos);

    // Unreadable, too many planes or too fine: no item.
    const std::string fine = MakePrintFile(folder.Path("jobs/fine.prt"), Layout(64, 32, 4, 1, 1441, 720));
    task.SetSystemEncDPI(2882);
    for (const std::string& path :
         {folder.Path("jobs/none.prt"), fine, MakePrintFile(folder.Path("jobs/p16.prt"), Layout(64, 32, 16, 1))}) {
        CPicItem refused(nullptr, 0, nullptr, nullptr, path);
        EXPECT_FALSE(refused.LoadInfo(&task)) << path;
    }
    task.SetSystemEncDPI(720);
}

TEST_F(PicItem, CellFramesByMarksAndSelection)
{
    auto item = Load("cell.prt");
    // Two prints: 32 bytes of marks; 31 bytes are one.
    struct Case
    {
        int markBytes;
        bool selected;
        COLORREF frame;
        int marks;
    } const cases[] = {
        {0, false, kPicPlainFrame, 0},
        {32, false, kPicPrintedFrame, 2},
        {31, false, kPicPrintedFrame, 1},
        {32, true, kPicSelectedFrame, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markBytes);
        const std::string marks = item->m_strPath + ".rtk";
        fs::remove(marks);
        if (c.markBytes)
            AppFixtureBase::WriteBytes(marks, std::string(size_t(c.markBytes), 'm').data(), size_t(c.markBytes));
        ASSERT_TRUE(item->LoadInfo(&task));
        EXPECT_EQ(item->m_nPrintMarks, c.marks);
        item->m_bSelected = c.selected ? 1 : 0;
        item->m_bPending = 0;
        CBitmap picture;
        Drawn(*item, picture);
        // Unselected: a one-pixel frame one pixel out at left and top; selected: two pixels on the rectangle.
        const CPoint probe = c.selected ? CPoint(60, 10) : CPoint(60, 9);
        EXPECT_EQ(picture.GetPixel(probe.x, probe.y), c.frame);
        EXPECT_EQ(picture.GetPixel(60, 50), RGB(255, 255, 255)) << "filled white";
    }
}

TEST_F(PicItem, PendingCellSaysLoading)
{
    auto item = Load("pending.prt");
    CBitmap pending;
    Drawn(*item, pending);
    // "正在加载……" in black across the cell's middle line, and the caption below it.
    EXPECT_GT(ui_test::CountPixels(pending, CRect(11, 50, 159, 70), RGB(0, 0, 0)), 10);
    EXPECT_LT(ui_test::CountPixels(pending, CRect(10, 110, 160, 126), RGB(255, 255, 255)), 150 * 16) << "caption";
    // Neither pending nor built nor failed: the frame alone.
    item->m_bPending = 0;
    CBitmap empty;
    Drawn(*item, empty);
    EXPECT_EQ(ui_test::CountPixels(empty, CRect(11, 11, 158, 108), RGB(255, 255, 255)), 147 * 97);
    EXPECT_EQ(ui_test::CountPixels(empty, CRect(10, 110, 160, 126), RGB(255, 255, 255)), 150 * 16) << "no caption";
}

} // namespace

// A file's time in the thumbnail's information: every field after the year in two digits, so that times of one
// length line up and "18:5" is never read as ten to seven.
TEST(PicItemDate, EveryFieldAfterTheYearHasTwoDigits)
{
    const struct
    {
        SYSTEMTIME t;
        const char* text;
    } cases[] = {
        {{2026, 12, 4, 17, 18, 5, 0, 0}, "2026-12-17 18:05"},
        {{2027, 1, 5, 2, 3, 0, 9, 0}, "2027-01-02 03:00"},
        {{2026, 10, 6, 31, 23, 59, 59, 999}, "2026-10-31 23:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateText(c.t), c.text);
}
