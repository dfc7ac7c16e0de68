#include "app/taskdlg/queue_task_dlg.h"

#include "app/taskdlg/rprint_dlg.h"

#include <memory>

int CQueueTaskDlg::AskNewTask(const std::string& path, BOOL onlyAdd, tag_PRINT_TASKITEM& task)
{
    CRPrintDialog dlg(m_app, m_parent);
    dlg.SetAddOnly(onlyAdd != FALSE);
    if (!dlg.LoadFromFile(path)) return -1;
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    const std::unique_ptr<tag_PRINT_TASKITEM> built(dlg.ReleaseTask());
    if (!built) return IDCANCEL;
    task = *built;
    return IDOK;
}

int CQueueTaskDlg::EditTask(tag_PRINT_TASKITEM& task)
{
    CRPrintDialog dlg(m_app, m_parent);
    if (!dlg.LoadTaskItem(&task)) return IDCANCEL;
    m_pEditing = &dlg;
    const INT_PTR answer = dlg.DoModal();
    m_pEditing = nullptr;
    return int(answer);
}

void CQueueTaskDlg::DropEditedTask()
{
    if (m_pEditing) m_pEditing->DropTask();
}
