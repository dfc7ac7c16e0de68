// The program on a real X display: Hollin started under Xvfb on the shipped sample set with two records, and a
// picture of the screen kept as hollin_xvfb.png in the test's working folder (the form, the tabs, the tool bar
// and the status bar), for people to look at.
#include "platform/ui/testing/xvfb_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(HollinOnXvfb, ShowsTheSampleSet)
{
    if (const std::string missing = xvfb_test::CXvfbFixture::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string sample = std::string(HOLLIN_SOURCE_DIR) + "/../resources/confmgr/sample.pcm";
    ASSERT_TRUE(fs::exists(sample)) << sample;
    pid_t program = -1, display = -1;
    {
        xvfb_test::CXvfbFixture x("hollin_xvfb");
        std::string why;
        if (!x.StartDisplay(why, 1600, 1000)) GTEST_SKIP() << why;
        const char* programFolder = std::getenv("VELKOR_HOME");
        ASSERT_NE(programFolder, nullptr);
        const std::string home = x.CopyProgramFolder(programFolder, why);
        ASSERT_FALSE(home.empty()) << why;

        ASSERT_TRUE(x.StartProgram(HOLLIN_EXE, {sample}, x.ProgramEnvironment(home), why)) << why;
        const bool ready = x.WaitForLog("ready:", 30000);
        const std::string log = x.ProgramLog();
        if (!ready && log.find("platform plugin") != std::string::npos)
            GTEST_SKIP() << "the toolkit cannot show windows on X here: " << log;
        ASSERT_NE(log.find("ready: sample.pcm"), std::string::npos) << log;

        const std::string png = x.Grab("hollin_xvfb.png", why);
        ASSERT_FALSE(png.empty()) << why;
        EXPECT_GT(fs::file_size(png), 10000u);
        std::printf("picture of the program: %s\n", png.c_str());
        program = x.ProgramPid();
        display = x.DisplayPid();
        ASSERT_GT(program, 0);
    }
    // The fixture gone, nothing it started is left running.
    EXPECT_NE(::kill(program, 0), 0);
    EXPECT_NE(::kill(display, 0), 0);
}

} // namespace
