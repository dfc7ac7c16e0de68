// Feathering: the complementary masks of the zones where one pass's last nozzle lines and a later pass's first
// lines print the same image lines, and their application per nozzle line.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "passproc/internal/bits.h"
#include "passproc/internal/feather_masks.h"
#include "passproc/internal/halftone.h"
#include "passproc/internal/mask_builders.h"
#include "passproc/internal/passlog.h"
#include "passproc/internal/split_rows.h"

namespace {

// Moves a share of the candidate bits of a row: every candidate, most significant first, adds num to an
// accumulator started at a random fraction of one step, and each time it reaches den one candidate is taken.
// Integer steps of num / den keep the count exact: num candidates of den are taken, never one fewer through
// rounding. candidates(byte) gives the byte's candidate bits, take(byte, bits) the bits taken from it; taking a
// bit changes no other bit's candidacy, so a byte is decided whole before its bits are taken.
template <typename Candidates, typename Take>
void SpreadEvenly(size_t bytes, int64_t num, int64_t den, int draw, Candidates candidates, Take take)
{
    if (num <= 0 || den <= 0) return;
    if (num >= den) {
        // Each candidate's step reaches a whole one by itself: all are taken.
        for (size_t i = 0; i < bytes; ++i)
            if (const unsigned c = candidates(i)) take(i, uint8_t(c));
        return;
    }
    int64_t acc = int64_t(draw % 100) * num; // in units of 1 / (100 × den)
    const int64_t step = 100 * num;
    const int64_t one = 100 * den;
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned c = candidates(i);
        if (!c) continue;
        // A byte whose candidates all together do not reach one takes none.
        const int64_t passed = acc + int64_t(ByteBits(uint8_t(c))) * step;
        if (passed < one) {
            acc = passed;
            continue;
        }
        // Every bit of the byte without a branch: whether a bit is a candidate is as random as the mask. The
        // accumulator stays below one (num < den), so a bit that is no candidate never reaches it.
        unsigned taken = 0;
        for (int k = 7; k >= 0; --k) {
            acc += ((c >> k) & 1u) ? step : 0;
            const bool reached = acc >= one;
            acc -= reached ? one : 0;
            taken |= unsigned(reached) << k;
        }
        if (taken) take(i, uint8_t(taken));
    }
}

} // namespace

void CFeatherMasks::RowLengths(const FeatherSettings& fs, const FeatherMaskShape& shape, int repeat, int& patternBytes,
                               int& genBytes, int& pixelBits)
{
    pixelBits = std::max(shape.pixelBits, 1) * std::max(repeat, 1);
    const int passes = std::max(fs.nPassCount, 1);
    const int64_t span = (int64_t(passes) * m_nShift + std::max(shape.bytesPerLine, 0) + 7) / 4 * 4;
    patternBytes = int((span / pixelBits + 3) / 4 * 4);
    m_nRowBytes = patternBytes * pixelBits;
    genBytes = patternBytes + 128;
}

void CFeatherMasks::AllocateFeather(int size)
{
    m_buf.reset();
    if (size < 0) return;
    const size_t bytes = size_t(size) + 4096;
    m_buf = AllocZeroedPages(bytes);
    if (!m_buf) PassLog(LogLevel::Error, "no memory for a feather buffer of %d bytes", size);
}

void CFeatherMasks::AllocateSpot(unsigned index, int size)
{
    if (index > 3) return;
    auto& buf = m_spot[index];
    buf.reset();
    if (size < 0) return;
    const size_t bytes = size_t(size) + 4096;
    buf = AllocZeroedPages(bytes);
    if (!buf) PassLog(LogLevel::Error, "no memory for a spot feather buffer of %d bytes", size);
}

void CFeatherMasks::Free()
{
    m_buf.reset();
    m_thin.reset();
    for (auto& buf : m_spot)
        buf.reset();
}

const uint8_t* CFeatherMasks::Row(int phase, int row) const
{
    if (!m_buf) return nullptr;
    return m_buf.get() + (size_t(phase) * size_t(m_nRows) + size_t(row)) * size_t(m_nRowBytes);
}

uint8_t* CFeatherMasks::Place(int rowBytes, int shift, int rows, int phases)
{
    m_nRowBytes = rowBytes;
    m_nShift = shift;
    m_nRows = rows;
    m_thin.reset();
    AllocateFeather(rowBytes * rows * phases);
    return m_buf.get();
}

uint8_t* CFeatherMasks::PlaceThin(int rows)
{
    m_thin.reset(new uint8_t[size_t(std::max(m_nRowBytes, 0)) * size_t(std::max(rows, 0))]());
    return m_thin.get();
}

uint8_t* CFeatherMasks::PlaceSpot(unsigned index, int rowBytes, int lines)
{
    m_nSpotRowBytes = rowBytes;
    AllocateSpot(index, rowBytes * lines);
    return index < 4 ? m_spot[index].get() : nullptr;
}

void CFeatherMasks::FillPhases(const FeatherSettings& fs, const uint8_t* pattern, int genBytes, int patternBytes,
                               int pixelBits, int repeat)
{
    const int phases = std::max(fs.nPhases, 1);
    const int rows = m_nRows;
    const size_t r = size_t(m_nRowBytes);
    AllocateFeather(int(r * size_t(rows) * size_t(phases)));
    if (!m_buf) return;
    const size_t genPixels = size_t(genBytes) * 8;
    // Eight pattern bits (the first the most significant) to eight pixels of pixelBits bits each.
    std::array<uint64_t, 256> widen{};
    if (pixelBits > 1 && pixelBits <= 8) {
        for (unsigned v = 0; v < 256; ++v)
            for (int k = 0; k < 8; ++k)
                if ((v >> (7 - k)) & 1u)
                    for (int b = 0; b < pixelBits; ++b)
                        widen[v] |= uint64_t(1) << (8 * pixelBits - 1 - (k * pixelBits + b));
    }
    // The rows of every phase are independent: shared over two threads, each row of repeat rows written whole.
    const int rowsPerPhase = (rows + repeat - 1) / repeat;
    SplitRows(m_side, phases * rowsPerPhase, [&](int t0, int t1) {
        for (int t = t0; t < t1; ++t) {
            const int p = t / rowsPerPhase;
            const int j = t % rowsPerPhase * repeat;
            const uint8_t* src = pattern + size_t(j / repeat) * size_t(genBytes);
            uint8_t* dst = m_buf.get() + size_t(p) * size_t(rows) * r + size_t(j) * r;
            if (pixelBits == 1) {
                std::memcpy(dst, src, size_t(patternBytes));
            } else if (pixelBits > 8) {
                for (size_t x = 0; x < size_t(patternBytes) * 8; ++x) {
                    const size_t from = x + size_t(p);
                    if (from >= genPixels || !BitAt(src, from)) continue;
                    for (int b = 0; b < pixelBits; ++b) {
                        const size_t bit = x * size_t(pixelBits) + size_t(b);
                        dst[bit / 8] |= uint8_t(0x80u >> (bit % 8));
                    }
                }
            } else {
                // Phase p reads the pattern p pixels further on, so the phases print the zone with shifted dots.
                // Eight pixels at a time: the pattern's bits from x + p (none past its end), each widened to the
                // pixel's bits. Every byte of the row is written once (stores only: the row's pages are fresh).
                for (size_t g = 0; g < size_t(patternBytes); ++g) {
                    const size_t from = g * 8 + size_t(p);
                    const size_t i = from / 8;
                    const unsigned hi = i < size_t(genBytes) ? src[i] : 0u;
                    const unsigned lo = i + 1 < size_t(genBytes) ? src[i + 1] : 0u;
                    const unsigned bits = ((hi << 8 | lo) >> (8 - from % 8)) & 0xFFu;
                    const uint64_t wide = widen[bits];
                    uint8_t* out = dst + g * size_t(pixelBits);
                    for (int b = 0; b < pixelBits; ++b)
                        out[b] = uint8_t(wide >> (8 * (pixelBits - 1 - b)));
                }
            }
            for (int n = 1; n < repeat && j + n < rows; ++n)
                std::memcpy(dst + size_t(n) * r, dst, r);
        }
    });
}

void CFeatherMasks::Build(const FeatherSettings& fs, const FeatherMaskShape& shape, const std::string& folder,
                          CPassRandom& random, const Notify& notify)
{
    // Masks of an earlier job have another geometry: reading them with this job's row length would run past them.
    m_buf.reset();
    m_thin.reset();
    for (auto& buf : m_spot)
        buf.reset();
    m_nShift = 0;
    m_nRows = fs.nBottomRows + fs.nTopRows;
    if (fs.nBottomRows <= 0 || m_nRows <= 0) return;
    BuildShape(fs, shape, folder, random, notify);
    if (fs.nDensityAdjust != 0 && fs.nTopRows > 0 && m_nRowBytes > 0) {
        const int grey = int(255.0f - fs.fAdjustStrength * 255.0f);
        m_thin = MakeFlatScreen(folder, m_nRowBytes, fs.nTopRows, grey);
    }
    if (fs.bSpotFeather) BuildSpot(fs, shape, random);
}

namespace {

// The rows of a feather pattern that every step of its build shares: u bytes a generated row (genBytes), b bottom
// rows, a pass step of step rows, e extra top rows and genRows rows of the working block.
struct PatternRows
{
    size_t u = 0;
    int genBytes = 0;
    int b = 0;
    int step = 0;
    int e = 0;
    int genRows = 0;
};

// The bottom rows of the pattern by the feather type, into the zeroed working block g; false when its screen or
// halftone could not be made.
bool DrawPattern(uint8_t* g, const PatternRows& p, const FeatherSettings& fs, const std::string& folder,
                 CPassRandom& random, CConverterPool* side)
{
    const int type = fs.nType;
    if (type < 8) {
        // Halftoned straight into g: its rows of u bytes (a multiple of four) are the halftoner's rows of 8u pixels.
        if (!DiffuseShapeMaskInto(g, p.u, int(p.u * 8), p.e + p.b, p.step, type, fs.nExtraSteps, fs.fDensityFactor,
                                  random, 2, side)) {
            PassLog(LogLevel::Warning, "feather pattern of %d rows not made", p.e + p.b);
            return false;
        }
        if (type == 7) std::memset(g, 0, p.u);
    } else if (type == 8) {
        MakeColumnRunMask(g, p.genBytes, p.b, random);
    } else if (type == 9) {
        MakeTriangleMask(g, p.genBytes, p.b, random);
    } else {
        ScreenBlock ramp = MakeSineRampScreen(folder, type, p.genBytes, p.b, fs.fDensityFactor);
        if (!ramp) {
            PassLog(LogLevel::Warning, "sine-ramp feather screen not made");
            return false;
        }
        // The ramp has the bottom rows only; the rows after them stay empty.
        std::memcpy(g, ramp.get(), size_t(p.b) * p.u);
    }
    return true;
}

// Types 7 and above are drawn narrow and widened stretch times.
void StretchPattern(uint8_t* g, const PatternRows& p, int stretch)
{
    const size_t narrow = p.u / size_t(stretch);
    std::vector<uint8_t> src(narrow);
    for (int y = 0; y < p.b; ++y) {
        uint8_t* row = g + size_t(y) * p.u;
        std::memcpy(src.data(), row, narrow);
        std::memset(row, 0, narrow * size_t(stretch));
        for (size_t x = 0; x < narrow * 8; ++x) {
            if (!BitAt(src.data(), x)) continue;
            for (int n = 0; n < stretch; ++n) {
                const size_t bit = x * size_t(stretch) + size_t(n);
                row[bit / 8] |= uint8_t(0x80u >> (bit % 8));
            }
        }
    }
}

// Overlap clean-up: a row may not print what the row one step further prints; the dots it loses are put back, as
// many as it kept share, into the holes both rows leave.
void CleanOverlap(uint8_t* g, const PatternRows& p, CPassRandom& random)
{
    const size_t u = p.u;
    for (int r = 0; r < p.step && r + p.step < p.genRows; ++r) {
        uint8_t* row = g + size_t(r) * u;
        const uint8_t* next = row + size_t(p.step) * u;
        std::vector<size_t> shared;
        int64_t kept = 0, holes = 0;
        for (size_t i = 0; i < u; ++i) {
            const uint8_t common = row[i] & next[i];
            if (!common) continue;
            row[i] = uint8_t(row[i] & ~common);
            shared.push_back(i);
            kept += ByteBits(row[i]);
            holes += ByteBits(uint8_t(~(row[i] | next[i])));
        }
        if (kept < 1 || holes < 1) continue;
        const int draw = random.Next();
        SpreadEvenly(
            shared.size(), kept, holes, draw,
            [&](size_t n) { return unsigned(uint8_t(~(row[shared[n]] | next[shared[n]]))); },
            [&](size_t n, uint8_t bits) { row[shared[n]] |= bits; });
    }
}

// Pattern F's bottom rows and their complements as its first top rows.
void ComplementRows(uint8_t* f, const uint8_t* g, const PatternRows& p, CConverterPool* side)
{
    const size_t u = p.u;
    SplitRows(side, p.b, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* src = g + size_t(y) * u;
            std::memcpy(f + size_t(y) * u, src, u);
            uint8_t* inverse = f + size_t(p.b + y) * u;
            for (size_t i = 0; i < u; ++i)
                inverse[i] = uint8_t(~src[i]);
        }
    });
}

// Row i of the extra rows splits row b + i into what row b + i of g keeps and the rest (row 2b + i), then moves the
// dots it kept too few from the rest, spread by a draw of its own. With more extra rows than bottom rows, row b + i
// is the rest of row i - b: the rows go in waves of b, each wave's rows independent.
void BalanceExtraRows(uint8_t* f, const uint8_t* g, const PatternRows& p, CPassRandom& random, CConverterPool* side)
{
    const size_t u = p.u;
    const int b = p.b;
    auto fRow = [&](int y) { return f + size_t(y) * u; };
    struct Balance
    {
        int64_t missing = 0, rest = 0;
        int draw = 0;
    };
    std::vector<Balance> balance(size_t(std::max(p.e, 0)));
    for (int w0 = 0; w0 < p.e; w0 += b) {
        const int w1 = std::min(p.e, w0 + b);
        SplitRows(side, w1 - w0, [&](int r0, int r1) {
            for (int i = w0 + r0; i < w0 + r1; ++i) {
                const uint8_t* y = g + size_t(b + i) * u;
                uint8_t* keep = fRow(b + i);
                uint8_t* rest = fRow(2 * b + i);
                for (size_t x = 0; x < u; ++x) {
                    const uint8_t c = keep[x];
                    keep[x] = uint8_t(y[x] & c);
                    rest[x] = uint8_t(c & ~y[x]);
                }
                balance[size_t(i)].missing = int64_t(CountBits(y, u)) - int64_t(CountBits(keep, u));
                balance[size_t(i)].rest = int64_t(CountBits(rest, u));
            }
        });
        // The draws in the order of the rows, for the rows that move dots.
        for (int i = w0; i < w1; ++i)
            if (balance[size_t(i)].missing > 0 && balance[size_t(i)].rest > 0) balance[size_t(i)].draw = random.Next();
        SplitRows(side, w1 - w0, [&](int r0, int r1) {
            for (int i = w0 + r0; i < w0 + r1; ++i) {
                const Balance& row = balance[size_t(i)];
                if (row.missing <= 0 || row.rest <= 0) continue;
                uint8_t* keep = fRow(b + i);
                uint8_t* rest = fRow(2 * b + i);
                SpreadEvenly(
                    u, row.missing, row.rest, row.draw, [&](size_t x) { return unsigned(rest[x]); },
                    [&](size_t x, uint8_t bits) {
                        rest[x] = uint8_t(rest[x] & ~bits);
                        keep[x] |= bits;
                    });
            }
        });
    }
}

// Edge dots: a ring of one pixel round the bottom rows' dots, thinned by a flat screen of screenRows rows, printed
// by both sides of the seam so that it closes.
void AddEdgeDots(uint8_t* f, const PatternRows& p, int edgeDots, int screenRows, const std::string& folder)
{
    const size_t bytes = size_t(p.b) * p.u;
    std::vector<uint8_t> grown(f, f + bytes);
    GrowDots(grown.data(), p.genBytes, p.b, 0, 5);
    const int grey = std::clamp(255 - 2 * edgeDots, 0, 255);
    ScreenBlock z = MakeFlatScreen(folder, p.genBytes, std::max(screenRows, p.b), grey);
    if (z) {
        for (size_t i = 0; i < bytes; ++i)
            f[i] = uint8_t(f[i] | (z[i] & grown[i]));
    } else {
        PassLog(LogLevel::Warning, "edge dots left out: no flat screen");
    }
}

} // namespace

void CFeatherMasks::BuildShape(const FeatherSettings& fs, const FeatherMaskShape& shape, const std::string& folder,
                               CPassRandom& random, const Notify& notify)
{
    const int type = fs.nType;
    if (type < 7 && !fs.bMicro) {
        if (BuildSineRamp(fs, shape, folder)) return;
        if (notify) notify("Default Dither", "Info");
    }
    const int stretch = std::max(fs.nShape, 1);
    const int k = fs.nExtraSteps == 0 && type < 7 ? stretch : 1;
    m_nShift = std::max(fs.nHeadRows, 0) * 16;
    int q = 0, pixelBits = 1;
    PatternRows p;
    RowLengths(fs, shape, k, q, p.genBytes, pixelBits);
    p.u = size_t(p.genBytes);
    p.b = (fs.nBottomRows + k - 1) / k;
    p.step = fs.nRowsPerStep / k;
    p.e = std::max(fs.nExtraSteps, 0) * p.step;
    p.genRows = p.e + 5 * p.b;
    const int q2 = p.step > 0 ? fs.nBottomRows / p.step : 0;
    // The pattern's working blocks start zeroed untouched (rows past those drawn are read as blank).
    ZeroedPages gBlock = AllocZeroedPages(size_t(p.genRows) * p.u + 4096);
    if (!gBlock) {
        PassLog(LogLevel::Error, "no memory for a feather pattern of %d rows", p.genRows);
        return;
    }
    uint8_t* const g = gBlock.get();
    if (!DrawPattern(g, p, fs, folder, random, m_side)) return;
    if (type >= 7 && stretch > 1) StretchPattern(g, p, stretch);
    if (type < 4 && q2 >= 5 && p.step > 0) CleanOverlap(g, p, random);

    // Pattern F: bottom rows, their complements as the top rows, and the top extra rows balanced to the pattern.
    const int fRows = fs.nBottomRows + fs.nTopRows;
    ZeroedPages fBlock = AllocZeroedPages(size_t(std::max(fRows, 2 * p.b + p.e)) * p.u + 4096);
    if (!fBlock) {
        PassLog(LogLevel::Error, "no memory for a feather pattern of %d rows", fRows);
        return;
    }
    uint8_t* const f = fBlock.get();
    ComplementRows(f, g, p, m_side);
    BalanceExtraRows(f, g, p, random, m_side);
    if (type >= 7 && fs.nEdgeDots >= 1 && p.b > 0) AddEdgeDots(f, p, fs.nEdgeDots, m_nRows, folder);

    FillPhases(fs, f, p.genBytes, q, pixelBits, k);
}

int CFeatherMasks::BuildSineRamp(const FeatherSettings& fs, const FeatherMaskShape& shape, const std::string& folder)
{
    const int k = std::max(fs.nShape, 1);
    m_nShift = std::max(fs.nHeadRows, 0) * 16;
    int q = 0, pixelBits = 1, genBytes = 0;
    RowLengths(fs, shape, k, q, genBytes, pixelBits);
    const size_t u = size_t(genBytes);
    const int b = (fs.nBottomRows + k - 1) / k;
    const int t = fs.nTopRows / k;
    ScreenBlock z = MakeRampScreen(folder, fs.nType, genBytes, t);
    if (!z) return 0;

    const int fRows = fs.nBottomRows + fs.nTopRows;
    ZeroedPages fBlock = AllocZeroedPages(size_t(std::max({fRows, b + t, 2 * b})) * u + 4096);
    if (!fBlock) {
        PassLog(LogLevel::Error, "no memory for a feather pattern of %d rows", fRows);
        return 0;
    }
    uint8_t* const f = fBlock.get();
    auto fRow = [&](int y) { return f + size_t(y) * u; };
    auto zRow = [&](int y) { return z.get() + size_t(y) * u; };
    // Rows past the ramp (a bottom zone not a whole number of repeats) stay empty.
    for (int y = 0; y < std::min(b, t); ++y)
        std::memcpy(fRow(y), zRow(y), u);
    if (fs.nType < 4) {
        for (int y = 0; y < t; ++y)
            for (size_t i = 0; i < u; ++i)
                fRow(b + y)[i] = uint8_t(~zRow(y)[i]);
        // The rows beyond the bottom zone give up the dots their partner row lacks, and make the debt good
        // where the partner has dots to spare.
        int64_t debt = 0;
        for (int j = 0; j < t - b; ++j) {
            uint8_t* x = fRow(2 * b + j);
            uint8_t* y = fRow(b + j);
            for (size_t i = 0; i < u; ++i) {
                for (int n = 7; n >= 0; --n) {
                    const uint8_t bit = uint8_t(1u << n);
                    const bool xs = x[i] & bit, ys = y[i] & bit;
                    if (xs && !ys) {
                        x[i] = uint8_t(x[i] & ~bit);
                        ++debt;
                    } else if (xs && ys) {
                        y[i] = uint8_t(y[i] & ~bit);
                    } else if (!xs && ys && debt > 0) {
                        x[i] |= bit;
                        y[i] = uint8_t(y[i] & ~bit);
                        --debt;
                    }
                }
            }
        }
    } else {
        for (int y = 0; y < b; ++y)
            for (size_t i = 0; i < u; ++i)
                fRow(b + y)[i] = uint8_t(~(y < t ? zRow(y)[i] : 0));
    }
    FillPhases(fs, f, genBytes, q, pixelBits, k);
    return 1;
}

void CFeatherMasks::BuildSpot(const FeatherSettings& fs, const FeatherMaskShape& shape, CPassRandom& random)
{
    const int g = std::max(shape.pixelBits, 1);
    const int passes = std::max(fs.nPassCount, 1);
    const int64_t span = (std::max(shape.bytesPerLine, 0) + 4 * int64_t(passes) * m_nShift + 7) / 4 * 4;
    m_nSpotRowBytes = int(((span / g + 3) / 4) * g * 4);
    const bool enabled[2] = {shape.white, shape.varnish};
    for (unsigned index = 0; index < 2; ++index) {
        const int lines = fs.nSpotFeatherLines[index];
        m_spot[index].reset();
        if (!enabled[index] || lines <= 0) continue;
        AllocateSpot(index, m_nSpotRowBytes * lines);
        if (!m_spot[index]) continue;
        if (!MakeSpotFeatherMask(m_spot[index].get(), m_nSpotRowBytes, lines, g, random)) m_spot[index].reset();
    }
}

int CFeatherMasks::Apply(unsigned char* data, int featherLine, int imageLine, int length, unsigned headRow,
                         int directionFlag, unsigned layerFlags, int pass, const FeatherSettings& fs) const
{
    if (!data || length < 0) return 0;
    if (!(layerFlags & 1)) {
        if (fs.bFeatherEdge) return 0;
        if (fs.bSpotFeather) return ApplySpot(data, featherLine, length, layerFlags, pass, fs);
    }
    if (!m_buf) return 0;
    // A line longer than the mask rows were built for would be read past their end.
    const int shiftMax = std::max(fs.nPassCount, 1) * m_nShift;
    if (length + shiftMax > m_nRowBytes + 4096) return 0;

    int f = featherLine;
    if (fs.bAlternatingHalves) {
        if (directionFlag && f < 0)
            f -= fs.nRowsPerStep;
        else if (!directionFlag && f >= 0)
            f += fs.nRowsPerStep;
    }
    if (fs.bStepPrint && imageLine < fs.nStepPrintStartLine) return 1;

    const int phases = std::max(fs.nPhases, 1);
    const int p = int((fs.bStepPrint ? unsigned(std::max(pass, 0)) : headRow) % unsigned(phases));
    const int c = std::max(pass, 0) % std::max(fs.nPassCount, 1);
    const size_t r = size_t(m_nRowBytes);
    const uint8_t* block = m_buf.get() + size_t(c) * size_t(m_nShift) + size_t(p) * m_nRows * r;
    const uint8_t* thin = m_thin.get();
    const bool last = phases > 1 && p == phases - 1;

    const uint8_t* mask = nullptr;
    if (f >= 0 && f < fs.nTopRows) {
        mask = block + size_t(fs.nBottomRows + fs.nTopRows - 1 - f) * r;
        if (fs.bStepPrint && p == 0) {
            if (!(thin && fs.nDensityAdjust == 1)) {
                std::memset(data, 0, size_t(length));
                return 1;
            }
            mask = thin + size_t(f) * r;
        } else if (fs.bStepPrint && last) {
            if (!(thin && fs.nDensityAdjust == -1)) return 1;
            mask = thin + size_t(f) * r;
        }
    } else {
        const int d = fs.nBandRows - f - 1;
        if (d < 0 || d >= fs.nBottomRows) return 0;
        mask = block + size_t(d) * r;
        if (fs.bStepPrint && p == 0) {
            if (!(thin && fs.nDensityAdjust == -1)) return 1;
            mask = thin + size_t(d) * r;
        } else if (fs.bStepPrint && last) {
            if (!(thin && fs.nDensityAdjust == 1)) {
                std::memset(data, 0, size_t(length));
                return 1;
            }
            mask = thin + size_t(d) * r;
        }
    }
    AndRow(data, mask, length);
    return 1;
}

int CFeatherMasks::ApplySpot(unsigned char* data, int featherLine, int length, unsigned layerFlags, int pass,
                             const FeatherSettings& fs) const
{
    if (!data || length < 0) return 0;
    int index;
    if (layerFlags == 2)
        index = 0;
    else if (layerFlags == 4)
        index = 1;
    else
        return 0;
    const uint8_t* buf = m_spot[size_t(index)].get();
    if (!buf) return 0;
    const int lines = fs.nSpotFeatherLines[index];
    const int band = fs.nSpotBandRows[index];
    const int passes = std::max(fs.nPassCount, 1);
    const size_t shift = size_t(std::max(pass, 0) % passes) * size_t(m_nShift) * 4;
    if (shift + size_t(length) > size_t(m_nSpotRowBytes) + 4096) return 0;
    const size_t ls = size_t(m_nSpotRowBytes);
    if (featherLine >= 0 && featherLine < lines) {
        const uint8_t* row = buf + size_t(lines - featherLine - 1) * ls + shift;
        for (int i = 0; i < length; ++i)
            data[i] &= uint8_t(~row[i]);
        return 1;
    }
    const int e = band - featherLine - 1;
    if (e < 0)
        std::memset(data, 0, size_t(length));
    else if (e < lines)
        AndRow(data, buf + size_t(e) * ls + shift, length);
    return 1;
}
