#pragma once
// CPasswordDlg: the maintenance password dialog. The operator enters a maintenance code; the level of the code it
// matches (1 to 3) is the dialog's result for the rest of the program's run. Its lower part changes the user
// password: the sum of the new password's characters is stored and the level of the code entered is granted.
// Every text field hides what is typed, and no code is shown or logged. After three wrong codes in a row the OK
// and change buttons stay disabled for a growing wait (the application keeps the count, and the user's profile
// keeps it with the time of the last wrong code, so that a restart does not shorten the wait).
#include <cstdint>
#include <string>

#include "app/controls/xp_dialog_ex.h"

class CMachineOps;
class CProgramFiles;
class CRunSettings;
class CSettingsFile;

enum : UINT {
    kPwInputTemplate = 166,
    kPwCode = 1103,
    kPwNewPassword = 1106,
    kPwRepeat = 1109,
    kPwExpand = 3,
    kPwChange = 1114,
    kPwCaption = 51644,
    kPwWrongCode = 51641,
    kPwRepeatDiffers = 51642,
    kPwWaitTimer = 1,
};
// The longest code taken; what is typed beyond it is cut off before the check.
constexpr int kPwMaxCode = 100;

class CPasswordDlg : public CXPDialogEx
{
  public:
    // The profile keeps the password's sum (SEC\PWD).
    CPasswordDlg(CMachineOps& machine, const CProgramFiles& files, CRunSettings& runSettings, CSettingsFile& profile,
                 CWnd* parent);

    // Whether the text (of length characters) is a maintenance code; the level it opens is then m_nLevel.
    BOOL CheckCode(const CString& text, int length);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnChangePassword();
    void OnExpand();
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

    CString m_strLevel3Code; // filled in by the caller before the dialog is shown; never displayed
    CString m_strCode, m_strNewPassword, m_strRepeat;
    int32_t m_nPasswordSum = 0; // the user-password sum last stored (SEC\PWD)
    UINT m_nLevel = 0;
    BOOL m_bExpanded = FALSE;
    CRect m_rcFull;

  private:
    void ShowExpanded();
    // Whether a code may be checked now; else the buttons that check one stay disabled until the wait ends.
    bool MayCheckNow();
    // The check of a typed code, noted on the application for the wait after wrong ones.
    BOOL CheckTypedCode(const CString& code);
    // The wait after wrong codes as the user's profile keeps it across runs (the count and the time of the last
    // wrong code): taken at the dialog's start, stored after each check.
    void TakeStoredWait();
    void StoreWait(bool matched);

    CMachineOps& m_machine;
    const CProgramFiles& m_files;
    CRunSettings& m_runSettings;
    CSettingsFile& m_profile;
};

// What the main window's password command calls: the dialog with the level-3 code, modal over parent; the level
// entered, 0 when the dialog was cancelled.
UINT AskMaintAccessLevel(CMachineOps& machine, const CProgramFiles& files, CRunSettings& runSettings,
                         CSettingsFile& profile, CWnd* parent, const std::string& level3Code);
