// Image writes into the simulated board's image memory, the board's CRC unit and the column conversion.
#include "board/quandle/internal/image.h"
#include "board/quandle/testing/test_board.h"

#include "common/checksum.h"
#include "platform/kernel/log.h"
#include "platform/kernel/sync.h"

#include <atomic>
#include <thread>

namespace {

std::vector<uint8_t> ImagePattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return v;
}

// Waits for the writer without moving the clock (an endless wait never moves it): only the writer's own transfers
// and pauses take time, and its deadline ends it.
bool WaitWriteOver()
{
    return quandle::WaitImageWriteOver(INFINITE) && IMG_WriteIsOver();
}

size_t BulkTransfers(const CSimBoard& board)
{
    size_t n = 0;
    for (const auto& r : board.TransferLog())
        n += r.bulk;
    return n;
}

constexpr uint32_t kBank1 = 1u << 29;

class ImageWrite : public BoardTest
{
  public:
    void SetUp() override { Open(SimScenario{}); }
};

} // namespace

TEST_F(ImageWrite, DataLandsByteExactAndTheBoardCrcMatchesTheHostCrc)
{
    const std::vector<uint8_t> data = ImagePattern(0x48000, 1); // 288 KB
    const uint32_t address = kBank1 + 0x3080;                   // a whole number of 128-byte units
    board->SetImageMemory(address - 16, std::vector<uint8_t>(16, 0xEE));
    board->SetRegister(2, 0x40); // a bit the write must keep

    ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), address), 1);
    ASSERT_TRUE(WaitWriteOver());
    EXPECT_EQ(board->ImageMemory(address, data.size()), data);
    EXPECT_EQ(board->ImageMemory(address - 16, 16), std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(board->ImageMemory(address + uint32_t(data.size()), 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(board->StrayBulkBytes(), 0u);
    EXPECT_EQ(board->WritePointer(), address + data.size());
    EXPECT_EQ(Writes(3), std::vector<uint32_t>{address / 128});
    EXPECT_EQ(Writes(2), (std::vector<uint32_t>{0x140, 0x42}));
    EXPECT_EQ(IMG_CheckLastWdIsOk(), 1);

    board->ClearLogs();
    const uint32_t crc = IMG_GetMemDataCrc(address, uint32_t(data.size()));
    EXPECT_EQ(crc, Crc32NoFinalXor(data.data(), data.size()));
    EXPECT_EQ(crc, IMG_CalDataCrc(data.data(), int(data.size())));
    ASSERT_EQ(board->CrcRequests().size(), 1u);
    EXPECT_EQ(board->CrcRequests()[0].address, address);
    EXPECT_EQ(board->CrcRequests()[0].words, data.size() / 4);
    EXPECT_EQ(Writes(4), std::vector<uint32_t>{uint32_t(data.size() / 4)});
    // Bits 0, 1 and 5 cleared, then 0 and 5 set.
    EXPECT_EQ(Writes(2), (std::vector<uint32_t>{0x40, 0x61}));
    // One read to modify, then polls until the unit reports done at its third read.
    EXPECT_EQ(board->RegisterReads(2), 4u);
}

TEST_F(ImageWrite, LengthsAreCutToWholeUnitsAndEveryCutIsTraced)
{
    struct Case
    {
        int length;
        uint64_t wantSent;
        bool wantTrace;
    };
    const Case cases[] = {{4095, 0, true}, {10000, 8192, true}, {8192, 8192, false}, {0, 0, false}};
    const std::vector<uint8_t> data = ImagePattern(10000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        board->ClearLogs();
        const uint64_t before = board->BulkTotal();
        CLogCapture log;
        SetLogThreshold(LogLevel::Debug);
        EXPECT_EQ(IMG_WriteImgData(data.data(), c.length, 0x1000), 1);
        SetLogThreshold(LogLevel::Info);
        EXPECT_TRUE(WaitWriteOver());
        EXPECT_EQ(board->BulkTotal() - before, c.wantSent);
        const std::string cut =
            "image write of " + std::to_string(c.length) + " bytes at 0x00001000 cut to " + std::to_string(c.wantSent);
        EXPECT_EQ(log.Contains("board", cut), c.wantTrace) << cut;
        for (const auto& line : log.Lines())
            EXPECT_EQ(line.level, LogLevel::Debug) << line.message;
        // The board is prepared and its registers written even when nothing is sent.
        size_t prepares = 0;
        for (const auto& r : board->TransferLog())
            prepares += !r.bulk && r.request == 0xB1;
        EXPECT_EQ(prepares, 1u);
        EXPECT_EQ(Writes(2).size(), 2u);
        EXPECT_EQ(IMG_CheckLastWdIsOk(), 1);
    }
    EXPECT_EQ(board->ImageMemory(0x1000, 8192), std::vector<uint8_t>(data.begin(), data.begin() + 8192));
}

TEST_F(ImageWrite, ASecondWriteIsRefusedWhileOneRunsAndAnAbortEndsIt)
{
    const std::vector<uint8_t> data = ImagePattern(0x4000, 3); // 16 KB: small enough for the pointer check to pass
    board->HoldBulk(true);
    ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), 0), 1);
    EXPECT_EQ(IMG_WriteIsOver(), 0);
    EXPECT_EQ(IMG_WriteImgData(data.data(), int(data.size()), 0x100000), 0);
    EXPECT_EQ(IMG_AbortWriteData(), 1);
    board->InjectFault(0, 1, SimFault::Fail); // the held transfer moves nothing
    board->HoldBulk(false);
    ASSERT_TRUE(WaitWriteOver());
    EXPECT_EQ(quandle::LastImageWriteEnd(), quandle::ImageWriteEnd::Short);
    // The block is not in memory, whatever its length: the check says so.
    EXPECT_EQ(IMG_CheckLastWdIsOk(), 0);
    EXPECT_EQ(BulkTransfers(*board), 1u);

    // The next write starts afresh.
    ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), 0), 1);
    ASSERT_TRUE(WaitWriteOver());
    EXPECT_EQ(IMG_CheckLastWdIsOk(), 1);
    EXPECT_EQ(board->ImageMemory(0, data.size()), data);
}

TEST_F(ImageWrite, ClosingTheBoardEndsARunningWriteBeforeTheDeviceGoes)
{
    const std::vector<uint8_t> data = ImagePattern(0x4000, 6);
    board->HoldBulk(true);
    ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), 0), 1);
    board->InjectFault(0, 1, SimFault::Fail); // the held transfer moves nothing: only the close ends the write
    std::atomic<bool> closed{false};
    std::atomic<int> overAtClose{-1};
    std::thread closer([&] {
        SYS_CloseDevice();
        overAtClose = IMG_WriteIsOver();
        closed = true;
    });
    // The writer is inside its transfer, which the board holds: the close must wait for it.
    for (int i = 0; i < 100000 && !closed; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(closed.load());
    board->HoldBulk(false);
    closer.join();
    EXPECT_EQ(overAtClose.load(), 1);
    EXPECT_EQ(quandle::LastImageWriteEnd(), quandle::ImageWriteEnd::Short);
    EXPECT_EQ(USB_RegRead(0), 0xFFFFFFFFu); // closed
}

// A program may close the board from an object destroyed after its thread's own thread-local objects (a static
// object's destructor at exit runs after the main thread's): the close still takes and releases its locks. Here
// the thread-local closer is made before the thread's first board call, so it goes after the library's
// per-thread state.
TEST_F(ImageWrite, TheBoardClosesFromAThreadsLastDestructor)
{
    struct CloseAtThreadEnd
    {
        ~CloseAtThreadEnd() { SYS_CloseDevice(); }
    };
    std::thread closer([] {
        thread_local CloseAtThreadEnd closeAtEnd;
        (void)&closeAtEnd;
        const std::vector<uint8_t> data = ImagePattern(0x4000, 9);
        ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), kBank1), 1);
        ASSERT_TRUE(WaitWriteOver());
    });
    closer.join();
    EXPECT_EQ(IMG_WriteIsOver(), 1);
    EXPECT_EQ(USB_RegRead(0), 0xFFFFFFFFu); // closed
}

TEST_F(ImageWrite, AWriteThatMissesItsDeadlineEndsShort)
{
    struct Case
    {
        const char* name;
        uint32_t bytesPerMs;
        int stalls;
        size_t length;
        bool wantWhole;
        size_t wantTransfers;
    };
    const Case cases[] = {
        // Every transfer stalls for its 1,000 ms time-out: the sixth passes the 5,000 ms deadline.
        {"stalled board", 0, 100, 0x2000, false, 6},
        // 1,000 bytes a millisecond: a 1 MB transfer moves 1,000,000 bytes in its second, so 4 MB arrive in
        // five transfers and 4.2 s; 8 MB would need 8.4 s.
        {"slow board, in time", 1000, 0, 0x400000, true, 5},
        {"slow board, too much", 1000, 0, 0x800000, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->ClearLogs();
        board->ClearFaults();
        board->SetBulkBytesPerMs(c.bytesPerMs);
        board->InjectFault(0, c.stalls, SimFault::Stall);
        const std::vector<uint8_t> data = ImagePattern(c.length, 4);
        const uint64_t start = clock.NowMs();
        CLogCapture log;
        ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), kBank1), 1);
        ASSERT_TRUE(WaitWriteOver());
        const uint64_t elapsed = clock.NowMs() - start;
        EXPECT_EQ(BulkTransfers(*board), c.wantTransfers);
        EXPECT_EQ(quandle::LastImageWriteEnd() == quandle::ImageWriteEnd::Complete, c.wantWhole);
        EXPECT_EQ(IMG_CheckLastWdIsOk(), c.wantWhole ? 1 : 0);
        EXPECT_EQ(log.Contains("board", "ended short"), !c.wantWhole);
        if (!c.wantWhole) {
            EXPECT_GT(elapsed, quandle::kImageWriteDeadlineMs);
            EXPECT_EQ(board->WritePointer() - kBank1, uint32_t(quandle::ImageBytesSent()));
        }
    }
    board->SetBulkBytesPerMs(0);
}

// The writer reports after every piece it tries, whatever the piece moved, and once more at its end; a caller
// waiting for the next report wakes on each, without the clock, and learns when no write runs any more.
TEST_F(ImageWrite, TheWriterReportsEveryPieceItTriesAndItsEnd)
{
    uint32_t reports = 0;
    uint32_t idle = 99;
    EXPECT_EQ(IMG_WriteProgress(&reports, &idle, 1), 0); // no write: the wait returns at once
    const uint32_t before = reports;
    board->InjectFault(0, 2, SimFault::Stall); // two tries move nothing until their time-out, the third sends
    const std::vector<uint8_t> data = ImagePattern(0x2000, 8);
    board->HoldBulk(true);
    ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), 0), 1);
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(IMG_WriteProgress(&reports, &idle, 0), 1);
    EXPECT_EQ(reports, before);
    EXPECT_EQ(idle, 0u);
    board->HoldBulk(false);
    int wakes = 0;
    while (IMG_WriteProgress(&reports, &idle, 1))
        ++wakes;
    EXPECT_EQ(reports - before, 4u); // three pieces, then the end
    EXPECT_LE(wakes, 3);
    EXPECT_EQ(idle, 2u);
    EXPECT_EQ(quandle::ImageBytesSent(), int32_t(data.size()));
    EXPECT_EQ(IMG_WriteIsOver(), 1);
    EXPECT_EQ(quandle::LastImageWriteEnd(), quandle::ImageWriteEnd::Complete);
    // Only the two stalled transfers took time.
    EXPECT_EQ(clock.NowMs() - start, 2000u);
}

// A board that takes nothing: the writer pauses on the clock between its tries, so that its deadline comes (on a
// virtual clock too) and it ends short, rather than retrying as fast as it can.
TEST_F(ImageWrite, AWriterWhosePiecesMoveNothingPausesUntilItsDeadline)
{
    board->InjectFault(0, 1000000, SimFault::Fail);
    const std::vector<uint8_t> data = ImagePattern(0x2000, 7);
    const uint64_t start = clock.NowMs();
    ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), 0), 1);
    ASSERT_TRUE(WaitWriteOver());
    EXPECT_EQ(quandle::LastImageWriteEnd(), quandle::ImageWriteEnd::Short);
    EXPECT_GT(clock.NowMs() - start, quandle::kImageWriteDeadlineMs);
    EXPECT_LE(BulkTransfers(*board), quandle::kImageWriteDeadlineMs / quandle::kImageRetryPauseMs + 2);
    EXPECT_EQ(quandle::ImageBytesSent(), 0);
}

TEST_F(ImageWrite, TheCheckComparesTheWritePointerAndFailsWhenItCannotBeRead)
{
    const std::vector<uint8_t> data = ImagePattern(0x8000, 5); // 2,048 units of 16 bytes
    const uint32_t start = 0x20000;
    ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), start), 1);
    ASSERT_TRUE(WaitWriteOver());
    struct Case
    {
        const char* name;
        uint32_t pointerUnits; // what register 136 reads
        int readFailures;
        int want;
    };
    const uint32_t end = (start + uint32_t(data.size())) / 16;
    const Case cases[] = {
        {"reached", end, 0, 1},
        {"lags by the slack", end - 1024, 0, 1},
        {"lags by more", end - 1025, 0, 0},
        {"unreadable", end, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->SetReadHook(136, [v = c.pointerUnits](CSimBoard&, uint16_t) { return v; });
        board->InjectFault(0xB3, c.readFailures, SimFault::Fail);
        EXPECT_EQ(IMG_CheckLastWdIsOk(), c.want);
        board->ClearFaults();
    }
}

TEST_F(ImageWrite, CrcRequestFailures)
{
    const std::vector<uint8_t> data = ImagePattern(4096, 6);
    board->SetImageMemory(0x800, data);
    const uint32_t good = Crc32NoFinalXor(data.data(), data.size());

    board->SetCrcWrong(true);
    EXPECT_NE(IMG_GetMemDataCrc(0x800, 4096), good);
    board->SetCrcWrong(false);

    // The unit never reports done: 1,000 polls, 1 ms apart.
    board->SetCrcReads(CSimBoard::kNever);
    board->ClearLogs();
    const uint64_t before = clock.NowMs();
    EXPECT_EQ(IMG_GetMemDataCrc(0x800, 4096), 0xFFFFFFFFu);
    EXPECT_EQ(board->RegisterReads(2), 1001u);
    EXPECT_EQ(clock.NowMs() - before, 1000u);
    board->SetCrcReads(3);

    // The length register cannot be written.
    board->SetWriteHook(3, [](CSimBoard& b, uint16_t r, uint32_t v) {
        b.SetRegisterLocked(r, v);
        b.InjectFault(0xB5, 5, SimFault::Fail);
    });
    EXPECT_EQ(IMG_GetMemDataCrc(0x800, 4096), 0xFFFFFFFEu);
    board->SetWriteHook(3, nullptr);
    board->ClearFaults();

    // The address register cannot be written.
    board->InjectFault(0xB5, 5, SimFault::Fail);
    EXPECT_EQ(IMG_GetMemDataCrc(0x800, 4096), 0xFFFFFFFFu);
    board->ClearFaults();
    EXPECT_EQ(IMG_GetMemDataCrc(0x800, 4096), good);
}

TEST(ImageCrc, HostCrcHasNoFinalInversion)
{
    EXPECT_EQ(IMG_CalDataCrc("abc", 3), 0xCADBBE3Du);
    EXPECT_EQ(IMG_CalDataCrc(nullptr, 0), 0xFFFFFFFFu);
}

namespace {

bool SourceBit(const std::vector<uint8_t>& src, int rowLength, int row, int p)
{
    return (src[size_t(row * rowLength + p / 8)] >> (7 - p % 8)) & 1;
}

// The conversion as its definition reads, one bit at a time.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& src, int rowLength, int rows, int stride, int g,
                               bool forward, bool reverse)
{
    const int bits = rowLength * 8;
    std::vector<uint8_t> out(size_t(bits / g * stride), 0);
    for (int k = 0; k < bits / g; ++k) {
        const int p0 = forward ? k * g : bits - (k + 1) * g;
        for (int r = 0; r < rows; ++r)
            for (int j = 0; j < g; ++j)
                if (SourceBit(src, rowLength, reverse ? rows - 1 - r : r, p0 + j)) {
                    const int q = r * g + j;
                    out[size_t(k * stride + q / 8)] |= uint8_t(0x80 >> (q % 8));
                }
    }
    return out;
}

} // namespace

TEST(ImageConvert, EightRowsOfOneByteTranspose)
{
    const std::vector<uint8_t> src = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01 | 0x80};
    std::vector<uint8_t> dst(8, 0);
    ASSERT_EQ(IMG_DataRcConvert(src.data(), dst.data(), 1, 8, 1, 1, 1, 0), 1);
    for (int k = 0; k < 8; ++k)
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ((dst[size_t(k)] >> (7 - r)) & 1, (src[size_t(r)] >> (7 - k)) & 1) << k << " " << r;
}

TEST(ImageConvert, MatchesTheBitDefinition)
{
    struct Case
    {
        int rowLength, rows, stride, g;
        bool forward, reverse;
    };
    const Case cases[] = {
        {1, 8, 1, 1, true, false}, {3, 8, 2, 1, false, false},  {2, 16, 4, 2, true, true},
        {4, 8, 4, 4, false, true}, {5, 24, 24, 8, true, false}, {2, 8, 3, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rowLength << "x" << c.rows << " g" << c.g << " f" << c.forward << " r" << c.reverse);
        const std::vector<uint8_t> src = ImagePattern(size_t(c.rowLength * c.rows), uint32_t(c.g * 7 + c.rows));
        std::vector<uint8_t> dst(size_t(c.rowLength * 8 / c.g * c.stride), 0);
        ASSERT_EQ(IMG_DataRcConvert(src.data(), dst.data(), c.rowLength, c.rows, c.stride, c.g, c.forward, c.reverse),
                  1);
        EXPECT_EQ(dst, Reference(src, c.rowLength, c.rows, c.stride, c.g, c.forward, c.reverse));
    }
}

TEST(ImageConvert, RefusesWhatItCannotConvert)
{
    uint8_t src[64] = {1}, dst[512] = {};
    struct Case
    {
        const uint8_t* s;
        uint8_t* d;
        int rowLength, rows, g;
    };
    const Case cases[] = {
        {nullptr, dst, 1, 8, 1}, {src, nullptr, 1, 8, 1}, {src, dst, 0, 8, 1}, {src, dst, 1, 7, 1},
        {src, dst, 1, 12, 1},    {src, dst, 1, 0, 1},     {src, dst, 1, 8, 3}, {src, dst, 1, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IMG_DataRcConvert(c.s, c.d, c.rowLength, c.rows, 8, c.g, 1, 0), 0);
    EXPECT_EQ(std::count(dst, dst + sizeof dst, 0), long(sizeof dst));
}
