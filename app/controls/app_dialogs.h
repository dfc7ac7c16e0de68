#pragma once
// The main window's questions and machine operations for the core: the skinned message box, the wait dialog and
// the media dialogs.
// The main window makes one and installs it on the application object (CVelkorApp::SetAppDialogs) while it
// lives.
#include "app/controls/wait_dlg.h"
#include "app/core/machine_op.h"

class CVelkorApp;
class CWnd;

class CMainWinDialogs : public CAppDialogs
{
  public:
    CMainWinDialogs(CVelkorApp& app, CWnd* parent) : m_app(app), m_parent(parent) {}

    INT_PTR AskMsgBoxID(UINT textId, UINT type) override;
    MachineOpOutcome RunMachineOp(const MachineOpParams& params, UINT textId) override;
    BOOL AskMediaThickness(const MediaThicknessAsk& values) override;
    BOOL AskMaterialInfo(MaterialInfoAsk& values) override;
    int EndOpenQuestions() override;

    // What runs the operations instead of the driver (tests; null: the driver).
    void SetRunner(CAysnExeDlg::Runner runner) { m_runner = std::move(runner); }

  private:
    CVelkorApp& m_app;
    CWnd* m_parent;
    CAysnExeDlg::Runner m_runner;
};
