// Motion axes: the main board's pulse generators (axes 0 to 2) and the motion sub-board's drive (axis 3).
#include "board/quandle/motion.h"

#include "board/quandle/engines.h"
#include "board/quandle/internal/transport.h"
#include "board/quandle/mailbox.h"
#include "board/quandle/regmap.h"

#include "platform/kernel/clock.h"

#include <algorithm>
#include <atomic>

namespace quandle {

namespace {

// Drives four motion axes. Axes 0 to 2 run through main-board registers: the shared motion
// register 48, plus the register block at 72 when axis 2 is configured separately. Axis 3 runs
// through 32-bit commands sent to the motion sub-board. MOV_InitAxis stores each axis's init word
// in g_motion, and later runs, stops and status reads consult it: bits 15..0 are the divider and
// bit 16 reverses direction. Whenever a bound external module's mask claims an axis, most entry
// points hand that axis to the module instead. MOV_Run writes speed and pulse count and then sets
// a start bit; when asked to wait, it polls MOV_AxisIsRuning through MOV_WaitAxisStop.
constexpr uint16_t kMotion = 48, kSecondY = 72, kSyncMaxOffset = 58, kSyncOffset = 59;
constexpr uint16_t kEncoder[3] = {22, 23, 24};
constexpr uint16_t kRemaining[3] = {52, 56, 57};
// Starting preset for each axis. MOV_GetAxisEncodeVal adds it to module encoder positions until
// MOV_SetAxisEncodeVal replaces it.
constexpr uint32_t kInitialPreset = 65536;
constexpr uint32_t kWaitPollMs = 10;
constexpr uint32_t kFailPauseMs = 10;
// MOV_Run sleeps this long after starting a waiting run, before it begins polling for the stop.
constexpr uint32_t kRunSettleMs = 100;

// Motion state of the library: single words, each read and written whole.
struct MotionState
{
    // word holds the last init word given to MOV_InitAxis for each axis; preset holds the last
    // value given to MOV_SetAxisEncodeVal.
    std::atomic<uint32_t> word[4] = {0, 0, 0, 0};
    std::atomic<uint32_t> preset[4] = {kInitialPreset, kInitialPreset, kInitialPreset, kInitialPreset};
    // Direction of the last axis-3 run that started, reported by MOV_AxisIsRuning because the
    // sub-board status it reads carries none.
    std::atomic<int> axis3Direction{0};
    std::atomic<bool> enabled{true};
    std::atomic<bool> axis3Limit{false};
    std::atomic<bool> axis1Limit{false};
    std::atomic<bool> axis3ZeroReset{false};
    std::atomic<bool> axis3ZeroLimit{false};
    // Set by InitAxis3 for the newer sub-boards. RunAxis3 then sends the speed unchanged instead
    // of 15000000 divided by it.
    std::atomic<bool> axis3Direct{false};
};
MotionState g_motion;

bool Bit(uint32_t v, int n)
{
    return (v >> n) & 1;
}

uint32_t Divider(uint32_t word)
{
    // The low 16 bits of the word, raised to at least 1 so divisions and divider registers never
    // see 0. For example, word 0x00120000 gives 1.
    return std::max<uint32_t>(word & 0xFFFF, 1);
}

bool SeparateSecondY()
{
    // Configuration flag 22 gives axis 2 its own register block (72 to 75) instead of sharing axis
    // 1's.
    return GetBoardConfiguration().Flag(22);
}

int SendMotion(uint32_t command)
{
    return PRT_SendCommand(MotionSubBoard(), command);
}

// Waits until the millisecond tick has moved on, so that two runs never start within one tick.
void NextTick()
{
    const uint64_t t = GetTickCount64();
    while (GetTickCount64() == t)
        Sleep(1);
}

// Axis 3's control word with the limit and reversal bits it always carries.
uint32_t Axis3Control(uint32_t base)
{
    uint32_t c = base;
    // Example: with the limit on and word bit 16 set, base 0x0B000000 becomes 0x0B000018.
    if (g_motion.axis3Limit) c |= 16;
    if (Bit(g_motion.word[3], 16)) c |= 8;
    return c;
}

// The motion sub-board's option command of the board kind, or 0 for kinds that take none. zeroReset: the
// zero-reset state to send. Bit 3 means zero reset on for kinds 13 and 14, and zero reset off for kind 8,
// which is how those sub-boards read it.
uint32_t Axis3Options(uint32_t kind, bool zeroReset, bool forInit)
{
    const BoardConfiguration cfg = GetBoardConfiguration();
    const bool bit21 = Bit(g_motion.word[3], 21);
    const uint32_t flag7 = cfg.Flag(7) ? 0x100 : 0;
    switch (kind) {
    case 6:
    case 12:
        return 0x01000009u | flag7 | (bit21 ? 4 : 0) | (zeroReset ? 2 : 0) | (g_motion.axis3ZeroLimit ? 0x200 : 0);
    case 8:
        // At init this bit is never set. Afterwards it is set only while zero reset is off.
        return 0x01000020u | flag7 | (bit21 ? 4 : 0) | (!forInit && !zeroReset ? 8 : 0);
    case 5:
        return 0x01000000u | flag7 | (cfg.Flag(17) ? 1 : 0) | (cfg.Flag(1) ? 4 : 0);
    case 13:
    case 14:
        return (kind == 14 ? 0x05000020u : 0x05000000u) | flag7 | (cfg.Flag(23) ? 2 : 0) | (bit21 ? 4 : 0) |
               (zeroReset ? 8 : 0);
    default:
        return 0;
    }
}

int InitAxis3(uint32_t word)
{
    const BoardConfiguration cfg = GetBoardConfiguration();
    const uint32_t kind = cfg.boardKind;
    const int sub = MotionSubBoard();
    // Newer sub-boards are kinds 12 to 14, kind 8 above the given version, and kind 6 with the
    // sata card. Only they take the direct speed and halved-divider setup.
    const bool newer = (kind == 8 && SubBoardVersion(sub) > 0x20170101) || kind == 12 || kind == 13 || kind == 14 ||
                       (kind == 6 && SataMotionCard(sub));
    g_motion.axis3Direct = newer;
    const bool zeroReset = g_motion.axis3ZeroReset;
    if (newer) {
        // The divider is halved but kept at least 1, so divider 1 sends 1 and divider 1000 sends
        // 0x080001F4.
        if (!SendMotion(0x08000000u | std::max<uint32_t>(Divider(word) / 2, 1))) return 0;
        const int control = SendMotion(Axis3Control(0x0B000020u));
        if (!control) return 0;
        const uint32_t options = Axis3Options(kind, zeroReset, true);
        // Kinds with no option command return the control send's result.
        return options ? SendMotion(options) : control;
    }
    if (!SendMotion(0x080124F8u) || !SendMotion(0x090002EEu) || !SendMotion(0x0A000000u)) return 0;
    // Older sub-boards take fixed setup commands, then the control word, with word bit 24 adding
    // 32.
    if (!SendMotion(Axis3Control(0x0B000000u) | (Bit(word, 24) ? 32 : 0))) return 0;
    if (kind == 8 || kind == 6 || kind == 5) return SendMotion(Axis3Options(kind, zeroReset, true));
    return 1;
}

int RunAxis3(int direction, uint32_t speed, uint32_t pulses)
{
    const uint32_t control = Axis3Control(0x0B000F00u);
    // MOV_Run never passes speed 0 (it turns 0 into 100). On older boards, speed 1000 gives
    // 15000000 / 1000 = 15000.
    const uint32_t speedWord = g_motion.axis3Direct ? speed : 15000000u / speed;
    // Speed and pulses are masked to 24 bits. The last command repeats the control word with bit 2
    // set and bit 0 from the direction, which starts the run.
    if (!SendMotion(control) || !SendMotion(0x09000000u | (speedWord & 0xFFFFFF)) ||
        !SendMotion(0x0A000000u | (pulses & 0xFFFFFF)) || !SendMotion(control | (direction ? 5 : 4)))
        return 0;
    // The direction is recorded only after all four commands succeed.
    g_motion.axis3Direction = direction ? 1 : 0;
    return 1;
}

// Sets up and starts a run of axes 0 to 2; 1 when it started.
int RunBoardAxis(int axis, bool direction, uint32_t speed, uint32_t pulses, uint32_t flags)
{
    uint32_t motion = 0;
    // The motion register is read first so that the other axes' bits are written back unchanged.
    if (!RegReadRetry(kMotion, &motion)) return 0;
    const uint32_t word = g_motion.word[axis];
    bool option = false;
    // Word bit 16 reverses the axis. With bit 26 also set, the reversal is done by a hardware
    // option bit (14 for axis 0, 15 for axis 1) instead of by flipping the direction.
    if (Bit(word, 16)) {
        if (Bit(word, 26))
            option = true;
        else
            direction = !direction;
    }
    if (axis == 0) {
        motion &= ~(0xFu | 1u << 14);
        if (direction) motion |= 4;
        if (option) motion |= 1u << 14;
        if (!RegWriteRetry(kMotion, motion) || !RegWriteRetry(kMotion, motion) || !RegWriteRetry(49, speed) ||
            !RegWriteRetry(51, pulses))
            return 0;
        // Bit 0 starts axis 0; word bit 22 adds bit 3 to the same write.
        motion |= 1;
        if (Bit(word, 22)) motion |= 8;
        // Speed and pulse registers are all written before the start bit, and the start waits for
        // a fresh tick.
        NextTick();
        return RegWriteRetry(kMotion, motion);
    }
    // This branch serves axis 1, and axis 2 while it shares axis 1's register block.
    if (axis == 1 || !SeparateSecondY()) {
        motion &= ~(0xF0u | 1u << 10 | 1u << 15);
        if (direction) motion |= 1u << 6;
        if (option) motion |= 1u << 15;
        // Flags bit 1 sets motion bit 10 for this run.
        if (flags & 2) motion |= 1u << 10;
        if (!RegWriteRetry(kMotion, motion) || !RegWriteRetry(kMotion, motion) || !RegWriteRetry(53, speed) ||
            !RegWriteRetry(55, pulses))
            return 0;
        motion |= 1u << 4;
        if (Bit(g_motion.word[1], 22)) motion |= 1u << 7;
        NextTick();
        if (!RegWriteRetry(kMotion, motion)) return 0;
        uint32_t after = 0;
        // The start is confirmed by reading bit 4 back. The result is 1 only if that read succeeds
        // and the bit is set.
        return RegReadRetry(kMotion, &after) && (after & (1u << 4)) ? 1 : 0;
    }
    uint32_t second = 0;
    if (!RegReadRetry(kSecondY, &second)) return 0;
    // Only the low nibble is cleared; bit 4 is set in the prepared value before the start bit 0 is
    // added.
    second = (second & ~0xFu) | 1u << 4;
    if (direction) second |= 4;
    if (Bit(word, 22)) second |= 8;
    if (!RegWriteRetry(kSecondY, second) || !RegWriteRetry(73, speed) || !RegWriteRetry(75, pulses)) return 0;
    second |= 1;
    NextTick();
    return RegWriteRetry(kSecondY, second);
}

uint32_t SwapBits(uint32_t v, int a, int b)
{
    // x is 1 only when the two bits differ, so XOR flips both; equal bits leave v unchanged.
    // Example: v 0b01, a 0, b 1 gives 0b10.
    const uint32_t x = ((v >> a) ^ (v >> b)) & 1;
    return v ^ (x << a | x << b);
}

} // namespace

void ResetMotionState()
{
    // Restores every field to the initial values that MotionState declares.
    MotionState& m = g_motion;
    for (int a = 0; a < 4; ++a) {
        m.word[a] = 0;
        m.preset[a] = kInitialPreset;
    }
    m.axis3Direction = 0;
    m.enabled = true;
    m.axis3Limit = m.axis1Limit = m.axis3ZeroReset = m.axis3ZeroLimit = m.axis3Direct = false;
}

} // namespace quandle

using namespace quandle;

namespace {

// The bound module when it serves axis.
const ExtMotionModule* ModuleFor(int axis)
{
    uint32_t mask = 0;
    const ExtMotionModule* m = BoundExtMotion(&mask);
    // Returns null when no module is bound, the axis is outside 0..31, or the module's mask lacks
    // that axis's bit.
    return m && axis >= 0 && axis < 32 && (mask >> axis & 1) ? m : nullptr;
}

} // namespace

extern "C" {

int MOV_InitAxis(int axis, uint32_t word)
{
    if (axis < 0 || axis > 3) return 0;
    uint32_t system = 0, logic = 0;
    // Both registers are read before anything is stored, so a failed read returns 0 with the state
    // unchanged.
    if (!RegReadRetry(reg::kSystem, &system) || !RegReadRetry(reg::kLogic, &logic)) return 0;
    g_motion.word[axis] = word;
    // The module is given divider × 2000, but the main-board registers below are still programmed
    // as well.
    if (const ExtMotionModule* m = ModuleFor(axis)) m->InitAxis(axis, Divider(word) * 2000);
    const uint32_t divider = Divider(word);
    auto logicBits = [&](int b0, int b1, int b2, int b3) {
        // Register 18 option bits from word bits 20, 21, 19 and 23.
        logic &= ~(1u << b0 | 1u << b1 | 1u << b2 | 1u << b3);
        if (Bit(word, 20)) logic |= 1u << b0;
        if (Bit(word, 21)) logic |= 1u << b1;
        if (Bit(word, 19)) logic |= 1u << b2;
        if (Bit(word, 23)) logic |= 1u << b3;
    };
    if (axis == 0) {
        // Word bit 18 drives system bit 11 for axis 0. Only the final logic-register write decides
        // the return value.
        RegWriteRetry(reg::kSystem, (system & ~(1u << 11)) | (Bit(word, 18) ? 1u << 11 : 0));
        logicBits(0, 1, 4, 6);
        RegWriteRetry(50, divider);
        return RegWriteRetry(reg::kLogic, logic);
    }
    if (axis == 2 && SeparateSecondY()) {
        RegWriteRetry(74, divider);
        uint32_t second = 0;
        if (RegReadRetry(kSecondY, &second))
            RegWriteRetry(kSecondY, second | 1u << 4 | (g_motion.axis1Limit ? 1u << 5 : 0));
        return RegWriteRetry(reg::kLogic, logic);
    }
    if (axis == 1 || axis == 2) {
        // Axis 1 and a shared axis 2 use system bit 12. The divider goes to both 54 and 74.
        RegWriteRetry(reg::kSystem, (system & ~(1u << 12)) | (Bit(word, 18) ? 1u << 12 : 0));
        if (!SeparateSecondY()) RegWriteRetry(kSecondY, 0);
        logicBits(2, 3, 5, 7);
        RegWriteRetry(54, divider);
        RegWriteRetry(74, divider);
        return RegWriteRetry(reg::kLogic, logic);
    }
    return InitAxis3(word);
}

int MOV_Run(int axis, int direction, uint32_t speed, int pulses, uint32_t flags)
{
    if (axis < 0 || axis > 3) return 0;
    // Zero pulses or a disabled library count as success without any motion.
    if (pulses == 0 || !g_motion.enabled) return 1;
    if (speed == 0) speed = 100;
    // Widened to 64 bits so that negating INT_MIN gives 2147483648, which still fits n.
    int64_t count = pulses;
    bool dir = direction != 0;
    if (count < 0) {
        count = -count;
        dir = !dir;
    }
    const uint32_t n = uint32_t(count);
    if (const ExtMotionModule* m = ModuleFor(axis)) return m->Run(axis, dir ? 1 : 0, speed, int(n), flags);
    if (axis == 3) {
        if (RunAxis3(dir, speed, n)) return 1;
        Sleep(kFailPauseMs);
        return 0;
    }
    if (!RunBoardAxis(axis, dir, speed, n, flags)) {
        Sleep(kFailPauseMs);
        return 0;
    }
    // Flags bit 0 asks for the call to wait until the axis stops.
    if (!(flags & 1)) {
        NextTick();
        return 1;
    }
    Sleep(kRunSettleMs);
    // Three times the run's own duration, in 64 bits: long runs must not wrap to a short time-out.
    const uint64_t timeout = std::min<uint64_t>(uint64_t(n) * 3000u / speed, 0xFFFFFFFEu);
    // Example: 1000 pulses at speed 100 give a 30000 ms time-out.
    const int result = MOV_WaitAxisStop(axis, uint32_t(timeout), nullptr);
    if (!result) Sleep(kFailPauseMs);
    return result;
}

int MOV_AxisIsRuning(int axis, int* direction, uint32_t* remaining)
{
    if (axis < 0 || axis > 3) return 0;
    if (const ExtMotionModule* m = ModuleFor(axis)) return m->AxisIsRuning(axis, direction, remaining);
    if (axis == 3) {
        const int sub = MotionSubBoard();
        const uint32_t status = PRT_GetStatus(sub, 1);
        // The running bit is 10 on kind 12 and 11 on every other kind.
        const bool running = Bit(status, GetBoardConfiguration().boardKind == 12 ? 10 : 11);
        if (direction) *direction = g_motion.axis3Direction;
        if (remaining) *remaining = PRT_GetStatus(sub, 4) & 0xFFFFFF;
        return running ? 1 : 0;
    }
    uint32_t motion = 0;
    if (!RegReadRetry(kMotion, &motion)) return 1; // unknown: let a wait end by its time-out, not too early
    bool running = false;
    uint16_t remainingReg = 0;
    if (axis == 0) {
        running = Bit(motion, 18);
        if (direction) *direction = Bit(motion, 2);
        remainingReg = kRemaining[0];
    } else if (axis == 2 && SeparateSecondY()) {
        running = Bit(motion, 26);
        remainingReg = kRemaining[2];
    } else {
        running = Bit(motion, 22);
        if (direction) *direction = Bit(motion, 6);
        remainingReg = kRemaining[1];
    }
    // The remaining count is read only while running; otherwise it is reported as 0.
    if (remaining) *remaining = running ? USB_RegRead(remainingReg) : 0;
    return running ? 1 : 0;
}

int MOV_WaitAxisStop(int axis, uint32_t timeoutMs, const volatile int* stop)
{
    const uint64_t start = GetTickCount64();
    for (;;) {
        // Running is checked first, so an axis that is already stopped returns 1 even with
        // time-out 0. A stop request or time-out returns 0.
        if (!MOV_AxisIsRuning(axis, nullptr, nullptr)) return 1;
        if (stop && *stop) return 0;
        if (GetTickCount64() - start >= timeoutMs) return 0;
        Sleep(kWaitPollMs);
    }
}

int MOV_StopAxisRun(int mode, uint32_t mask)
{
    uint32_t moduleMask = 0;
    if (const ExtMotionModule* m = BoundExtMotion(&moduleMask)) {
        // The module's axes, in this call's mask bits (1 axis 0, 2 axis 1, 4 axis 3).
        const uint32_t served = (moduleMask & 3) | (moduleMask & 8 ? 4u : 0u) | (moduleMask & 4 ? 8u : 0u);
        if (mask & served) m->StopAxisRun(mode, mask & served);
        // The module's axes are removed from the mask, so the board never touches them.
        mask &= ~served;
    }
    int result = 1;
    // Mode nonzero adds bit 1 to axis 3's control word. For board axes it instead clears the start
    // bits (0 and 4); mode 0 sets the stop bits (1 and 5).
    if (mask & 4) result = SendMotion(Axis3Control(0x0B000000u) | (mode ? 2 : 0));
    auto stopSecondY = [&]() {
        uint32_t second = 0;
        if (!RegReadRetry(kSecondY, &second)) return 0;
        second = mode ? second & ~1u : second | 2u;
        return RegWriteRetry(kSecondY, second);
    };
    if (mask & 8) result = stopSecondY();
    if (mask & 3) {
        uint32_t motion = 0;
        if (!RegReadRetry(kMotion, &motion)) return 0;
        if (mask & 1) motion = mode ? motion & ~1u : motion | 2u;
        if (mask & 2) {
            motion = mode ? motion & ~(1u << 4) : motion | 1u << 5;
            // Stopping axis 1 also stops the second-Y block unless mask bit 8 already did.
            if (!(mask & 8)) result = stopSecondY();
        }
        // result is overwritten at each step, so the value returned reflects only the last step
        // taken.
        result = RegWriteRetry(kMotion, motion);
    }
    return result;
}

int MOV_EnableAxisRun(int on)
{
    g_motion.enabled = on != 0;
    if (!on) {
        // Mode 1 with 0xFF covers every axis. Afterwards MOV_Run returns 1 without moving.
        MOV_StopAxisRun(1, 0xFF);
        return 1;
    }
    uint32_t motion = 0;
    if (!RegReadRetry(kMotion, &motion)) return 1;
    RegWriteRetry(kMotion, motion & ~(1u << 8));
    // Bit 8 is driven low and then high again; only the second write's result is returned.
    return RegWriteRetry(kMotion, motion | 1u << 8);
}

uint32_t MOV_GetAxisEncodeVal(int axis)
{
    if (axis < 0 || axis > 3) return 0xFFFFFFFFu;
    uint32_t mask = 0;
    const ExtMotionModule* m = BoundExtMotion(&mask);
    // Module positions for axes 1 and 2, taken when module mask bit 1 is set, are offset by the
    // stored preset; the sum wraps in 32 bits.
    if (m && (axis == 1 || axis == 2) && (mask & 2)) return uint32_t(m->GetEncPosition(axis)) + g_motion.preset[axis];
    if (axis < 3) return USB_RegRead(kEncoder[axis]);
    const int sub = MotionSubBoard();
    switch (GetBoardConfiguration().boardKind) {
    case 1:
    case 3:
    case 5: {
        const uint32_t s = PRT_GetStatus(sub, 1);
        // Kinds 1, 3 and 5 report the high 16 bits of status 1; 0xFFFFFFFF passes through
        // unchanged.
        return s == 0xFFFFFFFFu ? s : s >> 16;
    }
    case 6:
    case 12:
        return PRT_GetInfo(sub, 0x0C);
    case 7:
    case 14:
        return PRT_GetInfo(sub, 0x0D);
    case 8:
        return PRT_GetInfo(sub, 0x12);
    default:
        return 0;
    }
}

int MOV_SetAxisEncodeVal(int axis, uint32_t value)
{
    if (axis < 0 || axis > 3) return 0;
    // The preset is stored before any write, so it changes even if the writes fail.
    g_motion.preset[axis] = value;
    if (axis == 3) {
        const uint32_t kind = GetBoardConfiguration().boardKind;
        const bool bit23 = kind == 3 || kind == 6 || kind == 12;
        // Only the low 23 bits are sent, so 0x800001 sends 1. Bit 23 is added for kinds 3, 6 and
        // 12.
        return SendMotion(0x0D000000u | (value & 0x7FFFFF) | (bit23 ? 1u << 23 : 0));
    }
    static constexpr uint32_t kStrobe[3] = {1u << 24, 1u << 26, 1u << 25};
    if (!RegWriteRetry(reg::kEncoderPreset, value)) return 0;
    // After the preset register is written, the axis's strobe bit in the system register is set
    // and then cleared.
    return RegModify(reg::kSystem, 0, kStrobe[axis]) && RegModify(reg::kSystem, kStrobe[axis], 0) ? 1 : 0;
}

uint32_t MOV_GetAxisLmtZeroState(int axis)
{
    // Axis 3 is answered before the range check with sub-board status word 1 unchanged.
    if (axis == 3) return PRT_GetStatus(MotionSubBoard(), 1);
    if (axis < 0 || axis > 3) return 0xFFFFFFFFu;
    uint32_t logic = 0;
    if (!RegReadRetry(reg::kLogic, &logic)) return 0xFFFFFFFFu;
    // Axes 0 to 2 all get the same 12 bits, taken from bits 12..23 of the logic register.
    uint32_t state = (logic >> 12) & 0xFFF;
    // Reversed axes swap their bit pair. Example: state 0b0001 with word[0] bit 17 set becomes
    // 0b0010.
    if (Bit(g_motion.word[0], 17)) state = SwapBits(state, 0, 1);
    if (Bit(g_motion.word[1], 17)) state = SwapBits(state, 2, 3);
    return state;
}

uint32_t MOV_GetRevPluse(int axis)
{
    if (axis < 0 || axis > 3) return 0xFFFFFFFFu;
    // For module axes the running flag is returned, not a pulse count.
    if (const ExtMotionModule* m = ModuleFor(axis)) return uint32_t(m->AxisIsRuning(axis, nullptr, nullptr));
    if (axis == 3) return 0;
    return USB_RegRead(kRemaining[axis]);
}

int MOV_EnableZeroResetEncVal(int axis, int on)
{
    // Module axes report success with nothing changed. Axis 2 falls through to 0.
    if (ModuleFor(axis)) return 1;
    if (axis == 0) return RegSetBits(reg::kLogic, 1u << 8, on) && RegSetBits(reg::kSystem, 1u << 5, on) ? 1 : 0;
    if (axis == 1) return RegSetBits(reg::kLogic, 1u << 9, on);
    if (axis == 3) {
        g_motion.axis3ZeroReset = on != 0;
        // Kinds with no option command return 0, though the flag is already stored.
        const uint32_t options = Axis3Options(GetBoardConfiguration().boardKind, on != 0, false);
        return options ? SendMotion(options) : 0;
    }
    return 0;
}

int MOV_EnableLimitFun(int axis, int on)
{
    if (ModuleFor(axis)) return 1;
    if (axis == 1) {
        g_motion.axis1Limit = on != 0;
        // The flag is kept for MOV_InitAxis, which copies it to a separate axis 2's bit 5.
        return RegSetBits(reg::kSystem, 1u << 9, on);
    }
    // Bit 5 follows on, and bit 4 is always set.
    if (axis == 2 && SeparateSecondY()) return RegModify(kSecondY, 1u << 5, (on ? 1u << 5 : 0) | 1u << 4);
    if (axis == 3) {
        g_motion.axis3Limit = on != 0;
        return SendMotion(Axis3Control(0x0B000000u));
    }
    return 0;
}

int MOV_EnableZeroLimitNegMov(int on, uint32_t mask)
{
    uint32_t moduleMask = 0;
    // Module mask bits use axis numbering and are cleared straight from this call's mask.
    if (BoundExtMotion(&moduleMask)) mask &= ~moduleMask;
    if ((mask & 8) && GetBoardConfiguration().boardKind == 6) {
        const bool before = g_motion.axis3ZeroLimit;
        g_motion.axis3ZeroLimit = on != 0;
        // Only kind 6 takes axis 3 here; the flag is restored if the command fails.
        if (!SendMotion(Axis3Options(6, g_motion.axis3ZeroReset, false))) g_motion.axis3ZeroLimit = before;
    }
    // With neither axis 0 nor axis 1 in the mask there is nothing on the board to set, so the call
    // succeeds.
    if (!(mask & 3)) return 1;
    uint32_t clear = 0, set = 0;
    if (mask & 1) {
        clear |= 1u << 10;
        if (on) set |= 1u << 10;
    }
    if (mask & 2) {
        clear |= 1u << 11;
        if (on) set |= 1u << 11;
    }
    return RegModify(reg::kLogic, clear, set);
}

int MOV_EnableDYOutPut(int first, int second)
{
    // Bits 12 and 13 are set independently from first and second.
    return RegModify(kMotion, 3u << 12, (first ? 1u << 12 : 0) | (second ? 1u << 13 : 0));
}

int MOV_SetDYSyncCtlMaxOff(uint32_t value)
{
    return RegWriteRetry(kSyncMaxOffset, value);
}

uint32_t MOV_QueryDYSyncOffset(void)
{
    uint32_t v = 0;
    // A failed read returns 0, which cannot be told apart from an offset of 0.
    return RegReadRetry(kSyncOffset, &v) ? v : 0;
}

int MOV_QueryDYSyncError(void)
{
    uint32_t mask = 0;
    const ExtMotionModule* m = BoundExtMotion(&mask);
    if (m && (mask & 2)) return m->QueryDYSyncError();
    uint32_t motion = 0;
    if (!RegReadRetry(kMotion, &motion)) return 0;
    // A sync error is reported only when both bits 24 and 25 are set.
    return (motion >> 24 & 3) == 3 ? 1 : 0;
}

int MOV_HWReset(int a, int b, int c, int d)
{
    uint32_t mask = 0;
    const ExtMotionModule* m = BoundExtMotion(&mask);
    // Without a bound module the reset is not possible and 0 is returned; the four arguments are
    // passed through as given.
    return m ? m->ResetOrigin(a, b, c, d) : 0;
}

} // extern "C"
