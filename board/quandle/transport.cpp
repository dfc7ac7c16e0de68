/*
 * Carries the control board's vendor requests over USB. Every control request goes through
 * VendorRequest, which holds the usb lock while it uses the one transfer buffer in the shared
 * state; bulk image pieces skip that lock and are sent once. Register calls retry a number of
 * times set by the state's opened flag, while EEPROM pieces and the 8-byte commands always get
 * kOpeningAttempts tries. The C entry points cut EEPROM transfers into 64-byte pieces and write a
 * short last piece as read, merge and write.
 */
#include "board/quandle/internal/transport.h"

#include "board/quandle/internal/lockorder.h"
#include "board/quandle/quandle.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cstring>

namespace quandle {

namespace {

BoardLocks g_locks;
BoardState g_state;

// Library unload. Declared after the state it closes, so it goes first.
struct LibraryLifetime
{
    ~LibraryLifetime() { CloseControlBoard(); }
} g_lifetime;

// kOpenAttempts once the open has set opened, kOpeningAttempts before it; the tests expect five
// and six attempts.
int Attempts()
{
    return g_state.opened.load() ? kOpenAttempts : kOpeningAttempts;
}

} // namespace

BoardLocks& Locks()
{
    return g_locks;
}
BoardState& State()
{
    return g_state;
}

// length goes in as the bytes to send or ask for and comes back as what the transfer reports. Any
// of these gives false and length 0, with no traffic: a missing or closed device, missing
// endpoints, or a length outside 0..sizeof transfer.
bool VendorRequest(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, int32_t& length)
{
    CBoardLock lock(g_locks.usb, LockRank::Usb);
    BoardState& s = g_state;
    if (!s.device || !s.endpoints || !s.device->IsOpen() || length < 0 || length > int32_t(sizeof s.transfer)) {
        length = 0;
        return false;
    }
    // Cleared so that no bytes of an earlier transfer go out or come back.
    std::memset(s.transfer, 0, sizeof s.transfer);
    if (dir == UsbDirection::Out && length > 0) std::memcpy(s.transfer, data, size_t(length));
    bool ok = s.device->ControlTransfer(dir, request, value, index, s.transfer, length);
    if (ok && dir == UsbDirection::In && data && length > 0) std::memcpy(data, s.transfer, size_t(length));
    return ok;
}

int VendorRegRead(uint16_t reg, uint32_t* value)
{
    uint8_t reply[8] = {};
    int32_t length = 8;
    // Valid only with all 8 bytes and with byte 0 echoing 0xB3. The value is little-endian in
    // bytes 4..7, so B3 00 00 00 01 01 17 20 gives 0x20170101.
    if (!VendorRequest(UsbDirection::In, 0xB3, 0, reg, reply, length) || length < 8 || reply[0] != 0xB3) return 0;
    if (value)
        *value = uint32_t(reply[4]) | uint32_t(reply[5]) << 8 | uint32_t(reply[6]) << 16 | uint32_t(reply[7]) << 24;
    return 1;
}

int VendorRegWrite(uint16_t reg, uint32_t value)
{
    // Little-endian: 0x12345678 goes out as 78 56 34 12.
    uint8_t data[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    int32_t length = 4;
    return VendorRequest(UsbDirection::Out, 0xB5, 1, reg, data, length) ? 1 : 0;
}

int RegReadRetry(uint16_t reg, uint32_t* value)
{
    for (int i = Attempts(); i > 0; --i)
        if (VendorRegRead(reg, value)) return 1;
    return 0;
}

int RegWriteRetry(uint16_t reg, uint32_t value)
{
    for (int i = Attempts(); i > 0; --i)
        if (VendorRegWrite(reg, value)) return 1;
    return 0;
}

// Up to 6 attempts of an 8-byte IN request; echo: reply byte 0 must be the request code.
static int RetriedInRequest(uint8_t request, bool echo, uint8_t* reply8)
{
    // The count stays fixed even after the open, with no pause between tries; reply8 is written
    // only on success.
    for (int i = kOpeningAttempts; i > 0; --i) {
        uint8_t reply[8] = {};
        int32_t length = 8;
        if (VendorRequest(UsbDirection::In, request, 0, 0, reply, length) && (!echo || reply[0] == request)) {
            if (reply8) std::memcpy(reply8, reply, 8);
            return 1;
        }
    }
    return 0;
}

int PrepareImageWrite()
{
    return RetriedInRequest(0xB1, true, nullptr);
}

int32_t BulkWritePiece(const uint8_t* data, int32_t length)
{
    // No usb lock: image data runs on the writer thread beside control traffic, on its own endpoint.
    CUsbDeviceList* device = g_state.device.get();
    // No device, no endpoints, a closed device, or a length of zero or less gives 0 with no
    // traffic.
    if (!device || !g_state.endpoints || !device->IsOpen() || length <= 0) return 0;
    device->SetBulkTimeout(kBulkTimeoutMs);
    // A piece cut short reports the bytes that went; the writer decides what that means.
    static_cast<void>(device->BulkOut(data, length));
    return length;
}

uint16_t EepromBankWord(int bank, uint32_t address)
{
    // Bank keeps its low two bits, and bit 2 marks address bit 16 or 17. Bank 1 at 0x10040 gives
    // 5, and bank 6 at 0x208 gives 2.
    return uint16_t((uint32_t(bank) & 3) | ((address & 0x30000) ? 4 : 0));
}

int VendorEepromWrite(int bank, uint32_t address, const uint8_t* stage64)
{
    uint8_t stage[64];
    std::memcpy(stage, stage64, 64);
    int32_t length = 64;
    // stage64 must hold 64 bytes. wIndex keeps address bits 4..15, so 0x20013 goes as index
    // 0x0010.
    return VendorRequest(UsbDirection::Out, 0xBA, EepromBankWord(bank, address), uint16_t(address & 0xFFF0), stage,
                         length)
               ? 1
               : 0;
}

int VendorEepromRead(int bank, uint32_t address, uint8_t* buffer, int count, int* got)
{
    // At most 64 bytes per request; got receives the count the transfer reports.
    int32_t length = std::clamp(count, 0, 64);
    uint8_t piece[64] = {};
    bool ok =
        VendorRequest(UsbDirection::In, 0xB9, EepromBankWord(bank, address), uint16_t(address & 0xFFF0), piece, length);
    if (!ok) return 0;
    std::memcpy(buffer, piece, size_t(length));
    if (got) *got = length;
    return 1;
}

static int ReadPieceRetry(int bank, uint32_t address, uint8_t* buffer, int count, int* got)
{
    for (int i = kOpeningAttempts; i > 0; --i)
        if (VendorEepromRead(bank, address, buffer, count, got)) return 1;
    return 0;
}

} // namespace quandle

using namespace quandle;

extern "C" {

uint32_t USB_RegRead(uint16_t reg)
{
    uint32_t value = 0;
    // All ones means failure but is also a valid register value; RegReadRetry tells the two apart.
    return RegReadRetry(reg, &value) ? value : 0xFFFFFFFFu;
}

int USB_RegWrite(uint16_t reg, uint32_t value)
{
    return RegWriteRetry(reg, value);
}

int USB_EPROM_Write(int bank, uint32_t address, const uint8_t* data, int length)
{
    if (length < 0 || (length > 0 && !data)) return 0;
    int k = 0;
    // k counts whole pieces: a length of 150 gives k = 2 and a 22-byte remainder.
    for (; 64 * (k + 1) <= length; ++k) {
        int failed = 0;
        while (!VendorEepromWrite(bank, address + uint32_t(64 * k), data + 64 * k)) {
            Sleep(1);
            // Sleep(1) follows every failed try, the last one included. A piece failing
            // kOpeningAttempts times ends the call, and the earlier pieces stay written.
            if (++failed == kOpeningAttempts) return 0;
        }
    }
    const int remainder = length - 64 * k;
    if (remainder == 0) return 1;
    // The board writes the whole 64-byte stage, so the stage beyond the piece carries what the EEPROM holds
    // there now: read it first, and write nothing when it cannot be read.
    const uint32_t at = address + uint32_t(64 * k);
    uint8_t stage[64];
    int got = 0;
    // A short read also stops the call before any write.
    if (!ReadPieceRetry(bank, at, stage, 64, &got) || got != 64) return 0;
    std::memcpy(stage, data + 64 * k, size_t(remainder));
    for (int tries = kOpeningAttempts; tries > 0; --tries)
        if (VendorEepromWrite(bank, at, stage)) return 1;
    return 0;
}

int USB_EPROM_Read(int bank, uint32_t address, uint8_t* buffer, int* length)
{
    if (!length || *length < 0 || (*length > 0 && !buffer)) return 0;
    const int wanted = *length;
    int done = 0;
    int k = 0;
    // On failure, *length holds the bytes reported by the pieces that succeeded.
    for (; 64 * (k + 1) <= wanted; ++k) {
        int got = 0;
        if (!ReadPieceRetry(bank, address + uint32_t(64 * k), buffer + 64 * k, 64, &got)) {
            *length = done;
            return 0;
        }
        done += got;
    }
    const int remainder = wanted - 64 * k;
    if (remainder > 0) {
        int got = 0;
        if (!ReadPieceRetry(bank, address + uint32_t(64 * k), buffer + 64 * k, remainder, &got)) {
            *length = done;
            return 0;
        }
        done += got;
    }
    *length = done;
    return 1;
}

int USB_IsSuperDevice(void)
{
    CBoardLock lock(Locks().usb, LockRank::Usb);
    const BoardState& s = State();
    return s.device && s.device->IsOpen() && s.device->IsSuperSpeed() ? 1 : 0;
}

int USB_QueryVersion(uint8_t* version)
{
    uint8_t reply[8];
    if (!RetriedInRequest(0xB0, false, reply)) return 0;
    if (version) std::memcpy(version, reply, 8);
    return 1;
}

int USB_EnableConCtlMotion(int on)
{
    // on picks 0xB7 and off picks 0xB6; the reply needs no echo and is discarded.
    return RetriedInRequest(on ? 0xB7 : 0xB6, false, nullptr);
}

} // extern "C"
