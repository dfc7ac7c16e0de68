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
    // In place: pixel (x, y) takes the pixel d rows down and d columns right (clamped), which in row order comes
    // at or after it, so every pixel is read before it is overwritten.
    uint8_t* pattern = m_pattern.get();
    // Draws are never negative, so the remainder needs no sign.
    const FixedModulo modulo(uint32_t(std::max(distance, 1)));
    int prev = -1;
    const size_t width = size_t(m_width);
    // A row's offsets are drawn first (the draws depend on each other), then its pixels are gathered, whose reads
    // do not depend on each other and overlap.
    std::vector<int> offsets(width);
    for (int y = 0; y < m_height; ++y) {
        if (prevPerRow) prev = -1;
        for (size_t x = 0; x < width; ++x) {
            int d = int(modulo(uint32_t(m_random.Next())));
            if (d == prev) d += 1;
            prev = d;
            offsets[x] = d;
        }
        uint8_t* row = pattern + size_t(y) * width;
        const int lastRow = m_height - 1 - y;
        const int lastColumn = m_width - 1;
        for (int x = 0; x < m_width; ++x) {
            const int d = offsets[size_t(x)];
            const int dy = std::min(d, lastRow);
            const int sx = std::min(x + d, lastColumn);
            row[x] = row[size_t(dy) * width + size_t(sx)];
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
