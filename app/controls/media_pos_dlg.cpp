/*
 * Drives the media position dialog. Two hold buttons jog the carriage height while they are
 * pressed. A 500 ms timer shows the current X and Y in millimetres, measured from the media start
 * and the media width. Move, or OK, sends the carriage to the typed X and Y, offset by the
 * detector's position. The typed values are loaded from and saved to the PRINTER profile section.
 * Jogs and stops go straight to the CMediaMachine, while the X/Y move goes through the owners'
 * runMachineOp with a wait text.
 */
#include "app/controls/media_pos_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/controls/internal/media_dlg_parts.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/main_dlg_link.h"
#include "app/core/media_ops.h"
#include "app/core/printer_settings.h"
#include "app/core/settings_file.h"
#include "common/job_records.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "platform/kernel/system.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"

namespace {

constexpr UINT kMoveText = 51749;
// Axes of ManualMove and ManualStopMove.
constexpr unsigned kMoveAxisHeight = 2;
// ManualMove and ManualStopMove take different axis numbers here: a height jog is sent as 2 and
// stopped as 0.
constexpr unsigned kStopAxisHeight = 0;
// GetMotionState: X or Y moving.
constexpr uint32_t kXOrYMoving = 2 | 8;
// X positions are shown as this count minus the reported X, before that difference is converted to
// millimetres.
constexpr int32_t kXHomeCount = 80000000;

} // namespace

BEGIN_MESSAGE_MAP(CMediaPosDlg, CDialog)
ON_BN_CLICKED(kMpMove, OnMove)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_STABUTTON, OnHoldButton)
END_MESSAGE_MAP()

CMediaPosDlg::CMediaPosDlg(MediaDlgOwners owners, CWnd* parent, CMediaMachine* machine)
    : CDialog(kMediaPosTemplate, parent), m_owners(std::move(owners)), m_settings(m_owners.settings),
      m_machine(MachineOrDriver(machine, m_owners.machine, m_own))
{
    // The icons are loaded before the window exists and are attached to the hold buttons in
    // OnInitDialog.
    m_hUp = CResourceChain::Get().LoadIcon(kMpUpIcon);
    m_hDown = CResourceChain::Get().LoadIcon(kMpDownIcon);
    // The last typed X and Y come back from the PRINTER profile, or 0 the first time; OnOK writes
    // them back.
    m_nX = static_cast<int>(m_owners.profile.GetProfileInt("PRINTER", "MediaPos_X", 0));
    m_nY = static_cast<int>(m_owners.profile.GetProfileInt("PRINTER", "MediaPos_Y", 0));
}

void CMediaPosDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kMpX, m_nX);
    DDX_Text(dx, kMpY, m_nY);
}

BOOL CMediaPosDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Id 0 is the up button and id 1 the down button, and OnHoldButton receives these ids in
    // WPARAM. A button whose control is missing from the template is left unset.
    if (m_btn[0].SubclassDlgItem(kMpUp, this)) m_btn[0].SetIconAndId(m_hUp, 0);
    if (m_btn[1].SubclassDlgItem(kMpDown, this)) m_btn[1].SetIconAndId(m_hDown, 1);
    // The timer refreshes the position labels every kMpTimerMs milliseconds until OnDestroy kills
    // it.
    SetTimer(kMpTimer, kMpTimerMs, nullptr);
    return TRUE;
}

LRESULT CMediaPosDlg::OnHoldButton(WPARAM id, LPARAM event)
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    // Pressing up jogs with direction 1 and down with direction 0, at fHeightSpeed for
    // fHeightJogMm, both truncated to unsigned; other ids and events are ignored.
    if (event == kStaPressed && (id == 0 || id == 1)) {
        m_bMoving = TRUE;
        (void)m_machine->ManualMove(kMoveAxisHeight, id == 0 ? 1 : 0, static_cast<unsigned>(p.fHeightSpeed),
                                    static_cast<unsigned>(p.fHeightJogMm), 0, 0);
    } else if (event == kStaReleased && m_bMoving) {
        // A release stops only if a press started a jog, so a release without a press sends no
        // stop.
        m_bMoving = FALSE;
        m_machine->ManualStopMove(kStopAxisHeight, 0);
    }
    return 0;
}

void CMediaPosDlg::OnTimer(UINT_PTR id)
{
    // Timers other than kMpTimer go to the base class.
    if (id != kMpTimer) {
        CDialog::OnTimer(id);
        return;
    }
    int x = 0, y = 0;
    CMainDlgLink* link = m_owners.mainDlgLink();
    // Without the main dialog link, or without a position from it, the labels keep their previous
    // text.
    if (!link || !link->GetCurrentPositions(&x, &y)) return;
    const tag_PRINT_PARAM& p = m_settings.Param();
    CString text;
    // X is the converted distance from kXHomeCount minus the media start, and Y is the reported Y
    // turned into dots minus the media width, each with one decimal; for example, a converted 120
    // mm with fMediaStartMm 20 shows 100.0mm.
    text.Format("%0.1fmm",
                static_cast<double>(static_cast<float>(DotsToWholeMm(kXHomeCount - x, p.fXDpi)) - p.fMediaStartMm));
    SetDlgItemText(kMpXText, text);
    text.Format("%0.1fmm",
                static_cast<double>(static_cast<float>(DotsToWholeMm(y / kYUnitsPerDot, p.fYDpi)) - p.fMediaWidthMm));
    SetDlgItemText(kMpYText, text);
}

void CMediaPosDlg::RunMove()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    MachineOpParams op;
    op.op = kOpMoveTo;
    // Typed millimetres plus the detector offset become dots; Y is then multiplied into Y units by
    // kYUnitsPerDot, while X gets no such factor. The move's outcome is discarded.
    op.targetX = MmToDots(static_cast<float>(m_nX) + p.fDetectorXOffsetMm, p.fXDpi);
    op.targetY = MmToDots(static_cast<float>(m_nY) + p.fDetectorYOffsetMm, p.fYDpi) * kYUnitsPerDot;
    (void)m_owners.runMachineOp(op, kMoveText);
}

void CMediaPosDlg::OnMove()
{
    // A second press while the move still runs stops it.
    if (m_bMoveStarted && (m_machine->GetMotionState() & kXOrYMoving)) {
        m_machine->ManualStopMove(kStopAxisAll, 0);
        return;
    }
    // Invalid field input leaves the dialog open and starts no move.
    if (!UpdateData(TRUE)) return;
    RunMove();
    // This flag is never cleared, so later presses stop a running move or start a new one, and
    // OnOK does not repeat the move.
    m_bMoveStarted = TRUE;
}

void CMediaPosDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    // EndDialog only marks the modal dialog to close, so the move and the profile writes below
    // still run.
    EndDialog(IDOK);
    // A dialog closed with OK without pressing Move still moves once to the typed position.
    if (!m_bMoveStarted) RunMove();
    (void)m_owners.profile.WriteProfileInt("PRINTER", "MediaPos_X", m_nX);
    (void)m_owners.profile.WriteProfileInt("PRINTER", "MediaPos_Y", m_nY);
}

void CMediaPosDlg::OnDestroy()
{
    // The timer is killed before the window goes, so no refresh reaches a destroyed dialog.
    KillTimer(kMpTimer);
    CDialog::OnDestroy();
}
