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
    size_t KeptPasses() const { return m_p.m_kept.Size(); }
    bool Replaying() const { return m_p.m_kept.Replaying(); }
    int PreBufferLines() const { return m_p.m_geo.preBufferLines; }
    int TotalPasses() const { return m_p.m_geo.totalPasses; }
    uint64_t PassDataSize() const { return m_p.m_geo.passDataSize; }
    const JobGeometry& Geometry() const { return m_p.m_geo; }
    bool HasPassBuffers() const { return m_p.m_passBufA && m_p.m_passBufB; }
    // The first image as the job start took it, and the geometry worked out again on it (a job start would refuse
    // a job that is already started).
    tag_PRT_IMAGE_INFO& FirstImage() { return m_p.m_imageInfo; }
    int InitProcParam() { return m_p.InitProcParam(); }
    // A pass buffer size no allocation can give, for the failure of a kept pass's buffer.
    void SetPassBufferSize(uint64_t bytes) { m_p.m_geo.passBufferSize = bytes; }

  private:
    CPrintDataProc& m_p;
};
