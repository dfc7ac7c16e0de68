#include "platform/kernel/library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/kernel/log.h"
#include "platform/kernel/process.h"
#include "platform/kernel/system.h"
#include "platform/kernel/testing/test_util.h"

namespace {

std::string ExeFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

} // namespace

TEST(Library, PlatformFileNameTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Tessik.dll", "libTessik.so"}, {"template.DLL", "libtemplate.so"}, {"libfoo.so", "libfoo.so"},
        {"bar.so", "bar.so"},           {"libqux.dll", "libqux.so"},        {"plain", "libplain.so"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CLibrary::PlatformFileName(in), out) << in;
}

TEST(Library, BareFileNameTable)
{
    const std::pair<const char*, bool> cases[] = {
        {"Tessik.dll", true}, {"a.b.c.dll", true}, {"", false},          {".", false},
        {"..", false},        {"../x.dll", false}, {"sub/x.dll", false}, {"sub\\x.dll", false},
        {"/abs.dll", false},  {"x..dll", false},   {"C:\\x.dll", false},
    };
    for (const auto& [name, bare] : cases)
        EXPECT_EQ(CLibrary::IsBareFileName(name), bare) << name;
}

TEST(Library, LoadsByDllNameAndBindsFunctions)
{
    CLibrary lib;
    ASSERT_TRUE(lib.Load(ExeFolder(), "kernel_testmod.dll"));
    auto answer = lib.GetProcAs<int (*)()>("KernelTestAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.GetProc("NoSuchFunction"), nullptr);

    CLibrary moved(std::move(lib));
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_TRUE(moved.IsLoaded());
    moved.Unload();
    EXPECT_FALSE(moved.IsLoaded());
    EXPECT_EQ(moved.GetProc("KernelTestAnswer"), nullptr);
}

TEST(Library, FallsBackToPlainSoName)
{
    kernel_test::ScratchDir dir;
    std::filesystem::copy_file(ExeFolder() + "/libkernel_testmod.so", dir / "Other.so");
    CLibrary lib;
    ASSERT_TRUE(lib.Load(dir.Path(), "Other.dll"));
    EXPECT_NE(lib.GetProc("KernelTestAnswer"), nullptr);
}

TEST(Library, RefusesPathsAndMissingFiles)
{
    kernel_test::ScratchDir dir;
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::copy_file(ExeFolder() + "/libkernel_testmod.so", dir / "sub/libEvil.so");
    CLibrary lib;
    for (const char* name : {"sub/Evil.dll", "../sub/Evil.dll", "sub\\Evil.dll", "..", ""}) {
        CLogCapture log;
        EXPECT_FALSE(lib.Load(dir.Path(), name)) << name;
        EXPECT_TRUE(log.Contains("kernel", "not a bare file name")) << name;
    }
    // Only the given folder is searched: not the system's library path, not the current folder.
    EXPECT_FALSE(lib.Load(dir.Path(), "Evil.dll"));
    EXPECT_FALSE(lib.Load(dir.Path(), "c.dll")); // libc.so is on the system path, not here
    EXPECT_FALSE(lib.IsLoaded());
}

TEST(Library, DamagedLibraryFailsCleanly)
{
    kernel_test::ScratchDir dir;
    {
        std::ofstream out(dir / "libBroken.so");
        out << "not an ELF file";
    }
    ASSERT_EQ(::chmod((dir / "libBroken.so").c_str(), 0644), 0); // safe to load as far as its mode goes
    CLibrary lib;
    CLogCapture log;
    EXPECT_FALSE(lib.Load(dir.Path(), "Broken.dll"));
    EXPECT_TRUE(log.Contains("kernel", "cannot load " + (dir / "libBroken.so")));
}

// Whoever can change a module's file or folder could run code as us: such modules are refused.
TEST(Library, RefusesModulesOthersCouldChange)
{
    struct Case
    {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        bool viaLinkFromPrivateFolder; // the module is reached through a link in a private folder
        const char* logged;            // empty: loads
    };
    const Case cases[] = {
        {"private folder, 0755 file", 0700, 0755, false, ""},
        {"0755 folder, 0644 file", 0755, 0644, false, ""},
        {"world-writable file", 0700, 0666, false, "file is writable by others"},
        {"group-writable file", 0700, 0775, false, "file is writable by others"},
        {"world-writable folder", 0777, 0755, false, "folder is writable by others"},
        {"world-writable sticky folder", 01777, 0755, false, "folder is writable by others"},
        {"group-writable folder", 0775, 0755, false, "folder is writable by others"},
        {"link into a world-writable folder", 0777, 0755, true, "folder is writable by others"},
    };
    for (const Case& c : cases) {
        kernel_test::ScratchDir dir;
        const std::string modules = dir / "modules";
        std::filesystem::create_directories(modules);
        std::filesystem::copy_file(ExeFolder() + "/libkernel_testmod.so", modules + "/libPlug.so");
        ASSERT_EQ(::chmod((modules + "/libPlug.so").c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(modules.c_str(), c.folderMode), 0);
        std::string loadFrom = modules;
        if (c.viaLinkFromPrivateFolder) {
            loadFrom = dir / "private";
            std::filesystem::create_directories(loadFrom);
            ASSERT_EQ(::chmod(loadFrom.c_str(), 0700), 0);
            std::filesystem::create_symlink(modules + "/libPlug.so", loadFrom + "/libPlug.so");
        }
        CLogCapture log;
        CLibrary lib;
        const bool loaded = lib.Load(loadFrom, "Plug.dll");
        EXPECT_EQ(loaded, c.logged[0] == '\0') << c.what;
        if (c.logged[0] != '\0') {
            EXPECT_TRUE(log.Contains("kernel", c.logged)) << c.what;
        }
        ::chmod(modules.c_str(), 0700);
    }
}

TEST(Library, RefusesAModuleOwnedByAnotherUser)
{
    if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
    kernel_test::ScratchDir dir;
    std::filesystem::copy_file(ExeFolder() + "/libkernel_testmod.so", dir / "libTheirs.so");
    ASSERT_EQ(::chown((dir / "libTheirs.so").c_str(), 65534, 65534), 0);
    CLogCapture log;
    CLibrary lib;
    EXPECT_FALSE(lib.Load(dir.Path(), "Theirs.dll"));
    EXPECT_TRUE(log.Contains("kernel", "file belongs to another user"));

    // Root's own files (an installed program) are fine.
    ASSERT_EQ(::chown((dir / "libTheirs.so").c_str(), 0, 0), 0);
    EXPECT_TRUE(lib.Load(dir.Path(), "Theirs.dll"));
}

// A program of a folder is started without a shell with its arguments, only from that folder and only when nobody
// else can change it; a missing one is no error worth more than a note.
TEST(Library, StartsAProgramOfItsFolderOnly)
{
    kernel_test::ScratchDir dir;
    const std::string folder = dir / "bin";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    const std::string mark = dir / "started";
    // The program leaves its arguments behind, so the test sees that it ran and with what.
    std::ofstream(folder + "/Server") << "#!/bin/sh\necho \"$@\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n";
    ASSERT_EQ(::chmod((folder + "/Server").c_str(), 0755), 0);
    std::ofstream(folder + "/Plain") << "not a program\n";
    ASSERT_EQ(::chmod((folder + "/Plain").c_str(), 0644), 0);
    std::ofstream(folder + "/Open") << "#!/bin/sh\ntouch \"$1\"\n";
    ASSERT_EQ(::chmod((folder + "/Open").c_str(), 0777), 0);

    struct Case
    {
        const char* name;
        bool started;
    };
    for (const Case& c : {Case{"Missing", false}, Case{"Plain", false}, Case{"Open", false},
                          Case{"../bin/Server", false}, Case{"Server", true}}) {
        EXPECT_EQ(StartProgram(folder, c.name, {mark, "a b"}), c.started) << c.name;
    }
    // The started program runs on its own; its mark appears once it has.
    std::string said;
    for (int i = 0; i < 500 && said.empty(); ++i) {
        std::ifstream in(mark);
        std::getline(in, said);
        if (said.empty()) usleep(10000);
    }
    EXPECT_EQ(said, mark + " a b");

    // Run and waited for: its exit status once it has ended, under the same rules.
    std::ofstream(folder + "/Exits") << "#!/bin/sh\necho \"$2\" > \"$1\"\nexit 3\n";
    ASSERT_EQ(::chmod((folder + "/Exits").c_str(), 0755), 0);
    const std::string ran = dir / "ran";
    EXPECT_EQ(RunProgram(folder, "Exits", {ran, "done"}), 3);
    std::ifstream in(ran);
    std::getline(in, said);
    EXPECT_EQ(said, "done") << "ended before RunProgram returned";
    EXPECT_EQ(RunProgram(folder, "Open", {ran}), -1) << "a program others can change";
}
