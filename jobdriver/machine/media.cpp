// Media measurement and the Y positioning loop on the machine context (see media.h).
#include "jobdriver/machine/internal/media.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "jobdriver/internal/axis_wait.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/machine/internal/capping.h"
#include "jobdriver/machine/internal/homing.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// The edge buffers hold two edges of each piece of medium; the record holds one piece.
constexpr int kMaxPieces = 1;
// The edge scan's run over the medium; the carriage coming to rest after it was stopped.
constexpr uint64_t kScanTimeoutMs = 120000;
constexpr uint64_t kStandTimeoutMs = 1000000;

} // namespace

int CMedia::MeasureMaterial(tag_MATERIAL_INFO* record, int count, int scanDistance, int* abort)
{
    using Measure = KeResult<KeMeasureResult>;
    const Measure result = [&]() -> Measure {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        // The record has room for one piece: refuse before anything moves.
        if (!record || count != kMaxPieces) return {KeMeasureResult::RecordRefused};
        dev.MOV_StopAll(0);
        WaitXStands();
        int start = MmToDots(p.fCleanPosMm, p.fXDpi);
        if (start < 100) start = MmToDots(100, p.fXDpi);
        const int startX = int(kXHome) - start;
        if ((p.dwConfigOptions & config_opt::kCapByHeight) && !m_capping.CheckCappingHeightIsSafe()) {
            if (m_capping.DoPrintHeadCapping(0, abort) < 0) return {KeMeasureResult::UncapFailed};
            if (!m_capping.CheckCappingHeightIsSafe()) return {KeMeasureResult::HeightStillUnsafe};
        }
        dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
        m_capping.CheckCarriagePosition(startX, 0, 0);
        int edges[2 * kMaxPieces] = {};
        const int r = CheckMaterial(edges, count, scanDistance);
        if (r < 0) {
            Sleep(100);
            m_homing.CheckHomePosition(1, 0);
            return {KeMeasureResult::ScanFailed, r};
        }
        record->nStartEdge = edges[0] - p.nEdgeOffset;
        record->nFarEdge = edges[1] - p.nEdgeOffset;
        record->nWidth = record->nStartEdge - record->nFarEdge;
        Sleep(100);
        if (m_homing.CheckHomePosition(1, 0) > 0) m_peers.SetFlashPrint(1);
        return {KeMeasureResult::Measured};
    }();
    return KeCallerCode(result);
}

int CMedia::CheckMaterial(int* edges, int count, int distance)
{
    const BrindleApi& dev = m_context.Dev();
    if (count < 1 || count > kMaxPieces) return KeCallerCode(KeMediaScanResult::CountRefused);
    const int n = 2 * count;
    int out[2 * kMaxPieces] = {}, back[2 * kMaxPieces] = {};
    int r = QueryMaterial(0, distance, out, count);
    if (r != 0) return r;
    Sleep(150);
    dev.MOV_MoveX(0, 0, int(2 * m_context.Param().fXDpi), 1);
    Sleep(200);
    r = QueryMaterial(1, int(int64_t(kXHome) - int64_t(dev.MOV_GetXPosition())), back, count);
    if (r < 0) return r;
    // The first edge met going out is the last one met coming back; the sensor's lag cancels in the mean.
    for (int i = 0; i < n; ++i)
        edges[i] = int((int64_t(out[i]) + back[n - 1 - i]) / 2);
    return KeCallerCode(KeMediaScanResult::Found);
}

int CMedia::QueryMaterial(int direction, int distance, int* edges, int count)
{
    const BrindleApi& dev = m_context.Dev();
    const int wanted = 2 * count;
    int previous = dev.SYS_GetSensor();
    dev.MOV_MoveX(direction, 0, distance, 0);
    Sleep(200);
    (void)m_context.EscapeToggled(); // a press before the scan is not a cancel of it
    // Each poll notes an edge the sensor passed; every edge found stops the scan, and so does the carriage at rest
    // or at a limit. Escape and the time-out stop the carriage, and it must stand before anything sends it
    // elsewhere; a scan that ran out of time ends with the edges it found.
    int found = 0, standing = 0, atLimit = 0;
    const KeWaitEnd end = KeWaitAxis(
        KeWaitRule{GetTickCount64(), kScanTimeoutMs, 1, KeStepOrder::BeforeAbort},
        [&] { return m_context.EscapeToggled(); },
        [&] {
            dev.MOV_StopXMove(0);
            WaitXStands();
        },
        [&] {
            const int sensor = dev.SYS_GetSensor();
            if (sensor != previous) {
                if (found < wanted) edges[found] = int(dev.SYS_GetSensorPosition());
                ++found;
            }
            previous = sensor;
            if (dev.MOV_XIsMoving(nullptr)) {
                standing = 0;
            } else {
                Sleep(1);
                if (++standing > 20) return KeWaitEnd::Stalled;
            }
            if (found >= wanted) {
                dev.MOV_StopAll(0);
                return KeWaitEnd::Done;
            }
            if (dev.MOV_GetXPosiLmt() || dev.MOV_GetXNegaLmt()) {
                if (++atLimit >= 2) {
                    dev.MOV_StopAll(0);
                    return KeWaitEnd::Stalled;
                }
            } else {
                atLimit = 0;
            }
            return KeWaitEnd::Wait;
        });
    if (end == KeWaitEnd::Done) return KeCallerCode(KeMediaScanResult::Found);
    if (end == KeWaitEnd::Aborted) return KeCallerCode(KeMediaScanResult::Cancelled);
    return KeCallerCode(found > 0 ? KeMediaScanResult::EdgesMissing : KeMediaScanResult::NoEdge);
}

int CMedia::CheckYAxisPos(int target, int* abort)
{
    const KeYPositionResult result = [&] {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        Sleep(50);
        dev.MOV_WaitUntilYStop();
        int64_t remaining = int64_t(target) - m_homing.GetCurYPosition();
        int64_t command = remaining;
        int moves = 0;
        while (std::llabs(remaining) > 40) {
            if (std::llabs(command) > 5000000) return KeYPositionResult::TooFar;
            if (p.nMachineType == kRollMachine && command < 0) return KeYPositionResult::NotBackwards;
            dev.MOV_MoveY(0, 0, int(command), 0, 1);
            ++moves;
            Sleep(100);
            // Stopped within reach of the target, or at once by the abort.
            const KeWaitEnd end = KeWaitAxis(
                KeWaitRule{GetTickCount64(), kKeNoTimeout, 1, KeStepOrder::BeforeAbort},
                [&] { return KeAborted(abort); }, [&] { dev.MOV_StopYMove(0); },
                [&] {
                    if (!dev.MOV_YIsMoving(nullptr, nullptr)) return KeWaitEnd::Done;
                    if (std::abs(target - m_homing.GetCurYPosition()) > 40) return KeWaitEnd::Wait;
                    dev.MOV_StopYMove(1);
                    return KeWaitEnd::Done;
                });
            if (end == KeWaitEnd::Aborted) return KeYPositionResult::Stopped;
            Sleep(200);
            const int64_t now = int64_t(target) - m_homing.GetCurYPosition();
            const int64_t moved = std::llabs(remaining - now);
            if (moved == 0) return KeYPositionResult::DidNotMove;
            const double ratio = std::fabs(double(command) / double(moved) * 0.98);
            if (ratio > 10 || ratio < 0.1) return KeYPositionResult::OffScale;
            if (moves >= 7) return KeYPositionResult::TooManyMoves;
            command = int64_t(ratio * double(now));
            if (KeAborted(abort)) {
                dev.MOV_StopYMove(0);
                return KeYPositionResult::Stopped;
            }
            remaining = now;
        }
        return KeYPositionResult::Reached;
    }();
    return KeCallerCode(result);
}

// Waits until the carriage stands.
void CMedia::WaitXStands()
{
    const BrindleApi& dev = m_context.Dev();
    dev.MOV_WaitUntilXStop();
    // Polled every 10 ms; a carriage still moving when the time runs out is stopped.
    (void)KeWaitAxis(
        KeWaitRule{GetTickCount64(), kStandTimeoutMs, 10, KeStepOrder::BeforeAbort}, [] { return false; },
        [&] { dev.MOV_StopXMove(0); }, [&] { return dev.MOV_XIsMoving(nullptr) ? KeWaitEnd::Wait : KeWaitEnd::Done; });
}
