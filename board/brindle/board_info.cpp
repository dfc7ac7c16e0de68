// Sub-board enabling, the head family and options, and the board and driver information queries.
#include "board/brindle/brindle.h"
#include "board/brindle/internal/board_calls.h"
#include "board/brindle/state.h"

using namespace brindle;

extern "C" {

int SYS_EnableFilberCom(int on)
{
    State& s = GetState();
    const uint32_t present = CTL_EnablePrtModule(on);
    // The presence mask is stored whatever it is. The linked-driver mask is read from the board
    // only when some sub-board is present, and is set to 0 otherwise.
    s.presentBoards = present;
    if (present) {
        s.linkedDrivers = CTL_GetDrvLinkState();
        return 1;
    }
    s.linkedDrivers = 0;
    return 0;
}

int SYS_ResetControlCard(void)
{
    return SYS_ResetSystem();
}
int SYS_IsUsb30FirstPower(void)
{
    return SYS_IsFirstPower();
}
uint32_t SYS_GetMainFpgaVerion(void)
{
    return SYS_GetMainCardVersion();
}

uint32_t SYS_GetMovCrdFpgaVerion(uint32_t* versions)
{
    State& s = GetState();
    if (versions) {
        // Only sub-boards 0 and 1 (mask 3) are read, and entries of absent boards keep what the
        // caller put there. The return is the last version read, so it is left over from an
        // earlier call when no board is present or versions is null.
        const uint32_t present = PresentIn(3);
        for (int b = 0; b < 2; ++b) {
            if (!(present >> b & 1u)) continue;
            versions[b] = PRT_GetInfo(b, 0);
            s.lastMovCardVersion = versions[b];
        }
    }
    return s.lastMovCardVersion;
}

int SYS_IsSataMovCard(void)
{
    // Gives 1 only when bits 20 to 31 of info item 31 of sub-board 0 are exactly 0x530.
    return (PRT_GetInfo(0, 31) >> 20) == 0x530 ? 1 : 0;
}
int SYS_GetSataCardDrvCount(void)
{
    return CTL_GetMovDrvMaxCount();
}

uint32_t SYS_GetDrvLinkState(void)
{
    const uint32_t linked = CTL_GetDrvLinkState();
    GetState().linkedDrivers = linked;
    return linked;
}

int SYS_SendMovCommand(uint32_t command, int board)
{
    return PRT_SendCommand(board, command);
}

uint32_t SYS_QueryMovInfomation(int item, int board)
{
    // An absent sub-board reads like a failed query.
    if (board < 0 || board > 1 || !PresentIn(1u << board)) return 0xFFFFFFFF;
    return PRT_GetInfo(board, item);
}

uint32_t SYS_QueryDrvInfomation(int driver, int item)
{
    if (!DriverLinked(driver)) return 0;
    const int perCard = CTL_GetMovDrvMaxCount();
    if (perCard <= 0) return 0;
    // Global numbers split by the per-card count: with 16 per card, driver 18 is driver 2 of card
    // 1.
    return DRV_GetInfo(driver / perCard, driver % perCard, item);
}

uint32_t SYS_GetCarriagePos(void)
{
    return PRT_GetInfo(0, 4);
}

} // extern "C"
