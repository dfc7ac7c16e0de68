#pragma once
// CPrinterStart: the printer brought up through the driver at the start-up (its initialisation, the head waveform,
// the voltage offsets, the grey mode, the carriage lifter, homing) and the carriage lifter's initialisation.
// UI thread only (the start-up thread's steps run their operations on it).
#include "platform/ui/uitypes.h"

class CMachineOps;
class CPrinterSettings;
class CConfigSet;
class CHeadWaveform;
class CWindowLinks;
class CPrintRoad;
class CProgramFiles;
class CStartState;
class CMachineConfig;
class CSettingsFile;
struct tag_WaveVolAdjLKT;

// Initialize's codes (error texts of the program): 0, one of these, or a driver's result carried in the code
// (OfDriver, OfHoming).
namespace init_code {
constexpr int kDone = 0;
constexpr int kHeadVoltageNotReady = 5; // the driver found the head voltage not ready; no retry then
constexpr int kWaveform = 1190;         // the head waveform file was not taken
constexpr int kGrayMode = 1191;         // the grey mode was refused
constexpr int kLifter = 93;             // the carriage lifter's initialisation failed
// Another refusal of the driver's initialisation (r < 0), and a refused homing (r < 0).
constexpr int OfDriver(int r)
{
    return 110 - r;
}
constexpr int OfHoming(int r)
{
    return 120 - r;
}
} // namespace init_code

class CPrinterStart
{
  public:
    // The start of the driver of machine with the settings' block, the configuration set's current record, the
    // waveform and the voltage offsets (whose address the driver keeps), the program folder and head waveform file of
    // files and the machine type and options of machineConfig, noting the start in startState and the activity on
    // road; questions, operations and the main window's displays through links; the lifter's and the roll mode's
    // profile values in profile. Each outlives the start.
    CPrinterStart(CMachineOps& machine, CPrinterSettings& settings, const CProgramFiles& files, CStartState& startState,
                  const CMachineConfig& machineConfig, CConfigSet& configSet, CHeadWaveform& waveform,
                  tag_WaveVolAdjLKT& voltageOffsets, CWindowLinks& links, CPrintRoad& road, CSettingsFile& profile)
        : m_machine(machine), m_settings(settings), m_files(files), m_startState(startState),
          m_machineConfig(machineConfig), m_configSet(configSet), m_waveform(waveform),
          m_voltageOffsets(voltageOffsets), m_links(links), m_road(road), m_profile(profile)
    {
    }
    CPrinterStart(const CPrinterStart&) = delete;
    CPrinterStart& operator=(const CPrinterStart&) = delete;

    // Brings the printer up through the driver: its initialisation, the waveform, the voltage offsets, the grey
    // mode; with mode not 0 the lifter, homing and the rest; mode 0 caps the heads. 0 or an init_code.
    int Initialize(int mode);
    // The carriage lifter to its zero, asked first unless needed or asked for by the profile; FALSE when the
    // operation came back with nothing done.
    BOOL InitLifter();

  private:
    CMachineOps& m_machine;
    CPrinterSettings& m_settings;
    const CProgramFiles& m_files;
    CStartState& m_startState;
    const CMachineConfig& m_machineConfig;
    CConfigSet& m_configSet;
    CHeadWaveform& m_waveform;
    tag_WaveVolAdjLKT& m_voltageOffsets;
    CWindowLinks& m_links;
    CPrintRoad& m_road;
    CSettingsFile& m_profile;
};
