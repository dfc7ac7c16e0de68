/*
 * Runs the main window's message boxes and machine operations as modal dialogs on the application,
 * returning the operation's result and cancel flag together once the dialog closes.
 */
#include "app/mainwin/app_dialogs.h"

#include "app/core/velkor_app.h"
#include "app/mainwin/msg_box_dlg.h"

INT_PTR CMainWinDialogs::AskMsgBoxID(UINT textId, UINT type)
{
    return ShowMsgBoxID(m_app, textId, type);
}

MachineOpOutcome CMainWinDialogs::RunMachineOp(const MachineOpParams& params, UINT textId)
{
    CAysnExeDlg dlg(m_app, m_parent);
    (void)dlg.SetOperation(params.op, textId);
    dlg.m_params = params;
    if (m_runner) dlg.SetRunner(m_runner);
    (void)dlg.DoModal();
    return {dlg.GetResult(), dlg.GetCancelFlag()};
}
