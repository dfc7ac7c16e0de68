// Image memory by bank, and the print engines gated by the present sub-boards.
#include "board/brindle/brindle.h"
#include "board/brindle/internal/board_calls.h"
#include "board/brindle/state.h"

using namespace brindle;

namespace {

// Banks 0 to 2 start at bank << 29 (bank 1 at 0x20000000); any other bank falls back to 0x0F000000
// instead of being rejected.
uint32_t BankAddress(int bank)
{
    return bank >= 0 && bank <= 2 ? uint32_t(bank) << 29 : 0x0F000000u;
}

// The board's state codes with paused (2) and flash jetting (3) exchanged.
int LayerState(int boardState)
{
    if (boardState == 2) return 3;
    if (boardState == 3) return 2;
    return boardState;
}

bool ValidEngine(int engine)
{
    return engine == 0 || engine == 1;
}

} // namespace

extern "C" {

// The address is reported even if the write call fails, and completion has to be polled through
// IMG_WritePDIsOver.
int IMG_WriteImgMemory(const void* data, int bank, int length, uint32_t* address)
{
    const uint32_t at = BankAddress(bank);
    if (address) *address = at;
    return IMG_WriteImgData(data, length, at);
}

int IMG_WritePDIsOver(void)
{
    return IMG_WriteIsOver();
}
int IMG_AbortWritePD(void)
{
    return IMG_AbortWriteData();
}
int IMG_WritePDProgress(uint32_t* reports, uint32_t* idleTries, int wait)
{
    return IMG_WriteProgress(reports, idleTries, wait);
}
int IMG_VerifyLastWD(void)
{
    return IMG_CheckLastWdIsOk();
}
uint32_t IMG_GetUsbMemDataCrc(uint32_t address, int length)
{
    return IMG_GetMemDataCrc(address, length);
}
uint32_t SYS_CalDataCrc(const void* data, int length)
{
    return IMG_CalDataCrc(data, length);
}

// The offset is added to the bank's start, so bank 0 with offset 4,096 arms the engine at 4,096.
int IMG_SetPrintParams(int bank, int columns, int startPosition, int direction, int engine, uint32_t offset)
{
    return IMG_SetPrintParam(engine, BankAddress(bank) + offset, columns, startPosition, direction);
}

int IMG_SetPrintState(int start, uint32_t engineMask)
{
    const uint32_t m = PresentIn(engineMask);
    const uint32_t done = start ? IMG_StartPrint(m) : IMG_StopPrint(m);
    // Every engine PresentIn keeps must come back in the reply; with none kept m is 0, so 1 is
    // returned and no engine is touched.
    return (done & m) == m ? 1 : 0;
}

int IMG_GetPrintState(int engine)
{
    return LayerState(IMG_GetPrtState(engine, nullptr, nullptr));
}

int IMG_PrintIsOver(int engine, int* progress)
{
    uint32_t count = 0;
    const int state = IMG_GetPrtState(engine, progress ? &count : nullptr, nullptr);
    if (progress) *progress = int(count);
    // This is the raw code, not LayerState's, so a paused print (raw 2) does not count as over.
    return state == 0 || state == 3 ? 1 : 0; // idle or flash jetting
}

void IMG_SetPrintRate(int rate, uint32_t engineMask)
{
    State& s = GetState();
    s.printRate = rate;
    const uint32_t m = PresentIn(engineMask);
    // Each kept engine gets the rate together with its own stored column length.
    for (int e = 0; e < 2; ++e)
        if (m >> e & 1u) IMG_SetPrtResolution(e, rate, s.columnBytes[size_t(e)]);
}

int IMG_SetColDataLen(int words, int engine)
{
    if (!ValidEngine(engine)) return 0;
    State& s = GetState();
    // 40 words make 160 bytes, kept so IMG_SetPrintRate can resend them later.
    s.columnBytes[size_t(engine)] = words * 4;
    return IMG_SetPrtResolution(engine, s.printRate, words * 4);
}

int IMG_SetFlashPrint(float frequency, float first, float second, uint32_t engineMask)
{
    if (frequency > 0) return IMG_FlashPrint(1, PresentIn(engineMask), frequency, first, second);
    // Stopping uses the mask as given, not only the present engines.
    return IMG_FlashPrint(0, engineMask, frequency, first, second);
}

int SYS_SetFireInteVal(int interval, int)
{
    // Outside 5,001 to 99,999 it returns 1 and writes nothing.
    if (interval >= 5001 && interval <= 99999) return IMG_SetFireInteVal(3, interval);
    return 1;
}

int IMG_SetValidDataMask(uint32_t mask, int board)
{
    const int type = GetState().headType;
    // Head types 0, 4, 6 and 7 use the 0xDF000000 prefix, all others 0x92000000, joined with the
    // mask's low 16 bits.
    const bool dfForm = type == 0 || type == 4 || type == 6 || type == 7;
    return PRT_SendCommand(board, (dfForm ? 0xDF000000u : 0x92000000u) | (mask & 0xFFFFu));
}

int IMG_SetPrtDrvDataParam2(uint32_t word, int second)
{
    int ok = 1;
    // 0xBBBBAAAA sends 0xAAAA to engine 0 and 0xBBBB to engine 1; ok stays 1 only if each call
    // made succeeds.
    if (PresentIn(1)) ok &= IMG_SetPrtDrvDataParam(0, word & 0xFFFFu, second) ? 1 : 0;
    if (PresentIn(2)) ok &= IMG_SetPrtDrvDataParam(1, word >> 16, second) ? 1 : 0;
    return ok;
}

int SYS_SetPrtEncodeSrc(int flag)
{
    return SYS_SetPrtEncoderIndex(flag == 0 ? 1 : 0);
}

} // extern "C"
