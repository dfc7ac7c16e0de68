/*
 * Declares the wizard page that edits colour offsets on a chromatic chart control for a chosen
 * speed, multiple and spot. The record and switch pointers stay null until set from outside. The
 * machine configuration is held by reference, so it must outlive the page.
 */
#pragma once
// The wizard's colour offset page: the offsets of each colour at a speed, on the colour chart.
#include "app/machine/calib_data.h"
#include "app/machine/chromatic_ctrl.h"
#include "app/machine/wizard_page.h"

class CMachineConfig;

class CWizardColorOffsetPage : public CWizardPage
{
  public:
    CWizardColorOffsetPage(CPrinterSettings& settings, const CMachineConfig& machineConfig, CWnd* parent = nullptr)
        : CWizardPage(wizard_id::kClrOffTemplate, settings, parent), m_machineConfig(machineConfig)
    {
    }
    CChromaticCtrl m_Chart;
    int m_nSpeed = 0;
    int m_nMultiple = 1;
    int m_nSpot = 0;
    tag_PrintHeadOpt* m_pRecord = nullptr;
    int* m_pSetSwitch = nullptr;

    void SetStep(int step);
    BOOL Save();
    int ApplyPageValue() override;
    // True only when the switch pointer is set and the int it points at is nonzero.
    bool Set1() const { return m_pSetSwitch && *m_pSetSwitch; }

    BOOL OnInitDialog() override;
    void OnSpeedChanged();
    void OnCopySpeedMenu();
    void OnCopySpeed(UINT id);
    DECLARE_MESSAGE_MAP()

  private:
    void ChartData();

    const CMachineConfig& m_machineConfig;
};
