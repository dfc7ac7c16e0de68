// Microcontroller words with retries, and the serial pass-through.
#include "board/brindle/brindle.h"
#include "board/brindle/internal/board_calls.h"
#include "board/brindle/state.h"

#include <cstring>

using namespace brindle;

namespace {

constexpr int kMcuAttempts = 6;

// A driver number d >= 0 is a global driver (sub-board d / 16, driver d mod 16); below 0 it names the
// microcontroller of the given sub-board. A driver that is not linked is skipped.
struct McuTarget
{
    bool skip;
    int board;
    int driver;
};

McuTarget Target(int driver, int board)
{
    if (driver < 0) return {false, board, driver};
    if (!DriverLinked(driver)) return {true, 0, 0};
    return {false, driver / 16, driver % 16};
}

} // namespace

extern "C" {

int SYS_McuRead(uint8_t* buffer, int address, int length, int driver, int board)
{
    const McuTarget t = Target(driver, board);
    if (t.skip) {
        if (buffer && length > 0) std::memset(buffer, 0, size_t(length));
        return 1;
    }
    for (int i = 0; i < kMcuAttempts; ++i)
        if (SYS_McRead(buffer, address, length, t.board, t.driver)) return 1;
    return 0;
}

int SYS_McuWrite(const uint8_t* data, int address, int length, int driver, int board)
{
    const McuTarget t = Target(driver, board);
    if (t.skip) return 1;
    for (int i = 0; i < kMcuAttempts; ++i)
        if (SYS_McWrite(data, address, length, t.board, t.driver)) return 1;
    return 0;
}

int SYS_McuExecute(int count, int driver, int board)
{
    const McuTarget t = Target(driver, board);
    if (t.skip) return 1;
    return SYS_McExecute(count, t.board, t.driver);
}

int SYS_UART_ClearFIFO(void)
{
    return URS_ClrRxFifo();
}

int SYS_UART_ResetCtl(void)
{
    const int ok = URS_ResetCtl();
    if (ok) URS_SetCtlVal(0, 1);
    return ok;
}

int SYS_UARTRead(uint8_t* buffer, int maxCount)
{
    return URS_RxData(buffer, maxCount, 5000);
}
int SYS_UARTWrite(const uint8_t* data, int length)
{
    return URS_TxData(data, length, 100, 0);
}
int SYS_MRS_Write(const uint8_t* data, int length)
{
    return URS_TxData(data, length, 100, 0);
}

int SYS_MRS_Read(uint8_t* buffer, int* maxCount)
{
    if (!maxCount) return 0;
    return URS_RxData(buffer, *maxCount, 5000);
}

int SYS_MRS_Reset(void)
{
    return URS_ResetCtl();
}

} // extern "C"
