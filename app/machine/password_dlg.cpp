/*
 * A modal dialog that takes a maintenance code and gives the access level it matches, or lets the
 * operator set a new password once a code matches. A wrong code counts towards a wait. The count
 * and the wall-clock time of the last wrong code are kept in the user's profile and taken back on
 * open, so a restart does not shorten the wait. While a wait is left, OK and Change stay disabled
 * and a one-shot timer checks again when the wait ends. AskMaintAccessLevel runs the dialog and
 * returns the level, or 0 when it is closed without a match.
 */
#include "app/machine/password_dlg.h"

#include "app/controls/msg_box_dlg.h"
#include "app/core/machine_ops.h"
#include "app/core/program_files.h"
#include "app/core/run_settings.h"
#include "app/core/settings_file.h"
#include "app/machine/maint_access.h"
#include "common/job_records.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <cstdlib>
#include <string>

BEGIN_MESSAGE_MAP(CPasswordDlg, CXPDialogEx)
ON_BN_CLICKED(kPwChange, OnChangePassword)
ON_BN_CLICKED(kPwExpand, OnExpand)
ON_WM_TIMER()
END_MESSAGE_MAP()

CPasswordDlg::CPasswordDlg(CMachineOps& machine, const CProgramFiles& files, CRunSettings& runSettings,
                           CSettingsFile& profile, CWnd* parent)
    : CXPDialogEx(kPwInputTemplate, parent), m_machine(machine), m_files(files), m_runSettings(runSettings),
      m_profile(profile)
{
}

// A code shorter than two characters never matches. The level 2 code depends on the head board id,
// which is 0 without printer info. If several codes match, level 2 wins over 1 and 1 over 3. With
// no match, m_nLevel keeps its value.
BOOL CPasswordDlg::CheckCode(const CString& text, int length)
{
    if (length < 2) return FALSE;
    const MaintCodes codes = LoadMaintCodes(m_files.AppDir());
    const tag_Printer_Info* info = m_machine.PrinterInfo();
    const std::string entered(text.GetString());
    const std::string level2 = Level2Code(codes, info ? info->dwHeadBoardId : 0);
    // Each comparison runs whatever the one before found, so the time tells nothing of which matched.
    const bool is2 = CodeMatches(entered, level2);
    const bool is1 = CodeMatches(entered, codes.level1);
    const bool is3 = CodeMatches(entered, m_strLevel3Code.GetString());
    if (is2)
        m_nLevel = 2;
    else if (is1)
        m_nLevel = 1;
    else if (is3)
        m_nLevel = 3;
    return is1 || is2 || is3;
}

void CPasswordDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    DDX_Text(dx, kPwCode, m_strCode);
    DDX_Text(dx, kPwNewPassword, m_strNewPassword);
    DDX_Text(dx, kPwRepeat, m_strRepeat);
}

namespace {

// Where the user's profile keeps the wait after wrong codes: the count and the wall-clock time of the last wrong
// code.
constexpr const char* kWaitSection = "SEC";
constexpr const char* kWrongCodesKey = "WrongCodes";
constexpr const char* kWrongCodeTimeKey = "WrongCodeTime";

} // namespace

void CPasswordDlg::TakeStoredWait()
{
    const UINT count = m_profile.GetProfileInt(kWaitSection, kWrongCodesKey, 0);
    const CString time = m_profile.GetProfileString(kWaitSection, kWrongCodeTimeKey, "0");
    // The stored time is parsed as wall-clock milliseconds, as StoreWait writes it. A count of 0
    // means there is no wait to resume.
    if (count > 0) TakeStoredCodeWait(m_runSettings, count, std::strtoll(time.GetString(), nullptr, 10));
}

void CPasswordDlg::StoreWait(bool matched)
{
    const UINT count = matched ? 0 : m_runSettings.WrongCodes();
    // A match stores count 0 and time "0". A miss stores the run's wrong-code count, capped at
    // INT32_MAX because the profile holds an int. A failed write is only logged, and the check's
    // result stands.
    if (!m_profile.WriteProfileInt(kWaitSection, kWrongCodesKey, int(count > INT32_MAX ? INT32_MAX : count)) ||
        !m_profile.WriteProfileString(kWaitSection, kWrongCodeTimeKey,
                                      matched ? "0" : std::to_string(GetClock().WallMs()).c_str()))
        Log(LogLevel::Warning, "maint", "the wait after wrong maintenance codes could not be kept in the profile");
}

BOOL CPasswordDlg::OnInitDialog()
{
    CString caption;
    caption.LoadString(kPwCaption);
    SetIconText(nullptr, caption, RGB(255, 255, 255));
    CXPDialogEx::OnInitDialog();
    CenterWindow();
    // The full size is taken before ShowExpanded may halve the height, so the collapsed height is
    // always half of it.
    GetWindowRect(&m_rcFull);
    ShowExpanded();
    // The wait an earlier run started goes on: a restart does not shorten it.
    TakeStoredWait();
    (void)MayCheckNow();
    return TRUE;
}

bool CPasswordDlg::MayCheckNow()
{
    const uint32_t left = CodeWaitLeftMs(m_runSettings);
    for (UINT id : {UINT(IDOK), UINT(kPwChange)})
        if (CWnd* button = GetDlgItem(int(id))) button->EnableWindow(left == 0 ? TRUE : FALSE);
    // The timer is set for exactly the wait left, and OnTimer runs this check again.
    if (left != 0) (void)SetTimer(kPwWaitTimer, left);
    return left == 0;
}

void CPasswordDlg::OnTimer(UINT_PTR id)
{
    // Other timer ids go to the base class.
    if (id != kPwWaitTimer) {
        CXPDialogEx::OnTimer(id);
        return;
    }
    (void)KillTimer(kPwWaitTimer);
    (void)MayCheckNow();
}

BOOL CPasswordDlg::CheckTypedCode(const CString& code)
{
    const BOOL matched = CheckCode(code, code.GetLength());
    // The check is noted with the run settings before StoreWait, so StoreWait reads the wrong-code
    // count as it stands after this check.
    NoteCodeCheck(m_runSettings, matched != FALSE);
    StoreWait(matched != FALSE);
    return matched;
}

void CPasswordDlg::OnOK()
{
    // The wait is checked here as well as through the disabled buttons.
    if (!MayCheckNow() || !UpdateData(TRUE)) return;
    m_nPasswordSum = int32_t(m_profile.GetProfileInt("SEC", "PWD", 0));
    CString code = m_strCode;
    code.Trim();
    // The code is trimmed and cut to kPwMaxCode characters before it is compared.
    code = code.Left(kPwMaxCode);
    if (CheckTypedCode(code)) {
        EndDialog(IDOK);
        return;
    }
    (void)ShowMsgBoxID(m_runSettings, kPwWrongCode, MB_OK);
    (void)MayCheckNow();
}

void CPasswordDlg::OnChangePassword()
{
    if (!MayCheckNow() || !UpdateData(TRUE)) return;
    m_nPasswordSum = int32_t(m_profile.GetProfileInt("SEC", "PWD", 0));
    CString code = m_strCode, password = m_strNewPassword, repeat = m_strRepeat;
    code.Trim();
    password.Trim();
    repeat.Trim();
    // Differing new passwords are turned away before any code check, so they neither count as a
    // wrong code nor start a wait.
    if (password != repeat) {
        (void)ShowMsgBoxID(m_runSettings, kPwRepeatDiffers, MB_OK);
        return;
    }
    code = code.Left(kPwMaxCode);
    // A wrong code here counts towards the wait just as one given through OK does, and the
    // password is written only after a match.
    if (!CheckTypedCode(code)) {
        (void)ShowMsgBoxID(m_runSettings, kPwWrongCode, MB_OK);
        (void)MayCheckNow();
        return;
    }
    (void)m_profile.WriteProfileInt("SEC", "PWD", PasswordSum(password.GetString()));
    EndDialog(IDOK);
}

void CPasswordDlg::OnExpand()
{
    m_bExpanded = !m_bExpanded;
    ShowExpanded();
}

void CPasswordDlg::ShowExpanded()
{
    SetDlgItemText(kPwExpand, m_bExpanded ? "<<" : ">>");
    CRect now;
    GetWindowRect(&now);
    // Collapsed, the window keeps its position and full width but has half its full height.
    const int height = m_bExpanded ? m_rcFull.Height() : m_rcFull.Height() / 2;
    SetWindowPos(nullptr, now.left, now.top, m_rcFull.Width(), height, SWP_NOZORDER);
}

UINT AskMaintAccessLevel(CMachineOps& machine, const CProgramFiles& files, CRunSettings& runSettings,
                         CSettingsFile& profile, CWnd* parent, const std::string& level3Code)
{
    CPasswordDlg dlg(machine, files, runSettings, profile, parent);
    dlg.m_strLevel3Code = level3Code.c_str();
    // The level 3 code is set before DoModal, so CheckCode can compare against it.
    return dlg.DoModal() == IDOK ? dlg.m_nLevel : 0;
}
