#pragma once
// Critical sections and event objects.
#include "platform/kernel/velkor_kernel_export.h"
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

VELKOR_KERNEL_INTERFACE_BEGIN

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// Re-entrant, like the platform's critical sections: the owning thread may enter again.
// Write the lock order beside every group of sections that nest.
class CCriticalSection
{
  public:
    void Lock() { m_mutex.lock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }
    // For std::lock_guard / std::unique_lock.
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

  private:
    std::recursive_mutex m_mutex;
};

// Scope lock on a critical section.
class CSingleLock
{
  public:
    explicit CSingleLock(CCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CSingleLock() { m_cs.Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

  private:
    CCriticalSection& m_cs;
};

// Manual- or auto-reset event. Timed waits run on the clock in force (a virtual clock makes a time-out pass at
// once in real terms once the waiting thread has given others a short slice to signal).
// Named events are shared within the process: CEvent::Open or a second construction with the same name refers
// to the same event object (the second construction's reset mode and initial state are then ignored, as with the
// platform's named events). The name lives as long as one CEvent refers to it.
// Pulse on a manual-reset event releases every thread waiting at that moment; on an auto-reset event it releases
// one of them; with nobody waiting it does nothing. The event is left non-signalled either way.
class CEvent
{
  public:
    CEvent(bool manualReset, bool initiallySignalled, const std::string& name = {});
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    // Wakes waiters without leaving the event signalled (a pulse).
    void Pulse();
    // True when signalled within ms (INFINITE waits for ever). An auto-reset event is reset by the wait it ends.
    bool Wait(uint32_t ms = INFINITE);
    bool IsSet() const;
    const std::string& Name() const;
    // Threads blocked in Wait right now (for tests that must know a waiter is in place before they pulse).
    int WaiterCount() const;

    // An existing named event of this process, or null.
    static std::shared_ptr<CEvent> Open(const std::string& name);

  private:
    struct State;
    explicit CEvent(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

VELKOR_KERNEL_INTERFACE_END
