#pragma once
// The wizard's vertical step page: the step factor of each pass count, corrected by a measured deviation.
#include <functional>
#include <vector>

#include "app/machine/calib_data.h"
#include "app/machine/wizard_page.h"

class CRunSettings;

class CWizardStepPage : public CWizardPage
{
  public:
    // The operator's settings title the make-base question; stepRateChanged hands the new step factor on to the
    // motion page.
    CWizardStepPage(CPrinterSettings& settings, const CRunSettings& runSettings, std::function<void()> stepRateChanged,
                    CWnd* parent = nullptr);
    tag_PrintHeadOpt* m_pRecord = nullptr;
    float m_fFactors[calib::kStepFactors] = {};
    int m_nGroupJets = 512, m_nJets = 512;
    BOOL m_bGroupJoint = TRUE;
    int m_nPass = 1;
    float m_fShown = 1.0f;
    float m_fDeviation = 0.0f;
    std::vector<calib::PassItem> m_Items;

    // Stores the shown factor and the 24 factors into the block's table (the one-pass word untouched).
    BOOL Save();
    int ApplyPageValue() override;
    int FeedLength() const;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnPassChanged();
    void OnCorrect();
    void OnMakeBase();
    DECLARE_MESSAGE_MAP()

  private:
    void ShowValues();

    const CRunSettings& m_runSettings;
    std::function<void()> m_stepRateChanged;
};
