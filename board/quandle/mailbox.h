#pragma once
// The sub-board mailbox, forwarding to head-driver boards and the microcontroller word protocol.
#include "board/quandle/regmap.h"

#include "board/quandle/quandle_export.h"
#include <cstdint>

QUANDLE_INTERFACE_BEGIN

namespace quandle {

constexpr uint32_t kStrobe = 0x80000000u; // command bit 31: the sub-board clears it when it took the command
constexpr uint32_t kForwardBit = 0x40000000u;
constexpr uint32_t kLinkShortcutVersion = 0x20150101; // newer sub-boards report unlinked drivers reliably

// Mailbox register window of sub-board b.
constexpr uint16_t MailboxBase(int b)
{
    return uint16_t(reg::kMailbox0 + 16 * b);
}

// 1 when the command (and, forwarded, the head-driver board) acknowledged it; the reply is stored when asked.
int MailboxCommand(int board, int driver, uint32_t command, bool forward, uint32_t* reply);
int SelectDriverBoard(int board, int driver);
// A forwarded command under the forward lock; the reply is stored when asked.
int ForwardDriverCommand(int board, int driver, uint32_t command, uint32_t* reply = nullptr);

// Per-sub-board state.
uint32_t SubBoardVersion(int board);
void SetSubBoardVersion(int board, uint32_t version);
void ForgetSelectedDriver(int board);
uint32_t LinkMask(int board);
void SetLinkMask(int board, uint32_t mask);
// Drivers named by the two count bytes of board kind 15's link information (bits 16 to 31): in each byte bit 7
// means valid and bits 0 to 4 count the drivers from the first of its half on; a count above 16 names none.
constexpr uint32_t LinkMaskFromCounts(uint32_t linkInfo)
{
    uint32_t mask = 0;
    for (int half = 0; half < 2; ++half) {
        const uint32_t byte = (linkInfo >> (16 + 8 * half)) & 0xFF;
        if (!(byte & 0x80)) continue;
        const uint32_t count = byte & 31;
        if (count > 16) continue;
        const uint32_t drivers = count == 16 ? 0xFFFFu : (1u << count) - 1;
        mask |= drivers << (16 * half);
    }
    return mask;
}

// One 16-bit word to a microcontroller and, when reply is given, its answer. driver < 0: the sub-board's own.
int McExchange(int board, int driver, uint16_t word, uint16_t* reply);
// Polls the microcontroller until it is ready.
int McReadyWait(int board, int driver);

} // namespace quandle

QUANDLE_INTERFACE_END
