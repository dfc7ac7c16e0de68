#pragma once
// Reaches the job start's and the pass pipeline's state for tests.
#include "passproc/printdataproc.h"

class CPipelineProbe
{
  public:
    explicit CPipelineProbe(CPrintDataProc& proc) : m_p(proc) {}

    int LastPhase() const { return m_p.m_nLastPhase; }
    float VarnishDensity() const { return m_p.m_fVarnishDensity; }
    int TargetOffset() const { return m_p.m_nTargetVOffset; }
    int CurrentOffset() const { return m_p.m_nCurrentVOffset; }
    int CentreCorrection() const { return m_p.m_nCentreCorr; }
    int Slope() const { return m_p.m_nSlope; }
    int ImageYDpi() const { return m_p.m_nImageYDpi; }
    const uint8_t* ShiftLine() const { return m_p.m_shiftLine.data(); }
    bool PassCache() const { return m_p.m_bPassCache != 0; }
    size_t KeptPasses() const { return m_p.m_passList.size(); }
    bool Replaying() const { return m_p.m_bReplay != 0; }
    int PreBufferLines() const { return m_p.m_nPreBufferLines; }

  private:
    CPrintDataProc& m_p;
};
