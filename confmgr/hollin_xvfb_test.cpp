// The program on a real X display: Hollin started under Xvfb on the shipped sample set with two records, and a
// picture of the screen kept as hollin_xvfb.png in the test's working folder (the form, the tabs, the tool bar
// and the status bar), for people to look at. Started without a session bus, it leaves no process behind.
#include "platform/ui/testing/xvfb_fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The processes of this user, other than this one, whose environment names the display: what a program started
// there left running, itself or what it started in turn (they inherit its environment).
std::vector<pid_t> ProcessesOnDisplay(const std::string& display)
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    const std::string wanted = "DISPLAY=" + display;
    while (dirent* e = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0 || pid == ::getpid()) continue;
        std::ifstream in("/proc/" + std::string(e->d_name) + "/environ", std::ios::binary);
        const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        while (at < env.size()) {
            size_t end = env.find('\0', at);
            if (end == std::string::npos) end = env.size();
            if (env.compare(at, end - at, wanted) == 0) {
                found.push_back(pid);
                break;
            }
            at = end + 1;
        }
    }
    ::closedir(proc);
    return found;
}

// Hollin started on the shipped sample set on a display of the fixture's own: empty when it is up, else why not,
// with skip set when this machine cannot show it. Without a bus, no session bus address reaches the program.
std::string StartOnSample(xvfb_test::CXvfbFixture& x, bool& skip, bool withBus = true)
{
    skip = true;
    std::string why = xvfb_test::CXvfbFixture::Missing();
    if (!why.empty() || !x.StartDisplay(why, 1600, 1000)) return why;
    skip = false;
    const std::string sample = std::string(HOLLIN_SOURCE_DIR) + "/../resources/confmgr/sample.pcm";
    if (!fs::exists(sample)) return "no sample set: " + sample;
    const char* programFolder = std::getenv("VELKOR_HOME");
    if (!programFolder) return "no VELKOR_HOME";
    const std::string home = x.CopyProgramFolder(programFolder, why);
    xvfb_test::Environment env = x.ProgramEnvironment(home);
    if (!withBus) {
        env.erase("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("DBUS_SESSION_BUS_ADDRESS"); // nor from this process's environment
    }
    if (home.empty() || !x.StartProgram(HOLLIN_EXE, {sample}, env, why)) return why;
    const bool ready = x.WaitForLog("ready:", 30000);
    const std::string log = x.ProgramLog();
    skip = !ready && log.find("platform plugin") != std::string::npos;
    if (skip) return "the toolkit cannot show windows on X here: " + log;
    if (log.find("ready: sample.pcm") == std::string::npos) return "not ready on the sample: " + log;
    return {};
}

TEST(HollinOnXvfb, ShowsTheSampleSetAndLeavesNothingBehind)
{
    pid_t program = -1, display = -1;
    {
        xvfb_test::CXvfbFixture x("hollin_xvfb");
        bool skip = false;
        std::string why = StartOnSample(x, skip, false);
        if (skip) GTEST_SKIP() << why;
        ASSERT_TRUE(why.empty()) << why;

        const std::string png = x.Grab("hollin_xvfb.png", why);
        ASSERT_FALSE(png.empty()) << why;
        EXPECT_GT(fs::file_size(png), 10000u);
        std::printf("picture of the program: %s\n", png.c_str());
        program = x.ProgramPid();
        display = x.DisplayPid();
        ASSERT_GT(program, 0);
        // Ended (itself alone, not its process group as the fixture would), the program leaves nothing running on
        // its display, such as a bus daemon the toolkit had launched; what is found is ended here, so that the
        // test leaves nothing either.
        ASSERT_EQ(::kill(program, SIGTERM), 0);
        EXPECT_TRUE(x.WaitForExit(30000).has_value());
        const std::vector<pid_t> left = ProcessesOnDisplay(x.Display());
        for (pid_t pid : left)
            ::kill(pid, SIGTERM);
        EXPECT_TRUE(left.empty()) << left.size() << " process(es) left on the display, the first " << left[0];
    }
    // The fixture gone, nothing it started is left running.
    EXPECT_NE(::kill(program, 0), 0);
    EXPECT_NE(::kill(display, 0), 0);
}

// The record editor's head arrangement chart on a real window: the sample set's first record (four colours, two
// groups, two splits) on the position page, then, after a click on the page tab, on the channel page. The pictures
// hollin_chart_xvfb.png (position page) and hollin_chart_xvfb_channels.png are kept.
TEST(HollinOnXvfb, ShowsARecordsChartOnBothPages)
{
    xvfb_test::CXvfbFixture x("hollin_chart_xvfb");
    bool skip = false;
    std::string why = StartOnSample(x, skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
    const unsigned long window = x.WaitForWindow("sample.pcm - Corvel 打印机配置管理", 30000);
    ASSERT_NE(window, 0u);
    const std::optional<xvfb_test::Rect> frame = x.WindowGeometry(window);
    ASSERT_TRUE(frame);

    // The chart: its first colour title (slot C, 0xEFAE00) is the topmost, leftmost pixel of that colour; the
    // title lies right of the title and group columns, inset by one pixel.
    const xvfb_test::Rgb cyan{0x00, 0xAE, 0xEF};
    auto findTitle = [&](const xvfb_test::CScreenPicture& pic, int& left, int& top) {
        for (int y = 0; y < pic.Height(); ++y)
            for (int x0 = 0; x0 < pic.Width(); ++x0)
                if (pic.At(x0, y) == cyan) {
                    left = x0 - 1 - 2 * 54;
                    top = y - 1;
                    return true;
                }
        return false;
    };
    std::string png;
    xvfb_test::CScreenPicture position;
    int left = 0, top = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        png = x.Grab("hollin_chart_xvfb.png", why);
        ASSERT_FALSE(png.empty()) << why;
        ASSERT_TRUE(position.Load(png, why)) << why;
        if (findTitle(position, left, top)) break;
        usleep(100000);
    }
    ASSERT_TRUE(findTitle(position, left, top)) << "no chart on the screen: " << png;
    std::printf("picture of the chart's position page: %s (chart at %d, %d)\n", png.c_str(), left, top);
    // Each colour's title cell in its colour; the group rows and split cells filled with it too.
    const xvfb_test::Rgb magenta{0xEC, 0x00, 0x8C}, yellow{0xFF, 0xF2, 0x00};
    EXPECT_EQ(position.At(left + 3 * 54 + 1, top + 1), magenta);
    EXPECT_EQ(position.At(left + 4 * 54 + 1, top + 1), yellow);
    EXPECT_EQ(position.At(left + 2 * 54 + 1, top + 24 + 1), cyan);
    EXPECT_EQ(position.At(left + 2 * 54 + 52, top + 3 * 24 + 22), cyan);
    const xvfb_test::Rect cells{left + 2 * 54, top + 24, 4 * 54, 6 * 24};

    // The page tabs lie above the chart, sharing its width: the chart's top grid line runs to its right edge, and
    // the channel page's tab is the right half.
    int right = left;
    while (right + 1 < position.Width() && position.At(right + 1, top) == xvfb_test::Rgb{0, 0, 0})
        ++right;
    ASSERT_GT(right, left + 6 * 54);
    ASSERT_TRUE(x.Click(window, left + (right - left) * 3 / 4 - frame->x, top - frame->y - 14));
    xvfb_test::CScreenPicture channels;
    bool changed = false;
    for (int attempt = 0; attempt < 50 && !changed; ++attempt) {
        usleep(100000);
        png = x.Grab("hollin_chart_xvfb_channels.png", why);
        ASSERT_FALSE(png.empty()) << why;
        ASSERT_TRUE(channels.Load(png, why)) << why;
        // The same cells, other texts: the channel numbers in the larger font.
        int64_t differ = 0;
        for (int y = cells.y; y < cells.y + cells.height; ++y)
            for (int x0 = cells.x; x0 < cells.x + cells.width; ++x0)
                differ += channels.At(x0, y) == position.At(x0, y) ? 0 : 1;
        changed = differ > 0;
    }
    EXPECT_TRUE(changed) << "the chart did not change to its channel page: " << png;
    EXPECT_EQ(channels.At(left + 2 * 54 + 1, top + 1), cyan);
    EXPECT_EQ(channels.At(left + 2 * 54 + 1, top + 2 * 24 + 1), cyan);
    std::printf("picture of the chart's channel page: %s\n", png.c_str());
}

} // namespace
