// The board library run end to end through the product's own libusb backend: VELKOR_BOARD is left unset, so the
// USB layer uses libusb, and the host library this program loads is the stand-in with the simulated board behind
// it. What is shown here has otherwise only been shown through the sim backend, which bypasses the backend a real
// installation runs.
#include "board/quandle/internal/image.h"
#include "board/quandle/internal/scramble.h"
#include "board/quandle/quandle.h"
#include "sim/usb_backend.h"
#include "sim/usbhost/host_bus.h"

#include "common/checksum.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/system.h"
#include "platform/usb/trace.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

namespace {

// Gives deterministic pseudo-random bytes: a linear congruential sequence seeded from seed,
// keeping the top byte of each state. Different seeds give different data for each test.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = uint8_t(x >> 24);
    }
    return v;
}

// Appends v little-endian.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A firmware image for the boot loader: a section of 5,000 bytes (two RAM writes), one of 64, the entry point.
std::vector<uint8_t> FirmwareImageFile()
{
    std::vector<uint8_t> image = {0x43, 0x59, 0x00, 0xB0};
    uint32_t sum = 0;
    const std::pair<uint32_t, std::vector<uint8_t>> sections[] = {{0x40000000, Pattern(5000, 7)},
                                                                  {0x40010000, Pattern(64, 8)}};
    for (const auto& [address, bytes] : sections) {
        // The section length is written in 32-bit words, so 5,000 bytes gives 1,250. Both section
        // sizes are multiples of 4, so the word sum below never reads past the end.
        Put32(image, uint32_t(bytes.size() / 4));
        Put32(image, address);
        image.insert(image.end(), bytes.begin(), bytes.end());
        // The check word is the wrapping sum of every section's little-endian 32-bit words.
        for (size_t i = 0; i < bytes.size(); i += 4)
            sum += uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                   uint32_t(bytes[i + 3]) << 24;
    }
    // A section of zero words ends the list. It is followed by the entry point and then the sum.
    Put32(image, 0);
    Put32(image, 0x40000000);
    Put32(image, sum);
    return image;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A trace without its times.
std::vector<std::string> Untimed(const std::vector<std::string>& lines)
{
    // Removes only the leading "t=<digits> " of each line, so traces taken at different clock
    // times compare equal.
    static const std::regex time("^t=[0-9]+ ");
    std::vector<std::string> out;
    for (const std::string& line : lines)
        out.push_back(std::regex_replace(line, time, ""));
    return out;
}

class BoardOverUsb : public ::testing::Test
{
  public:
    void SetUp() override
    {
        // With this unset, the USB layer falls back to its default backend. The assert below
        // checks that nothing left over from an earlier test overrides it.
        unsetenv("VELKOR_BOARD");
        SetUsbBackend(nullptr);
        ASSERT_TRUE(UsbBackendIsDefault());
        // Misuses recorded by earlier tests would otherwise fail this test's TearDown.
        UsbHostClearMisuses();
        // Each test gets a fresh folder, so files from an earlier test are never reused.
        static int counter = 0;
        folder = JoinPath(GetPrivateTempFolder(), "program" + std::to_string(++counter));
        std::filesystem::create_directories(folder);
        firmware = FirmwareImageFile();
        fpga = Pattern(1000, 2);
        // Open reads both images from the folder, scrambled. The tests compare what reached the
        // board with the unscrambled bytes kept in firmware and fpga.
        WriteScrambled("qvkd.dll", firmware);
        WriteScrambled("viru.dll", fpga);
    }

    void TearDown() override
    {
        // The device is closed before the backend and board are dropped, so the backend releases
        // its host-library objects while they still exist. The live-object check below depends on
        // that.
        SYS_CloseDevice();
        SetUsbBackend(nullptr);
        SetUsbTraceFile("");
        SetUsbHostBoard(nullptr);
        // -1 turns off the unplug injection, so it cannot carry into the next test.
        UsbHostUnplugAfterBulk(-1);
        // The backend gives back every object of the host library it took, and breaks none of its rules.
        EXPECT_EQ(UsbHostLive(), UsbHostObjects{});
        EXPECT_TRUE(UsbHostMisuses().empty()) << UsbHostMisuses().front();
    }

    void Use(const SimScenario& s)
    {
        // Each call builds a new board and puts it on the host bus, replacing the previous one.
        board = std::make_shared<CSimBoard>(s);
        SetUsbHostBoard(board);
    }

    void WriteScrambled(const std::string& name, std::vector<uint8_t> bytes)
    {
        quandle::ScrambleBytes(bytes.data(), bytes.size());
        std::ofstream(JoinPath(folder, name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The folder is passed with a trailing slash, which is where Open finds the scrambled images.
    int Open() { return SYS_OpenDevice(nullptr, (folder + "/").c_str()); }

    void OpenReady()
    {
        Use(SimScenario{});
        ASSERT_EQ(Open(), 1);
        // Logs from the open are dropped, so Count and Bulk see only the test's own traffic.
        board->ClearLogs();
    }

    size_t Count(uint8_t request) const
    {
        size_t n = 0;
        for (const SimTransferRecord& r : board->TransferLog())
            n += !r.bulk && r.request == request;
        return n;
    }

    std::vector<SimTransferRecord> Bulk() const
    {
        std::vector<SimTransferRecord> out;
        for (const SimTransferRecord& r : board->TransferLog())
            if (r.bulk) out.push_back(r);
        return out;
    }

    CLogCapture log; // misuse and failures are logged: kept out of the test output
    CVirtualClock clock;
    CClockScope scope{clock};
    std::shared_ptr<CSimBoard> board;
    std::string folder;
    std::vector<uint8_t> firmware;
    std::vector<uint8_t> fpga;
};

} // namespace

TEST_F(BoardOverUsb, AColdBoardIsBroughtUpThroughTheBootLoader)
{
    struct Case
    {
        uint16_t bootloaderProductId;
        bool superSpeed;
        uint32_t fpgaPiece;
    };
    // A super-speed link takes FPGA pieces of 512 bytes, and the other link takes pieces of 64.
    for (const Case& c : {Case{0x00F3, true, 512}, Case{0x0053, false, 64}}) {
        SCOPED_TRACE(c.bootloaderProductId);
        SimScenario s;
        s.mode = SimBoardMode::Bootloader;
        s.bootloaderProductId = c.bootloaderProductId;
        s.superSpeed = c.superSpeed;
        s.cardVersion = 0x20240611;
        Use(s);
        const uint64_t start = clock.NowMs();
        ASSERT_EQ(Open(), 1);
        EXPECT_EQ(SYS_IsFirstPower(), 1);
        // The firmware went into the controller's RAM as the file holds it, and the open waited for the board to
        // come back as itself.
        ASSERT_EQ(board->FirmwareDownloads().size(), 1u);
        EXPECT_EQ(board->FirmwareDownloads()[0], firmware);
        // The virtual clock must pass at least 3,200 ms, covering the waits around re-enumeration.
        EXPECT_GE(clock.NowMs() - start, 200u + 3000u);
        EXPECT_EQ(board->Enumerations(), 2);
        // Then the FPGA, in the pieces of the link's speed, with its 600 bytes of 0xFF.
        ASSERT_TRUE(board->FpgaConfigured());
        std::vector<uint8_t> sent = fpga;
        // 1,000 bytes plus 600 filler gives 1,600. That is 4 pieces at 512 (the last 64 bytes
        // long) or 25 pieces at 64.
        sent.resize(fpga.size() + 600, 0xFF);
        EXPECT_EQ(board->FpgaImage(), sent);
        const std::vector<uint32_t> pieces = board->FpgaPieceLengths();
        ASSERT_EQ(pieces.size(), (sent.size() + c.fpgaPiece - 1) / c.fpgaPiece);
        // The last piece may be shorter, so only the earlier ones are checked for full length.
        for (size_t i = 0; i + 1 < pieces.size(); ++i)
            EXPECT_EQ(pieces[i], c.fpgaPiece);
        EXPECT_EQ(USB_RegRead(15), 0x20240611u);
        EXPECT_EQ(USB_IsSuperDevice(), c.superSpeed ? 1 : 0);
        EXPECT_EQ(SYS_CloseDevice(), 1);
    }
}

TEST_F(BoardOverUsb, AWarmBoardOpensWithoutDownloadOrConfiguration)
{
    SimScenario s;
    s.extraDevices = 2;
    Use(s);
    const uint64_t start = clock.NowMs();
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(SYS_IsFirstPower(), 0);
    EXPECT_TRUE(board->FirmwareDownloads().empty());
    EXPECT_TRUE(board->FpgaPieceLengths().empty());
    EXPECT_EQ(board->Enumerations(), 1);
    EXPECT_LT(clock.NowMs() - start, 3000u);
    EXPECT_EQ(SYS_DeviceIsConnected(), 1);
}

TEST_F(BoardOverUsb, ABoardThatIsAbsentDoesNotComeBackOrCannotBeConfiguredIsNotOpened)
{
    struct Case
    {
        const char* name;
        std::function<void(SimScenario&)> setUp;
        // Cases that need no injected fault keep this no-op.
        std::function<void(CSimBoard&)> fault = [](CSimBoard&) {};
    };
    const Case cases[] = {
        {"no board", [](SimScenario& s) { s.mode = SimBoardMode::NoDevice; }},
        {"FPGA piece failing twice", [](SimScenario& s) { s.fpgaConfigured = false; },
         [](CSimBoard& b) { b.InjectFault(0xBD, 2, SimFault::Fail); }},
        {"FPGA end without answer", [](SimScenario& s) { s.fpgaConfigured = false; },
         [](CSimBoard& b) { b.InjectFault(0xBE, 1, SimFault::Stall); }},
        {"stays a boot loader",
         [](SimScenario& s) {
             s.mode = SimBoardMode::Bootloader;
             s.reenumerate = false;
         }},
        {"download refused",
         [](SimScenario& s) {
             s.mode = SimBoardMode::Bootloader;
             s.downloadResult = 3;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScenario s;
        c.setUp(s);
        Use(s);
        c.fault(*board);
        // Every case must fail the open and leave the FPGA unconfigured.
        EXPECT_EQ(Open(), 0);
        EXPECT_FALSE(board->FpgaConfigured());
        SYS_CloseDevice();
        // After a failed open, a register read gives all ones instead of a board value.
        EXPECT_EQ(USB_RegRead(15), 0xFFFFFFFFu);
        EXPECT_EQ(SYS_DeviceIsConnected(), 0);
    }
}

TEST_F(BoardOverUsb, ABoardAnotherProgramHoldsIsNotOpenedUntilItLetsGo)
{
    Use(SimScenario{});
    // The other program: the board opened with its interface claimed.
    libusb_context* ctx = nullptr;
    ASSERT_EQ(libusb_init(&ctx), 0);
    libusb_device** list = nullptr;
    // The bus shows exactly one device, the board.
    ASSERT_EQ(libusb_get_device_list(ctx, &list), 1);
    libusb_device_handle* other = nullptr;
    ASSERT_EQ(libusb_open(list[0], &other), 0);
    libusb_free_device_list(list, 1);
    ASSERT_EQ(libusb_claim_interface(other, 0), 0);

    // The open fails while the interface is claimed elsewhere.
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(USB_RegRead(15), 0xFFFFFFFFu);
    EXPECT_TRUE(board->TransferLog().empty()); // not a byte went to a board it could not have for itself

    EXPECT_EQ(libusb_release_interface(other, 0), 0);
    libusb_close(other);
    libusb_exit(ctx);
    ASSERT_EQ(Open(), 1);
    // The same process opens the board once the other handle lets go. 0x20170101 is the default
    // scenario's register 15.
    EXPECT_EQ(USB_RegRead(15), 0x20170101u);
}

TEST_F(BoardOverUsb, RegistersAndTheEepromAreReadAndWritten)
{
    OpenReady();
    ASSERT_EQ(USB_RegWrite(0x30, 0x12345678), 1);
    EXPECT_EQ(board->Register(0x30), 0x12345678u);
    board->SetRegister(0x31, 0xCAFEF00D);
    EXPECT_EQ(USB_RegRead(0x31), 0xCAFEF00Du);
    uint8_t version[8] = {};
    ASSERT_EQ(USB_QueryVersion(version), 1);
    EXPECT_EQ(version[0], 0xB0);

    // 200 bytes in the upper half of bank 1: three whole pieces and a remainder of 8, each a 64-byte stage.
    const std::vector<uint8_t> data = Pattern(200, 3);
    // 0x1FE00 is in the upper half of bank 1, so 200 bytes stay inside it.
    const uint32_t address = 0x1FE00;
    board->ClearLogs();
    ASSERT_EQ(USB_EPROM_Write(1, address, data.data(), int(data.size())), 1);
    EXPECT_EQ(board->Eeprom(1, address, data.size()), data);
    EXPECT_EQ(board->Eeprom(1, address + 200, 8), std::vector<uint8_t>(8, 0xFF)); // the filler kept what was there
    EXPECT_EQ(Count(0xBA), 4u);
    std::vector<uint8_t> back(data.size());
    int length = int(back.size());
    ASSERT_EQ(USB_EPROM_Read(1, address, back.data(), &length), 1);
    EXPECT_EQ(length, 200);
    EXPECT_EQ(back, data);
}

TEST_F(BoardOverUsb, A64MegabyteImageLandsByteExactInPiecesOfTheTransferSize)
{
    OpenReady();
    // 64 MB is 67,108,864 bytes.
    const size_t size = 64u << 20;
    const std::vector<uint8_t> data = Pattern(size, 5);
    // 0x2000080 is 32 MB plus 128 bytes.
    const uint32_t address = 0x2000080; // a whole number of 128-byte units
    const std::string trace = JoinPath(folder, "image.trace");
    SetUsbTraceFile(trace);
    ASSERT_EQ(IMG_WriteImgData(data.data(), int(size), address), 1);
    ASSERT_TRUE(quandle::WaitImageWriteOver(INFINITE));
    SetUsbTraceFile("");
    // The library hands the endpoint pieces of up to 30 MB; the backend moves each in transfers of 1 MB.
    std::vector<std::string> handed;
    for (const std::string& line : Untimed(ReadLines(trace)))
        if (line.rfind("bulk", 0) == 0) handed.push_back(line);
    // 30 MB is 31,457,280 bytes. 64 MB minus two of those leaves 4,194,304, which is 4 MB.
    EXPECT_EQ(handed, (std::vector<std::string>{"bulk out len=31457280 ok=1 got=31457280",
                                                "bulk out len=31457280 ok=1 got=31457280",
                                                "bulk out len=4194304 ok=1 got=4194304"}));
    EXPECT_EQ(quandle::LastImageWriteEnd(), quandle::ImageWriteEnd::Complete);
    EXPECT_EQ(IMG_CheckLastWdIsOk(), 1);

    const std::vector<SimTransferRecord> bulk = Bulk();
    // 64 MB in 1 MB transfers gives 64 bulk records, each moved in full.
    ASSERT_EQ(bulk.size(), size / 0x100000);
    for (const SimTransferRecord& r : bulk) {
        EXPECT_EQ(r.length, 0x100000);
        EXPECT_EQ(r.moved, 0x100000);
    }
    // Comparing with EXPECT_TRUE keeps gtest from printing both 64 MB vectors on a mismatch.
    EXPECT_TRUE(board->ImageMemory(address, size) == data) << "image memory differs from the data written";
    EXPECT_EQ(board->StrayBulkBytes(), 0u);
    // The board's CRC must match both the library's own calculation and the checksum helper, which
    // ties all three together.
    const uint32_t crc = IMG_GetMemDataCrc(address, uint32_t(size));
    EXPECT_EQ(crc, IMG_CalDataCrc(data.data(), int(size)));
    EXPECT_EQ(crc, Crc32NoFinalXor(data.data(), size));
}

TEST_F(BoardOverUsb, FailedRequestsEndInTheLibrarysFailures)
{
    struct Case
    {
        const char* name;
        uint8_t request;
        int attempts;
        SimFault fault;
        std::function<uint32_t()> call; // the library call, its result as a number
        uint32_t result;
        size_t tries;     // requests of the code that went to the board
        uint64_t lastsMs; // clock time the call took
    };
    // Each call returns its result as a number, so one table can check both register values and
    // 0/1 results.
    const auto read15 = [] { return USB_RegRead(15); };
    const auto write30 = [] { return uint32_t(USB_RegWrite(0x30, 7)); };
    const auto eepromWrite = [] {
        uint8_t bytes[64] = {1};
        return uint32_t(USB_EPROM_Write(0, 0, bytes, 64));
    };
    const auto version = [] {
        uint8_t bytes[8] = {};
        return uint32_t(USB_QueryVersion(bytes));
    };
    // A fault applies to the first `attempts` requests of that code. For example, 4 failing reads
    // followed by a fifth that succeeds still return the register, after 5 tries. Both stall rows
    // cost 1,000 ms of virtual time per request. A garbled echo costs exactly one extra try.
    const Case cases[] = {
        {"register read failing every attempt", 0xB3, 5, SimFault::Fail, read15, 0xFFFFFFFFu, 5, 0},
        {"register read failing all but the last", 0xB3, 4, SimFault::Fail, read15, 0x20170101u, 5, 0},
        {"register read without answer", 0xB3, 5, SimFault::Stall, read15, 0xFFFFFFFFu, 5, 5000},
        {"register read with a garbled echo", 0xB3, 1, SimFault::Garble, read15, 0x20170101u, 2, 0},
        {"register read cut short", 0xB3, 5, SimFault::Short, read15, 0xFFFFFFFFu, 5, 0},
        {"register write failing", 0xB5, 5, SimFault::Fail, write30, 0, 5, 0},
        {"register write cut short", 0xB5, 5, SimFault::Short, write30, 0, 5, 0},
        {"EEPROM piece failing", 0xBA, 6, SimFault::Fail, eepromWrite, 0, 6, 6},
        {"version without answer", 0xB0, 6, SimFault::Stall, version, 0, 6, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenReady();
        // The fault is set after the open, so only the call under test meets it.
        board->InjectFault(c.request, c.attempts, c.fault);
        const uint64_t start = clock.NowMs();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(Count(c.request), c.tries);
        EXPECT_EQ(clock.NowMs() - start, c.lastsMs);
        // Faults are cleared before the close, so unused attempts cannot affect the close or the
        // next case.
        board->ClearFaults();
        SYS_CloseDevice();
    }
}

TEST_F(BoardOverUsb, BulkFaultsAreRetriedOrEndTheWriteShort)
{
    struct Case
    {
        const char* name;
        SimFault fault;
        int attempts;
        quandle::ImageWriteEnd end;
    };
    const Case cases[] = {
        {"pieces broken off, then taken", SimFault::Fail, 3, quandle::ImageWriteEnd::Complete},
        {"a piece half taken", SimFault::Short, 1, quandle::ImageWriteEnd::Complete},
        {"pieces never taken", SimFault::Stall, 100, quandle::ImageWriteEnd::Short},
    };
    const std::vector<uint8_t> data = Pattern(4u << 20, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenReady();
        // Request code 0 targets the bulk transfers. 100 stalled attempts is more than the write
        // retries, so that case ends Short.
        board->InjectFault(0, c.attempts, c.fault);
        ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), 0), 1);
        ASSERT_TRUE(quandle::WaitImageWriteOver(INFINITE));
        EXPECT_EQ(quandle::LastImageWriteEnd(), c.end);
        const bool whole = c.end == quandle::ImageWriteEnd::Complete;
        EXPECT_EQ(IMG_CheckLastWdIsOk(), whole ? 1 : 0);
        // Memory is compared only for a complete write. After a short one, its contents are not
        // checked.
        if (whole) {
            EXPECT_TRUE(board->ImageMemory(0, data.size()) == data);
        }
        board->ClearFaults();
        SYS_CloseDevice();
    }
}

TEST_F(BoardOverUsb, ADeviceLostInTheMiddleOfAWriteFailsItAndIsOpenedAgainWhenBack)
{
    OpenReady();
    const std::vector<uint8_t> data = Pattern(8u << 20, 11);
    // The device goes away after 3 bulk transfers, so exactly 3 MB of the 8 MB arrive.
    UsbHostUnplugAfterBulk(3);
    ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), 0), 1);
    ASSERT_TRUE(quandle::WaitImageWriteOver(INFINITE));
    EXPECT_EQ(quandle::LastImageWriteEnd(), quandle::ImageWriteEnd::Short);
    EXPECT_EQ(quandle::ImageBytesSent(), 3 * 0x100000);
    EXPECT_EQ(IMG_CheckLastWdIsOk(), 0);
    EXPECT_EQ(SYS_DeviceIsConnected(), 0);
    // Control requests also fail while the device is gone.
    EXPECT_EQ(USB_RegWrite(0x30, 1), 0);

    // Replug brings the board back, but only a new Open uses it again.
    board->Replug();
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(IMG_WriteImgData(data.data(), int(data.size()), 0), 1);
    ASSERT_TRUE(quandle::WaitImageWriteOver(INFINITE));
    EXPECT_EQ(quandle::LastImageWriteEnd(), quandle::ImageWriteEnd::Complete);
    EXPECT_TRUE(board->ImageMemory(0, data.size()) == data);
}

// One session of the board library: a cold board brought up, registers, EEPROM, an image write and its CRC.
void RunSession(const std::string& folder, const std::vector<uint8_t>& image)
{
    // It uses ASSERT, so it must return void. A failed step ends only this session, and the caller
    // goes on.
    ASSERT_EQ(SYS_OpenDevice(nullptr, (folder + "/").c_str()), 1);
    ASSERT_EQ(USB_RegWrite(0x30, 0xA5A5A5A5), 1);
    EXPECT_EQ(USB_RegRead(0x30), 0xA5A5A5A5u);
    uint8_t version[8] = {};
    EXPECT_EQ(USB_QueryVersion(version), 1);
    const std::vector<uint8_t> bytes = Pattern(100, 4);
    EXPECT_EQ(USB_EPROM_Write(2, 0x100, bytes.data(), int(bytes.size())), 1);
    std::vector<uint8_t> back(bytes.size());
    int length = int(back.size());
    EXPECT_EQ(USB_EPROM_Read(2, 0x100, back.data(), &length), 1);
    ASSERT_EQ(IMG_WriteImgData(image.data(), int(image.size()), 0x80), 1);
    ASSERT_TRUE(quandle::WaitImageWriteOver(INFINITE));
    EXPECT_EQ(IMG_GetMemDataCrc(0x80, uint32_t(image.size())), IMG_CalDataCrc(image.data(), int(image.size())));
    EXPECT_EQ(SYS_CloseDevice(), 1);
}

TEST_F(BoardOverUsb, TheTraceOfASessionIsTheSameAsThroughTheSimBackend)
{
    // Boot loader: the query, the two sections in RAM writes of at most 4,096 bytes, the start.
    const std::vector<std::string> download = {
        "ctrl in req=0xA0 val=0x0000 idx=0x0000 len=1 ok=1 got=1 data=00",
        "ctrl out req=0xA0 val=0x0000 idx=0x4000 len=4096 ok=1 got=4096",
        "ctrl out req=0xA0 val=0x1000 idx=0x4000 len=904 ok=1 got=904",
        "ctrl out req=0xA0 val=0x0000 idx=0x4001 len=64 ok=1 got=64",
        "ctrl out req=0xA0 val=0x0000 idx=0x4000 len=0 ok=1 got=0",
    };
    struct Case
    {
        const char* name;
        SimBoardMode mode;
        std::vector<std::string> bootLoader;
    };
    const Case cases[] = {{"cold board", SimBoardMode::Bootloader, download},
                          {"warm board", SimBoardMode::Application, {}}};
    // 0x280000 is 2.5 MB, which makes the bulk pieces split unevenly.
    const std::vector<uint8_t> image = Pattern(0x280000, 6); // two and a half transfer sizes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScenario s;
        s.mode = c.mode;
        const std::string simTrace = JoinPath(folder, std::string(c.name) + ".sim.trace");
        const std::string usbTrace = JoinPath(folder, std::string(c.name) + ".usb.trace");

        // The same scenario runs once through the sim backend and then through libusb on a fresh
        // board, so both sessions start from the same state.
        auto simBoard = std::make_shared<CSimBoard>(s);
        SetUsbBackend(std::make_shared<CSimUsbBackend>(simBoard));
        SetUsbTraceFile(simTrace);
        RunSession(folder, image);
        SetUsbBackend(nullptr);

        Use(s);
        SetUsbTraceFile(usbTrace);
        RunSession(folder, image);
        SetUsbTraceFile("");

        // The sim backend downloads the firmware as one operation of its own; the libusb backend does it with the
        // boot loader's requests, which are the only lines the sim trace cannot have.
        const std::vector<std::string> sim = Untimed(ReadLines(simTrace));
        std::vector<std::string> usb, bootLoader;
        for (const std::string& line : Untimed(ReadLines(usbTrace)))
            (line.find(" req=0xA0 ") != std::string::npos ? bootLoader : usb).push_back(line);
        // Checks that the session really exercised each kind of request, so matching traces are
        // not trivially equal.
        for (const char* part : {"req=0xB3", "req=0xB5", "req=0xBA", "req=0xB9", "req=0xB1", "bulk out"})
            EXPECT_TRUE(std::any_of(sim.begin(), sim.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }))
                << "the session has no " << part;
        ASSERT_EQ(usb.size(), sim.size());
        for (size_t i = 0; i < sim.size(); ++i)
            EXPECT_EQ(usb[i], sim[i]) << "line " << i + 1;
        ASSERT_EQ(bootLoader.size(), c.bootLoader.size());
        for (size_t i = 0; i < c.bootLoader.size(); ++i)
            EXPECT_EQ(bootLoader[i].substr(0, c.bootLoader[i].size()), c.bootLoader[i]) << bootLoader[i];
    }
}
