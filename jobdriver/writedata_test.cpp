// The board write on a scripted image writer over the recording fake: a board write of the test's own on that
// table, nothing installed in the process.
#include "jobdriver/internal/writedata.h"

#include "board/brindle/testing/brindle_fake.h"
#include "jobdriver/testing/scripted_image_api.h"
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class WriteData : public ::testing::Test
{
  protected:
    std::vector<std::string> Traces() const
    {
        std::vector<std::string> out;
        for (const auto& call : fake.CallsOf("SYS_ErrorTrace"))
            out.push_back(call.args[0] + " " + call.args[1]);
        return out;
    }

    CVirtualClock clock;
    CClockScope scope{clock};
    CBrindleFake fake;
    CScriptedImageApi image{fake.Api()};
    CBoardWrite write{image.Api()};
};

TEST_F(WriteData, WatermarkFollowsTheLengthOfEachWrite)
{
    struct Case
    {
        int bank;
        unsigned length;
        uint32_t watermark;
    };
    const Case cases[] = {
        {1, 0x100000, 0},                                       // exactly 1 MiB: none
        {1, 0x100001, (0x20000000u + 0x100001 - 0x80000) >> 4}, // one byte more: set
        {0, 0x300000, (0x300000u - 0x80000) >> 4},
        {1, 4096, 0}, // a short write clears the previous one
    };
    std::vector<uint8_t> data(0x300000);
    for (const Case& c : cases) {
        EXPECT_EQ(write.WritePrintData(c.bank, data.data(), c.length), 1);
        EXPECT_EQ(write.Watermark(), c.watermark) << c.length;
    }
}

TEST_F(WriteData, RefusedWritesAreTriedFiveTimes)
{
    std::vector<uint8_t> data(0x200000);
    image.script.refusals = 4;
    EXPECT_EQ(write.WritePrintData(0, data.data(), unsigned(data.size())), 1);
    EXPECT_NE(write.Watermark(), 0u);

    write.SetWatermark(77);
    image.script.refusals = 5;
    EXPECT_EQ(write.WritePrintData(0, data.data(), 16), 0);
    EXPECT_EQ(image.script.refusals, 0);
    EXPECT_EQ(write.Watermark(), 77u); // a refused write leaves the watermark alone
}

TEST_F(WriteData, TwoTriesWithoutProgressAbandonTheWrite)
{
    uint8_t block[4096] = {};
    ASSERT_EQ(write.WritePrintData(0, block, sizeof block), 1);
    image.script.writes = 0;
    image.script.overDefault = 0; // the board still reports busy
    image.script.idleReports = {1, 2};
    const uint64_t before = clock.NowMs();
    EXPECT_EQ(write.WaitWriteDataOver(0), 0);
    EXPECT_EQ(image.script.reportWaits, 2);
    EXPECT_EQ(image.script.aborts, 1);
    // The wait is for the writer's reports, not for the clock: only the pause after the abort takes time.
    EXPECT_EQ(clock.NowMs() - before, 100u);
    EXPECT_EQ(Traces(), std::vector<std::string>{"120 \"Wait2 Time\""});

    // A refused previous write starts no new one.
    image.script.aborts = 0;
    uint8_t byte = 0;
    EXPECT_EQ(write.WritePrintData(0, &byte, 1), 0);
    EXPECT_EQ(image.script.writes, 0);
}

TEST_F(WriteData, AWriteThatKeepsMovingGetsTheWholeBudget)
{
    image.script.overDefault = 0;
    EXPECT_EQ(write.WaitWriteDataOver(0), 0);
    EXPECT_EQ(image.script.reportWaits, 1000);
    EXPECT_EQ(image.script.addressReads, 0); // progress is the writer's, not the pointer's

    image.script = {};
    image.script.writeOver = {0, 0, 0, 1};
    EXPECT_EQ(write.WaitWriteDataOver(0), 1);
    EXPECT_EQ(image.script.aborts, 0);

    // One try of the write that moved nothing between pieces that went is not yet a stall.
    uint8_t block[4096] = {};
    image.script = {};
    ASSERT_EQ(write.WritePrintData(0, block, sizeof block), 1);
    image.script.writeOver = {0, 0, 0, 1};
    image.script.idleReports = {0, 1, 1};
    EXPECT_EQ(write.WaitWriteDataOver(0), 1);
    EXPECT_EQ(image.script.aborts, 0);

    // Two are, however late the wait hears of them: also when the writer has ended by then.
    image.script = {};
    ASSERT_EQ(write.WritePrintData(0, block, sizeof block), 1);
    image.script.overDefault = 0;
    image.script.idleReports = {2};
    image.script.writeOver = {0, 1};
    EXPECT_EQ(write.WaitWriteDataOver(0), 0);
    EXPECT_EQ(image.script.reportWaits, 1);
    EXPECT_EQ(image.script.aborts, 1);
    // Each counts once: the next wait sees the aborted write's end.
    EXPECT_EQ(write.WaitWriteDataOver(0), 1);
    EXPECT_EQ(image.script.aborts, 1);
}

// The block handed to the board is leased until the write's end has been seen: memory that holds it ends the
// lease as it goes, by an abort and the end seen; other memory, or a lease that ended, changes nothing.
TEST_F(WriteData, ReleasingMemoryUnderAWriteAbortsItAndWaitsForItsEnd)
{
    std::vector<uint8_t> pass(0x4000), other(0x4000);
    struct Case
    {
        const char* name;
        const uint8_t* released;
        size_t bytes;
        bool endSeenFirst; // a wait saw the write over before the memory went
        int aborts;
        int reportWaits; // while waiting for the aborted write's end
    };
    const Case cases[] = {
        {"the leased block", pass.data(), pass.size(), false, 1, 2},
        {"a part of it", pass.data() + 0x1000, 0x1000, false, 1, 2},
        {"other memory", other.data(), other.size(), false, 0, 0},
        {"after the end was seen", pass.data(), pass.size(), true, 0, 0},
    };
    for (const Case& c : cases) {
        image.script = {};
        ASSERT_EQ(write.WritePrintData(0, pass.data() + 0x1000, 0x2000), 1) << c.name;
        if (c.endSeenFirst) {
            ASSERT_EQ(write.WaitWriteDataOver(0), 1);
        }
        // The writer is still busy; after the abort it reports twice more, and then it has ended.
        image.script.writeOver = {0, 0, 0, 1};
        image.script.reportWaits = 0;
        write.EndLease(c.released, c.bytes);
        EXPECT_EQ(image.script.aborts, c.aborts) << c.name;
        EXPECT_EQ(image.script.reportWaits, c.reportWaits) << c.name;
        write.EndLease(nullptr, 0); // whatever is left
    }
}

TEST_F(WriteData, WatermarkCheckNeedsAReadableAddressAtOrAboveIt)
{
    struct Case
    {
        uint32_t watermark;
        uint32_t address;
        int result;
        int reads; // of the write pointer
    };
    const Case cases[] = {
        {0, 0, 1, 0},                                       // no watermark: the address is not read
        {0x1000, 0x0FFF, 0, 1},                             // below
        {0x1000, 0x1000, 1, 1},                             // reached
        {0x1000, 0x2000, 1, 1}, {0x1000, 0xFFFFFFFF, 0, 1}, // unreadable: the transfer is not confirmed
    };
    for (const Case& c : cases) {
        image.script = {};
        image.script.lastAddress = c.address;
        write.SetWatermark(c.watermark);
        fake.Clear();
        EXPECT_EQ(write.WaitWriteDataOver(1), c.result) << std::hex << c.address;
        EXPECT_EQ(image.script.addressReads, c.reads);
        EXPECT_EQ(fake.CallsOf("SYS_ErrorTrace").size(), c.result ? 0u : 1u);
    }
    EXPECT_EQ(Traces(), std::vector<std::string>{"143 \"Write Error CurAdr:FFFFFFFF StartAdr:1000\""});
}

// The pass processor's callbacks reach the board write given as their argument: the pass written through the
// write-data callback is leased, and the release guard over its memory ends the lease (a write still busy is aborted,
// then its end seen after one more report).
TEST_F(WriteData, TheCallbacksReachTheBoardWriteTheyAreGiven)
{
    std::vector<uint8_t> pass(0x200000);
    ASSERT_EQ(_WritePrintData(&write, 0, pass.data(), unsigned(pass.size())), 1);
    EXPECT_EQ(image.script.writes, 1);
    EXPECT_EQ(write.Watermark(), (uint32_t(pass.size()) - 0x80000) >> 4);
    image.script.overDefault = 0;
    image.script.writeOver = {0, 0, 1};
    EndWriteLease(&write, pass.data(), pass.size());
    EXPECT_EQ(image.script.aborts, 1);
    EXPECT_EQ(image.script.reportWaits, 1);
}

} // namespace
