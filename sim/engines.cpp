/*
 * Models one print engine firing image columns as its encoder moves. Arm takes an arming and
 * resets the next column. Feed is handed each encoder move and emits, in order, every column whose
 * position the move reaches, with its image address and, when a reader is given, its data. Once
 * the last column fires the engine disarms.
 */
#include "sim/engines.h"

void CSimPrintEngine::Arm(const SimEngineArming& arming, int64_t encoder)
{
    m_arming = arming;
    m_arming.engine = m_engine;
    m_next = 0;
    // An arming with no columns leaves the engine disarmed, so Feed does nothing.
    m_armed = arming.columns > 0;
    m_fresh = true;
    m_armEncoder = encoder;
}

int64_t CSimPrintEngine::Position(uint32_t column) const
{
    const int64_t offset = int64_t(column) * int64_t(m_arming.rate);
    // Example: start 1000, rate 4, column 3 gives 1012 going forward and 988 going back.
    return m_arming.direction ? m_arming.start + offset : m_arming.start - offset;
}

void CSimPrintEngine::Feed(int64_t from, int64_t to, uint64_t nowMs, const SimImageReader& reader,
                           std::vector<SimFiredColumn>& fired)
{
    if (!m_armed || from == to) return;
    const bool forward = to > from;
    const bool fresh = m_fresh && from == m_armEncoder;
    m_fresh = false;
    // A move against the armed direction, or while paused, fires nothing yet still uses up
    // freshness.
    if (forward != m_arming.direction || m_paused) return;
    while (m_next < m_arming.columns) {
        const int64_t at = Position(m_next);
        // Counting onto a position fires it; the position the carriage stood on when armed counts as reached
        // on the first move.
        const bool passed = forward ? (at > from || (fresh && at == from)) && at <= to
                                    : (at < from || (fresh && at == from)) && at >= to;
        // Positions are in order, so the first column not reached ends this move's scan.
        if (!passed) break;
        SimFiredColumn column;
        column.engine = m_engine;
        column.column = m_next;
        column.position = at;
        column.timeMs = nowMs;
        column.direction = m_arming.direction;
        column.address = m_arming.address + uint64_t(m_next) * m_arming.columnBytes;
        if (reader && m_arming.columnBytes) column.data = reader(column.address, m_arming.columnBytes);
        fired.push_back(std::move(column));
        ++m_next;
    }
    if (m_next >= m_arming.columns) m_armed = false;
}
