/*
 * Exercises CSimBoard through the calls a host makes, under a virtual clock, so time-dependent
 * behaviour such as re-enumeration moves only when a test calls Advance. The helper Ctrl
 * enumerates again before every control transfer and names the generation of the last listed
 * device. It also cuts the caller's buffer to the length the transfer reports, which is why tests
 * refill their buffers before reusing them. Each test builds its own board, from a default or
 * adjusted SimScenario.
 */
#include "sim/board.h"
#include "sim/usb_backend.h"

#include "platform/kernel/clock.h"
#include "platform/usb/identity.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct SimBoardTest : ::testing::Test
{
    // CClockScope makes this clock the one the board reads, for the fixture's lifetime.
    CVirtualClock clock;
    CClockScope scope{clock};
};

bool Ctrl(CSimBoard& b, UsbDirection dir, uint8_t req, uint16_t val, uint16_t idx, std::vector<uint8_t>& data)
{
    // Other devices are listed before the board, so the last entry carries the generation the
    // transfer must name; each call also counts as one enumeration.
    uint64_t gen = b.Enumerate().back().generation;
    int32_t len = int32_t(data.size());
    bool ok = b.ControlTransfer(gen, dir, req, val, idx, data.data(), len);
    // The length comes back as the bytes that moved, so an IN reply shorter than asked shrinks the
    // vector.
    data.resize(size_t(len));
    return ok;
}

} // namespace

TEST_F(SimBoardTest, ComesBackAsTheApplicationAfterTheReenumerationTime)
{
    SimScenario s;
    s.mode = SimBoardMode::Bootloader;
    s.reenumerateMs = 1500;
    CSimBoard board(s);
    auto devices = board.Enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(ClassifyBoardIdentity(devices[0].vendorId, devices[0].productId), BoardIdentity::Bootloader);
    EXPECT_TRUE(board.IsBootloaderRunning(devices[0].generation));
    EXPECT_EQ(board.DownloadFirmware(devices[0].generation, {1, 2, 3}), 0);
    EXPECT_FALSE(board.IsPresent(devices[0].generation)); // the old handle is gone
    // With reenumerateMs 1500 the board is still away 1499 ms after the download and back at
    // exactly 1500.
    clock.Advance(1499);
    EXPECT_TRUE(board.Enumerate().empty());
    clock.Advance(1);
    devices = board.Enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(ClassifyBoardIdentity(devices[0].vendorId, devices[0].productId), BoardIdentity::Application);
    EXPECT_FALSE(board.FpgaConfigured()); // a cold board
    std::vector<uint8_t> reply(8);
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xB3, 0, 15, reply));
    // The first byte echoes the request code; with the FPGA cold, register 15 reads the scenario's
    // unconfigured value, zero here.
    EXPECT_EQ(reply, (std::vector<uint8_t>{0xB3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(board.FirmwareDownloads(), (std::vector<std::vector<uint8_t>>{{1, 2, 3}}));
}

TEST_F(SimBoardTest, ServesNoBoardRequestsInBootloaderMode)
{
    SimScenario s;
    s.mode = SimBoardMode::Bootloader;
    CSimBoard board(s);
    std::vector<uint8_t> reply(8);
    // In boot-loader mode the board's vendor requests stall, so even a register read is refused.
    EXPECT_FALSE(Ctrl(board, UsbDirection::In, 0xB3, 0, 0, reply));
}

TEST_F(SimBoardTest, ChecksTheFpgaConfigurationSequence)
{
    SimScenario s;
    s.fpgaConfigured = false;
    CSimBoard board(s);
    std::vector<uint8_t> piece(64, 0x5A), reply(16);
    // Data or end without a start are refused.
    EXPECT_FALSE(Ctrl(board, UsbDirection::Out, 0xBD, 64, 0, piece));
    // Ctrl left piece at whatever length the refused transfer reported, so it is restored to 64
    // bytes.
    piece.assign(64, 0x5A);
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xBE, 64, 0, reply));
    // An end without a start still completes as a transfer; only the missing echo shows the
    // refusal.
    EXPECT_NE(reply[0], 0xBE);
    // A piece whose length is not its wValue is refused; an end naming another piece length fails.
    reply.assign(16, 0);
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xBC, 64, 0, reply));
    EXPECT_EQ(reply[0], 0xBC);
    // The piece holds 64 bytes but wValue says 32, so it stalls and the capture keeps only what it
    // had.
    EXPECT_FALSE(Ctrl(board, UsbDirection::Out, 0xBD, 32, 0, piece));
    piece.assign(64, 0x5A);
    ASSERT_TRUE(Ctrl(board, UsbDirection::Out, 0xBD, 64, 0, piece));
    reply.assign(16, 0);
    // The last piece was 64 bytes, so an end naming 32 is refused and the FPGA stays unconfigured.
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xBE, 32, 0, reply));
    EXPECT_NE(reply[0], 0xBE);
    EXPECT_FALSE(board.FpgaConfigured());
    // A whole sequence configures it and register 15 then holds the card version.
    reply.assign(16, 0);
    // A new start drops the earlier capture: the result below is 64 + 10 = 74 bytes, without the
    // 64-byte piece sent before.
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xBC, 64, 0, reply));
    ASSERT_TRUE(Ctrl(board, UsbDirection::Out, 0xBD, 64, 0, piece));
    std::vector<uint8_t> last(10, 0xFF);
    ASSERT_TRUE(Ctrl(board, UsbDirection::Out, 0xBD, 10, 0, last));
    reply.assign(16, 0);
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xBE, 10, 0, reply));
    EXPECT_EQ(reply[0], 0xBE);
    EXPECT_TRUE(board.FpgaConfigured());
    EXPECT_EQ(board.FpgaPieceLengths(), (std::vector<uint32_t>{64, 10}));
    EXPECT_EQ(board.FpgaImage().size(), 74u);
    EXPECT_EQ(board.Register(15), s.cardVersion);
}

TEST_F(SimBoardTest, EepromStagesAreWrittenWholeAtTheDecodedAddress)
{
    CSimBoard board;
    std::vector<uint8_t> stage(64);
    for (int i = 0; i < 64; ++i)
        stage[size_t(i)] = uint8_t(i);
    // wValue 6 selects bank 6 & 3 = 2 and, with bit 2 set, address 0x1230 + 0x10000 = 0x11230.
    ASSERT_TRUE(Ctrl(board, UsbDirection::Out, 0xBA, 4 | 2, 0x1230, stage));
    EXPECT_EQ(board.Eeprom(2, 0x11230, 64), stage);
    // The byte right after the 64-byte stage, and the same wIndex without the high bit, stay
    // erased.
    EXPECT_EQ(board.Eeprom(2, 0x11270, 1), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(board.Eeprom(2, 0x01230, 1), std::vector<uint8_t>{0xFF});
    std::vector<uint8_t> back(20);
    // Reading with the same wValue and wIndex decodes the same address, so the first 20 bytes come
    // back.
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xB9, 6, 0x1230, back));
    EXPECT_EQ(back, std::vector<uint8_t>(stage.begin(), stage.begin() + 20));
    std::vector<uint8_t> shortStage(32, 0);
    EXPECT_FALSE(Ctrl(board, UsbDirection::Out, 0xBA, 0, 0, shortStage)); // the stage is always 64 bytes
}

TEST_F(SimBoardTest, FaultsHitTheNamedRequestForTheGivenAttempts)
{
    CSimBoard board;
    // Faults for one code are taken in the order injected: the two Fail attempts first, then the
    // Garble.
    board.InjectFault(0xB3, 2, SimFault::Fail);
    board.InjectFault(0xB3, 1, SimFault::Garble);
    std::vector<uint8_t> reply(8);
    EXPECT_FALSE(Ctrl(board, UsbDirection::In, 0xB3, 0, 15, reply));
    reply.assign(8, 0);
    EXPECT_FALSE(Ctrl(board, UsbDirection::In, 0xB3, 0, 15, reply));
    reply.assign(8, 0);
    // A fault injected for 0xB3 leaves 0xB0 alone and is not used up by it.
    EXPECT_TRUE(Ctrl(board, UsbDirection::In, 0xB0, 0, 0, reply)); // other codes are untouched
    reply.assign(8, 0);
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xB3, 0, 15, reply));
    // The garbled reply has its first byte inverted, so the echo reads as the complement of 0xB3.
    EXPECT_EQ(reply[0], uint8_t(~0xB3));
    reply.assign(8, 0);
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xB3, 0, 15, reply));
    EXPECT_EQ(reply[0], 0xB3);
    EXPECT_EQ(board.RegisterReads(15), 2u); // failed attempts never reached the register file
    // Failed transfers are logged as well: two failures, the 0xB0 read and two good reads make
    // five.
    EXPECT_EQ(board.TransferLog().size(), 5u);
}

TEST_F(SimBoardTest, ReadCountsStartAtZeroAndClearWithTheLogs)
{
    CSimBoard board;
    // 0xFFFF is the highest register index; a board starts with it zero and unread.
    EXPECT_EQ(board.Register(0xFFFF), 0u); // a register no scenario sets
    EXPECT_EQ(board.RegisterReads(0xFFFF), 0u);
    std::vector<uint8_t> reply(8);
    for (int i = 0; i < 2; ++i) {
        reply.assign(8, 0);
        ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xB3, 0, 0xFFFF, reply));
    }
    EXPECT_EQ(board.RegisterReads(0xFFFF), 2u);
    // ClearLogs resets the per-register read counts along with the logs, and counting starts again
    // from zero.
    board.ClearLogs();
    EXPECT_EQ(board.RegisterReads(0xFFFF), 0u);
    reply.assign(8, 0);
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xB3, 0, 0xFFFF, reply));
    EXPECT_EQ(board.RegisterReads(0xFFFF), 1u);
}

TEST_F(SimBoardTest, WriteHooksReplaceStorageAndWritesAreLoggedWithTime)
{
    CSimBoard board;
    // The hook stores the value with bit 0 cleared, so the 3 written below is stored as 2.
    board.SetWriteHook(2, [](CSimBoard& b, uint16_t reg, uint32_t v) { b.SetRegisterLocked(reg, v & ~1u); });
    std::vector<uint8_t> value = {0x03, 0, 0, 0};
    clock.Advance(250);
    ASSERT_TRUE(Ctrl(board, UsbDirection::Out, 0xB5, 1, 2, value));
    EXPECT_EQ(board.Register(2), 2u);
    auto writes = board.RegisterWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 2);
    // The write log keeps the value the host sent (3), not the value the hook stored.
    EXPECT_EQ(writes[0].value, 3u);
    // The record carries the clock's time at the write, 250 ms after the start.
    EXPECT_EQ(writes[0].timeMs, clock.NowMs());
}

// A board that keeps no logs (a program's, printing for hours) works as before and counts its reads; it logs
// again once asked.
TEST_F(SimBoardTest, WithoutLogsTheBoardWorksAsBeforeAndLogsNothing)
{
    CSimBoard board;
    board.KeepLogs(false);
    std::vector<uint8_t> value = {0x03, 0, 0, 0};
    ASSERT_TRUE(Ctrl(board, UsbDirection::Out, 0xB5, 1, 2, value));
    std::vector<uint8_t> reply(8);
    ASSERT_TRUE(Ctrl(board, UsbDirection::In, 0xB3, 0, 2, reply));
    // Byte 4 of the reply holds the low byte of the register value.
    EXPECT_EQ(reply[4], 3u);
    EXPECT_EQ(board.Register(2), 3u);
    // Read counts go on while logs are off.
    EXPECT_EQ(board.RegisterReads(2), 1u);
    EXPECT_TRUE(board.TransferLog().empty());
    EXPECT_TRUE(board.RegisterWrites().empty());
    board.KeepLogs(true);
    ASSERT_TRUE(Ctrl(board, UsbDirection::Out, 0xB5, 1, 2, value));
    // Only the write made after logging resumed is recorded; nothing from the time logs were off.
    EXPECT_EQ(board.TransferLog().size(), 1u);
    EXPECT_EQ(board.RegisterWrites().size(), 1u);
}

TEST_F(SimBoardTest, ListsOtherDevicesFirstAndDropsTheBoardWhenUnplugged)
{
    SimScenario s;
    s.extraDevices = 2;
    CSimBoard board(s);
    // The board lives on the stack, so the shared pointer is given a deleter that frees nothing.
    CSimUsbBackend backend(std::shared_ptr<CSimBoard>(&board, [](CSimBoard*) {}));
    // The bus reports the board leaving and arriving, each once.
    std::vector<bool> changes;
    SetUsbDeviceChangeHandler([&changes](bool arrived) { changes.push_back(arrived); });
    auto list = backend.CreateDeviceList(nullptr);
    // Two extra devices plus the board make three, with the board at index 2.
    ASSERT_EQ(list->DeviceCount(), 3);
    ASSERT_TRUE(list->Open(0));
    EXPECT_EQ(ClassifyBoardIdentity(list->VendorId(), list->ProductId()), BoardIdentity::None);
    ASSERT_TRUE(list->Open(2));
    EXPECT_EQ(ClassifyBoardIdentity(list->VendorId(), list->ProductId()), BoardIdentity::Application);
    EXPECT_TRUE(list->IsSuperSpeed());
    board.Unplug();
    uint8_t reply[8];
    int32_t len = 8;
    // A list opened before the unplug also fails its transfers afterwards.
    EXPECT_FALSE(list->ControlTransfer(UsbDirection::In, 0xB0, 0, 0, reply, len));
    EXPECT_EQ(backend.CreateDeviceList(nullptr)->DeviceCount(), 2);
    // A second Unplug and a second Replug change nothing, and the handler is not called again for
    // them.
    board.Unplug();
    board.Replug();
    board.Replug();
    EXPECT_EQ(backend.CreateDeviceList(nullptr)->DeviceCount(), 3);
    // The handler holds a reference to changes, so it is removed before the test ends.
    SetUsbDeviceChangeHandler(nullptr);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

// Image memory holds every store where it landed, whatever the stores' sizes and order: a store of many pages
// starting inside a page, a few bytes in a page far from it, the rest of the first store's run after them, and
// the bytes of a partly written page that nothing wrote read 0.
TEST_F(SimBoardTest, ImageMemoryKeepsEveryStoreWhereItLanded)
{
    auto pattern = [](size_t n, uint32_t seed) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = uint8_t((i * 131 + seed) % 251 + 1);
        return v;
    };
    CSimBoard b;
    // 0x20001234 lies 0x1234 bytes into its 64 KB page; the 3 MB store from there spans 49 pages
    // and ends 0x1234 bytes into the last one.
    const uint32_t first = 0x20000000 + 0x1234;
    const std::vector<uint8_t> a = pattern(size_t(3) << 20, 1);
    const std::vector<uint8_t> far = pattern(100, 2);
    const std::vector<uint8_t> rest = pattern(size_t(1) << 20, 3);
    b.SetImageMemory(first, a);
    b.SetImageMemory(0x7000100, far);
    // rest starts at 0x20301234, inside the partly written last page of a.
    b.SetImageMemory(first + uint32_t(a.size()), rest);

    EXPECT_EQ(b.ImageMemory(first, a.size()), a);
    EXPECT_EQ(b.ImageMemory(0x7000100, far.size()), far);
    EXPECT_EQ(b.ImageMemory(first + uint32_t(a.size()), rest.size()), rest);
    EXPECT_EQ(b.ImageMemory(0x20000000, 0x1234), std::vector<uint8_t>(0x1234, 0));
    EXPECT_EQ(b.ImageMemory(0x7000000, 0x100), std::vector<uint8_t>(0x100, 0));
    const uint32_t end = first + uint32_t(a.size() + rest.size());
    // end is 0x20401234, so the 0x10000 - 0x1234 = 0xEDCC bytes up to its page's end were never
    // written and read 0.
    EXPECT_EQ(b.ImageMemory(end, 0x10000 - end % 0x10000), std::vector<uint8_t>(0x10000 - end % 0x10000, 0));
}
