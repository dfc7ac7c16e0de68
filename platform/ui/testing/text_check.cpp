// The test library's check of the texts a person reads: each stands out from its ground (contrast of at least 4.5
// to 1 by relative luminance), and none is English outside the words a test allows.
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/test_hooks.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

namespace ui_test {

namespace {

double Channel(int c)
{
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(COLORREF c)
{
    return 0.2126 * Channel(GetRValue(c)) + 0.7152 * Channel(GetGValue(c)) + 0.0722 * Channel(GetBValue(c));
}

std::string ColourText(COLORREF c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

std::string RatioText(double r)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", r);
    return buf;
}

bool Under(HWND h, HWND root)
{
    for (CWnd* w = CWnd::FromHandle(h); w; w = w->GetParent())
        if (w->GetSafeHwnd() == root) return true;
    return false;
}

// Visible and enabled up to the top: a person reads it, and it is not an inactive control (which needs no
// contrast).
bool Readable(CWnd* w)
{
    for (CWnd* p = w; p; p = p->GetParent())
        if (!p->IsWindowVisible() || !p->IsWindowEnabled()) return false;
    return true;
}

// The colour of middle luminance among the pixels: on a flat ground its colour, on a shaded face (a gradient) the
// face's middle, never a border or a mark that covers fewer than half the pixels.
COLORREF Middle(const std::vector<COLORREF>& pixels)
{
    std::map<COLORREF, size_t> counts;
    for (COLORREF c : pixels)
        ++counts[c];
    std::vector<std::pair<double, COLORREF>> byLight;
    for (const auto& [c, n] : counts)
        byLight.emplace_back(Luminance(c), c);
    std::sort(byLight.begin(), byLight.end());
    size_t seen = 0;
    for (const auto& [light, c] : byLight)
        if ((seen += counts[c]) * 2 > pixels.size()) return c;
    return byLight.back().second;
}

// The windows under root whose own text the toolkit paints (labels, buttons, boxes, edits, combo boxes).
void NativeTexts(CWnd* parent, std::vector<CWnd*>& out)
{
    for (HWND h : parent->GetChildren()) {
        CWnd* w = CWnd::FromHandle(h);
        if (!w || !w->IsWindowVisible()) continue;
        const std::string cls = w->GetClassNameText().GetString();
        if (cls == "Static" || cls == "Button" || cls == "Edit" || cls == "ComboBox") out.push_back(w);
        NativeTexts(w, out);
    }
}

} // namespace

double ContrastRatio(COLORREF a, COLORREF b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct CTextWatch::Painted
{
    std::mutex lock;
    std::vector<ui_hooks::PaintedText> texts;
};

CTextWatch::CTextWatch() : m_painted(std::make_shared<Painted>())
{
    std::weak_ptr<Painted> painted = m_painted;
    ui_hooks::SetTextListener(
        [painted](const ui_hooks::PaintedText& t) {
            if (auto p = painted.lock()) {
                std::lock_guard<std::mutex> lock(p->lock);
                p->texts.push_back(t);
            }
        },
        [painted](HWND window, const RECT& area) {
            // What the window painted there before is gone (a list's rows: the whole list paints afresh).
            auto p = painted.lock();
            if (!p) return;
            const CRect a(area);
            std::lock_guard<std::mutex> lock(p->lock);
            std::erase_if(p->texts, [&](const ui_hooks::PaintedText& t) {
                return t.window == window &&
                       std::all_of(t.glyphs.begin(), t.glyphs.end(), [&](const POINT& g) { return a.PtInRect(g); });
            });
        });
}

CTextWatch::~CTextWatch()
{
    ui_hooks::SetTextListener(nullptr, nullptr);
}

void CTextWatch::Clear()
{
    std::lock_guard<std::mutex> lock(m_painted->lock);
    m_painted->texts.clear();
}

// How each text is held against its ground:
// - a text painted with its ground (an opaque device context, a list row with its own colours): the two colours
//   as painted;
// - a text a device context drew over what the window (or its parent, through the window's unpainted pixels)
//   shows: its colour against the middle colour (by luminance) on the screen within two pixels of its glyphs but
//   not on or next to them, which is the ground the person sees around the letters whatever painted it (the texts
//   are those painted since the last Clear in windows under root that are visible now);
// - a text the toolkit paints itself (labels, buttons, boxes, edits, combo boxes without a text painted through a
//   device context): the colour of the control's foreground role against the middle colour (by luminance) of the
//   control's place on the screen, its face or ground (letters, borders and marks cover fewer than half of it).
std::vector<std::string> CTextWatch::ContrastFaults(HWND root, const std::function<COLORREF(int, int)>& screen,
                                                    double least) const
{
    std::vector<std::string> faults;
    std::set<std::string> said;
    auto fault = [&](CWnd* w, const std::string& text, COLORREF fg, COLORREF bg, double r) {
        const std::string line = std::string(w->GetClassNameText().GetString()) + " " +
                                 std::to_string(w->GetDlgCtrlID()) + " \"" + text + "\": " + ColourText(fg) + " on " +
                                 ColourText(bg) + " at " + RatioText(r) + " to 1";
        if (said.insert(line).second) faults.push_back(line);
    };
    std::set<HWND> painted;
    std::vector<ui_hooks::PaintedText> texts;
    {
        std::lock_guard<std::mutex> lock(m_painted->lock);
        texts = m_painted->texts;
    }
    for (const ui_hooks::PaintedText& t : texts) {
        CWnd* w = CWnd::FromHandle(t.window);
        if (!w || !Under(t.window, root) || !Readable(w)) continue;
        painted.insert(t.window);
        if (t.groundPainted) {
            if (const double r = ContrastRatio(t.colour, t.ground); r < least) fault(w, t.text, t.colour, t.ground, r);
            continue;
        }
        std::set<std::pair<int, int>> glyph;
        int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (const POINT& p : t.glyphs) {
            CPoint s(p.x, p.y);
            w->ClientToScreen(&s);
            glyph.insert({s.x, s.y});
            left = std::min(left, int(s.x));
            top = std::min(top, int(s.y));
            right = std::max(right, int(s.x));
            bottom = std::max(bottom, int(s.y));
        }
        auto near = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (glyph.count({x + dx, y + dy})) return true;
            return false;
        };
        std::vector<COLORREF> ground;
        for (int y = top - 2; y <= bottom + 2; ++y)
            for (int x = left - 2; x <= right + 2; ++x)
                if (!near(x, y)) ground.push_back(screen(x, y));
        if (ground.empty()) continue;
        const COLORREF bg = Middle(ground);
        if (const double r = ContrastRatio(t.colour, bg); r < least) fault(w, t.text, t.colour, bg, r);
    }
    std::vector<CWnd*> natives;
    if (CWnd* top = CWnd::FromHandle(root)) NativeTexts(top, natives);
    for (CWnd* w : natives) {
        if (painted.count(w->GetSafeHwnd()) || !Readable(w)) continue;
        CString text;
        w->GetWindowText(text);
        if (text.IsEmpty()) continue;
        const QWidget* q = ui_hooks::WidgetOf(w->GetSafeHwnd());
        if (!q) continue;
        const QColor c = q->palette().color(QPalette::Active, q->foregroundRole());
        const COLORREF fg = RGB(c.red(), c.green(), c.blue());
        CRect r;
        w->GetWindowRect(&r);
        std::vector<COLORREF> face;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                face.push_back(screen(x, y));
        if (face.empty()) continue;
        const COLORREF bg = Middle(face);
        if (const double ratio = ContrastRatio(fg, bg); ratio < least) fault(w, text.GetString(), fg, bg, ratio);
    }
    return faults;
}

std::vector<std::string> EnglishWords(const std::string& given, const std::vector<std::string>& allowed)
{
    std::string text = given;
    // Allowed names of several words, and paths (a run holding a slash names a file), leave no words.
    for (const std::string& a : allowed)
        if (a.find(' ') != std::string::npos)
            for (size_t at = text.find(a); at != std::string::npos; at = text.find(a, at))
                text.replace(at, a.size(), a.size(), ' ');
    for (size_t i = 0; i < text.size();) {
        const size_t end = std::min(text.find(' ', i), text.size());
        if (text.find('/', i) < end)
            std::fill(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(end), ' ');
        i = end + 1;
    }
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        if (!std::isalpha(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j])))
            ++j;
        std::string word = text.substr(i, j - i);
        // A letter or two is a name (an axis, an ink, a lamp: "X", "UV", "LC"), not a word of a language.
        if (word.size() > 2 && std::find(allowed.begin(), allowed.end(), word) == allowed.end()) words.push_back(word);
        i = j;
    }
    return words;
}

std::vector<std::string> CTextWatch::EnglishFaults(HWND root, const std::vector<std::string>& allowed) const
{
    std::vector<std::string> faults;
    std::set<std::string> said;
    auto hold = [&](const std::string& where, const std::string& text) {
        std::string words;
        for (const std::string& w : EnglishWords(text, allowed))
            words += (words.empty() ? "" : ", ") + w;
        if (words.empty()) return;
        const std::string line = where + " \"" + text + "\" (" + words + ")";
        if (said.insert(line).second) faults.push_back(line);
    };
    std::vector<CWnd*> natives;
    if (CWnd* top = CWnd::FromHandle(root)) NativeTexts(top, natives);
    for (CWnd* w : natives) {
        // An edit's or combo box's text is what the person or a file put there.
        const std::string cls = w->GetClassNameText().GetString();
        if (cls == "Edit" || cls == "ComboBox") continue;
        CString text;
        w->GetWindowText(text);
        hold(cls + " " + std::to_string(w->GetDlgCtrlID()), text.GetString());
    }
    std::vector<ui_hooks::PaintedText> texts;
    {
        std::lock_guard<std::mutex> lock(m_painted->lock);
        texts = m_painted->texts;
    }
    for (const ui_hooks::PaintedText& t : texts) {
        CWnd* w = CWnd::FromHandle(t.window);
        if (!w || !Under(t.window, root) || !w->IsWindowVisible()) continue;
        // A list's rows and the items a combo box or an edit paints hold data (names of files, modes, jobs); other
        // painted texts are the window's own.
        const std::string cls = w->GetClassNameText().GetString();
        if (cls == "SysListView32" || cls == "ComboBox" || cls == "Edit") continue;
        hold("painted on " + cls + " " + std::to_string(w->GetDlgCtrlID()), t.text);
    }
    return faults;
}

std::vector<std::string> CTextWatch::Faults(HWND root, const std::function<COLORREF(int, int)>& screen,
                                            const std::vector<std::string>& allowed) const
{
    std::vector<std::string> all;
    for (const std::string& f : ContrastFaults(root, screen))
        all.push_back("too little contrast: " + f);
    for (const std::string& f : EnglishFaults(root, allowed))
        all.push_back("not in the program's language: " + f);
    return all;
}

} // namespace ui_test
