#pragma once
// CVelkorDlg: the program's main window. A full-screen framed dialog that the application runs modally for the
// whole run: the toolbar, the move pad, the page tabs, the message line with the connection picture, the start-up
// check list and, once start-up is done, the status band. Its start-up and shut-down threads (CStartupShutdown) and
// its machine monitor's status and alarm threads keep the window and the machine in step; every window change happens
// on the UI thread through the messages they send. The arrow-key moves (CKeyboardMove) and the system menu's commands
// (CSystemCommands) are parts of their own that the window feeds and shows. It is the core's link to the main window
// (CMainDlgLink), shows what its machine monitor finds (CMachineView) and installs the core's dialogs while it lives.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/controls/machine_pages_link.h"
#include "app/controls/main_win_dialogs.h"
#include "app/controls/msg_ctrl.h"
#include "app/controls/position_text.h"
#include "app/core/app_dialogs.h"
#include "app/core/error_report.h"
#include "app/core/machine_monitor.h"
#include "app/core/main_dlg_link.h"
#include "app/core/startup_sequence.h"
#include "app/mainwin/double_print_dlg.h"
#include "app/mainwin/ink_supply_indicator.h"
#include "app/mainwin/keyboard_move.h"
#include "app/mainwin/main_layout.h"
#include "app/mainwin/print_page_owners.h"
#include "app/mainwin/print_records_view.h"
#include "app/mainwin/run_info_ctrl.h"
#include "app/mainwin/startup_check_list.h"
#include "app/mainwin/startup_shutdown.h"
#include "app/mainwin/system_commands.h"
#include "app/mainwin/system_menu.h"
#include "platform/ui/gdi.h"
#include "skin/qvdialogex.h"
#include "skin/qvimage.h"
#include "skin/skinbtn.h"
#include "skin/skintab.h"

class CWorkView;
class CDrovanDlgAutoProxy;
class CPrinterSettings;
class CMachineOps;
class CPrintRoad;
class CSpecialTasks;
class CConfigSet;
class CErrorTextMan;
class COemInfoVector;
class CQueueTaskDialog;
class CProgramFiles;
class CStartState;
class CRunSettings;
class CMachineConfig;
class CSettingsFile;

constexpr UINT kMainDlgTemplate = 103;
constexpr UINT WM_SELECT_PAGE = WM_USER + 100;
constexpr UINT WM_STARTUP_MESSAGE = WM_USER + 6000;
constexpr UINT WM_MACHINE_STATUS = WM_USER + 4118;
constexpr UINT_PTR kMainTimer = 102;
constexpr UINT kMainTimerMs = 200;
constexpr UINT kAboutCommand = 16;

// WM_STARTUP_MESSAGE wParam.
constexpr WPARAM kStartupDone = 1, kShutdownDone = 2, kStartupRow = 3;

// What the main window asks of the application beyond its owners, all given at its construction (the program's top
// builds them, app/bundles/owner_bundles.h). The machine pages are reached through CMachinePagesLink.
struct MainDlgCalls
{
    // An error for the operator (the message line once the window is installed, else the process log).
    ErrorReport report;
    // A question and a machine operation through the dialogs installed on the core.
    std::function<INT_PTR(UINT textId, UINT type)> ask;
    std::function<MachineOpOutcome(const MachineOpParams& params, UINT textId)> runMachineOp;
    // The window's link and dialogs installed on the core while the window lives (both null: taken back).
    std::function<void(CMainDlgLink* link, CAppDialogs* dialogs)> install;
    // The core's dialogs over the window; the machine monitor showing through the window.
    std::function<std::unique_ptr<CAppDialogs>(CWnd* parent)> makeDialogs;
    std::function<std::unique_ptr<CMachineMonitor>(CMachineView& view)> makeMonitor;
    // The automation object of the window (it deletes itself, clearing *slot; onBus: on the session bus).
    std::function<void(CWnd* window, CDrovanDlgAutoProxy** slot, bool onBus)> makeAutomation;
    // The start-up's loads of the configuration files and the printer.
    StartupLoads loads;
    // The next task id (PRINTER\LastTaskID) after id; the queue's task settings dialog.
    std::function<void(UINT id)> updateNextTaskId;
    std::function<CQueueTaskDialog*()> queueTaskDialog;
    // The configuration set read again into the parameter block (a restored backup's).
    std::function<BOOL(BOOL setDefaults)> loadPrinterConfig;
    // The system reset's lifter initialisation and the heads back to the print height.
    std::function<BOOL()> initLifter;
    std::function<BOOL()> resetCarriageHeight;

    // The pieces that are not part of the window (the print road, the media measurement, the dialogs of other rooms,
    // shown modally over parent): each empty one does nothing.
    std::function<void()> startFirstTask;                  // the queue's first task
    std::function<void(int mode)> stop;                    // the application's stop, after its question
    std::function<BOOL()> refreshHeadState;                // the head state refresh of the print road
    std::function<BOOL(BOOL)> measureMedia;                // the media edges and thickness
    std::function<BOOL(CWnd* parent)> mediaPause;          // the print pause dialog of a media fault: TRUE on OK
    std::function<BOOL(tag_PRINT_RECORD*)> addPrintRecord; // the print records window's append
    // The maintenance password dialog with the level-3 code: the level of the code entered on OK (1 to 3), -1 when
    // cancelled.
    std::function<int(CWnd* parent, const std::string& level3Code)> maintPassword;
    // The level-3 code from the service settings and the machine's identification number.
    std::function<std::string()> maintLevel3Code;
    std::function<void(CWnd* parent)> motionDebug; // the motion debug dialog
    std::function<void(CWnd* parent)> usageInfo;   // the usage information dialog
    // The print records window made on the main window, hidden (null when it cannot be made).
    std::function<std::unique_ptr<CPrintRecordsView>(CWnd* parent)> makePrintRecords;
};

// The owners the main window uses, and what it asks beyond them.
struct MainDlgOwners
{
    CPrinterSettings& settings;
    const CProgramFiles& files;
    CStartState& startState;
    CRunSettings& runSettings;
    const CMachineConfig& machineConfig;
    CMachineOps& machine;
    CPrintRoad& road;
    CSpecialTasks& specialTasks;
    CConfigSet& configSet;
    const CErrorTextMan& errorTexts;
    const COemInfoVector& oem;
    // The profile (PRINTER and Option values).
    CSettingsFile& profile;
    MainDlgCalls calls;
};

class CVelkorDlg : public CQVDialogEx, public CMainDlgLink, private CMachineView, private CStartupView
{
  public:
    explicit CVelkorDlg(MainDlgOwners owners, CWnd* parent = nullptr);
    ~CVelkorDlg() override;

    // The machine pages of tabs 0 and 3 (none: those tabs show no page). Set before the window is made; it
    // outlives the window.
    void SetMachinePages(CMachinePagesLink* pages) { m_machinePages = pages; }
    // TRUE: no thread is started; the caller runs the threads' steps itself on the UI thread (tests on the
    // virtual clock). Set before the window is made.
    void SetStepsByCaller(BOOL on) { m_run.SetStepsByCaller(on); }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void DoDataExchange(CDataExchange* dx) override { CQVDialogEx::DoDataExchange(dx); }

    // ---- CMainDlgLink.
    void LogMessage(UINT level, UINT code, LPCTSTR text) override;
    void ClearMessageLine() override;
    void ShowTaskStatus(const tag_PRINT_TASKITEM* task) override;
    void SetWorkViewSpeed(int* speedLevel) override;
    void ShowStartPosition() override;
    void EnableKeyboardMove(BOOL on) override;
    void UpdateButtonsForState(int state) override;
    void UpdateRollModeButton() override;
    BOOL AddPrintRecord(tag_PRINT_RECORD* record) override;
    void UpdateWorkViewProgress(int state, int pass, float rate, float length, UINT elapsed, UINT flags) override;
    void ShowTaskInWorkView(const tag_PRINT_TASKITEM* task) override;
    void ShowTaskStarted(const tag_PRINT_TASKITEM* task) override;
    // The print page's work view (null until the page is made).
    CWorkView* WorkView() const;
    // The road set the queue's head row: the queue's list window shows it by itself.
    void SetQueueHeadStatus(int, int, int) override {}
    // The application's print queue, which the print page's list window shows.
    CPrintQueue* PrintQueue() const;
    void ShowWaveformName(LPCTSTR name) override
    {
        if (m_machinePages) m_machinePages->ShowWaveformName(name);
    }
    void RefreshHeadHeightPage() override
    {
        if (m_machinePages) m_machinePages->RefreshHeadHeightPage();
    }
    void SetMotionStepFactor(float factor) override
    {
        if (m_machinePages) m_machinePages->SetMotionStepFactor(factor);
    }
    void ShowCarriagePosition(int, int) override {}
    // The position displays show the last polled carriage and media positions again.
    void RefreshMediaDisplay() override;
    // The carriage (X) and first media (Y1) positions of the last poll; FALSE before the first.
    BOOL GetCurrentPositions(int* x, int* y) override;

    // ---- Members other parts call.
    void EnableMoveButtons(int state);
    void SetFlashButton(BOOL on);
    void RedrawConnectionLed(BOOL connected);
    int AddCheckItem(UINT textId, UINT secondTextId, UINT state) override;
    void ShowInkFullWarning(UINT mask);
    BOOL RequestExit();
    // An exit asked from outside the window (the session ending, a service stop): the orderly exit without the
    // operator's question, refused while a job prints as the exit command is; asked before the start-up has ended,
    // it follows the start-up's end. FALSE when refused.
    BOOL RequestOutsideExit();
    // Whether the automation object the window makes goes on the session bus (the program's choice; tests of the
    // window make it off the bus, so that they neither need a bus nor take the name). Set before the window is made.
    void SetAutomationOnBus(BOOL on) { m_bAutomationOnBus = on; }
    // The automation object, from the window's initialisation to its destruction (null before and after).
    CDrovanDlgAutoProxy* AutoProxy() const { return m_pAutoProxy; }

    // ---- The threads' bodies, one step each (tests run them on the virtual clock).
    // The whole start-up after its first wait; sends the rows and the end.
    void StartupSteps() { m_run.StartupSteps(); }
    // One poll of the status thread, its wait included.
    void StatusPoll() { m_monitor.Poll(); }
    // One pass of the alarm thread's loop.
    void AlarmPass() { m_monitor.AlarmPass(); }
    // The machine as this window shows it: its status and alarm threads and what the machine does about their
    // findings.
    CMachineMonitor& Monitor() { return m_monitor; }
    // The shut-down after its first wait; posts its end.
    void ShutdownSteps() { m_run.ShutdownSteps(); }
    // The arrows held with Ctrl handed to the key moves.
    void KeyboardMove();

    // ---- Handlers.
    LRESULT OnStartupMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineStatus(WPARAM wParam, LPARAM lParam);
    // The position displays from the last poll: each one whose value changed since it was last shown.
    void ShowPolledPositions();
    LRESULT OnSelectPage(WPARAM wParam, LPARAM lParam);
    BOOL OnDeviceChange(UINT event, uintptr_t data);
    void OnTimer(UINT_PTR id);
    void OnExit();
    void OnClose() { OnExit(); }
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSysCommand(UINT id, LPARAM lParam);
    HCURSOR OnQueryDragIcon() { return HCURSOR(m_hMainIcon); }
    void OnDestroy();
    void OnMove(UINT id);
    void OnFeed(UINT id);
    void OnEdgeFind();
    void OnFlash();
    void OnCleanOrRoll();
    void OnHome();
    void OnStopMove();
    void OnStartFirstTask();
    void OnPrintPause();
    void OnStop();
    void OnShove();
    void OnPrintRecords();
    void OnMessageDetail();
    void OnCapping();
    // The system menu, shown over the menu button; its commands and the hidden switches (the message map sends
    // them to SystemCommands()).
    void OnMainMenu();
    CSystemCommands& SystemCommands() { return m_commands; }
    void ApplyAccessLevel(UINT level);
    CPrintRecordsView* PrintRecords() { return m_pRecords.get(); }
    DECLARE_MESSAGE_MAP()

    // ---- What the window shows: its start-up list, message line, buttons, displays, pages and pictures, and the
    // layout they stand in.
    const CStartupCheckList& CheckList() const { return m_checkList; }
    CMsgCtrl& MessageLine() { return m_msgLine; }
    CSkinBtn* Button(UINT id);
    // The tip a button shows ("" for none).
    CString ButtonTip(UINT id);
    CPositionText* PosDisplay(int which) { return m_pPos[which]; }
    CInkSupplyIndicator* InkCtrl() { return m_pInkCtrl; }
    CWnd* CurrentPage() { return m_pCurPage; }
    // The page of a tab made so far (0 print options, 1 and 2 the print page, 3 maintenance), or null.
    CWnd* MadePage(int tab) const { return tab >= 0 && tab <= 3 ? m_pages[size_t(tab == 2 ? 1 : tab)] : nullptr; }
    // The picture of the connection light.
    int ConnectionPictureShown() const
    {
        return mainwin::ConnectionPicture(m_monitor.Connected(), m_nExtDevice.load());
    }
    // The OEM logo and the exit picture (the program folder's, or the window's own once the shut-down has ended).
    const CQVImage& Logo() const { return m_logo; }
    const CQVImage& ExitPicture() const { return m_exitPicture; }
    // The layout of the current client size.
    mainwin::MainLayout Layout();

  private:
    // The print page of tabs 1 and 2, made over the work area on the first choice of either.
    void CreateBrowserFrame();

    // ---- CMachineView: what the machine monitor shows and asks.
    void SendStatus(WPARAM code, LPARAM value) override;
    void ShowInkFullInput(BOOL on) override;
    BOOL HeadPageShown() override;
    int RefreshHeadState() override;
    void ShowReconnecting(int dots) override;
    void ShowReconnected() override { RedrawConnectionLed(TRUE); }
    void ClearStatusLine() override { m_msgLine.ClearMessage(); }
    BOOL OffersIdleCleaning() override { return m_buttonSet.clean; }
    BOOL PausesOnMediaFault() override { return m_buttonSet.pauseOnMediaFault; }
    BOOL HasInkDisplay() override { return m_pInkCtrl != nullptr; }
    void ShowInkLow(uint32_t channels) override;
    void ResetInkLowTimers() override;
    void ShowInkWarning(uint32_t mask) override;
    void ShowRollMode() override { UpdateRollModeButton(); }
    void ShowPositions() override { ShowPolledPositions(); }
    void ShowFlash(int on) override { SetFlashButton(on); }
    void ShowPrintStatus(int status, BOOL changed) override;
    void ShowModuleState(unsigned stateBits, unsigned position) override;
    BOOL HeightPageShown() override;
    void ShowHeadPage() override;
    BOOL AskInkSupply() override;
    BOOL AskCarriageEmergency() override;
    BOOL AskMediaPause() override;

    // ---- CStartupView: the rows of the start-up and the shut-down.
    int AddStartRow() override;
    int AddShutdownRow() override;
    int AddTextRow(const CString& text, UINT result) override;
    void ShowExtendedDevice(int device) override { m_nExtDevice = device; }
    void StartupDone() override;
    void ShutdownDone() override;

    // What the system menu's commands show on the window and take from it.
    SystemCommandsView CommandsView();

    void CreateButtons();
    void CreateButton(CSkinBtn& b, UINT id, const char* text, std::array<UINT, 4> images, UINT textId);
    void CreateStatusBand();
    void LayoutStatusBand();
    void Place(CWnd* child, const CRect& r);
    void MoveFullScreen();
    void DestroyChildViews();
    void StartStatusThread();
    // Parks the machine and ends the window: the status thread stopped, the run flag 0, the shut-down thread.
    void BeginShutdown();
    void LogStartupDone();
    // Where the menu button lies, for whoever drives the program from outside.
    void LogMenuButtonPlace();
    BOOL RunOp(UINT op, UINT textId, UINT cleanMode = 0);
    BOOL HeightSafeForMove();
    void SetCappingImages(BOOL capped);
    void SetStateImages(UINT id, UINT image, UINT disabled);
    void UpdateRunInfoIdle();
    void ShowRow(int row) override;
    CString ConnectFolder() const;
    void SetRowResult(int row, UINT result) override;
    // The print page's windows' owners.
    PrintPageOwners PageOwners();

    CPrinterSettings& m_settings;
    const CProgramFiles& m_files;
    CStartState& m_startState;
    CRunSettings& m_runSettings;
    const CMachineConfig& m_machineConfig;
    CMachineOps& m_machine;
    CPrintRoad& m_road;
    CSpecialTasks& m_specialTasks;
    CConfigSet& m_configSet;
    const CErrorTextMan& m_errorTexts;
    const COemInfoVector& m_oem;
    CSettingsFile& m_profile;
    MainDlgCalls m_calls;
    CMachinePagesLink* m_machinePages = nullptr;
    std::unique_ptr<CAppDialogs> m_dialogs;
    std::unique_ptr<CMachineMonitor> m_ownMonitor;
    CMachineMonitor& m_monitor;
    CString m_strTitle;
    CMsgCtrl m_msgLine;
    // The buttons, by id - 13001.
    std::array<CSkinBtn, 18> m_btn;
    std::array<bool, 18> m_btnMade{};
    CImageList m_connImages;
    CQVImage m_logo, m_exitPicture;
    CString m_strAppDir;
    CStartupCheckList m_checkList;
    HICON m_hMainIcon = nullptr;
    CFont m_font;
    // The buttons' tips: what each does, in the words of its caption.
    CToolTipCtrl m_tips;
    std::unique_ptr<CSkinTab> m_pTab;
    CWnd* m_pCurPage = nullptr;
    std::array<CWnd*, 4> m_pages{};
    CInkSupplyIndicator* m_pInkCtrl = nullptr;
    std::array<CPositionText*, 3> m_pPos{};
    CRunInfoCtrl* m_pRunInfo = nullptr;
    CRect m_rcMessageArea, m_rcErrMsg, m_rcStatusBand;
    // Where each child window was last put by the paint.
    std::map<HWND, CRect> m_placed;
    std::atomic<int> m_nExtDevice{0};
    mainwin::ButtonSet m_buttonSet;
    // The optional buttons made at the window's creation: the layout places these, whatever the start-up thread
    // loads into the application while the window paints.
    mainwin::CreatedButtons m_made;
    int m_nToolbarOffset = 0;
    int m_bHeadsUncapped = 1;
    int m_nShownRollMode = 0;
    std::atomic<int> m_nPrintStatus{0};
    // What the position displays show (-1: nothing yet), the phase of their dual-Y error, the carriage-at-home
    // state the timer saw last.
    int m_nShownX = -1, m_nShownY1 = -1, m_nShownY2 = -1;
    int m_nYSyncPhase = 0;
    std::atomic<int> m_bDeviceGuard{1};
    CDrovanDlgAutoProxy* m_pAutoProxy = nullptr;
    BOOL m_bAutomationOnBus = FALSE;
    std::atomic<int> m_bHeadPageVisible{1};
    int m_nLastPage = -1;
    int m_bExitDrawing = 0;
    std::unique_ptr<CPrintRecordsView> m_pRecords;
    // The print records window made when missing, its clear button following the access level.
    BOOL MakePrintRecords();
    // The print records window on the top of the message area, as wide as it, and shown.
    void DockPrintRecords();
    // The start-up and shut-down runs, the key moves and the system menu's commands.
    CStartupShutdown m_run;
    CKeyboardMove m_keys;
    CSystemCommands m_commands;
};
