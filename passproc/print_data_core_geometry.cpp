// The pass processor's use of its job geometry: the configuration check, the geometry worked out at the job start
// and the buffers it sizes, the head offsets refreshed during a job, and where a pass lies for the readers and
// the driver.
#include <algorithm>
#include <cstdint>

#include "common/channel_map.h"
#include "passproc/internal/head_layout.h"
#include "passproc/internal/passlog.h"
#include "passproc/internal/print_data_core.h"

bool CPrintDataCore::CheckConfigDivisors() const
{
    if (!m_pParam) {
        PassLog(LogLevel::Error, "job refused: no parameter block");
        return false;
    }
    if (const ZeroDivisor zero = FindZeroDivisor(*m_pParam, m_job.passCount); zero.what) {
        LogZeroDivisor(zero);
        return false;
    }
    return true;
}

void CPrintDataCore::ResolveNozzleSpan()
{
    m_geo.span = ::ResolveNozzleSpan(*m_pParam);
}

void CPrintDataCore::FreePassBuffers()
{
    m_passBuffers.Free();
    m_workPass.pBufA = nullptr;
    m_workPass.pBufB = nullptr;
    m_workPass.pData = nullptr;
}

int CPrintDataCore::FailGeometry(int code)
{
    FreePassBuffers();
    ReleaseRcDataMan();
    m_nLastResult = code;
    return code;
}

int CPrintDataCore::Stacked() const
{
    return m_pParam ? int(std::min<uint32_t>(m_pParam->nGroups, kMaxStacked)) : 1;
}

GeometryInput CPrintDataCore::PassInputs() const
{
    GeometryInput in;
    in.passCount = m_job.passCount;
    in.xDivider = m_job.xDivider;
    in.stepPrint = m_feather.bStepPrint != 0;
    in.alternatingHalves = m_feather.bAlternatingHalves != 0;
    in.pairedPasses = m_job.pairedPasses != 0;
    in.passDivider = m_job.passDivider;
    in.microJetLines = m_job.microJetLines;
    in.microJetSteps = m_job.microJetSteps;
    in.modeFlags = m_job.modeFlags;
    in.simpleVOffset = m_job.simpleVOffset != 0;
    // The mask of this job, also while the job start works out the geometry before it builds the mask.
    in.maskParts = m_masks.PartCountFor(m_job.inkVolume);
    in.passLineOffset = m_maskExtension.PassLineOffset();
    return in;
}

GeometryInput CPrintDataCore::GeometryInputs() const
{
    GeometryInput in = PassInputs();
    in.bitsPerPixel = m_job.bitsPerPixel;
    in.passLineWidth = m_job.passLineWidth;
    in.imageYDpi = m_job.imageYDpi;
    in.overlap = m_job.overlap != 0;
    in.extraNozzle = m_job.extraNozzle != 0;
    in.divided = m_job.divided != 0;
    in.doublePassDivider = m_job.doublePassDivider;
    in.layers = m_job.layers;
    in.featherOn = m_job.featherOn != 0;
    in.featherType = m_feather.nType;
    in.featherShape = m_feather.nShape;
    in.featherNozzles = m_job.featherNozzles;
    in.white = m_bWhite;
    in.colour = m_bColour;
    in.varnish = m_bVarnish;
    in.whiteMode = m_job.whiteMode;
    in.varnishMode = m_job.varnishMode;
    in.whiteRepeat = m_job.whiteRepeat;
    in.whiteEdgeMode = m_job.whiteEdgeMode;
    in.yOffsetRef = m_job.yOffsetRef != 0;
    in.headAreaControl = m_job.headAreaControl != 0;
    in.reLines = m_job.passDivider > 0 ? HeadAreaReLines() : 0;
    in.inkVolume = m_job.inkVolume;
    in.yJetOffset = m_nYJetOffset;
    in.freeBytes = FreeMemory();
    in.initTaskMask = m_maskExtension.InitTaskMask();
    return in;
}

int CPrintDataCore::InitProcParam()
{
    // The job start refuses these before the census; a caller that skipped that check gets the same answer
    // (the job start takes 1 off the geometry's codes) instead of a division by zero.
    if (!CheckConfigDivisors() || !m_pImageInfo) return kStartBadConfig + 1;
    m_workPass.nImageLine = 0;
    m_bFirstPass = 1;
    m_geo = ComputeJobGeometry(*m_pParam, *m_pImageInfo, m_census, GeometryInputs());
    m_bColour = m_geo.colour;
    TakeFeatherZones();
    if (m_geo.slotCount >= 0) m_pool.SetSlotCount(m_geo.slotCount);
    // From the pass size on a refusal drops the pass buffers and the slots' buffers; the refusals before it leave
    // them to the next job.
    if (m_geo.code == -7 || m_geo.code == -8) return FailGeometry(m_geo.code);
    if (m_geo.code != 0) return m_nLastResult = m_geo.code;
    ReleaseRcDataMan();
    return AllocatePassBuffers();
}

void CPrintDataCore::TakeFeatherZones()
{
    FeatherSettings& f = m_feather;
    f.bSpotFeather = m_geo.spotFeather;
    f.nBottomRows = m_geo.bottomRows;
    f.nTopRows = m_geo.topRows;
    f.nExtraSteps = m_geo.extraSteps;
    f.nRowsPerStep = m_geo.stepRows;
    f.nBandRows = m_geo.layerRows;
    f.nPassCount = m_job.passCount;
    // Step print leaves a band's first rows to the last rows of the band before it. The first band has none
    // before it: its lines, those before the second band's first line, keep their dots.
    f.nStepPrintStartLine =
        f.bStepPrint ? ComputePassLine(MakePassLineInput(), std::max(m_job.passCount, 1), 0).stepBandLine : 0;
    for (int kind = 0; kind < 2; ++kind) {
        f.nSpotFeatherLines[kind] = m_geo.spotFeatherLines[kind];
        f.nSpotBandRows[kind] = m_geo.spotBandRows[kind];
    }
}

int CPrintDataCore::AllocatePassBuffers()
{
    FreePassBuffers();
    m_workPass.nBufSize = m_geo.passBufSize;
    m_workPass.nEndOffset = m_workPass.nBufSize;
    m_workPass.dwGroupMask = m_census.headGroupMask;
    m_workPass.nHeadGroups = m_pParam->nHeadGroups;
    m_workPass.nState = 0;
    m_workPass.nBufIndex = 0;
    // The two pass buffers, unless every pass gets its own kept buffer.
    if (!m_geo.passCache) {
        m_passBuffers.Allocate(size_t(m_geo.passBufferSize));
        m_workPass.pBufA = m_passBuffers.A();
        m_workPass.pBufB = m_passBuffers.B();
        m_workPass.pData = m_passBuffers.A();
    }
    std::fill(std::begin(m_workPass.nGroupStart), std::end(m_workPass.nGroupStart), 0u);
    std::copy(m_geo.groupArea.begin(), m_geo.groupArea.end(), std::begin(m_workPass.nGroupArea));
    // Start on bank 0; without kept passes both pass buffers must be there.
    m_workPass.nBank = 0;
    m_returnedPass = m_workPass;
    m_nLastResult = 0;
    if (!m_geo.passCache && !m_passBuffers.Has()) {
        PassLog(LogLevel::Error, "pass buffers of %llu bytes not available",
                static_cast<unsigned long long>(m_geo.passBufferSize));
        return FailGeometry(-8);
    }
    return 0;
}

int CPrintDataCore::UpdateParam(int /*notUsed*/)
{
    if (!m_bJobStarted || !m_pParam) return 1;
    const tag_PRINT_PARAM& P = *m_pParam;
    const int rows = int(std::min<uint32_t>(P.nColours, kMaxRows));
    const int stacked = int(std::min<uint32_t>(P.nGroups, kMaxStacked));
    const ChannelMap map(P, uint32_t(SlotCount()));
    const int unit = std::max(m_geo.xUnit, 1);
    int result = 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < stacked; ++c) {
            map.ForEachOfHead(r, c, [&](const MappedChannel& e) {
                for (int d = 0; d < 2; ++d) {
                    const int x = (unit / 2 + P.nChannelXOffset[r][c][e.split][d]) / unit;
                    if (x < 0 || x > m_geo.maxHeadXOffset) {
                        result = 0;
                        continue;
                    }
                    m_geo.headXOffset[size_t(r)][size_t(c)][size_t(e.split)][size_t(d)] = x;
                    m_geo.channelXOffset[e.channel][size_t(d)] = x;
                }
            });
            const int y = P.nHeadYOffset[r][c] * m_job.passCount / 48;
            if (y > m_geo.maxYOffset)
                result = 0;
            else
                m_geo.heads[size_t(r)][size_t(c)].nYOffset = y;
        }
    }
    if (m_bDoublePrint) m_position.SetPassLimit(int(float(m_job.imageYDpi) * P.fDoubleYLimitMm / 25.4f + 0.45f));
    if (!result) PassLog(LogLevel::Warning, "head offsets beyond the job's margins were not taken");
    return result;
}

int CPrintDataCore::PassVerticalOffset(int p) const
{
    return PassVerticalOffsetOf(PassInputs(), p);
}

PassLineInput CPrintDataCore::MakePassLineInput() const
{
    GeometryInput in = PassInputs();
    in.reLines = m_job.passDivider > 0 ? HeadAreaReLines() : 0;
    return PassLineInputOf(m_geo, in, Stacked());
}

int CPrintDataCore::GetPassImgStartLine(int pass)
{
    GeometryInput in = PassInputs();
    in.reLines = m_job.passDivider > 0 ? HeadAreaReLines() : 0;
    return std::max(ReaderStartLine(m_geo, in, Stacked(), pass, m_job.reverseOrder), m_nLastRequestedLine);
}

float CPrintDataCore::GetFPDDisToZero(int pass)
{
    GeometryInput in = PassInputs();
    in.reLines = m_job.passDivider > 0 ? HeadAreaReLines() : 0;
    return DistanceToZero(m_geo, in, Stacked(), pass, m_job.reverseOrder);
}

void CPrintDataCore::CalculatePreBufInchLen()
{
    if (!m_pParam) return;
    const tag_PRINT_PARAM& P = *m_pParam;
    int h = 0;
    const int rows = int(std::min<uint32_t>(P.nColours, kMaxRows));
    const int stacked = int(std::min<uint32_t>(P.nGroups, kMaxStacked));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < stacked; ++c)
            h = std::max(h, P.nHeadYOffset[r][c] / 48);
    if (m_geo.span.rows == 0) ResolveNozzleSpan();
    const float baseY = P.fYDpi > 0.0f ? P.fYDpi : 1.0f;
    const unsigned inches = unsigned(std::max(0, int(2.0f * float(m_geo.span.rows + h) / baseY) + 3));
    for (auto& reader : m_readers)
        reader.SetRingInches(inches);
}
