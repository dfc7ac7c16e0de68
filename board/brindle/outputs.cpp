// Outputs with their machine meaning, timers, lamps, the emergency stop and the position trigger.
#include "board/brindle/brindle.h"
#include "board/brindle/internal/board_calls.h"
#include "board/brindle/state.h"
#include "common/record_flags.h"

using namespace brindle;

namespace {

int SetOutputBit(int bit, bool on)
{
    // The mask is the single bit, so other outputs keep their state.
    return IOS_SetOutPut(on ? 1u << bit : 0u, 1u << bit);
}

} // namespace

extern "C" {

uint32_t SYS_GetSensorPosition(void)
{
    return CTL_GetDetectPosition();
}
uint32_t SYS_GetOutputIO(void)
{
    return IOS_GetOutput();
}
int SYS_SetOutputIO(uint32_t value)
{
    // A full mask, so every output takes value's bit.
    return IOS_SetOutPut(value, 0xFFFFFFFFu);
}

int SYS_SetAlarmFlag(int on)
{
    // The alarm flag and SYS_VeskaTcmSetXFixture share bit 12.
    return SetOutputBit(12, on);
}
int SYS_VeskaTcmSetXFixture(int on)
{
    return SetOutputBit(12, on);
}
int SYS_VeskaTcmSetSwitch(uint32_t bits)
{
    return IOS_SetOutPut(bits & 0x7000u, 0x7000u);
}
int SYS_VeskaTcmSetYFixture(int on)
{
    // Inverted: on == 0 sets bit 13, the bit also used by the run-out flag and the scrap motion.
    return SetOutputBit(13, on == 0);
}
int SYS_SetRunOutFlag(int on)
{
    return SetOutputBit(13, on);
}
int SYS_SetScrapDevicePos(int on)
{
    return SetOutputBit(14, on);
}

int SYS_SetScrapMotionRun(int on, int direction)
{
    constexpr uint32_t mask = 1u << 13 | 1u << 15;
    if (!on) return IOS_SetOutPut(0, mask);
    // Both bits clear when off. When on, exactly one is set: bit 13 for a nonzero direction,
    // otherwise bit 15.
    return IOS_SetOutPut(direction ? 1u << 13 : 1u << 15, mask);
}

int SYS_SetExtNotifySig(int on)
{
    return SetOutputBit(15, on);
}

int SYS_SetRollWorkMode(int on)
{
    // Read by MOV_MoveY. Exactly one of bits 15 (on) and 14 (off) is set, and bit 14 is also the
    // one MOV_RollIsMoving reads.
    GetState().rollWorkMode = on ? 1 : 0;
    return IOS_SetOutPut(on ? 1u << 15 : 1u << 14, 1u << 14 | 1u << 15);
}

int SYS_SetPrtOutFlag(int on)
{
    return SetOutputBit(16, on);
}
int UV_SetPowerMode(int on)
{
    return SetOutputBit(17, on);
}
int UV_GetPowerState(void)
{
    return int(IOS_GetOutput() >> 17 & 1u);
}
int SYS_SetCapPos(int on)
{
    // Bits 20 and 21 are exclusive: 0x100000 when on, 0x200000 when off.
    return IOS_SetOutPut(on ? 0x100000u : 0x200000u, 0x300000u);
}
int SYS_SwitchRicohXAxisMask(uint32_t selector)
{
    // Uses the same bits 12-16 as MOV_MoveSpcAxis: selector 4 gives bit 14.
    return IOS_SetOutPut(selector << 12, 0x1F000u);
}

int SYS_EnableSupply(int on, uint32_t pumpBits)
{
    // With many inks, all ten pump bits 0x3FF are used regardless of pumpBits; otherwise only
    // pumpBits' low 8 bits.
    return CTL_EnableInkAutoSupply(on, GetState().option.load() & app_ctl::kManyInks ? 0x3FFu : pumpBits & 0xFFu);
}

int SYS_SetInkCyclePump(int, int firstMs, int secondMs)
{
    // Milliseconds to the timer's seconds; the timer keeps tenths, so the division is not an integer one.
    return IOS_SetTimer(1, float(firstMs) / 1000.0f, float(secondMs) / 1000.0f);
}

int SYS_EnableExtInkTimer(int on, float first, float second)
{
    // Off sets timer 0 to 10 and 0. The timer's result is dropped, so the call always returns 1.
    if (on)
        IOS_SetTimer(0, first, second);
    else
        IOS_SetTimer(0, 10.0f, 0.0f);
    return 1;
}

int SYS_EnableCarEmgStop(int on)
{
    return CTL_EnableCarEmgStop(on);
}
int SYS_EnableEmgStopFun(int on)
{
    return CTL_EnableCarEmgStop(on);
}
int SYS_ResetCarEmgSig(void)
{
    // A fixed command to sub-board 0.
    return PRT_SendCommand(0, 0x8C000000u);
}
int UV_SetLampDoor(int, int, int on)
{
    // Only the third argument is used.
    return CTL_EnableUVPosCtlOut(on);
}
int UV_SetLamp1WorkRange(uint32_t start, uint32_t end)
{
    return CTL_SetUVLamp1PosRange(start, end);
}
int UV_SetLamp2WorkRange(uint32_t start, uint32_t end)
{
    return CTL_SetUVLamp2PosRange(start, end);
}
uint32_t SYS_GetTrigCount(void)
{
    return CTL_GetTrigCount();
}

int SYS_SetPosTrigParam(int source, int mode, int edge, int option, int count)
{
    return CTL_SetPosTrigParam(source, mode, edge, option, count);
}

} // extern "C"
