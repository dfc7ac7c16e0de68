/*
 * Gives the serial port registers their side effects and plays a scripted peer. WriteTx hands each
 * sent byte to the peer, which matches the tail of what it has heard against its rules and queues
 * the reply through Send with due times. ReadControl reports whether a byte is due, and
 * WriteRxRequest takes it.
 */
#include "sim/io.h"

#include <algorithm>

namespace {

constexpr uint32_t kTxFull = 1u << 6;
constexpr uint32_t kRxEmpty = 1u << 14;
constexpr uint32_t kRxClear = 1u << 15;
constexpr uint32_t kReset = 1u << 16;
constexpr size_t kHeardLimit = 4096;

} // namespace

void CSimSerialPort::Send(const std::vector<uint8_t>& bytes, uint64_t nowMs, uint32_t delayMs)
{
    // Bytes keep their order behind anything already queued.
    uint64_t due = nowMs + delayMs;
    // A later Send cannot overtake queued bytes: with bytes due at 50, a Send at time 10 with no
    // delay is also due at 50.
    if (!m_rx.empty()) due = std::max(due, m_rx.back().dueMs);
    for (uint8_t b : bytes)
        m_rx.push_back({due, b});
}

uint32_t CSimSerialPort::ReadControl(uint32_t latched, uint64_t nowMs)
{
    // Bits 6 and 14 are worked out on each read, never latched.
    uint32_t v = latched & ~(kTxFull | kRxEmpty);
    if (m_txFullReads > 0) {
        --m_txFullReads;
        v |= kTxFull;
    }
    if (!RxDue(nowMs)) v |= kRxEmpty;
    return v;
}

uint32_t CSimSerialPort::WriteControl(uint32_t, uint32_t value)
{
    if (value & (kRxClear | kReset)) m_rx.clear();
    if (value & kReset) {
        m_heard.clear();
        m_txFullReads = 0;
    }
    return value & ~(kTxFull | kRxEmpty);
}

void CSimSerialPort::WriteTx(uint32_t value, uint64_t nowMs)
{
    if (!(value & 0x100)) return;
    const uint8_t b = uint8_t(value);
    m_transmitted.push_back(b);
    m_heard.push_back(b);
    for (const SimSerialRule& rule : m_rules) {
        if (rule.request.empty() || m_heard.size() < rule.request.size()) continue;
        // The first rule whose request matches the tail of the heard bytes answers, and what was
        // heard is forgotten.
        if (!std::equal(rule.request.begin(), rule.request.end(), m_heard.end() - long(rule.request.size()))) continue;
        m_heard.clear();
        const size_t piece = rule.fragmentBytes ? rule.fragmentBytes : rule.reply.size();
        uint32_t delay = rule.delayMs;
        // A 5-byte reply with fragmentBytes 2, delayMs 10 and gapMs 3 queues pieces of 2, 2 and 1
        // bytes, due 10, 13 and 16 ms after now.
        for (size_t at = 0; at < rule.reply.size(); at += piece, delay += rule.gapMs) {
            const size_t end = std::min(rule.reply.size(), at + piece);
            Send({rule.reply.begin() + long(at), rule.reply.begin() + long(end)}, nowMs, delay);
        }
        return;
    }
    // Unanswered bytes are trimmed to the last 4096.
    if (m_heard.size() > kHeardLimit) m_heard.erase(m_heard.begin(), m_heard.end() - long(kHeardLimit));
}

uint32_t CSimSerialPort::WriteRxRequest(uint32_t value, uint64_t nowMs)
{
    if (!(value & 0x100)) return 0;
    if (!RxDue(nowMs)) return 0;
    const uint8_t b = m_rx.front().byte;
    m_rx.pop_front();
    m_delivered.push_back(b);
    return 0x200u | b;
}
