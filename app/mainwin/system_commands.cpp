/*
 * Carries out the main window's system-menu commands: test prints, machine resets and stops, unit
 * and access-level changes, parameter backup and restore, the register report and re-queuing
 * recent prints. It works on the owners given at construction and reaches the window through the
 * view's callbacks and the dialog's calls, checking the optional ones before use. Results appear
 * on the message line by text id, and the double-print dialog is kept from its first use until
 * DestroyDialogs.
 */
#include "app/mainwin/system_commands.h"

#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/machine_ops.h"
#include "app/core/print_queue.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/run_settings.h"
#include "app/core/settings_file.h"
#include "app/core/special_tasks.h"
#include "app/core/start_state.h"
#include "app/mainwin/double_print_dlg.h"
#include "app/mainwin/main_layout.h"
#include "app/mainwin/param_backup.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/mainwin/work_view.h"
#include "common/record_flags.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

#include <cstring>
#include <iterator>
#include <memory>

namespace {

constexpr unsigned kStopAllAxes = 3;
constexpr int kStopAndWait = 1;
constexpr int kUnitCount = 3;
// Indexed by the unit number the run settings store: 0 is mm, 1 inch and 2 mil.
constexpr const char* kUnitTexts[kUnitCount] = {"mm", "inch", "mil"};
constexpr const char* kBackupExt = "*.cbk";
constexpr const char* kBackupFilter = "打印机配置备份|*.cbk||";
constexpr const char* kReportExt = "*.txt";
constexpr const char* kReportFilter = "Error Report File(*.txt)|*.txt|All File(*.*)|*.*||";
// The file dialogs hide the read-only box, ask before overwriting and use the Explorer style.
constexpr DWORD kFileFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
// The message line's level of a register report file that could not be written.
constexpr UINT kReportFailLevel = 3;
// What a command did that the operator asked for, said on the message line as a plain message (its code the text's
// id): the file a backup, a restore or a register report wrote or read, and the end of a maintenance login.
constexpr UINT kNoteLevel = 0;
constexpr UINT kBackupWrittenText = 62500, kBackupRestoredText = 62501, kReportWrittenText = 62502;
constexpr UINT kMaintLeftText = 62503;
// A reset failure's text id adds the negated error code to kResetFailedBase.
constexpr UINT kHeadStatusRefused = 385;
constexpr UINT kResetFailedBase = 120;
constexpr UINT kNoticeAText = 51756, kNoticeBText = 51755;
constexpr UINT kTcmLineOnImage = 347, kTcmLineOffImage = 348;
constexpr UINT kTcmLineOnText = 51829, kTcmLineOffText = 51828;
constexpr UINT kYXRunOnImage = 240, kYXRunOffImage = 239;
constexpr POINT kTcmTextPos{0, 67};

// The file the operator chooses in an open or save dialog; empty when cancelled.
std::string ChooseFile(BOOL open, const char* ext, const char* filter, CWnd* parent)
{
    CFileDialog dlg(open, ext, nullptr, kFileFlags, filter, parent);
    if (dlg.DoModal() != IDOK) return {};
    return std::string(dlg.GetPathName());
}

// The text of id with the file's path in it.
CString WithPath(UINT id, const std::string& path)
{
    CString text;
    text.Format(mainwin::LoadedText(id), path.c_str());
    return text;
}

} // namespace

CSystemCommands::CSystemCommands(SystemCommandsOwners owners, const MainDlgCalls& calls, SystemCommandsView view,
                                 CWnd& window, CFont& font)
    : m_settings(owners.settings), m_files(owners.files), m_startState(owners.startState),
      m_runSettings(owners.runSettings), m_machine(owners.machine), m_road(owners.road),
      m_specialTasks(owners.specialTasks), m_configSet(owners.configSet), m_profile(owners.profile), m_calls(calls),
      m_view(std::move(view)), m_window(window), m_font(font)
{
}

CSystemCommands::~CSystemCommands() = default;

void CSystemCommands::DestroyDialogs()
{
    if (m_pDoublePrint) {
        m_pDoublePrint->DestroyWindow();
        m_pDoublePrint.reset();
    }
}

SystemMenuModel CSystemCommands::Menu()
{
    SystemMenuState state;
    state.accessLevel = m_runSettings.AccessLevel();
    state.printing = m_road.Printing() != 0;
    state.record = m_configSet.GetCurHeadOpt();
    if (CPrintQueue* queue = m_view.shownQueue())
        for (auto it = queue->History().rbegin(); it != queue->History().rend(); ++it)
            state.tasks.emplace_back((*it)->szName, strnlen((*it)->szName, sizeof(*it)->szName));
    return BuildSystemMenu(state);
}

void CSystemCommands::OnDoublePrint()
{
    if (!m_pDoublePrint) {
        auto dlg = std::make_unique<CDoublePrintDlg>(m_road, m_settings, &m_window);
        // The dialog is loaded before its window exists. If Create fails, the dialog is freed and
        // none is kept, so the next call tries again.
        dlg->LoadFromParams();
        if (!dlg->Create(kDoublePrintTemplate, &m_window)) return;
        m_pDoublePrint = std::move(dlg);
    }
    m_pDoublePrint->CenterWindow();
    m_pDoublePrint->ShowWindow(SW_SHOW);
}

void CSystemCommands::OnTcmLine()
{
    // The new state is the inverse of the road's state, not the button's, so the button follows
    // the road.
    const UINT on = m_road.TcmLineState() ? 0 : 1;
    m_road.SetTcmLineState(on, FALSE);
    SetTcmLineButton(on);
}

void CSystemCommands::SetTcmLineButton(BOOL on)
{
    const UINT image = on ? kTcmLineOnImage : kTcmLineOffImage;
    m_tcmLineBtn.SetImage(image, image, image, image);
    m_tcmLineBtn.SetButtonText(on ? kTcmLineOnText : kTcmLineOffText, &m_font, kTcmTextPos, DT_CENTER | DT_VCENTER);
}

void CSystemCommands::OnYXRun()
{
    // The flag is kept here and only passed to the machine; the disabled image is always the off
    // image.
    m_bYXRun = m_bYXRun ? 0 : 1;
    m_machine.EnableYXRun(m_bYXRun);
    const UINT image = m_bYXRun ? kYXRunOnImage : kYXRunOffImage;
    m_yxRunBtn.SetImage(image, image, image, kYXRunOffImage);
}

// The command's offset from kStepAdjustBase selects the adjustment to print.
void CSystemCommands::OnStepAdjust(UINT id)
{
    (void)m_specialTasks.PrintStepAdjust(int(id - sys_cmd::kStepAdjustBase), 0);
}

// The recent prints are the finished print-file tasks the queue keeps (its history), newest first: one chosen goes
// through the task settings again and, queued, leaves the history.
void CSystemCommands::OnRecentPrint(UINT id)
{
    CPrintQueue* queue = m_view.shownQueue();
    // Place 0 is the newest finished task, so kRecentBase + 2 is the third newest.
    const size_t place = id - sys_cmd::kRecentBase;
    CQueueTaskDialog* dialog = (m_calls.queueTaskDialog ? m_calls.queueTaskDialog() : nullptr);
    if (!queue || !dialog || place >= queue->History().size()) return;
    const tag_PRINT_TASKITEM* old = std::next(queue->History().rbegin(), std::ptrdiff_t(place))->get();
    // A copy of the history entry is edited, so a cancelled dialog leaves the history as it was.
    auto task = std::make_unique<tag_PRINT_TASKITEM>(*old);
    if (dialog->EditTask(*task) != IDOK) return;
    // If the queue refuses the task, the copy is freed on return. Once the queue accepts it, the
    // queue holds it and the pointer is released.
    if (!queue->AddTask(task.get(), -1)) return;
    (void)task.release();
    // A job that ended while the dialog was open moved the history: the task is found again by itself.
    size_t index = 0;
    for (const auto& kept : queue->History()) {
        if (kept.get() == old) {
            (void)queue->TakeHistory(index);
            break;
        }
        ++index;
    }
}

void CSystemCommands::OnMaintPassword()
{
    // At level 0 the password call may raise the level, and a negative result leaves it at 0. At
    // any other level the command logs out and says so. Either way the window is then brought in
    // line with the level.
    if (m_runSettings.AccessLevel() == 0) {
        if (m_calls.maintPassword) {
            const std::string code = m_calls.maintLevel3Code ? m_calls.maintLevel3Code() : std::string();
            const int level = m_calls.maintPassword(&m_window, code);
            if (level >= 0) m_runSettings.SetAccessLevel(uint32_t(level));
        }
    } else {
        m_runSettings.SetAccessLevel(0);
        m_view.showMessage(kNoteLevel, kMaintLeftText, mainwin::LoadedText(kMaintLeftText));
    }
    m_view.applyAccessLevel(m_runSettings.AccessLevel());
}

void CSystemCommands::OnResetTaskId()
{
    m_calls.updateNextTaskId(UINT(-1));
}

param_backup::Owners CSystemCommands::BackupOwners() const
{
    return {m_settings, m_files, m_configSet, m_calls.loadPrinterConfig};
}

void CSystemCommands::OnLoadParameters()
{
    const std::string path = ChooseFile(TRUE, kBackupExt, kBackupFilter, &m_window);
    if (path.empty()) return;
    // A nonzero return is the id of the message saying why the restore failed. On success the
    // pages reload before the note is shown.
    const unsigned message = param_backup::Restore(BackupOwners(), path);
    if (message) {
        m_view.showMessage(0, message, nullptr);
        return;
    }
    if (CMachinePagesLink* pages = m_view.shownPages()) pages->ReloadPages();
    m_view.showMessage(kNoteLevel, kBackupRestoredText, WithPath(kBackupRestoredText, path));
}

void CSystemCommands::OnBackupParameters()
{
    const std::string path = ChooseFile(FALSE, kBackupExt, kBackupFilter, &m_window);
    if (path.empty()) return;
    if (const unsigned message = param_backup::Backup(BackupOwners(), path)) {
        m_view.showMessage(0, message, nullptr);
        return;
    }
    m_view.showMessage(kNoteLevel, kBackupWrittenText, WithPath(kBackupWrittenText, path));
}

void CSystemCommands::OnSaveRegisterReport()
{
    const std::string path = ChooseFile(FALSE, kReportExt, kReportFilter, &m_window);
    if (path.empty()) return;
    // The machine fills the report, and it is written as a whole. A failed write is shown at level
    // 3 with the path in plain text.
    std::string report;
    (void)m_machine.RegisterReport(report);
    // A report that cannot be written is said, with the file it was meant for.
    if (!WriteFileAtomic(path, report.data(), report.size())) {
        m_view.showMessage(kReportFailLevel, 0, ("register report not written: " + path).c_str());
        return;
    }
    m_view.showMessage(kNoteLevel, kReportWrittenText, WithPath(kReportWrittenText, path));
}

void CSystemCommands::OnSystemReset()
{
    // With the height detector configured, the lifter must be initialised first; an unset or
    // failing initLifter stops the reset.
    const bool lifter = (m_settings.Param().dwConfigOptions & config_opt::kHeightDetector) != 0;
    if (lifter && !(m_calls.initLifter && m_calls.initLifter())) return;
    CMachineOps& ke = m_machine;
    // Machine type 1 resets the UV origin; any other type resets the carriage. A negative result r
    // shows text 120 - r, so r = -3 gives 123.
    const int r = m_settings.Param().nMachineType == 1 ? ke.ResetUvOrigin() : ke.ResetCarriage();
    if (r < 0) {
        m_view.showMessage(0, UINT(int(kResetFailedBase) - r), nullptr);
        return;
    }
    // The carriage height is reset only when the start state reports the lifter done, and its
    // result is not checked.
    if (lifter && m_startState.LifterDone()) (void)(m_calls.resetCarriageHeight && m_calls.resetCarriageHeight());
}

void CSystemCommands::OnVerticalStep()
{
    (void)m_specialTasks.PrintVerticalStepPattern(FALSE, -1);
}

void CSystemCommands::OnNozzleStatus()
{
    // A refused print is reported through the dialog's report call; a finished one is only logged.
    if (!m_specialTasks.PrintHeadStatus(FALSE, -1, 0)) {
        m_calls.report(0, kHeadStatusRefused, nullptr);
        return;
    }
    Log(LogLevel::Info, "velkor", "the nozzle-status print ended without an error");
}

// Only kNoticeA shows text A; any other id shows text B.
void CSystemCommands::OnNotice(UINT id)
{
    (void)ShowMsgBoxID(m_runSettings, id == sys_cmd::kNoticeA ? kNoticeAText : kNoticeBText, MB_OK);
}

void CSystemCommands::OnMotionDebug()
{
    // All axes are stopped and waited for after the motion-debug call, even when that call is
    // unset.
    if (m_calls.motionDebug) m_calls.motionDebug(&m_window);
    m_machine.ManualStopMove(kStopAllAxes, kStopAndWait);
}

void CSystemCommands::OnColourOffset()
{
    (void)m_specialTasks.PrintColorOffsetPattern(-1, 1, FALSE, FALSE);
}

// kBidirLow selects pattern 1, and each later id selects the next number.
void CSystemCommands::OnBidir(UINT id)
{
    (void)m_specialTasks.PrintBidirPattern(int(id - sys_cmd::kBidirLow) + 1, FALSE, FALSE);
}

void CSystemCommands::OnSetUiUnit(UINT id)
{
    // The value is unsigned, so an id below kUnitMm wraps past the unit count and is ignored, like
    // one beyond mil. A unit already set also does nothing. Otherwise the pages, the work view and
    // the profile key PRINTER/UiUnit all get the new unit.
    const UINT unit = id - sys_cmd::kUnitMm;
    if (unit >= UINT(kUnitCount) || unit == m_runSettings.UiUnit()) return;
    m_runSettings.SetUiUnit(unit);
    if (CMachinePagesLink* pages = m_view.shownPages()) pages->SetUiUnit(unit, kUnitTexts[unit]);
    if (CWorkView* view = m_view.shownWorkView()) view->SetUnit(unit, kUnitTexts[unit]);
    (void)m_profile.WriteProfileInt("PRINTER", "UiUnit", int(unit));
}

void CSystemCommands::OnWhiteTest()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    (void)m_specialTasks.PrintWhiteTest(p.fStartX, p.fStartY);
}

void CSystemCommands::OnUsageInfo()
{
    if (m_calls.usageInfo) m_calls.usageInfo(&m_window);
}
