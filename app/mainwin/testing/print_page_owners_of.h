#pragma once
// The print page's owners as the main window hands them over, from an application of a test's own; errors go to the
// application's report.
#include "app/controls/msg_box_dlg.h"
#include "app/core/velkor_app.h"
#include "app/mainwin/print_page_owners.h"

inline PrintPageOwners PrintPageOwnersOf(CVelkorApp& app)
{
    return {
        app.Road(),          app.Settings(),
        app.Machine(),       app.SpecialTasks(),
        app.ProgramFiles(),  app.RunSettings(),
        app.MachineConfig(), app,
        ErrorReportOf(app),  [&app](UINT textId, UINT type) { return ShowMsgBoxID(app.RunSettings(), textId, type); }};
}
