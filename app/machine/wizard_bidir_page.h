/*
 * Holds the bidirectional offsets as floats for editing, one edit enabled per chosen speed, and
 * writes them back as rounded words.
 */
#pragma once
// The wizard's bidirectional page: the return offsets at a speed.
#include "app/machine/calib_data.h"
#include "app/machine/wizard_page.h"

class CWizardBidirPage : public CWizardPage
{
  public:
    explicit CWizardBidirPage(CPrinterSettings& settings, CWnd* parent = nullptr)
        : CWizardPage(wizard_id::kBidirPageTemplate, settings, parent)
    {
    }
    float m_fBidir[calib::kBidirWords] = {};
    int m_nSpeed = 0;
    int m_nMultiple = 1;
    // Not owned; when it is null Set1 is false, and the words of the other set are used.
    int* m_pSetSwitch = nullptr;

    BOOL Save();
    int ApplyPageValue() override;
    bool Set1() const { return m_pSetSwitch && *m_pSetSwitch; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnSpeedChanged();
    DECLARE_MESSAGE_MAP()
};
