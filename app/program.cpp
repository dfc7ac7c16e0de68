#include "app/internal/program.h"

#include "app/automation/automation.h"
#include "app/controls/app_dialogs.h"
#include "app/core/print_road.h"
#include "app/machine/machine_pages.h"
#include "app/machine/maint_access.h"
#include "app/machine/pw_input_dlg.h"
#include "app/machine/sys_mov_dbg_dlg.h"
#include "app/mainwin/prt_pause_dlg.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/taskdlg/queue_task_dlg.h"
#include "app/taskdlg/report_dlg.h"
#include "app/taskdlg/usage_info_dlg.h"
#include "platform/kernel/log.h"
#include "platform/ui/sound.h"
#include "platform/usb/usb.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

CVelkorProgram::CVelkorProgram(CKeContext* driverContext) : CVelkorApp(driverContext) {}

namespace {

// The media dialogs' owners and what they ask of this object.
MediaDlgOwners MediaDlgOwnersOf(CVelkorApp& app)
{
    return {app.Settings(),
            app.StartState(),
            app.RunSettings(),
            app.MachineConfig(),
            app.Machine(),
            app,
            [&app](const MachineOpParams& params, UINT textId) { return app.Links().RunMachineOp(params, textId); },
            [&app] { return app.Links().MainDlgLink(); },
            app.Media()};
}

// The machine pages' owners and what they ask of this object.
MachinePagesOwners MachinePagesOwnersOf(CVelkorApp& app)
{
    return {app.Settings(),
            app.ProgramFiles(),
            app.StartState(),
            app.RunSettings(),
            app.MachineConfig(),
            app.DataFiles(),
            app.Machine(),
            app.Road(),
            app.ConfigSet(),
            app.SpecialTasks(),
            app.InkCurves(),
            app.Oem(),
            app,
            ErrorReportOf(app),
            [&app] { app.UpdateMotionPageStepRate(); },
            app.Media(),
            app.Waveform()};
}

} // namespace

// The task settings dialog's owners and its rules on this object.
TaskDlgOwners TaskDlgOwnersOf(CVelkorApp& app)
{
    return {app.Settings(),
            app.RunSettings(),
            app.MachineConfig(),
            app.DataFiles(),
            app.ConfigSet(),
            app,
            [&app](CTaskSetup::MessageFn message) {
                return std::make_unique<CTaskSetup>(TaskSetupOwnersOf(app), std::move(message));
            }};
}

namespace {

// The main window's owners and what it asks of this object beyond them.
MainDlgOwners MainDlgOwnersOf(CVelkorApp& app)
{
    MainDlgCalls calls;
    calls.report = ErrorReportOf(app);
    calls.ask = [&app](UINT textId, UINT type) { return app.Links().AskMsgBoxID(textId, type); };
    calls.runMachineOp = [&app](const MachineOpParams& params, UINT textId) {
        return app.Links().RunMachineOp(params, textId);
    };
    calls.install = [&app](CMainDlgLink* link, CAppDialogs* dialogs) {
        app.Links().SetMainDlgLink(link);
        app.Links().SetAppDialogs(dialogs);
    };
    calls.makeDialogs = [&app](CWnd* parent) {
        return std::make_unique<CMainWinDialogs>(MediaDlgOwnersOf(app), parent);
    };
    calls.makeMonitor = [&app](CMachineView& view) {
        return std::make_unique<CMachineMonitor>(app.Machine(), app.Settings(), app.Road(), app.StartState(),
                                                 app.MachineConfig(), app.Links(), app, view);
    };
    calls.makeAutomation = [&app](CWnd* window, CDrovanDlgAutoProxy** slot, bool onBus) {
        (void)new CDrovanDlgAutoProxy(&app, window, slot, onBus);
    };
    calls.loads.loadConfigFiles = [&app] { return app.ConfigLoad().LoadConfigFiles(); };
    calls.loads.initializePrinter = [&app](int mode) { return app.PrinterStart().Initialize(mode); };
    calls.updateNextTaskId = [&app](UINT id) { app.TaskIds().Update(id); };
    calls.queueTaskDialog = [&app] { return app.Links().QueueTaskDialog(); };
    calls.loadPrinterConfig = [&app](BOOL setDefaults) { return app.ConfigLoad().LoadPrinterConfig(setDefaults); };
    calls.initLifter = [&app] { return app.PrinterStart().InitLifter(); };
    calls.resetCarriageHeight = [&app] { return app.Media().ResetCarriageHeight(); };
    return {app.Settings(),      app.ProgramFiles(), app.StartState(), app.RunSettings(),
            app.MachineConfig(), app.Machine(),      app.Road(),       app.SpecialTasks(),
            app.ConfigSet(),     app.ErrorTexts(),   app.Oem(),        app,
            std::move(calls)};
}

} // namespace

CVelkorProgram::~CVelkorProgram() = default;

BOOL CVelkorProgram::CreateMainDialog()
{
    m_dlg = std::make_unique<CVelkorDlg>(MainDlgOwnersOf(*this));
    // The toolbar's print, stop and edge-find buttons and the status thread's head refresh reach the print road
    // and the media measurement of this object.
    MainDlgHooks hooks;
    hooks.startFirstTask = [this] { Road().StartFirstTask(); };
    hooks.stop = [this](int mode) { (void)Road().Stop(mode); };
    hooks.refreshHeadState = [this] { return Road().RefreshHeadState(); };
    hooks.measureMedia = [this](BOOL thickness) { return Media().Measure(thickness); };
    hooks.mediaPause = [this] {
        CPrtPauseProcDlg pause(m_dlg.get());
        return pause.DoModal() == IDOK ? TRUE : FALSE;
    };
    hooks.addPrintRecord = [this](tag_PRINT_RECORD* record) {
        return CReportDlg::AppendPrintRecord(ProgramFiles(), record);
    };
    hooks.makePrintRecords = [this](CWnd* parent) { return CReportDlg::MakeFor(ProgramFiles(), ErrorTexts(), parent); };
    // The system menu's password command and motion debug dialog.
    hooks.maintLevel3Code = [this] { return MaintLevel3Code(ProgramFiles()); };
    hooks.maintPassword = [this](const std::string& level3Code) {
        const UINT level =
            AskMaintAccessLevel(Machine(), ProgramFiles(), RunSettings(), *this, m_dlg.get(), level3Code);
        return level == 0 ? -1 : int(level);
    };
    hooks.motionDebug = [this] {
        CSysMovDbgDlg dlg(Settings(), Machine(), m_dlg.get());
        (void)dlg.DoModal();
    };
    // The system menu's usage information command shows the usage dialog.
    hooks.usageInfo = [this] {
        CUsageInfoDlg dlg(Machine(), ProgramFiles(), m_dlg.get());
        (void)dlg.DoModal();
    };
    m_dlg->SetHooks(std::move(hooks));
    // The print options page and the maintenance view of tabs 0 and 3, and what the window passes on to them: the
    // access level, a restored backup, the unit (the window gives it to its work view itself), the status handling's
    // head and carriage-height refreshes of the maintenance view while it is shown, and what the application sets.
    m_machinePages = std::make_unique<CMachinePages>(MachinePagesOwnersOf(*this));
    m_dlg->SetMachinePages(m_machinePages.get());
    m_dlg->SetAutomationOnBus(TRUE);
    // The print queue's files go through the task settings dialog over the main window.
    m_taskDialog = std::make_unique<CQueueTaskDlg>(TaskDlgOwnersOf(*this), m_dlg.get());
    Links().SetQueueTaskDialog(m_taskDialog.get());
    // The board arriving and leaving reaches the windows as a device change.
    SetUsbDeviceChangeHandler(
        [](bool arrived) { AfxPostDeviceChange(arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE); });
    m_pMainWnd = m_dlg.get();
    return TRUE;
}

INT_PTR CVelkorProgram::RunMainDialog()
{
    const INT_PTR result = m_dlg->DoModal();
    Log(LogLevel::Info, "velkor", "the main window has ended");
    return result;
}

void CVelkorProgram::DestroyMainDialog()
{
    SetUsbDeviceChangeHandler(nullptr);
    m_pMainWnd = nullptr;
    Links().SetQueueTaskDialog(nullptr);
    m_taskDialog.reset();
    m_dlg.reset();
}

void CVelkorProgram::OnExitRequest()
{
    if (m_dlg && m_dlg->GetSafeHwnd()) (void)m_dlg->RequestOutsideExit();
}

// ---- The stop signals.

namespace {

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // A closed terminal or a logout: the program ends as it does on SIGTERM, never in the middle of a job.
    sigaddset(&set, SIGHUP);
    // The thread's own wake-up at its end.
    sigaddset(&set, SIGUSR2);
    return set;
}

std::atomic<bool> g_signalsEnd{false};

} // namespace

CStopSignals::CStopSignals()
{
    const sigset_t set = StopSignalSet();
    (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void CStopSignals::Start(unsigned long uiThread)
{
    m_thread = std::thread([uiThread] {
        const sigset_t set = StopSignalSet();
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            if (g_signalsEnd.load()) return;
            if (signal == SIGUSR2) continue;
            if (!PostThreadMessage(uiThread, CVelkorApp::kExitRequestMessage, WPARAM(signal), 0))
                Logf(LogLevel::Warning, "velkor", "signal %d could not be handed to the program", signal);
        }
    });
}

CStopSignals::~CStopSignals()
{
    if (!m_thread.joinable()) return;
    g_signalsEnd = true;
    (void)pthread_kill(m_thread.native_handle(), SIGUSR2);
    m_thread.join();
}
