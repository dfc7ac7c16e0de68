// Error-diffusion halftoning in megapixels per second on one core, beside a plain copy of the same grey bytes
// (the memory floor of any pass over the image). Goal: at least 200 Mpx/s per core in steady state.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "passproc/halftone.h"

namespace {

constexpr int kWidth = 8192;

// A grey image as the mask builders make them: a ramp across all levels, so light greys (with the distance
// modulation) and dark ones are both in the mix; level is the flat grey instead when not negative.
std::vector<uint8_t> Grey(int lines, int level)
{
    std::vector<uint8_t> grey(size_t(kWidth) * lines);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < kWidth; ++x)
            grey[size_t(y) * kWidth + x] = level >= 0 ? uint8_t(level) : uint8_t((x + y) * 255 / kWidth);
    return grey;
}

// Steady state: one halftoner over a very tall image, converted block after block (priming happens once).
void BM_ErrorHalftoneSteady(benchmark::State& state)
{
    const int lines = 64;
    const int level = int(state.range(0));
    const std::vector<uint8_t> grey = Grey(lines, level);
    const unsigned stride = (kWidth + 31) / 32 * 4;
    std::vector<uint8_t> dots(size_t(stride) * lines);
    CPassRandom random(1);
    const tag_HalftoneDesc desc{kWidth, 1 << 30, 1, 8, 8, kWidth, 0, 0, 0, 1};
    CErrorHalftone ht(&desc, random);
    unsigned char* planes[1] = {dots.data()};
    ht.ConvertBlock(grey.data(), planes, stride, lines);
    for (auto _ : state) {
        ht.ConvertBlock(grey.data(), planes, stride, lines);
        benchmark::DoNotOptimize(dots.data());
    }
    const double pixels = double(kWidth) * lines * double(state.iterations());
    state.counters["Mpx/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(pixels));
}
BENCHMARK(BM_ErrorHalftoneSteady)->Arg(-1)->Arg(10)->Arg(128)->Arg(230);

// As the mask builders use it: one object per mask, 512 priming lines included.
void BM_ErrorHalftoneWholeMask(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const std::vector<uint8_t> grey = Grey(lines, -1);
    const unsigned stride = (kWidth + 31) / 32 * 4;
    std::vector<uint8_t> dots(size_t(stride) * lines);
    CPassRandom random(1);
    const tag_HalftoneDesc desc{kWidth, lines, 1, 8, 8, kWidth, 0, 0, 0, 1};
    for (auto _ : state) {
        CErrorHalftone ht(&desc, random);
        unsigned char* planes[1] = {dots.data()};
        ht.ConvertBlock(grey.data(), planes, stride, lines);
        benchmark::DoNotOptimize(dots.data());
    }
    const double pixels = double(kWidth) * lines * double(state.iterations());
    state.counters["Mpx/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ErrorHalftoneWholeMask)->Arg(512)->Arg(4096);

// The baseline: a copy of the same grey bytes.
void BM_CopySameBytes(benchmark::State& state)
{
    const int lines = 64;
    const std::vector<uint8_t> grey = Grey(lines, -1);
    std::vector<uint8_t> copy(grey.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), grey.data(), grey.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const double pixels = double(grey.size()) * double(state.iterations());
    state.counters["Mpx/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(pixels));
}
BENCHMARK(BM_CopySameBytes);

} // namespace
