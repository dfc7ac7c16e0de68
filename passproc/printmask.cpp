// The channel census of a job and the processor's print mask: the mask part built from the job's settings, its
// geometry and the first image.
#include <algorithm>

#include "passproc/internal/passlog.h"
#include "passproc/internal/print_data_core.h"

// Resets the census before any check, so a failed call leaves an empty census rather than the
// previous job's. Without a parameter block, or with a zero head-group count, it logs and gives 0;
// otherwise it gives 1 when at least one channel line is mapped.
int CPrintDataCore::CalCVPDMask()
{
    m_census = ChannelCensus{};
    if (!m_pParam || m_pParam->nHeadGroups == 0) {
        PassLog(LogLevel::Error, "channel census without a head-group count");
        return 0;
    }
    m_census = TakeChannelCensus(*m_pParam);
    return m_census.mappedLines > 0 ? 1 : 0;
}

// Rebuilt on each call from the current geometry, job, image and parameter block, so a changed
// setting shows up in the next build or Apply. Without image information, the widths and X
// resolution are 0. Stacked heads never fall below 1, even when nGroups is 0.
PrintMaskShape CPrintDataCore::MaskShape() const
{
    PrintMaskShape s;
    s.rows = m_geo.jetsUsed;
    s.bytesPerLine = m_pImageInfo ? m_pImageInfo->nBytesPerLine : 0;
    s.widthPixels = m_pImageInfo ? m_pImageInfo->nWidth : 0;
    s.bitsPerPixel = m_job.bitsPerPixel;
    s.xDivider = m_job.xDivider;
    s.passCount = m_job.passCount;
    s.maskLineDiv = m_job.maskLineDiv;
    s.combinedLine = m_job.combinedLine;
    s.stackedHeads = m_pParam ? int(std::max<uint32_t>(m_pParam->nGroups, 1)) : 1;
    s.xDpi = m_pImageInfo ? float(m_pImageInfo->nXDpi) : 0.0f;
    s.baseYDpi = m_pParam ? m_pParam->fYDpi : 0.0f;
    return s;
}

// Shows the mask's text with an empty caption. The lambda holds this, so it must not outlive the
// core.
CPrintMask::Notify CPrintDataCore::MaskNotify() const
{
    return [this](const char* text) { Notify(text, ""); };
}

void CPrintDataCore::CreateMaskBuf(int size)
{
    m_printMask.Allocate(size);
}

int CPrintDataCore::InitInkVolumnVP()
{
    return m_printMask.BuildForInkVolume(m_job.inkVolume, MaskShape(), m_programFolder, MaskNotify());
}

int CPrintDataCore::InitUVHalfNetDot()
{
    return m_printMask.BuildHalf(MaskShape(), m_programFolder, MaskNotify());
}

// The part mask gets no notifier, so its failures show no box.
bool CPrintDataCore::InitErrorNetDot(unsigned parts)
{
    return m_printMask.BuildParts(parts, MaskShape(), m_programFolder);
}

void CPrintDataCore::InitColorMaskData()
{
    m_nInkVolumeLimit = 0;
    m_printMask.ClearHalf();
}

// The fourth argument is ignored; the head column comes fifth.
const uint8_t* CPrintDataCore::MaskPrintData(unsigned char* data, int line, int headRow, int /*notUsed*/,
                                             int headColumn)
{
    return m_printMask.Apply(data, line, headRow, headColumn, MaskShape());
}

int CPrintDataCore::InitHalfSrceenFormFile()
{
    return m_printMask.BuildFromDotPattern(m_netDot, MaskShape());
}

// Both patterns draw from the core's single m_random, so each result depends on the generator
// state left by earlier draws.
int CPrintDataCore::InitHalfNetDot()
{
    return m_printMask.BuildHalfPattern(m_random, MaskShape());
}

int CPrintDataCore::InitTwoPartNetDot()
{
    return m_printMask.BuildTwoParts(m_random, MaskShape());
}
