// Error-diffusion halftoning in megapixels per second on one core, beside a plain copy of the same grey bytes
// (the memory floor of any pass over the image). Goal: at least 200 Mpx/s per core in steady state.
//
// BM_ErrorHalftoneWideFeather: the halftoner alone on that job's feather pattern.
// BM_WideFeatherPattern: the feather pattern of the wide industrial job (93,824 pixels by 1,688 rows, scattered)
// made and halftoned, on one thread (the baseline) and with the pattern made on a second one beside the halftoner.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "passproc/internal/halftone.h"
#include "passproc/internal/mask_builders.h"
#include "passproc/internal/shapemask.h"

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

// As the mask builders use it: one object per mask over the whole grey image, 512 priming lines included.
void HalftoneWholeMasks(benchmark::State& state, const uint8_t* grey, int width, int lines)
{
    const unsigned stride = (unsigned(width) + 31) / 32 * 4;
    std::vector<uint8_t> dots(size_t(stride) * lines);
    CPassRandom random(1);
    const tag_HalftoneDesc desc{width, lines, 1, 8, 8, width, 0, 0, 0, 1};
    for (auto _ : state) {
        CErrorHalftone ht(&desc, random);
        unsigned char* planes[1] = {dots.data()};
        ht.ConvertBlock(grey, planes, stride, lines);
        benchmark::DoNotOptimize(dots.data());
    }
    const double pixels = double(width) * lines * double(state.iterations());
    state.counters["Mpx/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

void BM_ErrorHalftoneWholeMask(benchmark::State& state)
{
    const int lines = int(state.range(0));
    const std::vector<uint8_t> grey = Grey(lines, -1);
    HalftoneWholeMasks(state, grey.data(), kWidth, lines);
}
BENCHMARK(BM_ErrorHalftoneWholeMask)->Arg(512)->Arg(4096);

// Steady state on a scattered feather pattern: dots of one level and gaps alternating every pixel or two.
void BM_ErrorHalftoneScattered(benchmark::State& state)
{
    const int lines = 64;
    CPassRandom random(1);
    CShapeMaskGen gen(random);
    gen.GenShapeMask(kWidth, 4 * lines, lines, 3, 1, 1, 1.0f);
    gen.RenderMask();
    const uint8_t* grey = gen.GetMaskImage(0) + size_t(kWidth) * lines; // rows of middle levels
    const unsigned stride = (kWidth + 31) / 32 * 4;
    std::vector<uint8_t> dots(size_t(stride) * lines);
    const tag_HalftoneDesc desc{kWidth, 1 << 30, 1, 8, 8, kWidth, 0, 0, 0, 1};
    CErrorHalftone ht(&desc, random);
    unsigned char* planes[1] = {dots.data()};
    ht.ConvertBlock(grey, planes, stride, lines);
    for (auto _ : state) {
        ht.ConvertBlock(grey, planes, stride, lines);
        benchmark::DoNotOptimize(dots.data());
    }
    const double pixels = double(kWidth) * lines * double(state.iterations());
    state.counters["Mpx/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ErrorHalftoneScattered);

// The halftoner alone on the wide industrial job's feather pattern (made once, untimed), priming included: a sparse
// first line, and rows where runs without ink are long.
void BM_ErrorHalftoneWideFeather(benchmark::State& state)
{
    constexpr int kWideWidth = 93824, kWideHeight = 1688;
    static CPassRandom patternRandom(1);
    static CShapeMaskGen gen(patternRandom);
    static const bool made = [] {
        if (!gen.PlanShapeMask(kWideWidth, kWideHeight, 211, 3, 4, 1.0f, false)) return false;
        gen.BuildPattern();
        return true;
    }();
    if (!made) {
        state.SkipWithError("no feather pattern");
        return;
    }
    HalftoneWholeMasks(state, gen.PatternRow(0), kWideWidth, kWideHeight);
}
BENCHMARK(BM_ErrorHalftoneWideFeather)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_WideFeatherPattern(benchmark::State& state)
{
    const int threads = int(state.range(0));
    CPassRandom random(1);
    for (auto _ : state) {
        ScreenBlock screen = DiffuseShapeMask(93824, 1688, 211, 3, 4, 1.0f, random, threads);
        benchmark::DoNotOptimize(screen.get());
    }
}
BENCHMARK(BM_WideFeatherPattern)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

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
