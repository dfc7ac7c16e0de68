/*
 * Models a head-driver board's answer to each command word its sub-board forwards. Command takes
 * every word, logs it and handles in order the words allowed at any time (opening or closing the
 * hex-text session, opening or closing the setting mode, information requests, voltage-output
 * bits), then the hex-text session's words, and otherwise acts only in setting mode. Step and
 * segment words fill buffers whose CRCs are computed on request, passed through CrcAnswer for
 * fault injection, and kept for Info to serve. AttachHeadDriverModel runs the model inside the
 * driver's callback and copies its CRC items and status bits after each word.
 */
#include "sim/headdriver.h"

#include "sim/board.h"
#include "sim/subboard.h"

#include "common/checksum.h"

namespace {

// Each word's bits 0 to 17 become four little-endian bytes, so 0x3FFFF adds FF FF 03 00 to the CRC
// input.
uint32_t WordsCrc(const uint32_t* words, int count)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(count) * 4);
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(uint8_t((words[i] & 0x3FFFF) >> (8 * b)));
    return Crc32NoFinalXor(bytes.data(), bytes.size());
}

} // namespace

// Group A kinds take step words under 0x0A, pick the channel with 0x0F and answer the channel CRC
// as item 14; the other kinds store steps under 0x0F and answer it as item 21 (via 0x12).
bool CSimHeadDriverModel::GroupA() const
{
    return m_headKind == 3 || m_headKind == 4 || m_headKind == 5 || m_headKind == 6 || m_headKind == 10;
}

uint32_t CSimHeadDriverModel::ChannelCrc(int channel) const
{
    return WordsCrc(m_steps[channel & 3], 64);
}

// A positive count spoils that many answers, inverting every bit, and counts down; a negative
// count spoils every answer without counting.
uint32_t CSimHeadDriverModel::CrcAnswer(uint32_t crc)
{
    if (wrongCrcReads != 0) {
        if (wrongCrcReads > 0) --wrongCrcReads;
        return ~crc;
    }
    return crc;
}

// Items 21 and 40, and item 14 for group A, come from the last computed CRCs; any other item falls
// through to the scripted map, 0 when it is absent.
uint32_t CSimHeadDriverModel::Info(uint32_t item) const
{
    switch (item) {
    case 14:
        if (GroupA()) return m_crc14;
        break;
    case 21:
        return m_crc21;
    case 40:
        return m_segmentCrc;
    default:
        break;
    }
    auto it = info.find(item);
    return it != info.end() ? it->second : 0;
}

uint32_t CSimHeadDriverModel::Status() const
{
    return (m_vcom & 0xF) | (m_hexLoaded ? 0x10000u : 0u) | (m_enabled ? 0x20000u : 0u);
}

void CSimHeadDriverModel::StoreStep(uint32_t word)
{
    // Bits 18 to 23 pick the step index and bits 0 to 17 are its value: word 0x0A0C0007 stores 7
    // at index 3 of the current channel.
    int index = int((word >> 18) & 63);
    uint32_t value = word & 0x3FFFF;
    if (m_channel == tamperChannel && index == tamperIndex) value = (value ^ tamperXor) & 0x3FFFF;
    m_steps[m_channel][index] = value;
}

void CSimHeadDriverModel::HexWord(uint32_t arg)
{
    uint32_t kind = (arg >> 16) & 0xF;
    // The buffer holds 2048 bytes only after a start word, so data or end words before it mark the
    // image broken.
    if (m_hexBuffer.size() != 2048) {
        m_hexBroken = true; // image words before a start word
        return;
    }
    if (kind == 1) {
        uint32_t sequence = (arg >> 20) & 0xF;
        // A pair carries the 4-bit count of its pair number: bytes 32 and 33 are pair 16, so they
        // need sequence 0. A gap, a repeat or a pair past the end breaks the image.
        if (m_hexPos + 1 >= 2048 || sequence != (m_hexPos / 2) % 16) {
            m_hexBroken = true;
            return;
        }
        m_hexBuffer[m_hexPos] = uint8_t(arg & 0xFF);
        m_hexBuffer[m_hexPos + 1] = uint8_t((arg >> 8) & 0xFF);
        m_hexPos += 2;
    } else if (kind == 4) {
        // A commit also needs all 2048 bytes and byte 0 equal to 200, and the last four bytes,
        // read little-endian, must equal the standard CRC-32 of bytes 0 to 2043.
        bool ok = !m_hexBroken && m_hexPos == 2048 && m_hexBuffer[0] == 200;
        if (ok) {
            uint32_t stored = uint32_t(m_hexBuffer[2044]) | uint32_t(m_hexBuffer[2045]) << 8 |
                              uint32_t(m_hexBuffer[2046]) << 16 | uint32_t(m_hexBuffer[2047]) << 24;
            ok = stored == Crc32Standard(m_hexBuffer.data(), 2044);
        }
        if (ok) m_hexImage[m_hexGroup] = m_hexBuffer;
        m_hexLoaded = ok;
        // Resetting the position makes a repeated end word fail the length check and clear the
        // loaded flag.
        m_hexPos = 0;
    }
}

bool CSimHeadDriverModel::Command(uint32_t word, uint32_t* reply)
{
    // Only bits 0 to 29 count; the log keeps the masked word.
    word &= 0x3FFFFFFFu;
    m_words.push_back(word);
    const uint32_t opcode = word >> 24;
    const uint32_t arg = word & 0xFFFFFF;
    const uint32_t settingOpcode = m_headKind == 7 ? 0x1D : 0x1F;

    // Information requests and the setting mode work at any time.
    if (opcode == 0x1D && arg == guards.hexOpen) {
        m_hexOpen = true;
        return false;
    }
    // For head kind 7 the setting words share opcode 0x1D, so a 0x1D with argument 0 closes both
    // the setting mode and the hex-text session here.
    if (opcode == settingOpcode && (arg == guards.setting || arg == 0)) {
        m_setting = arg != 0;
        if (arg == 0) m_hexOpen = false;
        return false;
    }
    if (opcode == 0x1D && arg == 0 && m_hexOpen) {
        m_hexOpen = false;
        return false;
    }
    if (opcode == 0x03 || (opcode == 0x1D && m_headKind <= 2)) {
        // The item number is the argument's low 6 bits: argument 0x4E asks for item 14.
        if (reply) *reply = Info(arg & 63);
        return true;
    }
    // The argument's upper 16 bits must equal the guard and bit 7 must be set: 0x7E8185 sets the
    // bits to 5.
    if (opcode == 0x1A && (arg >> 8) == guards.vcom && (arg & 0x80)) {
        m_vcom = arg & 0xF;
        return false;
    }

    // Hex-text image words come in their own session.
    if (m_hexOpen) {
        if (opcode == 0x10) {
            int group = int((arg >> 11) & 1);
            // The start word again after a whole image ends it; otherwise it begins a new one.
            if (group != m_hexGroup || m_hexPos != 2048 || m_hexBuffer.size() != 2048) {
                m_hexGroup = group;
                m_hexPos = 0;
                m_hexBroken = false;
                m_hexLoaded = false;
                m_hexBuffer.assign(2048, 0);
            }
        } else if (opcode == 0x11) {
            HexWord(arg);
        }
        return false;
    }
    // Outside setting mode the remaining words are only logged.
    if (!m_setting) return false;

    switch (opcode) {
    case 0x1A: {
        uint32_t expected = guards.enableOther;
        // The enable guard depends on the head kind; any other argument leaves the enable state
        // unchanged.
        if (m_headKind == 0 || m_headKind == 8 || m_headKind == 9) expected = guards.enable;
        if (m_headKind == 7) expected = guards.enable + 1;
        if (arg == expected) m_enabled = true;
        break;
    }
    case 0x1B:
        if (arg == 0) m_enabled = false;
        break;
    case 0x01:
        // Bits 4 and 5 of the argument choose among the four channels.
        m_channel = int((arg >> 4) & 3);
        break;
    case 0x0A:
        if (GroupA()) StoreStep(word);
        break;
    case 0x0F:
        if (GroupA())
            m_channel = int(arg & 3);
        else
            StoreStep(word);
        break;
    case 0x0E:
        // For group A, argument 3 requests the current channel's CRC; any other 0x0E word, and
        // every 0x0E word for the other kinds, sets the current channel's voltage.
        if (GroupA() && arg == 3)
            m_crc14 = CrcAnswer(ChannelCrc(m_channel));
        else
            m_voltage[m_channel] = arg;
        break;
    case 0x12:
        if (!GroupA() && arg == 3) m_crc21 = CrcAnswer(ChannelCrc(m_channel));
        break;
    case 0x26:
        // Bits 18 to 23 of the argument index the 64-slot segment buffer.
        m_segment[(arg >> 18) & 63] = arg & 0x3FFFF;
        break;
    case 0x28:
        if (arg == 1) m_segmentCrc = CrcAnswer(WordsCrc(m_segment, 64));
        break;
    default:
        break; // gray mode, clock, phase words: kept in the word log
    }
    return false;
}

void AttachHeadDriverModel(SimDriver& driver, std::shared_ptr<CSimHeadDriverModel> model)
{
    // The callback keeps the model alive through its shared pointer. After each word it replaces
    // only status bits 0 to 3, 16 and 17 (mask 0x3000F) and leaves the others as the test set
    // them.
    driver.model = [model](SimDriver& d, uint32_t command) {
        model->Command(command);
        const uint32_t hk = model->HeadKind();
        if (hk == 3 || hk == 4 || hk == 5 || hk == 6 || hk == 10) d.info[14] = model->Info(14);
        d.info[21] = model->Info(21);
        d.info[40] = model->Info(40);
        d.status = (d.status & ~0x3000Fu) | model->Status();
    };
}

// Each driver of sub-boards 0 and 1 gets its own model, built with its sub-board's head kind.
void AttachHeadDriverModels(CSimBoard& board)
{
    for (int b = 0; b < 2; ++b)
        board.WithSubBoard(b, [](CSimSubBoard& sb) {
            for (SimDriver& d : sb.drivers)
                AttachHeadDriverModel(d, std::make_shared<CSimHeadDriverModel>(sb.headKind));
            return 0;
        });
}
