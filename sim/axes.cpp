#include "sim/axes.h"

#include <algorithm>
#include <cmath>

double CSimAxis::Clamp(double p) const
{
    return std::clamp(p, m_geometry.minStop, m_geometry.maxStop);
}

void CSimAxis::Start(const SimAxisRun& run)
{
    m_run = run;
    m_nowMs = run.startMs;
    m_emitted = 0;
    m_moved = 0;
    m_heldPulses = 0;
    m_startPos = m_pos;
    m_sign = (run.direction != m_geometry.reversed) ? 1 : -1;
    m_running = run.pulses > 0;
}

void CSimAxis::Stop()
{
    m_running = false;
}

void CSimAxis::AdvanceTo(uint64_t nowMs, double& from, double& to)
{
    from = m_pos;
    if (nowMs > m_nowMs && m_running && !m_stalled) {
        // Pulses are whole: the count at a time is the rate times the time, cut to the run.
        const unsigned __int128 dt = nowMs - m_run.startMs;
        const unsigned __int128 due = dt * m_run.speed / 1000u;
        const uint32_t emitted = due >= m_run.pulses ? m_run.pulses : uint32_t(due);
        if (m_held) m_heldPulses += emitted - m_emitted;
        // The pulses that move the mechanics: none while held, none beyond the short stop.
        uint32_t moving = emitted - m_heldPulses;
        const double perPulse = std::abs(m_geometry.countsPerPulse);
        if (m_geometry.stopShort > 0 && perPulse > 0) {
            const double shortPulses = std::ceil(m_geometry.stopShort / perPulse);
            const uint32_t cap = double(m_run.pulses) > shortPulses ? m_run.pulses - uint32_t(shortPulses) : 0;
            moving = std::min(moving, cap);
        }
        const double step = m_sign * m_geometry.countsPerPulse;
        // The limit ends the run on the pulse that reaches it.
        const double limit = m_sign > 0 ? m_limitHi : m_limitLo;
        if (std::isfinite(limit) && step != 0) {
            const double toLimit = (limit - m_startPos) / step;
            if (toLimit <= double(moving)) {
                moving = uint32_t(std::max(0.0, std::ceil(toLimit)));
                m_emitted = emitted;
                m_moved = moving;
                m_pos = Clamp(m_startPos + step * moving);
                m_running = false;
                m_nowMs = nowMs;
                to = m_pos;
                return;
            }
        }
        m_emitted = emitted;
        m_moved = moving;
        m_pos = Clamp(m_startPos + step * moving);
        if (m_emitted >= m_run.pulses) m_running = false;
    }
    m_nowMs = std::max(m_nowMs, nowMs);
    to = m_pos;
}

double CSimAxis::PositionAt(uint64_t ms) const
{
    if (ms >= m_nowMs) return m_pos;
    if (ms <= m_run.startMs) return m_startPos;
    // Pulses come at the run's rate and stop where the run stopped, so the count then is the smaller of the two.
    const unsigned __int128 due = (unsigned __int128)(ms - m_run.startMs) * m_run.speed / 1000u;
    const uint32_t moved = due >= m_moved ? m_moved : uint32_t(due);
    return Clamp(m_startPos + m_sign * m_geometry.countsPerPulse * moved);
}

uint64_t CSimAxis::TimeAtPosition(double p) const
{
    const double perPulse = m_geometry.countsPerPulse;
    if (m_run.speed == 0 || perPulse <= 0) return m_nowMs;
    const double distance = (p - m_startPos) * m_sign;
    if (distance <= 0) return std::min(m_run.startMs, m_nowMs);
    // The pulse that reaches p, and the millisecond in which the generator has emitted it.
    const uint64_t pulses = uint64_t(std::ceil(distance / perPulse - 1e-9));
    const uint64_t ms = m_run.startMs + (pulses * 1000u + m_run.speed - 1) / m_run.speed;
    return std::min(ms, m_nowMs);
}

void CSimAxis::SetStalled(bool stalled, uint64_t nowMs)
{
    if (stalled == m_stalled) return;
    m_stalled = stalled;
    if (stalled || !m_running) return;
    // The rest of the run from now, from where it stands.
    const uint32_t remaining = m_run.pulses - m_emitted;
    m_run.startMs = nowMs;
    m_run.pulses = remaining;
    m_nowMs = nowMs;
    m_emitted = m_moved = m_heldPulses = 0;
    m_startPos = m_pos;
    m_running = remaining > 0;
}
