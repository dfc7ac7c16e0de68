#include "app/taskdlg/queue_task_dlg.h"

#include "app/controls/layout_set_dlg.h"
#include "app/inkdlg/ink_volume_dlg.h"
#include "app/inkdlg/white_background_dlg.h"
#include "app/taskdlg/task_settings_dlg.h"

#include <memory>

namespace {

// The dialogs the task settings dialog opens: the layer layouts' set-up from its layout list, the white
// background layer of the file from its button, and the ink volume estimate of the task from its button.
void OpenDialogsFrom(CTaskSettingsDlg& dlg, const TaskDlgOwners& owners)
{
    dlg.SetLayoutSetup([&dlg, &owners] {
        CLayoutSetDlg layouts(owners.dataFiles, owners.runSettings, owners.profile, &dlg);
        (void)layouts.DoModal();
        return layouts.IsModified();
    });
    dlg.SetWhiteBackground([&dlg, &owners](const std::string& file, int colourChannels) {
        CWhiteBackgroundDlg white(owners.machineConfig, &dlg);
        white.m_nColourChannels = colourChannels;
        (void)white.SetFile(file.c_str());
    });
    dlg.SetInkVolume([&dlg, &owners](const tag_PRINT_TASKITEM& task) {
        CInkVolumeDlg ink(owners.configSet, owners.machineConfig, task, &dlg);
        (void)ink.DoModal();
    });
}

} // namespace

int CQueueTaskDlg::AskNewTask(const std::string& path, BOOL onlyAdd, tag_PRINT_TASKITEM& task)
{
    CTaskSettingsDlg dlg(m_owners, m_parent);
    OpenDialogsFrom(dlg, m_owners);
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
    CTaskSettingsDlg dlg(m_owners, m_parent);
    OpenDialogsFrom(dlg, m_owners);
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
