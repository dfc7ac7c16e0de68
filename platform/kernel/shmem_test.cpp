/*
 * Checks CSharedSection against the real private runtime folder: file naming and sanitising, the
 * suffix that keeps runs apart, refusal of another user's file, sharing between a parent and a
 * forked child, and the size rules of Open and Create. UniqueName puts the process id into every
 * section name, so two test runs on one machine do not collide, and each test removes the names it
 * made. SuffixSetting restores the suffix variable's earlier value, or its absence, when it goes
 * out of scope.
 */
#include "platform/kernel/log.h"
#include "platform/kernel/shmem.h"
#include "platform/kernel/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The user "nobody".
constexpr uid_t kNobody = 65534;

std::string UniqueName(const char* base)
{
    // With pid 4321 and base KT_SIZE, this gives "#KT_SIZE_4321#", whose file is
    // "_KT_SIZE_4321_.section".
    return std::string("#") + base + "_" + std::to_string(getpid()) + "#";
}

// Sets VELKOR_SECTION_SUFFIX (unset for null) for a test's duration.
class SuffixSetting
{
  public:
    explicit SuffixSetting(const char* value)
    {
        // m_before stays empty when the variable was unset, so the destructor unsets it rather
        // than setting it to an empty string.
        if (const char* before = std::getenv(kName)) m_before = before;
        Set(value);
    }
    ~SuffixSetting() { Set(m_before ? m_before->c_str() : nullptr); }
    static void Set(const char* value)
    {
        if (value)
            setenv(kName, value, 1);
        else
            unsetenv(kName);
    }

  private:
    static constexpr const char* kName = "VELKOR_SECTION_SUFFIX";
    std::optional<std::string> m_before;
};

} // namespace

TEST(SharedSection, TheFileIsInTheUsersPrivateFolderAndSanitised)
{
    const SuffixSetting none(nullptr);
    const std::string folder = GetPrivateRuntimeFolder();
    ASSERT_FALSE(folder.empty()) << "no private folder";
    // Each '#' is outside the allowed characters and becomes '_'.
    EXPECT_EQ(CSharedSection::Path("#TOLMAR_QUELT_SPOOL#"), folder + "/_TOLMAR_QUELT_SPOOL_.section");
    // The '/' and the space become '_', while '.' and '-' are kept.
    EXPECT_EQ(CSharedSection::Path("a/b c.d-e"), folder + "/a_b_c.d-e.section");
    struct stat st
    {
    };
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    // Masking with 077 keeps only the group and other permission bits, which must all be clear.
    EXPECT_EQ(st.st_mode & 077, 0u) << "no other user may make a name in the folder";
}

TEST(SharedSection, TheEnvironmentsSuffixSeparatesRuns)
{
    const SuffixSetting suffix("-run 7/a");
    const std::string folder = GetPrivateRuntimeFolder();
    // "-run 7/a" is sanitised to "-run_7_a" and placed between the name and ".section".
    EXPECT_EQ(CSharedSection::Path("#QUELT20090426#"), folder + "/_QUELT20090426_-run_7_a.section");
    // A section made under one suffix is not seen under another.
    const std::string name = UniqueName("KT_SUFFIX");
    CSharedSection made;
    ASSERT_TRUE(made.Create(name, 64));
    // NameSuffix reads the environment on every call, so this Open looks for a different file and
    // finds none.
    SuffixSetting::Set("-other");
    CSharedSection other;
    EXPECT_FALSE(other.Open(name, 64));
    // An empty suffix is none.
    SuffixSetting::Set("");
    EXPECT_EQ(CSharedSection::Path("#QUELT20090426#"), folder + "/_QUELT20090426_.section");
    // The first suffix is restored so that Remove targets the file Create made.
    SuffixSetting::Set("-run 7/a");
    CSharedSection::Remove(name);
}

// Another user's file under a section's name (only root can make one here: the folder is the user's alone) is
// neither made into nor opened, and the reason names the owner. What another user makes in /dev/shm is no concern.
TEST(SharedSection, AnotherUsersSectionIsRefusedWithItsReason)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file that belongs to another user";
    const std::string name = UniqueName("KT_FOREIGN");
    const std::string path = CSharedSection::Path(name);
    ASSERT_FALSE(path.empty());
    {
        CSharedSection mine;
        ASSERT_TRUE(mine.Create(name, 64));
    }
    // After chown, Refusal's owner check fails for this file even though root made it.
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << std::strerror(errno);
    CLogCapture log;
    const std::string reason = "shared section " + path + " refused: it belongs to another user (uid 65534)";
    CSharedSection s;
    EXPECT_FALSE(s.Create(name, 64));
    EXPECT_EQ(s.Error(), reason);
    EXPECT_FALSE(s.Open(name, 64));
    EXPECT_EQ(s.Error(), reason);
    EXPECT_FALSE(s.Open(name, 64, false));
    EXPECT_TRUE(log.Contains("kernel", reason));
    CSharedSection::Remove(name);
    EXPECT_FALSE(s.Open(name, 64));
    // After Remove, Open gets ENOENT, which leaves the error empty.
    EXPECT_EQ(s.Error(), "") << "nothing there is no refusal";
    // Create then makes a fresh file owned by the current user, so it succeeds.
    EXPECT_TRUE(s.Create(name, 64)) << s.Error();
    EXPECT_EQ(s.Error(), "");
    CSharedSection::Remove(name);
}

TEST(SharedSection, SecondProcessSeesAndWritesTheSection)
{
    const std::string name = UniqueName("KT_SECTION");
    CSharedSection::Remove(name);
    CSharedSection owner;
    ASSERT_TRUE(owner.Create(name, 4096));
    EXPECT_EQ(owner.Size(), 4096u);
    // The 12 bytes include the terminating NUL, so the child compares the whole string.
    std::memcpy(owner.Data(), "from parent", 12);

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CSharedSection s;
        int rc = 0;
        if (!s.Open(name, 4096) || std::memcmp(s.Data(), "from parent", 12) != 0)
            rc = 1;
        else
            std::memcpy(s.Data() + 100, "from child", 11);
        CSharedSection tooBig;
        if (tooBig.Open(name, 8192)) rc = 2;
        // _exit ends the forked copy without running the test framework's exit handlers again; rc
        // 1 or 2 tells which check failed.
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child's write is visible here because both mappings are MAP_SHARED on the same file.
    EXPECT_STREQ(reinterpret_cast<const char*>(owner.Data() + 100), "from child");
    CSharedSection::Remove(name);
}

TEST(SharedSection, OpenChecksExistenceAndSize)
{
    const std::string name = UniqueName("KT_SIZE");
    CSharedSection::Remove(name);
    CSharedSection s;
    EXPECT_FALSE(s.Open(name, 48));
    EXPECT_FALSE(s.IsOpen());
    {
        CSharedSection small;
        ASSERT_TRUE(small.Create(name, 10));
    }
    EXPECT_FALSE(s.Open(name, 48)); // smaller than asked: refused before mapping
    ASSERT_TRUE(s.Open(name, 10, false));
    EXPECT_EQ(s.Size(), 10u);
    s.Close();
    ASSERT_TRUE(s.Open(name, 0)); // 0: the whole section
    EXPECT_EQ(s.Size(), 10u);
    CSharedSection bigger;
    EXPECT_FALSE(bigger.Create(name, 48)); // exists with fewer bytes
    // Eight bytes fit in the existing 10, so the existing section is opened and only 8 bytes are
    // mapped.
    EXPECT_TRUE(bigger.Create(name, 8));   // exists with enough
    CSharedSection::Remove(name);
    EXPECT_TRUE(s.IsOpen()); // the mapping outlives the name
    CSharedSection again;
    // Once the name is removed, a new Open finds nothing, even though the old mappings remain.
    EXPECT_FALSE(again.Open(name, 1));
}
