// The test library's layout check: the visible windows under a window as a person sees them, each inside its
// parent, none over a sibling, every label's text whole in its window's font.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

namespace ui_test {

namespace {

// A check box's or radio button's mark and the gap before its text, in pixels.
constexpr int kMarkWidth = 20;
// What a push button keeps around its text: its frame and the focus rectangle.
constexpr int kPushMargin = 6;

std::string Describe(CWnd* w)
{
    CString text;
    w->GetWindowText(text);
    std::string s = std::string(w->GetClassNameText().GetString()) + " " + std::to_string(w->GetDlgCtrlID());
    if (!text.IsEmpty()) s += " \"" + std::string(text.GetString()) + "\"";
    return s;
}

std::string RectText(const CRect& r)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%d,%d)-(%d,%d)", int(r.left), int(r.top), int(r.right), int(r.bottom));
    return buf;
}

// The window's place in its parent's client area.
CRect PlaceInParent(CWnd* w, CWnd* parent)
{
    CRect r;
    w->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

bool IsGroupBox(CWnd* w)
{
    return std::string(w->GetClassNameText().GetString()) == "Button" && (w->GetStyle() & BS_TYPEMASK) == BS_GROUPBOX;
}

// What the text needs: empty when the window is not a label or its text fits.
std::string CutText(CWnd* w)
{
    CString text;
    w->GetWindowText(text);
    if (text.IsEmpty()) return {};
    const std::string cls = w->GetClassNameText().GetString();
    const DWORD style = w->GetStyle();
    int room = 0;
    bool wraps = false;
    if (cls == "Static") {
        const DWORD kind = style & SS_TYPEMASK;
        if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT) return {};
        wraps = (style & SS_CENTERIMAGE) == 0;
    } else if (cls == "Button") {
        const DWORD kind = style & BS_TYPEMASK;
        if (kind == BS_OWNERDRAW || kind == BS_GROUPBOX || (style & BS_BITMAP)) return {};
        const bool mark = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                          kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE;
        room = mark && !(style & BS_PUSHLIKE) ? kMarkWidth : kPushMargin;
        wraps = (style & BS_MULTILINE) != 0;
    } else {
        return {};
    }
    CRect client;
    w->GetClientRect(&client);
    const int width = client.Width() - room;
    CClientDC dc(w);
    CFont* old = dc.SelectObject(w->GetFont());
    CRect line(0, 0, 0, 0);
    dc.DrawText(text, &line, DT_CALCRECT | DT_SINGLELINE);
    TEXTMETRIC tm{};
    (void)dc.GetTextMetrics(&tm);
    CRect need(0, 0, width > 0 ? width : 0, 0);
    if (line.Width() > width && wraps) dc.DrawText(text, &need, DT_CALCRECT | DT_WORDBREAK);
    dc.SelectObject(old);
    if (line.Width() <= width) {
        // One line needs its font's height: the line box of a fallback font (for characters the window's font
        // lacks) is taller by spacing that holds no ink.
        if (tm.tmHeight <= client.Height()) return {};
        need = CRect(0, 0, line.Width(), tm.tmHeight);
    } else if (wraps && need.Width() <= width && need.Height() <= client.Height()) {
        return {};
    } else if (!wraps) {
        need = line;
    }
    return "needs " + std::to_string(need.Width() + room) + " x " + std::to_string(need.Height()) + ", has " +
           std::to_string(client.Width()) + " x " + std::to_string(client.Height());
}

void Walk(CWnd* parent, std::vector<std::string>& faults)
{
    CRect area;
    parent->GetClientRect(&area);
    struct Shown
    {
        CWnd* w;
        CRect r;
    };
    std::vector<Shown> shown;
    for (HWND h : parent->GetChildren()) {
        CWnd* w = CWnd::FromHandle(h);
        if (!w || !w->IsWindowVisible()) continue;
        shown.push_back({w, PlaceInParent(w, parent)});
    }
    const std::string where = " in " + Describe(parent);
    for (size_t i = 0; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        if (s.r.Width() <= 0 || s.r.Height() <= 0) {
            faults.push_back(Describe(s.w) + " has no size at " + RectText(s.r) + where);
            continue;
        }
        CRect inside;
        inside.IntersectRect(s.r, area);
        if (inside != s.r)
            faults.push_back(Describe(s.w) + " at " + RectText(s.r) + " leaves " + RectText(area) + where);
        if (const std::string cut = CutText(s.w); !cut.empty())
            faults.push_back(Describe(s.w) + " cuts its text: " + cut + where);
        // A group box frames the controls it holds.
        if (IsGroupBox(s.w)) continue;
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Shown& t = shown[j];
            if (IsGroupBox(t.w) || t.r.Width() <= 0 || t.r.Height() <= 0) continue;
            CRect both;
            if (both.IntersectRect(s.r, t.r))
                faults.push_back(Describe(s.w) + " at " + RectText(s.r) + " and " + Describe(t.w) + " at " +
                                 RectText(t.r) + " overlap" + where);
        }
        Walk(s.w, faults);
    }
}

} // namespace

std::vector<std::string> LayoutFaults(HWND window)
{
    std::vector<std::string> faults;
    CWnd* w = CWnd::FromHandle(window);
    if (w) Walk(w, faults);
    return faults;
}

} // namespace ui_test
