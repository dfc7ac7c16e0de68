#pragma once
// The print-job driver's own parts around a running job: the job events to the main program, the ink account, the
// job's times, the media-feed check and the door wait before a feed. CKestrin owns one of each and forwards its
// members to them; each can be used on its own.
#include "common/job_records.h"
#include "common/print_param.h"

#include "jobdriver/kestrin.h"
#include "jobdriver/machine/internal/context.h"
#include <atomic>
#include <cstdint>

struct HWND__;
using HWND = HWND__*;
class CMotion;

// Where the job events go: a window, a thread and a callback, any of them empty.
class CJobEvents
{
  public:
    using Callback = void (*)(int wParam, int lParam);

    // Through the context's host (by default the installed one).
    CJobEvents() = default;
    explicit CJobEvents(const KeMachineContext& context) : m_context(context) {}

    void SetTargets(HWND window, unsigned long threadId, Callback callback);
    // Delivers one job event through the host: the window (blocking), the thread (one retry after
    // 10 ms), then the callback.
    void Send(int wParam, int lParam) const;

  private:
    KeMachineContext m_context;
    HWND m_window = nullptr;
    unsigned long m_threadId = 0;
    Callback m_callback = nullptr;
};

// The ink a job used, in the pass descriptor's units per ink channel; the remainder below 1,000 stays across jobs.
class CInkAccount
{
  public:
    static constexpr int kChannels = 16;

    // Adds the pass's ink, each ink channel once however many of the block's colours share it (the pass's entry
    // is cleared as it is taken).
    void Add(tag_PASSIMG_DES* pass, const tag_PRINT_PARAM& block);
    // Moves the whole thousands into the four usage counters of each channel. 1.
    int Record(tag_USAGE_BLOCK& usage);
    float Kept(int channel) const { return m_ink[channel]; }

  private:
    float m_ink[kChannels] = {};
};

// The running job's times, written by the job start and the print thread, read by the output figures.
struct KeJobTimes
{
    std::atomic<uint64_t> elapsedMs{0};
    std::atomic<uint64_t> pausedMs{0};
};

// The media-feed deviation check: the Y counts measured over the feeds against the counts commanded.
class CFeedCheck
{
  public:
    CFeedCheck(const KeMachineContext& context, CMotion& motion, const CJobEvents& events);

    void Enable(int on) { m_on = on; }
    int Enabled() const { return m_on; }
    // The next feed is not compared (the job's first).
    void SkipNext() { m_skip = 1; }
    int SkipsNext() const { return m_skip; }
    // For a commanded feed of a counts, once Y stands: the feed factor, 1 - correction. The measured counts go
    // through the inverse feed scale; half of a correction above 0.01 is taken; one above 0.1 is traced, sent as
    // job event 2 and ends the check.
    float Feed(int a, float inverseFeedScale);

  private:
    const KeMachineContext& m_context;
    CMotion& m_motion;
    const CJobEvents& m_events;
    int m_on = 0;
    int m_skip = 0;
    int m_lastDeviation = 0;
};

// Before a feed, with the context's door detection on: waits while its door is open. 0 when the stop flag came
// meanwhile, else 1.
int KeWaitDoorBeforeFeed(const KeMachineContext& context, int* stop);
