/*
 * Turns a pixel's stored value into a colour: a palette lookup up to 8 bits, otherwise 0xRRGGBB
 * unpacked.
 */
#include "platform/ui/bmp.h"

COLORREF DibPixelColour(const dib::CDib& d, int x, int y)
{
    uint32_t v = d.GetPixelValue(x, y);
    if (d.bitCount <= 8) {
        if (v >= d.palette.size()) return 0;
        const dib::PaletteEntry& q = d.palette[v];
        return RGB(q.red, q.green, q.blue);
    }
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}
