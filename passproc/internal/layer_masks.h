#pragma once
// The layer masks: the white mask (a screen and its balanced complement), the varnish mask (one screen moved by
// the pass's phase) and the colour bar with its pristine copy. They own their buffers: a builder replaces its
// mask, Free drops them all.
#include <cstdint>
#include <memory>

#include "passproc/internal/layer_settings.h"
#include "passproc/internal/pass_random.h"

// What the layer masks are built from and applied by, beyond the layer settings: the job's pixels, the first
// image's line and the layer enables.
struct LayerMaskShape
{
    int bitsPerPixel = 1;
    int bytesPerLine = 0; // of one image line
    int passCount = 1;
    int imageHeight = 0;
    bool white = false;
    bool varnish = false;
};

class CLayerMasks
{
  public:
    // White: none when the density is full (unless white only), the white mode is off or white is not enabled.
    void BuildWhite(float densityPercent, const LayerSettings& layers, const LayerMaskShape& shape,
                    CPassRandom& random);
    void ApplyWhite(unsigned char* data, int pass, int line, int headIndex, const LayerSettings& layers,
                    const LayerMaskShape& shape) const;
    void BuildVarnish(float densityPercent, const LayerSettings& layers, const LayerMaskShape& shape,
                      CPassRandom& random);
    void ApplyVarnish(unsigned char* data, int nozzleLine, int line, const LayerSettings& layers,
                      const LayerMaskShape& shape) const;
    void BuildColourBar(float densityPercent, const LayerSettings& layers, const LayerMaskShape& shape,
                        CPassRandom& random);
    // The working colour bar restored from its pristine copy (null without a bar).
    unsigned char* RestoreColourBar();
    // A zeroed white mask of size bytes (and a spare page), replacing the one held.
    void AllocateWhite(int size);
    void Free();

    // m_nWhiteRows screen rows, then as many rows of their complement, WhiteRowBytes() bytes each.
    const uint8_t* White() const { return m_white.get(); }
    int WhiteRowBytes() const { return m_nWhiteRowBytes; }
    int WhiteRows() const { return m_nWhiteRows; }
    const uint8_t* Varnish() const { return m_varnish.get(); }
    int VarnishRowBytes() const { return m_nVarnishRowBytes; }
    int VarnishRows() const { return m_nVarnishRows; }
    // The working bar: a line of ColourBarRowBytes() bytes a bar column, ColourBarSize() bytes restored.
    uint8_t* ColourBar() { return m_bar.get(); }
    const uint8_t* ColourBar() const { return m_bar.get(); }
    const uint8_t* ColourBarPristine() const { return m_barPristine.get(); }
    int ColourBarRowBytes() const { return m_nBarRowBytes; }
    int ColourBarSize() const { return m_nBarSize; }

  private:
    std::unique_ptr<uint8_t[]> m_white;
    int m_nWhiteRowBytes = 0;
    int m_nWhiteRows = 0;
    std::unique_ptr<uint8_t[]> m_varnish;
    int m_nVarnishRowBytes = 0;
    int m_nVarnishRows = 0;
    std::unique_ptr<uint8_t[]> m_bar;
    std::unique_ptr<uint8_t[]> m_barPristine;
    int m_nBarRowBytes = 0;
    int m_nBarSize = 0;
};
