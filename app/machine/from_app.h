#pragma once
// What the makers that hold the application (the maintenance view, the pages' host, tests) hand the machine pages.
#include "app/core/velkor_app.h"
#include "app/machine/calib_owners.h"
#include "app/machine/error_report.h"
#include "app/machine/print_opt_view.h"

// The error report on the application's error reporter.
inline MachineErrorReport ErrorReportOf(CVelkorApp& app)
{
    return [&app](UINT level, UINT code, LPCTSTR text) { app.ReportError(level, code, text); };
}

inline PrintOptOwners PrintOptOwnersOf(CVelkorApp& app)
{
    return {app.Settings(), app.Program(), app.DataFiles(), app.Machine(), app.Road(), app.ConfigSet(), app};
}

inline CalibOwners CalibOwnersOf(CVelkorApp& app)
{
    return {app.Settings(),
            app.Program(),
            app.ConfigSet(),
            app.SpecialTasks(),
            app.DataFiles(),
            ErrorReportOf(app),
            [&app] { app.UpdateMotionPageStepRate(); }};
}
