#include "platform/kernel/shmem.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

std::string UniqueName(const char* base)
{
    return std::string("#") + base + "_" + std::to_string(getpid()) + "#";
}

// Sets VELKOR_SECTION_SUFFIX (unset for null) for a test's duration.
class SuffixSetting
{
  public:
    explicit SuffixSetting(const char* value)
    {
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

TEST(SharedSection, PosixNameIsPerUserAndSanitised)
{
    const SuffixSetting none(nullptr);
    const std::string expect = "/velkor-" + std::to_string(geteuid()) + "-_TOLMAR_QUELT_SPOOL_";
    EXPECT_EQ(CSharedSection::PosixName("#TOLMAR_QUELT_SPOOL#"), expect);
    EXPECT_EQ(CSharedSection::PosixName("a/b c.d-e"), "/velkor-" + std::to_string(geteuid()) + "-a_b_c.d-e");
}

TEST(SharedSection, TheEnvironmentsSuffixSeparatesRuns)
{
    const SuffixSetting suffix("-run 7/a");
    const std::string uid = std::to_string(geteuid());
    EXPECT_EQ(CSharedSection::PosixName("#QUELT20090426#"), "/velkor-" + uid + "-_QUELT20090426_-run_7_a");
    // A section made under one suffix is not seen under another.
    const std::string name = UniqueName("KT_SUFFIX");
    CSharedSection made;
    ASSERT_TRUE(made.Create(name, 64));
    SuffixSetting::Set("-other");
    CSharedSection other;
    EXPECT_FALSE(other.Open(name, 64));
    // An empty suffix is none.
    SuffixSetting::Set("");
    EXPECT_EQ(CSharedSection::PosixName("#QUELT20090426#"), "/velkor-" + uid + "-_QUELT20090426_");
    SuffixSetting::Set("-run 7/a");
    CSharedSection::Remove(name);
}

TEST(SharedSection, SecondProcessSeesAndWritesTheSection)
{
    const std::string name = UniqueName("KT_SECTION");
    CSharedSection::Remove(name);
    CSharedSection owner;
    ASSERT_TRUE(owner.Create(name, 4096));
    EXPECT_EQ(owner.Size(), 4096u);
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
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
    EXPECT_TRUE(bigger.Create(name, 8));   // exists with enough
    CSharedSection::Remove(name);
    EXPECT_TRUE(s.IsOpen()); // the mapping outlives the name
    CSharedSection again;
    EXPECT_FALSE(again.Open(name, 1));
}
