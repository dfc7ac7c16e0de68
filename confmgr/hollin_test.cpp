// The configuration manager driven through its windows as an operator would: the program started on a set,
// its form, tabs and commands, the save rules, the import of the older formats, the record editor and its
// dialogs, and the files it writes read back by the set reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/pcs_file.h"
#include "confmgr/internal/hollin.h"
#include "confmgr/internal/hollin_app.h"
#include "confmgr/internal/hollin_doc.h"
#include "confmgr/internal/hollin_view.h"
#include "confmgr/internal/importers.h"
#include "confmgr/internal/main_frame.h"
#include "confmgr/internal/preview_dlg.h"
#include "confmgr/internal/record_edit_dlg.h"
#include "confmgr/testing/oldformat_writer.h"
#include "platform/ui/testing/uitest.h"

namespace fs = std::filesystem;

namespace {

// Returns the bytes up to the first NUL or up to n bytes, whichever comes first. A fixed-width
// field that is filled to its end with no terminator is still read safely: a full 32-byte name
// gives 32 characters.
std::string Field(const char* p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

// Each test gets a fresh folder named after the process id and the test, and XDG_CONFIG_HOME and
// XDG_DATA_HOME point inside it. The program's settings and its desktop registration land there
// and are removed again in TearDown.
class Hollin : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        // Makes message boxes that no test answers return true, so the program does not stop on a
        // question during a test.
        ui_test::SetUnansweredBoxesReturn(true);
        // Drains any boxes left from an earlier test, so this test's box counts start at zero.
        ui_test::TakeMessageBoxes();
        dir = fs::temp_directory_path() / ("hollin_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing the folder before creating it clears leftovers from an earlier run with the
        // same process id and test name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Both variables are set before Start, because the program reads them when it starts.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    void TearDown() override
    {
        // The app and its windows go first, while the command line, key state and folder they may
        // still use are in place.
        app.reset();
        ui_test::SetCommandLine({});
        // Releases Ctrl in case a test stopped between pressing and releasing it, so the next
        // test's keys are not read as accelerators.
        ui_test::SetKeyState(VK_CONTROL, false);
        // Runs any events still queued from the destroyed windows before the folder is removed.
        ui_test::ProcessEvents();
        fs::remove_all(dir);
    }

    // A set with the given record names and a header whose every field has a value of its own.
    PcsSet Sample(std::vector<std::string> names, uint32_t current = 0)
    {
        // Every header field gets a value of its own, so a field that is loaded or stored at the
        // wrong place shows up as a wrong number.
        PcsSet s;
        PcsInitHeader(s.header);
        tag_PCSHeader& h = s.header;
        h.dwVersion = kPcsVersion;
        std::strcpy(h.szComment, "hello");
        h.nControlGroups = 2;
        h.nHeadType = 10;
        h.nRowsUnit = 3;
        h.nMachineType = 1;
        h.nEncoderSource = 2;
        h.nInkSupplyCount = 6;
        h.nHeadCount = 4;
        h.dwDeviceCode = 5;
        h.nAppType = 7;
        h.nChannelCount = 64;
        h.nMaxFireHz = 20000;
        h.nFirePulseWidth = 9;
        h.nGreyFireHz = 15000;
        h.dwKept28 = 0x2828;
        h.fCalibDpi = 600;
        h.fEncoderDpi = 1200;
        // The low half has bits 0 and 6 set (0x41), which the opening test expects as the two
        // checked option boxes. The high half 0x8001 is what the form test expects to survive a
        // save unchanged.
        h.dwOptions = 0x80010041u;
        // The table runs from 15 down to 0, so its first two entries are 15 and 14, which are the
        // texts the opening test expects in two of the form's edits.
        for (int i = 0; i < 16; ++i)
            h.dwTankTable[i] = uint32_t(15 - i);
        h.nCurrentRecord = current;
        for (const std::string& n : names) {
            tag_PrintHeadOpt r;
            // Each record gets 2 colours and 600 dpi after its init, on top of the given name.
            PcsInitRecord(r, n.c_str());
            r.nColours = 2;
            r.fHeadDpi = 600;
            s.records.push_back(r);
        }
        return s;
    }
    // Uses EXPECT rather than ASSERT, so the path is still returned when the write fails and the
    // failure is reported at this line.
    std::string WriteSet(const std::string& name, const PcsSet& s)
    {
        std::string p = (dir / name).string();
        EXPECT_EQ(PcsWriteFile(p, s, PcsSumRule::Plain), kPcsOk);
        return p;
    }
    void Start(const std::string& file = {})
    {
        // The first argument stands for the program name. A file, when given, is the second
        // argument and is opened by InitInstance.
        ui_test::SetCommandLine(file.empty() ? std::vector<std::string>{"Hollin"}
                                             : std::vector<std::string>{"Hollin", file});
        app = std::make_unique<CHollinApp>();
        // An InitInstance that fails ends the test here, before the frame accessors below are used
        // on a missing window.
        ASSERT_TRUE(app->InitInstance());
        // Drains the boxes raised during start-up, so later counts hold only the boxes caused by
        // the test's own steps.
        ui_test::TakeMessageBoxes();
    }
    // The casts take on trust that the app built a CMainFrame with a CHollinDoc and a CHollinView.
    CMainFrame* Frame() const { return static_cast<CMainFrame*>(app->m_pMainWnd); }
    CHollinDoc* Doc() const { return static_cast<CHollinDoc*>(Frame()->GetActiveDocument()); }
    CHollinView* View() const { return static_cast<CHollinView*>(Frame()->GetActiveView()); }
    CString Text(CWnd* w, int id) const
    {
        CString s;
        w->GetDlgItemText(id, s);
        return s;
    }
    // Chooses the item through the frame's menu, as an operator would, so command routing and
    // enabling are exercised too. It returns false when the item could not be chosen.
    bool Menu(UINT id) { return ui_test::ChooseFrameMenuItem(Frame()->m_hWnd, id); }
    // The next name dialog is answered with this text (or its prefill when null); returns the prefill seen.
    std::shared_ptr<std::string> AnswerName(const char* text)
    {
        // The shared pointer outlives this call, so the caller reads the prefill after the dialog
        // has run.
        auto seen = std::make_shared<std::string>();
        std::string t = text ? text : "";
        // With a null text the prefill is left as is, so the test sees and accepts the name the
        // program proposes.
        bool keep = text == nullptr;
        // The hook runs later, when the program opens its dialog, so it captures copies and not
        // references to this frame's locals.
        ui_test::AnswerNextDialog([seen, t, keep](CDialog& d) {
            CString s;
            // Reads the name edit's prefill before it is overwritten, then confirms with OK as a
            // click would.
            d.GetDlgItemText(1074, s);
            *seen = std::string(s);
            if (!keep) d.SetDlgItemText(1074, t.c_str());
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        return seen;
    }
    // Lists the tab labels in order, for comparison with the record names and with ChooserTexts.
    std::vector<std::string> TabTexts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < View()->Tabs()->GetItemCount(); ++i)
            out.push_back(std::string(View()->Tabs()->GetItemText(i)));
        return out;
    }
    std::vector<std::string> ChooserTexts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < View()->Chooser()->GetCount(); ++i) {
            CString s;
            View()->Chooser()->GetLBText(i, s);
            out.push_back(std::string(s));
        }
        return out;
    }
    // Presses and releases the mouse at the centre of the control, so the control's own click
    // handling runs rather than a posted command.
    void Click(CWnd* parent, int id)
    {
        CWnd* b = parent->GetDlgItem(id);
        CRect r;
        b->GetClientRect(&r);
        ui_test::Mouse(b->m_hWnd, WM_LBUTTONDOWN, r.Width() / 2, r.Height() / 2, MK_LBUTTON);
        ui_test::Mouse(b->m_hWnd, WM_LBUTTONUP, r.Width() / 2, r.Height() / 2);
    }

    fs::path dir;
    std::unique_ptr<CHollinApp> app;
};

TEST_F(Hollin, OpensTheSetOnTheCommandLineIntoTheFormAndTabs)
{
    std::string p = WriteSet("two.pcm", Sample({"Alpha", "Beta"}, 1));
    Start(p);
    // The main window starts maximised.
    EXPECT_TRUE(Frame()->IsZoomed());
    // Command update: the button of the command nobody serves is grey, the others are live.
    Frame()->UpdateCommandUI();
    const CToolBar& bar = Frame()->m_wndToolBar;
    EXPECT_EQ(bar.GetCount(), 11);
    // Only the command with no handler is grey; the seven served commands below are enabled.
    EXPECT_FALSE(bar.IsButtonEnabled(ID_UNSERVED));
    for (UINT id :
         {ID_FILE_OPEN, ID_FILE_SAVE, ID_RECORD_NEW, ID_RECORD_DELETE, ID_RECORD_RENAME, ID_APP_ABOUT, ID_FILE_IMPORT})
        EXPECT_TRUE(bar.IsButtonEnabled(id)) << id;
    // The first status pane shows the program's ready text after start.
    EXPECT_STREQ(Frame()->m_wndStatusBar.GetPaneText(0), "就绪");
    CString title;
    Frame()->GetWindowText(title);
    // The title is the file name followed by the program's name.
    EXPECT_STREQ(title, "two.pcm - Corvel 打印机配置管理");
    CHollinView* v = View();
    struct Case
    {
        int id;
        const char* text;
    } edits[] = {{1073, "hello"}, {1097, "2"},  {1120, "3"},     {1118, "6"}, {1096, "4"},     {1098, "5"},
                 {1116, "7"},     {1074, "64"}, {1075, "20000"}, {1069, "9"}, {1099, "15000"}, {1114, "600"},
                 {1119, "1200"},  {1076, "15"}, {1080, "14"},    {1113, "0"}};
    for (const Case& c : edits)
        EXPECT_STREQ(Text(v, c.id), c.text) << c.id;
    // The combo selections are the header's numbers used as indexes: head type 10, machine type 1
    // and encoder source 2.
    EXPECT_EQ(static_cast<CComboBox*>(v->GetDlgItem(1085))->GetCurSel(), 10);
    EXPECT_EQ(static_cast<CComboBox*>(v->GetDlgItem(1090))->GetCurSel(), 1);
    EXPECT_EQ(static_cast<CComboBox*>(v->GetDlgItem(1094))->GetCurSel(), 2);
    // The sixteen boxes follow the low half of dwOptions (0x41), so only bits 0 and 6 are checked.
    for (int bit = 0; bit < 16; ++bit)
        EXPECT_EQ(v->IsDlgButtonChecked(int(kOptionCheckIds[bit])), (bit == 0 || bit == 6) ? 1u : 0u) << bit;
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(ChooserTexts(), (std::vector<std::string>{"Alpha", "Beta"}));
    // nCurrentRecord 1 selects the second record in both the chooser and the tabs, while the
    // chooser itself stays hidden.
    EXPECT_EQ(v->Chooser()->GetCurSel(), 1);
    EXPECT_FALSE(v->Chooser()->IsWindowVisible());
    EXPECT_EQ(v->Tabs()->GetCurSel(), 1);
    ASSERT_NE(v->m_pCurEditor, nullptr);
    // Only the current tab's editor is visible.
    EXPECT_EQ(v->m_pCurEditor, v->EditorOfTab(1));
    EXPECT_TRUE(v->EditorOfTab(1)->IsWindowVisible());
    EXPECT_FALSE(v->EditorOfTab(0)->IsWindowVisible());
    // The editor points at the document's own record rather than at a copy, so its edits change
    // the set that is saved.
    EXPECT_EQ(v->EditorOfTab(0)->m_pRecord, Doc()->m_Set.RecordAt(0));
    // Choosing the other tab (a click on it) shows its editor.
    ui_test::Mouse(v->Tabs()->m_hWnd, WM_LBUTTONDOWN, 8, 8, MK_LBUTTON);
    ui_test::Mouse(v->Tabs()->m_hWnd, WM_LBUTTONUP, 8, 8);
    EXPECT_EQ(v->Tabs()->GetCurSel(), 0);
    EXPECT_EQ(v->m_pCurEditor, v->EditorOfTab(0));
    EXPECT_TRUE(v->EditorOfTab(0)->IsWindowVisible());
    EXPECT_FALSE(v->EditorOfTab(1)->IsWindowVisible());
}

// A set named on the command line is opened once the program folder is known: its editors take their colour
// names from the folder's ink-id table and write their calibration images into the folder, not the current one.
TEST_F(Hollin, TheEditorsOfASetOnTheCommandLineKnowTheProgramFolder)
{
    Start(WriteSet("folder.pcm", Sample({"Alpha", "Beta"}, 0)));
    // The folder must be known before the editors are built, since each editor is checked to hold
    // the same folder.
    ASSERT_FALSE(app->m_strProgramFolder.empty());
    for (int tab = 0; tab < 2; ++tab)
        EXPECT_EQ(View()->EditorOfTab(tab)->m_strProgramFolder, app->m_strProgramFolder) << tab;
    // The start registered the set files' type with the desktop, in the user's data folder.
    EXPECT_TRUE(fs::exists(dir / "data/mime/packages/Hollin-2018.Document.xml"));
    EXPECT_TRUE(fs::exists(dir / "data/applications/Hollin-2018.Document.desktop"));
}

TEST_F(Hollin, RecordCommandsNewRenameDeleteAndCtrlN)
{
    std::string p = WriteSet("two.pcm", Sample({"Alpha", "Beta"}));
    Start(p);
    // A null text keeps the prefill, which the new record then takes as its name.
    auto seen = AnswerName(nullptr);
    ASSERT_TRUE(Menu(ID_RECORD_NEW));
    // With two records present, the proposed name is "Config-2".
    EXPECT_EQ(*seen, "Config-2");
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Alpha", "Beta", "Config-2"}));
    EXPECT_EQ(ChooserTexts(), TabTexts());
    EXPECT_EQ(View()->Tabs()->GetCurSel(), 2);
    // The new record is added to the document, and its tab is selected.
    EXPECT_EQ(Doc()->m_Set.RecordCount(), 3);

    // The long answer shows how names are cut: only the first 23 characters are kept in the tab,
    // in the chooser and in the record's 32-byte name field.
    seen = AnswerName("A name well beyond twenty-three characters");
    ASSERT_TRUE(Menu(ID_RECORD_RENAME));
    EXPECT_EQ(*seen, "Config-2");
    const std::string cut = std::string("A name well beyond twenty-three characters").substr(0, 23);
    EXPECT_EQ(TabTexts()[2], cut);
    EXPECT_EQ(ChooserTexts()[2], cut);
    EXPECT_EQ(Field(Doc()->m_Set.RecordAt(2)->szName, 32), cut);

    // Delete asks nothing and selects the tab before.
    ASSERT_TRUE(Menu(ID_RECORD_DELETE));
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(ChooserTexts(), TabTexts());
    // After removing index 2, selection moves to the tab before it (index 1) and that tab's editor
    // becomes current.
    EXPECT_EQ(View()->Tabs()->GetCurSel(), 1);
    EXPECT_EQ(View()->m_pCurEditor, View()->EditorOfTab(1));
    // With the first tab chosen there is no tab before it, so after the delete the selection stays
    // at index 0.
    View()->Tabs()->SetCurSel(0);
    ASSERT_TRUE(Menu(ID_RECORD_DELETE));
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Beta"}));
    EXPECT_EQ(View()->Tabs()->GetCurSel(), 0);

    // Ctrl+N keeps the records; only the title changes.
    ui_test::SetKeyState(VK_CONTROL, true);
    ui_test::Key(Frame()->m_hWnd, 'N', nullptr, true);
    ui_test::Key(Frame()->m_hWnd, 'N', nullptr, false);
    ui_test::SetKeyState(VK_CONTROL, false);
    // Ctrl+N keeps the remaining record. Only the title becomes Untitled and the path is cleared.
    EXPECT_STREQ(Doc()->GetTitle(), "Untitled");
    EXPECT_TRUE(Doc()->GetPathName().IsEmpty());
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Beta"}));

    // Deleting the only record leaves no tab; the save writes the set of no records.
    ASSERT_TRUE(Menu(ID_RECORD_DELETE));
    EXPECT_EQ(View()->Tabs()->GetItemCount(), 0);
    EXPECT_EQ(View()->m_pCurEditor, nullptr);
    std::string empty = (dir / "empty.pcm").string();
    // The document has no path after Ctrl+N, so Save asks for a name and the file dialog gets the
    // answer.
    ui_test::AnswerNextFileDialog({empty});
    ASSERT_TRUE(Menu(ID_FILE_SAVE));
    // A set with no records is written as 208 bytes and still reads back without error.
    EXPECT_EQ(fs::file_size(empty), 208u);
    PcsSet back;
    ASSERT_EQ(PcsReadFile(empty, PcsSumRule::Plain, back), kPcsOk);
    EXPECT_TRUE(back.records.empty());
}

TEST_F(Hollin, TheFormIsStoredIntoTheHeaderOnSave)
{
    std::string p = WriteSet("form.pcm", Sample({"Only"}));
    Start(p);
    CHollinView* v = View();
    // Each case gives an edit, the text typed into it, the byte offset of its header word and the
    // number expected there after the save.
    struct Case
    {
        int id;
        const char* text;
        size_t offset;
        uint32_t word;
    } cases[] = {
        {1097, "3", 12, 3},          {1120, "4", 168, 4},    {1118, "5", 180, 5},        {1096, "6", 152, 6},
        {1116, "8", 164, 8},         {1074, "128", 44, 128}, {1075, "30000", 20, 30000}, {1069, "11", 24, 11},
        {1099, "17000", 176, 17000}, {1076, "9", 80, 9},     {1113, "21", 140, 21},
    };
    for (const Case& c : cases)
        v->SetDlgItemText(c.id, c.text);
    // A 20-character comment is stored as its first 15 characters, as checked below against the
    // 16-byte field.
    v->SetDlgItemText(1073, "0123456789ABCDEFGHIJ");
    v->SetDlgItemText(1114, "360.5");
    v->SetDlgItemText(1119, "2400");
    // Bit 0 is cleared and bits 3 and 15 are set. Bit 6 stays checked from the loaded 0x41.
    v->CheckDlgButton(int(kOptionCheckIds[0]), 0);
    v->CheckDlgButton(int(kOptionCheckIds[3]), 1);
    v->CheckDlgButton(int(kOptionCheckIds[15]), 1);
    static_cast<CComboBox*>(v->GetDlgItem(1085))->SetCurSel(14);
    static_cast<CComboBox*>(v->GetDlgItem(1090))->SetCurSel(2);
    static_cast<CComboBox*>(v->GetDlgItem(1094))->SetCurSel(0);
    // The save stores the form into the header. With valid values it raises no message box.
    ASSERT_TRUE(Menu(ID_FILE_SAVE));
    EXPECT_TRUE(ui_test::TakeMessageBoxes().empty());

    PcsSet back;
    ASSERT_EQ(PcsReadFile(p, PcsSumRule::Plain, back), kPcsOk);
    const tag_PCSHeader& h = back.header;
    // Reads 4 bytes at a raw offset through memcpy, so the check does not depend on the field
    // names or their alignment.
    auto word = [&](size_t off) {
        uint32_t w;
        std::memcpy(&w, reinterpret_cast<const uint8_t*>(&h) + off, 4);
        return w;
    };
    for (const Case& c : cases)
        EXPECT_EQ(word(c.offset), c.word) << c.id;
    EXPECT_EQ(h.dwVersion, 0x20180115u);
    // The saved header names record 0 as current for this one-record set.
    EXPECT_EQ(h.nCurrentRecord, 0u);
    EXPECT_EQ(h.fZero160, 0.0f);
    EXPECT_EQ(h.fCalibDpi, 360.5f);
    EXPECT_EQ(h.fEncoderDpi, 2400.0f);
    // The three combo indexes are written back as the head type, machine type and encoder source
    // numbers.
    EXPECT_EQ(h.nHeadType, 14u);
    EXPECT_EQ(h.nMachineType, 2u);
    EXPECT_EQ(h.nEncoderSource, 0u);
    // A field the form does not show keeps its loaded value through the save.
    EXPECT_EQ(h.dwKept28, 0x2828u);
    // Bits 0-15 from the boxes (6 still set), 16-31 as loaded.
    EXPECT_EQ(h.dwOptions, 0x80010000u | 0x8000u | 0x40u | 0x8u);
    EXPECT_EQ(Field(h.szComment, 16), "0123456789ABCDE");
    // The set holds a record: the device code word is 0.
    EXPECT_EQ(h.dwDeviceCode, 0u);
    EXPECT_EQ(h.nRecordCount, 1u);
}

TEST_F(Hollin, RefusedValuesStopTheSaveBeforeAnythingIsWritten)
{
    std::string p = WriteSet("form.pcm", Sample({"Only"}));
    Start(p);
    // The file's time and bytes are taken once; every refused save below must leave both exactly
    // as they were.
    const auto before = fs::last_write_time(p);
    std::ifstream f0(p, std::ios::binary);
    std::string bytes0((std::istreambuf_iterator<char>(f0)), {});
    struct Case
    {
        bool editor;
        int id;
        const char* text;
    } cases[] = {{false, 1097, "many"}, {true, 1054, "17"},   {true, 1053, "0"},
                 {true, 1052, "20"},    {true, 1056, "5000"}, {true, 1057, "-1"}};
    for (const Case& c : cases) {
        // The record-editor cases address the current editor's controls, and the form case
        // addresses the view.
        CWnd* w = c.editor ? static_cast<CWnd*>(View()->m_pCurEditor) : View();
        CString old = Text(w, c.id);
        w->SetDlgItemText(c.id, c.text);
        // Drains boxes raised by the edit itself, so the count below holds only the save's own
        // box.
        ui_test::TakeMessageBoxes();
        // The result is not checked, because the command runs even though the save is refused.
        Menu(ID_FILE_SAVE);
        EXPECT_EQ(ui_test::TakeMessageBoxes().size(), 1u) << c.id << " " << c.text;
        std::ifstream f(p, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        EXPECT_EQ(bytes, bytes0) << c.id;
        EXPECT_EQ(fs::last_write_time(p), before);
        // Restores the old text, so each following case is refused only for its own value.
        w->SetDlgItemText(c.id, old);
    }
}

TEST_F(Hollin, SaveNamesEndInPcm)
{
    std::string p = WriteSet("start.pcm", Sample({"Only"}));
    Start(p);
    fs::create_directories(dir / "dir.v2");
    struct Case
    {
        const char* given;
        const char* written;
        bool message;
    } cases[] = {{"a.cfg", "a.pcm", true},
                 {"noext", "noext.pcm", false}, // the dialog gave it the set's extension
                 {"dir.v2/name", "dir.v2/name.pcm", false},
                 {"UP.PCM", "UP.PCM", false}};
    for (const Case& c : cases) {
        ui_test::TakeMessageBoxes();
        ui_test::AnswerNextFileDialog({(dir / c.given).string()});
        ASSERT_TRUE(Menu(ID_FILE_SAVE_AS));
        auto boxes = ui_test::TakeMessageBoxes();
        EXPECT_EQ(boxes.size(), c.message ? 1u : 0u) << c.given;
        if (c.message && !boxes.empty()) {
            // The one box shown is the notice that the extension will be changed to pcm.
            EXPECT_EQ(boxes[0].text, "文件扩展名将改为 pcm");
        }
        EXPECT_TRUE(fs::exists(dir / c.written)) << c.given;
        // The document's path follows the name actually written.
        EXPECT_EQ(std::string(Doc()->GetPathName()), (dir / c.written).string());
    }
    // The names as typed were never written.
    EXPECT_FALSE(fs::exists(dir / "a.cfg"));
    EXPECT_FALSE(fs::exists(dir / "noext"));
}

TEST_F(Hollin, ImportsTheOlderFormats)
{
    Start(WriteSet("start.pcm", Sample({"Kept"})));
    struct Case
    {
        const char* name;
        const OldFormatLayout* layout;
        int records;
    } cases[] = {{"old1.cfg", &kCfgLayout, 1},
                 {"old2.cfg", &kCfgLayout, 2},
                 {"old1.hln", &kHlnLayout, 1},
                 {"old2.hln", &kHlnLayout, 2}};
    for (const Case& c : cases) {
        // Builds a pattern file with the given number of records, then encodes it in one of the
        // two older layouts.
        oldfmt::File file = oldfmt::PatternFile(c.records);
        std::vector<uint8_t> bytes = oldfmt::Encode(file, *c.layout);
        std::string path = (dir / c.name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        ui_test::AnswerNextFileDialog({path});
        ASSERT_TRUE(Menu(ID_FILE_IMPORT));
        // A good import raises no box, makes one tab per imported record and names each tab after
        // its record.
        EXPECT_TRUE(ui_test::TakeMessageBoxes().empty()) << c.name;
        ASSERT_EQ(View()->Tabs()->GetItemCount(), c.records) << c.name;
        for (int i = 0; i < c.records; ++i)
            EXPECT_EQ(TabTexts()[size_t(i)], Field(file.records[size_t(i)].name, 32));
        // After each import the form's head-type combo has index 10 selected.
        EXPECT_EQ(static_cast<CComboBox*>(View()->GetDlgItem(1085))->GetCurSel(), 10);
        // Untitled and modified: closing would ask before the converted set is lost.
        EXPECT_STREQ(Doc()->GetTitle(), "Untitled");
        EXPECT_TRUE(Doc()->IsModified());
    }

    // Refused files show the message and keep the set as it was.
    oldfmt::File file = oldfmt::PatternFile(1);
    // The extra argument 1 produces an .hln file that the import refuses.
    std::vector<uint8_t> bad = oldfmt::Encode(file, kHlnLayout, 1);
    std::string badPath = (dir / "bad.hln").string();
    std::ofstream(badPath, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), long(bad.size()));
    std::string neither = (dir / "neither.txt").string();
    std::ofstream(neither) << "just some text";
    // The snapshot is of the last import (old2.hln, two records), which is why two tabs are
    // expected after each refused file.
    const std::vector<uint8_t> setBefore = PcsEncode(Doc()->m_Set.ToPlain(), PcsSumRule::Plain);
    for (const std::string& path : {badPath, neither}) {
        ui_test::AnswerNextFileDialog({path});
        ASSERT_TRUE(Menu(ID_FILE_IMPORT));
        auto boxes = ui_test::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << path;
        // Both refused files give the same format-error text, and the set's encoded bytes are
        // unchanged.
        EXPECT_EQ(boxes[0].text, "文件格式错误");
        EXPECT_EQ(PcsEncode(Doc()->m_Set.ToPlain(), PcsSumRule::Plain), setBefore) << path;
        EXPECT_EQ(View()->Tabs()->GetItemCount(), 2);
    }

    // An older file through File Open is converted the same way; its set file would go beside it.
    Doc()->SetModifiedFlag(FALSE);
    ui_test::AnswerNextFileDialog({(dir / "old1.cfg").string()});
    ASSERT_TRUE(Menu(ID_FILE_OPEN));
    // Opening an older file converts it, and gives the document a .pcm path beside the source,
    // marked as modified.
    EXPECT_EQ(std::string(Doc()->GetPathName()), (dir / "old1.pcm").string());
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(View()->Tabs()->GetItemCount(), 1);

    // A file dropped on the window opens like File Open.
    Doc()->SetModifiedFlag(FALSE);
    // Dropping a file goes through the same path as File Open: old2.hln becomes old2.pcm with two
    // records.
    ui_test::DropFiles(Frame()->m_hWnd, {(dir / "old2.hln").string()});
    EXPECT_EQ(std::string(Doc()->GetPathName()), (dir / "old2.pcm").string());
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(View()->Tabs()->GetItemCount(), 2);
}

TEST_F(Hollin, AFailedOpenKeepsTheSetAndItsPath)
{
    std::string good = WriteSet("good.pcm", Sample({"Good"}));
    Start(good);
    // The encoded bytes of the shown set serve as the reference for "nothing changed".
    const std::vector<uint8_t> setBefore = PcsEncode(Doc()->m_Set.ToPlain(), PcsSumRule::Plain);
    // A damaged set: one record byte changed after the sum was taken; and a file that is no set at all.
    std::vector<uint8_t> bytes = PcsEncode(Sample({"Damaged", "Twice"}), PcsSumRule::Plain);
    // Flipping one byte 500 bytes past the start of the records, after the sum was taken, makes
    // the file fail its sum check.
    bytes[kPcsRecordsOffset + 500] ^= 0x5A;
    std::string damaged = (dir / "damaged.pcm").string();
    std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    std::string text = (dir / "text.pcm").string();
    std::ofstream(text) << "not a set";
    for (const std::string& p : {damaged, text}) {
        ui_test::AnswerNextFileDialog({p});
        ASSERT_TRUE(Menu(ID_FILE_OPEN));
        auto boxes = ui_test::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << p;
        // A bad sum and a file that is not a set at all both give the same unknown-format message.
        EXPECT_EQ(boxes[0].text, "未知的文件格式");
        EXPECT_EQ(PcsEncode(Doc()->m_Set.ToPlain(), PcsSumRule::Plain), setBefore) << p;
        // The failed open keeps the earlier path, so the next Save cannot overwrite the file that
        // failed.
        EXPECT_EQ(std::string(Doc()->GetPathName()), good);
        EXPECT_EQ(TabTexts(), (std::vector<std::string>{"Good"}));
    }
    // The next save writes the set that was shown, to its own file.
    ASSERT_TRUE(Menu(ID_FILE_SAVE));
    PcsSet back;
    ASSERT_EQ(PcsReadFile(good, PcsSumRule::Plain, back), kPcsOk);
    EXPECT_EQ(Field(back.records[0].szName, 32), "Good");
    PcsSet still;
    // The damaged file is left as it was and still reads back as a bad sum.
    EXPECT_EQ(PcsReadFile(damaged, PcsSumRule::Plain, still), kPcsBadSum);
}

TEST_F(Hollin, TheRecordEditorLoadsAndStoresTheRecord)
{
    PcsSet s = Sample({"Edited"});
    tag_PrintHeadOpt& r = s.records[0];
    // Passes are held in bits 8 and up, with bit 0 as the row's enable flag. This row shows 3
    // passes with box 1002 checked.
    r.dwPassRow[0] = (3u << 8) | 1;
    // Row 2 stores 0 passes. It shows 2 (its row number) and is saved back as 2 << 8.
    r.dwPassRow[1] = 0; // a stored 0 passes shows as the row number
    // A 15-character comment with no terminator, to show it is read to the field's end.
    std::memcpy(r.szPassComment[2], "fifteen chars..", 15);
    r.nSpotColours = 2;
    r.nJetRate = 1;
    std::strcpy(r.szColourName[1], "Mine");
    r.dwColourRGB[1] = 0x123456;
    std::string p = WriteSet("edit.pcm", s);
    Start(p);
    CRecordEditDlg* e = View()->m_pCurEditor;
    ASSERT_NE(e, nullptr);
    struct Shown
    {
        int id;
        const char* text;
    } shown[] = {
        {1054, "2"}, {1053, "1"}, {1051, "128"}, {1052, "1"}, {1056, "128"}, {1057, "0"},  {1001, "600"},
        {1115, "1"}, {1090, "2"}, {1018, "3"},   {1019, "2"}, {1020, "3"},   {1106, "24"}, {1036, "fifteen chars.."}};
    for (const Shown& c : shown)
        EXPECT_STREQ(Text(e, c.id), c.text) << c.id;
    EXPECT_EQ(e->IsDlgButtonChecked(1002), 1u);
    EXPECT_EQ(e->IsDlgButtonChecked(1003), 0u);
    // Empty colour slots got the default names and colours; a named slot kept its own.
    const tag_PrintHeadOpt& live = *Doc()->m_Set.RecordAt(0);
    EXPECT_EQ(Field(live.szColourName[0], 16), "C");
    EXPECT_EQ(live.dwColourRGB[0], 0xEFAE00u);
    EXPECT_EQ(Field(live.szColourName[1], 16), "Mine");
    EXPECT_EQ(live.dwColourRGB[1], 0x123456u);
    EXPECT_EQ(Field(live.szColourName[11], 16), "W4");
    // Slot 12 is left without a default name.
    EXPECT_EQ(Field(live.szColourName[12], 16), "");

    e->SetDlgItemText(1054, "3");
    e->SetDlgItemText(1053, "2");
    e->SetDlgItemText(1090, "2.7");
    // Row 17's passes and flag are kept in dwPassRow[16]: 7 passes with bit 0 set, (7 << 8) | 1.
    e->SetDlgItemText(1099, "7");                   // row 17's passes
    e->CheckDlgButton(1089, 1);                     // row 17 enabled
    e->SetDlgItemText(1116, "a comment of twenty"); // row 24's comment
    // Unchecking row 1 clears bit 0, so the save gives 3 << 8 for that row.
    e->CheckDlgButton(1002, 0);
    ASSERT_TRUE(Menu(ID_FILE_SAVE));
    PcsSet back;
    ASSERT_EQ(PcsReadFile(p, PcsSumRule::Plain, back), kPcsOk);
    const tag_PrintHeadOpt& b = back.records[0];
    EXPECT_EQ(b.nColours, 3u);
    EXPECT_EQ(b.nGroups, 2u);
    EXPECT_EQ(b.nSpotColours, 2u);
    EXPECT_EQ(b.nCombType, 0u);
    EXPECT_EQ(b.dwPassRow[0], 3u << 8);
    EXPECT_EQ(b.dwPassRow[1], 2u << 8);
    EXPECT_EQ(b.dwPassRow[16], (7u << 8) | 1);
    // Row 24's 20-character comment is cut to the 15 characters its field holds.
    EXPECT_EQ(Field(b.szPassComment[23], 16), "a comment of tw");
    EXPECT_EQ(Field(b.szColourName[0], 16), "C");
}

TEST_F(Hollin, QuickLayoutThroughItsDialog)
{
    PcsSet s = Sample({"Layout"});
    // Two splits are set up for the layout dialog to spread the channels across.
    s.records[0].nSplitCount = 2;
    std::string p = WriteSet("quick.pcm", s);
    Start(p);
    CRecordEditDlg* e = View()->m_pCurEditor;
    tag_PrintHeadOpt* rec = Doc()->m_Set.RecordAt(0);

    // Cancel changes nothing (beyond the editor's store that comes first).
    ASSERT_TRUE(e->Store());
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(rec), reinterpret_cast<uint8_t*>(rec) + sizeof *rec);
    ui_test::AnswerNextDialog([](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    Click(e, 1079);
    EXPECT_EQ(std::memcmp(before.data(), rec, sizeof *rec), 0);

    // The form's head type (Ricoh-G5) with two colours per head: the prefill is its channels over the splits.
    auto perHead = std::make_shared<std::string>();
    // Reads the per-head prefill, then accepts it unchanged.
    ui_test::AnswerNextDialog([perHead](CDialog& d) {
        CString t;
        d.GetDlgItemText(1108, t);
        *perHead = std::string(t);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Click(e, 1079);
    EXPECT_EQ(*perHead, "2");
    // The layout numbers colour 0 as channels 0 and 1, and colour 1 as channels 2 and 3. The
    // second split's entries start at index 128 (16 × 8), giving 0 and 2 in the first split and 1
    // and 3 in the second.
    EXPECT_EQ(rec->nSplitCount, 2u);
    EXPECT_EQ(rec->dwChannel[0], 0u);
    EXPECT_EQ(rec->dwChannel[1], 2u);
    EXPECT_EQ(rec->dwChannel[16 * 8], 1u);
    EXPECT_EQ(rec->dwChannel[16 * 8 + 1], 3u);
    // The layout also updates the editor's split field and marks the editor as laid out.
    EXPECT_STREQ(Text(e, 1052), "2");
    EXPECT_TRUE(e->m_bLaidOut);

    // The 32-channel head with one colour a head is refused with a message and changes nothing.
    CComboBox* type = static_cast<CComboBox*>(View()->GetDlgItem(1085));
    type->SetCurSel(kHeadTypeSamba);
    // A selection set from code raises no CBN_SELCHANGE, so the notification is sent by hand for
    // the view to react to the new head type.
    View()->SendMessage(WM_COMMAND, MAKEWPARAM(1085, CBN_SELCHANGE), LPARAM(type->m_hWnd));
    // The store that comes first lets the chart commit what the layout wrote.
    ASSERT_TRUE(e->Store());
    before.assign(reinterpret_cast<uint8_t*>(rec), reinterpret_cast<uint8_t*>(rec) + sizeof *rec);
    ui_test::TakeMessageBoxes();
    ui_test::AnswerNextDialog([](CDialog& d) {
        // Asking for one colour a head on this type is refused with the too-many-splits message,
        // and the record keeps every byte.
        d.SetDlgItemText(1108, "1");
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Click(e, 1079);
    auto boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kMsgTooManySplits);
    EXPECT_EQ(std::memcmp(before.data(), rec, sizeof *rec), 0);
}

TEST_F(Hollin, PreviewDrawsEachEntryAtItsPosition)
{
    tag_PrintHeadOpt r;
    PcsInitRecord(r, "p");
    r.nColours = 1;
    r.nGroups = 1;
    r.nSplitCount = 2;
    r.fHeadDpi = 254; // 0.1 mm a nozzle
    r.nJetsPerGroup = 100;
    r.dwColourRGB[0] = RGB(200, 0, 0);
    // Positions are in thousandths of a millimetre: 50000 is 50 mm.
    r.nPosA[0][1] = 50000;  // 50 mm
    r.nPosA[1][1] = 120000; // 120 mm
    CPreviewDlg dlg(&r, false);
    // Draws into a white 400 × 300 bitmap and returns the columns on row 280 that have the entry's
    // colour.
    auto drawn = [&](float xs, float ys) {
        dlg.m_fXScale = xs;
        dlg.m_fYScale = ys;
        CBitmap bmp;
        bmp.CreateBitmap(400, 300);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, 400, 300, RGB(255, 255, 255));
        dlg.Draw(dc, CRect(0, 0, 400, 300));
        dc.SelectObject(old);
        std::vector<int> columns;
        for (int x = 0; x < 400; ++x)
            if ((bmp.GetPixel(x, 280) & 0xFFFFFF) == RGB(200, 0, 0)) columns.push_back(x);
        return columns;
    };
    // Scales 1.0 and 0.5 before a slider moves: x = 10 + 50 and 10 + 120, 4 pixels wide around it; the line
    // runs from 290 up by 100 x 0.1 / 0.5 = 20 pixels.
    std::vector<int> cols = drawn(1.0f, 0.5f);
    ASSERT_FALSE(cols.empty());
    auto covers = [](const std::vector<int>& c, int x) { return std::find(c.begin(), c.end(), x) != c.end(); };
    // Both entries are covered at 60 and 130, while the gap between them at 95 is left blank.
    EXPECT_TRUE(covers(cols, 60));
    EXPECT_TRUE(covers(cols, 130));
    EXPECT_FALSE(covers(cols, 95));
    // Slider settings: X 50 gives a scale of 2.1; 50 mm at x = 10 + trunc(50000 / 2100) = 33.
    cols = drawn(50.0f / 25.0f + 0.1f, 0.5f);
    EXPECT_TRUE(covers(cols, 33));
    EXPECT_TRUE(covers(cols, 10 + 57));
    EXPECT_FALSE(covers(cols, 60));

    // The sliders set the scales when released.
    ui_test::AnswerNextDialog([](CDialog& d) {
        auto* s = static_cast<CSliderCtrl*>(d.GetDlgItem(1079));
        CRect rc;
        s->GetClientRect(&rc);
        ui_test::Mouse(s->m_hWnd, WM_LBUTTONDOWN, rc.right - 2, rc.Height() / 2, MK_LBUTTON);
        ui_test::Mouse(s->m_hWnd, WM_LBUTTONUP, rc.right - 2, rc.Height() / 2);
        auto& p = static_cast<CPreviewDlg&>(d);
        const float want = float(s->GetPos()) / 25.0f + 0.1f;
        EXPECT_FLOAT_EQ(p.m_fXScale, want);
        CString t;
        d.GetDlgItemText(1081, t);
        char buf[64];
        std::snprintf(buf, sizeof buf, "X向比率系数:%0.1f", double(want));
        EXPECT_STREQ(t, buf);
        d.EndDialog(IDOK);
    });
    // DoModal opens the dialog, and the queued hook above drives it and closes it with IDOK.
    CPreviewDlg shown(&r, false);
    shown.DoModal();
}

TEST_F(Hollin, SavedSetsAreWhatTheMainProgramReads)
{
    Start(WriteSet("made.pcm", Sample({"First"})));
    // The returned prefill is not needed, so it is dropped.
    AnswerName("Second");
    ASSERT_TRUE(Menu(ID_RECORD_NEW));
    std::string out = (dir / "made.pcm").string();
    ASSERT_TRUE(Menu(ID_FILE_SAVE));
    // The saved file must read back under both sum rules with the same header, and its records
    // must equal the document's in-memory records byte for byte.
    PcsSet plain, perPart;
    ASSERT_EQ(PcsReadFile(out, PcsSumRule::Plain, plain), kPcsOk);
    ASSERT_EQ(PcsReadFile(out, PcsSumRule::PerPart, perPart), kPcsOk);
    EXPECT_EQ(std::memcmp(&plain.header, &perPart.header, sizeof plain.header), 0);
    ASSERT_EQ(perPart.records.size(), 2u);
    EXPECT_EQ(Field(perPart.records[1].szName, 32), "Second");
    EXPECT_EQ(std::memcmp(&perPart.records[0], Doc()->m_Set.RecordAt(0), sizeof(tag_PrintHeadOpt)), 0);
    EXPECT_EQ(std::memcmp(&perPart.records[1], Doc()->m_Set.RecordAt(1), sizeof(tag_PrintHeadOpt)), 0);
#ifdef PCSDUMP_EXE
    std::string listing = (dir / "listing.txt").string();
    ASSERT_EQ(std::system((std::string(PCSDUMP_EXE) + " '" + out + "' > '" + listing + "'").c_str()), 0);
    std::ifstream f(listing);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(text.find("Second"), std::string::npos);
    EXPECT_NE(text.find("First"), std::string::npos);
#endif
}

// The editor's chart: built from the record with the editor's sizes, rebuilt when the colours, groups or splits
// change, shown on the channel page by the page tab (after a commit); its edits are committed by the save and
// read back under the main program's sum rule with the same position words.
TEST_F(Hollin, TheEditorsChartIsEditedSavedAndReadBack)
{
    PcsSet s = Sample({"Charted"});
    // With dwOptions 0 the home side is the left, which is the second word of each position pair.
    s.header.dwOptions = 0; // home on the left: the second word of each pair
    tag_PrintHeadOpt& r = s.records[0];
    r.nColours = 2;
    r.nSplitCount = 2;
    r.nSpotColours = 1;
    // i = 0..3 sets split i / 2 (entries from i / 2 × 128) and colour i % 2. This fills indexes 0,
    // 1, 128 and 129 with channel i at position 1000 × i.
    for (int i = 0; i < 4; ++i) {
        r.dwChannel[(i / 2) * 128 + i % 2] = uint32_t(i);
        r.nPosA[(i / 2) * 128 + i % 2][1] = 1000 * i;
    }
    const std::string p = WriteSet("chart.pcm", s);
    Start(p);
    CRecordEditDlg* e = View()->m_pCurEditor;
    ASSERT_NE(e, nullptr);
    CChromaticCtrl& chart = e->m_chart;
    ASSERT_TRUE(chart.GetSafeHwnd());
    EXPECT_TRUE(chart.IsWindowVisible());
    EXPECT_EQ(chart.CellText(0, 0), "颜色表");
    EXPECT_EQ(chart.CellText(2, 0), "M");
    // The position 3000 is shown in millimetres as "3.000".
    EXPECT_EQ(chart.CellText(2, 3), "3.000");
    EXPECT_EQ(chart.CellText(0, 4), ""); // two splits of one group: four rows
    // Raising the groups to 2 rebuilds the chart with a second group row (G2); setting them back
    // to 1 restores the two-split layout.
    e->SetDlgItemText(1053, "2");
    EXPECT_EQ(chart.CellText(1, 4), "G2");
    e->SetDlgItemText(1053, "1");
    EXPECT_EQ(chart.CellText(0, 3), "S2");
    EXPECT_EQ(chart.CellText(1, 3), "1.000");

    // An X position edited in place: M's second split moves to 7.25 mm.
    const int x = 2 * kChartCellWidth + 5, y = 3 * kChartCellHeight + 5;
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    ui_test::Mouse(chart.m_hWnd, WM_LBUTTONUP, x, y);
    ASSERT_NE(chart.InPlaceEdit(), nullptr);
    chart.InPlaceEdit()->SetWindowText("7.25");
    // The page tab commits, then shows the channels.
    auto* pages = static_cast<CTabCtrl*>(e->GetDlgItem(1062));
    pages->SetCurSel(1);
    NMHDR nm{pages->m_hWnd, 1062, TCN_SELCHANGE};
    e->SendMessage(WM_NOTIFY, 1062, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(chart.GetChannelPage(), 1);
    EXPECT_EQ(chart.CellText(2, 3), "3");
    // The edit was committed into the record: 7.25 mm is stored as 7250 at M's second split, index
    // 129.
    EXPECT_EQ(Doc()->m_Set.RecordAt(0)->nPosA[129][1], 7250);

    ASSERT_TRUE(Menu(ID_FILE_SAVE));
    PcsSet back;
    ASSERT_EQ(PcsReadFile(p, PcsSumRule::PerPart, back), kPcsOk);
    const tag_PrintHeadOpt& b = back.records[0];
    // The other word of each pair is the largest home position minus the entry's own: 7250 − 1000
    // = 6250, and 7250 − 7250 = 0.
    const int32_t home[4] = {0, 1000, 2000, 7250}, other[4] = {7250, 6250, 5250, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.nPosA[(i / 2) * 128 + i % 2][1], home[i]) << i;
        EXPECT_EQ(b.nPosA[(i / 2) * 128 + i % 2][0], other[i]) << i;
        EXPECT_EQ(b.dwChannelInUse[i], 1u) << i;
    }
}

// "Gen Calibration File" hands the editor's head type, resolutions, colours and groups to the calibration dialog.
TEST_F(Hollin, TheCalibrationDialogGetsTheEditorsValues)
{
    PcsSet s = Sample({"Calib"});
    s.records[0].nColours = 6;
    s.records[0].nGroups = 3;
    Start(WriteSet("calib.pcm", s));
    CRecordEditDlg* e = View()->m_pCurEditor;
    ASSERT_NE(e, nullptr);
    auto texts = std::make_shared<std::vector<std::string>>();
    ui_test::AnswerNextDialog([texts](CDialog& d) {
        // Collects the selected text of the six combos (1009 to 1014) before cancelling, so the
        // check does not depend on what the dialog would write.
        for (int id = 1009; id <= 1014; ++id) {
            auto* combo = static_cast<CComboBox*>(d.GetDlgItem(id));
            CString t;
            combo->GetLBText(combo->GetCurSel(), t);
            texts->push_back(t.GetString());
        }
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    Click(e, 1080);
    // The six texts are the form's head-type name, the two resolutions, 6 colours, 3 groups and
    // the last value of 0.
    EXPECT_EQ(*texts, (std::vector<std::string>{"Ricoh-G5", "300", "600", "6C", "3Grp", "0"}));
}

} // namespace
