#include "platform/ui/controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/header.h"
#include "platform/ui/testing/uitest.h"

namespace {

// Counts the notifications its controls send it.
class CCountingParent : public CWnd
{
  public:
    int commands = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND) ++commands;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct ListKind
{
    const char* name;
    std::function<std::unique_ptr<CStringListCtrl>(CWnd* parent)> make; // null parent: no window
    std::function<std::string(CStringListCtrl&, int)> text;
};

void PrintTo(const ListKind& k, std::ostream* os)
{
    *os << k.name;
}

std::unique_ptr<CStringListCtrl> MakeCombo(CWnd* parent)
{
    auto c = std::make_unique<CComboBox>();
    if (parent) {
        EXPECT_TRUE(c->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 80, 100), parent, 10));
    }
    return c;
}

std::unique_ptr<CStringListCtrl> MakeListBox(CWnd* parent)
{
    auto l = std::make_unique<CListBox>();
    if (parent) {
        EXPECT_TRUE(l->Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(0, 0, 80, 100), parent, 11));
    }
    return l;
}

const ListKind kKinds[] = {
    {"ComboBox", MakeCombo,
     [](CStringListCtrl& c, int i) {
         CString s;
         static_cast<CComboBox&>(c).GetLBText(i, s);
         return s.str();
     }},
    {"ListBox", MakeListBox,
     [](CStringListCtrl& c, int i) {
         CString s;
         static_cast<CListBox&>(c).GetText(i, s);
         return s.str();
     }},
};

class StringList : public ::testing::TestWithParam<ListKind>
{
  protected:
    void SetUp() override
    {
        AfxUiInit();
        ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 120), nullptr, 0));
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        ui_test::ProcessEvents();
    }
    CCountingParent parent;
};

// Both lists answer the program's calls alike, range checks and error values included, and tell the parent
// nothing of changes the program made itself.
TEST_P(StringList, AnswersTheProgramsCallsAlikeAndQuietly)
{
    const ListKind& kind = GetParam();
    auto list = kind.make(&parent);
    CStringListCtrl& l = *list;
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_EQ(l.GetCurSel(), -1);

    EXPECT_EQ(l.AddString("b"), 0);
    EXPECT_EQ(l.AddString("a"), 1);
    EXPECT_EQ(l.InsertString(1, "x"), 1);
    EXPECT_EQ(l.InsertString(-1, "end"), 3);
    EXPECT_EQ(l.InsertString(99, "past"), 4);
    EXPECT_EQ(l.GetCount(), 5);
    EXPECT_EQ(kind.text(l, 0), "b");
    EXPECT_EQ(kind.text(l, 1), "x");
    EXPECT_EQ(kind.text(l, 4), "past");
    EXPECT_EQ(kind.text(l, -1), "");
    EXPECT_EQ(kind.text(l, 5), "");

    EXPECT_EQ(l.SetItemData(2, 42), 0);
    EXPECT_EQ(l.GetItemData(2), 42u);
    EXPECT_EQ(l.SetItemData(5, 1), CB_ERR);
    EXPECT_EQ(l.GetItemData(-1), uintptr_t(CB_ERR));

    EXPECT_EQ(l.SetCurSel(2), 2);
    EXPECT_EQ(l.GetCurSel(), 2);
    EXPECT_EQ(l.SetCurSel(5), CB_ERR);
    EXPECT_EQ(l.GetCurSel(), -1);

    EXPECT_EQ(l.DeleteString(0), 4);
    EXPECT_EQ(kind.text(l, 0), "x");
    EXPECT_EQ(l.GetItemData(1), 42u); // the value moves with its string
    EXPECT_EQ(l.DeleteString(4), CB_ERR);
    l.ResetContent();
    EXPECT_EQ(l.GetCount(), 0);

    ui_test::ProcessEvents();
    EXPECT_EQ(parent.commands, 0);
}

// An object with no window behind it answers every call with the error value.
TEST_P(StringList, WithoutAWindowEveryCallFails)
{
    const ListKind& kind = GetParam();
    auto list = kind.make(nullptr);
    CStringListCtrl& l = *list;
    EXPECT_EQ(l.AddString("a"), CB_ERR);
    EXPECT_EQ(l.InsertString(0, "a"), CB_ERR);
    EXPECT_EQ(l.DeleteString(0), CB_ERR);
    l.ResetContent();
    EXPECT_EQ(l.GetCount(), CB_ERR);
    EXPECT_EQ(l.GetCurSel(), CB_ERR);
    EXPECT_EQ(l.SetCurSel(0), CB_ERR);
    EXPECT_EQ(l.SetItemData(0, 1), CB_ERR);
    EXPECT_EQ(l.GetItemData(0), uintptr_t(CB_ERR));
    EXPECT_EQ(kind.text(l, 0), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, StringList, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<ListKind>& p) { return std::string(p.param.name); });

TEST(SortedListBox, AddStringAnswersWhereTheStringWent)
{
    AfxUiInit();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
    CListBox l;
    ASSERT_TRUE(l.Create(WS_CHILD | WS_VISIBLE | LBS_SORT, CRect(0, 0, 80, 80), &parent, 1));
    EXPECT_EQ(l.AddString("m"), 0);
    EXPECT_EQ(l.AddString("c"), 0);
    EXPECT_EQ(l.AddString("x"), 2);
    CString s;
    l.GetText(1, s);
    EXPECT_EQ(s, "m");
    parent.DestroyWindow();
    ui_test::ProcessEvents();
}

} // namespace

namespace {

// A radio button made owner-drawn when bound: it keeps its check itself and its style says owner-draw.
class COwnRadio : public CButton
{
  public:
    int check = 0;
    void PreSubclassWindow() override { ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW); }
    LRESULT OnSet(WPARAM w, LPARAM)
    {
        check = int(w);
        return 0;
    }
    LRESULT OnGet(WPARAM, LPARAM) { return check; }
    UINT OnGetDlgCode() { return UINT(Default()) | DLGC_RADIOBUTTON; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwnRadio, CButton)
ON_MESSAGE(BM_SETCHECK, OnSet)
ON_MESSAGE(BM_GETCHECK, OnGet)
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

TEST(Buttons, DialogCodesAndRadioExchangeByThem)
{
    AfxUiInit();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP, CRect(0, 0, 200, 200), nullptr, 0));
    struct Kind
    {
        DWORD style;
        UINT code;
    };
    const Kind kinds[] = {
        {BS_PUSHBUTTON, DLGC_BUTTON},
        {BS_DEFPUSHBUTTON, DLGC_BUTTON},
        {BS_AUTOCHECKBOX, DLGC_BUTTON},
        {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {BS_GROUPBOX, 0},
        {BS_OWNERDRAW, DLGC_BUTTON},
    };
    int id = 100;
    for (const Kind& k : kinds) {
        CButton b;
        ASSERT_TRUE(b.Create("b", WS_CHILD | k.style, CRect(0, 0, 40, 20), &parent, UINT(id++)));
        EXPECT_EQ(UINT(b.SendMessage(WM_GETDLGCODE)), k.code) << k.style;
        b.DestroyWindow();
    }
    // A group of three radio buttons, the middle one owner-drawn, then a control that starts the next group.
    CButton first, last, next;
    ASSERT_TRUE(first.Create("a", WS_CHILD | WS_GROUP | BS_AUTORADIOBUTTON, CRect(0, 0, 40, 20), &parent, 1));
    CWnd plain;
    ASSERT_TRUE(plain.Create("Button", "b", WS_CHILD | BS_AUTORADIOBUTTON, CRect(0, 20, 40, 40), &parent, 2));
    HWND h = plain.Detach();
    COwnRadio own;
    ASSERT_TRUE(own.SubclassWindow(h));
    ASSERT_TRUE(last.Create("c", WS_CHILD | BS_AUTORADIOBUTTON, CRect(0, 40, 40, 60), &parent, 3));
    ASSERT_TRUE(next.Create("n", WS_CHILD | WS_GROUP | BS_AUTORADIOBUTTON, CRect(0, 60, 40, 80), &parent, 4));
    int value = 1;
    CDataExchange out(&parent, FALSE);
    DDX_Radio(&out, 1, value);
    EXPECT_EQ(own.check, 1);
    EXPECT_EQ(first.GetCheck(), 0);
    EXPECT_EQ(last.GetCheck(), 0);
    own.check = 0;
    last.SetCheck(1);
    value = -5;
    CDataExchange in(&parent, TRUE);
    DDX_Radio(&in, 1, value);
    EXPECT_EQ(value, 2); // the owner-drawn button still counts as the second of the group
    EXPECT_EQ(next.GetCheck(), 0);
    parent.DestroyWindow();
}

} // namespace

namespace {

// An edit that paints no border of its own and leaves the default one out.
class CNoBorderEdit : public CEdit
{
  public:
    int ncPaints = 0;
    void OnNcPaint() { ++ncPaints; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNoBorderEdit, CEdit)
ON_WM_NCPAINT()
END_MESSAGE_MAP()

// An edit's border comes only from the default processing of WM_NCPAINT: a handler that does not call it leaves
// none, and an edit without a border style has none.
TEST(Edits, BorderIsDrawnByDefaultNonClientPaintingOnly)
{
    AfxUiInit();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    struct Case
    {
        DWORD style, exStyle;
        bool skip; // the subclass that leaves WM_NCPAINT unprocessed
        bool border;
    };
    const Case cases[] = {
        {WS_BORDER, 0, false, true}, {0, WS_EX_CLIENTEDGE, false, true}, {WS_BORDER, WS_EX_CLIENTEDGE, false, true},
        {0, 0, false, false},        {WS_BORDER, 0, true, false},        {0, WS_EX_CLIENTEDGE, true, false},
    };
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " ex " << c.exStyle << " skip " << c.skip);
        std::unique_ptr<CEdit> e = c.skip ? std::make_unique<CNoBorderEdit>() : std::make_unique<CEdit>();
        ASSERT_TRUE(e->CreateEx(c.exStyle, "Edit", "", WS_CHILD | WS_VISIBLE | c.style, CRect(10, 10, 110, 40), &parent,
                                UINT(id++)));
        CBitmap shot;
        shot.Attach(ui_test::GrabWindow(parent));
        COLORREF inside = shot.GetPixel(60, 25), edge = shot.GetPixel(60, 10), left = shot.GetPixel(10, 25);
        EXPECT_EQ(edge != inside && left != inside, c.border);
        EXPECT_EQ(edge, left);
        if (c.skip) {
            EXPECT_GT(static_cast<CNoBorderEdit*>(e.get())->ncPaints, 0);
        }
        e->DestroyWindow();
    }
    parent.DestroyWindow();
}

} // namespace

namespace {

// A header that paints itself entirely.
class CRedHeader : public CHeaderCtrl
{
  public:
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(255, 0, 0));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRedHeader, CHeaderCtrl)
ON_WM_PAINT()
END_MESSAGE_MAP()

// A report list view's header is a window of its own with one item per column; its items carry text, format and
// a bitmap; a subclass's WM_PAINT without default processing replaces the toolkit's header drawing.
TEST(ListHeader, ItemsAndPaintOfTheHeaderWindow)
{
    AfxUiInit();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 250, 150), &parent, 20));
    CRect empty;
    ASSERT_NE(list.GetHeaderCtrl(), nullptr);
    list.GetHeaderCtrl()->GetClientRect(&empty);
    EXPECT_GT(empty.Height(), 10); // a header without columns keeps its height
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    list.InsertColumn(1, "Size", LVCFMT_RIGHT, 60);
    CHeaderCtrl* h = list.GetHeaderCtrl();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetClassNameText(), "SysHeader32");
    EXPECT_EQ(h->GetParent(), &list);
    EXPECT_EQ(h->GetItemCount(), 2);
    CRect r0, r1, client;
    h->GetClientRect(&client);
    ASSERT_TRUE(h->GetItemRect(0, &r0));
    ASSERT_TRUE(h->GetItemRect(1, &r1));
    EXPECT_EQ(r0, CRect(0, 0, 80, client.Height()));
    EXPECT_EQ(r1, CRect(80, 0, 140, client.Height())); // the last column keeps its width
    EXPECT_FALSE(h->GetItemRect(2, &r0));
    EXPECT_GT(client.Height(), 10);

    char text[8] = "";
    HDITEM item{HDI_TEXT | HDI_FORMAT | HDI_BITMAP, 0, text, nullptr, sizeof text, 0, 0};
    ASSERT_TRUE(h->GetItem(0, &item));
    EXPECT_STREQ(text, "Name");
    EXPECT_EQ(item.fmt, HDF_STRING);
    EXPECT_EQ(item.hbm, nullptr);
    CBitmap bmp;
    bmp.CreateBitmap(4, 4);
    char longer[] = "Filename";
    HDITEM set{HDI_TEXT | HDI_FORMAT | HDI_BITMAP, 0, longer, bmp, 0, HDF_STRING | HDF_BITMAP | HDF_CENTER, 0};
    ASSERT_TRUE(h->SetItem(1, &set));
    ASSERT_TRUE(h->GetItem(1, &item));
    EXPECT_STREQ(text, "Filenam"); // cut to the buffer, terminator included
    EXPECT_EQ(item.fmt, HDF_STRING | HDF_BITMAP | HDF_CENTER);
    EXPECT_EQ(item.hbm, bmp.GetSafeHandle());
    EXPECT_FALSE(h->GetItem(5, &item));
    EXPECT_FALSE(h->SetItem(-1, &set));

    CRect hr;
    h->GetWindowRect(&hr);
    parent.ScreenToClient(&hr);
    auto redCount = [&] {
        CBitmap shot;
        shot.Attach(ui_test::GrabWindow(parent));
        int n = 0;
        for (int y = hr.top; y < hr.bottom; ++y)
            for (int x = hr.left; x < hr.right; ++x)
                n += shot.GetPixel(x, y) == RGB(255, 0, 0);
        return n;
    };
    EXPECT_EQ(redCount(), 0);
    CRedHeader red;
    ASSERT_TRUE(red.SubclassWindow(h->m_hWnd));
    EXPECT_EQ(redCount(), hr.Width() * hr.Height()); // nothing of the toolkit's drawing is left
    red.UnsubclassWindow();
    parent.DestroyWindow();
}

} // namespace

// A parent that paints its list view's rows in the colour of each row's data, the text in its inverse, when
// asked per item; otherwise it lets the list paint as it does.
class CCustomDrawParent : public CWnd
{
  public:
    LRESULT prePaintAnswer = CDRF_NOTIFYITEMDRAW;
    int prePaints = 0;
    std::vector<uintptr_t> itemsAsked;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NMHDR*>(lParam);
            if (nm->code == NM_CUSTOMDRAW) {
                auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
                if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
                    ++prePaints;
                    return prePaintAnswer;
                }
                if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                    itemsAsked.push_back(uintptr_t(cd->nmcd.lItemlParam));
                    cd->clrTextBk = COLORREF(cd->nmcd.lItemlParam);
                    cd->clrText = 0xFFFFFF - cd->clrTextBk;
                    return CDRF_DODEFAULT;
                }
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Custom draw: the pre-paint stage before each paint; with CDRF_NOTIFYITEMDRAW the item pre-paint stage for each
// row with its data, whose colours the row is painted in; without it no row is asked and the rows stay white.
TEST(ListCustomDraw, RowsInTheColoursTheParentGives)
{
    AfxUiInit();
    const COLORREF colours[] = {RGB(200, 30, 30), RGB(30, 160, 40), RGB(20, 40, 190)};
    for (LRESULT answer : {CDRF_NOTIFYITEMDRAW, CDRF_DODEFAULT}) {
        SCOPED_TRACE(answer);
        CCustomDrawParent parent;
        parent.prePaintAnswer = answer;
        ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 220, 160), nullptr, 0));
        CListCtrl list;
        ASSERT_TRUE(
            list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CRect(0, 0, 200, 150), &parent, 21));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
        for (int i = 0; i < 3; ++i) {
            list.InsertItem(i, ("row " + std::to_string(i)).c_str());
            list.SetItemData(i, colours[i]);
        }
        CBitmap shot;
        shot.Attach(ui_test::GrabWindow(parent));
        EXPECT_GE(parent.prePaints, 1);
        // The colours down the list's right part, where no text is: each row's band in order.
        const std::vector<COLORREF> bands =
            ui_test::ColourRuns(shot, 190, 0, 150, std::vector<COLORREF>(std::begin(colours), std::end(colours)));
        if (answer == CDRF_NOTIFYITEMDRAW) {
            EXPECT_EQ(bands, std::vector<COLORREF>(std::begin(colours), std::end(colours)));
            ASSERT_GE(parent.itemsAsked.size(), 3u);
            EXPECT_EQ(std::vector<uintptr_t>(parent.itemsAsked.begin(), parent.itemsAsked.begin() + 3),
                      (std::vector<uintptr_t>{colours[0], colours[1], colours[2]}));
            // The text of each row in the inverse of its background.
            EXPECT_GT(ui_test::CountPixels(shot, CRect(0, 0, 120, 150), 0xFFFFFF - colours[1]), 0);
        } else {
            EXPECT_TRUE(bands.empty());
            EXPECT_TRUE(parent.itemsAsked.empty());
        }
    }
}

namespace {

// A list view that colours its own rows: its custom draw comes back to it from its parent.
class CSelfColouredList : public CListCtrl
{
  public:
    int prePaints = 0;
    void OnCustomDraw(NMHDR* nm, LRESULT* result)
    {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
            ++prePaints;
            *result = CDRF_NOTIFYITEMDRAW;
            return;
        }
        cd->clrTextBk = COLORREF(cd->nmcd.lItemlParam);
        cd->clrText = 0xFFFFFF - cd->clrTextBk;
        *result = CDRF_DODEFAULT;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSelfColouredList, CListCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

// A parent that notes the notifications of its control 21 that reach its map.
class CNotedParent : public CWnd
{
  public:
    std::vector<UINT> noted;
    void OnCustomDraw(NMHDR*, LRESULT*) { noted.push_back(NM_CUSTOMDRAW); }
    void OnClick(NMHDR*, LRESULT*) { noted.push_back(NM_CLICK); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNotedParent, CWnd)
ON_NOTIFY(NM_CUSTOMDRAW, 21, OnCustomDraw)
ON_NOTIFY(NM_CLICK, 21, OnClick)
END_MESSAGE_MAP()

// An edit with colours of its own, from its reflected control-colour handler.
class CRedEdit : public CEdit
{
  public:
    CBrush brush{RGB(200, 0, 0)};
    std::vector<UINT> asked;
    CBrush* CtlColor(CDC* dc, UINT type)
    {
        asked.push_back(type);
        dc->SetTextColor(RGB(255, 255, 0));
        return &brush;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRedEdit, CEdit)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

// A parent that answers for its edits itself (green) or leaves them to their own handlers.
class CColouringParent : public CWnd
{
  public:
    bool answer = false;
    CBrush brush{RGB(0, 150, 0)};
    CBrush* OnCtlColor(CDC* dc, CWnd* control, UINT type)
    {
        if (!answer) return CWnd::OnCtlColor(dc, control, type);
        dc->SetTextColor(RGB(255, 255, 255));
        return &brush;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColouringParent, CWnd)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

} // namespace

// A notification the control's own map handles goes to it and not to the parent's map; any other reaches the
// parent as before.
TEST(Reflection, ControlHandlesItsOwnNotification)
{
    AfxUiInit();
    const COLORREF colours[] = {RGB(200, 30, 30), RGB(30, 160, 40)};
    CNotedParent parent;
    ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 220, 160), nullptr, 0));
    CSelfColouredList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 200, 150), &parent, 21));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    for (int i = 0; i < 2; ++i) {
        list.InsertItem(i, "row");
        list.SetItemData(i, colours[i]);
    }
    CBitmap shot;
    shot.Attach(ui_test::GrabWindow(parent));
    EXPECT_GE(list.prePaints, 1);
    const std::vector<COLORREF> rows(std::begin(colours), std::end(colours));
    EXPECT_EQ(ui_test::ColourRuns(shot, 190, 0, 150, rows), rows);
    NMHDR click{list.m_hWnd, 21, NM_CLICK};
    parent.SendMessage(WM_NOTIFY, 21, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(parent.noted, std::vector<UINT>{NM_CLICK});
    parent.DestroyWindow();
}

// An edit asks for its colours before it paints: the parent's answer first, else the edit's own handler; with
// neither it keeps its own white.
TEST(Reflection, EditPaintsInTheColoursItIsGiven)
{
    AfxUiInit();
    struct Case
    {
        const char* name;
        bool parentAnswers, ownHandler;
        COLORREF background, text;
    } cases[] = {
        {"the parent answers", true, true, RGB(0, 150, 0), RGB(255, 255, 255)},
        {"the edit's own handler", false, true, RGB(200, 0, 0), RGB(255, 255, 0)},
        {"nobody", false, false, RGB(255, 255, 255), RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CColouringParent parent;
        parent.answer = c.parentAnswers;
        ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 60), nullptr, 0));
        std::unique_ptr<CEdit> edit = c.ownHandler ? std::make_unique<CRedEdit>() : std::make_unique<CEdit>();
        ASSERT_TRUE(edit->Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 190, 50), &parent, 7));
        CFont font;
        font.CreatePointFont(200, "Arial");
        edit->SetFont(&font);
        edit->SetWindowText("WWWW");
        CBitmap shot;
        shot.Attach(ui_test::GrabWindow(parent));
        EXPECT_EQ(shot.GetPixel(180, 45), c.background);
        EXPECT_GT(ui_test::CountPixels(shot, CRect(10, 10, 190, 50), c.text), 0);
        if (c.ownHandler) {
            const auto& asked = static_cast<CRedEdit&>(*edit).asked;
            EXPECT_EQ(asked.empty(), c.parentAnswers) << "the edit is asked only when the parent leaves it";
            if (!asked.empty()) {
                EXPECT_EQ(asked.front(), CTLCOLOR_EDIT);
            }
        }
        parent.DestroyWindow();
    }
}

namespace {

// A tool's tip is the text the tool was last given; a window that does not exist takes none.
TEST(ToolTips, EachToolShowsItsOwnLastText)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0));
    CButton a, b;
    ASSERT_TRUE(a.Create("A", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &parent, 1));
    ASSERT_TRUE(b.Create("B", WS_CHILD | WS_VISIBLE, CRect(60, 0, 110, 20), &parent, 2));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&parent));
    EXPECT_TRUE(tips.AddTool(&a, "打印"));
    EXPECT_TRUE(tips.AddTool(&b, "停止"));
    EXPECT_TRUE(tips.AddTool(&a, "暂停"));
    EXPECT_EQ(std::string(tips.GetToolText(&a).GetString()), "暂停");
    EXPECT_EQ(std::string(tips.GetToolText(&b).GetString()), "停止");
    CButton none;
    EXPECT_FALSE(tips.AddTool(&none, "x"));
    EXPECT_EQ(std::string(tips.GetToolText(&none).GetString()), "");
    parent.DestroyWindow();
}

// The layout check names each fault once: a control leaving its parent, two siblings over each other, a label
// too narrow for its text, a control without size; a group box holding its check box and controls side by side
// are no fault, nor is a hidden control anywhere.
TEST(LayoutCheck, NamesEachFaultOfAWindowTree)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "VelkorParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    std::vector<std::unique_ptr<CWnd>> kids;
    auto add = [&](const char* cls, const char* text, DWORD style, CRect r, UINT id) {
        kids.push_back(std::make_unique<CWnd>());
        EXPECT_TRUE(kids.back()->CreateEx(0, cls, text, WS_CHILD | style, r, &parent, id));
    };
    add("Button", "frame", WS_VISIBLE | BS_GROUPBOX, CRect(5, 5, 150, 90), 10);
    add("Button", "ok", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(15, 25, 140, 45), 11);
    add("Button", "apply", WS_VISIBLE, CRect(160, 10, 240, 35), 12);
    EXPECT_TRUE(ui_test::LayoutFaults(parent).empty()) << "a group box holding its check box";

    add("Button", "out", WS_VISIBLE, CRect(260, 170, 340, 195), 20);
    add("Static", "one", WS_VISIBLE, CRect(160, 100, 220, 120), 21);
    add("Static", "two", WS_VISIBLE, CRect(200, 110, 260, 130), 22);
    add("Static", "a label far too long for its place", WS_VISIBLE | SS_CENTERIMAGE, CRect(10, 150, 60, 170), 23);
    add("Static", "flat", WS_VISIBLE, CRect(10, 180, 60, 180), 24);
    add("Button", "hidden and out", 0, CRect(280, 190, 400, 260), 25);
    const std::vector<std::string> faults = ui_test::LayoutFaults(parent);
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    ASSERT_EQ(faults.size(), 4u) << all;
    EXPECT_NE(faults[0].find("Button 20 \"out\" at (260,170)-(340,195) leaves (0,0)-(300,200)"), std::string::npos)
        << all;
    EXPECT_NE(faults[1].find("Static 21 \"one\" at (160,100)-(220,120) and Static 22 \"two\""), std::string::npos)
        << all;
    EXPECT_NE(faults[2].find("Static 23 \"a label far too long for its place\" cuts its text"), std::string::npos)
        << all;
    EXPECT_NE(faults[3].find("Static 24 \"flat\" has no size"), std::string::npos) << all;
    parent.DestroyWindow();
}

} // namespace
