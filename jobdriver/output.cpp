// Around a running job: the ink accounting into the usage counters the main program saves, the output figures
// the work view shows, the operator's print-position change, the media-feed deviation check and the switches of
// the motion layer.
#include "common/record_flags.h"
#include "common/units.h"
#include "jobdriver/device.h"
#include "jobdriver/kestrin.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/module_state.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kInkChannels = 16;
constexpr float kInkUnit = 1000.0f;

} // namespace

void CKestrin::CalInkUage(tag_PASSIMG_DES* pass)
{
    if (!pass) return;
    const tag_PRINT_PARAM& p = KeParam();
    const int colours = std::min(int(p.nColours), kInkChannels);
    for (int i = 0; i < colours; ++i) {
        const int c = p.InkChannel[i];
        if (c >= kInkChannels) continue; // not an ink channel the counters have
        m_ink[c] += pass->fInk[c];
        // Cleared so that a channel shared by several colours is counted once.
        pass->fInk[c] = 0.0f;
    }
}

int CKestrin::RecordInkUsage()
{
    tag_USAGE_BLOCK& usage = KePrinterInfo().Usage;
    for (int c = 0; c < kInkChannels; ++c) {
        const float whole = std::trunc(m_ink[c] / kInkUnit);
        if (!(whole > 0.0f)) continue;
        const uint32_t units = uint32_t(whole);
        usage.dwInkUse0[c] += units;
        usage.dwInkUse1[c] += units;
        usage.dwInkUse2[c] += units;
        usage.dwInkUse3[c] += units;
        m_ink[c] -= whole * kInkUnit;
    }
    return 1;
}

float CKestrin::GetCurOutputArea(float* length)
{
    if (length) *length = m_move.PrintedLengthM();
    const int64_t printingMs = int64_t(m_elapsedMs.load()) - int64_t(m_pausedMs.load());
    if (printingMs <= 0) return 0.0f;
    return float(double(m_move.AreaSinceFirstLineM2()) * 3600000.0 / double(printingMs));
}

float CKestrin::GetCompletePrintArea(float* length)
{
    if (length) *length = m_move.PrintedLengthM();
    return m_move.PrintedAreaM2();
}

int CKestrin::ChangePrtPosition(float dx, float dy1, float dy2, float dy3, int mode)
{
    const tag_PRINT_PARAM& p = KeParam();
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

int CKestrin::IsImgPrtPosIsAdjusting()
{
    return m_move.IsPositionAdjusting() || m_proc.IsYImgAdjusting() ? 1 : 0;
}

void CKestrin::EnableDoorDetect(int on)
{
    KeModule().doorDetect = on;
}

int CKestrin::EnableMotionRun(int on)
{
    if (!KeDev().MOV_EnableRun(on)) return 0;
    m_motionStopped = on == 0 ? 1 : 0;
    return 1;
}

float CKestrin::ProPaperAdvLen(int a)
{
    const BrindleApi& dev = KeDev();
    tag_PRINT_PARAM& p = KeParam();
    tag_Printer_Info& info = KePrinterInfo();

    // A Y axis that does not come to a stand is the operator's to retry or give up; giving up stops Y and
    // switches the feed check off.
    while (!dev.MOV_WaitUntilYStop()) {
        if (KeMessageBox("Y Encoder Process Time Out!", "", KeBoxButtons::RetryCancel) == KeBoxAnswer::Retry) continue;
        dev.MOV_StopYMove(1);
        p.dwPrintOptions &= ~print_opt::kFeedTimeoutCleared;
        m_feedCheck = 0;
        break;
    }
    Sleep(1);
    Low_ReCountYML();

    float correction = 0.0f;
    if (m_feedCheckSkip) {
        m_feedCheckSkip = 0; // the job's first feed is not compared
    } else {
        info.nYFeedMeasured += info.nLastYDelta;
        const int deviation = int(float(info.nYFeedMeasured) * m_inverseFeedScale - float(info.nYFeedCommanded));
        m_lastFeedDeviation = deviation;
        if (a > 0 && deviation != 0) {
            const float d = float(deviation) * 1.3f / float(a);
            correction = std::fabs(d) > 0.01f ? d / 2.0f : d;
        }
        if (std::fabs(correction) > 0.1f) {
            char text[160];
            std::snprintf(text, sizeof text, "Y向编码误差较大 INSOFF=%d,REAL ML=%d", deviation, info.nYFeedMeasured);
            dev.SYS_ErrorTrace(2, text);
            correction = 0.0f;
            SendMsgToUp(2, 1);
            m_feedCheck = 0;
        }
    }
    info.nYFeedCommanded += a;
    return 1.0f - correction;
}
