#pragma once
// What the media dialogs (the media list, the measurement result, the thickness, the carriage lifter and the
// media position) share.
#include <functional>

#include "app/core/app_dialogs.h"
#include "app/core/machine_ops.h"
#include "app/formats/media_records.h"

class CMachineConfig;
class CRunSettings;
class CStartState;
class CMediaOps;
class CPrinterSettings;
class CMainDlgLink;
class CSettingsFile;

// What the media dialogs take of the core: the printer settings, the start's state (roll mode, media moved), the
// operator's settings (message title), the machine's configuration (machine type), the machine operations, the
// profile (PRINTER\MediaPos_X and _Y), and what they ask of the application: the machine operations behind its wait
// dialog, the main window's link (null: none); the media operations (the thickness detected and set).
struct MediaDlgOwners
{
    CPrinterSettings& settings;
    CStartState& startState;
    const CRunSettings& runSettings;
    const CMachineConfig& machineConfig;
    CMachineOps& machine;
    CSettingsFile& profile;
    std::function<MachineOpOutcome(const MachineOpParams& params, UINT textId)> runMachineOp;
    std::function<CMainDlgLink*()> mainDlgLink;
    CMediaOps& media;
};
