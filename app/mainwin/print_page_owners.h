#pragma once
// What the print page's windows (the frame CPrintPageFrame, the top view CTopView with its work view CWorkView, its
// folder tree CFolderView and its preview list CPreviewList, the queue's list window CQueueListView) take of the core:
// each keeps only the owners it uses of these.
#include <functional>

#include "app/core/error_report.h"
#include "platform/ui/uitypes.h"

class CPrintRoad;
class CPrinterSettings;
class CMachineOps;
class CSpecialTasks;
class CProgramFiles;
class CRunSettings;
class CMachineConfig;
class CSettingsFile;

struct PrintPageOwners
{
    CPrintRoad& road;
    CPrinterSettings& settings;
    CMachineOps& machine;
    CSpecialTasks& specialTasks;
    // The program folder and the file filter; the operator's unit; the machine type, image sources and preview
    // colours.
    const CProgramFiles& files;
    const CRunSettings& runSettings;
    const CMachineConfig& machineConfig;
    // The profile (PRINTER\WORKVIEW_HEIGHT, PRINTER\BrowseDir).
    CSettingsFile& profile;
    // An error for the operator: the main window's message line, or the process log without a main window.
    ErrorReport report;
    // A question to the operator in the program's message box (a text of the language pack): the answer.
    std::function<INT_PTR(UINT textId, UINT type)> ask;
};
