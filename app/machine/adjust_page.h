#pragma once
// CAdjustPage: the calibration tab of the maintenance view. It prints the calibration patterns, takes the measured
// corrections into its colour-offset chart, step chart, large-pass editor and bidirectional edits, and applies
// them to the parameter block, per calibration set and carriage speed. It edits a working copy of the current
// configuration record, which the maintenance view fills before the page is shown; nothing is written back into
// the configuration set file.
#include <string>

#include "app/machine/calib_data.h"
#include "app/machine/calib_owners.h"
#include "app/machine/chromatic_ctrl.h"
#include "app/machine/large_pass_step_edit.h"
#include "app/machine/step_chart.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CCalibWizardDlg;

// Sent by the calibration wizard to its page when it ends: wParam 1 when OK stored values, else 0.
constexpr UINT WM_ADJ_WIZARD_CLOSED = WM_USER + 2014;

namespace adjust_id {
constexpr UINT kTemplate = 160;
constexpr UINT kChart = 1023, kStepChart = 1026, kBigPass = 1027;
constexpr UINT kBidirLow = 1130, kBidirMiddle = 1214, kBidirHigh = 1133;
constexpr UINT kGroupJoint = 1112, kCalibSet = 1115, kRowMode = 1116;
constexpr UINT kDirection = 1121, kSpeed = 1122;
constexpr UINT kApply = 1145, kReset = 1232, kMirror = 1140, kCopySpeed = 1142, kStepMenu = 1231, kVerticalStep = 1260,
               kNozzleStatus = 1234, kColourOffset = 1235, kEnterOffsets = 1236, kHeadYOffset = 1182, kBidirMenu = 1237,
               kMediumSteps = 1233, kWizard = 1261;
constexpr UINT kCopyToSpeed0 = 32803, kCopyToSpeed2 = 32805;
constexpr UINT kBidirPrintLow = 32809, kBidirPrintHigh = 32811;
constexpr UINT kStepPrintFirst = 19801, kStepPrintLast = 19824;
constexpr UINT kMenu = 142, kBidirSubMenu = 3, kCopySubMenu = 5;
constexpr UINT kOnePassText = 152, kNozzleStatusError = 385, kResetQuestion = 51567, kMirrorQuestion = 51741,
               kResetAllQuestion = 51813;
} // namespace adjust_id

// The copy-speed pop-up both the page and the wizard's colour-offset page open: sub-menu 5 of menu 142 with the
// current speed's item greyed, at the button's top-right corner; the command chosen, or 0.
UINT TrackCopySpeedMenu(CWnd* owner, CWnd* button, int currentSpeed);
// The items of the speed (low, middle, high) and direction (first, second) lists, when the list has none yet.
void FillSpeedList(CWnd* dialog, UINT id);
void FillDirectionList(CWnd* dialog, UINT id);

class CAdjustPage : public CDialog
{
  public:
    // The application: the settings' block, the configuration set's record, the media, the special tasks' prints,
    // the error line and the wizard it opens.
    explicit CAdjustPage(CalibOwners owners, CWnd* parent = nullptr);
    ~CAdjustPage() override;

    // Access: buttons 1142, 1232 and 1140 need any level.
    void SetAccessLevel(BOOL anyLevel, BOOL serviceLevel);
    void RefreshCharts();
    BOOL ExchangeData(BOOL save);

    // The working copy of the current configuration record, filled by the maintenance view.
    tag_PrintHeadOpt m_Work;
    float m_fBidir[calib::kBidirWords] = {};
    int m_bGroupJoint = 0, m_bCalibSet = 0, m_bRowMode = 0;
    int m_nSpeed = 0;
    int m_nMultiple = 1;
    int m_nScrollRange = 0;
    CChromaticCtrl m_Chart;
    CStepChart m_StepChart;
    CLargePassStepEdit m_BigPass;
    CCalibWizardDlg* m_pWizard = nullptr;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    void OnCalibSet();
    void OnDirection();
    void OnSpeed();
    void OnApply();
    void OnReset();
    void OnMirror();
    void OnCopySpeedMenu();
    void OnCopySpeed(UINT id);
    void OnStepMenu();
    void OnStepPrint(UINT id);
    void OnVerticalStep();
    void OnNozzleStatus();
    void OnColourOffset();
    void OnEnterOffsets();
    void OnHeadYOffset();
    void OnBidirMenu();
    void OnBidirPrint(UINT id);
    void OnMediumSteps();
    void OnWizard();
    LRESULT OnStepFactorsEdited(WPARAM, LPARAM);
    LRESULT OnWizardClosed(WPARAM, LPARAM);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

  private:
    CalibOwners m_owners;
    // Apply's steps after the exchange: FALSE (nothing stored) when the exchange failed.
    BOOL Apply();
    // The head colour dialog on the working copy; on OK its values are added to the chart.
    void EnterOffsets(int mode);
    // Says on the log where the wizard's button lies on the screen, when that changed.
    void LogWizardButton();
    int m_nScrollPos = 0;
    std::string m_strLogged;
};
