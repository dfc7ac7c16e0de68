#include "passproc/internal/shapemask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A draw equal to the one before it (as raised) is taken one higher. Such repeats are rare, so the test is a
// branch that the predictor gets right, and the pixels do not wait on each other. Returns the last value.
int32_t RaiseRepeats(int32_t* draws, size_t count, int32_t previous)
{
    for (size_t x = 0; x < count; ++x) {
        if (draws[x] == previous) [[unlikely]]
            draws[x] += 1;
        previous = draws[x];
    }
    return previous;
}

} // namespace

void CShapeMaskGen::GenShapeMask(int width, int height, int divisor, int type, int /*reserved*/, int fade,
                                 float strength)
{
    m_mask.reset();
    if (!PlanShapeMask(width, height, divisor, type, fade, strength, false)) return;
    BuildPattern();
    m_window.reset();
    m_mask = AllocZeroedPages(size_t(width) * size_t(height));
}

bool CShapeMaskGen::PlanShapeMask(int width, int height, int divisor, int type, int fade, float strength, bool ring)
{
    m_width = width;
    m_height = height;
    m_type = type;
    m_scatter = 0;
    m_ringRows = 0;
    m_rowsReady.store(0);
    m_rowsReleased.store(0);
    m_pattern.reset();
    m_window.reset();
    if (height < 1 || width < 1) return false;
    m_rowLevels.assign(height, 0);
    m_rowFull.assign(height, 0);
    m_rowErrors.assign(height, 0);
    if (divisor < 1) divisor = 1;

    if (type < 4) {
        const int s = type < 2 ? 64 : 85;
        const int f = divisor * fade;
        for (int y = 0; y < height; ++y) {
            if (y >= height - f)
                m_rowLevels[y] = 255 - s;
            else if (y < f)
                m_rowLevels[y] = (y * s / f + 1) % 256;
            else
                m_rowLevels[y] = s + (y - f) * (255 - 2 * s) / (height - 2 * f);
            m_rowFull[y] = 230;
        }
        // A divisor beyond its range (above height + 2) would divide by zero here: no scattering then.
        const int q = (height + 2) / divisor;
        const int d = q > 0 ? height / (3 * q) : 0;
        m_scatter = d > 1 ? d : 0;
    } else {
        m_top = type == 6 ? 220 : type == 7 ? 239 : 245;
        m_bottom = type == 6 ? 25 : type == 7 ? 16 : 8;
        if (strength < 0.5f) strength = 1.0f;
        if (strength < 0.99f) {
            m_top = static_cast<int>(strength * 255);
            m_bottom = 255 - m_top;
        }
        const float pi = 3.1415925f;
        for (int y = 0; y < height; ++y) {
            const float arg = pi * static_cast<float>(y) / static_cast<float>(height);
            const double angle = static_cast<double>(arg) - 1.5708;
            int level = static_cast<int>((std::sin(angle) + 1) / 2 * (m_top - m_bottom) + m_bottom);
            int full;
            if (level > 255) {
                level = 255;
                full = 255;
            } else if (level < 1) {
                level = 1;
                full = 220;
            } else {
                full = level < 128 ? 220 : 255;
            }
            m_rowLevels[y] = level;
            m_rowFull[y] = full;
        }
        m_scatter = std::max(height / 10, 2);
    }

    // Unscattered rows are dithered in place and all published at the end: those need the whole pattern.
    if (ring && m_scatter > 1 && height > kRingRows) m_ringRows = kRingRows;
    const size_t patternRows = m_ringRows > 0 ? size_t(m_ringRows) : size_t(height + 16);
    m_pattern = AllocZeroedPages(patternRows * size_t(width) + 4096);
    if (m_scatter > 1) m_window = AllocZeroedPages(size_t(std::min(height, kBlockRows + m_scatter)) * size_t(width));
    if (!m_pattern || (m_scatter > 1 && !m_window)) {
        m_pattern.reset();
        m_window.reset();
        return false;
    }
    return true;
}

uint64_t CShapeMaskGen::PatternDraws() const
{
    if (!m_pattern) return 0;
    const uint64_t scatter = m_scatter > 1 ? uint64_t(m_width) * uint64_t(m_height) : 0;
    return (m_type < 4 ? 0 : 1) + uint64_t(m_height) + scatter;
}

void CShapeMaskGen::BuildPattern()
{
    if (m_pattern) {
        // The draws in their order: one for the half-cosine ramp, one for each row's starting error, then the
        // scatter's.
        if (m_type >= 4) m_random.Next();
        for (int y = 0; y < m_height; ++y)
            m_rowErrors[y] = std::abs(m_random.Next() % m_rowFull[y]);
        if (m_scatter > 1) {
            Scatter();
        } else {
            for (int y = 0; y < m_height; ++y)
                DitherRow(y, PatternRowToWrite(y));
        }
    }
    PublishRows(m_height);
}

void CShapeMaskGen::PublishRows(int rows)
{
    m_rowsReady.store(rows, std::memory_order_release);
    m_rowsReady.notify_all();
}

void CShapeMaskGen::ReleaseRows(int rows)
{
    m_rowsReleased.store(rows, std::memory_order_release);
    m_rowsReleased.notify_all();
}

void CShapeMaskGen::WaitForRelease(int rows) const
{
    int released = m_rowsReleased.load(std::memory_order_acquire);
    while (released < rows) {
        m_rowsReleased.wait(released, std::memory_order_acquire);
        released = m_rowsReleased.load(std::memory_order_acquire);
    }
}

int CShapeMaskGen::WaitForRows(int rows) const
{
    rows = std::min(rows, m_height);
    int ready = m_rowsReady.load(std::memory_order_acquire);
    while (ready < rows) {
        m_rowsReady.wait(ready, std::memory_order_acquire);
        ready = m_rowsReady.load(std::memory_order_acquire);
    }
    return ready;
}

void CShapeMaskGen::DitherRow(int y, uint8_t* row)
{
    const int level = m_rowLevels[y];
    const int full = m_rowFull[y];
    int e = m_rowErrors[y];
    // Without branches: whether a pixel is set follows the running error, which no predictor guesses.
    for (int x = 0; x < m_width; ++x) {
        const int t = level + e;
        const int on = t > full ? full : 0;
        row[x] = static_cast<uint8_t>(on);
        e = t - on;
    }
}

void CShapeMaskGen::Scatter()
{
    // Pixel (x, y) takes the dithered pixel d rows down and d columns right (clamped), d its draw below the scatter
    // distance (one more when it equals the draw before it: within the row for the linear ramps, running on over
    // the rows for the half-cosine ones). The rows are done in blocks, each in tiles of columns from the left,
    // each tile row by row, so that the reads (d reaches some tens of rows down) stay within the cache. The
    // dithered rows live in a window ring of the rows a block reads, dithered just before a block first reads
    // them; each block's rows are final once it is done.
    //
    // Row y's draws are the width draws from the generator jumped on by y rows' draws: each row of a block is a
    // lane of its own, drawn a tile at a time.
    const int distance = m_scatter;
    const bool prevPerRow = m_type < 4;
    const size_t width = size_t(m_width);
    const CPassRandomBelow below{uint32_t(distance)};
    const CPassRandomJump rowJump(width);
    constexpr size_t kLanes = CPassRandomBelow::kLanes;
    constexpr size_t kLaneRows = (kBlockRows + kLanes - 1) / kLanes * kLanes;
    std::array<uint64_t, kLaneRows> rowStates{};
    std::array<int32_t, kBlockRows> prev{};
    std::vector<int32_t> draws(kLaneRows * kTileColumns);
    // The raised draws running on over the rows need each row's last draw before its first tile: a whole row drawn
    // ahead gives it.
    const CPassRandomRemainders rowDraws(prevPerRow ? 0 : width, uint32_t(distance));
    std::vector<int32_t> wholeRow(rowDraws.Room());
    int32_t lastOfRow = -1;

    const int windowRows = std::min(m_height, kBlockRows + distance);
    std::vector<const uint8_t*> from(size_t(kBlockRows + distance));
    int dithered = 0;
    for (int y0 = 0; y0 < m_height; y0 += kBlockRows) {
        const int rows = std::min(kBlockRows, m_height - y0);
        const int need = std::min(m_height, y0 + rows + distance);
        for (; dithered < need; ++dithered)
            DitherRow(dithered, m_window.get() + size_t(dithered % windowRows) * width);
        for (int k = 0; k < need - y0; ++k)
            from[size_t(k)] = m_window.get() + size_t((y0 + k) % windowRows) * width;
        for (int r = 0; r < rows; ++r) {
            rowStates[size_t(r)] = m_random.State();
            if (prevPerRow) {
                prev[size_t(r)] = -1;
                m_random.SetState(rowJump(m_random.State()));
            } else {
                prev[size_t(r)] = lastOfRow;
                rowDraws.Draw(m_random, wholeRow.data());
                lastOfRow = RaiseRepeats(wholeRow.data(), width, lastOfRow);
            }
        }
        // A ring's rows are written over once the reader has let them go.
        if (m_ringRows > 0) WaitForRelease(y0 + rows - m_ringRows);
        for (int x0 = 0; x0 < m_width; x0 += kTileColumns) {
            const int columns = std::min(kTileColumns, m_width - x0);
            // The next tile's reads lie a row apart each, too many streams for the hardware to foresee: asked for
            // now, they arrive while this tile is done.
            const int ahead = x0 + kTileColumns + distance;
            for (int k = 0; k < need - y0 && ahead < m_width; ++k)
                for (int c = ahead; c < std::min(ahead + kTileColumns, m_width); c += 64)
                    __builtin_prefetch(from[size_t(k)] + c);
            for (int r = 0; r < rows; r += int(kLanes))
                below.DrawLanes(&rowStates[size_t(r)], size_t(columns), &draws[size_t(r) * kTileColumns], kTileColumns);
            for (int r = 0; r < rows; ++r) {
                const int y = y0 + r;
                uint8_t* row = PatternRowToWrite(y) + x0;
                int32_t* d = &draws[size_t(r) * kTileColumns];
                prev[size_t(r)] = RaiseRepeats(d, size_t(columns), prev[size_t(r)]);
                const int lastRow = m_height - 1 - y;
                const int lastColumn = m_width - 1;
                for (int i = 0; i < columns; ++i) {
                    const int dy = std::min(d[i], lastRow);
                    const int sx = std::min(x0 + i + d[i], lastColumn);
                    row[i] = from[size_t(r + dy)][sx];
                }
            }
        }
        PublishRows(y0 + rows);
    }
}

bool CShapeMaskGen::RenderMask()
{
    if (!m_mask || !m_pattern) return true;
    // The mask is the pattern's first height x width bytes: the pattern's block becomes the mask.
    m_mask = std::move(m_pattern);
    return true;
}

void CShapeMaskGen::FreePattern()
{
    m_pattern.reset();
    m_window.reset();
}

unsigned char* CShapeMaskGen::GetMaskImage(int index)
{
    return index == 0 && m_mask ? m_mask.get() : nullptr;
}

void CShapeMaskGen::ReleaseAll()
{
    m_mask.reset();
    m_pattern.reset();
    m_window.reset();
    m_rowLevels.clear();
    m_rowFull.clear();
    m_rowErrors.clear();
}
