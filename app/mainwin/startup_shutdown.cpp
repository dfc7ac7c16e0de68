/*
 * Runs the start-up and shut-down steps on threads of their own after a short wait, or leaves them
 * to the caller. It also keeps the flags by which an outside exit waits for the start-up's end.
 */
#include "app/mainwin/startup_shutdown.h"

#include "platform/kernel/clock.h"
#include "platform/ui/wnd.h"

BOOL CStartupShutdown::StartStartup()
{
    if (m_bStepsByCaller) return TRUE;
    return m_startupThread.Start([this](CThread&) {
        // The start-up waits one second before its steps; the shut-down waits a tenth of a second.
        Sleep(1000);
        StartupSteps();
    });
}

void CStartupShutdown::StartupSteps()
{
    m_sequence.Startup(m_view, m_monitor, m_window.GetSafeHwnd());
}

BOOL CStartupShutdown::StartupEnded()
{
    m_bStartupDoneSeen = 1;
    return m_bOutsideExitAsked;
}

BOOL CStartupShutdown::DeferExitToStartupEnd()
{
    if (m_bStartupDoneSeen) return FALSE;
    m_bOutsideExitAsked = 1;
    return TRUE;
}

void CStartupShutdown::StartShutdown()
{
    if (m_bStepsByCaller) return;
    (void)m_shutdownThread.Start([this](CThread&) {
        Sleep(100);
        ShutdownSteps();
    });
}

void CStartupShutdown::ShutdownSteps()
{
    m_sequence.Shutdown(m_view, m_monitor);
}

void CStartupShutdown::JoinThreads()
{
    m_startupThread.Join();
    m_shutdownThread.Join();
}
