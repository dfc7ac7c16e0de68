#include "platform/kernel/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/kernel/log.h"
#include "platform/kernel/testing/test_util.h"

namespace {

namespace fs = std::filesystem;
using kernel_test::ScratchDir;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool Write(const std::string& path, const std::string& text, std::optional<mode_t> mode = std::nullopt)
{
    return WriteFileAtomic(path, text.data(), text.size(), mode);
}

// Every entry of dir, sorted.
std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace

TEST(AtomicWrite, ModeOfTheNewFile)
{
    struct Case
    {
        const char* what;
        std::optional<mode_t> existing; // mode of a file already there
        std::optional<mode_t> asked;
        mode_t expected;
    };
    const Case cases[] = {
        {"new file, no mode asked", std::nullopt, std::nullopt, 0644},
        {"new file, private", std::nullopt, 0600, 0600},
        {"replaced file keeps its mode", 0640, std::nullopt, 0640},
        {"replaced file keeps no set-id bit", 04755, std::nullopt, 0755},
        {"asked mode wins over the old one", 0644, 0600, 0600},
    };
    const mode_t oldMask = ::umask(077); // the writer's modes do not depend on the umask
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir / "f.dat";
        if (c.existing) {
            WriteText(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), *c.existing), 0);
        }
        ASSERT_TRUE(Write(path, "new", c.asked)) << c.what;
        EXPECT_EQ(ReadText(path), "new") << c.what;
        EXPECT_EQ(ModeOf(path), c.expected) << c.what;
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"f.dat"}) << c.what;
    }
    ::umask(oldMask);
}

TEST(AtomicWrite, StreamedContentAppearsOnlyOnCommit)
{
    ScratchDir dir;
    const std::string path = dir / "big.prn";
    WriteText(path, "old");
    std::string expected;
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Open(path));
        // Pieces of every size around the writer's buffer: small ones gathered, large ones written through; the
        // content passes the lengths at which the disk is started on what came before (every 8 MiB).
        for (size_t n : {size_t{1}, size_t{100}, size_t{65535}, size_t{65536}, size_t{200000}, size_t{3},
                         size_t{9} << 20, size_t{70000}, size_t{8} << 20, size_t{5}}) {
            const std::string piece(n, static_cast<char>('a' + n % 26));
            ASSERT_TRUE(file.Write(piece.data(), piece.size()));
            expected += piece;
        }
        EXPECT_EQ(ReadText(path), "old");
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadText(path), expected);
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("abandoned", 9));
    } // destroyed without Commit
    EXPECT_EQ(ReadText(path), expected);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"big.prn"});
}

TEST(AtomicWrite, ZerosLeftUnwrittenReadBackAsZerosAndTheLengthHolds)
{
    ScratchDir dir;
    const std::string path = dir / "layer.bin";
    // Zeros between pieces, after a piece still in the writer's buffer, and at the very end (the length is set).
    const size_t kHole = 1 << 20;
    std::string expected;
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("head", 4));
        ASSERT_TRUE(file.WriteZeros(kHole));
        ASSERT_TRUE(file.Write("middle", 6));
        ASSERT_TRUE(file.WriteZeros(kHole));
        EXPECT_FALSE(fs::exists(path));
        ASSERT_TRUE(file.Commit());
    }
    expected = "head" + std::string(kHole, '\0') + "middle" + std::string(kHole, '\0');
    EXPECT_EQ(ReadText(path), expected);
    // Where the file system keeps holes, the zeros took no blocks (st_blocks counts 512-byte units).
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    if (uint64_t(st.st_blocks) * 512 >= expected.size())
        GTEST_SKIP() << "this file system stores the zeros: no holes to check";
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 2 * kHole);
}

TEST(AtomicWrite, FailuresLeaveTheTargetAndNoTemporary)
{
    ScratchDir dir;
    fs::create_directories(dir / "target_is_a_folder/inner");
    const struct
    {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing folder", dir / "no/such/folder/f.dat"},
        {"target is a non-empty folder", dir / "target_is_a_folder"},
        {"no file name", dir.Path() + "/"},
    };
    for (const auto& c : cases) {
        CLogCapture log;
        EXPECT_FALSE(Write(c.path, "data")) << c.what;
        EXPECT_FALSE(log.Lines().empty()) << c.what << ": the reason is logged";
    }
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"target_is_a_folder"});
    EXPECT_TRUE(fs::is_directory(dir / "target_is_a_folder/inner"));
}

TEST(AtomicWrite, TemporaryNamePattern)
{
    const struct
    {
        const char* name;
        bool matches;
    } cases[] = {
        {".f.dat.velkor-a1B2c3", true},  {".f.dat.velkor-a1B2c", false}, {".f.dat.velkor-a1B2c3d", false},
        {".f.dat.velkor-a1B2c.", false}, {"f.dat.velkor-a1B2c3", false}, {".g.dat.velkor-a1B2c3", false},
        {"f.dat.XXXXXX", false},         {"f.dat.tmp1234", false},       {".f.dat.velkor-../../", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAtomicFile::IsTempNameOf(c.name, "f.dat"), c.matches) << c.name;
}

// What the next write does with entries that look like its temporaries: only regular files of ours that no live
// writer holds are removed; links (and what they point to), folders and look-alikes stay.
TEST(AtomicWrite, NextWriteRemovesOnlyDeadTemporariesAndFollowsNoLink)
{
    ScratchDir dir;
    const std::string path = dir / "f.dat";
    const std::string victim = dir / "victim.txt";
    WriteText(victim, "precious");
    WriteText(dir / ".f.dat.velkor-dead01", "left by a killed writer");
    WriteText(dir / ".f.dat.velkor-toolong1", "not our pattern");
    WriteText(dir / ".g.dat.velkor-dead02", "another target's");
    fs::create_symlink(victim, dir / ".f.dat.velkor-link01");
    fs::create_symlink(victim, dir / ("f.dat.tmp" + std::to_string(::getpid())));
    fs::create_directories(dir / ".f.dat.velkor-fold01");

    CLogCapture log;
    CAtomicFile live; // a writer still at work on the same target (its Open already cleans up)
    ASSERT_TRUE(live.Open(path));
    ASSERT_TRUE(live.Write("first", 5));
    const std::string liveTemp = fs::path(live.TempPath()).filename().string();

    ASSERT_TRUE(Write(path, "second"));
    EXPECT_TRUE(log.Contains("file", ".f.dat.velkor-dead01"));

    std::vector<std::string> expected = {".f.dat.velkor-fold01",
                                         ".f.dat.velkor-link01",
                                         ".f.dat.velkor-toolong1",
                                         ".g.dat.velkor-dead02",
                                         "f.dat",
                                         "f.dat.tmp" + std::to_string(::getpid()),
                                         liveTemp,
                                         "victim.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dir.Path()), expected);
    EXPECT_EQ(ReadText(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / ".f.dat.velkor-link01"));

    // The live writer was not disturbed: its content wins when it commits last.
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(ReadText(path), "first");
}

TEST(AtomicWrite, WriterKilledMidWriteLeavesOnlyItsTemporaryWhichTheNextWriteRemoves)
{
    ScratchDir dir;
    const std::string path = dir / "job.prn";
    ASSERT_TRUE(Write(path, "old content"));

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        CAtomicFile file;
        if (!file.Open(path)) ::_exit(1);
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 256; ++i) {
            if (!file.Write(chunk.data(), chunk.size())) ::_exit(2);
            if (i == 0 && ::write(ready[1], "r", 1) != 1) ::_exit(3);
        }
        ::pause(); // a writer that never gets to commit: only the kill ends it
        ::_exit(4);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer did not start";
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::vector<std::string> after = Entries(dir.Path());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1], "job.prn");
    EXPECT_TRUE(CAtomicFile::IsTempNameOf(after[0], "job.prn")) << after[0];
    EXPECT_EQ(ReadText(path), "old content");

    ASSERT_TRUE(Write(path, "new content"));
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"job.prn"});
    EXPECT_EQ(ReadText(path), "new content");
}

TEST(ReadWholeFile, OnlyRegularFilesWithinTheLimitAreRead)
{
    ScratchDir dir;
    WriteText(dir / "six", "abcdef");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0); // nobody ever writes to it
    fs::create_symlink("/dev/zero", dir / "zero");        // endless: read it and the memory runs out
    fs::create_symlink("six", dir / "link");              // a link to a regular file is that file
    fs::create_directory(dir / "folder");
    struct Case
    {
        std::string name;
        size_t limit;
        ReadResult result;
    };
    const Case cases[] = {
        {"six", 6, ReadResult::Ok},
        {"link", 6, ReadResult::Ok},
        {"six", 5, ReadResult::TooLarge},
        {"missing", 6, ReadResult::Unreadable},
        {"pipe", 6, ReadResult::Unreadable},
        {"zero", size_t{1} << 40, ReadResult::Unreadable},
        {"folder", 6, ReadResult::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes{9};
        std::string text = "kept";
        EXPECT_EQ(ReadWholeFile(dir / c.name, c.limit, bytes), c.result);
        EXPECT_EQ(ReadWholeFile(dir / c.name, c.limit, text), c.result);
        // Opened for a part of it exactly when it is a regular file, whatever its size.
        std::FILE* part = OpenRegularFile(dir / c.name);
        EXPECT_EQ(part != nullptr, c.result != ReadResult::Unreadable);
        if (part) std::fclose(part);
        if (c.result == ReadResult::Ok) {
            EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
            EXPECT_EQ(text, "abcdef");
        } else {
            EXPECT_EQ(bytes, std::vector<uint8_t>{9}); // untouched on failure
            EXPECT_EQ(text, "kept");
        }
    }
}

TEST(ReadWholeFile, AMissingFileWarnsUnlessItMayBeAbsent)
{
    ScratchDir dir;
    std::string text;
    for (const MissingFile missing : {MissingFile::Warn, MissingFile::Quiet}) {
        CLogCapture log;
        SetLogThreshold(LogLevel::Debug);
        EXPECT_EQ(ReadWholeFile(dir / "none.ini", 100, text, missing), ReadResult::Unreadable);
        SetLogThreshold(LogLevel::Info);
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, missing == MissingFile::Warn ? LogLevel::Warning : LogLevel::Debug);
        EXPECT_NE(lines[0].message.find("none.ini"), std::string::npos);
    }
    // Anything else than a missing file is worth a warning either way.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    CLogCapture log;
    EXPECT_EQ(ReadWholeFile(dir / "pipe", 100, text, MissingFile::Quiet), ReadResult::Unreadable);
    EXPECT_TRUE(log.Contains("file", "not a regular file"));
}

// A settings file written at every start: made with its folder, left alone while it holds the text, written anew
// when the text changes.
TEST(AtomicWrite, TextIsWrittenOnlyWhenItChanges)
{
    ScratchDir dir;
    const std::string path = dir / "made/on/demand.txt";
    const auto inode = [&path] {
        struct stat st
        {
        };
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    bool written = false;
    ASSERT_TRUE(WriteTextIfChanged(path, "one\n", &written));
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadText(path), "one\n");
    const ino_t first = inode();
    ASSERT_TRUE(WriteTextIfChanged(path, "one\n", &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(inode(), first) << "left as it was";
    for (const char* text : {"two\n", "one\nand more\n", ""}) {
        ASSERT_TRUE(WriteTextIfChanged(path, text, &written)) << text;
        EXPECT_TRUE(written) << text;
        EXPECT_EQ(ReadText(path), text);
    }
}
