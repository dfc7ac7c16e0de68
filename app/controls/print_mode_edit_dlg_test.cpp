// The print-mode editor on the language pack as it ships, over a media folder of the test's own: a record shown
// and saved back, the commands' name rules and questions, the layout entry and the rules between controls.
#include "app/controls/print_mode_edit_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/controls/layout_set_dlg.h"
#include "app/controls/msg_box_dlg.h"
#include "app/controls/testing/answer_boxes.h"
#include "app/controls/testing/shipped_pack.h"
#include "app/core/task_setup.h"
#include "app/core/testing/app_fixture.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

namespace {

constexpr const char* kNoName = "请输入打印模式名称。";
constexpr const char* kOverwrite = "该打印模式已存在，是否用当前设置覆盖？";
constexpr const char* kDeleteAsk = "确定删除所选打印模式吗？";

class PrintModeEdit : public ::testing::Test, public AppFixtureBase
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        UseShippedPackAs("PrintModeEditTest");
        (void)ui_test::TakeMessageBoxes();
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        folder = app->ConfigLoad().MediumFolder();
        std::filesystem::create_directories(folder);
        (void)app->DataFiles().PrintModes().Load(folder.c_str());
        (void)app->DataFiles().Layouts().Load(folder.c_str());
        (void)app->DataFiles().Media().Load(folder.c_str());
        TaskSetupRemembered().pPrtMode = nullptr;
    }
    void TearDown() override
    {
        TaskSetupRemembered().pPrtMode = nullptr;
        ui_test::ProcessEvents();
        CResourceChain::Get().RemoveModule("PrintModeEditTest");
    }
    // The next message boxes answered in turn, their texts noted.
    void Answer(const std::deque<int>& replies) { AnswerBoxes(replies, asked); }
    // Runs the editor, fn on it while it is open.
    void RunEditor(CPrintModeEditDlg& dlg, std::function<void(CPrintModeEditDlg&)> fn)
    {
        ui_test::AnswerNextDialog([&](CDialog& d) {
            fn(dlg);
            d.EndDialog(IDCANCEL);
        });
        (void)dlg.DoModal();
    }
    static void Click(CDialog& d, UINT id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static void Choose(CDialog& d, UINT id, int index, UINT code = CBN_SELCHANGE)
    {
        static_cast<CStringListCtrl*>(d.GetDlgItem(static_cast<int>(id)))->SetCurSel(index);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0);
    }
    static int Sel(CDialog& d, UINT id)
    {
        return static_cast<CStringListCtrl*>(d.GetDlgItem(static_cast<int>(id)))->GetCurSel();
    }
    std::vector<uint8_t> File(const std::string& name) const { return ReadBytes(folder + "/" + name + ".pmc"); }

    std::string folder;
    std::vector<std::string> asked;
};

tag_LAYER_DATA Layout(uint32_t count, std::initializer_list<uint32_t> words)
{
    tag_LAYER_DATA d{};
    d.nLayerCount = count;
    std::fill(std::begin(d.dwLayer), std::end(d.dwLayer), 0u);
    std::copy(words.begin(), words.end(), d.dwLayer);
    return d;
}

// A record whose every field the editor shows holds a value it can show, none of them its default.
tag_PRTMODE_PARAM FullRecord(const tag_LAYER_DATA& layers)
{
    tag_PRTMODE_PARAM r{};
    r.dwFlags = (1u << 0) | (1u << 1) | (1u << 4) | (1u << 7);
    r.nFixedPass = 12;
    r.dwChecks = 0b1010;
    r.nSpeedLevel = 2;
    r.nYSpeedIndex = 3;
    r.nMaskLineDiv = 5;
    r.fInkVolume = 3.0f;
    r.nFeatherType = 6;
    r.nFeatherNozzles = 33;
    r.nWhiteMode = 3;
    r.nWhiteRepeat = 4;
    r.fWhiteDensity = 55.5f;
    r.bAltHalves = 1;
    r.bHighRes = 1;
    r.nCombo1084 = 2;
    r.nCombo1086 = 3;
    r.nVarnishMode = 4;
    r.nMicroOption = 0;
    r.nEdit1145 = 9;
    r.nFollowLayer = 5;
    r.nFollowLayer2 = 24;
    r.fVarnishDensity = 80.25f;
    r.Layers = layers;
    std::strcpy(r.szMedia, "Paper");
    r.dwHiddenChecks = 0x1A5;
    r.fSlant = 12.5f;
    return r;
}

// A record is shown in the controls and the controls saved back give the same bytes over every field the editor
// owns; the lists that hold values select by value (a layout by its count and words, a medium without case, an ink
// volume within 0.2 of its entry, a feather code by the table), and entry 1256 is enabled for feather entry 7 only.
TEST_F(PrintModeEdit, RecordShownAndSavedBackByteForByte)
{
    ASSERT_TRUE(app->DataFiles().Layouts().Add(Layout(1, {7}), "One"));
    ASSERT_TRUE(app->DataFiles().Layouts().Add(Layout(2, {1, 6}), "Two"));
    tag_Medium_Property medium{};
    ASSERT_TRUE(app->DataFiles().Media().Add(medium, "Film"));
    ASSERT_TRUE(app->DataFiles().Media().Add(medium, "Paper"));
    const tag_PRTMODE_PARAM full = FullRecord(Layout(2, {1, 6}));
    ASSERT_TRUE(app->DataFiles().PrintModes().Add(full, "A"));
    tag_PRTMODE_PARAM* fine = app->DataFiles().PrintModes().Add(full, "Fine");
    ASSERT_TRUE(fine);
    TaskSetupRemembered().pPrtMode = fine;

    CPrintModeEditDlg dlg(app->DataFiles(), app->RunSettings(), app->Profile(), nullptr);
    RunEditor(dlg, [&](CPrintModeEditDlg& d) {
        // The mode the task dialog chose last is the one shown.
        EXPECT_EQ(Sel(d, kPeList), 1);
        EXPECT_EQ(d.Current(), fine);
        CString name;
        d.GetDlgItemText(kPeName, name);
        EXPECT_STREQ(name, "Fine");
        EXPECT_EQ(Sel(d, kPeFixedPass), 11);
        EXPECT_EQ(Sel(d, kPeFollow), 5);
        EXPECT_EQ(Sel(d, kPeFollow2), 24);
        EXPECT_EQ(Sel(d, kPeLayout), 2);
        EXPECT_EQ(Sel(d, kPeMedia), 2);
        EXPECT_EQ(Sel(d, kPeFeather), 4) << "code 6 stands at entry 4";
        EXPECT_EQ(Sel(d, kPeInkVolume), 3);
        EXPECT_EQ(Sel(d, kPeWhite), 3);
        EXPECT_EQ(d.IsDlgButtonChecked(kPeFixedRadio), UINT(BST_CHECKED));
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(d.IsDlgButtonChecked(static_cast<int>(kPeHiddenFirst) + i), (0xA5u >> i) & 1u) << i;
        for (UINT id : {UINT(kPeHiddenFirst), 1100u, 1243u, 1146u})
            EXPECT_FALSE(d.GetDlgItem(static_cast<int>(id))->IsWindowVisible()) << id;
        EXPECT_FALSE(d.GetDlgItem(kPeFeatherNozzles)->IsWindowEnabled());

        tag_PRTMODE_PARAM saved = *fine;
        std::memset(&saved.dwFlags, 0xEE,
                    offsetof(tag_PRTMODE_PARAM, reserved100) - offsetof(tag_PRTMODE_PARAM, dwFlags));
        ASSERT_TRUE(d.SaveRecord(&saved));
        EXPECT_EQ(0, std::memcmp(&saved, fine, offsetof(tag_PRTMODE_PARAM, dwSum)));

        // Values chosen by value: the table gives what the controls select and what a save stores.
        struct Case
        {
            const char* what;
            void (*set)(tag_PRTMODE_PARAM&);
            UINT list;
            int shown;
            void (*check)(const tag_PRTMODE_PARAM&);
        } cases[] = {
            {"ink just below an entry", [](tag_PRTMODE_PARAM& r) { r.fInkVolume = 1.69f; }, kPeInkVolume, 1,
             [](const tag_PRTMODE_PARAM& r) { EXPECT_EQ(r.fInkVolume, 1.5f); }},
            {"ink just above an entry", [](tag_PRTMODE_PARAM& r) { r.fInkVolume = 7.81f; }, kPeInkVolume, 8,
             [](const tag_PRTMODE_PARAM& r) { EXPECT_EQ(r.fInkVolume, 8.0f); }},
            {"feather code 7", [](tag_PRTMODE_PARAM& r) { r.nFeatherType = 7; }, kPeFeather, 7,
             [](const tag_PRTMODE_PARAM& r) { EXPECT_EQ(r.nFeatherType, 7u); }},
            {"feather code 3", [](tag_PRTMODE_PARAM& r) { r.nFeatherType = 3; }, kPeFeather, 1,
             [](const tag_PRTMODE_PARAM& r) { EXPECT_EQ(r.nFeatherType, 3u); }},
            {"no fixed pass count", [](tag_PRTMODE_PARAM& r) { r.nFixedPass = 0; }, kPeFixedPass, 0,
             [](const tag_PRTMODE_PARAM& r) { EXPECT_EQ(r.nFixedPass, 0u); }},
            {"no follow-up layer", [](tag_PRTMODE_PARAM& r) { r.nFollowLayer = 0; }, kPeFollow, 0,
             [](const tag_PRTMODE_PARAM& r) { EXPECT_EQ(r.nFollowLayer, 0u); }},
            {"medium in other case", [](tag_PRTMODE_PARAM& r) { std::strcpy(r.szMedia, "fILM"); }, kPeMedia, 1,
             [](const tag_PRTMODE_PARAM& r) { EXPECT_STREQ(r.szMedia, "Film"); }},
            {"unknown medium", [](tag_PRTMODE_PARAM& r) { std::strcpy(r.szMedia, "Glass"); }, kPeMedia, 0,
             [](const tag_PRTMODE_PARAM& r) { EXPECT_STREQ(r.szMedia, ""); }},
            {"one layer", [](tag_PRTMODE_PARAM& r) { r.Layers = Layout(1, {7}); }, kPeLayout, 0,
             [](const tag_PRTMODE_PARAM& r) {
                 EXPECT_EQ(r.Layers.nLayerCount, 1u);
                 for (uint32_t w : r.Layers.dwLayer)
                     EXPECT_EQ(w, 255u);
             }},
            {"two layers, other words",
             [](tag_PRTMODE_PARAM& r) {
                 r.Layers = Layout(2, {1, 4});
             },
             kPeLayout, 0, [](const tag_PRTMODE_PARAM& r) { EXPECT_EQ(r.Layers.nLayerCount, 1u); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            tag_PRTMODE_PARAM r = full;
            c.set(r);
            ASSERT_TRUE(d.LoadRecord(&r));
            EXPECT_EQ(Sel(d, c.list), c.shown);
            EXPECT_EQ(d.GetDlgItem(kPeFeatherNozzles)->IsWindowEnabled() != FALSE, Sel(d, kPeFeather) == 7);
            EXPECT_EQ(d.IsDlgButtonChecked(kPeFixedRadio) == BST_CHECKED, r.nFixedPass != 0);
            ASSERT_TRUE(d.SaveRecord(&r));
            c.check(r);
        }
        (void)d.LoadRecord(fine);
    });
    EXPECT_FALSE(dlg.IsModified());
}

// New, save and delete: the name's rules (62 characters kept, ";" made "-" on save, no name or no single path
// component gets 134), new over an existing name asks 135 and Cancel changes nothing while OK overwrites it under
// its id, a save whose rename is refused writes nothing, and delete asks 142.
TEST_F(PrintModeEdit, CommandsKeepTheNameRules)
{
    tag_PRTMODE_PARAM base{};
    base.nYSpeedIndex = 1;
    base.nMaskLineDiv = 1;
    base.fInkVolume = 1.0f;
    ASSERT_TRUE(app->DataFiles().PrintModes().Add(base, "Draft"));
    ASSERT_TRUE(app->DataFiles().PrintModes().Add(base, "Photo"));
    const std::vector<uint8_t> photoFile = File("Photo");
    const std::string longName(70, 'x');

    CPrintModeEditDlg dlg(app->DataFiles(), app->RunSettings(), app->Profile(), nullptr);
    RunEditor(dlg, [&](CPrintModeEditDlg& d) {
        auto* list = static_cast<CListBox*>(d.GetDlgItem(kPeList));
        ASSERT_EQ(d.Current(), app->DataFiles().PrintModes().FindByName("Draft"));
        for (const char* bad : {"", "a/b", "..", "x\\y"}) {
            for (UINT command : {kPeNew, kPeSave}) {
                asked.clear();
                d.SetDlgItemText(kPeName, bad);
                Answer({IDOK});
                Click(d, command);
                EXPECT_EQ(asked, std::vector<std::string>{kNoName}) << bad << " " << command;
            }
        }
        EXPECT_EQ(app->DataFiles().PrintModes().GetCount(), 2);

        // New over an existing name: Cancel leaves the file and the manager; OK overwrites under the same id.
        d.SetDlgItemText(kPeName, "Photo");
        d.SetDlgItemText(kPeWhiteRepeat, "6");
        asked.clear();
        Answer({IDCANCEL, IDOK});
        Click(d, kPeNew);
        EXPECT_EQ(File("Photo"), photoFile);
        EXPECT_EQ(app->DataFiles().PrintModes().FindByName("Photo")->nWhiteRepeat, 0u);
        Click(d, kPeNew);
        EXPECT_EQ(asked, (std::vector<std::string>{kOverwrite, kOverwrite}));
        const tag_PRTMODE_PARAM* photo = app->DataFiles().PrintModes().FindByName("Photo");
        EXPECT_EQ(photo->nWhiteRepeat, 6u);
        EXPECT_EQ(photo->nId, 1u);
        EXPECT_EQ(CPrtModeMan::ReadFile(folder + "/Photo.pmc")->nWhiteRepeat, 6u);
        EXPECT_EQ(app->DataFiles().PrintModes().GetCount(), 2);
        EXPECT_TRUE(d.IsModified());

        // A new name: added, listed, selected and current, with 62 of its 70 characters.
        d.SetDlgItemText(kPeName, longName.c_str());
        Click(d, kPeNew);
        ASSERT_EQ(list->GetCount(), 3);
        EXPECT_EQ(list->GetCurSel(), 2);
        EXPECT_STREQ(d.Current()->szName, longName.substr(0, 62).c_str());
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + longName.substr(0, 62) + ".pmc"));

        // Save under a name with ";": renamed to the "-" form, the list entry replaced, the file moved.
        d.SetDlgItemText(kPeName, "Fast;Matte");
        d.SetDlgItemText(kPeWhiteRepeat, "8");
        Click(d, kPeSave);
        EXPECT_STREQ(d.Current()->szName, "Fast-Matte");
        CString entry;
        list->GetText(2, entry);
        EXPECT_STREQ(entry, "Fast-Matte");
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + longName.substr(0, 62) + ".pmc"));
        EXPECT_EQ(CPrtModeMan::ReadFile(folder + "/Fast-Matte.pmc")->nWhiteRepeat, 8u);
        // A change of case alone is a rename too: one file, in the new case.
        d.SetDlgItemText(kPeName, "fast-matte");
        Click(d, kPeSave);
        EXPECT_TRUE(std::filesystem::exists(folder + "/fast-matte.pmc"));
        EXPECT_FALSE(std::filesystem::exists(folder + "/Fast-Matte.pmc"));

        // Saving under the name of another mode: the rename is refused, "Failed" shown, no file written.
        const std::vector<uint8_t> own = File("fast-matte");
        asked.clear();
        d.SetDlgItemText(kPeName, "Photo");
        d.SetDlgItemText(kPeWhiteRepeat, "9");
        Answer({IDOK});
        Click(d, kPeSave);
        EXPECT_EQ(asked, std::vector<std::string>{"Failed"});
        EXPECT_EQ(CPrtModeMan::ReadFile(folder + "/Photo.pmc")->nWhiteRepeat, 6u);
        EXPECT_EQ(File("fast-matte"), own);
        EXPECT_EQ(d.Current()->nWhiteRepeat, 8u);

        // Delete: No keeps it; Yes removes the mode, its file and its entry, and forgets it where it was chosen.
        TaskSetupRemembered().pPrtMode = d.Current();
        app->DataFiles().SetCurrentPrintMode(d.Current());
        asked.clear();
        Answer({IDNO, IDYES});
        Click(d, kPeDelete);
        EXPECT_EQ(app->DataFiles().PrintModes().GetCount(), 3);
        Click(d, kPeDelete);
        EXPECT_EQ(asked, (std::vector<std::string>{kDeleteAsk, kDeleteAsk}));
        EXPECT_EQ(app->DataFiles().PrintModes().GetCount(), 2);
        EXPECT_EQ(list->GetCount(), 2);
        EXPECT_EQ(d.Current(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(folder + "/fast-matte.pmc"));
        EXPECT_EQ(TaskSetupRemembered().pPrtMode, nullptr);
        EXPECT_EQ(app->DataFiles().CurrentPrintMode(), &app->DataFiles().DefaultPrintMode());
    });
}

// The print modes the build ships (the program folder's media folder) are complete: each, chosen in the list, is
// copied with 新建 under a new name without a word from the checks, byte for byte over what the editor shows.
TEST_F(PrintModeEdit, EveryShippedModeIsCopiedWithNew)
{
    const std::string shipped = VELKOR_SHIPPED_MEDIUM;
    int copied = 0;
    for (const auto& e : std::filesystem::directory_iterator(shipped))
        if (e.path().extension() == ".pmc")
            std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string());
    ASSERT_TRUE(app->DataFiles().PrintModes().Load(folder.c_str()));
    ASSERT_NE(app->DataFiles().PrintModes().FindByName("Auto"), nullptr);
    const int count = app->DataFiles().PrintModes().GetCount();
    CPrintModeEditDlg dlg(app->DataFiles(), app->RunSettings(), app->Profile(), nullptr);
    RunEditor(dlg, [&](CPrintModeEditDlg& d) {
        for (int i = 0; i < count; ++i) {
            const tag_PRTMODE_PARAM original = *app->DataFiles().PrintModes().GetAt(i);
            const std::string name = std::string(original.szName) + "-copy";
            auto* list = static_cast<CListBox*>(d.GetDlgItem(kPeList));
            int at = 0;
            while (at < list->GetCount() &&
                   list->GetItemData(at) != reinterpret_cast<uintptr_t>(app->DataFiles().PrintModes().GetAt(i)))
                ++at;
            Choose(d, kPeList, at, LBN_SELCHANGE);
            d.SetDlgItemText(kPeName, name.c_str());
            Click(d, kPeNew);
            EXPECT_TRUE(ui_test::TakeMessageBoxes().empty()) << original.szName;
            const tag_PRTMODE_PARAM* copy = app->DataFiles().PrintModes().FindByName(name.c_str());
            ASSERT_NE(copy, nullptr) << original.szName;
            tag_PRTMODE_PARAM expected = original;
            expected.nId = copy->nId;
            std::memset(expected.szName, 0, sizeof expected.szName);
            std::strcpy(expected.szName, name.c_str());
            // A new record starts from zeros: what the editor does not show is not copied (the density factor),
            // and of the lamp word it keeps the four checks.
            expected.dwChecks &= 0xFu;
            expected.fDensityFactor = 0.0f;
            expected.dwSum = copy->dwSum;
            EXPECT_EQ(std::memcmp(copy, &expected, sizeof expected), 0) << original.szName;
            ++copied;
        }
    });
    EXPECT_EQ(copied, count);
}

// A value a field cannot take is refused in the program's language, the field named by its label: a list with no
// entry chosen (a print mode stored without a Y speed) and a count that is no number.
TEST_F(PrintModeEdit, ARefusedFieldIsNamedInTheProgramsLanguage)
{
    tag_PRTMODE_PARAM noYSpeed{};
    noYSpeed.nMaskLineDiv = 1;
    noYSpeed.fInkVolume = 1.0f;
    ASSERT_TRUE(app->DataFiles().PrintModes().Add(noYSpeed, "Old"));
    CPrintModeEditDlg dlg(app->DataFiles(), app->RunSettings(), app->Profile(), nullptr);
    RunEditor(dlg, [&](CPrintModeEditDlg& d) {
        d.SetDlgItemText(kPeName, "Copy");
        Click(d, kPeNew);
        Choose(d, kPeYSpeed, 0);
        d.SetDlgItemText(kPeWhiteRepeat, "x");
        Click(d, kPeNew);
    });
    std::vector<std::string> texts;
    for (const auto& box : ui_test::TakeMessageBoxes())
        texts.push_back(box.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"“Y 速度”：请从列表中选择一项。", "“白墨重复”：请输入一个不小于 0 的整数。"}));
    EXPECT_EQ(app->DataFiles().PrintModes().FindByName("Copy"), nullptr);
}

// A program folder without its media folder: the first new mode makes it and is listed. A mode whose file cannot be
// written is not listed and the window says which and where.
TEST_F(PrintModeEdit, ANewModeMakesTheMissingFolderAndAFailedWriteIsSaid)
{
    std::filesystem::remove_all(folder);
    (void)app->DataFiles().PrintModes().Load(folder.c_str());
    CPrintModeEditDlg dlg(app->DataFiles(), app->RunSettings(), app->Profile(), nullptr);
    RunEditor(dlg, [&](CPrintModeEditDlg& d) {
        auto* list = static_cast<CListBox*>(d.GetDlgItem(kPeList));
        asked.clear();
        d.SetDlgItemText(kPeName, "Std4");
        Click(d, kPeNew);
        EXPECT_TRUE(asked.empty());
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/Std4.pmc"));
        EXPECT_EQ(list->GetCount(), 1);

        // A folder in the file's place: the write fails.
        std::filesystem::create_directory(folder + "/Blocked.pmc");
        Answer({IDOK});
        d.SetDlgItemText(kPeName, "Blocked");
        Click(d, kPeNew);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("打印模式“Blocked”未能保存"), std::string::npos) << asked[0];
        EXPECT_NE(asked[0].find(folder + "/Blocked.pmc"), std::string::npos) << asked[0];
        EXPECT_EQ(list->GetCount(), 1);
        EXPECT_EQ(app->DataFiles().PrintModes().GetCount(), 1);

        // The current mode's own file cannot be written again: said too.
        asked.clear();
        Answer({IDOK});
        d.SetDlgItemText(kPeName, "Std4");
        std::filesystem::remove(folder + "/Std4.pmc");
        std::filesystem::create_directory(folder + "/Std4.pmc");
        Click(d, kPeSave);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("打印模式“Std4”未能保存"), std::string::npos) << asked[0];
    });
}

// The layout list's last entry opens the set-up dialog: closed without a change the former entry is chosen again,
// after a change the list is made anew; checks 1282 and 1103 exclude each other; entry 1256 follows feather entry 7.
TEST_F(PrintModeEdit, LayoutEntryAndControlRules)
{
    ASSERT_TRUE(app->DataFiles().Layouts().Add(Layout(2, {1, 2}), "Two"));
    CPrintModeEditDlg dlg(app->DataFiles(), app->RunSettings(), app->Profile(), nullptr);
    RunEditor(dlg, [&](CPrintModeEditDlg& d) {
        auto* layouts = static_cast<CComboBox*>(d.GetDlgItem(kPeLayout));
        ASSERT_EQ(layouts->GetCount(), 3);
        CString last;
        layouts->GetLBText(2, last);
        EXPECT_STREQ(last, "布局设置……");
        Choose(d, kPeLayout, 1);
        int opened = 0;
        ui_test::AnswerNextDialog([&](CDialog& s) {
            opened += dynamic_cast<CLayoutSetDlg*>(&s) != nullptr;
            s.EndDialog(IDCANCEL);
        });
        Choose(d, kPeLayout, 2);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(Sel(d, kPeLayout), 1);
        ui_test::AnswerNextDialog([&](CDialog& s) {
            s.SetDlgItemText(kLsName, "Three");
            Click(s, kLsAdd);
            s.EndDialog(IDCANCEL);
        });
        Choose(d, kPeLayout, 2);
        ASSERT_EQ(layouts->GetCount(), 4);
        CString added;
        layouts->GetLBText(2, added);
        EXPECT_STREQ(added, "Three");

        struct Exclusive
        {
            UINT checked, other;
        } pairs[] = {{kPeCheck1282, kPeCheck1103}, {kPeCheck1103, kPeCheck1282}};
        for (const Exclusive& p : pairs) {
            d.CheckDlgButton(static_cast<int>(p.other), BST_CHECKED);
            d.CheckDlgButton(static_cast<int>(p.checked), BST_CHECKED);
            Click(d, p.checked);
            EXPECT_EQ(d.IsDlgButtonChecked(static_cast<int>(p.other)), UINT(BST_UNCHECKED)) << p.checked;
            EXPECT_EQ(d.IsDlgButtonChecked(static_cast<int>(p.checked)), UINT(BST_CHECKED)) << p.checked;
        }
        for (int entry = 0; entry < 8; ++entry) {
            Choose(d, kPeFeather, entry);
            EXPECT_EQ(d.GetDlgItem(kPeFeatherNozzles)->IsWindowEnabled() != FALSE, entry == 7) << entry;
        }
        // White mode 5 is not offered.
        EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(kPeWhite))->GetCount(), 4);
    });
}

} // namespace
