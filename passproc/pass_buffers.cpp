#include "passproc/internal/pass_buffers.h"

#include <algorithm>
#include <utility>

#include "passproc/internal/converter_pool.h"
#include "passproc/internal/kept_passes.h"

void CPassBuffers::Allocate(size_t bytes)
{
    m_a = AllocGuardedPages(bytes, m_releaseGuard);
    m_b = AllocGuardedPages(bytes, m_releaseGuard);
}

void CPassBuffers::Free()
{
    WaitForTouch();
    m_a.reset();
    m_b.reset();
}

void CPassBuffers::TouchFirst(size_t bufferBytes, size_t dataBytes, bool passCache, int totalPasses)
{
    std::array<uint8_t*, 2> buffers{m_a.get(), m_b.get()};
    m_touchLater = nullptr;
    if (passCache) {
        for (size_t i = 0; i < buffers.size(); ++i)
            buffers[i] = int(i) < totalPasses ? m_kept.MakeAhead(bufferBytes, m_releaseGuard) : nullptr;
        // The third kept pass is prepared while the first write into the board's second bank goes out, which
        // mapping its buffer's pages then would slow: they are mapped once the first pass is prepared.
        if (totalPasses > 2) m_touchLater = m_kept.MakeAhead(bufferBytes, m_releaseGuard);
    }
    // A pass writes its head-group areas; its send reads from there to the end of the data size, the gaps between
    // the areas and the spare included: every page of that is used. The slack after it is never reached.
    m_touchWork = [buffers, dataBytes] {
        for (uint8_t* buffer : buffers)
            if (buffer) TouchZeroedPages(buffer, dataBytes);
    };
    // Without the pool's thread the pages are left to the passes: touching them here would only move the wait.
    // The touch belongs to the passes, which wait for it: it keeps the converters' priority.
    m_touchPosted = m_pool.Post(m_touchWork, CConverterPool::kConverterPriority);
    m_touchedAhead = {};
    if (m_touchPosted && passCache) m_touchedAhead = {buffers[0], buffers[1]};
    if (!m_touchPosted) m_touchLater = nullptr;
}

void CPassBuffers::TouchLater(size_t dataBytes)
{
    uint8_t* buffer = std::exchange(m_touchLater, nullptr);
    m_touchWork = [buffer, dataBytes] { TouchZeroedPages(buffer, dataBytes); };
    m_touchPosted = m_pool.Post(m_touchWork, CConverterPool::kConverterPriority);
    if (m_touchPosted) m_touchedAhead[2] = buffer;
}

bool CPassBuffers::TouchedAhead(const uint8_t* buffer) const
{
    return std::find(m_touchedAhead.begin(), m_touchedAhead.end(), buffer) != m_touchedAhead.end();
}

void CPassBuffers::WaitForTouch()
{
    if (!m_touchPosted) return;
    m_pool.WaitPosted();
    m_touchPosted = false;
}
