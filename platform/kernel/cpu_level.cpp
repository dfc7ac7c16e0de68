#include "platform/kernel/cpu_level.h"

#include <initializer_list>
#include <string_view>

// The limit of the test-only library (testing/cpu_limit.cpp): a weak reference, null in every product binary.
// It returns the level as a number, above kTopCpuLevel when no limit holds.
extern "C" __attribute__((weak, visibility("default"))) unsigned VelkorCpuLevelLimit();

namespace {

struct LevelFeatures
{
    CpuLevel level;
    std::initializer_list<const char*> features;
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The instruction sets each level adds to the one below it, by the names the processor probe takes. The probe
// also asks the operating system whether it saves the vector registers an instruction set needs.
bool Supports(const char* feature)
{
    // __builtin_cpu_supports takes only string literals.
#define VELKOR_CPU_FEATURE(name)                                                                                       \
    if (std::string_view(feature) == name) return __builtin_cpu_supports(name) != 0;
    VELKOR_CPU_FEATURE("sse3")
    VELKOR_CPU_FEATURE("ssse3")
    VELKOR_CPU_FEATURE("sse4.1")
    VELKOR_CPU_FEATURE("sse4.2")
    VELKOR_CPU_FEATURE("popcnt")
    VELKOR_CPU_FEATURE("avx")
    VELKOR_CPU_FEATURE("avx2")
    VELKOR_CPU_FEATURE("bmi")
    VELKOR_CPU_FEATURE("bmi2")
    VELKOR_CPU_FEATURE("fma")
    VELKOR_CPU_FEATURE("avx512f")
    VELKOR_CPU_FEATURE("avx512bw")
    VELKOR_CPU_FEATURE("avx512cd")
    VELKOR_CPU_FEATURE("avx512dq")
    VELKOR_CPU_FEATURE("avx512vl")
    VELKOR_CPU_FEATURE("avx512vbmi")
    VELKOR_CPU_FEATURE("avx512vpopcntdq")
    VELKOR_CPU_FEATURE("gfni")
#undef VELKOR_CPU_FEATURE
    return false;
}

const LevelFeatures kLevels[] = {
    {CpuLevel::Sse42, {"sse3", "ssse3", "sse4.1", "sse4.2", "popcnt"}},
    {CpuLevel::Avx2, {"avx", "avx2", "bmi", "bmi2", "fma"}},
    {CpuLevel::Avx512, {"avx512f", "avx512bw", "avx512cd", "avx512dq", "avx512vl"}},
    {CpuLevel::Avx512Bits, {"avx512vbmi", "avx512vpopcntdq", "gfni"}},
};
#else
bool Supports(const char*)
{
    return false;
}
const LevelFeatures kLevels[] = {
    {CpuLevel::Sse42, {"sse4.2"}},
    {CpuLevel::Avx2, {"avx2"}},
    {CpuLevel::Avx512, {"avx512f"}},
    {CpuLevel::Avx512Bits, {"avx512vbmi"}},
};
#endif

bool LevelFeaturesPresent(const LevelFeatures& l)
{
    for (const char* f : l.features)
        if (!Supports(f)) return false;
    return true;
}

} // namespace

CpuLevel OfferedCpuLevel()
{
    static const CpuLevel offered = [] {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        __builtin_cpu_init();
#endif
        CpuLevel level = CpuLevel::Baseline;
        for (const LevelFeatures& l : kLevels) {
            if (!LevelFeaturesPresent(l)) break;
            level = l.level;
        }
        return level;
    }();
    return offered;
}

CpuLevel AllowedCpuLevel()
{
    const CpuLevel offered = OfferedCpuLevel();
    if (!VelkorCpuLevelLimit) return offered;
    const unsigned limit = VelkorCpuLevelLimit();
    return limit < unsigned(offered) ? CpuLevel(limit) : offered;
}

const char* CpuLevelName(CpuLevel level)
{
    switch (level) {
    case CpuLevel::Plain:
        return "Plain";
    case CpuLevel::Baseline:
        return "Baseline";
    case CpuLevel::Sse42:
        return "SSE4.2";
    case CpuLevel::Avx2:
        return "AVX2";
    case CpuLevel::Avx512:
        return "AVX-512";
    case CpuLevel::Avx512Bits:
        return "AVX-512 bits";
    }
    return "?";
}

std::string CpuLevelLacks(CpuLevel level)
{
    OfferedCpuLevel(); // the probe set up
    std::string lacks;
    for (const LevelFeatures& l : kLevels) {
        if (l.level > level) break;
        for (const char* f : l.features)
            if (!Supports(f)) {
                if (!lacks.empty()) lacks += ' ';
                lacks += f;
            }
    }
    return lacks;
}
