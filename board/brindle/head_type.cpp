// The head family and the machine options: they pick the board configuration and the output configuration.
#include "board/brindle/brindle.h"
#include "board/brindle/internal/board_calls.h"
#include "board/brindle/state.h"
#include "board/brindle/trace.h"
#include "common/record_flags.h"

using namespace brindle;

extern "C" {

void SYS_SetPHType(int headType, int value, uint32_t option)
{
    State& s = GetState();
    s.headType = headType;
    s.headTypeValue = value;
    s.option = option;
    const uint32_t movFlags = GetMovConfig().dwFlags;
    // Base configuration word. 0x80 is added only when the motion record lacks the doubled-height
    // flag, and the option bits add roll mode (0x08) and right homing (0x40).
    uint32_t flags = 0x41314;
    if (!(movFlags & motion_flag::kHeightCountsDoubled)) flags |= 0x80;
    if (movFlags & motion_flag::kXStartBit18) flags |= 0x10000;
    if (option & app_ctl::kRollMode) flags |= 0x08;
    if (option & app_ctl::kHomeRight) flags |= 0x40;
    SYS_SetHwDrvType(6, flags);
    // The many-inks option widens the outputs from 0xE0FFC to 0xE0FFF. The same mask is configured
    // and then written as the output value.
    const uint32_t outputs = option & app_ctl::kManyInks ? 0xE0FFF : 0xE0FFC;
    IOS_SetConfig(outputs, 0);
    IOS_SetOutPut(outputs, outputs);
    DropOversizeTrace();
}

} // extern "C"
