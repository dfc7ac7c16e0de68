#pragma once
// CPrintMove: the carriage (X) and media (Y) motion of a print job, pass by pass. For each pass it works out
// where the carriage starts and stops from the pass's data columns, arms the board's print engines, opens the
// UV lamp windows along the way and starts the carriage once the preceding feed has nearly run out; between
// passes it feeds the media with the job's step factors, corrections and stored steps. It also parks the
// carriage for a pause, runs the curing passes at the end of a job and keeps the printed length and area.
//
// Used by the print thread and the job start. From other threads the lamps go off outside a job (hence the
// lamp lock), the operator's position change comes in and the output figures are read (atomics). Positions are
// X encoder counts (home 80,000,000, one X dot a count) and feed counts (48 a Y dot row). A stop flag given by
// pointer may be set from another thread at any time.
#include "common/job_records.h"
#include "common/task_records.h"
#include "jobdriver/results.h"

#include "jobdriver/machine/internal/context.h"
#include <atomic>
#include <cstdint>
#include <mutex>

enum class KeWaitEnd;

class CPrintMove
{
  public:
    // On the context given (by default the process's): its device table, records and host.
    explicit CPrintMove(const KeMachineContext& context) : m_context(context) {}
    CPrintMove(const CPrintMove&) = delete;
    CPrintMove& operator=(const CPrintMove&) = delete;

    // Set by the job start before InitJob.
    void SetGrayFlag(int on) { m_grayFlag = on; }
    void SetFixedStepCount(int n) { m_fixedStepCount = n; }
    void SetTaskSpeed(int word) { m_taskSpeed = word; }
    // Column bytes of each head group (print engine): trimmed passes place each group by its own columns.
    void SetGroupColumnBytes(const uint32_t bytes[4]);

    // Job set-up from the image-processing mode and the task's flags. InitJob gives the result as its integer: 0,
    // or -1 pass count not allowed, -2 image wider than the medium, -3 / -4 the start does not fit the travel, -5
    // image longer than the table, -6 speed level above the job's limit, -7 margin shorter than the acceleration
    // ramp.
    KeMotionStartResult StartJob(const tag_IMGPROCMODE* mode, uint32_t jobFlags);
    int InitJob(const tag_IMGPROCMODE* mode, uint32_t jobFlags);
    // Prints one pass: 1, or 0 when it failed (the caller fails the job).
    int PrintXMove(tag_PASSIMG_DES* pass, int* stop);
    // Brings the carriage to the start a of a pass in direction (1 forward) with correction moves: 1 or 0.
    int RetryXMove(int a, int direction);
    // Feeds the media by step (store: keep it for the next feed): 1, or 0 when the previous pass did not end, a
    // stop came or the board kept refusing the feed.
    int MoveYStep(int step, int store, int* stop);
    // 0 when the engines finished the previous pass, -1 when not and a stop is pending, -2 otherwise.
    int WaitPassDone(int* stop);
    int WaitPrintOver(int* stop);
    // True while an engine of the job's head groups still has columns of its pass to fire, by the rule of
    // WaitPrintOver (engine 0 counts as busy only with more than one column left).
    bool EnginesBusy() const;
    // A pass ended at the cleaning side after the cleaning interval: the print thread cleans before the next one.
    bool CleanDue() const { return m_cleanDue != 0; }
    void ClearCleanDue();
    // The reconnect handshake with the main program when the board is lost: 1 when the board is there (again).
    int WaitDeviceBack(int* stop);
    int ParkCarriage(int x);
    int ReturnHome();
    int LeaveHome();
    int IsNearHome();
    void EnableUvLamps(int on);
    void SetUvLampWindows(int direction, int a, int b);
    void UvCureRun(int passes, int distance, int* stop);
    int EndJobMove(int finished, int tailDistance, int* stop);
    // The operator's position change during a job, from the caller's thread: dx X dots added to the X target
    // (reached at once with mode != 0, else approached pass by pass), dy feed counts replacing the pending feed
    // correction, and the pass processor's slope magnitude (lines) for the X offset correction of the feeds.
    void ChangePosition(int dx, int dy, int mode, float slope);
    int IsPositionAdjusting() const;
    void SetRunMode(int mode) { m_runMode = mode; }
    void ResetStepAccounting() { m_restartSteps = 1; }
    void MarkResumed() { m_resumed = 1; }
    void RecordYStart();
    void SetFirstDataLine(int line) { m_firstDataLine = line; }
    int MaxYOffsetRows() const { return m_maxYOffset; }

    // Figures the print thread writes and the output queries read from any thread.
    float PrintedLengthM() const { return m_printedLength.load(std::memory_order_relaxed); }
    float PrintedAreaM2() const { return m_printedArea.load(std::memory_order_relaxed); }
    float AreaSinceFirstLineM2() const { return m_areaSinceStart.load(std::memory_order_relaxed); }
    int PassesPrinted() const { return m_passesPrinted; }
    int StoredStep() const { return m_storedStep; }
    int PendingYCorrection() const { return m_yCorrection.load(std::memory_order_relaxed); }
    int YThreshold() const { return m_yThreshold; }
    int XStart() const { return m_xStart; }
    int OppositeLimit() const { return m_oppositeLimit; }
    int MaxXOffset() const { return m_maxXOffset; }
    int YStart() const { return m_yStart; }
    int SpeedIndex() const { return m_speedIndex; }
    int StepIndex() const { return m_stepIndex; }

  private:
    int CalcSpeedLimit();
    void ClampYSpeedIndex();
    int WaitXStopped();
    int ArmEngines(const tag_PASSIMG_DES& pass, const int columns[4], const int starts[4], int* stop);
    int StartEngines(int* stop);
    int RewritePass(const tag_PASSIMG_DES& pass, int* stop);
    // A trimmed pass without data: nothing printed; after enough of them in a row the job's curing run, the carriage
    // home and the engines off. 1.
    int SkipEmptyPass();
    // Brings the carriage to a pass's start, waiting out a lost board or a crash stop between tries: 1 there, 0 when
    // the pass fails (the board stayed lost, a stop came, or the board was there and the carriage still could not
    // be placed).
    int ReachPassStart(int start, bool forward, int* stop);
    IBoardMemoryWriter& BoardWrite() const { return m_context.BoardWrite(); }
    // Waits until the preceding feed has fewer pulses left than the threshold at which the carriage may start.
    enum class FeedWait { Done, Stopped, Stalled };
    FeedWait WaitFeedNearlyDone(int* stop);
    // Waits until the engines finished their pass (Done), a stop came or the board stayed lost (Aborted), or the
    // carriage made no progress for longer than the stall time (Stalled).
    KeWaitEnd WaitEnginesOrStand(int* stop);

    const BrindleApi& Dev() const { return m_context.Dev(); }
    int XPosition() const { return int(Dev().MOV_GetXPosition()); }
    void Trace(int code, const char* text) const { Dev().SYS_ErrorTrace(code, text); }

    KeMachineContext m_context;
    // Run mode: 0 normal, 1 lamps stay off, 2 run without data.
    int m_runMode = 0;
    int m_grayFlag = 0;
    int m_fixedStepCount = -1;
    int m_taskSpeed = 1000000;
    uint32_t m_jobFlags = 0;
    uint32_t m_groupColumnBytes[4] = {};
    // Job geometry.
    int m_xStep = 1;
    int m_returnShift = 0; // counts added to where a right-to-left pass's columns fire
    int m_passCount = 1;
    int m_imageWidth = 0;
    int m_maxXOffset = 0;
    int m_maxYOffset = 0;
    int m_xStart = 0;
    int m_oppositeLimit = 0;
    int m_homeSideStart = 0;
    int m_margin = 0;
    int m_twiceMargin = 0;
    int m_cleanSide = 0;
    int m_cleanPosition = 0;
    // The atomics are written by a position change on the caller's thread, or read by the output queries, while
    // the print thread runs. Each value stands on its own (a change seen in part by one pass is seen whole by the
    // next), so relaxed order is enough; the print thread's read-modify-writes are compare-exchanges, so a change
    // made meanwhile is not lost.
    std::atomic<int> m_maxXShift{0};
    // Speeds.
    int m_speedLimitIndex = 1;
    int m_speedIndex = 1;
    int m_currentSpeed = 0;
    float m_speedLimitTime = 1.0f;
    int m_ySpeedIndex = 1;
    int m_yMotionFactor = 0;
    int m_yThreshold = 100;
    int m_variableSpeed = 0;
    int m_nozzlesPerPass = 0;
    // Feed.
    int m_storedStep = 0;
    int m_lastStep = 0;
    int64_t m_totalCommanded = 0;
    int64_t m_totalMoved = 0;
    int m_curingFeed = 0;
    std::atomic<int> m_yCorrection{0};
    int m_stepIndex = 0;
    int m_stepPrint = 0;
    int m_stepPrintPasses = 0;
    int m_secondFollow = 0;
    int m_repeat = 1;
    // X shift.
    std::atomic<int> m_xShiftTarget{0};
    std::atomic<int> m_xShift{0};
    std::atomic<int> m_xOffsetCorrection{0};
    std::atomic<float> m_xShiftFactor{0.0f}; // slope magnitude x X dpi
    // State.
    int m_away = 0;
    int m_parkedForCleaning = 0;
    int m_previousEmpty = 0;
    int m_uvCureDone = 0;
    int m_cleanDue = 0;
    int m_restartSteps = 0;
    int m_resumed = 0;
    // The last pass could not be finished after its carriage stood: set until the next job.
    int m_passUnfinished = 0;
    int m_alternate = 0;
    // Counters.
    int m_passesPrinted = 0;
    int m_passesMoved = 0;
    int m_emptyStreak = 0;
    int m_emptyLimit = 3;
    uint32_t m_cleanIntervalMs = 0;
    uint64_t m_lastCleanTick = 0;
    // Output.
    std::atomic<float> m_printedLength{0.0f};
    std::atomic<float> m_printedArea{0.0f};
    std::atomic<float> m_areaSinceStart{0.0f};
    float m_imageWidthM = 0;
    int m_firstDataLine = 0;
    int m_yStart = 0; // Y position kept by RecordYStart
    // Lamps.
    int m_lampSelection = 255;
    int m_ownSelection = 0;
    int m_lamp[2][2] = {};
    // Guards the lamp windows; a leaf lock (only device calls are made under it).
    mutable std::recursive_mutex m_lampLock;
    // Last X move, for the stall re-positioning and its trace.
    int m_lastMoveStart = 0;
    int m_lastMoveDest = 0;
    int m_lastMoveDir = 0;
};
