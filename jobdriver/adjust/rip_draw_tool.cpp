#include "jobdriver/adjust/rip_draw_tool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "jobdriver/adjust/internal/adj_file.h"
#include "platform/kernel/log.h"
#include "platform/outside/textraster/textraster.h"

namespace {

// The character height of a pattern label is the cell height (ascent plus descent) and its width the average
// character width, which is how the pattern layouts were measured. The face is metric-compatible with "Arial",
// whose cell is 2288 and whose average character width is 904 units of its 2048-unit em; the rasteriser takes
// em sizes.
constexpr double kEmPerCell = 2048.0 / 2288.0;
constexpr double kEmPerAverageWidth = 2048.0 / 904.0;

bool Inside(int x, int y, int width, int height)
{
    return x >= 0 && y >= 0 && x < width && y < height;
}

// Sets pixels of a canvas of eight pixels a byte, first pixel in the high-order bit, rows of width / 8 bytes:
// pixels off the canvas, and those of a last partial byte that a row does not hold, are left alone.
class CCanvasPixels
{
  public:
    CCanvasPixels(uint8_t* canvas, int width, int height)
        : m_canvas(canvas), m_stride(width > 0 ? width / 8 : 0), m_height(height > 0 ? height : 0)
    {
    }
    void Set(int x, int y)
    {
        if (!m_canvas || !Inside(x, y, m_stride * 8, m_height)) return;
        uint8_t& byte = m_canvas[size_t(y) * size_t(m_stride) + size_t(x / 8)];
        byte = uint8_t(byte | (0x80u >> (x % 8)));
    }

  private:
    uint8_t* m_canvas;
    int m_stride;
    int m_height;
};

void LineInto(CCanvasPixels& pixels, RipPoint from, RipPoint to)
{
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    // Single precision throughout: the pixels a pattern shows depend on how the sums round.
    const float slope = float(dy) / float(dx);
    if (slope >= -1.0f && slope <= 1.0f) {
        const int step = dx > 0 ? 1 : -1;
        for (int x = from.x; x != to.x; x += step) {
            const float y = float(from.y) + float(x - from.x) * slope;
            pixels.Set(x, int(y));
        }
        return;
    }
    if (dy == 0) return; // both points the same
    const float inverse = float(dx) / float(dy);
    const int step = dy > 0 ? 1 : -1;
    for (int y = from.y;; y += step) {
        const float x = float(from.x) + float(y - from.y) * inverse;
        pixels.Set(int(x), y);
        if (y == to.y) break;
    }
}

} // namespace

CRipDrawTool::CRipDrawTool(ITextRaster* text) : m_pText(text) {}

CRipDrawTool::~CRipDrawTool() = default;

void CRipDrawTool::SetBitRuns(uint8_t* row, int rowPixels, int start, int span, int period, int runLength)
{
    if (!row || start < 0) return;
    if (period < 1) period = span > 0 ? span : 1;
    for (int64_t o = 0; o < span; o += period) {
        for (int64_t i = 0; i < runLength; ++i) {
            const int64_t x = int64_t(start) + o + i;
            if (x >= rowPixels) break;
            row[x / 8] |= uint8_t(0x80u >> (x % 8));
        }
    }
}

void CRipDrawTool::DrawHDotLine(uint8_t* canvas, int width, int height, RipPoint start, int endX, int step)
{
    if (step < 1) return;
    CCanvasPixels pixels(canvas, width, height);
    for (int64_t x = start.x; x < endX; x += step)
        pixels.Set(int(x), start.y);
}

void CRipDrawTool::DrawVDotLine(uint8_t* canvas, int width, int height, RipPoint start, int endY, int step)
{
    if (step < 1) return;
    CCanvasPixels pixels(canvas, width, height);
    for (int64_t y = start.y; y < endY; y += step)
        pixels.Set(start.x, int(y));
}

void CRipDrawTool::DrawLine(uint8_t* canvas, int width, int height, RipPoint from, RipPoint to)
{
    CCanvasPixels pixels(canvas, width, height);
    LineInto(pixels, from, to);
}

void CRipDrawTool::DrawRect(uint8_t* canvas, int width, int height, const RipRect& rect)
{
    CCanvasPixels pixels(canvas, width, height);
    LineInto(pixels, {rect.left, rect.top}, {rect.right, rect.top});
    LineInto(pixels, {rect.left, rect.top}, {rect.left, rect.bottom});
    LineInto(pixels, {rect.right, rect.top}, {rect.right, rect.bottom});
    LineInto(pixels, {rect.left, rect.bottom}, {rect.right, rect.bottom});
}

ITextRaster* CRipDrawTool::Text()
{
    if (m_pText) return m_pText;
    if (!m_textTried) {
        m_textTried = true;
        m_ownText = MakeFontTextRaster("Arial");
        if (!m_ownText) Log(LogLevel::Error, kAdjModule, "no face for pattern labels: they are left out");
    }
    return m_ownText.get();
}

bool CRipDrawTool::DrawString(uint8_t* canvas, int width, int height, int x, int y, const std::string& text,
                              int charHeight, float widthFactor, int black, int escapement)
{
    if (!canvas || width <= 0 || height <= 0 || text.empty()) return false;
    if (charHeight <= 0) {
        Logf(LogLevel::Warning, kAdjModule, "label of height %d not drawn", charHeight);
        return false;
    }
    const bool halfTurn = escapement == -1800 || escapement == 1800;
    if (!halfTurn && escapement != 0) {
        Logf(LogLevel::Warning, kAdjModule, "label at escapement %d not drawn", escapement);
        return false;
    }
    ITextRaster* raster = Text();
    if (!raster) return false;

    const int averageWidth = charHeight <= 16 ? 0 : int(float(charHeight) * widthFactor);
    const int emHeight = std::max(1, int(std::lround(charHeight * kEmPerCell)));
    const int emWidth = averageWidth > 0 ? std::max(1, int(std::lround(averageWidth * kEmPerAverageWidth))) : 0;

    // The unturned text on a line raster of its own with its box's top-left corner at (0, 0), roomy enough for
    // any glyph of these sizes; then turned about the reference point into the canvas.
    const int em = std::max(emHeight, emWidth);
    const int lineWidth = int((text.size() + 2) * size_t(em) * 2 + 7) / 8 * 8;
    const int lineHeight = charHeight * 2 + 8;
    std::vector<uint8_t> line(size_t(lineWidth / 8) * size_t(lineHeight), 0);
    const MonoRaster mono{line.data(), lineWidth / 8, lineWidth, lineHeight};
    if (!raster->DrawAt(mono, 0, 0, text, emWidth, emHeight, false)) return false;

    const size_t stride = size_t(width) / 8;
    for (int ty = 0; ty < lineHeight; ++ty) {
        const uint8_t* src = &line[size_t(ty) * size_t(lineWidth / 8)];
        for (int tx = 0; tx < lineWidth; ++tx) {
            if (!((src[tx / 8] >> (7 - tx % 8)) & 1)) continue;
            // Half a turn maps the pixel right of and below the reference point to the one left of and above it.
            const int cx = halfTurn ? x - 1 - tx : x + tx;
            const int cy = halfTurn ? y - 1 - ty : y + ty;
            if (!Inside(cx, cy, width, height)) continue;
            uint8_t& byte = canvas[size_t(cy) * stride + size_t(cx / 8)];
            const uint8_t bit = uint8_t(0x80u >> (cx % 8));
            byte = black ? uint8_t(byte & ~bit) : uint8_t(byte | bit);
        }
    }
    return true;
}
