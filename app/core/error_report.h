#pragma once
// How a window reports an error to the operator without holding the application object: its maker hands the
// function (the program's goes to the application's ReportError: the main window's message line, or the process log
// without a main window).
#include <functional>

#include "platform/ui/uitypes.h"

class CVelkorApp;

// level 0 an error, 1 a warning or notice; text null: the error text of the code.
using ErrorReport = std::function<void(UINT level, UINT code, LPCTSTR text)>;

// The report on app's ReportError (app outlives the function).
ErrorReport ErrorReportOf(CVelkorApp& app);
