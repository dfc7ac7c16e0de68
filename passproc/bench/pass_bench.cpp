// The whole pass preparation and the job start of a wide industrial job: 8 head rows of 2 stacked heads, 1,280
// nozzles in 4 lines each (64 channels of 320 rows, 2 head groups), 2 bits a pixel, 3.2 m at 720 dpi.
//
// BM_WidePass: one ProcessPass a iteration (send the previous pass, prepare the next) with the time of each stage
// and the figure beside the pass's print time at 25 kHz (goal: at most a tenth of it on two cores). Beside it a copy
// of one pass's bytes, the memory floor. Before timing, one pass's channels are converted again by the reference
// conversion and compared by checksum with what the processor made.
//
// BM_WideFirstPass: pass 1 of a fresh job (the first preparation into the second pass buffer), its median over
// the runs beside its print time (goal: at most half of it). The job start, the priming call and a wait standing for
// the carriage's move to the first pass are not timed.
//
// BM_WideJobStart: the whole job start (it runs on the main program's UI thread for a new job) with its breakdown
// (goal: within 1.5 s on two cores).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/checksum.h"
#include "passproc/convert/channel_convert.h"
#include "passproc/internal/print_data_core.h"
#include "passproc/testing/pipeline_fixture.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/log.h"

namespace {

constexpr int kWidthPx = 90709; // 3.2 m at 720 dpi
constexpr int kBits = 2;
constexpr int kBytesPerLine = (kWidthPx * kBits + 31) / 32 * 4;
constexpr int kPlanes = 8;
constexpr int kHeight = 9000;
constexpr double kFireHz = 25000.0;

MachineLayout WideLayout()
{
    MachineLayout m;
    m.name = "wide industrial";
    m.colours = 8;
    m.stacked = 2;
    m.lines = 4;
    m.nozzles = 1280;
    m.headGroups = 2;
    m.stackedPitchRows = 1260;
    return m;
}

// Cheap content (the readers' image reads are not what is measured): a different word pattern per line and plane,
// about a third of the pixels inked.
void FillWide(int line, int plane, uint8_t* out, int bytes)
{
    uint32_t x = uint32_t(line) * 2654435761u + uint32_t(plane) * 97u + 1u;
    for (int j = 0; j + 4 <= bytes; j += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const uint32_t w = x & (x >> 1) & 0x55555555u;
        std::memcpy(out + j, &w, 4);
    }
}

int TakeEverything(void*, int, unsigned char*, unsigned)
{
    return 1;
}

struct WideJob
{
    CLogCapture quiet;
    CScratchFolder folder;
    MachineLayout layout = WideLayout();
    std::unique_ptr<tag_PRINT_PARAM> param = MakeLayoutParam(layout);
    std::unique_ptr<CPrintDataCore> proc;
    std::unique_ptr<tag_IMGPROCMODE> mode;

    explicit WideJob(int converters)
    {
        param->fYDpi = 180.0f;
        proc = std::make_unique<CPrintDataCore>();
        proc->SetConverterCountOverride(converters);
        proc->SetFreeMemoryOverride(uint64_t(1) << 36);
        (void)proc->SetPrintParam(param.get());
        proc->InitModule(const_cast<char*>(folder.Path().c_str()), 0);
        proc->EnableColor(0, 1, 0);
        proc->SetWriteDataCallBack(&TakeEverything, nullptr);
        for (int i = 0; i < CPrintDataCore::kReaders; ++i) {
            auto image = std::make_unique<CMemoryImage>(kHeight, kPlanes, kBytesPerLine, 720);
            image->Edit().nBitsPerPixel = kBits;
            image->Edit().nWidth = kWidthPx;
            image->fill = FillWide;
            proc->SetImageSource(i, std::move(image));
        }
        mode = MakeJobMode(4, 3);
    }
};

// The processor's channels of the pass prepared last against the reference conversion: false on a difference.
bool MatchesReference(CPrintDataCore& proc)
{
    const CConverterPool& pool = proc.Converters();
    convert::ConvertPass pass = pool.Pass();
    pass.range = nullptr;
    int checked = 0;
    for (int s = 0; s < pool.SlotCount(); ++s) {
        const CConverterPool::Slot& slot = pool.At(s);
        if (slot.state.load() != 3) continue;
        convert::ConvertSlot job = pool.JobOf(s);
        const size_t bytes = size_t(pass.rows) * size_t(pass.sourceStride);
        if (!job.dest || bytes > slot.destinationBytes) continue;
        std::vector<uint8_t> reference(bytes);
        const uint8_t* made = job.dest;
        job.dest = reference.data();
        convert::ConvertChannelSlot(pass, job, nullptr, convert::ConvertForm::Reference);
        if (Crc32Standard(made, bytes) != Crc32Standard(reference.data(), bytes)) {
            std::fprintf(stderr, "channel %d differs from the reference conversion\n", s);
            return false;
        }
        ++checked;
    }
    return checked > 0;
}

void BM_WidePass(benchmark::State& state)
{
    WideJob job(int(state.range(0)));
    CPrintDataCore& proc = *job.proc;
    const int total = proc.StartPrintProc(0, job.mode.get());
    if (total <= 0) {
        state.SkipWithError("job start failed");
        return;
    }
    tag_PASSIMG_DES* out = nullptr;
    proc.ProcessPass(0, &out);
    // Past the lead-in passes, where a pass carries the most data.
    const int first = 4;
    for (int i = 0; i < first; ++i)
        proc.ProcessPass(unsigned(i + 1), &out);
    if (!MatchesReference(proc)) {
        state.SkipWithError("the pass differs from the reference conversion");
        (void)proc.StopPrintProc();
        return;
    }
    proc.EnableStageTimes(true);
    proc.ResetStageTimes();
    int pass = first;
    for (auto _ : state) {
        if (pass + 1 >= total) {
            state.SkipWithError("the job has no more passes");
            break;
        }
        benchmark::DoNotOptimize(proc.ProcessPass(unsigned(++pass), &out));
    }
    const auto& t = proc.GetStageTimes();
    const double n = double(std::max<uint64_t>(t.passes, 1));
    const double printMs = kWidthPx / kFireHz * 1000.0;
    state.counters["handoff_ms"] = double(t.handOff) / n / 1e6;
    state.counters["distribute_ms"] = double(t.distribute) / n / 1e6;
    state.counters["collect_ms"] = double(t.collect) / n / 1e6;
    state.counters["callback_ms"] = double(t.callback) / n / 1e6;
    state.counters["print_ms"] = printMs;
    state.counters["pass_per_print"] = double(t.handOff + t.distribute + t.collect + t.callback) / n / 1e6 / printMs;
    state.counters["pass_MB"] = double(proc.Geometry().passDataSize) / 1e6;
    (void)proc.StopPrintProc();
}
BENCHMARK(BM_WidePass)->Arg(1)->Arg(2)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory floor: clearing and copying one pass's bytes.
void BM_PassBytesCopy(benchmark::State& state)
{
    const size_t bytes = size_t(64) * (size_t(kWidthPx) * 80 + 4096) + 4718592;
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.counters["pass_MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}
BENCHMARK(BM_PassBytesCopy)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WideFirstPass(benchmark::State& state)
{
    WideJob job(2);
    CPrintDataCore& proc = *job.proc;
    std::vector<double> ratios;
    const double printMs = kWidthPx / kFireHz * 1000.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mode = MakeJobMode(4, 3);
        if (proc.StartPrintProc(0, mode.get()) <= 0) {
            state.SkipWithError("job start failed");
            break;
        }
        tag_PASSIMG_DES* out = nullptr;
        proc.ProcessPass(0, &out);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(proc.ProcessPass(1, &out));
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
        state.PauseTiming();
        ratios.push_back(took.count() / printMs);
        (void)proc.StopPrintProc();
        state.ResumeTiming();
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["first_pass_per_print"] = ratios[ratios.size() / 2];
    state.counters["worst_per_print"] = ratios.back();
    state.counters["print_ms"] = printMs;
}
BENCHMARK(BM_WideFirstPass)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WideJobStart(benchmark::State& state)
{
    WideJob job(2);
    CPrintDataCore& proc = *job.proc;
    proc.EnableStageTimes(true);
    CPrintDataCore::StageTimes sum;
    for (auto _ : state) {
        auto mode = MakeJobMode(4, 3);
        if (proc.StartPrintProc(0, mode.get()) <= 0) {
            state.SkipWithError("job start failed");
            break;
        }
        const auto& t = proc.GetStageTimes();
        sum.readerOpen += t.readerOpen;
        sum.geometry += t.geometry;
        sum.printMask += t.printMask;
        sum.white += t.white;
        sum.varnish += t.varnish;
        sum.feather += t.feather;
        sum.colourBar += t.colourBar;
        state.PauseTiming();
        (void)proc.StopPrintProc();
        state.ResumeTiming();
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1)) * 1e6;
    state.counters["reader_open_ms"] = double(sum.readerOpen) / n;
    state.counters["geometry_ms"] = double(sum.geometry) / n;
    state.counters["print_mask_ms"] = double(sum.printMask) / n;
    state.counters["white_ms"] = double(sum.white) / n;
    state.counters["varnish_ms"] = double(sum.varnish) / n;
    state.counters["feather_ms"] = double(sum.feather) / n;
    state.counters["colour_bar_ms"] = double(sum.colourBar) / n;
}
BENCHMARK(BM_WideJobStart)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
