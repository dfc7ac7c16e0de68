#pragma once
// Head-driver boards: the board configuration table, the setting mode, enabling, voltage output, clock, phase
// and gray mode of the drivers behind the sub-boards.
//
// Every command reaches the drivers through the sub-board mailbox. The code here talks to it through
// IHeadDriverLink, so that the same code runs against the board (the exports, headdriver_board.cpp) and against
// a model of the drivers in tests.
#include "board/quandle/quandle.h"
#include "board/quandle/regmap.h"

#include "board/quandle/quandle_export.h"
#include <cstdint>

QUANDLE_INTERFACE_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

// Takes row code of the board configuration table with the configuration flags; 0 when code is 256 or more.
QUANDLE_API int SYS_SetHwDrvType(int code, uint32_t flags);
// Sets the board configuration directly; returns flags.
QUANDLE_API uint32_t SYS_SetHwDrvIndex(uint32_t reserved, uint32_t boardKind, uint32_t headKind, uint32_t modelCode,
                                       uint32_t flags);
// Opens (on nonzero) or closes the setting mode of global driver g.
QUANDLE_API int DRV_EnableDrvSet(int g, int on);
// Enables or disables every linked driver of a sub-board; the mask of drivers that took it.
QUANDLE_API uint32_t CTL_EnablePrtDrv(int board, int on);
// Voltage output of the drivers in mask (head kinds 1 and 2 only); the mask done.
QUANDLE_API uint32_t DRV_EnableVcomOut(int board, uint32_t mask, int on, int option1, int option2);
// Clock configuration of the global drivers in mask; the mask done.
QUANDLE_API uint32_t DRV_SetX1001ClkCfg(uint32_t mask, uint32_t period, uint32_t clock, int usePeriod);
// Phase direction of the global drivers in mask; the mask done.
QUANDLE_API uint32_t DRV_SetX1001PhaseDir(uint32_t mask, int direction);
// Gray mode of the drivers in mask of a sub-board; the mask done.
QUANDLE_API uint32_t DRV_SetGrayParam(int board, uint32_t mask, uint32_t levels, uint32_t modeParam,
                                      uint32_t timingWord);

#ifdef __cplusplus
}

namespace quandle {

// The arrangement of sub-boards, head-driver boards and heads: the board configuration.
using HwDrvConfig = BoardConfiguration;

// One row of the configuration table (rows 20 to 255 are all zero).
HwDrvConfig HwDrvTableRow(uint32_t code, uint32_t flags);

// The fixed guard arguments the head-driver firmware expects.
constexpr uint32_t kSettingGuard = 0x5AC3A5;     // setting mode open (opcodes 0x1F and 0x1D)
constexpr uint32_t kEnableGuard = 0x3C9612;      // enable, head kinds 0, 8, 9 (head kind 7: plus 1)
constexpr uint32_t kEnableGuardOther = 0x69A54B; // enable, the other head kinds (with bit 30)
constexpr uint32_t kVcomGuard = 0x7E81;          // voltage output, 16 bits
constexpr uint32_t kHexOpenGuard = 0x2BD459;     // opening of a hex-text waveform download (opcode 0x1D)

// What the head-driver code needs of the board. Status results as the mailbox gives them.
class IHeadDriverLink
{
  public:
    virtual ~IHeadDriverLink() = default;
    virtual HwDrvConfig Config() = 0;
    virtual void SetConfig(const HwDrvConfig& config) = 0;
    virtual int DriversPerCard() = 0; // head-driver boards per card of sub-board 0
    virtual bool SataMotionCard(int board) = 0;
    virtual int SendToBoard(int board, uint32_t command) = 0;         // not forwarded
    virtual int Forward(int board, int driver, uint32_t command) = 0; // forwarded, 1 or 0
    virtual int ForwardReply(int board, int driver, uint32_t command, uint32_t* reply) = 0;
    virtual uint32_t DriverInfo(int board, int driver, uint32_t item) = 0; // 0xFFFFFFFF on failure
    virtual int DriverStatus(int board, int driver) = 0;                   // negative on failure
    virtual uint32_t BoardStatus(int board, int n) = 0;                    // 0xFFFFFFFF on failure
    virtual uint32_t BoardInfo(int board, uint32_t item) = 0;              // 0xFFFFFFFF on failure
    virtual void ForgetSelectedDriver(int board) = 0;
};

// (sub-board, driver) of global driver g: g / P and g mod P, P the drivers per card of sub-board 0.
void SplitGlobalDriver(IHeadDriverLink& link, int g, int& board, int& driver);

// The link the exports use: the board's.
IHeadDriverLink& HeadDriverLink();

// The operations, on a given link.
int EnableDriverSetting(IHeadDriverLink& link, int board, int driver, bool on);
uint32_t LinkedDrivers(IHeadDriverLink& link, int board);
uint32_t EnablePrtDrv(IHeadDriverLink& link, int board, bool on);
uint32_t EnableVcomOut(IHeadDriverLink& link, int board, uint32_t mask, bool on, bool option1, bool option2);
uint32_t SetX1001ClkCfg(IHeadDriverLink& link, uint32_t mask, uint32_t period, uint32_t clock, bool usePeriod);
uint32_t SetX1001PhaseDir(IHeadDriverLink& link, uint32_t mask, bool direction);
uint32_t SetGrayParam(IHeadDriverLink& link, int board, uint32_t mask, uint32_t levels, uint32_t modeParam,
                      uint32_t timingWord);
int SetDriverGrayMode(IHeadDriverLink& link, int board, int driver, uint32_t levels, uint32_t modeParam,
                      uint32_t timingWord);

} // namespace quandle
#endif

QUANDLE_INTERFACE_END
