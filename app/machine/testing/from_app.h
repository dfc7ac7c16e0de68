/*
 * Gathers the application's parts into the machine pages' owner bundle. The print-options and
 * calibration bundles are derived from that one bundle, so all three refer to the same objects.
 */
#pragma once
// The machine pages' owners as the program's top builds them, from an application of a test's own.
#include "app/core/error_report.h"
#include "app/core/velkor_app.h"
#include "app/machine/machine_pages_owners.h"

inline MachinePagesOwners MachinePagesOwnersOf(CVelkorApp& app)
{
    // The values are braced in the field order of MachinePagesOwners. The step-rate callback
    // captures app by reference, so app must outlive the bundle.
    return {app.Settings(),
            app.ProgramFiles(),
            app.StartState(),
            app.RunSettings(),
            app.MachineConfig(),
            app.DataFiles(),
            app.Machine(),
            app.Road(),
            app.ConfigSet(),
            app.SpecialTasks(),
            app.InkCurves(),
            app.Oem(),
            app,
            ErrorReportOf(app),
            [&app] { app.UpdateMotionPageStepRate(); },
            app.Media(),
            app.Waveform()};
}

inline PrintOptOwners PrintOptOwnersOf(CVelkorApp& app)
{
    return PrintOptOwnersOf(MachinePagesOwnersOf(app));
}

inline CalibOwners CalibOwnersOf(CVelkorApp& app)
{
    return CalibOwnersOf(MachinePagesOwnersOf(app));
}
