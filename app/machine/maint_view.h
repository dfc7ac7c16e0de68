#pragma once
// CMaintView: the machine-settings area of the main window, a child window with a painted strip of page tabs
// along its top and one page below it. It owns its pages by value, copies the application's machine settings
// into them, and switches pages.
//
// The tabs, in this order: head temperature and voltage, motion, head height (only on machines with the
// carriage-height module), calibration, system information. The voltage-trim page is made and destroyed with the
// view but has no tab, so no window is ever made for it.
#include <cstdint>
#include <string>

#include "app/machine/adjust_page.h"
#include "app/machine/head_height_page.h"
#include "app/machine/machine_pages_owners.h"
#include "app/machine/maint_access.h"
#include "app/machine/motion_page.h"
#include "app/machine/sys_info_page.h"
#include "app/machine/temperature_voltage_page.h"
#include "app/machine/voltage_trim_page.h"
#include "common/pcs_records.h"
#include "common/print_param.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"

// The page templates, their titles, and the pictures of the strip.
enum : UINT {
    kTemperatureVoltageTemplate = kTemperatureVoltagePageTemplate,
    kMotionTemplate = kMotionPageTemplate,
    kHeadHeightTemplate = kHeightPageTemplate,
    kAdjustTemplate = adjust_id::kTemplate,
    kSysInfoTemplate = kSysInfoPageTemplate,
    kTemperatureVoltageTitle = 51619,
    kMotionTitle = 51618,
    kHeadHeightTitle = 51733,
    kAdjustTitle = 51617,
    kSysInfoTitle = 51620,
    kMaintTabBitmap = 191,
    kMaintTabCurrentBitmap = 192,
};
constexpr int kMaintTabHeight = 24;

// The calibration part of LoadSettings: the positions of the set the switch selects at speed (clamped to 0..2)
// of each mapped entry into record's position table B, the per-head words, the standard steps with row 0 from the
// one-pass step factor.
void MapCalibrationIntoRecord(const tag_PRINT_PARAM& p, int speed, tag_PrintHeadOpt& record);

struct tag_MaintTabItem
{
    CDialog* pPage = nullptr;
    CRect rcHeader; // top 0, bottom 24
    UINT nTemplateId = 0;
    char szTitle[32] = {}; // at most 31 characters
    tag_MaintTabItem* pNext = nullptr;
    tag_MaintTabItem* pPrev = nullptr;
};

class CMaintView : public CWnd
{
  public:
    explicit CMaintView(const MachinePagesOwners& owners);
    ~CMaintView() override;
    CMaintView(const CMaintView&) = delete;
    CMaintView& operator=(const CMaintView&) = delete;

    BOOL LoadSettings();
    BOOL Create(const RECT& rect, CWnd* parent);
    // Appends a tab; unless deferred its page window is made at once. 0.
    int AddPage(CDialog* page, UINT templateId, LPCTSTR title, BOOL deferred);
    void ShowFirstPage();
    void ActivatePage(tag_MaintTabItem* entry);
    void UpdatePages(BOOL save);
    void SetUiUnit(int unit, LPCTSTR text);
    // The password command's flags of a level to the pages that exist.
    void ApplyAccessLevel(uint32_t level);
    // What the main window's status handling hands the view while it is shown: the boards' new values to the
    // head state grid, and the carriage-height module's state to the head height page, each while its page is
    // visible.
    void RefreshHeadPage();
    void ShowModuleState(unsigned stateBits, unsigned position);

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    // What tests and the main window read.
    tag_MaintTabItem* FirstEntry() const { return m_pFirst; }

  private:
    void AddPage(CDialog& page, UINT templateId, UINT titleId);
    void CreatePageWindow(tag_MaintTabItem* entry);
    void LogPlaces();
    int SpeedSelection();

    CPrinterSettings& m_settings;
    const CRunSettings& m_runSettings;
    CConfigSet& m_configSet;

  public:
    // The pages, by value.
    CTemperatureVoltagePage m_TemperatureVoltagePage;
    CMotionPage m_MotionPage;
    CHeadHeightPage m_HeadHeightPage;
    CAdjustPage m_AdjustPage;
    CSysInfoPage m_SysInfoPage;
    CVoltageTrimPage m_VTrimPage;

  private:
    tag_MaintTabItem* m_pFirst = nullptr;
    tag_MaintTabItem* m_pCur = nullptr;
    CRect m_rcClient;
    CBitmap m_bmpTab, m_bmpTabCurrent;
    CFont m_font;
    std::string m_strLogged;
};
