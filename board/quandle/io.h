#pragma once
// Inputs, outputs, timers, signal counters, PWM, UV lamp position windows, the carriage emergency stop, the
// position trigger and the serial port whose bytes pass through registers.
#include "board/quandle/quandle.h"

#include "board/quandle/quandle_export.h"
#include <cstdint>

QUANDLE_INTERFACE_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

// Remembers config; register 20 = config, register 21 = complement of second.
QUANDLE_API int IOS_SetConfig(uint32_t config, uint32_t second);
// Outputs in mask take the bits of value.
QUANDLE_API int IOS_SetOutPut(uint32_t value, uint32_t mask);
QUANDLE_API uint32_t IOS_GetOutput(void);     // 0 on failure
QUANDLE_API uint32_t IOS_GetInput(void);      // 0xFFFFFFFF on failure
QUANDLE_API uint32_t IOS_GetLogicState(void); // 0xFFFFFFFF on failure
QUANDLE_API int IOS_EnableGlobalOuput(int on);
// Timer 0 or 1: first and second time in seconds (tenths count).
QUANDLE_API int IOS_SetTimer(int timer, float firstTime, float secondTime);
QUANDLE_API uint32_t IOS_GetSigTCount(int counter); // 0xFFFFFFFF on failure
QUANDLE_API int IOS_ResetSigTCount(int counter);
QUANDLE_API int IOS_SetPwmParam(uint32_t high, uint32_t low);
QUANDLE_API int CTL_SetUVLamp1PosRange(uint32_t start, uint32_t end);
QUANDLE_API int CTL_SetUVLamp2PosRange(uint32_t start, uint32_t end);
QUANDLE_API int CTL_EnableUVPosCtlOut(int on);
QUANDLE_API int CTL_EnableCarEmgStop(int on);
QUANDLE_API int CTL_ResetCarEmgSig(void);
QUANDLE_API uint32_t CTL_GetDetectPosition(void); // 0xFFFFFFFF on failure
QUANDLE_API int CTL_SetPosTrigParam(int source, uint32_t mode, uint32_t edge, int option, uint32_t count);
QUANDLE_API uint32_t CTL_GetTrigCount(void); // 0 on failure
// Ink pumps: pump bits 0 to 7 on outputs 2 to 9, bits 8 and 9 on outputs 0 and 1; auto supply on or off.
QUANDLE_API int CTL_EnableInkAutoSupply(int on, uint32_t pumps);
QUANDLE_API int URS_ClrRxFifo(void);
QUANDLE_API int URS_ResetCtl(void);
QUANDLE_API int URS_SetCtlVal(int first, int second);
QUANDLE_API uint32_t URS_GetCtlState(void); // 0 on failure
// 1 when every byte was taken. timed: bound by timeoutMs (at least 100) instead of a round count.
QUANDLE_API int URS_TxData(const uint8_t* data, int length, uint32_t timeoutMs, int timed);
// Bytes received (at most maxCount) within timeoutMs (at least 100).
QUANDLE_API int URS_RxData(uint8_t* buffer, int maxCount, uint32_t timeoutMs);

#ifdef __cplusplus
}
#endif

QUANDLE_INTERFACE_END
