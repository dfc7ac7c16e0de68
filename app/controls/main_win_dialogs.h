#pragma once
// The main window's questions and machine operations for the core: the skinned message box, the wait dialog and
// the media dialogs.
// The main window has one made and installed on the application object while it lives. Its media dialogs run their
// machine steps through the application (the owners' runMachineOp), that is through these dialogs.
#include "app/controls/media_dlgs.h"
#include "app/controls/wait_dlg.h"
#include "app/core/app_dialogs.h"

class CWnd;

class CMainWinDialogs : public CAppDialogs
{
  public:
    CMainWinDialogs(MediaDlgOwners owners, CWnd* parent) : m_owners(std::move(owners)), m_parent(parent) {}

    INT_PTR AskMsgBoxID(UINT textId, UINT type) override;
    MachineOpOutcome RunMachineOp(const MachineOpParams& params, UINT textId) override;
    BOOL AskMediaThickness(const MediaThicknessAsk& values) override;
    BOOL AskMaterialInfo(MaterialInfoAsk& values) override;
    int EndOpenQuestions() override;

    // What runs the operations instead of the driver (tests; null: the driver).
    void SetRunner(CWaitDlg::Runner runner) { m_runner = std::move(runner); }

  private:
    MediaDlgOwners m_owners;
    CWnd* m_parent;
    CWaitDlg::Runner m_runner;
};
