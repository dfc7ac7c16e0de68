#pragma once
// CSystemCommands: the commands of the main window's system menu and of its hidden switches: the calibration
// prints, the parameter backups, the register report, the system reset, the length unit, the maintenance password,
// the recent prints, the double-print dialog and the tile-line and Y/X-run switches. It works out the menu's model
// for the present state and keeps the state its commands change: the Y/X run, the double-print dialog once made,
// and the looks of the two switches. What a command shows on the window goes through the window's view
// (SystemCommandsView).
#include <functional>
#include <memory>

#include "app/mainwin/param_backup.h"
#include "app/mainwin/system_menu.h"
#include "skin/skinbtn.h"

class CPrinterSettings;
class CProgramFiles;
class CStartState;
class CRunSettings;
class CMachineOps;
class CPrintRoad;
class CSpecialTasks;
class CConfigSet;
class CSettingsFile;
class CPrintQueue;
class CWorkView;
class CMachinePagesLink;
class CDoublePrintDlg;
struct MainDlgCalls;

// What the commands show on the main window and take from it.
struct SystemCommandsView
{
    // The print page's queue and work view once the page is made (null before).
    std::function<CPrintQueue*()> shownQueue;
    std::function<CWorkView*()> shownWorkView;
    // The machine pages (null: none).
    std::function<CMachinePagesLink*()> shownPages;
    // A message on the message line, as CMainDlgLink::LogMessage shows it.
    std::function<void(UINT level, UINT code, LPCTSTR text)> showMessage;
    // What the access level allows, applied to the pages and the print records.
    std::function<void(UINT level)> applyAccessLevel;
};

// The owners the commands use.
struct SystemCommandsOwners
{
    CPrinterSettings& settings;
    const CProgramFiles& files;
    const CStartState& startState;
    CRunSettings& runSettings;
    CMachineOps& machine;
    CPrintRoad& road;
    CSpecialTasks& specialTasks;
    CConfigSet& configSet;
    // The profile (PRINTER values).
    CSettingsFile& profile;
};

class CSystemCommands
{
  public:
    // The commands of the window (the parent of their dialogs), asking the calls of the window, the switches' texts
    // in font.
    CSystemCommands(SystemCommandsOwners owners, const MainDlgCalls& calls, SystemCommandsView view, CWnd& window,
                    CFont& font);
    ~CSystemCommands();
    CSystemCommands(const CSystemCommands&) = delete;
    CSystemCommands& operator=(const CSystemCommands&) = delete;

    // The system menu's model for the present state.
    SystemMenuModel Menu();

    void OnDoublePrint();
    void OnTcmLine();
    void OnYXRun();
    void OnStepAdjust(UINT id);
    void OnRecentPrint(UINT id);
    void OnMaintPassword();
    void OnResetTaskId();
    void OnLoadParameters();
    void OnBackupParameters();
    void OnSaveRegisterReport();
    void OnSystemReset();
    void OnVerticalStep();
    void OnNozzleStatus();
    void OnNotice(UINT id);
    void OnMotionDebug();
    void OnColourOffset();
    void OnBidir(UINT id);
    void OnSetUiUnit(UINT id);
    void OnWhiteTest();
    void OnUsageInfo();
    void SetTcmLineButton(BOOL on);

    int YXRun() const { return m_bYXRun; }
    // The double-print dialog once made (null before and once destroyed).
    CDoublePrintDlg* DoublePrintDialog() { return m_pDoublePrint.get(); }
    // The double-print dialog's window destroyed, with the window's child views.
    void DestroyDialogs();

  private:
    // The parameter backup's owners, for its backup and its restore alike.
    param_backup::Owners BackupOwners() const;

    CPrinterSettings& m_settings;
    const CProgramFiles& m_files;
    const CStartState& m_startState;
    CRunSettings& m_runSettings;
    CMachineOps& m_machine;
    CPrintRoad& m_road;
    CSpecialTasks& m_specialTasks;
    CConfigSet& m_configSet;
    CSettingsFile& m_profile;
    const MainDlgCalls& m_calls;
    SystemCommandsView m_view;
    CWnd& m_window;
    CFont& m_font;
    int m_bYXRun = 0;
    std::unique_ptr<CDoublePrintDlg> m_pDoublePrint;
    // The tile-line and Y/X-run buttons: members without windows.
    CSkinBtn m_tcmLineBtn, m_yxRunBtn;
};
