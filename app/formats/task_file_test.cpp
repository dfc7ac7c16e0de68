// The task record's file forms: the side file beside a print file, and the quantities derived from a task.
#include "app/formats/task_file.h"

#include "app/formats/testing/folder_fixture.h"
#include "common/checksum.h"
#include "common/record_flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// Each test gets its own program folder from the fixture, so side files written beside printFile
// never meet another test's.
class TaskFileTest : public ::testing::Test, public ProgramFolderFixture
{
  protected:
    // The print file itself is never created; only its side file beside it is written and read.
    std::string printFile = BinPath("job.prt");

    // A task whose every byte says where it sits, so that a moved or lost byte shows.
    tag_PRINT_TASKITEM PatternedTask(tag_PRTMODE_PARAM* mode)
    {
        tag_PRINT_TASKITEM task;
        auto* bytes = reinterpret_cast<uint8_t*>(&task);
        for (size_t i = 0; i < sizeof task; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        // The path field is zeroed and then set, so WriteTaskSideFile finds a terminated print
        // file path.
        std::memset(task.Images[0].szPath, 0, sizeof task.Images[0].szPath);
        std::strcpy(task.Images[0].szPath, printFile.c_str());
        // A real address here lets the test check that none of it reaches the file.
        task.pPrtMode = mode;
        return task;
    }
};

TEST_F(TaskFileTest, SideFileRoundTripRenewsOnlyTheLoaderFields)
{
    tag_PRTMODE_PARAM oldMode{}, newMode{};
    const tag_PRINT_TASKITEM task = PatternedTask(&oldMode);
    ASSERT_TRUE(WriteTaskSideFile(task));

    // The file: the stored copy (no address) and its sum.
    const std::vector<uint8_t> file = ReadBytes(printFile + "rec");
    // 2316 is the 2,312-byte record plus the 4-byte sum.
    ASSERT_EQ(file.size(), 2316u);
    // The patterned values would show in these eight bytes; the file must hold zeros there
    // instead.
    for (size_t i = 2184; i < 2192; ++i)
        EXPECT_EQ(file[i], 0) << "byte " << i;
    uint32_t sum;
    std::memcpy(&sum, file.data() + 2312, 4);
    EXPECT_EQ(sum, CalcByteSum(file.data(), 2312));

    tag_PRINT_TASKITEM back;
    ASSERT_TRUE(ReadTaskSideFile(printFile, back));
    // The test requires the print-mode pointer to come back null from a read.
    EXPECT_EQ(back.pPrtMode, nullptr);
    const std::string moved = BinPath("moved.prt");
    RenewStoredTask(back, moved, 4711, &newMode);

    EXPECT_EQ(back.nTaskID, 4711u);
    EXPECT_EQ(back.nState, 0u);
    EXPECT_EQ(back.bFollowRun, 0u);
    EXPECT_EQ(back.pPrtMode, &newMode);
    EXPECT_STREQ(back.Images[0].szPath, moved.c_str());
    // Every other byte as it was written.
    tag_PRINT_TASKITEM expect = task;
    expect.nTaskID = back.nTaskID;
    expect.nState = back.nState;
    expect.bFollowRun = back.bFollowRun;
    expect.pPrtMode = back.pPrtMode;
    std::memcpy(expect.Images[0].szPath, back.Images[0].szPath, sizeof expect.Images[0].szPath);
    EXPECT_EQ(std::memcmp(&expect, &back, sizeof back), 0);
}

TEST_F(TaskFileTest, DamagedSideFileLeavesNoTrace)
{
    tag_PRINT_TASKITEM task = PatternedTask(nullptr);
    ASSERT_TRUE(WriteTaskSideFile(task));
    const std::vector<uint8_t> good = ReadBytes(printFile + "rec");

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"wrong sum", good});
    // Byte 2313 lies in the stored sum, so the record stays intact and only the check fails.
    cases.back().bytes[2313] ^= 1;
    cases.push_back({"changed record", good});
    // Byte 1500 lies inside the record, so the stored sum no longer matches it.
    cases.back().bytes[1500] ^= 0x40;
    cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"one byte more", good});
    cases.back().bytes.push_back(0);
    cases.push_back({"empty", {}});
    for (const Case& c : cases) {
        WriteBytes(printFile + "rec", c.bytes.data(), c.bytes.size());
        tag_PRINT_TASKITEM out;
        // The 0xEE fill shows any byte the reader wrote before rejecting the file.
        std::memset(&out, 0xEE, sizeof out);
        EXPECT_FALSE(ReadTaskSideFile(printFile, out)) << c.name;
        EXPECT_EQ(out.nTaskID, 0xEEEEEEEEu) << c.name;
        const auto* b = reinterpret_cast<const uint8_t*>(&out);
        EXPECT_TRUE(std::all_of(b, b + sizeof out, [](uint8_t v) { return v == 0xEE; })) << c.name;
    }
    std::filesystem::remove(printFile + "rec");
    tag_PRINT_TASKITEM out{};
    // With no side file at all the read also fails, and quietly.
    EXPECT_FALSE(ReadTaskSideFile(printFile, out));
}

TEST_F(TaskFileTest, SideFileNeedsAPrintFile)
{
    tag_PRINT_TASKITEM task{};
    // An all-zero task names no print file, so nothing is written.
    EXPECT_FALSE(WriteTaskSideFile(task));
    // Unlike WriteRecord, the side-file write does not make a missing folder, so the test expects
    // it to fail.
    std::strcpy(task.Images[0].szPath, (BinPath("no-such-folder") + "/job.prt").c_str());
    EXPECT_FALSE(WriteTaskSideFile(task));
}

TEST(TaskJobOptions, TakesTheOptionBitsOnly)
{
    struct Case
    {
        uint32_t flags;
        uint32_t options;
    };
    const Case cases[] = {
        {task_flag::kBuiltFromFile, 0x80},
        // The speed level and its fixing, the check bits 20 and 22 stay with the task.
        {task_flag::kBuiltFromFile | task_flag::kSpeedLevelFixed | (3u << 17) | task_flag::kAlternateSide |
             task_flag::kMoveMedia,
         0x80},
        {task_flag::kResume | task_flag::kPatternTask, 0},
        {task_flag::kSkipFirstReadyWait | task_flag::kForceGray | task_flag::kColourOffsetVariant, 0x408001},
        {0xFFFFFFFFu, 0xFF80FF},
    };
    for (const Case& c : cases) {
        tag_PRINT_TASKITEM task{};
        task.dwTaskFlags = c.flags;
        EXPECT_EQ(TaskJobOptions(task), c.options) << std::hex << c.flags;
    }
}

TEST(TaskPrintedSize, FractionalRepeatsBringTheirGaps)
{
    // 2 + 1/128 copies (exact in a float): across, the part copy brings no gap of its own (trunc(r + 0.99) - 1 =
    // 1); down the media it does (trunc(r + 0.9999) - 1 = 2).
    struct Case
    {
        float repeat;
        double width;
        double height;
    };
    // Crop 100 mm, gap 10: 2.5 gives 250 + 2 * 10 = 270; 3.0 gives 300 + 20; 2.0078125 gives
    // 200.78125 plus one gap across and two down.
    const Case cases[] = {
        {1.0f, 100.0, 100.0},
        {2.5f, 270.0, 270.0},
        {2.0078125f, 210.78125, 220.78125},
        {3.0f, 320.0, 320.0},
    };
    for (const Case& c : cases) {
        tag_TASK_SETTINGS s{};
        s.fCropX0 = 50;
        s.fCropX1 = 150;
        s.fCropY0 = 20;
        s.fCropY1 = 120;
        s.fRepeatX = s.fRepeatY = c.repeat;
        s.fGapX = s.fGapY = 10;
        // EXPECT_EQ compares doubles exactly, which holds because every operand and result here is
        // exact in binary.
        EXPECT_EQ(TaskPrintedWidthMm(s), c.width) << c.repeat;
        EXPECT_EQ(TaskPrintedHeightMm(s), c.height) << c.repeat;
    }
}

TEST(TaskScanDots, HeaderValueAtTheImageResolution)
{
    tag_PCSHeader header{};
    header.nMaxFireHz = 1000;
    header.nGreyFireHz = 600;
    struct Case
    {
        int xDpi;
        int bits;
        uint32_t dots;
    };
    // With a machine dpi of 720: 1000 * 720 / 360 = 2000, 600 * 720 / 360 = 1200, 1000 * 720 /
    // 1080 = 666.67 cut to 666, and 600 * 720 / 720 = 600.
    const Case cases[] = {
        {360, 1, 2000},            // one bit a dot: the first value
        {360, 2, 1200},            // more bits: the grey value
        {1080, 1, 666},            // truncated
        {720, 8, 600},  {0, 1, 0}, // no resolution: nothing
    };
    for (const Case& c : cases) {
        tag_PRT_IMAGE_HEAD image{};
        image.nXDpi = c.xDpi;
        image.nBitsPerPixel = c.bits;
        EXPECT_EQ(TaskScanDots(header, 720.0f, image), c.dots) << c.xDpi << " " << c.bits;
    }
}

} // namespace
