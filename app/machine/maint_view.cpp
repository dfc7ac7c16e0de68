/*
 * Builds the maintenance area: a child window with a painted strip of page tabs above one visible
 * page, plus the copying of the printer's parameter block into those pages. Tabs live in a doubly
 * linked list of heap entries that the view owns; the pages themselves are members. AddPage
 * appends entries in call order, so Create fixes the tab order. OnPaint recomputes each header
 * rectangle, which OnLButtonDown hit-tests to call ActivatePage. LoadSettings fills the pages,
 * using MapCalibrationIntoRecord for the calibration page's working record.
 */
#include "app/machine/maint_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/config_set.h"
#include "app/core/printer_settings.h"
#include "app/core/run_settings.h"
#include "common/record_flags.h"
#include "platform/kernel/log.h"

namespace {

constexpr COLORREF kTabEdge = RGB(138, 138, 138);
constexpr int kTabTextMargin = 60;

} // namespace

// Each entry index comes from two strides: head = 8*colour + group, and entry = head*16 + split.
// For example, colour 1, group 0, split 0 gives head 8 and entry 128. That entry takes
// set[speed][channel] for the channel the map gives it, so with channel 7 it reads set[speed][7].
void MapCalibrationIntoRecord(const tag_PRINT_PARAM& p, int speed, tag_PrintHeadOpt& record)
{
    // For example, a speed of 5 becomes 2 and -3 becomes 0.
    speed = std::clamp(speed, 0, 2);
    // A switch value of 0 picks nCalib0; any other value picks nCalib1.
    const auto& set = p.nCalibSet == 0 ? p.nCalib0 : p.nCalib1;
    // These caps keep the loop counts within the strides used below, so groups never spill into
    // the next colour's heads and splits never spill into the next head's entries.
    const uint32_t colours = std::min<uint32_t>(p.nColours, 16);
    const uint32_t groups = std::min<uint32_t>(p.nGroups, 8);
    const uint32_t splits = std::min<uint32_t>(p.nSplitCount, 16);
    for (uint32_t c = 0; c < colours; ++c) {
        for (uint32_t g = 0; g < groups; ++g) {
            const uint32_t head = 8 * c + g;
            for (uint32_t k = 0; k < splits; ++k) {
                const uint32_t entry = head * 16 + k;
                const uint32_t channel = p.dwChannelMap[c][g][k];
                // Entries skipped here keep whatever record already held; LoadSettings fills that
                // from the configuration set.
                if (channel >= 256) continue;
                record.nPosB[entry][0] = set[speed][channel][0];
                record.nPosB[entry][1] = set[speed][channel][1];
            }
            // The head word is written even when every split of that head was skipped.
            record.dwHeadWord[head] = uint32_t(p.nHeadBase[c][g]);
        }
    }
    // The bulk copy must come first, because the next copy overwrites row 0.
    std::memcpy(record.fStdStep, p.fStepFactor, sizeof record.fStdStep);
    // Row 0 takes the one-pass step factor's 32 bits as they are.
    std::memcpy(&record.fStdStep[0], &p.fPassStepFactor, sizeof(float));
}

// Routes paint and left-click messages to OnPaint and OnLButtonDown.
BEGIN_MESSAGE_MAP(CMaintView, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CMaintView::CMaintView(const MachinePagesOwners& owners)
    : m_settings(owners.settings), m_runSettings(owners.runSettings), m_configSet(owners.configSet),
      m_TemperatureVoltagePage(owners),
      m_MotionPage(owners.settings, owners.machine, owners.runSettings, owners.report, this), m_HeadHeightPage(owners),
      m_AdjustPage(CalibOwnersOf(owners)),
      m_SysInfoPage(owners.machine, owners.files, owners.runSettings, owners.machineConfig, owners.configSet,
                    owners.oem, owners.report),
      m_VTrimPage(owners.runSettings, owners.report)
{
    (void)m_bmpTab.LoadBitmap(kMaintTabBitmap);
    (void)m_bmpTabCurrent.LoadBitmap(kMaintTabCurrentBitmap);
    (void)m_font.CreatePointFont(100, "Arial");
}

// Only the list entries are deleted, since the pages are members. Each next pointer is read before
// its entry is freed.
CMaintView::~CMaintView()
{
    for (tag_MaintTabItem* e = m_pFirst; e;) {
        tag_MaintTabItem* next = e->pNext;
        delete e;
        e = next;
    }
}

int CMaintView::SpeedSelection()
{
    // The calibration page's speed list; 0 without its window or a selection (clamped by the mapping).
    if (!m_AdjustPage.GetSafeHwnd()) return 0;
    auto* speed = static_cast<CComboBox*>(m_AdjustPage.GetDlgItem(int(adjust_id::kSpeed)));
    return speed ? std::max(speed->GetCurSel(), 0) : 0;
}

// The working record is refreshed and remapped only when the configuration set has a current head
// option; otherwise it keeps its earlier contents. The result is always TRUE.
BOOL CMaintView::LoadSettings()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    if (const tag_PrintHeadOpt* current = m_configSet.GetCurHeadOpt()) {
        m_AdjustPage.m_Work = *current;
        MapCalibrationIntoRecord(p, SpeedSelection(), m_AdjustPage.m_Work);
    }
    static_assert(sizeof m_AdjustPage.m_BigPass.m_fFactors == sizeof p.fLargePassStep);
    std::memcpy(m_AdjustPage.m_BigPass.m_fFactors, p.fLargePassStep, sizeof p.fLargePassStep);
    // The motion page is handed an address inside p at kPrintParamMotionOffset; LoadFields then
    // reads from it.
    m_MotionPage.SetMotionPart(reinterpret_cast<const uint8_t*>(&p) + kPrintParamMotionOffset);
    m_MotionPage.LoadFields();
    ReadHeadTable(p, m_TemperatureVoltagePage.m_HeadTable);
    // This is the same option bit that decides in Create whether the head height tab exists.
    if (p.dwConfigOptions & config_opt::kHeightDetector) m_HeadHeightPage.LoadSettings(p);
    return TRUE;
}

BOOL CMaintView::Create(const RECT& rect, CWnd* parent)
{
    // On failure no tabs are added.
    if (!CWnd::Create("VelkorMaintView", "MTV", WS_CHILD | WS_VISIBLE, rect, parent, 0)) return FALSE;
    // This is set before AddPage below makes that page's window.
    m_TemperatureVoltagePage.m_nPageWidth = rect.right - rect.left;
    // The temperature and voltage page takes the level in force as a page made now does.
    const AccessFlags made = CreationAccessFlags(m_runSettings.AccessLevel());
    m_TemperatureVoltagePage.SetAccessFlags(made.any, made.service);
    // Each call appends, so the tabs appear in the order of these calls, and each page's window is
    // made at once.
    AddPage(m_TemperatureVoltagePage, kTemperatureVoltageTemplate, kTemperatureVoltageTitle);
    AddPage(m_MotionPage, kMotionTemplate, kMotionTitle);
    if (m_settings.Param().dwConfigOptions & config_opt::kHeightDetector)
        AddPage(m_HeadHeightPage, kHeadHeightTemplate, kHeadHeightTitle);
    AddPage(m_AdjustPage, kAdjustTemplate, kAdjustTitle);
    AddPage(m_SysInfoPage, kSysInfoTemplate, kSysInfoTitle);
    return TRUE;
}

void CMaintView::AddPage(CDialog& page, UINT templateId, UINT titleId)
{
    CString title;
    title.LoadString(titleId);
    (void)AddPage(&page, templateId, title, FALSE);
}

// The title is cut to 31 characters; the entry's zeroed buffer supplies the terminator. The same
// page can be added twice as two entries. The result is always 0.
int CMaintView::AddPage(CDialog* page, UINT templateId, LPCTSTR title, BOOL deferred)
{
    auto* entry = new tag_MaintTabItem;
    entry->pPage = page;
    entry->nTemplateId = templateId;
    std::strncpy(entry->szTitle, title ? title : "", sizeof entry->szTitle - 1);
    tag_MaintTabItem* last = m_pFirst;
    while (last && last->pNext)
        last = last->pNext;
    entry->pPrev = last;
    (last ? last->pNext : m_pFirst) = entry;
    if (!deferred) CreatePageWindow(entry);
    return 0;
}

void CMaintView::CreatePageWindow(tag_MaintTabItem* entry)
{
    // Returning when the window already exists lets ActivatePage call this on every switch. That
    // also makes windows for deferred entries the first time they are chosen.
    if (!entry->pPage || entry->pPage->GetSafeHwnd()) return;
    // If creation fails, the entry stays windowless; ActivatePage then only moves m_pCur to it.
    if (!entry->pPage->Create(entry->nTemplateId, this)) return;
    // A page waits hidden until its tab is chosen.
    if (entry != m_pCur) entry->pPage->ShowWindow(SW_HIDE);
    entry->pPage->MoveWindow(m_rcClient.left + 1, m_rcClient.top, m_rcClient.Width() - 2, kMaintTabHeight);
}

void CMaintView::ShowFirstPage()
{
    if (m_pFirst && m_pFirst->pPage) ActivatePage(m_pFirst);
}

void CMaintView::ActivatePage(tag_MaintTabItem* entry)
{
    if (!entry) return;
    // Choosing the current entry again hides its page and then shows it.
    if (m_pCur && m_pCur->pPage && m_pCur->pPage->GetSafeHwnd()) m_pCur->pPage->ShowWindow(SW_HIDE);
    CreatePageWindow(entry);
    if (entry->pPage && entry->pPage->GetSafeHwnd()) entry->pPage->ShowWindow(SW_SHOW);
    m_pCur = entry;
    // The repaint draws the new current header and sizes its page below the strip.
    Invalidate(TRUE);
}

void CMaintView::UpdatePages(BOOL save)
{
    // With save TRUE, control values go into the pages' data; with FALSE, the data goes to the
    // controls. Only pages whose windows exist take part.
    if (m_AdjustPage.GetSafeHwnd()) (void)m_AdjustPage.ExchangeData(save);
    if (m_MotionPage.GetSafeHwnd()) {
        (void)m_MotionPage.UpdateData(save);
        m_MotionPage.RefreshChecks();
    }
    if (m_TemperatureVoltagePage.GetSafeHwnd()) (void)m_TemperatureVoltagePage.UpdateData(save);
}

void CMaintView::SetUiUnit(int unit, LPCTSTR text)
{
    if (m_MotionPage.GetSafeHwnd()) m_MotionPage.SetUiUnit(unit, text);
    if (m_HeadHeightPage.GetSafeHwnd()) m_HeadHeightPage.SetUiUnit(unit, text);
}

// Per the flag table, level 2 gives both flags and level 3 gives the any-level flag alone. The
// temperature page takes only the any-level flag.
void CMaintView::ApplyAccessLevel(uint32_t level)
{
    const AccessFlags flags = CommandAccessFlags(level);
    if (m_MotionPage.GetSafeHwnd()) m_MotionPage.SetAccessLevel(flags.any, flags.service);
    if (m_HeadHeightPage.GetSafeHwnd()) m_HeadHeightPage.SetAccessLevel(flags.any, flags.service);
    if (m_AdjustPage.GetSafeHwnd()) m_AdjustPage.SetAccessLevel(flags.any, flags.service);
    if (m_TemperatureVoltagePage.GetSafeHwnd()) m_TemperatureVoltagePage.SetAccessLevel(flags.any);
}

void CMaintView::RefreshHeadPage()
{
    if (m_TemperatureVoltagePage.GetSafeHwnd() && m_TemperatureVoltagePage.IsWindowVisible() &&
        m_TemperatureVoltagePage.m_StateGrid.GetSafeHwnd())
        m_TemperatureVoltagePage.m_StateGrid.RefreshValues();
}

void CMaintView::ShowModuleState(unsigned stateBits, unsigned position)
{
    if (m_HeadHeightPage.GetSafeHwnd() && m_HeadHeightPage.IsWindowVisible())
        m_HeadHeightPage.ShowModuleState(stateBits, position);
}

// Header rectangles are rebuilt on every paint, and clicks are tested against the last ones drawn.
// For example, starting at x = -1 with titles 40 pixels wide, the first header is (-1,0,99,24).
// The next header starts at 98, sharing the border pixel.
void CMaintView::OnPaint()
{
    CPaintDC paint(this);
    GetClientRect(&m_rcClient);
    const int width = m_rcClient.Width();
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap picture;
    // A width of at least 1 keeps the bitmap valid for an empty client area.
    picture.CreateCompatibleBitmap(&paint, std::max(width, 1), kMaintTabHeight + 1);
    CBitmap* oldPicture = mem.SelectObject(&picture);
    CPen pen(PS_SOLID, 1, kTabEdge);
    CPen* oldPen = mem.SelectObject(&pen);
    CFont* oldFont = mem.SelectObject(&m_font);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(0, 0, 0));
    CBrush tabBrush, currentBrush;
    (void)tabBrush.CreatePatternBrush(&m_bmpTab);
    (void)currentBrush.CreatePatternBrush(&m_bmpTabCurrent);
    // The brush is saved here, because the loop swaps brushes on each tab.
    CBrush* oldBrush = mem.GetCurrentBrush();
    int x = -1;
    for (tag_MaintTabItem* e = m_pFirst; e; e = e->pNext) {
        const CSize text = mem.GetTextExtent(e->szTitle);
        e->rcHeader = CRect(x, 0, x + text.cx + kTabTextMargin, kMaintTabHeight);
        x = e->rcHeader.right - 1;
        mem.SelectObject(e == m_pCur ? &currentBrush : &tabBrush);
        (void)mem.Rectangle(&e->rcHeader);
        CRect textRect = e->rcHeader;
        mem.DrawText(e->szTitle, -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (e == m_pCur && e->pPage && e->pPage->GetSafeHwnd())
            e->pPage->MoveWindow(m_rcClient.left, m_rcClient.top + kMaintTabHeight + 1, width,
                                 m_rcClient.Height() - kMaintTabHeight - 1);
    }
    // This covers the strip from the last header's right edge to past the client width.
    const CRect rest(x, 0, width + 1, kMaintTabHeight);
    mem.FillRect(&rest, &tabBrush);
    paint.BitBlt(0, 0, width, kMaintTabHeight - 1, &mem, 0, 0, SRCCOPY);
    // Logging runs after the loop, so it reports this paint's rectangles.
    LogPlaces();
    // Each selection is restored before the local DC, bitmap, pen and brushes go out of scope.
    mem.SelectObject(oldBrush);
    mem.SelectObject(oldFont);
    mem.SelectObject(oldPen);
    mem.SelectObject(oldPicture);
}

// The line is built fresh each time, but only logged when it differs from the last logged line, so
// plain repaints add nothing. Tab positions are the header rectangles offset by the view's place
// in its parent.
void CMaintView::LogPlaces()
{
    // Where the tabs and the current page lie in the parent window, logged when that changes.
    CWnd* parent = GetParent();
    if (!parent) return;
    CRect view;
    GetWindowRect(&view);
    parent->ScreenToClient(&view);
    char part[96];
    std::snprintf(part, sizeof part, "the maintenance view at %d,%d size %dx%d shows page %u;", view.left, view.top,
                  view.Width(), view.Height(), m_pCur ? m_pCur->nTemplateId : 0u);
    std::string line = part;
    for (tag_MaintTabItem* e = m_pFirst; e; e = e->pNext) {
        std::snprintf(part, sizeof part, " tab %u at %d,%d size %dx%d", e->nTemplateId, view.left + e->rcHeader.left,
                      view.top + e->rcHeader.top, e->rcHeader.Width(), e->rcHeader.Height());
        line += part;
    }
    if (line == m_strLogged) return;
    m_strLogged = line;
    Log(LogLevel::Info, "velkor", line);
}

void CMaintView::OnLButtonDown(UINT flags, CPoint point)
{
    for (tag_MaintTabItem* e = m_pFirst; e; e = e->pNext) {
        // Clicking the current tab only ends the search; the message then goes on to default
        // handling.
        if (e->rcHeader.PtInRect(point)) {
            if (e != m_pCur) ActivatePage(e);
            break;
        }
    }
    CWnd::OnLButtonDown(flags, point);
}
