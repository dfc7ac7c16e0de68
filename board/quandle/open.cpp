// Open and close of the board: firmware download through the USB controller's boot loader, FPGA configuration.
#include "board/quandle/internal/image.h"
#include "board/quandle/internal/lockorder.h"
#include "board/quandle/internal/scramble.h"
#include "board/quandle/internal/transport.h"
#include "board/quandle/mailbox.h"
#include "board/quandle/quandle.h"
#include "board/quandle/regmap.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/usb/identity.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quandle {

namespace {

constexpr uint32_t kFpgaTail = 600;          // bytes of 0xFF sent after every FPGA image
constexpr size_t kFpgaBufferOpen = 0x200000; // the image read at open
constexpr size_t kFpgaBufferLoad = 0x100000; // SYS_LoadFPGA2
constexpr uint32_t kEnumerationPauseMs = 200;
constexpr uint32_t kReenumerationPauseMs = 3000;

// Opens the devices of the list in order and stops at the first board identity wanted; none leaves nothing open.
BoardIdentity FindBoard(CUsbDeviceList& list, int count, bool bootloaderToo)
{
    for (int i = 0; i < count; ++i) {
        if (!list.Open(i)) continue;
        BoardIdentity id = ClassifyBoardIdentity(list.VendorId(), list.ProductId());
        if (id == BoardIdentity::Application || (bootloaderToo && id == BoardIdentity::Bootloader)) return id;
    }
    list.Close();
    return BoardIdentity::None;
}

// A program started without a board and without VELKOR_BOARD says once how to run on the simulated one; a program
// that asked for a backend, or a test that installed one, gets no such hint.
void SayNoBoardOnce()
{
    static std::atomic<bool> said{false};
    if (!UsbBackendIsDefault() || said.exchange(true)) return;
    Log(LogLevel::Warning, "board",
        "no control board found on the USB bus; VELKOR_BOARD=sim runs the simulated control board instead");
}

// Reads a file into a buffer of bufferSize bytes pre-filled with 0xFF; the image must leave room for the tail.
int ReadFpgaImage(const char* path, size_t bufferSize, bool descramble, std::vector<uint8_t>& buffer,
                  uint32_t& imageLength)
{
    if (!path || !*path) return 0;
    std::FILE* f = OpenRegularFile(path);
    if (!f) return 0;
    buffer.assign(bufferSize, 0xFF);
    size_t total = 0;
    bool tooLarge = false;
    for (;;) {
        uint8_t block[4096];
        size_t n = std::fread(block, 1, sizeof block, f);
        if (n == 0) break;
        if (total + n > bufferSize - kFpgaTail) {
            tooLarge = true;
            break;
        }
        std::memcpy(buffer.data() + total, block, n);
        total += n;
    }
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge) {
        Logf(LogLevel::Error, "board", "FPGA image %s does not fit its buffer; not configured", path);
        return 0;
    }
    if (readError) return 0;
    if (descramble) DescrambleBytes(buffer.data(), total);
    imageLength = uint32_t(total);
    return 1;
}

int LoadFpga(const char* path, size_t bufferSize, bool descramble)
{
    std::vector<uint8_t> buffer;
    uint32_t length = 0;
    if (!ReadFpgaImage(path, bufferSize, descramble, buffer, length)) return 0;
    return ConfigureFpga(buffer.data(), length + kFpgaTail, USB_IsSuperDevice() != 0);
}

} // namespace

int ConfigureFpga(const uint8_t* data, uint32_t length, bool superSpeed)
{
    CBoardLock lock(Locks().usb, LockRank::Usb);
    const uint32_t piece = superSpeed ? 512 : 64;
    const uint32_t pieces = length / piece;
    const uint32_t remainder = length % piece;

    uint8_t reply[16] = {};
    int32_t n = 16;
    if (!VendorRequest(UsbDirection::In, 0xBC, 64, 0, reply, n) || reply[0] != 0xBC) return 0;

    // Pieces of 512 bytes exceed the shared transfer buffer, so they go from a buffer of their own.
    CUsbDeviceList* device = State().device.get();
    uint8_t stage[512];
    uint16_t lastValue = 0;
    auto sendPiece = [&](const uint8_t* bytes, uint32_t count, int32_t& moved) {
        std::memcpy(stage, bytes, count);
        moved = int32_t(count);
        lastValue = uint16_t(count);
        return State().endpoints && device && device->IsOpen() &&
               device->ControlTransfer(UsbDirection::Out, 0xBD, uint16_t(count), 0, stage, moved);
    };
    uint32_t at = 0;
    for (uint32_t i = 0; i < pieces; ++i) {
        int32_t moved = 0;
        if (!sendPiece(data + at, piece, moved) && !sendPiece(data + at, piece, moved)) return 0;
        Sleep(1);
        at += uint32_t(moved);
    }
    bool ok = true;
    if (remainder >= 1) {
        int32_t moved = 0;
        ok = sendPiece(data + at, remainder, moved);
    }
    Sleep(1);
    if (!ok) return 0;

    std::memset(reply, 0, sizeof reply);
    n = 16;
    return VendorRequest(UsbDirection::In, 0xBE, lastValue, 0, reply, n) && reply[0] == 0xBE ? 1 : 0;
}

int LoadFpgaImageFile(const std::string& path)
{
    return LoadFpga(path.c_str(), kFpgaBufferOpen, true);
}

int DescrambleFirmwareFile(const std::string& folder, std::string& outPath)
{
    outPath.clear();
    const std::string temp = GetPrivateTempFolder();
    if (temp.empty()) return 0;
    const std::string out = JoinPath(temp, "tmp_bin.dat");
    std::remove(out.c_str()); // only a copy made now is ever downloaded
    // Copied whole: only a regular file, never a pipe or a device without end.
    std::FILE* in = OpenRegularFile(JoinPath(folder, "qvkd.dll"));
    if (!in) return 0;
    std::FILE* o = std::fopen(out.c_str(), "wb");
    if (!o) {
        std::fclose(in);
        return 0;
    }
    bool ok = true;
    uint64_t offset = 0;
    for (;;) {
        uint8_t block[4096];
        size_t n = std::fread(block, 1, sizeof block, in);
        if (n == 0) break;
        DescrambleBytes(block, n, offset);
        offset += n;
        if (std::fwrite(block, 1, n, o) != n) {
            ok = false;
            break;
        }
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    if (std::fclose(o) != 0) ok = false;
    if (!ok) {
        std::remove(out.c_str());
        return 0;
    }
    outPath = out;
    return 1;
}

static void CloseLocked()
{
    BoardState& s = State();
    if (!s.device) return;
    s.device->Close();
    s.device.reset();
    s.endpoints = false;
}

void CloseControlBoard()
{
    // A plain lock: this runs at unload too, when the thread's lock-order record may already be gone.
    CSingleLock lock(Locks().usb);
    CloseLocked();
}

// The image writer uses the device without the usb lock, so the writer ends before the device goes; the
// image-write lock keeps a new write from starting in between.
static void EndImageWriteAndClose()
{
    CBoardLock image(Locks().imageWrite, LockRank::ImageWrite);
    StopImageWrite();
    CloseControlBoard();
}

int OpenControlBoard(void* window, const std::string* firmwarePath)
{
    BoardState& s = State();
    s.opened = 0;
    // A board met by a new open may have been reset or swapped: no head-driver selection is known on it yet.
    ForgetSelectedDriver(0);
    ForgetSelectedDriver(1);
    EndImageWriteAndClose();
    {
        CBoardLock lock(Locks().usb, LockRank::Usb);
        CloseLocked(); // another open may have come in between
        s.device = CreateUsbDeviceList(window);
        int count = s.device->DeviceCount();
        Sleep(kEnumerationPauseMs);
        BoardIdentity id = FindBoard(*s.device, count, true);
        if (id == BoardIdentity::Application) s.firstPower = 0;
        if (id == BoardIdentity::Bootloader && firmwarePath) {
            // Whatever the download did (a failure is logged where it happened), the controller re-enumerates (or
            // not) in its own time.
            if (s.device->IsBootloaderRunning()) static_cast<void>(s.device->DownloadFirmware(*firmwarePath));
            s.device->Close();
            Sleep(kReenumerationPauseMs);
            s.device.reset();
            s.device = CreateUsbDeviceList(window);
            count = s.device->DeviceCount();
            id = FindBoard(*s.device, count, false);
        }
        if (id != BoardIdentity::Application) {
            if (id == BoardIdentity::None) SayNoBoardOnce();
            CloseLocked();
            s.opened = 0;
            return 0;
        }
        s.endpoints = true;
        s.device->SetBulkTransferSize(kBulkTransferSize);
        s.window = window;
    }

    uint32_t version = 0;
    if (!RegReadRetry(reg::kCardVersion, &version) && !RegReadRetry(reg::kCardVersion, &version)) version = 0;
    s.cardVersion = version;
    int result = 1;
    if (version == 0 || version == 0xFFFFFFFFu) {
        result = LoadFpgaImageFile(s.fpgaPath);
        s.firstPower = 1;
    }
    uint32_t usage = 0;
    s.usageResetWord = RegReadRetry(reg::kUsageReset, &usage) ? usage : 0xFFFFFFFFu;
    s.opened = result;
    return result;
}

} // namespace quandle

using namespace quandle;

extern "C" {

int SYS_OpenDevice(void* window, const char* folder)
{
    BoardState& s = State();
    if (!folder) return OpenControlBoard(window, nullptr);
    s.waveformPath = JoinPath(folder, "ricoh_phcfg.rhdat");
    s.fpgaPath = JoinPath(folder, "viru.dll");
    // The firmware goes to the board only from a copy made by this open, in the private temporary folder, and
    // the copy goes when the open is done. Without one the open runs without a download.
    std::string firmware;
    if (!DescrambleFirmwareFile(folder, firmware)) return OpenControlBoard(window, nullptr);
    int result = OpenControlBoard(window, &firmware);
    std::remove(firmware.c_str());
    return result;
}

int SYS_CloseDevice(void)
{
    EndImageWriteAndClose();
    return 1;
}

int SYS_DeviceIsConnected(void)
{
    uint32_t value = 0;
    return RegReadRetry(reg::kSystem, &value);
}

int SYS_LoadFPGA2(const char* path, int scrambled)
{
    return LoadFpga(path, kFpgaBufferLoad, scrambled != 0);
}

} // extern "C"
