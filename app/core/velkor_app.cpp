#include "app/core/velkor_app.h"

#include "app/core/bus_service_file.h"
#include "app/core/error_report.h"
#include "app/core/internal/app_log.h"
#include "app/core/print_queue.h"
#include "app/core/print_road.h"
#include "app/formats/ink_table.h"
#include "app/formats/language_pack.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource.h"

#include <algorithm>
#include <iterator>
#include <unistd.h>

#include <climits>
#include <string_view>

using namespace program_start;

// The usage file's folder is the profile's company key.
static_assert(std::string_view(CVelkorApp::kRegistryKey) == kUsageDataFolder);

BEGIN_MESSAGE_MAP(CVelkorApp, CWinApp)
ON_THREAD_MESSAGE(kJobEventMessage, OnDriverEvent)
ON_THREAD_MESSAGE(kExitRequestMessage, OnExitRequestMessage)
ON_THREAD_MESSAGE(kAbortQuestionMessage, OnAbortQuestionMessage)
END_MESSAGE_MAP()

CVelkorApp::CVelkorApp(CKeContext* driverContext)
    : CWinApp("Velkor"), m_OwnKeContext(driverContext ? nullptr : std::make_unique<CKeContext>()),
      m_KeContext(driverContext ? *driverContext : *m_OwnKeContext),
      m_pRoad(std::make_unique<CPrintRoad>(m_Kestrin, m_Settings, m_Files, m_MachineConfig, m_Links, m_Media, m_Usage,
                                           m_Job, m_TaskIds, m_ProfileFile, *this, m_report))
{
}

BOOL CVelkorApp::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostThreadMessage(message, wParam, lParam);
}

CString CVelkorApp::CProfileOfApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def)
{
    return m_app.GetProfileString(section, entry, def);
}

UINT CVelkorApp::CProfileOfApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int def)
{
    return m_app.GetProfileInt(section, entry, def);
}

BOOL CVelkorApp::CProfileOfApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    return m_app.WriteProfileString(section, entry, value);
}

BOOL CVelkorApp::CProfileOfApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value)
{
    return m_app.WriteProfileInt(section, entry, value);
}

BOOL CVelkorApp::CProfileOfApp::WriteProfileInts(LPCTSTR section,
                                                 const std::vector<std::pair<std::string, int>>& values)
{
    return m_app.WriteProfileInts(section, values);
}

BOOL CVelkorApp::CProfileOfApp::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes)
{
    return m_app.WriteProfileBinary(section, entry, data, bytes);
}

void CVelkorApp::OnDriverEvent(WPARAM event, LPARAM value)
{
    m_pRoad->OnDriverEvent(event, value);
}

void CVelkorApp::OnAbortQuestionMessage(WPARAM, LPARAM)
{
    m_pRoad->OnAbortQuestion();
}

CVelkorApp::~CVelkorApp() = default;

void CVelkorApp::InstallKestrinHost()
{
    // The driver's context: the driver's and its pass processor's boxes and events reach the host through it.
    m_KeContext.SetHost(&m_Host);
    m_Kestrin.SetMsgHandle(nullptr, m_nThreadID, nullptr);
}

void CVelkorApp::RemoveKestrinHost()
{
    m_Kestrin.SetMsgHandle(nullptr, 0, nullptr);
    if (m_KeContext.HandedHost() == &m_Host) m_KeContext.SetHost(nullptr);
}

ErrorReport ErrorReportOf(CVelkorApp& app)
{
    return [&app](UINT level, UINT code, LPCTSTR text) { app.Links().Report(level, code, text); };
}

void CVelkorApp::UpdateMotionPageStepRate()
{
    if (CMainDlgLink* link = m_Links.MainDlgLink()) link->SetMotionStepFactor(m_Settings.Param().fYStepScale);
}

std::string CVelkorApp::ProgramPath() const
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

BOOL CVelkorApp::InitInstance()
{
    if (!StartSteps()) return FALSE;
    // The main dialog, made the main window, then network print, then the dialog run modally.
    if (!CreateMainDialog()) {
        Log(LogLevel::Error, kAppLogModule, "the main window could not be made");
        ShutdownSteps();
        return FALSE;
    }
    StepDone("the main dialog made");
    (void)m_NetPrint.Open();
    StepDone("network print");
    const INT_PTR result = RunMainDialog();
    StepDone("the main dialog ended");
    if (result < 0) Log(LogLevel::Error, kAppLogModule, "the main window could not run");
    ShutdownSteps();
    DestroyMainDialog();
    m_pMainWnd = nullptr;
    StepDone("the main dialog destroyed");
    if (result < 0) return FALSE;
    Log(LogLevel::Info, kAppLogModule, "the program has ended in order");
    // The window's end is the program's: the loop ends at once.
    AfxPostQuitMessage(0);
    return TRUE;
}

BOOL CVelkorApp::StartSteps()
{
    // The window layer is set up before this runs; the profile is the company key's.
    SetRegistryKey(kRegistryKey);
    StepDone("the profile key");
    // A start by the bus is the automation system's; a start by the operator refreshes the bus's service file, so
    // that the bus can start this program for a caller later.
    m_StartState.SetInteractiveStart(m_bStartedByAutomation ? 0 : 1);
    if (m_StartState.InteractiveStart()) {
        const std::string exe = ProgramPath();
        bool written = false;
        if (exe.empty() || !WriteAutomationServiceFile(exe, &written))
            Log(LogLevel::Warning, kAppLogModule, "the session bus's service file could not be written");
        else if (written)
            Logf(LogLevel::Info, kAppLogModule, "the session bus's service file now starts %s", exe.c_str());
    } else {
        Log(LogLevel::Info, kAppLogModule, "started by the session bus for the automation object");
    }
    StepDone("the automation registration");
    // The three locks are members of this object: they live from its construction to its destruction.
    // The program folder.
    m_Files.SetAppDir(GetProgramFolder());
    Log(LogLevel::Info, kAppLogModule, "program folder: " + m_Files.AppDir());
    // The print queue's history of the last run (the queue itself is this object's from its construction).
    m_pRoad->OpenQueue();
    StepDone("the program folder");
    // The language pack, served from memory. The windows' layouts and texts are in it: without it no window can
    // be made, so the start is refused, saying which pack was missing and where it was looked for.
    m_hLanguageLib = UseLanguagePack(m_Files.AppDir());
    if (!m_hLanguageLib) {
        const std::string text = std::string("The language pack ") + kLanguagePackFile +
                                 " is missing or cannot be read. It was looked for as " +
                                 JoinPath(m_Files.AppDir(), kLanguagePackFile) +
                                 ". The program's windows and texts are in it: the program cannot start without it.";
        Logf(LogLevel::Error, kAppLogModule, "the start is refused: %s", text.c_str());
        (void)AfxMessageBox(text.c_str(), MB_OK | MB_ICONHAND);
        return FALSE;
    }
    Logf(LogLevel::Info, kAppLogModule, "the language pack %s was loaded", kLanguagePackFile);
    StepDone("the language pack");
    // One instance a user: the lock is held for the life of the process and released by the system at its end,
    // also after a crash. No window of the other instance is brought forward (none carries what the search needs).
    if (!m_instanceLock.TryAcquire(kInstanceLockName)) {
        const CString text = LoadStringId(kAnotherInstanceText);
        Logf(LogLevel::Error, kAppLogModule, "another instance of the program runs: %s", text.GetString());
        (void)AfxMessageBox(kAnotherInstanceText);
        m_nExitStatus = kExitAnotherInstance;
        if (m_hLanguageLib) CResourceChain::Get().RemoveModule(kLanguagePackModule);
        m_hLanguageLib.reset();
        return FALSE;
    }
    StepDone("the single-instance lock");
    // The two image data sources: one for tasks, one for previews.
    m_taskSource = std::make_unique<CImgDataSrc>();
    m_taskSource->Init(m_Files.AppDir().c_str());
    m_previewSource = std::make_unique<CImgDataSrc>();
    m_previewSource->Init(m_Files.AppDir().c_str());
    m_MachineConfig.SetTaskSource(m_taskSource.get());
    m_MachineConfig.SetPreviewSource(m_previewSource.get());
    StepDone("the image data sources");
    // The head files, the ink-id table and the OEM settings.
    m_Files.SetHeadWaveformFile(JoinPath(m_Files.AppDir(), kHeadWaveformFile));
    tag_InkIdEntry inkIds[kInkIdEntries];
    std::copy(std::begin(m_MachineConfig.InkIds()), std::end(m_MachineConfig.InkIds()), inkIds);
    ReadInkIdTable(JoinPath(m_Files.AppDir(), kInkIdTableFile).c_str(), inkIds);
    m_MachineConfig.SetInkIds(inkIds);
    uint32_t oemColours[kOemColours];
    std::copy(std::begin(m_MachineConfig.OemColours()), std::end(m_MachineConfig.OemColours()), oemColours);
    (void)m_OemInfo.Load(JoinPath(m_Files.AppDir(), kOemSettingsFile).c_str(), oemColours);
    m_MachineConfig.SetOemColours(oemColours);
    StepDone("the head files, the ink-id table and the OEM settings");
    // The configuration set without its defaults, for the machine type.
    if (!m_ConfigLoad.LoadPrinterConfig(FALSE))
        Log(LogLevel::Warning, kAppLogModule, "the configuration set was not read at start");
    StepDone("the configuration set");
    // The driver's events go to this thread, through the program's side of the driver's host seam (without it
    // no job event, message box or profile write of the driver reaches the program).
    InstallKestrinHost();
    StepDone("the driver's message target");
    // The profile's values and the message-box title.
    m_TaskIds.Read();
    m_Files.SetFontName(GetProfileString("Option", "FontName", "Arial").GetString());
    m_RunSettings.SetUiUnit(GetProfileInt("PRINTER", "UiUnit", 0));
    m_RunSettings.SetMsgTitle(m_OemInfo.GetString(kOemMsgTitle));
    StepDone("the profile's values");
    // The usage file into the driver's usage block.
    m_Usage.Choose();
    if (tag_Printer_Info* info = m_Machine.PrinterInfo()) (void)m_Usage.Load(&info->Usage);
    StepDone("the usage file read");
    // A run that did not end in order (or none before) leaves its browse folder behind; this run is not in order
    // until its exit says so, written before the main dialog runs so that a crash leaves it.
    if (GetProfileInt("PRINTER", "RunFlag", 1) != 0 && !WriteProfileString("PRINTER", "BrowseDir", ""))
        Log(LogLevel::Warning, kAppLogModule, "the browse folder could not be cleared in the profile");
    if (!WriteProfileInt("PRINTER", "RunFlag", 1))
        Log(LogLevel::Warning, kAppLogModule, "the run flag could not be written to the profile");
    StepDone("the run flag");
    return TRUE;
}

void CVelkorApp::ShutdownSteps()
{
    // The queue's history written; the tasks still queued are not kept.
    m_pRoad->CloseQueue();
    m_NetPrint.Close();
    StepDone("network print closed");
    RemoveKestrinHost();
    StepDone("the driver's message target removed");
    if (tag_Printer_Info* info = m_Machine.PrinterInfo()) (void)m_Usage.Save(&info->Usage);
    StepDone("the usage file saved");
    // The roll mode only from a printer that was brought up and is still there.
    if (m_StartState.PrinterInited() && m_Kestrin.DeviceIsConnected() &&
        !WriteProfileInt("Option", "RollMode", m_Machine.RollMode() != 0 ? 1 : 0))
        Log(LogLevel::Warning, kAppLogModule, "the roll mode could not be written to the profile");
    StepDone("the roll mode");
    switch (m_Settings.SaveUnlessHeld("exit")) {
    case CPrinterSettings::SaveResult::Written:
        StepDone("the parameter file saved");
        break;
    case CPrinterSettings::SaveResult::Held:
        StepDone("the parameter file left as it is (not read at start)");
        break;
    case CPrinterSettings::SaveResult::NotWritten:
        StepDone("the parameter file not written");
        break;
    }
    if (m_hLanguageLib) CResourceChain::Get().RemoveModule(kLanguagePackModule);
    m_hLanguageLib.reset();
    StepDone("the language pack released");
    m_MachineConfig.SetTaskSource(nullptr);
    m_MachineConfig.SetPreviewSource(nullptr);
    m_taskSource.reset();
    m_previewSource.reset();
    StepDone("the image data sources deleted");
    m_instanceLock.Release();
    StepDone("the single-instance lock released");
}

void CVelkorApp::StepDone(const char* step)
{
    Logf(LogLevel::Info, kAppLogModule, "step done: %s", step);
}

void CVelkorApp::OnExitRequestMessage(WPARAM signal, LPARAM)
{
    Logf(LogLevel::Info, kAppLogModule, "an exit was asked from outside (signal %d)", int(signal));
    // An idle program ends whatever question is up: nobody may be there to answer it (an abort asked from outside
    // whose job has ended since). While a job prints the exit is refused anyway, and the questions stay.
    if (!m_pRoad->Printing()) {
        if (const int ended =
                AfxEndOpenMessageBoxes() + (m_Links.Dialogs() ? m_Links.Dialogs()->EndOpenQuestions() : 0);
            ended > 0)
            Logf(LogLevel::Info, kAppLogModule, "%d open question(s) ended unanswered for the exit", ended);
    }
    OnExitRequest();
}
