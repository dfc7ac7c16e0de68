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
    if (nowMs > m_nowMs && m_running) {
        // Pulses are whole: the count at a time is the rate times the time, cut to the run.
        const unsigned __int128 dt = nowMs - m_run.startMs;
        const unsigned __int128 due = dt * m_run.speed / 1000u;
        uint32_t emitted = due >= m_run.pulses ? m_run.pulses : uint32_t(due);
        const double step = m_sign * m_geometry.countsPerPulse;
        // The limit ends the run on the pulse that reaches it.
        const double limit = m_sign > 0 ? m_limitHi : m_limitLo;
        if (std::isfinite(limit) && step != 0) {
            const double toLimit = (limit - m_startPos) / step;
            if (toLimit <= double(emitted)) {
                emitted = uint32_t(std::max(0.0, std::ceil(toLimit)));
                m_emitted = emitted;
                m_pos = Clamp(m_startPos + step * emitted);
                m_running = false;
                m_nowMs = nowMs;
                to = m_pos;
                return;
            }
        }
        m_emitted = emitted;
        m_pos = Clamp(m_startPos + step * emitted);
        if (m_emitted >= m_run.pulses) m_running = false;
    }
    m_nowMs = std::max(m_nowMs, nowMs);
    to = m_pos;
}
