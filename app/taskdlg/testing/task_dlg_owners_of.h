#pragma once
// The task settings dialog's owners as the program's top builds them, from an application of a test's own.
#include "app/core/task_setup.h"
#include "app/core/velkor_app.h"
#include "app/taskdlg/rprint_dlg.h"

#include <memory>

inline TaskDlgOwners TaskDlgOwnersOf(CVelkorApp& app)
{
    return {app.Settings(),
            app.RunSettings(),
            app.MachineConfig(),
            app.DataFiles(),
            app.ConfigSet(),
            app,
            [&app](CTaskSetup::MessageFn message) {
                return std::make_unique<CTaskSetup>(TaskSetupOwnersOf(app), std::move(message));
            }};
}
