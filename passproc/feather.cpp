// Feathering: the complementary masks of the zones where one pass's last nozzle lines and a later pass's first
// lines print the same image lines, and their application per nozzle line.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "passproc/feather_masks.h"
#include "passproc/halftone.h"
#include "passproc/internal/bits.h"
#include "passproc/internal/passlog.h"
#include "passproc/internal/split_rows.h"
#include "passproc/printdataproc.h"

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

int CPrintDataProc::ImageBytesPerLine() const
{
    return m_pImageInfo ? std::max(m_pImageInfo->nBytesPerLine, 0) : 0;
}

void CPrintDataProc::FeatherRowLengths(int repeat, int& patternBytes, int& rowBytes, int& genBytes,
                                       int& pixelBits) const
{
    pixelBits = std::max(FeatherPixelBits(), 1) * std::max(repeat, 1);
    const int passes = std::max(m_feather.nPassCount, 1);
    const int64_t span = (int64_t(passes) * m_nFeatherShift + ImageBytesPerLine() + 7) / 4 * 4;
    patternBytes = int((span / pixelBits + 3) / 4 * 4);
    rowBytes = patternBytes * pixelBits;
    genBytes = patternBytes + 128;
}

void CPrintDataProc::CreateFeatherBuf(int size)
{
    m_featherBuf.reset();
    if (size < 0) return;
    const size_t bytes = size_t(size) + 4096;
    m_featherBuf = AllocZeroedPages(bytes);
    if (!m_featherBuf) PassLog(LogLevel::Error, "no memory for a feather buffer of %d bytes", size);
}

void CPrintDataProc::CreateSpotFeatherBuf(unsigned index, int size)
{
    if (index > 3) return;
    auto& buf = m_spotFeatherBuf[index];
    buf.reset();
    if (size < 0) return;
    const size_t bytes = size_t(size) + 4096;
    buf = AllocZeroedPages(bytes);
    if (!buf) PassLog(LogLevel::Error, "no memory for a spot feather buffer of %d bytes", size);
}

void CPrintDataProc::FillFeatherPhases(const uint8_t* pattern, int genBytes, int patternBytes, int pixelBits,
                                       int repeat)
{
    const int phases = std::max(m_feather.nPhases, 1);
    const int rows = m_nFeatherRows;
    const size_t r = size_t(m_nFeatherRowBytes);
    CreateFeatherBuf(int(r * size_t(rows) * size_t(phases)));
    if (!m_featherBuf) return;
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
    SplitRows(phases * rowsPerPhase, [&](int t0, int t1) {
        for (int t = t0; t < t1; ++t) {
            const int p = t / rowsPerPhase;
            const int j = t % rowsPerPhase * repeat;
            const uint8_t* src = pattern + size_t(j / repeat) * size_t(genBytes);
            uint8_t* dst = m_featherBuf.get() + size_t(p) * size_t(rows) * r + size_t(j) * r;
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

void CPrintDataProc::InitFeartherData()
{
    // Masks of an earlier job have another geometry: reading them with this job's row length would run past them.
    m_featherBuf.reset();
    m_thinScreen.reset();
    for (auto& buf : m_spotFeatherBuf)
        buf.reset();
    m_nFeatherShift = 0;
    m_nFeatherRows = m_feather.nBottomRows + m_feather.nTopRows;
    if (m_feather.nBottomRows <= 0 || m_nFeatherRows <= 0) return;
    InitShapeFearther();
    if (m_feather.nDensityAdjust != 0 && m_feather.nTopRows > 0 && m_nFeatherRowBytes > 0) {
        const int grey = int(255.0f - m_feather.fAdjustStrength * 255.0f);
        m_thinScreen = MakeFlatScreen(m_programFolder, m_nFeatherRowBytes, m_feather.nTopRows, grey);
    }
    if (m_feather.bSpotFeather) InitSpotFeather();
}

void CPrintDataProc::InitShapeFearther()
{
    const FeatherSettings& fs = m_feather;
    const int type = fs.nType;
    if (type < 7 && !fs.bMicro) {
        if (InitShapeFearther2()) return;
        Notify("Default Dither", "Info");
    }
    const int shape = std::max(fs.nShape, 1);
    const int k = fs.nExtraSteps == 0 && type < 7 ? shape : 1;
    m_nFeatherShift = std::max(fs.nHeadRows, 0) * 16;
    int q = 0, pixelBits = 1, genBytes = 0;
    FeatherRowLengths(k, q, m_nFeatherRowBytes, genBytes, pixelBits);
    const size_t u = size_t(genBytes);

    const int b = (fs.nBottomRows + k - 1) / k;
    const int step = fs.nRowsPerStep / k;
    const int e = std::max(fs.nExtraSteps, 0) * step;
    const int q2 = step > 0 ? fs.nBottomRows / step : 0;
    const int genRows = e + 5 * b;
    // The pattern's working blocks start zeroed untouched (rows past those drawn are read as blank).
    ZeroedPages gBlock = AllocZeroedPages(size_t(genRows) * u + 4096);
    if (!gBlock) {
        PassLog(LogLevel::Error, "no memory for a feather pattern of %d rows", genRows);
        return;
    }
    uint8_t* const g = gBlock.get();

    if (type < 8) {
        // Halftoned straight into g: its rows of u bytes (a multiple of four) are the halftoner's rows of 8u pixels.
        if (!DiffuseShapeMaskInto(g, u, int(u * 8), e + b, step, type, fs.nExtraSteps, fs.fDensityFactor, m_random)) {
            PassLog(LogLevel::Warning, "feather pattern of %d rows not made", e + b);
            return;
        }
        if (type == 7) std::memset(g, 0, u);
    } else if (type == 8) {
        MakeColumnRunMask(g, genBytes, b, m_random);
    } else if (type == 9) {
        MakeTriangleMask(g, genBytes, b, m_random);
    } else {
        ScreenBlock ramp = MakeSineRampScreen(m_programFolder, type, genBytes, b, fs.fDensityFactor);
        if (!ramp) {
            PassLog(LogLevel::Warning, "sine-ramp feather screen not made");
            return;
        }
        // The ramp has the bottom rows only; the rows after them stay empty.
        std::memcpy(g, ramp.get(), size_t(b) * u);
    }

    // Stretch: types 7 and above are drawn narrow and widened k0 times.
    if (type >= 7 && shape > 1) {
        const size_t narrow = u / size_t(shape);
        std::vector<uint8_t> src(narrow);
        for (int y = 0; y < b; ++y) {
            uint8_t* row = g + size_t(y) * u;
            std::memcpy(src.data(), row, narrow);
            std::memset(row, 0, narrow * size_t(shape));
            for (size_t x = 0; x < narrow * 8; ++x) {
                if (!BitAt(src.data(), x)) continue;
                for (int n = 0; n < shape; ++n) {
                    const size_t bit = x * size_t(shape) + size_t(n);
                    row[bit / 8] |= uint8_t(0x80u >> (bit % 8));
                }
            }
        }
    }

    // Overlap clean-up: a row may not print what the row one step further prints; the dots it loses are put
    // back, as many as it kept share, into the holes both rows leave.
    if (type < 4 && q2 >= 5 && step > 0) {
        for (int r = 0; r < step && r + step < genRows; ++r) {
            uint8_t* row = g + size_t(r) * u;
            const uint8_t* next = row + size_t(step) * u;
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
            const int draw = m_random.Next();
            SpreadEvenly(
                shared.size(), kept, holes, draw,
                [&](size_t n) { return unsigned(uint8_t(~(row[shared[n]] | next[shared[n]]))); },
                [&](size_t n, uint8_t bits) { row[shared[n]] |= bits; });
        }
    }

    // Pattern F: bottom rows, their complements as the top rows, and the top extra rows balanced to the pattern.
    const int fRows = fs.nBottomRows + fs.nTopRows;
    ZeroedPages fBlock = AllocZeroedPages(size_t(std::max(fRows, 2 * b + e)) * u + 4096);
    if (!fBlock) {
        PassLog(LogLevel::Error, "no memory for a feather pattern of %d rows", fRows);
        return;
    }
    uint8_t* const f = fBlock.get();
    auto fRow = [&](int y) { return f + size_t(y) * u; };
    SplitRows(b, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* src = g + size_t(y) * u;
            std::memcpy(fRow(y), src, u);
            uint8_t* inverse = fRow(b + y);
            for (size_t i = 0; i < u; ++i)
                inverse[i] = uint8_t(~src[i]);
        }
    });
    // Row i of the extra rows splits row b + i into what row b + i of g keeps and the rest (row 2b + i), then
    // moves the dots it kept too few from the rest, spread by a draw of its own. With more extra rows than bottom
    // rows, row b + i is the rest of row i - b: the rows go in waves of b, each wave's rows independent.
    struct Balance
    {
        int64_t missing = 0, rest = 0;
        int draw = 0;
    };
    std::vector<Balance> balance(size_t(std::max(e, 0)));
    for (int w0 = 0; w0 < e; w0 += b) {
        const int w1 = std::min(e, w0 + b);
        SplitRows(w1 - w0, [&](int r0, int r1) {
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
            if (balance[size_t(i)].missing > 0 && balance[size_t(i)].rest > 0)
                balance[size_t(i)].draw = m_random.Next();
        SplitRows(w1 - w0, [&](int r0, int r1) {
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

    // Edge dots: a ring of one pixel round the bottom rows' dots, thinned by a flat screen, printed by both sides
    // of the seam so that it closes.
    if (type >= 7 && fs.nEdgeDots >= 1 && b > 0) {
        std::vector<uint8_t> grown(f, f + size_t(b) * u);
        GrowDots(grown.data(), genBytes, b, 0, 5);
        const int grey = std::clamp(255 - 2 * fs.nEdgeDots, 0, 255);
        ScreenBlock z = MakeFlatScreen(m_programFolder, genBytes, std::max(m_nFeatherRows, b), grey);
        if (z) {
            for (size_t i = 0; i < size_t(b) * u; ++i)
                f[i] = uint8_t(f[i] | (z[i] & grown[i]));
        } else {
            PassLog(LogLevel::Warning, "edge dots left out: no flat screen");
        }
    }

    FillFeatherPhases(f, genBytes, q, pixelBits, k);
}

int CPrintDataProc::InitShapeFearther2()
{
    const FeatherSettings& fs = m_feather;
    const int k = std::max(fs.nShape, 1);
    m_nFeatherShift = std::max(fs.nHeadRows, 0) * 16;
    int q = 0, pixelBits = 1, genBytes = 0;
    FeatherRowLengths(k, q, m_nFeatherRowBytes, genBytes, pixelBits);
    const size_t u = size_t(genBytes);
    const int b = (fs.nBottomRows + k - 1) / k;
    const int t = fs.nTopRows / k;
    ScreenBlock z = MakeRampScreen(m_programFolder, fs.nType, genBytes, t);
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
    FillFeatherPhases(f, genBytes, q, pixelBits, k);
    return 1;
}

void CPrintDataProc::InitSpotFeather()
{
    const int g = std::max(FeatherPixelBits(), 1);
    const int passes = std::max(m_feather.nPassCount, 1);
    const int64_t span = (ImageBytesPerLine() + 4 * int64_t(passes) * m_nFeatherShift + 7) / 4 * 4;
    m_nSpotFeatherRowBytes = int(((span / g + 3) / 4) * g * 4);
    const int enabled[2] = {m_bWhite, m_bVarnish};
    for (unsigned index = 0; index < 2; ++index) {
        const int lines = m_feather.nSpotFeatherLines[index];
        m_spotFeatherBuf[index].reset();
        if (!enabled[index] || lines <= 0) continue;
        CreateSpotFeatherBuf(index, m_nSpotFeatherRowBytes * lines);
        if (!m_spotFeatherBuf[index]) continue;
        if (!MakeSpotFeatherMask(m_spotFeatherBuf[index].get(), m_nSpotFeatherRowBytes, lines, g, m_random))
            m_spotFeatherBuf[index].reset();
    }
}

namespace {

void AndRow(unsigned char* data, const uint8_t* mask, int length)
{
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        uint32_t a, m;
        std::memcpy(&a, data + i, 4);
        std::memcpy(&m, mask + i, 4);
        a &= m;
        std::memcpy(data + i, &a, 4);
    }
    for (; i < length; ++i)
        data[i] &= mask[i];
}

} // namespace

int CPrintDataProc::FeatherProc(unsigned char* data, int featherLine, int imageLine, int length, unsigned headRow,
                                int directionFlag, int /*reverseFlag*/, unsigned layerFlags, int pass)
{
    const FeatherSettings& fs = m_feather;
    if (!data || length < 0) return 0;
    if (!(layerFlags & 1)) {
        if (fs.bFeatherEdge) return 0;
        if (fs.bSpotFeather) return SpotClrFeatherAt(data, featherLine, length, layerFlags, pass);
    }
    if (!m_featherBuf) return 0;
    // A line longer than the mask rows were built for would be read past their end.
    const int shiftMax = std::max(fs.nPassCount, 1) * m_nFeatherShift;
    if (length + shiftMax > m_nFeatherRowBytes + 4096) return 0;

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
    const size_t r = size_t(m_nFeatherRowBytes);
    const uint8_t* block = m_featherBuf.get() + size_t(c) * size_t(m_nFeatherShift) + size_t(p) * m_nFeatherRows * r;
    const uint8_t* thin = m_thinScreen.get();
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

int CPrintDataProc::SpotClrFeatherProc(unsigned char* data, int featherLine, int /*imageLine*/, int length,
                                       unsigned layerFlags)
{
    return SpotClrFeatherAt(data, featherLine, length, layerFlags, int(m_workPass.nPassIndex));
}

int CPrintDataProc::SpotClrFeatherAt(unsigned char* data, int featherLine, int length, unsigned layerFlags, int pass)
{
    if (!data || length < 0) return 0;
    int index;
    if (layerFlags == 2)
        index = 0;
    else if (layerFlags == 4)
        index = 1;
    else
        return 0;
    const uint8_t* buf = m_spotFeatherBuf[size_t(index)].get();
    if (!buf) return 0;
    const int lines = m_feather.nSpotFeatherLines[index];
    const int band = m_feather.nSpotBandRows[index];
    const int passes = std::max(m_feather.nPassCount, 1);
    const size_t shift = size_t(std::max(pass, 0) % passes) * size_t(m_nFeatherShift) * 4;
    if (shift + size_t(length) > size_t(m_nSpotFeatherRowBytes) + 4096) return 0;
    const size_t ls = size_t(m_nSpotFeatherRowBytes);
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
