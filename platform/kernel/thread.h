#pragma once
// Threads with a stop flag and a priority hint. A CThread is always joined: by Join, or by its destructor,
// which sets the stop flag first.
#include <atomic>
#include <functional>
#include <thread>

enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

class CThread {
public:
    CThread() = default;
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts body on a new thread; false when one is already running. The body polls StopRequested().
    bool Start(std::function<void(CThread&)> body, ThreadPriority priority = ThreadPriority::Normal);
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

// Applies a priority hint to the calling thread (best effort: Linux may refuse raising it without rights).
void SetCurrentThreadPriority(ThreadPriority priority);
