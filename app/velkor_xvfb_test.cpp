// The main program on a real X display, started as ./run.sh starts it, with a copy of the program folder: the
// stand-in window, what the start loaded, the board, the screen picture (velkor_standin_xvfb.png, kept in the
// test's working folder), a click on Close, and the sheet written at exit.
#include "app/standin.h"
#include "app/testing/simdata.h"
#include "jobdriver/testing/sheet_compare.h"
#include "platform/ui/testing/xvfb_fixture.h"
#include "platform/ui/uitypes.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using xvfb_test::CXvfbFixture;
using xvfb_test::Rect;
using xvfb_test::Rgb;

namespace {

constexpr int kTimeoutMs = 60000;

// Why no real-window test can run here, or empty once the display is up.
std::string DisplayUp(CXvfbFixture& x)
{
    if (std::string missing = CXvfbFixture::Missing(); !missing.empty()) return missing;
    std::string why;
    return x.StartDisplay(why) ? std::string() : why;
}

// The program folder copied and the program started as run.sh starts it.
bool StartVelkor(CXvfbFixture& x, const char* speed)
{
    std::string why;
    const char* programFolder = std::getenv("VELKOR_HOME");
    EXPECT_NE(programFolder, nullptr);
    if (!programFolder) return false;
    const std::string home = x.CopyProgramFolder(programFolder, why);
    EXPECT_FALSE(home.empty()) << why;
    xvfb_test::Environment env = x.ProgramEnvironment(home);
    env["VELKOR_BOARD"] = "sim";
    env["VELKOR_SIM_CONFIG"] = home + "/" + kSimPrinterScenarioName;
    env["VELKOR_SIM_SPEED"] = speed;
    const bool started = !home.empty() && x.StartProgram(VELKOR_EXE, {}, env, why);
    EXPECT_TRUE(started) << why;
    return started;
}

Rgb Colour(COLORREF c)
{
    return Rgb{uint8_t(GetRValue(c)), uint8_t(GetGValue(c)), uint8_t(GetBValue(c))};
}

TEST(VelkorOnXvfb, ShowsWhatItLoadedAndEndsWithClose)
{
    CXvfbFixture x("velkor_standin_xvfb");
    if (const std::string why = DisplayUp(x); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartVelkor(x, "10"));
    const unsigned long window = x.WaitForWindow(CStandInDlg::kTitle, kTimeoutMs);
    ASSERT_NE(window, 0u) << x.ProgramLog();
    ASSERT_TRUE(x.WaitForLog("its Close button at", kTimeoutMs)) << x.ProgramLog();
    const std::string log = x.ProgramLog();
    for (const char* said :
         {"the clock runs 10 times as fast", "the parameter file sysparam.cfg was loaded",
          "the configuration set PCS.pcm was loaded", "the language pack Talqua.pack was loaded", "the board answered"})
        EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
    Rect close;
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("its Close button at"), "its Close button at %d,%d size %dx%d",
                          &close.x, &close.y, &close.width, &close.height),
              4)
        << log;

    // The picture: the window on the black screen of the server, its face where nothing is drawn.
    std::string why;
    const std::string png = x.Grab("velkor_standin_xvfb.png", why);
    ASSERT_FALSE(png.empty()) << why;
    std::printf("picture of the program: %s\n", png.c_str());
    const std::optional<Rect> where = x.WindowGeometry(window);
    ASSERT_TRUE(where.has_value());
    xvfb_test::CScreenPicture picture;
    ASSERT_TRUE(picture.Load(png, why)) << why;
    const Rgb face = Colour(GetSysColor(COLOR_BTNFACE));
    const Rgb black{0, 0, 0};
    // Left of the Close button, below the list: the dialog's face only.
    EXPECT_EQ(picture.PixelsNot({where->x + 2, where->y + close.y, close.x - 40, close.height}, face), 0);
    // The window's lower left corner: the screen's black outside, the face inside, exactly there.
    const int corner = 8;
    std::vector<Rgb> expected;
    for (int yy = 0; yy < 2 * corner; ++yy)
        for (int xx = 0; xx < 2 * corner; ++xx)
            expected.push_back(xx >= corner && yy < corner ? face : black);
    EXPECT_TRUE(
        picture.RegionEquals({where->x - corner, where->y + where->height - corner, 2 * corner, 2 * corner}, expected));

    // Close ends the program normally, and its simulator writes the sheet: nothing was printed.
    ASSERT_TRUE(x.Click(window, close.x + close.width / 2, close.y + close.height / 2));
    const std::optional<int> status = x.WaitForExit(kTimeoutMs);
    ASSERT_TRUE(status.has_value()) << x.ProgramLog();
    EXPECT_EQ(*status, 0) << x.ProgramLog();
    const fs::path sheet = fs::path(x.Folder()) / kSimPrinterSheetFolder;
    EXPECT_TRUE(fs::is_regular_file(sheet / "sheet.png"));
    std::vector<SimDot> dots{SimDot{}};
    ASSERT_TRUE(ReadSheetDots((sheet / "sheet.dots").string(), dots, why)) << why;
    EXPECT_TRUE(dots.empty());
}

TEST(VelkorOnXvfb, StoppedByTheFixtureNothingOfItIsLeftRunning)
{
    pid_t program = -1, display = -1;
    std::string folder;
    {
        // The fixture goes as it goes when a test fails half-way: with the program still running.
        CXvfbFixture x("velkor_stopped_xvfb");
        if (const std::string why = DisplayUp(x); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(StartVelkor(x, "10"));
        ASSERT_NE(x.WaitForWindow(CStandInDlg::kTitle, kTimeoutMs), 0u) << x.ProgramLog();
        program = x.ProgramPid();
        display = x.DisplayPid();
        folder = x.Folder();
    }
    EXPECT_NE(::kill(program, 0), 0);
    EXPECT_NE(::kill(-program, 0), 0); // nothing of its process group either
    EXPECT_NE(::kill(display, 0), 0);
    // Ended by a signal, it wrote no sheet.
    EXPECT_FALSE(fs::exists(fs::path(folder) / kSimPrinterSheetFolder));
}

} // namespace
