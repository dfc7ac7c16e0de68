// The whole road through the program itself: Velkor started on the simulated printer with a private session bus and
// folders of its own; once the printer is up, the stand-in RIP hands over a print file made by mkprint; the program
// queues it at the head, prints it and records it; SIGHUP, refused while the job prints, ends the idle program in
// order; then the sheet the simulator wrote at exit equals the file, the print record, the usage file and the run
// flag say what happened. Built twice: headless (the offscreen display), and on an X server of its own with a
// picture of the screen after the job.
#include "app/core/default_print_mode.h"
#include "app/core/velkor_app.h"
#include "app/formats/print_record.h"
#include "app/testing/handed_over_jobs.h"
#include "app/testing/headless_velkor.h"
#include "app/testing/simdata.h"
#include "common/job_records.h"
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
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

#ifdef VELKOR_ROAD_ON_DISPLAY
constexpr bool kOnDisplay = true;
constexpr const char* kName = "velkor_road_xvfb";
#else
constexpr bool kOnDisplay = false;
constexpr const char* kName = "velkor_road";
#endif

TEST(VelkorRoad, ARipsJobThroughTheProgramPrintsItsFileAndIsRecorded)
{
    CHeadlessVelkor v(kName);
    // The program folder's printer.
    const MachineProfile profile = SimPrinterProfile();
    std::string why;
    if (kOnDisplay) {
        if (std::string missing = xvfb_test::CXvfbFixture::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        if (!v.fixture.StartDisplay(why)) GTEST_SKIP() << why;
    }
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    if (kOnDisplay) {
        v.env["QT_QPA_PLATFORM"] = "xcb";
        v.env["DISPLAY"] = v.fixture.Display();
    }
    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus(busFolder.Path());
    if (!bus.Available()) GTEST_SKIP() << bus.Reason();
    v.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    // The program folder as shipped: the OEM pass doubling on. The job prints in the program's built-in print mode,
    // with high resolution on: its columns in two phases, the passes doubled for them, half the passes right to
    // left.
    const std::string usagePath = v.env.at("XDG_DATA_HOME") + "/JQX/RURUVID.dat";
    const std::string file = v.fixture.Folder() + "/road.prt";
    // Four colours of two bits a pixel, a pixel a dot along the feed (the heads' 360 dpi twice over).
    constexpr int kImageXDpi = 720;
    constexpr int kImageYDpi = 720;
    ASSERT_EQ(std::system((std::string(MKPRINT_EXE) + " --pattern bars --width 48 --height 96 --planes 4 --bits 2 " +
                           "--xdpi " + std::to_string(kImageXDpi) + " --ydpi " + std::to_string(kImageYDpi) + " " +
                           file + " >/dev/null")
                              .c_str()),
              0);

    ASSERT_TRUE(v.Start({}, why)) << why;
    ASSERT_TRUE(v.fixture.WaitForLog("the main window's start-up is done", kProgramTimeoutMs))
        << v.fixture.ProgramLog();
    ASSERT_NE(v.fixture.ProgramLog().find("the printer initialised"), std::string::npos) << v.fixture.ProgramLog();

    // The RIP hands the file over on the program's bus and follows the job to its end, in the program's
    // environment: its bus, its folders and its own handover and spool sections. It streams the file in three
    // parts a second apart: the job waits for the last, and a SIGHUP then (a closed terminal) is refused as SIGTERM
    // is while a job prints.
    const std::string ripLog = v.fixture.Folder() + "/riphand.log";
    const pid_t rip = v.StartTool({RIPHAND_EXE, "--poll", "20", "--chunk", "1600", "--pause", "1000", file}, ripLog);
    ASSERT_GT(rip, 0);
    auto ripSays = [&](const char* text) {
        std::stringstream out;
        out << std::ifstream(ripLog).rdbuf();
        return out.str().find(text) != std::string::npos;
    };
    ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil([&] { return ripSays("the printer took"); }, kProgramTimeoutMs))
        << std::ifstream(ripLog).rdbuf();
    // The program's own pid, never -1 (which would signal every process) once it has ended.
    ASSERT_GT(v.fixture.ProgramPid(), 0);
    ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGHUP), 0);
    EXPECT_TRUE(v.fixture.WaitForLog("an exit asked from outside is refused: a job prints", kProgramTimeoutMs))
        << v.fixture.ProgramLog();
    EXPECT_EQ(CHeadlessVelkor::WaitTool(rip), 0) << std::ifstream(ripLog).rdbuf();
    if (kOnDisplay) {
        const std::string png = v.fixture.Grab("velkor_road_xvfb.png", why);
        EXPECT_FALSE(png.empty()) << why;
        std::printf("picture of the main window after the job: %s\n", png.c_str());
    }
    // The RIP follows the driver; the program records the job once the job's end reached its UI thread.
    const std::string recordFile = v.home + "/REC/print_rec.dat";
    EXPECT_TRUE(xvfb_test::CXvfbFixture::WaitUntil([&] { return !ReadPrintRecords(recordFile).records.empty(); },
                                                   kProgramTimeoutMs))
        << v.fixture.ProgramLog();
    // Idle, SIGHUP ends the program in order: its exit steps, the usage count and the run flag below.
    ASSERT_GT(v.fixture.ProgramPid(), 0) << "the program ended on the SIGHUP during the job";
    ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGHUP), 0);
    ASSERT_EQ(v.fixture.WaitForExit(kProgramTimeoutMs), std::optional<int>(0)) << v.fixture.ProgramLog();
    const std::string log = v.fixture.ProgramLog();

    // One finished record with its passes and area.
    const PrintRecordFile records = ReadPrintRecords(recordFile);
    ASSERT_EQ(records.records.size(), 1u) << log;
    const tag_PRINT_RECORD& record = records.records[0];
    EXPECT_EQ(record.dwResult, print_result::Make(print_result::kFinished));
    // Named by the file the RIP streamed.
    EXPECT_STREQ(record.Task.szName, "road");
    EXPECT_GT(record.nPassTotal, 0u);
    // The driver reports each pass as it begins it with the passes finished before it: the last report of a
    // finished job is one short of its passes.
    EXPECT_EQ(record.nPassDone + 1, record.nPassTotal);
    EXPECT_GT(record.fArea, 0.0f);

    // The sheet written at exit, read back as its dots, equals the file: every pixel printed once with its value on
    // its own place, both directions and every colour in register.
    std::vector<SimDot> dots;
    ASSERT_TRUE(ReadSheetDots(v.SheetFolder() + "/" + kSimSheetDotsName, dots, why)) << why;
    CImgDataSrc source;
    source.Init(v.home.c_str());
    const float machineXDpi = float(profile.xDpi);
    source.SetSystemEncDPI(machineXDpi);
    ASSERT_EQ(source.OpenImg(file.c_str(), kOpenFile), 1);
    FilePlanes planes;
    ASSERT_TRUE(ReadFilePlanes(source, planes, why)) << why;
    source.Close();
    // An image line every 48 / (image over head resolution) feed units, a column every X step across.
    const SheetComparison sheet =
        CompareSheet(dots, AtHeadDepth(planes, profile.bitsPerDot),
                     CompareSettingsFor(machineXDpi, kImageXDpi, int(kImageYDpi / profile.yDpi)));
    EXPECT_GT(sheet.fileDots, 0);
    // The program's log goes with a sheet that differs: what the passes, the board writes and the moves said.
    EXPECT_TRUE(sheet.Equal()) << sheet.Summary() << "\nprogram log:\n" << log;

    // The usage file holds the job's area (in whole hundredths of a square metre), the run flag says the exit was
    // in order, and network print saw the flag 0 at the start and 1 after the job.
    const tag_USAGE_BLOCK usage = CHeadlessVelkor::ReadUsage(usagePath);
    EXPECT_EQ(usage.dwArea0, uint32_t(record.fArea * 100.0f));
    EXPECT_EQ(CIniReader(v.ProfilePath()).GetString("PRINTER", "RunFlag"), "0");
    // The printer was brought up and is still there at the end: its roll mode (flat on this machine) is kept.
    EXPECT_EQ(CIniReader(v.ProfilePath()).GetString("Option", "RollMode"), "0");
    EXPECT_NE(log.find("network print opened for port 9100 (flag 0)"), std::string::npos) << log;
    EXPECT_NE(log.find("network print for port 9100 closed (flag 1)"), std::string::npos) << log;
}

// The program as it ships, fed by the stand-in RIP: thirteen files of every header kind the folder reads, both depths,
// odd and wide widths, resolutions from 360 to 2,880 dpi, a page of one colour, a text-like page and one across
// the whole printable width, handed over one after the other to one run started as ./run.sh starts it (nothing of
// the program folder changed). After SIGTERM the sheet written at exit holds each job, in the order they printed,
// equal to its file.
struct ShippedCase
{
    const char* name;
    const char* kind; // mkprint's header kind
    const char* ext;  // the extension whose RIP description reads the kind
    int bits;
    int width, height;
    int xDpi, yDpi;
    const char* pattern; // a mkprint pattern, or "colour" / "text": a picture the test draws
};

// A 280-byte header is told by its X resolution in the first word (101 to 1,440 dpi), a 152-byte header by its width
// (1,441 pixels and more): the cases keep to what their kind can say.
const ShippedCase kShippedCases[] = {
    {"own-1bit-161", "own", "prt", 1, 161, 24, 360, 360, "bars"},
    {"own-2bit-162", "own", "prt", 2, 162, 24, 720, 720, "ramp"},
    {"own-2bit-163-1440x", "own", "prt", 2, 163, 16, 1440, 360, "checker"},
    {"own-2bit-162-2880x", "own", "prt", 2, 162, 12, 2880, 360, "ramp"},
    {"own-2bit-162-2880y", "own", "prt", 2, 162, 48, 360, 2880, "checker"},
    {"280-1bit-163", "280", "prn", 1, 163, 24, 720, 360, "checker"},
    {"280-2bit-529", "280", "prn", 2, 529, 16, 360, 720, "bars"},
    {"280-1bit-161-1440y", "280", "prn", 1, 161, 32, 360, 1440, "ramp"},
    {"280-1bit-529", "280", "prn", 1, 529, 16, 720, 720, "bars"},
    {"152-1bit-1443-1440x", "152", "prc", 1, 1443, 8, 1440, 360, "checker"},
    {"own-one-colour", "own", "prt", 2, 200, 24, 720, 720, "colour"},
    {"280-text", "280", "prn", 1, 240, 32, 720, 720, "text"},
    {"152-full-width", "152", "prc", 2, 2834, 6, 720, 720, "bars"}, // 100 mm at 720 dpi: the whole table
};

// A binary PPM of the picture kinds: strokes of pure cyan on white (one colour of four), or black glyph-like
// marks in lines of text with gaps between words and lines.
bool WritePicture(const std::string& path, const ShippedCase& c)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << c.width << " " << c.height << "\n255\n";
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            bool ink;
            if (std::string(c.pattern) == "colour") {
                ink = (x / 7 + y / 5) % 3 == 0;
            } else {
                // Lines of 8 rows (7 of glyphs, 1 blank), glyphs 5 wide and a blank column, a space every fifth.
                const int row = y % 8, glyph = x / 6, col = x % 6;
                const uint32_t hash = uint32_t(glyph * 2654435761u) ^ uint32_t((y / 8) * 40503u);
                ink = row < 7 && col < 5 && glyph % 5 != 4 && ((hash >> ((row * 5 + col) % 29)) & 1);
            }
            const unsigned char white[3] = {255, 255, 255}, cyan[3] = {0, 255, 255}, black[3] = {0, 0, 0};
            const unsigned char* px = !ink ? white : std::string(c.pattern) == "colour" ? cyan : black;
            out.write(reinterpret_cast<const char*>(px), 3);
        }
    return bool(out);
}

// Writes a grey picture of width x height whose lines all differ: two or three dots a line, shifted by three columns
// from line to line.
bool WriteShiftedDotsPage(const std::string& path, int width, int height)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.put((x + 3 * y) % 7 == 0 ? char(0) : char(255));
    return bool(out);
}

TEST(VelkorRoad, TheShippedProgramPrintsEveryHandedOverFileDotForDot)
{
    if (kOnDisplay) GTEST_SKIP() << "run headless only";
    CHeadlessVelkor v(std::string(kName) + "_shipped");
    const MachineProfile profile = SimPrinterProfile();
    std::string why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus(busFolder.Path());
    if (!bus.Available()) GTEST_SKIP() << bus.Reason();
    v.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();

    std::vector<std::string> files;
    for (const ShippedCase& c : kShippedCases) {
        const std::string path = v.fixture.Folder() + "/" + c.name + "." + c.ext;
        std::string source = std::string("--pattern ") + c.pattern + " --width " + std::to_string(c.width) +
                             " --height " + std::to_string(c.height) + " --planes 4";
        if (std::string(c.pattern) == "colour" || std::string(c.pattern) == "text") {
            const std::string picture = v.fixture.Folder() + "/" + c.name + ".ppm";
            ASSERT_TRUE(WritePicture(picture, c)) << picture;
            source = "--input " + picture;
        }
        const std::string command = std::string(MKPRINT_EXE) + " --kind " + c.kind + " " + source + " --bits " +
                                    std::to_string(c.bits) + " --xdpi " + std::to_string(c.xDpi) + " --ydpi " +
                                    std::to_string(c.yDpi) + " " + path + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        files.push_back(path);
    }

    PrintRecordFile records;
    std::vector<std::vector<SimDot>> jobs;
    ASSERT_NO_FATAL_FAILURE(PrintEachHandedOver(v, RIPHAND_EXE, files, records, jobs));

    // Each job's file as the sheet holds it.
    const float machineXDpi = float(profile.xDpi);
    std::vector<FilePlanes> planes(files.size());
    for (size_t k = 0; k < files.size(); ++k)
        ASSERT_NO_FATAL_FAILURE(ReadHandedOverFile(v.home, files[k], machineXDpi, planes[k]));
    int unequal = 0;
    std::string failing;
    for (size_t k = 0; k < files.size(); ++k) {
        const ShippedCase& c = kShippedCases[k];
        const SheetComparison sheet = CompareSheet(jobs[k], AtHeadDepth(planes[k], profile.bitsPerDot),
                                                   CompareSettingsFor(machineXDpi, c.xDpi, int(c.yDpi / profile.yDpi)));
        EXPECT_GT(sheet.fileDots, 0) << c.name;
        EXPECT_TRUE(sheet.Equal()) << c.name << ": " << sheet.Summary();
        if (!sheet.Equal()) {
            ++unequal;
            failing += std::string(" ") + c.name;
        }
    }
    std::printf("%d of %zu handed-over files printed unlike their file:%s\n", unequal, files.size(), failing.c_str());
}

// Files at every Y resolution from 180 to 2,880 dpi in steps of 60, handed over one after the other to one run of the
// program as it ships. The heads print 360 lines an inch a pass: most of these resolutions are no whole number of
// lines a nozzle row, and the pass processor scales them onto its grid of print lines. After SIGTERM each job on the
// sheet written at exit equals its file put on the job's grid by the line scale (PrintLineGrid, sheet_compare.h):
// every print line once, on its own place, with the image line the scale gives it; a whole ratio dot for dot.
TEST(VelkorRoad, EveryYResolutionPrintsItsFileByTheLineScale)
{
    if (kOnDisplay) GTEST_SKIP() << "run headless only";
    CHeadlessVelkor v(std::string(kName) + "_yres");
    const MachineProfile profile = SimPrinterProfile();
    std::string why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus(busFolder.Path());
    if (!bus.Available()) GTEST_SKIP() << bus.Reason();
    v.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();

    // A small page whose lines all differ: two or three dots a line, shifted by three columns from line to line, so
    // that a print line with the wrong image line shows as dots off their pixels, and one printed twice as doubled.
    constexpr int kWidth = 16, kHeight = 9, kXDpi = 720;
    const std::string picture = v.fixture.Folder() + "/yres.pgm";
    ASSERT_TRUE(WriteShiftedDotsPage(picture, kWidth, kHeight)) << picture;
    std::vector<int> yDpis;
    for (int y = 180; y <= 2880; y += 60)
        yDpis.push_back(y);
    std::vector<std::string> files;
    for (int y : yDpis) {
        const std::string path = v.fixture.Folder() + "/y" + std::to_string(y) + ".prt";
        const std::string command = std::string(MKPRINT_EXE) + " --input " + picture + " --bits 1 --xdpi " +
                                    std::to_string(kXDpi) + " --ydpi " + std::to_string(y) + " " + path + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        files.push_back(path);
    }

    PrintRecordFile records;
    std::vector<std::vector<SimDot>> jobs;
    ASSERT_NO_FATAL_FAILURE(PrintEachHandedOver(v, RIPHAND_EXE, files, records, jobs));

    // The program's handed-over jobs print in its built-in print mode.
    tag_PRTMODE_PARAM builtIn;
    InitDefaultPrintMode(builtIn);
    const float machineXDpi = float(profile.xDpi);
    int unequal = 0;
    std::string failing;
    for (size_t k = 0; k < files.size(); ++k) {
        const tag_PRINT_RECORD& record = records.records[k];
        EXPECT_EQ(record.dwResult, print_result::Make(print_result::kFinished)) << files[k];
        FilePlanes planes;
        ASSERT_NO_FATAL_FAILURE(ReadHandedOverFile(v.home, files[k], machineXDpi, planes));
        // The job's passes as the record keeps its task; its columns in two phases, the print mode's high
        // resolution being on for a file above 500 dpi across.
        const PrintLineGrid grid =
            JobPrintLineGrid(yDpis[k], kHeight, int(record.Task.Settings.nPassCount), profile.yDpi,
                             builtIn.bHighRes && kXDpi > 500 ? 2 : 1, record.Task.Settings.bExactLineScale != 0,
                             builtIn.nMicroOption == 0);
        FilePlanes expected;
        ASSERT_TRUE(PlanesOnGrid(AtHeadDepth(planes, profile.bitsPerDot), grid, false, expected, why)) << why;
        const SheetComparison sheet = CompareSheet(jobs[k], expected, CompareSettingsOnGrid(machineXDpi, kXDpi, grid));
        EXPECT_GT(sheet.fileDots, 0) << files[k];
        EXPECT_TRUE(sheet.Equal()) << yDpis[k] << " dpi, " << grid.passCount << " passes, X divider " << grid.xDivider
                                   << ", line scale " << grid.lineScale << ", " << grid.printLines << " print lines, "
                                   << grid.linesPerPlace << " a place: " << sheet.Summary();
        if (!sheet.Equal()) {
            ++unequal;
            failing += " " + std::to_string(yDpis[k]);
        }
    }
    std::printf("%d of %zu Y resolutions printed unlike their file on its grid:%s\n", unequal, files.size(),
                failing.c_str());
}

// Each shipped print mode chosen for RIP jobs on the print options page, as its apply stores it (the mode's name as
// PRINTER\RIPPM, which the program takes at its start): a RIP's job prints in it with the pass count the file's
// resolution gives, the count the page names for that resolution (a file of 720 dpi across and along: 2 passes for
// its lines, doubled by the shipped OEM pass multiplier), whatever the mode's own count. Before the job the log names
// the mode, that count and what its grid does to the file's lines; the sheet written at exit holds the file on that
// grid line for line. One start a mode, a small file each.
TEST(VelkorRoad, ARipsJobPrintsInTheModeChosenForRipJobsWithThePassCountThePageNames)
{
    if (kOnDisplay) GTEST_SKIP() << "run headless only";
    CHeadlessVelkor v(std::string(kName) + "_modes");
    const MachineProfile profile = SimPrinterProfile();
    std::string why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus(busFolder.Path());
    if (!bus.Available()) GTEST_SKIP() << bus.Reason();
    v.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();

    // A small page whose lines all differ, so that a line printed twice shows as doubled and one left out as
    // missing.
    constexpr int kWidth = 16, kHeight = 9, kDpi = 720;
    constexpr unsigned kPagePasses = 4; // the print options page: "720 dpi 4 遍"
    const std::string picture = v.fixture.Folder() + "/modes.pgm";
    ASSERT_TRUE(WriteShiftedDotsPage(picture, kWidth, kHeight)) << picture;
    const std::string file = v.fixture.Folder() + "/modes.prt";
    const std::string command = std::string(MKPRINT_EXE) + " --input " + picture + " --bits 1 --xdpi " +
                                std::to_string(kDpi) + " --ydpi " + std::to_string(kDpi) + " " + file + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    FilePlanes planes;
    ASSERT_NO_FATAL_FAILURE(ReadHandedOverFile(v.home, file, float(profile.xDpi), planes));
    // The shipped modes print the columns in one phase and move the media in whole image lines.
    const PrintLineGrid grid = JobPrintLineGrid(kDpi, kHeight, int(kPagePasses), profile.yDpi, 1, false, true);
    FilePlanes expected;
    ASSERT_TRUE(PlanesOnGrid(AtHeadDepth(planes, profile.bitsPerDot), grid, false, expected, why)) << why;
    ASSERT_EQ(expected.height, kHeight) << "the grid holds the file line for line";

    const std::string recordFile = v.home + "/REC/print_rec.dat";
    size_t printed = 0;
    for (const char* mode : {"Auto", "Pass1", "Pass2", "Pass4", "Pass8"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(CProfile("Velkor", v.ProfilePath()).WriteString("PRINTER", "RIPPM", mode));
        ASSERT_TRUE(v.Start({}, why)) << why;
        ASSERT_TRUE(v.fixture.WaitForLog(kProgramStarted, kProgramTimeoutMs)) << v.fixture.ProgramLog();
        EXPECT_TRUE(v.HandOver(RIPHAND_EXE, file, v.fixture.Folder() + "/riphand-" + mode + ".log", why)) << why;
        ++printed;
        EXPECT_TRUE(xvfb_test::CXvfbFixture::WaitUntil(
            [&] { return ReadPrintRecords(recordFile).records.size() >= printed; }, kProgramTimeoutMs));
        ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGTERM), 0);
        ASSERT_EQ(v.fixture.WaitForExit(kProgramTimeoutMs), std::optional<int>(0)) << v.fixture.ProgramLog();

        const std::string log = v.fixture.ProgramLog();
        const std::string said = std::string("RIP job: print mode \"") + mode + "\", " + std::to_string(kPagePasses) +
                                 " passes (the file's 720 x 720 dpi: a RIP job's pass count follows the file's "
                                 "resolution); 打印 Y 分辨率 720 dpi：逐行打印";
        EXPECT_NE(log.find(said), std::string::npos) << log;
        const PrintRecordFile records = ReadPrintRecords(recordFile);
        ASSERT_EQ(records.records.size(), printed);
        const tag_PRINT_RECORD& record = records.records.back();
        EXPECT_EQ(record.dwResult, print_result::Make(print_result::kFinished));
        EXPECT_EQ(record.Task.Settings.nPassCount, kPagePasses);
        std::vector<SimDot> dots;
        ASSERT_TRUE(ReadSheetDots(v.SheetFolder() + "/" + kSimSheetDotsName, dots, why)) << why;
        const SheetComparison sheet =
            CompareSheet(dots, expected, CompareSettingsOnGrid(float(profile.xDpi), kDpi, grid));
        EXPECT_GT(sheet.fileDots, 0);
        EXPECT_TRUE(sheet.Equal()) << sheet.Summary();
    }
}

// An abort asked from outside while nobody is at the screen: the call is answered at once and the question stays
// up; a print start asked meanwhile is answered within a second (dbus-send's reply limit: a bound of the harness,
// not a measure of speed). The question holds the job: paused from the abort on (a pause asked then is refused, as
// is a continue), nothing more prints while it stays up. Answered No at the screen, the job goes on and prints
// its file whole, and SIGTERM then ends the idle program. Only on a display: without one, nobody can answer and a
// question takes its default at once.
TEST(VelkorRoad, AnAbortNobodyAnswersHoldsTheJobButNoCall)
{
    if (!kOnDisplay) GTEST_SKIP() << "a question stays up only on a display";
    CHeadlessVelkor v(std::string(kName) + "_abort");
    std::string why;
    if (std::string missing = xvfb_test::CXvfbFixture::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!v.fixture.StartDisplay(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    v.env["QT_QPA_PLATFORM"] = "xcb";
    v.env["DISPLAY"] = v.fixture.Display();
    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus(busFolder.Path());
    if (!bus.Available()) GTEST_SKIP() << bus.Reason();
    const std::string send = bus_test::FindProgram("dbus-send");
    if (send.empty()) GTEST_SKIP() << "dbus-send is not installed (package dbus)";
    v.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    // A job long enough to be asked about while it prints.
    const std::string file = v.fixture.Folder() + "/long.prt";
    ASSERT_EQ(std::system((std::string(MKPRINT_EXE) + " --pattern bars --width 48 --height 1200 --planes 4 --bits 2 " +
                           "--xdpi 720 --ydpi 720 " + file + " >/dev/null")
                              .c_str()),
              0);
    ASSERT_TRUE(v.Start({}, why)) << why;
    ASSERT_TRUE(v.fixture.WaitForLog("the main window's start-up is done", kProgramTimeoutMs))
        << v.fixture.ProgramLog();

    const std::string ripLog = v.fixture.Folder() + "/riphand.log";
    const pid_t rip = v.StartTool({RIPHAND_EXE, "--poll", "20", file}, ripLog);
    ASSERT_GT(rip, 0);
    auto ripSays = [&](const char* text) {
        std::stringstream out;
        out << std::ifstream(ripLog).rdbuf();
        return out.str().find(text) != std::string::npos;
    };
    ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil([&] { return ripSays("the printer took"); }, kProgramTimeoutMs))
        << std::ifstream(ripLog).rdbuf();
    auto call = [&](const std::string& method) {
        return bus_test::RunCommand(send + " --bus=" + bus.Address() +
                                    " --print-reply --reply-timeout=1000 --dest=Drovan.Application "
                                    "/Drovan/Application Drovan.Application." +
                                    method)
            .out;
    };
    EXPECT_NE(call("AbortPrint").find("boolean true"), std::string::npos);
    // The question is up (nobody answers it); the calls go on being answered.
    const std::string start = call("StartPrint string:x");
    EXPECT_NE(start.find("boolean false"), std::string::npos) << start;
    const std::string pause = call("PausePrint");
    EXPECT_NE(pause.find("boolean false"), std::string::npos) << "paused by the abort already\n" << pause;
    const std::string resume = call("ContinuePrint");
    EXPECT_NE(resume.find("boolean false"), std::string::npos) << "held for the question\n" << resume;

    // The job stands once its pass under way has ended, and stays so while the question is up: the passes done
    // do not move over five seconds of the program's sped-up clock.
    EXPECT_TRUE(xvfb_test::CXvfbFixture::WaitUntil(
        [&] { return call("GetPrinterState").find("int32 2") != std::string::npos; }, kProgramTimeoutMs));
    // The reply's values (after its header line of time and serials).
    auto progress = [&] {
        const std::string reply = call("GetPrintPrgs");
        const size_t values = reply.find("boolean");
        return values == std::string::npos ? reply : reply.substr(values);
    };
    const std::string held = progress();
    EXPECT_EQ(held.rfind("boolean true", 0), 0u) << held;
    std::this_thread::sleep_for(std::chrono::milliseconds(5000 / std::atoi(kProgramSpeed)));
    EXPECT_EQ(progress(), held);

    // Answered No at the screen (the focus stands on Yes: Tab to No, space presses it), the job goes on to its end
    // and the RIP's file is printed whole.
    const unsigned long box = v.fixture.FocusedWindow();
    ASSERT_NE(box, 0ul);
    ASSERT_TRUE(v.fixture.Key(box, "Tab"));
    ASSERT_TRUE(v.fixture.Key(box, "space"));
    EXPECT_EQ(CHeadlessVelkor::WaitTool(rip), 0) << std::ifstream(ripLog).rdbuf();
    ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGTERM), 0);
    ASSERT_EQ(v.fixture.WaitForExit(kProgramTimeoutMs), std::optional<int>(0)) << v.fixture.ProgramLog();
}

} // namespace
