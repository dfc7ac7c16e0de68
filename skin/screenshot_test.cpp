// A picture for people: every control of the library in each of its states on one window, written as
// skin_controls_screenshot.png to the test's working folder.
#include <gtest/gtest.h>

#include <functional>

#include "skin/qvheaderctrlex.h"
#include "skin/skinbtn.h"
#include "skin/skinctrls.h"
#include "skin/skintab.h"
#include "skin/testing/skin_fixture.h"
#include "skin/xpbutton.h"

namespace {

using namespace skin_test;

// Builds one 720 x 470 sheet, the size of the parent's window, and copies each control's rectangle
// into it right after putting that control into a state.
class Screenshot : public SkinTest
{
  protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        parent.colour = RGB(236, 240, 245);
        parent.MoveWindow(100, 100, 720, 470);
        // The sheet matches the parent's size, so parent client coordinates index it directly;
        // filling it with the parent colour makes the gaps between controls look like the window.
        sheet.CreateBitmap(720, 470);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&sheet);
        dc.FillSolidRect(0, 0, 720, 470, parent.colour);
    }
    // Brings a control into a state, takes the parent's picture and keeps the control's part of it.
    void Take(CWnd& w, const std::function<void()>& bring = {})
    {
        // The state is brought about before the grab; the caller undoes it afterwards (mouse up,
        // Leave), so the next control starts from a quiet parent.
        if (bring) bring();
        auto pic = Grab(parent);
        CRect r;
        w.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        // Only the control's rectangle, clipped to the sheet, is copied pixel by pixel; a control
        // at (90, 6)-(190, 24) copies 100 x 18 pixels and leaves the labels and other controls on
        // the sheet untouched.
        for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(470, r.bottom); ++y)
            for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(720, r.right); ++x)
                sheet.SetPixel(x, y, pic->GetPixel(x, y));
    }
    // Draws straight onto the sheet, not into the window, so a label survives later Take calls
    // unless a control's rectangle overlaps it.
    void Label(const char* text, int x, int y)
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&sheet);
        dc.SelectObject(GetDefaultGuiFont());
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(x, y, text);
    }
    // Creates a plain window of the platform class, then detaches the handle and subclasses it, so
    // the object goes through SubclassWindow instead of its own Create; the handle can be attached
    // to only one object at a time.
    void Bind(CWnd& obj, const char* cls, const char* text, DWORD style, CRect rc, UINT id, DWORD exStyle = 0)
    {
        CWnd plain;
        ASSERT_TRUE(plain.CreateEx(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, rc, &parent, id));
        HWND h = plain.Detach();
        ASSERT_TRUE(obj.SubclassWindow(h));
    }
    // Both the real cursor and a mouse-move message point at the same spot, so a control that
    // checks either one sees the mouse inside; (4, 4) lies just inside the client corner.
    void Hover(CWnd& w, int x = 4, int y = 4)
    {
        POINT p = ScreenPoint(w, x, y);
        ui_test::SetCursorPos(p.x, p.y);
        ui_test::Mouse(w, WM_MOUSEMOVE, x, y);
        ui_test::ProcessEvents();
    }
    // The cursor goes far from every control, and timers advance 20 ms, so a hover timer such as
    // CSkinBtn's 10 ms one fires at least once and sees the cursor outside.
    void Leave(CWnd& w)
    {
        ui_test::SetCursorPos(-1000, -1000);
        ui_test::MouseLeave(w);
        ui_test::AdvanceTimers(20);
        ui_test::ProcessEvents();
    }
    // A tab picture: a rounded box of one colour on the key colour.
    HBITMAP TabPicture(COLORREF fill, COLORREF frame)
    {
        CBitmap b;
        b.CreateBitmap(90, 40);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&b);
        // The whole picture starts in the key colour, so the corners outside the rounded box stay
        // key pixels.
        dc.FillSolidRect(0, 0, 90, 40, kKey);
        CPen pen(PS_SOLID, 1, frame);
        CBrush brush(fill);
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        dc.RoundRect(0, 0, 90, 40, 9, 9);
        // The old bitmap is selected back before Detach, so the handle given out is not still
        // selected into this DC.
        dc.SelectObject(old);
        return b.Detach();
    }
    CBitmap sheet;
    // Each control created takes the next value, so no two share an id.
    int id = 100;
};

TEST_F(Screenshot, EveryControlInEachState)
{
    // Image buttons: normal, hot, pressed, disabled.
    Label("CSkinBtn", 10, 8);
    const char* states[] = {"normal", "hot", "pressed", "disabled"};
    for (int i = 0; i < 4; ++i) {
        CSkinBtn b;
        ASSERT_TRUE(
            b.Create("", WS_CHILD | WS_VISIBLE, CRect(90 + i * 110, 6, 190 + i * 110, 24), &parent, UINT(id++)));
        b.SetImage(12148, 12147, 12149, 12148);
        // The text starts at (21, 0) in the client, on one line, centred vertically.
        b.SetButtonText(states[i], nullptr, CPoint(21, 0), DT_SINGLELINE | DT_VCENTER);
        Take(b, [&] {
            // CSkinBtn draws hot or pressed only while it has focus, so this one is clicked (down
            // and up) before the hover.
            if (i == 1) {
                ui_test::Mouse(b, WM_LBUTTONDOWN, 4, 4);
                ui_test::Mouse(b, WM_LBUTTONUP, 4, 4);
                Hover(b);
            }
            // The button goes down without coming up, so the grab shows it held.
            if (i == 2) ui_test::Mouse(b, WM_LBUTTONDOWN, 4, 4);
            if (i == 3) b.EnableWindow(FALSE);
        });
        // The button is released and the hover ended after the grab, so its timer stops before the
        // next button is made.
        ui_test::Mouse(b, WM_LBUTTONUP, 4, 4);
        Leave(b);
    }

    // Push buttons: normal, hovered, focused, pressed, disabled; push-like check box on.
    Label("CXPButton", 10, 40);
    for (int i = 0; i < 6; ++i) {
        CXPButton b;
        const char* text[] = {"Normal", "Hover", "Focus", "Pressed", "Disabled", "Push-like"};
        // Only the last one is a check box, with BS_PUSHLIKE so it looks like a push button;
        // SetButtonType gets the type without that flag.
        DWORD type = i == 5 ? BS_AUTOCHECKBOX : BS_PUSHBUTTON;
        Bind(b, "Button", text[i], type | (i == 5 ? BS_PUSHLIKE : 0), CRect(90 + i * 100, 34, 180 + i * 100, 58),
             UINT(id++));
        b.SetButtonType(type);
        Take(b, [&] {
            if (i == 1) Hover(b);
            // Focus is a full click (down and up); pressed is a down only, released after the
            // grab.
            if (i == 2 || i == 3) ui_test::Mouse(b, WM_LBUTTONDOWN, 4, 4);
            if (i == 2) ui_test::Mouse(b, WM_LBUTTONUP, 4, 4);
            if (i == 4) b.EnableWindow(FALSE);
            if (i == 5) b.SetCheck(1);
        });
        ui_test::Mouse(b, WM_LBUTTONUP, 4, 4);
        Leave(b);
        // The sheet already holds its picture, so the window is no longer needed.
        b.DestroyWindow();
    }
    // Check boxes and radio buttons: off, on, hovered, hovered on, disabled, disabled on.
    for (int row = 0; row < 2; ++row) {
        DWORD type = row == 0 ? BS_AUTOCHECKBOX : BS_AUTORADIOBUTTON;
        for (int i = 0; i < 6; ++i) {
            CXPButton b;
            const char* text[] = {"off", "on", "hover", "hover on", "disabled", "disabled on"};
            Bind(b, "Button", text[i], type, CRect(90 + i * 100, 66 + row * 24, 185 + i * 100, 84 + row * 24),
                 UINT(id++));
            b.SetButtonType(type);
            Take(b, [&] {
                // i % 2 gives off for even i and on for odd i, matching the label pairs off/on,
                // hover/hover on, disabled/disabled on.
                b.SetCheck(i % 2);
                if (i == 2 || i == 3) Hover(b);
                if (i >= 4) b.EnableWindow(FALSE);
            });
            Leave(b);
            b.DestroyWindow();
        }
    }

    // Tab strip: tab 0 selected, tab 1 hot, tab 2 normal.
    Label("CSkinTab", 10, 124);
    // One picture for each tab state, all on the same key background; every tab gets the same
    // three.
    AddBitmap(901, TabPicture(RGB(226, 232, 240), RGB(120, 135, 155)));
    AddBitmap(902, TabPicture(RGB(205, 222, 242), RGB(40, 110, 200)));
    AddBitmap(903, TabPicture(RGB(255, 255, 255), RGB(40, 110, 200)));
    CSkinTab tab;
    ASSERT_TRUE(tab.Create("", WS_CHILD | WS_VISIBLE, CRect(90, 120, 220, 270), &parent, UINT(id++)));
    tab.SetCount(3, CSize(20, 20));
    const char* names[] = {"Print", "Files", "Work"};
    for (int i = 0; i < 3; ++i) {
        tab.SetSkin(i, 901, 902, 903);
        // Tabs are stacked 40 high with 8 px gaps: tab i spans y = i*48 to i*48+40, so tab 1
        // covers 48..88.
        tab.SetRect(i, CRect(0, i * 48, 90, i * 48 + 40));
        tab.SetIcon(i, CString(""), names[i]);
    }
    tab.SetTextHotColor(RGB(40, 110, 200));
    // The click at (10, 10) falls in tab 0 and selects it; the move to (10, 58) falls in tab 1 and
    // makes it hot; tab 2 is left alone.
    Take(tab, [&] {
        ui_test::Mouse(tab, WM_LBUTTONDOWN, 10, 10);
        ui_test::Mouse(tab, WM_LBUTTONUP, 10, 10);
        ui_test::Mouse(tab, WM_MOUSEMOVE, 10, 58);
    });

    // Edits, combo boxes, group box, hot text, progress bars, header.
    Label("CQVEditEx", 240, 124);
    CQVEditEx e1, e2;
    // One edit has a client edge and the other a plain border, to show both frames.
    Bind(e1, "Edit", "client edge", 0, CRect(320, 120, 440, 142), UINT(id++), WS_EX_CLIENTEDGE);
    Bind(e2, "Edit", "no edge", WS_BORDER, CRect(450, 120, 570, 142), UINT(id++));
    Take(e1);
    Take(e2);
    Label("CXPComboBox", 240, 158);
    CXPComboBox c1, c2;
    // The rectangle's height of a drop-down list sets its dropped list; the window rectangle Take
    // copies is the closed field.
    Bind(c1, "ComboBox", "", CBS_DROPDOWNLIST, CRect(330, 154, 440, 300), UINT(id++));
    Bind(c2, "ComboBox", "", CBS_DROPDOWNLIST, CRect(450, 154, 570, 300), UINT(id++));
    for (CXPComboBox* c : {&c1, &c2}) {
        c->AddString("Medium");
        c->SetCurSel(0);
    }
    Take(c1);
    // 8 px in from the right edge at half height is over the drop arrow, whose hot look is what
    // this picture shows.
    Take(c2, [&] {
        CRect r;
        c2.GetClientRect(&r);
        ui_test::Mouse(c2, WM_MOUSEMOVE, r.right - 8, r.bottom / 2);
    });
    CGroupStatic g;
    Bind(g, "Button", "CGroupStatic", BS_GROUPBOX, CRect(240, 190, 440, 270), UINT(id++));
    Take(g);
    CHotTxtctrl h1, h2;
    Bind(h1, "Static", "CHotTxtctrl", 0, CRect(460, 200, 560, 218), IDC_STATIC);
    Bind(h2, "Static", "under the mouse", 0, CRect(460, 224, 580, 242), IDC_STATIC);
    Take(h1);
    // h2 gets a mouse move and h1 none, so the two show the control without and with the mouse.
    Take(h2, [&] { ui_test::Mouse(h2, WM_MOUSEMOVE, 5, 5); });
    Label("CQVProgressCtrlEx", 10, 288);
    for (int i = 0; i < 3; ++i) {
        CQVProgressCtrlEx p;
        ASSERT_TRUE(
            p.Create(WS_CHILD | WS_VISIBLE, CRect(130 + i * 190, 286, 310 + i * 190, 302), &parent, UINT(id++)));
        p.SetRange32(0, 100);
        // Positions 0, 50 and 100 in the range 0..100 give an empty, a half and a full bar.
        p.SetPos(i * 50);
        Take(p);
    }
    Label("CQVHeaderCtrlEx", 10, 318);
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(130, 316, 690, 450), &parent, UINT(id++)));
    list.InsertColumn(0, "File", LVCFMT_LEFT, 200);
    list.InsertColumn(1, "Size", LVCFMT_LEFT, 100);
    list.InsertColumn(2, "Date", LVCFMT_LEFT, 120);
    list.InsertItem(0, "sample.prn");
    list.SetItemText(0, 1, "12 MB");
    list.SetItemText(0, 2, "2026-12-14");
    CQVHeaderCtrlEx header;
    ASSERT_TRUE(header.SubclassWindow(list.GetHeaderCtrl()->m_hWnd));
    CBitmap mark;
    mark.LoadBitmap(12148);
    // Fields in order are mask, cxy, pszText, hbm, cchTextMax, fmt, lParam; the mask applies only
    // the format and bitmap, so column 0 shows its text and the bitmap.
    HDITEM item{HDI_FORMAT | HDI_BITMAP, 0, nullptr, mark, 0, HDF_STRING | HDF_BITMAP, 0};
    header.SetItem(0, &item);
    // The whole list is copied, header included.
    Take(list);

    ASSERT_TRUE(SaveBitmapPng(sheet, "skin_controls_screenshot.png"));
    // Gives the header window back to the list before header's destructor runs; the window itself
    // belongs to the list.
    header.UnsubclassWindow();
}

} // namespace
