/*
 * Edits the tile-conveyor values of a print parameter block and lets the user drive three conveyor
 * outputs by hand. TakeValues copies a block's values into the fields, DDX moves them between the
 * fields and the controls, and GiveValues writes them back, so the caller decides when they apply.
 * Each switch click reads the checks and sends their bit word to the machine at once.
 */
#include "app/machine/internal/tile_conveyor_dlg.h"

#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "common/print_param.h"

BEGIN_MESSAGE_MAP(CTileConveyorDlg, CDialog)
ON_BN_CLICKED(kTcmSwitch1, OnSwitch)
ON_BN_CLICKED(kTcmSwitch1 + 1, OnSwitch)
ON_BN_CLICKED(kTcmSwitch1 + 2, OnSwitch)
END_MESSAGE_MAP()

CTileConveyorDlg::CTileConveyorDlg(CPrintRoad& road, CMachineOps& machine, CWnd* parent)
    : CDialog(kTcmTemplate, parent), m_road(road), m_machine(machine)
{
}

void CTileConveyorDlg::TakeValues(const tag_PRINT_PARAM& p)
{
    m_fClamp = p.fTileClampS;
    m_fClamp2 = p.fTileClampS2;
    m_nCycles = p.nTileClampCycles;
    m_fRelease = p.fTileReleaseMm;
    m_fValue = p.fTileValue57880;
    m_fTransfer = p.fTileTransferMm;
    // Any nonzero flag becomes 1, so the check box shows plain checked.
    m_bOption = p.bTileOption ? 1 : 0;
}

void CTileConveyorDlg::GiveValues(tag_PRINT_PARAM& p) const
{
    p.fTileClampS = m_fClamp;
    p.fTileClampS2 = m_fClamp2;
    p.nTileClampCycles = m_nCycles;
    p.fTileReleaseMm = m_fRelease;
    p.fTileValue57880 = m_fValue;
    p.fTileTransferMm = m_fTransfer;
    p.bTileOption = uint32_t(m_bOption);
}

unsigned CTileConveyorDlg::SwitchWord() const
{
    // Switch i gives bit i, so the first and third checked give 1 | 4 = 5.
    return (m_bSwitch[0] ? 1u : 0u) | (m_bSwitch[1] ? 2u : 0u) | (m_bSwitch[2] ? 4u : 0u);
}

void CTileConveyorDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kTcmClamp, m_fClamp);
    DDX_Text(dx, kTcmClamp2, m_fClamp2);
    DDX_Text(dx, kTcmCycles, m_nCycles);
    DDX_Text(dx, kTcmRelease, m_fRelease);
    DDX_Text(dx, kTcmValue, m_fValue);
    DDX_Text(dx, kTcmTransfer, m_fTransfer);
    DDX_Check(dx, kTcmOption, m_bOption);
    for (int i = 0; i < 3; ++i)
        DDX_Check(dx, int(kTcmSwitch1) + i, m_bSwitch[i]);
}

BOOL CTileConveyorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The switches work only while nothing prints. When idle, the dialog takes over the tile line
    // by setting its state to 0 and notes that it did.
    const BOOL idle = m_road.Printing() ? FALSE : TRUE;
    for (int i = 0; i < 3; ++i)
        if (CWnd* w = GetDlgItem(int(kTcmSwitch1) + i)) w->EnableWindow(idle);
    if (!idle) return TRUE;
    m_bLineTaken = TRUE;
    m_road.SetTcmLineState(0, FALSE);
    return TRUE;
}

void CTileConveyorDlg::OnSwitch()
{
    if (!UpdateData(TRUE)) return;
    m_machine.SetTcmSwitch(SwitchWord());
}
