/*
 * Turns a line's bit planes into white sub-line rows. Per plane, each pixel's set pixels in a 3×3
 * neighbourhood are counted, the plane counts are weighted into a coverage number, and that number
 * is checked against one threshold rule per sub-line. RowCounts is called per plane row and yields
 * horizontal counts; LineRows combines three rows' counts, with plane c's low and high halves at
 * offset c·2·words, and writes the rows. RulesOf derives the rules from a level table, and
 * PreviewFromRows sums the set bits per 28-pixel group. All counting is bit-sliced, so each count
 * bit is a word of 64 pixels, and the vector width comes from the CPU and a process-wide limit.
 */
#include "app/core/internal/white_bits.h"

#include "app/core/internal/cpu_offer.h"
#include "app/core/white_layer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace white_bits {
namespace {

// A word holds the plane row's bytes in memory order: pixel 8j + q of the word lies at bit 8j + 7 - q.
constexpr uint64_t kByteLow7 = 0x7F7F7F7F7F7F7F7Full;
// After a one-bit shift, clearing each byte's top bit (kByteLow7) or bottom bit (kByteHigh7) stops
// bits from leaking into the next byte.
constexpr uint64_t kByteHigh7 = 0xFEFEFEFEFEFEFEFEull;
// After the 15-bit shifts, these two masks keep only the bits that cross a byte boundary: a byte's
// top bit, or its bottom bit.
constexpr uint64_t kByteTop = 0x8080808080808080ull;
constexpr uint64_t kByteBottom = 0x0101010101010101ull;
constexpr uint64_t kFirstPixel = 0x80; // pixel 0 of a word
// The largest sum, at shape 6, is 13·30 + 13·59 + 9·11 + 9·100 = 2156, which fits in 12 bits.
constexpr int kCoverageBits = 12;      // the coverage stays below 4,096
// Eight words is the 8-lane vector's size, so rounding to it lets the 2-, 4- and 8-lane loops all
// end exactly.
constexpr size_t kWordAlign = 8;       // words of the widest vector

// GCC vector types of 2, 4 and 8 words, on which each operator works lane by lane.
typedef uint64_t Words2 __attribute__((vector_size(16)));
typedef uint64_t Words4 __attribute__((vector_size(32)));
typedef uint64_t Words8 __attribute__((vector_size(64)));

// memcpy because the addresses, such as w + i - 1, need not be aligned to the vector size.
template <class V> [[gnu::always_inline]] inline void Load(V& v, const uint64_t* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <class V> [[gnu::always_inline]] inline void Store(uint64_t* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

// For each pixel, gives the number of set pixels among it and its two neighbours (0..3): the low
// bit goes to `low` and the high bit to `high`. w[-1] and w[words] must be readable.
template <class V>
[[gnu::always_inline]] inline void RowCountsOf(const uint64_t* w, size_t words, uint64_t* low, uint64_t* high)
{
    constexpr size_t kLanes = sizeof(V) / 8;
    for (size_t i = 0; i < words; i += kLanes) {
        V x, before, after;
        Load(x, w + i);
        // Loaded one word to each side, so that every lane sees the word before it and the word
        // after it.
        Load(before, w + i - 1);
        Load(after, w + i + 1);
        // Each pixel's left and right neighbour at the pixel's own place.
        const V left = ((x >> 1) & kByteLow7) | ((x << 15) & kByteTop) | ((before >> 49) & kFirstPixel);
        const V right = ((x << 1) & kByteHigh7) | ((x >> 15) & kByteBottom) | ((after & kFirstPixel) << 49);
        // A full adder: the sum bit is the xor of the three, the carry is their majority. For
        // example, left = 1, x = 1, right = 0 gives low 0 and high 1, which is 2.
        const V lx = left ^ x;
        Store(low + i, lx ^ right);
        Store(high + i, (left & x) | (right & lx));
    }
}

// r = x + (y << shift), bit 0 first; the sum fits in NR bits. Bits past a number's width are zero and cost
// nothing once the loop is unrolled.
template <int kShift, int NR, int NX, int NY, class V>
[[gnu::always_inline]] inline void AddShifted(V (&r)[NR], const V (&x)[NX], const V (&y)[NY])
{
    // This is a ripple-carry add across bit slices. It may write into x itself, because bit i of x
    // is read before r[i] is written and later steps read only higher bits. A carry out of bit
    // NR-1 is dropped.
    constexpr int shift = kShift;
    V carry{};
    // Until a bit pair has been added there is no carry, so the low bits of x below the shift are
    // copied unchanged.
    bool carrying = false;
#pragma GCC unroll 16
    for (int i = 0; i < NR; ++i) {
        const bool hasX = i < NX, hasY = i >= shift && i - shift < NY;
        if (hasX && hasY) {
            // The ternaries keep each index inside its array, even in unrolled steps where the
            // branch is dead.
            const V a = x[hasX ? i : 0], b = y[hasY ? i - shift : 0];
            const V t = a ^ b;
            if (carrying) {
                r[i] = t ^ carry;
                carry = (a & b) | (t & carry);
            } else {
                r[i] = t;
                carry = a & b;
                carrying = true;
            }
        } else if (hasX || hasY) {
            const V a = hasX ? x[hasX ? i : 0] : y[hasY ? i - shift : 0];
            if (carrying) {
                r[i] = a ^ carry;
                carry = a & carry;
            } else {
                r[i] = a;
            }
        } else {
            // Once both numbers have ended, the last carry becomes the next bit and everything
            // above it is zero.
            r[i] = carrying ? carry : V{};
            carrying = false;
        }
    }
}

// The 3 x 3 count (0..9) of a plane from the horizontal counts of its three rows.
template <class V>
[[gnu::always_inline]] inline void Column(const uint64_t* const rowCounts[3], size_t offset, size_t words, size_t i,
                                          V (&t)[4])
{
    // Adds the three rows' 2-bit counts into a 4-bit count. With all nine pixels set, t0 = 1, twos
    // = 1, h = 1 and fours = 1, which gives t1 = 0, t2 = 0 and t3 = 1, so 9.
    V low[3], high[3];
#pragma GCC unroll 4
    for (int s = 0; s < 3; ++s) {
        Load(low[s], rowCounts[s] + offset + i);
        Load(high[s], rowCounts[s] + offset + words + i);
    }
    const V l01 = low[0] ^ low[1], h01 = high[0] ^ high[1];
    t[0] = l01 ^ low[2];
    // The carry from the three low bits, of weight 2.
    const V twos = (low[0] & low[1]) | (l01 & low[2]);
    const V h = h01 ^ high[2];
    const V fours = (high[0] & high[1]) | (h01 & high[2]);
    t[1] = h ^ twos;
    // The carry from adding the weight-2 bits, which joins `fours` at weight 4.
    const V moreFours = h & twos;
    t[2] = fours ^ moreFours;
    t[3] = fours & moreFours;
}

// The coverage in hundredths of planes planes (shape 1, 2, 3, 4 for four or five, 6 for six or more).
template <int kShape, class V>
[[gnu::always_inline]] inline void Coverage(const uint64_t* const rowCounts[3], size_t words, size_t i,
                                            V (&v)[kCoverageBits])
{
    // Plane c's 0..9 count sits in t[c]; v is then the weighted sum 30·a + 59·b + 11·c + 100·d, or
    // 100·t for a single plane. With two planes fully set, that is 9·89 = 801.
    V t[kShape][4];
#pragma GCC unroll 8
    for (int c = 0; c < kShape; ++c)
        Column(rowCounts, size_t(c) * 2 * words, words, i, t[c]);
    if constexpr (kShape == 1) {
        // 100 t = 4 t + 32 t + 64 t
#pragma GCC unroll 16
        for (int b = 0; b < kCoverageBits; ++b)
            v[b] = b >= 2 && b - 2 < 4 ? t[0][b - 2] : V{};
        AddShifted<5>(v, v, t[0]);
        AddShifted<6>(v, v, t[0]);
    } else {
        V a[4], b[4];
        if constexpr (kShape >= 6) {
            // Half the count of the fifth plane onto the first, half the sixth's onto the second.
            const V half4[3] = {t[4][1], t[4][2], t[4][3]}, half5[3] = {t[5][1], t[5][2], t[5][3]};
            AddShifted<0>(a, t[0], half4);
            AddShifted<0>(b, t[1], half5);
        } else {
            std::copy(t[0], t[0] + 4, a);
            std::copy(t[1], t[1] + 4, b);
        }
        // 30 a = 2 a + 4 a + 8 a + 16 a
#pragma GCC unroll 16
        for (int k = 0; k < kCoverageBits; ++k)
            v[k] = k >= 1 && k - 1 < 4 ? a[k - 1] : V{};
        AddShifted<2>(v, v, a);
        AddShifted<3>(v, v, a);
        AddShifted<4>(v, v, a);
        // 59 b = b + 2 b + 8 b + 16 b + 32 b
        AddShifted<0>(v, v, b);
        AddShifted<1>(v, v, b);
        AddShifted<3>(v, v, b);
        AddShifted<4>(v, v, b);
        AddShifted<5>(v, v, b);
        if constexpr (kShape >= 3) {
            // 11 c = c + 2 c + 8 c
            AddShifted<0>(v, v, t[2]);
            AddShifted<1>(v, v, t[2]);
            AddShifted<3>(v, v, t[2]);
        }
        if constexpr (kShape >= 4) {
            // 100 d = 4 d + 32 d + 64 d
            AddShifted<2>(v, v, t[3]);
            AddShifted<5>(v, v, t[3]);
            AddShifted<6>(v, v, t[3]);
        }
    }
}

// All ones where the coverage is at least c.
template <class V> [[gnu::always_inline]] inline void AtLeast(const V (&v)[kCoverageBits], uint32_t c, V& out)
{
    // Coverage never reaches 4096, so such a threshold is never met. The check also stops c's bits
    // above bit 11 from being ignored.
    if (c >= (1u << kCoverageBits)) {
        out = V{};
        return;
    }
    V ge = ~V{};
#pragma GCC unroll 16
    for (int b = 0; b < kCoverageBits; ++b)
        ge = (c >> b) & 1 ? v[b] & ge : v[b] | ge;
    out = ge;
}

// Bundles LineRows' arguments together with the padded word count, which is kept apart from the
// byte count.
struct LineArgs
{
    const uint64_t* const* rowCounts;
    size_t words, bytes;
    const RowRule* rules;
    int rowsWanted;
    uint8_t* rows;
};

template <class V, int kShape> [[gnu::always_inline]] inline void LineRowsOf(const LineArgs& a)
{
    constexpr size_t kLanes = sizeof(V) / 8;
    for (size_t i = 0; i < a.words; i += kLanes) {
        V v[kCoverageBits];
        Coverage<kShape>(a.rowCounts, a.words, i, v);
        V bits{};
        for (int k = 0; k < a.rowsWanted; ++k) {
            const RowRule& rule = a.rules[k];
            // A row of the same rule as the row before it is that row again.
            if (k == 0 || rule.kind != a.rules[k - 1].kind || rule.coverage != a.rules[k - 1].coverage) {
                if (rule.kind == RowRule::Clear)
                    bits = V{};
                else if (rule.kind == RowRule::Set)
                    bits = ~V{};
                else {
                    AtLeast(v, rule.coverage, bits);
                    // Below is the complement of at-least: coverage under the threshold.
                    if (rule.kind == RowRule::Below) bits = ~bits;
                }
            }
            uint8_t* out = a.rows + size_t(k) * a.bytes + i * 8;
            // Words are padded, so the last vectors are clipped to the line. For 20 bytes with 2
            // lanes, i = 0 copies 16 bytes, i = 2 copies 4, and i = 4 onward copy nothing.
            if ((i + kLanes) * 8 <= a.bytes)
                std::memcpy(out, &bits, sizeof bits);
            else if (i * 8 < a.bytes)
                std::memcpy(out, &bits, a.bytes - i * 8);
        }
    }
}

template <class V> [[gnu::always_inline]] inline void LineRowsByShape(const LineArgs& a, int planes)
{
    // Five planes take shape 4, so the fifth plane's counts are not read. Above six, only the
    // first six planes are read, and fewer than two take shape 1.
    if (planes >= 6)
        LineRowsOf<V, 6>(a);
    else if (planes >= 4)
        LineRowsOf<V, 4>(a);
    else if (planes == 3)
        LineRowsOf<V, 3>(a);
    else if (planes == 2)
        LineRowsOf<V, 2>(a);
    else
        LineRowsOf<V, 1>(a);
}

// The 2-lane forms have no target attribute and are the fallback on every build.
void RowCountsBaseline(const uint64_t* w, size_t words, uint64_t* low, uint64_t* high)
{
    RowCountsOf<Words2>(w, words, low, high);
}

void LineRowsBaseline(const LineArgs& a, int planes)
{
    LineRowsByShape<Words2>(a, planes);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WHITE_HAVE_X86_BUILDS 1

// The target attributes compile these functions for AVX2 or AVX-512F whatever the file's flags
// are, so they may run only where the CPU offers that set.
__attribute__((target("avx2"))) void RowCountsAvx2(const uint64_t* w, size_t words, uint64_t* low, uint64_t* high)
{
    RowCountsOf<Words4>(w, words, low, high);
}

__attribute__((target("avx2"))) void LineRowsAvx2(const LineArgs& a, int planes)
{
    LineRowsByShape<Words4>(a, planes);
}

__attribute__((target("avx512f"))) void RowCountsAvx512(const uint64_t* w, size_t words, uint64_t* low, uint64_t* high)
{
    RowCountsOf<Words8>(w, words, low, high);
}

__attribute__((target("avx512f"))) void LineRowsAvx512(const LineArgs& a, int planes)
{
    LineRowsByShape<Words8>(a, planes);
}
#endif

// A relaxed atomic, because it is a single value that orders no other data.
std::atomic<Kernel> g_kernelLimit{Kernel::Best};

// Best is returned only when avx512f is offered. The comparisons below rely on the order Baseline
// < Avx2 < Best.
Kernel OfferedKernel()
{
    const CpuOffer& cpu = OfferedCpu();
    return cpu.avx512f ? Kernel::Best : cpu.avx2 ? Kernel::Avx2 : Kernel::Baseline;
}

} // namespace

size_t WordsOf(size_t bytesPerLine)
{
    // Rounds bytes up to words, then up to a multiple of 8 words: 20 bytes → 3 words → 8.
    const size_t words = (bytesPerLine + 7) / 8;
    return (words + kWordAlign - 1) / kWordAlign * kWordAlign;
}

std::vector<RowRule> RulesOf(const CWhiteLevelTable& table)
{
    // Returns an empty vector when a table entry is above 9, or when any sub-line cannot be
    // expressed by one threshold.
    constexpr int kTop = CWhiteLevelTable::kMaxCoverage;
    for (int v = 0; v <= kTop; ++v)
        if (table[v] > 9) return {};
    std::vector<RowRule> rules(white_file::kSubLines);
    for (int k = 0; k < white_file::kSubLines; ++k) {
        // Sub-line k is lit at coverage v exactly when table[v] > k; `first` is its state at
        // coverage 0.
        const bool first = table[0] > k;
        int switches = 0;
        uint32_t at = 0;
        for (int v = 1; v <= kTop; ++v)
            if ((table[v] > k) != (table[v - 1] > k)) {
                ++switches;
                at = uint32_t(v);
            }
        // A sub-line that turns on and off more than once has no single threshold.
        if (switches > 1) return {};
        if (switches == 0)
            rules[size_t(k)] = {first ? RowRule::Set : RowRule::Clear, 0};
        else
            rules[size_t(k)] = {first ? RowRule::Below : RowRule::From, at};
    }
    return rules;
}

void LimitKernel(Kernel limit)
{
    // Takes effect through UsedKernel's minimum, so the limit can only lower the kernel below what
    // the CPU offers.
    g_kernelLimit.store(limit, std::memory_order_relaxed);
}

bool KernelOffered(Kernel kernel)
{
    return kernel <= OfferedKernel();
}

Kernel UsedKernel()
{
    return std::min(OfferedKernel(), g_kernelLimit.load(std::memory_order_relaxed));
}

void RowCounts(const uint8_t* row, size_t bytesPerLine, uint64_t* scratch, uint64_t* counts)
{
    // The row between a blank word before it and blank words after it.
    const size_t words = WordsOf(bytesPerLine);
    // scratch needs words + 2 words and counts needs 2·words. The zeroed words on both sides, and
    // the bytes past bytesPerLine, count as blank pixels.
    std::memset(scratch, 0, (words + 2) * 8);
    std::memcpy(scratch + 1, row, bytesPerLine);
    const Kernel use = UsedKernel();
#ifdef WHITE_HAVE_X86_BUILDS
    if (use == Kernel::Best) return RowCountsAvx512(scratch + 1, words, counts, counts + words);
    if (use == Kernel::Avx2) return RowCountsAvx2(scratch + 1, words, counts, counts + words);
#endif
    (void)use;
    RowCountsBaseline(scratch + 1, words, counts, counts + words);
}

// rowCounts holds three rows' RowCounts output with the planes side by side, and rows receives
// rowsWanted rows of bytesPerLine bytes each.
void LineRows(const uint64_t* const rowCounts[3], int planes, size_t bytesPerLine, const RowRule* rules, int rowsWanted,
              uint8_t* rows)
{
    const LineArgs a{rowCounts, WordsOf(bytesPerLine), bytesPerLine, rules, rowsWanted, rows};
    const Kernel use = UsedKernel();
#ifdef WHITE_HAVE_X86_BUILDS
    if (use == Kernel::Best) return LineRowsAvx512(a, planes);
    if (use == Kernel::Avx2) return LineRowsAvx2(a, planes);
#endif
    (void)use;
    LineRowsBaseline(a, planes);
}

void PreviewFromRows(const uint8_t* rows, size_t bytesPerLine, int groups, uint8_t* preview)
{
    constexpr int kGroup = 28;
    for (int g = 0; g < groups; ++g) {
        // Since 28 mod 8 is 4, even groups start on a byte (skip 0) and odd groups at bit 4. For g
        // = 1 the group reads from byte 3 and shifts right by 40 - 4 - 28 = 8.
        const size_t bit = size_t(g) * kGroup;
        const int skip = int(bit % 8);
        int sum = 0;
        for (int k = 0; k < white_file::kSubLines; ++k) {
            const uint8_t* p = rows + size_t(k) * bytesPerLine + bit / 8;
            uint64_t x = 0;
            for (int j = 0; j < 5; ++j)
                x = x << 8 | p[j];
            // The group's 28 bits from the top of the 40 read.
            sum += __builtin_popcountll((x >> (40 - skip - kGroup)) & ((uint64_t(1) << kGroup) - 1));
        }
        // The group's set pixels summed over every sub-line row.
        preview[g] = uint8_t(sum);
    }
}

} // namespace white_bits
