#include "app/program.h"

#include "app/core/head_waveform.h"
#include "app/core/language_pack.h"
#include "app/mainwin/prt_pause_dlg.h"
#include "app/mainwin/velkor_dlg.h"
#include "app/taskdlg/queue_task_dlg.h"
#include "app/taskdlg/report_dlg.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/ui/sound.h"
#include "platform/usb/usb.h"

CVelkorProgram::CVelkorProgram() = default;

CVelkorProgram::~CVelkorProgram()
{
    Program().pTaskSource = nullptr;
    Program().pPreviewSource = nullptr;
}

void CVelkorProgram::Start()
{
    m_strAppDir = GetProgramFolder();
    Log(LogLevel::Info, "velkor", "program folder: " + m_strAppDir);
    SetRegistryKey(kRegistryKey);
    // The head files of the program folder; the printer's initialisation reads the waveform file from here.
    m_strSptHeadCfg = JoinPath(m_strAppDir, "spt_phcfg.dat");
    m_strRicohHeadCfg = JoinPath(m_strAppDir, kHeadWaveformFile);

    m_hLanguageLib = UseLanguagePack(m_strAppDir);
    Log(m_hLanguageLib ? LogLevel::Info : LogLevel::Warning, "velkor",
        m_hLanguageLib
            ? std::string("the language pack ") + kLanguagePackFile + " was loaded"
            : std::string("the language pack ") + kLanguagePackFile + " was not loaded: the program's own texts serve");
    (void)m_OemInfo.Load((m_strAppDir + "/" + kOemSettingsFile).c_str(), Program().OemColours);
    Program().strMsgTitle = m_OemInfo.GetString(kOemMsgTitle);

    // The two image data sources: one for tasks, one for previews.
    m_taskSource = std::make_unique<CImgDataSrc>();
    m_taskSource->Init(m_strAppDir.c_str());
    m_previewSource = std::make_unique<CImgDataSrc>();
    m_previewSource->Init(m_strAppDir.c_str());
    Program().pTaskSource = m_taskSource.get();
    Program().pPreviewSource = m_previewSource.get();

    // The driver's events go to this thread.
    const DWORD uiThread = AfxGetThread() ? AfxGetThread()->m_nThreadID : 0;
    m_Kestrin.SetMsgHandle(nullptr, uiThread, nullptr);
    // The board arriving and leaving reaches the windows as a device change.
    SetUsbDeviceChangeHandler(
        [](bool arrived) { AfxPostDeviceChange(arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE); });
}

BOOL CVelkorProgram::InitInstance()
{
    Start();
    INT_PTR result = -1;
    {
        CVelkorDlg dlg(*this);
        // The toolbar's print, stop and edge-find buttons and the status thread's head refresh reach the print road
        // and the media measurement of this object; the tabs' pages are not there yet.
        MainDlgHooks hooks;
        hooks.startFirstTask = [this] { StartFirstTask(); };
        hooks.stop = [this](int mode) { (void)Stop(mode); };
        hooks.refreshHeadState = [this] { return RefreshHeadState(); };
        hooks.measureMedia = [this](BOOL thickness) { return MeasureMedia(thickness); };
        hooks.mediaPause = [&dlg] {
            CPrtPauseProcDlg pause(&dlg);
            return pause.DoModal() == IDOK ? TRUE : FALSE;
        };
        hooks.addPrintRecord = [this](tag_PRINT_RECORD* record) {
            return CReportDlg::AppendPrintRecord(*this, record);
        };
        dlg.SetHooks(std::move(hooks));
        dlg.SetAutomationOnBus(TRUE);
        // The print queue's files go through the task settings dialog over the main window.
        CQueueTaskDlg taskDialog(*this, &dlg);
        SetQueueTaskDialog(&taskDialog);
        m_pMainWnd = &dlg;
        result = dlg.DoModal();
        m_pMainWnd = nullptr;
        SetQueueTaskDialog(nullptr);
    }
    SetUsbDeviceChangeHandler(nullptr);
    if (result < 0) {
        Log(LogLevel::Error, "velkor", "the main window could not be made");
        return FALSE;
    }
    Log(LogLevel::Info, "velkor", "the main window has ended");
    // The window's end is the program's: the loop ends at once with status 0.
    AfxPostQuitMessage(0);
    return TRUE;
}

int CVelkorProgram::ExitInstance()
{
    m_pMainWnd = nullptr;
    return 0;
}
