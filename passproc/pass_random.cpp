#include "passproc/pass_random.h"

#include <bit>
#include <vector>

#include "passproc/internal/random_lanes.h"

CPassRandomJump::CPassRandomJump(uint64_t steps)
{
    // Squares of one step, taken where steps has a bit.
    CPassRandomJump power;
    for (size_t j = 0; j < 64; ++j) {
        m_images[j] = uint64_t(1) << j;
        power.m_images[j] = CPassRandom::Step(uint64_t(1) << j);
    }
    for (; steps != 0; steps >>= 1) {
        if (steps & 1) *this = After(power);
        if (steps > 1) power = power.After(power);
    }
}

CPassRandomJump CPassRandomJump::After(const CPassRandomJump& other) const
{
    CPassRandomJump out;
    for (size_t j = 0; j < 64; ++j)
        out.m_images[j] = (*this)(other.m_images[j]);
    return out;
}

namespace {

size_t LaneDrawsOf(size_t count, size_t lanes)
{
    return ((count + lanes - 1) / lanes + 3) / 4 * 4;
}

#if defined(__x86_64__)
// The draws of four states reduced below d (see CPassRandomRemainders), one in each 64-bit element.
PASS_RANDOM_AVX2 inline __m256i RemaindersOfFour(__m256i s, __m256i d, __m256i magic, __m128i shift)
{
    const __m256i a = _mm256_srli_epi64(ProductFour(s), 33);
    const __m256i q = _mm256_srl_epi64(_mm256_mul_epu32(a, magic), shift);
    return _mm256_sub_epi64(a, _mm256_mul_epu32(q, d));
}

// Eight lanes of draws reduced below the divisor, lane l's from starts[l] into out + l × laneDraws.
PASS_RANDOM_AVX2 void RemaindersOfEightLanes(const uint64_t* starts, size_t laneDraws, uint32_t divisor, uint32_t magic,
                                             int shift, int32_t* out)
{
    const __m256i d = _mm256_set1_epi64x(divisor);
    const __m256i m = _mm256_set1_epi64x(magic);
    const __m128i sh = _mm_cvtsi32_si128(shift);
    __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(starts));
    __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(starts + 4));
    for (size_t k = 0; k < laneDraws; k += 4) {
        __m256i r[8];
        for (int t = 0; t < 4; ++t) {
            s0 = StepFour(s0);
            s1 = StepFour(s1);
            r[t] = RemaindersOfFour(s0, d, m, sh);
            r[4 + t] = RemaindersOfFour(s1, d, m, sh);
        }
        StoreFour(r[0], r[1], r[2], r[3], out + k, laneDraws);
        StoreFour(r[4], r[5], r[6], r[7], out + 4 * laneDraws + k, laneDraws);
    }
}
#endif

} // namespace

CPassRandomRemainders::CPassRandomRemainders(size_t count, uint32_t divisor)
    : m_count(count), m_laneDraws(LaneDrawsOf(count, kLanes)), m_divisor(divisor > 0 ? divisor : 1),
      m_lane(m_laneDraws), m_whole(count)
{
    // For numerators below 2^31: with l = ceil(log2 divisor), the magic ceil(2^(31 + l) / divisor) is below 2^32
    // and the quotient (a × magic) >> (31 + l) is exact.
    const int l = m_divisor > 1 ? std::bit_width(m_divisor - 1) : 0;
    m_shift = 31 + l;
    m_magic = uint32_t(((uint64_t(1) << m_shift) + m_divisor - 1) / m_divisor);
}

void CPassRandomRemainders::Draw(CPassRandom& random, int32_t* out) const
{
    const uint64_t state = random.State();
    random.SetState(m_whole(state));
    const auto reduce = [this](uint32_t a) {
        const uint32_t q = uint32_t((uint64_t(a) * m_magic) >> m_shift);
        return int32_t(a - q * m_divisor);
    };
#if defined(__x86_64__)
    if (m_count >= 8 * kLanes && HasAvx2()) {
        uint64_t starts[kLanes] = {state};
        for (size_t l = 1; l < kLanes; ++l)
            starts[l] = m_lane(starts[l - 1]);
        RemaindersOfEightLanes(starts, m_laneDraws, m_divisor, m_magic, m_shift, out);
        return;
    }
#endif
    CPassRandom sequence;
    sequence.SetState(state);
    for (size_t i = 0; i < m_count; ++i)
        out[i] = reduce(uint32_t(sequence.Next()));
}
