#include "platform/kernel/system.h"

#include <gtest/gtest.h>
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
