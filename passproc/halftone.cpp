#include "passproc/halftone.h"

#include <array>
#include <bit>

namespace {

constexpr int32_t kModulationStrength = 419424;
constexpr int32_t kModulationLimit = 16383;
constexpr int kPrimingRuns = 512;
// The lightest 8-bit sample whose 16-bit level reaches the modulation limit.
constexpr int kFirstUnmodulatedSample = (kModulationLimit + 256) / 257;
static_assert(kFirstUnmodulatedSample * 257 >= kModulationLimit &&
              (kFirstUnmodulatedSample - 1) * 257 < kModulationLimit);

constexpr std::array<int32_t, 16> kBaseThreshold = {0x1010, 0x2020, 0x3030, 0x4040, 0x5050, 0x6060, 0x7070, 0x8080,
                                                    0x8080, 0x9090, 0xA0A0, 0xB0B0, 0xC0C0, 0xD0D0, 0xE0E0, 0xF0F0};

struct SampleTerms
{
    int32_t incoming;  // the grey level in error units
    int32_t threshold; // threshold before jitter
    int32_t modulated; // the same with the ideal squared distance's share added
};

// Wrapping 32-bit arithmetic without signed-overflow undefined behaviour.
inline int32_t Add(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t Sub(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}
inline int32_t Mul(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}
inline int32_t Asr4(int32_t v)
{
    return v >> 4;
} // arithmetic on every compiler we build with (C++20)

inline uint32_t LoadBE(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void StoreBE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// What a pixel adds to the error and its threshold before jitter, per 8-bit sample, so that the per-pixel work
// is one look-up; shared by every halftoner. The sums wrap like the running sums they stand for.
const std::array<SampleTerms, 256>& TermsOfSample()
{
    static const std::array<SampleTerms, 256> table = [] {
        std::array<SampleTerms, 256> t{};
        for (int s = 0; s < 256; ++s) {
            const int32_t v = s * 257;
            const int32_t base = int32_t(uint32_t(kBaseThreshold[v >> 12] - 4096) << 8);
            // 65535 div the level: the squared distance at which a dot of that level is due.
            const int32_t ideal = v != 0 ? int32_t(65535u / uint32_t(v)) : 0;
            t[s] = SampleTerms{v << 8, base, Add(base, Mul(ideal, kModulationStrength))};
        }
        return t;
    }();
    return table;
}

} // namespace

CErrorHalftone::CErrorHalftone(const tag_HalftoneDesc* desc, CPassRandom& random) : m_desc(desc), m_random(random)
{
    const int width = desc->nWidth > 0 ? desc->nWidth : 0;
    const int planes = desc->nPlanes > 0 ? desc->nPlanes : 0;
    m_errorRows.assign(planes, std::vector<int32_t>(width, 0));
    m_states.assign(planes, std::vector<DistanceState>(width, DistanceState{16, 16, 256}));
    TermsOfSample();

    const uint32_t ob = static_cast<uint32_t>(desc->nOutBits);
    const uint32_t start = static_cast<uint32_t>(desc->nStartOffset);
    const uint32_t lead = (start * ob) % 32;
    m_leadingMask = lead ? ~0u << (32 - lead) : 0;
    const uint32_t k = ((start + uint32_t(width)) * ob) % 32;
    m_trailingMask = k ? 0xFFFFFFFFu >> k : 0;
    m_currentLine = desc->nFirstLine;
}

CErrorHalftone::~CErrorHalftone() = default;

bool CErrorHalftone::ConvertBlock(const void* source, unsigned char** planeDestinations, unsigned destinationStride,
                                  int lines)
{
    const int first = m_desc->nFirstLine;
    const int end = first + m_desc->nHeight;
    if (m_currentLine > end) return false;
    if (m_currentLine + lines > end) lines = end - m_currentLine;
    if (lines < 0) lines = 0;
    if (!source || !planeDestinations || m_desc->nWidth <= 0 || m_desc->nOutBits != 1) return true;

    const auto* src = static_cast<const uint8_t*>(source);
    const int planes = static_cast<int>(m_errorRows.size());
    if (m_currentLine == first && lines > 0) {
        for (int p = 0; p < planes; ++p) {
            if (!planeDestinations[p]) continue;
            for (int i = 0; i < kPrimingRuns; ++i) {
                m_leftToRight = !m_leftToRight;
                DiffuseLine(p, src, planeDestinations[p]);
            }
        }
    }
    for (int p = 0; p < planes; ++p) {
        uint8_t* dst = planeDestinations[p];
        if (!dst) continue;
        const uint8_t* line = src;
        for (int y = 0; y < lines; ++y) {
            m_leftToRight = !m_leftToRight;
            DiffuseLine(p, line, dst);
            line += m_desc->nSrcStride;
            dst += destinationStride;
        }
    }
    m_currentLine += lines;
    return true;
}

void CErrorHalftone::DiffuseLine(int plane, const uint8_t* src, uint8_t* dst)
{
    // One byte a pixel (a single plane) is the common case and is given its own loop: with one index for the
    // samples, the error row and the distance states, the generator state stays in a register.
    const bool oneBytePixels = m_desc->nPixelBits == 8;
    if (m_leftToRight)
        oneBytePixels ? DiffuseLineIn<true, true>(plane, src, dst) : DiffuseLineIn<true, false>(plane, src, dst);
    else
        oneBytePixels ? DiffuseLineIn<false, true>(plane, src, dst) : DiffuseLineIn<false, false>(plane, src, dst);
}

// One line in one direction. Written for speed (the callers halftone masks of hundreds of megapixels at job
// start): the direction is a template argument, the dot decision and its state updates are branch-free.
template <bool kLeftToRight, bool kOneBytePixels>
void CErrorHalftone::DiffuseLineIn(int plane, const uint8_t* src, uint8_t* dst)
{
    const int width = m_desc->nWidth;
    const int pixelBytes = kOneBytePixels ? 1 : m_desc->nPixelBits / 8;
    const uint8_t* samples = src + plane * (m_desc->nSampleBits / 8);
    int32_t* errorRow = m_errorRows[plane].data();
    DistanceState* states = m_states[plane].data();
    const SampleTerms* terms = TermsOfSample().data();
    const int start = m_desc->nStartOffset;
    constexpr int step = kLeftToRight ? 1 : -1;

    // A local copy of the generator stays in registers; it goes back when the line is done.
    CPassRandom random = m_random;
    int32_t e = 0, ePrev = 0, r = 0, a = 1, b = 1, pending = 0;
    int wordIndex = kLeftToRight ? start / 32 : (start + width - 1) / 32;
    // The destination bits outside the line in the first word written, merged when that word is stored.
    uint32_t kept = LoadBE(dst + 4 * wordIndex) & (kLeftToRight ? m_leadingMask : m_trailingMask);
    // Dots are shifted into a 64-bit word behind a marker bit: the word is full when the marker has moved 32
    // places, so one register serves as both the dots and the count.
    const uint32_t lead = uint32_t(start) % 32;
    const uint32_t firstCount = kLeftToRight ? 32 - lead : (uint32_t(start) + uint32_t(width) - 1) % 32 + 1;
    uint64_t out = kLeftToRight ? 1ull << (32 - firstCount) : 1ull << (31 + firstCount);
    int x = kLeftToRight ? 0 : width - 1;

    for (int n = 0; n < width; ++n, x += step) {
        const uint8_t sample = samples[x * pixelBytes];
        const SampleTerms& term = terms[sample];
        int32_t threshold = 0x7FFFFFFF;
        if (sample != 0) {
            // The jitter, shifted like the threshold (the shift spreads over the sum as the arithmetic wraps).
            const int32_t jitter = int32_t(uint32_t(random.Next() & 8191) << 8);
            if (sample >= kFirstUnmodulatedSample) {
                threshold = Add(term.threshold, jitter);
                r = 0;
                a = 1;
                b = 1;
            } else {
                const DistanceState above = states[x];
                const int32_t side = kLeftToRight ? Add(r, a) : Add(Sub(r, a), 2);
                const int32_t fromAbove = Add(above.b, above.r);
                // All-ones when the side candidate wins; masks rather than branches, as the outcome is
                // irregular.
                const int32_t fromSide = -int32_t(side < fromAbove);
                // Both candidates are multiplied while the comparison runs, which takes the multiply off the
                // path from one dot to the next.
                const int32_t sideK = Mul(side, kModulationStrength);
                const int32_t fromAboveK = Mul(fromAbove, kModulationStrength);
                const int32_t rK = (sideK & fromSide) | (fromAboveK & ~fromSide);
                r = (side & fromSide) | (fromAbove & ~fromSide);
                a = ((kLeftToRight ? a + 2 : a - 2) & fromSide) | (int32_t(above.a) & ~fromSide);
                b = (b & fromSide) | ((above.b + 2) & ~fromSide);
                threshold = Sub(Add(term.modulated, jitter), rK);
            }
        }
        e = Add(Add(Asr4(Mul(e, 7)), term.incoming), errorRow[x]);
        // All-ones for a dot.
        const int32_t dot = -int32_t(e > threshold);
        out = kLeftToRight ? (out << 1) | uint64_t(dot & 1) : (out >> 1) | (uint64_t(dot & 1) << 63);
        e = Sub(e, 0xFFFF00 & dot);
        a = (a & ~dot) | (1 & dot);
        b = (b & ~dot) | (1 & dot);
        r &= ~dot;
        // The state fields are 16 bits wide and wrap like the stored values do.
        a = int16_t(a);
        b = int16_t(b);
        states[x] = DistanceState{int16_t(a), int16_t(b), r};
        // The error row entry of the pixel just done stays in a register until this pixel's share is added.
        if (n == 0) {
            pending = Asr4(Add(ePrev, Mul(e, 8)));
        } else {
            errorRow[x - step] = Add(pending, Asr4(Mul(e, 3)));
            pending = Asr4(Add(ePrev, Mul(e, 5)));
        }
        ePrev = e;

        if (kLeftToRight ? (out >> 32) != 0 : uint32_t(out) != 0) {
            StoreBE(dst + 4 * wordIndex, (kLeftToRight ? uint32_t(out) : uint32_t(out >> 32)) | kept);
            kept = 0;
            wordIndex += step;
            out = kLeftToRight ? 1u : 1ull << 63;
        }
    }
    m_random = random;
    if (width > 0) errorRow[x - step] = pending;
    // A partial word is merged with the bits of the destination outside the line.
    const uint32_t keep = kLeftToRight ? m_trailingMask : m_leadingMask;
    if (keep != 0) {
        // Move the dots of the partial word to their places and drop the marker.
        uint32_t last = 0;
        if (kLeftToRight) {
            const int marker = 63 - std::countl_zero(out);
            last = uint32_t(out << (32 - marker));
        } else {
            last = uint32_t((out & (out - 1)) >> (32 + lead));
        }
        const uint32_t old = LoadBE(dst + 4 * wordIndex);
        StoreBE(dst + 4 * wordIndex, (old & keep) | last | kept);
    }
}
