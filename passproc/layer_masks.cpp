// White, varnish and colour-bar layers: fixed screens that thin the white and varnish rows to the density the
// print mode asks for, and the screened block that the distribution stamps beside the image as a colour bar.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "passproc/internal/layer_masks.h"
#include "passproc/internal/mask_builders.h"
#include "passproc/internal/passlog.h"

namespace {

struct Levels
{
    int v;
    uint8_t lo;
    uint8_t hi;
};

// A level with its two neighbours for a checkerboard: lo is v - 1 for v above 1, and hi is v + 1
// below 255. So 128 gives 127 and 129, and 255 gives 254 and 255.
Levels LevelsOf(int v)
{
    return {v, uint8_t(v > 1 ? v - 1 : v), uint8_t(v < 255 ? v + 1 : v)};
}

// Truncates: 50 percent gives 127 (from 127.5), 100 gives 255; values outside 0 ... 100 are not
// clamped here.
int LevelOf(float densityPercent)
{
    return int(densityPercent * 255.0f / 100.0f);
}

// lo and hi alternating in both directions.
void Checkerboard(std::vector<uint8_t>& picture, int width, int height, uint8_t lo, uint8_t hi)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture[size_t(y) * size_t(width) + size_t(x)] = ((x + y) & 1) == 0 ? lo : hi;
}

// The largest step not above num / den: ThinLineDots then changes exactly den bits of num candidates.
float StepNotAbove(double num, double den)
{
    float step = float(num / den);
    while (double(step) * den > num)
        step = std::nextafter(step, 0.0f);
    return step;
}

// Only the used bytes are zeroed, and the spare bytes after them keep whatever they held. On
// allocation failure the result is null.
std::unique_ptr<uint8_t[]> ZeroedBlock(size_t used, size_t spare)
{
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[used + spare]);
    if (block) std::memset(block.get(), 0, used);
    return block;
}

// Screen rows into mask rows: with 2 or more bits a pixel each screen dot covers the pixel's bits (widen) or only
// its lowest bit (the colour bar's dots of value 1).
void CopyScreenRow(const uint8_t* src, size_t srcBytes, uint8_t* dst, size_t dstBytes, int bits, bool widen)
{
    if (bits < 2) {
        std::memcpy(dst, src, std::min(srcBytes, dstBytes));
        return;
    }
    for (size_t i = 0; i < srcBytes; ++i) {
        for (int k = 0; k < 8; ++k) {
            if (!((src[i] >> k) & 1)) continue;
            for (int j = 0; j < (widen ? bits : 1); ++j) {
                const size_t bit = size_t(k) * size_t(bits) + size_t(j);
                // With bits 2, dot k of source byte i lands on bits 2k and 2k + 1 counted from
                // byte 2i, so dot 5 of byte 0 sets bits 2 and 3 of byte 1. Bits past dstBytes are
                // dropped.
                const size_t at = i * size_t(bits) + bit / 8;
                if (at < dstBytes) dst[at] |= uint8_t(1u << (bit % 8));
            }
        }
    }
}

void ApplyRow(unsigned char* data, const uint8_t* mask, int length, bool add)
{
    int i = 0;
    // Four bytes at a time through memcpy, which needs no alignment, then the tail byte by byte;
    // add ORs the mask in, otherwise it ANDs.
    for (; i + 4 <= length; i += 4) {
        uint32_t a, m;
        std::memcpy(&a, data + i, 4);
        std::memcpy(&m, mask + i, 4);
        a = add ? (a | m) : (a & m);
        std::memcpy(data + i, &a, 4);
    }
    for (; i < length; ++i)
        data[i] = add ? uint8_t(data[i] | mask[i]) : uint8_t(data[i] & mask[i]);
}

} // namespace

std::vector<uint8_t> LayerLevelPicture(int width, int height, int v, bool nearHalfBlocks)
{
    std::vector<uint8_t> picture(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
    const Levels lv = LevelsOf(v);
    // Outside the 121 ... 129 band, or when not asked for, a checkerboard of lo and hi averages v.
    if (!nearHalfBlocks || lv.lo < 121 || lv.lo > 129) {
        Checkerboard(picture, width, height, lv.lo, lv.hi);
        return picture;
    }
    // Near half density a checkerboard screens into a visible grid; blocks of three columns break it up.
    const int lo = lv.lo;
    // a and b average lo: for lo 127, b is 95 and a is 159. They alternate in blocks of three
    // columns by two rows.
    const uint8_t a = uint8_t(2 * lo - (3 * lo) / 4);
    const uint8_t b = uint8_t((3 * lo) / 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool first = x % 6 < 3;
            const bool even = (y & 2) == 0;
            picture[size_t(y) * size_t(width) + size_t(x)] = first == even ? b : a;
        }
    return picture;
}

// A negative size leaves no white mask; an allocation failure is logged and also leaves it null.
void CLayerMasks::AllocateWhite(int size)
{
    m_white.reset();
    if (size < 0) return;
    m_white = ZeroedBlock(size_t(size), 4096);
    if (!m_white) PassLog(LogLevel::Error, "no memory for a white mask of %d bytes", size);
}

void CLayerMasks::BuildWhite(float densityPercent, const LayerSettings& layers, const LayerMaskShape& shape,
                             CPassRandom& random)
{
    int v = LevelOf(densityPercent);
    // No white mask at full density unless white-only, when the mode is off or when the shape has
    // no white; ApplyWhite then does nothing.
    if ((v >= 255 && !layers.bWhiteOnly) || layers.nWhiteMode <= 0 || !shape.white) {
        m_white.reset();
        m_nWhiteRows = 0;
        return;
    }
    // White-only splits the level over the repeats: 200 with 2 repeats gives 100.
    if (layers.bWhiteOnly) v /= std::max(layers.nWhiteRepeat, 1);
    const int bits = std::max(shape.bitsPerPixel, 1);
    const int bpl4 = (std::max(shape.bytesPerLine, 0) + 3) / 4 * 4;
    m_nWhiteRowBytes = bpl4 + 128 + 32;
    m_nWhiteRows = 2 * std::max(layers.nNozzles, 0) + 128;
    const int nw = m_nWhiteRows;
    // Pixels across one line plus 128 bytes of margin, rounded up to 32. A 100-byte line at 2 bits
    // gives (100 + 128) * 8 / 2 = 912, so 928 pixels and 116 bytes a screen row.
    const int width = ((bpl4 + 128) * 8 / bits + 31) / 32 * 32;

    const std::vector<uint8_t> plain = LayerLevelPicture(width, nw, v, true);
    std::vector<uint8_t> picture = plain;
    // Each pixel copies the level from r steps down and right, r between 0 and nw / 5 and never
    // equal to the previous pixel's, clamped at the edges.
    if (nw / 5 > 1) {
        const int spread = nw / 5;
        for (int y = 0; y < nw; ++y) {
            int previous = -1;
            for (int x = 0; x < width; ++x) {
                int r = random.Next() % spread;
                if (r == previous) ++r;
                previous = r;
                const int sx = std::min(x + r, width - 1);
                const int sy = std::min(y + r, nw - 1);
                picture[size_t(y) * size_t(width) + size_t(x)] = plain[size_t(sy) * size_t(width) + size_t(sx)];
            }
        }
    }
    // A failed screen drops the white mask.
    ScreenBlock screen = DiffuseToBits(picture.data(), width, nw, random);
    if (!screen) {
        m_white.reset();
        m_nWhiteRows = 0;
        return;
    }
    const size_t rowBytes = (size_t(width) + 31) / 32 * 4;
    std::vector<uint8_t> complement(rowBytes * size_t(nw));
    // Each row gets a bitwise complement. ThinLineDots is then given the gap between the two dot
    // counts, out of the complement's n - c1 clear bits or its c1 set bits, so the complement ends
    // with as many dots as the screen row.
    const double n = 8.0 * double(rowBytes);
    for (int y = 0; y < nw; ++y) {
        const uint8_t* row = screen.get() + size_t(y) * rowBytes;
        uint8_t* comp = complement.data() + size_t(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i)
            comp[i] = uint8_t(~row[i]);
        const double c0 = double(CountBits(row, rowBytes));
        const double c1 = double(CountBits(comp, rowBytes));
        if (c1 < c0)
            ThinLineDots(comp, int(rowBytes), StepNotAbove(n - c1, c0 - c1), 1);
        else if (c1 > c0)
            ThinLineDots(comp, int(rowBytes), StepNotAbove(c1, c1 - c0), 0);
    }
    const size_t lw = size_t(m_nWhiteRowBytes);
    // Rows 0 ... nw - 1 hold the screen and rows nw ... 2nw - 1 its complement, each dot widened
    // to every bit of its pixel.
    AllocateWhite(int(lw * size_t(nw) * 2));
    if (!m_white) {
        m_nWhiteRows = 0;
        return;
    }
    for (int j = 0; j < 2 * nw; ++j) {
        const uint8_t* src =
            j < nw ? screen.get() + size_t(j) * rowBytes : complement.data() + size_t(j - nw) * rowBytes;
        CopyScreenRow(src, rowBytes, m_white.get() + size_t(j) * lw, lw, bits, true);
    }
}

void CLayerMasks::ApplyWhite(unsigned char* data, int pass, int line, int headIndex, const LayerSettings& layers,
                             const LayerMaskShape& shape) const
{
    if (!data || line < 0 || !m_white || m_nWhiteRows <= 0) return;
    // Odd passes use the screen half and even ones the complement; with nSpotParity set, the head
    // index decides instead. The row steps once per passCount lines and wraps at m_nWhiteRows.
    const int s = layers.nSpotParity < 1 ? pass : headIndex;
    const int row = (line / std::max(shape.passCount, 1)) % m_nWhiteRows;
    const int half = (s & 1) ? 0 : m_nWhiteRows;
    const int length = std::min(std::max(shape.bytesPerLine, 0), m_nWhiteRowBytes);
    // White-only ORs the dots in; otherwise the line is ANDed with the mask.
    ApplyRow(data, m_white.get() + size_t(half + row) * size_t(m_nWhiteRowBytes), length, layers.bWhiteOnly != 0);
}

void CLayerMasks::BuildVarnish(float densityPercent, const LayerSettings& layers, const LayerMaskShape& shape,
                               CPassRandom& random)
{
    const Levels lv = LevelsOf(LevelOf(densityPercent));
    m_varnish.reset();
    m_nVarnishRows = 0;
    if (lv.v >= 255 || layers.nVarnishMode < 1 || !shape.varnish || layers.nNozzles <= 0) return;
    const int bits = std::max(shape.bitsPerPixel, 1);
    const int bpl4 = (std::max(shape.bytesPerLine, 0) + 3) / 4 * 4;
    // One row per nozzle; the 160 bytes beyond the rounded line are the room nVarnishPhase can
    // shift the window across.
    m_nVarnishRowBytes = bpl4 + 160;
    const int nv = layers.nNozzles;
    const int width = ((bpl4 + 128) * 8 / bits + 31) / 32 * 32;
    const std::vector<uint8_t> picture = LayerLevelPicture(width, nv, lv.v, false);
    ScreenBlock screen = DiffuseToBits(picture.data(), width, nv, random);
    if (!screen) return;
    const size_t lv2 = size_t(m_nVarnishRowBytes);
    m_varnish = ZeroedBlock(lv2 * size_t(nv), 4096);
    if (!m_varnish) return;
    m_nVarnishRows = nv;
    const size_t rowBytes = (size_t(width) + 31) / 32 * 4;
    for (int j = 0; j < nv; ++j)
        CopyScreenRow(screen.get() + size_t(j) * rowBytes, rowBytes, m_varnish.get() + size_t(j) * lv2, lv2, bits,
                      true);
}

void CLayerMasks::ApplyVarnish(unsigned char* data, int nozzleLine, int line, const LayerSettings& layers,
                               const LayerMaskShape& shape) const
{
    if (!data || !m_varnish || m_nVarnishRows <= 0) return;
    if (line < 0 || line >= shape.imageHeight) return;
    const int length = std::max(shape.bytesPerLine, 0);
    // The phase is clamped so the window of length bytes stays inside the row. The row index also
    // wraps negatives, so nozzle line -1 with 64 rows uses row 63.
    const int phase = std::clamp(layers.nVarnishPhase, 0, std::max(m_nVarnishRowBytes - length, 0));
    const int row = ((nozzleLine % m_nVarnishRows) + m_nVarnishRows) % m_nVarnishRows;
    ApplyRow(data, m_varnish.get() + size_t(row) * size_t(m_nVarnishRowBytes) + size_t(phase),
             std::min(length, m_nVarnishRowBytes), false);
}

void CLayerMasks::BuildColourBar(float densityPercent, const LayerSettings& layers, const LayerMaskShape& shape,
                                 CPassRandom& random)
{
    const Levels lv = LevelsOf(std::min(LevelOf(densityPercent), 255));
    m_bar.reset();
    m_barPristine.reset();
    m_nBarSize = 0;
    if (layers.bColourBar < 1) return;
    const int bits = std::max(shape.bitsPerPixel, 1);
    const int lc = (std::max(layers.nChannelLineBytes, 0) + 3) / 4 * 4;
    const int lines = std::max(layers.nColourBarLines, 0);
    // 32 rows beyond the bar lines are screened and stored, but m_nBarSize covers only the bar
    // lines.
    const int height = lines + 32;
    const int width = (lc * 8 / bits + 31) / 32 * 32;
    if (lc <= 0 || width <= 0) return;
    const std::vector<uint8_t> picture = LayerLevelPicture(width, height, lv.v, false);
    ScreenBlock screen = DiffuseToBits(picture.data(), width, height, random);
    if (!screen) return;
    const size_t bytes = size_t(lc) * size_t(height);
    m_bar = ZeroedBlock(bytes, 4096);
    m_barPristine = ZeroedBlock(bytes, 4096);
    if (!m_bar || !m_barPristine) {
        m_bar.reset();
        m_barPristine.reset();
        return;
    }
    const size_t rowBytes = (size_t(width) + 31) / 32 * 4;
    for (int r = 0; r < height; ++r)
        CopyScreenRow(screen.get() + size_t(r) * rowBytes, rowBytes, m_bar.get() + size_t(r) * size_t(lc), size_t(lc),
                      bits, false);
    // The pristine copy lets RestoreColourBar undo whatever gets written into the bar.
    std::memcpy(m_barPristine.get(), m_bar.get(), bytes);
    m_nBarRowBytes = lc;
    m_nBarSize = lines * lc;
}

unsigned char* CLayerMasks::RestoreColourBar()
{
    if (!m_bar || !m_barPristine) return nullptr;
    // Only the first m_nBarSize bytes are restored; returns null when no bar was built.
    std::memcpy(m_bar.get(), m_barPristine.get(), size_t(m_nBarSize));
    return m_bar.get();
}

void CLayerMasks::Free()
{
    // Row counts and sizes go to zero with the blocks, and the Apply and Restore calls test these
    // before using a mask.
    m_white.reset();
    m_nWhiteRows = 0;
    m_varnish.reset();
    m_nVarnishRows = 0;
    m_bar.reset();
    m_barPristine.reset();
    m_nBarSize = 0;
}
