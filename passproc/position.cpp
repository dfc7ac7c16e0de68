// The print position change of a double print: the operator's shifts of the two images and a centre correction
// become a vertical image offset, which the following passes approach step by step, and a skew across the line
// that GetLineData applies word by word.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "passproc/internal/passlog.h"
#include "passproc/internal/print_data_core.h"

void CPrintDataCore::ChangeImgPrtPos(float shift1, float shift2, float shiftCentre, int jumpMode)
{
    if (!m_pImageInfo || !m_bDoublePrint) {
        PassLog(LogLevel::Info, "position change ignored: %s", m_pImageInfo ? "no double print" : "no image open");
        return;
    }
    const int R = std::max(m_job.imageYDpi, 1);
    auto toLines = [R](float mm) { return int(float(R) * mm / 25.4f + 0.45f); };
    // Add the shifts, in lines; the centre correction stays within an inch.
    m_nShift1 += toLines(shift1);
    m_nShift2 += toLines(shift2);
    m_nCentreCorr = std::clamp(m_nCentreCorr + toLines(shiftCentre), -R, R);
    // Target: the lowest of the two shifts and their middle; slope: how far the ends lie from the middle.
    const int mid = (m_nShift1 + m_nShift2) / 2 + m_nCentreCorr;
    const int target = std::min({m_nShift1, m_nShift2, mid});
    m_nSlope = std::max(std::abs(mid - m_nShift1), std::abs(mid - m_nShift2));
    // Without the mirror the second image lies on the left, the first on the right.
    const int left = m_job.mirror ? m_nShift1 : m_nShift2;
    const int right = m_job.mirror ? m_nShift2 : m_nShift1;
    const int bpl = std::max(m_pImageInfo->nBytesPerLine, 1);
    m_fLeftSlope = float(std::abs(left - mid)) * 8.0f / float(bpl);
    m_fRightSlope = float(std::abs(right - mid)) * 8.0f / float(bpl);
    m_bLeftRamp = left < mid ? 1 : 0;
    m_bRightRamp = right > mid ? 1 : 0;
    // Ramp bases above the target.
    m_nCentreBase = mid - target;
    m_nLeftBase = left - target;
    m_nRightBase = right - target;
    // The target the passes approach.
    m_nJumpMode = jumpMode;
    m_nTargetVOffset = target;
}

int CPrintDataCore::LineShiftAt(int word) const
{
    const int bpl = m_pImageInfo ? std::max(m_pImageInfo->nBytesPerLine, 0) : 0;
    const int W = bpl / 4;
    const int H = bpl / 8;
    float shift = 0.0f;
    if (word < H) {
        shift = m_bLeftRamp ? float(m_nLeftBase) + float(word) * m_fLeftSlope
                            : float(m_nCentreBase) + float(H - 1 - word) * m_fLeftSlope;
    } else {
        shift = m_bRightRamp ? float(m_nCentreBase) + float(word - H) * m_fRightSlope
                             : float(m_nRightBase) + float(W - 1 - word) * m_fRightSlope;
    }
    return int(shift);
}
