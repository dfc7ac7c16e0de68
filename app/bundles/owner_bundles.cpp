/*
 * Builds, from one application object, the owner bundles that each window and the automation
 * object take: references to the application's parts, plus lambdas for what a window asks of the
 * application beyond them. Every lambda captures the application by reference, so a bundle must
 * not outlive the application it came from. The print options and calibration bundles are cut from
 * a full machine pages bundle. The task dialog's and the main window's factories call back into
 * the other builders, so every window made through them is wired from the same application.
 */
#include "app/bundles/owner_bundles.h"

#include "app/controls/main_win_dialogs.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/error_report.h"
#include "app/core/print_road.h"
#include "app/core/velkor_app.h"
#include "app/machine/maint_access.h"
#include "app/machine/motion_debug_dlg.h"
#include "app/machine/password_dlg.h"
#include "app/mainwin/print_pause_dlg.h"
#include "app/taskdlg/report_dlg.h"
#include "app/taskdlg/usage_info_dlg.h"

#include <memory>

MediaDlgOwners MediaDlgOwnersOf(CVelkorApp& app)
{
    // The run-op and main-dialog-link lambdas go through app.Links() when they are called, not
    // when the bundle is built. They therefore reach whatever link the main window's install call
    // has set by then.
    return {app.Settings(),
            app.StartState(),
            app.RunSettings(),
            app.MachineConfig(),
            app.Machine(),
            app.Profile(),
            [&app](const MachineOpParams& params, UINT textId) { return app.Links().RunMachineOp(params, textId); },
            [&app] { return app.Links().MainDlgLink(); },
            app.Media()};
}

MachinePagesOwners MachinePagesOwnersOf(CVelkorApp& app)
{
    // The step-rate lambda lets the machine pages ask the application to refresh the motion page's
    // step rate, without holding the application themselves.
    return {app.Settings(),     app.ProgramFiles(),  app.StartState(),
            app.RunSettings(),  app.MachineConfig(), app.DataFiles(),
            app.Machine(),      app.Road(),          app.ConfigSet(),
            app.SpecialTasks(), app.InkCurves(),     app.Oem(),
            app.Profile(),      ErrorReportOf(app),  [&app] { app.UpdateMotionPageStepRate(); },
            app.Media(),        app.Waveform()};
}

PrintOptOwners PrintOptOwnersOf(CVelkorApp& app)
{
    // Builds the whole machine pages bundle and hands it to the PrintOptOwnersOf overload that
    // takes one, so both pages see the same owners; CalibOwnersOf below does the same.
    return PrintOptOwnersOf(MachinePagesOwnersOf(app));
}

CalibOwners CalibOwnersOf(CVelkorApp& app)
{
    return CalibOwnersOf(MachinePagesOwnersOf(app));
}

TaskSetupOwners TaskSetupOwnersOf(CVelkorApp& app)
{
    return {app.Settings(),  app.RunSettings(), app.MachineConfig(), app.DataFiles(),
            app.ConfigSet(), app.TaskIds(),     app.Profile()};
}

TaskDlgOwners TaskDlgOwnersOf(CVelkorApp& app)
{
    return {app.Settings(),
            app.RunSettings(),
            app.MachineConfig(),
            app.DataFiles(),
            app.ConfigSet(),
            app.Profile(),
            [&app](CTaskSetup::MessageFn message) {
                // Each call makes a new CTaskSetup with freshly built task setup owners and the
                // caller's message function moved in. The returned unique_ptr gives the caller
                // ownership.
                return std::make_unique<CTaskSetup>(TaskSetupOwnersOf(app), std::move(message));
            }};
}

PrintPageOwners PrintPageOwnersOf(CVelkorApp& app)
{
    // The print page's question lambda shows its box with ShowMsgBoxID over the run settings, not
    // through app.Links(), so it does not depend on a main window link being installed.
    return {
        app.Road(),          app.Settings(),
        app.Machine(),       app.SpecialTasks(),
        app.ProgramFiles(),  app.RunSettings(),
        app.MachineConfig(), app.Profile(),
        ErrorReportOf(app),  [&app](UINT textId, UINT type) { return ShowMsgBoxID(app.RunSettings(), textId, type); }};
}

AutomationOwners AutomationOwnersOf(CVelkorApp& app)
{
    return {app.Settings(), app.ProgramFiles(), app.StartState(), app.Machine(),
            app.Road(),     app.SpecialTasks(), app.Waveform(),   app.Links()};
}

MainDlgOwners MainDlgOwnersOf(CVelkorApp& app)
{
    // The calls are filled one by one and moved into the bundle at the end, once all are set.
    MainDlgCalls calls;
    calls.report = ErrorReportOf(app);
    calls.ask = [&app](UINT textId, UINT type) { return app.Links().AskMsgBoxID(textId, type); };
    calls.runMachineOp = [&app](const MachineOpParams& params, UINT textId) {
        return app.Links().RunMachineOp(params, textId);
    };
    // The main window installs its link and dialogs on app.Links(). From then on, runMachineOp,
    // ask, queueTaskDialog and the media dialogs' calls, which all go through Links, reach that
    // window.
    calls.install = [&app](CMainDlgLink* link, CAppDialogs* dialogs) {
        app.Links().SetMainDlgLink(link);
        app.Links().SetAppDialogs(dialogs);
    };
    calls.makeDialogs = [&app](CWnd* parent) {
        // Each dialogs object gets media dialog owners freshly built from the application, with
        // the given window as parent.
        return std::make_unique<CMainWinDialogs>(MediaDlgOwnersOf(app), parent);
    };
    calls.makeMonitor = [&app](CMachineView& view) {
        return std::make_unique<CMachineMonitor>(app.Machine(), app.Settings(), app.Road(), app.StartState(),
                                                 app.MachineConfig(), app.Links(), app.Profile(), app, view);
    };
    // The proxy's pointer is not kept here. Where it is held is left to CDrovanDlgAutoProxy's
    // constructor, which is given the slot.
    calls.makeAutomation = [&app](CWnd* window, CDrovanDlgAutoProxy** slot, bool onBus) {
        (void)new CDrovanDlgAutoProxy(AutomationOwnersOf(app), window, slot, onBus);
    };
    calls.loads.loadConfigFiles = [&app] { return app.ConfigLoad().LoadConfigFiles(); };
    calls.loads.initializePrinter = [&app](int mode) { return app.PrinterStart().Initialize(mode); };
    calls.updateNextTaskId = [&app](UINT id) { app.TaskIds().Update(id); };
    calls.queueTaskDialog = [&app] { return app.Links().QueueTaskDialog(); };
    calls.loadPrinterConfig = [&app](BOOL setDefaults) { return app.ConfigLoad().LoadPrinterConfig(setDefaults); };
    calls.initLifter = [&app] { return app.PrinterStart().InitLifter(); };
    calls.resetCarriageHeight = [&app] { return app.Media().ResetCarriageHeight(); };
    // The toolbar's print, stop and edge-find buttons and the status thread's head refresh reach the print road and
    // the media measurement.
    calls.startFirstTask = [&app] { app.Road().StartFirstTask(); };
    // Stop's result is dropped, because the main window's stop call returns nothing.
    calls.stop = [&app](int mode) { (void)app.Road().Stop(mode); };
    calls.refreshHeadState = [&app] { return app.Road().RefreshHeadState(); };
    calls.measureMedia = [&app](BOOL thickness) { return app.Media().Measure(thickness); };
    calls.mediaPause = [](CWnd* parent) {
        CPrintPauseDlg pause(parent);
        // TRUE only when the pause dialog closes with OK; any other way of closing it gives FALSE.
        return pause.DoModal() == IDOK ? TRUE : FALSE;
    };
    calls.addPrintRecord = [&app](tag_PRINT_RECORD* record) {
        return CReportDlg::AppendPrintRecord(app.ProgramFiles(), record);
    };
    calls.makePrintRecords = [&app](CWnd* parent) {
        return CReportDlg::MakeFor(app.ProgramFiles(), app.ErrorTexts(), parent);
    };
    // The system menu's password command, motion debug dialog and usage information.
    calls.maintLevel3Code = [&app] { return MaintLevel3Code(app.ProgramFiles()); };
    calls.maintPassword = [&app](CWnd* parent, const std::string& level3Code) {
        const UINT level = AskMaintAccessLevel(app.Machine(), app.ProgramFiles(), app.RunSettings(), app.Profile(),
                                               parent, level3Code);
        // An access level of 0 becomes -1, and any other level passes through as an int; for
        // example, level 3 gives 3.
        return level == 0 ? -1 : int(level);
    };
    calls.motionDebug = [&app](CWnd* parent) {
        CMotionDebugDlg dlg(app.Settings(), app.Machine(), parent);
        (void)dlg.DoModal();
    };
    calls.usageInfo = [&app](CWnd* parent) {
        CUsageInfoDlg dlg(app.Machine(), app.ProgramFiles(), parent);
        (void)dlg.DoModal();
    };
    // The braced list fills the bundle in its order, ending with the completed calls.
    return {app.Settings(), app.ProgramFiles(), app.StartState(),   app.RunSettings(), app.MachineConfig(),
            app.Machine(),  app.Road(),         app.SpecialTasks(), app.ConfigSet(),   app.ErrorTexts(),
            app.Oem(),      app.Profile(),      std::move(calls)};
}
