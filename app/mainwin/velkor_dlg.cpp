#include "app/mainwin/velkor_dlg.h"

#include "app/mainwin/internal/live_preview.h"

#include "app/automation/automation.h"
#include "app/controls/error_log.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/run_settings.h"
#include "app/core/special_tasks.h"
#include "app/core/start_state.h"
#include "app/formats/error_texts.h"
#include "app/formats/oem_info.h"
#include "app/mainwin/internal/car_emg_dlg.h"
#include "app/mainwin/internal/mps_page.h"
#include "app/mainwin/internal/top_view.h"
#include "app/mainwin/ptlist_view.h"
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

// The compiler's "Mmm dd yyyy" as "yyyy-mm-dd"; a text of another form stays as it is.
std::string BuildDateInFigures(const char* date)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0, year = 0;
    if (std::sscanf(date, "%3s %d %d", month, &day, &year) != 3) return date;
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(month, kMonths[m]) == 0) {
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, m + 1, day);
            return text;
        }
    return date;
}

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

// The toolbar's and the move pad's commands.
constexpr UINT kCleanAllMode = 0xFFFF;
constexpr unsigned kCmdAxisX = 0, kCmdAxisY = 1, kCmdStopAll = 3;
constexpr unsigned kFeedSpeed = 4;
// The message line's level and code of the reconnection text, shown without a record.
constexpr int kReconnectLevel = 2;
constexpr UINT kReconnectCode = UINT(-333);
// The access level whose operator may clear the print records.
constexpr UINT kClearAccessLevel = 2;

// The edge-find button's tip on a table machine, where it is never enabled.
constexpr UINT kEdgeFindNeverText = 62508;
// The start-up list's time of a row: year, month, day, hour, minute, with two digits from the month on.
constexpr const char* kRowStamp = "%d-%02d-%02d %02d:%02d";

CString LocalStamp(const char* format)
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    CString s;
    s.Format(format, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return s;
}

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
// The system menu's commands and the hidden switches go to the commands' own part.
ON_COMMAND(kIdDoublePrint, SystemCommands().OnDoublePrint)
ON_COMMAND(kIdTcmLine, SystemCommands().OnTcmLine)
ON_COMMAND(kIdYXRun, SystemCommands().OnYXRun)
ON_COMMAND_RANGE(sys_cmd::kStepAdjustBase, sys_cmd::kStepAdjustBase + 24, SystemCommands().OnStepAdjust)
ON_COMMAND_RANGE(sys_cmd::kRecentBase, sys_cmd::kRecentBase + sys_cmd::kMaxRecent - 1, SystemCommands().OnRecentPrint)
ON_COMMAND(sys_cmd::kMaintPassword, SystemCommands().OnMaintPassword)
ON_COMMAND(sys_cmd::kResetTaskId, SystemCommands().OnResetTaskId)
ON_COMMAND(sys_cmd::kLoadParameters, SystemCommands().OnLoadParameters)
ON_COMMAND(sys_cmd::kBackupParameters, SystemCommands().OnBackupParameters)
ON_COMMAND(sys_cmd::kRegisterReport, SystemCommands().OnSaveRegisterReport)
ON_COMMAND(sys_cmd::kSystemReset, SystemCommands().OnSystemReset)
ON_COMMAND(sys_cmd::kVerticalStep, SystemCommands().OnVerticalStep)
ON_COMMAND(sys_cmd::kNozzleStatus, SystemCommands().OnNozzleStatus)
ON_COMMAND_RANGE(sys_cmd::kNoticeA, sys_cmd::kNoticeB, SystemCommands().OnNotice)
ON_COMMAND(sys_cmd::kMotionDebug, SystemCommands().OnMotionDebug)
ON_COMMAND(sys_cmd::kColourOffset, SystemCommands().OnColourOffset)
ON_COMMAND_RANGE(sys_cmd::kBidirLow, sys_cmd::kBidirHigh, SystemCommands().OnBidir)
ON_COMMAND_RANGE(sys_cmd::kUnitMm, sys_cmd::kUnitMil, SystemCommands().OnSetUiUnit)
ON_COMMAND(sys_cmd::kWhiteTest, SystemCommands().OnWhiteTest)
ON_COMMAND(sys_cmd::kUsageInfo, SystemCommands().OnUsageInfo)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CVelkorDlg::CVelkorDlg(MainDlgOwners owners, CWnd* parent)
    : CQVDialogEx(kMainDlgTemplate, parent), m_settings(owners.settings), m_files(owners.files),
      m_startState(owners.startState), m_runSettings(owners.runSettings), m_machineConfig(owners.machineConfig),
      m_machine(owners.machine), m_road(owners.road), m_specialTasks(owners.specialTasks),
      m_configSet(owners.configSet), m_errorTexts(owners.errorTexts), m_oem(owners.oem), m_profile(owners.profile),
      m_calls(std::move(owners.calls)), m_dialogs(m_calls.makeDialogs(this)), m_ownMonitor(m_calls.makeMonitor(*this)),
      m_monitor(*m_ownMonitor), m_run(CStartupSequence(m_machine, m_settings, m_files, m_startState, m_errorTexts,
                                                       m_profile, std::move(m_calls.loads)),
                                      *this, *this, m_monitor),
      m_keys(m_machine, m_settings), m_commands({m_settings, m_files, m_startState, m_runSettings, m_machine, m_road,
                                                 m_specialTasks, m_configSet, m_profile},
                                                m_calls, m_hooks, CommandsView(), *this, m_font)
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
    m_run.JoinThreads();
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
    // The title: the OEM title and the date of the build, in figures (year-month-day) that read in any language.
    m_strTitle.Format("%s [%s]", oem.GetString(kOemAppTitle).c_str(), BuildDateInFigures(__DATE__).c_str());
    (void)SetIconText(nullptr, m_strTitle, 0xAA7B43);
    SetTitlePostion(oem.GetValue(kOemTitlePos));
    SetTitleFont(oem.GetString(kOemTitleFont).c_str(), oem.GetValue(kOemTitleSize), oem.GetValue(kOemTitleWeight));
    m_nToolbarOffset = int(oem.GetValue(kOemMBtnOffset));
    // The base, the button set, top-most.
    CQVDialogEx::OnInitDialog();
    // A job a RIP streams is drawn from its lines as they are read, from the start of the run on: the print page
    // that shows it may come later than the job.
    (void)CLiveJobPreview::Get();
    m_buttonSet = ButtonSetOf(m_settings.Param().dwConfigOptions);
    (void)SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowText(m_strTitle);
    // The logo and the exit picture.
    m_strAppDir = m_files.AppDir().c_str();
    (void)m_logo.Load((m_files.AppDir() + "/OEM/MLogo.bmp").c_str(), IMAGE_BITMAP);
    (void)m_exitPicture.Load((m_files.AppDir() + "/OEM/ExitShow.bmp").c_str(), IMAGE_BITMAP);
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
    if (!SetCenterMidImage(CString((m_files.AppDir() + "/OEM/ProductLogo.bmp").c_str()))) SetCenterMidImage(UINT(137));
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
    m_pTab->SetBitmapList(CString((m_files.AppDir() + "/WFACE/MTAB-Veska.BMP").c_str()), nullptr, kButtonKey);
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
    if (!m_run.StartStartup()) {
        CString text;
        text.Format("Error:%08X\r\n", 1u);
        (void)AfxMessageBox(text);
    }
    // The automation object, on the session bus while this window lives. At a start by the bus it is what the
    // bus started the program for, so it is made whatever the start.
    if (!m_pAutoProxy) m_calls.makeAutomation(this, &m_pAutoProxy, m_bAutomationOnBus != FALSE);
    // The alarm thread.
    Logf(LogLevel::Info, "velkor", "the main window \"%s\" is shown", m_strTitle.GetString());
    m_monitor.StartAlarmThread(!m_run.StepsByCaller());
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
    m_made = ButtonsCreated(m_buttonSet, m_startState.RollModeSupported() != 0, m_machineConfig.MachineType());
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
    help.SetIcon(CString((m_files.AppDir() + "/WFACE/MsgHelper.ico").c_str()), CString());
    help.SetIconRect(24, 24);
    help.EnableHotRect(FALSE);
    (void)m_tips.AddTool(&help, "消息详情");
    m_btnMade[kIdMessage - kIdMenu] = true;
    auto& records = m_btn[kIdRecords - kIdMenu];
    (void)records.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 24, 24), this, kIdRecords);
    records.SetTransferColor(kButtonKey);
    records.SetIcon(CString((m_files.AppDir() + "/WFACE/PrtList.ico").c_str()), CString());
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
        if (m_startState.RollModeSupported()) {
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
    if (m_machineConfig.MachineType() == 1)
        if (CSkinBtn* b = Button(kIdEdgeFind)) {
            // A table machine never finds an edge: the button stays grey for good, and says why.
            b->EnableWindow(FALSE);
            (void)m_tips.AddTool(b, LoadedText(kEdgeFindNeverText));
        }
}

CString CVelkorDlg::ButtonTip(UINT id)
{
    return m_tips.GetToolText(Button(id));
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
    const CRunSettings& runSettings = m_runSettings;
    return {
        m_road,          m_settings,
        m_machine,       m_specialTasks,
        m_files,         m_runSettings,
        m_machineConfig, m_profile,
        m_calls.report,  [&runSettings](UINT textId, UINT type) { return ShowMsgBoxID(runSettings, textId, type); }};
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
    m_commands.DestroyDialogs();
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
    LogMessageTo(m_msgLine, m_files, m_errorTexts, int(level), code, text);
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
    if (on)
        m_keys.SetOn(TRUE);
    else
        m_keys.TurnOff();
}

void CVelkorDlg::EnableMoveButtons(int state)
{
    const bool on = ButtonsForState(state, m_bHeadsUncapped != 0, m_machineConfig.MachineType()).move;
    for (UINT id : {kIdLeft, kIdRight, kIdFeedOut, kIdFeedIn})
        if (CSkinBtn* b = Button(id)) b->EnableWindow(on);
}

void CVelkorDlg::UpdateButtonsForState(int state)
{
    const ButtonStates s = ButtonsForState(state, m_bHeadsUncapped != 0, m_machineConfig.MachineType());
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
    return CString((m_files.AppDir() + "/").c_str());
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

// ---- The toolbar and the move pad.

BOOL CVelkorDlg::RunOp(UINT op, UINT textId, UINT cleanMode)
{
    MachineOpParams p;
    p.op = op;
    p.cleanMode = cleanMode;
    return m_calls.runMachineOp(p, textId).Succeeded();
}

// With a carriage-height axis at an unsafe capping height, the heads go to the print height first; FALSE when
// that was cancelled or failed.
BOOL CVelkorDlg::HeightSafeForMove()
{
    if (!(m_settings.Param().dwConfigOptions & config_opt::kHeightDetector)) return TRUE;
    if (m_machine.CappingHeightSafe()) return TRUE;
    return RunOp(kOpHeightPrint, text::kHeightToPrint);
}

void CVelkorDlg::OnMove(UINT id)
{
    if (m_keys.XMoving()) return;
    if (!HeightSafeForMove()) return;
    (void)m_machine.ManualMove(kCmdAxisX, id == kIdLeft ? 1 : 0, 0, uint32_t(m_settings.Param().nXButtonStep), 0, 0);
}

void CVelkorDlg::OnFeed(UINT id)
{
    if (m_keys.YMoving()) return;
    (void)m_machine.ManualMove(kCmdAxisY, id == kIdFeedOut ? 1 : 0, kFeedSpeed, m_settings.Param().nYButtonStep, 0, 0);
}

void CVelkorDlg::OnEdgeFind()
{
    if (m_hooks.measureMedia) (void)m_hooks.measureMedia(TRUE);
}

void CVelkorDlg::OnFlash()
{
    CMachineOps& ke = m_machine;
    ke.SetFlashPrint(ke.FlashPrintState() ? 0 : 1);
}

void CVelkorDlg::OnCleanOrRoll()
{
    CSkinBtn* button = Button(kIdClean);
    if (!button) return;
    if (m_startState.RollModeSupported()) {
        m_nShownRollMode = m_nShownRollMode ? 0 : 1;
        if (!m_machine.SetRollOrFlatMode(m_nShownRollMode) && m_nShownRollMode == 1) {
            (void)ShowMsgBox("ERROR", "Failed to move to print position", MB_OK | MB_ICONHAND);
            m_nShownRollMode = 0;
            return;
        }
        button->SetButtonText(m_nShownRollMode ? text::kRoll : text::kFlat, nullptr, kButtonTextPos, DT_VCENTER);
        (void)m_tips.AddTool(button, LoadedText(m_nShownRollMode ? text::kRoll : text::kFlat));
        tag_PRINT_PARAM changed = m_settings.Param();
        changed.dwPrintOptions = m_nShownRollMode ? changed.dwPrintOptions | print_opt::kRollFlat
                                                  : changed.dwPrintOptions & ~print_opt::kRollFlat;
        m_settings.Take(changed);
        button->Invalidate();
        return;
    }
    // The block goes to the driver; the save is the program's own, so parameter files the start could not read
    // are left as they are.
    m_settings.Apply(FALSE, TRUE);
    m_settings.SaveUnlessHeld("the cleaning");
    m_road.NoteActivity();
    (void)RunOp(kOpClean, text::kClean, kCleanAllMode);
}

void CVelkorDlg::OnHome()
{
    CMachineOps& ke = m_machine;
    if (ke.CheckHomePosition(1, 1) == 0) {
        m_calls.report(0, text::kHomeFailed, nullptr);
        return;
    }
    if (!ke.FlashPrintState()) ke.SetFlashPrint(1);
}

void CVelkorDlg::OnStopMove()
{
    m_machine.ManualStopMove(kCmdStopAll, 0);
}

void CVelkorDlg::OnStartFirstTask()
{
    if (m_hooks.startFirstTask) m_hooks.startFirstTask();
}

void CVelkorDlg::OnPrintPause()
{
    if (m_road.Printing() && !m_road.Paused()) {
        m_road.PauseJob();
    } else if (m_road.Printing()) {
        if (m_road.ContinueJob() == 0) LogMessage(0, text::kContinueRefused, nullptr);
    } else {
        OnStartFirstTask();
    }
}

void CVelkorDlg::OnStop()
{
    if (m_hooks.stop) m_hooks.stop(1);
}

void CVelkorDlg::OnShove()
{
    (void)m_machine.ShoveInk();
}

void CVelkorDlg::OnMessageDetail()
{
    const MsgRecord* last = m_msgLine.GetLastMessage();
    if (!last) return;
    if (MakePrintRecords()) {
        m_pRecords->ShowDetail(TRUE);
        DockPrintRecords();
        m_pRecords->ShowMessageDetail(last);
    }
    m_msgLine.StopBlink();
}

void CVelkorDlg::OnCapping()
{
    if (!m_buttonSet.capping) return;
    CMachineOps& ke = m_machine;
    m_road.NoteActivity();
    if (ke.CappingState())
        (void)RunOp(kOpUncap, text::kUncap);
    else
        (void)RunOp(kOpCap, text::kCap);
    const int capped = ke.CappingState();
    m_bHeadsUncapped = capped ? 0 : 1;
    SetCappingImages(capped);
    EnableMoveButtons(m_nPrintStatus.load());
    m_road.NoteActivity();
}

// ---- The start-up and the shut-down: their rows and ends.

int CVelkorDlg::AddStartRow()
{
    // The time and the start.
    const CString text = LocalStamp(kRowStamp) + "  " + LoadedText(text::kRowStart);
    int row = 0;
    AfxRunOnUiThread([&] {
        row = m_checkList.AddItem(text, "", 0);
        (void)SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    });
    ShowRow(row);
    return row;
}

int CVelkorDlg::AddShutdownRow()
{
    const CString text =
        LocalStamp(LoadedText(text::kRowShutdown).IsEmpty() ? CString(kRowStamp) : LoadedText(text::kRowShutdown));
    int row = 0;
    AfxRunOnUiThread([&] { row = m_checkList.AddItem(text, "", 0); });
    ShowRow(row);
    return row;
}

int CVelkorDlg::AddTextRow(const CString& text, UINT result)
{
    int row = 0;
    AfxRunOnUiThread([&] { row = m_checkList.AddItem(text, "", result); });
    ShowRow(row);
    return row;
}

void CVelkorDlg::StartupDone()
{
    (void)::SendMessage(GetSafeHwnd(), WM_STARTUP_MESSAGE, kStartupDone, 0);
}

void CVelkorDlg::ShutdownDone()
{
    (void)::PostMessage(GetSafeHwnd(), WM_STARTUP_MESSAGE, kShutdownDone, 0);
}

LRESULT CVelkorDlg::OnStartupMessage(WPARAM wParam, LPARAM lParam)
{
    if (wParam == kStartupDone) {
        if (!m_startState.InitRetryAllowed()) {
            // The head voltage was not ready: the operator is told why, and the program leaves through the
            // normal shut-down, so that the machine is parked and powered down safely.
            (void)m_profile.WriteProfileString("PRINTER", "InkCfg", "");
            const int rows = m_checkList.GetCount();
            const tag_FSINFODATA* last = rows > 0 ? m_checkList.Row(rows - 1) : nullptr;
            (void)AfxMessageBox(last ? last->szText : "", MB_OK | MB_ICONHAND);
            BeginShutdown();
            return 0;
        }
        // The print page with its queue, so that a job handed over or queued finds the queue from now on.
        CreateBrowserFrame();
        EnableWindow(TRUE);
        CreateStatusBand();
        StartStatusThread();
        m_keys.SetOn(TRUE);
        (void)SetTimer(kMainTimer, kMainTimerMs);
        m_bDeviceGuard = 0;
        UpdateButtonsForState(0);
        LogStartupDone();
        if (m_run.StartupEnded()) BeginShutdown();
        return 0;
    }
    if (wParam == kShutdownDone) {
        m_monitor.StopStatusThread();
        // The status thread may be in a send to this window: its sends are served while it is waited for.
        AfxWaitServingSends([this] { return !m_monitor.StatusThreadRunning(); });
        m_monitor.JoinStatusThread();
        m_run.JoinShutdown();
        // Without an exit picture of the program folder, the window as it shows now serves as one.
        if (m_exitPicture.IsNull()) (void)m_exitPicture.Attach(CopyWindowPicture(GetSafeHwnd()));
        m_bExitDrawing = 1;
        (void)AnimateWindow(500, AW_HIDE | AW_CENTER);
        EndDialog(IDOK);
        return 0;
    }
    if (wParam == kStartupRow) {
        CRect work;
        (void)GetWorkArea(&work);
        const CRect led = ConnectionRect(work);
        InvalidateRect(&led, TRUE);
        const CRect row = m_checkList.RowRect(int(lParam));
        InvalidateRect(&row, TRUE);
    }
    return 0;
}

// The record of the run: how start-up ended, and where the window's main controls lie in it, for whoever drives
// the program from outside.
void CVelkorDlg::LogStartupDone()
{
    const MainLayout l = Layout();
    CRect x;
    if (m_pPos[0]) {
        m_pPos[0]->GetWindowRect(&x);
        ScreenToClient(&x);
    }
    Logf(LogLevel::Info, "velkor",
         "the main window's start-up is done: the board is %s, the printer %s; left button at %d,%d size %dx%d; "
         "right button at %d,%d size %dx%d; "
         "home button at %d,%d size %dx%d; exit button at %d,%d size %dx%d; X display at %d,%d size %dx%d",
         m_monitor.Connected() ? "connected" : "not connected",
         m_startState.PrinterInited() ? "initialised" : "not initialised", l.left.left, l.left.top, l.left.Width(),
         l.left.Height(), l.right.left, l.right.top, l.right.Width(), l.right.Height(), l.toolbar[kTbHome].left,
         l.toolbar[kTbHome].top, l.toolbar[kTbHome].Width(), l.toolbar[kTbHome].Height(), l.toolbar[kTbExit].left,
         l.toolbar[kTbExit].top, l.toolbar[kTbExit].Width(), l.toolbar[kTbExit].Height(), x.left, x.top, x.Width(),
         x.Height());
    LogMenuButtonPlace();
}

void CVelkorDlg::StartStatusThread()
{
    m_monitor.SetBoardTarget(GetSafeHwnd(), ConnectFolder());
    m_monitor.StartStatusThread(!m_run.StepsByCaller());
}

// ---- What the machine monitor shows and asks.

void CVelkorDlg::SendStatus(WPARAM code, LPARAM value)
{
    (void)::SendMessage(GetSafeHwnd(), WM_MACHINE_STATUS, code, value);
}

void CVelkorDlg::ShowInkFullInput(BOOL on)
{
    if (!m_pInkCtrl) return;
    AfxRunOnUiThread([&] {
        if (m_pInkCtrl) m_pInkCtrl->SetErrorState(on);
    });
}

BOOL CVelkorDlg::HeadPageShown()
{
    return m_bHeadPageVisible.load() && m_pCurPage && m_pCurPage == m_pages[3];
}

int CVelkorDlg::RefreshHeadState()
{
    return m_hooks.refreshHeadState ? m_hooks.refreshHeadState() : -1;
}

void CVelkorDlg::ShowReconnecting(int dots)
{
    CString text = LoadedText(text::kReconnecting);
    for (int i = 0; i < dots; ++i)
        text += ".";
    m_msgLine.ShowMessage(kReconnectLevel, kReconnectCode, text);
}

void CVelkorDlg::ShowInkLow(uint32_t channels)
{
    if (m_pInkCtrl) m_pInkCtrl->SetInkLowMask(channels);
}

void CVelkorDlg::ResetInkLowTimers()
{
    if (m_pInkCtrl) m_pInkCtrl->ResetLowTimers();
}

void CVelkorDlg::ShowPrintStatus(int status, BOOL changed)
{
    if (changed) {
        m_nPrintStatus = status;
        UpdateButtonsForState(status);
    }
    if (status == 0 && m_pRunInfo) m_pRunInfo->SetLine(0, "", 0);
}

BOOL CVelkorDlg::HeightPageShown()
{
    return m_machinePages && m_pages[3] && m_pCurPage == m_pages[3] && m_pCurPage->IsWindowVisible();
}

void CVelkorDlg::ShowModuleState(unsigned stateBits, unsigned position)
{
    if (m_machinePages) m_machinePages->ShowModuleState(stateBits, position);
}

void CVelkorDlg::ShowHeadPage()
{
    // The maintenance view's piece refreshes its grid.
    m_bHeadPageVisible = m_pages[3] && m_pCurPage == m_pages[3];
    if (m_bHeadPageVisible.load() && m_machinePages) m_machinePages->RefreshHeadPage();
}

BOOL CVelkorDlg::AskInkSupply()
{
    return AfxMessageBox(LoadedText(text::kInkSupplyQuestion), MB_YESNO) == IDYES;
}

BOOL CVelkorDlg::AskCarriageEmergency()
{
    CCarEmgProcDlg dlg(m_machine, m_runSettings, this);
    return dlg.DoModal() == IDOK;
}

BOOL CVelkorDlg::AskMediaPause()
{
    // The print pause dialog (the program gives it); without it the fault stops the job.
    return m_hooks.mediaPause && m_hooks.mediaPause();
}

void CVelkorDlg::ShowPolledPositions()
{
    if (!m_pPos[0]) return;
    const MachineSnapshot polled = m_monitor.Snapshot();
    const uint32_t x = polled.x;
    if (int(x) != m_nShownX) {
        m_pPos[0]->SetPosText(XPositionText(x).c_str(), RGB(0, 0, 0));
        m_nShownX = int(x);
    }
    const float dpi = m_settings.Param().fYDpi;
    const int y[2] = {polled.y1, polled.y2};
    int* last[2] = {&m_nShownY1, &m_nShownY2};
    const bool sync = m_machine.YSyncError() != 0;
    if (sync) m_nYSyncPhase = !m_nYSyncPhase;
    for (int i = 0; i < 2; ++i) {
        CXCPosCtl* d = m_pPos[size_t(i + 1)];
        if (!d || !d->IsWindowVisible()) continue;
        if (sync) {
            d->SetPosText(m_nYSyncPhase ? "------" : YPositionText(i + 1, y[i], dpi).c_str(), RGB(0, 0, 0));
            *last[i] = y[i];
        } else if (y[i] != *last[i]) {
            d->SetPosText(YPositionText(i + 1, y[i], dpi).c_str(), RGB(0, 0, 0));
            *last[i] = y[i];
        }
    }
}

void CVelkorDlg::RefreshMediaDisplay()
{
    // Whatever the displays show now, the last polled positions are shown again.
    m_nShownX = m_nShownY1 = m_nShownY2 = -1;
    ShowPolledPositions();
    if (m_machinePages && m_pages[0]) m_machinePages->ShowMeasuredMedia();
}

BOOL CVelkorDlg::GetCurrentPositions(int* x, int* y)
{
    const MachineSnapshot polled = m_monitor.Snapshot();
    if (!polled.positionsPolled || !x || !y) return FALSE;
    *x = int(polled.x);
    *y = polled.y1;
    return TRUE;
}

LRESULT CVelkorDlg::OnMachineStatus(WPARAM wParam, LPARAM lParam)
{
    m_monitor.OnStatus(wParam, lParam);
    return 0;
}

// ---- The timer and the key moves.

void CVelkorDlg::OnTimer(UINT_PTR id)
{
    if (id == kMainTimer) {
        // The move keys drive the machine, or the machine's inputs drive the job (the monitor's rules).
        const bool keys = m_keys.On() != 0;
        if (keys) KeyboardMove();
        m_monitor.OnTimer(keys ? FALSE : TRUE);
    }
    CQVDialogEx::OnTimer(id);
}

void CVelkorDlg::KeyboardMove()
{
    UINT keys = 0;
    const bool front = GetForegroundWindow() == GetSafeHwnd();
    if (front && (GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
        if (GetAsyncKeyState(VK_LEFT) & 0x8000) keys |= CKeyboardMove::kLeft;
        if (GetAsyncKeyState(VK_RIGHT) & 0x8000) keys |= CKeyboardMove::kRight;
        if (GetAsyncKeyState(VK_UP) & 0x8000) keys |= CKeyboardMove::kUp;
        if (GetAsyncKeyState(VK_DOWN) & 0x8000) keys |= CKeyboardMove::kDown;
    }
    m_keys.Move(keys, [this] { return HeightSafeForMove(); });
}

// ---- The board arriving and leaving.

BOOL CVelkorDlg::OnDeviceChange(UINT event, uintptr_t)
{
    if (m_bDeviceGuard.load()) return TRUE;
    CMachineOps& ke = m_machine;
    if (event == DBT_DEVICEARRIVAL) {
        Sleep(100);
        if (!m_monitor.Connected()) {
            m_monitor.SetConnected(ke.ConnectBoard(GetSafeHwnd(), nullptr) > 0);
            if (ke.FirstPowerOn()) (void)m_profile.WriteProfileInt("PRINTER", "InitLifter", 1);
            m_msgLine.ClearMessage();
            m_nExtDevice = ke.ExtendedDevice();
            RedrawConnectionLed(m_monitor.Connected());
        }
    } else if (event == DBT_DEVICEREMOVECOMPLETE) {
        if (!ke.BoardConnected()) {
            RedrawConnectionLed(FALSE);
            LogMessage(1, 1, "USB not connected");
        }
    }
    return TRUE;
}

// ---- The exit.

BOOL CVelkorDlg::RequestExit()
{
    if (m_road.Printing()) {
        (void)m_calls.ask(text::kExitWhilePrinting, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (m_calls.ask(text::kExitQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
    BeginShutdown();
    return TRUE;
}

BOOL CVelkorDlg::RequestOutsideExit()
{
    if (m_run.ShutdownBegun()) return TRUE;
    if (m_road.Printing()) {
        // Nobody at the screen asked: a box would wait there for an answer long after the job has ended. The
        // refusal goes to the log, where whoever sent the request looks.
        Log(LogLevel::Warning, "velkor", "an exit asked from outside is refused: a job prints");
        return FALSE;
    }
    // The start-up thread works the machine until it ends; the shut-down follows it.
    if (m_run.DeferExitToStartupEnd()) return TRUE;
    BeginShutdown();
    return TRUE;
}

void CVelkorDlg::BeginShutdown()
{
    m_run.MarkShutdownBegun();
    EnableDrawCenter(TRUE);
    if (m_pCurPage) m_pCurPage->ShowWindow(SW_HIDE);
    EnableWindow(FALSE);
    m_monitor.StopStatusThread();
    m_keys.SetOn(FALSE);
    (void)m_profile.WriteProfileInt("PRINTER", "RunFlag", 0);
    m_run.StartShutdown();
}

void CVelkorDlg::OnExit()
{
    // The automation object's release comes with the automation server.
    (void)RequestExit();
}

// ---- The system menu and the print records.

void CVelkorDlg::OnMainMenu()
{
    CRect area;
    (void)GetMenuWorkArea(&area);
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
    if (!chosen) return;
    // Said for whoever drives the program from outside: which command the operator chose.
    Logf(LogLevel::Info, "velkor", "the system menu's command %u is chosen", chosen);
    SendMessage(WM_COMMAND, MAKEWPARAM(int(chosen), 0), 0);
}

SystemCommandsView CVelkorDlg::CommandsView()
{
    SystemCommandsView view;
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
    if (m_pRecords) m_pRecords->EnableClear(level == kClearAccessLevel);
}

BOOL CVelkorDlg::MakePrintRecords()
{
    if (m_pRecords) return TRUE;
    if (!m_hooks.makePrintRecords) return FALSE;
    m_pRecords = m_hooks.makePrintRecords(this);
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
    wnd->MoveWindow(docked.left, docked.top, std::max(0, right - int(docked.left)), own.Height());
    wnd->ShowWindow(SW_SHOW);
}

void CVelkorDlg::OnPrintRecords()
{
    if (!MakePrintRecords()) return;
    m_pRecords->ShowDetail(FALSE);
    DockPrintRecords();
}

void CVelkorDlg::LogMenuButtonPlace()
{
    const CRect r = Layout().menuButton;
    Logf(LogLevel::Info, "velkor", "menu button at %d,%d size %dx%d", int(r.left), int(r.top), int(r.Width()),
         int(r.Height()));
}
