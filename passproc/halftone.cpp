#include "passproc/internal/halftone.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "passproc/internal/random_lanes.h"

namespace {

constexpr int32_t kModulationStrength = 419424;
constexpr int32_t kModulationLimit = 16383;
constexpr int kPrimingRuns = 512;
// Zero bytes on either side of the line buffer.
constexpr size_t kLinePad = 32;
// What a dot takes off the running error.
constexpr int32_t kDotError = 0xFFFF00;
// The error rows hold each pixel's error before its dot from the diffusion to the spread, which first takes the dots
// off. Where every error of a row then lies within kSmallError, the next line's errors keep within
// (kSmallError + the darkest level) * 16 / 9 (seven sixteenths of each pixel's error go on to the next), and seven
// times that less seven dots stays inside 32 bits; diffusion keeps its errors within a dot or two.
constexpr int32_t kSmallError = 1 << 27;
static_assert((int64_t(kSmallError) + 255 * 257 * 256 + 1) * 16 / 9 * 7 + 7 < -(int64_t(INT32_MIN) + 7 * kDotError));
constexpr bool IsSmallError(int32_t e)
{
    return e >= -kSmallError && e <= kSmallError;
}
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

// The top bit of each byte of w that is not 0.
constexpr uint64_t NonZeroBytes(uint64_t w)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return (((w & kLow7) + kLow7) | w) & ~kLow7;
}

// Wrapping 32-bit arithmetic without signed-overflow undefined behaviour.
constexpr int32_t Add(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}
constexpr int32_t Sub(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}
constexpr int32_t Mul(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}
constexpr int32_t Asr4(int32_t v)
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

// The dot decision depends on the image as irregularly as the image itself; compilers turn such selects into
// branches, which then mispredict on a good share of the pixels. On x86 it is written as conditional moves.

// The dot decision e > threshold, with what a dot changes: e drops by a dot's error. Returns 1 for a dot, else 0.
inline uint8_t Decide(int32_t threshold, int32_t& e)
{
    const int32_t eDot = Sub(e, kDotError);
#if defined(__x86_64__)
    uint8_t dot;
    asm("cmp %[threshold], %[e]\n\t"
        "setg %[dot]\n\t"
        "cmovg %[eDot], %[e]"
        : [dot] "=&r"(dot), [e] "+r"(e)
        : [threshold] "r"(threshold), [eDot] "r"(eDot)
        : "cc");
    return dot;
#else
    const bool dot = e > threshold;
    e = dot ? eDot : e;
    return dot;
#endif
}

// What a pixel adds to the error and its threshold before jitter, per 8-bit sample, so that the per-pixel work
// is one look-up. The sums wrap like the running sums they stand for.
constexpr std::array<SampleTerms, 256> kTermsOfSample = [] {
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

#if defined(__x86_64__)
constexpr bool kLightRunInAssembly = true;
// No error is greater.
constexpr int32_t kNeverThreshold = INT32_MAX;
// What a dot of one pixel takes off the next pixel's error: seven sixteenths of a dot's error, a whole number.
constexpr int32_t kDotShare = -(Mul(kDotError, 7) >> 4);
// The loops below leave the low byte of a dot's share in the line buffer for the dot.
static_assert((kDotShare & 0xFF) != 0);
static_assert(Mul(kDotShare, 16) == -Mul(kDotError, 7) && kDotShare == -7339920);
// Seven times an error less seven dots' error wraps around below this.
static_assert(INT32_MIN + Mul(kDotError, 7) == -2030044928);
// The assembly below writes these constants out.
static_assert(kModulationStrength == 419424 && kDotError == 0xFFFF00 && Mul(kDotError, 7) == 0x6FFF900 &&
              kFirstUnmodulatedSample == 64);

// Constants the loops below move in on a dot.
constexpr int32_t kZeroConstant = 0;
constexpr int32_t kOneConstant = 1;
// The darkest light grey whose dot the loop below takes as a branch (about where the two forms cost the same).
constexpr int kLastBranchySample = 20;

// The light greys' level and modulated threshold, eight bytes a sample, for the assembly loop below.
struct LightTerms
{
    int32_t incoming;
    int32_t modulated;
};
constexpr std::array<LightTerms, kFirstUnmodulatedSample> kLightTerms = [] {
    std::array<LightTerms, kFirstUnmodulatedSample> t{};
    for (size_t s = 0; s < t.size(); ++s)
        t[s] = LightTerms{kTermsOfSample[s].incoming, kTermsOfSample[s].modulated};
    return t;
}();

// The run of light greys (samples 1 to 63) from x on, with the distance step: the C++ loop in DiffuseLineIn
// written out for x86-64, where the compilers run out of registers on it and keep the line's pointers on the
// stack. It stops at the first sample that is not light (the line buffer's zero pad ends it at the line's end).
// The distance states are {int16 a, int16 b, int32 r} records of 8 bytes. b is only ever stored, so it is left
// unwrapped in the register; its 16-bit store wraps it.
//
// The lightest greys get a dot at a few pixels in a hundred, so there the dot is a branch, which the predictor gets
// right nearly always: the pixels then wait on each other only through the error (seven sixteenths of it, two steps
// and a shift) and the side candidate of the distance (an add, a compare and a move), while the threshold with its
// multiplication and the dot test run beside them. Above kLastBranchySample dots come at one pixel in twelve or more,
// and each would be a mispredicted branch that costs more than the longer chain of taking the dot and its state by
// conditional moves (through the multiplication and the dot test to the next pixel's distance), so these samples
// have a loop of their own that does so. The loop changes between the two as the samples do.
template <bool kLeftToRight>
void LightRunAssembly(uint8_t* line, int32_t* errors, void* states, const int32_t*& jitter, int& xInOut, int32_t& e7,
                      int32_t& r, int32_t& a, int32_t& b)
{
    intptr_t x = xInOut;
    uintptr_t t0, t1, t2, t3;
    // clang-format off
#define HALFTONE_LIGHT_HEAD(side)                                                                                      \
        /* t1 = e = (e7 asr 4) + error row + the sample's level */                                                     \
        "mov (%[errors],%[x],4), %k[t1]\n\t"                                                                           \
        "add (%[terms],%[t0],8), %k[t1]\n\t"                                                                           \
        "sar $4, %k[e7]\n\t"                                                                                           \
        "add %k[e7], %k[t1]\n\t"                                                                                       \
        "mov %k[t1], (%[errors],%[x],4)\n\t"                                                                           \
        /* t0 = the modulated threshold + jitter */                                                                    \
        "mov 4(%[terms],%[t0],8), %k[t0]\n\t"                                                                          \
        "add (%[jitter]), %k[t0]\n\t"                                                                                  \
        "add $4, %[jitter]\n\t"                                                                                        \
        /* the state above: t2 = a', t3 = b', e7 = b' + r' */                                                          \
        "movswl (%[states],%[x],8), %k[t2]\n\t"                                                                        \
        "movswl 2(%[states],%[x],8), %k[t3]\n\t"                                                                       \
        "mov 4(%[states],%[x],8), %k[e7]\n\t"                                                                          \
        "add %k[t3], %k[e7]\n\t"                                                                                       \
        /* r = the side candidate, a = a on the side (wrapped to 16 bits), t3 = b' + 2 */                              \
        side                                                                                                           \
        "movswl %w[a], %k[a]\n\t"                                                                                      \
        "add $2, %k[t3]\n\t"                                                                                           \
        /* the nearer candidate, the state without a dot: (r, a, b) from the side when it is nearer, else above */     \
        "cmp %k[e7], %k[r]\n\t"                                                                                        \
        "cmovge %k[e7], %k[r]\n\t"                                                                                     \
        "cmovge %k[t2], %k[a]\n\t"                                                                                     \
        "cmovge %k[t3], %k[b]\n\t"                                                                                     \
        "imul $419424, %k[r], %k[e7]\n\t"                                                                              \
        "sub %k[e7], %k[t0]\n\t"
#define HALFTONE_LIGHT_STORE(step)                                                                                     \
        "mov %w[a], (%[states],%[x],8)\n\t"                                                                            \
        "mov %w[b], 2(%[states],%[x],8)\n\t"                                                                           \
        "mov %k[r], 4(%[states],%[x],8)\n\t"                                                                           \
        /* e7 = 7 e, in two single-cycle steps */                                                                      \
        "mov %k[t1], %k[e7]\n\t"                                                                                       \
        "shl $3, %k[e7]\n\t"                                                                                           \
        "sub %k[t1], %k[e7]\n\t"                                                                                       \
        step                                                                                                           \
        "movzbl (%[line],%[x]), %k[t0]\n\t"
#define HALFTONE_LIGHT_RUN(side, step)                                                                                 \
    asm volatile(                                                                                                      \
        "movzbl (%[line],%[x]), %k[t0]\n\t"                                                                            \
        "lea -1(%[t0]), %k[t1]\n\t"                                                                                    \
        "cmp $62, %k[t1]\n\t"                                                                                          \
        "ja 2f\n\t"                                                                                                    \
        "cmp $%c[lastBranchy] - 1, %k[t1]\n\t"                                                                         \
        "ja 5f\n"                                                                                                      \
        /* The lighter greys: the dot is a branch, out of line */                                                      \
        "1:\n\t"                                                                                                       \
        HALFTONE_LIGHT_HEAD(side)                                                                                      \
        "cmp %k[t0], %k[t1]\n\t"                                                                                       \
        "setg %b[t0]\n\t"                                                                                              \
        "mov %b[t0], (%[line],%[x])\n\t"                                                                               \
        "jg 3f\n"                                                                                                      \
        "4:\n\t"                                                                                                       \
        HALFTONE_LIGHT_STORE(step)                                                                                     \
        /* on while the next sample is one of these, else on in the other loop while it is light */                    \
        "lea -1(%[t0]), %k[t1]\n\t"                                                                                    \
        "cmp $%c[lastBranchy] - 1, %k[t1]\n\t"                                                                         \
        "jbe 1b\n\t"                                                                                                   \
        "cmp $62, %k[t1]\n\t"                                                                                          \
        "ja 2f\n"                                                                                                      \
        /* The darker of the light greys: the dot and its state by conditional moves */                                \
        "5:\n\t"                                                                                                       \
        HALFTONE_LIGHT_HEAD(side)                                                                                      \
        "lea -0xFFFF00(%[t1]), %k[t2]\n\t"                                                                             \
        "cmp %k[t0], %k[t1]\n\t"                                                                                       \
        "setg %b[t0]\n\t"                                                                                              \
        "mov %b[t0], (%[line],%[x])\n\t"                                                                               \
        "cmovg %k[t2], %k[t1]\n\t"                                                                                     \
        "cmovg %[zero], %k[r]\n\t"                                                                                     \
        "cmovg %[one], %k[a]\n\t"                                                                                      \
        "cmovg %[one], %k[b]\n\t"                                                                                      \
        HALFTONE_LIGHT_STORE(step)                                                                                     \
        "lea -1(%[t0]), %k[t1]\n\t"                                                                                    \
        "lea -1 - %c[lastBranchy](%[t0]), %k[t2]\n\t"                                                                  \
        "cmp $62 - %c[lastBranchy], %k[t2]\n\t"                                                                        \
        "jbe 5b\n\t"                                                                                                   \
        "cmp $%c[lastBranchy] - 1, %k[t1]\n\t"                                                                         \
        "jbe 1b\n\t"                                                                                                   \
        "jmp 2f\n"                                                                                                     \
        "3:\n\t"                                                                                                       \
        "sub $0xFFFF00, %k[t1]\n\t"                                                                                    \
        "xor %k[r], %k[r]\n\t"                                                                                         \
        "mov $1, %k[a]\n\t"                                                                                            \
        "mov $1, %k[b]\n\t"                                                                                            \
        "jmp 4b\n"                                                                                                     \
        "2:"                                                                                                           \
        : [x] "+r"(x), [jitter] "+r"(jitter), [e7] "+r"(e7), [r] "+r"(r), [a] "+r"(a), [b] "+r"(b),                    \
          [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3)                                               \
        : [line] "r"(line), [errors] "r"(errors), [states] "r"(states), [terms] "r"(kLightTerms.data()),               \
          [zero] "m"(kZeroConstant), [one] "m"(kOneConstant), [lastBranchy] "i"(kLastBranchySample)                    \
        : "cc", "memory")
    if constexpr (kLeftToRight)
        HALFTONE_LIGHT_RUN("add %k[a], %k[r]\n\tadd $2, %k[a]\n\t", "add $1, %[x]\n\t");
    else
        HALFTONE_LIGHT_RUN("sub %k[a], %k[r]\n\tadd $2, %k[r]\n\tsub $2, %k[a]\n\t", "sub $1, %[x]\n\t");
#undef HALFTONE_LIGHT_RUN
#undef HALFTONE_LIGHT_STORE
#undef HALFTONE_LIGHT_HEAD
    // clang-format on
    b = int16_t(b);
    xInOut = int(x);
}

// The darker greys' level and threshold, eight bytes a sample, for the assembly loop below.
struct DarkTerms
{
    int32_t incoming;
    int32_t threshold;
};
constexpr std::array<DarkTerms, 256> kDarkTerms = [] {
    std::array<DarkTerms, 256> t{};
    for (size_t s = 0; s < t.size(); ++s)
        t[s] = DarkTerms{kTermsOfSample[s].incoming, kTermsOfSample[s].threshold};
    return t;
}();

// The run of darker greys (samples 64 to 255) from x on, x's sample being one, with the samples without ink
// among them, up to the next light grey or the line's end: the C++ loops in DiffuseLineIn written out for x86-64
// as one. Every state of the run is the reset one, {1, 1, 0}, which a pixel without ink passes on unchanged; such a
// pixel takes no draw and cannot get a dot. Taking both kinds in one loop spares the branch between their runs,
// which in a scattered mask changes every pixel or two and which no predictor guesses. Runs of dark samples alone
// (ramps, flat greys) take a loop of their own first, without the tests for a pixel without ink, until the first
// such pixel.
//
// The step from one pixel's error to the next is kept to a shift and an add before the dot decision, and two
// single-cycle steps for seven times the error: what a dot takes off the next pixel, 7 / 16 of a dot's error, is
// a whole number (dot), so it is added to the next pixel's error beside the chain instead of being taken off the
// error before the multiplication and the shift. That gives the same sum as long as seven times the error less
// seven dots does not wrap around, which errors that large only do after an error row far beyond anything diffusion
// leaves (see kSmallError): on rows within it the test for it is left out (kWrapChecked false); on others every
// pixel is tested and, where it would wrap, goes the long way (out of line).
//
// Eight pixels without ink in a row (one word of the line buffer is 0) go in one straight block: only the error
// chain, the error row and the reset state, with no dot test and no draw. Sparse lines, such as the first line of
// a feather pattern that the priming runs hundreds of times, are mostly such blocks; a scattered mask rarely has
// one. The test of the word costs a few instructions a pixel, which a line with little room for blocks does not win
// back: kBlankBlocks leaves the blocks out (the caller asks for them on lines with many words without ink).
template <bool kLeftToRight, bool kBlankBlocks, bool kWrapChecked>
void DarkRunAssembly(uint8_t* line, int32_t* errors, void* states, const int32_t*& jitter, int& xInOut, int end,
                     int32_t& e7)
{
    intptr_t x = xInOut;
    const intptr_t last = end;
    uintptr_t t0 = line[x], t1, t2, t3;
    // What the last pixel's dot takes off the next error (0 without a dot); e7 is then seven times that pixel's
    // error before its dot.
    int32_t dotShare = 0;
    // clang-format off
#define HALFTONE_DARK_RUN(step, blank, checkDark, checkMixed)                                                          \
    asm volatile(                                                                                                      \
        /* Dark samples only, while no sample without ink comes: every pixel takes a draw */                           \
        "7:\n\t"                                                                                                       \
        "mov (%[errors],%[x],4), %k[t1]\n\t"                                                                           \
        "add (%[terms],%[t0],8), %k[t1]\n\t"                                                                           \
        "add %k[share], %k[t1]\n\t"                                                                                    \
        "sar $4, %k[e7]\n\t"                                                                                           \
        "add %k[e7], %k[t1]\n\t"                                                                                       \
        "mov 4(%[terms],%[t0],8), %k[t2]\n\t"                                                                          \
        "add (%[jitter]), %k[t2]\n\t"                                                                                  \
        "add $4, %[jitter]\n\t"                                                                                        \
        "movq $0x10001, (%[states],%[x],8)\n\t"                                                                        \
        "mov %k[t1], %k[e7]\n\t"                                                                                       \
        "shl $3, %k[e7]\n\t"                                                                                           \
        "sub %k[t1], %k[e7]\n\t"                                                                                       \
        /* the dot, as below */                                                                                        \
        "xor %k[share], %k[share]\n\t"                                                                                 \
        "cmp %k[t2], %k[t1]\n\t"                                                                                       \
        "cmovg %[dotShare], %k[share]\n\t"                                                                             \
        "mov %b[share], (%[line],%[x])\n\t"                                                                            \
        "mov %k[t1], (%[errors],%[x],4)\n\t"                                                                           \
        checkDark                                                                                                      \
        "6:\n\t"                                                                                                       \
        step                                                                                                           \
        /* on while the next sample is dark (the zero pad ends it at the line's end); a sample without ink, not */     \
        /* past the end, goes on in the loop below */                                                                  \
        "movzbl (%[line],%[x]), %k[t0]\n\t"                                                                            \
        "cmp $64, %k[t0]\n\t"                                                                                          \
        "jae 7b\n\t"                                                                                                   \
        "test %k[t0], %k[t0]\n\t"                                                                                      \
        "jnz 2f\n\t"                                                                                                   \
        "cmp %[last], %[x]\n\t"                                                                                        \
        "je 2f\n\t"                                                                                                    \
        "jmp 9f\n"                                                                                                     \
        "5:\n\t"                                                                                                       \
        "test %k[share], %k[share]\n\t"                                                                                \
        "jz 6b\n\t"                                                                                                    \
        "sub $0x6FFF900, %k[e7]\n\t"                                                                                   \
        "xor %k[share], %k[share]\n\t"                                                                                 \
        "jmp 6b\n"                                                                                                     \
        /* Dark samples and samples without ink mixed */                                                               \
        "1:\n\t"                                                                                                       \
        /* t1 = e = (e7 asr 4) + the dot's share + error row + the sample's level (0 without ink) */                   \
        "mov (%[errors],%[x],4), %k[t1]\n\t"                                                                           \
        "add (%[terms],%[t0],8), %k[t1]\n\t"                                                                           \
        "add %k[share], %k[t1]\n\t"                                                                                    \
        "sar $4, %k[e7]\n\t"                                                                                           \
        "add %k[e7], %k[t1]\n\t"                                                                                       \
        /* t2 = threshold + jitter, and the jitter taken, with ink; without, a threshold no error exceeds */           \
        "mov 4(%[terms],%[t0],8), %k[t2]\n\t"                                                                          \
        "add (%[jitter]), %k[t2]\n\t"                                                                                  \
        "lea 4(%[jitter]), %[t3]\n\t"                                                                                  \
        "test %k[t0], %k[t0]\n\t"                                                                                      \
        "cmovnz %[t3], %[jitter]\n\t"                                                                                  \
        "cmovz %[never], %k[t2]\n\t"                                                                                   \
        "movq $0x10001, (%[states],%[x],8)\n\t"                                                                        \
        /* e7 = 7 e before the dot */                                                                                  \
        "mov %k[t1], %k[e7]\n\t"                                                                                       \
        "shl $3, %k[e7]\n\t"                                                                                           \
        "sub %k[t1], %k[e7]\n\t"                                                                                       \
        /* the dot: e > threshold; it takes its share off the next pixel's error, and the share's low byte (not 0) */  \
        /* stands for it in the line buffer */                                                                         \
        "xor %k[share], %k[share]\n\t"                                                                                 \
        "cmp %k[t2], %k[t1]\n\t"                                                                                       \
        "cmovg %[dotShare], %k[share]\n\t"                                                                             \
        "mov %b[share], (%[line],%[x])\n\t"                                                                            \
        "mov %k[t1], (%[errors],%[x],4)\n\t"                                                                           \
        checkMixed                                                                                                     \
        "4:\n\t"                                                                                                       \
        step                                                                                                           \
        /* on up to the line's end while the next sample is dark or has no ink; eight pixels without ink in */         \
        /* a row inside the line go at once */                                                                         \
        "9:\n\t"                                                                                                       \
        "cmp %[last], %[x]\n\t"                                                                                        \
        "je 2f\n\t"                                                                                                    \
        blank                                                                                                          \
        "movzbl (%[line],%[x]), %k[t0]\n\t"                                                                            \
        "lea -1(%[t0]), %k[t1]\n\t"                                                                                    \
        "cmp $62, %k[t1]\n\t"                                                                                          \
        "ja 1b\n\t"                                                                                                    \
        "jmp 2f\n"                                                                                                     \
        /* the long way: with a dot, e7 = 7 e less seven dots, wrapped, and no share */                                \
        "3:\n\t"                                                                                                       \
        "test %k[share], %k[share]\n\t"                                                                                \
        "jz 4b\n\t"                                                                                                    \
        "sub $0x6FFF900, %k[e7]\n\t"                                                                                   \
        "xor %k[share], %k[share]\n\t"                                                                                 \
        "jmp 4b\n"                                                                                                     \
        "2:"                                                                                                           \
        : [x] "+r"(x), [jitter] "+r"(jitter), [e7] "+r"(e7), [share] "+r"(dotShare), [t0] "+r"(t0), [t1] "=&r"(t1),  \
          [t2] "=&r"(t2), [t3] "=&r"(t3)                                                                               \
        : [line] "r"(line), [errors] "r"(errors), [states] "r"(states), [terms] "r"(kDarkTerms.data()),               \
          [last] "r"(last), [never] "m"(kNeverThreshold), [dotShare] "m"(kDotShare)                                   \
        : "cc", "memory")
    // Eight pixels without ink from x on (left to right, sign "") or down to x (right to left, sign "-"), when
    // they lie inside the line.
#define HALFTONE_BLANK_PIXEL(sign, errorAt, stateAt)                                                                   \
    "mov " sign errorAt "(%[errors],%[x],4), %k[t1]\n\t"                                                               \
    "sar $4, %k[e7]\n\t"                                                                                               \
    "add %k[e7], %k[t1]\n\t"                                                                                           \
    "mov %k[t1], " sign errorAt "(%[errors],%[x],4)\n\t"                                                               \
    "movq $0x10001, " sign stateAt "(%[states],%[x],8)\n\t"                                                            \
    "lea (,%[t1],8), %k[e7]\n\t"                                                                                       \
    "sub %k[t1], %k[e7]\n\t"
#define HALFTONE_BLANK_BLOCK(sign, beyond, firstByte)                                                                  \
    "lea " sign "8(%[x]), %[t1]\n\t"                                                                                   \
    "cmp %[last], %[t1]\n\t"                                                                                           \
    beyond " 8f\n\t"                                                                                                   \
    "mov " firstByte "(%[line],%[x]), %[t1]\n\t"                                                                       \
    "test %[t1], %[t1]\n\t"                                                                                            \
    "jnz 8f\n\t"                                                                                                       \
    /* the last dot's share taken into seven times the error, 16 shares being seven dots (no wrap: see above) */       \
    "shl $4, %k[share]\n\t"                                                                                            \
    "add %k[share], %k[e7]\n\t"                                                                                        \
    "xor %k[share], %k[share]\n\t"                                                                                     \
    HALFTONE_BLANK_PIXEL(sign, "0", "0")                                                                               \
    HALFTONE_BLANK_PIXEL(sign, "4", "8")                                                                               \
    HALFTONE_BLANK_PIXEL(sign, "8", "16")                                                                              \
    HALFTONE_BLANK_PIXEL(sign, "12", "24")                                                                             \
    HALFTONE_BLANK_PIXEL(sign, "16", "32")                                                                             \
    HALFTONE_BLANK_PIXEL(sign, "20", "40")                                                                             \
    HALFTONE_BLANK_PIXEL(sign, "24", "48")                                                                             \
    HALFTONE_BLANK_PIXEL(sign, "28", "56")                                                                             \
    "lea " sign "8(%[x]), %[x]\n\t"                                                                                    \
    "jmp 9b\n"                                                                                                         \
    "8:\n\t"
    // 7 e less seven dots wraps around only below this.
#define HALFTONE_WRAP_CHECK(fixup) "cmp $-2030044928, %k[e7]\n\tjl " fixup "\n"
#define HALFTONE_DARK_KINDS(checkDark, checkMixed)                                                                     \
    if constexpr (kLeftToRight && kBlankBlocks)                                                                        \
        HALFTONE_DARK_RUN("add $1, %[x]\n\t", HALFTONE_BLANK_BLOCK("", "jg", ""), checkDark, checkMixed);             \
    else if constexpr (kLeftToRight)                                                                                   \
        HALFTONE_DARK_RUN("add $1, %[x]\n\t", "", checkDark, checkMixed);                                             \
    else if constexpr (kBlankBlocks)                                                                                   \
        HALFTONE_DARK_RUN("sub $1, %[x]\n\t", HALFTONE_BLANK_BLOCK("-", "jl", "-7"), checkDark, checkMixed);          \
    else                                                                                                               \
        HALFTONE_DARK_RUN("sub $1, %[x]\n\t", "", checkDark, checkMixed);
    if constexpr (kWrapChecked)
        HALFTONE_DARK_KINDS(HALFTONE_WRAP_CHECK("5f"), HALFTONE_WRAP_CHECK("3f"))
    else
        HALFTONE_DARK_KINDS("", "")
#undef HALFTONE_DARK_KINDS
#undef HALFTONE_WRAP_CHECK
#undef HALFTONE_DARK_RUN
#undef HALFTONE_BLANK_BLOCK
#undef HALFTONE_BLANK_PIXEL
    // clang-format on
    // Seven times the last error after its dot: the share is a sixteenth of seven dots.
    e7 = Add(e7, Mul(dotShare, 16));
    xInOut = int(x);
}
#else
constexpr bool kLightRunInAssembly = false;
#endif

// The jitter comes from the processor's generator, one draw per pixel with ink, in order. Drawing it one pixel at
// a time puts the generator's serial chain into the diffusion loop; instead a line's draws are made before the
// line, in independent lanes of kLaneDraws draws each that run side by side, every lane starting where the one
// before it ends. The generator is xorshift64* on a single 64-bit word; its state is read and written whole.

constexpr int kLaneLog2 = 8;
constexpr int kLaneDraws = 1 << kLaneLog2;
// Lanes made together, and so the unit in which the draw buffer is sized.
constexpr int kLanesTogether = 32;

// The jitter of the draw a state gives, already shifted like the threshold.
constexpr int32_t JitterOf(uint64_t state)
{
    return int32_t(uint32_t((state * 0x2545F4914F6CDD1Dull) >> 25) & (8191u << 8));
}

// Jumps of 2^i draws, i up to a lane.
const std::array<CPassRandomJump, kLaneLog2 + 1>& Powers()
{
    static const std::array<CPassRandomJump, kLaneLog2 + 1> powers = [] {
        return [&]<size_t... i>(std::index_sequence<i...>)
        {
            return std::array<CPassRandomJump, kLaneLog2 + 1>{CPassRandomJump(uint64_t(1) << i)...};
        }
        (std::make_index_sequence<kLaneLog2 + 1>());
    }();
    return powers;
}

#if defined(__x86_64__)
// The same jumps as the states each single bit of a state becomes, eight to a 512-bit vector, for the jump below.
struct alignas(64) JumpImages
{
    std::array<uint64_t, 64> images;
};
const std::array<JumpImages, kLaneLog2 + 1>& PowerImages()
{
    static const std::array<JumpImages, kLaneLog2 + 1> images = [] {
        std::array<JumpImages, kLaneLog2 + 1> t{};
        for (size_t i = 0; i < t.size(); ++i)
            for (size_t j = 0; j < 64; ++j)
                t[i].images[j] = Powers()[i](uint64_t(1) << j);
        return t;
    }();
    return images;
}

#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// A jump with 512-bit vectors: the images of the state's set bits, each byte of the state the mask of one vector
// of eight images, exclusive-ored together. (The pragmas: see the AVX-512 draws below.)
PASS_RANDOM_AVX512 uint64_t JumpAvx512(const JumpImages& jump, uint64_t state)
{
    __m512i even = _mm512_setzero_si512();
    __m512i odd = _mm512_setzero_si512();
    for (int k = 0; k < 8; k += 2) {
        even = _mm512_mask_xor_epi64(even, __mmask8(state >> (8 * k)), even, _mm512_load_si512(&jump.images[8 * k]));
        odd =
            _mm512_mask_xor_epi64(odd, __mmask8(state >> (8 * k + 8)), odd, _mm512_load_si512(&jump.images[8 * k + 8]));
    }
    const __m512i all = _mm512_xor_si512(even, odd);
    const __m256i half = _mm256_xor_si256(_mm512_castsi512_si256(all), _mm512_extracti64x4_epi64(all, 1));
    const __m128i quarter = _mm_xor_si128(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    return uint64_t(_mm_cvtsi128_si64(_mm_xor_si128(quarter, _mm_unpackhi_epi64(quarter, quarter))));
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// The state 2^i steps on, with the vector jump where the build has it.
inline uint64_t JumpPower(size_t i, uint64_t state, bool vector)
{
#if defined(__x86_64__)
    if (vector) return JumpAvx512(PowerImages()[i], state);
#endif
    (void)vector;
    return Powers()[i](state);
}

// The state n steps on.
uint64_t Advance(uint64_t state, int n, bool vector)
{
    for (; n >= kLaneDraws; n -= kLaneDraws)
        state = JumpPower(kLaneLog2, state, vector);
    for (int i = 0; n != 0; ++i, n >>= 1)
        if (n & 1) state = JumpPower(size_t(i), state, vector);
    return state;
}

// Eight lanes of kLaneDraws draws from their start states, lane l's draws at out + l * kLaneDraws.
void DrawEightLanes(const uint64_t* starts, int32_t* out)
{
    std::array<uint64_t, 8> s;
    std::copy(starts, starts + 8, s.begin());
    for (int k = 0; k < kLaneDraws; ++k)
        for (size_t l = 0; l < s.size(); ++l) {
            s[l] = CPassRandom::Step(s[l]);
            out[l * kLaneDraws + size_t(k)] = JitterOf(s[l]);
        }
}

#if defined(__x86_64__)
// The same with 256-bit vectors, four lanes to a vector, four draws of each lane stored at once.
PASS_RANDOM_AVX2 inline __m256i JitterOfFour(__m256i s)
{
    return _mm256_and_si256(_mm256_srli_epi64(ProductFour(s), 25), _mm256_set1_epi64x(8191 << 8));
}
PASS_RANDOM_AVX2 void DrawEightLanesAvx2(const uint64_t* starts, int32_t* out)
{
    __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(starts));
    __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(starts + 4));
    for (int k = 0; k < kLaneDraws; k += 4) {
        __m256i d[8];
        for (int t = 0; t < 4; ++t) {
            s0 = StepFour(s0);
            s1 = StepFour(s1);
            d[t] = JitterOfFour(s0);
            d[4 + t] = JitterOfFour(s1);
        }
        StoreFour(d[0], d[1], d[2], d[3], out + k, kLaneDraws);
        StoreFour(d[4], d[5], d[6], d[7], out + 4 * kLaneDraws + k, kLaneDraws);
    }
}

// Thirty-two lanes with 512-bit vectors, eight lanes to a vector, four vectors stepped side by side so that their
// shift chains overlap; the 64-bit product is one instruction. (g++ 12's
// headers start several AVX-512 intrinsics from a deliberately undefined vector and then warn that it is used
// uninitialised; it never is.)
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
PASS_RANDOM_AVX512 inline __m512i JitterOfEight(__m512i s)
{
    const __m512i product = _mm512_mullo_epi64(s, _mm512_set1_epi64(int64_t(0x2545F4914F6CDD1Dull)));
    return _mm512_and_si512(_mm512_srli_epi64(product, 25), _mm512_set1_epi64(8191 << 8));
}
PASS_RANDOM_AVX512 void DrawThirtyTwoLanesAvx512(const uint64_t* starts, int32_t* out)
{
    __m512i s[4];
    for (int v = 0; v < 4; ++v)
        s[v] = _mm512_loadu_si512(starts + 8 * v);
    for (int k = 0; k < kLaneDraws; k += 4) {
        __m512i d[4][4];
        for (int t = 0; t < 4; ++t)
            for (int v = 0; v < 4; ++v) {
                s[v] = StepEight(s[v]);
                d[v][t] = JitterOfEight(s[v]);
            }
        for (int v = 0; v < 4; ++v)
            StoreEight(d[v][0], d[v][1], d[v][2], d[v][3], out + 8 * v * kLaneDraws + k, kLaneDraws);
    }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// Vectors of 32-bit lanes.
template <int kLanes> struct Lanes;
template <> struct Lanes<4>
{
    using U = uint32_t __attribute__((vector_size(16)));
    using I = int32_t __attribute__((vector_size(16)));
};
template <> struct Lanes<8>
{
    using U = uint32_t __attribute__((vector_size(32)));
    using I = int32_t __attribute__((vector_size(32)));
};

// The inner pixels of an error row from 1 on, kLanes at a time in portable vector arithmetic (unsigned, so that
// it wraps) and in place: each group's neighbours are read before the group before it is stored, so no read waits
// for a store it overlaps; the rows have room for the reads past their end. Returns the first pixel not done and
// sets before to the error just before it, as it was.
template <bool kLeftToRight, int kLanes>
[[gnu::always_inline]] inline int SpreadGroups(int32_t* row, int width, int32_t& before)
{
    using U = typename Lanes<kLanes>::U;
    using I = typename Lanes<kLanes>::I;
    U lower, middle, upper;
    std::memcpy(&lower, row, sizeof lower);
    std::memcpy(&middle, row + 1, sizeof middle);
    std::memcpy(&upper, row + 2, sizeof upper);
    int x = 1;
    for (; x + kLanes + 1 <= width; x += kLanes) {
        const U back = kLeftToRight ? lower : upper;
        const U ahead = kLeftToRight ? upper : lower;
        const U value = U(I(back + middle * 5u) >> 4) + U(I(ahead * 3u) >> 4);
        std::memcpy(&lower, row + x + kLanes - 1, sizeof lower);
        std::memcpy(&middle, row + x + kLanes, sizeof middle);
        std::memcpy(&upper, row + x + kLanes + 1, sizeof upper);
        std::memcpy(row + x, &value, sizeof value);
    }
    before = int32_t(lower[0]);
    return x;
}

// A dot off each pixel's error in an error row; true when every error then lies within kSmallError.
bool TakeDotsOff(int32_t* row, const uint8_t* dots, int width)
{
    bool small = true;
    for (int x = 0; x < width; ++x) {
        row[x] = Sub(row[x], dots[x] ? kDotError : 0);
        small &= IsSmallError(row[x]);
    }
    return small;
}

#if defined(__x86_64__)
template <bool kLeftToRight>
__attribute__((target("avx2"))) int SpreadGroupsAvx2(int32_t* row, int width, int32_t& before)
{
    return SpreadGroups<kLeftToRight, 8>(row, width, before);
}
// The same eight pixels at a time, with the smallest and the largest error beside.
PASS_RANDOM_AVX2 bool TakeDotsOffAvx2(int32_t* row, const uint8_t* dots, int width)
{
    const __m256i dot = _mm256_set1_epi32(kDotError);
    const __m256i zero = _mm256_setzero_si256();
    __m256i least = zero, most = zero;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i d = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dots + x)));
        auto* at = reinterpret_cast<__m256i*>(row + x);
        const __m256i e =
            _mm256_sub_epi32(_mm256_loadu_si256(at), _mm256_andnot_si256(_mm256_cmpeq_epi32(d, zero), dot));
        _mm256_storeu_si256(at, e);
        least = _mm256_min_epi32(least, e);
        most = _mm256_max_epi32(most, e);
    }
    alignas(32) int32_t bounds[2][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bounds[0]), least);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bounds[1]), most);
    const bool small = *std::min_element(bounds[0], bounds[0] + 8) >= -kSmallError &&
                       *std::max_element(bounds[1], bounds[1] + 8) <= kSmallError;
    return TakeDotsOff(row + x, dots + x, width - x) && small;
}

// The dots of a line buffer into bytes of eight pixels, first pixel in the top bit, four bytes at a time: the
// bytes that are 0, reversed in each run of eight, give the bits of the pixels without a dot.
PASS_RANDOM_AVX2 void PackDotsAvx2(const uint8_t* dots, uint8_t* out, size_t bytes)
{
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                             0, 15, 14, 13, 12, 11, 10, 9, 8);
    for (size_t k = 0; k < bytes; k += 4) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dots + 8 * k));
        const __m256i blank = _mm256_shuffle_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()), reverse);
        const uint32_t bits = ~uint32_t(_mm256_movemask_epi8(blank));
        std::memcpy(out + k, &bits, sizeof bits);
    }
}
#endif

#if defined(__x86_64__)
// The bytes of a line buffer (a whole number of 32-byte blocks) that are not 0 and its 8-byte words that are 0, a
// block at a time: each byte compared with 0 gives 1 for a zero byte, summed eight to a 64-bit element, and each
// word compared with 0 gives -1 for a zero word.
PASS_RANDOM_AVX2 size_t CountInkAvx2(const uint8_t* line, size_t bytes, size_t& blankWords)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    __m256i zeroBytes = zero, zeroWords = zero;
    for (size_t i = 0; i < bytes; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i));
        zeroBytes =
            _mm256_add_epi64(zeroBytes, _mm256_sad_epu8(_mm256_and_si256(_mm256_cmpeq_epi8(v, zero), one), zero));
        zeroWords = _mm256_sub_epi64(zeroWords, _mm256_cmpeq_epi64(v, zero));
    }
    alignas(32) uint64_t sums[2][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums[0]), zeroBytes);
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums[1]), zeroWords);
    blankWords = size_t(sums[1][0] + sums[1][1] + sums[1][2] + sums[1][3]);
    return bytes - size_t(sums[0][0] + sums[0][1] + sums[0][2] + sums[0][3]);
}
#endif

} // namespace

std::vector<int32_t> CErrorHalftone::ErrorRow(int plane) const
{
    if (plane < 0 || size_t(plane) >= m_errorRows.size()) return {};
    const auto& row = m_errorRows[size_t(plane)];
    return std::vector<int32_t>(row.begin(), row.begin() + std::max(m_desc->nWidth, 0));
}

void CErrorHalftone::SetErrorRow(int plane, const std::vector<int32_t>& errors)
{
    if (plane < 0 || size_t(plane) >= m_errorRows.size()) return;
    auto& row = m_errorRows[size_t(plane)];
    const size_t width = size_t(std::max(m_desc->nWidth, 0));
    std::copy_n(errors.begin(), std::min(errors.size(), width), row.begin());
    m_smallErrorRows[size_t(plane)] = std::all_of(row.begin(), row.begin() + width, IsSmallError);
}

CErrorHalftone::CErrorHalftone(const tag_HalftoneDesc* desc, CPassRandom& random) : m_desc(desc), m_random(random)
{
    // The best build the gate allows.
    m_build = Build::Portable;
#if defined(__x86_64__)
    const CpuLevel allowed = AllowedCpuLevel();
    if (allowed >= CpuLevel::Avx512)
        m_build = Build::Best;
    else if (allowed >= CpuLevel::Avx2)
        m_build = Build::Avx2;
#endif
    const int width = desc->nWidth > 0 ? desc->nWidth : 0;
    const int planes = desc->nPlanes > 0 ? desc->nPlanes : 0;
    // Eight spare entries for the spread's reads past the end of the row.
    m_errorRows.assign(planes, std::vector<int32_t>(size_t(width) + 8, 0));
    m_states.assign(planes, std::vector<DistanceState>(width, DistanceState{16, 16, 256}));
    m_smallErrorRows.assign(planes, true);

    const uint32_t ob = static_cast<uint32_t>(desc->nOutBits);
    const uint32_t start = static_cast<uint32_t>(desc->nStartOffset);
    const uint32_t lead = (start * ob) % 32;
    m_leadingMask = lead ? ~0u << (32 - lead) : 0;
    const uint32_t k = ((start + uint32_t(width)) * ob) % 32;
    m_trailingMask = k ? 0xFFFFFFFFu >> k : 0;
    m_currentLine = desc->nFirstLine;

    m_line.assign(kLinePad + (size_t(start % 32) + size_t(width) + 31) / 32 * 32 + kLinePad, 0);
    const size_t lanes = (size_t(width) + kLaneDraws - 1) / kLaneDraws;
    const size_t groups = (lanes + kLanesTogether - 1) / kLanesTogether;
    // One spare draw: the loop over dark pixels and pixels without ink reads a draw at every pixel.
    m_jitters.assign((lanes <= 1 ? size_t(width) : groups * kLanesTogether * kLaneDraws) + 1, 0);
    m_laneStarts.assign(groups * kLanesTogether + 1, 0);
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
        // The priming runs only settle the state: their dots would be overwritten by the first line, so they are
        // not written. The line is loaded and its samples with ink counted once, and each run starts from its
        // samples again.
        for (int p = 0; p < planes; ++p) {
            if (!planeDestinations[p]) continue;
            LoadLine(p, src);
            const int inked = InkedPixels();
            const std::vector<uint8_t> samples = m_line;
            for (int i = 0; i < kPrimingRuns; ++i) {
                if (i != 0) std::copy(samples.begin(), samples.end(), m_line.begin());
                m_leftToRight = !m_leftToRight;
                DiffuseLoadedLine(p, inked);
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

// A line is done in steps, each a simple loop: the line's jitter draws; its samples into the line buffer; the
// diffusion proper, which keeps only what one pixel hands to the next in registers and leaves each pixel's error
// before its dot in the error row and its dot in the line buffer (so that taking the dot off is no step of the
// serial chain); the dots taken off the errors and the spread of those to the next line; the packing of the dots
// into destination words.
void CErrorHalftone::DiffuseLine(int plane, const uint8_t* src, uint8_t* dst)
{
    LoadLine(plane, src);
    DiffuseLoadedLine(plane, InkedPixels());
    PackDots(dst);
}

// The line in the line buffer, with inked samples that are not 0: its draws, the diffusion, which replaces each
// sample by its dot, and the spread.
void CErrorHalftone::DiffuseLoadedLine(int plane, int inked)
{
    // One draw for each pixel with ink, in order: as many are made before the diffusion, and the generator then
    // moves on by the draws used.
    DrawJitters(m_random.State(), inked);
    int draws = 0;
    const bool portable = m_build == Build::Portable;
    if (m_leftToRight) {
        draws = portable ? DiffuseLineIn<true, false>(plane) : DiffuseLineIn<true, kLightRunInAssembly>(plane);
        SpreadError<true>(plane);
    } else {
        draws = portable ? DiffuseLineIn<false, false>(plane) : DiffuseLineIn<false, kLightRunInAssembly>(plane);
        SpreadError<false>(plane);
    }
    m_random.SetState(Advance(m_laneStarts[size_t(draws / kLaneDraws)], draws % kLaneDraws, m_build == Build::Best));
}

// The jitter of the count draws from state on, into m_jitters in draw order, and the start state of every lane
// and of the lane after the last.
void CErrorHalftone::DrawJitters(uint64_t state, int count)
{
    const int lanes = (count + kLaneDraws - 1) / kLaneDraws;
    uint64_t* starts = m_laneStarts.data();
    const bool vector = m_build == Build::Best;
    starts[0] = state;
    for (int l = 1; l <= lanes; ++l)
        starts[l] = JumpPower(kLaneLog2, starts[l - 1], vector);
    int32_t* out = m_jitters.data();
    if (lanes <= 1) {
        for (int k = 0; k < count; ++k) {
            state = CPassRandom::Step(state);
            out[k] = JitterOf(state);
        }
        return;
    }
    // The last group may run past the line's draws into the spare room (and its spare start states).
#if defined(__x86_64__)
    if (m_build == Build::Best) {
        for (int first = 0; first < lanes; first += kLanesTogether)
            DrawThirtyTwoLanesAvx512(starts + first, out + size_t(first) * kLaneDraws);
        return;
    }
    if (m_build == Build::Avx2) {
        for (int first = 0; first < lanes; first += 8)
            DrawEightLanesAvx2(starts + first, out + size_t(first) * kLaneDraws);
        return;
    }
#endif
    for (int first = 0; first < lanes; first += 8)
        DrawEightLanes(starts + first, out + size_t(first) * kLaneDraws);
}

// The samples of the line buffer that are not 0, with 256-bit vectors where the build has them, else eight at a
// time: the multiplication adds the eight top bits of the bytes that are not 0 up in the top byte. Beside it, whether
// the loops take eight pixels without ink at once on this line: where at least a quarter of its words are 0.
int CErrorHalftone::InkedPixels()
{
    const uint8_t* line = m_line.data() + kLinePad;
    const size_t bytes = m_line.size() - 2 * kLinePad; // zero outside the line, 32-byte blocks
    uint64_t n = 0;
    size_t blankWords = 0;
#if defined(__x86_64__)
    if (m_build != Build::Portable) {
        n = CountInkAvx2(line, bytes, blankWords);
        m_blankBlocks = 4 * blankWords >= bytes / 8;
        return int(n);
    }
#endif
    for (size_t i = 0; i < bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, line + i, sizeof w);
        n += ((NonZeroBytes(w) >> 7) * 0x0101010101010101ull) >> 56;
        blankWords += w == 0;
    }
    m_blankBlocks = 4 * blankWords >= bytes / 8;
    return int(n);
}

// The plane's samples of a line into the line buffer, where the diffusion replaces each by its dot.
void CErrorHalftone::LoadLine(int plane, const uint8_t* src)
{
    const int width = m_desc->nWidth;
    const int pixelBytes = m_desc->nPixelBits / 8;
    const uint8_t* samples = src + plane * (m_desc->nSampleBits / 8);
    uint8_t* line = m_line.data() + kLinePad + uint32_t(m_desc->nStartOffset) % 32;
    if (pixelBytes == 1) {
        std::memcpy(line, samples, size_t(width));
        return;
    }
    for (int x = 0; x < width; ++x)
        line[x] = samples[x * pixelBytes];
}

// One line in one direction. Written for speed (the callers halftone masks of hundreds of megapixels at job
// start): the direction is a template argument and the dot decision and its state updates are branch-free. The
// kinds of sample (none, light with the distance step, darker without it) come in runs, and each kind has a loop
// of its own; kAssembly takes the x86-64 assembly loops in place of the portable ones (which the tests hold them
// to). The error row entry of a pixel is replaced by the pixel's own error before its dot once it has been read;
// the spread to the next line follows over the whole row.
template <bool kLeftToRight, bool kAssembly> int CErrorHalftone::DiffuseLineIn(int plane)
{
    const int width = m_desc->nWidth;
    int32_t* errors = m_errorRows[plane].data();
    DistanceState* states = m_states[plane].data();
    // The line's samples, each replaced by its dot (0 or 1) once it is done. The bytes on either side of the line
    // are 0, which ends the loops of the samples with ink without a separate test for the line's end.
    uint8_t* line = m_line.data() + kLinePad + uint32_t(m_desc->nStartOffset) % 32;
    constexpr int step = kLeftToRight ? 1 : -1;
    const int end = kLeftToRight ? width : -1;

    // The line's draws in order, one for each pixel with ink.
    const int32_t* jitters = m_jitters.data();
    const int32_t* nextJitter = jitters;
    // Seven times the previous pixel's error, which is all the next pixel takes from it, and the distance state.
    int32_t e7 = 0, r = 0, a = 1, b = 1;
    int x = kLeftToRight ? 0 : width - 1;
    while (x != end) {
        // No ink: no dot is possible and the distance state passes through.
        for (; x != end && line[x] == 0; x += step) {
            const int32_t e = Add(Asr4(e7), errors[x]);
            states[x] = DistanceState{int16_t(a), int16_t(b), r};
            errors[x] = e;
            e7 = Mul(e, 7);
        }
        // Darker greys: no distance step, and the state is reset. On x86-64 the assembly loop goes on through the
        // pixels without ink that follow, which the loop above would take in the same way.
        if (line[x] >= kFirstUnmodulatedSample) {
            r = 0;
            a = 1;
            b = 1;
            if constexpr (kAssembly) {
#if defined(__x86_64__)
                if (m_blankBlocks && m_smallErrorRows[size_t(plane)])
                    DarkRunAssembly<kLeftToRight, true, false>(line, errors, states, nextJitter, x, end, e7);
                else if (m_blankBlocks)
                    DarkRunAssembly<kLeftToRight, true, true>(line, errors, states, nextJitter, x, end, e7);
                else if (m_smallErrorRows[size_t(plane)])
                    DarkRunAssembly<kLeftToRight, false, false>(line, errors, states, nextJitter, x, end, e7);
                else
                    DarkRunAssembly<kLeftToRight, false, true>(line, errors, states, nextJitter, x, end, e7);
#endif
                continue;
            }
            for (int sample; (sample = line[x]) >= kFirstUnmodulatedSample; x += step) {
                const SampleTerms& term = kTermsOfSample[size_t(sample)];
                // The jitter is shifted like the threshold (the shift spreads over the sum as the arithmetic
                // wraps).
                const int32_t jitter = *nextJitter++;
                int32_t e = Add(Add(Asr4(e7), errors[x]), term.incoming);
                errors[x] = e;
                line[x] = Decide(Add(term.threshold, jitter), e);
                states[x] = DistanceState{1, 1, 0};
                e7 = Mul(e, 7);
            }
        }
        // Light greys, with the distance step; on x86-64 the assembly loop does the same as the loop below.
        if constexpr (kAssembly) {
#if defined(__x86_64__)
            LightRunAssembly<kLeftToRight>(line, errors, states, nextJitter, x, e7, r, a, b);
#endif
            continue;
        }
        for (int sample; unsigned((sample = line[x]) - 1) < unsigned(kFirstUnmodulatedSample - 1); x += step) {
            const SampleTerms& term = kTermsOfSample[size_t(sample)];
            const int32_t jitter = *nextJitter++;
            int32_t e = Add(Add(Asr4(e7), errors[x]), term.incoming);
            errors[x] = e;
            const DistanceState above = states[x];
            const int32_t fromAbove = Add(above.b, above.r);
            const int32_t side = kLeftToRight ? Add(r, a) : Add(Sub(r, a), 2);
            // The state fields are 16 bits wide and wrap like the stored values do.
            int32_t rK = Mul(fromAbove, kModulationStrength);
            const int32_t aSide = int16_t(kLeftToRight ? a + 2 : a - 2);
            const int32_t bSide = b;
            r = fromAbove;
            a = above.a;
            b = int16_t(above.b + 2);
            if (side < fromAbove) {
                rK = Mul(side, kModulationStrength);
                r = side;
                a = aSide;
                b = bSide;
            }
            const uint8_t dot = Decide(Sub(Add(term.modulated, jitter), rK), e);
            if (dot) {
                r = 0;
                a = 1;
                b = 1;
            }
            states[x] = DistanceState{int16_t(a), int16_t(b), r};
            line[x] = dot;
            e7 = Mul(e, 7);
        }
    }
    return int(nextJitter - jitters);
}

// The errors of the line just diffused, by pixel, go to the next line, once the dots in the line buffer are taken
// off them: 5/16 straight down, 3/16 down and back, 1/16 down and ahead (the 1/16 down and ahead is the 7/16
// ahead's share left in the pixel's neighbour, and the first pixel also gets the 3/16 that has no pixel behind it).
// Each share is rounded on its own.
template <bool kLeftToRight> void CErrorHalftone::SpreadError(int plane)
{
    const int width = m_desc->nWidth;
    int32_t* row = m_errorRows[plane].data();
    const uint8_t* dots = m_line.data() + kLinePad + uint32_t(m_desc->nStartOffset) % 32;
#if defined(__x86_64__)
    m_smallErrorRows[size_t(plane)] =
        m_build != Build::Portable ? TakeDotsOffAvx2(row, dots, width) : TakeDotsOff(row, dots, width);
#else
    m_smallErrorRows[size_t(plane)] = TakeDotsOff(row, dots, width);
#endif
    constexpr int step = kLeftToRight ? 1 : -1;
    if (width == 1) {
        row[0] = Asr4(Mul(row[0], 8));
        return;
    }
    const int first = kLeftToRight ? 0 : width - 1;
    const int last = kLeftToRight ? width - 1 : 0;
    const int32_t firstValue = Add(Asr4(Mul(row[first], 8)), Asr4(Mul(row[first + step], 3)));
    const int32_t lastValue = Asr4(Add(row[last - step], Mul(row[last], 5)));

    // The inner pixels a group at a time, then one by one; before is the error just before x, as it was before
    // the groups were stored.
    int32_t before = 0;
#if defined(__x86_64__)
    int x = m_build != Build::Portable ? SpreadGroupsAvx2<kLeftToRight>(row, width, before)
                                       : SpreadGroups<kLeftToRight, 4>(row, width, before);
#else
    int x = SpreadGroups<kLeftToRight, 4>(row, width, before);
#endif
    for (int32_t here = row[x]; x < width - 1; ++x) {
        const int32_t next = row[x + 1];
        const int32_t backValue = kLeftToRight ? before : next;
        const int32_t aheadValue = kLeftToRight ? next : before;
        row[x] = Add(Asr4(Add(backValue, Mul(here, 5))), Asr4(Mul(aheadValue, 3)));
        before = here;
        here = next;
    }
    row[first] = firstValue;
    row[last] = lastValue;
}

// The line's dots (its bytes that are not 0) into its destination words, first pixel in the top bit of a big-endian
// word; bits of the first and last word outside the line keep their values.
void CErrorHalftone::PackDots(uint8_t* dst) const
{
    static_assert(std::endian::native == std::endian::little, "the byte gather below reads eight dots little-endian");
    const int start = m_desc->nStartOffset;
    const size_t bytes = (m_line.size() - 2 * kLinePad) / 8;
    uint8_t* out = dst + 4 * (start / 32);
    uint8_t* lastWord = out + bytes - 4;
    const uint32_t firstOld = LoadBE(out);
    const uint32_t lastOld = LoadBE(lastWord);
    const uint8_t* dots = m_line.data() + kLinePad;
#if defined(__x86_64__)
    if (m_build != Build::Portable)
        PackDotsAvx2(dots, out, bytes);
    else
#endif
        for (size_t k = 0; k < bytes; ++k) {
            uint64_t eight;
            std::memcpy(&eight, dots + 8 * k, sizeof eight);
            // Each dot as a 0/1 byte lands on its own bit of the top byte, the first one highest; no two products
            // overlap.
            out[k] = uint8_t(((NonZeroBytes(eight) >> 7) * 0x8040201008040201ull) >> 56);
        }
    if (m_leadingMask) StoreBE(out, (LoadBE(out) & ~m_leadingMask) | (firstOld & m_leadingMask));
    if (m_trailingMask) StoreBE(lastWord, (LoadBE(lastWord) & ~m_trailingMask) | (lastOld & m_trailingMask));
}
