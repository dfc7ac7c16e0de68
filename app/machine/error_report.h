#pragma once
// How a machine page reports an error to the operator: its maker hands the function (the program's goes to the
// application's error reporter, the main window's message line, or the process log without a main window).
#include <functional>

#include "platform/ui/uitypes.h"

// level 0 an error, 1 a warning or notice; text null: the error text of the code.
using MachineErrorReport = std::function<void(UINT level, UINT code, LPCTSTR text)>;
