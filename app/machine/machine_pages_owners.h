#pragma once
// What the machine pages take of the core: the owners they use, the profile, the error report, and what they ask of
// the application beyond its owners. app/bundles builds it for the program's top, which hands it to CMachinePages,
// which hands each page what that page uses.
#include <functional>

#include "app/core/error_report.h"
#include "app/machine/calib_owners.h"
#include "app/machine/print_opt_view.h"
#include "platform/ui/uitypes.h"

class CPrinterSettings;
class CDataFiles;
class CMachineOps;
class CPrintRoad;
class CConfigSet;
class CSpecialTasks;
class CInkCurveFileMan;
class CMediaOps;
class CHeadWaveform;
class COemInfoVector;
class CProgramFiles;
class CStartState;
class CRunSettings;
class CMachineConfig;
class CSettingsFile;

struct MachinePagesOwners
{
    CPrinterSettings& settings;
    CProgramFiles& files;
    const CStartState& startState;
    CRunSettings& runSettings;
    const CMachineConfig& machineConfig;
    CDataFiles& dataFiles;
    CMachineOps& machine;
    CPrintRoad& road;
    CConfigSet& configSet;
    CSpecialTasks& specialTasks;
    CInkCurveFileMan& inkCurves;
    const COemInfoVector& oem;
    // The profile (Option and PRINTER values).
    CSettingsFile& profile;
    ErrorReport report;
    // The Y step factor of the parameter block changed: the motion page shows it (through the main window's link).
    std::function<void()> stepRateChanged;
    // The media operations (the height page's thickness detection) and the head waveform file (the temperature
    // and voltage page's load).
    CMediaOps& media;
    CHeadWaveform& waveform;
};

inline PrintOptOwners PrintOptOwnersOf(const MachinePagesOwners& o)
{
    return {o.settings, o.files, o.runSettings, o.machineConfig, o.dataFiles,
            o.machine,  o.road,  o.configSet,   o.profile,       o.specialTasks};
}

inline CalibOwners CalibOwnersOf(const MachinePagesOwners& o)
{
    return {o.settings,     o.runSettings, o.machineConfig, o.configSet,
            o.specialTasks, o.dataFiles,   o.report,        o.stepRateChanged};
}
