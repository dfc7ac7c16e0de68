// Printing patterns from board memory on the device layer's recording fake: the pass's position checks and
// codes before any print move, and the purge pattern's frequency, bank write and arming.
#include "jobdriver/internal/boardpattern.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board/brindle/testing/brindle_fake.h"
#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"

namespace {

// Keeps the bank of every write but only the bytes of the last one. WaitWriteDataOver returns
// over, so a test can stage a write that never finishes.
class RecordingWriter final : public IBoardMemoryWriter
{
  public:
    int WritePrintData(int bank, const uint8_t* data, uint32_t length) override
    {
        banks.push_back(bank);
        written.assign(data, data + length);
        return 1;
    }
    int WaitWriteDataOver(int) override { return over; }
    std::vector<int> banks;
    std::vector<uint8_t> written;
    int over = 1;
};

class BoardPatternFake : public ::testing::Test
{
  protected:
    // dwXSpeed[1] is 100,000, so speed index 1 resolves to 100,000 in the purge tests. The ramp is
    // 100 dots and the travel is 2,000,000 dots.
    void SetUp() override
    {
        param = MakeParam({.colours = 2, .groups = 1, .splits = 2, .jets = 64});
        param->fXDpi = 720;
        param->nDataLines = 32;
        param->nMachineType = 0;
        param->Media.nStartEdge = 79000000;
        param->nXRampDots = 100;
        param->nXJogDots = 2000000;
        param->nMaxFireHz = 20000;
        param->nGreyFireHz = 10000;
        param->dwXSpeed[1] = 100000;
        for (auto& on : param->dwChannelOn)
            on = 1;
        gen.SetParam(param.get());
        ASSERT_EQ(gen.Init(720, nullptr, nullptr), 0);
    }

    // Members are built in declaration order, so the clock has to be declared before the scope
    // that takes it.
    CVirtualClock clock;
    CClockScope scope{clock};
    CBrindleFake fake;
    std::unique_ptr<tag_PRINT_PARAM> param;
    CAdjPatternGen gen;
};

// Pass of 1,000 columns at X divisor 1: start 79,000,000, end 78,999,000, ramp 100.
TEST_F(BoardPatternFake, PassPositionChecksEndBeforeThePrintMove)
{
    // The start edge of 79,999,950 puts the approach at 80,000,050, which is beyond home. A travel
    // of 1,000 leaves the end minus the ramp, 78,998,900, short of home minus the travel. A
    // carriage at 78,999,999 stopped below the forward start of 79,000,000. A carriage at
    // 78,999,001 is above the reverse start of 78,999,000. The printed cases sit exactly at their
    // approach points, 79,000,100 and 78,998,900. Three moves means the approach, the print and
    // the return home.
    struct Case
    {
        const char* what;
        int reverse;
        int32_t startEdge;
        uint32_t travel;
        int64_t carriageX;
        int paramsResult;
        KeBoardPassResult result;
        size_t moves; // MOV_MoveX calls made
    } cases[] = {
        {"start beyond home", 0, 79999950, 2000000, 79000100, 1, KeBoardPassResult::StartBeyondHome, 0},
        {"end beyond the travel", 0, 79000000, 1000, 79000100, 1, KeBoardPassResult::BeyondTravel, 0},
        {"engine refused", 0, 79000000, 2000000, 79000100, 0, KeBoardPassResult::EngineRefused, 0},
        {"forward, carriage short of the start", 0, 79000000, 2000000, 78999999, 1, KeBoardPassResult::ShortOfStart, 1},
        {"reverse, carriage beyond the start", 1, 79000000, 2000000, 78999001, 1, KeBoardPassResult::BeyondStart, 1},
        {"forward printed", 0, 79000000, 2000000, 79000100, 1, KeBoardPassResult::Done, 3},
        {"reverse printed", 1, 79000000, 2000000, 78998900, 1, KeBoardPassResult::Done, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.Clear();
        param->Media.nStartEdge = c.startEdge;
        param->nXJogDots = c.travel;
        gen.PrepareBoardLayout(1000, 1, 1, 720);
        fake.SetResult("MOV_GetXPosition", c.carriageX);
        fake.SetResult("IMG_SetPrintParams", c.paramsResult);
        fake.SetResult("MOV_XIsMoving", 0);
        EXPECT_EQ(PrintBufferPasses(fake.Api(), gen, *param, c.reverse, 2), KeCallerCode(c.result));
        const auto moves = fake.CallsOf("MOV_MoveX");
        ASSERT_EQ(moves.size(), c.moves);
        if (c.moves == 3) {
            // The print move: the direction, the speed and the whole run (pass plus both ramps).
            EXPECT_EQ(moves[1].args, (std::vector<std::string>{std::to_string(c.reverse), "2", "1200", "0"}));
            EXPECT_EQ(moves[2].args[0], "1"); // home
            const auto params = fake.CallsOf("IMG_SetPrintParams");
            ASSERT_EQ(params.size(), 1u);
            // A reverse pass arms its print start at the pass's low end.
            EXPECT_EQ(params[0].args[2], c.reverse ? "78999000" : "79000000");
        }
    }
}

TEST_F(BoardPatternFake, PurgeFrequencyIsHeldWithinTheFloorAndTheLimit)
{
    struct Case
    {
        float flashHz;
        unsigned bits;
        int divisor; // speed value 100,000 over the frequency
    } cases[] = {{500, 1, 100}, {2000, 1, 50}, {50000, 1, 5}, {50000, 2, 10}};
    for (const Case& c : cases) {
        param->fHighFlashHz = c.flashHz;
        RecordingWriter writer;
        // This fires 10 mm at X 70,000,000 in direction 0 at speed index 1.
        EXPECT_NE(PrintPurgePattern(fake.Api(), gen, *param, writer, 70000000, c.bits, 10.0f, 0, 1), 0);
        EXPECT_EQ(gen.Layout().xDivisor, c.divisor) << c.flashHz << " Hz, " << c.bits << " bits";
    }
}

TEST_F(BoardPatternFake, PurgeWritesBankThreeWholeSolidForEveryChannelAndArmsTheEngines)
{
    param->fHighFlashHz = 2000; // divisor 50: 14.4 dpi, 25.4 mm = 14 columns
    RecordingWriter writer;
    EXPECT_NE(PrintPurgePattern(fake.Api(), gen, *param, writer, 70000000, 1, 25.4f, 1, 1), 0);
    const BoardLayout& l = gen.Layout();
    EXPECT_EQ(writer.banks, std::vector<int>{3});
    ASSERT_EQ(writer.written.size(), size_t(l.bufferSize));
    // Four channels of 4 bytes a column, 14 columns solid each, nothing else.
    EXPECT_EQ(std::count(writer.written.begin(), writer.written.end(), 0xFF), 4 * 4 * 14);
    // With direction 1 the dots start at column 0, so every byte of engine 0's first 14 strides
    // must be solid.
    for (int col = 0; col < 14; ++col)
        for (int i = 0; i < l.columnStride[0]; ++i)
            ASSERT_EQ(writer.written[size_t(l.columnStride[0] * col + i)], 0xFF) << "column " << col;
    const auto params = fake.CallsOf("IMG_SetPrintParams");
    ASSERT_EQ(params.size(), 1u);
    // The expected arguments are bank 3, 14 columns, the start X, direction 1, engine 0 and bank
    // offset 0. Only one engine is armed.
    EXPECT_EQ(params[0].args, (std::vector<std::string>{"3", "14", "70000000", "1", "0", "0"}));
    const auto names = fake.Names();
    EXPECT_EQ(names.back(), "IMG_SetPrintState");
    EXPECT_EQ(fake.CallsOf("IMG_SetPrintState").back().args[0], "1");
}

TEST_F(BoardPatternFake, PurgeWriteTimeOutEndsBeforeTheEngines)
{
    RecordingWriter writer;
    // A write that never finishes must return 0 with no engine touched.
    writer.over = 0;
    EXPECT_EQ(PrintPurgePattern(fake.Api(), gen, *param, writer, 70000000, 1, 10.0f, 0, 1), 0);
    EXPECT_TRUE(fake.CallsOf("IMG_SetPrintParams").empty());
    EXPECT_TRUE(fake.CallsOf("IMG_SetPrintState").empty());
}

// The nozzle status goes to bank 0 whole, then one pass; a write that never finishes or a refused pass gives 0
// (the caller's -5) and a timed-out write moves nothing.
TEST_F(BoardPatternFake, NozzleStatusWritesBankZeroThenPrintsThePass)
{
    param->fYDpi = 360;
    struct Case
    {
        const char* what;
        int over;
        int32_t startEdge;
        int result;
        bool moved;
    } cases[] = {
        {"printed", 1, 79000000, 1, true},
        {"write timed out", 0, 79000000, 0, false},
        {"pass refused", 1, 79999990, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.Clear();
        // Direction 1 is a reverse pass, and its start is the low end, 78,999,000. A carriage at
        // 78,990,000 is below that start, so the pass is not refused for overshooting it.
        fake.SetResult("MOV_GetXPosition", 78990000); // direction 1 prints from the far end
        fake.SetResult("MOV_XIsMoving", 0);
        param->Media.nStartEdge = c.startEdge;
        RecordingWriter writer;
        writer.over = c.over;
        EXPECT_EQ(PrintNozzleStatus(fake.Api(), gen, *param, writer, 1, 1, 1), c.result);

        // The bank is written before the wait, so even a timed-out case records one bank 0 write.
        EXPECT_EQ(writer.banks, std::vector<int>{0});
        EXPECT_EQ(writer.written.size(), size_t(gen.Layout().bufferSize));
        EXPECT_NE(std::count(writer.written.begin(), writer.written.end(), 0xFF), 0);
        // Only one engine is in the mask, so only one column data length is set.
        EXPECT_EQ(fake.CallsOf("IMG_SetColDataLen").size(), 1u);
        EXPECT_EQ(!fake.CallsOf("MOV_MoveX").empty(), c.moved);
    }
}

} // namespace
