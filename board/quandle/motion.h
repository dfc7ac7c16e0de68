#pragma once
// The four motion axes: 0 the carriage (X), 1 the media feed (Y), 2 a second Y drive (with axis 1, or separate
// under configuration flag 22), pulse generators of the main board; 3 a drive on the motion sub-board reached
// through the mailbox. Axes in the mask of a bound outside motion module are served by it.
#include "board/quandle/quandle.h"

#include "board/quandle/quandle_export.h"
#include <cstdint>

QUANDLE_INTERFACE_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

QUANDLE_API int MOV_InitAxis(int axis, uint32_t word);
// flags bit 0: wait for the stop; bit 1: the Y option. A negative pulse count runs the other way.
QUANDLE_API int MOV_Run(int axis, int direction, uint32_t speed, int pulses, uint32_t flags);
// 1 while the axis runs; direction and remaining pulses when asked.
QUANDLE_API int MOV_AxisIsRuning(int axis, int* direction, uint32_t* remaining);
// 1 when the axis stands; 0 on time-out or when *stop became nonzero. Polls every 10 ms.
QUANDLE_API int MOV_WaitAxisStop(int axis, uint32_t timeoutMs, const volatile int* stop);
// mask: 1 axis 0, 2 axis 1 (with a separate second Y), 4 axis 3, 8 the separate second Y alone.
QUANDLE_API int MOV_StopAxisRun(int mode, uint32_t mask);
QUANDLE_API int MOV_EnableAxisRun(int on);
QUANDLE_API uint32_t MOV_GetAxisEncodeVal(int axis); // 0xFFFFFFFF on failure
QUANDLE_API int MOV_SetAxisEncodeVal(int axis, uint32_t value);
QUANDLE_API uint32_t MOV_GetAxisLmtZeroState(int axis);
QUANDLE_API uint32_t MOV_GetRevPluse(int axis); // 0xFFFFFFFF on failure
QUANDLE_API int MOV_EnableZeroResetEncVal(int axis, int on);
QUANDLE_API int MOV_EnableLimitFun(int axis, int on);
QUANDLE_API int MOV_EnableZeroLimitNegMov(int on, uint32_t mask);
QUANDLE_API int MOV_EnableDYOutPut(int first, int second);
QUANDLE_API int MOV_SetDYSyncCtlMaxOff(uint32_t value);
QUANDLE_API uint32_t MOV_QueryDYSyncOffset(void);
QUANDLE_API int MOV_QueryDYSyncError(void);
QUANDLE_API int MOV_HWReset(int a, int b, int c, int d);
// Binds the outside motion module "Dravel.dll" from the program folder; 1 when bound.
QUANDLE_API int MOV_LoadExtModule(void);

#ifdef __cplusplus
}

namespace quandle {

// The library-wide motion state back to its state at library load (presets 65,536, motion enabled).
void ResetMotionState();

// The outside motion module's entry points, as the binding finds them by name.
struct ExtMotionModule
{
    int (*Init)();
    int (*AxisIsRuning)(int axis, int* direction, uint32_t* remaining);
    int (*InitAxis)(int axis, uint32_t divider2000);
    int (*Run)(int axis, int direction, uint32_t speed, int pulses, uint32_t flags);
    int (*StopAxisRun)(int mode, uint32_t mask);
    int (*QueryDYSyncError)();
    int (*ResetOrigin)(int a, int b, int c, int d);
    int (*GetEncPosition)(int axis);
    void (*Close)();
};
// The module when bound (its axis mask in mask), else null.
const ExtMotionModule* BoundExtMotion(uint32_t* mask);
void UnloadExtMotion();

} // namespace quandle
#endif

QUANDLE_INTERFACE_END
