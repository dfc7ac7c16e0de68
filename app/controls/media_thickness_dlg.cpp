/*
 * Runs the media thickness dialog: the thickness, gap and search fields, a lifter dialog, a button
 * that passes the typed thickness to CMediaOps, and a detect button that reads the measured
 * thickness back from the settings. Its measure-and-load sequence may first zero the height. On
 * table and roll machines it switches roll mode off, may move roll media into place and asks for a
 * position through CMediaPosDlg. It then stores the search distance, waits for the axes, runs
 * detection and turns the trigger count into a thickness, which is written to the settings and the
 * driver's parameter before the print height is set. Machine steps go through the owners'
 * runMachineOp; jogs, mode changes and printer info go through the CMediaMachine.
 */
#include "app/controls/media_thickness_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/controls/internal/carriage_lifter_dlg.h"
#include "app/controls/internal/media_dlg_parts.h"
#include "app/controls/media_pos_dlg.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/machine_config.h"
#include "app/core/main_dlg_link.h"
#include "app/core/media_ops.h"
#include "app/core/printer_settings.h"
#include "app/core/start_state.h"
#include "common/job_records.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "platform/kernel/system.h"
#include "platform/ui/wnd.h"

namespace {

constexpr UINT kHeightZeroText = 51748;
constexpr UINT kDetectText = 51746;
constexpr UINT kHeightPrintText = 51747;
constexpr UINT kDetectFailed = 147;
// Machine types: a flatbed table and a roll machine.
constexpr uint32_t kTableMachine = 1;
constexpr uint32_t kRollMachine = 2;
// Axes of ManualMove and ManualStopMove.
constexpr unsigned kMoveAxisY = 1;
// The carriage-height count the detector's trigger counts from.
constexpr int32_t kHeightCountZero = 32768;
// Millimetres a count when neither direction gives its counts per millimetre (the detector's own step).
constexpr float kDefaultMmPerCount = 0.035278f;

// The operation op behind the wait dialog with text.
MachineOpOutcome RunOp(const MediaDlgOwners& owners, UINT op, UINT text)
{
    // Only the operation code is set; every other field keeps its MachineOpParams default.
    MachineOpParams p;
    p.op = op;
    return owners.runMachineOp(p, text);
}

} // namespace

BEGIN_MESSAGE_MAP(CMediaThicknessDlg, CXPDialogEx)
ON_BN_CLICKED(kMtLifter, OnLifter)
ON_BN_CLICKED(kMtSet, OnSetThickness)
ON_BN_CLICKED(kMtDetect, OnDetect)
ON_BN_CLICKED(kMtMeasureLoad, OnMeasureAndLoad)
END_MESSAGE_MAP()

CMediaThicknessDlg::CMediaThicknessDlg(MediaDlgOwners owners, CWnd* parent, CMediaMachine* machine)
    : CXPDialogEx(kMeThickTemplate, parent), m_owners(std::move(owners)), m_settings(m_owners.settings),
      m_startState(m_owners.startState), m_runSettings(m_owners.runSettings), m_machineConfig(m_owners.machineConfig),
      m_media(m_owners.media), m_machine(MachineOrDriver(machine, m_owners.machine, m_own))
{
}

void CMediaThicknessDlg::SetValues(const MediaThicknessAsk& values)
{
    m_fThickness = values.thicknessMm;
    m_fGap = values.printGapMm;
    m_fSearch = values.searchMm;
    m_bMoveMedia = values.moveMedia;
}

void CMediaThicknessDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    DDX_Text(dx, kMtThickness, m_fThickness);
    // Thickness is accepted from 0 to 500 and gap from 0 to 10; the search distance has no range
    // check.
    DDV_MinMaxFloat(dx, m_fThickness, 0.0f, 500.0f);
    DDX_Text(dx, kMtGap, m_fGap);
    DDV_MinMaxFloat(dx, m_fGap, 0.0f, 10.0f);
    DDX_Text(dx, kMtSearch, m_fSearch);
}

BOOL CMediaThicknessDlg::OnInitDialog()
{
    SetCaption(*this, kMtCaption);
    EnableMoveWnd(TRUE);
    CXPDialogEx::OnInitDialog();
    SetBkColor(kMediaDlgBody);
    // The lifter and detector buttons are enabled only on a table machine.
    const BOOL table = m_machineConfig.MachineType() == kTableMachine;
    EnableItem(*this, kMtLifter, table);
    EnableItem(*this, kMtDetect, table);
    return TRUE;
}

void CMediaThicknessDlg::OnLifter()
{
    CCarriageLifterDlg dlg(m_owners, this);
    (void)dlg.DoModal();
}

void CMediaThicknessDlg::OnSetThickness()
{
    if (!UpdateData(TRUE)) return;
    (void)m_media.SetThickness(m_fThickness);
}

void CMediaThicknessDlg::OnDetect()
{
    // On failure the field keeps its value; on success the measured thickness is read from the
    // current settings and shown.
    if (!m_media.DetectThickness()) {
        (void)ShowMsgBoxID(m_runSettings, kDetectFailed, MB_OK | MB_ICONERROR);
        return;
    }
    m_fThickness = m_settings.Param().fMediaThicknessMm;
    UpdateData(FALSE);
}

void CMediaThicknessDlg::MoveMediaIntoPlace()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    // The largest Y offset of the heads in use: one row a colour, the first groups-count words of each.
    int32_t largest = 0;
    bool any = false;
    // At most 16 colours and 8 groups are read. The first value read seeds the maximum, so
    // all-negative offsets still give their true largest; with no colours or no groups, largest
    // stays 0.
    const uint32_t colours = std::min<uint32_t>(p.nColours, 16);
    const uint32_t groups = std::min<uint32_t>(p.nGroups, 8);
    for (uint32_t c = 0; c < colours; ++c)
        for (uint32_t g = 0; g < groups; ++g) {
            largest = any ? std::max(largest, p.nHeadYOffset[c][g]) : p.nHeadYOffset[c][g];
            any = true;
        }
    // Rows is the detector offset plus the media width in dots, less the jet rate times jets per
    // group; distance is that figure in Y units less the largest head offset.
    const int64_t rows =
        MmToDots(p.fDetectorYOffsetMm + p.fMediaWidthMm, p.fYDpi) - static_cast<int64_t>(p.nJetRate) * p.nJetsPerGroup;
    // For example, a distance of -300 is sent as direction 0 with 300; the magnitude is capped at
    // INT32_MAX.
    const int64_t distance = rows * kYUnitsPerDot - largest;
    // The move's sign gives its direction; it runs at the first Y jog speed.
    (void)m_machine->ManualMove(kMoveAxisY, distance >= 0 ? 1 : 0, p.dwYSpeed[0],
                                static_cast<unsigned>(std::min<int64_t>(std::llabs(distance), INT32_MAX)), 0, 0);
    // Marking the media as moved keeps OnMeasureAndLoad from calling this again.
    m_startState.SetMediaMoved(1);
}

BOOL CMediaThicknessDlg::ThicknessFromDetector(float* mm)
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    const tag_Printer_Info* info = m_machine->PrinterInfo();
    // With no printer info, or with counts per millimetre at or below 0.1, the result is FALSE and
    // *mm is left untouched; this check also guards the division below.
    if (!info || !(p.fHeightCountsPerMm > 0.1f)) return FALSE;
    const bool reversed = (p.dwMotionFlags & motion_flag::kHeightCountsDoubled) != 0;
    float correction = 0;
    // With kHeightCountsDoubled the sign is flipped, and k is 1 over fHeightCountsPerMm1 if that
    // exceeds 1, else 1 over fHeightCountsPerMm if that exceeds 1, else kDefaultMmPerCount.
    if (reversed) {
        float k = kDefaultMmPerCount;
        if (p.fHeightCountsPerMm1 > 1)
            k = 1 / p.fHeightCountsPerMm1;
        else if (p.fHeightCountsPerMm > 1)
            k = 1 / p.fHeightCountsPerMm;
        correction = static_cast<float>(kHeightCountZero - info->nHeightTrigger) * k;
    } else {
        // For example, trigger 33768 at 100 counts per mm gives (33768 - 32768) / 100 = 10 mm, and
        // a reference height of 50 with a detector offset of 5 then gives 50 - 5 - 10 = 35 mm.
        correction = static_cast<float>(info->nHeightTrigger - kHeightCountZero) / p.fHeightCountsPerMm;
    }
    *mm = p.fRefHeightMm - p.fDetectorOffsetMm - correction;
    return TRUE;
}

void CMediaThicknessDlg::OnMeasureAndLoad()
{
    // Answering yes zeroes the carriage height first; that outcome is not checked.
    if (ShowMsgBoxID(m_runSettings, kMtLoadQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES)
        (void)RunOp(m_owners, kOpHeightZero, kHeightZeroText);

    const uint32_t type = m_machineConfig.MachineType();
    bool toFlat = false;
    if (type == kTableMachine || type == kRollMachine) {
        // Roll mode 1 is switched to 0 only when the start state says roll mode is supported;
        // toFlat remembers this for the end.
        if (m_startState.RollModeSupported() && m_machine->GetRollMode() == 1) {
            (void)m_machine->SetRollOrFlatMode(0);
            toFlat = true;
        }
        if (type == kRollMachine && !m_startState.MediaMoved() && m_bMoveMedia) MoveMediaIntoPlace();
        // The position dialog gets this dialog's machine, so both send through the same
        // CMediaMachine; cancelling it ends the sequence here.
        CMediaPosDlg pos(m_owners, this, m_machine);
        if (pos.DoModal() != IDOK) return;
    }

    // Other machine types skip the position dialog; invalid fields end the sequence before
    // anything is stored.
    if (!UpdateData(TRUE)) return;
    {
        // The search distance goes into the settings through Take on a copy, and into the driver's
        // own parameter when one exists.
        tag_PRINT_PARAM changed = m_settings.Param();
        changed.fHeightSearchMm = m_fSearch;
        m_settings.Take(changed);
    }
    if (tag_PRINT_PARAM* current = m_owners.machine.DriverParameter()) current->fHeightSearchMm = m_fSearch;

    // A zero result from the axis wait stops every axis and ends the sequence without detection.
    if (RunOp(m_owners, kOpWaitAxes, kMtWaitAxesText).result == 0) {
        m_machine->ManualStopMove(kStopAxisAll, 0);
        return;
    }
    MachineOpParams detect;
    detect.op = kOpDetect;
    detect.detectModeSwitch = 1;
    const MachineOpOutcome found = m_owners.runMachineOp(detect, kDetectText);
    float thickness = 0;
    // The thickness is stored only when detection succeeded with result 0 and the trigger could be
    // converted; otherwise nothing is written and the print height is not set.
    if (found.Succeeded() && found.result == 0 && ThicknessFromDetector(&thickness)) {
        m_fThickness = thickness;
        UpdateData(FALSE);
        {
            tag_PRINT_PARAM changed = m_settings.Param();
            changed.fMediaThicknessMm = thickness;
            m_settings.Take(changed);
        }
        // The thickness goes to the same two places as the search distance, and then the carriage
        // is sent to print height.
        if (tag_PRINT_PARAM* current = m_owners.machine.DriverParameter()) current->fMediaThicknessMm = thickness;
        (void)RunOp(m_owners, kOpHeightPrint, kHeightPrintText);
    }
    // Roll mode 1 is restored only on a table machine, and only when this run switched it off.
    if (type == kTableMachine && toFlat) (void)m_machine->SetRollOrFlatMode(1);
}
