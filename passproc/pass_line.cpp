#include "passproc/internal/pass_line.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Row n − 1 holds the offsets of a band of n passes.
using OffsetRow = std::array<int8_t, 16>;

constexpr std::array<OffsetRow, 16> kOffsets1 = {{
    {0},
    {0, 1},
    {0, 1, 2},
    {0, 2, 3, 1},
    {0, 1, 2, 3, 4},
    {0, 3, 2, 5, 4, 1},
    {0, 4, 2, 5, 1, 6, 3},
    {0, 5, 2, 7, 4, 1, 6, 3},
    {0, 4, 6, 1, 3, 7, 2, 8, 5},
    {0, 5, 2, 9, 4, 7, 8, 1, 6, 3},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
    {0, 7, 4, 11, 2, 9, 6, 3, 10, 1, 8, 5},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
    // The 15-pass order is the 16-pass one without its last pass; 15 itself is no offset within a band of 15,
    // so the place it held takes 7, the one offset the row would otherwise never print.
    {0, 9, 4, 7, 2, 11, 6, 13, 8, 1, 14, 5, 10, 3, 12},
    {0, 9, 4, 15, 2, 11, 6, 13, 8, 1, 14, 5, 10, 3, 12, 7},
}};

constexpr std::array<OffsetRow, 16> kOffsets2 = {{
    {0},
    {0, 1},
    {0, 1, 2},
    {0, 3, 1, 2},
    {0, 1, 2, 3, 4},
    {0, 3, 5, 2, 4, 1},
    {0, 4, 2, 5, 1, 6, 3},
    {0, 4, 2, 7, 1, 5, 3, 6},
    {0, 4, 6, 1, 3, 7, 2, 8, 5},
    {0, 2, 4, 6, 8, 1, 3, 5, 7, 9},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
    {0, 7, 3, 10, 6, 1, 9, 4, 11, 2, 8, 5},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
    {0, 7, 3, 13, 9, 1, 6, 10, 12, 4, 14, 2, 5, 11, 8},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
}};

// Truncating remainder made non-negative.
int Mod(int a, int m)
{
    const int r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

int VPassTableEntry(int table, int n, int k)
{
    if (n < 1 || n > 16 || k < 0 || k >= n) return 0;
    const auto& rows = table == 1 ? kOffsets2 : kOffsets1;
    return rows[size_t(n - 1)][size_t(k)];
}

int VPassOffset(unsigned k, int passCount, int xDivider, bool simple, int maskPartCount)
{
    if (passCount < 1) return 0;
    if (simple) return int(k % unsigned(passCount));
    int phase = 0;
    int kk = int(k % unsigned(passCount));
    int n = passCount;
    if (xDivider == 2) {
        phase = int(k % 2u);
        kk /= 2;
        n = passCount / 2;
    }
    if (n < 1 || n > 16) return 0;
    const int table = maskPartCount == 3 ? 1 : 0;
    return VPassTableEntry(table, n, kk) * (xDivider == 2 ? 2 : 1) + phase;
}

bool UsesSimpleVPassOffset(int passCount, int whiteRepeat, bool stepPrint, bool headAreaControl, bool microOption,
                           int passDivider)
{
    return (passCount > 16 || whiteRepeat > 2 || stepPrint || headAreaControl || !microOption) && passDivider == 0;
}

PassLine ComputePassLine(const PassLineInput& in, int p, int v)
{
    PassLine out;
    const int pc = in.passCount < 1 ? 1 : in.passCount;
    const int u = in.usable;
    if (in.stepPrint) {
        const int g = p / pc;
        const int k = p % pc;
        int line = g * pc * u - in.bandMargin - in.zeroLines + v;
        const int bandEnd = pc * u - v + line;
        out.stepGroupFirst = k == 0 && g > 0;
        out.stepBandLine = line;
        if (bandEnd > in.imageHeight && g > 0) {
            if (line > in.imageHeight) {
                out.pastEnd = true;
                out.line = line;
                return out;
            }
            // The last band would run past the image: pull it back by whole stacked heads of the first head
            // row, as far as the excess reaches.
            const int over = (bandEnd - in.imageHeight) / pc;
            int t = over;
            int sum = 0;
            for (size_t c = in.rowsUsedRow0.size(); c-- > 1;) {
                const int before = sum;
                sum += in.rowsUsedRow0[c];
                if (sum > over) {
                    t = before;
                    break;
                }
            }
            line -= pc * t;
        }
        if (in.microJetLines > 0) {
            out.microOffset = (pc - k - 1) * in.microJetSteps;
            line -= out.microOffset * pc;
            out.hasBandStart = true;
        } else {
            out.hasBandStart = k == 0;
        }
        out.line = line;
        return out;
    }
    if (in.pairedPasses) {
        out.line = (p - Mod(p, 2)) * u - in.bandMargin - in.zeroLines + v;
        out.hasBandStart = Mod(p, 2) == 0;
        return out;
    }
    if (in.passDivider > 0) {
        const int d = in.passDivider;
        const int base = in.reLines <= 100 ? (p / d) * d * u : (p / d) * pc * in.reLines;
        const int pe = in.xDivider == 2 ? p - Mod(p, 2) : p;
        out.line = base - in.zeroLines + v - in.bandMargin + Mod(pe, d) * pc;
        out.hasBandStart = true;
        return out;
    }
    out.line = u * p - in.zeroLines + v - in.bandMargin;
    out.hasBandStart = true;
    return out;
}

int PassesToCover(const PassLineInput& in, int counted, const std::vector<HeadReach>& heads,
                  const std::function<int(int)>& verticalOffset)
{
    const int pc = in.passCount < 1 ? 1 : in.passCount;
    const int height = in.imageHeight;
    int headRows = 0;
    for (const HeadReach& h : heads)
        if (h.rows > 0 && h.headRow >= headRows) headRows = h.headRow + 1;
    if (height <= 0 || headRows == 0 || counted < 0) return counted;
    // Per head row and residue of the pass count: whether some pass prints the image's last line of that
    // residue. Only the head rows with heads printing, and only the residues the image has lines of, count.
    std::vector<uint8_t> open(size_t(headRows) * size_t(pc), 0);
    int missing = 0;
    for (const HeadReach& h : heads) {
        if (h.rows <= 0 || h.headRow < 0) continue;
        for (int residue = 0; residue < pc && residue < height; ++residue) {
            uint8_t& slot = open[size_t(h.headRow) * size_t(pc) + size_t(residue)];
            if (!slot) ++missing;
            slot = 1;
        }
    }
    // Residues some pass prints at all: one no pass prints is lost to the pass offsets, not to the count.
    std::vector<uint8_t> seen(open.size(), 0);
    // False for a pass that begins at or beyond the image end: the job ends there and prints no more passes.
    auto take = [&](int p) {
        const PassLine pl = ComputePassLine(in, p, verticalOffset(p));
        if (pl.pastEnd || pl.line >= height) return false;
        for (const HeadReach& h : heads) {
            if (h.rows <= 0 || h.headRow < 0) continue;
            const int64_t first = int64_t(pl.line) + h.startLine;
            const int residue = Mod(int(first % pc), pc);
            seen[size_t(h.headRow) * size_t(pc) + size_t(residue)] = 1;
            uint8_t& slot = open[size_t(h.headRow) * size_t(pc) + size_t(residue)];
            const int64_t last = height - 1 - Mod(height - 1 - residue, pc);
            if (slot && first <= last && first + int64_t(pc) * (h.rows - 1) >= last) {
                slot = 0;
                --missing;
            }
        }
        return true;
    };
    // The last passes print the last lines: from the last pass back, most jobs are seen to print them after a
    // band of passes.
    bool ended = false;
    for (int p = counted - 1; p >= 0 && missing > 0; --p)
        ended = !take(p) || ended;
    // A job that prints every last line, or whose passes end before their count, keeps its count; so does one
    // whose pass offsets leave a residue to no pass at all, which further passes would not print either.
    if (missing == 0 || ended) return counted;
    for (size_t i = 0; i < open.size(); ++i)
        if (open[i] && !seen[i]) return counted;
    // The passes of a class lie a band apart: two bands of further passes reach whatever passes can reach.
    int total = counted;
    while (total < counted + 2 * pc && missing > 0 && take(total))
        ++total;
    return total;
}
