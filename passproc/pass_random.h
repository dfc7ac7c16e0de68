#pragma once
// The pass processor's own random source. The screen and mask builders draw from one generator that the
// processor owns, so a test that seeds it gets the same dots on every run and on every machine, and two
// processors never disturb each other's sequence the way a process-wide generator would.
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
        // xorshift64*: cheap enough for one draw per halftoned pixel.
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return static_cast<int>((m_state * 0x2545F4914F6CDD1Dull) >> 33);
    }

    // The whole state, for a user that draws ahead in bulk (the halftoner) and then moves the generator on by
    // the draws it used. The generator is xorshift64* on this one word.
    uint64_t State() const { return m_state; }
    void SetState(uint64_t state) { m_state = state; }

  private:
    uint64_t m_state = 1;
};
