// The board library's lowest layer against the simulated board, on virtual time.
#include "board/quandle/internal/scramble.h"
#include "board/quandle/internal/transport.h"
#include "board/quandle/quandle.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/usb/trace.h"
#include "sim/usb_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>

namespace {

// Deterministic bytes from seed and index. The i >> 8 term makes bytes 256 apart differ, which i *
// 7 alone would repeat.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed * 31 + i * 7 + (i >> 8));
    return v;
}

// One expected control transfer; when data is empty, only the header fields and length are
// compared.
struct Shape
{
    uint8_t request;
    UsbDirection dir;
    uint16_t value;
    uint16_t index;
    int32_t length;
    std::optional<std::vector<uint8_t>> data; // OUT data stage, when the case fixes it
};

// Hex rendering of a logged transfer for failure traces; length stays decimal.
std::string Describe(const SimTransferRecord& r)
{
    std::ostringstream o;
    o << std::hex << "req=" << int(r.request) << (r.dir == UsbDirection::In ? " in" : " out") << " val=" << r.value
      << " idx=" << r.index << std::dec << " len=" << r.length;
    return o.str();
}

// Each test runs on virtual time with a fresh program folder holding the scrambled firmware
// (qvkd.dll) and FPGA image (viru.dll). Use installs a simulated board as the USB backend and
// keeps it for inspection.
class QuandleSim : public ::testing::Test
{
  public:
    void SetUp() override
    {
        // The counter gives every SetUp a new folder, including the repeated calls in
        // OpenScenarios, so a file one case deletes is back for the next.
        static int counter = 0;
        folder = JoinPath(GetPrivateTempFolder(), "program" + std::to_string(++counter));
        std::filesystem::create_directories(folder);
        // 3000 firmware bytes and 1000 image bytes; later tests compare what the board receives
        // against these unscrambled originals.
        firmware = Pattern(3000, 1);
        fpga = Pattern(1000, 2);
        WriteScrambled("qvkd.dll", firmware);
        WriteScrambled("viru.dll", fpga);
    }

    void TearDown() override
    {
        // The device, backend and trace are reset so the next test starts without a device or
        // trace file.
        SYS_CloseDevice();
        SetUsbBackend(nullptr);
        SetUsbTraceFile("");
    }

    void Use(const SimScenario& s)
    {
        board = std::make_shared<CSimBoard>(s);
        SetUsbBackend(std::make_shared<CSimUsbBackend>(board));
    }

    void WriteScrambled(const std::string& name, std::vector<uint8_t> bytes)
    {
        // bytes is a copy, so the fixture's firmware and fpga stay unscrambled.
        quandle::ScrambleBytes(bytes.data(), bytes.size());
        std::ofstream(JoinPath(folder, name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The folder goes with a trailing slash; it is where the open looks for qvkd.dll and viru.dll.
    int Open() { return SYS_OpenDevice(nullptr, (folder + "/").c_str()); }

    // Opens a ready board and forgets the traffic of the open.
    void OpenReady(bool superSpeed = true)
    {
        SimScenario s;
        s.superSpeed = superSpeed;
        Use(s);
        ASSERT_EQ(Open(), 1);
        board->ClearLogs();
    }

    std::vector<SimTransferRecord> Requests(uint8_t code) const
    {
        std::vector<SimTransferRecord> out;
        // Control transfers only, failed ones included, so the count equals the number of
        // attempts.
        for (auto& r : board->TransferLog())
            if (!r.bulk && r.request == code) out.push_back(r);
        return out;
    }

    CVirtualClock clock;
    // Declared after clock, so it is built after clock and destroyed before it. The library's
    // sleeps advance this clock, which the tests read for elapsed time.
    CClockScope scope{clock};
    std::shared_ptr<CSimBoard> board;
    std::string folder;
    std::vector<uint8_t> firmware;
    std::vector<uint8_t> fpga;
};

} // namespace

// Each case must put exactly the listed control transfers on the wire, all of them successful and
// none of them bulk.
TEST_F(QuandleSim, EveryRequestHasItsShapeOnTheWire)
{
    const std::vector<uint8_t> piece = Pattern(64, 9);
    struct Case
    {
        const char* name;
        std::function<int()> call;
        std::vector<Shape> want;
    };
    uint8_t buffer[256];
    int length = 0;
    std::vector<uint8_t> fpgaTiny = Pattern(100, 3);
    const std::string tinyPath = JoinPath(folder, "tiny.bin");
    // tiny.bin is written unscrambled and loaded with 0 as the second argument. viru.dll, which is
    // scrambled, is loaded with 1 elsewhere, and both arrive as the original bytes.
    std::ofstream(tinyPath, std::ios::binary).write(reinterpret_cast<const char*>(fpgaTiny.data()), 100);
    std::vector<uint8_t> tinyRest(fpgaTiny.begin(), fpgaTiny.end());
    // The image plus 600 bytes of 0xFF makes 700 in all. Super speed sends it as 512 and 188
    // bytes, and 0xBE carries 188, the last piece's length.
    tinyRest.resize(700, 0xFF);

    // The register read passes only if the simulated register 15 holds 0x20170101 by default. The
    // EEPROM cases trace EepromBankWord: bank 1 at 0x10040 gives wValue 5, and bank 6 at 0x208
    // gives 2 with wIndex 0x0200.
    const std::vector<Case> cases = {
        {"version", [&] { return USB_QueryVersion(buffer); }, {{0xB0, UsbDirection::In, 0, 0, 8, {}}}},
        {"prepare image write", [] { return quandle::PrepareImageWrite(); }, {{0xB1, UsbDirection::In, 0, 0, 8, {}}}},
        {"register read", [] { return int(USB_RegRead(15) == 0x20170101); }, {{0xB3, UsbDirection::In, 0, 15, 8, {}}}},
        {"register write",
         [] { return USB_RegWrite(0x10, 0x12345678); },
         {{0xB5, UsbDirection::Out, 1, 0x10, 4, std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}}}},
        {"motion off", [] { return USB_EnableConCtlMotion(0); }, {{0xB6, UsbDirection::In, 0, 0, 8, {}}}},
        {"motion on", [] { return USB_EnableConCtlMotion(1); }, {{0xB7, UsbDirection::In, 0, 0, 8, {}}}},
        {"eeprom read high half",
         [&] {
             length = 64;
             return USB_EPROM_Read(1, 0x10040, buffer, &length);
         },
         {{0xB9, UsbDirection::In, 5, 0x0040, 64, {}}}},
        {"eeprom read remainder",
         [&] {
             length = 20;
             return USB_EPROM_Read(6, 0x208, buffer, &length);
         },
         {{0xB9, UsbDirection::In, 2, 0x0200, 20, {}}}},
        {"eeprom write piece",
         [&] { return USB_EPROM_Write(2, 0x80, piece.data(), 64); },
         {{0xBA, UsbDirection::Out, 2, 0x0080, 64, piece}}},
        {"eeprom write, address bit 17",
         [&] { return USB_EPROM_Write(3, 0x20013, piece.data(), 64); },
         {{0xBA, UsbDirection::Out, 7, 0x0010, 64, piece}}},
        {"fpga configuration",
         [&] { return SYS_LoadFPGA2(tinyPath.c_str(), 0); },
         {{0xBC, UsbDirection::In, 64, 0, 16, {}},
          {0xBD, UsbDirection::Out, 512, 0, 512, std::vector<uint8_t>(tinyRest.begin(), tinyRest.begin() + 512)},
          {0xBD, UsbDirection::Out, 188, 0, 188, std::vector<uint8_t>(tinyRest.begin() + 512, tinyRest.end())},
          {0xBE, UsbDirection::In, 188, 0, 16, {}}}},
    };
    OpenReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->ClearLogs();
        EXPECT_EQ(c.call(), 1);
        auto log = board->TransferLog();
        ASSERT_EQ(log.size(), c.want.size());
        for (size_t i = 0; i < log.size(); ++i) {
            const Shape& w = c.want[i];
            SCOPED_TRACE(Describe(log[i]));
            EXPECT_FALSE(log[i].bulk);
            EXPECT_EQ(log[i].request, w.request);
            EXPECT_EQ(log[i].dir, w.dir);
            EXPECT_EQ(log[i].value, w.value);
            EXPECT_EQ(log[i].index, w.index);
            EXPECT_EQ(log[i].length, w.length);
            EXPECT_TRUE(log[i].ok);
            if (w.data) {
                EXPECT_EQ(log[i].data, *w.data);
            }
        }
    }
    // Motion on ran after motion off, so the controller holds motion at the end.
    EXPECT_TRUE(board->MotionByController());
}

TEST_F(QuandleSim, QueryVersionCopiesTheReplyBytes)
{
    OpenReady();
    uint8_t version[8] = {};
    ASSERT_EQ(USB_QueryVersion(version), 1);
    const SimScenario defaults;
    // All 8 reply bytes arrive unchanged, byte 0 included.
    EXPECT_EQ(std::vector<uint8_t>(version, version + 8),
              std::vector<uint8_t>(defaults.versionBytes.begin(), defaults.versionBytes.end()));
}

// Register calls after the open get five attempts, while commands get six even after the open.
// Garble breaks the echo and Short cuts the reply, and both count as failures.
TEST_F(QuandleSim, RequestsAreRetriedTheirNumberOfAttempts)
{
    struct Case
    {
        const char* name;
        uint8_t request;
        int failures;
        SimFault fault;
        std::function<int()> call;
        int wantResult;
        size_t wantAttempts;
    };
    uint8_t version[8];
    uint32_t value = 0;
    const std::vector<Case> cases = {
        {"read, 4 failures", 0xB3, 4, SimFault::Fail, [&] { return quandle::RegReadRetry(15, &value); }, 1, 5},
        {"read, 5 failures", 0xB3, 5, SimFault::Fail, [&] { return quandle::RegReadRetry(15, &value); }, 0, 5},
        {"read, 5 wrong echoes", 0xB3, 5, SimFault::Garble, [&] { return quandle::RegReadRetry(15, &value); }, 0, 5},
        {"read, 5 short replies", 0xB3, 5, SimFault::Short, [&] { return quandle::RegReadRetry(15, &value); }, 0, 5},
        {"write, 5 failures", 0xB5, 5, SimFault::Fail, [] { return USB_RegWrite(3, 1); }, 0, 5},
        {"write, 4 failures", 0xB5, 4, SimFault::Fail, [] { return USB_RegWrite(3, 1); }, 1, 5},
        {"version, 5 failures", 0xB0, 5, SimFault::Fail, [&] { return USB_QueryVersion(version); }, 1, 6},
        {"version, 6 failures", 0xB0, 6, SimFault::Fail, [&] { return USB_QueryVersion(version); }, 0, 6},
        {"motion, 6 failures", 0xB7, 6, SimFault::Fail, [] { return USB_EnableConCtlMotion(1); }, 0, 6},
        {"prepare, 5 wrong echoes", 0xB1, 5, SimFault::Garble, [] { return quandle::PrepareImageWrite(); }, 1, 6},
        {"prepare, 6 wrong echoes", 0xB1, 6, SimFault::Garble, [] { return quandle::PrepareImageWrite(); }, 0, 6},
    };
    OpenReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->ClearLogs();
        // Drops any faults an earlier case left, so each case sees only its own.
        board->ClearFaults();
        board->InjectFault(c.request, c.failures, c.fault);
        const uint64_t before = clock.NowMs();
        EXPECT_EQ(c.call(), c.wantResult);
        EXPECT_EQ(Requests(c.request).size(), c.wantAttempts);
        EXPECT_EQ(clock.NowMs(), before); // no pause between attempts
    }
}

// USB_RegRead returns all ones both for a register holding them and for a failure; only
// RegReadRetry's status tells them apart.
TEST_F(QuandleSim, TheStatusFormTellsAFailureFromARegisterHoldingAllOnes)
{
    OpenReady();
    board->SetRegister(40, 0xFFFFFFFF);
    uint32_t value = 0;
    EXPECT_EQ(quandle::RegReadRetry(40, &value), 1);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_EQ(USB_RegRead(40), 0xFFFFFFFFu);
    // Five failures are injected before each call because each call uses up five attempts.
    board->InjectFault(0xB3, 5, SimFault::Fail);
    EXPECT_EQ(quandle::RegReadRetry(41, &value), 0);
    board->InjectFault(0xB3, 5, SimFault::Fail);
    EXPECT_EQ(USB_RegRead(41), 0xFFFFFFFFu);
}

TEST_F(QuandleSim, RegistersGetSixAttemptsWhileOpening)
{
    // Register 15 read at open: 5 failures still leave the sixth attempt; 6 make the second read needed;
    // 12 fail both reads, so the open takes the card for unconfigured and configures it.
    struct Case
    {
        int failures;
        size_t wantReads;
        int wantFirstPower;
        bool wantConfiguration;
    };
    // Six failures use up the first read, so the second read succeeds at once and seven reads of
    // register 15 are logged.
    const Case cases[] = {{5, 6, 0, false}, {6, 7, 0, false}, {12, 12, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        // A fresh board per case starts with empty logs and no faults.
        Use(SimScenario{});
        board->InjectFault(0xB3, c.failures, SimFault::Fail);
        EXPECT_EQ(Open(), 1);
        size_t reads15 = 0;
        for (auto& r : Requests(0xB3))
            reads15 += r.index == 15;
        EXPECT_EQ(reads15, c.wantReads);
        EXPECT_EQ(quandle::State().firstPower.load(), c.wantFirstPower);
        EXPECT_EQ(!Requests(0xBC).empty(), c.wantConfiguration);
        SYS_CloseDevice();
    }
}

// Each case sets up the board and folder, opens, and checks the result, the elapsed virtual time,
// the firmware downloads, the enumerations and whether the FPGA was configured.
TEST_F(QuandleSim, OpenScenarios)
{
    struct Case
    {
        const char* name;
        std::function<void(SimScenario&)> scenario;
        std::function<void(QuandleSim&)> prepare;
        int wantResult;
        size_t wantDownloads;
        int wantEnumerations;
        int wantFirstPower; // -1: not checked
        bool wantConfiguration;
        uint64_t minElapsedMs;
    };
    // Most cases change nothing in the folder.
    auto none = [](QuandleSim&) {};
    const std::vector<Case> cases = {
        {"ready", [](SimScenario&) {}, none, 1, 0, 1, 0, false, 200},
        {"boot loader", [](SimScenario& s) { s.mode = SimBoardMode::Bootloader; }, none, 1, 1, 2, 1, true, 3200},
        {"boot loader, second identity",
         [](SimScenario& s) {
             s.mode = SimBoardMode::Bootloader;
             s.bootloaderProductId = 0x0053;
         },
         none, 1, 1, 2, 1, true, 3200},
        {"boot loader, firmware missing", [](SimScenario& s) { s.mode = SimBoardMode::Bootloader; },
         [](QuandleSim& t) { std::filesystem::remove(JoinPath(t.folder, "qvkd.dll")); }, 0, 0, 1, -1, false, 200},
        {"boot loader, slower than the pause",
         [](SimScenario& s) {
             s.mode = SimBoardMode::Bootloader;
             s.reenumerateMs = 3100;
         },
         none, 0, 1, 2, -1, false, 3200},
        {"boot loader only",
         [](SimScenario& s) {
             s.mode = SimBoardMode::Bootloader;
             s.reenumerate = false;
         },
         none, 0, 1, 2, -1, false, 3200},
        {"download refused",
         [](SimScenario& s) {
             s.mode = SimBoardMode::Bootloader;
             s.downloadResult = -5;
         },
         none, 0, 1, 2, -1, false, 3200},
        {"FPGA not configured, reads 0", [](SimScenario& s) { s.fpgaConfigured = false; }, none, 1, 0, 1, 1, true, 200},
        {"FPGA not configured, reads all ones",
         [](SimScenario& s) {
             s.fpgaConfigured = false;
             s.unconfiguredValue = 0xFFFFFFFF;
         },
         none, 1, 0, 1, 1, true, 200},
        {"FPGA not configured, image missing", [](SimScenario& s) { s.fpgaConfigured = false; },
         [](QuandleSim& t) { std::filesystem::remove(JoinPath(t.folder, "viru.dll")); }, 0, 0, 1, 1, false, 200},
        {"other devices first", [](SimScenario& s) { s.extraDevices = 3; }, none, 1, 0, 1, 0, false, 200},
        {"no device", [](SimScenario& s) { s.mode = SimBoardMode::NoDevice; }, none, 0, 0, 1, -1, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case restores any files a previous case removed.
        SetUp();
        SimScenario s;
        c.scenario(s);
        Use(s);
        c.prepare(*this);
        const uint64_t start = clock.NowMs();
        EXPECT_EQ(Open(), c.wantResult);
        // Cases that get as far as a firmware download require at least 3200 virtual ms; the rest
        // require at least 200.
        EXPECT_GE(clock.NowMs() - start, c.minElapsedMs);
        EXPECT_EQ(board->FirmwareDownloads().size(), c.wantDownloads);
        EXPECT_EQ(board->Enumerations(), c.wantEnumerations);
        if (c.wantFirstPower >= 0) {
            EXPECT_EQ(quandle::State().firstPower.load(), c.wantFirstPower);
        }
        // The board ends configured exactly when the open succeeded.
        EXPECT_EQ(board->FpgaConfigured(), c.wantResult == 1);
        EXPECT_EQ(!Requests(0xBC).empty(), c.wantConfiguration);
        if (c.wantDownloads) {
            EXPECT_EQ(board->FirmwareDownloads()[0], firmware); // the descrambled file went
        }
        if (c.wantConfiguration) {
            // What went to the board is the unscrambled image followed by 600 bytes of 0xFF.
            std::vector<uint8_t> sent = fpga;
            sent.resize(fpga.size() + 600, 0xFF);
            EXPECT_EQ(board->FpgaImage(), sent);
        }
        // The temporary firmware copy never outlives the open.
        EXPECT_FALSE(std::filesystem::exists(JoinPath(GetPrivateTempFolder(), "tmp_bin.dat")));
        // A missing FPGA image fails the open yet leaves the device connected; the other failures
        // do not.
        EXPECT_EQ(SYS_DeviceIsConnected(),
                  c.wantResult == 1 || std::string(c.name).find("image missing") != std::string::npos);
        SYS_CloseDevice();
    }
}

TEST_F(QuandleSim, AStaleFirmwareCopyIsNeverDownloaded)
{
    SimScenario s;
    s.mode = SimBoardMode::Bootloader;
    Use(s);
    std::filesystem::remove(JoinPath(folder, "qvkd.dll"));
    // A stale copy from an earlier run is left while the firmware file is gone. The open fails
    // without downloading it and deletes it.
    std::ofstream(JoinPath(GetPrivateTempFolder(), "tmp_bin.dat")) << "left from an earlier run";
    EXPECT_EQ(Open(), 0);
    EXPECT_TRUE(board->FirmwareDownloads().empty());
    EXPECT_FALSE(std::filesystem::exists(JoinPath(GetPrivateTempFolder(), "tmp_bin.dat")));
}

TEST_F(QuandleSim, FpgaPiecesFollowTheLinkSpeed)
{
    struct Case
    {
        bool superSpeed;
        std::vector<uint32_t> pieces;
        uint16_t endValue;
    };
    // The 1000-byte image plus its 600-byte tail makes 1600 bytes. That is three 512-byte pieces
    // and one of 64 at super speed, or 25 pieces of 64 otherwise. 0xBE carries the last piece's
    // length.
    const Case cases[] = {
        {true, {512, 512, 512, 64}, 64},
        {false, std::vector<uint32_t>(25, 64), 64},
    };
    std::vector<uint8_t> want = fpga;
    want.resize(1600, 0xFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.superSpeed);
        OpenReady(c.superSpeed);
        EXPECT_EQ(USB_IsSuperDevice(), c.superSpeed ? 1 : 0);
        const uint64_t start = clock.NowMs();
        // viru.dll is scrambled; with 1 as the second argument, the board still receives the
        // original bytes.
        EXPECT_EQ(SYS_LoadFPGA2(JoinPath(folder, "viru.dll").c_str(), 1), 1);
        EXPECT_EQ(board->FpgaPieceLengths(), c.pieces);
        EXPECT_EQ(board->FpgaImage(), want);
        auto end = Requests(0xBE);
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0].value, c.endValue);
        EXPECT_GE(clock.NowMs() - start, c.pieces.size()); // 1 ms after each piece
        SYS_CloseDevice();
    }
}

TEST_F(QuandleSim, AnFpgaPieceIsTriedTwice)
{
    OpenReady();
    const std::string path = JoinPath(folder, "viru.dll");
    // One failure on the first piece is absorbed by its second try: four pieces plus one retry
    // make five 0xBD requests.
    board->InjectFault(0xBD, 1, SimFault::Fail);
    EXPECT_EQ(SYS_LoadFPGA2(path.c_str(), 1), 1);
    EXPECT_EQ(Requests(0xBD).size(), 5u);

    board->ClearLogs();
    // Two failures exhaust the first piece, so the load stops after two requests and never sends
    // 0xBE.
    board->InjectFault(0xBD, 2, SimFault::Fail);
    EXPECT_EQ(SYS_LoadFPGA2(path.c_str(), 1), 0);
    EXPECT_EQ(Requests(0xBD).size(), 2u);
    EXPECT_TRUE(Requests(0xBE).empty());

    board->ClearLogs();
    EXPECT_EQ(SYS_LoadFPGA2(nullptr, 1), 0);
    EXPECT_EQ(SYS_LoadFPGA2(JoinPath(folder, "absent").c_str(), 1), 0);
    // An image that leaves no room for its 600-byte tail is refused before any traffic.
    const std::string big = JoinPath(folder, "big.bin");
    // 0x100000 - 599 bytes plus the 600-byte tail is one byte over 0x100000; one byte fewer fits
    // exactly.
    std::vector<uint8_t> bytes(0x100000 - 599, 0x11);
    std::ofstream(big, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(SYS_LoadFPGA2(big.c_str(), 0), 0);
    EXPECT_TRUE(board->TransferLog().empty());
    bytes.pop_back();
    std::ofstream(big, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(SYS_LoadFPGA2(big.c_str(), 0), 1);
}

TEST_F(QuandleSim, EepromWritesGoInPiecesAndChangeNothingBeyondTheData)
{
    struct Case
    {
        int bank;
        uint32_t address;
        int length;
        std::vector<std::pair<uint16_t, uint16_t>> writes; // wValue, wIndex of each 0xBA
        size_t reads;                                      // 0xB9 reads of the stage beyond a short piece
    };
    // 32 bytes is a lone short piece, needing one read. 150 at 0x10040 is two whole pieces plus 22
    // bytes. 128 needs no read. 1180 is 18 whole pieces plus 28 bytes, and its wValue and wIndex
    // are not checked.
    const Case cases[] = {
        {0, 0x0000, 32, {{0, 0x0000}}, 1},
        {1, 0x10040, 150, {{5, 0x0040}, {5, 0x0080}, {5, 0x00C0}}, 1},
        {2, 0x0100, 128, {{2, 0x0100}, {2, 0x0140}}, 0},
        {3, 0x0000, 1180, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        OpenReady();
        const std::vector<uint8_t> before = Pattern(2048, 5);
        board->SetEeprom(c.bank, c.address, before);
        const std::vector<uint8_t> data = Pattern(size_t(c.length), 6);
        EXPECT_EQ(USB_EPROM_Write(c.bank, c.address, data.data(), c.length), 1);
        auto writes = Requests(0xBA);
        // One 0xBA per started 64-byte piece.
        EXPECT_EQ(writes.size(), size_t((c.length + 63) / 64));
        for (size_t i = 0; i < c.writes.size() && i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].value, c.writes[i].first);
            EXPECT_EQ(writes[i].index, c.writes[i].second);
        }
        // A short last piece still goes as a full 64-byte stage.
        for (auto& w : writes)
            EXPECT_EQ(w.data.size(), 64u);
        EXPECT_EQ(Requests(0xB9).size(), c.reads);
        std::vector<uint8_t> want = before;
        // Only the data's bytes change; the rest of the last stage keeps the old EEPROM contents.
        std::copy(data.begin(), data.end(), want.begin());
        EXPECT_EQ(board->Eeprom(c.bank, c.address, want.size()), want);

        int length = c.length;
        std::vector<uint8_t> back(size_t(c.length));
        // Reading back returns the same bytes and the full length.
        EXPECT_EQ(USB_EPROM_Read(c.bank, c.address, back.data(), &length), 1);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(back, data);
        SYS_CloseDevice();
    }
}

TEST_F(QuandleSim, EepromPiecesAreRetriedSixTimes)
{
    OpenReady();
    const std::vector<uint8_t> data = Pattern(100, 7);
    // A whole piece: six tries with 1 ms after each failure.
    board->InjectFault(0xBA, 5, SimFault::Fail);
    uint64_t start = clock.NowMs();
    EXPECT_EQ(USB_EPROM_Write(0, 0, data.data(), 64), 1);
    // Five failures mean five 1 ms sleeps.
    EXPECT_EQ(clock.NowMs() - start, 5u);
    board->ClearLogs();
    board->InjectFault(0xBA, 6, SimFault::Fail);
    // Six failures exhaust the first of two pieces.
    EXPECT_EQ(USB_EPROM_Write(0, 0, data.data(), 100), 0);
    EXPECT_EQ(Requests(0xBA).size(), 6u);
    EXPECT_TRUE(Requests(0xB9).empty()); // the call ended at the failed piece
    // The remainder: six tries, no pause.
    board->ClearLogs();
    board->InjectFault(0xBA, 5, SimFault::Fail);
    start = clock.NowMs();
    // 36 bytes is a remainder only: one read, then a write that absorbs five failures.
    EXPECT_EQ(USB_EPROM_Write(0, 0, data.data(), 36), 1);
    EXPECT_EQ(clock.NowMs(), start);
    // When the stage beyond a short piece cannot be read, nothing is written.
    board->ClearLogs();
    board->InjectFault(0xB9, 6, SimFault::Fail);
    EXPECT_EQ(USB_EPROM_Write(0, 0x400, data.data(), 36), 0);
    EXPECT_TRUE(Requests(0xBA).empty());
    // Reads: six tries each.
    board->ClearLogs();
    // 100 bytes are read as one whole piece and a 36-byte remainder. The five failures land on the
    // first piece, and its sixth try succeeds.
    board->InjectFault(0xB9, 5, SimFault::Fail);
    int length = 100;
    std::vector<uint8_t> back(100);
    EXPECT_EQ(USB_EPROM_Read(0, 0, back.data(), &length), 1);
    EXPECT_EQ(length, 100);
    // Six failures exhaust the first piece.
    board->InjectFault(0xB9, 6, SimFault::Fail);
    length = 100;
    EXPECT_EQ(USB_EPROM_Read(0, 0, back.data(), &length), 0);
}

TEST_F(QuandleSim, BulkPiecesReachTheBoard)
{
    OpenReady();
    // Keeps the bulk bytes so they can be compared.
    board->KeepBulkBytes(true);
    const std::vector<uint8_t> data = Pattern(300000, 8);
    ASSERT_EQ(quandle::PrepareImageWrite(), 1);
    // 300000 bytes go as one piece.
    EXPECT_EQ(quandle::BulkWritePiece(data.data(), int32_t(data.size())), 300000);
    EXPECT_EQ(board->BulkBytes(), data);
    board->InjectFault(0, 1, SimFault::Short);
    EXPECT_EQ(quandle::BulkWritePiece(data.data(), 1000), 500);
    // After close, a piece fails at once with 0.
    SYS_CloseDevice();
    EXPECT_EQ(quandle::BulkWritePiece(data.data(), 1000), 0);
}

TEST_F(QuandleSim, BulkPiecesDoNotWaitForTheUsbLock)
{
    OpenReady();
    const std::vector<uint8_t> data = Pattern(4096, 4);
    std::future<int32_t> writer;
    bool ready = false;
    {
        // Holds the very lock VendorRequest takes. A bulk piece that waited on it would not finish
        // within 20 s, and ready would stay false.
        std::unique_lock<CCriticalSection> held(quandle::Locks().usb); // a long control sequence on this thread
        writer =
            std::async(std::launch::async, [&] { return quandle::BulkWritePiece(data.data(), int32_t(data.size())); });
        // wait_for measures real time, not the virtual clock.
        ready = writer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }
    ASSERT_TRUE(ready);
    EXPECT_EQ(writer.get(), 4096);
}

TEST_F(QuandleSim, AClosedOrLostBoardFailsAtOnce)
{
    OpenReady();
    EXPECT_EQ(SYS_DeviceIsConnected(), 1);
    board->Unplug();
    EXPECT_EQ(SYS_DeviceIsConnected(), 0);
    board->Replug();
    EXPECT_EQ(SYS_DeviceIsConnected(), 0); // the old handle stays dead until the next open
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(SYS_CloseDevice(), 1);
    board->ClearLogs();
    // After close, register calls and the speed query fail without any transfer reaching the log.
    EXPECT_EQ(USB_RegRead(0), 0xFFFFFFFFu);
    EXPECT_EQ(USB_RegWrite(0, 1), 0);
    EXPECT_EQ(USB_IsSuperDevice(), 0);
    EXPECT_TRUE(board->TransferLog().empty());
}

TEST_F(QuandleSim, TheTraceFileHasOneLinePerTransfer)
{
    OpenReady();
    const std::string path = JoinPath(folder, "usb.trace");
    SetUsbTraceFile(path);
    // Register 16 is 0x10, the register the write below targets, so the third read returns the
    // written value.
    board->SetRegister(16, 0x20170101);
    EXPECT_EQ(USB_RegRead(16), 0x20170101u);
    EXPECT_EQ(USB_RegWrite(0x10, 0x12345678), 1);
    // The one injected failure shows as its own line, ok=0 got=0, before the retry that succeeds.
    board->InjectFault(0xB3, 1, SimFault::Fail);
    EXPECT_EQ(USB_RegRead(16), 0x12345678u);
    // A 1 MiB bulk piece is logged as a single line with no data.
    std::vector<uint8_t> data(1048576, 0x42);
    EXPECT_EQ(quandle::BulkWritePiece(data.data(), int32_t(data.size())), 1048576);
    SetUsbTraceFile("");

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // "t=<ms> " leads every line.
        const size_t space = line.find(' ');
        // After t= come one or more digits and then the first space.
        ASSERT_TRUE(line.rfind("t=", 0) == 0 && space > 2 && line.find_first_not_of("0123456789", 2) == space) << line;
        lines.push_back(line.substr(space + 1));
    }
    // Register 16, read as 0x20170101, appears little-endian in reply bytes 4..7: B3 00 00 00 01
    // 01 17 20.
    const std::vector<std::string> want = {
        "ctrl in req=0xB3 val=0x0000 idx=0x0010 len=8 ok=1 got=8 data=B300000001011720",
        "ctrl out req=0xB5 val=0x0001 idx=0x0010 len=4 ok=1 got=4 data=78563412",
        "ctrl in req=0xB3 val=0x0000 idx=0x0010 len=8 ok=0 got=0 data=",
        "ctrl in req=0xB3 val=0x0000 idx=0x0010 len=8 ok=1 got=8 data=B300000078563412",
        "bulk out len=1048576 ok=1 got=1048576",
    };
    EXPECT_EQ(lines, want);
}

// Without a board and without VELKOR_BOARD the open says, once, how to run on the simulated board; a backend that
// was asked for (here one a test installed) gets no such hint.
TEST(QuandleNoBoard, AnOpenWithoutABoardSaysOnceHowToRunTheSimulatedOne)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CLogCapture log;
    // Counts log lines from the board module that mention VELKOR_BOARD=sim.
    auto hints = [&] {
        int n = 0;
        for (const auto& line : log.Lines())
            if (line.module == "board" && line.message.find("VELKOR_BOARD=sim") != std::string::npos) ++n;
        return n;
    };
    SimScenario absent;
    absent.mode = SimBoardMode::NoDevice;
    // A backend a test installed, with no device: the open fails and no hint is logged.
    SetUsbBackend(std::make_shared<CSimUsbBackend>(std::make_shared<CSimBoard>(absent)));
    EXPECT_EQ(SYS_OpenDevice(nullptr, nullptr), 0);
    EXPECT_EQ(hints(), 0);

    SetUsbBackend(nullptr);
    const char* chosen = std::getenv("VELKOR_BOARD");
    const std::string saved = chosen ? chosen : "";
    // With no installed backend and the variable unset, two failed opens must log exactly one
    // hint.
    unsetenv("VELKOR_BOARD");
    const int first = SYS_OpenDevice(nullptr, nullptr);
    const int second = SYS_OpenDevice(nullptr, nullptr);
    SYS_CloseDevice();
    // The variable is restored before any expectation, so a skip leaves the environment as it was.
    if (chosen) setenv("VELKOR_BOARD", saved.c_str(), 1);
    // A real board would let an open succeed, and then no hint would be due.
    if (first || second) GTEST_SKIP() << "a control board is attached to this machine";
    EXPECT_EQ(hints(), 1);
}
