/*
 * Gives tests direct access to a CPrintDataProc's private job settings, its job-start steps and
 * the values those steps derive, through a reference it holds but does not own. A test writes
 * settings through the setters, runs steps such as InitProcParam and CalCVPDMask, then reads back
 * derived values, head records, the channel census and the print mask. Every setter except
 * SetLayersOn writes a field directly with no checks, so the steps see exactly what the test
 * placed.
 */
#pragma once
// Reaches the geometry of a pass processor for tests: the job settings the job start resolves (set directly until
// it resolves them itself), the derived values, the head records, the census and the print mask.
#include <cstring>

#include "passproc/printdataproc.h"

class CGeometryProbe
{
  public:
    // Binds to the processor without copying it, so the processor must outlive the probe.
    explicit CGeometryProbe(CPrintDataProc& proc) : m_p(proc) {}

    // Job settings.
    void SetImage(tag_PRT_IMAGE_INFO* info) { m_p.m_pImageInfo = info; }
    // Writes only m_nPassCount; the pass count inside the feather settings is left as it was.
    void SetPassCount(int n) { m_p.m_nPassCount = n; }
    void SetXDivider(int x) { m_p.m_nXDivider = x; }
    void SetBitsPerPixel(int b) { m_p.m_nBitsPerPixel = b; }
    void SetPassLineWidth(int w) { m_p.m_nPassLineWidth = w; }
    void SetOverlap(bool on) { m_p.m_bOverlap = on; }
    // Writes four fields on every call: a call with only on and type resets the nozzle setting to
    // 0 and the shape to 1.
    void SetFeather(bool on, int type, int nozzles = 0, int shape = 1)
    {
        m_p.m_bFeatherOn = on;
        m_p.m_feather.nType = type;
        m_p.m_nFeatherNozzleSetting = nozzles;
        m_p.m_feather.nShape = shape;
    }
    // Turning step printing off still overwrites the micro-jet steps and lines, to 0 unless they
    // are given.
    void SetStepPrint(bool on, int microSteps = 0, int microLines = 0)
    {
        m_p.m_feather.bStepPrint = on;
        m_p.m_nMicroJetSteps = microSteps;
        m_p.m_nMicroJetLines = microLines;
    }
    void SetAlternatingHalves(bool on) { m_p.m_feather.bAlternatingHalves = on; }
    void SetPairedPasses(bool on) { m_p.m_bPairedPasses = on; }
    void SetExtraNozzle(bool on) { m_p.m_bExtraNozzle = on; }
    void SetLayers(int n) { m_p.m_nLayers = n; }
    // The divider is written even when dividing is turned off.
    void SetDivided(bool on, int doublePassDivider)
    {
        m_p.m_bDivided = on;
        m_p.m_nDoublePassDivider = doublePassDivider;
    }
    // Goes through the processor's own EnableColor rather than writing fields, so whatever that
    // method sets from the three flags is set here too.
    void SetLayersOn(int white, int colour, int varnish) { m_p.EnableColor(white, colour, varnish); }
    void SetWhiteModes(int white, int varnish)
    {
        m_p.m_nWhiteMode = white;
        m_p.m_nVarnishMode = varnish;
    }
    void SetWhiteEdgeMode(int mode) { m_p.m_nWhiteEdgeMode = mode; }
    void SetModeFlags(uint32_t flags) { m_p.m_dwModeFlags = flags; }
    void SetPassDivider(int d) { m_p.m_nPassDivider = d; }
    void SetImageYDpi(int dpi) { m_p.m_nImageYDpi = dpi; }
    void SetInkVolume(float f) { m_p.m_fInkVolume = f; }
    void SetMaskLineDiv(int d) { m_p.m_nMaskLineDiv = d; }
    void SetCombinedLine(bool on) { m_p.m_bCombinedLine = on; }
    void SetSimpleVOffset(bool on) { m_p.m_bSimpleVOffset = on; }
    void SetPartCount(int n) { m_p.m_nPartCount = n; }
    void SetJetsUsed(int n) { m_p.m_nJetsUsed = n; }
    void SetProgramFolder(const std::string& folder) { m_p.m_programFolder = folder; }
    void SetJobStarted(bool on) { m_p.m_bJobStarted = on; }
    void SetReverseOrder(bool on) { m_p.m_bReverseOrder = on; }

    // The steps the job start runs.
    int InitProcParam() { return m_p.InitProcParam(); }
    // Returns the step's own result unchanged, so a test can check the status as well as the
    // fields it fills.
    int CalCVPDMask() { return m_p.CalCVPDMask(); }
    int GetPassImgStartLine(int pass) { return m_p.GetPassImgStartLine(pass); }
    void CaculatePreBufInchLen() { m_p.CaculatePreBufInchLen(); }
    int GetVPassOffset(unsigned k) const { return m_p.GetVPassOffset(k); }
    // Built from the processor's state at the time of the call, so it reflects only settings and
    // steps already applied.
    PassLineInput PassLineInputs() const { return m_p.MakePassLineInput(); }
    int PassVerticalOffset(int p) const { return m_p.PassVerticalOffset(p); }
    // Passes the same byte count for both sizes PrepareSlot takes, so a test cannot make them
    // differ.
    bool PrepareSlot(int s, uint32_t bytes) { return m_p.PrepareSlot(s, bytes, bytes); }
    // Looks only at the slot's source pointer; the slot's other buffers are not checked.
    bool SlotHasBuffers(int s) const { return m_p.m_slots[size_t(s)].source != nullptr; }

    // Derived values.
    int UsableRows() const { return m_p.m_nUsableRows; }
    int StepRows() const { return m_p.m_nStepRows; }
    int JetsUsed() const { return m_p.m_nJetsUsed; }
    int FeatherTotal() const { return m_p.m_nFeatherJets; }
    int LayerRows() const { return m_p.m_nLayerRows; }
    int LayerPeriod() const { return m_p.m_nLayerPeriod; }
    int ZeroLines() const { return m_p.m_nZeroLines; }
    int MarginRows() const { return m_p.m_nMarginRows; }
    int TotalPasses() const { return m_p.m_nTotalPasses; }
    int PassesForHeight(int height) const { return m_p.PassesForHeight(height); }
    int ImageHeight() const { return m_p.m_nImageHeight; }
    int XStep() const { return m_p.m_nXStep; }
    int MaxXOffset() const { return m_p.m_nMaxHeadXOffset; }
    int MaxYOffset() const { return m_p.m_nMaxYOffset; }
    int MinCorrection() const { return m_p.m_nMinCorrection; }
    int WhiteStripe() const { return m_p.m_nWhiteStripe; }
    int Direction() const { return m_p.m_nDirection; }
    // The stored flag is an int, and any nonzero value reads as true.
    bool PassCache() const { return m_p.m_bPassCache != 0; }
    int PreBufferLines() const { return m_p.m_nPreBufferLines; }
    uint32_t SlotBufferSize() const { return m_p.m_nSlotBufferSize; }
    uint64_t GroupRowBytes() const { return m_p.m_nGroupRowBytes; }
    uint64_t PassDataSize() const { return m_p.m_nPassDataSize; }
    uint64_t PassBufferSize() const { return m_p.m_nPassBufferSize; }
    // True only when both pass buffers are allocated; one alone reads false.
    bool HasPassBuffers() const { return m_p.m_passBufA && m_p.m_passBufB; }
    // A reference into the processor, so it shows later changes to the working pass rather than a
    // snapshot.
    const tag_PASSIMG_DES& WorkPass() const { return m_p.m_workPass; }
    uint32_t GroupAlign(int g) const { return m_p.m_groupAlign[size_t(g)]; }
    uint32_t GroupStride(int g) const { return m_p.m_groupStride[size_t(g)]; }
    const FeatherSettings& Feather() const { return m_p.m_feather; }
    // Indexes the offset array with the four indices in the order given.
    int HeadXOffset(int r, int c, int l, int d) const
    {
        return m_p.m_headXOffset[size_t(r)][size_t(c)][size_t(l)][size_t(d)];
    }
    int ChannelXOffset(int ch, int d) const { return m_p.m_channelXOffset[size_t(ch)][size_t(d)]; }
    // A copy of six fields of a head record, so a test can compare them without the processor's
    // record type.
    struct Head
    {
        int overlap, rowsUsed, startLine, startRow, yOffset;
        bool edge;
    };
    // Taken at the call; later steps do not update the returned value.
    Head HeadAt(int r, int c) const
    {
        const auto& h = m_p.m_heads[size_t(r)][size_t(c)];
        return {h.nOverlap, h.nRowsUsed, h.nStartLine, h.nStartRow, h.nYOffset, h.bEdge};
    }
    int RowMultiplier() const { return m_p.m_nRowMultiplier; }
    int NozzleSpan() const { return m_p.m_nNozzleSpan; }

    // Census.
    int MappedLines() const { return m_p.m_nMappedLines; }
    int ChannelsPerGroup() const { return m_p.m_nChannelsPerGroup; }
    int HeadGroupCount() const { return m_p.m_nHeadGroupCount; }
    uint32_t HeadGroupMask() const { return m_p.m_dwHeadGroupMask; }
    int GroupFirst(int g) const { return m_p.m_groupFirst[size_t(g)]; }
    int GroupChannels(int g) const { return m_p.m_groupChannels[size_t(g)]; }
    int DenseIndex(int c) const { return m_p.m_denseIndex[size_t(c)]; }
    uint32_t ColourColumnMask() const { return m_p.m_dwColourColumnMask; }
    int ColourColumns() const { return m_p.m_nColourColumns; }
    int ColourColumnIndex(int j) const { return m_p.m_colourColumnIndex[size_t(j)]; }

    // Print mask.
    const uint8_t* MaskBuffer() const { return m_p.m_maskBuf.get(); }
    int MaskRowLength() const { return m_p.m_nMaskRowLength; }
    int RowsPerPart() const { return m_p.m_nRowsPerPart; }
    int PartCount() const { return m_p.m_nPartCount; }
    // Same int-to-bool reading as PassCache: any nonzero value is true.
    bool HalfMask() const { return m_p.m_bHalfMask != 0; }
    // Allocates the data size plus 16 bytes, all zeroed, then copies the data in, so readers that
    // run past the end meet zeros. For 10 bytes of data the buffer is 26 bytes, bytes 10 to 25 are
    // zero, and nDataSize records 10. The rows and row length are stored as given, without being
    // checked against the data size.
    void SetNetDot(int rows, int rowLength, const std::vector<uint8_t>& data)
    {
        m_p.m_netDot.pData.reset(new uint8_t[data.size() + 16]());
        std::memcpy(m_p.m_netDot.pData.get(), data.data(), data.size());
        m_p.m_netDot.nRows = rows;
        m_p.m_netDot.nRowLength = rowLength;
        m_p.m_netDot.nDataSize = int(data.size());
    }

  private:
    // A reference, so every setter and getter acts on the test's own processor.
    CPrintDataProc& m_p;
};
