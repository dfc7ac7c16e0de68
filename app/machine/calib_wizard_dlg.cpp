/*
 * Runs the modeless calibration wizard. OnInitDialog copies the current head record and the
 * settings' parameter block into the three child pages, lays everything out in an 800-pixel-wide
 * window and hides the pages. Next and Previous move m_nStep from -1 (the introduction) through 0
 * to 5, and ShowStep shows that step's page and header picture and logs the layout. Print sends
 * the step's pattern to the special tasks; on steps 1 to 5 the page first applies its entered
 * value. OK, Cancel and Close all end in NotifyOwner, which hides the wizard and posts to the
 * owner at most once.
 */
#include "app/machine/calib_wizard_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/machine_config.h"
#include "app/core/printer_settings.h"
#include "app/core/special_tasks.h"
#include "app/machine/adjust_page.h"
#include "platform/kernel/log.h"

BEGIN_MESSAGE_MAP(CCalibWizardDlg, CDialog)
ON_BN_CLICKED(wizard_id::kNext, OnNext)
ON_BN_CLICKED(wizard_id::kPrevious, OnPrevious)
ON_BN_CLICKED(wizard_id::kPrint, OnPrint)
ON_BN_CLICKED(wizard_id::kNozzleStatus, OnNozzleStatus)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CCalibWizardDlg::CCalibWizardDlg(CPrinterSettings& settings, const CRunSettings& runSettings,
                                 const CMachineConfig& machineConfig, CConfigSet& configSet,
                                 CSpecialTasks& specialTasks, std::function<void()> stepRateChanged, CWnd* parent)
    : CDialog(kTemplate, parent), m_StepPage(settings, runSettings, std::move(stepRateChanged)),
      m_ColorOffsetPage(settings, machineConfig), m_BidirPage(settings), m_settings(settings),
      m_machineConfig(machineConfig), m_configSet(configSet), m_specialTasks(specialTasks)
{
    std::memset(&m_Work, 0, sizeof m_Work);
}

CCalibWizardDlg::~CCalibWizardDlg() = default;

BOOL CCalibWizardDlg::OnInitDialog()
{
    // ShowStep picks the header as index 2 + m_nStep, so step 0 shows the third bitmap and step 5
    // the eighth.
    const UINT ids[8] = {wizard_id::kStartPicture, wizard_id::kIntroBitmap, 315, 316, 317, 318, 319, 320};
    for (int i = 0; i < 8; ++i)
        m_Pictures[i].LoadBitmap(ids[i]);

    if (tag_PrintHeadOpt* cur = m_configSet.GetCurHeadOpt()) m_Work = *cur;
    const tag_PRINT_PARAM& p = m_settings.Param();
    std::copy(p.fStepFactor, p.fStepFactor + calib::kStepFactors, m_StepPage.m_fFactors);
    m_StepPage.m_nGroupJets = int(p.nGroups * p.nJetsPerGroup);
    m_StepPage.m_nJets = int(p.nJetsPerGroup);
    m_StepPage.m_bGroupJoint = p.bGroupJoint != 0;
    // One multiple serves both the colour offset and the bidirectional pages, so both read offsets
    // at the same scale.
    const int m = calib::ResolutionMultiple(p.fXDpi, m_machineConfig.CalibDpi());
    m_ColorOffsetPage.m_nMultiple = m;
    m_BidirPage.m_nMultiple = m;
    m_ColorOffsetPage.m_nSpot = int(p.nSpotColours);
    calib::LoadWorkingPairs(m_Work, p, m_ColorOffsetPage.Set1(), 0);
    calib::LoadWorkingY(m_Work, p);
    // The step and colour offset pages edit m_Work through these pointers, so their edits land in
    // the wizard's copy and not in the configuration set's record.
    m_StepPage.m_pRecord = &m_Work;
    m_ColorOffsetPage.m_nSpeed = 0;
    m_ColorOffsetPage.m_pRecord = &m_Work;

    CDialog::OnInitDialog();
    CRect client;
    GetClientRect(&client);
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, 800, window.Height(), SWP_NOMOVE | SWP_NOZORDER);
    if (auto* header = static_cast<CStatic*>(GetDlgItem(int(wizard_id::kHeader)))) {
        header->SetBitmap(m_Pictures[0]);
        header->MoveWindow(0, 0, 800, 80);
    }
    // The pages sit below the 80-pixel header. With a 500-pixel client they are 330 pixels tall; a
    // client shorter than 170 gives 0 rather than a negative height.
    const int pageHeight = std::max(client.Height() - 170, 0);
    if (auto* picture = static_cast<CStatic*>(GetDlgItem(int(wizard_id::kIntroPicture)))) {
        picture->SetBitmap(m_Pictures[1]);
        picture->MoveWindow(0, 81, 800, pageHeight);
    }
    if (CWnd* text = GetDlgItem(int(wizard_id::kIntroText))) text->MoveWindow(0, 81, 800, pageHeight);
    m_StepPage.Create(wizard_id::kStepTemplate, this);
    m_ColorOffsetPage.Create(wizard_id::kClrOffTemplate, this);
    m_BidirPage.Create(wizard_id::kBidirPageTemplate, this);
    for (CDialog* page : {static_cast<CDialog*>(&m_StepPage), static_cast<CDialog*>(&m_ColorOffsetPage),
                          static_cast<CDialog*>(&m_BidirPage)}) {
        page->MoveWindow(0, 81, 800, pageHeight);
        page->ShowWindow(SW_HIDE);
    }
    // On the introduction there is nothing to print and nothing to go back to; OnNext enables
    // both.
    if (CWnd* w = GetDlgItem(int(wizard_id::kPrint))) w->EnableWindow(FALSE);
    if (CWnd* w = GetDlgItem(int(wizard_id::kPrevious))) w->EnableWindow(FALSE);
    return TRUE;
}

void CCalibWizardDlg::ShowStep()
{
    if (CWnd* picture = GetDlgItem(int(wizard_id::kIntroPicture)))
        picture->ShowWindow(m_nStep == 0 ? SW_SHOW : SW_HIDE);
    m_StepPage.ShowWindow(m_nStep == 1 ? SW_SHOW : SW_HIDE);
    // Steps 2, 3 and 4 share one page, and SetStep tells it which of them is shown.
    m_ColorOffsetPage.ShowWindow(m_nStep >= 2 && m_nStep <= 4 ? SW_SHOW : SW_HIDE);
    m_BidirPage.ShowWindow(m_nStep == 5 ? SW_SHOW : SW_HIDE);
    if (auto* header = static_cast<CStatic*>(GetDlgItem(int(wizard_id::kHeader)))) {
        const int index = m_nStep < 0 ? 0 : 2 + m_nStep;
        header->SetBitmap(m_Pictures[index]);
    }
    m_ColorOffsetPage.SetStep(m_nStep);
    LogPlaces();
}

void CCalibWizardDlg::LogPlaces()
{
    // Nothing is logged before the window exists or while it is hidden, as it is after
    // NotifyOwner.
    if (!GetSafeHwnd() || !IsWindowVisible()) return;
    char part[96];
    CRect rc;
    GetWindowRect(&rc);
    std::snprintf(part, sizeof part, "the calibration wizard shows step %d: at %d,%d size %dx%d;", m_nStep, rc.left,
                  rc.top, rc.Width(), rc.Height());
    std::string line = part;
    if (m_ColorOffsetPage.m_Chart.GetSafeHwnd() && m_ColorOffsetPage.IsWindowVisible()) {
        m_ColorOffsetPage.m_Chart.GetWindowRect(&rc);
        std::snprintf(part, sizeof part, " chart at %d,%d size %dx%d;", rc.left, rc.top, rc.Width(), rc.Height());
        line += part;
    }
    for (UINT id : {wizard_id::kPrint, wizard_id::kPrevious, wizard_id::kNext, UINT(IDOK)})
        if (CWnd* w = GetDlgItem(int(id))) {
            w->GetWindowRect(&rc);
            std::snprintf(part, sizeof part, " button %u at %d,%d size %dx%d", id, rc.left, rc.top, rc.Width(),
                          rc.Height());
            line += part;
        }
    // A line equal to the last one is dropped, so repeated ShowStep calls without movement log
    // nothing.
    if (line == m_strLogged) return;
    m_strLogged = line;
    Log(LogLevel::Info, "velkor", line);
}

void CCalibWizardDlg::OnNext()
{
    // Leaving the introduction hides its text for good, since Previous never brings m_nStep below
    // 0.
    if (m_nStep < 0) {
        if (CWnd* text = GetDlgItem(int(wizard_id::kIntroText))) text->ShowWindow(SW_HIDE);
        if (CWnd* w = GetDlgItem(int(wizard_id::kPrint))) w->EnableWindow(TRUE);
    }
    // The step stops at 5, and Next is disabled there.
    m_nStep = std::min(m_nStep + 1, 5);
    if (m_nStep >= 5)
        if (CWnd* w = GetDlgItem(int(wizard_id::kNext))) w->EnableWindow(FALSE);
    if (m_nStep > 0)
        if (CWnd* w = GetDlgItem(int(wizard_id::kPrevious))) w->EnableWindow(TRUE);
    ShowStep();
}

void CCalibWizardDlg::OnPrevious()
{
    // The step goes no lower than 0, so Previous never returns to the introduction.
    m_nStep = std::max(m_nStep - 1, 0);
    if (m_nStep < 5)
        if (CWnd* w = GetDlgItem(int(wizard_id::kNext))) w->EnableWindow(TRUE);
    if (m_nStep < 1)
        if (CWnd* w = GetDlgItem(int(wizard_id::kPrevious))) w->EnableWindow(FALSE);
    ShowStep();
}

void CCalibWizardDlg::OnPrint()
{
    const bool homeRight = m_settings.Param().bHomeRight != 0;
    switch (m_nStep) {
    case 0:
        // A null switch pointer counts as false.
        m_specialTasks.PrintVerticalStepPattern(m_pSetSwitch && *m_pSetSwitch, -1);
        break;
    case 1:
        m_specialTasks.PrintStepPattern(m_StepPage.ApplyPageValue());
        break;
    case 2:
    case 3: {
        // With the home position on the left, step 2 gives d = 0 and step 3 gives d = 1; with it
        // on the right the two swap.
        const int d = (m_nStep == 3) != homeRight ? 1 : 0;
        const int speed = m_ColorOffsetPage.ApplyPageValue();
        m_specialTasks.PrintColorOffsetPattern(d, speed, m_ColorOffsetPage.Set1(), 0);
        break;
    }
    case 4:
        m_ColorOffsetPage.ApplyPageValue();
        m_specialTasks.PrintHeadYOffsetPattern();
        break;
    case 5: {
        const int mode = m_BidirPage.ApplyPageValue();
        // The bidirectional page's own switch wins when it is set; otherwise the wizard's switch
        // is used.
        const bool set1 = m_BidirPage.m_pSetSwitch ? m_BidirPage.Set1() : (m_pSetSwitch && *m_pSetSwitch);
        m_specialTasks.PrintBidirPattern(mode, set1, 0);
        break;
    }
    default:
        break;
    }
}

void CCalibWizardDlg::OnNozzleStatus()
{
    m_specialTasks.PrintHeadStatus(m_pSetSwitch && *m_pSetSwitch, 1, 0);
}

void CCalibWizardDlg::NotifyOwner(WPARAM result)
{
    // This guard means OK followed by WM_CLOSE still posts only one message.
    if (m_bNotified) return;
    m_bNotified = true;
    ShowWindow(SW_HIDE);
    if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->PostMessage(WM_ADJ_WIZARD_CLOSED, result, 0);
}

void CCalibWizardDlg::OnOK()
{
    WPARAM result = 0;
    // Nothing is saved from the introduction or step 0, and result 0 tells the owner there is
    // nothing to reload.
    if (m_nStep > 0) {
        m_BidirPage.Save();
        m_StepPage.Save();
        m_ColorOffsetPage.Save();
        result = 1;
    }
    NotifyOwner(result);
}

void CCalibWizardDlg::OnCancel()
{
    // Cancel and Close report 0 and never save the pages.
    NotifyOwner(0);
}

void CCalibWizardDlg::OnClose()
{
    NotifyOwner(0);
}
