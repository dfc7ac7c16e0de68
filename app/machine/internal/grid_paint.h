#pragma once
// What the calibration grids share: the cells' texts, their "Arial" font and the drawing into a memory bitmap of
// the area that is then copied to the window in one piece.
#include <algorithm>
#include <cstdio>

#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"

namespace grid_paint {

inline CString Text(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return CString(text);
}

inline CString Whole(const char* format, int v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return CString(text);
}

// The grids' cell font: "Arial", 15 pixels high, normal weight.
inline void CreateFont(CFont& font)
{
    font.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

// paint(dc, area) draws on a white memory bitmap of area (client coordinates from the origin) with the font
// selected and a transparent text background; the bitmap then goes to the window.
template <class Paint> void Buffered(CWnd* wnd, CFont& font, const CRect& area, Paint paint)
{
    CPaintDC dc(wnd);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, std::max(area.Width(), 1), std::max(area.Height(), 1));
    CBitmap* oldBmp = mem.SelectObject(&bmp);
    CFont* oldFont = mem.SelectObject(&font);
    mem.FillSolidRect(&area, RGB(255, 255, 255));
    mem.SetBkMode(TRANSPARENT);
    paint(mem, area);
    dc.BitBlt(0, 0, area.Width(), area.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(oldFont);
    mem.SelectObject(oldBmp);
}

} // namespace grid_paint
