// The thumbnail builder on large print files against reading the same source lines through GetLineData alone,
// timed in the same iteration: the ratio is the builder's own share (goal: at most 1.5).
//
// The files, written by the print-file writer that mkprint uses, with a pattern that differs on every line, plane
// and column, in a private folder with the shipped RIP descriptions: "wide", 8 planes at 2 bits a
// pixel, 3.2 m across at 720 dpi, 50 mm long; "tall", 1,000 pixels
// across, 64,000 lines, 4 planes at 1 bit. Both read from the image's end, as the list and the large preview read them.
//
//   mainwin_preview_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/mainwin/internal/preview_file.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "platform/kernel/system.h"

namespace {

constexpr long kLengthMm = 50;
constexpr UINT kFromEnd = image_mode::kPrintFile | image_mode::kBottomUp;

struct Fixture
{
    std::string home, wide, tall;
    bool ok = false;
    Fixture()
    {
        home = GetPrivateTempFolder() + "/preview-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(home + "/Driver/RIP");
        for (const auto& [name, bytes] : DefaultRipDescriptions())
            if (!WriteFileAtomic(home + "/Driver/RIP/" + name, bytes)) return;
        wide = home + "/wide.prt";
        tall = home + "/tall.prt";
        PrintFileLayout w;
        w.width = 90709; // 3.2 m at 720 dpi
        w.height = int32_t(kLengthMm * 720 * 10 / 254);
        w.planes = 8;
        w.bitsPerPixel = 2;
        w.xDpi = w.yDpi = 720;
        PrintFileLayout t;
        t.width = 1000;
        t.height = 64000;
        t.planes = 4;
        t.bitsPerPixel = 1;
        t.xDpi = t.yDpi = 720;
        auto fill = [](const PrintFileLayout& l) {
            const int32_t bytes = BytesPerLineOf(l);
            return [bytes](int line, int plane, uint8_t* out) { FillPattern(line, plane, out, bytes); };
        };
        ok = WritePrintFile(wide, w, fill(w)) && WritePrintFile(tall, t, fill(t));
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
};
Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads the lines the builder reads: for each output row the 16 lines of every plane it samples.
bool ReadBuilderLines(CImgDataSrc& source, const std::string& path)
{
    if (!source.OpenImg(path.c_str(), kFromEnd)) return false;
    const tag_PRT_IMAGE_INFO info = *source.GetImageInfo();
    const PreviewShape shape = PreviewShapeOf(info.nWidth, info.nHeight, info.nXDpi, info.nYDpi, info.nBitsPerPixel);
    std::vector<uint8_t> line(size_t(info.nBytesPerLine) + 256);
    for (int y = 0; y < shape.height; ++y) {
        const int start = std::max(int(double(info.nHeight) - (double(y) * shape.vstep + 1.0) * 16.0), 1);
        for (int p = 0; p < info.nPlanes; ++p)
            for (int l = 0; l < 16; ++l)
                benchmark::DoNotOptimize(source.GetLineData(line.data(), start + l, p, 0));
    }
    source.Close();
    return true;
}

void BuilderAgainstReading(benchmark::State& state, bool wide)
{
    Fixture& fixture = TheFixture();
    if (!fixture.ok) {
        state.SkipWithError("the print files were not written");
        return;
    }
    const std::string& path = wide ? fixture.wide : fixture.tall;
    const std::string preview = path + kPreviewSuffix;
    CImgDataSrc source;
    source.Init(fixture.home.c_str());
    const tag_PreviewColours colours;
    std::atomic<int> stop{0};
    double read = 0, build = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        if (!ReadBuilderLines(source, path)) {
            state.SkipWithError("the print file does not open");
            return;
        }
        read += Seconds(t);
        t = std::chrono::steady_clock::now();
        const int result = CreatePreviewFile(nullptr, path.c_str(), preview.c_str(), &stop, kFromEnd, &source, colours);
        build += Seconds(t);
        if (result != kPreviewOk) {
            state.SkipWithError("the preview was not written");
            return;
        }
    }
    state.counters["thumb_s"] = build / double(state.iterations());
    state.counters["builder_vs_read"] = build / read;
}
BENCHMARK_CAPTURE(BuilderAgainstReading, wide_8_planes_2_bits, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BuilderAgainstReading, tall_64000_lines, false)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
