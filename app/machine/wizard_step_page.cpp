// The wizard's vertical step page.
#include "app/machine/wizard_step_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/printer_settings.h"
#include "app/core/special_tasks.h"
#include "app/machine/adjust_page.h"
#include "platform/kernel/log.h"

namespace {

// Formats with four decimals, so 1.0f becomes "1.0000"; snprintf truncates rather than writing
// past the 32-byte buffer.
CString WizardFactorText(float f)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0.4f", double(f));
    return CString(text);
}

} // namespace

BEGIN_MESSAGE_MAP(CWizardStepPage, CWizardPage)
ON_CBN_SELCHANGE(wizard_id::kPassList, OnPassChanged)
ON_BN_CLICKED(wizard_id::kCorrect, OnCorrect)
ON_BN_CLICKED(wizard_id::kMakeBase, OnMakeBase)
END_MESSAGE_MAP()

CWizardStepPage::CWizardStepPage(CPrinterSettings& settings, const CRunSettings& runSettings,
                                 std::function<void()> stepRateChanged, CWnd* parent)
    : CWizardPage(wizard_id::kStepTemplate, settings, parent), m_runSettings(runSettings),
      m_stepRateChanged(std::move(stepRateChanged))
{
}

void CWizardStepPage::DoDataExchange(CDataExchange* dx)
{
    CWizardPage::DoDataExchange(dx);
    DDX_Text(dx, wizard_id::kFactor, m_fShown);
    DDX_Text(dx, wizard_id::kDeviation, m_fDeviation);
}

// UpdateData(FALSE) pushes both members into their edits, then the factor edit is overwritten with
// the four-decimal text instead of DDX's float format.
void CWizardStepPage::ShowValues()
{
    UpdateData(FALSE);
    SetDlgItemText(wizard_id::kFactor, WizardFactorText(m_fShown));
}

BOOL CWizardStepPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    int selected = -1;
    // With no record the list stays empty and selected stays -1, so m_nPass and m_fShown keep
    // their defaults.
    m_Items = m_pRecord ? calib::WizardPassItems(*m_pRecord, &selected) : std::vector<calib::PassItem>{};
    if (CComboBox* list = WizardCombo(this, wizard_id::kPassList)) {
        for (const calib::PassItem& item : m_Items)
            list->AddString(item.text.c_str());
        if (selected >= 0) list->SetCurSel(selected);
    }
    if (selected >= 0) {
        m_nPass = m_Items[size_t(selected)].passes;
        // m_nPass is 1-based into m_fFactors; a pass count outside 1..kStepFactors leaves the
        // shown factor as it was.
        if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fShown = m_fFactors[m_nPass - 1];
    }
    ShowValues();
    return TRUE;
}

int CWizardStepPage::FeedLength() const
{
    return calib::StepPageFeedLength(m_nPass, m_nGroupJets, m_nJets, m_bGroupJoint,
                                     m_pRecord ? int(m_pRecord->nGroups) : 1);
}

void CWizardStepPage::OnPassChanged()
{
    if (!UpdateData(TRUE)) return;
    // The edited factor goes back into the old pass's slot before the pass changes, so switching
    // passes keeps unsaved edits.
    if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fFactors[m_nPass - 1] = m_fShown;
    CComboBox* list = WizardCombo(this, wizard_id::kPassList);
    const int sel = list ? list->GetCurSel() : -1;
    // With no valid selection the pass stays the same, but the old factor has already been stored
    // above.
    if (sel < 0 || size_t(sel) >= m_Items.size()) return;
    m_nPass = m_Items[size_t(sel)].passes;
    if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fShown = m_fFactors[m_nPass - 1];
    ShowValues();
}

void CWizardStepPage::OnCorrect()
{
    if (!UpdateData(TRUE)) return;
    float result = 0;
    // The shown factor changes only when CorrectFactor succeeds. On success the deviation is
    // cleared, so the next correction starts from zero.
    if (!calib::CorrectFactor(m_fShown, m_fDeviation, FeedLength(), &result)) return;
    m_fShown = result;
    if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fFactors[m_nPass - 1] = result;
    m_fDeviation = 0;
    ShowValues();
}

void CWizardStepPage::OnMakeBase()
{
    if (!UpdateData(TRUE)) return;
    if (ShowMsgBoxID(m_runSettings, wizard_id::kMakeBaseQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    {
        // MakeBase works on a copy of the block, which Take then stores; m_fFactors is passed in
        // and may be rewritten, hence the reload of the shown factor afterwards.
        tag_PRINT_PARAM changed = m_settings.Param();
        calib::MakeBase(m_fFactors, m_nPass, m_fShown, changed);
        m_settings.Take(changed);
    }
    if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fShown = m_fFactors[m_nPass - 1];
    ShowValues();
    // The callback is optional and runs only after the new block has been stored.
    if (m_stepRateChanged) m_stepRateChanged();
}

BOOL CWizardStepPage::Save()
{
    if (!UpdateData(TRUE)) return FALSE;
    if (m_nPass >= 1 && m_nPass <= calib::kStepFactors) m_fFactors[m_nPass - 1] = m_fShown;
    tag_PRINT_PARAM p = m_settings.Param();
    // All kStepFactors values replace the block's table, including slots for passes never shown.
    std::copy(m_fFactors, m_fFactors + calib::kStepFactors, p.fStepFactor);
    m_settings.Take(p);
    return TRUE;
}

int CWizardStepPage::ApplyPageValue()
{
    CComboBox* list = WizardCombo(this, wizard_id::kPassList);
    const int sel = list ? list->GetCurSel() : -1;
    // Returns 0 (nothing selected) without saving; otherwise saves, ignoring Save's result, and
    // returns the selected item's pass count.
    if (sel < 0 || size_t(sel) >= m_Items.size()) return 0;
    Save();
    return m_Items[size_t(sel)].passes;
}
