#pragma once
// Reaches into a pass processor for tests: sets the job figures the getters read and drives the slot hand-off
// the way the pass pipeline does.
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "passproc/convert/channel_convert.h"
#include "passproc/printdataproc.h"

class CPrintDataProcProbe
{
  public:
    explicit CPrintDataProcProbe(CPrintDataProc& proc) : m_p(proc) {}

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
        m_p.m_bFirstPassDone = 1;
        m_p.m_workPass.nImageLine = line;
        m_p.m_job.reverseOrder = reverse;
    }
    void SetBitsPerPixel(int bits) { m_p.m_job.bitsPerPixel = bits; }
    void SetDropLevel(int headRow, int headColumn, int level) { m_p.m_dropLevels[headRow * 8 + headColumn] = level; }
    int NoDataFlag() const { return m_p.m_bNoData; }
    int DoublePrint() const { return m_p.m_bDoublePrint; }
    int YJetOffset() const { return m_p.m_nYJetOffset; }
    int AbortFlag() const { return m_p.m_bAbort.load(); }
    const tag_PRINT_PARAM* Param() const { return m_p.m_pParam; }
    int BlockSize() const { return m_p.m_nBlockSize; }
    int BlockStride() const { return m_p.m_nBlockStride; }
    size_t ColourBarMaskBytes() const { return m_p.m_colourBarMask.size(); }

    // Slots: the pass-wide conversion values, buffers, hand-over and collection, as the pass distribution drives them.
    void SetPassConversion(const std::array<uint32_t, 5>& params, int phase = 0, int channelBlockSize = 0)
    {
        m_p.SetPassConversion(params, phase, channelBlockSize);
    }
    // The used-column range of the pass: (first, last).
    std::pair<int, int> UsedColumns() const { return {m_p.m_usedColumns->First(), m_p.m_usedColumns->Last()}; }
    // A destination inside a pass buffer (the angled and staggered heads), one column every lineStride bytes.
    void SetSharedDestination(int s, uint8_t* destination, uint32_t lineStride)
    {
        m_p.m_slots[s].destination = destination;
        m_p.m_slots[s].destinationStride = lineStride;
    }
    void SetFlip(int s, bool flip) { m_p.m_slots[s].flip = flip ? 1 : 0; }
    bool PrepareSlot(int s, uint32_t sourceBytes, uint32_t destinationBytes)
    {
        return m_p.PrepareSlot(s, sourceBytes, destinationBytes);
    }
    uint8_t* Source(int s) { return m_p.m_slots[s].source.get(); }
    const uint8_t* Destination(int s) const { return m_p.m_slots[s].destination; }
    uint32_t DestinationBytes(int s) const { return m_p.m_slots[s].destinationBytes; }
    float Ink(int s) const { return m_p.m_slots[s].ink; }
    uint32_t State(int s) const { return m_p.m_slots[s].state.load(); }
    void HandOver(int s) { m_p.HandOverSlot(s); }
    void Collect(const std::function<void(int)>& take = {}) { m_p.CollectSlots(take); }
    int SlotCount() const { return m_p.SlotCount(); }

  private:
    CPrintDataProc& m_p;
};

// The processor's messages to the operator (text, caption), as a test's notifier takes them: clear it first.
inline std::vector<std::pair<std::string, std::string>> g_boxes;
inline void CaptureBox(const char* text, const char* caption)
{
    g_boxes.emplace_back(text, caption);
}
