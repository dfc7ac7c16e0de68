#include "passproc/imaging/white_bits.h"

#include "common/white_layer_file.h"
#include "platform/kernel/cpu_level.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace white_bits {
namespace {

// A word holds the plane row's bytes in memory order: pixel 8j + q of the word lies at bit 8j + 7 - q.
constexpr uint64_t kByteLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kByteHigh7 = 0xFEFEFEFEFEFEFEFEull;
constexpr uint64_t kByteTop = 0x8080808080808080ull;
constexpr uint64_t kByteBottom = 0x0101010101010101ull;
constexpr uint64_t kFirstPixel = 0x80; // pixel 0 of a word
constexpr int kCoverageBits = 12;      // the coverage stays below 4,096
constexpr size_t kWordAlign = 8;       // words of the widest vector

typedef uint64_t Words2 __attribute__((vector_size(16)));
typedef uint64_t Words4 __attribute__((vector_size(32)));
typedef uint64_t Words8 __attribute__((vector_size(64)));

template <class V> [[gnu::always_inline]] inline void Load(V& v, const uint64_t* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <class V> [[gnu::always_inline]] inline void Store(uint64_t* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

template <class V> [[gnu::always_inline]] inline void LoadBytes(V& v, const uint8_t* p)
{
    std::memcpy(&v, p, sizeof v);
}

// The row counts of words words from w, the word before w and the word after the last readable.
template <class V>
[[gnu::always_inline]] inline void RowCountsOf(const uint8_t* w, size_t words, uint64_t* low, uint64_t* high)
{
    constexpr size_t kLanes = sizeof(V) / 8;
    for (size_t i = 0; i < words; i += kLanes) {
        V x, before, after;
        LoadBytes(x, w + 8 * i);
        LoadBytes(before, w + 8 * i - 8);
        LoadBytes(after, w + 8 * i + 8);
        // Each pixel's left and right neighbour at the pixel's own place.
        const V left = ((x >> 1) & kByteLow7) | ((x << 15) & kByteTop) | ((before >> 49) & kFirstPixel);
        const V right = ((x << 1) & kByteHigh7) | ((x >> 15) & kByteBottom) | ((after & kFirstPixel) << 49);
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
    constexpr int shift = kShift;
    V carry{};
    bool carrying = false;
#pragma GCC unroll 16
    for (int i = 0; i < NR; ++i) {
        const bool hasX = i < NX, hasY = i >= shift && i - shift < NY;
        if (hasX && hasY) {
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
            r[i] = carrying ? carry : V{};
            carrying = false;
        }
    }
}

// sum and carry of x + y + z. The widest build has three-input operations: the sum takes one, the carry two.
template <class V> [[gnu::always_inline]] inline void FullAdd(const V& x, const V& y, const V& z, V& sum, V& carry)
{
    if constexpr (sizeof(V) == 64) {
        sum = x ^ y ^ z;
        carry = (x & y) | ((x | y) & z);
    } else {
        const V t = x ^ y;
        sum = t ^ z;
        carry = (x & y) | (t & z);
    }
}

// The 3 x 3 count (0..9) of a plane from the horizontal counts of its three rows.
template <class V>
[[gnu::always_inline]] inline void Column(const uint64_t* const rowCounts[3], size_t offset, size_t words, size_t i,
                                          V (&t)[4])
{
    V low[3], high[3];
#pragma GCC unroll 4
    for (int s = 0; s < 3; ++s) {
        Load(low[s], rowCounts[s] + offset + i);
        Load(high[s], rowCounts[s] + offset + words + i);
    }
    V twos, h, fours;
    FullAdd(low[0], low[1], low[2], t[0], twos);
    FullAdd(high[0], high[1], high[2], h, fours);
    t[1] = h ^ twos;
    const V moreFours = h & twos;
    t[2] = fours ^ moreFours;
    t[3] = fours & moreFours;
}

// The weighted sum of up to four counts of four bits as a network of adders worked out at compile time. Every bit
// of a count goes to the places of its weight's set bits; then, place by place from the lowest, full adders take
// three bits of the place (the sum stays there, the carry goes one place up) until two are left, which a half
// adder takes. A bit's register is taken again once its last adder has read it.
struct AdderStep
{
    uint8_t x = 0, y = 0, z = 0; // z == kNoBit: a half adder of x and y
    uint8_t sum = 0, carry = 0;
};
constexpr uint8_t kNoBit = 0xFF;
constexpr int kCountBits = 4;
constexpr int kMaxAdders = 96;
constexpr int kMaxRegisters = 64;

struct AdderNet
{
    AdderStep steps[kMaxAdders] = {};
    int count = 0;
    int registers = 0;
    uint8_t out[kCoverageBits] = {}; // the register of each place of the sum, kNoBit for a zero
};

// Bit b of count k starts in register k x 4 + b.
consteval AdderNet MakeAdderNet(const int (&weights)[4])
{
    constexpr int kDepth = 64; // bits a place takes in all
    uint8_t place[kCoverageBits][kDepth] = {};
    int size[kCoverageBits] = {};
    int uses[kMaxRegisters] = {};
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < kCountBits; ++b)
            for (int w = 0; b + w < kCoverageBits; ++w)
                if ((weights[k] >> w) & 1) {
                    place[b + w][size[b + w]++] = uint8_t(k * kCountBits + b);
                    ++uses[k * kCountBits + b];
                }
    AdderNet net;
    net.registers = 4 * kCountBits;
    uint8_t spare[kMaxRegisters] = {};
    int spares = 0;
    auto release = [&](uint8_t r) {
        if (r != kNoBit && --uses[r] == 0) spare[spares++] = r;
    };
    auto take = [&] {
        const uint8_t r = spares > 0 ? spare[--spares] : uint8_t(net.registers++);
        uses[r] = 1;
        return r;
    };
    for (int j = 0; j < kCoverageBits; ++j) {
        // The bits of the place in the order they came: first in, first added.
        int first = 0;
        while (size[j] - first >= 2) {
            AdderStep step;
            step.x = place[j][first++];
            step.y = place[j][first++];
            step.z = size[j] - first >= 1 ? place[j][first++] : kNoBit;
            release(step.x);
            release(step.y);
            release(step.z);
            step.sum = take();
            place[j][size[j]++] = step.sum;
            if (j + 1 < kCoverageBits) {
                step.carry = take();
                place[j + 1][size[j + 1]++] = step.carry;
            } else {
                step.carry = kNoBit; // the sum stays below 4,096: nothing carries out of the top place
            }
            net.steps[net.count++] = step;
        }
        net.out[j] = size[j] - first == 1 ? place[j][first] : kNoBit;
    }
    return net;
}

template <int kShape> consteval AdderNet AdderNetOf()
{
    // 30, 59, 11 and 100 hundredths of the first four planes; one plane alone weighs 100.
    constexpr int kOne[4] = {100, 0, 0, 0};
    constexpr int kMany[4] = {30, 59, kShape >= 3 ? 11 : 0, kShape >= 4 ? 100 : 0};
    return MakeAdderNet(kShape == 1 ? kOne : kMany);
}
template <int kShape> constexpr AdderNet kAdderNet = AdderNetOf<kShape>();

template <const AdderNet& kNet, int kStep, class V, size_t N> [[gnu::always_inline]] inline void AddStep(V (&r)[N])
{
    constexpr AdderStep s = kNet.steps[kStep];
    const V x = r[s.x], y = r[s.y];
    if constexpr (s.z == kNoBit) {
        r[s.sum] = x ^ y;
        if constexpr (s.carry != kNoBit) r[s.carry] = x & y;
    } else if constexpr (s.carry != kNoBit) {
        V sum, carry;
        FullAdd(x, y, r[s.z], sum, carry);
        r[s.sum] = sum;
        r[s.carry] = carry;
    } else {
        r[s.sum] = x ^ y ^ r[s.z];
    }
}

template <const AdderNet& kNet, class V, size_t N, int... kSteps>
[[gnu::always_inline]] inline void RunAdderNet(V (&r)[N], std::integer_sequence<int, kSteps...>)
{
    (AddStep<kNet, kSteps>(r), ...);
}

// The coverage in hundredths of planes planes (shape 1, 2, 3, 4 for four or five, 6 for six or more).
template <int kShape, class V>
[[gnu::always_inline]] inline void Coverage(const uint64_t* const rowCounts[3], size_t words, size_t i,
                                            V (&v)[kCoverageBits])
{
    V t[kShape][4];
#pragma GCC unroll 8
    for (int c = 0; c < kShape; ++c)
        Column(rowCounts, size_t(c) * 2 * words, words, i, t[c]);
    V r[kAdderNet<kShape>.registers] = {};
    if constexpr (kShape >= 6) {
        // Half the count of the fifth plane onto the first, half the sixth's onto the second.
        const V half4[3] = {t[4][1], t[4][2], t[4][3]}, half5[3] = {t[5][1], t[5][2], t[5][3]};
        V a[4], b[4];
        AddShifted<0>(a, t[0], half4);
        AddShifted<0>(b, t[1], half5);
        std::copy(a, a + 4, r);
        std::copy(b, b + 4, r + 4);
    } else {
        std::copy(t[0], t[0] + 4, r);
        if constexpr (kShape >= 2) std::copy(t[1], t[1] + 4, r + 4);
    }
    if constexpr (kShape >= 3) std::copy(t[2], t[2] + 4, r + 8);
    if constexpr (kShape >= 4) std::copy(t[3], t[3] + 4, r + 12);
    RunAdderNet<kAdderNet<kShape>>(r, std::make_integer_sequence<int, kAdderNet<kShape>.count>());
#pragma GCC unroll 16
    for (int b = 0; b < kCoverageBits; ++b)
        v[b] = kAdderNet<kShape>.out[b] == kNoBit ? V{} : r[kAdderNet<kShape>.out[b]];
}

// All ones where the coverage is at least c.
template <class V> [[gnu::always_inline]] inline void AtLeast(const V (&v)[kCoverageBits], uint32_t c, V& out)
{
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

struct LineArgs
{
    const uint64_t* const* rowCounts;
    size_t words, bytes;
    const RowRule* rules;
    int rowsWanted;
    uint8_t* rows;
};

// A bit-row's comparison as whole vectors: row = (coverage >= c, or none when c is past the coverage's bits)
// flipped where flip is set; the same as the row before it when same.
template <class V> struct RowTest
{
    V clear[kCoverageBits]; // all ones where bit b of c is clear
    V valid, flip;
    bool same;
};

template <class V> void RowTestsOf(const LineArgs& a, RowTest<V>* tests)
{
    for (int k = 0; k < a.rowsWanted; ++k) {
        const RowRule& rule = a.rules[k];
        RowTest<V>& t = tests[k];
        t.same = k > 0 && rule.kind == a.rules[k - 1].kind && rule.coverage == a.rules[k - 1].coverage;
        const bool compares = rule.kind == RowRule::From || rule.kind == RowRule::Below;
        const uint32_t c = compares ? rule.coverage : 0;
        for (int b = 0; b < kCoverageBits; ++b)
            t.clear[b] = (c >> b) & 1 ? V{} : ~V{};
        t.valid = compares && c < (1u << kCoverageBits) ? ~V{} : V{};
        t.flip = rule.kind == RowRule::Below || rule.kind == RowRule::Set ? ~V{} : V{};
    }
}

template <class V, int kShape> [[gnu::always_inline]] inline void LineRowsOf(const LineArgs& a)
{
    constexpr size_t kLanes = sizeof(V) / 8;
    // The widest build compares without a branch: three-input operations whose third input is the threshold's
    // bit, read from memory.
    constexpr bool kByTests = sizeof(V) == 64;
    RowTest<V> tests[kByTests ? white_file::kSubLines : 1];
    if constexpr (kByTests) RowTestsOf(a, tests);
    for (size_t i = 0; i < a.words; i += kLanes) {
        V v[kCoverageBits];
        Coverage<kShape>(a.rowCounts, a.words, i, v);
        V bits{};
        for (int k = 0; k < a.rowsWanted; ++k) {
            const RowRule& rule = a.rules[k];
            if constexpr (kByTests) {
                const RowTest<V>& t = tests[k];
                if (!t.same) {
                    V ge = ~V{};
#pragma GCC unroll 16
                    for (int b = 0; b < kCoverageBits; ++b)
                        ge = (v[b] & ge) | ((v[b] | ge) & t.clear[b]);
                    bits = (ge & t.valid) ^ t.flip;
                }
            } else if (k == 0 || rule.kind != a.rules[k - 1].kind || rule.coverage != a.rules[k - 1].coverage) {
                // A row of the same rule as the row before it is that row again.
                if (rule.kind == RowRule::Clear)
                    bits = V{};
                else if (rule.kind == RowRule::Set)
                    bits = ~V{};
                else {
                    AtLeast(v, rule.coverage, bits);
                    if (rule.kind == RowRule::Below) bits = ~bits;
                }
            }
            uint8_t* out = a.rows + size_t(k) * a.bytes + i * 8;
            if ((i + kLanes) * 8 <= a.bytes)
                std::memcpy(out, &bits, sizeof bits);
            else if (i * 8 < a.bytes)
                std::memcpy(out, &bits, a.bytes - i * 8);
        }
    }
}

template <class V> [[gnu::always_inline]] inline void LineRowsByShape(const LineArgs& a, int planes)
{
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

void RowCountsBaseline(const uint8_t* w, size_t words, uint64_t* low, uint64_t* high)
{
    RowCountsOf<Words2>(w, words, low, high);
}

void LineRowsBaseline(const LineArgs& a, int planes)
{
    LineRowsByShape<Words2>(a, planes);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WHITE_HAVE_X86_BUILDS 1

__attribute__((target("avx2"))) void RowCountsAvx2(const uint8_t* w, size_t words, uint64_t* low, uint64_t* high)
{
    RowCountsOf<Words4>(w, words, low, high);
}

__attribute__((target("avx2"))) void LineRowsAvx2(const LineArgs& a, int planes)
{
    LineRowsByShape<Words4>(a, planes);
}

__attribute__((target("avx512f"))) void RowCountsAvx512(const uint8_t* w, size_t words, uint64_t* low, uint64_t* high)
{
    RowCountsOf<Words8>(w, words, low, high);
}

__attribute__((target("avx512f"))) void LineRowsAvx512(const LineArgs& a, int planes)
{
    LineRowsByShape<Words8>(a, planes);
}
#endif

} // namespace

size_t WordsOf(size_t bytesPerLine)
{
    const size_t words = (bytesPerLine + 7) / 8;
    return (words + kWordAlign - 1) / kWordAlign * kWordAlign;
}

std::vector<RowRule> RulesOf(const uint8_t* levelOf, int top)
{
    if (top < 0) return {};
    for (int v = 0; v <= top; ++v)
        if (levelOf[v] > 9) return {};
    std::vector<RowRule> rules(white_file::kSubLines);
    for (int k = 0; k < white_file::kSubLines; ++k) {
        const bool first = levelOf[0] > k;
        int switches = 0;
        uint32_t at = 0;
        for (int v = 1; v <= top; ++v)
            if ((levelOf[v] > k) != (levelOf[v - 1] > k)) {
                ++switches;
                at = uint32_t(v);
            }
        if (switches > 1) return {};
        if (switches == 0)
            rules[size_t(k)] = {first ? RowRule::Set : RowRule::Clear, 0};
        else
            rules[size_t(k)] = {first ? RowRule::Below : RowRule::From, at};
    }
    return rules;
}

void RowCounts(const uint8_t* row, size_t bytesPerLine, uint64_t* scratch, uint64_t* counts)
{
    const size_t words = WordsOf(bytesPerLine);
    uint64_t* low = counts;
    uint64_t* high = counts + words;
    using Counter = void (*)(const uint8_t*, size_t, uint64_t*, uint64_t*);
    Counter kernel = RowCountsBaseline;
#ifdef WHITE_HAVE_X86_BUILDS
    const CpuLevel allowed = AllowedCpuLevel();
    if (allowed >= CpuLevel::Avx512)
        kernel = RowCountsAvx512;
    else if (allowed >= CpuLevel::Avx2)
        kernel = RowCountsAvx2;
#endif
    // Words wholly inside the row whose neighbour words are too are read in place; the first and the last ones
    // from a copy between blank words. All three parts are whole vectors of words.
    const size_t head = std::min(words, kWordAlign);
    const size_t tail = bytesPerLine >= 8 ? std::max(head, (bytesPerLine - 8) / 8 / kWordAlign * kWordAlign) : head;
    auto copied = [&](size_t from, size_t to) {
        // Words from - 1 .. to of the row, blank beyond it, into scratch.
        const size_t first = from == 0 ? 0 : (from - 1) * 8, skip = from == 0 ? 8 : 0;
        const size_t bytes = std::min(bytesPerLine, (to + 1) * 8) - first;
        std::memset(scratch, 0, (to - from + 2) * 8);
        std::memcpy(reinterpret_cast<uint8_t*>(scratch) + skip, row + first, bytes);
        kernel(reinterpret_cast<const uint8_t*>(scratch + 1), to - from, low + from, high + from);
    };
    copied(0, head);
    if (tail > head) kernel(row + head * 8, tail - head, low + head, high + head);
    if (words > tail) copied(tail, words);
}

void LineRows(const uint64_t* const rowCounts[3], int planes, size_t bytesPerLine, const RowRule* rules, int rowsWanted,
              uint8_t* rows)
{
    const LineArgs a{rowCounts, WordsOf(bytesPerLine), bytesPerLine, rules, rowsWanted, rows};
#ifdef WHITE_HAVE_X86_BUILDS
    const CpuLevel allowed = AllowedCpuLevel();
    if (allowed >= CpuLevel::Avx512) return LineRowsAvx512(a, planes);
    if (allowed >= CpuLevel::Avx2) return LineRowsAvx2(a, planes);
#endif
    LineRowsBaseline(a, planes);
}

namespace {

[[gnu::always_inline]] inline void PreviewOf(const uint8_t* rows, size_t bytesPerLine, int groups, uint8_t* preview)
{
    constexpr int kGroup = 28;
    for (int g = 0; g < groups; ++g) {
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
        preview[g] = uint8_t(sum);
    }
}

void PreviewPlain(const uint8_t* rows, size_t bytesPerLine, int groups, uint8_t* preview)
{
    PreviewOf(rows, bytesPerLine, groups, preview);
}

#ifdef WHITE_HAVE_X86_BUILDS
// The same with the processor's population count instead of a library call.
__attribute__((target("popcnt"))) void PreviewPopcnt(const uint8_t* rows, size_t bytesPerLine, int groups,
                                                     uint8_t* preview)
{
    PreviewOf(rows, bytesPerLine, groups, preview);
}
#endif

} // namespace

void PreviewFromRows(const uint8_t* rows, size_t bytesPerLine, int groups, uint8_t* preview)
{
#ifdef WHITE_HAVE_X86_BUILDS
    if (CpuLevelAllowed(CpuLevel::Sse42)) return PreviewPopcnt(rows, bytesPerLine, groups, preview);
#endif
    PreviewPlain(rows, bytesPerLine, groups, preview);
}

} // namespace white_bits
