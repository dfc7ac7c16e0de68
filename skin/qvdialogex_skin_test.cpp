// The framed dialog's initialisation: the walk that binds a template's standard controls to skinned objects, the
// data exchange around it, the objects' end, and the unit text put in place of "mm".
#include <gtest/gtest.h>

#include <typeinfo>

#include "skin/qvdialogex.h"
#include "skin/skinctrls.h"
#include "skin/testing/frame_fixture.h"
#include "skin/xpbutton.h"

namespace {

using namespace skin_test;

constexpr UINT kStatic = 0xFFFF;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

CDlgItemTemplate Item(UINT id, const char* cls, DWORD style, const char* text = "", DWORD exStyle = 0)
{
    const int y = int(id % 10) * 14;
    return CDlgItemTemplate{id, cls, kChild | style, exStyle, 5, y, 80, 12, text};
}

// A control of every kind the walk meets.
std::vector<CDlgItemTemplate> EveryKind()
{
    return {
        Item(1100, "Button", BS_PUSHBUTTON, "Push"),
        Item(1101, "Button", BS_DEFPUSHBUTTON, "Default"),
        Item(1102, "Button", BS_AUTOCHECKBOX, "Check"),
        Item(1103, "Button", BS_AUTO3STATE, "Three states"),
        Item(1104, "Button", BS_AUTORADIOBUTTON | WS_GROUP, "Radio 1"),
        Item(1105, "Button", BS_AUTORADIOBUTTON, "Radio 2"),
        Item(1106, "Button", BS_GROUPBOX | WS_GROUP, "Group"),
        Item(1107, "Edit", ES_AUTOHSCROLL, "", WS_EX_CLIENTEDGE),
        Item(1108, "ComboBox", CBS_DROPDOWN),
        Item(1109, "ComboBox", CBS_DROPDOWNLIST),
        Item(kStatic, "Static", 0, "Label"),
        Item(1110, "Static", 0, "Own id"),
        Item(1111, "ListBox", LBS_NOTIFY),
        Item(1112, "msctls_progress32", 0),
        Item(1113, "SysTabControl32", 0),
        Item(1114, "SysListView32", 0),
        Item(1115, "Button", BS_PUSHBUTTON, "Bound by the dialog"),
    };
}

class CSkinDlg : public CQVDialogEx
{
  public:
    int check = 1;
    int radio = 1;
    CString text = "12.5";
    int combo = 2;
    CButton own;
    BOOL OnInitDialog() override
    {
        auto* c = static_cast<CComboBox*>(GetDlgItem(1109));
        for (const char* s : {"a", "b", "c"})
            c->AddString(s);
        return CQVDialogEx::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, 1115, own);
        DDX_Check(dx, 1102, check);
        DDX_Radio(dx, 1104, radio);
        DDX_Text(dx, 1107, text);
        DDX_CBIndex(dx, 1109, combo);
    }
};

// What one entry of the skinned list should be.
struct Want
{
    const std::type_info* type;
    int id;
    UINT buttonType;
};

class FrameSkin : public SkinTest
{
  protected:
    static std::vector<HWND> Handles(const CQVDialogEx& dlg)
    {
        std::vector<HWND> hs;
        for (CWnd* w : dlg.GetSkinnedChildren())
            hs.push_back(w->m_hWnd);
        return hs;
    }
};

// The walk binds, in walk order, the objects the class table gives; three-state boxes, list box, progress bar, tab
// control, list view and the static with its own id stay plain; the drop-down's inner edit is skinned too; a control
// the dialog bound itself keeps its object.
TEST_F(FrameSkin, WalkBindsTheTableKinds)
{
    for (BOOL all : {FALSE, TRUE}) {
        SCOPED_TRACE(::testing::Message() << "replace all statics " << all);
        CSkinDlg dlg;
        dlg.EableAllSubWnd(all);
        ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0, EveryKind()), nullptr));
        std::vector<Want> want = {
            {&typeid(CXPButton), 1100, BS_PUSHBUTTON},
            {&typeid(CXPButton), 1101, BS_DEFPUSHBUTTON},
            {&typeid(CXPButton), 1102, BS_AUTOCHECKBOX},
            {&typeid(CXPButton), 1104, BS_AUTORADIOBUTTON},
            {&typeid(CXPButton), 1105, BS_AUTORADIOBUTTON},
            {&typeid(CGroupStatic), 1106, 0},
            {&typeid(CQVEditEx), 1107, 0},
            {&typeid(CXPComboBox), 1108, 0},
            {&typeid(CQVEditEx), -1, 0}, // the drop-down's own edit
            {&typeid(CXPComboBox), 1109, 0},
            {&typeid(CHotTxtctrl), int(kStatic), 0},
        };
        if (all) want.push_back({&typeid(CHotTxtctrl), 1110, 0});
        const auto& got = dlg.GetSkinnedChildren();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "entry " << i);
            CWnd* w = got[i];
            EXPECT_EQ(typeid(*w), *want[i].type);
            EXPECT_EQ(CWnd::FromHandlePermanent(w->m_hWnd), w);
            if (want[i].id >= 0) {
                EXPECT_EQ(UINT(w->GetDlgCtrlID()) & 0xFFFF, UINT(want[i].id));
            } else {
                EXPECT_EQ(w->GetParent()->m_hWnd, dlg.GetDlgItem(1108)->m_hWnd);
            }
            if (auto* b = dynamic_cast<CXPButton*>(w)) {
                EXPECT_EQ(b->GetButtonType(), want[i].buttonType);
            }
        }
        // The plain ones have no object bound; the dialog's own binding is left alone.
        for (int id : {1103, 1111, 1112, 1113, 1114})
            EXPECT_EQ(CWnd::FromHandlePermanent(dlg.GetDlgItem(id)->m_hWnd), nullptr) << id;
        if (!all) {
            EXPECT_EQ(CWnd::FromHandlePermanent(dlg.GetDlgItem(1110)->m_hWnd), nullptr);
        }
        EXPECT_EQ(CWnd::FromHandlePermanent(dlg.GetDlgItem(1115)->m_hWnd), &dlg.own);
        // The caption buttons come after the walk and are not in the list.
        EXPECT_TRUE(dlg.GetCloseButton().m_hWnd);
        dlg.DestroyWindow();
    }
}

// The values the data exchange put into the controls survive the walk and come back on the next exchange.
TEST_F(FrameSkin, ExchangedValuesSurviveTheWalk)
{
    CSkinDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0, EveryKind()), nullptr));
    EXPECT_EQ(dlg.IsDlgButtonChecked(1102), 1u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1104), 0u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1105), 1u);
    CString t;
    dlg.GetDlgItemText(1107, t);
    EXPECT_EQ(t, "12.5");
    EXPECT_EQ(static_cast<CComboBox*>(dlg.GetDlgItem(1109))->GetCurSel(), 2);
    dlg.check = 0;
    dlg.radio = -1;
    dlg.text = "";
    dlg.combo = 0;
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.check, 1);
    EXPECT_EQ(dlg.radio, 1);
    EXPECT_EQ(dlg.text, "12.5");
    EXPECT_EQ(dlg.combo, 2);
    dlg.DestroyWindow();
}

// The skinned objects end with WM_DESTROY, with DestroyWindow, and with the dialog object while its window still
// exists: both lists are empty, their windows are gone, and each object is deleted once (the sanitizer builds see
// a second deletion or a leak).
TEST_F(FrameSkin, SkinnedObjectsEndWithTheDialog)
{
    enum How { Destroy, DestroyMessage, ObjectGoes };
    for (How how : {Destroy, DestroyMessage, ObjectGoes}) {
        SCOPED_TRACE(::testing::Message() << "way " << int(how));
        auto dlg = std::make_unique<CSkinDlg>();
        dlg->SetUiUnitTxt("inch");
        auto items = EveryKind();
        items.push_back(Item(kStatic, "Static", 0, "Size (mm)"));
        ASSERT_TRUE(dlg->CreateIndirect(FrameTemplate(0, items), nullptr));
        ASSERT_FALSE(dlg->GetUnitTextChildren().empty());
        std::vector<HWND> hs = Handles(*dlg);
        HWND self = dlg->m_hWnd;
        switch (how) {
        case Destroy:
            dlg->DestroyWindow();
            break;
        case DestroyMessage:
            dlg->CDialog::DestroyWindow();
            break; // only WM_DESTROY reaches the frame
        case ObjectGoes:
            dlg.reset();
            break;
        }
        if (dlg) {
            EXPECT_TRUE(dlg->GetSkinnedChildren().empty());
            EXPECT_TRUE(dlg->GetUnitTextChildren().empty());
        }
        EXPECT_FALSE(IsWindow(self));
        for (HWND h : hs)
            EXPECT_FALSE(IsWindow(h));
        ui_test::ProcessEvents();
    }
}

// Unit text: "mm" replaced everywhere in statics and group boxes (also inside words), rebuilt from the saved texts
// on each change, back to the template texts with "mm"; a static without "mm" never joins the list; a call only
// after initialisation changes nothing.
TEST_F(FrameSkin, UnitTextTable)
{
    auto items = std::vector<CDlgItemTemplate>{
        Item(kStatic, "Static", 0, "Width(mm)"), Item(kStatic, "Static", 0, "Command"),
        Item(kStatic, "Static", 0, "Length"),    Item(1201, "Button", BS_GROUPBOX, "Speed mm/s, mm"),
        Item(1202, "Static", 0, "Gap(mm)"),
    };
    struct Case
    {
        BOOL all;
        std::vector<const char*> units;              // the first before initialisation ("" none), the rest after it
        std::vector<std::vector<const char*>> texts; // after each call: the five controls' texts
    };
    const Case cases[] = {
        {FALSE,
         {"inch", "mil", "mm", "inch"},
         {{"Width(inch)", "Coinchand", "Length", "Speed inch/s, inch", "Gap(mm)"},
          {"Width(mil)", "Comiland", "Length", "Speed mil/s, mil", "Gap(mm)"},
          {"Width(mm)", "Command", "Length", "Speed mm/s, mm", "Gap(mm)"},
          {"Width(inch)", "Coinchand", "Length", "Speed inch/s, inch", "Gap(mm)"}}},
        {TRUE, {"inch"}, {{"Width(inch)", "Coinchand", "Length", "Speed inch/s, inch", "Gap(inch)"}}},
        {FALSE, {"", "inch"}, {{"Width(mm)", "Command", "Length", "Speed mm/s, mm", "Gap(mm)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first unit '" << c.units[0] << "' all " << c.all);
        CQVDialogEx dlg;
        dlg.EableAllSubWnd(c.all);
        if (*c.units[0]) dlg.SetUiUnitTxt(c.units[0]);
        ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0, items), nullptr));
        auto children = dlg.GetChildren();
        // The five template controls come first among the children (the caption buttons after them).
        ASSERT_GE(children.size(), 5u);
        size_t step = 0;
        for (size_t u = 0; u < c.units.size(); ++u) {
            if (u > 0) dlg.SetUiUnitTxt(c.units[u]);
            if (!*c.units[u]) continue;
            SCOPED_TRACE(::testing::Message() << "unit " << c.units[u]);
            const auto& want = c.texts[step++];
            for (size_t i = 0; i < 5; ++i) {
                CString t;
                CWnd::FromHandle(children[i])->GetWindowText(t);
                EXPECT_EQ(std::string(t), want[i]) << "control " << i;
            }
        }
        // Only the texts that had "mm" are in the list; "Length" never joins it.
        const auto& list = dlg.GetUnitTextChildren();
        size_t expected = *c.units[0] ? (c.all ? 4u : 3u) : 0u;
        EXPECT_EQ(list.size(), expected);
        for (CQVStaticEx* s : list) {
            CString t;
            s->GetWindowText(t);
            EXPECT_NE(std::string(t), "Length");
            EXPECT_NE(std::string(s->m_strSavedText).find("mm"), std::string::npos);
        }
        dlg.DestroyWindow();
    }
}

} // namespace
