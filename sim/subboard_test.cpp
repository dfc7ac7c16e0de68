// The simulated board's image path, CRC unit, mailbox and microcontroller, driven as a host would, from the
// board's side of the protocol.
#include "sim/board.h"

#include "common/checksum.h"
#include "platform/kernel/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct SimSide : ::testing::Test
{
    CVirtualClock clock;
    CClockScope scope{clock};
};

struct Host
{
    CSimBoard& b;
    uint64_t gen = b.Enumerate().back().generation;
    void Write(uint16_t reg, uint32_t v)
    {
        uint8_t d[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        int32_t n = 4;
        ASSERT_TRUE(b.ControlTransfer(gen, UsbDirection::Out, 0xB5, 1, reg, d, n));
    }
    uint32_t Read(uint16_t reg)
    {
        uint8_t d[8] = {};
        int32_t n = 8;
        EXPECT_TRUE(b.ControlTransfer(gen, UsbDirection::In, 0xB3, 0, reg, d, n));
        return uint32_t(d[4]) | uint32_t(d[5]) << 8 | uint32_t(d[6]) << 16 | uint32_t(d[7]) << 24;
    }
    void Prepare()
    {
        uint8_t d[8] = {};
        int32_t n = 8;
        ASSERT_TRUE(b.ControlTransfer(gen, UsbDirection::In, 0xB1, 0, 0, d, n));
    }
    int32_t Bulk(const std::vector<uint8_t>& data, uint32_t timeoutMs = 1000)
    {
        int32_t n = int32_t(data.size());
        b.BulkOut(gen, data.data(), n, timeoutMs);
        return n;
    }
};

} // namespace

TEST_F(SimSide, BulkDataLandsOnlyInAnArmedWrite)
{
    CSimBoard board;
    Host host{board};
    const std::vector<uint8_t> data(4096, 0x5A);
    host.Bulk(data); // nothing prepared
    EXPECT_EQ(board.StrayBulkBytes(), 4096u);
    host.Write(3, 0x200); // 0x10000
    host.Write(2, 0x100);
    host.Write(2, 0x002);
    host.Bulk(data); // write mode without 0xB1
    EXPECT_EQ(board.StrayBulkBytes(), 8192u);
    host.Write(2, 0);
    host.Prepare();
    host.Write(2, 0x100);
    host.Write(2, 0x002);
    host.Bulk(data);
    host.Bulk(data);
    EXPECT_EQ(board.StrayBulkBytes(), 8192u);
    EXPECT_EQ(board.ImageMemory(0x10000, 8192), std::vector<uint8_t>(8192, 0x5A));
    EXPECT_EQ(host.Read(136), (0x10000u + 8192) / 16);
    host.Write(2, 0); // write mode off ends the write
    host.Bulk(data);
    EXPECT_EQ(board.StrayBulkBytes(), 12288u);
}

// The byte log of bulk transfers is kept only while a test asks for it; image memory gets the data either way.
TEST_F(SimSide, BulkBytesAreKeptOnlyWhenAskedFor)
{
    CSimBoard board;
    Host host{board};
    const std::vector<uint8_t> first(1000, 0x11), second(500, 0x22);
    host.Write(3, 0x200); // 0x10000
    host.Prepare();
    host.Write(2, 0x100);
    host.Write(2, 0x002);
    host.Bulk(first);
    EXPECT_TRUE(board.BulkBytes().empty());
    board.KeepBulkBytes(true);
    host.Bulk(second);
    EXPECT_EQ(board.BulkBytes(), second);
    EXPECT_EQ(board.ImageMemory(0x10000 + 1000, 500), second);
    EXPECT_EQ(board.ImageMemory(0x10000, 1000), first);
    board.KeepBulkBytes(false);
    host.Bulk(first);
    EXPECT_TRUE(board.BulkBytes().empty());
    EXPECT_EQ(board.BulkTotal(), 2500u);
}

TEST_F(SimSide, TheWritePointerFollowsTheBandwidth)
{
    SimScenario s;
    s.bulkBytesPerMs = 100;
    CSimBoard board(s);
    Host host{board};
    host.Prepare();
    host.Write(2, 0x100);
    host.Write(2, 0x002);
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(host.Bulk(std::vector<uint8_t>(5000, 1)), 5000); // lasts 50 ms
    EXPECT_EQ(clock.NowMs() - start, 50u);
    EXPECT_EQ(host.Bulk(std::vector<uint8_t>(200000, 1), 1000), 100000); // the time-out cuts it
    EXPECT_EQ(clock.NowMs() - start, 1050u);
    EXPECT_EQ(board.WritePointer(), 105000u);
}

TEST_F(SimSide, CrcUnitReportsAfterItsReads)
{
    SimScenario s;
    s.crcReads = 2;
    CSimBoard board(s);
    Host host{board};
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    board.SetImageMemory(0x80, bytes);
    host.Write(3, 1);
    host.Write(4, 2);
    host.Write(2, 0x21);
    EXPECT_EQ(host.Read(2) & 0x200, 0u);
    EXPECT_EQ(host.Read(2) & 0x200, 0x200u);
    EXPECT_EQ(host.Read(5), Crc32NoFinalXor(bytes.data(), bytes.size()));
    host.Write(2, 0x200); // bit 9 is the board's; bit 0 written 0 clears it
    EXPECT_EQ(host.Read(2) & 0x200, 0u);
}

// Image memory reads back what was stored last at each byte and 0 where nothing was: zeros stored over written
// bytes clear them, zeros stored where nothing was leave 0, across page boundaries (pages are 64 KB).
TEST_F(SimSide, ImageMemoryReadsTheLastBytesStoredAndZeroElsewhere)
{
    struct Store
    {
        uint32_t address;
        size_t length;
        uint8_t value;
    };
    const Store stores[] = {
        {0x8000, 0x10000, 0x11},  // two pages, each in part
        {0xC000, 0x8000, 0x00},   // zeros over written bytes
        {0x20000, 0x10000, 0x00}, // zeros over a whole page never written
        {0x1F000, 0x2000, 0x00},  // across a boundary, from a written page into one that took only zeros
        {0x2FFFF, 1, 0x22},       // the last byte of a page that so far took only zeros
        {0x30000, 0x10000, 0x33}, // a whole page
        {0x30010, 0x20, 0x00},    // then zeros inside it
    };
    CSimBoard board;
    std::vector<uint8_t> expected(0x50000, 0);
    for (const Store& s : stores) {
        board.SetImageMemory(s.address, std::vector<uint8_t>(s.length, s.value));
        std::fill_n(expected.begin() + s.address, s.length, s.value);
    }
    EXPECT_EQ(board.ImageMemory(0, expected.size()), expected);
}

TEST(SimMcu, FramesAndChecks)
{
    CSimMcu mcu;
    mcu.SetMemory(0x10, {0x01, 0x02, 0x03, 0x04});
    // Read two words.
    EXPECT_EQ(mcu.Word(0xA541), 0);
    EXPECT_EQ(mcu.Word(0x10), 0);
    EXPECT_EQ(mcu.Word(0), 0x0201);
    EXPECT_EQ(mcu.Word(0), 0x0403);
    EXPECT_EQ(mcu.Word(0xA541 ^ 0x10), 0xA541 ^ 0x0201 ^ 0x0403);
    // A write with a wrong check word is refused and changes nothing.
    for (uint16_t w : {0xA500, 0x10, 0xBEEF, 0x1234})
        mcu.Word(w);
    EXPECT_EQ(mcu.Word(0), 0x5A3C);
    EXPECT_EQ(mcu.Memory16(0x10), 0x0201);
    for (uint16_t w : {0xA500, 0x10, 0xBEEF, 0xA500 ^ 0x10 ^ 0xBEEF})
        mcu.Word(w);
    EXPECT_EQ(mcu.Word(0), 0xA5C3);
    EXPECT_EQ(mcu.Memory16(0x10), 0xBEEF);
    // Busy, then ready.
    mcu.busyPolls = 1;
    EXPECT_EQ(mcu.Word(0x0013), 0x1111);
    EXPECT_EQ(mcu.Word(0x0013), 0x1212);
    ASSERT_EQ(mcu.Frames().size(), 3u);
    EXPECT_FALSE(mcu.Frames()[1].ok);
}

// A microcontroller's memory reads 0 until written, through a read frame too.
TEST(SimMcu, MemoryNeverWrittenReadsZero)
{
    CSimMcu mcu;
    EXPECT_EQ(mcu.Memory(0xFFFE, 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(mcu.Word(0xA540), 0);
    EXPECT_EQ(mcu.Word(0x20), 0);
    EXPECT_EQ(mcu.Word(0), 0);
    mcu.SetMemory(0x21, {0x7F});
    EXPECT_EQ(mcu.Memory(0x20, 3), (std::vector<uint8_t>{0, 0x7F, 0}));
}

// Only a select sent to the sub-board itself moves the selection; the same opcode with the forward bit is a word
// for the driver already selected.
TEST(SimSubBoard, OnlyADirectSelectMovesTheSelection)
{
    struct Case
    {
        uint32_t kind;
        uint32_t selectDriver0, selectOpcodeForwarded, selectDriver1;
    } cases[] = {
        {12, 0x81000009, 0xC1002311, 0x81000019},
        {6, 0x81000009, 0xC1000019, 0x81000019},
        {15, 0x92000000, 0xD2000001, 0x92000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CSimSubBoard sub;
        sub.Configure(c.kind, 1, 0x20170101, 0x3);
        sub.Write(0, c.selectDriver0, 0);
        sub.Write(0, c.selectOpcodeForwarded, 0);
        EXPECT_EQ(sub.selected, 0);
        EXPECT_EQ(sub.drivers[0].words, std::vector<uint32_t>{c.selectOpcodeForwarded & 0x3FFFFFFF});
        EXPECT_TRUE(sub.drivers[1].words.empty());
        sub.Write(0, c.selectDriver1, 0);
        sub.Write(0, 0xC5000001, 0);
        EXPECT_EQ(sub.selected, 1);
        EXPECT_EQ(sub.drivers[1].words, std::vector<uint32_t>{0x05000001});
    }
}

TEST(SimScenarioKeys, SubBoardsBandwidthAndCrc)
{
    SimScenario s;
    std::vector<std::string> problems;
    ASSERT_TRUE(ParseSimScenario("subboard1.present = 1\nsubboard1.kind = 15\nsubboard1.head_kind = 4\n"
                                 "subboard1.version = 0x20100101\nsubboard1.drivers = 0xF\n"
                                 "bulk_bytes_per_ms = 400000\ncrc_reads = 0\n",
                                 s, problems))
        << problems.front();
    EXPECT_TRUE(s.subBoards[1].present);
    EXPECT_FALSE(s.subBoards[0].present);
    EXPECT_EQ(s.subBoards[1].kind, 15u);
    EXPECT_EQ(s.subBoards[1].headKind, 4u);
    EXPECT_EQ(s.subBoards[1].version, 0x20100101u);
    EXPECT_EQ(s.subBoards[1].linkedDrivers, 0xFu);
    EXPECT_EQ(s.bulkBytesPerMs, 400000u);
    EXPECT_EQ(s.crcReads, 0u);
    for (const char* bad : {"subboard2.kind = 1\n", "subboard0.kind = 64\n", "subboard0.colour = 1\n"}) {
        SimScenario t;
        EXPECT_FALSE(ParseSimScenario(bad, t, problems)) << bad;
    }
    CSimBoard board(s);
    EXPECT_EQ(board.Register(1) & 3, 2u);
}
