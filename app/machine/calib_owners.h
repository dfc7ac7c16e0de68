#pragma once
// What the calibration page CAdjustPage takes of the core; its wizard CCalibWizardDlg takes all but the data files
// and the error report.
#include <functional>

#include "app/core/error_report.h"

class CDataFiles;
class CConfigSet;
class CPrinterSettings;
class CSpecialTasks;
class CRunSettings;
class CMachineConfig;

struct CalibOwners
{
    CPrinterSettings& settings;
    const CRunSettings& runSettings;     // the access level; the message title
    const CMachineConfig& machineConfig; // the calibration resolution, rows unit
    CConfigSet& configSet;               // the head record being calibrated
    CSpecialTasks& specialTasks;         // the calibration prints
    CDataFiles& dataFiles;               // the media list's
    ErrorReport report;
    // The Y step factor of the parameter block changed: the motion page shows it (the program's goes through the
    // main window's link).
    std::function<void()> stepRateChanged;
};
