/*
 * Exercises CWispenDriver on files that the wispen_file helpers write into a folder owned by each
 * test. It checks that opening refuses bad start blocks, malformed headers, truncated files and
 * unusable prompt answers, and that every refused open closes its descriptor again. It compares
 * the reported image info byte for byte and checks GetLineData for plane selection, bounds and
 * short records. Each test calls Start, then GetImageInfo or GetLineData, then Close, and a second
 * Start is refused while a file is open. Leaked descriptors are found by counting the entries of
 * /proc/self/fd before and after a call.
 */
#include "imagesrc/wispen/internal/wispen_driver.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/wispen/testing/wispen_file.h"

namespace {

class WispenDriverTest : public ::testing::Test
{
  protected:
    std::string Write(const std::string& name, const WispenFileLayout& desc)
    {
        return WriteRaw(name, BuildWispenFile(desc));
    }
    // WriteRaw takes bytes that the layout cannot describe, such as a cut file. It uses
    // EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a value.
    std::string WriteRaw(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_folder.Path(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    // Zeroing first leaves every unused field zero. The strncpy copies at most the field size
    // minus one, so the last byte stays zero and the path is always terminated, which Start checks
    // with memchr.
    static tag_IGD_START_PARAM Block(const std::string& path)
    {
        tag_IGD_START_PARAM block;
        std::memset(&block, 0, sizeof block);
        block.nVersion = kIgdVersion;
        block.dwMode = 1;
        std::strncpy(block.szPath, path.c_str(), sizeof block.szPath - 1);
        return block;
    }

    CTestFolder m_folder;
    CWispenDriver m_driver;
};

// Open file descriptors of this process: a refused file must be closed again.
size_t OpenFiles()
{
    // The iterator's own descriptor to the directory is counted the same way on every call, so
    // only the difference between two counts means anything.
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST_F(WispenDriverTest, ReadsEachPlaneFromItsPlaceInTheRecord)
{
    // A width of 100 gives (100 + 7) / 8 = 13 bytes per plane line; the test uses 2 lines and 3
    // planes.
    const WispenFileLayout desc = WispenFile(100, 2, 3);
    const tag_IGD_START_PARAM block = Block(Write("a.wsp", desc));
    ASSERT_EQ(m_driver.Start(&block), 1);
    EXPECT_EQ(m_driver.RecordSize(), 65);

    // Plane 2 of line 1 starts at file offset 81 + 2 x 21 + 8 = 131.
    std::vector<uint8_t> dst(20, 0xEE);
    ASSERT_EQ(m_driver.GetLineData(dst.data(), 1, 2), 1);
    // The expected bytes are looked up by their absolute file offset, so the driver's offset
    // arithmetic is checked against the file and not against itself.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(dst[static_cast<size_t>(i)], WispenFileByte(131 + i)) << i;
    EXPECT_EQ(dst[13], 0xEE); // one plane line only

    // All planes: the three data parts one after the other, without the prefixes.
    std::vector<uint8_t> all(3 * 13 + 4, 0xEE);
    // Plane -1 asks for every plane. It must fill exactly 3 x 13 = 39 bytes, leaving byte 39 of
    // the 43-byte buffer at 0xEE.
    ASSERT_EQ(m_driver.GetLineData(all.data(), 0, -1), 1);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(0, std::memcmp(all.data() + p * 13, WispenPlaneBytes(desc, 0, p).data(), 13)) << p;
    EXPECT_EQ(all[39], 0xEE);
}

TEST_F(WispenDriverTest, ReportsTheImageAtTheAnsweredResolutions)
{
    const tag_IGD_START_PARAM block = Block(Write("a.wsp", WispenFile(100, 2, 3)));
    tag_PRT_IMAGE_INFO info;
    // The 0x5A fill shows that GetImageInfo writes every byte, padding included, which holds
    // because Start zeroes m_info before filling it.
    std::memset(&info, 0x5A, sizeof info);

    // Nobody asked: 720 dpi both ways.
    ASSERT_EQ(m_driver.Start(&block), 1);
    ASSERT_EQ(m_driver.GetImageInfo(&info), 1);
    tag_PRT_IMAGE_INFO expected;
    std::memset(&expected, 0, sizeof expected);
    expected.dwSignature = 6943;
    expected.nXDpi = 720;
    expected.nYDpi = 720;
    expected.nBytesPerLine = 13;
    expected.nHeight = 2;
    expected.nWidth = 100;
    expected.nPlanes = 3;
    // These two fields must match Start's fixed choice: dwExtra is 1 and nBitsPerPixel is 0.
    expected.dwExtra = 1;
    expected.nBitsPerPixel = 0;
    EXPECT_EQ(0, std::memcmp(&info, &expected, sizeof info));
    // Close is needed here because Start refuses any block while a file is open.
    m_driver.Close();

    // The prompt lambda captures nothing, so it records what it was asked through this static.
    static WispenImageProps asked;
    m_driver.SetResolutionPrompt([](WispenImageProps& props) {
        asked = props;
        props.xDpi = 360;
        props.yDpi = 180;
    });
    ASSERT_EQ(m_driver.Start(&block), 1);
    EXPECT_EQ(asked.width, 100);
    EXPECT_EQ(asked.height, 2);
    EXPECT_EQ(asked.planes, 3);
    // The prompt is offered 720 in both directions as its starting answer, and whatever it writes
    // back replaces that.
    EXPECT_EQ(asked.xDpi, 720);
    EXPECT_EQ(asked.yDpi, 720);
    ASSERT_EQ(m_driver.GetImageInfo(&info), 1);
    EXPECT_EQ(info.nXDpi, 360);
    EXPECT_EQ(info.nYDpi, 180);
}

TEST_F(WispenDriverTest, KeepsOneImageAtATime)
{
    const tag_IGD_START_PARAM a = Block(Write("a.wsp", WispenFile(16, 3, 1)));
    const tag_IGD_START_PARAM b = Block(Write("b.wsp", WispenFile(8, 1, 2)));
    ASSERT_EQ(m_driver.Start(&a), 1);
    // The second Start is refused while a.wsp is open, and it leaves the open image's state alone.
    EXPECT_EQ(m_driver.Start(&b), 0);
    tag_PRT_IMAGE_INFO info{};
    m_driver.GetImageInfo(&info);
    EXPECT_EQ(info.nWidth, 16); // the first image is untouched
    // The count is taken while the file is open, so Close must release exactly one descriptor.
    const size_t files = OpenFiles();
    m_driver.Close();
    EXPECT_EQ(OpenFiles(), files - 1);
    m_driver.Close(); // nothing open: nothing happens
    uint8_t dst[4] = {};
    // After Close, IsOpen is false, so GetLineData refuses before it reads anything.
    EXPECT_EQ(m_driver.GetLineData(dst, 0, 0), 0);
    ASSERT_EQ(m_driver.Start(&b), 1);
    EXPECT_EQ(m_driver.GetLineData(dst, 0, 1), 1);
}

TEST_F(WispenDriverTest, RefusesLinesAndPlanesOutsideTheImage)
{
    const WispenFileLayout desc = WispenFile(24, 4, 2);
    const tag_IGD_START_PARAM block = Block(Write("a.wsp", desc));
    ASSERT_EQ(m_driver.Start(&block), 1);
    struct Case
    {
        int line, plane;
    };
    // Each case is one step past a bound or far beyond it. The bounds are checked before any read,
    // so the buffer must keep its 0xEE bytes.
    for (const Case c : {Case{-1, 0}, Case{4, 0}, Case{INT_MAX, -1}, Case{INT_MIN, 0}, Case{0, 2}, Case{0, 99}}) {
        std::vector<uint8_t> dst(8, 0xEE);
        EXPECT_EQ(m_driver.GetLineData(dst.data(), c.line, c.plane), 0) << c.line << "/" << c.plane;
        EXPECT_EQ(dst, std::vector<uint8_t>(8, 0xEE)) << "nothing written";
    }
    std::vector<uint8_t> dst(3);
    ASSERT_EQ(m_driver.GetLineData(dst.data(), 3, 1), 1);
    EXPECT_EQ(dst, WispenPlaneBytes(desc, 3, 1));
}

TEST_F(WispenDriverTest, AShortRecordFailsInsteadOfRepeatingTheLastLine)
{
    // The file ends two bytes into line 2's record; lines 0 and 1 are whole.
    WispenFileLayout desc = WispenFile(24, 5, 2);
    // Writing 3 records gives the resize below a record to cut into. The header still claims 5
    // lines.
    desc.recordsWritten = 3;
    std::vector<uint8_t> bytes = BuildWispenFile(desc);
    // Each record is 2 x (3 + 8) + 2 = 24 bytes. The file is cut to 16 + 48 + 2 = 66 bytes, so
    // record 2 (offsets 64 to 87) yields only 2 bytes.
    bytes.resize(16 + 2 * 24 + 2); // records of 24 bytes: cut two bytes into record 2
    const tag_IGD_START_PARAM block = Block(WriteRaw("a.wsp", bytes));
    // Start accepts the file because it only requires the header plus one record, 16 + 24 = 40
    // bytes.
    ASSERT_EQ(m_driver.Start(&block), 1);
    std::vector<uint8_t> dst(6);
    ASSERT_EQ(m_driver.GetLineData(dst.data(), 1, -1), 1);
    std::vector<uint8_t> before = dst;
    EXPECT_EQ(m_driver.GetLineData(dst.data(), 2, -1), 0);
    EXPECT_EQ(m_driver.GetLineData(dst.data(), 4, 0), 0);
    EXPECT_EQ(dst, before);
    ASSERT_EQ(m_driver.GetLineData(dst.data(), 0, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 3), WispenPlaneBytes(desc, 0, 0));
}

TEST_F(WispenDriverTest, RefusesHostileHeadersAndFiles)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Widths above 4096 get only a header, so their refusal must come from the sizes and the file
    // length, not from a read.
    auto desc = [](int32_t w, int32_t h, uint8_t p) {
        WispenFileLayout s = WispenFile(w, h, p);
        if (w > 4096) s.recordsWritten = 0; // just the header: the sizes alone must be refused
        return BuildWispenFile(s);
    };
    WispenFileLayout swapped = WispenFile(8, 1, 1);
    swapped.magic0 = 0x1F;
    swapped.magic1 = 0x1B;
    std::vector<uint8_t> shortHeader = desc(8, 1, 1);
    shortHeader.resize(15);
    WispenFileLayout hugeHeight = WispenFile(8, INT32_MAX, 1);
    hugeHeight.recordsWritten = 1; // a plausible first record; the rest of the lines read short
    WispenFileLayout noRecord = WispenFile(64, 2, 3);
    noRecord.recordsWritten = 0;
    // For a width of INT32_MAX, a plane line is 268435456 bytes; (268435456 + 8) x 255 + 2 exceeds
    // INT32_MAX, so WispenRecordSize returns 0. For a width of 1 << 30, the record is 134217738
    // bytes, which fits in 32 bits but not in a 16-byte file, so Start refuses before allocating.
    const std::vector<Case> cases = {
        {"swapped magic", BuildWispenFile(swapped)},
        {"empty file", {}},
        {"15-byte header", shortHeader},
        {"zero width", desc(0, 2, 1)},
        {"negative width", desc(-8, 2, 1)},
        {"zero height", desc(8, 0, 1)},
        {"negative height", desc(8, -3, 1)},
        {"no planes", desc(8, 2, 0)},
        {"record beyond 32 bits", desc(INT32_MAX, 1, 255)},
        {"width far beyond the file", desc(1 << 30, 1, 1)},
        {"header without a whole record", BuildWispenFile(noRecord)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWispenDriver driver;
        bool asked = false;
        // The prompt lambda captures nothing, so it reaches this iteration's flag through a static
        // pointer that is reset on each pass.
        static bool* s_asked;
        s_asked = &asked;
        driver.SetResolutionPrompt([](WispenImageProps&) { *s_asked = true; });
        const tag_IGD_START_PARAM block = Block(WriteRaw("bad.wsp", c.bytes));
        const size_t files = OpenFiles();
        EXPECT_EQ(driver.Start(&block), 0);
        EXPECT_EQ(OpenFiles(), files) << "the file is closed again";
        EXPECT_FALSE(driver.IsOpen());
        // Start calls the prompt only after the header, size and allocation checks have passed,
        // and every case here fails one of those checks.
        EXPECT_FALSE(asked) << "the operator is not asked about a file that cannot open";
        uint8_t dst[8] = {};
        EXPECT_EQ(driver.GetLineData(dst, 0, -1), 0);
    }

    // A huge height is taken at its word: lines past the end of the file read short and fail.
    const tag_IGD_START_PARAM block = Block(Write("tall.wsp", hugeHeight));
    // Only the first record is checked against the file's length, so a height of INT32_MAX is
    // accepted.
    ASSERT_EQ(m_driver.Start(&block), 1);
    uint8_t dst[1];
    EXPECT_EQ(m_driver.GetLineData(dst, 0, 0), 1);
    EXPECT_EQ(m_driver.GetLineData(dst, 1, 0), 0);
    // The offset 16 + (INT32_MAX - 1) x 11 is computed in 64 bits and lies past the end of the
    // file, so the read returns nothing and the call fails.
    EXPECT_EQ(m_driver.GetLineData(dst, INT32_MAX - 1, 0), 0);
}

TEST_F(WispenDriverTest, RefusesBadBlocks)
{
    EXPECT_EQ(m_driver.Start(nullptr), 0);
    tag_IGD_START_PARAM block = Block(m_folder.Path("missing.wsp"));
    EXPECT_EQ(m_driver.Start(&block), 0);
    block = Block("");
    EXPECT_EQ(m_driver.Start(&block), 0);
    // Opening a directory read-only succeeds on Linux, but pread on it fails. ReadAt then returns
    // 0, and the header check refuses the open.
    block = Block(m_folder.Home()); // a folder
    EXPECT_EQ(m_driver.Start(&block), 0);
    // A path field without its terminator is never read past its end.
    block = Block(Write("a.wsp", WispenFile(8, 1, 1)));
    // With no zero byte anywhere in szPath, memchr finds no terminator, so Start refuses before it
    // calls open.
    std::memset(block.szPath, 'a', sizeof block.szPath);
    EXPECT_EQ(m_driver.Start(&block), 0);
    EXPECT_FALSE(m_driver.IsOpen());
}

TEST_F(WispenDriverTest, AnUnusableAnswerFailsTheOpen)
{
    const tag_IGD_START_PARAM block = Block(Write("a.wsp", WispenFile(8, 1, 1)));
    // The three prompts cover each way an answer fails: a thrown exception, which Start catches, a
    // zero x resolution, and a negative y resolution.
    const WispenResolutionPrompt prompts[] = {
        [](WispenImageProps&) { throw std::runtime_error("no display"); },
        [](WispenImageProps& p) { p.xDpi = 0; },
        [](WispenImageProps& p) { p.yDpi = -360; },
    };
    for (const WispenResolutionPrompt prompt : prompts) {
        m_driver.SetResolutionPrompt(prompt);
        EXPECT_EQ(m_driver.Start(&block), 0);
        EXPECT_FALSE(m_driver.IsOpen());
    }
    // With no prompt set, the default 720 dpi stands. A failed Start leaves nothing open, so this
    // Start on the same driver succeeds.
    m_driver.SetResolutionPrompt(nullptr);
    EXPECT_EQ(m_driver.Start(&block), 1);
}

} // namespace
