#pragma once
// Print engines, print state, the print-encoder selection, the motion sub-board choice and the enabling of the
// sub-boards. Engine operations take an engine number (0 or 1) or an engine mask (bit 0 engine 0, bit 1
// engine 1); engine numbers outside 0 and 1 are refused, since their register blocks would land on the motion
// registers.
#include "board/quandle/quandle.h"

#include "board/quandle/quandle_export.h"
#include <cstdint>

QUANDLE_INTERFACE_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

// Pass parameters of engine: image-memory byte address, column count, print start position, direction flag.
QUANDLE_API int IMG_SetPrintParam(int engine, uint32_t address, uint32_t columns, uint32_t start, int direction);
// Print rate (7 bits) and column data length in bytes.
QUANDLE_API int IMG_SetPrtResolution(int engine, uint32_t rate, uint32_t columnBytes);
// Fire interval of the engines in mask: interval / 10, at least 200.
QUANDLE_API int IMG_SetFireInteVal(uint32_t mask, uint32_t interval);
// Each returns the mask of engines done.
QUANDLE_API uint32_t IMG_StartPrint(uint32_t mask);
QUANDLE_API uint32_t IMG_StopPrint(uint32_t mask);
QUANDLE_API uint32_t IMG_PausePrint(uint32_t mask);
QUANDLE_API uint32_t IMG_ContinuePrint(uint32_t mask);
// Flash jetting on or off for the engines in mask at frequency, with the two pulse times. Always 1.
QUANDLE_API int IMG_FlashPrint(int on, uint32_t mask, float frequency, float firstTime, float secondTime);
// 4 unreadable, 3 flash jetting, 0 idle, 2 paused, 1 printing. progress: 65535, then the progress count;
// status: the engine's status word.
QUANDLE_API int IMG_GetPrtState(int engine, uint32_t* progress, uint32_t* status);
// Data parameters of the head drivers of a sub-board, by board kind; 0 for other kinds.
QUANDLE_API int IMG_SetPrtDrvDataParam(int board, uint32_t first, uint32_t second);
QUANDLE_API int SYS_SetPrtEncoderIndex(uint32_t index);
// Chooses the motion sub-board.
QUANDLE_API int SYS_SetCMSigSrc(int board);
QUANDLE_API int PRT_SetRevOutput(uint32_t value);
// Enables or disables every present sub-board; the mask of sub-boards that took the command.
QUANDLE_API uint32_t CTL_EnablePrtModule(int on);
// Head-driver boards per card of sub-board 0.
QUANDLE_API int CTL_GetMovDrvMaxCount(void);
// Mask of linked head-driver boards over both sub-boards (bit i global driver i); 0 when unreadable.
QUANDLE_API uint32_t CTL_GetDrvLinkState(void);

#ifdef __cplusplus
}

namespace quandle {

// Per sub-board state found by CTL_EnablePrtModule.
int DriversPerCard(int board);  // 8 until the enable finds otherwise
bool SataMotionCard(int board); // board kind 6 only
void ResetSubBoardDiscovery();  // back to the state at library load

// The fixed 24-bit guard arguments of the sub-board enable command that the sub-board firmware checks.
constexpr uint32_t kModuleEnableGuard = 0x4D3A95;
constexpr uint32_t kModuleEnableGuardKind10 = 0x63B12E;
constexpr uint32_t kModuleEnableGuardKind11 = 0x2E7C58;

} // namespace quandle
#endif

QUANDLE_INTERFACE_END
