#pragma once
// The drawing tool of the calibration patterns: bit runs, dotted lines, straight lines, rectangle outlines and
// turned text on 1-bit canvases (rows of width / 8 bytes, the most significant bit the leftmost pixel, 1 = dot).
// It keeps nothing between calls: every operation takes the canvas and its size, and pixels that would fall
// outside the row or the canvas are never written.
#include "jobdriver/adjust/kestrin_adjust_export.h"
#include <cstdint>
#include <memory>
#include <string>

KESTRIN_ADJUST_INTERFACE_BEGIN

class ITextRaster;

struct RipPoint
{
    int32_t x = 0;
    int32_t y = 0;
};

struct RipRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class CRipDrawTool
{
  public:
    // text: the rasteriser of every string drawn (not owned). Null: the system's "Arial" face (or its
    // metric-compatible stand-in), loaded at the first text.
    explicit CRipDrawTool(ITextRaster* text = nullptr);
    virtual ~CRipDrawTool();
    CRipDrawTool(const CRipDrawTool&) = delete;
    CRipDrawTool& operator=(const CRipDrawTool&) = delete;

    // For o = 0, period, 2 period, ... while o < span: sets pixels start + o .. start + o + runLength - 1 of a row
    // of rowPixels pixels. Nothing when start is negative; a period below 1 gives the one run at start.
    static void SetBitRuns(uint8_t* row, int rowPixels, int start, int span, int period, int runLength);
    // Pixels (x, start.y) for x = start.x, start.x + step, ... while x < endX.
    static void DrawHDotLine(uint8_t* canvas, int width, int height, RipPoint start, int endX, int step);
    // Pixels (start.x, y) for y = start.y, start.y + step, ... while y < endY.
    static void DrawVDotLine(uint8_t* canvas, int width, int height, RipPoint start, int endY, int step);
    // The straight line from `from` toward `to` in single precision: with a slope within -1..1 one pixel a
    // column, to.x excluded; steeper, one pixel a row, to.y included; nothing when both points are one.
    static void DrawLine(uint8_t* canvas, int width, int height, RipPoint from, RipPoint to);
    // The closed outline from left to right and top to bottom, edges included.
    static void DrawRect(uint8_t* canvas, int width, int height, const RipRect& rect);
    // Draws text with its reference point (the top-left corner of the unturned text box) at x, y.
    // charHeight: the cell height in pixels; widthFactor: the average character width as a share of the
    // height (taken only above 16 pixels; else the face's natural width). black 0 sets the glyph pixels, else
    // clears them. escapement in tenths of a degree anticlockwise: 0, or -1800 / 1800 (half a turn about the
    // reference point: the text lies left of x and above y, upside down). False when nothing could be drawn
    // (logged).
    bool DrawString(uint8_t* canvas, int width, int height, int x, int y, const std::string& text, int charHeight,
                    float widthFactor, int black, int escapement);

  private:
    ITextRaster* Text();

    ITextRaster* m_pText = nullptr;
    std::unique_ptr<ITextRaster> m_ownText;
    bool m_textTried = false;
};

KESTRIN_ADJUST_INTERFACE_END
