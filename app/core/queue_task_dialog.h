#pragma once
#include <string>

#include "common/task_records.h"
#include "platform/ui/uitypes.h"

// The task settings dialog as the queue asks it for a new file's task.
class CQueueTaskDialog
{
  public:
    virtual ~CQueueTaskDialog() = default;
    // Fills task for the file; IDOK or IDCANCEL, or -1 when the file cannot be read. onlyAdd: the task is only
    // queued, not started.
    virtual int AskNewTask(const std::string& path, BOOL onlyAdd, tag_PRINT_TASKITEM& task) = 0;
    // The dialog on a queued task (properties); IDOK when the operator changed it.
    virtual int EditTask(tag_PRINT_TASKITEM& task) = 0;
    // The task being edited left the queue while the dialog shows it: the dialog lets go of it.
    virtual void DropEditedTask() {}
};
