#pragma once
// The real-window test fixture: a program of ours started on an X server of the test's own (Xvfb), driven with
// xdotool, pictured through its own connection to the X server and held against what the test expects; everything
// it started is stopped when it goes, also when the test fails half-way. README_xvfb.md says how a test uses it and
// what one such test costs.
//
// The test's working folder is a fresh folder named after the test under the folder the test runs in; the program
// runs there (what it writes into relative folders lands there), its log and the screen pictures are kept there
// for people to look at.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

struct xcb_connection_t;

namespace xvfb_test {

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Rgb
{
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture of the screen (or any 8-bit PNG) as RGB pixels.
class CScreenPicture
{
  public:
    // False with why when the file is not a PNG that reads.
    bool Load(const std::string& path, std::string& why);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Rgb At(int x, int y) const;
    // The pixel nearest (x, y) as the window layer writes a colour (0x00BBGGRR).
    uint32_t ColourRef(int x, int y) const;
    // Pixels of the region (cut to the picture) that are not colour: 0 when the whole region has it.
    int64_t PixelsNot(const Rect& region, Rgb colour) const;
    // The region equals the picture a test made (width * height pixels, rows top down), pixel for pixel.
    bool RegionEquals(const Rect& region, const std::vector<Rgb>& expected) const;
    // Both pictures have the same size and pixels.
    bool SameAs(const CScreenPicture& other) const;
    // The picture made of width * height pixels, rows top down.
    void Assign(int width, int height, std::vector<Rgb> pixels);
    // Writes the picture as an 8-bit RGB PNG. False with why.
    bool Save(const std::string& path, std::string& why) const;

  private:
    int m_width = 0;
    int m_height = 0;
    std::vector<Rgb> m_pixels;
};

using Environment = std::map<std::string, std::string>;

class CXvfbFixture
{
  public:
    // name: the test's working folder under the current folder (made afresh).
    explicit CXvfbFixture(const std::string& name);
    ~CXvfbFixture();
    CXvfbFixture(const CXvfbFixture&) = delete;
    CXvfbFixture& operator=(const CXvfbFixture&) = delete;

    // Why a real-window test cannot run on this machine (Xvfb or xdotool missing), or empty when it can.
    static std::string Missing();

    // Starts Xvfb (-displayfd) with one screen of width x height at 24 bits. False with why.
    bool StartDisplay(std::string& why, int width = 1280, int height = 1024);
    const std::string& Display() const { return m_display; }
    const std::string& Folder() const { return m_folder; }

    // A copy of the program folder `from` in the working folder ("home"): the programs and libraries linked to
    // their files, every other file copied, so that what the program writes into its folder stays in the test.
    // Its path, or empty with why.
    std::string CopyProgramFolder(const std::string& from, std::string& why);
    // The environment a program of ours gets on this display: DISPLAY, QT_QPA_PLATFORM=xcb, VELKOR_HOME=home, the
    // test's own XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR, and a session
    // bus address that leads nowhere (no bus daemon is launched for the program).
    Environment ProgramEnvironment(const std::string& home) const;

    // Starts exe with args and env over this process's environment, in the working folder, its standard output
    // and error captured into program.log there. False with why.
    bool StartProgram(const std::string& exe, const std::vector<std::string>& args, const Environment& env,
                      std::string& why);
    // Starts a helper program (a tool the program is driven with) with args (args[0] its path) and env over this
    // process's environment, its standard output and error into logPath; its pid, -1 when it did not start. The
    // caller waits for it (waitpid).
    static pid_t StartHelper(const std::vector<std::string>& args, const Environment& env, const std::string& logPath);
    pid_t ProgramPid() const { return m_program; }
    pid_t DisplayPid() const { return m_xvfb; }
    std::string ProgramLog() const;
    // Waits in real time, looking every 20 ms, until pred holds (another process's doing); pred() at the end.
    static bool WaitUntil(const std::function<bool()>& pred, int timeoutMs);
    // Waits until the log holds text; false on time-out or when the program ended without it.
    bool WaitForLog(const std::string& text, int timeoutMs);
    // Waits until a window with exactly this title is mapped; its id, or 0 on time-out or when the program ended.
    unsigned long WaitForWindow(const std::string& title, int timeoutMs);
    // The window's place on the screen and its size; nothing when xdotool cannot tell.
    std::optional<Rect> WindowGeometry(unsigned long window);

    // Input through the X server, as a person gives it: a left click at (x, y) of the window, text typed into
    // it and named keys ("Return", "ctrl+a") after giving it the focus. False when xdotool failed.
    bool Click(unsigned long window, int x, int y);
    bool DoubleClick(unsigned long window, int x, int y);
    // The window that has the keyboard focus (0 when none or xdotool cannot tell).
    unsigned long FocusedWindow();
    bool Type(unsigned long window, const std::string& text);
    bool Key(unsigned long window, const std::string& keys);

    // A picture of the whole screen into the working folder under name, once something is drawn and the screen has
    // settled (two looks 100 ms apart alike; the last look after 10 s when it never does); its path, or empty with
    // why.
    std::string Grab(const std::string& name, std::string& why);
    // The whole screen as it is now, read from the X server. False with why.
    bool Look(CScreenPicture& picture, std::string& why);

    // Waits for the program to end: its exit status (-1 when a signal ended it), or nothing on time-out.
    std::optional<int> WaitForExit(int timeoutMs);
    // The program by SIGTERM, then SIGKILL when it has not ended within timeoutMs; its whole process group. A
    // SIGTERM during the start-up is answered once the start-up is done (the printer homed), which under the
    // sanitizers on a loaded machine takes as long as the tests wait for it (60 s), and the orderly end follows;
    // the wait ends as soon as the program does.
    void StopProgram(int timeoutMs = 90000);
    // The program, then Xvfb.
    void Stop();

  private:
    struct Run
    {
        int status = -1; // exit status; -1 when it did not end normally or did not run
        std::string output;
    };
    Run RunXdotool(const std::vector<std::string>& args);
    // xdotool's words that put the pointer at (x, y) of the window.
    std::vector<std::string> MoveTo(unsigned long window, int x, int y);
    // A session bus address that leads nowhere, for the programs of the toolkit the fixture starts.
    std::string NoBus() const;

    std::string m_folder;
    std::string m_display;
    std::string m_logPath;
    pid_t m_xvfb = -1;
    pid_t m_program = -1;
    std::optional<int> m_programStatus;
    // Where the fixture last put the pointer: window, x, y.
    std::optional<std::tuple<unsigned long, int, int>> m_pointer;
    // The fixture's own connection to the display, for its pictures; made at the first.
    xcb_connection_t* m_x = nullptr;
};

} // namespace xvfb_test
