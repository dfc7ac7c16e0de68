#include "jobdriver/internal/printmove.h"

#include "common/record_flags.h"
#include "common/units.h"
#include "jobdriver/internal/axis_wait.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/keobj.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/internal/print_move_steps.h"
#include "jobdriver/internal/writedata.h"
#include "jobdriver/kestrin_host.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
using print_move::kHome;
// The language pack's message that the carriage could not be brought to its place.
constexpr int kCarriageMessageId = 51652;
// A refused feed is tried again every 100 ms for this long, then the step fails.
constexpr uint32_t kFeedRetryMs = 5000;
constexpr uint32_t kFeedRetryPeriodMs = 100;
// A feed whose remaining pulses stand still this long has stalled: the figure after which the carriage's wait for
// the engines counts a carriage without progress as stalled.
constexpr uint64_t kFeedStallMs = 500;

uint32_t ModeWord(const tag_IMGPROCMODE& mode, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&mode) + offset, sizeof v);
    return v;
}

int AtomicLoad(int32_t& word)
{
    return std::atomic_ref<int32_t>(word).load();
}

void AtomicStore(int32_t& word, int value)
{
    std::atomic_ref<int32_t>(word).store(value);
}
} // namespace

void CPrintMove::SetGroupColumnBytes(const uint32_t bytes[4])
{
    std::copy(bytes, bytes + 4, m_groupColumnBytes);
}

int CPrintMove::CalcSpeedLimit()
{
    const tag_PRINT_PARAM& p = m_context.Param();
    const int accel = MmToDots(p.nXDividerMm, p.fXDpi);
    if (accel <= 0 || m_currentSpeed <= 0) return 0;
    const float t = float(m_currentSpeed) / float(accel);
    const float ramp = float(m_currentSpeed) * t / 2;
    if (float(m_margin) < ramp) return -7;
    m_speedLimitTime = (float(m_margin) - ramp) / float(m_currentSpeed) + t;
    return 0;
}

void CPrintMove::ClampYSpeedIndex()
{
    // The feed speed that lets a pass's nozzles be fed while the carriage turns round in the margin.
    const tag_PRINT_PARAM& p = m_context.Param();
    if (m_currentSpeed <= 0 || m_margin <= 0 || m_passCount <= 0) return;
    const float turnTime = float(m_margin) / float(m_currentSpeed);
    m_ySpeedIndex = int(float(m_nozzlesPerPass * 48 / m_passCount) / turnTime);
    const int lo = int(p.dwYSpeed[1]);
    const int hi = int(p.dwYSpeed[3]);
    m_ySpeedIndex = std::clamp(m_ySpeedIndex, std::min(lo, hi), std::max(lo, hi));
}

int CPrintMove::InitJob(const tag_IMGPROCMODE* mode, uint32_t jobFlags)
{
    return KeCallerCode(StartJob(mode, jobFlags));
}

KeMotionStartResult CPrintMove::StartJob(const tag_IMGPROCMODE* modePtr, uint32_t jobFlags)
{
    const tag_PRINT_PARAM& p = m_context.Param();
    const tag_IMGPROCMODE& m = *modePtr;
    m_jobFlags = jobFlags;
    m_passUnfinished = 0;
    m_speedLimitTime = 1.0f;
    m_yThreshold = 20;
    m_firstDataLine = 0;
    m_yMotionFactor = int(float(MmToDots(p.nYDividerMm, p.fYDpi) * 48) * p.fYStepScale);

    const int passes = int(m.nBandPasses);
    if (passes < 1 || passes > 24 || p.dwPassTable[passes - 1] == 0) return KeMotionStartResult::PassCount;
    m_passCount = passes;

    m_stepIndex = std::min(int(m.nPassesPerBand) - 1, 23);
    if (m_restartSteps) {
        m_storedStep = 0;
        m_restartSteps = 0;
    }
    m_printedLength.store(0.0f, std::memory_order_relaxed);
    m_printedArea.store(0.0f, std::memory_order_relaxed);
    m_areaSinceStart.store(0.0f, std::memory_order_relaxed);
    m_curingFeed = 0;
    m_lastStep = 0;
    m_secondFollow = ModeWord(m, 2172) != 0;

    m_speedLimitIndex = 1;
    for (int k = 3; k >= 1; --k)
        if (int64_t(m_taskSpeed) * m.nXDivider >= int64_t(p.dwXSpeed[k])) {
            m_speedLimitIndex = k;
            break;
        }
    if (p.nSpeedLevel == 4) {
        m_speedIndex = m_speedLimitIndex;
    } else if (m_speedLimitIndex < int(p.nSpeedLevel)) {
        m_speedIndex = m_speedLimitIndex;
        return KeMotionStartResult::SpeedAboveLimit;
    } else {
        m_speedIndex = int(p.nSpeedLevel);
    }

    const int bandPasses = int(m.nPassesPerBand);
    const bool rowRule = p.nGroups > 1 &&
                         ((m.PrtMode.dwFlags & prtmode_flag::kNoOverlap) || (m.dwModeFlags & mode_flag::kNoDivide)) &&
                         p.bGroupJoint;
    if (m.PrtMode.bInUse) {
        m_repeat = int(ModeWord(m, 2208));
        m_ySpeedIndex = std::min(int(m.PrtMode.nYSpeedIndex), 4);
        m_lampSelection = int(m.PrtMode.dwChecks);
        m_ownSelection = (m_lampSelection & prtmode_checks::kLampsFromOptions) == 0;
        if (int(m.PrtMode.nSpeedLevel) > 0 && m_speedLimitIndex >= int(m.PrtMode.nSpeedLevel))
            m_speedIndex = int(m.PrtMode.nSpeedLevel);
        if (m_repeat > 1 && !m.bPairedPass) m_stepIndex = bandPasses * m_repeat - 1;
        if (m.bPairedPass && passes > 1) m_stepIndex = bandPasses / 2 - 1;
        if (m_repeat <= 1 && rowRule) m_stepIndex = bandPasses * int(p.nGroups) - 1;
    } else {
        if (rowRule) m_stepIndex = bandPasses * int(p.nGroups) - 1;
        m_ySpeedIndex = p.nYSpeedIndex;
        m_ownSelection = 0;
        m_lampSelection = 255;
        m_repeat = 1;
    }
    // A mode without passes per band would index before the table.
    m_stepIndex = std::clamp(m_stepIndex, 0, 23);

    m_stepPrint = int(m.bStepPrint);
    m_stepPrintPasses = 0;
    m_xStep = std::max(1, int(m.nPrintRate));
    // A pass run right to left puts its first column where the line ends, one of the job's columns past that
    // column's own place. The bidirectional offset, read off a pattern printed at the calibration resolution, takes
    // back one column of that resolution; what the job's columns differ from it by is taken back here, so that
    // both directions register whatever the file's X resolution. Without a calibration resolution the offset is
    // taken as read at the job's own.
    const int calibColumn = p.fCalibDpi > 0.0f ? std::max(1, int(p.fXDpi / p.fCalibDpi + 0.4f)) : m_xStep;
    m_returnShift = calibColumn - m_xStep;
    m_imageWidth = m.ImageInfo.nWidth * int(m.nPrintRate);
    m_imageWidthM = float(m_imageWidth) / p.fXDpi * 0.0254f;

    const int startGap = MmToDots(p.fStartX, p.fXDpi);
    if (p.nMachineType != 1 && p.Media.nWidth < startGap + m_imageWidth) return KeMotionStartResult::WiderThanMedia;

    m_emptyLimit = m.nWhiteRepeat > 1 ? 3 * int(m.nWhiteRepeat) : 3;
    m_maxXOffset = 0;
    for (uint32_t c = 0; c < std::min(p.nColours, 16u); ++c)
        for (uint32_t g = 0; g < std::min(p.nGroups, 8u); ++g)
            for (uint32_t s = 0; s < std::min(p.nSplitCount, 16u); ++s)
                for (int d = 0; d < 2; ++d)
                    m_maxXOffset = std::max(m_maxXOffset, int(p.nChannelXOffset[c][g][s][d]));
    int maxY = 0;
    for (uint32_t c = 0; c < std::min(p.nColours, 16u); ++c)
        for (uint32_t g = 0; g < std::min(p.nGroups, 8u); ++g)
            maxY = std::max(maxY, int(p.nHeadYOffset[c][g]));
    m_maxYOffset = maxY / 48;

    if (p.nMachineType == 1)
        m_xStart = kHome - startGap - MmToDots(p.fMediaStartMm, p.fXDpi);
    else if (p.nStartMode == 1)
        m_xStart = startGap + p.Media.nFarEdge + m_imageWidth;
    else
        m_xStart = p.Media.nStartEdge + (p.nStartMode == 2 ? -startGap : -(p.Media.nWidth - m_imageWidth) / 2);
    const int bar = int(m.nColourBarCols * m.nColourBarSide);
    if (bar > 0 && (jobFlags & (p.bHomeRight == 0 ? 1u : 2u))) m_xStart += bar;

    m_margin = p.nXRampDots;
    m_oppositeLimit = m_xStart - (m_imageWidth + m_maxXOffset);
    m_homeSideStart = kHome - m_xStart - m_margin;
    m_twiceMargin = 2 * m_margin;
    if (m_homeSideStart < 0 && p.nXZeroOffset < 720 - m_homeSideStart) return KeMotionStartResult::StartBeforeZero;
    if (int(p.nXJogDots) - p.nXZeroOffset < m_homeSideStart + m_imageWidth + m_maxXOffset + m_twiceMargin)
        return KeMotionStartResult::BeyondTravel;

    if (p.nMachineType == 1 && !m_context.Module().rollMode && m.ImageInfo.nYDpi > 0) {
        const double heightMm = double(m.ImageInfo.nHeight) * 25.4 / m.ImageInfo.nYDpi;
        if (int64_t(p.nYTravel) < int64_t(MmToDots(heightMm + p.fStartY, p.fYDpi)) * 48)
            return KeMotionStartResult::LongerThanTable;
    }

    m_speedIndex = std::clamp(m_speedIndex, 1, 4);
    m_currentSpeed = int(p.dwXSpeed[m_speedIndex]);
    if (CalcSpeedLimit() < 0) return KeMotionStartResult::MarginShorterThanRamp;

    m_cleanIntervalMs = p.nCleanIntervalS > 0 ? uint32_t(p.nCleanIntervalS) * 1000 : 0;
    m_cleanPosition = kHome - MmToDots(p.fCleanPosMm, p.fXDpi);
    m_cleanSide = m_xStart < m_cleanPosition;
    m_lastCleanTick = GetTickCount64();
    m_variableSpeed = m_ySpeedIndex == 4 && m_margin > 500;
    m_nozzlesPerPass = int(m.nNozzlesPerPass);
    if (m_variableSpeed) ClampYSpeedIndex();
    m_maxXShift.store(MmToDots(p.fMaxXShiftMm, p.fXDpi), std::memory_order_relaxed);
    m_cleanDue = 0;
    m_context.Module().cleanDue = 0;
    m_alternate = 1;
    return KeMotionStartResult::Ready;
}

int CPrintMove::WaitXStopped()
{
    return Dev().MOV_WaitUntilXStop();
}

int CPrintMove::WaitDeviceBack(int* stop)
{
    const BrindleApi& dev = Dev();
    const int loaded = dev.SYS_DevIsLoaded();
    if (loaded >= 0) return 1;
    if (loaded != -1) return 0;
    tag_Printer_Info& info = m_context.Info();
    AtomicStore(info.nReconnectDone, 0);
    AtomicStore(info.nReconnectRequest, 1);
    while (!AtomicLoad(info.nReconnectDone) && !KeAborted(stop))
        Sleep(100);
    return dev.SYS_DevIsLoaded() >= 0 ? 1 : 0;
}

int CPrintMove::RetryXMove(int a, int direction)
{
    const BrindleApi& dev = Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    const int tolerance = m_margin / 2;
    int index = int(p.nSpeedLevel);
    const int bound = int(p.fXDpi * 8) + int(p.nXJogDots);
    const int target = direction ? a - m_margin : a + m_margin;

    WaitXStopped();
    if (dev.IMG_GetPrintState(0) == 2) dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    int x = XPosition();
    if (x < 0) return 0;
    int d = x - target;
    if (std::abs(d) > 10 * int(p.fXDpi)) {
        index = 4;
        if (direction)
            SetUvLampWindows(0, m_xStart, a);
        else
            SetUvLampWindows(1, m_oppositeLimit, a);
        EnableUvLamps(1);
    }
    if (m_resumed) {
        index = 1;
        m_resumed = 0;
    }
    const int dpi = int(p.fXDpi);
    for (int corrections = 0;; ++corrections) {
        if (std::abs(d) <= tolerance) return 1;
        if (kHome - x < -dpi && m_away) {
            dev.MOV_MoveX(0, 0, dpi, 1);
            return 0;
        }
        if (kHome - x > bound || std::abs(d) > bound) return 0;
        if (corrections >= 4) return 0;
        dev.MOV_MoveX(0, index, d, 1);
        Sleep(100);
        WaitXStopped();
        x = XPosition();
        if (x < 0) return 0;
        const int next = x - target;
        if (std::abs(next - d) < 10) return 0;
        d = next;
        if (index > 1) --index;
    }
}

int CPrintMove::RewritePass(const tag_PASSIMG_DES& pass, int* stop)
{
    const BrindleApi& dev = Dev();
    IBoardMemoryWriter& write = BoardWrite();
    for (int rewrites = 0; !write.WaitWriteDataOver(1); ++rewrites) {
        if (rewrites >= 6) {
            Trace(1981, "WaitWriteDataOver Failed");
            return 0;
        }
        if (dev.SYS_DevIsLoaded() < 0 && !WaitDeviceBack(stop)) return 0;
        if (!write.WritePrintData(int(pass.nBank), pass.pData + pass.nStartOffset,
                                  pass.nEndOffset - pass.nStartOffset)) {
            Trace(1982, "_WritePrintData Failed");
            return 0;
        }
        if (KeAborted(stop)) return 0;
        Sleep(100);
    }
    return 1;
}

int CPrintMove::ArmEngines(const tag_PASSIMG_DES& pass, const int columns[4], const int starts[4], int* stop)
{
    const BrindleApi& dev = Dev();
    const uint32_t mask = m_context.Module().headGroupMask;
    for (int g = 0; g < 4; ++g) {
        if (!(mask >> g & 1u)) continue;
        const uint32_t offset = pass.nGroupArea[g] + (pass.bTrimmed ? pass.nGroupStart[g] : 0);
        int tries = 0;
        while (!dev.IMG_SetPrintParams(int(pass.nBank), columns[g], starts[g], int(pass.nDirection), g, offset)) {
            if (++tries >= 4) {
                Trace(1983, "IMG_SetPrintParams Failed");
                return 0;
            }
            if (!WaitDeviceBack(stop)) return 0;
        }
    }
    return 1;
}

int CPrintMove::StartEngines(int* stop)
{
    // A pass the engines did not start would be moved blank and counted as printed: after two refusals wait
    // for the board, try once more, and fail the pass when that is refused too.
    const BrindleApi& dev = Dev();
    if (dev.IMG_SetPrintState(1, 3)) return 1;
    Sleep(5);
    if (dev.IMG_SetPrintState(1, 3)) return 1;
    if (WaitDeviceBack(stop) && !KeAborted(stop) && dev.IMG_SetPrintState(1, 3)) return 1;
    Trace(1012, "IMG_SetPrintState Failed");
    return 0;
}

int CPrintMove::SkipEmptyPass()
{
    if (!m_away) return 1;
    if (++m_emptyStreak >= m_emptyLimit && !m_uvCureDone && m_runMode != 1) {
        UvCureRun(2, 0, nullptr);
        WaitXStopped();
        ReturnHome();
        m_parkedForCleaning = 1;
        Dev().IMG_SetPrintState(0, 3);
    }
    WaitXStopped();
    (void)BoardWrite().WaitWriteDataOver(1);
    EnableUvLamps(0);
    m_previousEmpty = 1;
    return 1;
}

int CPrintMove::ReachPassStart(int start, bool forward, int* stop)
{
    const BrindleApi& dev = Dev();
    while (!RetryXMove(start, forward ? 1 : 0)) {
        EnableUvLamps(0);
        const bool wasPresent = dev.SYS_DevIsLoaded() >= 0;
        if (!WaitDeviceBack(stop)) {
            Trace(1980, "Failed Process UsbEvent in PrintXMove");
            return 0;
        }
        while (dev.SYS_CarEmgIsValid()) {
            if (KeAborted(stop)) return 0;
            Sleep(10);
        }
        Sleep(100);
        if (wasPresent) {
            KeStringMessage(m_context.Host(), kCarriageMessageId);
            return 0;
        }
        dev.SYS_ResetCarEmgSig();
        EnableUvLamps(1);
        Sleep(10);
        if (KeAborted(stop)) return 0;
    }
    return 1;
}

int CPrintMove::PrintXMove(tag_PASSIMG_DES* passPtr, int* stop)
{
    const BrindleApi& dev = Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    tag_PASSIMG_DES& d = *passPtr;

    if (p.nSpeedLevel < 4 && m_speedLimitIndex >= int(p.nSpeedLevel) && p.nSpeedLevel > 0)
        m_speedIndex = int(p.nSpeedLevel);
    const int idx = std::clamp(m_speedIndex, 0, 4);
    int o = -(m_grayFlag ? p.nBidirOffset1[idx] : p.nBidirOffset0[idx]);
    if (std::abs(o) > 8 * int(p.fXDpi)) o = 0;
    if (p.bHomeRight) o = -o;
    o = (o - p.nBidirBaseOffset) / 2;

    // One step toward the X target; a position change that jumps to it meanwhile wins.
    int current = m_xShift.load(std::memory_order_relaxed);
    for (;;) {
        const int target = m_xShiftTarget.load(std::memory_order_relaxed);
        if (target == current) break;
        const int most = m_maxXShift.load(std::memory_order_relaxed);
        const int next = current + std::clamp(target - current, -most, most);
        if (m_xShift.compare_exchange_weak(current, next, std::memory_order_relaxed)) break;
    }

    const int count = d.nLastCol - d.nFirstCol + 1;
    if ((!d.bTrimmed || count > 0) && !m_away) {
        LeaveHome();
        Sleep(500);
        WaitXStopped();
        Sleep(1000);
    }
    if (d.nFeedPos > 0) {
        const float length = float(d.nFeedPos) * 25.4f / p.fYDpi / 1000.0f;
        m_printedLength.store(length, std::memory_order_relaxed);
        m_printedArea.store(length * m_imageWidthM, std::memory_order_relaxed);
        m_areaSinceStart.store(m_imageWidthM * float(d.nFeedPos - m_firstDataLine) * 25.4f / p.fYDpi / 1000.0f,
                               std::memory_order_relaxed);
    }

    const bool forward = d.nDirection == 1;
    const int phase = p.bHomeRight ? -int(d.nXPhaseOffset) : int(d.nXPhaseOffset);
    int start = 0;
    int end = 0;
    int columns = 0;
    int groupColumns[4] = {};
    int groupStarts[4] = {};
    if (d.bTrimmed && m_runMode != 2) {
        if (d.bEmpty) return SkipEmptyPass();
        m_emptyStreak = 0;
        columns = m_maxXOffset / m_xStep + count + 1;
        const auto columnPlace = [&](int column) {
            return forward ? m_oppositeLimit + o + column * m_xStep : m_xStart - column * m_xStep - o + m_returnShift;
        };
        // The divider phase moves where the columns fire, not where the run ends.
        const auto columnStart = [&](int column) { return columnPlace(column) + phase; };
        end = forward ? columnPlace(d.nFirstCol) + columns * m_xStep : columnPlace(d.nFirstCol) - columns * m_xStep;
        // With several head groups each group's data starts at its first column rounded down to its alignment:
        // its engine is armed at that column's place, with as many more columns, and the carriage run begins at
        // the earliest group, so no group is displaced whatever its column length.
        int earliest = d.nFirstCol;
        for (int g = 0; g < 4; ++g) {
            int from = d.nFirstCol;
            if (d.nHeadGroups >= 2 && m_groupColumnBytes[g] > 0) from = int(d.nGroupStart[g] / m_groupColumnBytes[g]);
            from = std::min(from, d.nFirstCol);
            groupColumns[g] = columns + (d.nFirstCol - from);
            groupStarts[g] = columnStart(from);
            if (m_context.Module().headGroupMask >> g & 1u) earliest = std::min(earliest, from);
        }
        start = columnStart(earliest);
    } else {
        start = (forward ? m_oppositeLimit + o : m_xStart - o + m_returnShift) + phase;
        end = forward ? m_xStart : m_oppositeLimit;
        columns = int(d.nLineWidth);
        for (int g = 0; g < 4; ++g) {
            groupColumns[g] = columns;
            groupStarts[g] = start;
        }
    }
    const int shift = m_xShift.load(std::memory_order_relaxed) + m_xOffsetCorrection.load(std::memory_order_relaxed);
    start += shift;
    for (int& s : groupStarts)
        s += shift;
    int moving = 0;
    if (m_parkedForCleaning && dev.MOV_XIsMoving(&moving)) dev.MOV_StopXMove(1);

    if (!ReachPassStart(start, forward, stop)) return 0;

    dev.IMG_SetPrintState(0, 3);
    if (!RewritePass(d, stop)) return 0;
    if (!ArmEngines(d, groupColumns, groupStarts, stop)) return 0;

    int x = XPosition();
    while (x <= 0) {
        if (KeAborted(stop)) return 0;
        if (!WaitDeviceBack(stop)) return 0;
        x = XPosition();
    }
    int length = (forward ? end - x : x - end) + m_margin;

    if (m_cleanIntervalMs > 2000 && m_runMode != 2 && GetTickCount64() - m_lastCleanTick >= m_cleanIntervalMs) {
        if (int(forward) == m_cleanSide) {
            length = std::abs(m_cleanPosition - x);
            m_cleanDue = 1;
        } else if (p.bFixedDirection) {
            m_cleanDue = 1;
        }
        if (m_cleanDue) m_lastCleanTick = GetTickCount64();
        m_context.Module().cleanDue = m_cleanDue;
    }

    const int tableSpeed = int(p.dwXSpeed[std::clamp(m_speedIndex, 0, 4)]);
    if (tableSpeed != m_currentSpeed) {
        m_currentSpeed = tableSpeed;
        if (m_variableSpeed) ClampYSpeedIndex();
        (void)CalcSpeedLimit();
    }
    if (KeAborted(stop)) return 1;

    if (!StartEngines(stop)) return 0;

    int speed = m_speedIndex;
    if (speed == 1 && p.nMaxFireHz != 0 && int64_t(p.nMaxFireHz) < m_currentSpeed / m_xStep)
        speed = int(float(p.nMaxFireHz) * float(m_xStep) * 0.9f);

    m_alternate = !m_alternate;
    SetUvLampWindows(forward ? 1 : 0, start, end);
    EnableUvLamps(1);
    m_parkedForCleaning = 0;

    // The carriage starts while the preceding feed finishes its last pulses. A stop ends the wait as a stop
    // before the move does (the stop has taken the engines off); a feed that stops counting down is a stalled
    // drive, and the pass fails as a carriage that stalls does.
    switch (WaitFeedNearlyDone(stop)) {
    case FeedWait::Done:
        break;
    case FeedWait::Stopped:
        return 1;
    case FeedWait::Stalled:
        return 0;
    }
    m_lastMoveStart = x;
    m_lastMoveDest = forward ? x + length : x - length;
    m_lastMoveDir = forward ? 1 : 0;
    if (!dev.MOV_MoveX(forward ? 1 : 0, speed, length, 0)) (void)WaitDeviceBack(stop);
    m_uvCureDone = 0;
    ++m_passesPrinted;
    return 1;
}

bool CPrintMove::EnginesBusy() const
{
    const BrindleApi& dev = Dev();
    const uint32_t mask = m_context.Module().headGroupMask;
    for (int e = 0; e < 2; ++e) {
        if (!(mask >> e & 1u)) continue;
        int left = 0;
        if (dev.IMG_PrintIsOver(e, &left)) continue;
        if (e == 0 ? left > 1 : left > 0) return true;
    }
    return false;
}

CPrintMove::FeedWait CPrintMove::WaitFeedNearlyDone(int* stop)
{
    const BrindleApi& dev = Dev();
    int remaining = 0;
    int lastRemaining = -1;
    uint64_t lastProgress = GetTickCount64();
    // A stop leaves the feed running: the pass's own end takes it. The feed stands still once its remaining count
    // stayed the same for longer than the stall time.
    const KeWaitEnd end = KeWaitAxis(
        KeWaitRule{lastProgress, kKeNoTimeout, 1, KeStepOrder::BeforeAbort}, [&] { return KeAborted(stop); }, [] {},
        [&] {
            int direction = 0;
            remaining = 0;
            const bool moving = dev.MOV_YIsMoving(&direction, &remaining) != 0;
            return !moving || remaining < m_yThreshold ? KeWaitEnd::Done : KeWaitEnd::Wait;
        },
        [&] {
            const uint64_t now = GetTickCount64();
            if (remaining != lastRemaining) {
                lastRemaining = remaining;
                lastProgress = now;
                return false;
            }
            return now - lastProgress > kFeedStallMs;
        });
    if (end == KeWaitEnd::Done) return FeedWait::Done;
    if (end == KeWaitEnd::Aborted) return FeedWait::Stopped;
    // The engines armed for this pass would fire at the next carriage move, and the feed would run on whenever the
    // drive came back: both end here with the pass.
    dev.MOV_StopAll(0);
    dev.IMG_SetPrintState(0, 3);
    char text[48];
    std::snprintf(text, sizeof text, "Y feed stalled, %d left", remaining);
    Trace(1985, text);
    return FeedWait::Stalled;
}

KeWaitEnd CPrintMove::WaitEnginesOrStand(int* stop)
{
    const BrindleApi& dev = Dev();
    int stall = 0;
    int lastX = XPosition();
    uint64_t lastProgress = GetTickCount64();
    // Each poll: the board (a lost one answers nothing true about its engines: waited for before a "finished" is
    // trusted; not back, the wait ends as stopped), the engines, the carriage's progress and the pause; then a stop,
    // which leaves the carriage and the engines as they are, and a carriage that stood too long.
    return KeWaitAxis(
        KeWaitRule{lastProgress, kKeNoTimeout, 0, KeStepOrder::BeforeAbort}, [&] { return KeAborted(stop); }, [] {},
        [&] {
            if (dev.SYS_DevIsLoaded() < 0 && !WaitDeviceBack(stop)) return KeWaitEnd::Aborted;
            if (!EnginesBusy()) return KeWaitEnd::Done;
            const int x = XPosition();
            if (x != lastX) {
                stall = 0;
                lastX = x;
                lastProgress = GetTickCount64();
            } else {
                stall += GetTickCount64() - lastProgress > 500 ? 100 : 1;
            }
            Sleep(50);
            return KeWaitEnd::Wait;
        },
        [&] { return stall >= 101; });
}

int CPrintMove::WaitPrintOver(int* stop)
{
    if (m_passesPrinted == 0) return 1;
    // A pass given up stays unprinted: whatever switched its engines off since, the job does not go on past it.
    if (m_passUnfinished) return 0;
    const BrindleApi& dev = Dev();
    const KeWaitEnd end = WaitEnginesOrStand(stop);
    if (end == KeWaitEnd::Done) return 1;
    if (end == KeWaitEnd::Aborted) return 0;
    if (!RetryXMove(m_lastMoveDest, m_lastMoveDir)) {
        EnableUvLamps(0);
        (void)WaitDeviceBack(stop);
        while (dev.SYS_CarEmgIsValid()) {
            if (KeAborted(stop)) return 0;
            Sleep(10);
        }
        Sleep(100);
        KeStringMessage(m_context.Host(), kCarriageMessageId);
        return 0;
    }
    Trace(m_lastMoveDir, "XP-DIR");
    Trace(m_lastMoveDest, "XP-DEST");
    Trace(XPosition(), "XP-CURPOS");
    // The re-positioning took the carriage on to the pass's end: the engines fired what it passed on the way. An
    // engine still short of its last column stands behind the carriage and will not fire it any more (switched on
    // again it would start its pass over from the first column, behind the carriage, or print it a second time
    // on the carriage's next way across): the pass is not printed, and the job must not go on as if it were.
    // The same wait tells, so that an engine that answers late is not taken for one that stopped.
    const KeWaitEnd again = WaitEnginesOrStand(stop);
    if (again == KeWaitEnd::Done) return 1;
    if (again == KeWaitEnd::Aborted) return 0;
    uint32_t unfinished = 0;
    for (int e = 0; e < 2; ++e)
        if ((m_context.Module().headGroupMask >> e & 1u) && !dev.IMG_PrintIsOver(e, nullptr)) unfinished |= 1u << e;
    dev.IMG_SetPrintState(0, 3);
    EnableUvLamps(0);
    m_passUnfinished = 1;
    char text[48];
    std::snprintf(text, sizeof text, "Pass not finished, engines %X", unsigned(unfinished));
    Trace(1986, text);
    return 0;
}

int CPrintMove::WaitPassDone(int* stop)
{
    if (WaitPrintOver(stop)) return 0;
    return KeAborted(stop) ? -1 : -2;
}

int CPrintMove::MoveYStep(int a, int store, int* stop)
{
    const BrindleApi& dev = Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    int speed = m_ownSelection ? m_ySpeedIndex : p.nYSpeedIndex;
    m_lastStep = a;
    if (store) {
        m_storedStep += a;
        return WaitPassDone(stop) == 0 ? 1 : 0;
    }
    a += m_storedStep;
    m_storedStep = 0;
    m_context.Info().nLastYStep = a;

    float factor = 1.0f;
    int splits = 1;
    if (m_jobFlags & 4u) {
        factor = 1.0f;
    } else if ((m_jobFlags & (1u << 25)) && m_fixedStepCount >= 1 && m_fixedStepCount <= 24) {
        factor = p.fStepFactor[m_fixedStepCount - 1];
        splits = p.bGroupJoint ? m_fixedStepCount / int(2 * std::max(1u, p.nGroups)) : m_fixedStepCount / 2;
        splits = std::max(splits, 1);
    } else {
        factor = p.fStepFactor[m_stepPrint ? 0 : m_stepIndex];
        const int pass = m_passesMoved + 1;
        if (m_passCount > 0 && pass % m_passCount == 0) {
            const int entry = pass / m_passCount - 1;
            if (entry >= 0 && entry < 16) {
                const float correction = p.fLargePassStep[m_secondFollow ? 1 : 0][entry];
                if (correction >= 0.5f && correction <= 1.5f) factor *= correction;
            }
        }
    }
    if (m_previousEmpty) speed = 1;
    if (m_variableSpeed) speed = m_ySpeedIndex;

    dev.MOV_WaitUntilYStop();
    // A pending correction is taken as far as it does not turn the step round; the rest stays pending.
    // A position change that replaces the correction meanwhile is kept whole for the next feed.
    int pending = m_yCorrection.load(std::memory_order_relaxed);
    int applied = 0;
    while (pending != 0 && a != 0) {
        applied = pending;
        if ((a > 0 && a + applied < 0) || (a < 0 && a + applied > 0)) applied = -a;
        if (m_yCorrection.compare_exchange_weak(pending, pending - applied, std::memory_order_relaxed)) break;
        applied = 0;
    }
    a += applied;
    if (WaitPassDone(stop) != 0) return 0;
    if (KeAborted(stop)) return 0;
    if (a == 0) return 1;
    dev.MOV_WaitUntilYStop();
    // The last moment a stop keeps the feed from being commanded: past it the feed is made whole.
    if (KeAborted(stop)) return 0;

    for (int s = 0; s < splits; ++s) {
        if (s > 0) {
            Sleep(100);
            dev.MOV_WaitUntilYStop();
            Sleep(1000);
        }
        m_totalCommanded += a;
        // A board that keeps refusing the feed (an interlock) must not hang the print thread: the feed is asked
        // again every retry period, after the board is back, until the retry time has passed (the time-out counts
        // from the retry time on: the rule's is one less). A stop or a refusal to the end leaves nothing to stop.
        bool retry = false;
        const KeWaitEnd fed = KeWaitAxis(
            KeWaitRule{GetTickCount64(), kFeedRetryMs - 1, kFeedRetryPeriodMs, KeStepOrder::BeforeAbort},
            [&] { return KeAborted(stop); }, [] {},
            [&] {
                if (retry && (!WaitDeviceBack(stop) || KeAborted(stop))) return KeWaitEnd::Aborted;
                retry = true;
                return dev.MOV_MoveY(0, speed, int(float(a) * factor), 0, 1) ? KeWaitEnd::Done : KeWaitEnd::Wait;
            });
        if (fed == KeWaitEnd::TimedOut) Trace(1984, "MOV_MoveY Failed");
        if (fed != KeWaitEnd::Done) return 0;
        m_totalMoved += a;
    }
    ++m_passesMoved;
    m_previousEmpty = 0;

    const int pulses = dev.MOV_GetLastYPluseIns();
    if (pulses >= 100) {
        const double x = m_yMotionFactor > 0 ? std::sqrt(double(pulses & ~1) / m_yMotionFactor) : HUGE_VAL;
        int threshold = 0;
        if (x < m_speedLimitTime)
            threshold = pulses / 2;
        else
            threshold = int(float(int(m_speedLimitTime * float(m_yMotionFactor))) * m_speedLimitTime / 2);
        m_yThreshold = int(float(threshold) * 0.9f);
    }

    const float slopeFactor = m_xShiftFactor.load(std::memory_order_relaxed);
    if (p.bXOffsetCorr && slopeFactor != 0) {
        const int correction =
            int(float(int(double(slopeFactor) * double(m_totalMoved) / (48.0 * p.fYDpi))) * p.fXOffsetCorr);
        m_xOffsetCorrection.store(correction, std::memory_order_relaxed);
        char text[40];
        std::snprintf(text, sizeof text, "X Offset:%d", correction);
        Trace(111, text);
    }
    return 1;
}
