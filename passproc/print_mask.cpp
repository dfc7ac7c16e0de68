// The print mask: the screen that shares the pixels of each image line of a colour head row among several passes.
#include "passproc/internal/print_mask.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "passproc/internal/bits.h"
#include "passproc/internal/passlog.h"

namespace {

// Text passed to the notifier when the half mask cannot be built.
constexpr const char* kMaskFailedText = "Failed to Init Mask";
// Upper bound on the parts of a print mask, used by PartCountFor, BuildForInkVolume and
// BuildParts.
constexpr int kMaxParts = 8;
// Selector passed to LoadMaskFile when the half mask is read from a file.
constexpr int kHalfMaskFile = 1;

// Sets count bits from bit position first of a row, most significant bit first; bits beyond bytes are dropped.
void SetBitsMsb(uint8_t* row, int bytes, int64_t first, int count)
{
    for (int i = 0; i < count; ++i) {
        const int64_t pos = first + i;
        // Positions before the row or past its last byte are skipped. This lets BuildParts pass a
        // negative first bit and lose the leading bits instead of writing outside the row.
        if (pos < 0 || pos / 8 >= bytes) continue;
        row[pos / 8] |= uint8_t(0x80u >> (pos % 8));
    }
}

// The same counted from the least significant bit of each byte.
void SetBitsLsb(uint8_t* row, int bytes, int64_t first, int count)
{
    for (int i = 0; i < count; ++i) {
        const int64_t pos = first + i;
        if (pos < 0 || pos / 8 >= bytes) continue;
        row[pos / 8] |= uint8_t(1u << (pos % 8));
    }
}

bool TestBitMsb(const uint8_t* row, int64_t pos)
{
    // There is no bounds check here; BuildHalf and BuildParts keep pos below eight times the row's
    // bytes through their loop limits.
    return (row[pos / 8] >> (7 - pos % 8)) & 1u;
}

// The grey image that screens into an even half-and-half pattern: 127 and 128 in a checkerboard.
std::vector<uint8_t> Checkerboard(int width, int height)
{
    std::vector<uint8_t> grey(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey[size_t(y) * size_t(width) + size_t(x)] = ((x + y) % 2 == 0) ? 127 : 128;
    return grey;
}

// Draws an index below count from the generator; once more than three draws have repeated the one before, a
// repeat is moved on to the next index so that long runs of one pattern do not form stripes.
class PatternDraw
{
  public:
    PatternDraw(CPassRandom& random, int count) : m_random(random), m_count(count) {}
    int Next()
    {
        // The first draw can never count as a repeat, since m_prev starts at -1.
        int idx = m_random.Next() % m_count;
        if (idx == m_prev) {
            // m_same is never reset, so after the fourth repeat in the object's life every further
            // repeat moves on. With 24 patterns, a repeated 23 becomes 0.
            ++m_same;
            if (m_same > 3) idx = (idx + 1) % m_count;
        }
        m_prev = idx;
        return idx;
    }

  private:
    CPassRandom& m_random;
    int m_count;
    int m_prev = -1;
    int m_same = 0;
};

} // namespace

void CPrintMask::Allocate(int size)
{
    // The old buffer goes first, so a failed or refused allocation leaves m_buf null, which every
    // builder checks before writing.
    m_buf.reset();
    if (size < 0) return;
    // 4096 bytes of slack sit past size; only the first size bytes are zeroed.
    m_buf.reset(new (std::nothrow) uint8_t[size_t(size) + 4096]);
    if (!m_buf) {
        PassLog(LogLevel::Error, "print mask of %d bytes not available", size);
        return;
    }
    std::memset(m_buf.get(), 0, size_t(size));
}

void CPrintMask::Free()
{
    // The part count stays: the vertical pass offsets of the next job read it.
    m_buf.reset();
}

const uint8_t* CPrintMask::Row(int part, int row) const
{
    if (!m_buf) return nullptr;
    // Parts lie one after another, each m_nRowsPerPart rows of m_nRowLength bytes; part and row
    // are not range-checked.
    return m_buf.get() + (size_t(part) * size_t(m_nRowsPerPart) + size_t(row)) * size_t(m_nRowLength);
}

int CPrintMask::PartCountFor(float factor) const
{
    // At or below kMaskFreeInkVolume the current part count is reported unchanged. Otherwise 0.1
    // is added before truncation: 2.95 gives 3 parts, 2.85 gives 2 and so the single half-mask
    // part, and 9.0 is capped at 8.
    if (factor <= kMaskFreeInkVolume) return m_nPartCount;
    const int n = std::min(int(factor + 0.1f), kMaxParts);
    // The half mask holds one part in two halves.
    return n <= 2 ? 1 : n;
}

int CPrintMask::BuildForInkVolume(float factor, const PrintMaskShape& shape, const std::string& folder,
                                  const Notify& notify)
{
    // Returns 0 when no mask is needed, 1 when one was built, and kFailed otherwise. m_bHalf is
    // cleared first so a skipped or failed build is never read as half.
    m_bHalf = false;
    const float f = factor;
    if (f <= kMaskFreeInkVolume) return 0;
    const int n = std::min(int(f + 0.1f), kMaxParts);
    // Both counts are set before building. BuildHalf replaces them with one part of R rows, and
    // BuildParts sets them again on success.
    m_nPartCount = n;
    m_nRowsPerPart = n;
    if (n <= 2) {
        m_bHalf = true;
        if (BuildHalf(shape, folder, notify) == 1) return 1;
    } else if (BuildParts(unsigned(n), shape, folder)) {
        return 1;
    }
    // Printing full ink where the job asked for a fraction of it would ruin the print: the job start refuses.
    PassLog(LogLevel::Error, "print mask for ink-volume factor %.2f could not be built", double(f));
    return kFailed;
}

int CPrintMask::BuildHalf(const PrintMaskShape& shape, const std::string& folder, const Notify& notify)
{
    const int R = shape.rows;
    const int bpl = shape.bytesPerLine;
    // L is the line length rounded up to 4 bytes and W the width rounded up to 4 pixels. g is the
    // number of mask bits one screen pixel covers: 2 bits a pixel with halved columns gives 4.
    const int L = (bpl + 3) / 4 * 4;
    const int W = (shape.widthPixels + 3) / 4 * 4;
    const int X = std::max(shape.xDivider, 1);
    const int g = shape.bitsPerPixel * X;
    if (R <= 0 || L <= 0 || W <= 0 || g <= 0) {
        PassLog(LogLevel::Error, "half mask of %d rows of %d bytes cannot be built", R, L);
        if (notify) notify(kMaskFailedText);
        m_buf.reset();
        return 0;
    }
    // Rows R to 2R-1 become the bitwise complement of rows 0 to R-1, so the two halves together
    // select each bit exactly once. Apply picks one half by parity.
    auto complement = [&]() {
        for (int r = 0; r < R; ++r) {
            const uint8_t* src = m_buf.get() + size_t(r) * size_t(L);
            uint8_t* dst = m_buf.get() + size_t(R + r) * size_t(L);
            for (int i = 0; i < L; ++i)
                dst[i] = uint8_t(~src[i]);
        }
    };
    // A mask file, when one loads, supplies the first R rows directly and the screening is
    // skipped.
    if (ScreenBlock file = LoadMaskFile(folder, L, R, g, kHalfMaskFile)) {
        Allocate(2 * L * R);
        if (!m_buf) return 0;
        std::memcpy(m_buf.get(), file.get(), size_t(L) * size_t(R));
        complement();
    } else {
        // Q is the screen's row stride: W bits rounded up to whole 32-bit words, counted in bytes,
        // so W = 100 gives 16.
        const int Q = (W + 31) / 32 * 4;
        const std::vector<uint8_t> grey = Checkerboard(W, R);
        ScreenBlock screen = TemplateHalftone(folder, grey.data(), Q, W, R);
        if (!screen) {
            if (notify) notify(kMaskFailedText);
            m_buf.reset();
            return 0;
        }
        Allocate(2 * L * R);
        if (!m_buf) return 0;
        for (int r = 0; r < R; ++r) {
            uint8_t* row = m_buf.get() + size_t(r) * size_t(L);
            const uint8_t* src = screen.get() + size_t(r) * size_t(Q);
            if (g > 1) {
                // Each set screen bit is widened to g mask bits: with g = 2, screen bit 5 sets
                // mask bits 10 and 11. bytes limits the screen bytes read so the widened bits stay
                // within L and within the screen row.
                const int bytes = std::min(L / g, Q / X);
                for (int64_t j = 0; j < int64_t(bytes) * 8; ++j)
                    if (TestBitMsb(src, j)) SetBitsMsb(row, L, j * g, g);
            } else {
                std::memcpy(row, src, size_t(std::min(Q, L)));
            }
        }
        complement();
    }
    // One part of R rows; Apply finds the complement R rows further on.
    m_nRowLength = L;
    m_nPartCount = 1;
    m_nRowsPerPart = R;
    return 1;
}

bool CPrintMask::BuildParts(unsigned parts, const PrintMaskShape& shape, const std::string& folder)
{
    // n is held to 3..8. The first a parts take the screen's set bits and the other b parts its
    // clear bits: 3 gives 1 and 2, 4 gives 2 and 2, 5 gives 2 and 3, and 8 gives 4 and 4.
    const int n = std::clamp(int(std::min(parts, 64u)), 3, kMaxParts);
    const int a = n == 3 ? 1 : n == 4 ? 2 : n / 2;
    const int b = n == 3 ? 2 : n == 4 ? 2 : n - a;
    const int R = shape.rows;
    const int bpl = shape.bytesPerLine;
    const int L = (bpl + 3) / 4 * 4;
    const int W = (shape.widthPixels + 3) / 4 * 4;
    // The screen is made 32 rows taller than the mask and its stride gets 4 spare bytes; only the
    // first R rows are read.
    const int H = R + 32;
    const int X = std::max(shape.xDivider, 1);
    const int g = shape.bitsPerPixel * X;
    m_nRowsPerPart = R;
    if (R <= 0 || L <= 0 || W <= 0 || g <= 0) {
        m_buf.reset();
        return false;
    }
    const int Q = (W + 31) / 32 * 4 + 4;
    std::vector<uint8_t> grey;
    // Three parts screen a uniform level of 170; more parts screen the checkerboard.
    if (n == 3)
        grey.assign(size_t(W) * size_t(H), 170);
    else
        grey = Checkerboard(W, H);
    ScreenBlock screen = TemplateHalftone(folder, grey.data(), Q, W, H);
    if (!screen) {
        m_buf.reset();
        return false;
    }
    Allocate(L * R * n);
    if (!m_buf) return false;
    for (int r = 0; r < R; ++r) {
        const uint8_t* src = screen.get() + size_t(r) * size_t(Q);
        // The counters restart on each row, so every row hands its first set bit to part 0 and its
        // first clear bit to part a.
        int d = 0;
        int h = 0;
        for (int64_t s = 0; s < int64_t(Q / X) * 8; ++s) {
            int part = 0;
            if (TestBitMsb(src, s))
                part = d++ % a;
            else
                part = a + h++ % b;
            // The screen lands one byte to the left of the line.
            const int64_t t = s * g - 8;
            // Part p's row r sits at (p*R + r)*L, the layout Row reads.
            uint8_t* row = m_buf.get() + (size_t(part) * size_t(R) + size_t(r)) * size_t(L);
            SetBitsMsb(row, L, t, g);
        }
    }
    m_nRowLength = L;
    m_nPartCount = n;
    m_nRowsPerPart = R;
    return true;
}

const uint8_t* CPrintMask::Apply(unsigned char* data, int line, int headRow, int headColumn,
                                 const PrintMaskShape& shape) const
{
    // Returns the mask row that was ANDed into data, or null with data untouched when the line is
    // negative, nothing is built or an input is missing.
    if (line < 0 || !m_buf || !data || m_nRowsPerPart <= 0 || m_nRowLength <= 0) return nullptr;
    if (shape.maskLineDiv > 1) line /= shape.maskLineDiv;
    const int X = std::max(shape.xDivider, 1);
    const int pc = std::max(shape.passCount, 1);
    size_t row = 0;
    if (m_bHalf) {
        // The half mask alternates by the parity of the head column in combined lines, otherwise
        // by the line counted in column groups. Odd head rows below 8 take the opposite half.
        // Parity 1 picks the screened rows and 0 their complement.
        const int s = shape.combinedLine ? headColumn : line / X;
        int parity = ((s % 2) + 2) % 2;
        if (headRow >= 0 && headRow < 8 && headRow % 2 == 1) parity ^= 1;
        row = size_t((line / pc) % m_nRowsPerPart) + (parity ? 0 : size_t(m_nRowsPerPart));
    } else {
        if (X > 1) line /= X;
        const int parts = std::max(m_nPartCount, 1);
        const int heads = std::max(shape.stackedHeads, 1);
        const int part = shape.combinedLine ? ((headColumn % heads) + heads) % heads : ((headRow % 4) + line) % parts;
        row = size_t(part) * size_t(m_nRowsPerPart) + size_t((line / parts) % m_nRowsPerPart);
    }
    const uint8_t* mask = m_buf.get() + row * size_t(m_nRowLength);
    // Only the shorter of the line and the mask row is masked, so bytes past the mask row stay as
    // they were.
    AndRow(data, mask, std::min(shape.bytesPerLine, m_nRowLength));
    return mask;
}

int CPrintMask::BuildFromDotPattern(const tag_NetDotData& pattern, const PrintMaskShape& shape)
{
    const int D = pattern.nRows;
    const int P = pattern.nRowLength;
    const int bpl = shape.bytesPerLine;
    const int L = (bpl + 3) / 4 * 4;
    const int X = std::max(shape.xDivider, 1);
    int g = shape.bitsPerPixel * X;
    // The mask bits per pixel double when the divided X resolution exceeds the base Y resolution
    // by more than 10 %: 1200 dpi undivided over 600 gives a ratio of 2, which doubles g.
    if (shape.baseYDpi > 0.0f && (shape.xDpi / float(X)) / shape.baseYDpi > 1.1f) g *= 2;
    // The buffer is allocated before the inputs are checked, and the method returns 1 even when it
    // then builds nothing.
    Allocate((D + 4) * L * 2);
    if (!m_buf || !pattern.pData || D <= 0 || P <= 1 || L <= 0 || g <= 0) return 1;
    // Only the first half of each pattern row's bytes is read, and bits are taken from the least
    // significant end.
    const int used = P / 2;
    const int patternBytes = used * g; // one pattern row widened
    std::vector<uint8_t> a(static_cast<size_t>(patternBytes), 0), b(static_cast<size_t>(patternBytes), 0);
    int dots = 0;
    int holes = 0;
    for (int r = 0; r < D; ++r) {
        std::fill(a.begin(), a.end(), 0);
        std::fill(b.begin(), b.end(), 0);
        const uint8_t* src = pattern.pData.get() + size_t(r) * size_t(P);
        for (int64_t j = 0; j < int64_t(used) * 8; ++j) {
            const bool dot = (src[j / 8] >> (j % 8)) & 1u;
            bool takeB = false;
            if (dot) {
                SetBitsLsb(a.data(), patternBytes, j * g, g);
                // Row A takes every dot. Row B takes every second dot and every second hole, with
                // the counters running on across positions and rows.
                if (++dots > 1) {
                    dots = 0;
                    takeB = true;
                }
            } else if (++holes > 1) {
                holes = 0;
                takeB = true;
            }
            if (takeB) SetBitsLsb(b.data(), patternBytes, j * g, g);
        }
        uint8_t* rowA = m_buf.get() + size_t(r) * size_t(L);
        uint8_t* rowB = m_buf.get() + size_t(D + r) * size_t(L);
        // Each widened pattern row repeats across the whole L bytes of mask rows r and D + r.
        for (int i = 0; i < L; ++i) {
            rowA[i] = a[size_t(i % patternBytes)];
            rowB[i] = b[size_t(i % patternBytes)];
        }
    }
    m_nRowLength = L;
    m_nRowsPerPart = D - 32;
    return 1;
}

int CPrintMask::BuildHalfPattern(CPassRandom& random, const PrintMaskShape& shape)
{
    static constexpr uint8_t kHalf[24] = {0x4B, 0x4D, 0x53, 0x55, 0x56, 0x59, 0x5A, 0x65, 0x66, 0x69, 0x6A, 0x93,
                                          0x95, 0x96, 0x99, 0x9A, 0xA5, 0xA6, 0xA9, 0xAA, 0xB2, 0xC9, 0xCA, 0xD2};
    const int bpl = shape.bytesPerLine;
    // 8192 spare bytes are added past the rounded line length. Only row 0 and its complement, row
    // 1, are written, so each bit belongs to exactly one of the two.
    const int L = (bpl + 3) / 4 * 4 + 8192;
    Allocate(2 * L);
    if (!m_buf) return 1;
    uint8_t* row0 = m_buf.get();
    uint8_t* row1 = row0 + L;
    PatternDraw draw(random, 24);
    // With halved columns each table byte covers two mask bytes. Bit k of the low nibble sets bits
    // 2k and 2k+1 of the first byte, and the high nibble does the same for the second, so a low
    // bit 0 gives first = 0x03.
    if (shape.xDivider == 2) {
        for (int i = 0; i + 1 < L; i += 2) {
            const uint8_t p = kHalf[draw.Next()];
            uint8_t first = 0, second = 0;
            for (int k = 0; k < 4; ++k) {
                if (p & (1u << k)) first |= uint8_t(3u << (2 * k));
                if (p & (1u << (k + 4))) second |= uint8_t(3u << (2 * k));
            }
            row0[i] = first;
            row0[i + 1] = second;
        }
    } else {
        for (int i = 0; i < L; ++i)
            row0[i] = kHalf[draw.Next()];
    }
    for (int i = 0; i < L; ++i)
        row1[i] = uint8_t(~row0[i]);
    m_nRowLength = L;
    return 1;
}

int CPrintMask::BuildTwoParts(CPassRandom& random, const PrintMaskShape& shape)
{
    static constexpr uint8_t kFive[13] = {0x57, 0x5B, 0x5D, 0x6B, 0x6D, 0x75, 0xAB, 0xAD, 0xAE, 0xB5, 0xB6, 0xD5, 0xD6};
    const int bpl = shape.bytesPerLine;
    // L is the line rounded up to 8 bytes plus 12288 spare. Room for 8 rows is allocated, and rows
    // 0 to 2 are filled.
    const int L = (bpl + 7) / 8 * 8 + 12288;
    Allocate(8 * L);
    if (!m_buf) return 1;
    m_nRowLength = L;
    const int g = shape.bitsPerPixel * std::max(shape.xDivider, 1);
    // Returns 1 with the rows left zeroed when the group g would be the whole line or is not
    // positive.
    if (L == g || g <= 0) return 1;
    PatternDraw draw(random, 13);
    // Each step fills one group of g bytes with one table byte, each of its 8 bits widened to g
    // bits; with g = 1 the byte is stored as it is.
    for (int c = 0; c < L - g; c += g) {
        const int a = draw.Next();
        int b = 0;
        // b is drawn from the other side of the table: entries 6 to 12 for an a below 6, and 0 to
        // 5 otherwise. It is stepped on until a and b together set all eight bits or the tries run
        // out.
        if (a < 6) {
            b = 6 + random.Next() % 7;
            for (int tries = 0; tries < 13 && (kFive[a] | kFive[b]) != 0xFF; ++tries) {
                b = (b + 1) % 13;
                if (b < 6) b += 6;
            }
        } else {
            b = random.Next() % 6;
            for (int tries = 0; tries < 6 && (kFive[a] | kFive[b]) != 0xFF; ++tries)
                b = (b + 1) % 6;
        }
        // When a | b is 0xFF, every bit is set in exactly two of the three patterns. Bits in both
        // a and b are clear in the middle pattern, and bits in only one of them are set there.
        const uint8_t patterns[3] = {kFive[a], uint8_t(~(kFive[a] & kFive[b])), kFive[b]};
        // q rotates which row gets which pattern, so no row always holds the middle one.
        const int q = random.Next() % 3;
        for (int i = 0; i < 3; ++i) {
            uint8_t* row = m_buf.get() + size_t((q + i) % 3) * size_t(L);
            if (g > 1) {
                std::memset(row + c, 0, size_t(g));
                for (int k = 0; k < 8; ++k)
                    if (patterns[i] & (1u << k)) SetBitsLsb(row + c, g, int64_t(k) * g, g);
            } else {
                row[c] = patterns[i];
            }
        }
    }
    return 1;
}
