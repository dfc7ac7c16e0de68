#include "passproc/shapemask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// a % d for a fixed d > 0 and any a in 0 .. 2^32 - 1, by a multiplication instead of a division (exact over that
// whole range): the scatter takes one remainder per pixel of patterns of a hundred million pixels.
class FixedModulo
{
  public:
    explicit FixedModulo(uint32_t d) : m_d(d), m_m(~uint64_t(0) / d + 1) {}
    uint32_t operator()(uint32_t a) const
    {
        const uint64_t low = m_m * a;
        return uint32_t((static_cast<unsigned __int128>(low) * m_d) >> 64);
    }

  private:
    uint64_t m_d;
    uint64_t m_m;
};

} // namespace

void CShapeMaskGen::GenShapeMask(int width, int height, int divisor, int type, int /*reserved*/, int fade,
                                 float strength)
{
    m_width = width;
    m_height = height;
    m_type = type;
    m_scatter = 0;
    if (height < 1 || width < 1) return;
    m_pattern = AllocZeroedPages(size_t(height + 16) * size_t(width) + 4096);
    m_mask.reset();
    if (!m_pattern) return;
    m_rowLevels.assign(height, 0);
    m_rowFull.assign(height, 0);
    if (divisor < 1) divisor = 1;

    if (type < 4) {
        const int s = type < 2 ? 64 : 85;
        const int f = divisor * fade;
        for (int y = 0; y < height; ++y) {
            int level;
            if (y >= height - f)
                level = 255 - s;
            else if (y < f)
                level = (y * s / f + 1) % 256;
            else
                level = s + (y - f) * (255 - 2 * s) / (height - 2 * f);
            DitherRow(y, level, 230);
        }
        // A divisor beyond its range (above height + 2) would divide by zero here: no scattering then.
        const int q = (height + 2) / divisor;
        const int d = q > 0 ? height / (3 * q) : 0;
        if (d > 1) Scatter(d, true);
    } else {
        m_top = type == 6 ? 220 : type == 7 ? 239 : 245;
        m_bottom = type == 6 ? 25 : type == 7 ? 16 : 8;
        if (strength < 0.5f) strength = 1.0f;
        if (strength < 0.99f) {
            m_top = static_cast<int>(strength * 255);
            m_bottom = 255 - m_top;
        }
        m_random.Next();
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
            DitherRow(y, level, full);
        }
        Scatter(std::max(height / 10, 2), false);
    }
    m_mask = AllocZeroedPages(size_t(width) * size_t(height));
}

void CShapeMaskGen::DitherRow(int y, int level, int full)
{
    m_rowLevels[y] = level;
    m_rowFull[y] = full;
    uint8_t* row = m_pattern.get() + size_t(y) * size_t(m_width);
    int e = std::abs(m_random.Next() % full);
    // Without branches: whether a pixel is set follows the running error, which no predictor guesses.
    for (int x = 0; x < m_width; ++x) {
        const int t = level + e;
        const int on = t > full ? full : 0;
        row[x] = static_cast<uint8_t>(on);
        e = t - on;
    }
}

void CShapeMaskGen::Scatter(int distance, bool prevPerRow)
{
    m_scatter = distance;
    // In place: pixel (x, y) takes the pixel d rows down and d columns right (clamped). Only pixels above and to
    // the left of a pixel read it, so any order that takes a pixel after every pixel above-left of it reads each
    // one before it is overwritten: blocks of rows in turn, each in tiles of columns from the left, each tile row
    // by row. The tiles keep the reads (d reaches some tens of rows down) within the cache; the draws, which
    // depend on each other, are made first for a whole block in the order of the rows.
    constexpr int kBlockRows = 64;
    constexpr int kTileColumns = 512;
    uint8_t* pattern = m_pattern.get();
    // Draws are never negative, so the remainder needs no sign.
    const FixedModulo modulo(uint32_t(std::max(distance, 1)));
    int prev = -1;
    const size_t width = size_t(m_width);
    std::vector<int32_t> draws(size_t(std::min(kBlockRows, m_height)) * width);
    for (int y0 = 0; y0 < m_height; y0 += kBlockRows) {
        const int rows = std::min(kBlockRows, m_height - y0);
        for (int r = 0; r < rows; ++r) {
            if (prevPerRow) prev = -1;
            int32_t* out = draws.data() + size_t(r) * width;
            for (size_t x = 0; x < width; ++x) {
                int d = int(modulo(uint32_t(m_random.Next())));
                if (d == prev) d += 1;
                prev = d;
                out[x] = d;
            }
        }
        for (int x0 = 0; x0 < m_width; x0 += kTileColumns) {
            const int x1 = std::min(x0 + kTileColumns, m_width);
            for (int r = 0; r < rows; ++r) {
                const int y = y0 + r;
                uint8_t* row = pattern + size_t(y) * width;
                const int32_t* d = draws.data() + size_t(r) * width;
                const int lastRow = m_height - 1 - y;
                const int lastColumn = m_width - 1;
                for (int x = x0; x < x1; ++x) {
                    const int dy = std::min(d[x], lastRow);
                    const int sx = std::min(x + d[x], lastColumn);
                    row[x] = row[size_t(dy) * width + size_t(sx)];
                }
            }
        }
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
}

unsigned char* CShapeMaskGen::GetMaskImage(int index)
{
    return index == 0 && m_mask ? m_mask.get() : nullptr;
}

void CShapeMaskGen::ReleaseAll()
{
    m_mask.reset();
    m_pattern.reset();
    m_rowLevels.clear();
    m_rowFull.clear();
}
