// The main program on a real X display, started as ./run.sh starts it, with a copy of the program folder: the main
// window after its start-up on the simulated printer, the screen picture (mainwin_xvfb.png, kept in the test's
// working folder) with the OEM logo, the system menu on Alt+Space, the carriage run by the right button, the system
// menu opened by the menu button (mainwin_menu_xvfb.png), its nozzle-status print chosen with the keyboard over the
// work view (work_view_nozzle_xvfb.png) and, after the exit command, the page on the sheet the simulator wrote; the
// machine pages by their tabs, and the calibration wizard at its colour-offset step after its print
// (calibration_wizard_xvfb.png, the sheet beside it).
#include "app/mainwin/testing/nozzle_status_sheet.h"
#include "app/testing/simdata.h"
#include "jobdriver/testing/machine_profile.h"
#include "jobdriver/testing/sheet_compare.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/testing/test_util.h"
#include "platform/ui/gdi.h"
#include "platform/ui/testing/xvfb_fixture.h"
#include "platform/ui/uitypes.h"
#include "sim/sheet.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using xvfb_test::CXvfbFixture;
using xvfb_test::Rect;
using xvfb_test::Rgb;

namespace {

constexpr int kXvfbTimeoutMs = 60000;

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

// profile: the text of the program's profile (its settings file) before the start; empty: none. homeOut: where
// the copy of the program folder is.
bool StartVelkor(CXvfbFixture& x, const char* speed, const std::string& profile = {}, std::string* homeOut = nullptr)
{
    std::string why;
    const char* programFolder = std::getenv("VELKOR_HOME");
    EXPECT_NE(programFolder, nullptr);
    if (!programFolder) return false;
    const std::string home = x.CopyProgramFolder(programFolder, why);
    if (homeOut) *homeOut = home;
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

// Where the log last says a control lies ("NAME at X,Y size WxH").
std::optional<Rect> LoggedPlace(const std::string& log, const std::string& name)
{
    const size_t at = log.rfind(name + " at ");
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

// How many times text stands in a log.
size_t Occurrences(const std::string& log, const std::string& text)
{
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

// The keys from the system menu, opened by the menu button at level 0, to its nozzle-status print: down the
// enabled items (the recent prints' popup among them, open even without a task) to the calibration prints' popup,
// into it, down to the second item.
const std::vector<std::string> kKeysToNozzleStatus = {"Down", "Down",  "Down", "Down",  "Down",
                                                      "Down", "Right", "Down", "Return"};

// The pixels of a region of a screen picture.
std::vector<Rgb> Pixels(const xvfb_test::CScreenPicture& p, const Rect& r)
{
    std::vector<Rgb> v;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            v.push_back(p.At(x, y));
    return v;
}

// Looks at the screen every 100 ms until the region is what want says of it, or the time is up; the last region's
// pixels.
std::vector<Rgb> WaitForRegion(CXvfbFixture& x, const Rect& r, const std::function<bool(const std::vector<Rgb>&)>& want)
{
    std::vector<Rgb> now;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kXvfbTimeoutMs);
    do {
        std::string why;
        xvfb_test::CScreenPicture p;
        if (x.Look(p, why)) {
            now = Pixels(p, r);
            if (want(now)) return now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return now;
}

TEST(VelkorOnXvfb, MainWindowStartsOnTheSimulatedPrinterAndItsButtonsMoveTheCarriage)
{
    CXvfbFixture x("mainwin_xvfb");
    if (const std::string why = DisplayUp(x); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(StartVelkor(x, "10"));
    ASSERT_TRUE(x.WaitForLog("the main window's start-up is done", kXvfbTimeoutMs)) << x.ProgramLog();
    const std::string log = x.ProgramLog();
    const std::string title = LoggedTitle(log);
    ASSERT_FALSE(title.empty()) << log;
    const unsigned long window = x.WaitForWindow(title, kXvfbTimeoutMs);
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
    ASSERT_TRUE(x.WaitForLog("the system menu is shown at", kXvfbTimeoutMs)) << x.ProgramLog();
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

    // The work view (the third tab, once the first made the print page) shown, the nozzle-status print chosen from
    // the menu's calibration prints with the keyboard and printed on the simulated printer. The page is printed from
    // board memory, not as a queued job: the work view shows it no task and stays usable after it.
    ASSERT_TRUE(x.Click(window, 70, 330));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the print page made
    ASSERT_TRUE(x.Click(window, 70, 450));
    const std::string shownLine = "the system menu is shown at ";
    const size_t menusShown = Occurrences(x.ProgramLog(), shownLine);
    ASSERT_TRUE(x.Click(window, menu->x + menu->width / 2, menu->y + menu->height / 2));
    ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil([&] { return Occurrences(x.ProgramLog(), shownLine) > menusShown; },
                                                   kXvfbTimeoutMs))
        << x.ProgramLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the popup mapped and grabbing the keys
    for (const std::string& key : kKeysToNozzleStatus) {
        ASSERT_TRUE(x.Key(window, key)) << key;
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // each key's item shown before the next
    }
    ASSERT_TRUE(x.WaitForLog("the system menu's command 32800 is chosen", kXvfbTimeoutMs)) << x.ProgramLog();
    ASSERT_TRUE(x.WaitForLog("the nozzle-status print ended without an error", kXvfbTimeoutMs)) << x.ProgramLog();
    // The window painted after the print held it: the picture waits for the screen to settle.
    const std::string workPng = x.Grab("work_view_nozzle_xvfb.png", why);
    ASSERT_FALSE(workPng.empty()) << why;
    std::printf("picture of the work view after the nozzle-status print: %s\n", workPng.c_str());

    // The exit command, confirmed: the program ends in order and the simulator writes the sheet, which holds the
    // page: every nozzle row of every head its bar at its place.
    ASSERT_TRUE(x.Click(window, exit->x + exit->width / 2, exit->y + exit->height / 2));
    unsigned long box = 0;
    ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil(
        [&] {
            box = x.FocusedWindow();
            return box != 0 && box != window;
        },
        kXvfbTimeoutMs))
        << "no question before the exit\n"
        << x.ProgramLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(x.Key(box, "Return"));
    ASSERT_EQ(x.WaitForExit(kXvfbTimeoutMs), std::optional<int>(0)) << x.ProgramLog();
    std::vector<SimDot> dots;
    ASSERT_TRUE(ReadSheetDots(x.Folder() + "/" + kSimPrinterSheetFolder + "/" + kSimSheetDotsName, dots, why)) << why;
    const MachineProfile printer = SimPrinterProfile();
    // The menu's page: one bit a dot, drawn at half the heads' X resolution; one data row a nozzle row.
    const nozzle_sheet::PageLayout page{printer.colours, printer.jets, printer.split, 1, float(printer.yDpi)};
    nozzle_sheet::ExpectNozzleStatusPage(page, dots, int(printer.xDpi / (printer.nativeXDpi / 2)));
    (void)home;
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
        ASSERT_TRUE(x.WaitForLog("the main window \"", kXvfbTimeoutMs)) << x.ProgramLog();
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

// Waits until what read takes from the log is there and is what want asks; it then.
template <class Read, class Want> auto WaitForLogged(CXvfbFixture& x, Read read, Want want) -> decltype(read(""))
{
    for (int i = 0; i < 150; ++i) {
        if (const auto got = read(x.ProgramLog()); got && want(*got)) return got;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

// Waits until the view logs that it shows page; its places then.
std::optional<MaintPlaces> WaitForMaintPage(CXvfbFixture& x, unsigned page)
{
    return WaitForLogged(x, LoggedMaintView, [page](const MaintPlaces& m) { return m.shown == page; });
}

// ---- The calibration wizard in the real window.

// What the wizard logged last: the step it shows, where it lies, its chart (while the colour-offset page shows;
// empty otherwise) and its buttons by id, all on the screen.
struct WizardPlaces
{
    int step = -2;
    Rect window, chart;
    std::map<unsigned, Rect> buttons;
};
std::optional<WizardPlaces> LoggedWizard(const std::string& log)
{
    const size_t at = log.rfind("the calibration wizard shows step ");
    if (at == std::string::npos) return std::nullopt;
    WizardPlaces w;
    int used = 0;
    const char* p = log.c_str() + at;
    if (std::sscanf(p, "the calibration wizard shows step %d: at %d,%d size %dx%d;%n", &w.step, &w.window.x,
                    &w.window.y, &w.window.width, &w.window.height, &used) != 5)
        return std::nullopt;
    p += used;
    Rect r;
    if (std::sscanf(p, " chart at %d,%d size %dx%d;%n", &r.x, &r.y, &r.width, &r.height, &used) == 4) {
        w.chart = r;
        p += used;
    }
    unsigned id = 0;
    while (std::sscanf(p, " button %u at %d,%d size %dx%d%n", &id, &r.x, &r.y, &r.width, &r.height, &used) == 5) {
        w.buttons[id] = r;
        p += used;
    }
    return w;
}

// Waits until the wizard logs that it shows step; its places then.
std::optional<WizardPlaces> WaitForWizardStep(CXvfbFixture& x, int step)
{
    return WaitForLogged(x, LoggedWizard, [step](const WizardPlaces& w) { return w.step == step; });
}

// The calibration wizard walked in the real window from the calibration page (the main window at where, the
// program folder's copy at home): its button clicked, Next to the colour-offset step of the first direction, its
// pattern printed until the print is recorded; the picture calibration_wizard_xvfb.png then shows the wizard with
// the step's header and the chart drawn over its colour-offset page. The sheet of the print is checked once the
// program has ended (CheckWizardSheet).
void WalkTheCalibrationWizard(CXvfbFixture& x, unsigned long window, const Rect& where, const std::string& home)
{
    auto click = [&](const Rect& r) {
        // Clicks go through the main window at screen places: the wizard lies over it.
        ASSERT_TRUE(x.Click(window, r.x - where.x + r.width / 2, r.y - where.y + r.height / 2));
    };
    std::optional<Rect> button;
    ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil(
        [&] { return (button = LoggedPlace(x.ProgramLog(), "the calibration page's wizard button")).has_value(); },
        kXvfbTimeoutMs))
        << x.ProgramLog();
    click(*button);
    std::optional<WizardPlaces> w = WaitForWizardStep(x, -1);
    ASSERT_TRUE(w.has_value()) << x.ProgramLog();
    EXPECT_EQ(w->chart.width, 0) << "no chart before the colour-offset steps";
    for (int step = 0; step <= 2; ++step) {
        ASSERT_TRUE(w->buttons.count(1202));
        // Two clicks on one place within the display's double-click time make a double click, not a second click.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        click(w->buttons.at(1202));
        w = WaitForWizardStep(x, step);
        ASSERT_TRUE(w.has_value()) << x.ProgramLog();
    }
    ASSERT_GT(w->chart.width, 0) << x.ProgramLog();
    ASSERT_TRUE(w->buttons.count(1140));
    const std::string records = home + "/REC/print_rec.dat";
    std::error_code ec;
    const uintmax_t before = fs::exists(records) ? fs::file_size(records, ec) : 0;
    click(w->buttons.at(1140));
    ASSERT_TRUE(xvfb_test::CXvfbFixture::WaitUntil(
        [&] { return fs::exists(records) && fs::file_size(records, ec) > before; }, kXvfbTimeoutMs))
        << "the colour-offset print recorded\n"
        << x.ProgramLog();
    // The wizard painted after the print: the picture waits for the screen to settle.
    std::string why;
    const std::string png = x.Grab("calibration_wizard_xvfb.png", why);
    ASSERT_FALSE(png.empty()) << why;
    xvfb_test::CScreenPicture p;
    ASSERT_TRUE(p.Load(png, why)) << why;
    std::printf("picture: %s\n", png.c_str());
    // The chart's cells within the wizard (the chart reaches past the page's right edge, which cuts it): the head
    // lines and value lines of every colour drawn, in more than two colours.
    const int right = std::min(w->chart.x + w->chart.width, w->window.x + w->window.width);
    const int bottom = std::min(w->chart.y + w->chart.height, w->buttons.at(1140).y);
    const Rect chart{w->chart.x, w->chart.y, right - w->chart.x, bottom - w->chart.y};
    ASSERT_GT(chart.width, 0);
    ASSERT_GT(chart.height, 0);
    std::vector<Rgb> seen;
    for (const Rgb c : Pixels(p, chart))
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    EXPECT_GT(seen.size(), 2u) << "the chart is drawn";
    // Filled: the value cells of the first three colours in the colours the configuration set gives them.
    for (const Rgb ink : {Rgb{0, 255, 255}, Rgb{255, 0, 255}, Rgb{255, 255, 0}})
        EXPECT_NE(std::find(seen.begin(), seen.end(), ink), seen.end())
            << int(ink.r) << "," << int(ink.g) << "," << int(ink.b);
}

// The colours the head page paints its values in: the voltage cells of the first and second head of the grid,
// its temperature cells, and the text of the state grid's temperatures and voltages.
constexpr Rgb kVoltCells[2] = {{250, 250, 150}, {250, 250, 100}};
constexpr Rgb kTempCells{230, 230, 180};
constexpr Rgb kBoardValues{10, 10, 200};

// How many pixels of region have colour c.
int64_t PixelsOf(const xvfb_test::CScreenPicture& p, const Rect& region, Rgb c)
{
    int64_t n = 0;
    for (const Rgb& at : Pixels(p, region))
        n += at == c;
    return n;
}

// The main program on the simulated printer (its configuration set declares the head type of its boards) with the
// unit set to inches: the print options tab, then the maintenance tab with each of its pages chosen by its tab, a
// picture of each (machine_*_xvfb.png). Each page shows in the view's place below the strip, drawn (not one
// colour), and unlike every other page; the head page shows the grid's voltage and temperature cells and the state
// grid's values of the boards.
TEST(VelkorOnXvfb, MachinePagesShowInTheirTabs)
{
    CXvfbFixture x("machine_xvfb");
    if (const std::string why = DisplayUp(x); !why.empty()) GTEST_SKIP() << why;
    std::string home;
    ASSERT_TRUE(StartVelkor(x, "10", "[PRINTER]\nUiUnit=1\n", &home));
    ASSERT_TRUE(x.WaitForLog("the main window's start-up is done", kXvfbTimeoutMs)) << x.ProgramLog();
    const std::string title = LoggedTitle(x.ProgramLog());
    const unsigned long window = x.WaitForWindow(title, kXvfbTimeoutMs);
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
    // The page's own start-up painted: the picture waits for the screen to settle.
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
        // The view says it shows the page before the page has painted: wait until the page's area is no longer the
        // page before it (however long a loaded machine takes), then for the screen to settle.
        const std::vector<Rgb>& previous = shown.back().second;
        (void)WaitForRegion(x, page, [&](const std::vector<Rgb>& now) { return now != previous; });
        xvfb_test::CScreenPicture p;
        ASSERT_TRUE(names.count(id));
        grab("machine_" + names.at(id) + "_xvfb.png", p);
        EXPECT_GT(p.PixelsNot(page, p.At(page.x, page.y)), 0) << "the page is drawn";
        if (id == 187) {
            EXPECT_GT(PixelsOf(p, page, kVoltCells[0]), 0) << "the first head's voltages";
            EXPECT_GT(PixelsOf(p, page, kVoltCells[1]), 0) << "the second head's voltages";
            EXPECT_GT(PixelsOf(p, page, kTempCells), 0) << "the temperature set points";
            EXPECT_GT(PixelsOf(p, page, kBoardValues), 0) << "the boards' temperatures and voltages";
        }
        shown.emplace_back(names.at(id), Pixels(p, page));
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_NE(shown[i].second, shown[j].second) << shown[i].first << " and " << shown[j].first;

    // The calibration wizard from the calibration page, at its colour-offset step after its print; the sheet of
    // that print, written when the program ends, beside its picture (calibration_wizard_sheet.png).
    const auto calib = std::find_if(m->tabs.begin(), m->tabs.end(), [](const auto& t) { return t.first == 160; });
    ASSERT_NE(calib, m->tabs.end());
    ASSERT_TRUE(x.Click(window, calib->second.x + calib->second.width / 2, calib->second.y + calib->second.height / 2));
    ASSERT_TRUE(WaitForMaintPage(x, 160).has_value()) << x.ProgramLog();
    WalkTheCalibrationWizard(x, window, *where, home);
    if (HasFatalFailure()) return;
    x.StopProgram();
    const fs::path sheet = fs::path(x.Folder()) / kSimPrinterSheetFolder;
    std::vector<SimDot> dots;
    ASSERT_TRUE(ReadSheetDots((sheet / kSimSheetDotsName).string(), dots, why)) << why;
    // The colour-offset pattern: the reference colour's marks and every colour's scale.
    std::set<int> planes;
    for (const SimDot& d : dots)
        planes.insert(d.plane);
    EXPECT_EQ(planes, (std::set<int>{0, 1, 2, 3}));
    const fs::path picture = fs::path(x.Folder()) / "calibration_wizard_sheet.png";
    fs::copy_file(sheet / kSimSheetPngName, picture, fs::copy_options::overwrite_existing);
    std::printf("picture: %s\n", picture.c_str());
}

} // namespace

namespace {

// The pictures of app/README.md: the program at 1280 x 800 and at 1920 x 1080 after its start-up, on each of its
// tabs and on each page of the maintenance view (screen_<size>_<what>.png in the test's working folder).
TEST(VelkorOnXvfb, ScreenPicturesAtTwoSizes)
{
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        CXvfbFixture x("screens_" + size);
        if (const std::string missing = CXvfbFixture::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        std::string why;
        if (!x.StartDisplay(why, width, height)) GTEST_SKIP() << why;
        ASSERT_TRUE(StartVelkor(x, "10"));
        ASSERT_TRUE(x.WaitForLog("the main window's start-up is done", kXvfbTimeoutMs)) << x.ProgramLog();
        const unsigned long window = x.WaitForWindow(LoggedTitle(x.ProgramLog()), kXvfbTimeoutMs);
        ASSERT_NE(window, 0u) << x.ProgramLog();
        const std::optional<Rect> where = x.WindowGeometry(window);
        ASSERT_TRUE(where.has_value());
        EXPECT_EQ(where->width, width) << "the window covers the screen";
        EXPECT_EQ(where->height, height) << "the window covers the screen";
        auto grab = [&](const std::string& what) {
            const std::string png = x.Grab("screen_" + size + "_" + what + ".png", why);
            EXPECT_FALSE(png.empty()) << why;
            std::printf("picture: %s\n", png.c_str());
        };
        grab("start");
        // The tab strip's tabs, as the machine pages' test clicks them.
        const char* const tabs[] = {"options", "files", "work", "maintenance"};
        for (int tab = 0; tab < 4; ++tab) {
            ASSERT_TRUE(x.Click(window, 10 + 60, 70 + 80 + 120 * tab + 60));
            if (tab == 3) {
                ASSERT_TRUE(WaitForMaintPage(x, 187).has_value()) << x.ProgramLog();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            grab(tabs[tab]);
        }
        const std::optional<MaintPlaces> m = LoggedMaintView(x.ProgramLog());
        ASSERT_TRUE(m.has_value());
        for (const auto& [id, tab] : m->tabs) {
            if (id == m->shown) continue;
            ASSERT_TRUE(x.Click(window, tab.x + tab.width / 2, tab.y + tab.height / 2));
            ASSERT_TRUE(WaitForMaintPage(x, id).has_value()) << x.ProgramLog();
            grab("maintenance_" + std::to_string(id));
        }
        x.Stop();
    }
}

} // namespace
