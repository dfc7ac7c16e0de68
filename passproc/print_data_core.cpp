// The pass processor's core: its construction and module set-up, the setters and getters, the notifier and seams,
// the channel census, the shapes of the job's masks, the print position change and the pass conversion's values.
#include "passproc/internal/print_data_core.h"
#include "passproc/internal/reader_source.h"

#include <algorithm>
#include <cstring>

#include "common/head_kinds.h"
#include "passproc/convert/channel_convert.h"
#include "passproc/internal/passlog.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system.h"

CPrintDataCore::CPrintDataCore()
{
    // The masks take their rows from the converter pool's store. The masks and the pool are
    // members of this object, so they share its lifetime.
    m_masks.ShareRowsWith(&m_pool);
    for (auto& reader : m_readers) {
        // The reader callbacks capture this and call back at use time. A free-memory override or a
        // notifier set after construction therefore reaches the readers without setting them up
        // again.
        reader.SetFreeMemory([this] { return FreeMemory(); });
        reader.SetNotifier([this](const char* text, const char* caption) { Notify(text, caption); });
    }
}

CPrintDataCore::~CPrintDataCore()
{
    m_maskExtension.Unload();
    // The destructor waits for the page touch of the pass buffers to finish before stopping the
    // converters and releasing anything.
    m_passBuffers.WaitForTouch();
    // The converters end before the pass buffers that slots of the angled and staggered heads write into.
    m_pool.Stop();
    ReleaseRcDataMan();
}

void CPrintDataCore::InitModule(void* programFolder, unsigned /*reserved*/)
{
    // A running converter pool marks set-up as done, so a repeated call changes neither the folder
    // nor the readers nor the thread count.
    if (m_pool.Threads() > 0) {
        PassLog(LogLevel::Warning, "module set-up called again; the first one stays in force");
        return;
    }
    const char* folder = programFolder ? static_cast<const char*>(programFolder) : "";
    m_programFolder = folder;
    // SetPrintParam must come first: without a parameter block the readers get encoder DPI 0, the
    // colour-bar mask keeps only its 16 spare bytes and the pool starts with no slots.
    const float encDpi = m_pParam ? m_pParam->fXDpi : 0.0f;

    // The readers' image sources.
    for (auto& reader : m_readers) {
        reader.Init(folder);
        reader.SetSystemEncDPI(encDpi);
    }
    // The data files of the program folder are found by name when they are read; the dot pattern is
    // read now, and no pass geometry exists yet to ask a minimum height of it.
    LoadNetDotFormFile(JoinPath(m_programFolder, kNetDotFileName).c_str(), &m_netDot);
    // The optional mask extension.
    m_maskExtension.Bind(m_programFolder);
    // The colour-bar mask.
    const uint32_t dataLines = m_pParam ? std::min<uint32_t>(m_pParam->nDataLines, 1u << 20) : 0;
    // Eight bytes per data line plus 16, with data lines capped at 2^20; for example, 512 data
    // lines give 4112 bytes.
    m_colourBarMask.assign(size_t(dataLines) * 8 + 16, 0);
    // Converter threads by the processor count, slot blocks by the head type.
    const int threads = m_converterOverride > 0 ? std::min(m_converterOverride, 2) : GetProcessorCount() < 3 ? 1 : 2;
    m_pool.Start(threads, m_pParam && IsAngledHead(m_pParam->nHeadType),
                 m_pParam ? int(std::min<uint32_t>(m_pParam->nChannelCount, kMaxSlots)) : 0);
    // The graded dot masks of the drop reduction.
    m_ink.BuildDotMasks(m_programFolder, m_pParam);
}

int CPrintDataCore::SetPrintParam(tag_PRINT_PARAM* param)
{
    if (!param) return 0;
    // Only the pointer is kept, so the caller's block must outlive its use here; a null block
    // leaves the previous one in force and returns 0.
    m_pParam = param;
    for (auto& reader : m_readers)
        reader.SetSystemEncDPI(param->fXDpi);
    return 1;
}

void CPrintDataCore::EnableColor(int white, int colour, int varnish)
{
    m_bWhite = white;
    m_bColour = colour;
    m_bVarnish = varnish;
    // With all three layers off the pass distribution skips every channel, and trimming then marks
    // each pass empty.
    m_bNoData = (white == 0 && colour == 0 && varnish == 0) ? 1 : 0;
}

int CPrintDataCore::IsHighDPIScan(float dpi)
{
    return m_pImageInfo ? HighDpiScan(m_job, m_pImageInfo->nXDpi, dpi) : 0;
}

int CPrintDataCore::GetMicroJetLength() const
{
    return MicroJetLength(m_job, m_geo.totalPasses);
}

int CPrintDataCore::GetFirstDataLine() const
{
    // This is 0 until ProcessPass has prepared a first pass, since the work pass's image line
    // means nothing before then.
    return m_bFirstPassDone ? FirstDataLine(m_job, m_workPass.nImageLine, m_geo.imageHeight) : 0;
}

CPrintDataCore::Switches CPrintDataCore::GetSwitches() const
{
    return {m_bWhite, m_bColour, m_bVarnish, m_bNoData, m_bDoublePrint, m_nYJetOffset, m_bAbort.load()};
}

CPrintDataCore::Position CPrintDataCore::GetPosition() const
{
    return {m_position.Target(), m_position.Current(), m_position.CentreCorrection(), m_position.Slope(),
            m_position.Line()};
}

void CPrintDataCore::ChangeImgPrtPos(float shift1, float shift2, float shiftCentre, int jumpMode)
{
    if (!m_pImageInfo || !m_bDoublePrint) {
        PassLog(LogLevel::Info, "position change ignored: %s", m_pImageInfo ? "no double print" : "no image open");
        return;
    }
    // The change is stored in the position state, which the following passes approach step by
    // step. The mirror flag decides which shift belongs to the left end of the line.
    m_position.Change(shift1, shift2, shiftCentre, jumpMode, m_job.imageYDpi, m_job.mirror != 0,
                      m_pImageInfo->nBytesPerLine);
}

int CPrintDataCore::CalCVPDMask()
{
    // The census is cleared first, so a refused census leaves no stale channel counts behind. The
    // result is 1 only when at least one line was mapped.
    m_census = ChannelCensus{};
    if (!m_pParam || m_pParam->nHeadGroups == 0) {
        PassLog(LogLevel::Error, "channel census without a head-group count");
        return 0;
    }
    m_census = TakeChannelCensus(*m_pParam);
    return m_census.mappedLines > 0 ? 1 : 0;
}

PrintMaskShape CPrintDataCore::MaskShape() const
{
    PrintMaskShape s;
    s.rows = m_geo.jetsUsed;
    s.bytesPerLine = m_pImageInfo ? m_pImageInfo->nBytesPerLine : 0;
    s.widthPixels = m_pImageInfo ? m_pImageInfo->nWidth : 0;
    s.bitsPerPixel = m_job.bitsPerPixel;
    s.xDivider = m_job.xDivider;
    s.passCount = m_job.passCount;
    s.maskLineDiv = m_job.maskLineDiv;
    s.combinedLine = m_job.combinedLine;
    // Stacked heads count at least 1 even when the block gives zero groups, so mask rows are never
    // divided by zero.
    s.stackedHeads = m_pParam ? int(std::max<uint32_t>(m_pParam->nGroups, 1)) : 1;
    s.xDpi = m_pImageInfo ? float(m_pImageInfo->nXDpi) : 0.0f;
    s.baseYDpi = m_pParam ? m_pParam->fYDpi : 0.0f;
    return s;
}

int CPrintDataCore::ImageBytesPerLine() const
{
    return m_pImageInfo ? std::max(m_pImageInfo->nBytesPerLine, 0) : 0;
}

LayerMaskShape CPrintDataCore::LayerShape() const
{
    LayerMaskShape s;
    s.bitsPerPixel = m_job.bitsPerPixel;
    s.bytesPerLine = ImageBytesPerLine();
    s.passCount = m_job.passCount;
    s.imageHeight = m_geo.imageHeight;
    s.white = m_bWhite != 0;
    s.varnish = m_bVarnish != 0;
    return s;
}

FeatherMaskShape CPrintDataCore::FeatherShape() const
{
    FeatherMaskShape s;
    s.pixelBits = m_job.bitsPerPixel * m_job.xDivider;
    s.bytesPerLine = ImageBytesPerLine();
    s.white = m_bWhite != 0;
    s.varnish = m_bVarnish != 0;
    return s;
}

void CPrintDataCore::Notify(const char* text, const char* caption) const
{
    if (m_notifier) {
        // Null strings are passed on as empty ones. Without a notifier the message goes to the log
        // as a warning with its caption first.
        m_notifier(text ? text : "", caption ? caption : "");
        return;
    }
    PassLog(LogLevel::Warning, "%s: %s", caption ? caption : "", text ? text : "");
}

uint64_t CPrintDataCore::FreeMemory() const
{
    // A set override replaces the system's available physical memory, for readers and geometry
    // alike.
    if (m_freeMemoryOverride) return *m_freeMemoryOverride;
    return GetMemoryStatus().availPhys;
}

int CPrintDataCore::LoadNetDotFormFile(const char* path, tag_NetDotData* out)
{
    if (!path || !out) return 0;
    std::vector<uint8_t> file;
    // A file over kNetDotMaxBytes is refused with a warning, and an unreadable one returns 0
    // silently.
    switch (ReadWholeFile(path, kNetDotMaxBytes, file)) {
    case ReadResult::Ok:
        break;
    case ReadResult::TooLarge:
        PassLog(LogLevel::Warning, "dot pattern file %s refused: larger than %zu bytes", path, kNetDotMaxBytes);
        return 0;
    case ReadResult::Unreadable:
        return 0;
    }
    return ParseNetDotFile(file, m_geo.jetsUsed, out) ? 1 : 0;
}

// ---- The pass conversion ----

void CPrintDataCore::SetPassConversion(const std::array<uint32_t, 5>& params, int phase, int channelBlockSize)
{
    convert::ConvertPass pass;
    if (m_pParam) {
        const tag_PRT_IMAGE_INFO image = m_pImageInfo ? *m_pImageInfo : tag_PRT_IMAGE_INFO{};
        pass = convert::MakeConvertPass(*m_pParam, image, m_job.bitsPerPixel, m_job.xDivider, phase, params[2] != 0,
                                        params[4] != 0);
        // The parameter slots are 0 source stride, 1 rows, 2 flip, 3 byte-wise and 4 direction.
        // For example, 180 data rows at 2 bits give 360 bits, which leave 8 over 32, so the pass
        // converts byte-wise.
        pass.sourceStride = long(params[0]);
        pass.rows = long(params[1]);
        pass.byteWise = params[3] != 0;
    } else {
        // Without a block the pass keeps its default values; only the block size, placement and
        // drop weights are still set.
        PassLog(LogLevel::Error, "pass conversion set without a parameter block: the slots convert to nothing");
    }
    pass.channelBlockSize = channelBlockSize;
    // The staggered head's placement table (the job start refuses that head without one).
    const bool staggered = IsStaggeredHead(uint32_t(pass.headType));
    // Other heads get no placement table, and an empty table gives a null pointer with count 0.
    pass.placement = staggered && !m_placement.empty() ? m_placement.data() : nullptr;
    pass.placementCount = staggered ? m_placement.size() : 0;
    // The pass takes a copy of the first four drop weights of the ink tables.
    std::copy(m_ink.DropWeights(), m_ink.DropWeights() + 4, pass.dropWeights);
    m_pool.SetPass(pass);
}
