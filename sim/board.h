#pragma once
// The simulated control board, from the board's side: its USB identities and firmware bring-up, the vendor
// requests it serves on endpoint 0, its register file, EEPROM, FPGA configuration and bulk OUT sink, with an
// observation interface and fault injection for tests.
//
// Time-dependent state (the re-enumeration after a firmware download) is evaluated lazily from the kernel
// clock on each call, so a virtual clock drives it.
//
// Board behaviours chosen where the protocol leaves them open:
// - In boot-loader mode only the boot loader answers; the board's vendor requests stall.
// - After a firmware download the board leaves the bus for reenumerateMs and comes back with the application
//   identity and an FPGA that is not configured (a cold board).
// - While the FPGA is not configured every register reads the scenario's unconfigured value and writes are
//   dropped (they are still logged).
// - Requests of an unknown code, or with a length the request does not take, stall.
// - EEPROM: 4 banks of 128 KB, erased to 0xFF; bank = wValue & 3, address = wIndex + 0x10000 when wValue bit 2
//   is set; a 0xBA stage is written whole (64 bytes); addresses wrap within the bank.
// - FPGA: 0xBC starts a capture, 0xBD appends (its length must equal wValue), 0xBE ends it; 0xBD or 0xBE
//   without a start, or an end whose wValue is not the last piece length, is refused (0xBD stalls, 0xBE replies
//   without its echo) and leaves the FPGA as it was.
// - Request 0xB1 empties the bulk sink (a new image write starts) and arms the image path.
//
// Register file:
// - Register 0 latches; a 0 to 1 edge of bit 24, 25, 26 or 27 loads register 25 into the encoder of axis 0
//   (register 22), axis 2 (24), axis 1 (23) or the print encoder (6); bits 0 and 1 becoming set together clear
//   signal counter 0 (register 7) when bits 2 and 3 hold 0, counter 1 (register 8) when they hold 1.
// - Register 1: bits 0 and 1 are the sub-boards present, the other bits machine inputs; a host write changes
//   bits 24 and 25 only.
// - Register 223: a write stores the word and clears the usage counter 208 + i of every bit i (0 to 14) set.
// - Registers 5 (CRC result) and 136 (write pointer) are the board's; host writes to them are dropped.
// - Mailbox windows 96 + 16b to 111 + 16b belong to sub-board b when it is present (sim/subboard.h).
//
// Image memory (4 GB of byte addresses, kept in 64 KB pages as written; bytes never written read 0):
// - A 0 to 1 edge of register 2 bit 8 sets the write pointer to register 3 x 128. Register 2 bit 1 is the write
//   mode. Bulk data lands at the write pointer, which advances, only while the path is armed by 0xB1 and the
//   write mode is on; otherwise it is counted as stray. Clearing the write mode disarms the path.
// - The board takes at most bulkBytesPerMs bytes a millisecond (0: no limit): a bulk transfer lasts as long as
//   its bytes need, or its time-out, on the clock; then it reports the bytes taken. Register 136 (the write
//   pointer in 16-byte units) follows the data as it lands during that time.
// - CRC unit: a 0 to 1 edge of register 2 bit 0 with bit 5 set starts a CRC (Crc32NoFinalXor) over register 4
//   words from register 3 x 128; bit 9 (done) and register 5 (result) appear at the crcReads-th read of register
//   2 from then (never, with kNever); writing bit 0 as 0 clears bit 9. Host writes to bit 9 are dropped.
#include "platform/usb/usb.h"
#include "sim/scenario.h"
#include "sim/subboard.h"

#include "sim/velkor_sim_export.h"
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

VELKOR_SIM_INTERFACE_BEGIN

enum class SimFault {
    Fail,   // the transfer fails; the board does nothing
    Garble, // IN: the reply's first byte is inverted; OUT: the board receives the first data byte inverted
    Short,  // half of the data stage moves
    Stall,  // nothing moves until the transfer's time-out has passed (control: the host library's time-out)
};

// How a transfer ended on the bus, for a host library that reports more than success or failure.
enum class SimTransferEnd {
    Done,
    Refused,  // the board does not take the request (a stalled request)
    Failed,   // SimFault::Fail
    TimedOut, // SimFault::Stall, or bulk data not all taken within the time-out
    Gone,     // the board is not on the bus as it was listed
};

struct SimCrcRequest
{
    uint32_t address = 0; // bytes
    uint32_t words = 0;   // 32-bit words
    uint32_t result = 0;  // what the unit reports
};

struct SimTransferRecord
{
    uint64_t timeMs = 0;
    bool bulk = false;
    UsbDirection dir = UsbDirection::Out;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    int32_t length = 0;
    int32_t moved = 0;
    bool ok = false;
    std::vector<uint8_t> data; // the data stage as it moved (bulk: not kept, see BulkBytes)
};

struct SimRegisterWrite
{
    uint64_t timeMs = 0;
    uint16_t reg = 0;
    uint32_t value = 0;
};

struct SimUsbDevice
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool board = false; // false: another device of the class, which answers nothing
    uint64_t generation = 0;
};

class CSimBoard
{
  public:
    explicit CSimBoard(const SimScenario& scenario = {});
    CSimBoard(const CSimBoard&) = delete;
    CSimBoard& operator=(const CSimBoard&) = delete;

    // Register side effects. A read hook gives the value a read returns; a write hook decides what a write does
    // (without one the value is stored). Hooks run under the board's lock and may use the *Locked calls.
    using ReadHook = std::function<uint32_t(CSimBoard&, uint16_t reg)>;
    using WriteHook = std::function<void(CSimBoard&, uint16_t reg, uint32_t value)>;
    void SetReadHook(uint16_t reg, ReadHook hook);
    void SetWriteHook(uint16_t reg, WriteHook hook);
    // The hook in place (empty when none), so that a later hook can chain to the one it replaces.
    ReadHook GetReadHook(uint16_t reg) const;
    WriteHook GetWriteHook(uint16_t reg) const;
    // The board's own handling of a register, for a hook that adds to it rather than replaces it.
    uint32_t DefaultReadLocked(uint16_t reg);
    void DefaultWriteLocked(uint16_t reg, uint32_t value);
    uint32_t RegisterLocked(uint16_t reg) const { return m_registers[reg]; }
    void SetRegisterLocked(uint16_t reg, uint32_t value) { m_registers[reg] = value; }

    // ---- The bus, as a host sees it.
    // Devices on the bus now. Each call is one enumeration.
    std::vector<SimUsbDevice> Enumerate();
    // True when the board is still on the bus as it was when listed with generation.
    bool IsPresent(uint64_t generation);
    bool IsSuperSpeed();
    bool IsBootloaderRunning(uint64_t generation);
    // The boot loader's RAM download of a firmware image (the bytes of the file). 0 success.
    int DownloadFirmware(uint64_t generation, const std::vector<uint8_t>& image);
    // end (when given) tells how the transfer ended.
    bool ControlTransfer(uint64_t generation, UsbDirection dir, uint8_t request, uint16_t value, uint16_t index,
                         uint8_t* data, int32_t& length, SimTransferEnd* end = nullptr);
    // One bulk OUT transfer of at most the transfer size, with the host's time-out.
    bool BulkOut(uint64_t generation, const uint8_t* data, int32_t& length, uint32_t timeoutMs = 1000,
                 SimTransferEnd* end = nullptr);

    // ---- Fault injection.
    // The next attempts transfers of request code (0 for bulk OUT) get fault.
    void InjectFault(uint8_t request, int attempts, SimFault fault);
    // The next attempts reads (write false: request 0xB3) or writes (0xB5) of register reg fail as with
    // SimFault::Fail; a write counts only when its value has the bits of mask equal to match.
    void InjectRegisterFault(uint16_t reg, bool write, int attempts, uint32_t mask = 0, uint32_t match = 0);
    // The next attempts reads of the write pointer (register 136) fail.
    void FailWritePointerReads(int attempts) { InjectRegisterFault(136, false, attempts); }
    void ClearFaults(); // both kinds
    // The board leaves the bus (every transfer fails, nothing is listed) until Replug.
    void Unplug();
    void Replug();
    bool Plugged() const;

    // ---- Observation.
    std::vector<SimTransferRecord> TransferLog() const;
    std::vector<SimRegisterWrite> RegisterWrites() const;
    uint32_t RegisterReads(uint16_t reg) const;
    void ClearLogs();
    // Off: transfers and register writes are no longer logged for TransferLog and RegisterWrites (a program's long
    // run, whose logs would fill the memory); the board and the read counts go on as before.
    void KeepLogs(bool keep);
    uint32_t Register(uint16_t reg) const;
    void SetRegister(uint16_t reg, uint32_t value); // a test's poke: no hook, no log
    std::vector<uint8_t> Eeprom(int bank, uint32_t address, size_t length) const;
    void SetEeprom(int bank, uint32_t address, const std::vector<uint8_t>& bytes);
    bool FpgaConfigured() const;
    std::vector<uint8_t> FpgaImage() const;         // bytes of the last configuration, start to end
    std::vector<uint32_t> FpgaPieceLengths() const; // lengths of its 0xBD pieces
    std::vector<std::vector<uint8_t>> FirmwareDownloads() const;
    int Enumerations() const;
    bool MotionByController() const; // last of 0xB6 (off) / 0xB7 (on)
    // Observation switch, off by default: keep a copy of the bulk bytes received since the last 0xB1 for
    // BulkBytes. Off, image data lands in image memory only, as on the board, and BulkBytes is empty.
    void KeepBulkBytes(bool on);
    std::vector<uint8_t> BulkBytes() const; // bytes received since the last 0xB1, while kept
    uint64_t BulkTotal() const;             // bytes received in all

    // ---- Image memory and the CRC unit.
    std::vector<uint8_t> ImageMemory(uint32_t address, size_t length) const;
    void SetImageMemory(uint32_t address, const std::vector<uint8_t>& bytes);
    uint32_t WritePointer() const;   // bytes, as the board has it now
    uint64_t StrayBulkBytes() const; // bulk bytes that came outside an armed write
    std::vector<SimCrcRequest> CrcRequests() const;
    void SetBulkBytesPerMs(uint32_t bytesPerMs);
    void SetCrcReads(uint32_t reads); // kNever: the CRC never reports done
    void SetCrcWrong(bool wrong);     // the unit reports a wrong CRC
    // While held, bulk transfers wait (in real time, before they take any fault) until released.
    void HoldBulk(bool held);
    static constexpr uint32_t kNever = 0xFFFFFFFFu;

    // ---- Sub-boards, head-driver boards, microcontrollers. The function runs under the board's lock, so a
    // test may read or change the model between transfers: board->WithSubBoard(0, [](CSimSubBoard& s) {...}).
    template <typename F> auto WithSubBoard(int b, F&& f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_subBoards[b & 1]);
    }
    // Runs f(*this) under the board's lock, as the hooks run: for models that keep state of their own beside the
    // board and take their own lock inside this one.
    template <typename F> auto WithLock(F&& f)
    {
        std::lock_guard lock(m_mutex);
        return f(*this);
    }

    static constexpr uint32_t kEepromBankBytes = 0x20000;

  private:
    struct Fault
    {
        uint8_t request;
        int remaining;
        SimFault kind;
    };
    struct RegisterFault
    {
        uint16_t reg;
        bool write;
        int remaining;
        uint32_t mask, match;
    };
    void UpdateLocked();
    void ChargeTransferLocked();
    bool TakeFaultLocked(uint8_t request, SimFault& kind);
    bool TakeRegisterFaultLocked(uint8_t request, uint16_t reg, const uint8_t* data, int32_t length);
    bool ServeLocked(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, int32_t& length);
    uint32_t ReadRegisterLocked(uint16_t reg);
    void WriteRegisterLocked(uint16_t reg, uint32_t value);
    uint8_t EepromRead(uint32_t bank, uint32_t address) const;
    void EepromWrite(uint32_t bank, uint32_t address, uint8_t value);
    bool BuiltInReadLocked(uint16_t reg, uint32_t& value);
    bool BuiltInWriteLocked(uint16_t reg, uint32_t value);
    // The image memory page holding address; create makes a missing one, zero-filled unless the caller is about
    // to store the whole page.
    uint8_t* PageLocked(uint32_t address, bool create, bool storedWhole = false);
    void StoreImageLocked(uint32_t address, const uint8_t* data, size_t n);
    uint32_t PointerNowLocked() const;
    uint32_t CrcLocked(uint32_t address, uint32_t words) const;

    // Lock order: this lock first; the locks of models hanging off the hooks (the machine's) only inside it.
    mutable std::recursive_mutex m_mutex;
    uint64_t m_transferCostUs = 0; // cost of transfers not yet taken from the clock (under a millisecond)
    SimScenario m_scenario;
    SimBoardMode m_mode;
    bool m_plugged = true;
    bool m_reenumerating = false;
    uint64_t m_backAtMs = 0;
    uint64_t m_generation = 1;
    bool m_fpgaConfigured;
    bool m_fpgaCapturing = false;
    uint32_t m_lastPieceLength = 0;
    std::vector<uint8_t> m_fpgaCapture;
    std::vector<uint32_t> m_fpgaCapturePieces;
    std::vector<uint8_t> m_fpgaImage;
    std::vector<uint32_t> m_fpgaPieces;
    // The large tables come zeroed from calloc, which leaves alone the pages of memory fresh from the system: a
    // board is made for every test, which touches few of its registers and little of its EEPROM.
    struct FreeMemory
    {
        void operator()(void* p) const { std::free(p); }
    };
    template <typename T> using ZeroedArray = std::unique_ptr<T[], FreeMemory>;
    template <typename T> static ZeroedArray<T> Zeroed(size_t n);
    ZeroedArray<uint32_t> m_registers;  // 65,536
    ZeroedArray<uint32_t> m_readCounts; // 65,536
    std::map<uint16_t, ReadHook> m_readHooks;
    std::map<uint16_t, WriteHook> m_writeHooks;
    ZeroedArray<uint8_t> m_eeprom; // the banks one after the other, each byte kept inverted: zero reads as erased
    std::vector<Fault> m_faults;
    std::vector<RegisterFault> m_registerFaults;
    std::deque<SimTransferRecord> m_log; // grows without moving what it holds (a long print logs many)
    std::vector<SimRegisterWrite> m_writes;
    bool m_keepLogs = true;
    std::vector<std::vector<uint8_t>> m_downloads;
    int m_enumerations = 0;
    bool m_motionByController = false;
    bool m_keepBulk = false;
    std::vector<uint8_t> m_bulk;
    uint64_t m_bulkTotal = 0;

    // Image memory and the write path.
    static constexpr uint32_t kPageBytes = 0x10000;
    static constexpr size_t kSlabBytes = size_t(2) << 20;
    std::unordered_map<uint32_t, uint8_t*> m_pages; // each in one of the slabs
    std::vector<std::unique_ptr<uint8_t[], FreeMemory>> m_slabs;
    size_t m_slabUsed = kSlabBytes; // bytes of the last slab given to pages (full: none left)
    bool m_armed = false;           // 0xB1 since the write mode was last cleared
    uint32_t m_pointer = 0;         // where the next byte lands
    uint32_t m_landBase = 0;        // the pointer when the last transfer began to land
    uint64_t m_landStartMs = 0;
    uint32_t m_landBytes = 0;
    uint64_t m_stray = 0;
    uint32_t m_bytesPerMs = 0;
    // CRC unit.
    uint32_t m_crcReads = 3;
    uint32_t m_crcLeft = 0;
    bool m_crcRunning = false;
    bool m_crcWrong = false;
    uint32_t m_crcResult = 0;
    std::vector<SimCrcRequest> m_crcRequests;
    bool m_bulkHeld = false;
    std::condition_variable_any m_bulkReleased;
    CSimSubBoard m_subBoards[2];
};

VELKOR_SIM_INTERFACE_END
