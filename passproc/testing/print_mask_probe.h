/*
 * A test wraps a processor by reference, writes job and geometry fields straight into it through
 * the setters, lets the processor build its mask, then reads the mask buffer and its layout back
 * through the getters. The probe owns nothing, so the processor must outlive it.
 */
#pragma once
// Reaches the print mask of a pass processor for tests: the job settings its builders read and the mask they build.
#include <cstring>
#include <string>
#include <vector>

#include "passproc/printdataproc.h"

class CPrintMaskProbe
{
  public:
    explicit CPrintMaskProbe(CPrintDataProc& proc) : m_p(proc) {}

    // Job settings.
    void SetImage(tag_PRT_IMAGE_INFO* info) { m_p.m_pImageInfo = info; }
    void SetPassCount(int n) { m_p.m_job.passCount = n; }
    void SetXDivider(int x) { m_p.m_job.xDivider = x; }
    void SetBitsPerPixel(int b) { m_p.m_job.bitsPerPixel = b; }
    void SetInkVolume(float f) { m_p.m_job.inkVolume = f; }
    void SetMaskLineDiv(int d) { m_p.m_job.maskLineDiv = d; }
    void SetCombinedLine(bool on) { m_p.m_job.combinedLine = on; }
    void SetJetsUsed(int n) { m_p.m_geo.jetsUsed = n; }
    void SetProgramFolder(const std::string& folder) { m_p.m_programFolder = folder; }
    void SetNetDot(int rows, int rowLength, const std::vector<uint8_t>& data)
    {
        // The copy gets 16 zeroed bytes past the data, so reads just beyond it find zeros, while
        // nDataSize still records only data.size().
        m_p.m_netDot.pData.reset(new uint8_t[data.size() + 16]());
        std::memcpy(m_p.m_netDot.pData.get(), data.data(), data.size());
        m_p.m_netDot.nRows = rows;
        m_p.m_netDot.nRowLength = rowLength;
        m_p.m_netDot.nDataSize = int(data.size());
    }

    // The mask.
    const uint8_t* MaskBuffer() const { return m_p.m_maskBuf.get(); }
    int MaskRowLength() const { return m_p.m_nMaskRowLength; }
    int RowsPerPart() const { return m_p.m_nRowsPerPart; }
    int PartCount() const { return m_p.m_nPartCount; }
    bool HalfMask() const { return m_p.m_bHalfMask != 0; }

  private:
    CPrintDataProc& m_p;
};
