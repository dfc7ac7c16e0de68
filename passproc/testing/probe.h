/*
 * Holds a processor by reference and writes its fields directly, without a job start, so a test
 * can stage the geometry and then read back the flags the processor sets. Operator messages are
 * gathered in a global list.
 */
#pragma once
// Reaches into a pass processor for tests: sets the job figures the getters read.
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "passproc/printdataproc.h"

class CPrintDataProcProbe
{
  public:
    explicit CPrintDataProcProbe(CPrintDataProc& proc) : m_p(proc) {}

    // The index is cast to size_t with no range check, so it must name an existing reader.
    CImgLineReader& Reader(int i) { return m_p.m_readers[size_t(i)]; }

    void SetImage(tag_PRT_IMAGE_INFO* info, int height)
    {
        m_p.m_pImageInfo = info;
        m_p.m_geo.imageHeight = height;
    }
    void SetGeometry(int passCount, int totalPasses, int xDivider)
    {
        m_p.m_job.passCount = passCount;
        m_p.m_geo.totalPasses = totalPasses;
        m_p.m_job.xDivider = xDivider;
    }
    void SetJets(int used, int feather)
    {
        m_p.m_geo.jetsUsed = used;
        m_p.m_geo.featherJets = feather;
    }
    void SetMicroJet(int steps, int lines)
    {
        m_p.m_job.microJetSteps = steps;
        m_p.m_job.microJetLines = lines;
    }
    void SetPreparedLine(int line, bool reverse)
    {
        // Marks the first pass as done, along with the line and order, as if a pass had already
        // been prepared.
        m_p.m_bFirstPassDone = 1;
        m_p.m_workPass.nImageLine = line;
        m_p.m_job.reverseOrder = reverse;
    }
    void SetBitsPerPixel(int bits) { m_p.m_job.bitsPerPixel = bits; }
    // Entries are laid out eight to a head row, so headColumn must be below 8. For example, row 2,
    // column 3 writes entry 19.
    void SetDropLevel(int headRow, int headColumn, int level) { m_p.m_dropLevels[headRow * 8 + headColumn] = level; }
    int NoDataFlag() const { return m_p.m_bNoData; }
    int DoublePrint() const { return m_p.m_bDoublePrint; }
    int YJetOffset() const { return m_p.m_nYJetOffset; }
    int AbortFlag() const { return m_p.m_bAbort.load(); }
    const tag_PRINT_PARAM* Param() const { return m_p.m_pParam; }
    size_t ColourBarMaskBytes() const { return m_p.m_colourBarMask.size(); }

  private:
    CPrintDataProc& m_p;
};

// The processor's messages to the operator (text, caption), as a test's notifier takes them: clear it first.
inline std::vector<std::pair<std::string, std::string>> g_boxes;
// Messages are appended in call order to a list that every test shares, so earlier tests' entries
// stay until it is cleared.
inline void CaptureBox(const char* text, const char* caption)
{
    g_boxes.emplace_back(text, caption);
}
