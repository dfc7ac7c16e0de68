#pragma once
// CStartupShutdown: the main window's start-up and shut-down runs. Each runs on a thread of its own (or, for tests
// on the virtual clock, step by step on the caller's), the start-up from the window's initialisation, the shut-down
// from the orderly exit; what each shows goes through the window's check list (CStartupView). It keeps the hand-offs
// between the runs and the exits asked: an exit asked from outside before the start-up ended follows that end, and
// one asked once the shut-down began is already served.
#include "app/core/startup_sequence.h"
#include "platform/kernel/thread.h"
#include "platform/ui/uitypes.h"

class CMachineMonitor;
class CWnd;

class CStartupShutdown
{
  public:
    // The runs of sequence, showing through view (the window, whose handle the start-up reports to the board) and
    // reaching the board through monitor.
    CStartupShutdown(CStartupSequence sequence, CStartupView& view, CWnd& window, CMachineMonitor& monitor)
        : m_sequence(std::move(sequence)), m_view(view), m_window(window), m_monitor(monitor)
    {
    }
    ~CStartupShutdown() { JoinThreads(); }
    CStartupShutdown(const CStartupShutdown&) = delete;
    CStartupShutdown& operator=(const CStartupShutdown&) = delete;

    // TRUE: no thread is started; the caller runs the steps itself on the UI thread. Set before the start-up.
    void SetStepsByCaller(BOOL on) { m_bStepsByCaller = on; }
    BOOL StepsByCaller() const { return m_bStepsByCaller; }

    // The start-up thread: its first wait, then the steps. FALSE when the thread could not be started (none is
    // started when the caller runs the steps).
    BOOL StartStartup();
    // The whole start-up after its first wait; the window is told of each row and of the end.
    void StartupSteps();
    // The start-up's end handled by the window: TRUE when an exit was asked from outside meanwhile, which the
    // shut-down now serves.
    BOOL StartupEnded();
    // An exit asked from outside: TRUE when it waits for the start-up's end, FALSE when the start-up has ended and
    // the shut-down may begin now.
    BOOL DeferExitToStartupEnd();

    // The orderly exit has begun (before the window parks the machine), then its thread starts: its first wait,
    // then the steps.
    void MarkShutdownBegun() { m_bShutdownBegun = 1; }
    BOOL ShutdownBegun() const { return m_bShutdownBegun; }
    void StartShutdown();
    // The shut-down after its first wait; the window is told of its end.
    void ShutdownSteps();
    // The shut-down's thread joined, once it posted its end.
    void JoinShutdown() { m_shutdownThread.Join(); }
    // Both threads joined.
    void JoinThreads();

  private:
    CStartupSequence m_sequence;
    CStartupView& m_view;
    CWnd& m_window;
    CMachineMonitor& m_monitor;
    BOOL m_bStepsByCaller = FALSE;
    // An exit asked from outside while the start-up ran; the start-up's end handled (on the UI thread); the
    // shut-down begun.
    int m_bOutsideExitAsked = 0;
    int m_bStartupDoneSeen = 0;
    int m_bShutdownBegun = 0;
    CThread m_startupThread, m_shutdownThread;
};
