/*
 * Counts how many pixels of a plane line hold each value. The constructor decides, from the depth,
 * whether whole bytes are counted by their set bits (1 and 2 bits a pixel), by byte value (other
 * depths that divide 8) or not at all, and picks the bit counter once from the level the CPU gate
 * allows. Count adds one line into the plane's byte tables and into the by-value counts. Pixels
 * past the whole bytes go straight into the by-value counts. Spread is called after the lines to
 * turn the tables into level counts.
 */
#include "passproc/imaging/ink_count.h"

#include "platform/kernel/cpu_level.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint64_t kInkLowBits = 0x5555555555555555ull;

inline void InkCountWord(uint64_t x, InkBitCounts& c)
{
    // high moves each pixel's upper bit onto its lower bit's place. For example, byte 0xE4 holds
    // pixels 0, 1, 2, 3, which gives low 2, high 2 and both 1.
    const uint64_t low = x & kInkLowBits, high = (x >> 1) & kInkLowBits;
    c.low += uint64_t(__builtin_popcountll(low));
    c.high += uint64_t(__builtin_popcountll(high));
    c.both += uint64_t(__builtin_popcountll(low & high));
}

// Whole 8-byte words, then the bytes left over one at a time.
[[gnu::always_inline]] inline void InkCountBitsPlain(const uint8_t* p, size_t bytes, InkBitCounts& c)
{
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t x;
        // Only bit counts are taken and the masks are the same in every byte, so byte order does
        // not matter.
        std::memcpy(&x, p + i, 8);
        InkCountWord(x, c);
    }
    // A leftover byte widens to a word with zero upper bytes, and those add nothing.
    for (; i < bytes; ++i)
        InkCountWord(p[i], c);
}

void InkCountBitsBaseline(const uint8_t* p, size_t bytes, InkBitCounts& c)
{
    InkCountBitsPlain(p, bytes, c);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define INK_HAVE_X86_BUILDS 1

// The same with the processor's population count instruction.
__attribute__((target("popcnt"))) void InkCountBitsPopcnt(const uint8_t* p, size_t bytes, InkBitCounts& c)
{
    InkCountBitsPlain(p, bytes, c);
}

// 64 bytes at a time with vector population counts of eight words.
typedef uint64_t InkWords8 __attribute__((vector_size(64)));

__attribute__((target("avx512f,avx512vpopcntdq,popcnt"))) void InkCountBitsAvx512(const uint8_t* p, size_t bytes,
                                                                                  InkBitCounts& c)
{
    // Sums are kept per lane and folded into c once after the loop.
    InkWords8 low{}, high{}, both{};
    size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        InkWords8 x;
        std::memcpy(&x, p + i, 64);
        const InkWords8 l = x & kInkLowBits, h = (x >> 1) & kInkLowBits;
        low += InkWords8(_mm512_popcnt_epi64(__m512i(l)));
        high += InkWords8(_mm512_popcnt_epi64(__m512i(h)));
        both += InkWords8(_mm512_popcnt_epi64(__m512i(l & h)));
    }
    for (int j = 0; j < 8; ++j) {
        c.low += low[j];
        c.high += high[j];
        c.both += both[j];
    }
    // The bytes short of a whole 64 go through the plain loop.
    InkCountBitsPlain(p + i, bytes - i, c);
}
#endif

using InkCountBitsFn = void (*)(const uint8_t*, size_t, InkBitCounts&);

// The best build the gate allows.
InkCountBitsFn PickInkCounter()
{
#ifdef INK_HAVE_X86_BUILDS
    const CpuLevel allowed = AllowedCpuLevel();
    // The highest level is tested first; without the x86 builds only the baseline is left.
    if (allowed >= CpuLevel::Avx512Bits) return InkCountBitsAvx512;
    if (allowed >= CpuLevel::Sse42) return InkCountBitsPopcnt;
#endif
    return InkCountBitsBaseline;
}

} // namespace

CInkPlaneCounter::CInkPlaneCounter(int bpp, unsigned mask, int width) : m_bpp(bpp), m_mask(mask), m_width(width)
{
    // Only depths that divide 8 put whole pixels at fixed places in every byte.
    m_byByte = bpp > 0 && bpp <= 8 && 8 % bpp == 0;
    m_byBits = bpp == 1 || bpp == 2;
    m_wholeBytes = m_byByte ? int(int64_t(width) * bpp / 8) : 0;
    m_countBits = PickInkCounter();
}

void CInkPlaneCounter::Count(const uint8_t* line, uint64_t* byteCounts, uint64_t* counts) const
{
    if (m_byBits) {
        InkBitCounts c;
        m_countBits(line, size_t(m_wholeBytes), c);
        // The three bit counts sit after the four byte tables.
        byteCounts[kTables * 256] += c.low;
        byteCounts[kTables * 256 + 1] += c.high;
        byteCounts[kTables * 256 + 2] += c.both;
    } else {
        int i = 0;
        // Four neighbouring bytes go to four different tables; leftover bytes all go to table 0,
        // and Spread sums all four.
        for (; i + 4 <= m_wholeBytes; i += 4) {
            ++byteCounts[line[i]];
            ++byteCounts[256 + line[i + 1]];
            ++byteCounts[512 + line[i + 2]];
            ++byteCounts[768 + line[i + 3]];
        }
        for (; i < m_wholeBytes; ++i)
            ++byteCounts[line[i]];
    }
    // For example, at width 797 and 2 bits the 199 whole bytes hold 796 pixels, so only pixel 796
    // is read here. At depths that do not divide 8, m_wholeBytes is 0 and every pixel is read
    // here.
    for (int64_t x = m_byByte ? int64_t(m_wholeBytes) * 8 / m_bpp : 0; x < m_width; ++x) {
        const int64_t offset = x * m_bpp;
        ++counts[(line[offset / 8] >> (offset % 8)) & m_mask];
    }
}

void CInkPlaneCounter::Spread(const uint64_t* byteCounts, int64_t lines, uint64_t* counts) const
{
    // Those depths were already counted by value in Count.
    if (!m_byByte) return;
    if (m_byBits) {
        const uint64_t low = byteCounts[kTables * 256], high = byteCounts[kTables * 256 + 1],
                       both = byteCounts[kTables * 256 + 2];
        const uint64_t pixels = uint64_t(lines) * uint64_t(m_wholeBytes) * uint64_t(8 / m_bpp);
        if (m_bpp == 1) {
            counts[1] += low + high;
            counts[0] += pixels - low - high;
        } else {
            counts[1] += low - both;
            counts[2] += high - both;
            counts[3] += both;
            // The zeros are the pixels left over. For example, at 2 bits, pixels − (low − both) −
            // (high − both) − both.
            counts[0] += pixels - low - high + both;
        }
        return;
    }
    for (unsigned b = 0; b < 256; ++b) {
        const uint64_t n = byteCounts[b] + byteCounts[256 + b] + byteCounts[512 + b] + byteCounts[768 + b];
        if (!n) continue;
        // Each byte value adds its count to each of its 8 / bpp pixel values.
        for (int shift = 0; shift < 8; shift += m_bpp)
            counts[(b >> shift) & m_mask] += n;
    }
}
