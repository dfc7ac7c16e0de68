#pragma once
// The pass processor's own random source. The screen and mask builders draw from one generator that the
// processor owns, so a test that seeds it gets the same dots on every run and on every machine, and two
// processors never disturb each other's sequence the way a process-wide generator would.
#include <array>
#include <cstddef>
#include <cstdint>

class CPassRandom
{
  public:
    explicit CPassRandom(uint64_t seed = 1) { Seed(seed); }

    void Seed(uint64_t seed)
    {
        // splitmix64 spreads any seed, 0 included, over the whole state.
        uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        m_state = (z ^ (z >> 31)) | 1;
    }

    // A draw in 0 .. 0x7FFFFFFF, like the C library's rand on this platform.
    int Next()
    {
        m_state = Step(m_state);
        return DrawOf(m_state);
    }

    // The whole state, for a user that draws ahead in bulk (the halftoner) and then moves the generator on by
    // the draws it used. The generator is xorshift64* on this one word.
    uint64_t State() const { return m_state; }
    void SetState(uint64_t state) { m_state = state; }

    // xorshift64*: one step of the state, and the draw the state after a step gives.
    static constexpr uint64_t Step(uint64_t state)
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state;
    }
    static constexpr int DrawOf(uint64_t state) { return static_cast<int>((state * 0x2545F4914F6CDD1Dull) >> 33); }

  private:
    uint64_t m_state = 1;
};

// Any number of steps of the generator at once. A step only shifts and exclusive-ors the bits of the state, so it
// is linear over them and n steps are one 64 x 64 bit matrix: a builder that knows how many draws come before its
// part can start there without making them (lanes of draws side by side, a second thread).
class CPassRandomJump
{
  public:
    explicit CPassRandomJump(uint64_t steps);
    // The state steps on from state.
    uint64_t operator()(uint64_t state) const
    {
        uint64_t out = 0;
        for (size_t j = 0; j < 64; ++j)
            out ^= m_images[j] & (0 - ((state >> j) & 1));
        return out;
    }

  private:
    CPassRandomJump() = default;
    // this after other (the matrices of one generator commute, so also other after this).
    CPassRandomJump After(const CPassRandomJump& other) const;

    std::array<uint64_t, 64> m_images{}; // what each single-bit state becomes
};

// Draws reduced below a divisor in bulk, draw % divisor, for eight generators side by side (with 256-bit vectors
// where the processor has them): a builder that knows where each of its rows' draws start gives each row a lane.
class CPassRandomBelow
{
  public:
    static constexpr size_t kLanes = 8;
    explicit CPassRandomBelow(uint32_t divisor);
    // For l < kLanes: count draws of the generator in states[l] into out + l × stride on, states[l] moved on by
    // count.
    void DrawLanes(uint64_t* states, size_t count, int32_t* out, size_t stride) const;
    int32_t Reduce(uint32_t draw) const
    {
        const uint32_t q = uint32_t((uint64_t(draw) * m_magic) >> m_shift);
        return int32_t(draw - q * m_divisor);
    }

  private:
    uint32_t m_divisor;
    // draw % divisor for a draw < 2^31 as draw - ((draw × m_magic) >> m_shift) × divisor (exact over that range).
    uint32_t m_magic;
    int m_shift;
};

// Bulk draws of one fixed count from one generator: out[i] = Next() % divisor for each of the count draws, and the
// generator moved on by count, as that many calls of Next() leave it. The draws are made in lanes of consecutive
// draws that run side by side, each lane starting from the generator jumped ahead to its first draw; the jumps are
// prepared once per count.
class CPassRandomRemainders
{
  public:
    CPassRandomRemainders(size_t count, uint32_t divisor);
    size_t Count() const { return m_count; }
    // Entries out must have: the last lane may run past count.
    size_t Room() const { return CPassRandomBelow::kLanes * m_laneDraws; }
    void Draw(CPassRandom& random, int32_t* out) const;

  private:
    size_t m_count;
    size_t m_laneDraws;
    CPassRandomBelow m_below;
    CPassRandomJump m_lane;
    CPassRandomJump m_whole;
};
