// The media on the machine: the thickness by detection or as given, the heads to the print height, and the
// check before a print.
#include "app/core/media_ops.h"

#include "app/core/app_dialogs.h"
#include "app/core/internal/app_log.h"
#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/core/main_dlg_link.h"
#include "app/core/printer_settings.h"
#include "app/core/window_links.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <cmath>

namespace {

constexpr UINT kHeightZeroText = 51748;  // the carriage height goes to its zero
constexpr UINT kMoveText = 51749;        // the carriage moves
constexpr UINT kDetectText = 51746;      // the thickness is being detected
constexpr UINT kHeightPrintText = 51747; // the heads go to the print height
constexpr UINT kThicknessTaken = 145;    // the detected thickness: print with it?
constexpr UINT kDetectAgain = 146;       // detect again?
constexpr UINT kDetectFailed = 147;      // the detection failed
// The carriage-height count the detector's trigger counts from.
constexpr int32_t kHeightCountZero = 32768;
// Y feed units a dot row.
constexpr int kYUnitsPerDot = 48;
// The X count of the carriage's home: measured edges are counted back from it.
constexpr int32_t kXHomeCount = 80000000;
// The measurement's thickness unit: 0.0001 mm.
constexpr float kThicknessUnitsPerMm = 10000.0f;
// The measurement's failures are reported as this less the driver's result.
constexpr UINT kMeasureErrorBase = 60;

// Millimetres to dots at dpi: a little under half a dot rounds up.
int MmToDots(float mm, float dpi)
{
    return static_cast<int>(mm * dpi / 25.4f + 0.45f);
}

// Millimetres to whole dots at dpi, rounded half away from zero.
int32_t MmToRoundDots(float mm, float dpi)
{
    return static_cast<int32_t>(std::lround(static_cast<double>(mm) * dpi / 25.4));
}

MachineOpParams Op(UINT op)
{
    MachineOpParams p;
    p.op = op;
    return p;
}

} // namespace

BOOL CMediaOps::DetectThickness()
{
    if (!m_links.RunMachineOp(Op(kOpHeightZero), kHeightZeroText).Succeeded()) return FALSE;
    MachineOpParams move = Op(kOpMoveTo);
    move.targetX =
        MmToDots(m_settings.Param().fStartX + m_settings.Param().fDetectorXOffsetMm, m_settings.Param().fXDpi);
    move.targetY =
        MmToDots(m_settings.Param().fStartY + m_settings.Param().fDetectorYOffsetMm, m_settings.Param().fYDpi) *
        kYUnitsPerDot;
    if (!m_links.RunMachineOp(move, kMoveText).Succeeded()) return FALSE;
    if (!m_links.RunMachineOp(Op(kOpDetect), kDetectText).Succeeded()) return FALSE;

    const tag_Printer_Info* info = m_machine.PrinterInfo();
    // Without a count a millimetre the trigger tells no height.
    if (!info || !(m_settings.Param().fHeightCountsPerMm > 0)) {
        Log(LogLevel::Warning, kAppLogModule, "no media thickness: the carriage height has no counts per millimetre");
        return FALSE;
    }
    const float thickness =
        m_settings.Param().fRefHeightMm - m_settings.Param().fDetectorOffsetMm -
        static_cast<float>(info->nHeightTrigger - kHeightCountZero) / m_settings.Param().fHeightCountsPerMm;
    m_settings.MutableParam().fMediaThicknessMm = thickness;
    if (tag_PRINT_PARAM* current = m_machine.DriverParameter()) current->fMediaThicknessMm = thickness;
    return m_links.RunMachineOp(Op(kOpHeightPrint), kHeightPrintText).Succeeded() ? TRUE : FALSE;
}

BOOL CMediaOps::SetThickness(float mm)
{
    m_settings.MutableParam().fMediaThicknessMm = mm;
    if (tag_PRINT_PARAM* current = m_machine.DriverParameter()) current->fMediaThicknessMm = mm;
    if (CMainDlgLink* link = m_links.MainDlgLink()) link->RefreshHeadHeightPage();
    return m_links.RunMachineOp(Op(kOpHeightPrint), kHeightPrintText).result != 0 ? TRUE : FALSE;
}

BOOL CMediaOps::ResetCarriageHeight()
{
    if (!(m_machineConfig.ConfigOptions() & config_opt::kHeightDetector)) return TRUE;
    Sleep(100);
    if (m_machine.Homing().CarriageIsInHome(1, 0.5f)) (void)m_links.RunMachineOp(Op(kOpHeightPrint), kHeightPrintText);
    return TRUE;
}

BOOL CMediaOps::CheckBeforePrint(UINT flag, int mode)
{
    if (m_machineConfig.MachineType() == 0) return TRUE;
    if (mode == 0) {
        MediaThicknessAsk ask;
        ask.thicknessMm = m_settings.Param().fMediaThicknessMm;
        ask.printGapMm = m_settings.Param().fPrintGapMm;
        ask.searchMm = m_settings.Param().fHeightSearchMm;
        ask.moveMedia = flag ? TRUE : FALSE;
        if (!m_links.Dialogs()) {
            Log(LogLevel::Warning, kAppLogModule, "the media thickness is not asked for: no main window");
            return FALSE;
        }
        return m_links.Dialogs()->AskMediaThickness(ask) ? TRUE : FALSE;
    }
    while (DetectThickness()) {
        if (m_links.AskMsgBoxID(kThicknessTaken, MB_YESNO | MB_ICONQUESTION) == IDYES) return TRUE;
        if (m_links.AskMsgBoxID(kDetectAgain, MB_RETRYCANCEL | MB_ICONQUESTION) != IDRETRY) return FALSE;
    }
    (void)m_links.AskMsgBoxID(kDetectFailed, MB_OK | MB_ICONERROR);
    return FALSE;
}

BOOL CMediaOps::Measure(BOOL bThickness)
{
    // Measured into a copy: the block takes the values only when the operator confirms them.
    tag_MATERIAL_INFO media = m_settings.Param().Media;
    const int r = m_machine.Media().MeasureMaterial(&media, 1, static_cast<int>(m_settings.Param().nXJogDots), nullptr);
    if (r < 0) {
        m_report(0, static_cast<UINT>(static_cast<int>(kMeasureErrorBase) - r), nullptr);
        return FALSE;
    }
    const float dpi = m_settings.Param().fXDpi;
    MaterialInfoAsk ask;
    ask.edgeMm = DotsToMm(kXHomeCount - media.nStartEdge, dpi);
    ask.widthMm = DotsToMm(media.nWidth, dpi);
    // The record keeps the thickness in 0.0001 mm; shown in millimetres to 0.1.
    ask.thicknessMm = std::trunc(static_cast<float>(media.nThickness) / kThicknessUnitsPerMm * 10.0f) / 10.0f;
    ask.thicknessMeasured = bThickness;
    const float shownEdge = ask.edgeMm;
    if (!m_links.Dialogs()) {
        Log(LogLevel::Warning, kAppLogModule, "the measured media is not shown: no main window");
        return FALSE;
    }
    if (!m_links.Dialogs()->AskMaterialInfo(ask)) return FALSE;
    if (ask.edgeMm != shownEdge) media.nStartEdge = kXHomeCount - MmToRoundDots(ask.edgeMm, dpi);
    media.nWidth = MmToRoundDots(ask.widthMm, dpi);
    if (bThickness) media.nThickness = static_cast<int32_t>(std::lround(ask.thicknessMm * kThicknessUnitsPerMm));
    m_settings.MutableParam().Media = media;
    if (CMainDlgLink* link = m_links.MainDlgLink()) link->RefreshMediaDisplay();
    return TRUE;
}
