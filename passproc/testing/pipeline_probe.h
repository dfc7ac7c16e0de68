#pragma once
// Reaches the job start's and the pass pipeline's state for tests.
#include "passproc/convert/channel_convert.h"
#include "passproc/printdataproc.h"

class CPipelineProbe
{
  public:
    explicit CPipelineProbe(CPrintDataProc& proc) : m_p(proc) {}

    int LastPhase() const { return m_p.m_nLastPhase; }
    float VarnishDensity() const { return m_p.m_job.varnishDensity; }
    int TargetOffset() const { return m_p.m_nTargetVOffset; }
    int CurrentOffset() const { return m_p.m_nCurrentVOffset; }
    int CentreCorrection() const { return m_p.m_nCentreCorr; }
    int Slope() const { return m_p.m_nSlope; }
    int ImageYDpi() const { return m_p.m_job.imageYDpi; }
    const uint8_t* ShiftLine() const { return m_p.m_shiftLine.data(); }
    bool PassCache() const { return m_p.m_geo.passCache != 0; }
    size_t KeptPasses() const { return m_p.m_passList.size(); }
    bool Replaying() const { return m_p.m_bReplay != 0; }
    int PreBufferLines() const { return m_p.m_geo.preBufferLines; }
    int TotalPasses() const { return m_p.m_geo.totalPasses; }
    uint64_t PassDataSize() const { return m_p.m_geo.passDataSize; }
    const JobGeometry& Geometry() const { return m_p.m_geo; }
    bool HasPassBuffers() const { return m_p.m_passBufA && m_p.m_passBufB; }
    bool SlotHasBuffers(int s) const { return m_p.m_slots[size_t(s)].source != nullptr; }
    // The first image as the job start took it, and the geometry worked out again on it (a job start would refuse
    // a job that is already started).
    tag_PRT_IMAGE_INFO& FirstImage() { return m_p.m_imageInfo; }
    int InitProcParam() { return m_p.InitProcParam(); }
    // A pass buffer size no allocation can give, for the failure of a kept pass's buffer.
    void SetPassBufferSize(uint64_t bytes) { m_p.m_geo.passBufferSize = bytes; }

    // The conversion of the pass prepared last, slot by slot (sources and converted channels stay until the next
    // pass), for a check against the reference conversion.
    const convert::ConvertPass& LastConversion() const { return *m_p.m_convertPass; }
    int SlotCount() const { return m_p.SlotCount(); }
    bool SlotConverted(int s) const { return m_p.m_slots[size_t(s)].state.load() == 3; }
    convert::ConvertSlot SlotJob(int s) const
    {
        const auto& slot = m_p.m_slots[size_t(s)];
        convert::ConvertSlot job;
        job.source = slot.source.get();
        job.dest = slot.destination;
        job.reverseRows = slot.flip != 0;
        job.destLineStride = int(slot.destinationStride);
        job.channelInGroup = s % 32;
        return job;
    }
    uint32_t SlotDestinationBytes(int s) const { return m_p.m_slots[size_t(s)].destinationBytes; }

  private:
    CPrintDataProc& m_p;
};
