#pragma once
// The pass buffers of a job: the two a long job prepares its passes in by turns (a short job's kept passes have
// buffers of their own), each handed to the write-data callback and released through the release guard; and the
// touch of the first buffers' pages on the pool's first thread while the job start returns and the carriage moves
// to the first pass. Whatever frees or fills the buffers waits for that touch first (WaitForTouch).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "passproc/internal/zeroed_pages.h"

class CConverterPool;
class CKeptPasses;

class CPassBuffers
{
  public:
    // The pool runs the touch; the kept passes make a short job's buffers ahead.
    CPassBuffers(CConverterPool& pool, CKeptPasses& kept) : m_pool(pool), m_kept(kept) {}
    CPassBuffers(const CPassBuffers&) = delete;
    CPassBuffers& operator=(const CPassBuffers&) = delete;

    // Called with each pass buffer before it is released (the buffers made from then on, kept ones included).
    void SetReleaseGuard(BufferReleaseGuard guard) { m_releaseGuard = guard; }
    const BufferReleaseGuard& ReleaseGuard() const { return m_releaseGuard; }

    // The two buffers of bytes each, zero from the start: the pages are touched only by the passes prepared in
    // them.
    void Allocate(size_t bytes);
    // After the touch: both freed.
    void Free();
    bool Has() const { return m_a && m_b; }
    uint8_t* A() const { return m_a.get(); }
    uint8_t* B() const { return m_b.get(); }

    // The job start's last step: the pages of the first two buffers (a long job's two, or two kept-pass buffers
    // made ahead) touched up to dataBytes on the pool's thread; a short job of more than two passes has its third
    // kept-pass buffer made ahead with them, touched once its first pass is prepared (TouchLater).
    void TouchFirst(size_t bufferBytes, size_t dataBytes, bool passCache, int totalPasses);
    // The third kept-pass buffer made ahead and not yet posted.
    bool HasLater() const { return m_touchLater != nullptr; }
    void TouchLater(size_t dataBytes);
    void DropLater() { m_touchLater = nullptr; }
    // Whether a kept-pass buffer had its pages mapped ahead.
    bool TouchedAhead(const uint8_t* buffer) const;
    void WaitForTouch();

  private:
    CConverterPool& m_pool;
    CKeptPasses& m_kept;
    BufferReleaseGuard m_releaseGuard;
    GuardedPages m_a; // zero until a pass is prepared in it
    GuardedPages m_b;
    std::function<void()> m_touchWork;
    bool m_touchPosted = false;
    // The kept-pass buffers mapped ahead: the job start's touch maps the first two, TouchLater the third.
    std::array<const uint8_t*, 3> m_touchedAhead{};
    uint8_t* m_touchLater = nullptr;
};
