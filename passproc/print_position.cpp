#include "passproc/internal/print_position.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void CPrintPosition::Reset()
{
    m_current = m_target = 0;
    m_shift1 = m_shift2 = m_centreCorr = 0;
    m_leftBase = m_centreBase = m_rightBase = 0;
    m_leftSlope = m_rightSlope = 0.0f;
    m_jumpMode = 0;
    m_slope = 0;
}

void CPrintPosition::Change(float shift1, float shift2, float shiftCentre, int jumpMode, int yDpi, bool mirror,
                            int bytesPerLine)
{
    const int R = std::max(yDpi, 1);
    auto toLines = [R](float mm) { return int(float(R) * mm / 25.4f + 0.45f); };
    // Add the shifts, in lines; the centre correction stays within an inch.
    m_shift1 += toLines(shift1);
    m_shift2 += toLines(shift2);
    m_centreCorr = std::clamp(m_centreCorr + toLines(shiftCentre), -R, R);
    // Target: the lowest of the two shifts and their middle; slope: how far the ends lie from the middle.
    const int mid = (m_shift1 + m_shift2) / 2 + m_centreCorr;
    const int target = std::min({m_shift1, m_shift2, mid});
    m_slope = std::max(std::abs(mid - m_shift1), std::abs(mid - m_shift2));
    // Without the mirror the second image lies on the left, the first on the right.
    const int left = mirror ? m_shift1 : m_shift2;
    const int right = mirror ? m_shift2 : m_shift1;
    const int bpl = std::max(bytesPerLine, 1);
    m_leftSlope = float(std::abs(left - mid)) * 8.0f / float(bpl);
    m_rightSlope = float(std::abs(right - mid)) * 8.0f / float(bpl);
    m_leftRamp = left < mid ? 1 : 0;
    m_rightRamp = right > mid ? 1 : 0;
    // Ramp bases above the target.
    m_centreBase = mid - target;
    m_leftBase = left - target;
    m_rightBase = right - target;
    // The target the passes approach.
    m_jumpMode = jumpMode;
    m_target = target;
}

int CPrintPosition::Advance(int lowest)
{
    if (m_current != m_target) {
        int next = m_target;
        if (!m_jumpMode) {
            const int limit = std::max(m_passLimit, 1);
            next = std::clamp(m_target, m_current - limit, m_current + limit);
        }
        // Lines before the last request are gone from the readers: a move back stops where they still are.
        if (next < m_current) next = std::min(m_current, std::max(next, lowest));
        m_current = next;
    }
    return m_current;
}
