/*
 * Edits the double-print fields of the settings' parameter block and shifts the print position of
 * the running job through a driver. Each button first pulls the fields in with UpdateData(TRUE)
 * and stops if validation refuses them. Each apply button writes a copy of the block back, has the
 * driver apply and save it, requests the position change, continues the job and disables both
 * apply buttons. A one-second timer re-enables them once the driver reports the adjustment
 * finished.
 */
#include "app/mainwin/double_print_dlg.h"

#include "app/core/print_road.h"
#include "app/core/printer_settings.h"

namespace {

class CAppDoublePrintDriver : public CDoublePrintDriver
{
  public:
    CAppDoublePrintDriver(CPrintRoad& road, CPrinterSettings& settings) : m_road(road), m_settings(settings) {}
    void Pause() override { m_road.PauseJob(); }
    void Continue() override { m_road.ContinueJob(); }
    void ChangePrtPosition(float dx, float dy1, float dy2, float dy3, int mode) override
    {
        m_road.ChangePrintPosition(dx, dy1, dy2, dy3, mode);
    }
    int IsImgPrtPosIsAdjusting() override { return m_road.PrintPositionAdjusting(); }
    void ApplyAndSave() override { m_settings.Apply(TRUE, TRUE); }

  private:
    CPrintRoad& m_road;
    CPrinterSettings& m_settings;
};

} // namespace

BEGIN_MESSAGE_MAP(CDoublePrintDlg, CDialog)
ON_BN_CLICKED(kDpPause, OnPause)
ON_BN_CLICKED(kDpApplyContinue, OnApplyContinue)
ON_BN_CLICKED(kDpApplyPosition, OnApplyPosition)
ON_BN_CLICKED(kDpSave, OnSave)
ON_WM_CLOSE()
ON_WM_TIMER()
END_MESSAGE_MAP()

CDoublePrintDlg::CDoublePrintDlg(CPrintRoad& road, CPrinterSettings& settings, CWnd* parent, CDoublePrintDriver* driver)
    : CDialog(kDoublePrintTemplate, parent), m_settings(settings), m_pDriver(driver)
{
    // Only a driver made here is kept in m_pOwnDriver, so the destructor deletes it and leaves an
    // injected driver to its owner.
    if (!m_pDriver) m_pDriver = m_pOwnDriver = new CAppDoublePrintDriver(road, settings);
}

CDoublePrintDlg::~CDoublePrintDlg()
{
    delete m_pOwnDriver;
}

void CDoublePrintDlg::LoadFromParams()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    m_fValueE = p.fDoublePrint[0];
    m_fValueF = p.fDoublePrint[1];
    m_fValueC = p.fDoublePrint[2];
    m_fValueD = p.fDoublePrint[3];
    m_fValueA = p.fMaxXShiftMm;
    m_fValueB = p.fDoubleYLimitMm;
    m_fValueG = p.fXOffsetCorr;
    m_nSwitchH = int(p.bXOffsetCorr);
    // Bit i of dwDoublePrintBits sets option check i; the word 0x5 checks options 0 and 2.
    for (int i = 0; i < 4; ++i)
        m_nOption[i] = (p.dwDoublePrintBits >> i) & 1;
}

void CDoublePrintDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kDpValueA, m_fValueA);
    DDX_Text(dx, kDpValueB, m_fValueB);
    DDX_Text(dx, kDpShiftX, m_fShiftX);
    DDX_Text(dx, kDpShiftY1, m_fShiftY1);
    DDX_Text(dx, kDpShiftY2, m_fShiftY2);
    // The two Y shifts may differ by at most 40 either way.
    const float spread = m_fShiftY2 - m_fShiftY1;
    // Y1 = 20 and Y2 = -20.5 give -40.5, which fails, so UpdateData returns FALSE and the button
    // handlers stop before writing anything.
    DDV_MinMaxFloat(dx, spread, -40.0f, 40.0f);
    DDX_Text(dx, kDpShiftY3, m_fShiftY3);
    DDX_Text(dx, kDpValueC, m_fValueC);
    DDX_Text(dx, kDpValueD, m_fValueD);
    DDX_Text(dx, kDpValueE, m_fValueE);
    DDX_Text(dx, kDpValueF, m_fValueF);
    DDX_Text(dx, kDpValueG, m_fValueG);
    DDX_Check(dx, kDpSwitchH, m_nSwitchH);
    for (int i = 0; i < 4; ++i)
        DDX_Check(dx, int(kDpOption0) + i, m_nOption[i]);
}

BOOL CDoublePrintDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetTimer(kDoublePrintTimer, 1000, nullptr);
    return TRUE;
}

// Writes seven values and the switch but not the option bits, which only OnSave stores.
void CDoublePrintDlg::WriteAll(tag_PRINT_PARAM& p) const
{
    p.fDoublePrint[2] = m_fValueC;
    p.fDoublePrint[3] = m_fValueD;
    p.fMaxXShiftMm = m_fValueA;
    p.fDoubleYLimitMm = m_fValueB;
    p.fDoublePrint[1] = m_fValueF;
    p.fDoublePrint[0] = m_fValueE;
    p.fXOffsetCorr = m_fValueG;
    p.bXOffsetCorr = uint32_t(m_nSwitchH);
}

void CDoublePrintDlg::StartAdjusting()
{
    // The shifts go back to 0 so the next apply moves only by newly entered amounts. The buttons
    // stay disabled until OnTimer sees the driver finished.
    m_pDriver->Continue();
    GetDlgItem(kDpApplyContinue)->EnableWindow(FALSE);
    GetDlgItem(kDpApplyPosition)->EnableWindow(FALSE);
    m_bAdjusting = 1;
    m_fShiftX = m_fShiftY1 = m_fShiftY2 = m_fShiftY3 = 0;
    UpdateData(FALSE);
}

void CDoublePrintDlg::OnPause()
{
    if (UpdateData(TRUE)) m_pDriver->Pause();
}

void CDoublePrintDlg::OnApplyContinue()
{
    if (!UpdateData(TRUE)) return;
    tag_PRINT_PARAM p = m_settings.Param();
    WriteAll(p);
    m_settings.Take(p);
    m_pDriver->ApplyAndSave();
    m_pDriver->ChangePrtPosition(m_fShiftX, m_fShiftY1, m_fShiftY2, m_fShiftY3, 0);
    StartAdjusting();
}

void CDoublePrintDlg::OnApplyPosition()
{
    if (!UpdateData(TRUE)) return;
    tag_PRINT_PARAM p = m_settings.Param();
    // Only the four position fields are written here, unlike OnApplyContinue, and the driver is
    // asked with mode 1 instead of 0.
    p.fMaxXShiftMm = m_fValueA;
    p.fDoubleYLimitMm = m_fValueB;
    p.fXOffsetCorr = m_fValueG;
    p.bXOffsetCorr = uint32_t(m_nSwitchH);
    m_settings.Take(p);
    m_pDriver->ApplyAndSave();
    m_pDriver->ChangePrtPosition(m_fShiftX, m_fShiftY1, m_fShiftY2, m_fShiftY3, 1);
    StartAdjusting();
}

void CDoublePrintDlg::OnSave()
{
    if (!UpdateData(TRUE)) return;
    tag_PRINT_PARAM p = m_settings.Param();
    WriteAll(p);
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        if (m_nOption[i]) bits |= 1u << i;
    // Checks 1 and 3 give 0xA; with none checked the word is 0 and falls into this branch.
    if (bits == 0) {
        // At least the first option stays on.
        bits = 1;
        m_nOption[0] = 1;
        UpdateData(FALSE);
    }
    p.dwDoublePrintBits = bits;
    m_settings.Take(p);
    m_pDriver->ApplyAndSave();
}

void CDoublePrintDlg::OnClose()
{
    // Closing only hides the dialog, so its fields and adjusting state survive until it is shown
    // again.
    ShowWindow(SW_HIDE);
}

void CDoublePrintDlg::OnTimer(UINT_PTR)
{
    // Ticks every second but acts only after an apply has started an adjustment.
    if (m_bAdjusting && !m_pDriver->IsImgPrtPosIsAdjusting()) {
        GetDlgItem(kDpApplyContinue)->EnableWindow(TRUE);
        GetDlgItem(kDpApplyPosition)->EnableWindow(TRUE);
        m_bAdjusting = 0;
    }
}
