#pragma once
// The owner bundles of the windows and of the automation object, built from the application: what each window takes
// of the core (its owners, the profile, the UI thread) and what it asks of the application beyond them. The program's
// top hands them to the windows it makes; the windows' tests build their windows on an application of their own
// through the same functions, so that a window under test is wired as the program wires it.
#include "app/automation/automation.h"
#include "app/controls/media_dlgs.h"
#include "app/core/task_setup.h"
#include "app/machine/machine_pages_owners.h"
#include "app/mainwin/print_page_owners.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/taskdlg/task_settings_dlg.h"

class CVelkorApp;

// The media dialogs (the thickness, lifter and media position dialogs).
MediaDlgOwners MediaDlgOwnersOf(CVelkorApp& app);
// The machine pages, and the print options page and the calibration page as the machine pages hand them over.
MachinePagesOwners MachinePagesOwnersOf(CVelkorApp& app);
PrintOptOwners PrintOptOwnersOf(CVelkorApp& app);
CalibOwners CalibOwnersOf(CVelkorApp& app);
// The task rules, and the task settings dialog that makes them.
TaskSetupOwners TaskSetupOwnersOf(CVelkorApp& app);
TaskDlgOwners TaskDlgOwnersOf(CVelkorApp& app);
// The print page's windows, as the main window hands them their owners.
PrintPageOwners PrintPageOwnersOf(CVelkorApp& app);
// The automation object over the application's owners.
AutomationOwners AutomationOwnersOf(CVelkorApp& app);
// The main window: its owners and every call it makes beyond them (the print road, the media, the dialogs of the
// other rooms, which take the window as their parent).
MainDlgOwners MainDlgOwnersOf(CVelkorApp& app);
