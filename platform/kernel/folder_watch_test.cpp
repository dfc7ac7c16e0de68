#include "platform/kernel/folder_watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/clock.h"
#include "testing/test_util.h"

namespace {

// A watch on a scratch folder, and the changes taken so far.
struct Watched
{
    kernel_test::ScratchDir dir;
    std::vector<FolderChange> seen;
    // The quiet time on the virtual clock of the test; only the test moves that clock.
    CFolderWatch watch{[] {}, 500};

    // Waits for the watch to tell of a change of name whose kind is kind, and takes everything waiting.
    bool Sees(const std::string& name, FolderChangeKind kind)
    {
        return kernel_test::SpinUntil(
            [&] {
                for (FolderChange& c : watch.Take())
                    seen.push_back(std::move(c));
                for (const FolderChange& c : seen)
                    if (c.name == name && c.kind == kind) return true;
                return false;
            },
            std::chrono::seconds(5));
    }
};

TEST(FolderWatch, AFileIsWrittenOnceClosedOrQuiet)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    Watched w;
    ASSERT_TRUE(w.watch.Add(w.dir.Path()));
    EXPECT_FALSE(w.watch.Add(w.dir.Path() + "/missing"));

    // Closed after writing: written.
    const std::string closed = w.dir.Path() + "/closed.prt";
    int fd = open(closed.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    ASSERT_EQ(close(fd), 0);
    ASSERT_TRUE(w.Sees("closed.prt", FolderChangeKind::Written));
    // Kept open while it grows (one write, so one event: the test alone moves the clock after it): growing, and
    // written once it has not grown for the quiet time on the kernel's clock.
    w.seen.clear();
    const std::string open_ = w.dir.Path() + "/open.prt";
    fd = open(open_.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(close(fd), 0);
    ASSERT_TRUE(w.Sees("open.prt", FolderChangeKind::Written));
    w.seen.clear();
    fd = open(open_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    ASSERT_TRUE(w.Sees("open.prt", FolderChangeKind::Growing));
    clock.Advance(499);
    usleep(150 * 1000); // three of the watch's looks, in real time: not quiet long enough yet
    EXPECT_TRUE(w.watch.Take().empty());
    clock.Advance(1);
    EXPECT_TRUE(w.Sees("open.prt", FolderChangeKind::Written));
    ASSERT_EQ(close(fd), 0);

    // Gone, and a folder made.
    ASSERT_EQ(unlink(open_.c_str()), 0);
    ASSERT_EQ(mkdir((w.dir.Path() + "/sub").c_str(), 0700), 0);
    EXPECT_TRUE(w.Sees("open.prt", FolderChangeKind::Gone));
    ASSERT_TRUE(w.Sees("sub", FolderChangeKind::Written));
    for (const FolderChange& c : w.seen)
        EXPECT_EQ(c.isFolder, c.name == "sub") << c.name;

    // Not followed any more: nothing waits.
    w.watch.Remove(w.dir.Path());
    (void)w.watch.Take();
    ASSERT_EQ(unlink(closed.c_str()), 0);
    usleep(100 * 1000);
    EXPECT_TRUE(w.watch.Take().empty());
}

} // namespace
