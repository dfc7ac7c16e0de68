// Conversion of one whole pass of each machine profile, against a plain memory copy of the same bytes (every
// slot's source block into its destination) timed in the same run.
//
//   convert_bench [benchmark options]
//
// Profiles (channels x rows, 2 bits a pixel): small roll 8 x 200 over 45,354 px (18 MB), flatbed 32 x 320 over
// 59,055 px (151 MB), wide industrial 64 x 320 over 90,709 px (464 MB). Counters: bytes_per_second of source
// converted, copy_ratio = copy time / conversion time, each the median over the iterations, the copy timed after
// each conversion (1.0: as fast as copying the bytes). fast:2 is the fast form held to its AVX2 build, to compare
// with the best one the processor offers in the same run. As in the processor, the converter threads live across
// passes and are woken for each one; each takes every n-th slot.
//
// BM_ConvertKind: the small roll's pass in the other kinds of pass, fast form on two threads (kind 0: 2-bit
// forward, as above; 1: 1-bit; 2: 4-bit; 3: mirrored; 4: every second column; 5: mirrored, every second column).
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
#include "passproc/convert/internal/convert_internal.h"
#include "platform/kernel/testing/cpu_limit.h"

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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The kinds of pass of BM_ConvertKind: bits a pixel, columns left to right, the X divider.
struct Kind
{
    int bits;
    bool forward;
    int divider;
};
constexpr Kind kKinds[] = {{2, true, 1}, {1, true, 1}, {4, true, 1}, {2, false, 1}, {2, true, 2}, {2, false, 2}};

// Times passes of one profile and kind; form 0 plain, 1 fast, 2 fast held to its AVX2 build.
void RunPasses(benchmark::State& state, int profileIndex, int coverage, int form, int threads, const Kind& kind)
{
    const Profile& profile = kProfiles[profileIndex];
    const ConvertForm convertForm = form ? ConvertForm::Fast : ConvertForm::Reference;
    LimitCpuLevel(form == 2 ? CpuLevel::Avx2 : kTopCpuLevel);
    Pass& pass = PassOf(profileIndex, coverage);

    // The same source bytes whatever the pixel size: a line of b bits a pixel holds stride x 8 / b pixels.
    ConvertPass values;
    values.headType = 0;
    values.bitsPerPixel = kind.bits;
    values.sourceStride = profile.stride;
    values.rows = profile.rows;
    values.byteWise = (profile.rows * kind.bits) % 32 != 0;
    values.width = static_cast<int>(std::min<long>(profile.width * kBits / kind.bits, profile.stride * 8 / kind.bits));
    values.forward = kind.forward;
    values.divider = kind.divider;
    values.trim = true;
    UsedColumnRange range;
    values.range = &range;
    std::vector<float> ink(pass.sources.size());

    auto convertSlots = [&](int first) {
        for (size_t c = static_cast<size_t>(first); c < pass.sources.size(); c += static_cast<size_t>(threads)) {
            ConvertSlot slot{pass.sources[c].get(), pass.dests[c].get(), (c % 2) != 0, 0, 0};
            ConvertChannelSlot(values, slot, &ink[c], convertForm);
        }
    };
    ConverterPool pool(threads, convertSlots);
    // One untimed pass of the fast form: the threads' buffers are sized and the kernel picked, as after the
    // processor's first pass (the plain form has neither, and a pass of it takes seconds).
    if (convertForm == ConvertForm::Fast) {
        range.Reset(values.ColumnsPerLine());
        pool.RunPass();
    }
    std::vector<double> seconds, copySeconds;
    for (auto _ : state) {
        range.Reset(values.ColumnsPerLine());
        auto t0 = Clock::now();
        pool.RunPass();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        state.SetIterationTime(seconds.back());
        benchmark::DoNotOptimize(ink.data());
        // The copy of the same bytes right after, under the same conditions (not part of the timed figure).
        copySeconds.push_back(pass.CopySeconds());
    }
    const double median = Median(seconds);
    state.counters["copy_ratio"] = Median(copySeconds) / median;
    state.counters["median_ms"] = median * 1e3;
    state.counters["median_bytes_per_second"] = static_cast<double>(pass.Bytes()) / median;
    state.counters["pass_MB"] = static_cast<double>(pass.Bytes()) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pass.Bytes()));
    state.SetLabel(profile.name);
}

// args: profile, coverage %, form (0 plain, 1 fast, 2 fast held to its AVX2 build), converter threads
void BM_ConvertPass(benchmark::State& state)
{
    RunPasses(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
              static_cast<int>(state.range(2)), static_cast<int>(state.range(3)), kKinds[0]);
}

// args: kind, form (1 fast, 2 fast held to its AVX2 build); the small roll at 30 % on two threads
void BM_ConvertKind(benchmark::State& state)
{
    RunPasses(state, 0, 30, static_cast<int>(state.range(1)), 2, kKinds[state.range(0)]);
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

// The plain form takes seconds a pass: two of it, fifteen of the fast forms for a steady median.
void PlainArgs(benchmark::internal::Benchmark* b)
{
    for (int profile = 0; profile < 3; ++profile)
        for (int coverage : {5, 30, 100})
            b->Args({profile, coverage, 0, 1});
}

void FastArgs(benchmark::internal::Benchmark* b)
{
    for (int profile = 0; profile < 3; ++profile) {
        for (int coverage : {5, 30, 100}) {
            b->Args({profile, coverage, 1, 1});
            b->Args({profile, coverage, 1, 2});
            b->Args({profile, coverage, 2, 2});
        }
    }
}

void KindArgs(benchmark::internal::Benchmark* b)
{
    for (int kind = 0; kind < 6; ++kind)
        for (int form : {1, 2})
            b->Args({kind, form});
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
    ->Apply(PlainArgs)
    ->ArgNames({"profile", "coverage", "fast", "threads"})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPass)
    ->Apply(FastArgs)
    ->ArgNames({"profile", "coverage", "fast", "threads"})
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertKind)
    ->Apply(KindArgs)
    ->ArgNames({"kind", "fast"})
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
