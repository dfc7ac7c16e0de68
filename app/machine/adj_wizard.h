#pragma once
// The calibration wizard CAdjWizardDlg, opened modeless from the calibration page: an introduction, then six
// steps in a fixed order (vertical step, step per pass count, colour offset in the first and the second word,
// head Y offset, bidirectional offset), each with its header picture, a print button and, where the step needs one,
// a page on which the measured result is entered. OK stores the pages' values into the parameter block and tells
// the page, which reloads them; the wizard never hands the block to the driver itself.
#include <functional>
#include <string>
#include <vector>

#include "app/machine/calib_data.h"
#include "app/machine/chromatic_ctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

class CPrinterSettings;
class CRunSettings;
class CMachineConfig;
class CConfigSet;
class CSpecialTasks;

namespace wizard_id {
constexpr UINT kTemplate = 307, kStepTemplate = 309, kClrOffTemplate = 317, kRetvTemplate = 318;
constexpr UINT kHeader = 1205, kIntroText = 1206, kIntroPicture = 1207;
constexpr UINT kPrint = 1140, kNozzleStatus = 1141, kPrevious = 1201, kNext = 1202;
constexpr UINT kPassList = 1121, kFactor = 1203, kDeviation = 1204, kCorrect = 1140, kMakeBase = 1141;
constexpr UINT kSpeed = 1204, kCopySpeed = 1142;
constexpr UINT kStartPicture = 321, kIntroBitmap = 313, kFirstStepPicture = 315;
constexpr UINT kMakeBaseQuestion = 51819;
} // namespace wizard_id

// A page of the wizard: a child dialog on a white background that can store its values into the printer settings'
// block and say what its print needs (1-based; 0 nothing selected).
class CAdjPageDlg : public CDialog
{
  public:
    CAdjPageDlg(UINT templateId, CPrinterSettings& settings, CWnd* parent)
        : CDialog(templateId, parent), m_settings(settings)
    {
    }
    virtual int ApplyPageValue() { return 0; }
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

  protected:
    CPrinterSettings& m_settings;
};

class CAWStepPage : public CAdjPageDlg
{
  public:
    // The operator's settings title the make-base question; stepRateChanged hands the new step factor on to the
    // motion page.
    CAWStepPage(CPrinterSettings& settings, const CRunSettings& runSettings, std::function<void()> stepRateChanged,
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

class CAWColorOffsetPage : public CAdjPageDlg
{
  public:
    CAWColorOffsetPage(CPrinterSettings& settings, const CMachineConfig& machineConfig, CWnd* parent = nullptr)
        : CAdjPageDlg(wizard_id::kClrOffTemplate, settings, parent), m_machineConfig(machineConfig)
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

class CAWRetvPage : public CAdjPageDlg
{
  public:
    explicit CAWRetvPage(CPrinterSettings& settings, CWnd* parent = nullptr)
        : CAdjPageDlg(wizard_id::kRetvTemplate, settings, parent)
    {
    }
    float m_fBidir[calib::kBidirWords] = {};
    int m_nSpeed = 0;
    int m_nMultiple = 1;
    int* m_pSetSwitch = nullptr;

    BOOL Save();
    int ApplyPageValue() override;
    bool Set1() const { return m_pSetSwitch && *m_pSetSwitch; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnSpeedChanged();
    DECLARE_MESSAGE_MAP()
};

class CAdjWizardDlg : public CDialog
{
  public:
    static constexpr UINT kTemplate = wizard_id::kTemplate;
    // The configuration set's record, the settings' block, the special tasks' prints, the operator's settings (the
    // message title), the machine's configuration (the calibration resolution and rows unit) and the step page's
    // hand-over to the motion page.
    CAdjWizardDlg(CPrinterSettings& settings, const CRunSettings& runSettings, const CMachineConfig& machineConfig,
                  CConfigSet& configSet, CSpecialTasks& specialTasks, std::function<void()> stepRateChanged,
                  CWnd* parent = nullptr);
    ~CAdjWizardDlg() override;

    CAWStepPage m_StepPage;
    CAWColorOffsetPage m_ColorOffsetPage;
    CAWRetvPage m_RetvPage;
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
