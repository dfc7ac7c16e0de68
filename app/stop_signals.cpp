#include "app/internal/stop_signals.h"

#include "app/core/velkor_app.h"
#include "platform/kernel/log.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace {

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // A closed terminal or a logout: the program ends as it does on SIGTERM, never in the middle of a job.
    sigaddset(&set, SIGHUP);
    // The thread's own wake-up at its end.
    sigaddset(&set, SIGUSR2);
    return set;
}

std::atomic<bool> g_signalsEnd{false};

} // namespace

CStopSignals::CStopSignals()
{
    const sigset_t set = StopSignalSet();
    (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void CStopSignals::Start(unsigned long uiThread)
{
    m_thread = std::thread([uiThread] {
        const sigset_t set = StopSignalSet();
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            if (g_signalsEnd.load()) return;
            if (signal == SIGUSR2) continue;
            if (!PostThreadMessage(uiThread, CVelkorApp::kExitRequestMessage, WPARAM(signal), 0))
                Logf(LogLevel::Warning, "velkor", "signal %d could not be handed to the program", signal);
        }
    });
}

CStopSignals::~CStopSignals()
{
    if (!m_thread.joinable()) return;
    g_signalsEnd = true;
    (void)pthread_kill(m_thread.native_handle(), SIGUSR2);
    m_thread.join();
}
