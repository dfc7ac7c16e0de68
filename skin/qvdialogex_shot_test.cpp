// The sample frame's files and two pictures of framed dialogs for people to look at, written to the test's working
// folder: skin_dialog_screenshot.png (an ordinary framed dialog) and skin_mainwin_screenshot.png (the main-window
// layout).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "skin/art/frame_art.h"
#include "skin/qvdialogex.h"
#include "skin/testing/frame_fixture.h"

// Named: the CI build compiles a program's test files as one, and its other files use the same short names.
namespace dialog_shot_cases {

using namespace skin_test;

// The test-data folder from the build; DataFile and the byte comparison in
// GeneratorWritesTheCommittedFiles both join file names onto it with "/".
const std::string kData = SKARN_TESTDATA;

std::string DataFile(const char* name)
{
    return kData + "/" + name;
}

// Reads the whole file as raw bytes; a file that does not open gives an empty vector, so the
// comparison with the drawn bytes fails instead of the test crashing.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The committed sample frame is what the generator draws, byte for byte.
TEST(FrameArt, GeneratorWritesTheCommittedFiles)
{
    // For each listed picture: draw it in memory, compare it byte for byte with the committed
    // file, then load the committed file as a bitmap and check its size against the listed cx and
    // cy.
    for (const skarn_art::FramePicture& p : skarn_art::FramePictures()) {
        std::vector<uint8_t> drawn = skarn_art::DrawFramePicture(p.file);
        // An empty drawing stops the test here, naming the file, before the byte comparison can
        // report a misleading mismatch.
        ASSERT_FALSE(drawn.empty()) << p.file;
        EXPECT_EQ(ReadFile(kData + "/" + p.file), drawn)
            << p.file << " differs from what skarn_art draws: run skarn_art --frame skin/testdata from the tree root";
        CBitmap b;
        ASSERT_TRUE(b.LoadFile(DataFile(p.file.c_str()).c_str()));
        EXPECT_EQ(b.GetBitmapDimension(), CSize(p.cx, p.cy)) << p.file;
    }
}

// Adds the sample frame setup on top of SkinTest's fixtures, for the two picture tests.
class FrameShot : public SkinTest
{
  protected:
    // The sample frame through the file setters.
    void SampleFrame(CQVDialogEx& dlg)
    {
        dlg.SetTopLeftImage(CString(DataFile("frame_tl.bmp").c_str()));
        dlg.SetTopMidImage(CString(DataFile("frame_tm.bmp").c_str()));
        dlg.SetTopRightImage(CString(DataFile("frame_tr.bmp").c_str()));
        dlg.SetCenterLeftImage(CString(DataFile("frame_cl.bmp").c_str()));
        // This load must succeed, so that the failing call after it has an image to keep.
        EXPECT_TRUE(dlg.SetCenterMidImage(CString(DataFile("frame_cm.bmp").c_str())));
        // A file that does not load keeps the image set before, and says so.
        EXPECT_FALSE(dlg.SetCenterMidImage(CString(DataFile("no_such_picture.bmp").c_str())));
        dlg.SetCenterRightImage(CString(DataFile("frame_cr.bmp").c_str()));
        dlg.SetBottomLeftImage(CString(DataFile("frame_bl.bmp").c_str()));
        dlg.SetBottomMidImage(CString(DataFile("frame_bm.bmp").c_str()));
        dlg.SetBottomRightImage(CString(DataFile("frame_br.bmp").c_str()));
        // The background is set through a bitmap resource id: the file is registered under 7100,
        // and SetBkImage then takes that id.
        AddBitmap(7100, LoadBitmapFile(DataFile("frame_back.bmp").c_str()));
        dlg.SetBkImage(7100);
    }
};

// Every control gets WS_CHILD | WS_VISIBLE on top of the given style; position and size go into
// the template as given.
CDlgItemTemplate Ctl(UINT id, const char* cls, DWORD style, int x, int y, int cx, int cy, const char* text,
                     DWORD exStyle = 0)
{
    return CDlgItemTemplate{id, cls, WS_CHILD | WS_VISIBLE | style, exStyle, x, y, cx, cy, text};
}

TEST_F(FrameShot, FramedDialogPicture)
{
    HICON icon = LoadIconFile(DataFile("frame_icon.bmp").c_str());
    ASSERT_TRUE(icon);
    CQVDialogEx dlg;
    SampleFrame(dlg);
    dlg.EnableSizeBtn(TRUE);
    dlg.EnableMinBtn(TRUE);
    dlg.SetTitlePostion(1);
    dlg.SetIconText(icon, "打印参数 Print settings", RGB(255, 255, 255));
    // This is set before CreateIndirect so that initialisation rewrites "mm" in the label and
    // group-box texts; the check after the picture expects control 1303 to read "(inch)".
    dlg.SetUiUnitTxt("inch");
    const std::vector<CDlgItemTemplate> items = {
        Ctl(0xFFFF, "Static", 0, 12, 26, 70, 10, "宽度 Width (mm)"),
        Ctl(1301, "Edit", ES_AUTOHSCROLL, 86, 24, 60, 13, "", WS_EX_CLIENTEDGE),
        Ctl(0xFFFF, "Static", 0, 12, 44, 70, 10, "速度 Speed (mm/s)"),
        Ctl(1302, "ComboBox", CBS_DROPDOWNLIST, 86, 42, 60, 60, ""),
        Ctl(1303, "Button", BS_GROUPBOX, 156, 20, 112, 60, "边距 Margins (mm)"),
        Ctl(1304, "Button", BS_AUTOCHECKBOX, 164, 34, 96, 12, "双向 Two ways"),
        Ctl(1305, "Button", BS_AUTORADIOBUTTON | WS_GROUP, 164, 48, 96, 12, "高质量 Fine"),
        Ctl(1306, "Button", BS_AUTORADIOBUTTON, 164, 62, 96, 12, "快速 Fast"),
        Ctl(1307, "Button", BS_DEFPUSHBUTTON, 150, 100, 54, 16, "确定 OK"),
        Ctl(1308, "Button", BS_PUSHBUTTON, 212, 100, 54, 16, "取消 Cancel"),
    };
    // With a null parent, the dialog is a top-level window.
    ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0, items), nullptr));
    // The controls are filled after creation, so the saved picture shows a completed form.
    dlg.SetDlgItemText(1301, "12.50");
    auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(1302));
    combo->AddString("300 dpi");
    combo->SetCurSel(0);
    dlg.CheckDlgButton(1304, 1);
    dlg.CheckDlgButton(1305, 1);
    // The 480-pixel width fixes the region probes below: x 479 is the last column of the top row,
    // and 240 is its middle.
    dlg.MoveWindow(120, 80, 480, 300, TRUE);
    auto pic = Grab(dlg.m_hWnd);
    ASSERT_TRUE(SaveBitmapPng(pic->GetSafeHandle(), "skin_dialog_screenshot.png"));

    CString t;
    dlg.GetDlgItemText(1303, t);
    EXPECT_EQ(t, "边距 Margins (inch)");
    // The rounded top corners are cut out of the window; the title band runs between them.
    CRgn rgn;
    // GetWindowRgn copies into an existing region, so an empty one is made first.
    rgn.CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(dlg.GetWindowRgn(rgn), RGN_ERROR);
    EXPECT_FALSE(rgn.PtInRegion(0, 0));
    EXPECT_FALSE(rgn.PtInRegion(479, 0));
    EXPECT_TRUE(rgn.PtInRegion(240, 0));
    dlg.DestroyWindow();
    DestroyIcon(icon);
}

TEST_F(FrameShot, MainWindowPicture)
{
    HICON icon = LoadIconFile(DataFile("frame_icon.bmp").c_str());
    ASSERT_TRUE(icon);
    CQVDialogEx dlg;
    dlg.EnableMinBtn(TRUE);
    dlg.EnableSizeBtn(TRUE);
    dlg.SetMinWindowSize(240, 560);
    // This selects the main-window layout, whose right column holds the error and ink message
    // boxes.
    dlg.SetCustomDialog();
    dlg.SetIconText(icon, "喷绘控制 Print control", RGB(255, 255, 255));
    dlg.SetTitleFont("Arial", 16, FW_BOLD);
    // SampleFrame runs first because each later setter replaces the image at its position; the
    // three lines after it override the right, bottom-right and bottom-left parts.
    SampleFrame(dlg);
    dlg.SetCenterRightImage(CString(DataFile("frame_panel.bmp").c_str()));
    dlg.SetBottomRightImage(CString(DataFile("frame_back.bmp").c_str()));
    dlg.SetBottomLeftImage(CString(DataFile("frame_foot.bmp").c_str()));
    const std::vector<CDlgItemTemplate> items = {
        Ctl(1401, "SysTabControl32", 0, 6, 22, 300, 14, ""),
    };
    ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0, items), nullptr));
    auto* tab = static_cast<CTabCtrl*>(dlg.GetDlgItem(1401));
    for (const char* s : {"预览 Preview", "任务 Tasks", "维护 Maintenance"})
        tab->InsertItem(tab->GetItemCount(), s);
    tab->SetCurSel(0);
    dlg.MoveWindow(40, 40, 800, 600, TRUE);
    auto pic = Grab(dlg.m_hWnd);
    ASSERT_TRUE(SaveBitmapPng(pic->GetSafeHandle(), "skin_mainwin_screenshot.png"));

    // The two white message boxes where the work-area functions say they are.
    CRect err, ink;
    dlg.GetWorkAreaErrMsg(&err);
    dlg.GetWorkAreaInkMsg(&ink);
    // The rectangle is entirely white when the count of white pixels inside it equals its width
    // times its height.
    EXPECT_EQ(CountOf(*pic, RGB(255, 255, 255), err), err.Width() * err.Height());
    EXPECT_EQ(CountOf(*pic, RGB(255, 255, 255), dlg.GetInkMsgRect()),
              dlg.GetInkMsgRect().Width() * dlg.GetInkMsgRect().Height());
    // The rectangle the frame paints must match the one the work-area function reports.
    EXPECT_EQ(dlg.GetErrMsgRect(), err);
    dlg.DestroyWindow();
    DestroyIcon(icon);
}

} // namespace dialog_shot_cases
