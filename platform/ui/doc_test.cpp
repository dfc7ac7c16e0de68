// Documents, the single-document template, the application's file commands, the frame with its menu bar, tool
// bar and status bar, accelerators, form views, dropped files, tab item data and the slider's end of drag.
#include "platform/ui/doc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/ui/bars.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace fs = std::filesystem;

namespace {

// The one id under which kPack's document string and menu and SetUp's accelerator table are
// registered; CSingleDocTemplate is given only this id.
constexpr UINT kDocRes = 500;
// These match the Edit menu of kPack. kCmdHandled is handled by CNoteDoc, kCmdUnhandled has no
// handler, and kCmdGrey has a handler but its update handler disables it.
constexpr UINT kCmdHandled = 32800, kCmdUnhandled = 32801, kCmdGrey = 32802;

// Resource text loaded by CResourcePack::LoadText in SetUp. The document string has seven
// newline-separated fields, and its empty second field is the docName the template reports as not
// found. Dialog 501 is CNoteView's form, and its controls 1001 to 1005 are looked up with
// GetDlgItem. Control 1005 has no WS_VISIBLE for the visibility check.
const char* const kPack = R"PACK(
STRING 500 "Note Pad\n\nNotes\nNote Files (*.nte)\n.nte\nNotes.Document\nNotes Document"
MENU 500
  POPUP "File(&F)"
    ITEM 57600 "New"
    ITEM 57601 "Open..."
    ITEM 57603 "Save"
    ITEM 57604 "Save As..."
    SEPARATOR
    ITEM 57616 "Recent File"
    SEPARATOR
    ITEM 57665 "Exit"
  END
  POPUP "Edit(&E)"
    ITEM 32800 "Handled"
    ITEM 32801 "Nobody"
    ITEM 32802 "Greyed by update"
  END
  POPUP "View(&V)"
    ITEM 59392 "Tool Bar"
    ITEM 59393 "Status Bar"
  END
END
DIALOG 501 0 0 300 200
  STYLE WS_CHILD
  FONT 9 "Arial"
  CONTROL 1001 Edit WS_CHILD|WS_VISIBLE|WS_BORDER 10 10 60 12 ""
  CONTROL 1002 Edit WS_CHILD|WS_VISIBLE|WS_BORDER 230 180 60 12 ""
  CONTROL 1003 SysTabControl32 WS_CHILD|WS_VISIBLE 10 40 150 80 ""
  CONTROL 1004 msctls_trackbar32 WS_CHILD|WS_VISIBLE 10 130 150 20 ""
  CONTROL 1005 ComboBox WS_CHILD|CBS_DROPDOWNLIST 10 160 60 40 ""
END
)PACK";

// A document that keeps one line of text in its file.
class CNoteDoc : public CDocument
{
  public:
    // The dynamic-creation pair lets the template build the document from RUNTIME_CLASS(CNoteDoc).
    DECLARE_DYNCREATE(CNoteDoc)
    std::string text;
    // Counts the kCmdHandled commands that reached the document; tests use it to see whether a
    // menu item, tool bar button or accelerator got through.
    int handled = 0;
    // Works on the file named by the archive's path directly with streams, not through the
    // archive. Storing writes the whole text and loading keeps one line. Returning FALSE for a
    // missing file is what makes OpenDocumentFile fail and leave the document as it was.
    BOOL Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            std::ofstream f(ar.GetFilePath());
            f << text;
            // The stream's state after writing decides success, so a path that cannot be created
            // reports failure.
            return bool(f);
        }
        std::ifstream f(ar.GetFilePath());
        if (!f) return FALSE;
        // Only the first line is kept; getline empties the string first, so an empty file gives an
        // empty text.
        std::getline(f, text);
        return TRUE;
    }
    // Empties the document before New or Open reuses it; the Ctrl+N check in
    // AcceleratorsTurnKeysIntoCommands expects an empty text afterwards.
    void DeleteContents() override { text.clear(); }
    void OnHandled() { ++handled; }
    // Disabling kCmdGrey keeps its menu item grey and makes choosing it fail, although the message
    // map also routes that command to OnHandled.
    void OnUpdateGrey(CCmdUI* ui) { ui->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CNoteDoc, CDocument)
BEGIN_MESSAGE_MAP(CNoteDoc, CDocument)
ON_COMMAND(kCmdHandled, OnHandled)
ON_COMMAND(kCmdGrey, OnHandled)
ON_UPDATE_COMMAND_UI(kCmdGrey, OnUpdateGrey)
END_MESSAGE_MAP()

class CNoteView : public CFormView
{
  public:
    // Lets the template create the form view from RUNTIME_CLASS(CNoteView); the constructor binds
    // it to dialog 501.
    DECLARE_DYNCREATE(CNoteView)
    CNoteView() : CFormView(501) {}
    // Counts OnInitialUpdate calls; opening a file from the command line must give exactly one.
    int initialUpdates = 0;
    // Codes of the WM_NOTIFY messages the form receives, in arrival order; the tab and slider
    // tests look for NM_RCLICK and NM_RELEASEDCAPTURE here.
    std::vector<UINT> notes;
    void OnInitialUpdate() override
    {
        ++initialUpdates;
        CFormView::OnInitialUpdate();
    }
    // Sees each message before the form's own handling, so notifications are recorded whether or
    // not the form maps them; the message is always passed on.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        // For WM_NOTIFY the lParam is the sender's NMHDR, and its code field names the
        // notification.
        if (message == WM_NOTIFY) notes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
        return CFormView::OnWndMsg(message, wParam, lParam, result);
    }
};
IMPLEMENT_DYNCREATE(CNoteView, CFormView)

class CNoteFrame : public CFrameWnd
{
  public:
    DECLARE_DYNCREATE(CNoteFrame)
    CToolBar bar;
    // Made after the tool bar in OnCreate; a bar docked at the bottom later lies above it because
    // of that order.
    CStatusBar status;
    // Builds the tool bar and the status bar when the frame window is created; returning -1 on
    // either failure makes frame creation fail.
    int OnCreate(LPCREATESTRUCT)
    {
        // Of five entries, the separator takes no picture, so the four commands use the strip's
        // four slots in order: open red, save green, kCmdHandled blue, kCmdUnhandled yellow.
        static const UINT buttons[] = {ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, kCmdHandled, kCmdUnhandled};
        // The leading ID_SEPARATOR becomes message pane 0, which shows Ready; panes 1 to 3 show
        // the lock keys.
        static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
        // The counts 5 and 4 passed below are the lengths of the two arrays.
        if (!bar.CreateEx(this, TBSTYLE_FLAT) || !bar.SetButtons(buttons, 5)) return -1;
        // Four pictures, each a solid colour on the strip's grey.
        CBitmap strip;
        // At 64 x 15 the strip holds four 16-pixel-wide pictures side by side.
        strip.CreateBitmap(64, 15);
        const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
        // Each picture gets a two-pixel grey border on its left and top, and the rest is its
        // colour. For example, pixel (18, 7) lies in slot 1 at x 2, y 7, so it is green.
        for (int i = 0; i < 4; ++i)
            for (int y = 0; y < 15; ++y)
                for (int x = 0; x < 16; ++x)
                    strip.SetPixel(i * 16 + x, y, (x < 2 || y < 2) ? RGB(192, 192, 192) : colours[i]);
        bar.SetBitmap(strip);
        if (!status.Create(this) || !status.SetIndicators(indicators, 4)) return -1;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CNoteFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CNoteFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

class CNoteApp : public CWinApp
{
  public:
    // The name given here becomes the profile's file name, NoteTest.ini, under the registry key's
    // folder.
    CNoteApp() : CWinApp("NoteTest") {}
};

class Documents : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        // Message boxes with no queued answer are made to return, and boxes already recorded are
        // discarded, so each test counts only its own.
        ui_test::SetUnansweredBoxesReturn(true);
        ui_test::TakeMessageBoxes();
        // Each process and test gets its own folder, built from the pid and the test name. The
        // folder is cleared, then created.
        dir = fs::temp_directory_path() / ("velkor_doc_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The profile (recent files, binary and integer values) is written under this folder, as
        // the recent-files test checks.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        auto pack = std::make_shared<CResourcePack>();
        std::string err;
        // The pack is parsed with the test folder as its base; err carries the parser's message if
        // loading fails.
        ASSERT_TRUE(pack->LoadText(kPack, dir.string(), &err)) << err;
        // Registered under a name so TearDown can remove it again.
        CResourceChain::Get().AddModule("doc_test", pack);
        // Ctrl+N gives File New and Ctrl+H gives kCmdHandled, under the template's id, so the
        // frame's table turns those keys into commands.
        AfxAddAcceleratorTable(
            kDocRes, {{FVIRTKEY | FCONTROL, 'N', WORD(ID_FILE_NEW)}, {FVIRTKEY | FCONTROL, 'H', WORD(kCmdHandled)}});
        app = std::make_unique<CNoteApp>();
        // The registry key gives the application a profile; LoadStdProfileSettings(4) then reads a
        // recent-file list four long.
        app->SetRegistryKey("Velkor Tests");
        app->LoadStdProfileSettings(4);
        // Ties kDocRes's document string and menu to the document, frame and view classes; no
        // frame exists until a New or Open goes through it.
        app->AddDocTemplate(new CSingleDocTemplate(kDocRes, RUNTIME_CLASS(CNoteDoc), RUNTIME_CLASS(CNoteFrame),
                                                   RUNTIME_CLASS(CNoteView)));
    }
    void TearDown() override
    {
        // The application is destroyed and its pending events are run before the resource module
        // is removed.
        app.reset();
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("doc_test");
        // Releases Ctrl in case a test stopped between pressing and releasing it, so the next test
        // does not start with it held.
        ui_test::SetKeyState(VK_CONTROL, false);
        fs::remove_all(dir);
    }
    // Writes text to a file in the test folder and returns its full path; the temporary stream is
    // closed before the path is returned.
    std::string Write(const std::string& name, const std::string& text)
    {
        std::string p = (dir / name).string();
        std::ofstream(p) << text;
        return p;
    }
    // Returns the first line only, the same part CNoteDoc::Serialize reads back; a missing file
    // gives an empty string.
    static std::string Read(const std::string& p)
    {
        std::ifstream f(p);
        std::string s;
        std::getline(f, s);
        return s;
    }
    // Doc and View call through Frame, so all three need a New or Open to have made the main frame
    // first.
    CNoteFrame* Frame() const { return static_cast<CNoteFrame*>(app->m_pMainWnd); }
    CNoteDoc* Doc() const { return static_cast<CNoteDoc*>(Frame()->GetActiveDocument()); }
    CNoteView* View() const { return static_cast<CNoteView*>(Frame()->GetActiveView()); }

    fs::path dir;
    std::unique_ptr<CNoteApp> app;
};

TEST_F(Documents, TemplateSplitsTheDocumentString)
{
    // No classes are needed just to read the document string.
    CSingleDocTemplate t(kDocRes, nullptr, nullptr, nullptr);
    struct Case
    {
        CDocTemplate::DocStringIndex index;
        const char* text;
        BOOL found;
    } cases[] = {{CDocTemplate::windowTitle, "Note Pad", TRUE},
                 {CDocTemplate::docName, "", FALSE},
                 {CDocTemplate::fileNewName, "Notes", TRUE},
                 {CDocTemplate::filterName, "Note Files (*.nte)", TRUE},
                 {CDocTemplate::filterExt, ".nte", TRUE},
                 {CDocTemplate::regFileTypeId, "Notes.Document", TRUE},
                 {CDocTemplate::regFileTypeName, "Notes Document", TRUE}};
    // Each field comes back with its found flag; the empty second field reports not found and
    // leaves an empty string.
    for (const Case& c : cases) {
        CString s;
        EXPECT_EQ(t.GetDocString(s, c.index), c.found) << c.text;
        EXPECT_STREQ(s, c.text);
    }
}

// The template's file type registered with the desktop in the user's data folder: a MIME type of its extension and
// an entry that opens such files with this program; a second registration leaves both files as they are.
TEST_F(Documents, FileTypeIsRegisteredWithTheDesktop)
{
    // Points the desktop data folder into the test folder so registration writes there; it is
    // unset at the end.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ASSERT_TRUE(app->RegisterShellFileTypes());
    // Both file names come from the regFileTypeId field, Notes.Document.
    const fs::path mime = dir / "data/mime/packages/Notes.Document.xml";
    const fs::path entry = dir / "data/applications/Notes.Document.desktop";
    std::ifstream m(mime), e(entry);
    const std::string mimeText{std::istreambuf_iterator<char>(m), {}}, entryText{std::istreambuf_iterator<char>(e), {}};
    // The checks below expect Notes.Document to give the type application/x-notes-document, with
    // the regFileTypeName as its comment and the filterExt as its glob.
    EXPECT_NE(mimeText.find("<mime-type type=\"application/x-notes-document\">"), std::string::npos) << mimeText;
    EXPECT_NE(mimeText.find("<comment>Notes Document</comment>"), std::string::npos) << mimeText;
    EXPECT_NE(mimeText.find("<glob pattern=\"*.nte\"/>"), std::string::npos) << mimeText;
    // The running test binary's own path, which the Exec line must carry quoted by
    // AfxDesktopExecArgument and followed by %f.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(entryText.find("\nExec=" + AfxDesktopExecArgument(exe) + " %f\n"), std::string::npos) << entryText;
    EXPECT_NE(entryText.find("\nMimeType=application/x-notes-document;\n"), std::string::npos) << entryText;
    EXPECT_NE(entryText.find("\nName=Note Pad\n"), std::string::npos) << entryText;

    // Returns the file's inode number, or 0 if the file is missing. An unchanged inode after the
    // second registration shows the file was not replaced.
    const auto inode = [](const fs::path& p) {
        struct stat st
        {
        };
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t mimeInode = inode(mime), entryInode = inode(entry);
    ASSERT_TRUE(app->RegisterShellFileTypes());
    EXPECT_EQ(inode(mime), mimeInode);
    EXPECT_EQ(inode(entry), entryInode);
    unsetenv("XDG_DATA_HOME");
}

// A path reaches the desktop's command line as one argument, whatever it holds.
TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscaped)
{
    // Each path is put in double quotes. A quote, $ or backtick gets two backslashes before it, a
    // backslash becomes four, and a percent sign becomes two.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/Velkor/bin/Hollin", R"("/opt/Velkor/bin/Hollin")"},
        {"/a b/Hollin", R"("/a b/Hollin")"},
        {"/a\"b/$x`y`/Hollin", R"("/a\\"b/\\$x\\`y\\`/Hollin")"},
        {"/back\\slash/Hollin", R"("/back\\\\slash/Hollin")"},
        {"/100%/Hollin", R"("/100%%/Hollin")"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(AfxDesktopExecArgument(path), expected) << path;
}

TEST_F(Documents, CommandLineFileOpensIntoTheFrameAndItsTitle)
{
    std::string p = Write("first.nte", "hello");
    CCommandLineInfo info;
    // FileOpen with a path is how a launch with a file argument arrives; ProcessShellCommand opens
    // the file through the template and so creates the frame.
    info.m_nShellCommand = CCommandLineInfo::FileOpen;
    info.m_strFileName = p;
    ASSERT_TRUE(app->ProcessShellCommand(info));
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(Doc()->text, "hello");
    EXPECT_EQ(View()->initialUpdates, 1);
    EXPECT_FALSE(Doc()->IsModified());
    // The stored path is normalised, so it is compared with lexically_normal.
    EXPECT_EQ(std::string(Doc()->GetPathName()), fs::path(p).lexically_normal().string());
    CString title;
    Frame()->GetWindowText(title);
    // The title is the file name, a dash, and the windowTitle field of the document string.
    EXPECT_STREQ(title, "first.nte - Note Pad");

    // A file that cannot be read leaves the document as it was.
    EXPECT_EQ(app->OpenDocumentFile((dir / "missing.nte").c_str()), nullptr);
    EXPECT_EQ(Doc()->text, "hello");
    EXPECT_EQ(std::string(Doc()->GetPathName()), fs::path(p).lexically_normal().string());

    // Without a first document the program has nothing to show: a failed command-line open fails.
    app.reset();
    // A fresh application, without profile settings and without any document opened yet.
    app = std::make_unique<CNoteApp>();
    app->AddDocTemplate(
        new CSingleDocTemplate(kDocRes, RUNTIME_CLASS(CNoteDoc), RUNTIME_CLASS(CNoteFrame), RUNTIME_CLASS(CNoteView)));
    info.m_strFileName = (dir / "missing.nte").string();
    // With nothing opened before, the failed open leaves no frame, so m_pMainWnd stays null.
    EXPECT_FALSE(app->ProcessShellCommand(info));
    EXPECT_EQ(app->m_pMainWnd, nullptr);
}

TEST_F(Documents, QuestionBeforeChangesAreThrownAway)
{
    std::string p = Write("a.nte", "old");
    ASSERT_NE(app->OpenDocumentFile(p.c_str()), nullptr);
    // Cancel keeps the changed document and the old file. No opens b.nte and drops the changes.
    // Yes saves changed into a.nte first, then opens b.nte.
    struct Case
    {
        int answer;
        bool opened;      // the second file replaced the first
        const char* file; // what a.nte holds afterwards
    } cases[] = {{IDCANCEL, false, "old"}, {IDNO, true, "old"}, {IDYES, true, "changed"}};
    std::string q = Write("b.nte", "other");
    for (const Case& c : cases) {
        // Clearing the flag first lets reopening a.nte go through without a question of its own,
        // whatever the previous case left.
        Doc()->SetModifiedFlag(FALSE);
        ASSERT_NE(app->OpenDocumentFile(p.c_str()), nullptr);
        Doc()->text = "changed";
        Doc()->SetModifiedFlag();
        // Drops earlier boxes so exactly the one question below is counted.
        ui_test::TakeMessageBoxes();
        ui_test::AnswerNextMessageBox(c.answer);
        CDocument* d = app->OpenDocumentFile(q.c_str());
        auto boxes = ui_test::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.answer;
        EXPECT_EQ(boxes[0].text, "Save changes to " + fs::path(p).lexically_normal().string() + "?");
        EXPECT_EQ(boxes[0].type & MB_TYPEMASK, UINT(MB_YESNOCANCEL));
        EXPECT_EQ(d != nullptr, c.opened) << c.answer;
        EXPECT_EQ(Doc()->text, c.opened ? "other" : "changed") << c.answer;
        // a.nte holds changed only in the Yes case.
        EXPECT_EQ(Read(p), c.file) << c.answer;
        // Restores a.nte for the next case, since the Yes case overwrote it.
        std::ofstream(p) << "old";
    }
}

TEST_F(Documents, NewSaveAndSaveAsThroughTheMenu)
{
    // OnFileNew makes the frame and an untitled document through the single template.
    app->OnFileNew();
    ASSERT_NE(Frame(), nullptr);
    EXPECT_STREQ(Doc()->GetTitle(), "Untitled");
    Doc()->text = "fresh";
    Doc()->SetModifiedFlag();
    // Save of an untitled document asks for a name; cancelling saves nothing.
    ui_test::AnswerNextFileDialog({});
    EXPECT_TRUE(ui_test::ChooseFrameMenuItem(Frame()->m_hWnd, ID_FILE_SAVE));
    EXPECT_TRUE(Doc()->IsModified());
    std::string p = (dir / "saved.nte").string();
    ui_test::AnswerNextFileDialog({p});
    // With a name given, Save writes the file, clears the modified flag and retitles the document
    // with the file name.
    EXPECT_TRUE(ui_test::ChooseFrameMenuItem(Frame()->m_hWnd, ID_FILE_SAVE));
    EXPECT_EQ(Read(p), "fresh");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_STREQ(Doc()->GetTitle(), "saved.nte");
    // Save As writes the new name and makes it the document's.
    std::string q = (dir / "copy.nte").string();
    ui_test::AnswerNextFileDialog({q});
    EXPECT_TRUE(ui_test::ChooseFrameMenuItem(Frame()->m_hWnd, ID_FILE_SAVE_AS));
    EXPECT_EQ(Read(q), "fresh");
    EXPECT_EQ(std::string(Doc()->GetPathName()), q);
    // File Open through the menu, answered by the file dialog.
    std::string r = Write("c.nte", "opened");
    ui_test::AnswerNextFileDialog({r});
    EXPECT_TRUE(ui_test::ChooseFrameMenuItem(Frame()->m_hWnd, ID_FILE_OPEN));
    EXPECT_EQ(Doc()->text, "opened");
}

TEST_F(Documents, RecentFilesAreKeptInTheProfileAndOpenFromTheMenu)
{
    std::vector<std::string> files;
    // Five opens against a list of four push the oldest, f0, out.
    for (int i = 0; i < 5; ++i) {
        files.push_back(Write("f" + std::to_string(i) + ".nte", "text " + std::to_string(i)));
        ASSERT_NE(app->OpenDocumentFile(files.back().c_str()), nullptr);
    }
    // The newest first, four kept; opening one again moves it to the front.
    std::vector<std::string> want = {files[4], files[3], files[2], files[1]};
    EXPECT_EQ(app->GetRecentFiles(), want);
    // Reopening f2 moves it from third place to first; the others keep their order behind it.
    ASSERT_NE(app->OpenDocumentFile(files[2].c_str()), nullptr);
    want = {files[2], files[4], files[3], files[1]};
    EXPECT_EQ(app->GetRecentFiles(), want);

    // A second run reads the same list back from the profile.
    CNoteApp second;
    // A second application with the same name and key reads the list the first one wrote, while
    // the first still exists.
    second.SetRegistryKey("Velkor Tests");
    second.LoadStdProfileSettings(4);
    EXPECT_EQ(second.GetRecentFiles(), want);
    EXPECT_TRUE(fs::exists(dir / "config" / "Velkor Tests" / "NoteTest.ini"));

    // The menu lists them in place of the placeholder; the second one opens that file.
    auto items = ui_test::FrameMenuItems(Frame()->m_hWnd);
    // Each MRU command maps to list position id - ID_FILE_MRU_FILE1, so its text must contain that
    // file's path.
    int listed = 0;
    for (const auto& it : items)
        if (it.id >= ID_FILE_MRU_FILE1 && it.id <= ID_FILE_MRU_LAST) {
            ++listed;
            EXPECT_NE(it.text.find(want[it.id - ID_FILE_MRU_FILE1]), std::string::npos);
        }
    EXPECT_EQ(listed, 4);
    // ID_FILE_MRU_FILE1 + 1 is the second entry, files[4], whose text is text 4.
    EXPECT_TRUE(ui_test::ChooseFrameMenuItem(Frame()->m_hWnd, ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(Doc()->text, "text 4");
}

TEST_F(Documents, BinaryProfileValuesRoundTripWholeAndAMissingOneLeavesTheBufferAlone)
{
    // 2312 bytes of i*7+1 cut to a byte, so a shifted or shortened copy would not compare equal.
    std::vector<BYTE> record(2312);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = BYTE(i * 7 + 1);
    EXPECT_TRUE(app->WriteProfileBinary("RePrint", "TaskItem", record.data(), UINT(record.size())));
    // The one-byte start checks that the buffer is replaced by the stored bytes, not appended to.
    std::vector<BYTE> back = {9};
    EXPECT_TRUE(app->GetProfileBinary("RePrint", "TaskItem", back));
    EXPECT_EQ(back, record);

    // Another application object of the same name reads the same file.
    CNoteApp second;
    second.SetRegistryKey("Velkor Tests");
    back.clear();
    // Section and entry names are matched here in another case than they were written in.
    EXPECT_TRUE(second.GetProfileBinary("reprint", "taskitem", back));
    EXPECT_EQ(back, record);

    // A missing entry and a string that is not hex both fail and leave the buffer unchanged.
    std::vector<BYTE> untouched = {1, 2, 3};
    EXPECT_FALSE(app->GetProfileBinary("RePrint", "Missing", untouched));
    EXPECT_TRUE(app->WriteProfileString("RePrint", "Text", "not hex"));
    EXPECT_FALSE(app->GetProfileBinary("RePrint", "Text", untouched));
    EXPECT_EQ(untouched, (std::vector<BYTE>{1, 2, 3}));

    // Without a registry key there is no profile.
    CNoteApp keyless;
    EXPECT_FALSE(keyless.WriteProfileBinary("RePrint", "TaskItem", record.data(), UINT(record.size())));
    EXPECT_FALSE(keyless.GetProfileBinary("RePrint", "TaskItem", untouched));
}

TEST_F(Documents, SeveralWholeNumbersOfASectionGoInOneWrite)
{
    // Both values go into the section in one call and read back as unsigned numbers.
    EXPECT_TRUE(app->WriteProfileInts("RePrint", {{"StepBP", 48}, {"LastPass", 3}}));
    EXPECT_EQ(app->GetProfileInt("RePrint", "StepBP", 0), 48u);
    EXPECT_EQ(app->GetProfileInt("RePrint", "LastPass", 0), 3u);
    CNoteApp keyless;
    EXPECT_FALSE(keyless.WriteProfileInts("RePrint", {{"StepBP", 1}}));
}

TEST_F(Documents, CommandUpdateDisablesWhatNobodyHandles)
{
    app->OnFileNew();
    ASSERT_NE(Frame(), nullptr);
    // Save and Open have no handler in these test classes, yet they are expected to stay enabled
    // beside the three Edit commands.
    struct Case
    {
        UINT id;
        bool enabled;
    } cases[] = {
        {kCmdHandled, true}, {kCmdUnhandled, false}, {kCmdGrey, false}, {ID_FILE_SAVE, true}, {ID_FILE_OPEN, true}};
    auto items = ui_test::FrameMenuItems(Frame()->m_hWnd);
    for (const Case& c : cases) {
        bool seen = false;
        // Every listed command must appear in the menu; seen catches a missing item.
        for (const auto& it : items)
            if (it.id == c.id) {
                seen = true;
                EXPECT_EQ(it.enabled, c.enabled) << c.id;
            }
        EXPECT_TRUE(seen) << c.id;
    }
    // A disabled item reports failure and never reaches OnHandled, so handled is still 0 before
    // the next choice.
    EXPECT_FALSE(ui_test::ChooseFrameMenuItem(Frame()->m_hWnd, kCmdGrey));
    EXPECT_TRUE(ui_test::ChooseFrameMenuItem(Frame()->m_hWnd, kCmdHandled));
    EXPECT_EQ(Doc()->handled, 1);
    // The same for the tool bar's buttons.
    Frame()->UpdateCommandUI();
    EXPECT_TRUE(Frame()->bar.IsButtonEnabled(kCmdHandled));
    EXPECT_FALSE(Frame()->bar.IsButtonEnabled(kCmdUnhandled));
}

TEST_F(Documents, ToolBarButtonsByCommandFromOneStrip)
{
    app->OnFileNew();
    ASSERT_NE(Frame(), nullptr);
    CToolBar& bar = Frame()->bar;
    // Laid out before the frame is first shown: the view starts below the menu bar and the tool bar.
    CRect first;
    View()->GetWindowRect(&first);
    Frame()->ScreenToClient(&first);
    // Even before the frame is first shown, the layout leaves room for the menu bar and the tool
    // bar above the view.
    EXPECT_EQ(first.top, Frame()->GetMenuBarHeight() + bar.CalcHeight());
    Frame()->ShowWindow(SW_SHOW);
    Frame()->MoveWindow(0, 0, 640, 480);
    Frame()->UpdateCommandUI();
    EXPECT_TRUE(bar.IsFlat());
    ASSERT_EQ(bar.GetCount(), 5);
    // Separators are narrower than buttons; the buttons after them move along.
    CRect r0, r2, r3;
    bar.GetItemRect(0, &r0);
    bar.GetItemRect(2, &r2);
    bar.GetItemRect(3, &r3);
    // Item 2 is the separator.
    EXPECT_LT(r2.Width(), r0.Width());
    // The button after the separator starts where the separator ends.
    EXPECT_EQ(r3.left, r2.right);

    // The picture of a button is its own slot of the strip (separators take none); a disabled button is grey.
    HBITMAP shot = ui_test::GrabWindow(bar.m_hWnd);
    CBitmap pic;
    pic.Attach(shot);
    auto centre = [&](int i) {
        CRect r;
        bar.GetItemRect(i, &r);
        // Only the low 24 bits, the RGB value, are compared. The centre lies past the two-pixel
        // border, in the solid colour.
        return pic.GetPixel(r.left + r.Width() / 2, r.top + r.Height() / 2) & 0xFFFFFF;
    };
    EXPECT_EQ(centre(0), RGB(255, 0, 0));
    EXPECT_EQ(centre(1), RGB(0, 255, 0));
    EXPECT_EQ(centre(3), RGB(0, 0, 255));
    // Item 4 is kCmdUnhandled. It is disabled, so its yellow picture is drawn grey.
    EXPECT_EQ(centre(4), RGB(160, 160, 160));

    // A click on a button gives its command; one on a disabled button gives nothing.
    ui_test::Mouse(bar.m_hWnd, WM_LBUTTONDOWN, r3.left + 3, r3.top + 3, MK_LBUTTON);
    ui_test::Mouse(bar.m_hWnd, WM_LBUTTONUP, r3.left + 3, r3.top + 3);
    // The press and release inside r3, kCmdHandled's button, gave its command once.
    EXPECT_EQ(Doc()->handled, 1);
    CRect r4;
    bar.GetItemRect(4, &r4);
    // r4 is the disabled button, so the count below stays at 1.
    ui_test::Mouse(bar.m_hWnd, WM_LBUTTONDOWN, r4.left + 3, r4.top + 3, MK_LBUTTON);
    ui_test::Mouse(bar.m_hWnd, WM_LBUTTONUP, r4.left + 3, r4.top + 3);
    EXPECT_EQ(Doc()->handled, 1);

    // The View menu hides and shows the bar; the view takes its place.
    CRect before;
    View()->GetWindowRect(&before);
    EXPECT_TRUE(ui_test::ChooseFrameMenuItem(Frame()->m_hWnd, ID_VIEW_TOOLBAR));
    EXPECT_FALSE(bar.IsWindowVisible());
    CRect after;
    View()->GetWindowRect(&after);
    // Once the bar is hidden, the view moves up by exactly the bar's height.
    EXPECT_EQ(after.top, before.top - bar.CalcHeight());
    for (const auto& it : ui_test::FrameMenuItems(Frame()->m_hWnd))
        if (it.id == ID_VIEW_TOOLBAR) {
            // The View menu's check mark follows the bar's visibility.
            EXPECT_FALSE(it.checked);
        }
}

// A tool bar with a gripper is dragged by it to any edge the frame and the bar allow: it lies along that edge (its
// buttons one below the other at a side), the view takes the rest, and a side the frame refuses is not taken.
TEST_F(Documents, ToolBarDocksAtTheEdgeItIsDraggedTo)
{
    app->OnFileNew();
    ASSERT_NE(Frame(), nullptr);
    Frame()->ShowWindow(SW_SHOW);
    Frame()->MoveWindow(0, 0, 640, 480);
    CToolBar dockable;
    // A second, local bar placed at the top with a gripper.
    ASSERT_TRUE(
        dockable.CreateEx(Frame(), TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, CRect(), 0xE830));
    const UINT buttons[] = {ID_FILE_OPEN, ID_SEPARATOR, kCmdHandled};
    ASSERT_TRUE(dockable.SetButtons(buttons, 3));
    // The bar accepts any side; whether a side is taken also depends on what the frame allows.
    dockable.EnableDocking(CBRS_ALIGN_ANY);
    // Until the frame enables docking, DockAt fails.
    EXPECT_FALSE(dockable.DockAt(CBRS_ALIGN_LEFT)) << "the frame allows no docking yet";
    // The frame allows top, bottom and left, never right.
    Frame()->EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM | CBRS_ALIGN_LEFT);
    Frame()->DockControlBar(&dockable);
    EXPECT_EQ(dockable.GetDockSide(), CBRS_ALIGN_TOP);

    CRect client;
    Frame()->GetClientRect(&client);
    const auto placeOf = [this](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        Frame()->ScreenToClient(&r);
        return r;
    };
    // Dropped at a point of the frame's client area, given in the bar's own coordinates.
    const auto drag = [&](CPoint dropInFrame) {
        // The press is at (3, 3) of the bar. The release is converted to the bar's client
        // coordinates, because mouse messages carry coordinates of the window they go to.
        CRect bar = placeOf(dockable);
        ui_test::Mouse(dockable.m_hWnd, WM_LBUTTONDOWN, 3, 3, MK_LBUTTON);
        ui_test::Mouse(dockable.m_hWnd, WM_LBUTTONUP, dropInFrame.x - bar.left, dropInFrame.y - bar.top);
    };

    // Four pixels from the left edge at half height, so the left side is the nearest.
    drag(CPoint(4, client.Height() / 2));
    EXPECT_EQ(dockable.GetDockSide(), CBRS_ALIGN_LEFT);
    CRect bar = placeOf(dockable), view = placeOf(*View());
    EXPECT_EQ(bar.left, 0);
    // Docked at a side, the bar is as wide as it is tall when lying flat.
    EXPECT_EQ(bar.Width(), dockable.CalcHeight());
    EXPECT_EQ(view.left, bar.right);
    EXPECT_EQ(view.top, bar.top);
    CRect first, last;
    dockable.GetItemRect(0, &first);
    dockable.GetItemRect(2, &last);
    // At a side the buttons are stacked with the same left edge, and the separator puts a gap
    // between the first and the last.
    EXPECT_EQ(first.left, last.left);
    EXPECT_GT(last.top, first.bottom) << "a separator between them";
    // Its buttons still give their commands.
    ui_test::Mouse(dockable.m_hWnd, WM_LBUTTONDOWN, last.left + 3, last.top + 3, MK_LBUTTON);
    ui_test::Mouse(dockable.m_hWnd, WM_LBUTTONUP, last.left + 3, last.top + 3);
    EXPECT_EQ(Doc()->handled, 1);

    // Near the right edge, which the frame refuses: the nearest edge it allows (the bottom, for this corner).
    drag(CPoint(client.Width() - 4, client.Height() - 30));
    EXPECT_EQ(dockable.GetDockSide(), CBRS_ALIGN_BOTTOM);
    bar = placeOf(dockable);
    EXPECT_EQ(bar.bottom, placeOf(Frame()->status).top) << "above the status bar, made before it";
    EXPECT_EQ(bar.Width(), client.Width());
    EXPECT_EQ(placeOf(*View()).bottom, bar.top);
    // Asking for the refused side directly fails and leaves the bar where it was.
    EXPECT_FALSE(dockable.DockAt(CBRS_ALIGN_RIGHT));
    EXPECT_EQ(dockable.GetDockSide(), CBRS_ALIGN_BOTTOM);
    // The bar is a local object, so its window is destroyed here while the frame still exists.
    dockable.DestroyWindow();
}

TEST_F(Documents, StatusBarShowsTheMessageAndTheLockKeys)
{
    app->OnFileNew();
    ASSERT_NE(Frame(), nullptr);
    CStatusBar& sb = Frame()->status;
    // Pane 0 shows Ready until a message text is set.
    EXPECT_STREQ(sb.GetPaneText(0), "Ready");
    Frame()->SetMessageText("Working");
    EXPECT_STREQ(sb.GetPaneText(0), "Working");
    // Each lock key's pane shows its text only while the key is toggled on, and only after
    // UpdateCommandUI runs; toggling it off empties the pane.
    struct Case
    {
        UINT vk;
        int pane;
        const char* text;
    } cases[] = {{VK_CAPITAL, 1, "CAP"}, {VK_NUMLOCK, 2, "NUM"}, {VK_SCROLL, 3, "SCRL"}};
    for (const Case& c : cases) {
        ui_test::SetKeyToggled(c.vk, true);
        Frame()->UpdateCommandUI();
        EXPECT_STREQ(sb.GetPaneText(c.pane), c.text);
        ui_test::SetKeyToggled(c.vk, false);
        Frame()->UpdateCommandUI();
        EXPECT_STREQ(sb.GetPaneText(c.pane), "");
    }
}

TEST_F(Documents, AcceleratorsTurnKeysIntoCommands)
{
    std::string p = Write("acc.nte", "kept");
    ASSERT_NE(app->OpenDocumentFile(p.c_str()), nullptr);
    // Control 1001 is the form's first edit box.
    CWnd* edit = View()->GetDlgItem(1001);
    // The key goes to a control of the view; the frame's table still sees it.
    ui_test::SetKeyState(VK_CONTROL, true);
    // Ctrl+H, though pressed on the edit box, reaches the frame's accelerator table and becomes
    // kCmdHandled.
    ui_test::Key(edit->m_hWnd, 'H', nullptr, true);
    ui_test::Key(edit->m_hWnd, 'H', nullptr, false);
    EXPECT_EQ(Doc()->handled, 1);
    // Ctrl+N gives File New, which empties the same document through DeleteContents and retitles
    // it Untitled.
    ui_test::Key(edit->m_hWnd, 'N', nullptr, true);
    ui_test::Key(edit->m_hWnd, 'N', nullptr, false);
    ui_test::SetKeyState(VK_CONTROL, false);
    EXPECT_STREQ(Doc()->GetTitle(), "Untitled");
    EXPECT_EQ(Doc()->text, "");
    // Without Ctrl the same key is only typed.
    ui_test::Key(edit->m_hWnd, 'H', "h", true);
    // Without Ctrl no accelerator matches, so the key is only typed and handled stays at 1.
    EXPECT_EQ(Doc()->handled, 1);
}

TEST_F(Documents, FormViewScrollsWhenTheFrameIsSmaller)
{
    app->OnFileNew();
    ASSERT_NE(Frame(), nullptr);
    Frame()->ShowWindow(SW_SHOW);
    CNoteView* v = View();
    // A control the template makes without WS_VISIBLE stays hidden when the form is shown.
    EXPECT_TRUE(v->GetDlgItem(1001)->IsWindowVisible());
    EXPECT_FALSE(v->GetDlgItem(1005)->IsWindowVisible());
    // The form's full size from dialog 501; wider than 200, so a 200 x 150 frame must scroll.
    CSize total = v->GetTotalSize();
    ASSERT_GT(total.cx, 200);
    // Large enough: no scrolling.
    Frame()->MoveWindow(0, 0, total.cx + 200, total.cy + 200);
    int lo = 0, hi = 0;
    v->GetScrollRange(SB_VERT, &lo, &hi);
    // A range whose maximum is 0 means there is no vertical scrolling.
    EXPECT_EQ(hi, 0);
    // Smaller: the controls move with the bar.
    Frame()->MoveWindow(0, 0, 200, 150);
    v->GetScrollRange(SB_VERT, &lo, &hi);
    EXPECT_GT(hi, 0);
    CWnd* far = v->GetDlgItem(1002);
    CRect before, after;
    far->GetWindowRect(&before);
    // SB_BOTTOM scrolls to the end, so the far edit box moves up by the whole range.
    v->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    far->GetWindowRect(&after);
    EXPECT_EQ(v->GetScrollPosition().y, hi);
    EXPECT_EQ(after.top, before.top - hi);
    // Growing again scrolls back.
    Frame()->MoveWindow(0, 0, total.cx + 200, total.cy + 200);
    // After the frame grows again, the far edit box is back at its unscrolled place.
    far->GetWindowRect(&after);
    EXPECT_EQ(after.top, before.top);
    // Fitting the frame to the form leaves nothing to scroll.
    Frame()->MoveWindow(0, 0, 200, 150);
    // Grows the frame until the view's client area is exactly the form's total size.
    v->ResizeParentToFit();
    CRect client;
    v->GetClientRect(&client);
    EXPECT_EQ(client.Width(), total.cx);
    EXPECT_EQ(client.Height(), total.cy);
}

TEST_F(Documents, DroppedFilesOpenLikeFileOpen)
{
    app->OnFileNew();
    ASSERT_NE(Frame(), nullptr);
    std::string p = Write("dropped.nte", "from a drop");
    // Not accepted yet: nothing happens.
    ui_test::DropFiles(Frame()->m_hWnd, {p});
    EXPECT_EQ(Doc()->text, "");
    DragAcceptFiles(Frame()->m_hWnd, TRUE);
    // An accepted drop opens the file the same way File Open does, setting both the text and the
    // path.
    ui_test::DropFiles(Frame()->m_hWnd, {p});
    EXPECT_EQ(Doc()->text, "from a drop");
    EXPECT_EQ(std::string(Doc()->GetPathName()), fs::path(p).lexically_normal().string());
}

TEST_F(Documents, TabItemsKeepTheirValuesAndTellRightClicks)
{
    app->OnFileNew();
    ASSERT_NE(Frame(), nullptr);
    auto* tabs = static_cast<CTabCtrl*>(View()->GetDlgItem(1003));
    int a = 1, b = 2;
    EXPECT_EQ(tabs->InsertItem(TCIF_TEXT | TCIF_PARAM, 0, "first", 0, reinterpret_cast<LPARAM>(&a)), 0);
    // Index 5 is past the end, so the tab goes to the end, at index 1.
    EXPECT_EQ(tabs->InsertItem(TCIF_TEXT | TCIF_PARAM, 5, "second", 0, reinterpret_cast<LPARAM>(&b)), 1);
    // Inserting at 0 shifts the others: first moves to 1 and second to 2.
    EXPECT_EQ(tabs->InsertItem(TCIF_TEXT | TCIF_PARAM, 0, "zero", 0, 77), 0);
    TCITEM it;
    it.mask = TCIF_PARAM;
    ASSERT_TRUE(tabs->GetItem(2, &it));
    // second is now at index 2 and still carries b's address.
    EXPECT_EQ(it.lParam, reinterpret_cast<LPARAM>(&b));
    ASSERT_TRUE(tabs->GetItem(0, &it));
    EXPECT_EQ(it.lParam, 77);
    char buf[8];
    it.mask = TCIF_TEXT;
    it.pszText = buf;
    // Eight chars including the terminator, so renamed tab comes back as its first seven, renamed.
    it.cchTextMax = sizeof buf;
    TCITEM rename;
    rename.mask = TCIF_TEXT;
    rename.pszText = const_cast<char*>("renamed tab");
    ASSERT_TRUE(tabs->SetItem(1, &rename));
    ASSERT_TRUE(tabs->GetItem(1, &it));
    EXPECT_STREQ(buf, "renamed"); // cut to the buffer
    // Index 3 is past the three tabs, so GetItem fails.
    EXPECT_FALSE(tabs->GetItem(3, &it));
    // Removing a tab moves the values with their tabs.
    ASSERT_TRUE(tabs->DeleteItem(0));
    // Deleting zero moves first to index 0, together with a's address.
    it.mask = TCIF_PARAM;
    ASSERT_TRUE(tabs->GetItem(0, &it));
    EXPECT_EQ(it.lParam, reinterpret_cast<LPARAM>(&a));

    View()->notes.clear();
    ui_test::Mouse(tabs->m_hWnd, WM_RBUTTONDOWN, 5, 5, MK_RBUTTON);
    ui_test::Mouse(tabs->m_hWnd, WM_RBUTTONUP, 5, 5);
    // The right click's notification reaches the view only after pending events are processed.
    ui_test::ProcessEvents();
    EXPECT_NE(std::find(View()->notes.begin(), View()->notes.end(), NM_RCLICK), View()->notes.end());
}

TEST_F(Documents, SliderTellsTheEndOfAnInteraction)
{
    app->OnFileNew();
    ASSERT_NE(Frame(), nullptr);
    Frame()->ShowWindow(SW_SHOW);
    auto* s = static_cast<CSliderCtrl*>(View()->GetDlgItem(1004));
    // With range 1 to 50 and position 1, any move to the right raises the position.
    s->SetRange(1, 50);
    s->SetPos(1);
    CRect r;
    s->GetClientRect(&r);
    View()->notes.clear();
    // A click far right on the groove moves the thumb; its release ends the interaction.
    ui_test::Mouse(s->m_hWnd, WM_LBUTTONDOWN, r.right - 3, r.Height() / 2, MK_LBUTTON);
    // Press and release are both three pixels from the groove's right end.
    ui_test::Mouse(s->m_hWnd, WM_LBUTTONUP, r.right - 3, r.Height() / 2);
    EXPECT_GT(s->GetPos(), 1);
    // One press and release give exactly one NM_RELEASEDCAPTURE.
    EXPECT_EQ(std::count(View()->notes.begin(), View()->notes.end(), NM_RELEASEDCAPTURE), 1);
    // Nothing without a mouse: moving it from the program tells nothing.
    View()->notes.clear();
    s->SetPos(10);
    EXPECT_TRUE(View()->notes.empty());
}

TEST_F(Documents, ClosingTheFrameAsksFirst)
{
    app->OnFileNew();
    ASSERT_NE(Frame(), nullptr);
    Doc()->SetModifiedFlag();
    ui_test::TakeMessageBoxes();
    // Cancel keeps the frame open; the check below makes sure the question was asked once.
    ui_test::AnswerNextMessageBox(IDCANCEL);
    Frame()->SendMessage(WM_CLOSE);
    EXPECT_EQ(ui_test::TakeMessageBoxes().size(), 1u);
    EXPECT_TRUE(IsWindow(Frame()->m_hWnd));
    // The document is still modified, so closing asks again; No closes without saving and destroys
    // the frame's window.
    ui_test::AnswerNextMessageBox(IDNO);
    Frame()->SendMessage(WM_CLOSE);
    EXPECT_FALSE(IsWindow(Frame()->m_hWnd));
}

} // namespace
