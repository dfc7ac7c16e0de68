#pragma once
// The core's link to the main window. The main window implements it and installs it on the application object
// while it lives; the core calls nothing of the main window otherwise. With no link installed each call does what
// the program does without a main window: nothing (a report is then only logged).
#include "platform/ui/uitypes.h"

struct tag_PRINT_TASKITEM;
struct tag_PRINT_RECORD;
class CPrintQueue;

class CMainDlgLink
{
  public:
    virtual ~CMainDlgLink() = default;

    // The main dialog's error reporter: message line, report window when visible, daily error log. level 0 an
    // error, 1 a warning or notice; text null: the error text of the code.
    virtual void LogMessage(UINT level, UINT code, LPCTSTR text) = 0;
    // Clears the message line.
    virtual void ClearMessageLine() = 0;
    // Line 0 of the run-information panel: the task (null: none).
    virtual void ShowTaskStatus(const tag_PRINT_TASKITEM* task) = 0;
    // Hands the speed level to the work view, limited to at most 3 (written back).
    virtual void SetWorkViewSpeed(int* speedLevel) = 0;
    // Hands the print start position of the parameter block to the work view.
    virtual void ShowStartPosition() = 0;
    virtual void EnableKeyboardMove(BOOL on) = 0;
    // state: 0 idle, 1 printing, 2 paused.
    virtual void UpdateButtonsForState(int state) = 0;
    virtual void UpdateRollModeButton() = 0;
    // Appends the record to the print record file and the print records window; FALSE when it was not written.
    virtual BOOL AddPrintRecord(tag_PRINT_RECORD* record) = 0;
    // The work view's progress: state, pass index, rate (m^2 per hour), printed length (mm), elapsed seconds, flags.
    virtual void UpdateWorkViewProgress(int state, int pass, float rate, float length, UINT elapsed, UINT flags) = 0;
    // The work view shows a task chosen in the queue (only while no job prints and the work view is visible).
    virtual void ShowTaskInWorkView(const tag_PRINT_TASKITEM* task) = 0;
    // The work view starts the display of a job of task.
    virtual void ShowTaskStarted(const tag_PRINT_TASKITEM* task) = 0;
    // The print queue's head row was set by the road (status, value, flag): the queue is the application's and its
    // list window follows it by itself; this tells the main window what the road did.
    virtual void SetQueueHeadStatus(int status, int value, int flag) = 0;
    // The maintenance pages, when they exist: the waveform name on the head voltage page, a refresh of the head
    // height page, the Y step scale factor on the motion page.
    virtual void ShowWaveformName(LPCTSTR name) = 0;
    virtual void RefreshHeadHeightPage() = 0;
    virtual void SetMotionStepFactor(float factor) = 0;
    // The current carriage (X) and media (Y) positions shown by the main window.
    virtual void ShowCarriagePosition(int x, int y) = 0;
    // The main window's media display shows the measured media again.
    virtual void RefreshMediaDisplay() {}
    // The carriage (X) and media (Y) positions the main window keeps from its status polls; FALSE when it keeps
    // none.
    virtual BOOL GetCurrentPositions(int* /*x*/, int* /*y*/) { return FALSE; }
};
