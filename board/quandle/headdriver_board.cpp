// The head-driver and waveform exports, bound to the board through the sub-board mailbox.
#include "board/quandle/engines.h"
#include "board/quandle/headdriver.h"
#include "board/quandle/internal/transport.h"
#include "board/quandle/mailbox.h"
#include "board/quandle/quandle.h"
#include "board/quandle/regmap.h"
#include "board/quandle/waveform.h"
#include "platform/kernel/system.h"

namespace quandle {

namespace {

// Each method hands its arguments straight to a board export or quandle helper. The adapter holds
// no state, so one shared instance serves every caller.
class CBoardHeadDriverLink final : public IHeadDriverLink
{
  public:
    HwDrvConfig Config() override { return GetBoardConfiguration(); }
    void SetConfig(const HwDrvConfig& c) override { SetBoardConfiguration(c); }
    // When this count is not positive, SplitGlobalDriver uses 8 instead.
    int DriversPerCard() override { return CTL_GetMovDrvMaxCount(); }
    bool SataMotionCard(int board) override { return quandle::SataMotionCard(board); }
    int SendToBoard(int board, uint32_t command) override { return PRT_SendCommand(board, command); }
    int Forward(int board, int driver, uint32_t command) override
    {
        return ForwardDriverCommand(board, driver, command);
    }
    // Reply and plain forwarding both go through ForwardDriverCommand, which gets the reply
    // pointer only in this case.
    int ForwardReply(int board, int driver, uint32_t command, uint32_t* reply) override
    {
        return ForwardDriverCommand(board, driver, command, reply);
    }
    uint32_t DriverInfo(int board, int driver, uint32_t item) override { return DRV_GetInfo(board, driver, item); }
    int DriverStatus(int board, int driver) override { return DRV_GetStatus(board, driver); }
    uint32_t BoardStatus(int board, int n) override { return PRT_GetStatus(board, n); }
    uint32_t BoardInfo(int board, uint32_t item) override { return PRT_GetInfo(board, item); }
    void ForgetSelectedDriver(int board) override { quandle::ForgetSelectedDriver(board); }
};

CBoardHeadDriverLink g_boardLink;

} // namespace

IHeadDriverLink& HeadDriverLink()
{
    return g_boardLink;
}

} // namespace quandle

using namespace quandle;

extern "C" {

int SYS_SetHwDrvType(int code, uint32_t flags)
{
    // Codes 0 to 255 are accepted, and codes 20 and up give a row with only flags set. Any other
    // code returns 0 and leaves the configuration as it was.
    if (code < 0 || code >= 256) return 0;
    HeadDriverLink().SetConfig(HwDrvTableRow(uint32_t(code), flags));
    return 1;
}

uint32_t SYS_SetHwDrvIndex(uint32_t reserved, uint32_t boardKind, uint32_t headKind, uint32_t modelCode, uint32_t flags)
{
    // The braces follow the field order of modelCode, reserved, boardKind and headKind, which
    // differs from the parameter order.
    HeadDriverLink().SetConfig(HwDrvConfig{modelCode, reserved, boardKind, headKind, flags});
    return flags;
}

int DRV_EnableDrvSet(int g, int on)
{
    // A negative global driver is refused before any command is sent.
    if (g < 0) return 0;
    IHeadDriverLink& link = HeadDriverLink();
    int board, driver;
    SplitGlobalDriver(link, g, board, driver);
    return EnableDriverSetting(link, board, driver, on != 0);
}

uint32_t CTL_EnablePrtDrv(int board, int on)
{
    return EnablePrtDrv(HeadDriverLink(), board, on != 0);
}

uint32_t DRV_EnableVcomOut(int board, uint32_t mask, int on, int option1, int option2)
{
    return EnableVcomOut(HeadDriverLink(), board, mask, on != 0, option1 != 0, option2 != 0);
}

uint32_t DRV_SetX1001ClkCfg(uint32_t mask, uint32_t period, uint32_t clock, int usePeriod)
{
    return SetX1001ClkCfg(HeadDriverLink(), mask, period, clock, usePeriod != 0);
}

uint32_t DRV_SetX1001PhaseDir(uint32_t mask, int direction)
{
    return SetX1001PhaseDir(HeadDriverLink(), mask, direction != 0);
}

uint32_t DRV_SetGrayParam(int board, uint32_t mask, uint32_t levels, uint32_t modeParam, uint32_t timingWord)
{
    return SetGrayParam(HeadDriverLink(), board, mask, levels, modeParam, timingWord);
}

int DRV_DownLoadWaveForm(const char* path, int board, int driver, int levels, int waveIndex, const float* voltages,
                         uint32_t channelMask)
{
    // A null path falls back to the stored waveform path. An empty name either way returns
    // kWaveErrOpen before the board is touched.
    std::string file = path ? std::string(path) : State().waveformPath;
    if (file.empty()) return kWaveErrOpen;
    return DownloadWaveForm(HeadDriverLink(), GetProgramFolder(), file, board, driver, levels, waveIndex, voltages,
                            channelMask);
}

} // extern "C"
