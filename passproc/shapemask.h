#pragma once
// Grey ramp images for the feathering masks: a ramp rising down the rows (across a pass seam), each row dithered
// into full-level dots and gaps, the whole image scattered by small random diagonal offsets so that no regular
// pattern remains. The callers halftone the result with CErrorHalftone.
#include <cstdint>
#include <vector>

#include "passproc/pass_random.h"
#include "passproc/zeroed_pages.h"

class CShapeMaskGen
{
  public:
    // Random draws come from random, which must outlive the generator.
    explicit CShapeMaskGen(CPassRandom& random) : m_random(random) {}

    // Builds the pattern and a zeroed mask image; nothing when height < 1. Types below 4 make a linear ramp with
    // flat ends (divisor × fade rows at each end), types 4 and above a half-cosine ramp. The divisor lies
    // between 1 and height + 2; reserved is not read.
    void GenShapeMask(int width, int height, int divisor, int type, int reserved, int fade, float strength);
    // Copies the height × width pattern bytes into the mask image.
    bool RenderMask();
    void FreePattern();
    // The mask image for index 0, else null; null before a mask was built.
    unsigned char* GetMaskImage(int index);
    void ReleaseAll();

    // Ramp level of row y and the full level it is dithered against, as the last GenShapeMask computed them
    // (before scattering); the scatter distance it used (0 when it did not scatter).
    int RowLevel(int y) const { return m_rowLevels.at(y); }
    int RowFullLevel(int y) const { return m_rowFull.at(y); }
    int ScatterDistance() const { return m_scatter; }

  private:
    void DitherRow(int y, int level, int full);
    void Scatter(int distance, bool prevPerRow);

    CPassRandom& m_random;
    int m_width = 0;
    int m_height = 0;
    int m_type = 0;
    int m_top = 0;
    int m_bottom = 0;
    int m_scatter = 0;
    // Feather patterns run to hundreds of megabytes: both start zeroed without being written, and rendering hands
    // the pattern's pages over to the mask instead of copying them.
    ZeroedPages m_pattern; // (height + 16) x width + 4,096 bytes
    ZeroedPages m_mask;    // height x width bytes (the pattern's block once rendered)
    std::vector<int> m_rowLevels;
    std::vector<int> m_rowFull;
};
