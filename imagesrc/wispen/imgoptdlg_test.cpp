/*
 * Drives the dialog through the test hook that answers the next modal dialog: the first test
 * checks the read-outs set before showing and how they follow typed resolutions, the second that
 * OK refuses a field holding no number. Message boxes are answered automatically and drained after
 * each test.
 */
#include "imagesrc/wispen/internal/imgoptdlg.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/ui/testing/uitest.h"

namespace {

std::string TextOf(CDialog& d, int id)
{
    CString text;
    d.GetDlgItemText(id, text);
    return std::string(static_cast<const char*>(text));
}

void Type(CDialog& d, int id, const char* text)
{
    d.GetDlgItem(id)->SetWindowText(text);
}

class ImgOptDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override { ui_test::SetUnansweredBoxesReturn(true); }
    void TearDown() override { ui_test::TakeMessageBoxes(); }
};

TEST_F(ImgOptDlgTest, ShowsTheImageAndFollowsTheTypedResolutions)
{
    CImgOptDlg dlg;
    dlg.SetImage(1000, 500, 4);
    bool ran = false;
    ui_test::AnswerNextDialog([&ran](CDialog& d) {
        ran = true;
        CString caption;
        d.GetWindowText(caption);
        EXPECT_STREQ(caption, "Image Properties");
        EXPECT_TRUE(d.GetExStyle() & WS_EX_TOPMOST);
        // 1000 px at 720 dpi is 1000 / 720 × 25.4 ≈ 35.28 mm; 500 px ≈ 17.64 mm.
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_WIDTH), "35.3mm");
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_HEIGHT), "17.6mm");
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_COLORS), "4");
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_XDPI), "720");
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_YDPI), "720");

        // Setting the text fires the change handler; 1000 px at 360 dpi ≈ 70.56 mm.
        Type(d, IDC_IMGOPT_XDPI, "360");
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_WIDTH), "70.6mm"); // at once
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_HEIGHT), "17.6mm");
        Type(d, IDC_IMGOPT_YDPI, "1440");
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_HEIGHT), "8.8mm");
        // A cleared or half-typed field shows no read-out and keeps the last number.
        Type(d, IDC_IMGOPT_YDPI, "");
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_HEIGHT), "");
        Type(d, IDC_IMGOPT_XDPI, "36x");
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_WIDTH), "");
        // 0 is a number, so the member takes it, but the read-out stays empty for a resolution not
        // above zero.
        Type(d, IDC_IMGOPT_XDPI, "0");
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_WIDTH), "");
        Type(d, IDC_IMGOPT_XDPI, "300");
        EXPECT_EQ(TextOf(d, IDC_IMGOPT_WIDTH), "84.7mm");
        // The close box: the values typed last still count.
        d.SendMessage(WM_CLOSE);
    });
    RunImgOptDlg(dlg);
    ASSERT_TRUE(ran);
    // The handlers stored 300 as it was typed; the cleared Y field left 1440 in place.
    EXPECT_EQ(dlg.m_nXDpi, 300);
    EXPECT_EQ(dlg.m_nYDpi, 1440);
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty()) << "typing asks nothing";
}

TEST_F(ImgOptDlgTest, OkChecksTheFields)
{
    CImgOptDlg dlg;
    dlg.SetImage(100, 100, 1);
    ui_test::AnswerNextDialog([](CDialog& d) {
        Type(d, IDC_IMGOPT_YDPI, "abc");
        d.SendMessage(WM_COMMAND, IDOK);
        // The failed data exchange shows one message box and keeps the dialog running.
        EXPECT_TRUE(d.ContinueModal()) << "OK with a field that holds no number keeps the dialog open";
        EXPECT_EQ(ui_test::TakeMessageBoxes().size(), 1u);
        Type(d, IDC_IMGOPT_YDPI, "180");
        d.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(RunImgOptDlg(dlg), IDOK);
    // X was never typed, so it keeps its 720 default.
    EXPECT_EQ(dlg.m_nXDpi, 720);
    EXPECT_EQ(dlg.m_nYDpi, 180);
}

} // namespace
