// The program refusing what it cannot open, with nobody to answer its message box: the log and the exit status say
// it.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A child process with its own environment; the pipe (when asked) reads its stderr or a given descriptor.
struct Child
{
    pid_t pid = -1;
    int readFd = -1;
    ~Child() { Stop(); }
    bool Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int pipeTo)
    {
        int fds[2] = {-1, -1};
        if (pipeTo >= 0 && ::pipe(fds) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (pipeTo >= 0) {
            // The read end may hold the very number the child's write end gets: closed first, then replaced.
            if (fds[0] != pipeTo) posix_spawn_file_actions_addclose(&fa, fds[0]);
            posix_spawn_file_actions_adddup2(&fa, fds[1], pipeTo);
            if (fds[1] != pipeTo) posix_spawn_file_actions_addclose(&fa, fds[1]);
        }
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            if (!env.count(kv.substr(0, kv.find('=')))) envText.push_back(kv);
        }
        for (const auto& [k, v] : env)
            envText.push_back(k + "=" + v);
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (pipeTo >= 0) {
            ::close(fds[1]);
            readFd = fds[0];
        }
        return rc == 0;
    }
    // Reads until text appears in the output, the child closes it, or timeoutMs passes; returns what was read.
    std::string ReadUntil(const std::string& text, int timeoutMs)
    {
        std::string got;
        char buf[512];
        int left = timeoutMs;
        while (left > 0 && got.find(text) == std::string::npos) {
            pollfd p{readFd, POLLIN, 0};
            int step = std::min(left, 500);
            int n = ::poll(&p, 1, step);
            left -= step;
            if (n <= 0) continue;
            ssize_t r = ::read(readFd, buf, sizeof buf);
            if (r <= 0) break;
            got.append(buf, size_t(r));
        }
        return got;
    }
    int Wait()
    {
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }
    void Stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (readFd >= 0) ::close(readFd);
        readFd = -1;
    }
};

TEST(HollinRefusal, AFileItCannotOpenIsSaidAndTheProgramEndsAsAFailure)
{
    // On the offscreen display nobody answers the message box: the log on stderr and the exit status must say it.
    fs::path dir = fs::temp_directory_path() / ("hollin_refusal_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all); // the runtime folder must be private
    {
        std::FILE* f = std::fopen((dir / "damaged.pcm").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a set file at all", f);
        std::fclose(f);
    }
    ASSERT_EQ(::mkfifo((dir / "pipe.pcm").c_str(), 0600), 0); // nobody ever writes to it
    fs::create_symlink("/dev/zero", dir / "zero.cfg");
    fs::create_directory(dir / "folder.pcm");
    const std::pair<const char*, const char*> cases[] = {{"damaged.pcm", "unknown file format"},
                                                         {"pipe.pcm", "not a regular file"},
                                                         {"zero.cfg", "not a regular file"},
                                                         {"folder.pcm", "a folder"},
                                                         {"missing.pcm", "No such file"}};
    const std::map<std::string, std::string> env = {{"QT_QPA_PLATFORM", "offscreen"},
                                                    {"XDG_CONFIG_HOME", (dir / "config").string()},
                                                    {"XDG_RUNTIME_DIR", dir.string()}};
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        const std::string file = (dir / name).string();
        Child app;
        ASSERT_TRUE(app.Start({HOLLIN_EXE, file}, env, 2));
        const std::string out = app.ReadUntil("\x01 (until the program closes its stderr)", 60000);
        // Its stderr closes as it ends; a program still running 60 s on (waiting on the pipe) is stopped and fails.
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 600 && ended == 0; ++i)
            if ((ended = ::waitpid(app.pid, &status, WNOHANG)) == 0) ::usleep(100000);
        ASSERT_EQ(ended, app.pid) << "still running: " << out;
        app.pid = -1;
        ASSERT_TRUE(WIFEXITED(status)) << out;
        EXPECT_EQ(WEXITSTATUS(status), 1) << out;
        EXPECT_NE(out.find("cannot open " + file + ": "), std::string::npos) << out;
        EXPECT_NE(out.find(reason), std::string::npos) << out;
        EXPECT_EQ(out.find("ready:"), std::string::npos) << out;
    }
    fs::remove_all(dir);
}

// --help is answered on standard output before any window is made: with no display at all the program prints its
// command line and ends in order instead of running invisibly.
TEST(HollinRefusal, HelpIsPrintedWithoutADisplay)
{
    const std::map<std::string, std::string> env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        Child app;
        ASSERT_TRUE(app.Start({HOLLIN_EXE, option}, env, 1));
        const std::string out = app.ReadUntil("\x01 (until the program closes its stdout)", 20000);
        EXPECT_EQ(app.Wait(), 0) << out;
        EXPECT_EQ(out.rfind("usage: Hollin [FILE]\n", 0), 0u) << out;
        EXPECT_NE(out.find("--help"), std::string::npos) << out;
    }
}

} // namespace
