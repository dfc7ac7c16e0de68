/*
 * Gathers the helpers a running job uses. Job events go to a window, a thread and a callback
 * through the host. An ink account sums each pass's ink and adds whole units to the usage
 * counters. The Y feed check compares the measured feed with the commanded feed and turns the
 * difference into a scale factor for the next feed. A door wait holds the feed while the door
 * switch is set.
 */
#include "jobdriver/internal/jobparts.h"

#include "common/record_flags.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/machine/internal/context.h"
#include "jobdriver/machine/internal/motion.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Raw ink per recorded usage unit; amounts below it stay in the account until they add up.
constexpr float kInkUnit = 1000.0f;

} // namespace

// A null window, a zero thread ID or an empty callback is skipped by Send.
void CJobEvents::SetTargets(HWND window, unsigned long threadId, Callback callback)
{
    m_window = window;
    m_threadId = threadId;
    m_callback = callback;
}

// Delivers one event to every target that is set: the window synchronously through the host, the
// thread by a post that is tried again once after 10 ms, and the callback last. Without a host,
// the window event is only logged.
void CJobEvents::Send(int wParam, int lParam) const
{
    CKestrinHost* host = m_context.Host();
    if (m_window) {
        if (host)
            host->SendWindowMessage(m_window, kJobEventMessage, wParam, lParam);
        else
            Logf(LogLevel::Warning, "kestrin", "job event %d/%d for a window without a host", wParam, lParam);
    }
    if (m_threadId) {
        if (!host || !host->PostThreadMessage(m_threadId, kJobEventMessage, wParam, lParam)) {
            Sleep(10);
            if (host) (void)host->PostThreadMessage(m_threadId, kJobEventMessage, wParam, lParam);
        }
    }
    if (m_callback) m_callback(wParam, lParam);
}

// Only the first nColours entries, and at most kChannels, are read. Each colour is mapped through
// InkChannel, and the pass's amount is cleared once it has been taken.
void CInkAccount::Add(tag_PASSIMG_DES* pass, const tag_PRINT_PARAM& block)
{
    if (!pass) return;
    const int colours = std::min(int(block.nColours), kChannels);
    for (int i = 0; i < colours; ++i) {
        const int c = block.InkChannel[i];
        if (c >= kChannels) continue; // not an ink channel the counters have
        m_ink[c] += pass->fInk[c];
        // Cleared so that a channel shared by several colours is counted once.
        pass->fInk[c] = 0.0f;
    }
}

// Moves whole units into all four usage counters and keeps the remainder. For example, 2,500 raw
// becomes 2 units and 500 is left. A channel below one unit, or negative, is left as it is. The
// result is always 1.
int CInkAccount::Record(tag_USAGE_BLOCK& usage)
{
    for (int c = 0; c < kChannels; ++c) {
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

CFeedCheck::CFeedCheck(const KeMachineContext& context, CMotion& motion, const CJobEvents& events)
    : m_context(context), m_motion(motion), m_events(events)
{
}

// Waits for Y to stop and recounts the position. It then adds the last measured delta and converts
// the measured total with inverseFeedScale. The deviation is that value minus the commanded total.
// The correction is deviation × 1.3 / a, halved when above 0.01. For example, with a scale of 1,
// measured 1,000 and commanded 990, the deviation is 10. With a = 1,000 that gives 0.013, halved
// to 0.0065, and the result is 0.9935. A correction above 0.1 is traced as an error, sent as event
// 2/1, switches the check off and is not applied.
float CFeedCheck::Feed(int a, float inverseFeedScale)
{
    const BrindleApi& dev = m_context.Dev();
    tag_PRINT_PARAM& p = m_context.Param();
    tag_Printer_Info& info = m_context.Info();

    // A Y axis that does not come to a stand is the operator's to retry or give up; giving up stops Y and
    // switches the feed check off.
    while (!dev.MOV_WaitUntilYStop()) {
        if (KeMessageBox(m_context.Host(), "Y Encoder Process Time Out!", "", KeBoxButtons::RetryCancel) ==
            KeBoxAnswer::Retry)
            continue;
        dev.MOV_StopYMove(1);
        p.dwPrintOptions &= ~print_opt::kFeedTimeoutCleared;
        m_on = 0;
        break;
    }
    Sleep(1);
    m_motion.Low_ReCountYML();

    float correction = 0.0f;
    if (m_skip) {
        m_skip = 0; // the job's first feed is not compared
    } else {
        info.nYFeedMeasured += info.nLastYDelta;
        const int deviation = int(float(info.nYFeedMeasured) * inverseFeedScale - float(info.nYFeedCommanded));
        m_lastDeviation = deviation;
        if (a > 0 && deviation != 0) {
            const float d = float(deviation) * 1.3f / float(a);
            correction = std::fabs(d) > 0.01f ? d / 2.0f : d;
        }
        if (std::fabs(correction) > 0.1f) {
            char text[160];
            std::snprintf(text, sizeof text, "Y向编码误差较大 INSOFF=%d,REAL ML=%d", deviation, info.nYFeedMeasured);
            dev.SYS_ErrorTrace(2, text);
            correction = 0.0f;
            m_events.Send(2, 1);
            m_on = 0;
        }
    }
    // The commanded total grows by every feed, including the first one, which is not compared.
    info.nYFeedCommanded += a;
    return 1.0f - correction;
}

// Returns 1 at once without door detection. Otherwise it polls the door switch every 100 ms and
// returns 0 when the stop flag aborts the wait.
int KeWaitDoorBeforeFeed(const KeMachineContext& context, int* stop)
{
    if (!context.Module().doorDetect) return 1;
    while (context.Dev().SYS_GetDoorSwitchState()) {
        if (KeAborted(stop)) return 0;
        Sleep(100);
    }
    return 1;
}
