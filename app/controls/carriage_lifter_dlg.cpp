/*
 * A dialog that moves the carriage height up or down by the distance typed into it. Each button
 * press becomes one height-move machine operation, run through the media dialog owners.
 */
#include "app/controls/internal/carriage_lifter_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/controls/internal/media_dlg_parts.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/main_dlg_link.h"
#include "app/core/media_ops.h"
#include "app/core/printer_settings.h"
#include "common/job_records.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "platform/kernel/system.h"
#include "platform/ui/wnd.h"

BEGIN_MESSAGE_MAP(CCarriageLifterDlg, CXPDialogEx)
ON_BN_CLICKED(kLfUp, OnUp)
ON_BN_CLICKED(kLfDown, OnDown)
END_MESSAGE_MAP()

CCarriageLifterDlg::CCarriageLifterDlg(MediaDlgOwners owners, CWnd* parent)
    : CXPDialogEx(kLifterTemplate, parent), m_owners(std::move(owners))
{
}

void CCarriageLifterDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    DDX_Text(dx, kLfDistance, m_fDistance);
    // The distance must lie between 0 and 500. Outside that range, UpdateData fails and Move sends
    // nothing.
    DDV_MinMaxFloat(dx, m_fDistance, 0.0f, 500.0f);
}

BOOL CCarriageLifterDlg::OnInitDialog()
{
    SetCaption(*this, kLfCaption);
    EnableMoveWnd(TRUE);
    CXPDialogEx::OnInitDialog();
    SetBkColor(kMediaDlgBody);
    return TRUE;
}

void CCarriageLifterDlg::Move(int sign)
{
    // Nothing is sent when the typed value is refused or no main dialog link is installed, since
    // the operation runs through that link.
    if (!UpdateData(TRUE) || !m_owners.mainDlgLink()) return;
    MachineOpParams op;
    op.op = kOpHeightMove;
    // Down with a distance of 12.5 sends -12.5; up sends 12.5.
    op.distance = static_cast<float>(sign) * m_fDistance;
    (void)m_owners.runMachineOp(op, kLfMoveText);
}

void CCarriageLifterDlg::OnUp()
{
    Move(1);
}

void CCarriageLifterDlg::OnDown()
{
    Move(-1);
}
