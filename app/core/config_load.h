#pragma once
// CConfigLoad: the configuration files as the start-up reads them: the parameter block, the configuration set
// (PCS.pcm of the program folder) copied into the block and the machine's configuration, the head offsets, the file
// filter, the error texts, and the media, layouts and print modes of the media folder.
// UI thread only.
#include "platform/ui/uitypes.h"

#include <string>

class CPrinterSettings;
class CConfigSet;
class CErrorTextMan;
class CDataFiles;
class COemInfoVector;
class CMachineOps;
class CSettingsFile;
class CProgramFiles;
class CStartState;
class CMachineConfig;

// What LoadConfigFiles found missing: one bit a file, each shown as a notice line by the start-up thread.
namespace config_missing {
constexpr UINT kParamFile = 1u << 0;   // neither the parameter file nor its mirror passed its check
constexpr UINT kConfigSet = 1u << 1;   // the configuration set was not read
constexpr UINT kPrintFilter = 1u << 2; // no task image source for the file filter
constexpr UINT kErrorTexts = 1u << 3;  // the error texts were not read
} // namespace config_missing

class CConfigLoad
{
  public:
    // The load into settings, files (the file filter; the program folder read), startState (the roll mode),
    // machineConfig, the configuration set, the error texts and the data files, with the OEM values of oem, the roll
    // mode handed to the driver of machine and the current print mode named by the profile. Each outlives the load.
    CConfigLoad(CPrinterSettings& settings, CProgramFiles& files, CStartState& startState,
                CMachineConfig& machineConfig, CConfigSet& configSet, CErrorTextMan& errorTexts, CDataFiles& dataFiles,
                const COemInfoVector& oem, CMachineOps& machine, CSettingsFile& profile)
        : m_settings(settings), m_files(files), m_startState(startState), m_machineConfig(machineConfig),
          m_configSet(configSet), m_errorTexts(errorTexts), m_dataFiles(dataFiles), m_oem(oem), m_machine(machine),
          m_profile(profile)
    {
    }
    CConfigLoad(const CConfigLoad&) = delete;
    CConfigLoad& operator=(const CConfigLoad&) = delete;

    // Loads the parameter block, the configuration set (its defaults when the block was not loaded), the head
    // offsets, the file filter, the error texts, and the media, layouts and print modes of the media folder; the
    // current print mode is the one PRINTER\RIPPM names, else "DEF". The config_missing bits of what failed.
    UINT LoadConfigFiles();
    // Loads PCS.pcm of the program folder and copies its header and current record into the parameter block and
    // the machine's configuration and the start's state; with bSetDefaults also the defaults of a block that was not
    // loaded. FALSE (nothing copied) when the set cannot be read or its checksum is wrong.
    BOOL LoadPrinterConfig(BOOL bSetDefaults);
    // The files' print filter from the RIP descriptions of the task image source; FALSE without that source.
    BOOL BuildPrintFilter();
    // The media folder: <program folder>/Medium.
    std::string MediumFolder() const;

  private:
    CPrinterSettings& m_settings;
    CProgramFiles& m_files;
    CStartState& m_startState;
    CMachineConfig& m_machineConfig;
    CConfigSet& m_configSet;
    CErrorTextMan& m_errorTexts;
    CDataFiles& m_dataFiles;
    const COemInfoVector& m_oem;
    CMachineOps& m_machine;
    CSettingsFile& m_profile;
};
