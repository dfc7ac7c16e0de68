#pragma once
// A private session bus for a test: a bus daemon of its own on a socket in a scratch folder, made the session bus
// of the process (DBUS_SESSION_BUS_ADDRESS) while the object lives; the daemon is stopped at the end, and ends with
// the thread that made the object when the test dies first. Where the
// machine has no bus daemon, Available() is false and Reason() says why, for the test to skip.
#include "platform/bus/bus.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bus_test {

// The full path of a program found on PATH, or "".
inline std::string FindProgram(const std::string& name)
{
    const char* path = getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

class CPrivateBus
{
  public:
    // folder: a private scratch folder; the daemon's socket and configuration go there. serviceDir: a folder of
    // activatable services for the daemon, or "".
    explicit CPrivateBus(const std::string& folder, const std::string& serviceDir = "")
    {
        const std::string daemon = FindProgram("dbus-daemon");
        if (daemon.empty()) {
            m_reason = "dbus-daemon is not installed (package dbus)";
            return;
        }
        const std::string config = folder + "/bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:dir="
                              << folder << "</listen><auth>EXTERNAL</auth>"
                              << (serviceDir.empty() ? "" : "<servicedir>" + serviceDir + "</servicedir>")
                              << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // The daemon stays this process's child (no --fork) and is told to end with the thread that made it
        // (PR_SET_PDEATHSIG): a test that dies before its destructor runs, killed or stopped by a sanitizer, leaves
        // no daemon behind.
        const std::string configArg = "--config-file=" + config;
        const char* argv[] = {daemon.c_str(),      configArg.c_str(), "--nofork", "--nopidfile",
                              "--print-address=1", "--print-pid=1",   nullptr};
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            m_reason = "cannot start dbus-daemon (no pipe)";
            return;
        }
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
            (void)prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            if (dup2(pipeFds[1], 1) < 0) _exit(127);
            execv(argv[0], const_cast<char* const*>(argv));
            _exit(127);
        }
        close(pipeFds[1]);
        if (child < 0) {
            close(pipeFds[0]);
            m_reason = "cannot start dbus-daemon";
            return;
        }
        m_pid = child;
        FILE* out = fdopen(pipeFds[0], "r");
        std::string pidLine;
        char line[1024];
        if (out && fgets(line, sizeof line, out)) m_address = TrimLine(line);
        if (out && fgets(line, sizeof line, out)) pidLine = TrimLine(line);
        if (out)
            fclose(out);
        else
            close(pipeFds[0]);
        if (m_address.empty() || pidLine.empty()) {
            m_reason = "dbus-daemon did not start (" + daemon + " " + configArg + ")";
            Reap();
            return;
        }
        if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) m_oldAddress = old, m_hadAddress = true;
        setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    }
    ~CPrivateBus()
    {
        Reap();
        if (m_hadAddress)
            setenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress.c_str(), 1);
        else if (!m_address.empty())
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    CPrivateBus(const CPrivateBus&) = delete;
    CPrivateBus& operator=(const CPrivateBus&) = delete;

    bool Available() const { return !m_address.empty() && m_pid > 0; }
    const std::string& Reason() const { return m_reason; }
    const std::string& Address() const { return m_address; }

  private:
    // Ends the daemon and waits for it.
    void Reap()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        (void)waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    static std::string TrimLine(std::string s)
    {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }
    std::string m_reason;
    std::string m_address;
    std::string m_oldAddress;
    bool m_hadAddress = false;
    pid_t m_pid = 0;
};

// Runs a shell command in another process while this thread's loop serves the bus (a server on this thread
// answers the command); its exit status and standard output. pump: the loop to run, by default the bus room's.
struct CommandResult
{
    int status = -1;
    std::string out;
};
// Runs a shell command to its end on this thread; its exit status and its output (standard error included).
inline CommandResult RunCommand(const std::string& command)
{
    CommandResult r;
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (!f) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        r.out.append(buf, n);
    const int st = pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
inline CommandResult RunServing(const std::string& command,
                                const std::function<bool(const std::function<bool()>&, int)>& pump = vbus::RunBusLoop)
{
    auto job = std::async(std::launch::async, [command] { return RunCommand(command); });
    (void)pump([&] { return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
    return job.get();
}

} // namespace bus_test
