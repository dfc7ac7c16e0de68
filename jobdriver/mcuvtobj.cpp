/*
 * Moves data to and from the head-driver boards' microcontroller memory through the device table's
 * read, write and execute calls. ReadMcuBlock and WriteMcuBlock split a transfer into 32-byte
 * chunks with one retry per chunk, and every other method builds on them. WaitMcuIdle polls a busy
 * word, and ReadMcuResult waits on it before it reads a six-byte result. The voltage, status,
 * readings and temperature methods walk the boards whose bit SYS_GetDrvLinkState sets, while the
 * waveform load writes a record parsed from a text file, executes it and reads each head's data
 * back to check it. SendStdVoltage and ReadBoardId fill m_boardMask and m_boardIds, which
 * ReadHeadData later uses to choose its readings address.
 */
#include "jobdriver/internal/mcuvtobj.h"

#include "jobdriver/internal/device.h"
#include "jobdriver/internal/module_state.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Bytes per device call in a block transfer; a shorter remainder goes in one last call.
constexpr unsigned kChunk = 32;
// A waveform text file holds kKj4MaxValues short lines; 64 KiB leaves room for long lines of blanks or comments
// and refuses anything that is no such file.
constexpr size_t kKj4MaxFileBytes = size_t{64} << 10;
// WaitMcuIdle gives up once this much time has passed since its first poll.
constexpr uint64_t kBusyLimitMs = 5000;
// Pause between two polls of a sub-board's busy word.
constexpr uint32_t kBusyPollMs = 10;

// Checks the range 0..31 before the shift, so a negative or large index is refused instead of
// shifted out of range; e.g. subBoard 3 passes only if headGroupMask has bit 3 (0x8).
bool InHeadGroupMask(const KeModuleState& module, int subBoard)
{
    return subBoard >= 0 && subBoard < 32 && (module.headGroupMask >> subBoard & 1);
}
} // namespace

// The context's mcu points at this object before Reset clears the area, mask and ids.
CMcuVTObj::CMcuVTObj(const KeMachineContext& context) : m_context(context)
{
    m_context.mcu = this;
    Reset();
}

CMcuVTObj::~CMcuVTObj() = default;

void CMcuVTObj::Reset()
{
    std::memset(m_area, 0, sizeof m_area);
    m_boardMask = 0;
    for (auto& id : m_boardIds)
        id = 0;
}

// Address and length are cut to 16 bits. For length 70 this reads 32 bytes at +0, 32 at +32, then
// 6 at +64. A failed chunk is retried once after 20 ms, but the tail is not retried. On failure,
// destination may already hold the chunks read before it.
int CMcuVTObj::ReadMcuBlock(void* destination, unsigned address, unsigned length, int driver, int subBoard)
{
    const BrindleApi& dev = m_context.Dev();
    uint8_t* out = static_cast<uint8_t*>(destination);
    address &= 0xFFFF;
    length &= 0xFFFF;
    const unsigned whole = length / kChunk * kChunk;
    for (unsigned at = 0; at < whole; at += kChunk) {
        if (dev.SYS_McuRead(out + at, int(address + at), int(kChunk), driver, subBoard)) continue;
        Sleep(20);
        if (!dev.SYS_McuRead(out + at, int(address + at), int(kChunk), driver, subBoard)) return 0;
    }
    if (whole == length) return 1;
    return dev.SYS_McuRead(out + whole, int(address + whole), int(length - whole), driver, subBoard) ? 1 : 0;
}

// Same chunking as the read, but a failed chunk is retried after 1 ms and every chunk is followed
// by a 1 ms pause; the tail is sent once.
int CMcuVTObj::WriteMcuBlock(const void* source, unsigned address, unsigned length, int driver, int subBoard)
{
    const BrindleApi& dev = m_context.Dev();
    const uint8_t* in = static_cast<const uint8_t*>(source);
    address &= 0xFFFF;
    length &= 0xFFFF;
    const unsigned whole = length / kChunk * kChunk;
    for (unsigned at = 0; at < whole; at += kChunk) {
        if (!dev.SYS_McuWrite(in + at, int(address + at), int(kChunk), driver, subBoard)) {
            Sleep(1);
            if (!dev.SYS_McuWrite(in + at, int(address + at), int(kChunk), driver, subBoard)) return 0;
        }
        Sleep(1);
    }
    if (whole == length) return 1;
    return dev.SYS_McuWrite(in + whole, int(address + whole), int(length - whole), driver, subBoard) ? 1 : 0;
}

// Returns 0 for a sub-board outside the head-group mask, on a failed read or past the limit, and 1
// once both busy bytes read zero.
int CMcuVTObj::WaitMcuIdle(int subBoard)
{
    if (!InHeadGroupMask(m_context.Module(), subBoard)) return 0;
    const uint64_t start = GetTickCount64();
    for (;;) {
        uint8_t busy[2] = {};
        if (!ReadMcuBlock(busy, kMcuBusy, 2, -1, subBoard)) return 0;
        if (busy[0] == 0 && busy[1] == 0) return 1;
        if (GetTickCount64() - start > kBusyLimitMs) return 0;
        Sleep(kBusyPollMs);
    }
}

// The caller's six bytes are written only after a full read succeeds, so they stay untouched on
// failure.
int CMcuVTObj::ReadMcuResult(int subBoard, void* sixBytes)
{
    if (!InHeadGroupMask(m_context.Module(), subBoard) || !WaitMcuIdle(subBoard)) return 0;
    uint8_t result[6] = {};
    if (!ReadMcuBlock(result, kMcuResult, 6, -1, subBoard)) return 0;
    std::memcpy(sixBytes, result, 6);
    return 1;
}

// voltages holds four floats per board, so board j reads voltages[4j..4j+3]. Only boards that are
// both in boardMask and linked are handled. The write-and-compare loop stops at the first matching
// read-back.
int CMcuVTObj::SendStdVoltage(const float* voltages, unsigned boardMask)
{
    const BrindleApi& dev = m_context.Dev();
    m_boardMask = boardMask;
    const uint32_t linked = m_context.Dev().SYS_GetDrvLinkState();
    int result = 1;
    for (int j = 0; j < 32; ++j) {
        if (!(boardMask >> j & 1) || !(linked >> j & 1)) continue;
        const float* four = voltages + 4 * j;
        for (int attempt = 0; attempt < 4; ++attempt) {
            float back[4] = {};
            if (WriteMcuBlock(four, kMcuVoltages, 16, j, 0) && ReadMcuBlock(back, kMcuVoltages, 16, j, 0) &&
                std::memcmp(back, four, 16) == 0)
                break;
        }
        bool applied = false;
        // Command 3 asks the board to apply its voltages. After 50 ms the little-endian status
        // word must read 1 or 2 (bytes 0x02,0x00 give 2). One board that fails logs a warning and
        // makes the result 0, but the remaining boards are still handled.
        for (int attempt = 0; attempt < 4 && !applied; ++attempt) {
            Sleep(1);
            if (!dev.SYS_McuExecute(3, j, 0)) continue;
            Sleep(50);
            uint8_t status[2] = {};
            if (!ReadMcuBlock(status, kMcuVoltageStatus, 2, j, 0)) continue;
            const unsigned word = unsigned(status[0] | status[1] << 8);
            applied = word == 1 || word == 2;
        }
        if (!applied) {
            Logf(LogLevel::Warning, "kestrin", "head-driver board %d did not apply its standard voltages", j);
            result = 0;
        }
    }
    return result;
}

// One 32-bit status per board is copied to its four heads, and flag bit 4 is cleared. A failed
// read sets that bit and keeps the old status. The method always returns 1.
int CMcuVTObj::ReadHeadStatus()
{
    tag_Printer_Info& info = m_context.Info();
    const uint32_t linked = m_context.Dev().SYS_GetDrvLinkState();
    for (int i = 0; i < 32; ++i) {
        if (!(linked >> i & 1)) continue;
        int32_t status = 0;
        const bool ok = ReadMcuBlock(&status, kMcuHeadStatus, 4, i, 0);
        for (int h = 0; h < 4; ++h) {
            if (ok) {
                info.nHeadStatus[4 * i + h] = status;
                info.nHeadFlags[4 * i + h] &= ~4;
            } else {
                info.nHeadFlags[4 * i + h] |= 4;
            }
        }
    }
    return 1;
}

int CMcuVTObj::ReadHeadData(int single)
{
    tag_Printer_Info& info = m_context.Info();
    const uint32_t linked = m_context.Dev().SYS_GetDrvLinkState();
    unsigned first = 0, last = 32;
    // rotatingBoard is an atomic counter, so successive single calls step through boards in turn;
    // a counter value of 33 reads board 1.
    if (single) {
        first = m_context.Module().rotatingBoard.fetch_add(1) % 32;
        last = first + 1;
    }
    for (unsigned i = first; i < last; ++i) {
        // A board in m_boardMask uses readings address A unless its remembered id is
        // kMcuIdReadingsB. Every other board uses address B.
        const bool voltageBoard = (m_boardMask >> i & 1) && m_boardIds[i] != kMcuIdReadingsB;
        const unsigned address = voltageBoard ? kMcuReadingsA : kMcuReadingsB;
        if (!(linked >> i & 1)) continue;
        int32_t readings[4] = {};
        // The readings are copied only when the whole 16-byte read succeeds, so a failure leaves
        // the board's previous readings.
        if (ReadMcuBlock(readings, address, 16, int(i), 0)) std::memcpy(&info.nHeadReading[4 * i], readings, 16);
    }
    return 1;
}

int CMcuVTObj::ReadBoardId(unsigned* out, int board)
{
    uint8_t word[2] = {};
    // A negative board reads with driver -1; only boards 0..31 have their id remembered for
    // ReadHeadData.
    const bool ok =
        board < 0 ? ReadMcuBlock(word, kMcuIdentity, 2, -1, 0) : ReadMcuBlock(word, kMcuIdentity, 2, board, 0);
    if (!ok) return 0;
    const unsigned id = unsigned(word[0] | word[1] << 8);
    if (board >= 0 && board < 32) m_boardIds[board] = id;
    if (out) *out = id;
    return 1;
}

// Sends each linked board the first set point of its group of four (fTempSetPoint[4i]) and then
// command 1. Failures are not checked, and the method returns 0.
int CMcuVTObj::UpdateTemperature()
{
    const tag_PRINT_PARAM& p = m_context.Param();
    const uint32_t linked = m_context.Dev().SYS_GetDrvLinkState();
    for (int i = 0; i < 32; ++i) {
        if (!(linked >> i & 1)) continue;
        const float target = p.fTempSetPoint[4 * i];
        WriteMcuBlock(&target, kMcuParams, 4, i, 0);
        m_context.Dev().SYS_McuExecute(1, i, 0);
    }
    return 0;
}

int CMcuVTObj::EnableVolAdj(int on)
{
    return m_context.Dev().SYS_McuExecute(on ? 1 : 2, -1, 0);
}

// "12\n34" yields 12, 34 with count 2, and "12\n" yields only 12. An empty or non-numeric line
// stores 0, and a value is truncated to a byte, so 300 becomes 44. Exactly kKj4MaxValues lines is
// accepted.
bool ParseKj4WaveText(std::string_view text, uint8_t (&values)[kKj4MaxValues], unsigned& count)
{
    // Lines end at '\n'; a last line without one still counts, an empty text has no line. The count is checked
    // before a value is stored, so a value past the record's end is never written.
    count = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (count == kKj4MaxValues) return false;
        // The line as a C string: its number ends at a zero byte like at any other character that is no digit.
        const std::string line(text.substr(0, end));
        values[count++] = uint8_t(std::strtol(line.c_str(), nullptr, 10));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return true;
}

// Returns 0 if the board is outside the mask or the file cannot be read, and -1..-5 for busy, too
// many values, write, execute and result failures. Otherwise it returns two bits per head. The
// calls run in order: command 10, idle wait, record write, command 1, a 5 s pause, the result
// read, then command 11.
int CMcuVTObj::LoadKJ4WaveForm(const char* file, unsigned subBoard, unsigned headMask, unsigned flags)
{
    const BrindleApi& dev = m_context.Dev();
    const int board = int(subBoard);
    if (!InHeadGroupMask(m_context.Module(), board)) return 0;
    dev.SYS_McuExecute(10, -1, board);
    if (!WaitMcuIdle(board)) return -1;

    // Record layout: byte 0 the head mask, byte 1 the flags, the parsed values from byte 8, and
    // zeros after them.
    uint8_t record[kKj4RecordBytes] = {};
    record[0] = uint8_t(headMask);
    record[1] = uint8_t(flags);
    std::string text;
    if (!file || ReadWholeFile(file, kKj4MaxFileBytes, text) != ReadResult::Ok) {
        Logf(LogLevel::Warning, "kestrin", "waveform file %s cannot be read", file ? file : "(none)");
        return 0;
    }
    uint8_t values[kKj4MaxValues] = {};
    unsigned count = 0;
    if (!ParseKj4WaveText(text, values, count)) {
        Logf(LogLevel::Warning, "kestrin", "waveform file %s holds more than %u values", file, kKj4MaxValues);
        return -2;
    }
    std::memcpy(record + 8, values, count);

    if (!WriteMcuBlock(record, kMcuParams, kKj4RecordBytes, -1, board)) return -3;
    if (!dev.SYS_McuExecute(1, -1, board)) return -4;
    Sleep(5000);
    uint8_t result[6] = {};
    if (!ReadMcuResult(board, result)) return -5;
    dev.SYS_McuExecute(11, -1, board);

    // For each of six heads in headMask, the result byte's low two bits go to bits 2p and 2p+1;
    // head 2 with result 3 gives 0x30. A head whose result is nonzero has its data read back, and
    // a failed read or a first buffer that differs from the sent values clears its bits.
    int loaded = 0;
    for (unsigned p = 0; p < 6; ++p) {
        if (!(headMask >> p & 1)) continue;
        int bits = (result[p] & 3) << (2 * p);
        if (result[p] != 0) {
            uint8_t first[kWaveBackBytes] = {}, second[kWaveBackBytes] = {};
            unsigned char* buffers[2] = {(flags & 1) ? first : nullptr, (flags & 2) ? second : nullptr};
            if (!GetWaveFormData(subBoard, p, buffers) ||
                (buffers[0] && std::memcmp(first, record + 8, kWaveBackBytes) != 0))
                bits = 0;
        }
        loaded |= bits;
    }
    return loaded;
}

// The request gives the head and which buffers to fill (bit 0 first, bit 1 second). Head p is read
// with command 5+p, so head 0 uses 5. A null buffers array returns 0 before anything is sent.
int CMcuVTObj::GetWaveFormData(unsigned subBoard, unsigned head, unsigned char* buffers[2])
{
    const BrindleApi& dev = m_context.Dev();
    const int board = int(subBoard);
    if (!buffers) return 0;
    const uint8_t request[2] = {uint8_t(head), uint8_t((buffers[0] ? 1 : 0) | (buffers[1] ? 2 : 0))};
    if (!WriteMcuBlock(request, kMcuParams, 2, -1, board) || !WaitMcuIdle(board) ||
        !dev.SYS_McuExecute(int(5 + head), -1, board))
        return 0;
    Sleep(1000);
    uint8_t result[6] = {};
    if (!ReadMcuResult(board, result)) return 0;
    if (buffers[0] && !ReadMcuBlock(buffers[0], kMcuWaveBackA, kWaveBackBytes, -1, board)) return 0;
    if (buffers[1] && !ReadMcuBlock(buffers[1], kMcuWaveBackB, kWaveBackBytes, -1, board)) return 0;
    return 1;
}
