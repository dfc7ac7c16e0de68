#include "platform/kernel/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>

#include "platform/kernel/log.h"

CThread::~CThread()
{
    Stop();
    // Only a body that destroys its own CThread gets here with a joinable thread; it cannot join itself.
    if (m_thread.joinable()) m_thread.detach();
}

bool CThread::Start(std::function<void(CThread&)> body, ThreadPriority priority)
{
    if (!body) {
        Log(LogLevel::Error, "kernel", "thread started without a body");
        return false;
    }
    if (m_running.load()) {
        Log(LogLevel::Warning, "kernel", "thread started while it still runs");
        return false;
    }
    if (m_thread.joinable()) m_thread.join(); // a finished run not yet joined
    m_stop.store(false);
    m_running.store(true);
    try {
        m_thread = std::thread([this, body = std::move(body), priority] {
            SetCurrentThreadPriority(priority);
            try {
                body(*this);
            } catch (const std::exception& e) {
                Log(LogLevel::Error, "kernel", std::string("thread ended by an exception: ") + e.what());
            } catch (...) {
                Log(LogLevel::Error, "kernel", "thread ended by an exception");
            }
            m_running.store(false);
        });
    } catch (const std::exception& e) {
        Log(LogLevel::Error, "kernel", std::string("cannot start a thread: ") + e.what());
        m_running.store(false);
        return false;
    }
    return true;
}

void CThread::Join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CThread::Stop()
{
    RequestStop();
    Join();
}

void SetCurrentThreadPriority(ThreadPriority priority)
{
    // Under the normal scheduler a thread's nice value is its own on Linux. Raising above normal needs rights
    // the programs usually lack; the refusal is harmless, so it is ignored.
    int nice = 0;
    switch (priority) {
    case ThreadPriority::Idle:
        nice = 19;
        break;
    case ThreadPriority::Lowest:
        nice = 10;
        break;
    case ThreadPriority::BelowNormal:
        nice = 5;
        break;
    case ThreadPriority::Normal:
        nice = 0;
        break;
    case ThreadPriority::AboveNormal:
        nice = -5;
        break;
    case ThreadPriority::Highest:
        nice = -10;
        break;
    case ThreadPriority::TimeCritical:
        nice = -15;
        break;
    }
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    if (getpriority(PRIO_PROCESS, tid) == nice) return;
    (void)setpriority(PRIO_PROCESS, tid, nice);
}
