#include "app/machine/motion_debug_dlg.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/core/machine_ops.h"
#include "app/core/printer_settings.h"
#include "common/record_flags.h"
#include "common/units.h"

namespace {

// The driver's axis codes: of a manual move, and of the stop of one (which numbers them differently).
constexpr unsigned kMoveX = 0, kMoveY = 1, kMoveHeight = 2;
constexpr unsigned kStopHeight = 0, kStopX = 1, kStopY = 2, kStopAll = 3;
// The slowest jog speed; below it the driver would take the value for a speed index.
constexpr unsigned kMinJogSpeed = 10;
// How far a feed jog may run while held.
constexpr unsigned kFeedJogDistance = 200000;
// Manual move flags: bit 0 lets the move past the travel's end; a feed without it also leaves its Y option off (bit
// 1) and one of its two motors off (bit 3 the second for the forward buttons, bit 2 the first for the others).
constexpr unsigned kJogNoClamp = 1, kFeedForwardOnly = 11, kFeedBackwardOnly = 7;
// The carriage's home count.
constexpr int64_t kCarriageHome = 80000000;

// A box and the switch bit it shows, in the order the boxes are attached; red shows the bit set, or with redWhenClear
// the bit clear.
struct BoxBit
{
    UINT id;
    uint32_t bit;
    bool redWhenClear;
};
constexpr BoxBit kBoxBits[CMotionDebugDlg::kBoxCount] = {
    {1153, motion_switch::kYPositiveLimit, false},
    {1155, motion_switch::kYZero, false},
    {1154, motion_switch::kYNegativeLimit, false},
    {1158, motion_switch::kYPositiveLimit, false},
    {1160, motion_switch::kZZero, false},
    {1159, motion_switch::kYNegativeLimit, false},
    {1163, motion_switch::kXPositiveLimit, false},
    {1165, motion_switch::kXZero, false},
    {1164, motion_switch::kXNegativeLimit, false},
    {1168, motion_switch::kHeight80, false},
    {1170, motion_switch::kHeight20, false},
    {1169, motion_switch::kHeight40, false},
    {1171, motion_switch::kCrashStop, false},
    {1181, motion_switch::kCapped, true},
    {1182, motion_switch::kCleanerZero, true},
    {1183, motion_switch::kSensor, true},
    {1184, 1u << (motion_switch::kInputShift + 3), true},
    {1185, 1u << (motion_switch::kInputShift + 4), true},
    {1186, 1u << (motion_switch::kInputShift + 5), true},
    {1187, 1u << (motion_switch::kInputShift + 6), true},
    {1188, 1u << (motion_switch::kInputShift + 7), true},
};

} // namespace

const UINT CMotionDebugDlg::kButtonIds[kButtonCount] = {1173, 1174, 1175, 1178, 1176, 1179, 1177, 1180};

BEGIN_MESSAGE_MAP(CMotionDebugDlg, CXPDialogEx)
ON_MESSAGE(WM_STABUTTON, OnHoldButton)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_BN_CLICKED(kMdNoClamp, OnNoClamp)
ON_CONTROL(CBN_EDITCHANGE, kMdSpeedList, OnSpeedEdit)
ON_CBN_SELCHANGE(kMdSpeedList, OnSpeedSelect)
END_MESSAGE_MAP()

CMotionDebugDlg::CMotionDebugDlg(const CPrinterSettings& settings, CMachineOps& machine, CWnd* parent)
    : CXPDialogEx(kMovDbgTemplate, parent), m_settings(settings), m_machine(machine)
{
}

BOOL CMotionDebugDlg::OnInitDialog()
{
    CString caption;
    caption.LoadString(kMovDbgCaption);
    SetIconText(nullptr, caption, RGB(255, 255, 255));
    CXPDialogEx::OnInitDialog();
    for (int i = 0; i < kBoxCount; ++i)
        (void)m_box[i].SubclassDlgItem(int(kBoxBits[i].id), this);
    for (int i = 0; i < kButtonCount; ++i)
        if (m_btn[i].SubclassDlgItem(int(kButtonIds[i]), this)) m_btn[i].SetTextAndId(nullptr, UINT(i));
    const uint32_t options = m_settings.Param().dwConfigOptions;
    if (options & config_opt::kCleanerZero) m_box[14].SetWindowText("CLN Zero");
    if (!(options & config_opt::kHeightDetector)) {
        m_btn[6].EnableWindow(FALSE);
        m_btn[7].EnableWindow(FALSE);
    }
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(int(kMdSpeedList))))
        for (const char* speed : {"5", "10", "20", "50", "100"})
            (void)list->AddString(speed);
    SetDlgItemText(int(kMdSpeedList), m_strSpeed);
    CheckDlgButton(int(kMdNoClamp), m_nNoClamp ? BST_CHECKED : BST_UNCHECKED);
    SetTimer(kMovDbgTimer, kMovDbgTimerMs);
    CenterWindow();
    return TRUE;
}

void CMotionDebugDlg::OnNoClamp()
{
    m_nNoClamp = IsDlgButtonChecked(int(kMdNoClamp)) ? 1 : 0;
}

void CMotionDebugDlg::OnSpeedEdit()
{
    GetDlgItemText(int(kMdSpeedList), m_strSpeed);
}

void CMotionDebugDlg::OnSpeedSelect()
{
    auto* list = dynamic_cast<CComboBox*>(GetDlgItem(int(kMdSpeedList)));
    if (!list) return;
    const int i = list->GetCurSel();
    if (i >= 0) list->GetLBText(i, m_strSpeed);
}

LRESULT CMotionDebugDlg::OnHoldButton(WPARAM id, LPARAM event)
{
    CMachineOps& ke = m_machine;
    const tag_PRINT_PARAM& p = m_settings.Param();
    if (event != kStaReleased) {
        const int mmPerSecond = std::atoi(m_strSpeed.GetString());
        if (id <= 3) {
            const unsigned speed = std::max(unsigned(MmToDots(mmPerSecond, p.fYDpi) * 48), kMinJogSpeed);
            const unsigned flags = m_nNoClamp ? kJogNoClamp : id <= 1 ? kFeedForwardOnly : kFeedBackwardOnly;
            (void)ke.ManualMove(kMoveY, int(id & 1), speed, kFeedJogDistance, 0, flags);
            m_bYJog = TRUE;
        } else if (id == 4 || id == 5) {
            const unsigned speed = std::max(unsigned(MmToDots(mmPerSecond, p.fXDpi)), kMinJogSpeed);
            (void)ke.ManualMove(kMoveX, id == 4 ? 1 : 0, speed, p.nXJogDots, 0, kJogNoClamp);
            m_bXJog = TRUE;
        } else if (id == 6 || id == 7) {
            (void)ke.ManualMove(kMoveHeight, int(id & 1), 0, 0, 0, 0);
            m_bHeightJog = TRUE;
        }
        return 0;
    }
    if (m_bXJog) {
        m_bXJog = FALSE;
        ke.ManualStopMove(kStopX, 0);
    }
    if (m_bYJog) {
        m_bYJog = FALSE;
        ke.ManualStopMove(kStopY, 0);
    }
    if (m_bHeightJog) {
        m_bHeightJog = FALSE;
        ke.ManualStopMove(kStopHeight, 0);
    }
    return 0;
}

void CMotionDebugDlg::OnTimer(UINT_PTR id)
{
    if (id != kMovDbgTimer) {
        CXPDialogEx::OnTimer(id);
        return;
    }
    ShowState();
}

void CMotionDebugDlg::ShowState()
{
    CMachineOps& ke = m_machine;
    int media = 0, second = 0;
    (void)ke.AxisYPosition(media, second);
    CString s;
    s.Format("%d", media);
    SetDlgItemText(int(kMdY1Text), s);
    s.Format("%d", second);
    SetDlgItemText(int(kMdY2Text), s);
    s.Format("%06d", int(kCarriageHome - int64_t(unsigned(ke.CarriagePosition()))));
    SetDlgItemText(int(kMdCarriageText), s);
    unsigned height = 0;
    (void)ke.HeightModuleState(height);
    s.Format("%d", int(height));
    SetDlgItemText(int(kMdHeightText), s);
    const uint32_t word = ke.MotionSwitchState();
    for (int i = 0; i < kBoxCount; ++i) {
        const bool set = (word & kBoxBits[i].bit) != 0;
        m_box[i].SetState(set != kBoxBits[i].redWhenClear ? 1 : 0, 0, TRUE);
    }
}

void CMotionDebugDlg::OnDestroy()
{
    KillTimer(kMovDbgTimer);
    // Whatever a held button left running stops with the dialog.
    m_machine.ManualStopMove(kStopAll, 1);
    CXPDialogEx::OnDestroy();
}
