#include "sim/board.h"

#include "platform/kernel/clock.h"
#include "platform/usb/identity.h"

#include <algorithm>

namespace {

constexpr uint16_t kOtherVendorId = 0x1D6B; // the identity of the other devices a scenario may list
constexpr uint32_t kEepromBanks = 4;

} // namespace

CSimBoard::CSimBoard(const SimScenario& scenario)
    : m_scenario(scenario), m_mode(scenario.mode),
      m_fpgaConfigured(scenario.mode == SimBoardMode::Application && scenario.fpgaConfigured), m_registers(0x10000, 0),
      m_readCounts(0x10000, 0), m_eeprom(size_t(kEepromBanks) * kEepromBankBytes, 0xFF)
{
    for (const auto& [reg, value] : scenario.registers)
        m_registers[reg] = value;
    if (!scenario.registers.count(15)) m_registers[15] = scenario.cardVersion;
}

void CSimBoard::SetReadHook(uint16_t reg, ReadHook hook)
{
    std::lock_guard lock(m_mutex);
    m_readHooks[reg] = std::move(hook);
}

void CSimBoard::SetWriteHook(uint16_t reg, WriteHook hook)
{
    std::lock_guard lock(m_mutex);
    m_writeHooks[reg] = std::move(hook);
}

void CSimBoard::UpdateLocked()
{
    if (m_reenumerating && GetClock().NowMs() >= m_backAtMs) m_reenumerating = false;
}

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
    if (m_scenario.reenumerate) {
        m_mode = SimBoardMode::Application;
        m_fpgaConfigured = false;
    }
    return 0;
}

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

bool CSimBoard::ControlTransfer(uint64_t generation, UsbDirection dir, uint8_t request, uint16_t value, uint16_t index,
                                uint8_t* data, int32_t& length)
{
    std::lock_guard lock(m_mutex);
    if (!IsPresent(generation) || length < 0 || (length > 0 && !data)) {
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
    bool faulted = TakeFaultLocked(request, fault);
    bool ok = false;
    if (faulted && fault == SimFault::Fail) {
        length = 0;
    } else if (dir == UsbDirection::Out) {
        std::vector<uint8_t> received(data, data + length);
        int32_t n = length;
        if (faulted && fault == SimFault::Short) n = length / 2;
        if (faulted && fault == SimFault::Garble && n > 0) received[0] ^= 0xFF;
        ok = ServeLocked(dir, request, value, index, received.data(), n);
        length = ok ? n : 0;
    } else {
        ok = ServeLocked(dir, request, value, index, data, length);
        if (!ok) length = 0;
        if (ok && faulted && fault == SimFault::Garble && length > 0) data[0] ^= 0xFF;
        if (ok && faulted && fault == SimFault::Short) length /= 2;
    }
    record.moved = length;
    record.ok = ok;
    record.data.assign(data, data + std::max(length, 0));
    m_log.push_back(std::move(record));
    return ok;
}

bool CSimBoard::ServeLocked(UsbDirection dir, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                            int32_t& length)
{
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
        m_bulk.clear();
        const uint8_t r[8] = {0xB1};
        return reply(r, 8);
    }
    case 0xB3: {
        if (!in) return false;
        uint32_t v = ReadRegisterLocked(index);
        const uint8_t r[8] = {0xB3, 0, 0, 0, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return reply(r, 8);
    }
    case 0xB5:
        if (in || length != 4) return false;
        WriteRegisterLocked(index, uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                       uint32_t(data[3]) << 24);
        return true;
    case 0xB6:
    case 0xB7: {
        if (!in) return false;
        m_motionByController = request == 0xB7;
        const uint8_t r[8] = {request};
        return reply(r, 8);
    }
    case 0xB9:
    case 0xBA: {
        const uint32_t bank = value & 3;
        const uint32_t address = ((value & 4) ? 0x10000u : 0u) + index;
        if (request == 0xB9) {
            if (!in || length > 64) return false;
            for (int32_t i = 0; i < length; ++i)
                data[i] = EepromByte(bank, address + uint32_t(i));
            return true;
        }
        if (in || length != 64) return false;
        for (int32_t i = 0; i < 64; ++i)
            EepromByte(bank, address + uint32_t(i)) = data[i];
        return true;
    }
    case 0xBC: {
        if (!in) return false;
        m_fpgaCapturing = true;
        m_fpgaCapture.clear();
        m_fpgaCapturePieces.clear();
        m_lastPieceLength = 0;
        const uint8_t r[16] = {0xBC};
        return reply(r, 16);
    }
    case 0xBD:
        if (in || !m_fpgaCapturing || length <= 0 || uint32_t(length) != value) return false;
        m_fpgaCapture.insert(m_fpgaCapture.end(), data, data + length);
        m_fpgaCapturePieces.push_back(uint32_t(length));
        m_lastPieceLength = value;
        return true;
    case 0xBE: {
        if (!in) return false;
        uint8_t r[16] = {0};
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
    ++m_readCounts[reg];
    if (!m_fpgaConfigured) return m_scenario.unconfiguredValue;
    auto hook = m_readHooks.find(reg);
    return hook != m_readHooks.end() ? hook->second(*this, reg) : m_registers[reg];
}

void CSimBoard::WriteRegisterLocked(uint16_t reg, uint32_t value)
{
    m_writes.push_back({GetClock().NowMs(), reg, value});
    if (!m_fpgaConfigured) return;
    auto hook = m_writeHooks.find(reg);
    if (hook != m_writeHooks.end())
        hook->second(*this, reg, value);
    else
        m_registers[reg] = value;
}

uint8_t& CSimBoard::EepromByte(uint32_t bank, uint32_t address)
{
    return m_eeprom[size_t(bank % kEepromBanks) * kEepromBankBytes + address % kEepromBankBytes];
}

bool CSimBoard::BulkOut(uint64_t generation, const uint8_t* data, int32_t& length)
{
    std::lock_guard lock(m_mutex);
    if (!IsPresent(generation) || m_mode != SimBoardMode::Application || length < 0 || (length > 0 && !data)) {
        length = 0;
        return false;
    }
    SimTransferRecord record;
    record.timeMs = GetClock().NowMs();
    record.bulk = true;
    record.length = length;
    SimFault fault{};
    bool faulted = TakeFaultLocked(0, fault);
    bool ok = true;
    if (faulted && fault == SimFault::Fail) {
        length = 0;
        ok = false;
    } else if (faulted && fault == SimFault::Short) {
        length /= 2;
        ok = false; // the rest timed out
    }
    size_t at = m_bulk.size();
    m_bulk.insert(m_bulk.end(), data, data + length);
    if (faulted && fault == SimFault::Garble && length > 0) m_bulk[at] ^= 0xFF;
    m_bulkTotal += uint64_t(length);
    record.moved = length;
    record.ok = ok;
    m_log.push_back(std::move(record));
    return ok;
}

void CSimBoard::InjectFault(uint8_t request, int attempts, SimFault fault)
{
    std::lock_guard lock(m_mutex);
    if (attempts > 0) m_faults.push_back({request, attempts, fault});
}

void CSimBoard::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

void CSimBoard::Unplug()
{
    std::lock_guard lock(m_mutex);
    m_plugged = false;
    ++m_generation;
}

void CSimBoard::Replug()
{
    std::lock_guard lock(m_mutex);
    if (!m_plugged) {
        m_plugged = true;
        ++m_generation;
    }
}

std::vector<SimTransferRecord> CSimBoard::TransferLog() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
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
    std::fill(m_readCounts.begin(), m_readCounts.end(), 0);
}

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

std::vector<uint8_t> CSimBoard::Eeprom(int bank, uint32_t address, size_t length) const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = m_eeprom[size_t(uint32_t(bank) % kEepromBanks) * kEepromBankBytes +
                          (address + uint32_t(i)) % kEepromBankBytes];
    return out;
}

void CSimBoard::SetEeprom(int bank, uint32_t address, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < bytes.size(); ++i)
        EepromByte(uint32_t(bank), address + uint32_t(i)) = bytes[i];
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

SimBoardMode CSimBoard::Mode() const
{
    std::lock_guard lock(m_mutex);
    return m_mode;
}
