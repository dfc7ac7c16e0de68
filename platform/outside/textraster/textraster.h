#pragma once
// Text into 1-bit rasters (rows most significant bit first, 1 = ink), in place of the platform's text drawing
// into a monochrome bitmap. One implementation draws with a font file found by family name; tests give their own.
#include "platform/outside/textraster/velkor_text_raster_export.h"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

VELKOR_TEXT_RASTER_INTERFACE_BEGIN

// A box in raster pixels, edges included.
struct TextBox
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Where the glyphs go: bits of `height` rows of `stride` bytes holding `width` pixels. Pixels outside the raster
// are never touched.
struct MonoRaster
{
    uint8_t* bits = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
};

class ITextRaster
{
  public:
    virtual ~ITextRaster() = default;
    // Sets the ink pixels of `text` on one line, centred in box (clipped to it and to the raster). A pixel height
    // and width (0: the face's natural width for that height); turned: the text runs from the bottom upwards,
    // turned a quarter anticlockwise. False when nothing can be drawn (the reason is logged).
    [[nodiscard]] virtual bool Draw(const MonoRaster& raster, const TextBox& box, std::string_view text, int pixelWidth,
                                    int pixelHeight, bool turned) = 0;
    // The same with the line's top-left corner (turned: its bottom-left, the text running upwards) at x, y,
    // clipped to the raster only.
    [[nodiscard]] virtual bool DrawAt(const MonoRaster& raster, int x, int y, std::string_view text, int pixelWidth,
                                      int pixelHeight, bool turned) = 0;
};

// The text drawing of the system's fonts: the font file of `family` (empty or not found: "Arial"), resolved by
// the font configuration. Null when no font file can be found or loaded (logged).
std::unique_ptr<ITextRaster> MakeFontTextRaster(const std::string& family);
// The font file a family resolves to, or empty.
std::string ResolveFontFile(const std::string& family);

VELKOR_TEXT_RASTER_INTERFACE_END
