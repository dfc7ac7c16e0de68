// The main program itself, headless on the simulated printer of a copy of the program folder the build writes: its
// start brings the printer up; one instance a user, the run flag over a killed run and an orderly one; the bus
// starting it for a caller.
#include "app/testing/headless_velkor.h"
#include "platform/bus/testing/private_bus.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing/test_util.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string ProfileValue(const CHeadlessVelkor& v, const char* section, const char* key)
{
    return CIniReader(v.ProfilePath()).GetString(section, key, "(absent)");
}

TEST(VelkorProgram, TheProgramFolderTheBuildWritesBringsThePrinterUp)
{
    CHeadlessVelkor v("velkor_program_start");
    std::string why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    // A temporary folder of the run's own: the start writes nothing there (the language pack is served from
    // memory).
    const std::string temp = v.fixture.Folder() + "/tmp";
    fs::create_directories(temp);
    v.env["TMPDIR"] = temp;
    ASSERT_TRUE(v.Start({}, why)) << why;
    ASSERT_TRUE(v.fixture.WaitForLog(kProgramStarted, kProgramTimeoutMs)) << v.fixture.ProgramLog();
    const std::string log = v.fixture.ProgramLog();
    EXPECT_NE(log.find("the board is connected, the printer initialised"), std::string::npos) << log;
    EXPECT_EQ(log.find("head waveform"), std::string::npos) << log;
    // Only the run's mark, which tells a later start that this run's folder belongs to a live run.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(temp))
        EXPECT_TRUE(e.is_directory() || e.path().filename() == ".run")
            << e.path() << " written to the temporary folder";
}

// A second start of the same user's program is refused with its status; after the first is killed the next start
// finds the run flag 1 and clears the browse folder; SIGTERM ends a run in order, with the run flag 0.
TEST(VelkorProgram, OneInstanceAUserAndTheRunFlagOverKilledAndOrderlyRuns)
{
    CHeadlessVelkor v("velkor_program_instance");
    std::string why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    ASSERT_TRUE(v.Start({}, why)) << why;
    ASSERT_TRUE(v.fixture.WaitForLog(kProgramStarted, kProgramTimeoutMs)) << v.fixture.ProgramLog();

    xvfb_test::CXvfbFixture second("velkor_program_second");
    ASSERT_TRUE(second.StartProgram(VELKOR_EXE, {}, v.env, why)) << why;
    EXPECT_EQ(second.WaitForExit(kProgramTimeoutMs), std::optional<int>(3)) << second.ProgramLog();
    EXPECT_NE(second.ProgramLog().find("another instance of the program runs"), std::string::npos)
        << second.ProgramLog();

    ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGKILL), 0);
    EXPECT_EQ(v.fixture.WaitForExit(kProgramTimeoutMs), std::optional<int>(-1));
    EXPECT_EQ(ProfileValue(v, "PRINTER", "RunFlag"), "1");
    {
        CProfile profile("Velkor", v.ProfilePath());
        ASSERT_TRUE(profile.WriteString("PRINTER", "BrowseDir", "/media"));
    }

    ASSERT_TRUE(v.Start({}, why)) << why;
    ASSERT_TRUE(v.fixture.WaitForLog(kProgramStarted, kProgramTimeoutMs)) << v.fixture.ProgramLog();
    EXPECT_EQ(ProfileValue(v, "PRINTER", "BrowseDir"), "");
    ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGTERM), 0);
    EXPECT_EQ(v.fixture.WaitForExit(kProgramTimeoutMs), std::optional<int>(0)) << v.fixture.ProgramLog();
    EXPECT_EQ(ProfileValue(v, "PRINTER", "RunFlag"), "0");
    EXPECT_NE(v.fixture.ProgramLog().find("the program has ended in order"), std::string::npos);
}

// The browsed folder holds side files others planted: a thumbnail's name that is a link to a file of the operator's,
// one that is a link to a file not there, one that is a pipe. The thumbnails are built as regular files in their
// place: the linked file is unchanged, the missing one is not made, the pipe blocks nothing, and SIGTERM ends the
// program at once.
TEST(VelkorProgram, ThumbnailsNeverFollowLinksNorWaitOnPipesInTheBrowsedFolder)
{
    CHeadlessVelkor v("velkor_program_previews");
    std::string why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    const std::string folder = v.fixture.Folder() + "/browsed";
    fs::create_directories(folder);
    for (const char* name : {"linked.prt", "dangling.prt", "piped.prt"})
        ASSERT_EQ(std::system((std::string(MKPRINT_EXE) + " --kind own --pattern bars --width 48 --height 96 " +
                               "--planes 4 --bits 2 --xdpi 720 --ydpi 720 " + folder + "/" + name + " >/dev/null")
                                  .c_str()),
                  0);
    const std::string victim = v.fixture.Folder() + "/operators-own.txt";
    const std::string victimText = "the operator's own file\n";
    std::ofstream(victim) << victimText;
    const std::string missing = v.fixture.Folder() + "/not-there";
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "/linked.prt.pvw2").c_str()), 0);
    ASSERT_EQ(::symlink(missing.c_str(), (folder + "/dangling.prt.pvw2").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "/piped.prt.pvw2").c_str(), 0644), 0);
    {
        fs::create_directories(fs::path(v.ProfilePath()).parent_path());
        CProfile profile("Velkor", v.ProfilePath());
        ASSERT_TRUE(profile.WriteInt("PRINTER", "RunFlag", 0));
        ASSERT_TRUE(profile.WriteString("PRINTER", "BrowseDir", folder));
    }
    ASSERT_TRUE(v.Start({}, why)) << why;
    ASSERT_TRUE(v.fixture.WaitForLog(kProgramStarted, kProgramTimeoutMs)) << v.fixture.ProgramLog();
    ASSERT_TRUE(v.fixture.WaitForLog("the preview list's thumbnails of 3 files are built", kProgramTimeoutMs))
        << v.fixture.ProgramLog();
    ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGTERM), 0);
    // Nothing waits: a worker blocked on the pipe would hold the orderly end for ever, so the harness's limit tells
    // a hang from an end (the end's speed is no concern of this test: a loaded machine under the sanitizers may
    // take seconds).
    EXPECT_EQ(v.fixture.WaitForExit(kProgramTimeoutMs), std::optional<int>(0)) << v.fixture.ProgramLog();

    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), victimText);
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
    for (const char* name : {"linked.prt.pvw2", "dangling.prt.pvw2", "piped.prt.pvw2"}) {
        const fs::file_status st = fs::symlink_status(folder + "/" + name);
        EXPECT_EQ(st.type(), fs::file_type::regular) << name;
        EXPECT_GT(fs::file_size(folder + "/" + name), 54u) << name << ": a thumbnail";
    }
}

// A normal start writes the bus's service file; on a bus whose service folder holds it, the first call to the
// automation object starts the program with --automation, which answers it.
TEST(VelkorProgram, TheBusStartsTheProgramForItsFirstCaller)
{
    CHeadlessVelkor v("velkor_program_activation");
    std::string why;
    ASSERT_TRUE(v.Prepare(kProgramSpeed, why)) << why;
    ASSERT_TRUE(v.Start({}, why)) << why;
    ASSERT_TRUE(v.fixture.WaitForLog(kProgramStarted, kProgramTimeoutMs)) << v.fixture.ProgramLog();
    ASSERT_EQ(::kill(v.fixture.ProgramPid(), SIGTERM), 0);
    ASSERT_EQ(v.fixture.WaitForExit(kProgramTimeoutMs), std::optional<int>(0)) << v.fixture.ProgramLog();
    const std::string services = v.env.at("XDG_DATA_HOME") + "/dbus-1/services";
    ASSERT_TRUE(fs::exists(services + "/Drovan.Application.service"));

    // The bus daemon hands its own environment on to what it starts: the program's.
    std::vector<std::unique_ptr<kernel_test::EnvScope>> scopes;
    for (const auto& [name, value] : v.env)
        if (name != "DBUS_SESSION_BUS_ADDRESS")
            scopes.push_back(std::make_unique<kernel_test::EnvScope>(name.c_str(), value.c_str()));
    kernel_test::ScratchDir busFolder;
    bus_test::CPrivateBus bus(busFolder.Path(), services);
    if (!bus.Available()) GTEST_SKIP() << bus.Reason();
    std::unique_ptr<vbus::CBusClient> client = vbus::CBusClient::Open(&why);
    ASSERT_TRUE(client) << why;
    vbus::BusValues results;
    const bool answered = client->Call("Drovan.Application", "/Drovan/Application", "Drovan.Application",
                                       "GetPrinterState", {}, kProgramTimeoutMs, &results, &why);
    // Whatever answered is stopped before anything is checked: its process, as the bus daemon knows it.
    pid_t started = -1;
    if (FILE* f = popen("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                        "org.freedesktop.DBus.GetConnectionUnixProcessID string:Drovan.Application 2>/dev/null",
                        "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (unsigned pid = 0; std::sscanf(line, " uint32 %u", &pid) == 1) started = pid_t(pid);
        pclose(f);
    }
    std::string command;
    if (started > 0) {
        std::ifstream in("/proc/" + std::to_string(started) + "/cmdline");
        std::getline(in, command, '\xff');
        ::kill(started, SIGTERM);
        ASSERT_TRUE(kernel_test::SpinUntil([&] { return ::kill(started, 0) != 0; }, std::chrono::seconds(60)));
    }
    ASSERT_TRUE(answered) << why;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<int32_t>(results[0]), 0) << "idle";
    EXPECT_NE(command.find(std::string("--automation")), std::string::npos) << command;
}

} // namespace
