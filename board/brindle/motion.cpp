// Distance moves with the motion configuration's scales and speed tables, the stall watch, limits with the
// per-machine swaps, positions, and the carriage-height axis on the motion sub-board.
#include "board/brindle/brindle.h"
#include "board/brindle/internal/board_calls.h"
#include "board/brindle/state.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"

#include <climits>
#include <cmath>
#include <cstdint>

using namespace brindle;

namespace {

// Axis numbers for the MOV_* calls. kAxisY2 is the second Y counter, which MOV_GetZPosition also
// reports, and kAxisHeight is the carriage-height axis.
constexpr int kAxisX = 0, kAxisY = 1, kAxisY2 = 2, kAxisHeight = 3;

bool Flag(const tag_MOV_CONFIG& c, int bit)
{
    // Shifts first, then masks, so the result is always 0 or 1.
    return c.dwFlags >> bit & 1u;
}
uint32_t FlagBit(const tag_MOV_CONFIG& c, int flag, int to)
{
    // Moves one configuration flag to another bit of an axis word. For example, flag 13 set with
    // to 18 gives 0x40000.
    return uint32_t(Flag(c, flag)) << to;
}

// A speed index below 5 picks from the table; any other value is a speed of its own.
uint32_t Speed(const uint32_t (&table)[5], int index)
{
    // With the test X table {100, 200, 500, 1000, 2000}, index 2 gives 500 and index 7 gives a
    // speed of 7.
    return index >= 0 && index < 5 ? table[index] : uint32_t(index);
}

// A direction together with the magnitude of a distance.
struct Distance
{
    int direction;
    // Held in 64 bits so that negating INT_MIN does not overflow: -2147483648 becomes 2147483648.
    int64_t amount;
};

// A negative distance runs the other way.
Distance Normalise(int direction, int distance)
{
    // Only a negative distance flips the direction: 0 becomes 1 and any nonzero value becomes 0.
    // For example, (0, -1000) gives {1, 1000}. A non-negative distance keeps the direction as
    // passed.
    if (distance < 0) return {direction ? 0 : 1, -int64_t(distance)};
    return {direction, distance};
}

uint32_t LimitState(int axis)
{
    // In this word, bits 0-3 are the limits, 4-6 the zero signals, and 7 and 9 the crash stop.
    return MOV_GetAxisLmtZeroState(axis);
}
int LimitBit(int axis, int bit)
{
    return int(LimitState(axis) >> bit & 1u);
}

// Polls an axis until it has stood for two polls in a row; a remaining count frozen for more than 200 polls is a
// stall, and so (for X) is more than 5 polls that report running with nothing remaining.
int WaitUntilStop(int axis, bool zeroPollsAreStall)
{
    // standing counts down from 2 and is reset whenever the axis runs. zeroPolls is never reset,
    // so zero-remaining polls add up over the whole wait. last starts at 0, so the first nonzero
    // count is recorded rather than counted as frozen.
    int standing = 2, zeroPolls = 0, samePolls = 0;
    uint32_t last = 0;
    for (;;) {
        uint32_t remaining = 0;
        if (!MOV_AxisIsRuning(axis, nullptr, &remaining)) {
            // A standing poll does not sleep, so two standing polls in a row end the wait at once.
            if (--standing == 0) return 1;
            continue;
        }
        standing = 2;
        // A running axis with nothing remaining sleeps 10 ms per poll. On the sixth such poll, X
        // (zeroPollsAreStall) is stopped as a stall, while Y returns 1 without a stop.
        if (remaining == 0) {
            Sleep(10);
            if (++zeroPolls > 5) {
                if (!zeroPollsAreStall) return 1;
                break;
            }
        } else if (remaining == last) {
            // The first equal reading sets samePolls to 1. Readings 1 to 200 each sleep 1 ms, and
            // the 201st breaks, so a frozen count costs 200 ms before the stop.
            if (++samePolls > 200) break;
            Sleep(1);
        } else {
            // A changed count restarts the frozen-count run without sleeping.
            last = remaining;
            samePolls = 0;
        }
    }
    // Stops in mode 1 with mask 1 for X and 2 for Y, then reports 0 for the stall.
    MOV_StopAxisRun(1, axis == kAxisX ? 1u : 2u);
    return 0;
}

} // namespace

extern "C" {

// The second argument is unused. With a null config, only the carriage-height axis is set up
// again.
int MOV_UpdateConfig(const tag_MOV_CONFIG* config, int)
{
    if (config) {
        const tag_MOV_CONFIG& c = *config;
        // X word: divider in the low 16 bits, and flags 0, 13, 18 and 8 moved to bits 16, 18, 19
        // and 22. The test's 0x70005 keeps only 5.
        const uint32_t x =
            (c.dwXDivider & 0xFFFF) | FlagBit(c, 0, 16) | FlagBit(c, 13, 18) | FlagBit(c, 18, 19) | FlagBit(c, 8, 22);
        // Y word: bits 20 and 21 are always set, and flags 1, 15, 19 and 9 go to bits 16, 18, 19
        // and 22.
        const uint32_t y = (c.dwYDivider & 0xFFFF) | 1u << 20 | 1u << 21 | FlagBit(c, 1, 16) | FlagBit(c, 15, 18) |
                           FlagBit(c, 19, 19) | FlagBit(c, 9, 22);
        MOV_InitAxis(kAxisX, x);
        MOV_InitAxis(kAxisY, y);
        // Stored after both axes are set up. Every move reads its scales and tables back through
        // GetMovConfig.
        SetMovConfig(c);
        // X's pulse generator now runs with X's divider: the next special-axis move must set its own again.
        GetState().lastSpecialAxis = -1;
    }
    // The call's result is that of the height axis alone, not of the X and Y set-up.
    return MCA_InitCarVmCtl();
}

int MCA_InitCarVmCtl(void)
{
    const tag_MOV_CONFIG c = GetMovConfig();
    // Flag 12 adds bit 16, a clear flag 7 adds bit 24, and flag 4 adds bit 21. The test default
    // (flags 13 and 7) leaves 0x20.
    uint32_t word = 0x20;
    if (Flag(c, 12)) word |= 0x10000;
    if (!Flag(c, 7)) word |= 0x1000000;
    if (Flag(c, 4)) word |= 0x200000;
    return MOV_InitAxis(kAxisHeight, word);
}

int MOV_MoveX(int direction, int speedIndex, int distance, int wait)
{
    // A zero distance succeeds at once and leaves the detector output untouched.
    if (distance == 0) return 1;
    // Turns the head-height detector off before each nonzero X move.
    MCA_SetMHDetectorPos(0);
    const Distance d = Normalise(direction, distance);
    // MOV_XIsMoving reports this recorded direction and does not read it from the hardware.
    GetState().lastXDirection = d.direction;
    const tag_MOV_CONFIG c = GetMovConfig();
    // Speed is the table value times fXScale, truncated: index 2 gives 500 x 2 = 1000, and 1000
    // distance gives 2000 pulses.
    const int speed = TruncToInt(float(Speed(c.dwXSpeed, speedIndex)) * c.fXScale);
    const int pulses = TruncToInt(float(d.amount) * c.fXScale);
    // Under one pulse, for example with a zero scale, nothing runs and the call still returns 1.
    if (pulses < 1) return 1;
    return MOV_Run(kAxisX, d.direction, speed, pulses, wait ? 1 : 0);
}

int MOV_MoveY(int direction, int speedIndex, int distance, int wait, int option)
{
    State& s = GetState();
    const tag_MOV_CONFIG c = GetMovConfig();
    float scale = c.fYScale;
    // Any index other than 0 also applies fYSpeedScale, and it scales the pulses too: index 7 with
    // scales 4 and 0.5 gives speed 14 and, from 100, 200 pulses.
    if (speedIndex != 0) scale *= c.fYSpeedScale;
    // Cleared before every early return, so a zero or refused move reports 0 pulses.
    s.lastYPulses = 0;
    if (distance == 0) return 1;
    if (s.option.load() & app_ctl::kRollMode) {
        // Roll machines with two Y axes: the ready input says which of the two feeds may run.
        const bool ready = USB_RegRead(1) >> 11 & 1u;
        // In roll work mode (set by SYS_SetRollWorkMode), fRollYScale replaces both factors and
        // the option is dropped. The feed runs only while the ready bit is clear; otherwise it
        // runs only while the bit is set.
        if (s.rollWorkMode.load()) {
            scale = c.fRollYScale;
            option = 0;
            if (ready) return 0;
        } else if (!ready) {
            return 0;
        }
    }
    const Distance d = Normalise(direction, distance);
    s.lastYDirection = d.direction;
    const int speed = TruncToInt(float(Speed(c.dwYSpeed, speedIndex)) * scale);
    const int pulses = TruncToInt(float(d.amount) * scale);
    s.lastYPulses = pulses;
    // Bit 0 of the mode asks to wait and bit 1 carries the option.
    return MOV_Run(kAxisY, d.direction, speed, pulses, (wait ? 1 : 0) | (option ? 2 : 0));
}

int MOV_GetLastYPluseIns(void)
{
    return GetState().lastYPulses;
}

int MOV_MoveSpcAxis(int axis, int direction, int speed, int distance, int wait, int dividerValue)
{
    // Axes 0-4 only; 5 returns 0.
    if (axis < 0 || axis > 4) return 0;
    if (distance == 0) return 1;
    Distance d = Normalise(direction, distance);
    // Selects the axis's output as bit 12 + axis within bits 12-16. Axis 2 gives bit 14, as in the
    // test.
    IOS_SetOutPut((1u << axis) << 12, 0x1F000u);
    State& s = GetState();
    // X is set up again only when the axis changes. MOV_UpdateConfig clears the remembered axis to
    // -1, which forces the next set-up.
    if (s.lastSpecialAxis.load() != axis) {
        // The special axes share X's pulse generator, at a divider of their own.
        const tag_MOV_CONFIG c = GetMovConfig();
        // dividerValue / 2000, at least 1: 10000 gives 5, and 1000 gives 0, raised to 1.
        const int divider = dividerValue / 2000 > 1 ? dividerValue / 2000 : 1;
        MOV_InitAxis(kAxisX, (uint32_t(divider) & 0xFFFF) | FlagBit(c, 0, 16) | FlagBit(c, 13, 18) | FlagBit(c, 8, 22));
        s.lastSpecialAxis = axis;
        // Each set-up costs 100 ms before the run.
        Sleep(100);
    }
    // Axes 0-3 run inverted: with direction 0 and -500, the direction becomes 1 and then 0 again.
    if (axis != 4) d.direction = d.direction ? 0 : 1;
    // Distance here is pulses, with no scale. Only the INT_MIN magnitude exceeds INT_MAX and is
    // clamped.
    const int pulses = d.amount > INT_MAX ? INT_MAX : int(d.amount);
    return MOV_Run(kAxisX, d.direction, speed, pulses, wait ? 1 : 0);
}

int MCA_CarVmMov(int direction, int speed, int pulses)
{
    // Raw pulses and speed without any scale, and never waits.
    return MOV_Run(kAxisHeight, direction, speed, pulses, 0);
}
int MCA_StopCarVmMov(int mode)
{
    return MOV_StopAxisRun(mode, 4);
}

int MOV_WaitUntilXStop(void)
{
    // For X, running with nothing remaining is a stall; for Y it counts as finished.
    return WaitUntilStop(kAxisX, true);
}
int MOV_WaitUntilYStop(void)
{
    return WaitUntilStop(kAxisY, false);
}

int MOV_XIsMoving(int* direction)
{
    uint32_t remaining = 0;
    // A running axis with zero remaining counts as not moving here.
    if (!MOV_AxisIsRuning(kAxisX, nullptr, &remaining) || remaining == 0) return 0;
    if (direction) *direction = GetState().lastXDirection;
    return 1;
}

int MOV_YIsMoving(int* direction, int* remaining)
{
    uint32_t left = 0;
    if (!MOV_AxisIsRuning(kAxisY, nullptr, &left) || left == 0) return 0;
    if (direction) *direction = GetState().lastYDirection;
    if (remaining) *remaining = int(left);
    return 1;
}

int MOV_ZIsMoving(int* direction, int* remaining)
{
    uint32_t left = 0;
    // Unlike X and Y, the running state is returned regardless of the remaining count. The
    // direction pointer is passed straight through.
    const int running = MOV_AxisIsRuning(kAxisHeight, direction, remaining ? &left : nullptr);
    if (remaining) *remaining = int(left);
    return running;
}

int MOV_GetXPosiLmt(void)
{
    // Flag 3 swaps X's limits: bit 0 is positive unless the flag is set, and then bit 1 is.
    return LimitBit(kAxisX, Flag(GetMovConfig(), 3) ? 1 : 0);
}
int MOV_GetLSNState(void)
{
    return MOV_GetXPosiLmt();
}
int MOV_GetXNegaLmt(void)
{
    return LimitBit(kAxisX, Flag(GetMovConfig(), 3) ? 0 : 1);
}
int MOV_GetRSNState(void)
{
    return MOV_GetXNegaLmt();
}
int MOV_GetYPosiLmt(void)
{
    // Y's limits are bits 2 and 3 of Y's state word, swapped by flag 2.
    return LimitBit(kAxisY, Flag(GetMovConfig(), 2) ? 3 : 2);
}
int MOV_GetYNegaLmt(void)
{
    return LimitBit(kAxisY, Flag(GetMovConfig(), 2) ? 2 : 3);
}
int MOV_GetXZeroSignal(void)
{
    // All three zero signals, Y's and Z's too, are bits 4-6 of X's state word.
    return LimitBit(kAxisX, 4);
}
int MOV_GetYZeroSignal(void)
{
    return LimitBit(kAxisX, 5);
}
int MOV_GetZZeroSignal(void)
{
    return LimitBit(kAxisX, 6);
}

int MOV_GetCrashStopState(void)
{
    const uint32_t state = LimitState(kAxisX);
    // Bit 7 or bit 9 gives a crash stop; bit 8 is not counted.
    return (state >> 7 & 1u) || (state >> 9 & 1u) ? 1 : 0;
}

int MOV_GetRollDubleAxisIsReady(void)
{
    return USB_RegRead(1) >> 11 & 1u ? 3 : 0;
}
int MOV_RollIsMoving(void)
{
    // Output bit 14 is the same bit that SYS_SetRollWorkMode drives and MOV_StopRollMove clears.
    return int(IOS_GetOutput() >> 14 & 1u);
}

int MOV_SetXPosition(uint32_t value)
{
    // Written to both the axis counter and the print encoder; MOV_GetXPosition reads only the
    // encoder.
    MOV_SetAxisEncodeVal(kAxisX, value);
    return SYS_SetPrtEncoderValue(value);
}

uint32_t MOV_GetXPosition(void)
{
    return SYS_GetPrtEncoderValue();
}

int MOV_SetYPosition(uint32_t value, uint32_t secondValue)
{
    const int first = MOV_SetAxisEncodeVal(kAxisY, value);
    // A secondValue of 0 copies value to the second counter. Both writes are always made.
    const int second = MOV_SetAxisEncodeVal(kAxisY2, secondValue ? secondValue : value);
    return first && second ? 1 : 0;
}

uint32_t MOV_GetYPosition(void)
{
    return MOV_GetAxisEncodeVal(kAxisY);
}
uint32_t MOV_GetZPosition(void)
{
    return MOV_GetAxisEncodeVal(kAxisY2);
}
uint32_t MOV_GetZRevPluse(void)
{
    return MOV_GetRevPluse(kAxisY2);
}
int MCA_SetCarVmPos(uint32_t value)
{
    return MOV_SetAxisEncodeVal(kAxisHeight, value);
}
uint32_t MCA_GetCarVmPos(void)
{
    // Read from movement information 12, not from the counter that MCA_SetCarVmPos sets.
    return SYS_QueryMovInfomation(12, 0);
}

int MOV_StopXMove(int mode)
{
    // Stop masks: 1 is X, 2 is Y, 3 is both, 4 is the height axis and 8 is the roll clip.
    return MOV_StopAxisRun(mode, 1);
}
int MOV_StopYMove(int mode)
{
    return MOV_StopAxisRun(mode, 2);
}
int MOV_StopAll(int mode)
{
    return MOV_StopAxisRun(mode, 3);
}
int MOV_StopCappingMove(void)
{
    return MOV_StopYMove(1);
}
int MOV_StopRollClip(void)
{
    return MOV_StopAxisRun(0, 8);
}
int MOV_StopRollMove(void)
{
    return IOS_SetOutPut(0, 1u << 14);
}

int MOV_EnableRun(int on)
{
    return MOV_EnableAxisRun(on);
}
int MOV_EnableYOutput(int first, int second)
{
    return MOV_EnableDYOutPut(first, second);
}
uint32_t MOV_QuerySyncOffset(void)
{
    return MOV_QueryDYSyncOffset();
}
int MOV_QuerySyncError(void)
{
    return MOV_QueryDYSyncError();
}
int MOV_SetMaxSyncOffset(uint32_t value)
{
    return MOV_SetDYSyncCtlMaxOff(value);
}

int MOV_EnableZeroLmtNegaMov(int xOn, int yOn)
{
    // Both axes are always set, and 1 is returned only when both succeed.
    const int x = MOV_EnableZeroLimitNegMov(xOn, 1);
    const int y = MOV_EnableZeroLimitNegMov(yOn, 2);
    return x && y ? 1 : 0;
}

int MOV_EnablePosCntResetByZero(int xOn, int yOn)
{
    const int x = MOV_EnableZeroResetEncVal(kAxisX, xOn);
    const int y = MOV_EnableZeroResetEncVal(kAxisY, yOn);
    return x && y ? 1 : 0;
}

int SYS_EnableYLimitFun(int on)
{
    return MOV_EnableLimitFun(kAxisY, on);
}
int MCA_EnableNegLimit(int on)
{
    return MOV_EnableLimitFun(kAxisHeight, on);
}
int MCA_EnableZeroResetEncVal(int on)
{
    return MOV_EnableZeroResetEncVal(kAxisHeight, on);
}

int MCA_SetMHDetectorPos(int on)
{
    // Recorded for bit 15 of MCA_GetCarVmLmtState. The status read that follows is discarded.
    GetState().headHeightDetector = on ? 1 : 0;
    PRT_GetStatus(0, 6);
    if (!on) return PRT_SetRevOutput(0);
    // On a SATA card the output is 0x100; otherwise it is 1.
    return PRT_SetRevOutput(SYS_IsSataMovCard() ? 0x100u : 1u);
}

uint32_t MCA_GetCarVmLmtState(void)
{
    // Bit 15 of the status word is replaced by the recorded detector state, so 0x0005 reads 0x8005
    // while the detector is on.
    const uint32_t word = PRT_GetStatus(0, 1) & ~(1u << 15);
    return word | uint32_t(GetState().headHeightDetector.load() ? 1u : 0u) << 15;
}

int SYS_SetCarRevOutput(uint32_t value)
{
    return PRT_SetRevOutput(value);
}

} // extern "C"
