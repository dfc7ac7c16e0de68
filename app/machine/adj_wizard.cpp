/*
 * A calibration wizard dialog that walks the user through numbered steps: intro text at a negative
 * step, the intro picture at 0, the feed-step page at 1, the colour-offset page at 2 to 4, and the
 * bidirectional page at 5. On opening, the wizard copies the current head option into m_Work and
 * the step factors into the step page. The pages edit these copies and write back to the printer
 * settings only through Save, each taking a copy of Param() and passing it to Take. Print asks the
 * current page's ApplyPageValue, which saves and returns a pass count or speed, then starts the
 * matching pattern. OK, Cancel and Close each hide the wizard and post the result to its owner
 * instead of ending the dialog.
 */
#include "app/machine/adj_wizard.h"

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

namespace {

CString WizardFactorText(float f)
{
    char text[32];
    // Four decimals keep the shown factor fixed, e.g. 1.5 becomes "1.5000".
    std::snprintf(text, sizeof text, "%0.4f", double(f));
    return CString(text);
}

CComboBox* WizardCombo(CWnd* w, UINT id)
{
    // Null when the page has no control with that id; every caller checks for it.
    return static_cast<CComboBox*>(w->GetDlgItem(int(id)));
}

} // namespace

// ---- page base

BEGIN_MESSAGE_MAP(CAdjPageDlg, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CAdjPageDlg::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    // Returning TRUE tells the framework the background is already painted, so the page stays
    // plain white.
    dc->FillSolidRect(&rc, RGB(255, 255, 255));
    return TRUE;
}

// ---- step page

BEGIN_MESSAGE_MAP(CAWStepPage, CAdjPageDlg)
ON_CBN_SELCHANGE(wizard_id::kPassList, OnPassChanged)
ON_BN_CLICKED(wizard_id::kCorrect, OnCorrect)
ON_BN_CLICKED(wizard_id::kMakeBase, OnMakeBase)
END_MESSAGE_MAP()

CAWStepPage::CAWStepPage(CPrinterSettings& settings, const CRunSettings& runSettings,
                         std::function<void()> stepRateChanged, CWnd* parent)
    : CAdjPageDlg(wizard_id::kStepTemplate, settings, parent), m_runSettings(runSettings),
      m_stepRateChanged(std::move(stepRateChanged))
{
}

// A value that does not parse makes UpdateData(TRUE) fail, and each handler below then returns
// before changing anything.
void CAWStepPage::DoDataExchange(CDataExchange* dx)
{
    CAdjPageDlg::DoDataExchange(dx);
    DDX_Text(dx, wizard_id::kFactor, m_fShown);
    DDX_Text(dx, wizard_id::kDeviation, m_fDeviation);
}

void CAWStepPage::ShowValues()
{
    // The data exchange writes both values, then the factor's text is replaced with the
    // four-decimal form.
    UpdateData(FALSE);
    SetDlgItemText(wizard_id::kFactor, WizardFactorText(m_fShown));
}

BOOL CAWStepPage::OnInitDialog()
{
    CAdjPageDlg::OnInitDialog();
    int selected = -1;
    // Without a record the list stays empty and selected stays -1, so no pass is chosen and
    // m_nPass keeps its value.
    m_Items = m_pRecord ? calib::WizardPassItems(*m_pRecord, &selected) : std::vector<calib::PassItem>{};
    if (CComboBox* list = WizardCombo(this, wizard_id::kPassList)) {
        for (const calib::PassItem& item : m_Items)
            list->AddString(item.text.c_str());
        if (selected >= 0) list->SetCurSel(selected);
    }
    if (selected >= 0) {
        m_nPass = m_Items[size_t(selected)].passes;
        // m_nPass is 1-based into m_fFactors, so pass 4 shows m_fFactors[3]; out of range, the
        // shown factor is left as it was.
        if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fShown = m_fFactors[m_nPass - 1];
    }
    ShowValues();
    return TRUE;
}

int CAWStepPage::FeedLength() const
{
    return calib::StepPageFeedLength(m_nPass, m_nGroupJets, m_nJets, m_bGroupJoint,
                                     m_pRecord ? int(m_pRecord->nGroups) : 1);
}

void CAWStepPage::OnPassChanged()
{
    if (!UpdateData(TRUE)) return;
    // The edited factor is stored under the old pass before switching; without this, edits made
    // since the last switch would be lost.
    if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fFactors[m_nPass - 1] = m_fShown;
    CComboBox* list = WizardCombo(this, wizard_id::kPassList);
    const int sel = list ? list->GetCurSel() : -1;
    // An empty or out-of-range selection keeps the old pass and skips the refresh.
    if (sel < 0 || size_t(sel) >= m_Items.size()) return;
    m_nPass = m_Items[size_t(sel)].passes;
    if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fShown = m_fFactors[m_nPass - 1];
    ShowValues();
}

void CAWStepPage::OnCorrect()
{
    if (!UpdateData(TRUE)) return;
    float result = 0;
    // The new factor comes from the shown factor, the measured deviation and this pass's feed
    // length; if CorrectFactor fails, nothing changes.
    if (!calib::CorrectFactor(m_fShown, m_fDeviation, FeedLength(), &result)) return;
    m_fShown = result;
    if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fFactors[m_nPass - 1] = result;
    // Clearing the deviation stops a second click from applying the same measurement twice.
    m_fDeviation = 0;
    ShowValues();
}

void CAWStepPage::OnMakeBase()
{
    if (!UpdateData(TRUE)) return;
    // Making a base changes the settings at once, so it asks first; any answer but Yes leaves
    // everything as it was.
    if (ShowMsgBoxID(m_runSettings, wizard_id::kMakeBaseQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    {
        tag_PRINT_PARAM changed = m_settings.Param();
        // MakeBase may rewrite m_fFactors as well as the parameter copy, so the shown factor is
        // reloaded from the array below.
        calib::MakeBase(m_fFactors, m_nPass, m_fShown, changed);
        m_settings.Take(changed);
    }
    if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fShown = m_fFactors[m_nPass - 1];
    ShowValues();
    // The owner is told after the settings are taken, so it reads the new step rate.
    if (m_stepRateChanged) m_stepRateChanged();
}

BOOL CAWStepPage::Save()
{
    if (!UpdateData(TRUE)) return FALSE;
    if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fFactors[m_nPass - 1] = m_fShown;
    tag_PRINT_PARAM p = m_settings.Param();
    // Every step factor is written, not only the current pass's, so earlier edits to other passes
    // are kept too.
    std::copy(m_fFactors, m_fFactors + calib::kStepFactors, p.fStepFactor);
    m_settings.Take(p);
    return TRUE;
}

int CAWStepPage::ApplyPageValue()
{
    CComboBox* list = WizardCombo(this, wizard_id::kPassList);
    const int sel = list ? list->GetCurSel() : -1;
    // With no pass selected it returns 0 and does not save.
    if (sel < 0 || size_t(sel) >= m_Items.size()) return 0;
    Save();
    // Save's result is ignored: a bad entry still returns the selected pass count, but the factors
    // are not written.
    return m_Items[size_t(sel)].passes;
}

// ---- colour-offset page

BEGIN_MESSAGE_MAP(CAWColorOffsetPage, CAdjPageDlg)
ON_CBN_SELCHANGE(wizard_id::kSpeed, OnSpeedChanged)
ON_BN_CLICKED(wizard_id::kCopySpeed, OnCopySpeedMenu)
ON_COMMAND_RANGE(adjust_id::kCopyToSpeed0, adjust_id::kCopyToSpeed2, OnCopySpeed)
END_MESSAGE_MAP()

void CAWColorOffsetPage::ChartData()
{
    if (!m_pRecord) return;
    // The chart gets the reference and the working block of the same record, plus the counts it
    // needs to lay them out.
    m_Chart.SetReference(calib::ReferenceBlock(*m_pRecord));
    m_Chart.m_nMultiple = m_nMultiple;
    m_Chart.m_pRecord = m_pRecord;
    m_Chart.SetData(int(m_pRecord->nColours), int(m_pRecord->nGroups), int(m_pRecord->nSplitCount),
                    &calib::WorkingBlock(*m_pRecord), m_pRecord->dwChannel, m_nSpot, int(m_pRecord->nJetsPerGroup));
}

BOOL CAWColorOffsetPage::OnInitDialog()
{
    CAdjPageDlg::OnInitDialog();
    FillSpeedList(this, wizard_id::kSpeed);
    if (CComboBox* speed = WizardCombo(this, wizard_id::kSpeed)) speed->SetCurSel(0);
    m_Chart.m_nChannelLimit = m_settings.Param().nChannelCount;
    m_Chart.SetRowsUnit(m_machineConfig.RowsUnit());
    m_Chart.SubclassDlgItem(adjust_id::kChart, this);
    ChartData();
    CRect client;
    GetClientRect(&client);
    // The chart fills the page below the speed row, 10 pixels in from its edges.
    m_Chart.MoveWindow(10, 50, std::max(client.Width() - 20, 0), std::max(client.Height() - 60, 0));
    return TRUE;
}

void CAWColorOffsetPage::SetStep(int step)
{
    // Step 3 draws the other direction. Steps below 4 enable the first part and step 4 the second,
    // and the speed list is locked on step 4.
    m_Chart.SetDirection(step == 3 ? 1 : 0);
    m_Chart.EnableParts(step < 4, step == 4);
    if (CWnd* speed = GetDlgItem(int(wizard_id::kSpeed))) speed->EnableWindow(step != 4);
}

void CAWColorOffsetPage::OnSpeedChanged()
{
    CComboBox* speed = WizardCombo(this, wizard_id::kSpeed);
    const int next = speed ? speed->GetCurSel() : -1;
    // Picking the same speed again, or having no record, does nothing, so unsaved chart edits are
    // not stored twice.
    if (!m_pRecord || next == m_nSpeed) return;
    m_Chart.ApplyToRecord();
    if (m_nSpeed >= 0) {
        tag_PRINT_PARAM changed = m_settings.Param();
        // The chart's edits are stored under the old speed before the new speed's pairs are loaded
        // into the record.
        calib::StoreWorkingPairs(*m_pRecord, changed, Set1(), m_nSpeed);
        m_settings.Take(changed);
    }
    if (next >= 0) calib::LoadWorkingPairs(*m_pRecord, m_settings.Param(), Set1(), next);
    m_nSpeed = next;
    ChartData();
}

void CAWColorOffsetPage::OnCopySpeedMenu()
{
    if (CWnd* button = GetDlgItem(int(wizard_id::kCopySpeed))) TrackCopySpeedMenu(this, button, m_nSpeed);
}

void CAWColorOffsetPage::OnCopySpeed(UINT id)
{
    if (m_nSpeed < 0 || m_nSpeed > 2) return;
    {
        tag_PRINT_PARAM changed = m_settings.Param();
        // The target speed is the command's offset from kCopyToSpeed0, e.g. kCopyToSpeed0 + 2
        // copies to speed 2; sources outside 0 to 2 were rejected above.
        calib::CopySpeed(changed, Set1(), m_nSpeed, int(id - adjust_id::kCopyToSpeed0));
        m_settings.Take(changed);
    }
}

BOOL CAWColorOffsetPage::Save()
{
    if (!m_pRecord) return FALSE;
    m_Chart.ApplyToRecord();
    // With no speed selected, chart edits reach the record but not the settings, and the Y offsets
    // are skipped too; it still returns TRUE.
    if (m_nSpeed >= 0) {
        tag_PRINT_PARAM changed = m_settings.Param();
        calib::StoreWorkingPairs(*m_pRecord, changed, Set1(), m_nSpeed);
        calib::StoreWorkingY(*m_pRecord, changed);
        m_settings.Take(changed);
    }
    return TRUE;
}

int CAWColorOffsetPage::ApplyPageValue()
{
    if (m_nSpeed < 0) return 0;
    Save();
    // The speed is returned 1-based so that 0 can mean no speed.
    return m_nSpeed + 1;
}

// ---- bidirectional page

BEGIN_MESSAGE_MAP(CAWRetvPage, CAdjPageDlg)
ON_CBN_SELCHANGE(wizard_id::kSpeed, OnSpeedChanged)
END_MESSAGE_MAP()

void CAWRetvPage::DoDataExchange(CDataExchange* dx)
{
    CAdjPageDlg::DoDataExchange(dx);
    // Only entries 1 to 3 have edits; Save still writes kBidirWords entries from m_fBidir.
    DDX_Text(dx, adjust_id::kBidirLow, m_fBidir[1]);
    DDX_Text(dx, adjust_id::kBidirMiddle, m_fBidir[2]);
    DDX_Text(dx, adjust_id::kBidirHigh, m_fBidir[3]);
}

BOOL CAWRetvPage::OnInitDialog()
{
    // The values are loaded before the base initialisation, which for a CDialog shows the bound
    // values.
    calib::LoadBidir(m_settings.Param(), Set1(), m_nMultiple, m_fBidir);
    CAdjPageDlg::OnInitDialog();
    FillSpeedList(this, wizard_id::kSpeed);
    if (CComboBox* speed = WizardCombo(this, wizard_id::kSpeed)) speed->SetCurSel(0);
    return TRUE;
}

void CAWRetvPage::OnSpeedChanged()
{
    CComboBox* speed = WizardCombo(this, wizard_id::kSpeed);
    m_nSpeed = speed ? speed->GetCurSel() : -1;
    const UINT edits[3] = {adjust_id::kBidirLow, adjust_id::kBidirMiddle, adjust_id::kBidirHigh};
    // Only the edit for the chosen speed is enabled, e.g. speed 0 enables the low edit; no
    // selection (-1) disables all three.
    for (int i = 0; i < 3; ++i)
        if (CWnd* e = GetDlgItem(int(edits[i]))) e->EnableWindow(m_nSpeed == i);
}

BOOL CAWRetvPage::Save()
{
    if (!UpdateData(TRUE)) return FALSE;
    tag_PRINT_PARAM p = m_settings.Param();
    int32_t* words = calib::BidirWords(p, Set1());
    for (int i = 0; i < calib::kBidirWords; ++i)
        words[i] = calib::RoundedWord(m_fBidir[i], m_nMultiple);
    m_settings.Take(p);
    return TRUE;
}

int CAWRetvPage::ApplyPageValue()
{
    Save();
    // It saves even when no speed is chosen, then returns 0.
    return m_nSpeed < 0 ? 0 : m_nSpeed + 1;
}

// ---- wizard

BEGIN_MESSAGE_MAP(CAdjWizardDlg, CDialog)
ON_BN_CLICKED(wizard_id::kNext, OnNext)
ON_BN_CLICKED(wizard_id::kPrevious, OnPrevious)
ON_BN_CLICKED(wizard_id::kPrint, OnPrint)
ON_BN_CLICKED(wizard_id::kNozzleStatus, OnNozzleStatus)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CAdjWizardDlg::CAdjWizardDlg(CPrinterSettings& settings, const CRunSettings& runSettings,
                             const CMachineConfig& machineConfig, CConfigSet& configSet, CSpecialTasks& specialTasks,
                             std::function<void()> stepRateChanged, CWnd* parent)
    : CDialog(kTemplate, parent), m_StepPage(settings, runSettings, std::move(stepRateChanged)),
      m_ColorOffsetPage(settings, machineConfig), m_RetvPage(settings), m_settings(settings),
      m_machineConfig(machineConfig), m_configSet(configSet), m_specialTasks(specialTasks)
{
    // Zeroing the record keeps m_Work defined when there is no current head option to copy.
    std::memset(&m_Work, 0, sizeof m_Work);
}

CAdjWizardDlg::~CAdjWizardDlg() = default;

BOOL CAdjWizardDlg::OnInitDialog()
{
    // Picture 0 is the opening header and picture 1 the intro; 2 to 7 are the headers for steps 0
    // to 5 (see ShowStep).
    const UINT ids[8] = {wizard_id::kStartPicture, wizard_id::kIntroBitmap, 315, 316, 317, 318, 319, 320};
    for (int i = 0; i < 8; ++i)
        m_Pictures[i].LoadBitmap(ids[i]);

    // The pages work on this copy; the configuration set's head option itself is never changed
    // here.
    if (tag_PrintHeadOpt* cur = m_configSet.GetCurHeadOpt()) m_Work = *cur;
    const tag_PRINT_PARAM& p = m_settings.Param();
    std::copy(p.fStepFactor, p.fStepFactor + calib::kStepFactors, m_StepPage.m_fFactors);
    // E.g. 4 groups of 180 jets give 720 jets, which FeedLength uses.
    m_StepPage.m_nGroupJets = int(p.nGroups * p.nJetsPerGroup);
    m_StepPage.m_nJets = int(p.nJetsPerGroup);
    m_StepPage.m_bGroupJoint = p.bGroupJoint != 0;
    // The colour-offset and bidirectional pages share one multiple derived from the X resolution
    // and the machine's calibration dpi.
    const int m = calib::ResolutionMultiple(p.fXDpi, m_machineConfig.CalibDpi());
    m_ColorOffsetPage.m_nMultiple = m;
    m_RetvPage.m_nMultiple = m;
    m_ColorOffsetPage.m_nSpot = int(p.nSpotColours);
    // Speed 0 is loaded to match m_nSpeed = 0 and the speed list's first selection.
    calib::LoadWorkingPairs(m_Work, p, m_ColorOffsetPage.Set1(), 0);
    calib::LoadWorkingY(m_Work, p);
    m_StepPage.m_pRecord = &m_Work;
    m_ColorOffsetPage.m_nSpeed = 0;
    m_ColorOffsetPage.m_pRecord = &m_Work;

    // Every page field is set before this call and before the pages are created, because their
    // OnInitDialog reads the record, factors and multiples.
    CDialog::OnInitDialog();
    CRect client;
    // The client size is read before the resize, so page heights come from the template's height.
    GetClientRect(&client);
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, 800, window.Height(), SWP_NOMOVE | SWP_NOZORDER);
    if (auto* header = static_cast<CStatic*>(GetDlgItem(int(wizard_id::kHeader)))) {
        header->SetBitmap(m_Pictures[0]);
        header->MoveWindow(0, 0, 800, 80);
    }
    // The area below the 80-pixel header, starting at 81, less the height left for the bottom;
    // e.g. a 600-pixel client gives 430.
    const int pageHeight = std::max(client.Height() - 170, 0);
    if (auto* picture = static_cast<CStatic*>(GetDlgItem(int(wizard_id::kIntroPicture)))) {
        picture->SetBitmap(m_Pictures[1]);
        picture->MoveWindow(0, 81, 800, pageHeight);
    }
    if (CWnd* text = GetDlgItem(int(wizard_id::kIntroText))) text->MoveWindow(0, 81, 800, pageHeight);
    m_StepPage.Create(wizard_id::kStepTemplate, this);
    m_ColorOffsetPage.Create(wizard_id::kClrOffTemplate, this);
    m_RetvPage.Create(wizard_id::kRetvTemplate, this);
    for (CDialog* page : {static_cast<CDialog*>(&m_StepPage), static_cast<CDialog*>(&m_ColorOffsetPage),
                          static_cast<CDialog*>(&m_RetvPage)}) {
        page->MoveWindow(0, 81, 800, pageHeight);
        page->ShowWindow(SW_HIDE);
    }
    // Print stays off until the intro text is left, and Previous stays off on the first step.
    if (CWnd* w = GetDlgItem(int(wizard_id::kPrint))) w->EnableWindow(FALSE);
    if (CWnd* w = GetDlgItem(int(wizard_id::kPrevious))) w->EnableWindow(FALSE);
    return TRUE;
}

void CAdjWizardDlg::ShowStep()
{
    if (CWnd* picture = GetDlgItem(int(wizard_id::kIntroPicture)))
        picture->ShowWindow(m_nStep == 0 ? SW_SHOW : SW_HIDE);
    m_StepPage.ShowWindow(m_nStep == 1 ? SW_SHOW : SW_HIDE);
    m_ColorOffsetPage.ShowWindow(m_nStep >= 2 && m_nStep <= 4 ? SW_SHOW : SW_HIDE);
    m_RetvPage.ShowWindow(m_nStep == 5 ? SW_SHOW : SW_HIDE);
    if (auto* header = static_cast<CStatic*>(GetDlgItem(int(wizard_id::kHeader)))) {
        // A negative step shows the opening header; steps 0 to 5 map to pictures 2 to 7.
        const int index = m_nStep < 0 ? 0 : 2 + m_nStep;
        header->SetBitmap(m_Pictures[index]);
    }
    m_ColorOffsetPage.SetStep(m_nStep);
    LogPlaces();
}

void CAdjWizardDlg::LogPlaces()
{
    // Nothing is logged while hidden. Below, a line is logged only when it differs from the last
    // one, so repeated redraws do not flood the log.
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
    if (line == m_strLogged) return;
    m_strLogged = line;
    Log(LogLevel::Info, "velkor", line);
}

void CAdjWizardDlg::OnNext()
{
    if (m_nStep < 0) {
        if (CWnd* text = GetDlgItem(int(wizard_id::kIntroText))) text->ShowWindow(SW_HIDE);
        if (CWnd* w = GetDlgItem(int(wizard_id::kPrint))) w->EnableWindow(TRUE);
    }
    // The step stops at 5, where Next is turned off.
    m_nStep = std::min(m_nStep + 1, 5);
    if (m_nStep >= 5)
        if (CWnd* w = GetDlgItem(int(wizard_id::kNext))) w->EnableWindow(FALSE);
    if (m_nStep > 0)
        if (CWnd* w = GetDlgItem(int(wizard_id::kPrevious))) w->EnableWindow(TRUE);
    ShowStep();
}

void CAdjWizardDlg::OnPrevious()
{
    // Going back stops at step 0, so the intro text is not shown again.
    m_nStep = std::max(m_nStep - 1, 0);
    if (m_nStep < 5)
        if (CWnd* w = GetDlgItem(int(wizard_id::kNext))) w->EnableWindow(TRUE);
    if (m_nStep < 1)
        if (CWnd* w = GetDlgItem(int(wizard_id::kPrevious))) w->EnableWindow(FALSE);
    ShowStep();
}

void CAdjWizardDlg::OnPrint()
{
    const bool homeRight = m_settings.Param().bHomeRight != 0;
    switch (m_nStep) {
    case 0:
        m_specialTasks.PrintVerticalStepPattern(m_pSetSwitch && *m_pSetSwitch, -1);
        break;
    case 1:
        m_specialTasks.PrintStepPattern(m_StepPage.ApplyPageValue());
        break;
    case 2:
    case 3: {
        // Step 2 prints direction 0 and step 3 direction 1, swapped when home is on the right:
        // step 3 with home on the right gives 0.
        const int d = (m_nStep == 3) != homeRight ? 1 : 0;
        const int speed = m_ColorOffsetPage.ApplyPageValue();
        m_specialTasks.PrintColorOffsetPattern(d, speed, m_ColorOffsetPage.Set1(), 0);
        break;
    }
    case 4:
        // Step 4's pattern takes no speed, but the page is still saved so the printed pattern uses
        // the current offsets.
        m_ColorOffsetPage.ApplyPageValue();
        m_specialTasks.PrintHeadYOffsetPattern();
        break;
    case 5: {
        const int mode = m_RetvPage.ApplyPageValue();
        // The page's own set switch wins when it has one; otherwise the wizard's is used, and no
        // switch at all means false.
        const bool set1 = m_RetvPage.m_pSetSwitch ? m_RetvPage.Set1() : (m_pSetSwitch && *m_pSetSwitch);
        m_specialTasks.PrintBidirPattern(mode, set1, 0);
        break;
    }
    default:
        break;
    }
}

void CAdjWizardDlg::OnNozzleStatus()
{
    m_specialTasks.PrintHeadStatus(m_pSetSwitch && *m_pSetSwitch, 1, 0);
}

void CAdjWizardDlg::NotifyOwner(WPARAM result)
{
    // Only the first close is reported; a later OK, Cancel or Close does nothing.
    if (m_bNotified) return;
    m_bNotified = true;
    ShowWindow(SW_HIDE);
    // Posting instead of sending lets the owner handle the close after this handler returns.
    if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->PostMessage(WM_ADJ_WIZARD_CLOSED, result, 0);
}

void CAdjWizardDlg::OnOK()
{
    WPARAM result = 0;
    // Past step 0, all three pages are saved and the owner gets 1. At step 0 nothing is saved
    // here, though a Make base earlier already changed the settings.
    if (m_nStep > 0) {
        m_RetvPage.Save();
        m_StepPage.Save();
        m_ColorOffsetPage.Save();
        result = 1;
    }
    NotifyOwner(result);
}

void CAdjWizardDlg::OnCancel()
{
    NotifyOwner(0);
}

void CAdjWizardDlg::OnClose()
{
    NotifyOwner(0);
}
