/*
 * Unit tests of CPrintDataCore and the free helpers behind its getters. FirstDataLine,
 * MicroJetLength and HighDpiScan are driven with hand-built JobSettings, while a fresh
 * CPrintDataCore shows what each getter gives with no job. The setter tests cover three things: a
 * null parameter block keeps the previous one, the no-data switch follows the layer switches, and
 * an abort set on another thread is seen. The last tests cover the notifier's routing, the
 * free-memory override, and InitModule's converter threads, its dot pattern file and its refusal
 * of a second set-up.
 */
#include "passproc/internal/print_data_core.h"

#include <gtest/gtest.h>

#include <thread>

#include "passproc/testing/captured_boxes.h"
#include "passproc/testing/param_block.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

namespace {

struct FirstLineCase
{
    const char* name;
    int line;
    bool reverse;
    int expected; // image height 1000, pass count 4
};

TEST(PrintDataProcGetters, FirstDataLineFollowsThePreparedLine)
{
    // Forward cases expect the line, capped at the height, divided by the pass count: 402/4 = 100,
    // and 5000 caps to 1000/4 = 250. Reverse cases count down from the height with the line held
    // between 0 and the height: (1000 - 402)/4 = 149, and -9 gives 1000/4 = 250.
    const FirstLineCase cases[] = {
        {"forward below the height", 402, false, 100},
        {"forward at zero", 0, false, 0},
        {"forward negative truncates toward zero", -7, false, -1},
        {"forward at the height", 1000, false, 250},
        {"forward beyond the height", 5000, false, 250},
        {"reverse below the height", 402, true, 149},
        {"reverse at zero", 0, true, 250},
        {"reverse negative", -9, true, 250},
        {"reverse at the height", 1000, true, 0},
        {"reverse beyond the height", 1003, true, 0},
    };
    for (const auto& c : cases) {
        JobSettings s;
        s.passCount = 4;
        s.reverseOrder = c.reverse;
        EXPECT_EQ(FirstDataLine(s, c.line, 1000), c.expected) << c.name;
    }
    CPrintDataCore fresh;
    EXPECT_EQ(fresh.GetFirstDataLine(), 0) << "before the first pass";
}

struct MicroJetCase
{
    const char* name;
    int steps, lines, passCount, totalPasses, expected;
};

TEST(PrintDataProcGetters, MicroJetLengthByBranch)
{
    // Within one band the expected length is the steps times one less than the pass count, 5 * 3 =
    // 15. Beyond one band the cases expect whole multiples of the lines, 9 for seven passes and 18
    // once the cap of two is reached. No steps, negative steps or zero lines all give 0.
    const MicroJetCase cases[] = {
        {"no steps", 0, 9, 4, 2, 0},
        {"negative steps", -3, 9, 4, 20, 0},
        {"total passes within one band", 5, 9, 4, 4, 15},
        {"fewer passes than the pass count", 5, 9, 4, 2, 15},
        {"one band more", 5, 9, 4, 7, 9},
        {"many bands cap at two", 5, 9, 4, 40, 18},
        {"without step print the lines are 0", 4, 0, 4, 40, 0},
    };
    for (const auto& c : cases) {
        JobSettings s;
        s.microJetSteps = c.steps;
        s.microJetLines = c.lines;
        s.passCount = c.passCount;
        EXPECT_EQ(MicroJetLength(s, c.totalPasses), c.expected) << c.name;
    }
    // Left at its default, the step count gives 4 * (3 - 1) = 8 for two passes, which stay within
    // one band.
    JobSettings fresh;
    fresh.passCount = 3;
    EXPECT_EQ(MicroJetLength(fresh, 2), 8) << "four steps by default";
    EXPECT_EQ(CPrintDataCore().GetMicroJetLength(), 0) << "no job: one pass";
}

TEST(PrintDataProcGetters, HighDpiScanNeedsAnOpenImageAndNoDivider)
{
    struct
    {
        float dpi;
        int divider, expected;
    } cases[] = {{600, 1, 1}, {1200, 1, 1}, {1201, 1, 0}, {600, 2, 0}};
    for (const auto& c : cases) {
        JobSettings s;
        s.xDivider = c.divider;
        EXPECT_EQ(HighDpiScan(s, 1200, c.dpi), c.expected) << c.dpi << " divider " << c.divider;
    }
    CPrintDataCore proc;
    EXPECT_EQ(proc.IsHighDPIScan(600), 0) << "no image open";
}

TEST(PrintDataProcGetters, NoJobHasNoJetsNorZeroLines)
{
    CPrintDataCore proc;
    EXPECT_EQ(proc.GetCurrentValidjets(), 0);
    EXPECT_EQ(proc.GetZeroLines(), 0);
}

TEST(PrintDataProcSetters, NullParameterBlockKeepsTheOldOne)
{
    auto first = MakePassParam(8);
    CPrintDataCore proc;
    // Setting returns 1 only for a non-null block. A null block returns 0 and leaves the stored
    // pointer as it was: null at first, then the earlier block.
    EXPECT_EQ(proc.SetPrintParam(nullptr), 0);
    EXPECT_EQ(proc.PrintParam(), nullptr);
    EXPECT_EQ(proc.SetPrintParam(first.get()), 1);
    EXPECT_EQ(proc.SetPrintParam(nullptr), 0);
    EXPECT_EQ(proc.PrintParam(), first.get());
}

TEST(PrintDataProcSetters, NoDataOnlyWhenEveryLayerIsOff)
{
    struct
    {
        int white, colour, varnish, noData;
    } cases[] = {{0, 0, 0, 1}, {1, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    CPrintDataCore proc;
    // One object through the sequence: an all-off job followed by a job with layers prints data again.
    for (const auto& c : cases) {
        proc.EnableColor(c.white, c.colour, c.varnish);
        EXPECT_EQ(proc.GetSwitches().noData, c.noData) << c.white << c.colour << c.varnish;
    }
}

TEST(PrintDataProcSetters, StoredFlagsAndAbortFromAnotherThread)
{
    CPrintDataCore proc;
    proc.EnableDoublePrt(1);
    proc.SetImgYJetOffset(-3);
    EXPECT_EQ(proc.GetSwitches().doublePrint, 1);
    EXPECT_EQ(proc.GetSwitches().yJetOffset, -3);
    EXPECT_EQ(proc.GetSwitches().aborted, 0);
    // join() finishes the abort before the check, so the flag is read with no waiting or polling.
    std::thread([&] { proc.AbortPrintProc(); }).join();
    EXPECT_EQ(proc.GetSwitches().aborted, 1);
}

TEST(PrintDataProcNotifier, SetGoesToTheHostUnsetToTheLog)
{
    CPrintDataCore proc;
    {
        CLogCapture log;
        proc.Notify("Failed to Init Mask", "Warning");
        EXPECT_TRUE(log.Contains("passproc", "Failed to Init Mask"));
    }
    g_boxes.clear();
    // With a notifier set, the text and caption reach it as one box and the log gets neither.
    proc.SetNotifier(&CaptureBox);
    CLogCapture log;
    proc.Notify("Default Dither", "Info");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Default Dither");
    EXPECT_EQ(g_boxes[0].second, "Info");
    EXPECT_FALSE(log.Contains("passproc", "Default Dither"));
}

TEST(PrintDataProcSeams, FreeMemoryFigure)
{
    CPrintDataCore proc;
    EXPECT_GT(proc.FreeMemory(), 0u) << "the system's figure by default";
    // The override replaces the system figure exactly, here 512 MiB, and std::nullopt restores the
    // system's figure.
    proc.SetFreeMemoryOverride(uint64_t(512) << 20);
    EXPECT_EQ(proc.FreeMemory(), uint64_t(512) << 20);
    proc.SetFreeMemoryOverride(std::nullopt);
    EXPECT_GT(proc.FreeMemory(), 0u);
}

TEST(PrintDataProcModule, ConverterThreadsAndBlocks)
{
    struct
    {
        int overrideThreads;
        uint32_t headType;
        int threads, block, stride;
    } cases[] = {{1, 0, 1, 1, 1}, {2, 0, 2, 1, 2}, {1, 17, 1, 16, 16}, {2, 17, 2, 16, 32}, {5, 25, 2, 1, 2}};
    for (const auto& c : cases) {
        auto param = MakePassParam(64, c.headType, 0, 100);
        CScratchFolder folder;
        CPrintDataCore proc;
        proc.SetConverterCountOverride(c.overrideThreads);
        ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
        proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
        EXPECT_EQ(proc.ConverterCount(), c.threads);
        EXPECT_EQ(proc.Converters().BlockSize(), c.block);
        EXPECT_EQ(proc.Converters().BlockStride(), c.stride);
        // The colour bar mask size, 8 * 100 + 16 = 816 bytes, is the same in every row, whatever
        // the head type or thread count.
        EXPECT_EQ(proc.ColourBarMaskBytes(), 8u * 100 + 16);
    }
    // Without an override the processor count decides: one below three processors.
    CScratchFolder folder;
    CPrintDataCore proc;
    proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
    EXPECT_EQ(proc.ConverterCount(), GetProcessorCount() < 3 ? 1 : 2);
}

TEST(PrintDataProcModule, DotPatternFileIsReadAtSetUp)
{
    CScratchFolder folder;
    // A 62-byte header followed by two 8-byte pixel rows; only the offsets set below are non-zero.
    std::vector<uint8_t> file(62 + 2 * 8, 0);
    file[22] = 2;    // two rows
    file[28] = 1;    // one bit a pixel
    file[34] = 16;   // 16 bytes of pixels: rows of 8, 4 of them used
    file[54] = 0xFF; // palette entry 0 white: no inversion
    file[62] = 0xA5;
    file[70] = 0x3C;
    folder.Write("nths.dat", file);
    CPrintDataCore proc;
    proc.SetConverterCountOverride(1);
    proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
    const tag_NetDotData& dots = proc.NetDot();
    ASSERT_NE(dots.pData, nullptr);
    EXPECT_EQ(dots.nRows, 2);
    EXPECT_EQ(dots.nRowLength, 4);
    EXPECT_EQ(dots.nDataSize, 16);
    // pData[4] holds the byte from file offset 70, the start of the second 8-byte file row, so the
    // rows are stored at the used length of 4 bytes.
    EXPECT_EQ(dots.pData[0], 0xA5);
    EXPECT_EQ(dots.pData[4], 0x3C);
}

TEST(PrintDataProcModule, SecondSetUpKeepsTheFirst)
{
    auto param = MakePassParam(8);
    CScratchFolder folder;
    CLogCapture log;
    CPrintDataCore proc;
    proc.SetConverterCountOverride(1);
    ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
    proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
    proc.SetConverterCountOverride(2);
    proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
    // The second InitModule logs and returns without applying the new override, so the first
    // set-up's single converter stays.
    EXPECT_EQ(proc.ConverterCount(), 1) << "no second set of threads";
    EXPECT_TRUE(log.Contains("passproc", "set-up called again"));
}

} // namespace
