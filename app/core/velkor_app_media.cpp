// The media on the machine: the thickness by detection or as given, the heads to the print height, and the
// check before a print.
#include "app/core/velkor_app.h"

#include "app/core/internal/app_log.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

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

// Millimetres to dots at dpi: a little under half a dot rounds up.
int MmToDots(float mm, float dpi)
{
    return static_cast<int>(mm * dpi / 25.4f + 0.45f);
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
    move.targetX = MmToDots(m_SysParam.fStartX + m_SysParam.fDetectorXOffsetMm, m_SysParam.fXDpi);
    move.targetY = MmToDots(m_SysParam.fStartY + m_SysParam.fDetectorYOffsetMm, m_SysParam.fYDpi) * kYUnitsPerDot;
    if (!RunMachineOp(move, kMoveText).Succeeded()) return FALSE;
    if (!RunMachineOp(Op(kOpDetect), kDetectText).Succeeded()) return FALSE;

    const tag_Printer_Info* info = m_Kestrin.GetCurPrinterInfo();
    // Without a count a millimetre the trigger tells no height.
    if (!info || !(m_SysParam.fHeightCountsPerMm > 0)) {
        Log(LogLevel::Warning, kAppLogModule, "no media thickness: the carriage height has no counts per millimetre");
        return FALSE;
    }
    const float thickness = m_SysParam.fRefHeightMm - m_SysParam.fDetectorOffsetMm -
                            static_cast<float>(info->nHeightTrigger - kHeightCountZero) / m_SysParam.fHeightCountsPerMm;
    m_SysParam.fMediaThicknessMm = thickness;
    if (tag_PRINT_PARAM* current = m_Kestrin.GetCurrentParameter()) current->fMediaThicknessMm = thickness;
    return RunMachineOp(Op(kOpHeightPrint), kHeightPrintText).Succeeded() ? TRUE : FALSE;
}

BOOL CVelkorApp::SetMediaThickness(float mm)
{
    m_SysParam.fMediaThicknessMm = mm;
    if (tag_PRINT_PARAM* current = m_Kestrin.GetCurrentParameter()) current->fMediaThicknessMm = mm;
    if (m_pMainLink) m_pMainLink->RefreshHeadHeightPage();
    return RunMachineOp(Op(kOpHeightPrint), kHeightPrintText).result != 0 ? TRUE : FALSE;
}

BOOL CVelkorApp::ResetCarriageHeight()
{
    if (!(m_Program.dwConfigOptions & config_opt::kHeightDetector)) return TRUE;
    Sleep(100);
    if (m_Kestrin.CarriageIsInHome(1, 0.5f)) (void)RunMachineOp(Op(kOpHeightPrint), kHeightPrintText);
    return TRUE;
}

BOOL CVelkorApp::CheckMediaBeforePrint(UINT /*flag*/, int mode)
{
    if (m_Program.nMachineType == 0) return TRUE;
    if (mode == 0) {
        // The media-thickness dialog is not part of this program yet: the print goes on with the stored
        // thickness.
        Log(LogLevel::Warning, kAppLogModule, "the media thickness is not asked for: no thickness dialog");
        return TRUE;
    }
    while (DetectMediaThickness()) {
        if (AskMsgBoxID(kThicknessTaken, MB_YESNO | MB_ICONQUESTION) == IDYES) return TRUE;
        if (AskMsgBoxID(kDetectAgain, MB_RETRYCANCEL | MB_ICONQUESTION) != IDRETRY) return FALSE;
    }
    (void)AskMsgBoxID(kDetectFailed, MB_OK | MB_ICONERROR);
    return FALSE;
}
