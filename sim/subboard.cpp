/*
 * Simulates a sub-board's mailbox registers, the head-driver boards behind it and the
 * word-at-a-time microcontroller protocol on both. A host write with bit 31 set to register 0 arms
 * a command, and Read counts down the configured read delays before Execute runs it. Execute
 * stores the echo for register 1, lets SubBoardCommand act unless a forwarded command is on kinds
 * 6, 12 or 15, and queues forwarded commands. Those reach DriverCommand through Forward after
 * reads of register 7. Info requests answer into register 4 or 9, and microcontroller words go to
 * CSimMcu::Word, whose reply is packed into an info item.
 */
#include "sim/subboard.h"

namespace {

constexpr uint32_t kStrobe = 0x80000000u;
constexpr uint32_t kForward = 0x40000000u;
constexpr uint16_t kAck = 0xA5C3;
constexpr uint16_t kNak = 0x5A3C;

// Bits 24 to 29 only, so the forward bit is dropped: 0x5D000000 gives 0x1D.
uint32_t Opcode(uint32_t command)
{
    return (command >> 24) & 0x3F;
}

} // namespace

// ---- Microcontroller

uint8_t& CSimMcu::WritableByte(uint16_t address)
{
    // The top 6 address bits pick the block and the low 10 the byte: 0x0805 is block 2, byte 5.
    std::unique_ptr<uint8_t[]>& block = m_memory[address >> kBlockBits];
    // Only writes allocate; Byte reads an unmade block as 0, so const readers never allocate.
    if (!block) block = std::make_unique<uint8_t[]>(size_t(1) << kBlockBits); // zero-filled
    return block[address & ((1u << kBlockBits) - 1)];
}

uint16_t CSimMcu::Memory16(uint16_t address) const
{
    // Little-endian; at 0xFFFF the high byte wraps to address 0x0000 through the uint16_t cast.
    return uint16_t(Byte(address) | Byte(uint16_t(address + 1)) << 8);
}

std::vector<uint8_t> CSimMcu::Memory(uint16_t address, size_t length) const
{
    std::vector<uint8_t> out(length);
    // Addresses wrap at 64 KB instead of running past the end.
    for (size_t i = 0; i < length; ++i)
        out[i] = Byte(uint16_t(address + i));
    return out;
}

void CSimMcu::SetMemory(uint16_t address, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        WritableByte(uint16_t(address + i)) = bytes[i];
}

uint16_t CSimMcu::Word(uint16_t w)
{
    switch (m_state) {
    case State::Idle:
        // 0x0013 is a ready poll only in Idle; inside a frame it is ordinary data.
        if (w == 0x0013) {
            // A negative busyPolls stays busy forever, and a positive one is used up one poll at a
            // time.
            if (busyPolls < 0) return 0x1111;
            if (busyPolls > 0) {
                --busyPolls;
                return 0x1111;
            }
            return 0x1212;
        }
        // The header is kept for the check words, and the frame is reset. A word matching no
        // header leaves the state at Idle.
        m_header = w;
        m_frame = SimMcuFrame{};
        // The low nibble is n - 1: 0xA543 starts a 4-word read.
        if ((w & 0xFFF0) == 0xA540) {
            m_count = (w & 0x0F) + 1;
            m_frame.kind = SimMcuFrameKind::Read;
            m_state = State::ReadAddress;
        } else if ((w & 0xFFF0) == 0xA500) {
            m_count = (w & 0x0F) + 1;
            m_frame.kind = SimMcuFrameKind::Write;
            m_state = State::WriteAddress;
        } else if ((w & 0xFFE0) == 0xA580) {
            m_count = (w & 0x1F) + 1;
            m_frame.kind = SimMcuFrameKind::Execute;
            m_frame.command = m_count;
            m_state = State::ExecuteAgain;
        }
        return 0; // anything else is ignored
    case State::ReadAddress:
        m_address = w;
        m_frame.address = w;
        // The hook runs before any data word is answered, so memory it sets is what the following
        // words read.
        if (onRead) onRead(*this, w);
        // The reply check starts at the header and takes in each data word answered.
        m_sum = m_header;
        m_state = State::ReadData;
        return 0;
    case State::ReadData: {
        // Word i is read at byte address + 2 * i.
        uint16_t v = Memory16(uint16_t(m_address + 2 * m_frame.words.size()));
        m_frame.words.push_back(v);
        m_sum ^= v;
        if (int(m_frame.words.size()) == m_count) m_state = State::ReadCheck;
        return v;
    }
    case State::ReadCheck: {
        m_state = State::Idle;
        // The host's check must be header XOR address: header 0xA540 with address 0x0100 expects
        // 0xA440. A mismatch is answered with the complemented sum, and wrongReadCheck flips bit 0
        // of either reply.
        m_frame.ok = w == uint16_t(m_header ^ m_address);
        m_frames.push_back(m_frame);
        uint16_t reply = m_frame.ok ? m_sum : uint16_t(~m_sum);
        return wrongReadCheck ? uint16_t(reply ^ 1) : reply;
    }
    case State::WriteAddress:
        m_address = w;
        m_frame.address = w;
        // Unlike a read, the write check covers the header, the address and every data word.
        m_sum = uint16_t(m_header ^ w);
        m_state = State::WriteData;
        return 0;
    case State::WriteData:
        m_frame.words.push_back(w);
        m_sum ^= w;
        if (int(m_frame.words.size()) == m_count) m_state = State::WriteCheck;
        return 0;
    case State::WriteCheck:
        // The result is held until the trailing word, so the ack or nak comes one word later.
        m_checkOk = w == m_sum;
        m_state = State::WriteEnd;
        return 0;
    case State::WriteEnd:
        m_state = State::Idle;
        // Memory changes only when the check matched, the last word was 0 and writes are not
        // refused. The frame is logged either way.
        m_frame.ok = m_checkOk && w == 0 && !refuseWrites;
        if (m_frame.ok)
            for (size_t i = 0; i < m_frame.words.size(); ++i) {
                WritableByte(uint16_t(m_address + 2 * i)) = uint8_t(m_frame.words[i]);
                WritableByte(uint16_t(m_address + 2 * i + 1)) = uint8_t(m_frame.words[i] >> 8);
            }
        m_frames.push_back(m_frame);
        return m_frame.ok ? kAck : kNak;
    case State::ExecuteAgain:
        // The second word must repeat the header exactly.
        m_checkOk = w == m_header;
        m_state = State::ExecuteEnd;
        return 0;
    case State::ExecuteEnd:
        m_state = State::Idle;
        m_frame.ok = m_checkOk && w == 0;
        m_frames.push_back(m_frame);
        if (!m_frame.ok) return kNak;
        // The hook runs after the frame is logged and gets the count, 1 to 32.
        if (onExecute) onExecute(*this, m_count);
        return kAck;
    }
    return 0;
}

// ---- Sub-board

void CSimSubBoard::Configure(uint32_t boardKind, uint32_t driverHeadKind, uint32_t version, uint32_t linkedMask)
{
    kind = boardKind;
    headKind = driverHeadKind;
    // Item 0 holds the version.
    info[0] = version;
    // Bit d of linkedMask links driver d.
    for (int d = 0; d < kDrivers; ++d)
        drivers[d].linked = (linkedMask >> d) & 1;
}

uint32_t CSimSubBoard::LinkInfo() const
{
    // Each half counts linked drivers from its first one until the first gap. If drivers 0 to 2
    // are linked, the low byte is 0x83 and an empty upper half gives 0x80, so the word is
    // 0x80830000.
    if (kind == 15) {
        uint32_t word = 0;
        for (int half = 0; half < 2; ++half) {
            uint32_t count = 0;
            while (count < 16 && drivers[16 * half + int(count)].linked)
                ++count;
            word |= (0x80u | count) << (16 + 8 * half);
        }
        return word;
    }
    // On other kinds only drivers 0 to 15 can appear in the mask.
    uint32_t mask = 0;
    for (int d = 0; d < 16; ++d)
        if (drivers[d].linked) mask |= 1u << d;
    return mask << 16;
}

int CSimSubBoard::StatusDriver() const
{
    // With no selection yet, selected is -1 and register 8 reads 0.
    if (kind == 6 || kind == 12 || kind == 15) return selected;
    for (int d = 0; d < kDrivers; ++d)
        if (drivers[d].linked) return d;
    return -1;
}

uint32_t CSimSubBoard::Read(int offset)
{
    switch (offset) {
    case 0:
        // Each read of register 0 counts one down, and kNever keeps the command pending forever.
        // It then runs with bit 31 cleared.
        if (m_pending && m_takeLeft != kNever) {
            if (m_takeLeft > 0) --m_takeLeft;
            if (m_takeLeft == 0) {
                m_pending = false;
                Execute(m_regs[0] & ~kStrobe);
            }
        }
        // Bit 31 reads 1 exactly while a command is pending.
        return m_pending ? m_regs[0] | kStrobe : m_regs[0] & ~kStrobe;
    case 1:
        if (m_echoPending && m_echoLeft != kNever) {
            if (m_echoLeft > 0) --m_echoLeft;
            if (m_echoLeft == 0) {
                m_echoPending = false;
                m_regs[1] = m_echoValue;
            }
        }
        return m_regs[1];
    case 2:
        return LinkInfo() | (status1 & 0xFFFF);
    case 7:
        // Forwarded commands are delivered only as register 7 is read.
        if (m_forwardPending && m_forwardLeft != kNever) {
            if (m_forwardLeft > 0) --m_forwardLeft;
            if (m_forwardLeft == 0) {
                m_forwardPending = false;
                Forward(m_forwardValue);
            }
        }
        return m_regs[7];
    case 8: {
        int d = StatusDriver();
        return d >= 0 && d < kDrivers ? drivers[d].status : 0;
    }
    default:
        // The offset is masked, so offsets above 15 alias lower registers.
        return m_regs[offset & 15];
    }
}

void CSimSubBoard::Write(int offset, uint32_t value, uint64_t timeMs)
{
    offset &= 15;
    if (offset != 0) {
        // Echo, link, reply and status words are the sub-board's; a host write to them is dropped, the rest
        // are plain storage.
        if (offset == 3 || offset == 5 || offset == 6 || offset > 9) m_regs[offset] = value;
        return;
    }
    // Every register 0 write is logged, with or without the strobe.
    mailboxWrites.push_back({timeMs, value});
    m_regs[0] = value;
    if (!(value & kStrobe)) return;
    m_pending = true;
    // A new strobe restarts the countdown with its own value.
    m_takeLeft = takeReads;
    if (takeReads == 0) {
        m_pending = false;
        Execute(value & ~kStrobe);
    }
}

void CSimSubBoard::Execute(uint32_t command)
{
    executed.push_back(command);
    // The echo keeps bits 0 to 30, forward bit included.
    m_echoValue = command & 0x7FFFFFFF;
    m_echoPending = true;
    m_echoLeft = echoReads;
    if (echoReads == 0) {
        m_echoPending = false;
        m_regs[1] = m_echoValue;
    }
    const bool forward = command & kForward;
    // On kind 12 a forwarded command skips the sub-board, while on kind 10 it acts at both levels.
    if (!forward || !(kind == 6 || kind == 12 || kind == 15)) SubBoardCommand(command);
    if (forward) {
        // A still-pending forward is delivered at once, so a second forward cannot drop it.
        if (m_forwardPending) Forward(m_forwardValue); // the one before goes first
        m_forwardPending = true;
        m_forwardValue = command & 0x3FFFFFFF;
        m_forwardLeft = forwardReads;
        if (forwardReads == 0) {
            m_forwardPending = false;
            Forward(m_forwardValue);
        }
    }
}

bool CSimSubBoard::InfoOpcode(uint32_t opcode, bool forwardBit) const
{
    // The info opcode and forward bit differ by kind; a mismatched pair falls through to the other
    // handlers.
    if (kind == 6 || kind == 12) return opcode == 0x1D && !forwardBit;
    if (kind == 13 || kind == 14 || kind == 15) return opcode == 0x03 && !forwardBit;
    return opcode == 0x1D && forwardBit;
}

void CSimSubBoard::SubBoardCommand(uint32_t command)
{
    const uint32_t opcode = Opcode(command);
    const bool forwardBit = command & kForward;
    const uint32_t arg = command & 0xFFFFFF;
    if (InfoOpcode(opcode, forwardBit)) {
        // The item number is the low 8 bits; an item never set answers 0 in register 4.
        auto it = info.find(arg & 0xFF);
        m_regs[4] = it != info.end() ? it->second : 0;
        return;
    }
    // Forwarded commands that are not info requests do nothing more at sub-board level.
    if (forwardBit) return;
    if (kind == 15 && opcode == 0x12) {
        selected = int(arg & 31);
        return;
    }
    if ((kind == 6 || kind == 12) && opcode == 0x01) {
        // Driver in bits 4 to 7: arg 0x35 selects driver 3.
        selected = int((arg >> 4) & 15);
        return;
    }
    const bool mcuWord = (kind == 13 || kind == 14) ? opcode == 0x01 : opcode == 0x04;
    if (mcuWord) {
        const uint16_t reply = mcu.Word(uint16_t(arg));
        // Kind 11 writes item 4 high half, kind 10 item 6 low, kinds 13 and 14 item 1 high, and
        // the rest item 1 low. Kind 11 replying 0x1212 onto 0x0000ABCD gives 0x1212ABCD.
        const uint32_t item = kind == 11 ? 4 : kind == 10 ? 6 : 1;
        const bool high = kind == 11 || kind == 13 || kind == 14;
        uint32_t& word = info[item];
        word = high ? (word & 0xFFFF) | uint32_t(reply) << 16 : (word & 0xFFFF0000u) | reply;
    }
    // Everything else (enables, axis, data parameters) is taken and only logged in `executed`.
}

void CSimSubBoard::Forward(uint32_t command)
{
    if (kind == 6 || kind == 12 || kind == 15) {
        if (selected >= 0 && selected < kDrivers) DriverCommand(selected, command);
        return;
    }
    // Going downward means driver 0's register 7 and 9 values are written last and remain.
    for (int d = kDrivers - 1; d >= 0; --d) // the lowest-numbered driver's echo and reply stay
        DriverCommand(d, command);
}

void CSimSubBoard::DriverCommand(int d, uint32_t command)
{
    SimDriver& drv = drivers[d];
    // A skipped driver leaves register 7 untouched, so the host sees no echo.
    if (!drv.linked || !drv.answers) return;
    drv.words.push_back(command);
    // The model sees the command before the reply is read, so info it changes is answered.
    if (drv.model) drv.model(drv, command);
    const uint32_t opcode = Opcode(command);
    const uint32_t arg = command & 0xFFFFFF;
    const bool infoOp = headKind <= 2 ? opcode == 0x1D : opcode == 0x03;
    const bool mcuOp = (headKind == 1 || headKind == 2) ? opcode == 0x04 : opcode == 0x01;
    if (infoOp) {
        // Driver info items use the low 6 bits; the reply goes to register 9.
        auto it = drv.info.find(arg & 63);
        m_regs[9] = it != drv.info.end() ? it->second : 0;
    } else if (mcuOp) {
        const uint16_t word = uint16_t(arg);
        const uint16_t reply = drv.mcu.Word(word);
        // Kinds 1 and 2 answer in the low half only; the others put the word they took in the high half.
        drv.info[1] =
            (headKind == 1 || headKind == 2) ? (drv.info[1] & 0xFFFF0000u) | reply : uint32_t(word) << 16 | reply;
    }
    m_regs[7] = command;
}
