// Reading every line of a large print file through GetLineData, against plain copies of the same bytes timed in
// the same iteration.
//
//   Warm: the source stays open and has read the file before; the baseline copies the same bytes out of one
//         mapping of the file made and touched before the loop. Counter vs_memcpy = baseline time / reader time.
//   Cold: each iteration opens the file afresh and reads it once; the baselines are a copy out of a fresh mapping
//         and a pread of the same bytes from a fresh descriptor. Counter vs_best = the faster baseline's time /
//         reader time.
// All planes: one GetLineData per line (plane -1); the baselines copy the whole line at once. Per plane: one call
// per plane; the baselines then copy the same bytes plane by plane, in the order the calls ask for them (the
// description's plane table puts the caller's plane c at file plane 3 - c).
//
//   pellow_bench [--size_mb=N] [benchmark options]     (N defaults to 500; the file lives in a private folder)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/print_writer.h"

namespace {

long g_sizeMb = 500;
constexpr int kPlanes = 4;
constexpr size_t kBytesPerPlane = 16384; // a 2.9 m line at 720 dpi, 1 bit a pixel, rounded
constexpr size_t kLineBytes = kPlanes * kBytesPerPlane;
constexpr size_t kHeader = 48;
// The caller's plane c is file plane kTable[c].
constexpr uint32_t kTable[kPlanes] = {3, 2, 1, 0};

struct Fixture
{
    CTestFolder folder;
    std::string path;
    int height = 0;
    Fixture()
    {
        RdvLayout own;
        own.signature = kSigOwnHeader;
        own.ext = "prt";
        own.tables = {{kTable[0], kTable[1], kTable[2], kTable[3]}};
        folder.AddRdv("prt.rdv", own);
        CImgDataSrc probe;
        probe.Init(folder.Home().c_str());
        CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
        PrintFileLayout desc;
        desc.width = static_cast<int32_t>(kBytesPerPlane * 8);
        desc.planes = kPlanes;
        desc.height = static_cast<int>((g_sizeMb << 20) / static_cast<long>(kLineBytes));
        height = desc.height;
        path = folder.Path("big.prt");
        WritePrintFile(path, desc,
                       [](int y, int p, uint8_t* out) { std::memset(out, (y * 7 + p) & 0xFF, kBytesPerPlane); });
    }
    size_t Bytes() const { return static_cast<size_t>(height) * kLineBytes; }
};

Fixture& Big()
{
    static Fixture f;
    return f;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

using Clock = std::chrono::steady_clock;

// One pass through the source; false when a line failed.
bool SourcePass(CImgDataSrc& src, int height, bool perPlane, unsigned char* line)
{
    for (int y = 0; y < height; ++y) {
        if (perPlane) {
            for (int c = 0; c < kPlanes; ++c)
                if (!src.GetLineData(line + c * kBytesPerPlane, y, c, 0)) return false;
        } else if (!src.GetLineData(line, y, -1, 0)) {
            return false;
        }
    }
    benchmark::DoNotOptimize(line);
    benchmark::ClobberMemory();
    return true;
}

// The same bytes copied out of a mapping of the file, line by line or plane by plane.
void CopyPass(const uint8_t* file, int height, bool perPlane, unsigned char* line)
{
    const uint8_t* base = file + kHeader;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = base + static_cast<size_t>(y) * kLineBytes;
        if (perPlane) {
            for (int c = 0; c < kPlanes; ++c)
                std::memcpy(line + c * kBytesPerPlane, src + kTable[c] * kBytesPerPlane, kBytesPerPlane);
        } else {
            std::memcpy(line, src, kLineBytes);
        }
    }
    benchmark::DoNotOptimize(line);
    benchmark::ClobberMemory();
}

// The same bytes read with pread from a descriptor opened for the pass.
bool PreadPass(const std::string& path, int height, bool perPlane, unsigned char* line)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (int y = 0; ok && y < height; ++y) {
        const off_t at = static_cast<off_t>(kHeader + static_cast<size_t>(y) * kLineBytes);
        if (perPlane) {
            for (int c = 0; ok && c < kPlanes; ++c)
                ok = pread(fd, line + c * kBytesPerPlane, kBytesPerPlane,
                           at + static_cast<off_t>(kTable[c] * kBytesPerPlane)) == static_cast<ssize_t>(kBytesPerPlane);
        } else {
            ok = pread(fd, line, kLineBytes, at) == static_cast<ssize_t>(kLineBytes);
        }
    }
    ::close(fd);
    benchmark::DoNotOptimize(line);
    benchmark::ClobberMemory();
    return ok;
}

void Warm(benchmark::State& state, bool perPlane)
{
    Fixture& f = Big();
    const size_t mapSize = f.Bytes() + kHeader;
    const int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    void* map = fd >= 0 ? mmap(nullptr, mapSize, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (fd >= 0) ::close(fd);
    if (map == MAP_FAILED) {
        state.SkipWithError("mmap failed");
        return;
    }
    const auto* file = static_cast<const uint8_t*>(map);
    CImgDataSrc src;
    src.Init(f.folder.Home().c_str());
    std::vector<unsigned char> line(kLineBytes);
    if (!src.OpenImg(f.path.c_str(), 1)) {
        state.SkipWithError("open failed");
        munmap(map, mapSize);
        return;
    }
    // Both sides have read the file before the timed passes.
    CopyPass(file, f.height, perPlane, line.data());
    for (int i = 0; i < 2; ++i)
        if (!SourcePass(src, f.height, perPlane, line.data())) state.SkipWithError("line failed");
    double readerSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!SourcePass(src, f.height, perPlane, line.data())) {
            state.SkipWithError("line failed");
            break;
        }
        const auto t1 = Clock::now();
        CopyPass(file, f.height, perPlane, line.data());
        const auto t2 = Clock::now();
        readerSeconds += Seconds(t1 - t0);
        copySeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    munmap(map, mapSize);
    const double bytes = static_cast<double>(f.Bytes()) * static_cast<double>(state.iterations());
    state.counters["reader_GBps"] = readerSeconds > 0 ? bytes / readerSeconds / 1e9 : 0;
    state.counters["memcpy_GBps"] = copySeconds > 0 ? bytes / copySeconds / 1e9 : 0;
    state.counters["vs_memcpy"] = readerSeconds > 0 ? copySeconds / readerSeconds : 0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void Cold(benchmark::State& state, bool perPlane)
{
    Fixture& f = Big();
    const size_t mapSize = f.Bytes() + kHeader;
    std::vector<unsigned char> line(kLineBytes);
    double readerSeconds = 0, mapSeconds = 0, preadSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            CImgDataSrc src;
            src.Init(f.folder.Home().c_str());
            if (!src.OpenImg(f.path.c_str(), 1) || !SourcePass(src, f.height, perPlane, line.data())) {
                state.SkipWithError("open or line failed");
                break;
            }
        }
        const auto t1 = Clock::now();
        {
            const int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
            void* map = fd >= 0 ? mmap(nullptr, mapSize, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
            if (fd >= 0) ::close(fd);
            if (map == MAP_FAILED) {
                state.SkipWithError("mmap failed");
                break;
            }
            CopyPass(static_cast<const uint8_t*>(map), f.height, perPlane, line.data());
            munmap(map, mapSize);
        }
        const auto t2 = Clock::now();
        if (!PreadPass(f.path, f.height, perPlane, line.data())) {
            state.SkipWithError("pread failed");
            break;
        }
        const auto t3 = Clock::now();
        readerSeconds += Seconds(t1 - t0);
        mapSeconds += Seconds(t2 - t1);
        preadSeconds += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double bytes = static_cast<double>(f.Bytes()) * static_cast<double>(state.iterations());
    const double best = std::min(mapSeconds, preadSeconds);
    state.counters["reader_GBps"] = readerSeconds > 0 ? bytes / readerSeconds / 1e9 : 0;
    state.counters["freshmap_GBps"] = mapSeconds > 0 ? bytes / mapSeconds / 1e9 : 0;
    state.counters["pread_GBps"] = preadSeconds > 0 ? bytes / preadSeconds / 1e9 : 0;
    state.counters["vs_best"] = readerSeconds > 0 ? best / readerSeconds : 0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_WarmAllPlanes(benchmark::State& state)
{
    Warm(state, false);
}
void BM_WarmPerPlane(benchmark::State& state)
{
    Warm(state, true);
}
void BM_ColdAllPlanes(benchmark::State& state)
{
    Cold(state, false);
}
void BM_ColdPerPlane(benchmark::State& state)
{
    Cold(state, true);
}

BENCHMARK(BM_WarmAllPlanes)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_WarmPerPlane)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_ColdAllPlanes)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_ColdPerPlane)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
