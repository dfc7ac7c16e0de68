// The main program on a real X display, started as ./run.sh starts it, with a copy of the program folder: the main
// window after its start-up on the simulated printer, the screen picture (mainwin_xvfb.png, kept in the test's
// working folder) with the OEM logo, the system menu on Alt+Space, the carriage run by the right button, and the
// system menu opened by the menu button (mainwin_menu_xvfb.png).
#include "app/testing/simdata.h"
#include "jobdriver/testing/sheet_compare.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/testing/test_util.h"
#include "platform/ui/gdi.h"
#include "platform/ui/testing/xvfb_fixture.h"
#include "platform/ui/uitypes.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// The program folder copied and the program started as run.sh starts it, on a session bus of the test's own.
kernel_test::ScratchDir busFolder;
bus_test::CPrivateBus bus(busFolder.Path());

// profile: the text of the program's profile (its settings file) before the start; empty: none.
bool StartVelkor(CXvfbFixture& x, const char* speed, const std::string& profile = {})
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
    // The session bus the program's automation object goes on (without one it says so in a message box).
    if (bus.Available()) env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    if (!profile.empty()) {
        const fs::path file = fs::path(env["XDG_CONFIG_HOME"]) / "JQX" / "Velkor.ini";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << profile;
    }
    const bool started = !home.empty() && x.StartProgram(VELKOR_EXE, {}, env, why);
    EXPECT_TRUE(started) << why;
    return started;
}

// The window's title as the program logged it.
std::string LoggedTitle(const std::string& log)
{
    const std::string head = "the main window \"";
    const size_t at = log.find(head);
    if (at == std::string::npos) return {};
    const size_t end = log.find("\" is shown", at + head.size());
    return end == std::string::npos ? std::string() : log.substr(at + head.size(), end - at - head.size());
}

// Where the start-up line says a control lies ("NAME at X,Y size WxH").
std::optional<Rect> LoggedPlace(const std::string& log, const std::string& name)
{
    const size_t at = log.find(name + " at ");
    Rect r;
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at + name.size(), " at %d,%d size %dx%d", &r.x, &r.y, &r.width, &r.height) != 4)
        return std::nullopt;
    return r;
}

// Where the system menu was shown (screen co-ordinates) and what it offered, as the program logged it last.
struct ShownMenu
{
    int x = 0, y = 0;
    std::string items;
};
std::optional<ShownMenu> LoggedMenu(const std::string& log)
{
    const std::string head = "the system menu is shown at ";
    const size_t at = log.rfind(head);
    ShownMenu m;
    int used = 0;
    if (at == std::string::npos || std::sscanf(log.c_str() + at + head.size(), "%d,%d: %n", &m.x, &m.y, &used) != 2)
        return std::nullopt;
    const size_t from = at + head.size() + size_t(used);
    m.items = log.substr(from, log.find('\n', from) - from);
    return m;
}

// The items of a logged menu: each command with its state ("32777(grey)"), the popups' brackets dropped.
std::vector<std::string> Words(const std::string& items)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : items + " ") {
        if (c == '[' || c == ']') continue;
        if (c != ' ') {
            word += c;
            continue;
        }
        if (!word.empty()) words.push_back(word);
        word.clear();
    }
    return words;
}

// The pixels of a region of a screen picture.
std::vector<Rgb> Pixels(const xvfb_test::CScreenPicture& p, const Rect& r)
{
    std::vector<Rgb> v;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            v.push_back(p.At(x, y));
    return v;
}

// Grabs pictures until the region is what want says of it, or the time is up; the last region's pixels.
std::vector<Rgb> WaitForRegion(CXvfbFixture& x, const Rect& r, const std::function<bool(const std::vector<Rgb>&)>& want)
{
    std::vector<Rgb> now;
    for (int i = 0; i < 100; ++i) {
        std::string why;
        xvfb_test::CScreenPicture p;
        const std::string png = x.Grab("mainwin_xvfb_probe.png", why);
        if (!png.empty() && p.Load(png, why)) {
            now = Pixels(p, r);
            if (want(now)) return now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return now;
}

TEST(VelkorOnXvfb, MainWindowStartsOnTheSimulatedPrinterAndItsButtonsMoveTheCarriage)
{
    CXvfbFixture x("mainwin_xvfb");
    if (const std::string why = DisplayUp(x); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartVelkor(x, "10"));
    ASSERT_TRUE(x.WaitForLog("the main window's start-up is done", kTimeoutMs)) << x.ProgramLog();
    const std::string log = x.ProgramLog();
    const std::string title = LoggedTitle(log);
    ASSERT_FALSE(title.empty()) << log;
    const unsigned long window = x.WaitForWindow(title, kTimeoutMs);
    ASSERT_NE(window, 0u) << log;
    for (const char* said :
         {"the clock runs 10 times as fast", "the language pack Talqua.pack was loaded", "the board is connected"})
        EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
    const std::optional<Rect> right = LoggedPlace(log, "right button"), home = LoggedPlace(log, "home button"),
                              exit = LoggedPlace(log, "exit button"), xDisplay = LoggedPlace(log, "X display");
    ASSERT_TRUE(right && home && exit && xDisplay) << log;
    const std::optional<Rect> where = x.WindowGeometry(window);
    ASSERT_TRUE(where.has_value());
    const Rect shown{where->x + xDisplay->x, where->y + xDisplay->y, xDisplay->width, xDisplay->height};

    // The picture for people: the main window after start-up, its check list done.
    std::string why;
    const std::string png = x.Grab("mainwin_xvfb.png", why);
    ASSERT_FALSE(png.empty()) << why;
    std::printf("picture of the main window: %s\n", png.c_str());
    xvfb_test::CScreenPicture first;
    ASSERT_TRUE(first.Load(png, why)) << why;
    const std::vector<Rgb> atStart = Pixels(first, shown);

    // The OEM logo of the program folder, drawn 4 pixels from the window's left edge above the work area: its white
    // band's row is on the screen, the logo's key colour left out around it.
    {
        CBitmap logo;
        ASSERT_TRUE(logo.Attach(LoadBitmapFile((fs::path(std::getenv("VELKOR_HOME")) / "OEM/MLogo.bmp").c_str())));
        constexpr int kBandRow = 44;
        const CSize size = logo.GetBitmapDimension();
        bool found = false;
        for (int y = where->y; y < where->y + where->height && !found; ++y) {
            found = true;
            for (int i = 0; i < size.cx && found; ++i) {
                const COLORREF c = logo.GetPixel(i, kBandRow);
                const Rgb at = first.At(where->x + 4 + i, y);
                if (c != RGB(0xBE, 0xD4, 0xED))
                    found = at.r == GetRValue(c) && at.g == GetGValue(c) && at.b == GetBValue(c);
            }
        }
        EXPECT_TRUE(found) << "the logo's band row is not on the screen";
    }

    // Alt+Space: the window's system menu opens at its top-left corner; Escape closes it.
    {
        const Rect corner{where->x + 4, where->y + 4, 60, 30};
        const std::vector<Rgb> plain = Pixels(first, corner);
        ASSERT_TRUE(x.Key(window, "alt+space"));
        EXPECT_NE(WaitForRegion(x, corner, [&](const std::vector<Rgb>& now) { return now != plain; }), plain)
            << x.ProgramLog();
        ASSERT_TRUE(x.Key(window, "Escape"));
        EXPECT_EQ(WaitForRegion(x, corner, [&](const std::vector<Rgb>& now) { return now == plain; }), plain);
    }

    // Right: the carriage, homed by the start-up, runs away from home and the X display follows it.
    ASSERT_TRUE(x.Click(window, right->x + right->width / 2, right->y + right->height / 2));
    EXPECT_NE(WaitForRegion(x, shown, [&](const std::vector<Rgb>& now) { return now != atStart; }), atStart)
        << x.ProgramLog();

    // Home: the carriage comes back and the X display shows the home position again (0, as after the start-up's
    // homing).
    ASSERT_TRUE(x.Click(window, home->x + home->width / 2, home->y + home->height / 2));
    EXPECT_EQ(WaitForRegion(x, shown, [&](const std::vector<Rgb>& now) { return now == atStart; }), atStart)
        << x.ProgramLog();

    // The menu button: the system menu opens at the work area's bottom-left corner with what an operator without
    // a maintenance level is offered (the password item, the next-task-id and motion debug items greyed, the
    // usage, white test and notice items removed), drawn where the program put it; the picture for people.
    const std::optional<Rect> menu = LoggedPlace(log, "menu button");
    ASSERT_TRUE(menu) << log;
    xvfb_test::CScreenPicture closed;
    ASSERT_TRUE(closed.Load(x.Grab("mainwin_menu_closed_xvfb.png", why), why)) << why;
    ASSERT_TRUE(x.Click(window, menu->x + menu->width / 2, menu->y + menu->height / 2));
    ASSERT_TRUE(x.WaitForLog("the system menu is shown at", kTimeoutMs)) << x.ProgramLog();
    const std::optional<ShownMenu> shownMenu = LoggedMenu(x.ProgramLog());
    ASSERT_TRUE(shownMenu) << x.ProgramLog();
    const std::vector<std::string> items = Words(shownMenu->items);
    const auto offered = [&](const std::string& item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    };
    for (const char* item : {"32776", "32777(grey)", "32806(grey)", "32797", "32790", "32791", "32794", "32800"})
        EXPECT_TRUE(offered(item)) << item << " in " << shownMenu->items;
    for (const char* item : {"32825", "32826", "32801", "32802"})
        EXPECT_FALSE(offered(item)) << item << " in " << shownMenu->items;
    // The menu stands on the corner: it covers the screen just above it.
    const Rect beside{shownMenu->x + 5, shownMenu->y - 40, 60, 35};
    const std::vector<Rgb> before = Pixels(closed, beside);
    EXPECT_NE(WaitForRegion(x, beside, [&](const std::vector<Rgb>& now) { return now != before; }), before);
    const std::string menuPng = x.Grab("mainwin_menu_xvfb.png", why);
    ASSERT_FALSE(menuPng.empty()) << why;
    std::printf("picture of the system menu: %s\n", menuPng.c_str());
    EXPECT_TRUE(x.Key(window, "Escape"));
    // The program is stopped by the fixture as it goes.
    (void)exit;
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
        ASSERT_TRUE(x.WaitForLog("the main window \"", kTimeoutMs)) << x.ProgramLog();
        program = x.ProgramPid();
        display = x.DisplayPid();
        folder = x.Folder();
    }
    EXPECT_NE(::kill(program, 0), 0);
    EXPECT_NE(::kill(-program, 0), 0); // nothing of its process group either
    EXPECT_NE(::kill(display, 0), 0);
    // SIGTERM ends the program in order: the simulator wrote its sheet at the end.
    EXPECT_TRUE(fs::exists(fs::path(folder) / kSimPrinterSheetFolder));
}

// ---- The machine pages in the real window.

// The last place the maintenance view logged: the view in the main window, the page it shows, its tabs by page.
struct MaintPlaces
{
    Rect view;
    unsigned shown = 0;
    std::vector<std::pair<unsigned, Rect>> tabs;
};
std::optional<MaintPlaces> LoggedMaintView(const std::string& log)
{
    const size_t at = log.rfind("the maintenance view at ");
    if (at == std::string::npos) return std::nullopt;
    MaintPlaces m;
    int used = 0;
    if (std::sscanf(log.c_str() + at, "the maintenance view at %d,%d size %dx%d shows page %u;%n", &m.view.x, &m.view.y,
                    &m.view.width, &m.view.height, &m.shown, &used) != 5)
        return std::nullopt;
    const char* p = log.c_str() + at + used;
    unsigned page = 0;
    Rect r;
    while (std::sscanf(p, " tab %u at %d,%d size %dx%d%n", &page, &r.x, &r.y, &r.width, &r.height, &used) == 5) {
        m.tabs.emplace_back(page, r);
        p += used;
    }
    return m;
}

// Waits until the view logs that it shows page; its places then.
std::optional<MaintPlaces> WaitForMaintPage(CXvfbFixture& x, unsigned page)
{
    for (int i = 0; i < 150; ++i) {
        if (const std::optional<MaintPlaces> m = LoggedMaintView(x.ProgramLog()); m && m->shown == page) return m;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

// The main program on the simulated printer with the unit set to inches: the print options tab, then the
// maintenance tab with each of its pages chosen by its tab, a picture of each (machine_*_xvfb.png). Each page shows
// in the view's place below the strip, drawn (not one colour), and unlike every other page.
TEST(VelkorOnXvfb, MachinePagesShowInTheirTabs)
{
    CXvfbFixture x("machine_xvfb");
    if (const std::string why = DisplayUp(x); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartVelkor(x, "10", "[PRINTER]\nUiUnit=1\n"));
    ASSERT_TRUE(x.WaitForLog("the main window's start-up is done", kTimeoutMs)) << x.ProgramLog();
    const std::string title = LoggedTitle(x.ProgramLog());
    const unsigned long window = x.WaitForWindow(title, kTimeoutMs);
    ASSERT_NE(window, 0u) << x.ProgramLog();
    const std::optional<Rect> where = x.WindowGeometry(window);
    ASSERT_TRUE(where.has_value());
    // The main window's tab strip: 120-pixel tabs, 120 apart, from 80 below the strip's top at (10, 70).
    auto tabCentre = [](int tab) { return std::pair{10 + 60, 70 + 80 + 120 * tab + 60}; };
    std::string why;
    auto grab = [&](const std::string& name, xvfb_test::CScreenPicture& p) {
        const std::string png = x.Grab(name, why);
        ASSERT_FALSE(png.empty()) << why;
        ASSERT_TRUE(p.Load(png, why)) << why;
        std::printf("picture: %s\n", png.c_str());
    };
    const Rect screen{0, 0, 1280, 1024};
    xvfb_test::CScreenPicture before;
    grab("machine_before_xvfb.png", before);
    const std::vector<Rgb> atStart = Pixels(before, screen);

    // The print options page, in inches.
    const auto [ox, oy] = tabCentre(0);
    ASSERT_TRUE(x.Click(window, ox, oy));
    EXPECT_NE(WaitForRegion(x, screen, [&](const std::vector<Rgb>& now) { return now != atStart; }), atStart);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the page's own start-up painted
    xvfb_test::CScreenPicture options;
    grab("machine_options_xvfb.png", options);

    // The maintenance view on its first page, then each page by its tab.
    const auto [mx, my] = tabCentre(3);
    ASSERT_TRUE(x.Click(window, mx, my));
    std::optional<MaintPlaces> m = WaitForMaintPage(x, 187);
    ASSERT_TRUE(m.has_value()) << x.ProgramLog();
    ASSERT_GE(m->tabs.size(), 4u);
    const Rect page{where->x + m->view.x, where->y + m->view.y + 25, m->view.width, m->view.height - 25};
    const std::map<unsigned, std::string> names = {
        {187, "heads"}, {132, "motion"}, {277, "height"}, {160, "calib"}, {195, "sysinfo"}};
    std::vector<std::pair<std::string, std::vector<Rgb>>> shown;
    shown.emplace_back("options", Pixels(options, page));
    for (const auto& [id, tab] : m->tabs) {
        SCOPED_TRACE(id);
        if (id != m->shown) {
            ASSERT_TRUE(x.Click(window, tab.x + tab.width / 2, tab.y + tab.height / 2));
            ASSERT_TRUE(WaitForMaintPage(x, id).has_value()) << x.ProgramLog();
        }
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the page painted
        xvfb_test::CScreenPicture p;
        ASSERT_TRUE(names.count(id));
        grab("machine_" + names.at(id) + "_xvfb.png", p);
        EXPECT_GT(p.PixelsNot(page, p.At(page.x, page.y)), 0) << "the page is drawn";
        shown.emplace_back(names.at(id), Pixels(p, page));
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_NE(shown[i].second, shown[j].second) << shown[i].first << " and " << shown[j].first;
}

} // namespace
