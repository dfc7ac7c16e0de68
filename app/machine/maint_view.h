#pragma once
// CMaintView: the machine-settings area of the main window, a child window with a painted strip of page tabs
// along its top and one page below it. It owns its pages by value, copies the application's machine settings
// into them, and switches pages.
//
// A page joins the view with one member and one AddPage line in Create. Its tab takes its place in the fixed tab
// order (temperature and voltage, motion, head height, calibration, system information) by its template id,
// whatever the order of the AddPage lines; a page that is not there leaves its tab out. What the view asks of a
// page beyond being a dialog it finds by the page's members: SetUiUnit(int, LPCTSTR); SetAccessLevel(BOOL, BOOL)
// or SetAccessLevel(BOOL) (any level only); TakeMaintSettings(const MaintSettings&); GetSpeedSelection() (the
// calibration page's speed list, -1 when nothing is chosen); RefreshFields() after its data exchange.
#include <cstdint>
#include <functional>
#include <memory>

#include "app/machine/maint_access.h"
#include "app/machine/sys_info_page.h"
#include "common/pcs_records.h"
#include "common/print_param.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"

class CVelkorApp;

// The page templates, their titles, and the pictures of the strip.
enum : UINT {
    kTVSetTemplate = 187,
    kMotionTemplate = 132,
    kHeadHeightTemplate = 277,
    kAdjustTemplate = 160,
    kSysInfoTemplate = 195,
    kTVSetTitle = 51619,
    kMotionTitle = 51618,
    kHeadHeightTitle = 51733,
    kAdjustTitle = 51617,
    kSysInfoTitle = 51620,
    kMaintTabBitmap = 191,
    kMaintTabCurrentBitmap = 192,
};
constexpr int kMaintTabHeight = 24;

// Where the view's pages come in the strip: the rank of a page template (unknown templates after the known ones).
int MaintTabRank(UINT templateId);

// What LoadSettings hands the pages.
struct MaintSettings
{
    // The calibration page's working copy of the configuration set's current record, with the positions of the
    // chosen calibration set at the chosen speed mapped in.
    tag_PrintHeadOpt record{};
    float largePassStep[2][16] = {}; // parameter bytes 131632..131759
    uint32_t spotColours = 0;        // the spot colour count (also for the temperature and voltage page)
    uint8_t motion[88] = {};         // parameter bytes 44..131
    float headTable[5249] = {};      // the 20,996-byte head table at parameter byte 34948
};
static_assert(sizeof(MaintSettings::headTable) == 20996);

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
    // What the view reaches of the page (empty: the page has no such member).
    std::function<void(int, LPCTSTR)> setUiUnit;
    std::function<void(AccessFlags)> setAccess;
    std::function<void(const MaintSettings&)> takeSettings;
    std::function<int()> speedSelection;
    std::function<void()> refreshFields;
};

class CMaintView : public CWnd
{
  public:
    explicit CMaintView(CVelkorApp& app);
    ~CMaintView() override;
    CMaintView(const CMaintView&) = delete;
    CMaintView& operator=(const CMaintView&) = delete;

    BOOL LoadSettings();
    BOOL Create(const RECT& rect, CWnd* parent);
    // Appends a tab in its place of the strip (the head-height page only with the carriage-height module); 0.
    int AddPage(CDialog* page, UINT templateId, LPCTSTR title, BOOL deferred, tag_MaintTabItem hooks = {});
    template <class Page> int AddPage(Page& page, UINT templateId, UINT titleId, BOOL deferred = FALSE);
    void ShowFirstPage();
    void ActivatePage(tag_MaintTabItem* entry);
    void UpdatePages(BOOL save);
    void SetUiUnit(int unit, LPCTSTR text);
    // The password command's flags of a level to every page that takes them.
    void ApplyAccessLevel(uint32_t level);

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    // What tests and the main window read.
    tag_MaintTabItem* FirstEntry() const { return m_pFirst; }
    tag_MaintTabItem* CurrentEntry() const { return m_pCur; }
    const MaintSettings& Settings() const { return *m_pSettings; }
    CSysInfoPage& SysInfoPage() { return m_sysInfoPage; }

  private:
    void CreatePageWindow(tag_MaintTabItem* entry);
    int SpeedSelection() const;

    CVelkorApp& m_app;
    // The pages, by value; their tabs are added in Create.
    CSysInfoPage m_sysInfoPage;
    tag_MaintTabItem* m_pFirst = nullptr;
    tag_MaintTabItem* m_pCur = nullptr;
    CRect m_rcClient;
    CBitmap m_bmpTab, m_bmpTabCurrent;
    CFont m_font;
    std::unique_ptr<MaintSettings> m_pSettings = std::make_unique<MaintSettings>();
};

template <class Page> int CMaintView::AddPage(Page& page, UINT templateId, UINT titleId, BOOL deferred)
{
    tag_MaintTabItem hooks;
    if constexpr (requires(Page & p, LPCTSTR t) { p.SetUiUnit(0, t); })
        hooks.setUiUnit = [&page](int unit, LPCTSTR text) { page.SetUiUnit(unit, text); };
    if constexpr (requires(Page & p) { p.SetAccessLevel(TRUE, TRUE); })
        hooks.setAccess = [&page](AccessFlags f) { page.SetAccessLevel(f.any, f.service); };
    else if constexpr (requires(Page & p) { p.SetAccessLevel(TRUE); })
        hooks.setAccess = [&page](AccessFlags f) { page.SetAccessLevel(f.any); };
    if constexpr (requires(Page & p, const MaintSettings& s) { p.TakeMaintSettings(s); })
        hooks.takeSettings = [&page](const MaintSettings& s) { page.TakeMaintSettings(s); };
    if constexpr (requires(Page & p) { int(p.GetSpeedSelection()); })
        hooks.speedSelection = [&page] { return int(page.GetSpeedSelection()); };
    if constexpr (requires(Page & p) { p.RefreshFields(); }) hooks.refreshFields = [&page] { page.RefreshFields(); };
    CString title;
    title.LoadString(titleId);
    return AddPage(&page, templateId, title, deferred, std::move(hooks));
}
