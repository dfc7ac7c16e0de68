#include "app/machine/maint_view.h"

#include <algorithm>
#include <cstring>

#include "app/core/velkor_app.h"
#include "common/record_flags.h"

namespace {

constexpr UINT kTabOrder[] = {kTVSetTemplate, kMotionTemplate, kHeadHeightTemplate, kAdjustTemplate, kSysInfoTemplate};
constexpr COLORREF kTabEdge = RGB(138, 138, 138);
constexpr int kTabTextMargin = 60;

} // namespace

int MaintTabRank(UINT templateId)
{
    const auto it = std::find(std::begin(kTabOrder), std::end(kTabOrder), templateId);
    return int(it - std::begin(kTabOrder));
}

void MapCalibrationIntoRecord(const tag_PRINT_PARAM& p, int speed, tag_PrintHeadOpt& record)
{
    speed = std::clamp(speed, 0, 2);
    const auto& set = p.nCalibSet == 0 ? p.nCalib0 : p.nCalib1;
    const uint32_t colours = std::min<uint32_t>(p.nColours, 16);
    const uint32_t groups = std::min<uint32_t>(p.nGroups, 8);
    const uint32_t splits = std::min<uint32_t>(p.nSplitCount, 16);
    for (uint32_t c = 0; c < colours; ++c) {
        for (uint32_t g = 0; g < groups; ++g) {
            const uint32_t head = 8 * c + g;
            for (uint32_t k = 0; k < splits; ++k) {
                const uint32_t entry = head * 16 + k;
                const uint32_t channel = p.dwChannelMap[c][g][k];
                if (channel >= 256) continue;
                record.nPosB[entry][0] = set[speed][channel][0];
                record.nPosB[entry][1] = set[speed][channel][1];
            }
            record.dwHeadWord[head] = uint32_t(p.nHeadBase[c][g]);
        }
    }
    std::memcpy(record.fStdStep, p.fStepFactor, sizeof record.fStdStep);
    // Row 0 takes the one-pass step factor's 32 bits as they are.
    std::memcpy(&record.fStdStep[0], &p.fPassStepFactor, sizeof(float));
}

BEGIN_MESSAGE_MAP(CMaintView, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CMaintView::CMaintView(CVelkorApp& app) : m_app(app), m_sysInfoPage(app)
{
    (void)m_bmpTab.LoadBitmap(kMaintTabBitmap);
    (void)m_bmpTabCurrent.LoadBitmap(kMaintTabCurrentBitmap);
    (void)m_font.CreatePointFont(100, "Arial");
}

CMaintView::~CMaintView()
{
    for (tag_MaintTabItem* e = m_pFirst; e;) {
        tag_MaintTabItem* next = e->pNext;
        delete e;
        e = next;
    }
}

int CMaintView::SpeedSelection() const
{
    for (tag_MaintTabItem* e = m_pFirst; e; e = e->pNext)
        if (e->speedSelection && e->pPage && e->pPage->GetSafeHwnd()) return std::max(e->speedSelection(), 0);
    return 0;
}

BOOL CMaintView::LoadSettings()
{
    MaintSettings& s = *m_pSettings;
    const tag_PRINT_PARAM& p = m_app.m_SysParam;
    if (const tag_PrintHeadOpt* current = m_app.m_Hollinager.GetCurHeadOpt()) {
        s.record = *current;
        MapCalibrationIntoRecord(p, SpeedSelection(), s.record);
    }
    std::memcpy(s.largePassStep, p.fLargePassStep, sizeof s.largePassStep);
    s.spotColours = p.nSpotColours;
    std::memcpy(s.motion, reinterpret_cast<const uint8_t*>(&p) + kPrintParamMotionOffset, sizeof s.motion);
    std::memcpy(s.headTable, p.fVoltage, sizeof s.headTable);
    for (tag_MaintTabItem* e = m_pFirst; e; e = e->pNext)
        if (e->takeSettings) e->takeSettings(s);
    return TRUE;
}

BOOL CMaintView::Create(const RECT& rect, CWnd* parent)
{
    if (!CWnd::Create("VelkorMaintView", "MTV", WS_CHILD | WS_VISIBLE, rect, parent, 0)) return FALSE;
    // The pages' tabs, one line a page; each takes its place in the strip by its template.
    AddPage(m_sysInfoPage, kSysInfoTemplate, kSysInfoTitle);
    return TRUE;
}

int CMaintView::AddPage(CDialog* page, UINT templateId, LPCTSTR title, BOOL deferred, tag_MaintTabItem hooks)
{
    // The head-height page only on machines with the carriage-height module.
    if (templateId == kHeadHeightTemplate && !(m_app.m_SysParam.dwConfigOptions & config_opt::kHeightDetector))
        return 0;
    auto* entry = new tag_MaintTabItem(std::move(hooks));
    entry->pPage = page;
    entry->nTemplateId = templateId;
    std::strncpy(entry->szTitle, title ? title : "", sizeof entry->szTitle - 1);
    entry->szTitle[sizeof entry->szTitle - 1] = 0;
    // After every entry of the same or an earlier place.
    tag_MaintTabItem* before = m_pFirst;
    while (before && MaintTabRank(before->nTemplateId) <= MaintTabRank(templateId))
        before = before->pNext;
    if (!before) {
        tag_MaintTabItem* last = m_pFirst;
        while (last && last->pNext)
            last = last->pNext;
        entry->pPrev = last;
        (last ? last->pNext : m_pFirst) = entry;
    } else {
        entry->pNext = before;
        entry->pPrev = before->pPrev;
        (before->pPrev ? before->pPrev->pNext : m_pFirst) = entry;
        before->pPrev = entry;
    }
    if (!deferred) CreatePageWindow(entry);
    return 0;
}

void CMaintView::CreatePageWindow(tag_MaintTabItem* entry)
{
    if (!entry->pPage || entry->pPage->GetSafeHwnd()) return;
    if (!entry->pPage->Create(entry->nTemplateId, this)) return;
    entry->pPage->MoveWindow(m_rcClient.left + 1, m_rcClient.top, m_rcClient.Width() - 2, kMaintTabHeight);
}

void CMaintView::ShowFirstPage()
{
    if (m_pFirst && m_pFirst->pPage) ActivatePage(m_pFirst);
}

void CMaintView::ActivatePage(tag_MaintTabItem* entry)
{
    if (!entry) return;
    if (m_pCur && m_pCur->pPage && m_pCur->pPage->GetSafeHwnd()) m_pCur->pPage->ShowWindow(SW_HIDE);
    CreatePageWindow(entry);
    if (entry->pPage && entry->pPage->GetSafeHwnd()) entry->pPage->ShowWindow(SW_SHOW);
    m_pCur = entry;
    Invalidate(TRUE);
}

void CMaintView::UpdatePages(BOOL save)
{
    for (tag_MaintTabItem* e = m_pFirst; e; e = e->pNext) {
        const bool exchanged =
            e->nTemplateId == kAdjustTemplate || e->nTemplateId == kMotionTemplate || e->nTemplateId == kTVSetTemplate;
        if (!exchanged || !e->pPage || !e->pPage->GetSafeHwnd()) continue;
        (void)e->pPage->UpdateData(save);
        if (e->refreshFields) e->refreshFields();
    }
}

void CMaintView::SetUiUnit(int unit, LPCTSTR text)
{
    for (tag_MaintTabItem* e = m_pFirst; e; e = e->pNext)
        if (e->setUiUnit && e->pPage && e->pPage->GetSafeHwnd()) e->setUiUnit(unit, text);
}

void CMaintView::ApplyAccessLevel(uint32_t level)
{
    const AccessFlags flags = CommandAccessFlags(level);
    for (tag_MaintTabItem* e = m_pFirst; e; e = e->pNext)
        if (e->setAccess && e->pPage && e->pPage->GetSafeHwnd()) e->setAccess(flags);
}

void CMaintView::OnPaint()
{
    CPaintDC paint(this);
    GetClientRect(&m_rcClient);
    const int width = m_rcClient.Width();
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap picture;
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
                                 m_rcClient.Height() - kMaintTabHeight);
    }
    const CRect rest(x, 0, width + 1, kMaintTabHeight);
    mem.FillRect(&rest, &tabBrush);
    paint.BitBlt(0, 0, width, kMaintTabHeight - 1, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(oldBrush);
    mem.SelectObject(oldFont);
    mem.SelectObject(oldPen);
    mem.SelectObject(oldPicture);
}

void CMaintView::OnLButtonDown(UINT flags, CPoint point)
{
    for (tag_MaintTabItem* e = m_pFirst; e; e = e->pNext) {
        if (e->rcHeader.PtInRect(point)) {
            if (e != m_pCur) ActivatePage(e);
            break;
        }
    }
    CWnd::OnLButtonDown(flags, point);
}
