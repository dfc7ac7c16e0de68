// The voltage-trim page in a test dialog of its own, its heads the heads in use as the temperature/voltage grid
// finds them: trim points added in order, refused twice, edited and deleted; the ".vtc" file saved and opened,
// and refused when it is not whole, sums wrong or holds more points than a head's slot.
#include "app/bundles/owner_bundles.h"
#include "app/machine/voltage_trim_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <numeric>

#include "app/core/testing/app_fixture.h"
#include "app/machine/temperature_voltage_grid.h"
#include "app/machine/testing/head_test_util.h"
#include "common/checksum.h"
#include "platform/ui/testing/uitest.h"

namespace {

class VTrimPage : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        ui_test::TakeMessageBoxes();
        app->Links().SetMainDlgLink(&link);
        ASSERT_TRUE(
            parent.CreateEx(0, "VTrimTestDialog", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 600), nullptr, 0));
        // Heads 0 and 2 in use: channels 0 and 9 of a kind with 4 channels a head (kind 10).
        record.nColours = 2;
        record.nGroups = 1;
        record.nSplitCount = 1;
        std::fill(std::begin(record.dwChannel), std::end(record.dwChannel), 0xFFFFu);
        record.dwChannel[0] = 0;
        record.dwChannel[8 * 16] = 9;
        CTemperatureVoltageGrid grid;
        grid.SetChannelLimit(64);
        ASSERT_TRUE(grid.Setup(10, 0, nullptr, &record));
        page.SetHeads(grid.Heads());
        page.SetAccessLevel(2);
        ASSERT_TRUE(page.Create(kVTrimPageTemplate, &parent));
    }
    void TearDown() override
    {
        page.DestroyWindow();
        parent.DestroyWindow();
        ui_test::ProcessEvents();
        app->Links().SetMainDlgLink(nullptr);
    }

    // Adds a point through the dialog; with box, the message box that follows answered and its text noted.
    void Add(int temp, int trim, bool box = false)
    {
        ui_test::AnswerNextDialog([=](CDialog& d) {
            d.SetDlgItemInt(int(vtrim::kNodeTemp), UINT(temp));
            d.SetDlgItemInt(int(vtrim::kNodeTrim), UINT(trim));
            d.SendMessage(WM_COMMAND, IDOK);
        });
        if (box) NoteNextBox(boxes);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(vtrim::kAdd, BN_CLICKED), 0);
    }
    std::vector<uint32_t> Temps(int head) const
    {
        std::vector<uint32_t> t;
        for (const tag_VTrimItem& p : page.Head(head).points)
            t.push_back(p.nTemp);
        return t;
    }
    std::string Text(UINT id) const
    {
        CString s;
        s.LoadString(id);
        return s.GetString();
    }
    void Select(std::initializer_list<int> rows)
    {
        for (int r = 0; r < page.List().GetItemCount(); ++r)
            page.List().SetItemState(r, 0, LVIS_SELECTED);
        for (int r : rows)
            page.List().SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
    }

    ShippedPackScope pack{"VTrimPageTest"};
    CRecordingMainLink link;
    tag_PrintHeadOpt record{};
    CWnd parent;
    CVoltageTrimPage page{app->RunSettings(), ErrorReportOf(*app)};
    std::vector<std::string> boxes;
};

TEST_F(VTrimPage, PointsAddedInOrderEditedAndDeleted)
{
    ASSERT_EQ(page.CurrentHead(), 0);
    ui_test::ProcessEvents();
    for (const int t : {30, 10, 20})
        Add(t, t - 15);
    EXPECT_EQ(Temps(0), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(page.List().GetItemText(0, 1), "10'C");
    EXPECT_EQ(page.List().GetItemText(0, 2), "-5");
    boxes.clear();
    Add(20, 99, true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Text(vtrim::kStrDuplicate));
    EXPECT_EQ(Temps(0), (std::vector<uint32_t>{10, 20, 30})) << "one point a temperature";
    EXPECT_EQ(page.List().GetNextItem(-1, LVNI_SELECTED), 1) << "the existing point's row selected";
    EXPECT_EQ(page.Head(0).points[1].nTrim, 5);

    // Edit the first point: its temperature fixed, its trim replaced.
    Select({0});
    bool tempFixed = false;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        tempFixed = !d.GetDlgItem(int(vtrim::kNodeTemp))->IsWindowEnabled();
        d.SetDlgItemInt(int(vtrim::kNodeTrim), UINT(-20));
        d.SendMessage(WM_COMMAND, IDOK);
    });
    NMHDR dbl{page.List().GetSafeHwnd(), vtrim::kList, NM_DBLCLK};
    page.SendMessage(WM_NOTIFY, vtrim::kList, LPARAM(&dbl));
    EXPECT_TRUE(tempFixed);
    EXPECT_EQ(page.Head(0).points[0].nTrim, -20);
    EXPECT_EQ(page.Head(0).points[0].nTemp, 10u);
    EXPECT_EQ(page.List().GetItemText(0, 2), "-20");

    // The Delete key in the list removes the selected rows.
    Select({0, 2});
    ui_test::Key(page.List(), VK_DELETE, nullptr, true);
    EXPECT_EQ(Temps(0), (std::vector<uint32_t>{20}));
    EXPECT_EQ(page.List().GetItemCount(), 1);
    EXPECT_TRUE(Temps(2).empty()) << "the other tab's head untouched";
}

// Save writes the tab heads' points (105,492 bytes, the byte sum plus 1 at the end); open gives them back for the
// tab heads only; a file that is not whole, sums plainly or holds 51 points of a head is refused with 51728 and
// changes nothing; a head holding 50 points refuses a 51st; a file that cannot be written is reported.
TEST_F(VTrimPage, FileSavedOpenedAndRefused)
{
    Add(40, 7);
    Add(25, -3);
    const std::string path = scratch.Path() + "/trim.vtc";
    ui_test::AnswerNextFileDialog({path});
    page.SendMessage(WM_COMMAND, MAKEWPARAM(vtrim::kSave, BN_CLICKED), 0);
    std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_EQ(file.size(), 105492u);
    uint32_t check;
    std::memcpy(&check, file.data() + 105488, 4);
    EXPECT_EQ(check, CalcByteSum(file.data(), 105488) + 1);
    tag_VTrimFile image;
    std::memcpy(&image, file.data(), sizeof image);
    EXPECT_EQ(image.dwVersion, 4097u);
    EXPECT_EQ(image.dwCount[0], 2u);
    EXPECT_EQ(image.Points[0][0].nTemp, 25u);
    EXPECT_EQ(image.Points[0][0].nTrim, -3);
    EXPECT_EQ(image.dwIsTab[0] + image.dwIsTab[2] + image.dwIsTab[1], 2u);

    // A point on head 5 (not a tab) in the file stays out; head 2's points come in.
    image.dwCount[5] = 1;
    image.Points[5][0] = {9, 9};
    image.dwCount[2] = 1;
    image.Points[2][0] = {11, 33};
    auto write = [&](tag_VTrimFile f, int adjustSum, size_t size) {
        f.dwCheck = CalcByteSum(&f, 105488) + 1 + uint32_t(adjustSum);
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&f), reinterpret_cast<uint8_t*>(&f) + sizeof f);
        bytes.resize(size);
        WriteBytes(path, bytes.data(), bytes.size());
    };
    write(image, 0, sizeof image);
    Add(5, 1);
    ui_test::AnswerNextFileDialog({path});
    page.SendMessage(WM_COMMAND, MAKEWPARAM(vtrim::kOpen, BN_CLICKED), 0);
    EXPECT_EQ(Temps(0), (std::vector<uint32_t>{25, 40})) << "the file's points replace the list";
    EXPECT_EQ(Temps(2), (std::vector<uint32_t>{33}));
    EXPECT_TRUE(Temps(5).empty());

    tag_VTrimFile full = image;
    full.dwCount[0] = 51;
    const struct
    {
        const char* name;
        tag_VTrimFile f;
        int adjust;
        size_t size;
    } refused[] = {
        {"plain sum", image, -1, sizeof image},
        {"short", image, 0, sizeof image - 4},
        {"a head count above 50", full, 0, sizeof image},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        write(r.f, r.adjust, r.size);
        boxes.clear();
        NoteNextBox(boxes);
        ui_test::AnswerNextFileDialog({path});
        page.SendMessage(WM_COMMAND, MAKEWPARAM(vtrim::kOpen, BN_CLICKED), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], Text(vtrim::kStrBadFile));
        EXPECT_EQ(Temps(0), (std::vector<uint32_t>{25, 40}));
    }

    // 50 points from a file, then a 51st refused with a message of its own.
    tag_VTrimFile fifty = image;
    fifty.dwCount[0] = 50;
    for (int i = 0; i < 50; ++i)
        fifty.Points[0][i] = {0, uint32_t(i)};
    write(fifty, 0, sizeof fifty);
    ui_test::AnswerNextFileDialog({path});
    page.SendMessage(WM_COMMAND, MAKEWPARAM(vtrim::kOpen, BN_CLICKED), 0);
    ASSERT_EQ(Temps(0).size(), 50u);
    boxes.clear();
    Add(60, 1, true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Text(vtrim::kStrHeadFull));
    EXPECT_EQ(Temps(0).size(), 50u);

    // A save to a folder that is not there reaches the message line.
    link.calls.clear();
    ui_test::AnswerNextFileDialog({scratch.Path() + "/missing/trim.vtc"});
    page.SendMessage(WM_COMMAND, MAKEWPARAM(vtrim::kSave, BN_CLICKED), 0);
    ASSERT_EQ(link.calls.size(), 1u);
    EXPECT_NE(link.calls[0].find("missing/trim.vtc"), std::string::npos) << link.calls[0];
}

} // namespace
