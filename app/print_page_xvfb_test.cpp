// The print page of the main program on a real X display, one program start on the simulated printer: the file
// browser with its folder tree and the preview list of the operator's home folder, its thumbnail built
// (print_page_xvfb.png); a double click on the print file, answered in the task settings dialog, runs it through
// the road; the work view during the job (work_view_xvfb.png); after the exit the sheet the simulator wrote equals
// the file dot for dot and the printed row is in the queue's history. And the operator's first print on a program
// folder as the build makes it: a sample printed from the window with a print mode the folder ships.
#include "app/core/print_queue.h"
#include "app/core/velkor_app.h"
#include "app/formats/print_record.h"
#include "app/formats/prt_mode_man.h"
#include "app/testing/headless_velkor.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "jobdriver/testing/machine_profile.h"
#include "jobdriver/testing/sheet_compare.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing/test_util.h"
#include "sim/sheet.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using xvfb_test::Rect;

namespace {

constexpr int kPrintPageTimeoutMs = 60000;

// Where the preview list said it lies on the screen when it was last laid out ("... at X,Y size WxH").
std::optional<Rect> LoggedListPlace(const std::string& log)
{
    const std::string head = "the preview list lies at ";
    const size_t at = log.rfind(head);
    Rect r;
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at + head.size(), "%d,%d size %dx%d", &r.x, &r.y, &r.width, &r.height) != 4)
        return std::nullopt;
    return r;
}

// Pixels of a region that differ from its first pixel: a drawn picture has many, an empty cell none.
int64_t DrawnPixels(const xvfb_test::CScreenPicture& p, const Rect& r)
{
    return p.PixelsNot(r, p.At(r.x, r.y));
}

// Whether two screen pictures are equal over a region.
bool SameRegion(const xvfb_test::CScreenPicture& a, const xvfb_test::CScreenPicture& b, const Rect& r)
{
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (!(a.At(x, y) == b.At(x, y))) return false;
    return true;
}

enum class DisplaySetup { Ready, Skip, Failed };

// The program's copy of the program folder on the test's own X display and private session bus, with the clock 20
// times as fast. Skip with why when the machine lacks the display or the bus; Failed with why when the folder is
// not prepared.
DisplaySetup SetUpOnDisplay(CHeadlessVelkor& v, kernel_test::ScratchDir& busFolder,
                            std::optional<bus_test::CPrivateBus>& bus, std::string& why)
{
    why = xvfb_test::CXvfbFixture::Missing();
    if (!why.empty() || !v.fixture.StartDisplay(why)) return DisplaySetup::Skip;
    if (!v.Prepare("20", why)) return DisplaySetup::Failed;
    v.env["QT_QPA_PLATFORM"] = "xcb";
    v.env["DISPLAY"] = v.fixture.Display();
    bus.emplace(busFolder.Path());
    if (!bus->Available()) {
        why = bus->Reason();
        return DisplaySetup::Skip;
    }
    v.env["DBUS_SESSION_BUS_ADDRESS"] = bus->Address();
    return DisplaySetup::Ready;
}

// The main window of the started program once its start-up is done: its window and where it lies.
void WaitForMainWindow(xvfb_test::CXvfbFixture& x, unsigned long& window, Rect& where)
{
    ASSERT_TRUE(x.WaitForLog("the main window's start-up is done", kPrintPageTimeoutMs)) << x.ProgramLog();
    const std::string log = x.ProgramLog();
    const size_t titleAt = log.find("the main window \"");
    ASSERT_NE(titleAt, std::string::npos) << log;
    const size_t titleFrom = titleAt + std::strlen("the main window \"");
    const std::string title = log.substr(titleFrom, log.find('"', titleFrom) - titleFrom);
    window = x.WaitForWindow(title, kPrintPageTimeoutMs);
    ASSERT_NE(window, 0u) << log;
    const std::optional<Rect> place = x.WindowGeometry(window);
    ASSERT_TRUE(place.has_value());
    where = *place;
}

// The first tab's file browser with the thumbnail of its one file built: where the list lies.
void WaitForTheBrowsersFile(xvfb_test::CXvfbFixture& x, unsigned long window, Rect& list)
{
    ASSERT_TRUE(x.Click(window, 70, 330));
    ASSERT_TRUE(x.WaitForLog("the preview list's thumbnails of 1 files are built", kPrintPageTimeoutMs))
        << x.ProgramLog();
    const std::optional<Rect> place = LoggedListPlace(x.ProgramLog());
    ASSERT_TRUE(place.has_value()) << x.ProgramLog();
    list = *place;
}

// The first item's cell of the list: 150 x 100 pixels from (2, 1) of the list.
Rect FirstCell(const Rect& list)
{
    return Rect{list.x + 2, list.y + 1, 150, 100};
}

// A double click on the list's first file asks for its task settings; Return takes them and the job starts.
void PrintTheFirstFile(xvfb_test::CXvfbFixture& x, unsigned long window, const Rect& where, const Rect& list)
{
    const Rect cell = FirstCell(list);
    ASSERT_TRUE(x.DoubleClick(window, cell.x - where.x + 75, cell.y - where.y + 50));
    unsigned long dialog = 0;
    ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil(
        [&] {
            dialog = x.FocusedWindow();
            return dialog != 0 && dialog != window;
        },
        kPrintPageTimeoutMs))
        << "no task settings dialog\n"
        << x.ProgramLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the dialog's controls filled after it maps
    ASSERT_TRUE(x.Key(dialog, "Return"));
    ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil([&] { return x.FocusedWindow() != dialog; }, kPrintPageTimeoutMs))
        << "the task settings dialog stays (no print mode to take?)\n"
        << x.ProgramLog();
}

TEST(PrintPageOnXvfb, AFileDoubleClickedInTheBrowserPrintsAndItsSheetEqualsTheFile)
{
    CHeadlessVelkor v("print_page_xvfb");
    kernel_test::ScratchDir busFolder;
    std::optional<bus_test::CPrivateBus> bus;
    std::string why;
    const DisplaySetup setup = SetUpOnDisplay(v, busFolder, bus, why);
    if (setup == DisplaySetup::Skip) GTEST_SKIP() << why;
    ASSERT_EQ(setup, DisplaySetup::Ready) << why;

    // The operator's home folder holds one print file: four planes of two bits a pixel.
    const std::string person = v.fixture.Folder() + "/person";
    fs::create_directories(person);
    v.env["HOME"] = person;
    const std::string file = person + "/page.prt";
    ASSERT_EQ(std::system((std::string(MKPRINT_EXE) + " --kind own --pattern bars --width 48 --height 384 --planes 4 " +
                           "--bits 2 --xdpi 720 --ydpi 720 " + file + " >/dev/null")
                              .c_str()),
              0);
    // As an operator sets the printer for a sheet that is compared dot for dot: high resolution off (the print mode
    // below feeds in micro steps, which lower the second column phase's lines by half a line); passes print in both
    // directions.
    float machineXDpi = 0;
    {
        kernel_test::EnvScope profile("XDG_CONFIG_HOME", v.env.at("XDG_CONFIG_HOME").c_str());
        auto settings = std::make_unique<CVelkorApp>();
        settings->ProgramFiles().SetAppDir(v.home);
        ASSERT_TRUE(settings->Settings().Load(&settings->Settings().MutableParam()));
        tag_PRINT_PARAM& p = settings->Settings().MutableParam();
        p.dwPrintOptions &= ~print_opt::kHighResolution;
        p.bFixedDirection = 0;
        p.dwPassTable[1] = 1;
        machineXDpi = p.fXDpi;
        settings->Settings().Save(&p);
        // One print mode in the media folder, the current one, for the task settings dialog to offer.
        tag_PRTMODE_PARAM mode{};
        mode.bInUse = 1;
        mode.nFixedPass = 2; // 720 dpi along the feed on heads of 360
        mode.fDensityFactor = 1.0f;
        mode.nMicroOption = 1;
        mode.nMaskLineDiv = 1;
        mode.Layers.nLayerCount = 1;
        for (uint32_t& w : mode.Layers.dwLayer)
            w = 255;
        const std::string medium = settings->ConfigLoad().MediumFolder();
        fs::create_directories(medium);
        (void)settings->DataFiles().PrintModes().Load(medium.c_str());
        ASSERT_NE(settings->DataFiles().PrintModes().Add(mode, "page"), nullptr);
    }
    // The last run ended in order in the home folder: the browser opens there.
    {
        fs::create_directories(fs::path(v.ProfilePath()).parent_path());
        CProfile profile("Velkor", v.ProfilePath());
        ASSERT_TRUE(profile.WriteInt("PRINTER", "RunFlag", 0));
        ASSERT_TRUE(profile.WriteString("PRINTER", "BrowseDir", person));
        ASSERT_TRUE(profile.WriteString("PRINTER", "RIPPM", "page"));
        // The task settings dialog's last mode: this one, not the first the folder ships.
        ASSERT_TRUE(profile.WriteString("PRINTER", "PrtMode", "page"));
    }

    ASSERT_TRUE(v.Start({}, why)) << why;
    xvfb_test::CXvfbFixture& x = v.fixture;
    unsigned long window = 0;
    Rect where, placed;
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(x, window, where));

    // The first tab shows the file browser; its list has built the file's thumbnail.
    ASSERT_NO_FATAL_FAILURE(WaitForTheBrowsersFile(x, window, placed));
    std::string log = x.ProgramLog();
    EXPECT_NE(log.find("the preview list shows 1 files of " + person + "/"), std::string::npos) << log;
    const Rect cell = FirstCell(placed);
    xvfb_test::CScreenPicture browser;
    for (int i = 0; i < 50; ++i) {
        const std::string png = x.Grab("print_page_xvfb.png", why);
        ASSERT_FALSE(png.empty()) << why;
        ASSERT_TRUE(browser.Load(png, why)) << why;
        if (DrawnPixels(browser, cell) > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("picture of the print page: %s/print_page_xvfb.png\n", x.Folder().c_str());
    EXPECT_GT(DrawnPixels(browser, cell), 0) << "the item's cell shows its thumbnail and caption";
    // The folder tree beside the list is drawn too.
    EXPECT_GT(DrawnPixels(browser, Rect{placed.x - 250, placed.y + 2, 200, 60}), 0);

    // A double click on the file asks for its task settings; Return takes them and the job starts.
    ASSERT_NO_FATAL_FAILURE(PrintTheFirstFile(x, window, where, placed));

    // The third tab shows the work view in the browser's place while the job prints (the screen changes all the
    // while: looks, not pictures that wait for it to settle); then the job is recorded.
    ASSERT_TRUE(x.Click(window, 70, 450));
    const std::string recordFile = v.home + "/REC/print_rec.dat";
    xvfb_test::CScreenPicture work;
    const Rect top{placed.x - 300, placed.y, placed.width + 300, placed.height};
    bool printing = false;
    for (int i = 0; i < 50; ++i) {
        printing = ReadPrintRecords(recordFile).records.empty();
        ASSERT_TRUE(x.Look(work, why)) << why;
        if (work.PixelsNot(top, work.At(top.x, top.y)) > 0 && !SameRegion(work, browser, top)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(work.Save(x.Folder() + "/work_view_xvfb.png", why)) << why;
    EXPECT_TRUE(printing) << "the picture was taken after the job had ended";
    EXPECT_TRUE(xvfb_test::CXvfbFixture::WaitUntil([&] { return !ReadPrintRecords(recordFile).records.empty(); },
                                                   kPrintPageTimeoutMs))
        << x.ProgramLog();
    std::printf("picture of the work view: %s/work_view_xvfb.png\n", x.Folder().c_str());
    EXPECT_FALSE(SameRegion(work, browser, top)) << "the work view took the browser's place";

    ASSERT_EQ(::kill(x.ProgramPid(), SIGTERM), 0);
    ASSERT_EQ(x.WaitForExit(kPrintPageTimeoutMs), std::optional<int>(0)) << x.ProgramLog();
    const PrintRecordFile records = ReadPrintRecords(recordFile);
    ASSERT_EQ(records.records.size(), 1u) << x.ProgramLog();
    const tag_PRINT_RECORD& record = records.records[0];
    EXPECT_EQ(record.dwResult, print_result::Make(print_result::kFinished));

    // The sheet written at exit against the file, dot for dot.
    std::vector<SimDot> dots;
    ASSERT_TRUE(ReadSheetDots(v.SheetFolder() + "/" + kSimSheetDotsName, dots, why)) << why;
    CImgDataSrc source;
    source.Init(v.home.c_str());
    source.SetSystemEncDPI(machineXDpi);
    ASSERT_EQ(source.OpenImg(file.c_str(), 1), 1);
    FilePlanes planes;
    ASSERT_TRUE(ReadFilePlanes(source, planes, why)) << why;
    source.Close();
    const int bitsPerDot = FindMachineProfile("S-small")->bitsPerDot;
    const int passes = int(record.Task.Settings.nPassCount);
    const SheetComparison cmp =
        CompareSheet(dots, AtHeadDepth(planes, bitsPerDot), CompareSettingsFor(machineXDpi, 720, passes));
    EXPECT_TRUE(cmp.Equal()) << "passes " << passes << ": " << cmp.Summary();

    // The printed row went into the queue's history, which the program keeps at exit.
    std::vector<uint8_t> history;
    ASSERT_EQ(ReadWholeFile(v.home + "/LogFile/history.dat", 1 << 20, history), ReadResult::Ok);
    std::list<std::unique_ptr<tag_PRINT_TASKITEM>> rows;
    ASSERT_TRUE(CPrintQueue::ParseHistory(history.data(), history.size(), rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows.front()->Images[0].szPath, file.c_str());
}

// A program folder as the build makes it, a first start with no profile and no setting changed: the operator copies
// a sample of the folder into the home folder, double-clicks it, takes the print mode the task settings dialog offers
// first (one the folder ships), and the sheet equals the sample dot for dot.
TEST(PrintPageOnXvfb, AFreshFolderPrintsASampleWithAShippedPrintMode)
{
    CHeadlessVelkor v("fresh_install_xvfb");
    kernel_test::ScratchDir busFolder;
    std::optional<bus_test::CPrivateBus> bus;
    std::string why;
    const DisplaySetup setup = SetUpOnDisplay(v, busFolder, bus, why);
    if (setup == DisplaySetup::Skip) GTEST_SKIP() << why;
    ASSERT_EQ(setup, DisplaySetup::Ready) << why;

    // The folder ships its print modes: the task settings dialog has something to offer.
    CPrtModeMan shipped;
    ASSERT_TRUE(shipped.Load((v.home + "/Medium").c_str())) << "no print mode ships";
    ASSERT_NE(shipped.FindByName("Auto"), nullptr);
    ASSERT_FALSE(fs::exists(v.ProfilePath())) << "a first start has no profile";

    const std::string person = v.fixture.Folder() + "/person";
    fs::create_directories(person);
    v.env["HOME"] = person;
    const std::string file = person + "/sample-own.prt";
    fs::copy_file(v.home + "/Samples/sample-own.prt", file);

    ASSERT_TRUE(v.Start({}, why)) << why;
    xvfb_test::CXvfbFixture& x = v.fixture;
    unsigned long window = 0;
    Rect where, list;
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(x, window, where));
    // The browser opens in the home folder (no folder of an earlier run): the sample's thumbnail is built. The task
    // settings dialog offers the shipped modes, the first selected; Return takes it and the job starts.
    ASSERT_NO_FATAL_FAILURE(WaitForTheBrowsersFile(x, window, list));
    ASSERT_NO_FATAL_FAILURE(PrintTheFirstFile(x, window, where, list));

    const std::string recordFile = v.home + "/REC/print_rec.dat";
    EXPECT_TRUE(xvfb_test::CXvfbFixture::WaitUntil([&] { return !ReadPrintRecords(recordFile).records.empty(); },
                                                   kPrintPageTimeoutMs))
        << x.ProgramLog();
    ASSERT_EQ(::kill(x.ProgramPid(), SIGTERM), 0);
    ASSERT_EQ(x.WaitForExit(kPrintPageTimeoutMs), std::optional<int>(0)) << x.ProgramLog();
    const std::string log = x.ProgramLog();
    EXPECT_EQ(log.find("cannot create a temporary file"), std::string::npos) << log;
    const PrintRecordFile records = ReadPrintRecords(recordFile);
    ASSERT_EQ(records.records.size(), 1u) << log;
    const tag_PRINT_RECORD& record = records.records[0];
    EXPECT_EQ(record.dwResult, print_result::Make(print_result::kFinished));
    // The mode taken is the folder's, and the dialog remembers it for the next start.
    {
        CProfile profile("Velkor", v.ProfilePath());
        EXPECT_EQ(profile.GetString("PRINTER", "PrtMode", ""), "Auto");
    }

    // The sheet written at exit against the sample, dot for dot, at the shipped parameters.
    std::vector<SimDot> dots;
    ASSERT_TRUE(ReadSheetDots(v.SheetFolder() + "/" + kSimSheetDotsName, dots, why)) << why;
    tag_PRINT_PARAM shippedParam{};
    {
        kernel_test::EnvScope profile("XDG_CONFIG_HOME", v.env.at("XDG_CONFIG_HOME").c_str());
        auto settings = std::make_unique<CVelkorApp>();
        settings->ProgramFiles().SetAppDir(v.home);
        ASSERT_TRUE(settings->Settings().Load(&settings->Settings().MutableParam()));
        shippedParam = settings->Settings().Param();
    }
    CImgDataSrc source;
    source.Init(v.home.c_str());
    source.SetSystemEncDPI(shippedParam.fXDpi);
    ASSERT_EQ(source.OpenImg(file.c_str(), 1), 1);
    const int fileXDpi = source.GetImageInfo()->nXDpi;
    FilePlanes planes;
    ASSERT_TRUE(ReadFilePlanes(source, planes, why)) << why;
    source.Close();
    const int bitsPerDot = FindMachineProfile("S-small")->bitsPerDot;
    const int passes = int(record.Task.Settings.nPassCount);
    EXPECT_EQ(passes, 4) << "1,440 lines an inch on heads of 360";
    const SheetComparison cmp =
        CompareSheet(dots, AtHeadDepth(planes, bitsPerDot), CompareSettingsFor(shippedParam.fXDpi, fileXDpi, passes));
    EXPECT_TRUE(cmp.Equal()) << "passes " << passes << ": " << cmp.Summary();
}

} // namespace
