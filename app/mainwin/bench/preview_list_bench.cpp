// The preview list on the UI thread, on the offscreen display:
// - listing a folder of 200 print files (the scan and each file's information, which run on the UI thread): the
//   time per file beside opening each file and reading its header alone, and the time until every thumbnail is
//   built (the thumbnail and information caches removed before each run, so every run lists and builds afresh);
// - the UI thread while the worker builds thumbnails of large print files: the longest interval between the ticks
//   of a 10 ms timer (goal: under 50 ms), which holds the worker's sends and redraws served on the UI thread.
//
// The files are written by the print-file writer that mkprint uses, in a private folder with the shipped RIP
// descriptions.
//
//   mainwin_preview_list_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/core/velkor_app.h"
#include "app/mainwin/preview_list.h"
#include "app/mainwin/velkor_dlg.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "imagesrc/pellow/writers/rdv_writer.h"
#include "platform/kernel/system.h"
#include "platform/ui/testing/uitest.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

PrintFileLayout LayoutOf(int width, int height, int planes, int bits)
{
    PrintFileLayout l;
    l.width = width;
    l.height = height;
    l.planes = planes;
    l.bitsPerPixel = bits;
    l.xDpi = l.yDpi = 720;
    return l;
}

bool Write(const std::string& path, const PrintFileLayout& l)
{
    const int32_t bytes = BytesPerLineOf(l);
    return WritePrintFile(path, l,
                          [bytes](int line, int plane, uint8_t* out) { FillPattern(line, plane, out, bytes); });
}

// The application with its two image sources on a private program folder, a parent window and the list in it.
struct Fixture
{
    std::string home, many, large;
    std::unique_ptr<CVelkorApp> app;
    CImgDataSrc task, preview;
    CWnd parent;
    CPreviewList* list = nullptr;
    bool ok = false;

    Fixture()
    {
        home = GetPrivateTempFolder() + "/preview-list-bench-" + std::to_string(getpid());
        many = home + "/many";
        large = home + "/large";
        fs::create_directories(home + "/Driver/RIP");
        fs::create_directories(home + "/bin/LogFile");
        fs::create_directories(many);
        fs::create_directories(large);
        (void)setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        (void)setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        for (const auto& [name, bytes] : DefaultRipDescriptions())
            if (!WriteFileAtomic(home + "/Driver/RIP/" + name, bytes)) return;
        for (int i = 0; i < 200; ++i)
            if (!Write(many + "/job" + std::to_string(1000 + i) + ".prt", LayoutOf(320, 160, 4, 1))) return;
        // Large: 4 planes of 2 bits, 7 m across at 720 dpi would not fit a test machine's disk many times over;
        // 1.4 m across and 14 cm long, four of them.
        for (int i = 0; i < 4; ++i)
            if (!Write(large + "/large" + std::to_string(i) + ".prt", LayoutOf(40000, 4000, 4, 2))) return;
        AfxUiInit();
        app = std::make_unique<CVelkorApp>();
        app->ProgramFiles().SetAppDir(home + "/bin");
        task.Init(home.c_str());
        preview.Init(home.c_str());
        CImgDataSrc::GetRipMan()->EnumAllRiptype((home + "/Driver/RIP/").c_str());
        app->MachineConfig().SetTaskSource(&task);
        app->MachineConfig().SetPreviewSource(&preview);
        if (!parent.CreateEx(0, "ListBenchParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0))
            return;
        const PrintPageOwners owners = PrintPageOwnersOf(*app);
        list = new CPreviewList(owners.road, owners.files, owners.machineConfig, owners.profile, owners.report,
                                owners.ask);
        if (!list->CreateView(&parent, 1)) return;
        list->MoveWindow(0, 0, 900, 700);
        ok = true;
    }
    ~Fixture()
    {
        if (list) {
            list->DestroyWindow();
            delete list;
        }
        parent.DestroyWindow();
        app.reset();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    // Removes what the list wrote beside the print files (thumbnails, information caches).
    static void ForgetCaches(const std::string& folder)
    {
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() != ".prt") fs::remove(e.path());
    }
};
// Made by the first benchmark that runs and torn down by main while the application and its toolkit still stand:
// its windows must not be destroyed at the process's exit, after them.
std::unique_ptr<Fixture> g_fixture;
Fixture& TheFixture()
{
    if (!g_fixture) g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void ListingAFolder(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("the list or its files were not made");
        return;
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(f.many))
        if (e.path().extension() == ".prt") files.push_back(e.path().string());
    double listing = 0, headers = 0, built = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.list->BrowseFolder(f.home.c_str()); // away from the folder: its worker gone
        f.list->WaitUntilIdle();
        Fixture::ForgetCaches(f.many);
        state.ResumeTiming();
        auto t = Clock::now();
        f.list->BrowseFolder(f.many.c_str());
        listing += Seconds(t);
        f.list->WaitUntilIdle();
        built += Seconds(t);
        if (f.list->Items().size() != files.size()) {
            state.SkipWithError("the list does not hold every file");
            return;
        }
        t = Clock::now();
        CImgDataSrc source;
        source.Init(f.home.c_str());
        for (const std::string& path : files) {
            if (source.OpenImg(path.c_str(), 1) != 1) {
                state.SkipWithError("a print file does not open");
                return;
            }
            benchmark::DoNotOptimize(source.GetImageInfo());
            source.Close();
        }
        headers += Seconds(t);
    }
    const double n = double(state.iterations()) * double(files.size());
    state.counters["list_ms_per_file"] = listing / n * 1000;
    state.counters["header_ms_per_file"] = headers / n * 1000;
    state.counters["list_vs_header"] = listing / headers;
    state.counters["all_thumbs_s"] = built / double(state.iterations());
}
BENCHMARK(ListingAFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// A window whose 10 ms timer keeps the longest interval between its ticks.
class CTickWnd : public CWnd
{
  public:
    Clock::time_point last{};
    double longest = 0;
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override
    {
        if (message != WM_TIMER) return CWnd::WindowProc(message, w, l);
        const Clock::time_point now = Clock::now();
        if (last != Clock::time_point{}) longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
        return 0;
    }
};

void UiWhileLargeThumbnailsBuild(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("the list or its files were not made");
        return;
    }
    CTickWnd ticks;
    if (!ticks.CreateEx(0, "TickWnd", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0)) {
        state.SkipWithError("no timer window");
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.list->BrowseFolder(f.home.c_str());
        f.list->WaitUntilIdle();
        Fixture::ForgetCaches(f.large);
        state.ResumeTiming();
        ticks.last = {};
        ticks.longest = 0;
        (void)ticks.SetTimer(1, 10, nullptr);
        f.list->BrowseFolder(f.large.c_str());
        // The UI thread's loop until the worker has built every thumbnail.
        while (f.list->IsBusy())
            ui_test::ProcessEvents();
        ui_test::ProcessEvents();
        ticks.KillTimer(1);
        longest = std::max(longest, ticks.longest);
    }
    ticks.DestroyWindow();
    state.counters["longest_tick_gap_ms"] = longest * 1000;
}
BENCHMARK(UiWhileLargeThumbnailsBuild)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // The offscreen display: the benchmark needs no screen.
    (void)setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_fixture.reset();
    benchmark::Shutdown();
    return 0;
}
