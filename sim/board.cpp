/*
 * Plays a USB-attached board: it lists itself on the bus, answers control transfers and takes
 * bulk-out data, with all state guarded by one mutex. Control requests go through ServeLocked to a
 * register file (per-register hooks first, then built-in behaviours such as sub-board mailboxes, a
 * CRC engine and a write pointer, then plain storage), an EEPROM kept inverted, and an FPGA image
 * capture. Bulk data lands in sparse 64 KiB pages of image memory while the board is armed. Each
 * appearance on the bus has a generation; unplugging, replugging or a firmware download bumps it,
 * so calls naming an older generation find the board gone. Queued faults alter the next matching
 * transfers, and logs record transfers and register writes.
 */
#include "sim/board.h"

#include "common/checksum.h"
#include "platform/kernel/clock.h"
#include "platform/usb/identity.h"
#include "platform/usb/usb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

constexpr uint16_t kOtherVendorId = 0x1D6B; // the identity of the other devices a scenario may list
// EepromRead and EepromWrite reduce the bank modulo this count, so bank 5 reaches bank 1.
constexpr uint32_t kEepromBanks = 4;
// What a page of image memory never written holds.
const uint8_t kZeroPage[0x10000] = {};
// One value and one read counter per 16-bit register number, so any uint16_t register indexes
// m_registers and m_readCounts directly.
constexpr size_t kRegisterCount = 0x10000;

} // namespace

// calloc hands back zeroed memory, so the register file, the read counters and the EEPROM start at
// 0 without a separate fill; a failed allocation is reported as std::bad_alloc, as operator new
// would report it.
template <typename T> CSimBoard::ZeroedArray<T> CSimBoard::Zeroed(size_t n)
{
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return ZeroedArray<T>(static_cast<T*>(p));
}

// The FPGA counts as configured at start only when the scenario both starts in application mode
// and says it is configured.
CSimBoard::CSimBoard(const SimScenario& scenario)
    : m_scenario(scenario), m_mode(scenario.mode),
      m_fpgaConfigured(scenario.mode == SimBoardMode::Application && scenario.fpgaConfigured),
      m_registers(Zeroed<uint32_t>(kRegisterCount)), m_readCounts(Zeroed<uint32_t>(kRegisterCount)),
      m_eeprom(Zeroed<uint8_t>(size_t(kEepromBanks) * kEepromBankBytes))
{
    for (const auto& [reg, value] : scenario.registers)
        m_registers[reg] = value;
    // Scenario registers are applied first; register 15 and the presence bits of register 1 are
    // filled from the scenario only when it gave no value for them, so an explicit value wins.
    if (!scenario.registers.count(15)) m_registers[15] = scenario.cardVersion;
    for (int b = 0; b < 2; ++b) {
        const SimSubBoardScenario& sb = scenario.subBoards[b];
        m_subBoards[b].Configure(sb.kind, sb.headKind, sb.version, sb.linkedDrivers);
        // Sub-board b sets bit b: with only sub-board 1 present, register 1 starts as 0b10.
        if (!scenario.registers.count(1) && sb.present) m_registers[1] |= 1u << b;
    }
    m_bytesPerMs = scenario.bulkBytesPerMs;
    m_crcReads = scenario.crcReads;
}

// An empty hook removes any hook for the register; a non-empty one replaces the earlier one.
void CSimBoard::SetReadHook(uint16_t reg, ReadHook hook)
{
    std::lock_guard lock(m_mutex);
    if (!hook)
        m_readHooks.erase(reg); // back to the board's own behaviour
    else
        m_readHooks[reg] = std::move(hook);
}

void CSimBoard::SetWriteHook(uint16_t reg, WriteHook hook)
{
    std::lock_guard lock(m_mutex);
    if (!hook)
        m_writeHooks.erase(reg);
    else
        m_writeHooks[reg] = std::move(hook);
}

// Returns a copy (empty when none) so the caller can run it after the lock is released.
CSimBoard::ReadHook CSimBoard::GetReadHook(uint16_t reg) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_readHooks.find(reg);
    return it != m_readHooks.end() ? it->second : ReadHook{};
}

CSimBoard::WriteHook CSimBoard::GetWriteHook(uint16_t reg) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_writeHooks.find(reg);
    return it != m_writeHooks.end() ? it->second : WriteHook{};
}

// The fallback a hook can call: built-in behaviour first, stored value otherwise; unlike
// ReadRegisterLocked it neither counts the read, looks up hooks nor checks the FPGA state.
uint32_t CSimBoard::DefaultReadLocked(uint16_t reg)
{
    uint32_t value = 0;
    return BuiltInReadLocked(reg, value) ? value : m_registers[reg];
}

// Write counterpart of DefaultReadLocked: built-in behaviour, else plain storage, with no logging,
// hook lookup or FPGA check.
void CSimBoard::DefaultWriteLocked(uint16_t reg, uint32_t value)
{
    if (!BuiltInWriteLocked(reg, value)) m_registers[reg] = value;
}

void CSimBoard::UpdateLocked()
{
    // Re-enumeration ends lazily: the board comes back only when a caller of UpdateLocked sees the
    // clock at or past m_backAtMs.
    if (m_reenumerating && GetClock().NowMs() >= m_backAtMs) m_reenumerating = false;
}

// Extra devices come first with product ids 0x0100, 0x0101 and so on; the board follows only when
// plugged, not re-enumerating and not in NoDevice mode, with the identity of its mode and the
// current generation.
std::vector<SimUsbDevice> CSimBoard::Enumerate()
{
    std::lock_guard lock(m_mutex);
    UpdateLocked();
    ++m_enumerations;
    std::vector<SimUsbDevice> devices;
    for (int i = 0; i < m_scenario.extraDevices; ++i)
        devices.push_back({kOtherVendorId, uint16_t(0x0100 + i), false, 0});
    if (m_plugged && !m_reenumerating && m_mode != SimBoardMode::NoDevice) {
        if (m_mode == SimBoardMode::Bootloader)
            devices.push_back({kBootloaderVendorId, m_scenario.bootloaderProductId, true, m_generation});
        else
            devices.push_back({kApplicationVendorId, kApplicationProductId, true, m_generation});
    }
    return devices;
}

bool CSimBoard::IsPresent(uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    UpdateLocked();
    // The generation must match, so a handle opened before an unplug, replug or download sees the
    // board gone.
    return m_plugged && !m_reenumerating && m_mode != SimBoardMode::NoDevice && generation == m_generation;
}

bool CSimBoard::IsSuperSpeed()
{
    std::lock_guard lock(m_mutex);
    return m_scenario.superSpeed;
}

bool CSimBoard::IsBootloaderRunning(uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    return IsPresent(generation) && m_mode == SimBoardMode::Bootloader;
}

// Every image is recorded, even when the scenario's downloadResult fails it; a non-zero result
// returns without leaving the bus.
int CSimBoard::DownloadFirmware(uint64_t generation, const std::vector<uint8_t>& image)
{
    std::lock_guard lock(m_mutex);
    if (!IsPresent(generation) || m_mode != SimBoardMode::Bootloader) return -1;
    m_downloads.push_back(image);
    if (m_scenario.downloadResult != 0) return m_scenario.downloadResult;
    // The controller starts the firmware and leaves the bus; it comes back later as whatever it now is.
    ++m_generation;
    m_reenumerating = true;
    m_backAtMs = GetClock().NowMs() + m_scenario.reenumerateMs;
    // Only with reenumerate set does the board come back as an application with an unconfigured
    // FPGA; otherwise it returns in bootloader mode.
    if (m_scenario.reenumerate) {
        m_mode = SimBoardMode::Application;
        m_fpgaConfigured = false;
    }
    return 0;
}

// Takes the earliest queued fault for the request that has attempts left and drops it on its last
// attempt; returning right after the erase keeps the iterator use valid.
bool CSimBoard::TakeFaultLocked(uint8_t request, SimFault& kind)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->request != request || it->remaining <= 0) continue;
        kind = it->kind;
        if (--it->remaining == 0) m_faults.erase(it);
        return true;
    }
    return false;
}

// A control transfer takes the board a moment: on a virtual clock the moments add up and move time on by whole
// milliseconds. Under a real or scaled clock the transfer takes its real time anyway.
void CSimBoard::ChargeTransferLocked()
{
    // Worked example: at 300 us per transfer, the fourth transfer brings the total to 1200 us,
    // advances the virtual clock by 1 ms and keeps 200 us.
    CClock& clock = GetClock();
    if (!clock.IsVirtual() || m_scenario.transferCostUs == 0) return;
    m_transferCostUs += m_scenario.transferCostUs;
    if (m_transferCostUs < 1000) return;
    static_cast<CVirtualClock&>(clock).Advance(m_transferCostUs / 1000);
    m_transferCostUs %= 1000;
}

bool CSimBoard::ControlTransfer(uint64_t generation, UsbDirection dir, uint8_t request, uint16_t value, uint16_t index,
                                uint8_t* data, int32_t& length, SimTransferEnd* end)
{
    std::lock_guard lock(m_mutex);
    ChargeTransferLocked();
    SimTransferEnd ignored;
    SimTransferEnd& ended = end ? *end : ignored;
    // Starting at Gone makes an early exit for a missing board report that; a present board given
    // a bad length or buffer reports Refused.
    ended = SimTransferEnd::Gone;
    if (!IsPresent(generation) || length < 0 || (length > 0 && !data)) {
        if (IsPresent(generation)) ended = SimTransferEnd::Refused;
        length = 0;
        return false;
    }
    SimTransferRecord record;
    record.timeMs = GetClock().NowMs();
    record.dir = dir;
    record.request = request;
    record.value = value;
    record.index = index;
    record.length = length;

    SimFault fault{};
    // Register faults are checked first and always act as Fail; when one fires, any queued request
    // fault is left for a later transfer.
    bool faulted = TakeRegisterFaultLocked(request, index, data, length);
    if (faulted)
        fault = SimFault::Fail;
    else
        faulted = TakeFaultLocked(request, fault);
    bool ok = false;
    // Fail and Stall move nothing and never reach ServeLocked, so the board's state is unchanged.
    if (faulted && (fault == SimFault::Fail || fault == SimFault::Stall)) {
        length = 0;
    } else if (dir == UsbDirection::Out) {
        // The board serves a copy: Short halves what it sees (7 bytes become 3) and Garble flips
        // its first byte, while the caller's buffer stays as sent.
        std::vector<uint8_t> received(data, data + length);
        int32_t n = length;
        if (faulted && fault == SimFault::Short) n = length / 2;
        if (faulted && fault == SimFault::Garble && n > 0) received[0] ^= 0xFF;
        ok = ServeLocked(dir, request, value, index, received.data(), n);
        length = ok ? n : 0;
    } else {
        // An In request is served in full before it is garbled or halved, so the board's state (a
        // counted register read, say) reflects the whole read while the host gets the altered
        // reply.
        ok = ServeLocked(dir, request, value, index, data, length);
        if (!ok) length = 0;
        if (ok && faulted && fault == SimFault::Garble && length > 0) data[0] ^= 0xFF;
        if (ok && faulted && fault == SimFault::Short) length /= 2;
    }
    if (ok)
        ended = SimTransferEnd::Done;
    else if (faulted && fault == SimFault::Fail)
        ended = SimTransferEnd::Failed;
    else if (faulted && fault == SimFault::Stall)
        ended = SimTransferEnd::TimedOut;
    else
        ended = SimTransferEnd::Refused;
    record.moved = length;
    record.ok = ok;
    // The log keeps length bytes of the buffer as it stands afterwards: the reply for In, the
    // caller's bytes for Out.
    record.data.assign(data, data + std::max(length, 0));
    if (m_keepLogs) m_log.push_back(std::move(record));
    return ok;
}

bool CSimBoard::ServeLocked(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                            int32_t& length)
{
    // Nothing is served outside application mode, and false means the request was refused. reply
    // copies at most length bytes of a fixed answer: a host asking 4 bytes of an 8-byte reply gets
    // the first 4 and length becomes 4.
    if (m_mode != SimBoardMode::Application) return false;
    const bool in = dir == UsbDirection::In;
    auto reply = [&](const uint8_t* bytes, int32_t count) {
        int32_t n = std::min(length, count);
        std::copy(bytes, bytes + n, data);
        length = n;
        return true;
    };
    switch (request) {
    case 0xB0:
        return in && reply(m_scenario.versionBytes.data(), 8);
    case 0xB1: {
        if (!in) return false;
        // Arming clears the kept bulk bytes; bulk data lands in image memory only while armed and
        // register 2 bit 1 is set.
        m_bulk.clear();
        m_armed = true;
        const uint8_t r[8] = {0xB1};
        return reply(r, 8);
    }
    case 0xB3: {
        if (!in) return false;
        uint32_t v = ReadRegisterLocked(index);
        // The register value sits little-endian in reply bytes 4 to 7.
        const uint8_t r[8] = {0xB3, 0, 0, 0, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return reply(r, 8);
    }
    case 0xB5:
        // A register write takes exactly 4 bytes, little-endian.
        if (in || length != 4) return false;
        WriteRegisterLocked(index, uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                       uint32_t(data[3]) << 24);
        return true;
    case 0xB6:
    case 0xB7: {
        if (!in) return false;
        // 0xB7 sets the flag and 0xB6 clears it; MotionByController reads it.
        m_motionByController = request == 0xB7;
        const uint8_t r[8] = {request};
        return reply(r, 8);
    }
    case 0xB9:
    case 0xBA: {
        const uint32_t bank = value & 3;
        // The bank is in the low two bits of value and bit 2 adds 0x10000 to the address: value 6
        // with index 0x20 reaches bank 2, address 0x10020. Reads take up to 64 bytes; writes
        // exactly 64.
        const uint32_t address = ((value & 4) ? 0x10000u : 0u) + index;
        if (request == 0xB9) {
            if (!in || length > 64) return false;
            for (int32_t i = 0; i < length; ++i)
                data[i] = EepromRead(bank, address + uint32_t(i));
            return true;
        }
        if (in || length != 64) return false;
        for (int32_t i = 0; i < 64; ++i)
            EepromWrite(bank, address + uint32_t(i), data[i]);
        return true;
    }
    case 0xBC: {
        if (!in) return false;
        // A new capture discards every piece of an unfinished one; the committed image is kept
        // until the next commit.
        m_fpgaCapturing = true;
        m_fpgaCapture.clear();
        m_fpgaCapturePieces.clear();
        m_lastPieceLength = 0;
        const uint8_t r[16] = {0xBC};
        return reply(r, 16);
    }
    case 0xBD:
        // Each piece must be non-empty and its length must equal value; that length is remembered
        // for the commit check.
        if (in || !m_fpgaCapturing || length <= 0 || uint32_t(length) != value) return false;
        m_fpgaCapture.insert(m_fpgaCapture.end(), data, data + length);
        m_fpgaCapturePieces.push_back(uint32_t(length));
        m_lastPieceLength = value;
        return true;
    case 0xBE: {
        if (!in) return false;
        uint8_t r[16] = {0};
        // The commit needs an open capture with bytes and a value equal to the last piece's
        // length; success configures the FPGA, keeps the image and piece lengths and resets
        // register 15, and reply byte 0 is 0xBE on success and 0 otherwise. The capture closes
        // either way.
        if (m_fpgaCapturing && !m_fpgaCapture.empty() && value == m_lastPieceLength) {
            m_fpgaConfigured = true;
            m_fpgaImage = m_fpgaCapture;
            m_fpgaPieces = m_fpgaCapturePieces;
            m_registers[15] = m_scenario.cardVersion;
            r[0] = 0xBE;
        }
        m_fpgaCapturing = false;
        return reply(r, 16);
    }
    default:
        return false;
    }
}

uint32_t CSimBoard::ReadRegisterLocked(uint16_t reg)
{
    // Every read is counted, even unconfigured or hooked ones; an unconfigured FPGA answers the
    // scenario's value for every register, and a hook takes precedence over built-in behaviour.
    ++m_readCounts[reg];
    if (!m_fpgaConfigured) return m_scenario.unconfiguredValue;
    auto hook = m_readHooks.find(reg);
    if (hook != m_readHooks.end()) return hook->second(*this, reg);
    uint32_t value = 0;
    return BuiltInReadLocked(reg, value) ? value : m_registers[reg];
}

void CSimBoard::WriteRegisterLocked(uint16_t reg, uint32_t value)
{
    // Writes are logged even when the unconfigured FPGA then drops them.
    if (m_keepLogs) m_writes.push_back({GetClock().NowMs(), reg, value});
    if (!m_fpgaConfigured) return;
    auto hook = m_writeHooks.find(reg);
    if (hook != m_writeHooks.end())
        hook->second(*this, reg, value);
    else if (!BuiltInWriteLocked(reg, value))
        m_registers[reg] = value;
}

namespace {

constexpr uint32_t kBit(int n)
{
    return 1u << n;
}

// Mailbox window of a present sub-board: its number, or -1.
int MailboxOf(uint16_t reg, uint32_t presence, int& offset)
{
    for (int b = 0; b < 2; ++b)
        if (reg >= 96 + 16 * b && reg < 112 + 16 * b && (presence & kBit(b))) {
            offset = reg - 96 - 16 * b;
            return b;
        }
    return -1;
}

} // namespace

bool CSimBoard::BuiltInReadLocked(uint16_t reg, uint32_t& value)
{
    int offset = 0;
    int b = MailboxOf(reg, m_registers[1], offset);
    if (b >= 0) {
        value = m_subBoards[b].Read(offset);
        return true;
    }
    switch (reg) {
    case 2:
        // The CRC engine finishes on the read of register 2 that brings its countdown to 0,
        // setting bit 9 and putting the result in register 5; with crcReads 0 the first read
        // finishes it, with 3 the third, and kNever never does.
        if (m_crcRunning && m_crcLeft != kNever) {
            if (m_crcLeft > 0) --m_crcLeft;
            if (m_crcLeft == 0) {
                m_crcRunning = false;
                m_registers[2] |= kBit(9);
                m_registers[5] = m_crcResult;
            }
        }
        value = m_registers[2];
        return true;
    case 136:
        // Register 136 gives the write pointer in 16-byte units, moving on as a bulk transfer
        // lands over time.
        value = PointerNowLocked() / 16;
        return true;
    default:
        return false;
    }
}

bool CSimBoard::BuiltInWriteLocked(uint16_t reg, uint32_t value)
{
    int offset = 0;
    int b = MailboxOf(reg, m_registers[1], offset);
    if (b >= 0) {
        m_subBoards[b].Write(offset, value, GetClock().NowMs());
        return true;
    }
    const uint32_t old = m_registers[reg];
    // rising compares against the stored value from before this write.
    auto rising = [&](int bit) { return (value & kBit(bit)) && !(old & kBit(bit)); };
    switch (reg) {
    case 0: {
        m_registers[0] = value;
        // Rising edges of bits 24, 25, 26 and 27 copy register 25 into registers 22, 24, 23 and 6.
        if (rising(24)) m_registers[22] = m_registers[25];
        if (rising(25)) m_registers[24] = m_registers[25];
        if (rising(26)) m_registers[23] = m_registers[25];
        if (rising(27)) m_registers[6] = m_registers[25];
        // When the low two bits become both set, selector bits 2 to 3 pick register 7 or 8 to
        // clear; selectors 2 and 3 clear nothing.
        if ((value & 3) == 3 && (old & 3) != 3) {
            const uint32_t selector = (value >> 2) & 3;
            if (selector <= 1) m_registers[7 + selector] = 0;
        }
        return true;
    }
    case 1:
        // Only bits 24 and 25 are writable; every other bit, the sub-board presence bits included,
        // keeps its value.
        m_registers[1] = (old & ~(kBit(24) | kBit(25))) | (value & (kBit(24) | kBit(25)));
        return true;
    case 2: {
        // Bit 9 belongs to the board: a write neither sets nor clears it, except that clearing bit
        // 0 below clears it.
        uint32_t next = (value & ~kBit(9)) | (old & kBit(9));
        if (rising(8)) {
            // A rising bit 8 loads the pointer from register 3 in 128-byte units (register 3 = 5
            // gives 640) and ends any landing in progress.
            m_pointer = m_registers[3] * 128u;
            m_landBase = m_pointer;
            m_landBytes = 0;
        }
        // Clearing bit 1 disarms; landing again needs request 0xB1.
        if ((old & kBit(1)) && !(value & kBit(1))) m_armed = false;
        if (!(value & kBit(0))) {
            next &= ~kBit(9);
            m_crcRunning = false;
        }
        // A rising bit 0 with bit 5 set computes the CRC at once over register 4 words from
        // register 3 times 128 bytes; m_crcWrong flips its low bit, and the result shows only
        // after the countdown.
        if (rising(0) && (value & kBit(5))) {
            SimCrcRequest request{m_registers[3] * 128u, m_registers[4], 0};
            request.result = CrcLocked(request.address, request.words) ^ (m_crcWrong ? 1u : 0u);
            m_crcRequests.push_back(request);
            m_crcResult = request.result;
            m_crcRunning = true;
            m_crcLeft = m_crcReads;
            next &= ~kBit(9);
        }
        m_registers[2] = next;
        return true;
    }
    case 5:
    // Registers 5 and 136 are driven by the board, so writes to them are dropped.
    case 136:
        return true;
    case 223:
        m_registers[223] = value;
        // Each of bits 0 to 14 in the written value clears one of registers 208 to 222.
        for (int i = 0; i < 15; ++i)
            if (value & kBit(i)) m_registers[208 + i] = 0;
        return true;
    default:
        return false;
    }
}

uint8_t* CSimBoard::PageLocked(uint32_t address, bool create, bool storedWhole)
{
    // Returns the page holding address, or null when it is absent and create is false; storedWhole
    // skips the clearing because the caller overwrites the whole page.
    const uint32_t page = address / kPageBytes;
    auto it = m_pages.find(page);
    if (it != m_pages.end()) return it->second;
    if (!create) return nullptr;
    // A pass's first write into a bank makes hundreds of pages while the host waits for the transfer: each is
    // cleared once, and not at all when the store fills it. The board's memory is there before the first write;
    // memory fresh from the system is not: each 4 KiB of it would stop the store on its first touch, and a first
    // write into a bank would take longer than its bytes at the board's speed. Pages are therefore cut from 2 MiB
    // slabs (in huge pages where the system gives them), each page mapped in one call when it is cut: a board that
    // stores little maps little.
    if (m_slabUsed == kSlabBytes) {
        // Each slab is aligned to its own size so huge pages can back it; madvise is advisory and
        // its result is ignored.
        void* slab = std::aligned_alloc(kSlabBytes, kSlabBytes);
        if (!slab) throw std::bad_alloc();
        (void)madvise(slab, kSlabBytes, MADV_HUGEPAGE);
        m_slabs.emplace_back(static_cast<uint8_t*>(slab));
        m_slabUsed = 0;
    }
    uint8_t* p = m_slabs.back().get() + m_slabUsed;
    m_slabUsed += kPageBytes;
    (void)madvise(p, kPageBytes, MADV_POPULATE_WRITE);
    if (!storedWhole) std::memset(p, 0, kPageBytes);
    m_pages.emplace(page, p);
    return p;
}

void CSimBoard::StoreImageLocked(uint32_t address, const uint8_t* data, size_t n)
{
    while (n > 0) {
        // Stores are split at page boundaries: 32 bytes at 0xFFF0 put 16 bytes in page 0 and 16 in
        // page 1.
        const uint32_t within = address % kPageBytes;
        const size_t chunk = std::min<size_t>(n, kPageBytes - within);
        static_assert(sizeof kZeroPage == kPageBytes);
        // Zeros bound for a page never written change nothing (it reads 0): most of a pass's data is the zero
        // margin around its dots, and the page is made only once something else lands in it.
        uint8_t* page = PageLocked(address, false);
        // An existing page is always written, zeros included, so zeros over earlier data do clear
        // it.
        if (page)
            std::memcpy(page + within, data, chunk);
        else if (std::memcmp(data, kZeroPage, chunk) != 0)
            std::memcpy(PageLocked(address, true, chunk == kPageBytes) + within, data, chunk);
        address += uint32_t(chunk); // wraps at 4 GB, as the board's address counter does
        data += chunk;
        n -= chunk;
    }
}

uint32_t CSimBoard::CrcLocked(uint32_t address, uint32_t words) const
{
    // Runs Crc32Update from 0xFFFFFFFF over words * 4 bytes and returns the running value as it
    // stands; absent pages count as zeros and the address wraps at 4 GB as in the store.
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t n = uint64_t(words) * 4;
    while (n > 0) {
        const uint32_t within = address % kPageBytes;
        const uint64_t chunk = std::min<uint64_t>(n, kPageBytes - within);
        auto it = m_pages.find(address / kPageBytes);
        const uint8_t* p = it != m_pages.end() ? it->second + within : kZeroPage;
        crc = Crc32Update(crc, p, size_t(chunk));
        address += uint32_t(chunk);
        n -= chunk;
    }
    return crc;
}

uint32_t CSimBoard::PointerNowLocked() const
{
    // While bytes land, the pointer moves at the bus rate: at 100 bytes/ms, 250 bytes started 2 ms
    // ago read base + 200, and base + 250 from 3 ms on; otherwise the stored pointer. The min
    // keeps elapsed at 0 if the clock reads before the start.
    if (m_bytesPerMs == 0 || m_landBytes == 0) return m_pointer;
    const uint64_t elapsed = GetClock().NowMs() - std::min(GetClock().NowMs(), m_landStartMs);
    const uint64_t landed = std::min<uint64_t>(m_landBytes, elapsed * m_bytesPerMs);
    return m_landBase + uint32_t(landed);
}

uint8_t CSimBoard::EepromRead(uint32_t bank, uint32_t address) const
{
    // Bytes are kept inverted, so zeroed memory reads 0xFF; the address wraps within its bank.
    return uint8_t(~m_eeprom[size_t(bank % kEepromBanks) * kEepromBankBytes + address % kEepromBankBytes]);
}

void CSimBoard::EepromWrite(uint32_t bank, uint32_t address, uint8_t value)
{
    m_eeprom[size_t(bank % kEepromBanks) * kEepromBankBytes + address % kEepromBankBytes] = uint8_t(~value);
}

bool CSimBoard::BulkOut(uint64_t generation, const uint8_t* data, int32_t& length, uint32_t timeoutMs,
                        SimTransferEnd* end)
{
    std::unique_lock lock(m_mutex);
    // Waits here while HoldBulk holds transfers back; the wait releases the lock.
    m_bulkReleased.wait(lock, [&] { return !m_bulkHeld; });
    SimTransferEnd ignored;
    SimTransferEnd& ended = end ? *end : ignored;
    if (!IsPresent(generation) || m_mode != SimBoardMode::Application || length < 0 || (length > 0 && !data)) {
        ended = IsPresent(generation) ? SimTransferEnd::Refused : SimTransferEnd::Gone;
        length = 0;
        return false;
    }
    SimTransferRecord record;
    record.timeMs = GetClock().NowMs();
    record.bulk = true;
    record.length = length;
    SimFault fault{};
    // Faults queued for request 0 apply to bulk transfers; a Stall moves nothing and lasts the
    // whole timeout, Short halves the length and ends as timed out.
    bool faulted = TakeFaultLocked(0, fault);
    bool ok = true;
    uint64_t lastsMs = 0;
    if (faulted && (fault == SimFault::Fail || fault == SimFault::Stall)) {
        lastsMs = fault == SimFault::Stall ? timeoutMs : 0;
        length = 0;
        ok = false;
    } else if (faulted && fault == SimFault::Short) {
        length /= 2;
        ok = false; // the rest timed out
    }
    if (ok && m_bytesPerMs > 0) {
        // At 100 bytes/ms with a 50 ms timeout, at most 5000 bytes fit: a 12000-byte transfer
        // moves 5000 and times out after 50 ms, while 250 bytes last 3 ms (rounded up).
        const uint64_t fits = uint64_t(m_bytesPerMs) * timeoutMs;
        if (uint64_t(length) > fits) {
            length = int32_t(fits);
            ok = false;
            lastsMs = timeoutMs;
        } else {
            lastsMs = (uint64_t(length) + m_bytesPerMs - 1) / m_bytesPerMs;
        }
    }
    if (m_keepBulk) {
        size_t at = m_bulk.size();
        m_bulk.insert(m_bulk.end(), data, data + length);
        // Garble flips the first byte of this transfer, both in the kept copy and in image memory.
        if (faulted && fault == SimFault::Garble && length > 0) m_bulk[at] ^= 0xFF;
    }
    m_bulkTotal += uint64_t(length);
    // The bytes are stored at once and the pointer moves by the full length, while
    // PointerNowLocked shows them arriving over time; unarmed data only counts as stray.
    if (m_armed && (m_registers[2] & kBit(1))) {
        m_landBase = m_pointer;
        m_landStartMs = GetClock().NowMs();
        m_landBytes = uint32_t(length);
        StoreImageLocked(m_pointer, data, size_t(length));
        if (faulted && fault == SimFault::Garble && length > 0)
            PageLocked(m_pointer, true)[m_pointer % kPageBytes] ^= 0xFF;
        m_pointer += uint32_t(length);
    } else {
        m_stray += uint64_t(length);
    }
    if (ok)
        ended = SimTransferEnd::Done;
    else
        ended = faulted && fault == SimFault::Fail ? SimTransferEnd::Failed : SimTransferEnd::TimedOut;
    record.moved = length;
    record.ok = ok;
    const uint64_t startMs = record.timeMs;
    if (m_keepLogs) m_log.push_back(std::move(record));
    // Unlocking before the sleep lets other requests run while this transfer takes its time on the
    // bus.
    lock.unlock();
    // The transfer takes its time on the bus; other requests go on meanwhile. The board stores the bytes as they
    // arrive, so under a real or scaled clock the time the store took is part of the transfer's time, not added
    // to it (on a virtual clock a store takes none).
    CClock& clock = GetClock();
    if (!clock.IsVirtual()) {
        const uint64_t spentMs = clock.NowMs() - startMs;
        lastsMs = lastsMs > spentMs ? lastsMs - spentMs : 0;
    }
    if (lastsMs > 0) clock.SleepMs(uint32_t(std::min<uint64_t>(lastsMs, 0xFFFFFFFFu)));
    return ok;
}

void CSimBoard::InjectFault(uint8_t request, int attempts, SimFault fault)
{
    std::lock_guard lock(m_mutex);
    // Calls with attempts of 0 or less queue nothing.
    if (attempts > 0) m_faults.push_back({request, attempts, fault});
}

void CSimBoard::InjectRegisterFault(uint16_t reg, bool write, int attempts, uint32_t mask, uint32_t match)
{
    std::lock_guard lock(m_mutex);
    // match is masked on entry, so its bits outside the mask never matter; a write fault fires
    // only when the written value masked equals it, a read fault on any read.
    if (attempts > 0) m_registerFaults.push_back({reg, write, attempts, mask, match & mask});
}

bool CSimBoard::TakeRegisterFaultLocked(uint8_t request, uint16_t reg, const uint8_t* data, int32_t length)
{
    const bool write = request == 0xB5;
    // Only register reads (0xB3) and writes (0xB5) can meet a register fault; a write not of 4
    // bytes is matched as value 0.
    if (request != 0xB3 && !write) return false;
    uint32_t value = 0;
    if (write && length == 4 && data)
        value = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    for (auto it = m_registerFaults.begin(); it != m_registerFaults.end(); ++it) {
        if (it->reg != reg || it->write != write || (write && (value & it->mask) != it->match)) continue;
        if (--it->remaining <= 0) m_registerFaults.erase(it);
        return true;
    }
    return false;
}

void CSimBoard::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
    m_registerFaults.clear();
}

void CSimBoard::Unplug()
{
    // The generation moves on even when already unplugged, but the bus reports a departure only
    // when the board was plugged, and outside the lock.
    bool was = false;
    {
        std::lock_guard lock(m_mutex);
        was = m_plugged;
        m_plugged = false;
        ++m_generation;
    }
    // The host's bus reports the board leaving, as a hot-plug event would.
    if (was) NotifyUsbDeviceChange(false);
}

void CSimBoard::Replug()
{
    bool arrived = false;
    {
        std::lock_guard lock(m_mutex);
        // A replug of a plugged board changes nothing and reports nothing.
        if (!m_plugged) {
            m_plugged = true;
            ++m_generation;
            arrived = true;
        }
    }
    if (arrived) NotifyUsbDeviceChange(true);
}

bool CSimBoard::Plugged() const
{
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

std::vector<SimTransferRecord> CSimBoard::TransferLog() const
{
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

std::vector<SimRegisterWrite> CSimBoard::RegisterWrites() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

uint32_t CSimBoard::RegisterReads(uint16_t reg) const
{
    std::lock_guard lock(m_mutex);
    return m_readCounts[reg];
}

void CSimBoard::ClearLogs()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    m_writes.clear();
    // The read counters are replaced by a fresh zeroed array.
    m_readCounts = Zeroed<uint32_t>(kRegisterCount);
}

void CSimBoard::KeepLogs(bool keep)
{
    std::lock_guard lock(m_mutex);
    m_keepLogs = keep;
}

// Reads and writes the stored value directly: no hooks, built-in behaviour, read counting or
// logging.
uint32_t CSimBoard::Register(uint16_t reg) const
{
    std::lock_guard lock(m_mutex);
    return m_registers[reg];
}

void CSimBoard::SetRegister(uint16_t reg, uint32_t value)
{
    std::lock_guard lock(m_mutex);
    m_registers[reg] = value;
}

// Goes through the inversion, so it returns what the host would read.
std::vector<uint8_t> CSimBoard::Eeprom(int bank, uint32_t address, size_t length) const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = EepromRead(uint32_t(bank), address + uint32_t(i));
    return out;
}

void CSimBoard::SetEeprom(int bank, uint32_t address, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < bytes.size(); ++i)
        EepromWrite(uint32_t(bank), address + uint32_t(i), bytes[i]);
}

bool CSimBoard::FpgaConfigured() const
{
    std::lock_guard lock(m_mutex);
    return m_fpgaConfigured;
}

std::vector<uint8_t> CSimBoard::FpgaImage() const
{
    std::lock_guard lock(m_mutex);
    return m_fpgaImage;
}

std::vector<uint32_t> CSimBoard::FpgaPieceLengths() const
{
    std::lock_guard lock(m_mutex);
    return m_fpgaPieces;
}

std::vector<std::vector<uint8_t>> CSimBoard::FirmwareDownloads() const
{
    std::lock_guard lock(m_mutex);
    return m_downloads;
}

int CSimBoard::Enumerations() const
{
    std::lock_guard lock(m_mutex);
    return m_enumerations;
}

bool CSimBoard::MotionByController() const
{
    std::lock_guard lock(m_mutex);
    return m_motionByController;
}

void CSimBoard::KeepBulkBytes(bool on)
{
    std::lock_guard lock(m_mutex);
    m_keepBulk = on;
    // Turning keeping off also drops what was kept, so turning it on again starts empty.
    if (!on) m_bulk = {}; // gives the memory back
}

std::vector<uint8_t> CSimBoard::BulkBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bulk;
}

uint64_t CSimBoard::BulkTotal() const
{
    std::lock_guard lock(m_mutex);
    return m_bulkTotal;
}

std::vector<uint8_t> CSimBoard::ImageMemory(uint32_t address, size_t length) const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> out(length, 0);
    // Pages never written read as zeros, and the address wraps at 4 GB as in the store.
    for (size_t i = 0; i < length;) {
        const uint32_t a = address + uint32_t(i);
        const uint32_t within = a % kPageBytes;
        const size_t chunk = std::min<size_t>(length - i, kPageBytes - within);
        auto it = m_pages.find(a / kPageBytes);
        if (it != m_pages.end()) std::memcpy(out.data() + i, it->second + within, chunk);
        i += chunk;
    }
    return out;
}

void CSimBoard::SetImageMemory(uint32_t address, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    // Goes through the same zero-skipping store, so zeros bound for a page never written create
    // nothing.
    StoreImageLocked(address, bytes.data(), bytes.size());
}

uint32_t CSimBoard::WritePointer() const
{
    std::lock_guard lock(m_mutex);
    return PointerNowLocked();
}

uint64_t CSimBoard::StrayBulkBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_stray;
}

std::vector<SimCrcRequest> CSimBoard::CrcRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_crcRequests;
}

void CSimBoard::SetBulkBytesPerMs(uint32_t bytesPerMs)
{
    std::lock_guard lock(m_mutex);
    // A rate of 0 turns off both the transfer timing and the gradual pointer.
    m_bytesPerMs = bytesPerMs;
}

void CSimBoard::SetCrcReads(uint32_t reads)
{
    std::lock_guard lock(m_mutex);
    // Only CRC runs started afterwards use the new count, since each run copies it when it starts.
    m_crcReads = reads;
}

void CSimBoard::SetCrcWrong(bool wrong)
{
    std::lock_guard lock(m_mutex);
    m_crcWrong = wrong;
}

void CSimBoard::HoldBulk(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_bulkHeld = held;
    }
    // Notified after the lock is released; waiting BulkOut calls go on once held is false.
    m_bulkReleased.notify_all();
}
