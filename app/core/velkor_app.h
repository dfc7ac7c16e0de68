#pragma once
// CVelkorApp: the main program's application object. It owns every long-lived object of the program, each part
// through its owner: the printer settings (Settings()), the machine operations (Machine()), the data files of the
// media folder (DataFiles()), the print road with its queue (Road()), the special tasks (SpecialTasks()) and the
// program-wide values (Program()); beside them the print-job driver, which no window names, the start's data files
// and the handles of the outside libraries. It has no public data member. The product makes one per process; tests
// make their own, and nothing here reaches for a global one.
#include "app/core/data_files.h"
#include "app/core/hollinager.h"
#include "app/core/machine_op.h"
#include "app/core/machine_ops.h"
#include "app/core/main_dlg_link.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_wide.h"
#include "app/core/special_tasks.h"
#include "app/core/velkor_host.h"
#include "app/formats/error_texts.h"
#include "app/formats/ink_files.h"
#include "app/formats/layout_man.h"
#include "app/formats/medium_man.h"
#include "app/formats/oem_info.h"
#include "app/formats/print_record.h"
#include "app/formats/prt_mode_man.h"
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

// The part of a path after its last separator ('\\' as the data files write them, or '/'); the whole text when
// there is none or it stands first.
std::string ExtractFileName(const std::string& path);

// What LoadConfigFiles found missing: one bit a file, each shown as a notice line by the start-up thread.
namespace config_missing {
constexpr UINT kParamFile = 1u << 0;   // neither the parameter file nor its mirror passed its check
constexpr UINT kConfigSet = 1u << 1;   // the configuration set was not read
constexpr UINT kPrintFilter = 1u << 2; // no task image source for the file filter
constexpr UINT kErrorTexts = 1u << 3;  // the error texts were not read
} // namespace config_missing

// InitializePrinter's codes (error texts of the program): 0, one of these, or a driver's result carried in the
// code (InitCodeOfDriver, InitCodeOfHoming).
namespace init_code {
constexpr int kDone = 0;
constexpr int kHeadVoltageNotReady = 5; // the driver found the head voltage not ready; no retry then
constexpr int kWaveform = 1190;         // the head waveform file was not taken
constexpr int kGrayMode = 1191;         // the grey mode was refused
constexpr int kLifter = 93;             // the carriage lifter's initialisation failed
// Another refusal of the driver's initialisation (r < 0), and a refused homing (r < 0).
constexpr int OfDriver(int r)
{
    return 110 - r;
}
constexpr int OfHoming(int r)
{
    return 120 - r;
}
} // namespace init_code

// The check word of the usage record: the byte sum plus this addend. It guards the file against damage (a plain
// byte sum of a zeroed or foreign file does not pass); it is no secret and protects nothing against an editor.
// Files written by one run must stay valid for the next, so it never changes.
constexpr uint32_t kUsageCheckAddend = 0x5A3C9E71;
uint32_t UsageCheckWord(const void* data, UINT n);

class CPrintQueue;
class CQueueTaskDialog;
class CImgDataSrc;

// The program's start: the name of its single-instance lock, the network-print library and its server program (bare
// names of the program folder), the port handed to the library, and the program's exit status when another
// instance runs.
namespace program_start {
constexpr const char* kInstanceLockName = "#BRANNOCK.ORSINE#";
constexpr UINT kAnotherInstanceText = 51670;
constexpr const char* kNetPrintLibrary = "Pelmar.dll";
constexpr const char* kNetPrintServer = "Vostra";
constexpr int kNetPrintPort = 9100;
constexpr int kExitAnotherInstance = 3;
} // namespace program_start

class CVelkorApp : public CWinApp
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
    // The network-print library opened (its two functions bound and the open answered non-zero), else the
    // program folder's server program started when it is there. TRUE when the library is open.
    BOOL OpenNetPrint();
    // The library closed and freed, when it is open.
    void CloseNetPrint();
    BOOL IsNetPrintOpen() const { return m_netPrint.IsLoaded() ? TRUE : FALSE; }

    // The main window's link; null uninstalls it. The caller keeps the link alive while it is installed.
    void SetMainDlgLink(CMainDlgLink* link) { m_pMainLink = link; }
    CMainDlgLink* MainDlgLink() const { return m_pMainLink; }

    // ---- Small operations.
    // The next task id is id + 1, kept in the profile (PRINTER\LastTaskID).
    void UpdateNextTaskID(UINT id);
    UINT GetNextTaskId() const { return m_nNextTaskId; }
    // Hands an error (level 0) or a warning or notice (level 1) to the main window's error reporter (text null:
    // the error text of the code); without a main window it only reaches the process log.
    void ReportError(UINT level, UINT code, LPCTSTR text);
    // Hands the Y step scale factor of the parameter block to the motion page, when the main window has one.
    void UpdateMotionPageStepRate();

    // ---- The usage file.
    // Program().UsageFile() becomes RURUVID.dat in the user's data folder ($XDG_DATA_HOME/JQX, made 0700); FALSE, the
    // path unchanged, when that folder cannot be had.
    BOOL FindUsageFile();
    // The usage file's path as start-up chooses it: FindUsageFile, else global_usage.dat of the program folder.
    void ChooseUsageFile();
    // Reads the usage record (the file, else its ".bak") into block (2,316 bytes) and dates it: a valid record gets
    // today as its last start; without one the record starts from zero with today as first use and last start.
    // The session counters are cleared either way. TRUE when a valid record was read. Copies that are there but
    // not valid (damaged, cut, not a regular file) are moved aside under a dated name and the operator is told;
    // when that cannot be done, the usage file is not written in this run (m_bUsageSaveHeld).
    BOOL LoadUsageFile(void* block);
    // The record and its dates from the file's and the ".bak"'s bytes as read (null: could not be read), as
    // LoadUsageFile takes them, without touching any file. TRUE when a valid record was taken.
    static BOOL UsageRecordFromBytes(void* block, const std::vector<uint8_t>* primary,
                                     const std::vector<uint8_t>* mirror);
    // Stores the check word in block (null: the driver's usage block) and writes the file, then its ".bak". TRUE.
    BOOL SaveUsageFile(void* block);
    // Moves whatever stands under the usage file's names aside under a dated name and tells the operator.
    void KeepDamagedUsageFiles();

    // ---- The configuration set.
    // Loads PCS.pcm of the program folder and copies its header and current record into the parameter block and
    // the program-wide values; with bSetDefaults also the defaults of a block that was not loaded. FALSE (nothing
    // copied) when the set cannot be read or its checksum is wrong.
    BOOL LoadPrinterConfig(BOOL bSetDefaults);

    // ---- The head waveform file.
    // Reads the waveform file at path (the key setting and the cipher library from the program folder) into the
    // waveform block of the parameter block and sets Program().WaveformLoaded(). FALSE, with the block unchanged, when
    // the file is missing, not enciphered, fails its check, or the key setting or cipher library is missing.
    BOOL LoadRicohWaveform(LPCTSTR path);

    // ---- Start-up: the configuration files and the printer.
    // Loads the parameter block, the configuration set (its defaults when the block was not loaded), the head
    // offsets, the file filter, the error texts, and the media, layouts and print modes of the media folder; the
    // current print mode is the one PRINTER\RIPPM names, else "DEF". The config_missing bits of what failed.
    UINT LoadConfigFiles();
    // Program().PrintFilter() from the RIP descriptions of the task image source; FALSE without that source.
    BOOL BuildPrintFilter();
    // Brings the printer up through the driver: its initialisation, the waveform, the voltage offsets, the grey
    // mode; with mode not 0 the lifter, homing and the rest; mode 0 caps the heads. 0 or an init_code.
    int InitializePrinter(int mode);
    // The carriage lifter to its zero, asked first unless needed or asked for by the profile; FALSE when the
    // operation came back with nothing done.
    BOOL InitLifter();
    // The media folder: <program folder>/Medium.
    std::string MediumFolder() const;

    // ---- The media on the machine.
    // The media thickness by the height detector: the height axis to zero, the detector over its position, the
    // detection, then the thickness from where it triggered into both parameter blocks and the heads back to the
    // print height. FALSE as soon as a step fails.
    BOOL DetectMediaThickness();
    // Stores mm as the media thickness in both blocks and runs the heads to the print height over it; TRUE when
    // that operation came back with the move done.
    BOOL SetMediaThickness(float mm);
    // On a machine with a carriage-height axis, the heads to the print height when the carriage is at home. TRUE.
    BOOL ResetCarriageHeight();
    // Before a print on machine types 1 and 2, the thickness checked by detection (mode not 0) until the
    // operator takes it (Yes) or gives up (Cancel); FALSE when the job is not to print.
    BOOL CheckMediaBeforePrint(UINT flag, int mode);
    // Measures the media's edges with the carriage detector, shows the result for the operator to confirm, and on
    // OK stores it (the thickness too with bThickness). FALSE when the measurement failed (reported) or the
    // operator cancelled.
    BOOL MeasureMedia(BOOL bThickness);

    // ---- Questions and machine operations, through the dialogs the main window installs (null uninstalls).
    // Without them no question is answered Yes or OK and no machine operation runs.
    void SetAppDialogs(CAppDialogs* dialogs) { m_pDialogs = dialogs; }
    // The task settings dialog the print queue asks for new and edited tasks (installed at start-up; null: none,
    // and no file is queued).
    void SetQueueTaskDialog(CQueueTaskDialog* dialog) { m_pQueueTaskDialog = dialog; }
    CQueueTaskDialog* QueueTaskDialog() const { return m_pQueueTaskDialog; }
    INT_PTR AskMsgBoxID(UINT textId, UINT type);
    MachineOpOutcome RunMachineOp(const MachineOpParams& params, UINT textId);

    // ---- The print road: one job from its start on the driver to its end, and the next queued task after it
    // (print_road.h): its queue, the running job and the road's state.
    CPrintRoad& Road() { return m_Road; }
    const CPrintRoad& Road() const { return m_Road; }
    // Installs the host seam of the print-job library and gives the driver the UI thread for its job events;
    // RemoveKestrinHost takes both back (shut-down).
    void InstallKestrinHost();
    void RemoveKestrinHost();
    // The driver's job events (thread message kJobEventMessage), handed to the road on the UI thread.
    void OnDriverEvent(WPARAM event, LPARAM value) { m_Road.OnDriverEvent(event, value); }
    // An exit asked from outside the program (a stop signal), posted to the UI thread as the thread message
    // kExitRequestMessage: the main dialog's orderly exit (OnExitRequest of the program's main dialog).
    static constexpr UINT kExitRequestMessage = WM_APP + 0x607;
    void OnExitRequestMessage(WPARAM signal, LPARAM);
    // An abort asked from outside (the automation's AbortPrint, CPrintRoad::PostAbortQuestion), posted to the UI
    // thread as the thread message kAbortQuestionMessage; its turn puts the abort question to the operator.
    static constexpr UINT kAbortQuestionMessage = WM_APP + 0x608;
    void OnAbortQuestionMessage(WPARAM, LPARAM) { m_Road.OnAbortQuestion(); }
    // The work-ready dialog of the dialogs the main window installs (the value the operator gave into value);
    // FALSE without them.
    BOOL RunWorkReadyDialog(UINT* value);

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

    // Program-wide values kept beside the object.
    CProgramWide& Program() { return m_Program; }
    const CProgramWide& Program() const { return m_Program; }

    // The data files the start reads beside the parameter block: the printer configuration set (PCS.pcm), the
    // error texts (INFODES.edl), the ink curve configurations (InkCfg/*.ifg) and the OEM settings
    // (oem/printer.ini). UI thread only; the status thread reads the error texts and OEM settings once loaded.
    CHollinager& ConfigSet() { return m_Hollinager; }
    const CHollinager& ConfigSet() const { return m_Hollinager; }
    CERMan& ErrorTexts() { return m_ERMan; }
    const CERMan& ErrorTexts() const { return m_ERMan; }
    CInkFMan& InkCurves() { return m_InkFMan; }
    COemInfoVector& Oem() { return m_OemInfo; }
    const COemInfoVector& Oem() const { return m_OemInfo; }
    // The head voltage offsets the driver keeps the address of (SetRicohVoltageOffset).
    const tag_WaveVolAdjLKT& VoltageOffsets() const { return m_VoltageOffsets; }

  private:
    // The data files of the media folder.
    CDataFiles m_DataFiles;
    CHollinager m_Hollinager;
    CERMan m_ERMan;
    CInkFMan m_InkFMan;
    COemInfoVector m_OemInfo;

    // The printer settings: the system parameter block, its file and its hand-over to the driver.
    CPrinterSettings m_Settings{*this};

    // The driver's context: no other application shares it. Then the print-job driver on it; the windows reach it
    // through the machine operations (Machine()) and the print road.
    std::unique_ptr<CKeContext> m_OwnKeContext;
    CKeContext& m_KeContext;
    CKestrin m_Kestrin{m_KeContext};
    CMachineOps m_Machine{m_Kestrin};
    CPrintRoad m_Road{*this, m_Kestrin};
    CSpecialTasks m_SpecialTasks{*this, m_Road, m_Kestrin};

    // Head voltage offsets; the driver keeps their address (SetRicohVoltageOffset), so they live as long as it.
    tag_WaveVolAdjLKT m_VoltageOffsets{};
    // The language pack while it serves the resource chain (null: none).
    std::shared_ptr<CResourcePack> m_hLanguageLib;
    uint32_t m_nNextTaskId = 0; // next task id; profile PRINTER\LastTaskID
    // The usage file is there but could not be read nor moved aside: it is not written in this run.
    uint32_t m_bUsageSaveHeld = 0;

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

    CVelkorHost m_Host{*this};

    bool m_bStartedByAutomation = false;
    int m_nExitStatus = 0;
    CInstanceLock m_instanceLock;
    // The two image data sources of the run, made at start and deleted at its end.
    std::unique_ptr<CImgDataSrc> m_taskSource, m_previewSource;
    // The network-print library while it is open, and its closing function.
    CLibrary m_netPrint;
    int (*m_pfnCloseNetPrint)() = nullptr;

    CMainDlgLink* m_pMainLink = nullptr;
    CAppDialogs* m_pDialogs = nullptr;
    CQueueTaskDialog* m_pQueueTaskDialog = nullptr;
    CProgramWide m_Program;

    DECLARE_MESSAGE_MAP()
};
