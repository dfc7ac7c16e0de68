#pragma once
// The main program started headless (the offscreen display) as ./run.sh starts it: on the simulated printer of a
// copy of the program folder the build writes, with the test's own profile, data and runtime folders, its output
// kept as program.log in the test's working folder. It stands on the real-window fixture without its display, which
// stops whatever it started when it goes, also when a test fails half-way.
#include "app/testing/simdata.h"
#include "common/job_records.h"
#include "platform/kernel/instance.h"
#include "platform/ui/testing/xvfb_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
        return true;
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

    // Has the stand-in RIP riphand hand file over on the program's bus and follow the job to its end, its output in
    // log. The program and the RIP meet in the handover and spool sections, whose names are the system's own and so
    // one pair for the user: the RIP runs while this user's turn at them is held, so that another test handing its
    // job over at the same time does not meet it there. False with why.
    static bool HandOver(const std::string& riphand, const std::string& file, const std::string& log, std::string& why)
    {
        const std::string turnPath = CInstanceLock::LockPath("velkor-road-sections");
        if (turnPath.empty()) {
            why = "no private folder for the sections' lock";
            return false;
        }
        const int turn = ::open(turnPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (turn < 0 || ::flock(turn, LOCK_EX) != 0) {
            if (turn >= 0) ::close(turn);
            why = "cannot hold " + turnPath;
            return false;
        }
        const int status = std::system((riphand + " --poll 20 " + file + " >" + log + " 2>&1").c_str());
        ::close(turn);
        if (status != 0) {
            std::ifstream in(log);
            why = "riphand: " + std::string(std::istreambuf_iterator<char>(in), {});
            return false;
        }
        return true;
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
