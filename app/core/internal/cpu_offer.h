#pragma once
// What the processor offers of the instruction sets the counting loops of the ink estimate and the white layer
// have builds for; none of them off x86-64.

struct CpuOffer
{
    bool popcnt = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512popcnt = false; // vector population counts
};

inline const CpuOffer& OfferedCpu()
{
    static const CpuOffer offer = [] {
        CpuOffer o;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        __builtin_cpu_init();
        o.popcnt = __builtin_cpu_supports("popcnt");
        o.avx2 = __builtin_cpu_supports("avx2");
        o.avx512f = __builtin_cpu_supports("avx512f");
        o.avx512popcnt = o.avx512f && __builtin_cpu_supports("avx512vpopcntdq");
#endif
        return o;
    }();
    return offer;
}
