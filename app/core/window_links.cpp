/*
 * Forwards each call from the core to what the main window installed and falls back when the
 * pointer it needs is null. Questions, machine operations and the work-ready dialog go through
 * m_pDialogs. Reports go through m_pMainLink and otherwise reach the log, with level 0 as an error
 * and any other level as a warning.
 */
#include "app/core/window_links.h"

#include "app/core/internal/app_log.h"
#include "app/core/main_dlg_link.h"
#include "platform/kernel/log.h"

INT_PTR CWindowLinks::AskMsgBoxID(UINT textId, UINT type)
{
    if (!m_pDialogs) {
        Logf(LogLevel::Warning, kAppLogModule, "question %u not asked: no main window", textId);
        return IDCANCEL;
    }
    return m_pDialogs->AskMsgBoxID(textId, type);
}

MachineOpOutcome CWindowLinks::RunMachineOp(const MachineOpParams& params, UINT textId)
{
    if (!m_pDialogs) {
        Logf(LogLevel::Warning, kAppLogModule, "machine operation %u not run: no main window", params.op);
        return {};
    }
    return m_pDialogs->RunMachineOp(params, textId);
}

BOOL CWindowLinks::RunWorkReadyDialog(UINT* value)
{
    // With no dialogs installed, the dialog is never run and value is left untouched.
    return m_pDialogs && m_pDialogs->RunWorkReadyDialog(value) ? TRUE : FALSE;
}

void CWindowLinks::Report(UINT level, UINT code, LPCTSTR text)
{
    if (m_pMainLink) {
        m_pMainLink->LogMessage(level, code, text);
        return;
    }
    // Without a main window the report reaches the process log only.
    Logf(level == 0 ? LogLevel::Error : LogLevel::Warning, kAppLogModule, "report %u: %s", code, text ? text : "");
}
