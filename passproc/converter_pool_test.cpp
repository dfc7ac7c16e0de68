// The converter pool: the hand-off between the pass preparation and the converter threads, with the channel-order
// conversion behind it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "passproc/convert/channel_convert.h"
#include "passproc/internal/converter_pool.h"
#include "passproc/testing/param_block.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

namespace {

constexpr uint32_t kStride = 64; // source bytes per row
constexpr uint32_t kRows = 16;

struct PassSetup
{
    const char* name;
    uint32_t headType;
    uint32_t rows;
    int bits;
    int divider;
    bool trim;
    bool sparse; // each slot's data only in a window of its columns, so that trimming narrows the range
};

struct PassResult
{
    std::vector<std::vector<uint8_t>> output; // per pass: the active slots' destinations, or the pass buffer
    std::vector<std::vector<float>> ink;      // per pass: the active slots' estimates
    std::vector<std::pair<int, int>> ranges;  // per pass: the used-column range
    std::multiset<int> taken;
};

bool Active(int s)
{
    return s % 5 != 4; // every fifth channel is inactive and never handed over
}

// Runs passes over every active slot on a pool with the given thread count, the sources filled from a fixed
// seed, alternating the direction, the column phase and the offset flip from pass to pass. The angled head's slots
// write into a shared pass buffer, 32 channels to a group, as the distribution lays them out. Beside the processor
// the same slots go through the reference form of the conversion; *expected receives what that gives.
PassResult RunPasses(int threads, const PassSetup& setup, int channels, int passes, PassResult* expected = nullptr)
{
    auto param = MakePassParam(uint32_t(channels), setup.headType, 0, setup.rows);
    param->bTrimPasses = setup.trim ? 1 : 0;
    tag_PRT_IMAGE_INFO image{};
    image.nXDpi = 720;
    image.nBytesPerLine = int32_t(kStride);
    image.nWidth = int32_t(kStride) * 8 / setup.bits;
    const int width = image.nWidth;

    const bool angled = setup.headType == uint32_t(convert::kHeadTypeAngled);
    CConverterPool pool;
    EXPECT_TRUE(pool.Start(threads, angled, channels));
    EXPECT_EQ(pool.Threads(), threads);
    const uint32_t sourceBytes = kStride * setup.rows;
    const int channelBlock = int(setup.rows) * setup.bits / 8;
    const uint32_t lineStride = 32 * uint32_t(channelBlock);
    const size_t groupBytes = size_t(width) * lineStride;
    std::vector<uint8_t> passBuffer(angled ? size_t((channels + 31) / 32) * groupBytes : 0);
    for (int s = 0; s < channels; ++s) {
        EXPECT_TRUE(pool.PrepareSlot(s, sourceBytes, sourceBytes));
        if (angled) {
            pool.At(s).destination = passBuffer.data() + size_t(s / 32) * groupBytes;
            pool.At(s).destinationStride = lineStride;
        }
        pool.At(s).flip = s % 3 == 1 ? 1 : 0;
    }

    std::mt19937 gen(1234);
    PassResult result;
    for (int pass = 0; pass < passes; ++pass) {
        const int phase = pass % setup.divider;
        const bool forward = pass % 2 == 0;
        const bool offsetFlip = pass % 3 == 1;
        std::fill(passBuffer.begin(), passBuffer.end(), 0);

        convert::ConvertPass reference =
            convert::MakeConvertPass(*param, image, setup.bits, setup.divider, phase, forward, offsetFlip);
        reference.channelBlockSize = channelBlock;
        pool.SetPass(reference);
        convert::UsedColumnRange referenceRange;
        referenceRange.Reset(reference.ColumnsPerLine());
        reference.range = &referenceRange;
        std::vector<uint8_t> referenceBuffer(passBuffer.size());
        std::vector<std::vector<uint8_t>> referenceSlots;
        std::vector<float> referenceInk;

        for (int s = 0; s < channels; ++s) {
            if (!Active(s)) continue;
            uint8_t* source = pool.At(s).source.get();
            for (uint32_t i = 0; i < sourceBytes; ++i)
                source[i] = uint8_t(gen() & 0xFF);
            if (setup.sparse) {
                const int from = int(gen() % uint32_t(width));
                const int to = from + int(gen() % uint32_t(width / 4 + 1));
                for (uint32_t r = 0; r < setup.rows; ++r) {
                    for (int x = 0; x < width; ++x) {
                        if (x >= from && x < to) continue;
                        for (int j = 0; j < setup.bits; ++j) {
                            const int bit = x * setup.bits + j;
                            source[r * kStride + uint32_t(bit / 8)] &= uint8_t(~(0x80u >> (bit % 8)));
                        }
                    }
                }
            }
            if (expected) {
                convert::ConvertSlot slot;
                slot.source = source;
                slot.reverseRows = s % 3 == 1;
                slot.channelInGroup = s % 32;
                float ink = 0.0f;
                if (angled) {
                    slot.dest = referenceBuffer.data() + size_t(s / 32) * groupBytes;
                    slot.destLineStride = int(lineStride);
                    convert::ConvertChannelSlot(reference, slot, nullptr, convert::ConvertForm::Reference);
                } else {
                    referenceSlots.emplace_back(sourceBytes, 0xEE);
                    slot.dest = referenceSlots.back().data();
                    convert::ConvertChannelSlot(reference, slot, &ink, convert::ConvertForm::Reference);
                    referenceInk.push_back(ink);
                }
            }
            pool.HandOver(s);
        }
        pool.Collect([&](int s) {
            EXPECT_EQ(pool.At(s).state.load(), 3u);
            result.taken.insert(s);
        });
        for (int s = 0; s < channels; ++s)
            EXPECT_NE(pool.At(s).state.load(), 1u) << "slot " << s << " left unconverted";

        std::vector<uint8_t> output;
        std::vector<float> ink;
        if (angled) {
            output = passBuffer;
        } else {
            for (int s = 0; s < channels; ++s) {
                if (!Active(s)) continue;
                const CConverterPool::Slot& slot = pool.At(s);
                output.insert(output.end(), slot.destination, slot.destination + slot.destinationBytes);
                ink.push_back(slot.ink);
            }
        }
        result.output.push_back(std::move(output));
        result.ink.push_back(std::move(ink));
        result.ranges.emplace_back(pool.UsedColumns().First(), pool.UsedColumns().Last());
        if (expected) {
            std::vector<uint8_t> all = referenceBuffer;
            for (const auto& slotBytes : referenceSlots)
                all.insert(all.end(), slotBytes.begin(), slotBytes.end());
            expected->output.push_back(std::move(all));
            expected->ink.push_back(referenceInk);
            expected->ranges.emplace_back(referenceRange.First(), referenceRange.Last());
        }
    }
    return result;
}

const PassSetup kSetups[] = {
    {"general, whole words", 0, kRows, 2, 1, false, false},
    {"general, byte-wise, divider 2, trimmed", 0, 8, 1, 2, true, true},
    {"general, 4 bits, trimmed", 0, 64, 4, 1, true, true},
    {"angled", 17, 64, 2, 1, false, false},
    {"angled, divider 2", 17, 64, 1, 2, true, true},
};

TEST(ConverterThreads, OneAndTwoThreadsGiveTheSameSlotsAndRange)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    const uint64_t start = clock.NowMs();
    for (const PassSetup& setup : kSetups) {
        PassResult expected;
        const PassResult one = RunPasses(1, setup, 64, 4, &expected);
        const PassResult two = RunPasses(2, setup, 64, 4);
        // The threads run the real conversion: what the reference form gives for the same slots.
        EXPECT_EQ(one.output, expected.output) << setup.name;
        EXPECT_EQ(one.ink, expected.ink) << setup.name;
        EXPECT_EQ(one.ranges, expected.ranges) << setup.name;
        // Two threads merge into the same range and, for angled heads, OR into the same pass buffer: nothing lost.
        EXPECT_EQ(one.output, two.output) << setup.name;
        EXPECT_EQ(one.ink, two.ink) << setup.name;
        EXPECT_EQ(one.ranges, two.ranges) << setup.name;
        EXPECT_EQ(one.taken, two.taken) << setup.name;
        // Every active slot was taken back exactly once per pass.
        for (int s = 0; s < 64; ++s)
            EXPECT_EQ(one.taken.count(s), Active(s) ? 4u : 0u) << setup.name << " slot " << s;
    }
    EXPECT_EQ(clock.NowMs(), start) << "no wait of the hand-off timed out";
}

TEST(ConverterThreads, TrimmedRangeIsNarrowerThanTheLine)
{
    // Guards the test above against a range that is the whole line whatever the data.
    PassResult expected;
    const PassResult one = RunPasses(1, kSetups[2], 3, 1, &expected);
    ASSERT_EQ(one.ranges.size(), 1u);
    EXPECT_EQ(one.ranges[0], expected.ranges[0]);
    EXPECT_NE(one.ranges[0], std::make_pair(0, int(kStride) * 8 / 4));
}

TEST(ConverterThreads, OneThreadConvertsEverySlotOfAngledHeads)
{
    // 40 channels: two whole blocks of 16 and a part block, all owned by the one thread.
    const PassResult result = RunPasses(1, kSetups[3], 40, 1);
    for (int s = 0; s < 40; ++s)
        EXPECT_EQ(result.taken.count(s), Active(s) ? 1u : 0u) << s;
}

// A pool with one thread and two slots of kStride x kRows bytes, and the pass of 1-bit data of that size.
struct SmallPool
{
    CConverterPool pool;
    convert::ConvertPass pass;

    SmallPool()
    {
        auto param = MakePassParam(2, 0, 0, kRows);
        tag_PRT_IMAGE_INFO image{};
        image.nXDpi = 720;
        image.nBytesPerLine = int32_t(kStride);
        image.nWidth = int32_t(kStride) * 8;
        pass = convert::MakeConvertPass(*param, image, 1, 1, 0, true, false);
        pass.sourceStride = kStride;
        pass.rows = kRows;
        pass.byteWise = false;
        EXPECT_TRUE(pool.Start(1, false, 2));
        EXPECT_TRUE(pool.PrepareSlot(0, kStride * kRows, kStride * kRows));
    }
    void ConvertFullSlot()
    {
        pool.SetPass(pass);
        std::fill_n(pool.At(0).source.get(), kStride * kRows, 0xFF);
        pool.HandOver(0);
        pool.Collect({});
    }
};

TEST(ConverterThreads, InkIsEstimatedFromTheConvertedSlot)
{
    SmallPool p;
    p.ConvertFullSlot();
    EXPECT_FLOAT_EQ(p.pool.At(0).ink, float(kStride * kRows * 8 * 7) / 1e6f);
}

TEST(ConverterThreads, PassLargerThanTheSlotBuffersIsNotConverted)
{
    // Rows or a stride beyond what the slot's buffers hold would read and write past them.
    const std::pair<long, long> cases[] = {{kStride, 2 * kRows}, {2 * kStride, kRows}};
    for (const auto& [stride, rows] : cases) {
        SmallPool p;
        CLogCapture log;
        p.pass.sourceStride = stride;
        p.pass.rows = rows;
        p.ConvertFullSlot();
        const CConverterPool::Slot& slot = p.pool.At(0);
        EXPECT_EQ(slot.state.load(), 3u);
        EXPECT_TRUE(
            std::all_of(slot.destination, slot.destination + slot.destinationBytes, [](uint8_t v) { return v == 0; }));
        EXPECT_EQ(slot.ink, 0.0f);
        EXPECT_TRUE(log.Contains("passproc", "left unconverted")) << stride << " x " << rows;
    }
}

TEST(ConverterThreads, PassWithoutActiveSlotsDoesNotWait)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CConverterPool pool;
    ASSERT_TRUE(pool.Start(2, false, 32));
    const uint64_t start = clock.NowMs();
    int taken = 0;
    pool.Collect([&](int) { ++taken; });
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(clock.NowMs(), start);
}

TEST(ConverterThreads, DestructionUnderLoad)
{
    // Slots handed over and never collected: the destructor must end the threads before their buffers go.
    // Run under the sanitizers this catches a converter writing into freed memory.
    for (int threads : {1, 2}) {
        auto param = MakePassParam(256, 0, 0, 64);
        tag_PRT_IMAGE_INFO image{};
        image.nXDpi = 720;
        image.nBytesPerLine = 1024;
        image.nWidth = 1024 * 8 / 2;
        auto pool = std::make_unique<CConverterPool>();
        ASSERT_TRUE(pool->Start(threads, false, 256));
        convert::ConvertPass pass = convert::MakeConvertPass(*param, image, 2, 1, 0, true, false);
        pass.sourceStride = 1024;
        pass.rows = 64;
        pool->SetPass(pass);
        for (int s = 0; s < 256; ++s) {
            ASSERT_TRUE(pool->PrepareSlot(s, 1024 * 64, 1024 * 64));
            std::fill_n(pool->At(s).source.get(), 1024 * 64, uint8_t(s));
        }
        for (int s = 0; s < 256; ++s)
            pool->HandOver(s);
        pool.reset();
    }
}

// Side work runs on the pool's first thread, one piece at a time, and its results are there once the wait returns;
// a pool whose thread is not running takes none.
TEST(ConverterPool, PostedWorkRunsOnThePoolsThread)
{
    int value = 0;
    std::thread::id where;
    const std::function<void()> work = [&] {
        where = std::this_thread::get_id();
        ++value;
    };
    CConverterPool idle;
    EXPECT_FALSE(idle.Post(work)) << "no thread started";
    CConverterPool pool;
    ASSERT_TRUE(pool.Start(2, false, 0));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(pool.Post(work));
        pool.WaitPosted();
        EXPECT_EQ(value, i);
        EXPECT_NE(where, std::this_thread::get_id());
    }
    pool.Stop();
    EXPECT_FALSE(pool.Post(work)) << "after the threads ended";
    EXPECT_EQ(value, 3);
}

// The thread's own nice value (Linux keeps one per thread).
int NiceOf(pid_t tid)
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// The nice value a new thread of this process gets when it asks for the priority: what it comes to depends on the
// process's rights and its own nice value.
int NiceAfterAsking(ThreadPriority priority)
{
    int nice = 0;
    std::thread([&] {
        SetCurrentThreadPriority(priority);
        nice = NiceOf(static_cast<pid_t>(syscall(SYS_gettid)));
    }).join();
    return nice;
}

// Posted work runs at the priority it was posted with, and the thread is back at the converters' priority once the
// wait returns.
TEST(ConverterPool, PostedWorkRunsAtItsPriority)
{
    const int normal = NiceAfterAsking(ThreadPriority::Normal);
    const int raised = NiceAfterAsking(CConverterPool::kConverterPriority);
    CConverterPool pool;
    ASSERT_TRUE(pool.Start(1, false, 0));
    struct Case
    {
        ThreadPriority posted;
        int nice;
    };
    for (const Case& c : {Case{ThreadPriority::Normal, normal}, Case{CConverterPool::kConverterPriority, raised},
                          Case{ThreadPriority::Normal, normal}}) {
        pid_t tid = 0;
        int during = 99;
        const std::function<void()> work = [&] {
            tid = static_cast<pid_t>(syscall(SYS_gettid));
            during = NiceOf(tid);
        };
        ASSERT_TRUE(pool.Post(work, c.posted));
        pool.WaitPosted();
        EXPECT_EQ(during, c.nice);
        EXPECT_EQ(NiceOf(tid), raised) << "the converter thread is back at its own priority";
    }
}

} // namespace
