#include "passproc/internal/pass_random.h"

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

#if defined(__x86_64__)
// The draws of four states reduced below d (see CPassRandomRemainders), one in each 64-bit element.
PASS_RANDOM_AVX2 inline __m256i RemaindersOfFour(__m256i s, __m256i d, __m256i magic, __m128i shift)
{
    const __m256i a = _mm256_srli_epi64(ProductFour(s), 33);
    const __m256i q = _mm256_srl_epi64(_mm256_mul_epu32(a, magic), shift);
    return _mm256_sub_epi64(a, _mm256_mul_epu32(q, d));
}

// Eight generators side by side, each count draws (a multiple of four) reduced below the divisor from its state
// on into out + l × stride; the states are moved on.
PASS_RANDOM_AVX2 void RemaindersOfEightLanes(uint64_t* states, size_t count, uint32_t divisor, uint32_t magic,
                                             int shift, int32_t* out, size_t stride)
{
    const __m256i d = _mm256_set1_epi64x(divisor);
    const __m256i m = _mm256_set1_epi64x(magic);
    const __m128i sh = _mm_cvtsi32_si128(shift);
    __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states));
    __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + 4));
    for (size_t k = 0; k < count; k += 4) {
        __m256i r[8];
        for (int t = 0; t < 4; ++t) {
            s0 = StepFour(s0);
            s1 = StepFour(s1);
            r[t] = RemaindersOfFour(s0, d, m, sh);
            r[4 + t] = RemaindersOfFour(s1, d, m, sh);
        }
        StoreFour(r[0], r[1], r[2], r[3], out + k, stride);
        StoreFour(r[4], r[5], r[6], r[7], out + 4 * stride + k, stride);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states), s0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + 4), s1);
}
#endif

} // namespace

CPassRandomBelow::CPassRandomBelow(uint32_t divisor) : m_divisor(divisor > 0 ? divisor : 1)
{
    // For numerators below 2^31: with l = ceil(log2 divisor), the magic ceil(2^(31 + l) / divisor) is below 2^32
    // and the quotient (a × magic) >> (31 + l) is exact.
    const int l = m_divisor > 1 ? std::bit_width(m_divisor - 1) : 0;
    m_shift = 31 + l;
    m_magic = uint32_t(((uint64_t(1) << m_shift) + m_divisor - 1) / m_divisor);
}

void CPassRandomBelow::DrawLanes(uint64_t* states, size_t count, int32_t* out, size_t stride) const
{
    size_t done = 0;
#if defined(__x86_64__)
    if (CpuLevelAllowed(CpuLevel::Avx2)) {
        done = count / 4 * 4;
        RemaindersOfEightLanes(states, done, m_divisor, m_magic, m_shift, out, stride);
    }
#endif
    for (size_t l = 0; l < kLanes; ++l) {
        CPassRandom lane;
        lane.SetState(states[l]);
        for (size_t i = done; i < count; ++i)
            out[l * stride + i] = Reduce(uint32_t(lane.Next()));
        states[l] = lane.State();
    }
}

CPassRandomRemainders::CPassRandomRemainders(size_t count, uint32_t divisor)
    : m_count(count), m_laneDraws((count + CPassRandomBelow::kLanes - 1) / CPassRandomBelow::kLanes), m_below(divisor),
      m_lane(m_laneDraws), m_whole(count)
{
}

void CPassRandomRemainders::Draw(CPassRandom& random, int32_t* out) const
{
    // Lane l takes the draws from l × laneDraws on, from the state jumped there; the last lane may run past count.
    uint64_t states[CPassRandomBelow::kLanes] = {random.State()};
    for (size_t l = 1; l < CPassRandomBelow::kLanes; ++l)
        states[l] = m_lane(states[l - 1]);
    random.SetState(m_whole(random.State()));
    m_below.DrawLanes(states, m_laneDraws, out, m_laneDraws);
}
