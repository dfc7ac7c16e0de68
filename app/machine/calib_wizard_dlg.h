#pragma once
// The calibration wizard CCalibWizardDlg, opened modeless from the calibration page: an introduction, then six
// steps in a fixed order (vertical step, step per pass count, colour offset in the first and the second word,
// head Y offset, bidirectional offset), each with its header picture, a print button and, where the step needs one,
// a page on which the measured result is entered. OK stores the pages' values into the parameter block and tells
// the page, which reloads them; the wizard never hands the block to the driver itself.
#include <functional>
#include <string>
#include <vector>

#include "app/machine/calib_data.h"
#include "app/machine/wizard_bidir_page.h"
#include "app/machine/wizard_color_offset_page.h"
#include "app/machine/wizard_step_page.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

class CPrinterSettings;
class CRunSettings;
class CMachineConfig;
class CConfigSet;
class CSpecialTasks;

class CCalibWizardDlg : public CDialog
{
  public:
    static constexpr UINT kTemplate = wizard_id::kTemplate;
    // The configuration set's record, the settings' block, the special tasks' prints, the operator's settings (the
    // message title), the machine's configuration (the calibration resolution and rows unit) and the step page's
    // hand-over to the motion page.
    CCalibWizardDlg(CPrinterSettings& settings, const CRunSettings& runSettings, const CMachineConfig& machineConfig,
                    CConfigSet& configSet, CSpecialTasks& specialTasks, std::function<void()> stepRateChanged,
                    CWnd* parent = nullptr);
    ~CCalibWizardDlg() override;

    CWizardStepPage m_StepPage;
    CWizardColorOffsetPage m_ColorOffsetPage;
    CWizardBidirPage m_BidirPage;
    tag_PrintHeadOpt m_Work;
    int m_nStep = -1;
    // Set by the owner before the window is made.
    CWnd* m_pOwner = nullptr;
    int* m_pSetSwitch = nullptr;

    // Says on the log, when it changed, the step shown and where on the screen the wizard, its chart and its
    // buttons lie, for whoever drives the program from outside.
    void LogPlaces();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnNext();
    void OnPrevious();
    void OnPrint();
    void OnNozzleStatus();
    void OnClose();
    DECLARE_MESSAGE_MAP()

  private:
    void ShowStep();
    // Tells the owner that the wizard ended, by a posted message: the owner deletes the wizard, which must not
    // happen while the wizard's own handler is still running.
    void NotifyOwner(WPARAM result);
    CPrinterSettings& m_settings;
    const CMachineConfig& m_machineConfig;
    CConfigSet& m_configSet;
    CSpecialTasks& m_specialTasks;
    CBitmap m_Pictures[8];
    bool m_bNotified = false;
    std::string m_strLogged;
};
