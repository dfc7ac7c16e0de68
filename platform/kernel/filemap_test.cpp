/*
 * Tests CFileMapping and SafeCopyFromMapping against a file filled with a known byte pattern.
 * Before each test the fixture writes kSize bytes into a fresh scratch folder and opens them, so
 * m_data always holds what the file should contain. The tests cover views at aligned and unaligned
 * offsets, refusal of views past the end, reads through the current view or a temporary mapping,
 * short reads after truncation, and a file that grows after Open.
 */
#include "platform/kernel/filemap.h"

#include "platform/kernel/testing/sanitizer.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "platform/kernel/testing/test_util.h"

namespace {

// Each byte depends on its position, and the i / 251 term shifts the sequence as i grows, so a
// copy taken from the wrong offset is unlikely to compare equal.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return v;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

class FileMappingTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_data = Pattern(kSize);
        m_path = m_dir / "print.bin";
        WriteFile(m_path, m_data);
        ASSERT_TRUE(m_map.Open(m_path));
    }
    // 5 * 65536 + 12345 = 340025 bytes, which is not a multiple of the view granularity, so the
    // last view is partial and reads near the end meet an unaligned end.
    static constexpr size_t kSize = 5 * kViewGranularity + 12345;
    kernel_test::ScratchDir m_dir;
    std::string m_path;
    std::vector<uint8_t> m_data;
    CFileMapping m_map;
};

} // namespace

TEST_F(FileMappingTest, ViewsAtAnyOffsetSeeTheFile)
{
    EXPECT_EQ(m_map.Size(), kSize);
    // Offsets on both sides of a view boundary and near the end. MapView rounds each one down,
    // e.g. 3 * 65536 + 77 = 196685 maps from 196608 and returns a pointer 77 bytes in; for kSize -
    // 10, len is clipped to 10.
    for (uint64_t offset : {uint64_t{0}, uint64_t{1}, kViewGranularity - 1, kViewGranularity, 3 * kViewGranularity + 77,
                            uint64_t{kSize} - 10}) {
        SCOPED_TRACE(offset);
        const size_t len = std::min<size_t>(1000, kSize - offset);
        const uint8_t* p = m_map.MapView(offset, len);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(0, memcmp(p, m_data.data() + offset, len));
    }
}

TEST_F(FileMappingTest, ViewsBeyondTheEndAreRefused)
{
    EXPECT_EQ(m_map.MapView(kSize, 1), nullptr);
    EXPECT_EQ(m_map.MapView(kSize + kViewGranularity, 10), nullptr);
    // 11 bytes from kSize - 10 ends one byte past the file, and the whole view is refused rather
    // than clipped.
    EXPECT_EQ(m_map.MapView(kSize - 10, 11), nullptr);             // one byte past the end
    const uint8_t* whole = m_map.MapView(kViewGranularity + 5, 0); // 0: to the end of the file
    ASSERT_NE(whole, nullptr);
    // The view starts at 65541 and runs to the end, so its last index is 340025 - 65541 - 1 =
    // 274483, which is the file's last byte.
    EXPECT_EQ(whole[kSize - kViewGranularity - 6], m_data[kSize - 1]);
}

TEST_F(FileMappingTest, ReadsThroughViewOrTemporaryMapping)
{
    std::vector<uint8_t> buf(70000);
    // No view: a temporary mapping.
    EXPECT_EQ(m_map.Read(100000, buf.data(), buf.size()), buf.size());
    EXPECT_EQ(0, memcmp(buf.data(), m_data.data() + 100000, buf.size()));
    // Inside the current view.
    ASSERT_NE(m_map.MapView(2 * kViewGranularity, 2 * kViewGranularity), nullptr);
    // The view covers [131072, 262144), so this range is copied from it without a temporary
    // mapping.
    EXPECT_EQ(m_map.Read(2 * kViewGranularity + 3, buf.data(), 1000), 1000u);
    EXPECT_EQ(0, memcmp(buf.data(), m_data.data() + 2 * kViewGranularity + 3, 1000));
    // Past the end: short, then nothing.
    EXPECT_EQ(m_map.Read(kSize - 100, buf.data(), 1000), 100u);
    EXPECT_EQ(0, memcmp(buf.data(), m_data.data() + kSize - 100, 100));
    EXPECT_EQ(m_map.Read(kSize, buf.data(), 1000), 0u);
    EXPECT_EQ(m_map.Read(kSize + 5 * kViewGranularity, buf.data(), 1000), 0u);
}

TEST_F(FileMappingTest, TruncatedWhileMappedGivesShortReadsNotSignals)
{
    // Skipped when kUnderThreadSanitizer is set, with the reason the sanitizer header gives.
    if (kUnderThreadSanitizer) GTEST_SKIP() << kSignalGuardSkipReason;
    const uint8_t* view = m_map.MapView(0, kSize);
    ASSERT_NE(view, nullptr);
    constexpr size_t kLeft = 10000;
    ASSERT_EQ(truncate(m_path.c_str(), kLeft), 0);

    std::vector<uint8_t> buf(kSize);
    // Read clips to CurrentSize, now 10000, so it never touches pages past the new end.
    EXPECT_EQ(m_map.Read(0, buf.data(), kSize), kLeft);
    EXPECT_EQ(0, memcmp(buf.data(), m_data.data(), kLeft));
    EXPECT_EQ(m_map.Read(3 * kViewGranularity, buf.data(), 100), 0u);
    EXPECT_EQ(m_map.CurrentSize(), kLeft);
    EXPECT_EQ(m_map.Size(), kSize);

    // The raw pages behind the view are gone: a guarded copy fails instead of raising SIGBUS.
    EXPECT_FALSE(SafeCopyFromMapping(buf.data(), view + 2 * kViewGranularity, 4096));
    // The copy runs page by page, so pages that still hold file data land in buf before the fault
    // ends it.
    EXPECT_FALSE(SafeCopyFromMapping(buf.data(), view, kSize));
    EXPECT_EQ(0, memcmp(buf.data(), m_data.data(), kLeft)); // what was there was copied
    EXPECT_TRUE(SafeCopyFromMapping(buf.data(), view, kLeft));
    // And again, to show the guard is set up anew each time.
    EXPECT_FALSE(SafeCopyFromMapping(buf.data(), view + 4 * kViewGranularity, 10));
}

TEST(FileMapping, OpenFailsForMissingFileOrFolder)
{
    kernel_test::ScratchDir dir;
    CFileMapping map;
    EXPECT_FALSE(map.Open(dir / "missing.bin"));
    EXPECT_FALSE(map.Open(dir.Path()));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Open uses O_NONBLOCK, so it returns at once, and fstat then refuses the FIFO as not a
    // regular file.
    EXPECT_FALSE(map.Open(dir / "fifo")); // refused, and without waiting for a writer
    EXPECT_FALSE(map.IsOpen());
    uint8_t b = 0;
    // After a failed Open the descriptor stays -1, so Read returns 0 and MapView returns null.
    EXPECT_EQ(map.Read(0, &b, 1), 0u);
    EXPECT_EQ(map.MapView(0, 1), nullptr);
}

TEST(FileMapping, EmptyFileReadsNothing)
{
    kernel_test::ScratchDir dir;
    WriteFile(dir / "empty.bin", {});
    CFileMapping map;
    ASSERT_TRUE(map.Open(dir / "empty.bin"));
    uint8_t b = 0;
    EXPECT_EQ(map.Read(0, &b, 1), 0u);
    // With a size of 0, offset 0 is not below the size, so length 0 is not widened and the view is
    // refused.
    EXPECT_EQ(map.MapView(0, 0), nullptr);
}

TEST(FileMapping, GrowingFileIsReadToItsCurrentEnd)
{
    kernel_test::ScratchDir dir;
    const auto data = Pattern(3000);
    WriteFile(dir / "grow.bin", std::vector<uint8_t>(data.begin(), data.begin() + 1000));
    CFileMapping map;
    ASSERT_TRUE(map.Open(dir / "grow.bin"));
    {
        std::ofstream out(dir / "grow.bin", std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(data.data()) + 1000, 2000);
    }
    std::vector<uint8_t> buf(3000);
    // Read checks the size with fstat rather than using Size(), which still reports 1000, so all
    // 3000 bytes are read.
    EXPECT_EQ(map.Read(0, buf.data(), buf.size()), 3000u);
    EXPECT_EQ(buf, data);
}
