// The value types: rectangles, MulDiv and the fixed system colours.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ui/readable.h"
#include "platform/ui/uitypes.h"

// The product is formed in double, so it cannot overflow int, and llround rounds halves away from
// zero: MulDiv(3, 1, 2) is 2 and MulDiv(-3, 1, 2) is -2. A zero divisor gives -1.
int MulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    return int(std::llround(double(a) * double(b) / double(c)));
}

void CRect::NormalizeRect()
{
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

BOOL CRect::IntersectRect(const RECT& a, const RECT& b)
{
    // Each field reads only its own pair before it is written, so a call with this as a or b
    // works, as the tracker's clip does. With no overlap, for example (0,0,10,10) and
    // (20,0,30,10), left 20 passes right 10 and the result is emptied.
    left = std::max(a.left, b.left);
    top = std::max(a.top, b.top);
    right = std::min(a.right, b.right);
    bottom = std::min(a.bottom, b.bottom);
    if (IsRectEmpty()) {
        SetRectEmpty();
        return FALSE;
    }
    return TRUE;
}

BOOL CRect::UnionRect(const RECT& a, const RECT& b)
{
    CRect ra(a), rb(b);
    // An empty side is ignored. When both are empty, the result is b's empty copy and FALSE.
    if (ra.IsRectEmpty()) {
        *this = rb;
        return !IsRectEmpty();
    }
    if (rb.IsRectEmpty()) {
        *this = ra;
        return TRUE;
    }
    SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom));
    return TRUE;
}

namespace {

// Each channel is turned into linear light, then weighted by how bright the eye sees it; white
// gives 1 and black 0.
double RelativeLuminance(COLORREF c)
{
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(GetRValue(c)) + 0.7152 * linear(GetGValue(c)) + 0.0722 * linear(GetBValue(c));
}

double Contrast(COLORREF a, COLORREF b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

COLORREF ReadableOn(COLORREF hue, COLORREF ground)
{
    // Black or white stands out from every ground by at least 4.5 to 1 on the side away from it, so a shade is
    // always found: the hue is mixed towards that end in steps of a sixty-fourth.
    const bool darker = RelativeLuminance(ground) > 0.18;
    // For example, a white hue on a white ground mixes towards black; step 34 gives 120 per
    // channel, a contrast near 4.41, and step 35 gives 116, near 4.68, so RGB(116, 116, 116) is
    // returned.
    const int end = darker ? 0 : 255;
    for (int step = 0; step <= 64; ++step) {
        auto mix = [&](int v) { return v + (end - v) * step / 64; };
        const COLORREF shade = RGB(mix(GetRValue(hue)), mix(GetGValue(hue)), mix(GetBValue(hue)));
        if (Contrast(shade, ground) >= 4.5) return shade;
    }
    return RGB(end, end, end);
}

COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    default:
        return RGB(0, 0, 0);
    }
}
