// The whole road through the program itself: Velkor started on the simulated printer with a private session bus and
// folders of its own; once the printer is up, the stand-in RIP hands over a print file made by mkprint; the program
// queues it at the head, prints it and records it; SIGTERM ends the program in order; then the sheet the simulator
// wrote at exit equals the file, the print record, the usage file and the run flag say what happened. Built twice:
// headless (the offscreen display), and on an X server of its own with a picture of the screen after the job.
#include "app/core/print_record.h"
#include "app/core/velkor_app.h"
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

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutMs = 60000;
// The simulated printer's clock runs this many times as fast, so that the start-up, the job and the exit fit in CI.
constexpr const char* kSpeed = "20";

#ifdef VELKOR_ROAD_ON_DISPLAY
constexpr bool kOnDisplay = true;
constexpr const char* kName = "velkor_road_xvfb";
#else
constexpr bool kOnDisplay = false;
constexpr const char* kName = "velkor_road";
#endif

tag_USAGE_BLOCK ReadUsage(const std::string& path)
{
    tag_USAGE_BLOCK u{};
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(&u), sizeof u);
    return u;
}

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
    ASSERT_TRUE(v.Prepare(kSpeed, why)) << why;
    if (kOnDisplay) {
        v.env["QT_QPA_PLATFORM"] = "xcb";
        v.env["DISPLAY"] = v.fixture.Display();
    }
    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus(busFolder.Path());
    if (!bus.Available()) GTEST_SKIP() << bus.Reason();
    v.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    // No OEM pass doubling: the job's passes come from its resolutions. The job prints in the program's built-in
    // print mode, with high resolution on: its columns in two phases, the passes doubled for them, half the passes
    // right to left.
    fs::create_directories(v.home + "/oem");
    std::ofstream(v.home + "/oem/printer.ini") << "[OEMSET]\nEnablePassDouble=0\n";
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
    ASSERT_TRUE(v.fixture.WaitForLog("the main window's start-up is done", kTimeoutMs)) << v.fixture.ProgramLog();
    ASSERT_NE(v.fixture.ProgramLog().find("the printer initialised"), std::string::npos) << v.fixture.ProgramLog();

    // The RIP hands the file over on the program's bus and follows the job to its end, in the program's
    // environment: its bus, its folders and its own handover and spool sections.
    const std::string ripLog = v.fixture.Folder() + "/riphand.log";
    EXPECT_EQ(v.RunTool({RIPHAND_EXE, "--poll", "20", file}, ripLog), 0) << std::ifstream(ripLog).rdbuf();
    if (kOnDisplay) {
        const std::string png = v.fixture.Grab("velkor_road_xvfb.png", why);
        EXPECT_FALSE(png.empty()) << why;
        std::printf("picture of the main window after the job: %s\n", png.c_str());
    }
    // The RIP follows the driver; the program records the job once the job's end reached its UI thread.
    const std::string recordFile = v.home + "/REC/print_rec.dat";
    EXPECT_TRUE(
        xvfb_test::CXvfbFixture::WaitUntil([&] { return !ReadPrintRecords(recordFile).records.empty(); }, kTimeoutMs))
        << v.fixture.ProgramLog();
    ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGTERM), 0);
    ASSERT_EQ(v.fixture.WaitForExit(kTimeoutMs), std::optional<int>(0)) << v.fixture.ProgramLog();
    const std::string log = v.fixture.ProgramLog();

    // One finished record with its passes and area.
    const PrintRecordFile records = ReadPrintRecords(recordFile);
    ASSERT_EQ(records.records.size(), 1u) << log;
    const tag_PRINT_RECORD& record = records.records[0];
    EXPECT_EQ(record.dwResult, print_result::Make(print_result::kFinished));
    EXPECT_STREQ(record.Task.szName, "RIP CALL");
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
    EXPECT_TRUE(sheet.Equal()) << sheet.Summary();

    // The usage file holds the job's area (in whole hundredths of a square metre), the run flag says the exit was
    // in order, and network print saw the flag 0 at the start and 1 after the job.
    const tag_USAGE_BLOCK usage = ReadUsage(usagePath);
    EXPECT_EQ(usage.dwArea0, uint32_t(record.fArea * 100.0f));
    EXPECT_EQ(CIniReader(v.ProfilePath()).GetString("PRINTER", "RunFlag"), "0");
    // The printer was brought up and is still there at the end: its roll mode (flat on this machine) is kept.
    EXPECT_EQ(CIniReader(v.ProfilePath()).GetString("Option", "RollMode"), "0");
    EXPECT_NE(log.find("network print opened for port 9100 (flag 0)"), std::string::npos) << log;
    EXPECT_NE(log.find("network print for port 9100 closed (flag 1)"), std::string::npos) << log;
}

} // namespace
