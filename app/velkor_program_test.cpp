// The main program itself, headless on the simulated printer of a copy of the
// program folder the build writes: its start brings the printer up.
#include "app/testing/headless_velkor.h"

#include <gtest/gtest.h>

namespace {

constexpr int kTimeoutMs = 60000;
// The simulated printer's clock runs this many times as fast: homing, the
// start-up's waits and a job take little time.
constexpr const char* kSpeed = "20";
constexpr const char* kStartupDone = "the main window's start-up is done";

TEST(VelkorProgram, TheProgramFolderTheBuildWritesBringsThePrinterUp)
{
    CHeadlessVelkor v("velkor_program_start");
    std::string why;
    ASSERT_TRUE(v.Prepare(kSpeed, why)) << why;
    ASSERT_TRUE(v.Start({}, why)) << why;
    ASSERT_TRUE(v.fixture.WaitForLog(kStartupDone, kTimeoutMs)) << v.fixture.ProgramLog();
    const std::string log = v.fixture.ProgramLog();
    EXPECT_NE(log.find("the board is connected, the printer initialised"), std::string::npos) << log;
    EXPECT_EQ(log.find("head waveform"), std::string::npos) << log;
}

} // namespace
