// The job start: the job's settings resolved from its print mode or the machine defaults, the images opened
// through the line readers, the processing geometry and pass buffers, the masks, the readers started, and the
// derived values written back into the job's processing mode for the driver.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "common/head_kinds.h"
#include "common/image_records.h"
#include "common/record_flags.h"
#include "passproc/convert/channel_convert.h"
#include "passproc/internal/head_layout.h"
#include "passproc/internal/passlog.h"
#include "passproc/internal/print_data_core.h"
#include "passproc/phacontroller.h"
#include "platform/kernel/system.h"

bool CPrintDataCore::LoadStaggeredPlacement()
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

void CPrintDataCore::CloseReaders()
{
    for (int i = 0; i < m_nJobImages && i < kReaders; ++i)
        m_readers[size_t(i)].Close();
    m_nJobImages = 0;
}

void CPrintDataCore::TakeHeadAreaControl(const tag_IMGPROCMODE& M)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    CPHAController& pha = ThePHAController();
    pha.SetHeadCmb(int(P.nColours), int(P.nGroups), int(P.nSplitCount));
    char path[sizeof M.Images[0].szPath + 1] = {};
    std::memcpy(path, M.Images[0].szPath, sizeof M.Images[0].szPath);
    const std::string side = std::string(path) + ".ini";
    if (pha.LoadCtlFile(side.c_str(), m_readers[0].LineScale()) == 1) {
        m_job.headAreaRanges = 1;
        if (pha.GetCtlVal() != 0) m_job.modeFlags = uint32_t(pha.GetCtlVal());
    }
    m_headAreaReLines = [] { return ThePHAController().GetReLines(); };
}

void CPrintDataCore::SetUpReaders(const tag_IMGPROCMODE& M)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    const bool mode = M.PrtMode.bInUse != 0;
    int varnish = 0;
    if (m_bVarnish) varnish = mode ? int(M.PrtMode.nVarnishMode) : int(P.nVarnishMode);
    int white = 0;
    if (m_bWhite && !(M.dwModeFlags & mode_flag::kNoWhite))
        white = mode ? int(M.PrtMode.nWhiteMode) : int(P.nWhiteMode);
    m_job.whiteMode6 = white == 6 ? 1 : 0;
    const int twoPlanes = white == 7 ? 1 : 0;
    if (white == 6 || white == 7) white = 5;
    const int spot = int(std::min<uint32_t>(P.nSpotColours, 16));
    const int rows = int(std::min<uint32_t>(P.nColours, 16));
    const int jetRate = int(std::max<uint32_t>(P.nJetRate, 1));
    const int effectiveRows = std::max(0, rows - spot) / jetRate + spot;
    const float shear = IsAngledHead(P.nHeadType) && P.fYDpi > 0.0f ? 62.0f / P.fYDpi : 0.0f;
    m_masks.Layers().nWhiteMode = white;
    m_masks.Layers().nVarnishMode = varnish;
    for (auto& reader : m_readers) {
        reader.SetVarnishMode(varnish);
        reader.SetShear(shear);
        reader.SetLayerChannels((M.dwModeFlags & mode_flag::kLayerChannels) ? spot : 0);
        reader.SetWhiteMode(white);
        reader.SetTwoWhitePlanes(twoPlanes);
        reader.SetPrinterChannels(unsigned(effectiveRows));
        reader.SetKeepOutsideBlank((P.dwPrintOptions & print_opt::kKeepOutsideBlank) ? 1 : 0);
        reader.SetScale15(m_job.scale15);
        reader.SetReverseRead(m_job.reverseRead);
        reader.SetWhiteSelect(m_job.xDivider, m_job.whiteRepeat);
        reader.SetMinLineBytes(0);
    }
}

int CPrintDataCore::OpenImages(tag_IMGPROCMODE& M)
{
    const uint64_t t0 = m_stages.Start();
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
    m_stages.Add(&StageTimes::readerOpen, t0);
    return 0;
}

void CPrintDataCore::ColourBarAndTiling(tag_IMGPROCMODE& M)
{
    m_job = WithColourBarAndTiling(m_job, *m_pParam, M.Settings, m_imageInfo.nXDpi);
    M.nColourBarCols = uint32_t(m_job.barTotal);
    M.nColourBarSide = uint32_t(m_job.barSide);
    M.ImageInfo.nWidth = m_job.passLineWidth;
    if (m_job.xDivider == 2) {
        M.ImageInfo.nXDpi /= 2;
        M.ImageInfo.nBytesPerLine = (m_job.bitsPerPixel * m_job.passLineWidth * 2 + 7) / 8;
    }
}

void CPrintDataCore::InitJobMasks()
{
    uint64_t t = m_stages.Start();
    const CJobMasks::Notify notify = [this](const char* text, const char* caption) { Notify(text, caption); };
    const int printMask = m_masks.BuildPrintMask(m_job.inkVolume, MaskShape(), m_programFolder, notify);
    m_stages.Add(&StageTimes::printMask, t);
    if (printMask == kInkMaskFailed) return;
    t = m_stages.Start();
    if (m_geo.featherJets > 0) m_masks.BuildFeather(m_feather, FeatherShape(), m_programFolder, m_random, notify);
    m_stages.Add(&StageTimes::feather, t);
    // The colour bar, white and varnish masks, in that order; varnish is thinned to at least 30 %.
    t = m_stages.Start();
    if (m_bVarnish) m_job.varnishDensity = std::max(m_job.varnishDensity, 30.0f);
    LayerSettings& layers = m_masks.Layers();
    layers.nWhiteMode = m_job.whiteMode;
    layers.nVarnishMode = m_job.varnishMode;
    layers.nWhiteRepeat = m_job.whiteRepeat;
    layers.nNozzles = m_geo.jetsUsed;
    layers.bColourBar = m_job.barSide != 0 ? 1 : 0;
    // One bar line is one column of a channel in the pass.
    layers.nColourBarLines = m_job.barWidth;
    layers.nChannelLineBytes = m_geo.columnBytes;
    m_masks.BuildColourBar(100.0f, LayerShape(), m_random);
    m_stages.Add(&StageTimes::colourBar, t);
    t = m_stages.Start();
    if (m_bWhite) m_masks.BuildWhite(m_job.whiteDensity, LayerShape(), m_random);
    m_stages.Add(&StageTimes::white, t);
    t = m_stages.Start();
    if (m_bVarnish) m_masks.BuildVarnish(m_job.varnishDensity, LayerShape(), m_random);
    m_stages.Add(&StageTimes::varnish, t);
}

int CPrintDataCore::ReplayKeptJob(tag_IMGPROCMODE& M)
{
    if (M.bReplay == 0 || !m_geo.passCache || m_kept.Empty() || m_savedMode.size() != sizeof(tag_IMGPROCMODE)) return 0;
    m_kept.StartReplay();
    m_bFirstPassDone = 0;
    std::memcpy(&M, m_savedMode.data(), sizeof M);
    m_nPassLine = -m_geo.zeroLines;
    m_bStop = 0;
    PassLog(LogLevel::Info, "job start: replaying %zu kept passes", m_kept.Size());
    return m_geo.totalPasses;
}

int CPrintDataCore::ResolveSettingsAndReaders(tag_IMGPROCMODE& M)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    // The configuration check reads the job's pass count.
    m_job.modeFlags = M.dwModeFlags;
    m_job.passCount = int(M.Settings.nPassCount);
    m_headAreaReLines = nullptr;
    m_nLastRequestedLine = -1000000;
    m_pImageInfo = nullptr;
    m_nJobImages = 0;
    // A zero divisor in the configuration would divide by zero from the census on.
    if (!CheckConfigDivisors()) return kStartBadConfig;
    // A staggered head prints nothing without its placement table: refused like any other unusable configuration.
    if (IsStaggeredHead(P.nHeadType) && !LoadStaggeredPlacement()) return kStartBadConfig;
    // Nozzle span and drop weights, the read-ahead length, the channel census: the head groups and the colour
    // columns.
    ResolveNozzleSpan();
    m_ink.LoadDropWeights(m_pParam);
    CalculatePreBufInchLen();
    CalCVPDMask();
    // The job settings from the mode.
    M.Settings.bExactLineScale = (M.dwModeFlags & mode_flag::kExactLineScale) ? 1 : 0;
    m_job = ResolveJobSettings(m_job, P, M, {m_bWhite, m_bColour, m_bVarnish, m_bNoData}, m_census.colourColumns);
    m_bVarnish = m_job.varnish;
    m_feather = m_job.feather;
    if (m_job.reverseRead) {
        if (!image_mode::IsPrintFile(M.Images[0].nMode)) {
            PassLog(LogLevel::Error, "job start: reverse reading needs a print file on disk");
            return kStartReverseRead;
        }
        M.Images[0].nMode |= image_mode::kBottomUp;
    }
    // Head-area control from the image's side file.
    if (m_job.headAreaControl) TakeHeadAreaControl(M);
    SetUpReaders(M);
    // Repeated white passes multiply the pass count.
    if (m_job.whiteRepeat > 1) M.Settings.nPassCount *= uint32_t(m_job.whiteRepeat);
    return 0;
}

void CPrintDataCore::TakeImageSettings(tag_IMGPROCMODE& M)
{
    m_job = SettleImageSettings(m_job, *m_pParam, M, m_imageInfo, m_readers[0].LineScale());
    m_feather = m_job.feather;
    M.nGrayMode = uint32_t(m_job.bitsPerPixel);
    std::memcpy(&M.ImageInfo, &m_imageInfo, sizeof M.ImageInfo);
    M.bPairedPass = uint32_t(m_job.pairedPasses);
    M.bStepPrint = uint32_t(m_feather.bStepPrint);
    ColourBarAndTiling(M);
    m_feather.nPassCount = m_job.passCount;
}

void CPrintDataCore::BeginJobState(tag_IMGPROCMODE& M, unsigned startPass)
{
    // What the driver reads back, and the job state of a fresh start.
    M.nNozzlesPerPass = uint32_t(m_geo.jetsUsed);
    M.nPrintRate = uint32_t(m_geo.xStep * m_job.xDivider);
    int band = m_job.passCount * (m_job.divided ? m_job.doublePassDivider : 1);
    if (m_job.layers > 1) band *= m_job.layers;
    M.nPassesPerBand = uint32_t(band);
    M.nBandPasses = uint32_t(m_job.passCount / std::max(m_job.whiteRepeat, 1));
    M.nWhiteRepeat = uint32_t(m_job.whiteRepeat);
    m_nStartPass = int(startPass);
    m_bJobStarted = 1;
    m_bStop = 0;
    m_bEndOfJob = 0;
    m_bAbort.store(0);
    m_position.Reset();
    m_nLastPhase = -1;
    m_nBank = 0;
    m_nPassLine = 0;
    m_bHasBandStart = 0;
    m_nMicroOffset = 0;
    m_bFirstPassDone = 0;
}

int CPrintDataCore::RefuseStartedJob(int code)
{
    m_bJobStarted = 0;
    CloseReaders();
    FreePassBuffers();
    ReleaseRcDataMan();
    return code;
}

int CPrintDataCore::StartReaders(tag_IMGPROCMODE& M)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    // A double print's position change a pass at most.
    m_position.SetPassLimit(m_bDoublePrint ? int(float(m_job.imageYDpi) * P.fDoubleYLimitMm / 25.4f + 0.45f) : 0);
    // The readers start where the start pass reads. The driver leaves M's start pass at 0, so a resumed job's
    // readers start at line 0 and skip ahead to the lines its first pass asks for.
    M.nXDivider = uint32_t(m_job.xDivider);
    const int startLine = M.nStartPass > 1 ? GetPassImgStartLine(int(M.nStartPass)) : 0;
    for (int i = 0; i < m_nJobImages; ++i) {
        if (!m_readers[size_t(i)].Start(startLine)) {
            PassLog(LogLevel::Error, "job start: reader %d did not start", i + 1);
            return RefuseStartedJob(kStartNoImage);
        }
    }
    return 0;
}

int CPrintDataCore::StartPrintProc(unsigned startPass, tag_IMGPROCMODE* mode)
{
    // A started job is not started again.
    if (m_bJobStarted) return 0;
    if (!mode || !m_pParam) {
        PassLog(LogLevel::Error, "job start without %s", mode ? "a parameter block" : "a processing mode");
        return kStartNoImage;
    }
    tag_IMGPROCMODE& M = *mode;
    m_stages.ResetJobStart();

    // Replay of the passes kept from the previous short job: nothing is prepared again.
    if (const int replayed = ReplayKeptJob(M); replayed > 0) return replayed;
    // A new job: the kept passes go and the job settings are resolved anew.
    m_kept.EndReplay();
    ClearPassList();
    const uint64_t tGeometry = m_stages.Start();
    if (const int r = ResolveSettingsAndReaders(M); r < 0) return r;
    m_stages.Add(&StageTimes::geometry, tGeometry);

    // The images, what they give, and the geometry of the job.
    if (const int r = OpenImages(M); r < 0) return r;
    // An image of a depth the heads do not fire would print a blank job.
    if (!HeadsFireBitsPerPixel(m_imageInfo.nBitsPerPixel)) {
        PassLog(LogLevel::Error, "job start: the image has %d bits a pixel; the heads print 1, 2 or 4",
                m_imageInfo.nBitsPerPixel);
        CloseReaders();
        return kStartBitsPerPixel;
    }
    const uint64_t tGeometry2 = m_stages.Start();
    TakeImageSettings(M);
    // Halved columns print each line in the column phase of its own parity, and a pass has one phase for all its
    // rows: the rows lie a pass count of lines apart, so only an even count keeps them all on lines of the pass's
    // parity (and the band's passes pair up, one of each phase). With an odd count lines print twice, in the other
    // phase, or not at all.
    if (m_job.xDivider == 2 && m_job.passCount % 2 != 0) {
        PassLog(LogLevel::Error,
                "job start: %d passes with the columns halved; the high-resolution option needs an "
                "even pass count",
                m_job.passCount);
        CloseReaders();
        return kStartOddPassesHalved;
    }
    const int geometry = InitProcParam();
    if (geometry < 0) {
        CloseReaders();
        return geometry - 1;
    }
    m_stages.Add(&StageTimes::geometry, tGeometry2);
    BeginJobState(M, startPass);

    // Masks of the job; a mask that failed refuses the job.
    InitJobMasks();
    if (m_masks.InkVolumeResult() == kInkMaskFailed) return RefuseStartedJob(kStartMaskFailed);
    if (const int r = StartReaders(M); r < 0) return r;
    // Keep the mode for a replay; drop-reduction state and the shift line.
    m_savedMode.assign(reinterpret_cast<const uint8_t*>(&M), reinterpret_cast<const uint8_t*>(&M) + sizeof M);
    m_ink.ResetDropReduction(std::max(m_imageInfo.nBytesPerLine, 0));
    m_position.SizeLine(m_imageInfo.nBytesPerLine);
    TouchFirstPassBuffers();
    PassLog(LogLevel::Info, "job start: %d passes of %d, %d nozzles a pass", m_geo.totalPasses, m_job.passCount,
            m_geo.jetsUsed);
    return m_geo.totalPasses;
}
