// The main window's dialogs on a real X display, for people to look at: mainwin_dialogs_show under Xvfb, the screen
// kept as mainwin_dialogs_screenshot.png in the test's working folder (a message box with a Chinese text, a wait
// dialog, the double-print and emergency dialogs, and the start-up list with rows in every state).
#include "platform/ui/readable.h"
#include "platform/ui/testing/xvfb_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(MainWinDialogsOnXvfb, PictureForPeople)
{
    if (const std::string missing = xvfb_test::CXvfbFixture::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    xvfb_test::CXvfbFixture x("mainwin_dialogs");
    std::string why;
    if (!x.StartDisplay(why, 1280, 1024)) GTEST_SKIP() << why;
    const char* programFolder = std::getenv("VELKOR_HOME");
    ASSERT_NE(programFolder, nullptr);
    const std::string home = x.CopyProgramFolder(programFolder, why);
    ASSERT_FALSE(home.empty()) << why;
    ASSERT_TRUE(x.StartProgram(DIALOGS_SHOW_EXE, {}, x.ProgramEnvironment(home), why)) << why;
    const bool ready = x.WaitForLog("ready:", 30000);
    const std::string log = x.ProgramLog();
    if (!ready && log.find("platform plugin") != std::string::npos)
        GTEST_SKIP() << "the toolkit cannot show windows on X here: " << log;
    ASSERT_TRUE(ready) << log;

    const std::string png = x.Grab("mainwin_dialogs_screenshot.png", why);
    ASSERT_FALSE(png.empty()) << why;
    xvfb_test::CScreenPicture pic;
    ASSERT_TRUE(pic.Load(png, why)) << why;
    // The start-up list's area shows its green, red and yellow texts on white, each in the shade of it that reads
    // there.
    const xvfb_test::Rect list{40, 40, 360, 200};
    const int64_t area = int64_t(list.width) * list.height;
    const auto shade = [](COLORREF hue) {
        const COLORREF c = ReadableOn(hue, RGB(255, 255, 255));
        return xvfb_test::Rgb{uint8_t(GetRValue(c)), uint8_t(GetGValue(c)), uint8_t(GetBValue(c))};
    };
    EXPECT_LT(pic.PixelsNot(list, shade(RGB(0, 255, 0))), area) << "no green in the start-up list";
    EXPECT_LT(pic.PixelsNot(list, shade(RGB(255, 0, 0))), area) << "no red in the start-up list";
    EXPECT_LT(pic.PixelsNot(list, shade(RGB(255, 255, 0))), area) << "no yellow in the start-up list";
    // The backdrop shows between the dialogs.
    EXPECT_EQ(pic.At(1270, 1010), (xvfb_test::Rgb{58, 70, 86}));
    std::printf("picture of the dialogs: %s\n", png.c_str());
    x.Stop();
}

} // namespace
