#include "app/mainwin/velkor_dlg.h"

#include "app/core/settings_file.h"
#include "app/mainwin/internal/live_preview.h"
#include "platform/ui/resource.h"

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

constexpr UINT kTabStrings[4] = {104, 105, 106, 107};
constexpr UINT kConnectionBitmap = 219, kMainIcon = 129;

// The edge-find button's tip on a table machine, where it is never enabled.
constexpr UINT kEdgeFindNeverText = 62508;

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
                                                m_calls, CommandsView(), *this, m_font)
{
    m_hMainIcon = CResourceChain::Get().LoadIcon(kMainIcon);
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
