// The exit of a process whose simulated printer printed a long job: the sheet written at exit (its picture and its
// dots) after a job of 2,400 pixels across, 4 planes of 2 bits (mkprint's checker pattern), 720 x 1440 dpi on the
// entry roll printer (S) in 4 passes; 60,000 pixels along: 1,058 mm of media.
//
// BM_SheetExit: one run a job. A child process brings up the process's own simulator (as the main program does with
// VELKOR_BOARD=sim, the sheet kept in a file in the sheet's folder as the columns fire, the fired columns not kept),
// prints the job on a virtual clock, says so on a pipe and exits; its simulator writes the sheet at exit. Reported:
// the time from the job's end to the child's end (exit_s: the process's exit, the sheet's files in it), the child's
// peak resident memory (peak_MB, the whole run; print_peak_MB, until the job's end), the picture's size (png_w, png_h)
// and the files' sizes (png_MB, dots_MB). Goals: the exit within 10 s, the peak at most 1 GB, a picture written.
//
// BM_SheetPeak: the same for a job of 0.3 m (17,000 pixels along) and one of 3 m (170,000 pixels), the memory the
// printing program takes as the print grows; the longer job also reports its peaks over the shorter one's
// (peak_ratio, print_peak_ratio). Goal: the 3 m job's peak within 10 % of the 0.3 m job's (the sheet stays in its file,
// not in memory).
#include "jobdriver/testing/kit_job.h"
#include "jobdriver/testing/machine_profile.h"
#include "platform/kernel/log.h"
#include "sim/sheet.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kWidthPx = 2400;
constexpr int kHeightPx = 60000;
constexpr int kPasses = 4;
constexpr double kMmPerPixelAlong = 25.4 / 1440;
constexpr int kShortPx = 17000; // 0.3 m
constexpr int kLongPx = 170000; // 3 m

// The child: prints the file on the process's simulator, writes one byte to the pipe, exits (the sheet is written).
[[noreturn]] void PrintAndExit(const std::string& file, int done)
{
    {
        const MachineProfile profile = *FindMachineProfile("S");
        CKitPrinter printer(profile);
        printer.UseProcessSimulator();
        std::string error;
        if (!printer.BringUp(error)) {
            std::fprintf(stderr, "the printer did not come up: %s\n", error.c_str());
            std::_Exit(1);
        }
        printer.Machine().KeepFiredColumns(false); // as the process's machine and board of a program
        printer.Board().KeepLogs(false);
        KitFileJob job;
        job.passes = kPasses;
        KitPrintRun run;
        if (!StartFileJob(printer, file, job, run, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::_Exit(1);
        }
        if (run.job.lastError != 0) {
            std::fprintf(stderr, "the job failed with %d\n", run.job.lastError);
            std::_Exit(1);
        }
        std::fprintf(stderr, "printed: %zu columns, %zu dots\n", printer.Sheet().Columns(), printer.Sheet().DotCount());
    }
    // The peak so far: the printing's, before the exit writes the sheet.
    uint64_t peakKb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peakKb = std::strtoull(line.c_str() + 6, nullptr, 10);
    if (::write(done, &peakKb, sizeof peakKb) != sizeof peakKb) std::_Exit(1);
    std::exit(0);
}

uint32_t Be32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// Prints a job of heightPx pixels along in a child for each iteration; the child's peak memory in peakMb.
void PrintJobAndExit(benchmark::State& state, int heightPx, double& peakMb)
{
    const fs::path folder = fs::temp_directory_path() / ("sheet_exit_bench." + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "long.prt").string();
    const std::string make = std::string(MKPRINT_EXE) + " --pattern checker --width " + std::to_string(kWidthPx) +
                             " --height " + std::to_string(heightPx) + " --planes 4 --bits 2 --xdpi 720 --ydpi 1440 " +
                             file + " >/dev/null";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("mkprint failed");
        return;
    }
    const fs::path sheet = folder / "sheet";
    const std::string scenario = (folder / "scenario.cfg").string();
    std::ofstream(scenario) << ProfileScenarioText(*FindMachineProfile("S")) << "sheet_at_exit = " << sheet.string()
                            << "\n";
    for (auto _ : state) {
        fs::remove_all(sheet);
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            ::setenv("VELKOR_SIM_CONFIG", scenario.c_str(), 1);
            PrintAndExit(file, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        uint64_t printKb = 0;
        const bool printed = ::read(pipeFds[0], &printKb, sizeof printKb) == sizeof printKb;
        const auto end = std::chrono::steady_clock::now();
        ::close(pipeFds[0]);
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        const double exitS = std::chrono::duration<double>(std::chrono::steady_clock::now() - end).count();
        if (!printed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not print its job and exit 0");
            return;
        }
        state.SetIterationTime(exitS);
        state.counters["exit_s"] = exitS;
        peakMb = double(usage.ru_maxrss) / 1024.0;
        state.counters["print_peak_MB"] = double(printKb) / 1024.0;
        state.counters["peak_MB"] = peakMb;
        state.counters["mm"] = double(heightPx) * kMmPerPixelAlong;
        std::ifstream in((sheet / kSimSheetPngName).string(), std::ios::binary);
        const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        state.counters["png_w"] = png.size() >= 24 ? Be32(png, 16) : 0;
        state.counters["png_h"] = png.size() >= 24 ? Be32(png, 20) : 0;
        std::error_code ec;
        state.counters["png_MB"] = double(png.size()) / 1e6;
        const auto dots = fs::file_size(sheet / kSimSheetDotsName, ec);
        state.counters["dots_MB"] = ec ? 0.0 : double(dots) / 1e6;
    }
    fs::remove_all(folder);
}

void BM_SheetExit(benchmark::State& state)
{
    double peak = 0;
    PrintJobAndExit(state, kHeightPx, peak);
}
BENCHMARK(BM_SheetExit)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The jobs in the order given: the shorter one first, whose peak the longer one is held against.
void BM_SheetPeak(benchmark::State& state)
{
    static double shortPeak = 0, shortPrintPeak = 0;
    double peak = 0;
    PrintJobAndExit(state, int(state.range(0)), peak);
    const double printPeak = state.counters["print_peak_MB"];
    if (state.range(0) == kShortPx) {
        shortPeak = peak;
        shortPrintPeak = printPeak;
    } else if (shortPeak > 0 && shortPrintPeak > 0) {
        state.counters["peak_ratio"] = peak / shortPeak;
        state.counters["print_peak_ratio"] = printPeak / shortPrintPeak;
    }
}
BENCHMARK(BM_SheetPeak)->Arg(kShortPx)->Arg(kLongPx)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
