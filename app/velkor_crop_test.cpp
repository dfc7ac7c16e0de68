// Crop windows printed through the program as ./run.sh starts it, on the program folder as shipped and an X server of
// its own, in a print mode of the operator's with high resolution on (a file above 500 dpi across prints its columns
// in two phases, one of 360 dpi in one): for each case the operator double-clicks a print file in the file browser,
// turns the crop on in the task settings dialog, types the window's left and bottom distances, width and height (in
// mm), sets the mirror as the case asks and takes the settings with OK; the job prints, and the next case follows in
// the same run. After SIGTERM each job on the sheet the simulator wrote at exit is held dot for dot against the file's
// window, mirrored when the job was: every pixel of the window printed once with its value on its own place, no other
// dot. The window is the one the fields give, measured from the image's exact size: each of its edges may lie within
// one pixel of where the millimetres fall (the machine's rounding of millimetres to pixels), and no further.
#include "app/core/default_print_mode.h"
#include "app/core/velkor_app.h"
#include "app/formats/print_record.h"
#include "app/testing/headless_velkor.h"
#include "app/testing/sheet_jobs.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "jobdriver/testing/machine_profile.h"
#include "jobdriver/testing/sheet_compare.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing/test_util.h"
#include "sim/sheet.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using xvfb_test::Rect;

namespace {

struct CropCase
{
    const char* name;
    int bits;
    int xDpi, yDpi;
    int width, height;                         // the file, pixels and lines
    const char *left, *bottom, *across, *down; // the window as typed, mm: distances from the left and bottom edges
    bool mirror;
};

// 2 bits a pixel holds 4 pixels a byte and 1 bit 8: edges inside a byte, odd and even, at 720 dpi across (two column
// phases) and at 360 (one). The first case is a window whose edges, cut at whole bytes, printed columns 24 to 79 of
// 26 to 82.
const CropCase kCases[] = {
    {"2 bits, odd edges", 2, 720, 720, 97, 40, "0.5", "0.3", "2", "1", false},
    {"2 bits, mirrored", 2, 720, 720, 97, 40, "0.37", "0.11", "1.77", "0.83", true},
    {"1 bit, odd edges", 1, 720, 720, 101, 36, "0.29", "0.2", "2.41", "0.9", false},
    {"1 bit, mirrored", 1, 720, 720, 101, 36, "0.61", "0.47", "1.5", "0.6", true},
    {"1 bit at 360 dpi, mirrored", 1, 360, 720, 61, 30, "0.42", "0.15", "2.9", "0.7", true},
    {"2 bits at 360 dpi", 2, 360, 720, 59, 30, "0.22", "0.34", "3.1", "0.5", false},
};
constexpr int kCaseCount = int(std::size(kCases));

constexpr int kTimeoutMs = 60000;

// A pixel value of the file that differs from its neighbours' in most places, so that a window one column or line
// off shows as dots on the wrong pixels.
int PixelLevel(int line, int col, int bits)
{
    const uint32_t h = uint32_t(line * 73856093) ^ uint32_t(col * 19349663) ^ uint32_t(bits * 83492791);
    return int((h ^ (h >> 11) ^ (h >> 5)) % uint32_t(1 << bits));
}

// The case's picture as a PGM (one plane): grey 255 - level x 255 / levels, which mkprint turns into that level.
bool WritePicture(const std::string& path, const CropCase& c)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << c.width << " " << c.height << "\n255\n";
    const int levels = (1 << c.bits) - 1;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            out.put(char(255 - PixelLevel(y, x, c.bits) * 255 / levels));
    return bool(out);
}

// The file's window: columns [x0, x1) and lines [y0, y1).
FilePlanes Window(const FilePlanes& file, int x0, int x1, int y0, int y1)
{
    FilePlanes w;
    w.width = x1 - x0;
    w.height = y1 - y0;
    w.bitsPerPixel = file.bitsPerPixel;
    for (size_t p = 0; p < file.planes.size(); ++p) {
        std::vector<uint8_t> plane;
        for (int line = y0; line < y1; ++line)
            for (int col = x0; col < x1; ++col)
                plane.push_back(file.At(int(p), line, col));
        w.planes.push_back(std::move(plane));
    }
    return w;
}

// The task settings dialog's template is 460 x 312 dialog units; its controls are placed in those units. The
// point at dialog units (x, y) of a dialog shown at `where`.
struct DialogUnits
{
    Rect where;
    int X(int units) const { return units * where.width / 460; }
    int Y(int units) const { return units * where.height / 312; }
};

// The crop fields of the template (left, bottom, width, height), the crop check, the mirror check and OK.
constexpr int kCropCheck[2] = {200, 61};
constexpr int kMirrorCheck[2] = {324, 143};
constexpr int kCropFields[4][2] = {{282, 60}, {330, 60}, {378, 60}, {426, 60}};
constexpr int kOkButton[2] = {366, 297};

class CCropRun
{
  public:
    explicit CCropRun(CHeadlessVelkor& v) : m_x(v.fixture) {}

    // The main window once its start-up is done, and the file browser's list with its thumbnails built.
    void WaitForBrowser()
    {
        ASSERT_TRUE(m_x.WaitForLog(kProgramStarted, kTimeoutMs)) << m_x.ProgramLog();
        const std::string log = m_x.ProgramLog();
        const std::string head = "the main window \"";
        const size_t at = log.find(head);
        ASSERT_NE(at, std::string::npos) << log;
        const std::string title = log.substr(at + head.size(), log.find('"', at + head.size()) - at - head.size());
        m_window = m_x.WaitForWindow(title, kTimeoutMs);
        ASSERT_NE(m_window, 0u) << log;
        const std::optional<Rect> place = m_x.WindowGeometry(m_window);
        ASSERT_TRUE(place.has_value());
        m_where = *place;
        ASSERT_TRUE(m_x.Click(m_window, 70, 330)); // the file browser's tab
        ASSERT_TRUE(m_x.WaitForLog(
            "the preview list's thumbnails of " + std::to_string(kCaseCount) + " files are built", kTimeoutMs))
            << m_x.ProgramLog();
        const std::string listHead = "the preview list lies at ";
        const std::string now = m_x.ProgramLog();
        const size_t listAt = now.rfind(listHead);
        ASSERT_NE(listAt, std::string::npos) << now;
        ASSERT_EQ(std::sscanf(now.c_str() + listAt + listHead.size(), "%d,%d size %dx%d", &m_list.x, &m_list.y,
                              &m_list.width, &m_list.height),
                  4);
    }

    // Opens the task settings of the list's k-th file (newest first, as the list orders them), sets the crop and the
    // mirror as the case asks and takes them; the job starts.
    void PrintCropped(int k, const CropCase& c)
    {
        ASSERT_TRUE(m_x.Click(m_window, 70, 330));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int columns = std::max(1, (m_list.width + 26) / 182); // the list's cells, 182 x 132 pixels apart
        const int cellX = m_list.x + 2 + 182 * (k % columns) + 75, cellY = m_list.y + 1 + 132 * (k / columns) + 50;
        ASSERT_TRUE(m_x.DoubleClick(m_window, cellX - m_where.x, cellY - m_where.y));
        unsigned long dialog = 0;
        ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil(
            [&] {
                dialog = m_x.FocusedWindow();
                return dialog != 0 && dialog != m_window;
            },
            kTimeoutMs))
            << "no task settings dialog for " << c.name << "\n"
            << m_x.ProgramLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the dialog's controls filled after it maps
        const std::optional<Rect> place = m_x.WindowGeometry(dialog);
        ASSERT_TRUE(place.has_value());
        const DialogUnits du{*place};
        ASSERT_TRUE(m_x.Click(dialog, du.X(kCropCheck[0]), du.Y(kCropCheck[1])));
        const char* values[4] = {c.left, c.bottom, c.across, c.down};
        for (int f = 0; f < 4; ++f) {
            ASSERT_TRUE(m_x.Click(dialog, du.X(kCropFields[f][0]), du.Y(kCropFields[f][1])));
            ASSERT_TRUE(m_x.Key(dialog, "ctrl+a"));
            ASSERT_TRUE(m_x.Type(dialog, values[f]));
        }
        // The dialog keeps the mirror from its last use.
        if (c.mirror != m_bMirrored) {
            ASSERT_TRUE(m_x.Click(dialog, du.X(kMirrorCheck[0]), du.Y(kMirrorCheck[1])));
        }
        m_bMirrored = c.mirror;
        ASSERT_TRUE(m_x.Click(dialog, du.X(kOkButton[0]), du.Y(kOkButton[1])));
        ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil([&] { return m_x.FocusedWindow() != dialog; }, kTimeoutMs))
            << "the task settings dialog stays for " << c.name << "\n"
            << m_x.ProgramLog();
    }

  private:
    xvfb_test::CXvfbFixture& m_x;
    unsigned long m_window = 0;
    Rect m_where, m_list;
    bool m_bMirrored = false;
};

TEST(VelkorCrop, TheTaskSettingsCropPrintsTheFilesWindowToThePixel)
{
    CHeadlessVelkor v("velkor_crop");
    std::string why;
    if (std::string missing = xvfb_test::CXvfbFixture::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!v.fixture.StartDisplay(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    v.env["QT_QPA_PLATFORM"] = "xcb";
    v.env["DISPLAY"] = v.fixture.Display();
    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus(busFolder.Path());
    if (!bus.Available()) GTEST_SKIP() << bus.Reason();
    v.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();

    // The operator's home folder holds one print file a case, the first case's the newest (the list shows the
    // newest first); the browser opens there, the folder of the last run.
    const std::string person = v.fixture.Folder() + "/person";
    fs::create_directories(person);
    v.env["HOME"] = person;
    std::vector<std::string> files;
    const auto now = fs::file_time_type::clock::now();
    for (int k = 0; k < kCaseCount; ++k) {
        const CropCase& c = kCases[k];
        const std::string picture = v.fixture.Folder() + "/case" + std::to_string(k) + ".pgm";
        ASSERT_TRUE(WritePicture(picture, c)) << picture;
        const std::string file = person + "/crop" + std::to_string(k) + ".prt";
        const std::string command = std::string(MKPRINT_EXE) + " --input " + picture + " --bits " +
                                    std::to_string(c.bits) + " --xdpi " + std::to_string(c.xDpi) + " --ydpi " +
                                    std::to_string(c.yDpi) + " " + file + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        fs::last_write_time(file, now - std::chrono::minutes(k + 1));
        files.push_back(file);
    }
    // The operator's own print mode beside the shipped ones: the program's built-in mode, high resolution on, so
    // that a file above 500 dpi across prints its columns in two phases. The task settings dialog offers it first,
    // the mode chosen last.
    tag_PRTMODE_PARAM fine;
    InitDefaultPrintMode(fine);
    {
        kernel_test::EnvScope config("XDG_CONFIG_HOME", v.env.at("XDG_CONFIG_HOME").c_str());
        auto app = std::make_unique<CVelkorApp>();
        app->ProgramFiles().SetAppDir(v.home);
        const std::string medium = app->ConfigLoad().MediumFolder();
        ASSERT_TRUE(app->DataFiles().PrintModes().Load(medium.c_str())) << medium;
        ASSERT_NE(app->DataFiles().PrintModes().Add(fine, "Fine"), nullptr);
    }
    {
        fs::create_directories(fs::path(v.ProfilePath()).parent_path());
        CProfile profile("Velkor", v.ProfilePath());
        ASSERT_TRUE(profile.WriteInt("PRINTER", "RunFlag", 0));
        ASSERT_TRUE(profile.WriteString("PRINTER", "BrowseDir", person));
        ASSERT_TRUE(profile.WriteString("PRINTER", "PrtMode", "Fine"));
    }

    ASSERT_TRUE(v.Start({}, why)) << why;
    CCropRun run(v);
    ASSERT_NO_FATAL_FAILURE(run.WaitForBrowser());
    const std::string recordFile = v.home + "/REC/print_rec.dat";
    for (int k = 0; k < kCaseCount; ++k) {
        ASSERT_NO_FATAL_FAILURE(run.PrintCropped(k, kCases[k]));
        ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil(
            [&] { return ReadPrintRecords(recordFile).records.size() >= size_t(k + 1); }, kTimeoutMs))
            << kCases[k].name << "\n"
            << v.fixture.ProgramLog();
    }
    ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGTERM), 0);
    ASSERT_EQ(v.fixture.WaitForExit(kTimeoutMs), std::optional<int>(0)) << v.fixture.ProgramLog();

    const PrintRecordFile records = ReadPrintRecords(recordFile);
    ASSERT_EQ(records.records.size(), size_t(kCaseCount));
    std::vector<SimDot> dots;
    ASSERT_TRUE(ReadSheetDots(v.SheetFolder() + "/" + kSimSheetDotsName, dots, why)) << why;
    // No window here has a blank band of 20 nozzle rows (960 feed units); the media moves on by more between jobs.
    const std::vector<std::vector<SimDot>> jobs = SplitSheetJobs(dots, 20 * 48.0);
    ASSERT_EQ(jobs.size(), size_t(kCaseCount));

    const MachineProfile profile = SimPrinterProfile();
    const float machineXDpi = float(profile.xDpi);
    for (int k = 0; k < kCaseCount; ++k) {
        const CropCase& c = kCases[k];
        SCOPED_TRACE(c.name);
        const tag_PRINT_RECORD& record = records.records[size_t(k)];
        EXPECT_EQ(record.dwResult, print_result::Make(print_result::kFinished));
        EXPECT_NE(record.Task.Settings.dwProcFlags & proc_flag::kCrop, 0u) << "the crop was taken";
        EXPECT_EQ(record.Task.Settings.bMirror != 0, c.mirror);
        CImgDataSrc source;
        source.Init(v.home.c_str());
        source.SetSystemEncDPI(machineXDpi);
        ASSERT_EQ(source.OpenImg(files[size_t(k)].c_str(), kOpenFile), 1);
        FilePlanes planes;
        ASSERT_TRUE(ReadFilePlanes(source, planes, why)) << why;
        source.Close();

        // Where the window's edges fall in the file: columns from the image's far edge, lines from its first.
        const double widthMm = c.width * 25.4 / c.xDpi;
        const double left = std::strtod(c.left, nullptr), bottom = std::strtod(c.bottom, nullptr);
        const double across = std::strtod(c.across, nullptr), down = std::strtod(c.down, nullptr);
        const double edges[4] = {(widthMm - left - across) * c.xDpi / 25.4, (widthMm - left) * c.xDpi / 25.4,
                                 bottom * c.yDpi / 25.4, (bottom + down) * c.yDpi / 25.4};
        // The windows whose edges each lie within one pixel of those places; the sheet must be one of them.
        std::vector<int> choices[4];
        for (int e = 0; e < 4; ++e)
            for (int n = int(std::floor(edges[e])); n <= int(std::ceil(edges[e])); ++n)
                if (std::fabs(n - edges[e]) < 1.0) choices[e].push_back(n);
        tag_TASK_SETTINGS job{};
        job.bMirror = c.mirror ? 1 : 0;
        // The job's print lines: its passes as the record keeps them, its columns in two phases above 500 dpi.
        const int xDivider = c.xDpi > 500 ? 2 : 1;
        EXPECT_EQ(record.Task.Settings.nPassCount, uint32_t(xDivider * c.yDpi / int(profile.yDpi)));
        bool equal = false;
        std::string tried;
        for (int x0 : choices[0])
            for (int x1 : choices[1])
                for (int y0 : choices[2])
                    for (int y1 : choices[3]) {
                        if (equal) continue;
                        FilePlanes printed, onGrid;
                        ASSERT_TRUE(JobPlanes(Window(planes, x0, x1, y0, y1), job, printed, why)) << why;
                        const PrintLineGrid grid = JobPrintLineGrid(
                            c.yDpi, y1 - y0, int(record.Task.Settings.nPassCount), profile.yDpi, xDivider,
                            record.Task.Settings.bExactLineScale != 0, fine.nMicroOption == 0);
                        ASSERT_TRUE(PlanesOnGrid(AtHeadDepth(printed, profile.bitsPerDot), grid, c.mirror, onGrid, why))
                            << why;
                        const SheetComparison sheet =
                            CompareSheet(jobs[size_t(k)], onGrid, CompareSettingsOnGrid(machineXDpi, c.xDpi, grid));
                        equal = sheet.fileDots > 0 && sheet.Equal();
                        tried += "\ncolumns " + std::to_string(x0) + " to " + std::to_string(x1 - 1) + ", lines " +
                                 std::to_string(y0) + " to " + std::to_string(y1 - 1) + ": " + sheet.Summary();
                    }
        EXPECT_TRUE(equal) << "the sheet is no window within a pixel of the one typed:" << tried;
    }
}

} // namespace
