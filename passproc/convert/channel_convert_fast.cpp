// The fast form of the channel-order conversion. Instead of testing one source bit at a time it works on words,
// over strips of output columns so that the working set stays in the caches, in two steps:
//
//  - Plane rows: every source row gives b rows of one bit per output column (pixel bit j of each column, in
//     output order), 64 columns at a time with word loads, shifts and bit extraction. The phase, the X divider
//     and the mirror are a start bit, a stride and a bit reversal; a stretched line is gathered pixel by pixel.
//     In the AVX2 and AVX-512 builds every unstretched line is taken 512 source bits at a time with vector
//     operations instead (any pixel size, divider, bit offset and direction).
//  - Transposition: a column's bit v is plane row v (row r, pixel bit j at v = r x b + j). The general heads
//     transpose bytes of 16 or 32 plane rows into vectors and take one column's bits per movemask, or, in the
//     AVX-512 build, transpose 8 x 8 bit blocks with one affine bit transform each (general_kernel.inc, strips
//     of 1,024 or 2,048 columns). Forward 2-bit lines that start on a whole byte skip plane rows: their source
//     bytes, whose pixels are already a column's bit pairs, are transposed straight into the columns (the AVX2
//     build's way, which the AVX-512 build takes too, as it is the faster of the two). The staggered head shifts
//     each table entry's plane rows by its column offset and uses 64 x 64 bit-matrix transposes (strips of 256
//     columns), ORing what it finds.
//
// The angled head's nozzles land on scattered bit positions, so its fast form walks the set source pixels instead,
// strip by strip of output columns.
//
// Hot loops exist in AVX-512, AVX2 and baseline builds; the CPU feature gate picks one at each conversion.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "passproc/convert/channel_convert.h"
#include "passproc/convert/internal/convert_internal.h"
#include "platform/kernel/cpu_level.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#define CONVERT_INLINE inline __attribute__((always_inline))

static_assert(std::endian::native == std::endian::little, "the column stores assume a little-endian host");

namespace convert {

namespace {

using detail::Sequence;

constexpr long kStripColumns = 256;
constexpr long kStripWords = kStripColumns / 64;

CONVERT_INLINE uint64_t LoadBe64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// 64 bits of a source row from row bit pos on, pos at the most significant bit; bits outside the row are 0.
CONVERT_INLINE uint64_t LoadBits(const uint8_t* row, long pos, long stride)
{
    long byte = pos >> 3;
    int shift = static_cast<int>(pos & 7);
    uint64_t hi;
    unsigned lo;
    if (byte >= 0 && byte + 9 <= stride) {
        hi = LoadBe64(row + byte);
        lo = row[byte + 8];
    } else {
        hi = 0;
        for (int m = 0; m < 8; ++m)
            if (byte + m >= 0 && byte + m < stride) hi |= static_cast<uint64_t>(row[byte + m]) << (56 - 8 * m);
        lo = (byte + 8 >= 0 && byte + 8 < stride) ? row[byte + 8] : 0;
    }
    return shift ? (hi << shift) | (lo >> (8 - shift)) : hi;
}

CONVERT_INLINE uint64_t ReverseBits(uint64_t x)
{
    x = __builtin_bswap64(x);
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
    return x;
}

// Takes bits 63, 63 - S, 63 - 2S, ... of w and packs them, in order, into the low 64 / S bits (the first taken at
// the highest of them).
CONVERT_INLINE uint64_t TakeEvery(long step, uint64_t w)
{
    switch (step) {
    case 1:
        return w;
    case 2:
        w = (w & 0xAAAAAAAAAAAAAAAAull) >> 1;
        w = (w | w >> 1) & 0x3333333333333333ull;
        w = (w | w >> 2) & 0x0F0F0F0F0F0F0F0Full;
        w = (w | w >> 4) & 0x00FF00FF00FF00FFull;
        w = (w | w >> 8) & 0x0000FFFF0000FFFFull;
        return (w | w >> 16) & 0x00000000FFFFFFFFull;
    case 4:
        w = (w & 0x8888888888888888ull) >> 3;
        w = (w | w >> 3) & 0x0303030303030303ull;
        w = (w | w >> 6) & 0x000F000F000F000Full;
        w = (w | w >> 12) & 0x000000FF000000FFull;
        return (w | w >> 24) & 0x000000000000FFFFull;
    default: // 8
        w = (w & 0x8080808080808080ull) >> 7;
        w = (w | w >> 7) & 0x0003000300030003ull;
        w = (w | w >> 14) & 0x0000000F0000000Full;
        return (w | w >> 28) & 0x00000000000000FFull;
    }
}

// What stays the same for every plane word of one conversion.
struct Planes
{
    Sequence seq;
    long b;
    long step;                       // source bits from one output column to the next: D x b
    long perChunk;                   // output columns one 64-bit source load gives: 64 / step
    long firstBit;                   // forward: row bit of pixel bit 0 of output column 0; mirrored: of the top column
    const int32_t* pixels = nullptr; // stretched lines: the source pixel of each output column, -1 for blank

    explicit Planes(const ConvertPass& pass) : seq(pass), b(pass.bitsPerPixel)
    {
        step = seq.divider * b;
        perChunk = 64 / step;
        firstBit = (seq.forward ? seq.phase : seq.mirrorTop) * b;
    }

    // Starts the output columns n further on (see Sequence::Skip); before any pixel table is made.
    void Skip(long n)
    {
        seq.Skip(n);
        firstBit = (seq.forward ? seq.phase : seq.mirrorTop) * b;
    }

    // Pixel bit j of output columns i0 .. i0 + 63, column i0 at the most significant bit. Columns past the
    // sequence may carry bits; MaskColumns clears them where that matters.
    CONVERT_INLINE uint64_t Word(const uint8_t* row, long j, long i0) const
    {
        if (pixels) return GatherWord(row, j, i0);
        uint64_t out = 0;
        for (long u = 0; u < step; ++u) {
            long i = i0 + u * perChunk;
            uint64_t w;
            if (seq.forward) {
                w = LoadBits(row, firstBit + j + i * step, seq.stride);
            } else {
                long top = firstBit + j - i * step;
                w = ReverseBits(LoadBits(row, top - 63, seq.stride));
            }
            if (step == 1) return w;
            out |= TakeEvery(step, w) << (64 - (u + 1) * perChunk);
        }
        return out;
    }

    uint64_t GatherWord(const uint8_t* row, long j, long i0) const
    {
        uint64_t out = 0;
        long end = std::min(i0 + 64, seq.count);
        for (long i = std::max(i0, 0L); i < end; ++i) {
            long x = pixels[i];
            if (x >= 0 && detail::RowBit(row, x * b + j)) out |= 1ull << (63 - (i - i0));
        }
        return out;
    }

    // GatherWord for every pixel bit j at once (out[j]): each pixel is looked up and read once, not once a bit. A
    // pixel of 1, 2 or 4 bits never straddles a byte.
    void GatherWords(const uint8_t* row, long i0, uint64_t* out) const
    {
        for (long j = 0; j < b; ++j)
            out[j] = 0;
        const unsigned mask = (1u << b) - 1;
        long end = std::min(i0 + 64, seq.count);
        for (long i = std::max(i0, 0L); i < end; ++i) {
            long x = pixels[i];
            if (x < 0) continue;
            long bit = x * b;
            unsigned v = (row[bit >> 3] >> (8 - b - (bit & 7))) & mask;
            if (!v) continue;
            int at = static_cast<int>(63 - (i - i0));
            for (long j = 0; j < b; ++j)
                out[j] |= static_cast<uint64_t>((v >> (b - 1 - j)) & 1) << at;
        }
    }

    // Clears the bits of columns outside lead .. count - 1: the blank slots past the image at the start of a
    // mirrored pass read the row's padding bits, which need not be 0.
    CONVERT_INLINE uint64_t MaskColumns(uint64_t w, long i0) const
    {
        const long before = seq.lead - i0;
        if (before > 0) w = before >= 64 ? 0 : w & (~0ull >> before);
        long past = i0 + 64 - seq.count;
        if (past > 0) w = past >= 64 ? 0 : w & (~0ull << past);
        return w;
    }
};

// Transposes a 64 x 64 bit matrix held as 64 words, column c of a word at bit 63 - c: afterwards word c holds
// what was column c, with the first word's bit at position 63.
template <int J> CONVERT_INLINE void TransposeStep(uint64_t* a, uint64_t mask)
{
    for (int base = 0; base < 64; base += 2 * J)
        for (int k = base; k < base + J; ++k) {
            uint64_t t = (a[k] ^ (a[k + J] >> J)) & mask;
            a[k] ^= t;
            a[k + J] ^= t << J;
        }
}

CONVERT_INLINE void Transpose64(uint64_t* a)
{
    TransposeStep<32>(a, 0x00000000FFFFFFFFull);
    TransposeStep<16>(a, 0x0000FFFF0000FFFFull);
    TransposeStep<8>(a, 0x00FF00FF00FF00FFull);
    TransposeStep<4>(a, 0x0F0F0F0F0F0F0F0Full);
    TransposeStep<2>(a, 0x3333333333333333ull);
    TransposeStep<1>(a, 0x5555555555555555ull);
}

// Loads plane rows v0 .. v0 + count - 1 of strip word w, last row first so that after the transpose word c holds
// column c with plane row v0 + q at bit q; returns false when all are 0 (the transpose would give 0).
CONVERT_INLINE bool LoadBlock(uint64_t* a, const uint64_t* planes, long v0, long count, long w)
{
    uint64_t any = 0;
    for (long q = 0; q < 64; ++q) {
        uint64_t v = q < count ? planes[(v0 + q) * kStripWords + w] : 0;
        a[63 - q] = v;
        any |= v;
    }
    return any != 0;
}

std::vector<int32_t>& PixelTable(const Sequence& seq)
{
    thread_local std::vector<int32_t> table;
    table.resize(static_cast<size_t>(seq.count));
    for (long i = 0; i < seq.count; ++i)
        table[i] = static_cast<int32_t>(seq.SourcePixel(seq.Column(i)));
    return table;
}

std::vector<uint64_t>& PlaneBuffer(size_t rows)
{
    thread_local std::vector<uint64_t> buffer;
    if (buffer.size() < rows * kStripWords) buffer.resize(rows * kStripWords);
    return buffer;
}

// The general heads' kernel in two builds (see general_kernel.inc).
namespace baseline {
#include "passproc/convert/general_kernel.inc"
} // namespace baseline

#if defined(__GNUC__) && defined(__x86_64__)
#define CONVERT_HAVE_AVX2 1
// The AVX2 build of the kernel: every function of it compiled for that target (clang and g++ say so apart).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi2,popcnt")
#endif
#define CONVERT_KERNEL_AVX2
namespace avx2 {
#include "passproc/convert/general_kernel.inc"
} // namespace avx2
#undef CONVERT_KERNEL_AVX2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
// The AVX-512 build (with vector popcounts, byte permutations and affine bit transforms): plane rows kept
// word-major and transposed in 8 x 8 bit blocks, and 2-bit lines split with fewer operations.
#if defined(__clang__)
#pragma clang attribute push(                                                                                          \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vpopcntdq,gfni,avx2,bmi2,popcnt"))),             \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vpopcntdq,gfni,avx2,bmi2,popcnt")
#endif
#define CONVERT_KERNEL_AVX2
#define CONVERT_KERNEL_AVX512
#if !defined(__clang__)
// g++ 12's headers start several AVX-512 intrinsics from a deliberately undefined vector and then warn that it
// may be used uninitialised; it never is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace avx512 {
#include "passproc/convert/general_kernel.inc"
} // namespace avx512
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef CONVERT_KERNEL_AVX512
#undef CONVERT_KERNEL_AVX2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

using GeneralKernelFn = void (*)(const ConvertPass&, const ConvertSlot&, const Planes&, long, uint64_t*);

#ifdef CONVERT_HAVE_AVX2
// The AVX-512 build: forward 2-bit lines that start on a whole byte the AVX2 build's way, without plane rows.
void BestGeneralKernel(const ConvertPass& pass, const ConvertSlot& slot, const Planes& planes, long columns,
                       uint64_t* counts)
{
    if (avx2::TakesTwoBitDirect(planes))
        avx2::GeneralKernel(pass, slot, planes, columns, counts);
    else
        avx512::GeneralKernel(pass, slot, planes, columns, counts);
}
#endif

GeneralKernelFn PickGeneralKernel()
{
#ifdef CONVERT_HAVE_AVX2
    const CpuLevel allowed = AllowedCpuLevel();
    if (allowed >= CpuLevel::Avx512Bits) return BestGeneralKernel;
    if (allowed >= CpuLevel::Avx2) return avx2::GeneralKernel;
#endif
    return baseline::GeneralKernel;
}

struct StaggeredRow
{
    long planeRow; // bit position in the output column
    const uint8_t* row;
    long pixelBit; // bit of the pixel this plane row holds
    long offset;   // output column of the row's first sequence column
};

CONVERT_INLINE void StaggeredLoop(const ConvertPass& pass, const ConvertSlot& slot)
{
    const long b = pass.bitsPerPixel;
    Planes planes(pass);
    // The word path knows dividers of 1 and 2; anything else goes pixel by pixel.
    if (planes.seq.scaled || planes.seq.divider > 2) planes.pixels = PixelTable(planes.seq).data();
    const long count = planes.seq.count;

    // Plane rows of every printed entry: for b = 2 the pixel's least significant bit goes to the lower position.
    thread_local std::vector<StaggeredRow> sources;
    sources.clear();
    long planeRows = 0;
    long widest = 0;
    for (size_t e = 0; e < pass.placementCount; ++e) {
        const PlacementEntry& entry = pass.placement[e];
        if (entry.nozzle < 1) continue;
        const uint8_t* row = slot.source + static_cast<long>(e) * pass.sourceStride;
        long q = b * (entry.nozzle - 1L);
        long o = detail::StaggeredOffset(pass, entry.offset);
        for (long k = 0; k < b; ++k)
            sources.push_back({q + k, row, b - 1 - k, o});
        planeRows = std::max(planeRows, q + b);
        widest = std::max(widest, o);
    }
    if (sources.empty() || count == 0) return;
    planeRows = (planeRows + 63) / 64 * 64;
    std::vector<uint64_t>& buffer = PlaneBuffer(static_cast<size_t>(planeRows));
    uint64_t* plane = buffer.data();
    alignas(64) uint64_t block[64];
    const long columns = count + widest;
    const long lineStride = slot.destLineStride;

    for (long c0 = 0; c0 < columns; c0 += kStripColumns) {
        const long stripColumns = std::min(kStripColumns, columns - c0);
        const long words = (stripColumns + 63) / 64;
        std::memset(plane, 0, static_cast<size_t>(planeRows * kStripWords) * sizeof(uint64_t));
        for (const StaggeredRow& s : sources)
            for (long w = 0; w < words; ++w) {
                long i0 = c0 + 64 * w - s.offset;
                if (i0 + 64 <= 0 || i0 >= count) continue;
                plane[s.planeRow * kStripWords + w] |= planes.MaskColumns(planes.Word(s.row, s.pixelBit, i0), i0);
            }
        for (long v0 = 0; v0 < planeRows; v0 += 64) {
            for (long w = 0; w < words; ++w) {
                if (!LoadBlock(block, plane, v0, 64, w)) continue;
                Transpose64(block);
                const long first = c0 + 64 * w;
                const long n = std::min(64L, columns - first);
                for (long c = 0; c < n; ++c) {
                    uint64_t bits = block[c];
                    uint8_t* out = slot.dest + (first + c) * lineStride + v0 / 8;
                    // Only bytes that hold table nozzles are touched, as the plain form does.
                    for (long m = 0; bits; ++m, bits >>= 8)
                        if (bits & 0xFF) out[m] |= static_cast<uint8_t>(bits);
                }
            }
        }
    }
}

CONVERT_INLINE void AngledLoop(const ConvertPass& pass, const ConvertSlot& slot, int mapRow)
{
    const long rows = pass.rows;
    const long b = pass.bitsPerPixel;
    const bool fromEnd = slot.channelInGroup >= 16;
    uint8_t* dest = slot.dest + (fromEnd ? 16L * pass.channelBlockSize : 0);
    const auto& map = AngleNozzleMap();
    Sequence seq(pass);
    const long lineStride = slot.destLineStride;
    // Only set pixels matter: for each one, the output column whose slanted nozzle reads it. Strips of output
    // columns keep the writes within a few hundred KB of the pass buffer.
    const long limit = std::min(pass.sourceStride * 8, static_cast<long>(pass.width) * b);
    constexpr long kAngleStrip = 512;
    for (long i0 = 0; i0 < seq.count; i0 += kAngleStrip) {
        const long i1 = std::min(seq.count, i0 + kAngleStrip);
        for (long k = 0; k < rows; ++k) {
            const long shift = static_cast<int>(static_cast<float>(k) * pass.angleShift / static_cast<float>(rows));
            // Source pixels the strip's columns read through nozzle k.
            const long lowColumn = seq.forward ? seq.Column(i0) : seq.Column(i1 - 1);
            const long highColumn = seq.forward ? seq.Column(i1 - 1) : seq.Column(i0);
            const long pStart = std::max(0L, (lowColumn + shift) * b);
            const long pEnd = std::min(limit, (highColumn + shift + 1) * b);
            if (pStart >= pEnd) continue;
            const long e = fromEnd ? map[mapRow][rows - 1 - k] : map[mapRow][k];
            const long byte = (e * b) / 8;
            const int bitBase = static_cast<int>((e * b) % 8);
            const uint8_t* row = slot.source + (slot.reverseRows ? rows - 1 - k : k) * pass.sourceStride;
            for (long p0 = pStart; p0 < pEnd; p0 += 64) {
                uint64_t w = LoadBits(row, p0, pass.sourceStride);
                if (p0 + 64 > pEnd) w &= ~0ull << (p0 + 64 - pEnd);
                while (w) {
                    const int lead = std::countl_zero(w);
                    w &= ~(1ull << (63 - lead));
                    const long p = p0 + lead;
                    const long x = p / b;
                    const long j = p % b;
                    const long d = seq.forward ? x - shift - seq.phase : seq.mirrorTop - (x - shift);
                    if (d < 0 || d % seq.divider != 0) continue;
                    const long i = d / seq.divider;
                    if (i < i0 || i >= i1) continue;
                    dest[i * lineStride + byte] |= static_cast<uint8_t>(1u << (bitBase + j));
                }
            }
        }
    }
}

} // namespace

void detail::FastGeneral(const ConvertPass& pass, const ConvertSlot& slot, uint64_t counts[4])
{
    if (!detail::GeneralArgumentsValid(pass, slot)) {
        detail::GeneralChecksPass(pass, slot); // clears the destination as the plain form does
        return;
    }
    Planes planes(pass);
    const long columns = detail::GeneralColumns(pass, planes.seq);
    const long columnBytes = pass.rows * pass.bitsPerPixel / 8;
    // The blank slots past the image that start a mirrored pass of an odd width are cleared, not converted: the
    // kernel starts on the first column of the image.
    const long lead = std::min(planes.seq.lead, columns);
    planes.Skip(lead);
    // The word path knows dividers of 1 and 2; anything else goes pixel by pixel.
    if (planes.seq.scaled || planes.seq.divider > 2) planes.pixels = PixelTable(planes.seq).data();
    ConvertSlot after = slot;
    after.dest = slot.dest + lead * columnBytes;
    if (lead > 0) std::memset(slot.dest, 0, static_cast<size_t>(lead * columnBytes));
    PickGeneralKernel()(pass, after, planes, columns - lead, counts);
    // Every byte of the converted columns was written; only the rest of the destination needs clearing.
    const size_t written = static_cast<size_t>(columns * columnBytes);
    const size_t size = static_cast<size_t>(pass.rows * pass.sourceStride);
    if (written < size) std::memset(slot.dest + written, 0, size - written);
    detail::ApplyGeneralRange(pass, slot.dest);
}

void FastConvertStaggered(const ConvertPass& pass, const ConvertSlot& slot)
{
    const long b = pass.bitsPerPixel;
    if (b > 2 || b < 1 || !slot.source || !slot.dest || !pass.placement || pass.sourceStride < 1) return;
    detail::BaselineAndAvx2<StaggeredLoop>::Run(pass, slot);
}

// Plain read-modify-write ORs into bytes shared by the 16 channels of a half-group: safe only while one thread
// converts the whole half-group (slots of this head go out in blocks of 16).
void FastConvertAngled(const ConvertPass& pass, const ConvertSlot& slot)
{
    const long rows = pass.rows;
    const int t = detail::AngleMapRow(slot.channelInGroup);
    if (!slot.source || !slot.dest || pass.sourceStride < 1 || rows < 8 || rows % 8 != 0 || rows > 64 || t < 0) return;
    detail::BaselineAndAvx2<AngledLoop>::Run(pass, slot, t);
    if (pass.range) pass.range->Merge(0, pass.ColumnsPerLine());
}

} // namespace convert
