// The main window's system menu and the commands it and the window's hidden controls give: calibration prints,
// parameter backups, the register report, the system reset, the length unit, the maintenance password, the
// recent prints and the tile-line and Y/X-run switches.
#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/machine_ops.h"
#include "app/core/print_queue.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_wide.h"
#include "app/core/special_tasks.h"
#include "app/mainwin/param_backup.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/mainwin/work_view.h"
#include "common/record_flags.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace mainwin;

namespace {

// The axis and wait arguments OnMotionDebug hands to ManualStopMove.
constexpr unsigned kStopAllAxes = 3;
constexpr int kStopAndWait = 1;
// Unit commands run consecutively from sys_cmd::kUnitMm, so id - kUnitMm indexes kUnitTexts.
constexpr int kUnitCount = 3;
constexpr const char* kUnitTexts[kUnitCount] = {"mm", "inch", "mil"};
constexpr const char* kBackupExt = "*.cbk";
// CFileDialog filters are description|pattern pairs, ended by "||".
constexpr const char* kBackupFilter = "Printer Configuration File(*.cbk)|*.cbk||";
constexpr const char* kReportExt = "*.txt";
constexpr const char* kReportFilter = "Error Report File(*.txt)|*.txt|All File(*.*)|*.*||";
// OFN_OVERWRITEPROMPT makes save dialogs ask before replacing a file.
constexpr DWORD kFileFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
// The message line's level of a register report file that could not be written.
constexpr UINT kReportFailLevel = 3;
constexpr UINT kHeadStatusRefused = 385;
// A failed reset's negative result r becomes message kResetFailedBase - r, e.g. r = -3 gives 123.
constexpr UINT kResetFailedBase = 120;
constexpr UINT kNoticeAText = 51756, kNoticeBText = 51755;
constexpr UINT kTcmLineOnImage = 347, kTcmLineOffImage = 348;
constexpr UINT kTcmLineOnText = 51829, kTcmLineOffText = 51828;
constexpr UINT kYXRunOnImage = 240, kYXRunOffImage = 239;
constexpr POINT kTcmTextPos{0, 67};
// The access level whose operator may clear the print records.
constexpr UINT kClearAccessLevel = 2;

// The file the operator chooses in an open or save dialog; empty when cancelled.
std::string ChooseFile(BOOL open, const char* ext, const char* filter, CWnd* parent)
{
    // open TRUE gives an open dialog, FALSE a save dialog; a path is returned only on IDOK.
    CFileDialog dlg(open, ext, nullptr, kFileFlags, filter, parent);
    if (dlg.DoModal() != IDOK) return {};
    return std::string(dlg.GetPathName());
}

} // namespace

SystemMenuModel CVelkorDlg::SystemMenu()
{
    SystemMenuState state;
    state.accessLevel = m_program.AccessLevel();
    state.printing = m_road.Printing() != 0;
    state.record = m_configSet.GetCurHeadOpt();
    // Task names are collected only while the browser frame exists; strnlen stays within the name
    // array when it has no terminator.
    if (CPrintQueue* queue = m_pages[1] ? PrintQueue() : nullptr)
        for (int row = 0; row < queue->RowCount(); ++row)
            state.tasks.emplace_back(queue->Row(row).task->szName,
                                     strnlen(queue->Row(row).task->szName, sizeof queue->Row(row).task->szName));
    return BuildSystemMenu(state);
}

void CVelkorDlg::OnMainMenu()
{
    CRect area;
    (void)GetMenuWorkArea(&area);
    CPoint corner(area.left, area.bottom);
    ClientToScreen(&corner);
    CMenu menu;
    CMenu* system = menu.LoadMenu(kSystemMenuId) ? FindSystemMenu(menu) : nullptr;
    if (!system) {
        Log(LogLevel::Error, "velkor", "menu 142 has no system popup");
        return;
    }
    // Unlike the m_commands path, the model comes from SystemMenu and the password item's text is
    // loaded from its resource id.
    const SystemMenuModel model = SystemMenu();
    CString password;
    (void)password.LoadString(model.passwordText);
    ApplySystemMenu(model, *system, password);
    Logf(LogLevel::Info, "velkor", "the system menu is shown at %d,%d: %s", int(corner.x), int(corner.y),
         DescribeMenu(*system).c_str());
    const UINT chosen =
        UINT(system->TrackPopupMenu(TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD, corner.x, corner.y, this));
    if (!chosen) return;
    // Said for whoever drives the program from outside: which command the operator chose.
    Logf(LogLevel::Info, "velkor", "the system menu's command %u is chosen", chosen);
    SendMessage(WM_COMMAND, MAKEWPARAM(int(chosen), 0), 0);
}

void CVelkorDlg::OnDoublePrint()
{
    // The dialog is made once and kept only if Create succeeds; otherwise unique_ptr frees it.
    // Later calls only recentre and show it.
    if (!m_pDoublePrint) {
        auto dlg = std::make_unique<CDoublePrtDlg>(m_road, m_settings, this);
        dlg->LoadFromParams();
        if (!dlg->Create(kDoublePrintTemplate, this)) return;
        m_pDoublePrint = std::move(dlg);
    }
    m_pDoublePrint->CenterWindow();
    m_pDoublePrint->ShowWindow(SW_SHOW);
}

void CVelkorDlg::OnTcmLine()
{
    // The new state is the opposite of what the road reports, and the button follows it.
    const UINT on = m_road.TcmLineState() ? 0 : 1;
    m_road.SetTcmLineState(on, FALSE);
    SetTcmLineButton(on);
}

void CVelkorDlg::SetTcmLineButton(BOOL on)
{
    const UINT image = on ? kTcmLineOnImage : kTcmLineOffImage;
    m_tcmLineBtn.SetImage(image, image, image, image);
    m_tcmLineBtn.SetButtonText(on ? kTcmLineOnText : kTcmLineOffText, &m_font, kTcmTextPos, DT_CENTER | DT_VCENTER);
}

void CVelkorDlg::OnYXRun()
{
    // Toggles the dialog's own flag rather than reading the machine; the last image is always the
    // off image.
    m_bYXRun = m_bYXRun ? 0 : 1;
    m_machine.EnableYXRun(m_bYXRun);
    const UINT image = m_bYXRun ? kYXRunOnImage : kYXRunOffImage;
    m_yxRunBtn.SetImage(image, image, image, kYXRunOffImage);
}

void CVelkorDlg::OnStepAdjust(UINT id)
{
    (void)m_specialTasks.PrintStepAdjust(int(id - sys_cmd::kStepAdjustBase), 0);
}

void CVelkorDlg::OnRecentPrint(UINT id)
{
    CPrintQueue* queue = m_pages[1] ? PrintQueue() : nullptr;
    // The row is the command's offset from kRecentBase. A copy is edited; cancelling, or a failed
    // AddTask, leaves the queue unchanged and frees the copy.
    const int row = int(id - sys_cmd::kRecentBase);
    CQueueTaskDialog* dialog = (m_calls.queueTaskDialog ? m_calls.queueTaskDialog() : nullptr);
    if (!queue || !dialog || row >= queue->RowCount()) return;
    const tag_PRINT_TASKITEM* old = queue->Row(row).task.get();
    auto task = std::make_unique<tag_PRINT_TASKITEM>(*old);
    if (dialog->EditTask(*task) != IDOK) return;
    if (!queue->AddTask(task.get(), -1)) return;
    (void)task.release();
    // The old row is found again by pointer, since adding may have moved rows.
    for (int r = 0; r < queue->RowCount(); ++r)
        if (queue->Row(r).task.get() == old) {
            queue->DeleteRows({r});
            break;
        }
}

void CVelkorDlg::OnMaintPassword()
{
    // At level 0 the hook asks for a level and a negative answer leaves it at 0; at any other
    // level this returns to 0.
    if (m_program.AccessLevel() == 0) {
        if (m_hooks.maintPassword) {
            const std::string code = m_hooks.maintLevel3Code ? m_hooks.maintLevel3Code() : std::string();
            const int level = m_hooks.maintPassword(code);
            if (level >= 0) m_program.SetAccessLevel(uint32_t(level));
        }
    } else {
        m_program.SetAccessLevel(0);
    }
    ApplyAccessLevel(m_program.AccessLevel());
}

void CVelkorDlg::ApplyAccessLevel(UINT level)
{
    if (m_machinePages) m_machinePages->ApplyAccessLevel(level);
    if (m_pRecords) m_pRecords->EnableClear(level == kClearAccessLevel);
}

BOOL CVelkorDlg::MakePrintRecords()
{
    // Made once through m_hooks.makePrintRecords; FALSE when there is no factory or it gives
    // nothing.
    if (m_pRecords) return TRUE;
    if (!m_hooks.makePrintRecords) return FALSE;
    m_pRecords = m_hooks.makePrintRecords(this);
    if (!m_pRecords) return FALSE;
    m_pRecords->SetMessageList(&m_msgLine.Records());
    m_pRecords->EnableClear(m_program.AccessLevel() == kClearAccessLevel);
    return TRUE;
}

void CVelkorDlg::DockPrintRecords()
{
    CWnd* wnd = m_pRecords->RecordsWindow();
    CRect own;
    wnd->GetWindowRect(&own);
    const CRect line = Layout().messageArea;
    // On the message line, as wide as it, but clear of the status band beside the work area (the position
    // displays and the ink cells), which the message line runs under.
    CRect band;
    (void)GetWorkAreaInkMsg(&band);
    const CRect docked(line.left, line.top - own.Height(), line.right, line.top);
    // Narrowed to end 2 pixels left of the status band only when the band overlaps the docked rows
    // vertically.
    const int right = band.IsRectEmpty() || band.top >= docked.bottom || band.bottom <= docked.top
                          ? line.right
                          : std::min(int(line.right), int(band.left) - 2);
    wnd->MoveWindow(docked.left, docked.top, std::max(0, right - int(docked.left)), own.Height());
    wnd->ShowWindow(SW_SHOW);
}

void CVelkorDlg::OnPrintRecords()
{
    if (!MakePrintRecords()) return;
    m_pRecords->ShowDetail(FALSE);
    DockPrintRecords();
}

void CVelkorDlg::OnResetTaskId()
{
    m_calls.updateNextTaskId(UINT(-1));
}

void CVelkorDlg::OnLoadParameters()
{
    const std::string path = ChooseFile(TRUE, kBackupExt, kBackupFilter, this);
    if (path.empty()) return;
    // Restore gives 0 on success, otherwise a message code for the message line; pages reload only
    // on success.
    const unsigned message =
        param_backup::Restore({m_settings, m_program, m_configSet, m_calls.loadPrinterConfig}, path);
    if (message) {
        LogMessage(0, message, nullptr);
        return;
    }
    if (m_machinePages) m_machinePages->ReloadPages();
}

void CVelkorDlg::OnBackupParameters()
{
    const std::string path = ChooseFile(FALSE, kBackupExt, kBackupFilter, this);
    if (path.empty()) return;
    // A nonzero result is a message code shown on the message line.
    if (const unsigned message =
            param_backup::Backup({m_settings, m_program, m_configSet, m_calls.loadPrinterConfig}, path))
        LogMessage(0, message, nullptr);
}

void CVelkorDlg::OnSaveRegisterReport()
{
    const std::string path = ChooseFile(FALSE, kReportExt, kReportFilter, this);
    if (path.empty()) return;
    std::string report;
    (void)m_machine.RegisterReport(report);
    // A report that cannot be written is said, with the file it was meant for.
    if (!WriteFileAtomic(path, report.data(), report.size()))
        LogMessage(kReportFailLevel, 0, ("register report not written: " + path).c_str());
}

void CVelkorDlg::OnSystemReset()
{
    const bool lifter = (m_settings.Param().dwConfigOptions & config_opt::kHeightDetector) != 0;
    // With a height detector, the lifter must initialise first, or the reset is abandoned.
    if (lifter && !(m_calls.initLifter && m_calls.initLifter())) return;
    CMachineOps& ke = m_machine;
    // Machine type 1 resets the UV origin; any other resets the carriage.
    const int r = m_settings.Param().nMachineType == 1 ? ke.ResetUvOrigin() : ke.ResetCarriage();
    if (r < 0) {
        LogMessage(0, UINT(int(kResetFailedBase) - r), nullptr);
        return;
    }
    // The && calls the hook only when it is set, and only after a successful reset.
    if (lifter && m_program.LifterDone()) (void)(m_calls.resetCarriageHeight && m_calls.resetCarriageHeight());
}

void CVelkorDlg::OnVerticalStep()
{
    (void)m_specialTasks.PrintVerticalStepPattern(FALSE, -1);
}

void CVelkorDlg::OnNozzleStatus()
{
    // A refused print is reported with kHeadStatusRefused.
    if (!m_specialTasks.PrintHeadStatus(FALSE, -1, 0)) {
        m_calls.report(0, kHeadStatusRefused, nullptr);
        return;
    }
    Log(LogLevel::Info, "velkor", "the nozzle-status print ended without an error");
}

void CVelkorDlg::OnNotice(UINT id)
{
    (void)ShowMsgBoxID(m_program, id == sys_cmd::kNoticeA ? kNoticeAText : kNoticeBText, MB_OK);
}

void CVelkorDlg::OnMotionDebug()
{
    if (m_hooks.motionDebug) m_hooks.motionDebug();
    m_machine.ManualStopMove(kStopAllAxes, kStopAndWait);
}

void CVelkorDlg::OnColourOffset()
{
    (void)m_specialTasks.PrintColorOffsetPattern(-1, 1, FALSE, FALSE);
}

void CVelkorDlg::OnBidir(UINT id)
{
    (void)m_specialTasks.PrintBidirPattern(int(id - sys_cmd::kBidirLow) + 1, FALSE, FALSE);
}

void CVelkorDlg::OnSetUiUnit(UINT id)
{
    const UINT unit = id - sys_cmd::kUnitMm;
    // Out-of-range or unchanged units are ignored; kUnitMm + 1 gives 1, "inch". The choice is
    // saved to the profile.
    if (unit >= UINT(kUnitCount) || unit == m_program.UiUnit()) return;
    m_program.SetUiUnit(unit);
    if (m_machinePages) m_machinePages->SetUiUnit(unit, kUnitTexts[unit]);
    if (CWorkView* view = WorkView()) view->SetUnit(unit, kUnitTexts[unit]);
    (void)m_profile.WriteProfileInt("PRINTER", "UiUnit", int(unit));
}

void CVelkorDlg::OnWhiteTest()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    (void)m_specialTasks.PrintWhiteTest(p.fStartX, p.fStartY);
}

void CVelkorDlg::OnUsageInfo()
{
    if (m_hooks.usageInfo) m_hooks.usageInfo();
}

void CVelkorDlg::LogMenuButtonPlace()
{
    const CRect r = Layout().menuButton;
    Logf(LogLevel::Info, "velkor", "menu button at %d,%d size %dx%d", int(r.left), int(r.top), int(r.Width()),
         int(r.Height()));
}
