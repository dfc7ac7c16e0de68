/*
 * Implements the calibration page and two helpers that the wizard's pages also use. The page edits
 * m_Work, a working copy of a configuration record, together with four bidirectional words. Most
 * handlers follow the same pattern: copy the settings' parameter block, let a calib function
 * change m_Work and the copy together, then hand the copy back with Take. Apply is different: it
 * gathers the page's inputs into calib::ApplyInput and stores them with settings.Apply. The wizard
 * is modeless and owned here; it reports its end with WM_ADJ_WIZARD_CLOSED, and this page then
 * deletes it and, after OK, reloads from the block.
 */
#include "app/machine/adjust_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/controls/medium_type_dlg.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/data_files.h"
#include "app/core/machine_config.h"
#include "app/core/printer_settings.h"
#include "app/core/run_settings.h"
#include "app/core/special_tasks.h"
#include "app/machine/calib_wizard_dlg.h"
#include "app/machine/internal/head_color_dlg.h"
#include "app/machine/step_chart.h"
#include "platform/kernel/log.h"
#include "platform/ui/menu.h"
#include "platform/ui/resource.h"

using namespace adjust_id;

UINT TrackCopySpeedMenu(CWnd* owner, CWnd* button, int currentSpeed)
{
    // Returns 0 without showing anything when the menu or its sub-menu fails to load. The chosen
    // item reaches owner as a command, which the page's command range sends to OnCopySpeed.
    CMenu menu;
    if (!menu.LoadMenu(kMenu)) return 0;
    CMenu* sub = menu.GetSubMenu(int(kCopySubMenu));
    if (!sub) return 0;
    // The current speed is used as an item position, so speed 1 greys the second item and a speed
    // can't be copied onto itself.
    sub->EnableMenuItem(UINT(currentSpeed), MF_BYPOSITION | MF_GRAYED | MF_DISABLED);
    CRect rc;
    button->GetWindowRect(&rc);
    return sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, rc.right, rc.top, owner);
}

namespace {

void FillList(CWnd* dialog, UINT id, std::initializer_list<const char*> items)
{
    // A missing control is skipped, and a list that already has entries is left as it is, so
    // calling this on every initialisation never duplicates items.
    auto* list = static_cast<CComboBox*>(dialog->GetDlgItem(int(id)));
    if (!list || list->GetCount() > 0) return;
    for (const char* item : items)
        list->AddString(item);
}

} // namespace

void FillSpeedList(CWnd* dialog, UINT id)
{
    // Three entries, so a selection maps to speed index 0, 1 or 2; every reader on the page clamps
    // to that range, which turns "no selection" (-1) into 0.
    FillList(dialog, id, {"低速", "中速", "高速"});
}

void FillDirectionList(CWnd* dialog, UINT id)
{
    // Two entries; the selection goes 0-based or 1-based to the prints, and OnDirection reads it
    // relative to bHomeRight.
    FillList(dialog, id, {"正向", "反向"});
}

BEGIN_MESSAGE_MAP(CAdjustPage, CDialog)
ON_BN_CLICKED(kCalibSet, OnCalibSet)
ON_CBN_SELCHANGE(kDirection, OnDirection)
ON_CBN_SELCHANGE(kSpeed, OnSpeed)
ON_BN_CLICKED(kApply, OnApply)
ON_BN_CLICKED(kReset, OnReset)
ON_BN_CLICKED(kMirror, OnMirror)
ON_BN_CLICKED(kCopySpeed, OnCopySpeedMenu)
ON_COMMAND_RANGE(kCopyToSpeed0, kCopyToSpeed2, OnCopySpeed)
ON_BN_CLICKED(kStepMenu, OnStepMenu)
ON_COMMAND_RANGE(kStepPrintFirst, kStepPrintLast, OnStepPrint)
ON_BN_CLICKED(kVerticalStep, OnVerticalStep)
ON_BN_CLICKED(kNozzleStatus, OnNozzleStatus)
ON_BN_CLICKED(kColourOffset, OnColourOffset)
ON_BN_CLICKED(kEnterOffsets, OnEnterOffsets)
ON_BN_CLICKED(kHeadYOffset, OnHeadYOffset)
ON_BN_CLICKED(kBidirMenu, OnBidirMenu)
ON_COMMAND_RANGE(kBidirPrintLow, kBidirPrintHigh, OnBidirPrint)
ON_BN_CLICKED(kMediumSteps, OnMediumSteps)
ON_BN_CLICKED(kWizard, OnWizard)
ON_MESSAGE(WM_STEP_FACTOR_EDITED, OnStepFactorsEdited)
ON_MESSAGE(WM_ADJ_WIZARD_CLOSED, OnWizardClosed)
ON_WM_HSCROLL()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CAdjustPage::CAdjustPage(CalibOwners owners, CWnd* parent) : CDialog(kTemplate, parent), m_owners(std::move(owners))
{
    // Gives m_Work defined values from construction, so the charts have a record to draw from the
    // start.
    calib::DefaultWorkingRecord(m_Work);
}

CAdjustPage::~CAdjustPage()
{
    // The page owns an open wizard; deleting a null pointer does nothing.
    delete m_pWizard;
}

void CAdjustPage::SetAccessLevel(BOOL anyLevel, BOOL)
{
    // Only the first flag is used; the second is ignored.
    for (UINT id : {kCopySpeed, kReset, kMirror})
        if (CWnd* w = GetDlgItem(int(id))) w->EnableWindow(anyLevel);
}

void CAdjustPage::RefreshCharts()
{
    // The colour chart's jet count is the product of nJetRate and nJetsPerGroup, for example 2 ×
    // 256 = 512.
    const int spot = int(m_owners.settings.Param().nSpotColours);
    m_Chart.SetReference(calib::ReferenceBlock(m_Work));
    m_Chart.m_pRecord = &m_Work;
    m_Chart.SetData(int(m_Work.nColours), int(m_Work.nGroups), int(m_Work.nSplitCount), &calib::WorkingBlock(m_Work),
                    m_Work.dwChannel, spot, int(m_Work.nJetRate * m_Work.nJetsPerGroup));
    m_StepChart.SetData(&m_Work);
    m_BigPass.Layout();
}

BOOL CAdjustPage::ExchangeData(BOOL save)
{
    // If the exchange fails, nothing else happens. Loading refreshes the charts after the controls
    // are filled; saving first writes the step chart's open edit and the colour chart's values
    // into m_Work.
    if (!UpdateData(save)) return FALSE;
    if (!save) {
        RefreshCharts();
    } else {
        m_StepChart.CommitEdit();
        m_Chart.ApplyToRecord();
    }
    return TRUE;
}

void CAdjustPage::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // Only words 1 to 3 have edits; word 0 still travels through LoadBidir and Apply.
    DDX_Text(dx, kBidirLow, m_fBidir[1]);
    DDX_Text(dx, kBidirMiddle, m_fBidir[2]);
    DDX_Text(dx, kBidirHigh, m_fBidir[3]);
    DDX_Check(dx, kGroupJoint, m_bGroupJoint);
    DDX_Check(dx, kCalibSet, m_bCalibSet);
    DDX_Check(dx, kRowMode, m_bRowMode);
}

BOOL CAdjustPage::OnInitDialog()
{
    const tag_PRINT_PARAM& p = m_owners.settings.Param();
    // These are set before the base initialisation, because that runs DoDataExchange(FALSE), which
    // writes them into the check boxes.
    m_bGroupJoint = int(p.bGroupJoint != 0);
    m_bCalibSet = int(p.nCalibSet != 0);
    CDialog::OnInitDialog();
    FillDirectionList(this, kDirection);
    FillSpeedList(this, kSpeed);
    if (auto* direction = static_cast<CComboBox*>(GetDlgItem(int(kDirection))))
        direction->SetCurSel(p.bHomeRight ? 1 : 0);
    // Low speed is selected, which matches m_nSpeed's initial 0.
    if (auto* speed = static_cast<CComboBox*>(GetDlgItem(int(kSpeed)))) speed->SetCurSel(0);

    m_Chart.m_nChannelLimit = p.nChannelCount;
    m_nMultiple = calib::ResolutionMultiple(p.fXDpi, m_owners.machineConfig.CalibDpi());
    m_Chart.m_nMultiple = m_nMultiple;
    m_Chart.SetRowsUnit(m_owners.machineConfig.RowsUnit());

    // The step chart unit is 48 at a Y resolution of 250 or more and 24 below it; for example, 300
    // gives 48.
    m_StepChart.m_nUnit = p.fYDpi >= 250.0f ? 48 : 24;
    // The custom controls take over the template's placeholders here, before RefreshCharts first
    // draws them.
    m_StepChart.SubclassDlgItem(kStepChart, this);
    m_StepChart.m_nGroupJets = int(p.nGroups * p.nJetsPerGroup);
    m_StepChart.m_nJets = int(p.nJetsPerGroup);
    m_StepChart.m_bGroupJoint = p.bGroupJoint != 0;
    m_BigPass.SubclassDlgItem(kBigPass, this);
    m_Chart.SubclassDlgItem(kChart, this);
    RefreshCharts();

    if (CWnd* w = GetDlgItem(int(kVerticalStep))) w->EnableWindow(TRUE);
    // Row mode is offered only when there are at least two splits, and a record with one split
    // never starts in it.
    const bool rows = p.nSplitCount >= 2;
    m_bRowMode = rows ? 1 : 0;
    if (CWnd* w = GetDlgItem(int(kRowMode))) w->ShowWindow(rows ? SW_SHOW : SW_HIDE);

    // Fills m_fBidir for the shown set; the UpdateData(FALSE) at the end puts the values into the
    // edits.
    calib::LoadBidir(p, m_bCalibSet != 0, m_nMultiple, m_fBidir);
    SetAccessLevel(m_owners.runSettings.AccessLevel() == 1, m_owners.runSettings.AccessLevel() > 1);

    // The chart as large as its content, within the parent's height (with room for its vertical bar).
    CRect need, chart;
    m_Chart.GetRequiredSize(&need);
    m_Chart.GetWindowRect(&chart);
    ScreenToClient(&chart);
    int width = need.Width(), height = need.Height();
    if (CWnd* parent = GetParent()) {
        CRect pc;
        parent->GetClientRect(&pc);
        // Example: with the chart's top at 100, a needed height of 700 and a parent height of 650,
        // 832 > 650, so the height becomes 518 and the width grows 16. std::max keeps a chart
        // lying below the parent from getting a negative height.
        if (chart.top + height + 32 > pc.Height()) {
            height = pc.Height() - chart.top - 32;
            width += 16;
        }
    }
    m_Chart.SetWindowPos(nullptr, 0, 0, width, std::max(height, 0), SWP_NOMOVE | SWP_NOZORDER);

    CRect client, last;
    GetClientRect(&client);
    if (CWnd* w = GetDlgItem(int(kVerticalStep))) {
        w->GetWindowRect(&last);
        ScreenToClient(&last);
        // The range is how far the vertical-step button's right edge, plus 8, reaches past the
        // client area; for example, a right edge of 1300 in a width of 1200 gives 108. At 0 or
        // less no bar is shown.
        m_nScrollRange = last.right + 8 - client.Width();
        if (m_nScrollRange > 0) {
            SetScrollRange(SB_HORZ, 0, m_nScrollRange);
            SetScrollPos(SB_HORZ, 0);
            ShowScrollBar(SB_HORZ, TRUE);
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

void CAdjustPage::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
    // Lines move 1, pages move 10, and the thumb sets the position; other codes are ignored.
    int next = m_nScrollPos;
    switch (code) {
    case SB_LINELEFT:
        next -= 1;
        break;
    case SB_LINERIGHT:
        next += 1;
        break;
    case SB_PAGELEFT:
        next -= 10;
        break;
    case SB_PAGERIGHT:
        next += 10;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        next = int(pos);
        break;
    default:
        return;
    }
    // Positions outside 0 to range-1 are dropped, not clamped, so a page step near either end does
    // nothing. With a range of 0 or less, every move is dropped.
    if (next < 0 || next >= m_nScrollRange) return;
    // dx is old minus new: scrolling right by 10 moves every child 10 to the left.
    const int dx = m_nScrollPos - next;
    m_nScrollPos = next;
    SetScrollPos(SB_HORZ, next);
    // The page's controls move by the difference.
    for (HWND h : GetChildren()) {
        CWnd* child = CWnd::FromHandle(h);
        CRect rc;
        child->GetWindowRect(&rc);
        ScreenToClient(&rc);
        child->SetWindowPos(nullptr, rc.left + dx, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

BOOL CAdjustPage::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, RGB(255, 255, 255));
    // Logging on every repaint relies on LogWizardButton filtering out repeats.
    LogWizardButton();
    return TRUE;
}

void CAdjustPage::LogWizardButton()
{
    // Where on the screen the wizard's button lies, logged when that changes.
    CWnd* button = GetDlgItem(int(kWizard));
    // A missing button or a hidden page logs nothing.
    if (!button || !IsWindowVisible()) return;
    CRect rc;
    button->GetWindowRect(&rc);
    char line[96];
    std::snprintf(line, sizeof line, "the calibration page's wizard button at %d,%d size %dx%d", rc.left, rc.top,
                  rc.Width(), rc.Height());
    // A text the same as the last one is not logged again; snprintf truncates it to the buffer.
    if (m_strLogged == line) return;
    m_strLogged = line;
    Log(LogLevel::Info, "velkor", m_strLogged);
}

BOOL CAdjustPage::Apply()
{
    // A failed exchange has told the operator which control; nothing reaches the block.
    if (!ExchangeData(TRUE)) return FALSE;
    // Works on a copy of the block; nothing is stored until settings.Apply.
    tag_PRINT_PARAM p = m_owners.settings.Param();
    p.nCalibSet = m_bCalibSet ? 1 : 0;
    // Commits an edit in progress so that its factors are part of the copy.
    m_BigPass.CommitEdit();
    calib::ApplyInput in;
    in.set1 = m_bCalibSet != 0;
    auto* speed = static_cast<CComboBox*>(GetDlgItem(int(kSpeed)));
    // Clamped so that no selection counts as low speed.
    in.speed = std::clamp(speed ? speed->GetCurSel() : 0, 0, 2);
    in.m = m_nMultiple;
    std::copy(m_fBidir, m_fBidir + calib::kBidirWords, in.bidir);
    std::memcpy(in.largePass, m_BigPass.m_fFactors, sizeof in.largePass);
    calib::Apply(m_Work, in, p);
    m_owners.settings.Apply(p, TRUE, TRUE);
    return TRUE;
}

void CAdjustPage::OnApply()
{
    // The result is ignored here; a failed exchange has already told the operator.
    Apply();
}

void CAdjustPage::OnCalibSet()
{
    auto* speed = static_cast<CComboBox*>(GetDlgItem(int(kSpeed)));
    const int s = std::clamp(speed ? speed->GetCurSel() : 0, 0, 2);
    // Read before UpdateData(TRUE), which overwrites m_bCalibSet with the clicked box's new state.
    const bool leaving = m_bCalibSet != 0;
    if (!UpdateData(TRUE)) return;
    // Chart edits go into m_Work first, so they are stored with the set being left.
    m_Chart.ApplyToRecord();
    // The box shows the set being entered; the working values still belong to the one being left.
    {
        tag_PRINT_PARAM changed = m_owners.settings.Param();
        calib::SwitchSet(m_Work, changed, leaving, s, m_nMultiple, m_fBidir);
        m_owners.settings.Take(changed);
    }
    // The other set is chosen explicitly, and UpdateData(FALSE) then shows the bidirectional
    // values that SwitchSet loaded.
    m_bCalibSet = leaving ? 0 : 1;
    UpdateData(FALSE);
    RefreshCharts();
}

void CAdjustPage::OnDirection()
{
    auto* direction = static_cast<CComboBox*>(GetDlgItem(int(kDirection)));
    const int sel = direction ? direction->GetCurSel() : 0;
    const bool homeRight = m_owners.settings.Param().bHomeRight != 0;
    // The chart's flag is true exactly when (sel == 0) equals homeRight: with home at the right,
    // the first entry sets it; otherwise the second entry does.
    m_Chart.SetDirection(homeRight ? (sel == 0) : (sel != 0));
}

void CAdjustPage::OnSpeed()
{
    auto* speed = static_cast<CComboBox*>(GetDlgItem(int(kSpeed)));
    const int next = std::clamp(speed ? speed->GetCurSel() : 0, 0, 2);
    // Choosing the current speed again does nothing; otherwise the chart's edits are written into
    // m_Work before SwitchSpeed gets the old and new index.
    if (next == m_nSpeed) return;
    m_Chart.ApplyToRecord();
    {
        tag_PRINT_PARAM changed = m_owners.settings.Param();
        calib::SwitchSpeed(m_Work, changed, m_bCalibSet != 0, m_nSpeed, next);
        m_owners.settings.Take(changed);
    }
    RefreshCharts();
}

void CAdjustPage::OnReset()
{
    if (ShowMsgBoxID(m_owners.runSettings, kResetQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // Asked only after a yes to the first question; a no here still resets, with all false.
    const bool all = ShowMsgBoxID(m_owners.runSettings, kResetAllQuestion, MB_YESNO) == IDYES;
    {
        tag_PRINT_PARAM changed = m_owners.settings.Param();
        calib::ResetToReference(m_Work, changed, all);
        m_owners.settings.Take(changed);
    }
    // The large-pass factors return to 1.0, 8 per row, only when the editor's window exists.
    if (m_BigPass.GetSafeHwnd()) {
        for (auto& row : m_BigPass.m_fFactors)
            std::fill(row, row + 8, 1.0f);
        m_BigPass.Invalidate();
    }
    RefreshCharts();
}

void CAdjustPage::OnMirror()
{
    if (ShowMsgBoxID(m_owners.runSettings, kMirrorQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES)
        m_Chart.MirrorDirection();
}

void CAdjustPage::OnCopySpeedMenu()
{
    if (CWnd* button = GetDlgItem(int(kCopySpeed))) TrackCopySpeedMenu(this, button, m_nSpeed);
}

void CAdjustPage::OnCopySpeed(UINT id)
{
    // The target is id minus kCopyToSpeed0; for example, 32804 gives speed 1.
    if (m_nSpeed > 2) return;
    {
        tag_PRINT_PARAM changed = m_owners.settings.Param();
        calib::CopySpeed(changed, m_bCalibSet != 0, m_nSpeed, int(id - kCopyToSpeed0));
        m_owners.settings.Take(changed);
    }
}

void CAdjustPage::OnStepMenu()
{
    tag_PrintHeadOpt* rec = m_owners.configSet.GetCurHeadOpt();
    // Without a current record no menu appears.
    if (!rec) return;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kStepPrintFirst, LoadStringId(kOnePassText));
    for (const calib::PassItem& item : calib::StepMenuItems(*rec))
        menu.AppendMenu(MF_STRING, kStepPrintFirst - 1 + UINT(item.passes), item.text.c_str());
    CRect rc;
    if (CWnd* button = GetDlgItem(int(kStepMenu))) button->GetWindowRect(&rc);
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, rc.right, rc.top, this);
}

void CAdjustPage::OnStepPrint(UINT id)
{
    // Applies first, so the print uses the page's values; if the apply fails, nothing is printed.
    if (!Apply()) return;
    m_owners.specialTasks.PrintStepAdjust(int(id - (kStepPrintFirst - 1)), m_bCalibSet);
}

void CAdjustPage::OnVerticalStep()
{
    if (!UpdateData(TRUE)) return;
    auto* direction = static_cast<CComboBox*>(GetDlgItem(int(kDirection)));
    // Only the exchange, with no apply, runs before this print; the direction is passed 0-based.
    m_owners.specialTasks.PrintVerticalStepPattern(m_bCalibSet, direction ? direction->GetCurSel() : 0);
}

void CAdjustPage::OnNozzleStatus()
{
    if (!UpdateData(TRUE)) return;
    auto* direction = static_cast<CComboBox*>(GetDlgItem(int(kDirection)));
    // Speed and direction are passed 1-based, so the middle speed becomes level 2. A refusal is
    // reported as error 385 when a report callback is set.
    if (!m_owners.specialTasks.PrintHeadStatus(m_bCalibSet, m_nSpeed + 1, (direction ? direction->GetCurSel() : 0) + 1))
        if (m_owners.report) m_owners.report(0, kNozzleStatusError, nullptr);
}

void CAdjustPage::EnterOffsets(int mode)
{
    CHeadColorDlg dlg(this);
    dlg.m_pRecord = &m_Work;
    dlg.m_nMode = mode;
    // Cancel changes nothing. Mode 2 adds the dialog's float head Y offsets; modes 0 and 1 add its
    // integer offsets, with the row-mode flag.
    if (dlg.DoModal() != IDOK) return;
    if (mode == 2)
        m_Chart.AddHeadYOffsets(dlg.m_Editor.m_fValues);
    else
        m_Chart.AddOffsets(dlg.m_Editor.m_nValues, m_bRowMode);
}

void CAdjustPage::OnColourOffset()
{
    auto* direction = static_cast<CComboBox*>(GetDlgItem(int(kDirection)));
    auto* speed = static_cast<CComboBox*>(GetDlgItem(int(kSpeed)));
    // Read before Apply. s + 1 is clamped to 1..3, so no selection prints at speed 1.
    const int d = direction ? direction->GetCurSel() : 0, s = speed ? speed->GetCurSel() : 0;
    if (!Apply()) return;
    // Offsets are entered only when the print was accepted.
    if (m_owners.specialTasks.PrintColorOffsetPattern(d, std::clamp(s + 1, 1, 3), m_bCalibSet, m_bRowMode))
        EnterOffsets(m_bRowMode ? 1 : 0);
}

void CAdjustPage::OnEnterOffsets()
{
    if (!UpdateData(TRUE)) return;
    // Lets the operator enter offsets for a pattern already printed; the exchange first refreshes
    // m_bRowMode.
    EnterOffsets(m_bRowMode ? 1 : 0);
}

void CAdjustPage::OnHeadYOffset()
{
    // There is no exchange or apply before this print, and the dialog opens only if the print was
    // accepted.
    if (m_owners.specialTasks.PrintHeadYOffsetPattern()) EnterOffsets(2);
}

void CAdjustPage::OnBidirMenu()
{
    CMenu menu;
    if (!menu.LoadMenu(kMenu)) return;
    CMenu* sub = menu.GetSubMenu(int(kBidirSubMenu));
    if (!sub) return;
    CRect rc;
    if (CWnd* button = GetDlgItem(int(kBidirMenu))) button->GetWindowRect(&rc);
    sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, rc.right, rc.top, this);
}

void CAdjustPage::OnBidirPrint(UINT id)
{
    if (!UpdateData(TRUE)) return;
    // Maps the three ids to 1..3; for example, 32810 gives 2.
    m_owners.specialTasks.PrintBidirPattern(int(id - kBidirPrintLow) + 1, m_bCalibSet, m_bRowMode);
}

void CAdjustPage::OnMediumSteps()
{
    // The result is ignored, so a failed exchange still opens the dialog with the last values in
    // m_Work.
    ExchangeData(TRUE);
    CMediumTypeDlg dlg(m_owners.dataFiles, m_owners.runSettings, this);
    std::memcpy(dlg.m_Record.dwCalib, m_Work.fStdStep, sizeof dlg.m_Record.dwCalib);
    dlg.m_Record.fYFeedScale = m_owners.settings.Param().fYFeedScale;
    dlg.m_Record.fYStepScale = m_owners.settings.Param().fYStepScale;
    // Continues only on IDYES with a valid choice; only the step chart is redrawn afterwards.
    if (dlg.DoModal() != IDYES || dlg.m_nChosen < 0) return;
    const tag_Medium_Property* medium = m_owners.dataFiles.Media().GetAt(dlg.m_nChosen);
    if (!medium) return;
    float factors[calib::kStepFactors];
    std::memcpy(factors, medium->dwCalib, sizeof factors);
    {
        tag_PRINT_PARAM changed = m_owners.settings.Param();
        calib::TakeMediumSteps(factors, medium->fYFeedScale, medium->fYStepScale, m_Work, changed);
        m_owners.settings.Take(changed);
    }
    m_StepChart.SetData(&m_Work);
}

LRESULT CAdjustPage::OnStepFactorsEdited(WPARAM, LPARAM)
{
    {
        tag_PRINT_PARAM changed = m_owners.settings.Param();
        // Sent when the step chart's factors were edited: they are copied from m_Work into the
        // block.
        calib::StoreStepFactors(m_Work.fStdStep, changed);
        m_owners.settings.Take(changed);
    }
    return 0;
}

void CAdjustPage::OnWizard()
{
    // Only one wizard at a time, and none opens if the exchange fails.
    if (m_pWizard || !UpdateData(TRUE)) return;
    m_pWizard = new CCalibWizardDlg(m_owners.settings, m_owners.runSettings, m_owners.machineConfig, m_owners.configSet,
                                    m_owners.specialTasks, m_owners.stepRateChanged, this);
    m_pWizard->m_pOwner = this;
    // The pages read m_bCalibSet through these pointers, so they follow the set selected while the
    // wizard is open.
    m_pWizard->m_pSetSwitch = &m_bCalibSet;
    m_pWizard->m_ColorOffsetPage.m_pSetSwitch = &m_bCalibSet;
    m_pWizard->m_BidirPage.m_pSetSwitch = &m_bCalibSet;
    // If creation fails, the object is deleted, and a later click can try again.
    if (!m_pWizard->Create(CCalibWizardDlg::kTemplate, this)) {
        delete m_pWizard;
        m_pWizard = nullptr;
        return;
    }
    m_pWizard->CenterWindow();
    m_pWizard->ShowWindow(SW_SHOW);
    m_pWizard->LogPlaces();
}

LRESULT CAdjustPage::OnWizardClosed(WPARAM wParam, LPARAM)
{
    if (m_pWizard) {
        // Reached by a posted message, so the wizard's own handler has already returned when it is
        // destroyed and deleted.
        m_pWizard->DestroyWindow();
        delete m_pWizard;
        m_pWizard = nullptr;
    }
    // Only an OK (1) reloads m_Work and m_fBidir from the block for the current set and speed,
    // then the charts and the controls; this returns 1 then, and 0 otherwise.
    if (wParam != 1) return 0;
    auto* speed = static_cast<CComboBox*>(GetDlgItem(int(kSpeed)));
    calib::ReloadFromBlock(m_Work, m_owners.settings.Param(), m_bCalibSet != 0, speed ? speed->GetCurSel() : 0,
                           m_nMultiple, m_fBidir);
    RefreshCharts();
    UpdateData(FALSE);
    return 1;
}
