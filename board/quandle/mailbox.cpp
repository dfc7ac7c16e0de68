// Talks to the sub-boards and, through them, to the head-driver boards. A command goes into a sub-board's mailbox
// registers with a strobe bit and counts as delivered only when the board clears the strobe and echoes it; a
// command for a head driver is forwarded, after a select of that driver when another one is selected, and needs
// the driver's own echo as well. The library remembers each sub-board's selected driver and link mask so that it
// selects and probes only when needed. The microcontroller word protocol (McExchange, SYS_Mc*) rides on these
// commands. Kept apart from the register code because all of it is one polled handshake under the mcu, forward,
// mailbox lock order.
#include "board/quandle/mailbox.h"

#include "board/quandle/internal/lockorder.h"
#include "board/quandle/internal/transport.h"
#include "board/quandle/quandle.h"
#include "board/quandle/regmap.h"

#include "platform/kernel/clock.h"

#include <algorithm>
#include <atomic>

namespace quandle {

namespace {

// Per-sub-board memory shared by every caller. The fields are atomics because some are read
// outside the mailbox lock: MailboxCommand reads linkMask before taking it, and SubBoardVersion
// and LinkMask take no lock.
struct SubBoardState
{
    // Set only after a select was echoed or a direct select command was seen; any value other than
    // the wanted driver makes SelectDriverBoard send a select.
    std::atomic<int> selected{-1}; // -1: none known
    // Bit d set means driver d is known to be linked; a forwarded command that is not acknowledged
    // clears its bit, which makes the next one read the link information again.
    std::atomic<uint32_t> linkMask{0};
    // Compared with kLinkShortcutVersion to decide whether unlinked drivers are skipped.
    std::atomic<uint32_t> version{0};
};

// Indexed by board number; ValidBoard admits only 0 and 1, and every function here checks it
// before touching this array.
SubBoardState g_subBoards[2];

// Reads of W + 0 waiting for the sub-board to clear the strobe, with a 1 ms pause on 5 of them.
constexpr int kTakeOverPolls = 100;
// Reads of the echo at W + 1, with a re-strobe and a 1 ms pause on 100 of them.
constexpr int kEchoPolls = 1000;
// Reads of the head-driver board's echo at W + 7; every 200th re-selects and re-sends.
constexpr int kForwardPolls = 2000;
constexpr int kSelectTries = 3;
// With each busy reply costing 10 ms and a 1 ms pause from the twelfth try on, a microcontroller
// busy throughout holds McReadyWait for 20 × 10 + 9 = 209 ms.
constexpr int kReadyTries = 20;
// Words of the microcontroller protocol: the readiness query, its two answers, and the
// acknowledgement a write or execute must end with.
constexpr uint16_t kReadyWord = 0x0013;
constexpr uint16_t kReady = 0x1212;
constexpr uint16_t kBusy = 0x1111;
constexpr uint16_t kAck = 0xA5C3;
// Reads and writes move at most this many words, 32 bytes; longer lengths are cut.
constexpr int kMaxMcWords = 16;

bool ValidBoard(int board)
{
    return board == 0 || board == 1;
}

// Bits 24 to 29; the forward bit (30) and the strobe (31) lie outside it.
uint32_t Opcode(uint32_t command)
{
    return (command >> 24) & 0x3F;
}

} // namespace

uint32_t SubBoardVersion(int board)
{
    return ValidBoard(board) ? g_subBoards[board].version.load() : 0;
}

void SetSubBoardVersion(int board, uint32_t version)
{
    if (ValidBoard(board)) g_subBoards[board].version = version;
}

void ForgetSelectedDriver(int board)
{
    if (ValidBoard(board)) g_subBoards[board].selected = -1;
}

uint32_t LinkMask(int board)
{
    return ValidBoard(board) ? g_subBoards[board].linkMask.load() : 0;
}

void SetLinkMask(int board, uint32_t mask)
{
    if (ValidBoard(board)) g_subBoards[board].linkMask = mask;
}

// Worked for kind 12, driver 3 with flags 7 and 10: 0x01000009 | 3 << 4 | 1 << 8 | 1 << 2 =
// 0x0100013D, written with the strobe as 0x8100013D. Kind 15 takes the driver number in five bits,
// kinds 6 and 12 in four; any other kind needs no select and reports success without touching the
// wire.
int SelectDriverBoard(int board, int driver)
{
    if (!ValidBoard(board)) return 0;
    const BoardConfiguration cfg = GetBoardConfiguration();
    uint32_t select = 0;
    if (cfg.boardKind == 15)
        select = 0x12000000u | (uint32_t(driver) & 31);
    else if (cfg.boardKind == 6 || cfg.boardKind == 12)
        select =
            0x01000009u | (uint32_t(driver) & 15) << 4 | (cfg.Flag(7) ? 1u << 8 : 0) | (cfg.Flag(10) ? 1u << 2 : 0);
    else
        return 1; // these sub-boards take no selection
    SubBoardState& sb = g_subBoards[board];
    // A driver already selected costs no traffic; a failed select leaves the remembered value as
    // it was.
    if (sb.selected.load() == driver) return 1;
    const uint16_t w = MailboxBase(board);
    // Each try strobes the select, waits 1 ms and counts only if the strobe came back clear and W
    // + 1 echoes the select without bit 31; three failed tries give 0.
    for (int tries = 0; tries < kSelectTries; ++tries) {
        RegWriteRetry(w, select | kStrobe);
        Sleep(1);
        uint32_t command = 0, echo = 0;
        if (RegReadRetry(w, &command) && !(command & kStrobe) && RegReadRetry(uint16_t(w + 1), &echo) &&
            (echo & 0x7FFFFFFF) == select) {
            // Remembered only once the sub-board confirmed it.
            sb.selected = driver;
            return 1;
        }
    }
    return 0;
}

// A direct command's reply is read from W + 4 and a forwarded one's from W + 9, each only after
// the matching echo; driver is checked and used only when forward is set.
int MailboxCommand(int board, int driver, uint32_t command, bool forward, uint32_t* reply)
{
    if (!ValidBoard(board)) return 0;
    if (forward && (driver < 0 || driver > 31)) return 0; // there is no such driver to reach
    const uint16_t w = MailboxBase(board);
    const BoardConfiguration cfg = GetBoardConfiguration();
    SubBoardState& sb = g_subBoards[board];
    // The strobe is cleared here and added again on each write, so every echo comparison below
    // uses the command without it.
    command &= ~kStrobe;

    uint32_t presence = 0;
    // Bit b of the inputs register shows sub-board b present; only a read that succeeds with the
    // bit clear stops the command, before any mailbox write.
    if (RegReadRetry(reg::kInputs, &presence) && !(presence & (1u << board))) return 0;

    const uint32_t driverBit = forward ? 1u << driver : 0;
    if (forward) {
        command |= kForwardBit;
        // The link information is read only while the driver is not known linked. Kind 15 rebuilds
        // the whole mask from its counts and sends regardless; newer sub-boards of other kinds
        // list linked drivers from bit 16 up, and an unlisted one gets success with no write.
        // Sub-boards at or below kLinkShortcutVersion are not asked.
        if (!(sb.linkMask.load() & driverBit)) {
            uint32_t link = 0;
            if (cfg.boardKind == 15) {
                if (RegReadRetry(uint16_t(w + 2), &link)) sb.linkMask = LinkMaskFromCounts(link);
            } else if (sb.version.load() > kLinkShortcutVersion && RegReadRetry(uint16_t(w + 2), &link)) {
                if (!((link >> 16) & driverBit)) return 1; // not linked: nothing to tell it
                sb.linkMask |= driverBit;
            }
        }
    }

    // Lock order: mcu, forward, mailbox, usb.
    CBoardLock lock(Locks().mailbox, LockRank::Mailbox);
    if (!forward) {
        // A driver-select command sent directly: the sub-board now talks to that driver. A word with the
        // forward bit set goes on to the driver already selected (the Km fire and pulse-width words share the
        // opcode), so it selects nothing.
        if (Opcode(command) == 0x01 && !(command & kForwardBit) && cfg.boardKind != 15)
            sb.selected = int((command >> 4) & 7);
    } else if (!SelectDriverBoard(board, driver)) {
        return 0;
    }
    if (!RegWriteRetry(w, command | kStrobe)) return 0;

    bool taken = false;
    // 100 reads of W + 0 until the strobe is seen clear; the pause falls on i = 99, 79, 59, 39 and
    // 19, so a command never taken costs 5 ms and one taken on the 30th read costs 2.
    for (int i = kTakeOverPolls; i > 0; --i) {
        uint32_t v = 0;
        if (RegReadRetry(w, &v) && !(v & kStrobe)) {
            taken = true;
            break;
        }
        if (i % 20 == 19) Sleep(1);
    }

    int result = 0;
    if (taken) {
        // Up to 1,000 reads of W + 1 for the echo without bit 31. At i = 999, 989 and so on down
        // to 9 the command is strobed again with a 1 ms pause, so a command never echoed is
        // written 101 times and costs 100 ms.
        for (int i = kEchoPolls; i > 0; --i) {
            uint32_t v = 0;
            if (RegReadRetry(uint16_t(w + 1), &v) && (v & 0x7FFFFFFF) == command) {
                if (forward || !reply) {
                    result = 1;
                } else {
                    uint32_t r = 0;
                    result = RegReadRetry(uint16_t(w + 4), &r);
                    if (result) *reply = r;
                }
                break;
            }
            if (i % 10 == 9) {
                RegWriteRetry(w, command | kStrobe);
                Sleep(1);
            }
        }
    }
    // A direct command ends here with its result. A forwarded one the sub-board never echoed also
    // ends here, with its driver's link bit cleared.
    if (!forward || !result) {
        if (forward) sb.linkMask &= ~driverBit;
        return result;
    }

    // The head-driver board echoes the command without its forward and strobe bits once it took it.
    const uint32_t forwarded = command & 0x3FFFFFFF;
    result = 0;
    // The echo at W + 7 is compared without bits 30 and 31. Re-select and re-send fall on i =
    // 1801, 1601 and so on down to 1, the last after the final read, so a driver that never
    // answers sees 11 writes and costs 10 ms; the re-select costs nothing while the driver stays
    // selected.
    for (int i = kForwardPolls; i > 0; --i) {
        uint32_t v = 0;
        if (RegReadRetry(uint16_t(w + 7), &v) && (v & 0x3FFFFFFF) == forwarded) {
            if (!reply) {
                result = 1;
                break;
            }
            uint32_t r = 0;
            // A failed read of the reply keeps the polling going rather than failing at once.
            if (RegReadRetry(uint16_t(w + 9), &r)) {
                *reply = r;
                result = 1;
                break;
            }
        }
        if (i % 200 == 1) {
            // A failed re-select ends the wait with 0.
            if (!SelectDriverBoard(board, driver)) break;
            RegWriteRetry(w, command | kStrobe);
            Sleep(1);
        }
    }
    if (!result) sb.linkMask &= ~driverBit; // the next command re-reads the link information
    return result;
}

// Taken ahead of the mailbox lock that MailboxCommand takes, as the rank order requires; the
// strobe added here is cleared again inside.
int ForwardDriverCommand(int board, int driver, uint32_t command, uint32_t* reply)
{
    CBoardLock lock(Locks().forward, LockRank::Forward);
    return MailboxCommand(board, driver, command | kForwardBit | kStrobe, true, reply);
}

// The info opcode depends on the board kind: 0x1D for kinds 6 and 12, 0x03 for kinds 13 to 15,
// 0x5D for the rest. Only the low 8 bits of item are sent, so 0x105 asks for item 5.
static int SubBoardInfo(int board, uint32_t item, uint32_t* value)
{
    const uint32_t kind = GetBoardConfiguration().boardKind;
    uint32_t opcode = 0x5D;
    if (kind == 6 || kind == 12)
        opcode = 0x1D;
    else if (kind == 13 || kind == 14 || kind == 15)
        opcode = 0x03;
    return MailboxCommand(board, -1, opcode << 24 | (item & 255), false, value);
}

// Forwarded to the driver; the opcode is 0x03 for head kinds 3 to 11 and 0x1D otherwise, and item
// keeps only its low 6 bits.
static int DriverInfo(int board, int driver, uint32_t item, uint32_t* value)
{
    const uint32_t head = GetBoardConfiguration().headKind;
    const uint32_t opcode = head >= 3 && head <= 11 ? 0x03 : 0x1D;
    return MailboxCommand(board, driver, opcode << 24 | (item & 63), true, value);
}

// A word for a head driver is forwarded with opcode 0x04 (head kinds 1 and 2) or 0x01, and its
// reply is fetched as driver info item 1. A word for the sub-board's own microcontroller goes as a
// direct command, opcode 0x01 for kinds 13 and 14 and 0x04 otherwise; its reply is sub-board info
// item 4 (kind 11), 6 (kind 10) or 1, taken from the upper half for kinds 11, 13 and 14 and the
// lower half for the rest.
int McExchange(int board, int driver, uint16_t word, uint16_t* reply)
{
    const BoardConfiguration cfg = GetBoardConfiguration();
    if (driver >= 0) {
        const bool kind12 = cfg.headKind == 1 || cfg.headKind == 2;
        if (!ForwardDriverCommand(board, driver, (kind12 ? 0x04000000u : 0x01000000u) | word)) return 0;
        if (!reply) return 1;
        uint32_t v = 0;
        if (!DriverInfo(board, driver, 1, &v)) return 0;
        // Only head kinds other than 1 and 2 name the word in the reply's upper half; a mismatch
        // fails the exchange.
        if (!kind12 && (v >> 16) != word) return 0; // the driver names the word it answers
        *reply = uint16_t(v);
        return 1;
    }
    const uint32_t kind = cfg.boardKind;
    const uint32_t opcode = kind == 13 || kind == 14 ? 0x01000000u : 0x04000000u;
    if (!MailboxCommand(board, -1, opcode | word, false, nullptr)) return 0;
    if (!reply) return 1;
    const uint32_t item = kind == 11 ? 4 : kind == 10 ? 6 : 1;
    uint32_t v = 0;
    if (!SubBoardInfo(board, item, &v)) return 0;
    *reply = kind == 11 || kind == 13 || kind == 14 ? uint16_t(v >> 16) : uint16_t(v);
    return 1;
}

// Any reply other than kReady or kBusy is retried at once; a failed exchange ends the wait with 0.
// Worked: three busy replies then ready take 4 queries and 30 ms.
int McReadyWait(int board, int driver)
{
    for (int tries = 1; tries <= kReadyTries; ++tries) {
        if (tries > 11) Sleep(1);
        uint16_t reply = 0;
        if (!McExchange(board, driver, kReadyWord, &reply)) return 0;
        if (reply == kReady) return 1;
        if (reply == kBusy) Sleep(10);
    }
    return 0;
}

} // namespace quandle

using namespace quandle;

extern "C" {

// A direct command under the mailbox lock only; a strobe bit in command is cleared and set again
// on the write.
int PRT_SendCommand(int board, uint32_t command)
{
    return MailboxCommand(board, -1, command, false, nullptr);
}

// Reads status word n at W + 1 + n with no handshake and no lock; n = 1 gives W + 2. All ones
// stands for an invalid board or a failed read.
uint32_t PRT_GetStatus(int board, int n)
{
    if (!ValidBoard(board)) return 0xFFFFFFFFu;
    uint32_t v = 0;
    return RegReadRetry(uint16_t(MailboxBase(board) + 1 + n), &v) ? v : 0xFFFFFFFFu;
}

uint32_t PRT_GetInfo(int board, uint32_t item)
{
    uint32_t v = 0;
    return SubBoardInfo(board, item, &v) ? v : 0xFFFFFFFFu;
}

int DRV_SendCommand(int board, int driver, uint32_t command)
{
    return ForwardDriverCommand(board, driver, command);
}

// -1 for an invalid board or a failed read, -2 when the driver cannot be selected; a negative
// driver reads W + 8 of whichever driver is selected. Holding the mailbox lock keeps other mailbox
// commands from changing the selection between select and read.
int DRV_GetStatus(int board, int driver)
{
    if (!ValidBoard(board)) return -1;
    CBoardLock lock(Locks().mailbox, LockRank::Mailbox);
    if (driver >= 0 && !SelectDriverBoard(board, driver)) return -2;
    uint32_t v = 0;
    return RegReadRetry(uint16_t(MailboxBase(board) + 8), &v) ? int(v) : -1;
}

uint32_t DRV_GetInfo(int board, int driver, uint32_t item)
{
    uint32_t v = 0;
    return DriverInfo(board, driver, item, &v) ? v : 0xFFFFFFFFu;
}

// A length below 2 succeeds without touching the board; an odd last byte is ignored and at most 16
// words are read. The frame: readiness wait, header with n − 1 in its low bits, address (low 16
// bits), one zero word per data word answered with that word, then header ^ address answered with
// header xor all words. Worked: one word at 0x100 ends with 0xA540 ^ 0x0100 = 0xA440.
int SYS_McRead(void* buffer, uint32_t address, int length, int board, int driver)
{
    if (length < 2) return 1;
    if (!buffer) return 0;
    const int n = std::min(length / 2, kMaxMcWords);
    CBoardLock lock(Locks().mcu, LockRank::Mcu);
    if (!McReadyWait(board, driver)) return 0;
    const uint16_t header = uint16_t(0xA540 | (n - 1));
    const uint16_t at = uint16_t(address);
    if (!McExchange(board, driver, header, nullptr) || !McExchange(board, driver, at, nullptr)) return 0;
    uint16_t words[kMaxMcWords] = {};
    uint16_t check = header;
    for (int i = 0; i < n; ++i) {
        if (!McExchange(board, driver, 0, &words[i])) return 0;
        check ^= words[i];
    }
    uint16_t last = 0;
    if (!McExchange(board, driver, uint16_t(header ^ at), &last) || last != check) return 0;
    // The buffer is written only after the check word matched, low byte first.
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < n; ++i) {
        out[2 * i] = uint8_t(words[i]);
        out[2 * i + 1] = uint8_t(words[i] >> 8);
    }
    return 1;
}

// Same framing as SYS_McRead with 0xA500 as the header base; the check starts at header ^ address,
// takes in each word, is sent after the data, and a final zero word must be answered with kAck.
int SYS_McWrite(const void* data, uint32_t address, int length, int board, int driver)
{
    if (length < 2) return 1;
    if (!data) return 0;
    const int n = std::min(length / 2, kMaxMcWords);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    CBoardLock lock(Locks().mcu, LockRank::Mcu);
    if (!McReadyWait(board, driver)) return 0;
    const uint16_t header = uint16_t(0xA500 | (n - 1));
    const uint16_t at = uint16_t(address);
    if (!McExchange(board, driver, header, nullptr) || !McExchange(board, driver, at, nullptr)) return 0;
    uint16_t check = uint16_t(header ^ at);
    for (int i = 0; i < n; ++i) {
        // Bytes pair up low byte first, so 0xA1, 0xB2 go as 0xB2A1.
        const uint16_t word = uint16_t(in[2 * i] | in[2 * i + 1] << 8);
        if (!McExchange(board, driver, word, nullptr)) return 0;
        check ^= word;
    }
    uint16_t ack = 0;
    if (!McExchange(board, driver, check, nullptr) || !McExchange(board, driver, 0, &ack)) return 0;
    return ack == kAck ? 1 : 0;
}

// A count of 0 fails without traffic, unlike a short length in SYS_McRead; count − 1 fills five
// bits of the header, which is sent twice before the zero word that must fetch kAck.
int SYS_McExecute(int count, int board, int driver)
{
    if (count == 0) return 0;
    CBoardLock lock(Locks().mcu, LockRank::Mcu);
    if (!McReadyWait(board, driver)) return 0;
    const uint16_t header = uint16_t(0xA580 | ((count - 1) & 31));
    uint16_t ack = 0;
    if (!McExchange(board, driver, header, nullptr) || !McExchange(board, driver, header, nullptr) ||
        !McExchange(board, driver, 0, &ack))
        return 0;
    return ack == kAck ? 1 : 0;
}

} // extern "C"
