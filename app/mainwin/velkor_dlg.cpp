#include "app/mainwin/velkor_dlg.h"

#include "app/automation/automation.h"
#include "app/controls/error_log.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_wide.h"
#include "app/core/special_tasks.h"
#include "app/formats/error_texts.h"
#include "app/formats/oem_info.h"
#include "app/mainwin/internal/mps_page.h"
#include "app/mainwin/internal/top_view.h"
#include "app/mainwin/ptlist_view.h"
#include "app/mainwin/work_view.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/ui/menu.h"
#include "platform/ui/sound.h"

#include <cstring>

#include <cstdio>

using namespace mainwin;

namespace {

// The button table: id, window text, images (normal, hot, pressed, disabled), text id.
struct ButtonDef
{
    UINT id;
    const char* text;
    std::array<UINT, 4> images;
    UINT textId;
};
// The colour of the frame's bands (the pictures of the language pack).
constexpr COLORREF kFrameBand = RGB(214, 226, 240);
constexpr ButtonDef kExitDef{kIdExit, "退出", {311, 311, 311, 310}, 108};
constexpr ButtonDef kPrintDef{kIdPrint, "打印", {238, 238, 238, 237}, 51460};
constexpr ButtonDef kStopDef{kIdStop, "停止", {260, 260, 260, 259}, 51674};
constexpr ButtonDef kEdgeDef{kIdEdgeFind, "寻边", {253, 253, 253, 246}, 51676};
constexpr ButtonDef kFlashDef{kIdFlash, "闪喷", {242, 242, 243, 241}, 51683};
constexpr ButtonDef kCleanDef{kIdClean, "清洗", {236, 236, 236, 235}, 51684};
constexpr ButtonDef kHomeDef{kIdHome, "回零", {1, 1, 1, 234}, 51685};
constexpr ButtonDef kShoveDef{kIdShove, "Shove", {263, 263, 263, 264}, 51694};
constexpr ButtonDef kLeftDef{kIdLeft, "左移", {245, 245, 245, 244}, 51686};
constexpr ButtonDef kRightDef{kIdRight, "右移", {248, 248, 248, 247}, 51687};
constexpr ButtonDef kFeedOutDef{kIdFeedOut, "退料", {252, 252, 252, 251}, 51688};
constexpr ButtonDef kFeedInDef{kIdFeedIn, "进料", {240, 240, 240, 239}, 51689};
constexpr ButtonDef kStopMoveDef{kIdStopMove, "停止", {250, 250, 250, 249}, 51690};
constexpr ButtonDef kCappingDef{kIdCapping, "Wipe", {306, 306, 306, 292}, 51777};

constexpr COLORREF kButtonKey = 0xEDD4BE;
constexpr POINT kButtonTextPos{0, 67};
constexpr UINT kTabStrings[4] = {104, 105, 106, 107};
constexpr UINT kConnectionBitmap = 219, kMainIcon = 129;

} // namespace

// The message map, in the order of the window's entries (an id that stands twice is served by its first).
BEGIN_MESSAGE_MAP(CVelkorDlg, CQVDialogEx)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_MESSAGE(WM_SELECT_PAGE, OnSelectPage)
ON_WM_DESTROY()
ON_MESSAGE(WM_STARTUP_MESSAGE, OnStartupMessage)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_COMMAND(kIdStartFirst, OnStartFirstTask)
ON_COMMAND(kIdPrint, OnPrintPause)
ON_COMMAND(kIdStop, OnStop)
ON_WM_DEVICECHANGE()
ON_MESSAGE(WM_MACHINE_STATUS, OnMachineStatus)
ON_COMMAND_RANGE(kIdLeft, kIdRight, OnMove)
ON_COMMAND_RANGE(kIdFeedOut, kIdFeedIn, OnFeed)
ON_COMMAND(kIdStopMove, OnStopMove)
ON_COMMAND(kIdClean, OnCleanOrRoll)
ON_COMMAND(kIdShove, OnShove)
ON_COMMAND(kIdCapping, OnCapping)
ON_COMMAND(kIdHome, OnHome)
ON_COMMAND(kIdEdgeFind, OnEdgeFind)
ON_COMMAND(kIdFlash, OnFlash)
ON_COMMAND(kIdMessage, OnMessageDetail)
ON_COMMAND(kIdRecords, OnPrintRecords)
ON_COMMAND(kIdExit, OnExit)
ON_COMMAND(kIdMenu, OnMainMenu)
ON_COMMAND(kIdDoublePrint, OnDoublePrint)
ON_COMMAND(kIdTcmLine, OnTcmLine)
ON_COMMAND(kIdYXRun, OnYXRun)
ON_COMMAND_RANGE(sys_cmd::kStepAdjustBase, sys_cmd::kStepAdjustBase + 24, OnStepAdjust)
ON_COMMAND_RANGE(sys_cmd::kRecentBase, sys_cmd::kRecentBase + sys_cmd::kMaxRecent - 1, OnRecentPrint)
ON_COMMAND(sys_cmd::kMaintPassword, OnMaintPassword)
ON_COMMAND(sys_cmd::kResetTaskId, OnResetTaskId)
ON_COMMAND(sys_cmd::kLoadParameters, OnLoadParameters)
ON_COMMAND(sys_cmd::kBackupParameters, OnBackupParameters)
ON_COMMAND(sys_cmd::kRegisterReport, OnSaveRegisterReport)
ON_COMMAND(sys_cmd::kSystemReset, OnSystemReset)
ON_COMMAND(sys_cmd::kVerticalStep, OnVerticalStep)
ON_COMMAND(sys_cmd::kNozzleStatus, OnNozzleStatus)
ON_COMMAND_RANGE(sys_cmd::kNoticeA, sys_cmd::kNoticeB, OnNotice)
ON_COMMAND(sys_cmd::kMotionDebug, OnMotionDebug)
ON_COMMAND(sys_cmd::kColourOffset, OnColourOffset)
ON_COMMAND_RANGE(sys_cmd::kBidirLow, sys_cmd::kBidirHigh, OnBidir)
ON_COMMAND_RANGE(sys_cmd::kUnitMm, sys_cmd::kUnitMil, OnSetUiUnit)
ON_COMMAND(sys_cmd::kWhiteTest, OnWhiteTest)
ON_COMMAND(sys_cmd::kUsageInfo, OnUsageInfo)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CVelkorDlg::CVelkorDlg(MainDlgOwners owners, CWnd* parent)
    : CQVDialogEx(kMainDlgTemplate, parent), m_settings(owners.settings), m_program(owners.program),
      m_machine(owners.machine), m_road(owners.road), m_specialTasks(owners.specialTasks),
      m_configSet(owners.configSet), m_errorTexts(owners.errorTexts), m_oem(owners.oem), m_profile(owners.profile),
      m_calls(std::move(owners.calls)), m_dialogs(m_calls.makeDialogs(this)), m_ownMonitor(m_calls.makeMonitor(*this)),
      m_monitor(*m_ownMonitor),
      m_startup(m_machine, m_settings, m_program, m_errorTexts, m_profile, std::move(m_calls.loads))
{
    m_hMainIcon = m_profile.LoadIcon(kMainIcon);
    (void)m_font.CreatePointFont(120, "Arial");
    (void)m_connImages.Create(45, 28, ILC_COLOR24 | ILC_MASK, 3, 1);
    CBitmap pictures;
    if (pictures.LoadBitmap(kConnectionBitmap)) (void)m_connImages.Add(&pictures, RGB(255, 0, 255));
    m_calls.install(this, m_dialogs.get());
}

CVelkorDlg::~CVelkorDlg()
{
    // Every thread is joined before the window's members go.
    m_monitor.StopThreads();
    m_startupThread.Join();
    m_shutdownThread.Join();
    delete m_pAutoProxy;
    DestroyChildViews();
    m_calls.install(nullptr, nullptr);
}

CSkinBtn* CVelkorDlg::Button(UINT id)
{
    const UINT i = id - kIdMenu;
    if (id < kIdMenu || i >= m_btn.size() || !m_btnMade[i]) return nullptr;
    return &m_btn[i];
}

BOOL CVelkorDlg::OnInitDialog()
{
    const COemInfoVector& oem = m_oem;
    // The frame.
    EnableMinBtn(TRUE);
    EnableSizeBtn(TRUE);
    SetMinWindowSize(240, 560);
    SetCustomDialog();
    // The title: the OEM title and the date of the build.
    m_strTitle.Format("%s [%s]", oem.GetString(kOemAppTitle).c_str(), __DATE__);
    (void)SetIconText(nullptr, m_strTitle, 0xAA7B43);
    SetTitlePostion(oem.GetValue(kOemTitlePos));
    SetTitleFont(oem.GetString(kOemTitleFont).c_str(), oem.GetValue(kOemTitleSize), oem.GetValue(kOemTitleWeight));
    m_nToolbarOffset = int(oem.GetValue(kOemMBtnOffset));
    // The base, the button set, top-most.
    CQVDialogEx::OnInitDialog();
    m_buttonSet = ButtonSetOf(m_settings.Param().dwConfigOptions);
    (void)SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowText(m_strTitle);
    // The logo and the exit picture.
    m_strAppDir = m_program.AppDir().c_str();
    (void)m_logo.Load((m_program.AppDir() + "/OEM/MLogo.bmp").c_str(), IMAGE_BITMAP);
    (void)m_exitPicture.Load((m_program.AppDir() + "/OEM/ExitShow.bmp").c_str(), IMAGE_BITMAP);
    // The about box on the system menu.
    const CString about = LoadedText(101);
    if (!about.IsEmpty()) {
        if (CMenu* menu = GetSystemMenu(FALSE)) {
            (void)menu->AppendMenu(MF_SEPARATOR);
            (void)menu->AppendMenu(MF_STRING, kAboutCommand, about);
        }
    }
    // The icon.
    SetIcon(m_hMainIcon, TRUE);
    SetIcon(m_hMainIcon, FALSE);
    // The frame images.
    SetTopLeftImage(UINT(143));
    SetTopMidImage(UINT(141));
    SetTopRightImage(UINT(145));
    SetCenterLeftImage(UINT(146));
    if (!SetCenterMidImage(CString((m_program.AppDir() + "/OEM/ProductLogo.bmp").c_str())))
        SetCenterMidImage(UINT(137));
    SetCenterRightImage(UINT(140));
    SetBottomLeftImage(UINT(130));
    SetBottomMidImage(UINT(133));
    SetBottomRightImage(UINT(134));
    // What the frame's pieces leave uncovered (beside the right column, under the page) in their band's colour.
    SetBkColor(kFrameBand);
    // The tab strip.
    m_pTab = std::make_unique<CSkinTab>();
    (void)m_pTab->Create("", WS_CHILD | WS_VISIBLE, CRect(10, 70, 130, 660), this, kIdTabStrip);
    m_pTab->SetCount(4, CSize(100, 100));
    for (int i = 0; i < 4; ++i) {
        m_pTab->SetSkin(i, 196, 206, 197);
        m_pTab->SetRect(i, CRect(0, 80 + 120 * i, 120, 200 + 120 * i));
        m_pTab->SetIcon(i, CString(), LoadedText(kTabStrings[i]));
    }
    m_pTab->SetFont(&m_font);
    m_pTab->SetBitmapList(CString((m_program.AppDir() + "/WFACE/MTAB-Veska.BMP").c_str()), nullptr, kButtonKey);
    // The message line and the buttons.
    (void)m_msgLine.Create(CRect(0, 0, 10, 10), this, kIdMessage);
    m_msgLine.SetErrorTexts(&m_errorTexts);
    CreateButtons();
    // Nothing moves or prints until start-up is done.
    for (UINT id : {kIdLeft, kIdRight, kIdFeedOut, kIdFeedIn, kIdFlash, kIdClean, kIdHome, kIdStopMove, kIdCapping,
                    kIdEdgeFind, kIdPrint, kIdStop, kIdShove})
        if (CSkinBtn* b = Button(id)) b->EnableWindow(FALSE);
    // Full screen, disabled.
    MoveFullScreen();
    EnableWindow(FALSE);
    // The start-up thread.
    if (!m_bStepsByCaller && !m_startupThread.Start([this](CThread&) {
            Sleep(1000);
            StartupSteps();
        })) {
        CString text;
        text.Format("Error:%08X\r\n", 1u);
        (void)AfxMessageBox(text);
    }
    // The automation object, on the session bus while this window lives. At a start by the bus it is what the
    // bus started the program for, so it is made whatever the start.
    if (!m_pAutoProxy) m_calls.makeAutomation(this, &m_pAutoProxy, m_bAutomationOnBus != FALSE);
    // The alarm thread.
    Logf(LogLevel::Info, "velkor", "the main window \"%s\" is shown", m_strTitle.GetString());
    m_monitor.StartAlarmThread(!m_bStepsByCaller);
    return TRUE;
}

void CVelkorDlg::CreateButton(CSkinBtn& b, UINT id, const char* text, std::array<UINT, 4> images, UINT textId)
{
    (void)b.Create(text, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 80, 90), this, id);
    b.SetTransferColor(kButtonKey);
    b.SetImage(images[0], images[1], images[2], images[3]);
    b.SetImgAlignMode(1);
    b.SetColor(RGB(0, 0, 0), RGB(0, 0, 0));
    b.SetButtonText(textId, &m_font, kButtonTextPos, DT_CENTER | DT_VCENTER);
    (void)m_tips.AddTool(&b, LoadedText(textId));
    m_btnMade[id - kIdMenu] = true;
}

void CVelkorDlg::CreateButtons()
{
    (void)m_tips.Create(this);
    m_made = ButtonsCreated(m_buttonSet, m_program.RollModeSupported() != 0, m_program.MachineType());
    const CreatedButtons& made = m_made;
    auto& menu = m_btn[kIdMenu - kIdMenu];
    (void)menu.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 120, 120), this, kIdMenu);
    menu.SetTransferColor(kButtonKey);
    menu.SetImage(207, 207, 207, 207);
    menu.EnableHotRect(FALSE);
    (void)m_tips.AddTool(&menu, "系统菜单");
    m_btnMade[0] = true;
    // The message-help button shares the message line's id: its window is found by this object, not by the id.
    auto& help = m_btn[kIdMessage - kIdMenu];
    (void)help.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 24, 24), this, kIdMessage);
    help.SetIcon(CString((m_program.AppDir() + "/WFACE/MsgHelper.ico").c_str()), CString());
    help.SetIconRect(24, 24);
    help.EnableHotRect(FALSE);
    (void)m_tips.AddTool(&help, "消息详情");
    m_btnMade[kIdMessage - kIdMenu] = true;
    auto& records = m_btn[kIdRecords - kIdMenu];
    (void)records.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 24, 24), this, kIdRecords);
    records.SetTransferColor(kButtonKey);
    records.SetIcon(CString((m_program.AppDir() + "/WFACE/PrtList.ico").c_str()), CString());
    records.SetIconRect(24, 24);
    records.EnableHotRect(FALSE);
    (void)m_tips.AddTool(&records, "打印记录");
    m_btnMade[kIdRecords - kIdMenu] = true;

    auto make = [this](const ButtonDef& d) { CreateButton(m_btn[d.id - kIdMenu], d.id, d.text, d.images, d.textId); };
    make(kExitDef);
    make(kPrintDef);
    make(kStopDef);
    if (made.edgeFind) make(kEdgeDef);
    make(kFlashDef);
    if (made.clean) {
        make(kCleanDef);
        if (m_program.RollModeSupported()) {
            m_btn[kIdClean - kIdMenu].SetButtonText(text::kFlat, &m_font, kButtonTextPos, DT_VCENTER);
            (void)m_tips.AddTool(&m_btn[kIdClean - kIdMenu], LoadedText(text::kFlat));
        }
    }
    make(kHomeDef);
    if (made.shove) make(kShoveDef);
    make(kLeftDef);
    make(kRightDef);
    make(kFeedOutDef);
    make(kFeedInDef);
    make(kStopMoveDef);
    if (made.capping) make(kCappingDef);
    if (m_program.MachineType() == 1)
        if (CSkinBtn* b = Button(kIdEdgeFind)) b->EnableWindow(FALSE);
}

void CVelkorDlg::MoveFullScreen()
{
    MoveWindow(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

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
    if (!child || !child->GetSafeHwnd()) return;
    const auto [at, added] = m_placed.try_emplace(child->GetSafeHwnd(), r);
    if (!added && at->second == r) return;
    at->second = r;
    child->MoveWindow(&r);
}

void CVelkorDlg::OnPaint()
{
    CPaintDC dc(this);
    if (IsIconic()) {
        CRect rc;
        GetClientRect(&rc);
        dc.DrawIcon((rc.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
                    (rc.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2, m_hMainIcon);
        return;
    }
    DrawDialog(dc);
    CRect work, menuWork;
    (void)GetWorkArea(&work);
    (void)GetMenuWorkArea(&menuWork);
    const MainLayout l = Layout();
    (void)m_checkList.DrawAll(&dc, &l.checkList);
    Place(m_pCurPage, menuWork);
    auto place = [this](UINT id, const CRect& r) {
        if (!r.IsRectEmpty()) Place(Button(id), r);
    };
    place(kIdMenu, l.menuButton);
    m_rcMessageArea = l.messageArea;
    Place(&m_msgLine, l.messageArea);
    place(kIdRecords, l.recordsButton);
    place(kIdMessage, l.helpButton);
    (void)m_connImages.Draw(&dc, ConnectionPictureShown(), l.connection.TopLeft(), ILD_TRANSPARENT);
    if (!m_logo.IsNull())
        (void)m_logo.TransparentBlt(dc.GetSafeHdc(), 4, work.top - m_logo.GetHeight() - 1, m_logo.GetWidth(),
                                    m_logo.GetHeight(), kButtonKey);
    if (m_pInkCtrl) LayoutStatusBand();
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
    CRect box, fit;
    (void)GetWorkAreaInkMsg(&box);
    m_pInkCtrl->GetFitRect(&fit);
    const StatusBandLayout s = mainwin::LayoutStatusBand(box, fit.Size());
    m_rcStatusBand = box;
    Place(m_pPos[0], s.x);
    Place(m_pPos[1], s.y1);
    Place(m_pPos[2], s.y2);
    m_pPos[1]->ShowWindow(s.yShown ? SW_SHOW : SW_HIDE);
    m_pPos[2]->ShowWindow(s.yShown ? SW_SHOW : SW_HIDE);
    Place(m_pInkCtrl, s.ink);
    Place(m_pRunInfo, Layout().runInfo);
}

BOOL CVelkorDlg::OnEraseBkgnd(CDC* dc)
{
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
    const int index = int(lParam);
    if (index == m_nLastPage) return 0;
    m_nLastPage = index;
    if (index == 4) {
        (void)RequestExit();
        return 0;
    }
    if (index < 0 || index > 3) return 0;
    // Tabs 1 and 2 share the browser frame.
    const int slot = index == 2 ? 1 : index;
    if (!m_pages[size_t(slot)] && m_machinePages) {
        m_pages[size_t(slot)] = m_machinePages->MakePage(index, this);
        if (m_pages[size_t(slot)]) {
            CRect area;
            (void)GetMenuWorkArea(&area);
            Place(m_pages[size_t(slot)], area);
        }
    }
    if (!m_pages[size_t(slot)] && slot == 1) CreateBrowserFrame();
    CWnd* page = m_pages[size_t(slot)];
    if (!page) return 0;
    if (m_pCurPage && m_pCurPage != page) m_pCurPage->ShowWindow(SW_HIDE);
    // The print page's top view shows the file browser for tab 1, the work view for tab 2.
    if (auto* frame = dynamic_cast<CMPSPage*>(page))
        if (CTopView* top = frame->GetTopView()) top->ShowPane(index == 1 ? kTopPaneBrowser : kTopPaneWorkView);
    page->ShowWindow(SW_SHOW);
    m_pCurPage = page;
    EnableDrawCenter(FALSE);
    return 0;
}

PrintPageOwners CVelkorDlg::PageOwners()
{
    CProgramWide& program = m_program;
    return {m_road,         m_settings,
            m_machine,      m_specialTasks,
            m_program,      m_profile,
            m_calls.report, [&program](UINT textId, UINT type) { return ShowMsgBoxID(program, textId, type); }};
}

void CVelkorDlg::CreateBrowserFrame()
{
    if (m_pages[1]) return;
    CRect area;
    (void)GetMenuWorkArea(&area);
    auto* frame = new CMPSPage(PageOwners());
    // The frame deletes itself, also when its window cannot be made.
    if (!frame->Create("VelkorBrowserFrame", "", WS_CHILD, area, this, 0)) return;
    m_pages[1] = frame;
}

CPrintQueue* CVelkorDlg::PrintQueue() const
{
    return &m_road.Queue();
}

void CVelkorDlg::DestroyChildViews()
{
    if (m_machinePages) m_machinePages->PagesGone();
    for (CWnd*& page : m_pages) {
        if (!page) continue;
        // The print page's frame deletes itself with its window.
        const bool deletesItself = dynamic_cast<CMPSPage*>(page) != nullptr;
        page->DestroyWindow();
        if (!deletesItself) delete page;
        page = nullptr;
    }
    m_pCurPage = nullptr;
    if (m_pTab) {
        m_pTab->DestroyWindow();
        m_pTab.reset();
    }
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
    if (m_pDoublePrint) {
        m_pDoublePrint->DestroyWindow();
        m_pDoublePrint.reset();
    }
    for (CXCPosCtl*& p : m_pPos)
        drop(p);
    m_placed.clear();
}

void CVelkorDlg::OnDestroy()
{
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
    if (!m_pInkCtrl) {
        m_pInkCtrl = new CInkPosCtrl;
        (void)m_pInkCtrl->Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 10, 10), this, kIdInkCtrl);
        UINT channels = m_settings.Param().nChannelCount;
        if (channels < 4) channels = 4;
        if (channels > 16) channels = 16;
        const tag_PrintHeadOpt* record = m_configSet.GetCurHeadOpt();
        const tag_PCSHeader* header = m_configSet.GetHeader();
        if (record) m_pInkCtrl->SetChannelNames(channels, record->szColourName);
        UINT ids[CInkPosCtrl::kCells] = {};
        for (int i = 0; i < CInkPosCtrl::kCells; ++i)
            ids[i] = header ? header->dwTankTable[i] : UINT(i);
        COLORREF colours[CInkPosCtrl::kCells] = {};
        for (int i = 0; i < CInkPosCtrl::kCells; ++i)
            colours[i] = record ? record->dwColourRGB[i] : RGB(128, 128, 128);
        m_pInkCtrl->SetChannelMap(ids, colours, m_settings.Param().nColours);
    }
    const char* texts[3] = {"X:", "Y1:", "Y2:"};
    const UINT ids[3] = {kIdXPos, kIdY1Pos, kIdY2Pos};
    for (int i = 0; i < 3; ++i) {
        if (m_pPos[size_t(i)]) continue;
        m_pPos[size_t(i)] = new CXCPosCtl;
        (void)m_pPos[size_t(i)]->Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), this, ids[i]);
        CString zero;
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
    LayoutStatusBand();
}

// ---- The link's members.

void CVelkorDlg::LogMessage(UINT level, UINT code, LPCTSTR text)
{
    LogMessageTo(m_msgLine, m_program, m_errorTexts, int(level), code, text);
}

void CVelkorDlg::ClearMessageLine()
{
    m_msgLine.ClearMessage();
}

void CVelkorDlg::ShowTaskStatus(const tag_PRINT_TASKITEM* task)
{
    if (!m_pRunInfo) return;
    if (!task) {
        m_pRunInfo->SetLine(0, LoadedText(51459), 0);
        return;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(task);
    uint32_t state = 0;
    std::memcpy(&state, bytes + 8, 4);
    CString text = LoadedText(bytes[16] == 2 ? 51660 : 51661);
    text += ":  ";
    text += LoadedText(state == 1 ? 51460 : state == 2 ? 51461 : 51459);
    if (m_road.TotalPasses() > 0) {
        int percent = (m_road.PassesDone() + 1) * 100 / m_road.TotalPasses();
        if (percent > 100) percent = 100;
        CString p;
        p.Format("(%d%%)", percent);
        text += p;
    }
    m_pRunInfo->SetLine(0, text, 0);
}

void CVelkorDlg::SetWorkViewSpeed(int* speedLevel)
{
    if (speedLevel && *speedLevel > 3) *speedLevel = 3;
    if (CWorkView* view = WorkView(); view && speedLevel) view->SetSpeedLevel(*speedLevel);
}

CWorkView* CVelkorDlg::WorkView() const
{
    auto* frame = dynamic_cast<CMPSPage*>(m_pages[1]);
    CTopView* top = frame ? frame->GetTopView() : nullptr;
    CWorkView* view = top ? top->GetWorkView() : nullptr;
    return view && view->m_hWnd ? view : nullptr;
}

void CVelkorDlg::ShowStartPosition()
{
    if (CWorkView* view = WorkView()) view->SetStartPosition(m_settings.Param().fStartX, m_settings.Param().fStartY);
}

void CVelkorDlg::UpdateWorkViewProgress(int state, int pass, float rate, float length, UINT elapsed, UINT flags)
{
    if (CWorkView* view = WorkView()) view->UpdateProgress(state, pass, rate, length, elapsed, flags);
}

void CVelkorDlg::ShowTaskInWorkView(const tag_PRINT_TASKITEM* task)
{
    if (auto* frame = dynamic_cast<CMPSPage*>(m_pages[1])) (void)frame->ShowTaskInWorkView(task);
}

void CVelkorDlg::ShowTaskStarted(const tag_PRINT_TASKITEM* task)
{
    if (CWorkView* view = WorkView()) view->ShowTaskStarted(task);
}

void CVelkorDlg::EnableKeyboardMove(BOOL on)
{
    m_bKeyboardMove = on ? 1 : 0;
    if (!on && m_bXKeyMove) m_machine.ManualStopMove(3, 0);
}

void CVelkorDlg::EnableMoveButtons(int state)
{
    const bool on = ButtonsForState(state, m_bHeadsUncapped != 0, m_program.MachineType()).move;
    for (UINT id : {kIdLeft, kIdRight, kIdFeedOut, kIdFeedIn})
        if (CSkinBtn* b = Button(id)) b->EnableWindow(on);
}

void CVelkorDlg::UpdateButtonsForState(int state)
{
    const ButtonStates s = ButtonsForState(state, m_bHeadsUncapped != 0, m_program.MachineType());
    EnableMoveButtons(state);
    for (UINT id : {kIdFlash, kIdClean, kIdHome, kIdStopMove, kIdCapping, kIdShove})
        if (CSkinBtn* b = Button(id)) b->EnableWindow(s.machine);
    if (CSkinBtn* b = Button(kIdEdgeFind)) b->EnableWindow(s.edgeFind);
    if (CSkinBtn* b = Button(kIdStop)) b->EnableWindow(s.stop);
    if (CSkinBtn* b = Button(kIdPrint)) {
        b->EnableWindow(TRUE);
        b->SetImage(s.printImages[0], s.printImages[1], s.printImages[2], s.printImages[3]);
        b->SetButtonText(s.printText, &m_font, kButtonTextPos, DT_CENTER | DT_VCENTER);
        (void)m_tips.AddTool(b, LoadedText(s.printText));
        b->Invalidate();
    }
}

void CVelkorDlg::UpdateRollModeButton()
{
    const int mode = m_machine.RollMode();
    if (mode == m_nShownRollMode) return;
    m_nShownRollMode = m_nShownRollMode ? 0 : 1;
    if (CSkinBtn* b = Button(kIdClean)) {
        b->SetButtonText(m_nShownRollMode ? text::kRoll : text::kFlat, &m_font, kButtonTextPos, DT_VCENTER);
        (void)m_tips.AddTool(b, LoadedText(m_nShownRollMode ? text::kRoll : text::kFlat));
    }
    // The option word keeps the shown mode: set in roll mode.
    tag_PRINT_PARAM changed = m_settings.Param();
    changed.dwPrintOptions = m_nShownRollMode ? changed.dwPrintOptions | print_opt::kRollFlat
                                              : changed.dwPrintOptions & ~print_opt::kRollFlat;
    m_settings.Take(changed);
}

BOOL CVelkorDlg::AddPrintRecord(tag_PRINT_RECORD* record)
{
    if (!m_hooks.addPrintRecord || !record) return FALSE;
    const BOOL written = m_hooks.addPrintRecord(record);
    if (m_pRecords) m_pRecords->InsertRecordRow(record);
    return written;
}

// A two-state button's look: one image for normal, hot and pressed, its own for disabled.
void CVelkorDlg::SetStateImages(UINT id, UINT image, UINT disabled)
{
    CSkinBtn* b = Button(id);
    if (!b) return;
    b->SetImage(image, image, image, disabled);
    b->Invalidate();
}

void CVelkorDlg::SetFlashButton(BOOL on)
{
    SetStateImages(kIdFlash, on ? 243 : 242, 241);
}

void CVelkorDlg::SetCappingImages(BOOL capped)
{
    SetStateImages(kIdCapping, capped ? 306 : 305, 292);
}

int CVelkorDlg::AddCheckItem(UINT textId, UINT secondTextId, UINT state)
{
    int row = 0;
    AfxRunOnUiThread([&] { row = m_checkList.AddItemById(textId, secondTextId, state); });
    if (!m_pCurPage) ShowRow(row);
    return row;
}

void CVelkorDlg::ShowRow(int row)
{
    (void)::SendMessage(GetSafeHwnd(), WM_STARTUP_MESSAGE, kStartupRow, LPARAM(row));
}

void CVelkorDlg::SetRowResult(int row, UINT result)
{
    AfxRunOnUiThread([&] { (void)m_checkList.SetItemResult(row, 0, result); });
    ShowRow(row);
}

CString CVelkorDlg::ConnectFolder() const
{
    return CString((m_program.AppDir() + "/").c_str());
}

void CVelkorDlg::ShowInkFullWarning(UINT mask)
{
    m_monitor.RaiseInkAlarm(mask);
}

void CVelkorDlg::ShowInkWarning(uint32_t mask)
{
    const std::string text = InkWarningText(mask, std::string(LoadedText(text::kInkWarningFormat).GetString()));
    if (!text.empty()) m_msgLine.ShowMessage(3, 1, text.c_str());
}
