// Start-up operations of the application object: the configuration files, the printer's initialisation and the
// carriage lifter's.
#include "app/core/velkor_app.h"

#include "app/core/internal/app_log.h"
#include "board/quandle/waveform_file.h"
#include "common/record_flags.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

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

// Joins the program's folder with "Medium". LoadConfigFiles reads the media folder's data files
// from this path.
std::string CVelkorApp::MediumFolder() const
{
    return JoinPath(m_Program.AppDir(), "Medium");
}

// Without installed dialogs, every question returns IDCANCEL. That reads as a refusal to any Yes
// or Retry test, so InitLifter, for example, then skips the lifter.
INT_PTR CVelkorApp::AskMsgBoxID(UINT textId, UINT type)
{
    if (!m_pDialogs) {
        Logf(LogLevel::Warning, kAppLogModule, "question %u not asked: no main window", textId);
        return IDCANCEL;
    }
    return m_pDialogs->AskMsgBoxID(textId, type);
}

// Without installed dialogs, no operation runs and a default-made outcome is returned.
MachineOpOutcome CVelkorApp::RunMachineOp(const MachineOpParams& params, UINT textId)
{
    if (!m_pDialogs) {
        Logf(LogLevel::Warning, kAppLogModule, "machine operation %u not run: no main window", params.op);
        return {};
    }
    return m_pDialogs->RunMachineOp(params, textId);
}

// Builds the print filter as name|pattern pairs. For example, one RIP named "TIFF" with extension
// "tif" gives "All Support File|*.*|TIFF|*.tif||". strnlen keeps each field within its array even
// when it has no terminator. It returns FALSE only when there is no task source.
BOOL CVelkorApp::BuildPrintFilter()
{
    if (!m_Program.TaskSource()) return FALSE;
    std::string filter = "All Support File|*.*|";
    const CRipManager* rips = CImgDataSrc::GetRipMan();
    for (int i = 0; rips && i < rips->GetRipItemCount(); ++i) {
        const tag_RIPITEM* item = rips->GetRipItemByIndex(i);
        filter += std::string(item->szName, strnlen(item->szName, sizeof item->szName)) + "|*." +
                  std::string(item->szExt, strnlen(item->szExt, sizeof item->szExt)) + "|";
    }
    m_Program.SetPrintFilter(filter + "|");
    return TRUE;
}

// Returns a mask of config_missing flags, where 0 means every file was read. The media folder's
// data files load either way, and their result does not enter the mask.
UINT CVelkorApp::LoadConfigFiles()
{
    UINT missing = 0;
    const BOOL params = m_Settings.Load(&m_Settings.MutableParam());
    if (!params) missing |= config_missing::kParamFile;
    // The configuration set is told whether the parameter block failed to load.
    if (!LoadPrinterConfig(!params)) {
        missing |= config_missing::kConfigSet;
        // The block lacks what the set gives it: saved, it would carry that loss into the parameter files.
        m_Settings.HoldSaves();
        Log(LogLevel::Warning, kAppLogModule,
            "the configuration set was not read: the parameter files are not written until the operator saves");
    }
    // The head offsets are computed only after the configuration set has filled the block.
    m_Settings.ComputeHeadOffsets(FALSE, TRUE);
    if (!BuildPrintFilter()) missing |= config_missing::kPrintFilter;
    if (!m_ERMan.Load(JoinPath(m_Program.AppDir(), "INFODES.edl").c_str())) missing |= config_missing::kErrorTexts;

    m_DataFiles.Load(MediumFolder(), GetProfileString("PRINTER", "RIPPM", "DEFAULT").GetString());
    return missing;
}

// Returns an init_code. The head board id is noted even when the driver's initialisation fails.
int CVelkorApp::InitializePrinter(int mode)
{
    const CWinThread* ui = AfxGetThread();
    const int r =
        m_Kestrin.Initialize(m_Program.AppDir().c_str(), ui ? ui->m_nThreadID : 0, mode, m_Hollinager.GetCurHeadOpt());
    if (const tag_Printer_Info* info = m_Kestrin.GetCurPrinterInfo()) m_Program.SetHeadBoardId(info->dwHeadBoardId);
    if (r < 0) {
        const bool voltage = r == KeCallerCode(KeInitResult::HeadVoltageNotReady);
        // The head voltage that is not ready will not become ready by trying again.
        m_Program.SetInitRetryAllowed(voltage ? 0 : 1);
        return voltage ? init_code::kHeadVoltageNotReady : init_code::OfDriver(r);
    }

    // The wave table is copied into the driver's current parameter only after the waveform file
    // has loaded.
    if (!LoadRicohWaveform(m_Program.HeadWaveformFile().c_str())) return init_code::kWaveform;
    (void)m_Kestrin.SetRicohVoltageOffset(&m_VoltageOffsets);
    if (tag_PRINT_PARAM* current = m_Kestrin.GetCurrentParameter())
        std::memcpy(&current->dwWaveHead, &m_Settings.MutableParam().dwWaveHead, sizeof(quandle::tag_WAVE_TABLE));
    if (!m_Kestrin.SetPhGrayMode(kInitGrayMode, 0, 0)) return init_code::kGrayMode;
    if (m_pMainLink) m_pMainLink->ShowWaveformName(m_Settings.Param().szWaveName);

    // Mode 0 caps the heads and marks the printer initialised, with no lifter step and no homing.
    if (mode == 0) {
        (void)m_Kestrin.DoPrintHeadCaping(1, nullptr);
        m_Program.SetPrinterInited(1);
        return init_code::kDone;
    }

    // Without the height detector, the lifter counts as done and the height is later set to the
    // middle count.
    const bool heightAxis = (m_Program.ConfigOptions() & config_opt::kHeightDetector) != 0;
    if (!heightAxis)
        m_Program.SetLifterDone(1);
    else if (!InitLifter())
        return init_code::kLifter;

    // Machine type 1 resets the UV origin and other types reset the carriage. The road notes
    // activity whatever the homing returned.
    const int homed = m_Program.MachineType() == 1 ? m_Kestrin.ResetUvOrigin() : m_Kestrin.ResetCarriage();
    m_Road.NoteActivity();
    if (homed < 0) return init_code::OfHoming(homed);

    if (m_Settings.Param().dwPrintOptions & print_opt::kPushInkAtInit) (void)m_Kestrin.ShoveInk(nullptr, 0);
    if (!heightAxis) (void)m_Kestrin.CMH_SetPosVal(kHeightCountWithoutAxis);
    m_Program.SetPrinterInited(1);

    // Roll mode is applied only on supported type-1 machines. A profile value of 0 leaves the mode
    // unchanged, and the button is refreshed only when the driver returns above 0.
    if (m_Program.RollModeSupported() && m_Program.MachineType() == 1) {
        const int roll = static_cast<int>(GetProfileInt("Option", "RollMode", 0));
        if (roll != 0 && m_Kestrin.SetRollOrFlatMode(roll) > 0 && m_pMainLink) m_pMainLink->UpdateRollModeButton();
    }
    return init_code::kDone;
}

// Returns FALSE only when the height-zero operation gives result 0, which fails the start with
// kLifter. Any other outcome returns TRUE.
BOOL CVelkorApp::InitLifter()
{
    const bool needed = m_Kestrin.IsFirstPowerOn() != 0 || m_Settings.Param().nAppType == kPumpDrivenAppType ||
                        (m_Settings.Param().dwConfigOptions & config_opt::kCapByHeight) != 0;
    const bool asked = GetProfileInt("PRINTER", "InitLifter", 1) != 0;
    m_Program.SetLifterInitRunning(0);
    // The question is asked only when the lifter is not needed and PRINTER\InitLifter is 0. If the
    // operator does not answer Yes, nothing runs and the start goes on.
    if (!needed && !asked && AskMsgBoxID(kLifterQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return TRUE;

    m_Program.SetLifterInitRunning(1);
    MachineOpParams op;
    op.op = kOpHeightZero;
    const MachineOpOutcome outcome = RunMachineOp(op, kLifterWaitText);
    m_Program.SetLifterInitRunning(0);
    // A nonzero result that did not succeed returns TRUE without marking the lifter done.
    if (outcome.result == 0) return FALSE;
    if (outcome.Succeeded()) {
        m_Program.SetLifterDone(1);
        // After a success, InitLifter becomes 0, so later starts ask first unless the lifter is
        // needed.
        if (!WriteProfileInt("PRINTER", "InitLifter", 0))
            Log(LogLevel::Warning, kAppLogModule, "the lifter's initialisation could not be noted in the profile");
    }
    return TRUE;
}
