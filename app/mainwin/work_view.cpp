/*
 * Drives the print work panel: it builds skin buttons, fills the speed, direction and start-mode
 * combo boxes from the printer parameters, and shows the job's details, pass progress, rate and
 * time left. ShowTaskStarted records the pass total and the first pass that UpdateProgress reads,
 * and it disables the carriage and pattern buttons, which UpdateProgress may enable again when the
 * job ends or stops. User edits go back through the printer settings, the print road or the
 * machine, with start positions converted from the UI unit to millimetres. Machine types 1 and 2
 * get a table template with a Y start field.
 */
#include "app/mainwin/work_view.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/run_settings.h"
#include "app/core/special_tasks.h"
#include "app/mainwin/double_print_dlg.h"
#include "app/mainwin/queue_list_view.h"
#include "common/print_param.h"
#include "common/record_flags.h"
#include "common/task_records.h"
#include "common/units.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource.h"

namespace {

// Each entry i is subclassed into m_texts[i] in OnInitDialog.
constexpr UINT kTextIds[8] = {kWvRate,     kWvState,      kWvSize,    kWvProgress,
                              kWvTaskName, kWvResolution, kWvOptions, kWvRipName};
// State texts, option texts and the start-position modes.
// The job's state; an ended job (finished, or a handed-over job stopped) has a text of its own: the queue's text
// 51463 says a row was stopped, which a finished job was not.
constexpr UINT kStatePrinting = 51460, kStatePaused = 51461, kStateEnded = 52817, kStateStopped = 51466;
constexpr UINT kOptionCrop = 51562, kOptionCopies = 51563, kOptionWhiteOnly = 51712;
// FillCombos lists carriage then edge, swapping the two when the home side is right; the other
// mode stays third, and the stored mode is the list index plus one.
constexpr UINT kStartModeCarriage = 51761, kStartModeEdge = 51762, kStartModeOther = 51763;
// The speed levels 1..3 and the three print directions (both ways, then the two fixed ones).
constexpr UINT kSpeedTexts[3] = {51551, 51550, 51549};
constexpr UINT kDirectionTexts[3] = {51970, 51971, 51972};
constexpr COLORREF kViewBackground = RGB(236, 240, 246);
// 2^31, the first float beyond what an int holds.
constexpr float kIntRangeEnd = 2147483648.0f;

const char* UnitText(UINT unit)
{
    return unit == kUnitInch ? "inch" : unit == kUnitMil ? "mil" : "mm";
}

// The level figure of a bits-per-pixel value: 2, 4 or 8.
int LevelFigure(int bits)
{
    // For example 1 gives 2, 2 or 3 give 4, and 4 or more give 8.
    return bits <= 1 ? 2 : bits <= 3 ? 4 : 8;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
    // Output beyond 255 characters is cut; vsnprintf still ends the buffer with a terminator.
    char buf[256];
    va_list args;
    va_start(args, fmt);
    (void)std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// The file name part of a path.
std::string FileNameOf(const char* path)
{
    // Only '/' separates; a path with none comes back whole, and one ending in '/' gives an empty
    // name.
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

BEGIN_MESSAGE_MAP(CWorkView, CQVDialogEx)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_COMMAND(kWvOpenFiles, OnOpenFiles)
ON_COMMAND(kWvDoublePrint, OnDoublePrint)
ON_COMMAND(kWvStartFromCarriage, OnStartFromCarriage)
ON_COMMAND(kWvPrintPattern, OnPrintPattern)
ON_UPDATE_COMMAND_UI(kWvButtonRow, OnUpdateQueueIdle)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_CBN_SELCHANGE(kWvSpeed, OnLevelChange)
ON_CBN_SELCHANGE(kWvStartMode, OnStartModeChange)
ON_CBN_SELCHANGE(kWvDirection, OnDirectionChange)
ON_EN_CHANGE(kWvStartX, OnStartXChange)
ON_EN_CHANGE(kWvStartY, OnStartYChange)
END_MESSAGE_MAP()

CWorkView::CWorkView(CPrintRoad& road, CPrinterSettings& settings, CMachineOps& machine, CSpecialTasks& specialTasks,
                     const CProgramFiles& files, const CRunSettings& runSettings, const CMachineConfig& machineConfig,
                     ErrorReport report)
    : m_road(road), m_settings(settings), m_machine(machine), m_specialTasks(specialTasks), m_files(files),
      m_runSettings(runSettings), m_machineConfig(machineConfig), m_report(std::move(report)), m_picture(&machineConfig)
{
}

CWorkView::~CWorkView()
{
    // Destroys the window if the object goes before it.
    if (m_hWnd) DestroyWindow();
}

UINT CWorkView::TemplateFor(uint32_t machineType)
{
    return machineType == 1 || machineType == 2 ? kWorkViewTableTemplate : kWorkViewTemplate;
}

BOOL CWorkView::CreateView(CWnd* parent)
{
    const uint32_t type = m_machineConfig.MachineType();
    m_bTable = type == 1 || type == 2;
    m_picture.SetBkColor(RGB(255, 255, 255));
    EnableMoveWnd(FALSE);
    EnableClsBtn(FALSE);
    SetCustomDialog();
    SetBkColor(kViewBackground);
    return Create(TemplateFor(type), parent);
}

void CWorkView::DoDataExchange(CDataExchange* dx)
{
    CQVDialogEx::DoDataExchange(dx);
    DDX_Control(dx, kWvPicture, m_picture);
    DDX_Control(dx, kWvLed, m_led);
    DDX_Text(dx, kWvStartX, m_fStartX);
    // The Y start is exchanged only on the table template; elsewhere m_fStartY stays out of data
    // exchange.
    if (m_bTable) DDX_Text(dx, kWvStartY, m_fStartY);
}

BOOL CWorkView::OnInitDialog()
{
    m_nUnit = m_runSettings.UiUnit();
    m_fStartX = MmToUnit(m_settings.Param().fStartX, int(m_nUnit));
    m_fStartY = MmToUnit(m_settings.Param().fStartY, int(m_nUnit));
    SetUiUnitTxt(UnitText(m_nUnit));
    CQVDialogEx::OnInitDialog();
    m_led.SetText("00:00:00");
    LayOutButtons();
    (void)m_progress.SubclassDlgItem(kWvProgressBar, this);
    for (size_t i = 0; i < std::size(kTextIds); ++i)
        (void)m_texts[i].SubclassDlgItem(kTextIds[i], this);
    FillCombos();
    // Set last, so edit-change notifications raised while the dialog starts up are ignored by
    // OnStartXChange and OnStartYChange.
    m_bInitialised = true;
    return TRUE;
}

void CWorkView::LayOutButtons()
{
    CWnd* anchor = GetDlgItem(kWvButtonRow);
    // Without the anchor no buttons are created; every later use of m_buttons checks m_hWnd first.
    if (!anchor) return;
    CRect row;
    anchor->GetWindowRect(&row);
    ScreenToClient(&row);
    const uint32_t type = m_machineConfig.MachineType();
    // The double-print button appears only when the machine is not type 1 and the config option
    // bit is set.
    const bool doublePrint = type != 1 && (m_settings.Param().dwConfigOptions & config_opt::kDoublePrint) != 0;
    int gap = kWvButtonGap;
    // Without it the remaining buttons spread with the wider gap, starting shifted right.
    if (!doublePrint) {
        gap = kWvButtonGapWide;
        row.OffsetRect(kWvButtonShift, 0);
    }
    struct ButtonLook
    {
        UINT id, text, normal, hot, pressed, disabled;
        bool shown;
    };
    // Entry i goes to m_buttons[i]; other methods address the start-from-carriage button as index
    // 2 and the pattern button as index 3.
    const ButtonLook looks[4] = {
        {kWvOpenFiles, 51704, 172, 173, 172, 183, true},
        {kWvDoublePrint, 129, 330, 330, 330, 331, doublePrint},
        {kWvStartFromCarriage, 51560, 273, 272, 273, 271, true},
        {kWvPrintPattern, 51565, 185, 188, 185, 186, true},
    };
    int x = row.left;
    for (int i = 0; i < 4; ++i) {
        const ButtonLook& s = looks[i];
        // A hidden or failed button takes no space: x advances only after a created one.
        if (!s.shown) continue;
        CSkinBtn& b = m_buttons[i];
        // Each button has the anchor's size; with a 60-wide anchor at left 10 and gap g, the next
        // one starts at 70 + g.
        if (!b.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(x, row.top, x + row.Width(), row.bottom), this,
                      s.id))
            continue;
        b.SetImage(s.normal, s.hot, s.pressed, s.disabled);
        b.SetImgAlignMode(1);
        b.EnableHotRect(FALSE);
        b.SetButtonText(s.text, nullptr, CPoint(0, 36), DT_CENTER | DT_SINGLELINE);
        x += row.Width() + gap;
    }
    // On table machines the carriage button starts disabled.
    if (m_bTable && m_buttons[2].m_hWnd) m_buttons[2].EnableWindow(FALSE);
}

CComboBox* CWorkView::Combo(UINT id)
{
    // Null when the item is missing or is not a combo box; every caller checks.
    return dynamic_cast<CComboBox*>(GetDlgItem(id));
}

void CWorkView::FillCombos()
{
    const tag_PRINT_PARAM* p = &m_settings.Param();
    if (CComboBox* speed = Combo(kWvSpeed)) {
        speed->ResetContent();
        for (UINT id : kSpeedTexts)
            (void)speed->AddString(LoadStringId(id));
        (void)speed->SetCurSel(p ? int(p->nSpeedLevel) - 1 : 0);
    }
    if (CComboBox* direction = Combo(kWvDirection)) {
        direction->ResetContent();
        for (UINT id : kDirectionTexts)
            (void)direction->AddString(LoadStringId(id));
        int sel = 0;
        // With fixed direction off the index is 0 (both ways); with it on, a nonzero
        // nFixedDirection picks 1 only for a positive bHomeRight, else 2, and a zero one picks 2
        // for any nonzero bHomeRight, else 1.
        if (p && p->bFixedDirection != 0) {
            const int reversed = int32_t(p->bHomeRight);
            if (p->nFixedDirection != 0)
                sel = reversed > 0 ? 1 : 2;
            else
                sel = reversed != 0 ? 2 : 1;
        }
        (void)direction->SetCurSel(sel);
    }
    if (CComboBox* mode = Combo(kWvStartMode)) {
        mode->ResetContent();
        const bool reversed = p && p->bHomeRight != 0;
        (void)mode->AddString(LoadStringId(reversed ? kStartModeEdge : kStartModeCarriage));
        (void)mode->AddString(LoadStringId(reversed ? kStartModeCarriage : kStartModeEdge));
        (void)mode->AddString(LoadStringId(kStartModeOther));
        (void)mode->SetCurSel(p ? int(p->nStartMode) - 1 : 0);
    }
}

BOOL CWorkView::ShowTaskInfo(const tag_PRINT_TASKITEM* task)
{
    if (!task) return FALSE;
    (void)m_picture.ShowTaskLayout(task);
    // szName may fill its array with no terminator; the extra zeroed byte ends the copy.
    char name[sizeof task->szName + 1] = {};
    std::memcpy(name, task->szName, sizeof task->szName);
    SetDlgItemText(kWvTaskName, name);
    const tag_TASK_SETTINGS& s = task->Settings;
    const float nx = s.fRepeatX, ny = s.fRepeatY;
    // Repeats times the crop size plus a gap between copies, with the copy count rounded up; crop
    // 0 to 100 with 3 repeats and gap 5 gives 300 + 2 × 5 = 310.
    const float width = (s.fCropX1 - s.fCropX0) * nx + float(int(nx + 0.99f) - 1) * s.fGapX;
    const float height = (s.fCropY1 - s.fCropY0) * ny + float(int(ny + 0.9999f) - 1) * s.fGapY;
    const tag_PRT_IMAGE_HEAD& info = task->ImageInfo;
    SetDlgItemText(kWvResolution, Format("X:%d%s Y:%d C:%d G:%dL", info.nXDpi, "", info.nYDpi, info.nPlanes,
                                         LevelFigure(info.nBitsPerPixel))
                                      .c_str());
    SetDlgItemText(kWvSize, Format("%0.2fmm X %0.2fmm", double(width), double(height)).c_str());
    // With no source or no matching RIP item the RIP name field keeps its earlier text.
    if (m_machineConfig.TaskSource())
        if (const tag_RIPITEM* item =
                m_machineConfig.TaskSource()->GetRipMan()->GetRipItemBySignature(info.dwSignature))
            SetDlgItemText(kWvRipName, item->szName);
    std::string options;
    if (s.dwProcFlags & proc_flag::kCrop) options += std::string(LoadStringId(kOptionCrop)) + " ";
    if (s.dwProcFlags & proc_flag::kTiling) options += std::string(LoadStringId(kOptionCopies)) + " ";
    if (task->bWhiteOnly) options += std::string(LoadStringId(kOptionWhiteOnly)) + " ";
    // The pass count always comes last, so with no flags the text is just, say, "4PASS".
    options += Format("%dPASS", int(s.nPassCount));
    SetDlgItemText(kWvOptions, options.c_str());
    return TRUE;
}

void CWorkView::ShowTaskStarted(const tag_PRINT_TASKITEM* task)
{
    if (!task) return;
    (void)ShowTaskInfo(task);
    const char* path = task->Images[0].szPath;
    // strnlen keeps the read inside the path array when it has no terminator.
    std::string shown(path, strnlen(path, sizeof task->Images[0].szPath));
    // For print files the mark rectangle is cleared and only the file name is shown.
    if (task->Images[0].nMode & image_mode::kPrintFile) {
        m_picture.SetMarkRect(nullptr);
        shown = FileNameOf(shown.c_str());
    }
    // A job a RIP handed over has no file: its task's own name stays.
    if (!shown.empty()) SetDlgItemText(kWvTaskName, shown.c_str());
    m_nTotalPasses = int(task->nTotalPasses);
    // A resumed job counts its time left from its start pass; any other job counts from pass 0.
    m_nFirstPass = (task->dwTaskFlags & task_flag::kResume) ? int(task->nStartPass) : 0;
    SetDlgItemText(kWvState, LoadStringId(kStatePrinting));
    SetDlgItemText(kWvProgress, Format("0/%d (0%%)", m_nTotalPasses).c_str());
    SetDlgItemText(kWvRate, Format("0 %s", LoadStringId(kRateUnitText).GetString()).c_str());
    if (m_progress.m_hWnd) {
        // The whole pass count as the range: a job may have more passes than a 16-bit range holds.
        m_progress.SetRange32(0, m_nTotalPasses);
        (void)m_progress.SetStep(1);
        (void)m_progress.SetPos(0);
    }
    m_picture.ShowProgressLine(0);
    // The carriage and pattern buttons stay off while the job runs; UpdateProgress turns them back
    // on at states 0 and 3.
    for (int i : {2, 3})
        if (m_buttons[i].m_hWnd) m_buttons[i].EnableWindow(FALSE);
}

void CWorkView::UpdateProgress(int state, int pass, float rate, float length, UINT elapsed, UINT flags)
{
    if (flags & kWorkShowProgress) {
        // pass is zero-based: pass 9 of 100 gives n = 10, f = 0.1 and "10/100 (10%)"; with no
        // total f is 1.
        const int n = pass + 1;
        float f = m_nTotalPasses > 0 ? float(n) / float(m_nTotalPasses) : 1.0f;
        // Clamped so the percentage never passes 100.
        if (f > 1.0f) f = 1.0f;
        m_picture.ShowProgressLine(f);
        if (m_progress.m_hWnd) (void)m_progress.SetPos(n);
        SetDlgItemText(kWvProgress, Format("%d/%d (%d%%)", n, m_nTotalPasses, int(f * 100)).c_str());
        SetDlgItemText(kWvRate, Format("%0.2f %s  %0.2f %s", double(rate), LoadStringId(kRateUnitText).GetString(),
                                       double(length / 1000), LoadStringId(kLengthUnitText).GetString())
                                    .c_str());
        // The time left at the rate since this run started (a resumed job's elapsed time counts from the resume,
        // its passes from the start pass), held to what an int holds: early in a long job, or in one that has
        // stalled, the figure can be far beyond it.
        const int done = n - std::min(m_nFirstPass, n);
        const int remaining = std::max(m_nTotalPasses - n, 0);
        // Passes left times elapsed per pass done: with 100 passes, first pass 0, n 10 and elapsed
        // 60 this is 90 × 60 / 10 = 540, shown as 00:09:00; before any pass is done it is 0.
        const float left = done > 0 ? float(remaining) * float(elapsed) / float(done) : 0.0f;
        const int r = left < kIntRangeEnd ? int(left) : INT_MAX;
        // Hours are not capped, so that field can show more than two digits.
        m_led.SetText(Format("%02d:%02d:%02d", r / 3600, (r % 3600) / 60, r % 60).c_str());
    }
    if (flags & kWorkShowState) {
        // States: 0 ended, 1 printing, 2 paused, 3 stopped; any other value leaves the texts
        // alone.
        switch (state) {
        case 0:
            if (m_progress.m_hWnd) (void)m_progress.SetPos(0);
            SetDlgItemText(kWvProgress, "");
            SetDlgItemText(kWvState, LoadStringId(kStateEnded));
            m_picture.ShowProgressLine(-1);
            m_led.SetText("00:00:00");
            break;
        case 1:
            SetDlgItemText(kWvState, LoadStringId(kStatePrinting));
            break;
        case 2:
            SetDlgItemText(kWvState, LoadStringId(kStatePaused));
            break;
        case 3:
            m_picture.ShowProgressLine(-1);
            SetDlgItemText(kWvState, LoadStringId(kStateStopped));
            break;
        default:
            break;
        }
        if (state == 0 || state == 3) {
            const uint32_t type = m_machineConfig.MachineType();
            // The carriage button comes back only on type 0 machines; the pattern button comes
            // back on all.
            if (m_buttons[2].m_hWnd && type == 0) m_buttons[2].EnableWindow(TRUE);
            if (m_buttons[3].m_hWnd) m_buttons[3].EnableWindow(TRUE);
        }
    }
}

void CWorkView::OnOpenFiles()
{
    CFileDialog dlg(TRUE, "*.pr*", nullptr,
                    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_EXPLORER,
                    m_files.PrintFilter().c_str(), this);
    if (dlg.DoModal() != IDOK) return;
    // Each chosen file is added to the road in order, and its result is not checked.
    for (const std::string& path : dlg.GetPathNames())
        (void)m_road.AddPrintFile(path.c_str(), FALSE);
}

void CWorkView::OnDoublePrint()
{
    // The modeless dialog is created on first use and kept; if Create fails nothing is kept and
    // the next click tries again.
    if (!m_pDoublePrint) {
        auto dlg = std::make_unique<CDoublePrintDlg>(m_road, m_settings, this);
        dlg->LoadFromParams();
        if (!dlg->Create(kDoublePrintTemplate, this)) return;
        dlg->CenterWindow();
        m_pDoublePrint = std::move(dlg);
    }
    m_pDoublePrint->ShowWindow(SW_SHOW);
}

void CWorkView::OnStartFromCarriage()
{
    tag_PRINT_PARAM p = m_settings.Param();
    // Worked in 64 bits, with the carriage position read as unsigned before subtracting.
    const int64_t dots =
        int64_t(p.nEdgeOffset) + int64_t(p.Media.nStartEdge) - int64_t(uint32_t(m_machine.CarriagePosition()));
    const float x = DotsToMm(int(dots), p.fXDpi);
    // Mode 2 is combo index 1, which is selected at the end.
    p.nStartMode = 2;
    p.fStartX = x;
    m_fStartX = MmToUnit(x, int(m_nUnit));
    if (m_bTable) {
        const float y = DotsToMm(m_machine.CurYPosition() / 48, p.fYDpi);
        p.fStartY = y;
        m_fStartY = MmToUnit(y, int(m_nUnit));
    }
    // Take stores the changed copy, and UpdateData(FALSE) then shows the new start values.
    m_settings.Take(p);
    UpdateData(FALSE);
    if (CComboBox* mode = Combo(kWvStartMode)) (void)mode->SetCurSel(1);
}

void CWorkView::OnPrintPattern()
{
    CComboBox* speed = Combo(kWvSpeed);
    CComboBox* direction = Combo(kWvDirection);
    // Missing combos fall back to level 1 and direction 0.
    const int level = speed ? speed->GetCurSel() + 1 : 1;
    const int dir = direction ? direction->GetCurSel() : 0;
    // A failure is reported only when an error callback was given.
    if (!m_specialTasks.PrintHeadStatus(TRUE, level, dir) && m_report) m_report(0, kNozzlePrintFailed, nullptr);
}

void CWorkView::OnUpdateQueueIdle(CCmdUI* ui)
{
    const bool idle = m_machine.PrintStatus() == 0;
    // The window three levels up is the queue's list window only where the view is placed so.
    CWnd* up = GetParent();
    // The parent plus two more steps reaches the window three levels up.
    for (int i = 0; i < 2 && up; ++i)
        up = up->GetParent();
    auto* queue = dynamic_cast<CQueueListView*>(up);
    // Enabled only when the machine is idle and that window is a queue list holding no tasks.
    ui->Enable(idle && queue && !queue->HasTasks());
}

LRESULT CWorkView::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // Runs the update handlers for the dialog's controls, such as OnUpdateQueueIdle for the button
    // row.
    UpdateDialogControls(this, this, FALSE);
    return 0;
}

void CWorkView::OnLevelChange()
{
    CComboBox* speed = Combo(kWvSpeed);
    if (!speed) return;
    // A level the road refuses puts the selection back to the stored level.
    if (!m_road.SetSpeedLevel(speed->GetCurSel() + 1)) (void)speed->SetCurSel(int(m_settings.Param().nSpeedLevel) - 1);
}

void CWorkView::OnStartModeChange()
{
    CComboBox* mode = Combo(kWvStartMode);
    if (mode) {
        tag_PRINT_PARAM changed = m_settings.Param();
        // Stored as the list index plus one, whatever order FillCombos gave the entries.
        changed.nStartMode = uint32_t(mode->GetCurSel() + 1);
        m_settings.Take(changed);
    }
}

void CWorkView::OnDirectionChange()
{
    CComboBox* direction = Combo(kWvDirection);
    if (direction) (void)m_settings.SetPrintDirection(direction->GetCurSel());
}

void CWorkView::OnStartXChange()
{
    if (!m_bInitialised) return;
    const float previous = m_fStartX;
    // Text that fails validation is replaced by the last good value.
    if (!UpdateData(TRUE)) {
        m_fStartX = previous;
        UpdateData(FALSE);
        return;
    }
    const float mm = UnitToMm(m_fStartX, int(m_nUnit));
    {
        tag_PRINT_PARAM changed = m_settings.Param();
        changed.fStartX = mm;
        m_settings.Take(changed);
    }
    // The X start also goes straight into the machine's driver parameters.
    m_machine.DriverParameter()->fStartX = mm;
}

void CWorkView::OnStartYChange()
{
    if (!m_bInitialised || !m_bTable) return;
    const float previous = m_fStartY;
    if (!UpdateData(TRUE)) {
        m_fStartY = previous;
        UpdateData(FALSE);
        return;
    }
    {
        tag_PRINT_PARAM changed = m_settings.Param();
        changed.fStartY = UnitToMm(m_fStartY, int(m_nUnit));
        m_settings.Take(changed);
    }
}

void CWorkView::SetStartPosition(float xMm, float yMm)
{
    if (m_hWnd) (void)UpdateData(TRUE);
    m_fStartX = MmToUnit(xMm, int(m_nUnit));
    m_fStartY = MmToUnit(yMm, int(m_nUnit));
    if (m_hWnd) UpdateData(FALSE);
}

void CWorkView::SetUnit(UINT unit, LPCTSTR text)
{
    SetUiUnitTxt(text);
    m_nUnit = unit;
    const int appUnit = int(m_runSettings.UiUnit());
    m_fStartX = MmToUnit(m_settings.Param().fStartX, appUnit);
    m_fStartY = MmToUnit(m_settings.Param().fStartY, appUnit);
    if (m_hWnd) UpdateData(FALSE);
}

void CWorkView::SetSpeedLevel(int level)
{
    // Levels below 1 are ignored; level 1 selects index 0.
    if (level < 1) return;
    if (CComboBox* speed = Combo(kWvSpeed)) (void)speed->SetCurSel(level - 1);
}

void CWorkView::OnSize(UINT type, int cx, int cy)
{
    CQVDialogEx::OnSize(type, cx, cy);
    if (!m_picture.m_hWnd) return;
    CRect r;
    m_picture.GetWindowRect(&r);
    ScreenToClient(&r);
    // The layout picture keeps its left and top and reaches to 20 pixels from the right and the bottom edges.
    m_picture.MoveWindow(r.left, r.top, std::max(cx - 20 - r.left, 0), std::max(cy - 20 - r.top, 0));
}

void CWorkView::OnDestroy()
{
    if (m_pDoublePrint) {
        // The modeless double-print dialog goes with the view.
        if (m_pDoublePrint->m_hWnd) m_pDoublePrint->DestroyWindow();
        m_pDoublePrint.reset();
    }
    // Cleared so change notifications from the closing controls are ignored.
    m_bInitialised = false;
    CQVDialogEx::OnDestroy();
}
