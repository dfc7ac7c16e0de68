#pragma once
// Four generator states in one 256-bit vector: the step and the product of the generator, and the store of four
// consecutive values of four lanes into their lanes' runs. For the bulk draws of the mask builders, each vector
// element a lane of consecutive draws that starts where a jump put it.
#include "passproc/internal/pass_random.h"
#include "platform/kernel/cpu_level.h"

#if defined(__x86_64__)
#include <immintrin.h>

// The builds run where the CPU feature gate allows CpuLevel::Avx2 and CpuLevel::Avx512 (512-bit vectors with
// 64-bit products: AVX-512 F and DQ).
#define PASS_RANDOM_AVX2 __attribute__((target("avx2")))
#define PASS_RANDOM_AVX512 __attribute__((target("avx512f,avx512dq,avx2")))

// CPassRandom::Step on each of four states.
PASS_RANDOM_AVX2 inline __m256i StepFour(__m256i s)
{
    s = _mm256_xor_si256(s, _mm256_srli_epi64(s, 12));
    s = _mm256_xor_si256(s, _mm256_slli_epi64(s, 25));
    return _mm256_xor_si256(s, _mm256_srli_epi64(s, 27));
}

// The low 64 bits of each state times the generator's multiplier, made of 32-bit products.
PASS_RANDOM_AVX2 inline __m256i ProductFour(__m256i s)
{
    const __m256i low = _mm256_set1_epi64x(0x4F6CDD1D);
    const __m256i high = _mm256_set1_epi64x(0x2545F491);
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(s, 32), low), _mm256_mul_epu32(s, high));
    return _mm256_add_epi64(_mm256_mul_epu32(s, low), _mm256_slli_epi64(cross, 32));
}

// Four consecutive 32-bit values of four lanes (one value in the low half of each 64-bit element of d0 to d3) to
// out, out + stride, out + 2 stride and out + 3 stride, four values each.
PASS_RANDOM_AVX2 inline void StoreFour(__m256i d0, __m256i d1, __m256i d2, __m256i d3, int32_t* out, size_t stride)
{
    const __m256i a = _mm256_or_si256(d0, _mm256_slli_epi64(d1, 32));
    const __m256i b = _mm256_or_si256(d2, _mm256_slli_epi64(d3, 32));
    const __m256i even = _mm256_unpacklo_epi64(a, b); // lanes 0 and 2
    const __m256i odd = _mm256_unpackhi_epi64(a, b);  // lanes 1 and 3
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(even));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + stride), _mm256_castsi256_si128(odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * stride), _mm256_extracti128_si256(even, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * stride), _mm256_extracti128_si256(odd, 1));
}

// g++ 12's headers start several AVX-512 intrinsics from a deliberately undefined vector and then warn that it
// is used uninitialised; it never is.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// CPassRandom::Step on each of eight states.
PASS_RANDOM_AVX512 inline __m512i StepEight(__m512i s)
{
    s = _mm512_xor_si512(s, _mm512_srli_epi64(s, 12));
    s = _mm512_xor_si512(s, _mm512_slli_epi64(s, 25));
    return _mm512_xor_si512(s, _mm512_srli_epi64(s, 27));
}

// Four consecutive 32-bit values of eight lanes (one value in the low half of each 64-bit element of d0 to d3) to
// out + l × stride for lane l, four values each.
PASS_RANDOM_AVX512 inline void StoreEight(__m512i d0, __m512i d1, __m512i d2, __m512i d3, int32_t* out, size_t stride)
{
    const __m512i a = _mm512_or_si512(d0, _mm512_slli_epi64(d1, 32));
    const __m512i b = _mm512_or_si512(d2, _mm512_slli_epi64(d3, 32));
    const __m512i even = _mm512_unpacklo_epi64(a, b); // lanes 0, 2, 4, 6
    const __m512i odd = _mm512_unpackhi_epi64(a, b);  // lanes 1, 3, 5, 7
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_castsi512_si128(even));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + stride), _mm512_castsi512_si128(odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * stride), _mm512_extracti32x4_epi32(even, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * stride), _mm512_extracti32x4_epi32(odd, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * stride), _mm512_extracti32x4_epi32(even, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 5 * stride), _mm512_extracti32x4_epi32(odd, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 6 * stride), _mm512_extracti32x4_epi32(even, 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 7 * stride), _mm512_extracti32x4_epi32(odd, 3));
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
