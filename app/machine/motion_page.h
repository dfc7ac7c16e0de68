#pragma once
// CMotionPage: the maintenance view's page of the machine's motion set-up. It shows the speed tables, scales,
// distances and motion flags of the parameter block in the operator's length unit, lets the driver measure the X
// and Y move ratios, and writes what it shows back into the application's block on apply, which then goes to the
// driver and is saved.
//
// Apply writes each field it shows into the application's block, never a whole copy of the motion part: another
// window (the calibration page's step factors, the head height page's flags) may have written the block since the
// page loaded, and its values stay.
#include <cstdint>

#include "app/core/error_report.h"
#include "common/board_records.h"
#include "skin/qvdialogex.h"

class CMachineOps;
class CPrinterSettings;
class CRunSettings;

constexpr UINT kMotionPageTemplate = 132;
// Controls of the page.
enum : UINT {
    kMoMeasureX = 1077,
    kMoMeasureY = 1080,
    kMoApply = 1187,
    kMoXScale = 1238,
    kMoYStepScale = 1239,
    kMoXButtonStep = 1240,
    kMoYButtonStep = 1241,
};
// Error codes of a refused measurement.
constexpr UINT kMoXRatioError = 260, kMoYRatioError = 261;

class CMotionPage : public CQVDialogEx
{
  public:
    // The rows the page shows, each a number in the UI unit (or as it is stored), in the order of kFields.
    static constexpr int kFieldCount = 26;
    // The motion flag bits the page's check boxes show, in the order of kChecks.
    static constexpr int kCheckCount = 9;

    CMotionPage(CPrinterSettings& settings, CMachineOps& machine, const CRunSettings& runSettings, ErrorReport report,
                CWnd* parent = nullptr);
    // The page as a child window of parent (template 132).
    BOOL Create(CWnd* parent);

    // The page's copy of the motion part (parameter bytes 44..131) from block.
    void SetMotionPart(const void* motion88);
    // The display values from the motion copy and the application's block.
    void LoadFields();
    // The unit (0 mm, 1 inch, 2 mil) and its text; the values again, shown when the window exists.
    void SetUiUnit(int unit, const char* text);
    // The Y step scale factor (field 1239), shown when the window exists.
    void SetStepFactor(float factor);
    void SetAccessLevel(BOOL anyLevel, BOOL serviceLevel);
    // Repaints check boxes 1210, 1211 and 1212 when the page is visible.
    void RefreshChecks();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnMeasureX();
    void OnMeasureY();
    void OnApply();
    void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

  private:
    int FieldIndex(UINT control) const;
    // Has the driver measure the feed's (feed) or the carriage's move ratio and shows the scale it corrects.
    void MeasureRatio(bool feed);

    CPrinterSettings& m_settings;
    CMachineOps& m_machine;
    const CRunSettings& m_runSettings;
    ErrorReport m_report;
    tag_MOV_CONFIG m_Motion{};
    float m_fValue[kFieldCount] = {};
    int m_nCheck[kCheckCount] = {};
    int m_nUnit = 0;
    BOOL m_bYRatio = TRUE;
    BOOL m_bAnyLevel = FALSE, m_bServiceLevel = FALSE;
};
