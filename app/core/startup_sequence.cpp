/*
 * Runs the start-up and shut-down against the machine and turns each step's outcome into a
 * check-list row through the view. Each row's result comes from what the step's call returns: the
 * board connection, the missing-file bits or the printer's init code. The loads are optional
 * functions, and an empty one counts as success. At shut-down the start state's printer flag is
 * read, then replaced with the secure exit's answer.
 */
#include "app/core/startup_sequence.h"

#include "app/core/machine_monitor.h"
#include "app/core/machine_ops.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/settings_file.h"
#include "app/core/start_state.h"
#include "app/core/velkor_app.h"
#include "app/formats/error_texts.h"
#include "common/record_flags.h"
#include "platform/ui/wnd.h"

#include <utility>

namespace {

// The failure bits of the configuration load and their rows.
constexpr std::pair<UINT, UINT> kConfigRows[] = {{config_missing::kParamFile, startup_row::kParamFile},
                                                 {config_missing::kConfigSet, startup_row::kConfigSet},
                                                 {config_missing::kPrintFilter, startup_row::kPrintFilter},
                                                 {config_missing::kErrorTexts, startup_row::kErrorTexts}};
constexpr unsigned kStopAll = 3;

} // namespace

// Holds references only, so every owner passed in must outlive the sequence; the loads are moved
// in.
CStartupSequence::CStartupSequence(CMachineOps& machine, CPrinterSettings& settings, const CProgramFiles& files,
                                   CStartState& startState, const CErrorTextMan& errorTexts, CSettingsFile& profile,
                                   StartupLoads loads)
    : m_machine(machine), m_settings(settings), m_files(files), m_startState(startState), m_errorTexts(errorTexts),
      m_profile(profile), m_loads(std::move(loads))
{
}

// Row indices follow the order of the adds: start is 0, board 1 and configuration 2, then one row
// per missing file; with two files missing, the parameter and init rows are 5 and 6.
void CStartupSequence::Startup(CStartupView& view, CMachineMonitor& monitor, HWND window)
{
    using namespace startup_row;
    // Row 0: the time and the start.
    (void)view.AddStartRow();
    // The board.
    const int board = view.AddCheckItem(kBoard, 0, kRunning);
    // Any result above 0 counts as connected; 0 or below fails the row.
    const int connected = m_machine.ConnectBoard(window, CString((m_files.AppDir() + "/").c_str()));
    view.ShowExtendedDevice(m_machine.ExtendedDevice());
    monitor.SetConnected(connected > 0);
    view.SetRowResult(board, connected > 0 ? kSucceeded : kFailed);
    // The configuration files.
    const int config = view.AddCheckItem(kConfig, 0, kRunning);
    // Each set bit adds a failed row in table order, so missing kConfigSet and kErrorTexts gives
    // rows 51603 then 51607.
    const UINT missing = m_loads.loadConfigFiles ? m_loads.loadConfigFiles() : 0;
    view.SetRowResult(config, missing == 0 ? kSucceeded : kFailed);
    for (const auto& [bit, text] : kConfigRows)
        if (missing & bit) (void)view.AddCheckItem(text, 0, kFailed);
    // The settings are applied and saved even when the files or the board failed.
    m_settings.Apply(FALSE, TRUE);
    m_settings.SaveUnlessHeld("start-up");
    InitializePrinter(view, monitor);
    view.StartupDone();
}

void CStartupSequence::InitializePrinter(CStartupView& view, CMachineMonitor& monitor)
{
    using namespace startup_row;
    const int params = view.AddCheckItem(kParams, 0, kRunning);
    const int init = view.AddCheckItem(kInit, 0, kRunning);
    // The parameter row is marked succeeded whatever the code.
    const int code = m_loads.initializePrinter ? m_loads.initializePrinter(1) : 0;
    view.SetRowResult(params, kSucceeded);
    if (code == 0) {
        view.SetRowResult(init, kSucceeded);
        return;
    }
    view.SetRowResult(init, kFailed);
    CString text, details;
    (void)m_errorTexts.GetErrorText(UINT(code), text, details);
    CString line;
    // The code is printed negated: 1190 shows as "    E:-1190 " followed by its text.
    line.Format("    E:%d ", -code);
    line += text;
    (void)view.AddTextRow(line, kFailed);
    // The monitor is told as well, so its state shows the error output on.
    m_machine.SetErrorOutput(1);
    monitor.NoteErrorOutputOn();
}

void CStartupSequence::Shutdown(CStartupView& view, CMachineMonitor& monitor)
{
    using namespace startup_row;
    (void)view.AddShutdownRow();
    // Both the monitor's flag and the board's own report must hold.
    const bool connected = monitor.Connected() && m_machine.BoardConnected();
    if (m_startState.PrinterInited() && connected) {
        m_machine.ManualStopMove(kStopAll, 0);
        (void)view.AddCheckItem(kStopMoves, 0, kNoResult);
        const int park = view.AddCheckItem(kPark, 0, kNoResult);
        // This configuration option chooses capping by height over the protected position.
        if (m_settings.Param().dwConfigOptions & config_opt::kCapByHeight)
            (void)m_machine.CapHeads();
        else
            (void)m_machine.GoProtectedPosition();
        view.ShowRow(park);
    }
    if ((m_settings.Param().dwConfigOptions & config_opt::kHeightDetector) && m_startState.PrinterInited() &&
        connected && m_machine.FiberConnected()) {
        // The position starts at 0 and the call's result is ignored, so whatever the call leaves
        // in it is written.
        unsigned position = 0;
        (void)m_machine.HeightModuleState(position);
        (void)m_profile.WriteProfileInt("Option", "LastCMHPos", int(position));
    }
    // The flag is the UI thread's (the status timer reads it until the window ends): set there.
    const uint32_t inited = uint32_t(m_machine.SecurityExit());
    // The flag becomes the secure exit's answer whether or not the parking ran.
    AfxRunOnUiThread([&] { m_startState.SetPrinterInited(inited); });
    (void)view.AddCheckItem(kDone, 0, kNoResult);
    view.ShutdownDone();
}
