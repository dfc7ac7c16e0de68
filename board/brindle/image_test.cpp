// Image memory by bank and the print engines, against the simulated board and machine on virtual time.
#include "board/brindle/brindle.h"
#include "board/brindle/testing/test_fixture.h"

#include "board/quandle/engines.h"
#include "common/checksum.h"
#include "sim/machine.h"

#include <thread>

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 29 + (i >> 7));
    return v;
}

class BrindleImage : public BrindleMachine
{
  public:
    void SetUp() override
    {
        BrindleMachine::SetUp();
        ASSERT_EQ(SetUpMachine(), 1);
        machine = std::make_unique<CSimMachine>(board);
        // The reader lives in the board's hooks: it must not own the board.
        machine->SetImageReader(
            [b = board.get()](uint64_t address, uint32_t length) { return b->ImageMemory(uint32_t(address), length); });
        ASSERT_EQ(MOV_EnableRun(1), 1);
    }
    void TearDown() override
    {
        // The machine, whose reader holds a raw board pointer, is dropped before the base
        // fixture's teardown.
        machine.reset();
        BrindleMachine::TearDown();
    }

    // Writes data through the layer and waits (on the clock) for the writer to finish.
    void Write(const std::vector<uint8_t>& data, int bank, uint32_t* address)
    {
        ASSERT_EQ(IMG_WriteImgMemory(data.data(), bank, int(data.size()), address), 1);
        ASSERT_TRUE(WaitWriteOver());
    }

    // The writer thread runs in real time: give it the processor until it is done.
    static bool WaitWriteOver()
    {
        // Bounded so that a writer that never finishes fails the test rather than hanging it.
        for (long i = 0; i < 200000000L; ++i) {
            if (IMG_WritePDIsOver()) return true;
            std::this_thread::yield();
        }
        return false;
    }

    std::unique_ptr<CSimMachine> machine;
};

TEST_F(BrindleImage, BanksStartAtTheirAddresses)
{
    const auto data = Pattern(8192, 3);
    uint32_t address = 0;
    Write(data, 1, &address);
    EXPECT_EQ(address, 0x20000000u);
    EXPECT_EQ(board->ImageMemory(0x20000000, data.size()), data);
    EXPECT_EQ(IMG_VerifyLastWD(), 1);
    // The write address is counted in 16-byte units past the data: (0x20000000 + 8192) / 16 =
    // 0x02000200.
    EXPECT_EQ(IMG_GetMemWrtAddress(), (0x20000000u + 8192) / 16);
    const uint32_t crc = Crc32NoFinalXor(data.data(), data.size());
    EXPECT_EQ(SYS_CalDataCrc(data.data(), int(data.size())), crc);
    // The CRC of the host's bytes must match the CRC the board computes over what landed in bank
    // 1.
    EXPECT_EQ(IMG_GetUsbMemDataCrc(0x20000000, int(data.size())), crc);

    Write(data, 3, &address);
    // Bank 3 is out of range and maps to 0x0F000000.
    EXPECT_EQ(address, 0x0F000000u);
    Write(data, 2, nullptr);
    EXPECT_EQ(board->ImageMemory(0x40000000, data.size()), data);
}

TEST_F(BrindleImage, AWriteCanBeAbortedAndThenFailsVerification)
{
    const auto data = Pattern(0x4000, 5);
    // Holding the bulk transfer keeps the write unfinished, so the abort lands while it is still
    // pending.
    board->HoldBulk(true);
    ASSERT_EQ(IMG_WriteImgMemory(data.data(), 0, int(data.size()), nullptr), 1);
    EXPECT_EQ(IMG_WritePDIsOver(), 0);
    EXPECT_EQ(IMG_AbortWritePD(), 1);
    board->InjectFault(0, 1, SimFault::Fail); // the held transfer moves nothing
    board->HoldBulk(false);
    ASSERT_TRUE(WaitWriteOver());
    EXPECT_EQ(IMG_VerifyLastWD(), 0);
}

TEST_F(BrindleImage, PassWrittenToImageMemoryIsPrintedAsTheCarriageMoves)
{
    // 16 columns of 160 bytes (40 words) at rate 4 (encoder counts per column), engine 0, bank 0 at offset 4,096.
    const uint32_t columns = 16, columnBytes = 160, rate = 4, offset = 4096;
    const auto pass = Pattern(8192, 11);
    Write(pass, 0, nullptr);
    const int64_t encoder = machine->PrintEncoder();
    // The pass starts 100 encoder counts ahead of where the carriage is.
    const int64_t start = encoder + 100;
    IMG_SetPrintRate(int(rate), 3);
    // Set after the rate, so engine 0 is sent rate 4 together with its 160 bytes.
    ASSERT_EQ(IMG_SetColDataLen(int(columnBytes / 4), 0), 1);
    ASSERT_EQ(IMG_SetPrintParams(0, int(columns), int(start), 1, 0, offset), 1);
    ASSERT_EQ(IMG_SetPrintState(1, 1), 1);

    const auto armings = machine->Armings();
    // Mask 1 arms engine 0 only, so exactly one arming is expected.
    ASSERT_EQ(armings.size(), 1u);
    EXPECT_EQ(armings[0].engine, 0);
    EXPECT_EQ(armings[0].address, offset);
    EXPECT_EQ(armings[0].columns, columns);
    EXPECT_EQ(armings[0].start, start);
    EXPECT_TRUE(armings[0].direction);
    EXPECT_EQ(armings[0].rate, rate);
    EXPECT_EQ(armings[0].columnBytes, columnBytes);

    int progress = -1;
    EXPECT_EQ(IMG_GetPrintState(0), 1);
    EXPECT_EQ(IMG_PrintIsOver(0, &progress), 0);
    // Before the carriage moves, progress is all 16 columns; after the pass it is 0.
    EXPECT_EQ(progress, int(columns));

    // Carriage towards increasing counts over the whole pass (X scale 1, speed 1,000).
    tag_MOV_CONFIG c{};
    c.dwXSpeed[0] = 1000;
    c.fXScale = 1.0f;
    c.fYScale = 1.0f;
    c.dwFlags = 1u << 13 | 1u << 7;
    ASSERT_EQ(MOV_UpdateConfig(&c, 0), 1);
    // 174 counts: the 100 to the start, 16 columns at 4 counts each (64), and 10 more.
    ASSERT_EQ(MOV_MoveX(1, 0, 100 + int(columns * rate) + 10, 1), 1);

    const auto fired = machine->FiredColumns(0);
    ASSERT_EQ(fired.size(), columns);
    for (uint32_t j = 0; j < columns; ++j) {
        EXPECT_EQ(fired[j].column, j);
        // Column j fires at start + 4j and carries the 160 bytes from offset + 160j, so column 1
        // fires at start + 4 with bytes 4,256 to 4,415.
        EXPECT_EQ(fired[j].position, start + int64_t(j * rate));
        const auto expected = std::vector<uint8_t>(pass.begin() + offset + j * columnBytes,
                                                   pass.begin() + offset + (j + 1) * columnBytes);
        EXPECT_EQ(fired[j].data, expected) << j;
    }
    EXPECT_EQ(IMG_PrintIsOver(0, &progress), 1);
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(IMG_GetPrintState(0), 0);
    // Stopping after the pass has ended still reports success.
    EXPECT_EQ(IMG_SetPrintState(0, 1), 1);
}

TEST_F(BrindleImage, StateCodesExchangePausedAndFlashJetting)
{
    ASSERT_EQ(IMG_SetPrintParams(0, 8, 1000, 1, 0, 0), 1);
    ASSERT_EQ(IMG_SetPrintState(1, 1), 1);
    ASSERT_EQ(IMG_PausePrint(1), 1u);
    // Paused comes back as 3 after the exchange, and a paused print is not over.
    EXPECT_EQ(IMG_GetPrintState(0), 3);
    EXPECT_EQ(IMG_PrintIsOver(0, nullptr), 0);
    ASSERT_EQ(IMG_ContinuePrint(1), 1u);
    EXPECT_EQ(IMG_GetPrintState(0), 1);

    ASSERT_EQ(IMG_SetFlashPrint(1000.0f, 0.5f, 0.25f, 2), 1);
    // Flash jetting on engine 1 reads as 2 and counts as over.
    EXPECT_EQ(IMG_GetPrintState(1), 2);
    EXPECT_EQ(IMG_PrintIsOver(1, nullptr), 1);
    ASSERT_EQ(IMG_SetFlashPrint(0.0f, 0.5f, 0.25f, 2), 1);
    EXPECT_NE(IMG_GetPrintState(1), 2);
    // Engine 5's code 4 passes through unchanged.
    EXPECT_EQ(IMG_GetPrintState(5), 4);
}

TEST_F(BrindleImage, RateColumnLengthAndFireInterval)
{
    ASSERT_EQ(IMG_SetColDataLen(40, 1), 1);
    // Register 40's high half holds engine 1's column length in bytes.
    EXPECT_EQ(board->Register(40) >> 16, 40u); // 160 bytes
    IMG_SetPrintRate(9, 3);
    // The rate sits in bits 8 to 14 of register 32.
    EXPECT_EQ(board->Register(32) >> 8 & 0x7F, 9u);
    EXPECT_EQ(board->Register(32) >> 16, 32u); // engine 0 keeps its 128 bytes
    EXPECT_EQ(board->Register(40) >> 16, 40u);
    // Engine 2 is rejected.
    EXPECT_EQ(IMG_SetColDataLen(40, 2), 0);

    board->ClearLogs();
    // 5,000 and 100,000 lie just outside the accepted range, so nothing is written.
    EXPECT_EQ(SYS_SetFireInteVal(5000, 0), 1);
    EXPECT_TRUE(board->RegisterWrites().empty());
    EXPECT_EQ(SYS_SetFireInteVal(100000, 0), 1);
    EXPECT_TRUE(board->RegisterWrites().empty());
    EXPECT_EQ(SYS_SetFireInteVal(6000, 0), 1);
    // 6,000 is written as 600 to both registers.
    EXPECT_EQ(board->Register(38), 600u);
    EXPECT_EQ(board->Register(46), 600u);
}

TEST_F(BrindleImage, ValidDataMaskAndDriverDataParametersGoToTheSubBoards)
{
    ASSERT_EQ(IMG_SetValidDataMask(0x1234, 1), 1);
    ASSERT_EQ(IMG_SetPrtDrvDataParam2(0xBBBBAAAA, 5), 1);
    EXPECT_EQ(Executed(0), (std::vector<uint32_t>{0x1200AAAA, 0x0F000005}));
    // Sub-board 1 gets the mask and the high half 0xBBBB; sub-board 0 gets only the low half
    // 0xAAAA.
    EXPECT_EQ(Executed(1), (std::vector<uint32_t>{0x12001234, 0x1200BBBB, 0x0F000005}));
    ClearSubBoardLogs();
    SYS_SetPHType(7, 0, 0);
    // Head type 7 switches the mask word to the other prefix.
    ASSERT_EQ(IMG_SetValidDataMask(0xABCD, 0), 1);
    EXPECT_EQ(Executed(0), std::vector<uint32_t>{0x5F00ABCD});
}

TEST_F(BrindleImage, EncoderSourceSelectsTheEncoderIndex)
{
    ASSERT_EQ(SYS_SetPrtEncodeSrc(0), 1);
    // Flag 0 puts index 1 in bits 20 to 23 of register 0.
    EXPECT_EQ(board->Register(0) >> 20 & 15, 1u);
    ASSERT_EQ(SYS_SetPrtEncodeSrc(1), 1);
    EXPECT_EQ(board->Register(0) >> 20 & 15, 0u);
}

TEST_F(BrindleSim, EnginesAreUntouchedBeforeTheSubBoardsAreEnabled)
{
    board->ClearLogs();
    // With no sub-board enabled the mask is empty, so starting reports success and neither call
    // writes a register.
    EXPECT_EQ(IMG_SetPrintState(1, 3), 1);
    IMG_SetPrintRate(4, 3);
    EXPECT_TRUE(board->RegisterWrites().empty());
}

} // namespace
