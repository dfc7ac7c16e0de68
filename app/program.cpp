#include "app/internal/program.h"

#include "app/bundles/owner_bundles.h"
#include "app/machine/machine_pages.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/taskdlg/queue_task_dlg.h"
#include "platform/kernel/log.h"
#include "platform/ui/sound.h"
#include "platform/usb/usb.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

CVelkorProgram::CVelkorProgram(CKeContext* driverContext) : CVelkorApp(driverContext) {}

CVelkorProgram::~CVelkorProgram() = default;

BOOL CVelkorProgram::CreateMainDialog()
{
    m_dlg = std::make_unique<CVelkorDlg>(MainDlgOwnersOf(*this));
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
