// Conversion of one whole pass of each machine profile, against a plain memory copy of the same bytes (every
// slot's source block into its destination) timed in the same run.
//
//   convert_bench [benchmark options]
//
// Profiles (channels x rows, 2 bits a pixel): small roll 8 x 200 over 45,354 px (18 MB), flatbed 32 x 320 over
// 59,055 px (151 MB), wide industrial 64 x 320 over 90,709 px (464 MB). Counters: bytes_per_second of source
// converted, copy_ratio = copy time / conversion time, the copy timed after each conversion (1.0: as fast as
// copying the bytes). fast:2 is the fast form held to its AVX2 build, to compare with the best one the processor
// offers in the same run. As in the processor, the converter threads live across passes and are woken for each
// one; each takes every n-th slot.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "passproc/convert/channel_convert.h"
#include "passproc/convert/convert_internal.h"

using namespace convert;

namespace {

struct Profile
{
    const char* name;
    int channels;
    long rows;
    int width;
    long stride;
};

constexpr Profile kProfiles[] = {
    {"small_roll", 8, 200, 45354, 11340},
    {"flatbed", 32, 320, 59055, 14764},
    {"wide_industrial", 64, 320, 90709, 22680},
};
constexpr int kBits = 2;

using Clock = std::chrono::steady_clock;

// One pass of a profile: every channel's source block and destination.
struct Pass
{
    std::vector<std::unique_ptr<uint8_t[]>> sources;
    std::vector<std::unique_ptr<uint8_t[]>> dests;
    size_t slotBytes = 0;

    Pass(const Profile& p, int coverage)
    {
        slotBytes = static_cast<size_t>(p.rows * p.stride);
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> percent(0, 99);
        for (int c = 0; c < p.channels; ++c) {
            sources.emplace_back(new uint8_t[slotBytes]);
            dests.emplace_back(new uint8_t[slotBytes]);
            uint8_t* s = sources.back().get();
            // Dots at the coverage, in runs of whole bytes so that blank words stay blank.
            for (size_t i = 0; i < slotBytes; i += 64) {
                bool inked = percent(rng) < coverage;
                std::memset(s + i, inked ? static_cast<int>(rng() | 0x11) & 0xFF : 0,
                            std::min<size_t>(64, slotBytes - i));
            }
            std::memset(dests.back().get(), 0, slotBytes);
        }
    }
    // Copies every slot's source block into its destination; returns the seconds taken.
    double CopySeconds()
    {
        auto t0 = Clock::now();
        for (size_t c = 0; c < sources.size(); ++c)
            std::memcpy(dests[c].get(), sources[c].get(), slotBytes);
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    size_t Bytes() const { return slotBytes * sources.size(); }
};

Pass& PassOf(int profile, int coverage)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Pass>> passes;
    auto key = std::make_pair(profile, coverage);
    auto it = passes.find(key);
    if (it == passes.end()) {
        passes.clear(); // one pass in memory at a time: the wide profile alone is about 1 GB
        it = passes.emplace(key, std::make_unique<Pass>(kProfiles[profile], coverage)).first;
    }
    return *it->second;
}

// Converter threads started once and woken for every pass: starting threads for each pass would time their
// creation and their first touch of the conversion's per-thread buffers, which the processor's threads pay once.
class ConverterPool
{
  public:
    ConverterPool(int threads, std::function<void(int)> work) : m_work(std::move(work))
    {
        for (int t = 0; t < threads; ++t)
            m_threads.emplace_back([this, t] { Loop(t); });
    }
    ~ConverterPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& th : m_threads)
            th.join();
    }
    // Runs work(t) on every thread t and returns when all are done.
    void RunPass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_pending = static_cast<int>(m_threads.size());
        ++m_generation;
        m_wake.notify_all();
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

  private:
    void Loop(int t)
    {
        unsigned long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
                if (m_stop) return;
                seen = m_generation;
            }
            m_work(t);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_pending == 0) m_done.notify_one();
        }
    }

    std::function<void(int)> m_work;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    unsigned long m_generation = 0;
    int m_pending = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// args: profile, coverage %, form (0 plain, 1 fast, 2 fast held to its AVX2 build), converter threads
void BM_ConvertPass(benchmark::State& state)
{
    const Profile& profile = kProfiles[state.range(0)];
    const int coverage = static_cast<int>(state.range(1));
    const ConvertForm form = state.range(2) ? ConvertForm::Fast : ConvertForm::Reference;
    detail::LimitKernel(state.range(2) == 2 ? detail::KernelBuild::Avx2 : detail::KernelBuild::Best);
    const int threads = static_cast<int>(state.range(3));
    Pass& pass = PassOf(static_cast<int>(state.range(0)), coverage);

    ConvertPass values;
    values.headType = 0;
    values.bitsPerPixel = kBits;
    values.sourceStride = profile.stride;
    values.rows = profile.rows;
    values.byteWise = (profile.rows * kBits) % 32 != 0;
    values.width = profile.width;
    values.trim = true;
    UsedColumnRange range;
    values.range = &range;
    std::vector<float> ink(pass.sources.size());

    auto convertSlots = [&](int first) {
        for (size_t c = static_cast<size_t>(first); c < pass.sources.size(); c += static_cast<size_t>(threads)) {
            ConvertSlot slot{pass.sources[c].get(), pass.dests[c].get(), (c % 2) != 0, 0, 0};
            ConvertChannelSlot(values, slot, &ink[c], form);
        }
    };
    ConverterPool pool(threads, convertSlots);
    // One untimed pass of the fast form: the threads' buffers are sized and the kernel picked, as after the
    // processor's first pass (the plain form has neither, and a pass of it takes seconds).
    if (form == ConvertForm::Fast) {
        range.Reset(values.ColumnsPerLine());
        pool.RunPass();
    }
    double total = 0;
    double copyTotal = 0;
    for (auto _ : state) {
        range.Reset(values.ColumnsPerLine());
        auto t0 = Clock::now();
        pool.RunPass();
        double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        total += seconds;
        benchmark::DoNotOptimize(ink.data());
        // The copy of the same bytes right after, under the same conditions (not part of the timed figure).
        copyTotal += pass.CopySeconds();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pass.Bytes()));
    state.counters["copy_ratio"] = copyTotal / total;
    state.counters["pass_MB"] = static_cast<double>(pass.Bytes()) / 1e6;
    state.SetLabel(profile.name);
}

void BM_CopyPass(benchmark::State& state)
{
    Pass& pass = PassOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        for (size_t c = 0; c < pass.sources.size(); ++c)
            std::memcpy(pass.dests[c].get(), pass.sources[c].get(), pass.slotBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pass.Bytes()));
    state.SetLabel(kProfiles[state.range(0)].name);
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int profile = 0; profile < 3; ++profile) {
        for (int coverage : {5, 30, 100}) {
            b->Args({profile, coverage, 0, 1});
            b->Args({profile, coverage, 1, 1});
            b->Args({profile, coverage, 1, 2});
            b->Args({profile, coverage, 2, 2});
        }
    }
}

void CopyArgs(benchmark::internal::Benchmark* b)
{
    for (int profile = 0; profile < 3; ++profile)
        for (int coverage : {5, 30, 100})
            b->Args({profile, coverage});
}

} // namespace

// Copy first for each pass, so that the pass is built (and its pages touched) before a conversion is timed.
BENCHMARK(BM_CopyPass)->Apply(CopyArgs)->ArgNames({"profile", "coverage"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPass)
    ->Apply(Args)
    ->ArgNames({"profile", "coverage", "fast", "threads"})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
