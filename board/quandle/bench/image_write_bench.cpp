// Writing one 64 MB pass through the image write into the simulated board (no bandwidth limit on the board's
// side, so the host side and the board model are what is measured), against a plain memory copy of the same
// bytes in the same iteration. Counter vs_memcpy: image write time / memory copy time.
#include "board/quandle/internal/image.h"
#include "board/quandle/quandle.h"

#include "platform/kernel/sync.h"
#include "sim/usb_backend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kPassBytes = 64u << 20;

struct OpenBoard
{
    std::shared_ptr<CSimBoard> board = std::make_shared<CSimBoard>();
    bool open = false;
    OpenBoard()
    {
        SetUsbBackend(std::make_shared<CSimUsbBackend>(board));
        open = SYS_OpenDevice(nullptr, nullptr) == 1;
    }
    ~OpenBoard()
    {
        SYS_CloseDevice();
        SetUsbBackend(nullptr);
    }
};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_ImageWritePass(benchmark::State& state)
{
    static OpenBoard board;
    if (!board.open) {
        state.SkipWithError("the simulated board did not open");
        return;
    }
    std::vector<uint8_t> pass(kPassBytes);
    for (size_t i = 0; i < pass.size(); ++i)
        pass[i] = uint8_t(i * 2654435761u >> 24);
    std::vector<uint8_t> copy(kPassBytes, 0);
    double writeSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (IMG_WriteImgData(pass.data(), int(pass.size()), 1u << 29) != 1) {
            state.SkipWithError("the image write did not start");
            break;
        }
        if (!quandle::WaitImageWriteOver(INFINITE)) {
            state.SkipWithError("the image write did not end");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), pass.data(), pass.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        writeSeconds += Seconds(t1 - t0);
        copySeconds += Seconds(t2 - t1);
        if (!IMG_CheckLastWdIsOk()) {
            state.SkipWithError("the pass did not arrive whole");
            break;
        }
    }
    const double bytes = double(kPassBytes) * double(state.iterations());
    state.counters["write_MBps"] = writeSeconds > 0 ? bytes / writeSeconds / 1e6 : 0;
    state.counters["memcpy_MBps"] = copySeconds > 0 ? bytes / copySeconds / 1e6 : 0;
    state.counters["vs_memcpy"] = copySeconds > 0 ? writeSeconds / copySeconds : 0;
    state.SetBytesProcessed(int64_t(bytes));
}

} // namespace

BENCHMARK(BM_ImageWritePass)->Unit(benchmark::kMillisecond)->UseRealTime();
