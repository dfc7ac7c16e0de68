/*
 * Shows an edge position, thickness and width in edit fields and closes with IDOK only when the
 * edge is at least 0 and the width at least 1. Callers set the public fields before DoModal and
 * read them afterwards, and DoDataExchange moves them between the fields and the members.
 */
#include "app/controls/material_info_dlg.h"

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

BEGIN_MESSAGE_MAP(CMaterialInfoDlg, CXPDialogEx)
END_MESSAGE_MAP()

CMaterialInfoDlg::CMaterialInfoDlg(const CRunSettings& runSettings, CWnd* parent)
    : CXPDialogEx(kMaterialInfoTemplate, parent), m_runSettings(runSettings)
{
}

void CMaterialInfoDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    DDX_Text(dx, kMiEdge, m_fEdge);
    DDX_Text(dx, kMiThickness, m_fThickness);
    DDX_Text(dx, kMiWidth, m_fWidth);
}

BOOL CMaterialInfoDlg::OnInitDialog()
{
    SetCaption(*this, kMiCaption);
    EnableMoveWnd(TRUE);
    CXPDialogEx::OnInitDialog();
    EnableItem(*this, kMiThicknessLabel, m_bThicknessMeasured);
    EnableItem(*this, kMiThickness, m_bThicknessMeasured);
    return TRUE;
}

void CMaterialInfoDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    // For example, edge 0 with width 0.9 shows the warning and the dialog stays open, while width
    // 1 is accepted.
    if (m_fEdge < 0 || m_fWidth < 1.0f) {
        (void)ShowMsgBoxID(m_runSettings, kMiRefused, MB_OK | MB_ICONWARNING);
        return;
    }
    EndDialog(IDOK);
}
