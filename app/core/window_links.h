#pragma once
// CWindowLinks: what the main window installs for the core to reach it: its link (CMainDlgLink), its questions and
// machine operations (CAppDialogs) and the task settings dialog the print queue asks (CQueueTaskDialog). Each is
// null until installed; the installer keeps it alive while it is installed. Without them no question is answered
// Yes or OK, no machine operation runs, and a report reaches the process log only.
// UI thread only.
#include "app/core/app_dialogs.h"
#include "app/core/error_report.h"
#include "platform/ui/uitypes.h"

class CMainDlgLink;
class CQueueTaskDialog;

class CWindowLinks
{
  public:
    CWindowLinks() = default;
    CWindowLinks(const CWindowLinks&) = delete;
    CWindowLinks& operator=(const CWindowLinks&) = delete;

    void SetMainDlgLink(CMainDlgLink* link) { m_pMainLink = link; }
    CMainDlgLink* MainDlgLink() const { return m_pMainLink; }
    void SetAppDialogs(CAppDialogs* dialogs) { m_pDialogs = dialogs; }
    CAppDialogs* Dialogs() const { return m_pDialogs; }
    void SetQueueTaskDialog(CQueueTaskDialog* dialog) { m_pQueueTaskDialog = dialog; }
    CQueueTaskDialog* QueueTaskDialog() const { return m_pQueueTaskDialog; }

    // The question of textId through the installed dialogs; IDCANCEL (logged) without them.
    INT_PTR AskMsgBoxID(UINT textId, UINT type);
    // The operation behind the wait dialog; nothing done (logged) without the dialogs.
    MachineOpOutcome RunMachineOp(const MachineOpParams& params, UINT textId);
    // The work-ready dialog (the value the operator gave into value); FALSE without the dialogs.
    BOOL RunWorkReadyDialog(UINT* value);
    // Hands an error (level 0) or a warning or notice (level 1) to the main window's error reporter (text null:
    // the error text of the code); without a main window it only reaches the process log.
    void Report(UINT level, UINT code, LPCTSTR text);
    // Report as the function the owners take (this object outlives it).
    ErrorReport ReportFunction()
    {
        return [this](UINT level, UINT code, LPCTSTR text) { Report(level, code, text); };
    }

  private:
    CMainDlgLink* m_pMainLink = nullptr;
    CAppDialogs* m_pDialogs = nullptr;
    CQueueTaskDialog* m_pQueueTaskDialog = nullptr;
};
