#pragma once
// The lowest layer of the board library: its state, its six locks, the vendor requests on endpoint 0, register
// and EEPROM access with retries, the bulk OUT path, and the open and close of the board.
#include "platform/kernel/sync.h"
#include "platform/usb/usb.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quandle {

// The library's critical sections, made at library load.
// Lock order: mcu, then forward, then mailbox, then modify, then usb; imageWrite before usb. The usb lock is held for
// one request only (a retry takes it again); bulk OUT runs without it on the bulk endpoint. So a register's
// read-modify-write holds the modify lock from its read to its last write: another thread's change of the same
// register, read before and written after it, would otherwise write back the bits as they were (an engine started
// in between found stopped again).
struct BoardLocks
{
    CCriticalSection mcu;        // the board microcontroller word protocol
    CCriticalSection forward;    // commands forwarded to head-driver boards
    CCriticalSection mailbox;    // the sub-board mailbox and driver status reads
    CCriticalSection imageWrite; // image write start
    CCriticalSection modify;     // a register's read-modify-write (RegModify, the engine start), whole
    CCriticalSection usb;        // every control request, open, close, FPGA configuration
};
BoardLocks& Locks();

struct BoardState
{
    std::unique_ptr<CUsbDeviceList> device;  // the device object; null while closed (under the usb lock)
    bool endpoints = false;                  // control and bulk OUT endpoints taken (the application identity)
    std::atomic<int> opened{0};              // selects the retry count: 6 attempts while 0, 5 while 1
    std::atomic<int> firstPower{0};          // the last open had to configure the FPGA
    std::atomic<uint32_t> cardVersion{0};    // register 15 as read at the last open
    std::atomic<uint32_t> usageResetWord{0}; // register 223 as read at the last open
    std::string waveformPath;                // default head waveform file, set at open
    std::string fpgaPath;                    // FPGA image file, set at open
    void* window = nullptr;
    uint8_t transfer[256] = {}; // data of control requests, under the usb lock
};
BoardState& State();

constexpr uint32_t kBulkTransferSize = 0x100000;
constexpr uint32_t kBulkTimeoutMs = 1000;
constexpr int kOpenAttempts = 5;    // register attempts on an open board
constexpr int kOpeningAttempts = 6; // register attempts while opening, and of the other retried requests

// One vendor request under the usb lock through the shared transfer buffer (length at most its size).
// length: bytes to move in, bytes moved out. Fails at once when no board is open.
bool VendorRequest(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, int32_t& length);

// One attempt each; 1 or 0.
int VendorRegRead(uint16_t reg, uint32_t* value);
int VendorRegWrite(uint16_t reg, uint32_t value);
// With retries (5 open, 6 opening); 1 or 0. The status form tells a failure from a register holding 0xFFFFFFFF.
int RegReadRetry(uint16_t reg, uint32_t* value);
int RegWriteRetry(uint16_t reg, uint32_t value);
// Request 0xB1, up to 6 attempts.
int PrepareImageWrite();
// One bulk OUT transfer without the usb lock; the bytes the transfer reported.
int32_t BulkWritePiece(const uint8_t* data, int32_t length);
// One EEPROM piece of at most 64 bytes (0xBA always carries a 64-byte stage; filler is given by the caller).
int VendorEepromWrite(int bank, uint32_t address, const uint8_t* stage64);
// One EEPROM piece read of count (at most 64) bytes; *got: the bytes the transfer returned.
int VendorEepromRead(int bank, uint32_t address, uint8_t* buffer, int count, int* got);
uint16_t EepromBankWord(int bank, uint32_t address);

int ConfigureFpga(const uint8_t* data, uint32_t length, bool superSpeed);
int LoadFpgaImageFile(const std::string& path);
// Descrambles folder/"qvkd.dll" into a fresh copy in the private temporary folder; outPath names it. 0 when
// the file cannot be read or the copy cannot be written whole (no copy is left then).
int DescrambleFirmwareFile(const std::string& folder, std::string& outPath);
// firmwarePath null: no firmware download.
int OpenControlBoard(void* window, const std::string* firmwarePath);
void CloseControlBoard();

// Called by RegModify between its read and its write, on the calling thread; null but in tests. The setter is in the
// library's test-only build alone (testing/modify_gap_seam.cpp); set only while no other thread is inside the library.
using ModifyGapHook = void (*)(uint16_t reg);
extern std::atomic<ModifyGapHook> g_modifyGap;
void SetModifyGapHook(ModifyGapHook hook);

} // namespace quandle
