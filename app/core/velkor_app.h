#pragma once
// CVelkorApp: the main program's application object. It makes the program's owners in order, hands each the others
// it uses, and runs the start-up and the shut-down: the printer settings (Settings()), the machine operations
// (Machine()), the data files of the media folder (DataFiles()), the print road with its queue (Road()), the special
// tasks (SpecialTasks()), the program's files (ProgramFiles()), the start's state (StartState()), the operator's
// settings of the run (RunSettings()), the machine's configuration (MachineConfig()), the usage file (Usage()), the
// configuration load (ConfigLoad()), the printer's start (PrinterStart()), the media operations (Media()), the head
// waveform (Waveform()) and network print (NetPrint()); beside them the print-job driver, which no window names, the
// start's data files and the window links. It has no public data member. The product makes one per process; tests make
// their own, and nothing here reaches for a global one.
#include "app/core/app_dialogs.h"
#include "app/core/config_load.h"
#include "app/core/config_set.h"
#include "app/core/data_files.h"
#include "app/core/error_report.h"
#include "app/core/head_waveform.h"
#include "app/core/job_state.h"
#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/core/main_dlg_link.h"
#include "app/core/media_ops.h"
#include "app/core/net_print.h"
#include "app/core/next_task_id.h"
#include "app/core/printer_settings.h"
#include "app/core/printer_start.h"
#include "app/core/program_files.h"
#include "app/core/run_settings.h"
#include "app/core/settings_file.h"
#include "app/core/special_tasks.h"
#include "app/core/start_state.h"
#include "app/core/task_setup.h"
#include "app/core/ui_thread_poster.h"
#include "app/core/usage_file.h"
#include "app/core/velkor_host.h"
#include "app/core/window_links.h"
#include "app/formats/error_texts.h"
#include "app/formats/ink_files.h"
#include "app/formats/layout_man.h"
#include "app/formats/medium_man.h"
#include "app/formats/oem_info.h"
#include "app/formats/print_record.h"
#include "common/print_param.h"
#include "common/task_records.h"
#include "common/wave_records.h"
#include "jobdriver/kestrin.h"
#include "platform/kernel/instance.h"
#include "platform/kernel/library.h"
#include "platform/kernel/sync.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CPrintQueue;
class CPrintRoad;
class CQueueTaskDialog;
class CImgDataSrc;

// The program's start: the name of its single-instance lock, and the program's exit status when another instance
// runs.
namespace program_start {
constexpr const char* kInstanceLockName = "#BRANNOCK.ORSINE#";
constexpr UINT kAnotherInstanceText = 51670;
constexpr int kExitAnotherInstance = 3;
} // namespace program_start

class CVelkorApp : public CWinApp, public CUiThreadPoster
{
  public:
    // The company key of the profile: $XDG_CONFIG_HOME/JQX/Velkor.ini once SetRegistryKey(kRegistryKey) ran.
    static constexpr const char* kRegistryKey = "JQX";

    // The driver works on a context of the application's own (its records at their load values, the real device
    // layer), or on the one given, which outlives the application (a test's, on its simulated printer).
    explicit CVelkorApp(CKeContext* driverContext = nullptr);
    ~CVelkorApp() override;
    CVelkorApp(const CVelkorApp&) = delete;
    CVelkorApp& operator=(const CVelkorApp&) = delete;

    // ---- The program's start and end.
    // Start-up in its order, the main dialog run modally, and the shut-down after it (FALSE: the program did not
    // start; ExitInstance gives its status).
    BOOL InitInstance() override;
    // 0, or program_start::kExitAnotherInstance after a start refused because another instance runs.
    int ExitInstance() override { return m_nExitStatus; }
    // The start by the automation system (the session bus started the program): set before InitInstance.
    void SetStartedByAutomation(bool on) { m_bStartedByAutomation = on; }
    // Network print: opened after the main dialog is made, closed at the shut-down.
    CNetPrint& NetPrint() { return m_NetPrint; }

    // ---- The profile and the UI thread as the owners and the windows take them: the profile of this object
    // (SetRegistryKey), and the thread messages to this object's thread, which its message map serves.
    CSettingsFile& Profile() { return m_ProfileFile; }
    BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ---- Small operations.
    // The next task id is id + 1, kept in the profile (PRINTER\LastTaskID).
    CNextTaskId& TaskIds() { return m_TaskIds; }
    // Hands the Y step scale factor of the parameter block to the motion page, when the main window has one.
    void UpdateMotionPageStepRate();

    // ---- The start's owners (usage_file.h, config_load.h, printer_start.h, media_ops.h, head_waveform.h).
    CUsageFile& Usage() { return m_Usage; }
    CConfigLoad& ConfigLoad() { return m_ConfigLoad; }
    CPrinterStart& PrinterStart() { return m_PrinterStart; }
    CMediaOps& Media() { return m_Media; }
    CHeadWaveform& Waveform() { return m_Waveform; }

    // ---- The main window's link, the dialogs it installs (questions, machine operations, the work-ready dialog)
    // and the queue's task settings dialog, each null when uninstalled; the owners' error report (window_links.h).
    // Without the dialogs no question is answered Yes or OK and no machine operation runs.
    CWindowLinks& Links() { return m_Links; }

    // ---- The print road: one job from its start on the driver to its end, and the next queued task after it
    // (print_road.h): its queue, the running job and the road's state.
    CPrintRoad& Road() { return *m_pRoad; }
    const CPrintRoad& Road() const { return *m_pRoad; }
    // Installs the host seam of the print-job library and gives the driver the UI thread for its job events;
    // RemoveKestrinHost takes both back (shut-down).
    void InstallKestrinHost();
    void RemoveKestrinHost();
    // The driver's job events (thread message kJobEventMessage), handed to the road on the UI thread.
    void OnDriverEvent(WPARAM event, LPARAM value);
    // An exit asked from outside the program (a stop signal), posted to the UI thread as the thread message
    // kExitRequestMessage: the main dialog's orderly exit (OnExitRequest of the program's main dialog).
    static constexpr UINT kExitRequestMessage = WM_APP + 0x607;
    void OnExitRequestMessage(WPARAM signal, LPARAM);
    // An abort asked from outside (the automation's AbortPrint, CPrintRoad::PostAbortQuestion), posted to the UI
    // thread as the road's thread message kAbortQuestionMessage (print_road.h); its turn puts the abort question to
    // the operator.
    void OnAbortQuestionMessage(WPARAM, LPARAM);

    // ---- The special tasks: a job a RIP hands over, the calibration prints, the test prints (special_tasks.h).
    CSpecialTasks& SpecialTasks() { return m_SpecialTasks; }

    // The machine operations outside a job, under the machine-operation lock (machine_ops.h).
    CMachineOps& Machine() { return m_Machine; }

    // The printer settings: the system parameter block, its file and its hand-over to the driver.
    CPrinterSettings& Settings() { return m_Settings; }
    const CPrinterSettings& Settings() const { return m_Settings; }
    // The data files of the media folder: print modes, media, layer layouts and the current print mode.
    CDataFiles& DataFiles() { return m_DataFiles; }
    const CDataFiles& DataFiles() const { return m_DataFiles; }

    // The values the whole program reads, kept beside the object in four groups: the program's files, the start
    // and the machine's state as the start left it, the operator's settings of the run, and the machine's
    // configuration. Each owner and window takes the groups it uses.
    CProgramFiles& ProgramFiles() { return m_Files; }
    const CProgramFiles& ProgramFiles() const { return m_Files; }
    CStartState& StartState() { return m_StartState; }
    const CStartState& StartState() const { return m_StartState; }
    CRunSettings& RunSettings() { return m_RunSettings; }
    const CRunSettings& RunSettings() const { return m_RunSettings; }
    CMachineConfig& MachineConfig() { return m_MachineConfig; }
    const CMachineConfig& MachineConfig() const { return m_MachineConfig; }

    // The data files the start reads beside the parameter block: the printer configuration set (PCS.pcm), the
    // error texts (INFODES.edl), the ink curve configurations (InkCfg/*.ifg) and the OEM settings
    // (oem/printer.ini). UI thread only; the status thread reads the error texts and OEM settings once loaded.
    CConfigSet& ConfigSet() { return m_ConfigSet; }
    const CConfigSet& ConfigSet() const { return m_ConfigSet; }
    CErrorTextMan& ErrorTexts() { return m_ERMan; }
    const CErrorTextMan& ErrorTexts() const { return m_ERMan; }
    CInkCurveFileMan& InkCurves() { return m_InkFMan; }
    COemInfoVector& Oem() { return m_OemInfo; }
    const COemInfoVector& Oem() const { return m_OemInfo; }
    // The head voltage offsets the driver keeps the address of (SetRicohVoltageOffset).
    const tag_WaveVolAdjLKT& VoltageOffsets() const { return m_VoltageOffsets; }

  private:
    // This object's profile as a settings file.
    class CProfileOfApp final : public CSettingsFile
    {
      public:
        explicit CProfileOfApp(CWinApp& app) : m_app(app) {}
        CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def) override;
        UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int def) override;
        BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) override;
        BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) override;
        BOOL WriteProfileInts(LPCTSTR section, const std::vector<std::pair<std::string, int>>& values) override;
        BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes) override;

      private:
        CWinApp& m_app;
    };
    CProfileOfApp m_ProfileFile{*this};

    // The owners, made in this order: each takes only owners made before it (and the profile and the UI thread of
    // this object), so that no two take each other.
    CProgramFiles m_Files;
    CStartState m_StartState;
    CRunSettings m_RunSettings;
    CMachineConfig m_MachineConfig;
    CWindowLinks m_Links;
    ErrorReport m_report = m_Links.ReportFunction();
    // The data files of the media folder and the start's data files.
    CDataFiles m_DataFiles;
    CConfigSet m_ConfigSet;
    CErrorTextMan m_ERMan;
    CInkCurveFileMan m_InkFMan;
    COemInfoVector m_OemInfo;

    // The driver's context: no other application shares it. Then the print-job driver on it; the windows reach it
    // through the machine operations (Machine()) and the print road.
    std::unique_ptr<CKeContext> m_OwnKeContext;
    CKeContext& m_KeContext;
    CKestrin m_Kestrin{m_KeContext};
    CMachineOps m_Machine{m_Kestrin};
    // Head voltage offsets; the driver keeps their address (SetRicohVoltageOffset), so they live as long as it.
    tag_WaveVolAdjLKT m_VoltageOffsets{};

    CJobState m_Job;
    CNextTaskId m_TaskIds{m_ProfileFile};
    CPrinterSettings m_Settings{m_Files, m_OemInfo, m_Machine, m_Job, m_report};
    CHeadWaveform m_Waveform{m_Settings, m_Files, m_StartState};
    CUsageFile m_Usage{m_Files, m_Machine, m_report};
    CMediaOps m_Media{m_Machine, m_Settings, m_MachineConfig, m_Links, m_report};
    CConfigLoad m_ConfigLoad{m_Settings, m_Files,     m_StartState, m_MachineConfig, m_ConfigSet,
                             m_ERMan,    m_DataFiles, m_OemInfo,    m_Machine,       m_ProfileFile};
    // The print road (print_road.h; made by the constructor, never null): held by its pointer so that this header
    // needs only its name.
    std::unique_ptr<CPrintRoad> m_pRoad;
    CSpecialTasks m_SpecialTasks{*m_pRoad,    m_Kestrin, m_Settings, m_Files, m_MachineConfig, m_DataFiles,
                                 m_ConfigSet, m_OemInfo, m_Links,    m_Media, m_TaskIds};
    CPrinterStart m_PrinterStart{m_Machine,  m_Settings,       m_Files, m_StartState, m_MachineConfig, m_ConfigSet,
                                 m_Waveform, m_VoltageOffsets, m_Links, *m_pRoad,     m_ProfileFile};
    CNetPrint m_NetPrint{m_Files, *m_pRoad};

    // The language pack while it serves the resource chain (null: none).
    std::shared_ptr<CResourcePack> m_hLanguageLib;

  protected:
    // The main dialog of the program: made and made the main window (FALSE: it could not be made), run modally
    // (its result; below 0: it could not run), and destroyed. Without a main dialog (this class) nothing runs.
    virtual BOOL CreateMainDialog() { return FALSE; }
    virtual INT_PTR RunMainDialog() { return -1; }
    virtual void DestroyMainDialog() {}
    // The program's own absolute path, for the bus's service file (empty: no file is written).
    virtual std::string ProgramPath() const;
    // The main dialog's orderly exit asked from outside (nothing without a main dialog).
    virtual void OnExitRequest() {}
    // One step of the start or the shut-down has been done (its name said on the log).
    virtual void StepDone(const char* step);

  private:
    // The start's steps before the main dialog (FALSE: the program does not start), and the shut-down after it.
    BOOL StartSteps();
    void ShutdownSteps();

    CVelkorHost m_Host{m_RunSettings, m_Links, m_ProfileFile};

    bool m_bStartedByAutomation = false;
    int m_nExitStatus = 0;
    CInstanceLock m_instanceLock;
    // The two image data sources of the run, made at start and deleted at its end.
    std::unique_ptr<CImgDataSrc> m_taskSource, m_previewSource;

    DECLARE_MESSAGE_MAP()
};
