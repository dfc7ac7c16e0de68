// The media on the machine: the thickness by detection or as given, the heads to the print height, and the
// check before a print.
#include "app/core/velkor_app.h"

#include "app/core/internal/app_log.h"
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

BOOL CVelkorApp::DetectMediaThickness()
{
    if (!RunMachineOp(Op(kOpHeightZero), kHeightZeroText).Succeeded()) return FALSE;
    MachineOpParams move = Op(kOpMoveTo);
    move.targetX =
        MmToDots(m_Settings.Param().fStartX + m_Settings.Param().fDetectorXOffsetMm, m_Settings.Param().fXDpi);
    move.targetY =
        MmToDots(m_Settings.Param().fStartY + m_Settings.Param().fDetectorYOffsetMm, m_Settings.Param().fYDpi) *
        kYUnitsPerDot;
    if (!RunMachineOp(move, kMoveText).Succeeded()) return FALSE;
    if (!RunMachineOp(Op(kOpDetect), kDetectText).Succeeded()) return FALSE;

    const tag_Printer_Info* info = m_Kestrin.GetCurPrinterInfo();
    // Without a count a millimetre the trigger tells no height.
    if (!info || !(m_Settings.Param().fHeightCountsPerMm > 0)) {
        Log(LogLevel::Warning, kAppLogModule, "no media thickness: the carriage height has no counts per millimetre");
        return FALSE;
    }
    const float thickness =
        m_Settings.Param().fRefHeightMm - m_Settings.Param().fDetectorOffsetMm -
        static_cast<float>(info->nHeightTrigger - kHeightCountZero) / m_Settings.Param().fHeightCountsPerMm;
    m_Settings.MutableParam().fMediaThicknessMm = thickness;
    if (tag_PRINT_PARAM* current = m_Kestrin.GetCurrentParameter()) current->fMediaThicknessMm = thickness;
    return RunMachineOp(Op(kOpHeightPrint), kHeightPrintText).Succeeded() ? TRUE : FALSE;
}

BOOL CVelkorApp::SetMediaThickness(float mm)
{
    m_Settings.MutableParam().fMediaThicknessMm = mm;
    if (tag_PRINT_PARAM* current = m_Kestrin.GetCurrentParameter()) current->fMediaThicknessMm = mm;
    if (m_pMainLink) m_pMainLink->RefreshHeadHeightPage();
    return RunMachineOp(Op(kOpHeightPrint), kHeightPrintText).result != 0 ? TRUE : FALSE;
}

BOOL CVelkorApp::ResetCarriageHeight()
{
    if (!(m_Program.ConfigOptions() & config_opt::kHeightDetector)) return TRUE;
    Sleep(100);
    if (m_Kestrin.CarriageIsInHome(1, 0.5f)) (void)RunMachineOp(Op(kOpHeightPrint), kHeightPrintText);
    return TRUE;
}

BOOL CVelkorApp::CheckMediaBeforePrint(UINT flag, int mode)
{
    if (m_Program.MachineType() == 0) return TRUE;
    if (mode == 0) {
        MediaThicknessAsk ask;
        ask.thicknessMm = m_Settings.Param().fMediaThicknessMm;
        ask.printGapMm = m_Settings.Param().fPrintGapMm;
        ask.searchMm = m_Settings.Param().fHeightSearchMm;
        ask.moveMedia = flag ? TRUE : FALSE;
        if (!m_pDialogs) {
            Log(LogLevel::Warning, kAppLogModule, "the media thickness is not asked for: no main window");
            return FALSE;
        }
        return m_pDialogs->AskMediaThickness(ask) ? TRUE : FALSE;
    }
    while (DetectMediaThickness()) {
        if (AskMsgBoxID(kThicknessTaken, MB_YESNO | MB_ICONQUESTION) == IDYES) return TRUE;
        if (AskMsgBoxID(kDetectAgain, MB_RETRYCANCEL | MB_ICONQUESTION) != IDRETRY) return FALSE;
    }
    (void)AskMsgBoxID(kDetectFailed, MB_OK | MB_ICONERROR);
    return FALSE;
}

BOOL CVelkorApp::MeasureMedia(BOOL bThickness)
{
    // Measured into a copy: the block takes the values only when the operator confirms them.
    tag_MATERIAL_INFO media = m_Settings.Param().Media;
    const int r = m_Kestrin.MeasureMaterial(&media, 1, static_cast<int>(m_Settings.Param().nXJogDots), nullptr);
    if (r < 0) {
        ReportError(0, static_cast<UINT>(static_cast<int>(kMeasureErrorBase) - r), nullptr);
        return FALSE;
    }
    const float dpi = m_Settings.Param().fXDpi;
    MaterialInfoAsk ask;
    ask.edgeMm = DotsToMm(kXHomeCount - media.nStartEdge, dpi);
    ask.widthMm = DotsToMm(media.nWidth, dpi);
    // The record keeps the thickness in 0.0001 mm; shown in millimetres to 0.1.
    ask.thicknessMm = std::trunc(static_cast<float>(media.nThickness) / kThicknessUnitsPerMm * 10.0f) / 10.0f;
    ask.thicknessMeasured = bThickness;
    const float shownEdge = ask.edgeMm;
    if (!m_pDialogs) {
        Log(LogLevel::Warning, kAppLogModule, "the measured media is not shown: no main window");
        return FALSE;
    }
    if (!m_pDialogs->AskMaterialInfo(ask)) return FALSE;
    if (ask.edgeMm != shownEdge) media.nStartEdge = kXHomeCount - MmToRoundDots(ask.edgeMm, dpi);
    media.nWidth = MmToRoundDots(ask.widthMm, dpi);
    if (bThickness) media.nThickness = static_cast<int32_t>(std::lround(ask.thicknessMm * kThicknessUnitsPerMm));
    m_Settings.MutableParam().Media = media;
    if (m_pMainLink) m_pMainLink->RefreshMediaDisplay();
    return TRUE;
}
