/*
 * Tests the processor probe and the test limit across every level. The offered level lacks
 * nothing, and each level above it names what is missing. A scoped limit lowers the allowed level
 * to the smaller of itself and the offered one, and restores the earlier limit when it ends.
 * Threads that call at the same moment all get one probed level.
 */
#include "platform/kernel/cpu_level.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/testing/cpu_limit.h"

namespace {

TEST(CpuLevel, TheOfferedLevelLacksNothingAndTheOneAboveItNamesWhatIsMissing)
{
    const CpuLevel offered = OfferedCpuLevel();
    EXPECT_GE(offered, CpuLevel::Baseline);
    for (CpuLevel level : kEveryCpuLevel) {
        if (level <= offered) {
            EXPECT_EQ(CpuLevelLacks(level), "") << CpuLevelName(level);
            EXPECT_EQ(CpuLevelSkipReason(level), "") << CpuLevelName(level);
        } else {
            EXPECT_NE(CpuLevelLacks(level), "") << CpuLevelName(level);
            EXPECT_NE(CpuLevelSkipReason(level).find(CpuLevelName(level)), std::string::npos);
        }
    }
    std::set<std::string> names;
    for (CpuLevel level : kEveryCpuLevel)
        names.insert(CpuLevelName(level));
    // Every level's name differs, so the set holds one name per level.
    EXPECT_EQ(names.size(), std::size(kEveryCpuLevel));
}

TEST(CpuLevel, TheLimitLowersTheAllowedLevelNeverRaisesItAndItsScopePutsTheOneBeforeBack)
{
    const CpuLevel offered = OfferedCpuLevel();
    ASSERT_EQ(AllowedCpuLevel(), offered);
    for (CpuLevel level : kEveryCpuLevel) {
        CCpuLevelLimit limit(level);
        // A limit above the offered level never raises it: on an Avx2 machine, a limit of Avx512
        // still gives Avx2.
        EXPECT_EQ(AllowedCpuLevel(), std::min(level, offered)) << CpuLevelName(level);
        // Plain is the lowest level, so every limit allows it.
        EXPECT_TRUE(CpuLevelAllowed(CpuLevel::Plain));
        EXPECT_EQ(CpuLevelAllowed(level), level <= offered) << CpuLevelName(level);
        {
            CCpuLevelLimit inner(CpuLevel::Plain);
            EXPECT_EQ(AllowedCpuLevel(), CpuLevel::Plain);
        }
        EXPECT_EQ(AllowedCpuLevel(), std::min(level, offered)) << CpuLevelName(level);
    }
    EXPECT_EQ(AllowedCpuLevel(), offered);
    LimitCpuLevel(CpuLevel::Baseline);
    EXPECT_EQ(AllowedCpuLevel(), CpuLevel::Baseline);
    // The top level as the limit gives back the offered level, since none lies above it.
    LimitCpuLevel(kTopCpuLevel);
    EXPECT_EQ(AllowedCpuLevel(), offered);
}

TEST(CpuLevel, ThreadsAskingAtOnceAllSeeTheOneLevel)
{
    std::vector<CpuLevel> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = OfferedCpuLevel(); });
    for (auto& t : threads)
        t.join();
    for (CpuLevel level : seen)
        EXPECT_EQ(level, OfferedCpuLevel());
}

} // namespace
