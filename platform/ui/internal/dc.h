#pragma once
// Private to the layer: the state of a device context and the pixel helpers that the drawing objects and the
// device context's drawing share.
#include <QImage>
#include <QRegion>
#include <cstdint>
#include <vector>

#include "platform/ui/gdi.h"

struct DCState
{
    HBITMAP target = nullptr;
    CBitmap* bitmap = nullptr;
    // The selected objects as the caller gave them (returned by the next selection) and copies of their
    // attributes, which are what is drawn with: the objects may go while still selected.
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CFont* font = nullptr;
    CPen penUse;
    CBrush brushUse;
    LOGFONT fontUse{};
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    CPoint brushOrg;
    CPoint vpOrg;
    CPoint pos;
    int stretchMode = COLORONCOLOR;
    int rop2 = R2_COPYPEN;
    bool hasClip = false;
    QRegion clip; // device coordinates
    int dashPos = 0;
};

namespace ui_p {

// The pixels of a toolkit image, premultiplied 0xAARRGGBB, rows top-down without padding.
std::vector<uint32_t> ImageBits(const QImage& src);
// The same into out, whose storage is kept where it is large enough.
void ImageBits(const QImage& src, std::vector<uint32_t>& out);
// Deletes the bitmap now; a large one's pixel storage is kept for a later picture.
void DestroyBitmap(HBITMAP b);
// Pixel (x, y) belongs to a rounded rectangle when its centre lies inside the corner ellipse of its corner.
bool InRound(int x, int y, int l, int t, int r, int b, double rx, double ry);
// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int RegionKind(const QRegion& r);

} // namespace ui_p
