#pragma once
// A private session bus for a test: a bus daemon of its own on a socket in a scratch folder, made the session bus
// of the process (DBUS_SESSION_BUS_ADDRESS) while the object lives; the daemon is stopped at the end. Where the
// machine has no bus daemon, Available() is false and Reason() says why, for the test to skip.
#include "platform/bus/bus.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <signal.h>
#include <string>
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
        const std::string command =
            daemon + " --config-file=" + config + " --fork --nopidfile --print-address=1 --print-pid=1";
        FILE* out = popen(command.c_str(), "r");
        if (!out) {
            m_reason = "cannot start dbus-daemon";
            return;
        }
        char line[1024];
        if (fgets(line, sizeof line, out)) m_address = TrimLine(line);
        if (fgets(line, sizeof line, out)) m_pid = atoi(line);
        pclose(out);
        if (m_address.empty() || m_pid <= 0) {
            m_reason = "dbus-daemon did not start (" + command + ")";
            return;
        }
        if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) m_oldAddress = old, m_hadAddress = true;
        setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    }
    ~CPrivateBus()
    {
        if (m_pid > 0) kill(m_pid, SIGTERM);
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
