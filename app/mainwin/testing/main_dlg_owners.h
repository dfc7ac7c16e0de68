/*
 * Builds a MainDlgOwners from one CVelkorApp. The owner references come straight from the
 * application's accessors, and each call is a lambda that captures the application by reference
 * and forwards to its links, loaders, printer start, task ids or media. Building runs nothing: a
 * call reaches the application only when the window invokes it. So the application must outlive
 * the owners returned.
 */
#pragma once
// The main window's owners as the program's top builds them from the application object, for tests that make the
// window on an application of their own.
#include "app/automation/automation.h"
#include "app/controls/app_dialogs.h"
#include "app/controls/testing/media_dlg_owners_of.h"
#include "app/core/velkor_app.h"
#include "app/mainwin/velkor_dlg.h"

#include <memory>

inline MainDlgOwners MainDlgOwnersOf(CVelkorApp& app)
{
    MainDlgCalls calls;
    calls.report = ErrorReportOf(app);
    // The questions and machine operations go through the application's links, so they show
    // whatever dialog the links show.
    calls.ask = [&app](UINT textId, UINT type) { return app.Links().AskMsgBoxID(textId, type); };
    calls.runMachineOp = [&app](const MachineOpParams& params, UINT textId) {
        return app.Links().RunMachineOp(params, textId);
    };
    // Both the window's link and its dialogs are set on the application's links at once.
    calls.install = [&app](CMainDlgLink* link, CAppDialogs* dialogs) {
        app.Links().SetMainDlgLink(link);
        app.Links().SetAppDialogs(dialogs);
    };
    // Each call makes a new dialogs object, owned by whoever receives the unique_ptr.
    calls.makeDialogs = [&app](CWnd* parent) {
        return std::make_unique<CMainWinDialogs>(MediaDlgOwnersOf(app), parent);
    };
    calls.makeMonitor = [&app](CMachineView& view) {
        return std::make_unique<CMachineMonitor>(app.Machine(), app.Settings(), app.Road(), app.StartState(),
                                                 app.MachineConfig(), app.Links(), app, view);
    };
    // The new proxy is not held here; the slot and the bus flag pass to its constructor as given.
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
    // The owners in the order MainDlgOwners takes them, with the calls moved in last.
    return {app.Settings(),      app.ProgramFiles(), app.StartState(), app.RunSettings(),
            app.MachineConfig(), app.Machine(),      app.Road(),       app.SpecialTasks(),
            app.ConfigSet(),     app.ErrorTexts(),   app.Oem(),        app,
            std::move(calls)};
}
