/*
 * Drives the head-driver boards behind the sub-boards through an IHeadDriverLink, so the same
 * logic runs on hardware or on a model. Every operation reads the board configuration from the
 * link, and its boardKind and headKind choose the opcodes and guard words. Most mask operations
 * visit bits 0 to 31 in turn: they open the driver's setting mode with EnableDriverSetting,
 * forward one or more command words, close the mode again, and set the driver's bit in the
 * returned mask when the decisive word was taken. Operations on global driver numbers first map
 * them to a sub-board and driver with SplitGlobalDriver.
 */
#include "board/quandle/headdriver.h"

#include "board/quandle/mailbox.h"

#include "platform/kernel/clock.h"

#include <algorithm>

namespace quandle {

namespace {

// The fields are in the same order as the configuration fields filled from them.
struct TableRow
{
    uint32_t model, reserved, boardKind, headKind;
};
// Indexed by row code. For example, code 2 gives model 2, board kind 5 and head kind 0.
constexpr TableRow kHwDrvTable[20] = {
    {10, 6, 6, 1},  {11, 6, 6, 2},  {2, 6, 5, 0},   {13, 6, 8, 0},  {12, 6, 11, 0}, {14, 6, 10, 0},  {10, 6, 12, 1},
    {14, 6, 12, 3}, {15, 6, 13, 0}, {13, 6, 14, 0}, {16, 6, 12, 4}, {17, 6, 12, 5}, {14, 6, 6, 3},   {18, 6, 12, 6},
    {16, 6, 6, 4},  {19, 6, 12, 7}, {20, 6, 15, 8}, {13, 6, 12, 9}, {22, 6, 6, 10}, {19, 6, 12, 11},
};

// The loop waits while fewer than or equal to this many ticks have passed, so successive enables
// are at least 11 ticks apart.
constexpr uint32_t kDriverSpacingMs = 10;

int SendPair(IHeadDriverLink& link, int board, int driver, uint32_t command)
{
    // A command the driver missed is sent once more; the second result counts.
    if (link.Forward(board, driver, command)) return 1;
    return link.Forward(board, driver, command);
}

} // namespace

// When the link reports no positive count, 8 is used. For example, g = 11 with 8 per card gives
// board 1, driver 3.
void SplitGlobalDriver(IHeadDriverLink& link, int g, int& board, int& driver)
{
    int perCard = link.DriversPerCard();
    if (perCard <= 0) perCard = 8;
    board = g / perCard;
    driver = g % perCard;
}

// Codes 20 and up set only flags and leave the other fields as a default HwDrvConfig has them.
HwDrvConfig HwDrvTableRow(uint32_t code, uint32_t flags)
{
    HwDrvConfig c;
    c.flags = flags;
    if (code < 20) {
        c.modelCode = kHwDrvTable[code].model;
        c.reserved = kHwDrvTable[code].reserved;
        c.boardKind = kHwDrvTable[code].boardKind;
        c.headKind = kHwDrvTable[code].headKind;
    }
    return c;
}

// Setting mode exists only on board kinds 6, 12 and 15. Other kinds report 1, so callers go on as
// if it had opened. Opening sends kSettingGuard in the low bits, and closing sends the bare
// opcode.
int EnableDriverSetting(IHeadDriverLink& link, int board, int driver, bool on)
{
    HwDrvConfig cfg = link.Config();
    if (cfg.boardKind != 6 && cfg.boardKind != 12 && cfg.boardKind != 15) return 1;
    uint32_t opcode = cfg.headKind == 7 ? 0x1D000000u : 0x1F000000u;
    return SendPair(link, board, driver, opcode | (on ? kSettingGuard : 0));
}

// Where the linked-driver mask comes from depends on the board kind. Kind 15 converts status 1
// through LinkMaskFromCounts. Kind 12 takes its upper 16 bits. Kind 6 with a SATA motion card
// takes bits 16 to 24. Any other kind takes the top byte of info item 5. An all-ones read yields
// 0, so nothing is enabled.
uint32_t LinkedDrivers(IHeadDriverLink& link, int board)
{
    HwDrvConfig cfg = link.Config();
    if (cfg.boardKind == 15) {
        uint32_t s = link.BoardStatus(board, 1);
        return s == 0xFFFFFFFFu ? 0 : LinkMaskFromCounts(s);
    }
    if (cfg.boardKind == 12) {
        uint32_t s = link.BoardStatus(board, 1);
        return s == 0xFFFFFFFFu ? 0 : s >> 16;
    }
    if (cfg.boardKind == 6 && link.SataMotionCard(board)) {
        uint32_t s = link.BoardStatus(board, 1);
        return s == 0xFFFFFFFFu ? 0 : (s >> 16) & 0x1FF;
    }
    uint32_t info = link.BoardInfo(board, 5);
    return info == 0xFFFFFFFFu ? 0 : info >> 24;
}

uint32_t EnablePrtDrv(IHeadDriverLink& link, int board, bool on)
{
    HwDrvConfig cfg = link.Config();
    // Disabling sends the bare 0x1B opcode. Enabling picks opcode and guard by head kind.
    uint32_t command = 0x1B000000u;
    if (on) {
        if (cfg.headKind == 0 || cfg.headKind == 8 || cfg.headKind == 9)
            command = 0x1A000000u | kEnableGuard;
        else if (cfg.headKind == 7)
            command = 0x1A000000u | (kEnableGuard + 1);
        else
            command = 0x5A000000u | kEnableGuardOther;
    }
    uint32_t linked = LinkedDrivers(link, board);
    uint32_t done = 0;
    bool anyTook = false;
    uint32_t lastTook = 0;
    for (int d = 0; d < 32; ++d) {
        if (!((linked >> d) & 1)) continue;
        // The drivers draw their inrush one after another.
        if (anyTook)
            while (GetTickCount() - lastTook <= kDriverSpacingMs)
                Sleep(1);
        EnableDriverSetting(link, board, d, true);
        if (link.Forward(board, d, command)) {
            lastTook = GetTickCount();
            anyTook = true;
            done |= 1u << d;
            // The four extra words for head kind 1 are sent with their results ignored. The driver
            // already counts as done.
            if (on && cfg.headKind == 1) {
                for (uint32_t w : {0xC5000001u, 0xC5001002u, 0xC5002001u, 0xC5003002u})
                    link.Forward(board, d, w);
            }
        }
        // Setting mode is closed whether or not the enable was taken.
        EnableDriverSetting(link, board, d, false);
    }
    link.ForgetSelectedDriver(board);
    return done;
}

uint32_t EnableVcomOut(IHeadDriverLink& link, int board, uint32_t mask, bool on, bool option1, bool option2)
{
    HwDrvConfig cfg = link.Config();
    // Only head kinds 1 and 2 have voltage output. The others get nothing and return 0. No setting
    // mode is opened here.
    if (cfg.headKind != 1 && cfg.headKind != 2) return 0;
    uint32_t command = 0x1A000000u | kVcomGuard << 8 | 0x80u;
    // With the guard in bits 8 to 23 and bit 7 set, turning on with option1 alone gives
    // 0x1A7E8185.
    if (on) command |= 1u | (option1 ? 4u : 0u) | (option2 ? 8u : 0u);
    uint32_t done = 0;
    for (int d = 0; d < 32; ++d)
        if (((mask >> d) & 1) && link.Forward(board, d, command)) done |= 1u << d;
    return done;
}

uint32_t SetX1001ClkCfg(IHeadDriverLink& link, uint32_t mask, uint32_t period, uint32_t clock, bool usePeriod)
{
    uint32_t done = 0;
    for (int g = 0; g < 32; ++g) {
        if (!((mask >> g) & 1)) continue;
        int board, driver;
        SplitGlobalDriver(link, g, board, driver);
        EnableDriverSetting(link, board, driver, true);
        uint32_t p, q, d;
        // With period 200 and clock 48000: p = 200, q = 240, and d = max(18, 8) = 18.
        if (usePeriod) {
            p = std::max(period, 100u);
            q = std::max(clock / p, 2u);
            // The p / 10 >= 2 test keeps the unsigned subtraction from wrapping.
            d = std::max(p / 10 >= 2 ? p / 10 - 2 : 0u, 8u);
        } else {
            uint32_t reply = 0;
            // Without the driver's own clock word nothing sensible can be sent.
            if (!link.ForwardReply(board, driver, 0xC3000006u, &reply)) {
                EnableDriverSetting(link, board, driver, false);
                continue;
            }
            // Works backwards from the driver's own word. d comes from reply bits 16 to 23 (at
            // least 8), and p = (d + 2) × 10 inverts the other branch.
            d = std::max((reply >> 16) & 0xFF, 8u);
            p = (d + 2) * 10;
            q = std::max(clock / p, 2u);
        }
        // d fills bits 16 to 23 and q the low 16 bits, which cuts off any higher bits of q. d = 18
        // with q = 240 sends 0x061200F0.
        if (link.Forward(board, driver, 0x06000000u | (d & 0xFF) << 16 | (q & 0xFFFF))) done |= 1u << g;
        EnableDriverSetting(link, board, driver, false);
    }
    return done;
}

uint32_t SetX1001PhaseDir(IHeadDriverLink& link, uint32_t mask, bool direction)
{
    uint32_t done = 0;
    for (int g = 0; g < 32; ++g) {
        if (!((mask >> g) & 1)) continue;
        int board, driver;
        SplitGlobalDriver(link, g, board, driver);
        // Here, unlike the clock setting, a driver whose setting mode would not open is skipped.
        if (!EnableDriverSetting(link, board, driver, true)) continue;
        uint32_t info = link.DriverInfo(board, driver, 5);
        // An unreadable phase word would be sent back as all ones.
        if (info != 0xFFFFFFFFu) {
            // The driver's low 24 bits are kept under a top byte of 0xC5. Bit 3 carries the
            // direction.
            uint32_t w = (info & 0x00FFFFFFu) | 0x05000000u | 0xC0000000u;
            w = direction ? (w | 8u) : (w & ~8u);
            if (link.Forward(board, driver, w)) done |= 1u << g;
        }
        EnableDriverSetting(link, board, driver, false);
    }
    return done;
}

int SetDriverGrayMode(IHeadDriverLink& link, int board, int driver, uint32_t levels, uint32_t modeParam,
                      uint32_t timingWord)
{
    // Zero levels sends nothing and reports failure.
    if (levels == 0) return 0;
    HwDrvConfig cfg = link.Config();
    const uint32_t hk = cfg.headKind;
    const uint32_t l3 = std::min(levels, 3u);
    uint32_t k = 160, lengthMask = 0x3FF;
    if (hk == 3 || hk == 9)
        k = 128;
    else if (hk == 10)
        k = 192;
    else if (hk == 2 || hk == 4)
        k = 96;
    else if (hk == 6)
        k = 144;
    else if (hk == 5) {
        k = 256;
        lengthMask = 0x7FF;
    }
    // The length field is levels × k, cut to 10 bits (11 for head kind 5). Two levels on head kind
    // 0 give 320, sent as 0x8F000140. Levels above 3 are sent as 3 in the next word.
    link.SendToBoard(board, 0x8F000000u | ((levels * k) & lengthMask));
    link.SendToBoard(board, 0x8E000000u | l3 << 16);

    uint32_t modeWord;
    // Head kind 10 uses modeParam as it is. Head kind 9 uses modeParam − 1, capped at 3, or reads
    // info item 7 from the driver when modeParam is 0. Bit 4 marks two or more levels.
    if (hk == 9 || hk == 10) {
        uint32_t m;
        if (hk == 10)
            m = modeParam;
        else if (modeParam != 0)
            m = std::min(modeParam - 1, 3u);
        else
            m = link.DriverInfo(board, driver, 7) & 3;
        modeWord = 0x07000000u | (l3 >= 2 ? 16u : 0u) | (m & 3);
    } else {
        uint32_t opcode = (hk >= 3 && hk <= 6) ? 0x08000000u : 0x0D000000u;
        // The other head kinds pack the level count at bit 16, the low 3 bits of modeParam at bits
        // 12 to 14, and the low 12 timing bits.
        modeWord = opcode | l3 << 16 | ((modeParam << 12) & 0x7000) | (timingWord & 0xFFF);
    }
    EnableDriverSetting(link, board, driver, true);
    // When the mode word fails, 0 is returned and the second word is never sent.
    if (!link.Forward(board, driver, modeWord)) return 0;

    uint32_t second;
    // The second word carries timing bits 12 to 23, except on head kind 10, which sends the low 12
    // bits again.
    if (hk == 10)
        second = 0x06000000u | (timingWord & 0xFFF);
    else if (hk >= 3 && hk <= 6)
        second = 0x07000000u | ((timingWord >> 12) & 0xFFF);
    else
        second = 0x0C000000u | ((timingWord >> 12) & 0xFFF);
    int result = link.Forward(board, driver, second);
    // Head kinds 2 and 4 send a third word, and its result replaces the second's.
    if (hk == 2)
        result = link.Forward(board, driver, 0x18000003u);
    else if (hk == 4)
        result = link.Forward(board, driver, 0x0B000003u);
    return result;
}

uint32_t SetGrayParam(IHeadDriverLink& link, int board, uint32_t mask, uint32_t levels, uint32_t modeParam,
                      uint32_t timingWord)
{
    HwDrvConfig cfg = link.Config();
    uint32_t done = 0;
    for (int d = 0; d < 32; ++d) {
        if (!((mask >> d) & 1)) continue;
        EnableDriverSetting(link, board, d, true);
        // Head kind 7 has its own sequence. Four levels are sent as 3 in bits 4 and 5. Timing
        // 0x12345678 gives 0x0C345678, then s = 0x343412 for both the 0x0D and 0x0E words, and
        // both must be taken.
        if (cfg.headKind == 7) {
            uint32_t l = levels == 4 ? 3 : levels;
            if (!link.Forward(board, d, 0x05000004u | ((l << 4) & 0x30))) continue;
            link.Forward(board, d, 0x0C000000u | (timingWord & 0xFFFFFF));
            uint32_t hi = (timingWord >> 24) & 0xFF, mid = (timingWord >> 16) & 0xFF;
            uint32_t s = hi | mid << 8 | mid << 16;
            int a = link.Forward(board, d, 0x0D000000u | s);
            int b = link.Forward(board, d, 0x0E000000u | s);
            if (a && b) done |= 1u << d;
        } else if (SetDriverGrayMode(link, board, d, levels, modeParam, timingWord)) {
            done |= 1u << d;
        }
    }
    return done;
}

} // namespace quandle
