// The hand-off between the pass preparation and the converter threads.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "passproc/printdataproc.h"
#include "passproc/testing/param_block.h"
#include "passproc/testing/probe.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/clock.h"

namespace {

constexpr uint32_t kStride = 64; // source bytes per row
constexpr uint32_t kRows = 16;

struct PassResult
{
    std::vector<std::vector<uint8_t>> destinations;
    std::vector<float> ink;
    std::multiset<int> taken;
};

// Runs passes over every active slot on a processor with the given thread count and head type, the sources
// filled from a fixed seed; inactive slots (every fifth channel) are never handed over.
PassResult RunPasses(int threads, uint32_t headType, int channels, int passes)
{
    auto param = MakePassParam(uint32_t(channels), headType, 0, kRows);
    CScratchFolder folder;
    CPrintDataProc proc;
    CPrintDataProcProbe probe(proc);
    proc.SetConverterCountOverride(threads);
    EXPECT_EQ(proc.SetPrintParam(param.get()), 1);
    proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
    EXPECT_EQ(proc.ConverterCount(), threads);
    probe.SetBitsPerPixel(2);
    probe.SetConversion(kStride, kRows);
    for (int s = 0; s < channels; ++s)
        EXPECT_TRUE(probe.PrepareSlot(s, kStride * kRows, kStride * kRows));

    std::mt19937 gen(1234);
    PassResult result;
    for (int pass = 0; pass < passes; ++pass) {
        for (int s = 0; s < channels; ++s) {
            if (s % 5 == 4) continue;
            for (uint32_t i = 0; i < kStride * kRows; ++i)
                probe.Source(s)[i] = uint8_t(gen() & 0xFF);
            probe.HandOver(s);
        }
        probe.Collect([&](int s) {
            EXPECT_EQ(probe.State(s), 3u);
            result.taken.insert(s);
        });
        for (int s = 0; s < channels; ++s)
            EXPECT_NE(probe.State(s), 1u) << "slot " << s << " left unconverted";
    }
    for (int s = 0; s < channels; ++s) {
        result.destinations.emplace_back(probe.Destination(s), probe.Destination(s) + probe.DestinationBytes(s));
        result.ink.push_back(probe.Ink(s));
    }
    return result;
}

TEST(ConverterThreads, OneAndTwoThreadsGiveTheSameSlots)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    const uint64_t start = clock.NowMs();
    for (uint32_t headType : {0u, 17u}) {
        const PassResult one = RunPasses(1, headType, 64, 3);
        const PassResult two = RunPasses(2, headType, 64, 3);
        EXPECT_EQ(one.destinations, two.destinations) << "head type " << headType;
        EXPECT_EQ(one.taken, two.taken) << "head type " << headType;
        if (headType == 0) {
            EXPECT_EQ(one.ink, two.ink);
        }
        // Every active slot was taken back exactly once per pass.
        for (int s = 0; s < 64; ++s)
            EXPECT_EQ(one.taken.count(s), s % 5 == 4 ? 0u : 3u) << s;
    }
    EXPECT_EQ(clock.NowMs(), start) << "no wait of the hand-off timed out";
}

TEST(ConverterThreads, OneThreadConvertsEverySlotOfAngledHeads)
{
    // 40 channels: two whole blocks of 16 and a part block, all owned by the one thread.
    const PassResult result = RunPasses(1, 17, 40, 1);
    for (int s = 0; s < 40; ++s)
        EXPECT_EQ(result.taken.count(s), s % 5 == 4 ? 0u : 1u) << s;
}

TEST(ConverterThreads, InkIsEstimatedFromTheConvertedSlot)
{
    auto param = MakePassParam(2, 0, 0, kRows);
    CScratchFolder folder;
    CPrintDataProc proc;
    CPrintDataProcProbe probe(proc);
    proc.SetConverterCountOverride(1);
    ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
    proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
    probe.SetBitsPerPixel(1);
    probe.SetConversion(kStride, kRows);
    ASSERT_TRUE(probe.PrepareSlot(0, kStride * kRows, kStride * kRows));
    std::fill_n(probe.Source(0), kStride * kRows, 0xFF);
    probe.HandOver(0);
    probe.Collect();
    EXPECT_FLOAT_EQ(probe.Ink(0), float(kStride * kRows * 8 * 7) / 1e6f);
}

TEST(ConverterThreads, PassWithoutActiveSlotsDoesNotWait)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    auto param = MakePassParam(32, 0, 0, kRows);
    CScratchFolder folder;
    CPrintDataProc proc;
    CPrintDataProcProbe probe(proc);
    proc.SetConverterCountOverride(2);
    ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
    proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
    const uint64_t start = clock.NowMs();
    int taken = 0;
    probe.Collect([&](int) { ++taken; });
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(clock.NowMs(), start);
}

TEST(ConverterThreads, DestructionUnderLoad)
{
    // Slots handed over and never collected: the destructor must end the threads before their buffers go.
    // Run under the sanitizers this catches a converter writing into freed memory.
    for (int threads : {1, 2}) {
        auto param = MakePassParam(256, 0, 0, 64);
        CScratchFolder folder;
        auto proc = std::make_unique<CPrintDataProc>();
        CPrintDataProcProbe probe(*proc);
        proc->SetConverterCountOverride(threads);
        ASSERT_EQ(proc->SetPrintParam(param.get()), 1);
        proc->InitModule(const_cast<char*>(folder.Path().c_str()), 0);
        probe.SetBitsPerPixel(2);
        probe.SetConversion(1024, 64);
        for (int s = 0; s < 256; ++s) {
            ASSERT_TRUE(probe.PrepareSlot(s, 1024 * 64, 1024 * 64));
            std::fill_n(probe.Source(s), 1024 * 64, uint8_t(s));
        }
        for (int s = 0; s < 256; ++s)
            probe.HandOver(s);
        proc.reset();
    }
}

} // namespace
