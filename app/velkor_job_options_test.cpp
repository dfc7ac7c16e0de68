// The options of a print mode that shape the pass data, through the program as ./run.sh starts it: the operator's
// copy of the shipped mode "Auto" with step print and high resolution on, saved in the media folder as the print mode
// editor saves it and made the mode the RIP's jobs print in. One program start for each of two printers (the
// folder's own and the flatbed profile's data written over it); the stand-in RIP hands over a file for each case one
// after the other. Step print at 2, 4, 6 and 8 passes (files of one to four lines to a line of the heads, the
// program's pass doubling on), and the high resolution option (files above 500 dpi across) at an odd and an even
// width. After SIGTERM each job on the sheet written at exit equals its file on its grid, every pixel printed once
// on its own place; the program's log gives the job's pass count; and an image of odd width ends where one of even
// width ends, as the plain print puts both.
#include "app/formats/prt_mode_man.h"
#include "app/testing/handed_over_jobs.h"
#include "app/testing/headless_velkor.h"
#include "app/testing/simdata.h"
#include "common/record_flags.h"
#include "jobdriver/testing/machine_profile.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing/test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kModeName = "AutoStepFine";

struct JobCase
{
    int linesPerHeadLine; // the file's lines to a line of the heads
    int xDpiFactor;       // 1: a column a native dot of the heads halved (below 500 dpi), 2: twice that, halved
    int width;
};

// Step print alone at 2, 4, 6 and 8 passes; with the columns in two phases at 4 and 8, odd and even widths.
const JobCase kCases[] = {
    {1, 1, 21}, {2, 1, 21}, {3, 1, 22}, {4, 1, 22}, {1, 2, 21}, {1, 2, 22}, {2, 2, 21}, {2, 2, 22},
};

class VelkorJobOptions : public ::testing::TestWithParam<const char*>
{
};

TEST_P(VelkorJobOptions, StepPrintAndHighResolutionPrintEveryDotOnceInPlace)
{
    const std::string profileName = GetParam();
    CHeadlessVelkor v(std::string("velkor_job_options_") + (profileName == "S-small" ? "s" : "m"));
    std::string why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus(busFolder.Path());
    if (!bus.Available()) GTEST_SKIP() << bus.Reason();
    v.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();

    // The printer: the folder's own, or another profile's data of the simulated printer written over it.
    MachineProfile profile = SimPrinterProfile();
    if (profileName != profile.name) {
        profile = WithCalibrationTable(*FindMachineProfile(profileName));
        for (const auto& [name, bytes] : SimPrinterFiles(profile))
            ASSERT_TRUE(WriteFileAtomic(v.home + "/" + name, bytes.data(), bytes.size())) << name;
    }
    // The operator's copy of "Auto" with step print and high resolution, saved as the editor saves a mode, and
    // chosen as the mode of the RIP's jobs.
    {
        CPrtModeMan modes;
        ASSERT_TRUE(modes.Load((v.home + "/Medium").c_str()));
        const tag_PRTMODE_PARAM* shipped = modes.FindByName("Auto");
        ASSERT_NE(shipped, nullptr) << "the folder ships \"Auto\"";
        tag_PRTMODE_PARAM mode = *shipped;
        mode.dwFlags |= prtmode_flag::kStepPrint;
        mode.bHighRes = 1;
        ASSERT_NE(modes.Add(mode, kModeName), nullptr);
        fs::create_directories(fs::path(v.ProfilePath()).parent_path());
        CProfile ini("Velkor", v.ProfilePath());
        ASSERT_TRUE(ini.WriteString("PRINTER", "RIPPM", kModeName));
    }

    // A column every native dot of the heads halved (no phases), or every native dot (two phases).
    const int baseXDpi = int(std::lround(profile.nativeXDpi)) / 2;
    const int headYDpi = int(std::lround(profile.yDpi));
    std::vector<std::string> files;
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const JobCase& c = kCases[k];
        const std::string path = v.fixture.Folder() + "/case" + std::to_string(k) + ".prt";
        const std::string command = std::string(MKPRINT_EXE) + " --pattern ramp --width " + std::to_string(c.width) +
                                    " --height 30 --planes " + std::to_string(profile.colours) + " --bits " +
                                    std::to_string(profile.bitsPerDot) + " --xdpi " +
                                    std::to_string(baseXDpi * c.xDpiFactor) + " --ydpi " +
                                    std::to_string(headYDpi * c.linesPerHeadLine) + " " + path + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        files.push_back(path);
    }
    PrintRecordFile records;
    std::vector<std::vector<SimDot>> jobs;
    ASSERT_NO_FATAL_FAILURE(PrintEachHandedOver(v, RIPHAND_EXE, files, records, jobs));
    const std::string log = v.fixture.ProgramLog();

    const float machineXDpi = float(profile.xDpi);
    // Where each X resolution's images end across: the first column's place plus the width.
    std::map<int, double> endOf;
    std::vector<int> passCounts;
    for (size_t k = 0; k < files.size(); ++k) {
        const JobCase& c = kCases[k];
        const int xDpi = baseXDpi * c.xDpiFactor;
        const tag_PRINT_RECORD& record = records.records[k];
        SCOPED_TRACE(testing::Message() << profile.name << ", " << files[k] << ": " << c.linesPerHeadLine
                                        << " lines to a head line, " << xDpi << " dpi across, width " << c.width);
        EXPECT_EQ(record.dwResult, print_result::Make(print_result::kFinished));
        const int passes = int(record.Task.Settings.nPassCount);
        passCounts.push_back(passes);
        // The job start says the mode's pass count.
        EXPECT_NE(log.find(" passes of " + std::to_string(passes) + ", "), std::string::npos) << log;
        FilePlanes planes;
        ASSERT_NO_FATAL_FAILURE(ReadHandedOverFile(v.home, files[k], machineXDpi, planes));
        const int xDivider = xDpi > 500 ? 2 : 1;
        // The shipped mode's micro option is off: the media moves in whole image lines.
        const PrintLineGrid grid =
            JobPrintLineGrid(headYDpi * c.linesPerHeadLine, planes.height, passes, profile.yDpi, xDivider, false, true);
        FilePlanes expected;
        ASSERT_TRUE(PlanesOnGrid(AtHeadDepth(planes, profile.bitsPerDot), grid, false, expected, why)) << why;
        const SheetCompareSettings settings = CompareSettingsOnGrid(machineXDpi, xDpi, grid);
        const SheetComparison sheet = CompareSheet(jobs[k], expected, settings);
        EXPECT_GT(sheet.fileDots, 0);
        EXPECT_TRUE(sheet.Equal()) << passes << " passes, X divider " << xDivider << ": " << sheet.Summary();
        const double end = sheet.origin + c.width * settings.xStep;
        if (auto it = endOf.find(xDpi); it == endOf.end())
            endOf[xDpi] = end;
        else
            EXPECT_EQ(end, it->second) << "the image ends " << end - it->second
                                       << " counts from where an image of another width ends";
    }
    // Step print at every pass count the cases ask for: 2, 4, 6 and 8 (the pass doubling on).
    EXPECT_EQ(std::vector<int>(passCounts.begin(), passCounts.begin() + 4), (std::vector<int>{2, 4, 6, 8}));
}

INSTANTIATE_TEST_SUITE_P(Printers, VelkorJobOptions, ::testing::Values("S-small", "M-small"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return std::string(p.param[0] == 'S' ? "Roll" : "Flatbed");
                         });

} // namespace
