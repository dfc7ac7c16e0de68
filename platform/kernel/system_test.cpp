#include "platform/kernel/system.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/kernel/testing/test_util.h"

using kernel_test::EnvScope;

TEST(System, ProcessorCountAndMemory)
{
    EXPECT_GE(GetProcessorCount(), 1);
    const MemoryStatus m = GetMemoryStatus();
    EXPECT_GT(m.totalPhys, 0u);
    EXPECT_LE(m.availPhys, m.totalPhys);
    EXPECT_LE(m.memoryLoad, 100u);
}

TEST(System, ProgramFolderDefaultsToExecutableFolderAndIsOverridable)
{
    EnvScope noHome("VELKOR_HOME", nullptr);
    SetProgramFolder("");
    const std::string exeFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(GetProgramFolder(), exeFolder);
    {
        EnvScope home("VELKOR_HOME", "/opt/velkor-test/");
        EXPECT_EQ(GetProgramFolder(), "/opt/velkor-test");
        SetProgramFolder("/srv/other/");
        EXPECT_EQ(GetProgramFolder(), "/srv/other");
        SetProgramFolder("");
        EXPECT_EQ(GetProgramFolder(), "/opt/velkor-test");
    }
    EXPECT_EQ(GetProgramFolder(), exeFolder);
}

TEST(System, PrivateTempFolderIsMineAndClosed)
{
    const std::string dir = GetPrivateTempFolder();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(GetPrivateTempFolder(), dir);
    struct stat st
    {
    };
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST(System, ForkedChildExitingLeavesParentsTempFolder)
{
    const std::string dir = GetPrivateTempFolder();
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) std::exit(0); // runs the exit handlers inherited from the parent
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(System, TempFolderIsRemovedWithContentsAtExit)
{
    // A helper process makes its folder, fills it, prints its path and exits.
    const std::string helper =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/kernel_test_helper";
    FILE* p = popen((helper + " tempdir").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::array<char, 4096> buf{};
    const bool got = fgets(buf.data(), buf.size(), p) != nullptr;
    EXPECT_EQ(pclose(p), 0);
    ASSERT_TRUE(got);
    std::string dir = buf.data();
    while (!dir.empty() && dir.back() == '\n')
        dir.pop_back();
    ASSERT_FALSE(dir.empty());
    EXPECT_FALSE(std::filesystem::exists(dir)) << dir;
}

namespace {

// The kernel's helper process in mode "tempdir-hold" with TMPDIR set to base: it makes its private folder and
// lives until its standard input closes.
struct HeldTempFolder
{
    pid_t pid = -1;
    int input = -1;
    std::string folder;

    explicit HeldTempFolder(const std::string& base)
    {
        const std::string helper =
            std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/kernel_test_helper";
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            setenv("TMPDIR", base.c_str(), 1);
            execl(helper.c_str(), helper.c_str(), "tempdir-hold", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input = in[1];
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            folder += c;
        close(out[0]);
    }
    // Ends the helper: killed (no exit handler runs) or told to end.
    void End(bool kill)
    {
        if (pid <= 0) return;
        if (kill) ::kill(pid, SIGKILL);
        close(input);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~HeldTempFolder() { End(true); }
};

} // namespace

// Every killed run leaves its private folder (its exit handler never runs); the next start removes the folders of
// this user's earlier runs that no live run holds, and nothing else that looks like one.
TEST(System, AStartRemovesTheTempFoldersOfKilledRunsOnly)
{
    namespace fs = std::filesystem;
    kernel_test::ScratchDir scratch;
    const std::string base = scratch.Path();
    HeldTempFolder killed(base), live(base);
    ASSERT_FALSE(killed.folder.empty());
    ASSERT_FALSE(live.folder.empty());
    killed.End(true);
    ASSERT_TRUE(fs::is_directory(killed.folder)) << "a killed run leaves its folder";
    // Look-alikes: an older run's folder without a mark, a link to a stale folder, a file, a longer name, and a
    // folder of another user's run with its mark unlocked.
    const fs::path unmarked = fs::path(base) / "velkor-Old123", link = fs::path(base) / "velkor-Lnk123",
                   file = fs::path(base) / "velkor-Fil123", longer = fs::path(base) / "velkor-test-abc123",
                   stranger = fs::path(base) / "velkor-Usr123", target = fs::path(base) / "target";
    for (const fs::path& d : {unmarked, longer, stranger, target})
        fs::create_directories(d);
    for (const fs::path& d : {longer, stranger, target})
        std::ofstream(d / ".run") << "1\n";
    fs::create_directory_symlink(target, link);
    std::ofstream(file) << "a file";
    const bool strangerOwned = geteuid() == 0 && chown(stranger.c_str(), 65534, 65534) == 0 &&
                               chown((stranger / ".run").c_str(), 65534, 65534) == 0;

    // A start (a run that makes its own folder) sweeps.
    HeldTempFolder next(base);
    ASSERT_FALSE(next.folder.empty());
    EXPECT_FALSE(fs::exists(killed.folder)) << "the killed run's folder";
    EXPECT_TRUE(fs::is_directory(live.folder)) << "a live run's folder";
    EXPECT_TRUE(fs::is_directory(unmarked));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target / ".run"));
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(fs::is_directory(longer));
    if (strangerOwned) {
        EXPECT_TRUE(fs::is_directory(stranger)) << "another user's folder";
    }
    // A run that ends in order removes its own; one killed later is swept by the next start.
    next.End(false);
    EXPECT_FALSE(fs::exists(next.folder));
    live.End(true);
    EXPECT_EQ(RemoveStaleTempFolders(base), 1);
    EXPECT_FALSE(fs::exists(live.folder));
}

TEST(System, JoinPathTable)
{
    const std::array<std::array<const char*, 3>, 7> cases{{
        {"/opt/v", "Driver\\RIP\\x.rdv", "/opt/v/Driver/RIP/x.rdv"},
        {"/opt/v/", "a.ini", "/opt/v/a.ini"},
        {"/opt/v", "\\a.ini", "/opt/v/a.ini"},
        {"", "a\\b", "a/b"},
        {"/", "a", "/a"},
        {"rel", "a/b", "rel/a/b"},
        {"/opt/v", "", "/opt/v/"},
    }};
    for (const auto& c : cases)
        EXPECT_EQ(JoinPath(c[0], c[1]), c[2]) << c[0] << " + " << c[1];
}

TEST(System, UserFoldersFollowTheXdgVariablesElseTheHomeFolder)
{
    kernel_test::EnvScope home("HOME", "/home/someone/");
    const struct
    {
        UserFolder kind;
        const char* variable;
        const char* value; // null: unset
        const char* expected;
    } cases[] = {
        {UserFolder::Config, "XDG_CONFIG_HOME", "/cfg/", "/cfg"},
        {UserFolder::Config, "XDG_CONFIG_HOME", nullptr, "/home/someone/.config"},
        {UserFolder::State, "XDG_STATE_HOME", "/st", "/st"},
        {UserFolder::State, "XDG_STATE_HOME", nullptr, "/home/someone/.local/state"},
        {UserFolder::State, "XDG_STATE_HOME", "relative/state", "/home/someone/.local/state"},
        {UserFolder::Cache, "XDG_CACHE_HOME", "/c", "/c"},
        {UserFolder::Cache, "XDG_CACHE_HOME", "", "/home/someone/.cache"},
        {UserFolder::Data, "XDG_DATA_HOME", "/d/", "/d"},
        {UserFolder::Data, "XDG_DATA_HOME", nullptr, "/home/someone/.local/share"},
        {UserFolder::Data, "XDG_DATA_HOME", "share", "/home/someone/.local/share"},
    };
    for (const auto& c : cases) {
        kernel_test::EnvScope var(c.variable, c.value);
        EXPECT_EQ(GetUserFolder(c.kind), c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)");
    }
}
