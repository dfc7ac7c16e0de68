// Around a running job: the ink accounting into the usage counters the main program saves, the output figures
// the work view shows, the operator's print-position change and the switches of the motion layer (the ink account
// and the media-feed check are the driver's parts, jobparts.h).
#include "common/units.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/module_state.h"

#include <cmath>

void CKeDriver::CalcInkUsage(tag_PASSIMG_DES* pass)
{
    m_ink.Add(pass, Param());
}

int CKeDriver::RecordInkUsage()
{
    return m_ink.Record(Info().Usage);
}

float CKeDriver::GetCurOutputArea(float* length)
{
    if (length) *length = m_move.PrintedLengthM();
    const int64_t printingMs = int64_t(m_times.elapsedMs.load()) - int64_t(m_times.pausedMs.load());
    if (printingMs <= 0) return 0.0f;
    return float(double(m_move.AreaSinceFirstLineM2()) * 3600000.0 / double(printingMs));
}

float CKeDriver::GetCompletePrintArea(float* length)
{
    if (length) *length = m_move.PrintedLengthM();
    return m_move.PrintedAreaM2();
}

int CKeDriver::ChangePrtPosition(float dx, float dy1, float dy2, float dy3, int mode)
{
    const tag_PRINT_PARAM& p = Param();
    const int xShift = -MmToDots(dx, p.fXDpi);
    int yCorrection = 0;
    if (dy1 != dy2 || (dy1 == 0.0f && dy3 != 0.0f)) {
        // The two images of a double print move apart: the pass processor shifts the image itself.
        m_proc.ChangeImgPrtPos(-dy1, -dy2, -dy3, mode);
    } else {
        yCorrection = MmToDots(dy1, p.fYDpi) * 48;
    }
    m_move.ChangePosition(xShift, yCorrection, mode, float(std::abs(m_proc.GetSlopeLines())));
    return 1;
}

int CKeDriver::IsImgPrtPosIsAdjusting()
{
    return m_move.IsPositionAdjusting() || m_proc.IsYImgAdjusting() ? 1 : 0;
}

void CKeDriver::EnableDoorDetect(int on)
{
    Module().doorDetect = on;
}

int CKeDriver::EnableMotionRun(int on)
{
    if (!Dev().MOV_EnableRun(on)) return 0;
    m_motionStopped = on == 0 ? 1 : 0;
    return 1;
}
