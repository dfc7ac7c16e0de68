#pragma once
// Grey ramp images for the feathering masks: a ramp rising down the rows (across a pass seam), each row dithered
// into full-level dots and gaps, the whole image scattered by small random diagonal offsets so that no regular
// pattern remains. The callers halftone the result with CErrorHalftone.
#include <atomic>
#include <cstdint>
#include <vector>

#include "passproc/internal/pass_random.h"
#include "passproc/internal/zeroed_pages.h"

class CShapeMaskGen
{
  public:
    // Random draws come from random, which must outlive the generator.
    explicit CShapeMaskGen(CPassRandom& random) : m_random(random) {}

    // Builds the pattern and a zeroed mask image; nothing when height < 1. Types below 4 make a linear ramp with
    // flat ends (divisor × fade rows at each end), types 4 and above a half-cosine ramp. The divisor lies
    // between 1 and height + 2; reserved is not read.
    void GenShapeMask(int width, int height, int divisor, int type, int reserved, int fade, float strength);

    // The pattern of GenShapeMask in two steps, for a caller that reads it while it is made (no mask image):
    // PlanShapeMask sets the ramp and takes the memory without a draw (false when there is nothing to make), and
    // PatternDraws tells how many draws BuildPattern will take, so that the caller's generator can jump past them.
    // BuildPattern may run on another thread: the rows WaitForRows reports are final and read-only from then on.
    // With ring, a scattered pattern is kept in a ring of RingRows rows that BuildPattern writes over once the
    // reader has released them (so the reader must run on another thread, or BuildPattern waits for ever); a read
    // from PatternRow(y) then stays within the ring's last row.
    bool PlanShapeMask(int width, int height, int divisor, int type, int fade, float strength, bool ring);
    uint64_t PatternDraws() const;
    void BuildPattern();
    // Waits until at least rows rows (at most the height) are final; returns how many are.
    int WaitForRows(int rows) const;
    // The reader is done with the rows below rows.
    void ReleaseRows(int rows);
    // The rows the pattern memory holds: all of them (0) or a ring of this many.
    int RingRows() const { return m_ringRows; }
    const uint8_t* PatternRow(int y) const { return PatternRowToWrite(y); }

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
    static constexpr int kBlockRows = 64;
    static constexpr int kTileColumns = 512;
    // A multiple of the block rows, so that no block wraps.
    static constexpr int kRingRows = 4 * kBlockRows;

    void DitherRow(int y, uint8_t* row);
    void Scatter();
    void PublishRows(int rows);
    void WaitForRelease(int rows) const;
    uint8_t* PatternRowToWrite(int y) const
    {
        return m_pattern.get() + size_t(m_ringRows > 0 ? y % m_ringRows : y) * size_t(m_width);
    }

    CPassRandom& m_random;
    int m_width = 0;
    int m_height = 0;
    int m_type = 0;
    int m_top = 0;
    int m_bottom = 0;
    int m_scatter = 0;
    int m_ringRows = 0;
    // Feather patterns run to hundreds of megabytes: both start zeroed without being written, and rendering hands
    // the pattern's pages over to the mask instead of copying them. A pattern read while it is made needs only a
    // ring of rows.
    ZeroedPages m_pattern; // (height + 16) x width + 4,096 bytes, or the ring's rows x width + 4,096
    ZeroedPages m_mask;    // height x width bytes (the pattern's block once rendered)
    ZeroedPages m_window;  // the dithered rows a block of the scatter reads
    std::vector<int> m_rowLevels;
    std::vector<int> m_rowFull;
    std::vector<int> m_rowErrors; // each row's starting error, drawn
    std::atomic<int> m_rowsReady{0};
    std::atomic<int> m_rowsReleased{0};
};
