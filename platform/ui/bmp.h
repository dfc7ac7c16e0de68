#pragma once
// Bitmap (BMP) pictures in the window layer: the file reading and writing and the pixel store are the common
// ones (common/dib.h); this layer adds only the colour view of a pixel, and the conversions to and from bitmap
// handles in gdi.h.
#include <utility>

#include "common/dib.h"
#include "platform/ui/uitypes.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

// Colour of a pixel (x, y with y = 0 the top row): the palette entry for 1- to 8-bit pictures, black for an index
// past the palette or a pixel outside the picture.
COLORREF DibPixelColour(const dib::CDib& dib, int x, int y);

// The common picture with its pixels seen as colours.
struct CDib : dib::CDib
{
    CDib() = default;
    CDib(dib::CDib d) : dib::CDib(std::move(d)) {}

    COLORREF GetPixel(int x, int y) const { return DibPixelColour(*this, x, y); }
};

using dib::CreateDib;
using dib::ReadBmp;
using dib::ReadBmpFile;
using dib::WriteBmp;
using dib::WriteBmpFile;

VELKOR_UI_INTERFACE_END
