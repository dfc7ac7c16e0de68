#pragma once
// What the main window's system menu asks of the machine pages that exist, through the program's hooks: a restored
// backup reloaded into them and the length unit handed to them. Either window may be null or not yet made.
#include "platform/ui/wnd.h"

// The print options page reloads its fields from the parameter block; the maintenance view reloads its settings
// and its exchanged pages show them again.
void ReloadMachinePages(CWnd* printOptions, CWnd* maintView);
// The print options page and the maintenance view's pages show lengths in the unit (0 mm, 1 inch, 2 mil).
void SetMachinePagesUnit(CWnd* printOptions, CWnd* maintView, int unit, LPCTSTR text);
