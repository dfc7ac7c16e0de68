#pragma once
// The one gate in front of every kernel the tree builds for several instruction sets: which level of the
// processor's instruction sets this machine offers (probed once, on first use, safe from any thread), and the
// highest level the process lets kernels run. Every choice among the builds of a kernel asks AllowedCpuLevel and
// takes the best build at or below it.
//
// The product runs at the offered level. Only the test-only library VelkorCpuLimit (testing/cpu_limit.h) lowers
// the limit, to hold each build of a kernel to its plain form on a machine that offers more: this library reads
// the limit through a hook that library alone defines, so no product binary can set it.
#include "platform/kernel/velkor_kernel_export.h"
#include <cstdint>
#include <string>

VELKOR_KERNEL_INTERFACE_BEGIN

// Each level holds every one below it. Off x86-64 the processor offers Baseline.
enum class CpuLevel : uint8_t {
    // Only below the processor, through the test limit: a kernel that keeps a plain form apart from its builds
    // (the white layer's pixel by pixel one) runs it, the others their baseline build.
    Plain,
    Baseline,   // what the architecture always has (x86-64: SSE2)
    Sse42,      // + SSE3, SSSE3, SSE4.1, SSE4.2 and POPCNT
    Avx2,       // + AVX, AVX2, BMI1, BMI2 and FMA
    Avx512,     // + AVX-512 F, BW, CD, DQ and VL
    Avx512Bits, // + AVX-512 VBMI, VPOPCNTDQ and GFNI: byte permutes, vector population counts, affine bit transforms
};
constexpr CpuLevel kTopCpuLevel = CpuLevel::Avx512Bits;

// The highest level this processor (and its operating system, for the vector registers) runs.
CpuLevel OfferedCpuLevel();
// The highest level kernels may use now: the offered one, or below it while a test's limit holds.
CpuLevel AllowedCpuLevel();
inline bool CpuLevelAllowed(CpuLevel level)
{
    return level <= AllowedCpuLevel();
}

// "Plain", "Baseline", "SSE4.2", "AVX2", "AVX-512", "AVX-512 bits".
const char* CpuLevelName(CpuLevel level);
// What this processor lacks of the level, its instruction sets named as the processor reports them ("avx512vbmi
// gfni"); empty when it offers the level.
std::string CpuLevelLacks(CpuLevel level);

VELKOR_KERNEL_INTERFACE_END
