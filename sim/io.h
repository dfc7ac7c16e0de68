#pragma once
// The simulated board's serial port and the peer on its far side.
//
// Board behaviours chosen here:
// - Transmit: a write of register 65 with bit 8 set queues bits 0 to 7 for the peer; without bit 8 it is ignored.
//   The transmit FIFO drains at once (register 64 bit 6 reads 0) unless a test holds it full for a number of
//   reads of register 64.
// - Receive: the peer's bytes arrive in the receive FIFO at their due time; register 64 bit 14 reads 1 while
//   no byte is due. A write of register 66 with bit 8 set takes the next byte into register 66 as
//   0x200 | byte (bit 9 valid), or 0 when none is due; reading register 66 gives that latch.
// - Register 64 bit 15 (written 1) empties the receive FIFO; bit 16 (written 1) resets the port: both FIFOs and
//   the peer's partly received request are dropped. Bits 17 to 19 are control latches and read back as written.
#include "sim/velkor_sim_export.h"
#include <cstdint>
#include <deque>
#include <vector>

VELKOR_SIM_INTERFACE_BEGIN

// The peer answers scripted requests: when the bytes it has received end with a rule's request, it sends the
// rule's reply delayMs later and forgets what it had received. Bytes matching no rule are kept (up to 4 KB).
// A reply may come in fragments of fragmentBytes (0: whole), each gapMs after the one before, as a slow
// sub-board's reply reaches the board's FIFO.
struct SimSerialRule
{
    std::vector<uint8_t> request;
    std::vector<uint8_t> reply;
    uint32_t delayMs = 0;
    uint32_t fragmentBytes = 0;
    uint32_t gapMs = 0;
};

class CSimSerialPort
{
  public:
    void AddRule(const SimSerialRule& rule) { m_rules.push_back(rule); }
    // Bytes that arrive from the peer at nowMs + delayMs, unasked.
    void Send(const std::vector<uint8_t>& bytes, uint64_t nowMs, uint32_t delayMs = 0);
    void HoldTxFull(uint32_t reads) { m_txFullReads = reads; }

    // Register side effects.
    uint32_t ReadControl(uint32_t latched, uint64_t nowMs);
    uint32_t WriteControl(uint32_t previous, uint32_t value); // returns what the register holds
    void WriteTx(uint32_t value, uint64_t nowMs);
    uint32_t WriteRxRequest(uint32_t value, uint64_t nowMs); // returns the latch

    std::vector<uint8_t> Transmitted() const { return m_transmitted; } // every byte the host sent
    std::vector<uint8_t> Received() const { return m_delivered; }      // every byte the host took

  private:
    struct Pending
    {
        uint64_t dueMs;
        uint8_t byte;
    };
    bool RxDue(uint64_t nowMs) const { return !m_rx.empty() && m_rx.front().dueMs <= nowMs; }

    std::vector<SimSerialRule> m_rules;
    std::vector<uint8_t> m_heard; // received by the peer since its last reply
    std::deque<Pending> m_rx;
    std::vector<uint8_t> m_transmitted;
    std::vector<uint8_t> m_delivered;
    uint32_t m_txFullReads = 0;
};

VELKOR_SIM_INTERFACE_END
