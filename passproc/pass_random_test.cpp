/*
 * Checks two ways of moving a CPassRandom ahead against calling Next one draw at a time: a jump
 * applied to the state word, and bulk remainders drawn at each CPU level the machine offers. In
 * both, the values and the final state must match the single draws.
 */
#include "passproc/internal/pass_random.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/testing/cpu_limit.h"

namespace {

TEST(PassRandom, AJumpLandsWhereTheStepsDo)
{
    // Seed 0 is included, and the step counts lie on both sides of 64; a jump of 0 steps must
    // leave the state as seeded.
    for (uint64_t seed : {0ull, 1ull, 0xDEADBEEFull})
        for (uint64_t steps : {0ull, 1ull, 2ull, 63ull, 64ull, 1000ull, 93825ull}) {
            CPassRandom stepped(seed);
            for (uint64_t i = 0; i < steps; ++i)
                stepped.Next();
            CPassRandom jumped(seed);
            jumped.SetState(CPassRandomJump(steps)(jumped.State()));
            EXPECT_EQ(jumped.State(), stepped.State()) << "seed " << seed << " steps " << steps;
        }
}

TEST(PassRandom, BulkRemaindersAreTheDrawsOneByOne)
{
    // Counts around the lanes' sizes and the vector width, divisors from 1 to the largest draw.
    struct
    {
        size_t count;
        uint32_t divisor;
    } cases[] = {{0, 5},       {1, 1},    {7, 70},      {63, 70},           {64, 70},          {65, 3},
                 {1000, 1},    {1001, 2}, {4099, 1024}, {93824, 70},        {93825, 71},       {5000, 1u << 30},
                 {5003, 3000}, {777, 7},  {20000, 255}, {3333, 0x7FFFFFFF}, {3333, 0x40000001}};
    // Each build of the bulk draws: AVX2 lanes and one lane at a time.
    for (CpuLevel level : {CpuLevel::Avx2, CpuLevel::Baseline})
        for (const auto& c : cases) {
            // Levels above what the machine offers are skipped rather than failed.
            if (level > OfferedCpuLevel()) continue;
            CCpuLevelLimit limit(level);
            // Both generators take one seed made from the case: count 7 and divisor 70 give 7 * 31
            // + 70 = 287.
            CPassRandom bulk(uint64_t(c.count) * 31 + c.divisor);
            CPassRandom single(uint64_t(c.count) * 31 + c.divisor);
            const CPassRandomRemainders remainders(c.count, c.divisor);
            // One slot past Room() holds -1, which no remainder can be, so a write beyond the room
            // shows.
            std::vector<int32_t> out(remainders.Room() + 1, -1);
            remainders.Draw(bulk, out.data());
            for (size_t i = 0; i < c.count; ++i)
                ASSERT_EQ(out[i], int32_t(uint32_t(single.Next()) % c.divisor))
                    << "draw " << i << " of " << c.count << " below " << c.divisor << " level " << CpuLevelName(level);
            EXPECT_EQ(out[remainders.Room()], -1) << "written past the room it asks for";
            EXPECT_EQ(bulk.State(), single.State()) << c.count << " draws below " << c.divisor;
        }
}

} // namespace
