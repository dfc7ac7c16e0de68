// Print engines, print state, print-encoder selection, the motion sub-board and sub-board enabling.
#include "board/quandle/engines.h"

#include "board/quandle/headdriver.h"
#include "board/quandle/internal/lockorder.h"
#include "board/quandle/internal/transport.h"
#include "board/quandle/mailbox.h"
#include "board/quandle/regmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quandle {

namespace {

// Control-register bits: run, direction, the two flash bits that are always changed together, and
// pause. kIdleBit is tested in the state register (control + 1), not in the control register.
constexpr uint32_t kRunBit = 1u << 2;
constexpr uint32_t kDirectionBit = 1u << 3;
constexpr uint32_t kFlashBits = (1u << 4) | (1u << 5);
constexpr uint32_t kPauseBit = 1u << 15;
constexpr uint32_t kIdleBit = 1u << 31;
// Register numbers of the shared flash period and of the two packed pulse widths.
constexpr uint16_t kFlashPeriod = 16, kFlashWidths = 17;

// What CTL_EnablePrtModule learned about one sub-board, held in atomics so that the getters can
// read it while an enable writes it.
struct SubBoardDiscovery
{
    std::atomic<bool> sata{false};
    std::atomic<int> driversPerCard{8};
};
SubBoardDiscovery g_subBoardDiscovery[2];

bool ValidEngine(int e)
{
    return e == 0 || e == 1;
}

// Engine 0's block starts at register 32 and engine 1's at 40. The block holds control at +0,
// state at +1, address at +2, columns at +3, start at +4, status at +5 and fire interval at +6.
uint16_t Control(int e)
{
    return uint16_t(32 + 8 * e);
}

// For each engine in mask, one read-modify-write of its control register; the mask of engines written.
uint32_t ModifyControls(uint32_t mask, uint32_t clear, uint32_t set)
{
    // Bit e is set only when RegModify succeeded for engine e. Example: mask 3 with engine 0's
    // modify failing gives 2.
    uint32_t done = 0;
    for (int e = 0; e < 2; ++e)
        if ((mask >> e & 1) && RegModify(Control(e), clear, set)) done |= 1u << e;
    return done;
}

// Float to int as a truncating conversion would give it, held to the int range so that extreme
// inputs cannot overflow the conversion.
int32_t Truncate(float v)
{
    // NaN gives 0, and values at or beyond the int32 limits are clamped before the cast, because
    // casting an out-of-range float to int is undefined behaviour.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return int32_t(v);
}

// Both system-register writers below clear bit 17 and set it again from this, so the bit keeps
// following the configured head kind.
uint32_t HeadKindBit(const BoardConfiguration& cfg)
{
    return cfg.headKind != 0 ? 1u << 17 : 0;
}

} // namespace

int DriversPerCard(int board)
{
    // board & 1 keeps any board number inside the two-entry array.
    return g_subBoardDiscovery[board & 1].driversPerCard.load();
}

bool SataMotionCard(int board)
{
    return g_subBoardDiscovery[board & 1].sata.load();
}

// Puts back the starting values: no SATA card, 8 drivers per card.
void ResetSubBoardDiscovery()
{
    for (SubBoardDiscovery& s : g_subBoardDiscovery) {
        s.sata = false;
        s.driversPerCard = 8;
    }
}

} // namespace quandle

using namespace quandle;

extern "C" {

// Writes address, columns, start, then the direction bit, in that order. The first failure returns
// 0 and leaves the later registers unwritten. The address is stored in 128-byte units, so
// 0x20000000 is written as 0x400000.
int IMG_SetPrintParam(int engine, uint32_t address, uint32_t columns, uint32_t start, int direction)
{
    if (!ValidEngine(engine)) return 0;
    const uint16_t base = Control(engine);
    if (!RegWriteRetry(uint16_t(base + 2), address / 128)) return 0;
    if (!RegWriteRetry(uint16_t(base + 3), columns)) return 0;
    if (!RegWriteRetry(uint16_t(base + 4), start)) return 0;
    return RegModify(base, kDirectionBit, direction ? kDirectionBit : 0);
}

int IMG_SetPrtResolution(int engine, uint32_t rate, uint32_t columnBytes)
{
    if (!ValidEngine(engine)) return 0;
    // Keeps only bits 0-7 and 15, puts the rate in bits 8-14 and columnBytes / 4 from bit 16.
    // Example: rate 0xFF with 4000 bytes writes 0x7F << 8 | 1000 << 16.
    return RegModify(Control(engine), ~(0xFFu | kPauseBit), (rate & 0x7F) << 8 | (columnBytes / 4) << 16);
}

int IMG_SetFireInteVal(uint32_t mask, uint32_t interval)
{
    // Example: 1500 gives 150, which is raised to 200, while 5001 gives 500. Every engine in mask
    // is tried even after a failure, and any failure makes the result 0.
    const uint32_t value = std::max<uint32_t>(interval / 10, 200);
    int result = 1;
    for (int e = 0; e < 2; ++e)
        if ((mask >> e & 1) && !RegWriteRetry(uint16_t(Control(e) + 6), value)) result = 0;
    return result;
}

// Writing run clear and then run set makes the edge even when the bit was already set.
uint32_t IMG_StartPrint(uint32_t mask)
{
    // The engine starts on the run bit going from clear to set.
    uint32_t done = 0;
    for (int e = 0; e < 2; ++e) {
        if (!(mask >> e & 1)) continue;
        // Holding the lock across the read and both writes keeps another read-modify-write under
        // the same lock from coming in between and writing back the run bit it read as clear.
        CBoardLock lock(Locks().modify, LockRank::Modify); // from the read to the write that starts it
        uint32_t control = 0;
        // An engine whose control register cannot be read is skipped and left out of the result.
        if (!RegReadRetry(Control(e), &control)) continue;
        if (RegWriteRetry(Control(e), control & ~kRunBit) && RegWriteRetry(Control(e), control | kRunBit))
            done |= 1u << e;
    }
    return done;
}

uint32_t IMG_StopPrint(uint32_t mask)
{
    // Stop clears run, pause sets the pause bit and continue clears it. Each returns
    // ModifyControls' mask.
    return ModifyControls(mask, kRunBit, 0);
}

uint32_t IMG_PausePrint(uint32_t mask)
{
    return ModifyControls(mask, 0, kPauseBit);
}

uint32_t IMG_ContinuePrint(uint32_t mask)
{
    return ModifyControls(mask, kPauseBit, 0);
}

int IMG_FlashPrint(int on, uint32_t mask, float frequency, float firstTime, float secondTime)
{
    // Single-precision arithmetic throughout, as the pulse widths are defined by it.
    uint32_t period = 2, first = 1, second = 1;
    // Period is 16000 / frequency, and each pulse time times frequency gives a count. The first
    // width is how far the first count exceeds the second, and stays 1 otherwise. Example: f = 4,
    // t1 = 0.5, t2 = 1 gives period 4000, a = 2 and w2 = 4, so second = 4 and first = 1. A zero,
    // negative or NaN frequency keeps period 2 and widths 1 and 1.
    if (frequency > 0) {
        period = uint32_t(std::max(0, Truncate(16000.0f / frequency)));
        const int32_t a = Truncate(firstTime * frequency);
        const int32_t w2 = Truncate(secondTime * frequency);
        second = uint32_t(w2);
        if (a > w2) first = uint32_t(a - w2);
    }
    // Both widths are 16-bit fields of one register: second in the high half, first in the low
    // half.
    first = std::min<uint32_t>(first, 65535);
    if (int32_t(second) > 65535) second = 65535;
    RegWriteRetry(kFlashPeriod, period);
    RegWriteRetry(kFlashWidths, second << 16 | (first & 0xFFFF));
    // Clears bit 1, the flash bits and pause on each engine in mask, then sets the flash bits only
    // when on. No register result is checked, so 1 is returned whatever happens.
    ModifyControls(mask, (1u << 1) | kFlashBits | kPauseBit, on ? kFlashBits : 0);
    return 1;
}

int IMG_GetPrtState(int engine, uint32_t* progress, uint32_t* status)
{
    // progress is set to 65535 first, so it keeps that value whenever the state cannot be read.
    if (progress) *progress = 65535;
    if (!ValidEngine(engine)) return 4;
    uint32_t control = 0, state = 0;
    if (!RegReadRetry(Control(engine), &control) || !RegReadRetry(uint16_t(Control(engine) + 1), &state)) return 4;
    if (progress) *progress = state & 0xFFFFFF;
    if (status) *status = USB_RegRead(uint16_t(Control(engine) + 5));
    // The order of these tests sets the precedence: flash over idle, idle over pause, and anything
    // else counts as printing.
    if (control & (1u << 5)) return 3;
    if (state & kIdleBit) return 0;
    if (control & kPauseBit) return 2;
    return 1;
}

int IMG_SetPrtDrvDataParam(int board, uint32_t first, uint32_t second)
{
    // Each kind has its own command forms: first is sent as 16-bit halves or as one 16-bit or
    // 8-bit field, second as 11 bits. Example for kind 15 with 0x12345678 and 0x123: 0x07005678,
    // 0x07011234, 0x0F000123. The && chain stops at the first failed command.
    const uint32_t kind = GetBoardConfiguration().boardKind;
    switch (kind) {
    case 15:
        return PRT_SendCommand(board, 0x07000000u | (first & 0xFFFF)) &&
                       PRT_SendCommand(board, 0x07010000u | (first >> 16)) &&
                       PRT_SendCommand(board, 0x0F000000u | (second & 0x7FF))
                   ? 1
                   : 0;
    case 6:
    case 12:
        return PRT_SendCommand(board, 0x12000000u | (first & 0xFFFF)) &&
                       PRT_SendCommand(board, 0x0F000000u | (second & 0x7FF))
                   ? 1
                   : 0;
    case 13:
    case 14:
        return PRT_SendCommand(board, 0x07000000u | (first & 0xFFFF)) ? 1 : 0;
    case 8:
        return PRT_SendCommand(board, 0x52000000u | (first & 0xFF)) ? 1 : 0;
    default:
        return 0;
    }
}

int SYS_SetPrtEncoderIndex(uint32_t index)
{
    const BoardConfiguration cfg = GetBoardConfiguration();
    // index keeps 4 bits from bit 20, so 0x15 writes 5 << 20. The clear mask covers bits 13, 17,
    // 20 and 21 only.
    uint32_t set = (index & 15) << 20 | HeadKindBit(cfg);
    if (cfg.Flag(16)) set |= 1u << 13;
    return RegModify(reg::kSystem, (1u << 13) | (1u << 17) | (1u << 20) | (1u << 21), set);
}

int SYS_SetCMSigSrc(int board)
{
    const BoardConfiguration cfg = GetBoardConfiguration();
    // Any nonzero board selects sub-board 1. The library's choice changes before the register
    // write and stays changed even when that write fails.
    SetMotionSubBoard(board != 0 ? 1 : 0);
    return RegModify(reg::kSystem, (1u << 15) | (1u << 17), (board != 0 ? 1u << 15 : 0) | HeadKindBit(cfg));
}

int PRT_SetRevOutput(uint32_t value)
{
    const uint32_t kind = GetBoardConfiguration().boardKind;
    // value keeps 10 bits, and the command goes to the sub-board chosen by SYS_SetCMSigSrc.
    const uint32_t opcode = (kind == 13 || kind == 14 || kind == 15) ? 0x04000000u : 0x07000000u;
    return PRT_SendCommand(MotionSubBoard(), opcode | (value & 0x3FF));
}

uint32_t CTL_EnablePrtModule(int on)
{
    const uint32_t kind = GetBoardConfiguration().boardKind;
    uint32_t command = 0;
    if (!on) {
        // Kinds 6 and 12 take a disable command without the high bits that the other kinds carry.
        command = (kind == 6 || kind == 12) ? 0x1B000000u : 0xDB000000u;
    } else {
        // The enable carries a 24-bit guard chosen by kind, and kinds other than 6, 12 and 15 also
        // get kForwardBit.
        const uint32_t guard = kind == 10   ? kModuleEnableGuardKind10
                               : kind == 11 ? kModuleEnableGuardKind11
                                            : kModuleEnableGuard;
        command = 0x1A000000u | guard;
        if (kind != 6 && kind != 12 && kind != 15) command |= kForwardBit;
    }
    uint32_t present = 0;
    // Bit b of the inputs register marks sub-board b present. If it cannot be read, nothing is
    // enabled and 0 is returned.
    if (!RegReadRetry(reg::kInputs, &present)) return 0;
    uint32_t done = 0;
    for (int b = 0; b < 2; ++b) {
        if (!(present >> b & 1)) continue;
        // For kind 9, a settings command goes before the disable, and its result is not used.
        if (!on && kind == 9) PRT_SendCommand(b, 0x1F000000u | kForwardBit | kSettingGuard);
        if (!PRT_SendCommand(b, command)) continue;
        done |= 1u << b;
        // Only a sub-board that took the command has its version read from info item 0 and its
        // discovery set. For kind 6, item 31 with its top 12 bits equal to 0x530 marks a SATA
        // card, and 9 in bits 16-19 gives 9 drivers; 0x53090000 gives both. driversPerCard is
        // never set back to 8 here.
        SetSubBoardVersion(b, PRT_GetInfo(b, 0));
        SubBoardDiscovery& s = g_subBoardDiscovery[b];
        if (kind == 6) {
            const uint32_t item = PRT_GetInfo(b, 31);
            s.sata = (item >> 20) == 0x530;
            if (((item >> 16) & 15) == 9) s.driversPerCard = 9;
        } else if (kind == 12) {
            s.driversPerCard = 16;
        } else if (kind == 15) {
            s.driversPerCard = 32;
        }
    }
    return done;
}

int CTL_GetMovDrvMaxCount(void)
{
    // Reads sub-board 0 only.
    return DriversPerCard(0);
}

uint32_t CTL_GetDrvLinkState(void)
{
    const uint32_t kind = GetBoardConfiguration().boardKind;
    uint32_t present = 0;
    if (!RegReadRetry(reg::kInputs, &present)) return 0;
    uint32_t mask = 0;
    // A status or info word that cannot be read names no driver (all ones would name every driver linked).
    auto word = [](uint32_t v, bool& ok) {
        ok = v != 0xFFFFFFFFu;
        return ok ? v : 0u;
    };
    for (int b = 0; b < 2; ++b) {
        if (!(present >> b & 1)) continue;
        bool ok = false;
        // With nine drivers per card, sub-board 1's drivers start at global bit 9 instead of 8.
        const bool nine = DriversPerCard(b) == 9;
        if (kind == 12) {
            const uint32_t s = word(PRT_GetStatus(b, 1), ok);
            // Kind 12: sub-board 0's links are the high half of its status word, moved down to
            // bits 0-15, while sub-board 1's stay in bits 16-31.
            mask |= b == 0 ? (s >> 16) : (s & 0xFFFF0000u);
        } else if (kind == 15) {
            // Kind 15: only sub-board 0 is read, and its status word goes through
            // LinkMaskFromCounts.
            if (b == 0) mask |= LinkMaskFromCounts(word(PRT_GetStatus(b, 1), ok));
        } else if (SataMotionCard(b)) {
            const uint32_t s = word(PRT_GetStatus(b, 1), ok);
            // Eight drivers a card take eight bits on either sub-board.
            const uint32_t bits = nine ? (s >> 16) & 0x1FF : (s >> 16) & 0xFF;
            // Example with nine per card: status 0x01FF0000 on sub-board 0 and 0x00030000 on
            // sub-board 1 give 0x1FF | 0x3 << 9.
            mask |= b == 0 ? bits : bits << (nine ? 9 : 8);
        } else {
            // Other kinds read info item 5. Sub-board 0 gives its top byte, so 0x5A000000 gives
            // 0x5A. Sub-board 1 gives its top byte at bit 8, or, with nine per card, 9 bits from
            // bit 16 placed at bit 9.
            const uint32_t item = word(PRT_GetInfo(b, 5), ok);
            if (b == 0)
                mask |= item >> 24;
            else
                mask |= nine ? ((item >> 16) & 0x1FF) << 9 : (item >> 24) << 8;
        }
    }
    return mask;
}

} // extern "C"
