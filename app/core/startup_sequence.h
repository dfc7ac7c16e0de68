#pragma once
// CStartupSequence: the program's start-up and shut-down on the machine, step by step in their order, each step a
// row of the main window's check list. The start-up: the board connected, the configuration files loaded (each
// one missing a row of its own), the settings handed to the driver and saved, the printer initialised (a refusal
// shown with its error text, and the board's error output switched on). The shut-down: with an initialised printer
// on a connected board the moves stopped and the heads capped or parked, the carriage-height module's position kept
// in the profile (Option\LastCMHPos), then the printer's secure exit.
//
// Threads: each sequence runs on a thread of the main window's own (or on the caller's, tests on the virtual clock);
// what it shows goes through the view the window gives (CStartupView), whose calls return once shown. The printer's
// initialised flag is set on the UI thread. The board's connection is the machine monitor's.
#include <functional>

#include "app/core/startup_view.h"
#include "platform/ui/uitypes.h"

class CMachineOps;
class CPrinterSettings;
class CErrorTextMan;
class CMachineMonitor;
class CProgramFiles;
class CStartState;
class CSettingsFile;

// The check list's rows of the steps (texts of the language pack) and the result each row shows.
namespace startup_row {
constexpr UINT kBoard = 125, kConfig = 51601, kParams = 51608, kInit = 51609;
constexpr UINT kParamFile = 51602, kConfigSet = 51603, kPrintFilter = 51604, kErrorTexts = 51607;
constexpr UINT kStopMoves = 51667, kPark = 51668, kDone = 51669;
constexpr UINT kNoResult = 0, kFailed = 1, kRunning = 3, kSucceeded = 4;
} // namespace startup_row

// What the start-up asks of the application's loads.
struct StartupLoads
{
    // The configuration files: the config_missing bits of what failed.
    std::function<UINT()> loadConfigFiles;
    // The printer brought up (mode 1: the lifter, homing and the rest): 0 or an init_code.
    std::function<int(int mode)> initializePrinter;
};

class CStartupSequence
{
  public:
    CStartupSequence(CMachineOps& machine, CPrinterSettings& settings, const CProgramFiles& files,
                     CStartState& startState, const CErrorTextMan& errorTexts, CSettingsFile& profile,
                     StartupLoads loads);

    // The start-up after its first wait: the board reported to window.
    void Startup(CStartupView& view, CMachineMonitor& monitor, HWND window);
    // The shut-down after its first wait.
    void Shutdown(CStartupView& view, CMachineMonitor& monitor);

  private:
    void InitializePrinter(CStartupView& view, CMachineMonitor& monitor);

    CMachineOps& m_machine;
    CPrinterSettings& m_settings;
    const CProgramFiles& m_files;
    CStartState& m_startState;
    const CErrorTextMan& m_errorTexts;
    CSettingsFile& m_profile;
    StartupLoads m_loads;
};
