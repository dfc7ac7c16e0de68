/*
 * Tests the dialog layer against a resource pack loaded from a file, mostly through a settings
 * dialog built from template 300. The ui_test hooks answer the next dialog from a callback, the
 * next message box or common dialog from a given value, and record every message box shown for
 * TakeMessageBoxes. The fixture adds the pack as module "dialog_test" before each test and removes
 * it after; tests that add a "lang" module get their strings in place of the framework's. Modal
 * tests run their checks inside the AnswerNextDialog callback while the dialog's loop runs, then
 * end it by EndDialog or by an OK click, which runs the data exchange.
 */
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QMimeDatabase>

#include <memory>
#include <string>

#include "platform/kernel/log.h"
#include "platform/ui/controls.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

// A settings dialog with a control of every kind the templates use.
// The pack of these tests, a worked example of the format: resources/ui/settings_test.rc.txt.
const std::string kPackFile = std::string(VELKOR_UI_RESOURCES) + "/settings_test.rc.txt";

class CSettingsDlg : public CDialog
{
  public:
    // Template 300 comes from the pack the fixture loads, so the dialog can only be built after
    // SetUp has added that module.
    CSettingsDlg() : CDialog(300) {}
    int m_count = 3;
    float m_width = 12.5f;
    CString m_name = "作业 A";
    int m_clean = 1;
    // A radio index within the group that starts at 1005: 2 checks the third button, 1007, as
    // DataGoesToTheControlsAndBack expects.
    int m_direction = 2;
    // A combo box index: 1 selects the second entry that OnInitDialog adds, "中 Medium".
    int m_speed = 1;
    int initCalls = 0;
    // The entries are added before the base call because the base call fills the controls (a
    // modeless child shows "3" in 1001 right after it is created); with an empty list, index 1
    // would have nothing to select.
    BOOL OnInitDialog() override
    {
        ++initCalls;
        auto* speed = static_cast<CComboBox*>(GetDlgItem(1008));
        speed->AddString("低 Low");
        speed->AddString("中 Medium");
        speed->AddString("高 High");
        return CDialog::OnInitDialog();
    }
    // Each DDV check follows the DDX it checks, so it sees the value just read; after the first
    // failure, the calls that follow do nothing.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, 1001, m_count);
        DDV_MinMaxInt(dx, m_count, 0, 100);
        DDX_Text(dx, 1002, m_width);
        DDV_MinMaxFloat(dx, m_width, 0.0f, 3200.0f);
        DDX_Text(dx, 1003, m_name);
        DDV_MaxChars(dx, m_name, 8);
        DDX_Check(dx, 1004, m_clean);
        DDX_Radio(dx, 1005, m_direction);
        DDX_CBIndex(dx, 1008, m_speed);
        DDV_MinMaxInt(dx, m_speed, 0, 2);
    }
};

class Dialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        // Lets a box that no test answered return its default button at once, instead of waiting
        // for a user.
        ui_test::SetUnansweredBoxesReturn(true);
        // Drops boxes recorded by earlier tests so that each test's counts start at zero.
        ui_test::TakeMessageBoxes();
        auto pack = std::make_shared<CResourcePack>();
        std::string err;
        ASSERT_TRUE(pack->LoadFile(kPackFile, &err)) << err;
        CResourceChain::Get().AddModule("dialog_test", pack);
    }
    void TearDown() override
    {
        CResourceChain::Get().RemoveModule("dialog_test");
        // Runs the events still pending from destroyed windows before the next test starts.
        ui_test::ProcessEvents();
    }
};

CString Text(CWnd& d, int id)
{
    CString s;
    d.GetDlgItemText(id, s);
    return s;
}

void ClickOk(CDialog& d)
{
    // Sends the click as the OK button's notification, so it goes through the dialog's command
    // handling, which reads and checks the controls before it closes.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

TEST_F(Dialogs, TemplateControlsAreReachableByIdAsTheirClasses)
{
    CSettingsDlg dlg;
    bool checked = false;
    // Runs inside DoModal once the dialog is built; the flag proves that it ran.
    ui_test::AnswerNextDialog([&](CDialog& d) {
        checked = true;
        struct Want
        {
            int id;
            const char* cls;
            const char* object;
        };
        const Want want[] = {{1001, "Edit", "CEdit"},
                             {1004, "Button", "CButton"},
                             {1005, "Button", "CButton"},
                             {1008, "ComboBox", "CComboBox"},
                             {1009, "ListBox", "CListBox"},
                             {1010, "SysListView32", "CListCtrl"},
                             {1011, "SysTreeView32", "CTreeCtrl"},
                             {1012, "msctls_progress32", "CProgressCtrl"},
                             {1013, "SysTabControl32", "CTabCtrl"},
                             {1014, "msctls_trackbar32", "CSliderCtrl"},
                             {1015, "ScrollBar", "CScrollBar"},
                             {1016, "SysDateTimePick32", "CDateTimeCtrl"},
                             {1017, "msctls_updown32", "CSpinButtonCtrl"},
                             {1, "Button", "CButton"}};
        for (const Want& w : want) {
            CWnd* c = d.GetDlgItem(w.id);
            ASSERT_NE(c, nullptr) << w.id;
            // The window class name and the runtime class name are checked apart: the first names
            // the kind of control, the second the C++ object that GetDlgItem returns.
            EXPECT_EQ(c->GetClassNameText(), w.cls) << w.id;
            EXPECT_STREQ(c->GetRuntimeClassName(), w.object) << w.id;
        }
        // The statics keep IDC_STATIC, and controls sit where their dialog units put them.
        int statics = 0;
        for (HWND h : d.GetChildren())
            if (CWnd::FromHandle(h)->GetDlgCtrlID() == int(IDC_STATIC)) ++statics;
        // The template gives exactly two labels with IDC_STATIC, and the lookup by id still finds
        // both.
        EXPECT_EQ(statics, 2);
        CRect a, b;
        d.GetDlgItem(1001)->GetWindowRect(&a);
        d.GetDlgItem(1002)->GetWindowRect(&b);
        EXPECT_EQ(a.left, b.left);
        // 1001 and 1002 share their left edge in dialog units and 1002 sits below 1001, so the
        // pixel rectangles must keep that order after mapping.
        EXPECT_GT(b.top, a.bottom);
        // Controls work through their classes.
        auto* list = static_cast<CListCtrl*>(d.GetDlgItem(1010));
        EXPECT_EQ(list->InsertColumn(0, "名称", LVCFMT_LEFT, 50), 0);
        EXPECT_EQ(list->InsertColumn(1, "Size", LVCFMT_RIGHT, 40), 1);
        EXPECT_EQ(list->InsertItem(0, "a.prn"), 0);
        EXPECT_TRUE(list->SetItemText(0, 1, "12 MB"));
        EXPECT_EQ(list->GetItemText(0, 1), "12 MB");
        auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(1011));
        HTREEITEM root = tree->InsertItem("根");
        HTREEITEM leaf = tree->InsertItem("leaf", root);
        EXPECT_EQ(tree->GetParentItem(leaf), root);
        EXPECT_EQ(tree->GetChildItem(root), leaf);
        auto* progress = static_cast<CProgressCtrl*>(d.GetDlgItem(1012));
        progress->SetRange32(0, 10);
        // 20 lies above the range 0..10 that was just set, so the position is clamped to 10.
        progress->SetPos(20);
        EXPECT_EQ(progress->GetPos(), 10);
        auto* tab = static_cast<CTabCtrl*>(d.GetDlgItem(1013));
        tab->InsertItem(0, "一");
        tab->InsertItem(1, "二");
        tab->SetCurSel(1);
        EXPECT_EQ(tab->GetCurSel(), 1);
        auto* slider = static_cast<CSliderCtrl*>(d.GetDlgItem(1014));
        slider->SetRange(-40, 40);
        slider->SetPos(-12);
        EXPECT_EQ(slider->GetPos(), -12);
        auto* lb = static_cast<CListBox*>(d.GetDlgItem(1009));
        lb->AddString("x");
        lb->AddString("y");
        lb->SetCurSel(1);
        EXPECT_EQ(lb->GetCurSel(), 1);
        // Ends with IDCANCEL so that no data exchange runs; DoModal returns that value.
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(checked);
    // OnInitDialog runs once for each DoModal.
    EXPECT_EQ(dlg.initCalls, 1);
}

TEST_F(Dialogs, DataGoesToTheControlsAndBack)
{
    CSettingsDlg dlg;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        EXPECT_EQ(Text(d, 1001), "3");
        EXPECT_EQ(Text(d, 1002), "12.5");
        EXPECT_EQ(Text(d, 1003), "作业 A");
        EXPECT_EQ(d.IsDlgButtonChecked(1004), BST_CHECKED);
        EXPECT_EQ(d.GetCheckedRadioButton(1005, 1007), 1007);
        EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(1008))->GetCurSel(), 1);
        EXPECT_EQ(Text(d, 1008), "中 Medium");

        // The spaces around 42 are accepted: the integer still parses as 42.
        d.SetDlgItemText(1001, " 42 ");
        d.SetDlgItemText(1002, "0.7");
        d.SetDlgItemText(1003, "作业 B");
        d.CheckDlgButton(1004, BST_UNCHECKED);
        // Checking 1005, the first button of the group, reads back as index 0.
        d.CheckRadioButton(1005, 1007, 1005);
        static_cast<CComboBox*>(d.GetDlgItem(1008))->SetCurSel(2);
        // The OK click saves every control into the members; no message box may come up.
        ClickOk(d);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_count, 42);
    EXPECT_FLOAT_EQ(dlg.m_width, 0.7f);
    EXPECT_EQ(dlg.m_name, "作业 B");
    EXPECT_EQ(dlg.m_clean, 0);
    EXPECT_EQ(dlg.m_direction, 0);
    EXPECT_EQ(dlg.m_speed, 2);
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
}

TEST_F(Dialogs, BadInputShowsTheFrameworkMessageAndKeepsTheDialogOpen)
{
    struct Case
    {
        const char* name;
        int id;
        const char* input;
        const char* message;
    };
    // Each named by the label beside its control, without its colon; 1003 and the list have none.
    const Case cases[] = {
        {"range", 1001, "250", "次数 Count: Please enter an integer between 0 and 100."},
        {"not a number", 1001, "12abc", "次数 Count: Please enter an integer."},
        {"real", 1002, "1,5", "宽度 Width(mm): Please enter a number."},
        {"real range", 1002, "3200.5", "宽度 Width(mm): Please enter a number between 0 and 3200."},
        {"too long", 1003, "一二三四五六七八九", "Please enter no more than 8 characters."},
        {"nothing chosen in a list", 1008, nullptr, "Please choose an entry of the list."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsDlg dlg;
        bool stillOpen = false;
        CWnd* focus = nullptr;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            auto* list = static_cast<CComboBox*>(d.GetDlgItem(1008));
            // Either puts the bad text into the case's control or clears the list's choice.
            if (c.input)
                d.SetDlgItemText(c.id, c.input);
            else
                list->SetCurSel(-1);
            // Answers the one box the failed check will show.
            ui_test::AnswerNextMessageBox(IDOK);
            ClickOk(d);
            // A failed exchange must leave the modal loop running.
            stillOpen = d.ContinueModal() != FALSE;
            focus = CWnd::GetFocus();
            if (c.input)
                d.SetDlgItemText(c.id, c.id == 1003 ? "ok" : "5");
            else
                list->SetCurSel(0);
            ClickOk(d);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(stillOpen);
        (void)focus;
        auto boxes = ui_test::TakeMessageBoxes();
        // The first click shows exactly one box and the second shows none.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].result, IDOK);
        // The framework's validation messages use the exclamation icon.
        EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    }
}

TEST_F(Dialogs, RangeMessageAndItsFieldComeFromTheResourceChainWhenGiven)
{
    auto lang = std::make_shared<CResourcePack>();
    // Added after "dialog_test", so these strings replace the framework's own for the range
    // message and the field message.
    lang->AddString(AFX_IDP_PARSE_INT_RANGE, "请输入 %1 到 %2 之间的整数。");
    lang->AddString(AFX_IDP_FIELD_MESSAGE, "“%1”：%2");
    CResourceChain::Get().AddModule("lang", lang);
    CSettingsDlg dlg;
    ui_test::AnswerNextDialog([&](CDialog& d) {
        d.SetDlgItemText(1001, "-1");
        ClickOk(d); // unanswered: the box returns its default button at once in tests
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    auto boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Worked through: the range string gets %1 = 0 and %2 = 100; the field string then gets %1 =
    // "次数 Count" (the label without its colon) and %2 = that message.
    EXPECT_EQ(boxes[0].text, "“次数 Count”：请输入 0 到 100 之间的整数。");
    CResourceChain::Get().RemoveModule("lang");
}

// The file dialog is the toolkit's: its labels and buttons speak the language the resource chain names, where the
// toolkit has a translation for it (the Chinese one is installed with the program's packages), and a language
// without one is said on the log; its dates and its files' kinds ("folder") are of that language too.
TEST_F(Dialogs, TheFileDialogSpeaksTheChainsLanguage)
{
    struct Case
    {
        const char* locale;
        const char* logged;
    } cases[] = {{"zh_CN", "the toolkit's dialogs speak zh_CN"},
                 {"xx_XX", "the toolkit has no translation for xx_XX: its dialogs stay in English"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        auto lang = std::make_shared<CResourcePack>();
        lang->AddString(AFX_IDS_TOOLKIT_LANGUAGE, c.locale);
        CResourceChain::Get().AddModule("lang", lang);
        CLogCapture log;
        CFileDialog open(TRUE, "pcm");
        // With no answer given in a test, the file dialog is cancelled at once; the language is
        // still applied.
        EXPECT_EQ(open.DoModal(), IDCANCEL); // unanswered in a test: cancelled
        EXPECT_TRUE(log.Contains("ui", c.logged));
        if (std::string(c.locale) == "zh_CN") {
            // The language also sets the default locale, so month names and the kinds of files
            // come out in Chinese.
            EXPECT_EQ(QLocale().monthName(12).toStdString(), "十二月");
            EXPECT_EQ(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment().toStdString(),
                      "文件夹");
        }
        CResourceChain::Get().RemoveModule("lang");
    }
}

TEST_F(Dialogs, MessageBoxesByStringIdAreAnswerable)
{
    ui_test::AnswerNextMessageBox(IDNO);
    // String 5001 comes from the test pack; this box is answered with No.
    EXPECT_EQ(AfxMessageBox(5001, MB_YESNO | MB_ICONQUESTION), IDNO);
    // Not answered: MB_DEFBUTTON2 makes No the default, and that is what comes back.
    EXPECT_EQ(AfxMessageBox(5001, MB_YESNO | MB_DEFBUTTON2), IDNO); // unanswered: the default button
    // Not answered and no default given: the first button, OK.
    EXPECT_EQ(AfxMessageBox(5001, MB_OKCANCEL), IDOK);
    auto boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "确定要删除吗?");
    // The type is recorded just as it was passed.
    EXPECT_EQ(boxes[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
}

// A saved file gets the dialog's extension once, however the caller wrote it, when the name typed has none of its
// own; an open dialog's answer and a pattern that names no one extension leave the name as chosen.
TEST_F(Dialogs, ASavedNameGetsTheDialogsExtensionOnce)
{
    const struct
    {
        const char* ext;
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"*.cbk", "/tmp/a/walk1", "/tmp/a/walk1.cbk"},
        {"cbk", "/tmp/a/walk1", "/tmp/a/walk1.cbk"},
        {".pcm", "/tmp/a/set", "/tmp/a/set.pcm"},
        {"*.cbk", "/tmp/a/walk1.cbk", "/tmp/a/walk1.cbk"},
        {"*.txt", "/tmp/a/reg1.TXT", "/tmp/a/reg1.TXT"},
        {"*.txt", "/tmp/a/reg1.log", "/tmp/a/reg1.log"},
        {"*.cbk", "/tmp/a.b/walk1", "/tmp/a.b/walk1.cbk"},
        {"*.cbk", "/tmp/a/walk1.", "/tmp/a/walk1.cbk"},
        {"*.txt", "/tmp/a/.txt", "/tmp/a/.txt.txt"},
        {"*.pr*", "/tmp/a/job", "/tmp/a/job"},
        {"*.*", "/tmp/a/job", "/tmp/a/job"},
        {"", "/tmp/a/job", "/tmp/a/job"},
    };
    for (const auto& c : cases) {
        ui_test::AnswerNextFileDialog({c.chosen});
        CFileDialog save(FALSE, c.ext);
        ASSERT_EQ(save.DoModal(), IDOK);
        EXPECT_EQ(std::string(save.GetPathName()), c.saved) << c.ext << " " << c.chosen;
    }
    ui_test::AnswerNextFileDialog({"/tmp/a/walk1"});
    // An open dialog never adds the extension, even one given as a pattern.
    CFileDialog open(TRUE, "*.cbk");
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(std::string(open.GetPathName()), "/tmp/a/walk1") << "an opened file is the one chosen";
}

TEST_F(Dialogs, CommonDialogsAreAnswerable)
{
    ui_test::AnswerNextFileDialog({"/tmp/a/job.pcm"});
    CFileDialog open(TRUE, "pcm", nullptr, OFN_FILEMUSTEXIST, "配置 (*.pcm)|*.pcm|All (*.*)|*.*||");
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.GetPathName(), "/tmp/a/job.pcm");
    EXPECT_EQ(open.GetFileName(), "job.pcm");
    // The extension comes back without its dot; the title is the file name without the extension.
    EXPECT_EQ(open.GetFileExt(), "pcm");
    EXPECT_EQ(open.GetFileTitle(), "job");
    EXPECT_EQ(open.GetFolderPath(), "/tmp/a");
    CFileDialog cancelled(FALSE);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL); // unanswered in a test: cancelled

    ui_test::AnswerNextColorDialog(true, RGB(1, 2, 3));
    // The initial colour 9,9,9 is replaced by the answer, and GetColor gives the answer.
    CColorDialog colour(RGB(9, 9, 9));
    EXPECT_EQ(colour.DoModal(), IDOK);
    EXPECT_EQ(colour.GetColor(), RGB(1, 2, 3));

    LOGFONT lf{};
    lf.lfHeight = -20;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
    ui_test::AnswerNextFontDialog(true, lf);
    CFontDialog font;
    EXPECT_EQ(font.DoModal(), IDOK);
    EXPECT_EQ(font.GetFaceName(), "Arial");
}

TEST_F(Dialogs, ModelessChildDialogLivesInItsParent)
{
    CResourcePack* pack = CResourceChain::Get().Module("dialog_test").get();
    CDialogTemplate page = *pack->FindDialog(300);
    // The copy gets WS_CHILD, so CreateIndirect builds a child of the host rather than a top-level
    // window.
    page.style = WS_CHILD | WS_VISIBLE;
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "Host", "", WS_POPUP, CRect(0, 0, 600, 500), nullptr, 0));
    CSettingsDlg child;
    ASSERT_TRUE(child.CreateIndirect(page, &host));
    EXPECT_EQ(child.GetParent(), &host);
    EXPECT_EQ(Text(child, 1001), "3"); // OnInitDialog ran the exchange
    EXPECT_TRUE(child.UpdateData(TRUE));
    child.SetDlgItemText(1001, "x");
    ui_test::AnswerNextMessageBox(IDOK);
    // "x" fails the integer parse, so UpdateData returns FALSE after its one box.
    EXPECT_FALSE(child.UpdateData(TRUE));
    EXPECT_EQ(ui_test::TakeMessageBoxes().size(), 1u);
    host.DestroyWindow();
    // Destroying the host destroys the child too, which clears its handle.
    EXPECT_EQ(child.m_hWnd, nullptr);
}

TEST_F(Dialogs, ScreenshotOfARenderedDialog)
{
    // Renders the settings dialog with its Chinese texts into a picture for people to look at
    // (ui_dialog_screenshot.png in the test's working folder, the build tree).
    CResourcePack* pack = CResourceChain::Get().Module("dialog_test").get();
    CDialogTemplate t = *pack->FindDialog(300);
    // The pack's template is not visible, so the copy gets WS_VISIBLE for the picture to show it.
    t.style |= WS_VISIBLE;
    CSettingsDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t, nullptr));
    static_cast<CProgressCtrl*>(dlg.GetDlgItem(1012))->SetPos(60);
    // Lets the dialog paint before the window is grabbed.
    ui_test::ProcessEvents();
    CBitmap shot;
    shot.Attach(ui_test::GrabWindow(dlg.m_hWnd));
    ASSERT_TRUE(shot.IsValid());
    EXPECT_TRUE(SaveBitmapPng(shot, "ui_dialog_screenshot.png"));
    // The first static ("次数 Count:") has dark text pixels inside its rectangle.
    CRect r;
    dlg.GetDlgItem(1001)->GetWindowRect(&r);
    CRect d;
    dlg.GetWindowRect(&d);
    int dark = 0;
    // The area scanned is the label's place: left of edit 1001, from the top down to 10 pixels
    // below the edit's top, with a 2-pixel margin, as offsets from the dialog's window rectangle.
    for (int y = 0; y < r.top - d.top + 10; ++y)
        for (int x = 2; x < r.left - d.left - 2; ++x) {
            COLORREF c = shot.GetPixel(x, y);
            // A pixel counts as dark when each channel is below 90, and more than 20 of them mean
            // text was drawn.
            if (GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90) ++dark;
        }
    EXPECT_GT(dark, 20);
    dlg.DestroyWindow();
}

} // namespace
