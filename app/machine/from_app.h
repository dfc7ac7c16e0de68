#pragma once
// What the makers that hold the application (the maintenance view, the pages' host, tests) hand the machine pages.
#include "app/core/error_report.h"
#include "app/core/velkor_app.h"
#include "app/machine/calib_owners.h"
#include "app/machine/print_opt_view.h"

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
