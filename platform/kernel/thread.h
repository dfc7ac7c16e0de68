#pragma once
// Threads with a stop flag and a priority hint. A CThread is always joined: by Join, or by its destructor,
// which sets the stop flag first. (The one exception: a body that destroys its own CThread cannot join itself;
// the thread is then detached. Join called from the body itself returns at once.) An exception leaving the body
// is logged (module "kernel") and ends the thread, not the process.
#include "platform/kernel/velkor_kernel_export.h"
#include <atomic>
#include <functional>
#include <thread>

VELKOR_KERNEL_INTERFACE_BEGIN

enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

class CThread
{
  public:
    CThread() = default;
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts body on a new thread; false when one is already running. The body polls StopRequested().
    [[nodiscard]] bool Start(std::function<void(CThread&)> body, ThreadPriority priority = ThreadPriority::Normal);
    void RequestStop() { m_stop.store(true); }
    bool StopRequested() const { return m_stop.load(); }
    bool IsRunning() const { return m_running.load(); }
    // Joins the thread (no-op when none); does not set the stop flag.
    void Join();
    // Sets the stop flag and joins.
    void Stop();

  private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
};

// Applies a priority hint to the calling thread as its nice value (Idle 19, Lowest 10, BelowNormal 5, Normal 0,
// AboveNormal -5, Highest -10, TimeCritical -15). Best effort: Linux refuses raising it without rights, and the
// refusal is ignored.
void SetCurrentThreadPriority(ThreadPriority priority);

VELKOR_KERNEL_INTERFACE_END
