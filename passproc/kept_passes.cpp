/*
 * Keeps the passes of a job so they can be sent again. NewBuffer makes the current buffer, reusing
 * one made ahead by MakeAhead when its size matches. KeepSent moves that buffer, with a copy of
 * the sent descriptor, into the kept list. StartReplay rewinds, and each SendNext writes one kept
 * pass through the callback and hands back its descriptor. Clear drops the kept passes and tells
 * whether a given buffer was among those freed.
 */
#include "passproc/internal/kept_passes.h"

#include <cstring>

uint8_t* CKeptPasses::NewBuffer(size_t bytes, BufferReleaseGuard guard)
{
    // Fresh zeroed pages: the pass's clearing is skipped, and the pages its data never reaches (most of the spare
    // end) are never touched, in this buffer nor in the kept copy.
    if (!m_ahead.empty() && m_ahead.front().get_deleter().bytes == bytes) {
        m_current = std::move(m_ahead.front());
        m_ahead.pop_front();
    } else {
        // A size mismatch drops every buffer made ahead, not only the first.
        m_ahead.clear();
        m_current = AllocGuardedPages(bytes, guard);
    }
    return m_current.get();
}

uint8_t* CKeptPasses::MakeAhead(size_t bytes, BufferReleaseGuard guard)
{
    GuardedPages buffer = AllocGuardedPages(bytes, guard);
    if (!buffer) return nullptr;
    m_ahead.push_back(std::move(buffer));
    return m_ahead.back().get();
}

void CKeptPasses::KeepSent(const tag_PASSIMG_DES& sent)
{
    Kept kept;
    std::memcpy(&kept.des, &sent, sizeof kept.des);
    kept.des.nState = 2;
    // Takes the current buffer, so Current() is null until the next NewBuffer; pData is pointed at
    // the kept buffer.
    kept.buffer = std::move(m_current);
    kept.des.pData = kept.buffer.get();
    m_passes.push_back(std::move(kept));
}

void CKeptPasses::StartReplay()
{
    m_bReplay = true;
    m_nNext = 0;
}

int CKeptPasses::SendNext(WriteDataCallBack write, void* user, tag_PASSIMG_DES& returned)
{
    if (m_nNext >= m_passes.size()) return 0;
    Kept& kept = m_passes[m_nNext];
    if (write && !kept.des.bEmpty) {
        const int taken = write(user, int(kept.des.nBank), kept.buffer.get() + kept.des.nStartOffset,
                                kept.des.nEndOffset - kept.des.nStartOffset);
        // A refusal leaves m_nNext unchanged, so the next call retries the same pass.
        if (taken == 0) return kRefused;
    } else if (!write) {
        kept.des.bNotSent = 1;
    }
    std::memcpy(&returned, &kept.des, sizeof returned);
    returned.nState = 3;
    ++m_nNext;
    return 1;
}

bool CKeptPasses::Clear(const uint8_t* inUse, bool withCurrent)
{
    bool freed = false;
    for (const Kept& kept : m_passes)
        if (inUse == kept.buffer.get()) freed = true;
    m_passes.clear();
    if (withCurrent) {
        if (inUse == m_current.get()) freed = true;
        m_current.reset();
        m_ahead.clear();
    }
    m_nNext = 0;
    return freed;
}
