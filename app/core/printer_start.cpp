/*
 * Brings the printer up at start-up in a fixed order: the driver's initialisation, the head
 * waveform, the voltage offsets and the grey mode, then, unless mode is 0, the lifter, homing, an
 * optional ink push and the roll mode. Any failing step returns its init_code at once and skips
 * the steps after it. InitLifter runs the lifter's zeroing as a machine operation and records a
 * success in the start state and the profile.
 */
#include "app/core/printer_start.h"

#include "app/core/app_dialogs.h"
#include "app/core/config_set.h"
#include "app/core/head_waveform.h"
#include "app/core/internal/app_log.h"
#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/core/main_dlg_link.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/settings_file.h"
#include "app/core/start_state.h"
#include "app/core/window_links.h"
#include "board/quandle/waveform_file.h"
#include "common/record_flags.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/ui/wnd.h"

#include <cstring>

namespace {

constexpr UINT kLifterQuestion = 51814; // initialise the carriage lifter?
constexpr UINT kLifterWaitText = 51748; // the carriage height goes to its zero
// The application type whose machines always initialise the lifter.
constexpr uint32_t kPumpDrivenAppType = 1;
// The carriage-height count that stands for "in the middle" on a machine without that axis.
constexpr int kHeightCountWithoutAxis = 32768;
// The grey mode every initialisation sets: two bits a dot, not forced.
constexpr unsigned kInitGrayMode = 2;

} // namespace

int CPrinterStart::Initialize(int mode)
{
    const CWinThread* ui = AfxGetThread();
    // The driver gets the UI thread's id, or 0 when there is no thread object.
    const int r =
        m_machine.Initialize(m_files.AppDir().c_str(), ui ? ui->m_nThreadID : 0, mode, m_configSet.GetCurHeadOpt());
    if (r < 0) {
        // Only the voltage result turns retries off; any other refusal r becomes 110 - r, so -3
        // gives 113.
        const bool voltage = r == KeCallerCode(KeInitResult::HeadVoltageNotReady);
        // The head voltage that is not ready will not become ready by trying again.
        m_startState.SetInitRetryAllowed(voltage ? 0 : 1);
        return voltage ? init_code::kHeadVoltageNotReady : init_code::OfDriver(r);
    }

    if (!m_waveform.Load(m_files.HeadWaveformFile().c_str())) return init_code::kWaveform;
    (void)m_machine.HeadDrive().SetRicohVoltageOffset(&m_voltageOffsets);
    // When the driver has a current block, the settings' wave table, one tag_WAVE_TABLE from
    // dwWaveHead on, is copied into it.
    if (tag_PRINT_PARAM* current = m_machine.DriverParameter())
        std::memcpy(&current->dwWaveHead, &m_settings.MutableParam().dwWaveHead, sizeof(quandle::tag_WAVE_TABLE));
    if (!m_machine.HeadDrive().SetPhGrayMode(kInitGrayMode, 0, 0)) return init_code::kGrayMode;
    if (CMainDlgLink* link = m_links.MainDlgLink()) link->ShowWaveformName(m_settings.Param().szWaveName);

    // Mode 0 stops here: capping is tried with its result ignored, and the printer counts as
    // initialised without lifter or homing.
    if (mode == 0) {
        (void)m_machine.Capping().DoPrintHeadCaping(1, nullptr);
        m_startState.SetPrinterInited(1);
        return init_code::kDone;
    }

    const bool heightAxis = (m_machineConfig.ConfigOptions() & config_opt::kHeightDetector) != 0;
    // Without a height detector there is no lifter to initialise, so it is marked done.
    if (!heightAxis)
        m_startState.SetLifterDone(1);
    else if (!InitLifter())
        return init_code::kLifter;

    const int homed =
        m_machineConfig.MachineType() == 1 ? m_machine.Homing().ResetUvOrigin() : m_machine.Homing().ResetCarriage();
    // Activity is noted before the result is checked, so a failed homing also counts; a result of
    // -2 returns 122.
    m_road.NoteActivity();
    if (homed < 0) return init_code::OfHoming(homed);

    if (m_settings.Param().dwPrintOptions & print_opt::kPushInkAtInit) (void)m_machine.Ink().ShoveInk(nullptr, 0);
    if (!heightAxis) (void)m_machine.Capping().CMH_SetPosVal(kHeightCountWithoutAxis);
    m_startState.SetPrinterInited(1);

    if (m_startState.RollModeSupported() && m_machineConfig.MachineType() == 1) {
        const int roll = static_cast<int>(m_profile.GetProfileInt("Option", "RollMode", 0));
        // A profile RollMode of 0 leaves the mode alone; the button is refreshed only when the
        // mode call returns a value above 0.
        if (roll != 0 && m_machine.ManualMotion().SetRollOrFlatMode(roll) > 0 && m_links.MainDlgLink())
            m_links.MainDlgLink()->UpdateRollModeButton();
    }
    return init_code::kDone;
}

BOOL CPrinterStart::InitLifter()
{
    const bool needed = m_machine.FirstPowerOn() != 0 || m_settings.Param().nAppType == kPumpDrivenAppType ||
                        (m_settings.Param().dwConfigOptions & config_opt::kCapByHeight) != 0;
    const bool asked = m_profile.GetProfileInt("PRINTER", "InitLifter", 1) != 0;
    // The question is asked only when the lifter is neither needed nor asked for by the profile,
    // and any answer but Yes returns TRUE with nothing done. The profile value defaults to 1 and
    // is set to 0 after a success, so later starts ask unless the lifter is needed.
    if (!needed && !asked && m_links.AskMsgBoxID(kLifterQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return TRUE;

    MachineOpParams op;
    op.op = kOpHeightZero;
    const MachineOpOutcome outcome = m_links.RunMachineOp(op, kLifterWaitText);
    // A result of 0 fails the start with kLifter; any other outcome that is not a success returns
    // TRUE without marking the lifter done.
    if (outcome.result == 0) return FALSE;
    if (outcome.Succeeded()) {
        m_startState.SetLifterDone(1);
        // A failed profile write is only logged, and the lifter still counts as done for this run.
        if (!m_profile.WriteProfileInt("PRINTER", "InitLifter", 0))
            Log(LogLevel::Warning, kAppLogModule, "the lifter's initialisation could not be noted in the profile");
    }
    return TRUE;
}
