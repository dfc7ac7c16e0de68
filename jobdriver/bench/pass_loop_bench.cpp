// The print thread's pass loop on the flatbed (M) and the wide industrial printer (L), full size, on the real
// clock: the real pass processor and image data source, the simulated board taking image data at about 400 MB/s,
// the carriage at the speed that fires the heads at 25 kHz, the fired columns not kept.
//
// BM_PassLoop/0 (M), /1 (L): one job a run. Per pass the loop's data time (ProcessPass with its image write: from
// the carriage start of the pass before to the end of the pass's image transfer) and the time the carriage may
// wait for its data (from the progress event of the pass, where its print move begins, to the end of its image
// transfer, when that comes later), each as a ratio of the pass's print time (its columns at 25 kHz): pass 1 (the
// first write into the second bank) and the worst of the later passes; once the job start time (PrintTask). Goals: the
// data time at most half the print time on two cores, and after the first pass no pass waits for its data. Beside it,
// BM_CopyPassBytes copies one pass's bytes: the memory floor of the same run.
#include "imagesrc/pellow/writers/print_writer.h"
#include "jobdriver/testing/kit_job.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFireHz = 25000;
constexpr uint32_t kBoardBytesPerMs = 400000; // about 400 MB/s
constexpr int kWidthPx = 6000;                // a narrow job on the wide machine: passes of 0.24 s
constexpr int kPasses = 4;

struct Family
{
    const char* name;
    int planes;
    int yDpi; // the heads' times the pass count: a pixel a dot
};

const Family kFamilies[] = {{"M", 8, 600 * kPasses}, {"L", 8, 600 * kPasses}};

void WriteJobFile(const std::string& path, const MachineProfile& profile, const Family& f, int height)
{
    PrintFileLayout layout;
    layout.width = kWidthPx;
    layout.height = height;
    layout.planes = f.planes;
    layout.bitsPerPixel = 2;
    layout.xDpi = int(profile.xDpi);
    layout.yDpi = f.yDpi;
    const int bytes = BytesPerLineOf(layout);
    (void)WritePrintFile(path, layout, [&](int line, int plane, uint8_t* out) {
        uint32_t x = uint32_t(line) * 2654435761u + uint32_t(plane) * 97u + 1u;
        for (int j = 0; j < bytes; ++j) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            out[j] = uint8_t(x & (x >> 1) & 0x55u);
        }
    });
}

struct PassTimes
{
    uint64_t carriageStart = 0; // the pass's carriage run began
    uint64_t progress = 0;      // its progress event (its print move begins)
    uint64_t recorded = 0;      // the first profile write after its ProcessPass
    uint64_t printMs = 0;       // its columns at the fire rate
};

void BM_PassLoop(benchmark::State& state)
{
    const Family& f = kFamilies[state.range(0)];
    const MachineProfile profile = *FindMachineProfile(f.name);
    CLogCapture quiet;
    for (auto _ : state) {
        CKitPrinter printer(profile, true);
        tag_PRINT_PARAM& p = printer.Param();
        for (uint32_t& s : p.dwXSpeed)
            s = kFireHz; // one column a count: the heads fire at 25 kHz
        p.nXDividerMm = 30000;
        p.nMaxFireHz = kFireHz * 2;
        printer.Scenario().bulkBytesPerMs = kBoardBytesPerMs;
        KitFileJob job;
        job.passes = kPasses;
        job.direction = -1;
        ApplyJobToParam(job, p);
        std::string error;
        if (!printer.BringUp(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        printer.Machine().KeepFiredColumns(false);
        const std::string file = printer.Home() + "/bench.prt";
        WriteJobFile(file, profile, f, 2000);

        std::mutex lock;
        std::map<int, PassTimes> passes;
        int current = -1;
        printer.Host().onEvent = [&](const KitEvent& e) {
            if (e.wParam != 1) return;
            std::lock_guard guard(lock);
            if (current >= 0 || e.lParam > 0) passes[e.lParam].progress = GetTickCount64();
            current = e.lParam;
        };
        const uint64_t t0 = GetTickCount64();
        KitPrintRun run;
        if (!StartFileJob(printer, file, job, run, error) || run.job.started <= 0 || run.job.lastError != 0) {
            state.SkipWithError(("the job failed: " + error + " " + std::to_string(run.job.lastError)).c_str());
            return;
        }
        const uint64_t jobMs = GetTickCount64() - t0;

        // The carriage runs of the passes: a pass arms the print engines just before its run, so each arming of
        // the first engine names the next carriage run. The runs out of home and back to it arm nothing.
        std::vector<SimAxisRunRecord> prints;
        const std::vector<SimEngineArming> armings = printer.Machine().Armings();
        const std::vector<SimAxisRunRecord> runs = printer.Machine().Runs();
        for (const SimEngineArming& a : armings) {
            if (a.timeMs < t0 || a.engine != armings.front().engine) continue;
            const auto next = std::find_if(runs.begin(), runs.end(), [&](const SimAxisRunRecord& r) {
                return r.axis == 0 && r.run.startMs >= a.timeMs;
            });
            if (next != runs.end()) prints.push_back(*next);
        }
        if (getenv("BENCH_DEBUG")) {
            for (const SimAxisRunRecord& r : runs)
                if (r.axis == 0 && r.run.startMs >= t0)
                    fprintf(stderr, "carriage run %llu pulses %u\n", (unsigned long long)(r.run.startMs - t0),
                            r.run.pulses);
            for (const SimAxisRunRecord& r : prints)
                fprintf(stderr, "print run %llu pulses %u\n", (unsigned long long)(r.run.startMs - t0), r.run.pulses);
            for (const CKitPrinter::BulkSpan& w : printer.BulkSpans())
                fprintf(stderr, "write %lld..%lld %d\n", (long long)(w.startMs - t0), (long long)(w.endMs - t0),
                        w.bytes);
            for (const auto& [i, t] : passes)
                fprintf(stderr, "progress %d %llu\n", i, (unsigned long long)(t.progress - t0));
        }
        std::vector<CKitPrinter::BulkSpan> writes;
        for (const CKitPrinter::BulkSpan& w : printer.BulkSpans())
            if (w.startMs >= t0) writes.push_back(w);

        // Pass 1 is the first write into the second bank (the board's memory touched for the first time); the
        // passes after it show the loop as it runs.
        double data1 = 0, worstData = 0, wait1 = 0, worstWait = 0;
        const size_t n = std::min(prints.size(), writes.size());
        for (size_t i = 1; i < n; ++i) {
            const double printMs = double(prints[i].run.pulses) * 1000.0 / kFireHz;
            const double data = (double(writes[i].endMs) - double(prints[i - 1].run.startMs)) / printMs;
            const auto it = passes.find(int(i));
            const double wait = it == passes.end()
                                    ? 0.0
                                    : std::max(0.0, double(writes[i].endMs) - double(it->second.progress)) / printMs;
            if (i == 1) {
                data1 = data;
                wait1 = wait;
            } else {
                worstData = std::max(worstData, data);
                worstWait = std::max(worstWait, wait);
            }
        }
        state.counters["passes"] = double(run.job.started);
        state.counters["job_start_ms"] = double(run.job.startMs);
        state.counters["job_ms"] = double(jobMs);
        state.counters["data_ratio_pass1"] = data1;
        state.counters["data_ratio_worst_later"] = worstData;
        state.counters["wait_ratio_pass1"] = wait1;
        state.counters["wait_ratio_worst_later"] = worstWait;
        state.counters["pass_MB"] = writes.empty() ? 0.0 : double(writes[0].bytes) / 1e6;
    }
}
BENCHMARK(BM_PassLoop)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory floor: one pass's bytes of L copied.
void BM_CopyPassBytes(benchmark::State& state)
{
    const size_t bytes = size_t(kWidthPx) * 64 * 320 * 2 / 8 / 2;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_CopyPassBytes)->Unit(benchmark::kMillisecond);

} // namespace
