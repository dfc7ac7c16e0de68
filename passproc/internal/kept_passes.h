#pragma once
// The kept passes of a short job: every pass it sent, each with the buffer it was prepared in, so that the same job
// can be printed again without image processing. The list owns the buffers: Clear frees them.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "common/job_records.h"
#include "passproc/internal/zeroed_pages.h"

class CKeptPasses
{
  public:
    // A refused write: the same pass goes out on the next call.
    static constexpr int kRefused = -9;

    // The buffer the next pass is prepared in: fresh zeroed pages of bytes (null when they cannot be had), handed
    // to the write callback through guard when freed. A buffer made ahead of that size is handed out first.
    uint8_t* NewBuffer(size_t bytes, BufferReleaseGuard guard);
    // Makes a zeroed buffer of bytes ahead for a later NewBuffer (its pages may be touched meanwhile): the buffer,
    // or null when it cannot be had.
    uint8_t* MakeAhead(size_t bytes, BufferReleaseGuard guard);
    uint8_t* Current() const { return m_current.get(); }
    // Keeps the pass just sent with the buffer it was prepared in; the copy is stored as prepared (state 2).
    void KeepSent(const tag_PASSIMG_DES& sent);
    size_t Size() const { return m_passes.size(); }
    bool Empty() const { return m_passes.empty(); }
    const tag_PASSIMG_DES& At(size_t i) const { return m_passes[i].des; }

    // Replay from the first kept pass; the kept passes stay for a further replay.
    void StartReplay();
    void EndReplay() { m_bReplay = false; }
    bool Replaying() const { return m_bReplay; }
    // Sends the next kept pass through write, called with user (an empty one is not written; without write it is marked
    // not sent) and copies it, as sent, into returned: 1 sent, 0 none left, kRefused when write refused it (still
    // next).
    int SendNext(WriteDataCallBack write, void* user, tag_PASSIMG_DES& returned);

    // Frees every kept pass, and with withCurrent the buffer of the pass being prepared; true when inUse pointed
    // into a freed buffer.
    bool Clear(const uint8_t* inUse, bool withCurrent);
    // Frees the buffer of the pass being prepared and the buffers made ahead.
    void DropCurrent()
    {
        m_current.reset();
        m_ahead.clear();
    }

  private:
    struct Kept
    {
        tag_PASSIMG_DES des{};
        GuardedPages buffer;
    };
    std::vector<Kept> m_passes;
    GuardedPages m_current; // the pass being prepared
    std::deque<GuardedPages> m_ahead;
    size_t m_nNext = 0; // the next pass a replay sends
    bool m_bReplay = false;
};
