/*
 * Runs a program on a private Xvfb display and drives it from outside, with every file of a run
 * kept under one folder. StartDisplay spawns Xvfb and reads its display number from a pipe.
 * StartProgram then starts the program in its own process group, with its output going to
 * program.log; ProgramEnvironment gives it a home, XDG folders and an unreachable session bus.
 * Input and window queries go through one xdotool run at a time, whose output passes through a
 * file, and Look reads the root window over a lazily opened XCB connection into a CScreenPicture.
 * CScreenPicture holds packed RGB pixels and reads and writes PNG. Stop, which the destructor also
 * calls, ends the program, then the connection, then Xvfb.
 */
#include "platform/ui/testing/xvfb_fixture.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

// The whole current environment, walked by MergedEnvironment.
extern char** environ;

namespace fs = std::filesystem;

namespace xvfb_test {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The fixture waits in real time: it watches other processes, whose time is their own.
void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Tries each folder of PATH in order, or /usr/bin:/bin when PATH is unset, and answers the first
// executable file found; an empty entry stands for the current folder. With PATH "/a::/b" it tries
// "/a/name", "./name" and "/b/name"; an empty string means none was found.
std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    const std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Using <= lets a trailing colon yield one last empty entry: for "/a:" the start reaches 3,
    // the size, so "." is tried after "/a".
    while (start <= p.size()) {
        const size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(full.c_str(), X_OK) == 0) return full;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// This process's environment with env laid over it.
std::vector<std::string> MergedEnvironment(const Environment& env)
{
    std::vector<std::string> text;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        // The key is the text before the first '='; an overlaid key drops this process's own entry
        // of that name, so each name appears once.
        if (!env.count(kv.substr(0, kv.find('=')))) text.push_back(kv);
    }
    for (const auto& [k, v] : env)
        text.push_back(k + "=" + v);
    return text;
}

// The descriptors and process group a spawned child gets. With ownGroup the child leads a new
// group whose id is its pid, so kill(-pid) reaches it and everything it starts.
struct SpawnFiles
{
    int stdinFd = -1; // -1: /dev/null
    int outFd = -1;   // stdout and stderr; -1: /dev/null
    int extraFd = -1; // a pipe's write end given to the child as extraAs
    int extraAs = -1;
    bool ownGroup = false;
};

// Starts args[0] (a path) with the environment given; the child's pid or -1.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& envText, const SpawnFiles& files,
            const std::string& folder = {})
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Standard input is always /dev/null here.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (files.outFd >= 0) {
        // One descriptor serves both stdout and stderr, so the two streams interleave in one log.
        // dup2 clears close-on-exec on the new descriptor, so a log opened with O_CLOEXEC still
        // reaches the child.
        posix_spawn_file_actions_adddup2(&fa, files.outFd, 1);
        posix_spawn_file_actions_adddup2(&fa, files.outFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    // StartDisplay passes the pipe's write end as descriptor 3, the one named by Xvfb's
    // -displayfd.
    if (files.extraFd >= 0) posix_spawn_file_actions_adddup2(&fa, files.extraFd, files.extraAs);
    // The working folder: through the shell-free way glibc offers.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (files.ownGroup) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's own pid the group id.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execve takes non-const strings; the copy gives writable ones that stay alive until
    // posix_spawn returns.
    std::vector<std::string> envCopy = envText;
    for (std::string& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must already be a path, as FindProgram gives.
    const int rc = posix_spawn(&pid, args[0].c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Whether pid has ended (reaped here); its exit status through status.
bool Ended(pid_t pid, int& status)
{
    // With WNOHANG, waitpid answers 0 while the child runs, so this is false then.
    int raw = 0;
    const pid_t r = ::waitpid(pid, &raw, WNOHANG);
    if (r != pid) return r < 0; // not our child any more: nothing to wait for
    // A child killed by a signal reports -1.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

// SIGKILL to what is left of a process group, and a wait (up to 5 s) until the system has taken all of it away:
// a killed process lingers until it is reaped.
void KillGroup(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(5000);
    // kill with signal 0 succeeds while any member of the group remains; the loop polls every 20
    // ms and gives up after 5 s.
    while (::kill(-pid, 0) == 0 && SteadyClock::now() < deadline)
        Pause(20);
}

// SIGTERM to the process (its group when it leads one), SIGKILL after timeoutMs; reaped. Its exit status.
int Terminate(pid_t pid, bool group, int timeoutMs)
{
    int status = -1;
    // A process that has already ended answers its status without being signalled.
    if (Ended(pid, status)) return status;
    ::kill(group ? -pid : pid, SIGTERM);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (SteadyClock::now() < deadline) {
        // The status of a clean exit within the time is kept even when the group's leftovers are
        // killed afterwards.
        if (Ended(pid, status)) {
            if (group) KillGroup(pid); // what the program started and left behind
            return status;
        }
        Pause(20);
    }
    ::kill(group ? -pid : pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // A process that had to be killed reports -1, whatever its own exit code would have been.
    return -1;
}

std::string ReadText(const std::string& path)
{
    // An unreadable or missing file gives empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An exact title as a pattern of xdotool's search (an extended regular expression).
std::string ExactPattern(const std::string& title)
{
    // Every regex metacharacter is escaped and the pattern is anchored at both ends: "a.b (1)"
    // becomes "^a\.b \(1\)$", so a longer title holding it does not match.
    std::string pattern = "^";
    for (const char c : title) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

// The colours of a picture seen in every 7th pixel of every 7th row, counted up to 65.
int SampledColours(const CScreenPicture& picture)
{
    // Grab only needs to know whether there are more than 16 colours, so the walk stops once 65
    // are seen. A 700x500 picture is sampled at 100 by 72 points.
    std::set<std::tuple<uint8_t, uint8_t, uint8_t>> seen;
    for (int y = 0; y < picture.Height(); y += 7)
        for (int x = 0; x < picture.Width(); x += 7) {
            const Rgb c = picture.At(x, y);
            seen.emplace(c.r, c.g, c.b);
            if (seen.size() > 64) return int(seen.size());
        }
    return int(seen.size());
}

} // namespace

bool CScreenPicture::Load(const std::string& path, std::string& why)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // On failure the picture keeps its earlier size and pixels.
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        why = path + ": " + image.message;
        return false;
    }
    // The format is set after the header is read, so libpng converts grey, palette or alpha
    // sources to three bytes a pixel, and PNG_IMAGE_SIZE below sizes the buffer for that.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means packed rows of width times 3 bytes, which the loop below relies on.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        why = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    m_width = int(image.width);
    m_height = int(image.height);
    m_pixels.resize(size_t(m_width) * size_t(m_height));
    for (size_t i = 0; i < m_pixels.size(); ++i)
        m_pixels[i] = Rgb{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return true;
}

Rgb CScreenPicture::At(int x, int y) const
{
    // A point outside the picture reads as a value-initialised Rgb rather than faulting.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {};
    return m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
}

uint32_t CScreenPicture::ColourRef(int x, int y) const
{
    // An empty picture answers 0; otherwise the point is clamped to the nearest edge pixel.
    if (m_width <= 0 || m_height <= 0) return 0;
    const Rgb c = At(std::clamp(x, 0, m_width - 1), std::clamp(y, 0, m_height - 1));
    // Packed as 0x00BBGGRR, the COLORREF layout: r 0x12, g 0x34, b 0x56 give 0x563412.
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}

int64_t CScreenPicture::PixelsNot(const Rect& region, Rgb colour) const
{
    int64_t count = 0;
    // The region is clipped to the picture, and parts outside it count nothing: x -5 and width 10
    // on any picture counts only columns 0 to 4.
    for (int y = std::max(region.y, 0); y < std::min(region.y + region.height, m_height); ++y)
        for (int x = std::max(region.x, 0); x < std::min(region.x + region.width, m_width); ++x)
            count += !(At(x, y) == colour);
    return count;
}

bool CScreenPicture::RegionEquals(const Rect& region, const std::vector<Rgb>& expected) const
{
    // Unlike PixelsNot, a region that is not wholly inside the picture, or an expected list that
    // is not width*height long and row by row, answers false.
    if (region.x < 0 || region.y < 0 || region.width <= 0 || region.height <= 0 || region.x + region.width > m_width ||
        region.y + region.height > m_height || expected.size() != size_t(region.width) * size_t(region.height))
        return false;
    for (int y = 0; y < region.height; ++y)
        for (int x = 0; x < region.width; ++x)
            if (!(At(region.x + x, region.y + y) == expected[size_t(y) * size_t(region.width) + size_t(x)]))
                return false;
    return true;
}

bool CScreenPicture::SameAs(const CScreenPicture& other) const
{
    // Exact equality of size and every pixel; Grab uses it to decide that the screen has stopped
    // changing.
    return m_width == other.m_width && m_height == other.m_height && m_pixels == other.m_pixels;
}

// The caller gives width*height pixels, row by row from the top.
void CScreenPicture::Assign(int width, int height, std::vector<Rgb> pixels)
{
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
}

bool CScreenPicture::Save(const std::string& path, std::string& why) const
{
    // m_pixels goes to libpng as the buffer itself, with stride 0 for packed rows, so Rgb must
    // have no padding.
    static_assert(sizeof(Rgb) == 3, "the pixels are written as they lie, three bytes each");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(m_width);
    image.height = png_uint_32(m_height);
    image.format = PNG_FORMAT_RGB;
    // The fast flag trades file size for writing speed.
    image.flags = PNG_IMAGE_FLAG_FAST;
    if (!png_image_write_to_file(&image, path.c_str(), 0, m_pixels.data(), 0, nullptr)) {
        why = path + ": " + image.message;
        return false;
    }
    return true;
}

CXvfbFixture::CXvfbFixture(const std::string& name)
{
    std::error_code ec;
    // The folder lies under the working folder and is emptied at each construction, so logs and
    // pictures of an earlier run never mix in. Errors are kept in ec and not reported; a folder
    // that could not be made shows up later as a failed open.
    m_folder = (fs::current_path(ec) / name).string();
    fs::remove_all(m_folder, ec);
    fs::create_directories(m_folder, ec);
    m_logPath = m_folder + "/program.log";
}

std::string CXvfbFixture::NoBus() const
{
    // A socket path in the fixture's folder where no bus listens.
    return "unix:path=" + m_folder + "/no-session-bus";
}

CXvfbFixture::~CXvfbFixture()
{
    Stop();
}

std::string CXvfbFixture::Missing()
{
    // Empty when both programs are found on PATH; otherwise the first one missing, with Xvfb
    // checked first.
    if (FindProgram("Xvfb").empty()) return "Xvfb is not installed (package xvfb): no X display to start a program on";
    if (FindProgram("xdotool").empty())
        return "xdotool is not installed (package xdotool): nothing to drive the program";
    return {};
}

bool CXvfbFixture::StartDisplay(std::string& why, int width, int height)
{
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
        why = Missing();
        return false;
    }
    int fds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of every child; Xvfb gets only the duplicate as
    // descriptor 3.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        why = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    // If the log cannot be opened, log is -1 and Xvfb's output goes to /dev/null.
    const int log = ::open((m_folder + "/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    SpawnFiles files;
    files.outFd = log;
    files.extraFd = fds[1];
    files.extraAs = 3;
    files.ownGroup = true;
    m_xvfb = Spawn({xvfb, "-displayfd", "3", "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                   MergedEnvironment({}), files);
    ::close(fds[1]);
    if (log >= 0) ::close(log);
    if (m_xvfb < 0) {
        ::close(fds[0]);
        why = "Xvfb did not start";
        return false;
    }
    // Xvfb writes its display number once it listens.
    std::string number;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
    // The number ends with a newline; each poll waits up to 200 ms, so a deadline can overrun by
    // that much.
    while (number.find('\n') == std::string::npos && SteadyClock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[64];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    ::close(fds[0]);
    // Trailing newline and spaces are trimmed: "99\n" gives the display ":99".
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        why = "Xvfb gave no display number within 20 s: " + ReadText(m_folder + "/xvfb.log");
        // Xvfb leads its own group, so the whole group is ended.
        Terminate(m_xvfb, true, 2000);
        m_xvfb = -1;
        return false;
    }
    m_display = ":" + number;
    return true;
}

// Builds the program's home under the fixture's folder from the folder from. Files with ".so"
// anywhere in their name (as in libx.so.1) or with the owner's execute bit become absolute
// symlinks to the originals; all others are copied, so the program may change them without
// touching from. The first error stops the walk, and an empty string is returned with why set.
std::string CXvfbFixture::CopyProgramFolder(const std::string& from, std::string& why)
{
    const fs::path home = fs::path(m_folder) / "home";
    std::error_code ec;
    fs::create_directories(home, ec);
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path target = home / fs::relative(it->path(), from);
        if (it->is_directory()) {
            fs::create_directories(target, ec);
            continue;
        }
        if (!it->is_regular_file()) continue;
        const std::string file = it->path().filename().string();
        const bool code = file.find(".so") != std::string::npos ||
                          (fs::status(it->path()).permissions() & fs::perms::owner_exec) != fs::perms::none;
        if (code)
            fs::create_symlink(fs::absolute(it->path()), target, ec);
        else
            fs::copy_file(it->path(), target, ec);
        if (ec) break;
    }
    if (ec) {
        why = "cannot copy the program folder " + from + ": " + ec.message();
        return {};
    }
    return home.string();
}

Environment CXvfbFixture::ProgramEnvironment(const std::string& home) const
{
    // No session bus: without an address the toolkit would launch a bus daemon of its own, which leaves its
    // process group and outlives the test. This address leads nowhere, so nothing is launched.
    Environment env{{"DISPLAY", m_display},
                    {"QT_QPA_PLATFORM", "xcb"},
                    {"VELKOR_HOME", home},
                    {"DBUS_SESSION_BUS_ADDRESS", NoBus()}};
    // Each XDG folder lies under the fixture's folder, so the program's settings, data and caches
    // stay with this run and do not leak into the user's own.
    for (const char* key :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        std::string folder = m_folder + "/xdg/" + key;
        std::error_code ec;
        fs::create_directories(folder, ec);
        fs::permissions(folder, fs::perms::owner_all, ec); // the runtime folder must be private
        env[key] = folder;
    }
    return env;
}

pid_t CXvfbFixture::StartHelper(const std::vector<std::string>& args, const Environment& env,
                                const std::string& logPath)
{
    // The helper gets no group of its own and its pid is not kept: Stop does not end it, so the
    // caller must.
    if (args.empty()) return -1;
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) return -1;
    SpawnFiles files;
    files.outFd = log;
    const pid_t pid = Spawn(args, MergedEnvironment(env), files);
    ::close(log);
    return pid;
}

bool CXvfbFixture::StartProgram(const std::string& exe, const std::vector<std::string>& args, const Environment& env,
                                std::string& why)
{
    const int log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        why = "cannot write " + m_logPath;
        return false;
    }
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    SpawnFiles files;
    files.outFd = log;
    files.ownGroup = true;
    // The program's working folder is the fixture's folder; it leads its own group so that Stop
    // and WaitForExit can end what it starts.
    m_program = Spawn(argv, MergedEnvironment(env), files, m_folder);
    ::close(log);
    // The old status is cleared before anything else, so WaitForExit never answers for an earlier
    // run.
    m_programStatus.reset();
    if (m_program < 0) {
        why = "cannot start " + exe;
        return false;
    }
    return true;
}

std::string CXvfbFixture::ProgramLog() const
{
    return ReadText(m_logPath);
}

bool CXvfbFixture::WaitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        // The predicate is tried once more at the deadline, so a condition met at the last moment
        // still counts; a timeout of 0 checks once.
        if (SteadyClock::now() >= deadline) return pred();
        Pause(20);
    }
    return true;
}

bool CXvfbFixture::WaitForLog(const std::string& text, int timeoutMs)
{
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Whether the program runs is read before the log, so text written just before it exited
        // is still found; once it has exited without the text, the wait ends early.
        const bool running = !WaitForExit(0).has_value();
        if (ProgramLog().find(text) != std::string::npos) return true;
        if (!running || SteadyClock::now() >= deadline) return false;
        Pause(50);
    }
}

unsigned long CXvfbFixture::WaitForWindow(const std::string& title, int timeoutMs)
{
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const bool running = !WaitForExit(0).has_value();
        const Run found = RunXdotool({"search", "--onlyvisible", "--name", ExactPattern(title)});
        if (found.status == 0) {
            // xdotool prints one id a line; strtoul takes the first. A parse of 0 counts as not
            // found and the search is tried again.
            const unsigned long id = std::strtoul(found.output.c_str(), nullptr, 10);
            if (id) return id;
        }
        if (!running || SteadyClock::now() >= deadline) return 0;
        Pause(100);
    }
}

std::optional<Rect> CXvfbFixture::WindowGeometry(unsigned long window)
{
    const Run run = RunXdotool({"getwindowgeometry", "--shell", std::to_string(window)});
    if (run.status != 0) return std::nullopt;
    Rect r;
    int found = 0;
    std::istringstream lines(run.output);
    std::string line;
    // The --shell output holds KEY=value lines; keys other than the four wanted, such as WINDOW
    // and SCREEN, are ignored, and a geometry missing any of the four counts as none.
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") r.x = value, ++found;
        if (key == "Y") r.y = value, ++found;
        if (key == "WIDTH") r.width = value, ++found;
        if (key == "HEIGHT") r.height = value, ++found;
    }
    if (found != 4) return std::nullopt;
    return r;
}

std::vector<std::string> CXvfbFixture::MoveTo(unsigned long window, int x, int y)
{
    // --sync waits until the pointer has moved; when it stands there already, xdotool waits its own time-out
    // (15 s) for a move that never comes. The fixture alone moves the pointer, so it knows when it is there.
    // Without --sync the move still comes before the click: the X server takes one client's requests in order.
    const std::tuple<unsigned long, int, int> to{window, x, y};
    std::vector<std::string> args{"mousemove"};
    // m_pointer holds the last target; a click at the same window and point as the last one omits
    // --sync. Click at (10, 10) followed by DoubleClick at (10, 10) syncs only the first move. It
    // is updated before the run, whether or not the run succeeds.
    if (m_pointer != to) args.push_back("--sync");
    m_pointer = to;
    args.insert(args.end(), {"--window", std::to_string(window), std::to_string(x), std::to_string(y)});
    return args;
}

bool CXvfbFixture::Click(unsigned long window, int x, int y)
{
    std::vector<std::string> args = MoveTo(window, x, y);
    args.insert(args.end(), {"click", "1"});
    return RunXdotool(args).status == 0;
}

bool CXvfbFixture::DoubleClick(unsigned long window, int x, int y)
{
    std::vector<std::string> args = MoveTo(window, x, y);
    // Two presses of button 1, 80 ms apart, sent in one run so they count as a double click.
    args.insert(args.end(), {"click", "--repeat", "2", "--delay", "80", "1"});
    return RunXdotool(args).status == 0;
}

unsigned long CXvfbFixture::FocusedWindow()
{
    const Run run = RunXdotool({"getwindowfocus"});
    return run.status == 0 ? std::strtoul(run.output.c_str(), nullptr, 10) : 0;
}

bool CXvfbFixture::Type(unsigned long window, const std::string& text)
{
    // --sync waits until the window has focus before typing; the 20 ms between keystrokes gives
    // the program time to take each one.
    return RunXdotool({"windowfocus", "--sync", std::to_string(window), "type", "--delay", "20", text}).status == 0;
}

bool CXvfbFixture::Key(unsigned long window, const std::string& keys)
{
    // keys uses xdotool's key names, such as "ctrl+s" or "Return".
    return RunXdotool({"windowfocus", "--sync", std::to_string(window), "key", keys}).status == 0;
}

bool CXvfbFixture::Look(CScreenPicture& picture, std::string& why)
{
    // The connection opens on the first look and is kept until Stop; a failed one is dropped so
    // the next Look tries again.
    if (!m_x && !m_display.empty()) {
        m_x = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(m_x)) {
            xcb_disconnect(m_x);
            m_x = nullptr;
        }
    }
    if (!m_x) {
        why = "no connection to the display " + m_display;
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(m_x);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    // The root window's visual gives where red, green and blue lie in a pixel.
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                visual = v.data;
                break;
            }
    int bitsPerPixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth) bitsPerPixel = f.data->bits_per_pixel;
    // Only screens of 32 bits a pixel are read; the depth-24 screen StartDisplay asks for is
    // stored that way, one pixel in four bytes.
    if (!visual || bitsPerPixel != 32) {
        why = "the screen of " + m_display + " is not one of 32-bit pixels";
        return false;
    }
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    // ~0u takes every plane. The reply is allocated by XCB and freed with free.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        m_x, xcb_get_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    const size_t rowBytes = size_t(width) * 4;
    // A short reply is refused before the loop reads width*height*4 bytes from it.
    if (!reply || size_t(xcb_get_image_data_length(reply)) < rowBytes * size_t(height)) {
        std::free(reply);
        why = "the screen of " + m_display + " could not be read";
        return false;
    }
    const uint8_t* data = xcb_get_image_data(reply);
    // The server's byte order decides how four bytes form one pixel value.
    const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Each channel is masked and shifted down by its mask's lowest set bit: with red mask
    // 0x00FF0000, green 0x0000FF00 and blue 0x000000FF, pixel 0x00123456 gives r 0x12, g 0x34, b
    // 0x56.
    const auto channel = [](uint32_t pixel, uint32_t mask) { return uint8_t((pixel & mask) >> __builtin_ctz(mask)); };
    std::vector<Rgb> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* b = data + 4 * i;
        const uint32_t pixel = lsbFirst
                                   ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24
                                   : uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
        pixels[i] = Rgb{channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
                        channel(pixel, visual->blue_mask)};
    }
    std::free(reply);
    picture.Assign(width, height, std::move(pixels));
    return true;
}

std::string CXvfbFixture::Grab(const std::string& name, std::string& why)
{
    const std::string path = m_folder + "/" + name;
    std::error_code ec;
    // The old file is removed first, so a failed grab never leaves an earlier picture under the
    // same name.
    fs::remove(path, ec);
    // Something is drawn once the screen shows more than a few colours (a window over the empty root), and it is
    // done once two looks 100 ms apart find the screen alike; up to 100 looks. The last look is kept either way.
    constexpr int kLooks = 100;
    CScreenPicture picture, before;
    bool drawn = false, settled = false;
    for (int look = 0; look < kLooks && !settled; ++look) {
        if (look > 0) Pause(100);
        // before takes the previous look, so SameAs compares two looks 100 ms apart; the whole
        // wait is up to about 10 s.
        before = std::move(picture);
        if (!Look(picture, why)) return {};
        drawn = SampledColours(picture) > 16;
        settled = drawn && picture.SameAs(before);
    }
    // The last look is saved even when nothing was drawn, so the path named in why can be
    // inspected.
    if (!picture.Save(path, why)) return {};
    if (!drawn) {
        why = "nothing drawn on " + m_display + " after " + std::to_string(kLooks) + " looks: " + path;
        return {};
    }
    return path;
}

std::optional<int> CXvfbFixture::WaitForExit(int timeoutMs)
{
    // Once the program has ended, its status is kept and answered on every later call; nullopt
    // means still running or never started.
    if (m_programStatus) return m_programStatus;
    if (m_program < 0) return std::nullopt;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = -1;
        if (Ended(m_program, status)) {
            // Whatever it started in its group goes with it.
            ::kill(-m_program, SIGKILL);
            m_programStatus = status;
            m_program = -1;
            return m_programStatus;
        }
        // A timeout of 0 checks once without pausing, as WaitForLog and WaitForWindow use it.
        if (SteadyClock::now() >= deadline) return std::nullopt;
        Pause(20);
    }
}

void CXvfbFixture::StopProgram(int timeoutMs)
{
    if (m_program < 0) return;
    // The status is -1 when the program had to be killed.
    m_programStatus = Terminate(m_program, true, timeoutMs);
    m_program = -1;
}

void CXvfbFixture::Stop()
{
    // The program is ended first, while its display still runs; each field is reset afterwards, so
    // a second Stop, such as the destructor's, does nothing.
    StopProgram();
    if (m_x) {
        xcb_disconnect(m_x);
        m_x = nullptr;
    }
    if (m_xvfb > 0) {
        Terminate(m_xvfb, true, 5000);
        m_xvfb = -1;
    }
}

CXvfbFixture::Run CXvfbFixture::RunXdotool(const std::vector<std::string>& args)
{
    Run run;
    const std::string xdotool = FindProgram("xdotool");
    if (xdotool.empty() || m_display.empty()) return run;
    // Every run writes to the same file and truncates it, so runs must not overlap; the output is
    // read back after the run ends.
    const std::string outPath = m_folder + "/xdotool.out";
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return run;
    std::vector<std::string> argv{xdotool};
    argv.insert(argv.end(), args.begin(), args.end());
    SpawnFiles files;
    files.outFd = out;
    // Only DISPLAY is laid over this process's environment.
    const pid_t pid = Spawn(argv, MergedEnvironment({{"DISPLAY", m_display}}), files);
    ::close(out);
    if (pid < 0) return run;
    // xdotool ends at once; one that hangs on a display gone wrong is stopped.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
    int status = -1;
    while (!Ended(pid, status)) {
        if (SteadyClock::now() >= deadline) {
            // xdotool does not lead a group of its own, so only the process itself is signalled,
            // with a kill after 1 s.
            status = Terminate(pid, false, 1000);
            break;
        }
        // Polling every 5 ms keeps the quick runs quick.
        Pause(5);
    }
    run.status = status;
    run.output = ReadText(outPath);
    return run;
}

} // namespace xvfb_test
