// Manual motion: the operator's manual moves, the moves to a typed-in position, the measurement of move ranges and
// travel ratios, the Y encoder check, and the roll and flat work mode.
#include "jobdriver/machine/internal/manual.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "jobdriver/internal/axis_wait.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/machine/internal/capping.h"
#include "jobdriver/machine/internal/homing.h"
#include "jobdriver/machine/internal/media.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

// Machine type whose Y is a table with a travel limit.
constexpr int kTableMachine = 1;

// Sends the flash print with a frequency of 0, which turns the idle flash off; the X moves below
// call it before the carriage leaves.
void FlashOff(const BrindleApi& dev)
{
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
}

// The Y counter read as a signed int; callers take the difference of two readings, so only the
// change matters.
int RawY(const BrindleApi& dev)
{
    return int(dev.MOV_GetYPosition());
}

// Half a nozzle row, in feed units: the feed the travel checks make.
int HalfRowFeed(const tag_PRINT_PARAM& p)
{
    // The product is taken before the halving. For example, 256 jets gives 256 × 48 / 2 = 6144
    // feed units, and 0 jets gives a command of 0, which the callers refuse.
    return int(p.nJetsPerGroup * 48 / 2);
}

} // namespace

// Sends one manual move, chosen by axis code: 0 is X, 1 is Y, 2 is height or the roll clip, 5 is a
// station axis and 6 is the roll clip. Any other code does nothing. A set crash stop returns 0
// before any axis is touched.
int CManualMotion::ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait,
                              unsigned flags)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    if (dev.MOV_GetCrashStopState()) return 0;
    switch (axis) {
    case 0: {
        m_state.manualX = direction;
        // The operator's direction is stored in manualX first, so the flag keeps what was asked
        // for and not the swapped value.
        if (p.bHomeRight) direction = direction ? 0 : 1;
        // A running X move is stopped and waited out so that the room below is worked from where
        // the carriage stands.
        if (dev.MOV_XIsMoving(nullptr)) {
            dev.MOV_StopXMove(1);
            m_media.WaitXStands();
        }
        if (!m_capping.CheckCappingHeightIsSafe()) return 0;
        FlashOff(dev);
        const int64_t x = int64_t(dev.MOV_GetXPosition());
        const int64_t farEnd = int64_t(kXHome) + p.nXZeroOffset - int64_t(p.nXJogDots);
        // The room is clamped at 0. For example, with x = home − 100000, direction 1 gives 100000
        // of room, so a 500000 request is cut to 100000. A carriage already past home gets 0 room
        // towards it.
        const int64_t room = std::max<int64_t>(0, direction ? int64_t(kXHome) - x : x - farEnd);
        int64_t move = distance;
        // Bit 0 of the flags lifts the cut. The distance is unsigned, so the move is also clipped
        // to INT32_MAX before it is sent.
        if (!(flags & 1)) move = std::min(move, room);
        m_capping.CMH_SetDetectorPos(0);
        dev.MOV_MoveX(direction, int(speed), int(std::min<int64_t>(move, INT32_MAX)), int(wait));
        return 1;
    }
    case 1: {
        m_state.manualY = direction;
        // On the table machine outside roll mode the direction is inverted, so the operator's 1
        // feeds forward.
        const bool flatTable = p.nMachineType == kTableMachine && m_context.Module().rollMode == 0;
        if (flatTable) direction = direction ? 0 : 1;
        // A height that is not safe returns 1 with nothing moved; X returns 0 in the same case.
        if ((p.dwConfigOptions & config_opt::kCapByHeight) && !m_capping.CheckCappingHeightIsSafe()) return 1;
        if (dev.MOV_YIsMoving(nullptr, nullptr)) {
            dev.MOV_StopYMove(1);
            dev.MOV_WaitUntilYStop();
        }
        int64_t move = distance;
        if (flatTable) {
            const int64_t y = m_homing.GetCurYPosition();
            // After the swap, 1 runs back towards 0 and 0 runs forward to nYTravel. For example, y
            // = 5000 with a travel of 10000 leaves 5000 of room either way.
            const int64_t room = std::max<int64_t>(0, direction ? y : int64_t(p.nYTravel) - y);
            if (!(flags & 1)) move = std::min(move, room);
        }
        // This is set for any nonzero request on every machine type, not only the table, even when
        // the cut leaves no room.
        if (move != 0) m_context.Info().bManualYMoved = 1;
        // Bits 2 and 3 of the flags switch the two Y outputs off, and bit 1 clears the last
        // argument of the move.
        dev.MOV_EnableYOutput(!(flags & 4), !(flags & 8));
        m_capping.CMH_SetDetectorPos(0);
        m_state.skipNextLeadIn = direction;
        dev.MOV_MoveY(direction, int(speed), int(std::min<int64_t>(move, INT32_MAX)), int(wait), !(flags & 2));
        // Direction here is the swapped one. A backward feed (1) withdraws the tile conveyor's
        // permission; a forward feed gives it back and ends the roll hold.
        if (direction) {
            m_state.tcmYMoveAllowed = 0;
        } else {
            m_state.rollHold = 0;
            m_state.tcmYMoveAllowed = 1;
        }
        return 1;
    }
    case 2:
        m_state.manualHeight = direction;
        // Without a height detector, axis 2 moves the roll clip by one wipe stroke instead of
        // moving the carriage height.
        if (!(p.dwConfigOptions & config_opt::kHeightDetector))
            return dev.MOV_MoveRollClip(direction, double(p.fWipeStrokeMm), 0);
        dev.MCA_EnableNegLimit(1);
        return m_capping.CMH_CarMove(direction ? p.fHeightJogMm : -p.fHeightJogMm, 0, nullptr);
    case 5: {
        // The station axis comes in the wait argument; any other value names no axis and nothing moves.
        const unsigned station = wait;
        if (station < 1 || station > 4) return 0;
        int axisSpeed = 0, axisDistance = 0;
        switch (station) {
        case 1:
            // Each station moves 20 mm at its own speed in pulses. For example, the wiper at 18
            // pulses/mm and 17 mm/s gives 360 pulses at 306.
            axisSpeed = int(p.fWiperSpeed * p.fWiperPulsesPerMm);
            axisDistance = int(20 * p.fWiperPulsesPerMm);
            break;
        case 2:
            axisSpeed = int(p.fCapSpeed * p.fCapPulsesPerMm);
            axisDistance = int(20 * p.fCapPulsesPerMm);
            break;
        case 3:
            axisSpeed = int(p.nUvShadeSpeed);
            axisDistance = int(p.nUvShadeTravel);
            break;
        default:
            axisSpeed = int(p.fScraperSpeed * p.fScraperPulsesPerMm);
            axisDistance = int(20 * p.fScraperPulsesPerMm);
            break;
        }
        // The station's divider is indexed from 0, so station 1 reads entry 0. The call always
        // returns 0 whether or not it moved.
        dev.MOV_MoveSpcAxis(int(station), direction, axisSpeed, axisDistance, 0, p.nStationDivider[station - 1]);
        return 0;
    }
    case 6:
        // 16777215 is the largest 24-bit count, so the roll clip runs until it is stopped.
        dev.MOV_MoveRollClip(direction, 16777215.0, 0);
        return 0;
    default:
        return 0;
    }
}

// Moves to x dots from home and y feed units, each cut to its travel. X moves only on a miss of
// more than fXDpi/10 dots, and Y moves only on the table machine and only on a miss of more than
// 1000. Returns 1 even when the wait was aborted.
int CManualMotion::MoveCMVToSpecialPos(int x, int y, int wait, int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    x = int(std::min<int64_t>(x, p.nXJogDots));
    y = int(std::min<int64_t>(y, p.nYTravel));
    const bool table = p.nMachineType == kTableMachine;
    FlashOff(dev);
    const int64_t target = int64_t(kXHome) - x;
    const int64_t current = int64_t(dev.MOV_GetXPosition());
    bool movedX = false, movedY = false;
    if (double(std::llabs(current - target)) > p.fXDpi / 10) {
        // Direction 0 with the signed difference, so a negative count takes the carriage back
        // towards home.
        dev.MOV_MoveX(0, 1, int(current - target), 0);
        movedX = true;
    }
    if (table) {
        const int feed = y - m_homing.GetCurYPosition();
        if (std::abs(feed) > 1000) {
            dev.MOV_MoveY(0, 1, feed, 0, 0);
            movedY = true;
        }
    }
    // The pause lets the board report the moves as running before the wait below polls them.
    Sleep(100);
    if (!wait) return 1;
    (void)KeWaitMoveEnd(
        abort, 10,
        [&] { return (movedX && dev.MOV_XIsMoving(nullptr)) || (movedY && dev.MOV_YIsMoving(nullptr, nullptr)); },
        [&] {
            dev.MOV_StopXMove(0);
            if (table) dev.MOV_StopYMove(0);
        });
    return 1;
}

// Polls every 100 ms with no timeout. Returns 1 once neither X nor Y is moving, or 0 when the
// abort flag ends the wait after stopping everything.
int CManualMotion::WaitXYMovStop(int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    // The axes are first read a poll after the call: a move just sent may not show yet. An abort stops both.
    bool first = true;
    return KeWaitAxis(
               KeWaitRule{GetTickCount64(), kKeNoTimeout, 100}, [&] { return KeAborted(abort); },
               [&] { dev.MOV_StopAll(0); },
               [&] {
                   if (std::exchange(first, false)) return KeWaitEnd::Wait;
                   const bool moving = dev.MOV_XIsMoving(nullptr) || dev.MOV_YIsMoving(nullptr, nullptr);
                   return moving ? KeWaitEnd::Wait : KeWaitEnd::Done;
               }) == KeWaitEnd::Done
               ? 1
               : 0;
}

// Needs the homed flag. Drives the axis far away until the positive limit switch stops it, then
// reads the distance. Anything else, including Y on a non-table machine, gives 0.
float CManualMotion::CalMovMaxRange(unsigned axis, int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    if (!m_state.homed) return 0;
    if (axis == 0) {
        dev.MOV_MoveX(0, 0, MmToDots(10000, p.fXDpi), 0);
        Sleep(100);
        if (!KeWaitMoveEnd(
                abort, 1, [&] { return !dev.MOV_GetXPosiLmt() && dev.MOV_XIsMoving(nullptr); },
                [&] { dev.MOV_StopXMove(0); }))
            return 0;
        dev.MOV_StopXMove(1);
        // X is measured from home and truncated to whole millimetres.
        return float(DotsToWholeMm(int(int64_t(kXHome) - int64_t(dev.MOV_GetXPosition())), p.fXDpi));
    }
    if (axis == 1 && p.nMachineType == kTableMachine) {
        // Y counts 48 feed units a dot, so the command is multiplied by 48 and the result divided
        // by 48 before it becomes millimetres.
        dev.MOV_MoveY(0, 0, 48 * MmToDots(10000, p.fYDpi), 0, 1);
        Sleep(100);
        if (!KeWaitMoveEnd(
                abort, 1, [&] { return !dev.MOV_GetYPosiLmt() && dev.MOV_YIsMoving(nullptr, nullptr); },
                [&] { dev.MOV_StopYMove(0); }))
            return 0;
        dev.MOV_StopYMove(1);
        return DotsToMm(m_homing.GetCurYPosition() / 48, p.fYDpi);
    }
    return 0;
}

// Commands 4 × fXDpi dots away from home and divides the travel read back by that command. For
// example, at 720 dpi the command is 2880, and a travel of 2304 gives 0.8. The carriage is then
// sent back and checked; on a refusal the ratio is left as it was.
int CManualMotion::CalculateXMoveModules(float* ratio)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    const int64_t start = int64_t(dev.MOV_GetXPosition());
    m_capping.CMH_SetDetectorPos(0);
    if ((p.dwConfigOptions & config_opt::kCapByHeight) && !m_capping.CheckCappingHeightIsSafe()) return 0;
    const int command = int(4 * p.fXDpi);
    if (command <= 0) return 0;
    dev.MOV_MoveX(0, 1, command, 1);
    Sleep(2000);
    const int64_t moved = start - int64_t(dev.MOV_GetXPosition());
    if (moved <= 0) return 0;
    if (ratio) *ratio = float(double(moved) / command);
    dev.MOV_MoveX(1, 1, command, 1);
    m_capping.CheckCarriagePosition(int(start), 0, 0);
    return 1;
}

// The ratio is 1 until a measurement replaces it. The counted travel is divided by the feed scale,
// so 6758 counts for a 6144 command at scale 1 gives 1.1. Only the roll machine is fed back
// afterwards.
int CManualMotion::CalculateYMoveModules(float* ratio)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    if (ratio) *ratio = 1;
    if (!(p.fYFeedScale > 0)) return 0;
    m_capping.CMH_SetDetectorPos(0);
    const int start = RawY(m_context.Dev());
    const int command = HalfRowFeed(m_context.Param());
    if (command <= 0) return 0;
    dev.MOV_MoveY(0, 1, command, 1, 1);
    Sleep(1000);
    if (!dev.MOV_WaitUntilYStop()) return 0;
    Sleep(500);
    const int moved = std::abs(RawY(m_context.Dev()) - start);
    if (moved == 0) return 0;
    if (ratio) *ratio = float(moved / double(p.fYFeedScale) / command);
    if (p.nMachineType == kRollMachine) dev.MOV_MoveY(1, 1, command, 0, 1);
    return 1;
}

// Three half-row feeds at speed indexes 1 to 3. Their mean excess over the expected count is added
// back. For example, with 6144 expected and excesses of 614, 615 and 616, the result is 6759. Only
// the completed feeds are returned.
int CManualMotion::MeasureHalfRowYFeed()
{
    const BrindleApi& dev = m_context.Dev();
    const int feed = HalfRowFeed(m_context.Param());
    const int expected = int(double(feed) * m_context.Param().fYFeedScale);
    int64_t sum = 0;
    int count = 0;
    for (int k = 1; k <= 3; ++k) {
        // Each feed is measured from where it starts, so the figure is the count one feed moves.
        const int start = RawY(m_context.Dev());
        dev.MOV_MoveY(0, k, feed, 0, 1);
        Sleep(1000);
        if (!dev.MOV_WaitUntilYStop()) continue;
        Sleep(1500);
        sum += int64_t(RawY(m_context.Dev()) - start) - expected;
        ++count;
    }
    // No feed completed: there is nothing to average, and the expected count is the best answer.
    if (count == 0) return expected;
    dev.MOV_MoveY(1, 1, count * feed, 0, 1);
    return int(sum / count + expected);
}

// Presets the counter to kYZero and feeds half a row, sampling each tick for at most 10 s. A run
// of more than 30 zero or negative readings, or more than 20 at or behind the preset, sets a
// verdict from −1 to −4; a timeout gives −5, and a feed that ends normally gives 0.
int CManualMotion::CheckYEncDev()
{
    const BrindleApi& dev = m_context.Dev();
    dev.MOV_SetYPosition(kYZero, 0);
    dev.MOV_MoveY(0, 1, HalfRowFeed(m_context.Param()), 0, 1);
    Sleep(10);
    // Each reading falls in one class, the most telling first: 0, negative, standing at the preset, behind it.
    int zero = 0, negative = 0, standing = 0, behind = 0;
    int verdict = 0;
    const KeWaitEnd end = KeWaitAxis(
        KeWaitRule{GetTickCount64(), 10000, 1}, [] { return false; }, [&] { dev.MOV_StopYMove(1); },
        [&] {
            if (!dev.MOV_YIsMoving(nullptr, nullptr)) return KeWaitEnd::Done;
            const int raw = RawY(m_context.Dev());
            if (raw == 0) {
                if (++zero > 30) verdict = -3;
            } else if (raw < 0) {
                if (++negative > 30) verdict = -4;
            } else if (raw == kYZero) {
                if (++standing > 20) verdict = -1;
            } else if (raw < kYZero) {
                if (++behind > 20) verdict = -2;
            }
            return verdict ? KeWaitEnd::Stalled : KeWaitEnd::Wait;
        });
    if (end == KeWaitEnd::TimedOut)
        verdict = -5;
    else
        dev.MOV_StopYMove(1);
    // The count bookkeeping starts afresh from where the check left the feed, under the lock the
    // recount shares.
    std::lock_guard lock(m_state.yCountLock);
    tag_Printer_Info& info = m_context.Info();
    const int raw = RawY(m_context.Dev());
    info.nLastRawY = raw;
    info.nYCountSum = raw - kYZero;
    info.bYCountValid = 1;
    return verdict;
}

// The mode is stored for every machine; only the table machine goes further. Mode 1 first sets the
// board's work mode to 0, then brings Y within 144 feed units (3 dots) of fRollFlatYMm. If that
// positioning fails it returns 0, and the board's mode is not set.
int CManualMotion::SetRollOrFlatMode(int mode)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    m_context.Module().rollMode = mode;
    if (p.nMachineType != kTableMachine) return 1;
    dev.MOV_StopYMove(1);
    if (mode == 1) {
        dev.SYS_SetRollWorkMode(0);
        const int target = 48 * MmToDots(p.fRollFlatYMm, p.fYDpi);
        const int y = m_homing.GetCurYPosition();
        if (std::abs(y - target) > 144) {
            dev.MOV_MoveY(0, p.nYSpeedIndex, target - y, 1, 1);
            Sleep(100);
            dev.MOV_WaitUntilYStop();
            if (!m_media.CheckYAxisPos(target, nullptr)) return 0;
        }
    }
    return dev.SYS_SetRollWorkMode(mode);
}
