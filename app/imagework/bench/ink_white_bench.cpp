// The ink estimate and the white layer of a wide print file, each against reading the same lines through
// GetLineData alone, timed in the same iteration.
//
// The file: 8 planes, 2 bits a pixel, 3.2 m across at 720 dpi (90,709 pixels), length_mm long (default 200), the
// bars pattern (or the one --pattern names), made by mkprint in a private folder with the shipped RIP descriptions.
// Each iteration reads every line (plane -1) once, then counts the ink estimate over the lines, then makes the white
// layer (mode 0, the default settings, the files written beside the print file through the atomic writer) where
// none exists, as the dialog does unasked (the layer of the iteration before is removed untimed). Each of the
// three opens the file on the image source afresh and closes it at its end, as the dialogs' workers do: a second pass
// over an open file reads through the source's mapping, whose first touch of every page would be timed as well.
// Counters: ink_vs_read and white_vs_read, each run's time over the reading time (goals: 1.5 and 4; the white run
// until WriteWhiteLayerFiles returns, the layer made: the operator's wait), white_synced_vs_read, the same until the
// layer is synced and in its place (WaitForWhiteLayerFiles: off the operator's path), and
// white_made_vs_read, the white layer made into sinks that drop its bytes: the part of it spent apart from
// writing and syncing the files, white_generation_vs_read, the same less the reading (the generation alone),
// white_cpu_vs_read_cpu and white_made_cpu_vs_read_cpu, the layer's two runs by processor time (steadier than
// elapsed time on a shared machine, but blind to waiting for the disk), and white_every_byte_vs_read, the layer's
// files written with every byte (zeros too) through the atomic writer, as they were before runs of zeros were left
// as holes (the one difference from the layer's own run); wbg_stored_fraction, the share of the ".wbg" the file system
// stores (the rest is holes).
//
//   imagework_ink_white_bench [--length_mm=N] [--pattern=bars|ramp|checker] [benchmark options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/imagework/byte_sink.h"
#include "app/imagework/image_lines.h"
#include "app/imagework/ink_estimate.h"
#include "app/imagework/source_lines.h"
#include "app/imagework/white_layer.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system.h"

namespace {

long g_lengthMm = 200;
std::string g_pattern = "bars";
constexpr int kWidth = 90709; // 3.2 m at 720 dpi

// Runs mkprint with args; true when it ended with 0.
bool RunMkprint(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string exe = MKPRINT_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Fixture
{
    std::string home, path;
    bool ok = false;
    Fixture()
    {
        home = GetPrivateTempFolder() + "/ink-white-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(home + "/Driver/RIP");
        path = home + "/wide.prt";
        const long lines = g_lengthMm * 720 * 10 / 254;
        ok = RunMkprint({"--rip-defaults", home + "/Driver/RIP"}) &&
             RunMkprint({"--pattern", g_pattern, "--width", std::to_string(kWidth), "--height", std::to_string(lines),
                         "--planes", "8", "--bits", "2", "--xdpi", "720", "--ydpi", "720", path});
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
};

// Takes bytes and keeps none.
class CDropSink : public CByteSink
{
  public:
    bool Write(const void*, size_t) override { return true; }
};

// Writes every byte it takes through the atomic writer, zeros included: the layer's files as they were written
// before runs of zeros were left as holes, for the figure beside the writer's own.
class CEveryByteSink : public CByteSink
{
  public:
    bool Open(const std::string& path) { return m_file.Open(path); }
    bool Write(const void* data, size_t size) override { return m_file.Write(data, size); }
    bool Commit() { return m_file.Commit(); }

  private:
    CAtomicFile m_file;
};

// The white layer's files written with every byte, as WriteWhiteLayerFiles wrote them before (on the run's writer
// thread as it writes them now).
WhiteRunResult WriteEveryByte(const std::string& printFile, CImageLines& lines)
{
    CEveryByteSink wbg, wpv;
    if (!wbg.Open(printFile + ".wbg") || !wpv.Open(printFile + ".wpv")) return WhiteRunResult::WriteFailed;
    std::mt19937 random(1);
    const WhiteRunResult result =
        GenerateWhiteLayerBesideWrites(lines, WhiteLayerParams{}, random, wbg, wpv, nullptr, {});
    if (result != WhiteRunResult::Done) return result;
    return wpv.Commit() && wbg.Commit() ? WhiteRunResult::Done : WhiteRunResult::WriteFailed;
}

void RemoveLayerFiles(const std::string& printFile)
{
    std::error_code ec;
    std::filesystem::remove(printFile + ".wbg", ec);
    std::filesystem::remove(printFile + ".wpv", ec);
}

// The processor time this process has taken, in seconds: on a shared machine the time a run waits for a processor
// is counted in its elapsed time but not here.
double CpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void InkAndWhiteAgainstReading(benchmark::State& state)
{
    static Fixture fixture;
    if (!fixture.ok) {
        state.SkipWithError("mkprint did not make the file");
        return;
    }
    CImgDataSrc source;
    source.Init(fixture.home.c_str());
    double read = 0, ink = 0, white = 0, synced = 0, made = 0, everyByte = 0, stored = 0;
    double readCpu = 0, whiteCpu = 0, madeCpu = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        double cpu = CpuSeconds();
        if (!source.OpenImg(fixture.path.c_str(), 1)) {
            state.SkipWithError("the print file does not open");
            return;
        }
        const tag_PRT_IMAGE_INFO info = *source.GetImageInfo();
        std::vector<uint8_t> line(size_t(info.nBytesPerLine) * size_t(info.nPlanes) + 4096);
        for (int y = 0; y < info.nHeight; ++y)
            benchmark::DoNotOptimize(source.GetLineData(line.data(), y, -1, 0));
        source.Close();
        read += Seconds(t);
        readCpu += CpuSeconds() - cpu;

        CSourceLines lines(source);
        InkCensus census;
        t = std::chrono::steady_clock::now();
        bool opened = source.OpenImg(fixture.path.c_str(), 1);
        if (opened) CountInkLevels(lines, census, nullptr, {});
        benchmark::DoNotOptimize(InkEstimateOf(census));
        source.Close();
        ink += Seconds(t);

        // The dialog makes a layer unasked only where none exists: the layer of the iteration before is removed
        // untimed, so that freeing its blocks is not counted as making this one.
        RemoveLayerFiles(fixture.path);
        t = std::chrono::steady_clock::now();
        cpu = CpuSeconds();
        opened = opened && source.OpenImg(fixture.path.c_str(), 1);
        const WhiteRunResult result =
            opened ? WriteWhiteLayerFiles(fixture.path, lines, WhiteLayerParams{}, 1, nullptr, {})
                   : WhiteRunResult::ReadFailed;
        source.Close();
        white += Seconds(t);
        whiteCpu += CpuSeconds() - cpu;
        // The layer synced and in its place: where the operator's wait ended before the sync left that path.
        const bool placed = WaitForWhiteLayerFiles(fixture.path);
        synced += Seconds(t);
        struct stat layer;
        if (::stat((fixture.path + ".wbg").c_str(), &layer) == 0 && layer.st_size > 0)
            stored = double(layer.st_blocks) * 512 / double(layer.st_size);

        t = std::chrono::steady_clock::now();
        cpu = CpuSeconds();
        opened = opened && source.OpenImg(fixture.path.c_str(), 1);
        CDropSink dropWbg, dropWpv;
        std::mt19937 random(1);
        const WhiteRunResult dropped =
            opened ? GenerateWhiteLayer(lines, WhiteLayerParams{}, random, dropWbg, dropWpv, nullptr, {})
                   : WhiteRunResult::ReadFailed;
        source.Close();
        made += Seconds(t);
        madeCpu += CpuSeconds() - cpu;

        RemoveLayerFiles(fixture.path);
        t = std::chrono::steady_clock::now();
        opened = opened && source.OpenImg(fixture.path.c_str(), 1);
        const WhiteRunResult written = opened ? WriteEveryByte(fixture.path, lines) : WhiteRunResult::ReadFailed;
        source.Close();
        everyByte += Seconds(t);
        if (result != WhiteRunResult::Done || !placed || dropped != WhiteRunResult::Done ||
            written != WhiteRunResult::Done) {
            state.SkipWithError("the white layer was not made");
            return;
        }
        state.SetBytesProcessed(state.bytes_processed() + int64_t(line.size() - 4096) * info.nHeight);
    }
    state.counters["read_s"] = read / double(state.iterations());
    state.counters["ink_vs_read"] = ink / read;
    state.counters["white_vs_read"] = white / read;
    state.counters["white_synced_vs_read"] = synced / read;
    state.counters["white_made_vs_read"] = made / read;
    state.counters["white_generation_vs_read"] = (made - read) / read;
    state.counters["white_cpu_vs_read_cpu"] = whiteCpu / readCpu;
    state.counters["white_made_cpu_vs_read_cpu"] = madeCpu / readCpu;
    state.counters["white_every_byte_vs_read"] = everyByte / read;
    state.counters["wbg_stored_fraction"] = stored;
}
BENCHMARK(InkAndWhiteAgainstReading)->Unit(benchmark::kSecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--length_mm=", 12) == 0)
            g_lengthMm = std::max(1L, std::atol(argv[i] + 12));
        else if (std::strncmp(argv[i], "--pattern=", 10) == 0)
            g_pattern = argv[i] + 10;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
