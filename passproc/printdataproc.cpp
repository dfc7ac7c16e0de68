#include "passproc/printdataproc.h"

#include <algorithm>
#include <cstring>

#include "common/head_kinds.h"
#include "passproc/convert/channel_convert.h"
#include "passproc/internal/passlog.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system.h"

namespace {

constexpr const char* kMaskExtensionName = "Pashet.dll";
// Angled heads hand their slots out in blocks of this many, so that one thread converts a whole half-group
// (their conversions OR into shared bytes of the pass buffer).
constexpr int kAngledBlockSize = 16;

} // namespace

CPrintDataProc::CPrintDataProc()
    : m_convertPass(std::make_unique<convert::ConvertPass>()),
      m_usedColumns(std::make_unique<convert::UsedColumnRange>()), m_wake{{false, false}, {false, false}},
      m_done{{false, false}, {false, false}}
{
    CreateInkDropTbl();
    for (auto& reader : m_readers) {
        reader.SetFreeMemory([this] { return FreeMemory(); });
        reader.SetNotifier([this](const char* text, const char* caption) { Notify(text, caption); });
    }
}

CPrintDataProc::~CPrintDataProc()
{
    // The threads always end before anything they might touch is freed: a converter still writing a slot into
    // a freed buffer is worse than a slow shut-down. They see the run flag at their next wake-up.
    m_run.store(false, std::memory_order_release);
    UnloadMaskExtension();
    for (int k = 0; k < 2; ++k) {
        m_wake[k].Set();
        m_threads[k].Join();
    }
    ReleaseRcDataMan();
}

void CPrintDataProc::InitModule(void* programFolder, unsigned /*reserved*/)
{
    if (m_nThreads > 0) {
        PassLog(LogLevel::Warning, "module set-up called again; the first one stays in force");
        return;
    }
    const char* folder = programFolder ? static_cast<const char*>(programFolder) : "";
    m_programFolder = folder;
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
    BindMaskExtension(m_programFolder);
    // Converter threads by the processor count.
    m_run.store(true, std::memory_order_release);
    if (m_converterOverride > 0)
        m_nThreads = std::min(m_converterOverride, 2);
    else
        m_nThreads = GetProcessorCount() < 3 ? 1 : 2;
    // Slot blocks.
    m_nHeadType = m_pParam ? m_pParam->nHeadType : 0;
    m_nBlockSize = IsAngledHead(m_nHeadType) ? kAngledBlockSize : 1;
    m_nBlockStride = m_nBlockSize * m_nThreads;
    m_nSlotCount.store(m_pParam ? int(std::min<uint32_t>(m_pParam->nChannelCount, kMaxSlots)) : 0);
    // The colour-bar mask.
    const uint32_t dataLines = m_pParam ? std::min<uint32_t>(m_pParam->nDataLines, 1u << 20) : 0;
    m_colourBarMask.assign(size_t(dataLines) * 8 + 16, 0);
    // The threads.
    for (int k = 0; k < m_nThreads; ++k) {
        if (!m_threads[k].Start([this, k](CThread&) { ConverterLoop(k); }, ThreadPriority::Highest))
            PassLog(LogLevel::Error, "converter thread %d did not start", k + 1);
    }
    // The graded dot masks of the drop reduction.
    BuildDotMasks();
}

int CPrintDataProc::SetPrintParam(tag_PRINT_PARAM* param)
{
    if (!param) return 0;
    m_pParam = param;
    for (auto& reader : m_readers)
        reader.SetSystemEncDPI(param->fXDpi);
    return 1;
}

void CPrintDataProc::EnableColor(int white, int colour, int varnish)
{
    m_bWhite = white;
    m_bColour = colour;
    m_bVarnish = varnish;
    m_bNoData = (white == 0 && colour == 0 && varnish == 0) ? 1 : 0;
}

int CPrintDataProc::IsHighDPIScan(float dpi)
{
    if (!m_pImageInfo) return 0;
    return (static_cast<float>(m_pImageInfo->nXDpi) >= dpi && m_job.xDivider == 1) ? 1 : 0;
}

int CPrintDataProc::GetMicroJetLength() const
{
    if (m_job.microJetSteps <= 0) return 0;
    const int passes = std::max(m_job.passCount, 1);
    if (m_geo.totalPasses <= passes) return (passes - 1) * m_job.microJetSteps;
    return std::min(m_geo.totalPasses / passes, 2) * m_job.microJetLines;
}

int CPrintDataProc::GetFirstDataLine() const
{
    if (!m_bFirstPassDone) return 0;
    const int line = m_workPass.nImageLine;
    const int height = m_geo.imageHeight;
    const int passes = std::max(m_job.passCount, 1);
    if (line >= height) return m_job.reverseOrder ? 0 : height / passes;
    if (!m_job.reverseOrder) return line / passes;
    return line >= 0 ? (height - line) / passes : height / passes;
}

void CPrintDataProc::Notify(const char* text, const char* caption) const
{
    if (m_notifier) {
        m_notifier(text ? text : "", caption ? caption : "");
        return;
    }
    PassLog(LogLevel::Warning, "%s: %s", caption ? caption : "", text ? text : "");
}

uint64_t CPrintDataProc::FreeMemory() const
{
    if (m_freeMemoryOverride) return *m_freeMemoryOverride;
    return GetMemoryStatus().availPhys;
}

int CPrintDataProc::LoadNetDotFormFile(const char* path, tag_NetDotData* out)
{
    if (!path || !out) return 0;
    std::vector<uint8_t> file;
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

const uint8_t* CPrintDataProc::DotMask(int entry) const
{
    return entry > 0 && entry < kDotMasks ? m_dotMasks[entry].get() : nullptr;
}

void CPrintDataProc::BindMaskExtension(const std::string& folder)
{
    // Optional: without it the processor uses its own masks, which is no fault worth more than a debug line.
    if (!CLibrary::Present(folder, kMaskExtensionName)) {
        PassLog(LogLevel::Debug, "mask extension %s not installed: the processor's own masks", kMaskExtensionName);
        return;
    }
    if (!m_maskExtension.Load(folder, kMaskExtensionName)) return;
    m_qvInitTaskMask = m_maskExtension.GetProcAs<QvInitTaskMaskFn>("QV_InitTaskMask");
    m_qvGetPassImgLineOff = m_maskExtension.GetProcAs<QvGetPassImgLineOffFn>("QV_GetPassImgLineOff");
    m_qvSrcDataLineMask = m_maskExtension.GetProcAs<QvSrcDataLineMaskFn>("QV_SrcDataLineMask");
    m_qvReleaseMask = m_maskExtension.GetProcAs<QvReleaseMaskFn>("QV_ReleaseMask");
    if (!m_qvInitTaskMask || !m_qvGetPassImgLineOff || !m_qvSrcDataLineMask || !m_qvReleaseMask) {
        PassLog(LogLevel::Warning, "mask extension %s lacks one of its four functions; not used", kMaskExtensionName);
        UnloadMaskExtension();
        return;
    }
    PassLog(LogLevel::Info, "mask extension %s bound", kMaskExtensionName);
}

void CPrintDataProc::UnloadMaskExtension()
{
    m_qvInitTaskMask = nullptr;
    m_qvGetPassImgLineOff = nullptr;
    m_qvSrcDataLineMask = nullptr;
    m_qvReleaseMask = nullptr;
    m_maskExtension.Unload();
}

void CPrintDataProc::BuildDotMasks()
{
    const int nozzles = m_pParam ? int(std::min<uint32_t>(m_pParam->nJetsPerGroup, 1u << 16)) : 0;
    m_nDotMaskRows = nozzles;
    if (nozzles <= 0) return;
    for (int k = 1; k < kDotMasks; ++k)
        m_dotMasks[k] = MakeDotMask(m_programFolder, 64, 2, nozzles, 255 - k);
}

// ---- Converter threads and the slot hand-off ----

int CPrintDataProc::SlotCount() const
{
    return m_nSlotCount.load(std::memory_order_acquire);
}

int CPrintDataProc::SlotOwner(int slot) const
{
    return m_nThreads > 1 ? (slot / m_nBlockSize) % m_nThreads : 0;
}

void CPrintDataProc::ConverterLoop(int thread)
{
    while (m_run.load(std::memory_order_acquire)) {
        if (SweepSlots(thread) > 0) continue;
        // Reset before looking again: a hand-over after this point leaves the event set, so the wait below
        // cannot miss it and needs no time-out.
        m_wake[thread].Reset();
        if (!m_run.load(std::memory_order_acquire)) break;
        if (HasPendingSlot(thread)) continue;
        // An unbounded wait ends only by a signal; either way the loop looks at the slots again.
        if (!m_wake[thread].Wait(INFINITE)) continue;
    }
}

bool CPrintDataProc::HasPendingSlot(int thread) const
{
    const int count = SlotCount();
    for (int s = 0; s < count; ++s) {
        if (SlotOwner(s) == thread && m_slots[s].state.load(std::memory_order_acquire) == 1) return true;
    }
    return false;
}

void CPrintDataProc::SetPassConversion(const std::array<uint32_t, 5>& params, int phase, int channelBlockSize)
{
    convert::ConvertPass pass;
    if (m_pParam) {
        const tag_PRT_IMAGE_INFO image = m_pImageInfo ? *m_pImageInfo : tag_PRT_IMAGE_INFO{};
        pass = convert::MakeConvertPass(*m_pParam, image, m_job.bitsPerPixel, m_job.xDivider, phase, params[2] != 0,
                                        params[4] != 0);
        pass.sourceStride = long(params[0]);
        pass.rows = long(params[1]);
        pass.byteWise = params[3] != 0;
    } else {
        PassLog(LogLevel::Error, "pass conversion set without a parameter block: the slots convert to nothing");
    }
    pass.channelBlockSize = channelBlockSize;
    // The staggered head's placement table (the job start refuses that head without one).
    const bool staggered = IsStaggeredHead(uint32_t(pass.headType));
    pass.placement = staggered && !m_placement.empty() ? m_placement.data() : nullptr;
    pass.placementCount = staggered ? m_placement.size() : 0;
    std::copy(m_dropWeights.begin(), m_dropWeights.end(), pass.dropWeights);
    pass.range = m_usedColumns.get();
    m_usedColumns->Reset(pass.ColumnsPerLine());
    *m_convertPass = pass;
}

void CPrintDataProc::ConvertSlot(int s)
{
    Slot& slot = m_slots[s];
    const convert::ConvertPass& pass = *m_convertPass;
    // Every conversion reads rows x stride source bytes (the staggered head one row per placement entry), and the
    // general heads write as many into the slot's own destination: a pass larger than the slot's buffers is
    // refused rather than run past them.
    const long sourceRows = IsStaggeredHead(uint32_t(pass.headType)) ? long(pass.placementCount) : pass.rows;
    const uint64_t sourceNeed = uint64_t(std::max(sourceRows, 0L)) * uint64_t(std::max(pass.sourceStride, 0L));
    const bool general = !HasOwnConversion(uint32_t(pass.headType));
    const uint64_t generalNeed = uint64_t(std::max(pass.rows, 0L)) * uint64_t(std::max(pass.sourceStride, 0L));
    slot.ink = 0.0f;
    if (!slot.source || !slot.destination || sourceNeed > slot.sourceBytes ||
        (general && generalNeed > slot.destinationBytes)) {
        PassLog(LogLevel::Error, "conversion slot %d: the pass needs more than its %u + %u bytes; left unconverted", s,
                slot.sourceBytes, slot.destinationBytes);
        return;
    }
    convert::ConvertSlot job;
    job.source = slot.source.get();
    job.dest = slot.destination;
    job.reverseRows = slot.flip != 0;
    job.destLineStride = int(slot.destinationStride);
    job.channelInGroup = s % 32;
    // The general heads' estimate comes with the conversion; the other heads add none here.
    convert::ConvertChannelSlot(pass, job, general ? &slot.ink : nullptr);
}

int CPrintDataProc::SweepSlots(int thread)
{
    const int count = SlotCount();
    int converted = 0;
    for (int first = thread * m_nBlockSize; first < count; first += m_nBlockStride) {
        const int end = std::min(first + m_nBlockSize, count);
        for (int s = first; s < end; ++s) {
            if (m_slots[s].state.load(std::memory_order_acquire) != 1) continue;
            ConvertSlot(s);
            m_slots[s].state.store(2, std::memory_order_release);
            m_done[thread].Set();
            ++converted;
        }
    }
    return converted;
}

void CPrintDataProc::HandOverSlot(int s)
{
    m_slots[s].state.store(1, std::memory_order_release);
    if (m_nThreads > 0) m_wake[SlotOwner(s)].Set();
}

void CPrintDataProc::CollectSlots(const std::function<void(int)>& take)
{
    const int count = SlotCount();
    for (;;) {
        // Reset before the sweep: a slot finished after it leaves its done event set for the wait below.
        m_done[0].Reset();
        m_done[1].Reset();
        int waitOn = -1;
        for (int s = 0; s < count; ++s) {
            const uint32_t state = m_slots[s].state.load(std::memory_order_acquire);
            if (state == 2) {
                m_slots[s].state.store(3, std::memory_order_release);
                if (take) take(s);
            } else if (state == 1) {
                const int owner = SlotOwner(s);
                m_wake[owner].Set();
                if (waitOn < 0) waitOn = owner;
            }
        }
        // Slots that were never handed over (inactive channels) are not waited for.
        if (waitOn < 0) return;
        if (!m_done[waitOn].Wait(INFINITE)) continue;
    }
}

bool CPrintDataProc::PrepareSlot(int s, uint32_t sourceBytes, uint32_t destinationBytes)
{
    if (s < 0 || s >= kMaxSlots) return false;
    Slot& slot = m_slots[s];
    slot.source = AllocZeroedPages(sourceBytes);
    slot.ownedDestination = AllocZeroedPages(destinationBytes);
    if (!slot.source || !slot.ownedDestination) {
        PassLog(LogLevel::Error, "conversion slot %d: %u + %u bytes not available", s, sourceBytes, destinationBytes);
        slot.source.reset();
        slot.ownedDestination.reset();
        return false;
    }
    slot.sourceBytes = sourceBytes;
    slot.destination = slot.ownedDestination.get();
    slot.destinationBytes = destinationBytes;
    return true;
}

void CPrintDataProc::ReleaseRcDataMan()
{
    for (Slot& slot : m_slots) {
        slot.state.store(0, std::memory_order_relaxed);
        slot.source.reset();
        // Destinations of the types 17 and 25 point into the pass buffer and are not the slot's own.
        slot.ownedDestination.reset();
        slot.destination = nullptr;
        slot.sourceBytes = 0;
        slot.destinationBytes = 0;
        slot.flip = 0;
        slot.headRow = 0;
        slot.inkChannel = 0;
        slot.ink = 0.0f;
        slot.rowMap.fill(0);
        slot.destinationStride = 0;
    }
}
