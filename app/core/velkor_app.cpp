#include "app/core/velkor_app.h"

#include "app/core/default_print_mode.h"
#include "app/core/error_report.h"
#include "app/core/internal/app_log.h"
#include "app/core/print_queue.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <cstring>

// The built-in print mode "DEF".
void InitDefaultPrintMode(tag_PRTMODE_PARAM& m)
{
    std::memset(&m, 0, sizeof m);
    m.bInUse = 1;
    m.dwChecks = 0xFFFF;
    m.nMaskLineDiv = 1;
    m.fInkVolume = 1.0f;
    m.nWhiteRepeat = 1;
    m.fWhiteDensity = 100.0f;
    m.bHighRes = 1;
    m.nEdit1145 = 1;
    m.fVarnishDensity = 100.0f;
    m.Layers.nLayerCount = 1;
    for (uint32_t& word : m.Layers.dwLayer)
        word = layer_kind::kTaskDecides;
    std::memcpy(m.szName, "DEF", 4);
}

BEGIN_MESSAGE_MAP(CVelkorApp, CWinApp)
ON_THREAD_MESSAGE(kJobEventMessage, OnDriverEvent)
ON_THREAD_MESSAGE(kExitRequestMessage, OnExitRequestMessage)
ON_THREAD_MESSAGE(kAbortQuestionMessage, OnAbortQuestionMessage)
END_MESSAGE_MAP()

CVelkorApp::CVelkorApp(CKeContext* driverContext)
    : CWinApp("Velkor"), m_OwnKeContext(driverContext ? nullptr : std::make_unique<CKeContext>()),
      m_KeContext(driverContext ? *driverContext : *m_OwnKeContext)
{
}

CVelkorApp::~CVelkorApp() = default;

void CVelkorApp::InstallKestrinHost()
{
    // The driver's context, and the product's, whose host the pass processor's message notifier reaches.
    m_KeContext.SetHost(&m_Host);
    SetKestrinHost(&m_Host);
    m_Kestrin.SetMsgHandle(nullptr, m_nThreadID, nullptr);
}

void CVelkorApp::RemoveKestrinHost()
{
    m_Kestrin.SetMsgHandle(nullptr, 0, nullptr);
    if (m_KeContext.HandedHost() == &m_Host) m_KeContext.SetHost(nullptr);
    if (GetKestrinHost() == &m_Host) SetKestrinHost(nullptr);
}

BOOL CVelkorApp::RunWorkReadyDialog(UINT* value)
{
    return m_pDialogs && m_pDialogs->RunWorkReadyDialog(value) ? TRUE : FALSE;
}

void CVelkorApp::UpdateNextTaskID(UINT id)
{
    m_nNextTaskId = id + 1;
    if (!WriteProfileInt("PRINTER", "LastTaskID", static_cast<int>(m_nNextTaskId)))
        Log(LogLevel::Warning, kAppLogModule, "the next task id could not be written to the profile");
}

ErrorReport ErrorReportOf(CVelkorApp& app)
{
    return [&app](UINT level, UINT code, LPCTSTR text) { app.ReportError(level, code, text); };
}

void CVelkorApp::ReportError(UINT level, UINT code, LPCTSTR text)
{
    if (m_pMainLink) {
        m_pMainLink->LogMessage(level, code, text);
        return;
    }
    // Without a main window the report reaches the process log only.
    Logf(level == 0 ? LogLevel::Error : LogLevel::Warning, kAppLogModule, "report %u: %s", code, text ? text : "");
}

void CVelkorApp::UpdateMotionPageStepRate()
{
    if (m_pMainLink) m_pMainLink->SetMotionStepFactor(m_Settings.Param().fYStepScale);
}

std::string ExtractFileName(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos || slash == 0) return path;
    return path.substr(slash + 1);
}
