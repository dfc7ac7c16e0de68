// The image kernels of the white layer and the ink estimate on lines of the widest print (90,709 pixels at 2 bits
// a pixel, 22,678 bytes a plane line), in megapixels per second on one core, at each level of the CPU feature gate
// the machine offers (a level it lacks is skipped with its reason).
//
// BM_WhiteLine: one line of the white layer by words: the row counts of the next line's planes, the nine bit-rows
// of the line from the counts of three lines, and its preview row (planes: 1, 4 or 6).
// BM_InkLine: the ink counts of one plane line at 2 bits a pixel.
//
//   imaging_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/white_layer_file.h"
#include "passproc/imaging/ink_count.h"
#include "passproc/imaging/white_bits.h"
#include "platform/kernel/testing/cpu_limit.h"

namespace {

constexpr int kPixels = 90709;
constexpr size_t kBytes = (size_t(kPixels) * 2 + 7) / 8;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(random() & random());
    return bytes;
}

// Skips a level the machine lacks; true when the level is set.
bool AtLevel(benchmark::State& state, CpuLevel level)
{
    const std::string skip = CpuLevelSkipReason(level);
    if (!skip.empty()) {
        state.SkipWithError(skip.c_str());
        return false;
    }
    LimitCpuLevel(level);
    state.SetLabel(CpuLevelName(level));
    return true;
}

void BM_WhiteLine(benchmark::State& state)
{
    if (!AtLevel(state, CpuLevel(state.range(0)))) return;
    const int planes = int(state.range(1));
    // A plane line at 1 bit a pixel, as the white layer reads it.
    const size_t bytes = (size_t(kPixels) + 7) / 8;
    const size_t words = white_bits::WordsOf(bytes);
    const std::vector<uint8_t> line = RandomBytes(bytes * size_t(planes), 5);
    std::vector<uint64_t> scratch(words + 2), ring(3 * size_t(planes) * 2 * words, 0);
    std::vector<white_bits::RowRule> rules(white_file::kSubLines);
    for (int k = 0; k < white_file::kSubLines; ++k)
        rules[size_t(k)] = {white_bits::RowRule::From, uint32_t(200 + 100 * k)};
    std::vector<uint8_t> rows(bytes * white_file::kSubLines + 8), preview(size_t(kPixels / 28));
    int slot = 0;
    for (auto _ : state) {
        for (int c = 0; c < planes; ++c)
            white_bits::RowCounts(line.data() + size_t(c) * bytes, bytes, scratch.data(),
                                  ring.data() + (size_t(slot) * size_t(planes) + size_t(c)) * 2 * words);
        const uint64_t* slots[3] = {ring.data(), ring.data() + size_t(planes) * 2 * words,
                                    ring.data() + 2 * size_t(planes) * 2 * words};
        white_bits::LineRows(slots, planes, bytes, rules.data(), white_file::kSubLines, rows.data());
        white_bits::PreviewFromRows(rows.data(), bytes, int(preview.size()), preview.data());
        benchmark::DoNotOptimize(preview.data());
        slot = (slot + 1) % 3;
    }
    LimitCpuLevel(kTopCpuLevel);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

void BM_InkLine(benchmark::State& state)
{
    if (!AtLevel(state, CpuLevel(state.range(0)))) return;
    const std::vector<uint8_t> line = RandomBytes(kBytes, 7);
    const CInkPlaneCounter counter(2, 3, kPixels);
    std::vector<uint64_t> byteCounts(CInkPlaneCounter::kTableWords, 0), counts(16, 0);
    for (auto _ : state) {
        counter.Count(line.data(), byteCounts.data(), counts.data());
        benchmark::DoNotOptimize(byteCounts.data());
    }
    LimitCpuLevel(kTopCpuLevel);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

void WhiteArgs(benchmark::internal::Benchmark* b)
{
    for (CpuLevel level : {CpuLevel::Baseline, CpuLevel::Avx2, CpuLevel::Avx512})
        for (int planes : {1, 4, 6})
            b->Args({int(level), planes});
}

void InkArgs(benchmark::internal::Benchmark* b)
{
    for (CpuLevel level : {CpuLevel::Baseline, CpuLevel::Sse42, CpuLevel::Avx512Bits})
        b->Args({int(level)});
}

} // namespace

BENCHMARK(BM_WhiteLine)->Apply(WhiteArgs)->ArgNames({"level", "planes"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InkLine)->Apply(InkArgs)->ArgNames({"level"})->Unit(benchmark::kMicrosecond);
