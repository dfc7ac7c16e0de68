// Reading every line of a large print file through GetLineData, against a plain memory copy of the same bytes
// from a mapping of the same file in the same run.
//
//   pellow_bench [--size_mb=N] [benchmark options]     (N defaults to 500; the file lives in a private folder)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/testkit/print_writer.h"
#include "imagesrc/pellow/testkit/test_folder.h"

namespace {

long g_sizeMb = 500;
constexpr int kPlanes = 4;
constexpr int kBytesPerPlane = 16384; // a 2.9 m line at 720 dpi, 1 bit a pixel, rounded

struct Fixture
{
    CTestFolder folder;
    std::string path;
    int height = 0;
    Fixture()
    {
        RdvSpec own;
        own.signature = kSigOwnHeader;
        own.ext = "prt";
        own.tables = {{3, 2, 1, 0}};
        folder.AddRdv("prt.rdv", own);
        CImgDataSrc probe;
        probe.Init(folder.Home().c_str());
        CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
        PrintFileSpec desc;
        desc.width = kBytesPerPlane * 8;
        desc.planes = kPlanes;
        desc.height = static_cast<int>((g_sizeMb << 20) / (kPlanes * kBytesPerPlane));
        height = desc.height;
        path = folder.Path("big.prt");
        WritePrintFile(path, desc,
                       [](int y, int p, uint8_t* out) { std::memset(out, (y * 7 + p) & 0xFF, kBytesPerPlane); });
    }
    int64_t Bytes() const { return static_cast<int64_t>(height) * kPlanes * kBytesPerPlane; }
};

Fixture& Big()
{
    static Fixture f;
    return f;
}

std::map<std::string, double> g_rates;

void BM_GetLineDataAllPlanes(benchmark::State& state)
{
    Fixture& f = Big();
    CImgDataSrc src;
    src.Init(f.folder.Home().c_str());
    if (!src.OpenImg(f.path.c_str(), 1)) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<unsigned char> line(static_cast<size_t>(kPlanes) * kBytesPerPlane);
    for (auto _ : state) {
        for (int y = 0; y < f.height; ++y)
            if (!src.GetLineData(line.data(), y, -1, 0)) state.SkipWithError("line failed");
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(state.iterations() * f.Bytes());
}

void BM_GetLineDataPerPlane(benchmark::State& state)
{
    Fixture& f = Big();
    CImgDataSrc src;
    src.Init(f.folder.Home().c_str());
    if (!src.OpenImg(f.path.c_str(), 1)) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<unsigned char> plane(kBytesPerPlane);
    for (auto _ : state) {
        for (int y = 0; y < f.height; ++y)
            for (int c = 0; c < kPlanes; ++c)
                if (!src.GetLineData(plane.data(), y, c, 0)) state.SkipWithError("line failed");
        benchmark::DoNotOptimize(plane.data());
    }
    state.SetBytesProcessed(state.iterations() * f.Bytes());
}

// The baseline: the same bytes copied line by line straight out of one mapping of the whole file.
void BM_MemcpyFromMapping(benchmark::State& state)
{
    Fixture& f = Big();
    const int fd = ::open(f.path.c_str(), O_RDONLY);
    const size_t size = static_cast<size_t>(f.Bytes()) + 48;
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        state.SkipWithError("mmap failed");
        return;
    }
    const auto* base = static_cast<const uint8_t*>(map) + 48;
    const size_t lineBytes = static_cast<size_t>(kPlanes) * kBytesPerPlane;
    std::vector<unsigned char> line(lineBytes);
    for (auto _ : state) {
        for (int y = 0; y < f.height; ++y)
            std::memcpy(line.data(), base + static_cast<size_t>(y) * lineBytes, lineBytes);
        benchmark::DoNotOptimize(line.data());
        benchmark::ClobberMemory();
    }
    munmap(map, size);
    state.SetBytesProcessed(state.iterations() * f.Bytes());
}

BENCHMARK(BM_MemcpyFromMapping)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GetLineDataAllPlanes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GetLineDataPerPlane)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints each run's rate as a ratio to the memory copy's.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) g_rates[r.benchmark_name()] = it->second;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = g_rates.find("BM_MemcpyFromMapping/min_time:2.000");
        if (base == g_rates.end() || base->second <= 0) return;
        std::printf("\nfile %ld MB; ratio to the memory copy (%.2f GB/s):\n", g_sizeMb, base->second / 1e9);
        for (const auto& [name, rate] : g_rates)
            std::printf("  %-40s %7.2f GB/s  %.3f\n", name.c_str(), rate / 1e9, rate / base->second);
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size_mb=", 10) == 0)
            g_sizeMb = std::max(1L, std::strtol(argv[i] + 10, nullptr, 10));
        else
            rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
