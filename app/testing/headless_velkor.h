#pragma once
// The main program started headless (the offscreen display) as ./run.sh starts it: on the simulated printer of a
// copy of the program folder the build writes, with the test's own profile, data and runtime folders, its output
// kept as program.log in the test's working folder. It stands on the real-window fixture without its display, which
// stops whatever it started when it goes, also when a test fails half-way.
#include "app/testing/simdata.h"
#include "common/job_records.h"
#include "platform/ui/testing/xvfb_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// What the tests of the program share: the longest wait for one of its steps, the speed of the simulated
// printer's clock (homing, the start-up's waits and a job take little time, so that they fit in CI) and the log line
// of a finished start-up.
constexpr int kProgramTimeoutMs = 60000;
constexpr const char* kProgramSpeed = "20";
constexpr const char* kProgramStarted = "the main window's start-up is done";

class CHeadlessVelkor
{
  public:
    // name: the test's working folder under the current folder (made afresh).
    explicit CHeadlessVelkor(const std::string& name) : fixture(name) {}

    // Copies the program folder and sets the environment: the simulated printer with its clock speed times as
    // fast, the offscreen display, no session bus (a test gives its own). False with why.
    bool Prepare(const std::string& speed, std::string& why)
    {
        const char* programFolder = std::getenv("VELKOR_HOME");
        if (!programFolder) {
            why = "VELKOR_HOME does not name the program folder";
            return false;
        }
        home = fixture.CopyProgramFolder(programFolder, why);
        if (home.empty()) return false;
        env = fixture.ProgramEnvironment(home);
        env["QT_QPA_PLATFORM"] = "offscreen";
        env["DISPLAY"] = "";
        env["VELKOR_BOARD"] = "sim";
        env["VELKOR_SIM_CONFIG"] = home + "/" + kSimPrinterScenarioName;
        env["VELKOR_SIM_SPEED"] = speed;
        // Handover and spool sections of this run's own: another run (another checkout's tests, a developer's
        // program) hands its jobs over through its own.
        env["VELKOR_SECTION_SUFFIX"] =
            "-" + fixture.Folder().substr(fixture.Folder().find_last_of('/') + 1) + "-" + std::to_string(getpid());
        return true;
    }
    // Starts a tool of the build (the stand-in RIP) in the program's environment (its folders, bus and sections),
    // its output into log; its pid, -1 when it could not be started.
    pid_t StartTool(const std::vector<std::string>& args, const std::string& log) const
    {
        return xvfb_test::CXvfbFixture::StartHelper(args, env, log);
    }
    // Waits for a tool started by StartTool to end; its exit status, -1 when it did not end normally.
    static int WaitTool(pid_t pid)
    {
        if (pid <= 0) return -1;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // StartTool and WaitTool: the tool run to its end.
    int RunTool(const std::vector<std::string>& args, const std::string& log) const
    {
        return WaitTool(StartTool(args, log));
    }
    // Starts the program with args. False with why.
    bool Start(const std::vector<std::string>& args, std::string& why)
    {
        return fixture.StartProgram(VELKOR_EXE, args, env, why);
    }
    // The folder the simulator writes the sheet to at exit (relative to the program's working folder).
    std::string SheetFolder() const { return fixture.Folder() + "/" + kSimPrinterSheetFolder; }
    // The profile file of the program's run.
    std::string ProfilePath() const { return env.at("XDG_CONFIG_HOME") + "/JQX/Velkor.ini"; }

    // Has the stand-in RIP riphand hand file over in the program's environment (its bus, folders and sections) and
    // follow the job to its end, its output in log. False with why.
    bool HandOver(const std::string& riphand, const std::string& file, const std::string& log, std::string& why) const
    {
        if (RunTool({riphand, "--poll", "20", file}, log) == 0) return true;
        std::ifstream in(log);
        why = "riphand: " + std::string(std::istreambuf_iterator<char>(in), {});
        return false;
    }
    // The usage record of a usage file as it is stored (zeros where the file is short).
    static tag_USAGE_BLOCK ReadUsage(const std::string& path)
    {
        tag_USAGE_BLOCK u{};
        std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(&u), sizeof u);
        return u;
    }

    xvfb_test::CXvfbFixture fixture;
    std::string home;
    xvfb_test::Environment env;
};
