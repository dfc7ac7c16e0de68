// The automation object's operations over the application's owners and the main dialog.
#include "app/automation/automation.h"

#include "app/automation/internal/automation_log.h"
#include "app/core/head_waveform.h"
#include "app/core/machine_ops.h"
#include "app/core/main_dlg_link.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/special_tasks.h"
#include "app/core/start_state.h"
#include "app/core/window_links.h"
#include "common/image_records.h"
#include "common/units.h"
#include "platform/kernel/log.h"
#include "platform/ui/dialog.h"
#include "platform/ui/wnd.h"

#include <cstdio>

namespace {

// The dispatch interface's answer without the owners.
constexpr int32_t kXDpiWithoutOwners = 360;
// PopupOptUI's kind that reloads the head waveform file.
constexpr int32_t kReloadWaveform = 3;

} // namespace

CDrovanDlgAutoProxy::CDrovanDlgAutoProxy(std::optional<AutomationOwners> owners, CWnd* mainDlg,
                                         CDrovanDlgAutoProxy** backPointer, bool bRegister)
    : m_owners(std::move(owners)), m_pDialog(mainDlg), m_ppBack(backPointer)
{
    if (m_ppBack) *m_ppBack = this;
    if (!bRegister) return;
    std::string reason;
    m_pBus = CAutomationBus::Open(*this, &reason);
    if (!m_pBus) {
        Log(LogLevel::Error, kAppLogModule, "the automation server is not on the bus: " + reason);
        (void)AfxMessageBox(kFailedToCreateServer);
    }
}

CDrovanDlgAutoProxy::~CDrovanDlgAutoProxy()
{
    if (m_ppBack && *m_ppBack == this) *m_ppBack = nullptr;
    m_pBus.reset();
}

BOOL CDrovanDlgAutoProxy::InitPrinter()
{
    return TRUE;
}

BOOL CDrovanDlgAutoProxy::ExitPrinter()
{
    return TRUE;
}

BOOL CDrovanDlgAutoProxy::StartPrint(const char* jobName)
{
    if (!m_owners) return FALSE;
    tag_PRT_IMAGE_HEAD record{};
    if (!m_owners->specialTasks.ReadHandoverRecord(&record)) return FALSE;
    // The job streams through the spool ring: a record that does not describe what the RIP streams is refused
    // before anything is queued or printed.
    if (const std::string why = m_owners->specialTasks.HandoverMismatch(record); !why.empty()) {
        Log(LogLevel::Warning, kAppLogModule, "handed-over job refused: " + why);
        return FALSE;
    }
    // The RIP may name the file it streams: the job's name in the queue, the work view and the print record.
    return m_owners->specialTasks.StartHandoverJob(&record, nullptr, jobName);
}

BOOL CDrovanDlgAutoProxy::PausePrint()
{
    return m_owners && m_owners->road.PauseAsked() ? TRUE : FALSE;
}

BOOL CDrovanDlgAutoProxy::ContinuePrint()
{
    return m_owners && m_owners->road.ContinueAsked() ? TRUE : FALSE;
}

BOOL CDrovanDlgAutoProxy::AbortPrint()
{
    // The caller is answered at once; the operator is asked afterwards on the UI thread (no call waits on a person).
    if (!m_owners) return FALSE;
    return m_owners->road.PostAbortQuestion();
}

BOOL CDrovanDlgAutoProxy::PopupOptUI(int32_t kind)
{
    if (!m_owners || !m_pDialog) return FALSE;
    if (kind == kReloadWaveform) {
        const BOOL loaded = m_owners->waveform.Load(m_owners->files.HeadWaveformFile().c_str());
        const tag_PRINT_PARAM& p = m_owners->settings.Param();
        const std::string name(p.szWaveName, strnlen(p.szWaveName, sizeof p.szWaveName));
        char text[256];
        if (loaded)
            std::snprintf(text, sizeof text, "Ricoh PrintHead Waveform<%s> Updated.", name.c_str());
        else
            std::snprintf(text, sizeof text, "Failed to load Ricoh PrintHead Waveform.");
        if (CMainDlgLink* link = m_owners->links.MainDlgLink()) {
            link->LogMessage(1, 1, text);
            if (loaded) link->ShowWaveformName(name.c_str());
        }
        return loaded ? TRUE : FALSE;
    }
    (void)m_pDialog->SetForegroundWindow();
    (void)m_pDialog->BringWindowToTop();
    (void)m_pDialog->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
}

int32_t CDrovanDlgAutoProxy::GetPrinterState()
{
    if (!m_owners || !m_pDialog) return 0;
    return int32_t(m_owners->machine.PrintStatus());
}

BOOL CDrovanDlgAutoProxy::IsPrinterInited()
{
    return m_owners && m_owners->startState.PrinterInited() ? TRUE : FALSE;
}

BOOL CDrovanDlgAutoProxy::GetPrintPrgs(int32_t* passesDone, int32_t* totalPasses)
{
    if (!m_owners || !m_owners->road.Printing()) return FALSE;
    if (passesDone) *passesDone = m_owners->road.PassesDone();
    if (totalPasses) *totalPasses = m_owners->road.TotalPasses();
    return TRUE;
}

int32_t CDrovanDlgAutoProxy::GetMaxPrinterXDPI()
{
    return m_owners ? int32_t(m_owners->settings.Param().fXDpi) : kXDpiWithoutOwners;
}

int32_t CDrovanDlgAutoProxy::GetMaxPrintWidth()
{
    if (!m_owners) return 0;
    const tag_PRINT_PARAM& p = m_owners->settings.Param();
    return p.fXDpi > 0 ? DotsToWholeMm(p.Media.nWidth, p.fXDpi) : 0;
}

int32_t CDrovanDlgAutoProxy::GetMinPrinterYDPI()
{
    return m_owners ? int32_t(m_owners->settings.Param().fYDpi) : 0;
}

BOOL CDrovanDlgAutoProxy::UpdatePhConfig()
{
    return m_owners ? m_owners->waveform.Load(m_owners->files.HeadWaveformFile().c_str()) : FALSE;
}
