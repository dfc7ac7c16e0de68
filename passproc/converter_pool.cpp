#include "passproc/internal/converter_pool.h"

#include <algorithm>

#include "common/head_kinds.h"
#include "passproc/convert/channel_convert.h"
#include "passproc/internal/passlog.h"

namespace {

// Angled heads hand their slots out in blocks of this many (a half-group of their channels).
constexpr int kAngledBlockSize = 16;

} // namespace

CConverterPool::CConverterPool()
    : m_pass(std::make_unique<convert::ConvertPass>()), m_usedColumns(std::make_unique<convert::UsedColumnRange>()),
      m_wake{{false, false}, {false, false}}, m_done{{false, false}, {false, false}}, m_postDone(false, false)
{
}

CConverterPool::~CConverterPool()
{
    Stop();
    Release();
}

void CConverterPool::Stop()
{
    // The threads always end before anything they might touch is freed: a converter still writing a slot into
    // a freed buffer is worse than a slow shut-down.
    m_run.store(false, std::memory_order_release);
    for (int k = 0; k < kMaxThreads; ++k) {
        m_wake[k].Set();
        m_threads[size_t(k)].Join();
    }
    m_bFirstRunning = false;
    // Work posted that the first thread did not reach runs here, so that its wait ends.
    (void)RunPosted(false);
}

bool CConverterPool::Start(int threads, bool angledHeads, int slotCount)
{
    if (m_nThreads > 0) return false;
    m_run.store(true, std::memory_order_release);
    m_nThreads = std::clamp(threads, 1, kMaxThreads);
    m_nBlockSize = angledHeads ? kAngledBlockSize : 1;
    m_nBlockStride = m_nBlockSize * m_nThreads;
    SetSlotCount(slotCount);
    for (int k = 0; k < m_nThreads; ++k) {
        const bool started = m_threads[size_t(k)].Start([this, k](CThread&) { Loop(k); }, kConverterPriority);
        if (!started) PassLog(LogLevel::Error, "converter thread %d did not start", k + 1);
        if (k == 0) m_bFirstRunning = started;
    }
    return true;
}

void CConverterPool::SetSlotCount(int count)
{
    m_nSlotCount.store(std::clamp(count, 0, kMaxSlots), std::memory_order_release);
}

int CConverterPool::SlotCount() const
{
    return m_nSlotCount.load(std::memory_order_acquire);
}

int CConverterPool::Owner(int s) const
{
    return m_nThreads > 1 ? (s / m_nBlockSize) % m_nThreads : 0;
}

void CConverterPool::Loop(int thread)
{
    while (m_run.load(std::memory_order_acquire)) {
        if (Sweep(thread) > 0) continue;
        if (thread == 0 && RunPosted(true)) continue;
        // Reset before looking again: a hand-over or a post after this point leaves the event set, so the wait
        // below cannot miss it and needs no time-out.
        m_wake[thread].Reset();
        if (!m_run.load(std::memory_order_acquire)) break;
        if (HasPending(thread)) continue;
        if (thread == 0 && m_nPostState.load(std::memory_order_acquire) == 1) continue;
        // An unbounded wait ends only by a signal; either way the loop looks at the slots again.
        if (!m_wake[thread].Wait(INFINITE)) continue;
    }
}

bool CConverterPool::HasPending(int thread) const
{
    const int count = SlotCount();
    for (int s = 0; s < count; ++s) {
        if (Owner(s) == thread && m_slots[size_t(s)].state.load(std::memory_order_acquire) == 1) return true;
    }
    return false;
}

void CConverterPool::SetPass(const convert::ConvertPass& pass)
{
    *m_pass = pass;
    m_pass->range = m_usedColumns.get();
    m_usedColumns->Reset(m_pass->ColumnsPerLine());
}

void CConverterPool::Convert(int s)
{
    Slot& slot = m_slots[size_t(s)];
    const convert::ConvertPass& pass = *m_pass;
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
    // The general heads' estimate comes with the conversion; the other heads add none here.
    convert::ConvertChannelSlot(pass, JobOf(s), general ? &slot.ink : nullptr);
}

convert::ConvertSlot CConverterPool::JobOf(int s) const
{
    const Slot& slot = m_slots[size_t(s)];
    convert::ConvertSlot job;
    job.source = slot.source.get();
    job.dest = slot.destination;
    job.reverseRows = slot.flip != 0;
    job.destLineStride = int(slot.destinationStride);
    job.channelInGroup = s % 32;
    return job;
}

int CConverterPool::Sweep(int thread)
{
    const int count = SlotCount();
    int converted = 0;
    for (int first = thread * m_nBlockSize; first < count; first += m_nBlockStride) {
        const int end = std::min(first + m_nBlockSize, count);
        for (int s = first; s < end; ++s) {
            if (m_slots[size_t(s)].state.load(std::memory_order_acquire) != 1) continue;
            Convert(s);
            m_slots[size_t(s)].state.store(2, std::memory_order_release);
            m_done[thread].Set();
            ++converted;
        }
    }
    return converted;
}

bool CConverterPool::Post(const std::function<void()>& work, ThreadPriority priority)
{
    if (!m_bFirstRunning || !m_run.load(std::memory_order_acquire)) return false;
    if (m_nPostState.load(std::memory_order_acquire) != 0) WaitPosted();
    m_posted = &work;
    m_postedPriority = priority;
    m_nPostState.store(1, std::memory_order_release);
    m_wake[0].Set();
    return true;
}

bool CConverterPool::RunPosted(bool onPoolThread)
{
    if (m_nPostState.load(std::memory_order_acquire) != 1) return false;
    const bool own = onPoolThread && m_postedPriority != kConverterPriority;
    if (own) SetCurrentThreadPriority(m_postedPriority);
    (*m_posted)();
    if (own) SetCurrentThreadPriority(kConverterPriority);
    m_nPostState.store(2, std::memory_order_release);
    m_postDone.Set();
    return true;
}

void CConverterPool::WaitPosted()
{
    // The done event may be left set by an earlier post that ended before its wait: the state word decides.
    while (m_nPostState.load(std::memory_order_acquire) == 1)
        (void)m_postDone.Wait(INFINITE);
    m_posted = nullptr;
    m_nPostState.store(0, std::memory_order_relaxed);
}

void CConverterPool::HandOver(int s)
{
    m_slots[size_t(s)].state.store(1, std::memory_order_release);
    if (m_nThreads > 0) m_wake[Owner(s)].Set();
}

void CConverterPool::Collect(const std::function<void(int)>& take)
{
    const int count = SlotCount();
    for (;;) {
        // Reset before the sweep: a slot finished after it leaves its done event set for the wait below.
        m_done[0].Reset();
        m_done[1].Reset();
        int waitOn = -1;
        for (int s = 0; s < count; ++s) {
            const uint32_t state = m_slots[size_t(s)].state.load(std::memory_order_acquire);
            if (state == 2) {
                m_slots[size_t(s)].state.store(3, std::memory_order_release);
                if (take) take(s);
            } else if (state == 1) {
                const int owner = Owner(s);
                m_wake[owner].Set();
                if (waitOn < 0) waitOn = owner;
            }
        }
        // Slots that were never handed over (inactive channels) are not waited for.
        if (waitOn < 0) return;
        if (!m_done[waitOn].Wait(INFINITE)) continue;
    }
}

bool CConverterPool::PrepareSlot(int s, uint32_t sourceBytes, uint32_t destinationBytes)
{
    if (s < 0 || s >= kMaxSlots) return false;
    Slot& slot = m_slots[size_t(s)];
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

void CConverterPool::Release()
{
    for (Slot& slot : m_slots) {
        slot.state.store(0, std::memory_order_relaxed);
        slot.source.reset();
        // A destination inside the producer's pass buffer is not the slot's own.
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
