#pragma once
// Private to the layer: the toolkit types behind the public drawing handles, conversions between them, and the
// toolkit's application object that every part of the layer needs before it draws or measures.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include "platform/ui/gdi.h"

struct HRGN__
{
    QRegion r;
    // A region given to a window belongs to it: deleting it through its object only lets go of it.
    bool windowOwned = false;
};

namespace ui_p {

// Sets n pixels from p on to one colour: the first pixel, then what is set copied after it, doubling each time (a
// few block copies where a store a pixel would be a checked store a pixel in the sanitizer builds).
inline void FillPixels(uint32_t* p, size_t n, uint32_t colour)
{
    if (n == 0) return;
    p[0] = colour;
    for (size_t done = 1; done < n;) {
        const size_t k = std::min(done, n - done);
        std::memcpy(p + done, p, k * sizeof(uint32_t));
        done += k;
    }
}

inline uint32_t ToArgb(COLORREF c)
{
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF ToColorref(uint32_t argb)
{
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}
inline QString Q(const char* s, int len = -1)
{
    return QString::fromUtf8(s ? s : "", len);
}

// A toolkit image over the bitmap's own pixels (no copy): painting into it paints the bitmap.
inline QImage Wrap(HBITMAP b)
{
    return QImage(reinterpret_cast<uchar*>(b->bits.data()), b->cx, b->cy, b->cx * 4,
                  QImage::Format_ARGB32_Premultiplied);
}
// A toolkit image over an icon's own pixels (no copy; copy it before the icon may go).
inline QImage WrapIcon(HICON ic)
{
    return QImage(reinterpret_cast<const uchar*>(ic->bits.data()), ic->cx, ic->cy, ic->cx * 4,
                  QImage::Format_ARGB32_Premultiplied);
}
// A copy of a toolkit image as a new handle.
HBITMAP FromImage(const QImage& img);
QFont FontFromLogFont(const LOGFONT& lf);

// Without any display (a test not labelled gui, a service) draw offscreen instead of aborting.
void OffscreenWithoutDisplay();
// Creates the application object when none exists yet (first call from the main thread), sets up the fonts and,
// the first time, runs what the parts of the layer asked to run once the toolkit is there.
void EnsureApp();
// Asks for fn to run once, on the first EnsureApp (registered while the library loads).
[[nodiscard]] bool RunAtToolkitStart(void (*fn)());
// True under the offscreen and minimal displays, where nobody could answer a box or a menu.
[[nodiscard]] bool HeadlessDisplay();

// Text as a device context or a list's row painted it: where (the picture drawn into, the toolkit's window for a
// row), its colour, the ground painted with it when the drawing painted one (an opaque device context's background,
// a row's background), else the pixels its glyphs cover in the picture. Only tests listen (test_hooks.h).
struct TextPainted
{
    HBITMAP picture = nullptr;
    HWND window = nullptr;
    std::string text;
    COLORREF colour = 0;
    bool groundPainted = false;
    COLORREF ground = 0;
    std::vector<CPoint> glyphs;
};
// A picture's part copied whole (not scaled) into another at a point: the texts painted into a picture in memory
// reach the window the picture is copied to.
using PictureCopied = std::function<void(HBITMAP from, HBITMAP to, const CRect& part, CPoint at)>;
// A window's area painted afresh: the texts painted there before are gone.
using WindowRepainted = std::function<void(HWND window, const CRect& area)>;
void SetTextListener(std::function<void(const TextPainted&)> painted, PictureCopied copied, WindowRepainted repainted);
// Whether anybody listens; the drawing measures its glyphs only then.
bool TextListened();
void TellTextPainted(const TextPainted& text);
void TellPictureCopied(HBITMAP from, HBITMAP to, const CRect& part, CPoint at);
void TellWindowRepainted(HWND window, const CRect& area);

} // namespace ui_p
