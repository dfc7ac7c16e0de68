/*
 * Tests of CInstanceLock. They check where the lock file lives and under which name, and that its
 * folder is made 0700. They check that flock refuses a second holder in the same process and that
 * the kernel frees the lock of a killed child. They also cover the fallback to the user's cache
 * folder when XDG_RUNTIME_DIR is unset, and the refusal of a lock folder that is a symbolic link.
 */
#include "platform/kernel/instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/kernel/log.h"
#include "platform/kernel/testing/test_util.h"

using kernel_test::EnvScope;
using kernel_test::ScratchDir;

namespace {

class InstanceLockTest : public ::testing::Test
{
  protected:
    ScratchDir m_dir;
    // Member order matters: m_dir is built before m_runtime reads its path, so every test in the
    // fixture gets a fresh, empty runtime folder.
    EnvScope m_runtime{"XDG_RUNTIME_DIR", m_dir.Path().c_str()};
    std::string m_name = "#BRANNOCK.ORSINE#";
};

} // namespace

TEST_F(InstanceLockTest, LivesInRuntimeDirUnderSanitisedName)
{
    // '#' is outside [A-Za-z0-9_.-] and becomes '_', while '.' stays, so "#BRANNOCK.ORSINE#" gives
    // "_BRANNOCK.ORSINE_". This LockPath call is also what makes the velkor folder that the stat
    // below finds.
    EXPECT_EQ(CInstanceLock::LockPath(m_name), m_dir.Path() + "/velkor/_BRANNOCK.ORSINE_.lock");
    struct stat st
    {
    };
    ASSERT_EQ(stat((m_dir.Path() + "/velkor").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An empty name gives an empty path, the same result as having no private folder.
    EXPECT_EQ(CInstanceLock::LockPath(""), "");
}

TEST_F(InstanceLockTest, SecondHolderInSameProcessIsRefused)
{
    CInstanceLock first, second;
    ASSERT_TRUE(first.TryAcquire(m_name));
    EXPECT_TRUE(first.IsHeld());
    EXPECT_FALSE(second.TryAcquire(m_name)); // a separate open of the file: flock, not process-wide fcntl locks
    EXPECT_FALSE(second.IsHeld());
    CInstanceLock other;
    // Another name means another file, so locks of different names never block each other.
    EXPECT_TRUE(other.TryAcquire("#ANOTHER#"));
    first.Release();
    // Release closed first's descriptor, which dropped its flock, so the lock that was refused
    // before can now be had.
    EXPECT_TRUE(second.TryAcquire(m_name));
}

TEST_F(InstanceLockTest, LockOfKilledProcessIsFreeAgain)
{
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    // The output is flushed before fork so that text still buffered is not written a second time
    // by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CInstanceLock lock;
        const char ok = lock.TryAcquire(m_name) ? '1' : '0';
        // The parent's read below blocks until this byte arrives, so the parent tries the lock
        // only once the child holds it.
        [[maybe_unused]] ssize_t n = write(toParent[1], &ok, 1);
        char c;
        n = read(toChild[0], &c, 1); // hold the lock until killed
        // _exit keeps the child from running the test framework's exit handlers, which belong to
        // the parent.
        _exit(3);
    }
    char ok = 0;
    ASSERT_EQ(read(toParent[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    CInstanceLock mine;
    EXPECT_FALSE(mine.TryAcquire(m_name));
    // SIGKILL gives the child no chance to release anything: the lock comes free only because the
    // kernel closes a dead process's descriptors.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(mine.TryAcquire(m_name));
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
}

// Without a runtime folder the lock lives in the user's own cache folder, made private; nothing in /tmp.
TEST(InstanceLock, FallsBackToPrivateFolderInTheUsersCache)
{
    ScratchDir home;
    ScratchDir cache;
    EnvScope noRuntime("XDG_RUNTIME_DIR", nullptr);
    EnvScope homeVar("HOME", home.Path().c_str());
    const struct
    {
        const char* what;
        const char* cacheVar; // XDG_CACHE_HOME
        std::string folder;
    } cases[] = {
        {"cache folder named", cache.Path().c_str(), cache / "velkor"},
        {"home's .cache, made when missing", nullptr, home / ".cache/velkor"},
        {"a relative cache folder is ignored", "relative/cache", home / ".cache/velkor"},
    };
    // Each case's XDG_CACHE_HOME scope ends with its iteration, so cases do not see one another's
    // setting.
    for (const auto& c : cases) {
        EnvScope cacheVar("XDG_CACHE_HOME", c.cacheVar);
        EXPECT_EQ(CInstanceLock::LockPath("#X#"), c.folder + "/_X_.lock") << c.what;
        struct stat st
        {
        };
        // lstat rather than stat, so a folder reached through a link would fail the S_ISDIR check.
        ASSERT_EQ(lstat(c.folder.c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
        EXPECT_EQ(st.st_uid, geteuid()) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
        CInstanceLock lock;
        EXPECT_TRUE(lock.TryAcquire("#X#")) << c.what;
    }
}

TEST(InstanceLock, RefusesFolderThatIsALink)
{
    ScratchDir dir;
    ScratchDir elsewhere;
    ScratchDir cache;
    // The runtime folder and the cache folder both get a velkor entry that is a link to the same
    // folder elsewhere.
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), (dir.Path() + "/velkor").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), (cache.Path() + "/velkor").c_str()), 0);
    EnvScope runtime("XDG_RUNTIME_DIR", dir.Path().c_str());
    EnvScope cacheVar("XDG_CACHE_HOME", cache.Path().c_str());
    // Neither a runtime folder nor a cache folder that is a link serves; the lock cannot be had.
    EXPECT_EQ(CInstanceLock::LockPath("#X#"), "");
    CInstanceLock lock;
    CLogCapture log;
    EXPECT_FALSE(lock.TryAcquire("#X#"));
    EXPECT_TRUE(log.Contains("kernel", "no private folder"));

    // A link in the runtime folder alone: the cache folder serves.
    ScratchDir cleanCache;
    // The scope made later wins, so the cache variable now names a clean folder while the runtime
    // folder is still a link.
    EnvScope cleanVar("XDG_CACHE_HOME", cleanCache.Path().c_str());
    EXPECT_EQ(CInstanceLock::LockPath("#X#"), cleanCache / "velkor/_X_.lock");
}
