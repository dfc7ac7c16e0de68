#pragma once
// What the art generators draw with: a picture being drawn (a bitmap with a device context over it), and the
// colour every keyed picture keys out.
#include <cstdint>
#include <vector>

#include "platform/ui/bmp.h"
#include "platform/ui/gdi.h"

namespace skarn_art {

constexpr COLORREF kKey = RGB(255, 0, 255);

class Canvas
{
  public:
    Canvas(int cx, int cy, COLORREF fill) : m_cx(cx), m_cy(cy)
    {
        m_bmp.CreateBitmap(cx, cy);
        m_dc.CreateCompatibleDC(nullptr);
        m_old = m_dc.SelectObject(&m_bmp);
        m_dc.FillSolidRect(0, 0, cx, cy, fill);
    }
    ~Canvas() { m_dc.SelectObject(m_old); }
    CDC& dc() { return m_dc; }
    void Pixel(int x, int y, COLORREF c) { m_dc.SetPixel(x, y, c); }
    void Shape(int l, int t, int r, int b, COLORREF pen, COLORREF fill, bool round, int corner = 5)
    {
        CPen p(PS_SOLID, 1, pen);
        CBrush br(fill);
        CPen* op = m_dc.SelectObject(&p);
        CBrush* ob = m_dc.SelectObject(&br);
        if (round)
            m_dc.RoundRect(l, t, r, b, corner, corner);
        else
            m_dc.Rectangle(l, t, r, b);
        m_dc.SelectObject(op);
        m_dc.SelectObject(ob);
    }
    void Ellipse(int l, int t, int r, int b, COLORREF pen, COLORREF fill)
    {
        CPen p(PS_SOLID, 1, pen);
        CBrush br(fill);
        CPen* op = m_dc.SelectObject(&p);
        CBrush* ob = m_dc.SelectObject(&br);
        m_dc.Ellipse(l, t, r, b);
        m_dc.SelectObject(op);
        m_dc.SelectObject(ob);
    }
    // Pixels of a small drawing: '#' ink, '.' paper, anything else left as it is.
    void Stamp(int x0, int y0, const std::vector<const char*>& rows, COLORREF ink, COLORREF paper)
    {
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; rows[y][x]; ++x) {
                char c = rows[y][x];
                if (c == '#') Pixel(x0 + int(x), y0 + int(y), ink);
                if (c == '.') Pixel(x0 + int(x), y0 + int(y), paper);
            }
    }
    // Rows from top to bottom blending from one colour to the other.
    void VerticalBlend(int top, int bottom, COLORREF a, COLORREF b)
    {
        for (int y = top; y < bottom; ++y) {
            int t = bottom - top > 1 ? (y - top) * 255 / (bottom - top - 1) : 0;
            auto mix = [t](int u, int v) { return u + (v - u) * t / 255; };
            m_dc.FillSolidRect(
                0, y, m_cx, 1,
                RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b))));
        }
    }
    // The pixels outside a quarter circle of radius r at one corner become the key colour.
    void RoundCorner(bool right, bool bottom, int r)
    {
        for (int y = 0; y < r; ++y)
            for (int x = 0; x < r; ++x) {
                int dx = r - x, dy = r - y;
                if (dx * dx + dy * dy <= r * r) continue;
                Pixel(right ? m_cx - 1 - x : x, bottom ? m_cy - 1 - y : y, kKey);
            }
    }
    std::vector<uint8_t> Bytes() const { return dib::WriteBmp(BitmapToDib24(m_bmp.GetSafeHandle())); }

  private:
    int m_cx, m_cy;
    CBitmap m_bmp;
    CDC m_dc;
    CBitmap* m_old = nullptr;
};

} // namespace skarn_art
