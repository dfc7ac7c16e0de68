// The main window's parts on the screen: the layout and the paint, the pages of the tabs, the status band, the system
// menu and the print records.
#include "app/mainwin/velkor_dlg.h"

#include "app/mainwin/internal/live_preview.h"

#include "app/automation/automation.h"
#include "app/controls/error_log.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/run_settings.h"
#include "app/core/special_tasks.h"
#include "app/formats/error_texts.h"
#include "app/formats/oem_info.h"
#include "app/mainwin/internal/about_dlg.h"
#include "app/mainwin/internal/carriage_emergency_dlg.h"
#include "app/mainwin/internal/main_buttons.h"
#include "app/mainwin/internal/print_page_frame.h"
#include "app/mainwin/internal/top_view.h"
#include "app/mainwin/queue_list_view.h"
#include "app/mainwin/work_view.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/ui/menu.h"
#include "platform/ui/sound.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

using namespace mainwin;

namespace {

// The access level whose operator may clear the print records.
constexpr UINT kClearAccessLevel = 2;

} // namespace

// ---- Layout and painting.

MainLayout CVelkorDlg::Layout()
{
    CRect work, err;
    (void)GetWorkArea(&work);
    (void)GetWorkAreaErrMsg(&err);
    return LayoutMainWindow(work, err, m_nToolbarOffset, m_made);
}

// Puts a child window at r (client coordinates) only when r differs from where it was last put: a move repaints the
// child and, through it, this window's area behind it, so moving it at every paint would paint without end.
void CVelkorDlg::Place(CWnd* child, const CRect& r)
{
    // Every placement in this file comes from this one call, built from the current work area, its
    // error-message area, m_nToolbarOffset and m_made; the return values of the two Get calls are
    // discarded.
    if (!child || !child->GetSafeHwnd()) return;
    // Keyed by window handle: the first time a window is seen, r is recorded and it is moved; a
    // window recreated under a new handle counts as new.
    const auto [at, added] = m_placed.try_emplace(child->GetSafeHwnd(), r);
    // A window already put at exactly r is left alone; this check is what stops each paint from
    // moving the children and starting another paint.
    if (!added && at->second == r) return;
    // The stored rectangle is updated before the move, so any call into Place during MoveWindow
    // already finds r and returns.
    at->second = r;
    child->MoveWindow(&r);
}

// Paints the window's own drawing, then puts every child where the current layout says; Place
// keeps later paints from moving them again.
void CVelkorDlg::OnPaint()
{
    CPaintDC dc(this);
    // When minimised only the icon is drawn, centred; the +1 rounds the half up, e.g. a 33-pixel
    // width with a 32-pixel icon gives (33-32+1)/2 = 1.
    if (IsIconic()) {
        CRect rc;
        GetClientRect(&rc);
        dc.DrawIcon((rc.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
                    (rc.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2, m_hMainIcon);
        return;
    }
    // DrawDialog comes first so the check list, connection picture and logo are drawn over it.
    DrawDialog(dc);
    CRect work, menuWork;
    (void)GetWorkArea(&work);
    (void)GetMenuWorkArea(&menuWork);
    const MainLayout l = Layout();
    (void)m_checkList.DrawAll(&dc, &l.checkList);
    // m_pCurPage is null until a tab has been chosen, which Place skips.
    Place(m_pCurPage, menuWork);
    // A button whose layout rectangle is empty is not moved and keeps its last place.
    auto place = [this](UINT id, const CRect& r) {
        if (!r.IsRectEmpty()) Place(Button(id), r);
    };
    place(kIdMenu, l.menuButton);
    // The message area is kept as laid out in this paint.
    m_rcMessageArea = l.messageArea;
    Place(&m_msgLine, l.messageArea);
    place(kIdRecords, l.recordsButton);
    place(kIdMessage, l.helpButton);
    (void)m_connImages.Draw(&dc, ConnectionPictureShown(), l.connection.TopLeft(), ILD_TRANSPARENT);
    // The logo sits 4 pixels in, its bottom one pixel above the work area, with kButtonKey drawn
    // transparent.
    if (!m_logo.IsNull())
        (void)m_logo.TransparentBlt(dc.GetSafeHdc(), 4, work.top - m_logo.GetHeight() - 1, m_logo.GetWidth(),
                                    m_logo.GetHeight(), kButtonKey);
    // The ink control exists only after CreateStatusBand, so before that the status band's
    // children are not laid out.
    if (m_pInkCtrl) LayoutStatusBand();
    // kToolbarIds and l.toolbar are indexed by the same slot, so slot i's button goes to slot i's
    // rectangle.
    for (int i = 0; i < kTbSlots; ++i)
        place(kToolbarIds[size_t(i)], l.toolbar[size_t(i)]);
    place(kIdLeft, l.left);
    place(kIdStopMove, l.stopMove);
    place(kIdRight, l.right);
    place(kIdFeedOut, l.feedOut);
    place(kIdFeedIn, l.feedIn);
}

void CVelkorDlg::LayoutStatusBand()
{
    // Needs m_pInkCtrl and all three position displays, since they are dereferenced below;
    // CreateStatusBand makes them before calling here.
    CRect box, fit;
    (void)GetWorkAreaInkMsg(&box);
    m_pInkCtrl->GetFitRect(&fit);
    // The ink-message box is split between the X and the two Y displays and the ink control, sized
    // from the ink control's fitting rectangle.
    const StatusBandLayout s = mainwin::LayoutStatusBand(box, fit.Size());
    m_rcStatusBand = box;
    Place(m_pPos[0], s.x);
    Place(m_pPos[1], s.y1);
    Place(m_pPos[2], s.y2);
    // The Y displays are still placed when hidden, so showing them later needs no move.
    m_pPos[1]->ShowWindow(s.yShown ? SW_SHOW : SW_HIDE);
    m_pPos[2]->ShowWindow(s.yShown ? SW_SHOW : SW_HIDE);
    Place(m_pInkCtrl, s.ink);
    Place(m_pRunInfo, Layout().runInfo);
}

BOOL CVelkorDlg::OnEraseBkgnd(CDC* dc)
{
    // The normal erase holds until shut-down sets m_bExitDrawing; from then on, the background is
    // the exit picture stretched over the client area, or plain white without one.
    if (!m_bExitDrawing) return CQVDialogEx::OnEraseBkgnd(dc);
    CRect rc;
    GetClientRect(&rc);
    if (m_exitPicture.IsNull())
        dc->FillSolidRect(&rc, RGB(255, 255, 255));
    else
        (void)m_exitPicture.StretchBlt(dc, &rc);
    return FALSE;
}

void CVelkorDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    // The system uses the low four bits of a system command, so they are masked off before
    // comparing; only the About entry is handled here, the rest goes to Default.
    if ((id & 0xFFF0) == kAboutCommand) {
        CAboutDlg about;
        (void)about.DoModal();
        return;
    }
    (void)Default();
    (void)lParam;
}

void CVelkorDlg::RedrawConnectionLed(BOOL connected)
{
    // The state is recorded first so the paint below draws the matching picture; only the
    // connection rectangle is invalidated, and UpdateWindow paints it at once.
    m_monitor.SetConnected(connected);
    // The rectangle where the picture is drawn.
    CRect work;
    (void)GetWorkArea(&work);
    const CRect r = ConnectionRect(work);
    InvalidateRect(&r, TRUE);
    UpdateWindow();
}

// ---- Pages.

LRESULT CVelkorDlg::OnSelectPage(WPARAM, LPARAM lParam)
{
    // The tab index arrives in lParam; 0 to 3 show pages and 4 asks to exit.
    const int index = int(lParam);
    if (index == m_nLastPage) return 0;
    // The index is stored before it is checked, so selecting the same tab again, even 4 or one out
    // of range, does nothing.
    m_nLastPage = index;
    if (index == 4) {
        (void)RequestExit();
        return 0;
    }
    if (index < 0 || index > 3) return 0;
    // Tabs 1 and 2 share the browser frame.
    const int slot = index == 2 ? 1 : index;
    // A page is made by m_machinePages on its first selection, then kept; a page made here is put
    // in the menu work area at once.
    if (!m_pages[size_t(slot)] && m_machinePages) {
        m_pages[size_t(slot)] = m_machinePages->MakePage(index, this);
        if (m_pages[size_t(slot)]) {
            CRect area;
            (void)GetMenuWorkArea(&area);
            Place(m_pages[size_t(slot)], area);
        }
    }
    // When m_machinePages gives no page for slot 1, the browser frame fills it.
    if (!m_pages[size_t(slot)] && slot == 1) CreateBrowserFrame();
    CWnd* page = m_pages[size_t(slot)];
    if (!page) return 0;
    // Only the previous page is hidden; reselecting a page sharing the slot leaves it shown.
    if (m_pCurPage && m_pCurPage != page) m_pCurPage->ShowWindow(SW_HIDE);
    // The print page's top view shows the file browser for tab 1, the work view for tab 2.
    if (auto* frame = dynamic_cast<CPrintPageFrame*>(page))
        if (CTopView* top = frame->GetTopView()) top->ShowPane(index == 1 ? kTopPaneBrowser : kTopPaneWorkView);
    page->ShowWindow(SW_SHOW);
    m_pCurPage = page;
    EnableDrawCenter(FALSE);
    return 0;
}

PrintPageOwners CVelkorDlg::PageOwners()
{
    const CRunSettings& runSettings = m_runSettings;
    // The message-box lambda captures runSettings, a reference bound to the member rather than to
    // this call, so the lambda stays usable after the return for as long as the dialog lives.
    return {
        m_road,          m_settings,
        m_machine,       m_specialTasks,
        m_files,         m_runSettings,
        m_machineConfig, m_profile,
        m_calls.report,  [&runSettings](UINT textId, UINT type) { return ShowMsgBoxID(runSettings, textId, type); }};
}

void CVelkorDlg::CreateBrowserFrame()
{
    // At most one frame is made; m_pages[1] is set only after its window is made.
    if (m_pages[1]) return;
    CRect area;
    (void)GetMenuWorkArea(&area);
    auto* frame = new CPrintPageFrame(PageOwners());
    // The frame deletes itself, also when its window cannot be made.
    if (!frame->Create("VelkorBrowserFrame", "", WS_CHILD, area, this, 0)) return;
    m_pages[1] = frame;
}

CPrintQueue* CVelkorDlg::PrintQueue() const
{
    // Gives the road's queue even when no print page exists; callers check m_pages[1] first when
    // it must be on screen.
    return &m_road.Queue();
}

void CVelkorDlg::DestroyChildViews()
{
    // m_machinePages is told before the pages it made are destroyed.
    if (m_machinePages) m_machinePages->PagesGone();
    for (CWnd*& page : m_pages) {
        if (!page) continue;
        // The print page's frame deletes itself with its window.
        const bool deletesItself = dynamic_cast<CPrintPageFrame*>(page) != nullptr;
        page->DestroyWindow();
        if (!deletesItself) delete page;
        page = nullptr;
    }
    m_pCurPage = nullptr;
    if (m_pTab) {
        m_pTab->DestroyWindow();
        m_pTab.reset();
    }
    // For children owned by raw pointer: the window goes first, then the object, then the pointer
    // is cleared so a second call does nothing.
    auto drop = [](auto*& w) {
        if (!w) return;
        w->DestroyWindow();
        delete w;
        w = nullptr;
    };
    drop(m_pInkCtrl);
    drop(m_pRunInfo);
    if (m_pRecords) {
        m_pRecords->RecordsWindow()->DestroyWindow();
        m_pRecords.reset();
    }
    m_commands.DestroyDialogs();
    for (CPositionText*& p : m_pPos)
        drop(p);
    // Cleared so that windows made again, even under a reused handle, are moved on the next paint.
    m_placed.clear();
}

void CVelkorDlg::OnDestroy()
{
    // The alarm thread and the timer stop first, so neither reaches a child destroyed below.
    m_monitor.StopAlarmThread();
    (void)KillTimer(kMainTimer);
    // Off the bus before the window goes: no call reaches a window that is gone.
    delete m_pAutoProxy;
    DestroyChildViews();
    CQVDialogEx::OnDestroy();
}

// ---- The status band.

void CVelkorDlg::CreateStatusBand()
{
    // Each part is made only if missing, so calling again only lays the band out anew.
    if (!m_pInkCtrl) {
        m_pInkCtrl = new CInkSupplyIndicator;
        (void)m_pInkCtrl->Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 10, 10), this, kIdInkCtrl);
        // The channel count is held to 4..16, e.g. 2 becomes 4 and 20 becomes 16.
        UINT channels = m_settings.Param().nChannelCount;
        if (channels < 4) channels = 4;
        if (channels > 16) channels = 16;
        const tag_PrintHeadOpt* record = m_configSet.GetCurHeadOpt();
        const tag_PCSHeader* header = m_configSet.GetHeader();
        if (record) m_pInkCtrl->SetChannelNames(channels, record->szColourName);
        UINT ids[CInkSupplyIndicator::kCells] = {};
        for (int i = 0; i < CInkSupplyIndicator::kCells; ++i)
            ids[i] = header ? header->dwTankTable[i] : UINT(i);
        COLORREF colours[CInkSupplyIndicator::kCells] = {};
        for (int i = 0; i < CInkSupplyIndicator::kCells; ++i)
            colours[i] = record ? record->dwColourRGB[i] : RGB(128, 128, 128);
        m_pInkCtrl->SetChannelMap(ids, colours, m_settings.Param().nColours);
    }
    const char* texts[3] = {"X:", "Y1:", "Y2:"};
    const UINT ids[3] = {kIdXPos, kIdY1Pos, kIdY2Pos};
    for (int i = 0; i < 3; ++i) {
        if (m_pPos[size_t(i)]) continue;
        m_pPos[size_t(i)] = new CPositionText;
        (void)m_pPos[size_t(i)]->Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), this, ids[i]);
        CString zero;
        // "%s%06d" with "X:" gives "X:000000".
        zero.Format("%s%06d", texts[i], 0);
        m_pPos[size_t(i)]->SetPosText(zero, RGB(0, 0, 0));
    }
    if (!m_pRunInfo) {
        m_pRunInfo = new CRunInfoCtrl;
        (void)m_pRunInfo->Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, kIdRunInfo);
        const COemInfoVector& oem = m_oem;
        m_pRunInfo->SetColors(oem.GetValue(kOemInfoNTColor), oem.GetValue(kOemInfoWTColor),
                              oem.GetValue(kOemInfoETColor));
    }
    // Called last, once every part of the band exists.
    LayoutStatusBand();
}

// ---- The system menu and the print records.

void CVelkorDlg::OnMainMenu()
{
    CRect area;
    (void)GetMenuWorkArea(&area);
    // The bottom-left of the menu work area, in screen coordinates; with TPM_BOTTOMALIGN the menu
    // opens upward from it.
    CPoint corner(area.left, area.bottom);
    ClientToScreen(&corner);
    CMenu menu;
    CMenu* system = menu.LoadMenu(kSystemMenuId) ? FindSystemMenu(menu) : nullptr;
    if (!system) {
        Log(LogLevel::Error, "velkor", "menu 142 has no system popup");
        return;
    }
    const SystemMenuModel model = m_commands.Menu();
    ApplySystemMenu(model, *system, LoadedText);
    Logf(LogLevel::Info, "velkor", "the system menu is shown at %d,%d: %s", int(corner.x), int(corner.y),
         DescribeMenu(*system).c_str());
    const UINT chosen =
        UINT(system->TrackPopupMenu(TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD, corner.x, corner.y, this));
    // With TPM_RETURNCMD a dismissed menu gives 0.
    if (!chosen) return;
    // Said for whoever drives the program from outside: which command the operator chose.
    Logf(LogLevel::Info, "velkor", "the system menu's command %u is chosen", chosen);
    // Sent, not posted, so the chosen command runs through the normal command handlers before this
    // returns.
    SendMessage(WM_COMMAND, MAKEWPARAM(int(chosen), 0), 0);
}

SystemCommandsView CVelkorDlg::CommandsView()
{
    SystemCommandsView view;
    // Each lambda captures this, so the view must not outlive the dialog; the queue is given only
    // while the browser frame exists.
    view.shownQueue = [this] { return m_pages[1] ? PrintQueue() : nullptr; };
    view.shownWorkView = [this] { return WorkView(); };
    view.shownPages = [this] { return m_machinePages; };
    view.showMessage = [this](UINT level, UINT code, LPCTSTR text) { LogMessage(level, code, text); };
    view.applyAccessLevel = [this](UINT level) { ApplyAccessLevel(level); };
    return view;
}

void CVelkorDlg::ApplyAccessLevel(UINT level)
{
    if (m_machinePages) m_machinePages->ApplyAccessLevel(level);
    // Clearing is allowed only at exactly kClearAccessLevel; a higher level does not allow it.
    if (m_pRecords) m_pRecords->EnableClear(level == kClearAccessLevel);
}

BOOL CVelkorDlg::MakePrintRecords()
{
    // Made once through m_calls.makePrintRecords; FALSE when there is no factory or it gives
    // nothing. A new one gets the message list and the current clear right.
    if (m_pRecords) return TRUE;
    if (!m_calls.makePrintRecords) return FALSE;
    m_pRecords = m_calls.makePrintRecords(this);
    if (!m_pRecords) return FALSE;
    m_pRecords->SetMessageList(&m_msgLine.Records());
    m_pRecords->EnableClear(m_runSettings.AccessLevel() == kClearAccessLevel);
    return TRUE;
}

void CVelkorDlg::DockPrintRecords()
{
    CWnd* wnd = m_pRecords->RecordsWindow();
    CRect own;
    wnd->GetWindowRect(&own);
    const CRect line = Layout().messageArea;
    // On the message line, as wide as it, but clear of the status band beside the work area (the position
    // displays and the ink cells), which the message line runs under.
    CRect band;
    (void)GetWorkAreaInkMsg(&band);
    const CRect docked(line.left, line.top - own.Height(), line.right, line.top);
    const int right = band.IsRectEmpty() || band.top >= docked.bottom || band.bottom <= docked.top
                          ? line.right
                          : std::min(int(line.right), int(band.left) - 2);
    // max keeps the width from going negative when the band starts left of the line.
    wnd->MoveWindow(docked.left, docked.top, std::max(0, right - int(docked.left)), own.Height());
    wnd->ShowWindow(SW_SHOW);
}

void CVelkorDlg::OnPrintRecords()
{
    if (!MakePrintRecords()) return;
    // The records open in the short view and are docked above the message line.
    m_pRecords->ShowDetail(FALSE);
    DockPrintRecords();
}

void CVelkorDlg::LogMenuButtonPlace()
{
    const CRect r = Layout().menuButton;
    Logf(LogLevel::Info, "velkor", "menu button at %d,%d size %dx%d", int(r.left), int(r.top), int(r.Width()),
         int(r.Height()));
}
