#pragma once
// The sub-boards behind the main board's mailbox windows, their head-driver boards and the microcontrollers on
// both, from the boards' side. They live inside CSimBoard and run under its lock.
//
// Board behaviours chosen where the protocol leaves them open:
// - A command written to the mailbox (W + 0 with bit 31) is taken after takeReads further reads of W + 0 (0: at
//   once); bit 31 then reads 0 and the command runs. A new strobe while one is pending replaces it (the pending
//   one never runs). Every strobe runs, so a re-strobed command runs again.
// - Every command taken is echoed in W + 1 (bits 0 to 30) after echoReads reads of W + 1.
// - Commands with bit 30 go on to the head-driver boards. On board kinds 6, 12 and 15 that is all they do; on
//   the other kinds the sub-board also acts on them itself (its enable, disable and info commands carry bit 30
//   there), so they are echoed and answered at sub-board level too.
// - Board kinds 6, 12 and 15 pass a forwarded command to the selected driver; the other kinds have no selection
//   and pass it to every linked driver, with the echo and reply of the lowest-numbered one. A driver takes it
//   after forwardReads reads of W + 7; then W + 7 holds the command (bits 0 to 29) and, for an info request,
//   W + 9 the reply. A driver that is not linked, or is told not to answer, never echoes.
// - Driver selection: kind 15 opcode 0x12 (driver in bits 0 to 4); kinds 6 and 12 every direct opcode 0x01
//   (driver in bits 4 to 7, since the same opcode also carries the carriage-height axis options).
// - Link information in W + 2 bits 16 to 31: kind 15 two count bytes (bit 7 valid, count of drivers linked from
//   the first of each half on); other kinds a mask of drivers 0 to 15. Bits 0 to 15 are status word 1.
// - W + 8 is the status word of the selected driver (kinds 6, 12, 15) or of the lowest linked driver.
// - Info items nobody set read 0; item 0 is the version.
//
// Microcontrollers (one per sub-board, one per driver): one reply per word. Idle, 0x0013 answers 0x1212
// (ready) or 0x1111 while busy. Frames: read 0xA540 | (n - 1), address, n words (each answered with a memory
// word), check word (answered with the header XOR the data words; a check word that is not header XOR address
// is answered with the complement); write 0xA500 | (n - 1), address, n words, check word, 0 (answered 0xA5C3
// when the check matched and the memory was written, else 0x5A3C); execute 0xA580 | (c - 1) twice, then 0
// (answered 0xA5C3 and the command hook runs, else 0x5A3C). Words of a frame that nothing checks are answered 0.
// The memory is 64 KB of bytes; addresses are byte addresses and words are little-endian byte pairs.
#include "sim/velkor_sim_export.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

VELKOR_SIM_INTERFACE_BEGIN

enum class SimMcuFrameKind { Read, Write, Execute };

struct SimMcuFrame
{
    SimMcuFrameKind kind = SimMcuFrameKind::Read;
    uint16_t address = 0;        // read and write
    std::vector<uint16_t> words; // read: the words answered; write: the words received
    int command = 0;             // execute: the count (1 to 32)
    bool ok = false;             // the check matched (a write was committed, an execute ran)
};

class CSimMcu
{
  public:
    // One word in, one word back.
    uint16_t Word(uint16_t word);

    uint16_t Memory16(uint16_t address) const;
    std::vector<uint8_t> Memory(uint16_t address, size_t length) const;
    void SetMemory(uint16_t address, const std::vector<uint8_t>& bytes);
    const std::vector<SimMcuFrame>& Frames() const { return m_frames; }
    void ClearFrames() { m_frames.clear(); }

    // Fault injection and scripting.
    int busyPolls = 0;           // ready polls answered busy before ready (-1: always busy)
    bool wrongReadCheck = false; // read frames end with a wrong check word
    bool refuseWrites = false;   // write frames are answered 0x5A3C
    std::function<void(CSimMcu&, int command)> onExecute;
    // Runs when a read frame names its address, before any word of it is answered (a model's live words).
    std::function<void(CSimMcu&, uint16_t address)> onRead;

  private:
    enum class State {
        Idle,
        ReadAddress,
        ReadData,
        ReadCheck,
        WriteAddress,
        WriteData,
        WriteCheck,
        WriteEnd,
        ExecuteAgain,
        ExecuteEnd
    };
    State m_state = State::Idle;
    uint16_t m_header = 0;
    uint16_t m_address = 0;
    uint16_t m_sum = 0;
    int m_count = 0;
    bool m_checkOk = false;
    SimMcuFrame m_frame;
    // The 64 KB in blocks of 1 KB, each made at its first write (a board carries dozens of microcontrollers, most
    // of whose memory is never written); a block not made reads 0.
    static constexpr int kBlockBits = 10;
    std::unique_ptr<uint8_t[]> m_memory[0x10000 >> kBlockBits];
    uint8_t Byte(uint16_t address) const
    {
        const uint8_t* block = m_memory[address >> kBlockBits].get();
        return block ? block[address & ((1u << kBlockBits) - 1)] : 0;
    }
    uint8_t& WritableByte(uint16_t address);
    std::vector<SimMcuFrame> m_frames;
};

struct SimDriver
{
    bool linked = false;
    bool answers = true; // false: takes no forwarded command (the host times out)
    uint32_t status = 0; // W + 8 while selected
    std::map<uint32_t, uint32_t> info;
    std::vector<uint32_t> words; // forwarded commands taken, bits 0 to 29
    CSimMcu mcu;
    // A fuller model of the head-driver board (sim/headdriver.h), when plugged in: it sees each word taken
    // before the driver answers, and may change info and status.
    std::function<void(SimDriver&, uint32_t command)> model;
};

struct SimMailboxWrite
{
    uint64_t timeMs = 0;
    uint32_t value = 0; // as written to W + 0
};

class CSimSubBoard
{
  public:
    static constexpr int kDrivers = 32;
    static constexpr uint32_t kNever = 0xFFFFFFFFu;

    void Configure(uint32_t kind, uint32_t headKind, uint32_t version, uint32_t linkedMask);

    // Mailbox registers, offset 0 to 15 from W. Reads count for the delays below.
    uint32_t Read(int offset);
    void Write(int offset, uint32_t value, uint64_t timeMs);

    uint32_t kind = 12;
    uint32_t headKind = 1;
    std::map<uint32_t, uint32_t> info; // sub-board info items
    uint32_t status1 = 0;              // W + 2 bits 0 to 15
    uint32_t takeReads = 0;            // delays, in reads (kNever: never)
    uint32_t echoReads = 0;
    uint32_t forwardReads = 0;
    int selected = -1;
    SimDriver drivers[kDrivers];
    CSimMcu mcu;

    // Observation.
    std::vector<SimMailboxWrite> mailboxWrites; // every W + 0 write
    std::vector<uint32_t> executed;             // commands run, bit 31 clear

  private:
    void Execute(uint32_t command);
    void SubBoardCommand(uint32_t command);
    void Forward(uint32_t command);
    void DriverCommand(int d, uint32_t command);
    bool InfoOpcode(uint32_t opcode, bool forwardBit) const;
    uint32_t LinkInfo() const;
    int StatusDriver() const;

    uint32_t m_regs[16] = {};
    bool m_pending = false;
    uint32_t m_takeLeft = 0;
    bool m_echoPending = false;
    uint32_t m_echoValue = 0;
    uint32_t m_echoLeft = 0;
    bool m_forwardPending = false;
    uint32_t m_forwardValue = 0;
    uint32_t m_forwardLeft = 0;
};

VELKOR_SIM_INTERFACE_END
