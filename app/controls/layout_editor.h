#pragma once
// The layer layouts' grid editor: a row a layer, a check a kind of ink (colour, white, varnish).
#include <cstdint>

#include "platform/ui/controls.h"

// The editor's header texts: the layer column, then colour, white, varnish.
constexpr UINT kLayoutHeaderTexts[4] = {51804, 51805, 51806, 51807};
constexpr int kLayoutMaxLayers = 8;

class CLayoutEditor : public CStatic
{
  public:
    // The layout's header and first column.
    static constexpr int kNumberWidth = 40;
    static constexpr int kHeaderHeight = 25;
    static constexpr COLORREF kLines = RGB(0x1E, 0x1E, 0x1E);
    static constexpr COLORREF kRows = RGB(255, 255, 255);
    static constexpr COLORREF kEmpty = RGB(0xC0, 0xC0, 0xC0);

    CLayoutEditor();
    // The count and the eight layer words.
    void GetLayout(uint32_t out[9]) const;
    // Takes the count (kept to 1..8) and the words, and repaints.
    void SetLayout(const uint32_t in[9]);
    // Kept to 1..8; repaints when it changed.
    void SetLayerCount(int count);
    int GetLayerCount() const { return static_cast<int>(m_nCount); }

    // The layer and kind a client point falls on; FALSE off the checks' cells.
    BOOL HitTest(CPoint pt, int* layer, int* kind) const;

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

  private:
    void Measure();

    uint32_t m_nCount = 1;
    uint32_t m_dwLayer[kLayoutMaxLayers];
    int m_nColW = 20, m_nRowH = 24;
};
