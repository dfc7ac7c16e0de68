/*
 * Implements the media dialogs: a list that saves, renames, deletes and picks CMediumMan records,
 * the measurement result, a media position dialog that jogs the carriage height and moves the
 * detector, a carriage lifter, and a thickness dialog that runs the measure-and-load sequence.
 * Machine work goes two ways. Queued operations go through MediaDlgOwners::runMachineOp behind a
 * wait text, and direct calls go to a CMediaMachine, either the one given or a CDriverMediaMachine
 * over CMachineOps. Results go into the printer settings through Param and Take and, when the
 * driver has one, into its current parameter block. The thickness dialog opens the lifter and
 * position dialogs modally from its own handlers.
 */
#include "app/controls/media_dlgs.h"

#include "app/core/machine_config.h"
#include "app/core/start_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/controls/msg_box_dlg.h"
#include "app/core/main_dlg_link.h"
#include "app/core/media_ops.h"
#include "app/core/printer_settings.h"
#include "common/job_records.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "platform/kernel/system.h"
#include "platform/ui/wnd.h"

namespace {

// The file of a medium's name in the manager's folder, for the messages of a failed save.
std::string MediumFile(const CMediumMan& media, const std::string& name)
{
    // Builds the folder path plus name and the manager's extension, which is the path
    // ShowRecordNotSaved reports.
    return JoinPath(media.Folder(), name + CMediumMan::kExt);
}

constexpr COLORREF kMediaDlgBody = RGB(0xE8, 0xEB, 0xEC);
constexpr COLORREF kCaptionText = RGB(255, 255, 255);
constexpr UINT kHeightZeroText = 51748;
constexpr UINT kMoveText = 51749;
constexpr UINT kDetectText = 51746;
constexpr UINT kHeightPrintText = 51747;
constexpr UINT kDetectFailed = 147;
// Machine types: a flatbed table and a roll machine.
constexpr uint32_t kTableMachine = 1;
constexpr uint32_t kRollMachine = 2;
// Axes of ManualMove and ManualStopMove.
constexpr unsigned kMoveAxisY = 1;
constexpr unsigned kMoveAxisHeight = 2;
constexpr unsigned kStopAxisHeight = 0;
constexpr unsigned kStopAxisAll = 3;
// GetMotionState: X or Y moving.
constexpr uint32_t kXOrYMoving = 2 | 8;
// Y positions from the main link and Y move targets count 48 units a feed row, while MmToDots with
// the Y DPI gives rows.
constexpr int kYUnitsPerDot = 48;
// The X position counts down from this home value, so kXHomeCount - x is the distance from home in
// dots.
constexpr int32_t kXHomeCount = 80000000;
// The carriage-height count the detector's trigger counts from.
constexpr int32_t kHeightCountZero = 32768;
// Millimetres a count when neither direction gives its counts per millimetre (the detector's own step).
constexpr float kDefaultMmPerCount = 0.035278f;

// Passes each CMediaMachine call to the application's CMachineOps with the same arguments and
// returns its result.
class CDriverMediaMachine : public CMediaMachine
{
  public:
    explicit CDriverMediaMachine(CMachineOps& machine) : m_machine(machine) {}
    int GetRollMode() override { return m_machine.RollMode(); }
    int SetRollOrFlatMode(int mode) override { return m_machine.SetRollOrFlatMode(mode); }
    int ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait,
                   unsigned flags) override
    {
        return m_machine.ManualMove(axis, direction, speed, distance, wait, flags);
    }
    void ManualStopMove(unsigned axis, int reenable) override { m_machine.ManualStopMove(axis, reenable); }
    uint32_t GetMotionState() override { return m_machine.MotionState(); }
    const tag_Printer_Info* PrinterInfo() override { return m_machine.PrinterInfo(); }

  private:
    CMachineOps& m_machine;
};

// The operation op behind the wait dialog with text.
MachineOpOutcome RunOp(const MediaDlgOwners& owners, UINT op, UINT text)
{
    // Only op is set; the other fields keep their default-constructed values.
    MachineOpParams p;
    p.op = op;
    return owners.runMachineOp(p, text);
}

// Loads the caption from the string table and shows it as the dialog's icon text in white, with no
// icon handle.
void SetCaption(CQVDialogEx& dlg, UINT id)
{
    CString caption;
    caption.LoadString(id);
    dlg.SetIconText(nullptr, caption, kCaptionText);
}

void EnableItem(CWnd& dlg, UINT id, BOOL on)
{
    // A control absent from the template is skipped rather than dereferenced.
    if (CWnd* item = dlg.GetDlgItem(static_cast<int>(id))) item->EnableWindow(on);
}

// The machine given, else the application driver's, kept in own.
CMediaMachine* MachineOrDriver(CMediaMachine* given, CMachineOps& machine, std::unique_ptr<CMediaMachine>& own)
{
    // A given machine stays owned by the caller; otherwise the created driver machine is held by
    // own and freed with it.
    if (given) return given;
    own = MakeDriverMediaMachine(machine);
    return own.get();
}

} // namespace

std::unique_ptr<CMediaMachine> MakeDriverMediaMachine(CMachineOps& machine)
{
    return std::make_unique<CDriverMediaMachine>(machine);
}

// ---- The media list.

BEGIN_MESSAGE_MAP(CMediumTypeDlg, CXPDialogEx)
ON_LBN_SELCHANGE(kMlList, OnSelChange)
ON_BN_CLICKED(kMlSave, OnSave)
ON_BN_CLICKED(kMlRename, OnRename)
ON_BN_CLICKED(kMlDelete, OnDelete)
ON_BN_CLICKED(kMlSelect, OnSelect)
END_MESSAGE_MAP()

CMediumTypeDlg::CMediumTypeDlg(CDataFiles& dataFiles, const CRunSettings& runSettings, CWnd* parent)
    : CXPDialogEx(kMediumTypeTemplate, parent), m_dataFiles(dataFiles), m_runSettings(runSettings)
{
}

// The list is filled in manager order, so a list index is also the manager index used by GetAt,
// Save, Rename and Delete, and the handlers below keep the two aligned.
BOOL CMediumTypeDlg::OnInitDialog()
{
    SetCaption(*this, kMlCaption);
    EnableMoveWnd(TRUE);
    CXPDialogEx::OnInitDialog();
    SetBkColor(kMediaDlgBody);
    (void)m_list.SubclassDlgItem(kMlList, this);
    const CMediumMan& media = m_dataFiles.Media();
    for (int i = 0; i < media.GetCount(); ++i)
        m_list.AddString(media.GetAt(i)->szName);
    // Nothing is selected yet, so Rename and Select start disabled.
    ShowSelection();
    return TRUE;
}

// The name field is overwritten only when GetAt gives a record for the selection; otherwise the
// typed text stays.
void CMediumTypeDlg::ShowSelection()
{
    const int sel = m_list.GetCurSel();
    EnableItem(*this, kMlRename, sel >= 0);
    EnableItem(*this, kMlSelect, sel >= 0);
    if (const tag_Medium_Property* rec = m_dataFiles.Media().GetAt(sel)) SetDlgItemText(kMlName, rec->szName);
}

void CMediumTypeDlg::OnSelChange()
{
    ShowSelection();
}

// On refusal the warning is shown and an empty string returned, which every caller here treats as
// a reason to stop.
CString CMediumTypeDlg::TypedName()
{
    CString name;
    GetDlgItemText(kMlName, name);
    if (name.IsEmpty() || !CMediumMan::IsNameAllowed(name)) {
        (void)ShowMsgBoxID(m_runSettings, kMlEmptyName, MB_OK | MB_ICONWARNING);
        return CString();
    }
    return name;
}

void CMediumTypeDlg::OnSave()
{
    const CString name = TypedName();
    if (name.IsEmpty()) return;
    CMediumMan& media = m_dataFiles.Media();
    // With a matching name the user must answer Yes before anything is written; No leaves the
    // record unchanged.
    if (tag_Medium_Property* existing = media.FindByName(name)) {
        if (ShowMsgBoxID(m_runSettings, kMlReplace, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        // Only the calibration block and the two step factors are taken; id and name stay.
        std::memcpy(reinterpret_cast<uint8_t*>(existing) + kMediumCalibBegin,
                    reinterpret_cast<const uint8_t*>(&m_Record) + kMediumCalibBegin,
                    kMediumCalibEnd - kMediumCalibBegin);
        // Save takes an index, so the record's position is found by comparing pointers; a failed
        // write reports the file path.
        for (int i = 0; i < media.GetCount(); ++i)
            if (media.GetAt(i) == existing && !media.Save(i))
                ShowRecordNotSaved(m_runSettings, kMediumNotSavedText, existing->szName,
                                   MediumFile(media, existing->szName));
        return;
    }
    // Add appends the record, so the list entry is appended too, showing the name the manager
    // stored.
    if (media.Add(m_Record, name))
        m_list.AddString(media.GetAt(media.GetCount() - 1)->szName);
    else
        ShowRecordNotSaved(m_runSettings, kMediumNotSavedText, name.GetString(), MediumFile(media, name.GetString()));
}

void CMediumTypeDlg::OnRename()
{
    const int sel = m_list.GetCurSel();
    // With no selection there is nothing to rename.
    if (sel < 0) return;
    const CString name = TypedName();
    if (name.IsEmpty()) return;
    CMediumMan& media = m_dataFiles.Media();
    // The list shows what the manager keeps: a refused rename leaves the entry.
    if (!media.Rename(sel, name)) {
        ShowRecordNotSaved(m_runSettings, kNotRenamedText, name.GetString(), MediumFile(media, name.GetString()));
        return;
    }
    // The string is replaced at the same index and reselected, so list and manager stay aligned.
    m_list.DeleteString(UINT(sel));
    m_list.InsertString(sel, media.GetAt(sel)->szName);
    m_list.SetCurSel(sel);
}

void CMediumTypeDlg::OnDelete()
{
    const int sel = m_list.GetCurSel();
    if (sel < 0) return;
    // On failure the record is still there, so its name is read back for the message.
    if (!m_dataFiles.Media().Delete(sel)) {
        const std::string name = m_dataFiles.Media().GetAt(sel)->szName;
        ShowRecordNotSaved(m_runSettings, kNotRemovedText, name, MediumFile(m_dataFiles.Media(), name));
        return;
    }
    m_list.DeleteString(UINT(sel));
    // The previous entry becomes selected; deleting index 0 sets -1, which clears the selection,
    // and ShowSelection then disables Rename and Select.
    m_list.SetCurSel(sel - 1);
    ShowSelection();
}

void CMediumTypeDlg::OnSelect()
{
    // Ends with IDYES rather than IDOK; m_nChosen is both the list and the manager index.
    m_nChosen = m_list.GetCurSel();
    EndDialog(IDYES);
}

// ---- The measurement result.

BEGIN_MESSAGE_MAP(CMaterialInfoDlg, CXPDialogEx)
END_MESSAGE_MAP()

CMaterialInfoDlg::CMaterialInfoDlg(const CRunSettings& runSettings, CWnd* parent)
    : CXPDialogEx(kMaterialInfoTemplate, parent), m_runSettings(runSettings)
{
}

void CMaterialInfoDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    DDX_Text(dx, kMiEdge, m_fEdge);
    DDX_Text(dx, kMiThickness, m_fThickness);
    DDX_Text(dx, kMiWidth, m_fWidth);
}

BOOL CMaterialInfoDlg::OnInitDialog()
{
    SetCaption(*this, kMiCaption);
    EnableMoveWnd(TRUE);
    CXPDialogEx::OnInitDialog();
    EnableItem(*this, kMiThicknessLabel, m_bThicknessMeasured);
    EnableItem(*this, kMiThickness, m_bThicknessMeasured);
    return TRUE;
}

void CMaterialInfoDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    if (m_fEdge < 0 || m_fWidth < 1.0f) {
        (void)ShowMsgBoxID(m_runSettings, kMiRefused, MB_OK | MB_ICONWARNING);
        return;
    }
    EndDialog(IDOK);
}

// ---- The media position.

BEGIN_MESSAGE_MAP(CMediaPosDlg, CDialog)
ON_BN_CLICKED(kMpMove, OnMove)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_STABUTTON, OnStaButton)
END_MESSAGE_MAP()

CMediaPosDlg::CMediaPosDlg(MediaDlgOwners owners, CWnd* parent, CMediaMachine* machine)
    : CDialog(kMediaPosTemplate, parent), m_owners(std::move(owners)), m_settings(m_owners.settings),
      m_machine(MachineOrDriver(machine, m_owners.machine, m_own))
{
    // Icons for the two jog buttons, and the last target X and Y in millimetres from the PRINTER
    // profile section, defaulting to 0.
    m_hUp = m_owners.profile.LoadIcon(kMpUpIcon);
    m_hDown = m_owners.profile.LoadIcon(kMpDownIcon);
    m_nX = static_cast<int>(m_owners.profile.GetProfileInt("PRINTER", "MediaPos_X", 0));
    m_nY = static_cast<int>(m_owners.profile.GetProfileInt("PRINTER", "MediaPos_Y", 0));
}

void CMediaPosDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kMpX, m_nX);
    DDX_Text(dx, kMpY, m_nY);
}

BOOL CMediaPosDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The ids 0 and 1 given here come back as WPARAM in OnStaButton.
    if (m_btn[0].SubclassDlgItem(kMpUp, this)) m_btn[0].SetIconAndId(m_hUp, 0);
    if (m_btn[1].SubclassDlgItem(kMpDown, this)) m_btn[1].SetIconAndId(m_hDown, 1);
    SetTimer(kMpTimer, kMpTimerMs, nullptr);
    return TRUE;
}

LRESULT CMediaPosDlg::OnStaButton(WPARAM id, LPARAM event)
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    // Button 0 jogs the height axis in direction 1 and button 1 in direction 0; the float speed
    // and jog distance are truncated, so 12.9 and 30.7 become 12 and 30.
    if (event == kStaPressed && (id == 0 || id == 1)) {
        m_bMoving = TRUE;
        (void)m_machine->ManualMove(kMoveAxisHeight, id == 0 ? 1 : 0, static_cast<unsigned>(p.fHeightSpeed),
                                    static_cast<unsigned>(p.fHeightJogMm), 0, 0);
    } else if (event == kStaReleased && m_bMoving) {
        // A release stops the height axis only if a press started a jog here.
        m_bMoving = FALSE;
        m_machine->ManualStopMove(kStopAxisHeight, 0);
    }
    return 0;
}

void CMediaPosDlg::OnTimer(UINT_PTR id)
{
    // Other timers go to the base handler.
    if (id != kMpTimer) {
        CDialog::OnTimer(id);
        return;
    }
    int x = 0, y = 0;
    CMainDlgLink* link = m_owners.mainDlgLink();
    // Without a main window link or a position, the labels keep their last text.
    if (!link || !link->GetCurrentPositions(&x, &y)) return;
    const tag_PRINT_PARAM& p = m_settings.Param();
    CString text;
    // X is the dots from home in whole millimetres less the media start: 720 dots at 720 dpi give
    // 25, shown as 23.5mm with a start of 1.5.
    text.Format("%0.1fmm",
                static_cast<double>(static_cast<float>(DotsToWholeMm(kXHomeCount - x, p.fXDpi)) - p.fMediaStartMm));
    SetDlgItemText(kMpXText, text);
    // Y is the units divided by 48 into rows, then whole millimetres less the media width: 1,200
    // rows at 600 dpi give 51, shown as 49.0mm with a width of 2.
    text.Format("%0.1fmm",
                static_cast<double>(static_cast<float>(DotsToWholeMm(y / kYUnitsPerDot, p.fYDpi)) - p.fMediaWidthMm));
    SetDlgItemText(kMpYText, text);
}

void CMediaPosDlg::RunMove()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    MachineOpParams op;
    op.op = kOpMoveTo;
    // The typed millimetres are shifted by the detector offsets before conversion; X 20 with an
    // offset of 2.68334 is 22.68334 mm, or 643 dots at 720 dpi.
    op.targetX = MmToDots(static_cast<float>(m_nX) + p.fDetectorXOffsetMm, p.fXDpi);
    op.targetY = MmToDots(static_cast<float>(m_nY) + p.fDetectorYOffsetMm, p.fYDpi) * kYUnitsPerDot;
    (void)m_owners.runMachineOp(op, kMoveText);
}

void CMediaPosDlg::OnMove()
{
    // A second press while the move still runs stops it.
    if (m_bMoveStarted && (m_machine->GetMotionState() & kXOrYMoving)) {
        // Stops all axes instead of starting another move; m_bMoveStarted stays set.
        m_machine->ManualStopMove(kStopAxisAll, 0);
        return;
    }
    // Unparsable field text leaves no move started.
    if (!UpdateData(TRUE)) return;
    RunMove();
    // Set whatever the operation's outcome, so OK does not move again.
    m_bMoveStarted = TRUE;
}

void CMediaPosDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    // EndDialog only marks the modal loop to end, so the move and the profile writes below still
    // run in this handler before DoModal returns IDOK.
    EndDialog(IDOK);
    // OK moves only when Move was never pressed; either way the typed X and Y are written to the
    // profile.
    if (!m_bMoveStarted) RunMove();
    (void)m_owners.profile.WriteProfileInt("PRINTER", "MediaPos_X", m_nX);
    (void)m_owners.profile.WriteProfileInt("PRINTER", "MediaPos_Y", m_nY);
}

void CMediaPosDlg::OnDestroy()
{
    // Stops the timer's link polling before the window goes.
    KillTimer(kMpTimer);
    CDialog::OnDestroy();
}

// ---- The carriage lifter.

BEGIN_MESSAGE_MAP(CMcLifterDlg, CXPDialogEx)
ON_BN_CLICKED(kLfUp, OnUp)
ON_BN_CLICKED(kLfDown, OnDown)
END_MESSAGE_MAP()

CMcLifterDlg::CMcLifterDlg(MediaDlgOwners owners, CWnd* parent)
    : CXPDialogEx(kLifterTemplate, parent), m_owners(std::move(owners))
{
}

void CMcLifterDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    DDX_Text(dx, kLfDistance, m_fDistance);
    // A distance outside 0 to 500 fails UpdateData, so Move does nothing.
    DDV_MinMaxFloat(dx, m_fDistance, 0.0f, 500.0f);
}

BOOL CMcLifterDlg::OnInitDialog()
{
    SetCaption(*this, kLfCaption);
    EnableMoveWnd(TRUE);
    CXPDialogEx::OnInitDialog();
    SetBkColor(kMediaDlgBody);
    return TRUE;
}

void CMcLifterDlg::Move(int sign)
{
    // Nothing runs without a main window link, even when the distance is valid.
    if (!UpdateData(TRUE) || !m_owners.mainDlgLink()) return;
    MachineOpParams op;
    op.op = kOpHeightMove;
    // Up passes the distance and down passes its negative, so 12.5 gives 12.5 and -12.5.
    op.distance = static_cast<float>(sign) * m_fDistance;
    (void)m_owners.runMachineOp(op, kLfMoveText);
}

void CMcLifterDlg::OnUp()
{
    Move(1);
}

void CMcLifterDlg::OnDown()
{
    Move(-1);
}

// ---- The media thickness.

BEGIN_MESSAGE_MAP(CMeThickDlg, CXPDialogEx)
ON_BN_CLICKED(kMtLifter, OnLifter)
ON_BN_CLICKED(kMtSet, OnSetThickness)
ON_BN_CLICKED(kMtDetect, OnDetect)
ON_BN_CLICKED(kMtMeasureLoad, OnMeasureAndLoad)
END_MESSAGE_MAP()

CMeThickDlg::CMeThickDlg(MediaDlgOwners owners, CWnd* parent, CMediaMachine* machine)
    : CXPDialogEx(kMeThickTemplate, parent), m_owners(std::move(owners)), m_settings(m_owners.settings),
      m_startState(m_owners.startState), m_runSettings(m_owners.runSettings), m_machineConfig(m_owners.machineConfig),
      m_media(m_owners.media), m_machine(MachineOrDriver(machine, m_owners.machine, m_own))
{
}

// Call this before DoModal, because OnInitDialog's data exchange puts these values into the
// fields.
void CMeThickDlg::SetValues(const MediaThicknessAsk& values)
{
    m_fThickness = values.thicknessMm;
    m_fGap = values.printGapMm;
    m_fSearch = values.searchMm;
    m_bMoveMedia = values.moveMedia;
}

void CMeThickDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    DDX_Text(dx, kMtThickness, m_fThickness);
    DDV_MinMaxFloat(dx, m_fThickness, 0.0f, 500.0f);
    DDX_Text(dx, kMtGap, m_fGap);
    DDV_MinMaxFloat(dx, m_fGap, 0.0f, 10.0f);
    // Unlike thickness and gap, the search height has no range check.
    DDX_Text(dx, kMtSearch, m_fSearch);
}

BOOL CMeThickDlg::OnInitDialog()
{
    SetCaption(*this, kMtCaption);
    EnableMoveWnd(TRUE);
    CXPDialogEx::OnInitDialog();
    SetBkColor(kMediaDlgBody);
    // The lifter and detection buttons are enabled only on the table machine type.
    const BOOL table = m_machineConfig.MachineType() == kTableMachine;
    EnableItem(*this, kMtLifter, table);
    EnableItem(*this, kMtDetect, table);
    return TRUE;
}

void CMeThickDlg::OnLifter()
{
    CMcLifterDlg dlg(m_owners, this);
    (void)dlg.DoModal();
}

void CMeThickDlg::OnSetThickness()
{
    // The typed thickness goes to the media operations, and their result is ignored.
    if (!UpdateData(TRUE)) return;
    (void)m_media.SetThickness(m_fThickness);
}

void CMeThickDlg::OnDetect()
{
    if (!m_media.DetectThickness()) {
        (void)ShowMsgBoxID(m_runSettings, kDetectFailed, MB_OK | MB_ICONERROR);
        return;
    }
    // After a detection the thickness is read back from the printer settings and shown.
    m_fThickness = m_settings.Param().fMediaThicknessMm;
    UpdateData(FALSE);
}

void CMeThickDlg::MoveMediaIntoPlace()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    // The largest Y offset of the heads in use: one row a colour, the first groups-count words of each.
    int32_t largest = 0;
    bool any = false;
    // The counts are capped, so the offset reads stay within 16 rows and 8 columns.
    const uint32_t colours = std::min<uint32_t>(p.nColours, 16);
    const uint32_t groups = std::min<uint32_t>(p.nGroups, 8);
    for (uint32_t c = 0; c < colours; ++c)
        for (uint32_t g = 0; g < groups; ++g) {
            // The first value seeds largest, so negative offsets count too; with no colours or
            // groups largest stays 0.
            largest = any ? std::max(largest, p.nHeadYOffset[c][g]) : p.nHeadYOffset[c][g];
            any = true;
        }
    // Gives the rows for the detector Y offset plus the media width, less the jet rate times jets
    // per group; 3.37371 mm at 600 dpi is 80 rows, and 80 less 2 x 100 is -120.
    const int64_t rows =
        MmToDots(p.fDetectorYOffsetMm + p.fMediaWidthMm, p.fYDpi) - static_cast<int64_t>(p.nJetRate) * p.nJetsPerGroup;
    // Converts the rows to units and subtracts the largest offset: -120 x 48 - 96 = -5856, a move
    // of 5856 in direction 0.
    const int64_t distance = rows * kYUnitsPerDot - largest;
    // The move's sign gives its direction; it runs at the first Y jog speed.
    (void)m_machine->ManualMove(kMoveAxisY, distance >= 0 ? 1 : 0, p.dwYSpeed[0],
                                static_cast<unsigned>(std::min<int64_t>(std::llabs(distance), INT32_MAX)), 0, 0);
    // Marks the media moved, so later measure-and-load runs skip this move.
    m_startState.SetMediaMoved(1);
}

BOOL CMeThickDlg::ThicknessFromDetector(float* mm)
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    const tag_Printer_Info* info = m_machine->PrinterInfo();
    // Fails without printer info or with 0.1 counts a millimetre or less, which also keeps the
    // division below away from zero.
    if (!info || !(p.fHeightCountsPerMm > 0.1f)) return FALSE;
    const bool reversed = (p.dwMotionFlags & motion_flag::kHeightCountsDoubled) != 0;
    float correction = 0;
    // With the flag set, the correction is the counts below kHeightCountZero times millimetres a
    // count, taken from fHeightCountsPerMm1 if above 1, else fHeightCountsPerMm if above 1, else
    // kDefaultMmPerCount: 300 below at 20 a millimetre gives 15.
    if (reversed) {
        float k = kDefaultMmPerCount;
        if (p.fHeightCountsPerMm1 > 1)
            k = 1 / p.fHeightCountsPerMm1;
        else if (p.fHeightCountsPerMm > 1)
            k = 1 / p.fHeightCountsPerMm;
        correction = static_cast<float>(kHeightCountZero - info->nHeightTrigger) * k;
    } else {
        // Otherwise the counts above zero are divided by counts a millimetre: 425 at 10 gives
        // 42.5, and 50 reference less 3 detector offset less 42.5 gives 4.5.
        correction = static_cast<float>(info->nHeightTrigger - kHeightCountZero) / p.fHeightCountsPerMm;
    }
    *mm = p.fRefHeightMm - p.fDetectorOffsetMm - correction;
    return TRUE;
}

void CMeThickDlg::OnMeasureAndLoad()
{
    // Only a Yes zeroes the head height first; No goes on without it.
    if (ShowMsgBoxID(m_runSettings, kMtLoadQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES)
        (void)RunOp(m_owners, kOpHeightZero, kHeightZeroText);

    const uint32_t type = m_machineConfig.MachineType();
    bool toFlat = false;
    // Only table and roll machines switch mode and show the position dialog; other types go
    // straight to reading the fields.
    if (type == kTableMachine || type == kRollMachine) {
        // Roll mode 1 is switched to flat when supported, and toFlat remembers this for the end.
        if (m_startState.RollModeSupported() && m_machine->GetRollMode() == 1) {
            (void)m_machine->SetRollOrFlatMode(0);
            toFlat = true;
        }
        // A roll machine moves the media once per start state, and only when SetValues asked for
        // it.
        if (type == kRollMachine && !m_startState.MediaMoved() && m_bMoveMedia) MoveMediaIntoPlace();
        CMediaPosDlg pos(m_owners, this, m_machine);
        // Cancelling the position dialog ends the sequence here, leaving the mode flat.
        if (pos.DoModal() != IDOK) return;
    }

    if (!UpdateData(TRUE)) return;
    {
        // The search height goes to a copy passed to Take and to the driver's current block when
        // there is one, so both agree before detection.
        tag_PRINT_PARAM changed = m_settings.Param();
        changed.fHeightSearchMm = m_fSearch;
        m_settings.Take(changed);
    }
    if (tag_PRINT_PARAM* current = m_owners.machine.DriverParameter()) current->fHeightSearchMm = m_fSearch;

    // A result of 0 from waiting for the axes stops all axes and ends, again leaving the mode
    // flat.
    if (RunOp(m_owners, kOpWaitAxes, kMtWaitAxesText).result == 0) {
        m_machine->ManualStopMove(kStopAxisAll, 0);
        return;
    }
    MachineOpParams detect;
    detect.op = kOpDetect;
    detect.detectModeSwitch = 1;
    const MachineOpOutcome found = m_owners.runMachineOp(detect, kDetectText);
    float thickness = 0;
    // The thickness is stored only when the operation succeeded, reported 0 and
    // ThicknessFromDetector could compute it; otherwise nothing is stored and no print-height move
    // runs.
    if (found.Succeeded() && found.result == 0 && ThicknessFromDetector(&thickness)) {
        m_fThickness = thickness;
        UpdateData(FALSE);
        {
            tag_PRINT_PARAM changed = m_settings.Param();
            changed.fMediaThicknessMm = thickness;
            m_settings.Take(changed);
        }
        if (tag_PRINT_PARAM* current = m_owners.machine.DriverParameter()) current->fMediaThicknessMm = thickness;
        (void)RunOp(m_owners, kOpHeightPrint, kHeightPrintText);
    }
    // Only a table machine gets roll mode back; a roll machine stays flat.
    if (type == kTableMachine && toFlat) (void)m_machine->SetRollOrFlatMode(1);
}
