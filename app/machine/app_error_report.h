#pragma once
// The machine pages' error report on the application's error reporter, for the makers that hold the application.
#include "app/core/velkor_app.h"
#include "app/machine/error_report.h"

inline MachineErrorReport ErrorReportOf(CVelkorApp& app)
{
    return [&app](UINT level, UINT code, LPCTSTR text) { app.ReportError(level, code, text); };
}
