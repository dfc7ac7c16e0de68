/*
 * Implements the application's dialog calls on the main window. Each call builds a modal dialog
 * over m_parent from the stored owners, runs it and hands the outcome back. Message boxes go
 * through ShowMsgBoxID, and machine operations run inside a wait dialog, using the set runner when
 * there is one.
 */
#include "app/controls/main_win_dialogs.h"

#include "app/controls/material_info_dlg.h"
#include "app/controls/media_thickness_dlg.h"
#include "app/controls/msg_box_dlg.h"

INT_PTR CMainWinDialogs::AskMsgBoxID(UINT textId, UINT type)
{
    return ShowMsgBoxID(m_owners.runSettings, textId, type);
}

int CMainWinDialogs::EndOpenQuestions()
{
    return CMsgBoxDlg::EndOpenBoxes();
}

MachineOpOutcome CMainWinDialogs::RunMachineOp(const MachineOpParams& params, UINT textId)
{
    CWaitDlg dlg(m_owners.machine, m_owners.runSettings, m_parent);
    (void)dlg.SetOperation(params.op, textId);
    dlg.m_params = params;
    if (m_runner) dlg.SetRunner(m_runner);
    (void)dlg.DoModal();
    // The result and the cancel flag are read only after the dialog has closed.
    return {dlg.GetResult(), dlg.GetCancelFlag()};
}

BOOL CMainWinDialogs::AskMediaThickness(const MediaThicknessAsk& values)
{
    CMediaThicknessDlg dlg(m_owners, m_parent);
    dlg.SetValues(values);
    return dlg.DoModal() == IDOK ? TRUE : FALSE;
}

BOOL CMainWinDialogs::AskMaterialInfo(MaterialInfoAsk& values)
{
    CMaterialInfoDlg dlg(m_owners.runSettings, m_parent);
    dlg.m_fEdge = values.edgeMm;
    dlg.m_fWidth = values.widthMm;
    dlg.m_fThickness = values.thicknessMm;
    dlg.m_bThicknessMeasured = values.thicknessMeasured;
    // Values are copied back only on OK; thicknessMeasured is passed in and never read back.
    if (dlg.DoModal() != IDOK) return FALSE;
    values.edgeMm = dlg.m_fEdge;
    values.widthMm = dlg.m_fWidth;
    values.thicknessMm = dlg.m_fThickness;
    return TRUE;
}
