#include "app/core/ink_estimate.h"

#include "app/core/internal/cpu_offer.h"
#include "common/byte_order.h"
#include "common/checksum.h"
#include "platform/kernel/file_io.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

void InkLevelsOf(int bitsPerPixel, int& levels, unsigned& mask)
{
    if (bitsPerPixel == 2) {
        levels = 4;
        mask = 3;
    } else if (bitsPerPixel == 4) {
        levels = 8;
        mask = 15;
    } else {
        levels = 2;
        mask = 1;
    }
}

uint32_t InkDropWeight(int level)
{
    static constexpr uint32_t kWeights[8] = {0, 7, 14, 21, 28, 0, 0, 0};
    return level >= 0 && level < 8 ? kWeights[level] : 0;
}

namespace {

// Set bits of whole bytes at 1 or 2 bits a pixel: the low bits of the pixels (bits 0, 2, 4, 6 of a byte), their
// high bits (1, 3, 5, 7), and the pixels with both set. At 2 bits a pixel these give the pixels of each value
// (1: low less both, 2: high less both, 3: both); at 1 bit a pixel low and high together are the set pixels.
struct InkBitCounts
{
    uint64_t low = 0, high = 0, both = 0;
};

constexpr uint64_t kInkLowBits = 0x5555555555555555ull;

inline void InkCountWord(uint64_t x, InkBitCounts& c)
{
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
        std::memcpy(&x, p + i, 8);
        InkCountWord(x, c);
    }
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
    InkCountBitsPlain(p + i, bytes - i, c);
}
#endif

using InkCountBitsFn = void (*)(const uint8_t*, size_t, InkBitCounts&);

std::atomic<InkKernel> g_inkKernelLimit{InkKernel::Best};

InkKernel OfferedInkKernel()
{
    const CpuOffer& cpu = OfferedCpu();
    return cpu.avx512popcnt ? InkKernel::Best : cpu.popcnt ? InkKernel::Popcnt : InkKernel::Baseline;
}

InkCountBitsFn PickInkCounter()
{
    const InkKernel use = std::min(OfferedInkKernel(), g_inkKernelLimit.load(std::memory_order_relaxed));
#ifdef INK_HAVE_X86_BUILDS
    if (use == InkKernel::Best) return InkCountBitsAvx512;
    if (use == InkKernel::Popcnt) return InkCountBitsPopcnt;
#endif
    return InkCountBitsBaseline;
}

// Counts of one plane line: the pixel at bit offset x x bpp is (byte >> offset mod 8) & mask. At 1 and 2 bits a
// pixel whole bytes are counted by their set bits; at 4 and 8 bits by their value (a byte holds 8 / bpp pixels in
// fixed places), spread into levels at the end; other depths pixel by pixel.
class CInkPlaneCounter
{
  public:
    CInkPlaneCounter(int bpp, unsigned mask, int width) : m_bpp(bpp), m_mask(mask), m_width(width)
    {
        m_byByte = bpp > 0 && bpp <= 8 && 8 % bpp == 0;
        m_byBits = bpp == 1 || bpp == 2;
        m_wholeBytes = m_byByte ? int(int64_t(width) * bpp / 8) : 0;
        m_countBits = PickInkCounter();
    }

    // Per plane: four tables of byte counts (neighbouring bytes of equal value, a flat area, go to different
    // tables, so that no increment waits for the one before it), then the three bit counts.
    static constexpr size_t kTables = 4;
    static constexpr size_t kTableWords = kTables * 256 + 3;

    void Count(const uint8_t* line, uint64_t* byteCounts, uint64_t* counts) const
    {
        if (m_byBits) {
            InkBitCounts c;
            m_countBits(line, size_t(m_wholeBytes), c);
            byteCounts[kTables * 256] += c.low;
            byteCounts[kTables * 256 + 1] += c.high;
            byteCounts[kTables * 256 + 2] += c.both;
        } else {
            int i = 0;
            for (; i + 4 <= m_wholeBytes; i += 4) {
                ++byteCounts[line[i]];
                ++byteCounts[256 + line[i + 1]];
                ++byteCounts[512 + line[i + 2]];
                ++byteCounts[768 + line[i + 3]];
            }
            for (; i < m_wholeBytes; ++i)
                ++byteCounts[line[i]];
        }
        for (int64_t x = m_byByte ? int64_t(m_wholeBytes) * 8 / m_bpp : 0; x < m_width; ++x) {
            const int64_t offset = x * m_bpp;
            ++counts[(line[offset / 8] >> (offset % 8)) & m_mask];
        }
    }

    // The byte or bit counts into the level counts; lines lines counted.
    void Spread(const uint64_t* byteCounts, int64_t lines, uint64_t* counts) const
    {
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
                counts[0] += pixels - low - high + both;
            }
            return;
        }
        for (unsigned b = 0; b < 256; ++b) {
            const uint64_t n = byteCounts[b] + byteCounts[256 + b] + byteCounts[512 + b] + byteCounts[768 + b];
            if (!n) continue;
            for (int shift = 0; shift < 8; shift += m_bpp)
                counts[(b >> shift) & m_mask] += n;
        }
    }

  private:
    int m_bpp;
    unsigned m_mask;
    int64_t m_width;
    bool m_byByte = false;
    bool m_byBits = false;
    int m_wholeBytes = 0;
    InkCountBitsFn m_countBits = nullptr;
};

} // namespace

void LimitInkKernel(InkKernel limit)
{
    g_inkKernelLimit.store(limit, std::memory_order_relaxed);
}

bool InkKernelOffered(InkKernel kernel)
{
    return kernel <= OfferedInkKernel();
}

InkRunResult CountInkLevels(CImageLines& lines, InkCensus& census, const std::atomic<bool>* stop,
                            const std::function<void(int)>& progress)
{
    const tag_PRT_IMAGE_INFO& info = lines.Info();
    unsigned mask = 1;
    InkLevelsOf(info.nBitsPerPixel, census.nLevels, mask);
    const int allPlanes = std::max(0, info.nPlanes);
    census.nPlanes = std::min(allPlanes, kInkPlanes);
    const int height = std::max(0, info.nHeight);
    const int width = std::max(0, info.nWidth);
    census.nPixels = int64_t(height) * width;
    std::memset(census.nCount, 0, sizeof census.nCount);

    const size_t bytes = size_t(std::max(0, info.nBytesPerLine));
    // A plane's pixels never reach past its bytes.
    const int countedWidth = int(std::min<int64_t>(width, int64_t(bytes) * 8 / std::max(1, info.nBitsPerPixel)));
    const CInkPlaneCounter counter(std::max(1, info.nBitsPerPixel), mask, countedWidth);
    std::vector<uint8_t> line(bytes * size_t(allPlanes) + 4096);
    std::vector<uint64_t> byteCounts(size_t(kInkPlanes) * CInkPlaneCounter::kTableWords, 0);
    InkRunResult result = InkRunResult::Done;
    int64_t counted = 0;
    for (int y = 0; y < height; ++y) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            result = InkRunResult::Stopped;
            break;
        }
        if (!lines.ReadLine(line.data(), y, -1)) {
            result = InkRunResult::ReadFailed;
            break;
        }
        for (int p = 0; p < census.nPlanes; ++p)
            counter.Count(line.data() + size_t(p) * bytes, &byteCounts[size_t(p) * CInkPlaneCounter::kTableWords],
                          census.nCount[p]);
        ++counted;
        if (progress) progress(int(int64_t(y) * 100 / height));
    }
    for (int p = 0; p < census.nPlanes; ++p)
        counter.Spread(&byteCounts[size_t(p) * CInkPlaneCounter::kTableWords], counted, census.nCount[p]);
    return result;
}

InkEstimate InkEstimateOf(const InkCensus& census, const std::atomic<bool>* stop)
{
    InkEstimate e;
    for (int p = 0; p < std::min(census.nPlanes, kInkPlanes); ++p) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        uint64_t sum = 0;
        for (int k = 1; k < std::min(census.nLevels, kInkLevels); ++k) {
            const uint64_t n = census.nCount[p][k];
            if (census.nPixels > 0) e.fFraction[p][k] = float(n * 100 / uint64_t(census.nPixels)) / 100.0f;
            sum += InkDropWeight(k) * n;
        }
        e.fVolume[p] = float(sum / 1000000);
    }
    return e;
}

std::string InkCachePath(const std::string& printFile)
{
    return printFile + "ivl";
}

bool ReadInkCache(const std::string& path, InkEstimate& out)
{
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path, kInkCacheBytes, bytes, MissingFile::Quiet) != ReadResult::Ok) return false;
    if (bytes.size() != kInkCacheBytes) return false;
    if (LoadLeU32(&bytes[kInkCacheBytes - 4]) != CalcByteSum(bytes.data(), kInkCacheBytes - 4)) return false;
    InkEstimate e;
    const uint8_t* p = bytes.data();
    for (auto& plane : e.fFraction)
        for (float& f : plane) {
            const uint32_t u = LoadLeU32(p);
            std::memcpy(&f, &u, 4);
            p += 4;
        }
    for (float& v : e.fVolume) {
        const uint32_t u = LoadLeU32(p);
        std::memcpy(&v, &u, 4);
        p += 4;
    }
    out = e;
    return true;
}

bool WriteInkCache(const std::string& path, const InkEstimate& estimate)
{
    std::vector<uint8_t> bytes(kInkCacheBytes);
    uint8_t* p = bytes.data();
    auto put = [&p](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        StoreLeU32(p, u);
        p += 4;
    };
    for (const auto& plane : estimate.fFraction)
        for (float f : plane)
            put(f);
    for (float v : estimate.fVolume)
        put(v);
    StoreLeU32(p, CalcByteSum(bytes.data(), kInkCacheBytes - 4));
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}
