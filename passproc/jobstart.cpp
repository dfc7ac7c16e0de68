// The job start: the job's settings from its print mode or the machine defaults, the images opened through the
// line readers, the processing geometry and pass buffers, the masks, the readers started, and the derived values
// written back into the job's processing mode for the driver.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "common/head_kinds.h"
#include "common/record_flags.h"
#include "passproc/convert/channel_convert.h"
#include "passproc/internal/head_layout.h"
#include "passproc/internal/passlog.h"
#include "passproc/phacontroller.h"
#include "passproc/printdataproc.h"
#include "platform/kernel/system.h"

namespace {

int MmColumns(float mm, int xDpi, int xDivider)
{
    return int(float(xDpi) * mm / 25.4f + 0.45f) / std::max(xDivider, 1);
}

} // namespace

uint64_t CPrintDataProc::StageStart() const
{
    if (!m_bStageTimes) return 0;
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void CPrintDataProc::StageAdd(uint64_t StageTimes::*field, uint64_t startNs)
{
    if (!m_bStageTimes) return;
    m_stageTimes.*field += StageStart() - startNs;
}

bool CPrintDataProc::LoadStaggeredPlacement()
{
    if (!m_placement.empty()) return true;
    const std::string path = JoinPath(m_programFolder, kPlacementFileName);
    if (!convert::LoadPlacementTable(path, m_placement)) {
        m_placement.clear();
        PassLog(LogLevel::Error, "job refused: the staggered head has no usable placement table (%s)", path.c_str());
        return false;
    }
    return true;
}

void CPrintDataProc::CloseReaders()
{
    for (int i = 0; i < m_nJobImages && i < kReaders; ++i)
        m_readers[size_t(i)].Close();
    m_nJobImages = 0;
}

void CPrintDataProc::ResolveJobSettings(const tag_IMGPROCMODE& M)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    const tag_TASK_SETTINGS& S = M.Settings;
    const tag_PRTMODE_PARAM& pm = M.PrtMode;
    const bool mode = pm.bInUse != 0;
    const uint32_t flags = mode ? pm.dwFlags : 0;

    m_bOverlap = P.bGroupJoint != 0 && !(flags & prtmode_flag::kNoOverlap) ? 1 : 0;
    if (S.nWhiteEdgeMode != 0) m_bOverlap = 0;
    m_bExtraNozzle = (flags & prtmode_flag::kExtraNozzle) ? 1 : 0;
    m_nWhiteMode = mode ? int(pm.nWhiteMode) : int(P.nWhiteMode);
    m_fWhiteDensity = mode ? pm.fWhiteDensity : float(P.nWhiteDensity);
    m_nVarnishMode = mode ? int(pm.nVarnishMode) : int(P.nVarnishMode);
    m_fVarnishDensity = m_bVarnish ? (mode ? pm.fVarnishDensity : float(P.nVarnishDensity)) : 0.0f;
    // A print mode without a varnish mode prints no varnish, whatever the layer enables say.
    if (mode && pm.nVarnishMode == 0) m_bVarnish = 0;

    m_nWhiteRepeat = 1;
    if (mode) {
        if (pm.nWhiteMode != 0 && m_bWhite && pm.nWhiteRepeat > 1) m_nWhiteRepeat = int(std::min(pm.nWhiteRepeat, 64u));
    } else if (P.nWhiteMode != 0 && P.fWhiteRepeat > 1.0f && (M.dwModeFlags & mode_flag::kHeadArea) == 0) {
        m_nWhiteRepeat = int(std::min(P.fWhiteRepeat, 64.0f));
    }

    FeatherSettings& f = m_feather;
    f = FeatherSettings{};
    f.nType = mode ? int(pm.nFeatherType) : P.nFeatherType;
    m_nFeatherNozzleSetting = mode ? int(pm.nFeatherNozzles) : P.nFeatherNozzles;
    f.nShape = mode && pm.nFeatherShape >= 1 && pm.nFeatherShape <= 15 ? int(pm.nFeatherShape) : 1;
    m_bFeatherOn = mode ? (int(pm.nFeatherType) > 0 ? 1 : 0) : (S.bFeather ? 1 : 0);
    f.bStepPrint = mode ? ((flags & prtmode_flag::kStepPrint) ? 1 : 0) : (S.bStepPrint ? 1 : 0);
    f.bAlternatingHalves = mode ? (pm.bAltHalves ? 1 : 0) : ((P.dwPrintOptions & print_opt::kAltHalves) ? 1 : 0);
    if (f.bStepPrint) f.bAlternatingHalves = 0;
    m_bMicroOption = mode ? (pm.nMicroOption != 0 ? 1 : 0) : 1;
    m_bPairedPasses = 0;
    if ((flags & prtmode_flag::kPairedPasses) && S.nPassCount % 2 == 0) {
        m_bPairedPasses = 1;
        f.bStepPrint = 0;
        m_bMicroOption = 0;
    }
    f.bMicro = m_bMicroOption;
    f.bFeatherEdge = S.bFeatherEdge ? 1 : 0;
    f.nEdgeDots = mode && pm.nEdgeDotStrength < 100 ? int(pm.nEdgeDotStrength) : 0;
    f.nHeadRows = int(std::min<uint32_t>(P.nColours, 16));
    f.nPhases = 1;

    // Density factor: the excess above 1 or the shortfall below it becomes the thinning screen's strength.
    const float density = mode ? pm.fDensityFactor : 0.8f;
    f.fDensityFactor = density;
    f.nDensityAdjust = 0;
    f.fAdjustStrength = 0.0f;
    if (density > 1.0f) {
        f.fDensityFactor = 1.0f;
        f.nDensityAdjust = 1;
        f.fAdjustStrength = std::min(density - 1.0f, 0.3f);
    } else if (density < 1.0f) {
        f.nDensityAdjust = -1;
        f.fAdjustStrength = std::max(1.0f - density, 0.7f);
    }

    // Layers: the count (at most 8), then one mask word per layer.
    uint32_t words[9] = {};
    if (mode) {
        words[0] = pm.Layers.nLayerCount;
        for (int i = 0; i < 8; ++i)
            words[i + 1] = pm.Layers.dwLayer[i];
    } else {
        for (int i = 0; i < 9; ++i)
            words[i] = uint32_t(P.nLayerDefaults[i]);
    }
    m_nLayers = int(std::clamp<uint32_t>(words[0], 1, 8));
    for (int i = 0; i < 8; ++i)
        m_layerMask[size_t(i)] = words[i + 1];
    if (words[0] == 0) m_layerMask[0] = 255;

    m_fInkVolume = mode ? pm.fInkVolume : (S.bInkVolume ? 0.2f : 0.0f);
    m_nMaskLineDiv = mode ? int(std::max<uint32_t>(pm.nMaskLineDiv, 1)) : 1;
    m_nSlant = mode && pm.fSlant > -5.0f && pm.fSlant < 5.0f ? int(pm.fSlant) : 0;
    m_bHighRes = mode ? (pm.bHighRes ? 1 : 0) : ((P.dwPrintOptions & print_opt::kHighResolution) ? 1 : 0);
    if (!mode && (M.dwModeFlags & mode_flag::kHeadArea)) m_bHighRes = S.nPatternFlag ? 1 : 0;

    // The 1.5x vertical scale: a print grid about one and a half times the image's lines.
    float ratio = mode ? pm.fInkVolume : 0.0f;
    if (!mode) {
        const int imageY = std::max(M.ImageInfo.nYDpi, 1);
        ratio = float(S.nPassCount) * P.fYDpi / float(imageY);
        if (m_bHighRes && !(M.dwModeFlags & mode_flag::kNoHalveX) && M.ImageInfo.nXDpi > 500) ratio /= 2.0f;
        if (m_nWhiteRepeat > 1) ratio /= float(m_nWhiteRepeat);
    }
    m_bScale15 = ratio > 1.4f && ratio < 1.55f ? 1 : 0;
    if (m_bScale15 && !mode) m_fInkVolume = 0.0f;
}

void CPrintDataProc::SetUpReaders(const tag_IMGPROCMODE& M)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    const bool mode = M.PrtMode.bInUse != 0;
    int varnish = 0;
    if (m_bVarnish) varnish = mode ? int(M.PrtMode.nVarnishMode) : int(P.nVarnishMode);
    int white = 0;
    if (m_bWhite && !(M.dwModeFlags & mode_flag::kNoWhite))
        white = mode ? int(M.PrtMode.nWhiteMode) : int(P.nWhiteMode);
    m_bWhiteMode6 = white == 6 ? 1 : 0;
    const int twoPlanes = white == 7 ? 1 : 0;
    if (white == 6 || white == 7) white = 5;
    const int spot = int(std::min<uint32_t>(P.nSpotColours, 16));
    const int rows = int(std::min<uint32_t>(P.nColours, 16));
    const int jetRate = int(std::max<uint32_t>(P.nJetRate, 1));
    const int effectiveRows = std::max(0, rows - spot) / jetRate + spot;
    const float shear = IsAngledHead(P.nHeadType) && P.fYDpi > 0.0f ? 62.0f / P.fYDpi : 0.0f;
    m_layers.nWhiteMode = white;
    m_layers.nVarnishMode = varnish;
    for (auto& reader : m_readers) {
        reader.SetVarnishMode(varnish);
        reader.SetShear(shear);
        reader.SetLayerChannels((M.dwModeFlags & mode_flag::kLayerChannels) ? spot : 0);
        reader.SetWhiteMode(white);
        reader.SetTwoWhitePlanes(twoPlanes);
        reader.SetPrinterChannels(unsigned(effectiveRows));
        reader.SetKeepOutsideBlank((P.dwPrintOptions & print_opt::kKeepOutsideBlank) ? 1 : 0);
        reader.SetScale15(m_bScale15);
        reader.SetReverseRead(m_bReverseRead);
        reader.SetWhiteSelect(m_nXDivider, m_nWhiteRepeat);
        reader.SetMinLineBytes(0);
    }
}

int CPrintDataProc::OpenImages(tag_IMGPROCMODE& M)
{
    const uint64_t t0 = StageStart();
    m_nImages = int(std::clamp<uint32_t>(M.nImageCount, 1, kReaders));
    const tag_PRT_IMAGE_HEAD* first = m_readers[0].Open(&M, &M.Images[0]);
    if (!first) {
        PassLog(LogLevel::Error, "job start: the first image cannot be opened");
        m_readers[0].Close();
        return kStartNoImage;
    }
    m_nJobImages = 1;
    std::memset(&m_imageInfo, 0, sizeof m_imageInfo);
    std::memcpy(&m_imageInfo, first, sizeof *first);
    m_pImageInfo = &m_imageInfo;
    for (int i = 1; i < m_nImages; ++i) {
        CImgLineReader& reader = m_readers[size_t(i)];
        reader.SetMinLineBytes(unsigned(std::max(m_imageInfo.nBytesPerLine, 0)));
        const tag_PRT_IMAGE_HEAD* head = reader.Open(&M, &M.Images[i]);
        m_nJobImages = i + 1;
        // The print grid of every reader is the job's, so an image of another Y resolution shows in its line scale.
        if (!head || head->nXDpi != m_imageInfo.nXDpi || head->nYDpi != m_imageInfo.nYDpi ||
            reader.LineScale() != m_readers[0].LineScale()) {
            PassLog(LogLevel::Error, "job start: image %d %s", i + 1,
                    head ? "differs in resolution from the first" : "cannot be opened");
            CloseReaders();
            m_pImageInfo = nullptr;
            return kStartImagesDiffer;
        }
    }
    StageAdd(&StageTimes::readerOpen, t0);
    return 0;
}

void CPrintDataProc::ColourBarAndTiling(tag_IMGPROCMODE& M)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    const tag_TASK_SETTINGS& S = M.Settings;
    const int X = m_nXDivider;
    const int xDpi = m_imageInfo.nXDpi;
    const int rows = int(std::min<uint32_t>(P.nColours, 16));
    m_nBarSide = m_nBarWidth = m_nBarRowStep = m_nBarTotal = 0;
    m_bBarMask = 0;
    if ((S.dwProcFlags & proc_flag::kColourBars) && m_nPassDivider == 0) {
        m_nBarSide = int(proc_flag::ColourBarSide(S.dwProcFlags)) + 1;
        m_nBarWidth = MmColumns(S.fColourBarWidthMm, xDpi, X);
        m_nBarRowStep = MmColumns(S.fColourBarPitchMm, xDpi, X);
        m_nBarTotal = MmColumns(S.fColourBarGapMm, xDpi, X) + (rows - 1) * m_nBarRowStep + m_nBarWidth;
        m_bBarMask = (S.dwProcFlags & proc_flag::kColourBarMask) ? 1 : 0;
    }
    M.nColourBarCols = uint32_t(m_nBarTotal);
    M.nColourBarSide = uint32_t(m_nBarSide);

    const int columns = m_nColumnsPerLine;
    m_bTiling = (S.dwProcFlags & proc_flag::kTiling) && S.fRepeatX >= 1.0f ? 1 : 0;
    int width = columns;
    m_nCopies = 1;
    m_nGapColumns = 0;
    m_nPartialColumns = 0;
    if (m_bTiling) {
        m_nGapColumns = std::max(0, MmColumns(S.fGapX, xDpi, X));
        m_nCopies = std::max(1, int(S.fRepeatX));
        width = int(float(columns) * S.fRepeatX);
        m_nPartialColumns = std::max(0, width - m_nCopies * columns);
        if (m_nPartialColumns == 0) {
            if (m_nCopies > 1) width += (m_nCopies - 1) * m_nGapColumns;
        } else {
            width += m_nCopies * m_nGapColumns;
        }
    }
    width += m_nBarSide == 3 ? 2 * m_nBarTotal : m_nBarTotal;
    m_nHt15Margin = 0;
    if (P.nHeadType == kHeadTypeFolded && (P.bHeadTypeOptions & 7u)) {
        m_nHt15Margin = std::max(P.nHt15Margin, 0);
        width += 2 * m_nHt15Margin;
    }
    m_nPassLineWidth = width;
    M.ImageInfo.nWidth = width;
    if (X == 2) {
        M.ImageInfo.nXDpi /= 2;
        M.ImageInfo.nBytesPerLine = (m_nBitsPerPixel * width * 2 + 7) / 8;
    }
}

void CPrintDataProc::InitJobMasks()
{
    uint64_t t = StageStart();
    if (m_fInkVolume > 0.1f) {
        m_nInkVolumeLimit = InitInkVolumnVP();
    } else {
        m_nInkVolumeLimit = 0;
        InitColorMaskData();
    }
    m_bInkLimit = m_nInkVolumeLimit > 0 ? 1 : 0;
    StageAdd(&StageTimes::printMask, t);
    if (m_nInkVolumeLimit == kInkMaskFailed) return;
    t = StageStart();
    if (m_geo.featherJets > 0) InitFeartherData();
    StageAdd(&StageTimes::feather, t);
    // The colour bar, white and varnish masks, in that order; varnish is thinned to at least 30 %.
    t = StageStart();
    if (m_bVarnish) m_fVarnishDensity = std::max(m_fVarnishDensity, 30.0f);
    m_layers.nWhiteMode = m_nWhiteMode;
    m_layers.nVarnishMode = m_nVarnishMode;
    m_layers.nWhiteRepeat = m_nWhiteRepeat;
    m_layers.nNozzles = m_geo.jetsUsed;
    m_layers.bColourBar = m_nBarSide != 0 ? 1 : 0;
    // One bar line is one column of a channel in the pass.
    m_layers.nColourBarLines = m_nBarWidth;
    m_layers.nChannelLineBytes = m_geo.columnBytes;
    InitCLrBarData(100.0f);
    StageAdd(&StageTimes::colourBar, t);
    t = StageStart();
    if (m_bWhite) InitWhiteDataMask(m_fWhiteDensity);
    StageAdd(&StageTimes::white, t);
    t = StageStart();
    if (m_bVarnish) InitVarnishDataMask(m_fVarnishDensity);
    StageAdd(&StageTimes::varnish, t);
}

int CPrintDataProc::StartPrintProc(unsigned startPass, tag_IMGPROCMODE* mode)
{
    // A started job is not started again.
    if (m_bJobStarted) return 0;
    if (!mode || !m_pParam) {
        PassLog(LogLevel::Error, "job start without %s", mode ? "a parameter block" : "a processing mode");
        return kStartNoImage;
    }
    tag_IMGPROCMODE& M = *mode;
    const tag_PRINT_PARAM& P = *m_pParam;
    m_stageTimes.readerOpen = m_stageTimes.geometry = m_stageTimes.printMask = 0;
    m_stageTimes.white = m_stageTimes.varnish = m_stageTimes.feather = m_stageTimes.colourBar = 0;

    // Replay of the passes kept from the previous short job: nothing is prepared again.
    if (M.bReplay != 0 && m_geo.passCache && !m_passList.empty() && m_savedMode.size() == sizeof(tag_IMGPROCMODE)) {
        m_bReplay = 1;
        m_nReplayPos = 0;
        m_bFirstPassDone = 0;
        std::memcpy(&M, m_savedMode.data(), sizeof M);
        m_nPassLine = -m_geo.zeroLines;
        m_bStop = 0;
        PassLog(LogLevel::Info, "job start: replaying %zu kept passes", m_passList.size());
        return m_geo.totalPasses;
    }
    // A new job: the kept passes go and the job settings start from their defaults.
    m_bReplay = 0;
    ClearPassList();

    const uint64_t tGeometry = StageStart();
    m_dwModeFlags = M.dwModeFlags;
    m_nPassCount = int(M.Settings.nPassCount);
    m_bDivided = 0;
    m_bCombinedLine = 0;
    m_nXDivider = 1;
    m_bReverseOrder = false;
    m_bHeadAreaControl = 0;
    m_bHeadAreaRanges = 0;
    m_nPassDivider = 0;
    m_headAreaReLines = nullptr;
    m_nMicroJetLines = 0;
    m_nLastRequestedLine = -1000000;
    m_pImageInfo = nullptr;
    m_nJobImages = 0;
    // A zero divisor in the configuration would divide by zero from the census on.
    if (!CheckConfigDivisors()) return kStartBadConfig;
    // A staggered head prints nothing without its placement table: refused like any other unusable configuration.
    if (IsStaggeredHead(P.nHeadType) && !LoadStaggeredPlacement()) return kStartBadConfig;
    // Nozzle span and drop weights.
    ResolveNozzleSpan();
    m_nFeedQuantum = 1;
    LoadDropWeights();
    // Read-ahead length.
    CaculatePreBufInchLen();
    // Channel census: the head groups and the colour columns.
    CalCVPDMask();
    m_nDoublePassDivider = std::max(m_census.colourColumns, 1);
    // The job settings from the mode.
    M.Settings.bExactLineScale = (M.dwModeFlags & mode_flag::kExactLineScale) ? 1 : 0;
    ResolveJobSettings(M);
    m_bMirror = M.Settings.bMirror ? 1 : 0;
    m_bReverseRead = M.Settings.bReverseRead ? 1 : 0;
    m_nWhiteEdgeMode = int(M.Settings.nWhiteEdgeMode);
    m_bYOffsetRef = M.Settings.bYOffsetRef ? 1 : 0;

    // Reverse order: the passes of a table machine may run from the image end.
    if (M.nSideWord != 0) {
        m_bReverseRead = !m_bReverseRead;
        if (P.nMachineType == 1 || P.nMachineType == 2) m_bReverseOrder = true;
    }
    if (m_bReverseRead) {
        if (!image_mode::IsPrintFile(M.Images[0].nMode)) {
            PassLog(LogLevel::Error, "job start: reverse reading needs a print file on disk");
            return kStartReverseRead;
        }
        M.Images[0].nMode |= image_mode::kBottomUp;
    }

    // Head-area control from the image's side file.
    if (M.dwModeFlags & mode_flag::kHeadArea) {
        m_bHeadAreaControl = 1;
        m_nLayers = 1;
        m_layerMask[0] = 255;
        m_nWhiteRepeat = 1;
        m_bFeatherOn = 0;
        m_bPairedPasses = 0;
        m_feather.bAlternatingHalves = 0;
        m_feather.bStepPrint = 0;
        CPHAController& pha = ThePHAController();
        pha.SetHeadCmb(int(P.nColours), int(P.nGroups), int(P.nSplitCount));
        char path[sizeof M.Images[0].szPath + 1] = {};
        std::memcpy(path, M.Images[0].szPath, sizeof M.Images[0].szPath);
        const std::string side = std::string(path) + ".ini";
        if (pha.LoadCtlFile(side.c_str(), m_readers[0].LineScale()) == 1) {
            m_bHeadAreaRanges = 1;
            if (pha.GetCtlVal() != 0) m_dwModeFlags = uint32_t(pha.GetCtlVal());
        }
        const uint32_t divider = M.Settings.nPatternRepeat;
        if (divider >= 2 && divider <= 15) m_nPassDivider = int(divider);
        m_headAreaReLines = [] { return ThePHAController().GetReLines(); };
    } else {
        if (!m_bColour) {
            m_nLayers = 1;
            m_layerMask[0] |= (m_bWhite ? 2u : 0u) | (m_bVarnish ? 4u : 0u);
        }
        if (m_bNoData) {
            m_nLayers = 1;
            m_nWhiteRepeat = 1;
            m_bFeatherOn = 0;
            m_feather.bAlternatingHalves = 0;
        }
    }
    SetUpReaders(M);

    // Repeated white passes multiply the pass count.
    if (m_nWhiteRepeat > 1) M.Settings.nPassCount *= uint32_t(m_nWhiteRepeat);
    StageAdd(&StageTimes::geometry, tGeometry);

    // The images.
    if (const int r = OpenImages(M); r < 0) return r;

    // What the images give: pixel depth, pass count, line resolution; the micro-jet steps of a step print.
    const uint64_t tGeometry2 = StageStart();
    m_nBitsPerPixel = std::max(m_imageInfo.nBitsPerPixel, 1);
    M.nGrayMode = uint32_t(m_nBitsPerPixel);
    std::memcpy(&M.ImageInfo, &m_imageInfo, sizeof M.ImageInfo);
    M.bPairedPass = uint32_t(m_bPairedPasses);
    M.bStepPrint = uint32_t(m_feather.bStepPrint);
    m_nPassCount = int(std::max<uint32_t>(M.Settings.nPassCount, 1));
    m_nImageYDpi = std::max(m_imageInfo.nYDpi, 1);
    const int nozzles = int(std::min<uint32_t>(P.nJetsPerGroup, 1u << 16));
    const int stacked = int(std::clamp<uint32_t>(P.nGroups, 1, 8));
    if (m_feather.bStepPrint) {
        int steps = (!m_bMicroOption || stacked == 1) ? 16 : nozzles / m_nPassCount;
        const float baseY = P.fYDpi > 0.0f ? P.fYDpi : 1.0f;
        const int length = int(float(nozzles - 5) * float(m_nImageYDpi) * float(stacked) / baseY);
        if (m_imageInfo.nHeight < length) {
            const int s = (length - m_imageInfo.nHeight) / m_nPassCount;
            if (s > 16)
                steps = 16;
            else if (s >= 5)
                steps = s;
        }
        m_nMicroJetSteps = steps;
        m_nMicroJetLines = steps * m_nPassCount;
        if (m_nMicroJetLines >= nozzles) {
            m_nMicroJetSteps = (nozzles / 2) / m_nPassCount;
            m_nMicroJetLines = m_nMicroJetSteps * m_nPassCount;
        }
    }
    // Halve the columns of a high-resolution image.
    m_nXDivider = m_bHighRes && !(m_dwModeFlags & mode_flag::kNoHalveX) && m_imageInfo.nXDpi > 500 ? 2 : 1;
    // Divided mode: the stacked heads of a colour row share the passes of a band.
    if (stacked < 2 || (m_dwModeFlags & mode_flag::kNoDivide)) {
        m_bOverlap = 0;
    } else {
        const int d = std::max(m_nDoublePassDivider, 1);
        const bool permitted = M.PrtMode.bInUse && (M.PrtMode.dwFlags & prtmode_flag::kDividedAllowed);
        if (m_nPassCount % m_nXDivider == 0 && m_nLayers == 1 && m_bOverlap && permitted &&
            (m_nPassCount / m_nXDivider) % d == 0 && !m_feather.bStepPrint && stacked <= m_nPassCount &&
            !m_bHeadAreaRanges) {
            m_bDivided = 1;
            m_bOverlap = 0;
            m_nPassCount = std::max(m_nPassCount / d, 1);
            m_nImageYDpi = std::max(m_nImageYDpi / d, 1);
            if (P.fYDpi > float(m_imageInfo.nYDpi - 50)) m_bCombinedLine = 1;
        }
    }
    // Feed quantum from the line scale, columns a line.
    m_nFeedQuantum = 1;
    if (!m_bMicroOption) {
        const float scale = m_readers[0].LineScale();
        m_nFeedQuantum = scale - 0.05f > 0.0f ? std::max(1, int(1.0f / (scale - 0.05f))) : 1;
    }
    m_fYScaleRatio = 1.0f;
    int width = m_imageInfo.nWidth;
    if (m_nXDivider == 2 && width % 2 != 0) ++width;
    m_nColumnsPerLine = width / m_nXDivider;
    // Colour bar and tiling.
    ColourBarAndTiling(M);

    // The geometry of the job.
    m_feather.nPassCount = m_nPassCount;
    const int geometry = InitProcParam();
    if (geometry < 0) {
        CloseReaders();
        return geometry - 1;
    }
    StageAdd(&StageTimes::geometry, tGeometry2);

    // What the driver reads back, and the job state of a fresh start.
    M.nNozzlesPerPass = uint32_t(m_geo.jetsUsed);
    M.nPrintRate = uint32_t(m_geo.xStep * m_nXDivider);
    int band = m_nPassCount * (m_bDivided ? m_nDoublePassDivider : 1);
    if (m_nLayers > 1) band *= m_nLayers;
    M.nPassesPerBand = uint32_t(band);
    M.nBandPasses = uint32_t(m_nPassCount / std::max(m_nWhiteRepeat, 1));
    M.nWhiteRepeat = uint32_t(m_nWhiteRepeat);
    m_nStartPass = int(startPass);
    m_bJobStarted = 1;
    m_bStop = 0;
    m_bEndOfJob = 0;
    m_bAbort.store(0);
    m_nCurrentVOffset = m_nTargetVOffset = 0;
    m_nShift1 = m_nShift2 = m_nCentreCorr = 0;
    m_nLeftBase = m_nCentreBase = m_nRightBase = 0;
    m_fLeftSlope = m_fRightSlope = 0.0f;
    m_nJumpMode = 0;
    m_nSlope = 0;
    m_nLastPhase = -1;
    m_nBank = 0;
    m_nPassLine = 0;
    m_bHasBandStart = 0;
    m_nMicroOffset = 0;
    m_bFirstPassDone = 0;

    // Masks of the job; a mask that failed refuses the job.
    InitJobMasks();
    if (m_nInkVolumeLimit == kInkMaskFailed) {
        m_bJobStarted = 0;
        CloseReaders();
        FreePassBuffers();
        ReleaseRcDataMan();
        return kStartMaskFailed;
    }
    // A double print's position change a pass at most; whether a pass's line offset is just its index modulo the
    // pass count.
    m_nDoubleYLimit = m_bDoublePrint ? int(float(m_nImageYDpi) * P.fDoubleYLimitMm / 25.4f + 0.45f) : 0;
    m_bSimpleVOffset =
        (m_nPassCount > 16 || m_nWhiteRepeat > 2 || m_feather.bStepPrint || m_bHeadAreaControl || !m_bMicroOption) &&
                m_nPassDivider == 0
            ? 1
            : 0;
    // The readers start where the start pass reads. The driver leaves M's start pass at 0, so a resumed job's
    // readers start at line 0 and skip ahead to the lines its first pass asks for.
    M.nXDivider = uint32_t(m_nXDivider);
    const int startLine = M.nStartPass > 1 ? GetPassImgStartLine(int(M.nStartPass)) : 0;
    for (int i = 0; i < m_nJobImages; ++i) {
        if (!m_readers[size_t(i)].Start(startLine)) {
            PassLog(LogLevel::Error, "job start: reader %d did not start", i + 1);
            m_bJobStarted = 0;
            CloseReaders();
            FreePassBuffers();
            ReleaseRcDataMan();
            return kStartNoImage;
        }
    }
    // Keep the mode for a replay; drop-reduction state and the shift line.
    m_savedMode.assign(reinterpret_cast<const uint8_t*>(&M), reinterpret_cast<const uint8_t*>(&M) + sizeof M);
    ResetDropReduction(std::max(m_imageInfo.nBytesPerLine, 0));
    m_shiftLine.assign(size_t(std::max(m_imageInfo.nBytesPerLine, 0)) + 4096, 0);
    PassLog(LogLevel::Info, "job start: %d passes of %d, %d nozzles a pass", m_geo.totalPasses, m_nPassCount, m_geo.jetsUsed);
    return m_geo.totalPasses;
}
