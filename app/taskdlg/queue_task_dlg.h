#pragma once
// The task settings dialog as the print queue asks it: the task of a new print file (added at the end, or started
// at once), and the properties of a queued task. The program makes one and installs it on the application object
// while it runs.
#include "app/core/print_queue.h"
#include "app/taskdlg/task_settings_dlg.h"

class CWnd;

class CQueueTaskDlg : public CQueueTaskDialog
{
  public:
    explicit CQueueTaskDlg(TaskDlgOwners owners, CWnd* parent = nullptr) : m_owners(std::move(owners)), m_parent(parent)
    {
    }

    int AskNewTask(const std::string& path, BOOL onlyAdd, tag_PRINT_TASKITEM& task) override;
    int EditTask(tag_PRINT_TASKITEM& task) override;
    void DropEditedTask() override;

  private:
    TaskDlgOwners m_owners;
    CWnd* m_parent;
    CTaskSettingsDlg* m_pEditing = nullptr; // the properties dialog while it shows a queued task
};
