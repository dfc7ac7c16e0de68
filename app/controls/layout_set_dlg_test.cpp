// The layer layouts' grid editor (its picture and its clicks) and the set-up dialog's commands over a folder of the
// test's own, on the language pack as it ships.
#include "app/controls/layout_set_dlg.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app/controls/msg_box_dlg.h"
#include "app/controls/testing/answer_boxes.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/core/testing/app_fixture.h"
#include "common/record_flags.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

class LayoutSet : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        UseShippedPackAs("LayoutSetTest");
        (void)ui_test::TakeMessageBoxes();
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("LayoutSetTest");
    }
    // The next message boxes answered in turn, their texts noted.
    void Answer(const std::deque<int>& replies) { AnswerBoxes(replies, asked); }
    std::vector<std::string> asked;
};

// An editor 220 x 217: columns of 60 after the 40-pixel number column, rows of 24 below the 25-pixel header.
class EditorWindow
{
  public:
    EditorWindow()
    {
        EXPECT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 220, 217), nullptr, 0));
        EXPECT_TRUE(editor.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 220, 217), &parent, 1196));
    }
    ~EditorWindow() { parent.DestroyWindow(); }
    CWnd parent;
    CLayoutEditor editor;
};

// The picture: header faces, the rows of the layer count white and the rest grey, the grid lines, a number in
// each row and a check face in each cell, marked where the layer word has the kind's bit.
TEST_F(LayoutSet, EditorPaintsItsGrid)
{
    EditorWindow w;
    const uint32_t layout[9] = {3, layer_kind::kColour, 6, 0, 7, 7, 7, 7, 7};
    w.editor.SetLayout(layout);
    CBitmap shot;
    shot.Attach(ui_test::GrabWindow(w.editor));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int x : {3, 43, 103, 163})
        EXPECT_EQ(shot.GetPixel(x, 3), face) << x;
    const COLORREF lines = CLayoutEditor::kLines;
    EXPECT_EQ(shot.GetPixel(0, 60), lines);
    EXPECT_EQ(shot.GetPixel(40, 60), lines);
    EXPECT_EQ(shot.GetPixel(100, 60), lines);
    EXPECT_EQ(shot.GetPixel(160, 60), lines);
    for (int y : {25, 49, 73, 97})
        EXPECT_EQ(shot.GetPixel(130, y), lines) << y;
    EXPECT_EQ(shot.GetPixel(45, 28), CLayoutEditor::kRows);
    EXPECT_EQ(shot.GetPixel(130, 150), CLayoutEditor::kEmpty);
    EXPECT_EQ(shot.GetPixel(20, 110), CLayoutEditor::kEmpty) << "no row number beyond the layer count";
    // Row numbers: ink in the number column of each row.
    for (int row = 0; row < 3; ++row) {
        const CRect cell(2, 27 + row * 24, 38, 48 + row * 24);
        EXPECT_GT(cell.Width() * cell.Height() - ui_test::CountPixels(shot, cell, CLayoutEditor::kRows), 0) << row;
    }
    // Check faces: the 20 x 20 box centred in each cell, its mark where the bit is set.
    const bool marked[3][3] = {{true, false, false}, {false, true, true}, {false, false, false}};
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k) {
            const int cx = 40 + k * 60 + 30, cy = 25 + row * 24 + 12;
            const CRect inner(cx - 8, cy - 8, cx + 8, cy + 8);
            EXPECT_EQ(ui_test::CountPixels(shot, inner, GetSysColor(COLOR_WINDOWTEXT)) > 0, marked[row][k])
                << row << " " << k;
            EXPECT_GT(ui_test::CountPixels(shot, inner, GetSysColor(COLOR_WINDOW)), 0);
        }
}

// Clicks toggle the bit of the cell's kind in the cell's layer; left of the checks, in the header, below the last
// layer or right of the three columns nothing changes.
TEST_F(LayoutSet, EditorClicksAsAHitTestTable)
{
    EditorWindow w;
    const uint32_t layout[9] = {3, 0, 0, 0, 0, 0, 0, 0, 0};
    w.editor.SetLayout(layout);
    struct Case
    {
        int x, y;
        int layer; // -1: nothing changes
        int kind;
    } cases[] = {
        {39, 30, -1, 0}, {40, 24, -1, 0}, {40, 25, 0, 0},   {99, 48, 0, 0},  {100, 49, 1, 1},
        {219, 96, 2, 2}, {60, 97, -1, 0}, {60, 200, -1, 0}, {5, 100, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        uint32_t before[9];
        w.editor.GetLayout(before);
        ui_test::Mouse(w.editor, WM_LBUTTONDOWN, c.x, c.y);
        ui_test::Mouse(w.editor, WM_LBUTTONUP, c.x, c.y);
        uint32_t after[9];
        w.editor.GetLayout(after);
        if (c.layer >= 0) before[1 + c.layer] ^= 1u << c.kind;
        EXPECT_EQ(std::vector<uint32_t>(after, after + 9), std::vector<uint32_t>(before, before + 9));
    }
}

// The set-up dialog: opens on the layout the profile names (case aside); add over an existing name asks 51645 and
// replaces its data, a new name is added and selected, an empty name or one with a separator gets 51637; rename
// replaces the entry; save copies the editor's layout and renames when the name changed; deleting the only layout
// leaves the three buttons disabled.
TEST_F(LayoutSet, SetupDialogCommands)
{
    const std::string folder = app->ConfigLoad().MediumFolder();
    std::filesystem::create_directories(folder);
    CPrtLayoutMan& layouts = app->DataFiles().Layouts();
    (void)layouts.Load(folder.c_str());
    tag_LAYER_DATA one{};
    one.nLayerCount = 1;
    ASSERT_TRUE(layouts.Add(one, "A"));
    ASSERT_TRUE(layouts.Add(one, "B"));
    ASSERT_TRUE(app->WriteProfileString("Option", "Layout", "b"));

    CLayoutSetDlg dlg(app->DataFiles(), app->RunSettings(), app->Profile(), nullptr);
    auto enabled = [](CDialog& d, UINT id) { return d.GetDlgItem(int(id))->IsWindowEnabled() != FALSE; };
    auto text = [](CDialog& d, UINT id) {
        CString s;
        d.GetDlgItemText(int(id), s);
        return std::string(s.GetString());
    };
    auto click = [](CDialog& d, UINT id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    ui_test::AnswerNextDialog([&](CDialog& d) {
        auto* names = static_cast<CListBox*>(d.GetDlgItem(kLsNames));
        auto* editor = static_cast<CLayoutEditor*>(d.GetDlgItem(kLsEditor));
        auto* count = static_cast<CComboBox*>(d.GetDlgItem(kLsCount));
        EXPECT_EQ(names->GetCurSel(), 1);
        EXPECT_EQ(text(d, kLsName), "B");

        // The layer count list sets the editor's count.
        count->SetCurSel(3);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kLsCount, CBN_SELCHANGE), 0);
        EXPECT_EQ(editor->GetLayerCount(), 4);

        d.SetDlgItemText(kLsName, "a");
        Answer({IDNO, IDYES});
        click(d, kLsAdd);
        EXPECT_EQ(layouts.GetAt(0)->Data.nLayerCount, 1u);
        click(d, kLsAdd);
        EXPECT_EQ(layouts.GetAt(0)->Data.nLayerCount, 4u);
        EXPECT_STREQ(layouts.GetAt(0)->szName, "A");
        EXPECT_EQ(asked, (std::vector<std::string>{"该名称已存在，是否替换？", "该名称已存在，是否替换？"}));

        d.SetDlgItemText(kLsName, "C");
        click(d, kLsAdd);
        EXPECT_EQ(names->GetCount(), 3);
        EXPECT_EQ(names->GetCurSel(), 2);
        for (const char* bad : {"", "x/y"}) {
            asked.clear();
            d.SetDlgItemText(kLsName, bad);
            Answer({IDOK});
            click(d, kLsAdd);
            EXPECT_EQ(asked, std::vector<std::string>{"请输入有效的名称。"}) << bad;
        }

        // Rename C to D; save with the name kept writes the editor's layout, with a new name renames it.
        d.SetDlgItemText(kLsName, "D");
        click(d, kLsRename);
        CString entry;
        names->GetText(2, entry);
        EXPECT_STREQ(entry, "D");
        EXPECT_TRUE(std::filesystem::exists(folder + "/D.lay"));
        const uint32_t two[9] = {2, 1, 2, 0, 0, 0, 0, 0, 0};
        editor->SetLayout(two);
        click(d, kLsSave);
        EXPECT_EQ(layouts.GetAt(2)->Data.nLayerCount, 2u);
        EXPECT_EQ(CPrtLayoutMan::ReadLayoutFile(folder + "/D.lay")->Data.dwLayer[1], 2u);
        d.SetDlgItemText(kLsName, "E");
        click(d, kLsSave);
        EXPECT_STREQ(layouts.GetAt(2)->szName, "E");
        EXPECT_FALSE(std::filesystem::exists(folder + "/D.lay"));
        EXPECT_EQ(CPrtLayoutMan::ReadLayoutFile(folder + "/E.lay")->Data.nLayerCount, 2u);

        // Deleting down to the first entry leaves no selection and the buttons disabled.
        for (int sel : {2, 1, 0}) {
            names->SetCurSel(sel);
            d.SendMessage(WM_COMMAND, MAKEWPARAM(kLsNames, LBN_SELCHANGE), 0);
            click(d, kLsDelete);
        }
        EXPECT_EQ(names->GetCount(), 0);
        EXPECT_EQ(layouts.GetCount(), 0);
        for (UINT id : {kLsRename, kLsDelete, kLsSave})
            EXPECT_FALSE(enabled(d, id)) << id;
        // Its own close button ends it (a window manager may give it none on its frame).
        CWnd* close = d.GetDlgItem(IDCANCEL);
        EXPECT_TRUE(close && close->IsWindowVisible());
        if (close)
            click(d, IDCANCEL);
        else
            d.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(dlg.IsModified());
}

} // namespace
