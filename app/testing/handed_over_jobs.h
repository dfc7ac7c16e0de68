#pragma once
// Files handed over to the program one after the other by the stand-in RIP, and the sheet the simulator wrote at
// the program's exit cut into the jobs that printed it: what the tests of the program that print many files in one
// run share.
#include "app/formats/print_record.h"
#include "app/testing/headless_velkor.h"
#include "app/testing/sheet_jobs.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "jobdriver/testing/sheet_compare.h"
#include "sim/sheet.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

// Starts the prepared program, hands each file over with riphand (the stand-in RIP's path), one job after the other
// (the next once the last is recorded), ends the program with SIGTERM and gives its print records and the sheet it
// wrote at exit, split into the jobs (no page here has a blank band of 20 nozzle rows, 960 feed units, and the media
// moves on by more than that between two jobs).
inline void PrintEachHandedOver(CHeadlessVelkor& v, const std::string& riphand, const std::vector<std::string>& files,
                                PrintRecordFile& records, std::vector<std::vector<SimDot>>& jobs)
{
    std::string why;
    ASSERT_TRUE(v.Start({}, why)) << why;
    ASSERT_TRUE(v.fixture.WaitForLog("the main window's start-up is done", kProgramTimeoutMs))
        << v.fixture.ProgramLog();
    const std::string recordFile = v.home + "/REC/print_rec.dat";
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string ripLog = v.fixture.Folder() + "/riphand-" + std::to_string(k) + ".log";
        ASSERT_EQ(v.RunTool({riphand, "--poll", "20", files[k]}, ripLog), 0) << files[k] << "\n"
                                                                             << std::ifstream(ripLog).rdbuf();
        ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil(
            [&] { return ReadPrintRecords(recordFile).records.size() >= k + 1; }, kProgramTimeoutMs))
            << files[k];
    }
    ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGTERM), 0);
    ASSERT_EQ(v.fixture.WaitForExit(kProgramTimeoutMs), std::optional<int>(0)) << v.fixture.ProgramLog();

    records = ReadPrintRecords(recordFile);
    ASSERT_EQ(records.records.size(), files.size()) << "every file printed, one job each";
    std::vector<SimDot> dots;
    ASSERT_TRUE(ReadSheetDots(v.SheetFolder() + "/" + kSimSheetDotsName, dots, why)) << why;
    jobs = SplitSheetJobs(dots, 20 * 48.0);
    ASSERT_EQ(jobs.size(), files.size());
}

// A handed-over file's planes as the program's image source reads them on a machine of machineXDpi across.
inline void ReadHandedOverFile(const std::string& home, const std::string& file, float machineXDpi, FilePlanes& planes)
{
    CImgDataSrc source;
    source.Init(home.c_str());
    source.SetSystemEncDPI(machineXDpi);
    ASSERT_EQ(source.OpenImg(file.c_str(), kOpenFile), 1) << file;
    std::string why;
    ASSERT_TRUE(ReadFilePlanes(source, planes, why)) << why;
    source.Close();
}
