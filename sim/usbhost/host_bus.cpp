/*
 * Keeps one process-wide bus behind a mutex: the installed board, the boot loader's written RAM,
 * the bulk-unplug countdown, the live-object counts and the misuse list. Each call copies the
 * board pointer under the lock and then calls the board without holding it. Control requests to a
 * device with the boot loader identity go to a local RAM model, whose zero-length OUT request
 * turns the written pieces into an image for the board's download. Every other transfer goes to
 * the board, and its end is translated into UsbHostEnd.
 */
#include "sim/usbhost/host_bus.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/usb/identity.h"

#include <mutex>

namespace {

constexpr uint8_t kBootRequest = 0xA0;
constexpr int32_t kBootMaxPiece = 4096;

// One OUT write, the bytes at the address it named. Pieces stay in arrival order.
struct BootPiece
{
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

struct Bus
{
    std::mutex mutex;
    std::shared_ptr<CSimBoard> board;
    uint64_t bootGeneration = 0; // the boot loader whose RAM pieces holds
    std::vector<BootPiece> pieces;
    int unplugAfterBulk = -1;
    UsbHostObjects live;
    std::vector<std::string> misuses;
};

Bus& GetBus()
{
    static Bus* bus = new Bus; // never destroyed: the stand-in's objects may outlive static destruction
    return *bus;
}

// Copies the pointer under the lock, so the caller keeps the board alive and uses it without the
// bus mutex, even if SetUsbHostBoard replaces it meanwhile.
std::shared_ptr<CSimBoard> Board()
{
    Bus& bus = GetBus();
    std::lock_guard lock(bus.mutex);
    return bus.board;
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The RAM written since the last start, as the firmware image file that would have put it there.
std::vector<uint8_t> ImageOf(const std::vector<BootPiece>& pieces, uint32_t entry)
{
    // Joins a piece only to the last section, and only when it starts exactly where that section
    // ends. For example, pieces at 0x1000 (4 bytes), 0x1004 (2) and 0x2000 (3) give two sections:
    // 6 bytes at 0x1000 and 3 at 0x2000.
    std::vector<BootPiece> sections;
    for (const BootPiece& p : pieces) {
        if (!sections.empty() && sections.back().address + sections.back().bytes.size() == p.address)
            sections.back().bytes.insert(sections.back().bytes.end(), p.bytes.begin(), p.bytes.end());
        else
            sections.push_back(p);
    }
    std::vector<uint8_t> image = {0x43, 0x59, 0x00, 0xB0};
    uint32_t sum = 0;
    for (BootPiece& s : sections) {
        s.bytes.resize((s.bytes.size() + 3) / 4 * 4, 0); // the boot loader keeps whole words
        // Each section is its word count and load address, then its words; in the example the
        // sections pad to 8 and 4 bytes, so the counts are 2 and 1.
        Put32(image, uint32_t(s.bytes.size() / 4));
        Put32(image, s.address);
        for (size_t i = 0; i < s.bytes.size(); i += 4) {
            const uint32_t word = uint32_t(s.bytes[i]) | uint32_t(s.bytes[i + 1]) << 8 |
                                  uint32_t(s.bytes[i + 2]) << 16 | uint32_t(s.bytes[i + 3]) << 24;
            sum += word;
        }
        image.insert(image.end(), s.bytes.begin(), s.bytes.end());
    }
    Put32(image, 0);
    Put32(image, entry);
    Put32(image, sum);
    return image;
}

UsbHostEnd BootLoaderControl(CSimBoard& board, const SimUsbDevice& device, UsbDirection dir, uint8_t request,
                             uint16_t value, uint16_t index, uint8_t* data, int32_t& length)
{
    // length comes in as the bytes asked for and is zeroed first, so every refusal reports 0
    // moved.
    const int32_t asked = length;
    length = 0;
    if (!board.IsPresent(device.generation)) return UsbHostEnd::NoDevice;
    if (request != kBootRequest || asked > kBootMaxPiece || !board.IsBootloaderRunning(device.generation))
        return UsbHostEnd::Stall;
    // wIndex is the high half: wIndex 0x0001 with wValue 0x2000 addresses 0x00012000.
    const uint32_t address = uint32_t(index) << 16 | value;
    Bus& bus = GetBus();
    std::unique_lock lock(bus.mutex);
    // Pieces belong to one run of the boot loader; a device of another generation starts with
    // empty RAM.
    if (bus.bootGeneration != device.generation) {
        bus.bootGeneration = device.generation;
        bus.pieces.clear();
    }
    if (dir == UsbDirection::In) {
        // RAM reads back what was written there; the rest reads 0.
        for (int32_t i = 0; i < asked; ++i) {
            data[i] = 0;
            for (const BootPiece& p : bus.pieces)
                if (address + uint32_t(i) >= p.address && address + uint32_t(i) < p.address + p.bytes.size())
                    data[i] = p.bytes[address + uint32_t(i) - p.address];
        }
        length = asked;
        return UsbHostEnd::Done;
    }
    if (asked > 0) {
        bus.pieces.push_back({address, std::vector<uint8_t>(data, data + asked)});
        length = asked;
        return UsbHostEnd::Done;
    }
    // The zero-length OUT is the start, and its address becomes the entry point. Pieces are
    // cleared under the lock before the download, so a refused download still loses the written
    // RAM.
    const std::vector<uint8_t> image = ImageOf(bus.pieces, address);
    bus.pieces.clear();
    lock.unlock();
    return board.DownloadFirmware(device.generation, image) == 0 ? UsbHostEnd::Done : UsbHostEnd::Stall;
}

// Gone, and any value not listed, reports NoDevice.
UsbHostEnd EndOf(SimTransferEnd end)
{
    switch (end) {
    case SimTransferEnd::Done:
        return UsbHostEnd::Done;
    case SimTransferEnd::Refused:
        return UsbHostEnd::Stall;
    case SimTransferEnd::Failed:
        return UsbHostEnd::Io;
    case SimTransferEnd::TimedOut:
        return UsbHostEnd::Timeout;
    case SimTransferEnd::Gone:
        break;
    }
    return UsbHostEnd::NoDevice;
}

} // namespace

// Also switches the unplug fault off and forgets the boot pieces, so nothing carries over to the
// new board.
void SetUsbHostBoard(std::shared_ptr<CSimBoard> board)
{
    Bus& bus = GetBus();
    std::lock_guard lock(bus.mutex);
    bus.board = std::move(board);
    bus.unplugAfterBulk = -1;
    bus.bootGeneration = 0;
    bus.pieces.clear();
}

std::shared_ptr<CSimBoard> UsbHostBoard()
{
    return Board();
}

std::vector<SimUsbDevice> UsbHostEnumerate()
{
    auto board = Board();
    return board ? board->Enumerate() : std::vector<SimUsbDevice>{};
}

bool UsbHostIsPresent(const SimUsbDevice& device)
{
    auto board = Board();
    // Devices that are not the board's report absent, as does any device while no board is
    // installed.
    return board && device.board && board->IsPresent(device.generation);
}

bool UsbHostIsSuperSpeed()
{
    auto board = Board();
    return board && board->IsSuperSpeed();
}

UsbHostEnd UsbHostControl(const SimUsbDevice& device, UsbDirection dir, uint8_t request, uint16_t value, uint16_t index,
                          uint8_t* data, int32_t& length, uint32_t timeoutMs)
{
    auto board = Board();
    if (!board || !device.board) {
        // Another device of the bus: it answers no vendor request of ours.
        length = 0;
        return board ? UsbHostEnd::Stall : UsbHostEnd::NoDevice;
    }
    // Boot loader requests never reach the board's ControlTransfer, and their time-out is unused.
    if (ClassifyBoardIdentity(device.vendorId, device.productId) == BoardIdentity::Bootloader)
        return BootLoaderControl(*board, device, dir, request, value, index, data, length);
    SimTransferEnd end = SimTransferEnd::Done;
    board->ControlTransfer(device.generation, dir, request, value, index, data, length, &end);
    // The board does not keep the host's time; the request lasts its time-out on the clock, as on the bus.
    if (end == SimTransferEnd::TimedOut && timeoutMs > 0) GetClock().SleepMs(timeoutMs);
    return EndOf(end);
}

UsbHostEnd UsbHostBulkOut(const SimUsbDevice& device, const uint8_t* data, int32_t& length, uint32_t timeoutMs)
{
    auto board = Board();
    if (!board || !device.board) {
        length = 0;
        return UsbHostEnd::NoDevice;
    }
    SimTransferEnd end = SimTransferEnd::Done;
    board->BulkOut(device.generation, data, length, timeoutMs, &end);
    // The countdown runs after every bulk OUT, whatever its end. After UsbHostUnplugAfterBulk(2),
    // the first transfer leaves 1; the second reaches 0, switches the fault off and unplugs the
    // board outside the lock. A count of 0 never fires.
    Bus& bus = GetBus();
    std::unique_lock lock(bus.mutex);
    if (bus.unplugAfterBulk > 0 && --bus.unplugAfterBulk == 0) {
        bus.unplugAfterBulk = -1;
        lock.unlock();
        board->Unplug();
    }
    return EndOf(end);
}

void UsbHostUnplugAfterBulk(int transfers)
{
    Bus& bus = GetBus();
    std::lock_guard lock(bus.mutex);
    bus.unplugAfterBulk = transfers;
}

void UsbHostCount(int UsbHostObjects::*field, int change)
{
    Bus& bus = GetBus();
    std::lock_guard lock(bus.mutex);
    bus.live.*field += change;
}

void UsbHostMisuse(const std::string& what)
{
    Log(LogLevel::Error, "usbhost", what);
    Bus& bus = GetBus();
    std::lock_guard lock(bus.mutex);
    bus.misuses.push_back(what);
}

UsbHostObjects UsbHostLive()
{
    Bus& bus = GetBus();
    std::lock_guard lock(bus.mutex);
    return bus.live;
}

std::vector<std::string> UsbHostMisuses()
{
    Bus& bus = GetBus();
    std::lock_guard lock(bus.mutex);
    return bus.misuses;
}

void UsbHostClearMisuses()
{
    Bus& bus = GetBus();
    std::lock_guard lock(bus.mutex);
    bus.misuses.clear();
}
