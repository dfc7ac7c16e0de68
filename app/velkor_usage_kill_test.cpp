// The usage counters through runs that never end in order: the program, started headless on the simulated printer,
// prints a job the stand-in RIP hands over and is killed (SIGKILL) once the job is recorded and counted, three
// times. After the three runs the usage file's life-time counters hold exactly the sums of the three print records'
// areas and lengths, each record carrying its length: nothing counted is lost to the kills, and jobs far smaller
// than a counter's unit add up. (A kill between a job's record and its counting: appcore_road_test.)
#include "app/formats/print_record.h"
#include "app/testing/headless_velkor.h"
#include "common/job_records.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/testing/test_util.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
namespace {

constexpr int kRuns = 3;

TEST(VelkorUsageKill, CountersEqualThePrintRecordsAfterAKillAfterEachOfThreeJobs)
{
    CHeadlessVelkor v("velkor_usage_kill");
    std::string why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus(busFolder.Path());
    if (!bus.Available()) GTEST_SKIP() << bus.Reason();
    v.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    const std::string usagePath = v.env.at("XDG_DATA_HOME") + "/JQX/RURUVID.dat";
    const std::string recordFile = v.home + "/REC/print_rec.dat";
    // A small job: a few square millimetres, far below the area counter's hundredth of a square metre.
    const std::string file = v.fixture.Folder() + "/kill.prt";
    ASSERT_EQ(std::system((std::string(MKPRINT_EXE) + " --pattern bars --width 48 --height 96 --planes 4 --bits 2 " +
                           "--xdpi 720 --ydpi 720 " + file + " >/dev/null")
                              .c_str()),
              0);

    for (int run = 1; run <= kRuns; ++run) {
        ASSERT_TRUE(v.Start({}, why)) << why;
        ASSERT_TRUE(v.fixture.WaitForLog("the main window's start-up is done", kProgramTimeoutMs))
            << v.fixture.ProgramLog();
        EXPECT_TRUE(v.HandOver(RIPHAND_EXE, file, v.fixture.Folder() + "/riphand.log", why)) << why;
        // The record is written at the job's end before the counters that count it: the kill comes at once after
        // both.
        EXPECT_TRUE(xvfb_test::CXvfbFixture::WaitUntil(
            [&] {
                const PrintRecordFile found = ReadPrintRecords(recordFile);
                if (found.records.size() != size_t(run)) return false;
                uint64_t recorded = 0;
                for (const tag_PRINT_RECORD& r : found.records)
                    recorded += uint64_t(std::llround(double(r.fArea) * 1e6));
                const tag_USAGE_BLOCK u = CHeadlessVelkor::ReadUsage(usagePath);
                return uint64_t(u.dwArea0) * 10000 + u.dwArea0Rest == recorded;
            },
            kProgramTimeoutMs))
            << v.fixture.ProgramLog();
        ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGKILL), 0);
        ASSERT_EQ(v.fixture.WaitForExit(kProgramTimeoutMs), std::optional<int>(-1));
    }

    const PrintRecordFile records = ReadPrintRecords(recordFile);
    ASSERT_EQ(records.records.size(), size_t(kRuns));
    // The counters' exact amounts: square millimetres and millimetres, as the records give them rounded.
    uint64_t mm2 = 0, mm = 0;
    for (const tag_PRINT_RECORD& r : records.records) {
        EXPECT_GT(r.fArea, 0.0f);
        EXPECT_GT(r.fLength, 0.0f) << "the record carries its printed length";
        mm2 += uint64_t(std::llround(double(r.fArea) * 1e6));
        mm += uint64_t(std::llround(double(r.fLength)));
    }
    const tag_USAGE_BLOCK u = CHeadlessVelkor::ReadUsage(usagePath);
    EXPECT_EQ(uint64_t(u.dwArea0) * 10000 + u.dwArea0Rest, mm2);
    EXPECT_EQ(uint64_t(u.dwLength0) * 1000 + u.dwLength0Rest, mm);
    EXPECT_GT(mm2, 0u);
}

} // namespace
